/*
 * Classifies, converts and compares values held in a QVariant by translating Qt's type ids into
 * numeric type codes. VarType is the hub: the conversions and tests branch on its answer, never on
 * the Qt type alone. Integer conversions run through ToInt64As and are then checked against the
 * narrower range, while VarToDouble serves the floating-point ones. The array functions read
 * through copies, and VarArrayPut stores the changed copy back. VarCompareValue is built on these
 * conversions, so their exceptions pass through it, whereas VarSameValue answers false for them.
 */
#include "platform/core/Variants.h"

#include "platform/core/SysUtils.h"

#include <cmath>
#include <limits>

namespace {

// Takes the value before conversion, because the message names its type: the text "abc" asked for
// as varInteger gives "Could not convert variant of type (String) into type (Integer)".
[[noreturn]] void CastError(const QVariant& v, TVarType target)
{
    throw EVariantTypeCastError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                                    .arg(VarTypeAsText(VarType(v)), VarTypeAsText(target)));
}

[[noreturn]] void OverflowError()
{
    throw EVariantOverflowError(QStringLiteral("Variant overflow"));
}

[[noreturn]] void NotAnArray()
{
    throw EVariantError(QStringLiteral("Variant is not an array"));
}

[[noreturn]] void OutOfBounds()
{
    throw EVariantArrayBoundsError(QStringLiteral("Variant or safe array index out of bounds"));
}

// Expects a value that VarType has classed as varDate; the default branch is the one that serves
// QDateTime.
TDateTime DateOfVariant(const QVariant& v)
{
    switch (v.typeId()) {
        case QMetaType::QDate:
            return QDateToDateTime(v.toDate());
        case QMetaType::QTime:
            return QTimeToDateTime(v.toTime());
        default:
            return QDateTimeToDateTime(v.toDateTime());
    }
}

// Integers of a string by the platform's rules: an integer, else a float
// rounded, else a boolean word.
bool StringToInt64(const QString& s, qint64& value)
{
    // The integer parse comes first to keep every digit. A double is exact only up to 2^53, so
    // 9007199254740993 would lose its last digit on the float path.
    if (TryStrToInt64(Trim(s), value))
        return true;
    double d;
    if (TryStrToFloat(s, d)) {
        // The test is negated so that NaN, for which any comparison is false, overflows as well.
        // The limit lies just under 2^63 (about 9.223e18), so the rounded result fits a qint64.
        if (!(std::fabs(d) < 9.2e18))
            OverflowError();
        value = Round(d);
        return true;
    }
    const QString t = Trim(s);
    if (t.compare(u"True", Qt::CaseInsensitive) == 0) {
        // The word gives -1, the same number ToInt64As gives for a boolean true.
        value = -1;
        return true;
    }
    if (t.compare(u"False", Qt::CaseInsensitive) == 0) {
        value = 0;
        return true;
    }
    return false;
}

// The target only words the cast error. Range checks for narrower types are left to the callers,
// VarToInt and VarAsType.
qint64 ToInt64As(const QVariant& v, TVarType target)
{
    switch (VarType(v)) {
        case varEmpty:
            return 0;
        case varNull:
            // CastError does not return, so control cannot run on into the boolean case.
            CastError(v, target);
        case varBoolean:
            return v.toBool() ? -1 : 0;
        case varSmallint:
        case varInteger:
        case varShortInt:
        case varByte:
        case varWord:
        case varLongWord:
        case varInt64:
            return v.toLongLong();
        case varUInt64:
            // Anything above 2^63 - 1 would turn negative in the cast below.
            if (v.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
                OverflowError();
            return qint64(v.toULongLong());
        case varSingle:
        case varDouble:
        case varCurrency:
        case varDate: {
            const double d = VarType(v) == varDate ? DateOfVariant(v) : v.toDouble();
            if (!(std::fabs(d) < 9.2e18))
                OverflowError();
            return Round(d);
        }
        // StringToInt64 may itself raise an overflow for a huge number; its false result means the
        // text is neither a number nor a boolean word.
        case varString: {
            qint64 r;
            if (!StringToInt64(v.toString(), r))
                CastError(v, target);
            return r;
        }
        default:
            CastError(v, target);
    }
}

}  // namespace

