/*
 * Provides date and time arithmetic, formatting and parsing for TDateTime, whose whole part is a
 * day count offset from the day number by DateDelta and whose fraction is the time of day.
 * Encoding validates the components and builds that value. Decoding goes through TTimeStamp (a day
 * number plus milliseconds in the day), rounding to whole milliseconds, and uses QDate's Julian
 * day conversion. Formatting tokenizes a format string, compiles the tokens into pieces (expanding
 * the settings' own named formats), and writes those pieces through a TextBuilder; per-thread
 * caches keep compiled formats. Parsing uses Scanner, which reads date parts in the short date
 * format's order and times as h:n:s.z with an optional am/pm marker.
 */
#include "platform/dateutils.h"

#include "platform/exceptions.h"
#include "platform/textos.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace ov {

namespace {

// Julian day of 0001-01-01 minus one: day number = Julian day - this.
constexpr qint64 JulianDayOffset = 1721425;

constexpr int DaysBeforeMonth[2][13] = {{0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
                                        {0, 0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};

// Day count in the proleptic Gregorian calendar with 0001-01-01 as day 1. For example, (1,1,1)
// gives 0 + 0 + 1 = 1, and (2,1,1) gives 365 + 0 + 1 = 366. The month must already be 1..12,
// because it indexes the table directly.
int DayNumber(int year, int month, int day) {
  const int y = year - 1;
  return y * 365 + y / 4 - y / 100 + y / 400 + DaysBeforeMonth[IsLeapYear(year)][month] + day;
}

}  // namespace

// Every fourth year is a leap year, except centuries that are not divisible by 400: 1900 is not a
// leap year, 2000 is.
bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInAMonth(int year, int month) {
  static constexpr int days[] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // An invalid month has 0 days, so IsValidDate rejects every day in it.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month];
}

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInAMonth(year, month);
}

bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
  if (!IsValidDate(year, month, day)) return false;
  date = DayNumber(year, month, day) - DateDelta;
  return true;
}

TDateTime EncodeDate(qint64 year, int month, int day) {
  TDateTime date = 0;
  // The year is checked as qint64 before narrowing, so years computed in IncMonth raise instead of
  // wrapping.
  if (year < 1 || year > 9999 || !TryEncodeDate(int(year), month, day, date))
    throw EConvertError(Texto(TTexto::FechaNoValida));
  return date;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& time) {
  if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999) return false;
  // Milliseconds since midnight as a fraction of a day, which is always below 1.
  time = double((hour * 3600 + min * 60 + sec) * MSecsPerSec + msec) / MSecsPerDay;
  return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  TDateTime time = 0;
  if (!TryEncodeTime(hour, min, sec, msec, time)) throw EConvertError(Texto(TTexto::HoraNoValida));
  return time;
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
  // Only the time's fractional part is used, without its sign. For negative dates it is
  // subtracted, so that it still measures the distance from the day's whole part; for example,
  // date -1 with time 0.25 gives -1.25.
  const TDateTime t = std::fabs(time - std::trunc(time));
  return date < 0 ? std::trunc(date) - t : std::trunc(date) + t;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec) {
  return ComposeDateTime(EncodeDate(year, month, day), EncodeTime(hour, min, sec, msec));
}

TTimeStamp DateTimeToTimeStamp(TDateTime dt) {
  // Rounds to whole milliseconds. Date uses truncating division and Time the absolute remainder,
  // so -1.25 becomes day DateDelta - 1 at a quarter of a day, matching ComposeDateTime's
  // convention.
  const qint64 msecs = std::llround(dt * MSecsPerDay);
  TTimeStamp ts;
  ts.Date = int(DateDelta + msecs / MSecsPerDay);
  ts.Time = int(std::llabs(msecs) % MSecsPerDay);
  return ts;
}

TDateTime TimeStampToDateTime(const TTimeStamp& ts) {
  // Only a positive day number and a time within one day are accepted.
  if (ts.Time < 0 || ts.Time >= MSecsPerDay || ts.Date <= 0)
    throw EConvertError(Texto(TTexto::NoEsMarcaTiempo).arg(ts.Date).arg(ts.Time));
  return ComposeDateTime(ts.Date - DateDelta, double(ts.Time) / MSecsPerDay);
}

