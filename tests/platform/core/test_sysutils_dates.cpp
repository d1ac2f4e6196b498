// Date and time text: FormatDateTime with every specifier, DateToStr and
// friends, and reading dates and times back by the format settings.
#include "platform/core/SysUtils.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Fixture for the date and time text tests. The functions under test read the global
// FormatSettings, so each test starts and ends with the defaults. The two sample values complement
// each other: afternoon has a leap day, an hour past noon and a millisecond part, while morning
// has one-digit day, hour, minute and second, which show whether a specifier pads with a zero.
class DateText : public ::testing::Test {
protected:
    // Resetting here keeps a test independent of what ran before it in the same process; the reset
    // in TearDown stops changed separators or formats from reaching later suites.
    void SetUp() override { ResetFormatSettings(); }
    void TearDown() override { ResetFormatSettings(); }

    // Thursday 29 February 2024, 13:05:09.007.
    const TDateTime afternoon = EncodeDateTime(2024, 2, 29, 13, 5, 9, 7);
    // Thursday 5 January 2023, 08:04:03.000.
    const TDateTime morning = EncodeDateTime(2023, 1, 5, 8, 4, 3, 0);
};

// Each row formats one value with one format. A format of "c" leaves out the time when it is
// exactly midnight, and an empty format acts like "c". The meaning of "m" depends on the specifier
// before it: in "mm:ss" no hour precedes, so 13:05:09 in February gives "02:09", while in
// "hh'h'mm" the quoted literal does not break the link to the hour and the result is "13h05".
TEST_F(DateText, FormatDateTimeSpecifiers)
{
    // An am/pm marker anywhere in the format changes how the hour before it is written, so the
    // whole format has to be examined before the hour is output: 13:05 becomes "01:05 pm", 00:30
    // becomes "12:30 am" and 12:00 stays "12:00 pm". Inside quotes the marker is plain text and
    // the hour stays at 13. The letter case of the marker is kept, and "ampm" writes "a.m." or
    // "p.m.".
    const struct {
        const char* format;
        TDateTime value;
        const char* text;
    } cases[] = {
        {"d", afternoon, "29"},
        {"d", morning, "5"},
        {"dd", morning, "05"},
        {"ddd", afternoon, "jue"},
        {"dddd", afternoon, "jueves"},
        {"ddddd", afternoon, "29/02/2024"},
        {"dddddd", afternoon, "jueves, 29 de febrero de 2024"},
        {"m", afternoon, "2"},
        {"mm", afternoon, "02"},
        {"mmm", morning, "ene"},
        {"mmmm", morning, "enero"},
        {"yy", afternoon, "24"},
        {"yyyy", afternoon, "2024"},
        {"yy", EncodeDate(2005, 1, 1), "05"},
        {"h", morning, "8"},
        {"hh", morning, "08"},
        {"hh", afternoon, "13"},
        {"n", morning, "4"},
        {"nn", morning, "04"},
        {"s", morning, "3"},
        {"ss", morning, "03"},
        {"z", afternoon, "7"},
        {"zzz", afternoon, "007"},
        {"t", afternoon, "13:05"},
        {"tt", afternoon, "13:05:09"},
        {"c", afternoon, "29/02/2024 13:05:09"},
        {"c", EncodeDate(2024, 2, 29), "29/02/2024"},
        {"", afternoon, "29/02/2024 13:05:09"},
        // "m" right after an hour is minutes; anywhere else it is the month.
        {"hh:mm", afternoon, "13:05"},
        {"h:m", morning, "8:4"},
        {"hh mm", afternoon, "13 05"},
        {"hh'h'mm", afternoon, "13h05"},
        {"hh:mm:ss", afternoon, "13:05:09"},
        {"mm:ss", afternoon, "02:09"},
        {"dd/mm/yyyy hh:mm", afternoon, "29/02/2024 13:05"},
        {"yyyy-mm-dd hh:nn:ss.zzz", afternoon, "2024-02-29 13:05:09.007"},
        {"dd/mm/yyyy hh:mm:ss:zzz", afternoon, "29/02/2024 13:05:09:007"},
        {"hh:mm:ss:zzz", EncodeTime(0, 1, 2, 345), "00:01:02:345"},
        {"yyyymmdd", afternoon, "20240229"},
        {"yyyy-mmm-dd", afternoon, "2024-feb-29"},
        {"dd/MM/yyyy", afternoon, "29/02/2024"},
        {"DD/MM/YYYY HH:NN", afternoon, "29/02/2024 13:05"},
        // 12-hour clock.
        {"hh:nn am/pm", afternoon, "01:05 pm"},
        {"hh:nn AM/PM", morning, "08:04 AM"},
        {"h:nn a/p", afternoon, "1:05 p"},
        {"h:nn A/P", morning, "8:04 A"},
        {"h:nn ampm", afternoon, "1:05 p.m."},
        {"h:nn ampm", morning, "8:04 a.m."},
        {"h:nn am/pm", EncodeTime(0, 30, 0, 0), "12:30 am"},
        {"h:nn am/pm", EncodeTime(12, 0, 0, 0), "12:00 pm"},
        {"hh 'am/pm'", afternoon, "13 am/pm"},
        // Literals and separators.
        {"'dd' dd", afternoon, "dd 29"},
        {"\"mm\" mm", afternoon, "mm 02"},
        {"dd 'de' mmmm", afternoon, "29 de febrero"},
        {"x-dd#", afternoon, "x-29#"},
        {"aaaa", afternoon, "jueves"},
    };
    for (const auto& c : cases) {
        // The rows share one assertion, so the trace is what tells which format failed.
        SCOPED_TRACE(std::string(c.format) + " -> " + c.text);
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.text));
    }
}

