/* Revision 0007 on a database made before it. Making the agenda (OV_GEN_AGENDA, at every opening of
   the shifts' window) wrote every row again in the window's transaction and held it until that
   window committed, so a second window, of this workstation or another, could not make it: a row
   that already holds its cells is now left alone, a changed one is written and committed at once
   without going back to the plan, and a row another transaction is writing at that moment is left
   as it is. Every statement can run again: an administrator (the owner of the database) runs it
   with `ovanta-create-db DATABASE --upgrade`. */
set term ^;

execute block
as
declare variable DDL varchar(32000) character set none;
declare variable ANTES varchar(10000) character set none = '';
declare variable COLUMNAS varchar(2000) character set none = '';
declare variable VALORES varchar(17000) character set none = '';
declare variable I integer = 1;
begin
  while (I <= 288) do
  begin
    ANTES = ANTES || iif(I = 1, '', ' || ') || 'rpad(coalesce(C' || I || ', ''''), 10)';
    COLUMNAS = COLUMNAS || ', C' || I;
    VALORES = VALORES || ', nullif(trim(substring(:P_CELDAS from ' || ((I - 1) * 10 + 1) || ' for 10)), '''')';
    I = I + 1;
  end
  DDL = 'create or alter procedure OV_AGENDA_ESCRIBE (P_FECHA_DESDE FECHA, P_NOMBRE_TABLA COD_IDENT, '
        || 'P_VISTA_GRANULARIDAD COD_CORTO, P_VALOR_CLAVE COD_CORTO, P_CELDAS varchar(2880) character set ISO8859_1) '
        || 'as declare variable ANTES varchar(2880) character set ISO8859_1; declare variable MARCA integer; begin '
        || 'select ' || ANTES || ' from OV_AGENDA where FECHA_DESDE = :P_FECHA_DESDE '
        || 'and NOMBRE_TABLA = :P_NOMBRE_TABLA and VISTA_GRANULARIDAD = :P_VISTA_GRANULARIDAD '
        || 'and VALOR_CLAVE = :P_VALOR_CLAVE into :ANTES; '
        || 'if (trim(trailing from ANTES) is not distinct from trim(trailing from P_CELDAS)) then exit; '
        || 'in autonomous transaction do begin '
        || 'MARCA = rdb$set_context(''USER_TRANSACTION'', ''OV_AGENDA_DEL_PLAN'', ''S''); '
        || 'update or insert into OV_AGENDA (FECHA_DESDE, NOMBRE_TABLA, VISTA_GRANULARIDAD, VALOR_CLAVE' || COLUMNAS
        || ') values (:P_FECHA_DESDE, :P_NOMBRE_TABLA, :P_VISTA_GRANULARIDAD, :P_VALOR_CLAVE' || VALORES
        || ') matching (FECHA_DESDE, NOMBRE_TABLA, VISTA_GRANULARIDAD, VALOR_CLAVE); '
        || 'when gdscode lock_conflict, gdscode update_conflict, gdscode deadlock, gdscode unique_key_violation do '
        || 'begin end end end';
  execute statement DDL;
end^

execute block
as
declare variable DDL varchar(32000) character set none;
declare variable NUEVAS varchar(16000) character set none = '';
declare variable ANTIGUAS varchar(16000) character set none = '';
declare variable I integer = 1;
begin
  while (I <= 288) do
  begin
    NUEVAS = NUEVAS || iif(I = 1, '', ' || ') || 'rpad(coalesce(new.C' || I || ', ''''), 10)';
    ANTIGUAS = ANTIGUAS || iif(I = 1, '', ' || ') || 'rpad(coalesce(old.C' || I || ', ''''), 10)';
    I = I + 1;
  end
  DDL = 'create or alter trigger OV_AGENDA_AU for OV_AGENDA after update as begin '
        || 'if (new.NOMBRE_TABLA = ''OV_TURNO_LIN'' '
        || 'and rdb$get_context(''USER_TRANSACTION'', ''OV_AGENDA_DEL_PLAN'') is null) then '
        || 'execute procedure OV_AGENDA_DEVUELVE (new.VALOR_CLAVE, new.VISTA_GRANULARIDAD, '
        || NUEVAS || ', ' || ANTIGUAS || '); end';
  execute statement DDL;
end^

set term ;^
commit;

update or insert into Z_CONTROL_VERSION (NOMBRE) values ('0007_AGENDA_SIN_BLOQUEOS') matching (NOMBRE);
commit;
