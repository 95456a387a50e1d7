// The procedures of the schema: their signatures as the catalogue has them, and what each one does
// on the demo data.

#include <algorithm>

#include "test_db_support.h"

namespace ov::test {
namespace {

// One procedure as the test expects the catalogue to describe it. The inputs and outputs are
// compared with the text that Joined builds from kParameterTypes, so they must use that query's
// spelling, such as BLOB0 for a blob of sub type 0, or NUMERIC(15,2) for a scaled integer. They
// are empty when the procedure has no parameters of that kind.
struct Signature {
  const char* name;
  bool selectable;  // read with SELECT (SUSPEND in its source), else run with EXECUTE PROCEDURE
  QString inputs;   // "NAME TYPE, ..." in order
  // Same "NAME TYPE, ..." form as inputs, in parameter order, or empty when nothing is returned.
  QString outputs;
};

// The second check in SignaturesAndKindAsTheProgramCallsThem fails for any non-system procedure
// missing here, unless its name starts with OV_IMPRES_. A procedure added to the schema therefore
// needs an entry.
const Signature kSignatures[] = {
    {"DIVIDE_CADENA_LARGA", true, "P_CADENA VARCHAR(32000)", "S_SUBCADENA VARCHAR(1024)"},
    {"OV_AGENDA_DEVUELVE", false,
     "P_VALOR_CLAVE VARCHAR(10), P_VISTA_GRANULARIDAD VARCHAR(10), P_NUEVAS VARCHAR(2880), P_ANTIGUAS VARCHAR(2880)",
     ""},
    {"OV_AGENDA_ESCRIBE", false,
     "P_FECHA_DESDE DATE, P_NOMBRE_TABLA VARCHAR(31), P_VISTA_GRANULARIDAD VARCHAR(10), P_VALOR_CLAVE VARCHAR(10), "
     "P_CELDAS VARCHAR(2880)",
     ""},
    {"OV_ALTER_TABLA_DATOS", true, "P_COD_PLANTILLA VARCHAR(10)",
     "S_ORDEN CHAR(1), S_COD_DIC_DATO VARCHAR(31), S_NOMBRE VARCHAR(60), S_DESCRIPCION VARCHAR(200), S_TIPO "
     "VARCHAR(10), S_FIELD_SOURCE VARCHAR(31), S_MANDATO VARCHAR(1000)"},
    {"OV_COLUMNAS_DATOS", true, "P_COD_PLANTILLA VARCHAR(10)", "S_COLUMNA VARCHAR(31), S_DEFECTO VARCHAR(1000)"},
    {"OV_GEN_VISTA_DATOS", true, "P_COD_PLANTILLA VARCHAR(10)", "S_SENTENCIA INTEGER, S_LINEA VARCHAR(1000)"},
    {"OV_GEN_AGENDA", true,
     "P_FECHA_DESDE DATE, P_NOMBRE_TABLA VARCHAR(31), P_VISTA_GRANULARIDAD VARCHAR(10), P_SOLO_COLUMNAS CHAR(1)",
     "S_NOMBRE_CAMPO VARCHAR(31), S_ETIQUETA VARCHAR(10), S_VISIBLE CHAR(1)"},
    {"OV_GEN_PROC_IMPRES", true, "P_COD_PLANTILLA VARCHAR(10)", "S_ORDEN CHAR(1), S_MANDATO VARCHAR(1000)"},
    {"OV_GEN_TABLA_DATOS_COD", false, "P_COD_PLANTILLA VARCHAR(10)", "S_NRO_DOC INTEGER"},
    {"OV_INF_ALBARANES", true, "P_FECHA_DESDE DATE, P_FECHA_HASTA DATE, P_SIMULACION INTEGER",
     "NRO_ALBARAN INTEGER, FECHA_DEVENGO DATE, TIPO_TERCERO VARCHAR(3), COD_TERCERO VARCHAR(10), RAZON_SOCIAL "
     "VARCHAR(100), NRO_LINEAS INTEGER, BASE_TOTAL NUMERIC(15,2)"},
    {"OV_ITEMS_PLANTILLA", true, "P_COD_PLANTILLA VARCHAR(10)",
     "S_COD_DIC_DATO VARCHAR(31), S_NOMBRE VARCHAR(60), S_DESCRIPCION VARCHAR(200), S_TIPO VARCHAR(10), S_TIPO_COLUMNA "
     "VARCHAR(31), S_NRO_GRID INTEGER"},
    {"OV_LEER_PRIVS", true, "", "S_COD_DIC_DATO VARCHAR(31), S_LECTURA CHAR(1), S_ESCRITURA CHAR(1)"},
    {"OV_OJEAR_ACTIVO", true, "P_SYS_NRO_DOC INTEGER, P_NOMBRE_CAMPO VARCHAR(31)",
     "CODIGO VARCHAR(10), NOMBRE VARCHAR(60)"},
    {"OV_OJEAR_REPUESTO", true, "P_SYS_NRO_DOC INTEGER, P_NOMBRE_CAMPO VARCHAR(31)",
     "CODIGO VARCHAR(20), DESCRIPCION VARCHAR(200)"},
    {"OV_PERMISO_CLAVES", true, "P_NOMBRE_TABLA VARCHAR(31)", "S_CODIGO VARCHAR(20)"},
    {"OV_SEL_FORM_CREAR", true, "",
     "S_COD_PLANTILLA VARCHAR(10), S_NOM_PLANTILLA VARCHAR(60), S_GRUPO_ESTAD_PLANTILLA VARCHAR(10)"},
    {"OV_SEL_FORM_LEER", true, "",
     "S_NRO_DOC INTEGER, S_COD_PLANTILLA VARCHAR(10), S_NOM_PLANTILLA VARCHAR(60), S_GRUPO_ESTAD VARCHAR(10), "
     "S_COD_ACTIVO VARCHAR(10), S_NOM_ACTIVO VARCHAR(60), S_COD_CENTRO_ACTIVIDAD VARCHAR(10), S_NOM_CENTRO_ACTIVIDAD "
     "VARCHAR(60), S_COD_RECURSO VARCHAR(10), S_NOM_RECURSO VARCHAR(60), S_CONFIRMADO CHAR(1), S_REGISTRADO CHAR(1)"},
    {"OV_VALIDAR_RANGO", true,
     "P_SYS_NRO_DOC INTEGER, P_SYS_NRO_GRID INTEGER, P_SYS_NRO_LINEA INTEGER, P_NOMBRE_CAMPO VARCHAR(31)",
     "S_VALIDO CHAR(1), S_MENSAJE VARCHAR(200)"},
    {"UT_GET_PUERTOS_ESCUCHA", true, "", "S_PUERTO INTEGER"},
    {"Z_ACTU_ETIQ_CAMPO", false, "P_NOMBRE_TABLA VARCHAR(31), P_NOMBRE_CAMPO VARCHAR(31), P_ETIQUETA VARCHAR(60)", ""},
    {"Z_ACTU_ETIQ_TABLA", false, "P_NOMBRE_TABLA VARCHAR(31), P_DESCRIPCION VARCHAR(100)", ""},
    {"Z_ACTU_GEN_SIGUIENTE", false, "", ""},
    {"Z_CLAVE_TOMADA", false, "P_GENERADOR VARCHAR(63)", ""},
    {"Z_FORM_COMP_ARREGLAR", false, "P_COD_APLICACION VARCHAR(10), P_COD_FORM VARCHAR(60)", ""},
    {"Z_FORM_COMP_BORRA", false, "P_COD_APLICACION VARCHAR(10), P_COD_FORM VARCHAR(60), P_CODIGO VARCHAR(60)", ""},
    {"Z_FORM_COMP_REGISTRA", false,
     "P_COD_APLICACION VARCHAR(10), P_COD_FORM VARCHAR(60), P_CODIGO VARCHAR(60), P_DESCRIPCION VARCHAR(60), "
     "P_PERTENECE_A VARCHAR(60), P_COD_FORM_COMP_TIPO VARCHAR(10), P_ETIQUETA VARCHAR(60)",
     ""},
    {"Z_FORM_REGISTRA", false,
     "P_COD_APLICACION VARCHAR(10), P_CODIGO VARCHAR(60), P_DESCRIPCION VARCHAR(60), P_COD_FORM_TIPO VARCHAR(10), "
     "P_NOMBRE_CLASE VARCHAR(60)",
     ""},
    {"Z_GEN_DICCIONARIO", false, "", ""},
    {"Z_GEN_SIGUIENTE", false, "P_GENERADOR VARCHAR(63)", "S_VALOR BIGINT"},
    {"Z_GET_DIC_CAMPOS_EXT", true,
     "P_NOMBRE_TABLA VARCHAR(31), P_NOMBRE_CAMPO VARCHAR(31), P_USUARIO VARCHAR(31), P_COD_APLICACION VARCHAR(10)",
     "S_COD_AGRUP_CONSOLIDACION VARCHAR(10), S_FILTRO_POR_DEFECTO VARCHAR(200)"},
    {"Z_GET_MENUS", true, "P_COD_APLICACION VARCHAR(10)",
     "S_COD_FORM VARCHAR(60), S_NOMBRE_CLASE VARCHAR(60), S_COD_FORM_COMP VARCHAR(60), S_COD_FORM_COMP_TIPO "
     "VARCHAR(10), S_PERTENECE_A VARCHAR(60), S_RAIZ VARCHAR(60), S_ORDEN INTEGER, S_ETIQUETA VARCHAR(60), "
     "S_ID_COMANDO INTEGER, S_ES_FIJO CHAR(1), S_VISIBLE CHAR(1), S_SHORTCUT VARCHAR(30)"},
    {"Z_REGISTRA_DEPURACION", false, "OBJETO VARCHAR(60), TEXTO VARCHAR(255)", ""},
    {"Z_REG_DEL_VALOR", false,
     "CLAVE_ROOT VARCHAR(40), USUARIO VARCHAR(63), ESTACION VARCHAR(255), CLAVE VARCHAR(254), NOMBRE_VALOR VARCHAR(60)",
     ""},
    {"Z_REG_GET_VALOR", true,
     "CLAVE_ROOT VARCHAR(40), USUARIO VARCHAR(63), ESTACION VARCHAR(255), CLAVE VARCHAR(254), NOMBRE_VALOR VARCHAR(60)",
     "S_VAL_INTEGER INTEGER, S_VAL_DOUBLE DOUBLE, S_VAL_TIMESTAMP TIMESTAMP, S_VAL_STRING VARCHAR(4000), S_VAL_BLOB "
     "BLOB0"},
    {"Z_REG_PARTES", true, "USUARIO VARCHAR(63), ESTACION VARCHAR(255)",
     "S_USUARIO VARCHAR(63), S_ESTACION VARCHAR(255)"},
    {"Z_REG_SET_VALOR", false,
     "CLAVE_ROOT VARCHAR(40), USUARIO VARCHAR(63), ESTACION VARCHAR(255), CLAVE VARCHAR(254), NOMBRE_VALOR "
     "VARCHAR(60), VAL_INTEGER INTEGER, VAL_DOUBLE DOUBLE, VAL_TIMESTAMP TIMESTAMP, VAL_STRING VARCHAR(4000), VAL_BLOB "
     "BLOB0",
     ""},
    {"Z_SET_CONEXION", false,
     "P_COD_APLICACION VARCHAR(10), P_ID_CONEXION INTEGER, P_PUERTO INTEGER, P_ESTACION VARCHAR(63), P_USUARIO_SO "
     "VARCHAR(63), P_SIMULACION SMALLINT",
     "S_ID_CONEXION INTEGER, S_AVISO VARCHAR(255), S_ES_ADMIN CHAR(1)"},
};

// The type of each parameter as "NAME TYPE", by kind (0 inputs, 1 outputs) and in order.
const char* const kParameterTypes = R"(
select trim(p.RDB$PARAMETER_NAME) || ' ' ||
  case f.RDB$FIELD_TYPE
    when 7 then iif(f.RDB$FIELD_SCALE < 0, 'NUMERIC(' || f.RDB$FIELD_PRECISION || ',' || (-f.RDB$FIELD_SCALE) || ')', 'SMALLINT')
    when 8 then iif(f.RDB$FIELD_SCALE < 0, 'NUMERIC(' || f.RDB$FIELD_PRECISION || ',' || (-f.RDB$FIELD_SCALE) || ')', 'INTEGER')
    when 16 then iif(f.RDB$FIELD_SCALE < 0, 'NUMERIC(' || f.RDB$FIELD_PRECISION || ',' || (-f.RDB$FIELD_SCALE) || ')', 'BIGINT')
    when 27 then 'DOUBLE' when 12 then 'DATE' when 13 then 'TIME' when 35 then 'TIMESTAMP'
    when 14 then 'CHAR(' || f.RDB$CHARACTER_LENGTH || ')' when 37 then 'VARCHAR(' || f.RDB$CHARACTER_LENGTH || ')'
    when 261 then 'BLOB' || f.RDB$FIELD_SUB_TYPE else 'TYPE' || f.RDB$FIELD_TYPE end
from RDB$PROCEDURE_PARAMETERS p join RDB$FIELDS f on f.RDB$FIELD_NAME = p.RDB$FIELD_SOURCE
where p.RDB$PROCEDURE_NAME = :NAME and p.RDB$PARAMETER_TYPE = :KIND
order by p.RDB$PARAMETER_NUMBER)";

// Keeps only the first column of each row and joins those values with ", ". No rows give "", which
// matches a Signature with no parameters of that kind. For example, rows "P_FECHA_DESDE DATE" and
// "P_FECHA_HASTA DATE" give "P_FECHA_DESDE DATE, P_FECHA_HASTA DATE".
QString Joined(const Rows& rows) {
  QStringList items;
  for (const Row& row : rows) items << row.first();
  return items.join(", ");
}

// Adds nothing to DemoDatabase. Every test below opens its sessions on the database_ it provides.
class Procedures : public DemoDatabase {};

// Compares each kSignatures entry with the catalogue, then checks the reverse: every user
// procedure in the catalogue has an entry.
TEST_F(Procedures, SignaturesAndKindAsTheProgramCallsThem) {
  Session session(*database_);
  QStringList listed;
  for (const Signature& s : kSignatures) {
    // Puts the procedure's name on any failure raised inside this pass of the loop.
    SCOPED_TRACE(s.name);
    listed << s.name;
    // KIND 0 selects input parameters and KIND 1 output parameters, each in RDB$PARAMETER_NUMBER
    // order.
    EXPECT_EQ(Joined(session.Query(kParameterTypes, {{"NAME", s.name}, {"KIND", "0"}})), s.inputs);
    EXPECT_EQ(Joined(session.Query(kParameterTypes, {{"NAME", s.name}, {"KIND", "1"}})), s.outputs);
    // The stored source text of the procedure is what decides whether it counts as selectable.
    const QString source = session.Value(
        "select RDB$PROCEDURE_SOURCE from RDB$PROCEDURES where RDB$PROCEDURE_NAME = :NAME", {{"NAME", s.name}});
    // Any occurrence of SUSPEND counts, in any case and anywhere in the source. A procedure that
    // only mentions it in text would still be taken as selectable.
    EXPECT_EQ(source.contains("SUSPEND", Qt::CaseInsensitive), s.selectable);
  }
  // Every procedure of the schema is listed; the print procedures of templates are generated.
  for (const Row& row :
       session.Query("select trim(RDB$PROCEDURE_NAME) from RDB$PROCEDURES where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
                     "and RDB$PROCEDURE_NAME not starting with 'OV_IMPRES_'"))
    EXPECT_TRUE(listed.contains(row.first())) << row.first().toStdString();
}

// Outputs are read as variants (no BIGINT but the key of Z_GEN_SIGUIENTE, which the program reads as
// text, as gen_id gives it) and stand where a domain name would set input flags.
TEST_F(Procedures, NoBigintOutputAndNoFlagSettingOutputName) {
  // Both queries must return no rows. Any row found names the procedure and parameter that break
  // the rule.
  Session session(*database_);
  // Finds output parameters whose names start with NUM or GEN.
  EXPECT_EQ(session.Query("select RDB$PROCEDURE_NAME, RDB$PARAMETER_NAME from RDB$PROCEDURE_PARAMETERS "
                          "where RDB$PARAMETER_TYPE = 1 and coalesce(RDB$SYSTEM_FLAG, 0) = 0 and "
                          "(RDB$PARAMETER_NAME starting with 'NUM' or RDB$PARAMETER_NAME starting with 'GEN')"),
            Rows{});
  // Field type 16 with scale 0 is a plain BIGINT. A NUMERIC held in the same type has a negative
  // scale, so OV_INF_ALBARANES's BASE_TOTAL does not match. Z_GEN_SIGUIENTE is the one procedure
  // allowed a BIGINT output.
  EXPECT_EQ(session.Query("select p.RDB$PROCEDURE_NAME, p.RDB$PARAMETER_NAME from RDB$PROCEDURE_PARAMETERS p "
                          "join RDB$FIELDS f on f.RDB$FIELD_NAME = p.RDB$FIELD_SOURCE "
                          "where p.RDB$PARAMETER_TYPE = 1 and f.RDB$FIELD_TYPE = 16 and f.RDB$FIELD_SCALE = 0 "
                          "and p.RDB$SYSTEM_FLAG = 0 and p.RDB$PROCEDURE_NAME <> 'Z_GEN_SIGUIENTE'"),
            Rows{});
}

// Runs small read-only procedures on the demo data, then two procedures that write, checking what
// each leaves behind.
TEST_F(Procedures, SmallProceduresOnTheDemoData) {
  // Each case is one SELECT and the exact text its result must render to.
  struct Case {
    QString sql, expected;  // the rows, their values joined by '|', the rows by ' / '
  } cases[] = {
      {"select first 3 S_PUERTO from UT_GET_PUERTOS_ESCUCHA", "15100 / 15101 / 15102"},
      {"select S_NRO_DOC, S_COD_PLANTILLA, S_NOM_ACTIVO, S_NOM_CENTRO_ACTIVIDAD, S_CONFIRMADO from OV_SEL_FORM_LEER",
       "3|INCID|Torno CNC|Taller central|S / 1|REVDIA|Compresor de tornillo 15 kW|Taller central|S / "
       "2|REVDIA|Carretilla elevadora eléctrica|Nave de montaje|N"},
      {"select S_COD_PLANTILLA, S_NOM_PLANTILLA, S_GRUPO_ESTAD_PLANTILLA from OV_SEL_FORM_CREAR",
       "INCID|Parte de incidencia|CORR / REVDIA|Revisión diaria de equipo|PREV"},
      {"select CODIGO from OV_OJEAR_ACTIVO(2, 'EQUIPO_AUXILIAR')", "CALD01 / CARR01 / PUENTE1"},
      {"select count(*) from OV_OJEAR_ACTIVO(99, 'EQUIPO_AUXILIAR')", "6"},
      {"select first 2 CODIGO, DESCRIPCION from OV_OJEAR_REPUESTO(3, 'REPUESTO')",
       "ACEITE-5L|Aceite hidráulico 5 l / CORREA-A42|Correa trapezoidal A42"},
      {"select S_USUARIO, S_ESTACION from Z_REG_PARTES('', '')", "SYSDBA|LOCAL"},
  };
  Session session(*database_);
  for (const Case& c : cases) {
    QStringList rows;
    // Joins one row's values with '|'. The rows are then joined with " / ", so "select S_USUARIO,
    // S_ESTACION from Z_REG_PARTES('', '')" must render as "SYSDBA|LOCAL".
    for (const Row& row : session.Query(c.sql)) rows << row.join('|');
    EXPECT_EQ(rows.join(" / "), c.expected) << c.sql.toStdString();
  }

  // The text carries a non-ASCII letter, so the check that follows also covers the character set
  // on the way in and out.
  session.Exec("execute procedure Z_REGISTRA_DEPURACION (:objeto, :texto) ", {{"objeto", "Prueba"}, {"texto", "Año"}});
  // Expects exactly one row, so the log starts empty on the demo data. The procedure fills USUARIO
  // with the session's user.
  EXPECT_EQ(session.Query("select USUARIO, OBJETO, TEXTO from Z_DEPURACION"), (Rows{{"SYSDBA", "Prueba", "Año"}}));

  // Clearing ORDEN gives Z_FORM_COMP_ARREGLAR a component to repair. After the call it must read
  // 0.
  session.Exec("update Z_FORM_COMPONENT set ORDEN = null where CODIGO = 'AYUDA1'");
  session.Exec("execute procedure Z_FORM_COMP_ARREGLAR 'OVANTA', 'FORMPRINCIPAL'");
  EXPECT_EQ(session.Value("select ORDEN from Z_FORM_COMPONENT where CODIGO = 'AYUDA1'"), "0");
  // After the repair, the test expects exactly one form to carry a registration date.
  EXPECT_EQ(session.Value("select count(*) from Z_FORM where FECHA_REGISTRO is not null"), "1");
}

// The dictionary follows the catalogue: new objects and columns get rows, gone ones lose them,
// values set by hand stay.
TEST_F(Procedures, DictionaryGeneration) {
  // Adds a table, changes it and drops it. After each step Z_GEN_DICCIONARIO runs again and the
  // dictionary rows are checked.
  Session session(*database_);
  session.ExecText("create table W_PRUEBA (A integer, B varchar(10))");
  // The DDL is committed before the dictionary procedure reads the catalogue.
  session.Commit();
  session.Exec("execute procedure Z_GEN_DICCIONARIO");
  // FIELD_POSITION starts at 0, so A is 0 and B is 1.
  EXPECT_EQ(session.Query("select NOMBRE_CAMPO, FIELD_POSITION from Z_DIC_CAMPOS where NOMBRE_TABLA = 'W_PRUEBA' "
                          "order by 1"),
            (Rows{{"A", "0"}, {"B", "1"}}));
  EXPECT_EQ(session.Value("select ES_TABLA from Z_DIC_TABLAS where NOMBRE = 'W_PRUEBA'"), "S");
  // VW_TPV_INFORME_FR is a view, so its dictionary row has ES_TABLA 'N', while the new table has
  // 'S'.
  EXPECT_EQ(session.Value("select ES_TABLA from Z_DIC_TABLAS where NOMBRE = 'VW_TPV_INFORME_FR'"), "N");
  // A label set by hand. The next regeneration must keep it.
  session.Exec("execute procedure Z_ACTU_ETIQ_CAMPO 'W_PRUEBA', 'B', 'Be'");
  session.Commit();
  session.ExecText("alter table W_PRUEBA drop A");
  session.Commit();
  session.Exec("execute procedure Z_GEN_DICCIONARIO");
  // After A is dropped, only B's row remains, still at position 1 and with its label "Be".
  EXPECT_EQ(
      session.Query("select NOMBRE_CAMPO, FIELD_POSITION, ETIQUETA from Z_DIC_CAMPOS where NOMBRE_TABLA = 'W_PRUEBA'"),
      (Rows{{"B", "1", "Be"}}));  // Firebird keeps the position B had
  session.Commit();
  session.ExecText("drop table W_PRUEBA");
  session.Commit();
  session.Exec("execute procedure Z_GEN_DICCIONARIO");
  // Dropping the table removes both its column rows and its table row.
  EXPECT_EQ(session.Value("select count(*) from Z_DIC_CAMPOS where NOMBRE_TABLA = 'W_PRUEBA'"), "0");
  EXPECT_EQ(session.Value("select count(*) from Z_DIC_TABLAS where NOMBRE = 'W_PRUEBA'"), "0");
}

// Ten parameters, in the input order of Z_REG_SET_VALOR listed in kSignatures: five key parts,
// then one value of each type.
const char* const kSetValue =
    "execute procedure Z_REG_SET_VALOR :claveRoot, :usuario, :estacion, :clave, :nombreValor, :valInteger, "
    ":valDouble, :valTimestamp, :valString, :valBlob ";
// Takes the same five key parts as kSetValue and returns the stored values as one row.
const char* const kGetValue = "select * from Z_REG_GET_VALOR (:claveRoot, :usuario, :estacion, :clave, :nombreValor) ";
// Removes the value stored under the same five key parts.
const char* const kDelValue =
    "execute procedure Z_REG_DEL_VALOR :claveRoot, :usuario, :estacion, :clave, :nombreValor ";

// null leaves the user or workstation out of the key, '' means the current one (LOCAL on the
// embedded engine).
TEST_F(Procedures, SettingsStoreRoundTripByScope) {
  // usuario and estacion are what is passed in, where a null QString binds SQL null. storedUser
  // and storedStation are what Z_REGISTRO must hold. For example, ("", null) stores user SYSDBA
  // and station "".
  struct Case {
    QString usuario, estacion, storedUser, storedStation;
  } cases[] = {{QString(), QString(), "", ""},
               {"", QString(), "SYSDBA", ""},
               {QString(), "", "", "LOCAL"},
               {"", "", "SYSDBA", "LOCAL"},
               {"ANA", "PUESTO7", "ANA", "PUESTO7"}};
  Session session(*database_);
  for (const Case& c : cases) {
    SCOPED_TRACE((c.storedUser + "/" + c.storedStation).toStdString());
    // "OVANTA\\PRUEBA" is C++ for one backslash. The same key is written the same way in the query
    // on Z_REGISTRO, so both refer to OVANTA\PRUEBA.
    const Values key{{"claveRoot", "HDBKEY_ROOT"},
                     {"usuario", c.usuario},
                     {"estacion", c.estacion},
                     {"clave", "OVANTA\\PRUEBA"},
                     {"nombreValor", "VALOR"}};
    // The value binds are the key plus one value per type. Only the integer and the string are
    // set; the rest bind null.
    Values value = key;
    value.insert({{"valInteger", "7"},
                  {"valDouble", QString()},
                  {"valTimestamp", QString()},
                  {"valString", "Señal"},
                  {"valBlob", QString()}});
    session.Exec(kSetValue, value);
    value["valInteger"] = "8";
    // Setting the same key a second time must overwrite the value, not add a row. The read that
    // follows expects a single row holding 8.
    session.Exec(kSetValue, value);
    // Nulls come back as "<null>", so only the integer and the string carry values.
    EXPECT_EQ(session.Query(kGetValue, key), (Rows{{"8", "<null>", "<null>", "Señal", "<null>"}}));
    // Exactly one row is expected for the key. That holds only because each case deletes its row
    // at the end; otherwise rows from earlier scopes would also match here.
    EXPECT_EQ(session.Query("select USUARIO, ESTACION from Z_REGISTRO where CLAVE = 'OVANTA\\PRUEBA'"),
              (Rows{{c.storedUser, c.storedStation}}));
    session.Exec(kDelValue, key);
    // After the delete, reading the key returns no rows at all rather than a row of nulls.
    EXPECT_EQ(session.Query(kGetValue, key), Rows{});
  }
}

// Binds for kRegister's named parameters.
const Values kRegistration{{"APP", "OVANTA"}, {"PUERTO", "15101"}, {"ESTACION", "PC-TALLER"}, {"SO", "ana"}};
// The connection id and the simulation flag are passed as null.
const char* const kRegister = "execute procedure Z_SET_CONEXION :APP, null, :PUERTO, :ESTACION, :SO, null";

TEST_F(Procedures, ConnectionRegistrationIsIdempotentAndPurgesTheUsersStaleRows) {
  Session session(*database_);
  // A leftover row for SYSDBA, the session's own user. Registering must remove it.
  session.Exec("insert into TPV_DATOS_CONEXION (ID_CONEXION, USUARIO_BD) values (2000000001, 'SYSDBA')");
  // A leftover row for another user. Registering must keep it.
  session.Exec("insert into TPV_DATOS_CONEXION (ID_CONEXION, USUARIO_BD) values (2000000002, 'ANA')");
  // Value reads the first output, S_ID_CONEXION.
  const QString id = session.Value(kRegister, kRegistration);
  // A second registration of the same connection returns the same id and adds no row.
  EXPECT_EQ(session.Value(kRegister, kRegistration), id);
  EXPECT_EQ(id, session.Value("select cast(current_connection as integer) from RDB$DATABASE"));
  // Only the new row and ANA's row remain, so SYSDBA's row 2000000001 was purged. A null
  // simulation is stored as 1, and the agenda scale starts at 60M.
  EXPECT_EQ(session.Query("select ID_CONEXION, COD_APLICACION, PUERTO, ESTACION, USUARIO_SO, USUARIO_BD, SIMULACION, "
                          "VISTA_GRANULARIDAD from TPV_DATOS_CONEXION order by ID_CONEXION"),
            (Rows{{id, "OVANTA", "15101", "PC-TALLER", "ana", "SYSDBA", "1", "60M"},
                  {"2000000002", "<null>", "<null>", "<null>", "<null>", "ANA", "1", "<null>"}}));
  // Registration also writes the application into Z_CONEXION for the current connection.
  EXPECT_EQ(session.Query("select COD_APLICACION from Z_CONEXION where ID_CONEXION = CURRENT_CONNECTION"),
            Rows{{"OVANTA"}});

  // The agenda scale chosen on the workstation comes back at the next registration.
  session.Exec("update TPV_DATOS_CONEXION set VISTA_GRANULARIDAD = '15M' where ID_CONEXION = CURRENT_CONNECTION");
  // Deleting the row means the next registration must insert it again. The 15M that comes back is
  // therefore not read from this row.
  session.Exec("delete from TPV_DATOS_CONEXION where ID_CONEXION = CURRENT_CONNECTION ");
  session.Exec(kRegister, kRegistration);
  EXPECT_EQ(session.Value("select VISTA_GRANULARIDAD from TPV_DATOS_CONEXION where ID_CONEXION = CURRENT_CONNECTION"),
            "15M");
}

// Each component's root: the top of its chain of parents; none for a missing parent or a cycle.
TEST_F(Procedures, EachMenuComponentNamesTheRootOfItsTree) {
  // Builds a form of its own so that its components are the only ones under FORMARBOL.
  Session session(*database_);
  session.Exec(
      "insert into Z_FORM (COD_APLICACION, CODIGO, NOMBRE_CLASE) values ('OVANTA', 'FORMARBOL', 'TFormArbol')");
  // Each pair is a code and its parent. R is a root; A, B and C form a chain three levels below
  // it; H points to a parent that does not exist; X is its own parent; Y and Z point to each
  // other; W hangs below that cycle.
  const char* const componentes[][2] = {{"R", nullptr}, {"A", "R"}, {"B", "A"}, {"C", "B"}, {"H", "FALTA"},
                                        {"X", "X"},     {"Y", "Z"}, {"Z", "Y"}, {"W", "Y"}};
  // A null parent binds SQL null, which makes R a top component.
  for (const auto& [codigo, padre] : componentes)
    session.Exec(
        "insert into Z_FORM_COMPONENT (COD_APLICACION, COD_FORM, CODIGO, PERTENECE_A) values "
        "('OVANTA', 'FORMARBOL', :CODIGO, :PADRE)",
        {{"CODIGO", codigo}, {"PADRE", padre ? QString(padre) : QString()}});
  // Rows come ordered by code. R is its own root. W gets no root because following its parents
  // enters the Y–Z cycle and never reaches a top.
  EXPECT_EQ(session.Query("select S_COD_FORM_COMP, S_RAIZ from Z_GET_MENUS('OVANTA') where S_COD_FORM = 'FORMARBOL'"),
            (Rows{{"A", "R"},
                  {"B", "R"},
                  {"C", "R"},
                  {"H", "<null>"},
                  {"R", "R"},
                  {"W", "<null>"},
                  {"X", "<null>"},
                  {"Y", "<null>"},
                  {"Z", "<null>"}}));
}

TEST_F(Procedures, MenusComeInOneSectionPerFormOfTheApplication) {
  Session session(*database_);
  // Registers the connection as OVANTA first. The command query below joins on Z_CONEXION for the
  // current connection. The menu call itself passes null as the application.
  session.Exec(kRegister, kRegistration);
  const Rows rows = session.Query("select * from Z_GET_MENUS(null) ");
  QStringList sections;
  // Collects the forms in the order they first appear. A form seen again after another form has
  // started fails the check, so each form's rows must be contiguous.
  for (const Row& row : rows) {
    if (sections.isEmpty() || sections.last() != row[0]) {
      EXPECT_FALSE(sections.contains(row[0])) << row[0].toStdString();
      sections << row[0];
    }
    EXPECT_EQ(row[0], row[0].toUpper());
    // Column 8 is S_ID_COMANDO.
    EXPECT_NE(row[8], "19");  // the TABLET command
  }
  // Four sections, in this order, including "[TFORMCHILD]".
  EXPECT_EQ(sections, (QStringList{"FORMCONSULTASQL", "FORMPRINCIPAL", "FORM_RECURSOS", "[TFORMCHILD]"}));
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r[0] == "FORMPRINCIPAL"; }), 30);
  // A full menu item, field by field in the output order of Z_GET_MENUS: form, class, component,
  // type, parent, root, order, label, command, fixed, visible, shortcut.
  EXPECT_TRUE(rows.contains(Row{"FORMPRINCIPAL", "TFormPrincipal", "MNUINFACTIVOS", "ITEM", "INFORMES1", "MAINMENU",
                                "10", "Activos por centro", "1", "N", "S", "Ctrl+Shift+A"}));
  // The top menu has no parent, is its own root, has order 0 and no command, and is fixed.
  EXPECT_TRUE(rows.contains(Row{"FORMPRINCIPAL", "TFormPrincipal", "MAINMENU", "MENU", "<null>", "MAINMENU", "0",
                                "<null>", "<null>", "S", "S", "<null>"}));

  // The commands of the application and those of every application, never another's.
  QStringList ids;
  // Commands whose application is the connection's or null, as recorded by the registration.
  for (const Row& row : session.Query(
           "select a.ID, a.COD_APLICACION, a.COD_FORM, a.COD_FORM_COMPONENT, a.COMANDO_CRUDO, a.NOMBRE_TABLA, a.SQL, "
           "a.SOLO_LECTURA, a.MOSTRAR_TODO, b.ES_INFORME, b.ES_CABLINDET from Z_COMANDO a join Z_CONEXION c on "
           "((a.COD_APLICACION = c.COD_APLICACION) or (a.COD_APLICACION is null)) and c.ID_CONEXION = "
           "CURRENT_CONNECTION left join Z_FORM_TIPO b on a.COD_FORM_TIPO = b.CODIGO order by a.ID "))
    ids << row.first();
  // Eighteen commands qualify. Command 14 is among them, and 19, the tablet command, is not.
  EXPECT_EQ(ids.size(), 18);
  EXPECT_TRUE(ids.contains("14"));
  EXPECT_FALSE(ids.contains("19"));
}

