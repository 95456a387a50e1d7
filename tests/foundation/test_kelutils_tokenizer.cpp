// Tokenizer: TokenizeStr, GetOriginalString and IndexOfFrom.
#include "foundation/kelutils.h"

#include "platform/exceptions.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

// The delimiter specifications the callers use.
const QString kSpecA = QStringLiteral("\"0: = \t\n\r\"");
// The quoted groups that follow the class-0 separators differ in class digit, in the kind mark
// after it, and in the delimiters listed after that.
const QString kSpecB = kSpecA + QStringLiteral(";\"1)()=\"");
const QString kSpecBPrime = kSpecA + QStringLiteral(";\"1)),\"");
const QString kSpecC = QStringLiteral("\"0: =\t\n\r\";\"1:()\"");
const QString kSpecStop = kSpecA + QStringLiteral(";\"2);\"");

// Collects the tokens, their 1-based start positions kept as list data, and the text left unread.
struct Scan {
  QStringList tokens;
  QList<qint64> positions;
  QString rest;
};

struct Options {
  bool upperCase = true;
  bool trim = true;
  int maxTokens = -1;
  quint32 keep = 0;
  quint32 skip = 0;
  QString stopToken;
  bool addEmpty = true;
};

Scan Tokenize(const QString& text, const QString& delimiters, const Options& o, TStringList& list) {
  Scan scan;
  // Preset so the tests can see that TokenizeStr always overwrites rest, leaving it empty when the
  // whole text is consumed.
  scan.rest = QStringLiteral("<unset>");
  TokenizeStr(text, delimiters, o.upperCase, o.trim, o.maxTokens, list, o.keep, o.skip, o.stopToken, o.addEmpty,
              scan.rest);
  scan.tokens = list.ToQStringList();
  for (int i = 0; i < list.Count(); ++i) scan.positions << list.Data(i);
  return scan;
}

