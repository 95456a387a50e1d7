#pragma once
// A memory dataset that counts the records it reads from its store, and a filling of many rows.

#include "platform/memdataset.h"

#include <QString>

namespace ov::test {

class CountingData : public TMemoryData {
 public:
  int reads = 0;

 protected:
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override {
    ++reads;
    return TMemoryData::GetRecord(buffer, mode, doCheck);
  }
};

// Opens the dataset with the columns ID and the text column, rows 1 to rows ("Año i"), at the first.
inline void FillNumbered(TMemoryData& data, int rows, const QString& textColumn) {
  data.FieldDefs().Add(QStringLiteral("ID"), ftInteger, 0, true);
  data.FieldDefs().Add(textColumn, ftString, 20);
  data.Open();
  data.DisableControls();
  for (int i = 1; i <= rows; ++i) data.AppendRecord({i, QStringLiteral("Año %1").arg(i)});
  data.EnableControls();
  data.First();
}

}  // namespace ov::test
