#include "dbservices/parserobjects.h"

#include "platform/exceptions.h"

namespace ov {

void TParserObjectList::AddFrom(const TParserObjectList* source) {
  if (source) items_.append(source->items_);
}

TParserIBDBObject::TParserIBDBObject(TParserCatalog* aIBDBObject) : catalog_(aIBDBObject) {
  if (!catalog_) throw Exception(QStringLiteral("TParserIBDBObject.Create: aIBDBObject is not assigned"));
}

}  // namespace ov
