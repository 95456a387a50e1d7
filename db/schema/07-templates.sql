/* Templates of forms: data items and their groups, types, allowed values and privileges; the
   templates with their lines and values; the documents, one table for every template, whose
   columns the confirmation of a template adds; and the procedures that build that DDL, the print
   procedure of a template and the lists of templates and documents. */

create table OV_GRUPO_ESTAD_DIC_DATO (
  CODIGO COD_CORTO not null,
  NOMBRE NOMBRE,
  DESCRIPCION TEXTO,
  COD_PADRE COD_CORTO,
  constraint PK_OV_GRUPO_ESTAD_DIC_DATO primary key (CODIGO),
  constraint FK_OV_GRUPO_ESTAD_PADRE foreign key (COD_PADRE) references OV_GRUPO_ESTAD_DIC_DATO (CODIGO)
    on update cascade
);

/* Types of data items; CAMPO_DATO is the domain of their document columns. */
create table OV_TIPO_DATO (
  CODIGO COD_CORTO not null,
  NOMBRE NOMBRE,
  CAMPO_DATO COD_IDENT,
  constraint PK_OV_TIPO_DATO primary key (CODIGO)
);

/* Lookup and validation procedures of data items. Their inputs are drawn from P_SYS_NRO_DOC,
   P_SYS_NRO_GRID, P_SYS_NRO_LINEA and P_NOMBRE_CAMPO; a lookup returns the key first, a validation
   S_VALIDO and S_MENSAJE. */
create table OV_PROC (
  CODIGO COD_MEDIO not null,
  NOMBRE NOMBRE,
  NOMBRE_EN_BD COD_IDENT,
  constraint PK_OV_PROC primary key (CODIGO)
);

/* Data items; the code is the name of their document column. */
create table OV_DIC_DATO (
  CODIGO COD_IDENT not null,
  NOMBRE NOMBRE,
  DESCRIPCION MEMO,
  TIPO COD_CORTO,
  VALOR_MIN varchar(30) character set ISO8859_1,
  VALOR_MAX varchar(30) character set ISO8859_1,
  MULTISELECT SINO,
  CTRL_LECTURA SINO,
  CTRL_ESCRITURA SINO,
  LONGITUD ENTERO_CORTO,
  GRUPO_ESTAD COD_CORTO,
  COD_PROC_VALIDAR COD_MEDIO,
  COD_PROC_OJEAR COD_MEDIO,
  constraint PK_OV_DIC_DATO primary key (CODIGO),
  constraint CK_OV_DIC_DATO_CODIGO check (CODIGO similar to '[A-Z][A-Z0-9\_]{0,30}' escape '\'
                                          and CODIGO not starting with 'SYS_'),
  constraint CK_OV_DIC_DATO_LONGITUD check (LONGITUD is null or LONGITUD between 1 and 1000),
  constraint FK_OV_DIC_DATO_TIPO foreign key (TIPO) references OV_TIPO_DATO (CODIGO) on update cascade,
  constraint FK_OV_DIC_DATO_GRUPO foreign key (GRUPO_ESTAD) references OV_GRUPO_ESTAD_DIC_DATO (CODIGO)
    on update cascade,
  constraint FK_OV_DIC_DATO_VALIDAR foreign key (COD_PROC_VALIDAR) references OV_PROC (CODIGO) on update cascade,
  constraint FK_OV_DIC_DATO_OJEAR foreign key (COD_PROC_OJEAR) references OV_PROC (CODIGO) on update cascade
);
comment on column OV_DIC_DATO.CTRL_LECTURA is 'S: only the groups of OV_DIC_DATO_PRIV read the item';
comment on column OV_DIC_DATO.CTRL_ESCRITURA is 'S: only the groups of OV_DIC_DATO_PRIV with ESCRITURA write the item';

/* Allowed values of an item; PERTENECE_A is the line of the parent value. */
create table OV_DIC_DATO_VAL_PERM (
  COD_DIC_DATO COD_IDENT not null,
  NRO_LINEA NUM_LINEA not null,
  VALOR NOMBRE_LARGO,
  PERTENECE_A ENTERO,
  constraint PK_OV_DIC_DATO_VAL_PERM primary key (COD_DIC_DATO, NRO_LINEA),
  constraint FK_OV_DIC_DATO_VAL_PERM_DATO foreign key (COD_DIC_DATO) references OV_DIC_DATO (CODIGO)
    on update cascade on delete cascade,
  constraint FK_OV_DIC_DATO_VAL_PERM_PADRE foreign key (COD_DIC_DATO, PERTENECE_A)
    references OV_DIC_DATO_VAL_PERM (COD_DIC_DATO, NRO_LINEA) on update cascade on delete cascade
);

create table OV_DIC_DATO_PRIV (
  COD_DIC_DATO COD_IDENT not null,
  COD_GRUPO_PRIV COD_CORTO not null,
  LECTURA SINO,
  ESCRITURA SINO,
  constraint PK_OV_DIC_DATO_PRIV primary key (COD_DIC_DATO, COD_GRUPO_PRIV),
  constraint FK_OV_DIC_DATO_PRIV_DATO foreign key (COD_DIC_DATO) references OV_DIC_DATO (CODIGO)
    on update cascade on delete cascade,
  constraint FK_OV_DIC_DATO_PRIV_GRUPO foreign key (COD_GRUPO_PRIV) references OV_GRUPO_PRIV (CODIGO) on update cascade
);

create table OV_TIPO_PAGINA (
  CODIGO COD_CORTO not null,
  NOMBRE NOMBRE,
  constraint PK_OV_TIPO_PAGINA primary key (CODIGO)
);

/* Templates. The code becomes part of the print procedure's name (OV_IMPRES_<code>) and of report
   codes, hence its shape. */
