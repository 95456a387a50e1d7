// TDateTime encoding, the dataset layer's time stamps, formatting and parsing.
#include "platform/dateutils.h"
#include "platform/exceptions.h"
#include "test_core_print.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ov;

namespace {

TFormatSettings Settings() {
  TFormatSettings fs = TFormatSettings::Invariant();
  fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
  fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
  fs.ShortTimeFormat = QStringLiteral("hh:nn");
  fs.DateSeparator = QLatin1Char('/');
  fs.TimeSeparator = QLatin1Char(':');
  return fs;
}

// Day serials count whole days from 1899-12-30, which is 0. Each case is checked in both
// directions. For example, 2000-01-01 is 36526 and 1899-12-29 is -1. The table also covers both
// ends of the range, 0001-01-01 and 9999-12-31.
TEST(DateUtilsTest, EncodeKnownDates) {
  struct Case {
    int y, m, d;
    double serial;
  } cases[] = {
      {1899, 12, 30, 0},    {1899, 12, 31, 1},  {1900, 1, 1, 2},         {1899, 12, 29, -1},    {2000, 1, 1, 36526},
      {2024, 2, 29, 45351}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465}, {1600, 3, 1, -109511},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(EncodeDate(c.y, c.m, c.d), c.serial) << c.y << "-" << c.m << "-" << c.d;
    int y, m, d;
    // The expected serial is decoded here, not the encoded result, so an encoding error cannot
    // hide a decoding error.
    DecodeDate(c.serial, y, m, d);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
  }
}

// Every bad triple must raise EConvertError with exactly this message. 1900-02-29 fails because
// 1900 is divisible by 100 but not by 400, while 2000-02-29 below is accepted. Years 0 and 10000
// sit just outside 1..9999.
TEST(DateUtilsTest, InvalidDatesRaise) {
  const int bad[][3] = {{2023, 2, 29}, {1900, 2, 29}, {0, 1, 1},   {10000, 1, 1},
                        {2024, 13, 1}, {2024, 4, 31}, {2024, 1, 0}};
  for (const auto& b : bad) {
    try {
      EncodeDate(b[0], b[1], b[2]);
      // FAIL is reached only when EncodeDate returns instead of throwing.
      FAIL() << b[0] << "-" << b[1] << "-" << b[2];
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Fecha no válida: el año, el mes o el día están fuera de rango"));
    }
  }
  EXPECT_NO_THROW(EncodeDate(2000, 2, 29));
  // Each time part has an upper bound: hours stop at 23, minutes at 59 and milliseconds at 999.
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
}

// Before the epoch, the fraction still counts forward from midnight. So 1899-12-29 06:00 is -1 -
// 0.25 = -1.25, not -0.75. DateOf therefore gives -1 and TimeOf gives the positive 0.25.
TEST(DateUtilsTest, NegativeDatesKeepPositiveTime) {
  const TDateTime dt = EncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
  EXPECT_DOUBLE_EQ(dt, -1.25);
  int y, m, d, h, n, s, z;
  DecodeDateTime(-1.25, y, m, d, h, n, s, z);
  EXPECT_EQ(QDate(y, m, d), QDate(1899, 12, 29));
  EXPECT_EQ(h, 6);
  EXPECT_DOUBLE_EQ(DateOf(-1.25), -1);
  EXPECT_DOUBLE_EQ(TimeOf(-1.25), 0.25);
  // ComposeDateTime moves away from zero by the time, so day -10 with 0.5 gives -10.5, not -9.5.
  EXPECT_DOUBLE_EQ(ComposeDateTime(-10, 0.5), -10.5);
  EXPECT_DOUBLE_EQ(ComposeDateTime(10, 0.5), 10.5);
  // Formatting must decode a pre-epoch serial by the same rule, or 18:30 in 1850 would print as a
  // different hour.
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", EncodeDateTime(1850, 6, 15, 18, 30, 0, 0)),
            QStringLiteral("1850-06-15 18:30"));
}

// The last millisecond of the day must decode back without rounding up into the next second.
// Packing the parts as 23,59,59,999 gives 235959999, which compares all four at once.
TEST(DateUtilsTest, TimeEncodingAndRounding) {
  const TDateTime t = EncodeTime(23, 59, 59, 999);
  int h, n, s, z;
  DecodeTime(t, h, n, s, z);
  EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + z, 235959999);
  // EncodeDate(2024, 3, 1) is 45352. One millisecond is about 1.16e-8 of a day, and it must still
  // survive the addition in double precision.
  DecodeTime(EncodeDate(2024, 3, 1) + EncodeTime(12, 0, 0, 1), h, n, s, z);
  EXPECT_EQ(z, 1);
  // Decoding the largest value must not roll its time past the last hour of the day.
  DecodeTime(MaxDateTime, h, n, s, z);
  EXPECT_EQ(h, 23);
}

