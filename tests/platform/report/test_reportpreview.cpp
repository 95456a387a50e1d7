// The preview's page view: zoom modes, pages, find with its highlight; a prepared report saved
// and loaded again renders the same pages.
#include "guitestsupport.h"
#include "platform/apphooks.h"
#include "platform/report/reportpreview.h"
#include "platform/report/reportrender.h"
#include "report_support.h"
#include "testscopes.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::testing;
using namespace ov::test;

namespace {

// Fixture for the preview view: 80 rows with codes A-100 to A-179, prepared once and shown in a
// 500x600 view, so every test starts from page 1 of the prepared report.
class ReportPreview : public ::testing::Test {
 protected:
  ReportPreview() {
    std::vector<Row> rows;
    // Reserving all 80 strings up front means no push_back reallocates codes_, so each c_str()
    // pointer handed to a row stays valid for as long as codes_ lives.
    codes_.reserve(80);
    for (int i = 0; i < 80; ++i) {
      codes_.push_back("A-" + std::to_string(100 + i));
      // Rows 0 to 69 fall in centre C1 and rows 70 to 79 in C2, so C2's group starts late in the
      // report; the amount is 10 times the index, e.g. row 79 gives 790.0.
      rows.push_back({i < 70 ? "C1" : "C2", codes_.back().c_str(), "Mesa de Logroño", 10.0 * i});
    }
    form_.AddTable(QStringLiteral("DSActivos"), rows);
    form_.Load(ExampleDesign());
    EXPECT_TRUE(form_.report->Prepare());
    view_.resize(500, 600);
    // The view gets the address of the report held inside form_; view_ is declared after form_, so
    // it is destroyed first.
    view_.SetReport(&form_.report->PreparedReport());
    view_.show();
  }

  // Declared first, so these settings are in force while form_ and view_ are built and are undone
  // only after both are destroyed.
  FormatSettingsScope settings_{SpanishSettings()};
  std::vector<std::string> codes_;
  ReportForm form_;
  TReportPreviewView view_;
};

TEST_F(ReportPreview, ZoomModesAndSteps) {
  // The fixture's 80 rows are expected to fill exactly three pages; the zoom checks below depend
  // on that layout.
  ASSERT_EQ(view_.PageCount(), 3);
  view_.SetZoom(pzWholePage);
  const int whole = view_.ZoomPercent();
  view_.SetZoom(pzFitWidth);
  const int width = view_.ZoomPercent();
  EXPECT_LT(whole, width);  // the view is taller than wide, less than the page's proportion
  // At fit-width the page is taller than the 600-pixel viewport, so the vertical scroll bar must
  // have some range.
  EXPECT_EQ(view_.verticalScrollBar()->maximum() > 0, true);
  view_.SetZoom(pzPercent, 100);
  EXPECT_EQ(view_.ZoomPercent(), 100);
  // Zoom in and out move between fixed steps rather than by a fixed amount: from 100, in gives 150
  // and out gives 75.
  view_.ZoomIn();
  EXPECT_EQ(view_.ZoomPercent(), 150);
  view_.SetZoom(pzPercent, 100);
  view_.ZoomOut();
  EXPECT_EQ(view_.ZoomPercent(), 75);
  // A requested percentage above the top step is clamped, so 5000 reads back as 800.
  view_.SetZoom(pzPercent, 5000);
  EXPECT_EQ(view_.ZoomPercent(), 800);
}

// Page numbers are 1-based and clamped to the range 1 to 3: 9 gives the last page and 0 gives the
// first.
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
  // The query is lower case while the page text is not, so this checks that the search ignores
  // case.
  ASSERT_TRUE(view_.Find(QStringLiteral("centro: c2")));
  EXPECT_EQ(view_.Page(), expected + 1);
  const QRectF rect = view_.Highlight();
  EXPECT_FALSE(rect.isNull());
  // The highlight's colour is painted where the match is.
  const QImage shot = view_.viewport()->grab().toImage();
  // Pixels per page unit: zoom fraction times logical DPI over 25.4 millimetres per inch, e.g. 50%
  // at 96 dpi gives about 1.89 pixels per unit.
  const double scale = view_.ZoomPercent() / 100.0 * view_.logicalDpiX() / 25.4;
  // The page is centred horizontally, so its left edge sits at half of the width the scaled page
  // leaves free.
  const double left = (view_.viewport()->width() - report.pages[expected].size.width() * scale) / 2;
  // Samples a point two units inside the highlight's right end and half a unit below its top, plus
  // a fixed 12-pixel vertical offset, so the pixel falls on the painted highlight and not on its
  // border.
  const QPoint inside(int(left + (rect.x() + rect.width() - 2) * scale), int(12 + (rect.y() + 0.5) * scale));
  const QColor colour = shot.pixelColor(inside);
  // The sampled colour must be strongly red, with blue at least 50 below red.
  EXPECT_GT(colour.red(), 200);
  EXPECT_LT(colour.blue(), colour.red() - 50);

