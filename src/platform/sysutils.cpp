/*
 * Converts between numbers, currency, booleans and text by the settings in a TFormatSettings, and
 * offers ASCII-oriented string helpers and a printf-like Format. FormatSettings() holds one
 * shared, mutable settings object, built from the system locale on first use; every overload
 * without a settings argument reads it. Float output goes through a Decimal digit string taken
 * from std::to_chars with 17 significant digits and rounded half away from zero. That Decimal then
 * feeds the fixed, scientific and picture-format writers. Parsers write their output argument only
 * on success; the throwing and defaulting variants wrap the Try functions.
 */
#include "platform/sysutils.h"

#include "platform/exceptions.h"
#include "platform/textos.h"
#include "platform/variants.h"

#include <QMetaType>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ov {

// ---- format settings ----------------------------------------------------------------------

namespace {

// Builds a list from the first count C strings, read as Latin-1.
QStringList EnglishNames(const char* const* names, int count) {
  QStringList list;
  for (int i = 0; i < count; ++i) list << QString::fromLatin1(names[i]);
  return list;
}

// The locale's short date pattern turned into our letters: the order of day, month and year
// is kept, the year written with four digits.
QString ShortDateFromLocale(const QLocale& locale, QChar& separator) {
  // Example: the Qt pattern "dd.MM.yyyy" gives the order "dmy", the separator '.' and the result
  // "dd/mm/yyyy"; "M/d/yy" gives "mm/dd/yyyy".
  const QString pattern = locale.dateFormat(QLocale::ShortFormat);
  QString order;
  separator = QLatin1Char('/');
  bool sepFound = false;
  // Each of d, m and y is recorded once, case-insensitively, in the order it first appears. The
  // separator is the first punctuation mark after the first date letter, skipping the quote used
  // for Qt literals.
  for (QChar c : pattern) {
    const QChar l = c.toLower();
    if (l == QLatin1Char('d') || l == QLatin1Char('m') || l == QLatin1Char('y')) {
      if (!order.contains(l)) order += l;
    } else if (!sepFound && !order.isEmpty() && c.isPunct() && c != QLatin1Char('\'')) {
      separator = c;
      sepFound = true;
    }
  }
  // A pattern that lacks one of the three letters falls back to day, month, year.
  if (order.size() != 3) order = QStringLiteral("dmy");
  QStringList parts;
  for (QChar c : order) {
    if (c == QLatin1Char('d')) parts << QStringLiteral("dd");
    if (c == QLatin1Char('m')) parts << QStringLiteral("mm");
    if (c == QLatin1Char('y')) parts << QStringLiteral("yyyy");
  }
  // The pattern always joins its parts with '/'; the real separator leaves through the separator
  // argument, which stays '/' when none was found.
  return parts.join(QLatin1Char('/'));
}

// A Qt date or time pattern in our letters: M -> m (months), m -> n (minutes), H -> h,
// y/yy -> yy, yyyy -> yyyy, AP/ap -> ampm.
QString FromQtPattern(const QString& pattern) {
  QString out;
  for (int i = 0; i < pattern.size();) {
    const QChar c = pattern.at(i);
    // A quoted literal is copied with its quotes; an unterminated quote takes the rest of the
    // pattern.
    if (c == QLatin1Char('\'')) {
      int j = pattern.indexOf(QLatin1Char('\''), i + 1);
      if (j < 0) j = int(pattern.size()) - 1;
      out += pattern.mid(i, j - i + 1);
      i = j + 1;
      continue;
    }
    // n is the length of the run of the same letter starting at i, so "MMM" is handled as one
    // token.
    int n = 1;
    while (i + n < pattern.size() && pattern.at(i + n) == c) ++n;
    switch (c.unicode()) {
      case 'M': out += QString(n, QLatin1Char('m')); break;
      // Minute runs are capped at two letters; "mm" becomes "nn".
      case 'm': out += QString(std::min(n, 2), QLatin1Char('n')); break;
      case 'H':
      // Both hour letters map to 'h', so the 12- or 24-hour choice is not carried over, only the
      // width.
      case 'h': out += QString(std::min(n, 2), QLatin1Char('h')); break;
      // One or four y's give a four-digit year; any other run length gives "yy".
      case 'y': out += n == 4 || n == 1 ? QStringLiteral("yyyy") : QStringLiteral("yy"); break;
      case 'A':
      case 'a':
        // "AP" or "ap" is one token: the extra ++i skips the 'p' before i += n skips the 'a'.
        // Example: "h:mm AP" becomes "h:nn ampm".
        if (i + 1 < pattern.size() && pattern.at(i + 1).toLower() == QLatin1Char('p')) ++i;
        out += QStringLiteral("ampm");
        break;
      default: out += QString(n, c);
    }
    i += n;
  }
  // Trimming removes blanks left at either end, e.g. by a literal or space at the start of the
  // pattern.
  return out.trimmed();
}

}  // namespace

// Starts from a default-constructed TFormatSettings and fills in the long date pattern, a currency
// sign and the English month and day names. Sunday comes first in the day lists.
TFormatSettings TFormatSettings::Invariant() {
  static const char* const shortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  static const char* const longMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                           "July",    "August",   "September", "October", "November", "December"};
  static const char* const shortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const longDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  TFormatSettings fs;
  fs.LongDateFormat = QStringLiteral("dddd, mmmm d, yyyy");
  fs.CurrencyString = QStringLiteral("$");
  fs.ShortMonthNames = EnglishNames(shortMonths, 12);
  fs.LongMonthNames = EnglishNames(longMonths, 12);
  fs.ShortDayNames = EnglishNames(shortDays, 7);
  fs.LongDayNames = EnglishNames(longDays, 7);
  return fs;
}

TFormatSettings TFormatSettings::FromLocale(const QLocale& locale) {
  // Starting from Invariant matters: the name lists already hold 12 and 7 entries, which the
  // indexed assignments in the loops below need.
  TFormatSettings fs = Invariant();
  fs.DecimalSeparator = locale.decimalPoint().at(0);
  const QString group = locale.groupSeparator();
  // Locales without a group separator get a space.
  fs.ThousandSeparator = group.isEmpty() ? QLatin1Char(' ') : group.at(0);
  fs.ShortDateFormat = ShortDateFromLocale(locale, fs.DateSeparator);
  fs.LongDateFormat = FromQtPattern(locale.dateFormat(QLocale::LongFormat));
  const QString timePattern = locale.timeFormat(QLocale::ShortFormat);
  fs.ShortTimeFormat = FromQtPattern(timePattern);
  // The long form of Qt adds the time zone; ours is the short one with seconds.
  fs.LongTimeFormat = fs.ShortTimeFormat;
  // The seconds go right after the first "nn". Example: "h:nn ampm" becomes "h:nn:ss ampm".
  // Nothing is added when any 's' is already present or there is no "nn".
  const int minutes = int(fs.LongTimeFormat.indexOf(QLatin1String("nn")));
  if (!fs.LongTimeFormat.contains(QLatin1Char('s')) && minutes >= 0)
    fs.LongTimeFormat.insert(minutes + 2, QStringLiteral(":ss"));
  // The first character that is neither a letter nor a blank becomes the time separator, e.g. ':'
  // in "HH:mm". With none, the earlier value stays.
  for (QChar c : timePattern) {
    if (!c.isLetter() && !c.isSpace()) {
      fs.TimeSeparator = c;
      break;
    }
  }
  // A list separator must differ from the decimal separator, hence ';' where ',' is the decimal
  // point.
  fs.ListSeparator = fs.DecimalSeparator == QLatin1Char(',') ? QLatin1Char(';') : QLatin1Char(',');
  fs.TimeAMString = locale.amText();
  fs.TimePMString = locale.pmText();
  fs.CurrencyString = locale.currencySymbol();
  for (int m = 1; m <= 12; ++m) {
    fs.ShortMonthNames[m - 1] = locale.monthName(m, QLocale::ShortFormat);
    fs.LongMonthNames[m - 1] = locale.monthName(m, QLocale::LongFormat);
  }
  for (int d = 0; d < 7; ++d) {
    // Our index 0 is Sunday, so it maps to Qt's 7 and indexes 1 to 6 keep their numbers.
    const int qtDay = d == 0 ? 7 : d;  // Qt counts Monday as 1, Sunday as 7
    fs.ShortDayNames[d] = locale.dayName(qtDay, QLocale::ShortFormat);
    fs.LongDayNames[d] = locale.dayName(qtDay, QLocale::LongFormat);
  }
  return fs;
}

