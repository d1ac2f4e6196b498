/*
 * Parses a SELECT statement clause by clause as its tokens arrive. For each token the statement
 * first decides whether a keyword moves it to a later clause, closes the part of the old clause
 * and makes the new one, and then routes the token to the part in charge. Join clauses run a
 * smaller state machine of their own: join type, table, ON predicate. After UNION the tokens go to
 * a further SELECT statement owned by this one. The last function creates sub-statements of other
 * kinds from the class registered for their first word.
 */
#include "sqlparser/qpSelectStm.h"

#include <iterator>
#include <typeinfo>

#include "platform/core/SysUtils.h"

using qp_parts::IsBlank;

namespace {

// Ends the name of a table before a token the table does not read (a FireDAC
// condition escape, a table hint): the table reference reads its name
// backwards from where it ends, and would otherwise take a word of the
// passed-over text for it («U {IF MSSQL} WITH (NOLOCK) {FI}» would name NOLOCK).
void EndTableNameBefore(TqpSQLTable* ATable)
{
    // Callers pass the result of a cast, so null is normal here and means that no table is being
    // read.
    if (!ATable || ATable->ParseComplete())
        return;
    auto* ref = dynamic_cast<TqpSQLTableReference*>(ATable->DataReference());
    // Only a plain name that has begun is ended. A procedure call or sub-select gives a null cast
    // and is left alone, as is a name already complete.
    if (ref && ref->ParseStarted() && !ref->ParseComplete())
        ref->CompleteParseAtPreviousToken();
}

// The first token of a join clause that follows a comma: a table, a quoted
// table or a sub-select, never a keyword of the clauses.
bool IsValidCommaEntryStart(const TqpSQLTokenObj* AToken)
{
    switch (AToken->TokenType()) {
        case stQuotedSymbol:
        case stFromSubSelect:
        case stSubQuery:
            return true;
        case stSymbol:
            // UpperIndex gives the position in the list or a negative value, so a word passes when
            // it is none of these: in «, Orders O» Orders passes, while in «, WHERE» the keyword
            // does not.
            return qp_words::UpperIndex(AToken->TokenString(),
                                        {QLatin1String("ON"), QLatin1String("OUTER"), QLatin1String("WHERE"),
                                         QLatin1String("GROUP"), QLatin1String("HAVING"), QLatin1String("ORDER"),
                                         QLatin1String("UNION"), QLatin1String("SELECT"), QLatin1String("FROM")}) < 0;
        default:
            return false;
    }
}

}  // namespace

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

// Puts the clause back to its starting state with new parts. Both the constructor and
// ResetParsePositions use it, so a field that is added for parsing should get its starting value
// here.
void TqpJoinClause::MakeParts()
{
    FLastOnToken = nullptr;
    FJoinType = jtUnknown;
    FParseState = jpsJoinType;
    FJoinOnPredicate = std::make_unique<TqpJoinOnPredicate>(OwnerStatement());
    FJoinTable = std::make_unique<TqpSQLTable>(OwnerStatement());
    FJoinTable->SetIsAliasAllowed(true);
}

void TqpJoinClause::ResetParsePositions()
{
    TqpSQLStatementPart::ResetParsePositions();
    // The parts are created with the owner statement; without one the old parts stay.
    if (OwnerStatement())
        MakeParts();
}

