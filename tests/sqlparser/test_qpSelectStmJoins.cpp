// JOIN clauses: join types, join tables with aliases, ON predicates, joins in
// a row, wrong keyword order, and a join without ON.
#include <gtest/gtest.h>

#include <memory>

#include "sqlparser/qpSelectStm.h"
#include "sqlparser/ListHarness.h"
#include "sqlparser/ReadWhole.h"
#include "support/QtPrinters.h"

namespace {

using JoinsStatement = ListStatement<TqpJoinClauseList>;

// "JOINS <join clauses>".
class Joins : public ListParserTest {
protected:
    void SetUp() override
    {
        TqpAdvancedSQLParser::AddStatementClass("JOINS", qpStatementClass<JoinsStatement>());
    }
    JoinsStatement* Parse(const QString& sql) { return ListParserTest::Parse<JoinsStatement>(sql); }
};

// "type|table|alias|predicate" per clause; a table after a comma has no
// predicate.
QStringList Clauses(TqpJoinClauseList* list)
{
    QStringList out;
    for (list->First(); !list->Eof(); list->Next()) {
        auto* j = static_cast<TqpJoinClause*>(list->CurrentList());
        out << QString::number(int(j->JoinType())) + "|" + j->JoinTable()->TableName() + "|" +
                   j->JoinTable()->TableAlias() + "|" +
                   (j->JoinType() == jtCommaEntry ? QString() : j->JoinOnPredicate()->AsString());
    }
    return out;
}

}  // namespace