// The function-local static is initialised once, on the first call, from the locale current then;
// later locale changes are not picked up. Callers get a mutable reference, so an edit here changes
// every overload that takes no settings.
TFormatSettings& FormatSettings() {
  static TFormatSettings settings = TFormatSettings::FromLocale(QLocale::system());
  return settings;
}

namespace {

// True only when both strings use the same character buffer with the same length. Equal text in
// separate buffers compares false.
bool SameStorageText(const QString& a, const QString& b) {
  return a.constData() == b.constData() && a.size() == b.size();
}

// The same buffer identity test as SameStorageText, for lists.
bool SameStorageList(const QStringList& a, const QStringList& b) {
  return a.constData() == b.constData() && a.size() == b.size();
}

}  // namespace

// Separators and counts are compared by value, texts and lists by buffer identity. The result is
// true for an unedited copy, because Qt's implicit sharing keeps one buffer until a write.
bool SameStorage(const TFormatSettings& a, const TFormatSettings& b) {
  return a.DecimalSeparator == b.DecimalSeparator && a.ThousandSeparator == b.ThousandSeparator &&
         a.DateSeparator == b.DateSeparator && a.TimeSeparator == b.TimeSeparator &&
         a.ListSeparator == b.ListSeparator && a.CurrencyDecimals == b.CurrencyDecimals &&
         SameStorageText(a.ShortDateFormat, b.ShortDateFormat) && SameStorageText(a.LongDateFormat, b.LongDateFormat) &&
         SameStorageText(a.ShortTimeFormat, b.ShortTimeFormat) && SameStorageText(a.LongTimeFormat, b.LongTimeFormat) &&
         SameStorageText(a.TimeAMString, b.TimeAMString) && SameStorageText(a.TimePMString, b.TimePMString) &&
         SameStorageText(a.CurrencyString, b.CurrencyString) && SameStorageList(a.ShortMonthNames, b.ShortMonthNames) &&
         SameStorageList(a.LongMonthNames, b.LongMonthNames) && SameStorageList(a.ShortDayNames, b.ShortDayNames) &&
         SameStorageList(a.LongDayNames, b.LongDayNames);
}

// ---- decimal digits of a float ------------------------------------------------------------

namespace {

// value = sign 0.digits x 10^exponent; digits without trailing zeros ("" for zero).
struct Decimal {
  // Example: -1234.5 is negative, digits "12345", exponent 4, since 0.12345 x 10^4 = 1234.5.
  bool negative = false;
  QString digits;
  int exponent = 0;
};

// Reads the std::to_chars scientific form, e.g. "1.2345000000000000e+03". It drops the point, cuts
// trailing zeros and adds one to the exponent, because to_chars gives d.ddd x 10^e while Decimal
// wants 0.dddd. That example gives digits "12345" and exponent 4. Zero ends with empty digits and
// exponent 0.
Decimal FromScientific(const char* text) {
  Decimal d;
  const char* p = text;
  if (*p == '-') {
    d.negative = true;
    ++p;
  }
  QString mantissa;
  for (; *p && *p != 'e'; ++p)
    if (*p != '.') mantissa += QLatin1Char(*p);
  const int exp = *p ? std::atoi(p + 1) : 0;
  while (mantissa.endsWith(QLatin1Char('0'))) mantissa.chop(1);
  d.digits = mantissa;
  d.exponent = mantissa.isEmpty() ? 0 : exp + 1;
  return d;
}

// Rounds the digits half away from zero, keeping keep significant digits.
Decimal RoundDecimal(Decimal d, int keep) {
  if (keep >= d.digits.size()) return d;
  if (keep < 0) return Decimal{};
  const bool up = d.digits.at(keep) >= QLatin1Char('5');
  d.digits.truncate(keep);
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits.at(i) == QLatin1Char('9')) d.digits[i--] = QLatin1Char('0');
    if (i >= 0) {
      d.digits[i] = QChar(d.digits.at(i).unicode() + 1);
    } else {
      d.digits.prepend(QLatin1Char('1'));
      d.digits.chop(1);
      ++d.exponent;
    }
  }
  while (d.digits.endsWith(QLatin1Char('0'))) d.digits.chop(1);
  // A result whose digits are all gone is a default Decimal, so the negative flag is cleared as
  // well.
  if (d.digits.isEmpty()) return Decimal{};
  return d;
}

// Rounded to precision significant digits (from the 17 that identify the double).
Decimal ToDecimal(double value, int precision) {
  char buf[64];
  // Precision 16 in scientific form gives 17 significant digits, enough to tell any two doubles
  // apart. One byte is held back for the terminator that FromScientific needs.
  const std::to_chars_result end = std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::scientific, 16);
  *end.ptr = '\0';
  return RoundDecimal(FromScientific(buf), std::clamp(precision, 1, 17));
}

// Rounded first to precision significant digits, then to decimals places after the point.
Decimal ToFixedDecimal(double value, int precision, int decimals) {
  const Decimal d = ToDecimal(value, precision);
  // The second rounding keeps exponent + decimals digits, i.e. everything down to the wanted
  // decimal place. Example: 3.14159 with 2 decimals has exponent 1, so 3 digits are kept, giving
  // "314".
  return RoundDecimal(d, d.exponent + decimals);
}

// Places outside the digit string read as '0', giving the zeros before and after the significant
// digits.
QChar DigitAt(const Decimal& d, int i) { return i >= 0 && i < d.digits.size() ? d.digits.at(i) : QLatin1Char('0'); }

QString GroupThousands(const QString& intDigits, QChar separator) {
  QString out;
  const int n = intDigits.size();
  for (int i = 0; i < n; ++i) {
    // A separator goes before each digit whose remaining count is a multiple of three. Example:
    // "1234567" becomes "1,234,567". The input must hold digits only, with no sign.
    if (i > 0 && (n - i) % 3 == 0) out += separator;
    out += intDigits.at(i);
  }
  return out;
}

