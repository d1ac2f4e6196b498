// The variant convention over QVariant: Empty, Null and arrays kept apart,
// VarType codes, the platform's conversions and their failures, array bounds
// and comparison.
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The conversions read the global FormatSettings, so it is reset at both ends of each test.
// Otherwise the decimal comma set in one test would change the texts that a later one expects.
class Variants : public ::testing::Test {
protected:
    void SetUp() override { ResetFormatSettings(); }
    void TearDown() override { ResetFormatSettings(); }
};

TEST_F(Variants, TypeCodesAndKinds)
{
    // Each row gives the type code and the answer of each predicate, so a value that answers to
    // two kinds is caught. The less obvious rows: a QVariant with a type but no value is Null, not
    // Empty; a null QString is still a string; booleans count as numeric while dates do not; a
    // QByteArray is an array of bytes.
    const struct {
        const char* name;
        QVariant value;
        TVarType type;
        bool empty, null, array, str, numeric;
    } cases[] = {
        {"empty", QVariant(), varEmpty, true, false, false, false, false},
        {"null", Null(), varNull, false, true, false, false, false},
        {"sql null", QVariant(QMetaType::fromType<int>()), varNull, false, true, false, false, false},
        {"smallint", QVariant::fromValue(short(3)), varSmallint, false, false, false, false, true},
        {"integer", QVariant(3), varInteger, false, false, false, false, true},
        {"single", QVariant(1.5f), varSingle, false, false, false, false, true},
        {"double", QVariant(1.5), varDouble, false, false, false, false, true},
        {"date", VarFromDateTime(EncodeDate(2024, 3, 5)), varDate, false, false, false, false, false},
        {"qdate", QVariant(QDate(2024, 3, 5)), varDate, false, false, false, false, false},
        {"boolean", QVariant(true), varBoolean, false, false, false, false, true},
        {"int64", QVariant(qlonglong(1) << 40), varInt64, false, false, false, false, true},
        {"string", QVariant(u"x"_qs), varString, false, false, false, true, false},
        {"empty string", QVariant(QString()), varString, false, false, false, true, false},
        {"array", VarArrayOf({1, 2}), varArray | varVariant, false, false, true, false, false},
        {"bounded array", VarArrayCreate(1, 3), varArray | varVariant, false, false, true, false, false},
        {"bytes", QVariant(QByteArray("ab")), varArray | varByte, false, false, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VarType(c.value), c.type);
        EXPECT_EQ(VarIsEmpty(c.value), c.empty);
        // VarIsClear follows Empty alone; Null is not clear.
        EXPECT_EQ(VarIsClear(c.value), c.empty);
        EXPECT_EQ(VarIsNull(c.value), c.null);
        EXPECT_EQ(VarIsEmptyOrNull(c.value), c.empty || c.null);
        EXPECT_EQ(VarIsArray(c.value), c.array);
        EXPECT_EQ(VarIsStr(c.value), c.str);
        EXPECT_EQ(VarIsNumeric(c.value), c.numeric);
    }
    // varArray is a flag OR-ed onto the type code of the elements, as in the array rows above, and
    // the text of such a code puts Array before the element's name.
    EXPECT_EQ(varArray, 0x2000);
    EXPECT_EQ(varByRef, 0x4000);
    EXPECT_EQ(VarTypeAsText(varArray | varVariant), u"Array Variant"_qs);
    EXPECT_TRUE(VarIsType(QVariant(3), {varSmallint, varInteger}));
}

