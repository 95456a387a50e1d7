// The SELECT lexer: token rules, values and the scanner's limits.
#include "test_parser_support.h"

#include "platform/exceptions.h"

#include <gtest/gtest.h>

namespace ov::test {
namespace {

using Tokens = std::vector<std::pair<int, QString>>;

// One lexer case: the input text and the expected (token, name) pairs. A name is filled only for
// identifier and variable tokens.
struct LexCase {
  const char* text;
  Tokens expected;
};

// Prints the input text, so gtest reports a failing parameter by what was scanned.
std::ostream& operator<<(std::ostream& os, const LexCase& c) { return os << c.text; }

class LexerRules : public ::testing::TestWithParam<LexCase> {};

// Tokens scans the whole text, so the comparison covers the full token sequence, including stray
// single characters.
TEST_P(LexerRules, GivesTokensAndNames) {
  ParserHarness harness;
  const LexCase& c = GetParam();
  EXPECT_EQ(harness.Tokens(QByteArray(c.text)), c.expected);
}

// Short names for the two token kinds that carry a stored name, used throughout the table below.
const int kIdent = KW_IDENTIFIER;
const int kVar = KW_VARIABLE;

// Keywords ignore case. Unquoted names are upper-cased, quoted ones keep their case. A number
// needs a digit after the point and after the exponent, so "12." gives integer then '.', and "1e"
// gives integer then identifier E. ":1" is not a variable, and "--" is two minus signs. An
// unclosed string or quoted name yields the bare quote character and scanning resumes after it. An
// unclosed block comment swallows the rest. Outside quotes, non-ASCII bytes come out one token
// each. A doubled quote inside a quoted name splits it in two, and CR LF inside one becomes LF.
INSTANTIATE_TEST_SUITE_P(
    Select, LexerRules,
    ::testing::Values(
        LexCase{"select SELECT Select", {{400, ""}, {400, ""}, {400, ""}}},
        LexCase{"from yearday", {{327, ""}, {441, ""}}},
        LexCase{"cliente \"Cliente\" c$1_x", {{kIdent, "CLIENTE"}, {kIdent, "Cliente"}, {kIdent, "C$1_X"}}},
        LexCase{"a CONCATENATE b || c",
                {{kIdent, "A"}, {KW_CONCATENATE, ""}, {kIdent, "B"}, {KW_CONCATENATE, ""}, {kIdent, "C"}}},
        LexCase{"12 12.5 1e3 1.5E-2 7e+1",
                {{KW_UNSIGNED_INTEGER, ""},
                 {KW_UNSIGNED_NUMBER, ""},
                 {KW_UNSIGNED_NUMBER, ""},
                 {KW_UNSIGNED_NUMBER, ""},
                 {KW_UNSIGNED_NUMBER, ""}}},
        LexCase{"12. .5 -1",
                {{KW_UNSIGNED_INTEGER, ""},
                 {'.', ""},
                 {'.', ""},
                 {KW_UNSIGNED_INTEGER, ""},
                 {'-', ""},
                 {KW_UNSIGNED_INTEGER, ""}}},
        LexCase{"1e 1.5e+",
                {{KW_UNSIGNED_INTEGER, ""}, {kIdent, "E"}, {KW_UNSIGNED_NUMBER, ""}, {kIdent, "E"}, {'+', ""}}},
        LexCase{":cliente :\"Cliente\" :1",
                {{kVar, "CLIENTE"}, {kVar, "Cliente"}, {':', ""}, {KW_UNSIGNED_INTEGER, ""}}},
        LexCase{"_WIN1252 'it''s' _1", {{KW_INTRODUCER, ""}, {KW_STRING, ""}, {'_', ""}, {KW_UNSIGNED_INTEGER, ""}}},
        LexCase{"'a\nb' 'open", {{KW_STRING, ""}, {'\'', ""}, {kIdent, "OPEN"}}},
        LexCase{"\"open", {{'"', ""}, {kIdent, "OPEN"}}},
        LexCase{"= <> > < >= <= !> !<",
                {{KW_EQL, ""},
                 {KW_NEQ, ""},
                 {KW_GTR, ""},
                 {KW_LSS, ""},
                 {KW_GEQ, ""},
                 {KW_LEQ, ""},
                 {KW_NOT_GTR, ""},
                 {KW_NOT_LSS, ""}}},
        LexCase{"! x |", {{'!', ""}, {kIdent, "X"}, {'|', ""}}},
        LexCase{"a /* x\n 'y */ b /**/ c", {{kIdent, "A"}, {kIdent, "B"}, {kIdent, "C"}}},
        LexCase{"a /* open * / \n b", {{kIdent, "A"}}}, LexCase{"--x", {{'-', ""}, {'-', ""}, {kIdent, "X"}}},
        LexCase{"a\r\n\tb\n\nc", {{kIdent, "A"}, {kIdent, "B"}, {kIdent, "C"}}},
        LexCase{"a\xc3\xb1o \"A\xc3\xb1o\"",
                {{kIdent, "A"}, {0xc3, ""}, {0xb1, ""}, {kIdent, "O"}, {kIdent, QString::fromUtf8("A\xc3\xb1o")}}},
        LexCase{"$ ; ( ) , * ? [ ]",
                {{'$', ""}, {';', ""}, {'(', ""}, {')', ""}, {',', ""}, {'*', ""}, {'?', ""}, {'[', ""}, {']', ""}}},
        LexCase{"\"Mi tabla\".\"C\xc3\xb3"
                "digo\" \"a\"\"b\"",
                {{kIdent, "Mi tabla"},
                 {'.', ""},
                 {kIdent, QString::fromUtf8("C\xc3\xb3"
                                            "digo")},
                 {kIdent, "a"},
                 {kIdent, "b"}}},
        LexCase{"'it''s' '''' '' 'a\xc3\xb1o \xe2\x82\xac' x",
                {{KW_STRING, ""}, {KW_STRING, ""}, {KW_STRING, ""}, {KW_STRING, ""}, {kIdent, "X"}}},
        LexCase{"1E5 2.5e-3 4.e2 0007",
                {{KW_UNSIGNED_NUMBER, ""},
                 {KW_UNSIGNED_NUMBER, ""},
                 {KW_UNSIGNED_INTEGER, ""},
                 {'.', ""},
                 {kIdent, "E2"},
                 {KW_UNSIGNED_INTEGER, ""}}},
        LexCase{"a/*/ b */c /***/d/**x", {{kIdent, "A"}, {kIdent, "C"}, {kIdent, "D"}}},
        LexCase{":\"Mi Param\" :p_1$ :\"open",
                {{kVar, "Mi Param"}, {kVar, "P_1$"}, {':', ""}, {'"', ""}, {kIdent, "OPEN"}}},
        LexCase{"\"a\r\nb\" 'x\r\n'", {{kIdent, "a\nb"}, {KW_STRING, ""}}}, LexCase{"", {}}));

// A NUL byte ends the input, so only A is produced and "b c" after it is never scanned.
TEST(Lexer, CharacterZeroEndsTheInput) {
  ParserHarness harness;
  EXPECT_EQ(harness.Tokens(QByteArray("a\0b c", 5)), (Tokens{{kIdent, "A"}}));
}

// Keyword tokens are numbered 257 plus the keyword's index in SelectKeywords. So each of the 185
// keywords, scanned alone in lower case, must give exactly that token. For example, UPDATE at
// index 174 gives 431.
TEST(Lexer, KeywordsAreNumberedInTableOrder) {
  const QStringList& keywords = SelectKeywords();
  // ASSERT stops the test if the table size changes, since the expected token numbers below depend
  // on each index.
  ASSERT_EQ(keywords.size(), 185);
  EXPECT_EQ(keywords.indexOf("UPDATE"), 174);  // after USING
  ParserHarness harness;
  for (int i = 0; i < keywords.size(); ++i)
    EXPECT_EQ(harness.Tokens(keywords[i].toLower().toLatin1()), (Tokens{{257 + i, ""}})) << keywords[i].toStdString();
}

// Scans text with a fresh harness and returns the message of any Exception, or an empty string
// when the whole text scans.
QString LexError(const QByteArray& text) {
  ParserHarness harness;
  try {
    harness.Tokens(text);
  } catch (const Exception& e) {
    return e.Message();
  }
  return QString();
}

struct LimitCase {
  QByteArray text;
  const char* error;  // empty: scans without error
};

class LexerLimits : public ::testing::TestWithParam<LimitCase> {};

// Checks that the error message, or its absence, is exactly the expected one at each boundary.
TEST_P(LexerLimits, RaiseAtTheirBoundary) { EXPECT_EQ(LexError(GetParam().text), GetParam().error); }

// The input buffer limit applies per line. A line of 4095 bytes scans, 4096 overflows. A line of
// 4095 spaces ended by CR LF still scans. Token text overflows at 255 bytes: an identifier of 254
// letters passes, and a string of 252 characters plus its two quotes (254 bytes) passes. A quoted
// identifier of 253 characters plus quotes (255 bytes) still passes; it overflows only at 256.
INSTANTIATE_TEST_SUITE_P(
    Select, LexerLimits,
    ::testing::Values(LimitCase{QByteArray(4094, ' ') + "a", ""},
                      LimitCase{QByteArray(4095, ' ') + "a", "LexLib: input buffer overflow"},
                      LimitCase{"x\n" + QByteArray(4095, ' ') + "a", "LexLib: input buffer overflow"},
                      LimitCase{QByteArray(4095, ' ') + "\r\n" + "a", ""}, LimitCase{QByteArray(254, 'a'), ""},
                      LimitCase{QByteArray(255, 'a'), "LexLib: yytext overflow"},
                      LimitCase{"'" + QByteArray(252, 'a') + "'", ""},
                      LimitCase{"'" + QByteArray(253, 'a') + "'", "LexLib: yytext overflow"},
                      LimitCase{"\"" + QByteArray(253, 'a') + "\"", ""},  // nothing can follow the quote
                      LimitCase{"\"" + QByteArray(254, 'a') + "\"", "LexLib: yytext overflow"}));

// The scanner against the automaton over a copy of the same tables: tokens, names and errors.
struct Scanned {
  // The tokens gathered before the scan stopped, plus the error message, empty when the scan
  // reached the end. The defaulted == compares both.
  Tokens tokens;
  QString error;
  bool operator==(const Scanned&) const = default;
};

// Prints every token, with ":name" after named ones, then the error, so a mismatch shows both
// scans in full.
std::ostream& operator<<(std::ostream& os, const Scanned& s) {
  for (const auto& [token, name] : s.tokens) os << token << (name.isEmpty() ? "" : ":" + name.toStdString()) << ' ';
  return os << "error: " << s.error.toStdString();
}

// Binds text to the harness and calls Execute until it returns 0 at end of input. A thrown
// Exception ends the loop but keeps the tokens read so far along with the message. The name is
// taken from the parser's current token value only for identifier and variable tokens, and only
// when that value is a TParserVar.
Scanned ScanAll(ParserHarness& harness, const QByteArray& text) {
  Scanned scanned;
  harness.Bind(text);
  try {
    for (int token = harness.Lexer().Execute(); token != 0; token = harness.Lexer().Execute()) {
      auto* var = dynamic_cast<TParserVar*>(harness.Parser().TokenValue());
      const bool named = token == KW_IDENTIFIER || token == KW_VARIABLE;
      scanned.tokens.emplace_back(token, named && var ? var->Name() : QString());
    }
  } catch (const Exception& e) {
    scanned.error = e.Message();
  }
  return scanned;
}

class ScannerAsAutomaton : public testing::TestWithParam<QByteArray> {};

// Each text is scanned by a default harness and by one built on a copy of SelectLexerTables.
// Tokens, names and error messages must agree exactly.
TEST_P(ScannerAsAutomaton, GivesTheSameTokensNamesAndErrors) {
  ParserHarness scanner;
  ParserHarness automaton{TLexerTables(SelectLexerTables())};
  EXPECT_EQ(ScanAll(scanner, GetParam()), ScanAll(automaton, GetParam()));
  // Both reused for a second text, as the program does.
  EXPECT_EQ(ScanAll(scanner, "select a from b"), ScanAll(automaton, "select a from b"));
}

// The inputs aim at edges: malformed numbers, and unclosed strings, quoted names, variables and
// comments. They also include NUL bytes inside and outside quotes, and lone CR and CR LF. Other
// inputs are operators written without spaces, introducers, empty and blank input, and token and
// line lengths on both sides of each overflow limit.
INSTANTIATE_TEST_SUITE_P(
    Select, ScannerAsAutomaton,
    testing::Values(
        QByteArray("select c.\"Mi tabla\", 'it''s', :p, :\"Q r\" from t c where c.x >= 1.5e-3 /* a\n*/ -- b\n"),
        QByteArray("1E5 2.5e-3 3e+ 4.e2 5.5.5 0007 1.e 7e"), QByteArray("'a''' '''' '' 'open''"),
        QByteArray("a/**/b /* x */ c /*/ d */ e /***/ f /* * / */ g /* open"),
        QByteArray(":p1 :\"Mi Param\" :\"open : _ :_x :1"),
        QByteArray("'a\xc3\xb1o \xe2\x82\xac' \"A\xc3\xb1o\" a\xc3\xb1o"), QByteArray("a\0b c\nd", 7),
        QByteArray("'a\0b' \"c\0d\" :\"e\0f\" /* g\0h\ni */ j", 32), QByteArray("x 'a\r\nb' \"q\r\nr\" a\rb\r"),
        QByteArray("a<>b<=c>=d!>e!<f||g|h!i=j<k>l"), QByteArray("_WIN1252'x' _win1252 _ x _1"), QByteArray(""),
        QByteArray("\n\n  \t"), QByteArray(254, 'a'), QByteArray(255, 'a'), QByteArray(254, '7'), QByteArray(255, '7'),
        QByteArray("1.") + QByteArray(252, '5'), QByteArray("1.") + QByteArray(253, '5'),
        "'" + QByteArray(252, 'a') + "'", "'" + QByteArray(253, 'a') + "'", "'" + QByteArray(300, 'a'),
        "\"" + QByteArray(253, 'a') + "\"", "\"" + QByteArray(254, 'a') + "\"", "\"" + QByteArray(100, 'a'),
        ":" + QByteArray(253, 'a'), ":" + QByteArray(254, 'a'), ":\"" + QByteArray(252, 'a') + "\"",
        ":\"" + QByteArray(253, 'a') + "\"", "x\n" + QByteArray(4095, ' ') + "a", "x\n" + QByteArray(4094, ' ') + "a",
        "/* " + QByteArray(5000, 'c') + " */ a", "'x\n" + QByteArray(4100, ' ') + "'",
        "a 'b\n" + QByteArray(200, 'c') + "\n" + QByteArray(100, 'd')));

// A lexer over hand-made tables whose actions return the rule number.
class RuleLexer : public TSelectLexer {
 public:
  using TSelectLexer::TSelectLexer;