// Reads «LEFT OUTER JOIN Orders O ON O.Id = C.Id» in three states. LEFT sets the type, OUTER is
// accepted and JOIN leads to the table; Orders and O go to the table; what follows goes to the
// predicate, the word ON included.
void TqpJoinClause::ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken)
{
    TqpSQLStatementPart::ExecuteTokenAdded(Sender, AToken);
    switch (FParseState) {
        case jpsJoinType: {
            if (IsBlank(AToken))
                return;
            // INNER and a plain JOIN give the same type. The difference shows below: JOIN moves on
            // to the table with this very token, INNER waits for a JOIN to follow.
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
                else if (IsValidCommaEntryStart(AToken)) {
                    // The list took the comma in front: a table of the FROM list.
                    FJoinType = jtCommaEntry;
                    // Without a join keyword the token at hand already belongs to the table, so it
                    // is passed on at once instead of waiting for the next call.
                    FParseState = jpsJoinTable;
                    FJoinTable->SetStartPos(this, true);
                    FJoinTable->ExecuteTokenAdded(Sender, AToken);
                    return;
                } else
                    SetIsInvalid(true);
            } else if (FJoinType == jtInnerJoin) {
                if (!AToken->TokenSymbolIs(QStringLiteral("JOIN")))
                    SetIsInvalid(true);
            } else if (!AToken->TokenSymbolIs(QStringLiteral("JOIN")) &&
                       !AToken->TokenSymbolIs(QStringLiteral("OUTER"))) {
                SetIsInvalid(true);
            }
            // An invalid clause stays in this state, so its later tokens do not reach the table.
            if (!IsInvalid() && AToken->TokenSymbolIs(QStringLiteral("JOIN")))
                FParseState = jpsJoinTable;
            return;
        }
        case jpsJoinTable:
            // The table takes tokens until ON arrives or until it completes itself, which it does
            // on reading its alias.
            if ((FJoinType == jtCommaEntry || !AToken->TokenSymbolIs(QStringLiteral("ON"))) &&
                !FJoinTable->ParseComplete()) {
                // Leading blanks do not start the table, so its start is moved along with each of
                // them until the first significant token.
                if (FJoinTable->ParseStarted())
                    qp_parts::KeepEndAt(FJoinTable.get(), this);
                else
                    FJoinTable->SetStartPos(this, true);
                if (AToken->TokenType() == stFiredacConditionStart)
                    EndTableNameBefore(FJoinTable.get());
                FJoinTable->ExecuteTokenAdded(Sender, AToken);
                return;
            }
            if (FJoinType == jtCommaEntry) {
                // A table after a comma ends with its alias; it has no ON.
                SetIsInvalid(true);
                return;
            }
            if (!FJoinTable->ParseComplete()) {
                // Parts still open inside the table (an unclosed parenthesis)
                // end where they stand before the table does.
                if (FJoinTable->ParseStarted())
                    OwnerStatement()->CompleteClosingInner(FJoinTable.get());
            }
            // Reached with ON, or with whatever follows a table completed by its alias, which is
            // often the blank before ON. The predicate starts on that token and receives it
            // through the fallthrough.
            FParseState = jpsOnPredicate;
            FJoinOnPredicate->SetStartPos(this, true);
            [[fallthrough]];
        case jpsOnPredicate:
            // Remembered for ExpectsOperand; blanks are left out because they say nothing about
            // what the predicate waits for.
            if (!IsBlank(AToken))
                FLastOnToken = AToken;
            if (!FJoinOnPredicate->ParseComplete()) {
                if (FJoinOnPredicate->ParseStarted())
                    qp_parts::KeepEndAt(FJoinOnPredicate.get(), this);
                FJoinOnPredicate->ExecuteTokenAdded(Sender, AToken);
            }
            // The predicate can complete itself while reading the token, and the clause then ends
            // with it.
            if (FJoinOnPredicate->ParseComplete())
                SetParseComplete(true);
            return;
    }
}

