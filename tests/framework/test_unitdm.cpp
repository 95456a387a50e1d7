// The per-connection data module on the demo database: creation order and failures, the port
// table, registration and its row at disconnection and destruction, the UDP commands.
#include "errorof.h"
#include "frameworktest.h"

#include "dbservices/keldb.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibintf.h"
#include "foundation/trace.h"
#include "foundation/vetraudplistener.h"
#include "platform/exceptions.h"
#include "platform/threads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <utility>

namespace ov::test {

namespace {

// One text received by MostrarAviso: the sender shown, the message, and the address it came from.
struct Aviso {
  QString remitente, mensaje;
  QHostAddress direccion;
};

// Records the texts received from other programs.
class TAvisosDM : public TDM {
 public:
  using TDM::TDM;
  // Static, so every TAvisosDM writes to one list; SetUp clears it before each test.
  static inline std::vector<Aviso> avisos;

  void MostrarAviso(QObject* sender, const QString& remitente, const QString& mensaje,
                    const QHostAddress& direccion) override {
    // The module itself must be the sender of each text it shows.
    EXPECT_EQ(sender, this);
    avisos.push_back({remitente, mensaje, direccion});
  }
};

// Passed to CrearPrincipal so the main module creates a TAvisosDM as its connection.
TDM* CrearAvisosDM(TDMPrincipal* owner) { return CreateDesigned<TAvisosDM>(owner); }

using ov::test::ErrorOf;

// Rows in the registration table; the tests expect 0 once the main module is destroyed or its
// creation failed.
int FilasConexion() { return DemoSuite::Scalar("select count(*) from TPV_DATOS_CONEXION").toInt(); }

void Enviar(int port, const QByteArray& text) {
  // A datagram to loopback on the connection's listening port; the result of the write is not
  // checked.
  QUdpSocket socket;
  socket.writeDatagram(text, QHostAddress::LocalHost, quint16(port));
}

// Serves the listener's hand-overs until n texts arrived or two seconds passed.
bool EsperarAvisos(size_t n) {
  // Returns false if fewer than n texts arrived within 2000 ms.
  return ServeHandOversUntil([n] { return TAvisosDM::avisos.size() >= n; }, 2000);
}

// Counts the transactions the client library commits on the server while it lives.
struct TCommitsContados {
  // Static state, so only one counter should be alive at a time; the constructor resets the count.
  static inline int commits = 0;
  static inline decltype(IBClient.isc_commit_transaction) original = nullptr;
  static ISC_STATUS Commit(ISC_STATUS* status, isc_tr_handle* handle) {
    ++commits;
    return original(status, handle);
  }
  TCommitsContados() {
    commits = 0;
    // The client library's commit entry is swapped for Commit, which counts each call and forwards
    // it to the previous entry; the destructor puts that entry back.
    original = std::exchange(IBClient.isc_commit_transaction, &Commit);
  }
  ~TCommitsContados() { IBClient.isc_commit_transaction = original; }
};

class TDMTest : public DemoSuite {
 protected:
  void SetUp() override {
    // Each test starts with no received texts, two free listening ports in the port table, and the
    // default configuration.
    TAvisosDM::avisos.clear();
    SetPuertos(PuertosLibres(2));
    Configurar();
  }
};

}  // namespace

TEST_F(TDMTest, CreationRegistersTheConnectionAndReadsTheCompany) {
  // The HostName variable is set only around creation; the registration row is expected to store
  // it as the station.
  qputenv("HostName", "PUESTO-7");
  auto principal = CrearPrincipal();
  qunsetenv("HostName");
  TDM* dm = principal->GetConexionActual();
  ASSERT_NE(dm, nullptr);
  EXPECT_TRUE(dm->Conectado());
  EXPECT_EQ(dm->CodAplicacion(), "TABLET");
  EXPECT_EQ(dm->Nombre(), "Empresa Demostración Mantenimiento S.L.");
  EXPECT_EQ(dm->NombreCorto(), "DEMO MANT");
  EXPECT_EQ(dm->CifNif(), "B12345674");
  EXPECT_EQ(dm->Telefono(), "925 000 111");
  EXPECT_EQ(dm->CorreoE(), "administracion@empresa-demo.example");
  EXPECT_EQ(principal->ServidorSMTP, "smtp.empresa-demo.example");
  EXPECT_EQ(principal->EmailFrom, "administracion@empresa-demo.example");
  EXPECT_EQ(principal->Conexiones()[0].Conexion, database_->ConnectionString());
  EXPECT_EQ(principal->Conexiones()[0].Modulo, dm);
  EXPECT_EQ(dm->Simulacion(), 1);
  EXPECT_EQ(dm->IBDBProd()->Params().Values("lc_ctype"), "WIN1252");
  EXPECT_EQ(dm->IBDBProd()->Params().IndexOfName("sql_role_name"), -1);
  const QString fila =
      QStringLiteral(
          "select COD_APLICACION || '|' || PUERTO || '|' || ESTACION || '|' || coalesce(USUARIO_SO, '') || '|' || "
          "SIMULACION from TPV_DATOS_CONEXION where ID_CONEXION = %1")
          .arg(dm->IdConexion());
  EXPECT_EQ(Scalar(fila).toString(),
            QStringLiteral("TABLET|%1|PUESTO-7|%2|1").arg(dm->Puerto()).arg(principal->UsuarioSO));
  EXPECT_GT(dm->IdConexion(), 0);
  EXPECT_FALSE(dm->IBTrProdRW()->Active());
  // Destroying the main module removes its registration row.
  principal.reset();
  EXPECT_EQ(FilasConexion(), 0);
}

// The creation reads what the start shows, and nothing twice: the application's code with the
// listening ports, the registration, the company, the commands and the menus, all of it read in
// one read-only transaction that goes on to the menus; only the registration commits. The
// spreadsheet program's path is read when asked for. As the administrator and as ANA.
TEST_F(TDMTest, CreationReadsOnlyWhatTheStartNeeds) {
  const QString programa = QCoreApplication::applicationFilePath();
  // Removes the spreadsheet path stored by the first creation, even if an assertion fails.
  const auto borrar = qScopeGuard([] { Exec({"delete from Z_REGISTRO where NOMBRE_VALOR = 'EXCEL_PATH'"}); });
  for (const char* usuario : {"", "ANA"}) {
    SCOPED_TRACE(usuario);
    Configurar();
    if (*usuario) {
      const auto anterior = TestDMPrincipal::Configure;
      // Keeps whatever configuration was set before, then sets the user and group.
      TestDMPrincipal::Configure = [anterior, usuario](TDMPrincipal& dm) {
        anterior(dm);
        dm.Usuario = QString::fromLatin1(usuario);
        dm.Grupo = QStringLiteral("OVANTA_USUARIO");
      };
    }
    {
      // This first creation only stores the spreadsheet path, so the measured creation below has a
      // stored value to read on demand.
      auto principal = CrearPrincipal();
      principal->GetConexionActual()->SetExcelPath(programa);
    }
    std::unique_ptr<TDMPrincipal> principal;
    const quint64 antes = IBStatementCounts().Executed;
    {
      TCommitsContados contados;
      principal = CrearPrincipal();
      // Only one commit, the registration's, may happen during creation.
      EXPECT_EQ(contados.commits, 1) << "the registration's";
    }
    EXPECT_EQ(IBStatementCounts().Executed - antes, 6u);
    TDM* dm = principal->GetConexionActual();
    EXPECT_EQ(dm->CodAplicacion(), "TABLET");
    EXPECT_NE(dm->Listener(), nullptr);
    EXPECT_EQ(dm->ExcelPath(), programa);
    // Reading ExcelPath adds exactly one statement to the six of creation, so the path is read on
    // demand and not at start.
    EXPECT_EQ(IBStatementCounts().Executed - antes, 7u);
  }
}

TEST_F(TDMTest, TestModeMarksTheConnectionAsSimulated) {
  Configurar(QString(), "TABLET", true);
  auto principal = CrearPrincipal();
  TDM* dm = principal->GetConexionActual();
  // Test mode marks the connection with 3, where CreationRegistersTheConnectionAndReadsTheCompany
  // expects 1 by default.
  EXPECT_EQ(dm->Simulacion(), 3);
  EXPECT_EQ(
      Scalar(QStringLiteral("select SIMULACION from TPV_DATOS_CONEXION where ID_CONEXION = %1").arg(dm->IdConexion()))
          .toInt(),
      3);
  // The value already held writes nothing.
  Exec({QStringLiteral("update TPV_DATOS_CONEXION set SIMULACION = 7 where ID_CONEXION = %1").arg(dm->IdConexion())});
  // The module already holds 3, so nothing is written and the row keeps the 7 set behind its back.
  dm->SetSimulacion(3);
  EXPECT_EQ(
      Scalar(QStringLiteral("select SIMULACION from TPV_DATOS_CONEXION where ID_CONEXION = %1").arg(dm->IdConexion()))
          .toInt(),
      7);
}

// A workstation's agenda scale stored before scales were checked (or whose scale went since) does
// not stop the start: the connection takes the default and the trace says why.
TEST_F(TDMTest, AnUnknownStoredAgendaScaleGivesWayToTheDefaultInTheTrace) {
  const QString ajuste =
      "from Z_REGISTRO where CLAVE_ROOT = 'HDBKEY_LOCAL_MACH' and CLAVE = 'OVANTA\\TURNOS' and NOMBRE_VALOR = "
      "'VISTA_GRANULARIDAD'";
  // The stored setting is removed, and the trigger is made inactive only for the insert below,
  // then active again.
  Exec({"delete " + ajuste, "alter trigger Z_REGISTRO_BIU_GRANULARIDAD inactive"});
  Exec(
      {"insert into Z_REGISTRO (CLAVE_ROOT, USUARIO, ESTACION, CLAVE, NOMBRE_VALOR, VAL_STRING) select "
       "'HDBKEY_LOCAL_MACH', '', S_ESTACION, 'OVANTA\\TURNOS', 'VISTA_GRANULARIDAD', '12345678901' from "
       "Z_REG_PARTES(null, '')"});
  Exec({"alter trigger Z_REGISTRO_BIU_GRANULARIDAD active"});
  QTemporaryDir dir;
  const QString traza = dir.filePath("traza.log");
  // Tracing is turned on at full level to a temporary file only around the creation, so the file
  // holds the message about the unknown scale.
  InitTrace(tlAll, traza, QString(), -1, false, false);
  auto principal = CrearPrincipal();
  InitTrace(tlNone, QString(), QString(), -1, false, false);
  TDM* dm = principal->GetConexionActual();
  ASSERT_NE(dm, nullptr);
  EXPECT_TRUE(dm->Conectado());
  EXPECT_EQ(Scalar(QStringLiteral("select VISTA_GRANULARIDAD from TPV_DATOS_CONEXION where ID_CONEXION = %1")
                       .arg(dm->IdConexion()))
                .toString(),
            "60M");
  QFile fichero(traza);
  ASSERT_TRUE(fichero.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(fichero.readAll())
                  .contains("La escala de la agenda guardada para este puesto (12345678901) no existe: se usa 60M."));
  // The bad setting is removed again so later tests start without it.
  Exec({"delete " + ajuste});
}

TEST_F(TDMTest, OwnerMustBeTheMainDataModule) {
  // A null owner and an owner that is not a data module give the same message; a data module that
  // is not a TDMPrincipal gives another.
  EXPECT_EQ(ErrorOf([] { CreateDesigned<TDM>(nullptr); }),
            "TDM.DataModuleCreate error interno: No se ha asignado FDMPrincipal.");
  TComponent notAModule;
  EXPECT_EQ(ErrorOf([&] { CreateDesigned<TDM>(&notAModule); }),
            "TDM.DataModuleCreate error interno: No se ha asignado FDMPrincipal.");
  TDataModule other;
  EXPECT_EQ(ErrorOf([&] { CreateDesigned<TDM>(&other); }),
            "TDM.DataModuleCreate error interno: El owner no es de tipo TDMPrincipal.");
  // The failed creation leaves no component behind in the owner.
  EXPECT_EQ(other.ComponentCount(), 0);
}

TEST_F(TDMTest, ApplicationCode) {
  // With no code configured, the first application by CODIGO is taken; an unknown code, or a
  // database with no applications, stops the creation with the same message and leaves no
  // registration.
  Configurar(QString(), QString());
  {
    auto principal = CrearPrincipal();
    EXPECT_EQ(principal->GetConexionActual()->CodAplicacion(), "OVANTA");  // the first by CODIGO
  }
  Configurar(QString(), "NADA");
  EXPECT_EQ(ErrorOf([] { CrearPrincipal(); }),
            "No existe ningún código de aplicación para Ovanta en la base de datos (Z_APLICACION).");
  // A database without applications.
  auto vacia = TestDatabase::Create("framework_sin_aplicacion");
  vacia->Isql("delete from Z_APLICACION; commit;");
  Configurar(vacia->ConnectionString(), QString());
  EXPECT_EQ(ErrorOf([] { CrearPrincipal(); }),
            "No existe ningún código de aplicación para Ovanta en la base de datos (Z_APLICACION).");
  EXPECT_EQ(FilasConexion(), 0);
}

TEST_F(TDMTest, ListeningPort) {
  QUdpSocket busy[2];
  // Bound with DontShareAddress and kept alive for the test, so these ports stay busy.
  for (QUdpSocket& socket : busy) ASSERT_TRUE(socket.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress));
  const int ocupado = busy[0].localPort(), ocupado2 = busy[1].localPort();
  const int libre = PuertoLibre();
  struct Case {
    const char* name;
    QList<int> ports;
    int expected;
  };
  // The cases show that the first port row is never used for listening: the later rows are tried
  // in order and the first free one is taken. With none free, the port is -1, there is no
  // listener, and -1 is stored in PUERTO.
  const Case cases[] = {
      {"no row", {}, -1},
      {"a single row", {libre}, -1},
      {"the rows after the first busy", {libre, ocupado, ocupado2}, -1},
      {"the first free after the first row", {ocupado, ocupado2, libre}, libre},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetPuertos(c.ports);
    auto principal = CrearPrincipal();
    TDM* dm = principal->GetConexionActual();
    EXPECT_EQ(dm->Puerto(), c.expected);
    EXPECT_EQ(dm->Listener() != nullptr, c.expected != -1);
    EXPECT_EQ(
        Scalar(QStringLiteral("select PUERTO from TPV_DATOS_CONEXION where ID_CONEXION = %1").arg(dm->IdConexion()))
            .toInt(),
        c.expected);
  }
}