double TimeStampToMSecs(const TTimeStamp& ts) { return double(ts.Date) * MSecsPerDay + ts.Time; }

TTimeStamp MSecsToTimeStamp(double msecs) {
  TTimeStamp ts;
  const qint64 total = std::llround(msecs);
  // The remainders keep the sign of msecs, so a negative input gives negative fields.
  ts.Date = int(total / MSecsPerDay);
  ts.Time = int(total % MSecsPerDay);
  return ts;
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
  const TTimeStamp ts = DateTimeToTimeStamp(dt);
  // Values before day 1 decode as 0/0/0 rather than as a date.
  if (ts.Date <= 0) {
    year = month = day = 0;
    return;
  }
  // Day number to Julian day through the offset, then QDate does the calendar split.
  const QDate d = QDate::fromJulianDay(ts.Date + JulianDayOffset);
  year = d.year();
  month = d.month();
  day = d.day();
}

void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec) {
  int t = DateTimeToTimeStamp(dt).Time;
  // Splits the milliseconds within the day into hours, minutes, seconds and milliseconds.
  hour = t / 3600000;
  t %= 3600000;
  min = t / 60000;
  t %= 60000;
  sec = t / 1000;
  msec = t % 1000;
}

void DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& min, int& sec, int& msec) {
  DecodeDate(dt, year, month, day);
  DecodeTime(dt, hour, min, sec, msec);
}

bool DecodeDateFully(TDateTime dt, int& year, int& month, int& day, int& dow) {
  DecodeDate(dt, year, month, day);
  dow = DayOfWeek(dt);
  // The answer is whether the decoded year is a leap year; the out parameters carry the date and
  // the weekday.
  return IsLeapYear(year);
}

QDateTime DateTimeToQDateTime(TDateTime dt) {
  int y, m, d, h, n, s, z;
  DecodeDateTime(dt, y, m, d, h, n, s, z);
  // A value before day 1 decodes as 0/0/0, which yields an invalid QDate.
  return QDateTime(QDate(y, m, d), QTime(h, n, s, z));
}

