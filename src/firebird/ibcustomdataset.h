#pragma once
// The buffered dataset over one Firebird SELECT: record buffers, the record caches, the dataset
// classes, the key generator and the update-object hook.

#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "firebird/ibdatabase.h"
#include "firebird/ibfields.h"
#include "firebird/ibheader.h"
#include "firebird/ibsql.h"
#include "platform/dataset.h"
#include "platform/guards.h"

namespace ov {

// Status of a record in the cache as cached updates see it.
enum TCachedUpdateStatus : std::uint8_t { cusUnmodified, cusModified, cusInserted, cusDeleted, cusUninserted };

// A set of cached statuses: which records navigation shows.
class TIBUpdateRecordTypes {
 public:
  constexpr TIBUpdateRecordTypes() = default;
  constexpr TIBUpdateRecordTypes(std::initializer_list<TCachedUpdateStatus> statuses) {
    for (TCachedUpdateStatus s : statuses) bits_ |= Bit(s);
  }
  constexpr bool Contains(TCachedUpdateStatus s) const { return (bits_ & Bit(s)) != 0; }
  constexpr bool operator==(const TIBUpdateRecordTypes&) const = default;

 private:
  static constexpr std::uint8_t Bit(TCachedUpdateStatus s) { return std::uint8_t(1u << s); }
  std::uint8_t bits_ = 0;
};

// Record buffer. Every buffer (window buffers, model buffer, old buffer) has one size and this
// layout: the header, one descriptor per select column, the column data, the area of the
// calculated fields, then one blob-stream pointer per blob field. The caches keep rows in a
// compact form and expand a row into this layout when it becomes a buffer.
struct TRecordHeader {
  std::int32_t BookmarkFlag;  // TBookmarkFlag: current, before-first, after-last, inserted
  std::int16_t ColumnCount;
  std::int32_t RecordNumber;  // 0-based place in the record cache; -1 while not placed
  TCachedUpdateStatus CachedUpdateStatus;
  std::int32_t UpdateStatus;  // TUpdateStatus
  std::size_t SavedOffset;    // place of the saved copy in the old-values cache
  std::uint8_t DBKey[8];      // the row's database key, all zero without one
};

constexpr std::size_t NoSavedOffset = ~std::size_t(0);

// Descriptor of one column of a record (numbered from 1).
struct TColumnDescriptor {
  std::int16_t SQLType;  // type code without the nullable bit
  std::int16_t Scale;
  bool Nullable;
  bool IsNull;
  std::int16_t DataSize;    // bytes reserved for the value
  std::int16_t DataLength;  // bytes in use (text length of CHAR and VARCHAR)
  std::int32_t DataOffset;  // from the start of the record buffer
};

// Bytes of the header and the descriptors of a record with the given column count.
constexpr std::size_t RecordHeaderLength(int columns) {
  return sizeof(TRecordHeader) + std::size_t(columns) * sizeof(TColumnDescriptor);
}

inline TRecordHeader* RecordHeader(char* buffer) { return reinterpret_cast<TRecordHeader*>(buffer); }
inline const TRecordHeader* RecordHeader(const char* buffer) { return reinterpret_cast<const TRecordHeader*>(buffer); }
// Descriptor of column j (1-based).
inline TColumnDescriptor* ColumnDescriptor(char* buffer, int j) {
  return reinterpret_cast<TColumnDescriptor*>(buffer + sizeof(TRecordHeader)) + (j - 1);
}
inline const TColumnDescriptor* ColumnDescriptor(const char* buffer, int j) {
  return reinterpret_cast<const TColumnDescriptor*>(buffer + sizeof(TRecordHeader)) + (j - 1);
}

// The record cache: rows stored one after another in chunks of memory that never move (a row
// never straddles two chunks), and where each row starts, by its number. What a row holds is the
// dataset's business; each row may carry the place of a saved copy of it. Each new chunk is twice
// the size of the one before up to the largest size, so that small results stay small.
class TRecordCache {
 public:
  TRecordCache() = default;
  TRecordCache(const TRecordCache&) = delete;
  TRecordCache& operator=(const TRecordCache&) = delete;

