// The INSERT, UPDATE and DELETE statements as the parser builds them from a
// text: their target table (no alias allowed), the column, value and
// assignment lists, the SELECT of an INSERT, the WHERE clause present or
// left out (then an empty clause on a placeholder that can be set in
// place), the status codes of a wrong order, the completion notice and the
// visitor dispatch. Every statement that parses renders back to its
// normalised text, with the line breaks that normalisation puts before
// FROM and WHERE. Also run under AddressSanitizer: edits replace tokens in
// the statement's chain and the SELECT of an INSERT lives in that chain.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <type_traits>
#include <typeinfo>

#include "platform/core/SysUtils.h"
#include "sqlparser/qpDeleteStm.h"
#include "sqlparser/qpInsertStm.h"
#include "sqlparser/qpSelectStm.h"
#include "sqlparser/qpUpdateStm.h"
#include "sqlparser/ReadWhole.h"
#include "support/QtPrinters.h"

namespace {

// Runs INSERT, UPDATE and DELETE texts through the advanced parser and checks the statement object
// that results: its parts, state, status code and rendered text. The fixture sets up the shared
// class registry and one parser; Parse loads a text, reads it to stEnd and returns the current
// statement, which the tests do not delete and finish with before the next Parse. Reading tests
// compare AsString with the normalised input, which shows that no token was lost. Editing tests
// change a part and expect AsString to follow. Further tests cover states, notifications, visitors
// and default registration.
const QString CRLF = QStringLiteral("\r\n");

// Discards the registry, as every parser does when it goes.
void DiscardRegistry()
{
    // Looks unused, but its destruction at the closing brace is what empties the registry.
    TqpAdvancedSQLParser parser(nullptr, true);
}

// Gives each test a known registry and its own parser. The registry is reached through static
// functions and shared by the parsers of the process, so it is cleared before and after a test.
class Statements : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before the registrations: the parser destroyed inside it would otherwise take
        // them away again.
        DiscardRegistry();
        TqpAdvancedSQLParser::AddStatementClass("SELECT", qpStatementClass<TqpSelectSQLStatement>());
        TqpAdvancedSQLParser::AddStatementClass("UPDATE", qpStatementClass<TqpUpdateSQLStatement>());
        TqpAdvancedSQLParser::AddStatementClass("DELETE", qpStatementClass<TqpDeleteSQLStatement>());
        TqpAdvancedSQLParser::AddStatementClass("INSERT", qpStatementClass<TqpInsertSQLStatement>());
        parser = std::make_unique<TqpAdvancedSQLParser>(nullptr, true);
        // The callback writes to a member of the fixture, which is valid because TearDown destroys
        // the parser while the fixture still exists.
        parser->OnStatementComplete = [this](TqpAdvancedSQLParser*) { ++completions; };
    }
    void TearDown() override
    {
        // The fixture's parser goes first, so none is left in use when the registry is emptied for
        // the next test.
        parser.reset();
        DiscardRegistry();
    }

    // Returns null when the text produced a statement of another class, so callers check the
    // result before using it. Tests that mix statement kinds ask for the common base
    // TqpCustomSQLStatement.
    template <typename T>
    T* Parse(const QString& sql)
    {
        // Zeroed before SetText, so that the counter covers this text alone, including whatever is
        // read while it is being set.
        completions = 0;
        parser->SetText(sql);
        parser->Reset();
        // Reading has to go through to stEnd: a statement without a semicolon is completed by the
        // end of the text, and its final state and empty WHERE clause appear then.
        while (parser->TokenType() != stEnd)
            parser->NextToken();
        return dynamic_cast<T*>(parser->CurrentStatement());
    }

    // Each text stops with status 257 in the given state and renders back
    // as read.
    template <typename T, typename TState>
    void ExpectRefusedChange(std::initializer_list<std::pair<const char*, TState>> cases)
    {
        // The loop reuses the fixture's parser, so it also shows that a refused text does not
        // disturb the next one.
        for (const auto& [sql, state] : cases) {
            SCOPED_TRACE(sql);
            auto* stm = Parse<T>(sql);
            // A failed ASSERT leaves this helper, not the test that called it; the remaining texts
            // of the list are then skipped.
            ASSERT_NE(stm, nullptr);
            EXPECT_EQ(stm->StatusCode(), 257);
            // A refused change leaves the statement in the state it had when the wrong clause
            // arrived.
            EXPECT_EQ(stm->StatementState(), state);
            EXPECT_EQ(stm->AsString(), TqpBasicSQLParser::FixSQLtext(QString::fromUtf8(sql)));
        }
    }

    // Built in SetUp after the registrations and released in TearDown.
    std::unique_ptr<TqpAdvancedSQLParser> parser;
    // Counts OnStatementComplete calls since the last Parse.
    int completions = 0;
};

// Builds the expected text with the normaliser itself. A match therefore proves that the parser
// kept the tokens, not that the layout is right.
QString Normalised(const char* sql)
{
    return TqpBasicSQLParser::FixSQLtext(QString::fromUtf8(sql));
}

// The AsString of every item of a part list.
QStringList Items(TqpSQLStatementPartList* list)
{
    QStringList out;
    // An absent list gives the same empty result as a list without items, so a test that cares
    // about the difference has to check the pointer itself.
    if (!list)
        return out;
    // Walks the list with its own cursor and leaves it at the end; callers that go on to use the
    // list must call First again.
    for (list->First(); !list->Eof(); list->Next())
        out << list->CurrentList()->AsString();
    return out;
}

// "prefix|name" of every table a statement collected, its sub-statements'
// included.
QStringList Tables(TqpCustomSQLStatement* stm)
{
    QStringList out;
    TqpListOfSQLTokenLists* all = stm->AllTables();
    for (all->First(); !all->Eof(); all->Next()) {
        auto* table = dynamic_cast<TqpSQLTable*>(all->CurrentList());
        // TablePrefix includes its period, so "dbo.T" is written "dbo.|T" and a table without
        // prefix "|T". An entry that is not a table shows as "?" and fails the comparison instead
        // of crashing.
        out << (table ? table->TablePrefix() + "|" + table->TableName() : QStringLiteral("?"));
    }
    return out;
}

QString WhereText(TqpSQLWhereExpression* where)
{
    return where ? where->AsString() : QStringLiteral("<none>");
}

}  // namespace