// IncMonth keeps the time of day, 0.75 here. It clamps the day to the length of the target month:
// 2024-01-31 plus 1 gives 2024-02-29, and 2023-01-31 plus 1 gives 2023-02-28. Negative counts
// cross years: 2024-01-15 minus 13 gives 2022-12-15.
TEST(DateUtilsTest, IncMonthClampsTheDay) {
  struct Case {
    QDate from;
    int months;
    QDate to;
  } cases[] = {
      {{2024, 1, 31}, 1, {2024, 2, 29}},  {{2023, 1, 31}, 1, {2023, 2, 28}},    {{2024, 3, 31}, 1, {2024, 4, 30}},
      {{2024, 3, 31}, -1, {2024, 2, 29}}, {{2024, 1, 15}, -13, {2022, 12, 15}}, {{2024, 12, 31}, 12, {2025, 12, 31}},
      {{2024, 5, 10}, 0, {2024, 5, 10}},
  };
  for (const Case& c : cases) {
    const TDateTime result = IncMonth(QDateToDateTime(c.from) + 0.75, c.months);
    EXPECT_EQ(DateTimeToQDate(result), c.to) << c.from.toString().toStdString();
    EXPECT_DOUBLE_EQ(TimeOf(result), 0.75);
  }
}

// Counts of months of any size either land in the years 1 to 9999 or raise; none overflows.
TEST(DateUtilsTest, IncMonthOutOfRangeRaises) {
  const TDateTime date = EncodeDate(2024, 5, 15);
  // From 2024-05, adding 7975 * 12 + 7 months lands on 9999-12, the last valid month. One month
  // more must raise.
  EXPECT_EQ(DateTimeToQDate(IncMonth(date, (9999 - 2024) * 12 + 7)), QDate(9999, 12, 15));
  // Subtracting 2023 * 12 + 4 months from 2024-05 lands on 0001-01, the first valid month.
  EXPECT_EQ(DateTimeToQDate(IncMonth(date, -(2024 - 1) * 12 - 4)), QDate(1, 1, 15));
  // The counts are one month past each end, plus the extremes of int and qint64. The extremes
  // check that large counts raise instead of wrapping round into a valid date.
  for (const qint64 months : {qint64((9999 - 2024) * 12 + 8), qint64(-(2024 - 1) * 12 - 5),
                              qint64(std::numeric_limits<int>::max()), qint64(std::numeric_limits<int>::min()),
                              std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()}) {
    // SCOPED_TRACE tags any failure with the month count that caused it.
    SCOPED_TRACE(months);
    EXPECT_THROW(IncMonth(date, months), EConvertError);
  }
  // A serial 400 days past 9999-12-31 is already out of range, so even a zero-month step raises.
  EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 31) + 400, 0), EConvertError);
  EXPECT_THROW(EncodeDate(std::numeric_limits<qint64>::max(), 1, 1), EConvertError);
}

// DayOfWeek runs from 1 for Sunday to 7 for Saturday. Day 0, 1899-12-30, is a Saturday. Negative
// serials must map into the same 1..7 range.
TEST(DateUtilsTest, DayOfWeekSundayIsOne) {
  EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7);  // Saturday
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 17)), 1);   // Sunday
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 18)), 2);
  EXPECT_EQ(DayOfWeek(EncodeDate(1, 1, 1)), 2);       // Monday
  EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 24)), 1);  // negative date
}

