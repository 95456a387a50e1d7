// Format, number conversions and text routines.
#include "platform/dateutils.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"
#include "test_core_print.h"
#include "testscopes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ov;

namespace {

TFormatSettings Spanish() {
  TFormatSettings fs = TFormatSettings::Invariant();
  fs.DecimalSeparator = QLatin1Char(',');
  fs.ThousandSeparator = QLatin1Char('.');
  return fs;
}

// The settings_ member builds a FormatSettingsScope from the invariant settings, and the expected
// texts below rely on it, for example "1,234,567.89" for %n uses '.' for decimals and ',' for
// thousands.
class SysUtilsTest : public ::testing::Test {
 protected:
  ov::test::FormatSettingsScope settings_{TFormatSettings::Invariant()};
};

// Each case gives a format, its arguments and the exact output. "%.6d" pads the digits to six and
// puts the sign in front, so -42 gives "-000042". "%x" prints as many hex digits as the argument's
// own type needs: an int -1 gives 8 F's and a qint64 -1 gives 16. "%.0f" rounds -2.5 half away
// from zero to "-3". "%1:s" picks the argument by its zero-based index. "%*d" takes the width from
// the next argument, so {4, 3} prints 3 in four columns.
TEST_F(SysUtilsTest, FormatDirectives) {
  struct Case {
    const char* fmt;
    QVariantList args;
    const char* expected;
  } cases[] = {
      {"%s-%s", {QStringLiteral("a"), QStringLiteral("b")}, "a-b"},
      {"%d", {42}, "42"},
      {"%.6d", {42}, "000042"},
      {"%.6d", {-42}, "-000042"},
      {"%5d|%-5d|", {7, 7}, "    7|7    |"},
      {"%.8x", {255}, "000000FF"},
      {"%x", {-1}, "FFFFFFFF"},
      {"%x", {qint64(-1)}, "FFFFFFFFFFFFFFFF"},
      {"%u", {-1}, "4294967295"},
      {"%f", {1.005}, "1.01"},  // 15 significant digits first, then half away from zero
      {"%.2f", {0.125}, "0.13"},
      {"%.0f", {-2.5}, "-3"},
      {"%.3f", {2.5}, "2.500"},
      {"%g", {0.1}, "0.1"},
      {"%g", {1e20}, "1E20"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%e", {1234.5}, "1.23450000000000E+003"},
      {"%.2s", {QStringLiteral("abc")}, "ab"},
      {"%1:s %0:s", {QStringLiteral("x"), QStringLiteral("y")}, "y x"},
      {"%*d", {4, 3}, "   3"},
      {"100%%", {}, "100%"},
      {"%d", {qint64(9007199254740993)}, "9007199254740993"},
  };
  // The format string goes into the failure message, so a failing row can be identified.
  for (const Case& c : cases)
    EXPECT_EQ(Format(QString::fromUtf8(c.fmt), c.args), QString::fromUtf8(c.expected)) << c.fmt;
}

TEST_F(SysUtilsTest, FormatVariadicAndSeparator) {
  // The variadic overload takes plain arguments. The list overload also accepts explicit settings,
  // and the Spanish comma separator gives "1,50" while the global settings stay invariant.
  EXPECT_EQ(Format("%s tiene %d filas", "T", 3), QStringLiteral("T tiene 3 filas"));
  EXPECT_EQ(Format("%.2f", QVariantList{1.5}, Spanish()), QStringLiteral("1,50"));
}

// The formats and arguments pair up by index, and each pair has the wrong kind of argument. %f
// with the text "1.0" must fail, so a numeric-looking string is not parsed for a float directive.
TEST_F(SysUtilsTest, FormatMismatchRaisesConversionError) {
  const char* bad[] = {"%d", "%s", "%f"};
  const QVariantList args[] = {{QStringLiteral("x")}, {1}, {QStringLiteral("1.0")}};
  for (int i = 0; i < 3; ++i) {
    try {
      Format(QString::fromUtf8(bad[i]), args[i]);
      // This line is reached only if Format returns normally, which makes the row fail.
      FAIL() << bad[i];
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Format '%1' invalid or incompatible with argument").arg(bad[i]));
    }
  }
  // Too few arguments and a lone '%' at the end raise the same EConvertError class as a type
  // mismatch.
  EXPECT_THROW(Format("%s %s", "only one"), EConvertError);
  EXPECT_THROW(Format("%", QVariantList{}), EConvertError);
}

// Widths, precisions and indexes of any length are read without overflow; a width or precision
// above 4096 is refused rather than allocated.
TEST_F(SysUtilsTest, FormatHugeWidthsAreRefused) {
  // 4096 is the largest accepted value, whether it is written as a width, as a '.' precision or
  // given through '*'. The output length equals it exactly.
  EXPECT_EQ(Format("%4096d", QVariantList{7}).size(), 4096);
  EXPECT_EQ(Format("%.4096d", QVariantList{7}).size(), 4096);
  EXPECT_EQ(Format("%*d", QVariantList{4096, 7}).size(), 4096);
  // A negative '*' width of -5 adds no padding at all, so the result is "7|" and not a
  // left-justified five-column field.
  EXPECT_EQ(Format("%*d|", QVariantList{-5, 7}), QStringLiteral("7|"));
  EXPECT_EQ(Format("%1:s%0:s", QVariantList{"a", "b"}), QStringLiteral("ba"));
  // Each entry goes past 4096 or would overflow when read. There are digit runs too long for 32 or
  // 64 bits, the index 4294967296, which wraps to 0 in 32 bits, and '*' arguments such as
  // 4294967296 + 2, which would truncate to 2. All of them must throw instead of wrapping or
  // allocating.
  const std::pair<const char*, QVariantList> hostile[] = {
      {"%4097d", {7}},
      {"%.4097d", {7}},
      {"%999999999d", {7}},
      {"%99999999999999999999d", {7}},
      {"%.99999999999999999999s", {"x"}},
      {"%99999999999:d", {7}},
      {"%4294967296:d", {7}},
      {"%*d", {100000, 7}},
      {"%*d", {qint64(5000000000), 7}},
      {"%.*f", {qint64(4294967296 + 2), 1.5}},
      {"%*s", {qint64(std::numeric_limits<qint64>::max()), "x"}},
  };
  for (const auto& [fmt, args] : hostile) {
    SCOPED_TRACE(fmt);
    EXPECT_THROW(Format(QString::fromUtf8(fmt), args), EConvertError);
  }
}

// '$' and "0x" mark hex. "$FFFFFFFF" fits in 32 bits and reads as the bit pattern -1, while
// "$1FFFFFFFF" needs 33 bits and fails. Decimal text gets no such wrap, so 2147483648 fails.
// Leading spaces are accepted but trailing spaces are not.
TEST_F(SysUtilsTest, IntegerParsing) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"123", true, 123},
      {"-17", true, -17},
      {"+5", true, 5},
      {"  42", true, 42},
      {"$FF", true, 255},
      {"$ff", true, 255},
      {"0x10", true, 16},
      {"-$10", true, -16},
      {"$FFFFFFFF", true, -1},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT_MIN},
      {"2147483648", false, 0},
      {"", false, 0},
      {"12a", false, 0},
      {"42 ", false, 0},
      {"1.5", false, 0},
      {"$", false, 0},
      {"$1FFFFFFFF", false, 0},
      {"-", false, 0},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    // The value is reset for each row, so a failed parse cannot pass by reusing an earlier value.
    int value = 0;
    EXPECT_EQ(TryStrToInt(text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
      // StrToInt must agree with TryStrToInt on success. On failure StrToInt throws, and
      // StrToIntDef returns the default -7 instead.
      EXPECT_EQ(StrToInt(text), c.value);
    } else {
      EXPECT_THROW(StrToInt(text), EConvertError) << c.text;
      EXPECT_EQ(StrToIntDef(text, -7), -7);
    }
  }
}

