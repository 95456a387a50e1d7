/*
 * TMemoryData keeps a dataset's records in memory while it is open. Every record buffer is a
 * Header, then a fixed data area of per-field slots, then the calculated-field area. records_ owns
 * the records in physical order, view_ lists the visible ones in that same order, and byId_ finds
 * a record by its id, which is also its bookmark. The cursor is an index into view_. Filters, the
 * master link, sorting and locating all read a stored record by loading it into filterBuffer_
 * under the dsFilter state. oldBuffer_ holds the values from before an edit or insert.
 */
#include "platform/memdataset.h"

#include "platform/filterexpr.h"
#include "platform/guards.h"
#include "platform/sysutils.h"
#include "platform/textos.h"

#include <algorithm>
#include <cstring>

namespace ov {

namespace {

// Blob and variant values live as QVariants in the buffer's extras vector, not in the fixed data
// area.
bool IsExtraType(TFieldType type) { return IsBlobType(type) || type == ftVariant; }

// Slot size of a definition without a field object (the field classes' data sizes).
int DefaultDataSize(const TFieldDef& def) {
  // Worked sizes: ftWideString of size 10 gives (10 + 1) * 2 = 22 bytes, ftVarBytes of size 6
  // gives 8, and ftString of size 10 gives 10 * kMaxUtf8Bytes + 1. Types with no fixed size fall
  // back to 8 bytes.
  switch (def.DataType()) {
    case ftString:
    case ftFixedChar: return def.Size() * kMaxUtf8Bytes + 1;
    // A GUID is sized like a 38-character ftString.
    case ftGuid: return 38 * kMaxUtf8Bytes + 1;
    case ftWideString:
    case ftFixedWideChar: return (def.Size() + 1) * 2;
    case ftBytes: return def.Size();
    case ftVarBytes: return def.Size() + 2;
    default: {
      const int fixed = FixedDataSize(def.DataType());
      return fixed > 0 ? fixed : 8;
    }
  }
}

int CompareValues(const QVariant& a, const QVariant& b, bool caseInsensitive) {
  // Nulls order first. For null against non-null, int(false) - int(true) = -1. Two nulls compare
  // equal.
  if (a.isNull() || b.isNull()) return int(b.isNull()) - int(a.isNull());
  if (a.typeId() == QMetaType::QString) {
    // Only a's type is checked, so b is compared through its toString() form.
    return caseInsensitive ? AnsiCompareText(a.toString(), b.toString()) : AnsiCompareStr(a.toString(), b.toString());
  }
  // Unordered results, such as values of incomparable types, count as equal.
  const QPartialOrdering order = QVariant::compare(a, b);
  if (order == QPartialOrdering::Less) return -1;
  if (order == QPartialOrdering::Greater) return 1;
  return 0;
}

}  // namespace

// id is unique and never reused, because lastId_ only grows. data holds the dataSize_ bytes of the
// data area without the calculated fields. visible mirrors whether the record is in view_.
struct TMemoryData::Record {
  qint64 id = 0;
  QByteArray data;
  std::vector<QVariant> extras;
  bool visible = false;
};

// Lies at the start of every record buffer. id is the bookmark and flag the bookmark flag. extras
// is allocated by AllocRecordBuffer and freed by FreeRecordBuffer.
struct TMemoryData::Header {
  qint64 id;
  qint32 flag;
  qint32 index;  // view position when the record was read (a hint)
  std::vector<QVariant>* extras;
};

// The blob stream over a blob value of a record buffer.
class TMemoryData::BlobStream : public TStream {
 public:
  // Read and read-write modes start from the slot's content. Write mode starts empty and stores at
  // once, so the value becomes null. With a null slot the stream works on local bytes only and
  // Store does nothing.
  BlobStream(TMemoryData* dataSet, TField* field, QVariant* slot, TBlobStreamMode mode)
      : dataSet_(dataSet), field_(field), slot_(slot) {
    if (slot_ && mode != bmWrite) data_ = slot_->toByteArray();
    if (mode == bmWrite) Store();
  }

  qint64 Read(void* buffer, qint64 count) override {
    // Reading at or past the end returns 0. For example, with size 10, position 8 and count 5, 2
    // bytes are read.
    count = std::clamp<qint64>(data_.size() - position_, 0, count);
    memcpy(buffer, data_.constData() + position_, size_t(count));
    position_ += count;
    return count;
  }

  qint64 Write(const void* buffer, qint64 count) override {
    if (position_ + count > data_.size()) data_.resize(position_ + count);
    memcpy(data_.data() + position_, buffer, size_t(count));
    position_ += count;
    // Every write stores the whole content back and raises a field-change event.
    Store();
    return count;
  }

