// TDateTime arithmetic: encoding and decoding (day 0 is 1899-12-30, leap
// years, values before day 0), month arithmetic, weekdays, spans, period
// bounds and the naive QDateTime boundary.
#include "platform/core/DateUtils.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// 1900-03-01 gives 61: 1 January is day 2, then 31 days of January and 28 of February follow,
// since 1900 is not a leap year.
TEST(DateUtils, EncodeDateCountsDaysFromThe30thOfDecember1899)
{
    const struct {
        int y, m, d;
        double serial;
    } cases[] = {
        {1899, 12, 30, 0},   {1899, 12, 31, 1},   {1899, 12, 29, -1},      {1900, 1, 1, 2},
        {1900, 3, 1, 61},    {2000, 1, 1, 36526}, {2000, 2, 29, 36585},    {2024, 2, 29, 45351},
        {2024, 3, 1, 45352}, {1, 1, 1, -693593},  {9999, 12, 31, 2958465}, {1970, 1, 1, 25569},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1-%2-%3").arg(c.y).arg(c.m).arg(c.d).toStdString());
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial);
        int y, m, d;
        DecodeDate(c.serial, y, m, d);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(d, c.d);
        // A time of day does not move the date, before day 0 included.
        quint16 wy, wm, wd;
        // Uses the quint16 overload. For 1899-12-29 at 18:00 the value is -1.75, so the day must
        // be found by truncating towards zero; rounding down would give day -2.
        DecodeDate(EncodeDateTime(c.y, c.m, c.d, 18, 0, 0, 0), wy, wm, wd);
        EXPECT_EQ(QDate(wy, wm, wd), QDate(c.y, c.m, c.d));
    }
}

TEST(DateUtils, EncodingAgreesWithTheProlepticGregorianCalendarEverywhere)
{
    const QDate dayZero(1899, 12, 30);
    // A step of 97 days is no multiple of 7, so the weekday changes at each step, and about 37,650
    // dates cover the whole range.
    for (QDate d(1, 1, 1); d <= QDate(9999, 12, 31); d = d.addDays(97)) {
        SCOPED_TRACE(d.toString(Qt::ISODate).toStdString());
        const TDateTime t = EncodeDate(d.year(), d.month(), d.day());
        ASSERT_EQ(t, double(dayZero.daysTo(d)));
        int y, m, dd;
        DecodeDate(t, y, m, dd);
        ASSERT_EQ(QDate(y, m, dd), d);
        // Qt counts Monday as 1 and Sunday as 7. The remainder turns Sunday into 0, so Sunday
        // becomes 1, Monday 2 and Saturday 7.
        ASSERT_EQ(DayOfWeek(t), d.dayOfWeek() % 7 + 1);
        ASSERT_EQ(DateTimeToQDate(t), d);
    }
}

TEST(DateUtils, EncodeRejectsImpossibleDatesAndTimes)
{
    const struct {
        int y, m, d;
    } dates[] = {{2023, 2, 29}, {1900, 2, 29}, {2100, 2, 29}, {2024, 4, 31}, {2024, 13, 1},
                 {2024, 0, 1},  {2024, 1, 0},  {0, 1, 1},     {10000, 1, 1}};
    for (const auto& c : dates) {
        SCOPED_TRACE(QStringLiteral("%1-%2-%3").arg(c.y).arg(c.m).arg(c.d).toStdString());
        // A value no failed call should write: the output must still be 5 afterwards.
        TDateTime r = 5;
        EXPECT_FALSE(IsValidDate(c.y, c.m, c.d));
        EXPECT_FALSE(TryEncodeDate(c.y, c.m, c.d, r));
        EXPECT_EQ(r, 5);
        try {
            EncodeDate(c.y, c.m, c.d);
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), u"Invalid argument to date encode"_qs);
        }
    }
    const struct {
        int h, n, s, z;
    } times[] = {{24, 0, 0, 1}, {25, 0, 0, 0}, {12, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
    for (const auto& c : times) {
        SCOPED_TRACE(QStringLiteral("%1:%2:%3.%4").arg(c.h).arg(c.n).arg(c.s).arg(c.z).toStdString());
        EXPECT_FALSE(IsValidTime(c.h, c.n, c.s, c.z));
        try {
            EncodeTime(c.h, c.n, c.s, c.z);
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), u"Invalid argument to time encode"_qs);
        }
    }
}

TEST(DateUtils, LeapYears)
{
    const struct {
        int year;
        bool leap;
    } cases[] = {{1900, false}, {2000, true}, {2023, false}, {2024, true}, {2100, false}, {2400, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.year);
        EXPECT_EQ(IsLeapYear(c.year), c.leap);
        EXPECT_EQ(DaysInAMonth(c.year, 2), c.leap ? 29 : 28);
        EXPECT_EQ(DaysInAYear(c.year), c.leap ? 366 : 365);
    }
}