TEST_F(Procedures, DataItemPrivilegesByUser) {
  struct Case {
    QString user, role, lectura, escritura;
  } cases[] = {{"SYSDBA", "", "S", "S"}, {"ANA", "OVANTA_USUARIO", "S", "N"}, {"LUIS", "OVANTA_ADMIN", "S", "S"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user.toStdString());
    // A separate session per user and role, so the privileges come from that login.
    Session session(*database_, c.user, c.role);
    // Every user gets the same 16 data items; only the flags differ.
    EXPECT_EQ(session.Value("select count(*) from OV_LEER_PRIVS"), "16");
    EXPECT_EQ(
        session.Query("select S_LECTURA, S_ESCRITURA from OV_LEER_PRIVS where S_COD_DIC_DATO = 'REQUIERE_PARADA'"),
        (Rows{{c.lectura, c.escritura}}));
    // TEMPERATURA is readable and writable for all three users.
    EXPECT_EQ(session.Query("select S_LECTURA, S_ESCRITURA from OV_LEER_PRIVS where S_COD_DIC_DATO = 'TEMPERATURA'"),
              (Rows{{"S", "S"}}));
  }
}

TEST_F(Procedures, ShiftKeysByUser) {
  struct Case {
    // keys is the expected list of key codes, space separated, in the order the procedure returns
    // them.
    QString user, role, keys;
  } cases[] = {{"SYSDBA", "", "MAN NOC PAR TAR"},
               {"ANA", "OVANTA_USUARIO", "MAN PAR TAR"},
               {"LUIS", "OVANTA_ADMIN", "MAN NOC PAR TAR"}};
  for (const Case& c : cases) {
    Session session(*database_, c.user, c.role);
    QStringList keys;
    // The keys of table OV_TURNO_LIN's header table that this user may use.
    for (const Row& row : session.Query("select S_CODIGO from OV_PERMISO_CLAVES('OV_TURNO_CAB')")) keys << row.first();
    EXPECT_EQ(keys.join(' '), c.keys) << c.user.toStdString();
  }
  Session session(*database_);
  // ErrorOf returns the error text, or "" when the call succeeds. The table USUARIO must be
  // refused.
  EXPECT_NE(ErrorOf([&] { session.Query("select S_CODIGO from OV_PERMISO_CLAVES('USUARIO')"); }), "");
  // A table name followed by more SQL text must also be refused rather than run.
  EXPECT_NE(ErrorOf([&] { session.Query("select S_CODIGO from OV_PERMISO_CLAVES('OV_TURNO_CAB a; --')"); }), "");
}

