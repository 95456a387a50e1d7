/* Demo: warehouses, activity centres, resources, assets, third parties and products. */

insert into ALMACEN (CODIGO, NOMBRE) values ('ALM01', 'Almacén central');
insert into ALMACEN (CODIGO, NOMBRE) values ('ALM02', 'Almacén de obra');

insert into OV_CENTRO_ACTIVIDAD (CODIGO, NOMBRE, COD_ALMACEN) values ('TALLER', 'Taller central', 'ALM01');
insert into OV_CENTRO_ACTIVIDAD (CODIGO, NOMBRE, COD_ALMACEN) values ('NAVE2', 'Nave de montaje', 'ALM01');
insert into OV_CENTRO_ACTIVIDAD (CODIGO, NOMBRE, COD_ALMACEN) values ('OBRA1', 'Obra Polígono Norte', 'ALM02');

insert into OV_RECURSO_ESTADO (CODIGO, NOMBRE, COLOR) values ('ACT', 'Activo', '80FF80');
insert into OV_RECURSO_ESTADO (CODIGO, NOMBRE, COLOR) values ('PROV', 'Provisional', '80FFFF');
insert into OV_RECURSO_ESTADO (CODIGO, NOMBRE, COLOR) values ('BAJA', 'De baja', 'C0C0C0');

insert into OV_RECURSO (CODIGO, NOMBRE, COD_ESTADO, COD_CENTRO_ACTIVIDAD)
  values ('EQMANT', 'Equipo de mantenimiento', 'ACT', 'TALLER');
insert into OV_RECURSO (CODIGO, NOMBRE, COD_ESTADO, COD_CENTRO_ACTIVIDAD) values ('GRUA1', 'Grúa móvil 25 t', 'ACT', 'OBRA1');
insert into OV_RECURSO (CODIGO, NOMBRE, COD_ESTADO, COD_CENTRO_ACTIVIDAD)
  values ('FURG1', 'Furgoneta de taller', 'PROV', 'TALLER');

insert into OV_ACTIVO (CODIGO, NOMBRE, COD_CENTRO_ACTIVIDAD) values ('COMP01', 'Compresor de tornillo 15 kW', 'TALLER');
insert into OV_ACTIVO (CODIGO, NOMBRE, COD_CENTRO_ACTIVIDAD) values ('TORNO1', 'Torno CNC', 'TALLER');
insert into OV_ACTIVO (CODIGO, NOMBRE, COD_CENTRO_ACTIVIDAD) values ('CARR01', 'Carretilla elevadora eléctrica', 'NAVE2');
insert into OV_ACTIVO (CODIGO, NOMBRE, COD_CENTRO_ACTIVIDAD) values ('CALD01', 'Caldera de gas', 'NAVE2');
insert into OV_ACTIVO (CODIGO, NOMBRE, COD_CENTRO_ACTIVIDAD) values ('PUENTE1', 'Puente grúa 10 t', 'NAVE2');
insert into OV_ACTIVO (CODIGO, NOMBRE, COD_CENTRO_ACTIVIDAD) values ('GEN01', 'Grupo electrógeno 100 kVA', 'OBRA1');

insert into TERCERO (TIPO, CODIGO, RAZON_SOCIAL, CIF_NIF, DIRECCION, POBLACION, PROVINCIA, COD_POSTAL, TELEFONO,
                     CORREO_E, NO_F6)
  values ('CLI', 'C0001', 'Construcciones Demo Norte S.L.', 'B87654323', 'Avenida de la Industria, 12', 'Villademo',
          'Toledo', '45002', '925 000 222', 'obras@demo-norte.example', 'N');
insert into TERCERO (TIPO, CODIGO, RAZON_SOCIAL, CIF_NIF, DIRECCION, POBLACION, PROVINCIA, COD_POSTAL, TELEFONO,
                     CORREO_E, NO_F6)
  values ('CLI', 'C0002', 'Ayuntamiento de Villademo', 'P2805900D', 'Plaza de España, 1', 'Villademo', 'Toledo',
          '45001', '925 000 333', 'registro@villademo.example', 'N');
insert into TERCERO (TIPO, CODIGO, RAZON_SOCIAL, CIF_NIF, DIRECCION, POBLACION, PROVINCIA, COD_POSTAL, TELEFONO,
                     CORREO_E, NO_F6)
  values ('CLI', 'C0003', 'Cliente Bloqueado S.A.', 'A28730166', 'Calle del Olvido, 3', 'Madrid', 'Madrid', '28001',
          null, null, 'S');
insert into TERCERO (TIPO, CODIGO, RAZON_SOCIAL, CIF_NIF, DIRECCION, POBLACION, PROVINCIA, COD_POSTAL, TELEFONO,
                     CORREO_E, NO_F6)
  values ('PRO', 'P0001', 'Suministros Demo S.L.', 'B47122031', 'Polígono Sur, nave 4', 'Valladolid', 'Valladolid',
          '47008', '983 000 444', 'pedidos@suministros-demo.example', 'N');
insert into TERCERO (TIPO, CODIGO, RAZON_SOCIAL, CIF_NIF, DIRECCION, POBLACION, PROVINCIA, COD_POSTAL, TELEFONO,
                     CORREO_E, NO_F6)
  values ('EMP', 'E0001', 'Ana García Ruiz', '12345678Z', 'Calle Real, 7', 'Villademo', 'Toledo', '45001', null,
          'ana.garcia@empresa-demo.example', 'N');

insert into PRODUCTO (CODIGO, DESCRIPCION, PRECIO_VENTA, COD_IVA, COD_UDAD)
  values ('FILT-AC', 'Filtro de aceite de compresor', 18.50, 'G21', 'UD');
insert into PRODUCTO (CODIGO, DESCRIPCION, PRECIO_VENTA, COD_IVA, COD_UDAD)
  values ('ACEITE-5L', 'Aceite hidráulico 5 l', 32.00, 'G21', 'UD');
insert into PRODUCTO (CODIGO, DESCRIPCION, PRECIO_VENTA, COD_IVA, COD_UDAD)
  values ('CORREA-A42', 'Correa trapezoidal A42', 9.75, 'G21', 'UD');
insert into PRODUCTO (CODIGO, DESCRIPCION, PRECIO_VENTA, COD_IVA, COD_UDAD)
  values ('MO-HORA', 'Mano de obra (hora)', 38.00, 'G21', 'H');
insert into PRODUCTO (CODIGO, DESCRIPCION, PRECIO_VENTA, COD_IVA, COD_UDAD)
  values ('DESPL', 'Desplazamiento', 25.00, 'G21', 'UD');
commit;
