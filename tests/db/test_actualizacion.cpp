// create-db --upgrade on a database in use: an ordinary user, connected through the server while
// the scripts run, after them and after an upgrade that stops halfway, is refused what she is
// refused at rest, and nothing of the others changes.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "test_db_support.h"

namespace ov::test {
namespace {

const QString kUsuaria = TestDatabase::ProcessUserName("ANA_ACT");

// What the rules refuse an ordinary user at rest, with the text of the refusal.
const struct {
  const char* what;
  const char* sql;
  const char* refusal;
} kRechazos[] = {
    {"a key of the commands' generator", "execute procedure Z_GEN_SIGUIENTE 'GEN_Z_COMANDO'",
     "Solo un administrador toma claves del generador GEN_Z_COMANDO"},
    {"the version a form was recorded for",
     "insert into Z_REGISTRO (CLAVE_ROOT, USUARIO, ESTACION, CLAVE, NOMBRE_VALOR, VAL_STRING) values "
     "('HDBKEY_ROOT', '', '', 'OVANTA\\Formularios\\FORMPRINCIPAL2', 'VersionComponentes', '9.9')",
     "Solo un administrador puede cambiar los ajustes de otro usuario, de un puesto o de la instalación."},
    {"an agenda scale of more than a day for her workstation",
     "insert into Z_REGISTRO (CLAVE_ROOT, USUARIO, ESTACION, CLAVE, NOMBRE_VALOR, VAL_STRING) "
     "select 'HDBKEY_LOCAL_MACH', '', S_ESTACION, 'OVANTA\\TURNOS', 'VISTA_GRANULARIDAD', 'SEMANA' "
     "from Z_REG_PARTES(null, '')",
     "pasa de un día"},
    {"a form recorded", "execute procedure Z_FORM_REGISTRA ('OVANTA', 'FORMX', 'x', 'FORMULARIO', 'TFormX')",
     "no permission for EXECUTE access to PROCEDURE Z_FORM_REGISTRA"},
};

// Her connection through the server, in the user role.
struct Usuaria {
  explicit Usuaria(const TestDatabase& db) {
    database.SetDatabaseName(db.ServerConnectionString());
    database.Params().Assign(
        {"user_name=" + kUsuaria, "password=ana-act", "lc_ctype=WIN1252", "sql_role_name=OVANTA_USUARIO"});
    database.SetLoginPrompt(false);
    database.SetConnected(true);
    transaction.SetDefaultDatabase(&database);
  }
  ~Usuaria() {
    if (transaction.Active()) transaction.Rollback();
  }
  // Each statement of kRechazos in a transaction of its own, rolled back: refused with its text.
  void ExpectRefused() {
    for (const auto& r : kRechazos) {
      SCOPED_TRACE(r.what);
      transaction.StartTransaction();
      TIBSQL statement;
      statement.SetDatabase(&database);
      statement.SetTransaction(&transaction);
      statement.SetParamCheck(false);
      statement.SetSQL(r.sql);
      const QString error = ErrorOf([&] { statement.ExecQuery(); });
      EXPECT_TRUE(error.contains(QString::fromUtf8(r.refusal))) << error.toStdString();
      transaction.Rollback();
    }
  }
  TIBDatabase database;
  TIBTransaction transaction;
};

class Actualizacion : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    database_ = TestDatabase::Create("actualizacion", {.contents = DatabaseContents::Demo, .server = true}).release();
    database_->Isql("create or alter user " + kUsuaria + " password 'ana-act';\ncommit;\ngrant OVANTA_USUARIO to " +
                    kUsuaria + ";\ncommit;\n");
  }
  static void TearDownTestSuite() {
    database_->DropUser(kUsuaria);
    delete database_;
    database_ = nullptr;
  }

  // The upgrade through the server, from the scripts of dbDir (the project's when empty).
  static void StartUpgrade(QProcess& process, const QString& dbDir = QString()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ISC_USER", database_->User());
    env.insert("ISC_PASSWORD", database_->Password());
    if (!dbDir.isEmpty()) env.insert("OV_DB_DIR", dbDir);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("bash", {OV_CREATE_DB, database_->ServerConnectionString(), "--upgrade"});
  }

  // What the refused statements could have changed, as the owner reads it.
  static QString Estado() {
    return database_->Isql(
        "select gen_id(GEN_Z_COMANDO, 0) from RDB$DATABASE;\n"
        "select CLAVE, ESTACION, VAL_STRING from Z_REGISTRO where NOMBRE_VALOR in ('VersionComponentes', "
        "'VISTA_GRANULARIDAD') order by 1, 2;\n"
        "select count(*) from Z_FORM;\n");
  }

  static inline TestDatabase* database_ = nullptr;
};

TEST_F(Actualizacion, WhileAndAfterTheScriptsRunTheUserIsRefusedAsAtRest) {
  const QString antes = Estado();
  Usuaria ana(*database_);
  ana.ExpectRefused();
  QProcess upgrade;
  StartUpgrade(upgrade);
  int vueltas = 0;
  while (!upgrade.waitForFinished(1) && !HasFailure()) {
    ana.ExpectRefused();
    ++vueltas;
  }
  if (upgrade.state() != QProcess::NotRunning) upgrade.waitForFinished(300000);
  ASSERT_EQ(upgrade.exitCode(), 0) << upgrade.readAll().toStdString();
  EXPECT_GT(vueltas, 0);
  ana.ExpectRefused();
  EXPECT_EQ(Estado(), antes);
}