// Column layout of the agenda for table OV_TURNO_LIN on 2000-01-01 at the bound scale.
// P_SOLO_COLUMNAS is 'N'.
const char* const kAgendaColumns =
    "select S_NOMBRE_CAMPO, S_ETIQUETA, S_VISIBLE from OV_GEN_AGENDA('2000-01-01', 'OV_TURNO_LIN', "
    ":P_VISTA_GRANULARIDAD, 'N') ";

// Reads the named cell columns of one shift's agenda row for the same date and table as
// kAgendaColumns. The names are joined into the SQL text, so they must be column names. If no row
// matches, value(0) gives an empty Row.
Row AgendaCells(Session& session, const QString& scale, const QString& shift, const QStringList& cells) {
  return session
      .Query("select " + cells.join(", ") +
                 " from OV_AGENDA where FECHA_DESDE = '2000-01-01' and NOMBRE_TABLA = 'OV_TURNO_LIN' "
                 "and VISTA_GRANULARIDAD = :G and VALOR_CLAVE = :T",
             {{"G", scale}, {"T", shift}})
      .value(0);
}

TEST_F(Procedures, AgendaCellsFromThePlansAndChangesBackToThem) {
  Session session(*database_, "SYSDBA", QString(), kWindowTransaction);
  // At 60M a day has 24 columns. Column Cn starts at (n-1)×60 minutes, so hours[13] is C14 at
  // 13:00.
  const Rows hours = session.Query(kAgendaColumns, {{"P_VISTA_GRANULARIDAD", "60M"}});
  ASSERT_EQ(hours.size(), 24);
  EXPECT_EQ(hours[13], (Row{"C14", "13:00", "S"}));
  // At 5M there are 288 columns. The last, C288, starts at 287×5 = 1435 minutes, which is 23:55.
  EXPECT_EQ(session.Query(kAgendaColumns, {{"P_VISTA_GRANULARIDAD", "5M"}}).last(), (Row{"C288", "23:55", "S"}));
  // Split shift 09:00-13:30 and 16:00-19:30; night shift over midnight.
  EXPECT_EQ(AgendaCells(session, "60M", "PAR", {"C9", "C10", "C13", "C14", "C15", "C17", "C20"}),
            (Row{"KEL$NULO", "PAR", "PAR", "KEL$VARIOS", "KEL$NULO", "PAR", "KEL$VARIOS"}));
  // The night shift fills 00:00–06:00 (C1 to C6) and 22:00–24:00 (C23, C24). C7 at 06:00 is
  // KEL$NULO. C25 lies past the 24 hourly columns and is null.
  EXPECT_EQ(AgendaCells(session, "60M", "NOC", {"C1", "C6", "C7", "C23", "C24", "C25"}),
            (Row{"NOC", "NOC", "KEL$NULO", "NOC", "NOC", "<null>"}));
  // At 30M, C27 is 13:00–13:30, inside the split shift, and C28 at 13:30 is outside it. At 60M the
  // same hour, C14, reads KEL$VARIOS because it is only partly covered.
  EXPECT_EQ(AgendaCells(session, "30M", "PAR", {"C27", "C28"}), (Row{"PAR", "KEL$NULO"}));

  // A cell set to the shift adds the slot to its plan, KEL$NULO removes it.
  session.Exec("update OV_AGENDA set C14 = 'PAR' where VISTA_GRANULARIDAD = '60M' and VALOR_CLAVE = 'PAR'");
  // Clears MAN's 09:00–10:00 slot.
  session.Exec("update OV_AGENDA set C10 = 'KEL$NULO' where VISTA_GRANULARIDAD = '60M' and VALOR_CLAVE = 'MAN'");
  // Builds the 30M layout again. Its rows are then read back to see whether the edits reached the
  // plans.
  session.Query(kAgendaColumns, {{"P_VISTA_GRANULARIDAD", "30M"}});
  // The hour added to PAR at 60M now covers both half hours, C27 and C28.
  EXPECT_EQ(AgendaCells(session, "30M", "PAR", {"C27", "C28"}), (Row{"PAR", "PAR"}));
  // C19 and C20 start at 540 and 570 minutes, that is 09:00 and 09:30, and are now empty. C18
  // (08:30) and C21 (10:00) keep MAN.
  EXPECT_EQ(AgendaCells(session, "30M", "MAN", {"C18", "C19", "C20", "C21"}),
            (Row{"MAN", "KEL$NULO", "KEL$NULO", "MAN"}));

  // A 7M scale is refused.
  EXPECT_NE(ErrorOf([&] { session.Query(kAgendaColumns, {{"P_VISTA_GRANULARIDAD", "7M"}}); }), "");
  // OV_AGENDA cannot be used as the table of an agenda.
  EXPECT_NE(ErrorOf([&] { session.Query("select * from OV_GEN_AGENDA('2000-01-01', 'OV_AGENDA', '60M', 'N')"); }), "");
}