TDateTime QDateTimeToDateTime(const QDateTime& dt) {
  const QDate d = dt.date();
  const QTime t = dt.time();
  return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

QDate DateTimeToQDate(TDateTime dt) {
  int y, m, d;
  DecodeDate(dt, y, m, d);
  return QDate(y, m, d);
}

TDateTime QDateToDateTime(const QDate& d) { return EncodeDate(d.year(), d.month(), d.day()); }

TDateTime Now() { return QDateTimeToDateTime(QDateTime::currentDateTime()); }

TDateTime Date() { return DateOf(Now()); }

TDateTime Time() { return TimeOf(Now()); }

TDateTime DateOf(TDateTime dt) { return DateTimeToTimeStamp(dt).Date - DateDelta; }

TDateTime TimeOf(TDateTime dt) { return double(DateTimeToTimeStamp(dt).Time) / MSecsPerDay; }

// 1..7 from the day number modulo 7. For example, day 1 gives 2 and day 6 gives 7.
int DayOfWeek(TDateTime dt) { return DateTimeToTimeStamp(dt).Date % 7 + 1; }

// In 64 bits, so that no count of months overflows.
TDateTime IncMonth(TDateTime dt, qint64 months) {
  int y, m, d;
  DecodeDate(dt, y, m, d);
  // Works on a single month index, with the count clamped. For example, the 31st of January of a
  // leap year plus 1 gives February, with the day cut to 29.
  const qint64 total = qint64(y) * 12 + (m - 1) + std::clamp<qint64>(months, -120000, 120000);
  // Floor division, so negative totals go to the previous year. For example, total -1 gives year
  // -1 and month 12.
  const qint64 year = total >= 0 ? total / 12 : (total - 11) / 12;
  const int month = int(total - year * 12) + 1;
  // Years out of range keep their day unchanged, since EncodeDate raises for them anyway.
  const int day = year >= 1 && year <= 9999 ? std::min(d, DaysInAMonth(int(year), month)) : d;
  return ComposeDateTime(EncodeDate(year, month, day), TimeOf(dt));
}

TDateTime IncDay(TDateTime dt, int days) { return dt + days; }

// ---- formatting ---------------------------------------------------------------------------

namespace {

// A date-time format parsed: literal texts, directives (a run of count letters c, or one other
// character) and am/pm markers.
struct DateToken {
  // Literal is quoted or plain text, Directive is a letter run or a single other character, and
  // the three AmPm kinds stand for "am/pm", "a/p" and "ampm".
  enum Kind : std::uint8_t { Literal, Directive, AmPmText, AmPmLetter, AmPmSettings };
  Kind kind = Literal;
  QChar c;
  int count = 1;
  bool afterHour = false;  // an "m" run after an "h" run stands for minutes
  QString text;            // literal text; the marker's own text for "am/pm" and "a/p"
};

struct DateFormat {
  std::vector<DateToken> tokens;
  bool twelveHour = false;
};

bool StartsAt(const QString& format, int i, const char* token) {
  // A case-insensitive match at i. mid clips at the end of the string, so a token cut short there
  // does not match.
  return format.mid(i, int(qstrlen(token))).compare(QLatin1String(token), Qt::CaseInsensitive) == 0;
}

bool HasAmPm(const QString& format) {
  QChar quote;
  // Quoted text is skipped, so a quoted marker does not turn the hours into 12-hour ones. An
  // unclosed quote runs to the end.
  for (int i = 0; i < format.size(); ++i) {
    const QChar c = format.at(i);
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
    } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      quote = c;
    } else if (StartsAt(format, i, "am/pm") || StartsAt(format, i, "a/p") || StartsAt(format, i, "ampm")) {
      return true;
    }
  }
  return false;
}

// Length of the run of the same letter (any case) at i; one for other characters.
int RunLength(const QString& format, int i, QChar c) {
  // Letters match in any case: "yyyy" gives 4 and "Dd" gives 2.
  if (!c.isLetter()) return 1;
  int j = i + 1;
  while (j < format.size() && format.at(j).toLower() == c.toLower()) ++j;
  return j - i;
}

DateFormat ParseDateFormat(const QString& format) {
  DateFormat parsed;
  // Decided over the whole format first, so an "h" that comes before the marker also becomes a
  // 12-hour hour.
  parsed.twelveHour = HasAmPm(format);
  auto add = [&parsed](DateToken::Kind kind, QString text) {
    parsed.tokens.push_back({kind, {}, 1, false, std::move(text)});
  };
  QChar last;
  int i = 0;
  const int n = int(format.size());
  while (i < n) {
    const QChar c = format.at(i);
    const QChar l = c.toLower();
    if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
      // An unclosed quote takes the rest of the format as literal text. i then passes n and the
      // loop ends.
      int j = i + 1;
      while (j < n && format.at(j) != c) ++j;
      add(DateToken::Literal, format.mid(i + 1, j - i - 1));
      i = j + 1;
    } else if (l == QLatin1Char('a')) {
      // A lone "a" that starts none of the markers stays literal text.
      const int length = StartsAt(format, i, "am/pm")  ? 5
                         : StartsAt(format, i, "a/p")  ? 3
                         : StartsAt(format, i, "ampm") ? 4
                                                       : 0;
      if (length == 0) {
        add(DateToken::Literal, QString(c));
        ++i;
        continue;
      }
      add(length == 5   ? DateToken::AmPmText
          : length == 3 ? DateToken::AmPmLetter
                        : DateToken::AmPmSettings,
          format.mid(i, length));
      // Clearing last means an "m" after a marker is read as a month.
      last = QChar();
      i += length;
    } else {
      const int count = RunLength(format, i, c);
      // Non-letter directives leave last unchanged, so in "hh:mm" the "mm" run still follows an
      // "h" run and stands for minutes.
      parsed.tokens.push_back({DateToken::Directive, c, count, last == QLatin1Char('h'), QString()});
      if (l.isLetter()) last = l;
      i += count;
    }
  }
  return parsed;
}

}  // namespace

