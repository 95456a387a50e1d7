// Text and number routines of the run-time library: format settings, Format, integer, float and
// currency conversions, trimming and case.
#pragma once

#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <climits>
#include <cstddef>

namespace ov {

// Money: a 64-bit integer scaled by 10,000 (four decimals).
using Currency = qint64;
constexpr qint64 CurrencyScale = 10000;

// Process-wide regional settings of number and date-time text. FormatSettings() is initialised
// from the user's locale on first use; the main thread may change it (tests set it explicitly).
struct TFormatSettings {
  QChar DecimalSeparator = QLatin1Char('.');
  QChar ThousandSeparator = QLatin1Char(',');
  QChar DateSeparator = QLatin1Char('/');
  QChar TimeSeparator = QLatin1Char(':');
  QChar ListSeparator = QLatin1Char(',');
  QString ShortDateFormat = QStringLiteral("dd/mm/yyyy");
  QString LongDateFormat = QStringLiteral("dddd, d' de 'mmmm' de 'yyyy");
  QString ShortTimeFormat = QStringLiteral("hh:nn");
  QString LongTimeFormat = QStringLiteral("hh:nn:ss");
  QString TimeAMString = QStringLiteral("AM");
  QString TimePMString = QStringLiteral("PM");
  QString CurrencyString = QStringLiteral("€");
  int CurrencyDecimals = 2;
  QStringList ShortMonthNames;  // 12 names, January first
  QStringList LongMonthNames;
  QStringList ShortDayNames;  // 7 names, Sunday first
  QStringList LongDayNames;

  // Settings of the given locale (short date with day, month and year order of the locale).
  static TFormatSettings FromLocale(const QLocale& locale);
  // Neutral settings: '.' decimals, ',' thousands, "dd/mm/yyyy", "hh:nn:ss", English names.
  static TFormatSettings Invariant();
};

TFormatSettings& FormatSettings();

// Whether b still holds the values of a, a copy taken of it: texts and lists compared by their
// storage, which the copy shares until either side changes; cheap enough to ask per value.
bool SameStorage(const TFormatSettings& a, const TFormatSettings& b);

// Format(fmt, args...): the directives "%" [index ":"] ["-"] [width] ["." prec] type with the
// types d u x (integers; prec = minimum digits), e f g n m (floats; n with thousands, m currency),
// s (text; prec = maximum length), p (pointer) and "%%"; width and prec may be "*". A directive
// without a matching argument, or a width or prec above 4096, raises EConvertError "Format
// '<fmt>' invalid or incompatible with argument". Floats use FormatSettings()' separators and
// are rounded to 15 significant digits, then half away from zero to the decimals asked for
// ("%.2f" of 1.005 is "1.01").
QString Format(const QString& fmt, const QVariantList& args);
QString Format(const QString& fmt, const QVariantList& args, const TFormatSettings& fs);
namespace detail {
template <typename T>
QVariant FormatArg(const T& value) {
  return QVariant::fromValue(value);
}
template <std::size_t N>
QVariant FormatArg(const char (&value)[N]) {
  return QString::fromUtf8(value);
}
inline QVariant FormatArg(const char* value) { return QString::fromUtf8(value); }
inline QVariant FormatArg(const QVariant& value) { return value; }
}  // namespace detail
template <typename... Args>
QString Format(const QString& fmt, const Args&... args) {
  return Format(fmt, QVariantList{detail::FormatArg(args)...});
}

// Integers. Accepted text: optional leading blanks, optional sign, decimal digits, or "$" or
// "0x" followed by hexadecimal digits; anything else (or overflow) raises EConvertError
// "'<text>' no es un número entero válido".
int StrToInt(const QString& s);
qint64 StrToInt64(const QString& s);
int StrToIntDef(const QString& s, int def);
qint64 StrToInt64Def(const QString& s, qint64 def);
bool TryStrToInt(const QString& s, int& value);
bool TryStrToInt64(const QString& s, qint64& value);
QString IntToStr(qint64 value);
// Upper-case hexadecimal, left-padded with zeros to digits.
QString IntToHex(qint64 value, int digits);

// Floats with the settings' decimal separator (no thousands separators in input).
// StrToFloat raises EConvertError "'<text>' no es un número válido".
enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
double StrToFloat(const QString& s);
double StrToFloat(const QString& s, const TFormatSettings& fs);
double StrToFloatDef(const QString& s, double def);
bool TryStrToFloat(const QString& s, double& value);
bool TryStrToFloat(const QString& s, double& value, const TFormatSettings& fs);
// General format, 15 significant digits, no trailing zeros ("1.5", "1E20", "0.0025").
QString FloatToStr(double value);
QString FloatToStr(double value, const TFormatSettings& fs);
// precision: significant digits; digits: decimals (ffFixed, ffNumber, ffCurrency) or minimum
// exponent digits (ffGeneral, ffExponent).
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits);
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs);
// Picture format: sections "pos;neg;zero", '0' digit, '#' optional digit, '.' decimal point,
// ',' thousands, "E+"/"E-" exponent, quoted literals.
QString FormatFloat(const QString& format, double value);
QString FormatFloat(const QString& format, double value, const TFormatSettings& fs);

