// Field objects of the dataset layer: TField and its typed subclasses, and the TFields list.
//
// A field reads and writes its value through its dataset (GetFieldData / SetFieldData) in the
// field's buffer format (the "native" format of the record buffers):
//   string, fixed char, guid  bytes of the UTF-8 text of at most Size characters,
//                             zero-terminated (4 x Size + 1 bytes)
//   wide string               UTF-16 code units, zero-terminated ((Size + 1) * 2 bytes)
//   smallint, word, boolean   16-bit integer (boolean: 0 or 1)
//   integer, autoinc          32-bit integer
//   largeint                  64-bit integer
//   float, currency           double
//   BCD                       Currency (64-bit integer holding value x 10000)
//   date                      32-bit day number, 1 = 0001-01-01
//   time                      32-bit milliseconds since midnight
//   date-time, time stamp     double: milliseconds since 0001-01-01 00:00
//   bytes                     Size bytes; var bytes: 16-bit length followed by Size bytes
//   variant                   a QVariant object (the buffer points at a QVariant)
//   blobs                     none: their content goes through the dataset's blob streams
// Date and time fields ask for their values in the non-native format, a TDateTime (double).
#pragma once

#include "platform/component.h"
#include "platform/dateutils.h"
#include "platform/sysutils.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace ov {

class TDataSet;
class TField;
class TStream;

enum TFieldType {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftParadoxOle,
  ftDBaseOle,
  ftTypedBinary,
  ftCursor,
  ftFixedChar,
  ftWideString,
  ftLargeint,
  ftADT,
  ftArray,
  ftReference,
  ftDataSet,
  ftOraBlob,
  ftOraClob,
  ftVariant,
  ftInterface,
  ftIDispatch,
  ftGuid,
  ftTimeStamp,
  ftFMTBcd,
  ftFixedWideChar,
  ftWideMemo
};

// Native date and time values (day number, milliseconds, milliseconds since 0001-01-01 for
// ftDate, ftTime and the time-stamp types) to and from TDateTime.
bool IsDateTimeType(TFieldType type);
// The integer, float, currency and BCD types.
bool IsNumericType(TFieldType type);
// The bytes of a value of a fixed-size type in its native form; 0 for the others.
int FixedDataSize(TFieldType type);
TDateTime NativeToDateTime(TFieldType type, const void* native);
void DateTimeToNative(TFieldType type, TDateTime value, void* native);

// "String", "Integer", ... as used in messages.
QString FieldTypeName(TFieldType type);
bool IsBlobType(TFieldType type);

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc };

enum TProviderFlag : unsigned { pfInUpdate = 1, pfInWhere = 2, pfInKey = 4, pfHidden = 8 };

enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

using TFieldNotifyEvent = std::function<void(TField* sender)>;
using TFieldGetTextEvent = std::function<void(TField* sender, QString& text, bool displayText)>;
using TFieldSetTextEvent = std::function<void(TField* sender, const QString& text)>;

// A field class: creates a field of that class with the given owner.
using TFieldClass = TField* (*)(ComponentCore* owner);
template <class T>
TField* NewField(ComponentCore* owner) {
  return new T(owner);
}

class TField : public TComponent {
  Q_OBJECT
  Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
  Q_PROPERTY(QString DisplayLabel READ DisplayLabel WRITE SetDisplayLabel)
  Q_PROPERTY(int DisplayWidth READ DisplayWidth WRITE SetDisplayWidth)
  Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
  Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
  Q_PROPERTY(bool Required READ Required WRITE SetRequired)
  Q_PROPERTY(int Index READ Index WRITE SetIndex)
  Q_PROPERTY(int Size READ Size WRITE SetSize)
  Q_PROPERTY(QString EditMask READ EditMask WRITE SetEditMask)
  Q_PROPERTY(QString Origin READ Origin WRITE SetOrigin)
  Q_PROPERTY(QString DefaultExpression READ DefaultExpression WRITE SetDefaultExpression)
  Q_PROPERTY(QString KeyFields READ KeyFields WRITE SetKeyFields)
  Q_PROPERTY(QString LookupKeyFields READ LookupKeyFields WRITE SetLookupKeyFields)
  Q_PROPERTY(QString LookupResultField READ LookupResultField WRITE SetLookupResultField)
  Q_PROPERTY(bool LookupCache READ LookupCache WRITE SetLookupCache)
  Q_PROPERTY(bool Transliterate READ Transliterate WRITE SetTransliterate)