  qint64 Seek(qint64 offset, TSeekOrigin origin) override {
    // A result below 0 is held at 0. Positions past the end are allowed, and a later write grows
    // the data to reach them.
    const qint64 base = origin == soBeginning ? 0 : (origin == soCurrent ? position_ : data_.size());
    position_ = std::max<qint64>(0, base + offset);
    return position_;
  }

  qint64 Size() override { return data_.size(); }

  void SetSize(qint64 size) override {
    data_.resize(size);
    // Keeps the position within the new size.
    position_ = std::min(position_, size);
    Store();
  }

 private:
  // Writes the content back into the record buffer; an empty blob is null.
  void Store() {
    if (!slot_) return;
    *slot_ = data_.isEmpty() ? QVariant() : QVariant(data_);
    field_->SetModified(true);
    dataSet_->DataEvent(deFieldChange, field_);
  }

  TMemoryData* dataSet_;
  TField* field_;
  QVariant* slot_;
  QByteArray data_;
  qint64 position_ = 0;
};

// A bookmark is the 8-byte record id. Changes and disabling on the master both rebuild the view
// through Reload.
TMemoryData::TMemoryData(ComponentCore* owner) : TDataSet(owner), masterLink_(this) {
  SetBookmarkSize(int(sizeof(qint64)));
  masterLink_.OnMasterChange = [this](TMasterDataLink*) { MasterChanged(); };
  masterLink_.OnMasterDisable = [this](TMasterDataLink*) { MasterDisabled(); };
}

TMemoryData::~TMemoryData() {
  // Closing here releases the records and the record buffers.
  Destroying();
  Close();
}

// ---- Structure ----

void TMemoryData::CopyStructure(TDataSet* source) {
  // Only data fields are copied, blob sizes become 0, and BCD precision is carried over. A source
  // without fields gives its definitions instead.
  CheckInactive();
  DestroyFields();
  FieldDefs().Clear();
  if (source->FieldCount() == 0) {
    FieldDefs().Assign(source->FieldDefs());
    return;
  }
  for (TField* field : source->Fields().List()) {
    if (field->FieldKind() != fkData) continue;
    TFieldDef* def = FieldDefs().AddFieldDef(field->FieldName(), field->DataType(),
                                             IsBlobType(field->DataType()) ? 0 : field->Size(), field->Required());
    if (auto* bcd = qobject_cast<TBCDField*>(field)) def->SetPrecision(bcd->Precision());
  }
}

// Data and internal calculated fields become definitions. This appends without clearing, so it is
// only called while there are no definitions.
void TMemoryData::DefsFromFields() {
  for (TField* field : Fields().List()) {
    if (field->FieldKind() != fkData && field->FieldKind() != fkInternalCalc) continue;
    TFieldDef* def = FieldDefs().AddFieldDef(field->FieldName(), field->DataType(), field->Size(), field->Required());
    def->SetInternalCalcField(field->FieldKind() == fkInternalCalc);
  }
}

void TMemoryData::InternalInitFieldDefs() {
  if (FieldDefs().Count() == 0) DefsFromFields();
}

// Worked example: definitions ftBytes 16, ftVarBytes 6 and a memo, with no field objects. The
// offsets are 0 and 17 (1 flag byte plus 16), dataSize_ becomes 17 + 1 + 8 = 26, and the memo
// takes extras index 0. A field object whose DataSize is larger widens its slot.
void TMemoryData::LayOut() {
  const int count = FieldDefs().Count();
  offsets_.assign(size_t(count), -1);
  extras_.assign(size_t(count), -1);
  dataSize_ = 0;
  extraCount_ = 0;
  for (int i = 0; i < count; ++i) {
    const TFieldDef& def = *FieldDefs()[i];
    if (IsExtraType(def.DataType())) {
      extras_[size_t(i)] = extraCount_++;
      continue;
    }
    TField* field = FieldByNumber(i + 1);
    offsets_[size_t(i)] = dataSize_;
    dataSize_ += 1 + (field ? std::max(field->DataSize(), DefaultDataSize(def)) : DefaultDataSize(def));
  }
  // The calculated-field area follows the data area.
  recordSize_ = int(sizeof(Header)) + dataSize_ + CalcFieldsSize();
}

// Fields must exist and be bound before LayOut, which reads their DataSize. Both buffers must be
// allocated after LayOut, because their size is recordSize_.
void TMemoryData::InternalOpen() {
  InternalInitFieldDefs();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  LayOut();
  filterBuffer_ = AllocRecordBuffer();
  oldBuffer_ = AllocRecordBuffer();
  oldValid_ = false;
  open_ = true;
  if (Filtered() && !Filter().isEmpty()) {
    filterExpression_ = std::make_unique<TFilterExpression>(this, Filter(), FilterOptions());
  }
  cursor_ = -1;
  RebuildView();
}

void TMemoryData::InternalClose() {
  // lastId_ is not reset, so ids keep increasing across closes.
  ClearRecords();
  if (filterBuffer_) FreeRecordBuffer(filterBuffer_);
  if (oldBuffer_) FreeRecordBuffer(oldBuffer_);
  filterExpression_.reset();
  oldValid_ = false;
  open_ = false;
  BindFields(false);
  if (DefaultFields()) DestroyFields();
}

void TMemoryData::ClearRecords() {
  view_.clear();
  byId_.clear();
  records_.clear();
  cursor_ = -1;
}

// ---- Record buffers ----

TMemoryData::Header* TMemoryData::HeaderOf(TRecordBuffer buffer) { return reinterpret_cast<Header*>(buffer); }

char* TMemoryData::DataOf(TRecordBuffer buffer) const { return buffer + sizeof(Header); }

char* TMemoryData::CalcOf(TRecordBuffer buffer) const { return buffer + sizeof(Header) + dataSize_; }

TRecordBuffer TMemoryData::AllocRecordBuffer() {
  // The trailing () zero-fills the buffer, so every slot starts with its null flag clear.
  TRecordBuffer buffer = new char[size_t(recordSize_)]();
  HeaderOf(buffer)->extras = new std::vector<QVariant>(size_t(extraCount_));
  return buffer;
}

void TMemoryData::FreeRecordBuffer(TRecordBuffer& buffer) {
  delete HeaderOf(buffer)->extras;
  delete[] buffer;
  buffer = nullptr;
}

// A fresh buffer gets no id, the bfInserted flag, no view hint, and every value null.
void TMemoryData::InternalInitRecord(TRecordBuffer buffer) {
  Header* header = HeaderOf(buffer);
  header->id = 0;
  header->flag = bfInserted;
  header->index = -1;
  std::fill(header->extras->begin(), header->extras->end(), QVariant());
  memset(DataOf(buffer), 0, size_t(dataSize_ + CalcFieldsSize()));
}

void TMemoryData::ClearCalcFields(TRecordBuffer buffer) { memset(CalcOf(buffer), 0, size_t(CalcFieldsSize())); }

// The calculated area and the view hint are left as they were; callers recompute or set them.
void TMemoryData::LoadRecord(const Record& record, TRecordBuffer buffer) const {
  Header* header = HeaderOf(buffer);
  header->id = record.id;
  header->flag = bfCurrent;
  *header->extras = record.extras;
  memcpy(DataOf(buffer), record.data.constData(), size_t(dataSize_));
}

// Calculated values are not stored; they are recomputed on every load.
void TMemoryData::StoreRecord(TRecordBuffer buffer, Record& record) const {
  record.data = QByteArray(DataOf(buffer), dataSize_);
  record.extras = *HeaderOf(buffer)->extras;
}

void TMemoryData::GetBookmarkData(TRecordBuffer buffer, void* data) const {
  memcpy(data, &HeaderOf(buffer)->id, sizeof(qint64));
}

void TMemoryData::SetBookmarkData(TRecordBuffer buffer, const void* data) {
  memcpy(&HeaderOf(buffer)->id, data, sizeof(qint64));
}

TBookmarkFlag TMemoryData::GetBookmarkFlag(TRecordBuffer buffer) const { return TBookmarkFlag(HeaderOf(buffer)->flag); }

void TMemoryData::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) { HeaderOf(buffer)->flag = flag; }

