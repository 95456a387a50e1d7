// Helpers of the framework suites: the demo database of the suite, a main data module whose
// configuration the test gives, and reads of the registration rows from a connection of its own.
#pragma once

#include "framework/unitdm.h"
#include "framework/unitdmprincipal.h"
#include "platform/gui/stdctrls.h"
#include "testdatabase.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ov::test {

// A data control for the tests: an edit that names its data source and field.
class TEditDatos : public TEdit {
  Q_OBJECT
  Q_PROPERTY(QObject* DataSource READ DataSource)
  Q_PROPERTY(QString DataField MEMBER Campo)
 public:
  using TEdit::TEdit;
  QObject* DataSource() const { return Fuente; }
  QObject* Fuente = nullptr;
  QString Campo;
};

// The configuration file of the window layouts, in a temporary folder: the forms made while the
// object lives store their layouts there.
class FicheroDisposicion {
 public:
  // Contents, when given, are written to the file first.
  explicit FicheroDisposicion(const QByteArray& Contenido = QByteArray());
  ~FicheroDisposicion();
  FicheroDisposicion(const FicheroDisposicion&) = delete;
  FicheroDisposicion& operator=(const FicheroDisposicion&) = delete;
  QString Fichero() const { return fichero_; }
  // A value of the file as saved.
  QString Valor(const QString& Seccion, const QString& Clave) const;

 private:
  QTemporaryDir dir_;
  QString fichero_;
  QObject arranque_;
};

// The main data module with the configuration set by the test instead of the file (the file
// when the test sets none).
class TestDMPrincipal : public TDMPrincipal {
 public:
  using TDMPrincipal::TDMPrincipal;
  static inline std::function<void(TDMPrincipal&)> Configure;

  void ReadConfig() override {
    if (Configure) Configure(*this);
    else TDMPrincipal::ReadConfig();
  }
};

// A suite on its own copy of the demo database.
class DemoSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void TearDown() override;

 public:
  // Configures the next main data modules for the suite database (and the given connection
  // strings, the suite's one when none); cod is the application code.
  static void Configurar(const QString& conexion = QString(), const QString& cod = QStringLiteral("TABLET"),
                         bool modoPruebas = false);
  static std::unique_ptr<TDMPrincipal> CrearPrincipal(const TClaseConexion& clase = {});

  // Runs statements on the suite database from a connection of its own, committed.
  static void Exec(const QStringList& sql);
  // The first column of the first row of a query (null when no row), from a connection of its own.
  static QVariant Scalar(const QString& sql);
  // The listening ports of the database (UT_PUERTO_ESCUCHA), in order.
  static void SetPuertos(const QList<int>& ports);
  // A UDP port nobody listens on now.
  static int PuertoLibre();

  static inline TestDatabase* database_ = nullptr;
};

}  // namespace ov::test
