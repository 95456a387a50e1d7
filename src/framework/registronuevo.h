// The new record a data control stored by the rule that posts a record when its field is left:
// while it stays the current one, Escape asks whether it stays stored.
#pragma once

#include "platform/dataset.h"

#include <QPointer>

namespace ov {

class TRegistroNuevo {
 public:
  // Notes the current record of DataSet, just posted from insert.
  void Anotar(TDataSet* DataSet);
  void Olvidar() { bookmark_.clear(); }
  // Forgets the noted record when it is one of DataSet's.
  void Olvidar(const TDataSet* DataSet);
  // When the noted record is DataSet's current one, in browse: asks whether it stays stored,
  // deletes it on Yes (committing retaining) and answers true. False, and nothing asked, otherwise.
  bool Preguntar(TDataSet* DataSet);

 private:
  QPointer<TDataSet> dataSet_;
  TBookmark bookmark_;
};

}  // namespace ov
