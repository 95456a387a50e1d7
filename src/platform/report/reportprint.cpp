/*
 * Prints a report's prepared pages through an installable printer catalogue. Printers hands out
 * the installed catalogue, which is the system's printers by default. Its StartJob opens a
 * PrinterJob that paints each page through TPagedRenderer on a high-resolution QPrinter, and
 * Finish ends the document. PrintPreparedReport turns a range text into page numbers with
 * PageRange and repeats pages itself for copies and collation, so the printer is only asked for
 * one copy. Print tries a named printer and otherwise falls back to the dialog. PrintOnPrinter
 * makes that printer current only for the job, while PrintWithDialog keeps the chosen printer and
 * collation.
 */
#include "platform/report/reportprint.h"

#include "platform/report/reportengine.h"
#include "platform/report/reportmodel.h"
#include "platform/report/reportrender.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>

#include <optional>

namespace ov {

namespace {

class PrinterJob final : public TPrintJob {
 public:
  PrinterJob(const QString& printer, const QString& title) : name_(printer) {
    printer_.setPrinterName(printer);
    printer_.setDocName(title);
    printer_.setCopyCount(1);
    // One copy because copies are repeated pages. Full page puts the page origin at the paper's
    // corner, matching the zero margins TPagedRenderer sets.
    printer_.setFullPage(true);
  }

  void PrintPage(const TPreparedPage& page) override { renderer_.Page(page); }

  void Finish() override {
    // Fails when the painter cannot end the document or the printer reports an error; the message
    // names the printer.
    if (!renderer_.Finish() || printer_.printerState() == QPrinter::Error) {
      throw EReportError(QStringLiteral("No se ha podido imprimir en la impresora \"%1\".").arg(name_));
    }
  }

 private:
  QString name_;
  QPrinter printer_{QPrinter::HighResolution};
  // Declared after printer_, so it is built on a constructed printer and destroyed before it.
  TPagedRenderer renderer_{printer_};
};

class SystemPrinters final : public PrinterCatalog {
 public:
  QStringList PrinterNames() const override { return QPrinterInfo::availablePrinterNames(); }
  // Until SetCurrentPrinter is called, this follows the system default on every call. Once it is
  // set, even to an empty name, the stored name wins.
  QString CurrentPrinter() const override { return current_ ? *current_ : QPrinterInfo::defaultPrinterName(); }
  void SetCurrentPrinter(const QString& name) override { current_ = name; }
  std::unique_ptr<TPrintJob> StartJob(const QString& printer, const QString& title) override {
    return std::make_unique<PrinterJob>(printer, title);
  }

 private:
  std::optional<QString> current_;
};

std::unique_ptr<PrinterCatalog>& Installed() {
  // Made on first use; InstallPrinterCatalog swaps what this holds.
  static std::unique_ptr<PrinterCatalog> catalog = std::make_unique<SystemPrinters>();
  return catalog;
}

// Seeds Qt's dialog from settings and writes the choices back only when accepted. The range is
// "from-to" only for a chosen page range, so choosing pages 2 to 4 gives "2-4"; otherwise it is
// empty, meaning all pages.
bool ShowQtPrintDialog(TPrintSettings& settings, int pageCount) {
  QPrinter printer;
  printer.setPrinterName(settings.printer);
  printer.setCopyCount(settings.copies);
  printer.setCollateCopies(settings.collate);
  QPrintDialog dialog(&printer);
  dialog.setMinMax(1, pageCount);
  dialog.setOption(QAbstractPrintDialog::PrintCollateCopies);
  if (dialog.exec() != QDialog::Accepted) return false;
  settings.printer = printer.printerName();
  settings.copies = printer.copyCount();
  settings.collate = printer.collateCopies();
  settings.range = printer.printRange() == QPrinter::PageRange
                       ? QStringLiteral("%1-%2").arg(printer.fromPage()).arg(printer.toPage())
                       : QString();
  return true;
}

// Makes a printer current and the previous one current again at the end, also after an error.
class CurrentPrinterScope {
 public:
  CurrentPrinterScope(PrinterCatalog& catalog, const QString& name)
      : catalog_(catalog), previous_(catalog.CurrentPrinter()) {
    catalog_.SetCurrentPrinter(name);
  }
  ~CurrentPrinterScope() { catalog_.SetCurrentPrinter(previous_); }
  CurrentPrinterScope(const CurrentPrinterScope&) = delete;
  CurrentPrinterScope& operator=(const CurrentPrinterScope&) = delete;