// Tells the functions LEFT and RIGHT from the join keywords. In «ON LEFT(A.X, 2) = B.X» the last
// token before LEFT is ON, so an operand is due; in «ON A.Id = B.Id LEFT JOIN C» it is Id, and
// LEFT can begin a new clause.
bool TqpJoinClause::ExpectsOperand() const
{
    if (FParseState != jpsOnPredicate)
        return false;
    const TqpSQLTokenObj* t = FLastOnToken;
    if (!t)
        return true;
    // After an operator, a comma or an opening parenthesis a value has to follow.
    switch (t->TokenType()) {
        case stEQ:
        case stOther:
        case stComma:
        case stLParen:
            return true;
        // A word waits for an operand only if it is one of these keywords; a column name like Id
        // is an operand itself and gives false.
        case stSymbol:
            return qp_words::UpperIndex(t->TokenString(),
                                        {QLatin1String("ON"), QLatin1String("AND"), QLatin1String("OR"),
                                         QLatin1String("NOT"), QLatin1String("IN"), QLatin1String("LIKE"),
                                         QLatin1String("ILIKE"), QLatin1String("IS"), QLatin1String("BETWEEN"),
                                         QLatin1String("CASE"), QLatin1String("WHEN"), QLatin1String("THEN"),
                                         QLatin1String("ELSE"), QLatin1String("ANY"), QLatin1String("ALL"),
                                         QLatin1String("SOME"), QLatin1String("EXISTS")}) >= 0;
        default:
            return false;
    }
}

bool TqpJoinClause::CanParseEnd() const
{
    // A comma inside the join table or the predicate («ON X IN ('p', 'u')»)
    // belongs there; only a clause whose open part can end may end at it.
    if (FParseState == jpsJoinTable && FJoinTable && FJoinTable->ParseStarted() &&
        !FJoinTable->ParseComplete())
        return FJoinTable->CanParseEnd();
    if (FParseState == jpsOnPredicate && FJoinOnPredicate && FJoinOnPredicate->ParseStarted() &&
        !FJoinOnPredicate->ParseComplete())
        return FJoinOnPredicate->CanParseEnd();
    // No part is open here: the clause is still reading its type, or the current part has not
    // started or is already complete.
    return true;
}

// Closes the parts where the clause stands, table before predicate. Each started part first gets
// its cursor moved to the current token of the clause, because its own finish works from there.
void TqpJoinClause::FinishParse()
{
    if (FJoinTable && FJoinTable->ParseStarted() && !FJoinTable->ParseComplete()) {
        FJoinTable->LocateToken(CurrentToken());
        FJoinTable->SetParseComplete(true);
    }
    if (FJoinOnPredicate && !FJoinOnPredicate->ParseComplete()) {
        if (FJoinOnPredicate->ParseStarted()) {
            FJoinOnPredicate->LocateToken(CurrentToken());
        } else if (FJoinType == jtCommaEntry) {
            // A table after a comma has no predicate: an empty one where the
            // clause ends, not on the keyword that ends it.
            FJoinOnPredicate->SetStartPos(this, true);
            FJoinOnPredicate->SetEndPos(this, true);
        }
        // Also reached by a predicate that never started, so that both parts count as complete
        // once the clause is.
        FJoinOnPredicate->SetParseComplete(true);
    }
    TqpSQLStatementPart::FinishParse();
}

void TqpJoinClause::LeaveStatementStack()
{
    // The predicate is made later in the text than the table and therefore leaves first.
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
    // Only a join keyword can end the clause: the clause is looked at then.
    TqpJoinClause* clause = nullptr;
    // The order of the words matters: LEFT and RIGHT are last, at 3 and 4, and the test for
    // functions below relies on «keyword >= 3».
    const int keyword = AToken && AToken->TokenType() == stSymbol
                            ? qp_words::UpperIndex(AToken->TokenString(),
                                                   {QLatin1String("INNER"), QLatin1String("JOIN"),
                                                    QLatin1String("FULL"), QLatin1String("LEFT"),
                                                    QLatin1String("RIGHT")})
                            : -1;
    if (keyword >= 0)
        clause = dynamic_cast<TqpJoinClause*>(CurrentPart());
    // LEFT(...) and RIGHT(...) where the ON predicate waits for an operand.
    if (clause && keyword >= 3 && clause->ExpectsOperand())
        clause = nullptr;
    // While a clause still reads its type, a join keyword belongs to it: the JOIN of «LEFT JOIN»
    // must not end the clause that LEFT began.
    if (clause && clause->ParseState() != jpsJoinType) {
        // The clause ends as a clause being left does: parts still open
        // inside it (an unclosed parenthesis) end where they stand.
        OwnerStatement()->CompleteClosingInner(clause);
        // Without this the list would go on with the completed clause instead of opening one for
        // the keyword.
        ForgetCurrentPart();
    }
    TqpSQLStatementPartList::ExecuteTokenAdded(Sender, AToken);
}

