/* The application's roles (db/README.md holds the whole matrix). OVANTA_USUARIO writes business
   data and its own settings only: the tables named below; it reads every other table and view, and
   reads and writes the documents only through VW_OV_TABLA_DATOS. It runs every procedure and
   function but the ones that keep the dictionary, confirm templates and record the program's forms
   (only an administrator's program records them), uses no generator (keys come from
   Z_GEN_SIGUIENTE and the procedures that number) and has no schema right. OVANTA_ADMIN reads and
   writes everything, runs everything and makes the columns, views, triggers and print procedures
   that confirming a template needs. A table made later is read-only for the user role until it is
   named here. The print procedures of templates grant themselves to both roles. */

create role OVANTA_USUARIO;
create role OVANTA_ADMIN;
commit;

set term ^;

/* The next key of a generator, one more than the last, as gen_id gives it (BIGINT): the user role
   uses no generator, so its keys come from here or from the procedures and triggers that hold the
   right. To an ordinary user it gives only the keys of a table or view the user role may insert into
   (by its own rights), under a name the program looks for: GEN_B or B, and GEN_B_F or B_F for the
   column F it numbers (its domain starts with GEN), where B is the name without a leading VW_ or a
   closing _VW; an administrator takes the keys of every generator. Any other generator is refused
   before it moves, and so is a key past what the numbered column holds and, to an ordinary user, the
   101st key of a generator in one transaction (Z_CLAVE_TOMADA). The generator is looked up at
   every call: one made later is served at once. */
