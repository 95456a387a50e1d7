/* A shift that only some privilege groups see is changed by their members only: its header, its
   plan and its agenda rows. The rows of a shift that no longer exists are free. */

set term ^;

create trigger OV_TURNO_CAB_BUD_PERMISO for OV_TURNO_CAB before update or delete
as
begin
  if (OV_VE_CLAVE('OV_TURNO_CAB', old.CODIGO) = 'N') then
    exception E_OVANTA 'No tiene permiso para modificar el turno ' || old.CODIGO || '.';
end^

create trigger OV_TURNO_LIN_BIUD_PERMISO for OV_TURNO_LIN before insert or update or delete
as
begin
  if (inserting or updating) then
    if (OV_VE_CLAVE('OV_TURNO_CAB', new.COD_TURNO) = 'N') then
      exception E_OVANTA 'No tiene permiso para modificar el turno ' || new.COD_TURNO || '.';
  if ((updating or deleting) and OV_VE_CLAVE('OV_TURNO_CAB', old.COD_TURNO) = 'N'
      and exists (select 1 from OV_TURNO_CAB where CODIGO = old.COD_TURNO)) then
    exception E_OVANTA 'No tiene permiso para modificar el turno ' || old.COD_TURNO || '.';
end^

create trigger OV_AGENDA_BIUD_PERMISO for OV_AGENDA before insert or update or delete
as
begin
  if (inserting or updating) then
    if (new.NOMBRE_TABLA = 'OV_TURNO_LIN' and OV_VE_CLAVE('OV_TURNO_CAB', new.VALOR_CLAVE) = 'N') then
      exception E_OVANTA 'No tiene permiso para modificar la agenda del turno ' || new.VALOR_CLAVE || '.';
  if ((updating or deleting) and old.NOMBRE_TABLA = 'OV_TURNO_LIN' and OV_VE_CLAVE('OV_TURNO_CAB', old.VALOR_CLAVE) = 'N'
      and exists (select 1 from OV_TURNO_CAB where CODIGO = old.VALOR_CLAVE)) then
    exception E_OVANTA 'No tiene permiso para modificar la agenda del turno ' || old.VALOR_CLAVE || '.';
end^

set term ;^
commit;