  // Size of the first chunk allocated from now on; a larger row gets a chunk of its own size.
  void SetChunkSize(std::size_t size) { chunkSize_ = size; }
  // Room for size bytes after the last row stored; Commit then keeps the bytes up to end.
  char* Reserve(std::size_t size);
  void Commit(const char* end);
  // Row n starts at row from now on (n may be Count(): a new row).
  void SetRow(int n, char* row, std::size_t savedOffset);
  int Count() const { return int(rows_.size()); }
  const char* Row(int n) const { return rows_[std::size_t(n)]; }
  char* Row(int n) { return rows_[std::size_t(n)]; }
  std::size_t SavedOffset(int n) const {
    return std::size_t(n) < savedOffsets_.size() ? savedOffsets_[std::size_t(n)] : ~std::size_t(0);
  }
  // Forgets every row, keeping the first keptChunks chunks for the rows to come.
  void Clear(std::size_t keptChunks);

 private:
  struct TChunkFree {
    std::size_t size;
    void operator()(char* bytes) const;
  };
  struct TChunk {
    std::unique_ptr<char[], TChunkFree> bytes;
    std::size_t size = 0;
  };
  static TChunk NewChunk(std::size_t size);
  std::vector<TChunk> chunks_;
  std::size_t chunkSize_ = 64 * 1024;
  std::size_t current_ = 0;  // the chunk being filled (chunks_.size() when none)
  std::size_t used_ = 0;     // bytes used in it
  std::vector<char*> rows_;
  std::vector<std::size_t> savedOffsets_;  // only as long as the last row that has a saved copy
};

class TDicInterno;
class TIBCustomDataSet;
class TIBBlobStream;

// String field of a buffered dataset: its record-buffer bytes are in the database's character
// set and convert to and from the program's text here (when the dataset's IBTransliterate is on).
class TIBStringField : public TStringField {
  Q_OBJECT
 public:
  explicit TIBStringField(ComponentCore* owner = nullptr);
  bool GetValue(QString& value) const override;
  void SetAsString(const QString& value) override;

 protected:
  int GetDataSize() const override;
  void CheckTypeSize(int) const override {}

 private:
  // The field's buffered dataset, looked up once per dataset the field belongs to.
  TIBCustomDataSet* IBDataSet() const;
  mutable TDataSet* boundDataSet_ = nullptr;
  mutable TIBCustomDataSet* ibDataSet_ = nullptr;
};

enum TUpdateKind { ukModify, ukInsert, ukDelete };
enum TIBUpdateAction { uaFail, uaAbort, uaSkip, uaRetry, uaApply, uaApplied };

using TIBUpdateErrorEvent =
    std::function<void(TDataSet* dataSet, EDatabaseError& error, TUpdateKind kind, TIBUpdateAction& action)>;
using TIBUpdateRecordEvent = std::function<void(TDataSet* dataSet, TUpdateKind kind, TIBUpdateAction& action)>;
// Events relayed from the dataset's link to its database and transaction; sender is the link.
using TIBLinkEvent = std::function<void(TIBBase* sender)>;

// Alternative source of a dataset's update statements. No concrete kind exists in the system;
// every path that consults one stays inactive unless one is assigned.
class TIBDataSetUpdateObject : public TComponent {
  Q_OBJECT
  Q_PROPERTY(QStringList RefreshSQL READ RefreshSQL WRITE SetRefreshSQL)

 public:
  explicit TIBDataSetUpdateObject(ComponentCore* owner = nullptr) : TComponent(owner) {}

  const QStringList& RefreshSQL() const { return refreshSQL_; }
  void SetRefreshSQL(const QStringList& lines) { refreshSQL_ = lines; }

  virtual TDataSet* GetDataSet() const = 0;
  virtual void SetDataSet(TDataSet* dataSet) = 0;
  // Runs the statement of the kind with the record buffer's values.
  virtual void Apply(TUpdateKind kind, const char* buffer) = 0;
  virtual QStringList GetSQL(TUpdateKind kind) const = 0;

