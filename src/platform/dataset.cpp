/*
 * Implements TDataSet: a cursor that keeps a window of record buffers, fills it through the
 * descendant's GetRecord and Internal* methods, and raises the errors its operations report.
 * buffers_ holds bufferCount_ + 1 buffers. The first recordCount_ buffers hold the fetched
 * records, and the buffer at index recordCount_ is where the next record is fetched. activeRecord_
 * is the row shown, and currentRecord_ is the row the underlying cursor sits on; -1 means unknown.
 * State changes and window moves reach the data sources through DataEvent, which DisableControls
 * and EnableControls can hold back. Locate and Lookup scan from First under position and controls
 * guards.
 */
#include "platform/dataset.h"

#include "platform/apphooks.h"
#include "platform/dateutils.h"
#include "platform/guards.h"
#include "platform/sysutils.h"
#include "platform/textos.h"
#include "platform/variants.h"

#include <algorithm>
#include <array>
#include <utility>

namespace ov {

namespace {

// Message templates by error code. DatabaseError fills %1 and %2 from its args. DataErrorText
// scans the table in order, so a code that is not listed gives an empty text.
constexpr std::array<std::pair<TDataError, const char*>, 18> kDataErrors = {{
    {TDataError::DataSetClosed, "Cannot perform this operation on a closed dataset"},
    {TDataError::DataSetOpen, "Cannot perform this operation on an open dataset"},
    {TDataError::DataSetEmpty, "Cannot perform this operation on an empty dataset"},
    {TDataError::NotEditing, "Dataset not in edit or insert mode"},
    {TDataError::ReadOnly, "Cannot modify a read-only dataset"},
    {TDataError::NotBlobField, "Field '%1' is not a blob field"},
    {TDataError::CircularLink, "Circular datalinks are not allowed"},
    {TDataError::FixedDataSource, "Operation not allowed in a DBCtrlGrid"},
    {TDataError::UnknownFieldType, "Unknown field type for field '%1'"},
    {TDataError::DuplicateName, "Duplicate name '%1'"},
    {TDataError::FieldNotFound, "Field '%1' not found"},
    {TDataError::IndexNotFound, "Index '%1' not found"},
    {TDataError::NoIndexForFields, "No index for fields '%1'"},
    {TDataError::DuplicateFieldName, "Duplicate field name '%1'"},
    {TDataError::InvalidFieldSize, "Invalid field size"},
    {TDataError::FieldWithoutDataSet, "Field '%1' has no dataset"},
    {TDataError::FieldAccess, "Cannot access field '%1' as type %2"},
    {TDataError::ParamNotFound, "Parameter '%1' not found"},
}};

// The message of an error of the component: prefixed by its name when it has one.
QString Prefixed(const QString& message, const ComponentCore* component) {
  // For example, a component named Orders turns "Field 'X' not found" into "Orders: Field 'X' not
  // found". A null component or one without a name leaves the message unchanged.
  return component && !component->Name().isEmpty() ? component->Name() + QStringLiteral(": ") + message : message;
}

// Values of these types are compared as strings by ValueMatches, so that the locate options on
// case and partial keys apply to them.
bool IsTextType(TFieldType type) {
  return type == ftString || type == ftFixedChar || type == ftWideString || type == ftMemo || type == ftWideMemo ||
         type == ftGuid || type == ftFmtMemo;
}

bool IsNumber(const QVariant& v) { return VarIsInteger(v) || VarIsFloat(v); }

// A null matches only a null. Text with both loCaseInsensitive and loPartialKey makes "Madrid"
// match the key "mad" by prefix. Numbers compare as doubles, so 3 matches 3.0. Any other value is
// converted to the key's type, and a failed conversion counts as no match.
bool ValueMatches(const TField* field, const QVariant& key, TLocateOptions options) {
  if (field->IsNull() || key.isNull()) return field->IsNull() && key.isNull();
  if (IsTextType(field->DataType())) {
    QString text = field->AsString();
    QString wanted = key.toString();
    if (options & loCaseInsensitive) {
      text = AnsiUpperCase(text);
      wanted = AnsiUpperCase(wanted);
    }
    return (options & loPartialKey) ? text.startsWith(wanted) : text == wanted;
  }
  QVariant value = field->Value();
  if (IsNumber(value) && IsNumber(key)) return value.toDouble() == key.toDouble();
  if (!value.convert(key.metaType())) return false;
  return value == key;
}

}  // namespace

// Always throws. It never returns to the caller.
void DatabaseError(const QString& message, const ComponentCore* component) {
  throw EDatabaseError(Prefixed(message, component));
}

QString DataErrorText(TDataError code) {
  for (const auto& [id, text] : kDataErrors)
    if (id == code) return QString::fromLatin1(text);
  return QString();
}

// Only one or two args fill the placeholders; other counts leave the text as it is. The error
// records a dataset: the field's own dataset when the component is a field, otherwise the
// component itself when it is a dataset, else null.
void DatabaseError(TDataError code, const ComponentCore* component, const QStringList& args) {
  QString text = DataErrorText(code);
  if (args.size() == 1) text = text.arg(args[0]);
  if (args.size() == 2) text = text.arg(args[0], args[1]);
  EDatabaseError error(code, args, Prefixed(text, component));
  QObject* object = ObjectOf(const_cast<ComponentCore*>(component));
  auto* field = qobject_cast<TField*>(object);
  error.SetDataSet(field ? field->DataSet() : qobject_cast<TDataSet*>(object));
  throw error;
}

TDataSet::TDataSet(ComponentCore* owner) : TComponent(owner), fields_(this), fieldDefs_(this) {}

TDataSet::~TDataSet() {
  // Destroying sets csDestroying first, so that CloseDataSet skips its events and
  // UpdateBufferCount returns at once during teardown. The loop ends only when each
  // SetDataSet(nullptr) takes that source off dataSources_.
  Destroying();
  while (!dataSources_.isEmpty()) dataSources_.last()->SetDataSet(nullptr);
  DestroyFields();
}

// ---- Opening and closing ----

void TDataSet::SetActive(bool active) {
  // While loading, only the wanted state is kept. Loaded opens the dataset afterwards.
  if (IsLoading()) {
    streamedActive_ = active;
    return;
  }
  if (active == Active()) return;
  if (active) {
    OpenDataSet();
  } else {
    CloseDataSet();
  }
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  // streamedActive_ is cleared before Open. An open that fails goes to InternalHandleException
  // instead of propagating, so the loading of the other components still finishes.
  if (!streamedActive_) return;
  streamedActive_ = false;
  try {
    Open();
  } catch (...) {
    InternalHandleException();
  }
}

// dsOpening is assigned directly rather than through SetState, so no deUpdateState event fires
// until dsBrowse. On failure the state returns to inactive and the cursor is closed. An error from
// the close is swallowed, so that the open's own error is the one rethrown.
void TDataSet::OpenDataSet() {
  DoBeforeOpen();
  state_ = dsOpening;
  try {
    OpenCursor(false);
  } catch (...) {
    state_ = dsInactive;
    try {
      CloseCursor();
    } catch (...) {  // the open's own error is the one raised
    }
    throw;
  }
  SetState(dsBrowse);
  DoAfterOpen();
  if (!IsEmpty()) DoAfterScroll();
}

void TDataSet::CloseDataSet() {
  // During destruction the BeforeClose and AfterClose handlers are skipped.
  const bool destroying = IsDestroying();
  if (!destroying) DoBeforeClose();
  SetState(dsInactive);
  CloseCursor();
  if (!destroying) DoAfterClose();
}

// infoQuery opens only enough to read the field definitions, for InitFieldDefs. Otherwise the full
// open also fills the record window.
void TDataSet::OpenCursor(bool infoQuery) {
  if (infoQuery) {
    InternalInitFieldDefs();
  } else {
    DoInternalOpen();
  }
}

void TDataSet::DoInternalOpen() {
  // defaultFields_ is true when no fields existed before the open. The window is then sized from
  // the links, reset, placed on the first record and filled forward. bof_ is set, and eof_ is set
  // only when nothing was fetched.
  defaultFields_ = fields_.Count() == 0;
  InternalOpen();
  UpdateBufferCount();
  ClearBuffers();
  InternalFirst();
  GetNextRecords();
  bof_ = true;
  eof_ = recordCount_ == 0;
}

void TDataSet::CloseCursor() {
  // The buffers are freed before InternalClose, so none outlives the descendant's cursor.
  SetBufListSize(0);
  calcBuffer_ = nullptr;
  InternalClose();
  ClearBuffers();
}

void TDataSet::SetState(TDataSetState state) {
  // Setting the state it already has does nothing and sends no event. Every real change drops the
  // modified flag and the insert snapshot.
  if (state_ == state) return;
  state_ = state;
  modified_ = false;
  insertValues_.clear();
  DataEvent(deUpdateState);
}

// No event is sent. While tempStateCount_ is above zero, DataEvent stops notifying the sources, so
// each call must be paired with RestoreState.
TDataSetState TDataSet::SetTempState(TDataSetState state) {
  const TDataSetState old = state_;
  state_ = state;
  ++tempStateCount_;
  return old;
}

void TDataSet::RestoreState(TDataSetState state) {
  state_ = state;
  --tempStateCount_;
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(TDataError::DataSetClosed, this);
}

void TDataSet::CheckNotEmpty() const {
  CheckActive();
  if (IsEmpty()) DatabaseError(TDataError::DataSetEmpty, this);
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError(TDataError::DataSetOpen, this);
}

void TDataSet::CheckCanModify(TRefusedChange change) const {
  if (!CanModify()) RefuseChange(change);
}

// The error carries which change was refused and the dataset that refused it, besides the
// read-only message.
void TDataSet::RefuseChange(TRefusedChange change) const {
  EDatabaseError error(TDataError::ReadOnly, {}, Prefixed(DataErrorText(TDataError::ReadOnly), this));
  error.SetRefused(change, const_cast<TDataSet*>(this));
  throw error;
}

// ---- Fields ----

void TDataSet::GetFieldList(QList<TField*>& list, const QString& names) const {
  for (const QString& name : SplitFieldNames(names)) list.append(FieldByName(name));
}

QList<TField*> TDataSet::GetFieldList(const QString& names) const {
  QList<TField*> list;
  GetFieldList(list, names);
  return list;
}

void TDataSet::GetFieldNames(QStringList& names) const { fields_.GetFieldNames(names); }

void TDataSet::InitFieldDefs() {
  // With the cursor closed, it opens an information-only cursor and closes it again whether or not
  // reading the definitions fails.
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
    return;
  }
  try {
    OpenCursor(true);
  } catch (...) {
    CloseCursor();
    throw;
  }
  CloseCursor();
}

