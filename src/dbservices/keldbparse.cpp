#include "dbservices/keldbparse.h"

#include "firebird/ibdatabase.h"
#include "firebird/ibsql.h"
#include "foundation/kelutils.h"
#include "platform/dataset.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"

#include <optional>

namespace ov {

QVariant NullVariant() { return QVariant::fromValue(nullptr); }

// ---------------------------------------------------------------------------------------------
// Catalogue of the parse tree

TIBParserCatalog::TIBParserCatalog(TIBTransaction* transaction) {
  static const QString kCreate = QStringLiteral("TParserIBDBObject.Create: aIBDBObject");
  if (!transaction) throw Exception(kCreate + QStringLiteral(" is not assigned"));
  TIBDatabase* database = transaction->DefaultDatabase();
  if (!database) throw Exception(kCreate + QStringLiteral(" (IBTransaction) has no database assigned"));
  if (!database->Connected())
    throw Exception(kCreate + QStringLiteral(" (IBTransaction), the default database is not connected"));
  query_ = std::make_unique<TIBSQL>();
  query_->SetDatabase(database);
  query_->SetTransaction(transaction);
}

TIBParserCatalog::~TIBParserCatalog() = default;

// Runs sql with every named parameter set to name and returns the trimmed first column.
QStringList TIBParserCatalog::ReadNames(const QString& sql, const QStringList& parameters, const QString& name) {
  query_->SetSQL(sql);
  query_->Prepare();
  for (const QString& parameter : parameters) query_->ParamByName(parameter)->SetAsString(name);
  query_->ExecQuery();
  QStringList names;
  for (; !query_->Eof(); query_->Next()) names << query_->Fields(0)->AsString().trimmed();
  query_->Close();
  return names;
}

QStringList TIBParserCatalog::SelectableFields(const QString& name) {
  return ReadNames(QStringLiteral(
                       "select RDB$FIELD_NAME, RDB$FIELD_POSITION from RDB$RELATION_FIELDS where RDB$RELATION_NAME = "
                       ":tableName UNION ALL select RDB$PARAMETER_NAME as RDB$FIELD_NAME, RDB$PARAMETER_NUMBER from "
                       "RDB$PROCEDURE_PARAMETERS where RDB$PROCEDURE_NAME = :procName and RDB$PARAMETER_TYPE = 1 "
                       "order by 2 "),
                   {QStringLiteral("tableName"), QStringLiteral("procName")}, name);
}

QStringList TIBParserCatalog::ProcedureInputs(const QString& name) {
  return ReadNames(QStringLiteral("select RDB$PARAMETER_NAME from RDB$PROCEDURE_PARAMETERS where RDB$PROCEDURE_NAME "
                                  "= :tableName and RDB$PARAMETER_TYPE = 0 order by RDB$PARAMETER_NUMBER "),
                   {QStringLiteral("tableName")}, name);
}

// ---------------------------------------------------------------------------------------------
// Condition evaluator

namespace {

enum TConditionTokenKind { ctEnd, ctGroup, ctText, ctNumber, ctOperator, ctLogical, ctField };

struct TConditionToken {
  TConditionTokenKind kind = ctEnd;
  QString text;
};

bool IsBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }
bool IsAssigned(const QVariant& v) { return v.isValid(); }
bool IsBoolean(const QVariant& v) { return v.typeId() == QMetaType::Bool; }

bool IsNumeric(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::SChar: case QMetaType::UChar:
      return true;
    default:
      return false;
  }
}

std::optional<double> AsNumber(const QVariant& v) {
  if (IsNumeric(v)) return v.toDouble();
  double number;
  if (v.typeId() == QMetaType::QString && TryStrToFloat(v.toString(), number)) return number;
  return std::nullopt;
}

// Order of two values: Null equals Null and comes before any value; a number and a text that
// reads as a number compare as numbers; values Qt cannot order compare by their texts.
int CompareValues(const QVariant& l, const QVariant& r) {
  if (l.isNull() || r.isNull()) return int(!l.isNull()) - int(!r.isNull());
  if (IsNumeric(l) || IsNumeric(r)) {
    const auto a = AsNumber(l), b = AsNumber(r);
    if (a && b) return *a < *b ? -1 : *a > *b ? 1 : 0;
  }
  const QPartialOrdering order = QVariant::compare(l, r);
  if (order == QPartialOrdering::Less) return -1;
  if (order == QPartialOrdering::Greater) return 1;
  if (order == QPartialOrdering::Equivalent) return 0;
  const int byText = QString::compare(l.toString(), r.toString());
  return byText < 0 ? -1 : byText > 0 ? 1 : 0;
}

