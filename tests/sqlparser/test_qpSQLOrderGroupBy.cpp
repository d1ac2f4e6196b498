// ORDER BY and GROUP BY lists: items of every reference kind, ASC/DESC and
// NULLS FIRST/LAST read, set and removed in place, and the keyword errors.
#include <gtest/gtest.h>

#include <memory>

#include "sqlparser/qpSQLExpressionParsers.h"
#include "sqlparser/qpSQLFieldRefParsers.h"
#include "sqlparser/ListHarness.h"
#include "support/QtPrinters.h"

namespace {

using OrderStm = ListStatement<TqpSQLOrderByList>;
using GroupStm = ListStatement<TqpSQLGroupByList>;

// "QO <order by list>", "QG <group by list>".
class OrderGroup : public ListParserTest {
protected:
    // The first word of a text picks the list class under test, so both words must be registered
    // before a test parses anything.
    void SetUp() override
    {
        TqpAdvancedSQLParser::AddStatementClass("QO", qpStatementClass<OrderStm>());
        TqpAdvancedSQLParser::AddStatementClass("QG", qpStatementClass<GroupStm>());
    }
};

// Turns the kind into a word so that a failed comparison of string lists shows what was read. A
// value outside the three cases comes out as "unknown" and fails the comparison rather than
// passing unnoticed.
QString TypeName(TqpSecondaryFieldReferenceType t)
{
    switch (t) {
        case sfrField:
            return "field";
        case sfrFieldNumber:
            return "number";
        case sfrFunction:
            return "function";
        default:
            return "unknown";
    }
}

// "-" stands for an item without a NULLS phrase, and for a value not handled above it.
QString NullName(TqpOrderByNullHandling n)
{
    switch (n) {
        case onhNullsFirst:
            return "first";
        case onhNullLast:
            return "last";
        default:
            return "-";
    }
}

// "type ref asc nulls" per item.
QStringList Items(TqpSQLOrderByList* list)
{
    QStringList out;
    // Walks with the list's own cursor and leaves it at the end, so a caller that wants a current
    // item afterwards must call First again.
    for (list->First(); !list->Eof(); list->Next()) {
        TqpSQLOrderByReference* item = list->CurrentOrderByItem();
        // The four texts go in through one arg call, which fills all places at once; a percent
        // sign inside a reference's text is therefore not taken for a further place.
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(TypeName(item->ReferenceType()), item->Reference()->AsString(),
                        item->OrderedAscending() ? "asc" : "desc", NullName(item->NullHandling()));
    }
    return out;
}

}  // namespace

