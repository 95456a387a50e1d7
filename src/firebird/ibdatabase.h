#pragma once
// The database and transaction components, the link object through which statements and
// datasets use them, and the text conversion between the program and the connection.
//
// Registration links (for statements, blob streams and datasets):
// - A statement or dataset owns one TIBBase. SetDatabase/SetTransaction register the link in
//   the database's and the transaction's SQL-object slot lists and unregister it from the old
//   ones; IndexInDatabase/IndexInTransaction hold the slots. Freed slots are reused.
// - The link relays the notices of both sides to its owner through its events (OnDatabase...,
//   OnTransaction...). A freed database detaches every link from itself and its transaction
//   (OnDatabaseFreed fires first); a freed transaction only drops itself (OnTransactionFreed).
// - Destroying the link unregisters it on both sides, so database, transaction and links may be
//   freed in any order. An owner should destroy its link before the rest of itself goes.
// - A database and a transaction register each other: registering on one side registers on the
//   other, and either one's end removes it from the other's list.
// - A link created with a dataset is listed in the database's DataSets while registered there.
// - When a transaction gets a DefaultDatabase, every link on it without a database gets that
//   database through its owner's "Database" property (Q_PROPERTY of type ov::TIBDatabase*),
//   or directly when the owner has none.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>
#include <utility>
#include <vector>

#include "firebird/ib.h"
#include "firebird/ibheader.h"
#include "platform/connection.h"
#include "platform/stringlist.h"

namespace ov {

class TDataSet;
class TIBDatabase;
class TIBTransaction;
class TIBBase;

using TIBBaseEvent = std::function<void(TIBBase* sender)>;

class TIBBase {
 public:
  // owner: the statement, dataset or stream the link serves (may be null); dataSet: the same
  // object when it is a dataset, so that the database lists it among its DataSets.
  explicit TIBBase(QObject* owner, TDataSet* dataSet = nullptr);
  TIBBase(const TIBBase&) = delete;
  TIBBase& operator=(const TIBBase&) = delete;
  virtual ~TIBBase();

  QObject* Owner() const { return owner_; }
  TDataSet* DataSet() const { return dataSet_; }
  TIBDatabase* Database() const { return database_; }
  TIBTransaction* Transaction() const { return transaction_; }
  int IndexInDatabase() const { return indexInDatabase_; }
  int IndexInTransaction() const { return indexInTransaction_; }

  // Moves the link to another database (none: only leaves the current one); without a
  // transaction it then takes the database's default transaction.
  virtual void SetDatabase(TIBDatabase* database);
  // Moves the link to another transaction; without a database it then takes the
  // transaction's default database.
  virtual void SetTransaction(TIBTransaction* transaction);
  // Code 24 "Database not assigned", then code 15 when the database is not connected.
  virtual void RequireDatabase();
  // Code 25 "Transaction not assigned", then code 18 when the transaction is not active.
  virtual void RequireTransaction();
  // Addresses of the connection and transaction handles, after the checks above.
  virtual isc_db_handle* DatabaseHandle();
  virtual isc_tr_handle* TransactionHandle();

  // Notices from the database and the transaction; each fires its event when set.
  virtual void NotifyDatabaseConnected();
  virtual void NotifyDatabaseClosing();
  virtual void NotifyDatabaseClosed();
  // Fires OnDatabaseFreed, then leaves the database and the transaction.
  virtual void NotifyDatabaseFreed();
  virtual void NotifyTransactionEnding();
  virtual void NotifyTransactionEnded();
  // Fires OnTransactionFreed, then forgets the transaction (which empties its own list).
  virtual void NotifyTransactionFreed();

  TIBBaseEvent OnDatabaseClosing;
  TIBBaseEvent OnDatabaseClosed;
  TIBBaseEvent OnDatabaseConnected;
  TIBBaseEvent OnDatabaseFreed;
  TIBBaseEvent OnTransactionEnding;
  TIBBaseEvent OnTransactionEnded;
  TIBBaseEvent OnTransactionFreed;

