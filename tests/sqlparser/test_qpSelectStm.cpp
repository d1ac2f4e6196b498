// The SELECT statement: its clauses read from real texts through the
// statement parser (select list with aliases and DISTINCT, FROM lists with
// aliases and sub-selects, joins, WHERE, GROUP BY, HAVING, ORDER BY with DESC
// and NULLS FIRST/LAST, UNION branches), the empty clauses it leaves on
// placeholders and their setting in place, AllFields and AllTables, clauses
// out of order, sub-selects whose "(" and SELECT arrive apart, FireDAC escapes
// and the creation of sub-statements through the registry. Also run under
// AddressSanitizer: sub-statements share their owner's token chain.
#include <gtest/gtest.h>

#include <memory>

#include "sqlparser/qpSelectStm.h"
#include "support/QtPrinters.h"

namespace {

// The line break that SetText puts before clause keywords such as FROM, WHERE and ORDER BY.
// Expected texts contain it even where the SQL of a case is written on one line.
const QString CRLF = QStringLiteral("\r\n");

class SelectStatement : public ::testing::Test {
protected:
    // Parses the whole text; the parser owns the statement.
    TqpSelectSQLStatement* Parse(const QString& sql)
    {
        // SetText may change the text, for instance by breaking it before FROM, so later
        // comparisons use parser.Text() and not the argument. Reset must follow it before the
        // tokens are read.
        parser.SetText(sql);
        parser.Reset();
        while (parser.TokenType() != stEnd)
            parser.NextToken();
        // Null when the first keyword led to another statement class; the tests check for this
        // before using the pointer.
        return dynamic_cast<TqpSelectSQLStatement*>(parser.CurrentStatement());
    }
    TqpAdvancedSQLParser parser{nullptr, true};
};

// Gives "prefix name AS alias" in one form for every item, whether or not the text had AS. Items
// without a field reference are wrapped in "expr(...)", which makes a column and an expression of
// the same text tell apart.
QString FieldText(TqpSQLSelectField* f)
{
    QString s = f->FieldRef() ? f->FieldPrefix() + f->FieldName()
                              : QStringLiteral("expr(") + f->ValueExpression()->AsString() + ")";
    if (!f->FieldAlias().isEmpty())
        s += " AS " + f->FieldAlias();
    return s;
}

// A table in the compared form "prefix name alias", or "sub(...)" when its data comes from a
// sub-select.
QString TableText(TqpSQLTable* t)
{
    QString s = t->TablePrefix() + t->TableName();
    // A sub-select read as one token has no statement behind it, so it shows as "sub()"; one read
    // as a statement shows its text.
    if (auto* sub = dynamic_cast<TqpSQLSelectReference*>(t->DataReference()))
        s = "sub(" + (sub->SelectStm() ? sub->SelectStm()->AsString() : QString()) + ")";
    if (!t->TableAlias().isEmpty())
        s += " " + t->TableAlias();
    return s;
}

QStringList Fields(TqpSQLSelectFieldList* list)
{
    // The walk moves the list's own cursor and leaves it at the end.
    QStringList out;
    for (list->First(); !list->Eof(); list->Next())
        out << FieldText(static_cast<TqpSQLSelectField*>(list->CurrentList()));
    return out;
}

QStringList Tables(TqpSQLTableList* list)
{
    QStringList out;
    for (list->First(); !list->Eof(); list->Next())
        out << TableText(static_cast<TqpSQLTable*>(list->CurrentList()));
    return out;
}

QStringList Joins(TqpJoinClauseList* list)
{
    // Indexed by the numeric value of the join type, so the order here must follow that
    // enumeration. The entry at 0 shows as "?" and matches none of the expected joins.
    static const char* const kinds[] = {"?", "INNER", "LEFT", "RIGHT", "FULL", ","};
    QStringList out;
    for (list->First(); !list->Eof(); list->Next()) {
        auto* j = static_cast<TqpJoinClause*>(list->CurrentList());
        // A table after a comma has no ON predicate, so none is asked for; it gives ", V X" where
        // a real join gives "INNER U ON U.A = T.A".
        out << QString::fromLatin1(kinds[int(j->JoinType())]) + " " + TableText(j->JoinTable()) +
                   (j->JoinType() == jtCommaEntry ? QString() : " ON " + j->JoinOnPredicate()->AsString());
    }
    return out;
}

// Names of the parts in a collection of the statement (AllFields,
// AllTables), in order.
QStringList Collected(TqpListOfSQLTokenLists* list)
{
    QStringList out;
    for (list->First(); !list->Eof(); list->Next()) {
        TqpSQLTokenList* item = list->CurrentList();
        // The collections hold the general list type, so each entry's own type decides how it is
        // written. Anything that is neither table nor select field falls back to its plain text.
        if (auto* t = dynamic_cast<TqpSQLTable*>(item))
            out << TableText(t);
        else if (auto* f = dynamic_cast<TqpSQLSelectField*>(item))
            out << FieldText(f);
        else
            out << item->AsString();
    }
    return out;
}

// The kinds of the tokens of a list, placeholders as "_", the end as "$",
// everything else as its text.
QString Tokens(TqpSQLTokenList* list)
{
    // Makes visible what AsString leaves out: places held for missing clauses and the end marks.
    // Blanks and line breaks are dropped, so the result does not depend on how the text was laid
    // out.
    QStringList out;
    for (list->First(); !list->Eof(); list->Next()) {
        TqpSQLTokenObj* t = list->CurrentToken();
        if (t->TokenType() == stPlaceHolder)
            out << "_";
        else if (t->TokenType() == stEnd)
            out << "$";
        else if (t->TokenType() == stSubStatementEnd)
            out << "#";
        else if (t->TokenType() != stDelimitier)
            out << t->TokenAsString();
    }
    return out.join(' ');
}

// One text with everything expected from it. An empty string for a clause means that the clause is
// there but has no text, not that its pointer is null.
struct ClauseCase {
    const char* sql;
    TSelectStatementType type;
    QStringList fields;
    QStringList tables;
    QStringList joins;
    const char* where;
    const char* groupBy;
    const char* having;
    const char* orderBy;
};

}  // namespace

