// Exports of a small prepared report with hostile values, compared with expected files; PDF
// read back with pdftotext; a failed export leaves the previous file.
#include "platform/report/reportexport.h"
#include "platform/report/reportrender.h"
#include "report_support.h"
#include "testscopes.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/resource.h>
#include <csignal>

using namespace ov;
using namespace ov::testing;
using namespace ov::test;

namespace {

QByteArray ReadFile(const QString& name) {
  QFile file(name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QByteArray Expected(const char* name) {
  return ReadFile(QStringLiteral(OV_REPORT_TEST_DIR "/expected/") + QLatin1String(name));
}

// The bounds of the dark pixels of a picture inside a region of it.
QRect InkIn(const QImage& picture, const QRect& region) {
  QRect bounds;
  for (int y = region.top(); y <= region.bottom(); ++y)
    for (int x = region.left(); x <= region.right(); ++x)
      if (qGray(picture.pixel(x, y)) < 128) bounds |= QRect(x, y, 1, 1);
  return bounds;
}

class ReportExport : public ::testing::Test {
 protected:
  ReportExport() {
    form_.AddTable(QStringLiteral("DS"), {{"C1", "A-1", "<script>alert(\"x\")</script>", 1234.5},
                                          {"C1", "A;2", "dice \"hola\"; adiós", 0},
                                          {"C2", "A-3", "línea uno\nlínea dos", -7.25}});
    form_.Load(R"(<ovreport version="1" title="Listado &lt;de&gt; &quot;activos&quot;">
  <page size="A5" left="10" top="10" right="10" bottom="10"/>
  <band kind="pageHeader" height="10">
    <text x="0" y="0" w="128" h="6" bold="true" align="center">[TITLE]</text>
    <line x1="0" y1="8" x2="128" y2="8" width="0.3"/>
  </band>
  <band kind="masterData" height="6" dataset="frDS">
    <text x="0" y="0" w="20" h="6">[frDS.CODIGO]</text>
    <text x="25" y="0" w="75" h="6" stretch="true">[frDS.NOMBRE]</text>
    <text x="100" y="0" w="28" h="6" align="right" format="#,##0.00">[frDS.VALOR]</text>
  </band>
  <band kind="reportSummary" height="8">
    <box x="60" y="0" w="68" h="7" frame="0.2"/>
    <text x="62" y="1" w="64" h="5" align="right" format="#,##0.00">Total: [SUM(frDS.VALOR)]</text>
  </band>
</ovreport>)");
    EXPECT_TRUE(form_.report->Prepare());
  }

  const TPreparedReport& Prepared() const { return form_.report->PreparedReport(); }

  FormatSettingsScope settings_{SpanishSettings()};
  ReportForm form_;
  QTemporaryDir dir_;
};

TEST_F(ReportExport, TextCsvAndHtmlFiles) {
  struct Case {
    TReportExportFormat format;
    const char* file;
  } cases[] = {{efText, "report.txt"}, {efCsv, "report.csv"}, {efHtml, "report.html"}};
  for (const Case& c : cases) {
    const QString name = dir_.filePath(QLatin1String(c.file));
    ExportReport(Prepared(), c.format, name);
    EXPECT_EQ(ReadFile(name), Expected(c.file)) << c.file;
  }
}

TEST_F(ReportExport, CsvFieldsNeverSplitOrEndARecord) {
  const QString csv = ReportAsCsv(Prepared(), ccDataOnly);
  EXPECT_EQ(csv, QStringLiteral("A-1;\"<script>alert(\"\"x\"\")</script>\";1.234,50\r\n"
                                "\"A;2\";\"dice \"\"hola\"\"; adiós\";0,00\r\n"
                                "A-3;\"línea uno\nlínea dos\";-7,25\r\n"));
  EXPECT_TRUE(
      ReportAsCsv(Prepared(), ccAllBands).startsWith(QStringLiteral("\"Listado <de> \"\"activos\"\"\"\r\nA-1;")));
}

// The readable CSV keeps what the report says around its rows: the title (from the header, or
// first when no text shows it), the header's other lines, the column titles, each group's header
// and footer and the summary, each in its place.
TEST(ReportCsv, ReadsAsTheReportWithItsTitleGroupsAndTotals) {
  const FormatSettingsScope settings(SpanishSettings());
  const char* const body = R"(
  <band kind="groupHeader" height="6" group="frDS.COD_CENTRO">
    <text x="0" y="0" w="60" h="6">Centro: [frDS.COD_CENTRO]</text>
  </band>
  <band kind="masterData" height="6" dataset="frDS">
    <text x="0" y="0" w="20" h="6">[frDS.CODIGO]</text>
    <text x="100" y="0" w="28" h="6" align="right" format="#,##0.00">[frDS.VALOR]</text>
  </band>
  <band kind="groupFooter" height="6">
    <text x="0" y="0" w="60" h="6">Activos del centro: [COUNT(frDS.CODIGO)]</text>
  </band>
  <band kind="reportSummary" height="6">
    <text x="60" y="0" w="68" h="6" align="right" format="#,##0.00">Total: [SUM(frDS.VALOR)]</text>
  </band>
  <band kind="pageFooter" height="6">
    <text x="0" y="0" w="60" h="6">P&#225;gina [PAGE]</text>
  </band>
</ovreport>)";
  const QStringList rows = {
      "Centro: C1", "A-1;1.234,50",          "A-2;44,00",      "Activos del centro: 2", "Centro: C2",
      "A-3;-7,25",  "Activos del centro: 1", "Total: 1.271,25"};
  const struct {
    const char* name;
    const char* header;
    QStringList head;
  } cases[] = {
      {"title and period in the header",
       R"(<band kind="pageHeader" height="20">
    <text x="0" y="0" w="128" h="6" align="center">[TITLE]</text>
    <text x="0" y="7" w="128" h="6">Desde el 01/03/2025</text>
    <text x="0" y="14" w="20" h="6">C&#243;digo</text>
    <text x="100" y="14" w="28" h="6" align="right">Valor</text>
  </band>)",
       {"Activos", "Desde el 01/03/2025", "Código;Valor"}},
      {"no text shows the title",
       R"(<band kind="columnHeader" height="6">
    <text x="0" y="0" w="20" h="6">C&#243;digo</text>
    <text x="100" y="0" w="28" h="6">Valor</text>
  </band>)",
       {"Activos", "Código;Valor"}},
  };
  for (const auto& c : cases) {
    ReportForm form;
    form.AddTable(QStringLiteral("DS"), {{"C1", "A-1", "", 1234.5}, {"C1", "A-2", "", 44}, {"C2", "A-3", "", -7.25}});
    form.Load(QByteArray(R"(<ovreport version="1" title="Activos">
  <page size="A5" left="10" top="10" right="10" bottom="10"/>
  )") + c.header +
              body);
    ASSERT_TRUE(form.report->Prepare()) << c.name;
    EXPECT_EQ(ReportAsCsv(form.report->PreparedReport()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts),
              c.head + rows)
        << c.name;
  }
}

