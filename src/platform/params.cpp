/*
 * Implements SQL parameters: TParam holds one named value with a field data type, a direction and
 * a Bound flag, and converts it through typed accessors and a raw buffer form, while TParams owns
 * an ordered list of TParam objects and finds them by name. Marker handling runs in three steps.
 * PSQLBodyStart first finds where a PSQL body begins, so the body's own ":NAME" variables are left
 * alone. ScanMarkers then reports each marker before that point. ParseSQL uses those reports to
 * rewrite the text with "?" and optionally create parameters, and ParamNames only collects the
 * names.
 */
#include "platform/params.h"

#include "platform/dataset.h"
#include "platform/exceptions.h"

#include <cstring>
#include <optional>

namespace ov {

namespace {

// Maps the variant's runtime type to the nearest field type: unsigned types share the signed ones'
// type (UInt gives ftInteger, ULongLong gives ftLargeint), Float joins Double, and every other
// type, QString included, falls to ftString.
TFieldType TypeOfVariant(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Bool: return ftBoolean;
    case QMetaType::Short: return ftSmallint;
    case QMetaType::UShort: return ftWord;
    case QMetaType::Int:
    case QMetaType::UInt: return ftInteger;
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return ftLargeint;
    case QMetaType::Double:
    case QMetaType::Float: return ftFloat;
    case QMetaType::QDate: return ftDate;
    case QMetaType::QTime: return ftTime;
    case QMetaType::QDateTime: return ftDateTime;
    case QMetaType::QByteArray: return ftBlob;
    default: return ftString;
  }
}

// A name may start with a digit, so ":1" is a marker named "1"; letters and digits of any script
// count, not only ASCII.
bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// Whether the statement's first words make PSQL: an execute block, or a procedure, function,
// trigger or package made or changed; null while the words do not tell yet.
std::optional<bool> IsPSQL(const QStringList& w) {
  static const QStringList kHeads = {"CREATE", "ALTER", "RECREATE"};
  static const QStringList kRoutines = {"PROCEDURE", "FUNCTION", "TRIGGER", "PACKAGE"};
  // One word cannot decide yet: the caller keeps scanning and asks again with the next word.
  if (w.size() < 2) return std::nullopt;
  if (w[0] == QLatin1String("EXECUTE")) return w[1] == QLatin1String("BLOCK");
  if (!kHeads.contains(w[0])) return false;
  // Without OR the second word decides, as in CREATE PROCEDURE; with OR the routine kind is
  // fourth, e.g. CREATE, OR, ALTER, TRIGGER gives true.
  if (w[1] != QLatin1String("OR")) return kRoutines.contains(w[1]);
  // "CREATE OR" with no fourth word yet stays undecided.
  if (w.size() < 4) return std::nullopt;
  return kRoutines.contains(w[3]);
}

}  // namespace

// Tokenises the text into upper-cased words, skipping comments and counting parentheses, and asks
// IsPSQL after each word. For "EXECUTE BLOCK (a INT = :a) AS BEGIN :v = 1; END" the second word
// settles true, and the AS after the closing parenthesis returns the index just past it. For
// "SELECT ..." the second word settles false and -1 comes back at once.
qsizetype PSQLBodyStart(const QString& sql) {
  QStringList words;
  int depth = 0;
  const qsizetype n = sql.size();
  for (qsizetype i = 0; i < n;) {
    const QChar c = sql[i];
    // An unterminated block comment runs to the end of the text.
    if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
      const qsizetype close = sql.indexOf(QLatin1String("*/"), i + 2);
      i = close < 0 ? n : close + 2;
    } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
      const qsizetype eol = sql.indexOf(QLatin1Char('\n'), i);
      i = eol < 0 ? n : eol + 1;
    } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      // A doubled quote stays inside.
      qsizetype close = i + 1;
      // Stops only at a quote not followed by the same quote; a doubled quote steps over both, so
      // 'it''s' is one quoted text.
      while (close < n && !(sql[close] == c && (close + 1 >= n || sql[close + 1] != c)))
        close += sql[close] == c ? 2 : 1;
      i = close + 1;
      // The quoted text takes a word position as an empty word, so a quoted name where a keyword
      // is expected makes IsPSQL answer false.
      words << QString();
    } else if (IsNameChar(c)) {
      qsizetype end = i;
      while (end < n && IsNameChar(sql[end])) ++end;
      // Upper-cased so keywords match in any case.
      const QString word = sql.mid(i, end - i).toUpper();
      words << word;
      const std::optional<bool> psql = IsPSQL(words);
      // The optional equals false only when it is decided and not PSQL; an undecided null does not
      // match.
      if (psql == false) return -1;
      // Only an AS outside parentheses ends the header, so the AS in "CAST(x AS INTEGER)" within a
      // parameter default does not count.
      if (psql && depth == 0 && word == QLatin1String("AS")) return end;
      i = end;
    } else {
      if (c == QLatin1Char('(')) ++depth;
      if (c == QLatin1Char(')')) --depth;
      ++i;
    }
  }
  // The text ended before a decision or before the body's AS.
  return -1;
}