QVariant TDataSet::FieldValues(const QString& names) const { return ResultValues(names); }

void TDataSet::SetFieldValues(const QString& names, const QVariant& values) {
  // Missing values are padded with nulls: for two names and a scalar 5, the first field gets 5 and
  // the second gets null. Extra values are ignored.
  const QList<TField*> list = GetFieldList(names);
  const QVariantList keys = KeyValueList(values, list.size());
  for (int i = 0; i < list.size(); ++i) list[i]->SetValue(keys[i]);
}

void TDataSet::CreateFields() {
  // Definitions of unknown type or with the hidden-column attribute are skipped, as are types that
  // have no field class.
  for (int i = 0; i < fieldDefs_.Count(); ++i) {
    TFieldDef* def = fieldDefs_[i];
    if (def->DataType() == ftUnknown || (def->Attributes() & faHiddenCol)) continue;
    if (def->FieldClass()) def->CreateField(this);
  }
}

void TDataSet::DestroyFields() {
  while (fields_.Count() > 0) delete fields_.list_.last();
}

void TDataSet::BindFields(bool binding) {
  // Calculated and lookup fields get fieldNo_ -1 and an offset in the calculated area, each taking
  // DataSize() + 1 bytes. For example, DataSizes 4 and 8 give offsets 0 and 5 and a
  // calcFieldsSize_ of 14. Blob fields are numbered in order through blobFieldCount_. Unbinding
  // only zeroes fieldNo_.
  calcFieldsSize_ = 0;
  blobFieldCount_ = 0;
  internalCalcFields_ = false;
  for (TField* field : fields_.List()) {
    if (!binding) {
      field->fieldNo_ = 0;
      continue;
    }
    if (field->fieldKind_ == fkCalculated || field->fieldKind_ == fkLookup) {
      field->fieldNo_ = -1;
      field->offset_ = calcFieldsSize_;
      calcFieldsSize_ += field->DataSize() + 1;
      continue;
    }
    const TFieldDef* def = fieldDefs_.Find(field->FieldName());
    field->fieldNo_ = def->FieldNo();
    if (def->InternalCalcField()) internalCalcFields_ = true;
    if (field->IsBlob()) {
      field->size_ = def->Size();
      field->offset_ = blobFieldCount_++;
    }
  }
}

