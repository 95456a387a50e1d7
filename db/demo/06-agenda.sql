/* Demo: four shifts with their plans, the night shift seen by supervisors only, and the agenda of
   the shifts at every time scale. */

insert into OV_TURNO_CAB (CODIGO, NOMBRE, ESTADO) values ('MAN', 'Mañana', 'ACT');
insert into OV_TURNO_CAB (CODIGO, NOMBRE, ESTADO) values ('TAR', 'Tarde', 'ACT');
insert into OV_TURNO_CAB (CODIGO, NOMBRE, ESTADO) values ('NOC', 'Noche', 'PROV');
insert into OV_TURNO_CAB (CODIGO, NOMBRE, ESTADO) values ('PAR', 'Partido', 'ACT');

/* Periods of 5 minutes: MAN 06:00-14:00, TAR 14:00-22:00, NOC 22:00-06:00, PAR 09:00-13:30 and
   16:00-19:30. */
set term ^;

execute block
as
declare variable K integer = 1;
begin
  while (K <= 288) do
  begin
    if (K between 73 and 168) then insert into OV_TURNO_LIN (COD_TURNO, NRO_PERIODO) values ('MAN', :K);
    if (K between 169 and 264) then insert into OV_TURNO_LIN (COD_TURNO, NRO_PERIODO) values ('TAR', :K);
    if (K >= 265 or K <= 72) then insert into OV_TURNO_LIN (COD_TURNO, NRO_PERIODO) values ('NOC', :K);
    if (K between 109 and 162 or K between 193 and 234) then
      insert into OV_TURNO_LIN (COD_TURNO, NRO_PERIODO) values ('PAR', :K);
    K = K + 1;
  end
end^

set term ;^

insert into OV_PERMISO_CLAVE (NOMBRE_TABLA, VALOR_CLAVE, COD_GRUPO_PRIV) values ('OV_TURNO_CAB', 'NOC', 'SUPERV');

select count(*) from OV_VISTA_GRANULARIDAD g
  cross join OV_GEN_AGENDA('2000-01-01', 'OV_TURNO_LIN', g.CODIGO, 'N');
commit;