QVariant Null()
{
    return QVariant::fromValue(nullptr);
}

QVariant Unassigned()
{
    return QVariant();
}

TVarType VarType(const QVariant& v)
{
    // This test must come before isNull, which is also true for an invalid QVariant; the other way
    // round Empty would read as Null.
    if (!v.isValid())
        return varEmpty;
    // A typed null, say an int column without a value, is Null whatever its type, so the switch
    // below sees only real values. In Qt 6 a QVariant holding an empty QString is not null and
    // goes on to be varString.
    if (v.isNull())
        return varNull;
    switch (v.typeId()) {
        case QMetaType::Nullptr:
            return varNull;
        case QMetaType::Bool:
            return varBoolean;
        case QMetaType::Short:
            return varSmallint;
        case QMetaType::Int:
            return varInteger;
        case QMetaType::Char:
        case QMetaType::SChar:
            return varShortInt;
        case QMetaType::UChar:
            return varByte;
        case QMetaType::UShort:
            return varWord;
        case QMetaType::UInt:
            return varLongWord;
        // A C++ long has 32 or 64 bits depending on the platform; both widths are reported as the
        // 64-bit code.
        case QMetaType::Long:
        case QMetaType::LongLong:
            return varInt64;
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            return varUInt64;
        case QMetaType::Float:
            return varSingle;
        case QMetaType::Double:
            return varDouble;
        case QMetaType::QDate:
        case QMetaType::QTime:
        case QMetaType::QDateTime:
            return varDate;
        case QMetaType::QString:
        case QMetaType::QChar:
            return varString;
        case QMetaType::QByteArray:
            // The code joins the array flag with the element type, so a caller can match byte
            // arrays alone with this exact value, as VarToString does, or all arrays by the flag.
            return varArray | varByte;
        case QMetaType::QVariantList:
            return varArray | varVariant;
        default:
            break;
    }
    // The id of a custom type is assigned at run time, so it cannot be a case label and is tested
    // after the switch.
    if (v.typeId() == qMetaTypeId<TVarArray>())
        return varArray | varVariant;
    return varUnknown;
}

QString VarTypeAsText(TVarType type)
{
    QString name;
    // The flags are masked off to find the element name and then put back as prefixes: varArray |
    // varByte is 0x2011, the mask leaves 0x0011, and the result is "Array Byte". With varByRef
    // added it becomes "ByRef Array Byte".
    switch (type & varTypeMask) {
        case varEmpty:
            name = QStringLiteral("Empty");
            break;
        case varNull:
            name = QStringLiteral("Null");
            break;
        case varSmallint:
            name = QStringLiteral("Smallint");
            break;
        case varInteger:
            name = QStringLiteral("Integer");
            break;
        case varSingle:
            name = QStringLiteral("Single");
            break;
        case varDouble:
            name = QStringLiteral("Double");
            break;
        case varCurrency:
            name = QStringLiteral("Currency");
            break;
        case varDate:
            name = QStringLiteral("Date");
            break;
        case varOleStr:
            name = QStringLiteral("OleStr");
            break;
        case varDispatch:
            name = QStringLiteral("Dispatch");
            break;
        case varError:
            name = QStringLiteral("Error");
            break;
        case varBoolean:
            name = QStringLiteral("Boolean");
            break;
        case varVariant:
            name = QStringLiteral("Variant");
            break;
        case varUnknown:
            name = QStringLiteral("Unknown");
            break;
        case varShortInt:
            name = QStringLiteral("ShortInt");
            break;
        case varByte:
            name = QStringLiteral("Byte");
            break;
        case varWord:
            name = QStringLiteral("Word");
            break;
        case varLongWord:
            name = QStringLiteral("LongWord");
            break;
        case varInt64:
            name = QStringLiteral("Int64");
            break;
        case varUInt64:
            name = QStringLiteral("UInt64");
            break;
        case varString:
            name = QStringLiteral("String");
            break;
        case varAny:
            name = QStringLiteral("Any");
            break;
        case varUString:
            name = QStringLiteral("UnicodeString");
            break;
        default:
            // A code without a name is shown as four hexadecimal digits, so 0x0020 gives "$0020".
            name = QStringLiteral("$%1").arg(type & varTypeMask, 4, 16, QLatin1Char('0')).toUpper();
            break;
    }
    if (type & varArray)
        name.prepend(QStringLiteral("Array "));
    if (type & varByRef)
        name.prepend(QStringLiteral("ByRef "));
    return name;
}

