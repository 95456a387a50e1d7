/* Demo: the company, the installation's flags, a second application, listening ports and the
   time scales of the agenda. */

insert into EMPRESA (CODIGO, NOMBRE, NOMBRE_CORTO, CIF_NIF, TELEFONO, CORREO_E, CLAVE_INSTALACION, DIRECCION,
                     POBLACION, PROVINCIA, COD_POSTAL)
  values ('DEMO', 'Empresa Demostración Mantenimiento S.L.', 'DEMO MANT', 'B12345674', '925 000 111',
          'administracion@empresa-demo.example', 'DEMO-0001', 'Calle Mayor, 1', 'Villademo', 'Toledo', '45001');
update EMPRESA_COMUNICACION set SERVIDOR_SMTP = 'smtp.empresa-demo.example' where CODIGO = 'DEMO';
insert into TPV_DATOS_EMPRESA (CODIGO, SINC_CLIENTE, SINC_SERVIDOR, ES_TPV) values ('DEMO', 'N', 'N', 'N');

insert into Z_APLICACION (CODIGO, NOMBRE, DESCRIPCION) values ('TABLET', 'Tablet', 'Aplicación de las tabletas');

insert into UT_PUERTO_ESCUCHA (NRO_ORDEN, PUERTO, DESCRIPCION) values (1, 15100, 'Servicio central (no usar)');
insert into UT_PUERTO_ESCUCHA (NRO_ORDEN, PUERTO, DESCRIPCION) values (2, 15101, 'Puesto');
insert into UT_PUERTO_ESCUCHA (NRO_ORDEN, PUERTO, DESCRIPCION) values (3, 15102, 'Puesto');
insert into UT_PUERTO_ESCUCHA (NRO_ORDEN, PUERTO, DESCRIPCION) values (4, 15103, 'Puesto');
insert into UT_PUERTO_ESCUCHA (NRO_ORDEN, PUERTO, DESCRIPCION) values (5, 15104, 'Puesto');
insert into UT_PUERTO_ESCUCHA (NRO_ORDEN, PUERTO, DESCRIPCION) values (6, 15105, 'Puesto');
insert into UT_PUERTO_ESCUCHA (NRO_ORDEN, PUERTO, DESCRIPCION) values (7, 15106, 'Puesto');
insert into UT_PUERTO_ESCUCHA (NRO_ORDEN, PUERTO, DESCRIPCION) values (8, 15107, 'Puesto');
insert into UT_PUERTO_ESCUCHA (NRO_ORDEN, PUERTO, DESCRIPCION) values (9, 15108, 'Puesto');
insert into UT_PUERTO_ESCUCHA (NRO_ORDEN, PUERTO, DESCRIPCION) values (10, 15109, 'Puesto');
insert into UT_PUERTO_ESCUCHA (NRO_ORDEN, PUERTO, DESCRIPCION) values (11, 15110, 'Puesto');

insert into OV_VISTA_GRANULARIDAD (CODIGO, NOMBRE, MINUTOS_PERIODO, MINUTOS_TOTAL) values ('5M', '5 minutos', 5, 1440);
insert into OV_VISTA_GRANULARIDAD (CODIGO, NOMBRE, MINUTOS_PERIODO, MINUTOS_TOTAL) values ('10M', '10 minutos', 10, 1440);
insert into OV_VISTA_GRANULARIDAD (CODIGO, NOMBRE, MINUTOS_PERIODO, MINUTOS_TOTAL) values ('15M', '15 minutos', 15, 1440);
insert into OV_VISTA_GRANULARIDAD (CODIGO, NOMBRE, MINUTOS_PERIODO, MINUTOS_TOTAL) values ('30M', '30 minutos', 30, 1440);
insert into OV_VISTA_GRANULARIDAD (CODIGO, NOMBRE, MINUTOS_PERIODO, MINUTOS_TOTAL) values ('60M', '1 hora', 60, 1440);
insert into OV_VISTA_GRANULARIDAD (CODIGO, NOMBRE, MINUTOS_PERIODO, MINUTOS_TOTAL) values ('120M', '2 horas', 120, 1440);
insert into OV_VISTA_GRANULARIDAD (CODIGO, NOMBRE, MINUTOS_PERIODO, MINUTOS_TOTAL) values ('SEMANA', 'Semana por horas', 60, 10080);
commit;
