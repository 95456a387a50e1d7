/*
 * Answers questions about the database server behind a connection string by several routes. The
 * service manager gives the server kind and version (parsed into operating system, major and
 * minor) and, for SYSDBA, the root folder. That folder, or else the companion TCP service, yields
 * the security databases' connection strings. ServiceObjects runs catalogue and monitoring-table
 * queries for connected users and database size, falling back to TIBDatabaseInfo on servers
 * without those tables. Forced writes are read from MON$DATABASE and set by a raw attach with a
 * parameter block. The file-level settings below are shared by every call.
 */
#include "dbservices/keldbutils.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpSocket>

#include <memory>

#include "firebird/ib.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibdatabaseinfo.h"
#include "firebird/ibintf.h"
#include "firebird/ibservices.h"
#include "firebird/ibsql.h"
#include "foundation/trace.h"
#include "platform/exceptions.h"
#include "platform/stringlist.h"

namespace ov {

namespace {

// Changed only through SetIBClientEmbedded; IBClientIsEmbedded returns it whether or not the
// client library loaded.
bool clientEmbedded = true;
// Set once the library has loaded, so its name and size are logged a single time; until then each
// call tries the load again.
bool clientLogged = false;
int securityServicePort = 15000;

// Database, transaction and statement of one service inquiry, freed together.
struct ServiceObjects {
  TIBDatabase* database = nullptr;
  TIBTransaction* transaction = nullptr;
  std::unique_ptr<TIBSQL> statement;

  // On a given database (kept), with a new read/write transaction (freed) started.
  explicit ServiceObjects(TIBDatabase* db) : database(db) {
    // The result of CreateIBObjects is ignored here, unlike in GetForcedWrites.
    CreateIBObjects({}, {}, {}, {}, database, transaction, true, true, false);
    Bind();
  }
  // Attaching to DBName (both freed), the transaction started when asked.
  ServiceObjects(const QString& dbName, const QString& user, const QString& password, bool start)
      : ownsDatabase_(true) {
    CreateIBObjects(dbName, user, {}, password, database, transaction, start, false, false);
    Bind();
  }
  // The statement is released first because it is bound to the transaction and database freed
  // after it.
  ~ServiceObjects() {
    statement.reset();
    FreeIBObject(transaction);
    // A database passed in by the caller stays attached; only one this object attached is freed.
    if (ownsDatabase_) FreeIBObject(database);
  }
  // Runs a select; true when it gave a row (the row is then current).
  bool Select(const QString& sql) {
    // Closing first lets the same statement run a second query, as GetConnectedUsers and GetDBSize
    // do after the catalogue check.
    statement->Close();
    statement->SetSQL(sql);
    statement->ExecQuery();
    return !statement->Eof();
  }
  // Trimmed because catalogue columns such as RDB$RELATION_NAME are fixed-width CHAR and come back
  // padded with blanks.
  QString Text(int column) const { return statement->Fields(column)->AsString().trimmed(); }

