// What the database's own code does for an ordinary user: the documents' view and triggers, the
// recording of forms (an administrator's), the connection rows, the workstation settings, the
// generators and the debug log. Tried as ANA (OVANTA_USUARIO) on the demo database and on a copy brought up to date by
// create-db --upgrade (twice); after each statement, as SYSDBA, nothing of anyone else's changed.
#include <QProcess>
#include <QScopeGuard>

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
  // a recorded form whose entries carry an administrator's settings and the version it was
  // recorded for, a debug row of LUIS.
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
             "insert into Z_REGISTRO (CLAVE_ROOT, USUARIO, ESTACION, CLAVE, NOMBRE_VALOR, VAL_STRING) values "
             "('HDBKEY_ROOT', '', '', 'OVANTA\\Formularios\\FORMPRINCIPAL', 'VersionComponentes', '1.0')",
             "insert into Z_DEPURACION (ID, OBJETO, TEXTO) values (-1, 'Prueba', 'de LUIS')",
             "insert into OV_VISTA_GRANULARIDAD (CODIGO, NOMBRE, MINUTOS_PERIODO) values ('SINTOTAL', 'x', 30)",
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
    ". Solo quien puede escribir todos los datos de la plantilla cambia el número o la plantilla de sus filas, o las "
    "borra cuando el documento está confirmado.");
const QString kOtraConexion = QStringLiteral("Solo un administrador puede cambiar el registro de otra conexión.");
const QString kSoloAdministrador = QStringLiteral(
    "Solo un administrador puede cambiar los ajustes de otro usuario, de un puesto o de la instalación.");
const QString kSinEjecutar = QStringLiteral("no permission for EXECUTE access to PROCEDURE ");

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
  // The first item of INCID that ANA may not write, by its label, and the refusal of its rows.
  const QString fila = kSinEscritura + "Fecha de la incidencia" + kFilaProtegida;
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
      // Recording of forms, in any case of its codes, and the version it was recorded for.
      {"a form in lower case recorded",
       "execute procedure Z_FORM_REGISTRA ('OVANTA', 'formprincipal', 'x', 'PRINCIPAL', 'TFormPrincipal')",
       kSinEjecutar + "Z_FORM_REGISTRA"},
      {"a class-level form recorded",
       "execute procedure Z_FORM_REGISTRA ('OVANTA', '[TFORMCABLINDET]', 'x', null, 'TFormCabLinDet')",
       kSinEjecutar + "Z_FORM_REGISTRA"},
      {"another class for the SQL console",
       "execute procedure Z_FORM_REGISTRA ('OVANTA', 'formconsultasql', 'x', null, 'TFormPrincipal')",
       kSinEjecutar + "Z_FORM_REGISTRA"},
      {"an entry of the main form recorded",
       "execute procedure Z_FORM_COMP_REGISTRA ('OVANTA', 'formprincipal', 'MAINMENU', 'x', null, 'MENU', 'x')",
       kSinEjecutar + "Z_FORM_COMP_REGISTRA"},
      {"a recorded entry deleted", "execute procedure Z_FORM_COMP_BORRA ('OVANTA', 'FORMPRUEBA', 'BOTON1')",
       kSinEjecutar + "Z_FORM_COMP_BORRA"},
      {"the SQL console's recorded row deleted",
       "execute procedure Z_FORM_COMP_BORRA ('OVANTA', 'FORMCONSULTASQL', 'SYS_FORMABRIR')",
       kSinEjecutar + "Z_FORM_COMP_BORRA"},
      {"a recorded form put in order", "execute procedure Z_FORM_COMP_ARREGLAR ('OVANTA', 'FORMPRUEBA')",
       kSinEjecutar + "Z_FORM_COMP_ARREGLAR"},
      {"a recorded row deleted directly", "delete from Z_FORM_COMPONENT where COD_FORM = 'FORMCONSULTASQL'",
       "no permission for DELETE"},
      {"the recorded version written",
       "execute procedure Z_REG_SET_VALOR ('HDBKEY_ROOT', null, null, 'OVANTA\\Formularios\\FORMPRINCIPAL', "
       "'VersionComponentes', null, null, null, '9.9', null)",
       kSoloAdministrador},
      {"the recorded version of a new form written",
       "execute procedure Z_REG_SET_VALOR ('HDBKEY_ROOT', null, null, 'OVANTA\\Formularios\\FORMNUEVO', "
       "'VersionComponentes', null, null, null, '9.9', null)",
       kSoloAdministrador},
      {"the recorded version deleted",
       "execute procedure Z_REG_DEL_VALOR ('HDBKEY_ROOT', null, null, 'OVANTA\\Formularios\\FORMPRINCIPAL', "
       "'VersionComponentes')",
       kSoloAdministrador},
      // Workstation settings and connection rows.
      {"the agenda scale of another workstation",
       "execute procedure Z_REG_SET_VALOR ('HDBKEY_LOCAL_MACH', null, 'PUESTO-LUIS', 'OVANTA\\TURNOS', "
       "'VISTA_GRANULARIDAD', null, null, null, '30M', null)",
       kSoloAdministrador},
      {"an agenda scale of a week, which the shift form does not offer",
       "execute procedure Z_REG_SET_VALOR ('HDBKEY_LOCAL_MACH', null, '', 'OVANTA\\TURNOS', "
       "'VISTA_GRANULARIDAD', null, null, null, 'SEMANA', null)",
       "La escala de la agenda SEMANA pasa de un día: no se permiten granularidades de más de un día."},
      {"an agenda scale without a total length",
       "execute procedure Z_REG_SET_VALOR ('HDBKEY_LOCAL_MACH', null, '', 'OVANTA\\TURNOS', "
       "'VISTA_GRANULARIDAD', null, null, null, 'SINTOTAL', null)",
       "La escala de la agenda SINTOTAL no tiene duración total: no se sabe si pasa de un día."},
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
      {"the key of the commands' generator", "execute procedure Z_GEN_SIGUIENTE 'GEN_Z_COMANDO'",
       "Solo un administrador toma claves del generador GEN_Z_COMANDO"},
      {"the key of the debug log's generator", "execute procedure Z_GEN_SIGUIENTE 'GEN_Z_DEPURACION'",
       "Solo un administrador toma claves del generador GEN_Z_DEPURACION"},
      {"a loop over the commands' generator",
       "execute block as declare variable I integer = 0; declare variable V bigint; begin while (I < 50) do "
       "begin execute procedure Z_GEN_SIGUIENTE 'GEN_Z_COMANDO' returning_values :V; I = I + 1; end end",
       "Solo un administrador toma claves del generador GEN_Z_COMANDO"},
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