 private:
  friend class TIBDatabase;
  friend class TIBTransaction;

  QObject* owner_;
  TDataSet* dataSet_;
  TIBDatabase* database_ = nullptr;
  int indexInDatabase_ = -1;
  TIBTransaction* transaction_ = nullptr;
  int indexInTransaction_ = -1;
};

using TIBDatabaseLoginEvent = std::function<void(TIBDatabase* database, TStringList& loginParams)>;

enum TTransactionAction { TARollback, TACommit, TARollbackRetaining, TACommitRetaining };

// Where errors that no caller can receive are logged (at the error level): a forced end of a
// transaction whose commit failed, the failures met while a lost connection is dropped. Default:
// qWarning. The application installs its trace log.
using TIBErrorLogHook = std::function<void(const QString& message)>;
void SetIBErrorLogHook(TIBErrorLogHook hook);
void IBLogError(const QString& message);

// RDB$CHARACTER_SETS ids of the character sets the program converts or a column may have.
constexpr int kCharsetNone = 0, kCharsetAscii = 2, kCharsetUnicodeFss = 3, kCharsetUtf8 = 4, kCharsetIso8859_1 = 21,
              kCharsetWin1252 = 53;
// Whether a column or connection of the character set holds the character; a set other than
// ASCII, ISO8859_1 and WIN1252 (NONE, OCTETS, UTF8...) holds any.
bool CharacterSetHolds(int characterSetId, char32_t codePoint);

// What a connection reads once and keeps while it lasts: catalogue and dictionary rows, which do
// not change while the program runs. Per connection, as the rows carry the connected user's own
// rights and protections. Each layer keeps kinds of its own, under its own names, and reads each
// kind through one accessor of its own (docs/newcomers.md lists them); the connection knows none.
// Every connect starts empty, and every change of what a kind holds empties all with Vaciar. Only
// what was found is kept: a read that finds nothing keeps nothing, and the next use asks again.
class TCacheConexion {
 public:
  // The value of the kind under key, read by read at its first use; null when read finds nothing
  // (answers no value). An exception of read keeps nothing.
  template <class T>
  const T* Valor(const char* kind, const QString& key, const std::function<std::optional<T>()>& read) {
    const QString typedKey = TypedKey<T>(kind, key);
    auto found = entries_.constFind(typedKey);
    if (found == entries_.cend()) {
      std::optional<T> value = read();
      if (!value) return nullptr;
      found = entries_.insert(typedKey, std::make_shared<T>(std::move(*value)));
    }
    return static_cast<const T*>(found->get());
  }
  // Whether a value of type T of the kind is kept under key.
  template <class T>
  bool Contiene(const char* kind, const QString& key) const {
    return entries_.contains(TypedKey<T>(kind, key));
  }
  // Forgets the value of the kind under key: its next use reads it again.
  template <class T>
  void Olvidar(const char* kind, const QString& key) {
    entries_.remove(TypedKey<T>(kind, key));
  }
  void Vaciar() { entries_.clear(); }

 private:
  // Values of different kinds or types never share a key.
  template <class T>
  static QString TypedKey(const char* kind, const QString& key) {
    return QLatin1String(typeid(T).name()) + QLatin1Char('\n') + QLatin1String(kind) + QLatin1Char('\n') + key;
  }
  QHash<QString, std::shared_ptr<void>> entries_;
};

class TIBDatabase : public TCustomConnection {
  Q_OBJECT
  Q_PROPERTY(bool AllowStreamedConnected READ AllowStreamedConnected WRITE SetAllowStreamedConnected)
  Q_PROPERTY(QString DatabaseName READ DatabaseName WRITE SetDatabaseName)
  Q_PROPERTY(bool LoginPrompt READ LoginPrompt WRITE SetLoginPrompt)
  Q_PROPERTY(ov::TIBTransaction* DefaultTransaction READ DefaultTransaction WRITE SetDefaultTransaction)
  Q_PROPERTY(int IdleTimer READ IdleTimer WRITE SetIdleTimer)
  Q_PROPERTY(int SQLDialect READ SQLDialect WRITE SetSQLDialect)
  Q_PROPERTY(int DBSQLDialect READ DBSQLDialect)