// Integer and fraction digits of a decimal in fixed notation with exactly decimals places.
void FixedParts(const Decimal& d, int decimals, QString& intPart, QString& fracPart) {
  // The integer part takes exponent digits, padded with zeros, or "0" when the exponent is not
  // positive. The fraction takes exactly decimals digits starting at place exponent. Example:
  // digits "125", exponent -1 (0.0125) and 4 decimals give "0" and "0125".
  intPart.resize(std::max(d.exponent, 0));
  for (int i = 0; i < d.exponent; ++i) intPart[i] = DigitAt(d, i);
  if (intPart.isEmpty()) intPart = QStringLiteral("0");
  fracPart.resize(std::max(decimals, 0));
  for (int i = 0; i < decimals; ++i) fracPart[i] = DigitAt(d, d.exponent + i);
}

QString SpecialValue(double value) {
  // NaN is tested first because it is neither below nor above zero.
  if (std::isnan(value)) return QStringLiteral("NAN");
  return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Example: ExponentText(5, 3, true) is "+005"; a negative exponent always gets '-', whatever
// plusSign says.
QString ExponentText(int exponent, int minDigits, bool plusSign) {
  QString digits = QString::number(std::abs(exponent)).rightJustified(minDigits, QLatin1Char('0'));
  if (exponent < 0) return QLatin1Char('-') + digits;
  return plusSign ? QLatin1Char('+') + digits : digits;
}

// Writes one digit before the point and precision - 1 after it. The exponent is d.exponent - 1,
// since Decimal stores 0.ddd. trimZeros drops trailing fraction zeros and also the '+' sign.
// Example: digits "123", exponent 5, precision 3, expDigits 3, no trimming gives "1.23E+004".
QString ScientificText(const Decimal& d, int precision, int expDigits, bool trimZeros, const TFormatSettings& fs) {
  QString mantissa = DigitAt(d, 0);
  QString frac;
  for (int i = 1; i < precision; ++i) frac += DigitAt(d, i);
  if (trimZeros)
    while (frac.endsWith(QLatin1Char('0'))) frac.chop(1);
  if (!frac.isEmpty()) mantissa += fs.DecimalSeparator + frac;
  const int exponent = d.digits.isEmpty() ? 0 : d.exponent - 1;
  QString text = mantissa + QLatin1Char('E') + ExponentText(exponent, expDigits, !trimZeros);
  return d.negative ? QLatin1Char('-') + text : text;
}

// The general text of a finite value when it is written in fixed notation, made in place from
// the same digits and rounding as ToDecimal; false (nothing written) when it takes the exponent.
bool FixedGeneralText(double value, int precision, QChar separator, QString& text) {
  char buf[64];
  // The result is not terminated; parsing stops at the returned end pointer.
  const char* end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 16).ptr;
  const char* p = buf;
  const bool negative = *p == '-';
  if (negative) ++p;
  // 24 places are enough for the 17 mantissa digits that precision 16 produces.
  char digits[24];
  int n = 0;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') digits[n++] = *p;
  // to_chars writes a sign after 'e' in scientific form, so p[1] is the sign and the digits start
  // at p + 2. The increment afterwards turns the exponent of d.ddd into that of 0.dddd.
  int exponent = 0;  // of the first digit, then of 0.digits
  if (p < end) {
    const bool below = p[1] == '-';
    for (const char* e = p + 2; e < end; ++e) exponent = exponent * 10 + (*e - '0');
    if (below) exponent = -exponent;
  }
  ++exponent;
  while (n > 0 && digits[n - 1] == '0') --n;
  // Zero, including -0.0, is written as a plain "0" without sign.
  if (n == 0) {
    text = QStringLiteral("0");
    return true;
  }
  const int keep = std::clamp(precision, 1, 17);
  // The same half-away-from-zero rounding as RoundDecimal, done on the char array. A carry through
  // all nines leaves the single digit "1" one place higher.
  if (n > keep) {
    const bool up = digits[keep] >= '5';
    n = keep;
    if (up) {
      int i = keep - 1;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        digits[0] = '1';
        n = 1;
        ++exponent;
      }
    }
    while (n > 0 && digits[n - 1] == '0') --n;
  }
  // Fixed notation is used only when at most precision integer digits are needed and no more than
  // three zeros follow the point. Example: 0.0001234 (exponent -3) stays fixed; 0.00001 (exponent
  // -4) goes to the exponent form.
  if (exponent > precision || exponent < -3) return false;
  // The largest output is a sign, up to 18 integer digits, a separator and up to 20 fraction
  // digits, well within 64 places.
  QChar out[64];
  int m = 0;
  if (negative) out[m++] = QLatin1Char('-');
  if (exponent <= 0) out[m++] = QLatin1Char('0');
  // Integer places beyond the significant digits are padded with '0'. Example: digits "125" with
  // exponent 5 give "12500".
  for (int i = 0; i < exponent; ++i) out[m++] = QLatin1Char(i < n ? digits[i] : '0');
  const int decimals = std::max(0, n - exponent);
  if (decimals > 0) out[m++] = separator;
  for (int i = 0; i < decimals; ++i) {
    const int k = exponent + i;
    // Negative k gives the zeros right after the point. Example: digits "125" with exponent -1
    // give "0.0125".
    out[m++] = QLatin1Char(k >= 0 && k < n ? digits[k] : '0');
  }
  text = QString(out, m);
  return true;
}

QString GeneralText(double value, int precision, int expDigits, const TFormatSettings& fs) {
  // A precision outside 1 to 18 falls back to 15 significant digits.
  if (precision <= 0 || precision > 18) precision = 15;
  if (QString fixed; FixedGeneralText(value, precision, fs.DecimalSeparator, fixed)) return fixed;
  const Decimal d = ToDecimal(value, precision);
  if (d.digits.isEmpty()) return QStringLiteral("0");
  // Example: 1e20 at precision 15 has exponent 21, so it is written "1E20", with trailing zeros
  // and the plus sign trimmed and expDigits as the minimum exponent width.
  if (d.exponent > precision || d.exponent < -3) return ScientificText(d, precision, expDigits, true, fs);
  QString intPart, fracPart;
  FixedParts(d, std::max(0, int(d.digits.size()) - d.exponent), intPart, fracPart);
  QString text = fracPart.isEmpty() ? intPart : intPart + fs.DecimalSeparator + fracPart;
  return d.negative ? QLatin1Char('-') + text : text;
}

QString FixedText(double value, int precision, int digits, bool thousands, const TFormatSettings& fs) {
  if (precision <= 0 || precision > 18) precision = 15;
  // digits is the number of decimals, clamped to 0 to 18.
  digits = std::clamp(digits, 0, 18);
  const Decimal d = ToFixedDecimal(value, precision, digits);
  // When the integer part needs more than precision digits, the value is written in exponent form
  // instead.
  if (d.exponent > precision) return ScientificText(d, precision, 0, true, fs);
  QString intPart, fracPart;
  FixedParts(d, digits, intPart, fracPart);
  if (thousands) intPart = GroupThousands(intPart, fs.ThousandSeparator);
  QString text = fracPart.isEmpty() ? intPart : intPart + fs.DecimalSeparator + fracPart;
  // The sign is added after grouping, so no separator can stand next to the '-'. A negative value
  // that rounds to zero has lost its flag in RoundDecimal and prints unsigned, e.g. "0.00".
  return d.negative ? QLatin1Char('-') + text : text;
}

