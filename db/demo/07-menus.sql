/* Demo: the forms the menus hang on, stored commands, menu entries defined in the database, a form
   definition and the two reports. The fixed rows name components designed into the forms
   (MAINMENU, ARCHIVO1...); the program records the rest of them at its first start. */

insert into Z_FORM (COD_APLICACION, CODIGO, DESCRIPCION, COD_FORM_TIPO, ES_FIJO, NOMBRE_CLASE)
  values ('OVANTA', 'FORMPRINCIPAL', 'FormPrincipal', 'PRINCIPAL', 'S', 'TFormPrincipal');
insert into Z_FORM (COD_APLICACION, CODIGO, DESCRIPCION, COD_FORM_TIPO, ES_FIJO, NOMBRE_CLASE)
  values ('OVANTA', 'FORMCONSULTASQL', 'FormConsultaSQL', 'CABLINDET', 'S', 'TFormConsultaSQL');
insert into Z_FORM (COD_APLICACION, CODIGO, DESCRIPCION, COD_FORM_TIPO, ES_FIJO, NOMBRE_CLASE)
  values ('OVANTA', '[TFORMCHILD]', 'Formularios hijos', null, 'N', 'TFormChild');
insert into Z_FORM (COD_APLICACION, CODIGO, DESCRIPCION, COD_FORM_TIPO, ES_FIJO, NOMBRE_CLASE)
  values ('OVANTA', 'FORM_RECURSOS', 'Recursos y estados', 'CABLINDET', 'N', 'TFormCabLinDet');

insert into Z_FORM_TABLA (COD_FORM, CODIGO, SQL, NOMBRE_TABLA, SOLO_LECTURA, COD_FORM_POSICION, COD_FORM_TABLA_TIPO, NIVEL)
  values ('FORM_RECURSOS', 'ESTADOS', null, 'OV_RECURSO_ESTADO', 'N', 'CAB', 'REJILLA', 0);
insert into Z_FORM_TABLA (COD_FORM, CODIGO, SQL, NOMBRE_TABLA, SOLO_LECTURA, COD_FORM_POSICION, COD_FORM_TABLA_TIPO, NIVEL)
  values ('FORM_RECURSOS', 'RECURSOS', 'select * from OV_RECURSO where COD_ESTADO = :CODIGO', 'OV_RECURSO', 'N', 'LIN',
          'REJILLA', 1);

