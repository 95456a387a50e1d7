/*
 * A buffered dataset over a select statement. Opening runs qSelect_ and lays out one record buffer
 * shape (header, column descriptors, value slots, calculated area, blob-stream pointers) from a
 * pass over its columns. Fetched rows go into TRecordCache chunks in a compact form, which is
 * expanded into record buffers on demand; navigation reads the cache and fetches further rows only
 * when it moves past them. Edits change the active buffer and are written back to the cache. Posts
 * and deletes run the insert, modify or delete statement (or an update object) with parameters
 * from the buffer and from the row as read, while cached updates keep the changes in the cache
 * with saved copies for reverting.
 */
#include "firebird/ibcustomdataset.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "firebird/ib.h"
#include "firebird/ibblob.h"
#include "firebird/ibintf.h"
#include "firebird/ibrowstatements.h"
#include "firebird/ibutils.h"
#include "platform/apphooks.h"
#include "platform/dateutils.h"
#include "platform/guards.h"
#include "platform/sysutils.h"

namespace ov {

namespace {

// Alias of a select column holding the record's database key; its 17 characters are compared by
// IsDBKeyColumn, and the name is also accepted as a locate key.
const char* const kDBKeyName = "IB_INTERNAL_DBKEY";

// A dataset on a transaction that only reads never posts: the computed sources and defaults of its
// columns, which shape editing and posting only, are not read for it.
bool ReadsOnly(TIBTransaction* transaction) {
  // A null transaction counts as one that may write.
  return transaction && TPBReadsOnly(transaction->Params().ToQStringList());
}
// Day number (1 = 0001-01-01) of the client API's day 0, 1858-11-17.
constexpr int kIscDayZero = 678576;

// The client error of a change the dataset has no statement for, naming the dataset that refused it.
[[noreturn]] void RefuseIBChange(TIBClientError code, TRefusedChange change, QObject* dataSet) {
  EIBClientError error(code, IBClientErrorMessage(code));
  error.SetRefused(change, dataSet);
  throw error;
}

bool IsDBKeyColumn(const XSQLVAR& var) {
  // The length is checked first, so the comparison never reads past the alias.
  return var.aliasname_length == 17 && std::memcmp(var.aliasname, kDBKeyName, 17) == 0;
}

// The record's key from a statement's key column: only a key as wide as the select's that fits;
// any other (a view's key is wider) leaves the record without one.
void CopyDBKey(const XSQLVAR& selected, const XSQLVAR& fetched, std::uint8_t (&key)[8]) {
  // The key is zeroed first, so a rejected key leaves all 8 bytes zero.
  std::memset(key, 0, sizeof key);
  if (fetched.sqllen == selected.sqllen && fetched.sqllen > 0 && std::size_t(fetched.sqllen) <= sizeof key)
    std::memcpy(key, fetched.sqldata, std::size_t(fetched.sqllen));
}

// Load and Store go through memcpy, so values can sit at any offset of a record buffer or a cached
// row.
template <typename T>
T Load(const char* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

template <typename T>
void Store(char* p, T value) {
  std::memcpy(p, &value, sizeof value);
}

// Closes a statement's cursor when the scope ends, also on failure.
struct CursorCloser {
  TIBSQL* statement;
  ~CursorCloser() {
    // A failed close is logged and swallowed, so the destructor never throws while unwinding.
    try {
      statement->Close();
    } catch (...) {
      LogGuardFailure("closing a cursor");
    }
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Record cache

namespace {

// Chunks of a multiple of this size are mapped on its boundaries and marked for transparent huge
// pages: filling them then takes one page fault per 2 MiB instead of one per 4 KiB.
constexpr std::size_t kHugePageSize = std::size_t(2) << 20;
constexpr std::size_t kLargestChunk = std::size_t(4) << 20;

// Only sizes that are whole multiples of 2 MiB are mapped (4 MiB is, 96 KiB is not); without
// MADV_HUGEPAGE every chunk is a plain array.
bool IsMappedChunk(std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  return size % kHugePageSize == 0;
#else
  return (void)size, false;
#endif
}

}  // namespace

void TRecordCache::TChunkFree::operator()(char* bytes) const {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // The size kept in the deleter picks munmap or delete[] the same way NewChunk chose its
  // allocation.
  if (IsMappedChunk(size)) {
    munmap(bytes, size);
    return;
  }
#endif
  delete[] bytes;
}

TRecordCache::TChunk TRecordCache::NewChunk(std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (IsMappedChunk(size)) {
    // Mapped one huge page larger, then trimmed to the aligned part.
    void* area = mmap(nullptr, size + kHugePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) throw std::bad_alloc();
    char* start = static_cast<char*>(area);
    // head is the distance from the mapping's start to the next 2 MiB boundary: a start 0x1F0000
    // past a boundary gives head 0x10000, and an aligned start gives 0. The head and the remaining
    // 2 MiB minus head after size are unmapped, leaving exactly size aligned bytes.
    const std::size_t head = (kHugePageSize - reinterpret_cast<std::uintptr_t>(start) % kHugePageSize) % kHugePageSize;
    if (head > 0) munmap(start, head);
    munmap(start + head + size, kHugePageSize - head);
    madvise(start + head, size, MADV_HUGEPAGE);
    return {std::unique_ptr<char[], TChunkFree>(start + head, TChunkFree{size}), size};
  }
#endif
  return {std::unique_ptr<char[], TChunkFree>(new char[size], TChunkFree{size}), size};
}

char* TRecordCache::Reserve(std::size_t size) {
  // The fast path answers space after used_ but does not advance it; the caller's Commit does, so
  // Reserve and Commit always come in pairs.
  if (current_ < chunks_.size() && used_ + size <= chunks_[current_].size) return chunks_[current_].bytes.get() + used_;
  // The next chunk: one kept from before when it is large enough, else a new one in its place.
  current_ = current_ < chunks_.size() ? current_ + 1 : 0;
  used_ = 0;
  // A chunk kept by Clear is reused when it holds the row.
  if (current_ < chunks_.size() && chunks_[current_].size >= size) return chunks_[current_].bytes.get();
  // Each chunk doubles the previous one up to 4 MiB, the first taking chunkSize_. Above 2 MiB it
  // is cut to a multiple of 2 MiB so that it can be mapped (3 MiB becomes 2 MiB), then raised to
  // at least chunkSize_ and the row's size.
  std::size_t grown = current_ == 0 ? chunkSize_ : std::min(2 * chunks_[current_ - 1].size, kLargestChunk);
  if (grown > kHugePageSize) grown -= grown % kHugePageSize;
  TChunk chunk = NewChunk(std::max({chunkSize_, grown, size}));
  // A kept chunk that was too small is replaced in its place; otherwise the new chunk is appended.
  if (current_ < chunks_.size()) {
    chunks_[current_] = std::move(chunk);
  } else {
    current_ = chunks_.size();
    chunks_.push_back(std::move(chunk));
  }
  return chunks_[current_].bytes.get();
}

// end must lie in the chunk the last Reserve answered; everything before it counts as used.
void TRecordCache::Commit(const char* end) { used_ = std::size_t(end - chunks_[current_].bytes.get()); }

void TRecordCache::SetRow(int n, char* row, std::size_t savedOffset) {
  const auto at = std::size_t(n);
  // rows_ grows with nulls over gaps; savedOffsets_ grows only when a row gets a real saved
  // offset.
  if (at >= rows_.size()) rows_.resize(at + 1, nullptr);
  rows_[at] = row;
  if (savedOffset != ~std::size_t(0) && at >= savedOffsets_.size()) savedOffsets_.resize(at + 1, ~std::size_t(0));
  if (at < savedOffsets_.size()) savedOffsets_[at] = savedOffset;
}

void TRecordCache::Clear(std::size_t keptChunks) {
  // Beyond keptChunks the extra chunks are freed and the row vectors lose their storage; otherwise
  // they are only emptied. Either way the next Reserve starts at chunk 0 and reuses the kept
  // chunks: Clear(2) keeps two, Clear(SIZE_MAX) keeps all.
  if (chunks_.size() > keptChunks) {
    chunks_.resize(keptChunks);
    rows_ = {};
    savedOffsets_ = {};
  } else {
    rows_.clear();
    savedOffsets_.clear();
  }
  current_ = chunks_.size();
  used_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Generator

void TIBGenerator::SetIncrement(int value) {
  // Zero is allowed.
  if (value < 0) throw Exception(QStringLiteral("A Generator Increment cannot be negative"));
  increment_ = value;
}

qint64 TIBGenerator::GetNextValue(TIBDatabase* database, TIBTransaction* transaction) const {
  TIBSQL statement;
  if (!database) IBError(ibceCannotSetDatabase);
  if (!transaction) IBError(ibceCannotSetTransaction);
  statement.SetDatabase(database);
  statement.SetTransaction(transaction);
  if (!transaction->Active()) transaction->StartTransaction();
  // The generator name and increment go into the SQL text as they are, not as parameters.
  statement.SetSQL(QStringLiteral("Select Gen_ID(%1,%2) as ID From RDB$Database").arg(generator_).arg(increment_));
  statement.Prepare();
  statement.ExecQuery();
  // The cursor is closed after the value has been read.
  const CursorCloser closer{&statement};
  return statement.FieldByName(QStringLiteral("ID"))->AsInt64();
}

void TIBGenerator::Apply() {
  // Without a generator or a field name nothing is applied.
  if (generator_.isEmpty() || field_.isEmpty()) return;
  TField* field = owner_->FieldByName(field_);
  // Only a null field gets a value, so a key set by hand stays. GetNextValue starts the
  // transaction when it is not active.
  if (field->IsNull()) field->SetAsLargeInt(GetNextValue(owner_->Database(), owner_->Transaction()));
}

// ---------------------------------------------------------------------------------------------
// Construction, connection and statements

namespace {

// How a fetched value becomes its record-buffer format (texts aside).
enum TDecoding : std::uint8_t {
  dcCopy,          // the bytes as they are
  dcShort,         // SMALLINT to a 32-bit integer
  dcLong,          // INTEGER as a 32-bit integer
  dcCurrency,      // scaled integer (scale -4 to -1, or positive) to currency
  dcScaledDouble,  // scaled integer (scale below -4) to a double
  dcFloat,         // FLOAT to a double
  dcTimeStamp,     // to milliseconds since 0001-01-01 as a double, then the 32-bit tenths of a millisecond
  dcDate,          // to a 32-bit day number
  dcTime,          // to 32-bit milliseconds since midnight, then the 32-bit tenths of a millisecond
  dcBoolean        // to a 16-bit 0 or 1
};

}  // namespace

// One column of the compact cached rows (see the cache's layout below); complete before the
// constructor, whose member vector of these needs it.
struct TIBCustomDataSet::TCachedColumn {
  TIBSQLVAR* var;         // the select's column in its fetched row
  std::int32_t offset;    // of the slot in a record buffer
  std::int16_t slotSize;  // bytes of the value in a record buffer
  std::int16_t size;      // bytes of the value as fetched
  std::int16_t scale;
  TDecoding decoding;
  bool text;
  bool dbKey;
};

TIBCustomDataSet::TIBCustomDataSet(ComponentCore* owner) : TDataSet(owner) {
  CheckIBLoaded();
  base_ = std::make_unique<TIBBase>(this, this);
  generatorField_ = std::make_unique<TIBGenerator>(this);
  // The row statements do not transliterate; only qSelect_ does.
  qDelete_ = CreateStatement(false);
  qInsert_ = CreateStatement(false);
  qRefresh_ = CreateStatement(false);
  qSelect_ = CreateStatement(true);
  qModify_ = CreateStatement(false);
  // A bookmark is the 4-byte record number.
  SetBookmarkSize(sizeof(std::int32_t));
  base_->OnDatabaseClosing = [this](TIBBase* sender) { DoBeforeDatabaseDisconnect(sender); };
  base_->OnDatabaseClosed = [this](TIBBase* sender) {
    if (AfterDatabaseDisconnect) AfterDatabaseDisconnect(sender);
  };
  base_->OnDatabaseFreed = [this](TIBBase* sender) {
    if (DatabaseFree) DatabaseFree(sender);
  };
  base_->OnTransactionEnding = [this](TIBBase* sender) { DoBeforeTransactionEnd(sender); };
  base_->OnTransactionEnded = [this](TIBBase* sender) {
    if (AfterTransactionEnd) AfterTransactionEnd(sender);
  };
  base_->OnTransactionFreed = [this](TIBBase* sender) {
    if (TransactionFree) TransactionFree(sender);
  };
  // An owner that is itself a database or a transaction becomes the dataset's own.
  if (auto* database = dynamic_cast<TIBDatabase*>(owner)) {
    SetDatabase(database);
  } else if (auto* transaction = dynamic_cast<TIBTransaction*>(owner)) {
    SetTransaction(transaction);
  }
}

TIBCustomDataSet::~TIBCustomDataSet() {
  try {
    // A failing close goes to HandleException, so the destructor does not throw.
    if (Active()) Close();
  } catch (...) {
    HandleException(std::current_exception());
  }
  ClearBlobCache();
  base_.reset();
}

TIBSQL* TIBCustomDataSet::CreateStatement(bool transliterate) {
  auto* statement = new TIBSQL(this);
  // Changing the SQL of any of the five statements closes and unprepares the dataset.
  statement->OnSQLChanging = [this](QObject*) { StatementSQLChanging(); };
  // Statements do not move to a first row on execute: the dataset's own fetches call Next.
  statement->SetGoToFirstRecordOnExecute(false);
  statement->SetIBTransliterate(transliterate);
  return statement;
}

TIBDatabase* TIBCustomDataSet::Database() const { return base_->Database(); }

TIBTransaction* TIBCustomDataSet::Transaction() const { return base_->Transaction(); }

void TIBCustomDataSet::SetDatabase(TIBDatabase* value) {
  // The same database does nothing even when open; another one requires a closed dataset and goes
  // to all five statements.
  if (value == base_->Database()) return;
  CheckDatasetClosed();
  base_->SetDatabase(value);
  for (TIBSQL* statement : {qDelete_, qInsert_, qRefresh_, qSelect_, qModify_}) statement->SetDatabase(value);
}

void TIBCustomDataSet::SetTransaction(TIBTransaction* value) {
  if (value == base_->Transaction()) return;
  CheckDatasetClosed();
  // Prepared to read only: the field definitions of a dataset that may post are made again.
  if (prepared_ && ReadsOnly(base_->Transaction()) && !ReadsOnly(value)) InternalUnprepare();
  base_->SetTransaction(value);
  for (TIBSQL* statement : {qDelete_, qInsert_, qRefresh_, qSelect_, qModify_}) statement->SetTransaction(value);
}

void TIBCustomDataSet::SetUniDirectional(bool value) {
  CheckDatasetClosed();
  uniDirectional_ = value;
}

void TIBCustomDataSet::SetCachedUpdates(bool value) {
  // Turning cached updates off cancels the pending ones; turning them on requires a closed dataset
  // unless loading.
  if (!value && cachedUpdates_) CancelUpdates();
  if (value && !IsLoading()) CheckDatasetClosed();
  cachedUpdates_ = value;
}

void TIBCustomDataSet::SetUpdateObject(TIBDataSetUpdateObject* value) {
  if (value == updateObject_) return;
  // The old object is detached only while it still points to this dataset.
  if (updateObject_ && updateObject_->GetDataSet() == this) updateObject_->SetDataSet(nullptr);
  updateObject_ = value;
  if (!value || value->GetDataSet() == this) return;
  // An object serves one dataset: the one it served loses it.
  if (auto* otro = qobject_cast<TIBCustomDataSet*>(value->GetDataSet())) otro->SetUpdateObject(nullptr);
  value->SetDataSet(this);
}

void TIBCustomDataSet::SetUpdateRecordTypes(TIBUpdateRecordTypes value) {
  updateRecordTypes_ = value;
  // Going to the first record applies the visibility of the new types.
  if (Active()) First();
}

void TIBCustomDataSet::SetDictionary(TDicInterno* dictionary) {
  if (dictionary != dictionary_) dictionary_ = dictionary;
}

QStringList TIBCustomDataSet::SelectSQL() const { return qSelect_->SQLLines(); }
void TIBCustomDataSet::SetSelectSQL(const QStringList& lines) { SetStatementSQL(qSelect_, lines); }
QStringList TIBCustomDataSet::InsertSQL() const { return qInsert_->SQLLines(); }
void TIBCustomDataSet::SetInsertSQL(const QStringList& lines) { SetStatementSQL(qInsert_, lines); }
QStringList TIBCustomDataSet::ModifySQL() const { return qModify_->SQLLines(); }
void TIBCustomDataSet::SetModifySQL(const QStringList& lines) { SetStatementSQL(qModify_, lines); }
QStringList TIBCustomDataSet::DeleteSQL() const { return qDelete_->SQLLines(); }
void TIBCustomDataSet::SetDeleteSQL(const QStringList& lines) { SetStatementSQL(qDelete_, lines); }
QStringList TIBCustomDataSet::RefreshSQL() const { return qRefresh_->SQLLines(); }
void TIBCustomDataSet::SetRefreshSQL(const QStringList& lines) { SetStatementSQL(qRefresh_, lines); }

void TIBCustomDataSet::SetStatementSQL(TIBSQL* statement, const QStringList& lines) {
  // The same text does nothing; other text closes and unprepares the dataset before it is set.
  if (statement->SQL()->Text() == TStringList(lines).Text()) return;
  Disconnect();
  statement->SetSQLLines(lines);
}

TIBSQLDA* TIBCustomDataSet::Params() {
  // Prepares first, so the select's parameters are described.
  if (!prepared_) InternalPrepare();
  return qSelect_->Params();
}

TIBSQLTypes TIBCustomDataSet::StatementType() const { return qSelect_->SQLType(); }

void TIBCustomDataSet::BatchInput(TIBBatchInput& reader) { qSelect_->BatchInput(reader); }

void TIBCustomDataSet::BatchOutput(TIBBatchOutput& writer) {
  // A statement of its own on the same SQL, so qSelect_'s cursor and preparation stay as they are.
  auto statement = std::make_unique<TIBSQL>(this);
  statement->SetDatabase(Database());
  statement->SetTransaction(Transaction());
  statement->SetSQLLines(qSelect_->SQLLines());
  statement->BatchOutput(writer);
}

void TIBCustomDataSet::ActivateConnection() {
  if (!Database()) IBError(ibceDatabaseNotAssigned);
  if (!Transaction()) IBError(ibceTransactionNotAssigned);
  // The database is opened only when it is not connected.
  if (!Database()->Connected()) Database()->Open();
}

bool TIBCustomDataSet::ActivateTransaction() {
  if (!Transaction()) IBError(ibceTransactionNotAssigned);
  // Answers true only when this call started the transaction; didActivate_ marks it for
  // DeactivateTransaction.
  if (Transaction()->Active()) return false;
  Transaction()->StartTransaction();
  didActivate_ = true;
  return true;
}

void TIBCustomDataSet::DeactivateTransaction() {
  TIBTransaction* transaction = Transaction();
  if (!transaction) IBError(ibceTransactionNotAssigned);
  // While another open dataset works in the transaction it keeps running; only didActivate_ is
  // cleared.
  if (OtherDataSetOpen(transaction)) {
    didActivate_ = false;
    return;
  }
  // prepared_ is cleared before committing, so the next open prepares again.
  prepared_ = false;
  if (transaction->Active()) transaction->Commit();
  didActivate_ = false;
}

// An open dataset of the transaction's databases that works in the transaction.
bool TIBCustomDataSet::OtherDataSetOpen(TIBTransaction* transaction) const {
  // Slots may hold nulls, so the loop counts only the databases found until it has seen
  // DatabaseCount of them: a count of 2 over slots {A, null, B} visits slots 0 to 2.
  for (int slot = 0, found = 0; found < transaction->DatabaseCount(); ++slot) {
    TIBDatabase* database = transaction->Databases(slot);
    if (!database) continue;
    ++found;
    for (int i = 0; i < database->DataSetCount(); ++i) {
      auto* dataSet = qobject_cast<TIBCustomDataSet*>(database->DataSets(i));
      if (dataSet && dataSet->Transaction() == transaction && dataSet->Active()) return true;
    }
  }
  return false;
}

void TIBCustomDataSet::CheckDatasetClosed() const {
  if (open_) IBError(ibceDatasetOpen, this);
}

// A scope opens the connection and starts the transaction when needed. End commits only a
// transaction the scope started; a scope left without End rolls such a transaction back, unless
// another open dataset works in it.
TIBCustomDataSet::TransactionScope::TransactionScope(TIBCustomDataSet& dataSet) : dataSet_(dataSet) {
  dataSet_.ActivateConnection();
  started_ = dataSet_.ActivateTransaction();
}

TIBCustomDataSet::TransactionScope::~TransactionScope() {
  Undo("rolling back the dataset's transaction", [this] {
    if (!started_) return;
    dataSet_.didActivate_ = false;
    TIBTransaction* transaction = dataSet_.Transaction();
    if (transaction->Active() && !dataSet_.OtherDataSetOpen(transaction)) transaction->Rollback();
  });
}

void TIBCustomDataSet::TransactionScope::End() {
  if (Done()) return;
  if (started_) dataSet_.DeactivateTransaction();
  MarkDone();
}

void TIBCustomDataSet::InternalPrepare() {
  if (prepared_) return;
  TBusyCursor busy;
  // A transaction started for the prepare is committed at End, or rolled back when the prepare
  // fails.
  TransactionScope scope(*this);
  base_->RequireDatabase();
  base_->RequireTransaction();
  if (qSelect_->SQL()->Text().isEmpty()) IBError(ibceEmptyQuery, this);
  // A statement already prepared keeps its preparation; the parameter check applies only to a new
  // prepare.
  if (!qSelect_->Prepared()) {
    qSelect_->SetParamCheck(paramCheck_);
    qSelect_->Prepare();
  }
  // The row statements are prepared at their first use: a form that only reads sends none.
  prepared_ = true;
  // prepared_ is already set, so InternalInitFieldDefs does not call back into the prepare.
  InternalInitFieldDefs();
  scope.End();
}

void TIBCustomDataSet::InternalUnprepare() {
  if (!prepared_) return;
  // Only the field definitions and the flag go; qSelect_ itself is not touched here.
  CheckDatasetClosed();
  FieldDefs().Clear();
  prepared_ = false;
}

void TIBCustomDataSet::Disconnect() {
  // Close comes first because unpreparing requires a closed dataset.
  Close();
  InternalUnprepare();
}

void TIBCustomDataSet::StatementSQLChanging() {
  // Runs before a statement's SQL changes: the cursor goes through InternalClose, then the
  // preparation.
  if (open_) InternalClose();
  if (prepared_) InternalUnprepare();
}

void TIBCustomDataSet::InternalExecute() {
  TBusyCursor busy;
  TransactionScope scope(*this);
  if (qSelect_->SQL()->Text().isEmpty()) IBError(ibceEmptyQuery, this);
  if (!prepared_) InternalPrepare();
  // A statement with a cursor must be opened, not executed.
  if (HasCursor(qSelect_->SQLType())) IBError(ibceIsASelectStatement, this);
  qSelect_->ExecQuery();
  scope.End();
}

void TIBCustomDataSet::DoBeforeDatabaseDisconnect(TIBBase* sender) {
  // Closed and marked unprepared before the user's handler runs.
  if (Active()) Close();
  prepared_ = false;
  if (BeforeDatabaseDisconnect) BeforeDatabaseDisconnect(sender);
}

void TIBCustomDataSet::DoBeforeTransactionEnd(TIBBase* sender) {
  if (Active()) Close();
  // After closing, every statement's handle is freed before the transaction ends.
  for (TIBSQL* statement : {qSelect_, qDelete_, qInsert_, qModify_, qRefresh_}) statement->FreeHandle();
  if (BeforeTransactionEnd) BeforeTransactionEnd(sender);
}

// ---------------------------------------------------------------------------------------------
// Record buffers and the caches

TRecordBuffer TIBCustomDataSet::AllocRecordBuffer() {
  auto* buffer = new char[recordBufferSize_];
  // A new buffer starts as the model: header, descriptors all null with their layout offsets, a
  // zeroed calculated area and null blob pointers.
  std::memcpy(buffer, modelBuffer_.get(), recordBufferSize_);
  return buffer;
}

void TIBCustomDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  delete[] buffer;
  buffer = nullptr;
}

void TIBCustomDataSet::CopyRecordBuffer(const char* source, char* destination) const {
  // memmove, so the source and the destination may overlap.
  std::memmove(destination, source, recordBufferSize_);
}

TIBBlobStream** TIBCustomDataSet::BlobSlots(char* buffer) const {
  // blobSlotsOffset_ lies on a pointer boundary, as set by InternalOpen.
  return reinterpret_cast<TIBBlobStream**>(buffer + blobSlotsOffset_);
}

void TIBCustomDataSet::ReadCachedRecord(int recordNumber, char* buffer, bool saved) {
  const int n = CacheIndex(recordNumber);
  if (n < 0 || n >= records_.Count() || !records_.Row(n)) {
    // Not in the cache (a record not placed yet): an empty record.
    CopyRecordBuffer(modelBuffer_.get(), buffer);
    RecordHeader(buffer)->RecordNumber = recordNumber;
    return;
  }
  // In UniDirectional mode the record number of a cache slot comes from uniDirectionalRecords_,
  // which tells which record each of its two slots holds.
  ExpandRow(records_, n, buffer, uniDirectional_ ? uniDirectionalRecords_[n] : recordNumber);
  if (!saved) return;
  const std::size_t savedOffset = RecordHeader(buffer)->SavedOffset;
  // With saved set, the values before the edits replace the current ones: the saved copy in
  // oldValues_ under cached updates, else oldBuffer_ when it is the same record.
  if (cachedUpdates_ && savedOffset != NoSavedOffset) {
    // The saved row is expanded over the buffer, header included; the record number stays the one
    // the buffer already had.
    ExpandRow(oldValues_, int(savedOffset), buffer, RecordHeader(buffer)->RecordNumber);
  } else if (oldBuffer_ && RecordHeader(oldBuffer_)->RecordNumber == recordNumber) {
    CopyRecordBuffer(oldBuffer_, buffer);
  }
}

void TIBCustomDataSet::WriteCachedRecord(int recordNumber, const char* buffer) {
  // A negative number (the layout pass, or a record not placed yet) is not cached.
  if (recordNumber < 0) return;
  const int n = CacheIndex(recordNumber);
  StoreRecord(records_, n, buffer);
  if (uniDirectional_) uniDirectionalRecords_[n] = RecordHeader(buffer)->RecordNumber;
}

bool TIBCustomDataSet::IsRecordVisible(const char* buffer) const {
  if (State() == dsOldValue) return true;
  const TRecordHeader* header = RecordHeader(buffer);
  return IsVisible(header->CachedUpdateStatus, header->UpdateStatus);
}

bool TIBCustomDataSet::IsVisible(TCachedUpdateStatus cached, int update) const {
  // A record is visible when its cached status is among updateRecordTypes_, except an unmodified
  // one that was deleted: after a direct delete the header holds cusUnmodified with usDeleted, and
  // the record is hidden.
  return updateRecordTypes_.Contains(cached) && !(cached == cusUnmodified && update == usDeleted);
}

void TIBCustomDataSet::ClearBlobCache() { blobStreams_.clear(); }

// ---------------------------------------------------------------------------------------------
// Values as fetched and their record-buffer formats

namespace {

TDecoding DecodingOf(const XSQLVAR& x) {
  // The low bit of sqltype is the nullable flag and is masked out. Integers of scale 0 keep their
  // width (INT64 copied), scales -1 to -4 and positive ones become currency, and below -4 a
  // double: an INT64 of scale -2 gives dcCurrency.
  switch (x.sqltype & ~1) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
      if (x.sqlscale == 0)
        return (x.sqltype & ~1) == SQL_SHORT ? dcShort : (x.sqltype & ~1) == SQL_LONG ? dcLong : dcCopy;
      return x.sqlscale < -4 ? dcScaledDouble : dcCurrency;
    case SQL_FLOAT: return dcFloat;
    case SQL_TIMESTAMP: return dcTimeStamp;
    case SQL_TYPE_DATE: return dcDate;
    case SQL_TYPE_TIME: return dcTime;
    case SQL_BOOLEAN: return dcBoolean;
    default: return dcCopy;
  }
}

// Bytes of a value in its record-buffer format. A field reads the first ones; a time keeps the
// engine's tenths of a millisecond after them, so that the value goes back to the server whole.
std::int16_t SlotSize(TDecoding decoding, std::int16_t fetchedSize) {
  // A timestamp takes 12 bytes (double plus 32-bit tenths), a time 8 (two 32-bit values);
  // currency, doubles and dates take the default 8.
  switch (decoding) {
    case dcCopy: return fetchedSize;
    case dcShort:
    case dcLong: return 4;
    case dcBoolean: return 2;
    case dcTimeStamp: return 12;
    default: return 8;
  }
}

qint64 StoredInteger(const char* value, int size) {
  // The fetched width picks the type: 2, 4, or else 8 bytes.
  return size == 2 ? Load<std::int16_t>(value) : size == 4 ? Load<std::int32_t>(value) : Load<qint64>(value);
}

// A scaled integer as currency: exact integer arithmetic.
Currency ScaledToCurrency(qint64 stored, int scale) {
  // The result is stored × CurrencyScale ÷ 10^-scale; scale -2 divides the factor by 100, and a
  // positive scale multiplies it.
  qint64 factor = CurrencyScale;
  for (; scale < 0; ++scale) factor /= 10;
  for (; scale > 0; --scale) factor *= 10;
  return stored * factor;
}

// A fetched value (size bytes at value) into a record buffer's slot of slotSize bytes.
void DecodeValue(TDecoding decoding, int scale, int size, const char* value, char* slot, int slotSize) {
  if (decoding == dcCopy) {
    std::memcpy(slot, value, std::size_t(std::min(size, slotSize)));
    return;
  }
  // Room for the widest result, a timestamp; only slotSize bytes of it are copied.
  char decoded[12] = {};
  switch (decoding) {
    case dcShort: Store<std::int32_t>(decoded, Load<std::int16_t>(value)); break;
    case dcLong: Store<std::int32_t>(decoded, Load<std::int32_t>(value)); break;
    case dcCurrency: Store<Currency>(decoded, ScaledToCurrency(StoredInteger(value, size), scale)); break;
    case dcScaledDouble: Store<double>(decoded, double(StoredInteger(value, size)) / std::pow(10.0, -scale)); break;
    case dcFloat: Store<double>(decoded, Load<float>(value)); break;
    case dcTimeStamp: {
      const auto stamp = Load<ISC_TIMESTAMP>(value);
      // The date counts days from the client API's day 0 and the time tenths of a millisecond. A
      // time of 123457 puts 12345 ms into the double and 7 into the 32-bit value at byte 8.
      Store<double>(decoded, (double(stamp.timestamp_date) + kIscDayZero) * MSecsPerDay + stamp.timestamp_time / 10);
      Store<std::int32_t>(decoded + 8, std::int32_t(stamp.timestamp_time % 10));
      break;
    }
    // The client API's day 0 becomes day number 678576.
    case dcDate: Store<std::int32_t>(decoded, Load<ISC_DATE>(value) + kIscDayZero); break;
    case dcTime:
      Store<std::int32_t>(decoded, std::int32_t(Load<ISC_TIME>(value) / 10));
      Store<std::int32_t>(decoded + 4, std::int32_t(Load<ISC_TIME>(value) % 10));
      break;
    // Any nonzero byte is true.
    case dcBoolean: Store<std::int16_t>(decoded, value[0] != 0); break;
    case dcCopy: break;
  }
  std::memcpy(slot, decoded, std::size_t(std::min<int>(sizeof decoded, slotSize)));
}

bool IsTextType(int sqlType) { return sqlType == SQL_TEXT || sqlType == SQL_VARYING; }

}  // namespace

// One column of the statement's current row into its slot; with layout, reserves the slot.
// A slot keeps the size the layout gave it, whatever statement fills it.
void TIBCustomDataSet::ReadColumn(TIBSQLVAR* var, char* buffer, TColumnDescriptor& column, bool layout) {
  const XSQLVAR& x = *var->Data();
  column.SQLType = std::int16_t(x.sqltype & ~1);
  column.Scale = x.sqlscale;
  column.Nullable = (x.sqltype & 1) != 0;
  // Null only when the column is nullable and its indicator is -1.
  column.IsNull = column.Nullable && x.sqlind && *x.sqlind == -1;
  column.DataLength = 0;
  const TDecoding decoding = DecodingOf(x);
  const bool text = IsTextType(column.SQLType);
  if (layout) {
    // The layout gives a text its declared length and any other value its SlotSize, at offsets
    // assigned in column order after recordSize_; so the layout runs once, over the columns in
    // order, starting from the header length.
    column.DataSize = text ? x.sqllen : SlotSize(decoding, x.sqllen);
    // The model starts with every column null.
    column.IsNull = true;
    column.DataOffset = std::int32_t(recordSize_);
    recordSize_ += std::size_t(column.DataSize);
    return;
  }
  char* slot = buffer + column.DataOffset;
  if (text) {
    // A VARYING value carries a 2-byte length before its bytes; the length is cut to the slot the
    // layout gave, so a refresh column wider than the select's cannot overrun it.
    const int length = column.SQLType == SQL_VARYING ? var->VaryingLength() : x.sqllen;
    column.DataLength = std::int16_t(std::min<int>(length, column.DataSize));
    std::memcpy(slot, x.sqldata + (column.SQLType == SQL_VARYING ? 2 : 0), std::size_t(column.DataLength));
  } else {
    DecodeValue(decoding, x.sqlscale, x.sqllen, x.sqldata, slot, column.DataSize);
  }
}

void TIBCustomDataSet::FetchRowToBuffer(TIBSQL* statement, int recordNumber, char* buffer) {
  // The layout pass runs on a buffer without a blob area, so only a real record clears its stream
  // pointers.
  if (recordNumber >= 0) std::fill_n(BlobSlots(buffer), BlobFieldCount(), nullptr);
  TIBSQLDA* row = statement->Current();
  TRecordHeader* header = RecordHeader(buffer);
  header->BookmarkFlag = bfCurrent;
  header->ColumnCount = std::int16_t(row->Count());
  header->RecordNumber = recordNumber;
  header->UpdateStatus = usUnmodified;
  header->CachedUpdateStatus = cusUnmodified;
  header->SavedOffset = NoSavedOffset;
  const bool layout = recordNumber < 0;
  const bool select = statement == qSelect_;
  // Another statement's columns are matched to the select's by name; those the select lacks are
  // skipped, and toFind ends the loop once every select column has been matched. j is the 1-based
  // descriptor index.
  int toFind = qSelect_->Current()->Count();
  for (int i = 0; i < row->Count(); ++i) {
    TIBSQLVAR* var = row->Vars(i);
    int j = i + 1;
    if (!select) {
      if (toFind == 0) break;
      j = qSelect_->FieldIndex(var->Name()) + 1;
      if (j == 0) continue;
      --toFind;
    }
    const XSQLVAR& selected = *qSelect_->Current()->Vars(j - 1)->Data();
    if (IsDBKeyColumn(selected)) {
      // The layout reads no row: what the statement's buffer holds is a row fetched before.
      if (layout)
        std::memset(header->DBKey, 0, sizeof header->DBKey);
      else
        CopyDBKey(selected, *var->Data(), header->DBKey);
      continue;
    }
    ReadColumn(var, buffer, *ColumnDescriptor(buffer, j), layout);
  }
  // A negative number (the layout pass) is ignored by the cache.
  WriteCachedRecord(recordNumber, buffer);
}

bool TIBCustomDataSet::FetchNextRow(char* buffer) {
  // Eof is checked first, so a finished cursor is not asked again.
  if (qSelect_->Eof() || !qSelect_->Next()) return false;
  // The row goes into the cache straight from the fetched values and is decoded only if a buffer
  // wants it; recordCount_ grows after.
  StoreFetchedRow(recordCount_);
  if (buffer) ExpandRow(records_, CacheIndex(recordCount_), buffer, recordCount_);
  ++recordCount_;
  return true;
}

void TIBCustomDataSet::FetchRemainingRows() {
  while (FetchNextRow(nullptr)) {
  }
}

// ---------------------------------------------------------------------------------------------
// Compact rows of the caches
//
// The record buffers have one layout for every record; a cached row keeps only what varies from
// record to record (types, sizes and offsets are the model buffer's descriptors):
//   - one status byte: the cached status (bits 0-2), the update status (bits 3-4) and, in bit 7,
//     whether the values are in the record-buffer formats (rows written from a buffer) or still
//     as the server sent them (fetched rows, decoded when they become a buffer);
//   - a null bitmap of the select columns, then the database key when the select has one;
//   - the value of each column that is not null: texts as a 2-byte length and their bytes, any
//     other value at its size;
//   - rows written from a buffer end with its calculated area and blob slots, and, when the
//     record holds fewer columns than the select (re-read by a shorter refresh statement), with
//     that column count.

namespace {

// Status bit 7: the values are in record-buffer format.
constexpr std::uint8_t kDecodedRow = 0x80;
// Status bit 6: the row ends with its column count.
constexpr std::uint8_t kShortRow = 0x40;

// The null bitmap starts at byte 1: column 10 is bit 2 of byte 2.
bool IsNullInRow(const char* row, int column) { return (row[1 + column / 8] >> (column % 8)) & 1; }

}  // namespace

// Reads the model buffer's descriptors, so it must run after the layout pass.
void TIBCustomDataSet::LayOutCachedRows() {
  TIBSQLDA* row = qSelect_->Current();
  cachedColumns_.clear();
  hasDBKey_ = false;
  std::size_t values = 0;
  for (int i = 0; i < row->Count(); ++i) {
    TIBSQLVAR* var = row->Vars(i);
    const XSQLVAR& x = *var->Data();
    const TColumnDescriptor& column = *ColumnDescriptor(modelBuffer_.get(), i + 1);
    const TCachedColumn cached{var,           column.DataOffset,          column.DataSize, x.sqllen, x.sqlscale,
                               DecodingOf(x), IsTextType(x.sqltype & ~1), IsDBKeyColumn(x)};
    hasDBKey_ = hasDBKey_ || cached.dbKey;
    // The worst case per column: a text's 2-byte length plus its slot, any other value the larger
    // of its fetched and decoded size (a row may hold either form). SMALLINT gives max(2, 4) = 4
    // and TIMESTAMP max(8, 12) = 12.
    if (!cached.dbKey)
      values += cached.text ? 2 + std::size_t(cached.slotSize) : std::size_t(std::max(cached.slotSize, cached.size));
    cachedColumns_.push_back(cached);
  }
  // Status byte, null bitmap rounded up to whole bytes, and the 8-byte key: 10 columns with a key
  // give 1 + 2 + 8 = 11 bytes.
  rowPrefixSize_ = 1 + (cachedColumns_.size() + 7) / 8 + (hasDBKey_ ? sizeof(TRecordHeader::DBKey) : 0);
  // Plus the calculated area and blob pointers of a written row, and 2 bytes for a short row's
  // count.
  largestRow_ = rowPrefixSize_ + values + (recordBufferSize_ - calcFieldsOffset_) + sizeof(std::uint16_t);
  // The first chunk holds BufferChunks rows at their largest, within bounds that keep small
  // results small; the chunks after it grow to a few megabytes.
  const std::size_t chunk = std::clamp<std::size_t>(largestRow_ * std::size_t(bufferChunks_), 64 * 1024, kLargestChunk);
  records_.SetChunkSize(chunk);
  oldValues_.SetChunkSize(chunk);
  // Neither slot of UniDirectional mode holds a record yet.
  uniDirectionalRecords_[0] = uniDirectionalRecords_[1] = -1;
}

void TIBCustomDataSet::StoreFetchedRow(int recordNumber) {
  const int n = CacheIndex(recordNumber);
  // With UniDirectional each of the two rows has room for the largest row.
  const bool reuse = uniDirectional_ && n < records_.Count() && records_.Row(n);
  // The largest row is reserved so that any row fits, but only the bytes written are committed; in
  // UniDirectional mode the whole largest row is committed, so either slot can be rewritten in
  // place by any later row.
  char* row = reuse ? records_.Row(n) : records_.Reserve(largestRow_);
  // A fetched row is unmodified, and without the decoded bit its values stay as fetched.
  row[0] = char(cusUnmodified | usUnmodified << 3);
  std::memset(row + 1, 0, (cachedColumns_.size() + 7) / 8);
  char* out = row + rowPrefixSize_;
  for (std::size_t i = 0; i < cachedColumns_.size(); ++i) {
    const TCachedColumn& column = cachedColumns_[i];
    const XSQLVAR& x = *column.var->Data();
    if (column.dbKey) {
      std::uint8_t key[8];
      // The key compared with itself keeps any key of 1 to 8 bytes.
      CopyDBKey(x, x, key);
      std::memcpy(row + rowPrefixSize_ - sizeof key, key, sizeof key);
    } else if ((x.sqltype & 1) && x.sqlind && *x.sqlind == -1) {
      row[1 + i / 8] = char(row[1 + i / 8] | 1 << (i % 8));
    } else if (column.text) {
      const bool varying = (x.sqltype & ~1) == SQL_VARYING;
      const auto length = std::uint16_t(varying ? column.var->VaryingLength() : x.sqllen);
      Store<std::uint16_t>(out, length);
      std::memcpy(out + 2, x.sqldata + (varying ? 2 : 0), length);
      out += 2 + length;
    } else {
      // Non-text values stay raw at their fetched size; ExpandRow decodes them.
      std::memcpy(out, x.sqldata, std::size_t(column.size));
      out += column.size;
    }
  }
  if (!reuse) records_.Commit(uniDirectional_ ? row + largestRow_ : out);
  records_.SetRow(n, row, NoSavedOffset);
  if (uniDirectional_) uniDirectionalRecords_[n] = recordNumber;
}

void TIBCustomDataSet::StoreRecord(TRecordCache& cache, int n, const char* buffer) {
  const TRecordHeader* header = RecordHeader(buffer);
  // A record with fewer columns than the select (read by a shorter refresh) is stored as a short
  // row with its count.
  const bool shortRow = header->ColumnCount < int(cachedColumns_.size());
  const std::size_t tail = recordBufferSize_ - calcFieldsOffset_;
  std::size_t size = rowPrefixSize_ + tail + (shortRow ? sizeof(std::uint16_t) : 0);
  for (std::size_t i = 0; i < cachedColumns_.size(); ++i) {
    const TColumnDescriptor& column = *ColumnDescriptor(buffer, int(i) + 1);
    if (cachedColumns_[i].dbKey || column.IsNull) continue;
    size += cachedColumns_[i].text ? 2 + std::size_t(column.DataLength) : std::size_t(cachedColumns_[i].slotSize);
  }
  char* stored = n < cache.Count() ? cache.Row(n) : nullptr;
  // The row is rewritten in place when the old one has room, measured with RowEnd, or always in
  // UniDirectional mode where each row has the largest size. Otherwise a new row is reserved and
  // the old bytes stay unused in their chunk.
  const bool inPlace = stored && (uniDirectional_ || std::size_t(RowEnd(stored) - stored) >= size);
  char* row = inPlace ? stored : cache.Reserve(uniDirectional_ ? largestRow_ : size);
  // Cached status in bits 0-2, update status in bits 3-4, then the decoded and short flags.
  row[0] = char(header->CachedUpdateStatus | header->UpdateStatus << 3 | kDecodedRow | (shortRow ? kShortRow : 0));
  std::memset(row + 1, 0, (cachedColumns_.size() + 7) / 8);
  if (hasDBKey_) std::memcpy(row + rowPrefixSize_ - sizeof header->DBKey, header->DBKey, sizeof header->DBKey);
  char* out = row + rowPrefixSize_;
  for (std::size_t i = 0; i < cachedColumns_.size(); ++i) {
    const TCachedColumn& cached = cachedColumns_[i];
    const TColumnDescriptor& column = *ColumnDescriptor(buffer, int(i) + 1);
    if (cached.dbKey) continue;
    if (column.IsNull) {
      row[1 + i / 8] = char(row[1 + i / 8] | 1 << (i % 8));
    } else if (cached.text) {
      Store<std::uint16_t>(out, std::uint16_t(column.DataLength));
      std::memcpy(out + 2, buffer + cached.offset, std::size_t(column.DataLength));
      out += 2 + column.DataLength;
    } else {
      std::memcpy(out, buffer + cached.offset, std::size_t(cached.slotSize));
      out += cached.slotSize;
    }
  }
  std::memcpy(out, buffer + calcFieldsOffset_, tail);
  if (shortRow) Store<std::uint16_t>(out + tail, std::uint16_t(header->ColumnCount));
  if (!inPlace) cache.Commit(row + (uniDirectional_ ? largestRow_ : size));
  // The record's saved offset goes with the row.
  cache.SetRow(n, row, header->SavedOffset);
}

void TIBCustomDataSet::ExpandRow(const TRecordCache& cache, int n, char* buffer, int recordNumber) const {
  const char* row = cache.Row(n);
  const int columns = int(cachedColumns_.size());
  // The descriptors are reset from the model (all null, layout offsets) before the row's values
  // fill them.
  std::memcpy(buffer + sizeof(TRecordHeader), modelBuffer_.get() + sizeof(TRecordHeader),
              std::size_t(columns) * sizeof(TColumnDescriptor));
  TRecordHeader* header = RecordHeader(buffer);
  header->BookmarkFlag = bfCurrent;
  header->ColumnCount = std::int16_t(columns);
  header->RecordNumber = recordNumber;
  // For example a status byte 0x8A gives cached status 2, update status 1, and decoded values.
  header->CachedUpdateStatus = TCachedUpdateStatus(row[0] & 7);
  header->UpdateStatus = (row[0] >> 3) & 3;
  header->SavedOffset = cache.SavedOffset(n);
  if (hasDBKey_) {
    std::memcpy(header->DBKey, row + rowPrefixSize_ - sizeof header->DBKey, sizeof header->DBKey);
  } else {
    std::memset(header->DBKey, 0, sizeof header->DBKey);
  }
  const bool decoded = (row[0] & kDecodedRow) != 0;
  const char* in = row + rowPrefixSize_;
  for (int i = 0; i < columns; ++i) {
    const TCachedColumn& cached = cachedColumns_[std::size_t(i)];
    // A null column keeps the model's null descriptor.
    if (cached.dbKey || IsNullInRow(row, i)) continue;
    TColumnDescriptor* column = ColumnDescriptor(buffer, i + 1);
    column->IsNull = false;
    char* slot = buffer + cached.offset;
    if (cached.text) {
      column->DataLength = std::int16_t(Load<std::uint16_t>(in));
      std::memcpy(slot, in + 2, std::size_t(column->DataLength));
      in += 2 + column->DataLength;
    } else if (decoded) {
      std::memcpy(slot, in, std::size_t(cached.slotSize));
      in += cached.slotSize;
    } else {
      // A fetched row's raw value is decoded now, and the read advances by its fetched size.
      DecodeValue(cached.decoding, cached.scale, cached.size, in, slot, cached.slotSize);
      in += cached.size;
    }
  }
  const std::size_t tail = recordBufferSize_ - calcFieldsOffset_;
  if (decoded) {
    std::memcpy(buffer + calcFieldsOffset_, in, tail);
    // A short row restores its count, so FieldColumn finds no descriptor for the columns past it.
    if (row[0] & kShortRow) header->ColumnCount = std::int16_t(Load<std::uint16_t>(in + tail));
  } else {
    // Fetched rows have no calculated area or blob pointers: they are zeroed.
    std::memset(buffer + calcFieldsOffset_, 0, tail);
  }
}

// Walks the row the way ExpandRow does, to find its length; StoreRecord uses it to see whether a
// rewrite fits in place.
const char* TIBCustomDataSet::RowEnd(const char* row) const {
  const bool decoded = (row[0] & kDecodedRow) != 0;
  const char* in = row + rowPrefixSize_;
  for (std::size_t i = 0; i < cachedColumns_.size(); ++i) {
    const TCachedColumn& cached = cachedColumns_[i];
    if (cached.dbKey || IsNullInRow(row, int(i))) continue;
    in += cached.text ? 2 + Load<std::uint16_t>(in) : decoded ? cached.slotSize : cached.size;
  }
  if (!decoded) return in;
  return in + (recordBufferSize_ - calcFieldsOffset_) + ((row[0] & kShortRow) ? sizeof(std::uint16_t) : 0);
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

void TIBCustomDataSet::InternalOpen() {
  // The order matters: connection, transaction, then preparation; a statement without a cursor is
  // only executed.
  TBusyCursor busy;
  ActivateConnection();
  ActivateTransaction();
  if (qSelect_->SQL()->Text().isEmpty()) IBError(ibceEmptyQuery, this);
  if (!prepared_) InternalPrepare();
  if (!HasCursor(qSelect_->SQLType())) {
    qSelect_->ExecQuery();
    return;
  }
  // The fields are created and bound before the cursor runs.
  if (DefaultFields()) CreateFields();
  BindFields(true);
  currentRecord_ = -1;
  qSelect_->ExecQuery();
  open_ = qSelect_->Open();
  const int columns = qSelect_->Current()->Count();
  // recordSize_ starts at the header length and the layout pass adds each column's slot.
  recordSize_ = RecordHeaderLength(columns);
  recordBufferSize_ = recordSize_;
  modelBuffer_ = std::make_unique<char[]>(recordSize_);
  // Record number -1 makes this the layout pass over the model.
  FetchRowToBuffer(qSelect_, -1, modelBuffer_.get());
  // The calculated area begins right after the value slots.
  calcFieldsOffset_ = recordSize_;
  // The blob-stream pointers start on a pointer boundary.
  constexpr std::size_t pointerAlign = alignof(TIBBlobStream*);
  // For example an offset of 203 with 10 calculated bytes and 8-byte pointers gives (203 + 10 + 7)
  // / 8 × 8 = 216.
  blobSlotsOffset_ =
      (calcFieldsOffset_ + std::size_t(CalcFieldsSize()) + pointerAlign - 1) / pointerAlign * pointerAlign;
  recordBufferSize_ = blobSlotsOffset_ + std::size_t(BlobFieldCount()) * sizeof(TIBBlobStream*);
  std::unique_ptr<char[]> model = std::make_unique<char[]>(recordBufferSize_);
  // The widened model takes the header and descriptors; make_unique zeroes the rest.
  std::memcpy(model.get(), modelBuffer_.get(), RecordHeaderLength(columns));
  modelBuffer_ = std::move(model);
  LayOutCachedRows();
  // oldBuffer_ is allocated after the model is complete, so it copies the final layout.
  oldBuffer_ = AllocRecordBuffer();
}

void TIBCustomDataSet::InternalClose() {
  // What the dataset holds goes also when ending the transaction it began fails (a lost
  // connection): else it would stay open, refusing every later open.
  TEndGuard release("closing a dataset", [this] { ReleaseCursor(); });
  // The transaction is ended only when this dataset started it.
  if (didActivate_) DeactivateTransaction();
  release.End();
}

void TIBCustomDataSet::ReleaseCursor() {
  ClearBlobCache();
  modelBuffer_.reset();
  if (oldBuffer_) FreeRecordBuffer(oldBuffer_);
  currentRecord_ = -1;
  open_ = false;
  recordCount_ = 0;
  deletedRecords_ = 0;
  recordSize_ = 0;
  // The first chunks stay for the next open.
  records_.Clear(2);
  // Saved copies are not kept at all.
  oldValues_.Clear(0);
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  qSelect_->Close();
}

void TIBCustomDataSet::Requery() {
  qSelect_->Close();
  ClearBlobCache();
  currentRecord_ = -1;
  recordCount_ = 0;
  deletedRecords_ = 0;
  // Every chunk stays for the rows fetched again; the layout and the field definitions are kept.
  records_.Clear(SIZE_MAX);
  oldValues_.Clear(SIZE_MAX);
  qSelect_->Close();
  qSelect_->ExecQuery();
  open_ = qSelect_->Open();
  First();
}

// ---------------------------------------------------------------------------------------------
// Navigation

char* TIBCustomDataSet::ActiveRecordBuffer() const {
  switch (State()) {
    // An empty dataset has no browse buffer.
    case dsBrowse: return IsEmpty() ? nullptr : ActiveBuffer();
    case dsCalcFields: return CalcBuffer();
    case dsFilter: return filterBuffer_;
    case dsOldValue: return OldValueBuffer();
    case dsEdit:
    case dsInsert:
    case dsNewValue: return ActiveBuffer();
    // In other states there is a buffer only while open.
    default: return open_ ? ActiveBuffer() : nullptr;
  }
}

char* TIBCustomDataSet::OldValueBuffer() const {
  // oldBuffer_ holds the values before the edit only when it is the active record's; otherwise the
  // active buffer is its own old value.
  return oldBuffer_ && ActiveBuffer() &&
                 RecordHeader(oldBuffer_)->RecordNumber == RecordHeader(ActiveBuffer())->RecordNumber
             ? oldBuffer_
             : ActiveBuffer();
}

TIBBlobStream* TIBCustomDataSet::BlobSlot(const char* buffer, const TField* field) const {
  // A blob field's Offset indexes the array of stream pointers.
  return buffer && field->IsBlob() ? BlobSlots(const_cast<char*>(buffer))[field->Offset()] : nullptr;
}

bool TIBCustomDataSet::BlobHeld(const TField* field, bool OldValue) const {
  const char* buffer = OldValue ? OldValueBuffer() : ActiveRecordBuffer();
  // Without a record there is nothing to read.
  if (!buffer) return true;
  if (const TIBBlobStream* stream = BlobSlot(buffer, field)) return stream->Held();
  const TColumnDescriptor* column = FieldColumn(buffer, field);
  // Without a stream the content is held only when the column is null or absent; a non-null id
  // would need the server.
  return !column || column->IsNull;
}

bool TIBCustomDataSet::BlobWritten(const TField* field) const {
  const TIBBlobStream* stream = BlobSlot(ActiveRecordBuffer(), field);
  return stream && stream->Modified();
}

TGetResult TIBCustomDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool) {
  if (!Filtered() || !OnFilterRecord) return GetRecordUnfiltered(buffer, mode);
  // Field reads during the filter go to filterBuffer_ in this state.
  const TDataSetState saved = SetTempState(dsFilter);
  TGetResult result;
  bool accepted = false;
  try {
    do {
      result = GetRecordUnfiltered(buffer, mode);
      if (result != grOK) break;
      filterBuffer_ = buffer;
      accepted = true;
      try {
        OnFilterRecord(this, accepted);
      } catch (...) {  // a filter that fails decides nothing: the record keeps what it set
      }
      // A rejected current record makes the search go on backwards.
      if (!accepted && mode == gmCurrent) mode = gmPrior;
    } while (!accepted);
  } catch (...) {
    // A fetch error: back to the caller's state, never left filtering on a stale buffer.
    filterBuffer_ = nullptr;
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
  return result;
}

TGetResult TIBCustomDataSet::GetRecordUnfiltered(char* buffer, TGetMode mode) {
  TGetResult result = mode == gmCurrent ? GetCurrentUnfiltered(buffer)
                      : mode == gmNext  ? GetNextUnfiltered(buffer)
                                        : GetPriorUnfiltered(buffer);
  if (result == grOK) result = SkipInvisibleRecords(buffer, mode);
  if (result == grOK) {
    RecordHeader(buffer)->BookmarkFlag = bfCurrent;
    CalculateFields(buffer);
  } else {
    // On failure the buffer becomes the empty model, flagged BOF or EOF.
    CopyRecordBuffer(modelBuffer_.get(), buffer);
    RecordHeader(buffer)->BookmarkFlag = result == grBOF ? bfBOF : bfEOF;
  }
  return result;
}

TGetResult TIBCustomDataSet::GetCurrentUnfiltered(char* buffer) {
  if (currentRecord_ < 0) return grBOF;
  if (currentRecord_ < recordCount_) {
    ReadCachedRecord(currentRecord_, buffer, false);
    return grOK;
  }
  // A position past the cache fetches until it is reached or the cursor ends, then the position
  // becomes the last cached record. At position 5 with 3 cached rows, one more row gives position
  // 3, and three more give 5.
  while (currentRecord_ >= recordCount_ && FetchNextRow(buffer)) {
  }
  currentRecord_ = recordCount_ - 1;
  if (currentRecord_ < 0) return grEOF;
  ReadCachedRecord(currentRecord_, buffer, false);
  return grOK;
}

TGetResult TIBCustomDataSet::GetNextUnfiltered(char* buffer) {
  if (currentRecord_ >= recordCount_) return grEOF;
  // Inside the cache it just steps.
  if (currentRecord_ < recordCount_ - 1) {
    ++currentRecord_;
    ReadCachedRecord(currentRecord_, buffer, false);
    return grOK;
  }
  // At the last cached row of a finished cursor: EOF without moving.
  if (qSelect_->Eof()) return grEOF;
  // Otherwise it steps past the cache and fetches; when that fails the position stays one past the
  // last record, the EOF position.
  ++currentRecord_;
  return FetchNextRow(buffer) ? grOK : grEOF;
}

TGetResult TIBCustomDataSet::GetPriorUnfiltered(char* buffer) {
  if (currentRecord_ == 0) {
    currentRecord_ = -1;
    return grBOF;
  }
  // Positions 1 up to one past the last step back into the cache.
  if (currentRecord_ >= 1 && currentRecord_ <= recordCount_) {
    --currentRecord_;
    ReadCachedRecord(currentRecord_, buffer, false);
    return grOK;
  }
  // -1 is BOF; any other position is an error.
  return currentRecord_ == -1 ? grBOF : grError;
}

TGetResult TIBCustomDataSet::SkipInvisibleRecords(char* buffer, TGetMode mode) {
  // Moves in the read's direction (forward for gmCurrent) past hidden records, fetching beyond the
  // cache.
  while (!IsRecordVisible(buffer)) {
    if (mode == gmPrior) {
      if (--currentRecord_ < 0) {
        currentRecord_ = -1;
        return grBOF;
      }
      ReadCachedRecord(currentRecord_, buffer, false);
    } else if (++currentRecord_ >= recordCount_) {
      if (!FetchNextRow(buffer)) return grEOF;
    } else {
      ReadCachedRecord(currentRecord_, buffer, false);
    }
  }
  return grOK;
}

// -1 is the position before the first record.
void TIBCustomDataSet::InternalFirst() { currentRecord_ = -1; }

void TIBCustomDataSet::InternalLast() {
  // Fetches everything, then stands one past the last record.
  if (!qSelect_->Eof()) FetchRemainingRows();
  currentRecord_ = recordCount_;
}

int TIBCustomDataSet::GetRecordSize() const { return int(recordBufferSize_); }

// recordCount_ counts every record cached, deleted ones too.
int TIBCustomDataSet::GetRecordCount() const { return recordCount_ - deletedRecords_; }

int TIBCustomDataSet::GetRecNo() const {
  const char* buffer = ActiveRecordBuffer();
  // RecNo is the record number plus 1, and 0 without a record.
  return buffer ? RecordHeader(buffer)->RecordNumber + 1 : 0;
}

void TIBCustomDataSet::SetRecNo(int value) {
  CheckBrowseMode();
  // Below 1 becomes 1; beyond the cached rows fetches all and clamps: 50 with 40 rows in all gives
  // 40.
  value = std::max(value, 1);
  if (value > recordCount_) {
    InternalLast();
    value = std::min(recordCount_, value);
  }
  if (value == GetRecNo()) return;
  DoBeforeScroll();
  // The position is set directly and Resync rebuilds the window around it.
  currentRecord_ = value - 1;
  Resync(0);
  DoAfterScroll();
}

bool TIBCustomDataSet::GetCurrentRecord(TRecordBuffer buffer) {
  if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return false;
  UpdateCursorPos();
  ReadCachedRecord(RecordHeader(ActiveBuffer())->RecordNumber, buffer, false);
  return true;
}

// Record numbers are exact only once the cursor has been read to its end.
bool TIBCustomDataSet::IsSequenced() const { return qSelect_->Eof(); }

TUpdateStatus TIBCustomDataSet::UpdateStatus() const {
  const char* buffer = Active() ? ActiveRecordBuffer() : nullptr;
  return buffer ? TUpdateStatus(RecordHeader(buffer)->UpdateStatus) : usUnmodified;
}

// ---------------------------------------------------------------------------------------------
// Bookmarks

void TIBCustomDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) const {
  // A bookmark is the 4 bytes of the record number.
  std::memcpy(data, &RecordHeader(buffer)->RecordNumber, sizeof(std::int32_t));
}

void TIBCustomDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
  std::memcpy(&RecordHeader(buffer)->RecordNumber, data, sizeof(std::int32_t));
}

TBookmarkFlag TIBCustomDataSet::GetBookmarkFlag(TRecordBuffer buffer) const {
  return TBookmarkFlag(RecordHeader(buffer)->BookmarkFlag);
}

void TIBCustomDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  RecordHeader(buffer)->BookmarkFlag = flag;
}

void TIBCustomDataSet::InternalGotoBookmark(const void* bookmark) {
  currentRecord_ = Load<std::int32_t>(static_cast<const char*>(bookmark));
}

void TIBCustomDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  InternalGotoBookmark(&RecordHeader(buffer)->RecordNumber);
}

// A bookmark of a deleted record is no longer valid: going to it would show the deleted row.
bool TIBCustomDataSet::BookmarkValid(const TBookmark& bookmark) const {
  if (bookmark.size() != int(sizeof(std::int32_t))) return false;
  const std::int32_t recordNumber = Load<std::int32_t>(bookmark.constData());
  if (recordNumber < 0 || recordNumber >= recordCount_) return false;
  const int n = CacheIndex(recordNumber);
  // A number in range without a cached row is taken as valid.
  if (n >= records_.Count() || !records_.Row(n)) return true;
  const char status = records_.Row(n)[0];
  // The status byte is judged as IsRecordVisible judges a header.
  return IsVisible(TCachedUpdateStatus(status & 7), (status >> 3) & 3);
}

int TIBCustomDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
  // An empty bookmark sorts after any other; two empty ones are equal.
  if (a.isEmpty() || b.isEmpty()) return a.isEmpty() == b.isEmpty() ? 0 : a.isEmpty() ? 1 : -1;
  const std::int32_t x = Load<std::int32_t>(a.constData()), y = Load<std::int32_t>(b.constData());
  return x < y ? -1 : x > y ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
void TIBCustomDataSet::ForEachRecord(const std::function<void()>& visit) {
  CheckActive();
  // Fetches all rows, then hands each visible record to visit through filterBuffer_ in the filter
  // state, leaving the dataset's position as it was.
  FetchRemainingRows();
  std::unique_ptr<char[]> buffer(new char[recordBufferSize_]);
  const TDataSetState saved = SetTempState(dsFilter);
  try {
    for (int n = 0; n < recordCount_; ++n) {
      ReadCachedRecord(n, buffer.get(), false);
      if (!IsRecordVisible(buffer.get())) continue;
      filterBuffer_ = buffer.get();
      visit();
    }
  } catch (...) {
    filterBuffer_ = nullptr;
    RestoreState(saved);
    throw;
  }
  filterBuffer_ = nullptr;
  RestoreState(saved);
}

// Locate and lookup

bool TIBCustomDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) {
  TControlsGuard controls(this);
  TPositionGuard position(this);
  // The search starts at the first record; the position is kept when found and restored otherwise.
  First();
  const bool found = InternalLocate(keyFields, keyValues, options);
  if (found)
    position.Keep();
  else
    position.Restore();
  controls.Enable();
  return found;
}

