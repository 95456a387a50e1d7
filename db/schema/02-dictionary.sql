/* The data dictionary: titles of tables, views and procedures, labels, lookups, defaults and
   read-only rules of their columns, per-user protections and default filters, virtual foreign keys
   and the functions the catalogue queries use. */

create table Z_DIC_TABLAS (
  NOMBRE COD_IDENT not null,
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
  CAMPO_FILTRAR COD_IDENT,
  constraint PK_Z_DIC_TABLAS primary key (NOMBRE)
);
comment on table Z_DIC_TABLAS is 'One row per table, view or procedure: its title and dataset settings.';
comment on column Z_DIC_TABLAS.TREE_VIEW is 'Category tree of the list, e.g. [COD_PADRE]\NOMBRE';
comment on column Z_DIC_TABLAS.CAMPO_FILTRAR is 'Classifying column of the filter panel';

/* No column may be called USUARIO here: the column statement of the dictionary compares an
   unqualified usuario = user that must resolve to Z_CAMPOS_PROTEGIDOS. */
create table Z_DIC_CAMPOS (
  NOMBRE_TABLA COD_IDENT not null,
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
  constraint PK_Z_DIC_CAMPOS primary key (NOMBRE_TABLA, NOMBRE_CAMPO),
  constraint FK_Z_DIC_CAMPOS_TABLA foreign key (NOMBRE_TABLA) references Z_DIC_TABLAS (NOMBRE)
    on update cascade on delete cascade
);
comment on table Z_DIC_CAMPOS is 'One row per column or procedure parameter: label, lookup, default and rules.';
comment on column Z_DIC_CAMPOS.VISIBLE is 'S hides the column; N (the default) shows it';
comment on column Z_DIC_CAMPOS.OJEAR_TABLA is 'Lookup table, or TABLE:fixed values';
comment on column Z_DIC_CAMPOS.OJEAR_SQL_SELECT is 'Lookup SELECT, or CODE=Description lines of a code list';
comment on column Z_DIC_CAMPOS.VALOR_DEFECTO is 'Default value, added to the insert statement as a literal';
comment on column Z_DIC_CAMPOS.OJEAR_DESC is 'Description beside the code: column[:width] or column|keycol';

/* Protections of a column for one database user: N in LECTURA or ESCRITURA protects it, under
   CONDICION when there is one. */
create table Z_CAMPOS_PROTEGIDOS (
  NOMBRE_TABLA COD_IDENT not null,
  NOMBRE_CAMPO COD_IDENT not null,
  USUARIO COD_IDENT not null,
  LECTURA SINO_S,
  ESCRITURA SINO_S,
  CONDICION TEXTO_LARGO,
  constraint PK_Z_CAMPOS_PROTEGIDOS primary key (NOMBRE_TABLA, NOMBRE_CAMPO, USUARIO),
  constraint CK_Z_CAMPOS_PROTEGIDOS_USUARIO check (USUARIO = upper(USUARIO))
);

/* Per-user column extensions: the aggregation group and the default filter. USUARIO '' holds the
   row for everybody. */
create table Z_DIC_CAMPOS_EXT (
  NOMBRE_TABLA COD_IDENT not null,
  NOMBRE_CAMPO COD_IDENT not null,
  USUARIO COD_IDENT default '' not null,
  COD_AGRUP_CONSOLIDACION COD_CORTO,
  FILTRO_POR_DEFECTO TEXTO,
  constraint PK_Z_DIC_CAMPOS_EXT primary key (NOMBRE_TABLA, NOMBRE_CAMPO, USUARIO)
);

/* The table or procedure a temporary table (W_..., Y_...) takes its dictionary from. */
create table Z_TABLAS_TEMPORALES (
  NOMBRE_TABLA_TEMPORAL COD_IDENT not null,
  NOMBRE_TABLA_O_PROC COD_IDENT not null,
  constraint PK_Z_TABLAS_TEMPORALES primary key (NOMBRE_TABLA_TEMPORAL)
);

/* Foreign keys the database does not declare: the rows of one ID, in POSICION order, are the
   segments of one key from NOMBRE_TABLA_DET to NOMBRE_TABLA_CAB. A segment names a detail column,
   a condition, or both. */
