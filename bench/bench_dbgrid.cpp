// The data grid over a memory table of 100,000 records against a plain QTableView over a
// QStandardItemModel filled from the same records (what a grid that loads every row does), in
// the same run, offscreen: opening, paging with PgDn to the end, the heap each adds, and the
// records the grid reads.
#include "platform/datasource.h"
#include "platform/dateutils.h"
#include "platform/dbgui/dbgrid.h"
#include "platform/gui/forms.h"
#include "platform/gui/guiapplication.h"
#include "platform/memdataset.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

#include <malloc.h>

#include <cstdio>
#include <memory>

namespace {

using namespace ov;

// The grid's heap is measured at both sizes; their difference shows whether the grid's memory
// grows with the number of records.
constexpr int kRecords = 100000;
constexpr int kSmall = 10000;
const char* const kNames[] = {"Peña", "Ibáñez", "Muñoz", "Güell", "Castaño", "Núñez", "Quirós", "Díaz"};

// Counts the records the dataset reads from its store.
class CountingData : public TMemoryData {
 public:
  // Reset by RunGrid before each measured phase, so it holds only the reads of that phase.
  long reads = 0;

 protected:
  // Every fetch of a record buffer counts once, whatever its mode, before the memory table serves
  // it.
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override {
    ++reads;
    return TMemoryData::GetRecord(buffer, mode, doCheck);
  }
};

// Defines the six fields in the same order as the values each AppendRecord passes, then appends
// with the controls disabled so no attached control follows every append, and leaves the cursor on
// the first record. For i = 3 the record is 4, "Güell3", "Población de Añón 3", 111 / 10000 =
// 0.0111, the start plus 3/24 of a day (03:00) and 0.375.
void Fill(TMemoryData& table, int records) {
  table.FieldDefs().Add(QStringLiteral("CODIGO"), ftInteger);
  table.FieldDefs().Add(QStringLiteral("NOMBRE"), ftString, 40);
  table.FieldDefs().Add(QStringLiteral("POBLACION"), ftString, 60);
  table.FieldDefs().Add(QStringLiteral("IMPORTE"), ftCurrency);
  table.FieldDefs().Add(QStringLiteral("FECHA"), ftDateTime);
  table.FieldDefs().Add(QStringLiteral("FACTOR"), ftFloat);
  table.Open();
  table.DisableControls();
  const TDateTime start = EncodeDate(2024, 1, 1);
  for (int i = 0; i < records; ++i) {
    table.AppendRecord({i + 1, QString::fromUtf8(kNames[i % 8]) + QString::number(i),
                        QStringLiteral("Población de Añón %1").arg(i % 977), (i * 37 % 100000) / 10000.0,
                        start + i / 24.0, i * 0.125});
  }
  table.EnableControls();
  table.First();
}

// Bytes the heap has handed out and not yet freed, as glibc's mallinfo2 reports them.
long HeapInUse() { return long(mallinfo2().uordblks); }

double Seconds(QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e9; }

// A shown form holding one widget, with the keyboard focus on it.
std::unique_ptr<TForm> ShowForm(QWidget* widget) {
  std::unique_ptr<TForm> form(CreateDesigned<TForm>(nullptr));
  form->SetBounds(0, 0, 800, 600);
  widget->setParent(form.get());
  widget->setGeometry(0, 0, 800, 600);
  form->show();
  // The window made active and the widget focused, as a user's window would be, before any
  // measurement starts.
  QApplication::setActiveWindow(form.get());
  widget->setFocus();
  QApplication::processEvents();
  return form;
}

struct GridRun {
  double open = 0, paging = 0;
  long heap = 0, openReads = 0, pagingReads = 0;
};

// The opening is timed from attaching the data source to the first repaint, and the heap is
// sampled after the form is shown, so the form's own cost stays out of both figures.
GridRun RunGrid(CountingData& table) {
  GridRun run;
  TDataSource source;
  source.SetDataSet(&table);
  table.First();
  auto* grid = new TDBGrid(nullptr);
  std::unique_ptr<TForm> form = ShowForm(grid);
  table.reads = 0;
  const long before = HeapInUse();
  QElapsedTimer timer;
  timer.start();
  grid->SetDataSource(&source);
  grid->viewport()->repaint();
  run.open = Seconds(timer);
  run.openReads = table.reads;
  run.heap = HeapInUse() - before;

  table.reads = 0;
  timer.restart();
  // PageDown until the end; the RecNo check stops the loop on the last record in case Eof is never
  // set by paging alone. An empty table skips the loop.
  while (!table.Eof()) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(grid, &press);
    grid->viewport()->repaint();
    if (table.RecNo() == table.RecordCount()) break;
  }
  run.paging = Seconds(timer);
  run.pagingReads = table.reads;
  // Deleting the grid first removes it from the form, which the unique_ptr then frees.
  delete grid;
  return run;
}

