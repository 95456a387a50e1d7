// Mutated statements: the parser answers with an error or a tree, never a crash or a leak
// (the sanitizer build checks memory).
#include "test_parser_support.h"

#include "platform/exceptions.h"

#include <gtest/gtest.h>

#include <random>

namespace ov::test {
namespace {

// Each seed exercises a different part of the grammar (WITH lists, derived tables with column
// lists, FIRST/SKIP, CASE and DECODE, PLAN and ROWS, subscripts, sequences, introducers), and the
// rounds cycle through them so each seed gets 1000 of the 6000 mutated variants.
const char* kSeeds[] = {
    "SELECT A.*, B.X AS Y FROM T1 A JOIN T2 B ON A.ID = B.ID WHERE A.ID > :V ORDER BY 1",
    "WITH C (P, Q) AS (SELECT A, B FROM T) SELECT C.*, (SELECT MAX(X) FROM T2) FROM C, P(:V, 'x') R",
    "SELECT * FROM (SELECT A, B FROM T UNION SELECT X, ID FROM T2) D (P, Q) LEFT JOIN T1 ON T1.ID = D.P",
    "SELECT FIRST 5 SKIP (1) DISTINCT CAST(A AS VARCHAR(10) CHARACTER SET WIN1252), 'it''s', \"Mixed\" FROM T",
    ("SELECT CASE WHEN A IN (1, 2) THEN DECODE(B, 1, 'x', 'y') ELSE NULL END, EXTRACT(YEAR FROM D) FROM T "
     "/* comment */ GROUP BY 1 HAVING COUNT(*) > 1 PLAN (T NATURAL) ROWS 1 TO 10"),
    "SELECT -A || B CONCATENATE C COLLATE ES_ES, A[1, 2], NEXT VALUE FOR G, _WIN1252 'x' FROM T1 CROSS JOIN T2",
};

// Applies one random edit: delete, insert, duplicate, truncate or cut at a random place.
QByteArray Mutate(QByteArray text, std::mt19937& random) {
  // The first literal is given its length of 24 so it is taken byte for byte, and the NUL byte is
  // appended on its own because a C string would end there; an insertion takes up to 6 consecutive
  // bytes from a random offset, so it can mix punctuation, NUL, non-ASCII bytes and keyword
  // fragments.
  static const QByteArray kInserts = QByteArray("()*,.;:'\"/|-+=<>!?[]_ \n\t", 24) + QByteArray(1, '\0') +
                                     QByteArray("\xc3\xb1") + QByteArray("SELECT FROM WITH AS JOIN ON ");
  // pick(n) yields 0..n-1, and 0 when n <= 0, so an empty text never reaches a modulo by zero.
  auto pick = [&](int n) { return n <= 0 ? 0 : int(random() % unsigned(n)); };
  const int size = int(text.size());
  // The position ranges over 0..size inclusive so that edits also happen at the very end; Qt clips
  // remove and mid past the end, so there they delete nothing.
  const int at = pick(size + 1);
  switch (random() % 5) {
    case 0: return text.remove(at, 1 + pick(8));
    case 1: return text.insert(at, kInserts.mid(pick(int(kInserts.size())), 1 + pick(6)));
    case 2: return text.insert(at, text.mid(pick(size), 1 + pick(30)));
    case 3: return text.left(at);
    // Rotation puts the head after the tail, e.g. "ABCD" cut at 1 gives "BCDA".
    default: return text.mid(at) + text.left(at);
  }
}

TEST(ParserRobustness, MutatedStatementsGiveErrorsOrTrees) {
  ParserHarness harness;
  harness.Catalog().fields["T1"] = {"ID", "A1"};
  harness.Catalog().fields["T2"] = {"ID", "X"};
  harness.Catalog().fields["T"] = {"A", "B"};
  harness.Catalog().fields["P"] = {"OUT1"};
  harness.Catalog().inputs["P"] = {"X", "Y"};
  // A fixed seed makes every failing statement reproducible.
  std::mt19937 random(20241214);
  int accepted = 0, refused = 0;
  for (int round = 0; round < 6000; ++round) {
    QByteArray sql = kSeeds[round % std::size(kSeeds)];
    // Between 1 and 4 edits are stacked on one seed.
    for (int edits = 1 + int(random() % 4); edits > 0; --edits) sql = Mutate(sql, random);
    try {
      TSelectExpr* root = harness.Parse(sql);
      // The calls below only have to return; walking the field, table and parameter lists of an
      // accepted tree must not fail on any of its entries.
      for (int i = 0; i < root->SelectedFieldCount(); ++i) ASSERT_NE(root->GetSelectedField(i), nullptr);
      root->SelectedTableCount();
      root->ProcParamCount();
      ++accepted;
    } catch (const Exception& e) {
      // Every refusal must carry a message; the mutated statement is printed so a failure can be
      // replayed.
      ASSERT_FALSE(e.Message().isEmpty()) << sql.toStdString();
      ++refused;
    }
  }
  // Both bounds make sure the edits neither always keep the statement valid nor always break it,
  // so both paths are exercised.
  EXPECT_GT(accepted, 100);
  EXPECT_GT(refused, 1000);
  // The same harness served all 6000 rounds, so a clean statement must still parse after every
  // kind of refused one.
  EXPECT_EQ(harness.Parse(kSeeds[0])->SelectedTableCount(), 2);  // still usable
}

}  // namespace
}  // namespace ov::test
