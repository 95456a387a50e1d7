// String grid of a filter list: two columns filling the width, one title row, the pick-list
// editor on column 0, OnSetEditText when a cell is emptied, the editor always shown.
#include "guitestsupport.h"
#include "platform/gui/forms.h"
#include "platform/gui/stringgrid.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace ov {

namespace {

// The grid has two columns, ten rows with one fixed title row and no fixed columns, and 17-pixel
// rows. The columns are 222+223=445 wide and autofill the width. The editor is always shown and
// Tab moves between cells, with a three-item pick list on column 0.
struct FilterListFixture {
  FilterListFixture() : form(CreateDesigned<TForm>(nullptr)) {
    form->SetBounds(0, 0, 500, 260);
    grid = new TStringGrid(form.get(), form.get());
    grid->SetColCount(2);
    grid->SetRowCount(10);
    grid->SetFixedCols(0);
    grid->SetFixedRows(1);
    grid->SetDefaultRowHeight(17);
    grid->SetColWidths(0, 222);
    grid->SetColWidths(1, 223);
    grid->SetAutoFillColumns(true);
    grid->SetOptions(DefaultGridOptions | goEditing | goAlwaysShowEditor | goTabs);
    grid->Columns(0).ButtonStyle = cbsPickList;
    grid->Columns(0).PickList = {"Código", "Nombre", "Población"};
    grid->SetCells(0, 0, QStringLiteral("Campo"));
    grid->SetCells(1, 0, QStringLiteral("Filtro"));
    // Each edit is logged as "col,row=value". Emptying column 0 also clears the filter in column 1
    // of the same row; the test expects that SetCells call to add nothing to the log.
    grid->OnSetEditText = [this](QObject*, int col, int row, const QString& value) {
      edits << QStringLiteral("%1,%2=%3").arg(col).arg(row).arg(value);
      if (col == 0 && value.isEmpty()) grid->SetCells(1, row, QString());
    };
    // Both frame sides are added to the width, so the viewport comes out at exactly 445, the sum
    // of the two columns.
    const int frame = 2 * grid->frameWidth();
    grid->SetBounds(10, 10, 445 + frame, 200);
    grid->show();
  }
  std::unique_ptr<TForm> form;
  TStringGrid* grid;
  QStringList edits;
};

TEST(StringGridTest, TwoColumnsFillTheWidthOverTenRows) {
  FilterListFixture f;
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  EXPECT_EQ(f.grid->viewport()->width(), 445);
  EXPECT_EQ(f.grid->ColWidths(0), 222);
  EXPECT_EQ(f.grid->ColWidths(1), 223);
  EXPECT_EQ(f.grid->RowCount(), 10);
  EXPECT_EQ(f.grid->rowHeight(3), 17);
  // The fixed title row cannot be current, so the grid starts at (0,1) and MoveTo onto row 0 must
  // fail.
  EXPECT_EQ(QPoint(f.grid->Col(), f.grid->Row()), QPoint(0, 1));  // the title row is fixed
  EXPECT_FALSE(f.grid->MoveTo(1, 0));
  // Wider: the columns keep their proportions and still fill it.
  f.grid->SetWidth(f.grid->Width() + 100);
  QApplication::processEvents();
  EXPECT_EQ(f.grid->ColWidths(0) + f.grid->ColWidths(1), f.grid->viewport()->width());
  // Widening by 100 keeps the ratio: 222*545/445 is about 271.9, within 1 of 272.
  EXPECT_NEAR(f.grid->ColWidths(0), 222 + 50, 1);
}

TEST(StringGridTest, PickListOnColumnZeroAndTheEditorAlwaysShown) {
  FilterListFixture f;
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  f.grid->setFocus();
  // Column 0's editor is a combo box laid exactly over the cell. Choosing its second item writes
  // Nombre into the cell at once.
  auto* combo = qobject_cast<QComboBox*>(f.grid->Editor());
  ASSERT_NE(combo, nullptr);
  EXPECT_TRUE(combo->isVisible());
  EXPECT_EQ(combo->geometry(), f.grid->CellRect(0, 1));
  EXPECT_EQ(combo->count(), 3);
  combo->setCurrentIndex(1);
  EXPECT_EQ(f.grid->Cells(0, 1), QStringLiteral("Nombre"));

  testing::KeyTo(f.form.get(), Qt::Key_Tab);  // goTabs: to the filter column
  // In column 1 the editor is a plain line edit, and typed keys go straight into the cell.
  auto* line = qobject_cast<QLineEdit*>(f.grid->Editor());
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->isVisible());
  EXPECT_EQ(QPoint(f.grid->Col(), f.grid->Row()), QPoint(1, 1));
  testing::KeysTo(f.form.get(), QStringLiteral("Peña"));
  EXPECT_EQ(f.grid->Cells(1, 1), QStringLiteral("Peña"));
  // Return must neither close the editor nor move the cell. If it does, the message names the
  // widget that took the focus.
  testing::KeyTo(f.form.get(), Qt::Key_Return);  // ends nothing: the editor stays
  EXPECT_TRUE(f.grid->EditorMode());
  EXPECT_EQ(QPoint(f.grid->Col(), f.grid->Row()), QPoint(1, 1))
      << QApplication::focusWidget()->metaObject()->className();
  testing::KeyTo(f.form.get(), Qt::Key_Down);
  EXPECT_EQ(QPoint(f.grid->Col(), f.grid->Row()), QPoint(1, 2));
  EXPECT_TRUE(f.grid->EditorMode());
}

