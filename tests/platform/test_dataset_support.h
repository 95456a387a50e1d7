// Shared helpers of the dataset tests: a small memory table and a link that records what it
// hears.
#pragma once

#include "platform/memdataset.h"

#include <QStringList>

#include <memory>
#include <string>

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

inline int Id(const TDataSet& table) { return table.FieldByName(QStringLiteral("ID"))->AsInteger(); }

inline std::string Joined(const QStringList& list) {
  return list.join(QLatin1Char(',')).toStdString();
}

// A link that writes each notification into its log.
class RecordingLink : public TDataLink {
 public:
  QStringList log;

 protected:
  void ActiveChanged() override { log << QStringLiteral("active %1").arg(Active()); }
  void DataSetChanged() override { log << QStringLiteral("changed"); }
  void DataSetScrolled(int distance) override { log << QStringLiteral("scrolled %1").arg(distance); }
  void EditingChanged() override { log << QStringLiteral("editing %1").arg(Editing()); }
  void LayoutChanged() override { log << QStringLiteral("layout"); }
  void RecordChanged(TField* field) override {
    log << QStringLiteral("record %1").arg(field ? field->FieldName() : QStringLiteral("-"));
  }
  void UpdateData() override { log << QStringLiteral("update"); }
  void CheckBrowseMode() override { log << QStringLiteral("check"); }
};

}  // namespace ov::testing