QVariant TIBCustomDataSet::Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields) {
  TControlsGuard controls(this);
  TPositionGuard position(this);
  First();
  QVariant result;
  // Lookup always restores the position.
  if (InternalLocate(keyFields, keyValues, 0) && !resultFields.isEmpty()) result = ResultValues(resultFields);
  position.Restore();
  controls.Enable();
  return result;
}

bool TIBCustomDataSet::InternalLocate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) {
  // The database key (as text) identifies a record; the options do not apply to it.
  const bool byDBKey = keyFields == QLatin1String(kDBKeyName);
  const QList<TField*> fields = byDBKey ? QList<TField*>() : GetFieldList(keyFields);
  const TBookmark bookmark = GetBookmark();
  bool found = false;
  if (!Eof()) {
    const QVariantList keys = byDBKey ? QVariantList() : KeyValueList(keyValues, int(fields.size()));
    while (!found && !Eof()) {
      // By database key only the hex texts are compared.
      found = byDBKey ? keyValues.toString() == GetDBKeyHex().toString() : FieldsMatch(fields, keys, options);
      // Next moves the dataset's own cursor, firing its scroll events.
      if (!found) Next();
    }
  }
  if (found) {
    CursorPosChanged();
  } else {
    // Not found: back to where the search began.
    GotoBookmark(bookmark);
  }
  return found;
}

