/*
 * Implements the suite helpers: Carpetas points the XDG variables at a temporary folder and
 * restores them, Programa stamps a copy of the system's true program with a version using objcopy,
 * and the demo suites make one database per suite and, for form suites, a main form and data
 * module on it, removed in reverse order.
 */
#include "apptest.h"
#include "filastest.h"

#include "dbservices/keldb.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibquery.h"
#include "guitestsupport.h"
#include "platform/exeversion.h"
#include "platform/fields.h"
#include "platform/gui/guiapplication.h"
#include "platform/xmlconfig.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace ov::test {

// The original values are read in the member initializers, before the body overwrites them.
Carpetas::Carpetas() : dataHome_(qgetenv("XDG_DATA_HOME")), configDirs_(qgetenv("XDG_CONFIG_DIRS")) {
  qputenv("XDG_DATA_HOME", dir_.filePath("data").toLocal8Bit());
  qputenv("XDG_CONFIG_DIRS", dir_.filePath("etc").toLocal8Bit());
  // Only the system-wide and installation folders are created here; the per-user folder is not.
  QDir().mkpath(Sistema());
  QDir().mkpath(Instalacion());
}

Carpetas::~Carpetas() {
  qputenv("XDG_DATA_HOME", dataHome_);
  qputenv("XDG_CONFIG_DIRS", configDirs_);
}

QString Carpetas::Usuario() const { return dir_.filePath("data/ovanta/"); }
QString Carpetas::Sistema() const { return dir_.filePath("etc/ovanta/"); }
QString Carpetas::Instalacion() const { return dir_.filePath("inst/"); }

QByteArray LeerFichero(const QString& path) {
  QFile file(path);
  // A file that cannot be opened reads as an empty array.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void EscribirFichero(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // On failure ASSERT_TRUE returns from this function, so nothing is written.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(bytes);
}

bool Programa(const QString& path, const QString& version) {
  const QString objcopy = QStandardPaths::findExecutable(QStringLiteral("objcopy"));
  const QString program = QStandardPaths::findExecutable(QStringLiteral("true"));
  const QStringList parts = version.split('.');
  // The version needs exactly four dot-separated parts: "1.2.3" gives false.
  if (objcopy.isEmpty() || program.isEmpty() || parts.size() != 4) return false;
  const ExeVersionNote note =
      MakeExeVersionNote(parts[0].toUInt(), parts[1].toUInt(), parts[2].toUInt(), parts[3].toUInt());
  const QString noteFile = path + QStringLiteral(".note");
  // The bytes of the note struct become the contents of the added section.
  EscribirFichero(noteFile, QByteArray(reinterpret_cast<const char*>(&note), sizeof note));
  QProcess process;
  process.start(objcopy, {QStringLiteral("--add-section"), QString::fromLatin1(kExeVersionNoteSection) + "=" + noteFile,
                          program, path});
  const bool ok = process.waitForFinished() && process.exitCode() == 0;
  QFile::remove(noteFile);
  // Succeeds only if objcopy exited with 0 and the version can be read back from the new file.
  return ok && ReadExeVersion(path).has_value();
}

void DemoAppSuite::SetUpTestSuite() {
  // The pointer given up by release is owned by the suite and deleted in TearDownTestSuite.
  database_ = TestDatabase::Create("app", {.contents = DatabaseContents::Demo}).release();
}

void DemoAppSuite::TearDownTestSuite() {
  delete database_;
  database_ = nullptr;
}

void DemoAppSuite::Exec(const QStringList& sql) {
  TKelDB kelDB(database_->Path(), database_->User(), QString(), database_->Password());
  TIBQuery* query = kelDB.DefaultRWQuery();
  // Procedure bodies keep their variables.
  query->SetParamCheck(false);
  for (const QString& statement : sql) {
    query->SQL()->SetText(statement);
    query->ExecSQL();
  }
  // All statements share one transaction, committed once after the last.
  query->Transaction()->Commit();
}

QStringList DemoAppSuite::Consultar(const QString& sql) {
  return Filas(*database_, sql, u'|', QStringLiteral("<null>"));
}

void DemoAppSuite::Configuracion(const QString& path, const QString& conexion) {
  const auto config = TXMLConfig::Open(path);
  // Only a null conexion takes the database's connection string; an empty one is written as it is.
  config->SetValue("BASE_DE_DATOS", "Conexion", conexion.isNull() ? database_->ConnectionString() : conexion);
  config->SetValue("BASE_DE_DATOS", "Usuario", database_->User());
  config->SetValue("BASE_DE_DATOS", "Clave", database_->Password());
  config->Flush();
}

void TDMPrincipalPrueba::ReadConfig() {
  Conexion = DemoAppSuite::database_->Path();
  Usuario = DemoAppSuite::database_->User();
  Clave = DemoAppSuite::database_->Password();
}

void DemoFormsSuite::SetUpTestSuite() {
  DemoAppSuite::SetUpTestSuite();
  principal_ = Application()->CreateForm<TFormPrincipalPrueba>();
  dm_ = Application()->CreateForm<TDMPrincipalPrueba>();
  // The database exists before the forms are made; events posted while creating them run before
  // the first test.
  ov::testing::ProcessPosted();
}

void DemoFormsSuite::TearDownTestSuite() {
  delete dm_;
  delete principal_;
  dm_ = nullptr;
  principal_ = nullptr;
  // Posted events, such as deferred deletions, run before the suite database is deleted.
  ov::testing::ProcessPosted();
  DemoAppSuite::TearDownTestSuite();
}

}  // namespace ov::test
