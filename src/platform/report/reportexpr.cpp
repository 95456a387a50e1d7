/*
 * Parses the bracketed expressions of a report text into trees of nodes and evaluates them against
 * a TExprContext. TReportText splits the text into literal parts and bracket sources, and a Parser
 * for each source tokenizes it and builds nodes by recursive descent. Every aggregate the parser
 * meets goes into the text's shared aggregates_ list, and the tree refers to it by pointer. The
 * caller resets and feeds those aggregates row by row, then calls Evaluate or Value to walk the
 * trees. Parse and evaluation errors are raised again with the expression's source added.
 */
#include "platform/report/reportexpr.h"

#include "platform/dateutils.h"
#include "platform/report/reporterror.h"
#include "platform/sysutils.h"

#include <cmath>

namespace ov {

// A vtDateTime keeps the date in its integer part and the time in its fraction, as DateOf and
// TimeOf split it. With no format, a value with a zero time part shows only the date, one with a
// zero date part shows only the time, and any other shows both. Zero itself counts as a date.
QString TExprValue::ToText(const QString& format) const {
  switch (type) {
    case vtNull: return QString();
    case vtText: return text;
    case vtBoolean: return BoolToStr(number != 0);
    case vtNumber: return format.isEmpty() ? FloatToStr(number) : FormatFloat(format, number);
    case vtDateTime:
      if (!format.isEmpty()) return FormatDateTime(format, number);
      if (TimeOf(number) == 0) return DateToStr(number);
      if (DateOf(number) == 0) return TimeToStr(number);
      return DateTimeToStr(number);
  }
  return QString();
}

// Evaluation of a node raises EReportError with the reason only; the text adds the expression.
struct TExprNode {
  virtual ~TExprNode() = default;
  virtual TExprValue Eval(TExprContext& context) const = 0;
  // The field slot when the node is a field reference, else -1.
  virtual int FieldSlot() const { return -1; }
};

namespace {

// Nulls carry number 0, so they are false. A text is true when it is not empty, whatever its
// number; booleans, numbers and dates are true when not zero.
bool Truthy(const TExprValue& v) { return v.type == TExprValue::vtText ? !v.text.isEmpty() : v.number != 0; }

// <0, 0, >0; texts against texts by the locale, everything else by number.
int Compare(const TExprValue& a, const TExprValue& b) {
  // A null next to a text reads as the empty text, and a number next to a text is compared by its
  // general ToText form, so 10 sorts before 9 in that case.
  if (a.type == TExprValue::vtText || b.type == TExprValue::vtText) {
    return AnsiCompareStr(a.ToText(), b.ToText());
  }
  // Nulls, booleans and dates compare by their number, with null as 0.
  return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
}

struct Literal : TExprNode {
  explicit Literal(TExprValue v) : value(std::move(v)) {}
  TExprValue Eval(TExprContext&) const override { return value; }
  TExprValue value;
};

struct FieldRef : TExprNode {
  explicit FieldRef(int s) : slot(s) {}
  // Reads the field's value, not its DisplayText; TReportText::Evaluate asks for the display form
  // itself when a whole expression is this one node.
  TExprValue Eval(TExprContext& context) const override { return context.Field(slot, false); }
  int FieldSlot() const override { return slot; }
  int slot;
};

struct Variable : TExprNode {
  explicit Variable(TReportVariable v) : variable(v) {}
  TExprValue Eval(TExprContext& context) const override { return context.Variable(variable); }
  TReportVariable variable;
};

struct Negate : TExprNode {
  explicit Negate(std::unique_ptr<TExprNode> o) : operand(std::move(o)) {}
  TExprValue Eval(TExprContext& context) const override {
    TExprValue v = operand->Eval(context);
    // A null operand stays null; a negated boolean or date becomes a plain vtNumber.
    if (v.IsNull()) return v;
    if (v.type == TExprValue::vtText) throw EReportError(QStringLiteral("un texto no tiene signo"));
    return TExprValue::Number(-v.number);
  }
  std::unique_ptr<TExprNode> operand;
};

TExprValue Apply(const QString& op, const TExprValue& a, const TExprValue& b) {
  // Every two-character operator is a comparison, because the tokenizer gives only <>, <= and >=
  // that length. A single-character operator other than +, - or * falls through to division.
  if (op.size() > 1 || op == QLatin1String("=") || op == QLatin1String("<") || op == QLatin1String(">")) {
    // A null on either side makes a comparison false, including null = null and null <> 1.
    if (a.IsNull() || b.IsNull()) return TExprValue::Boolean(false);
    const int c = Compare(a, b);
    if (op == QLatin1String("=")) return TExprValue::Boolean(c == 0);
    if (op == QLatin1String("<>")) return TExprValue::Boolean(c != 0);
    if (op == QLatin1String("<")) return TExprValue::Boolean(c < 0);
    if (op == QLatin1String(">")) return TExprValue::Boolean(c > 0);
    if (op == QLatin1String("<=")) return TExprValue::Boolean(c <= 0);
    return TExprValue::Boolean(c >= 0);
  }
  const bool text = a.type == TExprValue::vtText || b.type == TExprValue::vtText;
  // Concatenation comes before the null check, so a null joins as the empty text: 'N' + null gives
  // 'N'.
  if (op == QLatin1String("+") && text) return TExprValue::Text(a.ToText() + b.ToText());
  // Any other operation with a null gives null.
  if (a.IsNull() || b.IsNull()) return {};
  if (text) throw EReportError(QStringLiteral("operación \"%1\" con un texto").arg(op));
  const bool dateA = a.type == TExprValue::vtDateTime;
  const bool dateB = b.type == TExprValue::vtDateTime;
  if (op == QLatin1String("+")) {
    const double sum = a.number + b.number;
    // date + number and number + date give a vtDateTime, while date + date and number + number
    // give a vtNumber.
    return dateA != dateB ? TExprValue::DateTime(sum) : TExprValue::Number(sum);
  }
  if (op == QLatin1String("-")) {
    const double difference = a.number - b.number;
    // Only date - non-date stays a date; date - date and number - date give a vtNumber.
    return dateA && !dateB ? TExprValue::DateTime(difference) : TExprValue::Number(difference);
  }
  if (op == QLatin1String("*")) return TExprValue::Number(a.number * b.number);
  // Reached for / and for any operator not matched above. A zero divisor raises instead of giving
  // infinity.
  if (b.number == 0) throw EReportError(QStringLiteral("división por cero"));
  return TExprValue::Number(a.number / b.number);
}

// A first operand and the operations that follow it, applied from left to right in a loop: a
// long sum is one node, never a deep tree.
struct Chain : TExprNode {
  struct Step {
    QString op;
    std::unique_ptr<TExprNode> operand;
  };
  explicit Chain(std::unique_ptr<TExprNode> f) : first(std::move(f)) {}