 private:
  QStringList refreshSQL_;
};

enum TIBGeneratorApplyOnEvent { gaeOnNewRecord, gaeOnPostRecord };

// Fills a key field of its dataset from a Firebird generator, on a new record or when posting.
class TIBGenerator : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Generator READ Generator WRITE SetGenerator)
  Q_PROPERTY(QString Field READ Field WRITE SetField)
  Q_PROPERTY(int Increment READ Increment WRITE SetIncrement)
  Q_PROPERTY(int ApplyOnEvent READ ApplyOnEventValue WRITE SetApplyOnEventValue)

 public:
  explicit TIBGenerator(TIBCustomDataSet* owner) : owner_(owner) {}

  const QString& Generator() const { return generator_; }
  void SetGenerator(const QString& value) { generator_ = value; }
  const QString& Field() const { return field_; }
  void SetField(const QString& value) { field_ = value; }
  int Increment() const { return increment_; }
  // Raises "A Generator Increment cannot be negative" for a value below 0.
  void SetIncrement(int value);
  TIBGeneratorApplyOnEvent ApplyOnEvent() const { return applyOnEvent_; }
  void SetApplyOnEvent(TIBGeneratorApplyOnEvent value) { applyOnEvent_ = value; }

  // The generator's next value (64-bit), taken in the given transaction (started when inactive
  // and left active).
  qint64 GetNextValue(TIBDatabase* database, TIBTransaction* transaction) const;
  // Gives the field its next value when generator and field are named and the field is null.
  void Apply();

 private:
  int ApplyOnEventValue() const { return applyOnEvent_; }
  void SetApplyOnEventValue(int value) { applyOnEvent_ = TIBGeneratorApplyOnEvent(value); }

  TIBCustomDataSet* owner_;
  TIBGeneratorApplyOnEvent applyOnEvent_ = gaeOnNewRecord;
  QString field_;
  QString generator_;
  int increment_ = 1;
};

// The scrollable buffered dataset over one SELECT. Every fetched row stays in the record cache, so
// scrolling back, bookmarks and RecNo never re-read the server; rows are fetched only when
// navigation reaches them.
class TIBCustomDataSet : public TDataSet {
  Q_OBJECT
  Q_PROPERTY(ov::TIBDatabase* Database READ Database WRITE SetDatabase)
  Q_PROPERTY(ov::TIBTransaction* Transaction READ Transaction WRITE SetTransaction)
  Q_PROPERTY(bool ForcedRefresh READ ForcedRefresh WRITE SetForcedRefresh)
  Q_PROPERTY(int Level READ Level WRITE SetLevel)
  Q_PROPERTY(int Zone READ Zone WRITE SetZone)
  Q_PROPERTY(bool IBTransliterate READ IBTransliterate WRITE SetIBTransliterate)

 public:
  explicit TIBCustomDataSet(ComponentCore* owner = nullptr);
  ~TIBCustomDataSet() override;

  // Link to the database and the transaction.
  TIBBase* Base() const { return base_.get(); }
  TIBDatabase* Database() const;
  void SetDatabase(TIBDatabase* value);
  TIBTransaction* Transaction() const;
  void SetTransaction(TIBTransaction* value);

  // Whether each post re-reads the row: set when the server computes or defaults columns.
  bool NeedsRefresh() const { return needsRefresh_; }
  void SetNeedsRefresh(bool value) { needsRefresh_ = value; }
  bool ForcedRefresh() const { return forcedRefresh_; }
  void SetForcedRefresh(bool value) { forcedRefresh_ = value; }
  int BufferChunks() const { return bufferChunks_; }
  void SetBufferChunks(int value) { bufferChunks_ = value <= 0 ? 1000 : value; }
  bool CachedUpdates() const { return cachedUpdates_; }
  void SetCachedUpdates(bool value);
  bool UniDirectional() const { return uniDirectional_; }
  void SetUniDirectional(bool value);
  bool ParamCheck() const { return paramCheck_; }
  void SetParamCheck(bool value) { paramCheck_ = value; }
  TIBGenerator* GeneratorField() const { return generatorField_.get(); }
  TIBDataSetUpdateObject* UpdateObject() const { return updateObject_; }
  // Links both ways: the object's dataset becomes this one; the object this dataset had before
  // is unlinked from it.
  void SetUpdateObject(TIBDataSetUpdateObject* value);
  bool UpdatesPending() const { return updatesPending_; }
  TIBUpdateRecordTypes UpdateRecordTypes() const { return updateRecordTypes_; }
  void SetUpdateRecordTypes(TIBUpdateRecordTypes value);