namespace {

// Scans SQL text: calls onMarker(start, end, name) for each ":NAME" marker outside texts,
// quoted identifiers and comments.
template <typename OnMarker>
void ScanMarkers(const QString& sql, OnMarker onMarker) {
  // Only the text before the PSQL body is searched, e.g. an execute block's input parameter list;
  // without a body the whole text is searched.
  const qsizetype body = PSQLBodyStart(sql);
  const qsizetype n = body < 0 ? sql.size() : body;
  qsizetype i = 0;
  while (i < n) {
    const QChar c = sql[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      // Here a quote ends at the next same quote; a doubled quote reads as two adjacent quoted
      // runs, so 'it''s' is still skipped whole.
      const qsizetype close = sql.indexOf(c, i + 1);
      i = close < 0 ? n : close + 1;
    } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
      const qsizetype eol = sql.indexOf(QLatin1Char('\n'), i);
      i = eol < 0 ? n : eol + 1;
    } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
      const qsizetype close = sql.indexOf(QLatin1String("*/"), i + 2);
      i = close < 0 ? n : close + 2;
    } else if (c == QLatin1Char(':') && i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
      i += 2;
    } else if (c == QLatin1Char(':') && i + 1 < n && sql[i + 1] == QLatin1Char('"')) {
      // ':"My Name"' gives the name My Name without the quotes and spans through the closing
      // quote; an unclosed quote takes the rest of the scanned text.
      const qsizetype close = sql.indexOf(QLatin1Char('"'), i + 2);
      const qsizetype end = close < 0 ? n : close + 1;
      onMarker(i, end, sql.mid(i + 2, (close < 0 ? n : close) - i - 2));
      i = end;
    } else if (c == QLatin1Char(':') && i + 1 < n && IsNameChar(sql[i + 1])) {
      // The name ends at the first non-name character: in "id=:ID1)" the marker covers ":ID1" and
      // the name is "ID1".
      qsizetype end = i + 1;
      while (end < n && IsNameChar(sql[end])) ++end;
      onMarker(i, end, sql.mid(i + 1, end - i - 1));
      i = end;
    } else {
      ++i;
    }
  }
}

}  // namespace

// ---- TParam ----

TParam::TParam(TParams* collection, const QString& name, TFieldType dataType, TParamType paramType)
    : collection_(collection), name_(name), dataType_(dataType), paramType_(paramType) {}

// Only the type changes; the value and Bound stay as they are.
void TParam::SetDataType(TFieldType type) { dataType_ = type; }

// Bound stays as it was.
void TParam::Clear() { value_ = QVariant(); }

// Shared by every SetAs setter: the type is set explicitly, whatever the variant holds.
void TParam::Set(TFieldType type, const QVariant& value) {
  dataType_ = type;
  value_ = value;
  bound_ = true;
}