 public:
  explicit TField(ComponentCore* owner = nullptr);
  ~TField() override;

  // The dataset the field belongs to; changing it needs both datasets closed.
  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);

  const QString& FieldName() const { return fieldName_; }
  void SetFieldName(const QString& name);
  // 1-based number of the field definition for data fields, -1 for calculated and lookup
  // fields, 0 while unbound.
  int FieldNo() const { return fieldNo_; }
  TFieldKind FieldKind() const { return fieldKind_; }
  void SetFieldKind(TFieldKind kind);
  bool Calculated() const { return fieldKind_ == fkCalculated; }
  bool Lookup() const { return fieldKind_ == fkLookup; }
  TFieldType DataType() const { return dataType_; }
  // Bytes the field's value takes in a record buffer.
  int DataSize() const { return GetDataSize(); }
  int Size() const { return size_; }
  void SetSize(int size);
  // Offset of the value in the calculated area (calculated and lookup fields) or per-dataset
  // index among the blob fields (blob data fields).
  int Offset() const { return offset_; }
  bool IsBlob() const { return IsBlobType(dataType_); }
  bool IsIndexField() const;

  // Position in the dataset's field list; writing it moves the field.
  int Index() const;
  void SetIndex(int index);

  const QString& DisplayLabel() const;  // FieldName when no label was set
  void SetDisplayLabel(const QString& label);
  QString DisplayName() const { return DisplayLabel(); }
  int DisplayWidth() const;  // a width from the field's type and size when none was set
  void SetDisplayWidth(int width) { displayWidth_ = width; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);
  bool Required() const { return required_; }
  void SetRequired(bool required) { required_ = required; }
  const QString& EditMask() const { return editMask_; }
  void SetEditMask(const QString& mask) { editMask_ = mask; }
  Qt::Alignment Alignment() const { return alignment_; }
  void SetAlignment(Qt::Alignment alignment) { alignment_ = alignment; }
  const QString& Origin() const { return origin_; }
  void SetOrigin(const QString& origin) { origin_ = origin; }
  const QString& DefaultExpression() const { return defaultExpression_; }
  void SetDefaultExpression(const QString& e) { defaultExpression_ = e; }
  const QString& CustomConstraint() const { return customConstraint_; }
  void SetCustomConstraint(const QString& c) { customConstraint_ = c; }
  const QString& ConstraintErrorMessage() const { return constraintErrorMessage_; }
  void SetConstraintErrorMessage(const QString& m) { constraintErrorMessage_ = m; }
  const QString& ImportedConstraint() const { return importedConstraint_; }
  void SetImportedConstraint(const QString& c) { importedConstraint_ = c; }
  unsigned ProviderFlags() const { return providerFlags_; }
  void SetProviderFlags(unsigned flags) { providerFlags_ = flags; }
  // Whether string values go through the dataset's Translate on their way in and out.
  bool Transliterate() const { return transliterate_; }
  void SetTransliterate(bool on) { transliterate_ = on; }
  // Set by blob writes; cleared when the dataset reads the record again.
  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }

  // Lookup fields: the value of LookupResultField of the LookupDataSet record whose
  // LookupKeyFields equal this dataset's KeyFields.
  TDataSet* LookupDataSet() const { return lookupDataSet_; }
  void SetLookupDataSet(TDataSet* dataSet);
  const QString& KeyFields() const { return keyFields_; }
  void SetKeyFields(const QString& names) { keyFields_ = names; }
  const QString& LookupKeyFields() const { return lookupKeyFields_; }
  void SetLookupKeyFields(const QString& names) { lookupKeyFields_ = names; }
  const QString& LookupResultField() const { return lookupResultField_; }
  void SetLookupResultField(const QString& name) { lookupResultField_ = name; }
  bool LookupCache() const { return lookupCache_; }
  void SetLookupCache(bool on) { lookupCache_ = on; }

  // Value access. A null value reads as "", 0, false; Value() reads as a null QVariant.
  bool IsNull() const;
  void Clear();
  QString AsString() const { return GetAsString(); }
  virtual void SetAsString(const QString& value);
  int AsInteger() const { return GetAsInteger(); }
  virtual void SetAsInteger(int value);
  qint64 AsLargeInt() const { return GetAsLargeInt(); }
  virtual void SetAsLargeInt(qint64 value);
  double AsFloat() const { return GetAsFloat(); }
  virtual void SetAsFloat(double value);
  Currency AsCurrency() const { return GetAsCurrency(); }
  virtual void SetAsCurrency(Currency value);
  bool AsBoolean() const { return GetAsBoolean(); }
  virtual void SetAsBoolean(bool value);
  TDateTime AsDateTime() const { return GetAsDateTime(); }
  virtual void SetAsDateTime(TDateTime value);
  QByteArray AsBytes() const { return GetAsBytes(); }
  virtual void SetAsBytes(const QByteArray& value);
  QVariant Value() const { return GetAsVariant(); }
  void SetValue(const QVariant& value);
  QVariant AsVariant() const { return GetAsVariant(); }
  void SetAsVariant(const QVariant& value) { SetValue(value); }

  // Text: OnGetText when assigned, else GetText. SetEditText: OnSetText when assigned, else
  // SetText (the text assignment of the field class).
  QString Text() const;
  QString DisplayText() const;
  void SetEditText(const QString& text);
  virtual void SetText(const QString& text);
  // Whether the text is accepted by the field's type (used by data controls before editing).
  virtual bool IsValidChar(QChar c) const;

  // The record's value before the edit, after it, and as stored now.
  QVariant OldValue() const;
  QVariant NewValue() const;
  void SetNewValue(const QVariant& value);
  QVariant CurValue() const;

  // Raw value in the buffer format described at the top; true when not null.
  bool GetData(void* buffer, bool nativeFormat = true) const;
  void SetData(const void* buffer, bool nativeFormat = true);
  // Runs OnValidate while the field reads as the value in buffer (nullptr: null).
  void Validate(const void* buffer);
  // Whether OnValidate is running (the field then reads as the value being validated).
  bool Validating() const { return validating_; }
  // Runs OnChange.
  virtual void Change();
  // Moves the focus to the control that edits this field (through the data links).
  void FocusControl();
  bool CanModify() const;
  // Copies value (Assign of another field: its value).
  void AssignValue(const QVariant& value) { SetValue(value); }
  void Assign(const TField& source);
  void Notification(ComponentCore* component, TOperation operation) override;

  TFieldNotifyEvent OnChange;
  TFieldNotifyEvent OnValidate;
  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;

 protected:
  friend class TDataSet;
  friend class TFieldDef;

  virtual int GetDataSize() const { return 0; }
  // Rejects a size the class cannot take (default: negative sizes).
  virtual void CheckTypeSize(int size) const;
  virtual QString GetAsString() const;
  virtual int GetAsInteger() const;
  virtual qint64 GetAsLargeInt() const;
  virtual double GetAsFloat() const;
  virtual Currency GetAsCurrency() const;
  virtual bool GetAsBoolean() const;
  virtual TDateTime GetAsDateTime() const;
  virtual QByteArray GetAsBytes() const;
  virtual QVariant GetAsVariant() const;
  // Non-null value; the null case is handled by SetValue.
  virtual void SetVarValue(const QVariant& value);
  virtual void GetText(QString& text, bool displayText) const;
  // Sets the class's data type (constructors of subclasses and derived field classes).
  void SetDataType(TFieldType type) { dataType_ = type; }
  [[noreturn]] void AccessError(const QString& typeName) const;
  void RangeError(double value, double min, double max) const;
  // Read under a temporary state of the dataset (old, new, current values).
  QVariant ValueInState(int state) const;

 private:
  void SetLookupValue(const QVariant& value);

  TDataSet* dataSet_ = nullptr;
  QString fieldName_;
  int fieldNo_ = 0;
  TFieldKind fieldKind_ = fkData;
  TFieldType dataType_ = ftUnknown;
  int size_ = 0;
  int offset_ = 0;
  QString displayLabel_;
  int displayWidth_ = -1;
  bool visible_ = true;
  bool readOnly_ = false;
  bool required_ = false;
  bool transliterate_ = false;
  bool modified_ = false;
  QString editMask_;
  Qt::Alignment alignment_ = Qt::AlignLeft;
  QString origin_;
  QString defaultExpression_;
  QString customConstraint_;
  QString constraintErrorMessage_;
  QString importedConstraint_;
  unsigned providerFlags_ = pfInUpdate | pfInWhere;
  TDataSet* lookupDataSet_ = nullptr;
  QString keyFields_;
  QString lookupKeyFields_;
  QString lookupResultField_;
  bool lookupCache_ = false;
  // While OnValidate runs: the value being validated.
  const void* validateBuffer_ = nullptr;
  bool validating_ = false;
};

