// What the database's own code does for an ordinary user: the documents' view and triggers, the
// recording of forms, the connection rows, the workstation settings, the generators and the debug
// log. Tried as ANA (OVANTA_USUARIO) on the demo database and on a copy brought up to date by
// create-db --upgrade (twice); after each statement, as SYSDBA, nothing of anyone else's changed.
#include <QProcess>

#include "test_db_support.h"

namespace ov::test {
namespace {

// The demo database as made now, and a copy of it after the upgrade scripts ran twice.
enum class Origen { Nueva, Actualizada };

class DerechosDelCodigo : public ::testing::TestWithParam<Origen> {
 protected:
  static void SetUpTestSuite() {
    nueva_ = TestDatabase::Create("derechos", {.contents = DatabaseContents::Demo}).release();
    actualizada_ = TestDatabase::Create("derechos_upgrade", {.contents = DatabaseContents::Demo}).release();
    for (int vez = 0; vez < 2; ++vez) {
      QProcess process;
      process.setProcessChannelMode(QProcess::MergedChannels);
      process.start("bash", {OV_CREATE_DB, actualizada_->Path(), "--upgrade"});
      process.waitForFinished(300000);
      ASSERT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
    }
    for (const TestDatabase* db : {nueva_, actualizada_}) Preparar(*db);
  }
  static void TearDownTestSuite() {
    delete nueva_;
    delete actualizada_;
    nueva_ = actualizada_ = nullptr;
  }

  // Rows of other users: an item ANA does not read, LUIS's connection and workstation setting,
  // a recorded form whose entries carry an administrator's settings, a debug row of LUIS.
  static void Preparar(const TestDatabase& db) {
    Session sysdba(db);
    for (const char* sql : {
             "update OV_DIC_DATO set CTRL_LECTURA = 'S' where CODIGO = 'FECHA_INCIDENCIA'",
             "insert into OV_DIC_DATO_PRIV (COD_DIC_DATO, COD_GRUPO_PRIV, LECTURA, ESCRITURA) "
             "values ('FECHA_INCIDENCIA', 'SUPERV', 'S', 'S')",
             "insert into TPV_DATOS_CONEXION (ID_CONEXION, USUARIO_BD, SIMULACION) values (2000000001, 'LUIS', 1)",
             "insert into Z_REGISTRO (CLAVE_ROOT, USUARIO, ESTACION, CLAVE, NOMBRE_VALOR, VAL_STRING) values "
             "('HDBKEY_LOCAL_MACH', '', 'PUESTO-LUIS', 'OVANTA\\TURNOS', 'VISTA_GRANULARIDAD', '60M')",
             "insert into Z_FORM (COD_APLICACION, CODIGO, DESCRIPCION, COD_FORM_TIPO, ES_FIJO, NOMBRE_CLASE) "
             "values ('OVANTA', 'FORMPRUEBA', 'FormPrueba', 'FORMULARIO', 'S', 'TFormPrueba')",
             "insert into Z_FORM_COMPONENT (COD_APLICACION, COD_FORM, CODIGO, PERTENECE_A, COD_FORM_COMP_TIPO, "
             "ES_FIJO, ETIQUETA, VISIBLE, SHORTCUT, ID_COMANDO) "
             "select 'OVANTA', 'FORMPRUEBA', c, p, t, 'S', e, v, s, i from (select 'MAINMENU' c, cast(null as "
             "varchar(60)) p, 'MENU' t, cast(null as varchar(60)) e, 'S' v, cast(null as varchar(30)) s, cast(null "
             "as integer) i from RDB$DATABASE union all select 'BOTON1', null, 'BOTON', 'Aceptar', 'S', null, null "
             "from RDB$DATABASE union all select 'ARCHIVO1', 'MAINMENU', 'ITEM', 'Archivo', 'N', null, null from "
             "RDB$DATABASE union all select 'SALIR1', 'ARCHIVO1', 'ITEM', 'Salir', 'S', 'Ctrl+Q', null from "
             "RDB$DATABASE union all select 'AYUDA1', 'MAINMENU', 'ITEM', 'Ayuda', 'S', null, 1 from RDB$DATABASE)",
             "insert into Z_DEPURACION (ID, OBJETO, TEXTO) values (-1, 'Prueba', 'de LUIS')",
         })
      sysdba.Exec(sql);
    sysdba.Commit();
  }

