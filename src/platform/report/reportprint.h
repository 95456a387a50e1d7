// Printers of reports: the catalogue of the system's printers (CUPS through QPrinterInfo, or a
// test's fake) with the engine's current printer, print jobs, and the print dialog's seam.
// Copies and collation are our own loop: a printer is always asked for one copy.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace ov {

struct TPreparedPage;

// One document on one printer: its pages in order, then Finish.
class TPrintJob {
 public:
  virtual ~TPrintJob() = default;
  virtual void PrintPage(const TPreparedPage& page) = 0;
  // Ends the document; raises EReportError when the printer failed.
  virtual void Finish() = 0;
};

class PrinterCatalog {
 public:
  virtual ~PrinterCatalog() = default;
  virtual QStringList PrinterNames() const = 0;
  // The printer reports go to; at first the system's default (empty when there is none).
  virtual QString CurrentPrinter() const = 0;
  virtual void SetCurrentPrinter(const QString& name) = 0;
  virtual std::unique_ptr<TPrintJob> StartJob(const QString& printer, const QString& title) = 0;
};

// The installed catalogue (the system's printers unless a test installed another).
PrinterCatalog& Printers();
// Installs a catalogue; answers the one it replaces (null for the system's).
std::unique_ptr<PrinterCatalog> InstallPrinterCatalog(std::unique_ptr<PrinterCatalog> catalog);

// What the print dialog shows and answers.
struct TPrintSettings {
  QString printer;
  int copies = 1;
  bool collate = true;
  QString range;  // "1-3,5"; empty for all pages
};

// Shows the print dialog for a report of pageCount pages; false when cancelled. The default
// shows Qt's print dialog; tests script it.
using TPrintDialog = std::function<bool(TPrintSettings& settings, int pageCount)>;
TPrintDialog& PrintDialog();

// The 1-based page numbers of a range ("1-3,5"; empty for all), dropping pages past pageCount.
// Raises EReportError "Intervalo de páginas no válido: <range>" for text of another form.
QList<int> PageRange(const QString& range, int pageCount);

}  // namespace ov
