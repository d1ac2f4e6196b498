// Parameters: typed values, look-ups without case, and finding :NAME
// parameters in SQL text.
#include <gtest/gtest.h>

#include "platform/core/DateUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/Params.h"
#include "support/QtPrinters.h"

// Checks the scanner that finds :NAME parameters in SQL text and the TParams collection that holds
// their values. The scanner is seen from three sides: the distinct names, the place of each
// occurrence, and TParams::ParseSQL, which turns the names into parameters and the text into one
// with ? marks. The later tests fill a TParams directly and follow values through the typed
// setters, conversions, clearing, copying and look-up by name. Each test builds its own
// collection, so none depends on another having run first.
struct ParseCase {
    const char* sql;
    // Names stand without the colon, in the spelling of their first occurrence; an empty list
    // means that the text has no parameters.
    QStringList names;
};

class SqlParamNames : public ::testing::TestWithParam<ParseCase> {};

TEST_P(SqlParamNames, FindsEachDistinctNameInOrder)
{
    EXPECT_EQ(ParseSQLParamNames(QString::fromUtf8(GetParam().sql)), GetParam().names);
}

// Quoted text, comments, dollar-quoted bodies, :: casts, := and a lone colon must give no names. A
// repeat that differs only in case is dropped: :A, :b, :a gives A and b. An unterminated quote
// runs to the end of the text, so the :X inside it is not found.
INSTANTIATE_TEST_SUITE_P(
    Texts, SqlParamNames,
    ::testing::Values(ParseCase{"SELECT * FROM BI_EMPLE WHERE COD_EMPR = :COD_EMPR AND COD_EMPL = :cod_empl",
                                {"COD_EMPR", "cod_empl"}},
                      ParseCase{"UPDATE T SET A = :A, B = :b WHERE A = :a", {"A", "b"}},
                      ParseCase{"SELECT ':NOT_A_PARAM', \"col:x\" FROM T WHERE X = :X", {"X"}},
                      ParseCase{"SELECT 'it''s :NOT' || :P FROM T", {"P"}},
                      ParseCase{"SELECT CAST(:D AS DATE), X::INTEGER, Y::timestamp FROM T", {"D"}},
                      ParseCase{"SELECT 1 -- :COMMENTED\nFROM T WHERE A = :A", {"A"}},
                      ParseCase{"SELECT /* :NO\n :NONE */ :YES FROM T", {"YES"}},
                      ParseCase{"SELECT E'a\\':no' , :ok FROM T", {"ok"}},
                      ParseCase{"SELECT $$ :inside $$, $tag$ :x $tag$, :after FROM T", {"after"}},
                      ParseCase{"DO x := 1; SELECT : , :", {}},
                      ParseCase{"SELECT :P1,:P2,:P1 FROM T", {"P1", "P2"}},
                      ParseCase{"SELECT 'unterminated :X", {}},
                      ParseCase{"SELECT A FROM T WHERE B = 'x'", {}}));

TEST(SqlParams, PositionsAllowRewritingToPlaceholders)
{
    const QString sql = "SELECT * FROM T WHERE A = :A AND B = ':B' AND C = :C OR A2 = :a";
    // Unlike the list of names, this list has one entry for each occurrence, so :a is a third
    // entry although it repeats :A. The quoted ':B' has none.
    const QList<TSQLParamRef> refs = ParseSQLParams(sql);
    ASSERT_EQ(refs.size(), 3);
    // Position points at the colon and Length includes it, so replacing that span leaves nothing
    // of the marker behind.
    EXPECT_EQ(sql.mid(refs[0].Position, refs[0].Length), QString(":A"));
    EXPECT_EQ(refs[2].Name, QString("a"));
    // The callback's index is that of the distinct name, not of the occurrence: :A, :C and :a get
    // 0, 1 and 0, hence $1, $2 and $1.
    const QString rewritten =
        RewriteSQLParams(sql, [](const TSQLParamRef&, int index) { return QString("$%1").arg(index + 1); });
    EXPECT_EQ(rewritten, QString("SELECT * FROM T WHERE A = $1 AND B = ':B' AND C = $2 OR A2 = $1"));
    // A text without parameters comes back as it is.
    const QString plain = "SELECT A FROM T WHERE B = ':B' -- :C";
    EXPECT_EQ(RewriteSQLParams(plain, [](const TSQLParamRef&, int) { return QString("?"); }), plain);
}

TEST(SqlParams, ParseSqlCreatesInputParamsAndKeepsGivenValues)
{
    TParams params;
    params.CreateParam(ftInteger, "EMP", ptInput)->SetAsInteger(7);
    // :emp matches the existing EMP without regard to case, so its 7 survives the parse and the
    // count is 2, not 3.
    const QString sql = params.ParseSQL("SELECT * FROM T WHERE X = :emp AND Y = :NAME", true);
    EXPECT_EQ(sql, QString("SELECT * FROM T WHERE X = ? AND Y = ?"));
    ASSERT_EQ(params.Count(), 2);
    EXPECT_EQ(params[0]->AsInteger(), 7);
    EXPECT_EQ(params[1]->Name(), QString("NAME"));
    EXPECT_EQ(params[1]->ParamType(), ptInput);
    EXPECT_FALSE(params[1]->Bound());
}

