/*
 * Classifies QVariant values by kind and converts them to text, integers, floats, currency,
 * booleans and dates, each converter trying the kinds in a fixed order and raising EVariantError
 * through CannotConvert when none fits. DateOfVariant turns any date kind into a TDateTime, and
 * VarSameValue compares two values by converting the second to the kind of the first.
 */
#include "platform/variants.h"

#include "platform/exceptions.h"

#include <QDateTime>

#include <cmath>

namespace ov {

namespace {

// Never returns, so a converter may end with it instead of a return; the source type is named by
// VarTypeName.
[[noreturn]] void CannotConvert(const QVariant& v, const char* to) {
  throw EVariantError(
      QStringLiteral("Could not convert variant of type (%1) into type (%2)").arg(VarTypeName(v), QLatin1String(to)));
}

TDateTime DateOfVariant(const QVariant& v) {
  if (v.typeId() == QMetaType::QDate) return QDateToDateTime(v.toDate());
  // A time alone gives only the time part of a TDateTime, built from its hour, minute, second and
  // millisecond.
  if (v.typeId() == QMetaType::QTime) {
    const QTime t = v.toTime();
    return EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
  }
  return QDateTimeToDateTime(v.toDateTime());
}

}  // namespace

bool VarIsNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

bool VarIsInteger(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar: return true;
    default: return false;
  }
}

bool VarIsFloat(const QVariant& v) { return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float; }

bool VarIsText(const QVariant& v) {
  return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray || v.typeId() == QMetaType::QChar ||
         v.typeId() == QMetaType::Char;
}

bool VarIsDate(const QVariant& v) {
  return v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QTime;
}

bool VarIsArray(const QVariant& v) { return v.typeId() == QMetaType::QVariantList; }

QVariant VarArrayOf(const QVariantList& values) { return QVariant(values); }

int VarArrayHighBound(const QVariant& v) { return VarIsArray(v) ? int(v.toList().size()) - 1 : -1; }

QString VarTypeName(const QVariant& v) {
  if (VarIsNull(v)) return QStringLiteral("Null");
  if (VarIsText(v)) return QStringLiteral("String");
  if (VarIsFloat(v)) return QStringLiteral("Double");
  if (VarIsDate(v)) return QStringLiteral("Date");
  if (VarIsArray(v)) return QStringLiteral("Array");
  // Bool and the two 64-bit kinds are checked before VarIsInteger, which also accepts the 64-bit
  // ones, so a LongLong is named Int64 rather than Integer.
  if (v.typeId() == QMetaType::Bool) return QStringLiteral("Boolean");
  if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::ULongLong) return QStringLiteral("Int64");
  if (VarIsInteger(v)) return QStringLiteral("Integer");
  return QString::fromLatin1(v.typeName());
}

QString VarToStr(const QVariant& v) {
  if (VarIsNull(v)) return QString();
  // Floats are tested before integers and formatted with FloatToStr; any other type still gets
  // Qt's string conversion before this raises.
  if (VarIsFloat(v)) return FloatToStr(v.toDouble());
  if (VarIsInteger(v)) return v.toString();
  if (v.typeId() == QMetaType::Bool) return BoolToStr(v.toBool());
  if (VarIsDate(v)) return DateTimeToStr(DateOfVariant(v));
  if (VarIsText(v)) return v.toString();
  if (v.canConvert<QString>()) return v.toString();
  CannotConvert(v, "String");
}

QString VarToStrDef(const QVariant& v, const QString& def) { return VarIsNull(v) ? def : VarToStr(v); }