// ---------------------------------------------------------------------------
// TqpSelectSQLStatement

namespace {

// Says which clause may follow which. The moves only go forward: after FROM the optional clauses
// can be skipped, as from FROM straight to ORDER BY, but none can be entered again. A join is
// reached from the FROM list alone, and further joins stay within the same state.
bool SelectStateChangeAllowed(TSelectStatementState AFrom, TSelectStatementState ATo)
{
    switch (AFrom) {
        case sssNone:
            return ATo == sssFieldList;
        case sssFieldList:
            return ATo == sssFromList;
        // HAVING without GROUP BY makes the whole result one group.
        case sssFromList:
            return ATo == sssJoinClause || ATo == sssWhereClause || ATo == sssGroupBy || ATo == sssHavingClause ||
                   ATo == sssOrderBy || ATo == sssUnion || ATo == sssStatementComplete;
        case sssJoinClause:
            return ATo == sssWhereClause || ATo == sssGroupBy || ATo == sssHavingClause || ATo == sssOrderBy ||
                   ATo == sssUnion || ATo == sssStatementComplete;
        case sssWhereClause:
            return ATo == sssGroupBy || ATo == sssHavingClause || ATo == sssOrderBy || ATo == sssUnion ||
                   ATo == sssStatementComplete;
        case sssGroupBy:
            return ATo == sssHavingClause || ATo == sssOrderBy || ATo == sssUnion ||
                   ATo == sssStatementComplete;
        case sssHavingClause:
            return ATo == sssOrderBy || ATo == sssUnion || ATo == sssStatementComplete;
        case sssOrderBy:
            return ATo == sssUnion || ATo == sssStatementComplete;
        case sssUnion:
            return ATo == sssStatementComplete;
        case sssStatementComplete:
            return false;
    }
    return false;
}

// A symbol whose text, trimmed and upper-cased, is AUpper.
bool SymbolWordIs(const TqpSQLTokenObj* AToken, QLatin1String AUpper)
{
    return AToken->TokenType() == stSymbol && qp_words::TrimmedUpperIs(AToken->TokenString(), AUpper);
}

}  // namespace

QString SelectStatementStateName(TSelectStatementState AState)
{
    // The names have to stand in the order of the enumeration, because its numeric value selects
    // the name.
    return qp_detail::EnumValueName(
        int(AState), {"sssNone", "sssFieldList", "sssFromList", "sssJoinClause", "sssWhereClause",
                      "sssGroupBy", "sssHavingClause", "sssOrderBy", "sssUnion", "sssStatementComplete"});
}

TqpSelectSQLStatement::TqpSelectSQLStatement(TqpAdvancedSQLParser* AOwner) : TqpCustomSQLStatement(AOwner)
{
    MakeLists();
}

TqpSelectSQLStatement::TqpSelectSQLStatement(TqpAdvancedSQLParser* AOwner, TqpNoSQLStatement* AStatement)
    : TqpCustomSQLStatement(AOwner, AStatement)
{
    MakeLists();
}

TqpSelectSQLStatement::TqpSelectSQLStatement(TqpCustomSQLStatement* AOwnerStatement)
    : TqpCustomSQLStatement(AOwnerStatement)
{
    MakeLists();
}

