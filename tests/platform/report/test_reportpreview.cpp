// The preview's page view: zoom modes, pages, find with its highlight; a prepared report saved
// and loaded again renders the same pages.
#include "report_support.h"

#include "../test_scopes.h"
#include "platform/report/reportpreview.h"
#include "platform/report/reportrender.h"

#include <QImage>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::testing;

namespace {

class ReportPreview : public ::testing::Test {
 protected:
  ReportPreview() {
    std::vector<Row> rows;
    codes_.reserve(80);
    for (int i = 0; i < 80; ++i) {
      codes_.push_back("A-" + std::to_string(100 + i));
      rows.push_back({i < 70 ? "C1" : "C2", codes_.back().c_str(), "Mesa de Logroño", 10.0 * i});
    }
    form_.AddTable(QStringLiteral("DSActivos"), rows);
    form_.Load(ExampleDesign());
    EXPECT_TRUE(form_.report->Prepare());
    view_.resize(500, 600);
    view_.SetReport(&form_.report->PreparedReport());
    view_.show();
  }

  FormatSettingsScope settings_{SpanishSettings()};
  std::vector<std::string> codes_;
  ReportForm form_;
  TReportPreviewView view_;
};

TEST_F(ReportPreview, ZoomModesAndSteps) {
  ASSERT_EQ(view_.PageCount(), 3);
  view_.SetZoom(pzWholePage);
  const int whole = view_.ZoomPercent();
  view_.SetZoom(pzFitWidth);
  const int width = view_.ZoomPercent();
  EXPECT_LT(whole, width);  // the view is taller than wide, less than the page's proportion
  EXPECT_EQ(view_.verticalScrollBar()->maximum() > 0, true);
  view_.SetZoom(pzPercent, 100);
  EXPECT_EQ(view_.ZoomPercent(), 100);
  view_.ZoomIn();
  EXPECT_EQ(view_.ZoomPercent(), 150);
  view_.SetZoom(pzPercent, 100);
  view_.ZoomOut();
  EXPECT_EQ(view_.ZoomPercent(), 75);
  view_.SetZoom(pzPercent, 5000);
  EXPECT_EQ(view_.ZoomPercent(), 800);
}

TEST_F(ReportPreview, PagesAreClamped) {
  view_.SetPage(3);
  EXPECT_EQ(view_.Page(), 3);
  view_.SetPage(9);
  EXPECT_EQ(view_.Page(), 3);
  view_.SetPage(0);
  EXPECT_EQ(view_.Page(), 1);
}

TEST_F(ReportPreview, FindGoesToTheMatchAndHighlightsIt) {
  view_.SetZoom(pzWholePage);
  const TPreparedReport& report = form_.report->PreparedReport();
  int expected = 0;
  while (!PageTexts(report.pages[expected]).contains(QStringLiteral("Centro: C2"))) ++expected;
  ASSERT_GT(expected, 0);
  ASSERT_TRUE(view_.Find(QStringLiteral("centro: c2")));
  EXPECT_EQ(view_.Page(), expected + 1);
  const QRectF rect = view_.Highlight();
  EXPECT_FALSE(rect.isNull());
  // The highlight's colour is painted where the match is.
  const QImage shot = view_.viewport()->grab().toImage();
  const double scale = view_.ZoomPercent() / 100.0 * view_.logicalDpiX() / 25.4;
  const double left = (view_.viewport()->width() - report.pages[expected].size.width() * scale) / 2;
  const QPoint inside(int(left + (rect.x() + rect.width() - 2) * scale), int(12 + (rect.y() + 0.5) * scale));
  const QColor colour = shot.pixelColor(inside);
  EXPECT_GT(colour.red(), 200);
  EXPECT_LT(colour.blue(), colour.red() - 50);

  // The next match of another text starts from the first page again, and ends.
  ASSERT_TRUE(view_.Find(QStringLiteral("Página")));
  EXPECT_EQ(view_.Page(), 1);
  EXPECT_TRUE(view_.Find(QStringLiteral("Página")));
  EXPECT_TRUE(view_.Find(QStringLiteral("Página")));
  EXPECT_EQ(view_.Page(), 3);
  EXPECT_FALSE(view_.Find(QStringLiteral("Página")));
  EXPECT_FALSE(view_.Find(QStringLiteral("no está")));
}

TEST_F(ReportPreview, APreparedReportSavedAndLoadedRendersTheSamePages) {
  const TPreparedReport& report = form_.report->PreparedReport();
  const TPreparedReport loaded = ReadPreparedReport(WritePreparedReport(report));
  ASSERT_EQ(loaded.pages.size(), report.pages.size());
  for (size_t p = 0; p < report.pages.size(); ++p) {
    EXPECT_EQ(RenderPageImage(loaded.pages[p], 60), RenderPageImage(report.pages[p], 60)) << p;
  }
  EXPECT_EQ(loaded.title, report.title);
}

}  // namespace