  // Statements: the select's lines and the four update statements' lines.
  QStringList SelectSQL() const;
  void SetSelectSQL(const QStringList& lines);
  QStringList InsertSQL() const;
  void SetInsertSQL(const QStringList& lines);
  QStringList ModifySQL() const;
  void SetModifySQL(const QStringList& lines);
  QStringList DeleteSQL() const;
  void SetDeleteSQL(const QStringList& lines);
  QStringList RefreshSQL() const;
  void SetRefreshSQL(const QStringList& lines);
  TIBSQL* QSelect() const { return qSelect_; }
  TIBSQL* QInsert() const { return qInsert_; }
  TIBSQL* QModify() const { return qModify_; }
  TIBSQL* QDelete() const { return qDelete_; }
  TIBSQL* QRefresh() const { return qRefresh_; }

  void Prepare() { InternalPrepare(); }
  bool Prepared() const { return prepared_; }
  // The select's parameters (prepares first) and statement type.
  TIBSQLDA* Params();
  TIBSQLTypes StatementType() const;
  void BatchInput(TIBBatchInput& reader);
  void BatchOutput(TIBBatchOutput& writer);

  // Application extensions.
  // The dictionary entry that describes the dataset (not owned; the dataset never uses it).
  TDicInterno* Dictionary() const { return dictionary_; }
  virtual void SetDictionary(TDicInterno* dictionary);
  QStringList& PrimaryKeyFields() { return primaryKeyFields_; }
  int Level() const { return level_; }
  void SetLevel(int value) { level_ = value; }
  int Zone() const { return zone_; }
  void SetZone(int value) { zone_ = value; }
  bool IBTransliterate() const { return ibTransliterate_; }
  void SetIBTransliterate(bool value) { ibTransliterate_ = value; }
  // The active record's database key as text; empty without an active record or a key.
  virtual QVariant GetDBKeyHex() const;

  // Master data source whose current record supplies the select's parameters.
  TDataSource* GetDataSource() const override { return dataLink_->DataSource(); }
  void SetDataSource(TDataSource* value);
  // Closes and opens the dataset for its master's current record.
  void ReopenForMaster();
  std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;

  // Editing checks and row statements.
  bool CanEdit() const;
  bool CanInsert() const;
  bool CanDelete() const;
  bool CanRefresh() const;
  void RecordModified(bool value);
  virtual void RefreshCurrentRow();
  // Gives up the edit and reads the record again as the database holds it now; when the record
  // is gone (another user deleted it), the whole result is read again.
  void ReloadRecord();
  // In an edit: the fields named in Values take them as the values read (an edit carried over
  // from an earlier read of the record, such as one kept across a lost connection), so that the
  // post writes only while the row still holds them and Cancel goes back to them.
  void SetReadValues(const QList<std::pair<QString, QVariant>>& Values);
  // Whether the blob field of the current record (with OldValue: as read) is null or its content
  // is in memory, so that reading it asks the server nothing.
  bool BlobHeld(const TField* field, bool OldValue = false) const;
  // Whether the blob field's content was written in the current record and not stored yet.
  bool BlobWritten(const TField* field) const;
  void RevertRecord();
  void CancelUpdates();
  void Requery();
  // Whether the database still holds the rows the dataset read: its select, run again in its
  // transaction, gives the same rows with the same values (what was read of a record being
  // edited; blobs by id), in any order. Rows not fetched yet are fetched first.
  bool RowsAsRead();

