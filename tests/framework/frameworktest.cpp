/*
 * Shared test fixtures: a form over the OV_RECURSO table, a temporary layout file registered for
 * the forms of a test, and DemoSuite's static helpers on one demo database per suite. DemoSuite
 * holds that database in a static pointer from SetUpTestSuite until TearDownTestSuite. Configurar
 * stores a callback that TestDMPrincipal runs instead of reading its configuration, CrearPrincipal
 * builds a module with it, and TearDown clears it. Exec, Scalar and SetPuertos each open a
 * connection of their own that ends on return.
 */
#include "frameworktest.h"

#include "datasets/keldatasource.h"
#include "datasets/kelibdataset.h"
#include "dbservices/keldb.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibquery.h"
#include "platform/fields.h"
#include "platform/gui/guiapplication.h"
#include "platform/make.h"
#include "platform/xmlconfig.h"

#include <QFile>

#include <QUdpSocket>

#include <memory>
#include <vector>

namespace ov::test {

void TFormRecursos::CreateComponents() {
  TFormBase::CreateComponents();
  Query = Make<TKelIBDataSet>(this, QStringLiteral("Query"));
  Query->SetTransaction(IBT());
  Query->SetSelectSQL({"select CODIGO, NOMBRE from OV_RECURSO order by CODIGO"});
  // The update finds the row by the key as it was read (:OLD_CODIGO) and writes only NOMBRE.
  Query->SetModifySQL({"update OV_RECURSO set NOMBRE = :NOMBRE where CODIGO = :OLD_CODIGO"});
  Query->SetInsertSQL({"insert into OV_RECURSO (CODIGO, NOMBRE) values (:CODIGO, :NOMBRE)"});
  Query->SetRefreshSQL({"select CODIGO, NOMBRE from OV_RECURSO where CODIGO = :CODIGO"});
  Query->PrimaryKeyFields() = QStringList{"CODIGO"};
  Make<TKelDataSource>(this, QStringLiteral("DS"))->SetDataSet(Query);
}

void TFormRecursos::DoAbrirDatasets() { Query->Open(); }

FicheroDisposicion::FicheroDisposicion(const QByteArray& Contenido) : fichero_(dir_.filePath("ovanta.xml")) {
  // A null array writes nothing; an empty but non-null one creates an empty file. The file is
  // closed when it goes out of scope, before the path is registered.
  if (!Contenido.isNull()) {
    QFile file(fichero_);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Contenido);
  }
  arranque_.setProperty("XMLFileName", fichero_);
  RegistrarArranque(&arranque_);
}

// Unregistering with nullptr stops later forms from using the file; dir_ removes the temporary
// folder afterwards, when the members are destroyed.
FicheroDisposicion::~FicheroDisposicion() { RegistrarArranque(nullptr); }

QString FicheroDisposicion::Valor(const QString& Seccion, const QString& Clave) const {
  // The file is opened again on each call, so this reads what the forms last saved rather than a
  // cached copy.
  return TXMLConfig::Open(fichero_)->GetValue(Seccion, Clave, QString());
}

void DemoSuite::SetUpTestSuite() {
  // The owning pointer is released into the static database_, which TearDownTestSuite frees.
  database_ = TestDatabase::Create("framework", {.contents = DatabaseContents::Demo}).release();
}

void DemoSuite::TearDownTestSuite() {
  delete database_;
  database_ = nullptr;
}

// Clearing the callback makes later modules read their own configuration unless a test calls
// Configurar again.
void DemoSuite::TearDown() { TestDMPrincipal::Configure = nullptr; }

void DemoSuite::Configurar(const QString& conexion, const QString& cod, bool modoPruebas) {
  // Only a null conexion selects the suite database; an empty but non-null string is passed on
  // unchanged.
  const QString con = conexion.isNull() ? database_->ConnectionString() : conexion;
  // con, cod and modoPruebas are copied into the lambda, but user and password are read from
  // database_ only when a module runs it, so the suite database must still exist at that point.
  TestDMPrincipal::Configure = [con, cod, modoPruebas](TDMPrincipal& dm) {
    dm.Conexion = con;
    dm.Usuario = database_->User();
    dm.Clave = database_->Password();
    dm.CodAplicacion = cod;
    dm.ModoPruebas = modoPruebas;
  };
}

std::unique_ptr<TDMPrincipal> DemoSuite::CrearPrincipal(const TClaseConexion& clase) {
  auto made = std::make_unique<TestDMPrincipal>(nullptr);
  // An empty clase keeps the module's default connection class.
  if (clase) made->ClaseConexion = clase;
  // The handler is read before the module is built, so the module gets the one the application had
  // before PhasedFactory::Run.
  const TExceptionEvent recorder = Application()->OnException;
  std::unique_ptr<TDMPrincipal> principal(PhasedFactory::Run(std::move(made)));
  // The suites take the reports themselves instead of the message box.
  principal->SetOnException(recorder);
  return principal;
}

namespace {

std::unique_ptr<TKelDB> Conectar(const TestDatabase& db) {
  return std::make_unique<TKelDB>(db.Path(), db.User(), QString(), db.Password());
}

}  // namespace

void DemoSuite::Exec(const QStringList& sql) {
  auto kelDB = Conectar(*database_);
  TIBQuery* query = kelDB->DefaultRWQuery();
  for (const QString& statement : sql) {
    query->SQL()->SetText(statement);
    query->ExecSQL();
  }
  // A single commit after the loop: every statement runs in one transaction and becomes visible to
  // other connections at the same moment.
  query->Transaction()->Commit();
}

QVariant DemoSuite::Scalar(const QString& sql) {
  auto kelDB = Conectar(*database_);
  TIBQuery* query = kelDB->DefaultROQuery();
  query->SQL()->SetText(sql);
  query->Open();
  // Only column 0 of the first row is read. For example, select count(*) gives the count, and a
  // query returning no rows gives a null QVariant.
  const QVariant value = query->Eof() ? QVariant() : query->Fields().Fields(0)->AsVariant();
  query->Close();
  return value;
}

void DemoSuite::SetPuertos(const QList<int>& ports) {
  // The table is emptied first, so the list replaces any earlier ports; an empty list leaves the
  // table with no rows.
  QStringList sql{"delete from UT_PUERTO_ESCUCHA"};
  // NRO_ORDEN counts from 1 in list order: {3050, 3051} gives the rows (1, 3050) and (2, 3051).
  for (int i = 0; i < ports.size(); ++i)
    sql << QStringLiteral("insert into UT_PUERTO_ESCUCHA (NRO_ORDEN, PUERTO) values (%1, %2)").arg(i + 1).arg(ports[i]);
  Exec(sql);
}

QList<int> DemoSuite::PuertosLibres(int cuantos) {
  // Every socket stays open until return, so each bind to port 0 gets a port that none of the
  // earlier sockets holds. The ports are released when the vector is destroyed.
  std::vector<std::unique_ptr<QUdpSocket>> sockets;
  QList<int> puertos;
  for (int i = 0; i < cuantos; ++i) {
    auto& socket = sockets.emplace_back(std::make_unique<QUdpSocket>());
    socket->bind(QHostAddress::AnyIPv4, 0);
    puertos << socket->localPort();
  }
  return puertos;
}

}  // namespace ov::test
