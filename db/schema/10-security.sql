/* The application's roles. OVANTA_USUARIO uses every table and view, runs every procedure and
   function, uses the generators and exceptions, and may add the columns and print procedures of
   templates; it only reads the tables that grant or restrict rights and the stored builds.
   OVANTA_ADMIN has all that and writes those tables too. Users get a role with GRANT (see
   db/README.md); the roles' privileges reach objects made later by a new run of this block. */

create role OVANTA_USUARIO;
create role OVANTA_ADMIN;
commit;

set term ^;

execute block
as
declare variable NOMBRE varchar(63) character set UTF8;
declare variable DERECHOS char(1) character set ISO8859_1;
begin
  for select trim(RDB$RELATION_NAME),
             iif(trim(RDB$RELATION_NAME) in ('Z_CAMPOS_PROTEGIDOS', 'OV_USUARIO_PRIV', 'OV_DIC_DATO_PRIV',
                                             'OV_PERMISO_CLAVE', 'EJECUTABLES'), 'S', 'N')
      from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0
      into :NOMBRE, :DERECHOS
  do
  begin
    execute statement 'grant ' || iif(DERECHOS = 'S', 'select', 'all') || ' on ' || NOMBRE || ' to role OVANTA_USUARIO';
    execute statement 'grant all on ' || NOMBRE || ' to role OVANTA_ADMIN';
  end
  for select trim(RDB$PROCEDURE_NAME) from RDB$PROCEDURES
      where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$PACKAGE_NAME is null into :NOMBRE
  do
  begin
    execute statement 'grant execute on procedure ' || NOMBRE || ' to role OVANTA_USUARIO';
    execute statement 'grant execute on procedure ' || NOMBRE || ' to role OVANTA_ADMIN';
  end
  for select trim(RDB$FUNCTION_NAME) from RDB$FUNCTIONS
      where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$PACKAGE_NAME is null into :NOMBRE
  do
  begin
    execute statement 'grant execute on function ' || NOMBRE || ' to role OVANTA_USUARIO';
    execute statement 'grant execute on function ' || NOMBRE || ' to role OVANTA_ADMIN';
  end
  for select trim(RDB$GENERATOR_NAME) from RDB$GENERATORS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 into :NOMBRE
  do
  begin
    execute statement 'grant usage on sequence ' || NOMBRE || ' to role OVANTA_USUARIO';
    execute statement 'grant usage on sequence ' || NOMBRE || ' to role OVANTA_ADMIN';
  end
  for select trim(RDB$EXCEPTION_NAME) from RDB$EXCEPTIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 into :NOMBRE
  do
  begin
    execute statement 'grant usage on exception ' || NOMBRE || ' to role OVANTA_USUARIO';
    execute statement 'grant usage on exception ' || NOMBRE || ' to role OVANTA_ADMIN';
  end
end^

set term ;^

/* Confirming a template adds columns to OV_TABLA_DATOS and makes its print procedure. */
grant create procedure to role OVANTA_USUARIO;
grant alter any procedure to role OVANTA_USUARIO;
grant alter any table to role OVANTA_USUARIO;
grant create procedure to role OVANTA_ADMIN;
grant alter any procedure to role OVANTA_ADMIN;
grant alter any table to role OVANTA_ADMIN;
commit;