TEST_F(Procedures, ReportDesignsThroughTheView) {
  Session session(*database_);
  // The design carries non-ASCII letters and a character reference, so a lossy store would not
  // give back the same text.
  const QString design = QString::fromUtf8("<informe título=\"Señal\">&#8364;</informe>");
  // The report is inserted and edited through the view, not the base table.
  session.Exec(
      "insert into VW_TPV_INFORME_FR (CODIGO, DESCRIPCION, ID_COMANDO) values (:CODIGO, :DESCRIPCION, :ID_COMANDO) ",
      {{"CODIGO", "INF000003"}, {"DESCRIPCION", "Prueba"}, {"ID_COMANDO", "17"}});
  session.Exec("update VW_TPV_INFORME_FR set PLANTILLA = :PLANTILLA where CODIGO = :COD_INFORME ",
               {{"PLANTILLA", design}, {"COD_INFORME", "INF000003"}});
  // The design must come back exactly as written.
  EXPECT_EQ(session.Value("select PLANTILLA from VW_TPV_INFORME_FR where CODIGO = :COD_INFORME ",
                          {{"COD_INFORME", "INF000003"}}),
            design);
  // The highest code for command 17 is the new one.
  EXPECT_EQ(session.Value("select max(CODIGO) as CODIGO from VW_TPV_INFORME_FR where ID_COMANDO = :ID_COMANDO ",
                          {{"ID_COMANDO", "17"}}),
            "INF000003");
  // Each underscore matches exactly one character, so this matches "INF" followed by six
  // characters, like INF000003.
  EXPECT_EQ(session.Value("select CODIGO from VW_TPV_INFORME_FR where CODIGO like 'INF______' order by CODIGO desc "),
            "INF000003");
  // The base table records the user who made the last change.
  EXPECT_EQ(session.Value("select USUARIO_MODIF from TPV_INFORME_FR where CODIGO = 'INF000003'"), "SYSDBA");
}

