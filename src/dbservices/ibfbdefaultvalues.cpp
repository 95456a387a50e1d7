/*
 * Keeps an owned list of default-value items and a summary of their field names that is rebuilt
 * whenever the list changes outside an update bracket. Add, Delete and Clear call Changed, which
 * rebuilds at once unless a BeginUpdate is pending. EndUpdate rebuilds when the outermost bracket
 * closes. The item setters never notify, so an item's Assign wraps its copy in a bracket of its
 * collection to get a rebuild when that bracket closes.
 */
#include "dbservices/ibfbdefaultvalues.h"

#include "platform/exceptions.h"

#include <QScopeGuard>
#include <QStringList>

namespace ov {

void TIBFBDefaultValue::SetFieldName(const QString& value) {
  if (fieldName_ != value) fieldName_ = value;
}

void TIBFBDefaultValue::SetFieldValue(const QVariant& value) { fieldValue_ = value; }

int TIBFBDefaultValue::Index() const {
  // The position comes from scanning the collection for this pointer, so it shifts down when an
  // earlier item is deleted.
  for (int i = 0; i < collection_->Count(); ++i)
    if (collection_->Items(i) == this) return i;
  return -1;
}

void TIBFBDefaultValue::Assign(const TIBFBDefaultValue& source) {
  collection_->BeginUpdate();
  // The guard closes the bracket even when a setter throws, so the collection's update count never
  // stays raised.
  auto end = qScopeGuard([this] { collection_->EndUpdate(); });
  SetFieldName(source.FieldName());
  SetFieldValue(source.FieldValue());
}

TIBFBDefaultValue* TIBFBDefaultValues::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
  return items_[size_t(Index)].get();
}

void TIBFBDefaultValues::SetItems(int index, const TIBFBDefaultValue& value) { Items(index)->Assign(value); }

TIBFBDefaultValue* TIBFBDefaultValues::Add() {
  items_.emplace_back(new TIBFBDefaultValue(this));
  Changed();
  return items_.back().get();
}

void TIBFBDefaultValues::Delete(int index) {
  // This call is made only for its bounds check, so a bad index raises before erase could touch
  // the vector.
  Items(index);
  items_.erase(items_.begin() + index);
  Changed();
}

void TIBFBDefaultValues::Clear() {
  items_.clear();
  Changed();
}

void TIBFBDefaultValues::Assign(const TIBFBDefaultValues& Source) {
  // Assigning to itself would clear the very items it is about to copy.
  if (&Source == this) return;
  BeginUpdate();
  auto end = qScopeGuard([this] { EndUpdate(); });
  items_.clear();
  // Each Add calls Changed, and each item's Assign opens a nested bracket. Inside this outer
  // bracket neither rebuilds, so the summary is rebuilt once, when the guard's EndUpdate brings
  // the count to zero.
  for (const auto& item : Source.items_) Add()->Assign(*item);
}

void TIBFBDefaultValues::EndUpdate() {
  // An unmatched EndUpdate at count 0 does nothing, so the count never goes negative.
  if (updateCount_ > 0 && --updateCount_ == 0) Update();
}

void TIBFBDefaultValues::Changed() {
  if (updateCount_ == 0) Update();
}

void TIBFBDefaultValues::Update() {
  QStringList names;
  for (const auto& item : items_) names << item->FieldName();
  // For example, items named A, B and C give "A-B-C", and an empty collection gives an empty
  // summary.
  nameSummary_ = names.join('-');
}

}  // namespace ov
