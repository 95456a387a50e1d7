#include "dbservices/keldbparse.h"

#include "dbservices/keldbmeta.h"
#include "dbservices/keldbutils.h"
#include "dbservices/parserselect.h"
#include "firebird/ibcustomdataset.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibsql.h"
#include "foundation/kelutils.h"
#include "foundation/trace.h"
#include "platform/dataset.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"

#include <mutex>
#include <optional>
#include <vector>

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

// Runs sql with every named parameter set to name and returns the trimmed first column; the
// catalogue does not change while the program runs, so the connection reads each once (kind
// "nombres"). A name that finds nothing is asked again at its next use.
QStringList TIBParserCatalog::ReadNames(const QString& sql, const QStringList& parameters, const QString& name) {
  const auto* read = query_->Database()->Cache().Valor<QStringList>(
      "nombres", sql + u'\n' + name, [&]() -> std::optional<QStringList> {
        query_->SetSQL(sql);
        query_->Prepare();
        for (const QString& parameter : parameters) query_->ParamByName(parameter)->SetAsString(name);
        query_->ExecQuery();
        QStringList names;
        for (; !query_->Eof(); query_->Next()) names << query_->Fields(0)->AsString().trimmed();
        query_->Close();
        if (names.isEmpty()) return std::nullopt;
        return names;
      });
  return read ? *read : QStringList();
}

