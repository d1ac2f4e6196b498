// The utility module's calendar, rounding, text and stopwatch helpers, each
// as a table of cases.
#include <gtest/gtest.h>

#include "formsvc/UGnLibre.h"
#include "platform/core/IniFiles.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/core/WinPaths.h"

#include <QTemporaryDir>

#include <functional>

namespace {

// Checks calendar, rounding, text and stopwatch methods with tables: each row pairs inputs with a
// result, and a loop feeds the rows to the method and prints the inputs when one fails. Calendar
// results are compared as text down to the millisecond, because a TDateTime is a floating-point
// count of days and two routes to one moment may differ in the last bits. The fixture gives its
// tests a new module and resets what outlives a module: the global format settings and the shared
// stopwatches. The settings-file test runs without the fixture and builds its own module while the
// home folder points at a temporary directory.
TDateTime D(int y, int m, int d)
{
    return EncodeDate(y, m, d);
}

// Seconds and milliseconds default to 0, so a row that needs only minutes, such as DT(2024, 3, 31,
// 10, 30), can stop there.
TDateTime DT(int y, int m, int d, int h, int n, int s = 0, int ms = 0)
{
    return EncodeDateTime(y, m, d, h, n, s, ms);
}

// Minutes are written nn because mm is the month. The time is always part of the text, so a result
// that should have lost its 10:30 fails against the same date at midnight.
std::string Txt(TDateTime v)
{
    return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", v).toStdString();
}

// Owns the module under test: SetUp creates it and TearDown releases it with Free, so a test must
// not free m itself.
class GnLibreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both resets run before the module is created, so a test starts with default separators
        // and no stopwatch running, whatever ran earlier in the process.
        ResetFormatSettings();
        ResetCronometros();
        m = TDataModule::Create<TDtmGnLibre>();
    }
    void TearDown() override
    {
        m->Free();
        // NumberTexts changes the global decimal separator. Resetting here keeps that from
        // reaching tests outside this fixture, even when the test stops halfway.
        ResetFormatSettings();
    }
    TDtmGnLibre* m = nullptr;
};

}  // namespace

// The letter picks the unit: D days, S weeks, M months, A or y years, with lower case accepted
// too. When the target month is too short the day drops to its last one, and plusOne adds a day
// after the shift.
TEST_F(GnLibreTest, SumaAFechaLandsOnAValidDayOfTheTargetMonth)
{
    struct Case {
        // A 16-bit count, so the 32000 days of the last row come close to the limit of 32767.
        qint16 amount;
        char unit;
        TDateTime date;
        bool plusOne;
        TDateTime expected;
    };
    // Two rows traced: 13 months back from 31 March 2024 is February 2023, where day 31 becomes
    // 28. One year on from 31 March 2024 is 31 March 2025, and plusOne then carries it into the
    // next month, 1 April.
    const Case cases[] = {
        {1, 'M', D(2023, 1, 31), false, D(2023, 2, 28)},
        {1, 'M', D(2024, 1, 31), false, D(2024, 2, 29)},
        {-1, 'M', D(2024, 1, 15), false, D(2023, 12, 15)},
        {1, 'A', D(2024, 2, 29), false, D(2025, 2, 28)},
        {1, 'y', D(2024, 2, 29), false, D(2025, 2, 28)},
        {0, 'D', D(2024, 5, 10), true, D(2024, 5, 11)},
        {2, 's', D(2024, 1, 1), false, D(2024, 1, 15)},
        {-13, 'M', D(2024, 3, 31), false, D(2023, 2, 28)},
        {12, 'm', D(2024, 6, 15), false, D(2025, 6, 15)},
        {1, 'M', D(2024, 8, 31), false, D(2024, 9, 30)},
        // Years and months lose the time of day; days and weeks keep it.
        {1, 'M', DT(2024, 3, 31, 10, 30), false, D(2024, 4, 30)},
        {1, 'A', DT(2024, 3, 31, 10, 30), true, D(2025, 4, 1)},
        {-40, 'D', DT(2024, 3, 31, 10, 30), false, DT(2024, 2, 20, 10, 30)},
        {1, 'S', DT(2024, 12, 28, 23, 59), false, DT(2025, 1, 4, 23, 59)},
        {32000, 'D', D(1950, 1, 1), false, D(1950, 1, 1) + 32000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Txt(m->SumaAFecha(c.amount, QChar(c.unit), c.date, c.plusOne)), Txt(c.expected))
            << c.amount << c.unit << " from " << Txt(c.date);
}

TEST_F(GnLibreTest, SumaAFechaRefusesUnknownUnitsAndImpossibleDates)
{
    // Caught by hand instead of with EXPECT_THROW because the message text is compared as well.
    try {
        m->SumaAFecha(1, u'X', D(2024, 1, 1), false);
        FAIL() << "unit X accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Unidad de Tiempo inválida para la función SumaAFecha");
    }
    // Every fourth year leaps here, so February 2100 ends on a day the
    // calendar does not have.
    EXPECT_THROW(m->SumaAFecha(1, u'M', D(2100, 1, 31), false), EConvertError);
}

