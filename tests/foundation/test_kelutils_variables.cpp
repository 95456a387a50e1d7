// Variables table and the Spanish tax identifier check.
#include "foundation/kelutils.h"

#include "platform/exceptions.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

// Fixes the clock at 15 May 2024 and sets EMPRESA to "5". TearDown clears the clock and
// OnGetVariable, a global hook that would otherwise stay active in later tests.
class VariablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFoundationClock([] { return EncodeDateTime(2024, 5, 15, 10, 30, 0, 0); });
    SetVariable(QStringLiteral("EMPRESA"), QStringLiteral("5"));
  }
  void TearDown() override {
    SetFoundationClock({});
    OnGetVariable = nullptr;
  }
};

TEST_F(VariablesTest, SetAndGet) {
  // Names are matched without regard to case, and values are trimmed, so " S \t" is stored as "S".
  // Names are not trimmed: " simulacion " is a different, unknown name and reads as empty.
  SetVariable(QStringLiteral("simulacion"), QStringLiteral(" S \t"));
  EXPECT_EQ(GetVariable(QStringLiteral("Simulacion")), QStringLiteral("S"));
  SetVariable(QStringLiteral("SIMULACION"), QStringLiteral("N"));
  EXPECT_EQ(GetVariable(QStringLiteral("simulacion")), QStringLiteral("N"));
  EXPECT_EQ(GetVariable(QStringLiteral(" simulacion ")), QString());
  EXPECT_EQ(GetVariable(QStringLiteral("NO_SUCH_VARIABLE")), QString());
}

TEST_F(VariablesTest, OnGetVariableSuppliesValues) {
  // The hook receives the upper-cased name on every lookup, even for EMPRESA, which already has a
  // value. A value the hook sets during the call is what the lookup returns.
  QStringList asked;
  OnGetVariable = [&](const QString& name) {
    asked << name;
    if (name == QLatin1String("HORA")) SetVariable(name, QStringLiteral("10"));
  };
  EXPECT_EQ(GetVariable(QStringLiteral("hora")), QStringLiteral("10"));
  EXPECT_EQ(ExpandVariables(QStringLiteral("@empresa")), QStringLiteral("5"));
  EXPECT_EQ(asked, (QStringList{QStringLiteral("HORA"), QStringLiteral("EMPRESA")}));
}