TqpSelectSQLStatement::~TqpSelectSQLStatement()
{
    BeginTeardown();
    // The newest parts first: a part still in parse leaves the part stack
    // before the parts under it.
    FNextUnionPart.reset();
    FOrderByClause.reset();
    FHavingClause.reset();
    FGroupByClause.reset();
    FWhereClause.reset();
    FJoinClauses.reset();
    FStatementTables.reset();
    FStatementFields.reset();
}

std::unique_ptr<TqpSelectSQLStatement> TqpSelectSQLStatement::CreateOwned(
    TqpCustomSQLStatement* AOwnerStatement)
{
    return std::make_unique<TqpSelectSQLStatement>(AOwnerStatement);
}

// These two lists exist from construction on. The parts for the other clauses are null until the
// statement reaches or passes them, so code that runs earlier has to allow for null.
void TqpSelectSQLStatement::MakeLists()
{
    FStatementFields = std::make_unique<TqpSQLSelectFieldList>(this);
    FStatementTables = std::make_unique<TqpSQLTableList>(this);
}

void TqpSelectSQLStatement::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSelectSQLStatement(this);
}

// The join list is made on first use, by the state change or by a caller that asks. A statement
// without joins may have none, which is why StatementStateChanging tests for it.
TqpJoinClauseList* TqpSelectSQLStatement::JoinCaluses()
{
    if (!FJoinClauses)
        FJoinClauses = std::make_unique<TqpJoinClauseList>(this);
    return FJoinClauses.get();
}

namespace {

// The state a clause keyword leads to, or AOther; the word is compared as
// upper-cased (ASCII words without a copy).
TSelectStatementState KeywordState(const QString& AWord, TSelectStatementState AOther)
{
    // Runs parallel to the word list below, entry for entry: GROUP at 3 gives sssGroupBy, and
    // INNER to FULL at 7 to 11 all give sssJoinClause. A word added to one needs its state at the
    // same place in the other.
    static constexpr TSelectStatementState states[] = {
        sssFieldList, sssFromList,   sssWhereClause, sssGroupBy,    sssHavingClause, sssOrderBy,
        sssUnion,     sssJoinClause, sssJoinClause,  sssJoinClause, sssJoinClause,   sssJoinClause,
    };
    const int at =
        qp_words::UpperIndex(AWord, {QLatin1String("SELECT"), QLatin1String("FROM"), QLatin1String("WHERE"),
                                     QLatin1String("GROUP"), QLatin1String("HAVING"), QLatin1String("ORDER"),
                                     QLatin1String("UNION"), QLatin1String("INNER"), QLatin1String("JOIN"),
                                     QLatin1String("LEFT"), QLatin1String("RIGHT"), QLatin1String("FULL")});
    return at < 0 ? AOther : states[at];
}

}  // namespace

// Gives the state the token leads to, or the current one if the token changes nothing. It changes
// nothing itself; SetStatementState makes the move.
TSelectStatementState TqpSelectSQLStatement::NextStatementState(const TqpSQLTokenObj* AToken) const
{
    // Comes first, so an end token completes the statement even inside a UNION or while a part is
    // still open.
    if (IsStatementEndToken(AToken))
        return sssStatementComplete;
    // After UNION the keywords belong to the next SELECT, which tracks its own state; here they
    // must not move this one.
    if (FStatementState == sssUnion || AToken->TokenType() != stSymbol)
        return FStatementState;
    // Only a clause keyword can change the state; whether the parts in
    // parse can end is asked then only.
    const TSelectStatementState next = KeywordState(AToken->TokenString(), FStatementState);
    // A keyword met while an open part cannot end belongs to that part and leaves the state alone.
    if (next == FStatementState || !CanParseEnd())
        return FStatementState;
    // LEFT and RIGHT start a join only after the FROM list; elsewhere they
    // are the functions LEFT(...) and RIGHT(...).
    if (next == sssJoinClause && FStatementState != sssFromList &&
        qp_words::UpperIndex(AToken->TokenString(), {QLatin1String("LEFT"), QLatin1String("RIGHT")}) >= 0)
        return FStatementState;
    return next;
}