// Months outside 1 to 12 count on from January of the given year: month 25 is 24 months later,
// January 2026, and month -12 is 13 months earlier, December 2022. Days up to 31 are cut to the
// month's length, but day 0 and day 32 are refused.
TEST_F(GnLibreTest, EncodeDateCMovesTheYearAndClampsShortMonths)
{
    struct Case {
        qint16 y, mo, d;
        // The zero marker is itself a date, 30 December 1899, which no row expects as a result.
        TDateTime expected;  // 0: EConvertError
    };
    const Case cases[] = {
        {2024, 0, 15, D(2023, 12, 15)},
        {2024, 13, 1, D(2025, 1, 1)},
        {2024, -12, 5, D(2022, 12, 5)},
        {2024, 25, 5, D(2026, 1, 5)},
        {2023, 2, 30, D(2023, 2, 28)},
        {2024, 2, 31, D(2024, 2, 29)},
        {2024, 4, 31, D(2024, 4, 30)},
        {2024, 11, 31, D(2024, 11, 30)},
        {2024, 1, 32, 0},
        {2024, 3, 0, 0},
    };
    for (const Case& c : cases) {
        if (c.expected == 0)
            EXPECT_THROW(m->EncodeDateC(c.y, c.mo, c.d), EConvertError) << c.y << "-" << c.mo << "-" << c.d;
        else
            EXPECT_EQ(Txt(m->EncodeDateC(c.y, c.mo, c.d)), Txt(c.expected))
                << c.y << "-" << c.mo << "-" << c.d;
    }
}

