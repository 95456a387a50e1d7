/* Demo: data items, three templates (REVDIA and INCID confirmed here as the template editor
   confirms them, CHKSEG left for the user to confirm) and three documents. */

insert into OV_GRUPO_ESTAD_DIC_DATO (CODIGO, NOMBRE, COD_PADRE) values ('MANT', 'Mantenimiento', null);
insert into OV_GRUPO_ESTAD_DIC_DATO (CODIGO, NOMBRE, COD_PADRE) values ('PREV', 'Preventivo', 'MANT');
insert into OV_GRUPO_ESTAD_DIC_DATO (CODIGO, NOMBRE, COD_PADRE) values ('CORR', 'Correctivo', 'MANT');
insert into OV_GRUPO_ESTAD_DIC_DATO (CODIGO, NOMBRE, COD_PADRE) values ('SEG', 'Seguridad', null);

insert into OV_TIPO_PAGINA (CODIGO, NOMBRE) values ('A4V', 'A4 vertical');
insert into OV_TIPO_PAGINA (CODIGO, NOMBRE) values ('A4H', 'A4 horizontal');
insert into OV_TIPO_PAGINA (CODIGO, NOMBRE) values ('A5V', 'A5 vertical');

insert into OV_PROC (CODIGO, NOMBRE, NOMBRE_EN_BD) values ('OJ_ACTIVO', 'Activos del centro', 'OV_OJEAR_ACTIVO');
insert into OV_PROC (CODIGO, NOMBRE, NOMBRE_EN_BD) values ('OJ_REPUESTO', 'Repuestos', 'OV_OJEAR_REPUESTO');
insert into OV_PROC (CODIGO, NOMBRE, NOMBRE_EN_BD) values ('VAL_RANGO', 'Valor dentro del rango', 'OV_VALIDAR_RANGO');

insert into OV_DIC_DATO (CODIGO, NOMBRE, TIPO, GRUPO_ESTAD, VALOR_MIN, VALOR_MAX, COD_PROC_VALIDAR)
  values ('TEMPERATURA', 'Temperatura (ºC)', 'NUMERO', 'PREV', '-10', '120', 'VAL_RANGO');
insert into OV_DIC_DATO (CODIGO, NOMBRE, TIPO, GRUPO_ESTAD, VALOR_MIN, VALOR_MAX, COD_PROC_VALIDAR)
  values ('PRESION', 'Presión (bar)', 'NUMERO', 'PREV', '0', '16', 'VAL_RANGO');
insert into OV_DIC_DATO (CODIGO, NOMBRE, TIPO, GRUPO_ESTAD) values ('NIVEL_ACEITE', 'Nivel de aceite correcto', 'SINO', 'PREV');
insert into OV_DIC_DATO (CODIGO, NOMBRE, TIPO, GRUPO_ESTAD) values ('ESTADO_GENERAL', 'Estado general', 'TEXTO', 'PREV');
insert into OV_DIC_DATO (CODIGO, NOMBRE, TIPO, GRUPO_ESTAD) values ('OBSERVACIONES', 'Observaciones', 'MEMO', 'PREV');
insert into OV_DIC_DATO (CODIGO, NOMBRE, TIPO, GRUPO_ESTAD, LONGITUD)
  values ('HORA_MEDIDA', 'Hora de la medida', 'TEXTO', 'PREV', 5);
insert into OV_DIC_DATO (CODIGO, NOMBRE, TIPO, GRUPO_ESTAD)
  values ('LECTURA_CONTADOR', 'Lectura del contador (h)', 'NUMERO', 'PREV');
insert into OV_DIC_DATO (CODIGO, NOMBRE, TIPO, GRUPO_ESTAD, COD_PROC_OJEAR)
  values ('EQUIPO_AUXILIAR', 'Equipo auxiliar', 'TEXTO', 'CORR', 'OJ_ACTIVO');
insert into OV_DIC_DATO (CODIGO, NOMBRE, TIPO, GRUPO_ESTAD)
  values ('FECHA_INCIDENCIA', 'Fecha de la incidencia', 'FECHA', 'CORR');
insert into OV_DIC_DATO (CODIGO, NOMBRE, TIPO, GRUPO_ESTAD, MULTISELECT)
  values ('TIPO_INCIDENCIA', 'Tipo de incidencia', 'TEXTO', 'CORR', 'S');
insert into OV_DIC_DATO (CODIGO, NOMBRE, TIPO, GRUPO_ESTAD)
  values ('DESCRIP_INCIDENCIA', 'Descripción de la incidencia', 'MEMO', 'CORR');
