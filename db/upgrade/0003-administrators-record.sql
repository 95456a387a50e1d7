/* Revision 0003 on a database made before it: recording the program's forms is an administrator's
   act. The user role may no longer run the procedures that write Z_FORM and Z_FORM_COMPONENT, nor
   write the version for which a form was recorded; a form's codes are kept in upper case. Keys
   from Z_GEN_SIGUIENTE come as BIGINT, for an ordinary user only from the generators of tables the
   user role may insert into. A workstation's agenda scale is one the shift form offers. Every
   statement can run again: an administrator (the owner of the database) runs it with
   `ovanta-create-db DATABASE --upgrade`. */

set term ^;

/* Whether the current user may write a settings row: one of their own, or the agenda scale of the
   user's own workstation, which runs nothing. The other rows of other users, workstations and the
   installation are an administrator's: among them the version for which a form's components were
   recorded, which only an administrator's program writes. */
create or alter function Z_REG_PERMITIDO (CLAVE_ROOT varchar(40) character set ISO8859_1,
                                 USUARIO varchar(63) character set ISO8859_1, ESTACION varchar(255) character set ISO8859_1,
                                 CLAVE varchar(254) character set ISO8859_1, NOMBRE_VALOR varchar(60) character set ISO8859_1)
returns char(1) character set ISO8859_1
as
begin
  return iif(Z_ES_ADMIN() = 'S' or USUARIO = current_user
             or CLAVE_ROOT = 'HDBKEY_LOCAL_MACH' and USUARIO = '' and CLAVE = 'OVANTA\TURNOS'
                and NOMBRE_VALOR = 'VISTA_GRANULARIDAD'
                and ESTACION = (select S_ESTACION from Z_REG_PARTES(null, '')), 'S', 'N');
end^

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
                trim(iif(exists (select 1 from OV_VISTA_GRANULARIDAD where CODIGO = :GUARDADA), 'pasa de un día',
                         'no existe')) || ': se usa ' || coalesce(G, 'ninguna') || '.';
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
    if (exists (select 1 from OV_VISTA_GRANULARIDAD where CODIGO = new.VAL_STRING)) then
      exception E_OVANTA 'La escala de la agenda ' || new.VAL_STRING ||
                         ' pasa de un día: no se permiten granularidades de más de un día.';
    exception E_OVANTA 'La escala de la agenda ' || coalesce(substring(new.VAL_STRING from 1 for 40), '(nula)') ||
                       ' no existe.';
  end
end^

/* An administrator's program records its forms and their designed components through these
   procedures; the user role may not run them, so an ordinary user's program records nothing. A row
   is written as the program has it, under its upper-case codes. A component's parents are checked
   on the way: no row comes under itself, and none more than 16 levels under the top of its form. */
create or alter procedure Z_FORM_REGISTRA (P_COD_APLICACION COD_CORTO, P_CODIGO COD_COMP, P_DESCRIPCION NOMBRE,
                                  P_COD_FORM_TIPO COD_CORTO, P_NOMBRE_CLASE varchar(60) character set ISO8859_1)
as
declare variable FORMULARIO COD_COMP;
begin
  FORMULARIO = upper(P_CODIGO collate ES_ES);
  update or insert into Z_FORM (COD_APLICACION, CODIGO, DESCRIPCION, COD_FORM_TIPO, ES_FIJO, NOMBRE_CLASE)
    values (:P_COD_APLICACION, :FORMULARIO, :P_DESCRIPCION, :P_COD_FORM_TIPO, 'S', :P_NOMBRE_CLASE)
    matching (COD_APLICACION, CODIGO);
end^

create or alter procedure Z_FORM_COMP_REGISTRA (P_COD_APLICACION COD_CORTO, P_COD_FORM COD_COMP, P_CODIGO COD_COMP,
                                       P_DESCRIPCION NOMBRE, P_PERTENECE_A COD_COMP, P_COD_FORM_COMP_TIPO COD_CORTO,
                                       P_ETIQUETA NOMBRE)
as
declare variable FORMULARIO COD_COMP;
declare variable ENTRADA COD_COMP;
declare variable PERTENECE COD_COMP;
declare variable PADRE COD_COMP;
declare variable NIVEL integer = 0;
begin
  FORMULARIO = upper(P_COD_FORM collate ES_ES);
  ENTRADA = upper(P_CODIGO collate ES_ES);
  PERTENECE = upper(P_PERTENECE_A collate ES_ES);
  PADRE = PERTENECE;
  while (PADRE is not null) do
  begin
    if (PADRE = ENTRADA) then
      exception E_OVANTA 'La entrada ' || ENTRADA || ' del formulario ' || FORMULARIO || ' quedaría bajo sí misma.';
    NIVEL = NIVEL + 1;
    if (NIVEL >= 16) then
      exception E_OVANTA 'La entrada ' || coalesce(ENTRADA, '(nula)') || ' del formulario ' || coalesce(FORMULARIO, '(nulo)') || ' quedaría a más de 16 niveles.';
    PADRE = (select PERTENECE_A from Z_FORM_COMPONENT
             where COD_APLICACION = :P_COD_APLICACION and COD_FORM = :FORMULARIO and CODIGO = :PADRE);
  end
  update or insert into Z_FORM_COMPONENT (COD_APLICACION, COD_FORM, CODIGO, DESCRIPCION, PERTENECE_A,
                                          COD_FORM_COMP_TIPO, ES_FIJO, ETIQUETA)
    values (:P_COD_APLICACION, :FORMULARIO, :ENTRADA, :P_DESCRIPCION, :PERTENECE, :P_COD_FORM_COMP_TIPO, 'S',
            :P_ETIQUETA)
    matching (COD_APLICACION, COD_FORM, CODIGO);