// Bytes one character takes in UTF-8 at most.
inline constexpr int kMaxUtf8Bytes = 4;

class TStringField : public TField {
  Q_OBJECT
  Q_PROPERTY(bool FixedChar READ FixedChar WRITE SetFixedChar)

 public:
  explicit TStringField(ComponentCore* owner = nullptr);
  bool FixedChar() const { return fixedChar_; }
  void SetFixedChar(bool on) { fixedChar_ = on; }
  void SetAsString(const QString& value) override;
  void SetAsInteger(int value) override;
  void SetAsFloat(double value) override;
  void SetAsBoolean(bool value) override;
  void SetAsDateTime(TDateTime value) override;
  // The text from the record buffer; false when null.
  virtual bool GetValue(QString& value) const;

 protected:
  int GetDataSize() const override;
  QString GetAsString() const override;
  int GetAsInteger() const override;
  qint64 GetAsLargeInt() const override;
  double GetAsFloat() const override;
  bool GetAsBoolean() const override;
  TDateTime GetAsDateTime() const override;
  QVariant GetAsVariant() const override;
  void SetVarValue(const QVariant& value) override;
  void GetText(QString& text, bool displayText) const override;

 private:
  bool fixedChar_ = false;
};

class TWideStringField : public TStringField {
  Q_OBJECT
 public:
  explicit TWideStringField(ComponentCore* owner = nullptr);
  void SetAsString(const QString& value) override;
  bool GetValue(QString& value) const override;