// In a format, "/" and ":" stand for the separators of the settings and are not copied as they
// are.
TEST_F(DateText, SlashAndColonTakeTheSeparatorsOfTheSettings)
{
    FormatSettings.DateSeparator = u'-';
    FormatSettings.TimeSeparator = u'.';
    EXPECT_EQ(FormatDateTime(u"dd/mm/yyyy hh:nn:ss"_qs, afternoon), u"29-02-2024 13.05.09"_qs);
    // Quotes turn the slash into a literal, which the changed DateSeparator does not touch.
    EXPECT_EQ(FormatDateTime(u"dd'/'mm"_qs, afternoon), u"29/02"_qs);
    // Create() returns the defaults and not a copy of the changed global, so the slash is back for
    // this call alone.
    EXPECT_EQ(FormatDateTime(u"dd/mm"_qs, afternoon, TFormatSettings::Create()), u"29/02"_qs);
}

TEST_F(DateText, DateTimeTextFollowsTheFormats)
{
    EXPECT_EQ(DateToStr(afternoon), u"29/02/2024"_qs);
    EXPECT_EQ(TimeToStr(afternoon), u"13:05:09"_qs);
    EXPECT_EQ(DateTimeToStr(afternoon), u"29/02/2024 13:05:09"_qs);
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 2, 29)), u"29/02/2024"_qs);
    // Value 0 is day zero at midnight, so the time is dropped just as for any other whole day.
    EXPECT_EQ(DateTimeToStr(0), u"30/12/1899"_qs);
    // Before day 0 the fraction is still the time of day.
    EXPECT_EQ(DateTimeToStr(-1.25), u"29/12/1899 06:00:00"_qs);

    // The format is read at each call, so the change takes effect at once.
    FormatSettings.ShortDateFormat = u"yyyy/mm/dd"_qs;
    EXPECT_EQ(DateToStr(afternoon), u"2024/02/29"_qs);
}

// The short date format only gives the order of day, month and year. Its own punctuation is not
// matched against the text: "d-m-yy" still reads "5/3/2024", because the separator comes from
// DateSeparator. Blanks around the parts and one trailing separator are accepted, a missing year
// becomes the current one, and a year written with four digits is taken literally, so "0001" is
// year 1.
TEST_F(DateText, StrToDateReadsInTheOrderOfTheShortDateFormat)
{
    const int year = QDate::currentDate().year();
    const struct {
        const char* format;
        const char* text;
        int y, m, d;
    } cases[] = {
        {"dd/mm/yyyy", "05/03/2024", 2024, 3, 5},     {"dd/mm/yyyy", "5/3/2024", 2024, 3, 5},
        {"dd/mm/yyyy", " 5 / 3 / 2024 ", 2024, 3, 5}, {"dd/mm/yyyy", "05/03/2024/", 2024, 3, 5},
        {"dd/mm/yyyy", "29/02/2024", 2024, 2, 29},    {"dd/mm/yyyy", "05/03/24", 2024, 3, 5},
        {"dd/mm/yyyy", "05/03/99", 1999, 3, 5},       {"dd/mm/yyyy", "05/03", year, 3, 5},
        {"dd/mm/yyyy", "1/1/0001", 1, 1, 1},          {"mm/dd/yyyy", "03/05/2024", 2024, 3, 5},
        {"mm/dd/yyyy", "03/05", year, 3, 5},          {"yyyy/mm/dd", "2024/03/05", 2024, 3, 5},
        {"d-m-yy", "5/3/2024", 2024, 3, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.text);
        // This changes the global settings for the row; the next row overwrites it and TearDown
        // restores it.
        FormatSettings.ShortDateFormat = QString::fromLatin1(c.format);
        EXPECT_EQ(StrToDate(QString::fromLatin1(c.text)), EncodeDate(c.y, c.m, c.d));
    }
}

