/*
 * Turns the text of a SELECT statement into tokens and a parse tree, and answers from that tree
 * which fields, tables and procedure inputs the statement reads. Tokens come either from a
 * table-driven automaton over lexer tables built from state descriptions, or from Scan, a direct
 * byte scanner that gives the same tokens, values and errors for the SELECT tables. Both paths
 * intern names into shared TParserVar values, keyed by the same hash. The grammar behind Execute
 * builds the tree, and Free destroys the parser's owned objects before the next statement.
 * TSelectExpr computes its results lazily, walking TQuerySpec and TTablePrimary entries and
 * reading the catalogue for tables, views and procedures.
 */
#include "dbservices/parserselect.h"

#include "platform/exceptions.h"

#include <QBuffer>

#include <algorithm>
#include <bit>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace ov {

// Execute hands this the parser itself and returns what it returns.
int ParseSelectGrammar(TSelectParser& parser);  // generated from selectgrammar.y

// ---------------------------------------------------------------------------------------------
// Keywords and lexer tables

const QStringList& SelectKeywords() {
  // Written in upper case, the form a word has when it reaches the keyword lookup, because both
  // lexers upper-case it first.
  static const QStringList keywords{"ABS",
                                    "ACOS",
                                    "ALL",
                                    "ALTER",
                                    "AND",
                                    "AS",
                                    "ASC",
                                    "ASCII_CHAR",
                                    "ASCII_VAL",
                                    "ASIN",
                                    "ATAN",
                                    "ATAN2",
                                    "AVG",
                                    "BETWEEN",
                                    "BIGINT",
                                    "BIN_AND",
                                    "BIN_OR",
                                    "BIN_SHL",
                                    "BIN_SHR",
                                    "BIN_XOR",
                                    "BIT_LENGTH",
                                    "BLOB",
                                    "BOTH",
                                    "BY",
                                    "CASE",
                                    "CAST",
                                    "CEIL",
                                    "CHAR",
                                    "CHAR_LENGTH",
                                    "CHARACTER",
                                    "CHARACTER_LENGTH",
                                    "COALESCE",
                                    "COLLATE",
                                    "COLUMN",
                                    "CONCATENATE",
                                    "CONTAINING",
                                    "COS",
                                    "COSH",
                                    "COT",
                                    "COUNT",
                                    "CROSS",
                                    "CURRENT_CONNECTION",
                                    "CURRENT_DATE",
                                    "CURRENT_ROLE",
                                    "CURRENT_TIME",
                                    "CURRENT_TIMESTAMP",
                                    "CURRENT_TRANSACTION",
                                    "CURRENT_USER",
                                    "DATE",
                                    "DATEADD",
                                    "DATEDIFF",
                                    "DAY",
                                    "DB_KEY",
                                    "DEC",
                                    "DECIMAL",
                                    "DECODE",
                                    "DELETING",
                                    "DESC",
                                    "DISTINCT",
                                    "DOUBLE",
                                    "ELSE",
                                    "END",
                                    "ESCAPE",
                                    "EXISTS",
                                    "EXP",
                                    "EXTRACT",
                                    "FIRST",
                                    "FLOAT",
                                    "FLOOR",
                                    "FOR",
                                    "FROM",
                                    "FULL",
                                    "GDSCODE",
                                    "GEN_ID",
                                    "GEN_UUID",
                                    "GROUP",
                                    "HASH",
                                    "HAVING",
                                    "HOUR",
                                    "IIF",
                                    "IN",
                                    "INDEX",
                                    "INNER",
                                    "INSERTING",
                                    "INT",
                                    "INTEGER",
                                    "IS",
                                    "JOIN",
                                    "LAST",
                                    "LEADING",
                                    "LEFT",
                                    "LIKE",
                                    "LIST",
                                    "LN",
                                    "LOCK",
                                    "LOG",
                                    "LOG10",
                                    "LONG",
                                    "LOWER",
                                    "LPAD",
                                    "MAX",
                                    "MAXVALUE",
                                    "MERGE",
                                    "MILLISECOND",
                                    "MIN",
                                    "MINUTE",
                                    "MINVALUE",
                                    "MOD",
                                    "MONTH",
                                    "NATIONAL",
                                    "NATURAL",
                                    "NCHAR",
                                    "NEXT",
                                    "NOT",
                                    "NULL",
                                    "NULLIF",
                                    "NULLS",
                                    "NUMERIC",
                                    "OCTET_LENGTH",
                                    "OF",
                                    "ON",
                                    "OR",
                                    "ORDER",
                                    "OUTER",
                                    "OVERLAY",
                                    "PI",
                                    "PLACING",
                                    "PLAN",
                                    "POSITION",
                                    "POWER",
                                    "PRECISION",
                                    "RAND",
                                    "REAL",
                                    "RECURSIVE",
                                    "REPLACE",
                                    "REVERSE",
                                    "RIGHT",
                                    "ROUND",
                                    "ROW_COUNT",
                                    "ROWS",
                                    "RPAD",
                                    "SECOND",
                                    "SEGMENT",
                                    "SELECT",
                                    "SET",
                                    "SIGN",
                                    "SIN",
                                    "SINGULAR",
                                    "SINH",
                                    "SIZE",
                                    "SKIP",
                                    "SMALLINT",
                                    "SORT",
                                    "SQLCODE",
                                    "SQRT",
                                    "STARTING",
                                    "SUB_TYPE",
                                    "SUBSTRING",
                                    "SUM",
                                    "TAN",
                                    "TANH",
                                    "THEN",
                                    "TIME",
                                    "TIMESTAMP",
                                    "TO",
                                    "TRAILING",
                                    "TRIM",
                                    "TRUNC",
                                    "TYPE",
                                    "UNION",
                                    "UPDATING",
                                    "UPPER",
                                    "USER",
                                    "USING",
                                    "UPDATE",
                                    "VALUE",
                                    "VARCHAR",
                                    "VARYING",
                                    "WEEK",
                                    "WEEKDAY",
                                    "WHEN",
                                    "WHERE",
                                    "WITH",
                                    "YEAR",
                                    "YEARDAY"};
  // Built on first use; C++ runs this initialisation once even when several threads arrive
  // together.
  return keywords;
}

namespace {

using CharSet = std::bitset<256>;

// The set of bytes in a zero-terminated string; the terminator itself is never included.
CharSet Chars(const char* chars) {
  CharSet set;
  // The cast to unsigned char puts bytes above 127 on bits 128 to 255 instead of a negative index.
  for (const char* c = chars; *c; ++c) set.set((unsigned char)*c);
  return set;
}

// Inclusive by byte value: Range('0', '9') sets the ten bits 48 to 57.
CharSet Range(char first, char last) {
  CharSet set;
  for (int c = (unsigned char)first; c <= (unsigned char)last; ++c) set.set(c);
  return set;
}

// Every character except character 0 and those given.
CharSet AllBut(const char* chars) {
  CharSet set = ~Chars(chars);
  // Character 0 is what GetChar returns once the input is exhausted, so no transition built from
  // this set may consume it.
  set.reset(0);
  return set;
}

const CharSet kDigits = Range('0', '9');
const CharSet kLetters = Range('A', 'Z') | Range('a', 'z');
// Characters that may continue a word, a variable or an introducer after its first letter.
const CharSet kNameChars = kLetters | kDigits | Chars("$_");

// Builds the tables from states written as (rules, transitions).
class TablesBuilder {
 public:
  // States 0 to 5 are the start states; the others are added by Add.
  TablesBuilder() : states_(6) {}
  // Rules are listed best first: the lexer tries a state's first-listed rule before the others, so
  // {1, 2} prefers the integer rule over the number rule. Returns the new state's index.
  int Add(std::initializer_list<int> rules) {
    states_.push_back({std::vector<int>(rules), {}});
    return int(states_.size()) - 1;
  }
  // Transitions are tried in the order added, and the first set holding a character wins, so a
  // broad set such as AllBut must come after the specific sets it overlaps.
  void On(int from, const CharSet& chars, int to) { states_[from].transitions.push_back({chars, to}); }
  // Makes the start states 0..3 copies of text and 4..5 copies of comment.
  TLexerTables Build(int text, int comment) {
    TLexerTables tables;
    std::vector<TLexerState> ranges;
    // Flattens every state's rules and transitions into shared arrays, recording each state's
    // slice by begin and end index.
    for (const auto& s : states_) {
      TLexerState r;
      // Marks and matches receive the same rules in the same order, so both slices of a state
      // start and end at the same index.
      r.markBegin = r.matchBegin = int(tables.marks.size());
      tables.marks.insert(tables.marks.end(), s.rules.begin(), s.rules.end());
      tables.matches.insert(tables.matches.end(), s.rules.begin(), s.rules.end());
      r.markEnd = r.matchEnd = int(tables.marks.size());
      r.transBegin = int(tables.transitions.size());
      tables.transitions.insert(tables.transitions.end(), s.transitions.begin(), s.transitions.end());
      r.transEnd = int(tables.transitions.size());
      ranges.push_back(r);
    }
    // Only slice indices are copied: the lexer starts at startState_ plus bol_, so states 2 and 3
    // scan with the text state's rules and transitions and 4 and 5 with the comment state's. The
    // placeholder entries added nothing to the arrays.
    for (int i = 0; i < 6; ++i) ranges[i] = ranges[i < 4 ? text : comment];
    tables.states = std::move(ranges);
    return tables;
  }