// An item without ASC or DESC reads as ascending: "A, T.B DESC" gives "field A asc -" and "field
// T.B desc -".
TEST_F(OrderGroup, OrderByItems)
{
    struct Case {
        const char* sql;
        QStringList items;
        QString text;
    };
    const Case cases[] = {
        {"QO ORDER BY 2 DESC NULLS LAST", {"number 2 desc last"}, "2 DESC NULLS LAST"},
        {"QO ORDER BY A, T.B DESC", {"field A asc -", "field T.B desc -"}, "A, T.B DESC"},
        {"QO ORDER BY A ASC NULLS FIRST, UPPER(B)",
         {"field A asc first", "function UPPER(B) asc -"},
         "A ASC NULLS FIRST, UPPER(B)"},
        {"QO order  by  X desc", {"field X desc -"}, "X desc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        OrderStm* stm = Parse<OrderStm>(c.sql);
        ASSERT_NE(stm, nullptr);
        EXPECT_EQ(Items(stm->list.get()), c.items);
        // The list's text begins at the first item; the keywords ORDER BY belong to the
        // statement's text only, which the next line compares with the input, odd blanks and lower
        // case included.
        EXPECT_EQ(stm->list->AsString(), c.text);
        EXPECT_EQ(stm->AsString(), QString::fromLatin1(c.sql));
    }
}

// These errors stop the parse by an exception while tokens are being read. ORDER and BY are
// checked apart: "QO BY A" fails on the first word, "QO ORDER A" on the second.
TEST_F(OrderGroup, KeywordAndNullsErrors)
{
    struct Case {
        const char* sql;
        QString message;
    };
    const Case cases[] = {
        {"QO BY A", "\"ORDER BY\": First symbol is not \"ORDER\""},
        {"QO ORDER A", "\"ORDER BY\": \"ORDER\" not followed by \"BY\""},
        {"QG ORDER BY A", "\"GROUP BY\": First symbol is not \"GROUP\""},
        {"QG GROUP A", "\"GROUP BY\": \"GROUP\" not followed by \"BY\""},
        {"QO ORDER BY A NULLS X",
         "\"ORDERY BY ... NULLS [FIRST|LAST]\": \"NULLS\" not followed by \"FIRST\" or \"LAST\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            // Scanning stands inside the try block together with the loop, so the error is caught
            // whichever of the two calls reads the offending token.
            parser.ScanRawText(c.sql);
            while (parser.TokenType() != stEnd)
                parser.NextToken();
            ADD_FAILURE() << "no exception";
        } catch (const EqpSQLParserException& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

// The cases start from a fresh text each and change the first item only. In "A, B" the phrase must
// land before the comma, giving "A NULLS LAST, B", and an existing phrase is replaced rather than
// followed by a second one.
TEST_F(OrderGroup, NullHandlingAndDescriptorSetInPlace)
{
    struct Case {
        const char* sql;
        TqpOrderByNullHandling nulls;
        QString afterSet;
    };
    const Case cases[] = {
        {"QO ORDER BY A", onhNullsFirst, "QO ORDER BY A NULLS FIRST"},
        {"QO ORDER BY A, B", onhNullLast, "QO ORDER BY A NULLS LAST, B"},
        {"QO ORDER BY A NULLS LAST", onhNullsFirst, "QO ORDER BY A NULLS FIRST"},
        {"QO ORDER BY A NULLS LAST", onhNotSpecified, "QO ORDER BY A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        OrderStm* stm = Parse<OrderStm>(c.sql);
        ASSERT_NE(stm, nullptr);
        // Parsing leaves no promise about the cursor, so it is set before the current item is
        // asked for.
        stm->list->First();
        TqpSQLOrderByReference* item = stm->list->CurrentOrderByItem();
        item->SetNullHandling(c.nulls);
        EXPECT_EQ(item->NullHandling(), c.nulls);
        EXPECT_EQ(stm->AsString(), c.afterSet);
        // And back: the words go again.
        item->SetNullHandling(onhNotSpecified);
        // The left side strips both phrases from a copy of the text. The two sides can be equal
        // only when there was nothing to strip.
        EXPECT_EQ(stm->AsString().remove(" NULLS LAST").remove(" NULLS FIRST"), stm->AsString());
    }
    // From here one statement takes several edits in a row, which shows that direction and NULLS
    // phrase keep their order whichever is set first.
    OrderStm* stm = Parse<OrderStm>("QO ORDER BY A, B");
    stm->list->First();
    TqpSQLOrderByReference* item = stm->list->CurrentOrderByItem();
    item->SetOrderedAscending(false);
    EXPECT_EQ(stm->AsString(), "QO ORDER BY A DESC, B");
    item->SetNullHandling(onhNullsFirst);
    EXPECT_EQ(stm->AsString(), "QO ORDER BY A DESC NULLS FIRST, B");
    // Going back to ascending writes ASC in place of DESC; the item does not return to having no
    // word at all.
    item->SetOrderedAscending(true);
    EXPECT_EQ(stm->AsString(), "QO ORDER BY A ASC NULLS FIRST, B");
    // Two names are not a direction. The text compared at the end of the test still has its ASC,
    // so the refused value left no trace.
    EXPECT_THROW(item->SetOrderDescriptorStr("A B"), Exception);
    // OrderField can be null, as it is for an item given by its number, so it is checked before
    // use.
    ASSERT_NE(item->OrderField(), nullptr);
    item->OrderField()->SetFieldName("Z");
    EXPECT_EQ(stm->AsString(), "QO ORDER BY Z ASC NULLS FIRST, B");
}

TEST_F(OrderGroup, GroupByItemsAndSetter)
{
    GroupStm* stm = Parse<GroupStm>("QG GROUP BY A, 2, F(X)");
    ASSERT_NE(stm, nullptr);
    QStringList items;
    TqpSQLGroupByList* list = stm->list.get();
    for (list->First(); !list->Eof(); list->Next()) {
        // CurrentList returns the general token list type; the cast relies on a GROUP BY list
        // holding only its own kind of item.
        auto* item = static_cast<TqpSQLGroupByReference*>(list->CurrentList());
        items << TypeName(item->ReferenceType()) + ":" + item->AsString();
    }
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(items, (QStringList{"field:A", "number:2", "function:F(X)"}));
    EXPECT_EQ(list->AsString(), "A, 2, F(X)");
    // Three items are replaced by two in one call. The new text ends in a blank, which shows both
    // in the list and in the statement.
    list->SetAsString("B, C");
    EXPECT_EQ(list->AsString(), "B, C ");
    EXPECT_EQ(stm->AsString(), "QG GROUP BY B, C ");
}
