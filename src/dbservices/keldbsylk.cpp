/*
 * Writes a dataset as SYLK text. ExportToSYLK writes the ID and picture-format records, then a
 * title row, then one row per record, then the end record, all through one SylkWriter. The writer
 * keeps two numbers: the current row and the last row whose address was written. StartRow must
 * therefore be called before each row's cells, and only a row's first cell carries its Y part.
 * Each cell is classed by field type as number, date or text, and text goes through QuotedText so
 * it cannot break a record.
 */
#include "dbservices/keldbsylk.h"

#include <QScopedValueRollback>

#include "platform/dataset.h"
#include "platform/dateutils.h"
#include "platform/fields.h"
#include "platform/streams.h"
#include "platform/sysutils.h"

#include <cmath>

namespace ov {

namespace {

enum class CellKind { Number, Date, Text };

CellKind KindOf(TFieldType type) {
  if (IsNumericType(type)) return CellKind::Number;
  return IsDateTimeType(type) ? CellKind::Date : CellKind::Text;
}

const QString kInCellLineFeed = QStringLiteral("\x1b :");

// C0 and C1 control characters and the Unicode line and paragraph separators.
bool IsControl(QChar c) {
  const char16_t u = c.unicode();
  return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
}

// The text between double quotes, escaped so that it stays inside its cell.
QString QuotedText(const QString& text) {
  QString out = QStringLiteral("\"");
  out.reserve(text.size() + 2);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char(';') || c == QLatin1Char('"')) {
      out += c;
      out += c;
    } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      // A CR LF pair counts as one break: "a\r\nb" gives a, one in-cell line feed, then b, not two
      // line feeds.
      if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
      out += kInCellLineFeed;
    } else if (IsControl(c) && c != QLatin1Char('\t')) {
      out += QLatin1Char(' ');
    } else {
      out += c;
    }
  }
  out += QLatin1Char('"');
  return out;
}

// Days since 1 January 1900 plus 2: the spreadsheet's date serial.
QString DateSerial(TDateTime value) { return FloatToStr(value - EncodeDate(1900, 1, 1) + 2); }

class SylkWriter {
 public:
  explicit SylkWriter(TStream& stream) : stream_(stream) {}

  void Line(const QString& text) { stream_.WriteBuffer((text + QStringLiteral("\r\n")).toUtf8()); }

  void StartRow() { ++row_; }

  void Header(int column, const TField& field) {
    Line(QStringLiteral("C;") + Address(column) + QStringLiteral(";K") + QuotedText(field.DisplayLabel()));
  }

  // A null value, and a number that is not finite (NaN, infinite), is an empty cell.
  void Cell(int column, const TField& field) {
    const CellKind kind = KindOf(field.DataType());
    // AsFloat is evaluated only for non-null numeric fields, because of the short-circuit.
    if (field.IsNull() || (kind == CellKind::Number && !std::isfinite(field.AsFloat()))) {
      Line(QStringLiteral("C;") + Address(column));
      return;
    }
    // Number texts and date serials are formatted with '.' as the decimal separator whatever the
    // locale. The previous separator comes back when Cell returns.
    const QScopedValueRollback dot(FormatSettings().DecimalSeparator, QChar(u'.'));
    switch (kind) {
      case CellKind::Number:
        Line(QStringLiteral("C;") + Address(column) + QStringLiteral(";K") + field.AsString());
        break;
      case CellKind::Date: {
        const QString serial = DateSerial(field.AsDateTime());
        // The address goes on the format record, which applies P0, the picture "dd/mm/yyyy"
        // declared at the start. The C record that follows carries no address of its own.
        Line(QStringLiteral("F;P0;") + Address(column));
        Line(QStringLiteral("C;K") + serial);
        break;
      }
      case CellKind::Text:
        Line(QStringLiteral("C;") + Address(column) + QStringLiteral(";K") + QuotedText(field.AsString()));
        break;
    }
  }

 private:
  // "X<column>", preceded by "Y<row>;" on the first cell of a row.
  QString Address(int column) {
    QString prefix;
    // Example: after StartRow sets row_ to 1, Header(1, ...) gives "C;Y1;X1;K..." and Header(2,
    // ...) gives "C;X2;K...".
    if (lastRow_ < row_) {
      prefix = QStringLiteral("Y%1;").arg(row_);
      lastRow_ = row_;
    }
    return prefix + QStringLiteral("X%1").arg(column);
  }

  TStream& stream_;
  int row_ = 0;
  int lastRow_ = 0;
};

}  // namespace

int ExportToSYLK(TDataSet& DataSet, TStream& Stream) {
  int count = 0;
  DataSet.First();
  SylkWriter writer(Stream);
  writer.Line(QStringLiteral("ID;PWXL;N;E"));
  writer.Line(QStringLiteral("P;Pdd/mm/yyyy"));
  const QList<TField*>& fields = DataSet.Fields().List();
  // The title row is row 1, so data rows start at row 2; only data rows add to count.
  writer.StartRow();
  for (int i = 0; i < fields.size(); ++i) writer.Header(i + 1, *fields[i]);
  while (!DataSet.Eof()) {
    ++count;
    writer.StartRow();
    for (int i = 0; i < fields.size(); ++i) writer.Cell(i + 1, *fields[i]);
    DataSet.Next();
  }
  writer.Line(QStringLiteral("E"));
  return count;
}

}  // namespace ov
