// Date, text and number conversions.
#include "foundation/kelutils.h"

#include "test_kelutils_capture.h"

#include "platform/exceptions.h"
#include "platform/sysutils.h"

#include <QObject>
#include <QPoint>

#include <gtest/gtest.h>

namespace ov {
namespace {

using test::CapturedTrace;

// Formats a date as year-month-day text, so expected dates read the same whatever ShortDateFormat
// the fixture installs.
QString IsoDateText(TDateTime date) { return FormatDateTime(QStringLiteral("yyyy-mm-dd"), date); }

// Today 10 June 2025 and Spanish-style regional settings.
class ConversionTest : public ::testing::Test {
 protected:
  // FormatSettings() hands out shared global state. The old value is saved before anything is
  // overwritten, so TearDown can put it back exactly. The clock is fixed at noon on 10 June 2025,
  // so that empty text and relative expressions resolve to a known day.
  void SetUp() override {
    saved_ = FormatSettings();
    // The settings start from the invariant ones and change only the short date format and its
    // separator. Dates therefore print as 05/03/2024 in the dump tests below.
    FormatSettings() = TFormatSettings::Invariant();
    FormatSettings().ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    FormatSettings().DateSeparator = QLatin1Char('/');
    // With this clock, empty text in StringToDateTime gives 2025-06-10, and a time-only format
    // takes its date from here.
    SetFoundationClock([] { return EncodeDateTime(2025, 6, 10, 12, 0, 0, 0); });
  }
  // Undoes SetUp in reverse order: the clock function is cleared first, then the saved settings
  // come back. Later tests then see the original global state.
  void TearDown() override {
    SetFoundationClock({});
    FormatSettings() = saved_;
  }
  TFormatSettings saved_;
};

using StringToDateTimeTest = ConversionTest;

// Each text is parsed by its own format. Two-digit years land in the 2000s: "24" gives 2024 and
// "99" gives 2099. A four-digit year such as 1999 is kept. "ddmmyyyy" reads fixed-width fields
// with no separators. Empty text gives today's date from the fixed clock. "1020" with "hhnn" gives
// 10:20:00.000 on the clock's date, so the clock's 12:00 does not leak in.
TEST_F(StringToDateTimeTest, Reads) {
  struct Case {
    const char* text;
    const char* format;
    TDateTime expected;
  };
  const Case cases[] = {
      {"5/3/24", "d/m/y", EncodeDate(2024, 3, 5)},
      {"05032024", "ddmmyyyy", EncodeDate(2024, 3, 5)},
      {"5/3/1999", "d/m/y", EncodeDate(1999, 3, 5)},
      {"5/3/99", "d/m/y", EncodeDate(2099, 3, 5)},
      {"", "d/m/y", EncodeDate(2025, 6, 10)},
      {"2024-03-05 10:20:30.400", "y-m-d h:n:s.z", EncodeDateTime(2024, 3, 5, 10, 20, 30, 400)},
      {"1020", "hhnn", EncodeDateTime(2025, 6, 10, 10, 20, 0, 0)},
  };
  // TDateTime is compared as a double. The input text is streamed so that a failing case can be
  // identified.
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(StringToDateTime(QString::fromUtf8(c.text), QString::fromUtf8(c.format)), c.expected) << c.text;
}

// Every pair must throw an Exception whose message embeds both the format and the text. The cases
// cover a wrong separator, an oversized day field, 31 February, a letter in a number, an extra
// field, a format with fewer fields than the text, hour 25, an empty day and a missing year.
TEST_F(StringToDateTimeTest, MismatchRaises) {
  const char* const cases[][2] = {
      {"5-3-24", "d/m/y"}, {"12345/1/2000", "d/m/y"}, {"31/2/2024", "d/m/y"},
      {"a/3/24", "d/m/y"}, {"5/3/24/1", "d/m/y"},     {"5/3/24", "d/m"},
      {"25:00", "h:n"},    {"/3/24", "d/m/y"},        {"5/3", "d/m/y"},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf8(c[0]);
    const QString format = QString::fromUtf8(c[1]);
    try {
      StringToDateTime(text, format);
      // Reached only when StringToDateTime returned without throwing.
      ADD_FAILURE() << c[0];
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("StringToDateTime: el formato ") + format + QStringLiteral(" y la fecha ") +
                                 text + QStringLiteral(" no coinciden."));
    }
  }
}

using EvaluateDateExpressionTest = ConversionTest;

// Inside FE(...), fields are separated by "/" and read as day/month/year. A signed field shifts
// the base, an unsigned one replaces the value, and an empty one keeps it. From 15 May 2024,
// "FE(+20)" gives 4 June, "FE(1/+1)" gives 1 June, and "FE(+1/-1/+0)" gives 16 April. Day overflow
// is clamped: 31 March plus one month gives 30 April, and minus 13 months gives 28 February 2023.
// Lower case, inner blanks and a missing ")" are all accepted.
TEST_F(EvaluateDateExpressionTest, RelativeToBase) {
  struct Case {
    TDateTime base;
    const char* expr;
    const char* result;
  };
  const TDateTime may15 = EncodeDate(2024, 5, 15);
  const TDateTime mar31 = EncodeDate(2024, 3, 31);
  const Case cases[] = {
      {may15, "FE", "2024-05-15"},           {may15, "FE()", "2024-05-15"},
      {may15, "fe(-1)", "2024-05-14"},       {may15, "FE(1)", "2024-05-01"},
      {may15, "FE(1/+1)", "2024-06-01"},     {may15, "FE(/-1)", "2024-04-15"},
      {may15, "FE(31/12)", "2024-12-31"},    {may15, "FE(1/1/+1)", "2025-01-01"},
      {may15, "FE(+1/-1/+0)", "2024-04-16"}, {may15, "FE( 2 / 3 / 2020 )", "2020-03-02"},
      {may15, "FE(//-1)", "2023-05-15"},     {may15, "FE(+20)", "2024-06-04"},
      {may15, "FE(1", "2024-05-01"},         {mar31, "FE(/+1)", "2024-04-30"},
      {mar31, "FE(31/+1)", "2024-04-30"},    {mar31, "FE(/-13)", "2023-02-28"},
  };
  for (const Case& c : cases) {
    // The out-parameter starts at zero, so the second check proves the resolved date is written
    // back and not just returned as text.
    TDateTime date = 0;
    EXPECT_EQ(EvaluateDateExpression(QString::fromUtf8(c.expr), date, c.base), QString::fromUtf8(c.result)) << c.expr;
    EXPECT_EQ(IsoDateText(date), QString::fromUtf8(c.result)) << c.expr;
  }
}

// Plain d/m/yy text without FE is also parsed, and "69" becomes 2069. Text that is not a valid
// date, whether letters or 31 February, comes back unchanged. Setting date to 7 beforehand shows
// that the out-parameter is left alone in those cases.
TEST_F(EvaluateDateExpressionTest, DayMonthYearAndOtherTexts) {
  TDateTime date = 7;
  EXPECT_EQ(EvaluateDateExpression(QStringLiteral("7/8/69"), date, 0), QStringLiteral("2069-08-07"));
  EXPECT_DOUBLE_EQ(date, EncodeDate(2069, 8, 7));
  date = 7;
  EXPECT_EQ(EvaluateDateExpression(QStringLiteral("abc"), date, 0), QStringLiteral("abc"));
  EXPECT_EQ(EvaluateDateExpression(QStringLiteral("31/2/2024"), date, 0), QStringLiteral("31/2/2024"));
  EXPECT_DOUBLE_EQ(date, 7);
}

// Inside FE(...), an impossible day, a non-numeric field or a non-numeric offset raises
// EConvertError instead of returning the text unchanged.
TEST_F(EvaluateDateExpressionTest, BadExpressionsRaiseConversionErrors) {
  TDateTime date;
  const TDateTime base = EncodeDate(2024, 5, 15);
  EXPECT_THROW(EvaluateDateExpression(QStringLiteral("FE(31/02)"), date, base), EConvertError);
  EXPECT_THROW(EvaluateDateExpression(QStringLiteral("FE(x)"), date, base), EConvertError);
  EXPECT_THROW(EvaluateDateExpression(QStringLiteral("FE(1/+a)"), date, base), EConvertError);
}

// With iso set, d/m/y becomes yyyy-mm-dd with zero padding, so "7/8/5" gives "0005-08-07".
// Two-digit years split between 69 and 70: 69 gives 2069 and 70 gives 1970, unlike
// StringToDateTime, where 99 gave 2099. The calendar is not checked, so 31/02/2020 becomes
// "2020-02-31". With iso false, day and month are swapped and each keeps its own digits.
TEST(ConvertDMYDate, Forms) {
  struct Case {
    const char* text;
    bool iso;
    const char* result;
  };
  const Case cases[] = {
      {"7/8/69", true, "2069-08-07"},        {"7/8/70", true, "1970-08-07"},     {"7/8/2070", true, "2070-08-07"},
      {"x/8/70", true, "***FECHA ERROR***"}, {"31/02/2020", true, "2020-02-31"}, {"7/8/5", true, "0005-08-07"},
      {"7/8", true, "***FECHA ERROR***"},    {"7/8/70", false, "8/7/70"},        {"07/08/2024", false, "08/07/2024"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ConvertDMYDate(QString::fromUtf8(c.text), c.iso), QString::fromUtf8(c.result)) << c.text;
}

using ConvertQuotedDatesTest = ConversionTest;

// Only quoted literals that hold a whole d/m/y date are rewritten; a trailing % may follow the
// date, but a leading one stops the rewrite. A slash outside quotes, a two-part date, an unclosed
// quote and the impossible 31/02/2024 are all left as they are, although ConvertDMYDate alone
// would convert that last one. With iso false, day and month are swapped instead.
TEST_F(ConvertQuotedDatesTest, RewritesQuotedDates) {
  struct Case {
    const char* sql;
    bool iso;
    const char* result;
  };
  const Case cases[] = {
      {"WHERE F >= '01/02/2024'", true, "WHERE F >= '2024-02-01'"},
      {"N LIKE '01/02/2024%'", true, "N LIKE '2024-02-01%'"},
      {"X = 'abc/d'", true, "X = 'abc/d'"},
      {"F BETWEEN '1/2/24' AND '3/4/24'", true, "F BETWEEN '2024-02-01' AND '2024-04-03'"},
      {"F = '1/2/24'", false, "F = '2/1/24'"},
      {"A / 2 = '31/02/2024'", true, "A / 2 = '31/02/2024'"},
      {"X = '01/02'", true, "X = '01/02'"},
      {"N LIKE '%1/2/2024'", true, "N LIKE '%1/2/2024'"},
      {"F = '01/02/2024", true, "F = '01/02/2024"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ConvertQuotedDates(QString::fromUtf8(c.sql), c.iso), QString::fromUtf8(c.result)) << c.sql;
}

TEST_F(ConvertQuotedDatesTest, LongStatementKeepsAllItsText) {
  // Forty repeats make a 400-character tail, and the whole of it must follow the converted date
  // unchanged.
  const QString tail = QStringLiteral(" AND X = 1").repeated(40);
  EXPECT_EQ(ConvertQuotedDates(QStringLiteral("F = '01/02/2024'") + tail, true),
            QStringLiteral("F = '2024-02-01'") + tail);
}

// Arguments are the bytes, a replacement, a fold flag and a UTF-8 flag. Folding maps accented
// letters to their plain form. Characters that cannot be folded become the replacement, or are
// dropped when the replacement is empty. The emoji yields one "?", so the replacement is applied
// per character and not per UTF-16 unit. With utf8 false each byte is taken as one character. An
// embedded NUL ends the text, so "ab\0cd" gives "ab".
TEST(StringToASCII, FoldsAndReplaces) {
  struct Case {
    QByteArray text;
    const char* replacement;
    bool fold;
    bool utf8;
    const char* result;
  };
  const Case cases[] = {
      {QStringLiteral("Año Ñu").toUtf8(), "", true, true, "Ano Nu"},
      {QStringLiteral("a€b").toUtf8(), "", true, true, "ab"},
      {QStringLiteral("a€b").toUtf8(), "?", true, true, "a?b"},
      {QStringLiteral("áÁéÉíÍóÓúÚüÜñÑ").toUtf8(), "", true, true, "aAeEiIoOuUuUnN"},
      {QStringLiteral("Año").toUtf8(), "_", false, true, "A_o"},
      {QStringLiteral("a😀b").toUtf8(), "?", true, true, "a?b"},
      {QByteArray("A\xF1o \xC9", 5), "", true, false, "Ano E"},
      {QByteArray("A\xF1o\x80", 4), "?", false, false, "A?o?"},
      {QByteArray("ab\0cd", 5), "", true, true, "ab"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StringToASCII(c.text, QString::fromUtf8(c.replacement), c.fold, c.utf8), QString::fromUtf8(c.result))
        << c.result;
  // The three-argument call with a QString folds as well, turning "Camión" into "Camion".
  EXPECT_EQ(StringToASCII(QStringLiteral("Camión"), QString(), true), QStringLiteral("Camion"));
}

// Conversion stops before the first invalid sequence and returns only the text before it. A
// warning gives the 1-based byte position and a window of text with the bad bytes replaced. In the
// second case the bad byte is number 21, and the window runs from byte 10 to byte 29. Overlong,
// surrogate and truncated sequences all count as invalid.
TEST(StringToASCII, InvalidUtf8StopsAndWarns) {
  struct Case {
    QByteArray text;
    const char* result;
    const char* logged;
  };
  const Case cases[] = {
      {QByteArray("ab\xFF"
                  "cd"),
       "ab",
       "StringToASCII non UTF-8 found at 3 ab\xEF\xBF\xBD"
       "cd\r\n"},
      {QByteArray("0123456789abcdefghij\xC3(xyz0123456789"), "0123456789abcdefghij",
       "StringToASCII non UTF-8 found at 21 9abcdefghij\xEF\xBF\xBD(xyz0123\r\n"},
      {QByteArray("a\xC0\x80"), "a", "found at 2 "},
      {QByteArray("a\xED\xA0\x80"), "a", "found at 2 "},
      {QByteArray("a\xE2\x82"), "a", "found at 2 "},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case keeps every log limited to one call, and its destructor turns
    // tracing off again.
    CapturedTrace trace;
    EXPECT_EQ(StringToASCII(c.text, QString(), true, true), QString::fromUtf8(c.result));
    EXPECT_TRUE(trace.Text().contains(QStringLiteral("(warning): ")));
    EXPECT_TRUE(trace.Text().contains(QString::fromUtf8(c.logged))) << trace.Text().toStdString();
  }
}

// Each byte becomes two upper-case hex digits. A line holds the given width rounded down to whole
// bytes, so width 5 holds two bytes. "\r\n" follows each full line, which is why "ABCD" at width 5
// ends with a break and "ABC" at width 4 does not. At width 1 no byte fits, and no breaks appear
// at all.
TEST(StrToHexDump, Lines) {
  struct Case {
    QByteArray bytes;
    int width;
    const char* result;
  };
  const Case cases[] = {
      {"AB", 2, "41\r\n42\r\n"},
      {"ABC", 80, "414243"},
      {"ABC", 4, "4142\r\n43"},
      {"ABCD", 5, "4142\r\n4344\r\n"},
      {QByteArray("\0\xFF", 2), 80, "00FF"},
      {"AB", 1, "4142"},
      {"", 80, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToHexDump(c.bytes, c.width), QString::fromUtf8(c.result)) << c.result;
}

using VarToDebugStrTest = ConversionTest;

// Invalid and null variants get markers, and numbers and booleans print plainly. Strings and byte
// arrays carry "(String) " unless noTag is set. CR, LF and TAB print as 0x0D, 0x0A and 0x09. Text
// longer than 120 characters is cut: 130 characters gives 120 plus "...(10 more)". A list prints
// its bounds, with [0, -1] when empty, and its elements stay tagged even with noTag. The date
// follows the fixture's dd/mm/yyyy.
TEST_F(VarToDebugStrTest, Dumps) {
  // Lives for the whole loop, so the pointer held in its variant stays valid.
  QObject object;
  const QString long130 = QString(130, QLatin1Char('a'));
  struct Case {
    QVariant value;
    bool noTag;
    QString result;
  };
  const Case cases[] = {
      {QVariant(), false, QStringLiteral("<unassigned>")},
      {QVariant::fromValue(nullptr), false, QStringLiteral("<null>")},
      {QVariant(QMetaType(QMetaType::Int)), false, QStringLiteral("<null>")},
      {QVariant(42), false, QStringLiteral("42")},
      {QVariant(qint64(-1234567890123)), false, QStringLiteral("-1234567890123")},
      {QVariant(quint32(4000000000u)), false, QStringLiteral("4000000000")},
      {QVariant(true), false, QStringLiteral("True")},
      {QVariant(1.5), false, QStringLiteral("1.5")},
      {QVariant(QStringLiteral("abc")), false, QStringLiteral("(String) abc")},
      {QVariant(QStringLiteral("abc")), true, QStringLiteral("abc")},
      {QVariant(QString()), false, QStringLiteral("(String) ")},
      {QVariant(QStringLiteral("a\r\nb\tc")), false, QStringLiteral("(String) a0x0D0x0Ab0x09c")},
      {QVariant(long130), true, QString(120, QLatin1Char('a')) + QStringLiteral("...(10 more)")},
      {QVariant(QByteArray("xy")), false, QStringLiteral("(String) xy")},
      {QVariant(QDate(2024, 3, 5)), false, QStringLiteral("05/03/2024")},
      {QVariant(QVariantList{1, QStringLiteral("x")}), true,
       QStringLiteral("Array: [0, 1]\r\n[0]: 1\t[1]: (String) x")},
      {QVariant(QVariantList{}), false, QStringLiteral("Array: [0, -1]\r\n")},
      {QVariant::fromValue(&object), false, QStringLiteral("<OLE interface>")},
      {QVariant(QPoint(1, 2)), false, QStringLiteral("<unknown type (%1)>").arg(QMetaType::QPoint)},
  };
  for (const Case& c : cases) EXPECT_EQ(VarToDebugStr(c.value, c.noTag), c.result) << c.result.toStdString();
}

// Accepts an optional sign with decimal digits, or $-prefixed hex. A trailing blank, a decimal
// point or empty text is rejected. The range stops at 2147483647: one more is refused.
TEST(IsNumber, Texts) {
  const std::pair<const char*, bool> cases[] = {
      {"12", true},   {"-7", true}, {"+7", true},         {"$1F", true},         {"3 ", false},
      {"1.5", false}, {"", false},  {"2147483647", true}, {"2147483648", false}, {"x", false},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(IsNumber(QString::fromUtf8(text)), number) << text;
}

// Removes a final run of digits together with the separator before it, where the separator is any
// character of the second argument; blanks before the separator go too, so "A _12" gives "A". Text
// after the last separator that is not all digits, a separator with no digits, or digits with no
// separator leaves the name as it is.
TEST(StripNumericSuffix, Names) {
  const char* const cases[][3] = {
      {"FormClientes_2", "_", "FormClientes"},
      {"Form_Clientes", "_", "Form_Clientes"},
      {"Form_", "_", "Form_"},
      {"A _12", "_", "A"},
      {"a_b-3", "_-", "a_b"},
      {"a-3_x", "_-", "a-3_x"},
      {"Form2", "_", "Form2"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StripNumericSuffix(QString::fromUtf8(c[0]), QString::fromUtf8(c[1])), QString::fromUtf8(c[2]));
}

// The digit count comes first, then the value. 1.23456 at four digits gives 1.2346, 12.345678 at
// two gives 12.35, and 1.005 at two gives 1.0. A count of -1 turns 5.5 into 5.
TEST(RoundDecimals, TiesToEven) {
  struct Case {
    int digits;
    double x;
    double result;
  };
  const Case cases[] = {
      {0, 2.5, 2},          {0, 3.5, 3},   {1, 0.25, 0.2}, {1, 0.75, 0.8}, {2, 1.005, 1.0},
      {4, 1.23456, 1.2346}, {0, -2.5, -2}, {0, 2.6, 3},    {-1, 5.5, 5},   {2, 12.345678, 12.35},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(RoundDecimals(c.digits, c.x), c.result) << c.x;
}

}  // namespace
}  // namespace ov