TDateTimeFormat::TDateTimeFormat(const QString& format, const TFormatSettings& fs) : format_(format), settings_(fs) {
  Parse(format, 0);
}

bool TDateTimeFormat::ParsedFrom(const QString& format, const TFormatSettings& fs) const {
  // Checks the format by its character buffer and length rather than its text, so an equal string
  // held elsewhere leads to a fresh parse.
  return format.constData() == format_.constData() && format.size() == format_.size() && SameStorage(settings_, fs);
}

void TDateTimeFormat::AddText(const QString& text) {
  if (text.isEmpty()) return;
  // Text pieces store their index into texts_.
  pieces_.push_back({Piece::Text, 1, std::uint16_t(texts_.size())});
  texts_.push_back(text);
}

// The pieces of format, with the settings' own formats it names parsed in place; formats that
// name each other stop three levels down.
void TDateTimeFormat::Parse(const QString& format, int depth) {
  // Settings formats that name each other, or a format that names itself such as a short date
  // format of "ddddd", stop expanding after three levels.
  if (depth > 2) return;
  // An empty format is treated as "c".
  if (format.isEmpty()) return Parse(QStringLiteral("c"), depth + 1);
  const TFormatSettings& fs = settings_;
  const DateFormat parsed = ParseDateFormat(format);
  // Stores a count of 1 (no padding) or 2 (padding to two digits), so "hhh" pads the same as "hh".
  auto add = [this](Piece::Kind kind, int count = 1) { pieces_.push_back({kind, std::uint8_t(count >= 2 ? 2 : 1)}); };
  auto amPm = [this](const QString& am, const QString& pm) {
    pieces_.push_back({Piece::AmPm, 1, std::uint16_t(texts_.size())});
    texts_.push_back(am);
    texts_.push_back(pm);
  };
  for (const DateToken& token : parsed.tokens) {
    switch (token.kind) {
      case DateToken::Literal: AddText(token.text); continue;
      // Uses the format's own texts: "AM/PM" gives "AM" and "PM", and "a/p" gives "a" and "p".
      case DateToken::AmPmText: amPm(token.text.left(2), token.text.mid(3, 2)); continue;
      case DateToken::AmPmLetter: amPm(token.text.at(0), token.text.at(2)); continue;
      case DateToken::AmPmSettings: amPm(fs.TimeAMString, fs.TimePMString); continue;
      case DateToken::Directive: break;
    }
    const int count = token.count;
    switch (token.c.toLower().unicode()) {
      case 'c': {
        Parse(fs.ShortDateFormat, depth + 1);
        // The TimePart marker sits before the space and the long time, and its skip covers every
        // piece after it. Format uses it to drop the time when the time of day is zero.
        const size_t timePart = pieces_.size();
        add(Piece::TimePart);
        AddText(QStringLiteral(" "));
        Parse(fs.LongTimeFormat, depth + 1);
        pieces_[timePart].skip = std::uint16_t(pieces_.size() - timePart - 1);
        break;
      }
      case 'd':
        // d: 1 or 2 give the day number, 3 and 4 the short and long day names, 5 the short date
        // format, and 6 or more the long date format.
        switch (std::min(count, 6)) {
          case 1:
          case 2: add(Piece::Day, count); break;
          case 3: add(Piece::ShortDayName); break;
          case 4: add(Piece::LongDayName); break;
          case 5: Parse(fs.ShortDateFormat, depth + 1); break;
          default: Parse(fs.LongDateFormat, depth + 1); break;
        }
        break;
      case 'm':
        // Only an "m" or "mm" right after an hour becomes minutes. "mmm" after an hour is still a
        // month name.
        if (token.afterHour && count <= 2) {
          add(Piece::Minute, count);
        } else {
          add(count <= 2 ? Piece::Month : count == 3 ? Piece::ShortMonthName : Piece::LongMonthName, count);
        }
        break;
      // One or two letters give two digits. Three or more give four digits, so "yyy" formats like
      // "yyyy".
      case 'y': add(count <= 2 ? Piece::Year2 : Piece::Year4); break;
      case 'h': add(parsed.twelveHour ? Piece::Hour12 : Piece::Hour, count); break;
      case 'n': add(Piece::Minute, count); break;
      case 's': add(Piece::Second, count); break;
      case 'z': add(count >= 3 ? Piece::Msec3 : Piece::Msec); break;
      // "t" gives the short time format, and "tt" or longer the long time format.
      case 't': Parse(count == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, depth + 1); break;
      // The separators come from the settings, repeated once for each character of the run.
      case '/': AddText(QString(fs.DateSeparator).repeated(count)); break;
      case ':': AddText(QString(fs.TimeSeparator).repeated(count)); break;
      // Letters without a meaning here and other characters are copied as written.
      default: AddText(QString(token.c).repeated(count)); break;
    }
  }
}