  // The next match of another text starts from the first page again, and ends.
  ASSERT_TRUE(view_.Find(QStringLiteral("Página")));
  EXPECT_EQ(view_.Page(), 1);
  // "Página" appears once in each page footer, so repeated finds step through pages 1, 2 and 3,
  // and the fourth reports no further match.
  EXPECT_TRUE(view_.Find(QStringLiteral("Página")));
  EXPECT_TRUE(view_.Find(QStringLiteral("Página")));
  EXPECT_EQ(view_.Page(), 3);
  EXPECT_FALSE(view_.Find(QStringLiteral("Página")));
  EXPECT_FALSE(view_.Find(QStringLiteral("no está")));
}

TEST_F(ReportPreview, APreparedReportSavedAndLoadedRendersTheSamePages) {
  const TPreparedReport& report = form_.report->PreparedReport();
  // Writes the prepared report out and reads it back in memory, without touching any file.
  const TPreparedReport loaded = ReadPreparedReport(WritePreparedReport(report));
  ASSERT_EQ(loaded.pages.size(), report.pages.size());
  for (size_t p = 0; p < report.pages.size(); ++p) {
    // Each page is rendered with the same argument 60 on both sides; streaming p labels which page
    // differs.
    EXPECT_EQ(RenderPageImage(loaded.pages[p], 60), RenderPageImage(report.pages[p], 60)) << p;
  }
  EXPECT_EQ(loaded.title, report.title);
}

}  // namespace

namespace {

// The preview's commands over the example report, with scripted file dialogs.
class ReportPreviewPanel : public ReportPreview {
 protected:
  // Replaces both file dialogs with a recorder that logs "caption|filter|name" in asked_ and
  // returns answer_; an empty answer_ plays the user cancelling.
  ReportPreviewPanel() {
    SaveFileDialog() = [this](const QString& caption, const QString& filter, const QString& name) {
      asked_ << caption + QLatin1Char('|') + filter + QLatin1Char('|') + name;
      return answer_;
    };
    // Copies the recorder just installed, so save and open prompts both land in asked_ and both
    // answer with answer_.
    OpenFileDialog() = SaveFileDialog();
    // Messages to the user are collected in messages_ instead of being shown, so tests can compare
    // their exact text.
    AppHooks().ShowMessage = [this](const QString& message) { messages_ << message; };
    panel_.SetReport(form_.report);
    panel_.resize(900, 700);
    panel_.show();
  }
  // Puts back the dialogs that were installed before this fixture, so later tests do not call a
  // lambda holding a dangling this.
  ~ReportPreviewPanel() override {
    SaveFileDialog() = savedSave_;
    OpenFileDialog() = savedOpen_;
  }

  // A failed ASSERT here returns only from Click, so the calling test keeps running with the
  // failure already recorded.
  void Click(const char* button) {
    QToolButton* b = panel_.Button(QString::fromUtf8(button));
    ASSERT_TRUE(b) << button;
    b->click();
  }
  // Finds the page indicator by its "Página" prefix; an empty string means no such label exists.
  QString PageLabel() const {
    for (QLabel* label : panel_.findChildren<QLabel*>()) {
      if (label->text().startsWith(QStringLiteral("Página"))) return label->text();
    }
    return QString();
  }

