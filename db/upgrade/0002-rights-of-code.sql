/* Revision 0002 on a database made before it: the database's own code acts for a user only within
   that user's rights. The documents' view and triggers refuse a change of an item the user may not
   write whatever it holds, and a delete or a change of the number or template of a row to a user
   who may not write every item of its template; a user deletes and changes only the connection row
   of its own attachment; the user role uses no generator and writes the debug log only through its
   procedure. The code of this revision that a later one changes again (the documents' view and
   triggers, the settings rights, the connection's registration, the agenda scale, the recording of
   forms, the keys) is written by that later script only, so an upgrade never puts an older rule
   back. Every statement can run again: an administrator (the owner of the database) runs it with
   `ovanta-create-db DATABASE --upgrade`. */

set term ^;

/* A debug row carries the name of the user who wrote it. */
create or alter trigger Z_DEPURACION_BI for Z_DEPURACION before insert
as
begin
  new.USUARIO = current_user;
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

/* The label of the first item of a template that the current user may not write (its line's name,
   else the item's, else its code), null when the user may write them all: only such a user deletes
   a document row of the template or changes its number or template, which would change its items
   for whoever reads them. */
create or alter function OV_DATO_SIN_ESCRITURA (P_COD_PLANTILLA COD_CORTO)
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

set term ;^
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
grant execute on function OV_DATO_SIN_ESCRITURA to role OVANTA_USUARIO;
grant execute on function OV_DATO_SIN_ESCRITURA to role OVANTA_ADMIN;
grant insert on Z_DEPURACION to procedure Z_REGISTRA_DEPURACION;
grant usage on sequence GEN_Z_DEPURACION to procedure Z_REGISTRA_DEPURACION;
grant usage on sequence GEN_OV_TABLA_DATOS to procedure OV_GEN_TABLA_DATOS_COD;
commit;

update or insert into Z_CONTROL_VERSION (NOMBRE) values ('0002_DERECHOS_DEL_CODIGO') matching (NOMBRE);
commit;