insert into Z_COMANDO (ID, COD_APLICACION, DESCRIPCION, COD_FORM, COD_FORM_COMPONENT, NOMBRE_TABLA, SQL, SOLO_LECTURA,
                       MOSTRAR_TODO, COD_FORM_TIPO)
  select c.ID, c.APLICACION, c.DESCRIPCION, c.FORM, c.COMP, c.TABLA, c.SQL, c.SOLO_LECTURA, c.MOSTRAR_TODO, c.TIPO
  from (select 1 as ID, cast('OVANTA' as varchar(10)) as APLICACION, cast('Activos por centro' as varchar(60)) as DESCRIPCION,
               cast(null as varchar(60)) as FORM, cast(null as varchar(60)) as COMP,
               cast('VW_INF_ACTIVOS_CENTRO' as varchar(31)) as TABLA, cast(null as varchar(4000)) as SQL,
               'S' as SOLO_LECTURA, 'N' as MOSTRAR_TODO, cast('INFORME' as varchar(10)) as TIPO from RDB$DATABASE
        union all select 2, 'OVANTA', 'Albaranes entre fechas', null, null, 'OV_INF_ALBARANES', null, 'S', 'N', 'INFORME'
          from RDB$DATABASE
        union all select 3, 'OVANTA', 'Recursos', null, null, 'OV_RECURSO', null, 'N', 'N', 'CABLINDET' from RDB$DATABASE
        union all select 4, 'OVANTA', 'Estados de recurso', null, null, 'OV_RECURSO_ESTADO', null, 'N', 'N', 'CABLINDET'
          from RDB$DATABASE
        union all select 5, 'OVANTA', 'Almacenes', null, null, 'ALMACEN', null, 'N', 'N', 'CABLINDET' from RDB$DATABASE
        union all select 6, 'OVANTA', 'Terceros', null, null, 'TERCERO', null, 'N', 'N', 'CABLINDET' from RDB$DATABASE
        union all select 7, 'OVANTA', 'Productos', null, null, 'PRODUCTO', null, 'N', 'N', 'CABLINDET' from RDB$DATABASE
        union all select 8, 'OVANTA', 'Granularidades de agenda', null, null, 'OV_VISTA_GRANULARIDAD', null, 'N', 'N',
                         'CABLINDET' from RDB$DATABASE
        union all select 9, 'OVANTA', 'Grupos de privilegios', null, null, 'OV_GRUPO_PRIV', null, 'N', 'N', 'CABLINDET'
          from RDB$DATABASE
        union all select 10, 'OVANTA', 'Tipos de dato', null, null, 'OV_TIPO_DATO', null, 'N', 'N', 'CABLINDET'
          from RDB$DATABASE
        union all select 11, 'OVANTA', 'Procedimientos de datos', null, null, 'OV_PROC', null, 'N', 'N', 'CABLINDET'
          from RDB$DATABASE
        union all select 12, 'OVANTA', 'Comandos de menú', null, null, 'Z_COMANDO', null, 'N', 'N', 'CABLINDET'
          from RDB$DATABASE
        union all select 13, 'OVANTA', 'Elementos de menú', null, null, 'Z_FORM_COMPONENT', null, 'N', 'N', 'CABLINDET'
          from RDB$DATABASE
        union all select 14, null, 'Conexiones activas', null, null, 'Z_CONEXION', null, 'S', 'S', 'CABLINDET'
          from RDB$DATABASE
        union all select 15, 'OVANTA', 'Consultas SQL', 'FORMCONSULTASQL', null, null, null, 'N', 'N', null
          from RDB$DATABASE
        union all select 16, 'OVANTA', 'Usuarios (desde el menú principal)', 'FORMPRINCIPAL', 'USUARIOS1', null, null,
                         'N', 'N', null from RDB$DATABASE
        union all select 17, 'OVANTA', 'Albaranes pendientes', null, null, null,
                         'select NRO_ALBARAN, FECHA_DEVENGO, RAZON_SOCIAL, COD_TERCERO from CAB_ALBARAN_VENTA '
                         || 'where CONFIRMADO = ''N'' order by NRO_ALBARAN', 'S', 'N', 'CABLINDET' from RDB$DATABASE
        union all select 18, 'OVANTA', 'Recursos y estados', 'FORM_RECURSOS', null, null, null, 'N', 'N', null
          from RDB$DATABASE
        union all select 19, 'TABLET', 'Sólo Tablet', null, null, 'ALMACEN', null, 'N', 'N', 'CABLINDET'
          from RDB$DATABASE) c;
set generator GEN_Z_COMANDO to 19;

