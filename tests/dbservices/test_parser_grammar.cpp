// The SELECT grammar: the language it accepts and refuses, and the parse stack limit.
#include "test_parser_support.h"

#include "platform/exceptions.h"

#include <gtest/gtest.h>

namespace ov::test {
namespace {

// Returns the message of any Exception thrown by the harness's Parse, so an empty string means the
// statement was accepted. The harness is passed in so a test can inspect the parser state left
// behind by the call.
QString ParseError(ParserHarness& harness, const QByteArray& sql) {
  try {
    harness.Parse(sql);
  } catch (const Exception& e) {
    return e.Message();
  }
  return QString();
}

class Accepted : public ::testing::TestWithParam<const char*> {};

// Acceptance needs two things: no exception, and a non-null result tree.
TEST_P(Accepted, Parses) {
  ParserHarness harness;
  EXPECT_EQ(ParseError(harness, GetParam()), "");
  EXPECT_NE(harness.Parser().Result(), nullptr);
}

// Beyond the common forms, the accepted cases pin down some less obvious choices. Lower-case
// keywords are accepted, as are a derived table followed by AS with no name, and joins nested so
// their ON clauses close right to left. ALL is accepted as a subquery quantifier, and ROWS can
// take a variable. The cases also cover every listed cast spelling, including array bounds and
// blob subtypes. A line comment may sit inside an expression, and CR LF line ends are accepted.
INSTANTIATE_TEST_SUITE_P(
    Statements, Accepted,
    ::testing::Values(
        // statement, query expression, WITH, UNION, ordering and locking
        "SELECT A FROM T", "SELECT A FROM T;", "select a from t for update",
        "SELECT A FROM T FOR UPDATE OF A, B WITH LOCK", "SELECT A FROM T WITH LOCK",
        "WITH X AS (SELECT A FROM T) SELECT * FROM X",
        "WITH RECURSIVE X (P, Q) AS (SELECT A, B FROM T), Y AS (SELECT 1 FROM X) SELECT * FROM X, Y",
        "SELECT A FROM T1 UNION SELECT B FROM T2 UNION ALL SELECT C FROM T3 UNION DISTINCT SELECT D FROM T4",
        "SELECT A FROM T ORDER BY 1 DESC NULLS LAST, A ASC NULLS FIRST, B", "SELECT A FROM T ROWS 1 TO 10",
        "SELECT A FROM T ROWS :N", "SELECT FIRST 10 SKIP (5) DISTINCT A FROM T", "SELECT FIRST ? SKIP ? ALL A FROM T",
        "SELECT FIRST (:N + 1) A FROM T",
        // select list
        "SELECT * FROM T", "SELECT T.*, A, B AS C, D E, T.F, -A, +A, (A) FROM T",
        "SELECT A.DB_KEY, DB_KEY, VALUE FROM T A",
        // FROM clause
        "SELECT * FROM T1, T2 A, T3 AS B", "SELECT * FROM P(1, :V, 'x') AS Q", "SELECT * FROM P(1) Q",
        "SELECT * FROM (SELECT A FROM T)", "SELECT * FROM (SELECT A FROM T) AS D (X)",
        "SELECT * FROM (SELECT A FROM T) D", "SELECT * FROM (SELECT A FROM T) AS",
        "SELECT * FROM T1 A JOIN T2 B ON A.ID = B.ID",
        "SELECT * FROM T1 INNER JOIN T2 ON X = Y LEFT OUTER JOIN T3 ON 1 = 1 RIGHT JOIN T4 ON A = B "
        "FULL OUTER JOIN T5 USING (A, B) LEFT JOIN T6 ON C = D FULL JOIN T7 ON E = F RIGHT OUTER JOIN T8 ON G = H",
        "SELECT * FROM T1 CROSS JOIN T2 NATURAL JOIN T3 NATURAL LEFT JOIN T4",
        "SELECT * FROM (T1 JOIN T2 ON A = B) JOIN (SELECT 1 FROM T3) C ON C.X = A",
        "SELECT * FROM T1 JOIN T2 JOIN T3 ON B = C ON A = B",
        // WHERE, GROUP BY, HAVING, PLAN
        "SELECT A FROM T WHERE A = 1 AND B < 2 OR NOT C > 3",
        "SELECT A FROM T WHERE A >= 1 AND A <= 2 AND A <> 3 AND A !> 4 AND A !< 5",
        "SELECT A FROM T WHERE A IS NULL AND B IS NOT NULL AND C IS DISTINCT FROM D AND E IS NOT DISTINCT FROM F",
        "SELECT A FROM T WHERE A BETWEEN 1 AND 2 AND B NOT BETWEEN :X AND :Y",
        "SELECT A FROM T WHERE A LIKE 'x%' ESCAPE '\\' AND B NOT LIKE 'y' AND C CONTAINING 'z' AND D NOT CONTAINING "
        "'w'",
        "SELECT A FROM T WHERE A STARTING 'x' AND B STARTING WITH 'y' AND C NOT STARTING WITH 'z'",
        "SELECT A FROM T WHERE A IN (1, 2, 3) AND B NOT IN (SELECT B FROM U) AND C IN (SELECT C FROM V)",
        "SELECT A FROM T WHERE A = ALL (SELECT B FROM U) AND EXISTS (SELECT 1 FROM U) AND SINGULAR (SELECT 1 FROM V)",
        "SELECT A FROM T WHERE INSERTING OR UPDATING OR DELETING",
        "SELECT A FROM T WHERE (A = 1 OR (B = 2)) AND ((C) = 3)", "SELECT A FROM T GROUP BY A, B HAVING COUNT(*) > 1",
        "SELECT A FROM T PLAN (T NATURAL)",
        "SELECT A FROM T PLAN JOIN (T INDEX (I1, I2), U ORDER O1 INDEX (I3), V ORDER O2)",
        "SELECT A FROM T PLAN SORT MERGE (SORT (T NATURAL), MERGE (U X NATURAL))",
        // values
        "SELECT A + B - C * D / E || F CONCATENATE G, A COLLATE ES_ES, -(-A) FROM T",
        "SELECT A[1], A[1, 2], F(A), G(), :V, ?, NULL FROM T",
        "SELECT 1, 1.5, 'x', _WIN1252 'x', DATE '2020-01-01', TIME '10:00', TIMESTAMP '2020-01-01 10:00' FROM T",
        "SELECT USER, CURRENT_USER, CURRENT_ROLE, CURRENT_CONNECTION, CURRENT_TRANSACTION, GDSCODE, SQLCODE, "
        "ROW_COUNT, CURRENT_DATE, CURRENT_TIME, CURRENT_TIME(3), CURRENT_TIMESTAMP, CURRENT_TIMESTAMP(0) FROM T",
        "SELECT NEXT VALUE FOR G, GEN_ID(G, 1), (SELECT MAX(B) FROM U), (WITH X AS (SELECT 1 FROM T) SELECT 1 FROM X) "
        "FROM T",
        // functions
        "SELECT COUNT(*), COUNT(A), COUNT(DISTINCT A), SUM(ALL A), AVG(A), MIN(A), MAX(A), LIST(A), "
        "LIST(DISTINCT A, ','), LIST(A, ?), LIST(A, :S), LIST(A, _WIN1252 ';') FROM T",
        "SELECT EXTRACT(YEAR FROM D), EXTRACT(MONTH FROM D), EXTRACT(DAY FROM D), EXTRACT(HOUR FROM D), "
        "EXTRACT(MINUTE FROM D), EXTRACT(SECOND FROM D), EXTRACT(MILLISECOND FROM D), EXTRACT(WEEK FROM D), "
        "EXTRACT(WEEKDAY FROM D), EXTRACT(YEARDAY FROM D) FROM T",
        "SELECT BIT_LENGTH(A), CHAR_LENGTH(A), CHARACTER_LENGTH(A), OCTET_LENGTH(A), UPPER(A), LOWER(A) FROM T",
        "SELECT SUBSTRING(A FROM 1), SUBSTRING(A FROM 1 FOR 2), POSITION('x' IN A) FROM T",
        "SELECT TRIM(A), TRIM(' ' FROM A), TRIM(BOTH FROM A), TRIM(LEADING 'x' FROM A), TRIM(TRAILING FROM A) FROM T",
        "SELECT DATEADD(1 DAY TO D), DATEADD(DAY, 1, D), DATEDIFF(DAY FROM D TO E), DATEDIFF(DAY, D, E) FROM T",
        "SELECT OVERLAY(A PLACING 'x' FROM 2), OVERLAY(A PLACING 'x' FROM 2 FOR 3) FROM T",
        "SELECT ABS(A), ACOS(A), ASCII_CHAR(A), ASCII_VAL(A), ASIN(A), ATAN(A), ATAN2(A, B), BIN_AND(A, B), "
        "BIN_OR(A, B), BIN_SHL(A, B), BIN_SHR(A, B), BIN_XOR(A, B), CEIL(A), COS(A), COSH(A), COT(A), EXP(A), "
        "FLOOR(A), GEN_UUID(), HASH(A), LEFT(A, 1), LN(A), LOG(A, B), LOG10(A), LPAD(A, 2), MAXVALUE(A, B), "
        "MINVALUE(A, B), MOD(A, B), PI(), POWER(A, B), RAND(), REPLACE(A, B, C), REVERSE(A), RIGHT(A, 1), "
        "ROUND(A, 2), RPAD(A, 2, 'x'), SIGN(A), SIN(A), SINH(A), SQRT(A), TAN(A), TANH(A), TRUNC(A) FROM T",
        // casts
        "SELECT CAST(A AS VARCHAR(10) CHARACTER SET WIN1252), CAST(A AS CHAR), CAST(A AS CHAR(3)), "
        "CAST(A AS CHARACTER VARYING (5)), CAST(A AS CHAR VARYING(5)), CAST(A AS CHARACTER(2) CHARACTER SET X) FROM T",
        "SELECT CAST(A AS NCHAR), CAST(A AS NCHAR(2)), CAST(A AS NATIONAL CHARACTER VARYING (4)), "
        "CAST(A AS NATIONAL CHAR(3)) FROM T",
        "SELECT CAST(A AS NUMERIC), CAST(A AS NUMERIC(15, 2)), CAST(A AS DECIMAL(9)), CAST(A AS DEC(4, -1)), "
        "CAST(A AS FLOAT), CAST(A AS FLOAT(10)), CAST(A AS LONG FLOAT), CAST(A AS LONG FLOAT(2)), CAST(A AS REAL), "
        "CAST(A AS DOUBLE PRECISION) FROM T",
        "SELECT CAST(A AS BIGINT), CAST(A AS INTEGER), CAST(A AS INT), CAST(A AS SMALLINT), CAST(A AS DATE), "
        "CAST(A AS TIME), CAST(A AS TIMESTAMP), CAST(A AS DOM_X), CAST(A AS TYPE OF DOM_Y) FROM T",
        "SELECT CAST(A AS BLOB), CAST(A AS BLOB SUB_TYPE 1 SEGMENT SIZE 80 CHARACTER SET WIN1252), "
        "CAST(A AS BLOB SUB_TYPE TEXT), CAST(A AS BLOB SUB_TYPE -1), CAST(A AS BLOB(80)), CAST(A AS BLOB(80, 1)), "
        "CAST(A AS BLOB(, 1)) FROM T",
        "SELECT CAST(A AS INTEGER[3]), CAST(A AS INTEGER[1:3, -1:2]), CAST(A AS CHAR(2)[4] CHARACTER SET X) FROM T",
        // conditional values
        "SELECT NULLIF(A, 1), IIF(A = 1, 'x', 'y'), COALESCE(A, B), COALESCE(A, B, C), DECODE(A, 1, 'x'), "
        "DECODE(A, 1, 'x', 2, 'y'), DECODE(A, 1, 'x', 'z'), DECODE(A, 1, 'x', 2, 'y', 'z') FROM T",
        "SELECT CASE A WHEN 1 THEN 'x' WHEN 2 THEN 'y' ELSE 'z' END, CASE WHEN A = 1 THEN 'x' END FROM T",
        // comments and layout
        "/* head */ SELECT A --B\n - C FROM T", "SELECT\r\n  A\r\nFROM\r\n  T\r\n"));

class Refused : public ::testing::TestWithParam<const char*> {};

// A refusal must give exactly "syntax error", so any other exception text (for instance a stack
// overflow) fails the case.
TEST_P(Refused, IsASyntaxError) {
  ParserHarness harness;
  EXPECT_EQ(ParseError(harness, GetParam()), "syntax error");
}

// The grammar refuses these: empty input, a lone semicolon, a SELECT without FROM, two statements,
// the ANY and SOME quantifiers (ALL is accepted above), VARCHAR without a length, and reserved
// words used as columns or qualifiers. It also refuses a JOIN without ON, empty procedure
// parentheses, a three-part NUMERIC, UPDATE, and non-ASCII bytes in an unquoted name. Unfinished
// WHERE, BETWEEN, ORDER BY, TRIM, DECODE and CASE are refused too.
INSTANTIATE_TEST_SUITE_P(
    Statements, Refused,
    ::testing::Values("", ";", "SELECT 1", "SELECT A FROM", "SELECT A FROM T; SELECT B FROM U",
                      "SELECT A FROM T WHERE A = ANY (SELECT B FROM U)",
                      "SELECT A FROM T WHERE A = SOME (SELECT B FROM U)", "SELECT CAST(X AS VARCHAR) FROM T",
                      "SELECT A FROM T DAY", "SELECT DATE FROM T", "SELECT VALUE.A FROM T", "SELECT YEAR FROM T",
                      "SELECT POSITION FROM T", "SELECT USER.X FROM T", "SELECT T.VALUE FROM T", "SELECT T.USER FROM T",
                      "SELECT A FROM T1 JOIN T2", "SELECT A FROM T1 JOIN T2 JOIN T3 ON A = B", "SELECT A FROM P()",
                      "SELECT A FROM T WHERE", "SELECT A FROM T WHERE A", "SELECT CAST(A AS NUMERIC(1, 2, 3)) FROM T",
                      "SELECT a\xc3\xb1o FROM T", "SELECT A FROM T ORDER BY", "UPDATE T SET A = 1",
                      "SELECT A FROM T WHERE NOT", "SELECT A FROM T PLAN T NATURAL", "SELECT COUNT(DISTINCT *) FROM T",
                      "SELECT A FROM T WHERE A BETWEEN 1", "SELECT TRIM(BOTH) FROM T", "SELECT DECODE(A, 1) FROM T",
                      "SELECT CASE END FROM T"));

// Depth of nested parentheses around a value in the select list.
QByteArray Nested(int depth) { return "SELECT " + QByteArray(depth, '(') + "A" + QByteArray(depth, ')') + " FROM T"; }

// The loop raises the nesting one level at a time until a parse fails, so depth ends as the
// deepest nesting that still parses. Eight other states sit on the stack at that point, so 1016
// parentheses fill the 1024 states. One more level fails with "yyparse stack overflow". The same
// harness must then parse the previous depth again, so an overflow leaves it reusable.
TEST(Grammar, ParseStackHolds1024States) {
  ParserHarness harness;
  int depth = 0;
  while (ParseError(harness, Nested(depth + 1)).isEmpty()) ++depth;
  // At the deepest point the stack holds the start state, the empty WITH clause, SELECT, the empty
  // FIRST, SKIP and DISTINCT, the parentheses, the value A and the ')' after it: 1024 states.
  EXPECT_EQ(depth, 1024 - 8);
  EXPECT_EQ(ParseError(harness, Nested(depth + 1)), "yyparse stack overflow");
  EXPECT_EQ(ParseError(harness, Nested(depth)), "");
}

// Parsing a large statement and then a small one must lower the owner's object count, so each
// Parse frees the previous parse's objects rather than piling them up.
TEST(Grammar, ResetFreesThePreviousParseObjects) {
  ParserHarness harness;
  harness.Parse("SELECT A, B, C, D FROM T1, T2, T3");
  // The baseline count is taken after the large statement, which creates many more parse objects
  // than "SELECT A FROM T".
  const int many = harness.Parser().Owner().Count();
  harness.Parse("SELECT A FROM T");
  EXPECT_LT(harness.Parser().Owner().Count(), many);
  // A failed parse after a successful one must leave Result null.
  EXPECT_EQ(ParseError(harness, "SELECT"), "syntax error");
  EXPECT_EQ(harness.Parser().Result(), nullptr);  // not the freed tree of the statement before
}

}  // namespace
}  // namespace ov::test
