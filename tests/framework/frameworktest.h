// Helpers of the framework suites: the demo database of the suite, a main data module whose
// configuration the test gives, and reads of the registration rows from a connection of its own.
#pragma once

#include "firebirdserver.h"
#include "framework/unitdm.h"
#include "framework/unitdmprincipal.h"
#include "framework/unitformbase.h"
#include "guitestsupport.h"
#include "platform/gui/forms.h"
#include "platform/gui/stdctrls.h"
#include "testdatabase.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ov {
class TKelIBDataSet;
}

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
    if (Configure)
      Configure(*this);
    else
      TDMPrincipal::ReadConfig();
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
  static int PuertoLibre() { return PuertosLibres(1).front(); }
  // As many such ports, each another: all are held until the last is chosen.
  static QList<int> PuertosLibres(int cuantos);

  static inline TestDatabase* database_ = nullptr;
};

// A suite with a main form of class P and a main data module on the suite's database: its
// SetUpTestSuite makes the form and then calls CrearModulo; both are freed after its last test.
template <class P>
class PrincipalSuite : public DemoSuite {
 protected:
  static void CrearModulo(const QString& conexion = QString(), const QString& cod = QStringLiteral("TABLET")) {
    Configurar(conexion, cod);
    dm_ = CrearPrincipal().release();
    TestDMPrincipal::Configure = nullptr;
  }
  static void TearDownTestSuite() {
    delete principal_;
    principal_ = nullptr;
    delete dm_;
    dm_ = nullptr;
    DemoSuite::TearDownTestSuite();
  }

  static inline P* principal_ = nullptr;
  static inline TDMPrincipal* dm_ = nullptr;
};

// Registers the form class unless a suite before did (another class of the same name gives way).
template <typename T>
void RegistrarSiFalta() {
  if (GetClass(ClassNameOf(&T::staticMetaObject)) != &T::staticMetaObject) RegisterFormClass<T>();
}

// An empty form on the main connection: the owner of the form a test works on.
class TFormDuenoPrueba : public TKelFormBase {
  Q_OBJECT
 public:
  using TKelFormBase::TKelFormBase;
};

// A suite with one main data module and, per test, a form of class F owned by a TFormDuenoPrueba.
template <class F>
class FormaConDuenoSuite : public DemoSuite {
 protected:
  static void SetUpTestSuite() {
    DemoSuite::SetUpTestSuite();
    RegistrarSiFalta<F>();
    RegistrarSiFalta<TFormDuenoPrueba>();
    Configurar();
    principal_ = CrearPrincipal().release();
    TestDMPrincipal::Configure = nullptr;
  }
  static void TearDownTestSuite() {
    delete principal_;
    principal_ = nullptr;
    DemoSuite::TearDownTestSuite();
  }
  void TearDown() override {
    delete form_;
    form_ = nullptr;
    delete dueno_;
    dueno_ = nullptr;
    ASSERT_TRUE(testing::ProcessPosted());
    DemoSuite::TearDown();
  }

  // Makes the owner and the form, not shown yet.
  void Crear() {
    dueno_ = CreateDesigned<TFormDuenoPrueba>(nullptr);
    dueno_->SetDataModule(principal_->GetConexionActual());
    form_ = CreateDesigned<F>(dueno_);
    form_->SetDMPrincipal(principal_);
  }
  // Shows the form, active at the control.
  void Mostrar(ControlCore* activo) {
    ASSERT_TRUE(testing::ShowAndActivate(form_));
    form_->SetActiveControl(activo);
    ASSERT_TRUE(testing::ProcessPosted());
  }

  static inline TDMPrincipal* principal_ = nullptr;
  TFormDuenoPrueba* dueno_ = nullptr;
  F* form_ = nullptr;
};

// The resources, by code, with their names editable, new ones added and a record read again, on the
// form's own transaction.
class TFormRecursos : public TFormBase {
  Q_OBJECT
 public:
  using TFormBase::TFormBase;
  TKelIBDataSet* Query = nullptr;

 protected:
  void CreateComponents() override;
  void DoAbrirDatasets() override;
};

// A FormaConDuenoSuite whose main data module connects through a server of the suite's own, which
// the tests stop and start; during a test the program's own exception handler is in place.
template <class F>
class ServidorParableSuite : public FormaConDuenoSuite<F> {
 protected:
  using Base = FormaConDuenoSuite<F>;
  // Called from the suite's SetUpTestSuite with the name of its database; with TrasReenvio the
  // program reaches the server through a port forward.
  static void PrepararServidor(const char* Nombre, bool TrasReenvio = false) {
    RegistrarSiFalta<F>();
    RegistrarSiFalta<TFormDuenoPrueba>();
    fichero_ = TestDatabase::Create(Nombre, {.contents = DatabaseContents::Demo}).release();
    server_ = new StoppableServer(TrasReenvio);
    if (TrasReenvio) reenvio_ = new PortForward(server_->Port());
    const QString conexion = reenvio_ ? QStringLiteral("127.0.0.1/%1:%2").arg(reenvio_->Port()).arg(fichero_->Path())
                                      : server_->ConnectionString(fichero_->Path());
    const QString clave = server_->Password();
    TestDMPrincipal::Configure = [conexion, clave](TDMPrincipal& dm) {
      dm.Conexion = conexion;
      dm.Usuario = QStringLiteral("SYSDBA");
      dm.Clave = clave;
      dm.CodAplicacion = QStringLiteral("TABLET");
    };
    Base::principal_ = Base::CrearPrincipal().release();
    TestDMPrincipal::Configure = nullptr;
  }
  static void TearDownTestSuite() {
    delete Base::principal_;
    Base::principal_ = nullptr;
    delete reenvio_;
    reenvio_ = nullptr;
    delete server_;
    server_ = nullptr;
    delete fichero_;
    fichero_ = nullptr;
  }
  void SetUp() override {
    recorder_ = Base::principal_->OnException();
    Base::principal_->SetOnException(nullptr);
  }
  void TearDown() override {
    Base::principal_->SetOnException(recorder_);
    if (!server_->Running()) server_->Start();
    Base::TearDown();
  }

  static inline TestDatabase* fichero_ = nullptr;
  static inline StoppableServer* server_ = nullptr;
  static inline PortForward* reenvio_ = nullptr;
  TExceptionEvent recorder_;
};

}  // namespace ov::test
