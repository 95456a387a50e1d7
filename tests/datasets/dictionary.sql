-- The dictionary objects the dataset tests read, and a few tables, a view, a generator and
-- procedures with the dictionary rows that describe them.

create domain COD_IDENT as varchar(31) character set ISO8859_1 collate ISO8859_1;
create domain COD_CORTO as varchar(10) character set ISO8859_1 collate ISO8859_1;
create domain COD_COMP as varchar(60) character set ISO8859_1 collate ISO8859_1;
create domain CIF_NIF as varchar(15) character set ISO8859_1 collate ISO8859_1;
create domain SINO as char(1) character set ISO8859_1 default 'N' check (value is null or value in ('S', 'N'));
create domain SINO_S as char(1) character set ISO8859_1 default 'S' check (value is null or value in ('S', 'N'));
create domain SINO_NULO as char(1) character set ISO8859_1 check (value is null or value in ('S', 'N'));
create domain NUM_LINEA as integer;
create domain GEN_CLAVE as integer;
create domain NOMBRE as varchar(60) character set ISO8859_1 collate ES_ES;
create domain NOMBRE_LARGO as varchar(100) character set ISO8859_1 collate ES_ES;
create domain TEXTO as varchar(200) character set ISO8859_1 collate ES_ES;
create domain TEXTO_LARGO as varchar(1000) character set ISO8859_1 collate ES_ES;
create domain TEXTO_SQL as varchar(4000) character set ISO8859_1 collate ES_ES;
create domain ENTERO as integer;
create domain ENTERO_CORTO as smallint;
create domain PRECIO as numeric(15, 4);
create domain IMPORTE as numeric(15, 2);
create domain FECHA as date;

create table Z_DIC_TABLAS (
  NOMBRE COD_IDENT not null primary key,
  DESCRIPCION NOMBRE_LARGO,
  GRAN_TABLA SINO,
  TEMPORAL SINO,
  INICIALIZACION TEXTO_LARGO,
  ES_TABLA SINO,
  WEB SINO,
  WEB_ENLACE TEXTO,
  IMPORT_ALIAS COD_IDENT,
  IMPORT_TABLA COD_IDENT,
  USUARIO_BLOQ COD_IDENT,
  PROTEGER_NO_NULO SINO,
  TRASPASO_PROGRAMADO SINO,
  DATO_PERSONAL SINO,
  FORMATO_OEM SINO,
  USAR_TABLA_TEMPORAL SINO,
  TREE_VIEW TEXTO,
  SEPARAR_PROC COD_IDENT,
  CAMPO_FILTRAR COD_IDENT
);

create table Z_DIC_CAMPOS (
  NOMBRE_TABLA COD_IDENT not null references Z_DIC_TABLAS on delete cascade,
  NOMBRE_CAMPO COD_IDENT not null,
  FIELD_POSITION ENTERO_CORTO,
  ETIQUETA NOMBRE,
  DESCRIPCION TEXTO_LARGO,
  ANCHURA ENTERO_CORTO,
  POSICION ENTERO_CORTO,
  SOLO_LECTURA SINO,
  VISIBLE SINO,
  OJEAR_TABLA TEXTO,
  OJEAR_SQL_SELECT TEXTO_SQL,
  OJEAR_SQL_INSERT TEXTO_SQL,
  OJEAR_SQL_UPDATE TEXTO_SQL,
  OJEAR_SQL_DELETE TEXTO_SQL,
  OJEAR_SQL_REFRESH TEXTO_SQL,
  OBLIGATORIO SINO,
  WEB_CABECERA SINO,
  WEB_TOTALIZAR SINO,
  WEB_DERECHA SINO,
  WEB_ENLACE TEXTO,
  VALOR_DEFECTO NOMBRE_LARGO,
  REFRESCAR SINO,
  SECUENCIA_TRASPASO ENTERO_CORTO,
  TRASPASO_PREVIO SINO,
  TABLA_TRASPASO_PREVIO COD_IDENT,
  FILTRAR_F6 TEXTO,
  MOSTRAR_F6 SINO,
  AYUDA TEXTO_LARGO,
  DATO_PERSONAL SINO,
  CAMPO_NOT_NOT COD_IDENT,
  NOT_NOT_VALORES TEXTO,
  FILTRO_POR_DEFECTO TEXTO,
  MIN_NRO_DIGITOS ENTERO_CORTO,
  FILTRO_DEL_SISTEMA TEXTO,
  OJEAR_DESC NOMBRE,
  CAMPO_ETIQUETA COD_IDENT,
  primary key (NOMBRE_TABLA, NOMBRE_CAMPO)
);

