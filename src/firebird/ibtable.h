#pragma once
// The buffered dataset over one table or single-table view: catalogue columns and indexes,
// generated statements keyed by the row's database key, ordering, a server filter and a master
// link.

#include <QStringList>
#include <QVariantList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "firebird/ibcustomdataset.h"
#include "platform/datasource.h"
#include "platform/fielddefs.h"

namespace ov {

enum TTableType : unsigned { ttSystem = 1, ttView = 2 };
using TTableTypes = unsigned;
// A row's database key; a key is present when its first byte is not 0.
using TIBDBKey = std::array<std::uint8_t, 8>;

class TIBTable : public TIBCustomDataSet {
  Q_OBJECT
  Q_PROPERTY(int BufferChunks READ BufferChunks WRITE SetBufferChunks)
  Q_PROPERTY(bool CachedUpdates READ CachedUpdates WRITE SetCachedUpdates)
  Q_PROPERTY(bool DefaultIndex READ DefaultIndex WRITE SetDefaultIndex)
  Q_PROPERTY(QString IndexFieldNames READ IndexFieldNames WRITE SetIndexFieldNames)
  Q_PROPERTY(QString IndexName READ IndexName WRITE SetIndexName)
  Q_PROPERTY(QString MasterFields READ MasterFields WRITE SetMasterFields)
  Q_PROPERTY(ov::TDataSource* MasterSource READ MasterSource WRITE SetMasterSource)
  Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
  Q_PROPERTY(bool StoreDefs READ StoreDefs WRITE SetStoreDefs)
  Q_PROPERTY(QString TableName READ TableName WRITE SetTableName)
  Q_PROPERTY(unsigned TableTypes READ TableTypes WRITE SetTableTypes)
  Q_PROPERTY(bool UniDirectional READ UniDirectional WRITE SetUniDirectional)
  Q_PROPERTY(ov::TIBDataSetUpdateObject* UpdateObject READ UpdateObject WRITE SetUpdateObject)

 public:
  explicit TIBTable(ComponentCore* owner = nullptr);
  ~TIBTable() override;

  const QString& TableName() const { return tableName_; }
  // Only while inactive; a new name empties the statements and the ordering.
  void SetTableName(const QString& value);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  bool DefaultIndex() const { return defaultIndex_; }
  void SetDefaultIndex(bool value) { defaultIndex_ = value; }
  bool StoreDefs() const { return storeDefs_; }
  void SetStoreDefs(bool value) { storeDefs_ = value; }
  TTableTypes TableTypes() const { return tableTypes_; }
  void SetTableTypes(TTableTypes value) { tableTypes_ = value; }
  TIndexDefs& IndexDefs() { return indexDefs_; }
  void SetIndexDefs(const TIndexDefs& value) { indexDefs_.Assign(value); }
  // Fields of the primary-key index, ";"-separated, from the last index read.
  const QString& PrimaryIndexFields() const { return primaryIndexFields_; }
  // The statements are generated again at the next open.
  bool StatementsStale() const { return statementsStale_; }

  // Ordering: an index name, or a ";"-separated list of fields.
  QString IndexName() const { return orderIsFieldList_ ? QString() : orderText_; }
  void SetIndexName(const QString& value) { SetIndex(value, false); }
  QString IndexFieldNames() const { return orderIsFieldList_ ? orderText_ : QString(); }
  void SetIndexFieldNames(const QString& value) { SetIndex(value, !value.isEmpty()); }
  // Reopens for the current ordering settings, returning to the current record.
  void SwitchToIndex();

  // The master whose current record restricts the rows, and its fields that the detail fields
  // of the ordering index (or the primary key) must equal.
  TDataSource* MasterSource() const { return masterLink_->DataSource(); }
  void SetMasterSource(TDataSource* value);
  const QString& MasterFields() const { return masterLink_->FieldNames(); }
  void SetMasterFields(const QString& value);
  TDataSource* GetDataSource() const override { return MasterSource(); }
  virtual void GetDetailLinkFields(QList<TField*>& masterFields, QList<TField*>& detailFields);
  // The table's field named by item i of the ordering's field list (its last item beyond it).
  TField* IndexField(int i) const;

  // The active record's database key (first byte 0 without one) and the search for a key from
  // the first record; both need the table active.
  TIBDBKey CurrentDBKey() const;
  bool GotoDBKey(const TIBDBKey& key);
  // Statements generated again, the cursor reopened and the current record found again.
  void ReopenKeepingRecord();

  void InitFieldDefs() override;
  void UpdateIndexDefs() override;
  void DataEvent(TDataEvent event, TDataEventInfo info = {}) override;
  void SetFiltered(bool value) override;
  void SetFilterOptions(TFilterOptions options) override;
  void SetFilterText(const QString& text) override;
  // Refreshes by database key, else by primary key, else by all fields.
  void RefreshCurrentRow() override;

 protected:
  // Runs in an open that generated the statements, before the select runs.
  virtual void StatementsGenerated() {}
  void InternalOpen() override;
  void InternalClose() override;
  void InternalRefresh() override;
  // A posted new row is re-read when posting did not give it its database key.
  void InternalPost() override;
  void DoOnNewRecord() override;
  bool GetCanModify() const override;
  // Whether the generated update writes the column of the definition.
  static bool Writes(const TFieldDef* def);

 private:
  void SetIndex(const QString& value, bool fieldList);
  int Dialect() const;
  QString Quoted(const QString& name) const;
  QString QuotedFieldList(const QString& names) const;
  // The table name as the catalogue stores it.
  QString CatalogueName() const;
  // What the catalogue says of the table: the rows of its columns, of its index segments and of
  // its relation (null as null; a blob only tells it is there: 1).
  struct TCatalogue {
    std::vector<QVariantList> columns, indexes, relation;
  };
  // The table's catalogue rows, read at the first use on the connection with :NAME = the table's
  // catalogue name in the database's private transaction and kept for the connection (kind
  // "tabla ib"); a name without columns is no table and keeps nothing (no rows).
  const TCatalogue& Catalogue();
  bool IsUpdatable();
  QString SelectAll() const;
  void GenerateSelectSQL();
  void GenerateUpdateStatements();
  void CopyMasterValuesToParams();
  void MasterChanged();
  void MasterDisabled();
  void ReopenCursor();

  QString tableName_;
  bool readOnly_ = false;
  bool defaultIndex_ = true;
  bool storeDefs_ = false;
  TTableTypes tableTypes_ = 0;
  TIndexDefs indexDefs_;
  QString orderText_;
  bool orderIsFieldList_ = false;
  std::unique_ptr<TMasterDataLink> masterLink_;
  QString primaryIndexFields_;
  bool statementsStale_ = true;
  bool switchingIndex_ = false;
  QStringList refreshByKeySQL_;
  QStringList refreshByPrimaryKeySQL_;
  QStringList refreshByAllFieldsSQL_;
};

}  // namespace ov