TEST(TokenizeStr, TokenKinds) {
  struct Case {
    const char* name;
    QString text;
    QString delimiters;
    Options options;
    QStringList tokens;
    QList<qint64> positions;
    QString rest;
  };
  // Keeps letter case and drops empty tokens; max3 and negativeMax build on it.
  Options trimOnly;
  trimOnly.upperCase = false;
  trimOnly.addEmpty = false;
  Options max3 = trimOnly;
  // After three tokens the scan stops, leaving "d e" as rest.
  max3.maxTokens = 3;
  Options keepDouble;
  // Kept literals stay whole, quotes included, and are not upper-cased: "\"a b\"" starts at 3.
  keepDouble.keep = litDoubleQuoted;
  Options keepQuotes;
  keepQuotes.upperCase = false;
  keepQuotes.keep = litSingleQuoted | litDoubleQuoted;
  Options skipComments;
  skipComments.keep = litSingleQuoted | litDoubleQuoted;
  // Skipped comments produce no token of their own. B is recorded at 3, where the block comment
  // began, and an empty token at 10 marks where the line comment started.
  skipComments.skip = litBlockComment | litLineComment;
  Options stopAtB;
  // The stop token is compared after upper-casing. It is itself kept, and rest holds what follows
  // it.
  stopAtB.stopToken = QStringLiteral("B");
  Options negativeMax = trimOnly;
  // A limit of -2 stops after one token here, whereas the default -1 sets no limit.
  negativeMax.maxTokens = -2;
  Options noEmpty;
  noEmpty.addEmpty = false;
  Options plain;

  // In "SELECT  a ,b FROM t", the two blanks merge, so "A" starts at 9, and "," is not a
  // separator, so ",B" starts at 11. With the ")" kind, each delimiter becomes its own token, and
  // an empty token appears where a blank precedes it and at the end. The ":" kind absorbs that
  // blank instead. A class-2 ";" ends the scan without being returned. Upper-casing touches ASCII
  // letters only.
  const Case cases[] = {
      {"separators merge",
       QStringLiteral("SELECT  a ,b FROM t"),
       kSpecA,
       plain,
       {"SELECT", "A", ",B", "FROM", "T"},
       {1, 9, 11, 14, 19},
       QString()},
      {"token delimiters of kind )",
       QStringLiteral("count (x)"),
       kSpecB,
       plain,
       {"COUNT", "", "(", "X", ")", ""},
       {1, 7, 7, 8, 9, 10},
       QString()},
      {"token delimiters swallow blanks",
       QStringLiteral("count (x)"),
       kSpecC,
       plain,
       {"COUNT", "(", "X", ")", ""},
       {1, 6, 8, 9, 10},
       QString()},
      {"no empty tokens",
       QStringLiteral("count (x)"),
       kSpecB,
       noEmpty,
       {"COUNT", "(", "X", ")"},
       {1, 7, 8, 9},
       QString()},
      {"plain separator repeated", QStringLiteral("a  b"), kSpecC, plain, {"A", "", "B"}, {1, 3, 4}, QString()},
      {"separator of A repeated", QStringLiteral("a  b"), kSpecA, plain, {"A", "B"}, {1, 4}, QString()},
      {"blanks of all kinds", QStringLiteral("a\t\r\n b"), kSpecA, plain, {"A", "B"}, {1, 6}, QString()},
      {"B prime",
       QStringLiteral("SELECT a, b FROM t"),
       kSpecBPrime,
       plain,
       {"SELECT", "A", ",", "", "B", "FROM", "T"},
       {1, 8, 9, 10, 11, 13, 18},
       QString()},
      {"class 2 ends the scan",
       QStringLiteral("a b;c d"),
       kSpecStop,
       trimOnly,
       {"a", "b"},
       {1, 3},
       QStringLiteral("c d")},
      {"at most three tokens",
       QStringLiteral("a b c d e"),
       kSpecA,
       max3,
       {"a", "b", "c"},
       {1, 3, 5},
       QStringLiteral("d e")},
      {"other negative limit", QStringLiteral("a b c"), kSpecA, negativeMax, {"a"}, {1}, QStringLiteral("b c")},
      {"stop token", QStringLiteral("a b c"), kSpecA, stopAtB, {"A", "B"}, {1, 3}, QStringLiteral("c")},
      {"kept double-quoted literal",
       QStringLiteral("x \"a b\" y"),
       kSpecA,
       keepDouble,
       {"X", "\"a b\"", "Y"},
       {1, 3, 9},
       QString()},
      {"kept quoted literals",
       QStringLiteral("a 'it''s' \"q\""),
       kSpecA,
       keepQuotes,
       {"a", "'it''s'", "\"q\""},
       {1, 3, 11},
       QString()},
      {"skipped comments",
       QStringLiteral("a /*x*/b -- c"),
       kSpecC,
       skipComments,
       {"A", "B", ""},
       {1, 3, 10},
       QString()},
      {"ASCII upper case only", QStringLiteral("año"), kSpecA, plain, {"AñO"}, {1}, QString()},
      {"empty text", QString(), kSpecA, plain, {}, {}, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TStringList list;
    // Every expected list lacks "old", so each case also proves the list is cleared first.
    list.Add(QStringLiteral("old"));
    const Scan scan = Tokenize(c.text, c.delimiters, c.options, list);
    EXPECT_EQ(scan.tokens, c.tokens);
    EXPECT_EQ(scan.positions, c.positions);
    EXPECT_EQ(scan.rest, c.rest);
  }
}

// Messages carry the "TokenizeStr exception: " prefix. rest is empty even on failure. Tokens read
// before an error stay in the list, as "a" does before the open quote. A bad delimiter
// specification fails before any token is produced.
TEST(TokenizeStr, Errors) {
  struct Case {
    QString text;
    QString delimiters;
    quint32 skip;
    QString message;
    QStringList tokens;
  };
  const Case cases[] = {
      {QStringLiteral("a 'b"),
       kSpecA,
       litSingleQuoted,
       QStringLiteral("TokenizeStr exception: String abierto en 'a 'b'"),
       {"a"}},
      {QStringLiteral("a b"),
       QStringLiteral("\"0x a\""),
       0,
       QStringLiteral("TokenizeStr exception: TokenizeStr: syntax error for parameter '0x a', "
                      "missing ':' or ')' at position 2 (\"0x a\")"),
       {}},
      {QStringLiteral("a b"),
       kSpecA + QStringLiteral(";\"1x(\""),
       0,
       QStringLiteral("TokenizeStr exception: TokenizeStr: syntax error for parameter '1x(', "
                      "missing ':' or ')' at position 2 (\"1x(\")"),
       {}},
      {QStringLiteral("a b"),
       QStringLiteral("\"x: \""),
       0,
       QStringLiteral("TokenizeStr exception: TokenizeStr: wrong delimiter type for delimiter 'x: '"),
       {}},
  };
  for (const Case& c : cases) {
    TStringList list;
    QString rest = QStringLiteral("<unset>");
    try {
      TokenizeStr(c.text, c.delimiters, false, true, -1, list, 0, c.skip, QString(), true, rest);
      ADD_FAILURE() << c.message.toStdString();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(rest, QString());
    EXPECT_EQ(list.ToQStringList(), c.tokens);
  }
}

// Tokenizes the text once with upper-casing, giving SELECT, A, ",B", FROM and T at positions 1, 9,
// 11, 14 and 19.
class OriginalStringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QString rest;
    TokenizeStr(text_, kSpecA, true, true, -1, tokens_, 0, 0, QString(), true, rest);
  }
  const QString text_ = QStringLiteral("SELECT  a ,b FROM t");
  TStringList tokens_;
};