bool VarIsEmpty(const QVariant& v)
{
    return !v.isValid();
}

bool VarIsNull(const QVariant& v)
{
    return v.isValid() && VarType(v) == varNull;
}

bool VarIsClear(const QVariant& v)
{
    return !v.isValid();
}

bool VarIsEmptyOrNull(const QVariant& v)
{
    return VarIsEmpty(v) || VarIsNull(v);
}

// Tests the flag bit alone, so byte arrays, lists and TVarArray all pass whatever their element
// code.
bool VarIsArray(const QVariant& v)
{
    return (VarType(v) & varArray) != 0;
}

bool VarIsStr(const QVariant& v)
{
    const TVarType t = VarType(v);
    return t == varString || t == varOleStr || t == varUString;
}

bool VarIsOrdinal(const QVariant& v)
{
    switch (VarType(v)) {
        case varSmallint:
        case varInteger:
        case varBoolean:
        case varShortInt:
        case varByte:
        case varWord:
        case varLongWord:
        case varInt64:
        case varUInt64:
            return true;
        default:
            return false;
    }
}

bool VarIsFloat(const QVariant& v)
{
    const TVarType t = VarType(v);
    return t == varSingle || t == varDouble || t == varCurrency;
}

// Booleans count as numeric through VarIsOrdinal. Dates do not, although VarToDouble converts
// them.
bool VarIsNumeric(const QVariant& v)
{
    return VarIsOrdinal(v) || VarIsFloat(v);
}

bool VarIsType(const QVariant& v, TVarType type)
{
    return VarType(v) == type;
}

bool VarIsType(const QVariant& v, std::initializer_list<TVarType> types)
{
    const TVarType t = VarType(v);
    for (TVarType candidate : types)
        if (candidate == t)
            return true;
    return false;
}

QString VarToStr(const QVariant& v)
{
    return VarToStrDef(v, QString());
}

QString VarToStrDef(const QVariant& v, const QString& defaultValue)
{
    // Only Empty and Null take the default; a string without characters is a value and is returned
    // as it stands.
    if (VarIsEmptyOrNull(v))
        return defaultValue;
    return VarToString(v);
}

QString VarToWideStr(const QVariant& v)
{
    return VarToStr(v);
}

QString VarToString(const QVariant& v)
{
    switch (VarType(v)) {
        case varEmpty:
            return QString();
        case varNull:
            CastError(v, varString);
        case varBoolean:
            return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        case varSmallint:
        case varInteger:
        case varShortInt:
        case varByte:
        case varWord:
        case varLongWord:
        case varInt64:
            return QString::number(v.toLongLong());
        case varUInt64:
            return QString::number(v.toULongLong());
        case varSingle:
        case varDouble:
        case varCurrency:
            return FloatToStr(v.toDouble());
        case varDate:
            return DateTimeToStr(DateOfVariant(v));
        case varString:
            return v.toString();
        case varArray | varByte:
            return QString::fromUtf8(v.toByteArray());
        default:
            break;
    }
    // Types that VarType reports as varUnknown get a last chance through Qt's own conversion.
    // Arrays other than bytes are kept out, so they raise even if Qt could make text of them.
    if (!VarIsArray(v) && v.canConvert<QString>())
        return v.toString();
    CastError(v, varString);
}

int VarToInt(const QVariant& v)
{
    // The range is checked in 64 bits before narrowing: 3000000000 fits a qint64 but exceeds
    // 2147483647, so it raises where a plain cast would wrap.
    const qint64 r = ToInt64As(v, varInteger);
    if (r < std::numeric_limits<int>::min() || r > std::numeric_limits<int>::max())
        OverflowError();
    return int(r);
}

qint64 VarToInt64(const QVariant& v)
{
    return ToInt64As(v, varInt64);
}

