#include "platform/report/reportexport.h"

#include "platform/report/reportmodel.h"
#include "platform/report/reportrender.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImageReader>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>

namespace ov {

namespace {

constexpr double kColumnMM = 25.4 / 10;  // 10 characters per inch
constexpr double kRowMM = 25.4 / 6;      // 6 lines per inch

int Cell(double mm, double cellMM) { return qMax(0, int(std::lround(mm / cellMM))); }

// Writes s into the row at column col; when that place is taken, after what the row holds.
void PutText(QString& row, int col, const QString& s) {
  if (!row.mid(col, s.size()).trimmed().isEmpty()) {
    while (row.endsWith(QLatin1Char(' '))) row.chop(1);
    col = int(row.size()) + 1;
  }
  if (row.size() < col + s.size()) row = row.leftJustified(col + int(s.size()), QLatin1Char(' '));
  row.replace(col, s.size(), s);
}

QString PageAsText(const TPreparedPage& page) {
  QStringList rows;
  for (const TPreparedBand& band : page.bands) {
    for (const TReportObject& o : band.objects) {
      if (o.kind != okText) continue;
      for (int i = 0; i < o.lines.size(); ++i) {
        const QString& line = o.lines[i];
        const int r = Cell(o.y + i * o.lineHeight, kRowMM);
        int col = Cell(o.x, kColumnMM);
        if (o.align == raRight) col = Cell(o.x + o.w, kColumnMM) - int(line.size());
        if (o.align == raCenter) col = Cell(o.x + o.w / 2, kColumnMM) - int(line.size()) / 2;
        while (rows.size() <= r) rows << QString();
        PutText(rows[r], qMax(0, col), line);
      }
    }
  }
  QString text;
  for (QString& row : rows) {
    while (row.endsWith(QLatin1Char(' '))) row.chop(1);
    text += row + QLatin1Char('\n');
  }
  return text;
}

QString Html(const QString& text) { return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;")); }

QString Mm(double value) { return QString::number(value, 'f', 2) + QLatin1String("mm"); }

// A font family as a CSS name: letters, digits, blanks, hyphens and underscores only.
QString CssFamily(const QString& family) {
  QString name;
  for (QChar c : family) {
    if (c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('_')) name += c;
  }
  return name;
}

QString Box(const TReportObject& o) {
  return QStringLiteral("left:%1;top:%2;width:%3;height:%4").arg(Mm(o.x), Mm(o.y), Mm(o.w), Mm(o.h));
}

// The fill and the frame of a text or box as style declarations (the colour always as
// "#rrggbb", so nothing else reaches the style).
QString FrameStyle(const TReportObject& o) {
  QString style;
  if (!o.fill.isEmpty()) style += QStringLiteral(";background:%1").arg(QColor(o.fill).name());
  if (o.lineWidth <= 0) return style;
  if (o.frameSides == fsAll) {
    return style + QStringLiteral(";border:%1 solid #000").arg(Mm(o.lineWidth));
  }
  static const std::array<const char*, 4> sides = {"left", "top", "right", "bottom"};
  for (size_t i = 0; i < sides.size(); ++i) {
    if (!(o.frameSides & (1u << i))) continue;
    style += QStringLiteral(";border-%1:%2 solid #000").arg(QLatin1String(sides[i]), Mm(o.lineWidth));
  }
  return style;
}

QString HtmlObject(const TReportObject& o) {
  switch (o.kind) {
    case okText: {
      QStringList lines;
      for (const QString& line : o.lines) lines << Html(line);
      QString style = Box(o) + QStringLiteral(";font-family:'%1';font-size:%2pt;line-height:%3")
                                   .arg(CssFamily(o.font.family))
                                   .arg(o.font.size)
                                   .arg(Mm(o.lineHeight));
      if (o.font.bold) style += QLatin1String(";font-weight:bold");
      if (o.font.italic) style += QLatin1String(";font-style:italic");
      if (o.font.underline) style += QLatin1String(";text-decoration:underline");
      if (o.align != raLeft) {
        style += o.align == raRight ? QLatin1String(";text-align:right") : QLatin1String(";text-align:center");
      }
      style += FrameStyle(o);
      return QStringLiteral("<span style=\"%1\">%2</span>\n").arg(style, lines.join(QLatin1String("<br>")));
    }
    case okLine:
      return QStringLiteral(
                 "<svg style=\"left:0;top:0;overflow:visible\" width=\"1mm\" height=\"1mm\" "
                 "viewBox=\"0 0 1 1\"><line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" "
                 "stroke=\"#000\" stroke-width=\"%5\"/></svg>\n")
          .arg(o.x)
          .arg(o.y)
          .arg(o.x2)
          .arg(o.y2)
          .arg(o.lineWidth > 0 ? o.lineWidth : 0.1);
    case okBox:
      if (o.lineWidth <= 0 && o.fill.isEmpty()) return QString();
      return QStringLiteral("<div style=\"%1%2\"></div>\n").arg(Box(o), FrameStyle(o));
    case okPicture: {
      QBuffer buffer;
      buffer.setData(o.picture);
      const QByteArray format = QImageReader::imageFormat(&buffer);
      if (format.isEmpty()) return QString();
      return QStringLiteral("<img style=\"%1\" alt=\"\" src=\"data:image/%2;base64,%3\">\n")
          .arg(Box(o), QString::fromLatin1(format), QString::fromLatin1(o.picture.toBase64()));
    }
  }
  return QString();
}

QString CsvField(const QString& text) {
  if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
      !text.contains(QLatin1Char('\r'))) {
    return text;
  }
  QString quoted = text;
  quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The texts of a band in x order.
std::vector<const TReportObject*> TextsOf(const TPreparedBand& band) {
  std::vector<const TReportObject*> texts;
  for (const TReportObject& o : band.objects)
    if (o.kind == okText) texts.push_back(&o);
  std::stable_sort(texts.begin(), texts.end(),
                   [](const TReportObject* a, const TReportObject* b) { return a->x < b->x; });
  return texts;
}

QString CsvRecord(const QStringList& fields) {
  QStringList quoted;
  for (const QString& field : fields) quoted << CsvField(field);
  return quoted.join(QLatin1Char(';')) + QLatin1String("\r\n");
}

// A line of texts of a band: those whose tops are the same, in x order.
struct CsvLine {
  TReportBandKind kind;
  std::vector<const TReportObject*> texts;
};

// The lines of the first page's report title, page headers and column headers, in their order.
std::vector<CsvLine> HeadLines(const TPreparedReport& report) {
  std::vector<CsvLine> lines;
  if (report.pages.empty()) return lines;
  for (const TPreparedBand& band : report.pages.front().bands) {
    if (band.kind != bkReportTitle && band.kind != bkPageHeader && band.kind != bkColumnHeader) continue;
    std::map<long, std::vector<const TReportObject*>> byTop;  // in tenths of a millimetre
    for (const TReportObject* o : TextsOf(band)) byTop[std::lround(o->y * 10)].push_back(o);
    for (auto& [top, texts] : byTop) lines.push_back({band.kind, std::move(texts)});
  }
  return lines;
}

// The column titles over the data: of the header lines, the one whose texts start where most
// texts of the first data band start (at least two of them when the data has two or more), one
// title per data column, empty where none starts there. Answers the line's index, -1 when no
// line fits (a header holding only the report's title gives no titles).
int CsvTitles(const TPreparedReport& report, const std::vector<CsvLine>& lines, QStringList& best) {
  std::vector<double> columns;
  for (const TPreparedPage& page : report.pages) {
    for (const TPreparedBand& band : page.bands) {
      if (band.kind != bkMasterData && band.kind != bkDetailData) continue;
      for (const TReportObject* o : TextsOf(band)) columns.push_back(o->x);
      break;
    }
    if (!columns.empty()) break;
  }
  if (columns.empty()) return -1;
  const auto starts = [](double a, double b) { return std::abs(a - b) < 1.0; };
  int bestLine = -1, bestMatches = 0;
  for (int i = 0; i < int(lines.size()); ++i) {
    if (lines[i].kind == bkReportTitle) continue;
    const std::vector<const TReportObject*>& texts = lines[i].texts;
    QStringList titles;
    int matches = 0;
    for (const double x : columns) {
      const auto it = std::find_if(texts.begin(), texts.end(), [&](const TReportObject* o) { return starts(o->x, x); });
      titles << (it == texts.end() ? QString() : (*it)->text);
      if (it != texts.end()) ++matches;
    }
    if (matches > bestMatches) {
      bestMatches = matches;
      bestLine = i;
      best = titles;
    }
  }
  const int needed = std::min<int>(2, int(columns.size()));
  return bestMatches >= needed && 2 * bestMatches >= int(columns.size()) ? bestLine : -1;
}

// What stands above the data, each line a record: the report's title (first, when no text shows
// it), the other lines of the first page's headers, the column titles in their place.
QString CsvHead(const TPreparedReport& report) {
  const std::vector<CsvLine> lines = HeadLines(report);
  QStringList titles;
  const int titlesLine = CsvTitles(report, lines, titles);
  QString head;
  bool showsTitle = false;
  for (int i = 0; i < int(lines.size()); ++i) {
    QStringList fields;
    if (i == titlesLine) fields = titles;
    for (const TReportObject* o : lines[i].texts) {
      showsTitle = showsTitle || o->text == report.title;
      if (i != titlesLine) fields << o->text;
    }
    head += CsvRecord(fields);
  }
  return showsTitle || report.title.isEmpty() ? head : CsvRecord({report.title}) + head;
}

// The bands between the headers and the page footer that are not data: groups, details' headers
// and footers, footers and the summary.
bool AroundData(TReportBandKind kind) {
  return kind == bkGroupHeader || kind == bkDetailHeader || kind == bkDetailFooter || kind == bkGroupFooter ||
         kind == bkMasterFooter || kind == bkReportSummary;
}

void SaveFile(const QString& fileName, const std::function<void(QSaveFile&)>& write) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) {
    throw EReportError(QStringLiteral("No se puede crear el archivo \"%1\": %2").arg(fileName, file.errorString()));
  }
  // An export is the user's alone, whatever the umask.
  if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    file.cancelWriting();
    throw EReportError(QStringLiteral("No se puede crear el archivo \"%1\": %2").arg(fileName, file.errorString()));
  }
  write(file);
  // A short write (a full disk, a size limit) passes the flush unreported: the file's size
  // must reach the position written to.
  if (!file.flush() || file.size() != file.pos()) {
    file.cancelWriting();
    throw EReportError(
        QStringLiteral("No se ha podido escribir el archivo \"%1\": %2").arg(fileName, file.errorString()));
  }
  if (!file.commit()) {
    throw EReportError(
        QStringLiteral("No se ha podido escribir el archivo \"%1\": %2").arg(fileName, file.errorString()));
  }
}

}  // namespace

