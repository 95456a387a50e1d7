// Filtering a memory table of 100,000 records by three Filtros entries (a text that starts
// with, a number from, a date from) against the platform memory dataset's own filter
// expression selecting the same records, in the same run.
#include "datasets/kelmemorytable.h"
#include "platform/dateutils.h"
#include "platform/sysutils.h"

#include <QCoreApplication>

#include "benchcost.h"

#include <cstdio>

namespace {

using namespace ov;

constexpr int kRecords = 100000;
constexpr int kRounds = 3;

const char* const kNames[] = {"ABAD", "Ábalos", "ABELLA", "Benítez", "abril", "CASTAÑO", "ABRIL", "Díaz"};

void Fill(TMemoryData& table) {
  table.FieldDefs().Add(QStringLiteral("NOMBRE"), ftString, 40);
  table.FieldDefs().Add(QStringLiteral("NUMERO"), ftInteger);
  table.FieldDefs().Add(QStringLiteral("IMPORTE"), ftFloat);
  table.FieldDefs().Add(QStringLiteral("FECHA"), ftDateTime);
  table.Open();
  const TDateTime start = EncodeDate(2024, 1, 1);
  for (int i = 0; i < kRecords; ++i) {
    const QString name = QString::fromUtf8(kNames[i % 8]) + QString::number(i);
    table.AppendRecord({name, i, double((i * 37) % 1000) + 0.25, start + (i * 13) % 366});
  }
}

// The cost of one switch of the filter on (the view rebuilt over every record) and the records
// it leaves.
bench::TCost Measure(const char* section, TMemoryData& table, int& count) {
  table.SetFiltered(false);
  const bench::TCost cost = bench::Measure(section, [&table] { table.SetFiltered(true); });
  count = table.RecordCount();
  return cost;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  bench::StartCounting(argc, argv);
  FormatSettings() = TFormatSettings::Invariant();

  TKelMemoryTable kel;
  Fill(kel);
  kel.SetFiltrosLines(
      {QStringLiteral("NOMBRE=AB"), QStringLiteral("IMPORTE=>=500"), QStringLiteral("FECHA=>=01/06/2024")});
  TMemoryData plain;
  Fill(plain);
  plain.SetFilter(QStringLiteral("NOMBRE = 'AB*' and IMPORTE >= 500 and FECHA >= '01/06/2024'"));

  bench::TCost kelCost, plainCost;
  int kelCount = 0;
  int plainCount = 0;
  for (int round = 0; round < bench::Rounds(kRounds); ++round) {
    kelCost.Keep(Measure("Filtros", kel, kelCount));
    plainCost.Keep(Measure("filter expression", plain, plainCount));
  }
  if (kelCount != plainCount) {
    std::printf("the filters disagree: Filtros %d records, filter expression %d\n", kelCount, plainCount);
    return 2;
  }
  std::printf("records: %d, passing: %d\n", kRecords, kelCount);
  std::printf("Filtros:            %8.4f s%s\n", kelCost.seconds, bench::Instructions(kelCost).c_str());
  std::printf("filter expression:  %8.4f s%s\n", plainCost.seconds, bench::Instructions(plainCost).c_str());
  bench::PrintBasis();
  return bench::CheckRatio("Filtros / filter expression", kelCost, plainCost, 1.5) ? 0 : 1;
}