// The integer error message is Spanish and quotes the rejected text. The 64-bit parser takes the
// exact qint64 limits, reads 16 hex F's as -1 and refuses one past the maximum.
TEST_F(SysUtilsTest, IntegerErrorMessageAndInt64) {
  try {
    StrToInt("abc");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("'abc' no es un número entero válido"));
  }
  EXPECT_EQ(StrToInt64("9223372036854775807"), std::numeric_limits<qint64>::max());
  EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<qint64>::min());
  EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
  EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
  // IntToHex pads to the requested digit count with upper-case digits.
  EXPECT_EQ(IntToHex(255, 4), QStringLiteral("00FF"));
  EXPECT_EQ(IntToStr(-12), QStringLiteral("-12"));
}

// FloatToStr keeps 15 significant digits, so 0.1 + 0.2 prints as "0.3" and 1/3 as fifteen 3s. The
// 15-digit 123456789012345 stays fixed, but 1e15 needs 16 digits and switches to "1E15". Small
// values stay fixed down to 0.0001, and 0.00001 becomes "1E-5", with no '+' and no exponent
// padding.
TEST_F(SysUtilsTest, FloatToStrGeneral) {
  struct Case {
    double value;
    const char* expected;
  } cases[] = {
      {0, "0"},
      {1.5, "1.5"},
      {-2.25, "-2.25"},
      {0.1 + 0.2, "0.3"},
      {1e15, "1E15"},
      {123456789012345.0, "123456789012345"},
      {1e20, "1E20"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {0.0025, "0.0025"},
      {1.0 / 3, "0.333333333333333"},
      {-1.5e-7, "-1.5E-7"},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.value), QString::fromUtf8(c.expected));
  EXPECT_EQ(FloatToStr(1.5, Spanish()), QStringLiteral("1,5"));
  // NaN is printed as "NAN" and is not formatted as a number.
  EXPECT_EQ(FloatToStr(std::nan("")), QStringLiteral("NAN"));
}