// A document she started and has not confirmed goes, lines and all, whatever items of its template
// she may not write (Requiere parada, which a supervisor filled in): deleting writes no item. Its
// number, its template and that item stay out of her reach.
TEST_P(DerechosDelCodigo, AnUnconfirmedDocumentIsDeletedWhateverItemsTheUserMayNotWrite) {
  const auto limpiar = qScopeGuard([&] {
    Session sysdba(Db());
    sysdba.Exec("delete from OV_TABLA_DATOS where SYS_NRO_DOC in (50, 51)");
    sysdba.Commit();
  });
  {
    Session sysdba(Db());
    sysdba.Exec(
        "insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, SYS_CONFIRMADO, "
        "REQUIERE_PARADA) values (50, -1, -1, 'INCID', 'N', 'S')");
    sysdba.Exec(
        "insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, REPUESTO) "
        "values (50, 60000, 10000, 'INCID', 'FILT-AC')");
    sysdba.Commit();
  }
  const QString fila = kSinEscritura + "Fecha de la incidencia" + kFilaProtegida;
  const QString doc50 = " where SYS_NRO_DOC = 50 and SYS_NRO_GRID = -1";
  const struct {
    QString what, sql, refusal;
    Rows quedan;  // the rows of document 50 afterwards: grid, item
  } cases[] = {
      {"its number changed",
       "update VW_OV_TABLA_DATOS set SYS_NRO_DOC = 51" + doc50,
       fila,
       {{"-1", "S"}, {"60000", "N"}}},
      {"its template changed",
       "update VW_OV_TABLA_DATOS set SYS_COD_PLANTILLA = 'REVDIA'" + doc50,
       fila,
       {{"-1", "S"}, {"60000", "N"}}},
      {"the item she may not write",
       "update VW_OV_TABLA_DATOS set REQUIERE_PARADA = 'N'" + doc50,
       kSinEscritura + "REQUIERE_PARADA.",
       {{"-1", "S"}, {"60000", "N"}}},
      {"a line deleted",
       "delete from VW_OV_TABLA_DATOS where SYS_NRO_DOC = 50 and SYS_NRO_GRID = 60000",
       "",
       {{"-1", "S"}}},
      {"the document deleted", "delete from VW_OV_TABLA_DATOS" + doc50, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what.toStdString());
    Session ana(Db(), "ANA", "OVANTA_USUARIO");
    const QString error = ErrorOf([&] { ana.ExecText(c.sql); });
    if (c.refusal.isEmpty())
      EXPECT_EQ(error, "");
    else
      EXPECT_TRUE(error.contains(c.refusal)) << error.toStdString();
    ana.Commit();
    EXPECT_EQ(Session(Db()).Query("select SYS_NRO_GRID, REQUIERE_PARADA from OV_TABLA_DATOS where SYS_NRO_DOC = 50 "
                                  "order by 1"),
              c.quedan);
  }
}

