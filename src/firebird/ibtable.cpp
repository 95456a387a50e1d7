/*
 * Reads a table's columns, index segments and relation flags from the system catalogue and caches
 * them per connection. It turns them into field definitions, index definitions, and generated
 * select, insert, update, delete and refresh statements that find a row by its database key.
 * Setters for the name, ordering, filter and master link mark the statements stale, either through
 * dePropertyChange in DataEvent or by setting statementsStale_ directly. InternalOpen then
 * regenerates them before opening the cursor. ReopenKeepingRecord and InternalRefresh save the
 * current key, reopen the cursor and scan from the first record to find it again.
 */
#include "firebird/ibtable.h"

#include <QScopedValueRollback>

#include <cstring>

#include "firebird/ib.h"
#include "firebird/ibutils.h"
#include "platform/guards.h"

namespace ov {

namespace {

// Columns come in position order, and each row yields by index: 0 name, 1 computed source
// (non-null for computed columns), 2 default, 3 null flag, 4 length, 5 scale, 6 type, 7 sub-type,
// which are the indexes InitFieldDefs reads. The column's own default and null flag win over its
// domain's.
const char* const kColumnsSQL =
    "Select R.RDB$FIELD_NAME, F.RDB$COMPUTED_BLR, coalesce(R.RDB$DEFAULT_VALUE, F.RDB$DEFAULT_VALUE), "
    "coalesce(R.RDB$NULL_FLAG, F.RDB$NULL_FLAG), F.RDB$FIELD_LENGTH, F.RDB$FIELD_SCALE, F.RDB$FIELD_TYPE, "
    "F.RDB$FIELD_SUB_TYPE from RDB$RELATION_FIELDS R, RDB$FIELDS F where R.RDB$RELATION_NAME = :NAME "
    "and R.RDB$FIELD_SOURCE = F.RDB$FIELD_NAME order by R.RDB$FIELD_POSITION";

// One row per index segment, the segments of an index together and in order.
const char* const kIndexesSQL =
    "Select I.RDB$INDEX_NAME, I.RDB$UNIQUE_FLAG, I.RDB$INDEX_TYPE, S.RDB$FIELD_NAME, R.RDB$CONSTRAINT_TYPE "
    "from RDB$INDICES I join RDB$INDEX_SEGMENTS S on I.RDB$INDEX_NAME = S.RDB$INDEX_NAME "
    "left join RDB$RELATION_CONSTRAINTS R on I.RDB$INDEX_NAME = R.RDB$INDEX_NAME "
    "where I.RDB$RELATION_NAME = :NAME order by I.RDB$INDEX_NAME, S.RDB$FIELD_POSITION";

// The system flag and database key length that IsUpdatable checks.
const char* const kRelationSQL =
    "Select RDB$SYSTEM_FLAG, RDB$DBKEY_LENGTH from RDB$RELATIONS where RDB$RELATION_NAME = :NAME";

// Shared by the delete, update and key-refresh statements; the parameter name matches the alias
// SelectAll gives RDB$DB_KEY.
const char* const kDBKeyCondition = " where RDB$DB_KEY = :IB_INTERNAL_DBKEY";

// Precision is non-zero only for ftBCD results.
struct TCatalogueType {
  TFieldType type;
  int precision;
};

// Field type of a catalogue column type and scale.
TCatalogueType CatalogueFieldType(int type, int scale, int subType) {
  // Scaled integer codes give ftBCD while the scale keeps at most four decimals, else ftFloat. For
  // example, code 8 with scale -2 gives ftBCD precision 9, and with scale -6 gives ftFloat; code 7
  // with any non-zero scale gives ftBCD precision 4. Unlisted codes give ftUnknown, which Writes
  // excludes from generated statements.
  switch (type) {
    case 7: return scale == 0 ? TCatalogueType{ftSmallint, 0} : TCatalogueType{ftBCD, 4};
    case 8:
      if (scale == 0) return {ftInteger, 0};
      return scale >= -4 ? TCatalogueType{ftBCD, 9} : TCatalogueType{ftFloat, 0};
    case 16:
      if (scale == 0) return {ftLargeint, 0};
      return scale >= -4 ? TCatalogueType{ftBCD, 18} : TCatalogueType{ftFloat, 0};
    case 10:
    case 11:
    case 27: return {ftFloat, 0};
    case 12: return {ftDate, 0};
    case 13: return {ftTime, 0};
    case 35: return {ftDateTime, 0};
    case 14:
    case 37: return {ftString, 0};
    case 261: return {subType == 1 ? ftMemo : ftBlob, 0};
    default: return {ftUnknown, 0};
  }
}

}  // namespace

TIBTable::TIBTable(ComponentCore* owner)
    : TIBCustomDataSet(owner), indexDefs_(this), masterLink_(std::make_unique<TMasterDataLink>(this)) {
  // A master change requeries with new parameter values; disabling the link marks the statements
  // stale and requeries.
  masterLink_->OnMasterChange = [this](TMasterDataLink*) { MasterChanged(); };
  masterLink_->OnMasterDisable = [this](TMasterDataLink*) { MasterDisabled(); };
  // The generated statements change while the table is open: writing them must not close it.
  for (TIBSQL* statement : {QRefresh(), QDelete(), QInsert(), QModify()}) statement->OnSQLChanging = nullptr;
}

// Clears the callbacks before the members, the link among them, are destroyed after this body, so
// they no longer refer to this table.
TIBTable::~TIBTable() {
  masterLink_->OnMasterChange = nullptr;
  masterLink_->OnMasterDisable = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Properties

void TIBTable::SetTableName(const QString& value) {
  // While loading, only the name is stored: there is no inactive check and no clearing of
  // statements or ordering.
  if (IsLoading()) {
    tableName_ = value;
    return;
  }
  CheckInactive();
  if (value == tableName_) return;
  // Emptying every generated statement and marking them stale makes the next open rebuild them for
  // the new table; the ordering and primary key belonged to the old table and are dropped.
  for (TIBSQL* statement : {QSelect(), QInsert(), QModify(), QDelete(), QRefresh()}) statement->SetSQLLines({});
  statementsStale_ = true;
  tableName_ = value;
  orderText_.clear();
  orderIsFieldList_ = false;
  primaryIndexFields_.clear();
  // Through DataEvent this also marks the index definitions as not updated.
  DataEvent(dePropertyChange);
}

void TIBTable::SetReadOnly(bool value) {
  CheckInactive();
  readOnly_ = value;
}

void TIBTable::SetIndex(const QString& value, bool fieldList) {
  // An active table must be in browse mode; setting the same text and mode returns before anything
  // is reopened.
  if (Active()) CheckBrowseMode();
  if (orderText_ == value && orderIsFieldList_ == fieldList) return;
  orderText_ = value;
  orderIsFieldList_ = fieldList;
  if (Active()) SwitchToIndex();
}

void TIBTable::SwitchToIndex() {
  // switchingIndex_ is true only during the reopen and is restored even if it throws;
  // UpdateIndexDefs reads it to skip updating the field definitions.
  const QScopedValueRollback switching(switchingIndex_, true);
  ReopenKeepingRecord();
}

void TIBTable::SetMasterSource(TDataSource* value) {
  // Raises ibceCircularDataLink before anything changes when IsLinkedTo reports the source.
  if (IsLinkedTo(value)) IBError(ibceCircularDataLink);
  // Only an actual change marks the statements stale, since the master condition is part of the
  // select.
  if (value != masterLink_->DataSource()) DataEvent(dePropertyChange);
  masterLink_->SetDataSource(value);
}

void TIBTable::SetMasterFields(const QString& value) {
  if (value != masterLink_->FieldNames()) DataEvent(dePropertyChange);
  masterLink_->SetFieldNames(value);
}

// Editing needs both a table name and ReadOnly off.
bool TIBTable::GetCanModify() const { return !tableName_.isEmpty() && !readOnly_; }

// ---------------------------------------------------------------------------------------------
// Names and catalogue reads

int TIBTable::Dialect() const { return Database() ? Database()->SQLDialect() : 3; }

QString TIBTable::Quoted(const QString& name) const { return IBQuoteIdentifier(Dialect(), name); }

QString TIBTable::QuotedFieldList(const QString& names) const {
  // In dialect 1 the whole list passes through Quoted as one string and its separators are then
  // swapped; other dialects quote each name, so "A;B" becomes both quoted names joined by ", ".
  if (Dialect() == 1) return Quoted(names).replace(QLatin1Char(';'), QLatin1String(", "));
  QStringList quoted;
  for (const QString& name : names.split(QLatin1Char(';'))) quoted << Quoted(name);
  return quoted.join(QLatin1String(", "));
}

QString TIBTable::CatalogueName() const { return FormatIdentifierValue(Dialect(), Quoted(tableName_)); }

namespace {

// The rows of a catalogue query with :NAME = name.
std::vector<QVariantList> CatalogueRows(TIBSQL& query, const char* sql, const QString& name) {
  // Prepared on each call because one TIBSQL serves all three catalogue reads.
  query.SetSQL(QString::fromLatin1(sql));
  query.Prepare();
  query.Params()->ByName(QStringLiteral("NAME"))->SetAsString(name);
  std::vector<QVariantList> rows;
  for (query.ExecQuery(); !query.Eof(); query.Next()) {
    QVariantList row;
    for (int i = 0; i < query.Current()->Count(); ++i) {
      const TIBSQLVAR* field = query.Fields(i);
      // Bit 0 is masked off so both variants of a type compare equal.
      const int type = field->SQLType() & ~1;
      // Each value becomes null, the blob marker 1, a string, or an int64; the computed source is
      // a blob, so InitFieldDefs only tests it for null.
      if (field->IsNull())
        row << QVariant();
      else if (type == SQL_BLOB)
        row << QVariant(1);
      else if (type == SQL_TEXT || type == SQL_VARYING)
        row << QVariant(field->AsString());
      else
        row << QVariant(field->AsInt64());
    }
    rows.push_back(std::move(row));
  }
  // Closed so the same query can run the next catalogue read.
  query.Close();
  return rows;
}

}  // namespace

const TIBTable::TCatalogue& TIBTable::Catalogue() {
  // Returned when the cache keeps nothing for the name, so callers see empty columns, indexes and
  // relation.
  static const TCatalogue none;
  const TCatalogue* kept =
      Database()->Cache().Valor<TCatalogue>("tabla ib", CatalogueName(), [this]() -> std::optional<TCatalogue> {
        TTransactionGuard<TIBTransaction> transaction(Database()->InternalTransaction());
        TIBSQL query(this);
        query.SetDatabase(Database());
        query.SetTransaction(Database()->InternalTransaction());
        TCatalogue read;
        read.columns = CatalogueRows(query, kColumnsSQL, CatalogueName());
        // Indexes and relation are read only for a name that has columns; otherwise nullopt is
        // returned so nothing is kept.
        if (!read.columns.empty()) {
          read.indexes = CatalogueRows(query, kIndexesSQL, CatalogueName());
          read.relation = CatalogueRows(query, kRelationSQL, CatalogueName());
        }
        transaction.Commit();
        if (read.columns.empty()) return std::nullopt;
        return read;
      });
  return kept ? *kept : none;
}

void TIBTable::InitFieldDefs() {
  if (tableName_.isEmpty()) IBError(ibceNoTableName, this);
  // A prepared select already describes its columns, so those are used instead of the catalogue
  // rows.
  if (Prepared()) {
    InternalInitFieldDefs();
    return;
  }
  ActivateConnection();
  FieldDefs().BeginUpdate();
  // EndUpdate runs on every exit, including an exception thrown by the catalogue read.
  struct End {
    TFieldDefs& defs;
    ~End() { defs.EndUpdate(); }
  } end{FieldDefs()};
  FieldDefs().Clear();
  for (const QVariantList& q : Catalogue().columns) {
    const int scale = q[5].toInt();
    const TCatalogueType type = CatalogueFieldType(q[6].toInt(), scale, q[7].toInt());
    // Size is the length for strings and the decimal count for ftBCD (scale -2 gives 2); every
    // other type gets 0.
    const int size = type.type == ftString ? q[4].toInt() : type.type == ftBCD ? -scale : 0;
    TFieldDef* def = FieldDefs().AddFieldDef(q[0].toString(), type.type, size, false);
    def->SetPrecision(type.precision);
    // A computed column becomes read-only and internal-calc. A non-computed column with null flag
    // 1 is required only when it has no default, so one with a default is not marked required.
    if (!q[1].isNull()) {
      def->SetAttributes(faReadonly);
      def->SetInternalCalcField(true);
    } else if (q[2].isNull() && q[3].toInt() == 1) {
      def->SetAttributes(faRequired);
      def->SetRequired(true);
    }
  }
}

void TIBTable::UpdateIndexDefs() {
  if (IsLoading()) return;
  // Field definitions are refreshed first only when the table is inactive and no index switch is
  // in progress.
  if (!Active() && !switchingIndex_) FieldDefs().Update();
  indexDefs_.Clear();
  primaryIndexFields_.clear();
  TIndexDef* index = nullptr;
  for (const QVariantList& q : Catalogue().indexes) {
    const QString name = q[0].toString();
    const QString field = q[3].toString().trimmed();
    // Rows of one index arrive together, so a repeated name appends its segment: segments A then B
    // of index X give fields "A;B". Options come from each index's first row.
    if (index && index->Name() == name) {
      index->SetFields(index->Fields() + QLatin1Char(';') + field);
    } else {
      unsigned options = 0;
      if (q[4].toString() == QLatin1String("PRIMARY KEY")) options |= ixPrimary;
      if (q[1].toInt() == 1) options |= ixUnique;
      if (q[2].toInt() == 1) options |= ixDescending;
      index = indexDefs_.AddIndexDef(name, field, options);
    }
  }
  // Descending indexes mark all their fields descending, and primaryIndexFields_ takes the fields
  // of an index flagged primary.
  for (int i = 0; i < indexDefs_.Count(); ++i) {
    TIndexDef* def = indexDefs_.Items(i);
    if (def->Options() & ixDescending) def->SetDescFields(def->Fields());
    if (def->Options() & ixPrimary) primaryIndexFields_ = def->Fields();
  }
}

bool TIBTable::IsUpdatable() {
  const std::vector<QVariantList>& relation = Catalogue().relation;
  // Updatable only when the relation row has system flag 0 and a key length of 8, the size of
  // TIBDBKey; anything else makes GenerateUpdateStatements set the table read-only.
  return !relation.empty() && relation.front()[0].toInt() == 0 && relation.front()[1].toInt() == 8;
}

// ---------------------------------------------------------------------------------------------
// Statements

QString TIBTable::SelectAll() const {
  const QString table = Quoted(tableName_);
  // Every select also returns the database key under the alias the key condition's parameter uses,
  // so rows can be fetched again by key.
  return QStringLiteral("select ") + table + QStringLiteral(".*, RDB$DB_KEY as IB_INTERNAL_DBKEY from ") + table;
}

void TIBTable::GenerateSelectSQL() {
  if (!Database()->Connected()) IBError(ibceDatabaseClosed);
  if (!Transaction()->Active()) IBError(ibceNotInTransaction);
  indexDefs_.Update();
  QString order;
  // Ordering precedence: the explicit field list, then the named index's fields, then the primary
  // key when DefaultIndex is set.
  if (!IndexFieldNames().isEmpty()) {
    order = IndexFieldNames();
  } else if (!IndexName().isEmpty()) {
    order = indexDefs_.Find(IndexName())->Fields();
  } else if (defaultIndex_) {
    order = primaryIndexFields_;
  }
  QStringList lines{SelectAll()};
  const bool filtered = Filtered() && !Filter().isEmpty();
  if (filtered) lines << QStringLiteral(" where ") + Filter();
  // Master fields pair by position with the ordering's fields, or else the primary key's; fewer
  // detail than master fields raises an error. For example, master "ID" with detail
  // "ORDER_ID;LINE" gives ORDER_ID = :ID, both quoted.
  if (masterLink_->DataSet() && !MasterFields().isEmpty()) {
    lines << (filtered ? QStringLiteral(" AND ") : QStringLiteral(" WHERE "));
    const QStringList masterFields = MasterFields().split(QLatin1Char(';'));
    const QStringList detailFields =
        (IndexFieldNames().isEmpty() ? primaryIndexFields_ : IndexFieldNames()).split(QLatin1Char(';'));
    if (detailFields.size() < masterFields.size()) IBError(ibceUnknownError);
    for (int i = 0; i < masterFields.size(); ++i) {
      if (i > 0) lines << QStringLiteral("AND ");
      lines << QuotedFieldList(detailFields[i]) + QStringLiteral(" = :") + QuotedFieldList(masterFields[i]);
    }
  }
  if (!order.isEmpty()) lines << QStringLiteral(" order by ") + QuotedFieldList(order);
  QSelect()->SetSQLLines(lines);
  // Kept so RefreshCurrentRow can switch back to the key refresh after using another one.
  refreshByKeySQL_ = QStringList{SelectAll() + QLatin1String(kDBKeyCondition)};
  QRefresh()->SetSQLLines(refreshByKeySQL_);
  InternalPrepare();
}

bool TIBTable::Writes(const TFieldDef* def) {
  return !def->InternalCalcField() && !(def->Attributes() & faReadonly) && def->DataType() != ftUnknown;
}

void TIBTable::GenerateUpdateStatements() {
  // A table that is not updatable becomes read-only, and its write statements are left as they
  // were.
  if (!IsUpdatable()) {
    readOnly_ = true;
    return;
  }
  const QString table = Quoted(tableName_);
  QDelete()->SetSQLLines({QStringLiteral("delete from ") + table + QLatin1String(kDBKeyCondition)});
  QStringList fields, values, assignments, conditions;
  for (int i = 0; i < FieldDefs().Count(); ++i) {
    const TFieldDef* def = FieldDefs().Items(i);
    if (!Writes(def)) continue;
    const QString name = Quoted(def->Name());
    fields << name;
    values << QLatin1Char(':') + name;
    assignments << name + QStringLiteral(" = :") + name;
    // Blob and memo columns are still written but are left out of the all-fields refresh
    // condition.
    if (def->DataType() != ftBlob && def->DataType() != ftMemo) conditions << name + QStringLiteral(" = :") + name;
  }
  const QString comma = QStringLiteral(", ");
  QInsert()->SetSQLLines({QStringLiteral("insert into ") + table + QStringLiteral(" (") + fields.join(comma) +
                          QStringLiteral(") values (") + values.join(comma) + QLatin1Char(')')});
  QModify()->SetSQLLines({QStringLiteral("update ") + table + QStringLiteral(" set ") + assignments.join(comma) +
                          QLatin1String(kDBKeyCondition)});
  refreshByAllFieldsSQL_ =
      QStringList{SelectAll() + QStringLiteral(" where ") + conditions.join(QStringLiteral(" AND "))};
  refreshByPrimaryKeySQL_.clear();
  // Without a primary key this stays empty, and RefreshCurrentRow falls back to the all-fields
  // statement.
  if (!primaryIndexFields_.isEmpty()) {
    QStringList keys;
    for (const QString& name : primaryIndexFields_.split(QLatin1Char(';')))
      keys << Quoted(name) + QStringLiteral(" = :") + Quoted(name);
    refreshByPrimaryKeySQL_ << SelectAll() + QStringLiteral(" where ") + keys.join(QStringLiteral(" AND "));
  }
}

void TIBTable::RefreshCurrentRow() {
  const char* buffer = ActiveRecordBuffer();
  // A row whose key's first byte is non-zero is fetched again by key. The refresh SQL is replaced
  // only when it differs from the chosen statement.
  const QStringList& sql = buffer && RecordHeader(buffer)->DBKey[0] != 0 ? refreshByKeySQL_
                           : !refreshByPrimaryKeySQL_.isEmpty()          ? refreshByPrimaryKeySQL_
                                                                         : refreshByAllFieldsSQL_;
  if (QRefresh()->SQLLines() != sql) QRefresh()->SetSQLLines(sql);
  TIBCustomDataSet::RefreshCurrentRow();
}

// ---------------------------------------------------------------------------------------------
// Opening, closing and the master link

void TIBTable::InternalOpen() {
  // Statements regenerate only when stale, and update statements only when the table is not
  // read-only. Master values are copied into the parameters on every open, after any regeneration.
  if (tableName_.isEmpty()) IBError(ibceNoTableName, this);
  ActivateConnection();
  ActivateTransaction();
  if (statementsStale_) {
    InternalUnprepare();
    GenerateSelectSQL();
    if (!readOnly_) GenerateUpdateStatements();
    statementsStale_ = false;
    StatementsGenerated();
  }
  CopyMasterValuesToParams();
  TIBCustomDataSet::InternalOpen();
}

void TIBTable::InternalPost() {
  // Captured before the base post runs, so the insert case is still known after it.
  const bool inserting = State() == dsInsert;
  TIBCustomDataSet::InternalPost();
  const char* buffer = ActiveRecordBuffer();
  // Only a posted insert without cached updates whose buffer still lacks a key is read again, by
  // primary key or by all fields.
  if (inserting && !CachedUpdates() && buffer && RecordHeader(buffer)->DBKey[0] == 0 && CanRefresh()) {
    RefreshCurrentRow();
  }
}

void TIBTable::InternalClose() {
  // Closing marks the statements stale, so the next open generates them again.
  DataEvent(dePropertyChange);
  TIBCustomDataSet::InternalClose();
}

void TIBTable::DataEvent(TDataEvent event, TDataEventInfo info) {
  if (event == dePropertyChange) {
    // Any property change makes both the index definitions and the statements be built again.
    indexDefs_.SetUpdated(false);
    statementsStale_ = true;
  }
  TIBCustomDataSet::DataEvent(event, info);
}

void TIBTable::CopyMasterValuesToParams() {
  TDataSet* master = masterLink_->DataSet();
  // Nothing is copied without an active master or master fields; each master field's value goes to
  // the select parameter of the same name.
  if (!master || !master->Active() || MasterFields().isEmpty()) return;
  for (const QString& name : MasterFields().split(QLatin1Char(';'))) {
    QSelect()->Params()->ByName(name)->SetAsVariant(master->FieldByName(name)->Value());
  }
}

void TIBTable::MasterChanged() {
  CheckBrowseMode();
  CopyMasterValuesToParams();
  Requery();
}

void TIBTable::MasterDisabled() {
  // Marked stale so the select is rebuilt without relying on the disabled master.
  DataEvent(dePropertyChange);
  Requery();
}

void TIBTable::GetDetailLinkFields(QList<TField*>& masterFields, QList<TField*>& detailFields) {
  masterFields.clear();
  detailFields.clear();
  TDataSet* master = masterLink_->DataSet();
  if (!master || MasterFields().isEmpty()) return;
  master->GetFieldList(masterFields, MasterFields());
  // Detail fields come from the index named by IndexName, else the index covering IndexFieldNames,
  // else the first primary index; without such an index detailFields stays empty.
  UpdateIndexDefs();
  const TIndexDef* index = nullptr;
  if (!IndexName().isEmpty()) {
    index = indexDefs_.Find(IndexName());
  } else if (!IndexFieldNames().isEmpty()) {
    index = indexDefs_.GetIndexForFields(IndexFieldNames());
  } else {
    for (int i = 0; i < indexDefs_.Count() && !index; ++i) {
      if (indexDefs_.Items(i)->Options() & ixPrimary) index = indexDefs_.Items(i);
    }
  }
  if (index) GetFieldList(detailFields, index->Fields());
}

TField* TIBTable::IndexField(int i) const {
  QString list = IndexFieldNames();
  if (list.isEmpty()) {
    const TIndexDef* index = indexDefs_.FindIndex(orderText_);
    if (index) list = index->Fields();
  }
  const QStringList names = list.split(QLatin1Char(';'));
  // An index beyond the list reuses its last item: with "A;B", i = 3 gives B.
  const QString name = names.value(i, names.last()).trimmed();
  if (name.isEmpty()) IBError(ibceIndexFieldMissing);
  return FieldByName(name);
}

void TIBTable::DoOnNewRecord() {
  if (masterLink_->Active()) {
    const QList<TField*>& fields = masterLink_->Fields();
    // A new detail record gets each master field's value in the ordering field at the same
    // position.
    for (int i = 0; i < fields.size(); ++i) IndexField(i)->SetValue(fields[i]->Value());
  }
  TIBCustomDataSet::DoOnNewRecord();
}

// ---------------------------------------------------------------------------------------------
// Filters

void TIBTable::SetFiltered(bool value) {
  // Computed before the base setter changes Filtered(); the filter is part of the select, so a
  // change reopens the table.
  const bool changed = value != Filtered();
  TIBCustomDataSet::SetFiltered(value);
  if (changed && Active()) ReopenKeepingRecord();
}

void TIBTable::SetFilterText(const QString& text) {
  // Reopens only when the filter is in use and its text actually changes.
  const bool reopen = Filtered() && text != Filter() && Active();
  TIBCustomDataSet::SetFilterText(text);
  if (reopen) ReopenKeepingRecord();
}

void TIBTable::SetFilterOptions(TFilterOptions options) {
  // Only empty options are accepted, because the filter text goes into the select's where clause
  // as written.
  if (options != 0) IBError(ibceNotSupported);
  TIBCustomDataSet::SetFilterOptions(options);
}

// ---------------------------------------------------------------------------------------------
// Database keys and reopening

TIBDBKey TIBTable::CurrentDBKey() const {
  CheckActive();
  TIBDBKey key{};
  // Without an active buffer the key stays all zero, which callers treat as no key.
  if (const char* buffer = ActiveRecordBuffer()) std::memcpy(key.data(), RecordHeader(buffer)->DBKey, key.size());
  return key;
}

bool TIBTable::GotoDBKey(const TIBDBKey& key) {
  CheckActive();
  TControlsGuard controls(this);
  // Linear scan from the first record; when the key is not found, the cursor returns to the first
  // record and the result is false.
  First();
  while (!Eof() && CurrentDBKey() != key) Next();
  const bool found = !Eof();
  if (found) {
    CursorPosChanged();
  } else {
    First();
  }
  controls.Enable();
  return found;
}

void TIBTable::ReopenCursor() {
  if (!Active()) return;
  TControlsGuard controls(this);
  // The state is dsInactive while the cursor closes and reopens, then returns to browse.
  SetState(dsInactive);
  CloseCursor();
  OpenCursor(false);
  SetState(dsBrowse);
  controls.Enable();
}

void TIBTable::ReopenKeepingRecord() {
  CheckActive();
  const TIBDBKey key = CurrentDBKey();
  // Marked stale so the reopen uses statements for the new ordering or filter.
  statementsStale_ = true;
  ReopenCursor();
  if (key[0] != 0) GotoDBKey(key);
}

void TIBTable::InternalRefresh() {
  // Unlike ReopenKeepingRecord, this leaves the statements as they are.
  const TIBDBKey key = CurrentDBKey();
  ReopenCursor();
  if (key[0] != 0) GotoDBKey(key);
}

}  // namespace ov