// ---- The cursor ----

TMemoryData::Record* TMemoryData::RecordOf(qint64 id) const {
  const auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

int TMemoryData::ViewIndexOf(qint64 id, int hint) const {
  // The hint is checked first in constant time; otherwise a linear scan runs. The result is -1
  // when the record is hidden or gone.
  if (hint >= 0 && hint < int(view_.size()) && view_[size_t(hint)]->id == id) return hint;
  for (size_t i = 0; i < view_.size(); ++i) {
    if (view_[i]->id == id) return int(i);
  }
  return -1;
}

int TMemoryData::PhysicalIndexOf(const Record* record) const {
  for (size_t i = 0; i < records_.size(); ++i) {
    if (records_[i].get() == record) return int(i);
  }
  return -1;
}

// doCheck is ignored. For example, with 3 visible records, gmNext from -1 gives 0, and gmNext at 2
// sets the cursor to 3 and returns grEOF. gmPrior from 3 gives min(3, 3) - 1 = 2. On an empty
// view, gmNext leaves the cursor at 0 and gmPrior at -1.
TGetResult TMemoryData::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  (void)doCheck;
  const int size = int(view_.size());
  switch (mode) {
    case gmNext:
      if (cursor_ + 1 >= size) {
        cursor_ = size;
        return grEOF;
      }
      ++cursor_;
      break;
    case gmPrior:
      if (std::min(cursor_, size) - 1 < 0) {
        cursor_ = -1;
        return grBOF;
      }
      cursor_ = std::min(cursor_, size) - 1;
      break;
    case gmCurrent:
      if (cursor_ < 0 || cursor_ >= size) return grError;
      break;
  }
  LoadRecord(*view_[size_t(cursor_)], buffer);
  // The position is saved as a hint for ViewIndexOf.
  HeaderOf(buffer)->index = cursor_;
  if (CalcFieldsSize() > 0) CalculateFields(buffer);
  return grOK;
}