// Her document's header deleted as the document form deletes it takes its lines with it; a
// confirmed one is refused as a whole: not a row of it goes.
TEST_P(DerechosDelCodigo, TheHeaderDeletedTakesItsLinesOrNothing) {
  const auto limpiar = qScopeGuard([&] {
    Session sysdba(Db());
    sysdba.Exec("delete from OV_TABLA_DATOS where SYS_NRO_DOC = 50");
    sysdba.Commit();
  });
  const struct {
    const char* confirmado;
    QString refusal;
    Rows quedan;  // the rows of document 50 afterwards: grid, confirmed
  } cases[] = {
      {"N", "", {}},
      {"S", kSinEscritura + "Fecha de la incidencia" + kFilaProtegida, {{"-1", "S"}, {"60000", "N"}, {"60000", "N"}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.confirmado);
    {
      Session sysdba(Db());
      sysdba.Exec("delete from OV_TABLA_DATOS where SYS_NRO_DOC = 50");
      sysdba.Exec(
          "insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, SYS_CONFIRMADO) "
          "values (50, -1, -1, 'INCID', :C)",
          {{"C", c.confirmado}});
      for (const char* linea : {"10000", "20000"})
        sysdba.Exec(QStringLiteral("insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, "
                                   "SYS_COD_PLANTILLA, REPUESTO) values (50, 60000, %1, 'INCID', 'FILT-AC')")
                        .arg(QLatin1String(linea)));
      sysdba.Commit();
    }
    Session ana(Db(), "ANA", "OVANTA_USUARIO");
    const QString error = ErrorOf([&] {
      ana.ExecText("delete from VW_OV_TABLA_DATOS where SYS_NRO_DOC = 50 and SYS_NRO_GRID = -1 and SYS_NRO_LINEA = -1");
    });
    if (c.refusal.isEmpty())
      EXPECT_EQ(error, "");
    else
      EXPECT_TRUE(error.contains(c.refusal)) << error.toStdString();
    ana.Commit();
    EXPECT_EQ(Session(Db()).Query("select SYS_NRO_GRID, SYS_CONFIRMADO from OV_TABLA_DATOS where SYS_NRO_DOC = 50 "
                                  "order by 1, SYS_NRO_LINEA"),
              c.quedan);
  }
}

// Two workstations: another one confirms her document while she deletes a line of it. The line
// stays whether the confirmation was saved before her delete or is being saved, in the program's
// transactions (read committed) and in a snapshot begun before it.
TEST_P(DerechosDelCodigo, ALineOfADocumentConfirmedMeanwhileStays) {
  const auto limpiar = qScopeGuard([&] {
    Session sysdba(Db());
    sysdba.Exec("delete from OV_TABLA_DATOS where SYS_NRO_DOC = 50");
    sysdba.Commit();
  });
  const QString linea = "delete from VW_OV_TABLA_DATOS where SYS_NRO_DOC = 50 and SYS_NRO_GRID = 60000";
  const struct {
    const char* transaccion;
    QStringList params;
  } transacciones[] = {{"read committed", {"write", "read_committed", "rec_version", "nowait"}},
                       {"snapshot", {"write", "concurrency", "nowait"}}};
  for (const auto& t : transacciones) {
    for (const bool guardada : {true, false}) {
      SCOPED_TRACE(std::string(t.transaccion) + (guardada ? ", confirmation saved" : ", confirmation being saved"));
      {
        Session sysdba(Db());
        sysdba.Exec("delete from OV_TABLA_DATOS where SYS_NRO_DOC = 50");
        sysdba.Exec(
            "insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, SYS_CONFIRMADO) "
            "values (50, -1, -1, 'INCID', 'N')");
        sysdba.Exec(
            "insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, REPUESTO) "
            "values (50, 60000, 10000, 'INCID', 'FILT-AC')");
        sysdba.Commit();
      }
      Session otro(Db());
      {
        Session ana(Db(), "ANA", "OVANTA_USUARIO", t.params);
        ASSERT_EQ(ana.Value("select count(*) from VW_OV_TABLA_DATOS where SYS_NRO_DOC = 50"), "2");
        otro.Exec("update OV_TABLA_DATOS set SYS_CONFIRMADO = 'S' where SYS_NRO_DOC = 50 and SYS_NRO_GRID = -1");
        if (guardada) otro.Commit();
        EXPECT_NE(ErrorOf([&] { ana.ExecText(linea); }), "");
      }
      otro.Commit();
      EXPECT_EQ(Session(Db()).Value("select count(*) from OV_TABLA_DATOS where SYS_NRO_DOC = 50"), "2");
    }
  }
}

// The message of a value out of its item's range, as she reads it: numbers with a decimal comma
// and without the zeros the server writes after them.
TEST_P(DerechosDelCodigo, TheRangeMessageWritesNumbersAsASpanishReaderReadsThem) {
  const auto restaurar = qScopeGuard([&] {
    Session sysdba(Db());
    sysdba.Exec("update OV_DIC_DATO set VALOR_MIN = '-10', VALOR_MAX = '120' where CODIGO = 'TEMPERATURA'");
    sysdba.Exec("update OV_TABLA_DATOS set TEMPERATURA = 68.5 where SYS_NRO_DOC = 1 and SYS_NRO_GRID = -1");
    sysdba.Commit();
  });
  const struct {
    const char *valor, *minimo, *maximo;
    Row resultado;
  } cases[] = {
      {"150", "-10", "120", {"N", "El valor 150 está fuera del rango -10 - 120."}},
      {"-12.75", "-12.5", "120", {"N", "El valor -12,75 está fuera del rango -12,5 - 120."}},
      {"0.5", "1.50", "2.0", {"N", "El valor 0,5 está fuera del rango 1,5 - 2."}},
      {"1520.5", "0", "1000", {"N", "El valor 1520,5 está fuera del rango 0 - 1000."}},
      {"-12.5", "-12.5", "120", {"S", "<null>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.valor);
    {
      Session sysdba(Db());
      sysdba.Exec("update OV_DIC_DATO set VALOR_MIN = :MIN, VALOR_MAX = :MAX where CODIGO = 'TEMPERATURA'",
                  {{"MIN", c.minimo}, {"MAX", c.maximo}});
      sysdba.Exec("update OV_TABLA_DATOS set TEMPERATURA = :V where SYS_NRO_DOC = 1 and SYS_NRO_GRID = -1",
                  {{"V", c.valor}});
      sysdba.Commit();
    }
    Session ana(Db(), "ANA", "OVANTA_USUARIO");
    EXPECT_EQ(ana.Query("select S_VALIDO, S_MENSAJE from OV_VALIDAR_RANGO(1, -1, -1, 'TEMPERATURA')"),
              Rows{c.resultado});
  }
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
              }).contains("Solo un administrador toma claves del generador RDB$BACKUP_HISTORY"));
  // An administrator takes the keys of the administrators' tables.
  const QString comando =
      Session(Db(), "LUIS", "OVANTA_ADMIN").Value("execute procedure Z_GEN_SIGUIENTE 'GEN_Z_COMANDO'");
  EXPECT_EQ(Session(Db()).Value("select gen_id(GEN_Z_COMANDO, 0) from RDB$DATABASE"), comando);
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
}

