/*
 * Implements the Firebird connection and transaction components and the TIBBase links that tie
 * statements and datasets to them. TIBDatabase and TIBTransaction each keep slot vectors of their
 * links and of each other, and register in both directions so either side can notify the other
 * when it closes, ends or is destroyed. On request a database hands its attachment to one
 * process-wide kept slot, and a later connect with the same name and parameter block takes it back
 * instead of attaching anew. An internal read-only, read-committed transaction can likewise leave
 * its server transaction open in the database for its next begin. Both components end themselves
 * on an idle timer tick that finds no server call since the previous tick, and text to or from the
 * server is transliterated between UTF-8 and a single-byte set chosen from lc_ctype.
 */
#include "firebird/ibdatabase.h"

#include <QMetaProperty>
#include <QScopeGuard>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "firebird/ibdatabaseinfo.h"
#include "firebird/ibintf.h"
#include "firebird/ibsqlmonitor.h"
#include "firebird/ibutils.h"
#include "platform/apphooks.h"
#include "platform/sysutils.h"

namespace ov {

namespace {

// A function-local static, so it is constructed on first use and shared by every caller; it stays
// empty until SetIBErrorLogHook installs one.
TIBErrorLogHook& ErrorLogHook() {
  static TIBErrorLogHook hook;
  return hook;
}

// Set while a lost connection is dropped: the failures of its dead attachment are logged only.
thread_local bool droppingConnection = false;

// Runs fn; when forced, an exception goes to the application's handler instead of the caller.
template <typename F>
void Guarded(bool force, F fn) {
  // Unforced: any exception reaches the caller unchanged.
  if (!force) {
    fn();
    return;
  }
  // Forced: nothing escapes, so a teardown loop goes on with the next item after one fails.
  try {
    fn();
  } catch (...) {
    if (droppingConnection)
      IBLogError("Dropping a lost connection: " + ExceptionMessage(std::current_exception()));
    else
      HandleException(std::current_exception());
  }
}

// Runs fn for every used slot; slots may be emptied or added while it runs.
template <typename T, typename F>
void ForEachSlot(const std::vector<T*>& list, F fn) {
  // Indexing re-reads size() and the slot on each pass, so items appended by fn are visited and
  // slots emptied by fn are skipped; an iterator would be invalidated by push_back.
  for (std::size_t i = 0; i < list.size(); ++i)
    if (T* item = list[i]) fn(item);
}

// Reuses the lowest empty slot so that indices other items hold stay valid: [a, null, c] plus d
// puts d at 1, while [a, c] appends it at 2.
template <typename T>
int FirstFreeSlot(std::vector<T*>& list, T* item) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!list[i]) {
      list[i] = item;
      return int(i);
    }
  }
  list.push_back(item);
  return int(list.size()) - 1;
}

// Linear search; the first match wins, and -1 means absent.
template <typename T>
int IndexOfSlot(const std::vector<T*>& list, const T* item) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i] == item) return int(i);
  return -1;
}

// Counts non-null slots only, which can be fewer than size() because emptied slots stay in place.
template <typename T>
int UsedSlots(const std::vector<T*>& list) {
  return int(std::count_if(list.begin(), list.end(), [](T* item) { return item != nullptr; }));
}

// Takes the item out of a valid, used slot; null otherwise.
template <typename T>
T* TakeSlot(std::vector<T*>& list, int slot) {
  // A -1 from IndexOfSlot lands here and yields null without touching the list, so callers can
  // pass that result straight in.
  if (slot < 0 || slot >= int(list.size())) return nullptr;
  T* item = list[slot];
  list[slot] = nullptr;
  return item;
}

// A negative value raises before anything is stored; zero stops the timer, and any other value
// restarts it, so the countdown begins anew.
void SetIdleInterval(QTimer& timer, int& stored, int milliseconds) {
  if (milliseconds < 0) IBError(ibceTimeoutNegative);
  stored = milliseconds;
  timer.setInterval(milliseconds);
  if (milliseconds == 0)
    timer.stop();
  else
    timer.start();
}

// ---- Transliteration ----

// Code points of the Windows-1252 bytes 0x80 to 0x9F; the five unassigned ones map to C1.
constexpr char16_t kWin1252C1[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only 0x80 to 0x9F differ between the two sets: with win1252, byte 0x80 yields kWin1252C1[0],
// while byte 0x41 gives 0x41 in either set.
char32_t CodePointOf(unsigned char byte, bool win1252) {
  return win1252 && byte >= 0x80 && byte < 0xA0 ? kWin1252C1[byte - 0x80] : byte;
}

// The byte of the code point in the character set; -1 when it has none.
int ByteOf(char32_t codePoint, bool win1252) {
  // ASCII and 0xA0 to 0xFF are the same byte in both sets.
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) return int(codePoint);
  // ISO 8859-1 maps every code point up to 0xFF to itself, including 0x80 to 0x9F.
  if (!win1252) return codePoint <= 0xFF ? int(codePoint) : -1;
  // For Windows-1252, a code point in that range is accepted only when it appears in the table,
  // found by reverse linear search.
  for (int i = 0; i < 32; ++i)
    if (kWin1252C1[i] == codePoint) return 0x80 + i;
  return -1;
}

// Writes one to three bytes, enough for any value CodePointOf returns, since the table holds
// char16_t. For example, 0xE9 becomes 0xC3 0xA9.
void AppendUtf8(QByteArray& out, char32_t cp) {
  if (cp < 0x80) {
    out.append(char(cp));
  } else if (cp < 0x800) {
    out.append(char(0xC0 | (cp >> 6))).append(char(0x80 | (cp & 0x3F)));
  } else {
    out.append(char(0xE0 | (cp >> 12))).append(char(0x80 | ((cp >> 6) & 0x3F))).append(char(0x80 | (cp & 0x3F)));
  }
}