bool Equal(const QVariant& l, const QVariant& r) { return CompareValues(l, r) == 0; }

class ConditionEvaluator {
 public:
  ConditionEvaluator(const TConditionValues& values, const QString& condition)
      : values_(values), text_(condition) {}

  QVariant Run();

 private:
  [[noreturn]] void Raise(const QString& ending) const {
    throw Exception(QStringLiteral("Error de sintaxis para la condición '") + text_ + ending);
  }
  [[noreturn]] void Misplaced(const QString& op) const {
    Raise(QStringLiteral("' (operador ") + op + QStringLiteral(" mal colocado)."));
  }
  TConditionToken NextToken(const QString& text, int& pos) const;
  QVariant Evaluate(const QString& condition) const;
  QVariant TokenValue(const TConditionToken& token);
  void Logical(const QString& word);
  void TakeOperand(const QVariant& value);
  void EvaluateIn();
  void EvaluateComparison();

  const TConditionValues& values_;
  const QString text_;
  int pos_ = 1;
  QVariant result_, left_, right_;
  QString operator_;
};

// Reads the token at pos (1-based) of text and moves pos past it.
TConditionToken ConditionEvaluator::NextToken(const QString& text, int& pos) const {
  const int length = int(text.size());
  while (pos <= length && IsBlank(text[pos - 1])) ++pos;
  if (pos > length) return {};
  const int start = pos;
  switch (SkipLiteral(text, pos, litSingleQuoted | litDoubleQuoted)) {
    case 1: return {ctText, text.mid(start, pos - start - 2)};
    case 2: return {ctField, text.mid(start, pos - start - 2)};
    default: break;
  }
  const QChar c = text[pos - 1];
  if (c == u'(') {
    const int close = FindMatchingBracket(text, pos, false, litSingleQuoted);
    pos = close + 1;
    return {ctGroup, text.mid(start, close - start - 1)};
  }
  if (c.isLetter() || c == u'_') {
    while (pos <= length && (text[pos - 1].isLetterOrNumber() || text[pos - 1] == u'_')) ++pos;
    const QString word = text.mid(start - 1, pos - start);
    const QString upper = word.toUpper();
    if (upper == u"IN") return {ctOperator, upper};
    if (upper == u"AND" || upper == u"OR" || upper == u"NOT") return {ctLogical, upper};
    if (values_.HasField(upper)) return {ctField, upper};
    return {ctText, word};
  }
  if (c == u'-' || c == u'.' || c.isDigit()) {
    bool dot = c == u'.';
    for (++pos; pos <= length; ++pos) {
      const QChar d = text[pos - 1];
      if (d == u'.' && !dot)
        dot = true;
      else if (!d.isDigit())
        break;
    }
    return {ctNumber, text.mid(start - 1, pos - start)};
  }
  if (c == u'<' || c == u'=' || c == u'>') {
    ++pos;
    if (pos <= length && (text[pos - 1] == u'=' || text[pos - 1] == u'>')) ++pos;
    return {ctOperator, text.mid(start - 1, pos - start)};
  }
  Raise(QStringLiteral("' (") + QString::number(pos) + QStringLiteral(")."));
}

QVariant ConditionEvaluator::Evaluate(const QString& condition) const {
  return ConditionEvaluator(values_, condition).Run();
}

QVariant ConditionEvaluator::TokenValue(const TConditionToken& token) {
  switch (token.kind) {
    case ctGroup:
      return Evaluate(token.text);
    case ctText:
      return token.text.toUpper() == u"NULL" ? NullVariant() : QVariant(token.text);
    case ctNumber:
      return StrToFloat(token.text);
    case ctOperator:
      if (!operator_.isEmpty()) Misplaced(token.text);
      operator_ = token.text;
      return {};
    case ctLogical:
      Logical(token.text);
      return {};
    case ctField:
      if (!values_.HasField(token.text))
        Raise(QStringLiteral("' (no existe el campo ") + token.text + QStringLiteral(")."));
      return values_.FieldValue(token.text);
    case ctEnd:
      break;
  }
  return {};
}

