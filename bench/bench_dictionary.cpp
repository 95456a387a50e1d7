// The dictionary step of every open against the plain open: on the demo database with 1,000
// generated rows in a wide and a narrow table, the open of "select * from" the table with
// TIBDataSet, and the same open with the dictionary's field classes, AplicarDiccionario and
// OrdenarCampos on a dictionary already read; also the cold first open with the reading.

#include <QCoreApplication>
#include <QElapsedTimer>

#include "benchcost.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "datasets/keldiccionario.h"
#include "firebird/ibcustomdataset.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibintf.h"
#include "firebird/ibsql.h"
#include "testdatabase.h"

namespace ov {

// A dataset that opens as the dictionary-driven datasets do, with the dataset properties the
// dictionary writes.
class TBenchDicDataSet : public TIBDataSet, public TDicDataSetState {
  Q_OBJECT
  OV_STORED_PROPERTY(QString, CampoInc, {})
  OV_STORED_PROPERTY(bool, ClaveAuto, false)
  OV_STORED_PROPERTY(bool, DelayPost, false)
  OV_STORED_PROPERTY(QString, Titulo, {})
  OV_STORED_PROPERTY(bool, GranTabla, false)
  OV_STORED_PROPERTY(bool, PProtegerNoNulo, false)
  OV_STORED_PROPERTY(bool, ComprobarEtiqueta, false)
  Q_PROPERTY(bool IncGenerador READ IncGenerador WRITE SetIncGenerador)

 public:
  using TIBDataSet::TIBDataSet;

 protected:
  // Fields get their classes from ov::GetFieldClass, as the dictionary-driven datasets do.
  TFieldClass GetFieldClass(TFieldType type) const override { return ov::GetFieldClass(type); }
};

}  // namespace ov

