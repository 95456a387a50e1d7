/* The agenda of a shift that only some privilege groups see is written by their members only
   (the rows made by OV_GEN_AGENDA excepted). */

set term ^;

create trigger OV_AGENDA_BUD_PERMISO for OV_AGENDA before update or delete
as
begin
  if (old.NOMBRE_TABLA = 'OV_TURNO_LIN'
      and rdb$get_context('USER_TRANSACTION', 'OV_GENERANDO_AGENDA') is null
      and not exists (select 1 from OV_PERMISO_CLAVES('OV_TURNO_CAB') where S_CODIGO = old.VALOR_CLAVE)) then
    exception E_OVANTA 'No tiene permiso para modificar la agenda del turno ' || old.VALOR_CLAVE || '.';
end^

set term ;^
commit;
