/* Demo: the designs of the two reports of the "Informes" menu. The assets report reads its view in
   the order of its groups; the delivery-note report asks for two dates (the simulation level
   comes from the connection). Designs are the report engine's text, ASCII with character
   references. */

update Z_COMANDO set SQL = 'select COD_CENTRO, CENTRO, CODIGO, NOMBRE, COD_ALMACEN from VW_INF_ACTIVOS_CENTRO '
                           || 'order by COD_CENTRO, CODIGO'
  where ID = 1;

update VW_TPV_INFORME_FR set PLANTILLA =
'<?xml version="1.0" encoding="UTF-8"?>
<ovreport version="1" title="Activos por centro" copies="1" collate="true">
  <page size="A4" orientation="portrait" left="10" top="10" right="10" bottom="10"/>
  <band kind="pageHeader" height="18">
    <text x="0" y="0" w="190" h="8" size="14" bold="true" align="center">[TITLE]</text>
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
  <band kind="pageHeader" height="18">
    <text x="0" y="0" w="190" h="8" size="14" bold="true" align="center">[TITLE]</text>
    <text x="0" y="10" w="20" h="6" bold="true">Albar&#225;n</text>
    <text x="22" y="10" w="25" h="6" bold="true">Fecha</text>
    <text x="49" y="10" w="90" h="6" bold="true">Cliente</text>
    <text x="141" y="10" w="15" h="6" bold="true" align="right">L&#237;neas</text>
    <text x="158" y="10" w="32" h="6" bold="true" align="right">Base</text>
    <line x1="0" y1="17" x2="190" y2="17" width="0.3"/>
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
commit;