TEST_F(SysUtilsTest, FloatToStrFFormats) {
  // The arguments are value, format, precision (significant digits) and digits. -0.004 rounds to
  // zero and prints "0.00" without a minus sign. A precision of 3 first cuts 1.23456789 to 1.23,
  // and then 5 digits pads it to "1.23000". For ffExponent, 4 significant digits give 1.235 and
  // digits 2 sets the exponent's minimum width, giving "E+03".
  EXPECT_EQ(FloatToStrF(1234.5678, ffFixed, 15, 2), QStringLiteral("1234.57"));
  EXPECT_EQ(FloatToStrF(1234.5678, ffNumber, 15, 1), QStringLiteral("1,234.6"));
  EXPECT_EQ(FloatToStrF(-0.004, ffFixed, 15, 2), QStringLiteral("0.00"));
  EXPECT_EQ(FloatToStrF(0.25, ffFixed, 15, 5), QStringLiteral("0.25000"));
  EXPECT_EQ(FloatToStrF(1.23456789, ffFixed, 3, 5), QStringLiteral("1.23000"));
  EXPECT_EQ(FloatToStrF(1234.5, ffExponent, 4, 2), QStringLiteral("1.235E+03"));
}

// Surrounding spaces are accepted here, unlike for integers. A leading or trailing decimal point
// is also accepted. Under the invariant settings a comma is refused both as a decimal separator
// and as a thousands separator.
TEST_F(SysUtilsTest, FloatParsing) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"1.5", true, 1.5},  {" -2.25 ", true, -2.25}, {"1e3", true, 1000}, {"1.5E-2", true, 0.015},
      {".5", true, 0.5},   {"5.", true, 5},          {"1,5", false, 0},   {"", false, 0},
      {"1.2.3", false, 0}, {"abc", false, 0},        {"1e", false, 0},    {"1,000", false, 0},
  };
  for (const Case& c : cases) {
    double value = 0;
    EXPECT_EQ(TryStrToFloat(QString::fromUtf8(c.text), value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
  }
  // With the Spanish settings the comma is the decimal separator, and the dot is refused even
  // though it is the thousands separator there.
  EXPECT_DOUBLE_EQ(StrToFloat("1,5", Spanish()), 1.5);
  EXPECT_THROW(StrToFloat("1.5", Spanish()), EConvertError);
  try {
    StrToFloat("x");
    FAIL();
  } catch (const EConvertError& e) {
    // The float message differs from the integer one ("número válido" against "número entero
    // válido").
    EXPECT_EQ(e.Message(), QStringLiteral("'x' no es un número válido"));
  }
}

// Writing with 15 digits and reading back must land within a relative 1e-14 of the value. The
// tolerance scales with |v|, and none of these values is zero.
TEST_F(SysUtilsTest, FloatTextRoundTrips) {
  const double values[] = {0.1, 1.0 / 3, 123456.789, -9.87654321e-5, 1e100, 2.5e-300};
  for (double v : values) {
    const double back = StrToFloat(FloatToStr(v));
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << v;
  }
}

// Currency is a qint64 holding ten-thousandths, so "1.23" is 12300. The qint64 maximum divided by
// 10000 is 922337203685477.5807, and one more ten-thousandth throws. A fifth decimal rounds half
// to even: 0.00005 is 0.5 units and gives 0, 0.00015 is 1.5 units and gives 2, and 0.000051 is
// above half and gives 1.
TEST_F(SysUtilsTest, Currency) {
  EXPECT_EQ(StrToCurr("1.23"), 12300);
  EXPECT_EQ(StrToCurr("-0.0025"), -25);
  EXPECT_EQ(StrToCurr("922337203685477.5807"), std::numeric_limits<qint64>::max());
  EXPECT_THROW(StrToCurr("922337203685477.5808"), EConvertError);
  EXPECT_EQ(StrToCurr("0.00005"), 0);  // half to even
  EXPECT_EQ(StrToCurr("0.00015"), 2);
  EXPECT_EQ(StrToCurr("0.000051"), 1);
  EXPECT_EQ(StrToCurr("1,5", Spanish()), 15000);
  EXPECT_THROW(StrToCurr("abc"), EConvertError);
  // CurrToStr drops trailing zeros, so 50000 units (5.0000) print as "5".
  EXPECT_EQ(CurrToStr(12300), QStringLiteral("1.23"));
  EXPECT_EQ(CurrToStr(-25), QStringLiteral("-0.0025"));
  EXPECT_EQ(CurrToStr(50000), QStringLiteral("5"));
  EXPECT_EQ(CurrToStr(15000, Spanish()), QStringLiteral("1,5"));
  // 12345678 units is 1234.5678, which ffNumber with 2 digits groups and rounds to "1,234.57".
  // DoubleToCurr scales 1.23456 to 12345.6 units and rounds it to 12346.
  EXPECT_EQ(CurrToStrF(12345678, ffNumber, 2), QStringLiteral("1,234.57"));
  EXPECT_EQ(DoubleToCurr(1.23456), 12346);
  EXPECT_DOUBLE_EQ(CurrToDouble(12345), 1.2345);
}

// In these pictures '0' forces a digit, '#' writes one only if needed, ',' turns on grouping,
// quotes hold literal text and ';' separates the positive, negative and zero sections. The
// negative section prints the absolute value, as in "(3.50)". An empty negative section in
// "0.00;;'cero'" still lets the zero section apply. -0.4 with "0" rounds to zero and prints no
// sign. An empty picture falls back to the general form.
TEST_F(SysUtilsTest, FormatFloatPictures) {
  struct Case {
    const char* format;
    double value;
    const char* expected;
  } cases[] = {
      {"0.00", 3.14159, "3.14"},
      {"#,##0.00", 1234567.5, "1,234,567.50"},
      {"#,##0", -1234.4, "-1,234"},
      {"0.##", 2.5, "2.5"},
      {"0.##", 2, "2"},
      {"000", 7, "007"},
      {"#.##", 0.5, ".5"},
      {"0.00;(0.00)", -3.5, "(3.50)"},
      {"0.00;;'cero'", 0, "cero"},
      {"0.00E+00", 12345, "1.23E+04"},
      {"'Total: '0", 9, "Total: 9"},
      {"0", -0.4, "0"},
      {"", 1.5, "1.5"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatFloat(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.expected)) << c.format;
  // Grouping and the decimal point take their characters from the passed settings, which gives
  // "1.234,50".
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, Spanish()), QStringLiteral("1.234,50"));
}