insert into OV_DIC_DATO (CODIGO, NOMBRE, TIPO, GRUPO_ESTAD, CTRL_ESCRITURA)
  values ('REQUIERE_PARADA', 'Requiere parada', 'SINO', 'CORR', 'S');
insert into OV_DIC_DATO (CODIGO, NOMBRE, TIPO, GRUPO_ESTAD, COD_PROC_OJEAR)
  values ('REPUESTO', 'Repuesto', 'TEXTO', 'CORR', 'OJ_REPUESTO');
insert into OV_DIC_DATO (CODIGO, NOMBRE, TIPO, GRUPO_ESTAD) values ('CANTIDAD_REPUESTO', 'Cantidad', 'NUMERO', 'CORR');
insert into OV_DIC_DATO (CODIGO, NOMBRE, TIPO, GRUPO_ESTAD) values ('EPI_CORRECTO', 'EPI correcto', 'SINO', 'SEG');
insert into OV_DIC_DATO (CODIGO, NOMBRE, TIPO, GRUPO_ESTAD) values ('ZONA_SENALIZADA', 'Zona señalizada', 'SINO', 'SEG');

insert into OV_DIC_DATO_VAL_PERM (COD_DIC_DATO, NRO_LINEA, VALOR, PERTENECE_A) values ('ESTADO_GENERAL', 10000, 'Bueno', null);
insert into OV_DIC_DATO_VAL_PERM (COD_DIC_DATO, NRO_LINEA, VALOR, PERTENECE_A) values ('ESTADO_GENERAL', 20000, 'Regular', null);
insert into OV_DIC_DATO_VAL_PERM (COD_DIC_DATO, NRO_LINEA, VALOR, PERTENECE_A) values ('ESTADO_GENERAL', 30000, 'Malo', null);
insert into OV_DIC_DATO_VAL_PERM (COD_DIC_DATO, NRO_LINEA, VALOR, PERTENECE_A) values ('TIPO_INCIDENCIA', 10000, 'Mecánica', null);
insert into OV_DIC_DATO_VAL_PERM (COD_DIC_DATO, NRO_LINEA, VALOR, PERTENECE_A) values ('TIPO_INCIDENCIA', 20000, 'Rodamientos', 10000);
insert into OV_DIC_DATO_VAL_PERM (COD_DIC_DATO, NRO_LINEA, VALOR, PERTENECE_A) values ('TIPO_INCIDENCIA', 30000, 'Transmisión', 10000);
insert into OV_DIC_DATO_VAL_PERM (COD_DIC_DATO, NRO_LINEA, VALOR, PERTENECE_A) values ('TIPO_INCIDENCIA', 40000, 'Eléctrica', null);
insert into OV_DIC_DATO_VAL_PERM (COD_DIC_DATO, NRO_LINEA, VALOR, PERTENECE_A) values ('TIPO_INCIDENCIA', 50000, 'Motor', 40000);
insert into OV_DIC_DATO_VAL_PERM (COD_DIC_DATO, NRO_LINEA, VALOR, PERTENECE_A) values ('TIPO_INCIDENCIA', 60000, 'Cuadro', 40000);
insert into OV_DIC_DATO_VAL_PERM (COD_DIC_DATO, NRO_LINEA, VALOR, PERTENECE_A) values ('TIPO_INCIDENCIA', 70000, 'Otra', null);

/* Writing whether a repair needs a stop is for supervisors; technicians read it. */
insert into OV_DIC_DATO_PRIV (COD_DIC_DATO, COD_GRUPO_PRIV, LECTURA, ESCRITURA) values ('REQUIERE_PARADA', 'SUPERV', 'S', 'S');
insert into OV_DIC_DATO_PRIV (COD_DIC_DATO, COD_GRUPO_PRIV, LECTURA, ESCRITURA) values ('REQUIERE_PARADA', 'TECNICO', 'S', 'N');

insert into OV_FORM_PLANTILLA_CAB (CODIGO, NOMBRE, COD_TIPO_PAGINA, NRO_PAGINAS, GRUPO_ESTAD)
  values ('REVDIA', 'Revisión diaria de equipo', 'A4V', 1, 'PREV');
insert into OV_FORM_PLANTILLA_CAB (CODIGO, NOMBRE, COD_TIPO_PAGINA, NRO_PAGINAS, GRUPO_ESTAD)
  values ('INCID', 'Parte de incidencia', 'A4V', 1, 'CORR');
insert into OV_FORM_PLANTILLA_CAB (CODIGO, NOMBRE, COD_TIPO_PAGINA, NRO_PAGINAS, GRUPO_ESTAD)
  values ('CHKSEG', 'Lista de comprobación de seguridad', 'A4V', 1, 'SEG');

