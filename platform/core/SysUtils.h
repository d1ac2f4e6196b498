#pragma once
// Format settings and the platform's string, number and date formatting.
//
// FormatSettings is one process-wide, mutable set of separators, formats and
// names; every function without a TFormatSettings argument reads it at call
// time, so a change (for instance a different ShortDateFormat while a query by
// example runs) takes effect at once. ResetFormatSettings() restores the
// defaults below. UpdateFormatSettings says whether the application may
// refresh FormatSettings from the system; nothing here ever does it on its own.
//
// Defaults: ShortDateFormat "dd/mm/yyyy", LongDateFormat
// "dddd, d' de 'mmmm' de 'yyyy", ShortTimeFormat "hh:nn", LongTimeFormat
// "hh:nn:ss", DateSeparator '/', TimeSeparator ':', DecimalSeparator '.',
// ThousandSeparator ',', ListSeparator ',', CurrencyString "$" (format "$1",
// negative "-$1", 2 decimals), TimeAMString "a.m.", TimePMString "p.m.",
// Spanish month and day names in lower case ("ene".."dic",
// "enero".."diciembre", "dom".."sáb", "domingo".."sábado"),
// TwoDigitYearCenturyWindow 50 (a two-digit year falls within the 100 years
// that start 50 years before the current one).
// The name arrays are 0-based: [0] is January and [0] is Sunday.
//
// Numbers are formatted from their 15 significant decimal digits, rounded half
// away from zero, so 0.1 + 0.2 gives "0.3" and FormatFloat("0.00", 1.005)
// gives "1.01". Parsing failures raise EConvertError with the platform's
// messages ("'x' is not a valid integer value", "'x' is not a valid floating
// point value", "'x' is not a valid date", "'x' is not a valid time",
// "'x' is not a valid date and time"), Format failures raise EConvertError
// ("Format '%d' invalid or incompatible with argument", "No argument for
// format '%s'").
//
// String positions are 1-based as on the platform (Pos gives 0 when absent).
// Trim* remove every character with code 0..32; UpperCase/LowerCase change
// ASCII letters only, the Ansi* forms all letters.

#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <array>
#include <concepts>
#include <initializer_list>

struct TFormatSettings {
    quint8 CurrencyFormat = 0;
    quint8 NegCurrFormat = 1;
    QChar ThousandSeparator = u',';
    QChar DecimalSeparator = u'.';
    quint8 CurrencyDecimals = 2;
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';
    QChar ListSeparator = u',';
    QString CurrencyString;
    QString ShortDateFormat;
    QString LongDateFormat;
    QString TimeAMString;
    QString TimePMString;
    QString ShortTimeFormat;
    QString LongTimeFormat;
    std::array<QString, 12> ShortMonthNames;
    std::array<QString, 12> LongMonthNames;
    std::array<QString, 7> ShortDayNames;
    std::array<QString, 7> LongDayNames;
    int TwoDigitYearCenturyWindow = 50;

    // The defaults listed above.
    static TFormatSettings Create();
};

extern TFormatSettings FormatSettings;
extern bool UpdateFormatSettings;
void ResetFormatSettings();

// ---- integers ----
// Any integer type; IntToHex shows a negative value in the width of its own
// type (IntToHex(-1, 2) with an int is "FFFFFFFF").
template <std::integral T>
QString IntToStr(T value)
{
    return QString::number(value);
}
QString UIntToStr(quint64 value);
QString IntToHexBits(quint64 bits, int digits);
template <std::integral T>
QString IntToHex(T value, int digits = 0)
{
    if constexpr (sizeof(T) <= 4)
        return IntToHexBits(quint32(value), digits);
    else
        return IntToHexBits(quint64(value), digits);
}
// Leading blanks, a sign and "$"/"0x" for hexadecimal are accepted; trailing
// characters are not.
int StrToInt(const QString& s);
int StrToIntDef(const QString& s, int defaultValue);
bool TryStrToInt(const QString& s, int& value);
qint64 StrToInt64(const QString& s);
qint64 StrToInt64Def(const QString& s, qint64 defaultValue);
bool TryStrToInt64(const QString& s, qint64& value);

// "True"/"False" (any case) or a number (non-zero is true).
bool StrToBool(const QString& s);
bool StrToBoolDef(const QString& s, bool defaultValue);
bool TryStrToBool(const QString& s, bool& value);
// "-1"/"0", or "True"/"False" when useBoolStrs.
QString BoolToStr(bool value, bool useBoolStrs = false);

// ---- floating point ----
enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
using enum TFloatFormat;