  TExprValue Eval(TExprContext& context) const override {
    TExprValue value = first->Eval(context);
    // Steps fold into value in order: for 2 - 3 - 4 the value goes 2, -1, -5. An operand is
    // evaluated only when its step comes.
    for (const Step& step : steps) value = Apply(step.op, value, step.operand->Eval(context));
    return value;
  }

  std::unique_ptr<TExprNode> first;
  std::vector<Step> steps;
};

struct Iif : TExprNode {
  TExprValue Eval(TExprContext& context) const override {
    // Only the chosen branch is evaluated, so an error or a division by zero in the other branch
    // never raises.
    return (Truthy(condition->Eval(context)) ? whenTrue : whenFalse)->Eval(context);
  }
  std::unique_ptr<TExprNode> condition, whenTrue, whenFalse;
};

struct AggregateRef : TExprNode {
  explicit AggregateRef(const TReportAggregate* a) : aggregate(a) {}
  // Gives the aggregate's state as it stands. The tree never feeds it, so the result depends on
  // the Reset and Feed calls made on the text's Aggregates() before this evaluation.
  TExprValue Eval(TExprContext&) const override { return aggregate->Result(); }
  const TReportAggregate* aggregate;
};

// text holds the spelling for numbers, names and symbols and the unquoted content for strings;
// number is set only for Number tokens.
struct Token {
  enum Kind { End, Number, String, Name, Symbol } kind = End;
  QString text;
  double number = 0;
};

class Parser {
 public:
  Parser(const QString& source, const TFieldResolver& resolver,
         std::vector<std::unique_ptr<TReportAggregate>>& aggregates, bool& usesPages)
      : source_(source), resolver_(resolver), aggregates_(aggregates), usesPages_(usesPages) {
    // The first token is read here, so token_ always holds the next unconsumed token and pos_ the
    // position after it.
    Advance();
  }