 private:
  struct State {
    std::vector<int> rules;
    std::vector<TLexerTransition> transitions;
  };
  // Indexed by state number; entries 0 to 5 stay empty until Build overwrites their slices.
  std::vector<State> states_;
};

// Rules, by priority: 1 integer, 2 number, 3 string, 4 introducer, 5 quoted identifier,
// 6 variable, 7 quoted variable, 8 word, 9-16 comparison operators, 17 '||', 18-21 blank, tab,
// carriage return and line feed, 22 any single character, 23 '/*'; in a comment: 24 '*/',
// 25-28 blank, tab, carriage return and line feed, 29 any other character.
TLexerTables BuildSelectTables() {
  TablesBuilder b;
  // The text state carries no rules: a match needs at least one character that has moved the scan
  // to another state.
  const int text = b.Add({});
  // Digits alone can be the integer rule 1 or the number rule 2; rule 1 wins because it is listed
  // first.
  const int integer = b.Add({1, 2});
  // A dot accepts nothing by itself: for '1.x' the scan falls back to the integer rule recorded at
  // length 1.
  const int dot = b.Add({});
  const int fraction = b.Add({2});
  const int e = b.Add({});
  // An exponent mark or sign with no digit after it accepts nothing, so '1e+x' ends the token
  // after '1'.
  const int eSign = b.Add({});
  const int exponent = b.Add({2});
  b.On(integer, kDigits, integer);
  b.On(integer, Chars("."), dot);
  b.On(integer, Chars("Ee"), e);
  // Only a digit may follow the dot, and dot has no exponent transition, so '1.e5' scans as the
  // integer '1'.
  b.On(dot, kDigits, fraction);
  b.On(fraction, kDigits, fraction);
  b.On(fraction, Chars("Ee"), e);
  b.On(e, Chars("+-"), eSign);
  b.On(e, kDigits, exponent);
  b.On(eSign, kDigits, exponent);
  b.On(exponent, kDigits, exponent);

  // A lone quote is the single-character token of rule 22 when no closing quote follows before the
  // end of the input.
  const int quote = b.Add({22});
  const int stringBody = b.Add({});
  const int stringEnd = b.Add({3});
  b.On(quote, Chars("'"), stringEnd);
  // AllBut excludes 0, so a string may span line feeds but ends at the end of the input.
  b.On(quote, AllBut("'"), stringBody);
  b.On(stringBody, Chars("'"), stringEnd);
  b.On(stringBody, AllBut("'"), stringBody);
  // After a closing quote the string is accepted, yet a second quote reopens the body, so a
  // doubled quote stays inside the string.
  b.On(stringEnd, Chars("'"), stringBody);

  const int underscore = b.Add({22});
  const int introducer = b.Add({4});
  // An underscore followed by a letter starts an introducer (rule 4); an underscore alone is rule
  // 22.
  b.On(underscore, kLetters, introducer);
  b.On(introducer, kNameChars, introducer);

  const int dquote = b.Add({22});
  const int quotedBody = b.Add({});
  // quotedEnd has no transitions, so a doubled double quote is not folded: the second one starts a
  // new token.
  const int quotedEnd = b.Add({5});
  b.On(dquote, Chars("\""), quotedEnd);
  b.On(dquote, AllBut("\""), quotedBody);
  b.On(quotedBody, Chars("\""), quotedEnd);
  b.On(quotedBody, AllBut("\""), quotedBody);

  const int colon = b.Add({22});
  const int variable = b.Add({6});
  const int quotedVarBody = b.Add({});
  const int quotedVarEnd = b.Add({7});
  // A colon is a variable only when a letter or a double quote follows; otherwise, or with an
  // unclosed quote, the rule 22 fallback returns the colon alone.
  b.On(colon, kLetters, variable);
  b.On(colon, Chars("\""), quotedVarBody);
  b.On(variable, kNameChars, variable);
  b.On(quotedVarBody, Chars("\""), quotedVarEnd);
  b.On(quotedVarBody, AllBut("\""), quotedVarBody);

  // Words start with a letter; keywords and identifiers are told apart later, by the keyword
  // lookup in ReturnWord.
  const int word = b.Add({8});
  b.On(word, kNameChars, word);

  // '=' has no longer form, so eql gets no transitions and its token ends without reading ahead;
  // '>', '<', '!' and '|' read one more character to test for a two-character operator.
  const int eql = b.Add({9, 22});
  const int gtr = b.Add({10, 22});
  const int lss = b.Add({11, 22});
  const int neq = b.Add({12});
  const int geq = b.Add({13});
  const int leq = b.Add({14});
  // A '!' or '|' without its partner is only rule 22, the character itself.
  const int bang = b.Add({22});
  const int notGtr = b.Add({15});
  const int notLss = b.Add({16});
  const int bar = b.Add({22});
  const int concat = b.Add({17});
  b.On(gtr, Chars("="), geq);
  b.On(lss, Chars(">"), neq);
  b.On(lss, Chars("="), leq);
  b.On(bang, Chars(">"), notGtr);
  b.On(bang, Chars("<"), notLss);
  b.On(bar, Chars("|"), concat);

  // Blank, tab and carriage return also carry rule 22, but their lower-numbered rule wins, so they
  // are skipped.
  const int blank = b.Add({18, 22});
  const int tab = b.Add({19, 22});
  const int cr = b.Add({20, 22});
  const int lf = b.Add({21});
  const int slash = b.Add({22});
  const int commentOpen = b.Add({23});
  const int single = b.Add({22});
  b.On(slash, Chars("*"), commentOpen);

  b.On(text, kDigits, integer);
  b.On(text, Chars("'"), quote);
  b.On(text, Chars("_"), underscore);
  b.On(text, Chars("\""), dquote);
  b.On(text, Chars(":"), colon);
  b.On(text, kLetters, word);
  b.On(text, Chars("="), eql);
  b.On(text, Chars(">"), gtr);
  b.On(text, Chars("<"), lss);
  b.On(text, Chars("!"), bang);
  b.On(text, Chars("|"), bar);
  b.On(text, Chars(" "), blank);
  b.On(text, Chars("\t"), tab);
  b.On(text, Chars("\r"), cr);
  b.On(text, Chars("\n"), lf);
  b.On(text, Chars("/"), slash);
  // Last of the text transitions: it catches every remaining character except line feed, which lf
  // took above, and 0, which AllBut never includes.
  b.On(text, AllBut("\n"), single);

  const int comment = b.Add({});
  // A '*' not followed by '/' is plain comment text, rule 29.
  const int star = b.Add({29});
  const int commentEnd = b.Add({24});
  const int cBlank = b.Add({25});
  const int cTab = b.Add({26});
  const int cCr = b.Add({27});
  const int cLf = b.Add({28});
  const int cOther = b.Add({29});
  b.On(comment, Chars("*"), star);
  b.On(star, Chars("/"), commentEnd);
  b.On(comment, Chars(" "), cBlank);
  b.On(comment, Chars("\t"), cTab);
  b.On(comment, Chars("\r"), cCr);
  b.On(comment, Chars("\n"), cLf);
  // Added after the '*' transition, so '*' still reaches star.
  b.On(comment, AllBut(" \t\r\n"), cOther);
  return b.Build(text, comment);
}

}  // namespace

// Built once and shared; the TSelectLexer constructor sets scanner_ only for tables at this very
// address.
const TLexerTables& SelectLexerTables() {
  static const TLexerTables tables = BuildSelectTables();
  return tables;
}

// ---------------------------------------------------------------------------------------------
// Lexer

void TLexerParserBase::Fatal(const QString& message) { throw Exception(QStringLiteral("LexLib: ") + message); }

