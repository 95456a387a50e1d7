// Preparing: each design over a small table gives its band sequence per page.
#include "platform/report/reportrender.h"
#include "report_support.h"
#include "testscopes.h"

#include <QFont>
#include <QFontMetricsF>

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::testing;
using namespace ov::test;

namespace {

// Wraps the given band XML in an ovreport root with an A4 page and 10 mm top and bottom margins,
// so each case only spells out its bands. An empty string gives a design with no bands.
QByteArray Design(const char* bands) {
  return QByteArray(
             "<ovreport version=\"1\" title=\"T\">"
             "<page size=\"A4\" top=\"10\" bottom=\"10\"/>") +
         bands + "</ovreport>";
}

// codes holds six entries, so count runs from 0 to 6. The first two rows get group C1 and the rest
// C2, with values 10, 20, 30 and so on. Rows(3) yields C1/A1/10, C1/A2/20 and C2/A3/30, which is
// why GroupsWithTotals expects 30 for C1 and 30 for C2.
std::vector<Row> Rows(int count) {
  static const char* const codes[] = {"A1", "A2", "A3", "A4", "A5", "A6"};
  std::vector<Row> rows;
  for (int i = 0; i < count; ++i) rows.push_back({i < 2 ? "C1" : "C2", codes[i], "x", 10.0 * (i + 1)});
  return rows;
}

// Body of a page: 297 - 10 - 10, less the header (10) and footer (10) bands = 257 mm.
const char* const kPageBands =
    "<band kind=\"pageHeader\" height=\"10\"><text w=\"50\" h=\"5\">[PAGE]</text></band>"
    "<band kind=\"pageFooter\" height=\"10\">"
    "<text w=\"50\" h=\"5\">Página [PAGE] de [PAGES]</text></band>";

// One design run: name also becomes the gtest case name. bands sits inside the ovreport root. rows
// is passed to Rows(). sequence is the expected BandSequence output, with pages separated by " |
// ".
struct EngineCase {
  const char* name;
  std::string bands;
  int rows;
  const char* sequence;
  const char* texts;  // the texts of every page, joined by "/" and " | ", when given
};

// The scope holds Spanish format settings for each test's lifetime, so the 0.00 format prints a
// decimal comma, as in "30,00".
class ReportEngine : public ::testing::TestWithParam<EngineCase> {
 protected:
  FormatSettingsScope settings_{SpanishSettings()};
};

// Joins each page's PageTexts with " | ". A three-page report therefore reads "p1 | p2 | p3",
// matching EngineCase::texts.
std::string AllTexts(const TPreparedReport& report) {
  QStringList pages;
  for (const TPreparedPage& page : report.pages) pages << PageTexts(page);
  return pages.join(QStringLiteral(" | ")).toStdString();
}

// The table is added as DS, and the bands reach it as frDS. Rows are added before Load, so the
// design can resolve its dataset when prepared.
TEST_P(ReportEngine, BandSequence) {
  const EngineCase& c = GetParam();
  ReportForm form;
  form.AddTable(QStringLiteral("DS"), Rows(c.rows));
  form.Load(Design(c.bands.c_str()));
  // ASSERT stops the case if Prepare fails, so the comparisons never run on an empty or stale
  // prepared report.
  ASSERT_TRUE(form.report->Prepare());
  EXPECT_EQ(BandSequence(form.report->PreparedReport()), c.sequence);
  // texts is null in the two stretch cases, which only check where bands land, not what they
  // print.
  if (c.texts) {
    EXPECT_EQ(AllTexts(form.report->PreparedReport()), c.texts);
  }
}

// Groups on COD_CENTRO, prints each row's code, and closes each group with its sum, count and
// average formatted as 0.00. The summary prints the grand sum. With Rows(3), C1 gives "30,00 2,00
// 15,00" (10+20, two rows, 30/2).
const std::string kGroups = std::string(kPageBands) +
                            "<band kind=\"groupHeader\" height=\"8\" group=\"frDS.COD_CENTRO\">"
                            "<text w=\"50\" h=\"5\">[frDS.COD_CENTRO]</text></band>"
                            "<band kind=\"masterData\" height=\"6\" dataset=\"frDS\">"
                            "<text w=\"50\" h=\"5\">[frDS.CODIGO]</text></band>"
                            "<band kind=\"groupFooter\" height=\"8\"><text w=\"80\" h=\"5\" format=\"0.00\">"
                            "[frDS.COD_CENTRO] [SUM(frDS.VALOR)] [COUNT()] [AVG(frDS.VALOR)]</text></band>"
                            "<band kind=\"reportSummary\" height=\"8\"><text w=\"80\" "
                            "h=\"5\">[SUM(frDS.VALOR)]</text></band>";

// Page arithmetic: without page bands the body is 297-20 = 277 mm, and with them it is 257 mm. At
// 100 mm per row, two rows fill 200 mm and a third would reach 300, so 5 rows split 2/2/1 and
// [PAGES] reads 3. In the footer case 8+120+120 = 248 leaves 9 mm, too little for the 20 mm
// footer, so it opens page 2. After a 270 mm title, 7 mm remain: the 6 mm band fits unless
// stretching grows it. With newPageAfter, the last row still opens no fourth page. With zero rows,
// no group or data band prints, yet masterFooter and the summary do, both 0.
INSTANTIATE_TEST_SUITE_P(
    Designs, ReportEngine,
    ::testing::Values(EngineCase{"PageBreaksRepeatThePageHeader",
                                 std::string(kPageBands) + "<band kind=\"masterData\" height=\"100\" dataset=\"frDS\">"
                                                           "<text w=\"50\" h=\"5\">[frDS.CODIGO]</text></band>",
                                 5,
                                 "pageHeader masterData masterData pageFooter | "
                                 "pageHeader masterData masterData pageFooter | pageHeader masterData pageFooter",
                                 "1/A1/A2/Página 1 de 3 | 2/A3/A4/Página 2 de 3 | 3/A5/Página 3 de 3"},
                      EngineCase{"GroupsWithTotals", kGroups, 3,
                                 "pageHeader groupHeader masterData masterData groupFooter groupHeader "
                                 "masterData groupFooter reportSummary pageFooter",
                                 "1/C1/A1/A2/C1 30,00 2,00 15,00/C2/A3/C2 30,00 1,00 30,00/60/Página 1 de 1"},
                      EngineCase{"GroupFooterMovesToTheNextPage",
                                 std::string(kPageBands) +
                                     "<band kind=\"groupHeader\" height=\"8\" group=\"frDS.COD_CENTRO\"/>"
                                     "<band kind=\"masterData\" height=\"120\" dataset=\"frDS\"/>"
                                     "<band kind=\"groupFooter\" height=\"20\">"
                                     "<text w=\"50\" h=\"5\">[frDS.COD_CENTRO]: [SUM(frDS.VALOR)]</text></band>",
                                 2,
                                 "pageHeader groupHeader masterData masterData pageFooter | "
                                 "pageHeader groupFooter pageFooter",
                                 "1/Página 1 de 2 | 2/C1: 30/Página 2 de 2"},
                      EngineCase{"StretchedTextPushesItsBandOver",
                                 "<band kind=\"reportTitle\" height=\"270\"/>"
                                 "<band kind=\"masterData\" height=\"6\" dataset=\"frDS\">"
                                 "<text w=\"20\" h=\"6\" wrap=\"true\" stretch=\"true\">"
                                 "uno dos tres cuatro cinco seis siete ocho nueve diez once doce</text></band>",
                                 1, "reportTitle | masterData", nullptr},
                      EngineCase{"WrappedTextWithoutStretchKeepsItsHeight",
                                 "<band kind=\"reportTitle\" height=\"270\"/>"
                                 "<band kind=\"masterData\" height=\"6\" dataset=\"frDS\">"
                                 "<text w=\"20\" h=\"6\" wrap=\"true\">"
                                 "uno dos tres cuatro cinco seis siete ocho nueve diez once doce</text></band>",
                                 1, "reportTitle masterData", nullptr},
                      EngineCase{"NewPageAfterLeavesNoEmptyPage",
                                 std::string(kPageBands) +
                                     "<band kind=\"masterData\" height=\"6\" dataset=\"frDS\" newPageAfter=\"true\">"
                                     "<text w=\"50\" h=\"5\">[frDS.CODIGO] [LINE]</text></band>",
                                 3,
                                 "pageHeader masterData pageFooter | pageHeader masterData pageFooter | "
                                 "pageHeader masterData pageFooter",
                                 "1/A1 1/Página 1 de 3 | 2/A2 2/Página 2 de 3 | 3/A3 3/Página 3 de 3"},
                      EngineCase{"EmptyDataSet",
                                 kGroups + "<band kind=\"masterFooter\" height=\"8\">"
                                           "<text w=\"50\" h=\"5\">[COUNT()]</text></band>",
                                 0, "pageHeader masterFooter reportSummary pageFooter", "1/0/0/Página 1 de 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows sorted by another column (as a grid sorts them) still print each group once: ordered by
// the group values, the rows keep their order inside a group.
TEST(ReportEngineGroups, AGroupIsNeverSplitByTheRowsOrder) {
  // Groups come out ascending by value: the empty key, then NAVE2, then TALLER. Rows keep their
  // order within a group, so A2 precedes A4. NAVE2 totals 2+4 = 6 over 2 rows with an average of
  // 3, and the grand sum is 15.
  FormatSettingsScope settings{SpanishSettings()};
  ReportForm form;
  form.AddTable(QStringLiteral("DS"), {{"TALLER", "A1", "x", 1},
                                       {"NAVE2", "A2", "x", 2},
                                       {"TALLER", "A3", "x", 3},
                                       {"NAVE2", "A4", "x", 4},
                                       {"", "A5", "x", 5}});
  form.Load(Design(kGroups.c_str()));
  ASSERT_TRUE(form.report->Prepare());
  EXPECT_EQ(AllTexts(form.report->PreparedReport()),
            "1//A5/ 5,00 1,00 5,00/NAVE2/A2/A4/NAVE2 6,00 2,00 3,00/TALLER/A1/A3/TALLER 4,00 2,00 2,00/15/"
            "Página 1 de 1");
}

// A long title in a shrinking box gets a smaller font until it fits; one without the setting
// keeps its size.
TEST(ReportEngineText, AShrinkingTextFitsItsBox) {
  // Runs the same title with and without shrink, so the second pass shows the text really
  // overflows its 60 mm box at size 14.
  for (const bool shrink : {true, false}) {
    SCOPED_TRACE(shrink);
    ReportForm form;
    form.AddTable(QStringLiteral("DS"), {});
    form.Load(Design(shrink ? "<band kind=\"reportTitle\" height=\"10\"><text w=\"60\" h=\"8\" size=\"14\" "
                              "shrink=\"true\">Albaranes entre fechas - Construcciones Demo Norte S.L.</text></band>"
                            : "<band kind=\"reportTitle\" height=\"10\"><text w=\"60\" h=\"8\" size=\"14\">"
                              "Albaranes entre fechas - Construcciones Demo Norte S.L.</text></band>"));
    ASSERT_TRUE(form.report->Prepare());
    const TReportObject& title = form.report->PreparedReport().pages.at(0).bands.at(0).objects.at(0);
    // Measures the first prepared line in the font the report picked, so the check covers the size
    // it chose, not the one in the design.
    const double width = ReferenceMetrics(ReportFont(title.font)).horizontalAdvance(title.lines.value(0)) / 10;
    EXPECT_EQ(title.font.size < 14, shrink);
    // Both directions are required: with shrink the line fits inside w, and without it the line
    // stays wider than w.
    EXPECT_EQ(width <= title.w, shrink) << width;
  }
}

// Details walk their own dataset for each master row; a master row without details prints no
// detail header or footer.
TEST(ReportEngineDetail, DetailBandsFollowTheirMaster) {
  // The detail is linked to its master, so each master row prints only the detail rows whose
  // COD_CENTRO equals its CODIGO: A1 gets L1 and L2, A2 gets none, A3 gets L3.
  ReportForm form;
  TMemoryData& master = form.AddTable(QStringLiteral("Cab"), Rows(3));
  TMemoryData& lines =
      form.AddTable(QStringLiteral("Lin"), {{"A1", "L1", "a", 1}, {"A1", "L2", "b", 2}, {"A3", "L3", "c", 4}});
  // Scans the form owner's components for the TDataSource wrapping master, because SetMasterSource
  // takes the source rather than the dataset.
  TDataSource* masterSource = nullptr;
  for (int i = 0; i < form.owner.ComponentCount(); ++i) {
    auto* s = qobject_cast<TDataSource*>(ObjectOf(form.owner.Components(i)));
    if (s && s->DataSet() == &master) masterSource = s;
  }
  lines.SetMasterSource(masterSource);
  lines.SetMasterFields(QStringLiteral("CODIGO"));
  lines.SetDetailFields(QStringLiteral("COD_CENTRO"));
  form.Load(
      Design("<band kind=\"masterData\" height=\"6\" dataset=\"frCab\">"
             "<text w=\"50\" h=\"5\">[frCab.CODIGO]</text></band>"
             "<band kind=\"detailHeader\" height=\"6\"><text w=\"50\" h=\"5\">líneas</text></band>"
             "<band kind=\"detailData\" height=\"6\" dataset=\"frLin\">"
             "<text w=\"50\" h=\"5\">[LINE]:[frLin.CODIGO]</text></band>"
             "<band kind=\"detailFooter\" height=\"6\">"
             "<text w=\"50\" h=\"5\">[frLin.CODIGO] [SUM(frLin.VALOR)] [frCab.CODIGO]</text></band>"
             "<band kind=\"masterFooter\" height=\"6\"><text w=\"50\" h=\"5\">[SUM(frLin.VALOR)] "
             "[COUNT()]</text></band>"));
  // The master and its detail stand on the first master row and its second line, and come back
  // there.
  master.First();
  lines.Next();
  ASSERT_EQ(lines.FieldByName("CODIGO")->AsString(), "L2");
  ASSERT_TRUE(form.report->Prepare());
  EXPECT_EQ(master.FieldByName("CODIGO")->AsString(), "A1");
  EXPECT_EQ(lines.FieldByName("CODIGO")->AsString(), "L2");
  // Two records means the detail is filtered back to A1's lines after preparation.
  EXPECT_EQ(lines.RecordCount(), 2);
  EXPECT_EQ(BandSequence(form.report->PreparedReport()),
            "masterData detailHeader detailData detailData detailFooter masterData masterData "
            "detailHeader detailData detailFooter masterFooter");
  // [LINE] restarts for each master row (1:L1, 2:L2, then 1:L3). The detail footer shows the last
  // line with its sum: L2 and 1+2 = 3. The master footer prints 7 (1+2+4 over all details) and 3,
  // the count of master rows.
  EXPECT_EQ(PageTexts(form.report->PreparedReport().pages[0]),
            QStringLiteral("A1/líneas/1:L1/2:L2/L2 3 A1/A2/A3/líneas/1:L3/L3 4 A3/7 3"));
}

// A design without bands makes Prepare return false instead of throwing, and it leaves no pages
// behind.
TEST(ReportEngineDetail, ADesignWithoutBandsPreparesNothing) {
  ReportForm form;
  form.Load(Design(""));
  EXPECT_FALSE(form.report->Prepare());
  EXPECT_TRUE(form.report->PreparedReport().pages.empty());
}

// One form is reloaded for every case. Each error is an EReportError whose message wraps the
// detail in a fixed prefix and final period. Bands are numbered from 1 in the message.
TEST(ReportEngineDetail, BandsOutOfPlaceAndClosedDataAreErrors) {
  ReportForm form;
  TMemoryData& table = form.AddTable(QStringLiteral("DS"), Rows(1));
  struct Case {
    const char* bands;
    const char* message;
  } cases[] = {
      {"<band kind=\"groupFooter\" height=\"5\"/>", "no sigue a ninguna banda masterData (banda 1 (groupFooter))"},
      {"<band kind=\"masterData\" height=\"5\" dataset=\"frNada\"/>",
       "conjunto de datos desconocido \"frNada\" (banda 1 (masterData))"},
      {"<band kind=\"groupHeader\" height=\"5\" group=\"frDS.X\"/>",
       "campo desconocido \"X\" del conjunto de datos \"frDS\" en la expresión \"frDS.X\" "
       "(grupo de la banda 1 (groupHeader))"},
  };
  for (const Case& c : cases) {
    form.Load(Design(c.bands));
    try {
      form.report->Prepare();
      // Reached only if Prepare did not throw, which fails the case and names the design that
      // slipped through.
      ADD_FAILURE() << c.bands;
    } catch (const EReportError& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Error al preparar el informe: %1.").arg(QString::fromUtf8(c.message)));
    }
  }
  // Closing the table after the loop checks a separate error: a known dataset that is not open.
  table.Close();
  form.Load(Design("<band kind=\"masterData\" height=\"5\" dataset=\"frDS\"/>"));
  try {
    form.report->Prepare();
    ADD_FAILURE();
  } catch (const EReportError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Error al preparar el informe: el conjunto de datos "
                                          "\"frDS\" no está abierto (banda 1 (masterData))."));
  }
}

}  // namespace