QString ReportAsText(const TPreparedReport& report) {
  QStringList pages;
  for (const TPreparedPage& page : report.pages) pages << PageAsText(page);
  return pages.join(QLatin1Char('\f'));
}

QString ReportAsHtml(const TPreparedReport& report) {
  QString html = QStringLiteral(
                     "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n"
                     "<style>\nbody { background: #888; margin: 0; }\n"
                     ".page { position: relative; overflow: hidden; background: #fff; margin: 5mm auto; }\n"
                     ".page > * { position: absolute; box-sizing: border-box; margin: 0; }\n"
                     ".page > span { white-space: pre; overflow: hidden; color: #000; }\n"
                     "</style>\n</head>\n<body>\n")
                     .arg(Html(report.title));
  for (const TPreparedPage& page : report.pages) {
    html += QStringLiteral("<div class=\"page\" style=\"width:%1;height:%2\">\n")
                .arg(Mm(page.size.width()), Mm(page.size.height()));
    for (const TPreparedBand& band : page.bands) {
      for (const TReportObject& o : band.objects) html += HtmlObject(o);
    }
    html += QLatin1String("</div>\n");
  }
  return html + QLatin1String("</body>\n</html>\n");
}

QString ReportAsCsv(const TPreparedReport& report, TCsvContent content) {
  QString csv = content == ccReadable ? CsvHead(report) : QString();
  for (const TPreparedPage& page : report.pages) {
    for (const TPreparedBand& band : page.bands) {
      const bool data = band.kind == bkMasterData || band.kind == bkDetailData;
      if (!data && content == ccDataOnly) continue;
      if (!data && content == ccReadable && !AroundData(band.kind)) continue;
      QStringList fields;
      for (const TReportObject* o : TextsOf(band)) fields << o->text;
      if (!fields.isEmpty()) csv += CsvRecord(fields);
    }
  }
  return csv;
}

