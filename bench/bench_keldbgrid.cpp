// The framework's data grid against the platform's data grid over one 100,000-row table of the
// dictionary-driven dataset: opening to the first paint, and paging 1,000 pages with a repaint
// each (30 visible rows). The framework's grid paints row colours from a marker field. Prints
// the times, their ratio (goal: at most 1.5) and the records fetched (goal: no more than the
// rows paged through plus a window).

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>
#include <memory>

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
  double open = 0, paging = 0;
  int fetched = 0;
};

// Opens the table into a grid of 30 visible rows, paints it, then pages down with a repaint each.
Result Run(const ov::test::TestDatabase& db, const std::function<ov::TDBGrid*(ov::TForm*)>& makeGrid) {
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
  QElapsedTimer timer;
  timer.start();
  grid->SetDataSource(&source);
  dataSet.Open();
  grid->viewport()->repaint();
  result.open = timer.nsecsElapsed() / 1e9;
  grid->setFocus();
  timer.restart();
  for (int i = 0; i < kPages; ++i) {
    dataSet.MoveBy(kVisible);
    grid->viewport()->repaint();
  }
  result.paging = timer.nsecsElapsed() / 1e9;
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
  const Result plain = Run(*db, [](ov::TForm* form) { return new ov::TDBGrid(form, form); });
  const Result kel = Run(*db, [](ov::TForm* form) {
    auto* grid = new ov::TKelDBGrid(form, form);
    grid->SetNombreCampoRojo("ROJO");
    return grid;
  });
  std::printf("%d rows, %d visible, %d pages\n", kRows, kVisible, kPages);
  std::printf("%-22s %12s %12s %10s\n", "", "open (s)", "paging (s)", "fetched");
  std::printf("%-22s %12.4f %12.4f %10d\n", "TDBGrid", plain.open, plain.paging, plain.fetched);
  std::printf("%-22s %12.4f %12.4f %10d\n", "TKelDBGrid", kel.open, kel.paging, kel.fetched);
  std::printf("ratio open %.2f, paging %.2f (goal <= 1.5)\n", kel.open / plain.open, kel.paging / plain.paging);
  std::printf("rows paged through plus a window: %d\n", kPages * kVisible + 2 * kVisible);
  return 0;
}