create or alter procedure Z_GEN_SIGUIENTE (P_GENERADOR varchar(63) character set UTF8)
returns (S_VALOR bigint)
as
declare variable ES_ADMIN char(1) character set ISO8859_1;
declare variable DE_USUARIO char(1) character set ISO8859_1 = 'N';
declare variable R varchar(63) character set UTF8;
declare variable B varchar(63) character set UTF8;
declare variable F varchar(63) character set UTF8;
declare variable TIPO smallint;
declare variable MAXIMO bigint = 9223372036854775807;
declare variable CAMPO varchar(200) character set UTF8;
declare variable G varchar(63) character set UTF8;
declare variable LEER varchar(200) character set UTF8;
begin
  ES_ADMIN = Z_ES_ADMIN();
  for select trim(r.RDB$RELATION_NAME) from RDB$RELATIONS r
      where coalesce(r.RDB$SYSTEM_FLAG, 0) = 0
        and (:ES_ADMIN = 'S' or exists (
          select 1 from RDB$USER_PRIVILEGES p
          where p.RDB$USER = 'OVANTA_USUARIO' and p.RDB$USER_TYPE = 13 and p.RDB$OBJECT_TYPE = 0
            and p.RDB$PRIVILEGE = 'I' and p.RDB$FIELD_NAME is null and p.RDB$RELATION_NAME = r.RDB$RELATION_NAME))
      into :R do
  begin
    B = R;
    if (R similar to '[Vv][Ww]\_%' escape '\') then B = substring(R from 4);
    else if (R similar to '%\_[Vv][Ww]' escape '\' and R not similar to '%\_[Vv][Ww]%\_[Vv][Ww]' escape '\') then
      B = substring(R from 1 for char_length(R) - 3);
    if (P_GENERADOR in ('GEN_' || B, B)) then DE_USUARIO = 'S';
    for select trim(c.RDB$FIELD_NAME), d.RDB$FIELD_TYPE
        from RDB$RELATION_FIELDS c join RDB$FIELDS d on d.RDB$FIELD_NAME = c.RDB$FIELD_SOURCE
        where c.RDB$RELATION_NAME = :R and c.RDB$FIELD_SOURCE starting with 'GEN'
        into :F, :TIPO do
      if (P_GENERADOR in ('GEN_' || B, B, 'GEN_' || B || '_' || F, B || '_' || F)) then
      begin
        DE_USUARIO = 'S';
        if (TIPO in (7, 8) and (MAXIMO is null or MAXIMO > iif(TIPO = 7, 32767, 2147483647))) then
        begin
          MAXIMO = iif(TIPO = 7, 32767, 2147483647);
          CAMPO = F || ' de ' || R;
        end
      end
  end
  if (ES_ADMIN = 'N' and DE_USUARIO = 'N') then
    exception E_OVANTA 'Solo un administrador toma claves del generador ' || coalesce(P_GENERADOR, '(nulo)') ||
                       ': no es el de una tabla en la que escriben los usuarios.';
  G = (select trim(RDB$GENERATOR_NAME) from RDB$GENERATORS
       where RDB$GENERATOR_NAME = :P_GENERADOR and coalesce(RDB$SYSTEM_FLAG, 0) = 0);
  if (G is null) then
    exception E_OVANTA 'El programa no toma claves del generador ' || coalesce(P_GENERADOR, '(nulo)') || '.';
  LEER = 'select gen_id("' || replace(G, '"', '""') || '", ';
  execute statement LEER || '0) from RDB$DATABASE' with caller privileges into :S_VALOR;
  if (S_VALOR < MAXIMO) then
  begin
    if (ES_ADMIN = 'N') then execute procedure Z_CLAVE_TOMADA :G;
    execute statement LEER || '1) from RDB$DATABASE' with caller privileges into :S_VALOR;
    if (S_VALOR <= MAXIMO) then exit;
    /* Another user took the last one meanwhile: the generator goes back to it. */
    execute statement LEER || '-1) from RDB$DATABASE' with caller privileges into :S_VALOR;
  end
  exception E_OVANTA 'La clave siguiente del generador ' || G || ' pasa de ' || MAXIMO ||
                     coalesce(', lo más que cabe en el campo ' || CAMPO, '') || '.';
end^

/* Grants Z_GEN_SIGUIENTE the use of every generator the database has; one made later gets it at
   once (trigger Z_GENERADOR_NUEVO). */
create or alter procedure Z_ACTU_GEN_SIGUIENTE
as
declare variable G varchar(63) character set UTF8;
begin
  for select trim(RDB$GENERATOR_NAME) from RDB$GENERATORS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 into :G do
    execute statement 'grant usage on sequence "' || replace(G, '"', '""') || '" to procedure Z_GEN_SIGUIENTE';
end^

create or alter trigger Z_GENERADOR_NUEVO after create sequence
as
begin
  execute statement 'grant usage on sequence "' ||
                    replace(rdb$get_context('DDL_TRIGGER', 'OBJECT_NAME'), '"', '""') || '" to procedure Z_GEN_SIGUIENTE';
end^

set term ;^
commit;

execute procedure Z_ACTU_GEN_SIGUIENTE;
commit;

set term ^;

execute block
as
declare variable NOMBRE varchar(63) character set UTF8;
declare variable DERECHOS varchar(40) character set UTF8;
declare variable OBJETO varchar(100) character set UTF8;
declare variable SOLO_ADMIN char(1) character set ISO8859_1;
begin
  for select trim(RDB$RELATION_NAME),
             case
               when trim(RDB$RELATION_NAME) in ('OV_TABLA_DATOS', 'Z_CLAVES_CONEXION') then null
               when trim(RDB$RELATION_NAME) in (
                   'ALMACEN', 'OV_CENTRO_ACTIVIDAD', 'OV_ACTIVO', 'OV_RECURSO_ESTADO', 'OV_RECURSO', 'TERCERO',
                   'PRODUCTO', 'CAB_ALBARAN_VENTA', 'LIN_ALBARAN_VENTA', 'VW_OV_TABLA_DATOS', 'OV_TURNO_CAB',
                   'OV_TURNO_LIN', 'OV_AGENDA', 'TPV_DATOS_CONEXION', 'Z_REGISTRO') then 'all'
               else 'select'
             end
      from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0
      into :NOMBRE, :DERECHOS
  do
  begin
    if (DERECHOS is not null) then
      execute statement 'grant ' || DERECHOS || ' on ' || NOMBRE || ' to role OVANTA_USUARIO';
    execute statement 'grant all on ' || NOMBRE || ' to role OVANTA_ADMIN';
  end
  for select 'execute on procedure ' || trim(RDB$PROCEDURE_NAME),
             iif(trim(RDB$PROCEDURE_NAME) in ('Z_GEN_DICCIONARIO', 'Z_ACTU_ETIQ_TABLA', 'Z_ACTU_ETIQ_CAMPO',
                                              'OV_ALTER_TABLA_DATOS', 'OV_GEN_PROC_IMPRES', 'OV_GEN_VISTA_DATOS',
                                              'OV_COLUMNAS_DATOS', 'Z_ACTU_GEN_SIGUIENTE', 'Z_FORM_REGISTRA',
                                              'Z_FORM_COMP_REGISTRA', 'Z_FORM_COMP_BORRA', 'Z_FORM_COMP_ARREGLAR',
                                              'Z_CLAVE_TOMADA'),
                 'S', 'N')
        from RDB$PROCEDURES where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$PACKAGE_NAME is null
      union all
      select 'execute on function ' || trim(RDB$FUNCTION_NAME), 'N' from RDB$FUNCTIONS
        where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$PACKAGE_NAME is null
      union all
      select 'usage on sequence ' || trim(RDB$GENERATOR_NAME), 'S' from RDB$GENERATORS
        where coalesce(RDB$SYSTEM_FLAG, 0) = 0
      union all
      select 'usage on exception ' || trim(RDB$EXCEPTION_NAME), 'N' from RDB$EXCEPTIONS
        where coalesce(RDB$SYSTEM_FLAG, 0) = 0
      into :OBJETO, :SOLO_ADMIN
  do
  begin
    if (SOLO_ADMIN = 'N') then
      execute statement 'grant ' || OBJETO || ' to role OVANTA_USUARIO';
    execute statement 'grant ' || OBJETO || ' to role OVANTA_ADMIN';
  end
end^

set term ;^
commit;

/* Writes made through code that holds the right and checks what it writes: the recording of the
   program's forms (an administrator's), and for the user role the debug log, the keys from
   generators and the documents through the view's trigger. */
grant select, insert, update on Z_FORM to procedure Z_FORM_REGISTRA;
grant select, update on Z_FORM to procedure Z_FORM_COMP_ARREGLAR;
grant select, insert, update on Z_FORM_COMPONENT to procedure Z_FORM_COMP_REGISTRA;
grant select, delete on Z_FORM_COMPONENT to procedure Z_FORM_COMP_BORRA;
grant select, update on Z_FORM_COMPONENT to procedure Z_FORM_COMP_ARREGLAR;
grant insert on Z_DEPURACION to procedure Z_REGISTRA_DEPURACION;
grant usage on sequence GEN_Z_DEPURACION to procedure Z_REGISTRA_DEPURACION;
grant usage on sequence GEN_OV_TABLA_DATOS to procedure OV_GEN_TABLA_DATOS_COD;
grant select, insert, delete on Z_CLAVES_CONEXION to procedure Z_CLAVE_TOMADA;
grant execute on procedure Z_CLAVE_TOMADA to procedure Z_GEN_SIGUIENTE;
grant execute on procedure Z_CLAVE_TOMADA to procedure OV_GEN_TABLA_DATOS_COD;
grant select on OV_TABLA_DATOS to view VW_OV_TABLA_DATOS;
grant select, insert, update, delete on OV_TABLA_DATOS to trigger VW_OV_TABLA_DATOS_BIUD;

/* Confirming a template adds columns to OV_TABLA_DATOS, makes its view and triggers again and makes
   its print procedure. */
grant create procedure to role OVANTA_ADMIN;
grant alter any procedure to role OVANTA_ADMIN;
grant alter any table to role OVANTA_ADMIN;
grant alter any view to role OVANTA_ADMIN;
commit;