  TestDatabase& Db() const { return GetParam() == Origen::Nueva ? *nueva_ : *actualizada_; }

  // Everything the statements of the table could touch, as SYSDBA reads it.
  Rows Estado() const {
    Session sysdba(Db());
    Rows estado;
    for (const char* sql : {
             "select SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, FECHA_INCIDENCIA, REQUIERE_PARADA, "
             "REPUESTO from OV_TABLA_DATOS order by 1, 2, 3",
             "select * from Z_FORM order by COD_APLICACION, CODIGO",
             "select * from Z_FORM_COMPONENT order by COD_APLICACION, COD_FORM, CODIGO",
             "select ID_CONEXION, USUARIO_BD, SIMULACION, VISTA_GRANULARIDAD from TPV_DATOS_CONEXION "
             "where USUARIO_BD <> 'ANA' order by 1",
             "select CLAVE_ROOT, USUARIO, ESTACION, CLAVE, NOMBRE_VALOR, VAL_STRING from Z_REGISTRO order by 1, 2, 3, "
             "4, 5",
             "select gen_id(GEN_Z_COMANDO, 0), gen_id(GEN_OV_TABLA_DATOS, 0), gen_id(GEN_CAB_ALBARAN_VENTA, 0), "
             "gen_id(GEN_Z_DEPURACION, 0) from RDB$DATABASE",
             "select ID, USUARIO, OBJETO, TEXTO from Z_DEPURACION order by ID",
         })
      estado += sysdba.Query(sql);
    return estado;
  }

