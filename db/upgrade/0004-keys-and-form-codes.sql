/* Revision 0004 on a database made before it. Its keys (every name the program looks a generator
   up under) come with 0005, which changes them again. A scale of the agenda
   without a total length is refused for what it is. Form definitions (Z_FORM_TABLA) and their field
   overrides (Z_FORM_CAMPO) are kept under the form's upper-case code, as Z_FORM is, and the rows
   stored before in another case move to it. Every statement can run again: an administrator (the
   owner of the database) runs it with `ovanta-create-db DATABASE --upgrade`, which then lists the
   rows it cannot vouch for (db/README.md says how to remove them). */

set term ^;

/* Registers the current attachment (again, at every reconnection): its row with the workstation's
   agenda scale, then the user's rows of attachments that no longer exist are purged. A stored scale
   that the shift form does not offer (no code of OV_VISTA_GRANULARIDAD, or one of more than a day)
   gives way to 60M, and S_AVISO says so for the trace. S_ES_ADMIN tells whether the user is an
   administrator. Only an administrator registers another attachment than the current one. */
create or alter procedure Z_SET_CONEXION (P_COD_APLICACION COD_CORTO, P_ID_CONEXION integer, P_PUERTO integer,
                                 P_ESTACION varchar(63) character set ISO8859_1,
                                 P_USUARIO_SO varchar(63) character set ISO8859_1, P_SIMULACION smallint)
returns (S_ID_CONEXION integer, S_AVISO varchar(255) character set ISO8859_1,
         S_ES_ADMIN char(1) character set ISO8859_1)
as
declare variable G COD_CORTO;
declare variable GUARDADA varchar(4000) character set ISO8859_1;
begin
  S_ES_ADMIN = Z_ES_ADMIN();
  if (P_ID_CONEXION is distinct from current_connection and P_ID_CONEXION is not null and S_ES_ADMIN = 'N') then
    exception E_OVANTA 'Solo un administrador puede registrar otra conexión que la suya.';
  S_ID_CONEXION = cast(coalesce(P_ID_CONEXION, current_connection) as integer);
  select S_VAL_STRING from Z_REG_GET_VALOR('HDBKEY_LOCAL_MACH', null, '', 'OVANTA\TURNOS', 'VISTA_GRANULARIDAD')
    into :GUARDADA;
  G = (select CODIGO from OV_VISTA_GRANULARIDAD where CODIGO = :GUARDADA and MINUTOS_TOTAL <= 1440);
  if (G is null) then
  begin
    G = (select CODIGO from OV_VISTA_GRANULARIDAD where CODIGO = '60M' and MINUTOS_TOTAL <= 1440);
    if (GUARDADA is not null) then
      S_AVISO = 'La escala de la agenda guardada para este puesto (' || substring(GUARDADA from 1 for 40) || ') ' ||
                trim(coalesce((select iif(MINUTOS_TOTAL is null, 'no tiene duración total', 'pasa de un día')
                               from OV_VISTA_GRANULARIDAD where CODIGO = :GUARDADA), 'no existe')) ||
                ': se usa ' || coalesce(G, 'ninguna') || '.';
  end
  update or insert into TPV_DATOS_CONEXION (ID_CONEXION, COD_APLICACION, PUERTO, ESTACION, USUARIO_SO, USUARIO_BD,
                                            DIRECCION_IP, FECHA_CONEXION, SIMULACION, VISTA_GRANULARIDAD)
    values (:S_ID_CONEXION, :P_COD_APLICACION, :P_PUERTO, :P_ESTACION, :P_USUARIO_SO, current_user,
            rdb$get_context('SYSTEM', 'CLIENT_ADDRESS'), current_timestamp, coalesce(:P_SIMULACION, 1), :G)
    matching (ID_CONEXION);
  delete from TPV_DATOS_CONEXION t
    where t.USUARIO_BD = current_user and t.ID_CONEXION <> :S_ID_CONEXION
      and not exists (select 1 from MON$ATTACHMENTS a where a.MON$ATTACHMENT_ID = t.ID_CONEXION);
end^

/* A workstation's agenda scale is one the shift form offers: a code of OV_VISTA_GRANULARIDAD of a
   day at most. */