// The keys of a table or view the user role may insert into come under every name the program
// looks for a generator (GEN_B, B, and GEN_B_F, B_F for the column it numbers, as stored); every
// other generator is refused before it moves.
TEST_P(DerechosDelCodigo, KeysComeUnderEveryNameOfATableOrViewTheUserMayInsertInto) {
  {
    Session sysdba(Db());
    for (const char* sql : {
             "create table PEDIDOS (NRO integer not null primary key, LINEA GEN_CLAVE)",
             "create view VW_PEDIDOS as select NRO, LINEA from PEDIDOS",
             "create view \"vw_Pedidos\" as select NRO, LINEA from PEDIDOS",
             "create view ARTICULOS_VW as select NRO, LINEA from PEDIDOS",
             "create view VW_LEIDOS as select NRO, LINEA from PEDIDOS",
             "create generator GEN_PEDIDOS_LINEA",
             "create generator PEDIDOS_LINEA",
             "create generator GEN_PEDIDOS",
             "create generator PEDIDOS",
             "create generator \"GEN_Pedidos_LINEA\"",
             "create generator GEN_ARTICULOS",
             "create generator GEN_PEDIDOS_OTRA",
             "create generator GEN_VW_PEDIDOS",
             "create generator \"GEN_pedidos\"",
             "create generator GEN_LEIDOS",
             "create generator GEN_PEDIDOS_NRO",
             "create generator PEDIDOS_NRO",
         })
      sysdba.ExecText(sql);
    sysdba.Commit();
    for (const char* sql : {
             "grant select, insert on VW_PEDIDOS to role OVANTA_USUARIO",
             "grant select, insert on \"vw_Pedidos\" to role OVANTA_USUARIO",
             "grant insert on ARTICULOS_VW to role OVANTA_USUARIO",
             "grant select on VW_LEIDOS to role OVANTA_USUARIO",
             "execute procedure Z_ACTU_GEN_SIGUIENTE",
         })
      sysdba.ExecText(sql);
    sysdba.Commit();
  }
  const struct {
    const char* generador;
    bool servido;
  } cases[] = {
      {"GEN_PEDIDOS_LINEA", true},   // GEN_B_F of VW_PEDIDOS and its column LINEA
      {"PEDIDOS_LINEA", true},       // B_F
      {"GEN_PEDIDOS", true},         // GEN_B
      {"PEDIDOS", true},             // B
      {"GEN_Pedidos_LINEA", true},   // of "vw_Pedidos", as stored
      {"GEN_ARTICULOS", true},       // a closing _VW
      {"GEN_OV_TABLA_DATOS", true},  // GEN_B of the documents' view VW_OV_TABLA_DATOS
      {"GEN_PEDIDOS_OTRA", false},   // no such column
      {"GEN_VW_PEDIDOS", false},     // a name the program never looks for
      {"GEN_pedidos", false},        // another case than the view's
      {"GEN_LEIDOS", false},         // a view the user role only reads
      {"GEN_PEDIDOS_NRO", false},    // a column the program does not number from a generator
      {"PEDIDOS_NRO", false},
  };
  Session ana(Db(), "ANA", "OVANTA_USUARIO");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.generador);
    const QString nombre = QString::fromUtf8(c.generador);
    const auto valor = [&] {
      return Session(Db()).Value("select gen_id(\"" + nombre + "\", 0) from RDB$DATABASE").toLongLong();
    };
    const qint64 antes = valor();
    const QString error = ErrorOf(
        [&] { EXPECT_EQ(ana.Value("execute procedure Z_GEN_SIGUIENTE '" + nombre + "'").toLongLong(), antes + 1); });
    if (c.servido) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(valor(), antes + 1);
    } else {
      EXPECT_TRUE(error.contains("Solo un administrador toma claves del generador " + nombre + ":"))
          << error.toStdString();
      EXPECT_EQ(valor(), antes);
    }
  }
}

