// The connection object: one database with a shared read-only and a shared read/write
// transaction, pools of queries bound to them, and cached facts about the database and its
// server.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "dbservices/keldbserverinfo.h"
#include "firebird/ibquery.h"
#include "platform/stringlist.h"
#include "platform/threads.h"

namespace ov {

class TIBDatabase;
class TIBTransaction;
class TKelDB;

// Serialises the opening and closing of every connection object of the process.
TCriticalSection& KelDBLock();

// A query of a connection object's pool. Free it with FreeIBObject: that takes it out of its
// pool first (and refuses a pool's default query while the connection object lives).
class TKelQuery : public TIBQuery {
  Q_OBJECT
  Q_PROPERTY(ov::TKelDB* KelDB READ KelDB WRITE SetKelDB)
  Q_PROPERTY(QString Description READ Description)

 public:
  TKelQuery(TKelDB* kelDB, ComponentCore* owner = nullptr);
  ~TKelQuery() override;

  TKelDB* KelDB() const { return kelDB_; }
  void SetKelDB(TKelDB* kelDB) { kelDB_ = kelDB; }
  // Parameters (when prepared) and field values (when open) with the statement, for traces.
  QString Description() const;

 private:
  TKelDB* kelDB_;
};

// A query with a transaction of its own (created, started and owned when none is given).
class TKelQueryObj {
 public:
  // Raises "TKelQueryObj.Create: aCon not assigned" without a database. A null Transaction
  // receives the transaction created for the object.
  TKelQueryObj(TIBDatabase* database, TIBTransaction*& transaction, bool readWrite);
  // Commits a transaction that was not active before, frees the query and an owned transaction.
  ~TKelQueryObj();
  TKelQueryObj(const TKelQueryObj&) = delete;
  TKelQueryObj& operator=(const TKelQueryObj&) = delete;