// ---------------------------------------------------------------------------------------------
// Field definitions and values

namespace {

// The computed and defaulted columns of some tables (%1: the parameters of their names).
const char* const kRelationFieldsSQL =
    "Select F.RDB$COMPUTED_BLR, coalesce(R.RDB$DEFAULT_VALUE, F.RDB$DEFAULT_VALUE), R.RDB$FIELD_NAME, "
    "R.RDB$RELATION_NAME from RDB$RELATION_FIELDS R, RDB$FIELDS F "
    "where R.RDB$RELATION_NAME in (%1) and R.RDB$FIELD_SOURCE = F.RDB$FIELD_NAME and "
    "((not F.RDB$COMPUTED_BLR is NULL) or (not R.RDB$DEFAULT_VALUE is NULL) or (not F.RDB$DEFAULT_VALUE is NULL)) "
    "union all select null, null, null, RDB$RELATION_NAME from RDB$RELATIONS where RDB$RELATION_NAME in (%1) "
    "union all select null, null, null, RDB$PROCEDURE_NAME from RDB$PROCEDURES where RDB$PROCEDURE_NAME in (%1) ";

// Whether a column is computed and whether it has a default, from its domain or its own.
struct TColumnFacts {
  bool computed = false;
  bool hasDefault = false;
};

using TColumns = QHash<QString, TColumnFacts>;

// The computed and defaulted columns of the tables a select reads, by table: read when a dataset
// first selects from them (those not read yet at once, ReadMissingNames) and kept for the connection
// (kind "calculadas"), so that what is read does not grow with the schema. Each table, view or
// procedure that exists gives a row without column (its columns may have none of them); a name
// that is none of them is not kept and is asked again at its next use.
QHash<QString, TColumns> RelationFacts(TIBSQL& query, const QStringList& relations) {
  TCacheConexion& cache = query.Database()->Cache();
  QHash<QString, TColumns> read;
  ReadMissingNames(
      relations, [&](const QString& relation) { return cache.Contiene<TColumns>("calculadas", relation); },
      QStringLiteral("R"),
      [&](const QStringList& unread, const QStringList& markers) {
        // Each unread name becomes a parameter; the parameter's name is its marker without the
        // first character.
        query.SetSQL(QString::fromLatin1(kRelationFieldsSQL).arg(markers.join(QStringLiteral(", "))));
        for (int i = 0; i < unread.size(); ++i) query.ParamByName(markers[i].mid(1))->SetAsString(unread[i]);
        for (query.ExecQuery(); !query.Eof(); query.Next()) {
          // The names come blank-padded and are trimmed. Every row creates its relation's entry,
          // so a table with no such columns still gets an empty set.
          TColumns& columns = read[TrimRight(query.Fields(3)->AsString())];
          // The rows for tables, views and procedures carry a null column name.
          if (!query.Fields(2)->IsNull())
            columns.insert(TrimRight(query.Fields(2)->AsString()),
                           {!query.Fields(0)->IsNull(), !query.Fields(1)->IsNull()});
        }
        query.Close();
      });
  QHash<QString, TColumns> facts;
  for (const QString& relation : relations) {
    // A relation neither cached nor read produces nothing and gets empty facts here.
    const TColumns* kept = cache.Valor<TColumns>("calculadas", relation, [&]() -> std::optional<TColumns> {
      const auto found = read.constFind(relation);
      return found == read.cend() ? std::nullopt : std::optional(*found);
    });
    facts.insert(relation, kept ? *kept : TColumns());
  }
  return facts;
}

struct TFieldTypeInfo {
  TFieldType type = ftUnknown;
  int size = 0;
  int precision = 0;
};

QString XSQLText(const char* text, short length) { return QString::fromLatin1(text, length); }

// Field type of a select column.
TFieldTypeInfo FieldTypeOf(const XSQLVAR& x) {
  // INTEGER of scale -2 becomes a BCD of size 2 and precision 9, while scale -6 becomes a float,
  // matching DecodingOf's double.
  const int scale = x.sqlscale;
  switch (x.sqltype & ~1) {
    case SQL_VARYING:
    case SQL_TEXT: return {ftString, x.sqllen, 0};
    case SQL_DOUBLE:
    case SQL_FLOAT: return {ftFloat, 0, 0};
    case SQL_SHORT: return scale == 0 ? TFieldTypeInfo{ftSmallint, 0, 0} : TFieldTypeInfo{ftBCD, -scale, 4};
    case SQL_LONG:
      if (scale == 0) return {ftInteger, 0, 0};
      if (scale >= -4) return {ftBCD, -scale, 9};
      return {ftFloat, 0, 0};  // the record holds a double for scales below -4
    case SQL_INT64:
      if (scale == 0) return {ftLargeint, 0, 0};
      if (scale >= -4) return {ftBCD, -scale, 18};
      return {ftFloat, 0, 0};
    case SQL_TIMESTAMP: return {ftDateTime, 0, 0};
    case SQL_TYPE_TIME: return {ftTime, 0, 0};
    case SQL_TYPE_DATE: return {ftDate, 0, 0};
    case SQL_BOOLEAN: return {ftBoolean, 0, 0};
    // Subtype 1, a text blob, becomes a memo; the size 8 is the blob id.
    case SQL_BLOB: return {x.sqlsubtype == 1 ? ftMemo : ftBlob, 8, 0};
    case SQL_ARRAY: return {ftUnknown, 8, 0};
    default: return {ftUnknown, 0, 0};
  }
}

}  // namespace