struct PlainRun {
  double open = 0, paging = 0;
  long heap = 0;
};

// The model is parented to the view, so deleting the view frees the model and its items.
PlainRun RunPlain(TMemoryData& table) {
  PlainRun run;
  auto* view = new QTableView;
  std::unique_ptr<TForm> form = ShowForm(view);
  const long before = HeapInUse();
  QElapsedTimer timer;
  timer.start();
  auto* model = new QStandardItemModel(table.RecordCount(), table.FieldCount(), view);
  int row = 0;
  for (table.First(); !table.Eof(); table.Next(), ++row) {
    for (int col = 0; col < table.FieldCount(); ++col) {
      // One item per field per record holding its display text: 600,000 items for 100,000 records
      // of six fields.
      model->setItem(row, col, new QStandardItem(table.Fields()[col]->DisplayText()));
    }
  }
  view->setModel(model);
  view->viewport()->repaint();
  run.open = Seconds(timer);
  run.heap = HeapInUse() - before;

  QScrollBar* bar = view->verticalScrollBar();
  timer.restart();
  // The scroll bar steps one page at a time until its maximum, with a repaint after each step.
  while (bar->value() < bar->maximum()) {
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    view->viewport()->repaint();
  }
  run.paging = Seconds(timer);
  delete view;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);

  CountingData small;
  Fill(small, kSmall);
  // Discarded: this run absorbs the first-paint caches so they do not inflate the small run's heap
  // figure.
  RunGrid(small);  // the first grid pays the caches of the first paint
  const GridRun smallGrid = RunGrid(small);
  CountingData table;
  Fill(table, kRecords);
  const GridRun grid = RunGrid(table);
  const PlainRun plain = RunPlain(table);

  // Each ratio is oriented so that opening must be large (at least 20) and paging small (at most
  // 2).
  const double openRatio = plain.open / grid.open;
  const double pagingRatio = grid.paging / plain.paging;
  const long heapDifference = grid.heap - smallGrid.heap;
  std::printf("records: %d\n", kRecords);
  std::printf("opening:  grid %8.4f s, item model %8.4f s, item model / grid %.1f  (goal >= 20)\n", grid.open,
              plain.open, openRatio);
  std::printf("paging:   grid %8.4f s, plain view %8.4f s, grid / plain view %.2f  (goal <= 2)\n", grid.paging,
              plain.paging, pagingRatio);
  std::printf(
      "heap:     grid %ld bytes at %d records, %ld bytes at %d records (difference %ld; goal: a few KB);"
      " item model %ld bytes\n",
      smallGrid.heap, kSmall, grid.heap, kRecords, heapDifference, plain.heap);
  std::printf("records read by the grid: opening %ld, paging %ld\n", grid.openReads, grid.pagingReads);
  // The heap goal is a difference of at most 16 KiB either way between the 100,000-record and
  // 10,000-record grids.
  const bool met = openRatio >= 20 && pagingRatio <= 2 && std::labs(heapDifference) <= 16 * 1024;
  return met ? 0 : 1;
}