// General form with 15 significant digits: "0.3", "1E20", "1E-5", "-0.5".
QString FloatToStr(double value);
QString FloatToStr(double value, const TFormatSettings& settings);
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits);
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                    const TFormatSettings& settings);
QString CurrToStr(double value);
QString CurrToStr(double value, const TFormatSettings& settings);
// Picture formatting: 0 # . , E+ E- e+ e-, '…' and "…" literals and up to
// three ;-separated sections (positive; negative; zero).
QString FormatFloat(const QString& format, double value);
QString FormatFloat(const QString& format, double value, const TFormatSettings& settings);
QString FormatCurr(const QString& format, double value);

// Blanks around are accepted, the decimal separator is the settings' one,
// thousand separators are not accepted, an exponent is.
double StrToFloat(const QString& s);
double StrToFloat(const QString& s, const TFormatSettings& settings);
double StrToFloatDef(const QString& s, double defaultValue);
double StrToFloatDef(const QString& s, double defaultValue, const TFormatSettings& settings);
bool TryStrToFloat(const QString& s, double& value);
bool TryStrToFloat(const QString& s, double& value, const TFormatSettings& settings);
double StrToCurr(const QString& s);
bool TryStrToCurr(const QString& s, double& value);

// Round is the platform's: halves go to the even neighbour.
qint64 Trunc(double value);
qint64 Round(double value);
double Frac(double value);

// ---- dates ----
// Specifiers: c d dd ddd dddd ddddd dddddd m mm mmm mmmm (minutes right after
// h/hh) yy yyyy h hh n nn s ss z zzz t tt am/pm a/p ampm / : '…' "…".
QString FormatDateTime(const QString& format, TDateTime value);
QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& settings);
void DateTimeToString(QString& result, const QString& format, TDateTime value);
QString DateToStr(TDateTime value);
QString DateToStr(TDateTime value, const TFormatSettings& settings);
QString TimeToStr(TDateTime value);
QString TimeToStr(TDateTime value, const TFormatSettings& settings);
// The date and, unless it is exactly midnight, the long time.
QString DateTimeToStr(TDateTime value);
QString DateTimeToStr(TDateTime value, const TFormatSettings& settings);

// Dates are read in the order of ShortDateFormat (day, month, year here)
// separated by DateSeparator; a missing year is the current one, a year of
// one or two digits is placed by TwoDigitYearCenturyWindow. Times are
// h[:n[:s[.z]]] with TimeSeparator and an optional AM/PM marker.
TDateTime StrToDate(const QString& s);
TDateTime StrToDate(const QString& s, const TFormatSettings& settings);
TDateTime StrToDateDef(const QString& s, TDateTime defaultValue);
TDateTime StrToDateDef(const QString& s, TDateTime defaultValue, const TFormatSettings& settings);
bool TryStrToDate(const QString& s, TDateTime& value);
bool TryStrToDate(const QString& s, TDateTime& value, const TFormatSettings& settings);
TDateTime StrToTime(const QString& s);
TDateTime StrToTime(const QString& s, const TFormatSettings& settings);
TDateTime StrToTimeDef(const QString& s, TDateTime defaultValue);
TDateTime StrToTimeDef(const QString& s, TDateTime defaultValue, const TFormatSettings& settings);
bool TryStrToTime(const QString& s, TDateTime& value);
bool TryStrToTime(const QString& s, TDateTime& value, const TFormatSettings& settings);
TDateTime StrToDateTime(const QString& s);
TDateTime StrToDateTime(const QString& s, const TFormatSettings& settings);
TDateTime StrToDateTimeDef(const QString& s, TDateTime defaultValue);
TDateTime StrToDateTimeDef(const QString& s, TDateTime defaultValue, const TFormatSettings& settings);
bool TryStrToDateTime(const QString& s, TDateTime& value);
bool TryStrToDateTime(const QString& s, TDateTime& value, const TFormatSettings& settings);

// ---- Format ----
// %[index:][-][width][.precision]type with type d u x e f g n m s p and %%;
// width and precision may be "*" (taken from the arguments). Arguments are
// typed: d/u/x take integers, e/f/g/n/m take floating point values, s takes
// strings (QString, QChar, QByteArray); anything else raises EConvertError.
QString Format(const QString& format, const QVariantList& args);
QString Format(const QString& format, const QVariantList& args, const TFormatSettings& settings);

// ---- strings ----
QString Trim(const QString& s);
QString TrimLeft(const QString& s);
QString TrimRight(const QString& s);
QString UpperCase(const QString& s);
QString LowerCase(const QString& s);
QString AnsiUpperCase(const QString& s);
QString AnsiLowerCase(const QString& s);