TEST(DateUtils, TimeRoundTripsToTheMillisecond)
{
    const struct {
        int h, n, s, z;
        // Fractions such as 0.25 are exact in binary and can be compared directly; -1 marks times
        // that are checked only by decoding them again.
        double fraction;
    } cases[] = {{0, 0, 0, 0, 0.0},   {6, 0, 0, 0, 0.25},    {12, 0, 0, 0, 0.5},
                 {18, 0, 0, 0, 0.75}, {23, 59, 59, 999, -1}, {13, 5, 9, 7, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1:%2:%3.%4").arg(c.h).arg(c.n).arg(c.s).arg(c.z).toStdString());
        const TDateTime t = EncodeTime(c.h, c.n, c.s, c.z);
        if (c.fraction >= 0) {
            EXPECT_EQ(t, c.fraction);
        }
        int h, n, s, z;
        // Adding a date costs precision: near 45351 neighbouring doubles lie about 0.0006 ms
        // apart. Decoding therefore has to round to the nearest millisecond, as truncation could
        // lose one.
        DecodeTime(EncodeDate(2024, 2, 29) + t, h, n, s, z);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(n, c.n);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(z, c.z);
    }
    EXPECT_EQ(EncodeTime(24, 0, 0, 0), 1.0);
}

TEST(DateUtils, BeforeDayZeroTheFractionIsTheTimeOfDay)
{
    // Day -1 with a quarter of a day gives -1.25, not -0.75: the fraction is added to the
    // magnitude, whatever the sign of the day.
    EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
    int y, m, d, h, n, s, z;
    DecodeDateTime(-1.25, y, m, d, h, n, s, z);
    EXPECT_EQ(QDate(y, m, d), QDate(1899, 12, 29));
    EXPECT_EQ(h, 6);
    // -0.25 is day 0 at 06:00, as on the platform.
    DecodeDateTime(-0.25, y, m, d, h, n, s, z);
    EXPECT_EQ(QDate(y, m, d), QDate(1899, 12, 30));
    EXPECT_EQ(h, 6);
    EXPECT_EQ(IncDay(-1.25, 1), 0.25);
    // Plain subtraction would give -0.75, which reads as day 0 at 18:00. The step has to move the
    // day and keep 06:00, hence -1.25.
    EXPECT_EQ(IncDay(0.25, -1), -1.25);
}

TEST(DateUtils, IncMonthClampsToTheEndOfTheMonthAndKeepsTheTime)
{
    // The last row crosses a year: October plus 4 is February 2025, where day 31 is cut to 28. A
    // step of -13 from January 2024 lands in December 2022.
    const struct {
        int y, m, d, months;
        int ry, rm, rd;
    } cases[] = {
        {2024, 1, 31, 1, 2024, 2, 29},  {2023, 1, 31, 1, 2023, 2, 28},  {2024, 3, 31, -1, 2024, 2, 29},
        {2024, 5, 31, 1, 2024, 6, 30},  {2024, 12, 15, 1, 2025, 1, 15}, {2024, 1, 15, -13, 2022, 12, 15},
        {2024, 2, 29, 12, 2025, 2, 28}, {2024, 8, 31, 0, 2024, 8, 31},  {2024, 10, 31, 4, 2025, 2, 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1-%2-%3 %4").arg(c.y).arg(c.m).arg(c.d).arg(c.months).toStdString());
        const TDateTime time = EncodeTime(10, 30, 0, 0);
        // Both sides add the same time of day, so the exact comparison also shows that clamping
        // the day leaves the time alone.
        EXPECT_EQ(IncMonth(EncodeDate(c.y, c.m, c.d) + time, c.months), EncodeDate(c.ry, c.rm, c.rd) + time);
    }
    EXPECT_EQ(IncYear(EncodeDate(2024, 2, 29)), EncodeDate(2025, 2, 28));
    EXPECT_EQ(IncWeek(EncodeDate(2024, 2, 29)), EncodeDate(2024, 3, 7));
    // Twenty-five hours from midnight on the leap day reach 01:00 on 1 March.
    EXPECT_EQ(IncHour(EncodeDate(2024, 2, 29), 25), EncodeDateTime(2024, 3, 1, 1, 0, 0, 0));
    EXPECT_EQ(IncMinute(EncodeDate(2024, 3, 1), -1), EncodeDateTime(2024, 2, 29, 23, 59, 0, 0));
    EXPECT_EQ(IncSecond(EncodeDate(2024, 3, 1), 90), EncodeDateTime(2024, 3, 1, 0, 1, 30, 0));
}

TEST(DateUtils, DayOfWeekStartsOnSunday)
{
    const struct {
        int y, m, d;
        int dayOfWeek;     // 1 = Sunday
        int dayOfTheWeek;  // 1 = Monday
    } cases[] = {{1899, 12, 30, 7, 6}, {2024, 2, 29, 5, 4}, {2024, 3, 3, 1, 7},
                 {2024, 3, 4, 2, 1},   {2000, 1, 1, 7, 6},  {1899, 12, 24, 1, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1-%2-%3").arg(c.y).arg(c.m).arg(c.d).toStdString());
        // The 21:00 time checks that the fraction does not shift the weekday. 1899-12-24 becomes
        // -6.875, and its weekday must come from day -6.
        EXPECT_EQ(DayOfWeek(EncodeDateTime(c.y, c.m, c.d, 21, 0, 0, 0)), c.dayOfWeek);
        EXPECT_EQ(DayOfTheWeek(EncodeDate(c.y, c.m, c.d)), c.dayOfTheWeek);
    }
}

TEST(DateUtils, SpansAreWholeUnitsTruncatedAndNeverNegative)
{
    const TDateTime base = EncodeDateTime(2024, 3, 1, 12, 0, 0, 0);
    // The second row swaps the arguments of the first and expects the same spans. The last one
    // runs from 06:00 on day -1 to 06:00 on day 0, so it is 1 day and 24 hours, although the raw
    // values differ by 1.5.
    const struct {
        TDateTime now, then;
        int days;
        qint64 hours;
    } cases[] = {
        {EncodeDateTime(2024, 3, 5, 12, 0, 0, 0), base, 4, 96},
        {base, EncodeDateTime(2024, 3, 5, 12, 0, 0, 0), 4, 96},
        {EncodeDateTime(2024, 3, 5, 11, 59, 0, 0), base, 3, 95},
        {EncodeDateTime(2024, 3, 2, 11, 59, 59, 999), base, 0, 23},
        {base, base, 0, 0},
        {0.25, -1.25, 1, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.now).arg(c.then).toStdString());
        EXPECT_EQ(DaysBetween(c.now, c.then), c.days);
        EXPECT_EQ(HoursBetween(c.now, c.then), c.hours);
    }
    // 119 seconds are one whole minute; the rest is dropped, not rounded up.
    EXPECT_EQ(MinutesBetween(base, IncSecond(base, 119)), 1);
    EXPECT_EQ(SecondsBetween(base, IncMilliSecond(base, 1999)), 1);
    EXPECT_EQ(WeeksBetween(EncodeDate(2024, 3, 15), EncodeDate(2024, 3, 1)), 2);
    // Months and years are measured in average lengths (30.4375 and 365.25 days).
    EXPECT_EQ(MonthsBetween(EncodeDate(2024, 3, 31), EncodeDate(2024, 3, 1)), 0);
    // 31 days divided by 30.4375 is about 1.02, so one month; the 30 days of the check above give
    // about 0.99 and count as none.
    EXPECT_EQ(MonthsBetween(EncodeDate(2024, 4, 1), EncodeDate(2024, 3, 1)), 1);
    EXPECT_EQ(YearsBetween(EncodeDate(2024, 3, 1), EncodeDate(2023, 3, 1)), 1);
    // These 365 days fall short of 365.25, so no year is counted; the pair above spans 366 days
    // and gives one.
    EXPECT_EQ(YearsBetween(EncodeDate(2024, 2, 29), EncodeDate(2023, 3, 1)), 0);
}

TEST(DateUtils, PeriodBounds)
{
    const TDateTime t = EncodeDateTime(2024, 2, 15, 13, 0, 0, 0);
    EXPECT_EQ(StartOfTheMonth(t), EncodeDate(2024, 2, 1));
    EXPECT_EQ(EndOfTheMonth(t), EncodeDateTime(2024, 2, 29, 23, 59, 59, 999));
    EXPECT_EQ(EndOfTheMonth(EncodeDate(2023, 2, 10)), EncodeDateTime(2023, 2, 28, 23, 59, 59, 999));
    // The end of December must stay within the same year and not ask for a thirteenth month.
    EXPECT_EQ(EndOfTheMonth(EncodeDate(2023, 12, 31)), EncodeDateTime(2023, 12, 31, 23, 59, 59, 999));
    EXPECT_EQ(StartOfTheYear(t), EncodeDate(2024, 1, 1));
    EXPECT_EQ(EndOfTheYear(t), EncodeDateTime(2024, 12, 31, 23, 59, 59, 999));
    EXPECT_EQ(StartOfTheDay(t), EncodeDate(2024, 2, 15));
    EXPECT_EQ(EndOfTheDay(t), EncodeDateTime(2024, 2, 15, 23, 59, 59, 999));
    // 15 February 2024 is a Thursday. The week runs from Monday the 12th to Sunday the 18th,
    // unlike the Sunday-first numbering of DayOfWeek.
    EXPECT_EQ(StartOfTheWeek(t), EncodeDate(2024, 2, 12));
    EXPECT_EQ(EndOfTheWeek(t), EncodeDateTime(2024, 2, 18, 23, 59, 59, 999));
    EXPECT_EQ(DateOf(t), EncodeDate(2024, 2, 15));
    EXPECT_EQ(TimeOf(t), EncodeTime(13, 0, 0, 0));
    EXPECT_EQ(DaysInMonth(t), 29);
    EXPECT_EQ(DayOfTheYear(EncodeDate(2024, 12, 31)), 366);
    // Under ISO week numbering, this Sunday still belongs to week 53 of 2020.
    EXPECT_EQ(WeekOfTheYear(EncodeDate(2021, 1, 3)), 53);
    EXPECT_EQ(RecodeTime(t, 8, 15, 0, 0), EncodeDateTime(2024, 2, 15, 8, 15, 0, 0));
    EXPECT_EQ(CompareDate(t, EncodeDate(2024, 2, 15)), 0);
    // Both values fall on the same day, so CompareDate gives 0, but here the 13:00 time counts and
    // t is the later one.
    EXPECT_EQ(CompareDateTime(t, EncodeDate(2024, 2, 15)), 1);
    // A tenth of a millisecond is below the resolution of the comparison.
    EXPECT_TRUE(SameDateTime(t, t + 0.1 / MSecsPerDay));
}

TEST(DateUtils, QDateTimeBoundaryKeepsTheWallClock)
{
    // 02:30 on 31 March 2024 does not exist in many local zones; it must survive.
    const TDateTime t = EncodeDateTime(2024, 3, 31, 2, 30, 15, 250);
    const QDateTime q = DateTimeToQDateTime(t);
    EXPECT_EQ(q.date(), QDate(2024, 3, 31));
    EXPECT_EQ(q.time(), QTime(2, 30, 15, 250));
    EXPECT_EQ(QDateTimeToDateTime(q), t);
    const QDateTime local(QDate(2024, 7, 1), QTime(9, 45), Qt::LocalTime);
    EXPECT_EQ(QDateTimeToDateTime(local), EncodeDateTime(2024, 7, 1, 9, 45, 0, 0));
    const QDateTime utc(QDate(2024, 7, 1), QTime(9, 45), Qt::UTC);
    // Local and UTC inputs with the same clock reading give the same number: the date and time are
    // copied without converting between zones.
    EXPECT_EQ(QDateTimeToDateTime(utc), EncodeDateTime(2024, 7, 1, 9, 45, 0, 0));
    // An invalid QDateTime maps to 0, which is also the value of day 0 at midnight.
    EXPECT_EQ(QDateTimeToDateTime(QDateTime()), 0);
    EXPECT_EQ(QDateToDateTime(QDate(1899, 12, 30)), 0);
    EXPECT_EQ(DateTimeToQDate(-1.25), QDate(1899, 12, 29));
    EXPECT_EQ(DateTimeToQTime(-1.25), QTime(6, 0));
    EXPECT_EQ(QDateTimeToDateTime(DateTimeToQDateTime(-1.25)), -1.25);
    EXPECT_EQ(UnixToDateTime(0), 25569.0);
    // 2000-01-01 is 36526 and the Unix epoch 25569, so 10957 days of 86400 seconds give 946684800.
    EXPECT_EQ(DateTimeToUnix(EncodeDate(2000, 1, 1)), 946684800);
    // Past 2958465, the serial of 9999-12-31, the value is refused.
    EXPECT_THROW(DateTimeToQDateTime(3000000.0), EConvertError);
    int y, m, d;
    // NaN has no day number, so decoding it must raise an error rather than convert it to an
    // integer.
    EXPECT_THROW(DecodeDate(std::nan(""), y, m, d), EConvertError);
}

TEST(DateUtils, ClockFunctionsAgree)
{
    // Date is read before Now so that now cannot be the earlier one. If midnight passes between
    // the two calls, the difference slightly exceeds a day, which the extra second in the upper
    // bound allows for.
    const TDateTime today = Date();
    const TDateTime now = Now();
    EXPECT_EQ(today - double(qint64(today)), 0.0);
    EXPECT_GE(now, today);
    EXPECT_LT(now - today, 1.0 + 1.0 / SecsPerDay);
    EXPECT_LT(Time(), 1.0);
}

}  // namespace