 private:
  void Bind() {
    statement = std::make_unique<TIBSQL>();
    statement->SetDatabase(database);
    statement->SetTransaction(transaction);
  }
  bool ownsDatabase_ = false;
};

// Example: "WI-V2.5.9.27139 Firebird 2.5" gives version "WI-V2.5.9.27139", so "Windows", major 2
// and minor 5. Without a dash the outputs other than version keep the values the caller set.
void ParseVersion(const QString& serverVersion, QString& version, QString& so, int& major, int& minor) {
  const int blank = serverVersion.indexOf(' ');
  version = blank >= 0 ? serverVersion.left(blank) : serverVersion;
  const int dash = version.indexOf('-');
  if (dash < 0) return;
  so = version.left(dash);
  if (so == "LI") so = "Linux";
  if (so == "WI") so = "Windows";
  // dash + 2 skips the dash and the letter after it, leaving "2.5.9.27139" in the example.
  const QString rest = version.mid(dash + 2);
  const int dot = rest.indexOf('.');
  bool ok = false;
  // With no dot, left(-1) returns the whole rest, so "V3" still gives major 3.
  major = rest.left(dot).toInt(&ok);
  if (!ok) {
    major = 0;
    return;
  }
  if (dot < 0) return;
  const int dot2 = rest.indexOf('.', dot + 1);
  // Minor needs a second dot: rest "3.0" leaves minor as the caller set it.
  if (dot2 < 0) return;
  minor = rest.mid(dot + 1, dot2 - dot - 1).toInt();
}

void ReadVersion(TIBServerProperties& server, TDBTYPE& type, QString& version, QString& so, int& major, int& minor) {
  server.SetOptions(TPropertyOption::Version);
  server.FetchVersionInfo();
  // Uppercased so the match ignores case; a name with neither word leaves type as the caller set
  // it.
  const QString implementation = server.VersionInfo().ServerImplementation.toUpper();
  if (implementation.contains("INTERBASE"))
    type = DBTYPE_IB;
  else if (implementation.contains("FIREBIRD"))
    type = DBTYPE_FB;
  ParseVersion(server.VersionInfo().ServerVersion, version, so, major, minor);
}

void LogServerKind(TDBTYPE type, const QString& version, const QString& so, int major, int minor) {
  if (type == DBTYPE_IB)
    Log(tlInfo, "Interbase server");
  else if (type == DBTYPE_FB)
    Log(tlInfo, "Firebird server");
  else
    Log(tlWarning, "Unknown database server type");
  Log(tlInfo, "  Version: " + version + " (" + QString::number(major) + "." + QString::number(minor) + ")");
  Log(tlInfo, "  System: " + so);
}

// A reply naming a file on the database's own host: an absolute path without host or service
// part, UNC prefix or control characters.
bool IsPlainServerPath(const QString& reply) {
  // The colon is excluded after the start so a reply cannot add a host or service part to the
  // host/service:path built from it. "/opt/db/x.fdb" and "C:\db\x.fdb" pass; "//host/x" and
  // "x.fdb" do not.
  static const QRegularExpression unixPath(R"(^/(?!/)[^:\x00-\x1f]*$)");
  static const QRegularExpression windowsPath(R"(^[A-Za-z]:[\\/][^:\x00-\x1f]*$)");
  return unixPath.match(reply).hasMatch() || (windowsPath.match(reply).hasMatch() && !reply.startsWith("\\\\"));
}

// The 3 seconds cover the whole reply, not each read, and are counted from the first wait. A
// timeout, or a closed socket before ';', gives empty text; bytes after the first ';' are dropped.
QString ReadReply(QTcpSocket& socket) {
  QByteArray received;
  QElapsedTimer timer;
  timer.start();
  while (!received.contains(';')) {
    const qint64 left = 3000 - timer.elapsed();
    if (left <= 0 || !socket.waitForReadyRead(int(left))) return {};
    received += socket.readAll();
  }
  return QString::fromLocal8Bit(received.left(received.indexOf(';')));
}

// The attach is the test: the objects are built without starting a transaction and freed at once.
// Only std::exception counts as failure.
bool AttachTest(const QString& dbName, const QString& user, const QString& password) {
  try {
    ServiceObjects objects(dbName, user, password, false);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Exceptions are not caught here; GetSecurityDB clears SecurityDB when this throws.
bool HasUserPwTable(const QString& dbName, const QString& user, const QString& password) {
  ServiceObjects objects(dbName, user, password, true);
  const bool found = objects.Select("select 1 as indic from RDB$RELATIONS where RDB$RELATION_NAME = 'USER_PW' ");
  objects.statement->Close();
  // Ends the transaction this object started before the objects are freed.
  objects.transaction->Commit();
  return found;
}

}  // namespace

bool IBClientIsEmbedded() {
  if (!clientLogged && TryIBLoad()) {
    clientLogged = true;
    const QString name = IBLibraryPath();
    Log(tlTrace, "IBClientIsEmbedded init. Libraryname: " + name + "/Size: " + QString::number(QFileInfo(name).size()));
  }
  return clientEmbedded;
}

void SetIBClientEmbedded(bool embedded) { clientEmbedded = embedded; }

int SecurityServicePort() { return securityServicePort; }
void SetSecurityServicePort(int port) { securityServicePort = port; }

// All outputs are reset first, so a failure leaves DBType unknown, the strings empty and both
// versions 0.
bool GetServerInfo(const QString& DBName, const QString& UserName, const QString& Password, TDBTYPE& DBType,
                   QString& Version, QString& SO, int& MayorVer, int& MinorVer, QString& Location) {
  DBType = DBTYPE_UNKNOWN;
  Version.clear();
  SO.clear();
  Location.clear();
  MayorVer = MinorVer = 0;
  bool result = false;
  try {
    Log(tlInfo, "Read type and version of database server...");
    QString server, service, folder, file, path;
    // The Local protocol with no server name is used only when ParseDBName succeeds and the
    // embedded engine is chosen; otherwise the service manager is reached over TCP at
    // server/service.
    const bool local = ParseDBName(DBName, server, service, folder, file, path) && IBClientIsEmbedded();
    TIBServerProperties properties;  // detaches when it goes
    properties.SetProtocol(local ? TProtocol::Local : TProtocol::TCP);
    if (!local) properties.SetServerName(server + "/" + service);
    properties.SetLoginPrompt(false);
    properties.Params().Add("user_name=" + UserName);
    properties.Params().Add("password=" + Password);
    properties.SetActive(true);
    try {
      ReadVersion(properties, DBType, Version, SO, MayorVer, MinorVer);
      // Only reading the version decides the result; a failed root-folder read below leaves it
      // true.
      result = true;
      LogServerKind(DBType, Version, SO, MayorVer, MinorVer);
    } catch (const std::exception& e) {
      Log(tlError, QString("Cannot read server information: ") + e.what());
    }
    // The root folder is asked for only under SYSDBA; for other users Location stays empty.
    if (UserName == "SYSDBA") {
      try {
        properties.FetchConfigParams();
        Location = properties.ConfigParams().RootPath;
        Log(tlInfo, "  Base location: " + Location);
      } catch (const std::exception& e) {
        Log(tlError, QString("Cannot read server base location: ") + e.what());
      }
    }
  } catch (const std::exception& e) {
    Log(tlError, QString("Could not read server information: ") + e.what());
  }
  return result;
}

// Example: Firebird 2.5 (major 2) gives "security2.fdb", Firebird 4 gives "security3.fdb",
// InterBase 6 gives "isc4.gdb".
QString SecurityFileName(TDBTYPE dbType, int mayorVer) {
  if (dbType == DBTYPE_IB) return mayorVer < 7 ? "isc4.gdb" : "admin.ib";
  if (dbType == DBTYPE_FB) {
    if (mayorVer < 2) return "security.fdb";
    return mayorVer < 3 ? "security2.fdb" : "security3.fdb";
  }
  return {};
}

bool GetSecurityDB(const QString& DBName, const QString& UserName, const QString& Password, QString& SecurityDB,
                   QString& VetraSecDB, bool& Changed, bool AskService) {
  SecurityDB.clear();
  VetraSecDB.clear();
  Changed = false;
  try {
    QString server, service, folder, file, path;
    const bool local = ParseDBName(DBName, server, service, folder, file, path) && IBClientIsEmbedded();
    TDBTYPE type;
    QString version, so, location;
    int major, minor;
    // Without server information nothing is built and false is returned with all outputs cleared.
    if (!GetServerInfo(DBName, UserName, Password, type, version, so, major, minor, location)) return false;
    // The path lives on the server, so its own separator is used, not this machine's.
    const QString separator = so == "Windows" ? "\\" : "/";
    if (!location.isEmpty()) {
      // One trailing separator is removed so the join below puts exactly one between folder and
      // file. Example: "/opt/fb/" on remote server "db1" service "3050", Firebird 3, gives
      // "db1/3050:/opt/fb/security3.fdb".
      if (location.endsWith('\\') || location.endsWith('/')) location.chop(1);
      const QString prefix = local ? QString() : server + "/" + service + ":";
      SecurityDB = prefix + location + separator + SecurityFileName(type, major);
      VetraSecDB = prefix + location + separator + "vetrasec.fdb";
    }
    // The companion service is asked only for a remote server whose root folder gave no path, as
    // for a user other than SYSDBA.
    if (!local && AskService && VetraSecDB.isEmpty()) QuerySecurityService(DBName, VetraSecDB);
    if (!VetraSecDB.isEmpty() && !AttachTest(VetraSecDB, UserName, Password)) VetraSecDB.clear();
    // On InterBase, or Firebird before 2, a USER_PW table in the server's own security database
    // makes it serve as the program's one; Changed reports that substitution.
    if (VetraSecDB.isEmpty() && !SecurityDB.isEmpty() && (type == DBTYPE_IB || (type == DBTYPE_FB && major < 2))) {
      try {
        if (HasUserPwTable(SecurityDB, UserName, Password)) {
          Changed = true;
          VetraSecDB = SecurityDB;
        }
      } catch (const std::exception&) {
        SecurityDB.clear();
      }
    }
    return true;
  } catch (...) {
    SecurityDB.clear();
    VetraSecDB.clear();
    Changed = false;
    throw;
  }
}

bool QuerySecurityService(const QString& DBName, QString& VetraSecDB) {
  VetraSecDB.clear();
  try {
    QString server, service, folder, file, path;
    ParseDBName(DBName, server, service, folder, file, path);
    QTcpSocket socket;
    socket.connectToHost(server, quint16(securityServicePort));
    // Connection waits up to 3 seconds; failing to connect is the only false result short of an
    // exception.
    if (!socket.waitForConnected(3000)) return false;
    socket.write(("VETRA_SEC:" + service + "\r\n").toLocal8Bit());
    // The write's wait result is not checked; a reply is read either way.
    socket.waitForBytesWritten(3000);
    const QString reply = ReadReply(socket);
    // "ERROR", an empty reply or a path rejected by IsPlainServerPath leaves VetraSecDB empty
    // while the result stays true.
    if (!reply.isEmpty() && reply != "ERROR" && IsPlainServerPath(reply))
      VetraSecDB = server + "/" + service + ":" + reply;
    return true;
  } catch (...) {
    return false;
  }
}

int GetConnectedUsers(TIBDatabase* Database, TStringList* UserList) {
  Log(tlInfo, "Read connected users...");
  // Thrown before the try block, so a null list raises instead of returning -1.
  if (!UserList) throw Exception("GetConnectedUsers: userList not assigned");
  UserList->Clear();
  try {
    ServiceObjects objects(Database);
    // No row means neither monitoring table exists, and the client library's list of user names is
    // used instead.
    if (!objects.Select("select RDB$RELATION_NAME from RDB$RELATIONS where RDB$RELATION_NAME in "
                        "('TMP$ATTACHMENTS', 'MON$ATTACHMENTS') ")) {
      Log(tlInfo, "  using TIBDatabaseInfo to get connected users.");
      TIBDatabaseInfo info;
      info.SetDatabase(Database);
      const TStringList& names = info.UserNames();
      // That list has names only, so each line ends with an empty address, as "SYSDBA=".
      for (int i = 0; i < names.Count(); ++i) UserList->Add(names[i] + "=");
    } else {
      // The first row returned decides which table is read.
      const QString table = objects.Text(0);
      Log(tlInfo, "  using table " + table + " to get connected users.");
      // The server's own workers (cache writer, garbage collector) are not users.
      bool more = objects.Select(table == "MON$ATTACHMENTS"
                                     ? "select MON$USER, MON$REMOTE_ADDRESS from MON$ATTACHMENTS where "
                                       "MON$SYSTEM_FLAG = 0 "
                                     : "select TMP$USER, TMP$USER_IP_ADDR from TMP$ATTACHMENTS where TMP$USER <> "
                                       "'COLLECTOR' ");
      // Next() returning null ends the loop; each row adds "user=address".
      for (; more; more = objects.statement->Next() != nullptr) UserList->Add(objects.Text(0) + "=" + objects.Text(1));
    }
    objects.statement->Close();
    objects.transaction->Commit();
    Log(tlInfo, "  users connected: " + UserList->CommaText());
    return UserList->Count();
  } catch (const std::exception& e) {
    Log(tlError, QString("Could not read connected users: ") + e.what());
    return -1;
  }
}

bool GetDBSize(TIBDatabase* Database, qint64& PageSize, qint64& Pages) {
  PageSize = Pages = 0;
  bool result = false;
  try {
    Log(tlInfo, "Read database size...");
    ServiceObjects objects(Database);
    if (!objects.Select("select RDB$RELATION_NAME from RDB$RELATIONS where RDB$RELATION_NAME in ('MON$DATABASE') ")) {
      Log(tlInfo, "  using TIBDatabaseInfo to get database size.");
      TIBDatabaseInfo info;
      info.SetDatabase(Database);
      PageSize = info.PageSize();
      Pages = info.Allocation();
      result = true;
    } else {
      Log(tlInfo, "  using table " + objects.Text(0) + " to get database size.");
      // A MON$DATABASE query without a row leaves both sizes 0 and the result false, yet the
      // transaction is still committed.
      if (objects.Select("select MON$PAGE_SIZE, MON$PAGES from MON$DATABASE ")) {
        PageSize = objects.statement->Fields(0)->AsInt64();
        Pages = objects.statement->Fields(1)->AsInt64();
        result = true;
      }
    }
    objects.statement->Close();
    objects.transaction->Commit();
    Log(tlInfo, "PageSize: " + QString::number(PageSize) + " / Pages: " + QString::number(Pages));
  } catch (const std::exception& e) {
    Log(tlError, QString("Could not read database size: ") + e.what());
    return false;
  }
  return result;
}

bool GetForcedWrites(TIBTransaction* Transaction) {
  Log(tlInfo, "Leer FORCED_WRITES para la base de datos...");
  if (!Transaction || !Transaction->DefaultDatabase())
    throw Exception("Transacción no asigndada o no tiene base de datos asignada.");
  TIBDatabase* database = Transaction->DefaultDatabase();
  if (!database->Connected()) throw Exception("Base de datos cerrada.");
  // The result, kept as wasActive, decides who ends the transaction: one started here is committed
  // on success and shut down on failure; one already running is left open.
  const bool wasActive = CreateIBObjects({}, {}, {}, {}, database, Transaction, true, false, false);
  bool result = false;
  try {
    TIBSQL statement;
    statement.SetDatabase(database);
    statement.SetTransaction(Transaction);
    statement.SetSQL("select MON$FORCED_WRITES from MON$DATABASE ");
    statement.ExecQuery();
    // No row or a null value raises, which goes through the catch below and shuts down a
    // transaction started here.
    if (statement.Eof() || statement.Fields(0)->IsNull()) throw Exception("No se puede leer el modo 'forced-writes'.");
    result = statement.Fields(0)->AsLong() != 0;
  } catch (...) {
    if (!wasActive) ShutDownIBObject(Transaction);
    throw;
  }
  if (!wasActive) Transaction->Commit();
  return result;
}

void SetForcedWrites(const QString& DBName, const QString& UserName, const QString& Password, bool Value) {
  if (UserName != "SYSDBA") throw Exception("Solo el usuario SYSDBA puede cambiar esta opción.");
  Log(tlInfo,
      QString(Value ? "Encender FORCED_WRITES para la base de datos " : "Apagar FORCED_WRITES para la base de datos ") +
          DBName + "...");
  const QByteArray user = UserName.toLocal8Bit();
  const QByteArray password = Password.toLocal8Bit();
  // Each length travels in one byte.
  if (user.size() > 255 || password.size() > 255) throw Exception("El usuario o la contraseña son demasiado largos.");
  // The parameter block is a version byte followed by entries of tag, one length byte and the
  // bytes.
  QByteArray dpb(1, char(isc_dpb_version1));
  if (!user.isEmpty()) dpb += char(isc_dpb_user_name) + QByteArray(1, char(user.size())) + user;
  // The password is sent only together with a user name.
  if (!user.isEmpty() && !password.isEmpty())
    dpb += char(isc_dpb_password) + QByteArray(1, char(password.size())) + password;
  // Tag, length 1 and the value 1 or 0: the setting is applied by the attach itself.
  dpb += char(isc_dpb_force_write);
  dpb += char(1);
  dpb += char(Value ? 1 : 0);
  CheckIBLoaded();
  const QByteArray name = DBName.toLocal8Bit();
  ISC_STATUS_ARRAY status{};
  isc_db_handle handle = 0;
  IBClient.isc_attach_database(status, short(name.size()), name.constData(), &handle, short(dpb.size()),
                               dpb.constData());
  // Checked before detaching, so a failed attach raises and the detach is never tried on an
  // unassigned handle.
  CheckIBStatus("StartDatabase attach", status);
  IBClient.isc_detach_database(status, &handle);
  CheckIBStatus("StartDatabase detach", status);
  Log(tlInfo, "...set FORCED_WRITES OK");
}

void CheckIBStatus(const QString& Context, const ISC_STATUS* StatusVector) {
  // Only a vector whose first word is 1 and whose second is non-zero holds an error; anything else
  // returns silently.
  if (StatusVector[0] != 1 || StatusVector[1] == 0) return;
  QString text;
  const ISC_STATUS* cursor = StatusVector;
  char buffer[1024];
  while (IBClient.fb_interpret(buffer, sizeof buffer, &cursor) > 0) text += "\r\n -" + QString::fromLocal8Bit(buffer);
  // The SQL code and the status vector's second word (the error code) travel with the exception.
  throw EIBError(int(IBClient.isc_sqlcode(StatusVector)), int(StatusVector[1]), Context + " : " + text);
}

}  // namespace ov