create table OV_FORM_PLANTILLA_CAB (
  CODIGO COD_CORTO not null,
  NOMBRE NOMBRE,
  DESCRIPCION MEMO,
  COD_TIPO_PAGINA COD_CORTO,
  NRO_PAGINAS ENTERO_CORTO,
  GRUPO_ESTAD COD_CORTO,
  REJILLA_LINEAS ENTERO_CORTO,
  FECHA_CREA FECHA_HORA,
  FECHA_MODIF FECHA_HORA,
  USUARIO_CREA COD_IDENT,
  USUARIO_MODIF COD_IDENT,
  TRG_OFF SINO,
  CONFIRMADO SINO,
  DISENO_LR MEMO,
  constraint PK_OV_FORM_PLANTILLA_CAB primary key (CODIGO),
  constraint CK_OV_FORM_PLANTILLA_CAB_CODIGO check (CODIGO similar to '[A-Z][A-Z0-9\_]{0,9}' escape '\'),
  constraint FK_OV_FORM_PLANTILLA_CAB_PAGINA foreign key (COD_TIPO_PAGINA) references OV_TIPO_PAGINA (CODIGO)
    on update cascade,
  constraint FK_OV_FORM_PLANTILLA_CAB_GRUPO foreign key (GRUPO_ESTAD) references OV_GRUPO_ESTAD_DIC_DATO (CODIGO)
    on update cascade
);
comment on column OV_FORM_PLANTILLA_CAB.DISENO_LR is 'Report design of the template, in the report engine format';

/* Lines of a template: pages, groups and grids (no item) and the items under them. REJILLA_LINEAS
   above 0 marks a grid. */
create table OV_FORM_PLANTILLA_LIN (
  COD_FORM_PLANTILLA COD_CORTO not null,
  NRO_LINEA NUM_LINEA not null,
  COD_DIC_DATO COD_IDENT,
  NOMBRE NOMBRE,
  DESCRIPCION TEXTO,
  PERTENECE_A ENTERO,
  ID_CAMPO_LAYOUT ENTERO,
  ID_NOMBRE_LAYOUT ENTERO,
  ID_DESC_LAYOUT ENTERO,
  REJILLA_LINEAS ENTERO_CORTO default 0,
  PAGINA ENTERO_CORTO,
  TRG_OFF SINO,
  DO_INIT_LAYOUT SINO,
  COLUMNA ENTERO_CORTO default 0,
  ANCHURA ENTERO_CORTO default 0,
  ALTURA ENTERO_CORTO default 0,
  constraint PK_OV_FORM_PLANTILLA_LIN primary key (COD_FORM_PLANTILLA, NRO_LINEA),
  constraint CK_OV_FORM_PLANTILLA_LIN_NRO check (NRO_LINEA >= 1 and PERTENECE_A is distinct from NRO_LINEA),
  constraint FK_OV_FORM_PLANTILLA_LIN_CAB foreign key (COD_FORM_PLANTILLA) references OV_FORM_PLANTILLA_CAB (CODIGO)
    on update cascade on delete cascade,
  constraint FK_OV_FORM_PLANTILLA_LIN_DATO foreign key (COD_DIC_DATO) references OV_DIC_DATO (CODIGO)
    on update cascade,
  constraint FK_OV_FORM_PLANTILLA_LIN_PADRE foreign key (COD_FORM_PLANTILLA, PERTENECE_A)
    references OV_FORM_PLANTILLA_LIN (COD_FORM_PLANTILLA, NRO_LINEA) on update cascade on delete cascade
);
/* An item appears once in a template (its label comes from its line); any number of lines have none. */
create unique index UQ_OV_FPL_DATO on OV_FORM_PLANTILLA_LIN
  computed by (iif(COD_DIC_DATO is null, null, COD_FORM_PLANTILLA || '|' || COD_DIC_DATO));

/* Values a template line offers; PERTENECE_A makes the list a tree. */
create table OV_FORM_PLANTILLA_DET (
  COD_FORM_PLANTILLA COD_CORTO not null,
  NRO_LINEA_LIN ENTERO not null,
  NRO_LINEA NUM_LINEA not null,
  ID_DATO ENTERO,
  DESCRIPCION TEXTO,
  ID_CAMPO_LAYOUT ENTERO,
  ID_DESC_LAYOUT ENTERO,
  TRG_OFF SINO,
  VALOR NOMBRE_LARGO,
  PERTENECE_A ENTERO,
  constraint PK_OV_FORM_PLANTILLA_DET primary key (COD_FORM_PLANTILLA, NRO_LINEA_LIN, NRO_LINEA),
  constraint FK_OV_FORM_PLANTILLA_DET_LIN foreign key (COD_FORM_PLANTILLA, NRO_LINEA_LIN)
    references OV_FORM_PLANTILLA_LIN (COD_FORM_PLANTILLA, NRO_LINEA) on update cascade on delete cascade,
  constraint FK_OV_FORM_PLANTILLA_DET_PADRE foreign key (COD_FORM_PLANTILLA, NRO_LINEA_LIN, PERTENECE_A)
    references OV_FORM_PLANTILLA_DET (COD_FORM_PLANTILLA, NRO_LINEA_LIN, NRO_LINEA) on update cascade on delete cascade
);

/* The documents of every template: a header row (SYS_NRO_GRID = SYS_NRO_LINEA = -1) and the rows
   of its grids; one column per data item. Firebird keeps at most 255 formats of a table: after
   about 250 confirmations that add columns a backup and restore is needed. */
create generator GEN_OV_TABLA_DATOS;
create table OV_TABLA_DATOS (
  SYS_NRO_DOC ENTERO not null,
  SYS_NRO_GRID ENTERO not null,
  SYS_NRO_LINEA ENTERO not null,
  SYS_COD_PLANTILLA COD_CORTO not null,
  SYS_COD_ACTIVO COD_CORTO,
  SYS_NOM_ACTIVO computed by ((select a.NOMBRE from OV_ACTIVO a where a.CODIGO = SYS_COD_ACTIVO)),
  SYS_COD_CENTRO_ACTIVIDAD COD_CORTO,
  SYS_NOM_CENTRO_ACTIVIDAD computed by ((select c.NOMBRE from OV_CENTRO_ACTIVIDAD c
                                         where c.CODIGO = SYS_COD_CENTRO_ACTIVIDAD)),
  SYS_COD_RECURSO COD_CORTO,
  SYS_NOM_RECURSO computed by ((select r.NOMBRE from OV_RECURSO r where r.CODIGO = SYS_COD_RECURSO)),
  SYS_CONFIRMADO SINO,
  SYS_REGISTRADO SINO,
  constraint PK_OV_TABLA_DATOS primary key (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA),
  constraint FK_OV_TABLA_DATOS_PLANTILLA foreign key (SYS_COD_PLANTILLA) references OV_FORM_PLANTILLA_CAB (CODIGO)
    on update cascade,
  constraint FK_OV_TABLA_DATOS_ACTIVO foreign key (SYS_COD_ACTIVO) references OV_ACTIVO (CODIGO) on update cascade,
  constraint FK_OV_TABLA_DATOS_CENTRO foreign key (SYS_COD_CENTRO_ACTIVIDAD) references OV_CENTRO_ACTIVIDAD (CODIGO)
    on update cascade,
  constraint FK_OV_TABLA_DATOS_RECURSO foreign key (SYS_COD_RECURSO) references OV_RECURSO (CODIGO) on update cascade
);
create index IX_OV_TABLA_DATOS_PLANTILLA on OV_TABLA_DATOS (SYS_COD_PLANTILLA, SYS_NRO_GRID, SYS_NRO_LINEA);
commit;

set term ^;

/* The number of a new document: past what SYS_NRO_DOC holds it is refused before the generator
   moves, and an ordinary user takes at most 100 in one transaction (Z_CLAVE_TOMADA). */
create procedure OV_GEN_TABLA_DATOS_COD (P_COD_PLANTILLA COD_CORTO)
returns (S_NRO_DOC integer)
as
declare variable SIGUIENTE bigint;
begin
  SIGUIENTE = gen_id(GEN_OV_TABLA_DATOS, 0) + 1;
  if (SIGUIENTE <= 2147483647) then
  begin
    if (Z_ES_ADMIN() = 'N') then execute procedure Z_CLAVE_TOMADA 'GEN_OV_TABLA_DATOS';
    SIGUIENTE = gen_id(GEN_OV_TABLA_DATOS, 1);
    /* Another user took the last one meanwhile: the generator goes back to it. */
    if (SIGUIENTE > 2147483647) then SIGUIENTE = gen_id(GEN_OV_TABLA_DATOS, -1) + 1;
  end
  if (SIGUIENTE > 2147483647) then
    exception E_OVANTA 'La clave siguiente del generador GEN_OV_TABLA_DATOS pasa de 2147483647, lo más que cabe en el campo SYS_NRO_DOC de OV_TABLA_DATOS.';
  S_NRO_DOC = SIGUIENTE;
end^

/* Whether the current user reads (P_ESCRITURA 'N') or writes ('S') a data item: always when its
   control flag is off (or it is no item), else when one of the user's privilege groups may; writing
   needs reading too. SYSDBA reads and writes everything. */
create function OV_PRIV_DATO (P_COD_DIC_DATO COD_IDENT, P_ESCRITURA char(1) character set ISO8859_1)
returns char(1) character set ISO8859_1
as
declare variable CTRL_LECTURA char(1) character set ISO8859_1;
declare variable CTRL_ESCRITURA char(1) character set ISO8859_1;
declare variable LECTURA char(1) character set ISO8859_1;
begin
  if (current_user = 'SYSDBA') then return 'S';
  select CTRL_LECTURA, CTRL_ESCRITURA from OV_DIC_DATO where CODIGO = :P_COD_DIC_DATO
    into :CTRL_LECTURA, :CTRL_ESCRITURA;
  LECTURA = iif(CTRL_LECTURA is distinct from 'S' or exists (
                  select 1 from OV_DIC_DATO_PRIV p join OV_USUARIO_PRIV u on u.COD_GRUPO_PRIV = p.COD_GRUPO_PRIV
                  where p.COD_DIC_DATO = :P_COD_DIC_DATO and u.COD_USUARIO = current_user
                    and (p.LECTURA = 'S' or p.ESCRITURA = 'S')), 'S', 'N');
  if (P_ESCRITURA is distinct from 'S' or LECTURA = 'N') then return LECTURA;
  return iif(CTRL_ESCRITURA is distinct from 'S' or exists (
               select 1 from OV_DIC_DATO_PRIV p join OV_USUARIO_PRIV u on u.COD_GRUPO_PRIV = p.COD_GRUPO_PRIV
               where p.COD_DIC_DATO = :P_COD_DIC_DATO and u.COD_USUARIO = current_user and p.ESCRITURA = 'S'),
             'S', 'N');
end^

/* Whether the current user reads and writes each data item: every item has its row. */
create procedure OV_LEER_PRIVS
returns (S_COD_DIC_DATO COD_IDENT, S_LECTURA char(1) character set ISO8859_1,
         S_ESCRITURA char(1) character set ISO8859_1)
as
begin
  for select CODIGO from OV_DIC_DATO into :S_COD_DIC_DATO do
  begin
    S_LECTURA = OV_PRIV_DATO(S_COD_DIC_DATO, 'N');
    S_ESCRITURA = OV_PRIV_DATO(S_COD_DIC_DATO, 'S');
    suspend;
  end
end^

/* The items of a template (ITEMS, with the line whose descendant they are, GRID, or -1 when they
   belong to the header) and the column type of each. */
create procedure OV_ITEMS_PLANTILLA (P_COD_PLANTILLA COD_CORTO)
returns (S_COD_DIC_DATO COD_IDENT, S_NOMBRE NOMBRE, S_DESCRIPCION TEXTO, S_TIPO COD_CORTO,
         S_TIPO_COLUMNA COD_IDENT, S_NRO_GRID integer)
as
declare variable LONGITUD smallint;
begin
  if (not exists (select 1 from OV_FORM_PLANTILLA_CAB where CODIGO = :P_COD_PLANTILLA)) then
    exception E_OVANTA 'No existe la plantilla ' || coalesce(P_COD_PLANTILLA, '(nula)') || '.';
  for with recursive L (NRO_LINEA, GRID) as (
        select NRO_LINEA, iif(REJILLA_LINEAS > 0, NRO_LINEA, -1) from OV_FORM_PLANTILLA_LIN
        where COD_FORM_PLANTILLA = :P_COD_PLANTILLA and PERTENECE_A is null
        union all
        select h.NRO_LINEA, iif(L.GRID = -1 and h.REJILLA_LINEAS > 0, h.NRO_LINEA, L.GRID)
        from OV_FORM_PLANTILLA_LIN h join L on h.PERTENECE_A = L.NRO_LINEA
        where h.COD_FORM_PLANTILLA = :P_COD_PLANTILLA)
      select d.CODIGO, d.NOMBRE, b.DESCRIPCION, d.TIPO, t.CAMPO_DATO, d.LONGITUD, L.GRID
      from OV_FORM_PLANTILLA_LIN b
      join L on L.NRO_LINEA = b.NRO_LINEA
      join OV_DIC_DATO d on d.CODIGO = b.COD_DIC_DATO
      left join OV_TIPO_DATO t on t.CODIGO = d.TIPO
      where b.COD_FORM_PLANTILLA = :P_COD_PLANTILLA
      order by b.NRO_LINEA
      into :S_COD_DIC_DATO, :S_NOMBRE, :S_DESCRIPCION, :S_TIPO, :S_TIPO_COLUMNA, :LONGITUD, :S_NRO_GRID
  do
  begin
    if (S_TIPO_COLUMNA is null) then
      exception E_OVANTA 'El dato ' || S_COD_DIC_DATO || ' no tiene un tipo con columna.';
    if (S_TIPO_COLUMNA = 'OV_TEXTO' and LONGITUD is not null) then
      S_TIPO_COLUMNA = 'VARCHAR(' || LONGITUD || ')';
    suspend;
  end
end^

/* The item columns of the documents: those OV_TABLA_DATOS has, then the items of a template it does
   not have yet (none with a null template), each with the default of its column or domain. */
create procedure OV_COLUMNAS_DATOS (P_COD_PLANTILLA COD_CORTO)
returns (S_COLUMNA COD_IDENT, S_DEFECTO varchar(1000) character set ISO8859_1)
as
declare variable DEFECTO varchar(1000) character set ISO8859_1;
begin
  for select trim(rf.RDB$FIELD_NAME), coalesce(rf.RDB$DEFAULT_SOURCE, f.RDB$DEFAULT_SOURCE) from RDB$RELATION_FIELDS rf
      join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE
      where rf.RDB$RELATION_NAME = 'OV_TABLA_DATOS' and rf.RDB$FIELD_NAME not starting with 'SYS_'
      order by rf.RDB$FIELD_POSITION
      into :S_COLUMNA, :DEFECTO
  do
  begin
    S_DEFECTO = nullif(trim(substring(trim(DEFECTO) from 8)), '');
    suspend;
  end
  if (P_COD_PLANTILLA is not null) then
    for select i.S_COD_DIC_DATO, f.RDB$DEFAULT_SOURCE from OV_ITEMS_PLANTILLA(:P_COD_PLANTILLA) i
        left join RDB$FIELDS f on f.RDB$FIELD_NAME = i.S_TIPO_COLUMNA
        where not exists (select 1 from RDB$RELATION_FIELDS rf
                          where rf.RDB$RELATION_NAME = 'OV_TABLA_DATOS' and rf.RDB$FIELD_NAME = i.S_COD_DIC_DATO)
        into :S_COLUMNA, :DEFECTO
    do
    begin
      S_DEFECTO = nullif(trim(substring(trim(DEFECTO) from 8)), '');
      suspend;
    end
end^

/* The label of the first item of a template that the current user may not write (its line's name,
   else the item's, else its code), null when the user may write them all: only such a user deletes
   a row of a confirmed document of the template or changes the number or template of its rows,
   which would change its items for whoever reads them. */
create function OV_DATO_SIN_ESCRITURA (P_COD_PLANTILLA COD_CORTO)
returns NOMBRE
as
declare variable DATO COD_IDENT;
declare variable ETIQUETA NOMBRE;
begin
  for select l.COD_DIC_DATO, coalesce(nullif(trim(l.NOMBRE), ''), d.NOMBRE, l.COD_DIC_DATO)
      from OV_FORM_PLANTILLA_LIN l left join OV_DIC_DATO d on d.CODIGO = l.COD_DIC_DATO
      where l.COD_FORM_PLANTILLA = :P_COD_PLANTILLA and l.COD_DIC_DATO is not null
      order by l.NRO_LINEA
      into :DATO, :ETIQUETA
  do
    if (OV_PRIV_DATO(DATO, 'S') = 'N') then return ETIQUETA;
  return null;
end^

/* The statements (S_SENTENCIA, one line per row) that let the users read and write the documents by
   their item privileges, for the columns of OV_COLUMNAS_DATOS: the view VW_OV_TABLA_DATOS, which
   shows an item the user may not read as null; its trigger, which refuses a change of an item the
   user may not write against the value the view showed (never against the stored one, which would
   tell an unreadable value) and writes the table (an item left as the view showed it keeps its
   stored value; a column left out of an insert takes its default); and the trigger of
   OV_TABLA_DATOS that refuses a change of an item the user may not write, and the delete of a row of
   a confirmed document or a change of the number or template of a row to a user who may not write
   every item of its template (deleting an unconfirmed document writes no item). */
create procedure OV_GEN_VISTA_DATOS (P_COD_PLANTILLA COD_CORTO)
returns (S_SENTENCIA integer, S_LINEA varchar(1000) character set ISO8859_1)
as
declare variable C COD_IDENT;
declare variable D varchar(1000) character set ISO8859_1;
declare variable CLAVE varchar(200) character set ISO8859_1 =
  'SYS_NRO_DOC = old.SYS_NRO_DOC and SYS_NRO_GRID = old.SYS_NRO_GRID and SYS_NRO_LINEA = old.SYS_NRO_LINEA;';
begin
  S_SENTENCIA = 1;
  S_LINEA = 'create or alter view VW_OV_TABLA_DATOS as';
  suspend;
  S_LINEA = 'select d.SYS_NRO_DOC, d.SYS_NRO_GRID, d.SYS_NRO_LINEA, d.SYS_COD_PLANTILLA, d.SYS_COD_ACTIVO, d.SYS_NOM_ACTIVO,';
  suspend;
  S_LINEA = '  d.SYS_COD_CENTRO_ACTIVIDAD, d.SYS_NOM_CENTRO_ACTIVIDAD, d.SYS_COD_RECURSO, d.SYS_NOM_RECURSO, d.SYS_CONFIRMADO,';
  suspend;
  S_LINEA = '  d.SYS_REGISTRADO';
  suspend;
  for select S_COLUMNA from OV_COLUMNAS_DATOS(:P_COD_PLANTILLA) into :C do
  begin
    S_LINEA = '  , iif(OV_PRIV_DATO(''' || C || ''', ''N'') = ''S'', d.' || C || ', null) as ' || C;
    suspend;
  end
  S_LINEA = 'from OV_TABLA_DATOS d';
  suspend;

  S_SENTENCIA = 2;
  S_LINEA = 'create or alter trigger VW_OV_TABLA_DATOS_BIUD for VW_OV_TABLA_DATOS before insert or update or delete as';
  suspend;
  S_LINEA = 'begin';
  suspend;
  for select S_COLUMNA from OV_COLUMNAS_DATOS(:P_COD_PLANTILLA) into :C do
  begin
    S_LINEA = '  if (not deleting and new.' || C || ' is distinct from old.' || C || ' and OV_PRIV_DATO(''' || C
              || ''', ''S'') = ''N'') then';
    suspend;
    S_LINEA = '    exception E_OVANTA ''No tiene permiso para escribir el dato ' || C || '.'';';
    suspend;
  end
  S_LINEA = '  if (inserting) then insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA,';
  suspend;
  S_LINEA = '    SYS_COD_ACTIVO, SYS_COD_CENTRO_ACTIVIDAD, SYS_COD_RECURSO, SYS_CONFIRMADO, SYS_REGISTRADO';
  suspend;
  for select S_COLUMNA from OV_COLUMNAS_DATOS(:P_COD_PLANTILLA) into :C do
  begin
    S_LINEA = '    , ' || C;
    suspend;
  end
  S_LINEA = '    ) values (new.SYS_NRO_DOC, new.SYS_NRO_GRID, new.SYS_NRO_LINEA, new.SYS_COD_PLANTILLA, new.SYS_COD_ACTIVO,';
  suspend;
  S_LINEA = '    new.SYS_COD_CENTRO_ACTIVIDAD, new.SYS_COD_RECURSO, coalesce(new.SYS_CONFIRMADO, ''N''),';
  suspend;
  S_LINEA = '    coalesce(new.SYS_REGISTRADO, ''N'')';
  suspend;
  for select S_COLUMNA, S_DEFECTO from OV_COLUMNAS_DATOS(:P_COD_PLANTILLA) into :C, :D do
  begin
    S_LINEA = '    , ' || iif(D is null, 'new.' || C, 'coalesce(new.' || C || ', ' || D || ')');
    suspend;
  end
  S_LINEA = '    );';
  suspend;
  S_LINEA = '  else if (updating) then update OV_TABLA_DATOS set SYS_NRO_DOC = new.SYS_NRO_DOC, SYS_NRO_GRID = new.SYS_NRO_GRID,';
  suspend;
  S_LINEA = '    SYS_NRO_LINEA = new.SYS_NRO_LINEA, SYS_COD_PLANTILLA = new.SYS_COD_PLANTILLA, SYS_COD_ACTIVO = new.SYS_COD_ACTIVO,';
  suspend;
  S_LINEA = '    SYS_COD_CENTRO_ACTIVIDAD = new.SYS_COD_CENTRO_ACTIVIDAD, SYS_COD_RECURSO = new.SYS_COD_RECURSO,';
  suspend;
  S_LINEA = '    SYS_CONFIRMADO = new.SYS_CONFIRMADO, SYS_REGISTRADO = new.SYS_REGISTRADO';
  suspend;
  for select S_COLUMNA from OV_COLUMNAS_DATOS(:P_COD_PLANTILLA) into :C do
  begin
    S_LINEA = '    , ' || C || ' = iif(new.' || C || ' is distinct from old.' || C || ', new.' || C || ', ' || C || ')';
    suspend;
  end
  S_LINEA = '    where ' || CLAVE;
  suspend;
  /* A document's header goes with its lines, lines first: each is refused as its header stands. */
  S_LINEA = '  else begin';
  suspend;
  S_LINEA = '    if (old.SYS_NRO_GRID = -1 and old.SYS_NRO_LINEA = -1) then';
  suspend;
  S_LINEA = '      delete from OV_TABLA_DATOS where SYS_NRO_DOC = old.SYS_NRO_DOC and SYS_NRO_GRID <> -1;';
  suspend;
  S_LINEA = '    delete from OV_TABLA_DATOS where ' || CLAVE;
  suspend;
  S_LINEA = '  end';
  suspend;
  S_LINEA = 'end';
  suspend;

  S_SENTENCIA = 3;
  S_LINEA = 'create or alter trigger OV_TABLA_DATOS_BIUD_PRIV for OV_TABLA_DATOS before insert or update or delete as';
  suspend;
  S_LINEA = 'declare variable DATO varchar(63) character set ISO8859_1;';
  suspend;
  S_LINEA = 'declare variable CONFIRMADO char(1) character set ISO8859_1;';
  suspend;
  S_LINEA = 'begin';
  suspend;
  S_LINEA = '  if (deleting or updating and (new.SYS_NRO_DOC is distinct from old.SYS_NRO_DOC';
  suspend;
  S_LINEA = '      or new.SYS_NRO_GRID is distinct from old.SYS_NRO_GRID or new.SYS_NRO_LINEA is distinct from old.SYS_NRO_LINEA';
  suspend;
  S_LINEA = '      or new.SYS_COD_PLANTILLA is distinct from old.SYS_COD_PLANTILLA)) then';
  suspend;
  S_LINEA = '  begin';
  suspend;
  S_LINEA = '    DATO = coalesce(OV_DATO_SIN_ESCRITURA(old.SYS_COD_PLANTILLA),';
  suspend;
  S_LINEA = '                    iif(deleting, null, OV_DATO_SIN_ESCRITURA(new.SYS_COD_PLANTILLA)));';
  suspend;
  /* A line of a document is deleted as its header stands now, held until the end of the
     transaction: a confirmation another one made meanwhile is seen or waited for. */
  S_LINEA = '    if (deleting and DATO is not null) then';
  suspend;
  S_LINEA = '    begin';
  suspend;
  S_LINEA = '      CONFIRMADO = old.SYS_CONFIRMADO;';
  suspend;
  S_LINEA = '      if (old.SYS_NRO_GRID <> -1) then';
  suspend;
  S_LINEA = '      begin';
  suspend;
  S_LINEA = '        CONFIRMADO = null;';
  suspend;
  S_LINEA = '        select SYS_CONFIRMADO from OV_TABLA_DATOS where SYS_NRO_DOC = old.SYS_NRO_DOC and SYS_NRO_GRID = -1';
  suspend;
  S_LINEA = '          and SYS_NRO_LINEA = -1 with lock into :CONFIRMADO;';
  suspend;
  S_LINEA = '      end';
  suspend;
  S_LINEA = '      if (CONFIRMADO is distinct from ''S'') then DATO = null;';
  suspend;
  S_LINEA = '    end';
  suspend;
  S_LINEA = '    if (DATO is not null) then';
  suspend;
  S_LINEA = '      exception E_OVANTA ''No tiene permiso para escribir el dato '' || DATO || ''. Solo quien puede escribir '' ||';
  suspend;
  S_LINEA = '        ''todos los datos de la plantilla cambia el número o la plantilla de sus filas, o las borra cuando el '' ||';
  suspend;
  S_LINEA = '        ''documento está confirmado.'';';
  suspend;
  S_LINEA = '  end';
  suspend;
  for select S_COLUMNA, coalesce(S_DEFECTO, 'null') from OV_COLUMNAS_DATOS(:P_COD_PLANTILLA) into :C, :D do
  begin
    S_LINEA = '  if (not deleting and new.' || C || ' is distinct from iif(inserting, ' || D || ', old.' || C
              || ') and OV_PRIV_DATO(''' || C || ''', ''S'') = ''N'') then';
    suspend;
    S_LINEA = '    exception E_OVANTA ''No tiene permiso para escribir el dato ' || C || '.'';';
    suspend;
  end
  S_LINEA = 'end';
  suspend;
end^

/* The DDL that gives OV_TABLA_DATOS a column for every item of a template: an informative row per
   item (S_ORDEN 'N') and, when columns are missing, one ALTER TABLE (S_ORDEN 'S'), one line per row,
   the last ending with ';', then the view and triggers of OV_GEN_VISTA_DATOS between SET TERM
   lines. Item codes that are reserved words are refused; types of existing
   columns are never changed. */
create procedure OV_ALTER_TABLA_DATOS (P_COD_PLANTILLA COD_CORTO)
returns (S_ORDEN char(1) character set ISO8859_1, S_COD_DIC_DATO COD_IDENT, S_NOMBRE NOMBRE,
         S_DESCRIPCION TEXTO, S_TIPO COD_CORTO, S_FIELD_SOURCE COD_IDENT,
         S_MANDATO varchar(1000) character set ISO8859_1)
as
declare variable PALABRAS varchar(2000) character set ISO8859_1;
declare variable NUEVAS varchar(32000) character set ISO8859_1 = '';
declare variable TAMANO integer;
declare variable FORMATO integer;
declare variable PRUEBA integer;
declare variable SENTENCIA integer;
declare variable ANTERIOR integer;
declare variable LINEA varchar(1000) character set ISO8859_1;
begin
  PALABRAS =
      ' ABS ACOS ALL ALTER AND AS ASC ASCII_CHAR ASCII_VAL ASIN ATAN ATAN2 AVG BETWEEN BIGINT BIN_AND ' ||
      ' BIN_OR BIN_SHL BIN_SHR BIN_XOR BIT_LENGTH BLOB BOTH BY CASE CAST CEIL CHAR CHAR_LENGTH CHARACTER ' ||
      ' CHARACTER_LENGTH COALESCE COLLATE COLUMN CONCATENATE CONTAINING COS COSH COT COUNT CROSS ' ||
      ' CURRENT_CONNECTION CURRENT_DATE CURRENT_ROLE CURRENT_TIME CURRENT_TIMESTAMP CURRENT_TRANSACTION ' ||
      ' CURRENT_USER DATE DATEADD DATEDIFF DAY DB_KEY DEC DECIMAL DECODE DELETING DESC DISTINCT DOUBLE ' ||
      ' ELSE END ESCAPE EXISTS EXP EXTRACT FIRST FLOAT FLOOR FOR FROM FULL GDSCODE GEN_ID GEN_UUID GROUP ' ||
      ' HASH HAVING HOUR IIF IN INDEX INNER INSERTING INT INTEGER IS JOIN LAST LEADING LEFT LIKE LIST LN ' ||
      ' LOCK LOG LOG10 LONG LOWER LPAD MAX MAXVALUE MERGE MILLISECOND MIN MINUTE MINVALUE MOD MONTH ' ||
      ' NATIONAL NATURAL NCHAR NEXT NOT NULL NULLIF NULLS NUMERIC OCTET_LENGTH OF ON OR ORDER OUTER ' ||
      ' OVERLAY PI PLACING PLAN POSITION POWER PRECISION RAND REAL RECURSIVE REPLACE REVERSE RIGHT ROUND ' ||
      ' ROW_COUNT ROWS RPAD SECOND SEGMENT SELECT SET SIGN SIN SINGULAR SINH SIZE SKIP SMALLINT SORT ' ||
      ' SQLCODE SQRT STARTING SUB_TYPE SUBSTRING SUM TAN TANH THEN TIME TIMESTAMP TO TRAILING TRIM TRUNC ' ||
      ' TYPE UNION UPDATING UPPER USER USING UPDATE VALUE VARCHAR VARYING WEEK WEEKDAY WHEN WHERE WITH ' ||
      ' YEAR YEARDAY ';
  select sum(f.RDB$FIELD_LENGTH), max(r.RDB$FORMAT) from RDB$RELATION_FIELDS rf
    join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE
    join RDB$RELATIONS r on r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME
    where rf.RDB$RELATION_NAME = 'OV_TABLA_DATOS' and f.RDB$COMPUTED_BLR is null
    into :TAMANO, :FORMATO;
  for select S_COD_DIC_DATO, S_NOMBRE, S_DESCRIPCION, S_TIPO, S_TIPO_COLUMNA from OV_ITEMS_PLANTILLA(:P_COD_PLANTILLA)
      into :S_COD_DIC_DATO, :S_NOMBRE, :S_DESCRIPCION, :S_TIPO, :S_FIELD_SOURCE
  do
  begin
    S_ORDEN = 'N';
    if (exists (select 1 from RDB$RELATION_FIELDS
                where RDB$RELATION_NAME = 'OV_TABLA_DATOS' and RDB$FIELD_NAME = :S_COD_DIC_DATO)) then
      S_MANDATO = '-- existe';
    else
    begin
      if (S_COD_DIC_DATO is null or S_COD_DIC_DATO not similar to '[A-Z][A-Z0-9\_]{0,30}' escape '\') then
        exception E_OVANTA 'El código de dato ' || coalesce(S_COD_DIC_DATO, '(nulo)') || ' no es un nombre de columna válido.';
      if (position(' ' || S_COD_DIC_DATO || ' ' in PALABRAS) > 0) then
        exception E_OVANTA 'El código de dato ' || S_COD_DIC_DATO || ' es una palabra reservada.';
      begin
        execute statement 'select 1 as ' || S_COD_DIC_DATO || ' from RDB$DATABASE' into :PRUEBA;
        when any do
          exception E_OVANTA 'El código de dato ' || S_COD_DIC_DATO || ' es una palabra reservada.';
      end
      S_MANDATO = '-- nueva';
      NUEVAS = NUEVAS || iif(NUEVAS = '', '', ',' || ascii_char(10)) || 'add ' || S_COD_DIC_DATO || ' ' || S_FIELD_SOURCE;
      TAMANO = TAMANO + iif(S_FIELD_SOURCE starting with 'VARCHAR(',
                            cast(substring(S_FIELD_SOURCE from 9 for char_length(S_FIELD_SOURCE) - 9) as integer) + 2,
                            (select RDB$FIELD_LENGTH + iif(RDB$FIELD_TYPE = 37, 2, 0) from RDB$FIELDS
                             where RDB$FIELD_NAME = :S_FIELD_SOURCE));
    end
    suspend;
  end
  if (NUEVAS <> '') then
  begin
    if (TAMANO > 60000) then
      exception E_OVANTA 'La tabla de formularios no admite más columnas (el registro pasaría de 60000 bytes).';
    if (FORMATO >= 240) then
      exception E_OVANTA 'La tabla de formularios tiene ' || FORMATO || ' versiones de formato: haga una copia de seguridad y restáurela antes de confirmar.';
    S_ORDEN = 'S';
    S_COD_DIC_DATO = null;
    S_NOMBRE = null;
    S_DESCRIPCION = null;
    S_TIPO = null;
    S_FIELD_SOURCE = null;
    S_MANDATO = 'alter table OV_TABLA_DATOS';
    suspend;
    NUEVAS = NUEVAS || ';';
    while (NUEVAS <> '') do
    begin
      PRUEBA = position(ascii_char(10) in NUEVAS);
      if (PRUEBA = 0) then PRUEBA = char_length(NUEVAS) + 1;
      S_MANDATO = substring(NUEVAS from 1 for PRUEBA - 1);
      NUEVAS = substring(NUEVAS from PRUEBA + 1);
      suspend;
    end
    /* The view and triggers of the documents again, with the new columns; each statement ends with
       the terminator on its last line. */
    S_MANDATO = 'SET TERM ^ ;';
    suspend;
    S_MANDATO = null;
    for select S_SENTENCIA, S_LINEA from OV_GEN_VISTA_DATOS(:P_COD_PLANTILLA) into :SENTENCIA, :LINEA do
    begin
      if (S_MANDATO is not null) then
      begin
        S_MANDATO = S_MANDATO || iif(SENTENCIA <> ANTERIOR, '^', '');
        suspend;
      end
      S_MANDATO = LINEA;
      ANTERIOR = SENTENCIA;
    end
    S_MANDATO = S_MANDATO || '^';
    suspend;
    S_MANDATO = 'SET TERM ; ^';
    suspend;
  end
end^

/* The print procedure of a template, OV_IMPRES_<code>: one row per grid line of a document (one
   row when it has none) with the header's fixed columns and items and the items of that grid
   line; then its grants to the application's roles. */
create procedure OV_GEN_PROC_IMPRES (P_COD_PLANTILLA COD_CORTO)
returns (S_ORDEN char(1) character set ISO8859_1, S_MANDATO varchar(1000) character set ISO8859_1)
as
declare variable NOMBRE_PROC varchar(31) character set ISO8859_1;
declare variable DATO COD_IDENT;
declare variable TIPO COD_IDENT;
declare variable GRID integer;
begin
  if (not exists (select 1 from OV_FORM_PLANTILLA_CAB where CODIGO = :P_COD_PLANTILLA)) then
    exception E_OVANTA 'No existe la plantilla ' || coalesce(P_COD_PLANTILLA, '(nula)') || '.';
  if (P_COD_PLANTILLA not similar to '[A-Z][A-Z0-9\_]{0,9}' escape '\') then
    exception E_OVANTA 'El código de plantilla ' || P_COD_PLANTILLA || ' no es un nombre válido.';
  if (exists (select 1 from OV_ITEMS_PLANTILLA(:P_COD_PLANTILLA)
              where S_COD_DIC_DATO is null or S_COD_DIC_DATO not similar to '[A-Z][A-Z0-9\_]{0,30}' escape '\')) then
    exception E_OVANTA 'La plantilla ' || P_COD_PLANTILLA || ' tiene un código de dato que no es un nombre de columna válido.';
  NOMBRE_PROC = 'OV_IMPRES_' || P_COD_PLANTILLA;
  S_ORDEN = 'S';
  S_MANDATO = 'SET TERM ^ ;';
  suspend;
  S_MANDATO = 'create or alter procedure ' || NOMBRE_PROC || ' (P_NRO_DOC integer)';
  suspend;
  S_MANDATO = 'returns (';
  suspend;
  S_MANDATO = '  SYS_NRO_DOC integer, SYS_COD_PLANTILLA COD_CORTO, SYS_COD_ACTIVO COD_CORTO, SYS_NOM_ACTIVO NOMBRE,';
  suspend;
  S_MANDATO = '  SYS_COD_CENTRO_ACTIVIDAD COD_CORTO, SYS_NOM_CENTRO_ACTIVIDAD NOMBRE, SYS_COD_RECURSO COD_CORTO,';
  suspend;
  S_MANDATO = '  SYS_NOM_RECURSO NOMBRE, SYS_CONFIRMADO char(1), SYS_REGISTRADO char(1), SYS_NRO_GRID integer,';
  suspend;
  S_MANDATO = '  SYS_NRO_LINEA integer';
  for select S_COD_DIC_DATO, S_TIPO_COLUMNA from OV_ITEMS_PLANTILLA(:P_COD_PLANTILLA) into :DATO, :TIPO do
  begin
    S_MANDATO = S_MANDATO || ',';
    suspend;
    S_MANDATO = '  ' || DATO || ' ' || TIPO;
  end
  suspend;
  S_MANDATO = ')';
  suspend;
  S_MANDATO = 'as';
  suspend;
  S_MANDATO = 'begin';
  suspend;
  S_MANDATO = '  for select h.SYS_NRO_DOC, h.SYS_COD_PLANTILLA, h.SYS_COD_ACTIVO, h.SYS_NOM_ACTIVO,';
  suspend;
  S_MANDATO = '      h.SYS_COD_CENTRO_ACTIVIDAD, h.SYS_NOM_CENTRO_ACTIVIDAD, h.SYS_COD_RECURSO, h.SYS_NOM_RECURSO,';
  suspend;
  S_MANDATO = '      h.SYS_CONFIRMADO, h.SYS_REGISTRADO, coalesce(g.SYS_NRO_GRID, -1), coalesce(g.SYS_NRO_LINEA, -1)';
  suspend;
  for select S_COD_DIC_DATO, S_NRO_GRID from OV_ITEMS_PLANTILLA(:P_COD_PLANTILLA) into :DATO, :GRID do
  begin
    S_MANDATO = '      , ' || iif(GRID = -1, 'h.', 'g.') || DATO;
    suspend;
  end
  S_MANDATO = '    from VW_OV_TABLA_DATOS h';
  suspend;
  S_MANDATO = '    left join VW_OV_TABLA_DATOS g on g.SYS_NRO_DOC = h.SYS_NRO_DOC and g.SYS_NRO_GRID <> -1';
  suspend;
  S_MANDATO = '    where h.SYS_NRO_DOC = :P_NRO_DOC and h.SYS_NRO_GRID = -1 and h.SYS_NRO_LINEA = -1';
  suspend;
  S_MANDATO = '    order by g.SYS_NRO_GRID, g.SYS_NRO_LINEA';
  suspend;
  S_MANDATO = '    into :SYS_NRO_DOC, :SYS_COD_PLANTILLA, :SYS_COD_ACTIVO, :SYS_NOM_ACTIVO, :SYS_COD_CENTRO_ACTIVIDAD,';
  suspend;
  S_MANDATO = '      :SYS_NOM_CENTRO_ACTIVIDAD, :SYS_COD_RECURSO, :SYS_NOM_RECURSO, :SYS_CONFIRMADO, :SYS_REGISTRADO,';
  suspend;
  S_MANDATO = '      :SYS_NRO_GRID, :SYS_NRO_LINEA';
  suspend;
  for select S_COD_DIC_DATO from OV_ITEMS_PLANTILLA(:P_COD_PLANTILLA) into :DATO do
  begin
    S_MANDATO = '      , :' || DATO;
    suspend;
  end
  S_MANDATO = '  do suspend;';
  suspend;
  S_MANDATO = 'end^';
  suspend;
  S_MANDATO = 'SET TERM ; ^';
  suspend;
  S_MANDATO = 'grant execute on procedure ' || NOMBRE_PROC || ' to role OVANTA_USUARIO;';
  suspend;
  S_MANDATO = 'grant execute on procedure ' || NOMBRE_PROC || ' to role OVANTA_ADMIN;';
  suspend;
end^

set term ;^
commit;

/* The view and triggers of the documents, for the columns the table has. */
set term ^;

execute block
as
declare variable SENTENCIA integer;
declare variable LINEA varchar(1000) character set ISO8859_1;
declare variable ANTERIOR integer;
declare variable DDL varchar(32000) character set ISO8859_1 = '';
begin
  for select S_SENTENCIA, S_LINEA from OV_GEN_VISTA_DATOS(null) into :SENTENCIA, :LINEA do
  begin
    if (SENTENCIA <> ANTERIOR) then
    begin
      execute statement DDL;
      DDL = '';
    end
    DDL = DDL || LINEA || ascii_char(10);
    ANTERIOR = SENTENCIA;
  end
  execute statement DDL;
end^

set term ;^
commit;

set term ^;

/* The confirmed templates, for a new document. */
create procedure OV_SEL_FORM_CREAR
returns (S_COD_PLANTILLA COD_CORTO, S_NOM_PLANTILLA NOMBRE, S_GRUPO_ESTAD_PLANTILLA COD_CORTO)
as
begin
  for select CODIGO, NOMBRE, GRUPO_ESTAD from OV_FORM_PLANTILLA_CAB where CONFIRMADO = 'S' order by CODIGO
      into :S_COD_PLANTILLA, :S_NOM_PLANTILLA, :S_GRUPO_ESTAD_PLANTILLA
  do suspend;
end^

/* The documents, one row per header. */
create procedure OV_SEL_FORM_LEER
returns (S_NRO_DOC integer, S_COD_PLANTILLA COD_CORTO, S_NOM_PLANTILLA NOMBRE, S_GRUPO_ESTAD COD_CORTO,
         S_COD_ACTIVO COD_CORTO, S_NOM_ACTIVO NOMBRE, S_COD_CENTRO_ACTIVIDAD COD_CORTO,
         S_NOM_CENTRO_ACTIVIDAD NOMBRE, S_COD_RECURSO COD_CORTO, S_NOM_RECURSO NOMBRE,
         S_CONFIRMADO char(1) character set ISO8859_1, S_REGISTRADO char(1) character set ISO8859_1)
as
begin
  for select d.SYS_NRO_DOC, d.SYS_COD_PLANTILLA, p.NOMBRE, p.GRUPO_ESTAD, d.SYS_COD_ACTIVO, d.SYS_NOM_ACTIVO,
             d.SYS_COD_CENTRO_ACTIVIDAD, d.SYS_NOM_CENTRO_ACTIVIDAD, d.SYS_COD_RECURSO, d.SYS_NOM_RECURSO,
             d.SYS_CONFIRMADO, d.SYS_REGISTRADO
      from VW_OV_TABLA_DATOS d join OV_FORM_PLANTILLA_CAB p on p.CODIGO = d.SYS_COD_PLANTILLA
      where d.SYS_NRO_GRID = -1 and d.SYS_NRO_LINEA = -1
      order by d.SYS_COD_PLANTILLA, d.SYS_NRO_DOC
      into :S_NRO_DOC, :S_COD_PLANTILLA, :S_NOM_PLANTILLA, :S_GRUPO_ESTAD, :S_COD_ACTIVO, :S_NOM_ACTIVO,
           :S_COD_CENTRO_ACTIVIDAD, :S_NOM_CENTRO_ACTIVIDAD, :S_COD_RECURSO, :S_NOM_RECURSO, :S_CONFIRMADO,
           :S_REGISTRADO
  do suspend;
end^

/* Lookup of an item: the assets of the document's activity centre, all when it has none. */
create procedure OV_OJEAR_ACTIVO (P_SYS_NRO_DOC integer, P_NOMBRE_CAMPO COD_IDENT)
returns (CODIGO COD_CORTO, NOMBRE NOMBRE)
as
declare variable CENTRO COD_CORTO;
begin
  CENTRO = (select SYS_COD_CENTRO_ACTIVIDAD from VW_OV_TABLA_DATOS
            where SYS_NRO_DOC = :P_SYS_NRO_DOC and SYS_NRO_GRID = -1 and SYS_NRO_LINEA = -1);
  for select CODIGO, NOMBRE from OV_ACTIVO
      where :CENTRO is null or COD_CENTRO_ACTIVIDAD = :CENTRO
      order by CODIGO
      into :CODIGO, :NOMBRE
  do suspend;
end^

/* Lookup of an item: the products. */
create procedure OV_OJEAR_REPUESTO (P_SYS_NRO_DOC integer, P_NOMBRE_CAMPO COD_IDENT)
returns (CODIGO COD_MEDIO, DESCRIPCION TEXTO)
as
begin
  for select CODIGO, DESCRIPCION from PRODUCTO order by CODIGO into :CODIGO, :DESCRIPCION do suspend;
end^

/* Validation of an item: its value in a document row against the item's VALOR_MIN and VALOR_MAX,
   as numbers, dates or texts after the item's type. The column must be a data item of the table.
   The message shows numbers as a Spanish reader reads them. */
create procedure OV_VALIDAR_RANGO (P_SYS_NRO_DOC integer, P_SYS_NRO_GRID integer, P_SYS_NRO_LINEA integer,
                                   P_NOMBRE_CAMPO COD_IDENT)
returns (S_VALIDO SINO, S_MENSAJE TEXTO)
as
declare variable TIPO COD_CORTO;
declare variable MINIMO varchar(30) character set ISO8859_1;
declare variable MAXIMO varchar(30) character set ISO8859_1;
declare variable VALOR varchar(100) character set ISO8859_1;
/* A number with a decimal point written with a decimal comma and without the zeros that close its
   decimals ("-12.5000" reads "-12,5", "150.0000" reads "150"); any other text as it is. */
declare function LEGIBLE (P_NUMERO varchar(100) character set ISO8859_1)
returns varchar(100) character set ISO8859_1
as
declare variable N varchar(100) character set ISO8859_1;
begin
  N = trim(P_NUMERO);
  if (N not similar to '[+\-]?[0-9]+.[0-9]+' escape '\') then return N;
  N = trim(trailing '0' from N);
  if (right(N, 1) = '.') then N = left(N, char_length(N) - 1);
  return replace(N, '.', ',');
end
begin
  select d.TIPO, d.VALOR_MIN, d.VALOR_MAX from OV_DIC_DATO d
    where d.CODIGO = :P_NOMBRE_CAMPO
      and exists (select 1 from RDB$RELATION_FIELDS f
                  where f.RDB$RELATION_NAME = 'OV_TABLA_DATOS' and f.RDB$FIELD_NAME = d.CODIGO)
    into :TIPO, :MINIMO, :MAXIMO;
  if (row_count = 0) then
    exception E_OVANTA 'El campo ' || coalesce(P_NOMBRE_CAMPO, '(nulo)') || ' no es un dato de los formularios.';
  execute statement ('select cast(' || P_NOMBRE_CAMPO || ' as varchar(100)) from VW_OV_TABLA_DATOS '
                     || 'where SYS_NRO_DOC = :D and SYS_NRO_GRID = :G and SYS_NRO_LINEA = :L')
    (D := P_SYS_NRO_DOC, G := P_SYS_NRO_GRID, L := P_SYS_NRO_LINEA)
    into :VALOR;
  S_VALIDO = 'S';
  if (VALOR is not null) then
  begin
    if (TIPO in ('NUMERO', 'ENTERO')) then
      S_VALIDO = iif((MINIMO is null or cast(VALOR as double precision) >= cast(MINIMO as double precision))
                     and (MAXIMO is null or cast(VALOR as double precision) <= cast(MAXIMO as double precision)), 'S', 'N');
    else if (TIPO in ('FECHA', 'FECHAHORA')) then
      S_VALIDO = iif((MINIMO is null or cast(VALOR as timestamp) >= cast(MINIMO as timestamp))
                     and (MAXIMO is null or cast(VALOR as timestamp) <= cast(MAXIMO as timestamp)), 'S', 'N');
    else
      S_VALIDO = iif((MINIMO is null or VALOR >= MINIMO) and (MAXIMO is null or VALOR <= MAXIMO), 'S', 'N');
  end
  if (S_VALIDO = 'N' and TIPO in ('NUMERO', 'ENTERO')) then
  begin
    VALOR = LEGIBLE(VALOR);
    MINIMO = LEGIBLE(MINIMO);
    MAXIMO = LEGIBLE(MAXIMO);
  end
  S_MENSAJE = iif(S_VALIDO = 'S', null,
                  'El valor ' || VALOR || ' está fuera del rango ' || coalesce(MINIMO, '') || ' - ' || coalesce(MAXIMO, '') || '.');
  suspend;
end^

/* Who made and who changed a template, and when; a new template starts unconfirmed. */
create trigger OV_FORM_PLANTILLA_CAB_BIU for OV_FORM_PLANTILLA_CAB before insert or update
as
begin
  if (new.TRG_OFF is distinct from 'S') then
  begin
    if (inserting) then
    begin
      new.FECHA_CREA = current_timestamp;
      new.USUARIO_CREA = current_user;
      new.CONFIRMADO = 'N';
    end
    else
    begin
      new.FECHA_MODIF = current_timestamp;
      new.USUARIO_MODIF = current_user;
    end
  end
end^

create trigger OV_FORM_PLANTILLA_CAB_BD for OV_FORM_PLANTILLA_CAB before delete
as
begin
  if (exists (select 1 from OV_TABLA_DATOS where SYS_COD_PLANTILLA = old.CODIGO)) then
    exception E_OVANTA 'La plantilla ' || old.CODIGO || ' tiene formularios: no se puede borrar.';
end^

/* The structure of a confirmed template with documents is fixed: its columns hold their data. */
create trigger OV_FORM_PLANTILLA_LIN_BUD for OV_FORM_PLANTILLA_LIN before update or delete
as
begin
  if (old.TRG_OFF is distinct from 'S'
      and exists (select 1 from OV_FORM_PLANTILLA_CAB where CODIGO = old.COD_FORM_PLANTILLA and CONFIRMADO = 'S')
      and exists (select 1 from OV_TABLA_DATOS where SYS_COD_PLANTILLA = old.COD_FORM_PLANTILLA)) then
    exception E_OVANTA 'La plantilla ' || old.COD_FORM_PLANTILLA || ' está confirmada y tiene formularios: no se pueden cambiar sus líneas.';
end^

/* A line never belongs to one of its own lines: the walk up from its parent must not meet it. */
create trigger OV_FORM_PLANTILLA_LIN_BIU for OV_FORM_PLANTILLA_LIN before insert or update
as
declare variable PADRE integer;
declare variable PASOS integer = 0;
begin
  PADRE = new.PERTENECE_A;
  while (PADRE is not null and PASOS <= 10000) do
  begin
    if (PADRE = new.NRO_LINEA or (updating and PADRE = old.NRO_LINEA)) then
      exception E_OVANTA 'La línea ' || new.NRO_LINEA || ' de la plantilla ' || new.COD_FORM_PLANTILLA ||
                         ' no puede pertenecer a sí misma ni a una de sus líneas.';
    PASOS = PASOS + 1;
    PADRE = (select PERTENECE_A from OV_FORM_PLANTILLA_LIN
             where COD_FORM_PLANTILLA = new.COD_FORM_PLANTILLA and NRO_LINEA = :PADRE);
  end
end^

/* A line that gets an item with allowed values starts with the item's list. */
create trigger OV_FORM_PLANTILLA_LIN_AI for OV_FORM_PLANTILLA_LIN after insert
as
begin
  if (new.TRG_OFF is distinct from 'S' and new.COD_DIC_DATO is not null
      and not exists (select 1 from OV_FORM_PLANTILLA_DET
                      where COD_FORM_PLANTILLA = new.COD_FORM_PLANTILLA and NRO_LINEA_LIN = new.NRO_LINEA)) then
    insert into OV_FORM_PLANTILLA_DET (COD_FORM_PLANTILLA, NRO_LINEA_LIN, NRO_LINEA, VALOR, PERTENECE_A)
      select new.COD_FORM_PLANTILLA, new.NRO_LINEA, v.NRO_LINEA, v.VALOR, v.PERTENECE_A from OV_DIC_DATO_VAL_PERM v
      where v.COD_DIC_DATO = new.COD_DIC_DATO
      order by v.NRO_LINEA;
end^

set term ;^
commit;

insert into OV_TIPO_DATO (CODIGO, NOMBRE, CAMPO_DATO) values ('TEXTO', 'Texto', 'OV_TEXTO');
insert into OV_TIPO_DATO (CODIGO, NOMBRE, CAMPO_DATO) values ('NUMERO', 'Número', 'OV_NUMERO');
insert into OV_TIPO_DATO (CODIGO, NOMBRE, CAMPO_DATO) values ('ENTERO', 'Número entero', 'OV_ENTERO');
insert into OV_TIPO_DATO (CODIGO, NOMBRE, CAMPO_DATO) values ('FECHA', 'Fecha', 'OV_FECHA');
insert into OV_TIPO_DATO (CODIGO, NOMBRE, CAMPO_DATO) values ('FECHAHORA', 'Fecha y hora', 'OV_FECHA_HORA');
insert into OV_TIPO_DATO (CODIGO, NOMBRE, CAMPO_DATO) values ('MEMO', 'Texto largo', 'OV_MEMO');
insert into OV_TIPO_DATO (CODIGO, NOMBRE, CAMPO_DATO) values ('SINO', 'Sí o no', 'SINO');
commit;