void TIBCustomDataSet::InternalInitFieldDefs() {
  // Unprepared: the prepare calls back here once prepared_ is set.
  if (!prepared_) {
    InternalPrepare();
    return;
  }
  needsRefresh_ = false;
  // The facts are read in the database's internal transaction, committed at the end.
  TIBTransaction* internal = Database()->InternalTransaction();
  TTransactionGuard<TIBTransaction> transaction(internal);
  struct EndUpdate {
    TFieldDefs& defs;
    // EndUpdate runs even when building the definitions fails.
    ~EndUpdate() { defs.EndUpdate(); }
  } endUpdate{FieldDefs()};
  TIBSQL query(this);
  query.SetDatabase(Database());
  query.SetTransaction(internal);
  FieldDefs().BeginUpdate();
  FieldDefs().Clear();
  TIBSQLDA* columns = qSelect_->Current();
  QStringList relations;
  // A read-only transaction reads no relations, so its columns get no facts.
  for (int i = 0; i < columns->Count() && !ReadsOnly(Transaction()); ++i) {
    const XSQLVAR& x = *columns->Vars(i)->Data();
    if (x.relname_length > 0) relations << XSQLText(x.relname, x.relname_length);
  }
  const QHash<QString, TColumns> facts = RelationFacts(query, relations);
  // Maps a field number to its descriptor index: a select of the key, A and B maps A to 2 and B to
  // 3. Columns of unknown type, like arrays, get no field either.
  mappedFieldPosition_.assign(std::size_t(columns->Count()), 0);
  int fieldIndex = 0;
  for (int i = 0; i < columns->Count(); ++i) {
    TIBSQLVAR* var = columns->Vars(i);
    const XSQLVAR& x = *var->Data();
    const QString alias = XSQLText(x.aliasname, x.aliasname_length);
    const TFieldTypeInfo info = FieldTypeOf(x);
    if (info.type == ftUnknown || alias == QLatin1String(kDBKeyName)) continue;
    mappedFieldPosition_[std::size_t(fieldIndex++)] = i + 1;
    TFieldDef* def = FieldDefs().AddFieldDef(alias, info.type, info.size, !var->IsNullable());
    def->SetPrecision(info.precision);
    def->SetInternalCalcField(false);
    const QString relation = XSQLText(x.relname, x.relname_length);
    const QString column = XSQLText(x.sqlname, x.sqlname_length);
    if (relation.isEmpty() || column.isEmpty()) continue;
    const TColumnFacts fact = facts.value(relation).value(column);
    // A computed column is read-only and asks for a refresh after posts, to read its value.
    if (fact.computed) {
      def->SetAttributes(faReadonly);
      def->SetInternalCalcField(true);
      needsRefresh_ = true;
    } else if (fact.hasDefault) {
      // A defaulted column is required only when it is not nullable.
      if (!var->IsNullable()) def->SetAttributes(faRequired);
    } else {
      // A column neither computed nor defaulted also asks for a refresh after posts.
      needsRefresh_ = true;
    }
  }
  query.Close();
  transaction.Commit();
}