// The currency string always follows the number after a space, with the minus sign left in front:
// "-12.50" becomes "-12.50 " plus the currency string.
QString CurrencyText(const QString& number, const TFormatSettings& fs) {
  if (number.startsWith(QLatin1Char('-')))
    return QLatin1Char('-') + number.mid(1) + QLatin1Char(' ') + fs.CurrencyString;
  return number + QLatin1Char(' ') + fs.CurrencyString;
}

}  // namespace

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
  // NaN and infinities give "NAN", "INF" or "-INF" whatever the format.
  if (!std::isfinite(value)) return SpecialValue(value);
  switch (format) {
    case ffGeneral: return GeneralText(value, precision, digits, fs);
    case ffExponent:
      if (precision <= 0 || precision > 18) precision = 15;
      // In exponent form, digits is the minimum exponent width, clamped to 0 to 4, and zeros and
      // the '+' sign are kept. Example: 1234.5 at precision 4 with digits 2 rounds to "1235" and
      // prints "1.235E+03".
      return ScientificText(ToDecimal(value, precision), precision, std::clamp(digits, 0, 4), false, fs);
    case ffFixed: return FixedText(value, precision, digits, false, fs);
    case ffNumber: return FixedText(value, precision, digits, true, fs);
    case ffCurrency: return CurrencyText(FixedText(value, precision, digits, true, fs), fs);
  }
  // Reached only by a format value outside the enumerators handled above.
  return QString();
}

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
  return FloatToStrF(value, format, precision, digits, FormatSettings());
}

// General format with 15 significant digits and no minimum exponent width.
QString FloatToStr(double value, const TFormatSettings& fs) { return FloatToStrF(value, ffGeneral, 15, 0, fs); }

QString FloatToStr(double value) { return FloatToStr(value, FormatSettings()); }

// ---- picture format -----------------------------------------------------------------------

namespace {

// Splits at each ';' outside single or double quotes; the quotes stay in the sections. A quote is
// closed only by the same character, and an unterminated one runs to the end. Example:
// "0.00;(0.00);'zero'" gives three sections.
QStringList SplitSections(const QString& format) {
  QStringList sections;
  QString current;
  QChar quote;
  for (QChar c : format) {
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      quote = c;
    } else if (c == QLatin1Char(';')) {
      sections << current;
      current.clear();
      continue;
    }
    current += c;
  }
  sections << current;
  return sections;
}

// Example: "#,##0.0#" gives four integer placeholders, minInt 1, minDec 1, maxDec 2 and thousands
// set.
struct Picture {
  int intPlaceholders = 0;
  // Example: "#0#0" gives minInt 3, counting from the first '0'.
  int minInt = 0;  // '0' placeholders from the first one up to the point
  int minDec = 0;  // up to the last '0' after the point
  int maxDec = 0;
  bool thousands = false;
  bool scientific = false;
  bool expPlus = false;
  // The number of '0's after E+ or E-, used as the minimum exponent width.
  int expDigits = 0;
};

// Quoted text is skipped. Once the exponent marker is seen, only its '0's are counted and the rest
// is ignored. A comma before the point turns on grouping wherever it stands; a comma after the
// point is ignored.
Picture AnalysePicture(const QString& section) {
  Picture p;
  bool afterPoint = false;
  bool firstZeroSeen = false;
  QChar quote;
  for (int i = 0; i < section.size(); ++i) {
    const QChar c = section.at(i);
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
      continue;
    }
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      quote = c;
    } else if (p.scientific) {
      if (c == QLatin1Char('0')) ++p.expDigits;
    } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
      if (afterPoint) {
        ++p.maxDec;
        if (c == QLatin1Char('0')) p.minDec = p.maxDec;
      } else {
        ++p.intPlaceholders;
        if (c == QLatin1Char('0')) firstZeroSeen = true;
        if (firstZeroSeen) ++p.minInt;
      }
    } else if (c == QLatin1Char('.')) {
      afterPoint = true;
    } else if (c == QLatin1Char(',')) {
      if (!afterPoint) p.thousands = true;
    } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < section.size() &&
               (section.at(i + 1) == QLatin1Char('+') || section.at(i + 1) == QLatin1Char('-'))) {
      p.scientific = true;
      p.expPlus = section.at(i + 1) == QLatin1Char('+');
      ++i;
    }
  }
  return p;
}