// Null, arrays and unknown types have no case of their own and reach the cast error at the end.
// Integers beyond 2^53 may be rounded to the nearest double.
double VarToDouble(const QVariant& v)
{
    switch (VarType(v)) {
        case varEmpty:
            return 0;
        case varBoolean:
            return v.toBool() ? -1 : 0;
        case varSmallint:
        case varInteger:
        case varShortInt:
        case varByte:
        case varWord:
        case varLongWord:
        case varInt64:
            return double(v.toLongLong());
        case varUInt64:
            return double(v.toULongLong());
        case varSingle:
        case varDouble:
        case varCurrency:
            return v.toDouble();
        case varDate:
            return DateOfVariant(v);
        // A number is tried first, then the boolean words, which give the same -1 and 0 as a real
        // boolean. Other text leaves the switch and raises.
        case varString: {
            double d;
            if (TryStrToFloat(v.toString(), d))
                return d;
            const QString t = Trim(v.toString());
            if (t.compare(u"True", Qt::CaseInsensitive) == 0)
                return -1;
            if (t.compare(u"False", Qt::CaseInsensitive) == 0)
                return 0;
            break;
        }
        default:
            break;
    }
    CastError(v, varDouble);
}

bool VarToBool(const QVariant& v)
{
    switch (VarType(v)) {
        case varEmpty:
            return false;
        case varBoolean:
            return v.toBool();
        case varSmallint:
        case varInteger:
        case varShortInt:
        case varByte:
        case varWord:
        case varLongWord:
        case varInt64:
            // Any non-zero number is true, so both 2 and -1 convert to true.
            return v.toLongLong() != 0;
        case varUInt64:
            return v.toULongLong() != 0;
        case varSingle:
        case varDouble:
        case varCurrency:
            return v.toDouble() != 0;
        case varDate:
            // A date is false only when its TDateTime number is exactly 0.
            return DateOfVariant(v) != 0;
        case varString: {
            bool b;
            // Which words count is left to TryStrToBool; text it rejects raises below.
            if (TryStrToBool(v.toString(), b))
                return b;
            break;
        }
        default:
            break;
    }
    CastError(v, varBoolean);
}

TDateTime VarToDateTime(const QVariant& v)
{
    switch (VarType(v)) {
        case varEmpty:
            return 0;
        case varDate:
            return DateOfVariant(v);
        case varBoolean:
        case varSmallint:
        case varInteger:
        case varShortInt:
        case varByte:
        case varWord:
        case varLongWord:
        case varInt64:
        case varUInt64:
        case varSingle:
        case varDouble:
        case varCurrency:
            // The number is taken unchanged as the TDateTime value, so a boolean true becomes -1.
            return VarToDouble(v);
        case varString: {
            TDateTime d;
            if (TryStrToDateTime(Trim(v.toString()), d))
                return d;
            break;
        }
        default:
            break;
    }
    CastError(v, varDate);
}

QVariant VarFromDateTime(TDateTime value)
{
    // Stored as a QDateTime so that VarType reads the result back as varDate.
    return QVariant(DateTimeToQDateTime(value));
}