TEST(DateUtilsTest, TimeStamps) {
  const TTimeStamp first = DateTimeToTimeStamp(EncodeDate(1, 1, 1));
  EXPECT_EQ(first.Date, 1);
  EXPECT_EQ(first.Time, 0);
  const TDateTime dt = EncodeDateTime(2012, 3, 17, 10, 30, 15, 250);
  const TTimeStamp ts = DateTimeToTimeStamp(dt);
  EXPECT_EQ(ts.Date, DateDelta + 40985);
  EXPECT_EQ(ts.Time, ((10 * 60 + 30) * 60 + 15) * 1000 + 250);
  const double msecs = TimeStampToMSecs(ts);
  // TimeStampToMSecs flattens the stamp to days times MSecsPerDay plus the time, and
  // MSecsToTimeStamp splits that total back into the same two fields.
  EXPECT_DOUBLE_EQ(msecs, double(ts.Date) * MSecsPerDay + ts.Time);
  const TTimeStamp back = MSecsToTimeStamp(msecs);
  EXPECT_EQ(back.Date, ts.Date);
  EXPECT_EQ(back.Time, ts.Time);
  EXPECT_NEAR(TimeStampToDateTime(back), dt, 1e-9);
  // Before 1899-12-30 the day number comes back with the time subtracted.
  const TDateTime old = EncodeDateTime(1850, 1, 2, 12, 0, 0, 0);
  // The round trip must also recover a negative serial with a nonzero time, to within 1e-9.
  EXPECT_NEAR(TimeStampToDateTime(DateTimeToTimeStamp(old)), old, 1e-9);
  // Day 0 comes before the first valid day. A day number as large as MSecsPerDay lies far past
  // 9999-12-31. Both must raise.
  EXPECT_THROW(TimeStampToDateTime(TTimeStamp{0, 0}), EConvertError);
  EXPECT_THROW(TimeStampToDateTime(TTimeStamp{MSecsPerDay, 5}), EConvertError);
}

// The patterns exercise these tokens: yyyy/yy, m/mm as months (or as minutes right after h), nn
// for minutes, zzz and z for milliseconds, c for the short date plus long time, ddddd for the
// short date, and tt/t for the long and short time. Day and month names, am/pm and a/p markers,
// and quoted literals are covered too.
TEST(DateUtilsTest, FormatPatterns) {
  const TFormatSettings fs = Settings();
  const TDateTime dt = EncodeDateTime(2012, 3, 7, 9, 5, 3, 45);
  struct Case {
    const char* format;
    const char* expected;
  } cases[] = {
      {"yyyy/mm/dd hh:nn:ss.zzz", "2012/03/07 09:05:03.045"},
      {"c", "07/03/2012 09:05:03"},
      {"ddddd", "07/03/2012"},
      {"tt", "09:05:03"},
      {"t", "09:05"},
      {"d/m/yy", "7/3/12"},
      {"h:mm", "9:05"},  // m after h is minutes
      {"ddd dddd mmm mmmm", "Wed Wednesday Mar March"},
      {"hh:nn am/pm", "09:05 am"},
      {"h a/p", "9 a"},
      {"'day' d \"of\" m", "day 7 of 3"},
      {"z", "45"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), dt, fs), QString::fromUtf8(c.expected)) << c.format;
  // The c token drops the time part when the time is exactly midnight.
  EXPECT_EQ(FormatDateTime("c", EncodeDate(2012, 3, 7), fs), QStringLiteral("07/03/2012"));
  // AMPM prints an uppercase marker and switches to a 12-hour clock, so 13:00 shows as 01 PM.
  EXPECT_EQ(FormatDateTime("hh AMPM", EncodeTime(13, 0, 0, 0), fs), QStringLiteral("01 PM"));
  // On a 12-hour clock, midnight shows as 12 and noon as 12 p. Without a marker, hour 0 stays 0.
  EXPECT_EQ(FormatDateTime("h am/pm", EncodeTime(0, 30, 0, 0), fs), QStringLiteral("12 am"));
  EXPECT_EQ(FormatDateTime("h:nn a/p", EncodeTime(12, 30, 0, 0), fs), QStringLiteral("12:30 p"));
  EXPECT_EQ(FormatDateTime("h:nn", EncodeTime(0, 30, 0, 0), fs), QStringLiteral("0:30"));
  // The / and : in a pattern are placeholders for the separators in the settings, not literal
  // characters.
  TFormatSettings dashes = fs;
  dashes.DateSeparator = QLatin1Char('-');
  dashes.TimeSeparator = QLatin1Char('.');
  EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn", dt, dashes), QStringLiteral("2012-03-07 09.05"));
}

