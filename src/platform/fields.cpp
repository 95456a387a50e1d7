/*
 * Implements field classes that read and write one column of a dataset's current record through
 * raw byte buffers. Each field turns its typed accessors into the buffer layout that DataSize
 * describes and passes that buffer to the dataset's GetFieldData and SetFieldData. The base TField
 * raises an access error for any conversion a subclass does not override, and subclasses funnel
 * writes through one storage step such as StoreValue, SetAsFloat, SetAsCurrency or WriteContent.
 * Value setters send lookup fields to their key fields and null values to Clear. While Validate
 * runs, GetData answers from the proposed buffer instead of the dataset. TFields is the dataset's
 * ordered list of fields, kept in step by SetDataSet and the field destructor.
 */
#include "platform/fields.h"

#include "platform/dataset.h"
#include "platform/dateutils.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/textos.h"

#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ov {

namespace {

// Cuts UTF-8 text to at most maxChars characters and maxBytes bytes, at a whole character.
QByteArray CutUtf8(const QByteArray& bytes, int maxChars, int maxBytes) {
  // There are never more characters than bytes, so text within both limits needs no cut.
  if (bytes.size() <= maxChars && bytes.size() <= maxBytes) return bytes;
  qsizetype end = 0;
  int characters = 0;
  // i runs up to bytes.size() inclusive so the end of the text is a candidate cut; skipping
  // continuation bytes (10xxxxxx) keeps every cut on a character start.
  for (qsizetype i = 0; i <= bytes.size(); ++i) {
    if (i < bytes.size() && (uchar(bytes[i]) & 0xC0) == 0x80) continue;
    if (i > maxBytes) break;
    end = i;
    // For "aé" (61 C3 A9) with maxChars 2 and maxBytes 2: end becomes 0, then 1, byte 2 is skipped
    // as a continuation, and at i = 3 the byte limit breaks, giving "a".
    if (i == bytes.size() || characters == maxChars) break;
    ++characters;
  }
  return bytes.left(end);
}

}  // namespace

QString FieldTypeName(TFieldType type) {
  static const char* const names[] = {
      "Unknown",    "String",    "Smallint",  "Integer",    "Word",      "Boolean",     "Float",         "Currency",
      "BCD",        "Date",      "Time",      "DateTime",   "Bytes",     "VarBytes",    "AutoInc",       "Blob",
      "Memo",       "Graphic",   "FmtMemo",   "ParadoxOle", "DBaseOle",  "TypedBinary", "Cursor",        "FixedChar",
      "WideString", "Largeint",  "ADT",       "Array",      "Reference", "DataSet",     "OraBlob",       "OraClob",
      "Variant",    "Interface", "IDispatch", "Guid",       "TimeStamp", "FMTBcd",      "FixedWideChar", "WideMemo"};
  // The names are listed in the order of the TFieldType values, and the type value indexes them
  // directly.
  return QString::fromLatin1(names[type]);
}

bool IsDateTimeType(TFieldType type) {
  return type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp;
}

bool IsNumericType(TFieldType type) {
  switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
    case ftFMTBcd: return true;
    default: return false;
  }
}

// Byte widths of the fixed-size native layouts; 0 for types whose size comes from the field.
int FixedDataSize(TFieldType type) {
  switch (type) {
    case ftSmallint:
    case ftWord:
    case ftBoolean: return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime: return 4;
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDateTime:
    case ftTimeStamp: return 8;
    default: return 0;
  }
}

// In native form ftDate and ftTime hold a 32-bit date or time part, and every other type holds a
// double of milliseconds for MSecsToTimeStamp.
TDateTime NativeToDateTime(TFieldType type, const void* native) {
  TTimeStamp ts;
  if (type == ftDate) {
    memcpy(&ts.Date, native, sizeof(qint32));
  } else if (type == ftTime) {
    // Only the time was stored, so the date part is set to DateDelta before conversion.
    ts.Date = DateDelta;
    memcpy(&ts.Time, native, sizeof(qint32));
  } else {
    double msecs = 0;
    memcpy(&msecs, native, sizeof(double));
    ts = MSecsToTimeStamp(msecs);
  }
  return TimeStampToDateTime(ts);
}

// The inverse of NativeToDateTime, writing 4 bytes for ftDate and ftTime and 8 otherwise.
void DateTimeToNative(TFieldType type, TDateTime value, void* native) {
  const TTimeStamp ts = DateTimeToTimeStamp(value);
  if (type == ftDate) {
    memcpy(native, &ts.Date, sizeof(qint32));
  } else if (type == ftTime) {
    memcpy(native, &ts.Time, sizeof(qint32));
  } else {
    const double msecs = TimeStampToMSecs(ts);
    memcpy(native, &msecs, sizeof(double));
  }
}

bool IsBlobType(TFieldType type) {
  switch (type) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
    case ftWideMemo: return true;
    default: return false;
  }
}

// ---- TField ----

TField::TField(ComponentCore* owner) : TComponent(owner) { HearOwnedNotifications(); }

TField::~TField() {
  // Drops the pointer from the dataset's list as the field goes.
  if (dataSet_) dataSet_->fields_.Remove(this);
}

void TField::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  // Every check runs before any list changes, so a raise leaves the field where it was; both the
  // old and the new dataset must be inactive.
  if (dataSet_) dataSet_->CheckInactive();
  if (dataSet) {
    dataSet->CheckInactive();
    if (!fieldName_.isEmpty() && dataSet->FindField(fieldName_)) {
      DatabaseError(TDataError::DuplicateFieldName, dataSet, {fieldName_});
    }
  }
  if (dataSet_) dataSet_->fields_.Remove(this);
  dataSet_ = dataSet;
  if (dataSet_) dataSet_->fields_.Add(this);
}

void TField::SetFieldName(const QString& name) {
  // The comparison is exact, so a case-only rename goes on; FindField then finds this field
  // itself, which is allowed.
  if (name == fieldName_) return;
  if (dataSet_) {
    TField* other = dataSet_->FindField(name);
    if (other && other != this) {
      DatabaseError(TDataError::DuplicateFieldName, dataSet_, {name});
    }
  }
  fieldName_ = name;
}