TEST_F(Joins, ClausesWithTypesTablesAndPredicates)
{
    struct Case {
        const char* sql;
        QStringList clauses;
    };
    const Case cases[] = {
        {"JOINS LEFT OUTER JOIN T ON A.X = T.X", {"2|T||A.X = T.X"}},
        {"JOINS JOIN T", {"1|T||"}},
        {"JOINS INNER JOIN S.T X ON X.A = 1 LEFT JOIN U ON U.B = X.B", {"1|T|X|X.A = 1 ", "2|U||U.B = X.B"}},
        {"JOINS RIGHT JOIN T ON 1 = 1 FULL OUTER JOIN U ON 2 = 2", {"3|T||1 = 1 ", "4|U||2 = 2"}},
        {"JOINS JOIN P (1) X ON X.A = 1", {"1||X|X.A = 1"}},
        // A comma after a join clause: a further table of the FROM list.
        {"JOINS JOIN T ON 1 = 1, U", {"1|T||1 = 1", "5|U||"}},
        {"JOINS JOIN T ON 1 = 1 , U X JOIN V ON 2 = 2", {"1|T||1 = 1 ", "5|U|X|", "1|V||2 = 2"}},
        {"JOINS LEFT JOIN T ON T.A = 1, \"U\" LEFT JOIN V ON LEFT(V.B, 2) = T.B", {"2|T||T.A = 1", "5|\"U\"||", "2|V||LEFT(V.B, 2) = T.B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        JoinsStatement* stm = Parse(c.sql);
        ASSERT_NE(stm, nullptr);
        EXPECT_EQ(Clauses(stm->list.get()), c.clauses);
        EXPECT_EQ(stm->AsString(), QString::fromLatin1(c.sql));
    }
}

TEST_F(Joins, WrongKeywordOrderMarksTheClauseInvalid)
{
    JoinsStatement* stm = nullptr;
    EXPECT_THROW(stm = Parse("JOINS INNER OUTER JOIN T"), EqpSQLInvalidParseState);
    (void)stm;
}

// A join keyword after an unclosed parenthesis of an ON predicate ends that
// clause, as a clause keyword ends a clause: the parts still open inside it
// end where they stand, innermost first, and the next join starts.
TEST(SelectJoins, JoinKeywordAfterAnOpenPredicateStartsTheNextJoin)
{
    const char* const texts[] = {
        "SELECT A FROM T JOIN X ON (ID JOIN Y ON 1 = 1",
        "SELECT A FROM T JOIN X ON (ID JOIN Y ON (1 = 1) WHERE 1 = 1",
        "SELECT A FROM T INNER JOIN X ON (.ID LEFT JOIN",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        TqpAdvancedSQLParser parser(nullptr, true);
        parser.ScanRawText(QString::fromLatin1(text));
        while (parser.TokenType() != stEnd)
            ASSERT_NO_THROW(parser.NextToken());
        auto* stm = dynamic_cast<TqpSelectSQLStatement*>(parser.CurrentStatement());
        ASSERT_NE(stm, nullptr);
        EXPECT_EQ(stm->AsString(), QString::fromLatin1(text));
        EXPECT_EQ(stm->JoinCaluses()->Count(), 2);
        EXPECT_EQ(stm->PartStackCount(), 0);
    }
}

// ON after a join table whose parenthesis is still open ends the parts open
// inside the table before the table: the text is refused by the parser's own
// exceptions at most, never by a broken part stack, and renders back whole.
TEST(SelectJoins, OnAfterAnOpenTableParenthesisEndsTheTableCleanly)
{
    const char* const texts[] = {
        "SELECT A FROM T LEFT JOIN P(B ON A.ID = 1",
        "SELECT A FROM T JOIN P(B ON A.ID = 1 WHERE X = 1",
    };
    for (const char* text : texts)
        ExpectReadWholeWithoutInternalError(text);
}

// A join clause or ON predicate that has turned invalid refuses every token
// after it the same way, each with EqpSQLInvalidParseState naming the part's
// class, until a token ends the clause; the refused tokens still fall inside
// the clause and its predicate, and the statement renders the text whole.
TEST(SelectJoins, InvalidClauseOrPredicateRefusesEveryLaterTokenAlike)
{
    struct Case {
        const char* sql;
        // The classes named by the refusals, in runs: "class xcount".
        QStringList refusals;
        // Per clause: its text | its predicate's text.
        QStringList clauses;
    };
    const Case cases[] = {
        {"SELECT A FROM T JOIN U ON A = 1) B C WHERE D = 1",
         {"TqpJoinOnPredicate x5"},
         {"JOIN U ON A = 1) B C |A = 1) B C "}},
        // A comma after the clause starts a further table of the FROM list.
        {"SELECT A FROM T LEFT JOIN U ON (A = 1)) B, C JOIN V ON 2 = 2",
         {"TqpJoinOnPredicate x2"},
         {"LEFT JOIN U ON (A = 1)) B|(A = 1)) B", "C |", "JOIN V ON 2 = 2|2 = 2"}},
        // A table after a comma takes one alias; a further word turns it
        // invalid until the next join.
        {"SELECT A FROM T JOIN U ON A = 1 , V W X JOIN Y ON 1 = 1",
         {"TqpJoinClause x2"},
         {"JOIN U ON A = 1 |A = 1 ", "V W X |", "JOIN Y ON 1 = 1|1 = 1"}},
    };
    const QString prefix = QStringLiteral("Cant \"ExecuteTokeAdded\": stament part inavlid, part parser class: \"");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        TqpAdvancedSQLParser parser(nullptr, true);
        parser.ScanRawText(QString::fromLatin1(c.sql));
        QStringList runs;
        QString last;
        int count = 0;
        while (parser.TokenType() != stEnd) {
            try {
                parser.NextToken();
            } catch (const EqpSQLInvalidParseState& e) {
                const QString message = e.Message();
                ASSERT_TRUE(message.startsWith(prefix) && message.endsWith(QLatin1Char('"'))) << message.toStdString();
                const QString name = message.mid(prefix.size(), message.size() - prefix.size() - 1);
                if (count > 0 && name != last) {
                    runs << QStringLiteral("%1 x%2").arg(last).arg(count);
                    count = 0;
                }
                last = name;
                ++count;
            }
        }
        if (count > 0)
            runs << QStringLiteral("%1 x%2").arg(last).arg(count);
        EXPECT_EQ(runs, c.refusals);
        auto* stm = dynamic_cast<TqpSelectSQLStatement*>(parser.CurrentStatement());
        ASSERT_NE(stm, nullptr);
        EXPECT_EQ(stm->AsString(), QString::fromLatin1(c.sql));
        EXPECT_EQ(stm->PartStackCount(), 0);
        QStringList clauses;
        TqpJoinClauseList* joins = stm->JoinCaluses();
        for (joins->First(); !joins->Eof(); joins->Next()) {
            auto* j = static_cast<TqpJoinClause*>(joins->CurrentList());
            EXPECT_TRUE(j->ParseComplete());
            clauses << j->AsString() + QLatin1Char('|') +
                           (j->JoinType() == jtCommaEntry ? QString() : j->JoinOnPredicate()->AsString());
        }
        EXPECT_EQ(clauses, c.clauses);
    }
}