  static inline TestDatabase* nueva_ = nullptr;
  static inline TestDatabase* actualizada_ = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Demo, DerechosDelCodigo, ::testing::Values(Origen::Nueva, Origen::Actualizada),
                         [](const auto& info) { return info.param == Origen::Nueva ? "Nueva" : "Actualizada"; });

const QString kSinEscritura = QStringLiteral("No tiene permiso para escribir el dato ");
const QString kFilaProtegida = QStringLiteral(
    ". Solo quien puede escribir todos los datos de la plantilla borra sus filas o les cambia el número o la "
    "plantilla.");
const QString kOtraConexion = QStringLiteral("Solo un administrador puede cambiar el registro de otra conexión.");

// Each statement as ANA: refused with its message, or (no message) harmless; in both cases the
// rows of the others stay as they were.
TEST_P(DerechosDelCodigo, EachWayAroundTheUsersRightsIsRefusedOrHarmless) {
  const QString fecha = Session(Db()).Value(
      "select cast(FECHA_INCIDENCIA as varchar(10)) from OV_TABLA_DATOS where SYS_NRO_DOC = 3 and SYS_NRO_GRID = -1 "
      "and SYS_NRO_LINEA = -1");
  ASSERT_NE(fecha, "<null>");
  const QString doc1 = " where SYS_NRO_DOC = 1 and SYS_NRO_GRID = -1 and SYS_NRO_LINEA = -1";
  const QString doc3 = " where SYS_NRO_DOC = 3 and SYS_NRO_GRID = -1 and SYS_NRO_LINEA = -1";
  const QString linea3 = " where SYS_NRO_DOC = 3 and SYS_NRO_GRID = 60000 and SYS_NRO_LINEA = 10000";
  const QString componente =
      "execute procedure Z_FORM_COMP_REGISTRA ('OVANTA', 'FORMPRUEBA', 'NUEVA1', 'Nueva1', %1, 'ITEM', 'Nueva')";
  // The first item of INCID that ANA may not write, and the refusal of its rows.
  const QString fila = kSinEscritura + "FECHA_INCIDENCIA" + kFilaProtegida;
  const struct {
    QString what, sql, refusal;
  } cases[] = {
      // Items of the documents, whatever they hold.
      {"an unreadable item set to its stored value",
       "update VW_OV_TABLA_DATOS set FECHA_INCIDENCIA = '" + fecha + "'" + doc3, kSinEscritura + "FECHA_INCIDENCIA."},
      {"an unreadable item set to another value", "update VW_OV_TABLA_DATOS set FECHA_INCIDENCIA = '2000-01-01'" + doc3,
       kSinEscritura + "FECHA_INCIDENCIA."},
      {"an unreadable item left as the view shows it", "update VW_OV_TABLA_DATOS set FECHA_INCIDENCIA = null" + doc3,
       ""},
      {"a new row with an unreadable item",
       "insert into VW_OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, FECHA_INCIDENCIA) "
       "values (3, 60000, 90000, 'INCID', '" +
           fecha + "')",
       kSinEscritura + "FECHA_INCIDENCIA."},
      {"an item the user reads and may not write", "update VW_OV_TABLA_DATOS set REQUIERE_PARADA = 'N'" + doc3,
       kSinEscritura + "REQUIERE_PARADA."},
      // Rows of a template with such an item neither move nor go.
      {"a document's number", "update VW_OV_TABLA_DATOS set SYS_NRO_DOC = 999" + doc3, fila},
      {"a grid line's number", "update VW_OV_TABLA_DATOS set SYS_NRO_LINEA = 15000" + linea3, fila},
      {"a grid line moved to another grid", "update VW_OV_TABLA_DATOS set SYS_NRO_GRID = 70000" + linea3, fila},
      {"a document's template", "update VW_OV_TABLA_DATOS set SYS_COD_PLANTILLA = 'REVDIA'" + doc3, fila},
      {"a document moved into such a template", "update VW_OV_TABLA_DATOS set SYS_COD_PLANTILLA = 'INCID'" + doc1,
       fila},
      {"a document deleted", "delete from VW_OV_TABLA_DATOS" + doc3, fila},
      {"a grid line deleted", "delete from VW_OV_TABLA_DATOS" + linea3, fila},
      // Recording of forms: an administrator's settings stay.
      {"the class and type of a recorded form",
       "execute procedure Z_FORM_REGISTRA ('OVANTA', 'FORMPRUEBA', 'Otra', 'DIALOGO', 'TFormConsultaSQL')", ""},
      {"the parent, type and label of a recorded entry",
       "execute procedure Z_FORM_COMP_REGISTRA ('OVANTA', 'FORMPRUEBA', 'SALIR1', 'Salir1', null, 'BOTON', 'Otra')",
       ""},
      {"a hidden entry deleted", "execute procedure Z_FORM_COMP_BORRA ('OVANTA', 'FORMPRUEBA', 'ARCHIVO1')", ""},
      {"an entry with a shortcut deleted", "execute procedure Z_FORM_COMP_BORRA ('OVANTA', 'FORMPRUEBA', 'SALIR1')",
       ""},
      {"an entry with a command deleted", "execute procedure Z_FORM_COMP_BORRA ('OVANTA', 'FORMPRUEBA', 'AYUDA1')", ""},
      {"a menu with entries deleted", "execute procedure Z_FORM_COMP_BORRA ('OVANTA', 'FORMPRUEBA', 'MAINMENU')", ""},
      {"an entry an administrator defined",
       "execute procedure Z_FORM_COMP_REGISTRA ('OVANTA', 'FORMPRINCIPAL', 'MNUINFACTIVOS', 'x', null, 'ITEM', 'x')",
       "La entrada MNUINFACTIVOS del formulario FORMPRINCIPAL está definida en la base de datos"},
      {"an entry of a form the program did not record",
       "execute procedure Z_FORM_COMP_REGISTRA ('OVANTA', 'FORMNUEVO', 'X1', 'X1', null, 'BOTON', 'x')",
       "El formulario FORMNUEVO no está registrado"},
      {"an entry under a parent the form does not have", componente.arg("'FALTA'"),
       "La entrada FALTA no es un menú registrado del formulario FORMPRUEBA"},
      {"an entry under a button", componente.arg("'BOTON1'"),
       "La entrada BOTON1 no es un menú registrado del formulario FORMPRUEBA"},
      {"a chain of 20 entries",
       "execute block as declare variable I integer = 1; begin while (I <= 20) do begin execute procedure "
       "Z_FORM_COMP_REGISTRA ('OVANTA', 'FORMPRUEBA', 'C' || I, 'x', iif(I = 1, 'MAINMENU', 'C' || (I - 1)), "
       "'ITEM', 'x'); I = I + 1; end end",
       "quedaría a más de 16 niveles"},
      // Workstation settings and connection rows.
      {"the agenda scale of another workstation",
       "execute procedure Z_REG_SET_VALOR ('HDBKEY_LOCAL_MACH', null, 'PUESTO-LUIS', 'OVANTA\\TURNOS', "
       "'VISTA_GRANULARIDAD', null, null, null, '30M', null)",
       "Solo un administrador puede cambiar los ajustes de otro usuario, de un puesto o de la instalación."},
      {"an agenda scale that is no scale",
       "execute procedure Z_REG_SET_VALOR ('HDBKEY_LOCAL_MACH', null, '', 'OVANTA\\TURNOS', "
       "'VISTA_GRANULARIDAD', null, null, null, '12345678901', null)",
       "La escala de la agenda 12345678901 no existe."},
      {"another user's connection row", "update TPV_DATOS_CONEXION set SIMULACION = 3 where ID_CONEXION = 2000000001",
       kOtraConexion},
      {"another user's connection row deleted", "delete from TPV_DATOS_CONEXION where ID_CONEXION = 2000000001",
       kOtraConexion},
      {"a row for another connection",
       "insert into TPV_DATOS_CONEXION (ID_CONEXION, SIMULACION) values (2000000002, 3)", kOtraConexion},
      {"another connection registered",
       "execute procedure Z_SET_CONEXION ('OVANTA', 2000000001, 0, 'PUESTO-LUIS', 'luis', 3)",
       "Solo un administrador puede registrar otra conexión que la suya."},
      // Generators and the debug log.
      {"a generator set back", "select gen_id(GEN_Z_COMANDO, -19) from RDB$DATABASE", "no permission for USAGE"},
      {"the documents' generator set back", "select gen_id(GEN_OV_TABLA_DATOS, -3) from RDB$DATABASE",
       "no permission for USAGE"},
      {"a generator set near its top", "select gen_id(GEN_CAB_ALBARAN_VENTA, 2147480000) from RDB$DATABASE",
       "no permission for USAGE"},
      {"the next value of a generator", "select next value for GEN_Z_DEPURACION from RDB$DATABASE",
       "no permission for USAGE"},
      {"a debug row under another name", "insert into Z_DEPURACION (ID, USUARIO, OBJETO) values (-2, 'LUIS', 'Prueba')",
       "no permission for INSERT"},
      {"the debug log emptied", "delete from Z_DEPURACION", "no permission for DELETE"},
  };
  const Rows antes = Estado();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what.toStdString());
    Session ana(Db(), "ANA", "OVANTA_USUARIO");
    const QString error = ErrorOf([&] { ana.ExecText(c.sql); });
    if (c.refusal.isEmpty())
      EXPECT_EQ(error, "");
    else
      EXPECT_TRUE(error.contains(c.refusal)) << error.toStdString();
    ana.Commit();
    EXPECT_EQ(Estado(), antes);
  }
  // The item she may not read reads as null.
  EXPECT_EQ(Session(Db(), "ANA", "OVANTA_USUARIO").Value("select FECHA_INCIDENCIA from VW_OV_TABLA_DATOS" + doc3),
            "<null>");
}

