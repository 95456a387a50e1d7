/*
 * Keeps a dataset's ordered field and index definition lists and turns field definitions into
 * field objects. TFieldDefs owns its TFieldDef items, keeps their FieldNo at 1..Count, and refuses
 * duplicate names compared ASCII case-insensitively. Every change clears its updated flag so that
 * the next Update() asks the dataset to rebuild the definitions through InitFieldDefs;
 * TIndexDefs::Update goes through UpdateIndexDefs. CreateField takes the field class the dataset
 * maps to the definition's type and copies size, required, read-only, precision and fixed-char
 * settings into the new field before attaching it. GetIndexForFields matches ";"-separated field
 * lists, preferring an exact match over a prefix match.
 */
#include "platform/fielddefs.h"

#include "platform/dataset.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"

namespace ov {

namespace {

// Position of the first item named name (ASCII case-insensitive); -1 when none.
template <class Items>
int IndexOfName(const Items& items, const QString& name) {
  // A linear scan where the first match wins; TIndexDefs accepts repeated names, and with repeats
  // the earliest one is found.
  for (size_t i = 0; i < items.size(); ++i) {
    if (SameText(items[i]->Name(), name)) return int(i);
  }
  return -1;
}

// Compares only the first count names, which lets the caller test a prefix; both lists must hold
// at least count entries.
bool SameNames(const QStringList& a, const QStringList& b, int count) {
  for (int i = 0; i < count; ++i) {
    if (!SameText(a[i], b[i])) return false;
  }
  return true;
}

}  // namespace

// " a ; ;b" gives ["a", "b"].
QStringList SplitFieldNames(const QString& names) {
  QStringList list;
  for (const QString& part : names.split(QLatin1Char(';'))) {
    const QString name = Trim(part);
    if (!name.isEmpty()) list.append(name);
  }
  return list;
}

// ---- TFieldDef ----

TFieldDef::TFieldDef(TDataSet* dataSet, const QString& name, TFieldType type, int size, bool required, int fieldNo)
    : dataSet_(dataSet), name_(name), dataType_(type), size_(size), required_(required), fieldNo_(fieldNo) {
  // The faRequired bit mirrors required_; SetRequired and SetAttributes keep the two in step.
  if (required) attributes_ |= faRequired;
}

void TFieldDef::SetRequired(bool required) {
  required_ = required;
  if (required) {
    attributes_ |= faRequired;
  } else {
    // The cast makes ~ produce a full unsigned mask, so only the faRequired bit is cleared.
    attributes_ &= ~unsigned(faRequired);
  }
}

void TFieldDef::SetAttributes(unsigned attributes) {
  attributes_ = attributes;
  required_ = (attributes & faRequired) != 0;
}

// Without a dataset there is no class, so CreateField raises.
TFieldClass TFieldDef::FieldClass() const { return dataSet_ ? dataSet_->GetFieldClass(dataType_) : nullptr; }

TField* TFieldDef::CreateField(ComponentCore* owner, const QString& fieldName) const {
  const TFieldClass fieldClass = FieldClass();
  if (!fieldClass) {
    // DatabaseError raises, so a null class never reaches the call below.
    DatabaseError(TDataError::UnknownFieldType, dataSet_, {name_});
  }
  // The unique_ptr deletes the field if any setter below raises, so a failed creation leaves
  // nothing behind.
  std::unique_ptr<TField> field(fieldClass(owner));
  field->SetFieldName(fieldName.isEmpty() ? name_ : fieldName);
  // Guid fields keep their own size, since TGuidField accepts no size but 38.
  if (field->DataType() != ftGuid) field->size_ = size_;
  field->SetRequired(required_);
  field->SetReadOnly((attributes_ & faReadonly) != 0);
  if (internalCalcField_) field->fieldKind_ = fkInternalCalc;
  if (auto* bcd = qobject_cast<TBCDField*>(field.get())) bcd->SetPrecision(precision_);
  if (auto* flt = qobject_cast<TFloatField*>(field.get())) {
    // A zero precision leaves the float field's own precision untouched, while BCD fields always
    // take the definition's.
    if (precision_ > 0) flt->SetPrecision(precision_);
  }
  if (auto* str = qobject_cast<TStringField*>(field.get())) {
    // Either the ftFixedChar type or the faFixed attribute makes the string fixed-width.
    str->SetFixedChar(dataType_ == ftFixedChar || (attributes_ & faFixed));
  }
  // Attaching comes last: it raises on a duplicate name or an active dataset, and the field is
  // released to the caller only after it succeeds.
  field->SetDataSet(dataSet_);
  return field.release();
}

// ---- TFieldDefs ----

TFieldDef* TFieldDefs::Items(int index) const {
  CheckListIndex(index, Count());
  return items_[size_t(index)].get();
}

TFieldDef* TFieldDefs::AddFieldDef(const QString& name, TFieldType type, int size, bool required) {
  // Checked before anything is added, so a duplicate leaves the list unchanged.
  if (IndexOf(name) >= 0) DatabaseError(TDataError::DuplicateName, dataSet_, {name});
  // Count() is taken before the push, so with two definitions the new one gets FieldNo 3.
  items_.push_back(std::make_unique<TFieldDef>(dataSet_, name, type, size, required, Count() + 1));
  Changed();
  return items_.back().get();
}

int TFieldDefs::IndexOf(const QString& name) const { return IndexOfName(items_, name); }

TFieldDef* TFieldDefs::FindDef(const QString& name) const {
  const int index = IndexOf(name);
  return index < 0 ? nullptr : items_[size_t(index)].get();
}

TFieldDef* TFieldDefs::Find(const QString& name) const {
  TFieldDef* def = FindDef(name);
  if (!def) DatabaseError(TDataError::FieldNotFound, dataSet_, {name});
  return def;
}

void TFieldDefs::Delete(int index) {
  CheckListIndex(index, Count());
  items_.erase(items_.begin() + index);
  // Erasing shifts the later definitions, so they are renumbered: deleting index 0 of three turns
  // FieldNo 2 and 3 into 1 and 2.
  Renumber();
  Changed();
}

void TFieldDefs::Clear() {
  items_.clear();
  Changed();
}

void TFieldDefs::Assign(const TFieldDefs& source) {
  // BeginUpdate and EndUpdate only move the nesting counter that Updating() reports.
  BeginUpdate();
  items_.clear();
  for (const auto& def : source.items_) {
    // AddFieldDef applies the duplicate-name check and the 1-based numbering to the copies.
    TFieldDef* copy = AddFieldDef(def->Name(), def->DataType(), def->Size(), def->Required());
    copy->SetPrecision(def->Precision());
    // Coming after AddFieldDef, the source's faRequired bit decides the copy's Required.
    copy->SetAttributes(def->Attributes());
    copy->SetInternalCalcField(def->InternalCalcField());
  }
  EndUpdate();
}

void TFieldDefs::GetItemNames(QStringList& names) const {
  // Appends to names without clearing them first.
  for (const auto& def : items_) names.append(def->Name());
}

void TFieldDefs::Update() {
  // No-op when already updated or when there is no dataset to ask.
  if (updated_ || !dataSet_) return;
  dataSet_->InitFieldDefs();
  // Set only after InitFieldDefs returns, so if it raises the next Update tries again.
  updated_ = true;
}

void TFieldDefs::EndUpdate() {
  // Unbalanced calls leave the counter at zero rather than going negative.
  if (updateCount_ > 0) --updateCount_;
}

void TFieldDefs::Changed() { updated_ = false; }

void TFieldDefs::Renumber() {
  for (size_t i = 0; i < items_.size(); ++i) items_[i]->fieldNo_ = int(i) + 1;
}

// ---- TIndexDefs ----

TIndexDef* TIndexDefs::Items(int index) const {
  CheckListIndex(index, Count());
  return items_[size_t(index)].get();
}

TIndexDef* TIndexDefs::AddIndexDef(const QString& name, const QString& fields, unsigned options) {
  // No duplicate check here, unlike AddFieldDef.
  items_.push_back(std::make_unique<TIndexDef>(name, fields, options));
  return items_.back().get();
}

int TIndexDefs::IndexOf(const QString& name) const { return IndexOfName(items_, name); }

TIndexDef* TIndexDefs::FindIndex(const QString& name) const {
  const int index = IndexOf(name);
  return index < 0 ? nullptr : items_[size_t(index)].get();
}

TIndexDef* TIndexDefs::Find(const QString& name) const {
  TIndexDef* def = FindIndex(name);
  if (!def) DatabaseError(TDataError::IndexNotFound, dataSet_, {name});
  return def;
}

// For wanted "A;B", an index on "a;b" is taken in the first pass; one on "A;B;C" only in the
// second, and one on "A" never.
TIndexDef* TIndexDefs::GetIndexForFields(const QString& fields, bool caseInsensitive) const {
  const QStringList wanted = SplitFieldNames(fields);
  // An empty list matches nothing, so FindIndexForFields raises on it.
  if (wanted.isEmpty()) return nullptr;
  auto usable = [caseInsensitive](const TIndexDef& def) {
    // Expression indexes never match; a case-insensitive request needs ixCaseInsensitive, while a
    // case-sensitive one takes any index.
    return !(def.Options() & ixExpression) && (!caseInsensitive || (def.Options() & ixCaseInsensitive));
  };
  for (const auto& def : items_) {
    const QStringList names = SplitFieldNames(def->Fields());
    if (usable(*def) && names.size() == wanted.size() && SameNames(names, wanted, int(names.size()))) {
      return def.get();
    }
  }
  for (const auto& def : items_) {
    const QStringList names = SplitFieldNames(def->Fields());
    // When several indexes extend the list, the first in order wins, not the shortest.
    if (usable(*def) && names.size() > wanted.size() && SameNames(names, wanted, int(wanted.size()))) {
      return def.get();
    }
  }
  return nullptr;
}

TIndexDef* TIndexDefs::FindIndexForFields(const QString& fields) const {
  TIndexDef* def = GetIndexForFields(fields);
  if (!def) DatabaseError(TDataError::NoIndexForFields, dataSet_, {fields});
  return def;
}

void TIndexDefs::Delete(int index) {
  CheckListIndex(index, Count());
  items_.erase(items_.begin() + index);
}

void TIndexDefs::Clear() { items_.clear(); }

void TIndexDefs::Assign(const TIndexDefs& source) {
  items_.clear();
  // Each definition is copied, so the two lists share no objects.
  for (const auto& def : source.items_) items_.push_back(std::make_unique<TIndexDef>(*def));
}

void TIndexDefs::Update() {
  if (updated_ || !dataSet_) return;
  // As in TFieldDefs::Update, the flag is set only after the dataset call returns.
  dataSet_->UpdateIndexDefs();
  updated_ = true;
}

}  // namespace ov
