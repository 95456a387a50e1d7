// The data grid's mouse: clicks run the hooks in order, select rows and sort on a title.
#include "dbgridfixture.h"

#include <QMap>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace ov {
namespace {

using testing::GridFixture;

// Records the hooks a click runs.
class RecordingGrid : public TDBGrid {
 public:
  using TDBGrid::TDBGrid;
  QStringList calls;

 protected:
  void BeforeMoveSelection(int col, int row) override {
    calls << QStringLiteral("before %1,%2 at %3").arg(col).arg(row).arg(DataSet()->RecNo());
    TDBGrid::BeforeMoveSelection(col, row);
  }
  void CellClick(int col, int row, TMouseButton button) override {
    calls << QStringLiteral("click %1,%2 at %3").arg(col).arg(row).arg(DataSet()->RecNo());
    TDBGrid::CellClick(col, row, button);
  }
};

void ClickCell(TDBGrid* grid, int col, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, grid->CellRect(col, row).center());
}

TEST(DBGridMouseTest, AClickRunsTheHooksAroundTheMove) {
  GridFixture f;
  auto* grid = new RecordingGrid(f.form.get(), f.form.get());
  grid->SetBounds(10, 10, 400, 150);
  grid->SetDataSource(&f.source);
  f.grid->hide();
  ASSERT_TRUE(f.Show());
  QStringList columns;
  grid->OnCellClick = [&](TColumn* column) { columns << column->FieldName(); };
  struct Case {
    const char* name;
    int col, row;
    QStringList calls;
    int recNo, selectedIndex;
  };
  const Case cases[] = {
      {"another row and column", 2, 3, {"before 2,3 at 1", "click 2,3 at 3"}, 3, 1},
      {"the current cell", 2, 3, {"click 2,3 at 3"}, 3, 1},
      {"the indicator", 0, 5, {"before 2,5 at 3"}, 5, 1},
      {"a title", 3, 0, {}, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    grid->calls.clear();
    ClickCell(grid, c.col, c.row);
    EXPECT_EQ(grid->calls, c.calls);
    EXPECT_EQ(f.table.RecNo(), c.recNo);
    EXPECT_EQ(grid->SelectedIndex(), c.selectedIndex);
  }
  EXPECT_EQ(columns, QStringList({"NOMBRE", "NOMBRE"}));
}

TEST(DBGridMouseTest, CtrlAndShiftClicksKeepTheSelectionOrder) {
  GridFixture f(DefaultDBGridOptions | dgMultiSelect);
  ASSERT_TRUE(f.Show());
  const auto selected = [&] {
    QList<int> codes;
    const TBookmark back = f.table.GetBookmark();
    for (int i = 0; i < f.grid->SelectedRows().Count(); ++i) {
      f.table.GotoBookmark(f.grid->SelectedRows().Items(i));
      codes << f.Codigo();
    }
    f.table.GotoBookmark(back);
    return codes;
  };
  // Reading the selection moves the window: rows are found by their code.
  const auto rowOf = [&](int code) {
    for (int row = 1; row < f.grid->RowCount(); ++row) {
      if (f.grid->model()->index(row, 1).data().toInt() == code) return row;
    }
    return -1;
  };
  struct Case {
    const char* name;
    int code;
    Qt::KeyboardModifiers modifiers;
    QList<int> selected;
  };
  const Case cases[] = {
      {"Ctrl+click", 4, Qt::ControlModifier, {4}},
      {"Ctrl+click above", 2, Qt::ControlModifier, {4, 2}},
      {"Shift+click from the last Ctrl+click", 5, Qt::ShiftModifier, {4, 2, 3, 5}},
      {"Ctrl+click again deselects", 4, Qt::ControlModifier, {2, 3, 5}},
      {"a plain click clears", 5, Qt::NoModifier, {}},
      {"Shift+click upwards", 3, Qt::ShiftModifier, {5, 4, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(rowOf(c.code), 0);
    ClickCell(f.grid, 1, rowOf(c.code), c.modifiers);
    EXPECT_EQ(selected(), c.selected);
    EXPECT_EQ(f.grid->SelectedRows().CurrentRowSelected(), c.selected.contains(f.Codigo()));
  }
  f.table.Close();
  EXPECT_EQ(f.grid->SelectedRows().Count(), 0);
}

// A new row appended at the end and left untouched is dropped when the user clicks another row,
// instead of being posted empty against a required field; the clicked row becomes current.
TEST(DBGridMouseTest, ClickingAnotherRowDropsAnUntouchedAppendedRow) {
  GridFixture f;
  f.table.FieldByName("CODIGO")->SetRequired(true);
  ASSERT_TRUE(f.Show());
  f.table.Last();
  f.table.Append();
  ASSERT_EQ(f.table.State(), dsInsert);
  const QString clicked = f.Row(1).at(0);
  QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, {}, f.grid->CellRect(2, 1).center());
  EXPECT_EQ(f.table.State(), dsBrowse);
  EXPECT_EQ(f.table.RecordCount(), 10);
  EXPECT_EQ(QString::number(f.Codigo()), clicked);
}

// A title click sorts on its column, the next one on the same column turns the order, the one
// after turns it back, and a click on another title sorts on that one; the current record stays
// current and the title of the sorted column shows which way.
TEST(DBGridMouseTest, TitleClicksSortTheMemoryTableAndTurnTheOrder) {
  enum Arrow { kNone, kUp, kDown };
  const QStringList ascending = {"Castaño", "Güell", "Ibáñez", "Muñoz",  "Núñez",
                                 "Ortiz",   "Peña",  "Pérez",  "Quirós", "Ruiz"};
  QStringList descending = ascending;
  std::reverse(descending.begin(), descending.end());
  const QStringList byCode = {"Peña",  "Ibáñez", "Muñoz", "Güell",  "Castaño",
                              "Núñez", "Ortiz",  "Pérez", "Quirós", "Ruiz"};
  const struct {
    const char* name;
    int col;
    QStringList names;
    Arrow nameArrow;  // on the title of Razón social
  } cases[] = {
      {"a first click", 2, ascending, kUp},
      {"a second click turns the order", 2, descending, kDown},
      {"a third click turns it back", 2, ascending, kUp},
      {"another title", 1, byCode, kNone},
  };
  GridFixture f;
  ASSERT_TRUE(f.Show());
  f.table.MoveBy(3);  // Güell
  QStringList titles;
  f.grid->OnTitleClick = [&](TColumn* column) { titles << column->Title(); };
  const auto names = [&] {
    const TBookmark back = f.table.GetBookmark();
    QStringList list;
    for (f.table.First(); !f.table.Eof(); f.table.Next()) list << f.Nombre();
    f.table.GotoBookmark(back);
    return list;
  };
  const auto nameTitle = [&] { return f.grid->viewport()->grab(f.grid->CellRect(2, 0)).toImage(); };
  QMap<Arrow, QImage> arrows{{kNone, nameTitle()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, {}, f.grid->CellRect(c.col, 0).center());
    EXPECT_EQ(f.Nombre(), QStringLiteral("Güell"));
    EXPECT_EQ(f.grid->model()->index(f.grid->Row(), 2).data().toString(), QStringLiteral("Güell"));
    EXPECT_EQ(names(), c.names);
    const QImage title = nameTitle();
    if (arrows.contains(c.nameArrow)) {
      EXPECT_EQ(title, arrows[c.nameArrow]);
    }
    for (auto it = arrows.cbegin(); it != arrows.cend(); ++it)
      if (it.key() != c.nameArrow) {
        EXPECT_NE(title, it.value()) << "arrow " << it.key();
      }
    arrows.insert(c.nameArrow, title);
  }
  EXPECT_EQ(titles, QStringList({"Razón social", "Razón social", "Razón social", "CODIGO"}));
}

// Dragging the right edge of a title resizes its column instead of clicking the title; the
// width stays when the columns are laid out again. Without dgColumnResize the edge is the title's.
TEST(DBGridMouseTest, DraggingATitlesEdgeResizesItsColumn) {
  struct Case {
    const char* name;
    TDBGridOptions options;
    int dx;
    int widthChange;
    bool titleClicked;
  };
  const Case cases[] = {
      {"wider", DefaultDBGridOptions, 30, 30, false},
      {"narrower", DefaultDBGridOptions, -20, -20, false},
      {"without dgColumnResize", DefaultDBGridOptions & ~dgColumnResize, 30, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GridFixture f(c.options);
    ASSERT_TRUE(f.Show());
    int titleClicks = 0;
    f.grid->OnTitleClick = [&](TColumn*) { ++titleClicks; };
    const int width = f.grid->ColWidths(2);
    const QRect title = f.grid->CellRect(2, 0);
    const QPoint edge(title.right(), title.center().y());
    testing::Drag(f.grid->viewport(), edge, edge + QPoint(c.dx, 0));
    EXPECT_EQ(f.grid->ColWidths(2), width + c.widthChange);
    EXPECT_EQ(titleClicks > 0, c.titleClicked);
    f.table.FieldByName("NOTA")->SetVisible(true);  // the columns laid out again
    EXPECT_EQ(f.grid->Columns()[1]->FieldName(), QStringLiteral("NOMBRE"));
    EXPECT_EQ(f.grid->ColWidths(2), width + c.widthChange);
  }
}

// A title dragged onto another moves its column there (its field takes that field's place); a
// title released where it was pressed, or any title without dgColumnResize, is a title click.
TEST(DBGridMouseTest, DraggingATitleOntoAnotherMovesItsColumn) {
  struct Case {
    const char* name;
    TDBGridOptions options;
    int from, to;
    QStringList titles;
    int titleClicks;
  };
  const Case cases[] = {
      {"onto a later title", DefaultDBGridOptions, 2, 3, {"CODIGO", "IMPORTE", "Razón social"}, 0},
      {"onto the first title", DefaultDBGridOptions, 3, 1, {"IMPORTE", "CODIGO", "Razón social"}, 0},
      {"released in place", DefaultDBGridOptions, 2, 2, {"CODIGO", "Razón social", "IMPORTE"}, 1},
      {"without dgColumnResize",
       DefaultDBGridOptions & ~dgColumnResize,
       2,
       3,
       {"CODIGO", "Razón social", "IMPORTE"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GridFixture f(c.options);
    ASSERT_TRUE(f.Show());
    int titleClicks = 0;
    f.grid->OnTitleClick = [&](TColumn*) { ++titleClicks; };
    testing::Drag(f.grid->viewport(), f.grid->CellRect(c.from, 0).center(), f.grid->CellRect(c.to, 0).center());
    EXPECT_EQ(f.Row(0), c.titles);
    EXPECT_EQ(titleClicks, c.titleClicks);
    EXPECT_EQ(f.Nombre(), QStringLiteral("Peña"));  // the same current record
  }
}

}  // namespace
}  // namespace ov