create table Z_CAMPOS_PROTEGIDOS (
  NOMBRE_TABLA COD_IDENT not null,
  NOMBRE_CAMPO COD_IDENT not null,
  USUARIO COD_IDENT not null,
  LECTURA SINO_S,
  ESCRITURA SINO_S,
  CONDICION TEXTO_LARGO,
  primary key (NOMBRE_TABLA, NOMBRE_CAMPO, USUARIO)
);

create table Z_DIC_CAMPOS_EXT (
  NOMBRE_TABLA COD_IDENT not null,
  NOMBRE_CAMPO COD_IDENT not null,
  USUARIO COD_IDENT not null,
  COD_AGRUP_CONSOLIDACION COD_CORTO,
  FILTRO_POR_DEFECTO TEXTO,
  primary key (NOMBRE_TABLA, NOMBRE_CAMPO, USUARIO)
);

create table Z_TABLAS_TEMPORALES (
  NOMBRE_TABLA_TEMPORAL COD_IDENT not null primary key,
  NOMBRE_TABLA_O_PROC COD_IDENT not null
);

create table Z_FORM_TABLA (
  COD_FORM COD_COMP not null,
  CODIGO COD_IDENT not null,
  SQL TEXTO_SQL,
  NOMBRE_TABLA COD_IDENT,
  SOLO_LECTURA SINO,
  COD_FORM_POSICION COD_CORTO,
  COD_FORM_TABLA_TIPO COD_CORTO,
  NIVEL ENTERO_CORTO,
  SQL_INSERT TEXTO_SQL,
  SQL_DELETE TEXTO_SQL,
  SQL_UPDATE TEXTO_SQL,
  SQL_REFRESH TEXTO_SQL,
  primary key (COD_FORM, CODIGO)
);

create table Z_FORM_CAMPO (
  COD_FORM COD_COMP not null,
  COD_TABLA COD_IDENT not null,
  NOMBRE_CAMPO COD_IDENT not null,
  VISIBLE SINO_NULO,
  POS_X ENTERO_CORTO,
  POS_Y ENTERO_CORTO,
  ANCHURA ENTERO_CORTO,
  POSICION ENTERO_CORTO,
  primary key (COD_FORM, COD_TABLA, NOMBRE_CAMPO)
);

set term ^ ;
create procedure Z_GET_DIC_CAMPOS_EXT (P_NOMBRE_TABLA COD_IDENT, P_NOMBRE_CAMPO COD_IDENT,
  P_USUARIO COD_IDENT, P_COD_APLICACION COD_CORTO)
returns (S_COD_AGRUP_CONSOLIDACION COD_CORTO, S_FILTRO_POR_DEFECTO TEXTO)
as
begin
  for select first 1 COD_AGRUP_CONSOLIDACION, FILTRO_POR_DEFECTO from Z_DIC_CAMPOS_EXT
      where NOMBRE_TABLA = :P_NOMBRE_TABLA and NOMBRE_CAMPO = :P_NOMBRE_CAMPO
        and USUARIO in (coalesce(:P_USUARIO, current_user), '')
      order by USUARIO desc
      into :S_COD_AGRUP_CONSOLIDACION, :S_FILTRO_POR_DEFECTO do
    suspend;
end^
set term ; ^

-- Test objects.
create table CABECERA (
  X ENTERO not null,
  Y ENTERO not null,
  NOMBRE NOMBRE,
  primary key (X, Y)
);