QVariant VarAsType(const QVariant& v, TVarType type)
{
    // Checks the range before the callers cast: 300 asked for as varByte is above 255 and raises,
    // where the cast alone would give 44.
    auto ranged = [&](qint64 lo, qint64 hi) {
        const qint64 r = ToInt64As(v, type);
        if (r < lo || r > hi)
            OverflowError();
        return r;
    };
    switch (type) {
        // For the Empty and Null targets the source value is dropped whatever it holds, so this
        // branch and the next cannot fail.
        case varEmpty:
            return QVariant();
        case varNull:
            return Null();
        case varVariant:
            return v;
        case varSmallint:
            // fromValue keeps the narrow C++ type, which is what lets VarType report varSmallint
            // for the result. The other small integers below rely on the same thing.
            return QVariant::fromValue(short(ranged(-32768, 32767)));
        case varInteger:
            return QVariant(int(ranged(std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
        case varShortInt:
            return QVariant::fromValue(qint8(ranged(-128, 127)));
        case varByte:
            return QVariant::fromValue(quint8(ranged(0, 255)));
        case varWord:
            return QVariant::fromValue(quint16(ranged(0, 65535)));
        case varLongWord:
            return QVariant::fromValue(quint32(ranged(0, 4294967295LL)));
        case varInt64:
            return QVariant(qlonglong(ToInt64As(v, type)));
        case varUInt64:
            return QVariant(qulonglong(ranged(0, std::numeric_limits<qint64>::max())));
        case varSingle:
            return QVariant(float(VarToDouble(v)));
        case varDouble:
            return QVariant(VarToDouble(v));
        case varCurrency:
            // Keeps four decimals: 1.23456 is scaled to 12345.6, rounded to 12346 and returned as
            // 1.2346. The result is a plain double, so VarType reports it as varDouble.
            return QVariant(std::round(VarToDouble(v) * 10000.0) / 10000.0);
        case varDate:
            return VarFromDateTime(VarToDateTime(v));
        case varBoolean:
            return QVariant(VarToBool(v));
        case varOleStr:
        case varString:
        case varUString:
            return QVariant(VarToString(v));
        // Array codes and the codes without a branch above cannot be a target and raise, even if v
        // already has that type.
        default:
            CastError(v, type);
    }
}

// ---- arrays ----

QVariant VarArrayOf(const QVariantList& values)
{
    return QVariant(values);
}

QVariant VarArrayCreate(int lowBound, int highBound)
{
    // A high bound one below the low bound is allowed and makes an array without elements: (0, -1)
    // has size 0, while (0, -2) raises.
    if (highBound < lowBound - 1)
        OutOfBounds();
    QVariantList values;
    // The new elements are default-made QVariants, which are Empty. Bounds 1 and 5 give 5 - 1 + 1
    // = 5 of them.
    values.resize(highBound - lowBound + 1);
    // Low bound 0 needs no wrapper, so the result has the same form as one from VarArrayOf.
    if (lowBound == 0)
        return QVariant(values);
    return QVariant::fromValue(TVarArray{lowBound, values});
}

int VarArrayDimCount(const QVariant& v)
{
    return VarIsArray(v) ? 1 : 0;
}

int VarArrayLowBound(const QVariant& v, int dim)
{
    if (!VarIsArray(v))
        NotAnArray();
    // Dimensions count from 1 and there is just one, so 0 and 2 are both out of bounds.
    if (dim != 1)
        OutOfBounds();
    if (v.typeId() == qMetaTypeId<TVarArray>())
        return v.value<TVarArray>().LowBound;
    return 0;
}

int VarArrayHighBound(const QVariant& v, int dim)
{
    if (!VarIsArray(v))
        NotAnArray();
    if (dim != 1)
        OutOfBounds();
    if (v.typeId() == qMetaTypeId<TVarArray>())
        return v.value<TVarArray>().HighBound();
    // Without elements the high bound is -1, one below the low bound 0, so a loop from low to high
    // does not run and VarArrayGet refuses every index.
    if (v.typeId() == QMetaType::QByteArray)
        return int(v.toByteArray().size()) - 1;
    return int(v.toList().size()) - 1;
}

QVariantList VarArrayElements(const QVariant& v)
{
    if (!VarIsArray(v))
        NotAnArray();
    if (v.typeId() == qMetaTypeId<TVarArray>())
        return v.value<TVarArray>().Values;
    if (v.typeId() == QMetaType::QByteArray) {
        QVariantList list;
        // Each byte goes through quint8 so that 0xFF is read as 255; a signed char would give -1.
        for (char c : v.toByteArray())
            list << QVariant::fromValue(quint8(c));
        return list;
    }
    return v.toList();
}

QVariant VarArrayGet(const QVariant& v, int index)
{
    // This call raises when v is not an array, so the code below can rely on one of the three
    // array forms.
    const int low = VarArrayLowBound(v);
    const int high = VarArrayHighBound(v);
    if (index < low || index > high)
        OutOfBounds();
    if (v.typeId() == QMetaType::QByteArray)
        return QVariant::fromValue(quint8(v.toByteArray().at(index)));
    // The list inside is counted from 0: with low bound 1, index 3 is found at position 2.
    if (v.typeId() == qMetaTypeId<TVarArray>())
        return v.value<TVarArray>().Values.at(index - low);
    return v.toList().at(index);
}

// QVariant hands out its contents by value, so each branch changes a copy and assigns it back to
// v; without that assignment the change would be lost.
void VarArrayPut(QVariant& v, const QVariant& value, int index)
{
    const int low = VarArrayLowBound(v);
    const int high = VarArrayHighBound(v);
    if (index < low || index > high)
        OutOfBounds();
    if (v.typeId() == QMetaType::QByteArray) {
        QByteArray bytes = v.toByteArray();
        // VarToInt raises for a value it cannot convert, and since v is assigned only afterwards
        // the array then stays as it was.
        bytes[index] = char(VarToInt(value));
        v = bytes;
    } else if (v.typeId() == qMetaTypeId<TVarArray>()) {
        TVarArray a = v.value<TVarArray>();
        a.Values[index - low] = value;
        v = QVariant::fromValue(a);
    } else {
        QVariantList list = v.toList();
        list[index] = value;
        v = list;
    }
}

// ---- comparison ----

namespace {

template <typename T>
TVariantRelationship Relate(const T& a, const T& b)
{
    if (a < b)
        return vrLessThan;
    if (b < a)
        return vrGreaterThan;
    return vrEqual;
}

// UInt64 is left out because VarToInt64 raises above 2^63 - 1; such values are compared as
// doubles.
bool IsIntegral(const QVariant& v)
{
    return VarIsOrdinal(v) && VarType(v) != varUInt64;
}

}  // namespace

TVariantRelationship VarCompareValue(const QVariant& a, const QVariant& b)
{
    const TVarType ta = VarType(a);
    const TVarType tb = VarType(b);
    // Empty is settled before Null, so Empty against Null gives vrLessThan and does not reach the
    // Null rule. Empty ranks below every other value.
    if (ta == varEmpty)
        return tb == varEmpty ? vrEqual : vrLessThan;
    if (tb == varEmpty)
        return vrGreaterThan;
    if (ta == varNull || tb == varNull)
        return ta == tb ? vrEqual : vrNotEqual;
    // Arrays are only equal or unequal and have no order. The bounds must match too: the same
    // three elements at 0..2 and at 1..3 are unequal.
    if (VarIsArray(a) || VarIsArray(b)) {
        if (!VarIsArray(a) || !VarIsArray(b))
            return vrNotEqual;
        const QVariantList la = VarArrayElements(a);
        const QVariantList lb = VarArrayElements(b);
        if (VarArrayLowBound(a) != VarArrayLowBound(b) || la.size() != lb.size())
            return vrNotEqual;
        // Elements are compared by value, not by type, so a byte array and a list holding the same
        // numbers are equal. A pair that cannot be converted raises from here.
        for (qsizetype i = 0; i < la.size(); ++i)
            if (VarCompareValue(la.at(i), lb.at(i)) != vrEqual)
                return vrNotEqual;
        return vrEqual;
    }
    // Two strings are compared as text even if both look like numbers: "10" comes before "9". The
    // string "10" against the integer 9 goes to the last line and is greater.
    if (ta == varString && tb == varString) {
        const int c = CompareStr(a.toString(), b.toString());
        return c < 0 ? vrLessThan : (c > 0 ? vrGreaterThan : vrEqual);
    }
    // One date is enough to turn the other side into a date, so a number is read as a TDateTime
    // and text that is no date raises.
    if (ta == varDate || tb == varDate) {
        const int c = CompareDateTime(VarToDateTime(a), VarToDateTime(b));
        return c < 0 ? vrLessThan : (c > 0 ? vrGreaterThan : vrEqual);
    }
    // Comparing as qint64 stays exact beyond 2^53, where neighbouring integers can become the same
    // double. A boolean true takes part as -1, so it is less than 1 and equal to -1.
    if (IsIntegral(a) && IsIntegral(b))
        return Relate(VarToInt64(a), VarToInt64(b));
    return Relate(VarToDouble(a), VarToDouble(b));
}

bool VarSameValue(const QVariant& a, const QVariant& b)
{
    // Values that cannot be compared count as different: "abc" against 5 raises a cast error,
    // caught here as an EVariantError, and gives false. Exceptions of other kinds pass on to the
    // caller.
    try {
        return VarCompareValue(a, b) == vrEqual;
    } catch (const EVariantError&) {
        return false;
    }
}