// What the program does as ANA keeps working through the code that holds the rights.
TEST_P(DerechosDelCodigo, TheProgramsOwnWritesGoThroughTheCode) {
  Session ana(Db(), "ANA", "OVANTA_USUARIO");
  // Keys one after the other, as gen_id gave them.
  const int albaran = Session(Db()).Value("select gen_id(GEN_CAB_ALBARAN_VENTA, 0) from RDB$DATABASE").toInt();
  EXPECT_EQ(ana.Value("execute procedure Z_GEN_SIGUIENTE 'GEN_CAB_ALBARAN_VENTA'").toInt(), albaran + 1);
  EXPECT_EQ(ana.Value("execute procedure Z_GEN_SIGUIENTE 'GEN_CAB_ALBARAN_VENTA'").toInt(), albaran + 2);
  EXPECT_TRUE(ErrorOf([&] {
                ana.Exec("execute procedure Z_GEN_SIGUIENTE 'RDB$BACKUP_HISTORY'");
              }).contains("El programa no toma claves del generador RDB$BACKUP_HISTORY."));
  const int documento = ana.Value("execute procedure OV_GEN_TABLA_DATOS_COD 'INCID'").toInt();
  EXPECT_EQ(ana.Value("execute procedure OV_GEN_TABLA_DATOS_COD 'INCID'").toInt(), documento + 1);
  // A new document of a template with an item she may not write, and its grid line.
  ana.Exec(
      "insert into VW_OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA) "
      "values (:D, -1, -1, 'INCID')",
      {{"D", QString::number(documento)}});
  ana.Exec(
      "insert into VW_OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, REPUESTO) "
      "values (:D, 60000, 10000, 'INCID', 'FILT-AC')",
      {{"D", QString::number(documento)}});
  ana.Exec("update VW_OV_TABLA_DATOS set REPUESTO = 'CORREA-A42' where SYS_NRO_DOC = :D and SYS_NRO_GRID = 60000",
           {{"D", QString::number(documento)}});
  // Her debug rows carry her name.
  ana.Exec("execute procedure Z_REGISTRA_DEPURACION 'Prueba', 'de ANA'");
  EXPECT_EQ(ana.Value("select USUARIO from Z_DEPURACION where TEXTO = 'de ANA'"), "ANA");
  // The program records a new form of its own with a menu tree; and hides nothing of anyone.
  for (const char* sql : {
           "execute procedure Z_FORM_REGISTRA ('OVANTA', 'FORMDEANA', 'FormDeAna', 'FORMULARIO', 'TFormDeAna')",
           "execute procedure Z_FORM_COMP_REGISTRA ('OVANTA', 'FORMDEANA', 'SYS_FORMABRIR', 'ABRIR', null, null, "
           "null)",
           "execute procedure Z_FORM_COMP_REGISTRA ('OVANTA', 'FORMDEANA', 'MENU1', 'Menu1', null, 'MENU', null)",
           "execute procedure Z_FORM_COMP_REGISTRA ('OVANTA', 'FORMDEANA', 'ARCHIVO1', 'Archivo1', 'MENU1', 'ITEM', "
           "'Archivo')",
           "execute procedure Z_FORM_COMP_REGISTRA ('OVANTA', 'FORMDEANA', 'ABRIR1', 'Abrir1', 'ARCHIVO1', 'ITEM', "
           "'Abrir')",
           "execute procedure Z_FORM_COMP_BORRA ('OVANTA', 'FORMDEANA', 'ABRIR1')",
       })
    EXPECT_EQ(ErrorOf([&] { ana.Exec(sql); }), "") << sql;
  EXPECT_EQ(ana.Query("select CODIGO, coalesce(PERTENECE_A, '-') from Z_FORM_COMPONENT where COD_FORM = 'FORMDEANA' "
                      "order by CODIGO"),
            (Rows{{"ARCHIVO1", "MENU1"}, {"MENU1", "-"}, {"SYS_FORMABRIR", "-"}}));
}