  // Dataset base overrides that are public there.
  bool BookmarkValid(const TBookmark& bookmark) const override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) const override;
  bool GetCurrentRecord(TRecordBuffer buffer) override;
  void ForEachRecord(const std::function<void()>& visit) override;
  using TDataSet::GetFieldData;
  using TDataSet::SetFieldData;
  bool GetFieldData(TField* field, void* buffer) override;
  void SetFieldData(TField* field, const void* buffer) override;
  bool IsSequenced() const override;
  bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) override;
  QVariant Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields) override;
  TUpdateStatus UpdateStatus() const override;
  void SetRecNo(int value) override;

  // The record the field access works on in the current state; null when there is none.
  char* ActiveRecordBuffer() const;
  // The record as read while the current one is edited, else the current one.
  char* OldValueBuffer() const;
  TIBBlobStream* BlobSlot(const char* buffer, const TField* field) const;
  // The active record buffer; raises when there is none (closed, or empty in browse).
  char* RequireRecordBuffer() const;
  // Size of one record buffer.
  std::size_t RecordBufferSize() const { return recordBufferSize_; }
  // The text of a string data field straight from the active record; false when null.
  bool ReadFieldText(const TField* field, QString& value) const;

  TIBLinkEvent BeforeDatabaseDisconnect;
  TIBLinkEvent AfterDatabaseDisconnect;
  TIBLinkEvent DatabaseFree;
  TIBLinkEvent BeforeTransactionEnd;
  TIBLinkEvent AfterTransactionEnd;
  TIBLinkEvent TransactionFree;
  TIBUpdateErrorEvent OnUpdateError;
  TIBUpdateRecordEvent OnUpdateRecord;
  // The datasets that show rows a delete of the current record removes with it (a document's
  // lines): the delete runs only while each still holds the rows it read, else it raises
  // EIBRecordChanged.
  std::function<std::vector<TIBCustomDataSet*>()> RowsDeletedWithRecord;

 protected:
  // Connection, transaction and preparation.
  void ActivateConnection();
  bool ActivateTransaction();
  void DeactivateTransaction();
  void CheckDatasetClosed() const;
  void InternalPrepare();
  void InternalUnprepare();
  void InternalExecute();
  void Disconnect();

  // Record buffers and caches.
  void FetchRowToBuffer(TIBSQL* statement, int recordNumber, char* buffer);
  void ReadCachedRecord(int recordNumber, char* buffer, bool saved);
  void WriteCachedRecord(int recordNumber, const char* buffer);
  void CopyRecordBuffer(const char* source, char* destination) const;
  bool IsRecordVisible(const char* buffer) const;
  bool IsVisible(TCachedUpdateStatus cached, int update) const;
  // The 1-based select column of a data field; 0 when it has none.
  int MappedColumn(const TField* field) const;
  const TColumnDescriptor* FieldColumn(const char* record, const TField* field) const;
  static int TextLength(const TColumnDescriptor& column, const TField* field);
  // The blob-stream slots of a record buffer (slot i: the blob field whose Offset is i) and the
  // list that owns every blob stream of the dataset until it closes.
  TIBBlobStream** BlobSlots(char* buffer) const;
  std::vector<std::unique_ptr<TIBBlobStream>>& BlobStreams() { return blobStreams_; }
  void ClearBlobCache();
  // Closes the select and lets go of the rows, the buffers and the default fields.
  void ReleaseCursor();

  // Field values in and out of the active record buffer.
  bool ReadFieldValue(TField* field, void* buffer);
  void WriteFieldValue(TField* field, const void* buffer);

  // Row statements.
  void PostRecordRow(TIBSQL* statement, char* buffer);
  void DeleteRecordRow(char* buffer);
  void PostModifiedRow(char* buffer);
  void DeleteShownRow(char* buffer);
  void RunRowStatement(TIBSQL* statement, const char* buffer);
  int ParamColumn(const QString& param) const;
  static bool ColumnChanged(const char* before, const char* after, int j);
  static QByteArray RowValues(const char* buffer, int columns);
  std::unique_ptr<TIBSQL> TemporaryStatement(const QStringList& lines);
  void SetInternalSQLParams(TIBSQL* statement, const char* buffer);
  void SaveRecordCopy(char* buffer);
  void RevertCachedRecord(int recordNumber);
  void PlaceInsertedRecord(char* buffer);
  void CheckEditState();
  // The master's same-named field values into the select's parameters.
  virtual void SetParamsFromMaster();

  // Dataset base contract.
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  void GetBookmarkData(TRecordBuffer buffer, void* data) const override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) const override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
  void SetBookmarkData(TRecordBuffer buffer, const void* data) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  int GetRecordSize() const override;
  int GetRecordCount() const override;
  int GetRecNo() const override;
  void ClearCalcFields(TRecordBuffer buffer) override;
  void InitRecord(TRecordBuffer buffer) override;
  void InternalInitRecord(TRecordBuffer buffer) override;
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  void InternalCancel() override;
  void InternalClose() override;
  void InternalDelete() override;
  void InternalFirst() override;
  void InternalGotoBookmark(const void* bookmark) override;
  void InternalInitFieldDefs() override;
  void InternalInsert() override;
  void InternalLast() override;
  void InternalOpen() override;
  void InternalPost() override;
  void InternalRefresh() override;
  void InternalSetToRecord(TRecordBuffer buffer) override;
  bool IsCursorOpen() const override { return open_; }
  bool GetCanModify() const override;
  TFieldClass GetFieldClass(TFieldType type) const override;
  void DoBeforeDelete() override;
  void DoBeforeEdit() override;
  void DoBeforeInsert() override;
  void DoAfterInsert() override;
  void DoBeforePost() override;

  virtual bool InternalLocate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options);

  // A transaction the dataset starts for one step (connecting first). End() ends it as the
  // dataset ends its transactions; when the step (or that end) fails it is rolled back instead.
  class TransactionScope : public TScopeGuard {
   public:
    explicit TransactionScope(TIBCustomDataSet& dataSet);
    ~TransactionScope();
    void End();

   private:
    TIBCustomDataSet& dataSet_;
    bool started_ = false;
  };

 private:
  TGetResult GetRecordUnfiltered(char* buffer, TGetMode mode);
  TGetResult GetCurrentUnfiltered(char* buffer);
  TGetResult GetNextUnfiltered(char* buffer);
  TGetResult GetPriorUnfiltered(char* buffer);
  TGetResult SkipInvisibleRecords(char* buffer, TGetMode mode);
  bool FetchNextRow(char* buffer);
  void FetchRemainingRows();
  // The compact rows of the caches (see the .cpp).
  struct TCachedColumn;
  void LayOutCachedRows();
  int CacheIndex(int recordNumber) const { return uniDirectional_ ? recordNumber % 2 : recordNumber; }
  void StoreFetchedRow(int recordNumber);
  void StoreRecord(TRecordCache& cache, int n, const char* buffer);
  void ExpandRow(const TRecordCache& cache, int n, char* buffer, int recordNumber) const;
  const char* RowEnd(const char* row) const;
  void StatementSQLChanging();
  void SetStatementSQL(TIBSQL* statement, const QStringList& lines);
  TIBSQL* CreateStatement(bool transliterate);
  void SetColumnParam(TIBSQLVAR* param, const char* source, const TColumnDescriptor& column);
  void ReadColumn(TIBSQLVAR* var, char* buffer, TColumnDescriptor& column, bool layout);
  void StoreColumnValue(TField* field, char* record, TColumnDescriptor& column, const char* value);
  void FinalizeBlobs(char* buffer);
  void DetachBlobsForEdit(char* buffer);
  void LoadCachedBlob(TIBBlobStream* stream);
  bool UpdateObjectHasSQL(TUpdateKind kind) const;
  bool CachedEditAllowed() const;
  bool OtherDataSetOpen(TIBTransaction* transaction) const;
  void DoBeforeDatabaseDisconnect(TIBBase* sender);
  void DoBeforeTransactionEnd(TIBBase* sender);

  std::unique_ptr<TIBGenerator> generatorField_;
  bool needsRefresh_ = false;
  bool forcedRefresh_ = false;
  bool didActivate_ = false;
  std::unique_ptr<TIBBase> base_;
  std::size_t blobSlotsOffset_ = 0;
  std::vector<std::unique_ptr<TIBBlobStream>> blobStreams_;
  int bufferChunks_ = 1000;
  TRecordCache records_;
  TRecordCache oldValues_;
  std::vector<TCachedColumn> cachedColumns_;
  std::size_t rowPrefixSize_ = 0;  // a row's status byte, null bitmap and database key
  std::size_t largestRow_ = 0;
  bool hasDBKey_ = false;
  std::int32_t uniDirectionalRecords_[2] = {-1, -1};  // the record in each of the two rows
  char* filterBuffer_ = nullptr;
  bool cachedUpdates_ = false;
  std::size_t calcFieldsOffset_ = 0;
  int currentRecord_ = -1;
  // The record a new record was inserted before (-1: at the end or into an empty set): a cancel
  // goes back to it, though a value set meanwhile gave the buffer the new record's number.
  int insertedBefore_ = -1;
  int deletedRecords_ = 0;
  std::unique_ptr<char[]> modelBuffer_;
  char* oldBuffer_ = nullptr;
  bool refreshFoundRow_ = false;  // whether the last RefreshCurrentRow found its row
  bool open_ = false;
  bool prepared_ = false;
  TIBSQL* qDelete_ = nullptr;
  TIBSQL* qInsert_ = nullptr;
  TIBSQL* qRefresh_ = nullptr;
  TIBSQL* qSelect_ = nullptr;
  TIBSQL* qModify_ = nullptr;
  std::size_t recordBufferSize_ = 0;
  int recordCount_ = 0;
  std::size_t recordSize_ = 0;
  bool uniDirectional_ = false;
  QPointer<TIBDataSetUpdateObject> updateObject_;  // not owned; clears itself when freed
  bool paramCheck_ = true;
  bool updatesPending_ = false;
  TIBUpdateRecordTypes updateRecordTypes_{cusUnmodified, cusModified, cusInserted};
  std::vector<int> mappedFieldPosition_;
  TDicInterno* dictionary_ = nullptr;
  QStringList primaryKeyFields_;
  int level_ = -1;
  int zone_ = -1;
  bool ibTransliterate_ = true;
  std::unique_ptr<TIBDataLink> dataLink_ = std::make_unique<TIBDataLink>(this);
};

