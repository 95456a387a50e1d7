/*
 * Parses a dataset filter text once into a tree of nodes, then evaluates that tree against the
 * dataset's current field values on each Evaluate call. Lexer turns the text into tokens one at a
 * time, and Parser reads them by recursive descent with one method per grammar level. Each Node
 * gets the parser's options and, for a field operand, the TField pointer found at parse time, so
 * those fields must outlive the expression. Evaluation calls Test on the root, which combines
 * child tests or compares two operand values fetched through Value. Syntax errors raise
 * EDatabaseError carrying the whole filter text.
 */
#include "platform/filterexpr.h"

#include "platform/sysutils.h"
#include "platform/textos.h"

#include <algorithm>
#include <vector>

namespace ov {

namespace {

// Or and And take any number of arguments, Not and the IS tests take one, comparisons take two,
// and Field and Literal are leaves.
enum class Op { Or, And, Not, Eq, Ne, Lt, Gt, Le, Ge, IsNull, IsNotNull, Field, Literal };

// A default Token has kind End, which is how the lexer reports that the text is used up.
struct Token {
  enum Kind { End, Name, Text, Number, Symbol } kind = End;
  QString text;
};

// Whether text matches a pattern in which '*' stands for any run of characters.
bool MatchesPattern(const QString& text, const QString& pattern) {
  // 'AB*' splits into "AB" and "", and '*AB*' splits into "", "AB" and "". The first part must be
  // a prefix, the inner parts are found left to right, and the last part must be a suffix.
  const QStringList parts = pattern.split(QLatin1Char('*'));
  if (!text.startsWith(parts.first())) return false;
  qsizetype pos = parts.first().size();
  for (qsizetype i = 1; i + 1 < parts.size(); ++i) {
    const qsizetype found = text.indexOf(parts[i], pos);
    if (found < 0) return false;
    pos = found + parts[i].size();
  }
  // The length check stops the suffix from reusing characters the prefix matched. For 'AB*B'
  // against "AB", pos is 2 and nothing is left for "B", so it does not match, although "AB" ends
  // with B.
  return parts.size() == 1 ? text.size() == pos
                           : text.size() - pos >= parts.last().size() && text.endsWith(parts.last());
}

// Never returns, so callers may use it as the last step of a branch.
[[noreturn]] void SyntaxError(const QString& text) { throw EDatabaseError(Texto(TTexto::FiltroNoValido).arg(text)); }

class Lexer {
 public:
  // Reads the first token at once, so Current is valid before any Advance.
  explicit Lexer(const QString& text) : text_(text) { Advance(); }
  const Token& Current() const { return current_; }
  // Keywords match only Name tokens and ignore case, so a quoted 'or' is text and never a keyword.
  bool IsWord(const char* word) const {
    return current_.kind == Token::Name && current_.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
  }
  bool IsSymbol(const char* symbol) const {
    return current_.kind == Token::Symbol && current_.text == QLatin1String(symbol);
  }
  void Advance();

 private:
  // Each reads one token's text at pos_ and moves past it.
  QString ReadQuoted();  // a '...' literal with '' for a quote
  template <class Accept>
  QString ReadWhile(Accept accept);
  QString ReadSymbol();  // =, <, >, (, ), <>, <=, >=

  QString text_;
  qsizetype pos_ = 0;
  Token current_;
};

// Skips white space and then reads one token chosen by its first character. At the end of the
// text, current_ stays End.
void Lexer::Advance() {
  while (pos_ < text_.size() && text_[pos_].isSpace()) ++pos_;
  current_ = Token();
  if (pos_ >= text_.size()) return;
  const QChar c = text_[pos_];
  if (c == QLatin1Char('\'')) {
    current_ = {Token::Text, ReadQuoted()};
  } else if (c == QLatin1Char('[')) {
    // A bracketed name takes everything up to the next ']', spaces included, with no escape for
    // ']'.
    const qsizetype close = text_.indexOf(QLatin1Char(']'), pos_);
    if (close < 0) SyntaxError(text_);
    current_ = {Token::Name, text_.mid(pos_ + 1, close - pos_ - 1)};
    pos_ = close + 1;
  } else if (c.isDigit() || (c == QLatin1Char('.') && pos_ + 1 < text_.size() && text_[pos_ + 1].isDigit())) {
    current_ = {Token::Number, ReadWhile([](QChar x) { return x.isDigit() || x == QLatin1Char('.'); })};
  } else if (c.isLetter() || c == QLatin1Char('_')) {
    // Dots and '$' are allowed inside names, so "T.F" is a single field name.
    current_ = {Token::Name, ReadWhile([](QChar x) {
                  return x.isLetterOrNumber() || x == QLatin1Char('_') || x == QLatin1Char('$') ||
                         x == QLatin1Char('.');
                })};
  } else {
    current_ = {Token::Symbol, ReadSymbol()};
  }
}

// Raises when the text ends before a closing quote. For example, 'It''s' yields It's.
QString Lexer::ReadQuoted() {
  QString value;
  for (++pos_;; ++pos_) {
    if (pos_ >= text_.size()) SyntaxError(text_);
    if (text_[pos_] == QLatin1Char('\'')) {
      if (pos_ + 1 < text_.size() && text_[pos_ + 1] == QLatin1Char('\'')) {
        value += QLatin1Char('\'');
        ++pos_;
        continue;
      }
      ++pos_;
      return value;
    }
    value += text_[pos_];
  }
}

template <class Accept>
QString Lexer::ReadWhile(Accept accept) {
  const qsizetype start = pos_;
  while (pos_ < text_.size() && accept(text_[pos_])) ++pos_;
  return text_.mid(start, pos_ - start);
}

QString Lexer::ReadSymbol() {
  // The two-character symbols are tried first, so "<=" is not read as "<" followed by "=".
  for (const char* symbol : {"<>", "<=", ">="}) {
    if (text_.mid(pos_, 2) == QLatin1String(symbol)) {
      pos_ += 2;
      return QLatin1String(symbol);
    }
  }
  const QChar c = text_[pos_];
  // Any other character, such as '!', is a syntax error.
  if (!QStringLiteral("=<>()").contains(c)) SyntaxError(text_);
  ++pos_;
  return QString(c);
}

}  // namespace

// One parsed node. field is set only for Field, literal only for Literal, and args holds the
// operands of the other ops.
struct TFilterExpression::Node {
  Op op;
  TField* field = nullptr;
  QVariant literal;
  std::vector<std::unique_ptr<Node>> args;
  // Copied from the parser into every node, so Compare can read it without reaching its parent.
  TFilterOptions options = 0;