// A window of 0 places each two-digit year in the current century, so 99 lies ahead instead of in
// 1999.
TEST_F(DateText, TwoDigitYearsFollowTheCenturyWindow)
{
    // Integer division drops the last two digits: 2024 / 100 * 100 is 2000.
    const int century = QDate::currentDate().year() / 100 * 100;
    FormatSettings.TwoDigitYearCenturyWindow = 0;
    EXPECT_EQ(YearOf(StrToDate(u"05/03/99"_qs)), century + 99);
    EXPECT_EQ(YearOf(StrToDate(u"05/03/00"_qs)), century);
}

// The three ways to read a date must agree on what is wrong: one returns false, one returns the
// default and one raises. The inputs cover days that do not exist (29/02 in a common year), a
// month of 13, a separator that is not the current one, a missing or empty part, and a time after
// the date.
TEST_F(DateText, WrongDatesRaiseWithThePlatformMessage)
{
    const char* invalid[] = {"31/02/2020", "29/02/2023", "00/01/2024", "05/13/2024",       "2024-03-05",
                             "abc",        "",           "05",         "05/03/2024 10:00", "05//2024"};
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        // The 7 is a marker: a failed read must leave the caller's variable as it was.
        TDateTime v = 7;
        EXPECT_FALSE(TryStrToDate(QString::fromLatin1(text), v));
        EXPECT_EQ(v, 7);
        EXPECT_EQ(StrToDateDef(QString::fromLatin1(text), 3), 3);
        try {
            StrToDate(QString::fromLatin1(text));
            // Reached only if nothing was raised. ADD_FAILURE records the failure without
            // throwing, so the handler below cannot hide it.
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid date").arg(QLatin1String(text)));
        }
    }
}

// A marker may stand before or after the time and may have dots. It shifts the hour: 2:30 pm is
// 14:30, 12:00 am is 0:00 and 12:15 pm stays 12:15.
TEST_F(DateText, StrToTimeReadsHoursMinutesSecondsAndMarkers)
{
    const struct {
        const char* text;
        int h, n, s, z;
    } cases[] = {
        {"14:30", 14, 30, 0, 0},   {"14:30:15", 14, 30, 15, 0}, {"14:30:15.250", 14, 30, 15, 250},
        {"2:30 pm", 14, 30, 0, 0}, {"2:30 PM", 14, 30, 0, 0},   {"2:30 p.m.", 14, 30, 0, 0},
        {"12:00 am", 0, 0, 0, 0},  {"12:15 pm", 12, 15, 0, 0},  {"am 9:15", 9, 15, 0, 0},
        {" 7:05 ", 7, 5, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StrToTime(QString::fromLatin1(c.text)), EncodeTime(c.h, c.n, c.s, c.z));
    }
    // With a marker the hour must lie between 1 and 12, so "13:00 pm" and "0:10 am" fail although
    // both hours are valid on a 24-hour clock.
    const char* invalid[] = {"25:00", "12:60", "13:00 pm", "0:10 am", "12:", "abc", ""};
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        try {
            StrToTime(QString::fromLatin1(text));
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid time").arg(QLatin1String(text)));
        }
    }
}

