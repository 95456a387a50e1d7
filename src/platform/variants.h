// Variant values (QVariant) with the conversions of the original variants: a null QVariant is
// Null; a failing conversion raises EVariantError "Could not convert variant of type (<from>)
// into type (<to>)", distinct from the text routines' EConvertError.
#pragma once

#include "platform/dateutils.h"
#include "platform/sysutils.h"

#include <QVariant>
#include <QVariantList>

namespace ov {

// Null: an invalid QVariant or one holding a null value.
bool VarIsNull(const QVariant& v);
// The kind of value held: any integer type; float or double; text (QString, QByteArray, a
// character); a date, time or both.
bool VarIsInteger(const QVariant& v);
bool VarIsFloat(const QVariant& v);
bool VarIsText(const QVariant& v);
bool VarIsDate(const QVariant& v);
// Arrays: a QVariantList (the form of several key values).
bool VarIsArray(const QVariant& v);
QVariant VarArrayOf(const QVariantList& values);
int VarArrayHighBound(const QVariant& v);  // count - 1; -1 for a value that is not an array

// The type name as the messages spell it: "Null", "String", "Integer", "Int64", "Double",
// "Boolean", "Date", "Currency", "Array", or the Qt type name.
QString VarTypeName(const QVariant& v);

// Text form: Null gives ""; numbers and dates use the format settings (FloatToStr,
// DateTimeToStr); booleans "True"/"False".
QString VarToStr(const QVariant& v);
QString VarToStrDef(const QVariant& v, const QString& def);

// Conversions; text is read with the format settings. Null raises, as any failure.
qint64 VarAsInt64(const QVariant& v);
int VarAsInteger(const QVariant& v);
double VarAsFloat(const QVariant& v);
Currency VarAsCurrency(const QVariant& v);
bool VarAsBoolean(const QVariant& v);
// Dates: QDateTime and QDate values, numbers as TDateTime, text read by StrToDateTime.
TDateTime VarAsDateTime(const QVariant& v);

// Equality as the locate and lookup code compares: both Null, or both non-null and equal
// after converting the second to the type of the first (a failing conversion raises).
bool VarSameValue(const QVariant& a, const QVariant& b);

}  // namespace ov
