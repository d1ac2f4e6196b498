// Expressions read as chains of pieces: the builder's decisions, functions
// with their parameters (COUNT(*) included), sub-expressions, expressions
// that cannot end, and the WHERE/HAVING clauses read and set in place.
#include <gtest/gtest.h>

#include <memory>

#include "sqlparser/qpSQLExpressionParsers.h"
#include "support/QtPrinters.h"

namespace {

// "EXPR <expression>": the expression gets every token after the blank that
// follows EXPR; at the end of the text it ends at the token before stEnd.
template <typename Part>
class ExprStatement : public TqpCustomSQLStatement {
public:
    using TqpCustomSQLStatement::TqpCustomSQLStatement;
    // A fixed answer for both statement classes here; the tests tell them apart by their C++ type
    // and not by this value.
    TSQLStatementType StatementType() const override { return sstDrop; }
    void ProcessStatementToken(void* Sender, TqpSQLTokenObj* AToken) override
    {
        // Counts each token handed to the statement, stEnd included. For "EXPR A" the keyword and
        // the blank are tokens 1 and 2 and are dropped, and A is the third and the first one the
        // expression gets.
        ++seen;
        if (seen <= skip)
            return;
        // Created at the first token that is not skipped, even when that token is stEnd, so the
        // part exists before it is asked whether it can end. The statement owns it, so pieces
        // reached through it must not be used after the statement is gone.
        if (!part)
            part = std::make_unique<Part>(this);
        if (AToken->TokenType() == stEnd) {
            // stEnd is never passed on to the part. The answer is stored before anything is
            // completed, so a test can read it for an expression that was left open too.
            canEnd = part->CanParseEnd();
            // A part that cannot end or is invalid is left as it is.
            if (canEnd && !part->IsInvalid() && part->ParseStarted() && !part->ParseComplete())
                part->CompleteParseAtPreviousToken();
            return;
        }
        part->ExecuteTokenAdded(Sender, AToken);
    }
    int seen = 0;
    // How many leading tokens stay out of the expression: the keyword and the blank after it. It
    // must be set before the first token arrives, which is why ClauseStatement changes it in its
    // constructors.
    int skip = 2;
    bool canEnd = false;
    std::unique_ptr<Part> part;
};

// "CLAUSE <where clause>": the clause starts at the blank after CLAUSE.
class ClauseStatement : public ExprStatement<TqpSQLWhereExpression> {
public:
    ClauseStatement(TqpAdvancedSQLParser* p) : ExprStatement(p) { skip = 1; }
    ClauseStatement(TqpAdvancedSQLParser* p, TqpNoSQLStatement* s) : ExprStatement(p, s) { skip = 1; }
};

// Short names keep the expected chains readable. A kind without a name of its own gives "?", which
// shows up as a mismatch in the comparison.
QString KindName(TqpSQLExpressionPartType t)
{
    switch (t) {
        case eptMultipart:
            return "sub";
        case eptFieldRef:
            return "ref";
        case eptConstant:
            return "const";
        case eptFunction:
            return "func";
        case eptOperator:
            return "op";
        case eptSubSelect:
            return "select";
        case eptUnrecognized:
            return "other";
        default:
            return "?";
    }
}

// "kind:text" of every piece of the chain.
QStringList Chain(const TqpSQLMultipartExpression* e)
{
    // Walks the top level only: "Y IN (1,2)" gives "ref:Y", "op:IN", "sub:(1,2)", with the
    // bracket's content left as text. In "const::P" the first colon is the separator and the
    // second belongs to the parameter.
    QStringList out;
    for (TqpSQLExpressionPart* p = e->FirstSubPart(); p; p = p->NextExpressionPart())
        out << KindName(p->ExpressionType()) + ":" + p->AsString();
    return out;
}

class Expressions : public ::testing::Test {
protected:
    // The classes are registered on the parser class, not on one parser object, and this runs
    // before each test. It has to come before Parse, whose cast expects the statement to be of one
    // of these types.
    void SetUp() override
    {
        TqpAdvancedSQLParser::AddStatementClass("EXPR", qpStatementClass<ExprStatement<TqpSQLExpression>>());
        TqpAdvancedSQLParser::AddStatementClass("CLAUSE", qpStatementClass<ClauseStatement>());
    }
    // Feeds the whole text through the parser, so the statement has seen stEnd when this returns.
    // The result is null if the current statement is not an S, and exceptions of the parser reach
    // the caller. The callers do not delete the statement.
    template <typename S>
    S* Parse(const QString& sql)
    {
        parser.ScanRawText(sql);
        while (parser.TokenType() != stEnd)
            parser.NextToken();
        return dynamic_cast<S*>(parser.CurrentStatement());
    }
    // Shared by all Parse calls of one test; googletest builds a new fixture, and so a new parser,
    // for each test.
    TqpAdvancedSQLParser parser{nullptr, true};
};

using Expr = ExprStatement<TqpSQLExpression>;

}  // namespace