 protected:
  int GetDataSize() const override;
};

class TGuidField : public TStringField {
  Q_OBJECT
 public:
  explicit TGuidField(ComponentCore* owner = nullptr);
  void SetAsString(const QString& value) override;

 protected:
  void CheckTypeSize(int size) const override;
};

// Numeric fields: DisplayFormat and EditFormat are FormatFloat pictures.
class TNumericField : public TField {
  Q_OBJECT
  Q_PROPERTY(QString DisplayFormat READ DisplayFormat WRITE SetDisplayFormat)
  Q_PROPERTY(QString EditFormat READ EditFormat WRITE SetEditFormat)

 public:
  explicit TNumericField(ComponentCore* owner = nullptr);
  const QString& DisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(const QString& format) { displayFormat_ = format; }
  const QString& EditFormat() const { return editFormat_; }
  void SetEditFormat(const QString& format) { editFormat_ = format; }
  // Typed text may group the integer part with the thousands separator ("1.234,5",
  // "1.234.567"); a lone thousands separator without a decimal one is the decimal point ("12.5",
  // the keypad's). A text that is no number is refused as typed.
  void SetText(const QString& text) override;
  bool IsValidChar(QChar c) const override;

 protected:
  // Formatting with the picture chosen for display or editing; empty picture: plain text.
  QString FormatNumber(double value, bool displayText, const QString& plain) const;

 private:
  QString displayFormat_;
  QString editFormat_;
};

class TIntegerField : public TNumericField {
  Q_OBJECT
  Q_PROPERTY(int MinValue READ MinValue WRITE SetMinValue)
  Q_PROPERTY(int MaxValue READ MaxValue WRITE SetMaxValue)

 public:
  explicit TIntegerField(ComponentCore* owner = nullptr);
  // 0 and 0 mean the type's own range.
  int MinValue() const { return minValue_; }
  void SetMinValue(int v) { minValue_ = v; }
  int MaxValue() const { return maxValue_; }
  void SetMaxValue(int v) { maxValue_ = v; }
  void SetAsString(const QString& value) override;
  void SetAsInteger(int value) override;
  void SetAsLargeInt(qint64 value) override;
  void SetAsFloat(double value) override;
  void SetAsBoolean(bool value) override;
  bool IsValidChar(QChar c) const override;

