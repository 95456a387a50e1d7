/* Revision 0002 on a database made before it: the database's own code acts for a user only within
   that user's rights. The documents' view and triggers refuse a change of an item the user may not
   write whatever it holds, and a delete or a change of the number or template of a row to a user
   who may not write every item of its template; the recording of forms only adds for an ordinary
   user and never undoes an administrator's setting; a user writes only the connection row and the
   agenda scale of its own attachment and workstation; the user role uses no generator and writes
   the debug log only through its procedure. Every statement can run again: an administrator (the
   owner of the database) runs it with `ovanta-create-db DATABASE --upgrade`. */

set term ^;

/* A debug row carries the name of the user who wrote it. */
create or alter trigger Z_DEPURACION_BI for Z_DEPURACION before insert
as
begin
  new.USUARIO = current_user;
end^

/* Whether the current user may write a settings row: one of their own, or one of the values the
   program keeps for everybody and that run nothing (the version of a form's recorded components,
   the agenda scale of the user's own workstation). The other rows of other users, workstations and
   the installation are an administrator's. */
create or alter function Z_REG_PERMITIDO (CLAVE_ROOT varchar(40) character set ISO8859_1,
                                 USUARIO varchar(63) character set ISO8859_1, ESTACION varchar(255) character set ISO8859_1,
                                 CLAVE varchar(254) character set ISO8859_1, NOMBRE_VALOR varchar(60) character set ISO8859_1)
returns char(1) character set ISO8859_1
as
begin
  return iif(Z_ES_ADMIN() = 'S' or USUARIO = current_user
             or CLAVE_ROOT = 'HDBKEY_ROOT' and USUARIO = '' and ESTACION = ''
                and NOMBRE_VALOR = 'VersionComponentes' and CLAVE like '%\Formularios\%'
             or CLAVE_ROOT = 'HDBKEY_LOCAL_MACH' and USUARIO = '' and CLAVE = 'OVANTA\TURNOS'
                and NOMBRE_VALOR = 'VISTA_GRANULARIDAD'
                and ESTACION = (select S_ESTACION from Z_REG_PARTES(null, '')), 'S', 'N');
end^

/* Registers the current attachment (again, at every reconnection): its row with the workstation's
   agenda scale, then the user's rows of attachments that no longer exist are purged. A stored scale
   that is no code of OV_VISTA_GRANULARIDAD gives way to 60M, and S_AVISO says so for the trace.
   Only an administrator registers another attachment than the current one. */
create or alter procedure Z_SET_CONEXION (P_COD_APLICACION COD_CORTO, P_ID_CONEXION integer, P_PUERTO integer,
                                 P_ESTACION varchar(63) character set ISO8859_1,
                                 P_USUARIO_SO varchar(63) character set ISO8859_1, P_SIMULACION smallint)
returns (S_ID_CONEXION integer, S_AVISO varchar(255) character set ISO8859_1)
as
declare variable G COD_CORTO;
declare variable GUARDADA varchar(4000) character set ISO8859_1;
begin
  if (P_ID_CONEXION is distinct from current_connection and P_ID_CONEXION is not null and Z_ES_ADMIN() = 'N') then
    exception E_OVANTA 'Solo un administrador puede registrar otra conexión que la suya.';
  S_ID_CONEXION = cast(coalesce(P_ID_CONEXION, current_connection) as integer);
  select S_VAL_STRING from Z_REG_GET_VALOR('HDBKEY_LOCAL_MACH', null, '', 'OVANTA\TURNOS', 'VISTA_GRANULARIDAD')
    into :GUARDADA;
  G = (select CODIGO from OV_VISTA_GRANULARIDAD where CODIGO = :GUARDADA);
  if (G is null) then
  begin
    G = (select CODIGO from OV_VISTA_GRANULARIDAD where CODIGO = '60M');
    if (GUARDADA is not null) then
      S_AVISO = 'La escala de la agenda guardada para este puesto (' || substring(GUARDADA from 1 for 40) ||
                ') no existe: se usa ' || coalesce(G, 'ninguna') || '.';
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

/* A user writes the row of the current attachment, under its own name, and deletes its own rows;
   the rows of other attachments are an administrator's. */
