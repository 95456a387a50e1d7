// Pictures of the data grid for review: titles, indicator, row colours, a check-box column and
// the current cell; a pick-list editor with its list open.
#include "dbgridfixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPainter>

#include <gtest/gtest.h>

namespace ov {
namespace {

using testing::GridFixture;
using testing::kLightRed;

// NOTA shown as a check box ("S" on records 2 and 5), whose ticked rows are light red; the
// current cell on Muñoz.
void Decorate(GridFixture& f) {
  f.table.FieldByName("NOTA")->SetVisible(true);
  for (int code = 1; code <= 10; ++code) {
    f.table.Locate("CODIGO", code, 0);
    f.table.Edit();
    f.table.FieldByName("NOTA")->SetAsString(code == 2 || code == 5 ? "S" : "N");
    f.table.Post();
  }
  f.table.First();
  f.grid->Columns()[2]->SetButtonStyle(cbsCheckboxes);
  f.grid->OnPrepareCanvas = [&f](QObject*, int, TColumn*, TGridDrawState state) {
    if (!(state & (gdFixed | gdFocused)) && f.table.FieldByName("NOTA")->AsString() == "S") {
      f.grid->Canvas().SetBrushColor(kLightRed);
    }
  };
}

QRect OnForm(const GridFixture& f, int col, int row) {
  return f.grid->CellRect(col, row).translated(f.grid->viewport()->mapTo(f.form.get(), QPoint()));
}

TEST(DBGridScreenshotTest, Grid) {
  GridFixture f;
  Decorate(f);
  ASSERT_TRUE(f.Show());
  f.table.MoveBy(2);
  f.grid->SetSelectedIndex(1);
  const QImage shot = testing::SaveScreenshot(f.form.get(), QStringLiteral("grid"));
  EXPECT_EQ(shot.size(), f.form->size());
  EXPECT_TRUE(testing::HasSeveralColours(shot));
  const auto at = [&](int col, int row) {
    const QRect cell = OnForm(f, col, row);
    return shot.pixelColor(cell.left() + 2, cell.top() + 3);
  };
  EXPECT_EQ(at(2, 3), f.grid->palette().color(QPalette::Highlight));  // the current cell
  EXPECT_EQ(at(1, 2), ToQColor(kLightRed));                           // a ticked row
  EXPECT_EQ(at(1, 4), ToQColor(clWindow));
  EXPECT_EQ(at(1, 0), ToQColor(clBtnFace));  // the titles
}

TEST(DBGridScreenshotTest, PickListOpen) {
  GridFixture f(DefaultDBGridOptions | dgAlwaysShowEditor);
  f.form->SetHeight(260);
  f.grid->Columns()[1]->SetButtonStyle(cbsPickList);
  f.grid->Columns()[1]->PickList() = QStringList({"Alba", "Bravo", "Castaño", "Díaz"});
  ASSERT_TRUE(f.Show());
  f.table.MoveBy(1);
  f.grid->SetSelectedIndex(1);
  auto* combo = qobject_cast<QComboBox*>(f.grid->Editor());
  ASSERT_NE(combo, nullptr);
  combo->showPopup();
  QWidget* popup = combo->view()->window();
  ASSERT_TRUE(popup->isVisible());
  // The list is a window of its own: it is painted where it shows over the form.
  QImage shot = f.form->grab().toImage();
  QPainter painter(&shot);
  painter.drawPixmap(f.form->mapFromGlobal(popup->mapToGlobal(QPoint())), popup->grab());
  painter.end();
  testing::SaveScreenshot(shot, QStringLiteral("grid-picklist"));
  EXPECT_EQ(combo->count(), 4);
  EXPECT_EQ(combo->geometry(), f.grid->CellRect(2, 2));
  combo->hidePopup();
}

}  // namespace
}  // namespace ov