void TMemoryData::InternalGotoBookmark(const void* bookmark) {
  qint64 id = 0;
  memcpy(&id, bookmark, sizeof(id));
  // Only visible records are searched, so the bookmark of a hidden record raises the not-found
  // error.
  const int index = ViewIndexOf(id);
  if (index < 0) DatabaseError(Texto(TTexto::RegistroNoEncontrado), this);
  cursor_ = index;
}

void TMemoryData::InternalSetToRecord(TRecordBuffer buffer) {
  const Header* header = HeaderOf(buffer);
  const int index = ViewIndexOf(header->id, header->index);
  // When the record has left the view, the cursor stays where it was.
  if (index >= 0) cursor_ = index;
}

int TMemoryData::GetRecNo() const {
  TRecordBuffer buffer = ActiveBuffer();
  if (IsEmpty() || !buffer || GetBookmarkFlag(buffer) != bfCurrent) return 0;
  // RecNo is 1-based. A current record that is no longer visible gives -1 + 1 = 0.
  return ViewIndexOf(HeaderOf(buffer)->id, HeaderOf(buffer)->index) + 1;
}

void TMemoryData::SetRecNo(int value) {
  CheckBrowseMode();
  // For example, 7 with 5 visible records becomes 5, and 0 becomes 1.
  value = std::clamp(value, 1, std::max(1, int(view_.size())));
  if (view_.empty() || value == RecNo()) return;
  DoBeforeScroll();
  cursor_ = value - 1;
  Resync(rmCenter);
  DoAfterScroll();
}

bool TMemoryData::GetCurrentRecord(TRecordBuffer buffer) {
  TRecordBuffer active = ActiveBuffer();
  if (IsEmpty() || !active || GetBookmarkFlag(active) != bfCurrent) return false;
  // Reads the stored record, not the active buffer, so unposted changes are not included.
  Record* record = RecordOf(HeaderOf(active)->id);
  if (!record) return false;
  LoadRecord(*record, buffer);
  return true;
}

TUpdateStatus TMemoryData::UpdateStatus() const {
  if (State() == dsInsert) return usInserted;
  return Modified() ? usModified : usUnmodified;
}

// ---- Field values ----

TRecordBuffer TMemoryData::RecordBuffer() const {
  // Old and current values come from oldBuffer_ while it holds the pre-edit copy, else from the
  // active buffer.
  switch (State()) {
    case dsBrowse: return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit:
    case dsInsert:
    case dsNewValue: return ActiveBuffer();
    case dsCalcFields:
    case dsInternalCalc: return CalcBuffer();
    case dsFilter: return filterBuffer_;
    case dsOldValue:
    case dsCurValue: return oldValid_ ? oldBuffer_ : ActiveBuffer();
    default: return nullptr;
  }
}

bool TMemoryData::GetFieldData(TField* field, void* buffer) {
  TRecordBuffer record = RecordBuffer();
  if (!record) return false;
  const int no = field->FieldNo();
  // A positive FieldNo is a physical field and indexes the layout. A negative one is a calculated
  // field in the calc area at field->Offset(). Zero is never found.
  if (no > 0 && no <= int(offsets_.size())) {
    const int extra = extras_[size_t(no - 1)];
    if (extra >= 0) {
      const QVariant& value = (*HeaderOf(record)->extras)[size_t(extra)];
      if (value.isNull()) return false;
      // Only variant values are copied out. For other blob types this only reports non-null; their
      // content is read through CreateBlobStream.
      if (buffer && field->DataType() == ftVariant) *static_cast<QVariant*>(buffer) = value;
      return true;
    }
    const char* slot = DataOf(record) + offsets_[size_t(no - 1)];
    if (!slot[0]) return false;
    // The first byte of a slot is the null flag, and the value follows. A null buffer only tests
    // for null.
    if (buffer) memcpy(buffer, slot + 1, size_t(field->DataSize()));
    return true;
  }
  if (no < 0) {
    const char* slot = CalcOf(record) + field->Offset();
    if (!slot[0]) return false;
    if (buffer) memcpy(buffer, slot + 1, size_t(field->DataSize()));
    return true;
  }
  return false;
}