TEST_F(Procedures, OnlyTheAdministratorRoleWritesTheRightsTables) {
  const char* const protect =
      "insert into Z_CAMPOS_PROTEGIDOS (NOMBRE_TABLA, NOMBRE_CAMPO, USUARIO, ESCRITURA) values "
      "('OV_ACTIVO', 'NOMBRE', 'ANA', 'N')";
  {
    Session ana(*database_, "ANA", "OVANTA_USUARIO");
    // ANA can read her own two protection rows.
    EXPECT_EQ(ana.Value("select count(*) from Z_CAMPOS_PROTEGIDOS where USUARIO = 'ANA'"), "2");
    // The user role cannot insert protection rows.
    EXPECT_TRUE(ErrorOf([&] { ana.Exec(protect); }).contains("no permission", Qt::CaseInsensitive));
    EXPECT_TRUE(
        ErrorOf([&] { ana.Exec("delete from Z_CAMPOS_PROTEGIDOS"); }).contains("no permission", Qt::CaseInsensitive));
    // The same user can still change ordinary data.
    EXPECT_EQ(ErrorOf([&] { ana.Exec("update OV_ACTIVO set NOMBRE = 'Torno' where CODIGO = 'TORNO1'"); }), "");
  }
  {
    Session luis(*database_, "LUIS", "OVANTA_ADMIN");
    // The admin role can insert the same row that was refused to ANA.
    EXPECT_EQ(ErrorOf([&] { luis.Exec(protect); }), "");
  }
  // Without a role, ANA cannot even read OV_ACTIVO, so her rights come through the role.
  Session anaWithoutRole(*database_, "ANA");
  EXPECT_TRUE(
      ErrorOf([&] { anaWithoutRole.Query("select * from OV_ACTIVO"); }).contains("no permission", Qt::CaseInsensitive));
}

