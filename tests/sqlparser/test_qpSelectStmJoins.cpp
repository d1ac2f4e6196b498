// JOIN clauses: join types, join tables with aliases, ON predicates, joins in
// a row, wrong keyword order, and a join without ON.
#include <gtest/gtest.h>

#include <memory>

#include "sqlparser/qpSelectStm.h"
#include "support/QtPrinters.h"

namespace {

// "JOINS <join clauses>": the list gets every token after JOINS and ends at
// the token before stEnd.
class JoinsStatement : public TqpCustomSQLStatement {
public:
    using TqpCustomSQLStatement::TqpCustomSQLStatement;
    TSQLStatementType StatementType() const override { return sstDrop; }
    void ProcessStatementToken(void* Sender, TqpSQLTokenObj* AToken) override
    {
        ++seen;
        if (seen <= 2)
            return;
        if (!list)
            list = std::make_unique<TqpJoinClauseList>(this);
        if (AToken->TokenType() == stEnd) {
            if (!list->ParseComplete() && list->CanParseEnd())
                list->CompleteParseAtPreviousToken();
            return;
        }
        list->ExecuteTokenAdded(Sender, AToken);
    }
    int seen = 0;
    std::unique_ptr<TqpJoinClauseList> list;
};

class Joins : public ::testing::Test {
protected:
    void SetUp() override
    {
        TqpAdvancedSQLParser::AddStatementClass("JOINS", qpStatementClass<JoinsStatement>());
    }
    JoinsStatement* Parse(const QString& sql)
    {
        parser.ScanRawText(sql);
        while (parser.TokenType() != stEnd)
            parser.NextToken();
        return dynamic_cast<JoinsStatement*>(parser.CurrentStatement());
    }
    TqpAdvancedSQLParser parser{nullptr, true};
};

// "type|table|alias|predicate" per clause.
QStringList Clauses(TqpJoinClauseList* list)
{
    QStringList out;
    for (list->First(); !list->Eof(); list->Next()) {
        auto* j = static_cast<TqpJoinClause*>(list->CurrentList());
        out << QString::number(int(j->JoinType())) + "|" + j->JoinTable()->TableName() + "|" +
                   j->JoinTable()->TableAlias() + "|" + j->JoinOnPredicate()->AsString();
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