// With calendar C, a shift in days first lands on the plain date and then moves on by one day for
// each 31st it met. Calendar A adds plain days: 30 days from 1 January give 31 January under A and
// 1 February under C.
TEST_F(GnLibreTest, SumaAFechaComercAddsADayForEveryThirtyFirstCrossed)
{
    struct Case {
        qint16 amount;
        char unit;
        TDateTime date;
        bool plusOne;
        char calendar;
        TDateTime expected;
    };
    // The extra days are not searched for 31sts in their turn. In the ten-year row, 3650 days
    // reach 29 December 2029 and the 69 extra days lead to 8 March 2030, although they pass two
    // more 31sts.
    const Case cases[] = {
        {30, 'D', D(2024, 1, 1), false, 'C', D(2024, 2, 1)},
        {30, 'D', D(2024, 1, 1), false, 'A', D(2024, 1, 31)},
        {29, 'D', D(2024, 1, 1), false, 'C', D(2024, 1, 30)},
        {30, 'd', D(2023, 12, 31), true, 'C', D(2024, 2, 1)},
        // The start itself counts when it is a 31st.
        {1, 'D', D(2024, 1, 31), false, 'C', D(2024, 2, 2)},
        // Seven 31sts in 2023.
        {365, 'D', D(2023, 1, 1), false, 'C', D(2024, 1, 8)},
        // Ten years: 63 31sts up to 2028 and six in 2029.
        {3650, 'D', D(2020, 1, 1), false, 'C', D(2030, 3, 8)},
        {30, 'D', DT(2024, 1, 1, 8, 15), false, 'C', DT(2024, 2, 1, 8, 15)},
        // Backwards nothing is crossed; other units are SumaAFecha's.
        {-30, 'D', D(2024, 3, 1), false, 'C', D(2024, 1, 31)},
        {1, 'M', D(2024, 1, 31), false, 'C', D(2024, 2, 29)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Txt(m->SumaAFechaComerc(c.amount, QChar(c.unit), c.date, c.plusOne, QChar(c.calendar))),
                  Txt(c.expected))
            << c.amount << c.unit << " from " << Txt(c.date) << " " << c.calendar;
}

// Units are H, M, S and L for milliseconds, and a carry runs through the larger parts: 1500 L from
// 09:59:59.000 gives 10:00:00.500. An unknown unit returns the time unchanged, where SumaAFecha
// raises. A result before midnight or at 24:00 and later raises.
TEST_F(GnLibreTest, SumaATiempoCarriesAndBorrowsWithinTheDay)
{
    struct Case {
        qint16 amount;
        char unit;
        TDateTime time;
        // The marker is negative because 0 is midnight, a valid result that the -3600 S row
        // expects.
        TDateTime expected;  // -1: EConvertError
    };
    const Case cases[] = {
        {1, 'H', EncodeTime(10, 30, 0, 0), EncodeTime(11, 30, 0, 0)},
        {90, 'M', EncodeTime(10, 45, 0, 0), EncodeTime(12, 15, 0, 0)},
        {3601, 'S', EncodeTime(0, 0, 0, 0), EncodeTime(1, 0, 1, 0)},
        {1500, 'L', EncodeTime(9, 59, 59, 0), EncodeTime(10, 0, 0, 500)},
        {-30, 'M', EncodeTime(10, 15, 0, 0), EncodeTime(9, 45, 0, 0)},
        {-1, 'L', EncodeTime(10, 0, 0, 0), EncodeTime(9, 59, 59, 999)},
        {-3600, 'S', EncodeTime(1, 0, 0, 0), EncodeTime(0, 0, 0, 0)},
        {5, 'X', EncodeTime(10, 0, 0, 0), EncodeTime(10, 0, 0, 0)},
        // The date part is dropped.
        {1, 'H', DT(2024, 6, 1, 12, 0), EncodeTime(13, 0, 0, 0)},
        {-11, 'H', EncodeTime(10, 0, 0, 0), -1},
        {-1, 'L', EncodeTime(0, 0, 0, 0), -1},
        {14, 'H', EncodeTime(10, 0, 0, 0), -1},
        {1, 'S', EncodeTime(23, 59, 59, 0), -1},
    };
    for (const Case& c : cases) {
        if (c.expected < 0)
            EXPECT_THROW(m->SumaATiempo(c.amount, QChar(c.unit), c.time), EConvertError)
                << c.amount << c.unit << " " << Txt(c.time);
        else
            EXPECT_EQ(Txt(m->SumaATiempo(c.amount, QChar(c.unit), c.time)), Txt(c.expected))
                << c.amount << c.unit << " " << Txt(c.time);
    }
}

// Both ends are counted and the order of the dates does not matter under A. Between 18:00 and
// 06:00 the next day there is no full day, so A gives 0 + 1 = 1. Under C, 1 January to 31 December
// is 11 months of 30 days, 29 days more and the starting day: 330 + 29 + 1 = 360. An unknown
// calendar gives 0 and does not raise.
TEST_F(GnLibreTest, DiasEntreCountsActualAndCommercialDays)
{
    struct Case {
        TDateTime from, to;
        const char* calendar;
        int expected;
    };
    const Case cases[] = {
        {D(2024, 3, 1), D(2024, 3, 31), "C", 30},
        {D(2024, 1, 1), D(2024, 12, 31), "C", 360},
        {D(2023, 2, 28), D(2024, 2, 28), "C", 360},
        {D(2024, 3, 1), D(2024, 3, 31), "A", 31},
        {D(2024, 3, 31), D(2024, 3, 1), "A", 31},
        {DT(2024, 3, 1, 18, 0), DT(2024, 3, 2, 6, 0), "A", 1},
        // Month ends: the 31st counts as the 30th at both ends.
        {D(2024, 1, 31), D(2024, 3, 31), "C", 61},
        {D(2024, 3, 31), D(2024, 4, 30), "C", 31},
        {D(2024, 5, 16), D(2024, 5, 31), "C", 15},
        // February: its last day counts as the 30th, in leap and common years.
        {D(2024, 2, 1), D(2024, 2, 29), "C", 30},
        {D(2023, 2, 1), D(2023, 2, 28), "C", 30},
        {D(2024, 2, 1), D(2024, 2, 28), "C", 28},
        {D(2024, 1, 1), D(2024, 2, 29), "C", 60},
        {D(2022, 2, 28), D(2023, 2, 27), "C", 360},
        // Year ends.
        {D(2023, 12, 1), D(2024, 1, 31), "C", 60},
        {D(2023, 12, 31), D(2024, 1, 1), "C", 2},
        {D(2023, 7, 1), D(2024, 6, 30), "Comercial", 360},
        // More than 32,767 days, as from a date left at day 0.
        {0, D(2024, 1, 1), "A", 45293},
        {0, D(2024, 1, 1), "C", 44642},
        // The calendar is the text's first letter, upper case only.
        {D(2024, 3, 1), D(2024, 3, 31), "", 0},
        {D(2024, 3, 1), D(2024, 3, 31), "c", 0},
        {D(2024, 3, 1), D(2024, 3, 31), "X", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m->DiasEntre(c.from, c.to, c.calendar), c.expected)
            << Txt(c.from) << " .. " << Txt(c.to) << " " << c.calendar;
}

// Unlike DiasEntre, the result keeps its sign, and the one day for the start is added after the
// subtraction. From 5 March back to 1 March is -4 + 1 = -3, and from 2 March to 1 March is -1 + 1
// = 0.
TEST_F(GnLibreTest, DiasEntreConsolIsSignedAndCountsTheStartingThirtyFirstAsThirty)
{
    struct Case {
        TDateTime from, to;
        const char* calendar;
        int expected;
    };
    const Case cases[] = {
        {DT(2024, 3, 1, 12, 0), DT(2024, 3, 2, 6, 0), "A", 1},
        {D(2024, 3, 1), D(2024, 3, 31), "A", 31},
        {D(2024, 3, 2), D(2024, 3, 1), "A", 0},
        {D(2024, 3, 5), D(2024, 3, 1), "A", -3},
        {D(2024, 3, 1), D(2024, 3, 31), "C", 30},
        {D(2024, 1, 31), D(2024, 3, 31), "C", 61},
        {D(2024, 1, 1), D(2024, 12, 31), "C", 360},
        {D(2023, 2, 28), D(2024, 2, 28), "C", 360},
        {0, D(2024, 1, 1), "A", 45293},
        {D(2024, 3, 1), D(2024, 3, 31), "", 0},
        {D(2024, 3, 1), D(2024, 3, 31), "a", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m->DiasEntreConsol(c.from, c.to, c.calendar), c.expected)
            << Txt(c.from) << " .. " << Txt(c.to) << " " << c.calendar;
}

// Both methods turn day 31 into 30. They differ in February: the first also turns its last day
// into 30, the second leaves it alone. February 2100 has 29 days by the module's leap rule, so its
// 28th is not a month end.
TEST_F(GnLibreTest, CommercialMonthEndRules)
{
    struct Case {
        quint16 y, mo, d;
        quint16 com, inic;
    };
    const Case cases[] = {
        {2024, 1, 31, 30, 30}, {2024, 1, 30, 30, 30}, {2024, 2, 29, 30, 29}, {2023, 2, 28, 30, 28},
        {2024, 2, 28, 28, 28}, {2100, 2, 29, 30, 29}, {2100, 2, 28, 28, 28}, {2024, 4, 30, 30, 30},
    };
    for (const Case& c : cases) {
        // Working copies, because the methods change the date parts through references.
        quint16 y = c.y, mo = c.mo, d = c.d;
        m->ValidarLimFecCalCom(y, mo, d);
        EXPECT_EQ(d, c.com) << c.y << "-" << c.mo << "-" << c.d;
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(mo, c.mo);
        // The day is put back before the second call. Otherwise a 29 February already turned into
        // 30 would hide that the second method leaves it at 29.
        d = c.d;
        m->ValidarLimFecCalComInic(y, mo, d);
        EXPECT_EQ(d, c.inic) << c.y << "-" << c.mo << "-" << c.d;
    }
}

TEST_F(GnLibreTest, CalendarHelpers)
{
    for (auto [year, leap] : std::initializer_list<std::pair<int, bool>>{
             {1900, true}, {2100, true}, {2000, true}, {2024, true}, {2023, false}, {1999, false}})
        EXPECT_EQ(m->EsBisiesto(quint16(year)), leap) << year;

    struct Case {
        TDateTime date;
        TDateTime enero, diciembre, primero, ultimo;
    };
    // The month end follows the real calendar, so February 2100 ends on the 28th here even though
    // EsBisiesto calls 2100 a leap year. The time of day is dropped, also at 23:59 on 31 December.
    const Case cases[] = {
        {DT(2024, 8, 15, 10, 0), D(2024, 1, 1), D(2024, 12, 31), D(2024, 8, 1), D(2024, 8, 31)},
        {D(2024, 2, 10), D(2024, 1, 1), D(2024, 12, 31), D(2024, 2, 1), D(2024, 2, 29)},
        {D(2100, 2, 10), D(2100, 1, 1), D(2100, 12, 31), D(2100, 2, 1), D(2100, 2, 28)},
        {DT(2024, 12, 31, 23, 59), D(2024, 1, 1), D(2024, 12, 31), D(2024, 12, 1), D(2024, 12, 31)},
        {D(2023, 4, 1), D(2023, 1, 1), D(2023, 12, 31), D(2023, 4, 1), D(2023, 4, 30)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Txt(m->EneroPrimero(c.date)), Txt(c.enero));
        EXPECT_EQ(Txt(m->DiciembreUltimo(c.date)), Txt(c.diciembre));
        EXPECT_EQ(Txt(m->PrimerDiaDelMes(c.date)), Txt(c.primero));
        EXPECT_EQ(Txt(m->UltimoDiaDelMes(c.date)), Txt(c.ultimo));
    }
    const TDateTime when = DT(2024, 8, 15, 10, 0);
    EXPECT_EQ(m->Year(when), 2024);
    EXPECT_EQ(m->Month(when), 8);
    EXPECT_EQ(m->Day(when), 15);

    struct Name {
        qint16 month;
        char kind;
        const char* expected;
    };
    // Upper-case C gives the full name, while L and lower-case c both give three letters. Months 0
    // and 13 give an empty text instead of an error.
    const Name names[] = {{1, 'C', "ENERO"}, {9, 'C', "SEPTIEMBRE"}, {12, 'C', "DICIEMBRE"}, {9, 'L', "SEP"},
                          {12, 'c', "DIC"},  {0, 'C', ""},           {13, 'X', ""}};
    for (const Name& n : names)
        EXPECT_EQ(m->NombreMes(n.month, QChar(n.kind)), n.expected) << n.month << n.kind;
}

// Three roundings with different rules: to a power of ten, to a multiple of a step, and to two
// decimals by way of three.
TEST_F(GnLibreTest, RoundingNearHalvesAsTheBinaryValueLies)
{
    struct Float {
        // The L suffix in the tables matters: 1234.49L keeps the precision of long double, while
        // 2.675 is first stored as a double and only then widened, with its small error.
        long double x;
        qint16 power;
        double expected;
    };
    // Halves go up, toward plus infinity, as floor(x / 10^power + 0.5) would give: -1235 at power
    // 1 is -123.5 + 0.5 = -123, so -1230 and not -1240.
    const Float floats[] = {
        {1234.5L, 1, 1230},
        {1235, 1, 1240},
        {1234.49L, 0, 1234},
        {0.5L, 0, 1},
        {2.5L, 0, 3},
        {-1234.5L, 1, -1230},
        {-1235, 1, -1230},
        // Written as doubles, these lie a little below or above the half.
        {2.675, -2, 2.67},
        {1.005, -2, 1.00},
        {2.665, -2, 2.67},
        {1.115, -2, 1.11},
    };
    // Scaling by powers of ten leaves tiny errors, so a tolerance is used. At 1e-9 it is far
    // smaller than the finest step tested, 0.01.
    for (const Float& c : floats)
        EXPECT_NEAR(double(m->RedondearFloat(c.x, c.power)), c.expected, 1e-9)
            << double(c.x) << " to 10^" << c.power;

    struct Value {
        long double x;
        int step;
        TTipoRedondeo kind;
        double expected;
    };
    // Exact multiples stay as they are, and trNormal sends the middle up: 1025 lies halfway
    // between 1000 and 1050 and gives 1050. The negative row expects its value back unrounded.
    const Value values[] = {
        {1001, 50, trPorArriba, 1050},   {1001, 50, trPorAbajo, 1000},   {1001, 50, trNormal, 1000},
        {1025, 50, trNormal, 1050},      {1024.99L, 50, trNormal, 1000}, {1000, 50, trPorArriba, 1000},
        {-1001, 50, trPorArriba, -1001}, {0.3L, 1, trPorArriba, 1},      {2.675, 1, trNormal, 3},
    };
    for (const Value& c : values)
        EXPECT_NEAR(double(m->RedondearValor(c.x, c.step, c.kind)), c.expected, 1e-9)
            << double(c.x) << " by " << c.step << " kind " << int(c.kind);
    // A step of 0 raises EZeroDivide and does not return the value unrounded.
    EXPECT_THROW(m->RedondearValor(10, 0, trNormal), EZeroDivide);

    struct Venez {
        long double x;
        double expected;
    };
    // The results match rounding twice, first to thousandths and then to hundredths: 1.2346
    // becomes 1.235 and then 1.24, where a single step would give 1.23. The double 1.2345 lies
    // just below its half, so it becomes 1.234 and then 1.23.
    const Venez venez[] = {
        {1.2346L, 1.24}, {1.2344L, 1.23}, {1.2345, 1.23}, {1.2355, 1.24},
        {1.225, 1.23},   {2.0049, 2.01},  {2.0044, 2.00}, {5, 5},
    };
    for (const Venez& c : venez)
        EXPECT_NEAR(double(m->RedondearVenez(c.x)), c.expected, 1e-9) << double(c.x);
}

TEST_F(GnLibreTest, NumberTexts)
{
    // FormatearFloat writes the number with the pattern and reads that text back, so 2.675 becomes
    // 2.68 here while RedondearFloat gives 2.67.
    EXPECT_NEAR(double(m->FormatearFloat("0.00", 2.675)), 2.68, 1e-12);
    EXPECT_NEAR(double(m->FormatearFloat("0", 1.7)), 2, 1e-12);
    EXPECT_THROW(m->FormatearFloat("#,##0.00", 1234.5), EConvertError)
        << "thousand separators do not read back";

    struct Def {
        QVariant value;
        const char* expected;
    };
    // The default 1.5 replaces what cannot be read as a number: other text, Null and a list. An
    // unassigned variant is no such case; it counts as 0.
    const Def defs[] = {
        {QVariant(3), "3.00"}, {QVariant("2.5"), "2.50"}, {QVariant("abc"), "1.50"},
        {Null(), "1.50"},      {QVariant(), "0.00"},      {QVariant(QVariantList{1, 2}), "1.50"},
    };
    for (const Def& c : defs)
        EXPECT_EQ(m->FormatFloatDef("0.00", c.value, 1.5L), c.expected) << VarToStr(c.value).toStdString();

    // The text keeps its decimal point under either global separator. The sum 0.1 + 0.2 must print
    // as 0.3, so the last binary digits are rounded away.
    for (QChar separator : {QChar(u'.'), QChar(u',')}) {
        FormatSettings.DecimalSeparator = separator;
        EXPECT_EQ(m->FStFormatearFlotante(1.5L), "1.5");
        EXPECT_EQ(m->FStFormatearFlotante(0.1L + 0.2L), "0.3");
        EXPECT_EQ(m->FStFormatearFlotante(-1234.25L), "-1234.25");
        EXPECT_EQ(m->FStFormatearFlotante(1e20L), "1E20");
    }
    ResetFormatSettings();

    EXPECT_EQ(m->FormatearNumero(1.7L, ".", 2), "2.70");
    // The second argument is the decimal mark and not a thousands separator: 1 with a comma and
    // three decimals is 1,000, and without a mark 12 and its two decimals run together as 1200.
    EXPECT_EQ(m->FormatearNumero(1.0L, ",", 3), "1,000");
    EXPECT_EQ(m->FormatearNumero(12.0L, "", 2), "1200");
}

TEST_F(GnLibreTest, TypeAndRangeTests)
{
    struct Case {
        QVariant value;
        bool numero, fecha;
    };
    // Dates are stored as numbers, so 12 and 12.5 pass as dates and a date passes as a number.
    // Text passes only for what it spells. Unassigned passes both tests and Null fails both.
    const Case cases[] = {
        {QVariant(12), true, true},      {QVariant(12.5), true, true},
        {QVariant("12.5"), true, false}, {QVariant("15/08/2024"), false, true},
        {QVariant("abc"), false, false}, {Null(), false, false},
        {QVariant(), true, true},        {VarFromDateTime(D(2024, 8, 15)), true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m->EsNumero(c.value), c.numero) << VarToStr(c.value).toStdString();
        EXPECT_EQ(m->EsFecha(c.value), c.fecha) << VarToStr(c.value).toStdString();
    }

    struct Range {
        QVariant a1, a2, b1, b2;
        QVariant lo, hi;
    };
    // The intersection runs from the higher lower bound to the smaller upper bound. Ranges that
    // touch share one point, 5 to 5. Ranges that do not meet, or that have a Null bound, give Null
    // at both ends.
    const Range ranges[] = {
        {1, 10, 5, 20, 5, 10},
        {5, 20, 1, 10, 5, 10},
        {1, 5, 5, 9, 5, 5},
        {1, 4, 5, 9, Null(), Null()},
        {2, 3, 1, 9, 2, 3},
        {1.5, 2.5, 2, 3, 2, 2.5},
        {1, 10, Null(), 5, Null(), Null()},
    };
    for (const Range& c : ranges) {
        const TArrayVar r = m->IntersecRangNum(c.a1, c.a2, c.b1, c.b2);
        EXPECT_EQ(VarIsNull(r[0]), VarIsNull(c.lo));
        EXPECT_EQ(VarIsNull(r[1]), VarIsNull(c.hi));
        // Where Null is expected there is no number to compare. The rest are compared as doubles,
        // so an integer 5 and a 5.0 count as equal.
        if (!VarIsNull(c.lo)) {
            EXPECT_EQ(VarToDouble(r[0]), VarToDouble(c.lo));
            EXPECT_EQ(VarToDouble(r[1]), VarToDouble(c.hi));
        }
    }
}

TEST_F(GnLibreTest, TextHelpers)
{
    struct Pad {
        qint16 length;
        const char* text;
        char cut, fill, justify;
        const char* expected;
    };
    const Pad pads[] = {
        {5, "42", 'D', '0', 'D', "00042"}, {5, "42", 'D', '*', 'I', "42***"}, {5, "42", 'D', '0', 'X', ""},
        {2, "12345", 'I', ' ', 'D', "45"}, {2, "12345", 'D', ' ', 'D', "12"}, {2, "12345", 'X', ' ', 'D', ""},
        {3, "abc", 'X', ' ', 'X', "abc"},  {0, "", 'X', ' ', 'X', ""},        {0, "ab", 'D', ' ', 'D', ""},
    };
    for (const Pad& c : pads)
        EXPECT_EQ(m->CorregirLongitud(c.length, c.text, QChar(c.cut), QChar(c.fill), QChar(c.justify)),
                  c.expected)
            << c.length << " '" << c.text << "' " << c.cut << c.fill << c.justify;

    // Only spaces separate words, so the tab stays inside MIL and DOS, and runs of spaces produce
    // no empty entries.
    EXPECT_EQ(m->SepararPalabras("  UN  MIL\tDOS  "), QStringList({"UN", "MIL\tDOS"}));
    EXPECT_EQ(m->SepararPalabras(""), QStringList());
    EXPECT_EQ(m->SepararPalabras("   "), QStringList());

    EXPECT_EQ(m->FormatearFecha(DT(2024, 3, 5, 14, 7), "DD/MM/YYYY HH:NN"), "05/03/2024 14:07");
    EXPECT_EQ(m->FormatearFecha(D(2024, 3, 5), "YYYYMMDD"), "20240305");

    struct Span {
        TDateTime from, to;
        const char* expected;
    };
    // Milliseconds are cut off and not rounded, so 59.999 seconds show as 59S, and days are not
    // gathered into months: 1 January to 10 February is 40D.
    const Span spans[] = {
        {DT(2024, 1, 1, 8, 0), DT(2024, 1, 2, 9, 1, 1), "1D:1H:1M:1S."},
        {DT(2024, 1, 1, 8, 0), DT(2024, 1, 1, 8, 0, 59, 999), "0D:0H:0M:59S."},
        {DT(2024, 1, 1, 0, 0), DT(2024, 2, 10, 23, 59, 59), "40D:23H:59M:59S."},
        {DT(2024, 1, 1, 8, 0), DT(2024, 1, 1, 8, 0), "0D:0H:0M:0S."},
    };
    for (const Span& c : spans)
        EXPECT_EQ(m->TimeEllapsed(c.from, c.to), c.expected);
}

TEST(GnLibreServerDate, FechaServidorFormatsAsTheSettingsFileSays)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("OSTRAK_HOME");
    qputenv("OSTRAK_HOME", home.path().toUtf8());
    ResetFormatSettings();
    TDtmGnLibre* m = TDataModule::Create<TDtmGnLibre>();
    const TDateTime when = DT(2024, 3, 5, 14, 7, 9);

    // A missing file and an empty format must end in the same message, so both go through this
    // check.
    auto expectRefused = [&](const char* why) {
        try {
            m->FechaServidor(when);
            ADD_FAILURE() << why;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "No se ha configurado un formato para fecha de servidor") << why;
        }
    };
    expectRefused("no settings file");
    // The Windows path is resolved below the home folder set above, and both spellings of it,
    // upper and lower case, must lead to the same place.
    ForceDirectories("C:\\OSTRAK\\VERSION");
    TIniFile ini("c:\\ostrak\\version\\textos.ini");
    ini.WriteString("FormatoFechaServidor", "Formato", "");
    expectRefused("empty format");
    // The same module object picks up each new format, so the setting is read on every call and
    // not kept from creation.
    ini.WriteString("FormatoFechaServidor", "Formato", "yyyy-mm-dd hh:nn:ss");
    EXPECT_EQ(m->FechaServidor(when), "2024-03-05 14:07:09");
    ini.WriteString("FormatoFechaServidor", "Formato", "mm/dd/yyyy");
    EXPECT_EQ(m->FechaServidor(when), "03/05/2024");

    m->Free();
    qputenv("OSTRAK_HOME", oldHome);
}

TEST_F(GnLibreTest, StopwatchesAreSharedAndRefuseUnknownActions)
{
    const TDateTime before = Now();
    const TDateTime start = m->Cronometro(7, u'I');
    EXPECT_GE(start, before);
    EXPECT_LE(start, Now());

    // Another module sees the same stopwatch.
    TDtmGnLibre* other = TDataModule::Create<TDtmGnLibre>();
    // The readings are fractions of a day, so 60 seconds is 60.0 / SecsPerDay, a margin that
    // leaves room for a slow machine.
    const TDateTime elapsed = other->GetTiempoCronometro(7);
    EXPECT_GE(elapsed, 0);
    EXPECT_LT(elapsed, 60.0 / SecsPerDay);

    // Never started: the start is 0, so the reading is the current moment.
    const TDateTime unstarted = other->Cronometro(200, u'R');
    EXPECT_NEAR(unstarted, Now(), 60.0 / SecsPerDay);
    other->IniciarCronometro(200);
    EXPECT_LT(m->GetTiempoCronometro(200), 60.0 / SecsPerDay);
    // The reset clears the start for every module: stopwatch 200 was started through other, yet m
    // reads the current moment afterwards.
    ResetCronometros();
    EXPECT_NEAR(m->GetTiempoCronometro(200), Now(), 60.0 / SecsPerDay);
    other->Free();

    // Actions are upper case only, so i and r are refused just like an unknown letter.
    for (char action : {'i', 'r', 'X', ' '}) {
        try {
            m->Cronometro(1, QChar(action));
            ADD_FAILURE() << "action " << action << " accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Accion inválida para la función Cronometro");
        }
    }
}