/* Lines: pages and grids first, then their items; an item's line takes the item's name, and its
   allowed values come from the item. */
insert into OV_FORM_PLANTILLA_LIN (COD_FORM_PLANTILLA, NRO_LINEA, COD_DIC_DATO, NOMBRE, PERTENECE_A, REJILLA_LINEAS)
  values ('REVDIA', 10000, null, 'Mediciones', null, 0);
insert into OV_FORM_PLANTILLA_LIN (COD_FORM_PLANTILLA, NRO_LINEA, COD_DIC_DATO, NOMBRE, PERTENECE_A, REJILLA_LINEAS)
  values ('REVDIA', 50000, null, 'Estado', null, 0);
insert into OV_FORM_PLANTILLA_LIN (COD_FORM_PLANTILLA, NRO_LINEA, COD_DIC_DATO, NOMBRE, PERTENECE_A, REJILLA_LINEAS)
  values ('REVDIA', 80000, null, 'Lecturas', null, 5);
insert into OV_FORM_PLANTILLA_LIN (COD_FORM_PLANTILLA, NRO_LINEA, COD_DIC_DATO, NOMBRE, PERTENECE_A, REJILLA_LINEAS)
  values ('INCID', 60000, null, 'Repuestos', null, 5);
insert into OV_FORM_PLANTILLA_LIN (COD_FORM_PLANTILLA, NRO_LINEA, COD_DIC_DATO, NOMBRE, PERTENECE_A, COLUMNA)
  select l.PLANTILLA, l.LINEA, d.CODIGO, d.NOMBRE, l.PADRE, l.COLUMNA
  from (select 'REVDIA' as PLANTILLA, 20000 as LINEA, 'TEMPERATURA' as DATO, 10000 as PADRE, 0 as COLUMNA
        from RDB$DATABASE
        union all select 'REVDIA', 30000, 'PRESION', 10000, 0 from RDB$DATABASE
        union all select 'REVDIA', 40000, 'NIVEL_ACEITE', 10000, 2 from RDB$DATABASE
        union all select 'REVDIA', 60000, 'ESTADO_GENERAL', 50000, 0 from RDB$DATABASE
        union all select 'REVDIA', 70000, 'OBSERVACIONES', 50000, 0 from RDB$DATABASE
        union all select 'REVDIA', 90000, 'HORA_MEDIDA', 80000, 0 from RDB$DATABASE
        union all select 'REVDIA', 100000, 'LECTURA_CONTADOR', 80000, 0 from RDB$DATABASE
        union all select 'INCID', 10000, 'FECHA_INCIDENCIA', null, 0 from RDB$DATABASE
        union all select 'INCID', 20000, 'TIPO_INCIDENCIA', null, 0 from RDB$DATABASE
        union all select 'INCID', 30000, 'DESCRIP_INCIDENCIA', null, 0 from RDB$DATABASE
        union all select 'INCID', 40000, 'REQUIERE_PARADA', null, 0 from RDB$DATABASE
        union all select 'INCID', 50000, 'EQUIPO_AUXILIAR', null, 0 from RDB$DATABASE
        union all select 'INCID', 70000, 'REPUESTO', 60000, 0 from RDB$DATABASE
        union all select 'INCID', 80000, 'CANTIDAD_REPUESTO', 60000, 0 from RDB$DATABASE
        union all select 'CHKSEG', 10000, 'EPI_CORRECTO', null, 0 from RDB$DATABASE
        union all select 'CHKSEG', 20000, 'ZONA_SENALIZADA', null, 0 from RDB$DATABASE) l
  join OV_DIC_DATO d on d.CODIGO = l.DATO;
commit;

/* Confirmation of REVDIA and INCID: the statements of OV_ALTER_TABLA_DATOS and OV_GEN_PROC_IMPRES
   collected line by line (a line ending with the terminator ends a statement, SET TERM changes the
   terminator), run in one transaction, then the dictionary and the labels. */
set term ^;