  std::unique_ptr<TExprNode> Parse() {
    auto node = Comparison();
    // One comparison ends an expression, so a = b = c stops after a = b and reports the second "="
    // as left over.
    if (token_.kind != Token::End) Fail(QStringLiteral("sobra \"%1\"").arg(token_.text));
    return node;
  }

 private:
  [[noreturn]] static void Fail(const QString& reason) { throw EReportError(reason); }

  bool IsSymbol(const char* s) const { return token_.kind == Token::Symbol && token_.text == QLatin1String(s); }
  void Expect(const char* s) {
    if (!IsSymbol(s)) {
      Fail(token_.kind == Token::End
               ? QStringLiteral("falta \"%1\"").arg(QLatin1String(s))
               : QStringLiteral("se esperaba \"%1\" en lugar de \"%2\"").arg(QLatin1String(s), token_.text));
    }
    Advance();
  }

  // Skips blanks and reads one token into token_. At the end of the source token_ stays End, which
  // Primary and Expect turn into missing-operand or missing-symbol errors.
  void Advance() {
    const int n = int(source_.size());
    while (pos_ < n && source_[pos_].isSpace()) ++pos_;
    token_ = Token();
    if (pos_ >= n) return;
    const QChar c = source_[pos_];
    if (c.isDigit()) {
      const int start = pos_;
      while (pos_ < n && (source_[pos_].isDigit() || source_[pos_] == QLatin1Char('.'))) ++pos_;
      token_.kind = Token::Number;
      token_.text = source_.mid(start, pos_ - start);
      bool ok = false;
      token_.number = token_.text.toDouble(&ok);
      if (!ok) Fail(QStringLiteral("número no válido \"%1\"").arg(token_.text));
    } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      token_.kind = Token::String;
      for (++pos_;; ++pos_) {
        if (pos_ >= n) Fail(QStringLiteral("falta el cierre de un texto"));
        if (source_[pos_] == c) {
          // A doubled quote of the opening kind stands for one quote: 'it''s' reads as it's. The
          // other kind of quote needs no doubling.
          if (pos_ + 1 < n && source_[pos_ + 1] == c) {
            ++pos_;
          } else {
            ++pos_;
            break;
          }
        }
        token_.text += source_[pos_];
      }
    } else if (c.isLetter() || c == QLatin1Char('_')) {
      const int start = pos_;
      // After a first letter or _, a name may also hold digits, _ and $.
      while (pos_ < n && (source_[pos_].isLetterOrNumber() || source_[pos_] == QLatin1Char('_') ||
                          source_[pos_] == QLatin1Char('$'))) {
        ++pos_;
      }
      token_.kind = Token::Name;
      token_.text = source_.mid(start, pos_ - start);
    } else {
      token_.kind = Token::Symbol;
      static const char* const pairs[] = {"<>", "<=", ">="};
      // Two-character operators are tried first so that <= is not read as < followed by =.
      for (const char* p : pairs) {
        if (source_.mid(pos_, 2) == QLatin1String(p)) {
          token_.text = QLatin1String(p);
          pos_ += 2;
          return;
        }
      }
      // Only these characters can start a symbol; any other character fails at once.
      if (!QStringLiteral("+-*/=<>(),.[]").contains(c)) {
        Fail(QStringLiteral("carácter no válido \"%1\"").arg(c));
      }
      token_.text = c;
      ++pos_;
    }
  }

  // Parentheses, signs and the arguments of functions nest at most kMaxDepth deep.
  static constexpr int kMaxDepth = 256;
  // Counts one level on construction and gives it back on destruction, so the count unwinds on
  // return and on throw alike. The check comes after the increment, so the 257th level fails, and
  // deep input raises EReportError instead of recursing without bound.
  class Nesting {
   public:
    explicit Nesting(int& depth) : depth_(depth) {
      if (++depth_ > kMaxDepth) Fail(QStringLiteral("demasiados niveles de paréntesis o signos"));
    }
    ~Nesting() { --depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

   private:
    int& depth_;
  };