 protected:
  // Returns the rule number itself as the token, so a test can see which rule matched.
  void DoRuleAction(int rule) override { ReturnToken(rule); }
};

// Start states go to state 6 on 'a'; state 6 loops on 'a' and marks and matches the given rules.
TLexerTables LoopTables(std::vector<int> rules) {
  TLexerTables t;
  TLexerTransition onA;
  onA.chars.set('a');
  onA.target = 6;
  t.transitions = {onA};
  // The same rule list serves as state 6's marks and its matches, so every rule is both recorded
  // and accepted there.
  t.marks = t.matches = rules;
  // n is how many entries state 6 takes from marks and matches, used in its state record below.
  const int n = int(rules.size());
  t.states.assign(6, TLexerState{0, 0, 0, 0, 0, 1});
  t.states.push_back(TLexerState{0, n, 0, n, 0, 1});
  return t;
}

// Runs a RuleLexer over a string of length 'a' characters and stores the first token in token. It
// returns the error message, or an empty string. On an error, token keeps the value it had before
// the call.
QString ScanLoop(const TLexerTables& tables, int length, int& token) {
  RuleLexer lexer(tables);
  QBuffer input, output;
  input.setData(QByteArray(length, 'a'));
  input.open(QIODevice::ReadOnly);
  output.open(QIODevice::WriteOnly);
  lexer.Attach(nullptr, &input, &output);
  try {
    token = lexer.Execute();
  } catch (const Exception& e) {
    return e.Message();
  }
  return QString();
}

// Each 'a' read in state 6 pushes all five rules. So 204 characters push 1020 entries, within the
// 1024 limit, while 205 would need 1025 and overflow. When several rules match the same text, the
// one listed first is returned.
TEST(LexerEngine, MatchStackHoldsAtMost1024Entries) {
  const TLexerTables tables = LoopTables({1, 2, 3, 4, 5});
  int token = 0;
  EXPECT_EQ(ScanLoop(tables, 204, token), "");  // 204 states of 5 rules: 1020 entries
  EXPECT_EQ(token, 1);                          // the rule listed first wins
  EXPECT_EQ(ScanLoop(tables, 205, token), "LexLib: match stack overflow");
}

// Rule number 256 is the highest accepted. With 257 the scan throws "too many rules" instead of
// returning a token.
TEST(LexerEngine, RuleNumbersAbove256AreRefused) {
  int token = 0;
  const TLexerTables highest = LoopTables({256});
  EXPECT_EQ(ScanLoop(highest, 3, token), "");
  EXPECT_EQ(token, 256);
  const TLexerTables tooHigh = LoopTables({257});
  EXPECT_EQ(ScanLoop(tooHigh, 3, token), "LexLib: too many rules");
}

// The first Execute returns rule 1 for "aa". '#' and 'b' match no rule, so each is copied to the
// output device, and the next Execute returns 0 at end of input. The output also ends with a
// newline that the input does not have.
TEST(LexerEngine, UnmatchedCharactersAreEchoedToTheOutput) {
  const TLexerTables tables = LoopTables({1});
  RuleLexer lexer(tables);
  QBuffer input, output;
  input.setData("aa#b");
  input.open(QIODevice::ReadOnly);
  output.open(QIODevice::WriteOnly);
  lexer.Attach(nullptr, &input, &output);
  EXPECT_EQ(lexer.Execute(), 1);
  EXPECT_EQ(lexer.Text(), "aa");
  EXPECT_EQ(lexer.Execute(), 0);
  EXPECT_EQ(output.data(), "#b\n");
}

}  // namespace
}  // namespace ov::test