void TField::SetFieldKind(TFieldKind kind) {
  if (dataSet_) dataSet_->CheckInactive();
  fieldKind_ = kind;
}

void TField::SetSize(int size) {
  if (dataSet_) dataSet_->CheckInactive();
  CheckTypeSize(size);
  size_ = size;
}

void TField::CheckTypeSize(int size) const {
  // The base accepts any non-negative size; TGuidField and TBCDField narrow it.
  if (size < 0) DatabaseError(TDataError::InvalidFieldSize, this);
}

bool TField::IsIndexField() const { return false; }

int TField::Index() const { return dataSet_ ? dataSet_->fields_.IndexOf(this) : -1; }

void TField::SetIndex(int index) {
  if (!dataSet_) return;
  dataSet_->fields_.SetFieldIndex(this, index);
  // Layout-change events go out only while the dataset is active.
  if (dataSet_->Active()) dataSet_->DataEvent(deLayoutChange);
}

const QString& TField::DisplayLabel() const { return displayLabel_.isEmpty() ? fieldName_ : displayLabel_; }

void TField::SetDisplayLabel(const QString& label) {
  displayLabel_ = label;
  if (dataSet_ && dataSet_->Active()) dataSet_->DataEvent(deLayoutChange);
}

int TField::DisplayWidth() const {
  // A negative width means none was set. String and Guid types use their character size, and the
  // other types fixed widths.
  if (displayWidth_ >= 0) return displayWidth_;
  switch (dataType_) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid: return size_;
    case ftSmallint:
    case ftWord: return 6;
    case ftInteger:
    case ftAutoInc: return 11;
    case ftLargeint: return 20;
    case ftBoolean: return 5;
    case ftDate:
    case ftTime: return 10;
    case ftDateTime:
    case ftTimeStamp: return 18;
    default: return 10;
  }
}

void TField::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  if (dataSet_ && dataSet_->Active()) dataSet_->DataEvent(deLayoutChange);
}

void TField::SetReadOnly(bool readOnly) {
  if (readOnly_ == readOnly) return;
  readOnly_ = readOnly;
  if (dataSet_ && dataSet_->Active()) dataSet_->DataEvent(deLayoutChange);
}

void TField::SetLookupDataSet(TDataSet* dataSet) {
  if (lookupDataSet_ == dataSet) return;
  // Registering for free notification lets Notification clear lookupDataSet_ when that dataset is
  // removed.
  if (lookupDataSet_) lookupDataSet_->RemoveFreeNotification(this);
  lookupDataSet_ = dataSet;
  if (dataSet) dataSet->FreeNotification(this);
}

void TField::Notification(ComponentCore* component, TOperation operation) {
  if (operation == opRemove && component == lookupDataSet_) lookupDataSet_ = nullptr;
  TComponent::Notification(component, operation);
}

bool TField::GetData(void* buffer, bool nativeFormat) const {
  if (!dataSet_) DatabaseError(TDataError::FieldWithoutDataSet, nullptr, {DisplayName()});
  if (validating_) {
    if (!validateBuffer_) return false;
    // A non-native date/time request gets the native bytes converted to a TDateTime double; every
    // other request copies DataSize raw bytes.
    if (buffer && !nativeFormat && IsDateTimeType(dataType_)) {
      *static_cast<double*>(buffer) = NativeToDateTime(dataType_, validateBuffer_);
    } else if (buffer) {
      memcpy(buffer, validateBuffer_, size_t(DataSize()));
    }
    // While validating, a non-null proposed buffer counts as a value, even when no buffer was
    // passed.
    return true;
  }
  // The dataset API takes a non-const field.
  return dataSet_->GetFieldData(const_cast<TField*>(this), buffer, nativeFormat);
}

void TField::SetData(const void* buffer, bool nativeFormat) {
  if (!dataSet_) DatabaseError(TDataError::FieldWithoutDataSet, nullptr, {DisplayName()});
  dataSet_->SetFieldData(this, buffer, nativeFormat);
}

void TField::Validate(const void* buffer) {
  if (!OnValidate) return;
  // An OnValidate handler that reads this field sees the proposed value through GetData; both
  // flags are reset on normal return and on an exception.
  validating_ = true;
  validateBuffer_ = buffer;
  try {
    OnValidate(this);
  } catch (...) {
    validating_ = false;
    validateBuffer_ = nullptr;
    throw;
  }
  validating_ = false;
  validateBuffer_ = nullptr;
}

void TField::Change() {
  if (OnChange) OnChange(this);
}

void TField::FocusControl() {
  if (!dataSet_) return;
  TField* field = this;
  // The event receives the address of the field pointer.
  dataSet_->DataEvent(deFocusControl, &field);
}

bool TField::CanModify() const {
  // Calculated fields are never writable; a lookup field is writable only if every one of its key
  // fields is, and in the end the dataset decides.
  if (readOnly_ || !dataSet_ || fieldKind_ == fkCalculated) return false;
  if (fieldKind_ == fkLookup) {
    for (TField* key : dataSet_->GetFieldList(keyFields_)) {
      if (!key->CanModify()) return false;
    }
  }
  return dataSet_->CanModify();
}

// A null buffer asks GetData only whether a value exists.
bool TField::IsNull() const { return !GetData(nullptr); }

void TField::Clear() {
  // Outside the dsCalcFields state, clearing a lookup field clears its key fields instead.
  if (fieldKind_ == fkLookup && dataSet_ && dataSet_->State() != dsCalcFields) {
    SetLookupValue(QVariant());
    return;
  }
  SetData(nullptr);
}

void TField::AccessError(const QString& typeName) const {
  DatabaseError(TDataError::FieldAccess, nullptr, {DisplayName(), typeName});
}

void TField::RangeError(double value, double min, double max) const {
  DatabaseError(Texto(TTexto::FueraDeRango).arg(FloatToStr(value), DisplayName(), FloatToStr(min), FloatToStr(max)));
}