  // Takes at most one comparison operator, with a Sum on each side, and builds a two-operand
  // Chain. Each call counts a nesting level, which covers parentheses and the arguments of IIF and
  // of aggregates.
  std::unique_ptr<TExprNode> Comparison() {
    const Nesting nesting(depth_);
    auto left = Sum();
    for (const char* op : {"=", "<>", "<", ">", "<=", ">="}) {
      if (IsSymbol(op)) {
        Advance();
        auto chain = std::make_unique<Chain>(std::move(left));
        chain->steps.push_back({QLatin1String(op), Sum()});
        return chain;
      }
    }
    return left;
  }
  // Operands joined by the operators, left to right; a lone operand stays as it is.
  template <typename Operand>
  std::unique_ptr<TExprNode> Operations(const char* first, const char* second, Operand operand) {
    auto node = (this->*operand)();
    if (!IsSymbol(first) && !IsSymbol(second)) return node;
    auto chain = std::make_unique<Chain>(std::move(node));
    // Sum and Product share this loop through the member pointer. The two operators of a level
    // bind equally and fold left, so a - b + c is (a - b) + c.
    while (IsSymbol(first) || IsSymbol(second)) {
      const QString op = token_.text;
      Advance();
      chain->steps.push_back({op, (this->*operand)()});
    }
    return chain;
  }
  std::unique_ptr<TExprNode> Sum() { return Operations("+", "-", &Parser::Product); }
  std::unique_ptr<TExprNode> Product() { return Operations("*", "/", &Parser::Unary); }
  std::unique_ptr<TExprNode> Unary() {
    if (IsSymbol("-")) {
      // Each leading minus counts a level, because ---x recurses once per sign.
      const Nesting nesting(depth_);
      Advance();
      return std::make_unique<Negate>(Unary());
    }
    return Primary();
  }

  std::unique_ptr<TExprNode> Primary() {
    // t keeps the current token, because Advance replaces token_ before the node is built.
    const Token t = token_;
    switch (t.kind) {
      case Token::End: Fail(QStringLiteral("falta un operando"));
      case Token::Number: Advance(); return std::make_unique<Literal>(TExprValue::Number(t.number));
      case Token::String: Advance(); return std::make_unique<Literal>(TExprValue::Text(t.text));
      case Token::Symbol:
        if (IsSymbol("(")) {
          Advance();
          auto node = Comparison();
          Expect(")");
          return node;
        }
        if (IsSymbol("[")) {
          Advance();
          auto node = Field();
          Expect("]");
          return node;
        }
        Fail(QStringLiteral("operando no válido \"%1\"").arg(t.text));
      case Token::Name: break;
    }
    // pos_ is already past the name, so a dot next means dataset.FIELD; Field then starts from
    // token_, which still holds the dataset name.
    if (source_.mid(pos_).trimmed().startsWith(QLatin1Char('.'))) return Field();
    Advance();
    // Names are matched in upper case, so page, Page and PAGE are the same variable.
    const QString name = t.text.toUpper();
    static const std::pair<const char*, TReportVariable> variables[] = {
        {"PAGE", rvPage}, {"PAGES", rvPages}, {"DATE", rvDate}, {"TIME", rvTime}, {"TITLE", rvTitle}, {"LINE", rvLine}};
    for (const auto& [variableName, variable] : variables) {
      if (name == QLatin1String(variableName)) {
        // Any mention of PAGES sets the flag the whole text shares, even inside an IIF branch that
        // is never taken.
        if (variable == rvPages) usesPages_ = true;
        if (IsSymbol("(")) {  // DATE() and the like
          Advance();
          Expect(")");
        }
        return std::make_unique<Variable>(variable);
      }
    }
    if (name == QLatin1String("IIF")) {
      auto node = std::make_unique<Iif>();
      // IIF needs exactly three comma-separated arguments, each a full comparison.
      Expect("(");
      node->condition = Comparison();
      Expect(",");
      node->whenTrue = Comparison();
      Expect(",");
      node->whenFalse = Comparison();
      Expect(")");
      return node;
    }
    static const std::pair<const char*, TReportAggregate::Function> aggregates[] = {
        {"SUM", TReportAggregate::afSum},
        {"COUNT", TReportAggregate::afCount},
        {"AVG", TReportAggregate::afAvg},
        {"MIN", TReportAggregate::afMin},
        {"MAX", TReportAggregate::afMax}};
    for (const auto& [functionName, function] : aggregates) {
      if (name == QLatin1String(functionName)) return Aggregate(function);
    }
    Fail(QStringLiteral("función desconocida \"%1\"").arg(t.text));
  }