end^

create or alter procedure Z_FORM_COMP_BORRA (P_COD_APLICACION COD_CORTO, P_COD_FORM COD_COMP, P_CODIGO COD_COMP)
as
declare variable FORMULARIO COD_COMP;
declare variable ENTRADA COD_COMP;
begin
  FORMULARIO = upper(P_COD_FORM collate ES_ES);
  ENTRADA = upper(P_CODIGO collate ES_ES);
  delete from Z_FORM_COMPONENT
    where COD_APLICACION = :P_COD_APLICACION and COD_FORM = :FORMULARIO and CODIGO = :ENTRADA and ES_FIJO = 'S';
end^

/* A form is known by its upper-case code, in whatever case it is written: one row, one form. */
create or alter trigger Z_FORM_BIU for Z_FORM before insert or update
as
begin
  new.CODIGO = upper(new.CODIGO collate ES_ES);
end^

create or alter trigger Z_FORM_COMPONENT_BIU for Z_FORM_COMPONENT before insert or update
as
begin
  new.COD_FORM = upper(new.COD_FORM collate ES_ES);
  new.PERTENECE_A = upper(new.PERTENECE_A collate ES_ES);
end^

/* Makes Z_GEN_SIGUIENTE again for the generators the database has and grants it their use; the
   owner of the database runs it after adding a generator. Z_GEN_SIGUIENTE gives the next key of
   a generator, one more than the last, as gen_id gives it (BIGINT): the user role uses no
   generator, so its keys come from there or from the procedures and triggers that hold the right.
   To an ordinary user it gives only the keys of a table the user role may insert into (GEN_ and
   the table's name, by the table's own rights); an administrator takes the keys of every one. */
create or alter procedure Z_ACTU_GEN_SIGUIENTE
as
declare variable G varchar(63) character set UTF8;
declare variable CUERPO varchar(32000) character set ISO8859_1 = '';
declare variable NL char(1) character set ISO8859_1;
begin
  NL = ascii_char(10);
  for select trim(RDB$GENERATOR_NAME) from RDB$GENERATORS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by 1 into :G do
    CUERPO = CUERPO || '  if (P_GENERADOR = ''' || replace(G, '''', '''''') || ''') then S_VALOR = gen_id("' ||
             replace(G, '"', '""') || '", 1);' || NL || '  else' || NL;
  execute statement
    'create or alter procedure Z_GEN_SIGUIENTE (P_GENERADOR varchar(63) character set ISO8859_1)' || NL ||
    'returns (S_VALOR bigint)' || NL || 'as' || NL || 'begin' || NL ||
    '  if (Z_ES_ADMIN() = ''N'' and not (P_GENERADOR starting with ''GEN_'' and exists (' || NL ||
    '      select 1 from RDB$USER_PRIVILEGES where RDB$USER = ''OVANTA_USUARIO'' and RDB$USER_TYPE = 13' || NL ||
    '        and RDB$OBJECT_TYPE = 0 and RDB$PRIVILEGE = ''I'' and RDB$FIELD_NAME is null' || NL ||
    '        and RDB$RELATION_NAME = substring(:P_GENERADOR from 5)))) then' || NL ||
    '    exception E_OVANTA ''Solo un administrador toma claves del generador '' || coalesce(P_GENERADOR, ''(nulo)'') ||' || NL ||
    '                       '': no es el de una tabla en la que escriben los usuarios.'';' || NL ||
    CUERPO ||
    '    exception E_OVANTA ''El programa no toma claves del generador '' || coalesce(P_GENERADOR, ''(nulo)'') || ''.'';' ||
    NL || 'end';
  for select trim(RDB$GENERATOR_NAME) from RDB$GENERATORS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 into :G do
    execute statement 'grant usage on sequence "' || replace(G, '"', '""') || '" to procedure Z_GEN_SIGUIENTE';
end^

set term ;^
commit;

execute procedure Z_ACTU_GEN_SIGUIENTE;
commit;

/* Only an administrator's program records forms. */
revoke execute on procedure Z_FORM_REGISTRA from role OVANTA_USUARIO;
revoke execute on procedure Z_FORM_COMP_REGISTRA from role OVANTA_USUARIO;
revoke execute on procedure Z_FORM_COMP_BORRA from role OVANTA_USUARIO;
revoke execute on procedure Z_FORM_COMP_ARREGLAR from role OVANTA_USUARIO;
commit;

update or insert into Z_CONTROL_VERSION (NOMBRE) values ('0003_REGISTRO_DEL_ADMINISTRADOR') matching (NOMBRE);
commit;
