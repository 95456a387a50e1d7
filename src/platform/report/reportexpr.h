// Expressions of report texts. A text is literal text with expressions in brackets:
// "Total: [SUM(ds.VALOR)]". Inside the brackets:
//   expression := sum [ ( = | <> | < | > | <= | >= ) sum ]
//   sum        := product { ( + | - ) product }
//   product    := unary { ( * | / ) unary }
//   unary      := - unary | primary
//   primary    := number | 'text' | "text" | dataset.FIELD | [dataset.FIELD] | ( expression )
//               | PAGE | PAGES | DATE | TIME | TITLE | LINE | IIF(c, a, b)
//               | SUM(e) | COUNT([e]) | AVG(e) | MIN(e) | MAX(e)
// A field alone shows its DisplayText; in arithmetic, comparisons and aggregates it gives its
// value. Names are case-insensitive. A null operand makes arithmetic null.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace ov {

// A value of an expression. Dates and times are TDateTime numbers of type vtDateTime.
struct TExprValue {
  enum Type { vtNull, vtNumber, vtText, vtBoolean, vtDateTime };
  Type type = vtNull;
  double number = 0;  // numbers, dates and booleans (0 or 1)
  QString text;

  static TExprValue Number(double value) { return {vtNumber, value, {}}; }
  static TExprValue Text(const QString& value) { return {vtText, 0, value}; }
  static TExprValue Boolean(bool value) { return {vtBoolean, value ? 1.0 : 0.0, {}}; }
  static TExprValue DateTime(double value) { return {vtDateTime, value, {}}; }
  bool IsNull() const { return type == vtNull; }
  // The value as text: numbers and dates with the format when given (FormatFloat,
  // FormatDateTime with the process's settings), else in their general form.
  QString ToText(const QString& format = QString()) const;
};

enum TReportVariable { rvPage, rvPages, rvDate, rvTime, rvTitle, rvLine };

// What an expression reads while it is evaluated.
class TExprContext {
 public:
  virtual ~TExprContext() = default;
  // The value of a field slot handed out by the resolver; display asks for its DisplayText.
  virtual TExprValue Field(int slot, bool display) = 0;
  virtual TExprValue Variable(TReportVariable variable) = 0;
};

struct TExprNode;

// An aggregate of a text: its running state over the rows fed to it since the last Reset.
class TReportAggregate {
 public:
  enum Function { afSum, afCount, afAvg, afMin, afMax };
  TReportAggregate(Function function, std::unique_ptr<TExprNode> argument, int firstSlot);
  ~TReportAggregate();

  // The field slot of the first field its argument reads (-1: none, counts rows).
  int FirstSlot() const { return firstSlot_; }
  void Reset();
  // Adds the argument's value for the current row (nulls are skipped; COUNT() counts rows).
  void Feed(TExprContext& context);
  TExprValue Result() const;

 private:
  Function function_;
  std::unique_ptr<TExprNode> argument_;
  int firstSlot_;
  double sum_ = 0;
  int count_ = 0;
  TExprValue min_, max_;
};

// Gives the slot of a dataset's field; raises EReportError for an unknown dataset or field.
using TFieldResolver = std::function<int(const QString& dataset, const QString& field)>;

// A parsed text: literal parts and expressions.
class TReportText {
 public:
  // Raises EReportError with the reason ("función desconocida ...") and the expression.
  TReportText(const QString& text, const TFieldResolver& resolver);
  ~TReportText();
  TReportText(TReportText&&) noexcept;
  TReportText& operator=(TReportText&&) noexcept;

  // The text with every expression evaluated and shown with the format.
  QString Evaluate(TExprContext& context, const QString& format) const;
  // The value of a text that is one expression and nothing else (group conditions).
  TExprValue Value(TExprContext& context) const;
  const std::vector<std::unique_ptr<TReportAggregate>>& Aggregates() const { return aggregates_; }
  bool UsesPages() const { return usesPages_; }

 private:
  struct Part;
  std::vector<Part> parts_;
  std::vector<std::unique_ptr<TReportAggregate>> aggregates_;
  bool usesPages_ = false;
};

}  // namespace ov
