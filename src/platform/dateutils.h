// TDateTime: a double counting days since 1899-12-30; the fraction is the time of day.
// A negative value keeps its fraction as a positive time: -1.25 is 1899-12-29 06:00.
#pragma once

#include "platform/sysutils.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace ov {

using TDateTime = double;

constexpr int HoursPerDay = 24;
constexpr int MinsPerDay = 24 * 60;
constexpr int SecsPerDay = MinsPerDay * 60;
constexpr int MSecsPerSec = 1000;
constexpr int MSecsPerDay = SecsPerDay * MSecsPerSec;
// Days from 0001-01-01 (day number 1) to 1899-12-30 (TDateTime 0).
constexpr int DateDelta = 693594;
constexpr TDateTime MinDateTime = -693593.0;         // 0001-01-01
constexpr TDateTime MaxDateTime = 2958465.99999999;  // 9999-12-31 23:59:59.999

// The time-stamp form of the dataset layer: Date is the day number with 1 = 0001-01-01,
// Time the milliseconds since midnight.
struct TTimeStamp {
  int Time = 0;
  int Date = 0;
};

// Encoding raises EConvertError (TTexto::FechaNoValida / HoraNoValida).
bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);
bool IsValidDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& date);
TDateTime EncodeDate(qint64 year, int month, int day);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& time);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
// date + time with the negative-date convention (date - time before 1899-12-30).
TDateTime ComposeDateTime(TDateTime date, TDateTime time);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec);
void DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& min, int& sec, int& msec);
bool DecodeDateFully(TDateTime dt, int& year, int& month, int& day, int& dow);

TDateTime Now();
TDateTime Date();
TDateTime Time();
// Whole-day part and time-of-day part (the time part of a negative date is positive).
TDateTime DateOf(TDateTime dt);
TDateTime TimeOf(TDateTime dt);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime dt);
// Adds months; the day is clamped to the last day of a shorter target month; the time is kept.
// A result outside the years 1 to 9999 raises the date encoding error.
TDateTime IncMonth(TDateTime dt, qint64 months = 1);
TDateTime IncDay(TDateTime dt, int days = 1);

TTimeStamp DateTimeToTimeStamp(TDateTime dt);
TDateTime TimeStampToDateTime(const TTimeStamp& ts);
// Milliseconds since 0001-01-01 00:00 (day number x MSecsPerDay + Time).
double TimeStampToMSecs(const TTimeStamp& ts);
TTimeStamp MSecsToTimeStamp(double msecs);

QDateTime DateTimeToQDateTime(TDateTime dt);  // local time
TDateTime QDateTimeToDateTime(const QDateTime& dt);
QDate DateTimeToQDate(TDateTime dt);
TDateTime QDateToDateTime(const QDate& d);

// Pattern letters: c (short date + long time, the time omitted at midnight), d dd ddd dddd
// ddddd (short date) dddddd (long date), m mm mmm mmmm (month, or minutes right after h),
// yy yyyy, h hh, n nn, s ss, z zzz, t (short time), tt (long time), am/pm, a/p, ampm,
// / (date separator), : (time separator), '...' and "..." literals.
QString FormatDateTime(const QString& format, TDateTime dt);
QString FormatDateTime(const QString& format, TDateTime dt, const TFormatSettings& fs);
QString DateToStr(TDateTime dt);
QString DateToStr(TDateTime dt, const TFormatSettings& fs);
QString TimeToStr(TDateTime dt);
QString TimeToStr(TDateTime dt, const TFormatSettings& fs);
QString DateTimeToStr(TDateTime dt);
QString DateTimeToStr(TDateTime dt, const TFormatSettings& fs);

// A date-time format parsed once against the regional settings into the pieces it writes;
// Format gives the text FormatDateTime gives.
class TDateTimeFormat {
 public:
  TDateTimeFormat(const QString& format, const TFormatSettings& fs);
  QString Format(TDateTime dt) const;
  // Parsed from this very format text and settings (compared by their storage).
  bool ParsedFrom(const QString& format, const TFormatSettings& fs) const;

 private:
  struct Piece {
    enum Kind : std::uint8_t {
      Text,
      Day,
      Month,
      Year2,
      Year4,
      Hour,
      Hour12,
      Minute,
      Second,
      Msec,
      Msec3,
      ShortDayName,
      LongDayName,
      ShortMonthName,
      LongMonthName,
      AmPm,
      TimePart
    };
    Kind kind;
    std::uint8_t count = 1;  // the fewest digits: one or two
    std::uint16_t text = 0;  // Text: its index in texts_; AmPm: the am text's (pm follows)
    std::uint16_t skip = 0;  // TimePart: the pieces to skip when the value has no time
  };
  void Parse(const QString& format, int depth);
  void AddText(const QString& text);

  std::vector<Piece> pieces_;
  std::vector<QString> texts_;
  QString format_;
  TFormatSettings settings_;  // a copy: its texts share the storage of those parsed from
};

// The parsed form of one format, parsed again when the format text or the regional settings
// (FormatSettings()) change.
class TDateTimeFormatCache {
 public:
  QString Format(const QString& format, TDateTime dt);

 private:
  std::unique_ptr<TDateTimeFormat> parsed_;
};

// Parsing by the settings: the date in the order of ShortDateFormat (d m y, m d y or y m d)
// with DateSeparator; a missing year is the current one, two-digit years go to the century
// window ending 50 years ahead; time as h[:n[:s[.z]]] with optional AM/PM.
// Failures raise EConvertError "'<text>' no es una fecha válida" (TTexto).
bool TryStrToDate(const QString& s, TDateTime& value);
bool TryStrToDate(const QString& s, TDateTime& value, const TFormatSettings& fs);
bool TryStrToTime(const QString& s, TDateTime& value);
bool TryStrToTime(const QString& s, TDateTime& value, const TFormatSettings& fs);
bool TryStrToDateTime(const QString& s, TDateTime& value);
bool TryStrToDateTime(const QString& s, TDateTime& value, const TFormatSettings& fs);
TDateTime StrToDate(const QString& s);
TDateTime StrToDate(const QString& s, const TFormatSettings& fs);
TDateTime StrToTime(const QString& s);
TDateTime StrToTime(const QString& s, const TFormatSettings& fs);
TDateTime StrToDateTime(const QString& s);
TDateTime StrToDateTime(const QString& s, const TFormatSettings& fs);

}  // namespace ov