namespace {

// The text of a value, gathered in place and made a string once.
class TextBuilder {
 public:
  void Put(QChar c) {
    // A full buffer is flushed into spilled_ before the character is added.
    if (size_ == kSize) Spill();
    buffer_[size_++] = c;
  }
  void Put(const QString& text) {
    if (size_ + text.size() > kSize) Spill();
    // Text longer than the whole buffer goes straight to spilled_ after the flush.
    if (text.size() > kSize) {
      spilled_ += text;
    } else {
      std::copy(text.cbegin(), text.cend(), buffer_ + size_);
      size_ += int(text.size());
    }
  }
  // value in decimal digits, zeros first up to width digits (a negative value as QString::number
  // writes it, then justified).
  void Digits(int value, int width) {
    // A negative value is written by QString::number and then padded on the left. For example, -5
    // at width 3 becomes "0-5".
    if (value < 0) return Put(QString::number(value).rightJustified(width, QLatin1Char('0')));
    // Ten places hold every non-negative int.
    char16_t digits[10];
    int n = 0;
    do {
      digits[n++] = char16_t(u'0' + value % 10);
      value /= 10;
    } while (value != 0);
    for (int i = n; i < width; ++i) Put(QLatin1Char('0'));
    while (n > 0) Put(QChar(digits[--n]));
  }
  QString Take() {
    // Without a spill, the string is built from the buffer alone.
    if (spilled_.isEmpty()) return QString(buffer_, size_);
    Spill();
    return spilled_;
  }

 private:
  void Spill() {
    spilled_.append(buffer_, size_);
    size_ = 0;
  }
  static constexpr int kSize = 64;
  QChar buffer_[kSize];
  int size_ = 0;
  QString spilled_;
};

}  // namespace

QString TDateTimeFormat::Format(TDateTime dt) const {
  int year, month, day, hour, min, sec, msec;
  // Decoded once, and every piece reads from these fields.
  DecodeDateTime(dt, year, month, day, hour, min, sec, msec);
  const TTimeStamp stamp = DateTimeToTimeStamp(dt);
  // Same weekday rule as DayOfWeek. QList::value answers an empty string for out-of-range indexes,
  // so month 0 (from a 0/0/0 decode) prints no name.
  const int dow = stamp.Date % 7 + 1;
  const bool pm = hour >= 12;
  TextBuilder out;
  for (size_t i = 0; i < pieces_.size(); ++i) {
    const Piece& piece = pieces_[i];
    switch (piece.kind) {
      case Piece::Text: out.Put(texts_[piece.text]); break;
      case Piece::Day: out.Digits(day, piece.count); break;
      case Piece::Month: out.Digits(month, piece.count); break;
      case Piece::Year2: out.Digits(year % 100, 2); break;
      case Piece::Year4: out.Digits(year, 4); break;
      case Piece::Hour: out.Digits(hour, piece.count); break;
      // Hours 0 and 12 both print as 12.
      case Piece::Hour12: out.Digits(hour % 12 == 0 ? 12 : hour % 12, piece.count); break;
      case Piece::Minute: out.Digits(min, piece.count); break;
      case Piece::Second: out.Digits(sec, piece.count); break;
      case Piece::Msec: out.Digits(msec, 1); break;
      case Piece::Msec3: out.Digits(msec, 3); break;
      case Piece::ShortDayName: out.Put(settings_.ShortDayNames.value(dow - 1)); break;
      case Piece::LongDayName: out.Put(settings_.LongDayNames.value(dow - 1)); break;
      case Piece::ShortMonthName: out.Put(settings_.ShortMonthNames.value(month - 1)); break;
      case Piece::LongMonthName: out.Put(settings_.LongMonthNames.value(month - 1)); break;
      // The am text sits at index text and the pm text at text + 1.
      case Piece::AmPm: out.Put(texts_[piece.text + (pm ? 1 : 0)]); break;
      case Piece::TimePart:
        // At exactly midnight the time pieces of a "c" format are skipped.
        if (stamp.Time == 0) i += piece.skip;
        break;
    }
  }
  return out.Take();
}