/* Components: the fixed rows of the forms, then the entries defined here (ES_FIJO 'N'). */
insert into Z_FORM_COMPONENT (COD_APLICACION, COD_FORM, CODIGO, DESCRIPCION, PERTENECE_A, COD_FORM_COMP_TIPO, ES_FIJO,
                              ETIQUETA, ORDEN, VISIBLE, SHORTCUT, ID_COMANDO)
  select 'OVANTA', c.FORM, c.CODIGO, c.ETIQUETA, c.PADRE, c.TIPO, c.FIJO, c.ETIQUETA, c.ORDEN, c.VISIBLE, c.ATAJO,
         c.COMANDO
  from (select cast('FORMPRINCIPAL' as varchar(60)) as FORM, cast('SYS_FORMABRIR' as varchar(60)) as CODIGO,
               cast(null as varchar(60)) as PADRE, cast(null as varchar(10)) as TIPO, 'S' as FIJO,
               cast(null as varchar(60)) as ETIQUETA, 0 as ORDEN, 'S' as VISIBLE, cast(null as varchar(30)) as ATAJO,
               cast(null as integer) as COMANDO from RDB$DATABASE
        union all select 'FORMPRINCIPAL', 'MAINMENU', null, 'MENU', 'S', null, 0, 'S', null, null from RDB$DATABASE
        union all select 'FORMPRINCIPAL', 'ARCHIVO1', 'MAINMENU', 'ITEM', 'S', 'Archivo', 10, 'S', null, null from RDB$DATABASE
        union all select 'FORMPRINCIPAL', 'CONFIGURACION1', 'MAINMENU', 'ITEM', 'S', 'Configuración', 20, 'S', null, null
          from RDB$DATABASE
        union all select 'FORMPRINCIPAL', 'FICHAS1', 'MAINMENU', 'ITEM', 'S', 'Fichas', 30, 'S', null, null from RDB$DATABASE
        union all select 'FORMPRINCIPAL', 'FORMULARIOS1', 'MAINMENU', 'ITEM', 'S', 'Formularios', 40, 'S', null, null
          from RDB$DATABASE
        union all select 'FORMPRINCIPAL', 'INFORMES1', 'MAINMENU', 'ITEM', 'S', 'Informes', 50, 'S', null, null
          from RDB$DATABASE
        union all select 'FORMPRINCIPAL', 'HERRAMIENTAS1', 'MAINMENU', 'ITEM', 'S', 'Herramientas', 60, 'S', null, null
          from RDB$DATABASE
        union all select 'FORMPRINCIPAL', 'AYUDA1', 'MAINMENU', 'ITEM', 'S', 'Ayuda', 70, 'S', null, null from RDB$DATABASE
        union all select 'FORMCONSULTASQL', 'SYS_FORMABRIR', null, null, 'S', null, 0, 'S', null, null from RDB$DATABASE
        union all select '[TFORMCHILD]', 'CHILDMENU', null, 'MENU', 'S', null, 0, 'S', null, null from RDB$DATABASE
        union all select '[TFORMCHILD]', 'EDITAR1', 'CHILDMENU', 'ITEM', 'S', 'Editar', 10, 'S', null, null
          from RDB$DATABASE
        union all select 'FORM_RECURSOS', 'SYS_FORMABRIR', null, null, 'S', null, 0, 'S', null, null from RDB$DATABASE
        union all select 'FORMPRINCIPAL', 'MNUINFACTIVOS', 'INFORMES1', 'ITEM', 'N', 'Activos por centro', 10, 'S',
                         'Ctrl+Shift+A', 1 from RDB$DATABASE
        union all select 'FORMPRINCIPAL', 'MNUINFALBARANES', 'INFORMES1', 'ITEM', 'N', 'Albaranes entre fechas', 20, 'S',
                         null, 2 from RDB$DATABASE
        union all select 'FORMPRINCIPAL', 'MNUINFPENDIENTES', 'INFORMES1', 'ITEM', 'N', 'Albaranes pendientes', 30, 'S',
                         null, 17 from RDB$DATABASE
        union all select 'FORMPRINCIPAL', 'MNUINFSQL', 'INFORMES1', 'ITEM', 'N', 'Consultas SQL', 90, 'S', null, 15
          from RDB$DATABASE
        union all select 'FORMPRINCIPAL', 'MNUFICRECURSOS', 'FICHAS1', 'ITEM', 'N', 'Recursos', 100, 'S', null, 3
          from RDB$DATABASE
        union all select 'FORMPRINCIPAL', 'MNUFICESTADOS', 'FICHAS1', 'ITEM', 'N', 'Estados de recurso', 110, 'S', null, 4
          from RDB$DATABASE
        union all select 'FORMPRINCIPAL', 'MNUFICALMACENES', 'FICHAS1', 'ITEM', 'N', 'Almacenes', 120, 'S', null, 5
          from RDB$DATABASE
        union all select 'FORMPRINCIPAL', 'MNUFICTERCEROS', 'FICHAS1', 'ITEM', 'N', 'Terceros', 130, 'S', null, 6
          from RDB$DATABASE
        union all select 'FORMPRINCIPAL', 'MNUFICPRODUCTOS', 'FICHAS1', 'ITEM', 'N', 'Productos', 140, 'S', null, 7
          from RDB$DATABASE
        union all select 'FORMPRINCIPAL', 'MNUFICRECDEF', 'FICHAS1', 'ITEM', 'N', 'Recursos y estados', 150, 'S', null, 18
          from RDB$DATABASE
        union all select 'FORMPRINCIPAL', 'MNUCFGMENUS', 'CONFIGURACION1', 'ITEM', 'N', 'Menús', 100, 'S', null, null
          from RDB$DATABASE
        union all select 'FORMPRINCIPAL', 'MNUCFGCOMANDOS', 'MNUCFGMENUS', 'ITEM', 'N', 'Comandos', 10, 'S', null, 12
          from RDB$DATABASE
        union all select 'FORMPRINCIPAL', 'MNUCFGELEMENTOS', 'MNUCFGMENUS', 'ITEM', 'N', 'Elementos de menú', 20, 'S',
                         null, 13 from RDB$DATABASE
        union all select 'FORMPRINCIPAL', 'MNUCFGGRANUL', 'CONFIGURACION1', 'ITEM', 'N', 'Granularidades de agenda', 110,
                         'S', null, 8 from RDB$DATABASE
        union all select 'FORMPRINCIPAL', 'MNUCFGGRUPOSPRIV', 'CONFIGURACION1', 'ITEM', 'N', 'Grupos de privilegios', 120,
                         'S', null, 9 from RDB$DATABASE
        union all select 'FORMPRINCIPAL', 'MNUCFGTIPOSDATO', 'CONFIGURACION1', 'ITEM', 'N', 'Tipos de dato', 130, 'S',
                         null, 10 from RDB$DATABASE
        union all select 'FORMPRINCIPAL', 'MNUCFGPROCS', 'CONFIGURACION1', 'ITEM', 'N', 'Procedimientos de datos', 140,
                         'S', null, 11 from RDB$DATABASE
        union all select 'FORMPRINCIPAL', 'MNUCFGCONEXIONES', 'CONFIGURACION1', 'ITEM', 'N', 'Conexiones activas', 150,
                         'S', null, 14 from RDB$DATABASE
        union all select 'FORMPRINCIPAL', 'MNUHERUSUARIOS', 'HERRAMIENTAS1', 'ITEM', 'N', 'Usuarios (clic en el menú)',
                         100, 'S', null, 16 from RDB$DATABASE
        union all select 'FORMPRINCIPAL', 'MNUOCULTO', 'HERRAMIENTAS1', 'ITEM', 'N', 'Entrada oculta', 200, 'N', null, 3
          from RDB$DATABASE
        union all select 'FORMPRINCIPAL', 'MNUVACIO', 'HERRAMIENTAS1', 'ITEM', 'N', 'Submenú vacío', 210, 'S', null, null
          from RDB$DATABASE
        union all select '[TFORMCHILD]', 'MNUCHILDSQL', 'EDITAR1', 'ITEM', 'N', 'Consultas SQL', 900, 'S', null, 15
          from RDB$DATABASE) c;

/* The reports of the two report commands; their designs come with the report engine. */
insert into VW_TPV_INFORME_FR (CODIGO, DESCRIPCION, ID_COMANDO) values ('INF000001', 'Activos por centro', 1);
insert into VW_TPV_INFORME_FR (CODIGO, DESCRIPCION, ID_COMANDO) values ('INF000002', 'Albaranes entre fechas', 2);
commit;
