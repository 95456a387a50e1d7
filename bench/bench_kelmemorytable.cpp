// Filtering a memory table of 100,000 records by three Filtros entries (a text that starts
// with, a number from, a date from) against the platform memory dataset's own filter
// expression selecting the same records, in the same run.
#include "datasets/kelmemorytable.h"
#include "platform/dateutils.h"
#include "platform/sysutils.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <limits>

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

// Seconds one switch of the filter on takes (the view rebuilt over every record) and the
// records it leaves.
double Measure(TMemoryData& table, int& count) {
  table.SetFiltered(false);
  QElapsedTimer timer;
  timer.start();
  table.SetFiltered(true);
  const double seconds = double(timer.nsecsElapsed()) / 1e9;
  count = table.RecordCount();
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  FormatSettings() = TFormatSettings::Invariant();

  TKelMemoryTable kel;
  Fill(kel);
  kel.SetFiltrosLines({QStringLiteral("NOMBRE=AB"), QStringLiteral("IMPORTE=>=500"),
                       QStringLiteral("FECHA=>=01/06/2024")});
  TMemoryData plain;
  Fill(plain);
  plain.SetFilter(QStringLiteral("NOMBRE = 'AB*' and IMPORTE >= 500 and FECHA >= '01/06/2024'"));

  double kelTime = std::numeric_limits<double>::max();
  double plainTime = std::numeric_limits<double>::max();
  int kelCount = 0;
  int plainCount = 0;
  for (int round = 0; round < kRounds; ++round) {
    kelTime = std::min(kelTime, Measure(kel, kelCount));
    plainTime = std::min(plainTime, Measure(plain, plainCount));
  }
  if (kelCount != plainCount) {
    std::printf("the filters disagree: Filtros %d records, filter expression %d\n", kelCount, plainCount);
    return 2;
  }
  const double ratio = kelTime / plainTime;
  std::printf("records: %d, passing: %d\n", kRecords, kelCount);
  std::printf("Filtros:            %8.4f s\n", kelTime);
  std::printf("filter expression:  %8.4f s\n", plainTime);
  std::printf("ratio Filtros / filter expression: %.2f  (goal <= 1.5)\n", ratio);
  return ratio <= 1.5 ? 0 : 1;
}