execute block
as
declare variable PLANTILLA COD_CORTO;
declare variable NOMBRE NOMBRE;
declare variable LINEA varchar(1000) character set ISO8859_1;
declare variable U varchar(1000) character set ISO8859_1;
declare variable T char(1) character set ISO8859_1;
declare variable S varchar(32000) character set ISO8859_1;
begin
  for select CODIGO, NOMBRE from OV_FORM_PLANTILLA_CAB where CODIGO in ('REVDIA', 'INCID') order by CODIGO
      into :PLANTILLA, :NOMBRE
  do
  begin
    T = ';';
    S = '';
    for select S_MANDATO from (
          select 1 as PASO, row_number() over () as N, S_ORDEN, S_MANDATO from OV_ALTER_TABLA_DATOS(:PLANTILLA)
          union all
          select 2, row_number() over (), S_ORDEN, S_MANDATO from OV_GEN_PROC_IMPRES(:PLANTILLA))
        where S_ORDEN = 'S'
        order by PASO, N
        into :LINEA
    do
    begin
      U = upper(trim(LINEA));
      if (U starting with 'SET TERM') then
        T = right(trim(left(U, char_length(U) - 1)), 1);
      else
      begin
        LINEA = trim(trailing from LINEA);
        if (LINEA = '' or position(T in LINEA) = char_length(LINEA)) then
        begin
          S = S || iif(S = '', '', ascii_char(13) || ascii_char(10)) || left(LINEA, char_length(LINEA) - 1);
          if (trim(S) <> '') then execute statement S;
          S = '';
        end
        else
          S = S || iif(S = '', '', ascii_char(13) || ascii_char(10)) || LINEA;
      end
    end
    execute procedure Z_GEN_DICCIONARIO;
    update Z_DIC_CAMPOS a
      set a.ETIQUETA = (select b.NOMBRE from OV_FORM_PLANTILLA_LIN b
                        where b.COD_FORM_PLANTILLA = :PLANTILLA and b.COD_DIC_DATO = a.NOMBRE_CAMPO)
      where a.NOMBRE_TABLA = 'OV_TABLA_DATOS'
        and a.NOMBRE_CAMPO in (select c.COD_DIC_DATO from OV_FORM_PLANTILLA_LIN c where c.COD_FORM_PLANTILLA = :PLANTILLA);
    execute procedure Z_ACTU_ETIQ_TABLA ('OV_IMPRES_' || :PLANTILLA, 'Impresión ' || :NOMBRE);
    execute procedure Z_ACTU_ETIQ_CAMPO ('OV_IMPRES_' || :PLANTILLA, 'P_NRO_DOC', 'Nº documento');
    update OV_FORM_PLANTILLA_CAB set CONFIRMADO = 'S' where CODIGO = :PLANTILLA;
  end
end^

set term ;^
commit;

/* The documents: header rows (grid and line -1) and the rows of their grids. */
insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, SYS_COD_ACTIVO,
                            SYS_COD_CENTRO_ACTIVIDAD, SYS_COD_RECURSO, SYS_CONFIRMADO, TEMPERATURA, PRESION,
                            NIVEL_ACEITE, ESTADO_GENERAL, OBSERVACIONES)
  values (1, -1, -1, 'REVDIA', 'COMP01', 'TALLER', 'EQMANT', 'S', 68.5, 7.2, 'S', 'Bueno',
          'Sin incidencias. Purga de condensados realizada.');
insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, HORA_MEDIDA, LECTURA_CONTADOR)
  values (1, 80000, 10000, 'REVDIA', '08:00', 1520.5);
insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, HORA_MEDIDA, LECTURA_CONTADOR)
  values (1, 80000, 20000, 'REVDIA', '12:00', 1524.0);
insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, SYS_COD_ACTIVO,
                            SYS_COD_CENTRO_ACTIVIDAD, SYS_CONFIRMADO, TEMPERATURA, NIVEL_ACEITE, ESTADO_GENERAL)
  values (2, -1, -1, 'REVDIA', 'CARR01', 'NAVE2', 'N', 45, 'N', 'Regular');
insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, SYS_COD_ACTIVO,
                            SYS_COD_CENTRO_ACTIVIDAD, SYS_COD_RECURSO, SYS_CONFIRMADO, FECHA_INCIDENCIA,
                            TIPO_INCIDENCIA, DESCRIP_INCIDENCIA, REQUIERE_PARADA, EQUIPO_AUXILIAR)
  values (3, -1, -1, 'INCID', 'TORNO1', 'TALLER', 'EQMANT', 'S', '2025-03-05', 'Mecánica\Rodamientos',
          'Ruido en el cabezal; se sustituyen rodamientos.', 'S', 'CARR01');
insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, REPUESTO, CANTIDAD_REPUESTO)
  values (3, 60000, 10000, 'INCID', 'CORREA-A42', 2);
insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, REPUESTO, CANTIDAD_REPUESTO)
  values (3, 60000, 20000, 'INCID', 'FILT-AC', 1);
set generator GEN_OV_TABLA_DATOS to 3;
commit;
