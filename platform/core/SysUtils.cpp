/*
 * Converts numbers, dates and GUIDs to text and back, and supplies string helpers whose positions
 * count from 1. Overloads without settings read the global FormatSettings at the time of the call
 * and forward to the ones that take them. Float text starts at FloatToDecimal, whose decimal
 * digits are then laid out by GeneralText, FloatToText or ApplySection; date text is written by
 * the recursive AppendDateTime and read by ScanDate and ScanTime through a TScanner. The TryStrTo
 * functions leave their output untouched on failure, the StrTo functions raise EConvertError, and
 * the Def forms return the given default.
 */
#include "platform/core/SysUtils.h"

#include <QCollator>
#include <QLocale>
#include <QUuid>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

// Initialised at run time, so static initialisers in other source files may run before it is
// filled. It has no lock: change it before other threads start to format.
TFormatSettings FormatSettings = TFormatSettings::Create();
bool UpdateFormatSettings = true;

// Members not assigned here keep the values their own declaration gives them.
TFormatSettings TFormatSettings::Create()
{
    TFormatSettings fs;
    fs.CurrencyString = QStringLiteral("$");
    // Serves reading as well as writing: its first d, m or y letter tells DateOrderOf how typed
    // dates are ordered, here day first.
    fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    // " de " is quoted because its d would otherwise be taken for the day. The result reads like
    // "lunes, 5 de enero de 2026".
    fs.LongDateFormat = QStringLiteral("dddd, d' de 'mmmm' de 'yyyy");
    fs.TimeAMString = QStringLiteral("a.m.");
    fs.TimePMString = QStringLiteral("p.m.");
    fs.ShortTimeFormat = QStringLiteral("hh:nn");
    fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
    fs.ShortMonthNames = {u"ene"_qs, u"feb"_qs, u"mar"_qs, u"abr"_qs, u"may"_qs, u"jun"_qs,
                          u"jul"_qs, u"ago"_qs, u"sep"_qs, u"oct"_qs, u"nov"_qs, u"dic"_qs};
    fs.LongMonthNames = {u"enero"_qs,      u"febrero"_qs, u"marzo"_qs,     u"abril"_qs,
                         u"mayo"_qs,       u"junio"_qs,   u"julio"_qs,     u"agosto"_qs,
                         u"septiembre"_qs, u"octubre"_qs, u"noviembre"_qs, u"diciembre"_qs};
    // Both day lists start on Sunday, because AppendDateTime indexes them with DayOfWeek minus 1.
    fs.ShortDayNames = {u"dom"_qs, u"lun"_qs, u"mar"_qs, u"mié"_qs, u"jue"_qs, u"vie"_qs, u"sáb"_qs};
    fs.LongDayNames = {u"domingo"_qs, u"lunes"_qs,   u"martes"_qs, u"miércoles"_qs,
                       u"jueves"_qs,  u"viernes"_qs, u"sábado"_qs};
    return fs;
}

void ResetFormatSettings()
{
    FormatSettings = TFormatSettings::Create();
    UpdateFormatSettings = true;
}

// ============================================================================
// Decimal digits of a double
// ============================================================================

namespace {

// Fifteen decimal digits are what a double holds reliably; further ones would show binary noise.
constexpr int kDoublePrecision = 15;
// A marker far above any number of decimals asked for here; it switches off the second rounding in
// FloatToDecimal.
constexpr int kNoRounding = 9999;

// value = 0.Digits * 10^Exponent; Digits has no leading or trailing zeros and
// is empty for zero.
struct TFloatRec {
    bool Negative = false;
    bool NaN = false;
    bool Infinite = false;
    // 123.45 is Digits "12345" with Exponent 3; 0.00123 is Digits "123" with Exponent -2. For
    // values of 1 and more this is the number of integral digits.
    int Exponent = 0;
    QString Digits;
    // Also true for NaN and infinity, whose Digits stay empty, so test those flags first.
    bool IsZero() const { return Digits.isEmpty(); }
};

// The value's first `precision` significant digits (at most 15), then rounded
// half away from zero to `decimals` places after the point.
TFloatRec FloatToDecimal(double value, int precision, int decimals)
{
    TFloatRec r;
    if (std::isnan(value)) {
        r.NaN = true;
        return r;
    }
    if (std::isinf(value)) {
        r.Infinite = true;
        r.Negative = value < 0;
        return r;
    }
    r.Negative = std::signbit(value);
    if (precision < 1 || precision > kDoublePrecision)
        precision = kDoublePrecision;
    if (value == 0) {
        // Negative zero loses its sign here.
        r.Negative = false;
        return r;
    }
    char buf[64];
    // The magnitude is printed as d.ddde+xx and the sign is kept apart. At most 15 digits and an
    // exponent fit the buffer easily.
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, std::fabs(value));
    QString digits;
    const char* p = buf;
    // Whatever is not a digit is skipped, so the character used as decimal point does not matter.
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits += QLatin1Char(*p);
    // p stands on the 'e'. The printed form has one digit before the point and TFloatRec has none,
    // hence the 1: 1.2345e+02 becomes 0.12345 * 10^3.
    int exp10 = std::atoi(p + 1) + 1;
    if (decimals != kNoRounding) {
        // The number of leading digits that survive. 123.456 to 2 decimals keeps 3 + 2 = 5 digits,
        // "12345", and the following 6 rounds them up to "12346".
        const int keep = exp10 + decimals;
        // Even the first digit lies beyond the place after the last one kept, so the value rounds
        // to zero: 0.004 to 1 decimal has keep = -2 + 1 = -1.
        if (keep < 0) {
            digits.clear();
        } else if (keep < digits.size()) {
            // Decided on the decimal digits, not on the binary value: 1.005 to 2 decimals gives
            // 1.01 although the stored double lies slightly below the half.
            const bool up = digits.at(keep) >= u'5';
            digits.truncate(keep);
            if (up) {
                int i = int(digits.size()) - 1;
                // Carries through the nines. 9.996 to 2 decimals keeps "999", which turns into
                // "000" and then "1000" with the exponent raised to 2, so 10.
                while (i >= 0 && digits.at(i) == u'9') {
                    digits[i] = u'0';
                    --i;
                }
                if (i >= 0) {
                    digits[i] = QChar(digits.at(i).unicode() + 1);
                } else {
                    // Also reached with keep = 0, where no digit is left: 0.06 to 1 decimal
                    // becomes the single digit 1 with exponent 0, which is 0.1.
                    digits.prepend(u'1');
                    ++exp10;
                }
            }
        }
    }
    while (!digits.isEmpty() && digits.back() == u'0')
        digits.chop(1);
    r.Digits = digits;
    r.Exponent = exp10;
    // A value that rounds away drops its sign, so -0.001 to 2 decimals shows as 0.00 and not as
    // -0.00.
    if (r.IsZero()) {
        r.Negative = false;
        r.Exponent = 0;
    }
    return r;
}

