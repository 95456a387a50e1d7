/* Demo: the designs of the two reports of the "Informes" menu and of the documents of the two
   confirmed templates. The assets report reads its view in the order of its groups; the
   delivery-note report asks for two dates (the simulation level comes from the connection) and
   prints them under its title, from its parameters' dataset; a document's report reads its
   template's print procedure, one row per line of its grid. Designs are the report engine's
   text, ASCII with character references. */

update Z_COMANDO set SQL = 'select COD_CENTRO, CENTRO, CODIGO, NOMBRE, COD_ALMACEN from VW_INF_ACTIVOS_CENTRO '
                           || 'order by COD_CENTRO, CODIGO'
  where ID = 1;
/* The report entries of the menu show the report when the user accepts the form. */
update Z_COMANDO set COMANDO_CRUDO = 'AUTO_PRELIMINAR=S' where ID in (1, 2);

update VW_TPV_INFORME_FR set PLANTILLA =
'<?xml version="1.0" encoding="UTF-8"?>
<ovreport version="1" title="Activos por centro" copies="1" collate="true">
  <page size="A4" orientation="portrait" left="10" top="10" right="10" bottom="10"/>
  <band kind="pageHeader" height="18">
    <text x="0" y="0" w="190" h="8" size="14" bold="true" align="center" shrink="true">[TITLE]</text>
    <text x="0" y="10" w="30" h="6" bold="true">C&#243;digo</text>
    <text x="32" y="10" w="120" h="6" bold="true">Activo</text>
    <line x1="0" y1="17" x2="190" y2="17" width="0.3"/>
  </band>
  <band kind="groupHeader" height="8" group="frDSVW_INF_ACTIVOS_CENTRO.COD_CENTRO">
    <text x="0" y="1" w="190" h="6" bold="true">Centro: [frDSVW_INF_ACTIVOS_CENTRO.COD_CENTRO] - [frDSVW_INF_ACTIVOS_CENTRO.CENTRO]</text>
  </band>
  <band kind="masterData" height="6" dataset="frDSVW_INF_ACTIVOS_CENTRO">
    <text x="0" y="0" w="30" h="6">[frDSVW_INF_ACTIVOS_CENTRO.CODIGO]</text>
    <text x="32" y="0" w="120" h="6" wrap="true" stretch="true">[frDSVW_INF_ACTIVOS_CENTRO.NOMBRE]</text>
  </band>
  <band kind="groupFooter" height="8">
    <text x="32" y="1" w="120" h="6" italic="true">Activos del centro: [COUNT(frDSVW_INF_ACTIVOS_CENTRO.CODIGO)]</text>
  </band>
  <band kind="pageFooter" height="8">
    <text x="140" y="2" w="50" h="5" align="right">P&#225;gina [PAGE] de [PAGES]</text>
  </band>
</ovreport>
'
  where CODIGO = 'INF000001';

update VW_TPV_INFORME_FR set PLANTILLA =
'<?xml version="1.0" encoding="UTF-8"?>
<ovreport version="1" title="Albaranes entre fechas" copies="1" collate="true">
  <page size="A4" orientation="portrait" left="10" top="10" right="10" bottom="10"/>
  <band kind="pageHeader" height="24">
    <text x="0" y="0" w="190" h="8" size="14" bold="true" align="center" shrink="true">[TITLE]</text>
    <text x="0" y="9" w="190" h="6" align="center">Desde el [frDSMTCab0.P_FECHA_DESDE] hasta el [frDSMTCab0.P_FECHA_HASTA]</text>
    <text x="0" y="16" w="20" h="6" bold="true">Albar&#225;n</text>
    <text x="22" y="16" w="25" h="6" bold="true">Fecha</text>
    <text x="49" y="16" w="90" h="6" bold="true">Cliente</text>
    <text x="141" y="16" w="15" h="6" bold="true" align="right">L&#237;neas</text>
    <text x="158" y="16" w="32" h="6" bold="true" align="right">Base</text>
    <line x1="0" y1="23" x2="190" y2="23" width="0.3"/>
  </band>
  <band kind="masterData" height="6" dataset="frDSOV_INF_ALBARANES">
    <text x="0" y="0" w="20" h="6">[frDSOV_INF_ALBARANES.NRO_ALBARAN]</text>
    <text x="22" y="0" w="25" h="6">[frDSOV_INF_ALBARANES.FECHA_DEVENGO]</text>
    <text x="49" y="0" w="90" h="6">[frDSOV_INF_ALBARANES.RAZON_SOCIAL]</text>
    <text x="141" y="0" w="15" h="6" align="right">[frDSOV_INF_ALBARANES.NRO_LINEAS]</text>
    <text x="158" y="0" w="32" h="6" align="right" format="#,##0.00">[frDSOV_INF_ALBARANES.BASE_TOTAL]</text>
  </band>
  <band kind="reportSummary" height="10">
    <line x1="120" y1="1" x2="190" y2="1" width="0.3"/>
    <text x="120" y="3" w="70" h="6" bold="true" align="right" format="#,##0.00">Total: [SUM(frDSOV_INF_ALBARANES.BASE_TOTAL)]</text>
  </band>
  <band kind="pageFooter" height="8">
    <text x="140" y="2" w="50" h="5" align="right">P&#225;gina [PAGE] de [PAGES]</text>
  </band>
