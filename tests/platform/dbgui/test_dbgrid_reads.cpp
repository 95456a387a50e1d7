// The data grid over 100,000 records reads only the records it brings into view; its own scroll
// bar follows the record number.
#include "countingdata.h"
#include "guitestsupport.h"
#include "platform/datasource.h"
#include "platform/dbgui/dbgrid.h"
#include "platform/gui/forms.h"
#include "platform/memdataset.h"

#include <QScrollBar>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ov {
namespace {

// CountingData counts record reads. Each step resets the count and may read at most one more
// record than fit in view, however far it moves among the 100,000.
TEST(DBGridReadsTest, OpeningScrollingAndPaintingReadOnlyTheRowsInView) {
  constexpr int kRows = 100000;
  test::CountingData data;
  test::FillNumbered(data, kRows, QStringLiteral("NOMBRE"));
  TDataSource source;
  source.SetDataSet(&data);
  std::unique_ptr<TForm> form(CreateDesigned<TForm>(nullptr));
  form->SetBounds(0, 0, 320, 300);
  auto* grid = new TDBGrid(form.get(), form.get());
  grid->SetBounds(5, 5, 300, 280);
  ASSERT_TRUE(testing::ShowAndActivate(form.get()));
  grid->setFocus();
  const int visible = grid->VisibleRowCount();
  // Only a direct child is taken: the grid's own record scroll bar.
  QScrollBar* bar = grid->findChild<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(bar, nullptr);

  struct Step {
    const char* name;
    std::function<void()> run;
    int maxReads;
    int recNo;
  };
  const Step steps[] = {
      {"opening",
       [&] {
         // Attaching the source opens the grid over the data. The grab forces the first paint.
         grid->SetDataSource(&source);
         grid->grab();
       },
       visible + 1, 1},
      {"repaint", [&] { grid->grab(); }, 0, 1},
      {"PgDn",
       [&] {
         testing::KeyTo(form.get(), Qt::Key_PageDown);
         grid->grab();
       },
       visible + 1, visible + 1},
      {"Ctrl+End",
       [&] {
         testing::KeyTo(form.get(), Qt::Key_End, Qt::ControlModifier);
         grid->grab();
       },
       visible + 1, kRows},
      {"a scroll-bar drag",
       [&] {
         // The bar's value is the record number minus one, so position 49,999 moves to record
         // 50,000.
         bar->setSliderPosition(kRows / 2 - 1);
         bar->triggerAction(QAbstractSlider::SliderMove);
         grid->grab();
       },
       visible + 1, kRows / 2},
      {"a page of the scroll bar",
       [&] {
         // One page back moves by the visible row count, from 50,000 to 50,000 minus visible.
         bar->triggerAction(QAbstractSlider::SliderPageStepSub);
         grid->grab();
       },
       visible + 1, kRows / 2 - visible},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    data.reads = 0;
    step.run();
    EXPECT_LE(data.reads, step.maxReads);
    EXPECT_EQ(data.RecNo(), step.recNo);
    // The row count stays at the title row plus the visible rows, not the number of records.
    EXPECT_EQ(grid->RowCount(), visible + 1);
    EXPECT_EQ(bar->maximum(), kRows - 1);
    EXPECT_EQ(bar->value(), step.recNo - 1);
    // FillNumbered puts each record's number in column 1, so the current row's cell must equal
    // RecNo.
    EXPECT_EQ(grid->model()->index(grid->Row(), 1).data().toInt(), step.recNo);
  }
}

}  // namespace
}  // namespace ov
