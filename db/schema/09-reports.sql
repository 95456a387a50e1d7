/* Reports stored in the database, and the sources of the demo reports. */

/* Report designs, by code: "INF" and six digits for reports of commands, the template's code for
   the reports of templates. PLANTILLA holds the design text of the report engine. */
create table TPV_INFORME_FR (
  CODIGO COD_MEDIO not null,
  DESCRIPCION NOMBRE_LARGO,
  ID_COMANDO ENTERO,
  PLANTILLA MEMO,
  FECHA_MODIF FECHA_HORA default current_timestamp,
  USUARIO_MODIF COD_IDENT default current_user,
  constraint PK_TPV_INFORME_FR primary key (CODIGO),
  constraint FK_TPV_INFORME_FR_COMANDO foreign key (ID_COMANDO) references Z_COMANDO (ID) on delete set null
);
create index IX_TPV_INFORME_FR_COMANDO on TPV_INFORME_FR (ID_COMANDO);

/* The reports as the program reads and writes them (a single-table view, so it is updatable). */
create view VW_TPV_INFORME_FR (CODIGO, DESCRIPCION, ID_COMANDO, PLANTILLA) as
  select CODIGO, DESCRIPCION, ID_COMANDO, PLANTILLA from TPV_INFORME_FR;

/* The assets of each activity centre. */
create view VW_INF_ACTIVOS_CENTRO (COD_CENTRO, CENTRO, CODIGO, NOMBRE, COD_ALMACEN) as
  select c.CODIGO, c.NOMBRE, a.CODIGO, a.NOMBRE, c.COD_ALMACEN
  from OV_CENTRO_ACTIVIDAD c join OV_ACTIVO a on a.COD_CENTRO_ACTIVIDAD = c.CODIGO;
commit;

set term ^;

/* Delivery notes between two dates with their number of lines and total; notes made in test mode
   (simulation level 3) only for a connection in test mode. */
create procedure OV_INF_ALBARANES (P_FECHA_DESDE date, P_FECHA_HASTA date, P_SIMULACION integer)
returns (NRO_ALBARAN integer, FECHA_DEVENGO FECHA, TIPO_TERCERO COD_TIPO, COD_TERCERO COD_CORTO,
         RAZON_SOCIAL NOMBRE_LARGO, NRO_LINEAS integer, BASE_TOTAL IMPORTE)
as
begin
  for select c.NRO_ALBARAN, c.FECHA_DEVENGO, c.TIPO_TERCERO, c.COD_TERCERO, c.RAZON_SOCIAL,
             (select count(*) from LIN_ALBARAN_VENTA l where l.NRO_ALBARAN = c.NRO_ALBARAN),
             (select coalesce(sum(l.IMPORTE), 0) from LIN_ALBARAN_VENTA l where l.NRO_ALBARAN = c.NRO_ALBARAN)
      from CAB_ALBARAN_VENTA c
      where c.FECHA_DEVENGO between :P_FECHA_DESDE and :P_FECHA_HASTA
        and (coalesce(c.SIMULACION, 1) <> 3 or :P_SIMULACION = 3)
      order by c.FECHA_DEVENGO, c.NRO_ALBARAN
      into :NRO_ALBARAN, :FECHA_DEVENGO, :TIPO_TERCERO, :COD_TERCERO, :RAZON_SOCIAL, :NRO_LINEAS, :BASE_TOTAL
  do suspend;
end^

set term ;^
commit;