// The published dataset component the forms fill with SQL.
class TIBDataSet : public TIBCustomDataSet {
  Q_OBJECT
  Q_PROPERTY(int BufferChunks READ BufferChunks WRITE SetBufferChunks)
  Q_PROPERTY(bool CachedUpdates READ CachedUpdates WRITE SetCachedUpdates)
  Q_PROPERTY(QStringList DeleteSQL READ DeleteSQL WRITE SetDeleteSQL)
  Q_PROPERTY(QStringList InsertSQL READ InsertSQL WRITE SetInsertSQL)
  Q_PROPERTY(QStringList RefreshSQL READ RefreshSQL WRITE SetRefreshSQL)
  Q_PROPERTY(QStringList SelectSQL READ SelectSQL WRITE SetSelectSQL)
  Q_PROPERTY(QStringList ModifySQL READ ModifySQL WRITE SetModifySQL)
  Q_PROPERTY(ov::TIBGenerator* GeneratorField READ GeneratorField)
  Q_PROPERTY(bool ParamCheck READ ParamCheck WRITE SetParamCheck)
  Q_PROPERTY(bool UniDirectional READ UniDirectional WRITE SetUniDirectional)
  Q_PROPERTY(ov::TDataSource* DataSource READ GetDataSource WRITE SetDataSource)

 public:
  explicit TIBDataSet(ComponentCore* owner = nullptr) : TIBCustomDataSet(owner) {}
  ~TIBDataSet() override;

  // Runs a select statement that is not a query (an update, a procedure call).
  void ExecSQL() { InternalExecute(); }
  void SetFiltered(bool value) override;

 protected:
  void InternalOpen() override;
};

}  // namespace ov