TFieldClass TIBCustomDataSet::GetFieldClass(TFieldType type) const {
  switch (type) {
    case ftString: return NewField<TIBStringField>;
    case ftFixedChar: return NewField<TStringField>;
    case ftBCD:
    case ftFMTBcd: return NewField<TIBBCDField>;
    case ftMemo: return NewField<TIBMemoField>;
    default: return TDataSet::GetFieldClass(type);
  }
}

bool TIBCustomDataSet::GetFieldData(TField* field, void* buffer) { return ReadFieldValue(field, buffer); }

void TIBCustomDataSet::SetFieldData(TField* field, const void* buffer) { WriteFieldValue(field, buffer); }

bool TIBCustomDataSet::ReadFieldValue(TField* field, void* buffer) {
  const char* record = ActiveRecordBuffer();
  if (!record || !IsRecordVisible(record) || !field->DataSet()) return false;
  // A negative FieldNo is a calculated field: one present byte, then DataSize bytes of the
  // calculated area.
  if (field->FieldNo() < 0) {
    const char* value = record + calcFieldsOffset_ + field->Offset();
    const bool present = value[0] != 0;
    if (present && buffer) std::memcpy(buffer, value + 1, std::size_t(field->DataSize()));
    return present;
  }
  const TColumnDescriptor* column = FieldColumn(record, field);
  if (!column) return false;
  // A blob with a stream in the record holds its content there, written or not yet posted.
  TIBBlobStream* stream = BlobSlot(record, field);
  // With a stream, an empty content counts as null whatever the flag says; Size initializes the
  // stream, which may read the blob from the server.
  if (stream ? stream->Size() == 0 : column->IsNull) return false;
  if (!buffer) return true;
  // A text is copied with a terminating zero, so buffer needs the length plus 1 bytes.
  if (IsTextType(column->SQLType)) {
    const int length = TextLength(*column, field);
    std::memcpy(buffer, record + column->DataOffset, std::size_t(length));
    static_cast<char*>(buffer)[length] = 0;
  } else {
    std::memcpy(buffer, record + column->DataOffset, std::size_t(std::min<int>(field->DataSize(), column->DataSize)));
  }
  return true;
}

