/*
 * Manages one Firebird connection through a read-only and a read-write transaction, each with a
 * pool of queries whose index 0 is the default query that opening creates. Callers can also get
 * query objects that carry their own transaction. Opening and closing run under one process-wide
 * critical section, and construction opens at once, releasing everything if that fails. Pool slots
 * are set to null rather than removed, so indexes stay stable and free slots are refilled.
 * Catalogue lists, server facts and a few application tables are read on first use and cached in
 * members.
 */
#include "dbservices/keldb.h"

#include <QThread>

#include <algorithm>

#include "dbservices/keldbutils.h"
#include "firebird/ibdatabase.h"
#include "foundation/kelutils.h"
#include "foundation/trace.h"
#include "platform/dateutils.h"
#include "platform/exceptions.h"
#include "platform/fields.h"
#include "platform/params.h"

namespace ov {

// A function-local static, so one lock is shared by every TKelDB in the process and is built on
// first use.
TCriticalSection& KelDBLock() {
  static TCriticalSection lock;
  return lock;
}

namespace {

// Holds KelDBLock for a scope.
class KelDBLockScope {
 public:
  KelDBLockScope() { KelDBLock().Enter(); }
  ~KelDBLockScope() { KelDBLock().Leave(); }
  KelDBLockScope(const KelDBLockScope&) = delete;
  KelDBLockScope& operator=(const KelDBLockScope&) = delete;
};

}  // namespace

// Takes the query out of its owner's pools. Outside Release this throws when the query is a
// default query.
void ReleaseIBObject(QObject* object) {
  auto* query = qobject_cast<TKelQuery*>(object);
  if (query && query->KelDB()) query->KelDB()->UnregisterQuery(query);
}

// ---- TKelQuery ----------------------------------------------------------------------------

TKelQuery::TKelQuery(TKelDB* kelDB, ComponentCore* owner) : TIBQuery(owner), kelDB_(kelDB) {}

// Clears every pool slot that still points at this query, so the pools keep no pointer to a
// destroyed object.
TKelQuery::~TKelQuery() {
  if (kelDB_) kelDB_->ForgetQuery(this);
}

// Lists parameter values only once prepared and field values only while open, then appends the SQL
// text. Each line ends in CRLF.
QString TKelQuery::Description() const {
  QString text;
  if (Prepared()) {
    text += "Parameters:\r\n";
    for (int i = 0; i < Params().Count(); ++i)
      text += "  " + Params()[i]->Name() + "=" + VarToDebugStr(Params()[i]->Value(), false) + "\r\n";
  }
  if (Active()) {
    text += "Fields:\r\n";
    for (int i = 0; i < FieldCount(); ++i)
      text += "  " + Fields()[i]->FieldName() + "=" + VarToDebugStr(Fields()[i]->Value(), false) + "\r\n";
  }
  return text + SQL()->Text();
}

// ---- TKelQueryObj -------------------------------------------------------------------------

TKelQueryObj::TKelQueryObj(TIBDatabase* database, TIBTransaction*& transaction, bool readWrite) {
  if (!database) throw Exception("TKelQueryObj.Create: aCon not assigned");
  // A null transaction means CreateIBObjects supplies one, and this object then frees it.
  OwnsTransaction = transaction == nullptr;
  TransactionWasActive = transaction && transaction->Active();
  if (!TransactionWasActive) Log(tlTrace, "Start RWTransaction");
  CreateIBObjects({}, {}, {}, {}, database, transaction, Query, true, readWrite, false);
  Transaction = transaction;
}

TKelQueryObj::~TKelQueryObj() {
  try {
    // Commits only a transaction this object found inactive, so a caller's running transaction is
    // left open. Errors are logged because a destructor must not throw.
    if (!TransactionWasActive && Transaction && Transaction->Active()) {
      Log(tlTrace, "Commit RWTransaction");
      Transaction->Commit();
    }
  } catch (const std::exception& e) {
    IBLogError(e.what());
  }
  FreeIBObject(Query);
  if (OwnsTransaction) FreeIBObject(Transaction);
}

// ---- TKelDB: construction and connection ---------------------------------------------------

TKelDB::TKelDB(const QString& DBFullName, const QString& UserName, const QString& RoleName, const QString& UserPwd)
    : dbFullName_(DBFullName), userName_(UserName), roleName_(RoleName), userPwd_(UserPwd) {
  ParseName();
  // Rebuilds the full name from the parsed parts: the bare path when the local protocol is used,
  // otherwise "server/service:path".
  dbFullName_ = ProtocolUseLocal() ? dbFolderAndFile_ : serverName_ + "/" + serviceName_ + ":" + dbFolderAndFile_;
  // A throwing constructor never runs the destructor, so OpenOrRelease frees whatever was half
  // created.
  OpenOrRelease();
}

TKelDB::TKelDB(TIBDatabase* Connection, TIBTransaction* ROTransaction, TIBTransaction* RWTransaction)
    : connection_(Connection), rwTransaction_(RWTransaction), roTransaction_(ROTransaction) {
  // Connection settings come from the given connection when there is one. Otherwise the fields
  // stay empty before parsing.
  if (connection_) {
    dbFullName_ = connection_->DatabaseName();
    userName_ = connection_->Params().Values("user_name");
    roleName_ = connection_->Params().Values("sql_role_name");
    userPwd_ = connection_->Params().Values("password");
  }
  ParseName();
  OpenOrRelease();
}

std::unique_ptr<TKelDB> TKelDB::CreateFromConnection(TIBDatabase* Connection, TIBTransaction* ROTransaction,
                                                     TIBTransaction* RWTransaction) {
  return std::unique_ptr<TKelDB>(new TKelDB(Connection, ROTransaction, RWTransaction));
}

void TKelDB::ParseName() {
  protocolPreferLocal_ = ParseDBName(dbFullName_, serverName_, serviceName_, dbFolder_, dbFile_, dbFolderAndFile_);
  dbClientIsEmbedded_ = IBClientIsEmbedded();
  dbIsLocal_ = IsLocalIP(serverName_);
}

// Release runs before the exception is passed on, so no object created by OpenDB outlives a failed
// construction.
void TKelDB::OpenOrRelease() {
  try {
    OpenDB();
  } catch (...) {
    Release();
    throw;
  }
}

TKelDB::~TKelDB() { Release(); }

void TKelDB::Release() {
  // Set first so that UnregisterQuery accepts the default queries while they are freed below.
  destroying_ = true;
  try {
    CloseDB();
  } catch (const std::exception& e) {
    IBLogError(e.what());
  }
  // Pools go first, then the query objects (whose destructors commit and free their own
  // transactions), then the shared transactions. The connection goes last because the others
  // depend on it.
  FreePools();
  roQueryObjs_.clear();
  rwQueryObjs_.clear();
  if (ownsROTransaction_) FreeIBObject(roTransaction_);
  if (ownsRWTransaction_) FreeIBObject(rwTransaction_);
  if (ownsConnection_) FreeIBObject(connection_);
}

void TKelDB::FreePools() {
  // An index loop: if freeing a query clears its own slots through ForgetQuery, the size stays the
  // same and the indexes stay valid.
  for (std::vector<TIBQuery*>* pool : {&rwQueries_, &roQueries_}) {
    for (std::size_t i = 0; i < pool->size(); ++i) {
      TIBQuery* query = (*pool)[i];
      FreeIBObject(query);
    }
    pool->clear();
  }
}

void TKelDB::OpenSide(std::vector<TIBQuery*>& pool, TIBTransaction*& transaction, bool readWrite) {
  std::unique_ptr<TIBQuery> created;
  // Reopening reuses the default query kept in slot 0. A new query is made only when the slot is
  // missing or null.
  TIBQuery* query = pool.empty() ? nullptr : pool[0];
  if (!query) {
    created = std::make_unique<TKelQuery>(this);
    query = created.get();
  }
  Log(tlTrace, readWrite ? "...OpenDB crear RW componentes..." : "...OpenDB crear RO componentes...");
  // The transaction is passed by reference, so a transaction that CreateIBObjects supplies lands
  // in the member.
  CreateIBObjects(dbFullName_, userName_, roleName_, userPwd_, connection_, transaction, query, false, readWrite,
                  false);
  if (pool.empty())
    pool.push_back(query);
  else
    pool[0] = query;
  // Ownership moves to the pool only after CreateIBObjects succeeded. If it throws, the unique_ptr
  // deletes the new query.
  created.release();
}

void TKelDB::OpenDB() {
  Log(tlTrace, "OpenDB " + dbFullName_);
  {
    KelDBLockScope lock;
    // Sticky OR: once a missing object has been created, the pointer is no longer null.
    // Recomputing on a reopen would then wrongly drop ownership.
    ownsConnection_ = ownsConnection_ || !connection_;
    ownsROTransaction_ = ownsROTransaction_ || !roTransaction_;
    ownsRWTransaction_ = ownsRWTransaction_ || !rwTransaction_;
    // The read-only side is created before the read-write side.
    OpenSide(roQueries_, roTransaction_, false);
    OpenSide(rwQueries_, rwTransaction_, true);
  }
  Log(tlTrace, "...opened");
}

void TKelDB::CloseDB() {
  Log(tlTrace, "CloseDB " + dbFullName_);
  {
    KelDBLockScope lock;
    // Open datasets are closed before their transactions end.
    for (std::vector<TIBQuery*>* pool : {&roQueries_, &rwQueries_})
      for (TIBQuery* query : *pool)
        if (query && query->Active()) query->Close();
    if (roTransaction_ && roTransaction_->Active()) roTransaction_->Commit();
    // A read-write transaction still active at close is rolled back, not committed, so uncommitted
    // work is lost and a warning is logged.
    if (rwTransaction_ && rwTransaction_->Active()) {
      Log(tlWarning,
          "Rollback of RWTransaction. Probably you are using AUTOCOMMIT OFF and has forgotten to put a COMMIT at the "
          "end.");
      rwTransaction_->Rollback();
    }
    if (connection_ && connection_->Connected()) {
      Log(tlTrace, "...CloseDB cerrando conexión...");
      connection_->SetConnected(false);
      Log(tlTrace, "...CloseDB conexión cerrado...");
    }
    // Cleared so that DBConnectedUsers asks the server again after the next open.
    dbConnectedUsers_.Clear();
  }
  Log(tlTrace, "...closed");
}

bool TKelDB::IsConnected() const { return connection_ && connection_->Connected(); }

// Returns whether the connection was already open. A false result tells the caller it opened it
// and should close it again, as ReadWhileEmpty does.
bool TKelDB::CheckOpen() {
  if (IsConnected()) return true;
  OpenDB();
  return false;
}

void TKelDB::Reconnect() {
  CloseDB();
  // One-second pause between closing and reopening.
  QThread::msleep(1000);
  OpenDB();
}

void TKelDB::SetUserPwd(const QString& value) {
  if (value == userPwd_) return;
  userPwd_ = value;
  // The password is written into the connection parameters only while disconnected. A live
  // connection keeps the parameters it opened with.
  if (connection_ && !connection_->Connected()) connection_->Params().SetValues("password", value);
}

// ---- pools ----------------------------------------------------------------------------------

TIBQuery* TKelDB::GetPoolQuery(std::vector<TIBQuery*>& pool, int index, TIBTransaction* transaction, const char* name) {
  // Index may equal the pool size to append. For a pool of 2, index 2 appends and index 3 throws.
  if (index < 0 || index > int(pool.size())) throw Exception(QString("Index out of bounds in TKelDB.") + name);
  // A null slot, left by freeing, is refilled with a new query bound to the given transaction and
  // to connection_.
  if (index == int(pool.size()) || !pool[index]) {
    auto query = std::make_unique<TKelQuery>(this);
    query->SetTransaction(transaction);
    query->SetDatabase(connection_);
    if (index == int(pool.size()))
      pool.push_back(query.get());
    else
      pool[index] = query.get();
    // Released only after the pointer is stored in the pool, which owns it from then on.
    query.release();
  }
  return pool[index];
}

TIBQuery* TKelDB::GetRWQuery(int Index) {
  TIBQuery* query = GetPoolQuery(rwQueries_, Index, rwTransaction_, "GetRWQuery");
  // The transaction is started only when connected, so a closed database still gets a query
  // without an error.
  if (IsConnected() && !rwTransaction_->Active()) {
    rwTransaction_->StartTransaction();
    Log(tlTrace, "Start RWTransaction");
  }
  return query;
}

TIBQuery* TKelDB::GetROQuery(int Index) {
  TIBQuery* query = GetPoolQuery(roQueries_, Index, roTransaction_, "GetROQuery");
  if (IsConnected() && !roTransaction_->Active()) roTransaction_->StartTransaction();
  return query;
}

TIBQuery* TKelDB::DefaultQuery(std::vector<TIBQuery*>& pool, TIBTransaction* transaction, bool logStart) {
  // Slot 0 is filled by OpenDB. Without it the database was never opened.
  if (pool.empty() || !pool[0]) throw Exception("Internal error");
  if (!transaction->Active()) {
    if (logStart) Log(tlTrace, "Start RWTransaction");
    transaction->StartTransaction();
  }
  return pool[0];
}

TIBQuery* TKelDB::DefaultRWQuery() { return DefaultQuery(rwQueries_, rwTransaction_, true); }
TIBQuery* TKelDB::DefaultROQuery() { return DefaultQuery(roQueries_, roTransaction_, false); }

void TKelDB::SetROQuery(int Index, TIBQuery* Query) {
  // Index 0 is refused so the default query cannot be replaced or freed. Index equal to the size
  // appends.
  if (Index < 1 || Index > int(roQueries_.size())) throw Exception("Index out of bounds in TKelDB.SetROQuery");
  if (Index == int(roQueries_.size())) {
    if (!Query) throw Exception("Cannot add an empty query");
    roQueries_.push_back(Query);
    return;
  }
  // Setting the same pointer again returns early, so the query being set is not freed.
  if (roQueries_[Index] == Query) return;
  TIBQuery* previous = roQueries_[Index];
  // Storing null frees the old query and leaves a hole that GetFreeROQuery refills.
  FreeIBObject(previous);
  roQueries_[Index] = Query;
}

// Searches from index 1, because slot 0 is the default query. It returns the first null slot,
// filled by GetROQuery.
TIBQuery* TKelDB::GetFreeROQuery() {
  for (int i = 1; i < int(roQueries_.size()); ++i)
    if (!roQueries_[i]) return GetROQuery(i);
  // With no hole it asks for index ROQueryCount(), which GetPoolQuery appends when that equals the
  // pool size.
  return GetROQuery(ROQueryCount());
}

void TKelDB::FreeROQuery(TIBQuery* Query) {
  const auto found = std::find(roQueries_.begin(), roQueries_.end(), Query);
  if (found == roQueries_.end()) throw Exception("FreeROQuery: The query seems not to belong to the array");
  // A query found at index 0 makes SetROQuery throw, so the default query cannot be freed this
  // way.
  SetROQuery(int(found - roQueries_.begin()), nullptr);
}

// The read-only pool is searched first. A non-default entry there is set to null and the search
// ends. Outside Release, the index-0 query of either pool throws instead.
void TKelDB::UnregisterQuery(TIBQuery* Query) {
  const auto ro = std::find(roQueries_.begin(), roQueries_.end(), Query);
  if (ro != roQueries_.end()) {
    if (ro == roQueries_.begin() && !destroying_) throw Exception("You are not allowed to free the default ro query");
    if (ro != roQueries_.begin()) {
      *ro = nullptr;
      return;
    }
  }
  const auto rw = std::find(rwQueries_.begin(), rwQueries_.end(), Query);
  if (rw == rwQueries_.end()) return;
  if (rw == rwQueries_.begin() && !destroying_) throw Exception("You are not allowed to free the default rw query");
  *rw = nullptr;
}

// Unlike UnregisterQuery there is no check for the default slot: the query is being destroyed, so
// every slot naming it must be set to null.
void TKelDB::ForgetQuery(TIBQuery* query) {
  for (std::vector<TIBQuery*>* pool : {&roQueries_, &rwQueries_})
    std::replace(pool->begin(), pool->end(), query, static_cast<TIBQuery*>(nullptr));
}

TIBQuery* TKelDB::AddQueryObj(std::vector<std::unique_ptr<TKelQueryObj>>& objs, TIBTransaction*& transaction,
                              bool readWrite) {
  auto obj = std::make_unique<TKelQueryObj>(connection_, transaction, readWrite);
  TIBQuery* query = obj->Query;
  // When the list is not empty the search starts at 1, so a freed slot 0 is never refilled. [A,
  // null, B] puts the new object at 1, while [null] appends a second entry.
  const auto slot = std::find(objs.begin() + (objs.empty() ? 0 : 1), objs.end(), nullptr);
  if (slot != objs.end())
    *slot = std::move(obj);
  else
    objs.push_back(std::move(obj));
  return query;
}

TIBQuery* TKelDB::GetROQueryTr(TIBTransaction*& Transaction) { return AddQueryObj(roQueryObjs_, Transaction, false); }
TIBQuery* TKelDB::GetRWQueryTr(TIBTransaction*& Transaction) { return AddQueryObj(rwQueryObjs_, Transaction, true); }

// Resetting the owning object runs its destructor: it commits a transaction it started and frees
// the query and any transaction it owns. The slot stays null for reuse.
void TKelDB::FreeQueryObj(std::vector<std::unique_ptr<TKelQueryObj>>& objs, TIBQuery* query, const char* message) {
  for (auto& obj : objs) {
    if (obj && obj->Query == query) {
      obj.reset();
      return;
    }
  }
  throw Exception(message);
}

void TKelDB::FreeROQueryTr(TIBQuery* Query) {
  FreeQueryObj(roQueryObjs_, Query, "FreeROQueryTr: The query seems not to belong to the array");
}

void TKelDB::FreeRWQueryTr(TIBQuery* Query) {
  FreeQueryObj(rwQueryObjs_, Query, "FreeRWQueryTr: The query seems not to belong to the array");
}

// ---- values read through the default read-only query --------------------------------------

void TKelDB::ReadOnDefaultQuery(const std::function<void(TIBQuery*)>& read) {
  // Records whether the read-only transaction was already running, so only a transaction started
  // here is ended here.
  const bool wasActive = roTransaction_->Active();
  TIBQuery* query = DefaultROQuery();
  try {
    read(query);
    if (query->Active()) query->Close();
  } catch (...) {
    // On error a transaction started here is shut down rather than committed before the exception
    // is passed on.
    if (!wasActive) ShutDownIBObject(roTransaction_);
    throw;
  }
  // Committing an active shared transaction would close every dataset on it.
  if (!wasActive && roTransaction_->Active()) roTransaction_->Commit();
}

namespace {

void OpenSelect(TIBQuery* query, const QString& sql) {
  query->SetSQL(QStringList{sql});
  query->Open();
}

}  // namespace

int TKelDB::DatabaseRevision() {
  // Caches with sentinel values: -3 means not yet read, -2 means the table is missing, -1 means
  // the table has no rows.
  if (revisionCache_ != -3) return revisionCache_;
  const bool hasTable = TableList()->IndexOf("Z_CONTROL_VERSION") >= 0;
  int revision = -2;
  if (hasTable) {
    ReadOnDefaultQuery([&](TIBQuery* query) {
      OpenSelect(query, "select * from Z_CONTROL_VERSION order by NOMBRE desc");
      // Descending order puts the greatest NOMBRE first, and its leading number becomes the
      // revision.
      revision = query->Eof() ? -1 : GetLeadingNumber(query->FieldByName("NOMBRE")->AsString());
    });
  }
  revisionCache_ = revision;
  return revisionCache_;
}

QString TKelDB::InstalationName() {
  // "UNSET" marks an unread cache. Missing table or no row caches an empty name.
  if (instalationCache_ != "UNSET") return instalationCache_;
  QString name;
  if (TableList()->IndexOf("EMPRESA") >= 0) {
    ReadOnDefaultQuery([&](TIBQuery* query) {
      OpenSelect(query, "select MAX(CLAVE_INSTALACION) from EMPRESA");
      if (!query->Eof()) name = query->Fields()[0]->AsString();
    });
  }
  instalationCache_ = name;
  return instalationCache_;
}

void TKelDB::ReadTPVFlags() {
  // -1 means not yet read. It stays -1 when the table is missing or empty, so later calls query
  // again and the getters below throw.
  if (tpvState_ != -1) return;
  if (TableList()->IndexOf("TPV_DATOS_EMPRESA") < 0) return;
  ReadOnDefaultQuery([&](TIBQuery* query) {
    OpenSelect(query, "select SINC_CLIENTE, SINC_SERVIDOR, ES_TPV from TPV_DATOS_EMPRESA ");
    if (query->Eof()) return;
    syncClient_ = query->FieldByName("SINC_CLIENTE")->AsString() == "S";
    syncServer_ = query->FieldByName("SINC_SERVIDOR")->AsString() == "S";
    // All three flags come from the first row only, and each is true only for the exact text "S".
    tpvState_ = query->FieldByName("ES_TPV")->AsString() == "S" ? 1 : 0;
  });
}

bool TKelDB::DBIsSyncClient() {
  ReadTPVFlags();
  // Throws when the flags could not be read.
  if (tpvState_ == -1)
    throw Exception("No se puede averiguar si se trata de una instalación de cliente de sincronización.");
  return syncClient_;
}

bool TKelDB::DBIsSyncServer() {
  ReadTPVFlags();
  if (tpvState_ == -1)
    throw Exception("No se puede averiguar si se trata de una instalación de servidor de sincronización.");
  return syncServer_;
}

bool TKelDB::DBIsTPV() {
  ReadTPVFlags();
  if (tpvState_ == -1) throw Exception("No se puede averiguar si se trata de una instalación de TPV.");
  return tpvState_ == 1;
}

QString TKelDB::TranslateFKViolation(const QString& Msg) {
  // Other messages are returned unchanged. The prefix check ignores case, and the prefix is 35
  // characters long.
  if (Msg.left(35).toLower() != "violation of foreign key constraint") return Msg;
  // After the prefix come a space at 35 and a quote at 36, so the name starts at 37. For
  // 'violation of foreign key constraint "FK_A" on ...' the constraint is FK_A; with no closing
  // quote it runs to the end.
  const int end = Msg.indexOf('"', 37);
  const QString constraint = Msg.mid(37, end < 0 ? -1 : end - 37);
  if (constraint.isEmpty()) return Msg;
  // The "references are present" text marks a deleted or changed record that other rows still use.
  // Without it, the inserted code has no matching master row.
  const QString texto = ForeignKeyViolationText(
      constraint, Msg.contains(QLatin1String("Foreign key references are present for the record")));
  return texto.isEmpty() ? Msg : texto;
}

QString TKelDB::ForeignKeyViolationText(const QString& Constraint, bool InUse) {
  QString result;
  ReadOnDefaultQuery([&](TIBQuery* query) {
    // In use: the table that owns the constraint. Otherwise: through RDB$REF_CONSTRAINTS, the
    // table holding the referenced unique key, where the code is missing.
    if (InUse)
      query->SetSQL(QStringList{
          "select b.RDB$RELATION_NAME, c.DESCRIPCION from RDB$RELATION_CONSTRAINTS b left join Z_DIC_TABLAS c on "
          "b.RDB$RELATION_NAME = c.NOMBRE where b.RDB$CONSTRAINT_NAME = :CONSTRAINT "});
    else
      query->SetSQL(QStringList{
          "select b.RDB$RELATION_NAME, c.DESCRIPCION from RDB$REF_CONSTRAINTS a join RDB$RELATION_CONSTRAINTS b on "
          "a.RDB$CONST_NAME_UQ = b.RDB$CONSTRAINT_NAME left join Z_DIC_TABLAS c on b.RDB$RELATION_NAME = c.NOMBRE "
          "where a.RDB$CONSTRAINT_NAME = :CONSTRAINT "});
    query->Prepare();
    query->ParamByName("CONSTRAINT")->SetAsString(Constraint);
    query->Open();
    if (query->Eof()) return;
    QString description = query->FieldByName("DESCRIPCION")->AsString();
    // Falls back to the catalogue name when Z_DIC_TABLAS has no description. Trimming removes the
    // trailing blanks of the fixed-length catalogue column.
    if (description.isEmpty()) description = query->FieldByName("RDB$RELATION_NAME")->AsString().trimmed();
    result = (InUse ? "El código se usa en la tabla '" : "No existe el código en la tabla '") + description + "'";
  });
  return result;
}

// ---- catalogue lists ------------------------------------------------------------------------

void TKelDB::ReadWhileEmpty(TStringList& list, const std::function<void(TIBDatabase*)>& read, const QString& what) {
  // Reads only while the list is empty, so a catalogue with no such objects is asked again on
  // every call.
  if (!list.IsEmpty()) return;
  // Opens the connection if needed and closes it again afterwards, including on error, when it was
  // not already open.
  const bool wasOpen = CheckOpen();
  try {
    read(connection_);
  } catch (...) {
    if (!wasOpen) CloseDB();
    throw;
  }
  if (!wasOpen) CloseDB();
  Log(tlInfo, QString::number(list.Count()) + what);
}

// Fills the four partial lists, then merges them in order: system tables, user tables, system
// views, user views. The getters below call this first so the partial lists exist.
TStringList* TKelDB::TableList() {
  if (tableList_.IsEmpty()) {
    ReadWhileEmpty(
        tableList_,
        [&](TIBDatabase* db) {
          GetTableViewList(db, &sysTableList_, true, false);
          GetTableViewList(db, &userTableList_, false, false);
          GetTableViewList(db, &sysViewList_, true, true);
          GetTableViewList(db, &userViewList_, false, true);
          for (TStringList* part : {&sysTableList_, &userTableList_, &sysViewList_, &userViewList_})
            tableList_.AddStrings(*part);
        },
        " tablas (incluido las del sistema) en la base de datos.");
  }
  return &tableList_;
}

TStringList* TKelDB::UserTableList() {
  TableList();
  return &userTableList_;
}

TStringList* TKelDB::SysTableList() {
  TableList();
  return &sysTableList_;
}

TStringList* TKelDB::UserViewList() {
  TableList();
  return &userViewList_;
}

TStringList* TKelDB::SysViewList() {
  TableList();
  return &sysViewList_;
}

TStringList* TKelDB::ProcedureList() {
  ReadWhileEmpty(
      procedureList_, [&](TIBDatabase* db) { GetProcedureList(db, &procedureList_); },
      " procedimientos en la base de datos.");
  return &procedureList_;
}

TStringList* TKelDB::TriggerList() {
  ReadWhileEmpty(
      triggerList_, [&](TIBDatabase* db) { GetTriggerList(db, &triggerList_, &triggerTables_); },
      " triggeres en la base de datos.");
  return &triggerList_;
}

TStringList* TKelDB::IndexList() {
  // The list is built in a temporary and stored only after a successful read. A failed read leaves
  // the pointer null and is retried, while an empty result is kept.
  if (!indexList_) {
    auto list = std::make_unique<TStringList>();
    ReadWhileEmpty(
        *list, [&](TIBDatabase* db) { GetIndexList(db, list.get()); }, " indices en la base de datos.");
    indexList_ = std::move(list);
  }
  return indexList_.get();
}

TStringList* TKelDB::ConstraintList() {
  if (!constraintList_) {
    auto list = std::make_unique<TStringList>();
    ReadWhileEmpty(
        *list, [&](TIBDatabase* db) { GetConstraintList(db, list.get()); }, " constraints en la base de datos.");
    constraintList_ = std::move(list);
  }
  return constraintList_.get();
}

// ---- server facts ---------------------------------------------------------------------------

// The server's kind and version only: the security databases (another asking of the server, the
// companion service and attaches) wait for the first getter that needs them.
void TKelDB::ReadServerInfo() {
  // A failed read stores "undefined", so the server is not asked again.
  if (!dbVersion_.isEmpty()) return;
  if (!GetServerInfo(dbFullName_, userName_, userPwd_, dbType_, dbVersion_, dbSO_, dbMayorVer_, dbMinorVer_,
                     dbLocation_))
    dbVersion_ = "undefined";
}

void TKelDB::ReadSecurityInfo() {
  ReadServerInfo();
  // The flag is set only after GetSecurityDB returns, so a throwing read is tried again on the
  // next getter.
  if (securityRead_) return;
  GetSecurityDB(dbFullName_, userName_, userPwd_, securityDB_, vetraSecDB_, securityDBChanged_, true);
  securityRead_ = true;
}

TDBTYPE TKelDB::DBType() {
  ReadServerInfo();
  return dbType_;
}

QString TKelDB::DBVersion() {
  ReadServerInfo();
  return dbVersion_;
}

int TKelDB::DBMayorVer() {
  ReadServerInfo();
  return dbMayorVer_;
}

int TKelDB::DBMinorVer() {
  ReadServerInfo();
  return dbMinorVer_;
}

QString TKelDB::DBSO() {
  ReadServerInfo();
  return dbSO_;
}

QString TKelDB::DBLocation() {
  ReadServerInfo();
  return dbLocation_;
}

QString TKelDB::SecurityDB() {
  ReadSecurityInfo();
  return securityDB_;
}

bool TKelDB::SecurityDBChanged() {
  ReadSecurityInfo();
  return securityDBChanged_;
}

QString TKelDB::VetraSecDB() {
  ReadSecurityInfo();
  return vetraSecDB_;
}

TStringList* TKelDB::DBConnectedUsers() {
  // Read once and kept until CloseDB clears the list. An empty result is asked again on every
  // call.
  if (dbConnectedUsers_.IsEmpty()) GetConnectedUsers(connection_, &dbConnectedUsers_);
  return &dbConnectedUsers_;
}

qint64 TKelDB::DBSize() {
  // -1 marks an unread cache. The size is read once, so later growth of the file is not seen.
  if (pageSizeCache_ == -1) {
    qint64 pageSize = 0;
    qint64 pages = 0;
    if (!GetDBSize(connection_, pageSize, pages)) throw Exception("No se puede leer el tamaño de la base de datos.");
    pageSizeCache_ = pageSize;
    pageCountCache_ = pages;
  }
  // Size in bytes as page size times page count in 64 bits: 8192 × 1000 pages gives 8,192,000.
  return pageSizeCache_ * pageCountCache_;
}

bool TKelDB::DBForcedWrites() {
  // Tri-state cache: -1 unread, 0 off, 1 on.
  if (forcedWritesState_ == -1) forcedWritesState_ = GetForcedWrites(roTransaction_) ? 1 : 0;
  return forcedWritesState_ == 1;
}

void TKelDB::SetDBForcedWrites(bool value) {
  // Writes only when the value differs from the cached state. An unknown state (-1) always writes.
  if ((value && forcedWritesState_ != 1) || (!value && forcedWritesState_ != 0)) {
    SetForcedWrites(dbFullName_, userName_, userPwd_, value);
    // Reset to unread so the next DBForcedWrites reads the value back instead of trusting the
    // request.
    forcedWritesState_ = -1;
  }
}

}  // namespace ov