create or alter trigger Z_REGISTRO_BIU_GRANULARIDAD for Z_REGISTRO before insert or update
as
begin
  if (new.CLAVE_ROOT = 'HDBKEY_LOCAL_MACH' and new.CLAVE = 'OVANTA\TURNOS' and new.NOMBRE_VALOR = 'VISTA_GRANULARIDAD'
      and not exists (select 1 from OV_VISTA_GRANULARIDAD where CODIGO = new.VAL_STRING and MINUTOS_TOTAL <= 1440)) then
  begin
    if (exists (select 1 from OV_VISTA_GRANULARIDAD where CODIGO = new.VAL_STRING and MINUTOS_TOTAL is null)) then
      exception E_OVANTA 'La escala de la agenda ' || new.VAL_STRING ||
                         ' no tiene duración total: no se sabe si pasa de un día.';
    if (exists (select 1 from OV_VISTA_GRANULARIDAD where CODIGO = new.VAL_STRING)) then
      exception E_OVANTA 'La escala de la agenda ' || new.VAL_STRING ||
                         ' pasa de un día: no se permiten granularidades de más de un día.';
    exception E_OVANTA 'La escala de la agenda ' || coalesce(substring(new.VAL_STRING from 1 for 40), '(nula)') ||
                       ' no existe.';
  end
end^

/* A form definition and its field overrides are kept under the form's upper-case code too. */
create or alter trigger Z_FORM_TABLA_BIU for Z_FORM_TABLA before insert or update
as
begin
  new.COD_FORM = upper(new.COD_FORM collate ES_ES);
end^

create or alter trigger Z_FORM_CAMPO_BIU for Z_FORM_CAMPO before insert or update
as
begin
  new.COD_FORM = upper(new.COD_FORM collate ES_ES);
end^

set term ;^
commit;

/* Definitions stored under a code in another case move to the upper-case one, unless a row is
   there already: create-db lists those for the administrator. A form's recorded rows (ES_FIJO 'S')
   stay where they are, for the administrator's clean-up. */
set term ^;

execute block
as
declare variable CODIGO varchar(60) character set ISO8859_1;
declare variable APLICACION varchar(10) character set ISO8859_1;
declare variable TABLA varchar(31) character set ISO8859_1;
declare variable CAMPO varchar(31) character set ISO8859_1;
begin
  for select COD_APLICACION, CODIGO from Z_FORM f
      where ES_FIJO is distinct from 'S' and CODIGO <> upper(CODIGO collate ES_ES)
      into :APLICACION, :CODIGO do
    if (not exists (select 1 from Z_FORM where COD_APLICACION = :APLICACION and CODIGO = upper(:CODIGO collate ES_ES))) then
      update Z_FORM set CODIGO = upper(:CODIGO collate ES_ES) where COD_APLICACION = :APLICACION and CODIGO = :CODIGO;
  for select COD_FORM, CODIGO from Z_FORM_TABLA where COD_FORM <> upper(COD_FORM collate ES_ES) into :CODIGO, :TABLA do
    if (not exists (select 1 from Z_FORM_TABLA where COD_FORM = upper(:CODIGO collate ES_ES) and CODIGO = :TABLA)) then
      update Z_FORM_TABLA set COD_FORM = upper(:CODIGO collate ES_ES) where COD_FORM = :CODIGO and CODIGO = :TABLA;
  for select COD_FORM, COD_TABLA, NOMBRE_CAMPO from Z_FORM_CAMPO where COD_FORM <> upper(COD_FORM collate ES_ES)
      into :CODIGO, :TABLA, :CAMPO do
    if (not exists (select 1 from Z_FORM_CAMPO where COD_FORM = upper(:CODIGO collate ES_ES) and COD_TABLA = :TABLA
                    and NOMBRE_CAMPO = :CAMPO)) then
      update Z_FORM_CAMPO set COD_FORM = upper(:CODIGO collate ES_ES)
        where COD_FORM = :CODIGO and COD_TABLA = :TABLA and NOMBRE_CAMPO = :CAMPO;
end^

set term ;^
commit;

update or insert into Z_CONTROL_VERSION (NOMBRE) values ('0004_CLAVES_Y_CODIGOS') matching (NOMBRE);
commit;