void TParam::SetValue(const QVariant& value) {
  // The type is guessed only while it is still unknown and the value is not null: SetValue(5)
  // gives ftInteger, a later SetValue("x") keeps ftInteger. A null value leaves ftUnknown but
  // still sets Bound.
  if (dataType_ == ftUnknown && !value.isNull()) dataType_ = TypeOfVariant(value);
  value_ = value;
  bound_ = true;
}

QString TParam::AsString() const {
  if (value_.isNull()) return QString();
  // "True"/"False" only when the data type is ftBoolean; a bool stored under another type converts
  // through QVariant, giving "true" or "false".
  if (dataType_ == ftBoolean) return value_.toBool() ? QStringLiteral("True") : QStringLiteral("False");
  return value_.toString();
}

// Text goes through StrToInt; other values through QVariant::toInt, which gives 0 when it cannot
// convert.
int TParam::AsInteger() const {
  if (value_.isNull()) return 0;
  if (value_.typeId() == QMetaType::QString) return StrToInt(value_.toString());
  return value_.toInt();
}

qint64 TParam::AsLargeInt() const {
  if (value_.isNull()) return 0;
  if (value_.typeId() == QMetaType::QString) return StrToInt64(value_.toString());
  return value_.toLongLong();
}

double TParam::AsFloat() const {
  if (value_.isNull()) return 0;
  if (value_.typeId() == QMetaType::QString) return StrToFloat(value_.toString());
  return value_.toDouble();
}

// Passes through double, so the precision is that of AsFloat.
Currency TParam::AsCurrency() const { return DoubleToCurr(AsFloat()); }

bool TParam::AsBoolean() const {
  if (value_.isNull()) return false;
  if (value_.typeId() == QMetaType::QString) return StrToBool(value_.toString());
  return value_.toBool();
}

TDateTime TParam::AsDateTime() const {
  if (value_.isNull()) return 0;
  switch (value_.typeId()) {
    case QMetaType::QString: return StrToDateTime(value_.toString());
    case QMetaType::QDate: return QDateToDateTime(value_.toDate());
    case QMetaType::QDateTime: return QDateTimeToDateTime(value_.toDateTime());
    default: return value_.toDouble();
  }
}

// A value that is not already bytes becomes the UTF-8 encoding of its string form.
QByteArray TParam::AsBlob() const {
  if (value_.isNull()) return QByteArray();
  if (value_.typeId() == QMetaType::QByteArray) return value_.toByteArray();
  return value_.toString().toUtf8();
}

void TParam::SetAsString(const QString& value) { Set(ftString, value); }
void TParam::SetAsMemo(const QString& value) { Set(ftMemo, value); }
void TParam::SetAsInteger(int value) { Set(ftInteger, value); }
void TParam::SetAsSmallInt(int value) { Set(ftSmallint, value); }
void TParam::SetAsWord(int value) { Set(ftWord, value); }
void TParam::SetAsLargeInt(qint64 value) { Set(ftLargeint, value); }
void TParam::SetAsFloat(double value) { Set(ftFloat, value); }
// Currency is kept as a double and converted back by AsCurrency through DoubleToCurr.
void TParam::SetAsCurrency(Currency value) { Set(ftCurrency, CurrToDouble(value)); }
void TParam::SetAsBCD(Currency value) { Set(ftBCD, CurrToDouble(value)); }
void TParam::SetAsBoolean(bool value) { Set(ftBoolean, value); }
void TParam::SetAsDateTime(TDateTime value) { Set(ftDateTime, value); }
void TParam::SetAsDate(TDateTime value) { Set(ftDate, value); }
void TParam::SetAsTime(TDateTime value) { Set(ftTime, value); }
void TParam::SetAsBlob(const QByteArray& value) { Set(ftBlob, value); }
void TParam::SetAsBytes(const QByteArray& value) { Set(ftBytes, value); }

