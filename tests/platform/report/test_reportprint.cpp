// Printing on recording printers: copies and collation, named printers, the print dialog, the
// previous printer after an error.
#include "fake_printers.h"

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::testing;

namespace {

// Three pages: one row each, "A1/Página 1 de 3" ...
class ReportPrint : public ::testing::Test {
 protected:
  ReportPrint() {
    // Three rows, and the fixture's own comment promises one row per page.
    form_.AddTable(QStringLiteral("DS"), {{"C1", "A1", "", 1}, {"C1", "A2", "", 2}, {"C2", "A3", "", 3}});
    // The design asks for 0 copies; the dialog test below expects the dialog to start from 1
    // anyway.
    form_.Load(R"(<ovreport version="1" title="Tres" copies="0">
  <band kind="masterData" height="200" dataset="frDS"><text w="20" h="5">[frDS.CODIGO]</text></band>
  <band kind="pageFooter" height="10"><text w="50" h="5">Página [PAGE] de [PAGES]</text></band>
</ovreport>)");
    EXPECT_TRUE(form_.report->Prepare());
  }

  // QString::arg fills every %1, so Page(2) is "A2/Página 2 de 3".
  static QString Page(int n) { return QStringLiteral("A%1/Página %1 de 3").arg(n); }
  static QStringList Pages(std::initializer_list<int> numbers) {
    QStringList pages;
    for (int n : numbers) pages << Page(n);
    return pages;
  }

  ReportForm form_;
  // Two fake printers are installed, with Oficina as the current one.
  FakePrintersScope printers_{{QStringLiteral("Oficina"), QStringLiteral("Almacén")}, QStringLiteral("Oficina")};
};

TEST_F(ReportPrint, CopiesAndCollationAreOurOwnLoop) {
  struct Case {
    const char* range;
    int copies;
    bool collate;
    std::initializer_list<int> pages;
  } cases[] = {
      {"1-2", 2, true, {1, 2, 1, 2}},     {"1-2", 2, false, {1, 1, 2, 2}}, {"", 1, true, {1, 2, 3}},
      {" 3 , 1-2 ", 1, false, {3, 1, 2}}, {"2-9", 0, true, {2, 3}},
  };
  for (const Case& c : cases) {
    // Printed pages accumulate on the fake printer, so each case clears them first.
    printers_->printers[QStringLiteral("Oficina")].pages.clear();
    form_.report->PrintPreparedReport(QLatin1String(c.range), c.copies, c.collate);
    EXPECT_EQ(printers_->printers[QStringLiteral("Oficina")].pages, Pages(c.pages)) << c.range;
  }
  // Each malformed range, such as text, a zero page, a reversed pair, an empty item or a double
  // dash, throws with the range quoted in the message.
  for (const char* bad : {"a", "0", "3-1", "1,,2", "1-2-3"}) {
    try {
      form_.report->PrintPreparedReport(QLatin1String(bad), 1, true);
      ADD_FAILURE() << bad;
    } catch (const EReportError& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Intervalo de páginas no válido: ") + QLatin1String(bad));
    }
  }
}

TEST_F(ReportPrint, ANamedPrinterPrintsEveryPageOnceWithoutADialog) {
  // A printer name that exists exactly prints pages 1 to 3 once, as a single document.
  EXPECT_TRUE(form_.report->Print(QStringLiteral("Almacén")));
  EXPECT_EQ(printers_->printers[QStringLiteral("Almacén")].pages, Pages({1, 2, 3}));
  EXPECT_EQ(printers_->printers[QStringLiteral("Almacén")].documents, 1);
  EXPECT_TRUE(printers_->printers[QStringLiteral("Oficina")].pages.isEmpty());
  // Printing on a named printer leaves the current printer unchanged.
  EXPECT_EQ(printers_->CurrentPrinter(), QStringLiteral("Oficina"));
}

// Another name, even one differing only in case, goes to the dialog, which starts from one
// copy (the design says 0) and the report's collation; its answer is honoured and kept.
TEST_F(ReportPrint, AMissingNameFallsBackToTheDialog) {
  // "almacén" differs from "Almacén" only in case, yet it still opens the dialog, just like an
  // unknown name or an empty one.
  for (const char* name : {"almacén", "Taller", ""}) {
    int shown = 0;
    PrintDialog() = [&](TPrintSettings& s, int pageCount) {
      ++shown;
      EXPECT_EQ(pageCount, 3);
      EXPECT_EQ(s.printer, QStringLiteral("Oficina"));
      EXPECT_EQ(s.copies, 1);
      EXPECT_TRUE(s.collate);
      s.printer = QStringLiteral("Almacén");
      s.copies = 2;
      s.collate = false;
      s.range = QStringLiteral("2-3");
      return true;
    };
    // Resets collation, printer and recorded pages, because the previous pass left collation off
    // and pages on Almacén.
    form_.report->SetCollate(true);
    printers_->SetCurrentPrinter(QStringLiteral("Oficina"));
    printers_->printers[QStringLiteral("Almacén")].pages.clear();
    EXPECT_TRUE(form_.report->Print(QLatin1String(name)));
    EXPECT_EQ(shown, 1);
    // The dialog's answer of range 2-3, 2 copies and no collation gives 2,2,3,3 on Almacén.
    EXPECT_EQ(printers_->printers[QStringLiteral("Almacén")].pages, Pages({2, 2, 3, 3}));
    EXPECT_FALSE(form_.report->Collate());
  }
  // A cancelled dialog prints nothing and makes Print return false.
  PrintDialog() = [](TPrintSettings&, int) { return false; };
  EXPECT_FALSE(form_.report->Print(QStringLiteral("Taller")));
}

TEST_F(ReportPrint, ThePreviousPrinterIsCurrentAgainAfterAnError) {
  // The fake printer fails when it reaches page 2, so only page 1 has been recorded when the error
  // is thrown.
  printers_->printers[QStringLiteral("Almacén")].failAtPage = 2;
  try {
    form_.report->PrintOnPrinter(QStringLiteral("Almacén"));
    ADD_FAILURE();
  } catch (const EReportError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("atasco de papel"));
  }
  EXPECT_EQ(printers_->CurrentPrinter(), QStringLiteral("Oficina"));
  EXPECT_EQ(printers_->printers[QStringLiteral("Almacén")].pages, Pages({1}));
  // No document counts as finished on the failing printer.
  EXPECT_EQ(printers_->printers[QStringLiteral("Almacén")].documents, 0);
}

}  // namespace
