-- On the installation's schema: a few tables, a view, a generator and a key procedure, with the
-- dictionary rows that describe them.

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

-- Texts in each character set a column may have.
create table TEXTOS (
  CODIGO COD_CORTO not null primary key,
  LATINO NOMBRE,
  WINDOWS varchar(20) character set WIN1252,
  UNICODE varchar(20) character set UTF8,
  COLOR varchar(6) character set ISO8859_1
);

create generator GEN_PEDIDOS_LINEA;
commit;
execute procedure Z_ACTU_GEN_SIGUIENTE;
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
-- Written in mixed case, kept under the upper-case code.
insert into Z_FORM_TABLA (COD_FORM, CODIGO) values ('FormMixto', 'PED');
insert into Z_FORM_CAMPO (COD_FORM, COD_TABLA, NOMBRE_CAMPO, VISIBLE, ANCHURA) values ('FormMixto', 'PED', 'OCULTO', 'S', 7);

insert into DIC_EXTERNO values ('PEDIDOS', 'OCULTO', 'S', 'Visto fuera', 'ancho', 3, null, 2);
insert into DIC_EXTERNO values ('PEDIDOS', 'DESCRIPCION', 'N', 'Oculta fuera', '15', null, 'S', null);
insert into DIC_EXTERNO values ('CABECERA', 'NOMBRE', null, 'Otra tabla', null, null, null, null);
insert into DICCIONARIO_DATOS values ('PEDIDOS', 'DESCRIPCION', 'Sin descripción');
insert into DICCIONARIO_DATOS values ('CABECERA', 'NOMBRE', 'Otra tabla');

insert into CABECERA (X, Y, NOMBRE) values (1, 2, 'Primera');
commit;