 protected:
  int GetDataSize() const override { return 4; }
  QString GetAsString() const override;
  int GetAsInteger() const override;
  qint64 GetAsLargeInt() const override;
  double GetAsFloat() const override;
  bool GetAsBoolean() const override;
  QVariant GetAsVariant() const override;
  void SetVarValue(const QVariant& value) override;
  void GetText(QString& text, bool displayText) const override;
  bool GetValue(qint64& value) const;
  // Range-checks and stores the value in the field's data size (2, 4 or 8 bytes).
  void StoreValue(qint64 value);
  void CheckRange(qint64 value, qint64 typeMin, qint64 typeMax) const;

 private:
  int minValue_ = 0;
  int maxValue_ = 0;
};

class TSmallintField : public TIntegerField {
  Q_OBJECT
 public:
  explicit TSmallintField(ComponentCore* owner = nullptr);

 protected:
  int GetDataSize() const override { return 2; }
};

class TWordField : public TIntegerField {
  Q_OBJECT
 public:
  explicit TWordField(ComponentCore* owner = nullptr);

 protected:
  int GetDataSize() const override { return 2; }
};

class TAutoIncField : public TIntegerField {
  Q_OBJECT
 public:
  explicit TAutoIncField(ComponentCore* owner = nullptr);
};

class TLargeintField : public TIntegerField {
  Q_OBJECT
 public:
  explicit TLargeintField(ComponentCore* owner = nullptr);

 protected:
  int GetDataSize() const override { return 8; }
  int GetAsInteger() const override;
};

class TFloatField : public TNumericField {
  Q_OBJECT
  Q_PROPERTY(bool Currency READ IsCurrency WRITE SetCurrency)
  Q_PROPERTY(int Precision READ Precision WRITE SetPrecision)
  Q_PROPERTY(double MinValue READ MinValue WRITE SetMinValue)
  Q_PROPERTY(double MaxValue READ MaxValue WRITE SetMaxValue)

 public:
  explicit TFloatField(ComponentCore* owner = nullptr);
  bool IsCurrency() const { return currency_; }
  void SetCurrency(bool on) { currency_ = on; }
  int Precision() const { return precision_; }
  void SetPrecision(int p) { precision_ = p; }
  double MinValue() const { return minValue_; }
  void SetMinValue(double v) { minValue_ = v; }
  double MaxValue() const { return maxValue_; }
  void SetMaxValue(double v) { maxValue_ = v; }
  void SetAsString(const QString& value) override;
  void SetAsFloat(double value) override;
  void SetAsInteger(int value) override { SetAsFloat(value); }
  void SetAsLargeInt(qint64 value) override { SetAsFloat(double(value)); }
  void SetAsCurrency(Currency value) override { SetAsFloat(CurrToDouble(value)); }

 protected:
  int GetDataSize() const override { return 8; }
  QString GetAsString() const override;
  int GetAsInteger() const override;
  qint64 GetAsLargeInt() const override;
  double GetAsFloat() const override;
  Currency GetAsCurrency() const override;
  QVariant GetAsVariant() const override;
  void SetVarValue(const QVariant& value) override;
  void GetText(QString& text, bool displayText) const override;

 private:
  bool currency_ = false;
  int precision_ = 15;
  double minValue_ = 0;
  double maxValue_ = 0;
};

class TCurrencyField : public TFloatField {
  Q_OBJECT
 public:
  explicit TCurrencyField(ComponentCore* owner = nullptr);
};

// Fixed-point field; its buffer holds a Currency, Size is the number of decimals.
class TBCDField : public TNumericField {
  Q_OBJECT
  Q_PROPERTY(bool Currency READ IsCurrency WRITE SetCurrency)
  Q_PROPERTY(int Precision READ Precision WRITE SetPrecision)

