// SYLK export of memory datasets: the exact records, nulls, every field kind, empty datasets,
// hostile texts and failures of the stream.
#include "dbservices/keldbsylk.h"

#include "platform/dateutils.h"
#include "platform/exceptions.h"
#include "platform/memdataset.h"
#include "platform/streams.h"
#include "platform/sysutils.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <limits>
#include <utility>

namespace ov {
namespace {

// SetUp installs invariant settings with ',' as the decimal separator and '.' as the thousands
// separator; the expected numbers still use '.', so the export must write its own separator and
// put the global one back.
class SylkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = FormatSettings();
    FormatSettings() = TFormatSettings::Invariant();
    FormatSettings().DecimalSeparator = QLatin1Char(',');
    FormatSettings().ThousandSeparator = QLatin1Char('.');
  }
  // Restores the settings so that later tests see them unchanged.
  void TearDown() override { FormatSettings() = saved_; }

  // Exports the dataset; answers its records (the text split at CR LF, the last one checked
  // for its terminator and dropped).
  QStringList Export(TDataSet& dataSet, int expectedRows) {
    // Checks the row count the export returns, then that the last record ends with CR LF.
    TMemoryStream stream;
    EXPECT_EQ(ExportToSYLK(dataSet, stream), expectedRows);
    const QString text = QString::fromUtf8(stream.Bytes());
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // Splitting at the final CR LF leaves an empty last element, which is dropped.
    lines.removeLast();
    return lines;
  }

 private:
  TFormatSettings saved_;
};

TEST_F(SylkTest, WorkedExample) {
  TMemoryData table;
  table.FieldDefs().Add(QStringLiteral("CODIGO"), ftInteger);
  table.FieldDefs().Add(QStringLiteral("FECHA"), ftDate);
  table.Open();
  table.FieldByName(QStringLiteral("CODIGO"))->SetDisplayLabel(QStringLiteral("Código"));
  table.AppendRecord({7, EncodeDate(2000, 1, 2)});

  // Header, format picture, one title row (Y1) with the display label, then the data row (Y2);
  // only the first cell of a row names Y. The date is preceded by a format record for picture P0
  // and is written as its day number, 36527 for 2000-01-02.
  const QStringList expected{"ID;PWXL;N;E",
                             "P;Pdd/mm/yyyy",
                             "C;Y1;X1;K\"Código\"",
                             "C;X2;K\"FECHA\"",
                             "C;Y2;X1;K7",
                             "F;P0;X2",
                             "C;K36527",
                             "E"};
  EXPECT_EQ(Export(table, 1), expected);
  // The export leaves the dataset at its end.
  EXPECT_TRUE(table.Eof());
  // The decimal separator is back to ',' after the export.
  EXPECT_EQ(FormatSettings().DecimalSeparator, QLatin1Char(','));
}

