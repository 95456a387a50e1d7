#include "platform/variants.h"

#include "platform/exceptions.h"

#include <QDateTime>

#include <cmath>

namespace ov {

namespace {

bool IsInteger(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::SChar:
    case QMetaType::UChar:
      return true;
    default:
      return false;
  }
}

bool IsFloat(const QVariant& v) {
  return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

bool IsText(const QVariant& v) {
  return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray ||
         v.typeId() == QMetaType::QChar;
}

bool IsDate(const QVariant& v) {
  return v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate ||
         v.typeId() == QMetaType::QTime;
}

[[noreturn]] void CannotConvert(const QVariant& v, const char* to) {
  throw EVariantError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                          .arg(VarTypeName(v), QLatin1String(to)));
}

TDateTime DateOfVariant(const QVariant& v) {
  if (v.typeId() == QMetaType::QDate) return QDateToDateTime(v.toDate());
  if (v.typeId() == QMetaType::QTime) {
    const QTime t = v.toTime();
    return EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
  }
  return QDateTimeToDateTime(v.toDateTime());
}

}  // namespace

bool VarIsNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

bool VarIsArray(const QVariant& v) { return v.typeId() == QMetaType::QVariantList; }

QVariant VarArrayOf(const QVariantList& values) { return QVariant(values); }

int VarArrayHighBound(const QVariant& v) {
  return VarIsArray(v) ? int(v.toList().size()) - 1 : -1;
}

QString VarTypeName(const QVariant& v) {
  if (VarIsNull(v)) return QStringLiteral("Null");
  switch (v.typeId()) {
    case QMetaType::QString: case QMetaType::QByteArray: case QMetaType::QChar:
      return QStringLiteral("String");
    case QMetaType::LongLong: case QMetaType::ULongLong:
      return QStringLiteral("Int64");
    case QMetaType::Double: case QMetaType::Float:
      return QStringLiteral("Double");
    case QMetaType::Bool:
      return QStringLiteral("Boolean");
    case QMetaType::QDateTime: case QMetaType::QDate: case QMetaType::QTime:
      return QStringLiteral("Date");
    case QMetaType::QVariantList:
      return QStringLiteral("Array");
    default:
      return IsInteger(v) ? QStringLiteral("Integer") : QString::fromLatin1(v.typeName());
  }
}

QString VarToStr(const QVariant& v) {
  if (VarIsNull(v)) return QString();
  if (IsFloat(v)) return FloatToStr(v.toDouble());
  if (IsInteger(v)) return v.toString();
  if (v.typeId() == QMetaType::Bool) return BoolToStr(v.toBool());
  if (IsDate(v)) return DateTimeToStr(DateOfVariant(v));
  if (IsText(v)) return v.toString();
  if (v.canConvert<QString>()) return v.toString();
  CannotConvert(v, "String");
}

QString VarToStrDef(const QVariant& v, const QString& def) {
  return VarIsNull(v) ? def : VarToStr(v);
}

qint64 VarAsInt64(const QVariant& v) {
  if (IsInteger(v)) return v.toLongLong();
  if (v.typeId() == QMetaType::Bool) return v.toBool() ? -1 : 0;
  if (IsFloat(v)) {
    const double d = std::nearbyint(v.toDouble());
    if (std::fabs(d) < 9.2e18) return qint64(d);
  } else if (IsText(v)) {
    qint64 value = 0;
    if (TryStrToInt64(v.toString(), value)) return value;
    double d = 0;
    if (TryStrToFloat(v.toString(), d) && std::fabs(d) < 9.2e18) return qint64(std::nearbyint(d));
  } else if (IsDate(v)) {
    return qint64(std::nearbyint(DateOfVariant(v)));
  }
  CannotConvert(v, "Int64");
}

int VarAsInteger(const QVariant& v) {
  qint64 value = 0;
  try {
    value = VarAsInt64(v);
  } catch (const EVariantError&) {
    CannotConvert(v, "Integer");
  }
  if (value < INT_MIN || value > INT_MAX) CannotConvert(v, "Integer");
  return int(value);
}

double VarAsFloat(const QVariant& v) {
  if (IsFloat(v) || IsInteger(v)) return v.toDouble();
  if (v.typeId() == QMetaType::Bool) return v.toBool() ? -1 : 0;
  if (IsDate(v)) return DateOfVariant(v);
  if (IsText(v)) {
    double d = 0;
    if (TryStrToFloat(v.toString(), d)) return d;
  }
  CannotConvert(v, "Double");
}

Currency VarAsCurrency(const QVariant& v) {
  if (IsText(v)) {
    Currency c = 0;
    if (TryStrToCurr(v.toString(), c)) return c;
    CannotConvert(v, "Currency");
  }
  if (IsInteger(v)) return v.toLongLong() * CurrencyScale;
  double d = 0;
  try {
    d = VarAsFloat(v);
  } catch (const EVariantError&) {
    CannotConvert(v, "Currency");
  }
  if (!(std::fabs(d) < 922337203685477.0)) CannotConvert(v, "Currency");
  return DoubleToCurr(d);
}

bool VarAsBoolean(const QVariant& v) {
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  if (IsInteger(v) || IsFloat(v)) return v.toDouble() != 0;
  if (IsText(v)) {
    bool b = false;
    if (TryStrToBool(v.toString(), b)) return b;
  }
  CannotConvert(v, "Boolean");
}

TDateTime VarAsDateTime(const QVariant& v) {
  if (IsDate(v)) return DateOfVariant(v);
  if (IsFloat(v) || IsInteger(v)) return v.toDouble();
  if (IsText(v)) {
    TDateTime dt = 0;
    if (TryStrToDateTime(v.toString(), dt)) return dt;
  }
  CannotConvert(v, "Date");
}

bool VarSameValue(const QVariant& a, const QVariant& b) {
  const bool na = VarIsNull(a), nb = VarIsNull(b);
  if (na || nb) return na && nb;
  if (IsText(a)) return a.toString() == VarToStr(b);
  if (a.typeId() == QMetaType::Bool) return a.toBool() == VarAsBoolean(b);
  if (IsInteger(a) && IsInteger(b)) return a.toLongLong() == b.toLongLong();
  if (IsInteger(a) || IsFloat(a)) return a.toDouble() == VarAsFloat(b);
  if (IsDate(a)) return DateOfVariant(a) == VarAsDateTime(b);
  return a == b;
}

}  // namespace ov
