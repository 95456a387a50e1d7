/* The application's roles (db/README.md holds the whole matrix). OVANTA_USUARIO writes business
   data and its own settings only: the tables named below; it reads every other table and view, and
   reads and writes the documents only through VW_OV_TABLA_DATOS. It runs every procedure and
   function but the ones that keep the dictionary and confirm templates, and it has no schema right.
   OVANTA_ADMIN reads and writes everything, runs everything and makes the columns, views, triggers
   and print procedures that confirming a template needs. A table made later is read-only for the
   user role until it is named here. The print procedures of templates grant themselves to both
   roles. */

create role OVANTA_USUARIO;
create role OVANTA_ADMIN;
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
               when trim(RDB$RELATION_NAME) = 'OV_TABLA_DATOS' then null
               when trim(RDB$RELATION_NAME) in (
                   'ALMACEN', 'OV_CENTRO_ACTIVIDAD', 'OV_ACTIVO', 'OV_RECURSO_ESTADO', 'OV_RECURSO', 'TERCERO',
                   'PRODUCTO', 'CAB_ALBARAN_VENTA', 'LIN_ALBARAN_VENTA', 'VW_OV_TABLA_DATOS', 'OV_TURNO_CAB',
                   'OV_TURNO_LIN', 'OV_AGENDA', 'TPV_DATOS_CONEXION', 'Z_REGISTRO', 'Z_DEPURACION') then 'all'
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
                                              'OV_COLUMNAS_DATOS'), 'S', 'N')
        from RDB$PROCEDURES where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$PACKAGE_NAME is null
      union all
      select 'execute on function ' || trim(RDB$FUNCTION_NAME), 'N' from RDB$FUNCTIONS
        where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$PACKAGE_NAME is null
      union all
      select 'usage on sequence ' || trim(RDB$GENERATOR_NAME), 'N' from RDB$GENERATORS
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

/* Writes the user role makes through code that holds the right and checks what it writes: the
   program's recording of its forms, and the documents through the view's trigger. */
grant select, insert, update on Z_FORM to procedure Z_FORM_REGISTRA;
grant select, update on Z_FORM to procedure Z_FORM_COMP_ARREGLAR;
grant select, insert, update on Z_FORM_COMPONENT to procedure Z_FORM_COMP_REGISTRA;
grant select, delete on Z_FORM_COMPONENT to procedure Z_FORM_COMP_BORRA;
grant select, update on Z_FORM_COMPONENT to procedure Z_FORM_COMP_ARREGLAR;
grant select on OV_TABLA_DATOS to view VW_OV_TABLA_DATOS;
grant select, insert, update, delete on OV_TABLA_DATOS to trigger VW_OV_TABLA_DATOS_BIUD;

/* Confirming a template adds columns to OV_TABLA_DATOS, makes its view and triggers again and makes
   its print procedure. */
grant create procedure to role OVANTA_ADMIN;
grant alter any procedure to role OVANTA_ADMIN;
grant alter any table to role OVANTA_ADMIN;
grant alter any view to role OVANTA_ADMIN;
commit;