void TMemoryData::SetFieldData(TField* field, const void* buffer) {
  const TDataSetState state = State();
  if (!IsEditState(state) && state != dsCalcFields && state != dsFilter && state != dsNewValue &&
      state != dsInternalCalc) {
    DatabaseError(TDataError::NotEditing, this);
  }
  TRecordBuffer record = RecordBuffer();
  const int no = field->FieldNo();
  if (no > 0 && no <= int(offsets_.size())) {
    // Validation is skipped while calculated fields are being computed.
    if (state != dsCalcFields) field->Validate(buffer);
    const int extra = extras_[size_t(no - 1)];
    if (extra >= 0) {
      QVariant& value = (*HeaderOf(record)->extras)[size_t(extra)];
      // For non-variant blob fields this path can only clear the value; content is written through
      // a blob stream.
      value = buffer && field->DataType() == ftVariant ? *static_cast<const QVariant*>(buffer) : QVariant();
    } else {
      char* slot = DataOf(record) + offsets_[size_t(no - 1)];
      slot[0] = buffer ? 1 : 0;
      if (buffer) memcpy(slot + 1, buffer, size_t(field->DataSize()));
    }
  } else if (no < 0) {
    char* slot = CalcOf(record) + field->Offset();
    slot[0] = buffer ? 1 : 0;
    if (buffer) memcpy(slot + 1, buffer, size_t(field->DataSize()));
  } else {
    DatabaseError(TDataError::FieldNotFound, this, {field->FieldName()});
  }
  // No field-change event is sent in the calculated, filter or new-value states.
  if (state != dsCalcFields && state != dsFilter && state != dsNewValue) {
    DataEvent(deFieldChange, field);
  }
}

std::unique_ptr<TStream> TMemoryData::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  if (mode != bmRead && !IsEditState(State())) {
    DatabaseError(TDataError::NotEditing, this);
  }
  TRecordBuffer record = RecordBuffer();
  const int no = field->FieldNo();
  QVariant* slot = nullptr;
  // The slot stays null when there is no record buffer or the field is not a blob or variant.
  if (record && no > 0 && no <= int(extras_.size()) && extras_[size_t(no - 1)] >= 0) {
    slot = &(*HeaderOf(record)->extras)[size_t(extras_[size_t(no - 1)])];
  }
  return std::make_unique<BlobStream>(this, field, slot, mode);
}

// ---- Editing ----

void TMemoryData::InternalEdit() {
  Record* record = RecordOf(HeaderOf(ActiveBuffer())->id);
  if (!record) DatabaseError(Texto(TTexto::RegistroNoEncontrado), this);
  // Snapshots the stored record into oldBuffer_ so that OldValue reads the pre-edit values.
  LoadRecord(*record, oldBuffer_);
  oldValid_ = true;
}

void TMemoryData::InternalInsert() {
  // An inserted record's old values are all null.
  InternalInitRecord(oldBuffer_);
  oldValid_ = true;
}

void TMemoryData::InternalPost() {
  TDataSet::InternalPost();
  TRecordBuffer buffer = ActiveBuffer();
  // Not in dsEdit means an insert, which is placed by the buffer's flag and id.
  if (State() != dsEdit) {
    AddFromBuffer(buffer, false);
    return;
  }
  Header* header = HeaderOf(buffer);
  Record* record = RecordOf(header->id);
  if (!record) DatabaseError(Texto(TTexto::RegistroNoEncontrado), this);
  StoreRecord(buffer, *record);
  const int index = ViewIndexOf(record->id, header->index);
  // An edited record that no longer passes the filter or master leaves the view. The cursor keeps
  // the index, so it lands on the next visible record.
  if (index >= 0 && !IsVisible(*record)) {
    record->visible = false;
    view_.erase(view_.begin() + index);
  }
  if (index >= 0) cursor_ = index;
  oldValid_ = false;
}

void TMemoryData::InternalAddRecord(TRecordBuffer buffer, bool append) {
  // Records added directly are checked for required fields here.
  CheckRequiredFields();
  AddFromBuffer(buffer, append);
}

