/*
 * Parses an INSERT statement token by token, up to either a list of values or a SELECT. Each token
 * is first turned into a wanted state, the move is checked against the permitted order, and the
 * token then goes to the part that belongs to the resulting state. Parts other than the table are
 * made on reaching their clause, and are completed when their state is left. A SELECT is run as a
 * nested statement that is fed from here and shares this statement's token chain.
 */
#include "sqlparser/qpInsertStm.h"

#include <typeinfo>

#include "sqlparser/qpSelectStm.h"

using qp_parts::CompleteAtPreviousToken;
using qp_parts::IsBlank;

namespace {

// The step counter's value once the state's list exists.
constexpr int kListMade = 2;

// The two endings differ: a SELECT may go straight to the end, while VALUES must first pass
// issAfterInsertValues. So «INSERT INTO T (A) VALUES (1» is out of order at its end, because the
// list never closed.
bool IsAllowedInsertChange(TInsertStatementState AFrom, TInsertStatementState ATo)
{
    switch (AFrom) {
        case issNone:
            return ATo == issInsertInto;
        case issInsertInto:
            return ATo == issInsertTable;
        case issInsertTable:
            return ATo == issColumnList || ATo == issInsertValues || ATo == issInsertSelect;
        case issColumnList:
            return ATo == issAfterColumnList;
        case issAfterColumnList:
            return ATo == issInsertValues || ATo == issInsertSelect;
        case issInsertValues:
            return ATo == issAfterInsertValues;
        case issAfterInsertValues:
        case issInsertSelect:
            return ATo == issStatementComplete;
        default:
            return false;
    }
}

QString InsertStateName(TInsertStatementState AState)
{
    // Looked up by ordinal: a state added to the enumeration needs its name at the same position
    // here.
    return qp_detail::EnumValueName(
        int(AState), {"issNone", "issInsertInto", "issInsertTable", "issColumnList", "issAfterColumnList",
                      "issInsertValues", "issAfterInsertValues", "issInsertSelect", "issStatementComplete"});
}

}  // namespace

TqpInsertSQLStatement::TqpInsertSQLStatement(TqpAdvancedSQLParser* AOwner) : TqpCustomSQLStatement(AOwner)
{
    MakeParts();
}

TqpInsertSQLStatement::TqpInsertSQLStatement(TqpAdvancedSQLParser* AOwner, TqpNoSQLStatement* AStatement)
    : TqpCustomSQLStatement(AOwner, AStatement)
{
    MakeParts();
}

TqpInsertSQLStatement::~TqpInsertSQLStatement()
{
    BeginTeardown();
    // The SELECT goes first: freeing it takes its tokens out of the chain
    // the other parts mirror.
    FSelectStm.reset();
    FInsertValues.reset();
    FInsertFields.reset();
    FStatementTable.reset();
}

// Only the table is made up front, since it is used without a null test. The other parts stay null
// until their clause is reached.
void TqpInsertSQLStatement::MakeParts()
{
    FStatementTable = std::make_unique<TqpSQLTable>(this);
    FStatementTable->SetIsAliasAllowed(false);
}

void TqpInsertSQLStatement::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitInsertSQLStatement(this);
}

TInsertStatementState TqpInsertSQLStatement::NextStatementState(const TqpSQLTokenObj* AToken) const
{
    if (IsStatementEndToken(AToken))
        return issStatementComplete;
    // While the current part cannot end, parentheses and keywords belong to it. The end of the
    // statement was tested above and is not held back by this.
    if (!CanParseEnd())
        return FStatementState;
    switch (AToken->TokenType()) {
        case stLParen:
            // A "(" opens the column list only while the table state is in force; in the other
            // states it is left to the current part.
            return FStatementState == issInsertTable ? issColumnList : FStatementState;
        case stRParen:
            // The ")" of the values is not handled here: the value list notices it itself, and
            // RouteToken then changes the state.
            return FStatementState == issColumnList ? issAfterColumnList : FStatementState;
        case stSymbol: {
            switch (qp_words::UpperIndex(AToken->TokenString(),
                                         {QLatin1String("INSERT"), QLatin1String("INTO"),
                                          QLatin1String("VALUES"), QLatin1String("SELECT")})) {
                case 0:
                    return issInsertInto;
                case 1:
                    return issInsertTable;
                case 2:
                    return issInsertValues;
                case 3:
                    return issInsertSelect;
                default:
                    return FStatementState;
            }
        }
        default:
            return FStatementState;
    }
}

// Called for the state a token asks for, and again by RouteToken once the value list has closed.
void TqpInsertSQLStatement::SetStatementState(TInsertStatementState AState)
{
    MoveStatementState(FStatementState, AState, issStatementComplete, &IsAllowedInsertChange);
}