create table Z_FKS_VIRTUALES (
  ID integer not null,
  POSICION integer not null,
  NOMBRE_TABLA_DET varchar(63) character set ISO8859_1 not null collate ISO8859_1,
  NOMBRE_CAMPO_DET varchar(63) character set ISO8859_1 collate ISO8859_1,
  NOMBRE_TABLA_CAB varchar(63) character set ISO8859_1 collate ISO8859_1,
  NOMBRE_CAMPO_CAB varchar(63) character set ISO8859_1 collate ISO8859_1,
  CONDICION varchar(250) character set ISO8859_1 collate ES_ES,
  constraint PK_Z_FKS_VIRTUALES primary key (ID, POSICION)
);
commit;

set term ^;
/* A text without its leading and trailing blanks (catalogue names are padded); UTF8 takes every
   catalogue name. */
create function F_LRTRIM (S varchar(255) character set UTF8) returns varchar(255) character set UTF8
as
begin
  return trim(S);
end^
set term ;^
commit;
create index IX_Z_FKS_VIRTUALES_DET on Z_FKS_VIRTUALES (NOMBRE_TABLA_DET);
create index IX_Z_FKS_VIRTUALES_CAB on Z_FKS_VIRTUALES (NOMBRE_TABLA_CAB);
commit;

set term ^;

/* A part of a text with a zero-based start. */
create function F_MID (S varchar(8191) character set UTF8, INICIO integer, LONGITUD integer)
returns varchar(8191) character set UTF8
as
begin
  return substring(S from INICIO + 1 for LONGITUD);
end^

create function F_STRINGLENGTH (S varchar(8191) character set UTF8) returns integer
as
begin
  return char_length(S);
end^

/* The user's default filter and aggregation group of a column: the user's own row, else the row
   for everybody; no row when there is neither. The application is not part of the key yet. */
create procedure Z_GET_DIC_CAMPOS_EXT (P_NOMBRE_TABLA COD_IDENT, P_NOMBRE_CAMPO COD_IDENT, P_USUARIO COD_IDENT,
                                       P_COD_APLICACION COD_CORTO)
returns (S_COD_AGRUP_CONSOLIDACION COD_CORTO, S_FILTRO_POR_DEFECTO TEXTO)
as
declare variable U COD_IDENT;
begin
  U = coalesce(P_USUARIO, current_user);
  for select first 1 COD_AGRUP_CONSOLIDACION, FILTRO_POR_DEFECTO from Z_DIC_CAMPOS_EXT
      where NOMBRE_TABLA = :P_NOMBRE_TABLA and NOMBRE_CAMPO = :P_NOMBRE_CAMPO and USUARIO in (:U, '')
      order by USUARIO desc
      into :S_COD_AGRUP_CONSOLIDACION, :S_FILTRO_POR_DEFECTO
  do suspend;
end^

/* The options of a lookup list: the text split at ';' and at line breaks, each part trimmed,
   empty parts skipped. */
create procedure DIVIDE_CADENA_LARGA (P_CADENA varchar(32000) character set ISO8859_1)
returns (S_SUBCADENA varchar(1024) character set ISO8859_1)
as
declare variable RESTO varchar(32000) character set ISO8859_1;
declare variable P integer;
begin
  RESTO = replace(replace(coalesce(P_CADENA, ''), ascii_char(13), ';'), ascii_char(10), ';');
  while (RESTO <> '') do
  begin
    P = position(';' in RESTO);
    if (P = 0) then P = char_length(RESTO) + 1;
    S_SUBCADENA = trim(substring(RESTO from 1 for P - 1));
    RESTO = substring(RESTO from P + 1);
    if (S_SUBCADENA <> '') then suspend;
  end
end^

/* Brings the dictionary in line with the catalogue: a row for every user table, view and
   procedure and for each of their columns and parameters, the catalogue positions refreshed, the
   rows of objects and columns that are gone deleted. Values set by hand are kept. */