void TqpSelectSQLStatement::SetStatementState(TSelectStatementState AState)
{
    MoveStatementState(FStatementState, AState, sssStatementComplete, &SelectStateChangeAllowed);
}

// Closes the part of the clause being left, so it has to run while FStatementState still names
// that clause. The current token is already the keyword of the next clause, hence the end at the
// previous token.
void TqpSelectSQLStatement::StatementStateChanging()
{
    switch (FStatementState) {
        case sssFieldList:
            FStatementFields->CompleteParseAtPreviousToken();
            break;
        case sssFromList:
            FStatementTables->CompleteParseAtPreviousToken();
            break;
        case sssJoinClause:
            if (FJoinClauses)
                FJoinClauses->CompleteParseAtPreviousToken();
            break;
        case sssWhereClause:
            // The condition may have completed itself earlier; it is not ended a second time.
            if (FWhereClause && !FWhereClause->ParseComplete())
                FWhereClause->CompleteParseAtPreviousToken();
            break;
        case sssGroupBy:
            if (FGroupByClause)
                FGroupByClause->CompleteParseAtPreviousToken();
            break;
        case sssHavingClause:
            if (FHavingClause && !FHavingClause->ParseComplete())
                FHavingClause->CompleteParseAtPreviousToken();
            break;
        case sssOrderBy:
            if (FOrderByClause)
                FOrderByClause->CompleteParseAtPreviousToken();
            break;
        default:
            break;
    }
}

// Makes the parts of the state just entered and an empty part for each clause that was skipped.
// Going from FROM to ORDER BY makes empty WHERE, GROUP BY and HAVING parts and a real ORDER BY
// list. The comparisons with «>» depend on the enumeration following the order of the clauses.
void TqpSelectSQLStatement::StatementStateChanged()
{
    const TSelectStatementState state = FStatementState;
    TqpSQLTokenObj* token = CurrentToken();
    // The parts made here start on the token that caused the change.
    if (token)
        CurrentSQL()->LocateToken(token);
    if (state == sssJoinClause) {
        JoinCaluses();
        // With internal state 1 ProcessStatementToken does not swallow the keyword but routes it
        // to the list: the join clause reads its type from it. GROUP BY and ORDER BY below do the
        // same.
        SetInternalStatementState(1);
    }
    // The test for null keeps a clause that was already parsed; at the end of the statement only
    // the missing ones are added.
    if (state > sssJoinClause && !FWhereClause)
        FWhereClause = MakeReachedClause<TqpSQLWhereExpression>(state == sssWhereClause);
    if (state > sssWhereClause && !FGroupByClause) {
        if (state == sssGroupBy) {
            FGroupByClause = std::make_unique<TqpSQLGroupByList>(this);
            SetInternalStatementState(1);
        } else {
            FGroupByClause = MakeEmptyClause<TqpSQLGroupByList>();
        }
    }
    if (state > sssGroupBy && !FHavingClause)
        FHavingClause = MakeReachedClause<TqpHavingClause>(state == sssHavingClause);
    if (state > sssHavingClause && !FOrderByClause) {
        if (state == sssOrderBy) {
            FOrderByClause = std::make_unique<TqpSQLOrderByList>(this);
            SetInternalStatementState(1);
        } else {
            FOrderByClause = MakeEmptyClause<TqpSQLOrderByList>();
        }
    }
    // From here on RouteToken hands the tokens to this statement. It is of the same class, so a
    // second UNION is handled by it in turn and the parts form a chain.
    if (state == sssUnion)
        FNextUnionPart = CreateOwned(this);
}

