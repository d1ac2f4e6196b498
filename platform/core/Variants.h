#pragma once
// The platform's Variant, held in a QVariant under one convention:
//   - an invalid QVariant is Empty (Unassigned);
//   - a QVariant holding std::nullptr_t is Null (Null() makes one); a typed
//     null QVariant, the form QtSql gives a NULL column, reads as Null too;
//   - a QVariantList is a variant array with low bound 0; an array with
//     another low bound (VarArrayCreate(1, 5)) is a TVarArray, and the
//     VarArray* functions accept both;
//   - a date-time is a QDateTime (QDate and QTime are read as dates too), its
//     wall clock taken as is (see DateUtils.h);
//   - a QString is a string (VarType varString); a QByteArray is an array of
//     bytes (varArray | varByte), the form blobs take; VarToStr reads it as
//     UTF-8 text, the other arrays do not convert to text.
//
// Conversions follow the platform's rules: Empty converts to 0, "" and false;
// Null converts only through VarToStr/VarToStrDef (to "" / the default) and
// raises EVariantTypeCastError ("Could not convert variant of type (Null) into
// type (Integer)") elsewhere; strings convert to numbers, booleans and dates
// with the current FormatSettings; booleans convert to -1/0 and to
// "True"/"False". Any conversion that cannot be done raises
// EVariantTypeCastError, an EVariantError; a number too large for the target
// raises EVariantOverflowError ("Variant overflow").

#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <cstddef>
#include <initializer_list>

OSTRAK_EXCEPTION(EVariantTypeCastError, EVariantError);
OSTRAK_EXCEPTION(EVariantArrayBoundsError, EVariantError);
OSTRAK_EXCEPTION(EVariantOverflowError, EVariantError);

using TVarType = quint16;

constexpr TVarType varEmpty = 0x0000;
constexpr TVarType varNull = 0x0001;
constexpr TVarType varSmallint = 0x0002;
constexpr TVarType varInteger = 0x0003;
constexpr TVarType varSingle = 0x0004;
constexpr TVarType varDouble = 0x0005;
constexpr TVarType varCurrency = 0x0006;
constexpr TVarType varDate = 0x0007;
constexpr TVarType varOleStr = 0x0008;
constexpr TVarType varDispatch = 0x0009;
constexpr TVarType varError = 0x000A;
constexpr TVarType varBoolean = 0x000B;
constexpr TVarType varVariant = 0x000C;
constexpr TVarType varUnknown = 0x000D;
constexpr TVarType varShortInt = 0x0010;
constexpr TVarType varByte = 0x0011;
constexpr TVarType varWord = 0x0012;
constexpr TVarType varLongWord = 0x0013;
constexpr TVarType varInt64 = 0x0014;
constexpr TVarType varUInt64 = 0x0015;
constexpr TVarType varString = 0x0100;
constexpr TVarType varUString = 0x0102;
constexpr TVarType varAny = 0x0101;
constexpr TVarType varTypeMask = 0x0FFF;
constexpr TVarType varArray = 0x2000;
constexpr TVarType varByRef = 0x4000;

// A variant array whose low bound is not 0. Elements are kept in order; the
// element at index i (low <= i <= high) is Values[i - LowBound].
struct TVarArray {
    int LowBound = 0;
    QVariantList Values;
    int HighBound() const { return LowBound + int(Values.size()) - 1; }
    bool operator==(const TVarArray& other) const = default;
};
Q_DECLARE_METATYPE(TVarArray)

enum class TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };
using enum TVariantRelationship;

QVariant Null();
QVariant Unassigned();

TVarType VarType(const QVariant& v);
// "Empty", "Null", "Integer", "String", "Date" ...; arrays get "Array " before.
QString VarTypeAsText(TVarType type);

bool VarIsEmpty(const QVariant& v);
bool VarIsNull(const QVariant& v);
// Empty (nothing assigned at all).
bool VarIsClear(const QVariant& v);
bool VarIsEmptyOrNull(const QVariant& v);
bool VarIsArray(const QVariant& v);
bool VarIsStr(const QVariant& v);
// Integer kinds and booleans.
bool VarIsOrdinal(const QVariant& v);
// Single, double and currency.
bool VarIsFloat(const QVariant& v);
// Ordinal or float.
bool VarIsNumeric(const QVariant& v);
bool VarIsType(const QVariant& v, TVarType type);
bool VarIsType(const QVariant& v, std::initializer_list<TVarType> types);

// Text of a variant: Empty and Null give "", numbers as FloatToStr/IntToStr,
// dates as DateTimeToStr, booleans "True"/"False".
QString VarToStr(const QVariant& v);
QString VarToStrDef(const QVariant& v, const QString& defaultValue);
QString VarToWideStr(const QVariant& v);

// Strict conversions (raise on Null and on anything that does not convert).
QString VarToString(const QVariant& v);
int VarToInt(const QVariant& v);
qint64 VarToInt64(const QVariant& v);
double VarToDouble(const QVariant& v);
bool VarToBool(const QVariant& v);
TDateTime VarToDateTime(const QVariant& v);

// A variant made from a TDateTime (a QDateTime), and the other way round.
QVariant VarFromDateTime(TDateTime value);

// Converts to the given type; Null stays Null and Empty stays Empty only when
// the target is varNull/varEmpty, otherwise the conversion rules above apply.
QVariant VarAsType(const QVariant& v, TVarType type);

// Variant arrays (one dimension).
QVariant VarArrayOf(const QVariantList& values);
// An array of high - low + 1 Empty elements.
QVariant VarArrayCreate(int lowBound, int highBound);
int VarArrayDimCount(const QVariant& v);
int VarArrayLowBound(const QVariant& v, int dim = 1);
int VarArrayHighBound(const QVariant& v, int dim = 1);
// Element access by the array's own index; EVariantArrayBoundsError when out
// of bounds, EVariantError when v is not an array.
QVariant VarArrayGet(const QVariant& v, int index);
void VarArrayPut(QVariant& v, const QVariant& value, int index);
// The elements in order, whatever the low bound.
QVariantList VarArrayElements(const QVariant& v);

// Comparison with the platform's rules: Null equals only Null and is
// vrNotEqual to everything else; Empty equals Empty; numbers compare by value,
// strings by code (case-sensitive), dates by moment, strings against numbers
// by converting the string.
TVariantRelationship VarCompareValue(const QVariant& a, const QVariant& b);
bool VarSameValue(const QVariant& a, const QVariant& b);
