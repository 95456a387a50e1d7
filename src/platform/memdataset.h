// TMemoryData: a dataset whose records live in memory while it is open.
//
// The fields come from FieldDefs (or, when there are none, from the persistent fields). Closing
// the dataset drops its records. Records keep their place: inserting puts the new record before
// the current one (Append: at the end) until SortOnFields reorders them. Bookmarks identify
// records, not positions, so they survive inserts, deletes and sorting. Filtered records and,
// with a master source, records whose DetailFields differ from the master's MasterFields are
// hidden.
#pragma once

#include "platform/dataset.h"

#include <QList>
#include <QString>

#include <memory>
#include <unordered_map>
#include <vector>

namespace ov {

class TFilterExpression;

class TMemoryData : public TDataSet {
  Q_OBJECT
  Q_PROPERTY(ov::TDataSource* MasterSource READ MasterSource WRITE SetMasterSource)
  Q_PROPERTY(QString MasterFields READ MasterFields WRITE SetMasterFields)
  Q_PROPERTY(QString DetailFields READ DetailFields WRITE SetDetailFields)

 public:
  explicit TMemoryData(ComponentCore* owner = nullptr);
  ~TMemoryData() override;

  // The field definitions of another dataset: of its fields when it has any, else its own
  // definitions. The dataset must be closed; its definitions and fields are replaced.
  void CopyStructure(TDataSet* source);
  // Appends the source's records from its first (at most count; 0: all), matching fields by
  // name; the source is left on the record it was on. Answers the records copied.
  int LoadFromDataSet(TDataSet* source, int count = 0);
  // Removes every record.
  void EmptyTable();
  // Reorders the records by the fields (";"-separated); one flag per field, true ascending
  // (missing flags: ascending). Nulls come first. The cursor stays on its record.
  void SortOnFields(const QString& fieldNames, bool caseInsensitive = true, const QList<bool>& ascending = {});

  // Master-detail: the records shown are those whose DetailFields equal the current values of
  // the master's MasterFields; a new record takes those values.
  TDataSource* MasterSource() const { return masterLink_.DataSource(); }
  void SetMasterSource(TDataSource* source);
  const QString& MasterFields() const { return masterLink_.FieldNames(); }
  void SetMasterFields(const QString& names);
  const QString& DetailFields() const { return detailFields_; }
  void SetDetailFields(const QString& names);
  TDataSource* GetDataSource() const override { return masterLink_.DataSource(); }

  bool GetFieldData(TField* field, void* buffer) override;
  using TDataSet::GetFieldData;
  void SetFieldData(TField* field, const void* buffer) override;
  using TDataSet::SetFieldData;
  std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;
  bool BookmarkValid(const TBookmark& bookmark) const override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) const override;
  bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) override;
  QVariant Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields) override;
  void SetFiltered(bool filtered) override;
  void SetFilterText(const QString& text) override;
  void SetFilterOptions(TFilterOptions options) override;
  void SetRecNo(int value) override;
  TUpdateStatus UpdateStatus() const override;
  bool GetCurrentRecord(TRecordBuffer buffer) override;
  void ForEachRecord(const std::function<void()>& visit) override;

 protected:
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  void InternalInitRecord(TRecordBuffer buffer) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  int GetRecordSize() const override { return recordSize_; }
  void GetBookmarkData(TRecordBuffer buffer, void* data) const override;
  void SetBookmarkData(TRecordBuffer buffer, const void* data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) const override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
  void InternalGotoBookmark(const void* bookmark) override;
  void InternalSetToRecord(TRecordBuffer buffer) override;
  void InternalFirst() override { cursor_ = -1; }
  void InternalLast() override { cursor_ = int(view_.size()); }
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return open_; }
  void InternalInitFieldDefs() override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalCancel() override { oldValid_ = false; }
  void InternalEdit() override;
  void InternalInsert() override;
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  void InternalRefresh() override;
  void ClearCalcFields(TRecordBuffer buffer) override;
  int GetRecordCount() const override { return int(view_.size()); }
  int GetRecNo() const override;
  // New records of a detail take the master's values.
  void DoOnNewRecord() override;

 private:
  struct Record;
  struct Header;
  class BlobStream;
  friend class BlobStream;

  static Header* HeaderOf(TRecordBuffer buffer);
  char* DataOf(TRecordBuffer buffer) const;
  char* CalcOf(TRecordBuffer buffer) const;
  // The buffer the state designates for field access (null when none).
  TRecordBuffer RecordBuffer() const;
  void LayOut();
  void DefsFromFields();
  void LoadRecord(const Record& record, TRecordBuffer buffer) const;
  void StoreRecord(TRecordBuffer buffer, Record& record) const;
  Record* RecordOf(qint64 id) const;
  int ViewIndexOf(qint64 id, int hint = -1) const;
  int PhysicalIndexOf(const Record* record) const;
  // Adds a record from the buffer at the place its flag and bookmark give.
  void AddFromBuffer(TRecordBuffer buffer, bool append);
  void InsertIntoView(Record* record, size_t place);
  // Reads the record's values in the filter state while fn runs.
  template <typename Fn>
  auto WithRecord(const Record& record, Fn fn);
  bool IsVisible(const Record& record);
  bool MasterMatches() const;
  bool FilterAccepts() const;
  bool Filtering() const;
  void RebuildView();
  // Rebuilds the view and shows the first record (when open).
  void Reload();
  int FindInView(const QList<TField*>& fields, const QVariantList& keys, TLocateOptions options);
  void MasterChanged();
  void MasterDisabled();
  void ClearRecords();

  std::vector<std::unique_ptr<Record>> records_;  // physical order
  std::vector<Record*> view_;                     // visible records, in physical order
  std::unordered_map<qint64, Record*> byId_;
  qint64 lastId_ = 0;
  int cursor_ = -1;  // index in view_: -1 before the first, view_.size() after the last
  bool open_ = false;
  // Layout: per field definition, the offset of its slot in the data area (a null flag byte,
  // then the value) or, for blob and variant fields, its index among the extra values.
  std::vector<int> offsets_;
  std::vector<int> extras_;
  int dataSize_ = 0;
  int extraCount_ = 0;
  int recordSize_ = 0;
  TRecordBuffer filterBuffer_ = nullptr;
  TRecordBuffer oldBuffer_ = nullptr;
  bool oldValid_ = false;
  std::unique_ptr<TFilterExpression> filterExpression_;
  TMasterDataLink masterLink_;
  QString detailFields_;
};

}  // namespace ov