// The state is settled before the token is routed, so a keyword is already seen by its new clause.
// The inherited call comes first.
void TqpSelectSQLStatement::ProcessStatementToken(void* Sender, TqpSQLTokenObj* AToken)
{
    TqpCustomSQLStatement::ProcessStatementToken(Sender, AToken);
    SetStatementState(NextStatementState(AToken));
    if (StatusCode() != 0)
        throw Exception(QStringLiteral("Statement status code is %1").arg(StatusCode()));
    // The token that opened the state is used up here unless the state change set the internal
    // state to 1. That is how SELECT and FROM stay out of the lists they introduce.
    if (InternalStatementState() <= 0) {
        SetInternalStatementState(1);
        if (FStatementState == sssStatementComplete) {
            if (AToken->TokenType() == stSubStatementEnd)
                KeepOwnTokensOnly();
            // The end token is passed to the statement after UNION as well, so that it completes
            // before this one reports completion.
            if (FNextUnionPart)
                FNextUnionPart->DoTokenAdded(Sender, AToken);
            DoStatementComplete();
        }
        return;
    }
    RouteToken(Sender, AToken);
}

void TqpSelectSQLStatement::KeepOwnTokensOnly()
{
    // Without a fixed end a sub-select would reach to the end of its owner's
    // text, render it and take it along when freed.
    if (!OwnerStm())
        return;
    // Both lists are cut at the cursor of the current text, so the current and the original text
    // end on the same token.
    CurrentSQL()->SetEndPos(CurrentSQL(), true);
    OriginalSQL()->SetEndPos(CurrentSQL(), true);
}

// Names what the FROM list does not get to see. In «FROM U WITH (NOLOCK)» the four tokens after U
// are held back, so the hint does not become an alias or part of the name.
bool TqpSelectSQLStatement::IsWithheldFromToken(const TqpSQLTokenObj* AToken)
{
    switch (AToken->TokenType()) {
        case stLParen:
        case stRParen:
        case stSubQuery:
        case stFromSubSelect:
        case stFiredacConditionStart:
        case stFiredacConditionEnd:
            return true;
        default: {
            // Only plain symbols match, so a quoted name NOLOCK still reaches the list as a name.
            return SymbolWordIs(AToken, QLatin1String("WITH")) ||
                   SymbolWordIs(AToken, QLatin1String("NOLOCK"));
        }
    }
}

// The exception to withholding: a sub-select in one token is let through where a table can begin,
// that is without a current table or after a complete one. Behind a table still being read it is
// held back.
bool TqpSelectSQLStatement::StartsSubSelectTable(const TqpSQLTokenObj* AToken) const
{
    if (AToken->TokenType() != stSubQuery && AToken->TokenType() != stFromSubSelect)
        return false;
    const TqpSQLStatementPart* current = FStatementTables->CurrentPart();
    return !current || current->ParseComplete();
}

void TqpSelectSQLStatement::RouteFieldListToken(void* Sender, TqpSQLTokenObj* AToken)
{
    // AS goes on: the item passes it over itself once its value has ended,
    // and withheld it would leave the value open, so that a column before
    // it read AS as its name.
    if (SymbolWordIs(AToken, QLatin1String("CASE")))
        return;
    // Internal state 1 means that SELECT has been read but no field yet. In «SELECT DISTINCT Name»
    // DISTINCT sets the type, and Name moves to state 2 and opens the first field. From then on
    // ALL and DISTINCT are ordinary tokens, as in «COUNT(DISTINCT X)».
    if (InternalStatementState() == 1) {
        if (IsBlank(AToken))
            return;
        if (AToken->TokenSymbolIs(QStringLiteral("ALL"))) {
            FSelectType = sstSelectAll;
            return;
        }
        if (AToken->TokenSymbolIs(QStringLiteral("DISTINCT"))) {
            FSelectType = sstSelectDistinct;
            return;
        }
        SetInternalStatementState(2);
    }
    FStatementFields->ExecuteTokenAdded(Sender, AToken);
}

