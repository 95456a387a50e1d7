/* The revisions this schema makes; later schema changes add their own rows, and their scripts in
   db/upgrade bring an existing database to them. */
insert into Z_CONTROL_VERSION (NOMBRE) values ('0001_ESQUEMA_INICIAL');
insert into Z_CONTROL_VERSION (NOMBRE) values ('0002_DERECHOS_DEL_CODIGO');
insert into Z_CONTROL_VERSION (NOMBRE) values ('0003_REGISTRO_DEL_ADMINISTRADOR');
insert into Z_CONTROL_VERSION (NOMBRE) values ('0004_CLAVES_Y_CODIGOS');
insert into Z_CONTROL_VERSION (NOMBRE) values ('0005_CLAVES_ACOTADAS');
insert into Z_CONTROL_VERSION (NOMBRE) values ('0005_CLAVES_CONTADAS_APARTE');
insert into Z_CONTROL_VERSION (NOMBRE) values ('0006_CAMPOS_QUE_SIGUEN');
insert into Z_CONTROL_VERSION (NOMBRE) values ('0007_AGENDA_SIN_BLOQUEOS');
insert into Z_CONTROL_VERSION (NOMBRE) values ('0008_CONEXIONES_VIVAS');
insert into Z_CONTROL_VERSION (NOMBRE) values ('0009_BORRAR_SIN_CONFIRMAR');
insert into Z_CONTROL_VERSION (NOMBRE) values ('0010_NUMEROS_DEL_RANGO');
insert into Z_CONTROL_VERSION (NOMBRE) values ('0011_DOCUMENTO_CON_LINEAS');
commit;
