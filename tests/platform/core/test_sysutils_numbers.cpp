// Number formatting and parsing: FloatToStr, FormatFloat, FloatToStrF, Format,
// StrToInt/StrToFloat and friends, against the platform's documented results.
#include "platform/core/SysUtils.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>
#include <random>
#include <limits>

namespace {

// Fixture for the number tests. Several of them swap the decimal or thousand separator in the
// global FormatSettings, which the conversions use unless settings are passed in, so the defaults
// are restored on both sides of each test.
class NumberFormatting : public ::testing::Test {
protected:
    void SetUp() override { ResetFormatSettings(); }
    void TearDown() override { ResetFormatSettings(); }
};

// The value is rounded to 15 significant digits first, which turns 0.1 + 0.2 (0.30000000000000004
// as a double) into "0.3". The size then picks the notation: 999999999999999 is still plain but
// 1e15 becomes "1E15", and 0.0001 is plain but 0.00001 becomes "1E-5". The exponent has neither
// plus sign nor padding, and negative zero loses its sign.
TEST_F(NumberFormatting, FloatToStrUsesFifteenDigitsInGeneralForm)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1.0, "1"},
        {-1.0, "-1"},
        {100.0, "100"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {1234.5678, "1234.5678"},
        {-2.5, "-2.5"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1E15"},
        {123456789012345678.0, "1.23456789012346E17"},
        {1e20, "1E20"},
        {-1e20, "-1E20"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {1.5e-7, "1.5E-7"},
        {1e-300, "1E-300"},
        {1.7976931348623157e308, "1.79769313486232E308"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FloatToStr(c.value), QString::fromLatin1(c.text));
    }
}

// Writes random values of both signs over some sixty powers of ten, reads them back and checks the
// shape of the text. The fixed seed lets a failure be repeated. The assertions are fatal, so the
// first bad value ends the test instead of filling the log.
TEST_F(NumberFormatting, FloatToStrReadsBackToFifteenDigits)
{
    std::mt19937_64 random(20240229);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int i = 0; i < 5000; ++i) {
        const double value = mantissa(random) * std::pow(10.0, exponent(random));
        const QString text = FloatToStr(value);
        SCOPED_TRACE(text.toStdString());
        const double back = StrToFloat(text);
        // Rounding to 15 digits changes a value by at most 5e-15 of its size, so a relative
        // tolerance of 1e-14 leaves room for that and for the error of reading back.
        ASSERT_NEAR(back, value, std::fabs(value) * 1e-14);
        // The text is the shortest form: no trailing zeros in the decimals.
        if (text.contains(u'.') && !text.contains(u'E')) {
            // Whole numbers such as 100 and exponents such as E-10 may end in a zero, which is why
            // only plain decimals are checked.
            ASSERT_FALSE(text.endsWith(u'0'));
        }
        // Never more than 15 significant digits.
        QString digits = text.section(u'E', 0, 0);
        // The exponent has already been cut off, so this leaves the digits of the mantissa without
        // sign or separator.
        digits.remove(QRegularExpression(u"[^0-9]"_qs));
        // Leading zeros are not significant: "0.00123" has become "000123" and must count as three
        // digits.
        while (digits.startsWith(u'0'))
            digits.remove(0, 1);
        ASSERT_LE(digits.size(), 15);
    }
}

TEST_F(NumberFormatting, FloatToStrTakesTheDecimalSeparatorOfTheSettings)
{
    FormatSettings.DecimalSeparator = u',';
    EXPECT_EQ(FloatToStr(1.5), u"1,5"_qs);
    EXPECT_EQ(FloatToStr(1.25e-10), u"1,25E-10"_qs);
    // Create() gives the default point even while the global separator is a comma.
    TFormatSettings dot = TFormatSettings::Create();
    EXPECT_EQ(FloatToStr(1.5, dot), u"1.5"_qs);
}