 private:
  PrinterCatalog& catalog_;
  QString previous_;
};

}  // namespace

PrinterCatalog& Printers() { return *Installed(); }

std::unique_ptr<PrinterCatalog> InstallPrinterCatalog(std::unique_ptr<PrinterCatalog> catalog) {
  std::unique_ptr<PrinterCatalog> previous = std::move(Installed());
  // A null argument puts the system's printers back; the caller gets the catalogue that was
  // installed before.
  Installed() = catalog ? std::move(catalog) : std::make_unique<SystemPrinters>();
  return previous;
}

TPrintDialog& PrintDialog() {
  static TPrintDialog dialog = ShowQtPrintDialog;
  return dialog;
}

// Example: "1-3,5" with 4 pages. "1-3" adds 1, 2, 3, and "5" gives from = to = 5, whose loop to
// qMin(5, 4) adds nothing, so the result is 1, 2, 3. Order and duplicates are kept, so "2,1,2"
// gives 2, 1, 2. An empty range with 0 pages gives an empty list.
QList<int> PageRange(const QString& range, int pageCount) {
  QList<int> pages;
  if (range.trimmed().isEmpty()) {
    for (int p = 1; p <= pageCount; ++p) pages << p;
    return pages;
  }
  static const QRegularExpression part(QStringLiteral("^\\s*(\\d+)\\s*(?:-\\s*(\\d+)\\s*)?$"));
  for (const QString& piece : range.split(QLatin1Char(','))) {
    const QRegularExpressionMatch m = part.match(piece);
    // A piece that does not match also has no second capture, so from and to are both 0 and it
    // raises. A number too large for int converts to 0 and raises as well.
    const int from = m.hasMatch() ? m.captured(1).toInt() : 0;
    const int to = m.captured(2).isEmpty() ? from : m.captured(2).toInt();
    if (from < 1 || to < from) {
      throw EReportError(QStringLiteral("Intervalo de páginas no válido: %1").arg(range));
    }
    for (int p = from; p <= qMin(to, pageCount); ++p) pages << p;
  }
  return pages;
}

void TReport::PrintPreparedReport(const QString& range, int copies, bool collate) {
  // An empty page list returns before any job is started.
  const QList<int> pages = PageRange(range, int(prepared_.pages.size()));
  if (pages.isEmpty()) return;
  PrinterCatalog& catalog = Printers();
  const std::unique_ptr<TPrintJob> job = catalog.StartJob(catalog.CurrentPrinter(), prepared_.title);
  copies = qMax(1, copies);
  // Example: with 2 copies of pages 1 and 2, collated prints 1, 2, 1, 2 and uncollated prints 1,
  // 1, 2, 2.
  const int outer = collate ? copies : 1;
  const int inner = collate ? 1 : copies;
  for (int c = 0; c < outer; ++c) {
    for (int p : pages) {
      for (int i = 0; i < inner; ++i) job->PrintPage(prepared_.pages[p - 1]);
    }
  }
  job->Finish();
}

bool TReport::PrintOnPrinter(const QString& name) {
  PrinterCatalog& catalog = Printers();
  // An empty or unknown name answers false, which makes Print fall back to the dialog.
  if (name.isEmpty() || !catalog.PrinterNames().contains(name)) return false;
  // Restores the previous current printer when it goes out of scope, also when printing throws.
  CurrentPrinterScope scope(catalog, name);
  PrintPreparedReport(QString(), 1, false);
  return true;
}

bool TReport::Print(const QString& printerName) { return PrintOnPrinter(printerName) || PrintWithDialog(); }

bool TReport::PrintWithDialog() {
  PrinterCatalog& catalog = Printers();
  TPrintSettings settings{catalog.CurrentPrinter(), qMax(1, DefaultCopies()), Collate(), QString()};
  if (!PrintDialog()(settings, int(prepared_.pages.size()))) return false;
  // The accepted choices persist for later prints, unlike PrintOnPrinter's temporary printer.
  SetCollate(settings.collate);
  catalog.SetCurrentPrinter(settings.printer);
  PrintPreparedReport(settings.range, settings.copies, settings.collate);
  return true;
}

}  // namespace ov