void TqpInsertSQLStatement::StatementStateChanging()
{
    // Acts on the state being left. States that merely wait for the next keyword have no part to
    // complete.
    switch (FStatementState) {
        case issInsertTable:
            CompleteAtPreviousToken(FStatementTable.get());
            break;
        case issColumnList:
            CompleteAtPreviousToken(FInsertFields.get());
            break;
        case issInsertValues:
            CompleteAtPreviousToken(FInsertValues.get());
            break;
        case issInsertSelect:
            FinishSelect();
            break;
        default:
            break;
    }
}

void TqpInsertSQLStatement::FinishSelect()
{
    if (!FSelectStm)
        return;
    // The SELECT ends after the last token it received, in front of the
    // token that ends this statement.
    TqpSQLTokenHolderList* chain = FSelectStm->CurrentSQL();
    // With «SELECT A FROM S;» the current token is ";", so the cursor is put on it and moved back
    // one. This must come before FinishSubStatement, or the ending token would count as part of
    // the SELECT.
    if (chain->LocateToken(CurrentToken()))
        chain->Previous();
    FSelectStm->FinishSubStatement();
}

void TqpInsertSQLStatement::StatementStateChanged()
{
    // The SELECT is made once; a second call in the same state leaves the existing one alone.
    if (FStatementState != issInsertSelect || FSelectStm)
        return;
    // Made by the class registered for SELECT, so that a class registered
    // in its place parses the SELECT of an INSERT too.
    FSelectStm = qpCreateOwnedStatement(QStringLiteral("SELECT"), this, CurrentToken());
    // ProcessStatementToken stops at the token that opens a state, so the SELECT keyword has to be
    // handed over here. The tokens after it arrive through RouteToken.
    FSelectStm->DoTokenAdded(this, CurrentToken());
}

void TqpInsertSQLStatement::ProcessStatementToken(void* Sender, TqpSQLTokenObj* AToken)
{
    TqpCustomSQLStatement::ProcessStatementToken(Sender, AToken);
    SetStatementState(NextStatementState(AToken));
    // A forbidden change ends the parse here: the token that caused it is
    // not handed to the part of the state the statement is still in.
    if (StatusCode() != 0)
        return;
    // The opening token, such as "(" or VALUES, ends here with the counter at 1. The next token
    // finds that 1 and makes the state's list.
    if (InternalStatementState() <= 0) {
        SetInternalStatementState(1);
        return;
    }
    RouteToken(Sender, AToken);
}

void TqpInsertSQLStatement::RouteToken(void* Sender, TqpSQLTokenObj* AToken)
{
    switch (FStatementState) {
        case issNone:
        case issAfterColumnList:
        case issAfterInsertValues:
            return;
        case issInsertInto:
            // INTO has already changed the state by now, so any token seen here that is not blank
            // stands in its place.
            if (!IsBlank(AToken))
                SetStatusCode(kqpStatusForbiddenChange);
            return;
        case issInsertTable:
            // A "(", VALUES or SELECT would have left this state before routing, so after a
            // complete table only blanks are acceptable.
            if (FStatementTable->ParseComplete()) {
                if (!IsBlank(AToken))
                    throw EqpSQLInvalidParseState(
                        QStringLiteral("Waiting for insert column list/insert values but %1 found")
                            .arg(AToken->TokenAsString()));
                return;
            }
            // Blanks before the table name are dropped; once the table has started, it receives
            // blanks as well.
            if (FStatementTable->ParseStarted() || !IsBlank(AToken))
                FStatementTable->ExecuteTokenAdded(Sender, AToken);
            return;
        case issColumnList:
            if (InternalStatementState() == 1) {
                // The cursor is put on the first token after "(" before the list is made, which
                // keeps the parenthesis outside it. The same token is then the first one the list
                // receives.
                CurrentSQL()->LocateToken(AToken);
                FInsertFields = std::make_unique<TqpSQLFieldList>(this);
                SetInternalStatementState(kListMade);
            }
            FInsertFields->ExecuteTokenAdded(Sender, AToken);
            return;
        case issInsertValues:
            if (InternalStatementState() == 1) {
                CurrentSQL()->LocateToken(AToken);
                FInsertValues = std::make_unique<TqpSQLExpressionList>(this);
                // Set before the list gets its first token, because here, unlike in the column
                // list, the parentheses belong to the list.
                FInsertValues->SetParenEnclosedList(true);
                SetInternalStatementState(kListMade);
            }
            FInsertValues->ExecuteTokenAdded(Sender, AToken);
            // The list has ended itself at the ")" of its "(".
            if (FInsertValues->ParseComplete())
                SetStatementState(issAfterInsertValues);
            return;
        case issInsertSelect:
            if (FSelectStm)
                FSelectStm->DoTokenAdded(Sender, AToken);
            return;
        case issStatementComplete:
            DoStatementComplete();
            return;
    }
    throw Exception(QStringLiteral("%1: Unexpected statement state \"%2\". Don't know how to modify it")
                        .arg(qp_detail::DemangledName(typeid(*this).name()), InsertStateName(FStatementState)));
}