bool TIBCustomDataSet::ReadFieldText(const TField* field, QString& value) const {
  const char* record = ActiveRecordBuffer();
  if (!record || !IsRecordVisible(record)) return false;
  const TColumnDescriptor* column = FieldColumn(record, field);
  if (!column || column->IsNull) return false;
  const QByteArray bytes = QByteArray::fromRawData(record + column->DataOffset, TextLength(*column, field));
  // The connection's codec decodes the bytes when transliterating, else they are UTF-8.
  value = ibTransliterate_ && Database() ? Database()->TextFromDatabase(bytes) : QString::fromUtf8(bytes);
  return true;
}

// The descriptor of a data field's column in a record; null when the field has none.
const TColumnDescriptor* TIBCustomDataSet::FieldColumn(const char* record, const TField* field) const {
  const int k = MappedColumn(field);
  return k >= 1 && k <= RecordHeader(record)->ColumnCount ? ColumnDescriptor(record, k) : nullptr;
}

// The length of a text column's value; longer than its field it is an error.
int TIBCustomDataSet::TextLength(const TColumnDescriptor& column, const TField* field) {
  if (column.DataLength > field->Size()) IBError(ibceFieldSizeError, field->DataSet(), {field->FieldName()});
  return column.DataLength;
}

int TIBCustomDataSet::MappedColumn(const TField* field) const {
  // 0 for a field without a column, such as a calculated one.
  const int no = field->FieldNo();
  return no >= 1 && no <= int(mappedFieldPosition_.size()) ? mappedFieldPosition_[std::size_t(no - 1)] : 0;
}

char* TIBCustomDataSet::RequireRecordBuffer() const {
  char* record = ActiveRecordBuffer();
  if (!record) {
    // An empty dataset raises there; otherwise the dataset is not editing.
    CheckNotEmpty();
    IBError(ibceNotEditing, this);
  }
  return record;
}

void TIBCustomDataSet::WriteFieldValue(TField* field, const void* buffer) {
  char* record = RequireRecordBuffer();
  if (field->FieldNo() < 0) {
    char* value = record + calcFieldsOffset_ + field->Offset();
    // The present flag, then the value; the record is cached again so the value lasts beyond this
    // buffer.
    value[0] = buffer != nullptr;
    if (buffer) std::memcpy(value + 1, buffer, std::size_t(field->DataSize()));
    WriteCachedRecord(RecordHeader(record)->RecordNumber, record);
  } else {
    CheckEditState();
    // An inserted record is placed before its value is stored.
    PlaceInsertedRecord(record);
    const int k = MappedColumn(field);
    if (k >= 1 && k <= RecordHeader(record)->ColumnCount) {
      field->Validate(buffer);
      StoreColumnValue(field, record, *ColumnDescriptor(record, k), static_cast<const char*>(buffer));
    }
  }
  // Field-change events are not sent in these internal states.
  if (State() != dsCalcFields && State() != dsFilter && State() != dsNewValue) DataEvent(deFieldChange, field);
}

void TIBCustomDataSet::StoreColumnValue(TField* field, char* record, TColumnDescriptor& column, const char* value) {
  // An empty string into a TIBStringField makes the column null.
  if (!value || (qobject_cast<TIBStringField*>(field) && value[0] == 0)) {
    column.IsNull = true;
    return;
  }
  const bool text = column.SQLType == SQL_TEXT || column.SQLType == SQL_VARYING;
  // A text takes its bytes up to the slot's size: "ABC" in a 10-byte slot stores 3.
  const int bytes =
      text ? int(qstrnlen(value, uint(column.DataSize))) : std::min<int>(field->DataSize(), column.DataSize);
  std::memcpy(record + column.DataOffset, value, std::size_t(bytes));
  // A time typed by the user has no fraction beyond the millisecond.
  if (!text) std::memset(record + column.DataOffset + bytes, 0, std::size_t(column.DataSize - bytes));
  if (text) column.DataLength = std::int16_t(bytes);
  column.IsNull = false;
  TRecordHeader* header = RecordHeader(record);
  // Only the first change of an unmodified record sets its status; later ones keep it.
  if (header->UpdateStatus == usUnmodified) {
    const bool inserting = State() == dsInsert;
    if (cachedUpdates_) {
      updatesPending_ = true;
      header->CachedUpdateStatus = inserting ? cusInserted : cusModified;
    }
    header->UpdateStatus = inserting ? usInserted : usModified;
  }
  WriteCachedRecord(header->RecordNumber, record);
  SetModified(true);
}

void TIBCustomDataSet::RecordModified(bool value) { SetModified(value); }

void TIBCustomDataSet::ClearCalcFields(TRecordBuffer buffer) {
  std::memset(buffer + calcFieldsOffset_, 0, std::size_t(CalcFieldsSize()));
}

// ---------------------------------------------------------------------------------------------
// Editing

bool TIBCustomDataSet::UpdateObjectHasSQL(TUpdateKind kind) const {
  // A statement of empty lines counts as none.
  return updateObject_ && !updateObject_->GetSQL(kind).join(QString()).isEmpty();
}

bool TIBCustomDataSet::CanEdit() const {
  const char* buffer = ActiveRecordBuffer();
  // A record inserted under cached updates is not in the database yet, so it can be edited without
  // a modify statement.
  return !qModify_->SQL()->Text().isEmpty() || UpdateObjectHasSQL(ukModify) ||
         (cachedUpdates_ && buffer && RecordHeader(buffer)->CachedUpdateStatus == cusInserted);
}

// Editing that only goes into the cache: OnUpdateRecord answers for the changes.
bool TIBCustomDataSet::CachedEditAllowed() const { return cachedUpdates_ && OnUpdateRecord; }

bool TIBCustomDataSet::CanInsert() const { return !qInsert_->SQL()->Text().isEmpty() || UpdateObjectHasSQL(ukInsert); }

bool TIBCustomDataSet::CanDelete() const { return !qDelete_->SQL()->Text().isEmpty() || UpdateObjectHasSQL(ukDelete); }

bool TIBCustomDataSet::CanRefresh() const {
  return !qRefresh_->SQL()->Text().isEmpty() || (updateObject_ && !updateObject_->RefreshSQL().isEmpty());
}

bool TIBCustomDataSet::GetCanModify() const {
  // Any update object counts, with or without SQL.
  return !qInsert_->SQL()->Text().isEmpty() || !qModify_->SQL()->Text().isEmpty() ||
         !qDelete_->SQL()->Text().isEmpty() || updateObject_;
}

void TIBCustomDataSet::CheckEditState() {
  switch (State()) {
    case dsEdit:
      if (!CanEdit() && !CachedEditAllowed()) RefuseIBChange(ibceCannotUpdate, TRefusedChange::Edit, this);
      break;
    case dsInsert:
      if (!CanInsert()) RefuseIBChange(ibceCannotInsert, TRefusedChange::Insert, this);
      break;
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc: break;
    // Browsing or any state not listed refuses the write.
    default: IBError(ibceNotEditing, this);
  }
}

// A record being inserted belongs after every fetched row: rows fetched meanwhile (an append
// fetches to the end) move its place, so it is placed again at every write.
void TIBCustomDataSet::PlaceInsertedRecord(char* buffer) {
  if (State() != dsInsert) return;
  // With 120 rows fetched the new record becomes number 120.
  RecordHeader(buffer)->RecordNumber = recordCount_;
  currentRecord_ = recordCount_;
}

void TIBCustomDataSet::DoBeforeEdit() {
  char* buffer = ActiveRecordBuffer();
  if (!CanEdit() && qModify_->SQL()->Count() == 0 && !CachedEditAllowed())
    RefuseIBChange(ibceCannotUpdate, TRefusedChange::Edit, this);
  const TCachedUpdateStatus status = buffer ? RecordHeader(buffer)->CachedUpdateStatus : cusUnmodified;
  // Under cached updates the record as it was goes into oldValues_ before the edit.
  if (cachedUpdates_ && (status == cusUnmodified || status == cusInserted)) SaveRecordCopy(buffer);
  // oldBuffer_ gets the record before the edit, which OldValueBuffer and ReadCachedRecord serve.
  CopyRecordBuffer(ActiveBuffer(), oldBuffer_);
  // The streams are detached after the copy, so the edit's writes cannot reach the old buffer.
  DetachBlobsForEdit(ActiveBuffer());
  TDataSet::DoBeforeEdit();
}

// The edit writes into blob streams of its own, so that the old buffer (and a cached copy of the
// record) keep the content as it was: a blob left unchanged is read again from its id, one with
// content not yet stored is copied.
void TIBCustomDataSet::DetachBlobsForEdit(char* buffer) {
  if (!buffer || BlobFieldCount() == 0) return;
  TIBBlobStream** streams = BlobSlots(buffer);
  for (int i = 0; i < BlobFieldCount(); ++i) {
    TIBBlobStream* old = streams[i];
    if (!old) continue;
    streams[i] = nullptr;
    // An unchanged stream leaves its slot empty: CreateBlobStream opens a new one from the id.
    if (!old->Modified()) continue;
    blobStreams_.push_back(std::make_unique<TIBBlobStream>());
    TIBBlobStream* copy = blobStreams_.back().get();
    copy->SetMode(bmReadWrite);
    copy->SetDatabase(Database());
    copy->SetTransaction(Transaction());
    // Content not stored yet is copied into a stream owned by blobStreams_; the old stream stays
    // with the old buffer.
    copy->LoadFromStream(*old);
    streams[i] = copy;
  }
  // Cached again, so the new slots last.
  WriteCachedRecord(RecordHeader(buffer)->RecordNumber, buffer);
}

void TIBCustomDataSet::DoBeforeInsert() {
  if (!CanInsert()) RefuseIBChange(ibceCannotInsert, TRefusedChange::Insert, this);
  TDataSet::DoBeforeInsert();
}

void TIBCustomDataSet::DoBeforeDelete() {
  if (!CanDelete()) RefuseIBChange(ibceCannotDelete, TRefusedChange::Delete, this);
  char* buffer = ActiveRecordBuffer();
  // The copy lets a revert bring the record back.
  if (cachedUpdates_ && buffer && RecordHeader(buffer)->CachedUpdateStatus == cusUnmodified) SaveRecordCopy(buffer);
  TDataSet::DoBeforeDelete();
}

void TIBCustomDataSet::DoAfterInsert() {
  // On a new record the generator fills the field at once; on post, only while inserting.
  if (generatorField_->ApplyOnEvent() == gaeOnNewRecord) generatorField_->Apply();
  TDataSet::DoAfterInsert();
}

void TIBCustomDataSet::DoBeforePost() {
  TDataSet::DoBeforePost();
  if (State() == dsInsert && generatorField_->ApplyOnEvent() == gaeOnPostRecord) generatorField_->Apply();
}

void TIBCustomDataSet::InitRecord(TRecordBuffer buffer) {
  TDataSet::InitRecord(buffer);
  TRecordHeader* header = RecordHeader(buffer);
  header->UpdateStatus = usInserted;
  header->BookmarkFlag = bfInserted;
  // -1 until PlaceInsertedRecord gives it a number.
  header->RecordNumber = -1;
}

void TIBCustomDataSet::InternalInitRecord(TRecordBuffer buffer) { CopyRecordBuffer(modelBuffer_.get(), buffer); }

void TIBCustomDataSet::InternalInsert() {
  const TRecordHeader* header = RecordHeader(ActiveBuffer());
  // When the active buffer is an inserted one, its number is kept for InternalCancel to return to;
  // otherwise -1.
  insertedBefore_ = header->BookmarkFlag == bfInserted ? header->RecordNumber : -1;
  CursorPosChanged();
}

void TIBCustomDataSet::InternalPost() {
  TBusyCursor busy;
  char* buffer = ActiveRecordBuffer();
  CheckEditState();
  // The open cursor could still return the new row (the same transaction writes it): read it
  // to its end first.
  if (State() == dsInsert) FetchRemainingRows();
  PlaceInsertedRecord(buffer);
  TRecordHeader* header = RecordHeader(buffer);
  const bool inserting = State() == dsInsert;
  TIBSQL* statement = qModify_;
  // The insert is cached at number recordCount_ before the statement runs.
  if (inserting) {
    statement = qInsert_;
    header->UpdateStatus = usInserted;
    header->CachedUpdateStatus = cusInserted;
    WriteCachedRecord(recordCount_, buffer);
    currentRecord_ = recordCount_;
  } else if (header->CachedUpdateStatus == cusUnmodified) {
    header->UpdateStatus = usModified;
    header->CachedUpdateStatus = cusModified;
  } else if (header->CachedUpdateStatus == cusUninserted) {
    header->CachedUpdateStatus = cusInserted;
    --deletedRecords_;
  }
  if (cachedUpdates_) {
    WriteCachedRecord(header->RecordNumber, buffer);
    updatesPending_ = true;
  } else {
    PostRecordRow(statement, buffer);
  }
  // recordCount_ grows only after the row was written or cached.
  if (inserting) ++recordCount_;
}

void TIBCustomDataSet::InternalAddRecord(TRecordBuffer buffer, bool) {
  CheckEditState();
  if (State() == dsInsert) FetchRemainingRows();
  PlaceInsertedRecord(buffer);
  TRecordHeader* header = RecordHeader(buffer);
  header->UpdateStatus = usInserted;
  header->CachedUpdateStatus = cusInserted;
  if (cachedUpdates_) {
    WriteCachedRecord(currentRecord_, buffer);
    updatesPending_ = true;
  } else {
    PostRecordRow(qInsert_, buffer);
  }
  ++recordCount_;
  InternalSetToRecord(buffer);
}

void TIBCustomDataSet::FinalizeBlobs(char* buffer) {
  TIBBlobStream** streams = BlobSlots(buffer);
  for (TField* field : Fields().List()) {
    if (!field->IsBlob() || field->FieldNo() < 1) continue;
    TIBBlobStream* stream = streams[field->Offset()];
    const int k = MappedColumn(field);
    if (!stream || k < 1) continue;
    // Each stream writes its content as a new blob whose id goes into the column; an empty content
    // makes the column null.
    stream->Finalize();
    TColumnDescriptor* column = ColumnDescriptor(buffer, k);
    const ISC_QUAD id = stream->BlobID();
    std::memcpy(buffer + column->DataOffset, &id, sizeof id);
    column->IsNull = stream->Size() == 0;
  }
}