 public:
  // Loads the client library first (code 1 when there is none).
  explicit TIBDatabase(ComponentCore* owner = nullptr);
  ~TIBDatabase() override;

  bool AllowStreamedConnected() const { return allowStreamedConnected_; }
  void SetAllowStreamedConnected(bool value) { allowStreamedConnected_ = value; }
  QString DatabaseName() const { return databaseName_; }
  // Code 16 while connected (when the name differs).
  void SetDatabaseName(const QString& name);
  // Lines name=value of the parameter block; changing them while connected raises code 16.
  TStringList& Params() { return params_; }
  void SetParams(const TStringList& params) { params_.Assign(params); }
  bool LoginPrompt() const { return loginPrompt_; }
  void SetLoginPrompt(bool value) { loginPrompt_ = value; }
  TIBTransaction* DefaultTransaction() const { return defaultTransaction_; }
  void SetDefaultTransaction(TIBTransaction* transaction);
  // Milliseconds of inactivity after which the connection closes; 0 = never; negative: code 20.
  int IdleTimer() const { return idleTimer_; }
  void SetIdleTimer(int milliseconds);
  int SQLDialect() const { return sqlDialect_; }
  // Below 1, or above the database's while connected: code 87.
  void SetSQLDialect(int dialect);
  int DBSQLDialect() const { return dbSQLDialect_; }
  TTraceFlags TraceFlags() const { return traceFlags_; }
  void SetTraceFlags(TTraceFlags flags) { traceFlags_ = flags; }
  // The transaction of the program's own fixed reads of the catalogue, settings and dictionary
  // (read-only, read-committed, internal: see TIBTransaction); never a default one. Nothing else
  // runs in it.
  TIBTransaction* InternalTransaction() const { return privateTransaction_.get(); }

  isc_db_handle Handle() const { return handle_; }
  isc_db_handle* HandleAddress() { return &handle_; }
  // What the current connection keeps.
  TCacheConexion& Cache() { return state_.cache; }

  // Clears the idle mark; raises the server's error when asked and the result is positive.
  ISC_STATUS CheckCall(ISC_STATUS result, bool raiseError);
  // Code 15 "Cannot perform operation -- DB is not open".
  void RequireConnected() const;
  // Code 16 "Cannot perform operation -- DB is currently open".
  void RequireDisconnected() const;
  void ForceDisconnect();
  // Ends the attachment of a connection that went away: every active transaction is rolled back,
  // never committed, and the component is disconnected; nothing raises, and the failures of the
  // dead attachment are logged (IBLogError), not reported to the application.
  void DropConnection();
  // Disconnects the component but keeps its attachment for the next connect, of any component,
  // with the same database name and parameter block, which takes it over instead of attaching
  // again (so a check of the credentials and the connection that follows it open the database
  // once), with what its connection read.
  // One attachment is kept at a time: an earlier one is detached.
  void KeepAttachment();
  // Detaches the kept attachment that no connect took; nothing raises.
  static void ReleaseKeptAttachment();

  // Text conversion of the connection's character set (lc_ctype WIN1252 or ISO8859_1) to and
  // from UTF-8, chosen at each connect; other character sets pass bytes unchanged. Towards the
  // database a character the character set lacks raises EIBClientError code 120.
  QByteArray Transliterate(const QByteArray& text, bool fromDatabase) const;
  // The program's text from bytes of the connection's character set, and back.
  QString TextFromDatabase(const QByteArray& bytes) const;
  QByteArray TextToDatabase(const QString& text) const;
  // The connection's character set as an RDB$CHARACTER_SETS id (NONE, ISO8859_1 or WIN1252).
  int CharacterSetId() const;