// Emits the section with the integer digits at the first integer placeholder, fraction digits
// at the placeholders after the point and the literals where they stand.
QString ApplyPicture(const QString& section, const Picture& p, const QString& intText, const QString& fracText,
                     const QString& expText, const TFormatSettings& fs) {
  QString out;
  bool intDone = false, afterPoint = false, inExponent = false;
  int fracIndex = 0;
  QChar quote;
  for (int i = 0; i < section.size(); ++i) {
    const QChar c = section.at(i);
    if (!quote.isNull()) {
      if (c == quote)
        quote = QChar();
      else
        out += c;
      continue;
    }
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      quote = c;
    } else if (inExponent) {
      // The exponent digits are already in expText, so the '0's there are consumed. Characters
      // other than '0' there are copied as they stand.
      if (c != QLatin1Char('0')) out += c;
    } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
      if (afterPoint) {
        if (fracIndex < fracText.size()) out += fracText.at(fracIndex++);
      } else if (!intDone) {
        out += intText;
        intDone = true;
      }
    } else if (c == QLatin1Char('.')) {
      // A picture without integer placeholders still gets its integer digits, at the point.
      if (!intDone) {
        out += intText;
        intDone = true;
      }
      // The decimal separator appears only when fraction digits remain, so "#.##" prints 2 rather
      // than "2.".
      if (!afterPoint && !fracText.isEmpty()) out += fs.DecimalSeparator;
      afterPoint = true;
    } else if (c == QLatin1Char(',')) {
      // thousands marker, applied to the digits already
    } else if (p.scientific && (c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < section.size() &&
               (section.at(i + 1) == QLatin1Char('+') || section.at(i + 1) == QLatin1Char('-'))) {
      // The marker letter is kept as written and followed by expText, which holds the exponent
      // sign and digits.
      out += c + expText;
      inExponent = true;
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

QString FormatSection(const QString& section, double value, const TFormatSettings& fs, bool& isZero) {
  const Picture p = AnalysePicture(section);
  QString intPart, fracPart, expText;
  Decimal d;
  if (p.scientific) {
    // Significant digits are the integer placeholders, at least one, plus the maximum decimals,
    // capped at 18; ToDecimal clamps further to 17.
    const int precision = std::clamp(std::max(1, p.intPlaceholders) + p.maxDec, 1, 18);
    d = ToDecimal(value, precision);
    const int intDigits = std::max(1, p.intPlaceholders);
    // The exponent is chosen so that intDigits digits stand before the point. Example: "00.0E+0"
    // on 1234.5 rounds to "123" with exponent 4, giving integer "12", fraction "3", exponent 2 and
    // the text "12.3E+2".
    const int exponent = d.digits.isEmpty() ? 0 : d.exponent - intDigits;
    for (int i = 0; i < intDigits; ++i) intPart += DigitAt(d, i);
    while (intPart.size() > std::max(1, p.minInt) && intPart.startsWith(QLatin1Char('0'))) intPart.remove(0, 1);
    for (int i = 0; i < p.maxDec; ++i) fracPart += DigitAt(d, intDigits + i);
    const QString digits = QString::number(std::abs(exponent)).rightJustified(p.expDigits, QLatin1Char('0'));
    expText = exponent < 0 ? QLatin1Char('-') + digits : (p.expPlus ? QLatin1Char('+') + digits : digits);
  } else {
    // Rounds to 15 significant digits, then to the picture's maximum decimals.
    d = ToFixedDecimal(value, 15, p.maxDec);
    FixedParts(d, p.maxDec, intPart, fracPart);
    // The "0" from FixedParts is dropped so that a '#'-only integer part shows nothing. Padding to
    // minInt then restores the required zeros. Example: "#.##" on 0.5 gives ".5"; "0.00" gives
    // "0.50".
    if (intPart == QLatin1String("0")) intPart.clear();
    intPart = intPart.rightJustified(p.minInt, QLatin1Char('0'));
    if (p.thousands) intPart = GroupThousands(intPart, fs.ThousandSeparator);
  }
  while (fracPart.size() > p.minDec && fracPart.endsWith(QLatin1Char('0'))) fracPart.chop(1);
  // Zero after rounding, so a caller can leave out the minus sign of a negative value that prints
  // as zero.
  isZero = d.digits.isEmpty();
  return ApplyPicture(section, p, intPart, fracPart, expText, fs);
}

}  // namespace

QString FormatFloat(const QString& format, double value, const TFormatSettings& fs) {
  if (!std::isfinite(value)) return SpecialValue(value);
  // An empty format gives the FloatToStr text.
  if (format.isEmpty()) return FloatToStr(value, fs);
  const QStringList sections = SplitSections(format);
  // A non-empty second section formats the magnitude with no sign added; the section's literals
  // carry any marking. Example: "0.00;(0.00)" on -1.5 gives "(1.50)".
  if (value < 0 && sections.size() > 1 && !sections.at(1).isEmpty()) {
    bool zero = false;
    return FormatSection(sections.at(1), -value, fs, zero);
  }
  // Only an exact zero, including -0.0, selects the third section. A value that merely rounds to
  // zero uses the first.
  if (value == 0 && sections.size() > 2 && !sections.at(2).isEmpty()) {
    bool zero = false;
    return FormatSection(sections.at(2), 0, fs, zero);
  }
  bool zero = false;
  const QString text = FormatSection(sections.at(0), std::fabs(value), fs, zero);
  // The first section gets the magnitude, and '-' is put in front unless rounding made the value
  // zero.
  return value < 0 && !zero ? QLatin1Char('-') + text : text;
}

QString FormatFloat(const QString& format, double value) { return FormatFloat(format, value, FormatSettings()); }

// ---- integers -----------------------------------------------------------------------------

namespace {

// The message comes from the Texto table, with the offending text in place of %1.
QString InvalidInteger(const QString& s) { return Texto(TTexto::NoEsEntero).arg(s); }

// Accepts leading spaces, an optional sign, an optional '$', "0x" or "0X" hex prefix and then only
// digits of the base. Trailing characters, including blanks, fail the parse, and so do a text with
// no digits and an overflow.
bool ParseInt64(const QString& s, qint64 limitPositive, qint64 limitNegative, qint64& value) {
  int i = 0;
  const int n = s.size();
  while (i < n && s.at(i) == QLatin1Char(' ')) ++i;
  bool negative = false;
  if (i < n && (s.at(i) == QLatin1Char('-') || s.at(i) == QLatin1Char('+'))) {
    negative = s.at(i) == QLatin1Char('-');
    ++i;
  }
  int base = 10;
  if (i < n && s.at(i) == QLatin1Char('$')) {
    base = 16;
    ++i;
  } else if (i + 1 < n && s.at(i) == QLatin1Char('0') &&
             (s.at(i + 1) == QLatin1Char('x') || s.at(i + 1) == QLatin1Char('X'))) {
    base = 16;
    i += 2;
  }
  if (i >= n) return false;
  quint64 acc = 0;
  // Hexadecimal text may spell the full unsigned range (the two's complement form).
  const quint64 limit = base == 16
                            ? (limitPositive == std::numeric_limits<qint64>::max() ? std::numeric_limits<quint64>::max()
                                                                                   : quint64(0xFFFFFFFFu))
                            : (negative ? quint64(-(limitNegative + 1)) + 1 : quint64(limitPositive));
  for (; i < n; ++i) {
    // Only ASCII digits are accepted, plus the letters a to f in either case for hexadecimal.
    const int digit = QChar(s.at(i)).isDigit() && s.at(i).unicode() < 128 ? s.at(i).unicode() - '0'
                      : base == 16 && s.at(i).toLower() >= QLatin1Char('a') && s.at(i).toLower() <= QLatin1Char('f')
                          ? s.at(i).toLower().unicode() - 'a' + 10
                          : -1;
    if (digit < 0 || digit >= base) return false;
    // The test keeps acc * base + digit within limit without computing an overflowing product.
    if (acc > (limit - quint64(digit)) / quint64(base)) return false;
    acc = acc * quint64(base) + quint64(digit);
  }
  // In the 32-bit case, hex text is read as a signed 32-bit value, so "$FFFFFFFF" gives -1.
  if (base == 16 && limit == quint64(0xFFFFFFFFu)) acc = quint64(qint64(qint32(quint32(acc))));
  // Negation goes through unsigned arithmetic, so "-9223372036854775808" gives the 64-bit minimum
  // without overflow.
  value = negative ? qint64(quint64(0) - acc) : qint64(acc);
  return true;
}

}  // namespace

bool TryStrToInt64(const QString& s, qint64& value) {
  return ParseInt64(s, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(), value);
}

bool TryStrToInt(const QString& s, int& value) {
  qint64 v = 0;
  // The limits of int are passed, so decimal text out of the int range fails here.
  if (!ParseInt64(s, std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), v)) return false;
  value = int(v);
  return true;
}

int StrToInt(const QString& s) {
  int value = 0;
  // Raises EConvertError with the localised message instead of returning a flag.
  if (!TryStrToInt(s, value)) throw EConvertError(InvalidInteger(s));
  return value;
}

qint64 StrToInt64(const QString& s) {
  qint64 value = 0;
  if (!TryStrToInt64(s, value)) throw EConvertError(InvalidInteger(s));
  return value;
}

// Any text that does not parse gives def.
int StrToIntDef(const QString& s, int def) {
  int value = 0;
  return TryStrToInt(s, value) ? value : def;
}

qint64 StrToInt64Def(const QString& s, qint64 def) {
  qint64 value = 0;
  return TryStrToInt64(s, value) ? value : def;
}

QString IntToStr(qint64 value) { return QString::number(value); }