void TDataSet::CheckRequiredFields() {
  // Only data fields that are required, writable and null are checked. The first one found gets
  // the focus and raises the error, so the later ones are not reported.
  for (TField* field : fields_.List()) {
    if (field->Required() && !field->ReadOnly() && field->FieldKind() == fkData && field->IsNull()) {
      field->FocusControl();
      DatabaseError(Texto(TTexto::CampoObligatorio).arg(field->DisplayName()), this);
    }
  }
}

// The plain class of each type. The dictionary-driven datasets keep a table of their own for the
// same types (GetFieldClass in the dictionary's unit): it maps most of them to the classes that
// carry the dictionary's settings and a few to these plain ones, so the two lists stay apart.
TFieldClass TDataSet::GetFieldClass(TFieldType type) const {
  // Types not listed give null.
  switch (type) {
    case ftString:
    case ftFixedChar: return &NewField<TStringField>;
    case ftWideString: return &NewField<TWideStringField>;
    case ftSmallint: return &NewField<TSmallintField>;
    case ftInteger: return &NewField<TIntegerField>;
    case ftWord: return &NewField<TWordField>;
    case ftAutoInc: return &NewField<TAutoIncField>;
    case ftLargeint: return &NewField<TLargeintField>;
    case ftBoolean: return &NewField<TBooleanField>;
    case ftFloat: return &NewField<TFloatField>;
    case ftCurrency: return &NewField<TCurrencyField>;
    case ftBCD:
    case ftFMTBcd: return &NewField<TBCDField>;
    case ftDate: return &NewField<TDateField>;
    case ftTime: return &NewField<TTimeField>;
    case ftDateTime:
    case ftTimeStamp: return &NewField<TDateTimeField>;
    case ftBytes: return &NewField<TBytesField>;
    case ftVarBytes: return &NewField<TVarBytesField>;
    case ftBlob:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob: return &NewField<TBlobField>;
    case ftMemo:
    case ftOraClob: return &NewField<TMemoField>;
    case ftWideMemo: return &NewField<TWideMemoField>;
    case ftGraphic: return &NewField<TGraphicField>;
    case ftVariant: return &NewField<TVariantField>;
    case ftGuid: return &NewField<TGuidField>;
    default: return nullptr;
  }
}

bool TDataSet::GetFieldData(TField* field, void* buffer, bool nativeFormat) {
  // Date and time values not in native format are read into an 8-byte native buffer and converted
  // to a double. A null buffer only asks whether the field has a value.
  if (nativeFormat || !IsDateTimeType(field->DataType())) return GetFieldData(field, buffer);
  alignas(double) char native[8] = {};
  const bool hasValue = GetFieldData(field, buffer ? native : nullptr);
  if (hasValue && buffer) {
    *static_cast<double*>(buffer) = NativeToDateTime(field->DataType(), native);
  }
  return hasValue;
}

void TDataSet::SetFieldData(TField* field, const void* buffer, bool nativeFormat) {
  // A null buffer passes straight through without conversion.
  if (nativeFormat || !buffer || !IsDateTimeType(field->DataType())) {
    SetFieldData(field, buffer);
    return;
  }
  alignas(double) char native[8] = {};
  DateTimeToNative(field->DataType(), *static_cast<const double*>(buffer), native);
  SetFieldData(field, native);
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  (void)mode;
  // The base dataset has no blob support, so this always raises NotBlobField.
  DatabaseError(TDataError::NotBlobField, this, {field->FieldName()});
}

int TDataSet::Translate(const char* src, char* dest, bool toOem) {
  (void)toOem;
  // memmove copies the terminator as well and allows src and dest to overlap. The result is the
  // length without the terminator.
  const int length = int(qstrlen(src));
  if (dest != src) memmove(dest, src, size_t(length) + 1);
  return length;
}