QByteArray SingleByteToUtf8(const QByteArray& text, bool win1252) {
  QByteArray out;
  // A sizing hint only; bytes whose table entries take three UTF-8 bytes make the buffer grow
  // further.
  out.reserve(text.size() * 2);
  for (char c : text) AppendUtf8(out, CodePointOf(static_cast<unsigned char>(c), win1252));
  return out;
}

// Raises with the character, its number and the set's name; [[noreturn]] lets callers skip the
// steps after it.
[[noreturn]] void RefuseCharacter(char32_t cp, bool win1252) {
  IBError(ibceCannotTransliterate, {QString::fromUcs4(&cp, 1), int(cp), win1252 ? "WIN1252" : "ISO8859_1"});
}

QByteArray Utf8ToSingleByte(const QByteArray& text, bool win1252) {
  QByteArray out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size();) {
    char32_t cp = static_cast<unsigned char>(text[i]);
    // DecodeUtf8 is treated as writing cp and returning the sequence length, with 0 standing for a
    // malformed sequence.
    const int length = cp < 0x80 ? 1 : DecodeUtf8(text, i, cp);
    // A malformed lead byte is consumed alone and mapped as if it were a code point of its own
    // value, so a stray 0xE9 becomes byte 0xE9.
    if (length == 0) cp = static_cast<unsigned char>(text[i]);  // malformed: the byte's own value
    const int byte = ByteOf(cp, win1252);
    // An unmappable character throws, so no partial output is ever returned.
    if (byte < 0) RefuseCharacter(cp, win1252);
    out.append(char(byte));
    i += length == 0 ? 1 : length;
  }
  return out;
}

// A read-committed block with no entries beyond the access mode, waiting and record versions;
// read tells whether it only reads.
bool ReadsCommittedOnly(const QByteArray& tpb, bool& read) {
  // Skips the block's first byte, then checks each later byte against the accepted codes; any
  // other byte returns false. For example, the block read, read_committed, rec_version, nowait
  // returns true with read set.
  bool committed = false;
  read = false;
  for (qsizetype i = 1; i < tpb.size(); ++i) {
    switch (tpb[i]) {
      case isc_tpb_read: read = true; break;
      case isc_tpb_read_committed: committed = true; break;
      case isc_tpb_write:
      case isc_tpb_rec_version:
      case isc_tpb_no_rec_version:
      case isc_tpb_wait:
      case isc_tpb_nowait: break;
      default: return false;
    }
  }
  return committed;
}

}  // namespace

// Set ids other than these three are assumed to hold every code point.
bool CharacterSetHolds(int characterSetId, char32_t codePoint) {
  switch (characterSetId) {
    case kCharsetAscii: return codePoint < 0x80;
    case kCharsetIso8859_1: return ByteOf(codePoint, false) >= 0;
    case kCharsetWin1252: return ByteOf(codePoint, true) >= 0;
    default: return true;
  }
}

void SetIBErrorLogHook(TIBErrorLogHook hook) { ErrorLogHook() = std::move(hook); }

// Without a hook, the message goes to Qt's warning output.
void IBLogError(const QString& message) {
  if (ErrorLogHook())
    ErrorLogHook()(message);
  else
    qWarning("%s", qUtf8Printable(message));
}

// ---------------------------------------------------------------------------------------------
// TIBBase

TIBBase::TIBBase(QObject* owner, TDataSet* dataSet) : owner_(owner), dataSet_(dataSet) {}

// Leaves both sides, so neither keeps this link in its slot vector after it is gone.
TIBBase::~TIBBase() {
  SetDatabase(nullptr);
  SetTransaction(nullptr);
}

// The old database's UnregisterSQLObject also clears database_ and the index, so the fields are
// consistent before the new registration.
void TIBBase::SetDatabase(TIBDatabase* database) {
  if (database_) database_->UnregisterSQLObject(indexInDatabase_);
  database_ = database;
  if (!database) return;
  indexInDatabase_ = database->RegisterSQLObject(this);
  // SetTransaction calls back into SetDatabase only when database_ is null, and by now it is set,
  // so this cannot recurse.
  if (!transaction_) SetTransaction(database->ResolveDefaultTransaction());
}

// Mirrors SetDatabase: the call to SetDatabase below happens only when there is no database, and
// then SetDatabase does not call back, because transaction_ is already set.
void TIBBase::SetTransaction(TIBTransaction* transaction) {
  if (transaction_) transaction_->UnregisterSQLObject(indexInTransaction_);
  transaction_ = transaction;
  if (!transaction) return;
  indexInTransaction_ = transaction->RegisterSQLObject(this);
  if (!database_) SetDatabase(transaction->ResolveDefaultDatabase());
}

// The null check has to come first, because the connected check goes through database_.
void TIBBase::RequireDatabase() {
  if (!database_) IBError(ibceDatabaseNotAssigned);
  database_->RequireConnected();
}

void TIBBase::RequireTransaction() {
  if (!transaction_) IBError(ibceTransactionNotAssigned);
  transaction_->RequireActive();
}

isc_db_handle* TIBBase::DatabaseHandle() {
  RequireDatabase();
  return database_->HandleAddress();
}

// HandleAddress begins a deferred read-committed transaction on the server, so the first handle
// request is where such a transaction really starts.
isc_tr_handle* TIBBase::TransactionHandle() {
  RequireTransaction();
  return transaction_->HandleAddress();
}

void TIBBase::NotifyDatabaseConnected() {
  if (OnDatabaseConnected) OnDatabaseConnected(this);
}

void TIBBase::NotifyDatabaseClosing() {
  if (OnDatabaseClosing) OnDatabaseClosing(this);
}

void TIBBase::NotifyDatabaseClosed() {
  if (OnDatabaseClosed) OnDatabaseClosed(this);
}

// The callback runs while the link is still attached, and only then does the link leave both
// sides.
void TIBBase::NotifyDatabaseFreed() {
  if (OnDatabaseFreed) OnDatabaseFreed(this);
  SetDatabase(nullptr);
  SetTransaction(nullptr);
}