create procedure Z_GEN_DICCIONARIO
as
begin
  insert into Z_DIC_TABLAS (NOMBRE, ES_TABLA)
    select trim(r.RDB$RELATION_NAME), iif(r.RDB$VIEW_BLR is null, 'S', 'N') from RDB$RELATIONS r
    where coalesce(r.RDB$SYSTEM_FLAG, 0) = 0
      and not exists (select 1 from Z_DIC_TABLAS t where t.NOMBRE = trim(r.RDB$RELATION_NAME));
  insert into Z_DIC_TABLAS (NOMBRE, ES_TABLA)
    select trim(p.RDB$PROCEDURE_NAME), 'N' from RDB$PROCEDURES p
    where coalesce(p.RDB$SYSTEM_FLAG, 0) = 0 and p.RDB$PACKAGE_NAME is null
      and not exists (select 1 from Z_DIC_TABLAS t where t.NOMBRE = trim(p.RDB$PROCEDURE_NAME));
  update Z_DIC_TABLAS t set ES_TABLA =
      (select iif(r.RDB$VIEW_BLR is null, 'S', 'N') from RDB$RELATIONS r where trim(r.RDB$RELATION_NAME) = t.NOMBRE)
    where t.ES_TABLA is null and exists (select 1 from RDB$RELATIONS r where trim(r.RDB$RELATION_NAME) = t.NOMBRE);

  merge into Z_DIC_CAMPOS d
    using (select trim(f.RDB$RELATION_NAME) as T, trim(f.RDB$FIELD_NAME) as C, f.RDB$FIELD_POSITION as P
           from RDB$RELATION_FIELDS f join RDB$RELATIONS r on r.RDB$RELATION_NAME = f.RDB$RELATION_NAME
           where coalesce(r.RDB$SYSTEM_FLAG, 0) = 0
           union all
           select trim(pp.RDB$PROCEDURE_NAME), trim(pp.RDB$PARAMETER_NAME),
                  pp.RDB$PARAMETER_NUMBER + iif(pp.RDB$PARAMETER_TYPE = 0, 0, 1000)
           from RDB$PROCEDURE_PARAMETERS pp join RDB$PROCEDURES p on p.RDB$PROCEDURE_NAME = pp.RDB$PROCEDURE_NAME
           where coalesce(p.RDB$SYSTEM_FLAG, 0) = 0 and p.RDB$PACKAGE_NAME is null and pp.RDB$PACKAGE_NAME is null) s
    on d.NOMBRE_TABLA = s.T and d.NOMBRE_CAMPO = s.C
    when matched and d.FIELD_POSITION is distinct from s.P then update set FIELD_POSITION = s.P
    when not matched then insert (NOMBRE_TABLA, NOMBRE_CAMPO, FIELD_POSITION) values (s.T, s.C, s.P);

  delete from Z_DIC_CAMPOS d
    where not exists (select 1 from RDB$RELATION_FIELDS f
                      where trim(f.RDB$RELATION_NAME) = d.NOMBRE_TABLA and trim(f.RDB$FIELD_NAME) = d.NOMBRE_CAMPO)
      and not exists (select 1 from RDB$PROCEDURE_PARAMETERS pp
                      where trim(pp.RDB$PROCEDURE_NAME) = d.NOMBRE_TABLA and trim(pp.RDB$PARAMETER_NAME) = d.NOMBRE_CAMPO
                        and pp.RDB$PACKAGE_NAME is null);
  delete from Z_DIC_TABLAS t
    where not exists (select 1 from RDB$RELATIONS r where trim(r.RDB$RELATION_NAME) = t.NOMBRE)
      and not exists (select 1 from RDB$PROCEDURES p where trim(p.RDB$PROCEDURE_NAME) = t.NOMBRE
                                                         and p.RDB$PACKAGE_NAME is null);
end^

/* The title of a table, view or procedure. */
create procedure Z_ACTU_ETIQ_TABLA (P_NOMBRE_TABLA COD_IDENT, P_DESCRIPCION NOMBRE_LARGO)
as
begin
  update or insert into Z_DIC_TABLAS (NOMBRE, DESCRIPCION) values (:P_NOMBRE_TABLA, :P_DESCRIPCION)
    matching (NOMBRE);
end^

/* The label of a column or parameter. */
create procedure Z_ACTU_ETIQ_CAMPO (P_NOMBRE_TABLA COD_IDENT, P_NOMBRE_CAMPO COD_IDENT, P_ETIQUETA NOMBRE)
as
begin
  if (not exists (select 1 from Z_DIC_TABLAS where NOMBRE = :P_NOMBRE_TABLA)) then
    insert into Z_DIC_TABLAS (NOMBRE) values (:P_NOMBRE_TABLA);
  update or insert into Z_DIC_CAMPOS (NOMBRE_TABLA, NOMBRE_CAMPO, ETIQUETA)
    values (:P_NOMBRE_TABLA, :P_NOMBRE_CAMPO, :P_ETIQUETA)
    matching (NOMBRE_TABLA, NOMBRE_CAMPO);
end^

set term ;^
commit;