  // Slot lists (see the top of this header).
  int RegisterSQLObject(TIBBase* link);
  void UnregisterSQLObject(int slot);
  int SQLObjectCount() const;
  // -1 when the transaction is already registered.
  int RegisterTransaction(TIBTransaction* transaction);
  void UnregisterTransaction(int slot);
  int IndexOfTransaction(TIBTransaction* transaction) const;
  int TransactionCount() const;
  TIBTransaction* ResolveDefaultTransaction() const;
  // The datasets of the registered links; an index out of range raises "Invalid Index to DataSets".
  TDataSet* DataSets(int index) const;

  TIBDatabaseLoginEvent OnLogin;
  TNotifyEvent OnIdleTimer;
  TNotifyEvent OnDialectDowngradeWarning;

 protected:
  void DoConnect() override;
  void DoDisconnect() override;
  bool GetConnected() const override { return handle_ != 0; }
  void Loaded() override;

 private:
  friend class TIBTransaction;
  friend class TIBSQL;
  enum class Charset { None, Win1252, Latin1 };

  void RequireDatabaseName() const;
  bool PromptLogin();
  bool LoginWithDialog();
  void ExtractPasswordParam();
  int FindParamLine(const QString& name) const;
  QByteArray BuildDPB() const;
  int ReadDatabaseDialect();
  void ChooseConverters();
  void CloseConnection(bool force);
  int TakeKeptAttachment();
  // Keeps the handle of a statement the library could not drop for the rest of the process: the
  // library may still clear it at the detach.
  static void AbandonStatementHandle(std::unique_ptr<isc_stmt_handle>& handle);
  // The server transaction an internal transaction ended keeps open (see TIBTransaction).
  struct KeptRead {
    isc_tr_handle handle = 0;
    QByteArray tpb;
    QElapsedTimer begun;
  };
  // Hands the kept server transaction to the start of an internal transaction of the same
  // parameters (false: none is kept).
  bool TakeKeptRead(const QByteArray& tpb, isc_tr_handle& handle, QElapsedTimer& begun);
  // Keeps the server transaction an internal transaction ended; false when one is kept already or
  // the database is not connected.
  bool KeepRead(isc_tr_handle handle, const QByteArray& tpb, const QElapsedTimer& begun);
  // What lives on the attachment on the server (the kept read) and what the connection read: a
  // kept attachment takes it along.
  struct AttachmentState {
    KeptRead read;
    TCacheConexion cache;
  };
  // Ends the kept read on the server and empties what was read; nothing raises.
  static void EndAttachmentState(AttachmentState& state);
  // The attachment kept for the next connect.
  struct KeptAttachment {
    isc_db_handle handle = 0;
    QString name;
    QByteArray dpb;
    AttachmentState state;
  };
  static KeptAttachment& Kept();
  void IdleTimerTick();
  void UnregisterAllSQLObjects();
  void UnregisterAllTransactions();