// Currency.
Currency DoubleToCurr(double value);  // rounded to 4 decimals, half away from zero
double CurrToDouble(Currency value);
QString CurrToStr(Currency value);  // general: "1.23", "-0.0025", "5"
QString CurrToStr(Currency value, const TFormatSettings& fs);
QString CurrToStrF(Currency value, TFloatFormat format, int digits);
Currency StrToCurr(const QString& s);  // raises like StrToFloat
Currency StrToCurr(const QString& s, const TFormatSettings& fs);
bool TryStrToCurr(const QString& s, Currency& value);
bool TryStrToCurr(const QString& s, Currency& value, const TFormatSettings& fs);

// Booleans: "True"/"False"; StrToBool also accepts numbers (0 false) and any case.
QString BoolToStr(bool value, bool useBoolStrs = true);
bool StrToBool(const QString& s);
bool TryStrToBool(const QString& s, bool& value);

// The well-formed, shortest-form UTF-8 sequence at i of text: its length, with its code point in
// code; 0 when the byte at i does not begin one.
int DecodeUtf8(const QByteArray& text, qsizetype i, char32_t& code);

// Trimming of blanks and control characters (every character up to ' ').
QString Trim(const QString& s);
QString TrimLeft(const QString& s);
QString TrimRight(const QString& s);

// Case: UpperCase/LowerCase change only ASCII letters; the Ansi forms follow the locale.
QString UpperCase(const QString& s);
QString LowerCase(const QString& s);
QString AnsiUpperCase(const QString& s);
QString AnsiLowerCase(const QString& s);
// Comparisons: <0, 0, >0. CompareText ignores ASCII case; AnsiCompareText is locale-aware.
int CompareStr(const QString& a, const QString& b);
int CompareText(const QString& a, const QString& b);
bool SameText(const QString& a, const QString& b);
int AnsiCompareStr(const QString& a, const QString& b);
int AnsiCompareText(const QString& a, const QString& b);
bool AnsiSameText(const QString& a, const QString& b);

// Quoting: QuotedStr("it's") = "'it''s'"; AnsiDequotedStr undoes AnsiQuotedStr and returns the
// text unchanged when it does not begin with the quote.
QString QuotedStr(const QString& s);
QString AnsiQuotedStr(const QString& s, QChar quote);
QString AnsiDequotedStr(const QString& s, QChar quote);

// 1-based positions: Pos returns 0 when absent; Copy takes count characters from index.
int Pos(const QString& sub, const QString& s, int offset = 1);
QString Copy(const QString& s, int index, int count = INT_MAX);
QString StringOfChar(QChar c, int count);
enum TReplaceFlag { rfReplaceAll = 1, rfIgnoreCase = 2 };
QString StringReplace(const QString& s, const QString& oldPattern, const QString& newPattern, int flags);
// A valid identifier: a letter or '_' then letters, digits and '_' (ASCII).
bool IsValidIdent(const QString& s);

}  // namespace ov
