// Variant conversions and their error, distinct from the text conversion error.
#include "platform/exceptions.h"
#include "platform/variants.h"
#include "test_core_print.h"
#include "testscopes.h"

#include <gtest/gtest.h>

using namespace ov;

namespace {

// The fixture installs a comma as the decimal separator, and both VarToStr and the text
// conversions read it.
TFormatSettings CommaDecimals() {
  TFormatSettings fs = TFormatSettings::Invariant();
  fs.DecimalSeparator = QLatin1Char(',');
  return fs;
}

class VariantsTest : public ::testing::Test {
 protected:
  ov::test::FormatSettingsScope settings_{CommaDecimals()};
};

TEST_F(VariantsTest, NullAndText) {
  // A variant typed as Int but holding no value counts as null, while 0 does not. VarToStr of a
  // null variant gives a null string, and VarToStrDef substitutes its default.
  EXPECT_TRUE(VarIsNull(QVariant()));
  EXPECT_TRUE(VarIsNull(QVariant(QMetaType(QMetaType::Int))));
  EXPECT_FALSE(VarIsNull(QVariant(0)));
  EXPECT_EQ(VarToStr(QVariant()), QString());
  EXPECT_EQ(VarToStrDef(QVariant(), QStringLiteral("-")), QStringLiteral("-"));
  EXPECT_EQ(VarToStr(1.5), QStringLiteral("1,5"));
  EXPECT_EQ(VarToStr(qint64(-7)), QStringLiteral("-7"));
  EXPECT_EQ(VarToStr(true), QStringLiteral("True"));
  // This changes the global settings, so the date below prints day first.
  FormatSettings().ShortDateFormat = QStringLiteral("dd/mm/yyyy");
  EXPECT_EQ(VarToStr(QDate(2012, 3, 17)), QStringLiteral("17/03/2012"));
}

TEST_F(VariantsTest, Conversions) {
  // Text is read like StrToInt, with '$' meaning hex. Doubles round half to even, so 2.5 gives 2
  // and 3.5 gives 4. Currency scales by 10000 and parses text with the comma separator. Dates
  // count days so that 1899-12-31 is 1, and noon adds 0.5.
  EXPECT_EQ(VarAsInteger(QStringLiteral("$10")), 16);
  EXPECT_EQ(VarAsInteger(2.5), 2);  // round half to even
  EXPECT_EQ(VarAsInteger(3.5), 4);
  EXPECT_DOUBLE_EQ(VarAsFloat(QStringLiteral("1,25")), 1.25);
  EXPECT_EQ(VarAsCurrency(QStringLiteral("1,2345")), 12345);
  EXPECT_EQ(VarAsCurrency(3), 30000);
  EXPECT_TRUE(VarAsBoolean(QStringLiteral("true")));
  EXPECT_DOUBLE_EQ(VarAsDateTime(QDate(1899, 12, 31)), 1);
  EXPECT_DOUBLE_EQ(VarAsDateTime(QStringLiteral("31/12/1899 12:00")), 1.5);
}

// Each failure must raise EVariantError with a message that names the source and target types. The
// EConvertError handler catches the wrong class. "1.5" fails as currency because the decimal
// separator is a comma, and 1 << 40 does not fit in Integer.
TEST_F(VariantsTest, FailuresRaiseTheVariantError) {
  struct Case {
    QVariant value;
    std::function<void(const QVariant&)> convert;
    const char* message;
  } cases[] = {
      {QStringLiteral("abc"), [](const QVariant& v) { VarAsFloat(v); },
       "Could not convert variant of type (String) into type (Double)"},
      {QVariant(), [](const QVariant& v) { VarAsInteger(v); },
       "Could not convert variant of type (Null) into type (Integer)"},
      {qint64(1) << 40, [](const QVariant& v) { VarAsInteger(v); },
       "Could not convert variant of type (Int64) into type (Integer)"},
      {QStringLiteral("1.5"), [](const QVariant& v) { VarAsCurrency(v); },
       "Could not convert variant of type (String) into type (Currency)"},
      {QStringLiteral("x"), [](const QVariant& v) { VarAsDateTime(v); },
       "Could not convert variant of type (String) into type (Date)"},
  };
  for (const Case& c : cases) {
    try {
      c.convert(c.value);
      FAIL() << c.message;
    } catch (const EConvertError&) {
      FAIL() << "the text conversion error leaked: " << c.message;
    } catch (const EVariantError& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
    }
  }
}

// quint8 counts as Integer, but qint64 has its own name, Int64. float reports as Double.
// QByteArray, QChar and char are text, and QTime and QDateTime count as dates. A bool belongs to
// none of the four kinds.
TEST_F(VariantsTest, KindsAndTypeNames) {
  struct Case {
    QVariant value;
    bool integer, floating, text, date;
    const char* typeName;
  } cases[] = {
      {QVariant(), false, false, false, false, "Null"},
      {QVariant(7), true, false, false, false, "Integer"},
      {QVariant::fromValue(quint8(7)), true, false, false, false, "Integer"},
      {QVariant(qint64(7)), true, false, false, false, "Int64"},
      {QVariant(1.5f), false, true, false, false, "Double"},
      {QVariant(1.5), false, true, false, false, "Double"},
      {QVariant(QStringLiteral("a")), false, false, true, false, "String"},
      {QVariant(QByteArray("a")), false, false, true, false, "String"},
      {QVariant(QChar(u'a')), false, false, true, false, "String"},
      {QVariant::fromValue('a'), false, false, true, false, "String"},
      {QVariant(QDate(2000, 1, 1)), false, false, false, true, "Date"},
      {QVariant(QTime(1, 2)), false, false, false, true, "Date"},
      {QVariant(QDateTime(QDate(2000, 1, 1), QTime(1, 2))), false, false, false, true, "Date"},
      {QVariant(true), false, false, false, false, "Boolean"},
      {VarArrayOf({1}), false, false, false, false, "Array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeName);
    EXPECT_EQ(VarIsInteger(c.value), c.integer);
    EXPECT_EQ(VarIsFloat(c.value), c.floating);
    EXPECT_EQ(VarIsText(c.value), c.text);
    EXPECT_EQ(VarIsDate(c.value), c.date);
    EXPECT_EQ(VarTypeName(c.value), QString::fromLatin1(c.typeName));
  }
}

TEST_F(VariantsTest, SameValueAndArrays) {
  // Two nulls are the same, but null and 0 are not. Mixed numbers and strings are compared after
  // conversion, so a non-numeric string against a number raises EVariantError. VarArrayHighBound
  // returns the last index, or -1 for a value that is not an array.
  EXPECT_TRUE(VarSameValue(QVariant(), QVariant()));
  EXPECT_FALSE(VarSameValue(QVariant(), 0));
  EXPECT_TRUE(VarSameValue(10, QStringLiteral("10")));
  EXPECT_TRUE(VarSameValue(10, 10.0));
  EXPECT_FALSE(VarSameValue(10, 10.5));
  EXPECT_TRUE(VarSameValue(QStringLiteral("5"), 5));
  EXPECT_THROW(VarSameValue(10, QStringLiteral("diez")), EVariantError);
  const QVariant keys = VarArrayOf({1, QStringLiteral("A")});
  EXPECT_TRUE(VarIsArray(keys));
  EXPECT_EQ(VarArrayHighBound(keys), 1);
  EXPECT_EQ(VarArrayHighBound(5), -1);
}

}  // namespace