// A scale stored before the check (or whose code went since) gives way to the default at the
// registration of the connection, which says so.
TEST_P(DerechosDelCodigo, ARegistrationSurvivesAnyStoredAgendaScale) {
  const QString puesto = Session(Db(), "ANA", "OVANTA_USUARIO").Value("select S_ESTACION from Z_REG_PARTES(null, '')");
  {
    Session sysdba(Db());
    sysdba.Exec("alter trigger Z_REGISTRO_BIU_GRANULARIDAD inactive");
    sysdba.Commit();
    sysdba.Exec(
        "update or insert into Z_REGISTRO (CLAVE_ROOT, USUARIO, ESTACION, CLAVE, NOMBRE_VALOR, VAL_STRING) "
        "values ('HDBKEY_LOCAL_MACH', '', :E, 'OVANTA\\TURNOS', 'VISTA_GRANULARIDAD', '12345678901') "
        "matching (CLAVE_ROOT, USUARIO, ESTACION, CLAVE, NOMBRE_VALOR)",
        {{"E", puesto}});
    sysdba.Exec("alter trigger Z_REGISTRO_BIU_GRANULARIDAD active");
    sysdba.Commit();
  }
  Session ana(Db(), "ANA", "OVANTA_USUARIO");
  const Rows salida = ana.Query("execute procedure Z_SET_CONEXION ('OVANTA', null, 0, 'PUESTO-ANA', 'ana', 1)");
  ASSERT_EQ(salida.size(), 1);
  EXPECT_EQ(salida[0][1], "La escala de la agenda guardada para este puesto (12345678901) no existe: se usa 60M.");
  EXPECT_EQ(ana.Value("select VISTA_GRANULARIDAD from TPV_DATOS_CONEXION where ID_CONEXION = current_connection"),
            "60M");
  // Her choice of a scale replaces the stored value.
  ana.Exec("update TPV_DATOS_CONEXION set VISTA_GRANULARIDAD = '30M' where ID_CONEXION = current_connection");
  EXPECT_EQ(ana.Query("execute procedure Z_SET_CONEXION ('OVANTA', null, 0, 'PUESTO-ANA', 'ana', 1)")[0][1], "<null>");
}