TEST_F(Expressions, BuildChainsOfPieces)
{
    // The chain is compared only where canEnd is true; for the other rows it merely documents the
    // pieces. Note that "||" comes out as two "|" operators, and that IS and NULL are read as
    // references.
    struct Case {
        const char* sql;
        QStringList chain;
        bool canEnd;
    };
    const Case cases[] = {
        {"EXPR X = 1 AND Y IN (1,2)",
         {"ref:X", "op:=", "const:1", "op:AND", "ref:Y", "op:IN", "sub:(1,2)"},
         true},
        {"EXPR T.A+:P", {"ref:T.A", "op:+", "const::P"}, true},
        {"EXPR 'x' || B", {"const:'x'", "op:|", "op:|", "ref:B"}, true},
        {"EXPR MAX (X)", {"func:MAX (X)"}, true},
        {"EXPR F(1, G(2)) > 0", {"func:F(1, G(2))", "op:>", "const:0"}, true},
        {"EXPR A IS NULL", {"ref:A", "ref:IS", "ref:NULL"}, true},
        // An expression ending in an operator cannot end, blanks or not.
        {"EXPR A =", {"ref:A", "op:="}, false},
        {"EXPR A = ", {"ref:A", "op:="}, false},
        {"EXPR (A", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        Expr* stm = nullptr;
        // An exception fails this row only, and the loop goes on with the next one.
        try {
            stm = Parse<Expr>(c.sql);
        } catch (const Exception& e) {
            ADD_FAILURE() << e.Message().toStdString();
            continue;
        }
        ASSERT_NE(stm, nullptr);
        ASSERT_NE(stm->part, nullptr);
        EXPECT_EQ(stm->canEnd, c.canEnd);
        // An expression that cannot end was never completed by the statement: for "A =" the part
        // refuses at stEnd because an operand is still due, so its chain is not checked.
        if (c.canEnd) {
            EXPECT_EQ(Chain(stm->part.get()), c.chain);
            EXPECT_TRUE(stm->part->ParseComplete());
        }
        // The statement must give back its exact source, also when the expression in it stayed
        // open.
        EXPECT_EQ(stm->AsString(), QString::fromLatin1(c.sql));
    }
}

TEST_F(Expressions, FunctionsKeepTheirParameters)
{
    struct Case {
        const char* sql;
        QString name;
        QStringList params;
        // Whether the parameter object is itself a field reference. That holds for the "*" of
        // COUNT(*), but not for T.X, which comes as another type of part.
        bool firstIsFieldRef;
    };
    const Case cases[] = {
        {"EXPR COUNT(*)", "COUNT", {"*"}, true},
        {"EXPR F(1, G(2))", "F", {"1", "G(2)"}, false},
        {"EXPR MAX (T.X)", "MAX", {"T.X"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        Expr* stm = Parse<Expr>(c.sql);
        ASSERT_NE(stm, nullptr);
        auto* f = dynamic_cast<TqpSQLExpressionFunction*>(stm->part->FirstSubPart());
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->FunctionName(), c.name);
        QStringList params;
        TqpSQLFunctionParamsList* list = f->FunctionParameters();
        for (list->First(); !list->Eof(); list->Next())
            params << list->CurrentList()->AsString();
        EXPECT_EQ(params, c.params);
        // The list keeps its own position, which the loop above left at the end, so it is put back
        // before the first parameter is looked at.
        list->First();
        EXPECT_EQ(dynamic_cast<TqpSQLFieldReference*>(list->CurrentList()) != nullptr, c.firstIsFieldRef);
    }
    Expr* stm = Parse<Expr>("EXPR MAX(X) + 1");
    auto* f = dynamic_cast<TqpSQLExpressionFunction*>(stm->part->FirstSubPart());
    ASSERT_NE(f, nullptr);
    f->SetFunctionName("MIN");
    EXPECT_EQ(stm->AsString(), "EXPR MIN(X) + 1");
    // A name made of two words is refused, and the check after it makes sure that the failed call
    // left the earlier rename to MIN intact.
    EXPECT_THROW(f->SetFunctionName("A B"), Exception);
    EXPECT_EQ(stm->AsString(), "EXPR MIN(X) + 1");
}

TEST_F(Expressions, StrayParenthesisMarksTheExpressionInvalid)
{
    // The ")" has no partner. Reading still goes on to the end of the text, and the part reports
    // the problem through its flag instead of an exception.
    Expr* stm = Parse<Expr>("EXPR A)");
    ASSERT_NE(stm, nullptr);
    EXPECT_TRUE(stm->part->IsInvalid());
}

TEST_F(Expressions, WhereClauseLeavesItsKeywordOut)
{
    // Blanks right after WHERE are left out of the clause's text, while a comment there is kept
    // along with what follows it. A bare WHERE gives an empty text.
    struct Case {
        const char* sql;
        QString text;
    };
    const Case cases[] = {
        {"CLAUSE WHERE  A = 1", "A = 1"},
        {"CLAUSE WHERE /*c*/ A", "/*c*/ A"},
        {"CLAUSE WHERE", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        auto* stm = Parse<ClauseStatement>(c.sql);
        ASSERT_NE(stm, nullptr);
        EXPECT_EQ(stm->part->AsString(), c.text);
    }
    // The clause refuses a first word other than WHERE while the tokens are being read, so the
    // exception comes out of Parse.
    EXPECT_THROW(Parse<ClauseStatement>("CLAUSE A = 1"), EqpSQLParserException);
    try {
        Parse<ClauseStatement>("CLAUSE HAVING A");
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Where clause must start with \"where\" keyword");
    }
}

TEST_F(Expressions, WhereClauseSetInPlace)
{
    // The new text is normalised on its way in: "A=2" gets blanks around "=" and one at its end. A
    // leading "where" in the value is accepted without doubling the keyword.
    struct Case {
        QString value;
        QString text;
        QString statement;
    };
    const Case cases[] = {
        {"A=2", "A = 2 ", "CLAUSE WHERE A = 2 "},
        {"where B = 3", "B = 3 ", "CLAUSE WHERE B = 3 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        // Parsed afresh for each row, because setting the clause changes the statement's own text.
        auto* stm = Parse<ClauseStatement>("CLAUSE WHERE  A = 1");
        ASSERT_NE(stm, nullptr);
        stm->part->SetAsString(c.value);
        stm->part->SetParseComplete(true);
        EXPECT_EQ(stm->part->AsString(), c.text);
        EXPECT_EQ(stm->AsString(), c.statement);
    }
}

// Pieces whose kind shows only some tokens after their first: after blanks
// and comments, after a period, after a "(" that may open a sub-select.
// Each piece covers its tokens exactly, whether it was decided at its first
// token, some tokens later, or only when the expression ended.
TEST_F(Expressions, PiecesDecidedAfterTheirFirstToken)
{
    // A comment between a function's name and its "(" belongs to the function, but one after the
    // last piece belongs to no piece. A name with periods does not become a function: "A.B.C(1)"
    // is a reference followed by a sub-expression.
    struct Case {
        const char* sql;
        QStringList chain;
    };
    const Case cases[] = {
        {"EXPR F /*c*/ (X)", {"func:F /*c*/ (X)"}},
        {"EXPR F (X) * 2", {"func:F (X)", "op:*", "const:2"}},
        {"EXPR A \"B\"", {"ref:A", "ref:\"B\""}},
        {"EXPR A.B.C(1)", {"ref:A.B.C", "sub:(1)"}},
        {"EXPR (A + B) * C", {"sub:(A + B)", "op:*", "ref:C"}},
        {"EXPR ( /*c*/ A)", {"sub:( /*c*/ A)"}},
        {"EXPR NOT A", {"op:NOT", "ref:A"}},
        {"EXPR CASE WHEN A THEN 1 END", {"ref:CASE", "ref:WHEN", "ref:A", "ref:THEN", "const:1", "ref:END"}},
        {"EXPR X /*c*/", {"ref:X"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        Expr* stm = Parse<Expr>(c.sql);
        ASSERT_NE(stm, nullptr);
        ASSERT_NE(stm->part, nullptr);
        EXPECT_TRUE(stm->canEnd);
        EXPECT_EQ(Chain(stm->part.get()), c.chain);
        EXPECT_TRUE(stm->part->ParseComplete());
        for (TqpSQLExpressionPart* p = stm->part->FirstSubPart(); p; p = p->NextExpressionPart())
            EXPECT_TRUE(p->ParseComplete()) << p->AsString().toStdString();
        EXPECT_EQ(stm->AsString(), QString::fromLatin1(c.sql));
    }
}