 public:
  explicit TBCDField(ComponentCore* owner = nullptr);
  bool IsCurrency() const { return currency_; }
  void SetCurrency(bool on) { currency_ = on; }
  int Precision() const { return precision_; }
  void SetPrecision(int p) { precision_ = p; }
  Currency MinValue() const { return minValue_; }
  void SetMinValue(Currency v) { minValue_ = v; }
  Currency MaxValue() const { return maxValue_; }
  void SetMaxValue(Currency v) { maxValue_ = v; }
  void SetAsString(const QString& value) override;
  void SetAsCurrency(Currency value) override;
  void SetAsFloat(double value) override { SetAsCurrency(DoubleToCurr(value)); }
  void SetAsInteger(int value) override { SetAsCurrency(Currency(value) * CurrencyScale); }
  void SetAsLargeInt(qint64 value) override { SetAsCurrency(value * CurrencyScale); }

 protected:
  int GetDataSize() const override { return 8; }
  void CheckTypeSize(int size) const override;
  QString GetAsString() const override;
  int GetAsInteger() const override;
  qint64 GetAsLargeInt() const override;
  double GetAsFloat() const override;
  Currency GetAsCurrency() const override;
  QVariant GetAsVariant() const override;
  void SetVarValue(const QVariant& value) override;
  void GetText(QString& text, bool displayText) const override;

 private:
  bool currency_ = false;
  int precision_ = 0;
  Currency minValue_ = 0;
  Currency maxValue_ = 0;
};

class TBooleanField : public TField {
  Q_OBJECT
  Q_PROPERTY(QString DisplayValues READ DisplayValues WRITE SetDisplayValues)

 public:
  explicit TBooleanField(ComponentCore* owner = nullptr);
  // "True text;False text"; empty: "True;False".
  const QString& DisplayValues() const { return displayValues_; }
  void SetDisplayValues(const QString& values);
  void SetAsBoolean(bool value) override;
  void SetAsString(const QString& value) override;
  void SetAsInteger(int value) override { SetAsBoolean(value != 0); }

 protected:
  int GetDataSize() const override { return 2; }
  QString GetAsString() const override;
  bool GetAsBoolean() const override;
  int GetAsInteger() const override { return GetAsBoolean() ? 1 : 0; }
  QVariant GetAsVariant() const override;
  void SetVarValue(const QVariant& value) override;
  void GetText(QString& text, bool displayText) const override;

 private:
  QString displayValues_;
  QString trueText_ = QStringLiteral("True");
  QString falseText_ = QStringLiteral("False");
};

class TDateTimeField : public TField {
  Q_OBJECT
  Q_PROPERTY(QString DisplayFormat READ DisplayFormat WRITE SetDisplayFormat)

 public:
  explicit TDateTimeField(ComponentCore* owner = nullptr);
  const QString& DisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(const QString& format) { displayFormat_ = format; }
  void SetAsDateTime(TDateTime value) override;
  void SetAsString(const QString& value) override;

 protected:
  // 4 bytes for the date and time types (a day number, milliseconds), 8 for a time stamp.
  int GetDataSize() const override;
  QString GetAsString() const override;
  double GetAsFloat() const override { return GetAsDateTime(); }
  TDateTime GetAsDateTime() const override;
  QVariant GetAsVariant() const override;
  void SetVarValue(const QVariant& value) override;
  void GetText(QString& text, bool displayText) const override;
  // Default display: date and time, date only or time only.
  virtual QString DefaultText(TDateTime value) const;
  virtual TDateTime ParseText(const QString& text) const;

 private:
  QString displayFormat_;
  mutable TDateTimeFormatCache displayFormatParsed_;
};

class TDateField : public TDateTimeField {
  Q_OBJECT
 public:
  explicit TDateField(ComponentCore* owner = nullptr);

 protected:
  QString DefaultText(TDateTime value) const override;
  TDateTime ParseText(const QString& text) const override;
};

class TTimeField : public TDateTimeField {
  Q_OBJECT
 public:
  explicit TTimeField(ComponentCore* owner = nullptr);

 protected:
  QString DefaultText(TDateTime value) const override;
  TDateTime ParseText(const QString& text) const override;
};

class TBytesField : public TField {
  Q_OBJECT
 public:
  explicit TBytesField(ComponentCore* owner = nullptr);
  void SetAsBytes(const QByteArray& value) override;
  void SetAsString(const QString& value) override;