void TMemoryData::AddFromBuffer(TRecordBuffer buffer, bool append) {
  Header* header = HeaderOf(buffer);
  auto record = std::make_unique<Record>();
  // Pre-increment means the first id is 1, so 0 never names a record.
  record->id = ++lastId_;
  StoreRecord(buffer, *record);
  size_t place = records_.size();
  // bfBOF puts the record first. bfInserted puts it before the record named by the buffer's id.
  // Append, bfEOF, or an id that matches nothing puts it last.
  if (!append && header->flag == bfBOF) {
    place = 0;
  } else if (!append && header->flag == bfInserted) {
    const int before = PhysicalIndexOf(RecordOf(header->id));
    if (before >= 0) place = size_t(before);
  }
  Record* added = record.get();
  records_.insert(records_.begin() + ptrdiff_t(place), std::move(record));
  byId_[added->id] = added;
  // The buffer now bookmarks the new record.
  header->id = added->id;
  header->flag = bfCurrent;
  InsertIntoView(added, place);
  oldValid_ = false;
}

// Puts a new record (at place among the records) into the view when visible, and the cursor
// on its place.
void TMemoryData::InsertIntoView(Record* record, size_t place) {
  // For a record placed last, the position is the end of the view. Otherwise visible records
  // before it are counted. For example, with A visible, B hidden and C visible, inserting before C
  // (place 2) gives position 1.
  size_t position = view_.size();
  if (place + 1 < records_.size()) {
    position = 0;
    for (size_t i = 0; i < place; ++i) {
      if (records_[i]->visible) ++position;
    }
  }
  record->visible = IsVisible(*record);
  if (record->visible) view_.insert(view_.begin() + ptrdiff_t(position), record);
  // The cursor takes the position even when the new record is hidden, leaving it on the visible
  // record that follows.
  cursor_ = int(position);
}

void TMemoryData::InternalDelete() {
  Record* record = RecordOf(HeaderOf(ActiveBuffer())->id);
  if (!record) DatabaseError(Texto(TTexto::RegistroNoEncontrado), this);
  const int index = ViewIndexOf(record->id, HeaderOf(ActiveBuffer())->index);
  // The cursor keeps the index, so it rests on the following record; a record not in the view
  // gives 0.
  if (index >= 0) view_.erase(view_.begin() + index);
  cursor_ = std::max(index, 0);
  // byId_ is erased first, since erasing from records_ frees the record that record->id reads.
  byId_.erase(record->id);
  records_.erase(records_.begin() + PhysicalIndexOf(record));
}

void TMemoryData::InternalRefresh() {
  const TRecordBuffer active = ActiveBuffer();
  // Filters are re-evaluated, and the cursor returns to the same record, or before the first one
  // when that record is gone or hidden.
  const qint64 id = active && !IsEmpty() ? HeaderOf(active)->id : 0;
  RebuildView();
  const int index = ViewIndexOf(id);
  cursor_ = index >= 0 ? index : -1;
}

void TMemoryData::DoOnNewRecord() {
  if (masterLink_.Active() && !masterLink_.Fields().isEmpty()) {
    const QList<TField*> details = GetFieldList(detailFields_);
    const QList<TField*>& masters = masterLink_.Fields();
    // Master and detail fields pair by position; extra names on either side are ignored.
    for (int i = 0; i < std::min(details.size(), masters.size()); ++i) {
      details[i]->SetValue(masters[i]->Value());
    }
  }
  TDataSet::DoOnNewRecord();
}

void TMemoryData::EmptyTable() {
  if (!Active()) return;
  CheckBrowseMode();
  ClearRecords();
  First();
}

int TMemoryData::LoadFromDataSet(TDataSet* source, int count) {
  CheckActive();
  source->CheckBrowseMode();
  QList<QPair<TField*, TField*>> pairs;
  // Only data fields of this dataset with a same-named source field are copied.
  for (TField* field : Fields().List()) {
    if (field->FieldKind() != fkData) continue;
    if (TField* from = source->FindField(field->FieldName())) pairs.append(qMakePair(from, field));
  }
  int copied = 0;
  TControlsGuard sourceControls(source);
  TControlsGuard controls(this);
  TPositionGuard sourcePosition(source);
  // Each record goes through Append and Post, so filters and the master apply to it. On failure a
  // pending insert is cancelled and the error rethrown.
  try {
    source->First();
    while (!source->Eof() && (count <= 0 || copied < count)) {
      Append();
      for (const auto& [from, to] : pairs) to->SetValue(from->Value());
      Post();
      ++copied;
      source->Next();
    }
  } catch (...) {
    if (State() == dsInsert) Cancel();
    throw;
  }
  // On success the source position and control updates are restored explicitly.
  sourcePosition.Restore();
  sourceControls.Enable();
  controls.Enable();
  return copied;
}