namespace {

constexpr int kRows = 1000;
constexpr int kRounds = 5;
// Each measured round repeats its open until at least this many seconds have passed.
constexpr double kRoundSeconds = 0.3;

using ov::bench::TCost;

// The cost of one call of open, repeated for at least kRoundSeconds.
TCost CostPerOpen(const std::string& section, const std::function<void()>& open) {
  // Shared with the lambda, so Per divides the round's cost by the number of opens it ran.
  long count = 0;
  const TCost round = ov::bench::Measure(section, [&] {
    QElapsedTimer timer;
    timer.start();
    do {
      open();
      ++count;
    } while (timer.nsecsElapsed() < kRoundSeconds * 1e9);
    return count;
  });
  return round.Per(double(count));
}

// 1,000 rows with only their key columns given (integers from 1,000,000, texts "B" and a number).
void FillTable(ov::TIBTransaction& tr, const QString& table) {
  // Reads the table's primary key columns and each column's type code from the system tables.
  ov::TIBSQL keys;
  keys.SetDatabase(tr.DefaultDatabase());
  keys.SetTransaction(&tr);
  keys.SetSQL(
      "select s.RDB$FIELD_NAME, f.RDB$FIELD_TYPE from RDB$RELATION_CONSTRAINTS c join RDB$INDEX_SEGMENTS s on "
      "s.RDB$INDEX_NAME = c.RDB$INDEX_NAME join RDB$RELATION_FIELDS r on r.RDB$RELATION_NAME = "
      "c.RDB$RELATION_NAME and r.RDB$FIELD_NAME = s.RDB$FIELD_NAME join RDB$FIELDS f on f.RDB$FIELD_NAME = "
      "r.RDB$FIELD_SOURCE where c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' and c.RDB$RELATION_NAME = :T");
  keys.ParamByName("T")->SetAsString(table);
  keys.ExecQuery();
  QStringList columns, values;
  for (; !keys.Eof(); keys.Next()) {
    columns.append(keys.Fields(0)->AsString().trimmed());
    const int type = keys.Fields(1)->AsLong();
    // Key columns with either of the two tested type codes get 'B' || i, all others i + 1000000;
    // for i = 5 that is 'B5' and 1000005.
    values.append(type == 14 || type == 37 ? "'B' || :i" : ":i + 1000000");
  }
  // A table without a primary key throws, and main reports it and returns 2.
  if (columns.isEmpty()) throw std::runtime_error(("no primary key in " + table).toStdString());
  ov::TIBSQL fill;
  fill.SetDatabase(tr.DefaultDatabase());
  fill.SetTransaction(&tr);
  // Parameter checking is off so the block's :i is sent as written instead of being read as a
  // parameter.
  fill.SetParamCheck(false);
  fill.SetSQL(QString("execute block as declare i integer = 0; begin while (i < %1) do begin insert into %2 (%3) "
                      "values (%4); i = i + 1; end end")
                  .arg(kRows)
                  .arg(table, columns.join(", "), values.join(", ")));
  fill.ExecQuery();
  // The inserts are committed while the transaction stays open for the measurements that follow.
  tr.CommitRetaining();
}

// The statements run executed and prepared, from the client binding's counters.
struct Statements {
  quint64 executed = 0, prepared = 0;
};

Statements CountStatements(const std::function<void()>& run) {
  const ov::TIBStatementCounts before = ov::IBStatementCounts();
  run();
  // The counts are the differences of the client binding's counters from before to after the call.
  return {ov::IBStatementCounts().Executed - before.Executed, ov::IBStatementCounts().Prepared - before.Prepared};
}

struct Figures {
  TCost plain;
  TCost dictionary;
  TCost cold;
  int fields = 0;
  Statements first;  // the first reading of the table on the connection
  Statements again;  // a later one, from what the connection keeps
};

// The plain and the dictionary datasets are reused across opens, the latter with its dictionary
// read once beforehand; each cold open instead builds a new dataset and reads the dictionary.
Figures Measure(ov::TIBDatabase& db, ov::TIBTransaction& tr, const QString& table) {
  const QStringList sql{"select * from " + table};
  Figures figures;
  ov::TIBDataSet plain;
  plain.SetDatabase(&db);
  plain.SetTransaction(&tr);
  plain.SetSelectSQL(sql);
  ov::TBenchDicDataSet dic;
  dic.SetDatabase(&db);
  dic.SetTransaction(&tr);
  dic.SetSelectSQL(sql);
  ov::LeeDiccionario(&dic);
  const auto coldOpen = [&] {
    ov::TBenchDicDataSet first;
    first.SetDatabase(&db);
    first.SetTransaction(&tr);
    first.SetSelectSQL(sql);
    ov::LeeDiccionario(&first);
    first.Open();
    ov::AplicarDiccionario(&first);
    ov::OrdenarCampos(&first);
    // The count is taken after AplicarDiccionario and OrdenarCampos, so it is the field count the
    // dictionary leaves.
    figures.fields = first.Fields().Count();
  };
  // With the cache emptied, the first call counts a cold reading and the second what a connection
  // that kept the cache sends.
  db.Cache().Vaciar();
  figures.first = CountStatements(coldOpen);
  figures.again = CountStatements(coldOpen);
  const std::string name = table.toStdString();
  // Plain, dictionary and cold measurements alternate within each round, so drift over the run
  // touches all three alike.
  for (int round = 0; round < ov::bench::Rounds(kRounds); ++round) {
    figures.plain.Keep(CostPerOpen(name + " plain", [&] {
      plain.Open();
      plain.Close();
    }));
    figures.dictionary.Keep(CostPerOpen(name + " dictionary", [&] {
      dic.Open();
      ov::AplicarDiccionario(&dic);
      ov::OrdenarCampos(&dic);
      dic.Close();
    }));
    // Timed as one call, not per-open, and the timing includes emptying the cache.
    figures.cold.Keep(ov::bench::Measure(name + " cold", [&] {
      db.Cache().Vaciar();
      coldOpen();
    }));
  }
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ov::bench::StartCounting(argc, argv);
  try {
    auto database = ov::test::TestDatabase::Create("bench_dictionary", {.contents = ov::test::DatabaseContents::Demo});
    ov::TIBDatabase db;
    db.SetDatabaseName(database->Path());
    db.Params().Assign(
        QStringList{"user_name=" + database->User(), "password=" + database->Password(), "lc_ctype=WIN1252"});
    db.SetLoginPrompt(false);
    db.SetConnected(true);
    ov::TIBTransaction tr;
    tr.SetDefaultDatabase(&db);
    tr.StartTransaction();
    ov::bench::PrintBasis();
    bool met = true;
    for (const QString table : {"CAB_ALBARAN_VENTA", "OV_ACTIVO"}) {
      FillTable(tr, table);
      const Figures f = Measure(db, tr, table);
      std::printf("%s (%d fields, %d generated rows), best of %d interleaved rounds of %.1f s of opens:\n",
                  qPrintable(table), f.fields, kRows, kRounds, kRoundSeconds);
      std::printf("  plain open:                      %8.3f ms%s\n", f.plain.seconds * 1e3,
                  ov::bench::Instructions(f.plain).c_str());
      std::printf("  open with the dictionary step:   %8.3f ms%s\n", f.dictionary.seconds * 1e3,
                  ov::bench::Instructions(f.dictionary).c_str());
      // CheckRatio comes before met, so it is evaluated and printed even after an earlier miss.
      met = ov::bench::CheckRatio("  dictionary step / plain open", f.dictionary, f.plain, 1.2) && met;
      std::printf("  cold first open with the reading: %7.3f ms, %llu statements executed, %llu prepared\n",
                  f.cold.seconds * 1e3, (unsigned long long)f.first.executed, (unsigned long long)f.first.prepared);
      std::printf("  a later first open on the same connection: %llu statements executed, %llu prepared\n",
                  (unsigned long long)f.again.executed, (unsigned long long)f.again.prepared);
    }
    // Exit code 0 when every ratio is met, 1 when any missed; an exception skips the commit.
    tr.Commit();
    return met ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_dictionary: %s\n", e.what());
    return 2;
  }
}

#include "bench_dictionary.moc"