TEST_F(Variants, VarToStrFollowsThePlatform)
{
    // The expected texts hold for the reset settings: day before month, a decimal point, a 24-hour
    // clock. A date at midnight shows no time. 0.1 + 0.2 is slightly above 0.3 in binary, and the
    // text must hide that tail. Bytes are read as UTF-8, so C3 B1 becomes ñ.
    const struct {
        const char* name;
        QVariant value;
        const char* text;
    } cases[] = {
        {"empty", QVariant(), ""},
        {"null", Null(), ""},
        {"sql null", QVariant(QMetaType::fromType<QString>()), ""},
        {"integer", QVariant(-42), "-42"},
        {"int64", QVariant(qlonglong(12345678901LL)), "12345678901"},
        {"double", QVariant(2.5), "2.5"},
        {"sum", QVariant(0.1 + 0.2), "0.3"},
        {"large", QVariant(1e20), "1E20"},
        {"true", QVariant(true), "True"},
        {"false", QVariant(false), "False"},
        {"string", QVariant(u" a b "_qs), " a b "},
        {"date", VarFromDateTime(EncodeDate(2024, 3, 5)), "05/03/2024"},
        {"date-time", VarFromDateTime(EncodeDateTime(2024, 3, 5, 14, 30, 0, 0)), "05/03/2024 14:30:00"},
        {"qdate", QVariant(QDate(2024, 3, 5)), "05/03/2024"},
        {"bytes", QVariant(QByteArray("a\xc3\xb1o")), "año"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VarToStr(c.value), QString::fromUtf8(c.text));
    }
    // The default stands in for Null and for Empty alike, but a real value is converted as usual.
    EXPECT_EQ(VarToStrDef(Null(), u"x"_qs), u"x"_qs);
    EXPECT_EQ(VarToStrDef(QVariant(), u"x"_qs), u"x"_qs);
    EXPECT_EQ(VarToStrDef(QVariant(1), u"x"_qs), u"1"_qs);
    // The separator is looked up at each conversion, so the change takes effect at once, and
    // TearDown undoes it.
    FormatSettings.DecimalSeparator = u',';
    EXPECT_EQ(VarToStr(QVariant(2.5)), u"2,5"_qs);
}

TEST_F(Variants, ConversionsThatSucceed)
{
    EXPECT_EQ(VarToInt(QVariant(u"42"_qs)), 42);
    EXPECT_EQ(VarToInt(QVariant(u" 42"_qs)), 42);
    // Fractions are rounded, not cut off, and a half goes to the even neighbour: 2.5 gives 2 while
    // 3.5 gives 4. Text that holds a fraction is rounded too, so "3.7" gives 4.
    EXPECT_EQ(VarToInt(QVariant(u"3.7"_qs)), 4);
    EXPECT_EQ(VarToInt(QVariant(2.5)), 2);
    EXPECT_EQ(VarToInt(QVariant(3.5)), 4);
    // True is -1 as an integer, not the 1 of C++, whether it comes as a boolean or as the word.
    EXPECT_EQ(VarToInt(QVariant(true)), -1);
    EXPECT_EQ(VarToInt(QVariant(u"True"_qs)), -1);
    // Empty converts to the zero of the target type: 0 here, 0.0 and false further down. Null is
    // different and raises, as the next test shows.
    EXPECT_EQ(VarToInt(QVariant()), 0);
    EXPECT_EQ(VarToInt64(QVariant(u"12345678901"_qs)), 12345678901LL);
    EXPECT_DOUBLE_EQ(VarToDouble(QVariant(u"1.5"_qs)), 1.5);
    EXPECT_DOUBLE_EQ(VarToDouble(QVariant(7)), 7.0);
    // A date is a count of days from 30 December 1899 with the time as the fraction: 5 March 2024
    // is day 45356, and noon adds 0.5.
    EXPECT_DOUBLE_EQ(VarToDouble(VarFromDateTime(EncodeDateTime(2024, 3, 5, 12, 0, 0, 0))), 45356.5);
    EXPECT_DOUBLE_EQ(VarToDouble(QVariant()), 0.0);
    EXPECT_TRUE(VarToBool(QVariant(u"True"_qs)));
    // Text becomes a boolean through its word or through its number, where anything but zero is
    // true.
    EXPECT_TRUE(VarToBool(QVariant(u"-1"_qs)));
    EXPECT_FALSE(VarToBool(QVariant(u"0"_qs)));
    EXPECT_TRUE(VarToBool(QVariant(2)));
    EXPECT_FALSE(VarToBool(QVariant()));
    // The day comes first, so this is 5 March and not 3 May. In the next line the seconds may be
    // left out.
    EXPECT_EQ(VarToDateTime(QVariant(u"05/03/2024"_qs)), EncodeDate(2024, 3, 5));
    EXPECT_EQ(VarToDateTime(QVariant(u"05/03/2024 14:30"_qs)), EncodeDateTime(2024, 3, 5, 14, 30, 0, 0));
    EXPECT_EQ(VarToDateTime(QVariant(45356.5)), 45356.5);
    // A local QDateTime keeps its clock reading; no shift to UTC takes place.
    EXPECT_EQ(VarToDateTime(QVariant(QDateTime(QDate(2024, 3, 5), QTime(1, 2, 3), Qt::LocalTime))),
              EncodeDateTime(2024, 3, 5, 1, 2, 3, 0));

    EXPECT_EQ(VarAsType(QVariant(42), varString), QVariant(u"42"_qs));
    EXPECT_EQ(VarAsType(QVariant(u"42"_qs), varInteger), QVariant(42));
    EXPECT_EQ(VarAsType(QVariant(u"2.5"_qs), varDouble), QVariant(2.5));
    EXPECT_EQ(VarAsType(QVariant(1), varBoolean), QVariant(true));
    // Null as the target type drops the value, whatever it held.
    EXPECT_TRUE(VarIsNull(VarAsType(QVariant(u"x"_qs), varNull)));
    EXPECT_EQ(VarType(VarAsType(QVariant(u"05/03/2024"_qs), varDate)), varDate);
}

