/*
 * Wraps a DSQL statement of the Firebird client. TIBSQL prepares the text, with named or '?'
 * markers replaced through PreprocessSQL, describes parameters and columns into two TIBSQLDA
 * areas, executes, fetches rows and frees the handle. A TIBSQLDA owns one XSQLDA block and one
 * TIBSQLVAR per entry; each variable points at its entry and owns the data buffer the entry uses.
 * Variables that share a name form a group, and every write updates the whole group. Readers
 * convert a variable's raw buffer by its SQL type and scale, while writers retype it to the type
 * of the written value.
 */
#include "firebird/ibsql.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>

#include "firebird/ib.h"
#include "firebird/ibblob.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibintf.h"
#include "firebird/ibsqlmonitor.h"
#include "firebird/ibutils.h"
#include "platform/guards.h"
#include "platform/params.h"
#include "platform/streams.h"

namespace ov {

namespace {

// The longest identifier, in bytes, that a name field holds.
constexpr int kMaxNameLength = 31;

bool IsText(int type) { return type == SQL_TEXT || type == SQL_VARYING; }
bool IsInteger(int type) { return type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64; }
bool IsFloat(int type) { return type == SQL_FLOAT || type == SQL_DOUBLE || type == SQL_D_FLOAT; }
bool IsDateTime(int type) { return type == SQL_TIMESTAMP || type == SQL_TYPE_DATE || type == SQL_TYPE_TIME; }

// 10 to the power |scale|; nothing when it leaves the 64-bit range (|scale| of 19 or more).
std::optional<qint64> PowerOfTen(int scale) {
  // Scales -3 and 3 both give 1000. At 19 the product overflows and the result is empty.
  qint64 p = 1;
  for (int i = std::abs(scale); i > 0; --i)
    if (__builtin_mul_overflow(p, qint64(10), &p)) return std::nullopt;
  return p;
}

// value * factor, raising "Invalid data conversion" when it leaves the 64-bit range.
qint64 CheckedProduct(qint64 value, qint64 factor) {
  qint64 product = 0;
  // Used where a scaled value must stay exact rather than be rounded.
  if (__builtin_mul_overflow(value, factor, &product)) IBError(ibceInvalidDataConversion);
  return product;
}

// value * 10^scale (scale 0 or above), checked the same way.
qint64 ScaledUp(qint64 value, int scale) {
  const std::optional<qint64> p = PowerOfTen(scale);
  if (p) return CheckedProduct(value, *p);
  // When the power of ten is too large for 64 bits, only a zero value still fits.
  if (value != 0) IBError(ibceInvalidDataConversion);
  return 0;
}

// A zero-terminated fixed-size field of an XSQLVAR.
QByteArray ZeroTerminated(const char* field, int size) { return QByteArray(field, int(qstrnlen(field, size))); }

// Latin-1 bytes of the text; a character outside Latin-1 is refused.
QByteArray EncodeLatin1(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() > 0xFF) IBError(ibceInvalidDataConversion);
  return text.toLatin1();
}

struct tm EmptyTm() {
  struct tm t;
  // Zeroed so that every field not set later (weekday, day of year, daylight flag) is 0.
  std::memset(&t, 0, sizeof t);
  return t;
}

// The raw time of day of 1/10000 s with the milliseconds of the value added.
ISC_TIME AddMilliseconds(ISC_TIME time, int msec) { return msec > 0 ? time + ISC_TIME(msec) * 10 : time; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Scale helpers

double AdjustScale(qint64 value, int scale) {
  // The result is floating point: 12345 at scale -2 gives 123.45, which is not exact for large
  // values.
  if (scale > 0) return double(value) * std::pow(10.0, scale);
  if (scale < 0) return double(value) / std::pow(10.0, -scale);
  return double(value);
}

qint64 AdjustScaleToInt64(qint64 value, int scale) {
  if (scale > 0) return ScaledUp(value, scale);
  if (scale < 0) {
    const std::optional<qint64> p = PowerOfTen(scale);
    // Integer division truncates toward zero, so -12345 at scale -2 gives -123. When the divisor
    // itself overflows, at 19 or more digits, the result is 0.
    return p ? value / *p : 0;
  }
  return value;
}

// Negative scales go through the decimal text, rounded at the fourth decimal.
Currency AdjustScaleToCurrency(qint64 value, int scale) {
  // For a scale of 0 or more the result is value times 10^scale times CurrencyScale, with each
  // step checked.
  if (scale >= 0) return CheckedProduct(ScaledUp(value, scale), CurrencyScale);
  const int decimals = -scale;
  // The magnitude is taken as unsigned, so the most negative 64-bit value does not overflow when
  // negated.
  const quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
  // Padding keeps at least one digit before the separator. With a '.' separator, 5 at scale -3
  // becomes "0005" and then "0.005".
  QString digits = QString::number(magnitude).rightJustified(decimals + 1, QLatin1Char('0'));
  digits.insert(digits.size() - decimals, FormatSettings().DecimalSeparator);
  Currency result = 0;
  // The text is parsed with the same settings that supplied the separator, and a failed parse
  // raises.
  if (!TryStrToCurr((value < 0 ? QStringLiteral("-") : QString()) + digits, result)) IBError(ibceInvalidDataConversion);
  return result;
}

// ---------------------------------------------------------------------------------------------
// TIBSQLVAR

TIBSQLVAR::TIBSQLVAR(TIBSQLDA* parent, TIBSQL* statement) : parent_(parent), statement_(statement) {}

// Bit 0 of sqltype is the nullable flag; the type is the remaining bits.
int TIBSQLVAR::SQLType() const { return data_->sqltype & ~1; }

bool TIBSQLVAR::IsNullable() const { return (data_->sqltype & 1) != 0; }

// A variable is null only when it is nullable and its indicator is -1, so a non-nullable variable
// is never null.
bool TIBSQLVAR::IsNull() const { return IsNullable() && data_->sqlind && *data_->sqlind == -1; }

void TIBSQLVAR::SetIndicator(bool present) {
  // The indicator lives in the variable itself. Without nullability the server gets no indicator
  // pointer.
  indicator_ = 0;
  data_->sqlind = present ? &indicator_ : nullptr;
}

void TIBSQLVAR::SetIsNullable(bool value) {
  // Applied to the whole group, so that a name used more than once stays alike everywhere. A
  // variable already in the wanted state is skipped and keeps its indicator value.
  for (TIBSQLVAR* var : Group()) {
    if (var->IsNullable() == value) continue;
    if (value)
      var->data_->sqltype |= 1;
    else
      var->data_->sqltype &= ~1;
    var->SetIndicator(value);
  }
}

void TIBSQLVAR::SetIsNull(bool value) {
  // Setting null first makes the group nullable. Clearing null on a variable that is not nullable
  // has nothing to clear.
  if (value) {
    if (!IsNullable()) SetIsNullable(true);
  } else if (!IsNullable()) {
    return;
  }
  for (TIBSQLVAR* var : Group()) {
    // Every variable of the group is marked modified, including those without an indicator.
    if (var->data_->sqlind) *var->data_->sqlind = value ? -1 : 0;
    var->modified_ = true;
  }
}

void TIBSQLVAR::ClearNullForWrite() {
  // Writers call this first, so that a written value is not left flagged as null.
  if (IsNullable()) SetIsNull(false);
}

std::vector<TIBSQLVAR*> TIBSQLVAR::Group() const {
  std::vector<TIBSQLVAR*> group;
  bool self = false;
  // Variables are matched by name_ among the first Count entries only, so a variable beyond Count
  // forms a group of its own.
  for (int i = 0; i < parent_->Count(); ++i) {
    TIBSQLVAR* var = parent_->vars_[i].get();
    if (var->name_ != name_) continue;
    group.push_back(var);
    self = self || var == this;
  }
  if (!self) group.assign(1, const_cast<TIBSQLVAR*>(this));
  return group;
}

void TIBSQLVAR::SetNameAndIndex(const QString& name, int index) {
  name_ = name;
  index_ = index;
}

void TIBSQLVAR::AllocateBuffers() {
  int size = 0;
  switch (SQLType()) {
    // A varying value carries a two-byte length in front of its sqllen bytes.
    case SQL_VARYING: size = data_->sqllen + 2; break;
    case SQL_TEXT:
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_LONG:
    case SQL_SHORT:
    case SQL_TIMESTAMP:
    case SQL_BLOB:
    case SQL_D_FLOAT:
    case SQL_ARRAY:
    case SQL_QUAD:
    case SQL_TYPE_TIME:
    case SQL_TYPE_DATE:
    case SQL_INT64:
    case SQL_BOOLEAN:
    // A length of 0 still gets one byte, so sqldata always points into a buffer.
    case SQL_NULL: size = data_->sqllen == 0 ? 1 : data_->sqllen; break;
    // Any type not listed raises.
    default: IBError(ibceUnknownSQLDataType, {SQLType()});
  }
  buffer_.assign(size, 0);
  data_->sqldata = buffer_.data();
  // Resets the indicator to 0 and gives it to the entry only for nullable types.
  SetIndicator(IsNullable());
}

void TIBSQLVAR::Retype(int type, int scale, int len) {
  // The nullable bit is kept while the type changes. The buffer is replaced by at least one zero
  // byte.
  data_->sqltype = short(type | (data_->sqltype & 1));
  data_->sqlscale = short(scale);
  data_->sqllen = short(len);
  buffer_.assign(std::max(len, 1), 0);
  data_->sqldata = buffer_.data();
  modified_ = true;
}

template <typename T>
void TIBSQLVAR::WriteValue(int type, int scale, const T& value) {
  // Each member of the group is retyped to the C++ type's size and gets the same bytes, so a
  // parameter named twice in the text receives the value at both places.
  ClearNullForWrite();
  for (TIBSQLVAR* var : Group()) {
    var->Retype(type, scale, int(sizeof(T)));
    std::memcpy(var->buffer_.data(), &value, sizeof(T));
  }
}

// ----- text conversion

bool TIBSQLVAR::Transliterates() const { return statement_->IBTransliterate() && statement_->Database(); }

// Without a database, dialect 3 is assumed.
int TIBSQLVAR::DatabaseDialect() const { return statement_->Database() ? statement_->Database()->SQLDialect() : 3; }

// Transliteration needs both the statement's flag and a database. Otherwise the bytes are read as
// UTF-8.
QString TIBSQLVAR::DecodeText(const QByteArray& bytes) const {
  return Transliterates() ? statement_->Database()->TextFromDatabase(bytes) : QString::fromUtf8(bytes);
}

QByteArray TIBSQLVAR::EncodeText(const QString& text) const {
  return Transliterates() ? statement_->Database()->TextToDatabase(text) : text.toUtf8();
}

// A text blob's bytes are in the character set it carries in sqlscale; the server gives it the
// connection's own unless the connection has none.
QString TIBSQLVAR::DecodeBlobText(const QByteArray& bytes) const {
  // Only text blobs are transliterated. Binary blobs, and all blobs of statements that do not
  // transliterate, are read as UTF-8.
  if (!statement_->IBTransliterate() || data_->sqlsubtype != isc_blob_text) return QString::fromUtf8(bytes);
  switch (data_->sqlscale) {
    case kCharsetAscii:
    case kCharsetIso8859_1: return QString::fromLatin1(bytes);
    case kCharsetUnicodeFss:
    case kCharsetUtf8: return QString::fromUtf8(bytes);
    default: return DecodeText(bytes);
  }
}

QByteArray TIBSQLVAR::EncodeBlobText(const QString& text) const {
  if (!statement_->IBTransliterate() || data_->sqlsubtype != isc_blob_text) return text.toUtf8();
  switch (data_->sqlscale) {
    case kCharsetAscii:
    case kCharsetIso8859_1: return EncodeLatin1(text);
    case kCharsetUnicodeFss:
    case kCharsetUtf8: return text.toUtf8();
    default: return EncodeText(text);
  }
}

// ----- readers

void TIBSQLVAR::ConversionError() { IBError(ibceInvalidDataConversion); }

// Reads the integer by its stored width; memcpy avoids any alignment need. SQL_INT64 falls to the
// 8-byte read, and every caller here checks IsInteger first.
qint64 TIBSQLVAR::StoredInteger() const {
  switch (SQLType()) {
    case SQL_SHORT: {
      qint16 v;
      std::memcpy(&v, data_->sqldata, sizeof v);
      return v;
    }
    case SQL_LONG: {
      qint32 v;
      std::memcpy(&v, data_->sqldata, sizeof v);
      return v;
    }
    default: {
      qint64 v;
      std::memcpy(&v, data_->sqldata, sizeof v);
      return v;
    }
  }
}

QByteArray TIBSQLVAR::RawText() const {
  if (SQLType() == SQL_TEXT) {
    // CHAR values are padded, so trailing bytes below 33 (spaces and control characters) are cut.
    int length = data_->sqllen;
    while (length > 0 && quint8(data_->sqldata[length - 1]) < 33) --length;
    return QByteArray(data_->sqldata, length);
  }
  // VARCHAR values carry a length prefix, which is checked against sqllen.
  return QByteArray(data_->sqldata + 2, VaryingLength());
}

int TIBSQLVAR::VaryingLength() const {
  std::int16_t length;
  std::memcpy(&length, data_->sqldata, sizeof length);
  // A prefix outside 0..sqllen means the buffer does not hold a varying value, and it raises.
  if (length < 0 || length > data_->sqllen) IBError(ibceOutputParsingError);
  return length;
}

QByteArray TIBSQLVAR::ReadBlobBytes() const {
  // The whole blob is read into memory through its id.
  TMemoryStream stream;
  SaveToStream(stream);
  return stream.Bytes();
}

QString TIBSQLVAR::AsString() const {
  if (IsNull()) return QString();
  const int type = SQLType();
  const int scale = data_->sqlscale;
  if (IsText(type)) return DecodeText(RawText());
  if (IsInteger(type)) {
    // Integers with a scale from -4 upward, positive scales included, go through Currency for
    // exact text. Smaller scales fall back to floating point text.
    if (scale == 0) return type == SQL_INT64 ? IntToStr(AsInt64()) : IntToStr(AsLong());
    if (scale >= -4) return CurrToStr(AsCurrency());
    return FloatToStr(AsDouble());
  }
  if (IsFloat(type)) return FloatToStr(AsDouble());
  switch (type) {
    case SQL_TIMESTAMP: return FormatDateTime(QStringLiteral("c"), AsDateTime());
    case SQL_TYPE_DATE:
      // DATE in dialect 1 is formatted with "c" and in dialect 3 with "ddddd". Any other dialect
      // gives empty text.
      if (DatabaseDialect() == 1) return FormatDateTime(QStringLiteral("c"), AsDateTime());
      if (DatabaseDialect() == 3) return FormatDateTime(QStringLiteral("ddddd"), AsDateTime());
      return QString();
    case SQL_TYPE_TIME: return FormatDateTime(QStringLiteral("tt"), AsDateTime());
    case SQL_BLOB: return DecodeBlobText(ReadBlobBytes());
    case SQL_ARRAY: return QStringLiteral("(Array)");
    case SQL_BOOLEAN: return AsBoolean() ? QStringLiteral("True") : QStringLiteral("False");
    default: ConversionError();
  }
}

QByteArray TIBSQLVAR::AsRawString() const {
  if (IsNull()) return QByteArray();
  // Text and blob values come back as the stored bytes, with no character conversion. Other types
  // are formatted first and then encoded.
  if (IsText(SQLType())) return RawText();
  if (SQLType() == SQL_BLOB) return ReadBlobBytes();
  return EncodeText(AsString());
}

// Truncates to 16 bits, so 70000 becomes 4464.
qint16 TIBSQLVAR::AsShort() const { return qint16(AsLong()); }

qint32 TIBSQLVAR::AsLong() const {
  if (IsNull()) return 0;
  const int type = SQLType();
  double value = 0;
  if (IsText(type)) {
    int result = 0;
    if (!TryStrToInt(AsString(), result)) ConversionError();
    return result;
  }
  // Scaled integers and floats are truncated toward zero, so 123.99 gives 123.
  if (IsInteger(type))
    value = AdjustScale(StoredInteger(), data_->sqlscale);
  else if (IsFloat(type))
    value = AsDouble();
  else
    ConversionError();
  value = std::trunc(value);
  // The range test uses the 64-bit bounds, and the cast then keeps the low 32 bits. NaN fails both
  // comparisons and raises.
  if (!(value >= -9.2233720368547758e18 && value < 9.2233720368547758e18)) ConversionError();
  return qint32(quint32(quint64(qint64(value))));
}

qint64 TIBSQLVAR::AsInt64() const {
  if (IsNull()) return 0;
  const int type = SQLType();
  if (IsText(type)) {
    qint64 result = 0;
    if (!TryStrToInt64(AsString(), result)) ConversionError();
    return result;
  }
  // Exact integer scaling; see AdjustScaleToInt64.
  if (IsInteger(type)) return AdjustScaleToInt64(StoredInteger(), data_->sqlscale);
  if (IsFloat(type)) {
    const double value = std::trunc(AsDouble());
    // NaN and infinities fail the range test and raise.
    if (!(value >= -9.2233720368547758e18 && value < 9.2233720368547758e18)) ConversionError();
    return qint64(value);
  }
  ConversionError();
}

double TIBSQLVAR::AsDouble() const {
  if (IsNull()) return 0;
  const int type = SQLType();
  double value = 0;
  if (IsText(type)) {
    if (!TryStrToFloat(AsString(), value)) ConversionError();
  } else if (IsInteger(type)) {
    value = AdjustScale(StoredInteger(), data_->sqlscale);
  } else if (type == SQL_FLOAT) {
    float f;
    std::memcpy(&f, data_->sqldata, sizeof f);
    value = f;
  } else if (type == SQL_DOUBLE || type == SQL_D_FLOAT) {
    std::memcpy(&value, data_->sqldata, sizeof value);
  } else {
    ConversionError();
  }
  const int scale = data_->sqlscale;
  // A scaled value is rounded to |scale| decimals through fixed text. So 12345 at scale -2 gives
  // the double nearest 123.45 and drops any extra binary digits.
  if (scale != 0 && std::isfinite(value)) value = StrToFloat(FloatToStrF(value, ffFixed, 15, std::abs(scale)));
  return value;
}

Currency TIBSQLVAR::AsCurrency() const {
  if (IsNull()) return 0;
  // Dialects below 3 always go through AsDouble.
  if (DatabaseDialect() < 3) return DoubleToCurr(AsDouble());
  const int type = SQLType();
  if (IsText(type)) {
    Currency result = 0;
    if (!TryStrToCurr(AsString(), result)) ConversionError();
    return result;
  }
  // Integers stay exact through AdjustScaleToCurrency.
  if (IsInteger(type)) return AdjustScaleToCurrency(StoredInteger(), data_->sqlscale);
  if (IsFloat(type)) return DoubleToCurr(AsDouble());
  ConversionError();
}

bool TIBSQLVAR::AsBoolean() const {
  if (IsNull()) return false;
  if (SQLType() == SQL_BOOLEAN) return data_->sqldata[0] != 0;
  // An integer reads as true when it is non-zero. Any other type raises.
  if (IsInteger(SQLType())) return StoredInteger() != 0;
  ConversionError();
}

TDateTime TIBSQLVAR::AsDateTime() const {
  if (IsNull()) return 0;
  const int type = SQLType();
  if (IsText(type)) {
    try {
      // Text is parsed as a date and time, and a parse failure becomes the conversion error.
      return StrToDateTime(AsString());
    } catch (const EConvertError&) {
      ConversionError();
    }
  }
  if (!IsDateTime(type)) ConversionError();
  struct tm t = EmptyTm();
  int msec = 0;
  TDateTime date = 0;
  TDateTime time = 0;
  try {
    if (type == SQL_TIMESTAMP) {
      const auto* stamp = reinterpret_cast<const ISC_TIMESTAMP*>(data_->sqldata);
      IBClient.isc_decode_date(reinterpret_cast<const ISC_QUAD*>(stamp), &t);
      // The time counts 1/10000 s. The remainder modulo 10000 is the part below one second, and
      // dividing by 10 gives milliseconds: 123456789 gives 678 ms.
      msec = int(stamp->timestamp_time % 10000) / 10;
      date = EncodeDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
      time = EncodeTime(t.tm_hour, t.tm_min, t.tm_sec, msec);
    } else if (type == SQL_TYPE_DATE) {
      IBClient.isc_decode_sql_date(reinterpret_cast<const ISC_DATE*>(data_->sqldata), &t);
      date = EncodeDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    } else {
      const auto* raw = reinterpret_cast<const ISC_TIME*>(data_->sqldata);
      IBClient.isc_decode_sql_time(raw, &t);
      time = EncodeTime(t.tm_hour, t.tm_min, t.tm_sec, int(*raw % 10000) / 10);
    }
  } catch (const EConvertError&) {
    ConversionError();
  }
  // Before day 0 the time is subtracted, so that the fractional part still reads as the time of
  // day in the negative form.
  return date >= 0 ? date + time : date - time;
}

QVariant TIBSQLVAR::AsVariant() const {
  if (IsNull()) return QVariant();
  const int type = SQLType();
  const int scale = data_->sqlscale;
  if (IsText(type)) return AsString();
  if (type == SQL_SHORT || type == SQL_LONG) {
    if (scale == 0) return AsLong();
    if (scale >= -4) return CurrToDouble(AsCurrency());
    return AsDouble();
  }
  // INT64 at scale 0 raises here. Scaled INT64 values follow the same split between Currency and
  // double as the smaller integers.
  if (type == SQL_INT64) {
    if (scale == 0) ConversionError();
    if (scale >= -4) return CurrToDouble(AsCurrency());
    return AsDouble();
  }
  if (IsFloat(type)) return AsDouble();
  if (IsDateTime(type)) return DateTimeToQDateTime(AsDateTime());
  if (type == SQL_BOOLEAN) return AsBoolean();
  // Blobs and arrays give placeholder text, not their contents.
  if (type == SQL_BLOB) return QStringLiteral("(Blob)");
  if (type == SQL_ARRAY) return QStringLiteral("(Array)");
  ConversionError();
}

ISC_QUAD TIBSQLVAR::AsQuad() const {
  ISC_QUAD quad{0, 0};
  if (IsNull()) return quad;
  const int type = SQLType();
  // Only types that carry an id are accepted. Their 8 bytes are copied as stored.
  if (type != SQL_BLOB && type != SQL_ARRAY && type != SQL_QUAD) ConversionError();
  std::memcpy(&quad, data_->sqldata, sizeof quad);
  return quad;
}

void* TIBSQLVAR::AsPointer() const { return data_->sqldata; }

// ----- writers

void TIBSQLVAR::SetAsShort(qint16 value) { WriteValue(SQL_SHORT, 0, value); }

void TIBSQLVAR::SetAsLong(qint32 value) { WriteValue(SQL_LONG, 0, value); }

void TIBSQLVAR::SetAsInt64(qint64 value) { WriteValue(SQL_INT64, 0, value); }

void TIBSQLVAR::SetAsDouble(double value) { WriteValue(SQL_DOUBLE, 0, value); }

void TIBSQLVAR::SetAsCurrency(Currency value) {
  // Below dialect 3 a double is written. Otherwise the Currency bytes go in unchanged as INT64 at
  // scale -4.
  if (DatabaseDialect() < 3) return SetAsDouble(CurrToDouble(value));
  WriteValue(SQL_INT64, -4, value);
}

void TIBSQLVAR::SetAsDateTime(TDateTime value) {
  int year, month, day, hour, min, sec, msec;
  DecodeDateTime(value, year, month, day, hour, min, sec, msec);
  struct tm t = EmptyTm();
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = min;
  t.tm_sec = sec;
  ISC_TIMESTAMP stamp;
  // The date and the whole seconds are encoded first. The milliseconds are then added in 1/10000
  // s, so 250 ms adds 2500.
  IBClient.isc_encode_date(&t, reinterpret_cast<ISC_QUAD*>(&stamp));
  stamp.timestamp_time = AddMilliseconds(stamp.timestamp_time, msec);
  WriteValue(SQL_TIMESTAMP, data_->sqlscale, stamp);
}

void TIBSQLVAR::SetAsDate(TDateTime value) {
  // Dialects below 3 have no separate date and time types, so a timestamp is written instead.
  if (DatabaseDialect() < 3) return SetAsDateTime(value);
  int year, month, day;
  DecodeDate(value, year, month, day);
  struct tm t = EmptyTm();
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  ISC_DATE date;
  IBClient.isc_encode_sql_date(&t, &date);
  WriteValue(SQL_TYPE_DATE, data_->sqlscale, date);
}

void TIBSQLVAR::SetAsTime(TDateTime value) {
  if (DatabaseDialect() < 3) return SetAsDateTime(value);
  int hour, min, sec, msec;
  DecodeTime(value, hour, min, sec, msec);
  struct tm t = EmptyTm();
  t.tm_hour = hour;
  t.tm_min = min;
  t.tm_sec = sec;
  ISC_TIME time;
  IBClient.isc_encode_sql_time(&t, &time);
  WriteValue(SQL_TYPE_TIME, data_->sqlscale, AddMilliseconds(time, msec));
}

void TIBSQLVAR::SetAsIscTimeStamp(const ISC_TIMESTAMP& value) { WriteValue(SQL_TIMESTAMP, data_->sqlscale, value); }

void TIBSQLVAR::SetAsIscTime(ISC_TIME value) { WriteValue(SQL_TYPE_TIME, data_->sqlscale, value); }

void TIBSQLVAR::SetAsBoolean(bool value) {
  // Without a boolean column the value is written as integer 1 or 0.
  if (SQLType() != SQL_BOOLEAN) return SetAsLong(value ? 1 : 0);
  WriteValue(SQL_BOOLEAN, 0, FB_BOOLEAN(value ? 1 : 0));
}

void TIBSQLVAR::SetAsQuad(const ISC_QUAD& value) {
  ClearNullForWrite();
  for (TIBSQLVAR* var : Group()) {
    // Every member of the group must already be a blob or an array; the first one that is not
    // raises.
    if (var->SQLType() != SQL_BLOB && var->SQLType() != SQL_ARRAY) ConversionError();
    var->Retype(var->SQLType(), var->data_->sqlscale, int(sizeof value));
    std::memcpy(var->buffer_.data(), &value, sizeof value);
  }
}

void TIBSQLVAR::SetAsPointer(const void* value) {
  // A null pointer sets the group to null.
  if (!value) return SetIsNull(true);
  ClearNullForWrite();
  for (TIBSQLVAR* var : Group()) {
    var->data_->sqltype = short(SQL_TEXT | (var->data_->sqltype & 1));
    // Copies sqllen bytes from the pointer and types the variable as fixed text. The caller must
    // supply at least that many bytes.
    std::memcpy(var->data_->sqldata, value, std::max<int>(var->data_->sqllen, 0));
    var->modified_ = true;
  }
}

// Text into each variable of the group: a database key takes the raw bytes, anything else
// becomes a text variable left to the server to convert.
void TIBSQLVAR::StoreText(const QByteArray& bytes) {
  // The length must fit in sqllen's 16 bits, so at most 32,767 bytes.
  if (bytes.size() > std::numeric_limits<qint16>::max()) ConversionError();
  for (TIBSQLVAR* var : Group()) {
    const QByteArray sqlName = ZeroTerminated(var->data_->sqlname, sizeof var->data_->sqlname);
    if (sqlName == "DB_KEY" || sqlName == "RDB$DB_KEY") {
      // Database key columns keep their type and size. Bytes beyond sqllen are cut, and shorter
      // input leaves the rest of the buffer as it was.
      std::memcpy(var->data_->sqldata, bytes.constData(), std::min<qsizetype>(bytes.size(), var->data_->sqllen));
      var->modified_ = true;
      continue;
    }
    var->Retype(SQL_TEXT, var->data_->sqlscale, int(bytes.size()));
    // One zero byte follows the text, while sqllen stays at the length of the text.
    var->buffer_.resize(bytes.size() + 1, 0);
    var->data_->sqldata = var->buffer_.data();
    std::memcpy(var->buffer_.data(), bytes.constData(), bytes.size());
  }
}

void TIBSQLVAR::WriteBlobBytes(const QByteArray& bytes) {
  TMemoryStream stream(bytes);
  LoadFromStream(stream);
}

// The writers of text: text is the program's form (dates are parsed from it), bytes the form
// the database receives.
void TIBSQLVAR::WriteText(const QString& text, const QByteArray& bytes) {
  ClearNullForWrite();
  const int type = SQLType();
  // Text and blob targets take the bytes. For other types empty text means null, date and time
  // types parse the text, and all remaining types are sent as text.
  if (IsText(type)) return StoreText(bytes);
  if (type == SQL_BLOB) return WriteBlobBytes(bytes);
  if (text.isEmpty()) return SetIsNull(true);
  if (IsDateTime(type)) return SetAsDateTime(StrToDateTime(text));
  StoreText(bytes);
}

void TIBSQLVAR::SetAsString(const QString& value) {
  // Blobs are encoded by the blob's character set, and everything else by the connection's.
  WriteText(value, SQLType() == SQL_BLOB ? EncodeBlobText(value) : EncodeText(value));
}

// The bytes are read as Latin-1 only for the text form, which is used to parse dates. The bytes
// themselves go unchanged.
void TIBSQLVAR::SetAsRawString(const QByteArray& value) { WriteText(QString::fromLatin1(value), value); }

void TIBSQLVAR::SetAsVariant(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return SetIsNull(true);
  switch (value.metaType().id()) {
    case QMetaType::Bool: return SetAsBoolean(value.toBool());
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int: return SetAsLong(value.toInt());
    // UInt goes to INT64 because it may exceed qint32.
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong: return SetAsInt64(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
      // Unsigned 64-bit values above the qint64 maximum raise.
      if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max())) ConversionError();
      return SetAsInt64(value.toLongLong());
    case QMetaType::Float:
    case QMetaType::Double: return SetAsDouble(value.toDouble());
    case QMetaType::QDateTime: return SetAsDateTime(QDateTimeToDateTime(value.toDateTime()));
    case QMetaType::QDate: return SetAsDateTime(QDateToDateTime(value.toDate()));
    case QMetaType::QTime: {
      const QTime t = value.toTime();
      // A time on its own becomes a date-time on day 0.
      return SetAsDateTime(EncodeTime(t.hour(), t.minute(), t.second(), t.msec()));
    }
    case QMetaType::QString: return SetAsString(value.toString());
    case QMetaType::QByteArray: return SetAsRawString(value.toByteArray());
    case QMetaType::QVariantList: IBError(ibceNotSupported);
    case QMetaType::QObjectStar: IBError(ibceNotPermitted);
    // Types not listed are ignored, and the variable keeps its value.
    default: return;
  }
}

// ----- blob content

void TIBSQLVAR::LoadFromStream(TStream& stream) {
  TIBBlobStream blob;
  blob.SetMode(bmWrite);
  blob.SetDatabase(statement_->Database());
  blob.SetTransaction(statement_->Transaction());
  // The source is read from its start. The blob is created in the statement's database and
  // transaction and finalized, and its id is then written to the group.
  stream.SetPosition(0);
  blob.LoadFromStream(stream);
  blob.Finalize();
  SetAsQuad(blob.BlobID());
}

void TIBSQLVAR::SaveToStream(TStream& stream) const {
  TIBBlobStream blob;
  blob.SetMode(bmRead);
  blob.SetDatabase(statement_->Database());
  blob.SetTransaction(statement_->Transaction());
  // AsQuad raises unless the variable is a blob, an array or a quad.
  blob.SetBlobID(AsQuad());
  blob.SaveToStream(stream);
}

// ---------------------------------------------------------------------------------------------
// TIBSQLDA

TIBSQLDA::TIBSQLDA(TIBSQL* statement) : statement_(statement) {}

TIBSQLDA::~TIBSQLDA() = default;

// The block keeps sqln and sqld equal to Count, 0 included: the server never describes into,
// nor reads from, entries whose buffers Initialize did not size.
void TIBSQLDA::SetCount(int value) {
  // Names are dropped on every count change. The unique relation is cleared when the area becomes
  // empty.
  names_.clear();
  count_ = value;
  if (value == 0) uniqueRelationName_.clear();
  // The block only grows. A smaller count keeps the memory and the existing variables.
  if (value > size_) Grow(value);
  if (XSQLDA* da = AsXSQLDA()) {
    da->sqln = short(value);
    da->sqld = short(value);
  }
}

void TIBSQLDA::Grow(int count) {
  const std::size_t oldBytes = size_ == 0 ? 0 : XSQLDALength(size_);
  const std::size_t newBytes = XSQLDALength(count);
  std::unique_ptr<char[]> block(new char[newBytes]());
  // Existing entries are copied byte for byte into a zeroed, larger block, so entries already
  // described survive.
  if (block_) std::memcpy(block.get(), block_.get(), oldBytes);
  block_ = std::move(block);
  XSQLDA* da = AsXSQLDA();
  da->version = SQLDA_VERSION1;
  // Variables are created only for the new slots. Every variable is then pointed at its entry in
  // the new block, because the old block is freed.
  for (int i = size_; i < count; ++i) vars_.push_back(std::make_unique<TIBSQLVAR>(this, statement_));
  for (int i = 0; i < count; ++i) vars_[i]->Attach(&da->sqlvar[i]);
  size_ = count;
}

TIBSQLVAR* TIBSQLDA::Vars(int index) const {
  // The index is checked against Count, not against the allocated size.
  if (index < 0 || index >= count_) IBError(ibceXSQLDAIndexOutOfRange);
  return vars_[index].get();
}

QString TIBSQLDA::FormatName(const QString& name) const {
  const TIBDatabase* db = statement_ ? statement_->Database() : nullptr;
  return FormatIdentifierValue(db ? db->SQLDialect() : 3, name);
}

// A name field of an entry, in the connection's character set.
QString TIBSQLDA::NameText(const char* field, short length) const {
  // At most 32 bytes are read, and a negative length reads none.
  const QByteArray bytes(field, std::clamp<int>(length, 0, kMaxNameLength + 1));
  const TIBDatabase* db = statement_ ? statement_->Database() : nullptr;
  return db ? db->TextFromDatabase(bytes) : QString::fromUtf8(bytes);
}

TIBSQLVAR* TIBSQLDA::FindByName(const QString& name) const {
  // Lookup uses the formatted form, so the dialect's identifier rules apply on both sides.
  const int index = names_.indexOf(FormatName(name));
  return index < 0 ? nullptr : Vars(index);
}

TIBSQLVAR* TIBSQLDA::ByName(const QString& name) const {
  TIBSQLVAR* var = FindByName(name);
  if (!var) IBError(ibceFieldNotFound, {name});
  return var;
}

void TIBSQLDA::AddName(const QString& name, int index) {
  // Missing slots are padded with empty names, so indexes can be filled in any order.
  const QString formatted = FormatName(name);
  while (names_.size() <= index) names_.append(QString());
  names_[index] = formatted;
  vars_[index]->SetNameAndIndex(formatted, index);
}

void TIBSQLDA::Initialize() {
  if (!block_) return;
  // Names are generated only when none were added earlier; PreprocessSQL adds them for marked
  // parameters.
  const bool generateNames = names_.isEmpty();
  FindUniqueRelation();
  for (int i = 0; i < count_; ++i) {
    if (generateNames) GenerateName(i);
    vars_[i]->AllocateBuffers();
  }
}

void TIBSQLDA::FindUniqueRelation() {
  // Keeps the relation shared by every column that names one. A second, different relation clears
  // it for good, and columns without a relation are ignored.
  for (int i = 0; i < count_; ++i) {
    const XSQLVAR& var = AsXSQLDA()->sqlvar[i];
    const QString relation = NameText(var.relname, var.relname_length);
    if (relation.isEmpty()) continue;
    if (uniqueRelationName_.isEmpty()) {
      uniqueRelationName_ = relation;
    } else if (relation != uniqueRelationName_) {
      uniqueRelationName_.clear();
      return;
    }
  }
}

// Column names: the alias, or F_1, F_2 ... for columns without one; a taken name gets the
// lowest free numeric suffix within the 31 characters of a name.
void TIBSQLDA::GenerateName(int index) {
  XSQLVAR& var = AsXSQLDA()->sqlvar[index];
  QString base = NameText(var.aliasname, var.aliasname_length);
  int suffix = 0;
  if (base.isEmpty()) {
    base = QStringLiteral("F_");
    suffix = 1;
  }
  // Unnamed columns start at "F_1", then "F_2" if that is taken. A taken alias "ID" becomes "ID1".
  // A taken 31-character alias keeps its first 30 characters plus "1".
  QString candidate = suffix ? base + QString::number(suffix) : base;
  while (FindByName(candidate)) {
    const QString digits = QString::number(++suffix);
    candidate = base.left(kMaxNameLength - digits.size()) + digits;
  }
  const TIBDatabase* db = statement_ ? statement_->Database() : nullptr;
  // The alias field gets the name in the connection's character set, cut to 31 bytes. The field is
  // zeroed first so the name stays terminated.
  const QByteArray bytes = (db ? db->TextToDatabase(candidate) : candidate.toUtf8()).left(kMaxNameLength);
  std::memset(var.aliasname, 0, sizeof var.aliasname);
  std::memcpy(var.aliasname, bytes.constData(), bytes.size());
  var.aliasname_length = short(bytes.size());
  AddName(candidate, index);
}

// ---------------------------------------------------------------------------------------------
// TIBSQL

bool HasCursor(TIBSQLTypes type) { return type == SQLSelect || type == SQLSelectForUpdate; }

namespace {

bool IsIdentifierChar(QChar c) {
  return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
         (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Every parse failure raises the SQL parse error, carrying the message of the detail.
[[noreturn]] void ParseError(TIBClientError detail) { IBError(ibceSQLParseError, {IBClientErrorMessage(detail)}); }

// Captures the status vector's current error as an exception object. It can then be rethrown after
// cleanup calls have reused the status vector.
std::exception_ptr CurrentServerError() {
  try {
    IBDataBaseError();
  } catch (...) {
    return std::current_exception();
  }
}

}  // namespace

namespace {

// The marker scanner of PreprocessSQL: walks the text character by character in one of four
// states; a character is copied to the output unless it belongs to a marker.
class MarkerScanner {
 public:
  MarkerScanner(const QString& input, bool generateParamNames, QStringList& names)
      : input_(input), generateParamNames_(generateParamNames), names_(names) {
    names_.clear();
  }

  QString Run() {
    // Only the text before the position PSQLBodyStart returns is scanned. The body is appended
    // unchanged, so its ':' names are not treated as markers.
    const int cuerpo = int(PSQLBodyStart(input_));
    const int length = cuerpo < 0 ? int(input_.size()) : cuerpo;
    for (i_ = 0; i_ < length; ++i_) {
      const QChar c = input_[i_];
      hasNext_ = i_ + 1 < length;
      const QChar n = hasNext_ ? input_[i_ + 1] : QChar();
      switch (state_) {
        case Default: DefaultStep(c, n); break;
        case Comment: CommentStep(c, n); break;
        case String: StringStep(c, n); break;
        case Marker: MarkerStep(c, n); break;
      }
      // Copies the character at i_, which a step may have moved past a marker's end. So ":id "
      // adds "id" and copies the space, and "where id = :id " becomes "where id = ? ". The i_ <
      // length test stops a copy when a marker ends the text.
      if (state_ != Marker && i_ < length) output_ += input_[i_];
    }
    return cuerpo < 0 ? output_ : output_ + input_.mid(cuerpo);
  }

 private:
  enum State { Default, Comment, String, Marker };

  void DefaultStep(QChar c, QChar n) {
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      closingQuote_ = c;
      state_ = String;
    } else if (c == QLatin1Char('/') && n == QLatin1Char('*')) {
      // "/" is written here and "*" is copied by Run, since i_ has moved onto it.
      output_ += c;
      ++i_;
      state_ = Comment;
    } else if (c == QLatin1Char(':') || c == QLatin1Char('?')) {
      // Both ':' and '?' become '?'. The name, or a generated one, is recorded once the marker
      // ends.
      output_ += QLatin1Char('?');
      state_ = Marker;
    }
  }

  void CommentStep(QChar c, QChar n) {
    // Reaching the last character while still in a comment is a parse error.
    if (!hasNext_) ParseError(ibceEOFInComment);
    if (c == QLatin1Char('*') && n == QLatin1Char('/')) state_ = Default;
  }

  // A doubled closing quote stays inside the string.
  void StringStep(QChar c, QChar n) {
    if (!hasNext_) ParseError(ibceEOFInString);
    if (c != closingQuote_) return;
    if (n == closingQuote_) {
      output_ += c;
      ++i_;
    } else {
      state_ = Default;
    }
  }

  // The character that ends a plain name, and the one after the closing quote of a quoted
  // name, are copied without being examined.
  void MarkerStep(QChar c, QChar n) {
    if (quotedName_) {
      if (c == QLatin1Char('"')) {
        // The closing quote is skipped, so the character after it is the one Run copies.
        ++i_;
        quotedName_ = false;
        AddName();
      } else {
        name_ += c;
      }
      return;
    }
    if (c == QLatin1Char('"')) {
      quotedName_ = true;
      return;
    }
    if (IsIdentifierChar(c)) {
      name_ += c;
    } else if (generateParamNames_) {
      // A marker without a name, such as a bare '?', gets IBParam0, IBParam1 and so on. Its
      // following character is then copied as usual.
      name_ = QStringLiteral("IBParam") + QString::number(generated_++);
      AddName();
      return;
    } else {
      ParseError(ibceParamNameExpected);
    }
    // The name ends when the next character cannot continue it. That character is then copied
    // without being examined.
    if (!IsIdentifierChar(n)) {
      ++i_;
      AddName();
    }
  }

  void AddName() {
    names_.append(name_);
    name_.clear();
    state_ = Default;
  }

  const QString& input_;
  const bool generateParamNames_;
  QStringList& names_;
  QString output_;
  int i_ = 0;
  bool hasNext_ = false;
  State state_ = Default;
  bool quotedName_ = false;
  QChar closingQuote_;
  QString name_;
  int generated_ = 0;
};

}  // namespace

QString PreprocessSQL(const QString& text, bool generateParamNames, QStringList& names) {
  return MarkerScanner(text, generateParamNames, names).Run();
}

TIBSQL::TIBSQL(ComponentCore* owner) : TComponent(owner) {
  CheckIBLoaded();
  base_ = std::make_unique<TIBBase>(this);
  base_->OnDatabaseClosing = [this](TIBBase*) { DatabaseClosing(); };
  base_->OnTransactionEnding = [this](TIBBase*) { TransactionEnding(); };
  sql_ = std::make_unique<TStringList>();
  sql_->OnChanging = [this](TStringList*) { SQLChanging(); };
  params_ = std::make_unique<TIBSQLDA>(this);
  current_ = std::make_unique<TIBSQLDA>(this);
  // The cursor name is the component name plus 8 random characters, fixed for the life of the
  // statement.
  cursorName_ = Name() + RandomString(8);
  // Created with a database or a transaction as owner, the statement binds to it.
  if (auto* database = dynamic_cast<TIBDatabase*>(owner))
    SetDatabase(database);
  else if (auto* transaction = dynamic_cast<TIBTransaction*>(owner))
    SetTransaction(transaction);
}

TIBSQL::~TIBSQL() {
  try {
    if (open_) Close();
    if (*handle_) FreeHandle();
  } catch (...) {
    LogGuardFailure("freeing a statement");
  }
}

TIBDatabase* TIBSQL::Database() const { return base_->Database(); }

void TIBSQL::SetDatabase(TIBDatabase* value) { base_->SetDatabase(value); }

TIBTransaction* TIBSQL::Transaction() const { return base_->Transaction(); }

void TIBSQL::SetTransaction(TIBTransaction* value) { base_->SetTransaction(value); }

isc_db_handle* TIBSQL::DBHandle() const { return base_->DatabaseHandle(); }

isc_tr_handle* TIBSQL::TRHandle() const { return base_->TransactionHandle(); }

unsigned short TIBSQL::Dialect() const {
  return static_cast<unsigned short>(Database() ? Database()->SQLDialect() : 3);
}

void TIBSQL::SetSQL(const QString& text) {
  TStringList lines;
  lines.SetText(text);
  // When the text, normalised through a list, is unchanged, nothing is freed.
  if (lines.Text() == sql_->Text()) return;
  SQLChanging();
  // SQLChanging has already run once. The list's own hook is detached during Assign so that it
  // does not run again.
  const TStringsNotifyEvent changing = std::exchange(sql_->OnChanging, nullptr);
  sql_->Assign(lines);
  sql_->OnChanging = changing;
}

void TIBSQL::SQLChanging() {
  if (OnSQLChanging) OnSQLChanging(this);
  // Any change to the text drops the prepared statement.
  if (*handle_) FreeHandle();
}

void TIBSQL::DatabaseClosing() {
  // The handle belongs to the closing connection, so it is freed and not only closed.
  if (!*handle_) return;
  Close();
  FreeHandle();
}

void TIBSQL::TransactionEnding() {
  if (open_) Close();
}

void TIBSQL::NoteStatement(EIBError& error) const {
  if (error.StatementText().isEmpty()) error.SetStatementText(SQLLines().join(QLatin1Char('\n')));
  if (!error.Database()) error.SetDatabase(Database());
}

ISC_STATUS TIBSQL::Call(ISC_STATUS result, bool raise) {
  // With a transaction, its CheckCall judges the result. Without one, a failure raises only when
  // raise is set.
  if (Transaction()) return Transaction()->CheckCall(result, raise);
  if (raise && result > 0) IBDataBaseError();
  return 0;
}

void TIBSQL::CheckClosed() const {
  if (open_) IBError(ibceSQLOpen);
}

void TIBSQL::CheckOpen() const {
  if (!open_) IBError(ibceSQLClosed);
}

void TIBSQL::CheckValidStatement() const {
  // Requires a transaction and an allocated handle.
  base_->RequireTransaction();
  if (!*handle_) IBError(ibceInvalidStatementHandle);
}

void TIBSQL::PreprocessSQL() {
  QStringList names;
  processedSQL_ = ov::PreprocessSQL(sql_->Text(), generateParamNames_, names);
  // The parameter area is sized to the marker count, and each entry is named in marker order. A
  // name used twice gets two entries, which Group links.
  params_->SetCount(int(names.size()));
  for (int k = 0; k < names.size(); ++k) params_->AddName(names[k], k);
}

void TIBSQL::Prepare() try {
  CheckClosed();
  base_->RequireDatabase();
  base_->RequireTransaction();
  // An already prepared statement returns here, but only after the closed, database and
  // transaction checks.
  if (prepared_) return;
  if (sql_->Text().isEmpty()) IBError(ibceEmptyQuery);
  // With paramCheck_ off, the text goes unchanged and no markers are replaced.
  if (paramCheck_)
    PreprocessSQL();
  else
    processedSQL_ = sql_->Text();
  if (processedSQL_.isEmpty()) IBError(ibceEmptyQuery);
  // Encoded in the connection's character set.
  const QByteArray text = Database()->TextToDatabase(processedSQL_);
  try {
    Call(IBClient.isc_dsql_alloc_statement2(StatusVector(), DBHandle(), handle_.get()), true);
    ++IBStatementCounts().Prepared;
    Call(IBClient.isc_dsql_prepare(StatusVector(), TRHandle(), handle_.get(), 0, text.constData(), Dialect(), nullptr),
         true);
    ReadStatementType();
    // Segment and transaction-start statements are refused after the prepare, and the handle is
    // freed first.
    if (sqlType_ == SQLGetSegment || sqlType_ == SQLPutSegment || sqlType_ == SQLStartTransaction) {
      FreeHandle();
      IBError(ibceNotPermitted);
    }
    // Unknown types and types ordered after SQLSetGenerator are not described.
    if (sqlType_ != SQLUnknown && sqlType_ <= SQLSetGenerator) Describe();
    prepared_ = true;
    if (!IsDesigning()) TraceStatement(tfQPrepare);
  } catch (...) {
    // Any failure after allocation frees the handle. A failure while freeing is swallowed, so the
    // original error propagates.
    if (*handle_) {
      try {
        FreeHandle();
      } catch (...) {  // the prepare's own error is the one raised
      }
    }
    throw;
  }
} catch (EIBError& e) {
  // The error gets the statement text and the database when it has none yet.
  NoteStatement(e);
  throw;
}

QByteArray TIBSQL::SQLInfo(char item, int replySize) {
  QByteArray reply(replySize, '\0');
  // A request for a single item, with the reply in a zeroed buffer of the given size.
  Call(IBClient.isc_dsql_sql_info(StatusVector(), handle_.get(), 1, &item, short(replySize), reply.data()), true);
  return reply;
}

TIBSQLTypes StatementTypeOfReply(const QByteArray& reply) {
  if (reply.isEmpty() || reply[0] != isc_info_sql_stmt_type) IBError(ibceOutputParsingError);
  return TIBSQLTypes(ReplyClusterInteger(reply, 0));
}

int RowCountOfReply(const QByteArray& reply, char item) {
  // -1 when the reply holds no records cluster.
  if (reply.isEmpty() || reply[0] != isc_info_sql_records) return -1;
  if (reply.size() < 3) IBError(ibceOutputParsingError);
  // The cluster ends after 3 header bytes plus its two-byte length.
  const int end = 3 + IBClient.isc_vax_integer(reply.constData() + 1, 2);
  if (end < 3 || end > reply.size()) IBError(ibceOutputParsingError);
  const QByteArray records = reply.left(end);
  // Walks the inner clusters (item byte, two-byte length, value) until the wanted item or
  // isc_info_end. An inner length of 4 moves i on by 7.
  for (int i = 3; i < end && records[i] != isc_info_end;) {
    const int value = ReplyClusterInteger(records, i);
    if (records[i] == item) return value;
    i += 3 + IBClient.isc_vax_integer(records.constData() + i + 1, 2);
  }
  return -1;
}

// Eight bytes hold the item, a two-byte length and the four-byte type.
void TIBSQL::ReadStatementType() { sqlType_ = StatementTypeOfReply(SQLInfo(isc_info_sql_stmt_type, 8)); }

// The server describes at most sqln parameters. An area that is sent (one with parameters)
// must hold every parameter the server counts: more than the text's markers is a bad reply.
// Without parameters no area is sent and the server reports what is missing.
void TIBSQL::Describe() {
  if (XSQLDA* da = params_->AsXSQLDA()) {
    Call(IBClient.isc_dsql_describe_bind(StatusVector(), handle_.get(), Dialect(), da), true);
    // A sqld outside 0..sqln is refused before Initialize sizes buffers for Count entries.
    if (params_->Count() > 0 && (da->sqld > da->sqln || da->sqld < 0)) IBError(ibceOutputParsingError);
    params_->Initialize();
  }
  if (HasCursor(sqlType_) || sqlType_ == SQLExecProcedure) DescribeColumns();
}

void TIBSQL::DescribeColumns() {
  // Describes into one entry first to learn the column count. With more columns the area grows and
  // is described again: 5 columns give sqld 5 > sqln 1, then SetCount(5). With no columns the area
  // is emptied.
  current_->SetCount(1);
  Call(IBClient.isc_dsql_describe(StatusVector(), handle_.get(), Dialect(), current_->AsXSQLDA()), true);
  const XSQLDA* da = current_->AsXSQLDA();
  if (da->sqld > da->sqln) {
    current_->SetCount(da->sqld);
    Call(IBClient.isc_dsql_describe(StatusVector(), handle_.get(), Dialect(), current_->AsXSQLDA()), true);
  } else if (da->sqld == 0) {
    current_->SetCount(0);
  }
  current_->Initialize();
}

namespace {

// An execute block runs whatever its body says, data definitions through execute statement too.
bool EsBloque(const QString& sql) {
  // Comments of either kind may come before "execute block".
  static const QRegularExpression bloque(
      QStringLiteral(R"(^\s*(?:(?:/\*.*?\*/|--[^\n]*\n)\s*)*execute\s+block\b)"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  return bloque.match(sql).hasMatch();
}

}  // namespace

void TIBSQL::ExecQuery() try {
  CheckClosed();
  if (!prepared_) Prepare();
  CheckValidStatement();
  // definicion is set by mayDefine_, by a DDL statement type, or by an execute block.
  const bool definicion = mayDefine_ || sqlType_ == SQLDDL || EsBloque(processedSQL_);
  // Even a select may write (a selectable procedure).
  if (TIBTransaction* transaction = Transaction()) {
    // The transaction is told of the work before the server call.
    transaction->NoteWork();
    if (definicion) transaction->NoteDefinition();
  }
  ++IBStatementCounts().Executed;
  // For cursors no output area is passed; rows come from Next.
  if (HasCursor(sqlType_)) {
    // The client sends the execution with the first fetch, unless the cursor is named.
    Call(IBClient.isc_dsql_execute2(StatusVector(), TRHandle(), handle_.get(), Dialect(), InputArea(), nullptr), true);
    // A named cursor gets its name right after the execute.
    if (cursorNamed_) NameCursor();
    open_ = true;
    bof_ = true;
    eof_ = false;
    recordCount_ = 0;
    // With goToFirstRecordOnExecute_ the first row is fetched at once.
    if (goToFirstRecordOnExecute_) Next();
  } else if (sqlType_ == SQLExecProcedure) {
    ExecuteProcedure();
  } else {
    // Other statements run in one call with the input area.
    Call(IBClient.isc_dsql_execute(StatusVector(), TRHandle(), handle_.get(), Dialect(), InputArea()), true);
  }
  // The catalogue may have changed: what the connection keeps is read again.
  if (definicion) Database()->Cache().Vaciar();
  if (!IsDesigning()) TraceStatement(tfQExecute);
} catch (EIBError& e) {
  NoteStatement(e);
  throw;
}

const QString& TIBSQL::CursorName() {
  // Asking for the name of an open cursor sets it on the server now. Later executes name the
  // cursor themselves.
  if (!cursorNamed_ && open_) NameCursor();
  cursorNamed_ = true;
  return cursorName_;
}

void TIBSQL::NameCursor() {
  // Sent as Latin-1 bytes.
  const QByteArray cursor = cursorName_.toLatin1();
  Call(IBClient.isc_dsql_set_cursor_name(StatusVector(), handle_.get(), cursor.constData(), 0), true);
}

// A failing procedure call is tried once more prepared in dialect 1; when that fails too, the
// statement is prepared again in its own dialect and the first error is raised.
void TIBSQL::ExecuteProcedure() {
  auto execute = [this] {
    return Call(IBClient.isc_dsql_execute2(StatusVector(), TRHandle(), handle_.get(), Dialect(), InputArea(),
                                           current_->AsXSQLDA()),
                false);
  };
  auto prepare = [this](unsigned short dialect) {
    const QByteArray text = Database()->TextToDatabase(processedSQL_);
    Call(IBClient.isc_dsql_prepare(StatusVector(), TRHandle(), handle_.get(), 0, text.constData(), dialect, nullptr),
         false);
  };
  const ISC_STATUS result = execute();
  if (result == 0) return;
  // The first error is captured before the retry reuses the status vector.
  const std::exception_ptr first = CurrentServerError();
  // A deadlock is raised at once, without the dialect 1 retry.
  if (result == isc_deadlock) std::rethrow_exception(first);
  prepare(1);
  if (execute() == 0) return;
  prepare(Dialect());
  std::rethrow_exception(first);
}

TIBSQLDA* TIBSQL::Next() try {
  if (eof_) return nullptr;
  CheckOpen();
  const ISC_STATUS result =
      Call(IBClient.isc_dsql_fetch(StatusVector(), handle_.get(), Dialect(), current_->AsXSQLDA()), false);
  TIBSQLDA* row = nullptr;
  // Code 100 ends the rows, and so does a cursor error in the status. eof_ then makes later calls
  // return nothing without asking the server.
  if (result == 100 || CheckStatusVector({isc_dsql_cursor_err})) {
    eof_ = true;
  } else if (result > 0) {
    // Any other failure closes the cursor. A close error is dropped so that the fetch error is
    // raised.
    const std::exception_ptr error = CurrentServerError();
    try {
      Close();
    } catch (...) {  // the fetch's own error is the one raised
    }
    std::rethrow_exception(error);
  } else {
    ++recordCount_;
    bof_ = false;
    row = current_.get();
  }
  if (!IsDesigning()) TraceStatement(tfQFetch);
  return row;
} catch (EIBError& e) {
  NoteStatement(e);
  throw;
}

void TIBSQL::Close() {
  // The destructor resets the cursor flags however Close ends, a raise included.
  struct Reset {
    TIBSQL* sql;
    ~Reset() {
      sql->eof_ = sql->bof_ = sql->open_ = false;
      sql->recordCount_ = 0;
    }
  } reset{this};
  // Only an open cursor of a select is closed on the server.
  if (!*handle_ || !HasCursor(sqlType_) || !open_) return;
  const ISC_STATUS result = Call(IBClient.isc_dsql_free_statement(StatusVector(), handle_.get(), DSQL_close), false);
  // A bad handle or an already-closed cursor is ignored. Any other failure raises.
  if (StatusVector()[0] == 1 && result > 0 && !CheckStatusVector({isc_bad_stmt_handle, isc_dsql_cursor_close_err}))
    IBDataBaseError();
}

// Drops the statement; a cursor goes with it.
void TIBSQL::FreeHandle() {
  struct Reset {
    TIBSQL* sql;
    ~Reset() {
      sql->prepared_ = false;
      *sql->handle_ = 0;
      sql->eof_ = sql->bof_ = sql->open_ = false;
      sql->recordCount_ = 0;
    }
  } reset{this};
  // Both areas are emptied even when there is no handle.
  current_->SetCount(0);
  params_->SetCount(0);
  if (!*handle_) return;
  const ISC_STATUS result = Call(IBClient.isc_dsql_free_statement(StatusVector(), handle_.get(), DSQL_drop), false);
  // A drop that fails hands the handle to TIBDatabase::AbandonStatementHandle. Only errors other
  // than a bad handle then raise.
  if (result > 0) TIBDatabase::AbandonStatementHandle(handle_);
  if (StatusVector()[0] == 1 && result > 0 && result != isc_bad_stmt_handle) IBDataBaseError();
}

// The parameters handed to an execution; none while there are no parameter variables.
XSQLDA* TIBSQL::InputArea() const { return params_->Count() > 0 ? params_->AsXSQLDA() : nullptr; }

TIBSQLDA* TIBSQL::Params() {
  // Asking for the parameters prepares the statement, so their count and names are known.
  if (!prepared_) Prepare();
  return params_.get();
}

TIBSQLVAR* TIBSQL::Fields(int index) const {
  // An index outside the columns raises field-not-found, with the number as the name.
  if (index < 0 || index >= current_->Count()) IBError(ibceFieldNotFound, {QString::number(index)});
  return current_->Vars(index);
}

int TIBSQL::FieldIndex(const QString& name) const {
  const TIBSQLVAR* var = current_->FindByName(name);
  return var ? var->Index() : -1;
}

TIBSQLVAR* TIBSQL::FieldByName(const QString& name) const {
  const int index = FieldIndex(name);
  if (index < 0) IBError(ibceFieldNotFound, {name});
  return Fields(index);
}

TIBSQLVAR* TIBSQL::ParamByName(const QString& name) { return Params()->ByName(name); }

QString TIBSQL::Plan() {
  // A plan exists only for cursors, updates and deletes. Otherwise, and when not prepared, the
  // result is empty.
  if (!prepared_ || !(HasCursor(sqlType_) || sqlType_ == SQLUpdate || sqlType_ == SQLDelete)) return QString();
  // The reply holds the item byte, a two-byte length and the plan text.
  const QByteArray reply = SQLInfo(isc_info_sql_get_plan, 16385);
  if (reply[0] != isc_info_sql_get_plan) IBError(ibceUnknownError);
  const int length = IBClient.isc_vax_integer(reply.constData() + 1, 2);
  return Trim(Database()->TextFromDatabase(reply.mid(3, length)));
}

// The server answers four counts (select, insert, update, delete), each an item byte, a
// two-byte length and the value.
int TIBSQL::RowsAffected() {
  if (!prepared_) return -1;
  char item;
  switch (sqlType_) {
    case SQLInsert: item = isc_info_req_insert_count; break;
    case SQLUpdate: item = isc_info_req_update_count; break;
    case SQLDelete: item = isc_info_req_delete_count; break;
    default: return -1;
  }
  char request = isc_info_sql_records;
  QByteArray reply(1049, '\0');
  // Calls the client directly, so a failure raises whether or not there is a transaction.
  if (IBClient.isc_dsql_sql_info(StatusVector(), handle_.get(), 1, &request, short(reply.size()), reply.data()) > 0)
    IBDataBaseError();
  return RowCountOfReply(reply, item);
}

void TIBSQL::BatchInput(TIBBatchInput& reader) {
  if (!prepared_) Prepare();
  reader.Columns = params_.get();
  // The reader readies its file even for statements that do not run. Only inserts, updates,
  // deletes and procedure calls loop, one execution per row of parameters.
  reader.ReadyFile();
  if (sqlType_ != SQLInsert && sqlType_ != SQLUpdate && sqlType_ != SQLDelete && sqlType_ != SQLExecProcedure) return;
  while (reader.ReadParameters()) ExecQuery();
}

void TIBSQL::BatchOutput(TIBBatchOutput& writer) {
  CheckClosed();
  if (!prepared_) Prepare();
  if (sqlType_ != SQLSelect) return;
  // The cursor is closed however the loop ends. A close error is logged and not raised.
  struct Closer {
    TIBSQL* sql;
    ~Closer() {
      try {
        sql->Close();
      } catch (...) {
        LogGuardFailure("closing a cursor");
      }
    }
  } closer{this};
  ExecQuery();
  writer.Columns = current_.get();
  writer.ReadyFile();
  // Fetches the first row unless the execute already did.
  if (!goToFirstRecordOnExecute_) Next();
  while (!Eof() && writer.WriteColumns()) Next();
}

// The SQL monitor's call point for prepare, execute and fetch.
void TIBSQL::TraceStatement(TTraceFlag kind) {
  IMonitorHook* hook = ActiveMonitorHook();
  // Nothing is traced while no monitor hook is active.
  if (!hook) return;
  if (kind == tfQPrepare)
    hook->TracePrepare(this);
  else if (kind == tfQExecute)
    hook->TraceExecute(this);
  else
    hook->TraceFetch(this);
}

}  // namespace ov