// Rounding goes half away from zero and follows the decimal value, not its binary approximation:
// 1.005 is stored slightly below that number and still gives "1.01". This differs from Round,
// which takes 2.5 to 2 where the picture "0" gives "3".
TEST_F(NumberFormatting, FormatFloatPictures)
{
    // Up to three sections separated by semicolons serve positive, negative and zero values. The
    // negative section supplies its own sign, so "(0.00)" turns -5 into "(5.00)"; if it is empty,
    // the first section is used with a minus. The choice depends on the rounded value: 0.001 with
    // two decimals is zero and gives "cero", and -0.001 loses its sign.
    const struct {
        // A "0" forces a digit and "#" writes one only if needed, so "#" with zero gives an empty
        // text. The digits before the point are a minimum: "00" still writes all of 12345.
        // Literals may stand between digits, as in "000-00", which gives "123-45". A percent sign
        // is plain text and does not multiply by 100.
        const char* format;
        double value;
        const char* text;
    } cases[] = {
        {"0", 2.5, "3"},
        {"0", 3.5, "4"},
        {"0", -2.5, "-3"},
        {"0", 0.4, "0"},
        {"0.00", 1.005, "1.01"},
        {"0.00", 2.675, "2.68"},
        {"0.00", 0.0, "0.00"},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0.00", 999.999, "1,000.00"},
        {"#,##0.00", 0.0, "0.00"},
        {"#,##0", -1234.0, "-1,234"},
        {"#,##0", 123.0, "123"},
        {"#,##0.00;-#,##0.00", -1234.5, "-1,234.50"},
        {"0.00;-0.00;cero", 3.456, "3.46"},
        {"0.00;-0.00;cero", -3.456, "-3.46"},
        {"0.00;-0.00;cero", 0.0, "cero"},
        {"0.00;-0.00;cero", 0.001, "cero"},
        {"0.00;(0.00)", -5.0, "(5.00)"},
        {"0.00;;cero", -1.5, "-1.50"},
        {"0.00;(0.00)", -0.001, "0.00"},
        {"0.0", -0.04, "0.0"},
        {"0;menos;cero", -5.0, "menos"},
        {"#.##", 0.5, ".5"},
        {"#", 0.0, ""},
        {"0.###", 1.5, "1.5"},
        {"0.0##", 1.23456, "1.235"},
        {"000", 7.0, "007"},
        {"000-00", 12345.0, "123-45"},
        {"00", 12345.0, "12345"},
        {"0.00E+00", 12345.0, "1.23E+04"},
        {"0.00E-00", 0.00012345, "1.23E-04"},
        {"0.00E-00", 12345.0, "1.23E04"},
        {"'Total: '0", 5.0, "Total: 5"},
        {"\"$\"#,##0.00", 1234.5, "$1,234.50"},
        {"0 %", 50.0, "50 %"},
        {"#,###", 8388608.0, "8,388,608"},
        {"#,###", 0.0, ""},
        {"#,###.##", 1234.5, "1,234.5"},
        {"#,###.##", 1234.0, "1,234"},
        {"#,##0.", 1234.5, "1,235"},
        {"$ #,##0.00", 1234.5, "$ 1,234.50"},
        {"", 1.5, "1.5"},
        {"0", 1e20, "100000000000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " / " + c.text);
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.text));
    }
}

// The comma and point in a picture always mean thousands and decimals; only the characters written
// come from the settings.
TEST_F(NumberFormatting, FormatFloatTakesTheSeparatorsOfTheSettings)
{
    FormatSettings.DecimalSeparator = u',';
    FormatSettings.ThousandSeparator = u'.';
    EXPECT_EQ(FormatFloat(u"#,##0.00"_qs, 1234567.891), u"1.234.567,89"_qs);
}

// The third argument is the precision in significant digits; the meaning of the last one depends
// on the format.
TEST_F(NumberFormatting, FloatToStrFFormats)
{
    EXPECT_EQ(FloatToStrF(1234.5678, ffFixed, 15, 2), u"1234.57"_qs);
    EXPECT_EQ(FloatToStrF(1234.5678, ffNumber, 15, 2), u"1,234.57"_qs);
    // The minus goes before the currency sign, not between it and the number.
    EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2), u"-$1,234.50"_qs);
    EXPECT_EQ(FloatToStrF(1234.5, ffCurrency, 15, 2), u"$1,234.50"_qs);
    // Precision 4 keeps four significant digits, 1.235, and the 2 is the width of the exponent.
    EXPECT_EQ(FloatToStrF(1234.5678, ffExponent, 4, 2), u"1.235E+03"_qs);
    // General form uses only the precision here: six digits of 1234.5678 are 1234.57.
    EXPECT_EQ(FloatToStrF(1234.5678, ffGeneral, 6, 0), u"1234.57"_qs);
    EXPECT_EQ(FloatToStrF(0.5, ffFixed, 15, 0), u"1"_qs);
}

