/* The revision this schema makes; later schema changes add their own rows. */
insert into Z_CONTROL_VERSION (NOMBRE) values ('0001_ESQUEMA_INICIAL');
commit;