create table PEDIDOS (
  NRO_PEDIDO ENTERO not null,
  LINEA NUM_LINEA not null,
  A ENTERO,
  B ENTERO,
  ACTIVO SINO,
  COD COD_CORTO,
  CIF CIF_NIF,
  PRECIO PRECIO,
  COSTE PRECIO,
  IMPORTE IMPORTE,
  DESCRIPCION NOMBRE,
  OCULTO NOMBRE,
  PROTEGIDO NOMBRE,
  CONDICIONADO NOMBRE,
  SECRETO NOMBRE,
  primary key (NRO_PEDIDO, LINEA),
  foreign key (A, B) references CABECERA (X, Y)
);

create generator GEN_PEDIDOS_LINEA;
create view VW_PEDIDOS as select NRO_PEDIDO, LINEA, DESCRIPCION from PEDIDOS;

create table W_PEDIDOS (
  NRO_PEDIDO ENTERO not null,
  DESCRIPCION NOMBRE,
  NOMBRE_INSTALACION NOMBRE,
  COD_USUARIO COD_IDENT
);

create table QX7_DATOS (
  ID ENTERO not null primary key,
  COD_EMPRESA COD_CORTO,
  NOMBRE NOMBRE
);

create table QX7_OTROS (
  ID ENTERO not null primary key,
  COD_EMPRESA COD_CORTO
);

create table ORDEN (
  C ENTERO,
  A ENTERO,
  B ENTERO,
  D double precision
);

-- The external dictionary of an application, and its default values.
create table DIC_EXTERNO (
  TABLA COD_IDENT,
  S_CAMPO COD_IDENT,
  S_VISIBLE SINO_NULO,
  S_ETIQUETA NOMBRE,
  S_ANCHURA NOMBRE,
  S_POSICION ENTERO,
  S_SOLO_LECTURA SINO_NULO,
  S_SALTO ENTERO
);

create table DICCIONARIO_DATOS (
  TABLA COD_IDENT,
  CAMPO COD_IDENT,
  VALOR_DEFECTO NOMBRE
);

set term ^ ;
create procedure GEN_PEDIDOS (P_NRO_PEDIDO integer, P_LINEA integer) returns (S_VALOR integer)
as
begin
  -- Tells what it was given: the order number times 1000, plus 1 when the line came as NULL.
  S_VALOR = P_NRO_PEDIDO * 1000 + iif(P_LINEA is null, 1, 0);
end^
set term ; ^

insert into Z_DIC_TABLAS (NOMBRE, DESCRIPCION, GRAN_TABLA, PROTEGER_NO_NULO, TREE_VIEW)
  values ('PEDIDOS', 'Pedidos', 'S', 'S', '[A]\DESCRIPCION');
insert into Z_DIC_TABLAS (NOMBRE, DESCRIPCION) values ('CABECERA', 'Cabeceras');
insert into Z_DIC_TABLAS (NOMBRE, DESCRIPCION) values ('QX7_DATOS', 'Datos');
insert into Z_DIC_TABLAS (NOMBRE, DESCRIPCION) values ('QX7_OTROS', 'Otros');
insert into Z_DIC_TABLAS (NOMBRE, DESCRIPCION) values ('ORDEN', 'Orden');
insert into Z_DIC_TABLAS (NOMBRE, DESCRIPCION) values ('GEN_PEDIDOS', 'Numerador de pedidos');

insert into Z_DIC_CAMPOS (NOMBRE_TABLA, NOMBRE_CAMPO, ETIQUETA, ANCHURA, VISIBLE, MIN_NRO_DIGITOS, OJEAR_DESC)
  values ('PEDIDOS', 'DESCRIPCION', 'Descripción del pedido', 0, 'N', null, 'NOMBRE:40');
insert into Z_DIC_CAMPOS (NOMBRE_TABLA, NOMBRE_CAMPO, VISIBLE) values ('PEDIDOS', 'OCULTO', 'S');
insert into Z_DIC_CAMPOS (NOMBRE_TABLA, NOMBRE_CAMPO, MIN_NRO_DIGITOS) values ('PEDIDOS', 'PRECIO', 3);
insert into Z_DIC_CAMPOS (NOMBRE_TABLA, NOMBRE_CAMPO, ETIQUETA, VALOR_DEFECTO)
  values ('PEDIDOS', 'COD', 'Código', 'O''BRIEN');