// Text sizes count UTF-8 bytes plus a terminating zero: "abc" gives 4 and "ñ" gives 3. Byte types
// have no terminator, and every other type uses the fixed size of its data type.
int TParam::GetDataSize() const {
  switch (dataType_) {
    case ftBytes:
    case ftVarBytes: return int(AsBlob().size());
    case ftString:
    case ftFixedChar:
    case ftMemo: return int(AsString().toUtf8().size()) + 1;
    default: return FixedDataSize(dataType_);
  }
}

// The buffer must hold at least GetDataSize() bytes for the same data type.
void TParam::GetData(void* buffer) const {
  switch (dataType_) {
    case ftBytes:
    case ftVarBytes: {
      const QByteArray bytes = AsBlob();
      memcpy(buffer, bytes.constData(), size_t(bytes.size()));
      break;
    }
    case ftString:
    case ftFixedChar:
    case ftMemo: {
      const QByteArray bytes = AsString().toUtf8();
      // The extra byte copies the terminating zero that QByteArray keeps after its data.
      memcpy(buffer, bytes.constData(), size_t(bytes.size()) + 1);
      break;
    }
    case ftSmallint:
    case ftWord:
    case ftBoolean: {
      // A boolean is written as 1 or 0; integers are cut to 16 bits, so 70000 becomes 4464.
      const qint16 v = qint16(dataType_ == ftBoolean ? AsBoolean() : AsInteger());
      memcpy(buffer, &v, 2);
      break;
    }
    case ftInteger:
    case ftAutoInc: {
      const qint32 v = AsInteger();
      memcpy(buffer, &v, 4);
      break;
    }
    case ftLargeint: {
      const qint64 v = AsLargeInt();
      memcpy(buffer, &v, 8);
      break;
    }
    // ftBCD gets the Currency representation, whereas ftCurrency below travels as a double like
    // ftFloat.
    case ftBCD: {
      const Currency v = AsCurrency();
      memcpy(buffer, &v, 8);
      break;
    }
    case ftFloat:
    case ftCurrency: {
      const double v = AsFloat();
      memcpy(buffer, &v, 8);
      break;
    }
    case ftDate:
    case ftTime:
    case ftDateTime:
    // DateTimeToNative writes the form belonging to the particular date or time type.
    case ftTimeStamp: DateTimeToNative(dataType_, AsDateTime(), buffer); break;
    default: break;  // no raw form: DataSize is 0
  }
}

void TParam::AssignField(const TField* field) {
  name_ = field->FieldName();
  AssignFieldValue(field, field->Value());
}

void TParam::AssignFieldValue(const TField* field, const QVariant& value) {
  // An autoincrement field gives a plain ftInteger parameter.
  dataType_ = field->DataType() == ftAutoInc ? ftInteger : field->DataType();
  // Size is taken only from string and fixed-char fields; for other fields the parameter keeps its
  // previous size.
  if (field->DataType() == ftString || field->DataType() == ftFixedChar) size_ = field->Size();
  value_ = value;
  bound_ = true;
}

// Everything except the owning collection is copied, so the parameter stays in its own list.
void TParam::Assign(const TParam& source) {
  name_ = source.name_;
  dataType_ = source.dataType_;
  paramType_ = source.paramType_;
  size_ = source.size_;
  precision_ = source.precision_;
  numericScale_ = source.numericScale_;
  bound_ = source.bound_;
  value_ = source.value_;
}

// Only the value goes over; the field's type is not changed here.
void TParam::AssignToField(TField* field) const { field->SetValue(value_); }

// ---- TParams ----

TParam* TParams::Items(int index) const {
  // The range is checked before indexing, so an invalid index raises rather than reading past the
  // vector.
  CheckListIndex(index, Count());
  return items_[size_t(index)].get();
}

TParam* TParams::CreateParam(TFieldType type, const QString& name, TParamType paramType) {
  items_.push_back(std::make_unique<TParam>(this, name, type, paramType));
  return items_.back().get();
}

// Items is called only for its range check.
void TParams::Delete(int index) {
  Items(index);
  // Erasing destroys the parameter; pointers to it obtained earlier no longer point to anything.
  items_.erase(items_.begin() + index);
}

void TParams::Clear() { items_.clear(); }