// The upgrade writes the code of the schema: procedures, functions, triggers and the rights of
// the roles and of the code are the same as in a database made now.
TEST(ActualizacionDeDerechos, BringsTheCodeAndRightsOfANewDatabase) {
  const auto nueva = TestDatabase::Create("derechos_codigo", {.contents = DatabaseContents::Demo});
  const auto actualizada = TestDatabase::Create("derechos_codigo_upgrade", {.contents = DatabaseContents::Demo});
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start("bash", {OV_CREATE_DB, actualizada->Path(), "--upgrade"});
  process.waitForFinished(300000);
  ASSERT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
  const auto codigo = [](const TestDatabase& db) {
    Session sysdba(db);
    Rows rows;
    for (const char* sql : {
             "select trim(RDB$PROCEDURE_NAME), RDB$PROCEDURE_SOURCE from RDB$PROCEDURES "
             "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by 1",
             "select trim(RDB$FUNCTION_NAME), RDB$FUNCTION_SOURCE from RDB$FUNCTIONS "
             "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by 1",
             "select trim(RDB$TRIGGER_NAME), RDB$TRIGGER_SOURCE, RDB$TRIGGER_INACTIVE from RDB$TRIGGERS "
             "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by 1",
             "select distinct trim(RDB$USER), RDB$USER_TYPE, trim(RDB$PRIVILEGE), trim(RDB$RELATION_NAME), "
             "RDB$OBJECT_TYPE from RDB$USER_PRIVILEGES where RDB$USER <> 'SYSDBA' order by 1, 2, 3, 4, 5",
             "select NOMBRE from Z_CONTROL_VERSION order by 1",
         })
      rows += sysdba.Query(sql);
    // The program joins the lines of the statements it runs with CR LF, the scripts with LF.
    for (Row& row : rows) row.replaceInStrings(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return rows;
  };
  const Rows esperado = codigo(*nueva), obtenido = codigo(*actualizada);
  ASSERT_EQ(obtenido.size(), esperado.size());
  for (int i = 0; i < esperado.size(); ++i) EXPECT_EQ(obtenido[i], esperado[i]);
}

}  // namespace
}  // namespace ov::test
