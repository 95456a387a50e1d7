// Exports of a prepared report: text, HTML, CSV and PDF. Every file is written through a
// QSaveFile, so a failed export leaves the previous file as it was, and is the user's alone
// (mode 0600, whatever the umask).
#pragma once

#include <QByteArray>
#include <QString>

namespace ov {

struct TPreparedReport;

enum TReportExportFormat { efText, efHtml, efCsv, efPdf };

// Text: each page a character grid of 10 characters per inch and 6 lines per inch, texts placed
// by their position (lines and boxes dropped), a form feed between pages.
QString ReportAsText(const TPreparedReport& report);
// HTML: one document; pages as boxes sized in millimetres holding absolutely positioned,
// escaped texts, lines and boxes, and pictures as data URIs.
QString ReportAsHtml(const TPreparedReport& report);
// What a CSV export holds: the data lines alone; what reads without the report (the report's
// title and the first page's header lines, the column titles among them as one title per data
// column, then the data with the group headers and footers, the detail headers and footers, the
// master footers and the summary, each band a record in its place); or every band as printed.
enum TCsvContent { ccDataOnly, ccReadable, ccAllBands };
// CSV: one record per band of the content asked for, its texts in x order separated by ";"; a
// field holding ";", a quote or a line break is quoted with the quotes doubled.
QString ReportAsCsv(const TPreparedReport& report, TCsvContent content = ccReadable);

// Writes the export (text, HTML and CSV as UTF-8; PDF through QPdfWriter with the report's
// title in the document information). Raises EReportError when the file cannot be written.
void ExportReport(const TPreparedReport& report, TReportExportFormat format, const QString& fileName);

// Writes the bytes to the file through a QSaveFile; raises EReportError when it cannot.
void SaveReportFile(const QString& fileName, const QByteArray& data);
// The file's bytes; raises EReportError when it cannot be read.
QByteArray ReadReportFile(const QString& fileName);

}  // namespace ov