  isc_db_handle handle_ = 0;
  AttachmentState state_;
  QString databaseName_;
  TStringList params_;
  QByteArray dpb_;
  bool paramsDirty_ = true;
  QString promptedPassword_;
  bool loginPrompt_ = true;
  bool loggingIn_ = false;
  bool allowStreamedConnected_ = false;
  bool keepAttachment_ = false;
  TIBTransaction* defaultTransaction_ = nullptr;
  int idleTimer_ = 0;
  bool idleMark_ = false;
  QTimer timer_;
  int sqlDialect_ = 3;
  int dbSQLDialect_ = 1;
  TTraceFlags traceFlags_;
  Charset charset_ = Charset::None;
  std::vector<TIBBase*> sqlObjects_;
  std::vector<TIBTransaction*> transactions_;
  std::unique_ptr<TIBTransaction> privateTransaction_;
};

// How the data access reuses what lives on the server; these are all its rules.
// - A snapshot begins on the server in StartTransaction: it sees nothing committed after its start.
//   A read-committed transaction (parameters read or write and read_committed, with nothing beyond
//   rec_version, no_rec_version, wait and nowait) sees at each statement what is committed then, so
//   it begins on the server at its first statement: one that nothing uses holds nothing there.
// - A transaction that began on the server ends there in its commit or rollback: the next one is a
//   new transaction (its own number, context variables and temporary rows), whatever it reads. All
//   but an internal one.
// - An internal transaction (MarkInternal, called where the transaction is made: only
//   TIBDatabase::InternalTransaction is one) runs the program's own fixed reads of the catalogue,
//   settings and dictionary and nothing else: statements that read no context variable of the
//   transaction, no current_transaction and no temporary table, so none can tell whether its
//   server transaction ran statements before. Read-only and read-committed (each statement sees
//   what is committed when it runs) on one database, its commit or rollback keeps that server
//   transaction open for the connection and its next begin takes it again; it ends on the server
//   at the disconnect. No other transaction ever takes it: whatever a user's statement runs in
//   began on the server for it. Kept open, it holds back no snapshot: the server starts a
//   read-only read-committed transaction as committed, so the oldest active and oldest snapshot
//   move past it.
// - Statements are prepared anew each time; none is kept past FreeHandle.
// - An attachment kept for the next connect (TIBDatabase::KeepAttachment) takes along what the
//   connection read (Cache) and the internal transaction's kept server transaction.
class TIBTransaction : public TComponent {
  Q_OBJECT
  Q_PROPERTY(bool Active READ Active WRITE SetActive)
  Q_PROPERTY(ov::TIBDatabase* DefaultDatabase READ DefaultDatabase WRITE SetDefaultDatabase)
  Q_PROPERTY(int IdleTimer READ IdleTimer WRITE SetIdleTimer)
  Q_PROPERTY(int DefaultAction READ DefaultActionValue WRITE SetDefaultActionValue)

 public:
  // Loads the client library first (code 1 when there is none).
  explicit TIBTransaction(ComponentCore* owner = nullptr);
  ~TIBTransaction() override;

  // Started, whether or not it began on the server yet.
  bool Active() const { return handle_ != 0 || unbegun_; }
  // While loading only remembered; true starts, false rolls back.
  void SetActive(bool value);
  TIBDatabase* DefaultDatabase() const { return defaultDatabase_; }
  void SetDefaultDatabase(TIBDatabase* database);
  int IdleTimer() const { return idleTimer_; }
  void SetIdleTimer(int milliseconds);
  TTransactionAction DefaultAction() const { return defaultAction_; }
  void SetDefaultAction(TTransactionAction action) { defaultAction_ = action; }
  // Lines of the parameter block; changing them while active raises code 19.
  TStringList& Params() { return params_; }
  void SetParams(const TStringList& params) { params_.Assign(params); }

  // The server's handle; 0 while inactive or not begun on the server yet.
  isc_tr_handle Handle() const { return handle_; }
  // The handle for a call to the server: a started transaction that has not begun there begins.
  isc_tr_handle* HandleAddress();
  // Milliseconds since the transaction began on the server, which retaining ends do not reset;
  // -1 while it is inactive or has not begun there.
  qint64 ServerAge() const { return handle_ ? begun_.elapsed() : -1; }

  // Starts the transaction on the server (see above).
  void StartTransaction();
  void Commit() { FinishTransaction(TACommit, false); }
  void CommitRetaining() { FinishTransaction(TACommitRetaining, false); }
  void Rollback() { FinishTransaction(TARollback, false); }
  void RollbackRetaining() { FinishTransaction(TARollbackRetaining, false); }
  // Ends the transaction. Forced: a failed commit is rolled back and the transaction ends
  // anyway; the commit's error is logged (IBLogError) and raised afterwards.
  void FinishTransaction(TTransactionAction action, bool force);
  // Ends an active transaction with DefaultAction, forced (a database is closing).
  void DatabaseClosing();