// Width is a minimum and never cuts, while precision depends on the letter: it cuts strings, pads
// integers with zeros, sets the decimals of "%f" and counts all significant digits of "%e", so
// "%.3e" gives "1.23E+004". A star takes the width from the arguments ahead of the value. An index
// moves the position for what follows: "%0:s-%s" writes argument 0 and then argument 1.
TEST_F(NumberFormatting, FormatSpecifiers)
{
    const struct {
        const char* format;
        // The C++ type of each argument matters: a 32-bit -1 gives eight hex digits with "%x", and
        // 42 and 42.0 are different kinds.
        QVariantList args;
        const char* text;
    } cases[] = {
        {"%s", {u"abc"_qs}, "abc"},
        {"[%5s]", {u"ab"_qs}, "[   ab]"},
        {"[%-5s]", {u"ab"_qs}, "[ab   ]"},
        {"%.2s", {u"abcdef"_qs}, "ab"},
        {"%s", {QChar(u'x')}, "x"},
        {"%d", {42}, "42"},
        {"%d", {-42}, "-42"},
        {"%d", {qint64(12345678901LL)}, "12345678901"},
        {"[%5d]", {42}, "[   42]"},
        {"[%-5d]", {42}, "[42   ]"},
        {"%.5d", {42}, "00042"},
        {"%.5d", {-42}, "-00042"},
        {"[%*d]", {5, 42}, "[   42]"},
        {"%u", {-1}, "4294967295"},
        {"%x", {255}, "FF"},
        {"%.4x", {255}, "00FF"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%f", {3.14159}, "3.14"},
        {"%.1f", {2.25}, "2.3"},
        {"%.0f", {0.5}, "1"},
        {"%.3f", {-1.0}, "-1.000"},
        {"%g", {0.1 + 0.2}, "0.3"},
        {"%g", {1e20}, "1E20"},
        {"%e", {1.0}, "1.00000000000000E+000"},
        {"%.3e", {12345.678}, "1.23E+004"},
        {"%.3e", {-0.00012345}, "-1.23E-004"},
        {"%n", {1234567.891}, "1,234,567.89"},
        {"%.0n", {1234.5}, "1,235"},
        {"%m", {1234.5}, "$1,234.50"},
        {"%m", {-5.0}, "-$5.00"},
        {"100%%", {}, "100%"},
        {"%d%%", {50}, "50%"},
        {"%d %%", {42u}, "42 %"},
        {"[%8.2f]", {3.14159}, "[    3.14]"},
        {"[%-8.2f]", {3.14159}, "[3.14    ]"},
        {"[%2s]", {u"abcd"_qs}, "[abcd]"},
        {"%1:s %0:s", {u"a"_qs, u"b"_qs}, "b a"},
        {"%s=%d;%s=%d", {u"a"_qs, 1, u"b"_qs, 2}, "a=1;b=2"},
        {"%0:s-%s", {u"a"_qs, u"b"_qs}, "a-b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(Format(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.text));
    }
}

// There is no conversion between kinds: "%d" refuses a double, a numeric string and a bool, and
// "%f" refuses an integer. An unknown letter or a percent sign at the end gives the same message,
// while running out of arguments has its own. Both quote the entire format and not just the
// failing specifier.
TEST_F(NumberFormatting, FormatRejectsArgumentsOfTheWrongKind)
{
    const struct {
        const char* format;
        QVariantList args;
        const char* message;
    } cases[] = {
        {"%d", {1.5}, "Format '%d' invalid or incompatible with argument"},
        {"%d", {u"1"_qs}, "Format '%d' invalid or incompatible with argument"},
        {"%d", {true}, "Format '%d' invalid or incompatible with argument"},
        {"%f", {1}, "Format '%f' invalid or incompatible with argument"},
        {"%s", {1}, "Format '%s' invalid or incompatible with argument"},
        {"%x", {2.0}, "Format '%x' invalid or incompatible with argument"},
        {"%q", {1}, "Format '%q' invalid or incompatible with argument"},
        {"abc %", {1}, "Format 'abc %' invalid or incompatible with argument"},
        {"%d %d", {1}, "No argument for format '%d %d'"},
        {"%s", {}, "No argument for format '%s'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        try {
            Format(QString::fromUtf8(c.format), c.args);
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
        }
    }
}

// A leading blank is accepted but a trailing one is not. Both "$" and "0x" introduce hexadecimal
// and need at least one digit after them. The range ends exactly at the limits of a 32-bit
// integer, so 2147483648 is an error and does not wrap.
TEST_F(NumberFormatting, StrToIntReadsWhatThePlatformReads)
{
    const struct {
        const char* text;
        int value;
    } valid[] = {
        {"42", 42},
        {" 42", 42},
        {"-42", -42},
        {"+7", 7},
        {"$FF", 255},
        {"0x1A", 26},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"007", 7},
    };
    for (const auto& c : valid) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StrToInt(QString::fromLatin1(c.text)), c.value);
    }
    const char* invalid[] = {"", " ", "42 ", "4 2", "abc", "2147483648", "1.5", "1e3", "-", "$"};
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        // The 99 must survive a failed read, and -5 below differs from it so that the two results
        // cannot be confused.
        int v = 99;
        EXPECT_FALSE(TryStrToInt(QString::fromLatin1(text), v));
        EXPECT_EQ(v, 99);
        EXPECT_EQ(StrToIntDef(QString::fromLatin1(text), -5), -5);
        try {
            StrToInt(QString::fromLatin1(text));
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("'%1' is not a valid integer value").arg(QLatin1String(text)));
        }
    }
    EXPECT_EQ(StrToInt64(u"9223372036854775807"_qs), std::numeric_limits<qint64>::max());
    // One past the largest 64-bit value is out of range, so the default comes back.
    EXPECT_EQ(StrToInt64Def(u"9223372036854775808"_qs, 1), 1);
}

