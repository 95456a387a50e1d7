/*
 * Tests the parsing of SQL text for clauses. OrderByText returns the text of a statement's outer
 * ORDER BY, and FindClause gives the position of a keyword at the outer level. Matches inside
 * subqueries, window clauses, string literals, quoted identifiers and comments are ignored, and
 * the keyword must be a whole word.
 */
#include "datasets/sqlclauses.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

struct OrderCase {
  const char* sql;
  const char* expected;
};

class OrderByTextTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(OrderByTextTest, TakesTheOuterOrderingOnly) {
  EXPECT_EQ(OrderByText(QString::fromUtf8(GetParam().sql)).toStdString(), GetParam().expected);
}

// The third case shows that case, line breaks and doubled spaces are accepted, and that the
// returned text is trimmed. The last case shows that BORDER_BY and NORDER are not read as the
// keyword.
INSTANTIATE_TEST_SUITE_P(
    Statements, OrderByTextTest,
    ::testing::Values(OrderCase{"select * from CLIENTES order by NOMBRE desc", "NOMBRE desc"},
                      OrderCase{"select * from CLIENTES", ""},
                      OrderCase{"select * from CLIENTES\nORDER  BY\n COD, NOMBRE\n", "COD, NOMBRE"},
                      OrderCase{"select a, (select first 1 b from T order by X) from C order by NOMBRE desc",
                                "NOMBRE desc"},
                      OrderCase{"select (select first 1 b from T order by X) from C", ""},
                      OrderCase{"select row_number() over (order by X) from C", ""},
                      OrderCase{"select * from C where N = 'order by X'", ""},
                      OrderCase{"select \"order by\" from C -- order by X\n/* order by Y */", ""},
                      OrderCase{"select * from C where N = 'it''s' order by N", "N"},
                      OrderCase{"select BORDER_BY, NORDER from C", ""}));

TEST(FindClauseTest, FindsTheOuterWhereBeforeTheOuterOrder) {
  const QString sql =
      QStringLiteral("select * from T where X in (select Y from U where Z = 1) and N = 'x where y' order by A");
  const TSqlClause where = FindClause(sql, u"WHERE");
  ASSERT_TRUE(where.Found());
  EXPECT_EQ(where.Start, sql.indexOf(QStringLiteral("where X")));
  // End lies 5 characters past Start, the length of "where", so a clause covers only its keyword.
  EXPECT_EQ(where.End, where.Start + 5);
  // The outer ORDER BY is the last occurrence, after the one inside the literal.
  EXPECT_EQ(FindClause(sql, u"ORDER BY").Start, sql.lastIndexOf(QStringLiteral("order by")));
  EXPECT_FALSE(FindClause(QStringLiteral("select * from T (select where)"), u"WHERE").Found());
}

}  // namespace
}  // namespace ov
