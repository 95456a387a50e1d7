// The data grid over a small memory table: default columns, the window of rows it reads, the
// current cell on the active record.
#include "dbgridfixture.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace ov {
namespace {

using testing::GridFixture;

TEST(DBGridTest, ShowsTheVisibleFieldsOverTheRowsThatFit) {
  GridFixture f;
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  ASSERT_EQ(f.grid->FieldCount(), 3);
  // Row 0 holds the titles, taken from the display labels, so NOMBRE shows as "Razón social"; NOTA
  // is hidden, which leaves three data columns after indicator column 0.
  EXPECT_EQ(f.Row(0), QStringList({"CODIGO", "Razón social", "IMPORTE"}));
  // IMPORTE of record 1 is 1 * 1.5.
  EXPECT_EQ(f.Row(1), QStringList({"1", "Peña", "1.5"}));
  // Only the rows that fit are in the grid: not the whole table.
  const int visible = f.grid->VisibleRowCount();
  ASSERT_LT(visible, 10);
  // RowCount is the title row plus the data rows that fit.
  EXPECT_EQ(f.grid->RowCount(), visible + 1);
  EXPECT_EQ(QPoint(f.grid->Col(), f.grid->Row()), QPoint(1, 1));

  struct Case {
    const char* name;
    int moveBy;
    int code;
  };
  // MoveBy is cumulative: from record 1, +1 gives 2, +visible gives visible + 2, past the rows
  // first shown, and -2 gives visible; the current grid row must show that same code.
  const Case cases[] = {{"next", 1, 2}, {"past the window", visible, visible + 2}, {"back", -2, visible}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.table.MoveBy(c.moveBy);
    EXPECT_EQ(f.grid->model()->index(f.grid->Row(), 1).data().toInt(), c.code);
    EXPECT_EQ(f.table.FieldByName("CODIGO")->AsInteger(), c.code);
  }
  // Every field hidden: rows without data columns.
  for (const char* name : {"CODIGO", "NOMBRE", "IMPORTE"}) f.table.FieldByName(name)->SetVisible(false);
  EXPECT_EQ(f.grid->ColCount(), 1);
  f.table.Close();
  EXPECT_EQ(f.grid->RowCount(), 1);
  EXPECT_EQ(f.grid->FieldCount(), 0);
}

TEST(DBGridTest, MovingKeysMoveTheDatasetAndTheCurrentCell) {
  GridFixture f;
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  f.grid->setFocus();
  const int page = f.grid->VisibleRowCount();
  // Six rows fit in the 150-pixel-high grid of the fixture; the record numbers in the cases below
  // are built on that page size.
  ASSERT_EQ(page, 6);
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int recNo;
    int col;
  };
  // The cases run in order from record 1: Down to 2, PageDown +6 to 8, PageDown stops at 10, Up to
  // 9, PageUp to 3; End and Home alone change only the column (3, then 1), with Ctrl they go to
  // the last or first record; Up at record 1 stays.
  const Case cases[] = {
      {Qt::Key_Down, Qt::NoModifier, 2, 1},      {Qt::Key_PageDown, Qt::NoModifier, 8, 1},
      {Qt::Key_PageDown, Qt::NoModifier, 10, 1}, {Qt::Key_Up, Qt::NoModifier, 9, 1},
      {Qt::Key_PageUp, Qt::NoModifier, 3, 1},    {Qt::Key_End, Qt::NoModifier, 3, 3},
      {Qt::Key_End, Qt::ControlModifier, 10, 3}, {Qt::Key_Home, Qt::NoModifier, 10, 1},
      {Qt::Key_Home, Qt::ControlModifier, 1, 1}, {Qt::Key_Up, Qt::NoModifier, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
    testing::KeyTo(f.form.get(), c.key, c.modifiers);
    EXPECT_EQ(f.table.RecNo(), c.recNo);
    EXPECT_EQ(f.grid->Col(), c.col);
    EXPECT_EQ(f.grid->model()->index(f.grid->Row(), 1).data().toInt(), c.recNo);
  }
}

TEST(DBGridTest, AClickOnADataCellMovesTheDatasetThere) {
  GridFixture f;
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  // MoveBy(1) makes record 2 current before the clicks.
  f.table.MoveBy(1);
  struct Case {
    const char* name;
    int col, row;
    int recNo;
    QPoint current;
  };
  // The cases run in order. Row 4 is record 4 because the window still starts at record 1. A click
  // on the indicator moves the record but keeps column 2. A click below the last row, at the
  // viewport's bottom edge, changes nothing.
  const Case cases[] = {
      {"a data cell", 2, 4, 4, {2, 4}},
      {"the indicator keeps the column", 0, 6, 6, {2, 6}},
      {"below the rows", 3, 20, 6, {2, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row is clamped so that CellRect gets an existing row; in the case below the rows only
    // the x of that cell is used.
    const QRect cell = f.grid->CellRect(c.col, std::min(c.row, f.grid->RowCount() - 1));
    const QPoint at =
        c.row < f.grid->RowCount() ? cell.center() : QPoint(cell.center().x(), f.grid->viewport()->height() - 1);
    QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(f.table.RecNo(), c.recNo);
    EXPECT_EQ(QPoint(f.grid->Col(), f.grid->Row()), c.current);
  }
}

TEST(DBGridTest, TheWheelMovesTheDatasetAndATallerGridShowsMoreRows) {
  GridFixture f;
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  const auto wheel = [&](int notches) {
    const QPointF at = f.grid->CellRect(1, 1).center();
    // A notch is 120 units of angle delta; -3 notches move forward three records (1 to 4) and +1
    // moves back one (to 3).
    QWheelEvent event(at, f.grid->viewport()->mapToGlobal(at), {}, {0, notches * 120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(f.grid->viewport(), &event);
  };
  wheel(-3);
  EXPECT_EQ(f.table.RecNo(), 4);
  wheel(1);
  EXPECT_EQ(f.table.RecNo(), 3);
  EXPECT_EQ(f.grid->model()->index(f.grid->Row(), 1).data().toInt(), 3);

  // Before the resize: the title row plus six data rows.
  EXPECT_EQ(f.grid->RowCount(), 7);
  f.form->SetBounds(0, 0, 420, 300);
  f.grid->SetBounds(10, 10, 400, 250);
  // VisibleRowCount counts the eleven rows that now fit, while RowCount stops at the ten records
  // plus the title row; the window starts at record 1, and the current row still shows record 3.
  EXPECT_EQ(f.grid->VisibleRowCount(), 11);
  EXPECT_EQ(f.grid->RowCount(), 11);  // the titles and all ten records
  EXPECT_EQ(f.grid->model()->index(1, 1).data().toInt(), 1);
  EXPECT_EQ(f.grid->model()->index(f.grid->Row(), 1).data().toInt(), 3);
}

TEST(DBGridTest, CtrlCCopiesTheCurrentCell) {
  GridFixture f;
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  f.grid->setFocus();
  // MoveBy(2) goes to record 3, Muñoz, and column 2 is NOMBRE; the clipboard is filled beforehand,
  // so the check shows that Ctrl+C replaced it.
  f.table.MoveBy(2);
  f.grid->SetCol(2);
  QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
  testing::KeyTo(f.form.get(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Muñoz"));
}

// Makes itself read-only when its window is made, as a descendant that asks its main form does.
class WindowGrid : public TDBGrid {
 public:
  using TDBGrid::TDBGrid;
  // Counts the CreateWnd calls, which CreateWndRunsOnceWhenTheGridFirstShows checks.
  int created = 0;

 protected:
  // The base runs first, then the grid turns read-only; with dgAlwaysShowEditor the test expects
  // no editor, so this happens before one could show.
  void CreateWnd() override {
    TDBGrid::CreateWnd();
    ++created;
    SetReadOnly(true);
  }
};

// CreateWnd runs once, when the grid first shows (with its form, or later by itself), before
// anything is drawn or edited.
// Columns filling the width: the data columns stretch or shrink, the indicator keeps its width
// and no horizontal scroll bar shows.
TEST(DBGridTest, AutoSizedColumnsFillTheWidthBesideTheIndicator) {
  // dgAutoSizeColumns is added to the default options.
  GridFixture f(DefaultDBGridOptions | dgAutoSizeColumns);
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  const int indicator = f.grid->ColWidths(0);
  const auto dataWidths = [&] {
    int sum = 0;
    for (int col = 1; col < f.grid->ColCount(); ++col) sum += f.grid->ColWidths(col);
    return sum;
  };
  struct Case {
    const char* name;
    int nameWidth;
  };
  for (const Case& c : {Case{"narrow", 20}, Case{"wide", 2000}}) {
    SCOPED_TRACE(c.name);
    // Columns()[1] is NOMBRE; whether it is set far too narrow or far too wide, the data columns
    // make up the difference, so the indicator plus the data columns match the viewport width with
    // no horizontal scroll bar.
    f.grid->Columns()[1]->SetWidth(c.nameWidth);
    QApplication::processEvents();
    EXPECT_EQ(f.grid->ColWidths(0), indicator);
    EXPECT_EQ(indicator + dataWidths(), f.grid->viewport()->width());
    EXPECT_FALSE(f.grid->horizontalScrollBar()->isVisible());
  }
  // A grid 100 pixels wider is likewise filled by the data columns, with the indicator width
  // unchanged.
  f.grid->SetWidth(f.grid->Width() + 100);
  QApplication::processEvents();
  EXPECT_EQ(f.grid->ColWidths(0), indicator);
  EXPECT_EQ(indicator + dataWidths(), f.grid->viewport()->width());
}

// A title wider than its field's values sets the column's width, with room for the arrow the title
// shows once its column is sorted.
TEST(DBGridTest, ATitleStaysWholeAlsoOnceItsColumnIsSorted) {
  GridFixture f;
  // The source is detached while the label changes and attached again, so the columns are built
  // with the new, longer title.
  f.grid->SetDataSource(nullptr);
  f.table.FieldByName("CODIGO")->SetDisplayLabel(QStringLiteral("Hora de la medida"));
  f.grid->SetDataSource(&f.source);
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  ASSERT_EQ(f.grid->Columns()[0]->Title(), QStringLiteral("Hora de la medida"));
  const int col = f.grid->GridColOf(0);
  EXPECT_LE(f.grid->CellTextWidth(col, 0), f.grid->ColWidths(col));
  ASSERT_TRUE(f.grid->SortByField(f.table.FieldByName("CODIGO"), true));
  EXPECT_LE(f.grid->CellTextWidth(col, 0), f.grid->ColWidths(col));
  // The title measured without the arrow in the grid's font; once the column is sorted, the cell
  // text width must exceed it by more than 8 pixels.
  const int sinFlecha = TCanvas(TFont(f.grid->font())).TextWidth(QStringLiteral("Hora de la medida"));
  EXPECT_GT(f.grid->CellTextWidth(col, 0), sinFlecha + 8);
}

// Columns are sized again at every reopen with the widths their texts had before: in a larger
// font the titles are measured anew.
TEST(DBGridTest, ATitleStaysWholeInALargerFont) {
  GridFixture f;
  f.grid->SetDataSource(nullptr);
  f.table.FieldByName("CODIGO")->SetDisplayLabel(QStringLiteral("Hora de la medida"));
  f.grid->SetDataSource(&f.source);
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  const int col = f.grid->GridColOf(0);
  const int before = f.grid->ColWidths(col);
  // The size is doubled in whichever unit the font uses: pixel size when it is positive, point
  // size otherwise.
  QFont larger = f.grid->font();
  if (larger.pixelSize() > 0)
    larger.setPixelSize(larger.pixelSize() * 2);
  else
    larger.setPointSizeF(larger.pointSizeF() * 2);
  f.grid->setFont(larger);
  // Detaching and attaching the source reopens the columns, which are then measured in the larger
  // font.
  f.grid->SetDataSource(nullptr);
  f.grid->SetDataSource(&f.source);
  QApplication::processEvents();
  EXPECT_GT(f.grid->ColWidths(col), before);
  EXPECT_LE(f.grid->CellTextWidth(col, 0), f.grid->ColWidths(col));
}

TEST(DBGridTest, CreateWndRunsOnceWhenTheGridFirstShows) {
  GridFixture f;
  // The fixture's own grid is hidden, so only the two WindowGrid instances are in play.
  f.grid->hide();
  auto* withForm = new WindowGrid(f.form.get(), f.form.get());
  withForm->SetBounds(10, 10, 400, 150);
  withForm->SetOptions(DefaultDBGridOptions | dgAlwaysShowEditor);
  withForm->SetDataSource(&f.source);
  // Constructing the grid and setting its source do not run CreateWnd; showing it does.
  EXPECT_EQ(withForm->created, 0);
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  withForm->setFocus();
  EXPECT_EQ(withForm->created, 1);
  EXPECT_FALSE(withForm->EditorMode());  // read-only before its editor could show

  auto* later = new WindowGrid(f.form.get(), f.form.get());
  later->SetDataSource(&f.source);
  EXPECT_EQ(later->created, 0);
  later->show();
  EXPECT_EQ(later->created, 1);
  // Hiding and showing again, first the grid alone and then its form, must not run CreateWnd a
  // second time for either grid.
  for (QWidget* widget : {static_cast<QWidget*>(later), static_cast<QWidget*>(f.form.get())}) {
    widget->hide();
    widget->show();
  }
  EXPECT_EQ(withForm->created, 1);
  EXPECT_EQ(later->created, 1);
}

}  // namespace
}  // namespace ov
