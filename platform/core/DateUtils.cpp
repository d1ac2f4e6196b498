/*
 * Encodes, decodes, shifts and compares day-count doubles by way of an exact pair of whole days
 * and milliseconds. DateTimeToTimeStamp() does the decoding: it rounds once, so the date and time
 * parts taken from one value agree, and Compose() or a plain day number leads back to a double.
 * Shifts by fixed units and comparisons of moments first turn the pair into one millisecond count,
 * because raw doubles do not run in time order before day 0: -1.25 is later than -1.0. QDate
 * converts between day numbers and calendar dates. No state is kept between calls.
 */
#include "platform/core/DateUtils.h"

#include "platform/core/Exceptions.h"

#include <cmath>
#include <cstdlib>

namespace {

// QDate's Julian day of 1899-12-30, day 0 of a TDateTime.
constexpr qint64 JulianDayOfDayZero = 2415019;
constexpr double ApproxDaysPerMonth = 30.4375;
constexpr double ApproxDaysPerYear = 365.25;

// Days and time of day put together the platform's way: for days before day 0
// the time is subtracted, so that the fraction stays the time of day.
TDateTime Compose(qint64 days, double timeOfDay)
{
    // The sign is dropped because ReplaceDate() passes the fraction of a negative value as it
    // stands: -1.25 has the fraction -0.25, and with day -1 the result must be -1.25 again.
    timeOfDay = std::fabs(timeOfDay);
    return days < 0 ? double(days) - timeOfDay : double(days) + timeOfDay;
}

// Rounded before the day is taken: 1.9999999999 lies within half a millisecond of midnight and
// gives 2, where truncation would give 1.
qint64 DayNumber(TDateTime value)
{
    return DateTimeToTimeStamp(value).Date - DateDelta;
}

QDate QDateOfDayNumber(qint64 day)
{
    return QDate::fromJulianDay(day + JulianDayOfDayZero);
}

// One count that grows with time on both sides of day 0: -1.25 becomes 693593 days plus 21600000
// ms. The cast comes first because the product does not fit an int.
qint64 Milliseconds(TDateTime value)
{
    const TTimeStamp ts = DateTimeToTimeStamp(value);
    return qint64(ts.Date) * MSecsPerDay + ts.Time;
}

qint64 MillisecondSpan(TDateTime now, TDateTime then)
{
    return std::llabs(Milliseconds(now) - Milliseconds(then));
}

double DaySpan(TDateTime now, TDateTime then)
{
    return double(MillisecondSpan(now, then)) / MSecsPerDay;
}

// Works on the running count, so a step across day 0 comes out right: -1.25 plus 18 hours is
// exactly 0.
TDateTime IncMilliseconds(TDateTime value, qint64 ms)
{
    const qint64 total = Milliseconds(value) + ms;
    TTimeStamp ts;
    qint64 days = total / MSecsPerDay;
    qint64 rest = total % MSecsPerDay;
    // Division truncates towards zero, so a negative total leaves a negative rest, while Time must
    // stay within 0..86399999. A total of -1 becomes day -1 with rest 86399999.
    if (rest < 0) {
        rest += MSecsPerDay;
        --days;
    }
    ts.Date = int(days);
    ts.Time = int(rest);
    return TimeStampToDateTime(ts);
}

// Lets the comparisons return an int without narrowing a 64-bit difference, which could change its
// sign.
int Sign(qint64 v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

}  // namespace

TTimeStamp DateTimeToTimeStamp(TDateTime value)
{
    // Far beyond 9999-12-31 (and NaN) there is no day to decode; the platform
    // raised a floating point error there.
    if (!(std::fabs(value) < 1e9))
        throw EConvertError(QStringLiteral("Invalid floating point operation"));
    // The bound above keeps the product below 8.64e16, inside qint64, and the day inside int. For
    // -1.25 the count is -108000000: the quotient -1 is the day, and the absolute remainder
    // 21600000 is 06:00.
    const qint64 ms = std::llround(value * MSecsPerDay);
    TTimeStamp ts;
    ts.Date = int(DateDelta + ms / MSecsPerDay);
    ts.Time = int(std::llabs(ms) % MSecsPerDay);
    return ts;
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp)
{
    return Compose(qint64(stamp.Date) - DateDelta, double(stamp.Time) / MSecsPerDay);
}

bool IsLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInAMonth(int year, int month)
{
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Checked before the month indexes the table. The 0 also makes a later encode fail, as when
    // EndOfAMonth() is given month 13.
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

int DaysInMonth(TDateTime value)
{
    int y, m, d;
    DecodeDate(value, y, m, d);
    return DaysInAMonth(y, m);
}

int DaysInAYear(int year)
{
    return IsLeapYear(year) ? 366 : 365;
}

// Leaves result untouched on failure. 1900-01-01 has the Julian day 2415021 and so encodes as 2.
bool TryEncodeDate(int year, int month, int day, TDateTime& result)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
        return false;
    result = double(QDate(year, month, day).toJulianDay() - JulianDayOfDayZero);
    return true;
}

bool IsValidDate(int year, int month, int day)
{
    TDateTime ignored;
    return TryEncodeDate(year, month, day, ignored);
}

bool IsValidTime(int hour, int min, int sec, int msec)
{
    TDateTime ignored;
    return TryEncodeTime(hour, min, sec, msec, ignored);
}

bool IsValidDateTime(int year, int month, int day, int hour, int min, int sec, int msec)
{
    return IsValidDate(year, month, day) && IsValidTime(hour, min, sec, msec);
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime r = 0;
    if (!TryEncodeDate(year, month, day, r))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return r;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result)
{
    // Midnight at the end of the day is accepted and gives a whole day; 24:00:00.001 falls through
    // to the range check and fails. IsValidTime() therefore accepts 24:00 too.
    if (hour == HoursPerDay && min == 0 && sec == 0 && msec == 0) {
        result = 1.0;
        return true;
    }
    if (hour < 0 || hour >= HoursPerDay || min < 0 || min >= MinsPerHour || sec < 0 || sec >= SecsPerMin ||
        msec < 0 || msec >= MSecsPerSec)
        return false;
    // 18:00 is 64800000 / 86400000 = 0.75. The largest sum, 86399999, fits an int.
    result = double(((hour * MinsPerHour + min) * SecsPerMin + sec) * MSecsPerSec + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime r = 0;
    if (!TryEncodeTime(hour, min, sec, msec, r))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return r;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec, TDateTime& result)
{
    TDateTime d, t;
    if (!TryEncodeDate(year, month, day, d) || !TryEncodeTime(hour, min, sec, msec, t))
        return false;
    // Written only once both parts are valid. A plain sum would put 06:00 of day -1 at -0.75,
    // which decodes as 18:00 of day 0; Compose() gives -1.25.
    result = Compose(qint64(d), t);
    return true;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec)
{
    return Compose(qint64(EncodeDate(year, month, day)), EncodeTime(hour, min, sec, msec));
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    const TTimeStamp ts = DateTimeToTimeStamp(value);
    // Before 0001-01-01 the parts come back as zeros, without an exception. Callers that encode
    // them again, such as StartOfTheMonth(), then raise EConvertError.
    if (ts.Date <= 0) {
        year = month = day = 0;
        return;
    }
    const QDate d = QDateOfDayNumber(qint64(ts.Date) - DateDelta);
    year = d.year();
    month = d.month();
    day = d.day();
}

void DecodeDate(TDateTime value, quint16& year, quint16& month, quint16& day)
{
    int y, m, d;
    DecodeDate(value, y, m, d);
    year = quint16(y);
    month = quint16(m);
    day = quint16(d);
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec)
{
    // Peels off the units from the smallest up: 45296789 leaves 789 ms, then 45296 leaves 56 s,
    // then 754 splits into 34 min and 12 h.
    int t = DateTimeToTimeStamp(value).Time;
    msec = t % MSecsPerSec;
    t /= MSecsPerSec;
    sec = t % SecsPerMin;
    t /= SecsPerMin;
    min = t % MinsPerHour;
    hour = t / MinsPerHour;
}

void DecodeTime(TDateTime value, quint16& hour, quint16& min, quint16& sec, quint16& msec)
{
    int h, n, s, z;
    DecodeTime(value, h, n, s, z);
    hour = quint16(h);
    min = quint16(n);
    sec = quint16(s);
    msec = quint16(z);
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min, int& sec,
                    int& msec)
{
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, min, sec, msec);
}

TDateTime Date()
{
    return QDateToDateTime(QDate::currentDate());
}

TDateTime Time()
{
    return QTimeToDateTime(QTime::currentTime());
}

TDateTime Now()
{
    // One reading of the clock gives both parts; adding Date() and Time() would take two, which
    // could fall on either side of midnight.
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}

TDateTime DateOf(TDateTime value)
{
    return double(DayNumber(value));
}

TDateTime TimeOf(TDateTime value)
{
    // Not negative even before day 0: -1.25 gives 0.25.
    return double(DateTimeToTimeStamp(value).Time) / MSecsPerDay;
}

int YearOf(TDateTime value)
{
    int y, m, d;
    DecodeDate(value, y, m, d);
    return y;
}

int MonthOf(TDateTime value)
{
    int y, m, d;
    DecodeDate(value, y, m, d);
    return m;
}

int DayOf(TDateTime value)
{
    int y, m, d;
    DecodeDate(value, y, m, d);
    return d;
}

int HourOf(TDateTime value)
{
    return DateTimeToTimeStamp(value).Time / (MSecsPerSec * SecsPerMin * MinsPerHour);
}

int MinuteOf(TDateTime value)
{
    // Evaluated from left to right: 45296789 / 60000 is 754, and 754 % 60 is minute 34.
    return DateTimeToTimeStamp(value).Time / (MSecsPerSec * SecsPerMin) % MinsPerHour;
}

int SecondOf(TDateTime value)
{
    return DateTimeToTimeStamp(value).Time / MSecsPerSec % SecsPerMin;
}

int MilliSecondOf(TDateTime value)
{
    return DateTimeToTimeStamp(value).Time % MSecsPerSec;
}

// Day 0 gives 693594 % 7 + 1 = 7, a Saturday.
int DayOfWeek(TDateTime value)
{
    // Day 1 of the time stamp (0001-01-01) was a Monday.
    return DateTimeToTimeStamp(value).Date % 7 + 1;
}

int DayOfTheWeek(TDateTime value)
{
    // Sunday is 1 in DayOfWeek(), becomes 0 here and is then moved to 7; Monday goes from 2 to 1.
    const int d = DayOfWeek(value) - 1;
    return d == 0 ? 7 : d;
}

int DayOfTheYear(TDateTime value)
{
    return DateTimeToQDate(value).dayOfYear();
}

int WeekOfTheYear(TDateTime value)
{
    // The first days of January can belong to the last week of the year before: 2021-01-01 gives
    // 53.
    return DateTimeToQDate(value).weekNumber();
}

TDateTime IncMonth(TDateTime value, int numberOfMonths)
{
    int y, m, d;
    DecodeDate(value, y, m, d);
    // Months are counted from year 0 with January as 0, so that division carries the year. For
    // 2023-11-30 plus 3 the count is 24289, which is year 2024 and month 2, and the day is clamped
    // to 29. A result outside the years 1..9999 raises EConvertError in EncodeDate().
    int months = y * 12 + (m - 1) + numberOfMonths;
    y = months / 12;
    m = months % 12 + 1;
    d = qMin(d, DaysInAMonth(y, m));
    return Compose(qint64(EncodeDate(y, m, d)), TimeOf(value));
}

TDateTime IncYear(TDateTime value, int numberOfYears)
{
    // Goes through the month clamp, so 2024-02-29 plus one year is 2025-02-28.
    return IncMonth(value, numberOfYears * 12);
}

TDateTime IncWeek(TDateTime value, int numberOfWeeks)
{
    return IncDay(value, numberOfWeeks * 7);
}

TDateTime IncDay(TDateTime value, int numberOfDays)
{
    // Widened before multiplying, since 25 days in milliseconds already exceed an int.
    return IncMilliseconds(value, qint64(numberOfDays) * MSecsPerDay);
}

TDateTime IncHour(TDateTime value, qint64 numberOfHours)
{
    return IncMilliseconds(value, numberOfHours * MinsPerHour * SecsPerMin * MSecsPerSec);
}

TDateTime IncMinute(TDateTime value, qint64 numberOfMinutes)
{
    return IncMilliseconds(value, numberOfMinutes * SecsPerMin * MSecsPerSec);
}

TDateTime IncSecond(TDateTime value, qint64 numberOfSeconds)
{
    return IncMilliseconds(value, numberOfSeconds * MSecsPerSec);
}

TDateTime IncMilliSecond(TDateTime value, qint64 numberOfMilliSeconds)
{
    return IncMilliseconds(value, numberOfMilliSeconds);
}

int YearsBetween(TDateTime now, TDateTime then)
{
    // Uses an average year, so the result follows the number of days and not the calendar: 365
    // days give 0.9993 and count as 0, 366 count as 1. The small addend lifts a quotient that
    // rounding left just under a whole number.
    return int(std::trunc(DaySpan(now, then) / ApproxDaysPerYear + 0.5 * OneMillisecond));
}

int MonthsBetween(TDateTime now, TDateTime then)
{
    // An average month likewise: 30 days give 0.986 and count as 0, 31 days count as 1.
    return int(std::trunc(DaySpan(now, then) / ApproxDaysPerMonth + 0.5 * OneMillisecond));
}

int WeeksBetween(TDateTime now, TDateTime then)
{
    return DaysBetween(now, then) / 7;
}

int DaysBetween(TDateTime now, TDateTime then)
{
    return int(MillisecondSpan(now, then) / MSecsPerDay);
}

qint64 HoursBetween(TDateTime now, TDateTime then)
{
    return MillisecondSpan(now, then) / (qint64(MSecsPerSec) * SecsPerMin * MinsPerHour);
}

qint64 MinutesBetween(TDateTime now, TDateTime then)
{
    return MillisecondSpan(now, then) / (qint64(MSecsPerSec) * SecsPerMin);
}

qint64 SecondsBetween(TDateTime now, TDateTime then)
{
    return MillisecondSpan(now, then) / MSecsPerSec;
}

qint64 MilliSecondsBetween(TDateTime now, TDateTime then)
{
    return MillisecondSpan(now, then);
}

TDateTime StartOfTheDay(TDateTime value)
{
    return DateOf(value);
}

TDateTime EndOfTheDay(TDateTime value)
{
    return RecodeTime(value, 23, 59, 59, 999);
}

TDateTime StartOfTheWeek(TDateTime value)
{
    // A Wednesday is day 3 and goes back 2 days. Whole day numbers have no fraction, so plain
    // subtraction also holds before day 0.
    return double(DayNumber(value) - (DayOfTheWeek(value) - 1));
}

TDateTime EndOfTheWeek(TDateTime value)
{
    return EndOfTheDay(double(DayNumber(value) + (7 - DayOfTheWeek(value))));
}

TDateTime StartOfTheMonth(TDateTime value)
{
    int y, m, d;
    DecodeDate(value, y, m, d);
    return StartOfAMonth(y, m);
}

TDateTime EndOfTheMonth(TDateTime value)
{
    int y, m, d;
    DecodeDate(value, y, m, d);
    return EndOfAMonth(y, m);
}

TDateTime StartOfTheYear(TDateTime value)
{
    return EncodeDate(YearOf(value), 1, 1);
}

TDateTime EndOfTheYear(TDateTime value)
{
    return EndOfTheDay(EncodeDate(YearOf(value), 12, 31));
}

TDateTime StartOfAMonth(int year, int month)
{
    return EncodeDate(year, month, 1);
}

TDateTime EndOfAMonth(int year, int month)
{
    return EndOfTheDay(EncodeDate(year, month, DaysInAMonth(year, month)));
}

int CompareDateTime(TDateTime a, TDateTime b)
{
    // Compares millisecond counts, not doubles, so differences lost in rounding count as equal and
    // moments before day 0 are ordered by time.
    return Sign(Milliseconds(a) - Milliseconds(b));
}

int CompareDate(TDateTime a, TDateTime b)
{
    return Sign(DayNumber(a) - DayNumber(b));
}

int CompareTime(TDateTime a, TDateTime b)
{
    return Sign(qint64(DateTimeToTimeStamp(a).Time) - DateTimeToTimeStamp(b).Time);
}

bool SameDate(TDateTime a, TDateTime b)
{
    return CompareDate(a, b) == 0;
}

bool SameTime(TDateTime a, TDateTime b)
{
    return CompareTime(a, b) == 0;
}

bool SameDateTime(TDateTime a, TDateTime b)
{
    return CompareDateTime(a, b) == 0;
}

bool IsSameDay(TDateTime value, TDateTime basis)
{
    return SameDate(value, basis);
}

TDateTime RecodeTime(TDateTime value, int hour, int min, int sec, int msec)
{
    return Compose(DayNumber(value), EncodeTime(hour, min, sec, msec));
}

TDateTime ReplaceTime(TDateTime value, TDateTime newTime)
{
    // Only the fraction of newTime is used, and any date in it is dropped. The day comes from
    // truncation here, without the rounding that RecodeTime() applies.
    return Compose(qint64(std::trunc(value)), newTime - std::trunc(newTime));
}

TDateTime ReplaceDate(TDateTime value, TDateTime newDate)
{
    return Compose(qint64(std::trunc(newDate)), value - std::trunc(value));
}

TDateTime UnixToDateTime(qint64 unixSeconds)
{
    // Negative seconds reach back before 1970: -1 gives 1969-12-31 23:59:59.
    return IncSecond(double(UnixDateDelta), unixSeconds);
}

qint64 DateTimeToUnix(TDateTime value)
{
    // Half a second before 1970 diff is -500, and (500 + 999) / 1000 gives -1 where plain division
    // would give 0; -1000 also gives -1.
    const qint64 diff = Milliseconds(value) - Milliseconds(double(UnixDateDelta));
    // Floor, so that a moment before 1970 goes to the second that contains it.
    return diff >= 0 ? diff / MSecsPerSec : -((-diff + MSecsPerSec - 1) / MSecsPerSec);
}

QDate DateTimeToQDate(TDateTime value)
{
    const TTimeStamp ts = DateTimeToTimeStamp(value);
    // Raises where DecodeDate() would return zeros or a year past 9999, so DayOfTheYear() and
    // WeekOfTheYear() raise there as well.
    if (ts.Date < 1 || ts.Date > 3652059)  // 0001-01-01 .. 9999-12-31
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return QDateOfDayNumber(qint64(ts.Date) - DateDelta);
}

QTime DateTimeToQTime(TDateTime value)
{
    return QTime::fromMSecsSinceStartOfDay(DateTimeToTimeStamp(value).Time);
}

QDateTime DateTimeToQDateTime(TDateTime value)
{
    return QDateTime(DateTimeToQDate(value), DateTimeToQTime(value), Qt::UTC);
}

TDateTime QDateToDateTime(const QDate& value)
{
    // The 0 cannot be told from a real 1899-12-30, so callers that care must test validity first.
    if (!value.isValid())
        return 0;
    return double(value.toJulianDay() - JulianDayOfDayZero);
}

TDateTime QTimeToDateTime(const QTime& value)
{
    if (!value.isValid())
        return 0;
    return double(value.msecsSinceStartOfDay()) / MSecsPerDay;
}

TDateTime QDateTimeToDateTime(const QDateTime& value)
{
    if (!value.isValid())
        return 0;
    // The date part is whole, so the cast loses nothing, and Compose() gives days before day 0
    // their subtracted time.
    return Compose(qint64(QDateToDateTime(value.date())), QTimeToDateTime(value.time()));
}