void TIBBase::NotifyTransactionEnding() {
  if (OnTransactionEnding) OnTransactionEnding(this);
}

void TIBBase::NotifyTransactionEnded() {
  if (OnTransactionEnded) OnTransactionEnded(this);
}

// Clears the fields directly; the freeing transaction's destructor empties its slots right after,
// and the database link is kept.
void TIBBase::NotifyTransactionFreed() {
  if (OnTransactionFreed) OnTransactionFreed(this);
  transaction_ = nullptr;
  indexInTransaction_ = -1;
}

// ---------------------------------------------------------------------------------------------
// TIBDatabase

TIBDatabase::KeptAttachment& TIBDatabase::Kept() {
  // A single slot for the whole process, shared by every TIBDatabase: storing a new attachment
  // first releases the previous one.
  static KeptAttachment kept;
  return kept;
}

// The comma expression runs CheckIBLoaded before the base constructor.
TIBDatabase::TIBDatabase(ComponentCore* owner) : TCustomConnection((CheckIBLoaded(), owner)) {
  // Parameters cannot change while connected, and any change rebuilds the DPB at the next connect.
  params_.OnChanging = [this](TStringList*) { RequireDisconnected(); };
  params_.OnChange = [this](TStringList*) { paramsDirty_ = true; };
  connect(&timer_, &QTimer::timeout, this, [this] { GuardedCall([this] { IdleTimerTick(); }); });
  // The private transaction's parameters make it read-only and read committed, the kind whose
  // server transaction KeptReadDatabase lets a database keep between ends.
  privateTransaction_ = std::make_unique<TIBTransaction>();
  privateTransaction_->SetDefaultDatabase(this);
  privateTransaction_->MarkInternal();
  privateTransaction_->Params().Assign(QStringList{"read", "read_committed", "rec_version", "nowait"});
}

// The timer is stopped first, so no tick runs during teardown. Each link is told, with failures
// routed to the handler, and detaches itself before the remaining slots are emptied.
TIBDatabase::~TIBDatabase() {
  Destroying();
  timer_.stop();
  if (handle_) Guarded(true, [this] { ForceDisconnect(); });
  ForEachSlot(sqlObjects_, [](TIBBase* link) { Guarded(true, [link] { link->NotifyDatabaseFreed(); }); });
  UnregisterAllSQLObjects();
  UnregisterAllTransactions();
  // UnregisterAllTransactions has already removed this database from the private transaction, so
  // destroying it ends nothing here.
  privateTransaction_.reset();
}

// The same name is a no-op even while connected; only a different name requires the database to be
// disconnected.
void TIBDatabase::SetDatabaseName(const QString& name) {
  if (name == databaseName_) return;
  RequireDisconnected();
  databaseName_ = name;
}

void TIBDatabase::SetIdleTimer(int milliseconds) { SetIdleInterval(timer_, idleTimer_, milliseconds); }

// While disconnected, any dialect of 1 or more is accepted and is lowered at connect if the
// database's is smaller; while connected, 3 is refused on a dialect 1 database.
void TIBDatabase::SetSQLDialect(int dialect) {
  if (dialect < 1 || (handle_ && dialect > dbSQLDialect_)) IBError(ibceSQLDialectInvalid);
  sqlDialect_ = dialect;
}

void TIBDatabase::SetDefaultTransaction(TIBTransaction* transaction) {
  // The old default stays registered when it names this database as its own default, since that
  // tie outlives the default setting.
  if (defaultTransaction_ && defaultTransaction_ != transaction) {
    const int slot = IndexOfTransaction(defaultTransaction_);
    if (slot >= 0 && defaultTransaction_->DefaultDatabase() != this) UnregisterTransaction(slot);
  }
  if (transaction && transaction != defaultTransaction_) {
    // Registers both ways; the RegisterTransaction that follows finds the transaction already
    // present and returns -1.
    transaction->RegisterDatabase(this);
    RegisterTransaction(transaction);
  }
  defaultTransaction_ = transaction;
}

// Every server call clears the idle mark; a positive status is an error, which is raised here only
// when asked for.
ISC_STATUS TIBDatabase::CheckCall(ISC_STATUS result, bool raiseError) {
  idleMark_ = false;
  if (raiseError && result > 0) IBDataBaseError();
  return result;
}

void TIBDatabase::RequireConnected() const {
  if (!handle_) IBError(ibceDatabaseClosed);
}

void TIBDatabase::RequireDisconnected() const {
  if (handle_) IBError(ibceDatabaseOpen);
}

void TIBDatabase::RequireDatabaseName() const {
  if (databaseName_.isEmpty()) IBError(ibceDatabaseNameMissing);
}

void TIBDatabase::ForceDisconnect() {
  if (handle_) CloseConnection(true);
}

// The saved flag is restored by the scope guard even on exceptions, so a nested drop keeps the
// outer state. Active transactions are rolled back with force first, then the attachment is closed
// with force.
void TIBDatabase::DropConnection() {
  // Reported later, they would say the connection is lost after it has been attached again.
  const bool dropping = std::exchange(droppingConnection, true);
  const auto reset = qScopeGuard([dropping] { droppingConnection = dropping; });
  ForEachSlot(transactions_, [](TIBTransaction* t) {
    if (t->Active()) Guarded(true, [t] { t->FinishTransaction(TARollback, true); });
  });
  ForceDisconnect();
}