// ---- Calculated fields ----

void TDataSet::InitRecord(TRecordBuffer buffer) {
  // A new record starts with cleared calculated fields and the bfInserted flag. Insert and Append
  // then set the flag as they need.
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
  // calcBuffer_ tells the calculated fields which buffer they write to. The previous state is
  // restored whether the calculation succeeds or throws.
  calcBuffer_ = buffer;
  const TDataSetState old = SetTempState(dsCalcFields);
  try {
    ClearCalcFields(buffer);
    GetCalcFields(buffer);
  } catch (...) {
    RestoreState(old);
    throw;
  }
  RestoreState(old);
}

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  (void)buffer;
  // Lookups are filled first, so the OnCalcFields handler can read them.
  if (calcFieldsSize_ == 0) return;
  for (TField* field : fields_.List()) {
    if (field->FieldKind() == fkLookup) ComputeLookupField(field);
  }
  DoOnCalcFields();
}

void TDataSet::ComputeLookupField(TField* field) {
  TDataSet* lookup = field->LookupDataSet();
  // Nothing happens without an active lookup dataset, key fields or non-null keys. Several key
  // fields give a list, which is never null. Lookup leaves the lookup dataset on its earlier
  // record.
  if (!lookup || !lookup->Active() || field->KeyFields().isEmpty()) return;
  const QVariant keys = FieldValues(field->KeyFields());
  if (keys.isNull()) return;
  const QVariant value = lookup->Lookup(field->LookupKeyFields(), keys, field->LookupResultField());
  if (!value.isNull()) field->SetValue(value);
}

void TDataSet::UpdateCalcFields() {
  // Not run in dsSetKey, when AutoCalcFields is off, without calculated fields, or without a
  // buffer.
  if (state_ != dsSetKey && autoCalcFields_ && calcFieldsSize_ > 0 && ActiveBuffer()) {
    CalculateFields(ActiveBuffer());
  }
}

// ---- Events to the data sources ----

// The record's stored values; a text that is empty or only blanks counts as no value.
QVariantList TDataSet::DataValues() const {
  // Only data and internal calculated fields count, in field order. A text of blanks counts as
  // null, so typing spaces into an empty field does not mark an inserted record as modified.
  QVariantList values;
  for (int i = 0; i < fields_.Count(); ++i) {
    const TField* field = fields_.Fields(i);
    if (field->FieldKind() != fkData && field->FieldKind() != fkInternalCalc) continue;
    const QVariant value = field->Value();
    const bool empty = value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty();
    values << (empty ? QVariant() : value);
  }
  return values;
}

void TDataSet::KeepInsertValue(const TField* field) {
  // index counts only the fields that DataValues includes, so both lists stay aligned. Updating
  // the snapshot means the new value of that field no longer counts as a modification.
  if (state_ != dsInsert || insertValues_.isEmpty()) return;
  const QVariantList values = DataValues();
  int index = 0;
  for (int i = 0; i < fields_.Count(); ++i) {
    const TField* data = fields_.Fields(i);
    if (data->FieldKind() != fkData && data->FieldKind() != fkInternalCalc) continue;
    if (data == field) {
      insertValues_[index] = values[index];
      return;
    }
    ++index;
  }
}

void TDataSet::DataEvent(TDataEvent event, TDataEventInfo info) {
  // In dsInsert, modified_ is set only while the values differ from the snapshot taken after
  // OnNewRecord. In every other state, any change of a data field sets it.
  if (event == deFieldChange) {
    TField* field = info.Field();
    if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc)
      SetModified(state_ != dsInsert || insertValues_.isEmpty() || DataValues() != insertValues_);
    UpdateCalcFields();
    field->Change();
  }
  // Field-change work above runs even in a temporary state, but the sources are not told.
  if (tempStateCount_ > 0) return;
  if (disableCount_ > 0) {
    if ((event == deUpdateState && state_ == dsInactive) || event == deLayoutChange) {
      // A layout change, or a close, while controls are disabled is remembered, so that
      // EnableControls sends deLayoutChange instead of deDataSetChange.
      enableEvent_ = deLayoutChange;
    }
    // Pending control values are still collected, so that a post never loses them.
    if (event != deUpdateRecord && event != deCheckBrowseMode) return;
  }
  // A copy is iterated, so a source that detaches during the event does not disturb the loop.
  const QList<TDataSource*> sources = dataSources_;
  for (TDataSource* source : sources) source->DataEvent(event, info);
}

void TDataSet::DisableControls() {
  // Calls nest. Only the first one records the state and the default event to send when controls
  // are enabled again.
  if (disableCount_ == 0) {
    disableState_ = state_;
    enableEvent_ = deDataSetChange;
  }
  ++disableCount_;
}

void TDataSet::EnableControls() {
  if (disableCount_ == 0) return;
  if (--disableCount_ > 0) return;
  // Only the last EnableControls sends events. For example, fields made again while the dataset
  // stayed open give deLayoutChange first and then deUpdateState if the state changed. A plain
  // change of state gives deUpdateState and then deDataSetChange.
  const bool active = disableState_ != dsInactive && state_ != dsInactive;
  // Fields made again meanwhile: the links take the new ones before they hear of the state.
  const bool layoutFirst = active && enableEvent_ == deLayoutChange;
  if (layoutFirst) DataEvent(deLayoutChange);
  if (disableState_ != state_) DataEvent(deUpdateState);
  if (active && !layoutFirst) DataEvent(enableEvent_);
}

void TDataSet::AddDataSource(TDataSource* source) {
  // The window size depends on the links of every source, so it is recalculated here.
  dataSources_.append(source);
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  dataSources_.removeAll(source);
  UpdateBufferCount();
}