TEST_F(ReportExport, HtmlEscapesEveryText) {
  const QString html = ReportAsHtml(Prepared());
  EXPECT_FALSE(html.contains(QLatin1String("<script>")));
  EXPECT_TRUE(html.contains(QLatin1String("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;")));
  EXPECT_TRUE(html.contains(QLatin1String("<title>Listado &lt;de&gt; &quot;activos&quot;</title>")));
  EXPECT_TRUE(html.contains(QStringLiteral("línea uno<br>línea dos")));
}

TEST_F(ReportExport, PdfHoldsTheTextsAndTheTitle) {
  const QString name = dir_.filePath(QStringLiteral("report.pdf"));
  ExportReport(Prepared(), efPdf, name);
  const QString out =
      ProgramOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), name, QStringLiteral("-")});
  EXPECT_TRUE(out.contains(QStringLiteral("dice \"hola\"; adiós"))) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("Total: 1.227,25"))) << out.toStdString();
  const QString about = ProgramOutput(QStringLiteral("pdfinfo"), {name});
  EXPECT_TRUE(about.contains(QStringLiteral("Listado <de> \"activos\""))) << about.toStdString();
  EXPECT_TRUE(about.contains(QRegularExpression(QStringLiteral("Page size:\\s+420 x 595 pts \\(A5\\)"))))
      << about.toStdString();
}

