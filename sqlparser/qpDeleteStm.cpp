/*
 * Parses a DELETE statement as its tokens arrive one by one. ProcessStatementToken asks
 * NextStatementState which state the token calls for, moves there through ChangeState, and lets
 * RouteToken give the token to the part of the state then in force. The two StatementState hooks
 * work on either side of a move: the first completes the part being left, the second makes the
 * WHERE clause. A step counter tells the token that opens a state from those that follow it.
 */
#include "sqlparser/qpDeleteStm.h"

#include <typeinfo>

using qp_parts::CompleteAtPreviousToken;
using qp_parts::IsBlank;

namespace {

constexpr int kStatusNotASymbol = 258;

// The step counter's value once FROM has been read.
constexpr int kTableExpected = 2;

// Lists forward steps only. A pair of equal states is absent, so a token that keeps the state must
// not be judged by this table.
bool IsAllowedChange(TDeleteStatementState AFrom, TDeleteStatementState ATo)
{
    switch (AFrom) {
        case dssNone:
            return ATo == dssDeleteTable;
        case dssDeleteTable:
            return ATo == dssWhereClause || ATo == dssStatementComplete;
        case dssWhereClause:
            return ATo == dssStatementComplete;
        default:
            return false;
    }
}

QString StateName(TDeleteStatementState AState)
{
    // The ordinal picks the name, so the names must keep the order of the enumerators.
    return qp_detail::EnumValueName(int(AState),
                                    {"dssNone", "dssDeleteTable", "dssWhereClause", "dssStatementComplete"});
}

}  // namespace

TqpDeleteSQLStatement::TqpDeleteSQLStatement(TqpAdvancedSQLParser* AOwner) : TqpCustomSQLStatement(AOwner)
{
    MakeParts();
}

TqpDeleteSQLStatement::TqpDeleteSQLStatement(TqpAdvancedSQLParser* AOwner, TqpNoSQLStatement* AStatement)
    : TqpCustomSQLStatement(AOwner, AStatement)
{
    MakeParts();
}

TqpDeleteSQLStatement::~TqpDeleteSQLStatement()
{
    BeginTeardown();
    FWhereClause.reset();
    FStatementTable.reset();
}

// The table has to exist before the first token, as the state code uses it without a null test.
// The WHERE clause stays null, which StatementStateChanged reads as not made yet.
void TqpDeleteSQLStatement::MakeParts()
{
    FStatementTable = std::make_unique<TqpSQLTable>(this);
    FStatementTable->SetIsAliasAllowed(false);
}

void TqpDeleteSQLStatement::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitDeleteSQLStatement(this);
}

TDeleteStatementState TqpDeleteSQLStatement::NextStatementState(const TqpSQLTokenObj* AToken) const
{
    // The end is tested before CanParseEnd, so it closes the statement even when the current part
    // is unfinished.
    if (IsStatementEndToken(AToken))
        return dssStatementComplete;
    // Only a plain symbol counts as a keyword: a quoted "WHERE" is an stQuotedSymbol and stays a
    // name.
    if (CanParseEnd() && AToken->TokenType() == stSymbol) {
        switch (
            qp_words::UpperIndex(AToken->TokenString(), {QLatin1String("DELETE"), QLatin1String("WHERE")})) {
            case 0:
                return dssDeleteTable;
            case 1:
                return dssWhereClause;
            default:
                break;
        }
    }
    return FStatementState;
}

void TqpDeleteSQLStatement::ChangeState(TDeleteStatementState ANewState)
{
    MoveStatementState(FStatementState, ANewState, dssStatementComplete, &IsAllowedChange);
}

void TqpDeleteSQLStatement::StatementStateChanging()
{
    // FStatementState still holds the state being left here; StatementStateChanged sees the new
    // one.
    switch (FStatementState) {
        case dssDeleteTable:
            CompleteAtPreviousToken(FStatementTable.get());
            break;
        case dssWhereClause:
            CompleteAtPreviousToken(FWhereClause.get());
            break;
        default:
            break;
    }
}

void TqpDeleteSQLStatement::StatementStateChanged()
{
    // Going from WHERE to the end keeps the clause made at WHERE.
    if (FWhereClause)
        return;
    // Without WHERE the clause stands on a placeholder right after the last
    // token before the end, where setting its text inserts the condition.
    if (FStatementState == dssWhereClause || FStatementState == dssStatementComplete) {
        CurrentSQL()->LocateToken(CurrentToken());
        FWhereClause = MakeReachedClause<TqpSQLWhereExpression>(FStatementState == dssWhereClause);
    }
}

void TqpDeleteSQLStatement::ProcessStatementToken(void* Sender, TqpSQLTokenObj* AToken)
{
    TqpCustomSQLStatement::ProcessStatementToken(Sender, AToken);
    ChangeState(NextStatementState(AToken));
    // A forbidden change ends the parse here: the token that caused it is
    // not handed to the part of the state the statement is still in.
    if (StatusCode() != 0)
        return;
    // The token that opened the state, such as DELETE or WHERE, stops here and is not passed to a
    // part. In «DELETE FROM T», DELETE leaves the counter at 1 and FROM raises it to 2.
    if (InternalStatementState() <= 0) {
        SetInternalStatementState(1);
        return;
    }
    RouteToken(Sender, AToken);
}

void TqpDeleteSQLStatement::RouteToken(void* Sender, TqpSQLTokenObj* AToken)
{
    switch (FStatementState) {
        case dssNone:
            return;
        case dssDeleteTable:
            if (InternalStatementState() == 1) {
                if (IsBlank(AToken))
                    return;
                if (AToken->TokenSymbolIs(QStringLiteral("FROM")))
                    SetInternalStatementState(kTableExpected);
                else if (AToken->TokenType() == stSymbol)
                    SetStatusCode(kqpStatusForbiddenChange);
                else
                    SetStatusCode(kStatusNotASymbol);
                return;
            }
            // From step 2 on, blanks are passed on too; the table decides what to do with them.
            FStatementTable->ExecuteTokenAdded(Sender, AToken);
            return;
        case dssWhereClause:
            FWhereClause->ExecuteTokenAdded(Sender, AToken);
            return;
        case dssStatementComplete:
            DoStatementComplete();
            return;
    }
    // Each case returns, so only a value outside the enumeration gets here.
    throw Exception(QStringLiteral("%1: Unexpected statement state \"%2\". Don't know how to modify it")
                        .arg(qp_detail::DemangledName(typeid(*this).name()), StateName(FStatementState)));
}