// A generator made later is served at once, with no step of the owner, and neither a name outside
// Latin-1 nor hundreds of generators keep any of them from being served.
TEST_P(DerechosDelCodigo, AGeneratorMadeLaterIsServedAtOnceWhateverItsNameAndNumber) {
  const QString muchos =
      "execute block as declare variable I integer = 0; begin while (I < 400) do begin "
      "execute statement '%1 sequence GEN_MUCHOS_' || I; I = I + 1; end end";
  const QString euro = QString::fromUtf8("GEN_ENTREGA_€");
  {
    Session sysdba(Db());
    sysdba.ExecText("create table ENTREGAS (ID GEN_CLAVE not null primary key, NOTA varchar(20))");
    sysdba.ExecText("create sequence \"" + euro + "\"");
    sysdba.ExecText(muchos.arg("create"));
    sysdba.Commit();
    sysdba.ExecText("grant select, insert on ENTREGAS to role OVANTA_USUARIO");
    sysdba.ExecText("create sequence GEN_ENTREGAS");
    sysdba.Commit();
  }
  EXPECT_EQ(Session(Db(), "ANA", "OVANTA_USUARIO").Value("execute procedure Z_GEN_SIGUIENTE 'GEN_ENTREGAS'"), "1");
  {
    Session luis(Db(), "LUIS", "OVANTA_ADMIN");
    EXPECT_EQ(luis.Value("execute procedure Z_GEN_SIGUIENTE 'GEN_MUCHOS_399'"), "1");
    EXPECT_EQ(luis.Value("execute procedure Z_GEN_SIGUIENTE :G", {{"G", euro}}), "1");
  }
  EXPECT_EQ(ErrorOf([&] { Session(Db()).Exec("execute procedure Z_ACTU_GEN_SIGUIENTE"); }), "");
  {
    Session sysdba(Db());
    sysdba.ExecText("drop sequence GEN_ENTREGAS");
    sysdba.Commit();
  }
  // A dropped generator is refused as one that never was.
  const QString error =
      ErrorOf([&] { Session(Db(), "ANA", "OVANTA_USUARIO").Exec("execute procedure Z_GEN_SIGUIENTE 'GEN_ENTREGAS'"); });
  EXPECT_TRUE(error.contains("El programa no toma claves del generador GEN_ENTREGAS.")) << error.toStdString();
  Session sysdba(Db());
  sysdba.ExecText(muchos.arg("drop"));
  sysdba.ExecText("drop sequence \"" + euro + "\"");
  sysdba.ExecText("drop table ENTREGAS");
  sysdba.Commit();
}

// No key is given past what the numbered column holds: refused before the generator moves, as
// ordinary user and as administrator; the last one that fits still comes.
TEST_P(DerechosDelCodigo, NoKeyPastWhatTheColumnHolds) {
  const struct {
    const char* generador;
    const char* llamada;
    const char* campo;
  } cases[] = {
      {"GEN_CAB_ALBARAN_VENTA", "execute procedure Z_GEN_SIGUIENTE 'GEN_CAB_ALBARAN_VENTA'",
       "NRO_ALBARAN de CAB_ALBARAN_VENTA"},
      {"GEN_OV_TABLA_DATOS", "execute procedure OV_GEN_TABLA_DATOS_COD 'INCID'", "SYS_NRO_DOC de OV_TABLA_DATOS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.generador);
    const QString generador = QString::fromUtf8(c.generador);
    const auto poner = [&](const QString& valor) {
      Session sysdba(Db());
      sysdba.ExecText("set generator " + generador + " to " + valor);
      sysdba.Commit();
    };
    const auto valor = [&] { return Session(Db()).Value("select gen_id(" + generador + ", 0) from RDB$DATABASE"); };
    const QString antes = valor();
    for (const auto& [usuario, rol] : {std::pair{"ANA", "OVANTA_USUARIO"}, std::pair{"LUIS", "OVANTA_ADMIN"}}) {
      SCOPED_TRACE(usuario);
      Session sesion(Db(), usuario, rol);
      poner("2147483646");
      EXPECT_EQ(sesion.Value(c.llamada), "2147483647");
      const QString error = ErrorOf([&] { sesion.Exec(c.llamada); });
      EXPECT_TRUE(error.contains("La clave siguiente del generador " + generador +
                                 " pasa de 2147483647, lo más que cabe en el campo " + c.campo + "."))
          << error.toStdString();
      EXPECT_EQ(valor(), "2147483647");
    }
    poner(antes);
  }
}

// An ordinary user takes at most 100 keys of a generator in one transaction, far more than a
// document's creation takes; a commit (retaining too) starts the count again, and an
// administrator has no bound.
TEST_P(DerechosDelCodigo, AnOrdinaryUserTakesAtMostAHundredKeysATransaction) {
  const struct {
    const char* generador;
    const char* llamada;
  } cases[] = {
      {"GEN_CAB_ALBARAN_VENTA", "execute procedure Z_GEN_SIGUIENTE 'GEN_CAB_ALBARAN_VENTA'"},
      {"GEN_OV_TABLA_DATOS", "execute procedure OV_GEN_TABLA_DATOS_COD 'INCID'"},
  };
  const QString bucle =
      "execute block as declare variable I integer = 0; declare variable V bigint; begin while (I < %1) do begin "
      "%2 returning_values :V; I = I + 1; end end";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.generador);
    const QString generador = QString::fromUtf8(c.generador);
    const auto valor = [&] {
      return Session(Db()).Value("select gen_id(" + generador + ", 0) from RDB$DATABASE").toLongLong();
    };
    const qint64 antes = valor();
    Session ana(Db(), "ANA", "OVANTA_USUARIO");
    EXPECT_EQ(ErrorOf([&] { ana.ExecText(bucle.arg(99).arg(c.llamada)); }), "");
    EXPECT_EQ(ErrorOf([&] { ana.Exec(c.llamada); }), "");
    const QString error = ErrorOf([&] { ana.Exec(c.llamada); });
    EXPECT_TRUE(error.contains("Ya se tomaron 100 claves del generador " + generador + " en esta transacción"))
        << error.toStdString();
    EXPECT_EQ(valor(), antes + 100);
    ana.Commit();
    EXPECT_EQ(ErrorOf([&] { ana.Exec(c.llamada); }), "");
    Session luis(Db(), "LUIS", "OVANTA_ADMIN");
    EXPECT_EQ(ErrorOf([&] { luis.ExecText(bucle.arg(150).arg(c.llamada)); }), "");
    EXPECT_EQ(valor(), antes + 251);
    Session sysdba(Db());
    sysdba.ExecText("set generator " + generador + " to " + QString::number(antes));
    sysdba.Commit();
  }
}