void SaveReportFile(const QString& fileName, const QByteArray& data) {
  SaveFile(fileName, [&](QSaveFile& file) { file.write(data); });
}

QByteArray ReadReportFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    throw EReportError(QStringLiteral("No se puede abrir el archivo \"%1\": %2").arg(fileName, file.errorString()));
  }
  return file.readAll();
}

void ExportReport(const TPreparedReport& report, TReportExportFormat format, const QString& fileName) {
  SaveFile(fileName, [&](QSaveFile& file) {
    switch (format) {
      case efText: file.write(ReportAsText(report).toUtf8()); break;
      case efHtml: file.write(ReportAsHtml(report).toUtf8()); break;
      case efCsv: file.write(ReportAsCsv(report).toUtf8()); break;
      case efPdf: {
        QPdfWriter writer(&file);
        writer.setTitle(report.title);
        writer.setCreator(QStringLiteral("Ovanta"));
        writer.setResolution(kReportUnitDpi);
        TPagedRenderer renderer(writer);
        for (const TPreparedPage& page : report.pages) renderer.Page(page);
        if (!renderer.Finish()) {
          throw EReportError(QStringLiteral("No se ha podido escribir el archivo \"%1\"").arg(fileName));
        }
        break;
      }
    }
  });
}

}  // namespace ov