// Token indexes are 0-based. The span runs from the start of token from to the start of token to,
// or to the end of the text when to equals the count of 5. Tokens 1 to 3 span positions 9 to 13,
// "a ,b ", in the text's own letter case. trim drops the trailing blank, and from not below to
// gives "".
TEST_F(OriginalStringTest, Spans) {
  struct Case {
    int from, to;
    bool trim;
    const char* result;
  };
  const Case cases[] = {
      {1, 3, false, "a ,b "},    {1, 3, true, "a ,b"}, {1, 5, false, "a ,b FROM t"},
      {0, 1, false, "SELECT  "}, {2, 2, false, ""},    {3, 1, false, ""},
      {7, 7, false, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetOriginalString(tokens_, text_, c.from, c.to, c.trim), QString::fromUtf8(c.result))
        << c.from << " " << c.to;
}

TEST_F(OriginalStringTest, OutOfBounds) {
  // Each pair must throw, and the message gives both indexes and the whole text.
  const int cases[][2] = {{5, 6}, {5, 4}, {-1, 2}, {0, 6}, {0, -1}};
  for (const auto& c : cases) {
    try {
      GetOriginalString(tokens_, text_, c[0], c[1], false);
      ADD_FAILURE() << c[0] << " " << c[1];
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("GetOriginalString list index out of bounds (fromIdx:%1/toIdx:%2) "
                                            "for 'SELECT  a ,b FROM t'")
                                 .arg(c[0])
                                 .arg(c[1]));
    }
  }
}

TEST(IndexOfFrom, Search) {
  // The search starts at the given index and matches exactly, case included. It returns -1 when
  // nothing matches or the start is at or beyond the end.
  const TStringList list(QStringList{"A", "B", "A"});
  EXPECT_EQ(IndexOfFrom(list, QStringLiteral("A"), 1), 2);
  EXPECT_EQ(IndexOfFrom(list, QStringLiteral("A"), 0), 0);
  EXPECT_EQ(IndexOfFrom(list, QStringLiteral("a"), 0), -1);
  EXPECT_EQ(IndexOfFrom(list, QStringLiteral("A"), 3), -1);
  EXPECT_EQ(IndexOfFrom(list, QStringLiteral("B"), 9), -1);
}

}  // namespace
}  // namespace ov