// StrToDate reads the fields in the order given by ShortDateFormat. It trims surrounding blanks,
// accepts single digits, and uses the current year when the year is missing.
TEST(DateUtilsTest, ParseDatesAndTimes) {
  const TFormatSettings fs = Settings();
  EXPECT_DOUBLE_EQ(StrToDate("17/03/2012", fs), EncodeDate(2012, 3, 17));
  EXPECT_DOUBLE_EQ(StrToDate(" 1/2/2020 ", fs), EncodeDate(2020, 2, 1));
  EXPECT_DOUBLE_EQ(StrToDate("17/3", fs), EncodeDate(QDate::currentDate().year(), 3, 17));
  // Two-digit years fall in the window from 50 years back to 49 ahead.
  const int year = QDate::currentDate().year();
  for (int offset : {-50, -40, 0, 10, 49}) {
    const QString yy = QString::number((year + offset) % 100).rightJustified(2, QLatin1Char('0'));
    EXPECT_DOUBLE_EQ(StrToDate("1/1/" + yy, fs), EncodeDate(year + offset, 1, 1)) << offset;
  }
  // With a month-first pattern, 03/17 parses as March 17. The ISO case works only because
  // DateSeparator is changed to match the dashes.
  TFormatSettings us = fs;
  us.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
  EXPECT_DOUBLE_EQ(StrToDate("03/17/2012", us), EncodeDate(2012, 3, 17));
  TFormatSettings iso = fs;
  iso.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
  iso.DateSeparator = QLatin1Char('-');
  EXPECT_DOUBLE_EQ(StrToDate("2012-03-17", iso), EncodeDate(2012, 3, 17));

  // Seconds are optional, and a fraction after the dot is part of a second, so 15.5 gives 500 ms.
  // PM adds 12 hours to 1..11, and 12 AM is midnight.
  EXPECT_NEAR(StrToTime("10:30", fs), EncodeTime(10, 30, 0, 0), 1e-12);
  EXPECT_NEAR(StrToTime("10:30:15.5", fs), EncodeTime(10, 30, 15, 500), 1e-12);
  EXPECT_NEAR(StrToTime("1:05 PM", fs), EncodeTime(13, 5, 0, 0), 1e-12);
  EXPECT_NEAR(StrToTime("12:00 AM", fs), 0, 1e-12);
  // StrToDateTime accepts a date with a time, a time alone (giving a value below 1), or a date
  // alone.
  EXPECT_NEAR(StrToDateTime("17/03/2012 10:30:15", fs), EncodeDateTime(2012, 3, 17, 10, 30, 15, 0), 1e-9);
  EXPECT_NEAR(StrToDateTime("10:30", fs), EncodeTime(10, 30, 0, 0), 1e-12);
  EXPECT_NEAR(StrToDateTime("17/03/2012", fs), EncodeDate(2012, 3, 17), 1e-12);
}

// Each rejected text is quoted in the message. The cases are a missing day (Feb 31), empty input,
// the wrong separator, trailing text, letters, and a lone number.
TEST(DateUtilsTest, ParseFailuresRaiseConversionErrors) {
  const TFormatSettings fs = Settings();
  const char* badDates[] = {"31/02/2012", "", "17-03-2012", "17/03/2012x", "aa/bb/cccc", "17"};
  for (const char* s : badDates) {
    try {
      StrToDate(QString::fromUtf8(s), fs);
      FAIL() << s;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("'%1' no es una fecha válida").arg(s));
    }
  }
  // Hour 25 is out of range, and an hour of 13 cannot be combined with PM.
  EXPECT_THROW(StrToTime("25:00", fs), EConvertError);
  EXPECT_THROW(StrToTime("13:00 PM", fs), EConvertError);
  EXPECT_THROW(StrToDateTime("17/03/2012 nope", fs), EConvertError);
}

// DateTimeToStr output must parse back across the whole range, including before the epoch. The
// values have no milliseconds because the hh:nn:ss long time format would drop them.
TEST(DateUtilsTest, FormattedTextParsesBack) {
  const TFormatSettings fs = Settings();
  const TDateTime values[] = {EncodeDateTime(2012, 3, 17, 10, 30, 15, 0), EncodeDate(1, 1, 1),
                              EncodeDateTime(9999, 12, 31, 23, 59, 59, 0), EncodeDateTime(1850, 6, 1, 8, 0, 0, 0)};
  for (TDateTime v : values) EXPECT_NEAR(StrToDateTime(DateTimeToStr(v, fs), fs), v, 1e-9);
}

TEST(DateUtilsTest, NowAndQtConversions) {
  // before is taken first, so Now must not be earlier than it and must be within an hour of it.
  const TDateTime before = QDateTimeToDateTime(QDateTime::currentDateTime());
  const TDateTime now = Now();
  EXPECT_GE(now, before);
  EXPECT_LT(now - before, 1.0 / 24);
  EXPECT_DOUBLE_EQ(Date(), DateOf(now));
  // The conversions must keep a leap day and milliseconds through a round trip.
  const QDateTime q(QDate(2020, 2, 29), QTime(23, 59, 58, 7));
  EXPECT_EQ(DateTimeToQDateTime(QDateTimeToDateTime(q)), q);
}

}  // namespace