// DecodeUtf8 reads from the given offset, stores the code point and returns the number of bytes
// used, or 0 when the sequence is refused.
TEST_F(SysUtilsTest, DecodeUtf8TakesOnlyWellFormedShortestSequences) {
  struct Caso {
    QByteArray bytes;
    int length;
    char32_t code;
  };
  const Caso casos[] = {
      {"\xC3\xB1", 2, 0xF1},             // ñ
      {"\xE2\x82\xAC", 3, 0x20AC},       // €
      {"\xF0\x9F\x98\x80", 4, 0x1F600},  // beyond the basic plane
      {"\xC0\xAF", 0, 0},                // overlong "/"
      {"\xE0\x80\xAF", 0, 0},            // overlong in three bytes
      {"\xED\xA0\x80", 0, 0},            // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},        // beyond U+10FFFF
      {"\xE2\x82", 0, 0},                // cut short
      {"\xC3\x41", 0, 0},                // no continuation
      {"\xB1", 0, 0},                    // a continuation alone
      {"\xF1", 0, 0},                    // Latin-1 ñ, not UTF-8
  };
  for (const Caso& caso : casos) {
    // The hex of the input bytes labels each failing row.
    SCOPED_TRACE(caso.bytes.toHex().toStdString());
    char32_t code = 0;
    const int length = DecodeUtf8(caso.bytes, 0, code);
    EXPECT_EQ(length, caso.length);
    // The decoded code point is checked only for accepted sequences, because nothing is expected
    // of it after a refusal.
    if (length > 0) {
      EXPECT_EQ(code, caso.code);
    }
  }
}