TEST_F(Procedures, DictionaryExtensionsAndLookupLists) {
  Session session(*database_);
  // The application is passed as NULL.
  const char* const ext = "select * from z_get_dic_campos_ext(:nombreTabla, :nombreCampo, :usuario, NULL) ";
  const Values luis{{"nombreTabla", "CAB_ALBARAN_VENTA"}, {"nombreCampo", "CONFIRMADO"}, {"usuario", "LUIS"}};
  Values ana = luis;
  ana["usuario"] = "ANA";
  // LUIS has his own extension row, with default filter "=N". ANA has none, so her query returns
  // no rows.
  EXPECT_EQ(session.Query(ext, luis), (Rows{{"<null>", "=N"}}));
  EXPECT_EQ(session.Query(ext, ana), Rows{});
  // A row with an empty USUARIO. ANA, who has no row of her own, now gets its "=S", while LUIS
  // keeps his own "=N".
  session.Exec(
      "insert into Z_DIC_CAMPOS_EXT (NOMBRE_TABLA, NOMBRE_CAMPO, USUARIO, FILTRO_POR_DEFECTO) "
      "values ('CAB_ALBARAN_VENTA', 'CONFIRMADO', '', '=S')");
  EXPECT_EQ(session.Query(ext, ana), (Rows{{"<null>", "=S"}}));
  EXPECT_EQ(session.Query(ext, luis), (Rows{{"<null>", "=N"}}));

  // Splits on ';' and line breaks, trims the spaces and drops empty pieces. The input gives three
  // items, with the apostrophe in D'Alba kept.
  EXPECT_EQ(session.Query("select S_SUBCADENA from DIVIDE_CADENA_LARGA(:P)",
                          {{"P", "Cliente; Encargado de obra;;\r\nD'Alba\n"}}),
            (Rows{{"Cliente"}, {"Encargado de obra"}, {"D'Alba"}}));
}

