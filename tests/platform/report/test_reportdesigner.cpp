// The report designer shown offscreen and driven by mouse and key events: the canvas, the field
// list, the property panel and the commands; the design it hands back to the report.
#include "testscopes.h"
#include "guitestsupport.h"
#include "platform/apphooks.h"
#include "platform/gui/actions.h"
#include "platform/report/reportdesigner.h"
#include "platform/report/reportpreview.h"
#include "report_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::testing;
using namespace ov::test;

namespace {

class ReportDesigner : public ::testing::Test {
 protected:
  ReportDesigner() { form_.AddTable(QStringLiteral("DSActivos"), ExampleRows()); }

  // Opens the designer on the report, runs steps in it and closes it; answers DesignReport's.
  bool Design(const std::function<void(TReportDesignerForm&)>& steps) {
    ModalDriver::Instance().NextForm<TReportDesignerForm>([&](TReportDesignerForm& f) {
      EXPECT_TRUE(ShowAndActivate(&f));
      steps(f);
      f.Close();
    });
    return form_.report->DesignReport();
  }

  FormatSettingsScope settings_{SpanishSettings()};
  ReportForm form_;
};

TEST_F(ReportDesigner, ClosingHandsTheEditedCopyBack) {
  const bool changed = Design([&](TReportDesignerForm& f) {
    QTest::mouseClick(f.Button(QStringLiteral("Añadir banda")), Qt::LeftButton);
    // A copy: the report is untouched while the designer is open.
    EXPECT_TRUE(form_.report->Design().bands.empty());
  });
  EXPECT_TRUE(changed);
  ASSERT_EQ(form_.report->Design().bands.size(), 1u);
  EXPECT_EQ(form_.report->Design().bands[0].kind, bkMasterData);
  EXPECT_EQ(form_.report->Design().bands[0].dataset, QStringLiteral("frDSActivos"));
  EXPECT_FALSE(Design([](TReportDesignerForm&) {}));
}

}  // namespace