bool TDataSet::IsLinkedTo(TDataSource* source) const {
  // Walks from the source's dataset through each master's data source. It returns true when this
  // dataset appears in that chain.
  TDataSet* dataSet = source ? source->DataSet() : nullptr;
  while (dataSet) {
    if (dataSet == this) return true;
    TDataSource* master = dataSet->GetDataSource();
    dataSet = master ? master->DataSet() : nullptr;
  }
  return false;
}

// ---- The window of record buffers ----

TRecordBuffer TDataSet::ActiveBuffer() const { return buffers_.empty() ? nullptr : buffers_[size_t(activeRecord_)]; }

void TDataSet::SetActiveRecord(int index) { activeRecord_ = index; }

// One spare buffer is kept: a count of 3 gives 4 buffers, while 0 frees all of them. recordCount_
// is clipped to the new size.
void TDataSet::SetBufListSize(int count) {
  const size_t wanted = count > 0 ? size_t(count) + 1 : 0;
  while (buffers_.size() < wanted) buffers_.push_back(AllocRecordBuffer());
  while (buffers_.size() > wanted) {
    FreeRecordBuffer(buffers_.back());
    buffers_.pop_back();
  }
  bufferCount_ = count;
  recordCount_ = std::min(recordCount_, count);
}

// The window takes the largest BufferCount of any link, and at least 1.
void TDataSet::UpdateBufferCount() {
  // The descendant's part is gone once the base destructor runs.
  if (IsDestroying() || !IsCursorOpen()) return;
  int count = 1;
  for (TDataSource* source : dataSources_) {
    for (TDataLink* link : source->links_) count = std::max(count, link->BufferCount());
  }
  if (count == bufferCount_) return;
  const int oldRecords = recordCount_;
  if (count < recordCount_) {
    // Keep the active record inside the smaller window.
    const int drop = std::max(0, activeRecord_ - (count - 1));
    std::rotate(buffers_.begin(), buffers_.begin() + drop, buffers_.begin() + recordCount_);
    recordCount_ -= drop;
    activeRecord_ -= drop;
    currentRecord_ = -1;
  }
  SetBufListSize(count);
  // In browse mode the smaller or larger window is filled again around the records it keeps.
  if (state_ == dsBrowse && recordCount_ > 0) {
    GetNextRecords();
    GetPriorRecords();
  }
  // The sources are told only when the number of records in the window changed.
  if (Active() && recordCount_ != oldRecords) DataEvent(deDataSetChange);
}

// Leaves an empty window at both ends, with the cursor position unknown.
void TDataSet::ClearBuffers() {
  recordCount_ = 0;
  activeRecord_ = 0;
  currentRecord_ = -1;
  bof_ = true;
  eof_ = true;
}

// A window of the single record in buffer 0, with the cursor on it.
void TDataSet::ActivateBuffers() {
  recordCount_ = 1;
  activeRecord_ = 0;
  currentRecord_ = 0;
  bof_ = false;
  eof_ = false;
}

// Moves one buffer and shifts those in between. On [a,b,c,d], MoveBuffer(0,3) gives [b,c,d,a] and
// MoveBuffer(3,0) gives [d,a,b,c].
void TDataSet::MoveBuffer(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  auto cur = buffers_.begin() + curIndex;
  auto target = buffers_.begin() + newIndex;
  if (curIndex < newIndex) {
    std::rotate(cur, cur + 1, target + 1);
  } else {
    std::rotate(target, cur, cur + 1);
  }
}

void TDataSet::SetCurrentRecord(int index) {
  if (currentRecord_ == index) return;
  TRecordBuffer buffer = buffers_[size_t(index)];
  // Puts the underlying cursor back on that row: by its bookmark for a real or inserted record, or
  // at the first or last position for the BOF and EOF markers.
  switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted: InternalSetToRecord(buffer); break;
    case bfBOF: InternalFirst(); break;
    case bfEOF: InternalLast(); break;
  }
  currentRecord_ = index;
}

void TDataSet::UpdateCursorPos() {
  if (recordCount_ > 0) SetCurrentRecord(activeRecord_);
}

bool TDataSet::GetNextRecord() {
  // The cursor first goes to the last row, so gmNext fetches the record after the window, into the
  // buffer at recordCount_. That buffer always exists because of the spare one.
  if (recordCount_ > 0) SetCurrentRecord(recordCount_ - 1);
  if (GetRecord(buffers_[size_t(recordCount_)], gmNext, true) != grOK) {
    // A failed fetch may have moved the descendant's cursor, so its position is marked as changed.
    CursorPosChanged();
    return false;
  }
  if (recordCount_ == 0) {
    ActivateBuffers();
  } else if (recordCount_ < bufferCount_) {
    ++recordCount_;
  } else {
    // In a full window the oldest row moves to the spare position and the others shift down, so
    // the new record becomes the last row. The same index then names a later record, which
    // StepForward counts as a scroll.
    MoveBuffer(0, recordCount_);
  }
  currentRecord_ = recordCount_ - 1;
  return true;
}

bool TDataSet::GetPriorRecord() {
  if (recordCount_ > 0) SetCurrentRecord(0);
  if (GetRecord(buffers_[size_t(recordCount_)], gmPrior, true) != grOK) {
    CursorPosChanged();
    return false;
  }
  if (recordCount_ == 0) {
    ActivateBuffers();
  } else {
    // The new record goes to row 0. When the window was full, the last row falls into the spare
    // position. Otherwise activeRecord_ grows by one, so that it keeps naming the same record.
    MoveBuffer(recordCount_, 0);
    if (recordCount_ < bufferCount_) {
      ++recordCount_;
      ++activeRecord_;
    }
  }
  currentRecord_ = 0;
  return true;
}

