// The export interface's variants: every kind both ways, arrays from index
// 0 whatever their low bound, and the conversions that must fail without
// handing anything out.
#include <gtest/gtest.h>

#include <QDateTime>

#include <cstring>

#include "platform/core/ExportAbi.h"
#include "platform/core/Variants.h"
#include "support/QtPrinters.h"

namespace {

// Each case makes the round trip: the value goes out, its kind is checked, it is read back, the
// host's variant is freed, and the result is compared with the start.
TEST(ExportAbi, PlatformValuesGoOutAsTheHostsKinds)
{
    struct Case {
        const char* name;
        QVariant value;
        int kind;
    };
    const QDateTime when(QDate(2026, 3, 14), QTime(12, 0));
    // Short, 64-bit and boolean values all leave as INTEGER. 1 << 40 does not fit in 32 bits, so
    // that case fails if the number is narrowed on the way.
    const Case cases[] = {
        {"empty", QVariant(), OSTRAK_VAR_EMPTY},
        {"null", Null(), OSTRAK_VAR_NULL},
        {"small", QVariant::fromValue(short(-7)), OSTRAK_VAR_INTEGER},
        {"int64", QVariant(qlonglong(1) << 40), OSTRAK_VAR_INTEGER},
        {"boolean", QVariant(true), OSTRAK_VAR_INTEGER},
        {"double", QVariant(2.5), OSTRAK_VAR_DOUBLE},
        {"date", QVariant(when), OSTRAK_VAR_DATE},
        {"text", QVariant(QStringLiteral("añil ✓")), OSTRAK_VAR_STRING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OstrakVariant v{};
        OstrakAbiFromVariant(c.value, &v);
        EXPECT_EQ(v.Kind, c.kind);
        const QVariant back = OstrakAbiToVariant(&v);
        // Freed before the comparisons below, so the value read back must own its text and not
        // point into the host's variant.
        OstrakAbiFreeVariant(&v);
        EXPECT_EQ(v.Kind, OSTRAK_VAR_EMPTY);
        // True goes out as -1, the value OLE uses for it, and comes back as a number, so it cannot
        // be compared with the original boolean.
        if (c.kind == OSTRAK_VAR_INTEGER && VarType(c.value) == varBoolean)
            EXPECT_EQ(back.toLongLong(), -1);
        else if (c.kind == OSTRAK_VAR_DATE)
            EXPECT_EQ(VarToDateTime(back), VarToDateTime(c.value));
        else
            EXPECT_EQ(VarCompareValue(back, c.value), vrEqual) << back.toString().toStdString();
        // These two keep Null and Empty apart: a Null that came back as Empty would fail here.
        EXPECT_EQ(VarIsNull(back), VarIsNull(c.value));
        EXPECT_EQ(VarIsEmpty(back), VarIsEmpty(c.value));
    }
    OstrakVariant date{};
    OstrakAbiFromVariant(QVariant(when), &date);
    // 14 March 2026 is day 46095, and noon adds half a day.
    EXPECT_DOUBLE_EQ(date.Value.Date, 46095.5);  // days since 1899-12-30
    OstrakVariant text{};
    OstrakAbiFromVariant(QVariant(QStringLiteral("añil")), &text);
    // Text goes out as UTF-8, where ñ takes the two bytes C3 B1. The escape ends before the i,
    // which is not a hex digit.
    EXPECT_STREQ(text.Value.String, "a\xc3\xb1il");
    OstrakAbiFreeVariant(&text);
}

TEST(ExportAbi, ArraysGoOutFromIndexZeroAndComeBackAsVariantArrays)
{
    const QVariant nested(QVariantList{1, QStringLiteral("dos"), QVariantList{3.5, Null()}});
    OstrakVariant v{};
    OstrakAbiFromVariant(nested, &v);
    ASSERT_EQ(v.Kind, OSTRAK_VAR_ARRAY);
    ASSERT_EQ(v.Value.Array.Count, 3);
    EXPECT_EQ(v.Value.Array.Items[0].Value.Integer, 1);
    EXPECT_STREQ(v.Value.Array.Items[1].Value.String, "dos");
    ASSERT_EQ(v.Value.Array.Items[2].Kind, OSTRAK_VAR_ARRAY);
    EXPECT_EQ(v.Value.Array.Items[2].Value.Array.Items[1].Kind, OSTRAK_VAR_NULL);
    const QVariant back = OstrakAbiToVariant(&v);
    // Everything checked after this comes from the value read back, which has to stand without the
    // host's array.
    OstrakAbiFreeVariant(&v);
    ASSERT_TRUE(VarIsArray(back));
    EXPECT_EQ(VarArrayLowBound(back), 0);
    EXPECT_EQ(VarToStr(VarArrayGet(back, 1)), QStringLiteral("dos"));
    EXPECT_TRUE(VarIsNull(VarArrayGet(VarArrayGet(back, 2), 1)));

    // An array with another low bound goes out from index 0.
    QVariant based = VarArrayCreate(5, 6);
    // VarArrayPut takes the value before the index. The bounds 5 and 6 give a count of 2, and
    // index 5 lands in Items[0].
    VarArrayPut(based, 50, 5);
    VarArrayPut(based, 60, 6);
    OstrakVariant b{};
    OstrakAbiFromVariant(based, &b);
    ASSERT_EQ(b.Value.Array.Count, 2);
    EXPECT_EQ(b.Value.Array.Items[0].Value.Integer, 50);
    OstrakAbiFreeVariant(&b);

    OstrakVariant empty{};
    OstrakAbiFromVariant(QVariant(QVariantList{}), &empty);
    // An array without items is still an array, and must not be taken for an Empty variant in
    // either direction.
    EXPECT_EQ(empty.Kind, OSTRAK_VAR_ARRAY);
    EXPECT_EQ(empty.Value.Array.Count, 0);
    EXPECT_EQ(OstrakAbiToVariant(&empty), QVariant(QVariantList{}));
    OstrakAbiFreeVariant(&empty);
}

TEST(ExportAbi, ConversionsThatCannotBeDoneRaiseAndHandOutNothing)
{
    // Out: a byte array (even inside an array) has no form for the host; the
    // variant stays as it was.
    for (const QVariant& value : {QVariant(QByteArray("\x01\x02")),
                                  QVariant(QVariantList{QStringLiteral("ok"), QByteArray("x")})}) {
        // Filled beforehand so that any write shows. The second value fails only at its second
        // item, after the text "ok", so partial work must not reach the variant either.
        OstrakVariant v{};
        v.Kind = OSTRAK_VAR_INTEGER;
        v.Value.Integer = 42;
        EXPECT_THROW(OstrakAbiFromVariant(value, &v), EVariantTypeCastError);
        EXPECT_EQ(v.Kind, OSTRAK_VAR_INTEGER);
        EXPECT_EQ(v.Value.Integer, 42);
    }
    // In: an unknown kind, a broken array, a string that is not UTF-8.
    OstrakVariant unknown{};
    unknown.Kind = 99;
    EXPECT_THROW(OstrakAbiToVariant(&unknown), EVariantTypeCastError);
    OstrakVariant broken{};
    broken.Kind = OSTRAK_VAR_ARRAY;
    // Claims two items although no item list was ever set.
    broken.Value.Array.Count = 2;
    EXPECT_THROW(OstrakAbiToVariant(&broken), EVariantTypeCastError);
    // A negative count has to be refused before it is used as a size.
    broken.Value.Array.Count = -1;
    EXPECT_THROW(OstrakAbiToVariant(&broken), EVariantTypeCastError);
    // In UTF-8 the byte F1 opens a sequence of four bytes, and the o after it cannot continue one.
    char latin1[] = "a\xf1o";
    OstrakVariant bad{};
    bad.Kind = OSTRAK_VAR_STRING;
    bad.Value.String = latin1;
    EXPECT_THROW(OstrakAbiToVariant(&bad), EVariantTypeCastError);
    // A NULL string reads as empty text; a NULL variant as Empty.
    OstrakVariant nullText{};
    nullText.Kind = OSTRAK_VAR_STRING;
    // The kind decides, not the pointer: the result stays a string and does not become Empty.
    EXPECT_EQ(VarType(OstrakAbiToVariant(&nullText)), varString);
    EXPECT_EQ(VarToString(OstrakAbiToVariant(&nullText)), QString());
    EXPECT_TRUE(VarIsEmpty(OstrakAbiToVariant(nullptr)));
    // These two calls have no result to check; they pass by returning.
    OstrakAbiFreeVariant(nullptr);
    OstrakAbiFreeString(nullptr);
}

}  // namespace