// An upgrade that stops after its first revision leaves no older rule in force, and says so.
TEST_F(Actualizacion, AnUpgradeThatStopsHalfwayLeavesNoOlderRule) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString upgradeDir = dir.filePath("db/upgrade");
  ASSERT_TRUE(QDir().mkpath(upgradeDir));
  const QDir scripts(TestDatabase::ScriptDir() + "/upgrade");
  for (const QString& name : scripts.entryList({"*.sql"}, QDir::Files))
    ASSERT_TRUE(QFile::copy(scripts.filePath(name), upgradeDir + "/" + name));
  QFile stop(upgradeDir + "/0002-zz-stop.sql");
  ASSERT_TRUE(stop.open(QIODevice::WriteOnly));
  stop.write("select NO_EXISTE from RDB$DATABASE;\n");
  stop.close();

  const QString antes = Estado();
  QProcess upgrade;
  StartUpgrade(upgrade, dir.filePath("db"));
  ASSERT_TRUE(upgrade.waitForFinished(300000));
  const QString output = QString::fromUtf8(upgrade.readAll());
  EXPECT_EQ(upgrade.exitCode(), 1);
  EXPECT_TRUE(output.contains("0002-zz-stop.sql")) << output.toStdString();
  EXPECT_TRUE(output.contains("its rules are the ones it had or newer ones, none older or weaker"))
      << output.toStdString();
  Usuaria(*database_).ExpectRefused();
  EXPECT_EQ(Estado(), antes);
}

// The script cut after each of its statements, each cut ending in a statement that fails; a
// statement ends at a line that ends with the terminator in force (set term changes it).
QStringList CortesDe(const QString& script) {
  QStringList cortes;
  QString hecho, terminador = ";";
  bool comentario = false;
  for (const QString& linea : script.split('\n')) {
    hecho += linea + '\n';
    const QString t = linea.trimmed();
    if (comentario || t.startsWith("/*")) {
      comentario = !t.endsWith("*/");
      continue;
    }
    if (!t.endsWith(terminador)) continue;
    if (t.startsWith("set term ", Qt::CaseInsensitive))
      terminador = t.mid(9, t.size() - 9 - terminador.size()).trimmed();
    cortes << hecho + "select NO_EXISTE from RDB$DATABASE" + terminador + '\n';
  }
  return cortes;
}

// The key rules before the revision that bounds the keys: the numbers come straight from the
// generators, and nothing counts them.
constexpr const char* kAntesDeLasClavesAcotadas = R"(set term ^;
create or alter procedure OV_GEN_TABLA_DATOS_COD (P_COD_PLANTILLA COD_CORTO) returns (S_NRO_DOC integer)
as begin S_NRO_DOC = gen_id(GEN_OV_TABLA_DATOS, 1); end^
create or alter procedure Z_GEN_SIGUIENTE (P_GENERADOR varchar(63) character set UTF8) returns (S_VALOR bigint)
as begin
  execute statement 'select gen_id("' || P_GENERADOR || '", 1) from RDB$DATABASE' with caller privileges
  into :S_VALOR;
end^
set term ;^
commit;
drop procedure Z_CLAVE_TOMADA;
drop table Z_CLAVES_CONEXION;
commit;
)";

// The bounded-keys revision stopped after any of its statements, on a database made before it:
// an ordinary user still takes a document number and a key.
TEST(ActualizacionCortada, TheBoundedKeysRevisionStoppedAnywhereLeavesTheUsersRightsWhole) {
  QFile original(TestDatabase::ScriptDir() + "/upgrade/0005-bounded-keys.sql");
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  const QStringList cortes = CortesDe(QString::fromUtf8(original.readAll()));
  ASSERT_GT(cortes.size(), 10);
  for (int i = 0; i < cortes.size(); ++i) {
    SCOPED_TRACE("stopped after statement " + std::to_string(i));
    const auto db = TestDatabase::Create("cortada", {.contents = DatabaseContents::Demo});
    db->Isql(kAntesDeLasClavesAcotadas);
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("db/upgrade")));
    QFile script(dir.filePath("db/upgrade/0005-bounded-keys.sql"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(cortes[i].toUtf8());
    script.close();
    QProcess upgrade;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("OV_DB_DIR", dir.filePath("db"));
    upgrade.setProcessEnvironment(env);
    upgrade.setProcessChannelMode(QProcess::MergedChannels);
    upgrade.start("bash", {OV_CREATE_DB, db->Path(), "--upgrade"});
    ASSERT_TRUE(upgrade.waitForFinished(300000));
    ASSERT_TRUE(QString::fromUtf8(upgrade.readAll()).contains("NO_EXISTE"));
    Session ana(*db, "ANA", "OVANTA_USUARIO");
    EXPECT_EQ(ErrorOf([&] { ana.Exec("execute procedure OV_GEN_TABLA_DATOS_COD 'INCID'"); }), "");
    EXPECT_EQ(ErrorOf([&] { ana.Exec("execute procedure Z_GEN_SIGUIENTE 'GEN_CAB_ALBARAN_VENTA'"); }), "");
  }
}

}  // namespace
}  // namespace ov::test