// The value is taken as unsigned 64 bits, so -1 gives "FFFFFFFFFFFFFFFF". digits is a minimum
// width and never cuts digits.
QString IntToHex(qint64 value, int digits) {
  return QString::number(quint64(value), 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

// ---- floats and currency ------------------------------------------------------------------

namespace {

// The message comes from the Texto table, with the offending text in place of %1.
QString InvalidFloat(const QString& s) { return Texto(TTexto::NoEsNumero).arg(s); }

// Checks the shape [blanks][sign]digits[sep digits][E[sign]digits][blanks] and answers the
// text in C form ("." as point), or an empty text when it does not fit.
QString NormalisedNumber(const QString& s, QChar decimalSeparator) {
  const QString t = s.trimmed();
  QString out;
  int i = 0;
  const int n = t.size();
  if (i < n && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-'))) out += t.at(i++);
  int digits = 0;
  while (i < n && t.at(i).isDigit() && t.at(i).unicode() < 128) {
    out += t.at(i++);
    ++digits;
  }
  if (i < n && t.at(i) == decimalSeparator) {
    out += QLatin1Char('.');
    ++i;
    while (i < n && t.at(i).isDigit() && t.at(i).unicode() < 128) {
      out += t.at(i++);
      ++digits;
    }
  }
  if (digits == 0) return QString();
  if (i < n && (t.at(i) == QLatin1Char('e') || t.at(i) == QLatin1Char('E'))) {
    out += QLatin1Char('e');
    ++i;
    if (i < n && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-'))) out += t.at(i++);
    int expDigits = 0;
    while (i < n && t.at(i).isDigit() && t.at(i).unicode() < 128) {
      out += t.at(i++);
      ++expDigits;
    }
    // An exponent marker without digits makes the whole text invalid.
    if (expDigits == 0) return QString();
  }
  // Anything left after the number makes the text invalid.
  return i == n ? out : QString();
}

}  // namespace

bool TryStrToFloat(const QString& s, double& value, const TFormatSettings& fs) {
  const QString text = NormalisedNumber(s, fs.DecimalSeparator);
  if (text.isEmpty()) return false;
  bool ok = false;
  const double v = text.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return false;
  value = v;
  return true;
}

bool TryStrToFloat(const QString& s, double& value) { return TryStrToFloat(s, value, FormatSettings()); }

double StrToFloat(const QString& s, const TFormatSettings& fs) {
  double value = 0;
  if (!TryStrToFloat(s, value, fs)) throw EConvertError(InvalidFloat(s));
  return value;
}

double StrToFloat(const QString& s) { return StrToFloat(s, FormatSettings()); }

double StrToFloatDef(const QString& s, double def) {
  double value = 0;
  return TryStrToFloat(s, value) ? value : def;
}

// Scales by CurrencyScale and rounds to the nearest integer, halves away from zero, through
// std::llround.
Currency DoubleToCurr(double value) { return Currency(std::llround(value * CurrencyScale)); }

double CurrToDouble(Currency value) { return double(value) / CurrencyScale; }

namespace {

// Reads the stored integer as having four implied decimals. The magnitude is taken by unsigned
// negation, so the most negative value works too. Rounding to fewer decimals divides by 10^(4 -
// decimals) after adding half the divisor. Example: 123456 with 2 decimals gives (123456 + 50) /
// 100 = 1235, printed "12.35". The sign is shown only when the rounded magnitude is not zero.
QString CurrencyDigits(Currency value, int decimals, bool trimZeros, bool thousands, const TFormatSettings& fs) {
  const bool negative = value < 0;
  quint64 abs = negative ? quint64(0) - quint64(value) : quint64(value);
  decimals = std::clamp(decimals, 0, 4);
  quint64 divisor = 1;
  for (int i = decimals; i < 4; ++i) divisor *= 10;
  if (divisor > 1) {  // round half away from zero to the wanted decimals
    abs = (abs + divisor / 2) / divisor;
  }
  quint64 unit = 1;
  for (int i = 0; i < decimals; ++i) unit *= 10;
  QString intPart = QString::number(abs / unit);
  QString fracPart = decimals > 0 ? QString::number(abs % unit).rightJustified(decimals, QLatin1Char('0')) : QString();
  if (trimZeros)
    while (fracPart.endsWith(QLatin1Char('0'))) fracPart.chop(1);
  if (thousands) intPart = GroupThousands(intPart, fs.ThousandSeparator);
  QString text = fracPart.isEmpty() ? intPart : intPart + fs.DecimalSeparator + fracPart;
  return negative && abs != 0 ? QLatin1Char('-') + text : text;
}

}  // namespace

// All four decimals with trailing zeros trimmed and no grouping: 125000 prints as "12.5".
QString CurrToStr(Currency value, const TFormatSettings& fs) { return CurrencyDigits(value, 4, true, false, fs); }

QString CurrToStr(Currency value) { return CurrToStr(value, FormatSettings()); }

// Always uses the shared settings. ffGeneral trims zeros; the fixed forms keep exactly digits
// decimals, clamped to 0 to 4.
QString CurrToStrF(Currency value, TFloatFormat format, int digits) {
  const TFormatSettings& fs = FormatSettings();
  switch (format) {
    case ffGeneral: return CurrToStr(value, fs);
    case ffFixed: return CurrencyDigits(value, digits, false, false, fs);
    case ffNumber: return CurrencyDigits(value, digits, false, true, fs);
    case ffCurrency: return CurrencyText(CurrencyDigits(value, digits, false, true, fs), fs);
    // The exponent form goes through the double value, with digits as the minimum exponent width.
    case ffExponent: return FloatToStrF(CurrToDouble(value), ffExponent, 19, digits, fs);
  }
  return QString();
}

bool TryStrToCurr(const QString& s, Currency& value, const TFormatSettings& fs) {
  const QString text = NormalisedNumber(s, fs.DecimalSeparator);
  if (text.isEmpty()) return false;
  // Texts with an exponent go through a double. The negated comparison rejects NaN as well as
  // magnitudes at or above the bound.
  if (text.contains(QLatin1Char('e'))) {
    const double v = text.toDouble();
    if (!(std::fabs(v) < 922337203685477.0)) return false;
    value = DoubleToCurr(v);
    return true;
  }
  // Exact decimal reading, rounded half to even at the fourth decimal.
  const bool negative = text.startsWith(QLatin1Char('-'));
  // mid(true) skips exactly one sign character.
  const QString body = text.mid(text.at(0) == QLatin1Char('-') || text.at(0) == QLatin1Char('+'));
  const int point = body.indexOf(QLatin1Char('.'));
  const QString intPart = point < 0 ? body : body.left(point);
  const QString fracPart = point < 0 ? QString() : body.mid(point + 1);
  quint64 acc = 0;
  const quint64 max = quint64(std::numeric_limits<qint64>::max());
  // Integer digits and the first four fraction digits, padded with zeros, form one integer in
  // units of the fourth decimal. Example: "12.5" gives "125000". The loop rejects values above the
  // signed 64-bit maximum.
  const QString scaled = intPart + fracPart.left(4).leftJustified(4, QLatin1Char('0'));
  for (QChar c : scaled) {
    const quint64 digit = quint64(c.unicode() - '0');
    if (acc > (max - digit) / 10) return false;
    acc = acc * 10 + digit;
  }
  const QString rest = fracPart.mid(4);
  if (!rest.isEmpty()) {
    const int first = rest.at(0).unicode() - '0';
    bool nonZeroAfter = false;
    for (QChar c : rest.mid(1)) nonZeroAfter = nonZeroAfter || c != QLatin1Char('0');
    const bool beyondHalf = first > 5 || (first == 5 && nonZeroAfter);
    // Half to even: more than half rounds up, and an exact half rounds up only when the kept value
    // is odd. Example: "0.12345" stays 1234, while "0.12355" becomes 1236.
    if (beyondHalf || (first == 5 && (acc & 1))) {
      if (acc == max) return false;
      ++acc;
    }
  }
  value = negative ? -qint64(acc) : qint64(acc);
  return true;
}

bool TryStrToCurr(const QString& s, Currency& value) { return TryStrToCurr(s, value, FormatSettings()); }

Currency StrToCurr(const QString& s, const TFormatSettings& fs) {
  Currency value = 0;
  if (!TryStrToCurr(s, value, fs)) throw EConvertError(InvalidFloat(s));
  return value;
}

Currency StrToCurr(const QString& s) { return StrToCurr(s, FormatSettings()); }

// ---- booleans -----------------------------------------------------------------------------

QString BoolToStr(bool value, bool useBoolStrs) {
  if (useBoolStrs) return value ? QStringLiteral("True") : QStringLiteral("False");
  // The numeric form writes true as "-1".
  return value ? QStringLiteral("-1") : QStringLiteral("0");
}

bool TryStrToBool(const QString& s, bool& value) {
  // "True" and "False" are matched case-insensitively after trimming. Any other text must be a
  // number under the shared settings, and every non-zero number reads as true, e.g. "2" but not
  // "0.0".
  const QString t = s.trimmed();
  if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
    value = true;
    return true;
  }
  if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
    value = false;
    return true;
  }
  double number = 0;
  if (!TryStrToFloat(t, number)) return false;
  value = number != 0;
  return true;
}

bool StrToBool(const QString& s) {
  bool value = false;
  if (!TryStrToBool(s, value)) throw EConvertError(Texto(TTexto::NoEsBooleano).arg(s));
  return value;
}

// ---- text ---------------------------------------------------------------------------------

int DecodeUtf8(const QByteArray& text, qsizetype i, char32_t& code) {
  const auto byte = [&](qsizetype k) { return static_cast<unsigned char>(text.at(k)); };
  const unsigned char lead = byte(i);
  int length;
  char32_t minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (int k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

QString Trim(const QString& s) {
  // Everything up to U+0020 counts as blank, control characters included. Unlike QString::trimmed,
  // Unicode spaces are kept. An all-blank text gives an empty result.
  int first = 0, last = int(s.size()) - 1;
  while (first <= last && s.at(first).unicode() <= ' ') ++first;
  while (last >= first && s.at(last).unicode() <= ' ') --last;
  return s.mid(first, last - first + 1);
}

QString TrimLeft(const QString& s) {
  int first = 0;
  while (first < s.size() && s.at(first).unicode() <= ' ') ++first;
  return s.mid(first);
}

QString TrimRight(const QString& s) {
  int last = int(s.size()) - 1;
  while (last >= 0 && s.at(last).unicode() <= ' ') --last;
  return s.left(last + 1);
}

// Only ASCII letters change; other letters pass unchanged. AnsiUpperCase below folds all of
// Unicode through Qt.
QString UpperCase(const QString& s) {
  QString out = s;
  for (QChar& c : out)
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 32);
  return out;
}

QString LowerCase(const QString& s) {
  QString out = s;
  for (QChar& c : out)
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 32);
  return out;
}

QString AnsiUpperCase(const QString& s) { return s.toUpper(); }

QString AnsiLowerCase(const QString& s) { return s.toLower(); }

// The result is Qt's signed difference, not normalised to -1, 0 or 1.
int CompareStr(const QString& a, const QString& b) { return a.compare(b, Qt::CaseSensitive); }

// Compares as UpperCase(a) with UpperCase(b), without making either.
int CompareText(const QString& a, const QString& b) {
  // Only ASCII letters are folded. Code units are compared one by one with results -1, 0 or 1, and
  // a proper prefix sorts first.
  const auto upper = [](QChar c) { return c >= u'a' && c <= u'z' ? char16_t(c.unicode() - 32) : c.unicode(); };
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t x = upper(a[i]), y = upper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// The size test settles texts of different length before any character is compared.
bool SameText(const QString& a, const QString& b) { return a.size() == b.size() && CompareText(a, b) == 0; }

// Uses the platform's locale collation, so the order may differ between systems.
int AnsiCompareStr(const QString& a, const QString& b) { return QString::localeAwareCompare(a, b); }

int AnsiCompareText(const QString& a, const QString& b) {
  return QString::localeAwareCompare(a.toLower(), b.toLower());
}

// Uses Qt's Unicode case folding, not a locale.
bool AnsiSameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Doubles every quote character and wraps the text: "it's" becomes "'it''s'".
QString AnsiQuotedStr(const QString& s, QChar quote) {
  QString doubled = s;
  doubled.replace(quote, QString(2, quote));
  return quote + doubled + quote;
}

QString QuotedStr(const QString& s) { return AnsiQuotedStr(s, QLatin1Char('\'')); }

// Text that does not start with the quote is returned unchanged. Doubled quotes become single ones
// until the first lone quote, and whatever follows it is ignored. Without a closing quote the
// original text is returned. Example: "'it''s' more" gives "it's".
QString AnsiDequotedStr(const QString& s, QChar quote) {
  if (s.isEmpty() || s.at(0) != quote) return s;
  QString out;
  int i = 1;
  for (; i < s.size(); ++i) {
    if (s.at(i) == quote) {
      if (i + 1 < s.size() && s.at(i + 1) == quote) {
        out += quote;
        ++i;
      } else {
        return out;
      }
    } else {
      out += s.at(i);
    }
  }
  return s;  // no closing quote
}

// Positions are 1-based in both directions: indexOf's -1 becomes 0 for "not found". An empty sub
// or an offset below 1 also gives 0.
int Pos(const QString& sub, const QString& s, int offset) {
  if (sub.isEmpty() || offset < 1) return 0;
  return int(s.indexOf(sub, offset - 1)) + 1;
}

// index is 1-based and values below 1 count as 1. A count past the end is cut short by mid, and an
// index past the end gives an empty text.
QString Copy(const QString& s, int index, int count) {
  if (index < 1) index = 1;
  if (count <= 0 || index > s.size()) return QString();
  return s.mid(index - 1, count);
}

QString StringOfChar(QChar c, int count) { return count > 0 ? QString(count, c) : QString(); }

// An empty pattern leaves s unchanged. Without rfReplaceAll only the first match is replaced; with
// it, every match that does not overlap an earlier one.
QString StringReplace(const QString& s, const QString& oldPattern, const QString& newPattern, int flags) {
  if (oldPattern.isEmpty()) return s;
  const Qt::CaseSensitivity cs = flags & rfIgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
  if (flags & rfReplaceAll) {
    QString out = s;
    return out.replace(oldPattern, newPattern, cs);
  }
  const int at = int(s.indexOf(oldPattern, 0, cs));
  if (at < 0) return s;
  return s.left(at) + newPattern + s.mid(at + oldPattern.size());
}

// A valid identifier starts with an ASCII letter or underscore and continues with those or ASCII
// digits. Dots are not allowed.
bool IsValidIdent(const QString& s) {
  if (s.isEmpty()) return false;
  for (int i = 0; i < s.size(); ++i) {
    const ushort c = s.at(i).unicode();
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

}  // namespace ov

// ---- Format -------------------------------------------------------------------------------

namespace ov {

namespace {

// Every type other than the 64-bit ones, with Long and ULong grouped among them, counts as 32-bit.
// The 'u' and 'x' directives use this to decide how many bits a negative value shows.
bool Is32Bit(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong: return false;
    default: return true;
  }
}

// Walks the format once, copying literal text, turning "%%" into '%' and expanding each
// "%[index:][-][width][.prec]type" directive. Arguments are consumed in order through next_, and
// an index moves next_ so later directives continue from there. Any error throws EConvertError.
// The members are references, so the format, arguments and settings must outlive Run.
class Formatter {
 public:
  // The largest width or precision a directive may ask for.
  static constexpr int kMaxWidth = 4096;

  Formatter(const QString& fmt, const QVariantList& args, const TFormatSettings& fs)
      : fmt_(fmt), args_(args), fs_(fs) {}

  QString Run() {
    QString out;
    int i = 0;
    const int n = fmt_.size();
    while (i < n) {
      const QChar c = fmt_.at(i++);
      if (c != QLatin1Char('%')) {
        out += c;
        continue;
      }
      if (i < n && fmt_.at(i) == QLatin1Char('%')) {
        out += QLatin1Char('%');
        ++i;
        continue;
      }
      out += Directive(i);
    }
    return out;
  }

 private:
  [[noreturn]] void Fail() const {
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(fmt_));
  }

  // The digits at i as a number that stops growing above kMaxWidth; -1 when there are none.
  int Digits(int& i) const {
    // The value saturates at kMaxWidth + 1, so a long run of digits cannot overflow and is still
    // rejected by Number.
    int value = -1;
    for (; i < fmt_.size() && fmt_.at(i).isDigit(); ++i)
      value = std::min((value < 0 ? 0 : value * 10) + fmt_.at(i).digitValue(), kMaxWidth + 1);
    return value;
  }

  // A width or precision: digits or '*' at i; -1 when neither. Above kMaxWidth it fails.
  int Number(int& i) {
    // '*' takes the width or precision from the next argument, which must be an integer. Values
    // above kMaxWidth fail. Negative ones pass, limited to the int range, and then cause no
    // padding.
    qint64 value = -1;
    if (i < fmt_.size() && fmt_.at(i) == QLatin1Char('*')) {
      ++i;
      const QVariant v = Next();
      if (!VarIsInteger(v)) Fail();
      value = v.toLongLong();
    } else {
      value = Digits(i);
    }
    if (value > kMaxWidth) Fail();
    return int(std::max<qint64>(value, std::numeric_limits<int>::min()));
  }

  QVariant Next() {
    // Fails when the arguments run out, including after an index past the end.
    if (next_ >= args_.size()) Fail();
    return args_.at(next_++);
  }

  QString Directive(int& i) {
    const int start = i;
    // Digits followed by ':' are an argument index. Otherwise the position is reset so the same
    // digits are read again as the width.
    const int index = Digits(i);
    if (index >= 0 && i < fmt_.size() && fmt_.at(i) == QLatin1Char(':')) {
      ++i;
      next_ = index;
    } else {
      i = start;  // not an index: read again as width
    }
    bool left = false;
    if (i < fmt_.size() && fmt_.at(i) == QLatin1Char('-')) {
      left = true;
      ++i;
    }
    const int width = Number(i);
    int prec = -1;
    if (i < fmt_.size() && fmt_.at(i) == QLatin1Char('.')) {
      ++i;
      // A point without a number gives precision 0, so "%.f" prints no decimals; a negative '*'
      // precision also becomes 0.
      prec = std::max(0, Number(i));
    }
    if (i >= fmt_.size()) Fail();
    // Type letters are case-insensitive.
    const QChar type = fmt_.at(i++).toLower();
    QString text = Convert(type, Next(), prec);
    // Spaces pad the text up to width on the chosen side; longer text is never cut.
    if (width > text.size())
      text = left ? text.leftJustified(width, QLatin1Char(' ')) : text.rightJustified(width, QLatin1Char(' '));
    return text;
  }

  QString Convert(QChar type, const QVariant& v, int prec) {
    switch (type.unicode()) {
      case 'd':
      case 'u': {
        if (!VarIsInteger(v)) Fail();
        const qint64 value = v.toLongLong();
        // The magnitude comes from unsigned negation, so the most negative value prints correctly.
        // For 'd' the minus goes before the zero padding: "%.5d" on -42 gives "-00042".
        const quint64 abs = value < 0 ? quint64(0) - quint64(value) : quint64(value);
        QString digits = QString::number(abs);
        if (type == QLatin1Char('u') && value < 0)
          digits = QString::number(Is32Bit(v) ? quint64(quint32(value)) : quint64(value));
        if (prec > digits.size()) digits = digits.rightJustified(prec, QLatin1Char('0'));
        return type == QLatin1Char('d') && value < 0 ? QLatin1Char('-') + digits : digits;
      }
      case 'x': {
        if (!VarIsInteger(v)) Fail();
        const qint64 value = v.toLongLong();
        // Negative values print as their two's complement bits, e.g. "FFFFFFFF" for -1 as an int.
        // prec is the minimum digit count.
        const quint64 bits = Is32Bit(v) ? quint64(quint32(value)) : quint64(value);
        return QString::number(bits, 16).toUpper().rightJustified(std::max(prec, 0), QLatin1Char('0'));
      }
      case 'p': {
        if (!VarIsInteger(v)) Fail();
        // Always sixteen upper-case hex digits.
        return QString::number(v.toULongLong(), 16).toUpper().rightJustified(16, QLatin1Char('0'));
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm': {
        // Integer arguments are accepted too and converted to double.
        if (!VarIsFloat(v) && !VarIsInteger(v)) Fail();
        return FloatDirective(type, v.toDouble(), prec);
      }
      case 's': {
        if (!VarIsText(v)) Fail();
        const QString text = v.toString();
        // The precision truncates the text to at most prec characters.
        return prec >= 0 ? text.left(prec) : text;
      }
      default: Fail();
    }
  }

  QString FloatDirective(QChar type, double value, int prec) {
    switch (type.unicode()) {
      // prec is the number of significant digits, 15 by default. The exponent has at least three
      // digits and a sign: "%.3e" on 1234.5 gives "1.23E+003".
      case 'e': return FloatToStrF(value, ffExponent, prec < 0 ? 15 : prec, 3, fs_);
      // prec is the number of decimals, 2 by default, at 15 significant digits. 'n' adds thousands
      // grouping, and 'm' defaults to CurrencyDecimals.
      case 'f': return FloatToStrF(value, ffFixed, 15, prec < 0 ? 2 : prec, fs_);
      case 'g': return FloatToStrF(value, ffGeneral, prec < 0 ? 15 : prec, 0, fs_);
      case 'n': return FloatToStrF(value, ffNumber, 15, prec < 0 ? 2 : prec, fs_);
      default: return FloatToStrF(value, ffCurrency, 15, prec < 0 ? fs_.CurrencyDecimals : prec, fs_);
    }
  }

  const QString& fmt_;
  const QVariantList& args_;
  const TFormatSettings& fs_;
  // Index of the next argument to consume; a directive's index overwrites it.
  int next_ = 0;
};

}  // namespace

QString Format(const QString& fmt, const QVariantList& args, const TFormatSettings& fs) {
  // The temporary Formatter lives until Run returns, so its reference members stay valid for the
  // whole call.
  return Formatter(fmt, args, fs).Run();
}

QString Format(const QString& fmt, const QVariantList& args) { return Format(fmt, args, FormatSettings()); }

}  // namespace ov
