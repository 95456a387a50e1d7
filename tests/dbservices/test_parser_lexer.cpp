// The SELECT lexer: token rules, values and the scanner's limits.
#include "test_parser_support.h"

#include "platform/exceptions.h"

#include <gtest/gtest.h>

namespace ov::test {
namespace {

using Tokens = std::vector<std::pair<int, QString>>;

struct LexCase {
  const char* text;
  Tokens expected;
};

std::ostream& operator<<(std::ostream& os, const LexCase& c) { return os << c.text; }

class LexerRules : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexerRules, GivesTokensAndNames) {
  ParserHarness harness;
  const LexCase& c = GetParam();
  EXPECT_EQ(harness.Tokens(QByteArray(c.text)), c.expected);
}

const int kIdent = KW_IDENTIFIER;
const int kVar = KW_VARIABLE;

INSTANTIATE_TEST_SUITE_P(
    Select, LexerRules,
    ::testing::Values(
        LexCase{"select SELECT Select", {{400, ""}, {400, ""}, {400, ""}}},
        LexCase{"from yearday", {{327, ""}, {441, ""}}},
        LexCase{"cliente \"Cliente\" c$1_x", {{kIdent, "CLIENTE"}, {kIdent, "Cliente"}, {kIdent, "C$1_X"}}},
        LexCase{"a CONCATENATE b || c",
                {{kIdent, "A"}, {KW_CONCATENATE, ""}, {kIdent, "B"}, {KW_CONCATENATE, ""}, {kIdent, "C"}}},
        LexCase{"12 12.5 1e3 1.5E-2 7e+1",
                {{KW_UNSIGNED_INTEGER, ""}, {KW_UNSIGNED_NUMBER, ""}, {KW_UNSIGNED_NUMBER, ""},
                 {KW_UNSIGNED_NUMBER, ""}, {KW_UNSIGNED_NUMBER, ""}}},
        LexCase{"12. .5 -1", {{KW_UNSIGNED_INTEGER, ""}, {'.', ""}, {'.', ""}, {KW_UNSIGNED_INTEGER, ""},
                              {'-', ""}, {KW_UNSIGNED_INTEGER, ""}}},
        LexCase{"1e 1.5e+", {{KW_UNSIGNED_INTEGER, ""}, {kIdent, "E"}, {KW_UNSIGNED_NUMBER, ""}, {kIdent, "E"},
                             {'+', ""}}},
        LexCase{":cliente :\"Cliente\" :1", {{kVar, "CLIENTE"}, {kVar, "Cliente"}, {':', ""},
                                             {KW_UNSIGNED_INTEGER, ""}}},
        LexCase{"_WIN1252 'it''s' _1", {{KW_INTRODUCER, ""}, {KW_STRING, ""}, {'_', ""}, {KW_UNSIGNED_INTEGER, ""}}},
        LexCase{"'a\nb' 'open", {{KW_STRING, ""}, {'\'', ""}, {kIdent, "OPEN"}}},
        LexCase{"\"open", {{'"', ""}, {kIdent, "OPEN"}}},
        LexCase{"= <> > < >= <= !> !<", {{KW_EQL, ""}, {KW_NEQ, ""}, {KW_GTR, ""}, {KW_LSS, ""}, {KW_GEQ, ""},
                                         {KW_LEQ, ""}, {KW_NOT_GTR, ""}, {KW_NOT_LSS, ""}}},
        LexCase{"! x |", {{'!', ""}, {kIdent, "X"}, {'|', ""}}},
        LexCase{"a /* x\n 'y */ b /**/ c", {{kIdent, "A"}, {kIdent, "B"}, {kIdent, "C"}}},
        LexCase{"a /* open * / \n b", {{kIdent, "A"}}},
        LexCase{"--x", {{'-', ""}, {'-', ""}, {kIdent, "X"}}},
        LexCase{"a\r\n\tb\n\nc", {{kIdent, "A"}, {kIdent, "B"}, {kIdent, "C"}}},
        LexCase{"a\xc3\xb1o \"A\xc3\xb1o\"", {{kIdent, "A"}, {0xc3, ""}, {0xb1, ""}, {kIdent, "O"},
                                              {kIdent, QString::fromUtf8("A\xc3\xb1o")}}},
        LexCase{"$ ; ( ) , * ? [ ]", {{'$', ""}, {';', ""}, {'(', ""}, {')', ""}, {',', ""}, {'*', ""},
                                      {'?', ""}, {'[', ""}, {']', ""}}},
        LexCase{"", {}}));

TEST(Lexer, CharacterZeroEndsTheInput) {
  ParserHarness harness;
  EXPECT_EQ(harness.Tokens(QByteArray("a\0b c", 5)), (Tokens{{kIdent, "A"}}));
}

TEST(Lexer, KeywordsAreNumberedInTableOrder) {
  const QStringList& keywords = SelectKeywords();
  ASSERT_EQ(keywords.size(), 185);
  EXPECT_EQ(keywords.indexOf("UPDATE"), 174);  // after USING
  ParserHarness harness;
  for (int i = 0; i < keywords.size(); ++i)
    EXPECT_EQ(harness.Tokens(keywords[i].toLower().toLatin1()), (Tokens{{257 + i, ""}})) << keywords[i].toStdString();
}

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

TEST_P(LexerLimits, RaiseAtTheirBoundary) { EXPECT_EQ(LexError(GetParam().text), GetParam().error); }

INSTANTIATE_TEST_SUITE_P(
    Select, LexerLimits,
    ::testing::Values(LimitCase{QByteArray(4094, ' ') + "a", ""},
                    LimitCase{QByteArray(4095, ' ') + "a", "LexLib: input buffer overflow"},
                    LimitCase{"x\n" + QByteArray(4095, ' ') + "a", "LexLib: input buffer overflow"},
                    LimitCase{QByteArray(4095, ' ') + "\r\n" + "a", ""},
                    LimitCase{QByteArray(254, 'a'), ""},
                    LimitCase{QByteArray(255, 'a'), "LexLib: yytext overflow"},
                    LimitCase{"'" + QByteArray(252, 'a') + "'", ""},
                    LimitCase{"'" + QByteArray(253, 'a') + "'", "LexLib: yytext overflow"},
                    LimitCase{"\"" + QByteArray(253, 'a') + "\"", ""},  // nothing can follow the quote
                    LimitCase{"\"" + QByteArray(254, 'a') + "\"", "LexLib: yytext overflow"}));

// A lexer over hand-made tables whose actions return the rule number.
class RuleLexer : public TSelectLexer {
 public:
  using TSelectLexer::TSelectLexer;