// Each case is compared clause by clause and then as a whole. A clause followed by another keeps
// the line break or blank before the next keyword, so "GROUP BY A HAVING" gives "A\r\n" while the
// last clause ends at its own last token. Some WHERE texts stay bare because nothing follows them.
TEST_F(SelectStatement, ClausesOfTheText)
{
    const ClauseCase cases[] = {
        {"SELECT A FROM T", sstSelectAll, {"A"}, {"T"}, {}, "", "", "", ""},
        {"SELECT DISTINCT A, B FROM T", sstSelectDistinct, {"A", "B"}, {"T"}, {}, "", "", "", ""},
        {"SELECT ALL A FROM T", sstSelectAll, {"A"}, {"T"}, {}, "", "", "", ""},
        {"select t.a as x, b y, 'k' \"z\" from dbo.t t",
         sstSelectAll,
         {"t.a AS x", "b AS y", "expr('k' ) AS \"z\""},
         {"dbo.t t"},
         {},
         "",
         "",
         "",
         ""},
        {"SELECT T.*, COUNT(*) N FROM A, S.B C, D AS E",
         sstSelectAll,
         {"T.*", "expr(COUNT(*) ) AS N"},
         {"A", "S.B C", "D E"},
         {},
         "",
         "",
         "",
         ""},
        {"SELECT A + B X FROM T WHERE A = 1 AND B IN (1, 2)",
         sstSelectAll,
         {"expr(A + B ) AS X"},
         {"T"},
         {},
         "A = 1 AND B IN (1, 2)",
         "",
         "",
         ""},
        {"SELECT A, SUM(B) FROM T GROUP BY A HAVING SUM(B) > 10 ORDER BY A DESC NULLS LAST, 2",
         sstSelectAll,
         {"A", "expr(SUM(B)\r\n)"},
         {"T"},
         {},
         "",
         "A\r\n",
         "SUM(B) > 10\r\n",
         "A DESC NULLS LAST, 2"},
        {"SELECT A FROM T1 INNER JOIN T2 ON T1.X = T2.X LEFT JOIN T3 Z ON Z.Y = T1.Y WHERE T1.C = 1",
         sstSelectAll,
         {"A"},
         {"T1"},
         {"INNER T2 ON T1.X = T2.X\r\n", "LEFT T3 Z ON Z.Y = T1.Y\r\n"},
         "T1.C = 1",
         "",
         "",
         ""},
        {"SELECT A FROM T RIGHT OUTER JOIN U ON U.A = T.A FULL JOIN V ON 1 = 1 ORDER BY A",
         sstSelectAll,
         {"A"},
         {"T"},
         {"RIGHT U ON U.A = T.A ", "FULL V ON 1 = 1\r\n"},
         "",
         "",
         "",
         "A"},
        {"SELECT A FROM T LEFT JOIN U ON U.A = T.A AND U.K IN ('p', 'u') WHERE U.B = 1",
         sstSelectAll,
         {"A"},
         {"T"},
         {"LEFT U ON U.A = T.A AND U.K IN ('p', 'u')\r\n"},
         "U.B = 1",
         "",
         "",
         ""},
        {"SELECT A FROM T WITH (NOLOCK) WHERE A = :P", sstSelectAll, {"A"}, {"T"}, {}, "A = :P", "", "", ""},
        // A sub-select after FROM is one token, which the FROM list passes
        // over; its alias reads as the table.
        // A sub-select the scanner reads as one token is the table; X is its alias.
        {"SELECT X.A FROM (SELECT A FROM T) X, U",
         sstSelectAll,
         {"X.A"},
         {"sub() X", "U"},
         {},
         "",
         "",
         "",
         ""},
        // Quoted names never count as clause keywords.
        {"SELECT \"WHERE\", \"FROM\" FROM \"ORDER\"",
         sstSelectAll,
         {"\"WHERE\"", "\"FROM\""},
         {"\"ORDER\""},
         {},
         "",
         "",
         "",
         ""},
    };
    for (const ClauseCase& c : cases) {
        SCOPED_TRACE(c.sql);
        TqpSelectSQLStatement* stm = Parse(QString::fromUtf8(c.sql));
        ASSERT_NE(stm, nullptr);
        // A clause the statement could not place would leave a code other than 0 here, even if the
        // pieces compared below happened to match.
        EXPECT_EQ(stm->StatusCode(), 0);
        EXPECT_EQ(stm->StatementState(), sssStatementComplete);
        EXPECT_EQ(stm->SelectType(), c.type);
        EXPECT_EQ(Fields(stm->StatementFields()), c.fields);
        EXPECT_EQ(Tables(stm->StatementTables()), c.tables);
        EXPECT_EQ(Joins(stm->JoinCaluses()), c.joins);
        // All four clauses exist whether or not the text has them, which lets callers read or set
        // a clause without asking first.
        ASSERT_NE(stm->WhereClause(), nullptr);
        ASSERT_NE(stm->GroupByClause(), nullptr);
        ASSERT_NE(stm->HavingClause(), nullptr);
        ASSERT_NE(stm->OrderByClause(), nullptr);
        EXPECT_EQ(stm->WhereClause()->AsString(), QString::fromUtf8(c.where));
        EXPECT_EQ(stm->GroupByClause()->AsString(), QString::fromUtf8(c.groupBy));
        EXPECT_EQ(stm->HavingClause()->AsString(), QString::fromUtf8(c.having));
        EXPECT_EQ(stm->OrderByClause()->AsString(), QString::fromUtf8(c.orderBy));
        EXPECT_EQ(stm->NextUnionPart(), nullptr);
        // Compared with the parser's text and not with the case, because SetText has already
        // broken the lines.
        EXPECT_EQ(stm->AsString(), parser.Text());
        // Each part that was opened during the parse must have been closed again by its end.
        EXPECT_EQ(stm->PartStackCount(), 0);
    }
}