// One field of each kind: a row of values, then a row of nulls.
TEST_F(SylkTest, EveryFieldKindAndNulls) {
  struct Column {
    const char* name;
    TFieldType type;
    int size;
    QVariant value;
    // Cells are written without the "C;" prefix and without the Y of the row; date kinds take two
    // records, the F format record and then the value.
    QStringList lines;  // the cell of the value row, without the row prefix
  };
  const TDateTime noon = EncodeDateTime(2000, 1, 1, 12, 0, 0, 0);
  // Times and date-times keep the day fraction: 18:00 is 0.75 and noon adds 0.5. The large integer
  // is one a double cannot hold exactly, and must come out digit for digit.
  const QList<Column> columns{
      {"S", ftString, 10, QStringLiteral("texto"), {"X1;K\"texto\""}},
      {"FC", ftFixedChar, 3, QStringLiteral("ab"), {"X2;K\"ab\""}},
      {"W", ftWideString, 10, QStringLiteral("año"), {"X3;K\"año\""}},
      {"SI", ftSmallint, 0, -12, {"X4;K-12"}},
      {"I", ftInteger, 0, 123456, {"X5;K123456"}},
      {"WO", ftWord, 0, 65535, {"X6;K65535"}},
      {"L", ftLargeint, 0, qint64(9007199254740993), {"X7;K9007199254740993"}},
      {"AI", ftAutoInc, 0, 42, {"X8;K42"}},
      {"F", ftFloat, 0, 1234.5, {"X9;K1234.5"}},
      {"C", ftCurrency, 0, 0.25, {"X10;K0.25"}},
      {"BCD", ftBCD, 4, 1234.5678, {"X11;K1234.5678"}},
      {"B", ftBoolean, 0, true, {"X12;K\"True\""}},
      {"D", ftDate, 0, EncodeDate(2000, 1, 1), {"F;P0;X13", "C;K36526"}},
      {"T", ftTime, 0, EncodeTime(18, 0, 0, 0), {"F;P0;X14", "C;K0.75"}},
      {"DT", ftDateTime, 0, noon, {"F;P0;X15", "C;K36526.5"}},
      {"M", ftMemo, 0, QStringLiteral("nota"), {"X16;K\"nota\""}},
      {"BL", ftBlob, 0, QByteArray("raw"), {"X17;K\"raw\""}},
  };
  TMemoryData table;
  for (const Column& c : columns) table.FieldDefs().Add(QString::fromLatin1(c.name), c.type, c.size);
  table.Open();
  table.Append();
  for (const Column& c : columns) table.FieldByName(QString::fromLatin1(c.name))->SetValue(c.value);
  table.Post();
  // An appended and posted record with no values set gives the row of nulls.
  table.Append();
  table.Post();

  // Title row: every field name quoted, with Y1 only on the first cell.
  QStringList expected{"ID;PWXL;N;E", "P;Pdd/mm/yyyy"};
  for (int i = 0; i < columns.size(); ++i) {
    expected << QStringLiteral("C;%1X%2;K\"%3\"")
                    .arg(i == 0 ? QStringLiteral("Y1;") : QString())
                    .arg(i + 1)
                    .arg(QString::fromLatin1(columns[i].name));
  }
  for (int i = 0; i < columns.size(); ++i) {
    QStringList cell = columns[i].lines;
    // A cell that starts with its F record already is a full record; any other cell gets the "C;"
    // prefix.
    const QString prefix = cell[0].startsWith(QLatin1String("F;")) ? QString() : QStringLiteral("C;");
    cell[0] = prefix + cell[0];
    // Position 2 falls just after "C;", so the first cell becomes "C;Y2;X1;...".
    if (i == 0) cell[0].insert(2, QStringLiteral("Y2;"));
    expected << cell;
  }
  // Nulls give cells with an address and no K value.
  for (int i = 0; i < columns.size(); ++i) {
    expected << QStringLiteral("C;%1X%2").arg(i == 0 ? QStringLiteral("Y3;") : QString()).arg(i + 1);
  }
  expected << "E";
  EXPECT_EQ(Export(table, 2), expected);
  EXPECT_EQ(FormatSettings().DecimalSeparator, QLatin1Char(','));
}

// A float that is not a number or infinite gives an empty cell.
TEST_F(SylkTest, NonFiniteNumbersGiveEmptyCells) {
  // NaN and both infinities give cells with an address but no value, while the integer beside them
  // is still written.
  TMemoryData table;
  table.FieldDefs().Add(QStringLiteral("F"), ftFloat);
  table.FieldDefs().Add(QStringLiteral("I"), ftInteger);
  table.Open();
  for (const double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()})
    table.AppendRecord({value, 7});
  table.AppendRecord({1.5, 8});
  const QStringList expected{
      "ID;PWXL;N;E", "P;Pdd/mm/yyyy", "C;Y1;X1;K\"F\"", "C;X2;K\"I\"",  "C;Y2;X1", "C;X2;K7", "C;Y3;X1",
      "C;X2;K7",     "C;Y4;X1",       "C;X2;K7",        "C;Y5;X1;K1.5", "C;X2;K8", "E"};
  EXPECT_EQ(Export(table, 4), expected);
}