QString TDateTimeFormatCache::Format(const QString& format, TDateTime dt) {
  const TFormatSettings& fs = FormatSettings();
  // The compiled format is rebuilt only when the format's storage or the settings differ. Each
  // cache holds one compiled format.
  if (!parsed_ || !parsed_->ParsedFrom(format, fs)) parsed_ = std::make_unique<TDateTimeFormat>(format, fs);
  return parsed_->Format(dt);
}

namespace {

// The formats of this thread under the process's settings, parsed once each; others are parsed
// for the call.
QString FormatParsed(const QString& format, TDateTime dt, const TFormatSettings& fs) {
  // Settings other than the process's own are compiled for each call and never cached.
  if (&fs != &FormatSettings()) return TDateTimeFormat(format, fs).Format(dt);
  thread_local QHash<QString, std::shared_ptr<TDateTimeFormatCache>> parsed;
  auto found = parsed.constFind(format);
  if (found == parsed.cend()) {
    // Once 256 formats are held, the whole table is dropped instead of evicting entries one by
    // one.
    if (parsed.size() >= 256) parsed.clear();
    found = parsed.insert(format, std::make_shared<TDateTimeFormatCache>());
  }
  // Passes the table's own key string, so that the storage check in ParsedFrom matches on later
  // calls whichever buffer the caller's string uses.
  return (*found)->Format(found.key(), dt);
}

}  // namespace

QString FormatDateTime(const QString& format, TDateTime dt, const TFormatSettings& fs) {
  return FormatParsed(format, dt, fs);
}

QString FormatDateTime(const QString& format, TDateTime dt) { return FormatDateTime(format, dt, FormatSettings()); }

QString DateToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime(QStringLiteral("ddddd"), dt, fs); }
QString DateToStr(TDateTime dt) {
  // Each thread keeps one compiled format for this fixed pattern under the process's settings.
  thread_local TDateTimeFormatCache parsed;
  return parsed.Format(QStringLiteral("ddddd"), dt);
}

QString TimeToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime(QStringLiteral("tt"), dt, fs); }
QString TimeToStr(TDateTime dt) {
  thread_local TDateTimeFormatCache parsed;
  return parsed.Format(QStringLiteral("tt"), dt);
}

QString DateTimeToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime(QStringLiteral("c"), dt, fs); }
QString DateTimeToStr(TDateTime dt) {
  thread_local TDateTimeFormatCache parsed;
  return parsed.Format(QStringLiteral("c"), dt);
}

// ---- parsing ------------------------------------------------------------------------------

namespace {

class Scanner {
 public:
  Scanner(const QString& text, const TFormatSettings& fs) : s_(text), fs_(fs) {}