TEST(Params, LookupIgnoresCaseAndMissingNamesRaise)
{
    TParams params;
    params.CreateParam(ftString, "Cod_Empr", ptInput);
    EXPECT_EQ(params.FindParam("COD_EMPR"), params[0]);
    EXPECT_EQ(params.ParamByName("cod_empr"), params[0]);
    EXPECT_EQ(params.FindParam("NOPE"), nullptr);
    try {
        params.ParamByName("NOPE");
        // FAIL returns from the test without throwing, so the handler below cannot hide a look-up
        // that raised nothing.
        FAIL() << "nothing raised";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QString("Parameter 'NOPE' not found"));
    }
    EXPECT_THROW(params.Items(3), EListError);
}

TEST(Params, TypedSettersSetTheDataType)
{
    TParams params;
    TParam* p = params.Add();
    p->SetAsString("abc");
    EXPECT_EQ(p->DataType(), ftString);
    p->SetAsSmallInt(5);
    EXPECT_EQ(p->DataType(), ftSmallint);
    EXPECT_EQ(p->AsInteger(), 5);
    // The value is above 2147483647, so a path through 32 bits would change it.
    p->SetAsLargeInt(Q_INT64_C(9000000000));
    EXPECT_EQ(p->DataType(), ftLargeint);
    EXPECT_EQ(p->AsLargeInt(), Q_INT64_C(9000000000));
    p->SetAsFloat(1.5);
    EXPECT_EQ(p->DataType(), ftFloat);
    EXPECT_EQ(p->AsString(), QString("1.5"));
    p->SetAsBoolean(true);
    EXPECT_EQ(p->DataType(), ftBoolean);
    EXPECT_TRUE(p->AsBoolean());
    p->SetAsDate(EncodeDateTime(2024, 2, 29, 13, 45, 0, 0));
    EXPECT_EQ(p->DataType(), ftDate);
    // SetAsDate drops the 13:45 and leaves midnight of that day, while SetAsDateTime below keeps
    // the time.
    EXPECT_DOUBLE_EQ(p->AsDateTime(), EncodeDate(2024, 2, 29));
    p->SetAsDateTime(EncodeDateTime(2024, 2, 29, 13, 45, 0, 0));
    EXPECT_EQ(p->DataType(), ftDateTime);
    EXPECT_EQ(p->Value().typeId(), QMetaType::QDateTime);
    EXPECT_DOUBLE_EQ(p->AsDateTime(), EncodeDateTime(2024, 2, 29, 13, 45, 0, 0));
    // The length is given because the first byte is zero; without it the array would end there and
    // be empty.
    p->SetAsBlob(QByteArray("\x00\x01", 2));
    EXPECT_EQ(p->DataType(), ftBlob);
    EXPECT_EQ(p->AsBlob().size(), 2);
}

TEST(Params, ValueTakesTheTypeOnlyWhileUnknownAndClearKeepsIt)
{
    TParams params;
    TParam* p = params.Add();
    EXPECT_TRUE(p->IsNull());
    p->SetValue(42);
    EXPECT_EQ(p->DataType(), ftInteger);
    p->SetValue(QString("x"));
    EXPECT_EQ(p->DataType(), ftInteger);  // already typed
    // Clear removes the value but not the type. A null then reads as an empty string or 0 instead
    // of raising.
    p->Clear();
    EXPECT_TRUE(p->IsNull());
    EXPECT_TRUE(VarIsNull(p->Value()));
    EXPECT_EQ(p->DataType(), ftInteger);
    EXPECT_EQ(p->AsString(), QString());
    EXPECT_EQ(p->AsInteger(), 0);
}

TEST(Params, AssignValuesCopiesOnlySameNamedParams)
{
    TParams target, source;
    target.CreateParam(ftUnknown, "A", ptInput);
    target.CreateParam(ftString, "B", ptInput)->SetAsString("keep");
    source.CreateParam(ftUnknown, "a", ptInput)->SetAsInteger(3);
    source.CreateParam(ftUnknown, "C", ptInput)->SetAsInteger(4);
    // "a" fills "A", which also takes its integer type. "B" has no partner and keeps its text, and
    // "C" is not added, so the count stays 2.
    target.AssignValues(source);
    EXPECT_EQ(target.ParamByName("A")->AsInteger(), 3);
    EXPECT_EQ(target.ParamByName("A")->DataType(), ftInteger);
    EXPECT_EQ(target.ParamByName("B")->AsString(), QString("keep"));
    EXPECT_EQ(target.Count(), 2);

    TParams copy;
    copy.Assign(target);
    EXPECT_TRUE(copy.IsEqual(target));
    // Writing to the copy must not reach the target: Assign gives the copy parameters of its own.
    copy[1]->SetAsString("changed");
    EXPECT_FALSE(copy.IsEqual(target));
    EXPECT_EQ(target[1]->AsString(), QString("keep"));
}

TEST(Params, ParamValuesReadAndWriteSeveralByName)
{
    TParams params;
    params.CreateParam(ftInteger, "A", ptInput);
    params.CreateParam(ftString, "B", ptInput);
    params.SetParamValues("A;B", VarArrayOf({1, QString("x")}));
    // One name gives the plain value; names joined with semicolons give an array in the order of
    // the names.
    EXPECT_EQ(params.ParamValues("b"), QVariant(QString("x")));
    EXPECT_EQ(VarArrayElements(params.ParamValues("A;B")), (QVariantList{1, QString("x")}));
}