// With no records only the header, picture, titles and end record are written, and 0 rows are
// reported.
TEST_F(SylkTest, EmptyDatasetGivesTheTitlesOnly) {
  TMemoryData table;
  table.FieldDefs().Add(QStringLiteral("A"), ftInteger);
  table.FieldDefs().Add(QStringLiteral("B"), ftString, 5);
  table.Open();
  const QStringList expected{"ID;PWXL;N;E", "P;Pdd/mm/yyyy", "C;Y1;X1;K\"A\"", "C;X2;K\"B\"", "E"};
  EXPECT_EQ(Export(table, 0), expected);
}

// The table is left at its last record and the stream at its end; the export must start at the
// first record and append after "before".
TEST_F(SylkTest, StartsFromTheFirstRecordAndKeepsTheStreamPosition) {
  TMemoryData table;
  table.FieldDefs().Add(QStringLiteral("A"), ftInteger);
  table.Open();
  for (int i = 1; i <= 3; ++i) table.AppendRecord({i});
  table.Last();
  TMemoryStream stream(QByteArray("before\r\n"));
  stream.Seek(0, soEnd);
  EXPECT_EQ(ExportToSYLK(table, stream), 3);
  const QStringList lines = QString::fromUtf8(stream.Bytes()).split(QStringLiteral("\r\n"));
  // mid(0, 8) skips the empty element that follows the final CR LF.
  EXPECT_EQ(lines.mid(0, 8), (QStringList{"before", "ID;PWXL;N;E", "P;Pdd/mm/yyyy", "C;Y1;X1;K\"A\"", "C;Y2;X1;K1",
                                          "C;Y3;X1;K2", "C;Y4;X1;K3", "E"}));
}

// Splits a record at every ';' that is not doubled; a doubled one is a ';' of the field.
QStringList RecordFields(const QString& line) {
  // Example: "C;K\"a;;b\"" gives "C" and "K\"a;b\"", because only the lone ';' separates fields.
  QStringList fields{QString()};
  for (qsizetype i = 0; i < line.size(); ++i) {
    if (line[i] != QLatin1Char(';')) {
      fields.last() += line[i];
    } else if (i + 1 < line.size() && line[i + 1] == QLatin1Char(';')) {
      fields.last() += QLatin1Char(';');
      ++i;
    } else {
      fields << QString();
    }
  }
  return fields;
}

// The text of a K"..." field as a spreadsheet reads it.
QString TextValue(const QString& field) {
  EXPECT_TRUE(field.startsWith(QLatin1String("K\"")) && field.endsWith(QLatin1Char('"'))) << field.toStdString();
  QString text = field.mid(2, field.size() - 3);
  EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("(^|[^\"])(\"\")*\"($|[^\"])"))))
      << "a lone quote in " << field.toStdString();
  // Undoes the doubled quotes, then turns the three-character sequence the export writes for a
  // line break back into LF.
  text.replace(QStringLiteral("\"\""), QStringLiteral("\""));
  text.replace(QStringLiteral("\x1b :"), QStringLiteral("\n"));
  return text;
}

