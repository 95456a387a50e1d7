/*
 * Implements owner-list teardown, list concatenation and the catalogue check of the parse-tree
 * base classes.
 */
#include "dbservices/parserobjects.h"

#include "platform/exceptions.h"

namespace ov {

void TParserOwnerList::Clear() {
  // Destructors are run by hand, newest first, because the arena's release frees memory without
  // running them.
  for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) (*it)->~TParserBaseObject();
  objects_.clear();
  arena_.release();
}

void TParserObjectList::AddFrom(const TParserObjectList* source) {
  if (source && source != this) items_.append(source->items_.constData(), source->items_.size());
}

TParserIBDBObject::TParserIBDBObject(TParserCatalog* aIBDBObject) : catalog_(aIBDBObject) {
  if (!catalog_) throw Exception(QStringLiteral("TParserIBDBObject.Create: aIBDBObject is not assigned"));
}

}  // namespace ov