void TIBDatabase::DoConnect() {
  RequireDisconnected();
  RequireDatabaseName();
  // With prompting off, a password kept from an earlier prompt is dropped and the DPB is rebuilt
  // without it.
  if (!loginPrompt_ && !promptedPassword_.isEmpty()) {
    promptedPassword_.clear();
    paramsDirty_ = true;
  }
  // A nested prompt or a declined dialog both end here as a cancelled operation.
  if (loginPrompt_ && !PromptLogin()) IBError(ibceOperationCancelled);
  if (paramsDirty_) {
    dpb_ = BuildDPB();
    paramsDirty_ = false;
  }
  const QByteArray name = databaseName_.toUtf8();
  // The kept attachment answers with its dialect, and brings what its connection read.
  int dialect = TakeKeptAttachment();
  // Attaches only when no kept attachment was taken. On failure the handle is zeroed before
  // raising, so the database reads as closed.
  if (dialect == 0 && CheckCall(IBClient.isc_attach_database(StatusVector(), short(name.size()), name.constData(),
                                                             &handle_, short(dpb_.size()), dpb_.constData()),
                                false) > 0) {
    handle_ = 0;
    IBDataBaseError();
  }
  try {
    // A taken attachment already answered with its dialect, which saves a second query.
    dbSQLDialect_ = dialect != 0 ? dialect : ReadDatabaseDialect();
    // For example, a requested dialect of 3 on a dialect 1 database lowers sqlDialect_ to 1 and
    // fires the warning callback.
    if (dbSQLDialect_ < sqlDialect_) {
      sqlDialect_ = dbSQLDialect_;
      if (OnDialectDowngradeWarning) OnDialectDowngradeWarning(this);
    }
    ChooseConverters();
    ForEachSlot(sqlObjects_, [](TIBBase* link) { link->NotifyDatabaseConnected(); });
  } catch (...) {
    // A failed connect leaves no attachment behind.
    EndAttachmentState(state_);
    // The detach status is ignored, so the original exception is the one rethrown.
    IBClient.isc_detach_database(StatusVector(), &handle_);
    handle_ = 0;
    dbSQLDialect_ = 1;
    throw;
  }
  if (IMonitorHook* hook = ActiveMonitorHook()) hook->TraceConnect(this);
}

void TIBDatabase::DoDisconnect() {
  // The guard empties the cache even when CloseConnection throws; dbSQLDialect_ is reset only when
  // the close returns.
  const auto empty = qScopeGuard([this] { state_.cache.Vaciar(); });
  if (handle_) CloseConnection(false);
  dbSQLDialect_ = 1;
}

void TIBDatabase::Loaded() {
  // A Connected value read while loading is applied only when allowed.
  if (allowStreamedConnected_)
    TCustomConnection::Loaded();
  else
    ComponentCore::Loaded();
}

// Order matters. Transactions end first, using their default action; links then hear Closing while
// the handle is still valid. Next the attachment is detached or kept, the handle is cleared, and
// links hear Closed last.
void TIBDatabase::CloseConnection(bool force) {
  RequireConnected();
  ForEachSlot(transactions_, [force](TIBTransaction* t) { Guarded(force, [t] { t->DatabaseClosing(); }); });
  ForEachSlot(sqlObjects_, [force](TIBBase* link) { Guarded(force, [link] { link->NotifyDatabaseClosing(); }); });
  if (keepAttachment_) {
    ReleaseKeptAttachment();
    // The handle, name, DPB and attachment state, including any kept read transaction, move to the
    // kept slot, and state_ is left empty.
    Kept() = {handle_, databaseName_, dpb_, std::exchange(state_, {})};
  } else {
    EndAttachmentState(state_);
    // An unforced failure raises before handle_ is cleared, so the database still reads as
    // connected; a forced close ignores the status.
    if (CheckCall(IBClient.isc_detach_database(StatusVector(), &handle_), false) > 0 && !force) IBDataBaseError();
  }
  handle_ = 0;
  if (IMonitorHook* hook = ActiveMonitorHook()) hook->TraceDisconnect(this);
  ForEachSlot(sqlObjects_, [force](TIBBase* link) { Guarded(force, [link] { link->NotifyDatabaseClosed(); }); });
}

// The keep flag is on only for this disconnect and is reset by the guard even if the disconnect
// throws.
void TIBDatabase::KeepAttachment() {
  RequireConnected();
  keepAttachment_ = true;
  const auto reset = qScopeGuard([this] { keepAttachment_ = false; });
  SetConnected(false);
}

// No-op when nothing is kept. Otherwise the kept read is ended, the attachment detached and the
// slot emptied; the statuses go to a local vector and are ignored.
void TIBDatabase::ReleaseKeptAttachment() {
  KeptAttachment& kept = Kept();
  if (!kept.handle) return;
  EndAttachmentState(kept.state);
  ISC_STATUS status[20] = {};
  IBClient.isc_detach_database(status, &kept.handle);
  kept = {};
}

// The kept attachment when it was made with this name and parameter block and still answers:
// its dialect (never 0). One that does not is detached and the caller attaches anew (0).
int TIBDatabase::TakeKeptAttachment() {
  KeptAttachment& kept = Kept();
  // Emptied first, so nothing cached from an earlier connection survives, whether or not the kept
  // attachment is taken.
  state_.cache.Vaciar();
  // The name and the DPB must match byte for byte, so a changed parameter forces a fresh attach.
  if (!kept.handle || kept.name != databaseName_ || kept.dpb != dpb_) return 0;
  // The slot is emptied before the dialect query, so a failed query cannot leave the handle in two
  // places.
  handle_ = std::exchange(kept.handle, 0);
  state_ = std::exchange(kept.state, {});
  kept = {};
  try {
    return ReadDatabaseDialect();
  } catch (...) {
    EndAttachmentState(state_);
    ISC_STATUS status[20] = {};
    IBClient.isc_detach_database(status, &handle_);
    handle_ = 0;
    return 0;
  }
}

// It only read: a commit that fails loses nothing.
void TIBDatabase::EndAttachmentState(AttachmentState& state) {
  // exchange empties the slot before the server calls, so the read can never be ended twice; a
  // failed commit falls back to a rollback.
  if (KeptRead read = std::exchange(state.read, {}); read.handle) {
    ISC_STATUS status[20] = {};
    if (IBClient.isc_commit_transaction(status, &read.handle) > 0)
      IBClient.isc_rollback_transaction(status, &read.handle);
  }
  state.cache.Vaciar();
}