// Texts that would end the cell, end the record or start a record of their own if written as
// they are: each stays one cell of one record and reads back as given (line breaks as LF,
// other control characters as blanks).
TEST_F(SylkTest, HostileTextsStayInTheirCell) {
  // Each pair is the text written and the text read back: CR LF, CR and LF all read as LF, while
  // ESC, other C0 and C1 controls, DEL and the Unicode line and paragraph separators read as
  // blanks. An ESC already in the text therefore cannot pass for a line break.
  const std::pair<QString, QString> texts[] = {
      {"a;b", "a;b"},
      {"x\";E1+1", "x\";E1+1"},
      {"\";;\";", "\";;\";"},
      {"\"", "\""},
      {"=cmd|' /C calc'!A0", "=cmd|' /C calc'!A0"},
      {"uno\r\ndos\rtres\ncuatro", "uno\ndos\ntres\ncuatro"},
      {"\r\nC;Y1;X1;EEXEC(\"calc\")\r\nE", "\nC;Y1;X1;EEXEC(\"calc\")\nE"},
      {"esc\x1b :\ttab\x01", "esc  :\ttab "},
      {"c1\u0085x\u009b:\u0080", "c1 x : "},
      {"l\u2028p\u2029e\x7f", "l p e "},
      {";", ";"},
  };
  TMemoryData table;
  table.FieldDefs().Add(QStringLiteral("T"), ftString, 100);
  table.FieldDefs().Add(QStringLiteral("M"), ftMemo);
  table.Open();
  // The title is as hostile as the values, with a ';', a quote and a line break followed by E.
  table.FieldByName(QStringLiteral("T"))->SetDisplayLabel(QStringLiteral("Tí;t\"ulo\r\nE"));
  for (const auto& [text, read] : texts) table.AppendRecord({text, text});

  const QStringList lines = Export(table, int(std::size(texts)));
  // Header, picture and two titles make 4 records; each row adds two cells and the end record adds
  // 1.
  ASSERT_EQ(lines.size(), 4 + 2 * int(std::size(texts)) + 1);
  EXPECT_EQ(lines.last(), "E");
  // lines[2] is the first title, "C;Y1;X1;K...", so it must split into exactly 4 fields.
  const QStringList title = RecordFields(lines[2]);
  ASSERT_EQ(title.size(), 4);
  EXPECT_EQ(TextValue(title[3]), "Tí;t\"ulo\nE");
  for (int r = 0; r < int(std::size(texts)); ++r) {
    for (int c = 0; c < 2; ++c) {
      const QStringList fields = RecordFields(lines[4 + 2 * r + c]);
      // Rows start at Y2 because Y1 holds the titles; the second cell names only its column.
      const QStringList address =
          c == 0 ? QStringList{"C", QStringLiteral("Y%1").arg(r + 2), "X1"} : QStringList{"C", "X2"};
      // Exactly one field after the address shows that no ';' of the text split the record.
      ASSERT_EQ(fields.size(), address.size() + 1) << lines[4 + 2 * r + c].toStdString();
      EXPECT_EQ(fields.mid(0, address.size()), address);
      EXPECT_EQ(TextValue(fields.last()), texts[r].second);
    }
  }
}

// A stream that refuses to grow beyond a limit.
class LimitedStream : public TMemoryStream {
 public:
  explicit LimitedStream(qint64 limit) : limit_(limit) {}
  qint64 Write(const void* buffer, qint64 count) override {
    return Size() + count > limit_ ? 0 : TMemoryStream::Write(buffer, count);
  }

 private:
  qint64 limit_;
};

TEST_F(SylkTest, StreamFailureRestoresTheDecimalSeparator) {
  TMemoryData table;
  table.FieldDefs().Add(QStringLiteral("F"), ftFloat);
  table.Open();
  table.AppendRecord({1.5});
  // The three records shown below take 13 + 15 + 14 = 42 bytes and fit exactly, so the first data
  // record is refused and the export raises EWriteError.
  LimitedStream stream(42);
  EXPECT_THROW(ExportToSYLK(table, stream), EWriteError);
  // The decimal separator is restored even though the export ended by raising.
  EXPECT_EQ(FormatSettings().DecimalSeparator, QLatin1Char(','));
  EXPECT_EQ(stream.Bytes(), QByteArray("ID;PWXL;N;E\r\nP;Pdd/mm/yyyy\r\nC;Y1;X1;K\"F\"\r\n"));
}

}  // namespace
}  // namespace ov