// The four placeholders stand for WHERE, GROUP BY, HAVING and ORDER BY, in that order. With "GROUP
// BY A" in the text, one stands before GROUP for the missing WHERE and two after A for HAVING and
// ORDER BY. A semicolon comes after them, so a clause set later still lands inside the statement.
TEST_F(SelectStatement, MissingClausesStandEmptyOnPlaceholdersBeforeTheNextKeyword)
{
    struct Case {
        const char* sql;
        const char* tokens;
    };
    const Case cases[] = {
        {"SELECT A FROM T", "SELECT A FROM T _ _ _ _ $"},
        {"SELECT A FROM T;", "SELECT A FROM T _ _ _ _ ; $"},
        {"SELECT A FROM T WHERE B = 1", "SELECT A FROM T WHERE B = 1 _ _ _ $"},
        {"SELECT A FROM T GROUP BY A", "SELECT A FROM T _ GROUP BY A _ _ $"},
        // A finished ORDER BY item keeps a placeholder for NULLS FIRST/LAST.
        {"SELECT A FROM T ORDER BY A", "SELECT A FROM T _ _ _ ORDER BY A _ $"},
        {"SELECT A FROM T JOIN U ON U.A = T.A GROUP BY A HAVING COUNT(*) > 1",
         "SELECT A FROM T JOIN U ON U . A = T . A _ GROUP BY A HAVING COUNT ( * ) > 1 _ $"},
        {"SELECT A FROM T UNION SELECT B FROM U", "SELECT A FROM T _ _ _ _ UNION SELECT B FROM U _ _ _ _ $"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        TqpSelectSQLStatement* stm = Parse(c.sql);
        ASSERT_NE(stm, nullptr);
        // CurrentSQL is the editable token chain, so placeholders show here, whereas the two texts
        // compared below do not contain them.
        EXPECT_EQ(Tokens(stm->CurrentSQL()), c.tokens);
        EXPECT_EQ(stm->AsString(), parser.Text());
        EXPECT_EQ(stm->OriginalSQL()->AsString(), parser.Text());
        // The join list is made on demand: reading it gives an empty list.
        if (!QString(c.sql).contains("JOIN")) {
            // Only texts without a join can be held to an empty list; the guard keeps the JOIN
            // case out.
            EXPECT_EQ(stm->JoinCaluses()->Count(), 0);
        }
    }
}

// Each case parses afresh, makes one edit and compares the whole text. A clause put on a
// placeholder brings its keyword and a blank on both sides: "FROM T" becomes "FROM T WHERE X = 1
// ". The argument may start with the keyword or leave it out.
TEST_F(SelectStatement, ClausesSetThroughAsStringLandInTheirPlace)
{
    using Edit = void (*)(TqpSelectSQLStatement*);
    // The edit is a plain function pointer, so the lambdas in the table must not capture anything.
    struct Case {
        const char* sql;
        Edit edit;
        QString expected;
    };
    const Case cases[] = {
        {"SELECT A FROM T", [](TqpSelectSQLStatement* s) { s->WhereClause()->SetAsString("X = 1"); },
         "SELECT A" + CRLF + "FROM T WHERE X = 1 "},
        {"SELECT A FROM T", [](TqpSelectSQLStatement* s) { s->GroupByClause()->SetAsString("A"); },
         "SELECT A" + CRLF + "FROM T GROUP BY A "},
        {"SELECT A FROM T",
         [](TqpSelectSQLStatement* s) { s->HavingClause()->SetAsString("HAVING COUNT(*) > 1"); },
         "SELECT A" + CRLF + "FROM T HAVING COUNT(*) > 1 "},
        {"SELECT A FROM T ORDER BY A",
         [](TqpSelectSQLStatement* s) { s->WhereClause()->SetAsString("B IN (1, 2) AND F(C, D) = 0"); },
         "SELECT A" + CRLF + "FROM T" + CRLF + "WHERE B IN (1, 2) AND F(C, D) = 0 ORDER BY A"},
        {"SELECT A FROM T",
         [](TqpSelectSQLStatement* s) { s->OrderByClause()->SetAsString("order by A desc"); },
         "SELECT A" + CRLF + "FROM T ORDER BY A DESC "},
        {"SELECT A FROM T",
         [](TqpSelectSQLStatement* s) {
             // ORDER BY is set first although it comes later in the text. WHERE still lands before
             // it because each clause has its own placeholder; the two blanks between them are the
             // one ending WHERE and the one opening ORDER BY.
             s->OrderByClause()->SetAsString("A");
             s->WhereClause()->SetAsString("B = 2");
         },
         "SELECT A" + CRLF + "FROM T WHERE B = 2  ORDER BY A "},
        {"SELECT A FROM T WHERE B = 2",
         [](TqpSelectSQLStatement* s) { s->WhereClause()->SetAsString("C = 3"); },
         "SELECT A" + CRLF + "FROM T" + CRLF + "WHERE C = 3 "},
        {"SELECT A FROM T UNION SELECT B FROM U",
         [](TqpSelectSQLStatement* s) {
             // Each branch holds its own WHERE, so the first condition must go before UNION and
             // the second to the end of the text.
             s->WhereClause()->SetAsString("X = 1");
             s->NextUnionPart()->WhereClause()->SetAsString("Y = 2");
         },
         "SELECT A" + CRLF + "FROM T WHERE X = 1 UNION SELECT B" + CRLF + "FROM U WHERE Y = 2 "},
        {"SELECT T.A, B FROM S.T",
         [](TqpSelectSQLStatement* s) {
             s->StatementFields()->First();
             static_cast<TqpSQLSelectField*>(s->StatementFields()->CurrentList())->SetFieldAlias("K");
             s->StatementTables()->First();
             auto* t = static_cast<TqpSQLTable*>(s->StatementTables()->CurrentList());
             // Clearing the prefix turns "S.T" into "T" with no period left, and the alias is then
             // inserted behind the name that remains.
             t->SetTablePrefix("");
             t->SetTableAlias("X");
         },
         "SELECT T.A K, B" + CRLF + "FROM T X"},
        // The last item of a clause carries the line break before the next
        // keyword: an alias goes before it and removing one leaves it.
        {"SELECT A, T.B FROM T WHERE C = 1",
         [](TqpSelectSQLStatement* s) {
             // T.B is the last field and T the last table, the two places where a line break
             // follows before FROM and WHERE.
             s->StatementFields()->Last();
             static_cast<TqpSQLSelectField*>(s->StatementFields()->CurrentList())->SetFieldAlias("K");
             s->StatementTables()->Last();
             static_cast<TqpSQLTable*>(s->StatementTables()->CurrentList())->SetTableAlias("X");
         },
         "SELECT A, T.B K" + CRLF + "FROM T X" + CRLF + "WHERE C = 1"},
        {"SELECT A, T.B AS K FROM S.T AS X WHERE C = 1",
         [](TqpSelectSQLStatement* s) {
             // Both aliases were read with AS, so the word has to go with them while the line
             // break stays.
             s->StatementFields()->Last();
             static_cast<TqpSQLSelectField*>(s->StatementFields()->CurrentList())->SetFieldAlias("");
             s->StatementTables()->Last();
             static_cast<TqpSQLTable*>(s->StatementTables()->CurrentList())->SetTableAlias("");
         },
         "SELECT A, T.B" + CRLF + "FROM S.T" + CRLF + "WHERE C = 1"},
        {"SELECT A K FROM T X ORDER BY A",
         [](TqpSelectSQLStatement* s) {
             // Here the field's alias is replaced and the table's is removed, both next to a line
             // break, so the two kinds of edit are seen side by side.
             s->StatementFields()->First();
             static_cast<TqpSQLSelectField*>(s->StatementFields()->CurrentList())->SetFieldAlias("L");
             s->StatementTables()->First();
             static_cast<TqpSQLTable*>(s->StatementTables()->CurrentList())->SetTableAlias("");
         },
         "SELECT A L" + CRLF + "FROM T" + CRLF + "ORDER BY A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        TqpSelectSQLStatement* stm = Parse(c.sql);
        ASSERT_NE(stm, nullptr);
        // Runs once per parse, as the expected text describes the first edit of an unchanged
        // statement.
        c.edit(stm);
        EXPECT_EQ(stm->AsString(), c.expected);
        // What was read stays as read.
        EXPECT_EQ(stm->OriginalSQL()->AsString(), parser.Text());
    }
}

// First the items are compared with what the text says, then the middle one is edited, so that a
// setter reaching too far would show in a neighbour.
TEST_F(SelectStatement, OrderByItemsReadAndSetInPlace)
{
    TqpSelectSQLStatement* stm = Parse("SELECT A, B FROM T ORDER BY A DESC NULLS FIRST, B, 2 ASC NULLS LAST");
    ASSERT_NE(stm, nullptr);
    TqpSQLOrderByList* order = stm->OrderByClause();
    // Stops the test on any other count, since the loop below uses the item's position as an index
    // into an array of three.
    ASSERT_EQ(order->Count(), 3);
    struct Item {
        TqpSecondaryFieldReferenceType type;
        QString field;
        bool ascending;
        TqpOrderByNullHandling nulls;
    };
    const Item items[] = {
        {sfrField, "A", false, onhNullsFirst},
        {sfrField, "B", true, onhNotSpecified},
        {sfrFieldNumber, "", true, onhNullLast},
    };
    int i = 0;
    for (order->First(); !order->Eof(); order->Next(), ++i) {
        SCOPED_TRACE(i);
        auto* item = static_cast<TqpSQLOrderByReference*>(order->CurrentList());
        EXPECT_EQ(item->ReferenceType(), items[i].type);
        // An item given by number has no order field; the empty string stands for that null
        // pointer, as in the third expected item.
        EXPECT_EQ(item->OrderField() ? item->OrderField()->FieldName() : QString(), items[i].field);
        EXPECT_EQ(item->OrderedAscending(), items[i].ascending);
        EXPECT_EQ(item->NullHandling(), items[i].nulls);
    }
    // The loop has left the cursor at the end. First and then Next bring it to the second item, B.
    order->First();
    order->Next();
    auto* b = static_cast<TqpSQLOrderByReference*>(order->CurrentList());
    b->SetOrderedAscending(false);
    // The NULLS phrase must follow the direction word set just before it, giving "B DESC NULLS
    // LAST".
    b->SetNullHandling(onhNullLast);
    EXPECT_EQ(stm->AsString(), "SELECT A, B" + CRLF + "FROM T" + CRLF +
                                   "ORDER BY A DESC NULLS FIRST, B DESC NULLS LAST, 2 ASC NULLS LAST");
    // Undoing both edits does not restore the text as read: B had no direction word at first and
    // now has ASC. The meaning is the same, the text is not.
    b->SetNullHandling(onhNotSpecified);
    b->SetOrderedAscending(true);
    EXPECT_EQ(stm->AsString(), "SELECT A, B" + CRLF + "FROM T" + CRLF +
                                   "ORDER BY A DESC NULLS FIRST, B ASC, 2 ASC NULLS LAST");
}

// The branches form a chain: each one is owned by the select before it, not all by the first. An
// ORDER BY at the end is read by the last branch, so the first two report an empty one.
TEST_F(SelectStatement, UnionBranchesAreOwnedSelectsListedWithTheirOwners)
{
    TqpSelectSQLStatement* stm =
        Parse("SELECT A FROM T UNION ALL SELECT B FROM U X UNION SELECT C FROM V ORDER BY 1");
    ASSERT_NE(stm, nullptr);
    TqpSelectSQLStatement* second = stm->NextUnionPart();
    ASSERT_NE(second, nullptr);
    TqpSelectSQLStatement* third = second->NextUnionPart();
    ASSERT_NE(third, nullptr);
    // The chain ends in a null pointer, which is what a walk over the branches can stop at.
    EXPECT_EQ(third->NextUnionPart(), nullptr);
    EXPECT_EQ(second->OwnerStm(), stm);
    EXPECT_EQ(third->OwnerStm(), second);

    struct Level {
        TqpSelectSQLStatement* stm;
        QStringList fields;
        QStringList tables;
        // Holds the select's own tables followed by those of the branches after it: T, "U X" and V
        // for the first, only V for the last. Entries travel up to the owners and not down.
        QStringList allTables;
        QString orderBy;
    };
    const Level levels[] = {
        {stm, {"A"}, {"T"}, {"T", "U X", "V"}, ""},
        {second, {"B"}, {"U X"}, {"U X", "V"}, ""},
        {third, {"C"}, {"V"}, {"V"}, "1"},
    };
    for (const Level& l : levels) {
        SCOPED_TRACE(l.fields.join(',').toStdString());
        EXPECT_EQ(l.stm->StatusCode(), 0);
        EXPECT_EQ(l.stm->StatementState(), sssStatementComplete);
        EXPECT_EQ(Fields(l.stm->StatementFields()), l.fields);
        EXPECT_EQ(Tables(l.stm->StatementTables()), l.tables);
        // Compared next to the statement's own table list, which must not take in tables of
        // another branch.
        EXPECT_EQ(Collected(l.stm->AllTables()), l.allTables);
        EXPECT_EQ(l.stm->OrderByClause()->AsString(), l.orderBy);
        EXPECT_EQ(l.stm->WhereClause()->AsString(), "");
    }
    // The fields are gathered in the same way, so the top statement lists all three in text order.
    EXPECT_EQ(Collected(stm->AllFields()), QStringList({"A", "B", "C"}));
    // The top statement's text covers its branches too, as they share one chain of tokens.
    EXPECT_EQ(stm->AsString(), parser.Text());
}

// Each branch reads its own ALL or DISTINCT; a branch's text starts at the
// UNION keyword that opened it and runs to the end of the statement.
TEST_F(SelectStatement, UnionBranchesReadTheirOwnSelectTypeAndStartAtTheirKeyword)
{
    // types has one entry more than texts, because the top statement's text is compared separately
    // with the parser's.
    struct Case {
        const char* sql;
        QList<TSelectStatementType> types;  // top statement first
        QStringList texts;                  // of the branches after the first
    };
    const Case cases[] = {
        {"SELECT A FROM T UNION SELECT B FROM U",
         {sstSelectAll, sstSelectAll},
         {"UNION SELECT B" + CRLF + "FROM U"}},
        {"SELECT DISTINCT A FROM T UNION ALL SELECT B FROM U",
         {sstSelectDistinct, sstSelectAll},
         {"UNION ALL SELECT B" + CRLF + "FROM U"}},
        {"SELECT A FROM T UNION ALL SELECT DISTINCT B FROM U UNION SELECT ALL C FROM V;",
         {sstSelectAll, sstSelectDistinct, sstSelectAll},
         {"UNION ALL SELECT DISTINCT B" + CRLF + "FROM U UNION SELECT ALL C" + CRLF + "FROM V;",
          "UNION SELECT ALL C" + CRLF + "FROM V;"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        TqpSelectSQLStatement* stm = Parse(c.sql);
        ASSERT_NE(stm, nullptr);
        QList<TSelectStatementType> types;
        QStringList texts;
        // Follows the links until there is none, so the length of the lists also checks how many
        // branches were read.
        for (TqpSelectSQLStatement* s = stm; s; s = s->NextUnionPart()) {
            EXPECT_EQ(s->StatusCode(), 0);
            types << s->SelectType();
            // Text of a branch includes the branches after it: with three selects the second text
            // contains the third, and the third stands alone.
            if (s != stm)
                texts << s->AsString();
        }
        EXPECT_EQ(types, c.types);
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(stm->AsString(), parser.Text());
    }
}

// CASE is kept from the SELECT list; AS reaches it and ends the value, so
// that a column before it keeps its own name.
TEST_F(SelectStatement, CaseDoesNotReachTheSelectListAndAsEndsTheValue)
{
    // Two items are needed here: a value that ends wrongly at AS would show in the name or alias
    // of the column behind it.
    TqpSelectSQLStatement* stm = Parse("SELECT CASE WHEN A = 1 THEN 'x' ELSE 'y' END AS K, B AS L FROM T");
    ASSERT_NE(stm, nullptr);
    // First and Next lead to the second item, B; its own name, empty prefix and alias L show that
    // nothing of the CASE got into it.
    stm->StatementFields()->First();
    stm->StatementFields()->Next();
    auto* b = static_cast<TqpSQLSelectField*>(stm->StatementFields()->CurrentList());
    EXPECT_EQ(b->FieldName(), "B");
    EXPECT_EQ(b->FieldPrefix(), "");
    EXPECT_EQ(b->FieldAlias(), "L");
    // The normalisation has put the CASE in parentheses.
    EXPECT_EQ(parser.Text(),
              "SELECT  (CASE WHEN A = 1 THEN 'x' ELSE 'y' END)  AS K, B AS L" + CRLF + "FROM T");
    // The expression keeps the blanks added around the parentheses, which is why two stand before
    // the helper's closing one.
    EXPECT_EQ(Fields(stm->StatementFields()),
              QStringList({"expr((CASE WHEN A = 1 THEN 'x' ELSE 'y' END)  ) AS K", "B AS L"}));
    EXPECT_EQ(stm->AsString(), parser.Text());
}

// Clauses must come in the order WHERE, GROUP BY, HAVING, ORDER BY, with joins before them. In
// "ORDER BY A WHERE B = 1" the state has reached ORDER BY and cannot go back, so WHERE raises the
// code and the state stays where it was. A SELECT without FROM ends complete but with the same
// code, and so does a second statement after the semicolon.
TEST_F(SelectStatement, ClausesOutOfOrderAndSelectWithoutFromRaiseTheStatusCode)
{
    struct Case {
        const char* sql;
        TSelectStatementState state;  // where the statement stopped
    };
    const Case cases[] = {
        {"SELECT 1", sssStatementComplete},
        {"SELECT A FROM T ORDER BY A WHERE B = 1", sssOrderBy},
        {"SELECT A FROM T WHERE B = 1 JOIN U ON U.A = T.A", sssWhereClause},
        {"SELECT A FROM T GROUP BY A WHERE B = 1", sssGroupBy},
        {"SELECT A FROM T ORDER BY A GROUP BY A", sssOrderBy},
        {"SELECT A FROM T; SELECT B FROM U", sssStatementComplete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        parser.SetText(c.sql);
        // Starts empty, so a text that parses without an exception fails the comparison with the
        // expected message.
        QString message;
        try {
            // Reset stands inside the try block because it belongs to the reading and may meet the
            // error as well.
            parser.Reset();
            while (parser.TokenType() != stEnd)
                parser.NextToken();
        } catch (const Exception& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, "Statement status code is 257");
        // The rest of the text is still recorded, without being parsed.
        EXPECT_NO_THROW({
            while (parser.TokenType() != stEnd)
                parser.NextToken();
        });
        // The statement can still be fetched after the exception and keeps its code, its state and
        // all of its text.
        auto* stm = dynamic_cast<TqpSelectSQLStatement*>(parser.CurrentStatement());
        ASSERT_NE(stm, nullptr);
        EXPECT_EQ(stm->StatusCode(), 257);
        // Shows the last state that was reached, not the one asked for by the clause that was
        // refused.
        EXPECT_EQ(stm->StatementState(), c.state);
        EXPECT_EQ(stm->AsString(), parser.Text());
    }
}

// SQL that PostgreSQL reads and the parser once refused: LEFT and RIGHT as
// functions, HAVING without GROUP BY, a table after a comma that follows a
// join clause. Each parses without a status code, renders unchanged and has
// its parts where they belong.
TEST_F(SelectStatement, FunctionsNamedLeftAndRightHavingAloneAndACommaAfterAJoinAreRead)
{
    // The expected texts are written without line breaks and compared in simplified form on both
    // sides, so a case shows only which tokens belong to which part.
    struct Case {
        const char* sql;
        QStringList fields;
        QStringList tables;
        QStringList joins;
        const char* where;
        const char* having;
    };
    // LEFT and RIGHT have two readings, told apart by what follows: before "(" they are functions,
    // before JOIN they open a join. The second case has both in one text, with RIGHT( inside the
    // predicate and RIGHT JOIN ending it. After a join, a comma opens an entry in the join list,
    // so V and W do not appear among the tables.
    const Case cases[] = {
        {"SELECT LEFT(NOM, 3) AS N, RIGHT(NOM, 2) FROM T WHERE LEFT(NOM, 1) = 'A' OR RIGHT(NOM, 1) = 'Z'",
         {"expr(LEFT(NOM, 3) ) AS N", "expr(RIGHT(NOM, 2) )"},
         {"T"},
         {},
         "LEFT(NOM, 1) = 'A' OR RIGHT(NOM, 1) = 'Z'",
         ""},
        {"SELECT A FROM T LEFT JOIN U ON LEFT(U.B, 2) = T.B AND RIGHT(U.C, 1) = 'x' RIGHT JOIN V ON V.A = T.A",
         {"A"},
         {"T"},
         {"LEFT U ON LEFT(U.B, 2) = T.B AND RIGHT(U.C, 1) = 'x' ", "RIGHT V ON V.A = T.A"},
         "",
         ""},
        {"SELECT COUNT(*) FROM T HAVING COUNT(*) > 1", {"expr(COUNT(*) )"}, {"T"}, {}, "", "COUNT(*) > 1"},
        {"SELECT COUNT(*) FROM T WHERE A = 1 HAVING COUNT(*) > 1 ORDER BY 1",
         {"expr(COUNT(*) )"},
         {"T"},
         {},
         "A = 1 ",
         "COUNT(*) > 1 "},
        {"SELECT COUNT(*) FROM T JOIN U ON U.A = T.A HAVING COUNT(*) > 1",
         {"expr(COUNT(*) )"},
         {"T"},
         {"INNER U ON U.A = T.A "},
         "",
         "COUNT(*) > 1"},
        {"SELECT A FROM T JOIN U ON U.A = T.A, V X, W WHERE X.B = 1",
         {"A"},
         {"T"},
         {"INNER U ON U.A = T.A", ", V X", ", W "},
         "X.B = 1",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        TqpSelectSQLStatement* stm = nullptr;
        // The assignment stands inside the macro, so an exception ends the test with the case
        // named instead of leaving stm unset for the lines below.
        ASSERT_NO_THROW(stm = Parse(c.sql));
        ASSERT_NE(stm, nullptr);
        EXPECT_EQ(stm->StatusCode(), 0);
        EXPECT_EQ(stm->AsString(), parser.Text());
        // Besides the statement matching the parser's text, the parser's text must match the input
        // apart from blanks, so no word was added or lost on the way.
        EXPECT_EQ(parser.Text().simplified(), QString(c.sql).simplified());
        // The normalisation's line breaks aside.
        auto simple = [](QStringList l) {
            for (QString& s : l)
                s = s.simplified();
            return l;
        };
        EXPECT_EQ(simple(Fields(stm->StatementFields())), simple(c.fields));
        EXPECT_EQ(simple(Tables(stm->StatementTables())), simple(c.tables));
        EXPECT_EQ(simple(Joins(stm->JoinCaluses())), simple(c.joins));
        // A null clause and an empty one both compare as an empty string here; this test does not
        // tell them apart.
        EXPECT_EQ(stm->WhereClause() ? stm->WhereClause()->AsString().simplified() : QString(),
                  QString(c.where).simplified());
        EXPECT_EQ(stm->HavingClause() ? stm->HavingClause()->AsString().simplified() : QString(),
                  QString(c.having).simplified());
    }
}

// A new statement stands at sssNone and cannot jump to the FROM list. The setter throws nothing
// itself: it records code 257 and leaves the state alone, unlike a parse, where the same code ends
// in an exception.
TEST_F(SelectStatement, StateChangesFollowTheOrderOfClauses)
{
    // The cast gives the null pointer a type and so picks the constructor that takes a parser. No
    // parser is needed, as only the state is moved.
    TqpSelectSQLStatement stm(static_cast<TqpAdvancedSQLParser*>(nullptr));
    stm.SetStatementState(sssFromList);
    EXPECT_EQ(stm.StatusCode(), 257);
    EXPECT_EQ(stm.StatementState(), sssNone);
    EXPECT_EQ(SelectStatementStateName(sssHavingClause), "sssHavingClause");
}

// A comment between "(" and SELECT keeps the tokenizer from reading the
// sub-select as one token, so the parts read it as a statement of its own.
TEST_F(SelectStatement, SubSelectsReadAsOwnedStatements)
{
    // The sub-select's own parts are kept apart from the outer collections, so a case shows both
    // what the inner statement read and what reached its owner.
    struct Case {
        const char* sql;
        QString sub;  // the sub-select's text
        QStringList subFields;
        QStringList subTables;
        QStringList allTables;
        QStringList allFields;
    };
    // Order in the collections follows the reading. A sub-select in the select list puts its table
    // U before the outer T, while one that serves as a joined table is listed itself before the
    // table inside it. The fields of a sub-select follow the outer item that holds them.
    const Case cases[] = {
        {"SELECT A FROM T WHERE B IN (/* c */ SELECT C FROM U WHERE D = 1)",
         "SELECT C" + CRLF + "FROM U" + CRLF + "WHERE D = 1",
         {"C"},
         {"U"},
         {"T", "U"},
         {"A", "C"}},
        {"SELECT A FROM T WHERE EXISTS (/* c */ SELECT 1 FROM U WHERE U.X = T.X) AND B = 2",
         "SELECT 1" + CRLF + "FROM U" + CRLF + "WHERE U.X = T.X",
         {"expr(1" + CRLF + ")"},
         {"U"},
         {"T", "U"},
         {"A", "expr(1" + CRLF + ")"}},
        {"SELECT A, (/* c */ SELECT MAX(B) FROM U) M FROM T",
         "SELECT MAX(B)" + CRLF + "FROM U",
         {"expr(MAX(B)" + CRLF + ")"},
         {"U"},
         {"U", "T"},
         {"A", "expr((/* c */ SELECT MAX(B)" + CRLF + "FROM U) ) AS M", "expr(MAX(B)" + CRLF + ")"}},
        {"SELECT A FROM T JOIN (/* c */ SELECT B FROM U) X ON X.B = T.A",
         "SELECT B" + CRLF + "FROM U",
         {"B"},
         {"U"},
         {"T", "sub(SELECT B" + CRLF + "FROM U) X", "U"},
         {"A", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        TqpSelectSQLStatement* stm = Parse(c.sql);
        ASSERT_NE(stm, nullptr);
        EXPECT_EQ(stm->StatusCode(), 0);
        EXPECT_EQ(stm->AsString(), parser.Text());
        // Tables and fields of the sub-select also appear in the collections of the outer
        // statement, next to its own.
        EXPECT_EQ(Collected(stm->AllTables()), c.allTables);
        EXPECT_EQ(Collected(stm->AllFields()), c.allFields);
        // The one sub-statement: found through the part that holds it.
        TqpSelectSQLStatement* sub = nullptr;
        // Each table knows the statement it was read in. One that belongs to another statement
        // than stm must come from the sub-select, so the search works the same for WHERE, the
        // select list and a join.
        for (stm->AllTables()->First(); !stm->AllTables()->Eof(); stm->AllTables()->Next()) {
            auto* t = static_cast<TqpSQLTable*>(stm->AllTables()->CurrentList());
            if (t->OwnerStatement() != stm)
                sub = dynamic_cast<TqpSelectSQLStatement*>(t->OwnerStatement());
        }
        ASSERT_NE(sub, nullptr);
        // The statement found must hang directly on the outer one, as there is only one level
        // here.
        EXPECT_EQ(sub->OwnerStm(), stm);
        EXPECT_EQ(sub->StatusCode(), 0);
        EXPECT_EQ(sub->StatementState(), sssStatementComplete);
        EXPECT_EQ(Fields(sub->StatementFields()), c.subFields);
        EXPECT_EQ(Tables(sub->StatementTables()), c.subTables);
        // The sub-select ends at the marker its owner put before ")".
        EXPECT_EQ(sub->AsString(), c.sub);
        // The last sign is that of a closed sub-select and not "$", so the inner chain ends before
        // the parenthesis although the tokens go on behind it.
        EXPECT_EQ(Tokens(sub->CurrentSQL()).right(1), "#");
    }
}

// The condition has eleven parts: B, =, 1, OR, C, IN, the sub-select, AND, D, = and 2. The whole
// bracket counts as one part between its two operators, whatever it contains.
TEST_F(SelectStatement, TheSubSelectPieceOfAnExpression)
{
    TqpSelectSQLStatement* stm =
        Parse("SELECT A FROM T WHERE B = 1 OR C IN (/* c */ SELECT C FROM U) AND D = 2");
    ASSERT_NE(stm, nullptr);
    QList<TqpSQLExpressionPartType> kinds;
    TqpSQLExpressionSubselect* piece = nullptr;
    // The parts are linked to each other, so this walk uses no list cursor. The loop also picks
    // out the one part that holds a statement.
    for (TqpSQLExpressionPart* p = stm->WhereClause()->FirstSubPart(); p; p = p->NextExpressionPart()) {
        kinds << p->ExpressionType();
        if (auto* s = dynamic_cast<TqpSQLExpressionSubselect*>(p))
            piece = s;
    }
    EXPECT_EQ(kinds, QList<TqpSQLExpressionPartType>({eptFieldRef, eptOperator, eptConstant, eptOperator,
                                                      eptFieldRef, eptOperator, eptSubSelect, eptOperator,
                                                      eptFieldRef, eptOperator, eptConstant}));
    ASSERT_NE(piece, nullptr);
    // The part includes both parentheses and the comment, whereas the statement inside it starts
    // at SELECT.
    EXPECT_EQ(piece->AsString(), "(/* c */ SELECT C" + CRLF + "FROM U)");
    ASSERT_NE(dynamic_cast<TqpSelectSQLStatement*>(piece->SelectStm()), nullptr);
    // Editing the sub-select shows in the owner's text.
    static_cast<TqpSelectSQLStatement*>(piece->SelectStm())->WhereClause()->SetAsString("E = 3");
    // The new WHERE goes before the closing parenthesis, because the sub-select has its own
    // placeholders inside the shared chain of tokens.
    EXPECT_EQ(stm->AsString(), "SELECT A" + CRLF + "FROM T" + CRLF + "WHERE B = 1 OR C IN (/* c */ SELECT C" +
                                   CRLF + "FROM U WHERE E = 3 ) AND D = 2");
    // Replacing the clause that holds it frees the sub-select with its tokens.
    stm->WhereClause()->SetAsString("F = 4");
    // From here on neither piece nor the statement it held may be used; only the outer statement
    // is still there.
    EXPECT_EQ(stm->AsString(), "SELECT A" + CRLF + "FROM T" + CRLF + "WHERE F = 4 ");
    // The table U leaves the outer collection together with the sub-select, so no entry is left
    // pointing to a freed part.
    EXPECT_EQ(Collected(stm->AllTables()), QStringList({"T"}));
}

// Without the closing parenthesis, the end of the text has to close the inner statement as well as
// the outer one. The second case nests two of them, so one end closes three statements.
TEST_F(SelectStatement, AnUnclosedSubSelectEndsWithItsOwner)
{
    const char* const cases[] = {
        "SELECT A FROM T WHERE B IN (/* c */ SELECT C FROM U",
        "SELECT A FROM T WHERE B IN (/* c */ SELECT C FROM U WHERE D IN (/* d */ SELECT E FROM V",
        "SELECT A FROM T JOIN (/* c */ SELECT B FROM U",
    };
    for (const char* sql : cases) {
        SCOPED_TRACE(sql);
        try {
            TqpSelectSQLStatement* stm = Parse(sql);
            ASSERT_NE(stm, nullptr);
            // Nothing is supplied for the missing parenthesis; the text comes out as it was given.
            EXPECT_EQ(stm->AsString(), parser.Text());
        } catch (const Exception& e) {
            // Turns an exception into a failure of this case only, so the remaining texts are
            // still tried.
            ADD_FAILURE() << e.Message().toStdString();
        }
    }
}

// An escape such as {IF MSSQL} may stand between a table and the next clause. It is neither alias
// nor table name: the lists show just T or U, while the statement's text still has every word of
// it.
TEST_F(SelectStatement, FireDacEscapesAreKeptInTheTextAndPassedOverByTables)
{
    struct Case {
        const char* sql;
        QStringList fields;
        QStringList tables;
        QStringList joins;
        // For a condition the braces stay in the text, as in "D > {d '2020-01-01'}", so a date
        // escape is not cut out of the WHERE clause.
        const char* where;
    };
    const Case cases[] = {
        {"SELECT A FROM T {IF MSSQL} WITH (NOLOCK) {FI} WHERE A = 1", {"A"}, {"T"}, {}, "A = 1"},
        {"SELECT A FROM T JOIN U {IF MSSQL} WITH (NOLOCK) {FI} ON U.A = T.A",
         {"A"},
         {"T"},
         {"INNER U ON U.A = T.A"},
         ""},
        // Other braces are no escapes: "{" is a token of its own, kept.
        {"SELECT {fn UCASE(A)} U FROM T", {}, {"T"}, {}, ""},
        {"SELECT A FROM T WHERE D > {d '2020-01-01'}", {"A"}, {"T"}, {}, "D > {d '2020-01-01'}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        TqpSelectSQLStatement* stm = Parse(c.sql);
        ASSERT_NE(stm, nullptr);
        // An empty list here means that the fields are not compared, as in the case with {fn ...};
        // it does not claim that none were read.
        if (!c.fields.isEmpty()) {
            EXPECT_EQ(Fields(stm->StatementFields()), c.fields);
        }
        EXPECT_EQ(Tables(stm->StatementTables()), c.tables);
        EXPECT_EQ(Joins(stm->JoinCaluses()), c.joins);
        EXPECT_EQ(stm->WhereClause()->AsString(), c.where);
        EXPECT_EQ(stm->AsString(), parser.Text());
    }
}

namespace {

// A SELECT class of the test's own, registered in place of the default one.
class TracingSelect : public TqpSelectSQLStatement {
public:
    using TqpSelectSQLStatement::TqpSelectSQLStatement;
};

// Not able to make sub-statements.
class PlainStatement : public TqpCustomSQLStatement {
public:
    using TqpCustomSQLStatement::TqpCustomSQLStatement;
    // Says SELECT although the class reads no clauses, so the kind of statement alone does not
    // tell whether it can serve as a sub-statement.
    TSQLStatementType StatementType() const override { return sstSelect; }
};

}  // namespace

// Sub-selects are created through the same registry as the top statement, so a class registered
// for SELECT is used at both levels. The steps build on each other: the default class, then one
// that can be owned, then one that cannot.
TEST_F(SelectStatement, SubStatementsComeFromTheClassRegisteredForSelect)
{
    // The keyword is looked up in lower case and still found, so its case does not matter.
    EXPECT_EQ(TqpAdvancedSQLParser::GetStatementClassForToken("select"),
              qpStatementClass<TqpSelectSQLStatement>());
    // The registered object must also offer the owned form, since that is what the creation of a
    // sub-statement asks for.
    EXPECT_NE(dynamic_cast<const TqpOwnedStatementClassRef*>(qpStatementClass<TqpSelectSQLStatement>()),
              nullptr);
    EXPECT_EQ(qpStatementClass<TqpSelectSQLStatement>()->ClassName(), "TqpSelectSQLStatement");

    // Static, so the address given to the registry stays good after the test has ended.
    static const qp_detail::OwnedStatementClassRef<TracingSelect> tracing(typeid(TracingSelect).name());
    // Registering a known keyword again replaces its class, as the type of the statement parsed
    // next shows.
    TqpAdvancedSQLParser::AddStatementClass("SELECT", &tracing);
    TqpSelectSQLStatement* stm = Parse("SELECT A FROM T WHERE B IN (/* c */ SELECT C FROM U)");
    ASSERT_NE(dynamic_cast<TracingSelect*>(stm), nullptr);
    // The sub-select is the last part of "B IN (...)", so no walk over the parts is needed.
    TqpSQLExpressionPart* last = stm->WhereClause()->LastSubPart();
    auto* piece = dynamic_cast<TqpSQLExpressionSubselect*>(last);
    ASSERT_NE(piece, nullptr);
    // The inner statement is a TracingSelect although nothing in that class asks for it; the type
    // comes from the registry alone.
    EXPECT_NE(dynamic_cast<TracingSelect*>(piece->SelectStm()), nullptr);

    // From here SELECT leads to a class without an owned form, which is enough for a plain parse.
    TqpAdvancedSQLParser::AddStatementClass("SELECT", qpStatementClass<PlainStatement>());
    parser.SetText("SELECT A FROM T WHERE B IN (/* c */ SELECT C FROM U)");
    QString message;
    try {
        parser.Reset();
        while (parser.TokenType() != stEnd)
            parser.NextToken();
    } catch (const Exception& e) {
        message = e.Message();
    }
    // The statement itself is a PlainStatement, which reads nothing; a
    // sub-statement made by hand through the registry is refused.
    TqpCustomSQLStatement* plain = parser.CurrentStatement();
    // Checked before the pointer serves as owner in the calls below.
    ASSERT_NE(dynamic_cast<PlainStatement*>(plain), nullptr);
    EXPECT_EQ(message, "");
    try {
        // The registry finds PlainStatement, but it can only stand alone, so the call ends in an
        // exception that names the class.
        qpCreateOwnedStatement("SELECT", plain, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Statement class PlainStatement can not be created as a sub-statement");
    }
    // Called on the class itself, this does not go through the registry and so works while
    // PlainStatement is registered. The new statement takes its parser from the owner.
    auto owned = TqpSelectSQLStatement::CreateOwned(plain);
    EXPECT_EQ(owned->OwnerStm(), plain);
    EXPECT_EQ(owned->OwnerParser(), &parser);
}

// Each UNION branch is a select of its own and reports its own end: two UNION keywords make three
// notices. A final semicolon adds none, although the statement is closed there before the text
// ends.
TEST_F(SelectStatement, TheParserHearsOfEachSelectOnceWhenItCompletes)
{
    struct Case {
        const char* sql;
        int notices;  // the statement and each UNION branch once
    };
    const Case cases[] = {
        {"SELECT A FROM T", 1},
        {"SELECT A FROM T;", 1},
        {"SELECT A FROM T UNION SELECT B FROM U", 2},
        {"SELECT A FROM T UNION SELECT B FROM U UNION ALL SELECT C FROM V;", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        int notices = 0;
        // Set before the parse starts, as the notices come while it runs. The handler counts into
        // a variable of this loop pass and is replaced in the next one.
        parser.OnStatementComplete = [&notices](TqpAdvancedSQLParser*) { ++notices; };
        Parse(c.sql);
        EXPECT_EQ(notices, c.notices);
    }
    // The last handler refers to a counter that no longer exists, so it must not stay on the
    // parser.
    parser.OnStatementComplete = nullptr;
}

// Both refusals name the part parser and the token. In the first, the parenthesis opens a
// sub-select, which expects SELECT and gets U. In the second, the bracket has no comment in it and
// arrives as one token, which the joined table does not take.
TEST_F(SelectStatement, JoinsTheGrammarDoesNotReadAreRefusedWithTheParsersError)
{
    struct Case {
        const char* sql;
        QString message;
    };
    const Case cases[] = {
        // A parenthesised join: the table is read as a sub-select.
        {"SELECT A FROM T JOIN (U JOIN V ON V.A = U.A) ON U.A = T.A",
         "Statement part parser \"TqpSQLSelectReference\" does not accept token \"U\" in it's current state"},
        // A sub-select that the tokenizer gives as one token.
        {"SELECT A FROM T JOIN (SELECT B FROM U) X ON X.B = T.A",
         "Statement part parser \"TqpSQLTable\" does not accept token \"(SELECT B" + CRLF +
             "FROM U)\" in it's current state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        parser.SetText(c.sql);
        QString message;
        try {
            parser.Reset();
            while (parser.TokenType() != stEnd)
                parser.NextToken();
        } catch (const EqpSQLInvalidTokenEncountered& e) {
            message = e.Message();
        }
        // If the parse went through, the message would still be empty and this comparison would
        // fail.
        EXPECT_EQ(message, c.message);
    }
}

// The class follows from the first word in either case of letters. A word that is not registered,
// such as WITH, gets the class for unknown statements, which still keeps the whole text and
// reports no error code.
TEST_F(SelectStatement, TheFirstKeywordChoosesTheStatementClass)
{
    struct Case {
        const char* sql;
        const char* className;
        TSQLStatementType type;
    };
    const Case cases[] = {
        {"SELECT a FROM t", "TqpSelectSQLStatement", sstSelect},
        {"select a from t", "TqpSelectSQLStatement", sstSelect},
        {"UPDATE t SET a = 1", "TqpUpdateSQLStatement", sstUpdate},
        {"DELETE FROM t", "TqpDeleteSQLStatement", sstDelete},
        {"INSERT INTO t (a) VALUES (1)", "TqpInsertSQLStatement", sstInsert},
        {"WITH x AS (SELECT 1) SELECT * FROM x", "TqpUnkownSQLStatement", sstUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        parser.SetText(c.sql);
        parser.Reset();
        while (parser.TokenType() != stEnd)
            parser.NextToken();
        TqpCustomSQLStatement* stm = parser.CurrentStatement();
        // Compares the exact class of the object; a dynamic_cast would also accept a class derived
        // from the expected one.
        EXPECT_EQ(qp_detail::DemangledName(typeid(*stm).name()), c.className);
        EXPECT_EQ(stm->StatementType(), c.type);
        EXPECT_EQ(stm->StatusCode(), 0);
        EXPECT_EQ(stm->AsString(), parser.Text());
    }
    // A fresh registry holds the four classes, in this order, before any
    // registration of a caller.
    EXPECT_EQ(TqpAdvancedSQLParser::AddStatementClass("MERGE", qpStatementClass<TqpUnkownSQLStatement>()), 4);
}

// A text that starts with a comment is handed over to the SELECT statement at
// the keyword; the SELECT list and FROM list are made there.
TEST_F(SelectStatement, ALeadingCommentStaysInFrontOfTheSelect)
{
    // The statement does not begin with its keyword here, so the class can be chosen only after
    // the comment has been read. DISTINCT and an alias are included to show that nothing behind
    // the keyword is lost.
    TqpSelectSQLStatement* stm = Parse("/* lista */ SELECT DISTINCT A, B X FROM T WHERE B = 1");
    ASSERT_NE(stm, nullptr);
    // The comment read before the SELECT class took over is part of that statement's text.
    EXPECT_TRUE(stm->AsString().startsWith("/* lista */"));
    EXPECT_EQ(stm->AsString(), parser.Text());
    EXPECT_EQ(stm->SelectType(), sstSelectDistinct);
    EXPECT_EQ(Fields(stm->StatementFields()), QStringList({"A", "B AS X"}));
    EXPECT_EQ(Tables(stm->StatementTables()), QStringList({"T"}));
    EXPECT_EQ(stm->WhereClause()->AsString(), "B = 1");
    // Editing works as for a text without a comment: the clause is replaced at its place and ends
    // in a blank.
    stm->WhereClause()->SetAsString("C = 2");
    EXPECT_TRUE(stm->AsString().endsWith("WHERE C = 2 "));
}

// The texts are broken on purpose, and whether one is accepted is left open. Two outcomes count as
// right: the parse goes through and gives back its text, or the parser refuses with its own kind
// of exception. A failed internal check is the one result named as wrong.
TEST_F(SelectStatement, UnbalancedParenthesesInAJoinPredicateAreNoInternalError)
{
    const char* const cases[] = {
        "SELECT * FROM TTER JOIN U ON TH (NOLOCK{FI}A = T.SELECT * FROM TTER JOIN U A",
        "SELECT a.x, b FROM t2 a INNER JOIN t2COUNT(*)((1)ROU| BY  ON a.id = b.id WHERE a.x = 1 ORDER BY a.x",
        "SELECT * FROM T JOIN U ON F (A = B JOIN V",
        "SELECT * FROM T JOIN U ON (A = B JOIN V ON C = D",
        "SELECT * FROM T JOIN U ON F(A = B WHERE C = D",
    };
    for (const char* sql : cases) {
        SCOPED_TRACE(sql);
        parser.SetText(sql);
        try {
            parser.Reset();
            while (parser.TokenType() != stEnd)
                parser.NextToken();
            // Reached only when the text was accepted; it must then come out in full, open
            // parentheses included.
            EXPECT_EQ(parser.CurrentStatement()->AsString(), parser.Text());
        } catch (const EAssertionFailed& e) {
            ADD_FAILURE() << e.Message().toStdString();
        } catch (const EqpSQLParserException&) {
        }
    }
}

// Every column reference read stays listed once, in the order of the text;
// the reference a select item starts with is dropped when the item turns out
// to be a call.
TEST_F(SelectStatement, AllFieldReferencesListEachColumnOnceInTextOrder)
{
    // Each entry keeps the prefix with its period, so "T.B" is expected as "T.|B" and a bare name
    // starts with the bar.
    struct Case {
        const char* sql;
        QStringList refs;  // prefix|name of AllFieldReferences
    };
    // Names of calls are missing from the lists: "G(C, D) Y" gives C and D, neither G nor the
    // alias. Nested calls and the WHERE clause are covered too. The list holds occurrences and not
    // distinct names, so "F(A), F(A)" gives A twice.
    const Case cases[] = {
        {"SELECT A, T.B FROM T", {"|A", "T.|B"}},
        {"SELECT F(A) AS X, B FROM T", {"|A", "|B"}},
        {"SELECT A, F(B) AS X, G(C, D) Y, E FROM T", {"|A", "|B", "|C", "|D", "|E"}},
        {"SELECT COALESCE(MAX(T.A), 0) AS M FROM T WHERE T.B = 1", {"T.|A", "T.|B"}},
        {"SELECT F(A), F(A) FROM T", {"|A", "|A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        TqpSelectSQLStatement* stm = Parse(QString::fromLatin1(c.sql));
        ASSERT_NE(stm, nullptr);
        QStringList seen;
        TqpListOfSQLTokenLists* refs = stm->AllFieldReferences();
        // The list's order is compared as it stands, without sorting, so a reference entered too
        // late would show.
        for (refs->First(); !refs->Eof(); refs->Next()) {
            auto* ref = dynamic_cast<TqpSQLFieldReference*>(refs->CurrentList());
            // Every entry must be a column reference; another kind of part in this list ends the
            // test here.
            ASSERT_NE(ref, nullptr);
            seen << ref->FieldPrefix() + "|" + ref->FieldName();
        }
        EXPECT_EQ(seen, c.refs);
    }
}