// Taken only when the TPB matches exactly. The original start time comes along, so the
// transaction's age counts from its first begin.
bool TIBDatabase::TakeKeptRead(const QByteArray& tpb, isc_tr_handle& handle, QElapsedTimer& begun) {
  if (!state_.read.handle || state_.read.tpb != tpb) return false;
  KeptRead read = std::exchange(state_.read, {});
  handle = read.handle;
  begun = read.begun;
  return true;
}

// Refused when disconnected or when a read is already kept, because there is one slot per
// attachment; the caller then ends the transaction on the server itself.
bool TIBDatabase::KeepRead(isc_tr_handle handle, const QByteArray& tpb, const QElapsedTimer& begun) {
  if (!handle_ || state_.read.handle) return false;
  state_.read = {handle, tpb, begun};
  return true;
}

// The caller's handle object moves into a process-wide vector that nothing frees, and the caller
// gets a new one holding 0. Anything still pointing at the old object keeps a live object.
void TIBDatabase::AbandonStatementHandle(std::unique_ptr<isc_stmt_handle>& handle) {
  static auto* abandoned = new std::vector<std::unique_ptr<isc_stmt_handle>>;
  abandoned->push_back(std::exchange(handle, std::make_unique<isc_stmt_handle>(0)));
}

// The flag makes a nested prompt return false, which DoConnect reports as cancelled.
bool TIBDatabase::PromptLogin() {
  if (loggingIn_) return false;
  loggingIn_ = true;
  const auto reset = qScopeGuard([this] { loggingIn_ = false; });
  if (!OnLogin) return LoginWithDialog();
  // The handler edits a copy, which is then assigned back; the password line is moved out into
  // promptedPassword_.
  TStringList loginParams(params_);
  OnLogin(this, loginParams);
  params_.Assign(loginParams);
  ExtractPasswordParam();
  return true;
}

bool TIBDatabase::LoginWithDialog() {
  const int userLine = FindParamLine(QStringLiteral("user_name"));
  const int passwordLine = FindParamLine(QStringLiteral("password"));
  QString userName = userLine >= 0 ? ValueAfterEquals(params_[userLine]) : QString();
  const QString oldPassword = passwordLine >= 0 ? ValueAfterEquals(params_[passwordLine]) : QString();
  QString password = oldPassword;
  if (!LoginDialogEx(databaseName_, userName, password, false)) return false;
  if (userLine >= 0)
    params_.SetStrings(userLine, "user_name=" + userName);
  else
    params_.Add("user_name=" + userName);
  // An unchanged password stays in the parameters. A changed one is held apart and its line
  // removed, and BuildDPB appends it.
  if (password == oldPassword) {
    promptedPassword_.clear();
  } else {
    promptedPassword_ = password;
    if (passwordLine >= 0) params_.Delete(passwordLine);
  }
  return true;
}

// A case-insensitive substring match counts only at position 0 or 8, so "User_Name=x" matches
// "user_name" at 0, and a name appearing elsewhere in the line does not match.
int TIBDatabase::FindParamLine(const QString& name) const {
  for (int i = 0; i < params_.Count(); ++i) {
    const int at = params_[i].toLower().indexOf(name);
    if (at == 0 || at == 8) return i;
  }
  return -1;
}

void TIBDatabase::ExtractPasswordParam() {
  for (int i = 0; i < params_.Count(); ++i) {
    // Only the first line whose trimmed name starts with "password" is moved out.
    if (Trim(params_.Names(i)).toLower().startsWith(QLatin1String("password"))) {
      promptedPassword_ = params_.ValueFromIndex(i);
      params_.Delete(i);
      return;
    }
  }
}

QByteArray TIBDatabase::BuildDPB() const {
  QStringList lines = params_.ToQStringList();
  // The held password is added only while prompting is on.
  if (loginPrompt_ && !promptedPassword_.isEmpty()) lines.append("password=" + promptedPassword_);
  return GenerateDPB(lines);
}

// Needs handle_ already set; used both for a fresh attach and for a taken kept attachment.
int TIBDatabase::ReadDatabaseDialect() {
  TIBDatabaseInfo info;
  info.SetDatabase(this);
  return info.DBSQLDialect();
}

// For example, "win1252" becomes Win1252, while "UTF8" or a missing value gives None, meaning
// bytes pass through as UTF-8.
void TIBDatabase::ChooseConverters() {
  const QString charset = params_.Values(QStringLiteral("lc_ctype")).toUpper();
  // The server knows ISO 8859-1 as ISO8859_1; ISO_8859_1 is kept as well.
  const bool latin1 = charset == QLatin1String("ISO_8859_1") || charset == QLatin1String("ISO8859_1");
  charset_ = charset == QLatin1String("WIN1252") ? Charset::Win1252 : latin1 ? Charset::Latin1 : Charset::None;
}

// From the database, single-byte text becomes UTF-8; toward it, UTF-8 becomes single-byte text and
// may throw on an unmappable character.
QByteArray TIBDatabase::Transliterate(const QByteArray& text, bool fromDatabase) const {
  if (charset_ == Charset::None) return text;
  const bool win1252 = charset_ == Charset::Win1252;
  return fromDatabase ? SingleByteToUtf8(text, win1252) : Utf8ToSingleByte(text, win1252);
}