int TDataSet::GetNextRecords() {
  int count = 0;
  while (recordCount_ < bufferCount_ && GetNextRecord()) ++count;
  return count;
}

int TDataSet::GetPriorRecords() {
  int count = 0;
  while (recordCount_ < bufferCount_ && GetPriorRecord()) ++count;
  return count;
}

void TDataSet::Resync(TResyncMode mode) {
  // The fetched record lands in the spare buffer at recordCount_.
  if (buffers_.empty()) return;
  TRecordBuffer spare = buffers_[size_t(recordCount_)];
  // With rmExact the record must still exist, else an error is raised. Otherwise the current
  // record is tried, then the next, then the prior. When none exists, the window is emptied.
  if (mode & rmExact) {
    CursorPosChanged();
    if (GetRecord(spare, gmCurrent, true) != grOK) {
      DatabaseError(Texto(TTexto::RegistroNoEncontrado), this);
    }
  } else if (GetRecord(spare, gmCurrent, false) != grOK && GetRecord(spare, gmNext, false) != grOK &&
             GetRecord(spare, gmPrior, false) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange);
    return;
  }
  // The active record keeps its row. With rmCenter it goes to the middle instead: a window of 5
  // gives 2 rows before it.
  int priors = (mode & rmCenter) ? (bufferCount_ - 1) / 2 : activeRecord_;
  MoveBuffer(recordCount_, 0);
  ActivateBuffers();
  try {
    while (priors > 0 && GetPriorRecord()) --priors;
    GetNextRecords();
    GetPriorRecords();
  } catch (...) {
    // The sources are told even on failure, so controls redraw the partly rebuilt window.
    DataEvent(deDataSetChange);
    throw;
  }
  DataEvent(deDataSetChange);
}

// ---- Navigation ----

void TDataSet::First() {
  // Pending edits are posted or cancelled first. On failure bof_ is still set and the sources are
  // told before the error propagates.
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalFirst();
    GetNextRecords();
  } catch (...) {
    bof_ = true;
    DataEvent(deDataSetChange);
    throw;
  }
  bof_ = true;
  eof_ = recordCount_ == 0;
  DataEvent(deDataSetChange);
  DoAfterScroll();
}

void TDataSet::Last() {
  // Mirrors First from the other end: the window is filled backwards from the last record.
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalLast();
    GetPriorRecords();
  } catch (...) {
    eof_ = true;
    DataEvent(deDataSetChange);
    throw;
  }
  eof_ = true;
  bof_ = recordCount_ == 0;
  DataEvent(deDataSetChange);
  DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  int result = 0;
  DoBeforeScroll();
  // A distance of 0, or moving further past an end already reached, fetches nothing, but the
  // scroll events still run. The result is signed: asking for 3 with only 1 record ahead returns 1
  // and sets eof_.
  if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
    bof_ = false;
    eof_ = false;
    const int oldRecordCount = recordCount_;
    int scroll = 0;
    try {
      result = distance > 0 ? StepForward(distance, scroll) : -StepBack(-distance, scroll);
    } catch (...) {
      DataEvent(deDataSetChange);
      throw;
    }
    // A window that gained records needs a full redraw. Otherwise the sources get deDataSetScroll
    // with the number of rows shifted.
    if (recordCount_ != oldRecordCount) {
      DataEvent(deDataSetChange);
    } else {
      DataEvent(deDataSetScroll, scroll);
    }
  }
  DoAfterScroll();
  return result;
}

int TDataSet::StepForward(int count, int& scroll) {
  int moved = 0;
  for (; moved < count; ++moved) {
    // Inside the window only the index moves. At its end a record is fetched, and when the window
    // was full, each shift counts -1 in scroll.
    if (activeRecord_ < recordCount_ - 1) {
      ++activeRecord_;
      continue;
    }
    const bool full = recordCount_ >= bufferCount_;
    if (!GetNextRecord()) {
      eof_ = true;
      break;
    }
    if (full) {
      --scroll;
    } else {
      activeRecord_ = recordCount_ - 1;
    }
  }
  return moved;
}

int TDataSet::StepBack(int count, int& scroll) {
  int moved = 0;
  for (; moved < count; ++moved) {
    // Mirrors StepForward. Each fetch that pushes a row out of a full window counts +1 in scroll.
    if (activeRecord_ > 0) {
      --activeRecord_;
      continue;
    }
    const bool full = recordCount_ >= bufferCount_;
    if (!GetPriorRecord()) {
      bof_ = true;
      break;
    }
    if (full) ++scroll;
    activeRecord_ = 0;
  }
  return moved;
}

// Counts only the records in the window, so a closed dataset is empty.
bool TDataSet::IsEmpty() const { return !Active() || recordCount_ == 0; }

int TDataSet::RecordCount() const { return Active() ? GetRecordCount() : 0; }

int TDataSet::RecNo() const { return Active() ? GetRecNo() : 0; }

void TDataSet::Refresh() {
  // The cursor goes back to the active row before InternalRefresh, so that Resync can find that
  // record again.
  CheckBrowseMode();
  DoBeforeRefresh();
  UpdateCursorPos();
  InternalRefresh();
  Resync(0);
  DoAfterRefresh();
}

bool TDataSet::GetCurrentRecord(TRecordBuffer buffer) {
  (void)buffer;
  return false;
}

// ---- Editing ----