insert into Z_DIC_CAMPOS (NOMBRE_TABLA, NOMBRE_CAMPO, ETIQUETA) values ('CABECERA', 'NOMBRE', 'Nombre de cabecera');
insert into Z_DIC_CAMPOS (NOMBRE_TABLA, NOMBRE_CAMPO, POSICION) values ('ORDEN', 'C', 2);
insert into Z_DIC_CAMPOS (NOMBRE_TABLA, NOMBRE_CAMPO, POSICION) values ('ORDEN', 'A', 0);
insert into Z_DIC_CAMPOS (NOMBRE_TABLA, NOMBRE_CAMPO, ETIQUETA) values ('GEN_PEDIDOS', 'S_VALOR', 'Valor');

insert into Z_CAMPOS_PROTEGIDOS (NOMBRE_TABLA, NOMBRE_CAMPO, USUARIO, ESCRITURA) values ('PEDIDOS', 'PROTEGIDO', 'SYSDBA', 'N');
insert into Z_CAMPOS_PROTEGIDOS (NOMBRE_TABLA, NOMBRE_CAMPO, USUARIO, ESCRITURA, CONDICION)
  values ('PEDIDOS', 'CONDICIONADO', 'SYSDBA', 'N', 'ACTIVO = ''S''');
insert into Z_CAMPOS_PROTEGIDOS (NOMBRE_TABLA, NOMBRE_CAMPO, USUARIO, LECTURA) values ('PEDIDOS', 'SECRETO', 'SYSDBA', 'N');
insert into Z_CAMPOS_PROTEGIDOS (NOMBRE_TABLA, NOMBRE_CAMPO, USUARIO, ESCRITURA) values ('PEDIDOS', 'IMPORTE', 'OTRO', 'N');

insert into Z_DIC_CAMPOS_EXT (NOMBRE_TABLA, NOMBRE_CAMPO, USUARIO, COD_AGRUP_CONSOLIDACION, FILTRO_POR_DEFECTO)
  values ('QX7_OTROS', 'COD_EMPRESA', '', 'GRUPO', '=B');

insert into Z_TABLAS_TEMPORALES (NOMBRE_TABLA_TEMPORAL, NOMBRE_TABLA_O_PROC) values ('W_PEDIDOS', 'PEDIDOS');

insert into Z_FORM_TABLA (COD_FORM, CODIGO) values ('FORMPEDIDOS', 'PED');
insert into Z_FORM_CAMPO (COD_FORM, COD_TABLA, NOMBRE_CAMPO, VISIBLE, ANCHURA) values ('FORMPEDIDOS', 'PED', 'OCULTO', 'S', 12);
insert into Z_FORM_TABLA (COD_FORM, CODIGO) values ('FORMULARIO_DE_PEDIDOS', 'PED');
insert into Z_FORM_CAMPO (COD_FORM, COD_TABLA, NOMBRE_CAMPO, VISIBLE) values ('FORMULARIO_DE_PEDIDOS', 'PED', 'OCULTO', 'S');
insert into Z_FORM_TABLA (COD_FORM, CODIGO) values ('FORMPEDIDOS', 'PEDIDOS_LAR');
insert into Z_FORM_CAMPO (COD_FORM, COD_TABLA, NOMBRE_CAMPO, VISIBLE) values ('FORMPEDIDOS', 'PEDIDOS_LAR', 'OCULTO', 'S');

insert into DIC_EXTERNO values ('PEDIDOS', 'OCULTO', 'S', 'Visto fuera', 'ancho', 3, null, 2);
insert into DIC_EXTERNO values ('PEDIDOS', 'DESCRIPCION', 'N', 'Oculta fuera', '15', null, 'S', null);
insert into DIC_EXTERNO values ('CABECERA', 'NOMBRE', null, 'Otra tabla', null, null, null, null);
insert into DICCIONARIO_DATOS values ('PEDIDOS', 'DESCRIPCION', 'Sin descripción');
insert into DICCIONARIO_DATOS values ('CABECERA', 'NOMBRE', 'Otra tabla');

insert into CABECERA (X, Y, NOMBRE) values (1, 2, 'Primera');
commit;