// ---- Visibility: filters and the master ----

template <typename Fn>
auto TMemoryData::WithRecord(const Record& record, Fn fn) {
  // The dsFilter state points field reads at filterBuffer_ (see RecordBuffer). The old state is
  // restored on both a normal return and an exception.
  LoadRecord(record, filterBuffer_);
  if (CalcFieldsSize() > 0) CalculateFields(filterBuffer_);
  const TDataSetState old = SetTempState(dsFilter);
  try {
    auto result = fn();
    RestoreState(old);
    return result;
  } catch (...) {
    RestoreState(old);
    throw;
  }
}

// Visits every record in physical order that matches the master, including filtered-out ones,
// since the filter is not applied.
void TMemoryData::ForEachRecord(const std::function<void()>& visit) {
  CheckActive();
  for (const auto& record : records_) {
    WithRecord(*record, [this, &visit] {
      if (MasterMatches()) visit();
      return true;
    });
  }
}

bool TMemoryData::Filtering() const { return Filtered() && (filterExpression_ || OnFilterRecord); }

bool TMemoryData::IsVisible(const Record& record) {
  const bool master = masterLink_.Active() && !masterLink_.Fields().isEmpty();
  // Skips loading the record when there is neither a master nor a filter.
  if (!master && !Filtering()) return true;
  return WithRecord(record, [this] { return MasterMatches() && FilterAccepts(); });
}

bool TMemoryData::MasterMatches() const {
  if (!masterLink_.Active() || masterLink_.Fields().isEmpty()) return true;
  const QList<TField*> details = GetFieldList(detailFields_);
  const QList<TField*>& masters = masterLink_.Fields();
  for (int i = 0; i < std::min(details.size(), masters.size()); ++i) {
    if (CompareValues(details[i]->Value(), masters[i]->Value(), false) != 0) return false;
  }
  return true;
}

bool TMemoryData::FilterAccepts() const {
  if (!Filtered()) return true;
  // The expression is tested first; OnFilterRecord can then reject further, so a record must pass
  // both.
  if (filterExpression_ && !filterExpression_->Evaluate()) return false;
  bool accept = true;
  if (OnFilterRecord) OnFilterRecord(const_cast<TMemoryData*>(this), accept);
  return accept;
}

// A filter that fails leaves the view as it was.
void TMemoryData::RebuildView() {
  // The view is built in a temporary, so an exception from IsVisible leaves view_ and the visible
  // flags untouched.
  std::vector<Record*> view;
  for (const auto& record : records_) {
    if (IsVisible(*record)) view.push_back(record.get());
  }
  for (const auto& record : records_) record->visible = false;
  for (Record* record : view) record->visible = true;
  view_.swap(view);
}

void TMemoryData::Reload() {
  if (!Active()) return;
  CheckBrowseMode();
  RebuildView();
  First();
}

void TMemoryData::SetFiltered(bool filtered) {
  if (filtered == Filtered()) return;
  if (Active()) CheckBrowseMode();
  TDataSet::SetFiltered(filtered);
  filterExpression_.reset();
  // The expression is compiled only while open; InternalOpen compiles it otherwise.
  if (open_ && filtered && !Filter().isEmpty()) {
    filterExpression_ = std::make_unique<TFilterExpression>(this, Filter(), FilterOptions());
  }
  Reload();
}

void TMemoryData::SetFilterText(const QString& text) {
  if (text == Filter()) return;
  std::unique_ptr<TFilterExpression> expression;
  // The new expression is built before anything changes, so text that fails to compile leaves the
  // old filter in place.
  if (open_ && !text.isEmpty()) {
    expression = std::make_unique<TFilterExpression>(this, text, FilterOptions());
  }
  if (Active()) CheckBrowseMode();
  TDataSet::SetFilterText(text);
  filterExpression_ = std::move(expression);
  if (Filtered()) Reload();
}

void TMemoryData::SetFilterOptions(TFilterOptions options) {
  if (options == FilterOptions()) return;
  TDataSet::SetFilterOptions(options);
  if (open_ && !Filter().isEmpty()) {
    filterExpression_ = std::make_unique<TFilterExpression>(this, Filter(), options);
  }
  if (Filtered()) Reload();
}