// Compiles the tables into a next-state row of 256 entries per state, -1 for no transition, and
// per-state pointers into copies of the mark and reversed match arrays.
TSelectLexer::TSelectLexer(const TLexerTables& tables)
    : next_(tables.states.size()),
      compiled_(tables.states.size()),
      marks_(tables.marks),
      matchesLastFirst_(tables.matches.rbegin(), tables.matches.rend()) {
  // An address test, not a content test: a separate copy of the same tables leaves scanner_ false.
  scanner_ = &tables == &SelectLexerTables();
  for (size_t state = 0; state < tables.states.size(); ++state) {
    const TLexerState& s = tables.states[state];
    CompiledState& compiled = compiled_[state];
    compiled.marks = marks_.data() + s.markBegin;
    compiled.markCount = s.markEnd - s.markBegin;
    // A rule number above kMaxRules is only flagged here; ScanState raises when the scan enters
    // that state.
    for (int i = s.markBegin; i < s.markEnd; ++i) compiled.badMark |= tables.marks[i] > kMaxRules;
    // In the reversed array the state's slice [matchBegin, matchEnd) starts at size - matchEnd:
    // with 10 matches and the slice [3, 5), index 5 holds match 4 and index 6 match 3.
    compiled.matchesLastFirst = matchesLastFirst_.data() + (tables.matches.size() - s.matchEnd);
    compiled.matchCount = s.matchEnd - s.matchBegin;
    // A state without transitions is final: ScanState stops there without reading another
    // character.
    compiled.transitions = s.transBegin < s.transEnd;
    for (int c = 0; c < 256; ++c) {
      next_[state][c] = -1;
      for (int i = s.transBegin; i < s.transEnd; ++i) {
        // The first transition whose set holds c wins, keeping the order in which
        // TablesBuilder::On was called.
        if (tables.transitions[i].chars.test(c)) {
          next_[state][c] = qint16(tables.transitions[i].target);
          break;
        }
      }
    }
  }
  // Starts in the text start state with an empty push-back buffer, the state Attach resets to
  // again.
  Clear();
}

void TSelectLexer::Attach(TSelectParser* parser, QIODevice* input, QIODevice* output) {
  // The name pool is emptied only here, once it holds kMaxSharedNames names; Reset frees the
  // parser's tree before attaching, so that tree no longer points at the dropped names.
  if (names_.size() >= kMaxSharedNames) {
    names_.clear();
    nameSlots_.clear();
  }
  parser_ = parser;
  input_ = input;
  output_ = output;
  // Input is pulled lazily, by ReadLine or LoadInput, when the first character is needed.
  inputRead_ = false;
  inputText_.clear();
  data_ = nullptr;
  size_ = pos_ = 0;
  // data_ and size_ describe Scan's copy of the input, rebuilt by LoadInput; the maximal longLine_
  // means no line is yet known to overflow the line buffer.
  longLine_ = std::numeric_limits<qsizetype>::max();
  comment_ = false;
  Clear();
}

void TSelectLexer::Attach(TSelectParser* parser, const QByteArray& text) {
  Attach(parser, nullptr, nullptr);
  // Set after the reset, which cleared inputText_; with no input device, ReadLine and LoadInput
  // read this text as it is.
  inputText_ = text;
}

void TSelectLexer::Clear() {
  bufferCount_ = 0;
  // 2 is a text start state; with bol_ 1 the first token starts in state 3, a copy of the same
  // state.
  startState_ = 2;
  bol_ = 1;
  lastMatchChar_ = 0;
  textLength_ = 0;
}

// Pushes the next line of the input, without its carriage returns, onto the empty push-back
// buffer: a line feed first, then the characters last to first. False at the end of the input.
bool TSelectLexer::ReadLine() {
  // The whole device is read at the first call; later calls only cut lines from inputText_.
  if (!inputRead_) {
    if (input_) inputText_ = input_->readAll();
    inputPos_ = 0;
    inputRead_ = true;
  }
  if (inputPos_ >= inputText_.size()) return false;
  const char* line = inputText_.constData() + inputPos_;
  const qsizetype rest = inputText_.size() - inputPos_;
  const char* lineFeed = static_cast<const char*>(memchr(line, '\n', size_t(rest)));
  const qsizetype length = lineFeed ? lineFeed - line : rest;
  // Moves past the line feed too, so the next call starts on the following line; a last line
  // without one ends at the end of the text.
  inputPos_ += lineFeed ? length + 1 : length;
  const bool returns = memchr(line, '\r', size_t(length)) != nullptr;
  const qsizetype kept = returns ? length - std::count(line, line + length, '\r') : length;
  // The buffer must hold the kept characters plus the line feed written first.
  if (kept >= kBufferSize) Fatal(QStringLiteral("input buffer overflow"));
  // Every line, even a last one without a line feed, gets one here; LoadInput mirrors this by
  // appending '\n'.
  char* out = buffer_.data();
  *out++ = '\n';
  if (!returns) {
    // With no carriage return the line is copied reversed in a single call.
    out = std::reverse_copy(line, line + length, out);
  } else {
    // Walks the line backwards, so skipping carriage returns still leaves the first character on
    // top.
    for (qsizetype i = length - 1; i >= 0; --i)
      if (line[i] != '\r') *out++ = line[i];
  }
  bufferCount_ = int(out - buffer_.data());
  return true;
}

inline char TSelectLexer::GetChar() {
  if (bufferCount_ == 0) ReadLine();
  // 0 both at the end of the input and for a 0 byte inside it; DefaultAction treats the two alike.
  return bufferCount_ > 0 ? buffer_[--bufferCount_] : 0;
}

inline void TSelectLexer::UngetChar(char c) {
  if (bufferCount_ == kBufferSize) Fatal(QStringLiteral("input buffer overflow"));
  // Pushed characters sit on top of the buffer and are read next, last pushed first.
  buffer_[bufferCount_++] = c;
}

void TSelectLexer::PutChar(char c) {
  // DefaultAction is its only caller; a 0 or a missing output device writes nothing.
  if (c != 0 && output_) output_->putChar(c);
}

inline void TSelectLexer::KeepText(int length) {
  // Pushes back the text beyond length, last character first, so the next GetChar returns the
  // first character not kept: 'AB+' kept to 2 pushes back '+' only.
  for (int i = textLength_ - 1; i >= length; --i) UngetChar(text_[i]);
  textLength_ = length;
}

inline void TSelectLexer::BeginToken() {
  // bol_ changes only after a non-empty match: 1 when that match ended in a line feed, else 0; a
  // failed match leaves it as it was.
  if (lastMatchChar_ != 0) bol_ = lastMatchChar_ == '\n' ? 1 : 0;
  // startState_ is 2 for text or 4 for comments, plus bol_.
  state_ = startState_ + bol_;
  textLength_ = 0;
  matchCount_ = 0;
  done_ = false;
}

// Runs the automaton from the current state until a state without transitions or a character
// without one. Works on local copies, stored back at the end (errors end the statement anyway).
void TSelectLexer::ScanState() {
  const CompiledState* states = compiled_.data();
  const std::array<qint16, 256>* next = next_.data();
  char* text = text_.data();
  int state = state_, count = matchCount_, length = textLength_;
  char c = lastChar_;
  for (;;) {
    const CompiledState& s = states[state];
    if (s.badMark) Fatal(QStringLiteral("too many rules"));
    // Each rule of the state records the current length as its longest match so far; a later state
    // with the same rule overwrites it.
    for (int i = 0; i < s.markCount; ++i) matchLength_[s.marks[i]] = length;
    if (count + s.matchCount > kMatchStackSize) Fatal(QStringLiteral("match stack overflow"));
    // Pushed last-listed first, leaving the state's first-listed rule on top of the stack.
    for (int i = 0; i < s.matchCount; ++i) matchStack_[count++] = s.matchesLastFirst[i];
    // Scan passes lookahead false for tokens ending in such a state, because the automaton reads
    // nothing further there.
    if (!s.transitions) break;
    // Checked before reading, so text holds at most kTextSize characters, the one read past the
    // match included.
    if (length == kTextSize) Fatal(QStringLiteral("yytext overflow"));
    c = GetChar();
    // Stored even when it has no transition; FindMatch pushes it back with the rest of the
    // unmatched text.
    text[length++] = c;
    const int target = next[state][(unsigned char)c];
    if (target < 0) break;
    state = target;
  }
  state_ = state;
  matchCount_ = count;
  textLength_ = length;
  lastChar_ = c;
}

// Pops rules whose recorded length is 0, then takes the top one. For '1.5e;' integer pushes rules
// 2 and 1 at length 1 and fraction pushes rule 2 at length 3; the top rule 2 has length 3, so
// '1.5' is a number and 'e;' goes back.
inline bool TSelectLexer::FindMatch(int& rule) {
  while (matchCount_ > 0 && matchLength_[matchStack_[matchCount_ - 1]] == 0) --matchCount_;
  if (matchCount_ == 0) {
    // No rule matched: all text read, the first character included, goes back for DefaultAction to
    // read again.
    KeepText(0);
    lastMatchChar_ = 0;
    return false;
  }
  rule = matchStack_[matchCount_ - 1];
  KeepText(matchLength_[rule]);
  matchLength_[rule] = 0;
  // The last matched character feeds bol_ in the next BeginToken.
  lastMatchChar_ = textLength_ > 0 ? text_[textLength_ - 1] : 0;
  return true;
}

void TSelectLexer::DefaultAction() {
  const char c = GetChar();
  if (c != 0) {
    PutChar(c);
    return;
  }
  Clear();  // there is no further input source
  // The 0 here is the one KeepText pushed back; Clear also drops the rest of the buffered line, so
  // a 0 byte inside the input loses the rest of its line, as EndOfInput does for Scan.
  ReturnToken(0);
}