  std::unique_ptr<TExprNode> Field() {
    if (token_.kind != Token::Name) Fail(QStringLiteral("se esperaba un conjunto de datos"));
    const QString dataset = token_.text;
    Advance();
    Expect(".");
    if (token_.kind != Token::Name) Fail(QStringLiteral("se esperaba un campo de %1").arg(dataset));
    const QString field = token_.text;
    Advance();
    // The resolver gives the slot as is. firstSlot_ keeps only the first field reference met,
    // which Aggregate hands on as the aggregate's FirstSlot.
    const int slot = resolver_(dataset, field);
    if (firstSlot_ < 0) firstSlot_ = slot;
    return std::make_unique<FieldRef>(slot);
  }

  std::unique_ptr<TExprNode> Aggregate(TReportAggregate::Function function) {
    if (inAggregate_) Fail(QStringLiteral("un total dentro de otro"));
    Expect("(");
    std::unique_ptr<TExprNode> argument;
    const int outerFirst = firstSlot_;
    // firstSlot_ is cleared so the aggregate records the first field of its own argument. If the
    // outer expression had a slot it is restored afterwards; if not, the slot found inside stays.
    // For SUM(ds.A) + COUNT(ds.B), the aggregates get the slots of A and B.
    firstSlot_ = -1;
    // Only COUNT may have empty parentheses; it then gets no argument and counts rows, while SUM()
    // fails as a missing operand.
    if (function != TReportAggregate::afCount || !IsSymbol(")")) {
      inAggregate_ = true;
      argument = Comparison();
      inAggregate_ = false;
    }
    Expect(")");
    // The text's shared list owns the aggregate and its argument tree; the returned node only
    // points at it.
    aggregates_.push_back(std::make_unique<TReportAggregate>(function, std::move(argument), firstSlot_));
    if (outerFirst >= 0) firstSlot_ = outerFirst;
    return std::make_unique<AggregateRef>(aggregates_.back().get());
  }