TEST_F(TDMTest, CommandsFromOtherPrograms) {
  auto principal = CrearPrincipal(CrearAvisosDM);
  TDM* dm = principal->GetConexionActual();
  ASSERT_NE(dm->Listener(), nullptr);
  // Two datagrams are sent, but only the one starting with "Aviso:" reaches MostrarAviso, with the
  // company's short name as sender.
  Enviar(dm->Puerto(), "RA:TPV_TICKETS;12");
  Enviar(dm->Puerto(), "Aviso:Llega el camión; a las 5");
  ASSERT_TRUE(EsperarAvisos(1));
  ASSERT_EQ(TAvisosDM::avisos.size(), 1u);
  EXPECT_EQ(TAvisosDM::avisos[0].remitente, "DEMO MANT");
  EXPECT_EQ(TAvisosDM::avisos[0].mensaje, "Aviso:Llega el camión; a las 5");
  EXPECT_EQ(TAvisosDM::avisos[0].direccion, QHostAddress(QHostAddress::LocalHost));
}

TEST_F(TDMTest, ADatagramDuringDestructionIsNotDispatched) {
  auto principal = CrearPrincipal(CrearAvisosDM);
  TDM* dm = principal->GetConexionActual();
  ASSERT_NE(dm->Listener(), nullptr);
  Enviar(dm->Puerto(), "HOLA");
  QElapsedTimer timer;
  timer.start();
  // Destruction must finish within 1500 ms even with a datagram pending.
  principal.reset();
  EXPECT_LT(timer.elapsed(), 1500);
  // Queued synchronisations are run afterwards, so a hand-over left over from the datagram would
  // show up in avisos.
  CheckSynchronize(100);
  EXPECT_TRUE(TAvisosDM::avisos.empty());
  EXPECT_EQ(FilasConexion(), 0);
}