TEST_F(VariablesTest, Expand) {
  // "@NAME" is replaced by its value, and quotes do not stop this. An unknown name such as
  // EMPRESA_X becomes empty. @FECHA_ACTUAL(...) evaluates a date expression against the clock
  // date, so (1) gives 2024-05-01. In lower case the name is only an unknown variable, so "(1)"
  // stays. A lone "@" is removed.
  const char* const cases[][2] = {
      {"=@EMPRESA", "=5"},
      {"COD=@EMPRESA AND X=1", "COD=5 AND X=1"},
      {"'@EMPRESA'", "'5'"},
      {"@empresa", "5"},
      {"a@EMPRESA_X b", "a b"},
      {"F >= '@FECHA_ACTUAL(1)'", "F >= '2024-05-01'"},
      {"@FECHA_ACTUAL(-1)x", "2024-05-14x"},
      {"@FECHA_ACTUAL()", "2024-05-15"},
      {"@FECHA_ACTUAL(1/+1/2020) y", "2020-06-01 y"},
      {"@FECHA_ACTUAL(@EMPRESA)", ""},
      {"@fecha_actual(1)", "(1)"},
      {"@FECHA_ACTUAL", ""},
      {"@FECHA_ACTUAL(1", ""},
      {"x@", "x"},
      {"x@ y", "x y"},
      {"no variables", "no variables"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandVariables(QString::fromUtf8(c[0])), QString::fromUtf8(c[1])) << c[0];
}

TEST_F(VariablesTest, ExpandErrors) {
  // An "@" straight after another "@" or after a variable name is a syntax error, and the message
  // quotes the whole text. Invalid dates raise EConvertError.
  for (const char* text : {"a@@b", "@A@B", "@FECHA_ACTUAL(@a@)"}) {
    try {
      ExpandVariables(QString::fromUtf8(text));
      ADD_FAILURE() << text;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Error de sintaxis en el variable ") + QString::fromUtf8(text));
    }
  }
  EXPECT_THROW(ExpandVariables(QStringLiteral("@FECHA_ACTUAL(31/02)")), EConvertError);
  EXPECT_THROW(ExpandVariables(QStringLiteral("@FECHA_ACTUAL(x)")), EConvertError);
}

// Offsets of any size give a date of the years 1 to 9999 or the conversion error.
TEST_F(VariablesTest, DateOffsetsOutOfRangeRaise) {
  // 2024 plus 7975 reaches 9999, and 7976 more years must fail. May 2024 minus 24280 months is
  // January of year 1, while 24281 months would reach year 0.
  EXPECT_EQ(ExpandVariables(QStringLiteral("@FECHA_ACTUAL(+0/+0/+7975)")), QStringLiteral("9999-05-15"));
  EXPECT_EQ(ExpandVariables(QStringLiteral("@FECHA_ACTUAL(+0/-24280)")), QStringLiteral("0001-01-15"));
  // Extreme 32-bit offsets, mixed ones and an offset too large for 32 bits must all raise the
  // conversion error instead of wrapping.
  for (const char* text :
       {"@FECHA_ACTUAL(+0/+0/+7976)", "@FECHA_ACTUAL(+0/+0/+2147483647)", "@FECHA_ACTUAL(+0/+0/-2147483648)",
        "@FECHA_ACTUAL(+0/+2147483647)", "@FECHA_ACTUAL(+0/-2147483648)", "@FECHA_ACTUAL(+0/-24281)",
        "@FECHA_ACTUAL(+2147483647)", "@FECHA_ACTUAL(-2147483648)",
        "@FECHA_ACTUAL(+2147483647/+2147483647/+2147483647)", "@FECHA_ACTUAL(+0/+0/+99999999999)"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ExpandVariables(QString::fromUtf8(text)), EConvertError);
  }
}

// The code is cleaned in place: "12.345.678 z" becomes "12345678Z" and "b-1234567-4" becomes
// "B12345674". The result tells whether the code is valid. normalized receives a proposed form,
// padded with zeros and given its control character, as "y2" becomes "Y0000002Q"; it is left
// untouched when no form is proposed. An "ES" prefix is accepted.
TEST(ValidarNIF, Identifiers) {
  struct Case {
    const char* code;
    bool valid;
    const char* cleaned;
    const char* normalized;  // nullptr: left untouched
  };
  const Case cases[] = {
      {"12345678z", true, "12345678Z", "12345678Z"},
      {"12345678-A", false, "12345678A", "12345678Z"},
      {"12.345.678 z", true, "12345678Z", "12345678Z"},
      {"x1234567l", true, "X1234567L", "X1234567L"},
      {"Y1234567X", true, "Y1234567X", "Y1234567X"},
      {"Z1234567R", true, "Z1234567R", "Z1234567R"},
      {"1234567L", true, "1234567L", "1234567L"},
      {"123456", false, "123456", "0123456S"},
      {"y2", false, "Y2", "Y0000002Q"},
      {"Z2X", false, "Z2X", "Z0000002F"},
      {"12345678", false, "12345678", "12345678Z"},
      {"B12345674", true, "B12345674", "B12345674"},
      {"B12345670", false, "B12345670", "B12345674"},
      {"B1234567D", true, "B1234567D", "B1234567D"},
      {"b-1234567-4", true, "B12345674", "B12345674"},
      {"P1234567D", true, "P1234567D", "P1234567D"},
      {"P12345674", false, "P12345674", "P1234567D"},
      {"A58818501", true, "A58818501", "A58818501"},
      {"Q2826000H", true, "Q2826000H", "Q2826000H"},
      {"B123456", false, "B123456", nullptr},
      {"123456789", false, "123456789", nullptr},
      {"T1234567", false, "T1234567", nullptr},
      {"ESB12345674", true, "ESB12345674", "ESB12345674"},
      {"esb12345674", true, "ESB12345674", "ESB12345674"},
      {"A-B123", false, "A-B123", nullptr},
      {"AB-123", true, "AB-123", "AB-123"},
      {"X", false, "X", nullptr},
      {"", false, "", nullptr},
      {"-", false, "-", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    QString code = QString::fromUtf8(c.code);
    QString normalized = QStringLiteral("untouched");
    EXPECT_EQ(ValidarNIF(code, normalized), c.valid);
    EXPECT_EQ(code, QString::fromUtf8(c.cleaned));
    EXPECT_EQ(normalized, c.normalized ? QString::fromUtf8(c.normalized) : QStringLiteral("untouched"));
  }
}

// Whatever is proposed as the correct form passes the check itself.
TEST(ValidarNIF, EveryProposedFormValidates) {
  // Every proposed form must validate and then propose itself again. Codes with no proposal are
  // skipped.
  for (const char* prefix : {"", "X", "Y", "Z", "K", "L", "M", "B", "A", "P", "Q"}) {
    for (const char* number : {"2", "45", "123", "98765", "123456", "1234567", "12345678"}) {
      QString code = QString::fromLatin1(prefix) + QString::fromLatin1(number);
      QString normalized;
      ValidarNIF(code, normalized);
      // normalized starts empty, so empty here means no form was proposed.
      if (normalized.isEmpty()) continue;
      SCOPED_TRACE(code.toStdString() + " -> " + normalized.toStdString());
      QString again = normalized;
      QString renormalized;
      EXPECT_TRUE(ValidarNIF(again, renormalized));
      EXPECT_EQ(renormalized, normalized);
    }
  }
}

TEST(ValidarNIF, ControlLetterForEveryRemainder) {
  const QString letters = QStringLiteral("TRWAGMYFPDXBNJZSQVHLCKE");
  // The 23 consecutive numbers hit every remainder modulo 23 once. 10000000 leaves 14, so the
  // expected form is "10000000Z".
  for (int number = 10000000; number < 10000023; ++number) {
    QString code = QString::number(number);
    QString normalized;
    ValidarNIF(code, normalized);
    EXPECT_EQ(normalized, code + letters.at(number % 23));
  }
}

}  // namespace
}  // namespace ov