  const QString& source_;
  const TFieldResolver& resolver_;
  std::vector<std::unique_ptr<TReportAggregate>>& aggregates_;
  bool& usesPages_;
  int pos_ = 0;
  Token token_;
  int firstSlot_ = -1;
  bool inAggregate_ = false;
  int depth_ = 0;
};

}  // namespace

TReportAggregate::TReportAggregate(Function function, std::unique_ptr<TExprNode> argument, int firstSlot)
    : function_(function), argument_(std::move(argument)), firstSlot_(firstSlot) {}

TReportAggregate::~TReportAggregate() = default;

// After a reset, Result gives 0 for SUM and COUNT and null for AVG, MIN and MAX.
void TReportAggregate::Reset() {
  sum_ = 0;
  count_ = 0;
  min_ = max_ = TExprValue();
}

void TReportAggregate::Feed(TExprContext& context) {
  // Rows whose argument is null are neither counted nor summed: feeding 2, null and 4 gives COUNT
  // 2, SUM 6 and AVG 3.
  if (!argument_) {
    ++count_;
    return;
  }
  const TExprValue v = argument_->Eval(context);
  if (v.IsNull()) return;
  ++count_;
  if (function_ == afMin || function_ == afMax) {
    // MIN and MAX both update min_ and max_ through Compare, so texts are ordered by the locale,
    // and a text mixed with numbers compares everything as text.
    if (min_.IsNull() || Compare(v, min_) < 0) min_ = v;
    if (max_.IsNull() || Compare(v, max_) > 0) max_ = v;
  } else if (function_ != afCount) {
    if (v.type == TExprValue::vtText) {
      throw EReportError(QStringLiteral("el total de un texto (\"%1\")").arg(v.text));
    }
    sum_ += v.number;
  }
}

TExprValue TReportAggregate::Result() const {
  switch (function_) {
    case afSum: return TExprValue::Number(sum_);
    case afCount: return TExprValue::Number(count_);
    // An AVG with no values is null, not a division by zero.
    case afAvg: return count_ ? TExprValue::Number(sum_ / count_) : TExprValue();
    case afMin: return min_;
    case afMax: return max_;
  }
  return {};
}

struct TReportText::Part {
  QString literal;                  // text before the expression
  QString source;                   // the expression as written
  std::unique_ptr<TExprNode> node;  // null for the trailing literal
};

namespace {

// Used wherever a parser or node error leaves TReportText, so each message names the bracketed
// source.
[[noreturn]] void FailIn(const QString& source, const QString& reason) {
  throw EReportError(QStringLiteral("%1 en la expresión \"%2\"").arg(reason, source));
}

}  // namespace

// Each [ starts an expression, and the literal text before it goes into the same Part. "Total:
// [SUM(ds.VALOR)] €" gives a part with literal "Total: " and source "SUM(ds.VALOR)", then a part
// with " €" and no node.
TReportText::TReportText(const QString& text, const TFieldResolver& resolver) {
  Part part;
  const int n = int(text.size());
  for (int i = 0; i < n; ++i) {
    if (text[i] != QLatin1Char('[')) {
      part.literal += text[i];
      continue;
    }
    // The matching bracket: nested brackets and quoted texts are skipped.
    int depth = 0;
    QChar quote;
    int j = i;
    // The opening [ itself raises depth to 1, so [[ds.F]] ends at the second ]. A bracket inside
    // quotes, as in ['[' + ds.F], is not counted.
    for (; j < n; ++j) {
      const QChar c = text[j];
      if (!quote.isNull()) {
        if (c == quote) quote = QChar();
      } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        quote = c;
      } else if (c == QLatin1Char('[')) {
        ++depth;
      } else if (c == QLatin1Char(']') && --depth == 0) {
        break;
      }
    }
    part.source = text.mid(i + 1, j - i - 1);
    // An unclosed bracket, or an unclosed quote that hides the closing one, runs j to the end of
    // the text and fails here.
    if (j >= n) FailIn(part.source, QStringLiteral("falta el corchete de cierre"));
    try {
      // All parsers of one text share aggregates_ and usesPages_, so the aggregates of every
      // bracket collect in one list.
      part.node = Parser(part.source, resolver, aggregates_, usesPages_).Parse();
    } catch (const EReportError& e) {
      FailIn(part.source, e.Message());
    }
    parts_.push_back(std::move(part));
    part = Part();
    // i jumps to the closing bracket, and the loop's ++i goes on after it.
    i = j;
  }
  // An empty text has no parts, and a text ending in an expression has no node-less last part.
  if (!part.literal.isEmpty()) parts_.push_back(std::move(part));
}

TReportText::~TReportText() = default;
TReportText::TReportText(TReportText&&) noexcept = default;
TReportText& TReportText::operator=(TReportText&&) noexcept = default;

QString TReportText::Evaluate(TExprContext& context, const QString& format) const {
  QString result;
  for (const Part& part : parts_) {
    result += part.literal;
    if (!part.node) continue;
    try {
      // FieldSlot is non-negative only when the whole expression is one field reference, so [ds.F]
      // and [(ds.F)] take the display path while [ds.F + 0] is evaluated as a value.
      const int slot = part.node->FieldSlot();
      if (slot < 0) {
        result += part.node->Eval(context).ToText(format);
        continue;
      }
      // Without a format a field shows its DisplayText, and its value is not read.
      if (format.isEmpty()) {
        result += context.Field(slot, true).text;
        continue;
      }
      const TExprValue value = context.Field(slot, false);
      const bool formatted = value.type == TExprValue::vtNumber || value.type == TExprValue::vtDateTime;
      // With a format, only number and date values are formatted. A text, boolean or null field
      // falls back to its DisplayText through a second Field call.
      result += formatted ? value.ToText(format) : context.Field(slot, true).text;
    } catch (const EReportError& e) {
      FailIn(part.source, e.Message());
    }
  }
  return result;
}

TExprValue TReportText::Value(TExprContext& context) const {
  // A single part holding an expression returns that expression's typed value. Any other shape
  // (only a literal, several expressions, or a literal after the expression) is evaluated as text
  // without a format.
  if (parts_.size() != 1 || !parts_.front().node) return TExprValue::Text(Evaluate(context, {}));
  try {
    return parts_.front().node->Eval(context);
  } catch (const EReportError& e) {
    FailIn(parts_.front().source, e.Message());
  }
}

}  // namespace ov