TEST_F(Variants, ConversionsThatFailRaiseTypeCastErrors)
{
    // Each conversion sits in a lambda so that it throws inside the loop's try and not while the
    // table is built. Three pairs are easy to confuse: VarToStr turns Null into an empty text, but
    // VarToString and VarAsType raise; Empty converts to 0, but an empty text does not; "1.5" is a
    // number under the reset settings, but "1,5" is not.
    const struct {
        const char* name;
        std::function<void()> convert;
        const char* message;
    } cases[] = {
        {"null to integer", [] { VarToInt(Null()); },
         "Could not convert variant of type (Null) into type (Integer)"},
        {"null to int64", [] { VarToInt64(Null()); },
         "Could not convert variant of type (Null) into type (Int64)"},
        {"null to double", [] { VarToDouble(Null()); },
         "Could not convert variant of type (Null) into type (Double)"},
        {"null to boolean", [] { VarToBool(Null()); },
         "Could not convert variant of type (Null) into type (Boolean)"},
        {"null to date", [] { VarToDateTime(Null()); },
         "Could not convert variant of type (Null) into type (Date)"},
        {"null to string", [] { VarToString(Null()); },
         "Could not convert variant of type (Null) into type (String)"},
        {"null as string", [] { VarAsType(Null(), varString); },
         "Could not convert variant of type (Null) into type (String)"},
        {"text to integer", [] { VarToInt(QVariant(u"abc"_qs)); },
         "Could not convert variant of type (String) into type (Integer)"},
        {"empty text to integer", [] { VarToInt(QVariant(QString())); },
         "Could not convert variant of type (String) into type (Integer)"},
        {"comma decimal", [] { VarToDouble(QVariant(u"1,5"_qs)); },
         "Could not convert variant of type (String) into type (Double)"},
        {"text to boolean", [] { VarToBool(QVariant(u"yes"_qs)); },
         "Could not convert variant of type (String) into type (Boolean)"},
        {"bad date", [] { VarToDateTime(QVariant(u"31/02/2024"_qs)); },
         "Could not convert variant of type (String) into type (Date)"},
        {"array to string", [] { VarToStr(VarArrayOf({1})); },
         "Could not convert variant of type (Array Variant) into type (String)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.convert();
            ADD_FAILURE() << "no exception";
        } catch (const EVariantTypeCastError& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
            // InheritsFrom answers by class name, apart from the C++ type that the catch clause
            // has matched, so both are checked.
            EXPECT_TRUE(e.InheritsFrom(u"EVariantError"_qs));
        }
    }
    // A value of a convertible type that does not fit raises an overflow error, not a cast error:
    // 1e10 is above 2147483647, and 300 is above the 255 of a byte.
    EXPECT_THROW(VarToInt(QVariant(1e10)), EVariantOverflowError);
    EXPECT_THROW(VarAsType(QVariant(300), varByte), EVariantOverflowError);
}

