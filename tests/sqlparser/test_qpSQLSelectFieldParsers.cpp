// SELECT-list items: plain columns with prefixes and "*", expressions,
// aliases with and without AS, and the name, prefix and alias setters.
#include <gtest/gtest.h>

#include <memory>

#include "sqlparser/qpSQLSelectFieldParsers.h"
#include "sqlparser/ListHarness.h"
#include "support/QtPrinters.h"

namespace {

using FieldsStatement = ListStatement<TqpSQLSelectFieldList>;

// "FIELDS <select list>".
class SelectFields : public ListParserTest {
protected:
    void SetUp() override
    {
        TqpAdvancedSQLParser::AddStatementClass("FIELDS", qpStatementClass<FieldsStatement>());
    }
    // Fixes the statement type, so the tests need not repeat the template argument; the name hides
    // the inherited template, which is why the call is qualified.
    FieldsStatement* Parse(const QString& sql) { return ListParserTest::Parse<FieldsStatement>(sql); }
};

// "prefix|name|alias|value" per item.
QStringList Items(TqpSQLSelectFieldList* list)
{
    QStringList out;
    // Uses the list's own cursor, which stands at the end when the function returns.
    for (list->First(); !list->Eof(); list->Next()) {
        TqpSQLSelectField* f = list->CurrentSelectField();
        // The prefix keeps its period, so "S.T.C" gives "S.T.|C||S.T.C". An item without a value
        // expression would add an empty last piece instead of following a null pointer.
        out << f->FieldPrefix() + "|" + f->FieldName() + "|" + f->FieldAlias() + "|" +
                   (f->ValueExpression() ? f->ValueExpression()->AsString() : QString());
    }
    return out;
}

}  // namespace

// A plain column fills prefix and name, while an expression leaves both empty and shows only in
// the value: "A + B X" gives "||X|A + B ".
TEST_F(SelectFields, ItemsWithAliasesAndExpressions)
{
    struct Case {
        const char* sql;
        QStringList items;
    };
    // An expression keeps the blank in front of its alias; a column ends at
    // its name.
    const Case cases[] = {
        {"FIELDS A", {"|A||A"}},
        {"FIELDS A AS X, B Y", {"|A|X|A", "|B|Y|B"}},
        {"FIELDS T.*, S.T.C", {"T.|*||T.*", "S.T.|C||S.T.C"}},
        {"FIELDS A + B X", {"||X|A + B "}},
        {"FIELDS COUNT(*) AS N, MAX(T.X) M", {"||N|COUNT(*) ", "||M|MAX(T.X) "}},
        {"FIELDS 'x' AS \"Label\"", {"||\"Label\"|'x' "}},
        {"FIELDS (SELECT 1) AS Q, C", {"||Q|(SELECT 1) ", "|C||C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        FieldsStatement* stm = Parse(c.sql);
        ASSERT_NE(stm, nullptr);
        EXPECT_EQ(Items(stm->list.get()), c.items);
        EXPECT_EQ(stm->AsString(), QString::fromLatin1(c.sql));
        // The statement's own collection is filled by the parsing, as nothing in the test adds to
        // it.
        EXPECT_FALSE(stm->AllFields()->IsEmpty());
    }
}

// The three item pointers are fetched before the first edit and used throughout, so the setters
// must change the items in place and not replace them.
TEST_F(SelectFields, SettersEditInPlace)
{
    FieldsStatement* stm = Parse("FIELDS T.A, B AS X, C + 1");
    ASSERT_NE(stm, nullptr);
    TqpSQLSelectFieldList* list = stm->list.get();
    list->First();
    TqpSQLSelectField* a = list->CurrentSelectField();
    list->Next();
    TqpSQLSelectField* b = list->CurrentSelectField();
    list->Next();
    TqpSQLSelectField* expr = list->CurrentSelectField();

    a->SetFieldName("AA");
    a->SetFieldPrefix("S");
    // Column A had no alias, so one is inserted after the name, without AS.
    a->SetFieldAlias("Z");
    EXPECT_EQ(stm->AsString(), "FIELDS S.AA Z, B AS X, C + 1");
    // B was read with AS, and the word stays when only the alias changes.
    b->SetFieldAlias("Y");
    EXPECT_EQ(stm->AsString(), "FIELDS S.AA Z, B AS Y, C + 1");
    // Removing the alias takes AS with it, and the comma follows directly after B.
    b->SetFieldAlias("");
    EXPECT_EQ(b->FieldAlias(), "");
    EXPECT_EQ(stm->AsString(), "FIELDS S.AA Z, B, C + 1");
    // C + 1 has no single column name to replace, so the setter refuses it.
    try {
        expr->SetFieldName("D");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Can not change field attributes in expression");
    }
    try {
        // The blank counts as a token, so "P Q" makes 3 where 1 is wanted.
        a->SetFieldAlias("P Q");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Wrong token count in argument for Field alias: expected 1 actual 3");
    }
    // Neither of the two refused calls has altered the text.
    EXPECT_EQ(stm->AsString(), "FIELDS S.AA Z, B, C + 1");
}