  QVariant Value() const;
  bool Test() const;
  bool Compare() const;
};

// Leaves give their stored value. Any other node gives the bool of its Test, so "(a = 1) = b"
// compares a bool with b.
QVariant TFilterExpression::Node::Value() const {
  switch (op) {
    case Op::Field: return field->Value();
    case Op::Literal: return literal;
    default: return Test();
  }
}

// A comparison where either side is null is false, <> included.
bool TFilterExpression::Node::Compare() const {
  const QVariant left = args[0]->Value();
  const QVariant right = args[1]->Value();
  if (left.isNull() || right.isNull()) return false;
  int cmp = 0;
  const bool leftText = left.typeId() == QMetaType::QString;
  const bool rightText = right.typeId() == QMetaType::QString;
  if (leftText && rightText) {
    QString a = left.toString();
    QString b = right.toString();
    // Both texts are upper-cased, so case is ignored for both patterns and ordering.
    if (options & foCaseInsensitive) {
      a = AnsiUpperCase(a);
      b = AnsiUpperCase(b);
    }
    // Only a literal on the right is a pattern. A field value containing '*', or a '*' literal on
    // the left, is compared as plain text.
    const bool pattern = !(options & foNoPartialCompare) && args[1]->op == Op::Literal && b.contains(QLatin1Char('*'));
    if (pattern && (op == Op::Eq || op == Op::Ne)) {
      const bool matches = MatchesPattern(a, b);
      return op == Op::Eq ? matches : !matches;
    }
    // QString::compare orders by character codes, so with case kept "B" sorts before "a".
    cmp = a.compare(b);
  } else {
    double a = 0;
    double b = 0;
    // Text against a number is compared as numbers. Left text is read as a date-time, and right
    // text as a number when it parses as one, else as a date-time.
    if (leftText) {
      const TDateTime date = StrToDateTime(left.toString());
      a = date;
    } else {
      a = left.toDouble();
    }
    if (rightText) {
      double number = 0;
      b = TryStrToFloat(right.toString(), number) ? number : StrToDateTime(right.toString());
    } else {
      b = right.toDouble();
    }
    cmp = a < b ? -1 : (a > b ? 1 : 0);
  }
  switch (op) {
    case Op::Eq: return cmp == 0;
    case Op::Ne: return cmp != 0;
    case Op::Lt: return cmp < 0;
    case Op::Gt: return cmp > 0;
    case Op::Le: return cmp <= 0;
    // Reached only by Ge, since Test sends only comparison ops here.
    default: return cmp >= 0;
  }
}

// A bare field or literal used as a condition is true when its value converts to true.
bool TFilterExpression::Node::Test() const {
  switch (op) {
    case Op::Or: return std::any_of(args.begin(), args.end(), [](const auto& arg) { return arg->Test(); });
    case Op::And: return std::all_of(args.begin(), args.end(), [](const auto& arg) { return arg->Test(); });
    case Op::Not: return !args[0]->Test();
    case Op::IsNull: return args[0]->Value().isNull();
    case Op::IsNotNull: return !args[0]->Value().isNull();
    case Op::Field:
    case Op::Literal: return Value().toBool();
    default: return Compare();
  }
}

namespace {

using Node = TFilterExpression::Node;

// Each method consumes tokens through lexer_ and leaves Current at the first token it did not use.
class Parser {
 public:
  Parser(TDataSet* dataSet, const QString& text, TFilterOptions options)
      : dataSet_(dataSet), text_(text), lexer_(text), options_(options) {}

