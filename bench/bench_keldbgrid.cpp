// The framework's data grid against the platform's data grid over one 100,000-row table of the
// dictionary-driven dataset: opening to the first paint, and paging 1,000 pages with a repaint
// each (30 visible rows). The framework's grid paints row colours from a marker field. Prints
// the times, their ratios (goal: at most 1.5) and the records fetched (goal: no more than the
// rows paged through plus a window); exits with 1 when a goal is missed.

#include <QApplication>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "benchcost.h"
#include "datasets/kelibdataset.h"
#include "firebird/ibdatabase.h"
#include "framework/keldbgrid.h"
#include "platform/datasource.h"
#include "platform/gui/forms.h"
#include "platform/gui/guiapplication.h"
#include "testdatabase.h"

namespace {

constexpr int kRows = 100000;
constexpr int kPages = 1000;
constexpr int kVisible = 30;

void FillTable(const ov::test::TestDatabase& db) {
  db.Isql(QString(R"(
create table BENCH_GRID (ID integer not null primary key, NOMBRE varchar(40), IMPORTE numeric(18,4), ROJO char(1));
commit;
set term ^;
execute block as
declare i integer = 0;
begin
  while (i < %1) do begin
    insert into BENCH_GRID values (:i, 'Artículo ' || :i || ' camión ñandú', :i * 1.25, iif(mod(:i, 7) = 0, 'S', 'N'));
    i = i + 1;
  end
end^
set term ;^
commit;
)")
              .arg(kRows));
}

struct Result {
  ov::bench::TCost open, paging;
  int fetched = 0;
};

// Opens the table into a grid of 30 visible rows, paints it, then pages down with a repaint each.
Result Run(const ov::test::TestDatabase& db, const std::string& name,
           const std::function<ov::TDBGrid*(ov::TForm*)>& makeGrid) {
  ov::TIBDatabase database;
  database.SetDatabaseName(db.Path());
  database.Params().SetValues("user_name", db.User());
  database.Params().SetValues("password", db.Password());
  database.Params().SetValues("lc_ctype", "WIN1252");
  database.SetLoginPrompt(false);
  database.SetConnected(true);
  ov::TIBTransaction transaction;
  transaction.SetDefaultDatabase(&database);
  transaction.StartTransaction();
  ov::TKelIBDataSet dataSet;
  dataSet.SetDatabase(&database);
  dataSet.SetTransaction(&transaction);
  dataSet.SetSelectSQL({"select ID, NOMBRE, IMPORTE, ROJO from BENCH_GRID order by ID"});
  ov::TDataSource source;
  source.SetDataSet(&dataSet);
  std::unique_ptr<ov::TForm> form(ov::CreateDesigned<ov::TForm>(nullptr));
  ov::TDBGrid* grid = makeGrid(form.get());
  form->SetBounds(0, 0, 620, 900);
  grid->SetBounds(0, 0, 600, (kVisible + 1) * grid->DefaultRowHeight());
  form->Show();
  QApplication::processEvents();
  for (int i = 0; i < 100 && grid->VisibleRowCount() < kVisible; ++i) {
    grid->SetHeight(grid->Height() + 2);
    QApplication::processEvents();
  }

  Result result;
  result.open = ov::bench::Measure(name + " open", [&] {
    grid->SetDataSource(&source);
    dataSet.Open();
    grid->viewport()->repaint();
  });
  grid->setFocus();
  result.paging = ov::bench::Measure(name + " paging", [&] {
    for (int i = 0; i < kPages; ++i) {
      dataSet.MoveBy(kVisible);
      grid->viewport()->repaint();
    }
  });
  result.fetched = dataSet.RecordCount();
  dataSet.Close();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ov::TApplication app(argc, argv);
  auto db = ov::test::TestDatabase::Create("bench_keldbgrid", {.contents = ov::test::DatabaseContents::Schema});
  FillTable(*db);
  const Result plain = Run(*db, "TDBGrid", [](ov::TForm* form) { return new ov::TDBGrid(form, form); });
  const Result kel = Run(*db, "TKelDBGrid", [](ov::TForm* form) {
    auto* grid = new ov::TKelDBGrid(form, form);
    grid->SetNombreCampoRojo("ROJO");
    return grid;
  });
  std::printf("%d rows, %d visible, %d pages\n", kRows, kVisible, kPages);
  std::printf("%-22s %12s %12s %10s\n", "", "open (s)", "paging (s)", "fetched");
  std::printf("%-22s %12.4f %12.4f %10d\n", "TDBGrid", plain.open.seconds, plain.paging.seconds, plain.fetched);
  std::printf("%-22s %12.4f %12.4f %10d\n", "TKelDBGrid", kel.open.seconds, kel.paging.seconds, kel.fetched);
  ov::bench::PrintBasis();
  bool met = ov::bench::CheckRatio("TKelDBGrid / TDBGrid open", kel.open, plain.open, 1.5);
  met = ov::bench::CheckRatio("TKelDBGrid / TDBGrid paging", kel.paging, plain.paging, 1.5) && met;
  const int window = kPages * kVisible + 2 * kVisible;
  for (const auto& [name, result] : {std::pair{"TDBGrid", &plain}, std::pair{"TKelDBGrid", &kel}}) {
    const bool fetched = result->fetched <= window;
    std::printf("%-58s %d, at most %d  (the rows paged through plus a window)  %s\n",
                (std::string(name) + " records fetched").c_str(), result->fetched, window, fetched ? "met" : "MISSED");
    met = fetched && met;
  }
  return met ? 0 : 1;
}