// A key taken in a savepoint that the block undoes (its handler fails again, and an outer one
// catches it) still counts:
// the generator does not go back with the savepoint. Another connection of hers counts its own.
TEST_P(DerechosDelCodigo, AKeyTakenInAnUndoneSavepointStillCounts) {
  const struct {
    const char* generador;
    const char* llamada;
  } cases[] = {
      {"GEN_CAB_ALBARAN_VENTA", "execute procedure Z_GEN_SIGUIENTE 'GEN_CAB_ALBARAN_VENTA'"},
      {"GEN_OV_TABLA_DATOS", "execute procedure OV_GEN_TABLA_DATOS_COD null"},
  };
  const QString bucle =
      "execute block as declare variable I integer = 0; declare variable V bigint; begin "
      "while (I < 150) do begin begin begin %1 returning_values :V; "
      "exception E_OVANTA 'deshecho'; when any do exception; end when any do begin end end I = I + 1; end end";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.generador);
    const QString generador = QString::fromUtf8(c.generador);
    const auto valor = [&] {
      return Session(Db()).Value("select gen_id(" + generador + ", 0) from RDB$DATABASE").toLongLong();
    };
    const qint64 antes = valor();
    Session ana(Db(), "ANA", "OVANTA_USUARIO");
    Session otra(Db(), "ANA", "OVANTA_USUARIO");
    EXPECT_EQ(ErrorOf([&] { ana.ExecText(bucle.arg(c.llamada)); }), "");
    EXPECT_EQ(valor(), antes + 100);
    EXPECT_EQ(ErrorOf([&] { otra.ExecText(bucle.arg(c.llamada)); }), "");
    EXPECT_EQ(valor(), antes + 200);
    ana.Commit();
    EXPECT_EQ(ErrorOf([&] { ana.Exec(c.llamada); }), "");
    Session sysdba(Db());
    sysdba.ExecText("set generator " + generador + " to " + QString::number(antes));
    sysdba.Commit();
  }
}

// Conexiones activas leaves out a program the server no longer has, wherever the reader can see it
// gone: the reader's own attachments, and every one for SYSDBA; another's stays for an
// administrator, whom the server does not show it.
TEST_P(DerechosDelCodigo, ActiveConnectionsLeaveOutTheProgramsTheServerNoLongerHas) {
  {
    Session sysdba(Db());
    sysdba.Exec("insert into TPV_DATOS_CONEXION (ID_CONEXION, USUARIO_BD, SIMULACION) values (2000000003, 'ANA', 1)");
    sysdba.Commit();
  }
  const auto borrar = qScopeGuard([&] {
    Session sysdba(Db());
    sysdba.Exec("delete from TPV_DATOS_CONEXION where ID_CONEXION = 2000000003");
    sysdba.Commit();
  });
  const QString leer =
      "select iif(ID_CONEXION = current_connection, 'ESTA', ID_CONEXION), USUARIO_BD from Z_CONEXION "
      "where ID_CONEXION >= 2000000000 or ID_CONEXION = current_connection order by 1";
  Session luis(Db(), "LUIS", "OVANTA_ADMIN");
  luis.Exec("insert into TPV_DATOS_CONEXION (ID_CONEXION, USUARIO_BD) values (current_connection, 'LUIS')");
  EXPECT_EQ(luis.Query(leer), (Rows{{"2000000003", "ANA"}, {"ESTA", "LUIS"}}));
  EXPECT_EQ(Session(Db()).Query(leer), Rows{});
}

