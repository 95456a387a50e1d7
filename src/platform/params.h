// Named parameters of SQL text (":NAME" markers) and their values.
#pragma once

#include "platform/dateutils.h"
#include "platform/fields.h"
#include "platform/sysutils.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace ov {

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

// Where the PSQL body of an execute block, or of a procedure, function, trigger or package the
// statement makes or changes, starts: after its first AS outside parentheses; -1 for any other
// statement. In the body ":NAME" are the body's own variables, never the client's markers, which
// the engine takes only in an execute block's input parameters.
qsizetype PSQLBodyStart(const QString& sql);

class TParams;

class TParam {
 public:
  explicit TParam(TParams* collection = nullptr, const QString& name = QString(), TFieldType dataType = ftUnknown,
                  TParamType paramType = ptUnknown);

  TParams* Collection() const { return collection_; }
  const QString& Name() const { return name_; }
  void SetName(const QString& name) { name_ = name; }
  QString DisplayName() const { return name_; }
  TFieldType DataType() const { return dataType_; }
  void SetDataType(TFieldType type);
  TParamType ParamType() const { return paramType_; }
  void SetParamType(TParamType type) { paramType_ = type; }
  int Size() const { return size_; }
  void SetSize(int size) { size_ = size; }
  int Precision() const { return precision_; }
  void SetPrecision(int precision) { precision_ = precision; }
  int NumericScale() const { return numericScale_; }
  void SetNumericScale(int scale) { numericScale_ = scale; }
  // A value was given since the parameter was created or last unbound.
  bool Bound() const { return bound_; }
  void SetBound(bool bound) { bound_ = bound; }

  bool IsNull() const { return value_.isNull(); }
  void Clear();  // null, keeps the data type
  // Value: setting it with ftUnknown takes the data type from the variant's type.
  const QVariant& Value() const { return value_; }
  void SetValue(const QVariant& value);

  // Typed access: the setters set the data type, the value and Bound.
  QString AsString() const;
  void SetAsString(const QString& value);
  QString AsMemo() const { return AsString(); }
  void SetAsMemo(const QString& value);
  int AsInteger() const;
  void SetAsInteger(int value);
  int AsSmallInt() const { return AsInteger(); }
  void SetAsSmallInt(int value);
  int AsWord() const { return AsInteger(); }
  void SetAsWord(int value);
  qint64 AsLargeInt() const;
  void SetAsLargeInt(qint64 value);
  double AsFloat() const;
  void SetAsFloat(double value);
  Currency AsCurrency() const;
  void SetAsCurrency(Currency value);
  Currency AsBCD() const { return AsCurrency(); }
  void SetAsBCD(Currency value);
  bool AsBoolean() const;
  void SetAsBoolean(bool value);
  TDateTime AsDateTime() const;
  void SetAsDateTime(TDateTime value);
  TDateTime AsDate() const { return AsDateTime(); }
  void SetAsDate(TDateTime value);
  TDateTime AsTime() const { return AsDateTime(); }
  void SetAsTime(TDateTime value);
  QByteArray AsBlob() const;
  void SetAsBlob(const QByteArray& value);
  QByteArray AsBytes() const { return AsBlob(); }
  void SetAsBytes(const QByteArray& value);

  // Raw value for ftBytes / ftVarBytes: the bytes; DataSize is their count. Other types: the
  // value in the field buffer format of the type (see fields.h), DataSize bytes; none for the
  // types without one (DataSize 0).
  int GetDataSize() const;
  void GetData(void* buffer) const;

  // Takes the field's data type, name and value.
  void AssignField(const TField* field);
  // Takes the field's data type and the value given.
  void AssignFieldValue(const TField* field, const QVariant& value);
  // Copies name, types, size and value of another parameter.
  void Assign(const TParam& source);
  // Writes the value into a field.
  void AssignToField(TField* field) const;

 private:
  void Set(TFieldType type, const QVariant& value);

  TParams* collection_;
  QString name_;
  TFieldType dataType_;
  TParamType paramType_;
  int size_ = 0;
  int precision_ = 0;
  int numericScale_ = 0;
  bool bound_ = false;
  QVariant value_;
};

class TParams {
 public:
  TParams() = default;
  TParams(const TParams&) = delete;
  TParams& operator=(const TParams&) = delete;

  int Count() const { return int(items_.size()); }
  TParam* Items(int index) const;  // raises EListError outside the range
  TParam* operator[](int index) const { return Items(index); }
  TParam* CreateParam(TFieldType type, const QString& name, TParamType paramType);
  TParam* AddParam(const QString& name) { return CreateParam(ftUnknown, name, ptInput); }
  void Delete(int index);
  void Clear();
  // ASCII case-insensitive; FindParam gives null when absent, ParamByName raises
  // "Parameter '<name>' not found".
  TParam* FindParam(const QString& name) const;
  TParam* ParamByName(const QString& name) const;
  // Values of the ";"-separated names, as one value or a variant list.
  QVariant ParamValues(const QString& names) const;
  void SetParamValues(const QString& names, const QVariant& values);
  // Copies every parameter of source (replacing the current ones).
  void Assign(const TParams& source);
  // For every parameter of source with a namesake here, copies its value, type and Bound.
  void AssignValues(const TParams& source);
  // Same names, types and values in the same order.
  bool IsEqual(const TParams& other) const;
  void GetParamList(QList<TParam*>& list, const QString& names) const;

  // Finds the ":NAME" markers of SQL text (outside quoted texts, quoted identifiers, comments and
  // a PSQL body; a name may be written in double quotes; "::" is a plain colon and stays as it is)
  // and returns the text with each marker replaced by "?". With doCreate, adds a parameter for
  // every name not yet present (one per distinct name, in order of first appearance).
  QString ParseSQL(const QString& sql, bool doCreate);
  // The marker names in order, repeats included.
  static QStringList ParamNames(const QString& sql);

 private:
  std::vector<std::unique_ptr<TParam>> items_;
};

}  // namespace ov