create or alter trigger TPV_DATOS_CONEXION_BIUD for TPV_DATOS_CONEXION before insert or update or delete
as
begin
  if (Z_ES_ADMIN() = 'N'
      and ((inserting or updating) and (new.ID_CONEXION is distinct from current_connection
                                        or new.USUARIO_BD is distinct from current_user)
           or updating and old.ID_CONEXION is distinct from current_connection
           or deleting and old.ID_CONEXION is distinct from current_connection
              and old.USUARIO_BD is distinct from current_user)) then
    exception E_OVANTA 'Solo un administrador puede cambiar el registro de otra conexión.';
end^

/* A workstation's agenda scale is a code of OV_VISTA_GRANULARIDAD. */
create or alter trigger Z_REGISTRO_BIU_GRANULARIDAD for Z_REGISTRO before insert or update
as
begin
  if (new.CLAVE_ROOT = 'HDBKEY_LOCAL_MACH' and new.CLAVE = 'OVANTA\TURNOS' and new.NOMBRE_VALOR = 'VISTA_GRANULARIDAD'
      and not exists (select 1 from OV_VISTA_GRANULARIDAD where CODIGO = new.VAL_STRING)) then
    exception E_OVANTA 'La escala de la agenda ' || coalesce(substring(new.VAL_STRING from 1 for 40), '(nula)') ||
                       ' no existe.';
end^

/* The program records its forms and their designed components through these procedures, which
   hold the rights on Z_FORM and Z_FORM_COMPONENT. They never write the command, shortcut or
   visibility of a row, and only for an administrator do they turn a row defined here (ES_FIJO
   other than 'S') into a recorded one or change a recorded row. For other users they only add: a
   form (up to 500 in an application), and a component of a recorded form whose parent is a
   recorded menu or entry of that form (up to 16 levels deep and 20000 components in an
   application), so that the rows any user may record stay few and their tree shallow; a recorded
   row of theirs is left as it stands, and one that carries an administrator's setting is never
   deleted. */
create or alter procedure Z_FORM_REGISTRA (P_COD_APLICACION COD_CORTO, P_CODIGO COD_COMP, P_DESCRIPCION NOMBRE,
                                  P_COD_FORM_TIPO COD_CORTO, P_NOMBRE_CLASE varchar(60) character set ISO8859_1)
as
declare variable FIJO char(1) character set ISO8859_1;
begin
  if (Z_ES_ADMIN() = 'S') then
  begin
    update or insert into Z_FORM (COD_APLICACION, CODIGO, DESCRIPCION, COD_FORM_TIPO, ES_FIJO, NOMBRE_CLASE)
      values (:P_COD_APLICACION, :P_CODIGO, :P_DESCRIPCION, :P_COD_FORM_TIPO, 'S', :P_NOMBRE_CLASE)
      matching (COD_APLICACION, CODIGO);
    exit;
  end
  select coalesce(ES_FIJO, 'N') from Z_FORM where COD_APLICACION = :P_COD_APLICACION and CODIGO = :P_CODIGO
    into :FIJO;
  if (FIJO = 'S') then exit;
  if (FIJO is not null) then
    exception E_OVANTA 'El formulario ' || P_CODIGO || ' es una definición: el programa no lo registra.';
  if ((select count(*) from Z_FORM where COD_APLICACION = :P_COD_APLICACION) >= 500) then
    exception E_OVANTA 'La aplicación ' || P_COD_APLICACION || ' ya tiene 500 formularios: solo un administrador registra el formulario ' || P_CODIGO || '.';
  insert into Z_FORM (COD_APLICACION, CODIGO, DESCRIPCION, COD_FORM_TIPO, ES_FIJO, NOMBRE_CLASE)
    values (:P_COD_APLICACION, :P_CODIGO, :P_DESCRIPCION, :P_COD_FORM_TIPO, 'S', :P_NOMBRE_CLASE);
end^

create or alter procedure Z_FORM_COMP_REGISTRA (P_COD_APLICACION COD_CORTO, P_COD_FORM COD_COMP, P_CODIGO COD_COMP,
                                       P_DESCRIPCION NOMBRE, P_PERTENECE_A COD_COMP, P_COD_FORM_COMP_TIPO COD_CORTO,
                                       P_ETIQUETA NOMBRE)