void TIBCustomDataSet::PostRecordRow(TIBSQL* statement, char* buffer) {
  FinalizeBlobs(buffer);
  if (updateObject_) {
    // The update object gets the kind matching the statement.
    const TUpdateKind kind = statement == qDelete_ ? ukDelete : statement == qInsert_ ? ukInsert : ukModify;
    updateObject_->Apply(kind, buffer);
  } else if (statement == qModify_) {
    PostModifiedRow(buffer);
  } else {
    SetInternalSQLParams(statement, buffer);
    statement->ExecQuery();
  }
  TRecordHeader* header = RecordHeader(buffer);
  header->UpdateStatus = usUnmodified;
  header->CachedUpdateStatus = cusUnmodified;
  SetModified(false);
  WriteCachedRecord(header->RecordNumber, buffer);
  // A refresh reads the values the server computed, when a statement for it exists.
  if ((forcedRefresh_ || needsRefresh_) && CanRefresh()) RefreshCurrentRow();
}

// The select column a row statement's parameter reads (0 for none): the name without its
// "NEW_" prefix; a parameter of the saved values ("OLD_") reads none here.
int TIBCustomDataSet::ParamColumn(const QString& param) const {
  if (param.startsWith(QLatin1String("OLD_"))) return 0;
  // NEW_PRICE reads the column PRICE.
  return qSelect_->FieldIndex(param.startsWith(QLatin1String("NEW_")) ? param.mid(4) : param) + 1;
}

// Whether column j holds another value in the two records (a blob: another blob id).
bool TIBCustomDataSet::ColumnChanged(const char* before, const char* after, int j) {
  const TColumnDescriptor& a = *ColumnDescriptor(before, j);
  const TColumnDescriptor& b = *ColumnDescriptor(after, j);
  if (a.IsNull || b.IsNull) return a.IsNull != b.IsNull;
  const bool text = a.SQLType == SQL_TEXT || a.SQLType == SQL_VARYING;
  if (text && a.DataLength != b.DataLength) return true;
  // A blob compares its 8-byte id.
  return std::memcmp(before + a.DataOffset, after + b.DataOffset, std::size_t(text ? a.DataLength : a.DataSize)) != 0;
}

// The values of a record's columns, one after another, each with its null flag (and a text with
// its length): two records hold the same values when these are equal.
QByteArray TIBCustomDataSet::RowValues(const char* buffer, int columns) {
  QByteArray values;
  for (int j = 1; j <= columns; ++j) {
    const TColumnDescriptor& column = *ColumnDescriptor(buffer, j);
    values += char(column.IsNull);
    if (column.IsNull) continue;
    const bool text = IsTextType(column.SQLType);
    if (text) values.append(reinterpret_cast<const char*>(&column.DataLength), sizeof column.DataLength);
    values.append(buffer + column.DataOffset, text ? column.DataLength : column.DataSize);
  }
  return values;
}

// Whether running the select now gives the same rows as were read, in any order. It counts each
// cached row's values, runs the select again, and checks off each fetched row; a row with no
// match, or any count left over, means changed. Inactive and UniDirectional datasets answer true.
bool TIBCustomDataSet::RowsAsRead() {
  if (!Active() || uniDirectional_) return true;
  FetchRemainingRows();
  const int columns = qSelect_->Current()->Count();
  const char* active = ActiveRecordBuffer();
  const int edited = State() == dsEdit && active ? RecordHeader(active)->RecordNumber : -1;
  std::unique_ptr<char[]> record(AllocRecordBuffer());
  // How many rows read hold each set of values; the rows this user inserted or deleted and has
  // not written yet are not in the database.
  QHash<QByteArray, int> read;
  for (int n = 0; n < recordCount_; ++n) {
    // The edited record, and every record under cached updates, is read with its saved values, so
    // edits in progress do not count.
    ReadCachedRecord(n, record.get(), cachedUpdates_ || n == edited);
    const TRecordHeader* header = RecordHeader(record.get());
    const TCachedUpdateStatus cached = header->CachedUpdateStatus;
    if (cached == cusInserted || cached == cusUninserted ||
        (cached == cusUnmodified && header->UpdateStatus == usDeleted))
      continue;
    ++read[RowValues(record.get(), columns)];
  }
  qSelect_->Close();
  // Every row was fetched before, so the cursor can run again.
  qSelect_->ExecQuery();
  const CursorCloser closer{qSelect_};
  TIBSQLDA* row = qSelect_->Current();
  while (qSelect_->Next()) {
    CopyRecordBuffer(modelBuffer_.get(), record.get());
    // The key column is skipped, so its descriptor stays as the model's in both records.
    for (int i = 0; i < row->Count(); ++i)
      if (!IsDBKeyColumn(*row->Vars(i)->Data()))
        ReadColumn(row->Vars(i), record.get(), *ColumnDescriptor(record.get(), i + 1), false);
    const auto same = read.find(RowValues(record.get(), columns));
    if (same == read.end()) return false;
    // Each match uses up one read row, so duplicates must match in number.
    if (--*same == 0) read.erase(same);
  }
  return read.isEmpty();
}

// Runs the modify statement on the columns whose value changed in the edit, and only while the
// row still holds for each of them what was read or already what was typed (another user, or the
// user's own cascade, wrote the same); nothing runs when no value changed. A modify statement
// of another shape than "update ... set ... where ..." runs as it is.
void TIBCustomDataSet::PostModifiedRow(char* buffer) {
  const std::optional<TUpdateStatement> update = SplitUpdate(qModify_->SQL()->Text());
  if (!update) {
    RunRowStatement(qModify_, buffer);
    return;
  }
  std::unique_ptr<char[]> saved(AllocRecordBuffer());
  // The record as read.
  ReadCachedRecord(RecordHeader(buffer)->RecordNumber, saved.get(), true);
  QStringList assignments;
  QString checks;
  for (const TSetColumn& column : update->Columns) {
    const int j = ParamColumn(column.Param);
    // Columns whose value did not change are left out of the update.
    if (j == 0 || !ColumnChanged(saved.get(), buffer, j)) continue;
    assignments << column.Column + QStringLiteral(" = ") + column.Value;
    const QString name = qSelect_->Fields(j - 1)->Name();
    checks += HoldsReadOrWritten(column.Column, PrefixedMarker(QStringLiteral("OLD_"), name),
                                 PrefixedMarker(QString(), name));
  }
  // A key the statement finds the row by but does not set is written when it was changed.
  for (const TOldKey& key : OldKeys(update->Condition)) {
    const int j = qSelect_->FieldIndex(key.Name) + 1;
    const auto sets = [&](const TSetColumn& column) {
      return column.Column.compare(key.Column, Qt::CaseInsensitive) == 0;
    };
    if (j == 0 || std::any_of(update->Columns.begin(), update->Columns.end(), sets) ||
        !ColumnChanged(saved.get(), buffer, j))
      continue;
    assignments << key.Column + QStringLiteral(" = ") + PrefixedMarker(QString(), key.Name);
  }
  if (assignments.isEmpty()) return;
  const std::unique_ptr<TIBSQL> statement = TemporaryStatement(
      {QStringLiteral("update ") + update->Table + QStringLiteral(" set ") + assignments.join(QStringLiteral(", ")) +
       QStringLiteral(" where (") + update->Condition + u')' + checks});
  RunRowStatement(statement.get(), buffer);
}

// Runs the delete statement only while the row still holds what was read for the columns the
// modify statement writes (a blob by its content, as for a post): a value typed into the record and
// not posted is no change of another user's.
void TIBCustomDataSet::DeleteShownRow(char* buffer) {
  std::unique_ptr<char[]> read;
  // While editing, the values as read are used, not the ones typed.
  if (State() == dsEdit) {
    read.reset(AllocRecordBuffer());
    ReadCachedRecord(RecordHeader(buffer)->RecordNumber, read.get(), true);
    buffer = read.get();
  }
  const std::optional<TDeleteStatement> deletion = SplitDelete(qDelete_->SQL()->Text());
  const std::optional<TUpdateStatement> update = SplitUpdate(qModify_->SQL()->Text());
  // The plain delete runs when either statement cannot be split, or when they name different
  // tables.
  if (!deletion || !update || update->Table.compare(deletion->Table, Qt::CaseInsensitive) != 0) {
    RunRowStatement(qDelete_, buffer);
    return;
  }
  QString checks;
  for (const TSetColumn& column : update->Columns) {
    const int j = ParamColumn(column.Param);
    if (j == 0) continue;
    checks += StillHolds(column.Column, PrefixedMarker(QString(), qSelect_->Fields(j - 1)->Name()));
  }
  const std::unique_ptr<TIBSQL> statement =
      TemporaryStatement({QStringLiteral("delete from ") + deletion->Table + QStringLiteral(" where (") +
                          deletion->Condition + u')' + checks});
  RunRowStatement(statement.get(), buffer);
}

// Runs a row statement with the record's values; an update or delete that finds no row raises
// EIBRecordChanged.
void TIBCustomDataSet::RunRowStatement(TIBSQL* statement, const char* buffer) {
  SetInternalSQLParams(statement, buffer);
  statement->ExecQuery();
  if (statement->RowsAffected() == 0) throw EIBRecordChanged(this);
}

// A statement of the dataset's own on its database and transaction, for one run.
std::unique_ptr<TIBSQL> TIBCustomDataSet::TemporaryStatement(const QStringList& lines) {
  auto statement = std::make_unique<TIBSQL>(this);
  statement->SetDatabase(Database());
  statement->SetTransaction(Transaction());
  statement->SetGoToFirstRecordOnExecute(false);
  statement->SetIBTransliterate(false);
  statement->SetSQLLines(lines);
  return statement;
}

void TIBCustomDataSet::SetInternalSQLParams(TIBSQL* statement, const char* buffer) {
  if (!buffer) IBError(ibceBufferNotSet);
  if (!prepared_) InternalPrepare();
  std::unique_ptr<char[]> saved;
  TIBSQLDA* params = statement->Params();
  // OLD_ parameters take the row as read, built once at the first one; NEW_ and plain ones take
  // the buffer.
  for (int i = 0; i < params->Count(); ++i) {
    TIBSQLVAR* param = params->Vars(i);
    QString name = param->Name();
    const char* source = buffer;
    if (name.startsWith(QLatin1String("OLD_"))) {
      name.remove(0, 4);
      if (!saved) {
        saved.reset(AllocRecordBuffer());
        ReadCachedRecord(RecordHeader(buffer)->RecordNumber, saved.get(), true);
      }
      source = saved.get();
    } else if (name.startsWith(QLatin1String("NEW_"))) {
      name.remove(0, 4);
    }
    const int j = qSelect_->FieldIndex(name) + 1;
    // Parameters with no select column are left as they are.
    if (j == 0) continue;
    // The key parameter gets the record's 8-byte key.
    if (param->Name() == QLatin1String(kDBKeyName)) {
      std::memcpy(param->AsPointer(), RecordHeader(source)->DBKey, 8);
    } else {
      SetColumnParam(param, source, *ColumnDescriptor(source, j));
    }
  }
}

void TIBCustomDataSet::SetColumnParam(TIBSQLVAR* param, const char* source, const TColumnDescriptor& column) {
  if (column.IsNull) {
    param->SetIsNull(true);
    return;
  }
  param->SetIsNull(false);
  const char* data = source + column.DataOffset;
  switch (column.SQLType) {
    case SQL_TEXT:
    case SQL_VARYING: param->SetAsRawString(QByteArray(data, column.DataLength)); break;
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
      // Mirrors DecodeValue: an INT64 of scale -2 holds currency and goes as currency.
      if (column.Scale == 0 && column.SQLType != SQL_INT64)
        param->SetAsLong(Load<std::int32_t>(data));
      else if (column.Scale == 0)
        param->SetAsInt64(Load<qint64>(data));
      else if (column.Scale < -4)
        param->SetAsDouble(Load<double>(data));
      else
        param->SetAsCurrency(Load<Currency>(data));
      break;
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_D_FLOAT: param->SetAsDouble(Load<double>(data)); break;
    case SQL_TIMESTAMP: {
      const auto msecs = qint64(std::llround(Load<double>(data)));
      // Floor division, also for negative milliseconds. A double holding day d of the day numbers
      // plus 12345 ms, with 7 tenths stored, gives date d - 678576 and time 123457.
      const qint64 days = msecs / MSecsPerDay - (msecs % MSecsPerDay < 0);
      param->SetAsIscTimeStamp(
          {ISC_DATE(days - kIscDayZero), ISC_TIME((msecs - days * MSecsPerDay) * 10 + Load<std::int32_t>(data + 8))});
      break;
    }
    case SQL_TYPE_DATE: param->SetAsDate(Load<std::int32_t>(data) - DateDelta); break;
    case SQL_TYPE_TIME:
      // Back to tenths: milliseconds × 10 plus the kept tenths.
      param->SetAsIscTime(ISC_TIME(Load<std::int32_t>(data)) * 10 + ISC_TIME(Load<std::int32_t>(data + 4)));
      break;
    case SQL_BOOLEAN: param->SetAsBoolean(Load<std::int16_t>(data) != 0); break;
    case SQL_BLOB:
    case SQL_ARRAY:
    case SQL_QUAD: param->SetAsQuad(Load<ISC_QUAD>(data)); break;
    default: break;
  }
}

void TIBCustomDataSet::DeleteRecordRow(char* buffer) {
  if (UpdateObjectHasSQL(ukDelete)) {
    updateObject_->Apply(ukDelete, buffer);
  } else {
    DeleteShownRow(buffer);
  }
  TRecordHeader* header = RecordHeader(buffer);
  header->UpdateStatus = usDeleted;
  // Deleted and unmodified: IsVisible hides it.
  header->CachedUpdateStatus = cusUnmodified;
  WriteCachedRecord(header->RecordNumber, buffer);
}

void TIBCustomDataSet::InternalDelete() {
  TBusyCursor busy;
  char* buffer = ActiveRecordBuffer();
  if (!CanDelete()) RefuseIBChange(ibceCannotDelete, TRefusedChange::Delete, this);
  if (!cachedUpdates_) {
    // Each dataset named by RowsDeletedWithRecord must still read as it was read; otherwise the
    // delete is refused as a changed record.
    if (RowsDeletedWithRecord)
      for (TIBCustomDataSet* rows : RowsDeletedWithRecord())
        if (!rows->RowsAsRead()) throw EIBRecordChanged(this);
    DeleteRecordRow(buffer);
  } else {
    TRecordHeader* header = RecordHeader(buffer);
    // A cached insert that is deleted becomes un-inserted; any other record is marked deleted.
    if (header->CachedUpdateStatus == cusInserted) {
      header->CachedUpdateStatus = cusUninserted;
    } else {
      header->UpdateStatus = usDeleted;
      header->CachedUpdateStatus = cusDeleted;
    }
    WriteCachedRecord(header->RecordNumber, buffer);
  }
  // Counted deleted either way, so RecordCount drops.
  ++deletedRecords_;
  updatesPending_ = true;
}