 protected:
  void DoRuleAction(int rule) override { ReturnToken(rule); }
};

// Start states go to state 6 on 'a'; state 6 loops on 'a' and marks and matches the given rules.
TLexerTables LoopTables(std::vector<int> rules) {
  TLexerTables t;
  TLexerTransition onA;
  onA.chars.set('a');
  onA.target = 6;
  t.transitions = {onA};
  t.marks = t.matches = rules;
  const int n = int(rules.size());
  t.states.assign(6, TLexerState{0, 0, 0, 0, 0, 1});
  t.states.push_back(TLexerState{0, n, 0, n, 0, 1});
  return t;
}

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

TEST(LexerEngine, MatchStackHoldsAtMost1024Entries) {
  const TLexerTables tables = LoopTables({1, 2, 3, 4, 5});
  int token = 0;
  EXPECT_EQ(ScanLoop(tables, 204, token), "");  // 204 states of 5 rules: 1020 entries
  EXPECT_EQ(token, 1);                           // the rule listed first wins
  EXPECT_EQ(ScanLoop(tables, 205, token), "LexLib: match stack overflow");
}

TEST(LexerEngine, RuleNumbersAbove256AreRefused) {
  int token = 0;
  const TLexerTables highest = LoopTables({256});
  EXPECT_EQ(ScanLoop(highest, 3, token), "");
  EXPECT_EQ(token, 256);
  const TLexerTables tooHigh = LoopTables({257});
  EXPECT_EQ(ScanLoop(tooHigh, 3, token), "LexLib: too many rules");
}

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