QString TIBDatabase::TextFromDatabase(const QByteArray& bytes) const {
  if (charset_ == Charset::None) return QString::fromUtf8(bytes);
  // ISO 8859-1 bytes are their code points; Windows-1252 differs in 0x80 to 0x9F only.
  QString text = QString::fromLatin1(bytes.constData(), bytes.size());
  if (charset_ == Charset::Win1252) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    QChar* out = nullptr;
    // Whole 8-byte blocks are tested at once, and a shorter tail is scanned byte by byte.
    for (qsizetype start = 0; start < size; start += 8) {
      const qsizetype end = std::min<qsizetype>(start + 8, size);
      if (end - start == 8) {
        // Eight bytes at once: a byte of 0x80 to 0x9F has the top bits 100.
        std::uint64_t word;
        std::memcpy(&word, in + start, 8);
        // Masking keeps each byte's top three bits; the XOR zeroes exactly the bytes whose top
        // bits are 100.
        const std::uint64_t x = (word & 0xE0E0E0E0E0E0E0E0u) ^ 0x8080808080808080u;
        // This is the standard zero-byte test: it is nonzero only when some byte of x is zero, so
        // a result of 0 means the block needs no replacement.
        if (((x - 0x0101010101010101u) & ~x & 0x8080808080808080u) == 0) continue;
      }
      for (qsizetype i = start; i < end; ++i) {
        if (in[i] < 0x80 || in[i] >= 0xA0) continue;
        // data() makes the string's own copy only once a replacement is needed; the indices match
        // because Latin-1 gives one QChar per byte.
        if (!out) out = text.data();
        out[i] = QChar(kWin1252C1[in[i] - 0x80]);
      }
    }
  }
  return text;
}

// Throws when a character has no byte in the chosen set.
QByteArray TIBDatabase::TextToDatabase(const QString& text) const { return Transliterate(text.toUtf8(), false); }

int TIBDatabase::CharacterSetId() const {
  switch (charset_) {
    case Charset::Win1252: return kCharsetWin1252;
    case Charset::Latin1: return kCharsetIso8859_1;
    case Charset::None: break;
  }
  return kCharsetNone;
}

// The first tick arms the mark, and any CheckCall disarms it; a tick that finds it still armed
// disconnects. With a 1000 ms interval, that happens between one and two seconds after the last
// call.
void TIBDatabase::IdleTimerTick() {
  if (!handle_) return;
  if (!idleMark_) {
    idleMark_ = true;
    return;
  }
  ForceDisconnect();
  if (OnIdleTimer) OnIdleTimer(this);
}

// The link's dataset, if any, is also registered with the base connection.
int TIBDatabase::RegisterSQLObject(TIBBase* link) {
  const int slot = FirstFreeSlot(sqlObjects_, link);
  if (link->DataSet()) RegisterDataSet(link->DataSet());
  return slot;
}

// Clears the link's own fields, so it will not try to unregister again; an invalid or empty slot
// is ignored.
void TIBDatabase::UnregisterSQLObject(int slot) {
  TIBBase* link = TakeSlot(sqlObjects_, slot);
  if (!link) return;
  link->database_ = nullptr;
  link->indexInDatabase_ = -1;
  if (link->DataSet()) UnregisterDataSet(link->DataSet());
}

void TIBDatabase::UnregisterAllSQLObjects() {
  for (int i = 0; i < int(sqlObjects_.size()); ++i) UnregisterSQLObject(i);
}

int TIBDatabase::SQLObjectCount() const { return UsedSlots(sqlObjects_); }

// A duplicate returns -1, not its slot, unlike RegisterDatabase.
int TIBDatabase::RegisterTransaction(TIBTransaction* transaction) {
  if (IndexOfTransaction(transaction) >= 0) return -1;
  const int slot = FirstFreeSlot(transactions_, transaction);
  // The recursion stops because this side already holds the transaction when RegisterDatabase
  // calls back.
  transaction->RegisterDatabase(this);  // both sides always know each other
  return slot;
}

// The slot is emptied first, so the call back from UnregisterDatabase finds -1 and stops.
void TIBDatabase::UnregisterTransaction(int slot) {
  TIBTransaction* transaction = TakeSlot(transactions_, slot);
  if (!transaction) return;
  transaction->UnregisterDatabase(transaction->IndexOfDatabase(this));
  if (defaultTransaction_ == transaction) defaultTransaction_ = nullptr;
}

void TIBDatabase::UnregisterAllTransactions() {
  for (int i = 0; i < int(transactions_.size()); ++i) UnregisterTransaction(i);
}

int TIBDatabase::IndexOfTransaction(TIBTransaction* transaction) const {
  return IndexOfSlot(transactions_, transaction);
}

int TIBDatabase::TransactionCount() const { return UsedSlots(transactions_); }

// Falls back to the first registered transaction, other than the private one, whose default
// database is this one; otherwise null.
TIBTransaction* TIBDatabase::ResolveDefaultTransaction() const {
  if (defaultTransaction_) return defaultTransaction_;
  for (TIBTransaction* t : transactions_)
    if (t && t != privateTransaction_.get() && t->DefaultDatabase() == this) return t;
  return nullptr;
}

TDataSet* TIBDatabase::DataSets(int index) const {
  if (index < 0 || index >= DataSetCount()) throw Exception(QStringLiteral("Invalid Index to DataSets"));
  return TCustomConnection::DataSets(index);
}

// ---------------------------------------------------------------------------------------------
// TIBTransaction

TIBTransaction::TIBTransaction(ComponentCore* owner) : TComponent((CheckIBLoaded(), owner)) {
  // Parameters are locked while active, and a change rebuilds the TPB at the next start.
  params_.OnChanging = [this](TStringList*) { RequireInactive(); };
  params_.OnChange = [this](TStringList*) { paramsDirty_ = true; };
  connect(&timer_, &QTimer::timeout, this, [this] { GuardedCall([this] { IdleTimerTick(); }); });
}

TIBTransaction::~TIBTransaction() {
  Destroying();
  timer_.stop();
  // An active transaction is ended with its default action, forced, so errors go to the handler.
  if (Active()) Guarded(true, [this] { FinishTransaction(defaultAction_, true); });
  ForEachSlot(sqlObjects_, [](TIBBase* link) { Guarded(true, [link] { link->NotifyTransactionFreed(); }); });
  UnregisterAllSQLObjects();
  UnregisterAllDatabases();
}