// AccessError raises, which is why these base accessors need no return; a subclass overrides the
// conversions it supports.
QString TField::GetAsString() const { AccessError(QStringLiteral("String")); }
int TField::GetAsInteger() const { AccessError(QStringLiteral("Integer")); }
// These defaults chain to a sibling accessor, so a subclass that overrides GetAsInteger,
// GetAsFloat or GetAsString also gets LargeInt, Currency or Bytes.
qint64 TField::GetAsLargeInt() const { return GetAsInteger(); }
double TField::GetAsFloat() const { AccessError(QStringLiteral("Float")); }
Currency TField::GetAsCurrency() const { return DoubleToCurr(GetAsFloat()); }
bool TField::GetAsBoolean() const { AccessError(QStringLiteral("Boolean")); }
TDateTime TField::GetAsDateTime() const { AccessError(QStringLiteral("DateTime")); }
QByteArray TField::GetAsBytes() const { return GetAsString().toUtf8(); }
QVariant TField::GetAsVariant() const { AccessError(QStringLiteral("Variant")); }
void TField::SetAsString(const QString&) { AccessError(QStringLiteral("String")); }
void TField::SetAsInteger(int) { AccessError(QStringLiteral("Integer")); }
void TField::SetAsLargeInt(qint64 value) {
  // Checked before narrowing: 3000000000 is above INT_MAX and raises a "Largeint" access error.
  if (value < INT_MIN || value > INT_MAX) AccessError(QStringLiteral("Largeint"));
  SetAsInteger(int(value));
}
void TField::SetAsFloat(double) { AccessError(QStringLiteral("Float")); }
void TField::SetAsCurrency(Currency value) { SetAsFloat(CurrToDouble(value)); }
void TField::SetAsBoolean(bool) { AccessError(QStringLiteral("Boolean")); }
void TField::SetAsDateTime(TDateTime) { AccessError(QStringLiteral("DateTime")); }
void TField::SetAsBytes(const QByteArray& value) { SetAsString(QString::fromUtf8(value)); }

void TField::SetVarValue(const QVariant& value) {
  // UInt goes through LargeInt because values above INT_MAX do not fit an int; strings and
  // unlisted types arrive as text.
  switch (value.typeId()) {
    case QMetaType::Bool: SetAsBoolean(value.toBool()); break;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort: SetAsInteger(value.toInt()); break;
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: SetAsLargeInt(value.toLongLong()); break;
    case QMetaType::Double:
    case QMetaType::Float: SetAsFloat(value.toDouble()); break;
    case QMetaType::QByteArray: SetAsBytes(value.toByteArray()); break;
    case QMetaType::QDate: SetAsDateTime(QDateToDateTime(value.toDate())); break;
    case QMetaType::QDateTime: SetAsDateTime(QDateTimeToDateTime(value.toDateTime())); break;
    default: SetAsString(value.toString()); break;
  }
}

void TField::SetValue(const QVariant& value) {
  // Lookup fields are tested first, so even a null value reaches SetLookupValue; other fields
  // clear on null.
  if (fieldKind_ == fkLookup && dataSet_ && dataSet_->State() != dsCalcFields) {
    SetLookupValue(value);
  } else if (value.isNull()) {
    Clear();
  } else {
    SetVarValue(value);
  }
}

// Writing a lookup field sets its key fields from the lookup dataset's record.
void TField::SetLookupValue(const QVariant& value) {
  QList<TField*> keys = dataSet_->GetFieldList(keyFields_);
  QVariant keyValues;
  // keyValues stays null for a null value or when there is no lookup dataset, and the key fields
  // then get null entries.
  if (!value.isNull() && lookupDataSet_) {
    keyValues = lookupDataSet_->Lookup(lookupResultField_, value, lookupKeyFields_);
  }
  // One entry per key field, each written through SetValue.
  const QVariantList list = TDataSet::KeyValueList(keyValues, keys.size());
  for (int i = 0; i < keys.size(); ++i) keys[i]->SetValue(list[i]);
}

void TField::GetText(QString& text, bool displayText) const {
  (void)displayText;
  text = GetAsString();
}

QString TField::Text() const {
  QString text;
  // OnGetText replaces GetText entirely; the flag tells Text (false) from DisplayText (true).
  if (OnGetText) {
    OnGetText(const_cast<TField*>(this), text, false);
  } else {
    GetText(text, false);
  }
  return text;
}

QString TField::DisplayText() const {
  QString text;
  if (OnGetText) {
    OnGetText(const_cast<TField*>(this), text, true);
  } else {
    GetText(text, true);
  }
  return text;
}

void TField::SetEditText(const QString& text) {
  if (OnSetText) {
    OnSetText(this, text);
  } else {
    SetText(text);
  }
}

void TField::SetText(const QString& text) {
  if (fieldKind_ == fkLookup && dataSet_ && dataSet_->State() != dsCalcFields) {
    SetLookupValue(text);
  } else {
    SetAsString(text);
  }
}

bool TField::IsValidChar(QChar c) const {
  (void)c;
  return true;
}

// Switches the dataset to the given state only for the read, so GetAsVariant sees that state's
// buffer; the old state is restored on an exception too.
QVariant TField::ValueInState(int state) const {
  if (!dataSet_ || !dataSet_->Active()) return QVariant();
  const TDataSetState old = dataSet_->SetTempState(TDataSetState(state));
  QVariant value;
  try {
    value = GetAsVariant();
  } catch (...) {
    dataSet_->RestoreState(old);
    throw;
  }
  dataSet_->RestoreState(old);
  return value;
}

QVariant TField::OldValue() const { return ValueInState(dsOldValue); }
QVariant TField::NewValue() const { return ValueInState(dsNewValue); }
QVariant TField::CurValue() const { return ValueInState(dsCurValue); }

void TField::SetNewValue(const QVariant& value) {
  // The same temporary-state pattern, applied to writing.
  const TDataSetState old = dataSet_->SetTempState(dsNewValue);
  try {
    SetValue(value);
  } catch (...) {
    dataSet_->RestoreState(old);
    throw;
  }
  dataSet_->RestoreState(old);
}

void TField::Assign(const TField& source) { SetValue(source.Value()); }

// ---- TStringField ----

TStringField::TStringField(ComponentCore* owner) : TField(owner) {
  SetDataType(ftString);
  SetSize(20);
}

// Size counts characters; the buffer allows kMaxUtf8Bytes bytes for each one plus a terminating
// NUL.
int TStringField::GetDataSize() const { return Size() * kMaxUtf8Bytes + 1; }