void TMemoryData::SetMasterSource(TDataSource* source) {
  // Refuses a master that is already linked back to this dataset.
  if (source && IsLinkedTo(source)) {
    DatabaseError(TDataError::CircularLink, this);
  }
  masterLink_.SetDataSource(source);
}

void TMemoryData::SetMasterFields(const QString& names) { masterLink_.SetFieldNames(names); }

void TMemoryData::SetDetailFields(const QString& names) {
  if (detailFields_ == names) return;
  detailFields_ = names;
  Reload();
}

void TMemoryData::MasterChanged() { Reload(); }

void TMemoryData::MasterDisabled() { Reload(); }

// ---- Sorting, bookmarks, locate ----

void TMemoryData::SortOnFields(const QString& fieldNames, bool caseInsensitive, const QList<bool>& ascending) {
  CheckBrowseMode();
  const QList<TField*> fields = GetFieldList(fieldNames);
  std::vector<std::pair<QVariantList, size_t>> keyed;
  keyed.reserve(records_.size());
  for (size_t i = 0; i < records_.size(); ++i) {
    // Keys are read through WithRecord, so calculated fields can take part in the sort.
    QVariantList keys = WithRecord(*records_[i], [&fields] {
      QVariantList values;
      for (TField* field : fields) values.append(field->Value());
      return values;
    });
    keyed.emplace_back(std::move(keys), i);
  }
  // stable_sort keeps records with equal keys in their previous order. A false ascending flag
  // reverses the comparison.
  std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    for (int i = 0; i < fields.size(); ++i) {
      const int cmp = CompareValues(a.first[i], b.first[i], caseInsensitive);
      if (cmp != 0) return ascending.value(i, true) ? cmp < 0 : cmp > 0;
    }
    return false;
  });
  std::vector<std::unique_ptr<Record>> sorted;
  sorted.reserve(records_.size());
  for (const auto& [keys, index] : keyed) sorted.push_back(std::move(records_[index]));
  records_ = std::move(sorted);
  // The view is rebuilt from the visible flags without re-evaluating the filters.
  view_.clear();
  for (const auto& record : records_) {
    if (record->visible) view_.push_back(record.get());
  }
  // The active buffer's id still names the same record after reordering, so the cursor follows it.
  const TBookmark mark = GetBookmark();
  if (mark.isEmpty()) {
    First();
  } else {
    GotoBookmark(mark);
  }
}

bool TMemoryData::BookmarkValid(const TBookmark& bookmark) const {
  if (bookmark.size() != int(sizeof(qint64))) return false;
  qint64 id = 0;
  memcpy(&id, bookmark.constData(), sizeof(id));
  const Record* record = RecordOf(id);
  // The bookmark of a deleted or hidden record is invalid.
  return record && record->visible;
}

int TMemoryData::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
  // Empty bookmarks order first.
  if (a.isEmpty() || b.isEmpty()) return int(a.isEmpty()) - int(b.isEmpty());
  qint64 idA = 0;
  qint64 idB = 0;
  memcpy(&idA, a.constData(), sizeof(idA));
  memcpy(&idB, b.constData(), sizeof(idB));
  // Bookmarks order by physical position. An unknown id gives -1, so it orders before every
  // existing record.
  const int posA = PhysicalIndexOf(RecordOf(idA));
  const int posB = PhysicalIndexOf(RecordOf(idB));
  return posA < posB ? -1 : (posA > posB ? 1 : 0);
}

int TMemoryData::FindInView(const QList<TField*>& fields, const QVariantList& keys, TLocateOptions options) {
  for (size_t i = 0; i < view_.size(); ++i) {
    // Linear scan; the first matching visible record wins.
    if (WithRecord(*view_[i], [&] { return FieldsMatch(fields, keys, options); })) {
      return int(i);
    }
  }
  return -1;
}

bool TMemoryData::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) {
  CheckBrowseMode();
  const QList<TField*> fields = GetFieldList(keyFields);
  // Only visible records are searched.
  const int index = FindInView(fields, KeyValueList(keyValues, fields.size()), options);
  if (index < 0) return false;
  DoBeforeScroll();
  cursor_ = index;
  Resync(rmExact | rmCenter);
  DoAfterScroll();
  return true;
}

QVariant TMemoryData::Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields) {
  CheckBrowseMode();
  const QList<TField*> fields = GetFieldList(keyFields);
  // Unlike Locate, this leaves the cursor alone and answers a null QVariant when no record
  // matches.
  const int index = FindInView(fields, KeyValueList(keyValues, fields.size()), 0);
  if (index < 0) return QVariant();
  return WithRecord(*view_[size_t(index)], [&] { return ResultValues(resultFields); });
}

}  // namespace ov