void TSelectLexer::ReturnToken(int token) {
  token_ = token;
  done_ = true;
}

int TSelectLexer::RunAutomaton() {
  // Loops over matches until an action returns a token; skipped matches such as blanks and comment
  // text leave done_ false and start another token.
  do {
    BeginToken();
    ScanState();
    int rule = 0;
    if (FindMatch(rule))
      DoRuleAction(rule);
    else
      DefaultAction();
  } while (!done_);
  return token_;
}

// Unquoted names hold only ASCII name characters, so upper-casing ASCII letters is enough.
static void UpperCaseAscii(char* text, int length) {
  // Bytes outside 'a' to 'z', including those above 127, are left as they are.
  for (int i = 0; i < length; ++i)
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = char(text[i] - 'a' + 'A');
}

// Returns token with the name at begin of the matched text as its value.
void TSelectLexer::ReturnName(int token, int begin, int length) {
  // begin and length strip the quotes or the colon: for the quoted identifier "Ab", 4 bytes, the
  // name is the 2 bytes from offset 1.
  const char* name = text_.data() + begin;
  // Hashes exactly the bytes it shares, so the value agrees with the hash Scan computes for the
  // same name.
  parser_->SetTokenValue(SharedName(std::string_view(name, size_t(length)), TSelectParser::NameHash(name, length)));
  ReturnToken(token);
}