bool TStringField::GetValue(QString& value) const {
  // Zero-filled, so fromUtf8 on constData stops at the first NUL.
  QByteArray buffer(DataSize(), '\0');
  if (!GetData(buffer.data())) return false;
  if (Transliterate() && buffer[0] != '\0') {
    // false selects the reading direction of the translation; empty text is not translated.
    DataSet()->Translate(buffer.constData(), buffer.data(), false);
  }
  value = QString::fromUtf8(buffer.constData());
  return true;
}

QString TStringField::GetAsString() const {
  QString value;
  return GetValue(value) ? value : QString();
}

QVariant TStringField::GetAsVariant() const {
  // The text is read straight into the variant's string, saving a shared copy.
  QVariant value{QMetaType::fromType<QString>()};
  // data() exposes the variant's own QString, so GetValue writes straight into it; a null field
  // gives a null variant instead.
  if (!GetValue(*static_cast<QString*>(value.data()))) return QVariant();
  return value;
}

void TStringField::SetAsString(const QString& value) {
  // Cut to Size characters and to one byte less than the buffer, so the last byte stays NUL.
  const QByteArray text = CutUtf8(value.toUtf8(), Size(), DataSize() - 1);
  QByteArray buffer(DataSize(), '\0');
  memcpy(buffer.data(), text.constData(), size_t(text.size()));
  if (Transliterate() && buffer[0] != '\0') {
    DataSet()->Translate(buffer.constData(), buffer.data(), true);
  }
  SetData(buffer.constData());
}

int TStringField::GetAsInteger() const { return StrToInt(GetAsString()); }
qint64 TStringField::GetAsLargeInt() const { return StrToInt64(GetAsString()); }
double TStringField::GetAsFloat() const { return StrToFloat(GetAsString()); }
bool TStringField::GetAsBoolean() const {
  const QString s = GetAsString();
  // Only a first character of T, t, Y or y counts as true, and empty text counts as false.
  return !s.isEmpty() && QStringLiteral("TtYy").contains(s[0]);
}
TDateTime TStringField::GetAsDateTime() const { return StrToDateTime(GetAsString()); }
void TStringField::SetAsInteger(int value) { SetAsString(IntToStr(value)); }
void TStringField::SetAsFloat(double value) { SetAsString(FloatToStr(value)); }
// "T" and "F" read back through GetAsBoolean as true and false.
void TStringField::SetAsBoolean(bool value) { SetAsString(value ? QStringLiteral("T") : QStringLiteral("F")); }
void TStringField::SetAsDateTime(TDateTime value) { SetAsString(DateTimeToStr(value)); }
void TStringField::SetVarValue(const QVariant& value) { SetAsString(value.toString()); }

void TStringField::GetText(QString& text, bool displayText) const {
  (void)displayText;
  text = GetAsString();
}

// ---- TWideStringField ----

TWideStringField::TWideStringField(ComponentCore* owner) : TStringField(owner) { SetDataType(ftWideString); }

// UTF-16 units plus a terminator, two bytes each: Size 10 gives 22 bytes.
int TWideStringField::GetDataSize() const { return (Size() + 1) * 2; }

bool TWideStringField::GetValue(QString& value) const {
  std::vector<char16_t> buffer(size_t(Size()) + 1, u'\0');
  if (!GetData(buffer.data())) return false;
  value = QString::fromUtf16(buffer.data());
  return true;
}

void TWideStringField::SetAsString(const QString& value) {
  std::vector<char16_t> buffer(size_t(Size()) + 1, u'\0');
  // Longer text is cut to Size UTF-16 units; the zeroed tail holds the terminator.
  const int count = std::min(int(value.size()), Size());
  memcpy(buffer.data(), value.utf16(), size_t(count) * 2);
  SetData(buffer.data());
}

// ---- TGuidField ----

TGuidField::TGuidField(ComponentCore* owner) : TStringField(owner) {
  SetDataType(ftGuid);
  // CheckTypeSize below accepts only 38, so this size cannot be changed afterwards.
  SetSize(38);
}

void TGuidField::CheckTypeSize(int size) const {
  if (size != 38) DatabaseError(TDataError::InvalidFieldSize, this);
}

void TGuidField::SetAsString(const QString& value) {
  // Empty text passes through; other text must parse as a QUuid, and a null parse result raises
  // EConvertError.
  if (!value.isEmpty() && QUuid::fromString(value).isNull()) {
    throw EConvertError(Texto(TTexto::NoEsGuid).arg(value));
  }
  TStringField::SetAsString(value);
}

// ---- TNumericField ----

TNumericField::TNumericField(ComponentCore* owner) : TField(owner) { SetAlignment(Qt::AlignRight); }

QString TNumericField::FormatNumber(double value, bool displayText, const QString& plain) const {
  // Display text, or a missing edit format, uses displayFormat_; an empty picture keeps the
  // caller's plain text.
  const QString picture = displayText || editFormat_.isEmpty() ? displayFormat_ : editFormat_;
  return picture.isEmpty() ? plain : FormatFloat(picture, value);
}

