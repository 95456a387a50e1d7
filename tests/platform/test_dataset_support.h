// Shared helpers of the dataset tests: a small memory table and a link that records what it
// hears.
#pragma once

#include "datasetcontract.h"
#include "platform/memdataset.h"

#include <memory>

namespace ov::testing {

// ID integer (required), NAME string(20), AMOUNT float; rows ID = 1..rows, NAME = "N<ID>",
// AMOUNT = ID * 10; positioned on the first record.
template <typename Table = TMemoryData>
std::unique_ptr<Table> MakeTable(int rows) {
  auto table = std::make_unique<Table>();
  table->FieldDefs().Add(QStringLiteral("ID"), ftInteger, 0, true);
  table->FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
  table->FieldDefs().Add(QStringLiteral("AMOUNT"), ftFloat);
  table->Open();
  for (int i = 1; i <= rows; ++i) {
    table->AppendRecord({i, QStringLiteral("N%1").arg(i), i * 10.0});
  }
  table->First();
  return table;
}

using test::Id;
using test::Joined;
using test::RecordingLink;

}  // namespace ov::testing