</ovreport>
'
  where CODIGO = 'INF000002';
update or insert into VW_TPV_INFORME_FR (CODIGO, DESCRIPCION, PLANTILLA) values ('REVDIA', 'Revisión diaria de equipo',
'<?xml version="1.0" encoding="UTF-8"?>
<ovreport version="1" title="Revisi&#243;n diaria de equipo" copies="1" collate="true">
  <page size="A4" orientation="portrait" left="10" top="10" right="10" bottom="10"/>
  <band kind="reportTitle" height="72">
    <text x="0" y="0" w="190" h="9" size="14" bold="true" align="center">Revisi&#243;n diaria de equipo</text>
    <text x="0" y="12" w="95" h="6" bold="true">Documento n&#186; [frDSOV_IMPRES_REVDIA.SYS_NRO_DOC]</text>
    <text x="100" y="12" w="90" h="6" align="right">Confirmado: [frDSOV_IMPRES_REVDIA.SYS_CONFIRMADO]</text>
    <line x1="0" y1="19" x2="190" y2="19" width="0.3"/>
    <text x="0" y="21" w="40" h="6" bold="true">Activo</text>
    <text x="42" y="21" w="148" h="6">[frDSOV_IMPRES_REVDIA.SYS_COD_ACTIVO] [frDSOV_IMPRES_REVDIA.SYS_NOM_ACTIVO]</text>
    <text x="0" y="27" w="40" h="6" bold="true">Centro</text>
    <text x="42" y="27" w="148" h="6">[frDSOV_IMPRES_REVDIA.SYS_COD_CENTRO_ACTIVIDAD] [frDSOV_IMPRES_REVDIA.SYS_NOM_CENTRO_ACTIVIDAD]</text>
    <text x="0" y="33" w="40" h="6" bold="true">Recurso</text>
    <text x="42" y="33" w="148" h="6">[frDSOV_IMPRES_REVDIA.SYS_COD_RECURSO] [frDSOV_IMPRES_REVDIA.SYS_NOM_RECURSO]</text>
    <text x="0" y="41" w="40" h="6" bold="true">Temperatura</text>
    <text x="42" y="41" w="40" h="6">[frDSOV_IMPRES_REVDIA.TEMPERATURA] &#186;C</text>
    <text x="90" y="41" w="40" h="6" bold="true">Presi&#243;n</text>
    <text x="132" y="41" w="58" h="6">[frDSOV_IMPRES_REVDIA.PRESION] bar</text>
    <text x="0" y="47" w="40" h="6" bold="true">Nivel de aceite</text>
    <text x="42" y="47" w="40" h="6">[frDSOV_IMPRES_REVDIA.NIVEL_ACEITE]</text>
    <text x="90" y="47" w="40" h="6" bold="true">Estado general</text>
    <text x="132" y="47" w="58" h="6">[frDSOV_IMPRES_REVDIA.ESTADO_GENERAL]</text>
    <text x="0" y="53" w="40" h="6" bold="true">Observaciones</text>
    <text x="42" y="53" w="148" h="6" wrap="true" stretch="true">[frDSOV_IMPRES_REVDIA.OBSERVACIONES]</text>
    <text x="0" y="63" w="40" h="6" bold="true">Hora</text>
    <text x="42" y="63" w="50" h="6" bold="true" align="right">Lectura del contador (h)</text>
    <line x1="0" y1="70" x2="92" y2="70" width="0.3"/>
  </band>
  <band kind="masterData" height="6" dataset="frDSOV_IMPRES_REVDIA">
    <text x="0" y="0" w="40" h="6">[frDSOV_IMPRES_REVDIA.HORA_MEDIDA]</text>
    <text x="42" y="0" w="50" h="6" align="right">[frDSOV_IMPRES_REVDIA.LECTURA_CONTADOR]</text>
  </band>
  <band kind="pageFooter" height="8">
    <text x="140" y="2" w="50" h="5" align="right">P&#225;gina [PAGE] de [PAGES]</text>
  </band>
</ovreport>
') matching (CODIGO);

update or insert into VW_TPV_INFORME_FR (CODIGO, DESCRIPCION, PLANTILLA) values ('INCID', 'Parte de incidencia',
'<?xml version="1.0" encoding="UTF-8"?>
<ovreport version="1" title="Parte de incidencia" copies="1" collate="true">
  <page size="A4" orientation="portrait" left="10" top="10" right="10" bottom="10"/>
  <band kind="reportTitle" height="80">
    <text x="0" y="0" w="190" h="9" size="14" bold="true" align="center">Parte de incidencia</text>
    <text x="0" y="12" w="95" h="6" bold="true">Documento n&#186; [frDSOV_IMPRES_INCID.SYS_NRO_DOC]</text>
    <text x="100" y="12" w="90" h="6" align="right">Confirmado: [frDSOV_IMPRES_INCID.SYS_CONFIRMADO]</text>
    <line x1="0" y1="19" x2="190" y2="19" width="0.3"/>
    <text x="0" y="21" w="40" h="6" bold="true">Activo</text>
    <text x="42" y="21" w="148" h="6">[frDSOV_IMPRES_INCID.SYS_COD_ACTIVO] [frDSOV_IMPRES_INCID.SYS_NOM_ACTIVO]</text>
    <text x="0" y="27" w="40" h="6" bold="true">Centro</text>
    <text x="42" y="27" w="148" h="6">[frDSOV_IMPRES_INCID.SYS_COD_CENTRO_ACTIVIDAD] [frDSOV_IMPRES_INCID.SYS_NOM_CENTRO_ACTIVIDAD]</text>
    <text x="0" y="33" w="40" h="6" bold="true">Recurso</text>
    <text x="42" y="33" w="148" h="6">[frDSOV_IMPRES_INCID.SYS_COD_RECURSO] [frDSOV_IMPRES_INCID.SYS_NOM_RECURSO]</text>
    <text x="0" y="41" w="40" h="6" bold="true">Fecha</text>
    <text x="42" y="41" w="40" h="6">[frDSOV_IMPRES_INCID.FECHA_INCIDENCIA]</text>
    <text x="90" y="41" w="40" h="6" bold="true">Requiere parada</text>
    <text x="132" y="41" w="58" h="6">[frDSOV_IMPRES_INCID.REQUIERE_PARADA]</text>
    <text x="0" y="47" w="40" h="6" bold="true">Tipo</text>
    <text x="42" y="47" w="148" h="6">[frDSOV_IMPRES_INCID.TIPO_INCIDENCIA]</text>
    <text x="0" y="53" w="40" h="6" bold="true">Equipo auxiliar</text>
    <text x="42" y="53" w="148" h="6">[frDSOV_IMPRES_INCID.EQUIPO_AUXILIAR]</text>
    <text x="0" y="59" w="40" h="6" bold="true">Descripci&#243;n</text>
    <text x="42" y="59" w="148" h="6" wrap="true" stretch="true">[frDSOV_IMPRES_INCID.DESCRIP_INCIDENCIA]</text>
    <text x="0" y="71" w="40" h="6" bold="true">Repuesto</text>
    <text x="42" y="71" w="30" h="6" bold="true" align="right">Cantidad</text>
    <line x1="0" y1="78" x2="72" y2="78" width="0.3"/>
  </band>
  <band kind="masterData" height="6" dataset="frDSOV_IMPRES_INCID">
    <text x="0" y="0" w="40" h="6">[frDSOV_IMPRES_INCID.REPUESTO]</text>
    <text x="42" y="0" w="30" h="6" align="right">[frDSOV_IMPRES_INCID.CANTIDAD_REPUESTO]</text>
  </band>
  <band kind="pageFooter" height="8">
    <text x="140" y="2" w="50" h="5" align="right">P&#225;gina [PAGE] de [PAGES]</text>
  </band>
</ovreport>
') matching (CODIGO);
commit;
