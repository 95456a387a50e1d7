// Server facts through the service manager and the MON$ tables, the security-service exchange
// against a loopback test service, attached users, size and forced writes.
#include "dbservices/keldbutils.h"

#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <thread>

#include "dbservices/keldb.h"
#include "firebird/ib.h"
#include "firebird/ibdatabase.h"
#include "platform/stringlist.h"
#include "test_keldb_support.h"

namespace ov::test {
namespace {

// A one-connection stand-in for the security service on 127.0.0.1: records the request line and
// answers with the reply (closing without answering when it is empty).
class SecurityService {
 public:
  // Starts the serving thread and spins until that thread has bound its port, so Port() is valid
  // once the constructor returns.
  explicit SecurityService(const QByteArray& reply) {
    server_.listen(QHostAddress::LocalHost, 0);
    server_.moveToThread(nullptr);
    thread_ = std::thread([this, reply] { Serve(reply); });
    while (!ready_) std::this_thread::yield();
  }
  // Joins the serving thread. That thread ends after one exchange, or after five seconds with no
  // connection.
  ~SecurityService() { thread_.join(); }
  int Port() const { return port_; }
  const QByteArray& Request() const { return request_; }

 private:
  // Serves a single connection on a socket of its own in this thread. It reads until a newline
  // arrives or two seconds pass without data, writes the reply, and disconnects. An empty reply
  // writes nothing, so the client sees only the close.
  void Serve(const QByteArray& reply) {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    port_ = server.serverPort();
    ready_ = true;
    if (!server.waitForNewConnection(5000)) return;
    QTcpSocket* socket = server.nextPendingConnection();
    while (!request_.contains('\n') && socket->waitForReadyRead(2000)) request_ += socket->readAll();
    socket->write(reply);
    socket->waitForBytesWritten(2000);
    socket->disconnectFromHost();
    // The disconnect can finish at once. The wait only runs while the socket is still closing.
    if (socket->state() != QAbstractSocket::UnconnectedState) socket->waitForDisconnected(2000);
  }

  QTcpServer server_;
  std::thread thread_;
  // Atomic because the constructor polls it from the test thread while Serve sets it.
  std::atomic<bool> ready_{false};
  // Written by Serve before ready_ is set, so the constructor reads a bound port.
  std::atomic<int> port_{0};
  QByteArray request_;
};

// Points the security-service port at a test service for one scope.
class ServicePort {
 public:
  // Saves the current port and restores it on scope exit, so a later test never dials a service
  // that is gone.
  explicit ServicePort(int port) : saved_(SecurityServicePort()) { SetSecurityServicePort(port); }
  ~ServicePort() { SetSecurityServicePort(saved_); }