void TDataSet::Edit() {
  // Already editing or inserting does nothing. An empty dataset inserts instead.
  if (state_ == dsEdit || state_ == dsInsert) return;
  CheckActive();
  if (recordCount_ == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify(TRefusedChange::Edit);
  DoBeforeEdit();
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  SetState(dsEdit);
  DataEvent(deRecordChange);
  DoAfterEdit();
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify(TRefusedChange::Insert);
  DoBeforeInsert();
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  // If OnNewRecord throws, the record is dropped and the window is read again. The state check
  // allows for a handler that posted or cancelled. The snapshot is taken after the handler, so
  // defaults it sets do not count as changes.
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    UpdateCursorPos();
    SetState(dsBrowse);
    Resync(0);
    throw;
  }
  if (state_ == dsInsert) {
    modified_ = false;
    insertValues_ = DataValues();
  }
  DataEvent(deDataSetChange);
  DoAfterInsert();
  DoAfterScroll();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // The bookmark is taken before MoveBuffer, since that changes ActiveBuffer.
  const TBookmark oldCurrent = GetBookmark();
  const bool empty = recordCount_ == 0;
  // The spare buffer moves to the active row and shifts that row and those after it down. In a
  // full window the last row is pushed out.
  MoveBuffer(recordCount_, activeRecord_);
  try {
    TRecordBuffer buffer = ActiveBuffer();
    InitRecord(buffer);
    // The new record is marked BOF when the dataset is empty, EOF when the current row has no
    // bookmark, and otherwise carries the current row's bookmark.
    if (empty) {
      SetBookmarkFlag(buffer, bfBOF);
    } else if (oldCurrent.isEmpty()) {
      SetBookmarkFlag(buffer, bfEOF);
    } else {
      SetBookmarkData(buffer, oldCurrent.constData());
    }
    if (recordCount_ < bufferCount_) ++recordCount_;
    currentRecord_ = -1;
    InternalInsert();
  } catch (...) {
    RecoverWindow();
    throw;
  }
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  // The window restarts with the new record at row 0, marked EOF. GetPriorRecords then fills the
  // rows before it, and activeRecord_ follows it to the last row.
  ClearBuffers();
  try {
    TRecordBuffer buffer = buffers_[0];
    InitRecord(buffer);
    SetBookmarkFlag(buffer, bfEOF);
    recordCount_ = 1;
    bof_ = false;
    GetPriorRecords();
    InternalInsert();
  } catch (...) {
    RecoverWindow();
    throw;
  }
  EndInsertAppend();
}

// After a failed step that left the window half changed: read it again around the cursor.
void TDataSet::RecoverWindow() {
  // If even rereading fails, the window is emptied so that it holds no stale rows.
  try {
    CursorPosChanged();
    Resync(0);
  } catch (...) {
    ClearBuffers();
    DataEvent(deDataSetChange);
  }
}

void TDataSet::Post() {
  // Raises NotEditing when not in an edit state. States such as dsSetKey just go back to browse.
  UpdateRecord();
  if (state_ != dsEdit && state_ != dsInsert) {
    SetState(dsBrowse);
    return;
  }
  DataEvent(deCheckBrowseMode);
  DoBeforePost();
  CheckOperation([this] { InternalPost(); }, OnPostError);
  SetState(dsBrowse);
  Resync(0);
  DoAfterPost();
}

void TDataSet::Cancel() {
  if (state_ == dsSetKey) {
    SetState(dsBrowse);
    return;
  }
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode);
  DoBeforeCancel();
  // Only cancelling an insert moves to another record, so only that case runs the scroll events.
  const bool scroll = state_ == dsInsert;
  if (scroll) DoBeforeScroll();
  UpdateCursorPos();
  InternalCancel();
  SetState(dsBrowse);
  Resync(0);
  DoAfterCancel();
  if (scroll) DoAfterScroll();
}

void TDataSet::Delete() {
  CheckActive();
  // An unsaved insert or a key edit is cancelled rather than deleted.
  if (state_ == dsInsert || state_ == dsSetKey) {
    Cancel();
    return;
  }
  if (recordCount_ == 0) DatabaseError(TDataError::DataSetEmpty, this);
  DataEvent(deCheckBrowseMode);
  DoBeforeDelete();
  DoBeforeScroll();
  CheckOperation([this] { InternalDelete(); }, OnDeleteError);
  SetState(dsBrowse);
  Resync(0);
  DoAfterDelete();
  DoAfterScroll();
}

void TDataSet::SetFields(const QVariantList& values) {
  const int count = std::min(int(values.size()), fields_.Count());
  for (int i = 0; i < count; ++i) {
    // An invalid QVariant leaves its field untouched, and values beyond the field count are
    // ignored.
    if (values[i].isValid()) fields_[i]->SetValue(values[i]);
  }
}

void TDataSet::ClearFields() {
  if (!IsEditState(state_)) DatabaseError(TDataError::NotEditing, this);
  for (TField* field : fields_.List()) {
    if (field->FieldKind() == fkData) field->Clear();
  }
}

void TDataSet::InsertRecord(const QVariantList& values) { AddRecord(values, false); }

void TDataSet::AppendRecord(const QVariantList& values) { AddRecord(values, true); }

void TDataSet::AddRecord(const QVariantList& values, bool append) {
  // Values go to the fields in order. The record is then stored with InternalAddRecord instead of
  // InternalPost.
  if (append) {
    Append();
  } else {
    Insert();
  }
  SetFields(values);
  DoBeforePost();
  CheckOperation([this, append] { InternalAddRecord(ActiveBuffer(), append); }, OnPostError);
  SetState(dsBrowse);
  Resync(0);
  DoAfterPost();
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode);
  switch (state_) {
    case dsEdit:
    case dsInsert:
      UpdateRecord();
      // A pending edit is posted only when something changed; otherwise it is cancelled.
      if (modified_) {
        Post();
      } else {
        Cancel();
      }
      break;
    case dsSetKey: Post(); break;
    default: break;
  }
}