TEST_F(SysUtilsTest, TrimAndCase) {
  // Trim also strips control characters such as \x01, and all-blank input gives a null QString.
  // UpperCase and LowerCase change only ASCII letters, while the Ansi variant also changes ñ and
  // é.
  EXPECT_EQ(Trim(QStringLiteral("\t  a b \r\n\x01")), QStringLiteral("a b"));
  EXPECT_EQ(TrimLeft(QStringLiteral("  x ")), QStringLiteral("x "));
  EXPECT_EQ(TrimRight(QStringLiteral("  x \n")), QStringLiteral("  x"));
  EXPECT_EQ(Trim(QStringLiteral(" \t ")), QString());
  EXPECT_EQ(UpperCase(QStringLiteral("añoé")), QStringLiteral("AñOé"));
  EXPECT_EQ(AnsiUpperCase(QStringLiteral("añoé")), QStringLiteral("AÑOÉ"));
  EXPECT_EQ(LowerCase(QStringLiteral("ÑAB")), QStringLiteral("Ñab"));
  // CompareText orders as the ASCII upper-cased texts do.
  const struct {
    const char16_t *a, *b;
    int sign;
  } compared[] = {{u"Abc", u"aBC", 0}, {u"a", u"B", -1}, {u"ab", u"ABC", -1}, {u"abc", u"AB", 1}, {u"_", u"a", 1},
                  {u"ñ", u"Ñ", 1},     {u"", u"", 0},    {u"", u"a", -1},     {u"z{", u"Z[", 1},  {u"N1", u"n1", 0}};
  // The case '_' against 'a' gives 1 because 'a' becomes 'A', which comes before '_'. 'ñ' and 'Ñ'
  // differ because non-ASCII letters are not folded.
  for (const auto& c : compared) {
    const QString a = QString::fromUtf16(c.a), b = QString::fromUtf16(c.b);
    const int sign = CompareText(a, b);
    // CompareText may return any magnitude, so only the sign is compared. SameText must agree with
    // a zero result.
    EXPECT_EQ((sign > 0) - (sign < 0), c.sign) << a.toStdString() << " " << b.toStdString();
    EXPECT_EQ(SameText(a, b), c.sign == 0) << a.toStdString() << " " << b.toStdString();
  }
  // The Ansi comparison folds the ñ/Ñ pair that CompareText keeps apart.
  EXPECT_TRUE(AnsiSameText(QStringLiteral("ñ"), QStringLiteral("Ñ")));
}

