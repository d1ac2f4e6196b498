#include "sqlparser/qpUpdateStm.h"

#include <typeinfo>

using qp_parts::CompleteAtPreviousToken;
using qp_parts::IsBlank;

namespace {

bool IsAllowedUpdateChange(TUpdateStatementState AFrom, TUpdateStatementState ATo)
{
    switch (AFrom) {
        case ussNone:
            return ATo == ussUpdateTable;
        case ussUpdateTable:
            return ATo == ussFieldList;
        case ussFieldList:
            return ATo == ussWhereClause || ATo == ussStatementComplete;
        case ussWhereClause:
            return ATo == ussStatementComplete;
        default:
            return false;
    }
}

QString UpdateStateName(TUpdateStatementState AState)
{
    return qp_detail::EnumValueName(
        int(AState), {"ussNone", "ussUpdateTable", "ussFieldList", "ussWhereClause", "ussStatementComplete"});
}

}  // namespace

TqpUpdateSQLStatement::TqpUpdateSQLStatement(TqpAdvancedSQLParser* AOwner) : TqpCustomSQLStatement(AOwner)
{
    MakeParts();
}

TqpUpdateSQLStatement::TqpUpdateSQLStatement(TqpAdvancedSQLParser* AOwner, TqpNoSQLStatement* AStatement)
    : TqpCustomSQLStatement(AOwner, AStatement)
{
    MakeParts();
}

TqpUpdateSQLStatement::~TqpUpdateSQLStatement()
{
    BeginTeardown();
    FWhereClause.reset();
    FUpdateExpressions.reset();
    FStatementTable.reset();
}

void TqpUpdateSQLStatement::MakeParts()
{
    FStatementTable = std::make_unique<TqpSQLTable>(this);
    FStatementTable->SetIsAliasAllowed(false);
    FUpdateExpressions = std::make_unique<TqpSQLExpressionList>(this);
}

void TqpUpdateSQLStatement::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitUpdateSQLStatement(this);
}

TUpdateStatementState TqpUpdateSQLStatement::NextStatementState(const TqpSQLTokenObj* AToken) const
{
    if (IsStatementEndToken(AToken))
        return ussStatementComplete;
    if (CanParseEnd() && AToken->TokenType() == stSymbol) {
        switch (qp_words::UpperIndex(
            AToken->TokenString(), {QLatin1String("UPDATE"), QLatin1String("SET"), QLatin1String("WHERE")})) {
            case 0:
                return ussUpdateTable;
            case 1:
                return ussFieldList;
            case 2:
                return ussWhereClause;
            default:
                break;
        }
    }
    return FStatementState;
}

void TqpUpdateSQLStatement::ChangeState(TUpdateStatementState ANewState)
{
    MoveStatementState(FStatementState, ANewState, ussStatementComplete, &IsAllowedUpdateChange);
}

void TqpUpdateSQLStatement::StatementStateChanging()
{
    switch (FStatementState) {
        case ussUpdateTable:
            CompleteAtPreviousToken(FStatementTable.get());
            break;
        case ussFieldList:
            // The list ends with its last assignment, so that the tokens of
            // the clauses after it stay outside it (replacing the list's
            // text must not take them along).
            if (FUpdateExpressions->ParseStarted() && !FUpdateExpressions->ParseComplete())
                FUpdateExpressions->CompleteParseAtPreviousToken();
            break;
        case ussWhereClause:
            CompleteAtPreviousToken(FWhereClause.get());
            break;
        default:
            break;
    }
}

void TqpUpdateSQLStatement::StatementStateChanged()
{
    if (FWhereClause)
        return;
    // Without WHERE the clause stands on a placeholder right after the last
    // token before the end, where setting its text inserts the condition.
    if (FStatementState == ussWhereClause || FStatementState == ussStatementComplete) {
        CurrentSQL()->LocateToken(CurrentToken());
        FWhereClause = MakeReachedClause<TqpSQLWhereExpression>(FStatementState == ussWhereClause);
    }
}

void TqpUpdateSQLStatement::ProcessStatementToken(void* Sender, TqpSQLTokenObj* AToken)
{
    TqpCustomSQLStatement::ProcessStatementToken(Sender, AToken);
    ChangeState(NextStatementState(AToken));
    // A forbidden change ends the parse here: the token that caused it is
    // not handed to the part of the state the statement is still in.
    if (StatusCode() != 0)
        return;
    if (InternalStatementState() <= 0) {
        SetInternalStatementState(1);
        return;
    }
    RouteToken(Sender, AToken);
}

void TqpUpdateSQLStatement::RouteToken(void* Sender, TqpSQLTokenObj* AToken)
{
    switch (FStatementState) {
        case ussNone:
            return;
        case ussUpdateTable:
            FStatementTable->ExecuteTokenAdded(Sender, AToken);
            return;
        case ussFieldList:
            // The list begins at the first assignment, not at the blank after
            // SET, so that replacing its text keeps SET apart from it.
            if (!FUpdateExpressions->ParseStarted() && IsBlank(AToken))
                return;
            FUpdateExpressions->ExecuteTokenAdded(Sender, AToken);
            return;
        case ussWhereClause:
            FWhereClause->ExecuteTokenAdded(Sender, AToken);
            return;
        case ussStatementComplete:
            DoStatementComplete();
            return;
    }
    throw Exception(QStringLiteral("%1: Unexpected statement state \"%2\". Don't know how to modify it")
                        .arg(qp_detail::DemangledName(typeid(*this).name()), UpdateStateName(FStatementState)));
}