// An appended record is the inserted one marked EOF.
bool TDataSet::AppendingRecord() const { return state_ == dsInsert && GetBookmarkFlag(ActiveBuffer()) == bfEOF; }

void TDataSet::UpdateRecord() {
  if (!IsEditState(state_)) DatabaseError(TDataError::NotEditing, this);
  DataEvent(deUpdateRecord);
}

void TDataSet::CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& onError) {
  // Only EDatabaseError is caught. The handler can leave daFail to rethrow, choose daAbort, or
  // choose another action to retry. Each attempt first returns the cursor to the active row.
  for (;;) {
    try {
      UpdateCursorPos();
      operation();
      return;
    } catch (EDatabaseError& error) {
      TDataAction action = daFail;
      if (onError) onError(this, error, action);
      if (action == daFail) throw;
      if (action == daAbort) Abort();
    }
  }
}

// The base dataset only checks required fields on post, and refuses delete and add as read-only.
void TDataSet::InternalPost() { CheckRequiredFields(); }

void TDataSet::InternalDelete() { RefuseChange(TRefusedChange::Delete); }

void TDataSet::InternalAddRecord(TRecordBuffer buffer, bool append) {
  (void)buffer;
  (void)append;
  RefuseChange(TRefusedChange::Insert);
}

void TDataSet::InternalHandleException() { HandleException(std::current_exception()); }

// ---- Bookmarks ----

bool TDataSet::BookmarkAvailable() const {
  // Only a real fetched record (bfCurrent) has a bookmark, not an inserted record or the BOF and
  // EOF markers.
  return Active() && state_ != dsSetKey && recordCount_ > 0 && bookmarkSize_ > 0 &&
         GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() const {
  // Empty when no bookmark is available. Otherwise it holds bookmarkSize_ bytes.
  if (!BookmarkAvailable()) return {};
  TBookmark bookmark(bookmarkSize_, '\0');
  GetBookmarkData(ActiveBuffer(), bookmark.data());
  return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  // An empty bookmark is ignored. The target row is centered in the window.
  if (bookmark.isEmpty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark.constData());
  Resync(rmExact | rmCenter);
  DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const {
  (void)bookmark;
  return false;
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
  // An empty a with a non-empty b gives 1, and the reverse gives -1. Two empty bookmarks, or any
  // two non-empty ones in the base class, give 0.
  if (a.isEmpty() || b.isEmpty()) return int(a.isEmpty()) - int(b.isEmpty());
  return 0;
}

// ---- Filters ----

void TDataSet::SetFiltered(bool filtered) { filtered_ = filtered; }

void TDataSet::SetFilterOptions(TFilterOptions options) { filterOptions_ = options; }

void TDataSet::SetFilterText(const QString& text) { filterText_ = text; }

// ---- Locate and lookup ----

QVariantList TDataSet::KeyValueList(const QVariant& keyValues, int count) {
  // A list is used as it is, and any other value becomes one key. The result is padded with nulls
  // up to count but never cut.
  QVariantList keys;
  if (keyValues.typeId() == QMetaType::QVariantList) {
    keys = keyValues.toList();
  } else {
    keys.append(keyValues);
  }
  while (keys.size() < count) keys.append(QVariant());
  return keys;
}

bool TDataSet::FieldsMatch(const QList<TField*>& fields, const QVariantList& keys, TLocateOptions options) {
  for (int i = 0; i < fields.size(); ++i) {
    if (!ValueMatches(fields[i], keys.value(i), options)) return false;
  }
  return true;
}

QVariant TDataSet::ResultValues(const QString& resultFields) const {
  // No fields give null, one field gives its value, and several give a list.
  const QList<TField*> fields = GetFieldList(resultFields);
  if (fields.isEmpty()) return QVariant();
  if (fields.size() == 1) return fields[0]->Value();
  QVariantList values;
  for (TField* field : fields) values.append(field->Value());
  return values;
}

bool TDataSet::InternalLocate(const QList<TField*>& fields, const QVariantList& keys, TLocateOptions options) {
  // A linear scan that moves the cursor from First. It stops on the first match.
  First();
  while (!eof_) {
    if (FieldsMatch(fields, keys, options)) return true;
    Next();
  }
  return false;
}

bool TDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) {
  CheckBrowseMode();
  const QList<TField*> fields = GetFieldList(keyFields);
  const QVariantList keys = KeyValueList(keyValues, fields.size());
  // Controls are disabled while scanning. The position guard keeps the found record, or restores
  // the earlier one when there is no match.
  TControlsGuard controls(this);
  TPositionGuard position(this);
  const bool found = InternalLocate(fields, keys, options);
  if (found)
    position.Keep();
  else
    position.Restore();
  controls.Enable();
  return found;
}

QVariant TDataSet::Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields) {
  CheckBrowseMode();
  const QList<TField*> fields = GetFieldList(keyFields);
  const QVariantList keys = KeyValueList(keyValues, fields.size());
  TControlsGuard controls(this);
  TPositionGuard position(this);
  QVariant result;
  // Options 0 mean an exact, case-sensitive match. The position is always restored, so the cursor
  // does not move, and the result is null when nothing matches.
  if (InternalLocate(fields, keys, 0)) result = ResultValues(resultFields);
  position.Restore();
  controls.Enable();
  return result;
}

}  // namespace ov