// 1-based; 0 when absent or when substr is empty.
int Pos(const QString& substr, const QString& s);
int Pos(QChar c, const QString& s);
int PosEx(const QString& substr, const QString& s, int offset = 1);
int AnsiPos(const QString& substr, const QString& s);
// Index below 1 is taken as 1; a count running past the end stops there.
QString Copy(const QString& s, int index, int count);
QString Copy(const QString& s, int index);
void Delete(QString& s, int index, int count);
void Insert(const QString& substr, QString& s, int index);
QString LeftStr(const QString& s, int count);
QString RightStr(const QString& s, int count);
QString MidStr(const QString& s, int start, int count);
QString StringOfChar(QChar c, int count);
QString DupeString(const QString& s, int count);
QString ReverseString(const QString& s);
// 1-based position of the last character of s found in delimiters; 0 if none.
int LastDelimiter(const QString& delimiters, const QString& s);

// Wraps in single quotes, doubling the quotes inside.
QString QuotedStr(const QString& s);
QString AnsiQuotedStr(const QString& s, QChar quote);
// The quoted text at the start of s without quotes, undoubled; s itself when
// it does not start with quote or the closing quote is missing.
QString AnsiDequotedStr(const QString& s, QChar quote);
QString DequotedStr(const QString& s, QChar quote = u'\'');

enum class TReplaceFlag { rfReplaceAll = 1, rfIgnoreCase = 2 };
using enum TReplaceFlag;
// A set of TReplaceFlag: {rfReplaceAll, rfIgnoreCase} or {}.
class TReplaceFlags {
public:
    constexpr TReplaceFlags() = default;
    constexpr TReplaceFlags(TReplaceFlag flag) : m_bits(int(flag)) {}
    constexpr TReplaceFlags(std::initializer_list<TReplaceFlag> flags)
    {
        for (TReplaceFlag f : flags)
            m_bits |= int(f);
    }
    constexpr bool Contains(TReplaceFlag flag) const { return (m_bits & int(flag)) != 0; }
    constexpr TReplaceFlags operator|(TReplaceFlag flag) const
    {
        TReplaceFlags r = *this;
        r.m_bits |= int(flag);
        return r;
    }

private:
    int m_bits = 0;
};
constexpr TReplaceFlags operator|(TReplaceFlag a, TReplaceFlag b)
{
    return TReplaceFlags{a, b};
}

QString StringReplace(const QString& s, const QString& oldPattern, const QString& newPattern,
                      TReplaceFlags flags);
QString ReplaceStr(const QString& s, const QString& from, const QString& to);
QString ReplaceText(const QString& s, const QString& from, const QString& to);
QString AnsiReplaceStr(const QString& s, const QString& from, const QString& to);
QString AnsiReplaceText(const QString& s, const QString& from, const QString& to);

// ASCII case-insensitive (CompareText/SameText: letters compared upper-cased,
// so "_" sorts after "a") or exact (CompareStr/SameStr), by character code:
// < 0, 0, > 0. AnsiCompareText/AnsiCompareStr sort by Spanish collation
// ("ñ" between "n" and "o", accents secondary) and return -1, 0 or 1.
int CompareText(const QString& a, const QString& b);
bool SameText(const QString& a, const QString& b);
int CompareStr(const QString& a, const QString& b);
bool SameStr(const QString& a, const QString& b);
int AnsiCompareText(const QString& a, const QString& b);
bool AnsiSameText(const QString& a, const QString& b);
int AnsiCompareStr(const QString& a, const QString& b);
bool AnsiSameStr(const QString& a, const QString& b);

bool StartsStr(const QString& subText, const QString& text);
bool EndsStr(const QString& subText, const QString& text);
bool ContainsStr(const QString& text, const QString& subText);
bool StartsText(const QString& subText, const QString& text);
bool EndsText(const QString& subText, const QString& text);
bool ContainsText(const QString& text, const QString& subText);
bool AnsiStartsText(const QString& subText, const QString& text);
bool AnsiEndsText(const QString& subText, const QString& text);
bool AnsiContainsText(const QString& text, const QString& subText);
bool AnsiStartsStr(const QString& subText, const QString& text);
bool AnsiEndsStr(const QString& subText, const QString& text);
bool AnsiContainsStr(const QString& text, const QString& subText);
QString IfThen(bool condition, const QString& whenTrue, const QString& whenFalse = QString());

// ---- GUIDs ----
struct TGUID {
    quint32 D1 = 0;
    quint16 D2 = 0;
    quint16 D3 = 0;
    std::array<quint8, 8> D4{};
    bool operator==(const TGUID& other) const = default;
};
// A new random GUID; returns 0 (S_OK).
int CreateGUID(TGUID& guid);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex.
QString GUIDToString(const TGUID& guid);
// Reads the same form (hex of either case); EConvertError "'x' is not a valid
// GUID value" otherwise.
TGUID StringToGUID(const QString& s);
bool IsEqualGUID(const TGUID& a, const TGUID& b);