TEST_F(SysUtilsTest, QuotingAndPositions) {
  // QuotedStr doubles each inner quote. AnsiDequotedStr undoes the doubling and returns unquoted
  // text unchanged. Pos is 1-based, returns 0 when nothing is found, and its third argument is a
  // 1-based start. Copy is 1-based: index 0 behaves like 1, and an index past the end gives an
  // empty string.
  EXPECT_EQ(QuotedStr(QStringLiteral("it's")), QStringLiteral("'it''s'"));
  EXPECT_EQ(AnsiDequotedStr(QStringLiteral("\"a\"\"b\""), QLatin1Char('"')), QStringLiteral("a\"b"));
  EXPECT_EQ(AnsiDequotedStr(QStringLiteral("plain"), QLatin1Char('"')), QStringLiteral("plain"));
  EXPECT_EQ(Pos(QStringLiteral("b"), QStringLiteral("abcb")), 2);
  EXPECT_EQ(Pos(QStringLiteral("b"), QStringLiteral("abcb"), 3), 4);
  EXPECT_EQ(Pos(QStringLiteral("z"), QStringLiteral("abc")), 0);
  EXPECT_EQ(Copy(QStringLiteral("abcdef"), 2, 3), QStringLiteral("bcd"));
  EXPECT_EQ(Copy(QStringLiteral("abc"), 0, 2), QStringLiteral("ab"));
  EXPECT_EQ(Copy(QStringLiteral("abc"), 4), QString());
  // rfReplaceAll | rfIgnoreCase replaces both 'X' and 'x'. With flags 0 only the first
  // case-sensitive match is replaced.
  EXPECT_EQ(
      StringReplace(QStringLiteral("aXbxc"), QStringLiteral("x"), QStringLiteral("-"), rfReplaceAll | rfIgnoreCase),
      QStringLiteral("a-b-c"));
  EXPECT_EQ(StringReplace(QStringLiteral("axbxc"), QStringLiteral("x"), QStringLiteral("-"), 0),
            QStringLiteral("a-bxc"));
  // An identifier starts with a letter or underscore and then holds letters, digits or
  // underscores. "año" is refused, so only ASCII letters count.
  EXPECT_TRUE(IsValidIdent(QStringLiteral("_Btn1")));
  EXPECT_FALSE(IsValidIdent(QStringLiteral("1Btn")));
  EXPECT_FALSE(IsValidIdent(QStringLiteral("a b")));
  EXPECT_FALSE(IsValidIdent(QStringLiteral("año")));
}

TEST_F(SysUtilsTest, Booleans) {
  // StrToBool accepts "true", "0" and "-1" and refuses "si". BoolToStr writes "True" with a
  // capital letter.
  EXPECT_TRUE(StrToBool("true"));
  EXPECT_FALSE(StrToBool("0"));
  EXPECT_TRUE(StrToBool("-1"));
  EXPECT_THROW(StrToBool("si"), EConvertError);
  EXPECT_EQ(BoolToStr(true), QStringLiteral("True"));
}