  // Text left over after a whole expression, such as "a = 1 = 2", is a syntax error.
  std::unique_ptr<Node> Parse() {
    auto node = Expression();
    if (lexer_.Current().kind != Token::End) SyntaxError(text_);
    return node;
  }

 private:
  // Two-argument ops pass b. Not and the IS tests leave it empty, so args has one entry.
  std::unique_ptr<Node> Make(Op op, std::unique_ptr<Node> a, std::unique_ptr<Node> b = {}) {
    auto node = std::make_unique<Node>();
    node->op = op;
    node->options = options_;
    node->args.push_back(std::move(a));
    if (b) node->args.push_back(std::move(b));
    return node;
  }

  // A chain of ORs (or ANDs) is one node with an argument per operand, so that neither its
  // evaluation nor its release recurses along the chain.
  template <class Operand>
  std::unique_ptr<Node> Chain(Op op, const char* word, Operand operand) {
    // A single operand with no OR/AND after it is returned unwrapped, so "a = 1" builds no Or or
    // And node.
    auto node = (this->*operand)();
    if (!lexer_.IsWord(word)) return node;
    node = Make(op, std::move(node));
    while (lexer_.IsWord(word)) {
      lexer_.Advance();
      node->args.push_back((this->*operand)());
    }
    return node;
  }

  std::unique_ptr<Node> Expression() { return Chain(Op::Or, "OR", &Parser::Term); }

  std::unique_ptr<Node> Term() { return Chain(Op::And, "AND", &Parser::Factor); }

  // NOT and parentheses nest at most kMaxDepth deep.
  std::unique_ptr<Node> Factor() {
    // Each NOT adds one level for the length of its recursion, so "NOT NOT x" counts two.
    if (lexer_.IsWord("NOT")) {
      const Nesting nesting(*this);
      lexer_.Advance();
      return Make(Op::Not, Factor());
    }
    return Comparison();
  }

  // A comparison's right side is an operand, not a factor, so "a = NOT b" is a syntax error.
  std::unique_ptr<Node> Comparison() {
    auto left = Operand();
    if (lexer_.IsWord("IS")) {
      lexer_.Advance();
      bool negated = false;
      if (lexer_.IsWord("NOT")) {
        negated = true;
        lexer_.Advance();
      }
      if (!lexer_.IsWord("NULL")) SyntaxError(text_);
      lexer_.Advance();
      return Make(negated ? Op::IsNotNull : Op::IsNull, std::move(left));
    }
    static const std::pair<const char*, Op> ops[] = {{"=", Op::Eq}, {"<>", Op::Ne}, {"<", Op::Lt},
                                                     {">", Op::Gt}, {"<=", Op::Le}, {">=", Op::Ge}};
    for (const auto& [symbol, op] : ops) {
      if (lexer_.IsSymbol(symbol)) {
        lexer_.Advance();
        return Make(op, std::move(left), Operand());
      }
    }
    // With no operator, the operand stands alone and is tested for truth.
    return left;
  }

  // Every branch leaves the operand's last token current, and the Advance at the end consumes it.
  // For parentheses, that token is the ')'.
  std::unique_ptr<Node> Operand() {
    const Token token = lexer_.Current();
    auto node = std::make_unique<Node>();
    node->options = options_;
    if (lexer_.IsSymbol("(")) {
      const Nesting nesting(*this);
      lexer_.Advance();
      // The fresh node is replaced by the inner expression, which carries its own options.
      node = Expression();
      if (!lexer_.IsSymbol(")")) SyntaxError(text_);
    } else if (token.kind == Token::Text) {
      node->op = Op::Literal;
      node->literal = token.text;
    } else if (token.kind == Token::Number) {
      node->op = Op::Literal;
      node->literal = token.text.toDouble();
    } else if (lexer_.IsWord("NULL")) {
      node->op = Op::Literal;
    } else if (token.kind == Token::Name) {
      node->op = Op::Field;
      // The field is resolved once here, and evaluation reads it through this pointer.
      node->field = dataSet_->FieldByName(token.text);
    } else {
      SyntaxError(text_);
    }
    lexer_.Advance();
    return node;
  }

  // Bounds the recursion through NOT and parentheses. OR and AND chains do not recurse.
  static constexpr int kMaxDepth = 256;

  // Counts one nesting level while alive and gives it back on scope exit, including when parsing
  // raises.
  class Nesting {
   public:
    explicit Nesting(Parser& parser) : parser_(parser) {
      if (++parser_.depth_ > kMaxDepth) SyntaxError(parser_.text_);
    }
    ~Nesting() { --parser_.depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

   private:
    Parser& parser_;
  };

  TDataSet* dataSet_;
  QString text_;
  Lexer lexer_;
  TFilterOptions options_;
  int depth_ = 0;
};

}  // namespace

// Parses at construction, so a bad filter raises before any record is tested.
TFilterExpression::TFilterExpression(TDataSet* dataSet, const QString& text, TFilterOptions options)
    : root_(Parser(dataSet, text, options).Parse()) {}

TFilterExpression::~TFilterExpression() = default;

// Reads field values anew on each call, so the result follows the dataset's current record.
bool TFilterExpression::Evaluate() const { return root_->Test(); }

}  // namespace ov