 protected:
  int GetDataSize() const override { return Size(); }
  QString GetAsString() const override;
  QByteArray GetAsBytes() const override;
  QVariant GetAsVariant() const override;
  void SetVarValue(const QVariant& value) override;
};

class TVarBytesField : public TBytesField {
  Q_OBJECT
 public:
  explicit TVarBytesField(ComponentCore* owner = nullptr);
  void SetAsBytes(const QByteArray& value) override;

 protected:
  int GetDataSize() const override { return Size() + 2; }
  QByteArray GetAsBytes() const override;
};

class TVariantField : public TField {
  Q_OBJECT
 public:
  explicit TVariantField(ComponentCore* owner = nullptr);
  void SetAsString(const QString& value) override { SetValue(value); }
  void SetAsInteger(int value) override { SetValue(value); }
  void SetAsFloat(double value) override { SetValue(value); }
  void SetAsBoolean(bool value) override { SetValue(value); }
  void SetAsDateTime(TDateTime value) override { SetValue(value); }

 protected:
  int GetDataSize() const override { return int(sizeof(QVariant)); }
  QString GetAsString() const override { return GetAsVariant().toString(); }
  int GetAsInteger() const override { return GetAsVariant().toInt(); }
  double GetAsFloat() const override { return GetAsVariant().toDouble(); }
  bool GetAsBoolean() const override { return GetAsVariant().toBool(); }
  TDateTime GetAsDateTime() const override { return GetAsVariant().toDouble(); }
  QVariant GetAsVariant() const override;
  void SetVarValue(const QVariant& value) override;
};

// Blob fields: the content goes through TDataSet::CreateBlobStream.
class TBlobField : public TField {
  Q_OBJECT
 public:
  explicit TBlobField(ComponentCore* owner = nullptr);
  void SetAsString(const QString& value) override;
  void SetAsBytes(const QByteArray& value) override;
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;
  void LoadFromFile(const QString& fileName);
  void SaveToFile(const QString& fileName) const;
  qint64 BlobSize() const;

 protected:
  void CheckTypeSize(int size) const override;
  QString GetAsString() const override;
  QByteArray GetAsBytes() const override;
  QVariant GetAsVariant() const override;
  void SetVarValue(const QVariant& value) override;
  void GetText(QString& text, bool displayText) const override;
  QByteArray ReadContent() const;
  void WriteContent(const QByteArray& bytes);
};

// Text blob: UTF-8 content.
class TMemoField : public TBlobField {
  Q_OBJECT
 public:
  explicit TMemoField(ComponentCore* owner = nullptr);

 protected:
  QVariant GetAsVariant() const override;
  void GetText(QString& text, bool displayText) const override;
};

// Text blob: UTF-16 content.
class TWideMemoField : public TBlobField {
  Q_OBJECT
 public:
  explicit TWideMemoField(ComponentCore* owner = nullptr);
  void SetAsString(const QString& value) override;

 protected:
  QString GetAsString() const override;
  QVariant GetAsVariant() const override;
  void GetText(QString& text, bool displayText) const override;
};

class TGraphicField : public TBlobField {
  Q_OBJECT
 public:
  explicit TGraphicField(ComponentCore* owner = nullptr);
};

// The fields of a dataset in display order.
class TFields {
 public:
  explicit TFields(TDataSet* dataSet) : dataSet_(dataSet) {}
  TFields(const TFields&) = delete;
  TFields& operator=(const TFields&) = delete;

  int Count() const { return int(list_.size()); }
  TField* Fields(int index) const;  // raises EListError outside the range
  TField* operator[](int index) const { return Fields(index); }
  TField* FindField(const QString& name) const;    // ASCII case-insensitive; null when absent
  TField* FieldByName(const QString& name) const;  // raises "Field '<name>' not found"
  TField* FieldByNumber(int fieldNo) const;
  int IndexOf(const TField* field) const;
  void GetFieldNames(QStringList& names) const;
  const QList<TField*>& List() const { return list_; }
  TDataSet* DataSet() const { return dataSet_; }

 private:
  friend class TField;
  friend class TDataSet;
  void Add(TField* field);
  void Remove(TField* field);
  void SetFieldIndex(TField* field, int index);

  TDataSet* dataSet_;
  QList<TField*> list_;
};

}  // namespace ov