TEST(StringGridTest, EmptyingTheFieldEmptiesItsFilter) {
  FilterListFixture f;
  f.grid->SetCells(0, 2, QStringLiteral("Población"));
  f.grid->SetCells(1, 2, QStringLiteral("Madrid"));
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  f.grid->setFocus();
  f.grid->SetRow(2);
  auto* combo = qobject_cast<QComboBox*>(f.grid->Editor());
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->currentText(), QStringLiteral("Población"));
  // Selecting all and pressing Backspace empties the field, which runs OnSetEditText once and
  // through it clears the filter of row 2.
  combo->lineEdit()->selectAll();
  testing::KeyTo(f.form.get(), Qt::Key_Backspace);
  EXPECT_EQ(f.grid->Cells(0, 2), QString());
  EXPECT_EQ(f.grid->Cells(1, 2), QString());
  EXPECT_EQ(f.edits, QStringList{"0,2="});

  // Typing x replaces the cell text while editing. Escape must then restore the value the cell had
  // before the edit began.
  f.grid->SetCells(0, 3, QStringLiteral("Código"));  // Esc puts the text back
  f.grid->SetRow(3);
  combo = qobject_cast<QComboBox*>(f.grid->Editor());
  combo->lineEdit()->selectAll();
  testing::KeysTo(f.form.get(), QStringLiteral("x"));
  EXPECT_EQ(f.grid->Cells(0, 3), QStringLiteral("x"));
  testing::KeyTo(f.form.get(), Qt::Key_Escape);
  EXPECT_EQ(f.grid->Cells(0, 3), QStringLiteral("Código"));
}

}  // namespace

}  // namespace ov

namespace ov {

namespace {

// The grid's picture holds a pixel of the colour on the current cell's edges.
bool FrameOf(TStringGrid& grid, TColor color) {
  // Two pixels of the viewport grab are compared with the colour: the middle of the current cell's
  // top edge and the middle of its left edge.
  const QRect cell = grid.CellRect(grid.Col(), grid.Row());
  const QImage picture = grid.viewport()->grab().toImage();
  const QRgb wanted = ToQColor(color).rgb();
  return picture.pixel(cell.left() + cell.width() / 2, cell.top()) == wanted &&
         picture.pixel(cell.left(), cell.top() + cell.height() / 2) == wanted;
}

}  // namespace

// The current cell is framed in the focus colour while the grid has the focus.
TEST(StringGridTest, TheFocusColourFramesTheCurrentCellWhileTheGridHasTheFocus) {
  const struct {
    TColor color;
    bool focused;
    bool framed;
  } cases[] = {{clRed, true, true}, {clRed, false, false}, {clNone, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << unsigned(c.color) << (c.focused ? " focused" : " unfocused"));
    std::unique_ptr<TForm> form(CreateDesigned<TForm>(nullptr));
    form->SetBounds(0, 0, 300, 200);
    auto* grid = new TStringGrid(form.get(), form.get());
    auto* other = new QLineEdit(form.get());
    other->setGeometry(0, 170, 100, 24);
    grid->SetBounds(0, 0, 300, 160);
    grid->SetColCount(3);
    grid->SetRowCount(4);
    grid->SetFocusColor(c.color);
    ASSERT_TRUE(testing::ShowAndActivate(form.get()));
    // The current cell is moved off the first column and row, so the frame is checked on a cell
    // inside the grid.
    ASSERT_TRUE(grid->MoveTo(1, 2));
    if (c.focused)
      grid->setFocus();
    else
      other->setFocus();
    // processEvents lets the focus change and the repaint finish before the viewport is grabbed.
    QApplication::processEvents();
    EXPECT_EQ(FrameOf(*grid, clRed), c.framed);
  }
}

}  // namespace ov
