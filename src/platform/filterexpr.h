// Filter text of a dataset: a boolean expression over its fields.
//
//   expression := term { OR term }          term := factor { AND factor }
//   factor     := NOT factor | comparison
//   comparison := operand [ ( = | <> | < | > | <= | >= ) operand | IS [NOT] NULL ]
//   operand    := field name | [field name] | 'text' | number | NULL | ( expression )
// A text literal with '*' is a pattern ('*' any run of characters) for = and <> (unless
// foNoPartialCompare): 'AB*' matches by prefix, '*AB*' anywhere;
// foCaseInsensitive compares texts ignoring case. A comparison with a null value is false.
// NOT and parentheses nest at most 256 deep; deeper nesting is a syntax error.
#pragma once

#include "platform/dataset.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace ov {

class TFilterExpression {
 public:
  // Parses the text against the dataset's fields; raises EDatabaseError for a syntax error or
  // an unknown field.
  TFilterExpression(TDataSet* dataSet, const QString& text, TFilterOptions options);
  ~TFilterExpression();
  TFilterExpression(const TFilterExpression&) = delete;
  TFilterExpression& operator=(const TFilterExpression&) = delete;

  // Evaluates over the field values the dataset's state designates.
  bool Evaluate() const;

  struct Node;

 private:
  std::unique_ptr<Node> root_;
};

}  // namespace ov