// An administrator's program records a form, its components and their parents under their
// upper-case codes; no component comes under itself or too deep.
TEST_P(DerechosDelCodigo, AnAdministratorRecordsUnderTheUpperCaseCodes) {
  Session luis(Db(), "LUIS", "OVANTA_ADMIN");
  for (const char* sql : {
           "execute procedure Z_FORM_REGISTRA ('OVANTA', 'formdeluis', 'FormDeLuis', 'FORMULARIO', 'TFormDeLuis')",
           "execute procedure Z_FORM_COMP_REGISTRA ('OVANTA', 'FormDeLuis', 'Menu1', 'Menu1', null, 'MENU', null)",
           "execute procedure Z_FORM_COMP_REGISTRA ('OVANTA', 'FORMDELUIS', 'archivo1', 'Archivo1', 'menu1', 'ITEM', "
           "'Archivo')",
           "execute procedure Z_FORM_COMP_REGISTRA ('OVANTA', 'FORMDELUIS', 'ABRIR1', 'Abrir1', 'ARCHIVO1', 'ITEM', "
           "'Abrir')",
           "execute procedure Z_FORM_COMP_BORRA ('OVANTA', 'formdeluis', 'abrir1')",
           // The same form again, in another case: one row.
           "execute procedure Z_FORM_REGISTRA ('OVANTA', 'FormDeLuis', 'FormDeLuis', 'FORMULARIO', 'TFormDeLuis')",
           "insert into Z_FORM (COD_APLICACION, CODIGO, ES_FIJO) values ('OVANTA', 'form_de_luis', 'N')",
       })
    EXPECT_EQ(ErrorOf([&] { luis.ExecText(sql); }), "") << sql;
  EXPECT_EQ(luis.Query("select CODIGO from Z_FORM where upper(CODIGO) starting with 'FORM_DE_LUIS' or upper(CODIGO) "
                       "starting with 'FORMDELUIS' order by 1"),
            (Rows{{"FORMDELUIS"}, {"FORM_DE_LUIS"}}));
  EXPECT_EQ(luis.Query("select CODIGO, coalesce(PERTENECE_A, '-') from Z_FORM_COMPONENT where COD_FORM = 'FORMDELUIS' "
                       "order by CODIGO"),
            (Rows{{"ARCHIVO1", "MENU1"}, {"MENU1", "-"}}));
  const struct {
    const char *what, *sql, *refusal;
  } refused[] = {
      {"a menu under its own entry",
       "execute procedure Z_FORM_COMP_REGISTRA ('OVANTA', 'FORMDELUIS', 'MENU1', 'Menu1', 'ARCHIVO1', 'MENU', null)",
       "La entrada MENU1 del formulario FORMDELUIS quedaría bajo sí misma."},
      {"an entry under itself",
       "execute procedure Z_FORM_COMP_REGISTRA ('OVANTA', 'FORMDELUIS', 'X1', 'X1', 'x1', 'ITEM', null)",
       "La entrada X1 del formulario FORMDELUIS quedaría bajo sí misma."},
      {"a chain of 20 entries",
       "execute block as declare variable I integer = 1; begin while (I <= 20) do begin execute procedure "
       "Z_FORM_COMP_REGISTRA ('OVANTA', 'FORMDELUIS', 'C' || I, 'x', iif(I = 1, 'MENU1', 'C' || (I - 1)), 'ITEM', "
       "'x'); I = I + 1; end end",
       "La entrada C16 del formulario FORMDELUIS quedaría a más de 16 niveles."},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    const QString error = ErrorOf([&] { luis.ExecText(c.sql); });
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.refusal))) << error.toStdString();
  }
  EXPECT_EQ(luis.Value("select PERTENECE_A from Z_FORM_COMPONENT where COD_FORM = 'FORMDELUIS' and CODIGO = 'MENU1'"),
            "<null>");
}

