// The example design over a few pages of data: the same pages prepared, in the PDF, on a
// printer and in a picture of the first page.
#include "fake_printers.h"
#include "guitestsupport.h"
#include "platform/report/reportexport.h"
#include "platform/report/reportrender.h"
#include "testscopes.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::testing;
using namespace ov::test;

namespace {

// Each test gets 90 rows over three centres, 30 rows to a centre, with the example design. The
// design is saved, passed through a memo and loaded again, so the tests see it as it comes back
// from storage. It is then prepared once, and the tests read those same prepared pages.
class ReportExample : public ::testing::Test {
 protected:
  ReportExample() {
    // Rows keep c_str() pointers into codes_ and names_. Those pointers are taken in a second
    // loop, after both vectors are complete, because a push_back can reallocate and move the
    // strings, which would leave earlier pointers dangling.
    std::vector<Row> rows;
    static const char* const centres[] = {"C1", "C2", "C3"};
    for (int i = 0; i < 90; ++i) {
      codes_.push_back("A-" + std::to_string(100 + i));
      // Rows 3, 10, 17 and every seventh row after them get a long name.
      // PdfAndPrinterGetThePreparedPages looks for a piece of that name in the PDF text.
      names_.push_back(i % 7 == 3 ? "Carretilla elevadora eléctrica del almacén de Logroño, con "
                                    "cargador y batería de repuesto nº " +
                                        std::to_string(i)
                                  : "Mesa de oficina nº " + std::to_string(i));
    }
    for (int i = 0; i < 90; ++i) {
      // i / 30 picks the centre: rows 0–29 are C1, 30–59 are C2 and 60–89 are C3. Each value is
      // 100.5 times the row number.
      rows.push_back({centres[i / 30], codes_[i].c_str(), names_[i].c_str(), 100.5 * i});
    }
    form_.AddTable(QStringLiteral("DSActivos"), rows);
    // The design as stored: saved, through a memo field, loaded again.
    form_.Load(ExampleDesign());
    // The design is saved to bytes and loaded through ThroughMemo, so these tests also cover a
    // design read back from a memo field.
    TMemoryStream saved;
    form_.report->SaveToStream(saved);
    form_.Load(ThroughMemo(saved.Bytes()));
    EXPECT_TRUE(form_.report->Prepare());
  }

  const TPreparedReport& Prepared() const { return form_.report->PreparedReport(); }

  // Members are built in declaration order, so the Spanish number and date settings are already in
  // force when the constructor prepares the report.
  FormatSettingsScope settings_{SpanishSettings()};
  std::vector<std::string> codes_, names_;
  ReportForm form_;
  QTemporaryDir dir_;
};

TEST_F(ReportExample, PdfAndPrinterGetThePreparedPages) {
  const int pages = int(Prepared().pages.size());
  ASSERT_GE(pages, 3);
  // The expected prefix is the title, then the first centre's header, then the first code. In
  // PageTexts' output the slashes separate one text from the next.
  EXPECT_TRUE(PageTexts(Prepared().pages[0]).startsWith(QStringLiteral("Activos de la compañía/Centro: C1/A-100/")));
  EXPECT_TRUE(PageTexts(Prepared().pages[1]).endsWith(QStringLiteral("Página 2 de %1").arg(pages)));

  const QString pdf = dir_.filePath(QStringLiteral("activos.pdf"));
  ExportReport(Prepared(), efPdf, pdf);
  const QString info = ProgramOutput(QStringLiteral("pdfinfo"), {pdf});
  // pdfinfo's page count has to match the number of prepared pages exactly.
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages)))) << info.toStdString();
  EXPECT_TRUE(info.contains(QStringLiteral("Activos de la compañía"))) << info.toStdString();
  const QString text =
      ProgramOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  // pdftotext ends every page with a form feed, so counting them counts the PDF's pages.
  EXPECT_EQ(text.count(QLatin1Char('\f')), pages);
  for (int p = 1; p <= pages; ++p) {
    EXPECT_TRUE(text.contains(QStringLiteral("Página %1 de %2").arg(p).arg(pages))) << p;
  }
  EXPECT_TRUE(text.contains(QStringLiteral("almacén de Logroño, con"))) << text.toStdString();
  // This is the first centre's total. Rows 0–29 give 0 + 1 + … + 29 = 435, and 435 × 100.5 =
  // 43717.5. With Spanish settings that prints as 43.717,50.
  EXPECT_TRUE(text.contains(QStringLiteral("Total €: 43.717,50"))) << text.toStdString();

  FakePrintersScope printers({QStringLiteral("Oficina")}, QString());
  EXPECT_TRUE(form_.report->PrintOnPrinter(QStringLiteral("Oficina")));
  QStringList expected;
  for (const TPreparedPage& page : Prepared().pages) expected << PageTexts(page);
  // The fake printer records each page it receives. It has to get the prepared pages' texts, in
  // the same order.
  EXPECT_EQ(printers->printers[QStringLiteral("Oficina")].pages, expected);
}

TEST_F(ReportExample, FirstPagePicture) {
  const QImage image = RenderPageImage(Prepared().pages[0], 100);
  // A4 is 210 × 297 mm. At 100 dpi that is 210 / 25.4 × 100 ≈ 826.8 and 297 / 25.4 × 100 ≈ 1169.3
  // pixels, which round to 827 × 1169.
  EXPECT_EQ(image.size(), QSize(827, 1169));  // A4 at 100 dpi
  QLabel label;
  label.setPixmap(QPixmap::fromImage(image));
  label.resize(image.size());
  EXPECT_TRUE(HasSeveralColours(SaveScreenshot(&label, QStringLiteral("page1"))));
}

}  // namespace