as
declare variable FIJO char(1) character set ISO8859_1;
declare variable PADRE COD_COMP;
declare variable NIVEL integer = 0;
begin
  if (Z_ES_ADMIN() = 'S') then
  begin
    update or insert into Z_FORM_COMPONENT (COD_APLICACION, COD_FORM, CODIGO, DESCRIPCION, PERTENECE_A,
                                            COD_FORM_COMP_TIPO, ES_FIJO, ETIQUETA)
      values (:P_COD_APLICACION, :P_COD_FORM, :P_CODIGO, :P_DESCRIPCION, :P_PERTENECE_A, :P_COD_FORM_COMP_TIPO, 'S',
              :P_ETIQUETA)
      matching (COD_APLICACION, COD_FORM, CODIGO);
    exit;
  end
  select coalesce(ES_FIJO, 'N') from Z_FORM_COMPONENT
    where COD_APLICACION = :P_COD_APLICACION and COD_FORM = :P_COD_FORM and CODIGO = :P_CODIGO
    into :FIJO;
  if (FIJO = 'S') then exit;
  if (FIJO is not null) then
    exception E_OVANTA 'La entrada ' || P_CODIGO || ' del formulario ' || P_COD_FORM || ' está definida en la base de datos: el programa no la registra.';
  if (not exists (select 1 from Z_FORM where COD_APLICACION = :P_COD_APLICACION and CODIGO = :P_COD_FORM
                                         and ES_FIJO = 'S')) then
    exception E_OVANTA 'El formulario ' || coalesce(P_COD_FORM, '(nulo)') || ' no está registrado: el programa no registra la entrada ' || coalesce(P_CODIGO, '(nula)') || '.';
  PADRE = P_PERTENECE_A;
  while (PADRE is not null) do
  begin
    if (not exists (select 1 from Z_FORM_COMPONENT c join Z_FORM_COMPONENT_TIPO t on t.CODIGO = c.COD_FORM_COMP_TIPO
                    where c.COD_APLICACION = :P_COD_APLICACION and c.COD_FORM = :P_COD_FORM and c.CODIGO = :PADRE
                      and c.ES_FIJO = 'S'
                      and 'S' in (t.ES_MAIN_MENU, t.ES_POPUP_MENU, t.ES_MENU_ITEM))) then
      exception E_OVANTA 'La entrada ' || PADRE || ' no es un menú registrado del formulario ' || P_COD_FORM || ': el programa no registra la entrada ' || coalesce(P_CODIGO, '(nula)') || ' bajo ella.';
    NIVEL = NIVEL + 1;
    if (NIVEL >= 16) then
      exception E_OVANTA 'La entrada ' || coalesce(P_CODIGO, '(nula)') || ' del formulario ' || P_COD_FORM || ' quedaría a más de 16 niveles: solo un administrador la registra.';
    PADRE = (select PERTENECE_A from Z_FORM_COMPONENT
             where COD_APLICACION = :P_COD_APLICACION and COD_FORM = :P_COD_FORM and CODIGO = :PADRE);
  end
  if ((select count(*) from Z_FORM_COMPONENT where COD_APLICACION = :P_COD_APLICACION) >= 20000) then
    exception E_OVANTA 'La aplicación ' || P_COD_APLICACION || ' ya tiene 20000 componentes registrados: solo un administrador registra la entrada ' || coalesce(P_CODIGO, '(nula)') || '.';
  insert into Z_FORM_COMPONENT (COD_APLICACION, COD_FORM, CODIGO, DESCRIPCION, PERTENECE_A, COD_FORM_COMP_TIPO,
                                ES_FIJO, ETIQUETA)
    values (:P_COD_APLICACION, :P_COD_FORM, :P_CODIGO, :P_DESCRIPCION, :P_PERTENECE_A, :P_COD_FORM_COMP_TIPO, 'S',
            :P_ETIQUETA);
end^

create or alter procedure Z_FORM_COMP_BORRA (P_COD_APLICACION COD_CORTO, P_COD_FORM COD_COMP, P_CODIGO COD_COMP)
as
begin
  delete from Z_FORM_COMPONENT c
    where c.COD_APLICACION = :P_COD_APLICACION and c.COD_FORM = :P_COD_FORM and c.CODIGO = :P_CODIGO and c.ES_FIJO = 'S'
      and (Z_ES_ADMIN() = 'S'
           or c.VISIBLE is distinct from 'N' and c.SHORTCUT is null and c.ID_COMANDO is null
              and not exists (select 1 from Z_FORM_COMPONENT h
                              where h.COD_APLICACION = c.COD_APLICACION and h.COD_FORM = c.COD_FORM
                                and h.PERTENECE_A = c.CODIGO));
end^

/* The first item of a template that the current user may not write, null when the user may write
   them all: only such a user deletes a document row of the template or changes its number or
   template, which would change its items for whoever reads them. */