// Unlike StrToInt, blanks are accepted on both sides. Digits may be missing before or after the
// point but not on both sides, and an exponent needs digits before and after the "e". Thousand
// separators are refused, and so is a value too large for a double: "1e999" does not become
// infinity.
TEST_F(NumberFormatting, StrToFloatReadsWhatThePlatformReads)
{
    const struct {
        const char* text;
        double value;
    } valid[] = {
        {"1.5", 1.5}, {" 1.5 ", 1.5}, {"-0.25", -0.25}, {"1e3", 1000.0}, {"1E-2", 0.01},
        {".5", 0.5},  {"5.", 5.0},    {"+3", 3.0},      {"0", 0.0},
    };
    for (const auto& c : valid) {
        SCOPED_TRACE(c.text);
        // Allows a difference of a few units in the last place, as the decimal text may have no
        // exact double.
        EXPECT_DOUBLE_EQ(StrToFloat(QString::fromLatin1(c.text)), c.value);
    }
    const char* invalid[] = {"", "1,5", "1,000.5", "abc", "1.5.2", "e5", "1e", ".", "1 5", "1e999"};
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        double v = 9;
        EXPECT_FALSE(TryStrToFloat(QString::fromLatin1(text), v));
        EXPECT_EQ(v, 9);
        try {
            StrToFloat(QString::fromLatin1(text));
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("'%1' is not a valid floating point value").arg(QLatin1String(text)));
        }
    }
}

TEST_F(NumberFormatting, StrToFloatFollowsTheDecimalSeparator)
{
    FormatSettings.DecimalSeparator = u',';
    EXPECT_DOUBLE_EQ(StrToFloat(u"1,5"_qs), 1.5);
    double v;
    // With a comma in force the point is an error; it is not accepted as a second choice.
    EXPECT_FALSE(TryStrToFloat(u"1.5"_qs, v));
    EXPECT_DOUBLE_EQ(StrToFloat(u"1.5"_qs, TFormatSettings::Create()), 1.5);
    EXPECT_DOUBLE_EQ(StrToFloatDef(u"x"_qs, 2.5), 2.5);
}

TEST_F(NumberFormatting, IntegerAndBooleanText)
{
    EXPECT_EQ(IntToStr(-12), u"-12"_qs);
    // The cast comes before the shift, because 1 << 40 does not fit a 32-bit int.
    EXPECT_EQ(IntToStr(qint64(1) << 40), u"1099511627776"_qs);
    EXPECT_EQ(IntToHex(255, 4), u"00FF"_qs);
    // The second argument is only a minimum. The type sets the width of a negative number: eight
    // digits for an int, sixteen for a qint64.
    EXPECT_EQ(IntToHex(-1, 2), u"FFFFFFFF"_qs);
    EXPECT_EQ(IntToHex(qint64(-1), 2), u"FFFFFFFFFFFFFFFF"_qs);
    // True is written as -1 unless the second argument asks for words; StrToBool reads both forms,
    // and words in either letter case.
    EXPECT_EQ(BoolToStr(true), u"-1"_qs);
    EXPECT_EQ(BoolToStr(false), u"0"_qs);
    EXPECT_EQ(BoolToStr(true, true), u"True"_qs);
    EXPECT_TRUE(StrToBool(u"true"_qs));
    EXPECT_FALSE(StrToBool(u"FALSE"_qs));
    EXPECT_TRUE(StrToBool(u"-1"_qs));
    EXPECT_FALSE(StrToBool(u"0"_qs));
    EXPECT_THROW(StrToBool(u"si"_qs), EConvertError);
}

// Only exact halves go to the even neighbour: 1.5 and 2.5 both give 2, while 2.6 gives 3.
TEST_F(NumberFormatting, RoundGoesToEvenTruncAndFracKeepTheSign)
{
    const struct {
        double value;
        qint64 rounded;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {2.6, 3}, {-2.6, -3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Round(c.value), c.rounded);
    }
    // Trunc cuts towards zero and not down, and Frac keeps the sign, so the two add up to the
    // value: -1.25 is -1 plus -0.25.
    EXPECT_EQ(Trunc(-1.7), -1);
    EXPECT_EQ(Trunc(1.7), 1);
    EXPECT_DOUBLE_EQ(Frac(1.25), 0.25);
    EXPECT_DOUBLE_EQ(Frac(-1.25), -0.25);
}

}  // namespace