QStringList TIBParserCatalog::SelectableFields(const QString& name) {
  return ReadNames(
      QStringLiteral("select RDB$FIELD_NAME, RDB$FIELD_POSITION from RDB$RELATION_FIELDS where RDB$RELATION_NAME = "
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
// ParseSelect

namespace {

using TFieldDescs = TDicInterno::TFieldDescList;
using TTableDescs = TDicInterno::TTableDescList;

std::mutex ParseSelectLock;

// The one lexer and parser of the process, created by the first call.
struct SelectParserPair {
  std::unique_ptr<TSelectLexer> lexer;
  std::unique_ptr<TSelectParser> parser;
};

SelectParserPair& SelectParsers() {
  static SelectParserPair pair;
  return pair;
}

// Binds the process's parser to the statement and user data of this call.
TSelectParser& BoundParser(TSelectParserUserData* userData, const QByteArray& sql) {
  SelectParserPair& pair = SelectParsers();
  if (!pair.lexer) pair.lexer = std::make_unique<TSelectLexer>();
  if (!pair.parser)
    pair.parser = std::make_unique<TSelectParser>(userData, SelectKeywords(), pair.lexer.get(), nullptr, nullptr);
  pair.parser->Reset(userData, pair.lexer.get(), sql);
  return *pair.parser;
}

// The result name, else the source column, made unique among the names before it by a number
// (CODIGO, CODIGO1, CODIGO2), counting on until no earlier entry has it, as the dataset names
// its fields.
QString UniqueFieldName(const TFieldDescs& fields, size_t count, const QString& base) {
  QString candidate = base;
  auto taken = [&] {
    for (size_t i = 0; i < count; ++i)
      if (fields[i]->FieldName == candidate) return true;
    return false;
  };
  for (int counter = 1; taken(); ++counter) candidate = base + QString::number(counter);
  return candidate;
}

bool MatchesEntry(const QString& fieldName, const TVetraFieldDesc& entry) {
  const QString quoted = u'"' + fieldName + u'"';
  return fieldName.startsWith(entry.SourceField) || quoted == entry.SourceField || fieldName == entry.ResultName ||
         quoted == entry.ResultName;
}

// Logs every data, lookup or internally calculated field of the dataset without an entry.
void CheckDataSetFields(const TIBCustomDataSet* dataSet, const TFieldDescs& fields, const QString& sql) {
  for (int f = 0; f < dataSet->FieldCount(); ++f) {
    const TField* field = dataSet->Fields()[f];
    if (field->FieldKind() == fkCalculated) continue;
    bool matched = false;
    for (size_t i = 0; i < fields.size() && !matched; ++i)
      matched = !fields[i]->SourceField.isEmpty() && MatchesEntry(field->FieldName(), *fields[i]);
    if (!matched && !fields.empty() && !fields.back()->SourceField.isEmpty())
      Log(tlError, "ParseSelect: Falta la entrada correspondiente para el campo " + field->FieldName() +
                       " en el sql '" + sql + "'");
  }
}

void Describe(TSelectExpr& root, TFieldDescs& fields, TTableDescs& tables, TFieldDescs* procParams) {
  for (int i = 0; i < root.SelectedFieldCount(); ++i) {
    fields.push_back(std::make_unique<TVetraFieldDesc>(*root.GetSelectedField(i)));
    TVetraFieldDesc& desc = *fields.back();
    desc.FieldName = UniqueFieldName(fields, size_t(i), desc.ResultName.isEmpty() ? desc.SourceField : desc.ResultName);
  }
  for (int i = 0; i < root.SelectedTableCount(); ++i)
    tables.push_back(std::make_unique<TVetraTableDesc>(*root.GetSelectedTable(i)));
  if (!procParams) return;
  for (int i = 0; i < root.ProcParamCount(); ++i)
    procParams->push_back(std::make_unique<TVetraFieldDesc>(*root.GetProcParam(i)));
}

// The failure path: logs the error and what was described, empties the lists and records the
// error and the statement in the database when the dataset's transaction is active.
void ReportFailure(const QString& message, const QString& sql, TIBCustomDataSet* dataSet, TFieldDescs& fields,
                   TTableDescs& tables, TFieldDescs* procParams) {
  Log(tlError, message);
  Log(tlInfo, sql);
  for (size_t i = 0; i < fields.size(); ++i) {
    const TVetraFieldDesc& d = *fields[i];
    Log(tlTrace, "Campo " + QString::number(i) + ": " + d.TableAlias + "(" + d.TableName + ")." + d.SourceField +
                     " as " + d.ResultName);
  }
  fields.clear();
  for (size_t i = 0; i < tables.size(); ++i)
    Log(tlTrace, "Tabla " + QString::number(i) + ": " + tables[i]->CorrelationName + "(" + tables[i]->TableName + ")");
  tables.clear();
  if (procParams) {
    for (size_t i = 0; i < procParams->size(); ++i) {
      const TVetraFieldDesc& d = *(*procParams)[i];
      Log(tlTrace, "Parametro " + QString::number(i) + ": " + d.SourceField + " para proc. " + d.TableAlias + "(" +
                       d.TableName + ").");
    }
    procParams->clear();
  }
  TIBTransaction* transaction = dataSet ? dataSet->Transaction() : nullptr;
  if (!transaction || !transaction->Active()) return;
  try {
    RegistrarDepuracion(QStringLiteral("EXCEPCION ParseSelect mensaje"), message.left(255), transaction);
    for (int pos = 1; pos <= sql.size(); pos += 255)
      RegistrarDepuracion("EXCEPCION ParseSelect sql (" + QString::number(pos) + ")", sql.mid(pos - 1, 255),
                          transaction);
  } catch (const Exception&) {
    // recording is best effort
  }
}

}  // namespace

bool ParseSelect(TIBCustomDataSet* DataSet, TFieldDescs* Fields, TTableDescs* Tables, TFieldDescs* ProcParams) {
  std::lock_guard lock(ParseSelectLock);
  if (!Fields || !Tables) return false;
  QString sql;
  std::unique_ptr<TSelectParserUserData> userData;
  try {
    Fields->clear();
    Tables->clear();
    if (ProcParams) ProcParams->clear();
    sql = DataSet ? GetSelectSQL(DataSet) : QString();  // no dataset: no statement
    if (sql.left(6).trimmed().toUpper() != u"SELECT") return false;
    Log(tlTrace, "ParseSelect(" + sql + ")");
    TIBTransaction* transaction = DataSet ? DataSet->Transaction() : nullptr;
    if (!transaction || !transaction->Active())
      throw Exception(
          QStringLiteral("ParseSelect: La transacción de aIBCustomDataset no está asignada o no está abierta"));
    userData = std::make_unique<TSelectParserUserData>(std::make_unique<TIBParserCatalog>(transaction));
    TSelectParser& parser = BoundParser(userData.get(), sql.toUtf8());
    parser.Execute();
    Describe(*parser.Result(), *Fields, *Tables, ProcParams);
    CheckDataSetFields(DataSet, *Fields, sql);
    Log(tlTrace, "SelectParser success: " + sql);
    return true;
  } catch (const Exception& e) {
    ReportFailure(e.Message(), sql, DataSet, *Fields, *Tables, ProcParams);
    return false;
  }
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
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar: return true;
    default: return false;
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

// AND, OR and NOT take the whole rest of the text as their right side: "A AND B OR C" is
// "A AND (B OR C)". Such a chain is read in one pass, part by part (each part's messages name
// the text from its start), and combined from its end; only parentheses nest, kMaxDepth deep.
class ConditionEvaluator {
 public:
  ConditionEvaluator(const TConditionValues& values, const QString& condition, int depth = 0)
      : values_(values), text_(condition), depth_(depth) {}

  QVariant Run();

 private:
  static constexpr int kMaxDepth = 256;

  // A logical word met in the chain, with the result of the part before it.
  struct Link {
    QString word;
    QVariant left;
    int partStart;  // where the part before the word starts
    int restStart;  // where the text after the word starts
  };

  QString PartText() const { return text_.mid(partStart_ - 1); }
  [[noreturn]] void Raise(const QString& ending) const {
    throw Exception(QStringLiteral("Error de sintaxis para la condición '") + PartText() + ending);
  }
  [[noreturn]] void Misplaced(const QString& op) const {
    Raise(QStringLiteral("' (operador ") + op + QStringLiteral(" mal colocado)."));
  }
  TConditionToken NextToken(const QString& text, int& pos, int origin = 1) const;
  QVariant Evaluate(const QString& condition) const;
  QVariant TokenValue(const TConditionToken& token);
  void StartPart(const QString& word);
  void EndPart();
  QVariant Combine();
  void TakeOperand(const QVariant& value);
  void EvaluateIn();
  void EvaluateComparison();

  const TConditionValues& values_;
  const QString text_;
  const int depth_;
  int pos_ = 1;
  int partStart_ = 1;
  QVariant result_, left_, right_;
  QString operator_;
  std::vector<Link> chain_;
};

// Reads the token at pos (1-based) of text and moves pos past it; positions in messages count
// from origin.
TConditionToken ConditionEvaluator::NextToken(const QString& text, int& pos, int origin) const {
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
  Raise(QStringLiteral("' (") + QString::number(pos - origin + 1) + QStringLiteral(")."));
}

QVariant ConditionEvaluator::Evaluate(const QString& condition) const {
  if (depth_ >= kMaxDepth) Raise(QStringLiteral("' (demasiados paréntesis anidados)."));
  return ConditionEvaluator(values_, condition, depth_ + 1).Run();
}

QVariant ConditionEvaluator::TokenValue(const TConditionToken& token) {
  switch (token.kind) {
    case ctGroup: return Evaluate(token.text);
    case ctText: return token.text.toUpper() == u"NULL" ? NullVariant() : QVariant(token.text);
    case ctNumber: return StrToFloat(token.text);
    case ctOperator:
      if (!operator_.isEmpty()) Misplaced(token.text);
      operator_ = token.text;
      return {};
    case ctLogical: StartPart(token.text); return {};
    case ctField:
      if (!values_.HasField(token.text))
        Raise(QStringLiteral("' (no existe el campo ") + token.text + QStringLiteral(")."));
      return values_.FieldValue(token.text);
    case ctEnd: break;
  }
  return {};
}

// A logical word ends the part before it; the text after it is the next part.
void ConditionEvaluator::StartPart(const QString& word) {
  if (IsAssigned(left_) || IsAssigned(right_) || !operator_.isEmpty()) Misplaced(word);
  chain_.push_back({word, result_, partStart_, pos_});
  result_ = QVariant();
  partStart_ = pos_;
}

// The end of the text: a lone value is the last part's result; anything pending is an error.
void ConditionEvaluator::EndPart() {
  if (IsAssigned(left_) && !IsAssigned(result_)) {
    result_ = left_;
    left_ = QVariant();
  }
  if (IsAssigned(left_) || IsAssigned(right_) || !operator_.isEmpty()) Raise(QStringLiteral("'."));
}

// Each word of the chain, from the last, applied to the part before it and the value of the
// whole rest after it.
QVariant ConditionEvaluator::Combine() {
  QVariant part = result_;
  for (auto link = chain_.rbegin(); link != chain_.rend(); ++link) {
    partStart_ = link->partStart;
    if (!IsBoolean(part))
      Raise(QStringLiteral("' (parte '") + text_.mid(link->restStart - 1) + QStringLiteral("' no es boolean)."));
    if (link->word == u"NOT") {
      if (IsAssigned(link->left)) Raise(QStringLiteral("' (NOT mal colocado)."));
      part = !part.toBool();
      continue;
    }
    if (!IsBoolean(link->left))
      Raise(QStringLiteral("' (izquierdo de ") + link->word + QStringLiteral(" no es boolean)."));
    part = link->word == u"AND" ? link->left.toBool() && part.toBool() : link->left.toBool() || part.toBool();
  }
  return part;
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
  const TConditionToken list = NextToken(text_, pos_, partStart_);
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
    const TConditionToken token = NextToken(text_, pos_, partStart_);
    const QVariant value = TokenValue(token);
    if (IsAssigned(value)) TakeOperand(value);
    if (IsAssigned(left_) && operator_ == u"IN" && !IsAssigned(right_))
      EvaluateIn();
    else if (IsAssigned(left_) && IsAssigned(right_) && !operator_.isEmpty())
      EvaluateComparison();
    if (token.kind == ctEnd) break;
  }
  EndPart();
  return Combine();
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
