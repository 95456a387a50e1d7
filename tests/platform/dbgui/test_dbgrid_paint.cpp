// The data grid's painting: the order of DrawCell's steps and the colours a descendant reads
// from each painted row.
#include "dbgridfixture.h"

#include <gtest/gtest.h>

#include <map>

namespace ov {
namespace {

using testing::GridFixture;
using testing::kLightRed;

// Paints rows whose NOTA is "S" light red, as the framework's grid does with its marker fields,
// and records the steps of one cell.
class ColouringGrid : public TDBGrid {
 public:
  using TDBGrid::TDBGrid;
  QStringList steps;
  // The cell whose steps are traced: grid column 2, row 2. Marked record 2 is painted there.
  QPoint recorded{2, 2};

 protected:
  // The base runs first, and the expected order shows that OnPrepareCanvas fires inside it. The
  // brush set below therefore overrides whatever the handler chose.
  void PrepareCanvas(int col, int row, TGridDrawState state) override {
    TDBGrid::PrepareCanvas(col, row, state);
    if (QPoint(col, row) == recorded) steps << "descendant";
    // The focused cell keeps its colour; the field is read at the painted row.
    if (row >= FixedRows() && col >= FixedCols() && !(state & gdFocused) &&
        DataSet()->FieldByName("NOTA")->AsString() == "S") {
      // This brush can still be replaced by OnGetCellProps, which runs later. The IMPORTE cases
      // check this.
      Canvas().SetBrushColor(kLightRed);
    }
  }
};

// Records 2 and 4 are marked, a ColouringGrid takes the place of the fixture's grid, and one grab
// collects the order of the painting steps. Pixels are then sampled from that same picture.
TEST(DBGridPaintTest, DrawCellRunsItsStepsInOrderAndColoursRowsReadAtTheirRecord) {
  GridFixture f;
  // Records 2 and 4 are marked.
  for (int code : {2, 4}) {
    // Each change is posted, so the painting reads NOTA from the stored record.
    f.table.Locate("CODIGO", code, 0);
    f.table.Edit();
    f.table.FieldByName("NOTA")->SetAsString("S");
    f.table.Post();
  }
  // Back to record 1, so the new grid opens with record 1 as its first data row.
  f.table.First();
  // The fixture's grid is hidden, so only the ColouringGrid paints and takes the focus.
  f.grid->hide();
  auto* grid = new ColouringGrid(f.form.get(), f.form.get());
  grid->SetBounds(10, 10, 400, 150);
  grid->SetDataSource(&f.source);
  // Data column 1 at record 2 is the same traced cell, seen by data index. A match on RecNo shows
  // the dataset stands at the painted row during the call.
  grid->OnPrepareCanvas = [&](QObject*, int dataCol, TColumn*, TGridDrawState) {
    if (dataCol == 1 && f.table.RecNo() == 2) grid->steps << "OnPrepareCanvas";
  };
  // A colour unlike the window, highlight and marker colours, so IMPORTE cells are recognisable in
  // the picture.
  const TColor props = RGBToColor(0xE0, 0xF0, 0xE0);
  grid->OnGetCellProps = [&](QObject*, TField* field, TFont&, TColor& background) {
    if (field->FieldName() == "IMPORTE") background = props;
    if (field->FieldName() == "NOMBRE" && f.table.RecNo() == 2) grid->steps << "OnGetCellProps";
  };
  grid->OnDrawCell = [&](QObject*, int col, int row, const QRect&, TGridDrawState) {
    if (QPoint(col, row) == grid->recorded) grid->steps << "OnDrawCell";
  };
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  // Moving 3 from record 1 makes record 4 current. SetSelectedIndex(1) puts the current cell on
  // grid column 2 of that row.
  f.table.MoveBy(3);  // record 4, marked, is current
  grid->SetSelectedIndex(1);
  grid->setFocus();
  grid->steps.clear();
  // Grabbing paints the grid synchronously. The steps cleared just above come from this one paint.
  const QImage shot = grid->grab().toImage();
  EXPECT_EQ(grid->steps, QStringList({"OnPrepareCanvas", "descendant", "OnGetCellProps", "OnDrawCell"}));
  // Painting visits each row's record, then returns the dataset to the current one.
  EXPECT_EQ(f.table.RecNo(), 4);  // painting moved nothing

  const auto pixel = [&](int col, int row) {
    // The grab includes the grid's frame, so the viewport-relative cell rectangle is shifted by
    // the viewport's position.
    const QRect cell = grid->CellRect(col, row).translated(grid->viewport()->pos());
    return shot.pixelColor(cell.left() + 2, cell.top() + 3);
  };
  struct Case {
    const char* name;
    int col, row;
    QColor colour;
  };
  const Case cases[] = {
      {"a plain row", 1, 1, ToQColor(clWindow)},
      {"a marked row", 1, 2, ToQColor(kLightRed)},
      {"the marked current row", 1, 4, ToQColor(kLightRed)},
      {"the focused cell keeps its colour", 2, 4, grid->palette().color(QPalette::Highlight)},
      {"OnGetCellProps on an unmarked row", 3, 3, ToQColor(props)},
      {"OnGetCellProps comes after the descendant", 3, 2, ToQColor(props)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pixel(c.col, c.row), c.colour);
  }
}

// The current cell (or row) is drawn selected while the grid or its editor has the focus; with
// dgAlwaysShowSelection also without it. Multi-selected rows always show.
TEST(DBGridPaintTest, TheSelectionShowsWithTheFocusOrAlways) {
  // kGrid keeps the focus on the grid, and kEdit moves it to the fixture's edit.
  enum Focus { kGrid, kEdit };
  struct Case {
    const char* name;
    TDBGridOptions options;
    Focus focus;
    bool rowSelected;      // in SelectedRows
    bool cellSelected;     // the current cell, NOMBRE
    bool rowMateSelected;  // IMPORTE on the same row
  };
  constexpr TDBGridOptions kAlways = DefaultDBGridOptions | dgAlwaysShowSelection;
  constexpr TDBGridOptions kRows = DefaultDBGridOptions | dgRowSelect;
  constexpr TDBGridOptions kEditor = DefaultDBGridOptions | dgAlwaysShowEditor;
  const Case cases[] = {
      {"the focused grid", DefaultDBGridOptions, kGrid, false, true, false},
      {"focus elsewhere", DefaultDBGridOptions, kEdit, false, false, false},
      {"focus elsewhere, always shown", kAlways, kEdit, false, true, false},
      {"the focus in the grid's editor", kEditor, kGrid, false, true, false},
      {"the editor's grid without the focus", kEditor, kEdit, false, false, false},
      {"a focused row", kRows, kGrid, false, true, true},
      {"a row without the focus", kRows, kEdit, false, false, false},
      {"a row without the focus, always shown", kRows | dgAlwaysShowSelection, kEdit, false, true, true},
      {"a multi-selected row without the focus", DefaultDBGridOptions | dgMultiSelect, kEdit, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GridFixture f(c.options);
    ASSERT_TRUE(f.Show());
    // Record 3 becomes current, and index 1 puts the current cell on grid column 2 (NOMBRE).
    f.table.MoveBy(2);
    f.grid->SetSelectedIndex(1);
    // Only the multi-select case adds the current row to SelectedRows.
    if (c.rowSelected) f.grid->SelectedRows().SetCurrentRowSelected(true);
    // Pending paints are drained first, so the handler below sees only the paint that follows the
    // focus change.
    ASSERT_TRUE(testing::ProcessPosted());
    // Painted again once the focus moved.
    std::map<int, TGridDrawState> painted;
    // Keyed by column, so each later paint of the current row overwrites the earlier state.
    f.grid->OnDrawCell = [&](QObject*, int col, int row, const QRect&, TGridDrawState state) {
      if (row == f.grid->Row()) painted[col] = state;
    };
    // Moving the focus repaints the grid itself; otherwise update() queues a repaint with the
    // focus unchanged.
    if (c.focus == kEdit)
      f.edit->setFocus();
    else
      f.grid->viewport()->update();
    ASSERT_TRUE(testing::ProcessPosted());
    // Both cells must have been drawn, or the state checks would read default values.
    ASSERT_TRUE(painted.count(2) && painted.count(3));
    EXPECT_EQ(bool(painted[2] & gdSelected), c.cellSelected);
    EXPECT_EQ(bool(painted[3] & gdSelected), c.rowMateSelected);
    const QImage shot = f.grid->grab().toImage();
    const auto pixel = [&](int col) {
      const QRect cell = f.grid->CellRect(col, f.grid->Row()).translated(f.grid->viewport()->pos());
      return shot.pixelColor(cell.right() - 2, cell.top() + 3);
    };
    const QColor highlight = f.grid->palette().color(QPalette::Highlight);
    // With dgAlwaysShowEditor the editor covers the current cell, so its pixel is not the grid's
    // highlight and is not checked.
    if (!(c.options & dgAlwaysShowEditor)) {
      EXPECT_EQ(pixel(2) == highlight, c.cellSelected);
    }
    EXPECT_EQ(pixel(3) == highlight, c.rowMateSelected);
  }
}

TEST(DBGridPaintTest, TitlesAndIndicatorFollowTheOptions) {
  // Without titles and indicator there are no fixed rows or columns. Row 0 is record 1, and column
  // 0 holds its CODIGO, which is 1.
  GridFixture f(DefaultDBGridOptions & ~(dgTitles | dgIndicator));
  ASSERT_TRUE(f.Show());
  EXPECT_EQ(f.grid->FixedRows(), 0);
  EXPECT_EQ(f.grid->FixedCols(), 0);
  EXPECT_EQ(f.Row(0).first(), QStringLiteral("Peña"));
  EXPECT_EQ(f.grid->model()->index(0, 0).data().toInt(), 1);
  testing::KeyTo(f.form.get(), Qt::Key_Down);
  EXPECT_EQ(f.grid->Row(), 1);
  EXPECT_EQ(f.grid->SelectedIndex(), 0);
  // Restoring the title row and indicator column shifts the current cell by one each way: row 1
  // becomes row 2, and column 0 becomes column 1.
  f.grid->SetOptions(DefaultDBGridOptions);
  EXPECT_EQ(f.grid->Row(), 2);
  EXPECT_EQ(f.grid->Col(), 1);
}

}  // namespace
}  // namespace ov
