/* Revision 0011 on a database made before it: deleting a document's header deletes its lines with
   it, in the same statement, lines first; a refusal of any row keeps every row. The documents'
   view and triggers are made again from the procedure that writes them. Every statement can run
   again: an administrator (the owner of the database) runs it with
   `ovanta-create-db DATABASE --upgrade`. */

set term ^;

/* The statements (S_SENTENCIA, one line per row) that let the users read and write the documents by
   their item privileges, for the columns of OV_COLUMNAS_DATOS: the view VW_OV_TABLA_DATOS, which
   shows an item the user may not read as null; its trigger, which refuses a change of an item the
   user may not write against the value the view showed (never against the stored one, which would
   tell an unreadable value) and writes the table (an item left as the view showed it keeps its
   stored value; a column left out of an insert takes its default); and the trigger of
   OV_TABLA_DATOS that refuses a change of an item the user may not write, and the delete of a row of
   a confirmed document or a change of the number or template of a row to a user who may not write
   every item of its template (deleting an unconfirmed document writes no item). */
create or alter procedure OV_GEN_VISTA_DATOS (P_COD_PLANTILLA COD_CORTO)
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

update or insert into Z_CONTROL_VERSION (NOMBRE) values ('0011_DOCUMENTO_CON_LINEAS') matching (NOMBRE);
commit;