TEST_F(DateText, StrToDateTimeTakesDateTimeDateAloneOrTimeAlone)
{
    EXPECT_EQ(StrToDateTime(u"05/03/2024 14:30"_qs), EncodeDateTime(2024, 3, 5, 14, 30, 0, 0));
    EXPECT_EQ(StrToDateTime(u"05/03/2024 14:30:15"_qs), EncodeDateTime(2024, 3, 5, 14, 30, 15, 0));
    EXPECT_EQ(StrToDateTime(u"05/03/2024 2:30 pm"_qs), EncodeDateTime(2024, 3, 5, 14, 30, 0, 0));
    EXPECT_EQ(StrToDateTime(u"05/03/2024"_qs), EncodeDate(2024, 3, 5));
    EXPECT_EQ(StrToDateTime(u"14:30"_qs), EncodeTime(14, 30, 0, 0));
    // Before day 0 the fraction moves away from zero: 29/12/1899 is -1 and six hours are 0.25,
    // which gives -1.25 and not -0.75.
    EXPECT_EQ(StrToDateTime(u"29/12/1899 06:00"_qs), -1.25);
    // One good half is not enough: a valid date with a wrong time fails as a whole, and the
    // message quotes the complete text.
    for (const char* text : {"05/03/2024 25:00", "31/02/2024 10:00", "05/03/2024 x", "x"}) {
        SCOPED_TRACE(text);
        try {
            StrToDateTime(QString::fromLatin1(text));
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("'%1' is not a valid date and time").arg(QLatin1String(text)));
        }
    }
    EXPECT_EQ(StrToDateTimeDef(u"x"_qs, 5), 5);
    // The settings passed in replace the global ones for the call, so 03/05 is 5 March here while
    // the global order is still day first.
    TFormatSettings american = TFormatSettings::Create();
    american.ShortDateFormat = u"mm/dd/yyyy"_qs;
    EXPECT_EQ(StrToDateTimeDef(u"03/05/2024 14:30"_qs, 5, american),
              EncodeDateTime(2024, 3, 5, 14, 30, 0, 0));
    // Month 13 is refused; the reader does not try the other order.
    EXPECT_EQ(StrToDateDef(u"13/05/2024"_qs, 5, american), 5);
}

// Day 7 and month 11 could both be a month, so a reader and a writer that disagree on the order
// would give another date and be caught.
TEST_F(DateText, TextRoundTripsUnderAChangedFormat)
{
    // Query by example switches the short date format while it runs.
    for (const char* format : {"dd/mm/yyyy", "mm/dd/yyyy", "yyyy/mm/dd", "d/m/yyyy"}) {
        SCOPED_TRACE(format);
        FormatSettings.ShortDateFormat = QString::fromLatin1(format);
        const TDateTime d = EncodeDate(2031, 11, 7);
        EXPECT_EQ(StrToDate(DateToStr(d)), d);
        // The milliseconds are 0 because the text stops at seconds and could not bring them back.
        const TDateTime dt = EncodeDateTime(2031, 11, 7, 23, 59, 58, 0);
        EXPECT_EQ(StrToDateTime(DateTimeToStr(dt)), dt);
    }
}

// The name arrays count from 0, with January and Sunday first.
TEST_F(DateText, SettingsHaveThePlatformDefaultsAndReset)
{
    EXPECT_EQ(FormatSettings.ShortDateFormat, u"dd/mm/yyyy"_qs);
    EXPECT_EQ(FormatSettings.LongTimeFormat, u"hh:nn:ss"_qs);
    EXPECT_EQ(FormatSettings.ShortTimeFormat, u"hh:nn"_qs);
    EXPECT_EQ(FormatSettings.DateSeparator, u'/');
    EXPECT_EQ(FormatSettings.TimeSeparator, u':');
    EXPECT_EQ(FormatSettings.DecimalSeparator, u'.');
    EXPECT_EQ(FormatSettings.ThousandSeparator, u',');
    EXPECT_EQ(FormatSettings.ShortMonthNames[0], u"ene"_qs);
    EXPECT_EQ(FormatSettings.LongMonthNames[11], u"diciembre"_qs);
    EXPECT_EQ(FormatSettings.ShortDayNames[0], u"dom"_qs);
    EXPECT_EQ(FormatSettings.LongDayNames[6], u"sábado"_qs);
    EXPECT_TRUE(UpdateFormatSettings);

    FormatSettings.ShortDateFormat = u"yyyy-mm-dd"_qs;
    FormatSettings.DateSeparator = u'-';
    // Set to false so that the last check shows that the reset restores this flag too.
    UpdateFormatSettings = false;
    // Shows that the change was in effect; without it the check after the reset would prove
    // nothing.
    EXPECT_EQ(DateToStr(EncodeDate(2024, 3, 5)), u"2024-03-05"_qs);
    ResetFormatSettings();
    EXPECT_EQ(DateToStr(EncodeDate(2024, 3, 5)), u"05/03/2024"_qs);
    EXPECT_TRUE(UpdateFormatSettings);
}

}  // namespace
