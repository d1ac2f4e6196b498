#pragma once
// Date-time arithmetic of the platform. A TDateTime is a double: the integral
// part counts days since 1899-12-30 (day 0), the fraction is the time of day.
// For negative values the fraction is still the time of day in absolute value
// (-1.25 is 1899-12-29 06:00), as the platform kept it; every function here
// decodes and encodes that way.
//
// Encoding raises EConvertError on a value out of range ("Invalid argument to
// date encode", "Invalid argument to time encode"); the Try forms return false
// instead. Decoding rounds to the nearest millisecond.
//
// QDateTime appears only at Qt and SQL boundaries, through the conversions at
// the end of this header. They are naive: the wall-clock date and time are
// kept as they are, never shifted between time zones. A QDateTime made here
// carries Qt::UTC as its spec only so that no daylight-saving gap can move it;
// reading a QDateTime takes its own date() and time(), whatever its spec.

#include "platform/core/Exceptions.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QtGlobal>

using TDateTime = double;
using TDate = TDateTime;
using TTime = TDateTime;

constexpr int HoursPerDay = 24;
constexpr int MinsPerHour = 60;
constexpr int SecsPerMin = 60;
constexpr int MSecsPerSec = 1000;
constexpr int MinsPerDay = HoursPerDay * MinsPerHour;
constexpr int SecsPerDay = MinsPerDay * SecsPerMin;
constexpr int MSecsPerDay = SecsPerDay * MSecsPerSec;
// Days between 0001-01-01 and 1899-12-30, and between 1899-12-30 and 1970-01-01.
constexpr int DateDelta = 693594;
constexpr int UnixDateDelta = 25569;
// 1 millisecond as a fraction of a day.
constexpr double OneMillisecond = 1.0 / MSecsPerDay;

// Days (1-based, from 0001-01-01) and milliseconds of the day, the exact form
// arithmetic is done in.
struct TTimeStamp {
    int Time = 0;  // milliseconds since midnight
    int Date = 0;  // days since 0001-01-01 plus one
};
TTimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);

bool IsLeapYear(int year);
// 28 to 31; 0 for a month outside 1..12.
int DaysInAMonth(int year, int month);
int DaysInMonth(TDateTime value);
int DaysInAYear(int year);

bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int min, int sec, int msec);
bool IsValidDateTime(int year, int month, int day, int hour, int min, int sec, int msec);

TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec, TDateTime& result);

void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeDate(TDateTime value, quint16& year, quint16& month, quint16& day);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
void DecodeTime(TDateTime value, quint16& hour, quint16& min, quint16& sec, quint16& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min, int& sec,
                    int& msec);

// Today at midnight, the time of day alone, and both; read from the local clock.
TDateTime Date();
TDateTime Time();
TDateTime Now();

// The date alone (time 00:00) and the time alone (date 0).
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);

int YearOf(TDateTime value);
int MonthOf(TDateTime value);
int DayOf(TDateTime value);
int HourOf(TDateTime value);
int MinuteOf(TDateTime value);
int SecondOf(TDateTime value);
int MilliSecondOf(TDateTime value);

// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime value);
// ISO: 1 = Monday .. 7 = Sunday.
int DayOfTheWeek(TDateTime value);
// 1-based day of the year.
int DayOfTheYear(TDateTime value);
// ISO 8601 week number (1..53).
int WeekOfTheYear(TDateTime value);

// Adds months keeping the time; the day is clamped to the end of the target
// month (31 January + 1 month is 28 or 29 February).
TDateTime IncMonth(TDateTime value, int numberOfMonths = 1);
TDateTime IncYear(TDateTime value, int numberOfYears = 1);
TDateTime IncWeek(TDateTime value, int numberOfWeeks = 1);
TDateTime IncDay(TDateTime value, int numberOfDays = 1);
TDateTime IncHour(TDateTime value, qint64 numberOfHours = 1);
TDateTime IncMinute(TDateTime value, qint64 numberOfMinutes = 1);
TDateTime IncSecond(TDateTime value, qint64 numberOfSeconds = 1);
TDateTime IncMilliSecond(TDateTime value, qint64 numberOfMilliSeconds = 1);

// Whole units between two moments, never negative, truncated (23:59 apart is
// 0 days).
int YearsBetween(TDateTime now, TDateTime then);
int MonthsBetween(TDateTime now, TDateTime then);
int WeeksBetween(TDateTime now, TDateTime then);
int DaysBetween(TDateTime now, TDateTime then);
qint64 HoursBetween(TDateTime now, TDateTime then);
qint64 MinutesBetween(TDateTime now, TDateTime then);
qint64 SecondsBetween(TDateTime now, TDateTime then);
qint64 MilliSecondsBetween(TDateTime now, TDateTime then);

// First moment (00:00:00.000) and last moment (23:59:59.999) of the period.
TDateTime StartOfTheDay(TDateTime value);
TDateTime EndOfTheDay(TDateTime value);
TDateTime StartOfTheWeek(TDateTime value);  // Monday
TDateTime EndOfTheWeek(TDateTime value);    // Sunday
TDateTime StartOfTheMonth(TDateTime value);
TDateTime EndOfTheMonth(TDateTime value);
TDateTime StartOfTheYear(TDateTime value);
TDateTime EndOfTheYear(TDateTime value);
TDateTime StartOfAMonth(int year, int month);
TDateTime EndOfAMonth(int year, int month);

// Equal to the millisecond; -1, 0, 1.
bool SameDate(TDateTime a, TDateTime b);
bool SameTime(TDateTime a, TDateTime b);
bool SameDateTime(TDateTime a, TDateTime b);
bool IsSameDay(TDateTime value, TDateTime basis);
int CompareDate(TDateTime a, TDateTime b);
int CompareTime(TDateTime a, TDateTime b);
int CompareDateTime(TDateTime a, TDateTime b);

// Replaces the time of day (keeping the date) or the date (keeping the time).
TDateTime RecodeTime(TDateTime value, int hour, int min, int sec, int msec);
TDateTime ReplaceTime(TDateTime value, TDateTime newTime);
TDateTime ReplaceDate(TDateTime value, TDateTime newDate);

TDateTime UnixToDateTime(qint64 unixSeconds);
qint64 DateTimeToUnix(TDateTime value);

// Qt boundary. An invalid QDateTime/QDate converts to 0; a QDateTime built
// from a TDateTime is always valid for years 1..9999 (EConvertError otherwise).
QDateTime DateTimeToQDateTime(TDateTime value);
QDate DateTimeToQDate(TDateTime value);
QTime DateTimeToQTime(TDateTime value);
TDateTime QDateTimeToDateTime(const QDateTime& value);
TDateTime QDateToDateTime(const QDate& value);
TDateTime QTimeToDateTime(const QTime& value);
