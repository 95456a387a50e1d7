/*
 * Implements clearing, bounds-checked lookup and appending for the dataset dictionary and its
 * column entries. Clearing copies each property that the class itself declares from a
 * default-constructed static instance, so the initial values are defined only in the property
 * declarations. TDicInterno then drops its derived plan and empties its four owned lists, which
 * leaves every entry pointer handed out earlier dangling.
 */
#include "dbservices/ibcache.h"

#include "platform/exceptions.h"

#include <QMetaProperty>

namespace ov {

namespace {

// Writes every property that the object's own class declares back to its value in a fresh
// object of that class.
void ResetOwnProperties(QObject& object, const QObject& fresh) {
  const QMetaObject* meta = object.metaObject();
  // propertyOffset skips the properties inherited from QObject, such as objectName, so only the
  // class's own stored properties are written.
  for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
    QMetaProperty property = meta->property(i);
    property.write(&object, property.read(&fresh));
  }
}

template <class List>
auto* EntryAt(const List& list, int index, const char* accessor) {
  // Both -1 and size raise. For example, GetCampo(3) on three entries names GetCampo and 3 in the
  // message.
  if (index < 0 || index >= int(list.size()))
    throw Exception(QStringLiteral("TDicInterno.%1 index out of bounds (%2)").arg(QLatin1String(accessor)).arg(index));
  return list[size_t(index)].get();
}

}  // namespace

void TCampo::Clear() {
  // This is built once, on the first call, and its properties keep their initial values, so it
  // serves as the template for every later Clear.
  static const TCampo fresh;
  ResetOwnProperties(*this, fresh);
}

void TDicInterno::Clear() {
  static const TDicInterno fresh;
  ResetOwnProperties(*this, fresh);
  // The plan is derived from the entries, so it goes before they do.
  derived_.reset();
  campos_.clear();
  selectedFields_.clear();
  selectedTables_.clear();
  procParams_.clear();
}

TCampo* TDicInterno::GetCampo(int Index) const { return EntryAt(campos_, Index, "GetCampo"); }

TVetraFieldDesc* TDicInterno::GetSelectedField(int Index) const {
  return EntryAt(selectedFields_, Index, "GetSelectedField");
}

TVetraTableDesc* TDicInterno::GetSelectedTable(int Index) const {
  return EntryAt(selectedTables_, Index, "GetSelectedTable");
}

TVetraFieldDesc* TDicInterno::GetProcParam(int Index) const { return EntryAt(procParams_, Index, "GetProcParam"); }

TCampo* TDicInterno::AddCampo() {
  // A plan built from the old entries would not know the new one, so it is dropped first.
  derived_.reset();
  return campos_.emplace_back(std::make_unique<TCampo>()).get();
}

TCampo* TDicInterno::FindCampo(const QString& Name) const {
  // The search is linear and case-sensitive, and the first match wins when names repeat.
  for (const auto& campo : campos_)
    if (campo->Campo() == Name) return campo.get();
  return nullptr;
}

}  // namespace ov