QString Special(const TFloatRec& r)
{
    if (r.NaN)
        return QStringLiteral("NAN");
    return r.Negative ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Positions outside Digits read as zero on both sides. 0.05 has Digits "5" and Exponent -1, so its
// two decimals are positions -1 and 0, "05"; past the end the zeros fill up the requested
// decimals.
QString DigitAt(const TFloatRec& r, int i)
{
    return i >= 0 && i < r.Digits.size() ? QString(r.Digits.at(i)) : QStringLiteral("0");
}

QString ExponentText(int exponent, bool plusSign, int minDigits)
{
    // Padding comes before the sign, so minDigits counts digits alone: -5 with 3 gives "-005".
    QString s = QString::number(std::abs(exponent));
    while (s.size() < minDigits)
        s.prepend(u'0');
    if (exponent < 0)
        s.prepend(u'-');
    else if (plusSign)
        s.prepend(u'+');
    return s;
}

// The integral digits of r with thousand separators when asked.
QString IntegerPart(const TFloatRec& r, const TFormatSettings& fs, bool thousands)
{
    QString s;
    if (r.Exponent <= 0)
        return QStringLiteral("0");
    for (int i = 0; i < r.Exponent; ++i) {
        s += DigitAt(r, i);
        // Digits still to come decide the grouping: in 1234567 separators follow when 6 and 3 are
        // left. At 0 none is written, so the text can't end in one.
        const int left = r.Exponent - i - 1;
        if (thousands && left > 0 && left % 3 == 0)
            s += fs.ThousandSeparator;
    }
    return s;
}

QString FractionPart(const TFloatRec& r, int decimals)
{
    QString s;
    for (int i = 0; i < decimals; ++i)
        s += DigitAt(r, r.Exponent + i);
    return s;
}

QString GeneralText(double value, int precision, const TFormatSettings& fs)
{
    const TFloatRec r = FloatToDecimal(value, precision, kNoRounding);
    if (r.NaN || r.Infinite)
        return Special(r);
    if (r.IsZero())
        return QStringLiteral("0");
    if (precision < 1 || precision > kDoublePrecision)
        precision = kDoublePrecision;
    QString s = r.Negative ? QStringLiteral("-") : QString();
    // Plain notation covers 0.0001 up to the given precision. With 15 digits, 1E14 (Exponent 15)
    // is written out and 1E15 (Exponent 16) takes the E form; 0.00001 has Exponent -4 and becomes
    // "1E-5".
    if (r.Exponent > precision || r.Exponent < -3) {
        s += r.Digits.at(0);
        if (r.Digits.size() > 1)
            s += fs.DecimalSeparator + r.Digits.mid(1);
        s += u'E' + ExponentText(r.Exponent - 1, false, 0);
        return s;
    }
    s += IntegerPart(r, fs, false);
    // Digits beyond the integral ones: 123.45 has 5 - 3 = 2. For 1200, Digits is "12" and the
    // result is -2, so no separator is written.
    const int decimals = int(r.Digits.size()) - r.Exponent;
    if (decimals > 0)
        s += fs.DecimalSeparator + FractionPart(r, decimals);
    return s;
}

QString ExponentFormText(double value, int precision, int digits, const TFormatSettings& fs)
{
    if (precision < 1 || precision > kDoublePrecision)
        precision = kDoublePrecision;
    const TFloatRec r = FloatToDecimal(value, precision, kNoRounding);
    if (r.NaN || r.Infinite)
        return Special(r);
    QString s = r.Negative ? QStringLiteral("-") : QString();
    s += DigitAt(r, 0);
    // precision counts all significant digits, one of which stands before the separator. Missing
    // ones are filled with zeros, unlike in GeneralText.
    if (precision > 1) {
        s += fs.DecimalSeparator;
        for (int i = 1; i < precision; ++i)
            s += DigitAt(r, i);
    }
    // Zero has no meaningful exponent and shows 0; the least number of exponent digits is held
    // between 0 and 4.
    s += u'E' + ExponentText(r.IsZero() ? 0 : r.Exponent - 1, true, qBound(0, digits, 4));
    return s;
}

// number must come without a sign; the layouts below place the minus or the parentheses
// themselves. Format values without a case of their own, 1 among the negative ones, take the
// default branch.
QString CurrencyText(const QString& number, bool negative, const TFormatSettings& fs)
{
    const QString& c = fs.CurrencyString;
    if (!negative) {
        switch (fs.CurrencyFormat) {
            case 1:
                return number + c;
            case 2:
                return c + u' ' + number;
            case 3:
                return number + u' ' + c;
            default:
                return c + number;
        }
    }
    switch (fs.NegCurrFormat) {
        case 0:
            return u'(' + c + number + u')';
        case 2:
            return c + u'-' + number;
        case 3:
            return c + number + u'-';
        case 4:
            return u'(' + number + c + u')';
        case 5:
            return u'-' + number + c;
        case 6:
            return number + u'-' + c;
        case 7:
            return number + c + u'-';
        case 8:
            return u'-' + number + u' ' + c;
        case 9:
            return u'-' + c + u' ' + number;
        case 10:
            return number + u' ' + c + u'-';
        case 11:
            return c + u' ' + number + u'-';
        case 12:
            return c + u' ' + u'-' + number;
        case 13:
            return number + u'-' + u' ' + c;
        case 14:
            return u'(' + c + u' ' + number + u')';
        case 15:
            return u'(' + number + u' ' + c + u')';
        default:
            return u'-' + c + number;
    }
}

QString FloatToText(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs)
{
    if (precision < 1 || precision > kDoublePrecision)
        precision = kDoublePrecision;
    switch (format) {
        case ffGeneral:
            return GeneralText(value, precision, fs);
        case ffExponent:
            return ExponentFormText(value, precision, digits, fs);
        case ffFixed:
        case ffNumber:
        case ffCurrency: {
            // Up to 18 decimals can be asked for, but digits past the precision come out as zeros.
            digits = qBound(0, digits, 18);
            const TFloatRec r = FloatToDecimal(value, precision, digits);
            if (r.NaN || r.Infinite)
                return Special(r);
            // More integral digits than the precision can vouch for would have to be made up with
            // zeros, so the general form is used instead: 1E15 in ffFixed with precision 15 gives
            // "1E15". In ffCurrency this text carries no currency symbol.
            if (r.Exponent > precision)
                return GeneralText(value, precision, fs);
            QString number = IntegerPart(r, fs, format != ffFixed);
            if (digits > 0)
                number += fs.DecimalSeparator + FractionPart(r, digits);
            if (format == ffCurrency)
                return CurrencyText(number, r.Negative, fs);
            return r.Negative ? u'-' + number : number;
        }
    }
    return QString();
}

}  // namespace

// ============================================================================
// Integers and booleans
// ============================================================================

QString UIntToStr(quint64 value)
{
    return QString::number(value);
}

// digits is a minimum. 0x1234 with 2 digits stays "1234"; nothing is cut off.
QString IntToHexBits(quint64 bits, int digits)
{
    QString s = QString::number(bits, 16).toUpper();
    while (s.size() < digits)
        s.prepend(u'0');
    return s;
}

// Leading spaces are allowed, trailing ones are not. The sign comes before a hexadecimal prefix,
// which may be "$", "x" or "0x": "-$10" is -16.
bool TryStrToInt64(const QString& s, qint64& value)
{
    int i = 0;
    const int n = int(s.size());
    while (i < n && s.at(i) == u' ')
        ++i;
    bool negative = false;
    if (i < n && (s.at(i) == u'-' || s.at(i) == u'+')) {
        negative = s.at(i) == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && s.at(i) == u'$') {
        base = 16;
        ++i;
    } else if (i < n && (s.at(i) == u'x' || s.at(i) == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && s.at(i) == u'0' && (s.at(i + 1) == u'x' || s.at(i + 1) == u'X')) {
        base = 16;
        i += 2;
    }
    // Refuses a text that ends after its sign or prefix, such as "-" or "$".
    if (i >= n)
        return false;
    quint64 acc = 0;
    // The negative range reaches one further than the positive one, so the smallest qint64 can be
    // read. Hexadecimal has the same limit: sixteen F digits are refused and do not become -1.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    for (; i < n; ++i) {
        const QChar c = s.at(i);
        int d;
        if (c >= u'0' && c <= u'9')
            d = c.unicode() - '0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            d = c.unicode() - 'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            d = c.unicode() - 'A' + 10;
        else
            return false;
        // Tested before the multiplication, because afterwards acc might already have wrapped. It
        // holds back exactly those digits for which acc * base + d would exceed limit.
        if (acc > (limit - quint64(d)) / quint64(base))
            return false;
        acc = acc * quint64(base) + quint64(d);
    }
    // Negated while unsigned: for the smallest qint64 the magnitude does not fit the signed type.
    value = negative ? qint64(0 - acc) : qint64(acc);
    return true;
}