void TIBTransaction::SetActive(bool value) {
  // While loading, the value is only stored.
  if (IsLoading()) {
    activeWhenLoaded_ = value;
  } else if (value && !Active()) {
    StartTransaction();
  } else if (!value && Active()) {
    Rollback();
  }
}

// Unlike the database side, the old default always unregisters this transaction, on both sides.
void TIBTransaction::SetDefaultDatabase(TIBDatabase* database) {
  if (defaultDatabase_ && defaultDatabase_ != database) {
    TIBDatabase* old = defaultDatabase_;
    old->UnregisterTransaction(old->IndexOfTransaction(this));
  }
  if (database && database != defaultDatabase_) {
    database->RegisterTransaction(this);
    RegisterDatabase(database);
    // Only links that have no database yet take the new default.
    ForEachSlot(sqlObjects_, [database](TIBBase* link) {
      if (link->Database()) return;
      // Through the owner's own "Database" property, so that it can react to the change.
      QObject* owner = link->Owner();
      if (owner && owner->metaObject()->indexOfProperty("Database") >= 0)
        owner->setProperty("Database", QVariant::fromValue(database));
      else
        link->SetDatabase(database);
    });
  }
  defaultDatabase_ = database;
}

void TIBTransaction::SetIdleTimer(int milliseconds) { SetIdleInterval(timer_, idleTimer_, milliseconds); }

void TIBTransaction::StartTransaction() {
  RequireInactive();
  RequireDatabases();
  // Every database must be connected, even when the server begin is deferred.
  ForEachSlot(databases_, [](TIBDatabase* db) { db->RequireConnected(); });
  if (paramsDirty_) {
    tpb_ = GenerateTPB(params_.ToQStringList());
    bool read = false;
    // Recomputed only with the TPB, so the deferral and kept-read decisions follow the current
    // parameters.
    committedOnly_ = ReadsCommittedOnly(tpb_, read);
    readsCommitted_ = committedOnly_ && read;
    paramsDirty_ = false;
  }
  work_ = false;
  // A read-committed-only transaction starts nothing on the server now; the first HandleAddress
  // call begins it.
  if (committedOnly_)
    unbegun_ = true;
  else
    Begin();
  if (IMonitorHook* hook = ActiveMonitorHook()) hook->TraceStartTransaction(this);
}

isc_tr_handle* TIBTransaction::HandleAddress() {
  if (unbegun_) BeginOnServer();
  return &handle_;
}

// A failed begin leaves the transaction started, to begin at the next call.
void TIBTransaction::BeginOnServer() {
  // Checked again at that point, because a database may have closed since the start.
  ForEachSlot(databases_, [](TIBDatabase* db) { db->RequireConnected(); });
  Begin();
  unbegun_ = false;
}

TIBDatabase* TIBTransaction::KeptReadDatabase() const {
  if (!internal_ || !readsCommitted_ || DatabaseCount() != 1) return nullptr;
  // DatabaseCount of 1 guarantees the search finds a database, which need not be in slot 0.
  return *std::find_if(databases_.begin(), databases_.end(), [](TIBDatabase* db) { return db != nullptr; });
}

// An internal read takes the server transaction its last end kept, when there is one.
void TIBTransaction::Begin() {
  // A taken transaction also brings its original begun_ time.
  if (TIBDatabase* db = KeptReadDatabase(); db && db->TakeKeptRead(tpb_, handle_, begun_)) return;
  begun_.start();
  std::vector<ISC_TEB> vector;
  ForEachSlot(databases_, [&](TIBDatabase* db) {
    // One entry per database, and an empty TPB is passed as null.
    vector.push_back({db->HandleAddress(), int(tpb_.size()), tpb_.isEmpty() ? nullptr : tpb_.constData()});
  });
  if (CheckCall(IBClient.isc_start_multiple(StatusVector(), &handle_, short(vector.size()), vector.data()), false) >
      0) {
    handle_ = 0;
    IBDataBaseError();
  }
}

// A re-entrant end from a notification returns silently. ForgetDefinitions runs on success and on
// exceptions alike, with pending set when the end failed and the handle is still open.
void TIBTransaction::FinishTransaction(TTransactionAction action, bool force) {
  RequireActive();
  if (ending_) return;
  ending_ = true;
  const auto reset = qScopeGuard([this] { ending_ = false; });
  bool ended = false;
  const auto forget = qScopeGuard([this, &ended] { ForgetDefinitions(!ended && handle_ != 0); });
  EndOnServer(action, force);
  ended = true;
  work_ = false;
  if (IMonitorHook* hook = ActiveMonitorHook()) TraceTransactionEnd(*hook, this, action);
}

// Whatever the end did (committed the definitions, undid them, or failed and left them pending),
// what was read of the catalogue meanwhile may not be what it holds now.
void TIBTransaction::ForgetDefinitions(bool pending) {
  if (!definition_) return;
  ForEachSlot(databases_, [](TIBDatabase* db) { db->Cache().Vaciar(); });
  // The flag stays set while definitions are still pending on an open transaction.
  definition_ = pending;
}

void TIBTransaction::EndOnServer(TTransactionAction action, bool force) {
  switch (action) {
    case TACommit:
    case TARollback: EndTransaction(action, force); break;
    case TACommitRetaining:
      // A retaining end keeps the handle; with handle_ 0, a deferred transaction never begun, it
      // does nothing.
      if (handle_ && CheckCall(IBClient.isc_commit_retaining(StatusVector(), &handle_), false) > 0)
        IBDataBaseError(work_);
      break;
    case TARollbackRetaining:
      if (handle_) CheckCall(IBClient.isc_rollback_retaining(StatusVector(), &handle_), true);
      break;
  }
}