// ---------------------------------------------------------------------------
// DELETE

TEST_F(Statements, DeleteReadsItsTableAndWhereClauseAndRendersTheNormalisedText)
{
    struct Case {
        const char* sql;
        QString rendered;
        QString table;  // prefix|name
        QString where;
    };
    // The first rows spell out the layout: a break before FROM and before WHERE, with "delete"
    // keeping its lower case while FROM is raised. The row ending in a semicolon shows that the
    // mark is no part of the condition.
    const Case cases[] = {
        {"DELETE FROM T", "DELETE" + CRLF + "FROM T", "|T", ""},
        {"delete from t", "delete" + CRLF + "FROM t", "|t", ""},
        {"DELETE FROM T WHERE X = 1", "DELETE" + CRLF + "FROM T" + CRLF + "WHERE X = 1", "|T", "X = 1"},
        {"DELETE FROM dbo.GN_EMPRE WHERE EMP_CODI = :EMP AND EMP_NOMB LIKE 'A%'", "", "dbo.|GN_EMPRE",
         "EMP_CODI = :EMP AND EMP_NOMB LIKE 'A%'"},
        {"DELETE FROM S.T WHERE A IN (1, 2) AND UPPER(B) = 'X';", "", "S.|T",
         "A IN (1, 2) AND UPPER(B) = 'X'"},
        {"DELETE FROM \"Quoted Table\"", "", "|\"Quoted Table\"", ""},
        // A comment counts as a blank before FROM.
        {"DELETE /* purge */ FROM T", "DELETE /* purge */" + CRLF + "FROM T", "|T", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        auto* stm = Parse<TqpDeleteSQLStatement>(c.sql);
        ASSERT_NE(stm, nullptr);
        EXPECT_EQ(stm->StatusCode(), 0);
        EXPECT_EQ(stm->StatementState(), dssStatementComplete);
        EXPECT_EQ(stm->StatementType(), sstDelete);
        EXPECT_EQ(stm->StatementTable()->TablePrefix() + "|" + stm->StatementTable()->TableName(), c.table);
        EXPECT_EQ(WhereText(stm->WhereClause()), c.where);
        EXPECT_EQ(stm->AsString(), c.rendered.isEmpty() ? Normalised(c.sql) : c.rendered);
        // The original SQL is the normalised text as well, not the text as typed.
        EXPECT_EQ(stm->OriginalSQL()->AsString(), Normalised(c.sql));
    }
}

TEST_F(Statements, DeleteWithoutFromOrWithAStrayTokenStopsWithAStatusCode)
{
    struct Case {
        const char* sql;
        int status;
    };
    // After DELETE a plain word other than FROM gives 257. A star, a number or a quoted name gives
    // 258, even if FROM follows later.
    const Case cases[] = {
        {"DELETE T", 257},
        {"DELETE T WHERE A = 1", 257},
        {"DELETE * FROM T", 258},
        {"DELETE 1 FROM T", 258},
        // A quoted name is no symbol, even when it spells FROM.
        {"DELETE \"T\" FROM T", 258},
        {"DELETE \"FROM\" T", 258},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        auto* stm = Parse<TqpDeleteSQLStatement>(c.sql);
        ASSERT_NE(stm, nullptr);
        EXPECT_EQ(stm->StatusCode(), c.status);
        EXPECT_EQ(stm->StatementState(), dssDeleteTable);
        // The table object exists from the start and just has no name yet, while the WHERE clause
        // stays null because the statement did not reach completion.
        EXPECT_EQ(stm->StatementTable()->TableName(), "");
        EXPECT_EQ(stm->WhereClause(), nullptr);
        // The rest of the text is still recorded.
        EXPECT_EQ(stm->AsString(), Normalised(c.sql));
    }
}

// ---------------------------------------------------------------------------
// UPDATE

TEST_F(Statements, UpdateReadsTableAssignmentsAndWhereClause)
{
    struct Case {
        const char* sql;
        QString table;  // prefix|name
        QStringList assignments;
        QString where;
    };
    // The break that normalisation puts before WHERE belongs to the last assignment, hence "B = 2"
    // followed by CRLF; without WHERE there is none. The comma in F(1, 2) does not split an
    // assignment. In the row with the semicolon, the blank after the last ")" still counts as part
    // of the condition.
    const Case cases[] = {
        {"UPDATE T SET A = 1, B = 2 WHERE C = 3", "|T", {"A = 1", "B = 2" + CRLF}, "C = 3"},
        {"UPDATE T SET A = 1", "|T", {"A = 1"}, ""},
        {"UPDATE dbo.GN_EMPRE SET EMP_NOMB = 'x', ACT_HORA = F(1, 2) WHERE EMP_CODI = :EMP",
         "dbo.|GN_EMPRE",
         {"EMP_NOMB = 'x'", "ACT_HORA = F(1, 2)" + CRLF},
         "EMP_CODI = :EMP"},
        {"UPDATE T SET A = A + 1, B = (C * 2) WHERE D IN (1, 2);",
         "|T",
         {"A = A + 1", "B = (C * 2)" + CRLF},
         "D IN (1, 2) "},
        {"update t set a = 1 where b = 2", "|t", {"a = 1" + CRLF}, "b = 2"},
        // Quoted names never count as keywords.
        {"UPDATE \"SET\" SET \"WHERE\" = 1", "|\"SET\"", {"\"WHERE\" = 1"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        auto* stm = Parse<TqpUpdateSQLStatement>(c.sql);
        ASSERT_NE(stm, nullptr);
        EXPECT_EQ(stm->StatusCode(), 0);
        EXPECT_EQ(stm->StatementState(), ussStatementComplete);
        EXPECT_EQ(stm->StatementType(), sstUpdate);
        EXPECT_EQ(stm->StatementTable()->TablePrefix() + "|" + stm->StatementTable()->TableName(), c.table);
        // Items are compared with their trailing blanks and breaks, since these tell which part
        // owns the token.
        EXPECT_EQ(Items(stm->UpdateExpressions()), c.assignments);
        EXPECT_EQ(WhereText(stm->WhereClause()), c.where);
        EXPECT_EQ(stm->AsString(), Normalised(c.sql));
    }
}

TEST_F(Statements, UpdateAssignmentsAreExpressionsOfColumnOperatorAndValue)
{
    auto* stm = Parse<TqpUpdateSQLStatement>("UPDATE T SET A = 1, B = F(X, 2)");
    ASSERT_NE(stm, nullptr);
    struct Expected {
        // The three parts of a plain assignment in order: column, operator, value. A call such as
        // F(X, 2) is one part, with its arguments inside it.
        TqpSQLExpressionPartType kinds[3];
        QString column;
    };
    const Expected expected[] = {{{eptFieldRef, eptOperator, eptConstant}, "A"},
                                 {{eptFieldRef, eptOperator, eptFunction}, "B"}};
    TqpSQLExpressionList* list = stm->UpdateExpressions();
    // Must hold before the loop, which uses i as an index into the two expected entries.
    ASSERT_EQ(list->Count(), 2);
    int i = 0;
    for (list->First(); !list->Eof(); list->Next(), ++i) {
        SCOPED_TRACE(i);
        auto* item = dynamic_cast<TqpSQLExpression*>(list->CurrentList());
        ASSERT_NE(item, nullptr);
        // The parts form a chain followed with NextExpressionPart, and it has to end after the
        // third.
        TqpSQLExpressionPart* part = item->FirstSubPart();
        for (TqpSQLExpressionPartType kind : expected[i].kinds) {
            ASSERT_NE(part, nullptr);
            EXPECT_EQ(part->ExpressionType(), kind);
            part = part->NextExpressionPart();
        }
        EXPECT_EQ(part, nullptr);
        // The cast relies on the first part being a field reference, which the kind check in the
        // loop above has just compared.
        EXPECT_EQ(static_cast<TqpSQLFieldReference*>(item->FirstSubPart())->FieldName(), expected[i].column);
    }
}

TEST_F(Statements, UpdateOutOfOrderStopsWithStatusCode257)
{
    // WHERE before SET is refused while the table is still being read. After WHERE neither a
    // second SET nor a new UPDATE may start, so the statement stays in ussWhereClause.
    ExpectRefusedChange<TqpUpdateSQLStatement, TUpdateStatementState>({
        {"UPDATE T WHERE A = 1", ussUpdateTable},
        {"UPDATE T SET A = 1 WHERE B = 2 SET C = 3", ussWhereClause},
        {"UPDATE T SET A = 1 WHERE B = 2 UPDATE U", ussWhereClause},
    });
}

// ---------------------------------------------------------------------------
// INSERT

TEST_F(Statements, InsertReadsTableColumnsAndValues)
{
    struct Case {
        const char* sql;
        QString table;  // prefix|name
        // Tells whether a column list object exists. "INSERT INTO T VALUES" has none, which Items
        // alone could not show.
        bool hasColumns;
        QStringList columns;
        QString values;  // the whole list, parentheses included
        QStringList valueItems;
    };
    // The commas in F(1, 2) do not split a value. Normalisation leaves a blank after a closing
    // parenthesis, so "UPPER('a')" and "(1)" carry a trailing blank inside their items and in the
    // rendered list.
    const Case cases[] = {
        {"INSERT INTO T (A, B) VALUES (1, 2)", "|T", true, {"A", "B"}, "(1, 2)", {"1", "2"}},
        {"INSERT INTO T VALUES (1, 'x', :P)", "|T", false, {}, "(1, 'x', :P)", {"1", "'x'", ":P"}},
        {"INSERT INTO dbo.GN_LOGPR (LOG_CONT, ACT_USUA, ACT_HORA) VALUES (:CONT, UPPER('a'), F(1, 2));",
         "dbo.|GN_LOGPR",
         true,
         {"LOG_CONT", "ACT_USUA", "ACT_HORA"},
         "(:CONT, UPPER('a') , F(1, 2) )",
         {":CONT", "UPPER('a') ", "F(1, 2) "}},
        {"insert into t (a) values (a + 1)", "|t", true, {"a"}, "(a + 1)", {"a + 1"}},
        {"INSERT INTO T(A) VALUES(1)", "|T", true, {"A"}, "(1)", {"1"}},
        {"INSERT INTO T (S.A, \"B C\") VALUES ((1), -2)",
         "|T",
         true,
         {"S.A", "\"B C\""},
         "((1) , -2)",
         {"(1) ", "-2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        auto* stm = Parse<TqpInsertSQLStatement>(c.sql);
        ASSERT_NE(stm, nullptr);
        EXPECT_EQ(stm->StatusCode(), 0);
        EXPECT_EQ(stm->StatementState(), issStatementComplete);
        EXPECT_EQ(stm->StatementType(), sstInsert);
        EXPECT_EQ(stm->StatementTable()->TablePrefix() + "|" + stm->StatementTable()->TableName(), c.table);
        ASSERT_EQ(stm->InsertFields() != nullptr, c.hasColumns);
        EXPECT_EQ(Items(stm->InsertFields()), c.columns);
        ASSERT_NE(stm->InsertValues(), nullptr);
        // The value list renders with its parentheses although they belong to none of its items.
        EXPECT_EQ(stm->InsertValues()->AsString(), c.values);
        EXPECT_EQ(Items(stm->InsertValues()), c.valueItems);
        // VALUES and SELECT exclude each other: here the SELECT is null, and in the INSERT ...
        // SELECT test the value list is.
        EXPECT_EQ(stm->SelectStm(), nullptr);
        EXPECT_EQ(stm->AsString(), Normalised(c.sql));
    }
}

TEST_F(Statements, InsertColumnsAreFieldReferencesWithPrefixAndName)
{
    auto* stm = Parse<TqpInsertSQLStatement>("INSERT INTO T (A, S.B, \"C\") VALUES (1, 2, 3)");
    ASSERT_NE(stm, nullptr);
    QStringList seen;
    TqpSQLFieldList* fields = stm->InsertFields();
    ASSERT_NE(fields, nullptr);
    for (fields->First(); !fields->Eof(); fields->Next()) {
        auto* ref = dynamic_cast<TqpSQLFieldReference*>(fields->CurrentList());
        ASSERT_NE(ref, nullptr);
        // Writes prefix and name as "S.|B". A quoted name keeps its quotes, so the last column
        // reads "|\"C\"".
        seen << ref->FieldPrefix() + "|" + ref->FieldName();
    }
    EXPECT_EQ(seen, QStringList({"|A", "S.|B", "|\"C\""}));
    EXPECT_EQ(fields->AsString(), "A, S.B, \"C\"");
    // Just the three columns: the numbers in VALUES are constants and add no reference.
    EXPECT_EQ(stm->AllFieldReferences()->Count(), 3);
}

TEST_F(Statements, InsertSelectEndsItsSelectWithTheInsert)
{
    struct Case {
        const char* sql;
        QStringList columns;
        QStringList tables;  // prefix|name of AllTables, the SELECT's included
        QStringList selectFields;
    };
    // In the UNION row the tables of both halves are collected but the fields are those of the
    // first SELECT, since the second half is a statement of its own. The target table comes first
    // in each list.
    const Case cases[] = {
        {"INSERT INTO T SELECT A FROM U", {}, {"|T", "|U"}, {"A"}},
        {"INSERT INTO T (A, B) SELECT X, Y FROM S.U WHERE Z = 1;", {"A", "B"}, {"|T", "S.|U"}, {"X", "Y"}},
        {"INSERT INTO T SELECT U.A, V.B FROM U INNER JOIN V ON V.K = U.K",
         {},
         {"|T", "|U", "|V"},
         {"U.A", "V.B"}},
        {"INSERT INTO T SELECT A FROM U UNION SELECT B FROM V", {}, {"|T", "|U", "|V"}, {"A"}},
        {"INSERT INTO T (A) SELECT MAX(B) FROM U GROUP BY C HAVING COUNT(*) > 1 ORDER BY 1",
         {"A"},
         {"|T", "|U"},
         {"MAX(B)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        auto* stm = Parse<TqpInsertSQLStatement>(c.sql);
        ASSERT_NE(stm, nullptr);
        EXPECT_EQ(stm->StatusCode(), 0);
        EXPECT_EQ(stm->StatementState(), issStatementComplete);
        EXPECT_EQ(Items(stm->InsertFields()), c.columns);
        EXPECT_EQ(stm->InsertValues(), nullptr);
        auto* select = dynamic_cast<TqpSelectSQLStatement*>(stm->SelectStm());
        ASSERT_NE(select, nullptr);
        // The SELECT is a sub-statement and must point back to the INSERT that holds it.
        EXPECT_EQ(select->OwnerStm(), stm);
        // The end of the text has to complete the inner statement as well as the outer one.
        EXPECT_EQ(select->StatementState(), sssStatementComplete);
        EXPECT_EQ(select->StatusCode(), 0);
        QStringList fields;
        // Trimmed, because the last field can carry the line break that stands before FROM.
        for (select->StatementFields()->First(); !select->StatementFields()->Eof();
             select->StatementFields()->Next())
            fields << Trim(select->StatementFields()->CurrentList()->AsString());
        EXPECT_EQ(fields, c.selectFields);
        EXPECT_EQ(Tables(stm), c.tables);
        EXPECT_EQ(stm->AsString(), Normalised(c.sql));
    }
}

namespace {

// A SELECT class registered in place of the default one.
class AuditedSelect : public TqpSelectSQLStatement {
public:
    using TqpSelectSQLStatement::TqpSelectSQLStatement;
};

}  // namespace

TEST_F(Statements, InsertSelectIsMadeByTheClassRegisteredForSelect)
{
    // The registry is given the address of this object, and static storage keeps that address
    // valid after the test body ends, while TearDown still runs.
    static const qp_detail::OwnedStatementClassRef<AuditedSelect> audited(typeid(AuditedSelect).name());
    // Registering a word again replaces its class. The fixture's parser exists already, so the
    // test also shows that the class is looked up when a statement is made, not when the parser
    // is.
    TqpAdvancedSQLParser::AddStatementClass("SELECT", &audited);
    auto* stm = Parse<TqpInsertSQLStatement>("INSERT INTO T SELECT A FROM U");
    ASSERT_NE(stm, nullptr);
    EXPECT_NE(dynamic_cast<AuditedSelect*>(stm->SelectStm()), nullptr);

    // A class that can only make statements of its own cannot make the
    // SELECT of an INSERT.
    TqpAdvancedSQLParser::AddStatementClass("SELECT", qpStatementClass<TqpUnkownSQLStatement>());
    try {
        // The exception comes out of Parse when the parser reaches SELECT and needs a
        // sub-statement; the INSERT itself could still be made.
        Parse<TqpInsertSQLStatement>("INSERT INTO T SELECT A FROM U");
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Statement class TqpUnkownSQLStatement can not be created as a sub-statement");
    }
}

TEST_F(Statements, InsertOutOfOrderOrWithoutIntoStopsWithStatusCode257)
{
    // Without INTO the statement stays in its first state. A second VALUES is refused after the
    // first list has closed, and VALUES after a SELECT is refused while the statement is still in
    // issInsertSelect.
    ExpectRefusedChange<TqpInsertSQLStatement, TInsertStatementState>({
        {"INSERT T VALUES (1)", issInsertInto},
        {"INSERT INTO T (A) VALUES (1) VALUES (2)", issAfterInsertValues},
        {"INSERT INTO T (A) SELECT B FROM U VALUES (1)", issInsertSelect},
    });
}

TEST_F(Statements, AStatementEndingTooEarlyIsCompletedWithStatusCode257)
{
    struct Case {
        const char* sql;
        QString table;
        QString where;
    };
    // These texts contain nothing out of order; they simply stop before a needed clause, one of
    // them inside an open column list.
    const Case cases[] = {
        {"INSERT INTO T", "T", "<none>"},
        {"INSERT INTO T (A, B", "T", "<none>"},
        {"UPDATE T", "T", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        auto* stm = Parse<TqpCustomSQLStatement>(c.sql);
        ASSERT_NE(stm, nullptr);
        EXPECT_EQ(stm->StatusCode(), 257);
        // The part stack must be empty even for "(A, B" with its missing parenthesis: completion
        // closes the parts that are still open.
        EXPECT_EQ(stm->PartStackCount(), 0);
        EXPECT_EQ(stm->AsString(), Normalised(c.sql));
        if (auto* ins = dynamic_cast<TqpInsertSQLStatement*>(stm)) {
            // Unlike a refused clause, an early end still moves the statement to its complete
            // state; the status code alone shows that something was missing.
            EXPECT_EQ(ins->StatementState(), issStatementComplete);
            EXPECT_EQ(ins->StatementTable()->TableName(), c.table);
        } else {
            // The cast is valid because the table above holds INSERT and UPDATE texts and no
            // others. A new row of another kind needs its own branch.
            auto* upd = static_cast<TqpUpdateSQLStatement*>(stm);
            EXPECT_EQ(upd->StatementState(), ussStatementComplete);
            EXPECT_EQ(upd->StatementTable()->TableName(), c.table);
            // Completion gives the UPDATE an empty WHERE clause, not a null one, although SET
            // never came.
            EXPECT_EQ(WhereText(upd->WhereClause()), c.where);
        }
    }
}

TEST_F(Statements, StatementsOfEveryShapeRenderBackUnchanged)
{
    // Covers nesting, such as sub-selects in FROM, IN, EXISTS and an assignment, and also CASE,
    // several value rows, quoted names, a doubled quote and a comment after the last clause.
    const char* cases[] = {
        "INSERT INTO T SELECT * FROM (SELECT A FROM U) X",
        "INSERT INTO T (A) SELECT B FROM U WHERE C IN (SELECT D FROM V)",
        "INSERT INTO T (A, B) VALUES (CASE WHEN 1 = 1 THEN 'a' ELSE 'b' END, COALESCE(:P, 0))",
        "INSERT INTO T VALUES (1), (2)",
        "UPDATE T SET A = (SELECT MAX(B) FROM U WHERE U.K = T.K), C = NULL WHERE D IS NOT NULL",
        "UPDATE T SET A = 1;",
        "UPDATE \"Odd Name\" SET \"Col 1\" = 'it''s' WHERE X LIKE '%a%'",
        "DELETE FROM T WHERE EXISTS (SELECT 1 FROM U WHERE U.K = T.K)",
        "DELETE FROM T WHERE A = 1 -- the rest\n",
    };
    for (const char* sql : cases) {
        SCOPED_TRACE(sql);
        auto* stm = Parse<TqpCustomSQLStatement>(sql);
        ASSERT_NE(stm, nullptr);
        EXPECT_EQ(stm->StatusCode(), 0);
        // A part left on the stack would mean that a nested piece was opened and not closed, even
        // if the text rendered correctly.
        EXPECT_EQ(stm->PartStackCount(), 0);
        EXPECT_EQ(stm->AsString(), Normalised(sql));
    }
}

TEST_F(Statements, InsertStateSetByHandFollowsTheOrderOfClauses)
{
    auto* stm = Parse<TqpInsertSQLStatement>("INSERT INTO T (A) VALUES (1)");
    ASSERT_NE(stm, nullptr);
    // Moving to the state it is in changes nothing.
    stm->SetStatementState(issStatementComplete);
    EXPECT_EQ(stm->StatusCode(), 0);
    // Going back from complete to an earlier clause is refused: the code is set to 257 and the
    // state stays as it was.
    stm->SetStatementState(issInsertTable);
    EXPECT_EQ(stm->StatusCode(), 257);
    EXPECT_EQ(stm->StatementState(), issStatementComplete);
}

// ---------------------------------------------------------------------------
// What all three share

namespace {

// The state of the parser's statement after every token, repeats dropped;
// a "+" marks the states in which the WHERE clause exists.
template <typename Stm>
QStringList StatesOf(TqpAdvancedSQLParser& parser, const QString& sql)
{
    QStringList states;
    parser.SetText(sql);
    parser.Reset();
    for (;;) {
        auto* stm = dynamic_cast<Stm*>(parser.CurrentStatement());
        if (!stm)
            return {QStringLiteral("not a statement of the class")};
        QString state = QString::number(int(stm->StatementState()));
        // Decided at compile time, so for an INSERT the call to WhereClause is not compiled.
        if constexpr (!std::is_same_v<Stm, TqpInsertSQLStatement>) {
            if (stm->WhereClause())
                state += QLatin1Char('+');
        }
        // Drops a state equal to the one just before it. A return to an earlier state would still
        // show up as a new entry.
        if (states.isEmpty() || states.last() != state)
            states << state;
        // Checked after recording, so the state reached at stEnd is part of the list.
        if (parser.TokenType() == stEnd)
            return states;
        parser.NextToken();
    }
}

}  // namespace

TEST_F(Statements, StatesFollowTheClausesOfTheText)
{
    struct Case {
        const char* sql;
        QStringList states;
    };
    // DELETE: 1 table, 2 WHERE, 3 complete.
    const Case deletes[] = {
        {"DELETE FROM T", {"1", "3+"}},
        {"DELETE FROM T WHERE A = 1", {"1", "2+", "3+"}},
    };
    for (const Case& c : deletes) {
        SCOPED_TRACE(c.sql);
        // "3+" without a "2" shows that a DELETE with no WHERE gets its clause at completion,
        // while "2+" shows that a written one exists as soon as its state is entered.
        EXPECT_EQ(StatesOf<TqpDeleteSQLStatement>(*parser, c.sql), c.states);
    }
    // UPDATE: 1 table, 2 SET, 3 WHERE, 4 complete.
    const Case updates[] = {
        {"UPDATE T SET A = 1", {"1", "2", "4+"}},
        {"UPDATE T SET A = F(1, 2) WHERE B = (C)", {"1", "2", "3+", "4+"}},
    };
    for (const Case& c : updates) {
        SCOPED_TRACE(c.sql);
        // The parentheses in F(1, 2) and (C) leave the state alone: the statement stays at 2 until
        // WHERE and at 3 until the end.
        EXPECT_EQ(StatesOf<TqpUpdateSQLStatement>(*parser, c.sql), c.states);
    }
    // INSERT: 1 INSERT, 2 INTO, 3 columns, 4 after them, 5 VALUES, 6 after
    // them, 7 SELECT, 8 complete.
    const Case inserts[] = {
        {"INSERT INTO T (A) VALUES (1)", {"1", "2", "3", "4", "5", "6", "8"}},
        {"INSERT INTO T VALUES (1)", {"1", "2", "5", "6", "8"}},
        {"INSERT INTO T (A) SELECT B FROM U", {"1", "2", "3", "4", "7", "8"}},
        // A ")" inside a value does not end the values.
        {"INSERT INTO T VALUES (F(1), (2))", {"1", "2", "5", "6", "8"}},
    };
    for (const Case& c : inserts) {
        SCOPED_TRACE(c.sql);
        // Without a column list the path goes from 2 straight to 5. With a SELECT it goes from 4
        // to 7 and skips 5 and 6.
        EXPECT_EQ(StatesOf<TqpInsertSQLStatement>(*parser, c.sql), c.states);
    }
}

TEST_F(Statements, AnAliasOnTheTargetTableIsRefused)
{
    // Aliases with and without AS, in front of a column list, VALUES, SET, WHERE and the end of
    // the text.
    const char* cases[] = {
        "INSERT INTO T X VALUES (1)",  "INSERT INTO T AS X (A) VALUES (1)",
        "UPDATE T X SET A = 1",        "DELETE FROM T X",
        "DELETE FROM T X WHERE A = 1",
    };
    for (const char* sql : cases) {
        SCOPED_TRACE(sql);
        try {
            // An alias is reported by an exception, not by a status code as a clause out of order
            // is. The next round reuses the same parser, so a new text must clear what the
            // exception interrupted.
            Parse<TqpCustomSQLStatement>(sql);
            ADD_FAILURE() << "no exception";
        } catch (const EqpSQLParserException& e) {
            EXPECT_EQ(e.Message(), "Alias not allowed for table reference");
        }
    }
}

TEST_F(Statements, ValuesMustBeWrittenInParentheses)
{
    try {
        // A missing "(" also raises an exception, of a more specific class than the alias error.
        Parse<TqpInsertSQLStatement>("INSERT INTO T VALUES 1");
        ADD_FAILURE() << "no exception";
    } catch (const EqpSQLInvalidParseState& e) {
        EXPECT_EQ(e.Message(), "Parenthes enclosed statement part list must start with \"(\"");
    }
}

TEST_F(Statements, ALeadingCommentStaysInFrontOfTheStatement)
{
    struct Case {
        const char* sql;
        TSQLStatementType type;
        QString table;
    };
    const Case cases[] = {
        {"/* purge */ DELETE FROM T WHERE A = 1", sstDelete, "T"},
        {"-- stamp\nUPDATE T SET A = 1", sstUpdate, "T"},
        {"/* log */ INSERT INTO GN_LOGPR (A) VALUES (1)", sstInsert, "GN_LOGPR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        auto* stm = Parse<TqpCustomSQLStatement>(c.sql);
        ASSERT_NE(stm, nullptr);
        // The statement's kind comes from the first keyword, not from the comment in front of it.
        EXPECT_EQ(stm->StatementType(), c.type);
        EXPECT_EQ(stm->StatusCode(), 0);
        EXPECT_EQ(stm->AsString(), Normalised(c.sql));
        // Picks the expected opening from the first character of the input, so both comment styles
        // share one check.
        EXPECT_TRUE(stm->AsString().startsWith(c.sql[0] == '/' ? "/*" : "--"));
        ASSERT_EQ(stm->AllTables()->Count(), 1);
        stm->AllTables()->First();
        EXPECT_EQ(static_cast<TqpSQLTable*>(stm->AllTables()->CurrentList())->TableName(), c.table);
    }
}

TEST_F(Statements, CompletionIsNotifiedForEachTokenAfterTheEnd)
{
    struct Case {
        const char* sql;
        int completions;
    };
    // Completion is reported for tokens that arrive once the statement is complete. "DELETE FROM
    // T" ends with its last word and gives 0, a semicolon gives 1. An INSERT with a SELECT has one
    // more, from the inner statement, so with a semicolon it gives 2.
    const Case cases[] = {
        {"DELETE FROM T", 0},
        {"DELETE FROM T;", 1},
        {"UPDATE T SET A = 1", 0},
        {"UPDATE T SET A = 1 WHERE B = 2;", 1},
        {"INSERT INTO T VALUES (1)", 0},
        {"INSERT INTO T VALUES (1);", 1},
        // The SELECT of an INSERT completes as well, with its end marker.
        {"INSERT INTO T SELECT A FROM U", 1},
        {"INSERT INTO T SELECT A FROM U;", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        ASSERT_NE(Parse<TqpCustomSQLStatement>(c.sql), nullptr);
        EXPECT_EQ(completions, c.completions);
    }
}

TEST_F(Statements, WhereClauseIsSetInPlace)
{
    struct Case {
        const char* sql;
        const char* where;
        QString rendered;
    };
    // A clause that was missing is written on the same line, after a blank; one that was there
    // keeps the break in front of it. The new text ends in a blank, and a semicolon stays behind
    // it. A leading "where" in the new text is taken as the keyword and not doubled, and "x=1" is
    // normalised.
    const Case cases[] = {
        {"DELETE FROM T", "X = 1", "DELETE" + CRLF + "FROM T WHERE X = 1 "},
        {"DELETE FROM T;", "X = 1", "DELETE" + CRLF + "FROM T WHERE X = 1 ;"},
        {"DELETE FROM T WHERE A = 1", "B = 2 OR C = 3",
         "DELETE" + CRLF + "FROM T" + CRLF + "WHERE B = 2 OR C = 3 "},
        {"DELETE FROM T", "where x=1", "DELETE" + CRLF + "FROM T WHERE x = 1 "},
        {"UPDATE T SET A = 1", "B = 2", "UPDATE T SET A = 1 WHERE B = 2 "},
        {"UPDATE T SET A = 1, B = 2 WHERE C = 3", "C = 4",
         "UPDATE T SET A = 1, B = 2" + CRLF + "WHERE C = 4 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        auto* stm = Parse<TqpCustomSQLStatement>(c.sql);
        ASSERT_NE(stm, nullptr);
        TqpSQLWhereExpression* where = nullptr;
        if (auto* del = dynamic_cast<TqpDeleteSQLStatement*>(stm))
            where = del->WhereClause();
        else if (auto* upd = dynamic_cast<TqpUpdateSQLStatement*>(stm))
            where = upd->WhereClause();
        // Even a statement written without WHERE has a clause object after parsing, which is what
        // makes this edit possible.
        ASSERT_NE(where, nullptr);
        where->SetAsString(c.where);
        EXPECT_EQ(stm->AsString(), c.rendered);
        // Edits change the current text and leave the original as it was parsed.
        EXPECT_EQ(stm->OriginalSQL()->AsString(), Normalised(c.sql));
    }
}

TEST_F(Statements, TheEmptyWhereClauseStandsOnAPlaceholderAfterTheLastClause)
{
    struct Case {
        const char* sql;
        const char* before;  // the text of the token in front of the placeholder
    };
    // The placeholder follows the last clause and precedes the semicolon: in "DELETE FROM T ;" the
    // token before it is the blank, not the mark.
    const Case cases[] = {{"DELETE FROM T", "T"}, {"DELETE FROM T ;", " "}, {"UPDATE T SET A = F(1)", ")"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        auto* stm = Parse<TqpCustomSQLStatement>(c.sql);
        ASSERT_NE(stm, nullptr);
        TqpSQLWhereExpression* where = nullptr;
        if (auto* del = dynamic_cast<TqpDeleteSQLStatement*>(stm))
            where = del->WhereClause();
        else
            where = static_cast<TqpUpdateSQLStatement*>(stm)->WhereClause();
        ASSERT_NE(where, nullptr);
        EXPECT_TRUE(where->ParseComplete());
        int tokens = 0;
        for (where->First(); !where->Eof(); where->Next())
            ++tokens;
        // One token that renders as nothing. It holds the position in the statement at which a
        // condition set later is inserted.
        EXPECT_EQ(tokens, 1);
        EXPECT_EQ(where->LastToken()->TokenType(), stPlaceHolder);
        EXPECT_EQ(where->AsString(), "");
        TqpSQLTokenHolderList* chain = stm->CurrentSQL();
        // LocateToken moves the chain's cursor to the placeholder, and Previous then steps to its
        // neighbour, so the location has to succeed first.
        ASSERT_TRUE(chain->LocateToken(where->LastToken()));
        chain->Previous();
        EXPECT_EQ(chain->CurrentToken()->TokenAsString(), c.before);
        EXPECT_EQ(stm->PartStackCount(), 0);
    }
}

TEST_F(Statements, TargetTableIsEditedInPlace)
{
    struct Case {
        const char* sql;
        const char* name;
        const char* prefix;
        QString rendered;
    };
    // The prefix is given without its final period, which is added when the text is written. An
    // empty prefix removes the old one with its period, so "S.T" becomes "U".
    const Case cases[] = {
        {"DELETE FROM T WHERE A = 1", "U", "dbo", "DELETE" + CRLF + "FROM dbo.U" + CRLF + "WHERE A = 1"},
        {"UPDATE S.T SET A = 1", "U", "", "UPDATE U SET A = 1"},
        {"INSERT INTO T (A) VALUES (1)", "GN_EMPRE", "X.Y", "INSERT INTO X.Y.GN_EMPRE (A) VALUES (1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        auto* stm = Parse<TqpCustomSQLStatement>(c.sql);
        ASSERT_NE(stm, nullptr);
        ASSERT_EQ(stm->AllTables()->Count(), 1);
        stm->AllTables()->First();
        auto* table = static_cast<TqpSQLTable*>(stm->AllTables()->CurrentList());
        table->SetTableName(c.name);
        table->SetTablePrefix(c.prefix);
        EXPECT_EQ(stm->AsString(), c.rendered);
        try {
            // The target of these statements takes no alias, whether it is parsed or set by code.
            table->SetTableAlias("Z");
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Using table alias is not allowed");
        }
        // The refused alias must leave the text exactly as the two edits before it made it.
        EXPECT_EQ(stm->AsString(), c.rendered);
    }
}

TEST_F(Statements, UpdateAssignmentsAreReplacedInPlace)
{
    auto* stm = Parse<TqpUpdateSQLStatement>("UPDATE T SET A = 1, B = 2 WHERE C = 3");
    ASSERT_NE(stm, nullptr);
    stm->UpdateExpressions()->SetAsString("X = 5");
    // Both old assignments are gone, and the new one carries a blank at its end, which separates
    // it from WHERE.
    EXPECT_EQ(Items(stm->UpdateExpressions()), QStringList({"X = 5 "}));
    // The line break before WHERE was the last token of the old list.
    EXPECT_EQ(stm->AsString(), "UPDATE T SET X = 5 WHERE C = 3");
    // The WHERE clause has its own tokens in the same chain and must still find them after its
    // neighbour was replaced.
    EXPECT_EQ(stm->WhereClause()->AsString(), "C = 3");
}

TEST_F(Statements, InsertValuesAndColumnsAreEditedInPlace)
{
    auto* stm = Parse<TqpInsertSQLStatement>("INSERT INTO T (A, B) VALUES (1, 2)");
    ASSERT_NE(stm, nullptr);
    stm->InsertFields()->First();
    // Changes the name inside the chain without disturbing the list's cursor, so the Next below
    // still reaches column B.
    static_cast<TqpSQLFieldReference*>(stm->InsertFields()->CurrentList())->SetFieldName("Z");
    stm->InsertFields()->Next();
    static_cast<TqpSQLFieldReference*>(stm->InsertFields()->CurrentList())->SetFieldPrefix("T");
    // The prefix was set as "T" and is written with its period. The value list is unchanged.
    EXPECT_EQ(stm->AsString(), "INSERT INTO T (Z, T.B) VALUES (1, 2)");
}

namespace {

// Records which operation a statement called.
class StatementVisitor : public TqpCustomParserVisitor {
public:
// Makes one override per operation that stores the operation's name through "#Name". The
// "override" turns a name or parameter type that does not match the base class into a compile
// error.
#define QP_RECORD(Name, Type)             \
    void Visit##Name(Type*) override      \
    {                                     \
        visited << QStringLiteral(#Name); \
    }
    QP_RECORD(CustomSQLStatement, TqpCustomSQLStatement)
    QP_RECORD(DeleteSQLStatement, TqpDeleteSQLStatement)
    QP_RECORD(HavingClause, TqpHavingClause)
    QP_RECORD(InsertSQLStatement, TqpInsertSQLStatement)
    QP_RECORD(JoinClause, TqpJoinClause)
    QP_RECORD(JoinClauseList, TqpJoinClauseList)
    QP_RECORD(JoinOnPredicate, TqpJoinOnPredicate)
    QP_RECORD(ListOfSQLTokenLists, TqpListOfSQLTokenLists)
    QP_RECORD(NoSQLStatement, TqpNoSQLStatement)
    QP_RECORD(SecondaryFieldReference, TqpSecondaryFieldReference)
    QP_RECORD(SelectSQLStatement, TqpSelectSQLStatement)
    QP_RECORD(SQLDataReference, TqpSQLDataReference)
    QP_RECORD(SQLExpression, TqpSQLExpression)
    QP_RECORD(SQLExpressionBase, TqpSQLExpressionBase)
    QP_RECORD(SQLExpressionConstant, TqpSQLExpressionConstant)
    QP_RECORD(SQLExpressionFunction, TqpSQLExpressionFunction)
    QP_RECORD(SQLExpressionList, TqpSQLExpressionList)
    QP_RECORD(SQLExpressionOperator, TqpSQLExpressionOperator)
    QP_RECORD(SQLExpressionPart, TqpSQLExpressionPart)
    QP_RECORD(SQLExpressionPartBuilder, TqpSQLExpressionPartBuilder)
    QP_RECORD(SQLExpressionSubselect, TqpSQLExpressionSubselect)
    QP_RECORD(SQLFieldList, TqpSQLFieldList)
    QP_RECORD(SQLFieldReference, TqpSQLFieldReference)
    QP_RECORD(SQLFunctionParamsList, TqpSQLFunctionParamsList)
    QP_RECORD(SQLGroupByList, TqpSQLGroupByList)
    QP_RECORD(SQLGroupByReference, TqpSQLGroupByReference)
    QP_RECORD(SQLMultipartExpression, TqpSQLMultipartExpression)
    QP_RECORD(SQLOrderByList, TqpSQLOrderByList)
    QP_RECORD(SQLOrderByReference, TqpSQLOrderByReference)
    QP_RECORD(SQLSelectExpression, TqpSQLSelectExpression)
    QP_RECORD(SQLSelectField, TqpSQLSelectField)
    QP_RECORD(SQLSelectFieldList, TqpSQLSelectFieldList)
    QP_RECORD(SQLSelectReference, TqpSQLSelectReference)
    QP_RECORD(SQLStatementPart, TqpSQLStatementPart)
    QP_RECORD(SQLStatementPartList, TqpSQLStatementPartList)
    QP_RECORD(SQLStoredProcReference, TqpSQLStoredProcReference)
    QP_RECORD(SQLSubExpression, TqpSQLSubExpression)
    QP_RECORD(SQLTable, TqpSQLTable)
    QP_RECORD(SQLTableList, TqpSQLTableList)
    QP_RECORD(SQLTableReference, TqpSQLTableReference)
    QP_RECORD(SQLTokenHolderList, TqpSQLTokenHolderList)
    QP_RECORD(SQLTokenList, TqpSQLTokenList)
    QP_RECORD(SQLUnrecognizedExpression, TqpSQLUnrecognizedExpression)
    QP_RECORD(SQLWhereExpression, TqpSQLWhereExpression)
    QP_RECORD(UnkownSQLStatement, TqpUnkownSQLStatement)
    QP_RECORD(UpdateSQLStatement, TqpUpdateSQLStatement)
#undef QP_RECORD
    QStringList visited;
};

// A visitor from the common root that lacks the operations statements call, used to provoke the
// type check.
class WrongVisitor : public TqpParserVisitorBase {};

}  // namespace

TEST_F(Statements, EachStatementCallsTheVisitorOperationOfItsClass)
{
    struct Case {
        const char* sql;
        const char* operation;
    };
    const Case cases[] = {
        {"INSERT INTO T VALUES (1)", "InsertSQLStatement"},
        {"UPDATE T SET A = 1", "UpdateSQLStatement"},
        {"DELETE FROM T", "DeleteSQLStatement"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        auto* stm = Parse<TqpCustomSQLStatement>(c.sql);
        ASSERT_NE(stm, nullptr);
        StatementVisitor visitor;
        stm->AcceptParserVisitor(&visitor);
        // Exactly one entry: the statement calls the operation of its own class, not that of its
        // base, and does not lead the visitor on into its parts.
        EXPECT_EQ(visitor.visited, QStringList({c.operation}));
        WrongVisitor wrong;
        try {
            // A visitor of the wrong kind is refused by an assertion whose message names the
            // visitor's class.
            stm->AcceptParserVisitor(&wrong);
            ADD_FAILURE() << "no exception";
        } catch (const EAssertionFailed& e) {
            EXPECT_EQ(e.Message(), "Incorrect parser visitor class WrongVisitor");
        }
    }
}

// Does not use the fixture, whose SetUp registers classes by hand and would hide what a parser
// registers by itself.
TEST(DefaultStatementClasses, InsertUpdateAndDeleteAreRegisteredByDefault)
{
    struct Case {
        const char* sql;
        TSQLStatementType type;
    };
    const Case cases[] = {
        {"INSERT INTO T VALUES (1)", sstInsert},
        {"update t set a = 1", sstUpdate},
        {"Delete From T", sstDelete},
    };
    DiscardRegistry();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // A new parser for each text. The one before it has emptied the registry on its way out,
        // so the defaults must be registered again each time.
        TqpAdvancedSQLParser parser(nullptr, true);
        parser.SetText(c.sql);
        parser.Reset();
        while (parser.TokenType() != stEnd)
            parser.NextToken();
        EXPECT_EQ(parser.CurrentStatement()->StatementType(), c.type);
        EXPECT_EQ(parser.CurrentStatement()->StatusCode(), 0);
    }
}

// Parentheses left open in an assignment list when the statement ends (or
// when a later clause starts): the text is refused by the parser's own
// exceptions at most, never by a broken part stack, and renders back whole.
TEST(UpdateAssignments, OpenParenthesesAtTheEndLeaveTheStatementWhole)
{
    // Each text opens more parentheses than it closes: "((1);" opens two and closes one. "F((1)
    // WHERE X = (1" leaves one open in the assignment and another in the condition. The last three
    // do the same in a WHERE clause of an UPDATE and of a DELETE and in a value list.
    const char* const texts[] = {
        "UPDATE SET(();,",
        "UPDATE T SET A = (();",
        "UPDATE T SET A = ((1);",
        "UPDATE T SET A = (1, B = (();",
        "UPDATE T SET (A WHERE X = 1",
        "UPDATE T SET A = F((1) WHERE X = (1",
        "UPDATE T SET A = 1 WHERE (X = (1);",
        "DELETE FROM T WHERE ((X);",
        "INSERT INTO T VALUES ((1);",
    };
    for (const char* text : texts)
        ExpectReadWholeWithoutInternalError(text);
}