namespace {

// Whether Digits are the integer part of a number grouped in threes by Separator ("1.234.567").
bool GroupedInThrees(QStringView Digits, QChar Separator) {
  const QList<QStringView> groups = Digits.split(Separator);
  const auto digits = [](QStringView g) {
    return std::all_of(g.begin(), g.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
  };
  // The first group holds 1 to 3 digits and every later group exactly 3, ASCII digits only:
  // "1.234.567" passes, while "12.34.5" and ".123" do not.
  if (groups.first().isEmpty() || groups.first().size() > 3 || !digits(groups.first())) return false;
  return std::all_of(groups.begin() + 1, groups.end(), [&](QStringView g) { return g.size() == 3 && digits(g); });
}

// The typed number with the decimal separator alone, or the text unchanged when its thousands
// separators stand where no grouping puts them.
QString TypedNumber(const QString& Text, const TFormatSettings& Settings) {
  const QChar miles = Settings.ThousandSeparator, decimal = Settings.DecimalSeparator;
  // With "." for thousands and "," for decimals: text without "." and settings that use one
  // character for both come back unchanged.
  if (miles == decimal || !Text.contains(miles)) return Text;
  const QString numero = Text.trimmed();
  const qsizetype coma = numero.indexOf(decimal);
  // A single thousands separator with no decimal separator is read as a decimal one: "1.234"
  // becomes "1,234".
  if (coma < 0 && numero.count(miles) == 1) return QString(numero).replace(miles, decimal);
  QStringView entera = QStringView(numero).left(coma < 0 ? numero.size() : coma);
  // A sign is skipped before the groups are checked.
  if (entera.startsWith(u'+') || entera.startsWith(u'-')) entera = entera.mid(1);
  // A thousands separator after the decimal separator, as in "1,2.3", fits no grouping.
  if (coma >= 0 && numero.indexOf(miles, coma) >= 0) return Text;
  // "-1.234.567,5" becomes "-1234567,5"; text returned unchanged is not trimmed, though the
  // rewritten text is.
  return GroupedInThrees(entera, miles) ? QString(numero).remove(miles) : Text;
}

}  // namespace

void TNumericField::SetText(const QString& text) {
  const QString numero = TypedNumber(text, FormatSettings());
  try {
    TField::SetText(numero);
  } catch (const EConvertError&) {
    // When nothing was rewritten, the error already shows the user's text.
    if (numero == text) throw;
    // The text as typed fails the same conversion, and its refusal names what the user typed.
    TField::SetText(text);
  }
}

bool TNumericField::IsValidChar(QChar c) const {
  const TFormatSettings& fs = FormatSettings();
  // Both separators and exponent letters are accepted while typing; TypedNumber settles the
  // separators afterwards.
  return c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == fs.DecimalSeparator ||
         c == fs.ThousandSeparator || c == QLatin1Char('E') || c == QLatin1Char('e');
}

// ---- Integer fields ----

TIntegerField::TIntegerField(ComponentCore* owner) : TNumericField(owner) { SetDataType(ftInteger); }

bool TIntegerField::GetValue(qint64& value) const {
  union {
    qint16 i16;
    quint16 u16;
    qint32 i32;
    qint64 i64;
  } data = {};
  if (!GetData(&data)) return false;
  switch (DataSize()) {
    // ftWord reads unsigned, so 65535 stays positive instead of becoming -1.
    case 2: value = DataType() == ftWord ? qint64(data.u16) : qint64(data.i16); break;
    case 8: value = data.i64; break;
    // Four-byte layouts such as ftInteger and ftAutoInc take this branch.
    default: value = data.i32; break;
  }
  return true;
}

QString TIntegerField::GetAsString() const {
  qint64 value = 0;
  return GetValue(value) ? IntToStr(value) : QString();
}
int TIntegerField::GetAsInteger() const {
  qint64 value = 0;
  // Narrows without a check; TLargeintField overrides this with one.
  return GetValue(value) ? int(value) : 0;
}
qint64 TIntegerField::GetAsLargeInt() const {
  qint64 value = 0;
  return GetValue(value) ? value : 0;
}
double TIntegerField::GetAsFloat() const { return double(GetAsLargeInt()); }
bool TIntegerField::GetAsBoolean() const { return GetAsLargeInt() != 0; }
QVariant TIntegerField::GetAsVariant() const {
  qint64 value = 0;
  if (!GetValue(value)) return QVariant();
  // 8-byte fields give a qint64 variant, the rest an int.
  return DataSize() == 8 ? QVariant(value) : QVariant(int(value));
}

void TIntegerField::GetText(QString& text, bool displayText) const {
  qint64 value = 0;
  text = GetValue(value) ? FormatNumber(double(value), displayText, IntToStr(value)) : QString();
}

void TIntegerField::SetAsString(const QString& value) {
  if (value.isEmpty()) {
    // Empty text clears the field instead of storing 0.
    Clear();
    return;
  }
  StoreValue(StrToInt64(value));
}
void TIntegerField::SetAsInteger(int value) { StoreValue(value); }
void TIntegerField::SetAsLargeInt(qint64 value) { StoreValue(value); }
// llround rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
void TIntegerField::SetAsFloat(double value) { StoreValue(qint64(std::llround(value))); }
void TIntegerField::SetAsBoolean(bool value) { StoreValue(value ? 1 : 0); }
void TIntegerField::SetVarValue(const QVariant& value) {
  if (value.typeId() == QMetaType::QString) {
    SetAsString(value.toString());
  } else {
    StoreValue(value.toLongLong());
  }
}

bool TIntegerField::IsValidChar(QChar c) const {
  // No decimal separator, unlike the numeric base.
  return c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == FormatSettings().ThousandSeparator;
}

void TIntegerField::CheckRange(qint64 value, qint64 typeMin, qint64 typeMax) const {
  qint64 min = typeMin;
  qint64 max = typeMax;
  // Both bounds at zero means the type's own range applies; otherwise the custom bounds replace
  // it, so with 0 and 100 a value of 150 raises naming 0 and 100.
  if (minValue_ != 0 || maxValue_ != 0) {
    min = minValue_;
    max = maxValue_;
  }
  if (value < min || value > max) RangeError(double(value), double(min), double(max));
}

void TIntegerField::StoreValue(qint64 value) {
  // The layout follows DataSize and type, and the range check runs before each narrowing cast, so
  // a stored value never wraps.
  if (DataSize() == 8) {
    CheckRange(value, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    SetData(&value);
  } else if (DataSize() == 2 && DataType() == ftWord) {
    CheckRange(value, 0, 65535);
    const quint16 data = quint16(value);
    SetData(&data);
  } else if (DataSize() == 2) {
    CheckRange(value, -32768, 32767);
    const qint16 data = qint16(value);
    SetData(&data);
  } else {
    CheckRange(value, INT_MIN, INT_MAX);
    const qint32 data = qint32(value);
    SetData(&data);
  }
}

TSmallintField::TSmallintField(ComponentCore* owner) : TIntegerField(owner) { SetDataType(ftSmallint); }

TWordField::TWordField(ComponentCore* owner) : TIntegerField(owner) { SetDataType(ftWord); }

TAutoIncField::TAutoIncField(ComponentCore* owner) : TIntegerField(owner) { SetDataType(ftAutoInc); }

TLargeintField::TLargeintField(ComponentCore* owner) : TIntegerField(owner) { SetDataType(ftLargeint); }

int TLargeintField::GetAsInteger() const {
  const qint64 value = GetAsLargeInt();
  // Values that do not fit an int raise instead of being narrowed.
  if (value < INT_MIN || value > INT_MAX) AccessError(QStringLiteral("Integer"));
  return int(value);
}

// ---- Float fields ----

TFloatField::TFloatField(ComponentCore* owner) : TNumericField(owner) { SetDataType(ftFloat); }

double TFloatField::GetAsFloat() const {
  double value = 0;
  // A null field reads as 0.
  return GetData(&value) ? value : 0.0;
}
int TFloatField::GetAsInteger() const { return int(std::llround(GetAsFloat())); }
qint64 TFloatField::GetAsLargeInt() const { return std::llround(GetAsFloat()); }
Currency TFloatField::GetAsCurrency() const { return DoubleToCurr(GetAsFloat()); }
QString TFloatField::GetAsString() const {
  double value = 0;
  return GetData(&value) ? FloatToStr(value) : QString();
}
QVariant TFloatField::GetAsVariant() const {
  double value = 0;
  return GetData(&value) ? QVariant(value) : QVariant();
}

void TFloatField::GetText(QString& text, bool displayText) const {
  double value = 0;
  if (!GetData(&value)) {
    text.clear();
    return;
  }
  // Display text of a currency field uses the currency format and CurrencyDecimals; everything
  // else uses the general format with precision_.
  const QString plain = currency_ && displayText
                            ? FloatToStrF(value, ffCurrency, precision_, FormatSettings().CurrencyDecimals)
                            : FloatToStrF(value, ffGeneral, precision_, 0);
  text = FormatNumber(value, displayText, plain);
}

void TFloatField::SetAsFloat(double value) {
  // The same both-zero rule as TIntegerField::CheckRange; the double is stored without narrowing.
  if ((minValue_ != 0 || maxValue_ != 0) && (value < minValue_ || value > maxValue_)) {
    RangeError(value, minValue_, maxValue_);
  }
  SetData(&value);
}

void TFloatField::SetAsString(const QString& value) {
  if (value.isEmpty()) {
    Clear();
    return;
  }
  SetAsFloat(StrToFloat(value));
}

void TFloatField::SetVarValue(const QVariant& value) {
  if (value.typeId() == QMetaType::QString) {
    SetAsString(value.toString());
  } else {
    SetAsFloat(value.toDouble());
  }
}

TCurrencyField::TCurrencyField(ComponentCore* owner) : TFloatField(owner) {
  SetDataType(ftCurrency);
  // Makes display text use the currency format.
  SetCurrency(true);
}

// ---- TBCDField ----

TBCDField::TBCDField(ComponentCore* owner) : TNumericField(owner) {
  SetDataType(ftBCD);
  SetSize(4);
}

void TBCDField::CheckTypeSize(int size) const {
  // Only sizes 0 through 4 are accepted.
  if (size < 0 || size > 4) DatabaseError(TDataError::InvalidFieldSize, this);
}

Currency TBCDField::GetAsCurrency() const {
  Currency value = 0;
  // nativeFormat false asks the dataset for a Currency value rather than the native bytes.
  return GetData(&value, false) ? value : 0;
}
double TBCDField::GetAsFloat() const { return CurrToDouble(GetAsCurrency()); }
// Goes through GetAsFloat and rounds with llround, then narrows to int.
int TBCDField::GetAsInteger() const { return int(GetAsLargeInt()); }
qint64 TBCDField::GetAsLargeInt() const { return std::llround(GetAsFloat()); }
QString TBCDField::GetAsString() const {
  Currency value = 0;
  return GetData(&value, false) ? CurrToStr(value) : QString();
}
QVariant TBCDField::GetAsVariant() const {
  Currency value = 0;
  // The variant carries a double, not a Currency.
  return GetData(&value, false) ? QVariant(CurrToDouble(value)) : QVariant();
}

void TBCDField::GetText(QString& text, bool displayText) const {
  Currency value = 0;
  if (!GetData(&value, false)) {
    text.clear();
    return;
  }
  const QString plain =
      currency_ && displayText ? CurrToStrF(value, ffCurrency, FormatSettings().CurrencyDecimals) : CurrToStr(value);
  text = FormatNumber(CurrToDouble(value), displayText, plain);
}

void TBCDField::SetAsCurrency(Currency value) {
  // Compared as Currency values; the error message shows them as doubles.
  if ((minValue_ != 0 || maxValue_ != 0) && (value < minValue_ || value > maxValue_)) {
    RangeError(CurrToDouble(value), CurrToDouble(minValue_), CurrToDouble(maxValue_));
  }
  SetData(&value, false);
}

void TBCDField::SetAsString(const QString& value) {
  if (value.isEmpty()) {
    Clear();
    return;
  }
  SetAsCurrency(StrToCurr(value));
}

void TBCDField::SetVarValue(const QVariant& value) {
  if (value.typeId() == QMetaType::QString) {
    SetAsString(value.toString());
  } else {
    SetAsFloat(value.toDouble());
  }
}

// ---- TBooleanField ----

TBooleanField::TBooleanField(ComponentCore* owner) : TField(owner) { SetDataType(ftBoolean); }

void TBooleanField::SetDisplayValues(const QString& values) {
  // "Yes;No" gives true "Yes" and false "No"; "On" gives true "On" and an empty false text; empty
  // text gives "True" and "False".
  displayValues_ = values;
  const int sep = values.indexOf(QLatin1Char(';'));
  if (values.isEmpty()) {
    trueText_ = QStringLiteral("True");
    falseText_ = QStringLiteral("False");
  } else if (sep < 0) {
    trueText_ = values;
    falseText_.clear();
  } else {
    trueText_ = values.left(sep);
    falseText_ = values.mid(sep + 1);
  }
}

bool TBooleanField::GetAsBoolean() const {
  qint16 value = 0;
  // Stored as 16 bits; any nonzero value is true.
  return GetData(&value) && value != 0;
}

QString TBooleanField::GetAsString() const {
  qint16 value = 0;
  if (!GetData(&value)) return QString();
  return value ? trueText_ : falseText_;
}

QVariant TBooleanField::GetAsVariant() const {
  qint16 value = 0;
  return GetData(&value) ? QVariant(value != 0) : QVariant();
}

void TBooleanField::GetText(QString& text, bool displayText) const {
  (void)displayText;
  text = GetAsString();
}

void TBooleanField::SetAsBoolean(bool value) {
  const qint16 data = value ? 1 : 0;
  SetData(&data);
}

void TBooleanField::SetAsString(const QString& value) {
  if (value.isEmpty()) {
    Clear();
    return;
  }
  auto matches = [&value](const QString& text) {
    // The typed text must be a case-insensitive prefix of a display text, so "y" matches "Yes"; an
    // empty display text never matches, and the true text is tried first.
    return !text.isEmpty() && AnsiUpperCase(text).startsWith(AnsiUpperCase(value));
  };
  if (matches(trueText_)) {
    SetAsBoolean(true);
  } else if (matches(falseText_)) {
    SetAsBoolean(false);
  } else {
    DatabaseError(Texto(TTexto::NoEsBooleanoCampo).arg(value, DisplayName()));
  }
}

void TBooleanField::SetVarValue(const QVariant& value) {
  if (value.typeId() == QMetaType::QString) {
    SetAsString(value.toString());
  } else {
    SetAsBoolean(value.toBool());
  }
}

// ---- Date and time fields ----

TDateTimeField::TDateTimeField(ComponentCore* owner) : TField(owner) { SetDataType(ftDateTime); }

// Date and time alone take 4 bytes; date-time takes an 8-byte double of milliseconds.
int TDateTimeField::GetDataSize() const { return DataType() == ftDate || DataType() == ftTime ? 4 : 8; }

TDateTime TDateTimeField::GetAsDateTime() const {
  double value = 0;
  // nativeFormat false makes the dataset deliver a TDateTime double.
  return GetData(&value, false) ? value : 0.0;
}

QString TDateTimeField::GetAsString() const {
  QString text;
  // The non-display path goes through the virtual DefaultText, so date and time fields give
  // DateToStr and TimeToStr text.
  GetText(text, false);
  return text;
}

QVariant TDateTimeField::GetAsVariant() const {
  double value = 0;
  return GetData(&value, false) ? QVariant(value) : QVariant();
}

QString TDateTimeField::DefaultText(TDateTime value) const { return DateTimeToStr(value); }

void TDateTimeField::GetText(QString& text, bool displayText) const {
  double value = 0;
  if (!GetData(&value, false)) {
    text.clear();
  } else if (displayText && !displayFormat_.isEmpty()) {
    // displayFormat_ is used only for display text; Text() always gets the default form.
    text = displayFormatParsed_.Format(displayFormat_, value);
  } else {
    text = DefaultText(value);
  }
}

void TDateTimeField::SetAsDateTime(TDateTime value) { SetData(&value, false); }

TDateTime TDateTimeField::ParseText(const QString& text) const { return StrToDateTime(text); }

void TDateTimeField::SetAsString(const QString& value) {
  if (value.isEmpty()) {
    Clear();
    return;
  }
  // ParseText is virtual, so date and time fields parse with StrToDate and StrToTime.
  SetAsDateTime(ParseText(value));
}

void TDateTimeField::SetVarValue(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::QString: SetAsString(value.toString()); break;
    case QMetaType::QDate: SetAsDateTime(QDateToDateTime(value.toDate())); break;
    case QMetaType::QDateTime: SetAsDateTime(QDateTimeToDateTime(value.toDateTime())); break;
    // Other variants are taken as TDateTime doubles.
    default: SetAsDateTime(value.toDouble()); break;
  }
}

TDateField::TDateField(ComponentCore* owner) : TDateTimeField(owner) { SetDataType(ftDate); }
QString TDateField::DefaultText(TDateTime value) const { return DateToStr(value); }
TDateTime TDateField::ParseText(const QString& text) const { return StrToDate(text); }

TTimeField::TTimeField(ComponentCore* owner) : TDateTimeField(owner) { SetDataType(ftTime); }
QString TTimeField::DefaultText(TDateTime value) const { return TimeToStr(value); }
TDateTime TTimeField::ParseText(const QString& text) const { return StrToTime(text); }

// ---- Bytes fields ----

TBytesField::TBytesField(ComponentCore* owner) : TField(owner) {
  SetDataType(ftBytes);
  SetSize(16);
}

QByteArray TBytesField::GetAsBytes() const {
  // A non-null value always gives exactly DataSize bytes, and null gives an empty array.
  QByteArray bytes(DataSize(), '\0');
  return GetData(bytes.data()) ? bytes : QByteArray();
}

// Lower-case hex: bytes 01 AB give "01ab".
QString TBytesField::GetAsString() const { return QString::fromLatin1(GetAsBytes().toHex()); }

QVariant TBytesField::GetAsVariant() const {
  const QByteArray bytes = GetAsBytes();
  // IsNull marks the null case explicitly instead of relying on the empty array.
  return IsNull() ? QVariant() : QVariant(bytes);
}

void TBytesField::SetAsBytes(const QByteArray& value) {
  QByteArray bytes = value.left(Size());
  // Always exactly Size bytes: with Size 4, "AB" is stored as 41 42 00 00.
  bytes.append(QByteArray(Size() - bytes.size(), '\0'));
  SetData(bytes.constData());
}

// QByteArray::fromHex skips characters that are not hex digits.
void TBytesField::SetAsString(const QString& value) { SetAsBytes(QByteArray::fromHex(value.toLatin1())); }

void TBytesField::SetVarValue(const QVariant& value) {
  if (value.typeId() == QMetaType::QString) {
    SetAsString(value.toString());
  } else {
    SetAsBytes(value.toByteArray());
  }
}

TVarBytesField::TVarBytesField(ComponentCore* owner) : TBytesField(owner) { SetDataType(ftVarBytes); }

QByteArray TVarBytesField::GetAsBytes() const {
  QByteArray data(DataSize(), '\0');
  if (!GetData(data.data())) return QByteArray();
  quint16 length = 0;
  // The buffer starts with a 2-byte length in host byte order, followed by the data; the length is
  // capped at Size when read.
  memcpy(&length, data.constData(), 2);
  return data.mid(2, std::min(int(length), Size()));
}

void TVarBytesField::SetAsBytes(const QByteArray& value) {
  QByteArray data(DataSize(), '\0');
  // Longer input is cut to Size bytes.
  const quint16 length = quint16(std::min(int(value.size()), Size()));
  memcpy(data.data(), &length, 2);
  memcpy(data.data() + 2, value.constData(), length);
  SetData(data.constData());
}

// ---- TVariantField ----

TVariantField::TVariantField(ComponentCore* owner) : TField(owner) { SetDataType(ftVariant); }

QVariant TVariantField::GetAsVariant() const {
  QVariant value;
  // The buffer is a QVariant object that the dataset fills.
  return GetData(&value) ? value : QVariant();
}

void TVariantField::SetVarValue(const QVariant& value) { SetData(&value); }

// ---- Blob fields ----

TBlobField::TBlobField(ComponentCore* owner) : TField(owner) { SetDataType(ftBlob); }

void TBlobField::CheckTypeSize(int size) const {
  // Any non-negative size is accepted.
  if (size < 0) DatabaseError(TDataError::InvalidFieldSize, this);
}

QByteArray TBlobField::ReadContent() const {
  // Each call opens a fresh read stream through the dataset; no dataset or a null value gives
  // empty content.
  if (!DataSet() || IsNull()) return QByteArray();
  std::unique_ptr<TStream> stream = DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
  stream->SetPosition(0);
  return stream->ReadAll();
}

void TBlobField::WriteContent(const QByteArray& bytes) {
  // The stream lives only for this call and is destroyed once the bytes are written.
  std::unique_ptr<TStream> stream = DataSet()->CreateBlobStream(this, bmWrite);
  stream->WriteBuffer(bytes);
}

// Measures by reading the whole content.
qint64 TBlobField::BlobSize() const { return ReadContent().size(); }
QByteArray TBlobField::GetAsBytes() const { return ReadContent(); }
QString TBlobField::GetAsString() const { return QString::fromUtf8(ReadContent()); }
QVariant TBlobField::GetAsVariant() const { return IsNull() ? QVariant() : QVariant(ReadContent()); }
void TBlobField::SetAsBytes(const QByteArray& value) { WriteContent(value); }
void TBlobField::SetAsString(const QString& value) { WriteContent(value.toUtf8()); }

void TBlobField::SetVarValue(const QVariant& value) {
  if (value.typeId() == QMetaType::QByteArray) {
    SetAsBytes(value.toByteArray());
  } else {
    SetAsString(value.toString());
  }
}

void TBlobField::GetText(QString& text, bool displayText) const {
  (void)displayText;
  // A non-null blob shows only its type name in parentheses, such as "(Blob)".
  text = IsNull() ? QString() : QStringLiteral("(%1)").arg(FieldTypeName(DataType()));
}

void TBlobField::LoadFromStream(TStream& stream) { WriteContent(stream.ReadAll()); }
void TBlobField::SaveToStream(TStream& stream) const { stream.WriteBuffer(ReadContent()); }

void TBlobField::LoadFromFile(const QString& fileName) {
  TFileStream stream(fileName, fmOpenRead);
  LoadFromStream(stream);
}

void TBlobField::SaveToFile(const QString& fileName) const {
  // fmCreate is passed for the target file.
  TFileStream stream(fileName, fmCreate);
  SaveToStream(stream);
}

TMemoField::TMemoField(ComponentCore* owner) : TBlobField(owner) { SetDataType(ftMemo); }

QVariant TMemoField::GetAsVariant() const { return IsNull() ? QVariant() : QVariant(GetAsString()); }

void TMemoField::GetText(QString& text, bool displayText) const {
  // Display text is the first 255 characters of the UTF-8 content; Text() gets the whole text.
  text = displayText ? TBlobField::GetAsString().left(255) : GetAsString();
  if (displayText && IsNull()) text.clear();
}

TWideMemoField::TWideMemoField(ComponentCore* owner) : TBlobField(owner) { SetDataType(ftWideMemo); }

QString TWideMemoField::GetAsString() const {
  const QByteArray bytes = ReadContent();
  // The content is taken as UTF-16 units, half the byte count; an odd trailing byte is dropped.
  return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
}

void TWideMemoField::SetAsString(const QString& value) {
  // Writes raw UTF-16 units, two bytes each, in host byte order.
  WriteContent(QByteArray(reinterpret_cast<const char*>(value.utf16()), value.size() * 2));
}

QVariant TWideMemoField::GetAsVariant() const { return IsNull() ? QVariant() : QVariant(GetAsString()); }

void TWideMemoField::GetText(QString& text, bool displayText) const {
  text = displayText ? GetAsString().left(255) : GetAsString();
}

TGraphicField::TGraphicField(ComponentCore* owner) : TBlobField(owner) { SetDataType(ftGraphic); }

// ---- TFields ----

TField* TFields::Fields(int index) const {
  CheckListIndex(index, Count());
  // Raises outside the range.
  return list_[index];
}

TField* TFields::FindField(const QString& name) const {
  for (TField* field : list_) {
    // The first field whose name matches, ignoring ASCII case.
    if (SameText(field->FieldName(), name)) return field;
  }
  return nullptr;
}

TField* TFields::FieldByName(const QString& name) const {
  TField* field = FindField(name);
  if (!field) DatabaseError(TDataError::FieldNotFound, dataSet_, {name});
  return field;
}

TField* TFields::FieldByNumber(int fieldNo) const {
  for (TField* field : list_) {
    if (field->FieldNo() == fieldNo) return field;
  }
  return nullptr;
}

int TFields::IndexOf(const TField* field) const { return int(list_.indexOf(const_cast<TField*>(field))); }

void TFields::GetFieldNames(QStringList& names) const {
  for (TField* field : list_) names.append(field->FieldName());
}

// No duplicate check here; TField::SetDataSet checks names before calling it.
void TFields::Add(TField* field) { list_.append(field); }

void TFields::Remove(TField* field) { list_.removeAll(field); }

void TFields::SetFieldIndex(TField* field, int index) {
  const int from = IndexOf(field);
  if (from < 0) return;
  // Out-of-range targets are clamped: with 5 fields, index 9 moves to 4 and -1 to 0.
  index = std::clamp(index, 0, int(list_.size()) - 1);
  list_.move(from, index);
}

}  // namespace ov