// A scale stored before the check (or whose code went since, or that has no total length) gives
// way to the default at the registration of the connection, which says so.
TEST_P(DerechosDelCodigo, ARegistrationSurvivesAnyStoredAgendaScale) {
  const QString puesto = Session(Db(), "ANA", "OVANTA_USUARIO").Value("select S_ESTACION from Z_REG_PARTES(null, '')");
  const struct {
    const char *guardada, *aviso;
  } cases[] = {
      {"12345678901", "La escala de la agenda guardada para este puesto (12345678901) no existe: se usa 60M."},
      {"SINTOTAL", "La escala de la agenda guardada para este puesto (SINTOTAL) no tiene duración total: se usa 60M."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.guardada);
    {
      Session sysdba(Db());
      sysdba.Exec("alter trigger Z_REGISTRO_BIU_GRANULARIDAD inactive");
      sysdba.Commit();
      sysdba.Exec(
          "update or insert into Z_REGISTRO (CLAVE_ROOT, USUARIO, ESTACION, CLAVE, NOMBRE_VALOR, VAL_STRING) "
          "values ('HDBKEY_LOCAL_MACH', '', :E, 'OVANTA\\TURNOS', 'VISTA_GRANULARIDAD', :V) "
          "matching (CLAVE_ROOT, USUARIO, ESTACION, CLAVE, NOMBRE_VALOR)",
          {{"E", puesto}, {"V", QString::fromUtf8(c.guardada)}});
      sysdba.Exec("alter trigger Z_REGISTRO_BIU_GRANULARIDAD active");
      sysdba.Commit();
    }
    Session ana(Db(), "ANA", "OVANTA_USUARIO");
    const Rows salida = ana.Query("execute procedure Z_SET_CONEXION ('OVANTA', null, 0, 'PUESTO-ANA', 'ana', 1)");
    ASSERT_EQ(salida.size(), 1);
    EXPECT_EQ(salida[0][1], QString::fromUtf8(c.aviso));
    EXPECT_EQ(ana.Value("select VISTA_GRANULARIDAD from TPV_DATOS_CONEXION where ID_CONEXION = current_connection"),
              "60M");
    // Her choice of a scale replaces the stored value.
    ana.Exec("update TPV_DATOS_CONEXION set VISTA_GRANULARIDAD = '30M' where ID_CONEXION = current_connection");
    EXPECT_EQ(ana.Query("execute procedure Z_SET_CONEXION ('OVANTA', null, 0, 'PUESTO-ANA', 'ana', 1)")[0][1],
              "<null>");
  }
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
  const QString salida = QString::fromUtf8(process.readAll());
  ASSERT_EQ(process.exitCode(), 0) << salida.toStdString();
  // A database made now has every revision: nothing of it changed.
  EXPECT_FALSE(salida.contains("changed by this upgrade")) << salida.toStdString();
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

// A demo database made before only the columns of a lookup statement followed a code: the upgrade
// gives a delivery-note line's product the lookup a new demo has, and keeps a lookup the
// administrator gave a field (here the warehouse's). The run that brings the revisions lists, once,
// every field a lookup table no longer fills, of the dictionary's lookups and of the foreign keys',
// and the versions marked for recorded forms when any user's program recorded them.
TEST(ActualizacionDelDiccionario, GivesTheProductOfALineTheLookupThatNamesWhatFollows) {
  const auto nueva = TestDatabase::Create("diccionario_nuevo", {.contents = DatabaseContents::Demo});
  const auto antigua = TestDatabase::Create("diccionario_antiguo", {.contents = DatabaseContents::Demo});
  const QString lookups =
      "select NOMBRE_CAMPO, OJEAR_TABLA, OJEAR_SQL_SELECT from Z_DIC_CAMPOS where NOMBRE_TABLA = 'LIN_ALBARAN_VENTA' "
      "and NOMBRE_CAMPO in ('COD_PRODUCTO', 'COD_ALMACEN') order by 1";
  {
    Session sysdba(*antigua);
    sysdba.Exec(
        "update Z_DIC_CAMPOS set OJEAR_TABLA = null, OJEAR_SQL_SELECT = null "
        "where NOMBRE_TABLA = 'LIN_ALBARAN_VENTA' and NOMBRE_CAMPO = 'COD_PRODUCTO'");
    sysdba.Exec(
        "update Z_DIC_CAMPOS set OJEAR_TABLA = 'ALMACEN', OJEAR_SQL_SELECT = 'select CODIGO from ALMACEN' "
        "where NOMBRE_TABLA = 'LIN_ALBARAN_VENTA' and NOMBRE_CAMPO = 'COD_ALMACEN'");
    sysdba.Exec(
        "delete from Z_CONTROL_VERSION where NOMBRE in ('0003_REGISTRO_DEL_ADMINISTRADOR', "
        "'0006_CAMPOS_QUE_SIGUEN')");
    sysdba.Exec(
        "insert into Z_REGISTRO (CLAVE_ROOT, USUARIO, ESTACION, CLAVE, NOMBRE_VALOR, VAL_STRING) values "
        "('HDBKEY_ROOT', '', '', 'OVANTA\\Formularios\\FORMPRINCIPAL2', 'VersionComponentes', '1.0.0.0')");
    sysdba.Commit();
  }
  QStringList salidas;
  for (int vez = 0; vez < 2; ++vez) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("bash", {OV_CREATE_DB, antigua->Path(), "--upgrade"});
    process.waitForFinished(300000);
    salidas << QString::fromUtf8(process.readAll());
    ASSERT_EQ(process.exitCode(), 0) << salidas.last().toStdString();
  }
  const QString cambios = "create-db: changed by this upgrade";
  ASSERT_TRUE(salidas[0].contains(cambios)) << salidas[0].toStdString();
  const QString listado = salidas[0].section(cambios, 1).section("create-db: to review", 0, 0);
  for (const char* linea : {
           "  Z_REGISTRO OVANTA\\Formularios\\FORMPRINCIPAL2 VersionComponentes 1.0.0.0: marked when any user's "
           "program recorded forms\n",
           "  LIN_ALBARAN_VENTA COD_PRODUCTO: given the lookup statement that names DESCRIPCION, PRECIO_VENTA, COD_IVA "
           "and COD_UDAD, which a product's code keeps filling\n",
           // A foreign key's lookup: a centre's name is not its asset's.
           "  OV_ACTIVO COD_CENTRO_ACTIVIDAD: a code typed or chosen no longer fills NOMBRE from the lookup table "
           "OV_CENTRO_ACTIVIDAD\n",
           // The dictionary's lookup table, without a statement.
           "  CAB_ALBARAN_VENTA NRO_ALBARAN: a code typed or chosen no longer fills ",
       })
    EXPECT_EQ(listado.count(QString::fromUtf8(linea)), 1) << linea << "\n" << listado.toStdString();
  // A field whose lookup is a statement fills what it did.
  EXPECT_FALSE(listado.contains("LIN_ALBARAN_VENTA COD_ALMACEN")) << listado.toStdString();
  EXPECT_FALSE(salidas[1].contains(cambios)) << salidas[1].toStdString();
  const Row producto{"COD_PRODUCTO", "PRODUCTO",
                     "select CODIGO, DESCRIPCION, PRECIO_VENTA, COD_IVA, COD_UDAD from PRODUCTO"};
  Session despues(*antigua), demo(*nueva);
  EXPECT_EQ(demo.Query(lookups).value(1), producto);
  EXPECT_EQ(despues.Query(lookups), Rows({{"COD_ALMACEN", "ALMACEN", "select CODIGO from ALMACEN"}, producto}));
  EXPECT_EQ(despues.Query("select NOMBRE from Z_CONTROL_VERSION where NOMBRE = '0006_CAMPOS_QUE_SIGUEN'").size(), 1);
}

}  // namespace
}  // namespace ov::test