 private:
  int saved_;
};

TEST(KelDBSecurityService, AcceptsOnlyPlainPathsOnTheDatabasesHost) {
  const struct {
    QByteArray reply;
    QString expected;
  } cases[] = {
      {"/srv/vetrasec.fdb;", "127.0.0.1/gds_db:/srv/vetrasec.fdb"},
      {"C:\\Srv\\vetrasec.fdb;basura", "127.0.0.1/gds_db:C:\\Srv\\vetrasec.fdb"},
      {"ERROR;", ""},
      {"", ""},
      {"/sin/punto-y-coma", ""},
      {"otro:/x.fdb;", ""},
      {"otro/3050:/x.fdb;", ""},
      {"\\\\otro\\x.fdb;", ""},
      {"//otro/x.fdb;", ""},
      {"relativo/x.fdb;", ""},
      {"/x\r\n.fdb;", ""},
      {"C:\\a:b.fdb;", ""},
  };
  for (const auto& c : cases) {
    SecurityService service(c.reply);
    ServicePort port(service.Port());
    QString vetraSecDB = "previo";
    // The call succeeds whenever the service answered; a refused answer still clears the previous
    // value.
    EXPECT_TRUE(QuerySecurityService("127.0.0.1:/db/x.fdb", vetraSecDB)) << c.reply.toStdString();
    EXPECT_EQ(vetraSecDB, c.expected) << c.reply.toStdString();
    // Each exchange sends the same request line, ended by CRLF.
    EXPECT_EQ(service.Request(), "VETRA_SEC:gds_db\r\n");
  }
}

// The probe binds a free port and then closes it, so nothing is listening there. The call fails
// and empties the output. This case also names the database in host/port form.
TEST(KelDBSecurityService, NoServiceIsAFailure) {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const int freePort = probe.serverPort();
  probe.close();
  ServicePort port(freePort);
  QString vetraSecDB = "previo";
  EXPECT_FALSE(QuerySecurityService("127.0.0.1/3050:/db/x.fdb", vetraSecDB));
  EXPECT_EQ(vetraSecDB, "");
}

// Names by server type and major version. An unknown type gives an empty name.
TEST(KelDBSecurityService, SecurityFileNames) {
  EXPECT_EQ(SecurityFileName(DBTYPE_IB, 6), "isc4.gdb");
  EXPECT_EQ(SecurityFileName(DBTYPE_IB, 7), "admin.ib");
  EXPECT_EQ(SecurityFileName(DBTYPE_FB, 1), "security.fdb");
  EXPECT_EQ(SecurityFileName(DBTYPE_FB, 2), "security2.fdb");
  EXPECT_EQ(SecurityFileName(DBTYPE_FB, 3), "security3.fdb");
  EXPECT_EQ(SecurityFileName(DBTYPE_UNKNOWN, 3), "");
}

// The defaults are values that GetServerInfo must overwrite, so any field it leaves untouched
// fails the checks.
struct ServerFacts {
  TDBTYPE type = DBTYPE_SQLSERVER;
  QString version, so, location;
  int major = -1, minor = -1;
  bool ok = false;
};

ServerFacts AskServer(const QString& name, const QString& user, const QString& password) {
  ServerFacts f;
  f.ok = GetServerInfo(name, user, password, f.type, f.version, f.so, f.major, f.minor, f.location);
  return f;
}

// The test server is Firebird 3.0 on Linux, so the version string starts "LI-V3.0.".
void ExpectFirebird3(const ServerFacts& f) {
  EXPECT_TRUE(f.ok);
  EXPECT_EQ(f.type, DBTYPE_FB);
  EXPECT_TRUE(f.version.startsWith("LI-V3.0.")) << f.version.toStdString();
  EXPECT_EQ(f.so, "Linux");
  EXPECT_EQ(f.major, 3);
  EXPECT_EQ(f.minor, 0);
}

const QString kOtherUser = test::TestDatabase::ProcessUserName("KELDB_USR");

// A server-side database with a second user, who is not SYSDBA.
class KelDBServerInfo : public KelDBSuite {
 protected:
  static void SetUpTestSuite() {
    CreateDatabase("keldb_server", "create or alter user " + kOtherUser + " password 'keldb-pw';\ncommit;\n", true);
  }
  // The user is dropped before the base teardown. Firebird keeps users in the server's security
  // database, so dropping the test database alone would leave the user behind.
  static void TearDownTestSuite() {
    database_->DropUser(kOtherUser);
    KelDBSuite::TearDownTestSuite();
  }
  // Names the database through the server, so these tests go through the service manager rather
  // than a local file.
  QString Name() const { return database_->ServerConnectionString(); }
};

// Only SYSDBA is told the server's root folder; the other user gets the version with an empty
// location. A wrong password fails the whole call.
TEST_F(KelDBServerInfo, VersionAndRootThroughTheServiceManager) {
  const ServerFacts sysdba = AskServer(Name(), database_->User(), database_->Password());
  ExpectFirebird3(sysdba);
  EXPECT_FALSE(sysdba.location.isEmpty());
  const ServerFacts other = AskServer(Name(), kOtherUser, "keldb-pw");
  ExpectFirebird3(other);
  EXPECT_EQ(other.location, "");
  EXPECT_FALSE(AskServer(Name(), database_->User(), "mala").ok);
}

TEST_F(KelDBServerInfo, SecurityDatabasesOfTheServer) {
  QString securityDB, vetraSecDB;
  bool changed = true;
  ASSERT_TRUE(GetSecurityDB(Name(), database_->User(), database_->Password(), securityDB, vetraSecDB, changed, true));
  const ServerFacts f = AskServer(Name(), database_->User(), database_->Password());
  QString root = f.location;
  // The trailing '/' is removed so the expected path has a single separator before security3.fdb.
  if (root.endsWith('/')) root.chop(1);
  EXPECT_EQ(securityDB, test::FirebirdServer::Host() + ":" + root + "/security3.fdb");
  EXPECT_EQ(vetraSecDB, "");  // no vetrasec.fdb in the root folder
  EXPECT_FALSE(changed);
}

// Two phases: first a service answer pointing at the test database, which attaches and is kept
// with the host prefixed, then a path that does not attach, which leaves the value empty. In both,
// the non-SYSDBA user gets no security database of the server.
TEST_F(KelDBServerInfo, ProgramsSecurityDatabaseNamedByTheService) {
  // Without the root folder (not SYSDBA) the service is asked; its answer is kept when it attaches.
  SecurityService service(database_->Path().toLocal8Bit() + ";");
  ServicePort port(service.Port());
  QString securityDB, vetraSecDB;
  bool changed = true;
  ASSERT_TRUE(GetSecurityDB(Name(), kOtherUser, "keldb-pw", securityDB, vetraSecDB, changed, true));
  EXPECT_EQ(securityDB, "");
  EXPECT_EQ(vetraSecDB, test::FirebirdServer::Host() + ":" + database_->Path());
  EXPECT_FALSE(changed);

  SecurityService missing("/no/existe.fdb;");
  ServicePort port2(missing.Port());
  ASSERT_TRUE(GetSecurityDB(Name(), kOtherUser, "keldb-pw", securityDB, vetraSecDB, changed, true));
  EXPECT_EQ(vetraSecDB, "");
}

// The server's version alone leaves the security databases unasked (no companion service, no
// attaches); the first getter of one asks, once.
TEST_F(KelDBServerInfo, TheVersionAloneAsksNothingOfTheSecurityDatabases) {
  SecurityService service(database_->Path().toLocal8Bit() + ";");
  ServicePort port(service.Port());
  // Connects as the non-SYSDBA user, so the program's security database can only come from the
  // service.
  TKelDB kelDB(Name(), kOtherUser, "", "keldb-pw");
  EXPECT_TRUE(kelDB.DBVersion().startsWith("LI-V3.0."));
  EXPECT_EQ(kelDB.DBType(), DBTYPE_FB);
  EXPECT_EQ(service.Request(), "");
  EXPECT_EQ(kelDB.VetraSecDB(), test::FirebirdServer::Host() + ":" + database_->Path());
  EXPECT_TRUE(service.Request().startsWith("VETRA_SEC:"));
  EXPECT_EQ(kelDB.SecurityDB(), "");
  EXPECT_FALSE(kelDB.SecurityDBChanged());
}

// Two connections as different users. The list gets one USER=ADDRESS entry per attachment,
// replacing the old "viejo" entry.
TEST_F(KelDBServerInfo, ConnectedUsersWithTheirAddresses) {
  EmbeddedMode mode(false);
  TIBDatabase* db = nullptr;
  TIBTransaction* tr = nullptr;
  CreateIBObjects(Name(), database_->User(), "", database_->Password(), db, tr, false, false, false);
  TIBDatabase* other = nullptr;
  TIBTransaction* otherTr = nullptr;
  CreateIBObjects(Name(), kOtherUser, "", "keldb-pw", other, otherTr, false, false, false);
  TStringList users;
  users.Add("viejo");
  EXPECT_EQ(GetConnectedUsers(db, &users), 2);
  // Sorted only to give the two entries a fixed order for the checks.
  users.SetSorted(true);
  ASSERT_EQ(users.Count(), 2);
  EXPECT_TRUE(users[0].startsWith(kOtherUser + "=127.0.0.1")) << users[0].toStdString();
  EXPECT_TRUE(users[1].startsWith("SYSDBA=127.0.0.1")) << users[1].toStdString();
  EXPECT_EQ(ErrorOf([&] { GetConnectedUsers(db, nullptr); }), "GetConnectedUsers: userList not assigned");
  // Transactions are freed before the databases they belong to.
  for (auto* t : {&tr, &otherTr}) FreeIBObject(*t);
  for (auto* d : {&db, &other}) FreeIBObject(*d);
}

class KelDBEmbeddedInfo : public KelDBObjectsSuite {
 protected:
  static void SetUpTestSuite() { CreateDatabase("keldb_embedded"); }
};

TEST_F(KelDBEmbeddedInfo, LocalServiceManagerAndUsers) {
  ExpectFirebird3(AskServer(database_->Path(), database_->User(), database_->Password()));
  TStringList users;
  EXPECT_EQ(GetConnectedUsers(db, &users), 1);
  // A local attachment has no client address, so the entry ends at '='.
  EXPECT_EQ(users.ToQStringList(), QStringList{"SYSDBA="});
}

TEST_F(KelDBEmbeddedInfo, SizeIsPageSizeTimesPages) {
  qint64 pageSize = 0, pages = 0;
  ASSERT_TRUE(GetDBSize(db, pageSize, pages));
  EXPECT_EQ(pageSize, 8192);
  // The page count times the page size must match the file's size on disk exactly.
  EXPECT_EQ(pageSize * pages, QFileInfo(database_->Path()).size());
  TIBDatabase missing;
  missing.SetDatabaseName(database_->Path() + ".none");
  missing.SetLoginPrompt(false);
  // A file that cannot be attached makes the call return false rather than throw.
  EXPECT_FALSE(GetDBSize(&missing, pageSize, pages));
}

TEST_F(KelDBEmbeddedInfo, ForcedWritesReadAndSwitched) {
  const QString path = database_->Path();
  tr->StartTransaction();
  // The transaction was active before the call, so it is left active.
  const bool initial = GetForcedWrites(tr);
  EXPECT_TRUE(tr->Active());  // active before: left active
  tr->Commit();
  // The setting is flipped and then set back, so the database ends as it started.
  SetForcedWrites(path, "SYSDBA", database_->Password(), !initial);
  EXPECT_EQ(GetForcedWrites(tr), !initial);
  EXPECT_FALSE(tr->Active());  // started by the call: committed
  SetForcedWrites(path, "SYSDBA", database_->Password(), initial);
  EXPECT_EQ(GetForcedWrites(tr), initial);

  // The user name is compared case-sensitively against SYSDBA.
  EXPECT_EQ(ErrorOf([&] { SetForcedWrites(path, "sysdba", database_->Password(), true); }),
            "Solo el usuario SYSDBA puede cambiar esta opción.");
  // A 256-character password is over the limit the call accepts.
  EXPECT_EQ(ErrorOf([&] { SetForcedWrites(path, "SYSDBA", QString(256, 'p'), true); }),
            "El usuario o la contraseña son demasiado largos.");
  EXPECT_TRUE(ErrorOf([&] {
                SetForcedWrites(path + ".none", "SYSDBA", database_->Password(), true);
              }).startsWith("StartDatabase attach : \r\n -"));
  EXPECT_EQ(ErrorOf([&] { GetForcedWrites(nullptr); }), "Transacción no asigndada o no tiene base de datos asignada.");
  db->SetConnected(false);
  EXPECT_EQ(ErrorOf([&] { GetForcedWrites(tr); }), "Base de datos cerrada.");
}

}  // namespace
}  // namespace ov::test