void TIBTransaction::EndTransaction(TTransactionAction action, bool force) {
  ForEachSlot(sqlObjects_, [force](TIBBase* link) { Guarded(force, [link] { link->NotifyTransactionEnding(); }); });
  // Cleared because the transaction ends whichever path follows.
  unbegun_ = false;
  // Never begun on the server: nothing to end there. An internal read's server transaction stays
  // open for its next begin.
  if (TIBDatabase* db = KeptReadDatabase(); !handle_ || (db && db->KeepRead(handle_, tpb_, begun_))) {
    handle_ = 0;
    ForEachSlot(sqlObjects_, [force](TIBBase* link) { Guarded(force, [link] { link->NotifyTransactionEnded(); }); });
    return;
  }
  std::exception_ptr error;
  const ISC_STATUS result = action == TARollback
                                ? CheckCall(IBClient.isc_rollback_transaction(StatusVector(), &handle_), false)
                                : CheckCall(IBClient.isc_commit_transaction(StatusVector(), &handle_), false);
  if (result > 0) {
    // A commit the caller asked for stays active, so that it can be tried again or rolled back.
    if (action == TACommit && !force) IBDataBaseError(work_);
    // The error is captured, so the rollback and the notifications run before it is rethrown.
    try {
      IBDataBaseError(action == TACommit && work_);
    } catch (...) {
      error = std::current_exception();
    }
    // A failed rollback, or a forced commit that failed: the transaction ends whatever happens and
    // its work is rolled back (a server that lost the connection discards what was not committed),
    // so no later end can commit it.
    if (action == TACommit) CheckCall(IBClient.isc_rollback_transaction(StatusVector(), &handle_), false);
    // Cleared even if that rollback failed.
    handle_ = 0;
  }
  ForEachSlot(sqlObjects_, [force](TIBBase* link) { Guarded(force, [link] { link->NotifyTransactionEnded(); }); });
  // A failed commit is always rethrown after logging, even when forced; a failed rollback is
  // rethrown only when unforced.
  if (error && action == TACommit) {
    IBLogError("Commit failed, the transaction was rolled back: " + ExceptionMessage(error));
    std::rethrow_exception(error);
  }
  if (error && !force) std::rethrow_exception(error);
}

void TIBTransaction::DatabaseClosing() {
  // Runs with force, so a closing database always ends its transactions.
  if (Active()) FinishTransaction(defaultAction_, true);
}

ISC_STATUS TIBTransaction::CheckCall(ISC_STATUS result, bool raiseError) {
  idleMark_ = false;
  // The databases' marks are cleared too, so transaction activity keeps them from idling out.
  ForEachSlot(databases_, [](TIBDatabase* db) { db->idleMark_ = false; });
  if (raiseError && result > 0) IBDataBaseError();
  return result;
}

void TIBTransaction::RequireActive() const {
  if (!Active()) IBError(ibceNotInTransaction);
}

void TIBTransaction::RequireInactive() const {
  if (Active()) IBError(ibceInTransaction);
}

void TIBTransaction::RequireDatabases() const {
  if (DatabaseCount() == 0) IBError(ibceNoDatabasesInTransaction);
}

// Same two-tick scheme as the database: an unused interval ends the transaction with its default
// action, forced.
void TIBTransaction::IdleTimerTick() {
  if (!Active()) return;
  if (!idleMark_) {
    idleMark_ = true;
    return;
  }
  FinishTransaction(defaultAction_, true);
  if (OnIdleTimer) OnIdleTimer(this);
}

// A duplicate returns its existing slot. The database is inserted before the call back, which ends
// the recursion.
int TIBTransaction::RegisterDatabase(TIBDatabase* database) {
  int slot = IndexOfDatabase(database);
  if (slot >= 0) return slot;
  slot = FirstFreeSlot(databases_, database);
  database->RegisterTransaction(this);  // both sides always know each other
  return slot;
}

// The slot is emptied before the database's side runs, so its call back finds -1.
void TIBTransaction::UnregisterDatabase(int slot) {
  TIBDatabase* database = TakeSlot(databases_, slot);
  if (!database) return;
  database->UnregisterTransaction(database->IndexOfTransaction(this));
  if (defaultDatabase_ == database) defaultDatabase_ = nullptr;
}

void TIBTransaction::UnregisterAllDatabases() {
  for (int i = 0; i < int(databases_.size()); ++i) UnregisterDatabase(i);
}

int TIBTransaction::IndexOfDatabase(TIBDatabase* database) const { return IndexOfSlot(databases_, database); }

int TIBTransaction::DatabaseCount() const { return UsedSlots(databases_); }

// Takes a slot index, not a dense position, and gives null for emptied or out-of-range slots.
TIBDatabase* TIBTransaction::Databases(int slot) const {
  return slot >= 0 && slot < int(databases_.size()) ? databases_[slot] : nullptr;
}

// Unlike the database side, datasets are not registered here.
int TIBTransaction::RegisterSQLObject(TIBBase* link) { return FirstFreeSlot(sqlObjects_, link); }

void TIBTransaction::UnregisterSQLObject(int slot) {
  TIBBase* link = TakeSlot(sqlObjects_, slot);
  if (!link) return;
  link->transaction_ = nullptr;
  link->indexInTransaction_ = -1;
}

void TIBTransaction::UnregisterAllSQLObjects() {
  for (int i = 0; i < int(sqlObjects_.size()); ++i) UnregisterSQLObject(i);
}

int TIBTransaction::SQLObjectCount() const { return UsedSlots(sqlObjects_); }

// Falls back to the first registered database whose default transaction is this one; otherwise
// null.
TIBDatabase* TIBTransaction::ResolveDefaultDatabase() const {
  if (defaultDatabase_) return defaultDatabase_;
  for (TIBDatabase* db : databases_)
    if (db && db->DefaultTransaction() == this) return db;
  return nullptr;
}

}  // namespace ov