TEST_F(Variants, ArraysKeepTheirBounds)
{
    // An array built from a list starts at 0, so three elements give a high bound of 2. Null stays
    // Null as an element, and the value is an ordinary QVariantList.
    const QVariant plain = VarArrayOf({1, u"a"_qs, Null()});
    EXPECT_EQ(VarArrayDimCount(plain), 1);
    EXPECT_EQ(VarArrayLowBound(plain), 0);
    EXPECT_EQ(VarArrayHighBound(plain), 2);
    EXPECT_TRUE(VarIsNull(VarArrayGet(plain, 2)));
    EXPECT_EQ(plain.typeId(), QMetaType::QVariantList);

    // Bounds 1 to 5 make five elements, each Empty until it is set. Indexes count from the low
    // bound, so index 5 is the last element and not one past it.
    QVariant bounded = VarArrayCreate(1, 5);
    EXPECT_EQ(VarArrayLowBound(bounded), 1);
    EXPECT_EQ(VarArrayHighBound(bounded), 5);
    EXPECT_TRUE(VarIsEmpty(VarArrayGet(bounded, 1)));
    // The value comes before the index, and the array is changed in place.
    VarArrayPut(bounded, u"x"_qs, 5);
    EXPECT_EQ(VarArrayGet(bounded, 5), QVariant(u"x"_qs));
    EXPECT_EQ(VarArrayElements(bounded).size(), 5);
    EXPECT_EQ(VarArrayElements(bounded).last(), QVariant(u"x"_qs));
    // Index 0 and index 6 lie just outside the bounds 1 to 5. A second dimension does not exist
    // here, and asking for it raises the same error.
    EXPECT_THROW(VarArrayGet(bounded, 0), EVariantArrayBoundsError);
    EXPECT_THROW(VarArrayPut(bounded, 1, 6), EVariantArrayBoundsError);
    EXPECT_THROW(VarArrayHighBound(bounded, 2), EVariantArrayBoundsError);

    // With a low bound of 0 the array is a plain QVariantList, so Qt code can read it through
    // toList. A high bound of -1 makes an empty array.
    const QVariant zeroBased = VarArrayCreate(0, 2);
    EXPECT_EQ(zeroBased.typeId(), QMetaType::QVariantList);
    EXPECT_EQ(zeroBased.toList().size(), 3);
    EXPECT_EQ(VarArrayHighBound(VarArrayCreate(0, -1)), -1);

    // Bytes can be read like an array: three of them give a high bound of 2, and each element
    // comes out as a quint8.
    EXPECT_EQ(VarArrayHighBound(QVariant(QByteArray("abc"))), 2);
    EXPECT_EQ(VarArrayGet(QVariant(QByteArray("abc")), 1), QVariant::fromValue(quint8('b')));

    try {
        // A value that is no array raises, so it cannot be mistaken for an empty array, whose high
        // bound is -1.
        VarArrayHighBound(QVariant(42));
        ADD_FAILURE() << "no exception";
    } catch (const EVariantError& e) {
        EXPECT_EQ(e.Message(), u"Variant is not an array"_qs);
    }
}

TEST_F(Variants, Comparison)
{
    // The relation is that of a to b. Null equals Null and is merely unequal to other values, with
    // no order, while Empty does have an order and comes before 1. Text against a number is
    // compared as a number. Arrays that differ are unequal, neither less nor greater. Case counts
    // in strings: a has the code 97 and A has 65, so a is the greater.
    const struct {
        const char* name;
        QVariant a, b;
        TVariantRelationship relation;
    } cases[] = {
        {"equal integers", 1, 1, vrEqual},
        {"less", 1, 2, vrLessThan},
        {"greater", 3.5, 2, vrGreaterThan},
        {"integer and double", 1, 1.0, vrEqual},
        {"strings", u"a"_qs, u"b"_qs, vrLessThan},
        {"strings are case-sensitive", u"a"_qs, u"A"_qs, vrGreaterThan},
        {"string and number", 2.5, u"2.5"_qs, vrEqual},
        {"null and null", Null(), Null(), vrEqual},
        {"null and value", Null(), 1, vrNotEqual},
        {"value and null", u""_qs, Null(), vrNotEqual},
        {"empty and empty", QVariant(), QVariant(), vrEqual},
        {"empty and value", QVariant(), 1, vrLessThan},
        {"dates", VarFromDateTime(EncodeDate(2024, 3, 5)), VarFromDateTime(EncodeDate(2024, 3, 6)),
         vrLessThan},
        {"date and qdate", VarFromDateTime(EncodeDate(2024, 3, 5)), QVariant(QDate(2024, 3, 5)), vrEqual},
        {"arrays", VarArrayOf({1, u"a"_qs}), VarArrayOf({1, u"a"_qs}), vrEqual},
        {"different arrays", VarArrayOf({1}), VarArrayOf({2}), vrNotEqual},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VarCompareValue(c.a, c.b), c.relation);
        // VarSameValue must agree with VarCompareValue in each row: true for vrEqual, false for
        // the other relations.
        EXPECT_EQ(VarSameValue(c.a, c.b), c.relation == vrEqual);
    }
    // This text cannot be read as a number. The answer has to be false, with no conversion error
    // reaching the caller.
    EXPECT_FALSE(VarSameValue(u"abc"_qs, 1));
}

}  // namespace