// AND, OR and NOT take the whole rest of the text as their right side.
void ConditionEvaluator::Logical(const QString& word) {
  if (IsAssigned(left_) || IsAssigned(right_) || !operator_.isEmpty()) Misplaced(word);
  const QString rest = text_.mid(pos_ - 1);
  pos_ = int(text_.size()) + 1;
  const QVariant part = Evaluate(rest);
  if (!IsBoolean(part)) Raise(QStringLiteral("' (parte '") + rest + QStringLiteral("' no es boolean)."));
  if (word == u"NOT") {
    if (IsAssigned(result_)) Raise(QStringLiteral("' (NOT mal colocado)."));
    result_ = !part.toBool();
    return;
  }
  if (!IsBoolean(result_)) Raise(QStringLiteral("' (izquierdo de ") + word + QStringLiteral(" no es boolean)."));
  result_ = word == u"AND" ? result_.toBool() && part.toBool() : result_.toBool() || part.toBool();
}

void ConditionEvaluator::TakeOperand(const QVariant& value) {
  if (!IsAssigned(left_))
    left_ = value;
  else if (!IsAssigned(right_))
    right_ = value;
  else
    Raise(QStringLiteral("' (valor sin operador ") + VarToDebugStr(value, false) + QStringLiteral(")."));
}

void ConditionEvaluator::EvaluateIn() {
  if (IsAssigned(result_)) Misplaced(QStringLiteral("IN"));
  const TConditionToken list = NextToken(text_, pos_);
  if (list.kind != ctGroup) Raise(QStringLiteral("' (lista de valores del operador IN)."));
  bool found = false;
  for (int p = 1; p <= list.text.size() && !found;) {
    const QChar c = list.text[p - 1];
    if (IsBlank(c) || c == u',') {
      ++p;
      continue;
    }
    const TConditionToken entry = NextToken(list.text, p);
    QVariant value;
    if (entry.kind == ctText)
      value = entry.text;
    else if (entry.kind == ctNumber)
      value = StrToFloat(entry.text);
    else
      Raise(QStringLiteral("' (") + list.text + QStringLiteral(")."));
    found = Equal(left_, value);
  }
  result_ = found;
  left_ = QVariant();
  operator_.clear();
}

void ConditionEvaluator::EvaluateComparison() {
  if (IsAssigned(result_)) Misplaced(operator_);
  const bool lNull = left_.isNull(), rNull = right_.isNull();
  const int order = CompareValues(left_, right_);
  bool value;
  if (operator_ == u"=")
    value = order == 0;
  else if (operator_ == u"<>")
    value = order != 0;
  else if (operator_ == u"<")
    value = !lNull && !rNull && order < 0;
  else if (operator_ == u"<=")
    value = order <= 0;
  else if (operator_ == u">")
    value = order > 0;
  else if (operator_ == u">=")
    value = order >= 0;
  else
    Raise(QStringLiteral("' (operador ") + operator_ + QStringLiteral(" desconocido)."));
  result_ = value;
  left_ = right_ = QVariant();
  operator_.clear();
}

QVariant ConditionEvaluator::Run() {
  for (;;) {
    const TConditionToken token = NextToken(text_, pos_);
    const QVariant value = TokenValue(token);
    if (IsAssigned(value)) TakeOperand(value);
    if (IsAssigned(left_) && operator_ == u"IN" && !IsAssigned(right_))
      EvaluateIn();
    else if (IsAssigned(left_) && IsAssigned(right_) && !operator_.isEmpty())
      EvaluateComparison();
    if (token.kind == ctEnd) break;
  }
  if (IsAssigned(left_) && !IsAssigned(result_)) {
    result_ = left_;
    left_ = QVariant();
  }
  if (IsAssigned(left_) || IsAssigned(right_) || !operator_.isEmpty()) Raise(QStringLiteral("'."));
  return result_;
}

// The fields of a dataset's current record.
class DataSetValues : public TConditionValues {
 public:
  explicit DataSetValues(const TDataSet* dataSet) : dataSet_(dataSet) {}
  bool HasField(const QString& name) const override { return dataSet_->FindField(name) != nullptr; }
  QVariant FieldValue(const QString& name) const override {
    const QVariant value = dataSet_->FindField(name)->Value();
    return value.isNull() ? NullVariant() : value;
  }

 private:
  const TDataSet* dataSet_;
};

}  // namespace

void EvaluateCondition(const TConditionValues& values, const QString& Condition, QVariant& Result) {
  Result = ConditionEvaluator(values, Condition).Run();
}

void EvaluateCondition(const TDataSet* DataSet, const QString& Condition, QVariant& Result) {
  EvaluateCondition(DataSetValues(DataSet), Condition, Result);
}

}  // namespace ov
