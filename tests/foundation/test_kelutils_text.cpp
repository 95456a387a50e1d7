// Text scanning, parameter lists and words.
#include "foundation/kelutils.h"

#include "test_kelutils_capture.h"

#include "platform/exceptions.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

using test::CapturedTrace;

// Runs the action and returns the message of any Exception it throws. When nothing is thrown it
// returns "<no exception>", so a missing throw shows up as a plain mismatch. Other exception types
// pass through.
QString Message(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.Message();
  }
  return QStringLiteral("<no exception>");
}

// pos is 1-based. Flag 2 selects single-quoted literals (kind 1), 4 double-quoted ones (2), 8
// block comments (3) and 16 line comments (4). On a match, the kind is returned and pos moves just
// past the literal; doubled quotes stay inside, so "'it''s' x" moves pos from 1 to 8. A line
// comment ends after its newline. A lone "/" or "-", an unselected kind, or a pos past the end
// returns 0 and leaves pos unchanged.
TEST(SkipLiteral, Literals) {
  struct Case {
    const char* text;
    int pos;
    quint32 flags;
    int kind;
    int after;
  };
  const Case cases[] = {
      {"'it''s' x", 1, 2, 1, 8},    {"x'a'", 2, 2, 1, 5},
      {"''''", 1, 2, 1, 5},         {"'a'", 1, 4, 0, 1},  // not selected
      {"\"a\"\"b\"", 1, 4, 2, 4},   {"\"a'\" x", 1, 6, 2, 5},
      {"/* '*/' */x", 1, 8, 3, 11}, {"/* \"*/\" */", 1, 8, 3, 11},
      {"/**/", 1, 8, 3, 5},         {"/", 1, 8, 0, 1},
      {"-- note", 1, 16, 4, 8},     {"-- a\nb", 1, 16, 4, 6},
      {"--\n", 1, 16, 4, 4},        {"-", 1, 16, 0, 1},
      {"'a'", 4, 2, 0, 4},  // past the end
      {"x", 1, 30, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int pos = c.pos;
    EXPECT_EQ(SkipLiteral(QString::fromUtf8(c.text), pos, c.flags), c.kind);
    EXPECT_EQ(pos, c.after);
  }
}

TEST(SkipLiteral, UnterminatedLiteralsRaise) {
  struct Case {
    const char* text;
    quint32 flags;
    const char* message;
  };
  const Case cases[] = {
      {"'abc", 2, "String abierto en ''abc'"},          {"'ab''", 2, "String abierto en ''ab'''"},
      {"\"abc", 4, "Quoted string abierto en '\"abc'"}, {"/*/", 8, "Bloque de comentario abierto en '/*/'"},
      {"/* 'x */", 8, "String abierto en '/* 'x */'"},  {"/* \"x */", 8, "Quoted string abierto en '/* \"x */'"},
  };
  for (const Case& c : cases) {
    int pos = 1;
    EXPECT_EQ(Message([&] { SkipLiteral(QString::fromUtf8(c.text), pos, c.flags); }), QString::fromUtf8(c.message));
  }
}

// Returns the 1-based position of the ")" matching the "(" at start. With skipBlanks, spaces,
// tabs, CR and LF are passed over first. The result is 0 when no "(" is there or the text is
// empty. Flags make literals opaque: with flag 2, "(a')')" matches at 6; without it, the quoted
// ")" closes at 4.
TEST(FindMatchingBracket, Positions) {
  struct Case {
    const char* text;
    int start;
    bool skipBlanks;
    quint32 flags;
    int result;
  };
  const Case cases[] = {
      {"  (a(b)c) d", 1, true, 0, 9}, {"  (a(b)c) d", 1, false, 0, 0}, {"x(a)", 1, true, 0, 0},
      {"x(a)", 2, false, 0, 4},       {"(a')')", 1, false, 2, 6},      {"(a')'", 1, false, 0, 4},
      {"(/*)*/)", 1, false, 8, 7},    {"(\"(\")", 1, false, 4, 5},     {"", 1, true, 0, 0},
      {" \t\r\n(x)", 1, true, 0, 7},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindMatchingBracket(QString::fromUtf8(c.text), c.start, c.skipBlanks, c.flags), c.result) << c.text;
}

TEST(FindMatchingBracket, LogsTheResult) {
  CapturedTrace trace;
  FindMatchingBracket(QStringLiteral("  (a(b)c) d"), 1, true, 0);
  // Only the final trace entry is compared, and it is written at trace level.
  EXPECT_TRUE(trace.Text().endsWith(QStringLiteral("(trace  ): FindMatchingBracket returns 9 for '  (a(b)c) d'\r\n")));
}

TEST(FindMatchingBracket, UnclosedRaises) {
  // With flag 2, the only ")" is inside quotes, so the bracket stays open. Both messages quote the
  // whole text.
  EXPECT_EQ(Message([] { FindMatchingBracket(QStringLiteral("(a')'"), 1, false, 2); }),
            QStringLiteral("Paréntesis sin cerrar en '(a')''"));
  EXPECT_EQ(Message([] { FindMatchingBracket(QStringLiteral("((a)"), 1, false, 0); }),
            QStringLiteral("Paréntesis sin cerrar en '((a)'"));
}

TEST(ExtractNameValue, SplitAtFirstEquals) {
  // The split is at the first "=": later ones stay in the value, and text with no "=" is all name.
  const char* const cases[][3] = {
      {"A=1", "A", "1"}, {"A=1=2", "A", "1=2"}, {"A", "A", ""}, {"=x", "", "x"}, {"", "", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractName(QString::fromUtf8(c[0])), QString::fromUtf8(c[1]));
    EXPECT_EQ(ExtractValue(QString::fromUtf8(c[0])), QString::fromUtf8(c[2]));
  }
}

// Entries are split at ";" and trimmed. Double quotes are removed from names and values and
// protect ";" inside; a doubled double quote becomes one. Single-quoted values keep their quotes
// and still protect ";". "A=" loses its "=", while "A=\"\"" keeps it. Empty entries are dropped.
// The list is cleared first, so "old" never survives.
TEST(StrToParamList, Entries) {
  struct Case {
    const char* text;
    QStringList entries;
  };
  const Case cases[] = {
      {"A=1; B = \"x;y\" ;C", {"A=1", "B=x;y", "C"}},
      {"X='a=b'", {"X='a=b'"}},
      {"X='a;b';Y=2", {"X='a;b'", "Y=2"}},
      {"\"N\"=\"v\"", {"N=v"}},
      {"\"a=b\"", {"\"a=b\""}},
      {"A=B=C", {"A=B=C"}},
      {"A=", {"A"}},
      {"A=\"\"", {"A="}},
      {"SQL=\"select \"\"A;B\"\" from T where ID = 1\";X=2", {"SQL=select \"A;B\" from T where ID = 1", "X=2"}},
      {"\"it's\";b", {"it's", "b"}},
      {"  ;\t; x ", {"x"}},
      {";;", {}},
  };
  for (const Case& c : cases) {
    TStringList list;
    list.Add(QStringLiteral("old"));
    StrToParamList(QString::fromUtf8(c.text), &list);
    EXPECT_EQ(list.ToQStringList(), c.entries) << c.text;
  }
}

// Empty text leaves the existing entry in place. The call with a null list must simply return.
TEST(StrToParamList, EmptyTextOrNoListChangesNothing) {
  TStringList list;
  list.Add(QStringLiteral("old"));
  StrToParamList(QString(), &list);
  EXPECT_EQ(list.ToQStringList(), QStringList{QStringLiteral("old")});
  StrToParamList(QStringLiteral("a=1"), nullptr);
}

// With emptyWords false, runs of delimiters merge and edge delimiters are ignored, so ",a,,b" has
// 2 words. With it true, every delimiter separates, giving 4 words: "", "a", "", "b". Word numbers
// are 1-based, and 0 or a number past the end gives an empty string.
TEST(Words, ExtractAndCount) {
  const TCharSet comma{','};
  struct Case {
    const char* text;
    bool emptyWords;
    int count;
    QStringList words;  // words 1 .. count + 1
  };
  const Case cases[] = {
      {",a,,b", false, 2, {"a", "b", ""}},
      {",a,,b", true, 4, {"", "a", "", "b", ""}},
      {"", false, 0, {""}},
      {"", true, 1, {"", ""}},
      {"a,", true, 2, {"a", "", ""}},
      {"a,,", false, 1, {"a", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(CountWords(text, comma, c.emptyWords), c.count);
    for (int n = 1; n <= c.words.size(); ++n)
      EXPECT_EQ(ExtractWordN(text, n, comma, c.emptyWords), c.words[n - 1]) << n;
    EXPECT_EQ(ExtractWordN(text, 0, comma, c.emptyWords), QString());
  }
}

TEST(Words, ReplaceWordN) {
  const TCharSet delims{';', ','};
  struct Case {
    const char* text;
    int n;
    bool emptyWords;
    const char* result;
  };
  const Case cases[] = {
      {"db1;db2;db3", 1, false, "new;db2;db3"},
      {"a;;b;", 2, false, "a;new"},
      {"a;;b;", 2, true, "a;new;b;"},
      {";,a;b", 1, false, ",new;b"},
      {"a;b", 5, false, "a;b"},
      {";;a", 9, false, ";a"},
      {"a;b;", 3, true, "a;b;new"},
      {"", 1, true, "new"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReplaceWordN(QString::fromUtf8(c.text), QStringLiteral("new"), c.n, delims, c.emptyWords),
              QString::fromUtf8(c.result))
        << c.text;
}

TEST(Words, WordIndexOf) {
  const TCharSet blank{' '};
  // Returns the 1-based number of the first word equal to the search text, case-sensitively; "c"
  // in "a b c" gives 3, and "B" gives 0 because it is not found.
  EXPECT_EQ(WordIndexOf(QStringLiteral("a b c"), QStringLiteral("B"), blank), 0);
  EXPECT_EQ(WordIndexOf(QStringLiteral("a b c"), QStringLiteral("c"), blank), 3);
  EXPECT_EQ(WordIndexOf(QStringLiteral("  a  b b"), QStringLiteral("b"), blank), 2);
  EXPECT_EQ(WordIndexOf(QString(), QString(), blank), 0);
}

TEST(Words, CharactersBeyondLatin1AreNeverDelimiters) {
  const TCharSet delims(QStringLiteral(";€"));
  // "a€b;c" counts 2 words, so the "€" put into the set does not split anything.
  EXPECT_EQ(CountWords(QStringLiteral("a€b;c"), delims, false), 2);
}

}  // namespace
}  // namespace ov