// A linear search in which the first match wins, so with duplicate names the earlier parameter is
// found.
TParam* TParams::FindParam(const QString& name) const {
  for (const auto& param : items_) {
    if (SameText(param->Name(), name)) return param.get();
  }
  return nullptr;
}

TParam* TParams::ParamByName(const QString& name) const {
  TParam* param = FindParam(name);
  // An absent name goes to DatabaseError with the ParamNotFound code and the name.
  if (!param) DatabaseError(TDataError::ParamNotFound, nullptr, {name});
  return param;
}

void TParams::GetParamList(QList<TParam*>& list, const QString& names) const {
  // The list is appended to, not cleared, and an unknown name raises part-way through.
  for (const QString& name : SplitFieldNames(names)) list.append(ParamByName(name));
}

QVariant TParams::ParamValues(const QString& names) const {
  QList<TParam*> list;
  GetParamList(list, names);
  // One name gives that parameter's value as it is; several give a QVariantList in the order the
  // names are written.
  if (list.size() == 1) return list[0]->Value();
  QVariantList values;
  for (TParam* param : list) values.append(param->Value());
  return values;
}

void TParams::SetParamValues(const QString& names, const QVariant& values) {
  QList<TParam*> list;
  GetParamList(list, names);
  if (list.size() == 1) {
    list[0]->SetValue(values);
    return;
  }
  // A single name received the whole variant above, even a list; with several names the variant is
  // read as a list.
  const QVariantList items = values.toList();
  // Missing list items give null values, which still mark their parameters Bound; surplus items
  // are ignored.
  for (int i = 0; i < list.size(); ++i) list[i]->SetValue(items.value(i));
}

void TParams::Assign(const TParams& source) {
  // Without this check the clear below would destroy the source's own parameters before they are
  // copied.
  if (&source == this) return;
  items_.clear();
  for (const auto& param : source.items_) {
    // Each copy is created through CreateParam, so its collection is this list.
    CreateParam(ftUnknown, QString(), ptUnknown)->Assign(*param);
  }
}

// Matches by case-insensitive name and copies every property except the name spelling and the
// direction, which are kept.
void TParams::AssignValues(const TParams& source) {
  for (const auto& param : source.items_) {
    TParam* own = FindParam(param->Name());
    // Skips a source parameter that is the same object as its namesake here, which happens when
    // source is this list.
    if (!own || own == param.get()) continue;
    const QString name = own->Name();
    const TParamType paramType = own->ParamType();
    own->Assign(*param);
    own->SetName(name);
    own->SetParamType(paramType);
  }
}

// Position matters, names compare case-sensitively (unlike FindParam), and size, precision and
// Bound are not compared.
bool TParams::IsEqual(const TParams& other) const {
  if (Count() != other.Count()) return false;
  for (int i = 0; i < Count(); ++i) {
    const TParam& a = *items_[size_t(i)];
    const TParam& b = *other.items_[size_t(i)];
    if (a.Name() != b.Name() || a.DataType() != b.DataType() || a.Value() != b.Value()) {
      return false;
    }
  }
  return true;
}

// copied marks the end of the last marker handled; the text between markers goes over unchanged.
// "a=:X and b=:x" becomes "a=? and b=?" and creates one parameter X, since FindParam ignores case.
QString TParams::ParseSQL(const QString& sql, bool doCreate) {
  QString result;
  qsizetype copied = 0;
  ScanMarkers(sql, [&](qsizetype start, qsizetype end, const QString& name) {
    result += sql.mid(copied, start - copied);
    result += QLatin1Char('?');
    copied = end;
    if (doCreate && !FindParam(name)) CreateParam(ftUnknown, name, ptInput);
  });
  result += sql.mid(copied);
  return result;
}

// Static: it reads only the text and touches no parameters.
QStringList TParams::ParamNames(const QString& sql) {
  QStringList names;
  ScanMarkers(sql, [&names](qsizetype, qsizetype, const QString& name) { names.append(name); });
  return names;
}

}  // namespace ov
