#include "sqlparser/qpSelectStm.h"

using qp_parts::IsBlank;

TqpJoinClause::TqpJoinClause(TqpCustomSQLStatement* AOwnerStatement) : TqpSQLStatementPart(AOwnerStatement)
{
    MakeParts();
}

TqpJoinClause::~TqpJoinClause()
{
    TqpJoinClause::LeaveStatementStack();
}

void TqpJoinClause::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitJoinClause(this);
}

void TqpJoinClause::MakeParts()
{
    FJoinType = jtUnknown;
    FParseState = jpsJoinType;
    FJoinOnPredicate = std::make_unique<TqpJoinOnPredicate>(OwnerStatement());
    FJoinTable = std::make_unique<TqpSQLTable>(OwnerStatement());
    FJoinTable->SetIsAliasAllowed(true);
}

void TqpJoinClause::ResetParsePositions()
{
    TqpSQLStatementPart::ResetParsePositions();
    if (OwnerStatement())
        MakeParts();
}

void TqpJoinClause::ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken)
{
    TqpSQLStatementPart::ExecuteTokenAdded(Sender, AToken);
    switch (FParseState) {
        case jpsJoinType: {
            if (IsBlank(AToken))
                return;
            if (FJoinType == jtUnknown) {
                if (AToken->TokenSymbolIs(QStringLiteral("INNER")) ||
                    AToken->TokenSymbolIs(QStringLiteral("JOIN")))
                    FJoinType = jtInnerJoin;
                else if (AToken->TokenSymbolIs(QStringLiteral("LEFT")))
                    FJoinType = jtLeftOuterJoin;
                else if (AToken->TokenSymbolIs(QStringLiteral("RIGHT")))
                    FJoinType = jtRightOuterJoin;
                else if (AToken->TokenSymbolIs(QStringLiteral("FULL")))
                    FJoinType = jtFullOuterJoin;
                else
                    SetIsInvalid(true);
            } else if (FJoinType == jtInnerJoin) {
                if (!AToken->TokenSymbolIs(QStringLiteral("JOIN")))
                    SetIsInvalid(true);
            } else if (!AToken->TokenSymbolIs(QStringLiteral("JOIN")) &&
                       !AToken->TokenSymbolIs(QStringLiteral("OUTER"))) {
                SetIsInvalid(true);
            }
            if (!IsInvalid() && AToken->TokenSymbolIs(QStringLiteral("JOIN")))
                FParseState = jpsJoinTable;
            return;
        }
        case jpsJoinTable:
            if (!AToken->TokenSymbolIs(QStringLiteral("ON")) && !FJoinTable->ParseComplete()) {
                if (FJoinTable->ParseStarted())
                    qp_parts::KeepEndAt(FJoinTable.get(), this);
                else
                    FJoinTable->SetStartPos(this, true);
                FJoinTable->ExecuteTokenAdded(Sender, AToken);
                return;
            }
            if (!FJoinTable->ParseComplete()) {
                if (FJoinTable->ParseStarted())
                    FJoinTable->CompleteParseAtPreviousToken();
            }
            FParseState = jpsOnPredicate;
            FJoinOnPredicate->SetStartPos(this, true);
            [[fallthrough]];
        case jpsOnPredicate:
            if (!FJoinOnPredicate->ParseComplete()) {
                if (FJoinOnPredicate->ParseStarted())
                    qp_parts::KeepEndAt(FJoinOnPredicate.get(), this);
                FJoinOnPredicate->ExecuteTokenAdded(Sender, AToken);
            }
            if (FJoinOnPredicate->ParseComplete())
                SetParseComplete(true);
            return;
    }
}

void TqpJoinClause::FinishParse()
{
    if (FJoinTable && FJoinTable->ParseStarted() && !FJoinTable->ParseComplete()) {
        FJoinTable->LocateToken(CurrentToken());
        FJoinTable->SetParseComplete(true);
    }
    if (FJoinOnPredicate && !FJoinOnPredicate->ParseComplete()) {
        if (FJoinOnPredicate->ParseStarted())
            FJoinOnPredicate->LocateToken(CurrentToken());
        FJoinOnPredicate->SetParseComplete(true);
    }
    TqpSQLStatementPart::FinishParse();
}

void TqpJoinClause::LeaveStatementStack()
{
    FJoinOnPredicate.reset();
    FJoinTable.reset();
    TqpSQLStatementPart::LeaveStatementStack();
}

TqpJoinClauseList::TqpJoinClauseList(TqpCustomSQLStatement* AOwnerStatement)
    : TqpSQLStatementPartList(AOwnerStatement, qpStatementPartClass<TqpJoinClause>())
{
}

void TqpJoinClauseList::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitJoinClauseList(this);
}

void TqpJoinClauseList::ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken)
{
    auto* clause = dynamic_cast<TqpJoinClause*>(CurrentPart());
    if (clause && clause->ParseState() != jpsJoinType && AToken->TokenType() == stSymbol) {
        const QString word = AToken->TokenString().toUpper();
        if (word == QLatin1String("INNER") || word == QLatin1String("JOIN") ||
            word == QLatin1String("LEFT") || word == QLatin1String("RIGHT") ||
            word == QLatin1String("FULL")) {
            clause->CompleteParseAtPreviousToken();
            ForgetCurrentPart();
        }
    }
    TqpSQLStatementPartList::ExecuteTokenAdded(Sender, AToken);
}