// Each page of the PDF has its own size and orientation.
TEST_F(ReportExport, PdfPagesKeepTheirSizes) {
  TPreparedReport report = Prepared();
  report.pages.push_back(report.pages.front());
  report.pages.back().size = QSizeF(210, 148);
  const QString name = dir_.filePath(QStringLiteral("sizes.pdf"));
  ExportReport(report, efPdf, name);
  const QString info = ProgramOutput(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                                 QStringLiteral("-l"), QStringLiteral("2"), name});
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page +1 size: +420 x 595")))) << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page +2 size: +595 x 420")))) << info.toStdString();
}

// The PDF paints every object where the renderer puts it on an image: a filled box and a text,
// read back as a picture at one pixel per 0.1 mm, have the same ink within a pixel or two.
TEST_F(ReportExport, PdfPaintsWhereThePicturesDo) {
  TReportObject box;
  box.kind = okBox;
  box.x = 20;
  box.y = 30;
  box.w = 50;
  box.h = 10;
  box.fill = QStringLiteral("#000000");
  TReportObject text;
  text.x = 100;
  text.y = 80;
  text.w = 60;
  text.h = 8;
  text.font.size = 20;
  text.lineHeight = 8;
  text.lines = {QStringLiteral("HHHH")};
  const TPreparedReport report{QStringLiteral("Tinta"), {{QSizeF(210, 148), {{bkMasterData, 0, 148, {box, text}}}}}};
  const QString name = dir_.filePath(QStringLiteral("ink.pdf"));
  ExportReport(report, efPdf, name);
  ProgramOutput(QStringLiteral("pdftoppm"),
                {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-gray"), QStringLiteral("-png"),
                 QStringLiteral("-singlefile"), name, dir_.filePath(QStringLiteral("ink"))});
  const QImage pdf(dir_.filePath(QStringLiteral("ink.png")));
  ASSERT_FALSE(pdf.isNull());
  const QImage image = RenderPageImage(report.pages.front(), 254);
  ASSERT_LE(qAbs(pdf.height() - image.height()), 3);  // the page's size in whole points
  for (const QRect& region : {QRect(0, 0, 900, 600), QRect(900, 700, 1100, 600)}) {
    const QRect expected = InkIn(image, region), painted = InkIn(pdf, region);
    ASSERT_FALSE(expected.isEmpty());
    const int apart = std::max({qAbs(painted.left() - expected.left()), qAbs(painted.top() - expected.top()),
                                qAbs(painted.right() - expected.right()), qAbs(painted.bottom() - expected.bottom())});
    EXPECT_LE(apart, 2) << "the PDF's ink " << painted.width() << " x " << painted.height() << " at " << painted.x()
                        << ", " << painted.y() << "; the image's " << expected.width() << " x " << expected.height()
                        << " at " << expected.x() << ", " << expected.y();
  }
}

// A file size limit makes the write fail half-way: the export raises and the previous file stays.
TEST_F(ReportExport, AFailedExportLeavesThePreviousFile) {
  const QString name = dir_.filePath(QStringLiteral("report.html"));
  {
    QFile previous(name);
    ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
    previous.write("previous");
  }
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 128;
  setrlimit(RLIMIT_FSIZE, &small);
  for (TReportExportFormat format : {efHtml, efPdf, efText}) {
    EXPECT_THROW(ExportReport(Prepared(), format, name), EReportError) << format;
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(ReadFile(name), QByteArray("previous"));
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{QStringLiteral("report.html")});
}

// A box filled yellow and framed below only: in the picture and in the HTML.
TEST(ReportFrames, FillAndSidesInThePictureAndTheHtml) {
  TReportObject box;
  box.kind = okBox;
  box.x = 10;
  box.y = 10;
  box.w = 50;
  box.h = 20;
  box.lineWidth = 1;
  box.frameSides = fsBottom;
  box.fill = QStringLiteral("#ffff00");
  const TPreparedReport report{QStringLiteral("Marcos"), {{QSizeF(100, 50), {{bkMasterData, 0, 50, {box}}}}}};
  const QImage page = RenderPageImage(report.pages[0], 254);  // one pixel per 0.1 mm
  EXPECT_EQ(page.pixelColor(350, 200), QColor(Qt::yellow));   // inside
  EXPECT_EQ(page.pixelColor(350, 100), QColor(Qt::yellow));   // the top: no frame there
  EXPECT_EQ(page.pixelColor(350, 300), QColor(Qt::black));    // the bottom
  EXPECT_EQ(page.pixelColor(100, 200), QColor(Qt::yellow));   // the left: none
  EXPECT_TRUE(ReportAsHtml(report).contains(QStringLiteral("background:#ffff00;border-bottom:1.00mm solid #000")));
}

}  // namespace