TEST_F(TDMTest, DisconnectAndConnectAgain) {
  Configurar(QString(), "TABLET", true);
  auto principal = CrearPrincipal();
  TDM* dm = principal->GetConexionActual();
  const int first = dm->IdConexion();
  // Disconnecting removes the registration row, and reconnecting writes a new one with a new id,
  // marked for test mode again, with the read-write transaction left inactive.
  dm->SetConectado(false);
  EXPECT_FALSE(dm->Conectado());
  EXPECT_EQ(FilasConexion(), 0);
  dm->SetConectado(true);
  EXPECT_TRUE(dm->Conectado());
  EXPECT_NE(dm->IdConexion(), first);
  // The new registration row is marked for test mode again.
  EXPECT_EQ(
      Scalar(QStringLiteral("select SIMULACION from TPV_DATOS_CONEXION where ID_CONEXION = %1").arg(dm->IdConexion()))
          .toInt(),
      3);
  EXPECT_EQ(dm->Simulacion(), 3);
  EXPECT_FALSE(dm->IBTrProdRW()->Active());
  EXPECT_EQ(FilasConexion(), 1);
}

TEST_F(TDMTest, FailedCreationLeavesNoRegistration) {
  // The company is read after the registration: its query fails on a renamed column.
  Exec({"alter table EMPRESA_COMUNICACION alter column SERVIDOR_SINC_TPV to SERVIDOR_SINC"});
  const QString error = ErrorOf([] { CrearPrincipal(CrearAvisosDM); });
  // The column is renamed back before the checks, so a failed assertion does not leave the schema
  // changed for later tests.
  Exec({"alter table EMPRESA_COMUNICACION alter column SERVIDOR_SINC to SERVIDOR_SINC_TPV"});
  EXPECT_TRUE(error.contains("SERVIDOR_SINC_TPV")) << error.toStdString();
  EXPECT_EQ(FilasConexion(), 0);
}

TEST_F(TDMTest, TheSameConnectionStringOpensOnce) {
  const QString con = database_->ConnectionString();
  // The same connection string twice, with an empty entry between them, opens one connection and
  // writes one registration row.
  Configurar(con + ";;" + con);
  auto principal = CrearPrincipal();
  EXPECT_EQ(principal->Conexiones().size(), 1u);
  EXPECT_EQ(principal->IndiceActual(), 0);
  EXPECT_EQ(FilasConexion(), 1);
}

TEST_F(TDMTest, NoConnectionConfigured) {
  // A configuration with no connection string leaves the index at -1 and no current module; asking
  // for the connection string then throws.
  Configurar(";");
  auto principal = CrearPrincipal();
  EXPECT_EQ(principal->IndiceActual(), -1);
  EXPECT_EQ(principal->GetConexionActual(), nullptr);
  EXPECT_EQ(ErrorOf([&] { principal->GetConnectionStr(); }),
            "TDMPrincipal.GetConnectionStr error interno: Index fuera del rango (-1).");
}

}  // namespace ov::test