create or alter function OV_DATO_SIN_ESCRITURA (P_COD_PLANTILLA COD_CORTO)
returns COD_IDENT
as
declare variable DATO COD_IDENT;
begin
  for select COD_DIC_DATO from OV_FORM_PLANTILLA_LIN
      where COD_FORM_PLANTILLA = :P_COD_PLANTILLA and COD_DIC_DATO is not null
      order by NRO_LINEA
      into :DATO
  do
    if (OV_PRIV_DATO(DATO, 'S') = 'N') then return DATO;
  return null;
end^

/* The statements (S_SENTENCIA, one line per row) that let the users read and write the documents by
   their item privileges, for the columns of OV_COLUMNAS_DATOS: the view VW_OV_TABLA_DATOS, which
   shows an item the user may not read as null; its trigger, which refuses a change of an item the
   user may not write against the value the view showed (never against the stored one, which would
   tell an unreadable value) and writes the table (an item left as the view showed it keeps its
   stored value; a column left out of an insert takes its default); and the trigger of
   OV_TABLA_DATOS that refuses a change of an item the user may not write, and a delete or a change
   of the number or template of a row to a user who may not write every item of its template. */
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
  S_LINEA = '  else delete from OV_TABLA_DATOS where ' || CLAVE;
  suspend;
  S_LINEA = 'end';
  suspend;

  S_SENTENCIA = 3;
  S_LINEA = 'create or alter trigger OV_TABLA_DATOS_BIUD_PRIV for OV_TABLA_DATOS before insert or update or delete as';
  suspend;
  S_LINEA = 'declare variable DATO varchar(63) character set ISO8859_1;';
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
  S_LINEA = '    if (DATO is not null) then';
  suspend;
  S_LINEA = '      exception E_OVANTA ''No tiene permiso para escribir el dato '' || DATO || ''. Solo quien puede escribir '' ||';
  suspend;
  S_LINEA = '        ''todos los datos de la plantilla borra sus filas o les cambia el número o la plantilla.'';';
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

/* Makes Z_GEN_SIGUIENTE again for the generators the database has and grants it their use; the
   owner of the database runs it after adding a generator. Z_GEN_SIGUIENTE gives the next key of
   a generator, one more than the last: the user role uses no generator, so its keys come from
   there or from the procedures and triggers that hold the right. */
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
    'returns (S_VALOR integer)' || NL || 'as' || NL || 'begin' || NL || CUERPO ||
    '    exception E_OVANTA ''El programa no toma claves del generador '' || coalesce(P_GENERADOR, ''(nulo)'') || ''.'';' ||
    NL || 'end';
  for select trim(RDB$GENERATOR_NAME) from RDB$GENERATORS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 into :G do
    execute statement 'grant usage on sequence "' || replace(G, '"', '""') || '" to procedure Z_GEN_SIGUIENTE';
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

execute procedure Z_ACTU_GEN_SIGUIENTE;
commit;

/* The user role: no generator, the debug log read only; the code that writes for it. */
set term ^;

execute block
as
declare variable G varchar(63) character set UTF8;
begin
  for select trim(RDB$GENERATOR_NAME) from RDB$GENERATORS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 into :G do
    execute statement 'revoke usage on sequence "' || replace(G, '"', '""') || '" from role OVANTA_USUARIO';
end^

set term ;^
commit;

revoke all on Z_DEPURACION from role OVANTA_USUARIO;
commit;

grant select on Z_DEPURACION to role OVANTA_USUARIO;
grant execute on procedure Z_GEN_SIGUIENTE to role OVANTA_USUARIO;
grant execute on procedure Z_GEN_SIGUIENTE to role OVANTA_ADMIN;
grant execute on procedure Z_ACTU_GEN_SIGUIENTE to role OVANTA_ADMIN;
grant execute on function OV_DATO_SIN_ESCRITURA to role OVANTA_USUARIO;
grant execute on function OV_DATO_SIN_ESCRITURA to role OVANTA_ADMIN;
grant insert on Z_DEPURACION to procedure Z_REGISTRA_DEPURACION;
grant usage on sequence GEN_Z_DEPURACION to procedure Z_REGISTRA_DEPURACION;
grant usage on sequence GEN_OV_TABLA_DATOS to procedure OV_GEN_TABLA_DATOS_COD;
commit;

update or insert into Z_CONTROL_VERSION (NOMBRE) values ('0002_DERECHOS_DEL_CODIGO') matching (NOMBRE);
commit;
