/* Demo: three delivery notes of March 2025; the header copies the customer's data, the lines the
   product's, and the trigger computes the amounts. Note 1003 was made in test mode. */

insert into CAB_ALBARAN_VENTA (NRO_ALBARAN, FECHA_DEVENGO, TIPO_TERCERO, COD_TERCERO, RAZON_SOCIAL, CIF_NIF,
                               DIRECCION, POBLACION, PROVINCIA, COD_POSTAL, TELEFONO, COD_ALMACEN, ENTREGADO_A,
                               CONFIRMADO, SIMULACION)
  select n.NRO, n.FECHA, t.TIPO, t.CODIGO, t.RAZON_SOCIAL, t.CIF_NIF, t.DIRECCION, t.POBLACION, t.PROVINCIA,
         t.COD_POSTAL, t.TELEFONO, 'ALM01', 'Encargado de obra', n.CONFIRMADO, n.SIMULACION
  from (select 1001 as NRO, date '2025-03-03' as FECHA, 'C0001' as CLIENTE, 'S' as CONFIRMADO, 1 as SIMULACION
        from RDB$DATABASE
        union all select 1002, date '2025-03-10', 'C0002', 'N', 1 from RDB$DATABASE
        union all select 1003, date '2025-03-12', 'C0001', 'N', 3 from RDB$DATABASE) n
  join TERCERO t on t.TIPO = 'CLI' and t.CODIGO = n.CLIENTE;

insert into LIN_ALBARAN_VENTA (NRO_ALBARAN, NRO_LINEA, COD_PRODUCTO, DESCRIPCION, CANTIDAD, PRECIO_VENTA, COD_IVA,
                               COD_ALMACEN, COD_UDAD)
  select l.NRO, l.LINEA, p.CODIGO, p.DESCRIPCION, l.CANTIDAD, p.PRECIO_VENTA, p.COD_IVA, 'ALM01', p.COD_UDAD
  from (select 1001 as NRO, 10000 as LINEA, 'MO-HORA' as PRODUCTO, 3.0 as CANTIDAD from RDB$DATABASE
        union all select 1001, 20000, 'FILT-AC', 1 from RDB$DATABASE
        union all select 1001, 30000, 'DESPL', 1 from RDB$DATABASE
        union all select 1002, 10000, 'ACEITE-5L', 2 from RDB$DATABASE
        union all select 1002, 20000, 'MO-HORA', 1.5 from RDB$DATABASE
        union all select 1003, 10000, 'CORREA-A42', 4 from RDB$DATABASE) l
  join PRODUCTO p on p.CODIGO = l.PRODUCTO;

set generator GEN_CAB_ALBARAN_VENTA to 1003;
commit;