bool TryStrToInt(const QString& s, int& value)
{
    qint64 v;
    // The 64-bit result is checked against int, so "$FFFFFFFF", which is 4294967295, fails here
    // and is not taken as -1.
    if (!TryStrToInt64(s, v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    value = int(v);
    return true;
}

int StrToInt(const QString& s)
{
    int v;
    if (!TryStrToInt(s, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    return v;
}

int StrToIntDef(const QString& s, int defaultValue)
{
    int v;
    return TryStrToInt(s, v) ? v : defaultValue;
}

qint64 StrToInt64(const QString& s)
{
    qint64 v;
    if (!TryStrToInt64(s, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
    return v;
}

qint64 StrToInt64Def(const QString& s, qint64 defaultValue)
{
    qint64 v;
    return TryStrToInt64(s, v) ? v : defaultValue;
}

bool TryStrToBool(const QString& s, bool& value)
{
    double d;
    // Numbers are tried first and any value other than zero is true, so both results of BoolToStr,
    // "-1" and "True", read back. The number follows the global decimal separator.
    if (TryStrToFloat(s, d)) {
        value = d != 0;
        return true;
    }
    const QString t = Trim(s);
    if (t.compare(u"True", Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (t.compare(u"False", Qt::CaseInsensitive) == 0) {
        value = false;
        return true;
    }
    return false;
}

bool StrToBool(const QString& s)
{
    bool v;
    if (!TryStrToBool(s, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(s));
    return v;
}

bool StrToBoolDef(const QString& s, bool defaultValue)
{
    bool v;
    return TryStrToBool(s, v) ? v : defaultValue;
}

QString BoolToStr(bool value, bool useBoolStrs)
{
    if (useBoolStrs)
        return value ? QStringLiteral("True") : QStringLiteral("False");
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

// ============================================================================
// Floating point
// ============================================================================

QString FloatToStr(double value)
{
    return FloatToStr(value, FormatSettings);
}

QString FloatToStr(double value, const TFormatSettings& settings)
{
    // With 15 digits, 0.1 + 0.2 shows as 0.3 (with the separator of the settings), since the error
    // sits in the 17th digit.
    return GeneralText(value, kDoublePrecision, settings);
}

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits)
{
    return FloatToText(value, format, precision, digits, FormatSettings);
}

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                    const TFormatSettings& settings)
{
    return FloatToText(value, format, precision, digits, settings);
}

QString CurrToStr(double value)
{
    return CurrToStr(value, FormatSettings);
}

QString CurrToStr(double value, const TFormatSettings& settings)
{
    // A currency keeps four decimals.
    return GeneralText(std::round(value * 10000.0) / 10000.0, kDoublePrecision, settings);
}

namespace {

// What a section of a FormatFloat picture asks for. "#,##0.00" gives IntPlaces 4, MinIntDigits 1,
// DecPlaces 2, MinDecDigits 2 and Thousands true.
struct TPictureSection {
    QString Text;
    int IntPlaces = 0;     // placeholders before the decimal point
    int MinIntDigits = 0;  // from the first '0' before the point
    int DecPlaces = 0;     // placeholders after the point
    int MinDecDigits = 0;  // up to the last '0' after the point
    bool Thousands = false;
    bool Scientific = false;
};

QStringList SplitSections(const QString& format)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            // Quotes stay in the text, because AnalyseSection and ApplySection must still
            // recognise the literal parts. A ";" between them does not split.
            current += c;
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            current += c;
        } else if (c == u';') {
            sections << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // Added even when empty, so there is at least one section and "a;;b" yields three.
    sections << current;
    return sections;
}

TPictureSection AnalyseSection(const QString& text)
{
    TPictureSection s;
    s.Text = text;
    bool point = false;
    int firstZero = -1;
    const int n = int(text.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\'' || c == u'"') {
            const int close = int(text.indexOf(c, i + 1));
            // Skips the literal, so that a 0 or # in it isn't counted; an unclosed quote takes the
            // rest of the section.
            i = close < 0 ? n : close;
        } else if (c == u'0' || c == u'#') {
            if (point) {
                ++s.DecPlaces;
                // Ends up as the position of the last 0: "0.0#0#" has 4 decimal places, of which 3
                // must be shown.
                if (c == u'0')
                    s.MinDecDigits = s.DecPlaces;
            } else {
                if (c == u'0' && firstZero < 0)
                    firstZero = s.IntPlaces;
                ++s.IntPlaces;
            }
        } else if (c == u'.') {
            point = true;
        } else if (c == u',') {
            if (!point)
                s.Thousands = true;
        } else if ((c == u'E' || c == u'e') && i + 1 < n &&
                   (text.at(i + 1) == u'+' || text.at(i + 1) == u'-')) {
            s.Scientific = true;
            i += 2;
            // These zeros set the width of the exponent and must not count as digit places. The
            // step back afterwards makes up for the loop's own increment.
            while (i < n && text.at(i) == u'0')
                ++i;
            --i;
        }
    }
    // From the first 0 on, the later places are forced as well, even those written as #: "#0#" has
    // 3 places and at least 2 digits.
    if (firstZero >= 0)
        s.MinIntDigits = s.IntPlaces - firstZero;
    return s;
}

// Lays the value out on one section of the picture. allZero tells whether
// every digit shown is zero (the caller then picks the zero section).
QString ApplySection(const TPictureSection& sec, double value, bool signInFront, const TFormatSettings& fs,
                     bool& allZero)
{
    // Works in three steps: get the rounded digits, cut or pad them to what the picture demands,
    // then walk through the picture and put digits in the places of its 0 and # characters.
    TFloatRec r;
    int shownExponent = 0;
    if (sec.Scientific) {
        // In the E form all places together give the number of significant digits.
        const int digits = qMax(1, sec.IntPlaces + sec.DecPlaces);
        r = FloatToDecimal(value, qMin(digits, kDoublePrecision), kNoRounding);
        // Shifts the exponent by the digits shown before the point. 12345 has Exponent 5:
        // "0.00E+00" shows 1.23E+04, and "00.0E+0" shows 12.3E+3.
        if (!r.IsZero())
            shownExponent = r.Exponent - qMax(sec.IntPlaces, 1);
    } else {
        r = FloatToDecimal(value, kDoublePrecision, sec.DecPlaces);
    }
    allZero = r.IsZero();

    // Integral digits (without separators) and decimals to show.
    QString intDigits;
    QString decDigits;
    if (sec.Scientific) {
        const int ip = qMax(sec.IntPlaces, 1);
        for (int i = 0; i < ip; ++i)
            intDigits += DigitAt(r, i);
        if (sec.IntPlaces == 0 && intDigits == u"0")
            intDigits.clear();
        for (int i = 0; i < sec.DecPlaces; ++i)
            decDigits += DigitAt(r, ip + i);
        // Zero has no leading digit to show, so only the forced places are filled.
        if (r.IsZero())
            intDigits = sec.MinIntDigits > 0 ? QString(sec.MinIntDigits, u'0') : QString();
    } else {
        for (int i = 0; i < r.Exponent; ++i)
            intDigits += DigitAt(r, i);
        for (int i = 0; i < sec.DecPlaces; ++i)
            decDigits += DigitAt(r, r.Exponent + i);
    }
    while (intDigits.size() > 1 && intDigits.at(0) == u'0' && !sec.Scientific)
        intDigits.remove(0, 1);
    if (intDigits == u"0" && !sec.Scientific)
        intDigits.clear();
    // A value below 1 has no integral digits at this point; a 0 in the picture brings the zero
    // back. 0.5 gives "0.5" with "0.##" but ".5" with "#.##".
    while (intDigits.size() < sec.MinIntDigits)
        intDigits.prepend(u'0');
    // Drops trailing zeros down to the forced places: 1.5 with "0.0##" has decimals "500" and
    // keeps "5".
    while (decDigits.size() > sec.MinDecDigits && decDigits.back() == u'0')
        decDigits.chop(1);

    QString out;
    // The minus goes before literal text as well: -5 with "$0" gives "-$5". A negative section
    // gets signInFront false and shows its own mark, such as parentheses.
    if (signInFront && r.Negative)
        out += u'-';
    const int n = int(sec.Text.size());
    const int L = int(intDigits.size());
    int intPlace = 0;  // integral placeholders met so far
    int decPlace = 0;
    int emitted = 0;  // integral digits written so far
    bool point = false;
    auto emitIntDigit = [&](int count) {
        for (int k = 0; k < count && emitted < L; ++k) {
            out += intDigits.at(emitted++);
            // Grouping follows the digits still to come, not where the comma stands in the
            // picture.
            const int left = L - emitted;
            if (sec.Thousands && left > 0 && left % 3 == 0)
                out += fs.ThousandSeparator;
        }
    };
    for (int i = 0; i < n; ++i) {
        const QChar c = sec.Text.at(i);
        if (c == u'\'' || c == u'"') {
            const int close = int(sec.Text.indexOf(c, i + 1));
            const int end = close < 0 ? n : close;
            out += sec.Text.mid(i + 1, end - i - 1);
            i = end;
        } else if (c == u'0' || c == u'#') {
            if (!point) {
                // The first placeholder takes every digit beyond the picture's.
                const int slotsLeft = sec.IntPlaces - intPlace;
                ++intPlace;
                // Digits are aligned to the right. 12345 with "00-00" has 4 places for 5 digits,
                // so the first place writes 5 - 4 + 1 = 2 of them and the result is "123-45". With
                // fewer digits than places, the leading # places write nothing.
                if (L - emitted >= slotsLeft)
                    emitIntDigit(L - emitted - slotsLeft + 1);
            } else {
                if (decPlace < decDigits.size())
                    out += decDigits.at(decPlace);
                ++decPlace;
            }
        } else if (c == u'.') {
            if (!point) {
                point = true;
                // Writes the digits that found no place: 12.5 with ".00" still shows its 12.
                emitIntDigit(L - emitted);
                // The separator is left out when no decimals remain, so 3 with "0.##" is "3".
                if (!decDigits.isEmpty())
                    out += fs.DecimalSeparator;
            }
        } else if (c == u',') {
            // A flag, not a character of the result.
        } else if ((c == u'E' || c == u'e') && i + 1 < n &&
                   (sec.Text.at(i + 1) == u'+' || sec.Text.at(i + 1) == u'-')) {
            // A picture such as "E+0" may reach the exponent with digits still waiting; they must
            // come before it.
            emitIntDigit(L - emitted);
            const bool plus = sec.Text.at(i + 1) == u'+';
            i += 2;
            int minDigits = 0;
            while (i < n && sec.Text.at(i) == u'0') {
                ++minDigits;
                ++i;
            }
            --i;
            // c keeps the picture's own case. "E-" shows a sign for negative exponents only, "E+"
            // for both.
            out += c + ExponentText(shownExponent, plus, qMin(minDigits, 4));
        } else {
            out += c;
        }
    }
    // A picture without placeholders (a section such as "cero") shows no digits.
    return out;
}

}  // namespace

QString FormatFloat(const QString& format, double value)
{
    return FormatFloat(format, value, FormatSettings);
}

QString FormatFloat(const QString& format, double value, const TFormatSettings& settings)
{
    if (std::isnan(value) || std::isinf(value) || format.isEmpty())
        return FloatToStr(value, settings);
    const QStringList sections = SplitSections(format);
    // An empty section counts as missing: with "0.00;;zero" a negative value uses the first
    // section and gets a minus.
    auto has = [&](int i) { return i < sections.size() && !sections.at(i).isEmpty(); };
    int index = 0;
    if (value < 0 && has(1))
        index = 1;
    else if (value == 0 && has(2))
        index = 2;
    bool allZero = false;
    const QString text =
        ApplySection(AnalyseSection(sections.at(index)), value, index == 0, settings, allZero);
    // The section was chosen by the exact value, but rounding may have turned that into zero.
    // -0.001 with "0.00;(0.00)" would show "(0.00)"; this second pass makes it "0.00".
    if (allZero && index != 2) {
        // What shows as zero is formatted as zero: by the zero section, or
        // without a sign by the first one.
        bool ignored;
        return ApplySection(AnalyseSection(sections.at(has(2) ? 2 : 0)), 0.0, false, settings, ignored);
    }
    return text;
}

QString FormatCurr(const QString& format, double value)
{
    return FormatFloat(format, value);
}

bool TryStrToFloat(const QString& s, double& value)
{
    return TryStrToFloat(s, value, FormatSettings);
}

// Checks the whole grammar itself and builds a plain text for strtod, so forms that strtod would
// also take, such as "inf", "nan" or hexadecimal, are refused.
bool TryStrToFloat(const QString& s, double& value, const TFormatSettings& settings)
{
    int b = 0;
    int e = int(s.size());
    while (b < e && s.at(b) == u' ')
        ++b;
    while (e > b && s.at(e - 1) == u' ')
        --e;
    QByteArray text;
    int i = b;
    if (i < e && (s.at(i) == u'+' || s.at(i) == u'-'))
        text += char(s.at(i++).unicode());
    int mantissaDigits = 0;
    // isDigit also accepts digits of other scripts, whose codes would not survive the cast to
    // char.
    while (i < e && s.at(i).isDigit() && s.at(i).unicode() < 128) {
        text += char(s.at(i++).unicode());
        ++mantissaDigits;
    }
    // Thousand separators are not accepted, so formatted text with grouping does not read back.
    if (i < e && s.at(i) == settings.DecimalSeparator) {
        text += '.';
        ++i;
        while (i < e && s.at(i).unicode() >= '0' && s.at(i).unicode() <= '9') {
            text += char(s.at(i++).unicode());
            ++mantissaDigits;
        }
    }
    // Digits on either side of the separator are enough: ".5" and "5." are read (with that
    // separator), a separator alone is not.
    if (mantissaDigits == 0)
        return false;
    if (i < e && (s.at(i) == u'e' || s.at(i) == u'E')) {
        text += 'e';
        ++i;
        if (i < e && (s.at(i) == u'+' || s.at(i) == u'-'))
            text += char(s.at(i++).unicode());
        int expDigits = 0;
        while (i < e && s.at(i).unicode() >= '0' && s.at(i).unicode() <= '9') {
            text += char(s.at(i++).unicode());
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    // Anything left over fails the whole text; there is no partial result.
    if (i != e)
        return false;
    char* end = nullptr;
    const double v = std::strtod(text.constData(), &end);
    // A value too large for a double, such as "1e400", is refused and not returned as infinity.
    if (std::isinf(v))
        return false;
    value = v;
    return true;
}

double StrToFloat(const QString& s)
{
    return StrToFloat(s, FormatSettings);
}

double StrToFloat(const QString& s, const TFormatSettings& settings)
{
    double v;
    if (!TryStrToFloat(s, v, settings))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
    return v;
}

double StrToFloatDef(const QString& s, double defaultValue)
{
    return StrToFloatDef(s, defaultValue, FormatSettings);
}

double StrToFloatDef(const QString& s, double defaultValue, const TFormatSettings& settings)
{
    double v;
    return TryStrToFloat(s, v, settings) ? v : defaultValue;
}

bool TryStrToCurr(const QString& s, double& value)
{
    double v;
    if (!TryStrToFloat(s, v))
        return false;
    // Rounded to four decimals like CurrToStr, so 1.23456 is read as 1.2346.
    value = std::round(v * 10000.0) / 10000.0;
    return true;
}

double StrToCurr(const QString& s)
{
    double v;
    if (!TryStrToCurr(s, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
    return v;
}

qint64 Trunc(double value)
{
    // Cuts toward zero, so -2.7 gives -2. The value must lie in the range of qint64, since the
    // conversion is undefined beyond it.
    return qint64(std::trunc(value));
}

qint64 Round(double value)
{
    // Follows the current floating-point rounding mode, by default half to even: 2.5 gives 2 and
    // 3.5 gives 4. The range of qint64 applies as in Trunc.
    return qint64(std::nearbyint(value));
}

double Frac(double value)
{
    // Keeps the sign of the value: -2.75 gives -0.75.
    return value - std::trunc(value);
}

// ============================================================================
// Dates
// ============================================================================

namespace {

QString Padded(int number, int digits)
{
    QString s = QString::number(number);
    while (s.size() < digits)
        s.prepend(u'0');
    return s;
}

// Compares the exact character, so "Dd" is two runs of one and not one run of two.
int RunLength(const QString& f, int i)
{
    int j = i;
    while (j < f.size() && f.at(j) == f.at(i))
        ++j;
    return j - i;
}

bool StartsNoCase(const QString& f, int i, QLatin1String what)
{
    return QStringView(f).mid(i).startsWith(what, Qt::CaseInsensitive);
}

// Whether an hour at position i is shown on a 12-hour clock: an am/pm marker
// follows before the next hour and outside quotes.
bool TwelveHourClockFrom(const QString& f, int i)
{
    bool quoted = false;
    for (; i < f.size(); ++i) {
        const QChar c = f.at(i);
        if (c == u'\'' || c == u'"') {
            quoted = !quoted;
        } else if (!quoted && (c == u'a' || c == u'A')) {
            // The first unquoted "a" settles the matter: in "hh aaa am/pm" the day name comes
            // first and the hour stays on 24 hours.
            return StartsNoCase(f, i, QLatin1String("am/pm")) || StartsNoCase(f, i, QLatin1String("a/p")) ||
                   StartsNoCase(f, i, QLatin1String("ampm"));
        } else if (!quoted && (c == u'h' || c == u'H')) {
            return false;
        }
    }
    return false;
}

template <std::size_t N>
QString NameAt(const std::array<QString, N>& names, int index)
{
    // An index out of range gives empty text and does not read past the array.
    return index >= 0 && index < int(N) ? names[std::size_t(index)] : QString();
}

// Walks through the format and treats a run of the same letter as one field, appending to out.
// FormatDateTime starts at level 1, and fields that stand for another format call this again one
// level deeper.
void AppendDateTime(QString& out, const QString& format, TDateTime value, const TFormatSettings& fs,
                    int level)
{
    // Ends the recursion. A ShortDateFormat that contains "ddddd" or "c" refers to itself; its
    // nested use at level 3 adds nothing.
    if (level > 2)
        return;
    int year, month, day, hour, min, sec, msec;
    DecodeDateTime(value, year, month, day, hour, min, sec, msec);
    const int dayOfWeek = DayOfWeek(value) - 1;
    QChar lastToken = u' ';
    const int n = int(format.size());
    int i = 0;
    while (i < n) {
        const QChar starter = format.at(i);
        QChar token = starter;
        if (token.unicode() < 128 && token.isLetter()) {
            token = token.toUpper();
            // "mm" means minutes when the last letter field was an hour, so "hh:mm" works as well
            // as "hh:nn". Separators do not reset lastToken, since only letters are stored in it.
            if (token == u'M' && lastToken == u'H')
                token = u'N';
            lastToken = token;
        }
        const int count = RunLength(format, i);
        switch (token.unicode()) {
            case 'Y':
                // One or two letters give the year in two digits, more give four: 2026 is "26" for
                // "yy" and "2026" for "yyy".
                out += count <= 2 ? Padded(year % 100, 2) : Padded(year, 4);
                i += count;
                break;
            case 'M':
                if (count <= 2)
                    out += Padded(month, count);
                else if (count == 3)
                    out += NameAt(fs.ShortMonthNames, month - 1);
                else
                    out += NameAt(fs.LongMonthNames, month - 1);
                i += count;
                break;
            case 'D':
                if (count <= 2)
                    out += Padded(day, count);
                else if (count == 3)
                    out += NameAt(fs.ShortDayNames, dayOfWeek);
                else if (count == 4)
                    out += NameAt(fs.LongDayNames, dayOfWeek);
                else if (count == 5)
                    AppendDateTime(out, fs.ShortDateFormat, value, fs, level + 1);
                else
                    AppendDateTime(out, fs.LongDateFormat, value, fs, level + 1);
                i += count;
                break;
            case 'H': {
                int h = hour;
                // The search starts behind this run, since its own h would end it at once. On the
                // 12-hour clock 0 becomes 12 and 13 becomes 1, so 0:05 in "h:nn am/pm" is "12:05
                // am".
                if (TwelveHourClockFrom(format, i + count)) {
                    if (h == 0)
                        h = 12;
                    else if (h > 12)
                        h -= 12;
                }
                out += Padded(h, qMin(count, 2));
                i += count;
                break;
            }
            case 'N':
                out += Padded(min, qMin(count, 2));
                i += count;
                break;
            case 'S':
                out += Padded(sec, qMin(count, 2));
                i += count;
                break;
            case 'Z':
                out += Padded(msec, qMin(count, 3));
                i += count;
                break;
            case 'T':
                // A single "t" takes the short time format, a longer run the long one.
                AppendDateTime(out, count == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, value, fs,
                               level + 1);
                i += count;
                break;
            case 'C':
                AppendDateTime(out, fs.ShortDateFormat, value, fs, level + 1);
                // At midnight the date stands alone. Milliseconds are not looked at, so a time
                // below one second is left out too.
                if (hour != 0 || min != 0 || sec != 0) {
                    out += u' ';
                    AppendDateTime(out, fs.LongTimeFormat, value, fs, level + 1);
                }
                i += count;
                break;
            case 'A':
                if (StartsNoCase(format, i, QLatin1String("am/pm"))) {
                    // The letters are copied out of the format, which keeps their case: "AM/PM"
                    // yields "PM" and "am/pm" yields "pm". The offset 3 skips "am/".
                    out += format.mid(hour >= 12 ? i + 3 : i, 2);
                    i += 5;
                } else if (StartsNoCase(format, i, QLatin1String("a/p"))) {
                    out += format.mid(hour >= 12 ? i + 2 : i, 1);
                    i += 3;
                } else if (StartsNoCase(format, i, QLatin1String("ampm"))) {
                    // This marker, unlike the two above, takes its text from the settings.
                    out += hour >= 12 ? fs.TimePMString : fs.TimeAMString;
                    i += 4;
                } else if (StartsNoCase(format, i, QLatin1String("aaaa"))) {
                    // Must be tested before "aaa", which is a prefix of it.
                    out += NameAt(fs.LongDayNames, dayOfWeek);
                    i += 4;
                } else if (StartsNoCase(format, i, QLatin1String("aaa"))) {
                    out += NameAt(fs.ShortDayNames, dayOfWeek);
                    i += 3;
                } else {
                    out += starter;
                    ++i;
                }
                break;
            case '/':
                out += fs.DateSeparator;
                ++i;
                break;
            case ':':
                out += fs.TimeSeparator;
                ++i;
                break;
            case '\'':
            case '"': {
                // Text between quotes is copied as it stands; the closing quote must be of the
                // same kind. Without one the rest of the format is literal.
                const int close = int(format.indexOf(starter, i + 1));
                const int end = close < 0 ? n : close;
                out += format.mid(i + 1, end - i - 1);
                i = end + 1;
                break;
            }
            default:
                // starter, not token, because token may have been raised to upper case.
                out += starter;
                ++i;
                break;
        }
    }
}

// A cursor over the text being read as a date or a time.
struct TScanner {
    // A reference, not a copy: the text must outlive the scanner. Methods that find no match may
    // still have moved Pos over blanks.
    const QString& S;
    int Pos = 0;

    void Blanks()
    {
        while (Pos < S.size() && S.at(Pos) == u' ')
            ++Pos;
    }
    bool Number(int& n, int& length)
    {
        Blanks();
        const int start = Pos;
        n = 0;
        // Stops once n reaches 1000, so a number has at most four digits after its leading zeros
        // and can't overflow. In "12345" the 5 stays unread and makes a later step fail.
        while (Pos < S.size() && S.at(Pos) >= u'0' && S.at(Pos) <= u'9' && n < 1000)
            n = n * 10 + (S.at(Pos++).unicode() - '0');
        // Leading zeros count, which lets ScanDate tell the year "0030" from "30".
        length = Pos - start;
        return length > 0;
    }
    bool Char(QChar c)
    {
        Blanks();
        if (Pos < S.size() && S.at(Pos) == c) {
            ++Pos;
            return true;
        }
        return false;
    }
    bool Text(const QString& t)
    {
        Blanks();
        // An empty marker in the settings must not match, or it would be found at any position.
        if (!t.isEmpty() && QStringView(S).mid(Pos).startsWith(t, Qt::CaseInsensitive)) {
            Pos += int(t.size());
            return true;
        }
        return false;
    }
    // Does not skip blanks, so ScanDate and ScanTime do that before they return.
    bool AtEnd() const { return Pos >= S.size(); }
};

enum class TDateOrder { doMDY, doDMY, doYMD };

// The first of the letters d, m and y decides; month first is assumed when the format has none of
// them.
TDateOrder DateOrderOf(const QString& shortDateFormat)
{
    for (QChar c : shortDateFormat) {
        switch (c.toUpper().unicode()) {
            case 'D':
                return TDateOrder::doDMY;
            case 'M':
                return TDateOrder::doMDY;
            case 'Y':
                return TDateOrder::doYMD;
            default:
                break;
        }
    }
    return TDateOrder::doMDY;
}

// Reads two or three numbers with the date separator between them. The scanner is left behind the
// date, so that a time may follow.
bool ScanDate(TScanner& sc, TDateTime& date, const TFormatSettings& fs)
{
    const TDateOrder order = DateOrderOf(fs.ShortDateFormat);
    int n1, n2, n3, l1, l2, l3;
    if (!(sc.Number(n1, l1) && sc.Char(fs.DateSeparator) && sc.Number(n2, l2)))
        return false;
    int y, m, d;
    const int currentYear = QDate::currentDate().year();
    if (sc.Char(fs.DateSeparator)) {
        if (!sc.Number(n3, l3))
            return false;
        int yearLength = l3;
        switch (order) {
            case TDateOrder::doMDY:
                y = n3;
                m = n1;
                d = n2;
                break;
            case TDateOrder::doDMY:
                y = n3;
                m = n2;
                d = n1;
                break;
            case TDateOrder::doYMD:
                y = n1;
                yearLength = l1;
                m = n2;
                d = n3;
                break;
        }
        // Puts a year of one or two digits into the hundred years that start at century. With a
        // current year of 2025 and a window of 50, century is 1975: 80 becomes 1980, while 30
        // first becomes 1930, lies below 1975 and ends as 2030. A window of 0 keeps the current
        // century.
        if (yearLength <= 2) {
            const int century = currentYear - fs.TwoDigitYearCenturyWindow;
            y += century / 100 * 100;
            if (fs.TwoDigitYearCenturyWindow > 0 && y < century)
                y += 100;
        }
    } else {
        y = currentYear;
        if (order == TDateOrder::doMDY) {
            m = n1;
            d = n2;
        } else {
            d = n1;
            m = n2;
        }
    }
    // One separator after the last number is tolerated, as in "5/3/".
    sc.Char(fs.DateSeparator);
    sc.Blanks();
    // Numbers have only been read so far; whether day, month and year form a real date is settled
    // here.
    return TryEncodeDate(y, m, d, date);
}

bool ScanTime(TScanner& sc, TDateTime& time, const TFormatSettings& fs)
{
    int baseHour = -1;
    // The marker may stand before or after the time, as the text from the settings or as plain AM
    // and PM.
    if (sc.Text(fs.TimeAMString) || sc.Text(QStringLiteral("AM")))
        baseHour = 0;
    else if (sc.Text(fs.TimePMString) || sc.Text(QStringLiteral("PM")))
        baseHour = 12;
    // Minutes and the rest are optional, so "14" is 14:00.
    int hour, min = 0, sec = 0, msec = 0, length;
    if (!sc.Number(hour, length))
        return false;
    if (sc.Char(fs.TimeSeparator)) {
        if (!sc.Number(min, length))
            return false;
        if (sc.Char(fs.TimeSeparator)) {
            if (!sc.Number(sec, length))
                return false;
            // The number behind the decimal separator is taken as whole milliseconds, not as a
            // fraction: 5 means 5 ms.
            if (sc.Char(fs.DecimalSeparator) && !sc.Number(msec, length))
                return false;
        }
    }
    // Looked for here only if none came first; a second marker stays unread and fails the caller's
    // AtEnd test.
    if (baseHour < 0) {
        if (sc.Text(fs.TimeAMString) || sc.Text(QStringLiteral("AM")))
            baseHour = 0;
        else if (sc.Text(fs.TimePMString) || sc.Text(QStringLiteral("PM")))
            baseHour = 12;
    }
    if (baseHour >= 0) {
        // With a marker the hour must be 1 to 12, so "13 PM" and "0 AM" are refused. 12 counts as
        // 0 before the half day is added: 12 AM is 0, 12 PM is 12 and 1 PM is 13.
        if (hour == 0 || hour > 12)
            return false;
        if (hour == 12)
            hour = 0;
        hour += baseHour;
    }
    sc.Blanks();
    return TryEncodeTime(hour, min, sec, msec, time);
}

}  // namespace

QString FormatDateTime(const QString& format, TDateTime value)
{
    return FormatDateTime(format, value, FormatSettings);
}

QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& settings)
{
    QString out;
    // An empty format stands for "C", the short date followed by the long time unless it is
    // midnight.
    AppendDateTime(out, format.isEmpty() ? QStringLiteral("C") : format, value, settings, 1);
    return out;
}

void DateTimeToString(QString& result, const QString& format, TDateTime value)
{
    result = FormatDateTime(format, value);
}

QString DateToStr(TDateTime value)
{
    return DateToStr(value, FormatSettings);
}

QString DateToStr(TDateTime value, const TFormatSettings& settings)
{
    return FormatDateTime(settings.ShortDateFormat, value, settings);
}

QString TimeToStr(TDateTime value)
{
    return TimeToStr(value, FormatSettings);
}

QString TimeToStr(TDateTime value, const TFormatSettings& settings)
{
    return FormatDateTime(settings.LongTimeFormat, value, settings);
}

QString DateTimeToStr(TDateTime value)
{
    return DateTimeToStr(value, FormatSettings);
}

QString DateTimeToStr(TDateTime value, const TFormatSettings& settings)
{
    // The empty format selects that general form, so a value at midnight gives the date alone.
    return FormatDateTime(QString(), value, settings);
}

bool TryStrToDate(const QString& s, TDateTime& value)
{
    return TryStrToDate(s, value, FormatSettings);
}

bool TryStrToDate(const QString& s, TDateTime& value, const TFormatSettings& settings)
{
    TScanner sc{s};
    TDateTime d;
    // Text after the date fails the call: a date with a time is for TryStrToDateTime.
    if (!ScanDate(sc, d, settings) || !sc.AtEnd())
        return false;
    value = d;
    return true;
}

bool TryStrToTime(const QString& s, TDateTime& value)
{
    return TryStrToTime(s, value, FormatSettings);
}

bool TryStrToTime(const QString& s, TDateTime& value, const TFormatSettings& settings)
{
    TScanner sc{s};
    TDateTime t;
    if (!ScanTime(sc, t, settings) || !sc.AtEnd())
        return false;
    value = t;
    return true;
}

bool TryStrToDateTime(const QString& s, TDateTime& value)
{
    return TryStrToDateTime(s, value, FormatSettings);
}

bool TryStrToDateTime(const QString& s, TDateTime& value, const TFormatSettings& settings)
{
    TScanner sc{s};
    TDateTime d = 0, t = 0;
    // Either the date fills the whole text or a valid time must follow it.
    if (ScanDate(sc, d, settings) && (sc.AtEnd() || (ScanTime(sc, t, settings) && sc.AtEnd()))) {
        // In a negative date-time the fraction still counts forward within the day, so the time is
        // subtracted: day -1 at 6:00 is -1.25.
        value = d >= 0 ? d + t : d - t;
        return true;
    }
    // Reads the text again from its start, so a time alone is accepted too and has no date part.
    return TryStrToTime(s, value, settings);
}

namespace {

using TDateScan = bool (*)(const QString&, TDateTime&, const TFormatSettings&);

// The StrToX and StrToXDef families differ only in the scanner they run and in the
// word their error names.
TDateTime ConvertOrRaise(const QString& s, const TFormatSettings& settings, TDateScan scan, const char* what)
{
    TDateTime value;
    // value has no content until scan succeeds, so it must not be used before this test.
    if (!scan(s, value, settings))
        throw EConvertError(QStringLiteral("'%1' is not a valid %2").arg(s, QLatin1String(what)));
    return value;
}

TDateTime ConvertOrDefault(const QString& s, TDateTime defaultValue, const TFormatSettings& settings,
                           TDateScan scan)
{
    TDateTime value;
    return scan(s, value, settings) ? value : defaultValue;
}

}  // namespace

TDateTime StrToDate(const QString& s)
{
    return StrToDate(s, FormatSettings);
}

TDateTime StrToDate(const QString& s, const TFormatSettings& settings)
{
    // The cast picks the overload with settings, as the name alone is ambiguous.
    return ConvertOrRaise(s, settings, static_cast<TDateScan>(&TryStrToDate), "date");
}

TDateTime StrToDateDef(const QString& s, TDateTime defaultValue)
{
    return StrToDateDef(s, defaultValue, FormatSettings);
}

TDateTime StrToDateDef(const QString& s, TDateTime defaultValue, const TFormatSettings& settings)
{
    return ConvertOrDefault(s, defaultValue, settings, static_cast<TDateScan>(&TryStrToDate));
}

TDateTime StrToTime(const QString& s)
{
    return StrToTime(s, FormatSettings);
}

TDateTime StrToTime(const QString& s, const TFormatSettings& settings)
{
    return ConvertOrRaise(s, settings, static_cast<TDateScan>(&TryStrToTime), "time");
}

TDateTime StrToTimeDef(const QString& s, TDateTime defaultValue)
{
    return StrToTimeDef(s, defaultValue, FormatSettings);
}

TDateTime StrToTimeDef(const QString& s, TDateTime defaultValue, const TFormatSettings& settings)
{
    return ConvertOrDefault(s, defaultValue, settings, static_cast<TDateScan>(&TryStrToTime));
}

TDateTime StrToDateTime(const QString& s)
{
    return StrToDateTime(s, FormatSettings);
}

TDateTime StrToDateTime(const QString& s, const TFormatSettings& settings)
{
    return ConvertOrRaise(s, settings, static_cast<TDateScan>(&TryStrToDateTime), "date and time");
}

TDateTime StrToDateTimeDef(const QString& s, TDateTime defaultValue)
{
    return StrToDateTimeDef(s, defaultValue, FormatSettings);
}

TDateTime StrToDateTimeDef(const QString& s, TDateTime defaultValue, const TFormatSettings& settings)
{
    return ConvertOrDefault(s, defaultValue, settings, static_cast<TDateScan>(&TryStrToDateTime));
}

// ============================================================================
// Format
// ============================================================================

namespace {

// Marked as not returning, so callers need no return or break behind it.
[[noreturn]] void InvalidFormat(const QString& format)
{
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
}

// bool is not in the list, so "%d" with a bool raises. An integer is not turned into a float for
// "%f" either; each specifier takes only its own kind.
bool IsIntegerArg(const QVariant& v)
{
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::SChar:
        case QMetaType::UChar:
            return true;
        default:
            return false;
    }
}

// Types handled as 64 bits wide. It decides whether "%x", "%p" and "%u" cut a value to 32 bits
// first.
bool IsWideIntegerArg(const QVariant& v)
{
    switch (v.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
            return true;
        default:
            return false;
    }
}

bool IsFloatArg(const QVariant& v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

bool IsStringArg(const QVariant& v)
{
    switch (v.typeId()) {
        case QMetaType::QString:
        case QMetaType::QChar:
        case QMetaType::QByteArray:
        case QMetaType::Char:
            return true;
        default:
            return false;
    }
}

QString StringArg(const QVariant& v)
{
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    // Through uchar, because a plain char may be signed and codes above 127 would otherwise turn
    // into other characters.
    if (v.typeId() == QMetaType::Char)
        return QString(QChar(uchar(v.value<char>())));
    return v.toString();
}

}  // namespace

QString Format(const QString& format, const QVariantList& args)
{
    return Format(format, args, FormatSettings);
}

// Copies text up to a "%" and then reads [index:][-][width][.precision]type from left to right. A
// lone number can be an index or a width, which only the character behind it tells.
QString Format(const QString& format, const QVariantList& args, const TFormatSettings& settings)
{
    QString out;
    const int n = int(format.size());
    int argIndex = 0;
    auto nextArg = [&]() -> const QVariant& {
        // Raised for a missing argument and also for an index beyond the list; surplus arguments
        // are ignored.
        if (argIndex >= args.size())
            throw EConvertError(QStringLiteral("No argument for format '%1'").arg(format));
        return args.at(argIndex++);
    };
    // A number in the specifier, or "*" taking it from the arguments; -1 if absent.
    auto readNumber = [&](int& i) -> int {
        if (i < n && format.at(i) == u'*') {
            // The argument for "*" is used up here, so it must stand before the value it applies
            // to: "%*d" takes the width first.
            ++i;
            const QVariant& v = nextArg();
            if (!IsIntegerArg(v))
                InvalidFormat(format);
            return v.toInt();
        }
        if (i >= n || !format.at(i).isDigit())
            return -1;
        int value = 0;
        while (i < n && format.at(i) >= u'0' && format.at(i) <= u'9')
            value = value * 10 + (format.at(i++).unicode() - '0');
        return value;
    };

    int i = 0;
    while (i < n) {
        const QChar c = format.at(i);
        if (c != u'%') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i >= n)
            InvalidFormat(format);
        if (format.at(i) == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // [index:]
        int number = readNumber(i);
        // The number was an index. "%1:s %0:s" with "a" and "b" gives "b a"; specifiers without an
        // index go on from the one after the last used.
        if (i < n && format.at(i) == u':') {
            if (number < 0)
                number = 0;
            argIndex = number;
            ++i;
            number = -1;
        }
        bool leftJustify = false;
        // Without a colon the number already read is the width. If there was none, a "-" may
        // follow with the width behind it.
        int width = number;
        if (width < 0) {
            if (i < n && format.at(i) == u'-') {
                leftJustify = true;
                ++i;
            }
            width = readNumber(i);
        }
        int precision = -1;
        if (i < n && format.at(i) == u'.') {
            ++i;
            precision = readNumber(i);
            // A point without a number means precision 0, while no point at all leaves -1 and
            // selects the default of the type.
            if (precision < 0)
                precision = 0;
        }
        if (i >= n)
            InvalidFormat(format);
        const QChar type = format.at(i++).toLower();
        QString text;
        switch (type.unicode()) {
            case 'd':
            case 'u': {
                const QVariant& v = nextArg();
                if (!IsIntegerArg(v))
                    InvalidFormat(format);
                bool negative = false;
                QString digits;
                if (type == u'u' && !IsWideIntegerArg(v)) {
                    // Cut to 32 bits, so an int of -1 shows as 4294967295.
                    digits = QString::number(quint32(v.toLongLong()));
                } else if (v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::ULong) {
                    digits = QString::number(v.toULongLong());
                } else {
                    const qint64 value = v.toLongLong();
                    negative = value < 0;
                    digits = QString::number(value);
                    // The minus is taken off while zeros are added, so that precision counts
                    // digits: "%.3d" with -5 gives "-005".
                    if (negative)
                        digits.remove(0, 1);
                }
                while (digits.size() < precision)
                    digits.prepend(u'0');
                text = negative ? u'-' + digits : digits;
                break;
            }
            case 'x':
            case 'p': {
                const QVariant& v = nextArg();
                if (!IsIntegerArg(v))
                    InvalidFormat(format);
                // A narrow negative value must not be extended to 64 bits: an int of -1 is
                // "FFFFFFFF", a qint64 of -1 has sixteen F digits.
                const quint64 value =
                    IsWideIntegerArg(v) ? quint64(v.toLongLong()) : quint64(quint32(v.toLongLong()));
                text = QString::number(value, 16).toUpper();
                // "%p" has a fixed width that follows the argument's size; for "%x" the precision
                // is the least number of digits.
                const int minDigits = type == u'p' ? (IsWideIntegerArg(v) ? 16 : 8) : precision;
                while (text.size() < minDigits)
                    text.prepend(u'0');
                break;
            }
            case 'e':
            case 'f':
            case 'g':
            case 'n':
            case 'm': {
                const QVariant& v = nextArg();
                if (!IsFloatArg(v))
                    InvalidFormat(format);
                const double value = v.toDouble();
                switch (type.unicode()) {
                    case 'e':
                        text = FloatToText(value, ffExponent, precision < 0 ? 15 : precision, 3, settings);
                        break;
                    case 'f':
                        // For the fixed forms the specifier's precision is the number of decimals,
                        // 2 by default. For "%e" and "%g" it is the number of significant digits.
                        text = FloatToText(value, ffFixed, kDoublePrecision, precision < 0 ? 2 : precision,
                                           settings);
                        break;
                    case 'g':
                        text = FloatToText(value, ffGeneral, precision < 0 ? 15 : precision, 3, settings);
                        break;
                    case 'n':
                        text = FloatToText(value, ffNumber, kDoublePrecision, precision < 0 ? 2 : precision,
                                           settings);
                        break;
                    default:
                        text = FloatToText(value, ffCurrency, kDoublePrecision,
                                           precision < 0 ? settings.CurrencyDecimals : precision, settings);
                        break;
                }
                break;
            }
            case 's': {
                const QVariant& v = nextArg();
                if (!IsStringArg(v))
                    InvalidFormat(format);
                text = StringArg(v);
                // Precision is the greatest length of a text: "%.3s" with "abcdef" gives "abc".
                if (precision >= 0 && precision < text.size())
                    text.truncate(precision);
                break;
            }
            default:
                InvalidFormat(format);
        }
        // The width only pads; a longer text is kept whole.
        if (width > text.size())
            text = leftJustify ? text.leftJustified(width, u' ') : text.rightJustified(width, u' ');
        out += text;
    }
    return out;
}

// ============================================================================
// Strings
// ============================================================================

QString Trim(const QString& s)
{
    int b = 0;
    int e = int(s.size());
    // Removes blanks and control characters up to code 32. QString::trimmed would also take off
    // other spaces, such as the no-break space.
    while (b < e && s.at(b).unicode() <= 32)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

QString TrimLeft(const QString& s)
{
    int b = 0;
    while (b < s.size() && s.at(b).unicode() <= 32)
        ++b;
    return s.mid(b);
}

QString TrimRight(const QString& s)
{
    int e = int(s.size());
    while (e > 0 && s.at(e - 1).unicode() <= 32)
        --e;
    return s.left(e);
}

// Changes a to z only, so "ñ" stays as it is; AnsiUpperCase covers the other letters.
QString UpperCase(const QString& s)
{
    QString r = s;
    for (QChar& c : r)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return r;
}

QString LowerCase(const QString& s)
{
    QString r = s;
    for (QChar& c : r)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return r;
}

QString AnsiUpperCase(const QString& s)
{
    // The result may be longer than the text: "ß" becomes "SS".
    return s.toUpper();
}

QString AnsiLowerCase(const QString& s)
{
    return s.toLower();
}

int Pos(const QString& substr, const QString& s)
{
    return PosEx(substr, s, 1);
}

int Pos(QChar c, const QString& s)
{
    // indexOf gives -1 for a missing character, which the 1 turns into the 0 that stands for "not
    // found".
    return int(s.indexOf(c)) + 1;
}

int PosEx(const QString& substr, const QString& s, int offset)
{
    // An empty substr is never found, although indexOf would find it at once.
    if (substr.isEmpty() || offset < 1 || offset > s.size())
        return 0;
    return int(s.indexOf(substr, offset - 1)) + 1;
}

int AnsiPos(const QString& substr, const QString& s)
{
    return Pos(substr, s);
}

QString Copy(const QString& s, int index, int count)
{
    // Only the start is moved; count is not shortened for it, so Copy("hello", -1, 3) gives "hel".
    if (index < 1)
        index = 1;
    if (count <= 0 || index > s.size())
        return QString();
    return s.mid(index - 1, count);
}

QString Copy(const QString& s, int index)
{
    return Copy(s, index, std::numeric_limits<int>::max());
}

void Delete(QString& s, int index, int count)
{
    // Differs from Copy: an index below 1 deletes nothing.
    if (index < 1 || index > s.size() || count <= 0)
        return;
    s.remove(index - 1, qMin<qsizetype>(count, s.size() - index + 1));
}

void Insert(const QString& substr, QString& s, int index)
{
    // Out-of-range positions are moved to the nearest end: 0 inserts in front, a large index
    // appends.
    index = qBound(1, index, int(s.size()) + 1);
    s.insert(index - 1, substr);
}

QString LeftStr(const QString& s, int count)
{
    // QString::left returns the whole string for a negative count, hence the test.
    return count <= 0 ? QString() : s.left(count);
}

QString RightStr(const QString& s, int count)
{
    return count <= 0 ? QString() : s.right(count);
}

QString MidStr(const QString& s, int start, int count)
{
    return Copy(s, start, count);
}

QString StringOfChar(QChar c, int count)
{
    return count <= 0 ? QString() : QString(count, c);
}

QString DupeString(const QString& s, int count)
{
    return count <= 0 ? QString() : s.repeated(count);
}

QString ReverseString(const QString& s)
{
    QString r;
    r.reserve(s.size());
    for (qsizetype i = s.size(); i > 0; --i)
        r += s.at(i - 1);
    return r;
}

int LastDelimiter(const QString& delimiters, const QString& s)
{
    // Searches from the end and returns a position from 1: for "/" in "a/b/c" that is 4. 0 means
    // none was found.
    for (qsizetype i = s.size(); i > 0; --i)
        if (delimiters.contains(s.at(i - 1)))
            return int(i);
    return 0;
}

QString QuotedStr(const QString& s)
{
    return AnsiQuotedStr(s, u'\'');
}

QString AnsiQuotedStr(const QString& s, QChar quote)
{
    QString r = s;
    // Quotes in the text are doubled before the outer ones are added: it's becomes 'it''s'.
    // AnsiDequotedStr undoes this.
    r.replace(quote, QString(2, quote));
    return quote + r + quote;
}

QString AnsiDequotedStr(const QString& s, QChar quote)
{
    // A text that does not start with the quote is returned as it is.
    if (s.isEmpty() || s.at(0) != quote)
        return s;
    QString r;
    for (qsizetype i = 1; i < s.size(); ++i) {
        if (s.at(i) == quote) {
            if (i + 1 < s.size() && s.at(i + 1) == quote) {
                r += quote;
                ++i;
            } else {
                // The first single quote closes the text and what follows it is dropped: 'ab'cd
                // gives ab.
                return r;
            }
        } else {
            r += s.at(i);
        }
    }
    return s;  // no closing quote
}

QString DequotedStr(const QString& s, QChar quote)
{
    return AnsiDequotedStr(s, quote);
}

namespace {

// Case folding for the ASCII-only comparisons.
QChar AsciiUpper(QChar c)
{
    return c >= u'a' && c <= u'z' ? QChar(c.unicode() - 32) : c;
}

qsizetype IndexOfText(const QString& s, const QString& pattern, qsizetype from, bool ignoreCase)
{
    return s.indexOf(pattern, from, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

// Fixed to Spanish so that the order is the same whatever the system's language. Each thread
// builds its own pair at first use, because one QCollator must not be used by several threads at
// once; do not hand the reference to another thread.
QCollator& SpanishCollator(bool caseSensitive)
{
    thread_local QCollator sensitive = [] {
        QCollator c{QLocale(QLocale::Spanish, QLocale::Spain)};
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    thread_local QCollator insensitive = [] {
        QCollator c{QLocale(QLocale::Spanish, QLocale::Spain)};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return caseSensitive ? sensitive : insensitive;
}

int SignOf(int v)
{
    // Makes the collator's result -1, 0 or 1. CompareText and CompareStr return plain differences,
    // so test only their sign.
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

}  // namespace

QString StringReplace(const QString& s, const QString& oldPattern, const QString& newPattern,
                      TReplaceFlags flags)
{
    // An empty pattern would match without moving on, and replacing all would not end.
    if (oldPattern.isEmpty())
        return s;
    const bool ignoreCase = flags.Contains(rfIgnoreCase);
    QString r;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = IndexOfText(s, oldPattern, from, ignoreCase);
        if (at < 0)
            break;
        r += QStringView(s).mid(from, at - from);
        r += newPattern;
        // The search goes on in the original text behind the match, so the inserted text is not
        // searched again: replacing "a" with "aa" ends.
        from = at + oldPattern.size();
        if (!flags.Contains(rfReplaceAll))
            break;
    }
    r += QStringView(s).mid(from);
    return r;
}

QString ReplaceStr(const QString& s, const QString& from, const QString& to)
{
    return StringReplace(s, from, to, {rfReplaceAll});
}

QString ReplaceText(const QString& s, const QString& from, const QString& to)
{
    return StringReplace(s, from, to, {rfReplaceAll, rfIgnoreCase});
}

QString AnsiReplaceStr(const QString& s, const QString& from, const QString& to)
{
    return ReplaceStr(s, from, to);
}

QString AnsiReplaceText(const QString& s, const QString& from, const QString& to)
{
    return ReplaceText(s, from, to);
}

int CompareText(const QString& a, const QString& b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Only ASCII letters are folded, and the first difference in code decides: "abc" against
        // "ABD" gives -1. If one text begins with the other, the shorter comes first.
        const int d = int(AsciiUpper(a.at(i)).unicode()) - int(AsciiUpper(b.at(i)).unicode());
        if (d != 0)
            return d;
    }
    return int(a.size() - b.size());
}

bool SameText(const QString& a, const QString& b)
{
    return a.size() == b.size() && CompareText(a, b) == 0;
}

int CompareStr(const QString& a, const QString& b)
{
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int d = int(a.at(i).unicode()) - int(b.at(i).unicode());
        if (d != 0)
            return d;
    }
    return int(a.size() - b.size());
}

bool SameStr(const QString& a, const QString& b)
{
    return a == b;
}

int AnsiCompareText(const QString& a, const QString& b)
{
    // Sorts by Spanish rules, where "ñ" follows "n"; in CompareText it comes after "z" because of
    // its code.
    return SignOf(SpanishCollator(false).compare(a, b));
}

bool AnsiSameText(const QString& a, const QString& b)
{
    // Uses Unicode case folding and not the collator, so "Ñ" equals "ñ" here but not in SameText.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

int AnsiCompareStr(const QString& a, const QString& b)
{
    return SignOf(SpanishCollator(true).compare(a, b));
}

bool AnsiSameStr(const QString& a, const QString& b)
{
    return a == b;
}

bool StartsStr(const QString& subText, const QString& text)
{
    return text.startsWith(subText);
}
bool EndsStr(const QString& subText, const QString& text)
{
    return text.endsWith(subText);
}
// The text comes first here, while StartsStr and EndsStr take the part first. Both are strings, so
// a swap compiles.
bool ContainsStr(const QString& text, const QString& subText)
{
    return text.contains(subText);
}

bool StartsText(const QString& subText, const QString& text)
{
    // The length test comes first, since left would return a shorter text whole. Folding is ASCII
    // only; AnsiStartsText folds all letters.
    return text.size() >= subText.size() && SameText(text.left(subText.size()), subText);
}

bool EndsText(const QString& subText, const QString& text)
{
    return text.size() >= subText.size() && SameText(text.right(subText.size()), subText);
}

bool ContainsText(const QString& text, const QString& subText)
{
    // Both sides go through UpperCase to keep the match ASCII-only; Qt's own case-insensitive
    // search would also equate "ñ" and "Ñ".
    return UpperCase(text).contains(UpperCase(subText));
}

bool AnsiStartsText(const QString& subText, const QString& text)
{
    return text.startsWith(subText, Qt::CaseInsensitive);
}

bool AnsiEndsText(const QString& subText, const QString& text)
{
    return text.endsWith(subText, Qt::CaseInsensitive);
}

bool AnsiContainsText(const QString& text, const QString& subText)
{
    return text.contains(subText, Qt::CaseInsensitive);
}

bool AnsiStartsStr(const QString& subText, const QString& text)
{
    return text.startsWith(subText);
}
bool AnsiEndsStr(const QString& subText, const QString& text)
{
    return text.endsWith(subText);
}
bool AnsiContainsStr(const QString& text, const QString& subText)
{
    return text.contains(subText);
}

// A plain function, so both texts are evaluated before the choice is made.
QString IfThen(bool condition, const QString& whenTrue, const QString& whenFalse)
{
    return condition ? whenTrue : whenFalse;
}

// ============================================================================
// GUIDs
// ============================================================================

int CreateGUID(TGUID& guid)
{
    const QUuid u = QUuid::createUuid();
    guid.D1 = u.data1;
    guid.D2 = u.data2;
    guid.D3 = u.data3;
    for (int i = 0; i < 8; ++i)
        guid.D4[std::size_t(i)] = u.data4[i];
    // Has no failing path; 0 is the one result.
    return 0;
}

QString GUIDToString(const TGUID& guid)
{
    // Fixed widths with leading zeros give 38 characters including braces and dashes, the length
    // StringToGUID demands.
    QString s = QStringLiteral("{%1-%2-%3-")
                    .arg(guid.D1, 8, 16, QLatin1Char('0'))
                    .arg(guid.D2, 4, 16, QLatin1Char('0'))
                    .arg(guid.D3, 4, 16, QLatin1Char('0'));
    for (int i = 0; i < 8; ++i) {
        // The dash after the second byte makes the groups 8-4-4-4-12.
        if (i == 2)
            s += u'-';
        s += QStringLiteral("%1").arg(guid.D4[std::size_t(i)], 2, 16, QLatin1Char('0'));
    }
    s += u'}';
    return s.toUpper();
}

TGUID StringToGUID(const QString& s)
{
    // Throws in all cases; the return type only lets callers write "return fail()".
    auto fail = [&]() -> TGUID {
        throw EConvertError(QStringLiteral("'%1' is not a valid GUID value").arg(s));
    };
    // The length is tested first, which makes the fixed positions valid to read. Braces are
    // required and blanks around the text are refused.
    if (s.size() != 38 || s.at(0) != u'{' || s.at(37) != u'}' || s.at(9) != u'-' || s.at(14) != u'-' ||
        s.at(19) != u'-' || s.at(24) != u'-')
        return fail();
    auto hex = [&](int from, int length, bool& ok) -> quint64 {
        ok = true;
        quint64 v = 0;
        for (int i = from; i < from + length; ++i) {
            // The limit of 128 keeps out digits of other scripts; letters may be in either case.
            const int d = QChar(s.at(i)).isDigit() && s.at(i).unicode() < 128
                              ? s.at(i).unicode() - '0'
                              : (s.at(i).toUpper() >= u'A' && s.at(i).toUpper() <= u'F'
                                     ? s.at(i).toUpper().unicode() - 'A' + 10
                                     : -1);
            if (d < 0) {
                ok = false;
                return 0;
            }
            v = v * 16 + quint64(d);
        }
        return v;
    };
    TGUID g;
    bool ok1, ok2, ok3;
    g.D1 = quint32(hex(1, 8, ok1));
    g.D2 = quint16(hex(10, 4, ok2));
    g.D3 = quint16(hex(15, 4, ok3));
    if (!ok1 || !ok2 || !ok3)
        return fail();
    // Where the two digits of each byte start. The step from 22 to 25 skips the dash at 24.
    static constexpr int offsets[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        bool ok;
        g.D4[std::size_t(i)] = quint8(hex(offsets[i], 2, ok));
        if (!ok)
            return fail();
    }
    return g;
}

bool IsEqualGUID(const TGUID& a, const TGUID& b)
{
    return a == b;
}