// Passes the token to the part of the current state. The clause parts are used without a test for
// null because StatementStateChanged made them on entering the state.
void TqpSelectSQLStatement::RouteToken(void* Sender, TqpSQLTokenObj* AToken)
{
    switch (FStatementState) {
        case sssNone:
            return;
        case sssFieldList:
            RouteFieldListToken(Sender, AToken);
            return;
        case sssFromList:
            if (IsWithheldFromToken(AToken) && !StartsSubSelectTable(AToken)) {
                // The withheld token still marks the end of the table name; skipping it silently
                // would let the name be searched for in the text behind it.
                EndTableNameBefore(dynamic_cast<TqpSQLTable*>(FStatementTables->CurrentPart()));
                return;
            }
            FStatementTables->ExecuteTokenAdded(Sender, AToken);
            return;
        case sssJoinClause:
            JoinCaluses()->ExecuteTokenAdded(Sender, AToken);
            return;
        case sssWhereClause:
            FWhereClause->ExecuteTokenAdded(Sender, AToken);
            return;
        case sssGroupBy:
            FGroupByClause->ExecuteTokenAdded(Sender, AToken);
            return;
        case sssHavingClause:
            FHavingClause->ExecuteTokenAdded(Sender, AToken);
            return;
        case sssOrderBy:
            FOrderByClause->ExecuteTokenAdded(Sender, AToken);
            return;
        case sssUnion:
        case sssStatementComplete:
            // Without a UNION part, tokens that follow the end of the statement are dropped.
            if (FNextUnionPart)
                FNextUnionPart->DoTokenAdded(Sender, AToken);
            return;
    }
    // Each named state returns above, so this is reached only by a value outside the enumeration,
    // or by a new state that was given no case.
    throw Exception(
        QStringLiteral("%1: Unexpected statement state \"%2\". Don't know how to modify it")
            .arg(qp_detail::DemangledName(typeid(*this).name()), SelectStatementStateName(FStatementState)));
}

// ---------------------------------------------------------------------------
// Sub-statements by registered class

template <>
TqpSQLSTatementClass qpStatementClass<TqpSelectSQLStatement>()
{
    // Static, so the returned pointer stays valid after the call; every call gives the same
    // object.
    static const qp_detail::OwnedStatementClassRef<TqpSelectSQLStatement> ref(
        typeid(TqpSelectSQLStatement).name());
    return &ref;
}

// Creates the statement registered for a word as a sub-statement of the given owner, and the
// caller owns the result. The owner must have a current text. A token, if given, must lie in that
// text.
std::unique_ptr<TqpCustomSQLStatement> qpCreateOwnedStatement(const QString& ATokenSymbol,
                                                              TqpCustomSQLStatement* AOwnerStatement,
                                                              TqpSQLTokenObj* AToken)
{
    OSTRAK_ASSERT(AOwnerStatement != nullptr && AOwnerStatement->CurrentSQL() != nullptr,
                  QStringLiteral("Sub-statement without owning statement"));
    TqpSQLSTatementClass cls = TqpAdvancedSQLParser::GetStatementClassForToken(ATokenSymbol);
    auto* owned = dynamic_cast<const TqpOwnedStatementClassRef*>(cls);
    // Covers two cases with one exception: no class is registered for the word, and the message
    // has an empty name, or the class cannot create owned statements.
    if (!owned)
        throw Exception(QStringLiteral("Statement class %1 can not be created as a sub-statement")
                            .arg(cls ? cls->ClassName() : QString()));
    if (AToken) {
        // Moves the cursor of the owner to the token before the sub-statement is created, and
        // leaves it there. With a null token the cursor stays where the caller put it.
        const bool found = AOwnerStatement->CurrentSQL()->LocateToken(AToken);
        OSTRAK_ASSERT(found, QStringLiteral("Token not in the owning statement"));
    }
    return std::unique_ptr<TqpCustomSQLStatement>(owned->CreateOwned(AOwnerStatement));
}