  // Only spaces are skipped, not tabs or other whitespace.
  void SkipBlanks() {
    while (pos_ < s_.size() && s_.at(pos_) == QLatin1Char(' ')) ++pos_;
  }
  bool AtEnd() {
    // Trailing spaces count as the end, so they are accepted after a value.
    SkipBlanks();
    return pos_ >= s_.size();
  }
  bool Char(QChar c) {
    SkipBlanks();
    if (pos_ < s_.size() && s_.at(pos_) == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Up to maxDigits ASCII digits; answers the count read.
  int Number(int& value, int maxDigits = 9) {
    SkipBlanks();
    value = 0;
    int digits = 0;
    // At most 9 digits, so value always fits in an int.
    while (pos_ < s_.size() && digits < maxDigits && s_.at(pos_) >= QLatin1Char('0') &&
           s_.at(pos_) <= QLatin1Char('9')) {
      value = value * 10 + (s_.at(pos_).unicode() - '0');
      ++pos_;
      ++digits;
    }
    return digits;
  }
  bool Word(const QString& word) {
    SkipBlanks();
    // An empty word never matches, so an empty am or pm setting is passed over.
    if (word.isEmpty() || s_.mid(pos_, word.size()).compare(word, Qt::CaseInsensitive) != 0) return false;
    pos_ += int(word.size());
    return true;
  }

  // Date in the order of the short date format; answers false when the text has none.
  bool ScanDate(TDateTime& date) {
    const QString order = DateOrder();
    int values[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int count = 0;
    for (; count < 3; ++count) {
      // A separator must come before the second and third parts. Spaces around it are allowed
      // because Char skips blanks.
      if (count > 0 && !Char(fs_.DateSeparator)) break;
      digits[count] = Number(values[count]);
      // A separator without a number after it fails the whole date.
      if (digits[count] == 0) return false;
    }
    // A single number is not a date.
    if (count < 2) return false;
    if (count == 3) Char(fs_.DateSeparator);  // a trailing separator is allowed
    // The current year is used when only month and day are given.
    int year = QDate::currentDate().year(), month = 0, day = 0;
    bool twoDigitYear = false;
    if (count == 3) {
      for (int i = 0; i < 3; ++i) {
        if (order.at(i) == QLatin1Char('y')) {
          year = values[i];
          // A year written with one or two digits is windowed; three or more digits are taken as
          // written.
          twoDigitYear = digits[i] <= 2;
        }
        if (order.at(i) == QLatin1Char('m')) month = values[i];
        if (order.at(i) == QLatin1Char('d')) day = values[i];
      }
    } else {
      // With two parts, the order without "y" decides which comes first. For example, with order
      // "dmy", "5/3" gives day 5 and month 3.
      const QString md = QString(order).remove(QLatin1Char('y'));
      month = md.at(0) == QLatin1Char('m') ? values[0] : values[1];
      day = md.at(0) == QLatin1Char('m') ? values[1] : values[0];
    }
    if (twoDigitYear) year = WindowYear(year);
    return TryEncodeDate(year, month, day, date);
  }

  // h[:n[:s[.z]]] [am/pm]
  bool ScanTime(TDateTime& time) {
    int parts[3] = {0, 0, 0};
    int msec = 0;
    int count = 0;
    for (; count < 3; ++count) {
      if (count > 0 && !Char(fs_.TimeSeparator)) break;
      if (Number(parts[count]) == 0) return false;
    }
    // Milliseconds are only read after seconds, using either the settings' decimal separator or
    // '.'.
    if (count == 3 && (Char(fs_.DecimalSeparator) || Char(QLatin1Char('.')))) {
      int value = 0;
      const int digits = Number(value, 3);
      if (digits == 0) return false;
      // Scaled as a decimal fraction: ".5" gives 500, ".05" gives 50 and ".123" gives 123.
      msec = value * (digits == 1 ? 100 : digits == 2 ? 10 : 1);
      while (pos_ < s_.size() && s_.at(pos_).isDigit()) ++pos_;  // finer than milliseconds
    }
    int hour = parts[0];
    // With a marker, the hour must be 1..12. For example, 12 AM gives 0, 12 PM gives 12 and 1 PM
    // gives 13.
    if (Word(fs_.TimeAMString) || Word(QStringLiteral("AM"))) {
      if (hour < 1 || hour > 12) return false;
      hour %= 12;
    } else if (Word(fs_.TimePMString) || Word(QStringLiteral("PM"))) {
      if (hour < 1 || hour > 12) return false;
      hour = hour % 12 + 12;
    }
    // Missing minutes and seconds stay 0, and TryEncodeTime checks every range.
    return TryEncodeTime(hour, parts[1], parts[2], msec, time);
  }

  int Position() const { return pos_; }
  void SetPosition(int pos) { pos_ = pos; }

 private:
  QString DateOrder() const {
    QString order;
    for (QChar c : fs_.ShortDateFormat) {
      const QChar l = c.toLower();
      if ((l == QLatin1Char('d') || l == QLatin1Char('m') || l == QLatin1Char('y')) && !order.contains(l)) order += l;
    }
    // Falls back to day-month-year unless the short date format names all three parts.
    return order.size() == 3 ? order : QStringLiteral("dmy");
  }

  static int WindowYear(int year) {
    // A hundred-year window starting 50 years before the current year. For example, with a pivot
    // of 1975, 30 becomes 2030 and 80 becomes 1980.
    const int pivot = QDate::currentDate().year() - 50;
    year += pivot / 100 * 100;
    if (year < pivot) year += 100;
    return year;
  }

  // Holds a reference, so a Scanner must not outlive the text it reads.
  const QString& s_;
  const TFormatSettings& fs_;
  int pos_ = 0;
};

}  // namespace

bool TryStrToDate(const QString& s, TDateTime& value, const TFormatSettings& fs) {
  Scanner sc(s, fs);
  TDateTime date = 0;
  // The whole text must be consumed, apart from trailing spaces.
  if (!sc.ScanDate(date) || !sc.AtEnd()) return false;
  value = date;
  return true;
}

bool TryStrToTime(const QString& s, TDateTime& value, const TFormatSettings& fs) {
  Scanner sc(s, fs);
  TDateTime time = 0;
  if (!sc.ScanTime(time) || !sc.AtEnd()) return false;
  value = time;
  return true;
}

bool TryStrToDateTime(const QString& s, TDateTime& value, const TFormatSettings& fs) {
  Scanner sc(s, fs);
  TDateTime date = 0, time = 0;
  if (sc.ScanDate(date)) {
    // Accepts a date alone, or a date followed by a time that consumes the rest. Anything else
    // after the date fails.
    if (!sc.AtEnd() && (!sc.ScanTime(time) || !sc.AtEnd())) return false;
    value = ComposeDateTime(date, time);
    return true;
  }
  // Without a leading date, the text is read again from its start as a time alone.
  return TryStrToTime(s, value, fs);
}

bool TryStrToDate(const QString& s, TDateTime& value) { return TryStrToDate(s, value, FormatSettings()); }
bool TryStrToTime(const QString& s, TDateTime& value) { return TryStrToTime(s, value, FormatSettings()); }
bool TryStrToDateTime(const QString& s, TDateTime& value) { return TryStrToDateTime(s, value, FormatSettings()); }

TDateTime StrToDate(const QString& s, const TFormatSettings& fs) {
  TDateTime value = 0;
  // The message carries the text that failed to parse.
  if (!TryStrToDate(s, value, fs)) throw EConvertError(Texto(TTexto::NoEsFecha).arg(s));
  return value;
}

TDateTime StrToTime(const QString& s, const TFormatSettings& fs) {
  TDateTime value = 0;
  if (!TryStrToTime(s, value, fs)) throw EConvertError(Texto(TTexto::NoEsHora).arg(s));
  return value;
}

TDateTime StrToDateTime(const QString& s, const TFormatSettings& fs) {
  TDateTime value = 0;
  if (!TryStrToDateTime(s, value, fs)) throw EConvertError(Texto(TTexto::NoEsFechaHora).arg(s));
  return value;
}

TDateTime StrToDate(const QString& s) { return StrToDate(s, FormatSettings()); }
TDateTime StrToTime(const QString& s) { return StrToTime(s, FormatSettings()); }
TDateTime StrToDateTime(const QString& s) { return StrToDateTime(s, FormatSettings()); }

}  // namespace ov