TEST(FormatSettingsTest, FromLocaleTakesSeparatorsAndDateOrder) {
  // FromLocale turns Qt's locale patterns into this library's notation, where month is "mm",
  // minute is "nn", literals are quoted and the 12-hour marker is "ampm". LongDayNames starts with
  // Sunday.
  const TFormatSettings es = TFormatSettings::FromLocale(QLocale(QLocale::Spanish, QLocale::Spain));
  EXPECT_EQ(es.DecimalSeparator, QLatin1Char(','));
  EXPECT_EQ(es.ThousandSeparator, QLatin1Char('.'));
  EXPECT_EQ(es.ShortDateFormat, QStringLiteral("dd/mm/yyyy"));
  EXPECT_EQ(es.DateSeparator, QLatin1Char('/'));
  EXPECT_EQ(es.TimeSeparator, QLatin1Char(':'));
  EXPECT_EQ(es.LongMonthNames.size(), 12);
  EXPECT_EQ(es.ShortTimeFormat, QStringLiteral("h:nn"));
  EXPECT_EQ(es.LongTimeFormat, QStringLiteral("h:nn:ss"));
  EXPECT_EQ(es.LongDateFormat, QStringLiteral("dddd, d 'de' mmmm 'de' yyyy"));
  const TFormatSettings us = TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_EQ(us.ShortDateFormat, QStringLiteral("mm/dd/yyyy"));
  EXPECT_EQ(us.DecimalSeparator, QLatin1Char('.'));
  EXPECT_EQ(us.LongDayNames.at(0), QStringLiteral("Sunday"));
  EXPECT_EQ(us.ShortTimeFormat, QStringLiteral("h:nn ampm"));
  EXPECT_EQ(us.LongTimeFormat, QStringLiteral("h:nn:ss ampm"));
}

// Short dates are numbers: the separator is the locale's punctuation between them, "/" where
// the locale writes a space or the month's name (the C locale: "d MMM yyyy").
TEST(FormatSettingsTest, ShortDatesKeepAPunctuationSeparator) {
  struct Case {
    QLocale locale;
    QString text;
  } cases[] = {
      {QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("03/04/2025")},
      {QLocale::c(), QStringLiteral("03/04/2025")},
      {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("03.04.2025")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString());
    const TFormatSettings fs = TFormatSettings::FromLocale(c.locale);
    // 2025-04-03 must print day first in each of these locales and parse back to the same date
    // with the same settings.
    EXPECT_EQ(DateToStr(EncodeDate(2025, 4, 3), fs), c.text);
    EXPECT_EQ(StrToDate(c.text, fs), EncodeDate(2025, 4, 3));
  }
}

// Valid indexes run from 0 to count - 1. Each pair in the loop is out of range, including any
// index into an empty list, and the EListError message quotes the index.
TEST(ExceptionTest, ListIndexBounds) {
  EXPECT_NO_THROW(CheckListIndex(0, 1));
  EXPECT_NO_THROW(CheckListIndex(2, 3));
  for (const auto& [index, count] : {std::pair{-1, 3}, std::pair{3, 3}, std::pair{0, 0}}) {
    try {
      CheckListIndex(index, count);
      ADD_FAILURE() << index << " of " << count;
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("List index (%1) out of bounds").arg(index));
    }
  }
}

TEST(ExceptionTest, MessagesAndInternalErrors) {
  const Exception e(QStringLiteral("Índice"));
  // what() returns the message as UTF-8 bytes. InternalErrorText joins the location and the text
  // with " error interno: ". RaiseInternalError throws something catchable as Exception, and Abort
  // throws EAbort.
  EXPECT_STREQ(e.what(), "Índice");
  EXPECT_EQ(
      InternalErrorText(QStringLiteral("TDM.DataModuleCreate"), QStringLiteral("No se ha asignado FDMPrincipal.")),
      QStringLiteral("TDM.DataModuleCreate error interno: No se ha asignado FDMPrincipal."));
  EXPECT_THROW(RaiseInternalError(QStringLiteral("X.Y"), QStringLiteral("z")), Exception);
  EXPECT_THROW(Abort(), EAbort);
  try {
    throw EDatabaseError(QStringLiteral("db"));
  } catch (...) {
    // ExceptionMessage reads the message back out of an exception_ptr, here an EDatabaseError.
    EXPECT_EQ(ExceptionMessage(std::current_exception()), QStringLiteral("db"));
  }
  // The variant conversion error is not a platform conversion error.
  EXPECT_FALSE((std::is_base_of_v<EConvertError, EVariantError>));
}

}  // namespace