  // Member initialisers run before the constructor body, so these capture the dialogs in place
  // before the scripted ones replace them.
  TFileDialog savedSave_ = SaveFileDialog();
  TFileDialog savedOpen_ = OpenFileDialog();
  AppHooksScope hooks_;
  QTemporaryDir dir_;
  QString answer_;
  QStringList asked_, messages_;
  TReportPreviewPanel panel_{nullptr};
};

// Each export is proposed in the report's export folder and is the user's alone, whatever the
// umask.
TEST_F(ReportPreviewPanel, EveryExportGoesThroughTheSaveDialog) {
  const QString folder = dir_.filePath(QStringLiteral("Exportaciones"));
  // Creates the export folder so the dialog can be expected to propose a file inside it.
  ASSERT_TRUE(QDir().mkpath(folder));
  form_.report->SetExportFolder(folder);
  // With the umask at 0, a 0600 result can only come from the export code setting the mode itself.
  const ScopedUmask mask(0);
  struct Case {
    const char* button;
    const char* asked;
    const char* file;
    const char* begins;
  } cases[] = {
      {"Texto", "Exportar a Texto|Texto (*.txt)|%1/Activos de la compañía.txt", "a.txt", "\n\n"},
      {"HTML", "Exportar a HTML|HTML (*.html)|%1/Activos de la compañía.html", "a.html", "<!DOCTYPE html>"},
      {"CSV", "Exportar a CSV|CSV (*.csv)|%1/Activos de la compañía.csv", "a.csv", "Activos de la compañía"},
      {"PDF", "Exportar a PDF|PDF (*.pdf)|%1/Activos de la compañía.pdf", "a.pdf", "%PDF"},
      {"Guardar", "Guardar el informe preparado|Informe preparado (*.ovp)|%1/Activos de la compañía.ovp", "a.ovp",
       "<?xml"},
  };
  for (const Case& c : cases) {
    asked_.clear();
    // Each export is written to a different file, so all five exist side by side afterwards.
    answer_ = dir_.filePath(QLatin1String(c.file));
    Click(c.button);
    // Exactly one dialog call per click; %1 becomes the export folder, and the proposed name is
    // the report title with the format's extension.
    EXPECT_EQ(asked_, QStringList{QString::fromUtf8(c.asked).arg(folder)});
    QFile file(answer_);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.file;
    // Checks only the first bytes of each format, e.g. "%PDF" for the PDF export and "<?xml" for
    // the saved report.
    EXPECT_TRUE(file.readAll().startsWith(c.begins)) << c.file;
    EXPECT_EQ(PermissionBits(answer_), 0600u) << c.file;
  }
  answer_.clear();  // cancelled: nothing written
  Click("CSV");
  // Still five files after the cancelled CSV export; the export folder is a directory, so
  // QDir::Files does not count it.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files).size(), 5);
  answer_ = QStringLiteral("/proc/no/a.pdf");  // the failure reaches the application
  Click("PDF");
  // The error is delivered through a posted event, so posted events must be processed before the
  // report can be collected.
  ProcessPosted();
  const std::vector<ExceptionReport> reports = TakeExceptionReports();
  ASSERT_EQ(reports.size(), 1u);
  // The panel itself is expected as the sender of the single exception report.
  EXPECT_EQ(reports[0].sender, &panel_);
  EXPECT_TRUE(reports[0].message.startsWith(QStringLiteral("No se puede crear el archivo \"/proc/no/a.pdf\"")));
}

TEST_F(ReportPreviewPanel, SavedPreparedReportLoadsAndRendersTheSamePages) {
  const TPreparedReport original = form_.report->PreparedReport();
  answer_ = dir_.filePath(QStringLiteral("activos.ovp"));
  Click("Guardar");
  // Clears the prepared report, so the pages compared below can only come from the file that was
  // just saved.
  form_.report->SetPreparedReport({});
  Click("Abrir");
  // Opening proposes no file name, which leaves the last field empty.
  EXPECT_EQ(asked_.last(), QStringLiteral("Abrir un informe preparado|Informe preparado (*.ovp)|"));
  const TPreparedReport& loaded = form_.report->PreparedReport();
  ASSERT_EQ(loaded.pages.size(), original.pages.size());
  for (size_t p = 0; p < loaded.pages.size(); ++p) {
    EXPECT_EQ(RenderPageImage(loaded.pages[p], 60), RenderPageImage(original.pages[p], 60));
  }
  // After loading, the indicator shows the first of the three pages.
  EXPECT_EQ(PageLabel(), QStringLiteral("Página 1 de 3"));
}

TEST_F(ReportPreviewPanel, KeysPageZoomFindAndClose) {
  TReportPreviewView& view = panel_.View();
  int closed = 0;
  panel_.OnCloseRequest = [&] { ++closed; };
  view.SetZoom(pzPercent, 100);
  struct Step {
    int key;
    Qt::KeyboardModifiers modifiers;
    int page;
    int zoom;
  } steps[] = {
      {Qt::Key_PageDown, Qt::NoModifier, 2, 100}, {Qt::Key_End, Qt::NoModifier, 3, 100},
      {Qt::Key_PageDown, Qt::NoModifier, 3, 100}, {Qt::Key_PageUp, Qt::NoModifier, 2, 100},
      {Qt::Key_Home, Qt::NoModifier, 1, 100},     {Qt::Key_Plus, Qt::NoModifier, 1, 150},
      {Qt::Key_Minus, Qt::NoModifier, 1, 100},    {Qt::Key_Minus, Qt::NoModifier, 1, 75},
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(panel_.HandleKey(s.key, s.modifiers));
    EXPECT_EQ(view.Page(), s.page) << s.key;
    EXPECT_EQ(view.ZoomPercent(), s.zoom) << s.key;
  }
  EXPECT_EQ(PageLabel(), QStringLiteral("Página 1 de 3"));
  // F without Ctrl is not a command, so HandleKey reports it as unhandled.
  EXPECT_FALSE(panel_.HandleKey(Qt::Key_F, Qt::NoModifier));

  QStringList prompts;
  // Answers the find prompt with the C2 heading in lower case and counts how often the prompt is
  // shown.
  AppHooks().InputQuery = [&](const QString&, const QString& prompt, QString& value) {
    prompts << prompt;
    value = QStringLiteral("centro: c2");
    return true;
  };
  EXPECT_TRUE(panel_.HandleKey(Qt::Key_F, Qt::ControlModifier));
  EXPECT_EQ(prompts, QStringList{QStringLiteral("Texto a buscar:")});
  EXPECT_GT(view.Page(), 1);
  EXPECT_EQ(PageLabel(), QStringLiteral("Página %1 de 3").arg(view.Page()));
  EXPECT_FALSE(view.Highlight().isNull());
  // F3 repeats the last search without a new prompt; with no later match it shows the not-found
  // message and still returns true.
  EXPECT_TRUE(panel_.HandleKey(Qt::Key_F3, Qt::NoModifier));  // no further match
  EXPECT_EQ(messages_, QStringList{QStringLiteral("No se ha encontrado \"centro: c2\".")});
  EXPECT_EQ(prompts.size(), 1);

  // Help does nothing when none is configured, so closed stays 0.
  Click("Ayuda");  // no help configured: nothing happens
  EXPECT_EQ(closed, 0);
  // Escape and the Cerrar button each request a close once, giving 2.
  EXPECT_TRUE(panel_.HandleKey(Qt::Key_Escape, Qt::NoModifier));
  Click("Cerrar");
  EXPECT_EQ(closed, 2);
}

// The preview window: modal, at whole-page zoom, driven by its keys and buttons; Esc closes it.
TEST_F(ReportPreviewPanel, ThePreviewFormIsModalAndEscClosesIt) {
  // Answers the find prompt with the lower-case code of the last row, which lies on page 3.
  AppHooks().InputQuery = [](const QString&, const QString&, QString& value) {
    value = QStringLiteral("a-179");
    return true;
  };
  answer_ = dir_.filePath(QStringLiteral("desde la vista.html"));
  int pageAfterFind = 0;
  // The callback is queued for the next preview form; the checks after ShowPreparedReport rely on
  // it having run and closed the form before that call returns.
  ModalDriver::Instance().NextForm<TReportPreviewForm>([&](TReportPreviewForm& f) {
    ASSERT_TRUE(ShowAndActivate(&f));
    EXPECT_EQ(f.Caption(), QStringLiteral("Vista preliminar - Activos de la compañía"));
    // The form opens at whole-page zoom, whatever zoom the fixture's view was left at.
    EXPECT_EQ(f.Panel().View().ZoomMode(), pzWholePage);
    const QImage shot = SaveScreenshot(&f, QStringLiteral("preview"));
    EXPECT_EQ(shot.size(), f.size());
    EXPECT_TRUE(HasSeveralColours(shot));
    KeyTo(&f, Qt::Key_PageDown);
    EXPECT_EQ(f.Panel().View().Page(), 2);
    KeyTo(&f, Qt::Key_F, Qt::ControlModifier);
    pageAfterFind = f.Panel().View().Page();
    // Clicking HTML goes through the scripted save dialog, so the export is written to answer_.
    QTest::mouseClick(f.Panel().Button(QStringLiteral("HTML")), Qt::LeftButton);
    KeyTo(&f, Qt::Key_Escape);
  });
  form_.report->ShowPreparedReport();
  EXPECT_EQ(pageAfterFind, 3);
  EXPECT_TRUE(QFile::exists(answer_));
}

}  // namespace
