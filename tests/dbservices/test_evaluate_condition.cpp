// The condition evaluator: operators, values, types and its errors.
#include "dbservices/keldbparse.h"

#include "platform/exceptions.h"

#include <QDate>
#include <QHash>

#include <gtest/gtest.h>

#include <ostream>

namespace ov::test {
namespace {

// Field values held in memory, names in upper case.
class MapValues : public TConditionValues {
 public:
  // QHash lookups are exact, so the names stored here must be spelled as the evaluator asks for
  // them.
  QHash<QString, QVariant> fields;
  bool HasField(const QString& name) const override { return fields.contains(name); }
  QVariant FieldValue(const QString& name) const override { return fields.value(name); }
};

// Builds a fresh record for each call. NULO holds a null variant, not an invalid one, and FECHA
// holds a date.
MapValues Record() {
  MapValues v;
  v.fields = {{"ESTADO", "B"},
              {"IMPORTE", 150.0},
              {"TIPO", "A"},
              {"A", 1},
              {"B", 2},
              {"C", 3},
              {"NULO", NullVariant()},
              {"CODIGO", "1"},
              {"FECHA", QDate(2024, 5, 1)}};
  return v;
}

// kUnassigned is an invalid QVariant. The cases use it for "no result", which is distinct from
// NullVariant().
const QVariant kTrue(true), kFalse(false), kUnassigned;

struct ConditionCase {
  const char* condition;
  QVariant result;    // when error is empty
  const char* error;  // the ending after "Error de sintaxis para la condición '<condition>"
};

// Lets gtest print a case by its condition text.
std::ostream& operator<<(std::ostream& os, const ConditionCase& c) { return os << c.condition; }

class Conditions : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(Conditions, EvaluateOrRaise) {
  const ConditionCase& c = GetParam();
  // The result starts as a text so the test can see whether the evaluator set it. An empty
  // condition must leave it invalid, not untouched.
  QVariant result = QStringLiteral("untouched");
  try {
    EvaluateCondition(Record(), QString::fromUtf8(c.condition), result);
    // Reached only when nothing was raised, so a case that expects an error fails here and shows
    // the result it got.
    EXPECT_STREQ(c.error, "") << "result " << result.toString().toStdString();
    // Type and nullness are compared first, and the value only when a non-null result is expected.
    EXPECT_EQ(result.typeId(), c.result.typeId());
    EXPECT_EQ(result.isNull(), c.result.isNull());
    if (!c.result.isNull()) {
      EXPECT_EQ(result, c.result);
    }
  } catch (const Exception& e) {
    const QString expected = QString::fromUtf8(c.error);
    // An expected error that starts with ! is the whole message. Otherwise it is the ending after
    // the standard prefix and the condition. A success case that raises builds the prefix plus the
    // condition and an empty ending, which no real message equals.
    const QString full = expected.startsWith(u'!')
                             ? expected.mid(1)
                             : "Error de sintaxis para la condición '" + QString::fromUtf8(c.condition) + expected;
    EXPECT_EQ(e.Message().toStdString(), full.toStdString());
  }
}

// Rules the cases pin down: a null equals NULL and the text 'null'; against a number, < and > are
// false while <= and >= are true; unquoted names that are not fields stand for their own text; a
// lone number gives a double; AND takes the rest as one part, so A = 2 AND B = 2 OR C = 3 is
// false. Some errors quote only the part after the first AND or OR.
INSTANTIATE_TEST_SUITE_P(
    Values, Conditions,
    ::testing::Values(
        ConditionCase{"", kUnassigned, ""}, ConditionCase{" \t\r\n ", kUnassigned, ""},
        ConditionCase{"ESTADO = 'B'", kTrue, ""}, ConditionCase{"estado = 'C'", kFalse, ""},
        ConditionCase{"\"ESTADO\" <> 'C'", kTrue, ""}, ConditionCase{"ESTADO = ACTIVO", kFalse, ""},
        ConditionCase{"ACTIVO = Activo", kFalse, ""}, ConditionCase{"ACTIVO = ACTIVO", kTrue, ""},
        ConditionCase{"'it''s' = 'it''s'", kTrue, ""},
        // Null
        ConditionCase{"NULO = NULL", kTrue, ""}, ConditionCase{"NULO = 'null'", kTrue, ""},
        ConditionCase{"ESTADO = NULL", kFalse, ""}, ConditionCase{"ESTADO <> NULL", kTrue, ""},
        ConditionCase{"NULO <> NULL", kFalse, ""}, ConditionCase{"NULO < 1", kFalse, ""},
        ConditionCase{"1 < NULO", kFalse, ""}, ConditionCase{"NULO <= 1", kTrue, ""},
        ConditionCase{"NULO > 1", kFalse, ""}, ConditionCase{"1 >= NULO", kTrue, ""},
        ConditionCase{"NULL", NullVariant(), ""},
        // numbers and types
        ConditionCase{"IMPORTE > 100", kTrue, ""}, ConditionCase{"IMPORTE >= 150.0", kTrue, ""},
        ConditionCase{"IMPORTE < -5", kFalse, ""}, ConditionCase{"IMPORTE <= .5", kFalse, ""},
        ConditionCase{"A = 1", kTrue, ""}, ConditionCase{"CODIGO = 1", kTrue, ""},
        ConditionCase{"CODIGO < 'A'", kTrue, ""}, ConditionCase{"FECHA = '2024-05-01'", kTrue, ""},
        ConditionCase{"FECHA > '2024-04-30'", kTrue, ""}, ConditionCase{"5", QVariant(5.0), ""},
        ConditionCase{"TEXTO", QVariant("TEXTO"), ""},
        // IN
        ConditionCase{"TIPO IN ('A', 'B')", kTrue, ""}, ConditionCase{"TIPO in ('C')", kFalse, ""},
        ConditionCase{"A IN (5, 1)", kTrue, ""}, ConditionCase{"A IN (5,6)", kFalse, ""},
        ConditionCase{"TIPO IN ('A') AND A = 1", kTrue, ""}, ConditionCase{"NULO IN ('NULL')", kFalse, ""},
        ConditionCase{"TIPO IN 'A'", kUnassigned, "' (lista de valores del operador IN)."},
        ConditionCase{"TIPO IN", kUnassigned, "' (lista de valores del operador IN)."},
        ConditionCase{"TIPO IN (B)", kUnassigned, "' (B)."},
        ConditionCase{"A = 1 TIPO IN ('A')", kUnassigned, "' (operador IN mal colocado)."},
        // AND, OR, NOT
        ConditionCase{"A = 1 AND B = 2 OR C = 3", kTrue, ""},
        ConditionCase{"A = 2 AND B = 2 OR C = 3", kFalse, ""},  // A = 2 AND (B = 2 OR C = 3)
        ConditionCase{"A = 1 or B = 5", kTrue, ""}, ConditionCase{"NOT A = 1", kFalse, ""},
        ConditionCase{"NOT NOT A = 1", kTrue, ""}, ConditionCase{"(A = 1)", kTrue, ""},
        ConditionCase{"B = 2 AND (A = 1)", kTrue, ""}, ConditionCase{"(A) = (1)", kTrue, ""},
        ConditionCase{"(A = 1) AND B = 2", kUnassigned, "' (operador AND mal colocado)."},
        ConditionCase{"A = 1 NOT B = 2", kUnassigned, "' (NOT mal colocado)."},
        ConditionCase{"A = 1 AND 5", kUnassigned, "' (parte ' 5' no es boolean)."},
        ConditionCase{"AND A = 1", kUnassigned, "' (izquierdo de AND no es boolean)."},
        ConditionCase{"5 OR A = 1", kUnassigned, "' (operador OR mal colocado)."},
        ConditionCase{"A = OR", kUnassigned, "' (operador OR mal colocado)."},
        ConditionCase{"A = 1 AND (B = 2) AND", kUnassigned,  // raised by the part after the first AND
                      "!Error de sintaxis para la condición ' (B = 2) AND' (operador AND mal colocado)."},
        // malformed
        ConditionCase{"A = 1 AND B # 2", kUnassigned, "!Error de sintaxis para la condición ' B # 2' (4)."},
        ConditionCase{"A = 1 OR B = 2 AND 'x'", kUnassigned,
                      "!Error de sintaxis para la condición ' B = 2 AND 'x'' (parte ' 'x'' no es boolean)."},
        ConditionCase{"A = 1 = 2", kUnassigned, "'."}, ConditionCase{"A B", kUnassigned, "'."},
        ConditionCase{"A =", kUnassigned, "'."},
        ConditionCase{"X Y Z", kUnassigned, "' (valor sin operador (String) Z)."},
        ConditionCase{"A = = 1", kUnassigned, "' (operador = mal colocado)."},
        ConditionCase{"A = 1 A = 1", kUnassigned, "' (operador = mal colocado)."},
        ConditionCase{"A => 1", kUnassigned, "' (operador => desconocido)."},
        ConditionCase{"A # 1", kUnassigned, "' (3)."},
        ConditionCase{"\"Z\" = 1", kUnassigned, "' (no existe el campo Z)."},
        ConditionCase{"'open", kUnassigned, "!String abierto en ''open'"},
        ConditionCase{"(A = 1", kUnassigned, "!Paréntesis sin cerrar en '(A = 1'"},
        ConditionCase{"A = -", kUnassigned, "!'-' no es un número válido"},
        ConditionCase{"(A = #)", kUnassigned, "!Error de sintaxis para la condición 'A = #' (5)."}));

// The result of a condition, or the message it raises.
QString Outcome(const QString& condition) {
  try {
    QVariant result;
    EvaluateCondition(Record(), condition, result);
    // Booleans come back as true or false through toString, and a raised Exception becomes its
    // message.
    return result.toString();
  } catch (const Exception& e) {
    return e.Message();
  }
}

// Parentheses nest up to 256 deep, deeper is a syntax error instead of a stack overflow;
// chains of AND, OR and NOT of any length are evaluated.
TEST(ConditionLimits, NestingIsLimitedAndChainsAreUnlimited) {
  // Builds depth opening parentheses, the comparison, then depth closing ones.
  const auto nested = [](int depth) {
    return QStringLiteral("(").repeated(depth) + QStringLiteral("A = 1") + QStringLiteral(")").repeated(depth);
  };
  // 256 levels are still evaluated.
  EXPECT_EQ(Outcome(nested(256)), "true");
  for (const int depth : {257, 20000}) {
    SCOPED_TRACE(depth);
    // Both one level past the limit and far past it end in the nesting error. The message is
    // computed again for the failure output.
    EXPECT_TRUE(Outcome(nested(depth)).endsWith("' (demasiados paréntesis anidados)."))
        << Outcome(nested(depth)).left(80).toStdString();
  }
  // 100000 ANDs of true comparisons still evaluate, to true.
  EXPECT_EQ(Outcome(QStringLiteral("A = 1 AND ").repeated(100000) + "B = 2"), "true");
  // 100000 false comparisons joined by OR, so only the last one decides: true for B = 2, false for
  // B = 3.
  EXPECT_EQ(Outcome(QStringLiteral("A = 2 OR ").repeated(100000) + "B = 2"), "true");
  EXPECT_EQ(Outcome(QStringLiteral("A = 2 OR ").repeated(100000) + "B = 3"), "false");
  // Each NOT negates: 100001 is odd and turns true into false, while 100000 is even and leaves it
  // true.
  EXPECT_EQ(Outcome(QStringLiteral("NOT ").repeated(100001) + "A = 1"), "false");
  EXPECT_EQ(Outcome(QStringLiteral("NOT ").repeated(100000) + "A = 1"), "true");
  // 50001 repetitions of A = 1 AND NOT mix both kinds of chain in one text.
  EXPECT_EQ(Outcome(QStringLiteral("A = 1 AND NOT ").repeated(50001) + "A = 1"), "false");
}

}  // namespace
}  // namespace ov::test