  TIBQuery* Query = nullptr;
  TIBTransaction* Transaction = nullptr;
  bool OwnsTransaction = false;
  bool TransactionWasActive = false;
};

class TKelDB : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString DBFullName READ DBFullName)
  Q_PROPERTY(QString UserName READ UserName)
  Q_PROPERTY(QString RoleName READ RoleName)
  Q_PROPERTY(QString UserPwd READ UserPwd WRITE SetUserPwd)
  Q_PROPERTY(QString ServerName READ ServerName)
  Q_PROPERTY(QString ServiceName READ ServiceName)
  Q_PROPERTY(QString DBFolder READ DBFolder)
  Q_PROPERTY(QString DBFile READ DBFile)
  Q_PROPERTY(QString DBFolderAndFile READ DBFolderAndFile)
  Q_PROPERTY(bool AutoCommit READ AutoCommit WRITE SetAutoCommit)
  Q_PROPERTY(bool Retry READ Retry WRITE SetRetry)
  Q_PROPERTY(bool VetraControlIsActive READ VetraControlIsActive WRITE SetVetraControlIsActive)
  Q_PROPERTY(int DatabaseRevision READ DatabaseRevision)
  Q_PROPERTY(QString InstalationName READ InstalationName)
  Q_PROPERTY(ov::TIBDatabase* Connection READ Connection)
  Q_PROPERTY(ov::TIBTransaction* RWTransaction READ RWTransaction)
  Q_PROPERTY(ov::TIBTransaction* ROTransaction READ ROTransaction)
  Q_PROPERTY(ov::TIBQuery* DefaultRWQuery READ DefaultRWQuery)
  Q_PROPERTY(ov::TIBQuery* DefaultROQuery READ DefaultROQuery)
  Q_PROPERTY(int DBType READ DBTypeValue)
  Q_PROPERTY(QString DBVersion READ DBVersion)
  Q_PROPERTY(int DBMayorVer READ DBMayorVer)
  Q_PROPERTY(int DBMinorVer READ DBMinorVer)
  Q_PROPERTY(QString DBSO READ DBSO)
  Q_PROPERTY(QString DBLocation READ DBLocation)
  Q_PROPERTY(QString SecurityDB READ SecurityDB)
  Q_PROPERTY(bool SecurityDBChanged READ SecurityDBChanged)
  Q_PROPERTY(QString VetraSecDB READ VetraSecDB)
  Q_PROPERTY(qint64 DBSize READ DBSize)
  Q_PROPERTY(bool DBIsLocal READ DBIsLocal)
  Q_PROPERTY(bool DBClientIsEmbedded READ DBClientIsEmbedded)
  Q_PROPERTY(bool ProtocolPreferLocal READ ProtocolPreferLocal)
  Q_PROPERTY(bool ProtocolUseLocal READ ProtocolUseLocal)
  Q_PROPERTY(bool DBIsSyncClient READ DBIsSyncClient)
  Q_PROPERTY(bool DBIsSyncServer READ DBIsSyncServer)
  Q_PROPERTY(bool DBIsTPV READ DBIsTPV)
  Q_PROPERTY(bool DBForcedWrites READ DBForcedWrites WRITE SetDBForcedWrites)

 public:
  // Opens DBFullName: a local path as it is while the embedded engine opens local files, else as
  // host/service:path (a local path through "localhost", service "gds_db" unless named).
  TKelDB(const QString& DBFullName, const QString& UserName, const QString& RoleName, const QString& UserPwd);
  // Wraps the given components (each may be null: it is then created and owned) and opens; the
  // names and credentials come from the database's name and parameters.
  static std::unique_ptr<TKelDB> CreateFromConnection(TIBDatabase* Connection, TIBTransaction* ROTransaction,
                                                      TIBTransaction* RWTransaction);
  ~TKelDB() override;

  // Connection state.
  virtual void OpenDB();
  virtual void CloseDB();
  // True when already connected; otherwise opens and answers false (the caller closes again).
  virtual bool CheckOpen();
  virtual void Reconnect();
  void Open() { CheckOpen(); }
  void Close() { CloseDB(); }
  bool IsConnected() const;

  // Pools on the shared transactions; slot 0 holds the default query.
  TIBQuery* GetRWQuery(int Index);
  TIBQuery* GetROQuery(int Index);
  void SetROQuery(int Index, TIBQuery* Query);
  TIBQuery* GetFreeROQuery();
  void FreeROQuery(TIBQuery* Query);
  int ROQueryCount() const { return int(roQueries_.size()); }
  int RWQueryCount() const { return int(rwQueries_.size()); }
  // Queries with transactions of their own.
  TIBQuery* GetROQueryTr(TIBTransaction*& Transaction);
  TIBQuery* GetRWQueryTr(TIBTransaction*& Transaction);
  void FreeROQueryTr(TIBQuery* Query);
  void FreeRWQueryTr(TIBQuery* Query);
  // Takes the query out of its pool; a default query raises while the object is not being
  // destroyed ("You are not allowed to free the default ro query" / "... rw query").
  void UnregisterQuery(TIBQuery* Query);
  // Forgets the query without checks (its destructor).
  void ForgetQuery(TIBQuery* query);

  // A foreign-key violation message as "No existe el código en la tabla '<description>'";
  // any other message unchanged.
  QString TranslateFKViolation(const QString& Msg);
  // The same sentence for the foreign key Constraint: a code missing in the referenced table, or
  // (InUse) a code deleted or changed while rows of the constraint's table use it; empty when the
  // constraint is not found.
  QString ForeignKeyViolationText(const QString& Constraint, bool InUse);

  QString DBFullName() const { return dbFullName_; }
  QString UserName() const { return userName_; }
  QString RoleName() const { return roleName_; }
  QString UserPwd() const { return userPwd_; }
  void SetUserPwd(const QString& value);
  QString ServerName() const { return serverName_; }
  QString ServiceName() const { return serviceName_; }
  QString DBFolder() const { return dbFolder_; }
  QString DBFile() const { return dbFile_; }
  QString DBFolderAndFile() const { return dbFolderAndFile_; }
  bool AutoCommit() const { return autoCommit_; }
  void SetAutoCommit(bool value) { autoCommit_ = value; }
  bool Retry() const { return retry_; }
  void SetRetry(bool value) { retry_ = value; }
  bool VetraControlIsActive() const { return vetraControlIsActive_; }
  void SetVetraControlIsActive(bool value) { vetraControlIsActive_ = value; }

  // The leading number of the highest Z_CONTROL_VERSION name; -2 without the table, -1 when empty.
  int DatabaseRevision();
  // The highest EMPRESA.CLAVE_INSTALACION; empty without table or value.
  QString InstalationName();

  TIBDatabase* Connection() const { return connection_; }
  TIBTransaction* RWTransaction() const { return rwTransaction_; }
  TIBTransaction* ROTransaction() const { return roTransaction_; }
  // Slot 0 of the pool with its transaction started; "Internal error" when there is none.
  TIBQuery* DefaultRWQuery();
  TIBQuery* DefaultROQuery();

  // Catalogue names, read while empty (opening and closing the connection around when needed).
  TStringList* TableList();
  TStringList* UserTableList();
  TStringList* SysTableList();
  TStringList* UserViewList();
  TStringList* SysViewList();
  TStringList* ProcedureList();
  TStringList* TriggerList();
  // trigger=table, sorted; filled with TriggerList.
  TStringList* TriggerTables() { return &triggerTables_; }
  // Read once, on first use.
  TStringList* IndexList();
  TStringList* ConstraintList();

  // Server facts, asked once.
  TDBTYPE DBType();
  QString DBVersion();
  int DBMayorVer();
  int DBMinorVer();
  QString DBSO();
  QString DBLocation();
  QString SecurityDB();
  bool SecurityDBChanged();
  QString VetraSecDB();
  virtual void ReadServerInfo();
  // user=address per attachment, read while empty; CloseDB empties it.
  TStringList* DBConnectedUsers();
  // Bytes of the database file; raises "No se puede leer el tamaño de la base de datos." when
  // the size cannot be read.
  qint64 DBSize();
  bool DBIsLocal() const { return dbIsLocal_; }
  bool DBClientIsEmbedded() const { return dbClientIsEmbedded_; }
  bool ProtocolPreferLocal() const { return protocolPreferLocal_; }
  bool ProtocolUseLocal() const { return dbClientIsEmbedded_ && protocolPreferLocal_; }
  // Installation flags from TPV_DATOS_EMPRESA; each raises its own text while unknown.
  virtual void ReadTPVFlags();
  bool DBIsSyncClient();
  bool DBIsSyncServer();
  bool DBIsTPV();
  bool DBForcedWrites();
  void SetDBForcedWrites(bool value);

 protected:
  TKelDB(TIBDatabase* Connection, TIBTransaction* ROTransaction, TIBTransaction* RWTransaction);

 private:
  int DBTypeValue() { return DBType(); }
  // Splits DBFullName into its parts and notes the client's kind and whether the host is local.
  void ParseName();
  // The security databases, read once after the server's facts.
  void ReadSecurityInfo();
  // Opens; on failure frees what the object created and raises again (no destructor will run).
  void OpenOrRelease();
  // The destruction steps: close, free the pools, the query objects and the owned components.
  void Release();
  // Creates the missing components of one side and binds its default query (slot 0).
  void OpenSide(std::vector<TIBQuery*>& pool, TIBTransaction*& transaction, bool readWrite);
  TIBQuery* GetPoolQuery(std::vector<TIBQuery*>& pool, int index, TIBTransaction* transaction, const char* name);
  TIBQuery* DefaultQuery(std::vector<TIBQuery*>& pool, TIBTransaction* transaction, bool logStart);
  TIBQuery* AddQueryObj(std::vector<std::unique_ptr<TKelQueryObj>>& objs, TIBTransaction*& transaction, bool readWrite);
  void FreeQueryObj(std::vector<std::unique_ptr<TKelQueryObj>>& objs, TIBQuery* query, const char* message);
  // Fills an empty list with read(); opens and closes the connection around when it was closed.
  void ReadWhileEmpty(TStringList& list, const std::function<void(TIBDatabase*)>& read, const QString& what);
  // Runs read() on the default read-only query's transaction, committing it only when started here.
  void ReadOnDefaultQuery(const std::function<void(TIBQuery*)>& read);
  void FreePools();

  QString dbFullName_, userName_, roleName_, userPwd_;
  QString serverName_, serviceName_, dbFolder_, dbFile_, dbFolderAndFile_;
  bool autoCommit_ = true;
  bool retry_ = true;
  int revisionCache_ = -3;
  QString instalationCache_ = "UNSET";
  TIBDatabase* connection_ = nullptr;
  TIBTransaction* rwTransaction_ = nullptr;
  TIBTransaction* roTransaction_ = nullptr;
  std::vector<TIBQuery*> rwQueries_;
  std::vector<TIBQuery*> roQueries_;
  std::vector<std::unique_ptr<TKelQueryObj>> rwQueryObjs_;
  std::vector<std::unique_ptr<TKelQueryObj>> roQueryObjs_;
  TStringList tableList_, userTableList_, sysTableList_, userViewList_, sysViewList_;
  TStringList procedureList_, triggerList_, triggerTables_;
  std::unique_ptr<TStringList> indexList_, constraintList_;
  TDBTYPE dbType_ = DBTYPE_UNKNOWN;
  QString dbVersion_;
  int dbMayorVer_ = 0;
  int dbMinorVer_ = 0;
  QString dbSO_, dbLocation_;
  qint64 pageSizeCache_ = -1;
  qint64 pageCountCache_ = -1;
  bool dbIsLocal_ = false;
  bool syncClient_ = false;
  bool syncServer_ = false;
  qint16 tpvState_ = -1;
  qint16 forcedWritesState_ = -1;
  QString securityDB_;
  bool securityDBChanged_ = false;
  bool securityRead_ = false;
  QString vetraSecDB_;
  TStringList dbConnectedUsers_;
  bool dbClientIsEmbedded_ = false;
  bool protocolPreferLocal_ = false;
  bool vetraControlIsActive_ = false;
  bool destroying_ = false;
  bool ownsConnection_ = false;
  bool ownsROTransaction_ = false;
  bool ownsRWTransaction_ = false;
};

}  // namespace ov
