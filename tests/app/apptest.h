// Helpers of the program's suites: the per-user and system-wide folders of one test, programs
// carrying a version stamp, and the demo database of the suite.
#pragma once

#include "testdatabase.h"

#include "app/unitdmprincipalov.h"
#include "framework/unitformbase.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace ov::test {

// XDG_DATA_HOME, XDG_CONFIG_DIRS and an installation folder in a temporary folder of the test;
// the variables are put back at the end.
class Carpetas {
 public:
  Carpetas();
  ~Carpetas();
  Carpetas(const Carpetas&) = delete;
  Carpetas& operator=(const Carpetas&) = delete;

  // The program's per-user folder (XDG_DATA_HOME/ovanta/) and system-wide folder
  // (XDG_CONFIG_DIRS/ovanta/), with trailing delimiters; the system-wide one is created.
  QString Usuario() const;
  QString Sistema() const;
  // An installation folder (created), with a trailing delimiter.
  QString Instalacion() const;

 private:
  QTemporaryDir dir_;
  QByteArray dataHome_, configDirs_;
};

// Writes a small program stamped with the version ("a.b.c.d") at path; false when the tools to
// make it are missing (objcopy).
bool Programa(const QString& path, const QString& version);

QByteArray LeerFichero(const QString& path);
void EscribirFichero(const QString& path, const QByteArray& bytes);

// A suite on its own copy of the demo database.
class DemoAppSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

 public:
  // Runs statements on the suite database (no parameters), committed.
  static void Exec(const QStringList& sql);
  // The rows of a query on the suite database, their columns joined by "|" (null as "<null>").
  static QStringList Consultar(const QString& sql);
  // Writes the configuration file of the suite database (user SYSDBA) at path.
  static void Configuracion(const QString& path, const QString& conexion = QString());

  static inline TestDatabase* database_ = nullptr;
};

// The main form of the program's form suites.
class TFormPrincipalPrueba : public TFormBase {
  Q_OBJECT
 public:
  using TFormBase::TFormBase;
};

// The main data module on the suite database.
class TDMPrincipalPrueba : public TDMPrincipalOV {
 public:
  using TDMPrincipalOV::TDMPrincipalOV;

 protected:
  void ReadConfig() override;
};

// A suite of forms on the demo database: a main form and the main data module with its
// connection, made once for the suite.
class DemoFormsSuite : public DemoAppSuite {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

  static inline TFormPrincipalPrueba* principal_ = nullptr;
  static inline TDMPrincipalPrueba* dm_ = nullptr;
};

}  // namespace ov::test