  // Clears the idle marks of the transaction and its databases; raises the server's error
  // when asked and the result is positive. Statements route their server calls through it.
  ISC_STATUS CheckCall(ISC_STATUS result, bool raiseError);
  // Sets the idle mark; answers whether it was set already (no server call since the last mark).
  bool MarkIdle() { return std::exchange(idleMark_, true); }
  // A statement ran in the transaction: its end may carry work. A commit whose answer is lost
  // after that has an unknown outcome; one with nothing run since the start or the last end
  // carried nothing.
  void NoteWork() { work_ = true; }
  // Whether a statement ran since the start or the last end.
  bool HasWork() const { return work_; }
  // A data-definition statement ran in the transaction: what its connections read of the catalogue
  // meanwhile is emptied again at its end, which commits or undoes the change.
  void NoteDefinition() { definition_ = true; }
  // Makes it internal (see above): its end keeps its server transaction for its next start when
  // its parameters are read-only and read-committed and it has one database.
  void MarkInternal() { internal_ = true; }
  // Code 18 "Transaction is not active".
  void RequireActive() const;
  // Code 19 "Transaction is active".
  void RequireInactive() const;
  // Code 21 "No databases are listed in transaction component".
  void RequireDatabases() const;

  // Slot lists (see the top of this header).
  int RegisterDatabase(TIBDatabase* database);
  void UnregisterDatabase(int slot);
  int IndexOfDatabase(TIBDatabase* database) const;
  int DatabaseCount() const;
  TIBDatabase* Databases(int slot) const;
  int RegisterSQLObject(TIBBase* link);
  void UnregisterSQLObject(int slot);
  int SQLObjectCount() const;
  TIBDatabase* ResolveDefaultDatabase() const;

  TNotifyEvent OnIdleTimer;

 private:
  friend class TIBDatabase;
  int DefaultActionValue() const { return defaultAction_; }
  void SetDefaultActionValue(int value) { defaultAction_ = TTransactionAction(value); }
  void EndTransaction(TTransactionAction action, bool force);
  void EndOnServer(TTransactionAction action, bool force);
  void Begin();
  void BeginOnServer();
  // The one database of an internal read-committed read whose server transaction is kept between
  // its uses, else nullptr.
  TIBDatabase* KeptReadDatabase() const;
  // Empties what the transaction's databases read when a data-definition statement ran in it;
  // Pending: its definitions are neither committed nor undone yet.
  void ForgetDefinitions(bool pending);
  void IdleTimerTick();
  void UnregisterAllSQLObjects();
  void UnregisterAllDatabases();

  isc_tr_handle handle_ = 0;
  QElapsedTimer begun_;          // since the server's begin
  bool definition_ = false;      // see NoteDefinition
  bool internal_ = false;        // see MarkInternal
  bool committedOnly_ = false;   // tpb_ is read-committed (see the top of this header)
  bool readsCommitted_ = false;  // and read-only
  bool unbegun_ = false;         // started, to begin on the server at the first call
  std::vector<TIBDatabase*> databases_;
  std::vector<TIBBase*> sqlObjects_;
  TIBDatabase* defaultDatabase_ = nullptr;
  bool activeWhenLoaded_ = false;
  TStringList params_;
  QByteArray tpb_;
  bool paramsDirty_ = true;
  bool ending_ = false;
  bool idleMark_ = false;
  bool work_ = false;  // a statement ran since the start or the last end
  int idleTimer_ = 0;
  QTimer timer_;
  TTransactionAction defaultAction_ = TACommit;
};

}  // namespace ov