void TIBCustomDataSet::InternalCancel() {
  TDataSet::InternalCancel();
  char* buffer = ActiveRecordBuffer();
  if (!buffer) return;
  const int current = currentRecord_;
  // An insert gets the current number before it is dropped.
  PlaceInsertedRecord(buffer);
  if (State() == dsEdit) {
    // An edit puts the record as it was back into the buffer and the cache.
    CopyRecordBuffer(oldBuffer_, buffer);
    WriteCachedRecord(RecordHeader(buffer)->RecordNumber, buffer);
    return;
  }
  // A cancelled insert becomes an empty, deleted record flagged EOF, and the position goes back to
  // where it was.
  CopyRecordBuffer(modelBuffer_.get(), buffer);
  TRecordHeader* header = RecordHeader(buffer);
  header->UpdateStatus = usDeleted;
  header->CachedUpdateStatus = cusUnmodified;
  header->BookmarkFlag = bfEOF;
  currentRecord_ = insertedBefore_ >= 0 ? insertedBefore_ : current;
}

void TIBCustomDataSet::InternalRefresh() {
  TDataSet::InternalRefresh();
  RefreshCurrentRow();
}

void TIBCustomDataSet::RefreshCurrentRow() {
  TBusyCursor busy;
  char* buffer = ActiveRecordBuffer();
  if (!CanRefresh()) IBError(ibceCannotRefresh, this);
  if (!buffer) return;
  std::unique_ptr<TIBSQL> temporary;
  TIBSQL* statement = qRefresh_;
  // The update object's refresh SQL, when it has one, runs in place of qRefresh_.
  if (updateObject_ && !updateObject_->RefreshSQL().isEmpty()) {
    temporary = TemporaryStatement(updateObject_->RefreshSQL());
    statement = temporary.get();
  }
  SetInternalSQLParams(statement, buffer);
  statement->ExecQuery();
  const CursorCloser closer{statement};
  // An executed procedure has its row without a fetch.
  refreshFoundRow_ = statement->SQLType() == SQLExecProcedure || statement->Next();
  if (refreshFoundRow_) {
    const std::size_t savedOffset = RecordHeader(buffer)->SavedOffset;
    FetchRowToBuffer(statement, RecordHeader(buffer)->RecordNumber, buffer);
    // The record keeps its saved offset, and the saved copy becomes the refreshed values.
    if (cachedUpdates_ && savedOffset != NoSavedOffset) {
      RecordHeader(buffer)->SavedOffset = savedOffset;
      WriteCachedRecord(RecordHeader(buffer)->RecordNumber, buffer);
      SaveRecordCopy(buffer);
    }
  }
}

void TIBCustomDataSet::ReloadRecord() {
  Cancel();
  if (IsEmpty() || !CanRefresh()) return;
  Refresh();
  // No row found by the refresh: the whole select runs again.
  if (!refreshFoundRow_) Requery();
}

void TIBCustomDataSet::SetReadValues(const QList<std::pair<QString, QVariant>>& Values) {
  if (State() != dsEdit) IBError(ibceNotEditing, this);
  char* buffer = ActiveBuffer();
  for (const auto& [name, value] : Values) FieldByName(name)->SetAsVariant(value);
  // A memo read gets a blob of its own, which the post compares with the row's.
  FinalizeBlobs(buffer);
  // The values read become the record as it was before the edit.
  CopyRecordBuffer(buffer, oldBuffer_);
  if (cachedUpdates_) SaveRecordCopy(buffer);
  DetachBlobsForEdit(buffer);
  SetModified(false);
}

// ---------------------------------------------------------------------------------------------
// Cached updates

void TIBCustomDataSet::SaveRecordCopy(char* buffer) {
  if (!buffer || RecordHeader(buffer)->RecordNumber < 0) return;
  std::unique_ptr<char[]> scratch(AllocRecordBuffer());
  CopyRecordBuffer(buffer, scratch.get());
  // The copy holds no stream pointers, so saved rows never refer to the edit's streams.
  std::fill_n(BlobSlots(scratch.get()), BlobFieldCount(), nullptr);
  TRecordHeader* header = RecordHeader(buffer);
  // The first save appends a row and records its index in the header, caching the record again;
  // later saves overwrite that row.
  if (header->SavedOffset == NoSavedOffset) {
    const int saved = oldValues_.Count();
    StoreRecord(oldValues_, saved, scratch.get());
    header->SavedOffset = std::size_t(saved);
    WriteCachedRecord(header->RecordNumber, buffer);
  } else {
    StoreRecord(oldValues_, int(header->SavedOffset), scratch.get());
  }
}

void TIBCustomDataSet::RevertCachedRecord(int recordNumber) {
  std::unique_ptr<char[]> current(AllocRecordBuffer()), saved(AllocRecordBuffer());
  ReadCachedRecord(recordNumber, current.get(), false);
  ReadCachedRecord(recordNumber, saved.get(), true);
  TRecordHeader* header = RecordHeader(current.get());
  // A modified record goes back to its saved copy, an inserted one becomes un-inserted and counted
  // deleted, and a deleted one is restored.
  switch (header->CachedUpdateStatus) {
    case cusInserted:
      header->CachedUpdateStatus = cusUninserted;
      ++deletedRecords_;
      break;
    case cusModified: CopyRecordBuffer(saved.get(), current.get()); break;
    case cusDeleted:
      --deletedRecords_;
      CopyRecordBuffer(saved.get(), current.get());
      break;
    default: break;
  }
  // An edit in progress is cancelled before the reverted record is written.
  if (State() == dsEdit || State() == dsInsert || State() == dsSetKey) Cancel();
  WriteCachedRecord(recordNumber, current.get());
  // An un-inserted record leaves the shown records, so the window is rebuilt.
  if (RecordHeader(current.get())->CachedUpdateStatus == cusUninserted) Resync(0);
}

void TIBCustomDataSet::RevertRecord() {
  // Nothing to revert without cached updates or pending changes.
  if (!cachedUpdates_ || !updatesPending_) return;
  const int recordNumber = RecordHeader(RequireRecordBuffer())->RecordNumber;
  RevertCachedRecord(recordNumber);
  // An un-inserted record has left the window already (RevertCachedRecord resynchronised it).
  char* buffer = ActiveRecordBuffer();
  if (buffer && RecordHeader(buffer)->RecordNumber == recordNumber) ReadCachedRecord(recordNumber, buffer, false);
  DataEvent(deRecordChange);
}

void TIBCustomDataSet::CancelUpdates() {
  if (State() == dsEdit || State() == dsInsert) Post();
  if (!cachedUpdates_ || !updatesPending_) return;
  TControlsGuard controls(this);
  const TIBUpdateRecordTypes types = updateRecordTypes_;
  // Only changed records are shown while reverting.
  SetUpdateRecordTypes({cusModified, cusInserted, cusDeleted});
  First();
  while (!Eof()) {
    // A reverted insert becomes un-inserted and hidden, so the cursor is already on the next
    // record without Next.
    if (UpdateStatus() == usInserted) {
      RevertRecord();
    } else {
      RevertRecord();
      Next();
    }
  }
  SetUpdateRecordTypes(types);
  First();
  updatesPending_ = false;
  controls.Enable();
}

// ---------------------------------------------------------------------------------------------
// The published dataset

TIBDataSet::~TIBDataSet() = default;

void TIBDataSet::InternalOpen() {
  ActivateConnection();
  ActivateTransaction();
  // The master's values become parameters before the select opens.
  SetParamsFromMaster();
  TIBCustomDataSet::InternalOpen();
}

void TIBDataSet::SetFiltered(bool value) {
  if (value == Filtered()) return;
  TIBCustomDataSet::SetFiltered(value);
  // An open dataset reopens so that the filter applies.
  if (Active()) {
    Close();
    Open();
  }
}

// ---------------------------------------------------------------------------------------------
// Master link, blob streams and database keys

void TIBCustomDataSet::SetDataSource(TDataSource* value) {
  // A source that leads back to this dataset is refused.
  if (IsLinkedTo(value)) IBError(ibceCircularReference);
  dataLink_->SetDataSource(value);
}

void TIBCustomDataSet::ReopenForMaster() {
  TControlsGuard controls(this);
  TDataSet* master = DataSource() ? DataSource()->DataSet() : nullptr;
  // The dataset does not reopen while the master is setting a key.
  if (master && master->Active() && master->State() != dsSetKey) {
    Close();
    Open();
  }
  controls.Enable();
}

void TIBCustomDataSet::SetParamsFromMaster() {
  if (qSelect_->SQL()->Text().isEmpty()) IBError(ibceEmptyQuery, this);
  if (!prepared_) InternalPrepare();
  TDataSet* master = DataSource() ? DataSource()->DataSet() : nullptr;
  TIBSQLDA* params = qSelect_->Params();
  if (!master) return;
  for (int i = 0; i < params->Count(); ++i) {
    TIBSQLVAR* param = params->Vars(i);
    // Parameters are matched to the master's fields by name; unmatched ones keep their values.
    TField* field = master->FindField(param->Name());
    if (!field) continue;
    if (field->IsNull()) {
      param->SetIsNull(true);
      continue;
    }
    switch (field->DataType()) {
      case ftString: param->SetAsString(field->AsString()); break;
      case ftSmallint:
      case ftWord: param->SetAsShort(qint16(field->AsInteger())); break;
      case ftBoolean: param->SetAsBoolean(field->AsBoolean()); break;
      case ftInteger: param->SetAsLong(field->AsInteger()); break;
      case ftLargeint: param->SetAsInt64(field->AsLargeInt()); break;
      case ftFloat:
      // Currency goes as a double here.
      case ftCurrency: param->SetAsDouble(field->AsFloat()); break;
      case ftBCD: param->SetAsCurrency(field->AsCurrency()); break;
      case ftDate: param->SetAsDate(field->AsDateTime()); break;
      case ftTime: param->SetAsTime(field->AsDateTime()); break;
      case ftDateTime: param->SetAsDateTime(field->AsDateTime()); break;
      case ftBlob:
      case ftMemo: {
        const std::unique_ptr<TStream> stream = master->CreateBlobStream(field, bmRead);
        param->LoadFromStream(*stream);
        break;
      }
      // Any other field type raises.
      default: IBError(ibceNotSupported);
    }
  }
}

std::unique_ptr<TStream> TIBCustomDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  char* buffer = ActiveRecordBuffer();
  auto newStream = [this] {
    blobStreams_.push_back(std::make_unique<TIBBlobStream>());
    blobStreams_.back()->SetMode(bmReadWrite);
    return blobStreams_.back().get();
  };
  // Without a record the stream is in no slot: it starts empty.
  if (!buffer) return std::make_unique<TIBDSBlobStream>(field, newStream(), mode);
  TIBBlobStream*& slot = BlobSlots(buffer)[field->Offset()];
  if (!slot) {
    // Placed first, so the record is cached under its current number.
    PlaceInsertedRecord(buffer);
    slot = newStream();
    slot->SetDatabase(Database());
    slot->SetTransaction(Transaction());
    const int k = MappedColumn(field);
    // A non-null column gives the id of the blob to read.
    if (k >= 1 && !ColumnDescriptor(buffer, k)->IsNull) {
      slot->SetBlobID(Load<ISC_QUAD>(buffer + ColumnDescriptor(buffer, k)->DataOffset));
    }
    if (cachedUpdates_) LoadCachedBlob(slot);
    // Cached again, so the slot's pointer lasts.
    WriteCachedRecord(RecordHeader(buffer)->RecordNumber, buffer);
  }
  return std::make_unique<TIBDSBlobStream>(field, slot, mode);
}

// With cached updates the blob is read at once, opening the database and the transaction for
// the read when they are not.
void TIBCustomDataSet::LoadCachedBlob(TIBBlobStream* stream) {
  const bool connect = !Database()->Connected();
  if (connect) Database()->Open();
  const bool start = !Transaction()->Active();
  if (start) Transaction()->StartTransaction();
  stream->SetPosition(0);
  // Only what this call opened is committed and closed.
  if (start) Transaction()->Commit();
  if (connect) Database()->Close();
}

QVariant TIBCustomDataSet::GetDBKeyHex() const {
  const char* buffer = ActiveRecordBuffer();
  // An empty string without a record.
  return buffer ? DBKeyToHex(RecordHeader(buffer)->DBKey) : QString();
}

// ---------------------------------------------------------------------------------------------
// String field

TIBStringField::TIBStringField(ComponentCore* owner) : TStringField(owner) {}

// On a buffered dataset the record holds the connection's bytes, one per character; any other
// dataset (a memory table) keeps the string field's own UTF-8 text.
int TIBStringField::GetDataSize() const {
  return qobject_cast<TIBCustomDataSet*>(DataSet()) ? Size() + 1 : TStringField::GetDataSize();
}

TIBCustomDataSet* TIBStringField::IBDataSet() const {
  // The cast is kept and redone only when the field moves to another dataset.
  if (DataSet() != boundDataSet_) {
    boundDataSet_ = DataSet();
    ibDataSet_ = qobject_cast<TIBCustomDataSet*>(DataSet());
  }
  return ibDataSet_;
}

bool TIBStringField::GetValue(QString& value) const {
  TIBCustomDataSet* dataSet = IBDataSet();
  if (!dataSet) return TStringField::GetValue(value);
  // A data field reads its bytes where they are, at their stored length.
  if (FieldNo() > 0 && !Transliterate() && !Validating()) return dataSet->ReadFieldText(this, value);
  // Size plus 1 for the terminating zero that ReadFieldValue writes.
  QVarLengthArray<char, 256> scratch(Size() + 1);
  scratch[0] = 0;
  if (!GetData(scratch.data())) return false;
  const qsizetype length = qsizetype(qstrlen(scratch.data()));
  // Translated in place.
  if (Transliterate() && length > 0) DataSet()->Translate(scratch.data(), scratch.data(), false);
  const QByteArray bytes = QByteArray::fromRawData(scratch.data(), length);
  value = dataSet->IBTransliterate() && dataSet->Database() ? dataSet->Database()->TextFromDatabase(bytes)
                                                            : QString::fromUtf8(bytes);
  return true;
}

void TIBStringField::SetAsString(const QString& value) {
  auto* dataSet = qobject_cast<TIBCustomDataSet*>(DataSet());
  if (!dataSet || !dataSet->IBTransliterate() || !dataSet->Database()) {
    // Without a database the text is the program's own: cut at a whole character.
    TStringField::SetAsString(value);
    return;
  }
  const QByteArray converted = dataSet->Database()->TextToDatabase(value);
  // The converted bytes are cut to Size: 12 bytes into a Size of 10 keep 10, zero-terminated by
  // the extra byte.
  QByteArray scratch(Size() + 1, '\0');
  std::memcpy(scratch.data(), converted.constData(), std::size_t(std::min<int>(Size(), int(converted.size()))));
  if (Transliterate()) DataSet()->Translate(scratch.constData(), scratch.data(), true);
  SetData(scratch.constData());
}

}  // namespace ov
