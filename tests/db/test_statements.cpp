// Every statement text the program sends to the schema's objects prepares on the demo database,
// gives the columns the program reads, and runs with demo values (in a transaction rolled back).

#include <QRegularExpression>

#include "test_db_support.h"

namespace ov::test {
namespace {

// One row of the table below: a statement text to prepare and run, the result columns the test
// expects to find in it, and any marker values that differ from the shared demo values. Cases are
// plain aggregates, so each row in kStatements gives three or four members, and values falls back
// to an empty string when a row leaves it out, meaning no overrides for that case.
struct StatementCase {
  // Label printed with the statement in the failure trace, such as "3.101". Several cases share
  // one label, and the test reads it for nothing else.
  const char* part;
  // Statement text exactly as it is sent, with parameter markers written as :name in any case,
  // e.g. :tableName or :COD_FORM. The markers are matched to values by upper-cased name when the
  // case runs.
  QString sql;
  // Empty text checks nothing about the result. Otherwise the names must appear as an ordered
  // subsequence of the upper-cased columns the statement reports, so a select * case may list only
  // some of its columns. Where the text is built from adjacent literals, each piece but the last
  // ends in a blank; without it, two names would merge into one.
  QString columns;   // names the program reads, in their order (blank-separated)
  // Parsed by splitting on ';' and then at the first '=', so "SYS_NRO_DOC=1;SYS_NRO_LINEA=30000"
  // gives two overrides. A value may itself contain '=' but never ';'. Keys must be written in
  // upper case, because the lookup upper-cases marker names but not these keys.
  QString values{};  // NAME=value overrides of the markers' demo values (';'-separated)
};

// Demo values of the markers, by upper-case name; a marker missing here is bound to null.
const Values& DemoMarkerValues() {
  // Built once, on the first call, and kept for the rest of the run, so every case reads the same
  // table. All keys are upper case because each marker name is upper-cased before lookup, and a
  // lower-case key here would never match. Both COD_FORM_COMP_TIPO and COD_FORM_COD_TIPO are
  // present because statements below use each as a marker name. TABLENAME and NOMBRETABLA both
  // give CAB_ALBARAN_VENTA, so :tableName and :nombreTabla point at the same table.
  static const Values values{{"TABLENAME", "CAB_ALBARAN_VENTA"},
                             {"FIELDNAME", "NRO_ALBARAN"},
                             {"CONSTRAINT", "FK_OV_ACTIVO_CENTRO"},
                             {"OBJETO", "prueba"},
                             {"TEXTO", "texto de prueba"},
                             {"CLAVEROOT", "HDBKEY_ROOT"},
                             {"CLAVE", "PRUEBA\\CLAVE"},
                             {"NOMBREVALOR", "VALOR"},
                             {"VALINTEGER", "1"},
                             {"VALSTRING", "uno"},
                             {"CODFORM", "FORM_RECURSOS"},
                             {"CODTABLA", "ESTADOS"},
                             {"NOMBRETABLATEMP", "W_PRUEBA"},
                             {"NOMBRETABLA", "CAB_ALBARAN_VENTA"},
                             {"NOMBRECAMPO", "FECHA_DEVENGO"},
                             {"SIMULACION", "1"},
                             {"COD_APLICACION", "OVANTA"},
                             {"CODIGO", "FORMPRINCIPAL"},
                             {"DESCRIPCION", "Prueba"},
                             {"COD_FORM_TIPO", "PRINCIPAL"},
                             {"NOMBRE_CLASE", "TFormPrincipal"},
                             {"COD_FORM", "FORMPRINCIPAL"},
                             {"ETIQUETA", "Informes"},
                             {"PERTENECE_A", "MAINMENU"},
                             {"COD_FORM_COMP_TIPO", "ITEM"},
                             {"COD_FORM_COD_TIPO", "ITEM"},
                             {"COD_INFORME", "INF000001"},
                             {"ID_COMANDO", "1"},
                             {"PLANTILLA", "<informe/>"},
                             {"EJECNOMBRE", "OVANTA"},
                             {"P_COD_PLANTILLA", "REVDIA"},
                             {"COD_FORM_PLANTILLA", "REVDIA"},
                             {"NRO_LINEA_LIN", "60000"},
                             {"SYS_NRO_DOC", "2"},
                             {"OLD_SYS_NRO_DOC", "2"},
                             {"SYS_NRO_LINEA", "10000"},
                             {"SYS_COD_PLANTILLA", "REVDIA"},
                             {"SYS_COD_ACTIVO", "CARR01"},
                             {"SYS_COD_CENTRO_ACTIVIDAD", "NAVE2"},
                             {"SYS_CONFIRMADO", "N"},
                             {"SYS_REGISTRADO", "N"},
                             {"TEMPERATURA", "50"},
                             {"OBSERVACIONES", "Revisada"},
                             {"P_VISTA_GRANULARIDAD", "60M"}};
  // Returns a reference to the function-local static, which stays valid after the call because the
  // object lives until the program ends.
  return values;
}

// Cases in the order the test runs them through one shared session, so a later case runs after
// whatever earlier ones did in that session. Markers found neither in DemoMarkerValues nor in a
// case's values are bound to null, such as :usuario and :estacion in the Z_REG calls, or
// :procName. A case gives such a marker a value through values, as the Z_GEN_SIGUIENTE case does
// with GENERADOR. The 6.108 case with PERTENECE_A=-1 binds -1 where the demo table holds MAINMENU,
// which meets the (:PERTENECE_A = -1) test in its where clause.
const StatementCase kStatements[] = {
    {"3.101", R"~(select * from Z_CONTROL_VERSION order by NOMBRE desc)~", "NOMBRE FECHA"},
    {"3.101", R"~(select MAX(CLAVE_INSTALACION) from EMPRESA)~", ""},
    {"3.101", R"~(select SINC_CLIENTE, SINC_SERVIDOR, ES_TPV from TPV_DATOS_EMPRESA )~",
     "SINC_CLIENTE SINC_SERVIDOR ES_TPV"},
    {"3.101",
     R"~(select b.RDB$RELATION_NAME, c.DESCRIPCION from RDB$REF_CONSTRAINTS a join RDB$RELATION_CONSTRAINTS b on a.RDB$CONST_NAME_UQ = b.RDB$CONSTRAINT_NAME left join Z_DIC_TABLAS c on b.RDB$RELATION_NAME = c.NOMBRE where a.RDB$CONSTRAINT_NAME = :CONSTRAINT )~",
     "RDB$RELATION_NAME DESCRIPCION"},
    {"3.102",
     R"~(select a.RDB$PARAMETER_NAME, b.RDB$FIELD_TYPE, b.RDB$FIELD_SUB_TYPE, a.RDB$DEFAULT_SOURCE as SOURCE1, b.RDB$DEFAULT_SOURCE as SOURCE2 from RDB$PROCEDURE_PARAMETERS a join RDB$FIELDS b on a.RDB$FIELD_SOURCE = b.RDB$FIELD_NAME where a.RDB$PARAMETER_TYPE = 0 and a.RDB$PROCEDURE_NAME = :procName order by a.RDB$PARAMETER_NUMBER )~",
     ""},
    {"3.102", R"~(execute procedure Z_REGISTRA_DEPURACION (:objeto, :texto) )~", ""},
    {"3.103",
     R"~(execute procedure Z_REG_SET_VALOR :claveRoot, :usuario, :estacion, :clave, :nombreValor, :valInteger, :valDouble, :valTimestamp, :valString, :valBlob )~",
     ""},
    {"3.103", R"~(select * from Z_REG_GET_VALOR (:claveRoot, :usuario, :estacion, :clave, :nombreValor) )~",
     "S_VAL_INTEGER S_VAL_DOUBLE S_VAL_TIMESTAMP S_VAL_STRING S_VAL_BLOB"},
    {"3.103", R"~(execute procedure Z_REG_DEL_VALOR :claveRoot, :usuario, :estacion, :clave, :nombreValor )~", ""},
    {"3.104", R"~(select MON$USER, MON$REMOTE_ADDRESS from MON$ATTACHMENTS )~", ""},
    {"3.104", R"~(select RDB$RELATION_NAME from RDB$RELATIONS where RDB$RELATION_NAME in ('MON$DATABASE') )~", ""},
    {"3.104", R"~(select MON$PAGE_SIZE, MON$PAGES from MON$DATABASE )~", ""},
    {"3.104", R"~(select MON$FORCED_WRITES from MON$DATABASE )~", ""},
    {"3.105",
     R"~(select RDB$TRIGGER_NAME, RDB$RELATION_NAME from RDB$TRIGGERS where UPPER(RDB$TRIGGER_NAME) not like 'CHECK_%' and UPPER(RDB$TRIGGER_NAME) not like 'RDB$%' and UPPER(RDB$TRIGGER_NAME) not like 'IBE$%' and (RDB$SYSTEM_FLAG is null or RDB$SYSTEM_FLAG = 0) order by RDB$TRIGGER_NAME )~",
     ""},
    {"3.105",
     R"~(select RDB$PROCEDURE_ID         as recno, ''                     as schema_name, RDB$PROCEDURE_NAME       as proc_name, 0                        as proc_type, RDB$PROCEDURE_INPUTS     as in_params, RDB$PROCEDURE_OUTPUTS    as out_params from RDB$PROCEDURES where (RDB$SYSTEM_FLAG = 0 or RDB$SYSTEM_FLAG is null))~",
     ""},
    {"3.105",
     R"~(select distinct a.RDB$INDEX_NAME as index_name from RDB$INDICES a left join RDB$RELATION_CONSTRAINTS b on a.RDB$INDEX_NAME = b.RDB$INDEX_NAME where (a.RDB$SYSTEM_FLAG = 0 or a.RDB$SYSTEM_FLAG is null) and b.RDB$CONSTRAINT_NAME is null order by a.RDB$INDEX_NAME )~",
     ""},
    {"3.105",
     R"~(select a.RDB$RELATION_NAME as table_name, a.RDB$CONSTRAINT_NAME as constraint_name from RDB$RELATION_CONSTRAINTS a where (a.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' or a.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY') order by a.RDB$RELATION_NAME, a.RDB$CONSTRAINT_NAME )~",
     ""},
    {"3.120",
     R"~(select 1 as TAB_O_PROC from RDB$RELATIONS where RDB$RELATION_NAME = :tableName union all select 2 as TAB_O_PROC from RDB$PROCEDURES where RDB$PROCEDURE_NAME = :tableName )~",
     ""},
    {"3.120",
     R"~(select RDB$LOWER_BOUND, RDB$UPPER_BOUND from RDB$FIELD_DIMENSIONS where RDB$FIELD_NAME = :fieldName )~", ""},
    {"3.120",
     R"~(select a.RDB$PARAMETER_NAME, a.RDB$FIELD_SOURCE, b.RDB$FIELD_TYPE, b.RDB$FIELD_SUB_TYPE,        b.RDB$FIELD_LENGTH, b.RDB$FIELD_PRECISION, b.RDB$FIELD_SCALE, b.RDB$SEGMENT_LENGTH,        b.RDB$NULL_FLAG, b.RDB$DIMENSIONS,        b.RDB$VALIDATION_SOURCE, b.RDB$COMPUTED_SOURCE, b.RDB$DEFAULT_SOURCE,        null as COLL_NAME_1, d.RDB$COLLATION_NAME as COLL_NAME_2, e.RDB$CHARACTER_SET_NAME from RDB$PROCEDURE_PARAMETERS a join RDB$FIELDS b on a.RDB$FIELD_SOURCE = b.RDB$FIELD_NAME left join RDB$COLLATIONS d on b.RDB$COLLATION_ID = d.RDB$COLLATION_ID and b.RDB$CHARACTER_SET_ID = d.RDB$CHARACTER_SET_ID left join RDB$CHARACTER_SETS e on b.RDB$CHARACTER_SET_ID = e.RDB$CHARACTER_SET_ID where a.RDB$PARAMETER_TYPE = :paramType and f_lrtrim(a.RDB$PROCEDURE_NAME) = :tableName order by a.RDB$PARAMETER_NUMBER )~",
     ""},
    {"3.120", R"~(select RDB$PROCEDURE_SOURCE from RDB$PROCEDURES where RDB$PROCEDURE_NAME = :tableName )~", ""},
    {"3.120",
     R"~(select a.RDB$FIELD_NAME, a.RDB$FIELD_SOURCE, b.RDB$FIELD_TYPE, b.RDB$FIELD_SUB_TYPE,        b.RDB$FIELD_LENGTH, b.RDB$FIELD_PRECISION, b.RDB$FIELD_SCALE, b.RDB$SEGMENT_LENGTH,        b.RDB$NULL_FLAG, b.RDB$DIMENSIONS,        b.RDB$VALIDATION_SOURCE, b.RDB$COMPUTED_SOURCE, b.RDB$DEFAULT_SOURCE,        c.RDB$COLLATION_NAME as COLL_NAME_1, d.RDB$COLLATION_NAME as COLL_NAME_2, e.RDB$CHARACTER_SET_NAME from RDB$RELATION_FIELDS a join RDB$FIELDS b on a.RDB$FIELD_SOURCE = b.RDB$FIELD_NAME left join RDB$COLLATIONS c on a.RDB$COLLATION_ID = c.RDB$COLLATION_ID and b.RDB$CHARACTER_SET_ID = c.RDB$CHARACTER_SET_ID left join RDB$COLLATIONS d on b.RDB$COLLATION_ID = d.RDB$COLLATION_ID and b.RDB$CHARACTER_SET_ID = d.RDB$CHARACTER_SET_ID left join RDB$CHARACTER_SETS e on b.RDB$CHARACTER_SET_ID = e.RDB$CHARACTER_SET_ID where f_lrtrim(a.RDB$RELATION_NAME) = :tableName order by a.RDB$FIELD_POSITION )~",
     ""},
    {"3.120",
     R"~(select relc.rdb$constraint_name, relc.rdb$index_name,ise.rdb$field_name, ise.rdb$field_position,relc2.rdb$relation_name,ise2.rdb$field_name,relc.rdb$relation_name from rdb$index_segments ise join rdb$relation_constraints relc on relc.rdb$index_name=ise.rdb$index_name join rdb$ref_constraints rec on rec.rdb$constraint_name=relc.rdb$constraint_name join rdb$relation_constraints relc2 on relc2.rdb$constraint_name=rec.rdb$const_name_uq join rdb$index_segments ise2 on relc2.rdb$index_name=ise2.rdb$index_name and ise2.rdb$field_position=ise.rdb$field_position where relc.rdb$relation_name=:tableName order by relc.rdb$index_name, ise.rdb$field_position)~",
     ""},
    {"3.120",
     R"~(select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'Z_FKS_VIRTUALES' and RDB$FIELD_NAME in ('ID', 'POSICION', 'NOMBRE_CAMPO_DET', 'NOMBRE_TABLA_CAB', 'NOMBRE_CAMPO_CAB', 'CONDICION') )~",
     "COUNT"},
    {"3.120",
     R"~(select ID, POSICION, NOMBRE_CAMPO_DET, NOMBRE_TABLA_CAB, NOMBRE_CAMPO_CAB, CONDICION, NOMBRE_TABLA_DET from Z_FKS_VIRTUALES where NOMBRE_TABLA_DET = :tableName order by ID, POSICION )~",
     "ID POSICION NOMBRE_CAMPO_DET NOMBRE_TABLA_CAB NOMBRE_CAMPO_CAB CONDICION NOMBRE_TABLA_DET"},
    {"3.120",
     R"~(select 1 from RDB$RELATION_FIELDS where RDB$RELATION_NAME = :tableName and RDB$FIELD_NAME = :fieldName )~",
     ""},
    {"3.120",
     R"~(select relc.rdb$constraint_name, relc.rdb$index_name,ise.rdb$field_name, ise.rdb$field_position,relc2.rdb$relation_name,ise2.rdb$field_name,relc.rdb$relation_name from rdb$index_segments ise join rdb$relation_constraints relc on relc.rdb$index_name=ise.rdb$index_name join rdb$ref_constraints rec on rec.rdb$constraint_name=relc.rdb$constraint_name join rdb$relation_constraints relc2 on relc2.rdb$constraint_name=rec.rdb$const_name_uq join rdb$index_segments ise2 on relc2.rdb$index_name=ise2.rdb$index_name and ise2.rdb$field_position=ise.rdb$field_position where relc2.rdb$relation_name=:tableName order by relc.rdb$index_name, ise.rdb$field_position)~",
     ""},
    {"3.120",
     R"~(select ID, POSICION, NOMBRE_CAMPO_DET, NOMBRE_TABLA_CAB, NOMBRE_CAMPO_CAB, CONDICION, NOMBRE_TABLA_DET from Z_FKS_VIRTUALES where NOMBRE_TABLA_CAB = :tableName order by ID, POSICION )~",
     "ID POSICION NOMBRE_CAMPO_DET NOMBRE_TABLA_CAB NOMBRE_CAMPO_CAB CONDICION NOMBRE_TABLA_DET"},
    {"3.120",
     R"~(select a.RDB$FIELD_NAME from RDB$INDEX_SEGMENTS a join RDB$RELATION_CONSTRAINTS b on a.RDB$INDEX_NAME = b.RDB$INDEX_NAME where b.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' and b.RDB$RELATION_NAME = :tableName order by a.RDB$FIELD_POSITION )~",
     ""},
    {"3.126",
     R"~(select a.RDB$FIELD_NAME from RDB$INDEX_SEGMENTS a join RDB$RELATION_CONSTRAINTS b on a.RDB$INDEX_NAME = b.RDB$INDEX_NAME where b.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' and b.RDB$RELATION_NAME = :nombreTabla order by a.RDB$FIELD_POSITION )~",
     ""},
    {"3.126",
     R"~(select a.RDB$FIELD_NAME from RDB$INDEX_SEGMENTS a join RDB$RELATION_CONSTRAINTS b on a.RDB$INDEX_NAME = b.RDB$INDEX_NAME where b.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' and b.RDB$RELATION_NAME = :nomTabla order by a.RDB$FIELD_POSITION desc )~",
     ""},
    {"3.126",
     R"~(select ise.rdb$field_name, relc2.rdb$relation_name, ise2.rdb$field_name from rdb$index_segments ise join rdb$relation_constraints relc on relc.rdb$index_name=ise.rdb$index_name join rdb$ref_constraints rec on rec.rdb$constraint_name=relc.rdb$constraint_name join rdb$relation_constraints relc2 on relc2.rdb$constraint_name=rec.rdb$const_name_uq join rdb$index_segments ise2 on relc2.rdb$index_name=ise2.rdb$index_name and ise2.rdb$field_position=ise.rdb$field_position where relc.rdb$constraint_name = (   select max(relc3.rdb$constraint_name)   from rdb$relation_constraints relc3 join rdb$index_segments ise3 on relc3.rdb$index_name = ise3.rdb$index_name   where relc3.rdb$constraint_type = 'FOREIGN KEY'   and relc3.rdb$relation_name = :nomTabla   and ise3.rdb$field_name = :nomCampo   and not exists (select 1 from rdb$index_segments ise4                   where ise4.rdb$index_name = ise3.rdb$index_name                   and ise4.rdb$field_position > ise3.rdb$field_position)) order by ise.rdb$field_position )~",
     ""},
    {"3.142",
     R"~(select RDB$FIELD_NAME, RDB$FIELD_POSITION from RDB$RELATION_FIELDS where RDB$RELATION_NAME = :tableName UNION ALL select RDB$PARAMETER_NAME as RDB$FIELD_NAME, RDB$PARAMETER_NUMBER from RDB$PROCEDURE_PARAMETERS where RDB$PROCEDURE_NAME = :procName and RDB$PARAMETER_TYPE = 1 order by 2 )~",
     ""},
    {"3.142",
     R"~(select RDB$PARAMETER_NAME from RDB$PROCEDURE_PARAMETERS where RDB$PROCEDURE_NAME = :tableName and RDB$PARAMETER_TYPE = 0 order by RDB$PARAMETER_NUMBER )~",
     ""},
    {"4.101", R"~(select 1 from Z_FORM_TABLA where COD_FORM = :codForm and CODIGO = :codTabla )~", ""},
    {"4.101", R"~(select NOMBRE_TABLA_O_PROC from Z_TABLAS_TEMPORALES where NOMBRE_TABLA_TEMPORAL = :nombreTablaTemp)~",
     "NOMBRE_TABLA_O_PROC"},
    {"4.101",
     R"~(select 1 as tabTipo, dt.nombre, dt.descripcion, dt.gran_tabla, dt.proteger_no_nulo, dt.tree_view, dt.campo_filtrar, dt.separar_proc from z_dic_tablas dt where dt.nombre = :nombreTabla )~",
     "TABTIPO NOMBRE DESCRIPCION GRAN_TABLA PROTEGER_NO_NULO TREE_VIEW CAMPO_FILTRAR SEPARAR_PROC"},
    {"4.101",
     R"~(select rdb$field_name from rdb$relation_fields where rdb$relation_name = :nombreTabla union select rdb$parameter_name from rdb$procedure_parameters where rdb$procedure_name = :nombreTabla )~",
     ""},
    {"4.101", R"~(select * from z_get_dic_campos_ext(:nombreTabla, :nombreCampo, NULL, NULL) )~",
     "S_COD_AGRUP_CONSOLIDACION S_FILTRO_POR_DEFECTO"},
    {"4.101", R"~(select * from Z_FORM_CAMPO where COD_FORM = :codForm and COD_TABLA = :codTabla )~",
     "COD_FORM COD_TABLA NOMBRE_CAMPO VISIBLE POS_X POS_Y ANCHURA POSICION"},
    {"4.101",
     R"~(select 1 as tabTipo, dc.nombre_campo, dc.etiqueta, dc.descripcion, dc.anchura, dc.posicion, dc.solo_lectura,dc.visible, dc.valor_defecto, dc.ojear_tabla, dc.ojear_sql_select, rf.rdb$field_source, dc.refrescar, dc.filtro_por_defecto, dc.ojear_desc, dc.campo_etiqueta, cp.lectura, cp.escritura, cp.condicion, f.rdb$field_precision, f.rdb$field_scale, dc.min_nro_digitos, f.rdb$field_length, f.rdb$field_type, f.rdb$field_sub_type from rdb$relation_fields rf left join rdb$fields f on f.rdb$field_name = rf.rdb$field_source left join z_dic_campos dc on dc.nombre_tabla=rf.rdb$relation_name and dc.nombre_campo=rf.rdb$field_name left join z_campos_protegidos cp on cp.nombre_tabla=rf.rdb$relation_name and cp.nombre_campo=rf.rdb$field_name and usuario=user where rf.rdb$relation_name = :nombreTabla and rf.rdb$field_name = :nombreCampo union select 0 as tabTipo, dc.nombre_campo, dc.etiqueta, dc.descripcion, dc.anchura, dc.posicion, dc.solo_lectura,dc.visible, dc.valor_defecto, dc.ojear_tabla, dc.ojear_sql_select, pp.rdb$parameter_name,dc.refrescar, dc.filtro_por_defecto, dc.ojear_desc, dc.campo_etiqueta, cp.lectura, cp.escritura, cp.condicion, f.rdb$field_precision, f.rdb$field_scale, dc.min_nro_digitos, f.rdb$field_length, f.rdb$field_type, f.rdb$field_sub_type from rdb$procedure_parameters pp left join rdb$fields f on f.rdb$field_name = pp.rdb$field_source left join z_dic_campos dc on dc.nombre_tabla=pp.rdb$procedure_name and dc.nombre_campo=pp.rdb$parameter_name left join z_campos_protegidos cp on cp.nombre_tabla=pp.rdb$procedure_name and cp.nombre_campo=pp.rdb$parameter_name and usuario=user where pp.rdb$procedure_name = :nombreTabla and pp.rdb$parameter_name = :nombreCampo )~",
     "TABTIPO NOMBRE_CAMPO ETIQUETA DESCRIPCION ANCHURA POSICION SOLO_LECTURA VISIBLE VALOR_DEFECTO OJEAR_TABLA "
     "OJEAR_SQL_SELECT RDB$FIELD_SOURCE REFRESCAR FILTRO_POR_DEFECTO OJEAR_DESC CAMPO_ETIQUETA LECTURA ESCRITURA "
     "CONDICION"},
    {"4.102",
     R"~(select relc.rdb$index_name,ise.rdb$field_name, ise.rdb$field_position,relc2.rdb$relation_name,ise2.rdb$field_name from rdb$index_segments ise join rdb$relation_constraints relc on relc.rdb$index_name=ise.rdb$index_name join rdb$ref_constraints rec on rec.rdb$constraint_name=relc.rdb$constraint_name join rdb$relation_constraints relc2 on relc2.rdb$constraint_name=rec.rdb$const_name_uq join rdb$index_segments ise2 on relc2.rdb$index_name=ise2.rdb$index_name and ise2.rdb$field_position=ise.rdb$field_position where relc.rdb$relation_name=:NomTabla order by relc.rdb$index_name, ise.rdb$field_position)~",
     ""},
    {"4.102",
     R"~(select RDB$GENERATOR_NAME from RDB$GENERATORS where RDB$GENERATOR_NAME in ( 'GEN_CAB_ALBARAN_VENTA_NRO_ALBARAN', 'CAB_ALBARAN_VENTA_NRO_ALBARAN', 'GEN_CAB_ALBARAN_VENTA', 'CAB_ALBARAN_VENTA') )~",
     ""},
    {"4.102",
     R"~(select RDB$PROCEDURE_NAME from RDB$PROCEDURES where RDB$PROCEDURE_NAME in ( 'GEN_LIN_ALBARAN_VENTA_NRO_LINEA', 'LIN_ALBARAN_VENTA_NRO_LINEA', 'GEN_LIN_ALBARAN_VENTA') )~",
     ""},
    {"5.101", R"~(select S_PUERTO from UT_GET_PUERTOS_ESCUCHA)~", "S_PUERTO"},
    {"5.101",
     R"~(select a.NOMBRE, a.NOMBRE_CORTO, a.CIF_NIF, a.TELEFONO, a.CORREO_E, b.SERVIDOR_SMTP, b.SERVIDOR_SINC_TPV from EMPRESA a join EMPRESA_COMUNICACION b on a.CODIGO = b.CODIGO )~",
     "NOMBRE NOMBRE_CORTO CIF_NIF TELEFONO CORREO_E SERVIDOR_SMTP SERVIDOR_SINC_TPV"},
    {"5.101", R"~(delete from TPV_DATOS_CONEXION where ID_CONEXION = CURRENT_CONNECTION )~", ""},
    {"5.101", R"~(update TPV_DATOS_CONEXION set SIMULACION = :SIMULACION where ID_CONEXION = CURRENT_CONNECTION )~",
     ""},
    {"5.102", R"~(select * from Z_FORM where COD_APLICACION = :COD_APLICACION and CODIGO = :CODIGO )~",
     "COD_APLICACION CODIGO DESCRIPCION COD_FORM_TIPO ES_FIJO NOMBRE_CLASE"},
    {"5.102",
     R"~(update or insert into Z_FORM (COD_APLICACION, CODIGO, DESCRIPCION, COD_FORM_TIPO, ES_FIJO, NOMBRE_CLASE ) values ( :COD_APLICACION, :CODIGO, :DESCRIPCION, :COD_FORM_TIPO, 'S', :NOMBRE_CLASE) )~",
     ""},
    {"5.102", R"~(select CODIGO from Z_FORM_COMPONENT_TIPO where ES_MAIN_MENU = 'S' )~", "CODIGO"},
    {"5.102",
     R"~(select * from Z_FORM_COMPONENT where COD_APLICACION = :COD_APLICACION and COD_FORM = :COD_FORM and CODIGO = :CODIGO )~",
     "COD_APLICACION COD_FORM CODIGO DESCRIPCION PERTENECE_A COD_FORM_COMP_TIPO ES_FIJO ETIQUETA"},
    {"5.102",
     R"~(select * from Z_FORM_COMPONENT where COD_APLICACION = :COD_APLICACION and COD_FORM = :COD_FORM and ETIQUETA = :ETIQUETA and PERTENECE_A = :PERTENECE_A and COD_FORM_COMP_TIPO = :COD_FORM_COMP_TIPO )~",
     "COD_APLICACION COD_FORM CODIGO DESCRIPCION PERTENECE_A COD_FORM_COMP_TIPO ES_FIJO ETIQUETA"},
    {"5.102",
     R"~(update or insert into Z_FORM_COMPONENT (COD_APLICACION, COD_FORM, CODIGO, DESCRIPCION, PERTENECE_A, COD_FORM_COMP_TIPO, ES_FIJO, ETIQUETA ) values ( :COD_APLICACION, :COD_FORM, :CODIGO, :DESCRIPCION, :PERTENECE_A, :COD_FORM_COD_TIPO, 'S', :ETIQUETA) )~",
     ""},
    {"5.110", R"~(select * from Z_FORM_TABLA where COD_FORM = :COD_FORM )~",
     "COD_FORM CODIGO SQL NOMBRE_TABLA SOLO_LECTURA COD_FORM_POSICION COD_FORM_TABLA_TIPO NIVEL SQL_INSERT SQL_DELETE "
     "SQL_UPDATE SQL_REFRESH"},
    {"5.113",
     R"~(select a.ID, a.COD_APLICACION, a.COD_FORM, a.COD_FORM_COMPONENT, a.COMANDO_CRUDO, a.NOMBRE_TABLA, a.SQL, a.SOLO_LECTURA, a.MOSTRAR_TODO, b.ES_INFORME, b.ES_CABLINDET from Z_COMANDO a join Z_CONEXION c on ((a.COD_APLICACION = c.COD_APLICACION) or (a.COD_APLICACION is null)) and c.ID_CONEXION = CURRENT_CONNECTION left join Z_FORM_TIPO b on a.COD_FORM_TIPO = b.CODIGO order by a.ID )~",
     "ID COD_APLICACION COD_FORM COD_FORM_COMPONENT COMANDO_CRUDO NOMBRE_TABLA SQL SOLO_LECTURA MOSTRAR_TODO "
     "ES_INFORME ES_CABLINDET"},
    {"6.101",
     R"~(select a.EJEC_NOMBRE, a.EJEC_VERSION from EJECUTABLES a left join Z_CONTROL_VERSION b on a.DEPENDE_DE_VERSION = b.NOMBRE where upper(a.EJEC_NOMBRE) = :ejecNombre and ((a.DEPENDE_DE_VERSION is null) or (b.NOMBRE is not null)) )~",
     "EJEC_NOMBRE EJEC_VERSION"},
    {"6.104", R"~(select CODIGO from VW_TPV_INFORME_FR where CODIGO = :COD_INFORME )~", "CODIGO"},
    {"6.104", R"~(select max(CODIGO) as CODIGO from VW_TPV_INFORME_FR where ID_COMANDO = :ID_COMANDO )~", "CODIGO"},
    {"6.104", R"~(select CODIGO from VW_TPV_INFORME_FR where CODIGO like 'INF______' order by CODIGO desc )~",
     "CODIGO"},
    {"6.104",
     R"~(insert into VW_TPV_INFORME_FR (CODIGO, DESCRIPCION, ID_COMANDO) values (:CODIGO, :DESCRIPCION, :ID_COMANDO) )~",
     ""},
    {"6.104", R"~(select PLANTILLA from VW_TPV_INFORME_FR where CODIGO = :COD_INFORME )~", "PLANTILLA"},
    {"6.104", R"~(update VW_TPV_INFORME_FR set PLANTILLA = :PLANTILLA where CODIGO = :COD_INFORME )~", ""},
    {"6.107",
     R"~(select S_ORDEN, S_COD_DIC_DATO, S_NOMBRE, S_DESCRIPCION, S_TIPO, S_FIELD_SOURCE, S_MANDATO from OV_ALTER_TABLA_DATOS(:P_COD_PLANTILLA) )~",
     "S_ORDEN S_COD_DIC_DATO S_NOMBRE S_DESCRIPCION S_TIPO S_FIELD_SOURCE S_MANDATO"},
    {"6.107", R"~(select S_ORDEN, S_MANDATO from OV_GEN_PROC_IMPRES(:P_COD_PLANTILLA) )~", "S_ORDEN S_MANDATO"},
    {"6.107", R"~(EXECUTE PROCEDURE Z_ACTU_ETIQ_TABLA 'OV_IMPRES_REVDIA', 'Impresión Revisión diaria de equipo')~", ""},
    {"6.107", R"~(EXECUTE PROCEDURE Z_ACTU_ETIQ_CAMPO 'OV_IMPRES_REVDIA', 'P_NRO_DOC', 'Nº documento')~", ""},
    {"6.108",
     R"~(select A.NRO_LINEA, A.COD_DIC_DATO, B.MULTISELECT, B.TIPO, PV.NOMBRE_EN_BD as PROC_VALIDAR, PO.NOMBRE_EN_BD as PROC_OJEAR, A.NOMBRE, A.DESCRIPCION, P.S_LECTURA AS LECTURA, P.S_ESCRITURA AS ESCRITURA, A.REJILLA_LINEAS, A.PAGINA, A.COLUMNA, A.ANCHURA, A.ALTURA from OV_FORM_PLANTILLA_LIN A left join OV_LEER_PRIVS P on A.COD_DIC_DATO = P.S_COD_DIC_DATO left join OV_DIC_DATO B on A.COD_DIC_DATO = B.CODIGO left join OV_PROC PV on B.COD_PROC_VALIDAR = PV.CODIGO left join OV_PROC PO on B.COD_PROC_OJEAR = PO.CODIGO where A.COD_FORM_PLANTILLA = :COD_FORM_PLANTILLA and (A.PERTENECE_A = :PERTENECE_A or ((:PERTENECE_A = -1) and (A.PERTENECE_A is null))) order by 1)~",
     "NRO_LINEA COD_DIC_DATO MULTISELECT TIPO PROC_VALIDAR PROC_OJEAR NOMBRE DESCRIPCION LECTURA ESCRITURA "
     "REJILLA_LINEAS PAGINA COLUMNA ANCHURA ALTURA",
     "PERTENECE_A=-1"},
    {"6.108",
     R"~(select count(*), max(PERTENECE_A) from OV_FORM_PLANTILLA_DET where COD_FORM_PLANTILLA = :COD_FORM_PLANTILLA and NRO_LINEA_LIN = :NRO_LINEA_LIN )~",
     ""},
    {"6.108",
     R"~(delete from OV_TABLA_DATOS where SYS_NRO_DOC=:SYS_NRO_DOC and SYS_NRO_GRID=-1 and SYS_NRO_LINEA=-1 )~", ""},
    {"6.108",
     R"~(update OV_TABLA_DATOS set SYS_COD_PLANTILLA=:SYS_COD_PLANTILLA,SYS_COD_ACTIVO=:SYS_COD_ACTIVO,SYS_COD_CENTRO_ACTIVIDAD=:SYS_COD_CENTRO_ACTIVIDAD,SYS_COD_RECURSO=:SYS_COD_RECURSO,SYS_CONFIRMADO=:SYS_CONFIRMADO,SYS_REGISTRADO=:SYS_REGISTRADO,TEMPERATURA=:TEMPERATURA,OBSERVACIONES=:OBSERVACIONES where SYS_NRO_DOC=:OLD_SYS_NRO_DOC and SYS_NRO_GRID=-1 and SYS_NRO_LINEA=-1 )~",
     ""},
    {"6.108",
     R"~(delete from OV_TABLA_DATOS where SYS_NRO_DOC=:SYS_NRO_DOC and SYS_NRO_GRID=80000 and SYS_NRO_LINEA=:SYS_NRO_LINEA )~",
     ""},
    {"6.109",
     R"~(select S_COD_PLANTILLA, S_NOM_PLANTILLA, S_GRUPO_ESTAD_PLANTILLA from OV_SEL_FORM_CREAR order by S_COD_PLANTILLA)~",
     "S_COD_PLANTILLA S_NOM_PLANTILLA S_GRUPO_ESTAD_PLANTILLA"},
    {"6.111", R"~(select CODIGO, NOMBRE from OV_VISTA_GRANULARIDAD where MINUTOS_TOTAL <= 1440 )~", "CODIGO NOMBRE"},
    {"6.111",
     R"~(select S_NOMBRE_CAMPO, S_ETIQUETA, S_VISIBLE from OV_GEN_AGENDA('2000-01-01', 'OV_TURNO_LIN', :P_VISTA_GRANULARIDAD, 'N') )~",
     "S_NOMBRE_CAMPO S_ETIQUETA S_VISIBLE"},
    {"5.102", R"~(select CODIGO from Z_FORM_TIPO where ES_PRINCIPAL = 'S' )~", ""},
    {"5.102", R"~(select CODIGO from Z_FORM_TIPO where ES_INFORME = 'S' )~", ""},
    {"5.102", R"~(select CODIGO from Z_FORM_TIPO where ES_CABLINDET = 'S' )~", ""},
    {"5.102", R"~(select CODIGO from Z_FORM_TIPO where CODIGO = 'DIALOGO' )~", ""},
    {"5.102", R"~(select CODIGO from Z_FORM_TIPO where CODIGO = 'FORMULARIO' )~", ""},
    {"5.102",
     R"~(delete from Z_FORM_COMPONENT where COD_APLICACION = :COD_APLICACION and COD_FORM = :COD_FORM and PERTENECE_A is null and ES_FIJO = 'S' and CODIGO not in ('MAINMENU', 'SYS_FORMABRIR') )~",
     ""},
    {"5.102",
     R"~(delete from Z_FORM_COMPONENT where COD_APLICACION = :COD_APLICACION and COD_FORM = :COD_FORM and PERTENECE_A = :PERTENECE_A and ES_FIJO = 'S' and CODIGO not in ('ARCHIVO1', 'AYUDA1') )~",
     ""},
    {"4.102", R"~(execute procedure Z_GEN_SIGUIENTE :GENERADOR)~", "S_VALOR", "GENERADOR=GEN_CAB_ALBARAN_VENTA"},
    {"6.107", R"~(execute procedure Z_GEN_DICCIONARIO)~", ""},
    {"6.107",
     R"~(update Z_DIC_CAMPOS a set a.ETIQUETA = (select b.NOMBRE from OV_FORM_PLANTILLA_LIN b where b.COD_FORM_PLANTILLA = 'REVDIA' and b.COD_DIC_DATO = a.NOMBRE_CAMPO) where a.NOMBRE_TABLA = 'OV_TABLA_DATOS' and a.NOMBRE_CAMPO in (select c.COD_DIC_DATO from OV_FORM_PLANTILLA_LIN c where c.COD_FORM_PLANTILLA = 'REVDIA') )~",
     ""},
    {"6.108",
     R"~(select NRO_LINEA, VALOR, PERTENECE_A from OV_FORM_PLANTILLA_DET where COD_FORM_PLANTILLA = 'INCID' and NRO_LINEA_LIN = 20000)~",
     ""},
    {"6.108",
     R"~(select NRO_LINEA, VALOR from OV_FORM_PLANTILLA_DET where COD_FORM_PLANTILLA = 'REVDIA' and NRO_LINEA_LIN = 60000)~",
     ""},
    {"6.108",
     R"~(insert into OV_TABLA_DATOS (SYS_NRO_DOC,SYS_NRO_GRID,SYS_NRO_LINEA,SYS_COD_PLANTILLA) values (:SYS_NRO_DOC,-1,-1,'REVDIA') )~",
     "", "SYS_NRO_DOC=99"},
    {"6.110", R"~(EXECUTE PROCEDURE Z_ACTU_ETIQ_TABLA 'ALMACEN', 'Almacenes')~", ""},
    {"6.110", R"~(EXECUTE PROCEDURE Z_ACTU_ETIQ_CAMPO 'ALMACEN', 'NOMBRE', 'Nombre')~", ""},
    {"6.110",
     R"~(UPDATE Z_DIC_CAMPOS SET OJEAR_TABLA='CAB_ALBARAN_VENTA' WHERE NOMBRE_TABLA='CAB_ALBARAN_VENTA' AND NOMBRE_CAMPO='NRO_ALBARAN')~",
     ""},
    {"6.110",
     R"~(UPDATE Z_DIC_CAMPOS SET OJEAR_SQL_SELECT='CLI=Cliente' WHERE NOMBRE_TABLA='TERCERO' AND NOMBRE_CAMPO='TIPO')~",
     ""},
    {"6.110",
     R"~(UPDATE Z_DIC_CAMPOS SET AYUDA='Código del activo, por ejemplo ''COMP01''.' WHERE NOMBRE_TABLA='OV_ACTIVO' AND NOMBRE_CAMPO='CODIGO')~",
     ""},
    {"6.110",
     R"~(UPDATE Z_DIC_CAMPOS SET OJEAR_DESC='NOMBRE' WHERE NOMBRE_TABLA='OV_ACTIVO' AND NOMBRE_CAMPO='COD_CENTRO_ACTIVIDAD')~",
     ""},
    {"6.110",
     R"~(UPDATE Z_DIC_CAMPOS SET VISIBLE='S', SOLO_LECTURA='N' WHERE NOMBRE_TABLA='LIN_ALBARAN_VENTA' AND NOMBRE_CAMPO='DUMMY')~",
     ""},
    {"6.110", R"~(UPDATE Z_DIC_TABLAS set TREE_VIEW = '[COD_PADRE]\NOMBRE' where NOMBRE = 'OV_GRUPO_ESTAD_DIC_DATO')~",
     ""},
    {"3.105",
     R"~(select RDB$RELATION_ID   as recno, ''                     as schema_name, RDB$RELATION_NAME        as table_name, 0                        as table_type from RDB$RELATIONS where (RDB$SYSTEM_FLAG > 0) and (RDB$VIEW_BLR is not null) order by RDB$RELATION_NAME)~",
     "RECNO SCHEMA_NAME TABLE_NAME TABLE_TYPE"},
    {"3.105",
     R"~(select RDB$RELATION_ID   as recno, ''                     as schema_name, RDB$RELATION_NAME        as table_name, 0                        as table_type from RDB$RELATIONS where (RDB$SYSTEM_FLAG > 0) and (RDB$VIEW_BLR is null) order by RDB$RELATION_NAME)~",
     "RECNO SCHEMA_NAME TABLE_NAME TABLE_TYPE"},
    {"6.108",
     R"~(select SYS_NRO_DOC,SYS_COD_PLANTILLA,SYS_COD_ACTIVO,SYS_NOM_ACTIVO,SYS_COD_CENTRO_ACTIVIDAD,SYS_NOM_CENTRO_ACTIVIDAD,SYS_COD_RECURSO,SYS_NOM_RECURSO, SYS_CONFIRMADO,SYS_REGISTRADO,TEMPERATURA,PRESION,NIVEL_ACEITE from OV_TABLA_DATOS where SYS_COD_PLANTILLA = 'REVDIA' and SYS_NRO_GRID = -1 and SYS_NRO_LINEA = -1 order by 1 )~",
     "SYS_NRO_DOC SYS_COD_PLANTILLA SYS_COD_ACTIVO SYS_NOM_ACTIVO SYS_COD_CENTRO_ACTIVIDAD SYS_NOM_CENTRO_ACTIVIDAD "
     "SYS_COD_RECURSO SYS_NOM_RECURSO SYS_CONFIRMADO SYS_REGISTRADO TEMPERATURA PRESION NIVEL_ACEITE"},
    {"6.108",
     R"~(select SYS_NRO_DOC,SYS_COD_PLANTILLA,SYS_COD_ACTIVO,SYS_NOM_ACTIVO,SYS_COD_CENTRO_ACTIVIDAD,SYS_NOM_CENTRO_ACTIVIDAD,SYS_COD_RECURSO,SYS_NOM_RECURSO, SYS_CONFIRMADO,SYS_REGISTRADO,TEMPERATURA,PRESION,NIVEL_ACEITE from OV_TABLA_DATOS where SYS_NRO_DOC=:SYS_NRO_DOC and SYS_NRO_GRID=-1 and SYS_NRO_LINEA=-1 )~",
     "SYS_NRO_DOC SYS_COD_PLANTILLA SYS_COD_ACTIVO SYS_NOM_ACTIVO SYS_COD_CENTRO_ACTIVIDAD SYS_NOM_CENTRO_ACTIVIDAD "
     "SYS_COD_RECURSO SYS_NOM_RECURSO SYS_CONFIRMADO SYS_REGISTRADO TEMPERATURA PRESION NIVEL_ACEITE"},
    {"6.108",
     R"~(select SYS_NRO_DOC,SYS_NRO_LINEA,SYS_COD_PLANTILLA,SYS_COD_ACTIVO,SYS_NOM_ACTIVO,SYS_COD_CENTRO_ACTIVIDAD,SYS_NOM_CENTRO_ACTIVIDAD,SYS_COD_RECURSO,SYS_NOM_RECURSO, SYS_CONFIRMADO,SYS_REGISTRADO,HORA_MEDIDA,LECTURA_CONTADOR from OV_TABLA_DATOS where SYS_NRO_DOC = :SYS_NRO_DOC and SYS_NRO_GRID = 80000 order by SYS_NRO_LINEA )~",
     "SYS_NRO_DOC SYS_NRO_LINEA SYS_COD_PLANTILLA SYS_COD_ACTIVO SYS_NOM_ACTIVO SYS_COD_CENTRO_ACTIVIDAD "
     "SYS_NOM_CENTRO_ACTIVIDAD SYS_COD_RECURSO SYS_NOM_RECURSO SYS_CONFIRMADO SYS_REGISTRADO HORA_MEDIDA "
     "LECTURA_CONTADOR",
     "SYS_NRO_DOC=1"},
    {"6.108",
     R"~(insert into OV_TABLA_DATOS (SYS_NRO_DOC,SYS_NRO_GRID,SYS_NRO_LINEA,SYS_COD_PLANTILLA,HORA_MEDIDA,LECTURA_CONTADOR) values (:SYS_NRO_DOC,80000,:SYS_NRO_LINEA,'REVDIA',:HORA_MEDIDA,:LECTURA_CONTADOR) )~",
     "", "SYS_NRO_DOC=1;SYS_NRO_LINEA=30000;HORA_MEDIDA=16:00;LECTURA_CONTADOR=1528.5"},
    {"6.108",
     R"~(select SYS_NRO_DOC,SYS_NRO_GRID,SYS_NRO_LINEA,SYS_COD_PLANTILLA,SYS_COD_ACTIVO,SYS_NOM_ACTIVO,SYS_COD_CENTRO_ACTIVIDAD,SYS_NOM_CENTRO_ACTIVIDAD,SYS_COD_RECURSO,SYS_NOM_RECURSO, SYS_CONFIRMADO,SYS_REGISTRADO,HORA_MEDIDA,LECTURA_CONTADOR from OV_TABLA_DATOS where SYS_NRO_DOC=:SYS_NRO_DOC and SYS_NRO_GRID=80000 and SYS_NRO_LINEA=:SYS_NRO_LINEA )~",
     "SYS_NRO_DOC SYS_NRO_GRID SYS_NRO_LINEA SYS_COD_PLANTILLA SYS_COD_ACTIVO SYS_NOM_ACTIVO SYS_COD_CENTRO_ACTIVIDAD "
     "SYS_NOM_CENTRO_ACTIVIDAD SYS_COD_RECURSO SYS_NOM_RECURSO SYS_CONFIRMADO SYS_REGISTRADO HORA_MEDIDA "
     "LECTURA_CONTADOR",
     "SYS_NRO_DOC=1"},
};

// Runs sql in the session with the demo values of its markers; the column names it gives.
QStringList RunWithDemoValues(Session& session, const StatementCase& c) {
  // Per-case marker values that take priority over the demo table for this run only. The map is
  // built fresh on each call, so one case's overrides never carry into the next.
  Values overrides;
  // "PERTENECE_A=-1" gives the key PERTENECE_A, the text before the first '=', and the value "-1",
  // everything from the second field on. SkipEmptyParts makes an empty values field, or a trailing
  // ';', add nothing.
  for (const QString& pair : c.values.split(';', Qt::SkipEmptyParts))
    overrides.insert(pair.section('=', 0, 0), pair.section('=', 1));
  // Preparing first makes the parameter list available to the loop below. The same statement
  // object is then executed and read from.
  auto statement = session.Prepare(c.sql);
  // Parameter descriptors of the prepared statement. Count() gives how many there are; for a
  // statement without markers, such as the select from Z_CONTROL_VERSION, the binding loop does
  // nothing.
  TIBSQLDA* params = statement->Params();
  // Visits each parameter by position and binds it by its name. A parameter named in neither table
  // still gets an explicit null rather than being skipped.
  for (int i = 0; i < params->Count(); ++i) {
    TIBSQLVAR* param = params->Vars(i);
    // Upper-casing lets markers written in any case find their entry. :tableName looks up
    // TABLENAME and :nombreTabla looks up NOMBRETABLA, both giving CAB_ALBARAN_VENTA. :NomTabla
    // becomes NOMTABLA, which the demo table lacks, so it is bound to null.
    const QString name = param->Name().toUpper();
    // An override wins over the demo value: for SYS_NRO_DOC the demo table gives "2", but a case
    // with "SYS_NRO_DOC=1" binds "1". With neither, the lookup yields a null string, which the
    // next step turns into SQL null. Both lookups use only the name, so any entries Params reports
    // for a marker written twice, as :tableName in the union over RDB$RELATIONS and
    // RDB$PROCEDURES, all get the same value.
    const QString value = overrides.value(name, DemoMarkerValues().value(name));
    // Only a null string means "no value". Any text, even "16:00" or "1528.5", is passed as a
    // string, and SetAsString is left to fit it to the parameter's type.
    if (value.isNull())
      param->SetIsNull(true);
    else
      param->SetAsString(value);
  }
  // Runs the statement. For selects, every row is then fetched until Eof, so rows are actually
  // read and any failure raised while fetching falls inside the caller's ErrorOf. Statements of
  // any other type, such as insert, update and delete, skip the loop and are only executed.
  statement->ExecQuery();
  while (statement->SQLType() == SQLSelect && !statement->Eof()) statement->Next();
  // Names of the result columns, read after the run. For a statement with no result columns the
  // list stays empty, and only an empty expectation passes.
  QStringList columns;
  // Field names are upper-cased so expectations can be written in upper case whatever case the
  // statement's aliases use. For example, the alias tabTipo is expected as TABTIPO, and the
  // unaliased count(*) as COUNT. The Z_GEN_SIGUIENTE case is checked the same way and expects
  // S_VALOR among these names.
  for (int i = 0; i < statement->Current()->Count(); ++i) columns << statement->Fields(i)->Name().toUpper();
  return columns;
}

// The expected names appear among the columns in their order.
bool InOrder(const QStringList& columns, const QStringList& expected) {
  // at is the position to search from. After each match it moves one past the match, so the next
  // expected name must come later. With columns A B C D and expected B D, B is found at 1, the
  // search resumes at 2, D is found at 3, and the result is true. With expected D B, D is found at
  // 3, B is then searched from 4, indexOf gives -1 and the result is false.
  int at = 0;
  for (const QString& name : expected) {
    // indexOf from at finds the first occurrence at or after it, so extra columns between matches
    // are allowed. An expected name listed twice needs two occurrences in the columns.
    at = columns.indexOf(name, at);
    // A missing name ends the check at once; later expected names are not searched.
    if (at < 0) return false;
    // Stepping past the match keeps one column from satisfying two expected names.
    ++at;
  }
  // An empty expected list returns true without looking at the columns. That is how cases with an
  // empty columns field check only that the statement runs.
  return true;
}

// Fixture that adds nothing to DemoDatabase, so TEST_F gets DemoDatabase's setup and its database_
// member under this test's name.
class Statements : public DemoDatabase {};

// One test covers every case rather than one test per statement. The cases stay distinguishable
// because each failure carries the scoped trace set below.
TEST_F(Statements, PrepareRunAndGiveTheirColumns) {
  // A single session over the demo database, shared by all cases and destroyed when the test body
  // ends.
  Session session(*database_);
  // Cases run in array order, each in the same session as the ones before it.
  for (const StatementCase& c : kStatements) {
    // Trace text such as "3.101: select * from Z_CONTROL_VERSION order by NOMBRE desc" is attached
    // to any failure inside this iteration and removed at its end. left(120) cuts long statements
    // to their first 120 characters and leaves shorter ones whole.
    SCOPED_TRACE(QString("%1: %2").arg(c.part, c.sql.left(120)).toStdString());
    // Declared outside the lambda and captured by reference, so the names survive the ErrorOf
    // call. If the run stops before returning, the list stays empty, and a case with expected
    // names then also fails the InOrder check below.
    QStringList columns;
    // ErrorOf runs the lambda and gives back the text of its failure. The test treats an empty
    // text as success of the whole chain: prepare, binding, execution and fetching.
    const QString error = ErrorOf([&] { columns = RunWithDemoValues(session, c); });
    // EXPECT rather than ASSERT lets the loop go on, so one run reports every failing statement
    // instead of stopping at the first.
    EXPECT_EQ(error, "");
    // Expected names are split on blanks with empty parts skipped, so an empty field gives an
    // empty list and passes. On failure, the actual column names are printed after the message,
    // joined with blanks, for comparison with the case's field.
    EXPECT_TRUE(InOrder(columns, c.columns.split(' ', Qt::SkipEmptyParts))) << columns.join(' ').toStdString();
  }
}

}  // namespace
}  // namespace ov::test