qint64 VarAsInt64(const QVariant& v) {
  if (VarIsInteger(v)) return v.toLongLong();
  if (v.typeId() == QMetaType::Bool) return v.toBool() ? -1 : 0;
  if (VarIsFloat(v)) {
    // Rounds with the current rounding mode, by default to nearest with ties to even: 2.5 gives 2
    // and 3.5 gives 4; magnitudes of 9.2e18 or more would leave the qint64 range, so they fall
    // through and raise.
    const double d = std::nearbyint(v.toDouble());
    if (std::fabs(d) < 9.2e18) return qint64(d);
  } else if (VarIsText(v)) {
    qint64 value = 0;
    // Text is first read as an integer, then as a float that is rounded, so "12" gives 12 and
    // "12.6" gives 13.
    if (TryStrToInt64(v.toString(), value)) return value;
    double d = 0;
    if (TryStrToFloat(v.toString(), d) && std::fabs(d) < 9.2e18) return qint64(std::nearbyint(d));
  } else if (VarIsDate(v)) {
    return qint64(std::nearbyint(DateOfVariant(v)));
  }
  CannotConvert(v, "Int64");
}

int VarAsInteger(const QVariant& v) {
  qint64 value = 0;
  try {
    // A failure in VarAsInt64 is raised again with Integer as the target type.
    value = VarAsInt64(v);
  } catch (const EVariantError&) {
    CannotConvert(v, "Integer");
  }
  // A value that fits qint64 but not int, such as 3000000000, raises as well.
  if (value < INT_MIN || value > INT_MAX) CannotConvert(v, "Integer");
  return int(value);
}

double VarAsFloat(const QVariant& v) {
  if (VarIsFloat(v) || VarIsInteger(v)) return v.toDouble();
  if (v.typeId() == QMetaType::Bool) return v.toBool() ? -1 : 0;
  if (VarIsDate(v)) return DateOfVariant(v);
  if (VarIsText(v)) {
    double d = 0;
    if (TryStrToFloat(v.toString(), d)) return d;
  }
  CannotConvert(v, "Double");
}

Currency VarAsCurrency(const QVariant& v) {
  // Text is parsed straight as currency, not through a double, and raises at once when it cannot
  // be read.
  if (VarIsText(v)) {
    Currency c = 0;
    if (TryStrToCurr(v.toString(), c)) return c;
    CannotConvert(v, "Currency");
  }
  // Integers are scaled by CurrencyScale without passing through a double.
  if (VarIsInteger(v)) return v.toLongLong() * CurrencyScale;
  double d = 0;
  try {
    d = VarAsFloat(v);
  } catch (const EVariantError&) {
    CannotConvert(v, "Currency");
  }
  // The negated test also rejects NaN, for which the comparison is false.
  if (!(std::fabs(d) < 922337203685477.0)) CannotConvert(v, "Currency");
  return DoubleToCurr(d);
}

bool VarAsBoolean(const QVariant& v) {
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  if (VarIsInteger(v) || VarIsFloat(v)) return v.toDouble() != 0;
  if (VarIsText(v)) {
    bool b = false;
    if (TryStrToBool(v.toString(), b)) return b;
  }
  CannotConvert(v, "Boolean");
}

TDateTime VarAsDateTime(const QVariant& v) {
  if (VarIsDate(v)) return DateOfVariant(v);
  if (VarIsFloat(v) || VarIsInteger(v)) return v.toDouble();
  if (VarIsText(v)) {
    TDateTime dt = 0;
    if (TryStrToDateTime(v.toString(), dt)) return dt;
  }
  CannotConvert(v, "Date");
}

bool VarSameValue(const QVariant& a, const QVariant& b) {
  const bool na = VarIsNull(a), nb = VarIsNull(b);
  // When either side is null the result is true only if both are.
  if (na || nb) return na && nb;
  // The checks follow the kind of a: text compares with the text of b, so "1" equals the integer
  // 1; two integers compare as qint64 without rounding; otherwise b is converted and the
  // conversion may raise.
  if (VarIsText(a)) return a.toString() == VarToStr(b);
  if (a.typeId() == QMetaType::Bool) return a.toBool() == VarAsBoolean(b);
  if (VarIsInteger(a) && VarIsInteger(b)) return a.toLongLong() == b.toLongLong();
  if (VarIsInteger(a) || VarIsFloat(a)) return a.toDouble() == VarAsFloat(b);
  if (VarIsDate(a)) return DateOfVariant(a) == VarAsDateTime(b);
  return a == b;
}

}  // namespace ov