namespace {

// Every row and every group of a list of several pages reaches the PDF, in order.
TEST(ReportPdfList, EveryRowAndGroupInOrder) {
  FormatSettingsScope settings{SpanishSettings()};
  std::vector<std::string> centros, codigos;
  std::vector<Row> rows;
  for (int i = 0; i < 150; ++i) {
    centros.push_back("C" + std::to_string(i / 50 + 1));
    codigos.push_back("A-" + std::to_string(1000 + i));
  }
  for (int i = 0; i < 150; ++i) rows.push_back({centros[i].c_str(), codigos[i].c_str(), "Máquina de café", 10.5 * i});
  ReportForm form;
  form.AddTable(QStringLiteral("DSActivos"), rows);
  form.Load(ExampleDesign());
  ASSERT_TRUE(form.report->Prepare());
  const int pages = int(form.report->PreparedReport().pages.size());
  ASSERT_GE(pages, 3);
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("lista.pdf"));
  ExportReport(form.report->PreparedReport(), efPdf, pdf);
  const QString text =
      ProgramOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  EXPECT_EQ(text.count(QLatin1Char('\f')), pages);
  qsizetype at = 0;
  for (int i = 0; i < 150; ++i) {
    if (i % 50 == 0) {
      at = text.indexOf(QStringLiteral("Centro: C%1").arg(i / 50 + 1), at);
      ASSERT_GE(at, 0) << "group " << i / 50 + 1;
    }
    at = text.indexOf(QStringLiteral("A-%1").arg(1000 + i), at);
    ASSERT_GE(at, 0) << "row " << i;
  }
  EXPECT_EQ(text.count(QStringLiteral("Total €:")), 3);
  EXPECT_EQ(text.count(QStringLiteral("Máquina de café")), 150);
}

// The box around the dark pixels of a page holding one text, one pixel per 0.1 mm.
QRect InkOf(const TReportObject& text, const QSizeF& pageSize) {
  const TPreparedPage page{pageSize, {{bkMasterData, 0, pageSize.height(), {text}}}};
  const QImage image = RenderPageImage(page, 254);
  return InkIn(image, image.rect());
}

TReportObject BigText(const QStringList& lines) {
  TReportObject text;
  text.x = 10;
  text.y = 10;
  text.font.size = 20;
  text.lineHeight = 9;
  text.lines = lines;
  return text;
}

// A text paints inside its box: one that fits is drawn whole, one wider than its box is cut at
// its edge.
TEST(ReportTextBox, ALineWiderThanItsBoxIsCutAtItsEdge) {
  TReportObject text = BigText({QStringLiteral("WWWWWWWWWW")});
  text.h = 10;
  const auto inkRight = [&](double width) {
    text.w = width;
    return InkOf(text, QSizeF(200, 40)).right();
  };
  EXPECT_GT(inkRight(180), 100 + 400);  // ten wide letters at 20 points: more than 40 mm
  EXPECT_LE(inkRight(20), 100 + 200);
}

// More lines than a box's height holds are cut at its bottom edge; lines that fit are drawn whole.
TEST(ReportTextBox, LinesBelowItsBoxAreCutAtItsBottom) {
  TReportObject text = BigText({QStringLiteral("HHHH"), QStringLiteral("HHHH"), QStringLiteral("HHHH")});
  text.w = 100;
  const auto inkBottom = [&](double height) {
    text.h = height;
    return InkOf(text, QSizeF(200, 60)).bottom();
  };
  EXPECT_GT(inkBottom(27), 100 + 200);  // the third line starts 18 mm down
  EXPECT_LE(inkBottom(12), 100 + 120);
}

}  // namespace