TEST_F(Procedures, DeliveryNotesReportHidesTestModeNotes) {
  Session session(*database_);
  const char* const report =
      "select NRO_ALBARAN, NRO_LINEAS, BASE_TOTAL from OV_INF_ALBARANES('2025-03-01', '2025-03-31', :S)";
  // With 1 the report shows two notes, with line counts and base totals.
  EXPECT_EQ(session.Query(report, {{"S", "1"}}), (Rows{{"1001", "3", "157.5"}, {"1002", "2", "121"}}));
  // With 3 the report returns three notes, one more than with 1.
  EXPECT_EQ(session.Query(report, {{"S", "3"}}).size(), 3);
}

TEST_F(Procedures, TemplateItemsAreCheckedBeforeTheyBecomeColumns) {
  Session session(*database_);
  // Each row has a flag, a data item and a text. 'N' rows name new items; 'S' rows are lines of
  // the script.
  const char* const alter = "select S_ORDEN, S_COD_DIC_DATO, S_MANDATO from OV_ALTER_TABLA_DATOS(:P)";
  // REVDIA gives 7 rows.
  EXPECT_EQ(session.Query(alter, {{"P", "REVDIA"}}).size(), 7);
  // The new columns, then the view and triggers of the documents made again with them.
  const Rows chkseg = session.Query(alter, {{"P", "CHKSEG"}});
  // More than 8 rows are needed, so that the first six rows and the last row are different rows.
  ASSERT_GT(chkseg.size(), 8);
  // The new items come first, marked "-- nueva". The script then adds them as columns and switches
  // the statement terminator.
  EXPECT_EQ(chkseg.mid(0, 6), (Rows{{"N", "EPI_CORRECTO", "-- nueva"},
                                    {"N", "ZONA_SENALIZADA", "-- nueva"},
                                    {"S", "<null>", "alter table OV_TABLA_DATOS"},
                                    {"S", "<null>", "add EPI_CORRECTO SINO,"},
                                    {"S", "<null>", "add ZONA_SENALIZADA SINO;"},
                                    {"S", "<null>", "SET TERM ^ ;"}}));
  // The regenerated view shows the new column only when OV_PRIV_DATO grants it to the user.
  EXPECT_TRUE(chkseg.contains(Row{"S", "<null>",
                                  ", iif(OV_PRIV_DATO('ZONA_SENALIZADA', 'N') = 'S', d.ZONA_SENALIZADA, null) as "
                                  "ZONA_SENALIZADA"}));
  EXPECT_EQ(chkseg.last(), (Row{"S", "<null>", "SET TERM ; ^"}));
  // An unknown template raises an error.
  EXPECT_NE(ErrorOf([&] { session.Query(alter, {{"P", "NOEXISTE"}}); }), "");
  for (const QString reserved : {"SELECT", "ORDER", "POSITION"}) {
    session.Exec("insert into OV_DIC_DATO (CODIGO, TIPO) values (:C, 'TEXTO')", {{"C", reserved}});
    session.Exec(
        "insert into OV_FORM_PLANTILLA_LIN (COD_FORM_PLANTILLA, NRO_LINEA, COD_DIC_DATO) values ('CHKSEG', 90000, :C)",
        {{"C", reserved}});
    EXPECT_TRUE(ErrorOf([&] {
                  session.Query(alter, {{"P", "CHKSEG"}});
                }).contains("palabra reservada"))
        << reserved.toStdString();
    session.Exec("delete from OV_FORM_PLANTILLA_LIN where COD_FORM_PLANTILLA = 'CHKSEG' and NRO_LINEA = 90000");
  }
  // A data item code with a space is refused on insert.
  EXPECT_NE(ErrorOf([&] { session.Exec("insert into OV_DIC_DATO (CODIGO) values ('A B')"); }), "");
  // A template code with a quote and trailing SQL is refused on insert.
  EXPECT_NE(ErrorOf([&] { session.Exec("insert into OV_FORM_PLANTILLA_CAB (CODIGO) values ('X''; --')"); }), "");

  // Checks field :C of document 1 at grid -1 and line -1.
  const char* const validate = "select S_VALIDO, S_MENSAJE from OV_VALIDAR_RANGO(1, -1, -1, :C)";
  // The demo value is valid, and no message comes back.
  EXPECT_EQ(session.Query(validate, {{"C", "TEMPERATURA"}}), (Rows{{"S", "<null>"}}));
  session.Exec("update OV_TABLA_DATOS set TEMPERATURA = 130 where SYS_NRO_DOC = 1 and SYS_NRO_GRID = -1");
  // After TEMPERATURA is set to 130 the same check reports 'N'.
  EXPECT_EQ(session.Query(validate, {{"C", "TEMPERATURA"}}).value(0).value(0), "N");
  // A system column cannot be checked.
  EXPECT_NE(ErrorOf([&] { session.Query(validate, {{"C", "SYS_NRO_DOC"}}); }), "");
  // A field name followed by extra SQL text is refused.
  EXPECT_NE(ErrorOf([&] { session.Query(validate, {{"C", "TEMPERATURA from RDB$DATABASE --"}}); }), "");
}

}  // namespace
}  // namespace ov::test