// Short names compare faster eight bytes at a time than through memcmp.
static bool SameBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  size_t i = 0;
  // Whole 8-byte blocks first, read through memcpy without any alignment demand; an 11-byte name
  // compares one block and then 3 single bytes.
  for (; i + 8 <= a.size(); i += 8) {
    quint64 x, y;
    memcpy(&x, a.data() + i, 8);
    memcpy(&y, b.data() + i, 8);
    if (x != y) return false;
  }
  for (; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Statements repeat their names, and so do the statements of one program: each distinct name is
// converted once and its token value shared.
TParserVar* TSelectLexer::SharedName(std::string_view bytes, quint64 hash) {
  // For an empty table this wraps to the largest size_t, but it is used only after the check below
  // or after the table has grown.
  size_t mask = nameSlots_.size() - 1;
  if (!nameSlots_.empty()) {
    // Linear probing from the hash's low bits; the probe ends at an empty slot, which exists
    // because the table is kept at most half full.
    for (size_t slot = hash & mask; nameSlots_[slot]; slot = (slot + 1) & mask) {
      SharedNameEntry& entry = *nameSlots_[slot];
      // Comparing the hash first spares the byte comparison for most non-matching slots.
      if (entry.hash == hash && SameBytes(entry.bytes, bytes)) return &entry.var;
    }
  }
  // Grows before passing half full: with 256 slots the 128th name still fits, and the 129th (129 ×
  // 2 = 258 > 256) doubles the table to 512 and re-inserts every entry.
  if ((names_.size() + 1) * 2 > nameSlots_.size()) {
    nameSlots_.assign(std::max<size_t>(256, nameSlots_.size() * 2), nullptr);
    mask = nameSlots_.size() - 1;
    for (SharedNameEntry& entry : names_) {
      size_t slot = entry.hash & mask;
      while (nameSlots_[slot]) slot = (slot + 1) & mask;
      nameSlots_[slot] = &entry;
    }
  }
  size_t slot = hash & mask;
  while (nameSlots_[slot]) slot = (slot + 1) & mask;
  // nameSlots_ and the returned TParserVar point into names_, so its entries must stay in place
  // when another is added.
  nameSlots_[slot] = &names_.emplace_back(hash, bytes);
  return &names_.back().var;
}

void TSelectLexer::ReturnWord() {
  UpperCaseAscii(text_.data(), textLength_);
  // The hash covers the upper-cased text, the form both the keyword table and the shared names are
  // keyed by.
  const int keyword =
      parser_->KeywordToken(text_.data(), textLength_, TSelectParser::NameHash(text_.data(), textLength_));
  // 0 means not a keyword: the word becomes an identifier named in upper case.
  if (keyword == 0) return ReturnName(KW_IDENTIFIER, 0, textLength_);
  parser_->SetTokenValue(nullptr);
  ReturnToken(keyword);
}

void TSelectLexer::DoRuleAction(int rule) {
  // Indexed by rule number 1 to 4; entry 0 is never used.
  static constexpr int kValueless[] = {0, KW_UNSIGNED_INTEGER, KW_UNSIGNED_NUMBER, KW_STRING, KW_INTRODUCER};
  // Indexed by rule minus 9: rule 9 gives KW_EQL and rule 17 KW_CONCATENATE.
  static constexpr int kOperators[] = {KW_EQL, KW_GTR,     KW_LSS,     KW_NEQ,        KW_GEQ,
                                       KW_LEQ, KW_NOT_GTR, KW_NOT_LSS, KW_CONCATENATE};
  switch (rule) {
    case 1:
    case 2:
    case 3:
    // Literals and introducers carry no value; the grammar sees only the token.
    case 4: parser_->SetTokenValue(nullptr); return ReturnToken(kValueless[rule]);
    case 5:  // quoted names keep their case
      return ReturnName(KW_IDENTIFIER, 1, textLength_ - 2);
    // Upper-cases from the colon on, which it leaves unchanged, then names the variable without
    // it: ':abc' yields ABC.
    case 6: UpperCaseAscii(text_.data(), textLength_); return ReturnName(KW_VARIABLE, 1, textLength_ - 1);
    // For :"ab", 5 bytes, the name is the 2 bytes from offset 2, case kept.
    case 7: return ReturnName(KW_VARIABLE, 2, textLength_ - 3);
    case 8: return ReturnWord();
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17: parser_->SetTokenValue(nullptr); return ReturnToken(kOperators[rule - 9]);
    // The character itself is the token, read unsigned so bytes above 127 give 128 to 255; the
    // token value is left unchanged, as in Scan.
    case 22: return ReturnToken((unsigned char)text_[0]);
    // 4 selects the comment start states and 2 the text ones.
    case 23: return SetStartState(4);
    case 24: return SetStartState(2);
    default: return;  // blanks and comment text are skipped
  }
}

// ---------------------------------------------------------------------------------------------
// Scanner of the SELECT tables: the same tokens, values and limits as the automaton over them,
// read straight from the bytes with a class per byte and no allocation per token.

namespace {

// One class per byte picks the branch in Scan; ccNul marks the 0 that ends the input.
enum TCharClass : quint8 {
  ccOther,
  ccBlank,
  ccDigit,
  ccLetter,
  ccQuote,
  ccDQuote,
  ccColon,
  ccUnderscore,
  ccEquals,
  ccGreater,
  ccLess,
  ccBang,
  ccBar,
  ccSlash,
  ccNul
};

struct ScanTables {
  quint8 kind[256] = {};
  bool name[256] = {};  // letters, digits, '$' and '_'
  bool letter[256] = {};
  // ASCII upper-casing only, as UpperCaseAscii does; every other byte maps to itself.
  char upper[256] = {};
};

// constexpr, so kScan is computed at compile time.
constexpr ScanTables MakeScanTables() {
  ScanTables t;
  for (int c = 0; c < 256; ++c) {
    const bool lower = c >= 'a' && c <= 'z', upperCase = c >= 'A' && c <= 'Z', digit = c >= '0' && c <= '9';
    t.letter[c] = lower || upperCase;
    t.name[c] = lower || upperCase || digit || c == '$' || c == '_';
    t.upper[c] = char(lower ? c - 'a' + 'A' : c);
    // Bytes above 127, '$' and punctuation not given a class below end up ccOther.
    t.kind[c] = digit ? ccDigit : (lower || upperCase) ? ccLetter : ccOther;
  }
  t.kind[0] = ccNul;
  // Carriage return counts as blank, though LoadInput has already removed every one.
  t.kind[int(' ')] = t.kind[int('\t')] = t.kind[int('\r')] = t.kind[int('\n')] = ccBlank;
  t.kind[int('\'')] = ccQuote;
  t.kind[int('"')] = ccDQuote;
  t.kind[int(':')] = ccColon;
  t.kind[int('_')] = ccUnderscore;
  t.kind[int('=')] = ccEquals;
  t.kind[int('>')] = ccGreater;
  t.kind[int('<')] = ccLess;
  t.kind[int('!')] = ccBang;
  t.kind[int('|')] = ccBar;
  t.kind[int('/')] = ccSlash;
  return t;
}

constexpr ScanTables kScan = MakeScanTables();

inline unsigned char At(const char* data, qsizetype i) { return (unsigned char)data[i]; }

// The end of a quoted run from begin: the closing quote, or the 0 after the input or inside it.
inline qsizetype QuotedEnd(const char* data, qsizetype begin, char quote) {
  // Relies on the 0 that c_str puts after the input, so the loop cannot run past the end.
  qsizetype q = begin;
  while (data[q] != quote && data[q] != 0) ++q;
  return q;
}

}  // namespace

// The whole input, as the automaton reads it: lines without carriage returns, each ended by a
// line feed, and a 0 after the last.
void TSelectLexer::LoadInput() {
  // A buffer's bytes are read in place (and the buffer left at its end, as reading would).
  auto* buffer = qobject_cast<QBuffer*>(input_);
  // A readable QBuffer is scanned without a second copy through readAll; any other device takes
  // the general path.
  if (buffer && buffer->isReadable()) {
    const QByteArray& bytes = buffer->data();
    // Starts at the current position, clamped to the data size, so bytes already read from the
    // buffer are not scanned.
    const qsizetype from = std::min(buffer->pos(), bytes.size());
    scanText_.assign(bytes.constData() + from, size_t(bytes.size() - from));
    buffer->seek(bytes.size());
  } else {
    // Otherwise the device is read whole; with no device, the text given to Attach is used.
    if (input_) inputText_ = input_->readAll();
    scanText_.assign(inputText_.constData(), size_t(inputText_.size()));
  }
  // Carriage returns are dropped everywhere, as ReadLine drops them line by line.
  if (scanText_.find('\r') != std::string::npos) std::erase(scanText_, '\r');
  // A last line without a line feed gets one, matching the line feed ReadLine pushes for every
  // line; empty input stays empty.
  if (!scanText_.empty() && scanText_.back() != '\n') scanText_.push_back('\n');
  inputRead_ = true;
  // c_str keeps a 0 after the last byte, which Scan reads as the end of the input without bounds
  // checks.
  data_ = scanText_.c_str();
  size_ = qsizetype(scanText_.size());
  pos_ = 0;
  longLine_ = std::numeric_limits<qsizetype>::max();
  // Finds the first line too long for the automaton's line buffer, with the test ReadLine applies
  // to a line whose carriage returns are gone.
  for (qsizetype line = 0; line < size_;) {
    const char* lineFeed = static_cast<const char*>(memchr(data_ + line, '\n', size_t(size_ - line)));
    const qsizetype end = lineFeed ? lineFeed - data_ : size_;
    if (end - line >= kBufferSize) {
      // The line's start is kept: the automaton fails on reading its first byte, so any read at or
      // after it must fail.
      longLine_ = line;
      break;
    }
    line = end + 1;
  }
}

// The automaton's line buffer holds one line at a time: reading position read fails when its
// line does not fit.
void TSelectLexer::CheckRead(qsizetype read) const {
  if (read >= longLine_) Fatal(QStringLiteral("input buffer overflow"));
}

// A token whose scan consumed the bytes start..end-1, and read the byte at end after them when
// lookahead: the automaton's text holds at most kTextSize bytes, lookahead included.
inline void TSelectLexer::Consumed(qsizetype start, qsizetype end, bool lookahead) {
  // The last byte read: the lookahead byte at end, or else the token's own last byte.
  const qsizetype read = lookahead ? end : end - 1;
  // A quick test, true for every failing case and also for a token of exactly kTextSize bytes
  // without lookahead, which ConsumedPastLimits then lets pass.
  if (end - start >= kTextSize || read >= longLine_) [[unlikely]]
    ConsumedPastLimits(start, end, lookahead);
}

void TSelectLexer::ConsumedPastLimits(qsizetype start, qsizetype end, bool lookahead) const {
  const qsizetype length = end - start;
  // More than kTextSize bytes read: for a lookahead token of exactly kTextSize bytes, the
  // lookahead byte is the one the automaton cannot store.
  if (length > kTextSize || (length == kTextSize && lookahead)) {
    // Before that error the automaton has read kTextSize bytes, the last at start + kTextSize - 1;
    // if that read already reached the long line, the buffer overflow is raised first.
    CheckRead(start + kTextSize - 1);
    Fatal(QStringLiteral("yytext overflow"));
  }
  CheckRead(lookahead ? end : end - 1);
}

// Token 0 at a 0: the end of the input, or a 0 inside it, which drops the rest of its line.
int TSelectLexer::EndOfInput(qsizetype at) {
  // A 0 inside the input: reading it needs its line, so the long-line check applies, and scanning
  // resumes after the next line feed.
  if (at < size_) {
    CheckRead(at);
    const char* lineFeed = static_cast<const char*>(memchr(data_ + at, '\n', size_t(size_ - at)));
    pos_ = lineFeed ? lineFeed - data_ + 1 : size_;
  } else {
    // At the end pos_ stays there, so every later call returns 0 again.
    pos_ = size_;
  }
  return 0;
}

// The name of the bytes begin..end-1 (upper-cased when upper) as the token's value.
void TSelectLexer::ScanName(qsizetype begin, qsizetype end, bool upper) {
  const char* bytes = data_ + begin;
  const qsizetype length = end - begin;
  // Folds NameHashStep over the upper-cased bytes while copying them, the same hash NameHash would
  // give the copy.
  quint64 hash = TSelectParser::kNameHashSeed;
  if (upper) {
    // upper_ is reused by every name; callers pass the token to Consumed first, so it is shorter
    // than kTextSize.
    char* out = upper_.data();
    for (qsizetype i = 0; i < length; ++i) {
      const char c = kScan.upper[At(bytes, i)];
      out[i] = c;
      hash = TSelectParser::NameHashStep(hash, (unsigned char)c);
    }
    bytes = out;
  } else {
    hash = TSelectParser::NameHash(bytes, length);
  }
  const std::string_view name(bytes, size_t(length));
  parser_->SetTokenValue(SharedName(name, hash));
}

int TSelectLexer::Scan() {
  // The whole input is loaded at the first call; pos_ is where the previous token ended.
  if (!inputRead_) LoadInput();
  const char* s = data_;
  qsizetype p = pos_;
  for (;;) {
    if (comment_) {
      for (;; ++p) {
        const char c = s[p];
        if (c == 0) return EndOfInput(p);
        if (c == '*' && s[p + 1] == '/') break;
      }
      // Only the last byte read needs checking: CheckRead fails for any position at or past the
      // long line, so the comment's earlier bytes are covered.
      Consumed(p, p + 2, false);
      comment_ = false;
      p += 2;
    }
    while (kScan.kind[At(s, p)] == ccBlank) ++p;
    // Blanks, line feeds included, were skipped above as one-byte tokens needing no check of their
    // own; a later token's check covers their positions.
    const qsizetype start = p;
    const unsigned char c = At(s, p);
    // For tokens without a value: checks the limits, clears the token value and returns the token.
    auto valueless = [&](int token, qsizetype end, bool lookahead) {
      Consumed(start, end, lookahead);
      parser_->SetTokenValue(nullptr);
      return token;
    };
    switch (kScan.kind[c]) {
      case ccNul: return EndOfInput(p);
      case ccBlank: break;  // not reached: blanks were skipped
      case ccDigit: {
        qsizetype q = p + 1;
        while (kScan.kind[At(s, q)] == ccDigit) ++q;
        // accepted is the end of the longest integer or number so far; q runs on to the last byte
        // the automaton would have read.
        qsizetype accepted = q;
        int token = KW_UNSIGNED_INTEGER;
        bool exponent = true;
        if (s[q] == '.') {
          ++q;
          if (kScan.kind[At(s, q)] == ccDigit) {
            while (kScan.kind[At(s, q)] == ccDigit) ++q;
            accepted = q;
            token = KW_UNSIGNED_NUMBER;
          } else {
            // A dot with no digit after it allows no exponent, so '1.e5' yields the integer '1'
            // with the 'e' read ahead.
            exponent = false;
          }
        }
        if (exponent && (s[q] == 'e' || s[q] == 'E')) {
          ++q;
          // For '1e+x' the token stays the integer '1', yet q reaches 'x', the byte the automaton
          // read before giving up.
          if (s[q] == '+' || s[q] == '-') ++q;
          if (kScan.kind[At(s, q)] == ccDigit) {
            while (kScan.kind[At(s, q)] == ccDigit) ++q;
            accepted = q;
            token = KW_UNSIGNED_NUMBER;
          }
        }
        // The check covers every byte read up to q, while the token itself ends at accepted.
        Consumed(start, q, true);
        pos_ = accepted;
        parser_->SetTokenValue(nullptr);
        return token;
      }
      case ccQuote: {
        // A string, quotes doubled inside; without its closing quote, the quote alone.
        qsizetype q = p + 1, accepted = 0;
        // For 'a''b' the first closing quote is at offset 2, the doubled quote restarts the search
        // at 4, and accepted ends at 6.
        for (;;) {
          q = QuotedEnd(s, q, '\'');
          if (s[q] == 0) break;
          accepted = ++q;
          if (s[q] != '\'') break;
          ++q;
        }
        // q is the byte after the closing quote, or the 0; the automaton read both.
        Consumed(start, q, true);
        // No closing quote at all: the quote alone is the token. For 'a''b with no final quote,
        // the string 'a' is kept and the second quote starts the next token.
        if (accepted == 0) {
          pos_ = p + 1;
          return '\'';
        }
        pos_ = accepted;
        parser_->SetTokenValue(nullptr);
        return KW_STRING;
      }
      case ccDQuote: {
        const qsizetype q = QuotedEnd(s, p + 1, '"');
        // Unclosed: the double quote alone, with no value set, as rule 22 returns it.
        if (s[q] == 0) {
          Consumed(start, q, true);
          pos_ = p + 1;
          return '"';
        }
        // No lookahead: the automaton's closing-quote state has no transitions.
        Consumed(start, q + 1, false);
        pos_ = q + 1;
        ScanName(p + 1, q, false);  // quoted names keep their case
        return KW_IDENTIFIER;
      }
      case ccColon: {
        // A colon plus a letter: a variable named in upper case without the colon.
        if (kScan.letter[At(s, p + 1)]) {
          qsizetype q = p + 2;
          while (kScan.name[At(s, q)]) ++q;
          Consumed(start, q, true);
          pos_ = q;
          ScanName(p + 1, q, true);
          return KW_VARIABLE;
        }
        // A colon plus a closed double-quoted run is a variable keeping its case; unclosed, the
        // colon alone is returned after the automaton read to the 0.
        if (s[p + 1] == '"') {
          const qsizetype q = QuotedEnd(s, p + 2, '"');
          if (s[q] != 0) {
            Consumed(start, q + 1, false);
            pos_ = q + 1;
            ScanName(p + 2, q, false);
            return KW_VARIABLE;
          }
          Consumed(start, q, true);
        } else {
          // The colon state has transitions, so the automaton read one byte past the colon.
          Consumed(start, p + 1, true);
        }
        pos_ = p + 1;
        return ':';
      }
      case ccUnderscore: {
        // An underscore without a letter after it is the character alone, with no value set.
        if (!kScan.letter[At(s, p + 1)]) {
          Consumed(start, p + 1, true);
          pos_ = p + 1;
          return '_';
        }
        qsizetype q = p + 2;
        while (kScan.name[At(s, q)]) ++q;
        pos_ = q;
        // An introducer carries no value; valueless checks it with the byte at q read ahead.
        return valueless(KW_INTRODUCER, q, true);
      }
      case ccLetter: {
        qsizetype q = p + 1;
        while (kScan.name[At(s, q)]) ++q;
        // Bounds the word below kTextSize before it is copied into upper_.
        Consumed(start, q, true);
        pos_ = q;
        const int length = int(q - p);
        char* out = upper_.data();
        quint64 hash = TSelectParser::kNameHashSeed;
        // Upper-cases and hashes in one pass, giving what UpperCaseAscii and NameHash give in
        // ReturnWord.
        for (int i = 0; i < length; ++i) {
          const char u = kScan.upper[At(s, p + i)];
          out[i] = u;
          hash = TSelectParser::NameHashStep(hash, (unsigned char)u);
        }
        const int keyword = parser_->KeywordToken(out, length, hash);
        if (keyword != 0) {
          parser_->SetTokenValue(nullptr);
          return keyword;
        }
        parser_->SetTokenValue(SharedName(std::string_view(out, size_t(length)), hash));
        return KW_IDENTIFIER;
      }
      // No lookahead: '=' has no two-byte form.
      case ccEquals: pos_ = p + 1; return valueless(KW_EQL, p + 1, false);
      case ccGreater:
        // '>=' takes two bytes without lookahead; '>' alone read the next byte to test it.
        if (s[p + 1] == '=') {
          pos_ = p + 2;
          return valueless(KW_GEQ, p + 2, false);
        }
        pos_ = p + 1;
        return valueless(KW_GTR, p + 1, true);
      case ccLess:
        // '<>' and '<=' take two bytes without lookahead; '<' alone read the next byte to test it.
        if (s[p + 1] == '>' || s[p + 1] == '=') {
          pos_ = p + 2;
          return valueless(s[p + 1] == '>' ? KW_NEQ : KW_LEQ, p + 2, false);
        }
        pos_ = p + 1;
        return valueless(KW_LSS, p + 1, true);
      case ccBang:
        // '!>' and '!<' take two bytes; '!' alone is returned as the character, with no value set.
        if (s[p + 1] == '>' || s[p + 1] == '<') {
          pos_ = p + 2;
          return valueless(s[p + 1] == '>' ? KW_NOT_GTR : KW_NOT_LSS, p + 2, false);
        }
        Consumed(start, p + 1, true);
        pos_ = p + 1;
        return '!';
      case ccBar:
        // '||' is concatenation; a single '|' is the character itself.
        if (s[p + 1] == '|') {
          pos_ = p + 2;
          return valueless(KW_CONCATENATE, p + 2, false);
        }
        Consumed(start, p + 1, true);
        pos_ = p + 1;
        return '|';
      case ccSlash:
        if (s[p + 1] == '*') {
          Consumed(start, p + 2, false);
          comment_ = true;
          p += 2;
          continue;
        }
        Consumed(start, p + 1, true);
        pos_ = p + 1;
        return '/';
      // Any other byte, '$', ';' and bytes above 127 included, is its own token; c is unsigned, so
      // those give 128 to 255.
      default:
        Consumed(start, p + 1, false);
        pos_ = p + 1;
        return c;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Parse tree

namespace {

[[noreturn]] void Raise(const QString& text) { throw Exception(text); }

// A name argument: null or a TParserVar.
QString NameArg(TParserBaseObject* value, const char* error) {
  // A missing name is the empty string; callers test isEmpty rather than null.
  if (!value) return QString();
  // ParserCast tests the exact class, so only a TParserVar passes.
  auto* var = ParserCast<TParserVar>(value);
  if (!var) Raise(QString::fromLatin1(error));
  return var->Name();
}

// An object argument: null or of class T.
template <class T>
T* ObjectArg(TParserBaseObject* value, const char* error) {
  if (!value) return nullptr;
  auto* object = ParserCast<T>(value);
  if (!object) Raise(QString::fromLatin1(error));
  return object;
}

// The run-time class name that error texts report for an entry of the wrong class.
QString ClassOf(const TParserBaseObject* object) { return object->ClassName(); }

// Fills only the three source columns; ResultName and FieldName keep their defaults for callers to
// set.
TVetraFieldDesc FieldDesc(const QString& tableName, const QString& tableAlias, const QString& sourceField) {
  TVetraFieldDesc field;
  field.TableName = tableName;
  field.TableAlias = tableAlias;
  field.SourceField = sourceField;
  return field;
}

template <class List>
auto* At(const List& list, int index) {
  // A pointer to the entry, or null for an index outside the list, so GetSelectedField(-1) returns
  // null.
  return index >= 0 && index < int(list.size()) ? &list[index] : nullptr;
}

// FROM entry i: null for a null entry; another class raises, naming the index when withIndex.
TTablePrimary* TablePrimaryAt(const TParserObjectList& from, int i, const QString& method, bool withIndex = true) {
  TParserBaseObject* entry = from.Items(i);
  if (!entry) return nullptr;
  auto* table = ParserCast<TTablePrimary>(entry);
  if (!table) {
    // With the index the text reads, for example, "TSelectExpr.ComputeSelectedTables: fromList
    // item 2 is of type TParserObjectList".
    const QString item = withIndex ? ": fromList item " + QString::number(i) : QStringLiteral(": fromList item");
    Raise(method + item + " is of type " + ClassOf(entry));
  }
  return table;
}

TParserCatalog* CatalogOf(TSelectParserUserData* userData) {
  // Runs in TTablePrimary's base initialiser, so a null userData raises before any member is
  // built; a null catalogue is refused by TParserIBDBObject.
  if (!userData) Raise(QStringLiteral("TTablePrimary.Create: aIBDBObject is not assigned or is of wrong type"));
  return userData->Catalog();
}

}  // namespace

// Either part may be null; a part of another class raises.
TSelectExpr::TSelectExpr(TParserBaseObject* aWithList, TParserBaseObject* aQuerySpec)
    : withList_(ObjectArg<TParserObjectList>(aWithList, "TSelectExpr.Create: aWithList wrong type")),
      querySpec_(ObjectArg<TQuerySpec>(aQuerySpec, "TSelectExpr.Create: aQuerySpec wrong type")) {}

int TSelectExpr::SelectedFieldCount() {
  // Each count and lookup computes its list on the first call and reuses it afterwards.
  if (!fieldsComputed_) ComputeSelectedFields();
  return int(selectedFields_.size());
}

const TVetraFieldDesc* TSelectExpr::GetSelectedField(int index) {
  if (!fieldsComputed_) ComputeSelectedFields();
  return At(selectedFields_, index);
}

int TSelectExpr::SelectedTableCount() {
  if (!tablesComputed_) ComputeSelectedTables();
  return int(selectedTables_.size());
}

const TVetraTableDesc* TSelectExpr::GetSelectedTable(int index) {
  if (!tablesComputed_) ComputeSelectedTables();
  return At(selectedTables_, index);
}

int TSelectExpr::ProcParamCount() {
  if (!paramsComputed_) ComputeProcParams();
  return int(procParams_.size());
}

const TVetraFieldDesc* TSelectExpr::GetProcParam(int index) {
  if (!paramsComputed_) ComputeProcParams();
  return At(procParams_, index);
}

void TSelectExpr::ComputeSelectedFields() {
  // Built in a local list and moved in only on success: if a lookup raises, the flag stays false
  // and the next call tries again.
  TFieldDescList fields;
  // Without a query block the list stays empty.
  if (querySpec_) querySpec_->AddSelectedFields(fields, withList_);
  selectedFields_ = std::move(fields);
  fieldsComputed_ = true;
}

// Calls action for every FROM entry of the query block; other classes raise.
template <class Action>
static void ForEachFromEntry(TQuerySpec* querySpec, const QString& method, Action action) {
  // No query block or no FROM list: nothing is visited.
  if (!querySpec || !querySpec->FromList()) return;
  const TParserObjectList& from = *querySpec->FromList();
  // Null entries are skipped; an entry of another class raises, naming its index.
  for (int i = 0; i < from.Count(); ++i)
    if (TTablePrimary* table = TablePrimaryAt(from, i, method)) action(*table);
}

void TSelectExpr::ComputeSelectedTables() {
  TTableDescList tables;
  // One description per non-null FROM item, in FROM order.
  ForEachFromEntry(querySpec_, QStringLiteral("TSelectExpr.ComputeSelectedTables"), [&](TTablePrimary& table) {
    TVetraTableDesc desc;
    desc.TableName = table.TableName();
    desc.CorrelationName = table.CorrelationName();
    tables.push_back(std::move(desc));
  });
  selectedTables_ = std::move(tables);
  tablesComputed_ = true;
}

void TSelectExpr::ComputeProcParams() {
  TFieldDescList params;
  // Only entries with a non-empty procedure argument list add anything.
  ForEachFromEntry(querySpec_, QStringLiteral("TSelectExpr.ComputeProcParams"),
                   [&](TTablePrimary& table) { table.AddProcParams(&params); });
  procParams_ = std::move(params);
  paramsComputed_ = true;
}

TWithItem::TWithItem(TParserBaseObject* aAliasName, TParserBaseObject* aDerivedColumnList,
                     TParserBaseObject* aSelectExpr)
    : aliasName_(NameArg(aAliasName, "TWithItem.Create: aAliasName is of wrong type")),
      derivedColumnList_(
          ObjectArg<TParserObjectList>(aDerivedColumnList, "TWithItem.Create: aDerivedColumnList is of wrong type")),
      selectExpr_(ObjectArg<TSelectExpr>(aSelectExpr, "TWithItem.Create: aSelectExpr is of wrong type")) {}

// AddSelectedFields reads a null select list as every field of every FROM entry.
TQuerySpec::TQuerySpec(TParserBaseObject* aSelectList, TParserBaseObject* aFromList)
    : selectList_(ObjectArg<TParserObjectList>(aSelectList, "TQuerySpec.Create: aSelectList is of wrong type")),
      fromList_(ObjectArg<TParserObjectList>(aFromList, "TQuerySpec.Create: aFromList is of wrong type")) {}

// The first entry whose table or correlation name equals alias exactly, case included; null
// entries are skipped and entries of another class raise.
TTablePrimary* TQuerySpec::FromEntryFor(const QString& alias, const QString& method, bool withIndex) const {
  if (!fromList_) return nullptr;
  for (int i = 0; i < fromList_->Count(); ++i) {
    TTablePrimary* table = TablePrimaryAt(*fromList_, i, method, withIndex);
    if (table && (table->TableName() == alias || table->CorrelationName() == alias)) return table;
  }
  return nullptr;
}

bool TQuerySpec::AddSelectedFields(TFieldDescList& fields, TParserObjectList* withList) {
  static const QString kMethod = QStringLiteral("TQuerySpec.AddSelectedFields");
  if (!selectList_) {
    if (!fromList_) Raise(kMethod + ": fromList is empty");
    for (int i = 0; i < fromList_->Count(); ++i) {
      TTablePrimary* table = TablePrimaryAt(*fromList_, i, kMethod, false);
      // Here a null entry raises, whereas the other walks over the FROM list skip it.
      if (!table) Raise(kMethod + ": fromList item is empty");
      table->GetFullSelectFields(fields, withList);
    }
    return true;
  }
  for (int i = 0; i < selectList_->Count(); ++i) {
    TParserBaseObject* entry = selectList_->Items(i);
    if (!entry) Raise(kMethod + ": item " + QString::number(i) + " of selectList is not assigned");
    auto* item = ParserCast<TSelectItem>(entry);
    if (!item) Raise(kMethod + ": selectList item is of type " + ClassOf(entry));
    const TColumnName* column = item->ColumnName();
    // The item's value was not a TColumnName: an empty field keeps the result positions in step
    // with the select list.
    if (!column) {
      fields.push_back(TVetraFieldDesc());
    } else if (!column->ColumnName().isEmpty()) {
      // A named column: its table is resolved and the item's alias becomes the result name.
      QString tableName, tableAlias;
      GetTableForField(column->ColumnName(), column->AliasTableName(), tableName, tableAlias, withList);
      TVetraFieldDesc field = FieldDesc(tableName, tableAlias, column->ColumnName());
      field.ResultName = item->AliasName();
      fields.push_back(std::move(field));
    } else {
      // An empty column name is the a.* form: every field of the FROM entry the qualifier names.
      if (column->AliasTableName().isEmpty())
        Raise(kMethod + ": selectItem of type a.* but without aliasTableName given");
      TTablePrimary* table = FromEntryFor(column->AliasTableName(), kMethod, false);
      if (!table) Raise(kMethod + ": selectItem of type a.* but without corresponding entry in fromList");
      table->GetFullSelectFields(fields, withList);
    }
  }
  // Always true; every failure raises instead.
  return true;
}

void TQuerySpec::GetTableForField(const QString& aFieldName, const QString& aAliasTableName, QString& aOutTableName,
                                  QString& aOutAliasTableName, TParserObjectList* withList) {
  static const QString kMethod = QStringLiteral("TQuerySpec.GetTableForField");
  // Outputs are cleared first, so every early return leaves them empty.
  aOutTableName.clear();
  aOutAliasTableName.clear();
  if (aFieldName.isEmpty()) return;
  if (!fromList_) Raise(kMethod + ": fromList is empty");
  // A qualifier, or a single FROM entry, decides directly without reading any field list.
  if (!aAliasTableName.isEmpty() || fromList_->Count() == 1) {
    const TTablePrimary* table = aAliasTableName.isEmpty() ? TablePrimaryAt(*fromList_, 0, kMethod)
                                                           : FromEntryFor(aAliasTableName, kMethod, true);
    // A null single entry or an unmatched qualifier leaves both outputs empty.
    if (table) {
      aOutTableName = table->TableName();
      aOutAliasTableName = table->CorrelationName();
    }
    return;
  }
  // Otherwise the first entry whose full field list holds the name exactly wins; with none, the
  // outputs stay empty. Each unqualified column repeats these lookups for every entry tried.
  for (int i = 0; i < fromList_->Count(); ++i) {
    TTablePrimary* table = TablePrimaryAt(*fromList_, i, kMethod);
    if (!table) continue;
    TFieldDescList candidates;
    table->GetFullSelectFields(candidates, withList);
    for (const TVetraFieldDesc& candidate : candidates) {
      if (candidate.SourceField == aFieldName) {
        aOutTableName = candidate.TableName;
        aOutAliasTableName = candidate.TableAlias;
        return;
      }
    }
  }
}

// A value of any class other than TColumnName is kept only as a null column name, without raising.
TSelectItem::TSelectItem(TParserBaseObject* value, TParserBaseObject* aAliasName)
    : columnName_(ParserCast<TColumnName>(value)),
      aliasName_(NameArg(aAliasName, "TSelectItem.Create: aAliasName is of wrong type")) {}

TColumnName::TColumnName(TParserBaseObject* aAliasTableName, TParserBaseObject* aColumnName)
    : aliasTableName_(NameArg(aAliasTableName, "TColumnName.Create: aAliasTableName is of wrong type")),
      columnName_(NameArg(aColumnName, "TColumnName.Create: aColumnName is of wrong type")) {}

TVariable::TVariable(TParserBaseObject* aVariableName)
    : variableName_(NameArg(aVariableName, "TVariable.Create: aVariableName is of wrong type")) {}

// Either selectExpr or tableName describes the source; GetFullSelectFields raises when both are
// missing.
TTablePrimary::TTablePrimary(TSelectParserUserData* aIBDBObject, TParserBaseObject* aSelectExpr,
                             TParserBaseObject* aTableName, TParserBaseObject* aCorrelationName,
                             TParserBaseObject* aColumnList, TParserBaseObject* aProcParamList)
    : TParserIBDBObject(CatalogOf(aIBDBObject)),
      selectExpr_(ObjectArg<TSelectExpr>(aSelectExpr, "TTablePrimary.Create: aSelectExpr is of wrong type")),
      tableName_(NameArg(aTableName, "TTablePrimary.Create: aTableName is of wrong type")),
      correlationName_(NameArg(aCorrelationName, "TTablePrimary.Create: aCorrelationName is of wrong type")),
      columnList_(ObjectArg<TParserObjectList>(aColumnList, "TTablePrimary.Create: aColumnList is of wrong type")),
      procParamList_(
          ObjectArg<TParserObjectList>(aProcParamList, "TTablePrimary.Create: aProcParamList is of wrong type")) {}

void TTablePrimary::AddField(TFieldDescList& fields, const QString& tableName, const QString& sourceField) const {
  // The correlation name is always this entry's own, even for fields named after a WITH item.
  fields.push_back(FieldDesc(tableName, correlationName_, sourceField));
}

bool TTablePrimary::GetFullSelectFields(TFieldDescList& fields, TParserObjectList* withList) {
  // A derived table takes its fields from its own select, never from the catalogue.
  if (selectExpr_) {
    AddDerivedTableFields(fields);
    return true;
  }
  if (tableName_.isEmpty())
    Raise(QStringLiteral("TTablePrimary.GetFullSelectFields: tableName AND selectExpr are empty"));
  // A WITH item of the same name hides a catalogue object of that name; catalogue names have
  // leading and trailing whitespace trimmed.
  if (withList && AddWithItemFields(fields, withList)) return true;
  // The name as stored: a quoted mixed-case name keeps its case.
  for (const QString& name : Catalog().SelectableFields(tableName_)) AddField(fields, tableName_, name.trimmed());
  return true;
}

void TTablePrimary::AddDerivedTableFields(TFieldDescList& fields) {
  static const QString kItem = QStringLiteral("TTablePrimary.GetFullSelectFields: item ");
  if (!columnList_) {
    // Without a column list the derived select's source field names are used, with an empty table
    // name; an item that is not a plain column gives an empty name.
    for (int j = 0; j < selectExpr_->SelectedFieldCount(); ++j)
      AddField(fields, QString(), selectExpr_->GetSelectedField(j)->SourceField);
    return;
  }
  for (int i = 0; i < columnList_->Count(); ++i) {
    TParserBaseObject* entry = columnList_->Items(i);
    if (!entry) Raise(kItem + QString::number(i) + " of columnList is empty");
    auto* item = ParserCast<TSelectItem>(entry);
    if (!item) Raise(kItem + QString::number(i) + " of columnList is of type " + ClassOf(entry));
    // Each column-list entry must carry an alias, which names the field.
    if (item->AliasName().isEmpty()) Raise(kItem + QString::number(i) + " of columnList has empty valueName");
    AddField(fields, QString(), item->AliasName());
  }
}

bool TTablePrimary::AddWithItemFields(TFieldDescList& fields, TParserObjectList* withList) {
  static const QString kItem = QStringLiteral("TTablePrimary.GetFullSelectFields: item ");
  for (int i = 0; i < withList->Count(); ++i) {
    TParserBaseObject* entry = withList->Items(i);
    // Null entries are skipped rather than raised.
    if (!entry) continue;
    auto* with = ParserCast<TWithItem>(entry);
    if (!with) Raise(kItem + QString::number(i) + " of withList is of type " + ClassOf(entry));
    // Only the first WITH item whose alias equals the table name exactly is used.
    if (with->AliasName() != tableName_) continue;
    // The item's column list takes precedence over its select's fields.
    if (TParserObjectList* columns = with->DerivedColumnList()) {
      for (int j = 0; j < columns->Count(); ++j) {
        TParserBaseObject* column = columns->Items(j);
        const QString where = kItem + QString::number(j);
        if (!column) Raise(where + " of columnList of withList item " + QString::number(i) + " is empty");
        auto* item = ParserCast<TSelectItem>(column);
        if (!item)
          Raise(where + " of derivedColumnList of withList item " + QString::number(i) + " is of type " +
                ClassOf(column));
        AddField(fields, tableName_, item->AliasName());
      }
    } else if (TSelectExpr* select = with->SelectExpr()) {
      // Fields take the WITH item's name as their table name and its select's source field names.
      for (int j = 0; j < select->SelectedFieldCount(); ++j)
        AddField(fields, tableName_, select->GetSelectedField(j)->SourceField);
    } else {
      Raise(kItem + QString::number(i) + " of withList has no selectExpr assigned");
    }
    // True on a match even when no field was added, so the catalogue is not consulted.
    return true;
  }
  return false;
}

bool TTablePrimary::AddProcParams(TFieldDescList* params) {
  // Only a FROM entry with a non-empty argument list counts as a procedure call.
  if (!params || !procParamList_ || procParamList_->Count() == 0) return false;
  // One description per input parameter the catalogue reports, in parameter order.
  const QStringList names = Catalog().ProcedureInputs(tableName_);
  for (int k = 0; k < names.size(); ++k) {
    TVetraFieldDesc param = FieldDesc(tableName_, correlationName_, names[k].trimmed());
    // The k-th argument names the field only when it is a TVariable; other arguments, or too few
    // of them, leave FieldName empty, and extra arguments are ignored.
    auto* variable = k < procParamList_->Count() ? ParserCast<TVariable>(procParamList_->Items(k)) : nullptr;
    if (variable) param.FieldName = variable->VariableName();
    params->push_back(std::move(param));
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Parser

TSelectParser::TSelectParser(TSelectParserUserData* userData, const QStringList& keywords, TSelectLexer* lexer,
                             QIODevice* input, QIODevice* output)
    : userData_(userData), lexer_(lexer) {
  // The list must hold distinct words: equal words always hash to one slot, so the search below
  // would never end.
  keywordWords_.reserve(keywords.size());
  for (const QString& keyword : keywords) keywordWords_.push_back(keyword.toLatin1());
  // A perfect hash: the first multiplier (of a fixed sequence) under which no two keywords share
  // a slot, in a table grown while none is found.
  for (int bits = std::bit_width(keywordWords_.size() * 16);; ++bits) {
    // The starting size is the bit width of 16 slots per keyword: 100 keywords give 1600, 11 bits,
    // 2048 slots.
    quint64 multiplier = 0x9e3779b97f4a7c15ull;
    for (int attempt = 0; attempt < 4096; ++attempt) {
      // Steps through a fixed pseudo-random sequence, so the same list always gets the same
      // multiplier.
      multiplier = multiplier * 6364136223846793005ull + 1442695040888963407ull;
      // The slot is the top bits of hash × multiplier: with 11 bits the shift is 53.
      const int shift = 64 - bits;
      std::vector<qint16> table(size_t(1) << bits, -1);
      bool unique = true;
      for (size_t i = 0; i < keywordWords_.size() && unique; ++i) {
        const QByteArray& word = keywordWords_[i];
        // The multiplier is forced odd before use, here and when it is stored.
        const size_t slot = size_t(((NameHash(word.constData(), word.size()) * (multiplier | 1)) >> shift));
        // Stops at the first collision; the table is rebuilt for the next attempt.
        unique = table[slot] < 0;
        table[slot] = qint16(i);
      }
      // Keeps the first collision-free table together with the odd multiplier and shift that
      // produced it.
      if (unique) {
        keywordSlots_ = std::move(table);
        keywordMultiplier_ = multiplier | 1;
        keywordShift_ = shift;
        lexer_->Attach(this, input, output);
        return;
      }
    }
  }
}

void TSelectParser::Reset(TSelectParserUserData* userData, TSelectLexer* lexer, QIODevice* input, QIODevice* output) {
  // Drops the previous statement's tree before the given lexer starts on the new input.
  Free(userData, lexer);
  lexer_->Attach(this, input, output);
}

void TSelectParser::Reset(TSelectParserUserData* userData, TSelectLexer* lexer, const QByteArray& text) {
  Free(userData, lexer);
  lexer_->Attach(this, text);
}

void TSelectParser::Free(TSelectParserUserData* userData, TSelectLexer* lexer) {
  // Destroys every object of the last statement, newest first.
  owner_.Clear();
  tokenValue_ = nullptr;
  result_ = nullptr;  // it pointed into the objects just freed
  userData_ = userData;
  lexer_ = lexer;
}

// Folds NameHashStep over the bytes from kNameHashSeed; ScanName and Scan fold the same steps
// inline, so every lexer path gives a name the same hash.
quint64 TSelectParser::NameHash(const char* word, qsizetype length) {
  quint64 hash = kNameHashSeed;
  for (qsizetype i = 0; i < length; ++i) hash = NameHashStep(hash, (unsigned char)word[i]);
  return hash;
}

int TSelectParser::Execute() { return ParseSelectGrammar(*this); }

// Raises Exception with the message unchanged instead of returning.
void TSelectParser::Error(const QString& message) { throw Exception(message); }

}  // namespace ov
