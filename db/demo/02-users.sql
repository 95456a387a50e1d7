/* Demo: users, their privilege groups and roles, protected fields and a default filter. Server
   accounts for ANA and LUIS are made by hand (db/README.md); on the embedded engine a connection
   under their names needs none. */

insert into OV_GRUPO_PRIV (CODIGO, NOMBRE) values ('ADMIN', 'Administración');
insert into OV_GRUPO_PRIV (CODIGO, NOMBRE) values ('SUPERV', 'Supervisores');
insert into OV_GRUPO_PRIV (CODIGO, NOMBRE) values ('TECNICO', 'Técnicos');

insert into USUARIO (CODIGO, NOMBRE, DIRECCION_E, USAR_OVANTA, CONECTAR_DESDE, CONECTAR_HASTA, GRUPO_USUARIO,
                     NIVEL_DE_ACCESO)
  values ('SYSDBA', 'Administrador', null, 'S', '07:00', '22:00', 'ADMIN', 9);
insert into USUARIO (CODIGO, NOMBRE, DIRECCION_E, USAR_OVANTA, CONECTAR_DESDE, CONECTAR_HASTA, GRUPO_USUARIO,
                     NIVEL_DE_ACCESO)
  values ('ANA', 'Ana García Ruiz', 'ana.garcia@empresa-demo.example', 'S', '07:00', '22:00', 'TECNICO', 1);
insert into USUARIO (CODIGO, NOMBRE, DIRECCION_E, USAR_OVANTA, CONECTAR_DESDE, CONECTAR_HASTA, GRUPO_USUARIO,
                     NIVEL_DE_ACCESO)
  values ('LUIS', 'Luis Martín Pardo', 'luis.martin@empresa-demo.example', 'S', '07:00', '22:00', 'SUPERV', 5);

insert into OV_USUARIO_PRIV (COD_USUARIO, COD_GRUPO_PRIV) values ('SYSDBA', 'ADMIN');
insert into OV_USUARIO_PRIV (COD_USUARIO, COD_GRUPO_PRIV) values ('ANA', 'TECNICO');
insert into OV_USUARIO_PRIV (COD_USUARIO, COD_GRUPO_PRIV) values ('LUIS', 'SUPERV');
insert into OV_USUARIO_PRIV (COD_USUARIO, COD_GRUPO_PRIV) values ('LUIS', 'TECNICO');

grant OVANTA_USUARIO to ANA;
grant OVANTA_ADMIN to LUIS;

/* Ana cannot move assets between centres, nor change the date of a confirmed note. */
insert into Z_CAMPOS_PROTEGIDOS (NOMBRE_TABLA, NOMBRE_CAMPO, USUARIO, LECTURA, ESCRITURA, CONDICION)
  values ('OV_ACTIVO', 'COD_CENTRO_ACTIVIDAD', 'ANA', 'S', 'N', null);
insert into Z_CAMPOS_PROTEGIDOS (NOMBRE_TABLA, NOMBRE_CAMPO, USUARIO, LECTURA, ESCRITURA, CONDICION)
  values ('CAB_ALBARAN_VENTA', 'FECHA_DEVENGO', 'ANA', 'S', 'N', 'CONFIRMADO = ''S''');

/* Luis opens the delivery notes filtered on the unconfirmed ones. */
insert into Z_DIC_CAMPOS_EXT (NOMBRE_TABLA, NOMBRE_CAMPO, USUARIO, COD_AGRUP_CONSOLIDACION, FILTRO_POR_DEFECTO)
  values ('CAB_ALBARAN_VENTA', 'CONFIRMADO', 'LUIS', null, '=N');
commit;
