/*
 * Reads and edits the parts of a SQL statement that point at columns: dotted field references, and
 * the items and lists of ORDER BY and GROUP BY. Tokens arrive one at a time through
 * ExecuteTokenAdded; a list checks its two leading words, its items take what follows, and an item
 * hands its tokens to a reference it owns. An item guesses the kind of that reference from its
 * first token and replays its tokens into another kind when a later one contradicts the guess.
 * What was found is kept as bookmarks and sub-lists over the statement's tokens, so the setters
 * change the statement itself.
 */
#include "sqlparser/qpSQLFieldRefParsers.h"

#include "sqlparser/qpSQLParserHelperClasses.h"

#include <QVarLengthArray>

namespace qp_parts {

// The returned holder owns the tokens, so a caller that throws while checking them frees them as
// well. Trimming comes before any count, so " name " is one token.
std::unique_ptr<TqpSQLTokenHolderList> TokenizeArgument(TqpCustomSQLStatement* AStatement,
                                                        const QString& Value)
{
    auto holder = std::make_unique<TqpSQLTokenHolderList>(AStatement);
    holder->SetOwnsAll(true);
    qpSQLTextToTokens(Value, holder.get());
    qpTrimTokenList(holder.get(), {stDelimitier, stEnd});
    return holder;
}

// Returns 1, or 0 where AllowEmpty permits an empty argument. A text like "a.b" is name, period
// and name, so it throws with actual 3.
int CheckSingleToken(TqpSQLTokenHolderList* Holder, const QString& Label, bool AllowEmpty)
{
    const int count = Holder->Count();
    if (count == 1 || (AllowEmpty && count == 0))
        return count;
    throw Exception(QStringLiteral("Wrong token count in argument for %1: expected %2 actual %3")
                        .arg(Label)
                        .arg(1)
                        .arg(count));
}

// The holder must not be empty, which callers ensure with CheckSingleToken. The result is a raw
// pointer that the caller has to place in a token list or bookmark at once. Ownership is switched
// back on for whatever tokens remain.
TqpSQLTokenObj* TakeFirstToken(TqpSQLTokenHolderList* Holder)
{
    Holder->First();
    TqpSQLTokenObj* token = Holder->CurrentToken();
    // The token changes hands: the holder lets go of it without freeing it.
    Holder->SetOwnsAll(false);
    Holder->DeleteCurrent();
    Holder->SetOwnsAll(true);
    return token;
}

// Removes an alias together with the blanks and the AS in front of it. For "price AS p" with
// AStopAt on price, the walk back from p gathers blank, AS and blank, then stops, leaving "price".
// AStopAt is kept even if it would itself pass as a blank or AS. If the alias is not in APart,
// nothing is deleted.
void RemoveAlias(TqpSQLTokenList* APart, TqpSQLTokenObj* AAlias, const TqpSQLTokenObj* AStopAt)
{
    std::vector<TqpSQLTokenObj*> doomed{AAlias};
    if (APart->LocateToken(AAlias)) {
        APart->Previous();
        while (!APart->Bof()) {
            TqpSQLTokenObj* token = APart->CurrentToken();
            if (!token || token == AStopAt || !(IsBlank(token) || token->TokenSymbolIs(QStringLiteral("AS"))))
                break;
            doomed.push_back(token);
            APart->Previous();
        }
    }
    // Deleting waits until the walk is over because it would disturb the cursor the walk depends
    // on; each token is located afresh for the same reason.
    for (TqpSQLTokenObj* token : doomed) {
        if (APart->LocateToken(token))
            APart->DeleteCurrent();
    }
}

// Writes the alias without AS, so "price" and p give "price p". With AAfter null or not in the
// part, the alias goes to the end.
void InsertAlias(TqpSQLTokenList* APart, TqpSQLTokenObj* AAlias, const TqpSQLTokenObj* AAfter)
{
    if (!AAfter || !APart->LocateToken(AAfter))
        APart->Last();
    // The blank goes in first and the cursor must then stand on it, or the alias would land on the
    // wrong side.
    APart->InsertAfterCurrent(TqpSQLTokenObj::CreateDelimitier().release(), true);
    APart->InsertAfterCurrent(AAlias, true);
}

}  // namespace qp_parts

using qp_parts::IsBlank;

// Double dispatch: each class overrides this to call the visit method for its own type, so a
// visitor holding a base pointer still reaches the right one.
void TqpSQLExpressionBase::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLExpressionBase(this);
}

void TqpSQLExpressionPart::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLExpressionPart(this);
}

// ---------------------------------------------------------------------------
// TqpSQLFieldReference

TqpSQLFieldReference::TqpSQLFieldReference(TqpCustomSQLStatement* AOwnerStatement)
    : TqpSQLExpressionPart(AOwnerStatement)
{
    // The start counts as the place after a period, because there too a name or an asterisk is
    // what may come next.
    FLastWasPeriod = true;
}

TqpSQLFieldReference::~TqpSQLFieldReference()
{
    TqpSQLFieldReference::LeaveStatementStack();
}

void TqpSQLFieldReference::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLFieldReference(this);
}

static bool IsNamePart(const TqpSQLTokenObj* AToken)
{
    return AToken->TokenType() == stSymbol || AToken->TokenType() == stQuotedSymbol;
}

// The asterisk has no token type of its own; it arrives as stOther and is told apart by its text.
static bool IsAsterisk(const TqpSQLTokenObj* AToken)
{
    return AToken->TokenType() == stOther && AToken->TokenString() == QLatin1String("*");
}

bool TqpSQLFieldReference::IsValidFirstToken(const TqpSQLTokenObj* AToken) const
{
    return IsNamePart(AToken) || IsAsterisk(AToken);
}

// After a period a name or asterisk may follow, after a name just a period. Blanks pass in both
// states, so "t . id" is one reference, while in "t.id x" the x is refused.
bool TqpSQLFieldReference::IsValidNextToken(const TqpSQLTokenObj* AToken) const
{
    if (FLastWasPeriod)
        return IsNamePart(AToken) || IsBlank(AToken) || IsAsterisk(AToken);
    return IsBlank(AToken) || AToken->TokenType() == stPeriod;
}

// "t.id" may end here, "t." may not: a name is still due.
bool TqpSQLFieldReference::CanParseEnd() const
{
    return !FLastWasPeriod;
}

void TqpSQLFieldReference::ResetParsePositions()
{
    TqpSQLExpressionPart::ResetParsePositions();
    FLastWasPeriod = true;
}

// The prefix list is opened before it is known whether the first name is a qualifier or the field
// itself; FinishParse sets its end. FRegistered records that the statement holds a pointer to this
// object, which LeaveStatementStack must take back.
void TqpSQLFieldReference::StartParse()
{
    TqpSQLExpressionPart::StartParse();
    FFieldPrefixies =
        std::make_unique<TqpSQLTokenList>(OwnerStatement(), this, TqpSQLTokenList::AroundCursor{});
    OwnerStatement()->AddFieldReference(this);
    FRegistered = true;
}

// FLastWasPeriod carries the whole state. For "t.id" the t clears it, the period sets it and id
// clears it again; a blank leaves it as it is.
void TqpSQLFieldReference::ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken)
{
    TqpSQLExpressionPart::ExecuteTokenAdded(Sender, AToken);
    if (IsNamePart(AToken)) {
        OSTRAK_ASSERT(FLastWasPeriod, QStringLiteral("Field reference: name part without period before it"));
        FLastWasPeriod = false;
    } else if (IsBlank(AToken)) {
    } else if (AToken->TokenType() == stPeriod) {
        OSTRAK_ASSERT(!FLastWasPeriod, QStringLiteral("Field reference: two periods in a row"));
        FLastWasPeriod = true;
    } else if (IsAsterisk(AToken)) {
        // An asterisk completes the reference at once, since neither a period nor a name can
        // follow "t.*".
        FLastWasPeriod = false;
        SetParseComplete(true);
    } else {
        SetIsInvalid(true);
    }
}

// Splits the tokens read into name and prefix: the last one that is not blank is the name, all
// before it the prefix. "s.t.id" gives name id and prefix "s.t.".
void TqpSQLFieldReference::FinishParse()
{
    // Back over trailing blanks to the last token read; each is asked for once.
    bool bof = Bof();
    const TqpSQLTokenObj* token = nullptr;
    while (!bof) {
        token = CurrentToken();
        if (!token || !IsBlank(token))
            break;
        Previous();
        bof = Bof();
    }
    // Nothing but blanks, or a reference that breaks off after a period, has no name, so it is
    // marked invalid and FFieldName is not set.
    if (bof || !token || token->TokenType() == stPeriod) {
        SetIsInvalid(true);
        if (Bof())
            First();
    } else {
        // The bookmark must be taken before stepping back, as it records the token under the
        // cursor. The step back then gives the prefix its end, just before the name.
        FFieldName = GetTokenBookmark();
        Previous();
        FFieldPrefixies->SetEndPos(this, true);
        // Puts the cursor back on the name. For an unqualified name the step back ran off the
        // front, so First is needed where Next serves otherwise.
        if (Bof())
            First();
        else
            Next();
    }
    TqpSQLExpressionPart::FinishParse();
}

// May run more than once, from the destructor among others. FRegistered is cleared before the
// statement is told, so the reference is taken off its list one time.
void TqpSQLFieldReference::LeaveStatementStack()
{
    TqpSQLExpressionPart::LeaveStatementStack();
    FFieldPrefixies.reset();
    FFieldName.reset();
    if (FRegistered) {
        FRegistered = false;
        OwnerStatement()->RemoveFieldReference(this);
    }
}

// The wording follows the parse state: no token yet, a name due, or a period due. A null token
// leaves the place of the found text empty.
QString TqpSQLFieldReference::InvalidTokenMessage(const TqpSQLTokenObj* AToken) const
{
    QString text;
    if (!ParseStarted())
        text = QStringLiteral("Field reference parsing: First token must be symbol but %1 found");
    else if (FLastWasPeriod)
        text = QStringLiteral("Field reference parsing: Waiting for symbol but %1 found");
    else
        text = QStringLiteral("Field reference parsing: Waiting for period but %1 found");
    return text.arg(AToken ? AToken->TokenAsString() : QString());
}

// Empty while there is no name, or once the bookmark has lost its token. For "t.*" the name is
// "*".
QString TqpSQLFieldReference::FieldName() const
{
    if (!FFieldName || !FFieldName->IsValid() || !FFieldName->TokenObj())
        return {};
    return FFieldName->TokenObj()->TokenAsString();
}

// The text includes the closing period, "s.t." for s.t.id; SetFieldPrefix compares against this
// form.
QString TqpSQLFieldReference::FieldPrefix() const
{
    return FFieldPrefixies ? FFieldPrefixies->AsString() : QString();
}

// Takes exactly the name, never a qualified one: "t.id" is three tokens and throws. The prefix
// stays untouched.
void TqpSQLFieldReference::SetFieldName(const QString& Value)
{
    if (Value == FieldName())
        return;
    RequireOwnerStatement();
    auto holder = qp_parts::TokenizeArgument(OwnerStatement(), Value);
    qp_parts::CheckSingleToken(holder.get(), QStringLiteral("Field name"));
    // Tested before the token leaves the holder, so that a throw here still frees it.
    if (!FFieldName || !FFieldName->IsValid())
        throw Exception(QStringLiteral("Field reference has no name to change"));
    FFieldName->SetTokenObj(qp_parts::TakeFirstToken(holder.get()));
}

// The closing period is optional: "t" and "t." mean the same and neither changes anything when the
// prefix is already "t.". An empty value drops the prefix together with its period.
void TqpSQLFieldReference::SetFieldPrefix(const QString& Value)
{
    QString wanted = Value;
    if (!wanted.isEmpty() && !wanted.endsWith(QLatin1Char('.')))
        wanted += QLatin1Char('.');
    if (wanted == FieldPrefix())
        return;
    RequireOwnerStatement();
    if (!FFieldPrefixies)
        throw Exception(QStringLiteral("Field reference has no prefix to change"));
    auto holder = qp_parts::TokenizeArgument(OwnerStatement(), wanted);
    FFieldPrefixies->CopyListContest(holder.get());
    // The statement's chain owns the copied tokens now.
    holder->SetOwnsAll(false);
}

// ---------------------------------------------------------------------------
// ORDER BY and GROUP BY items

#include "sqlparser/qpSQLExpressionParsers.h"

#include <vector>

TqpSecondaryFieldReference::TqpSecondaryFieldReference(TqpCustomSQLStatement* AOwnerStatement)
    : TqpSQLStatementPart(AOwnerStatement)
{
}

TqpSecondaryFieldReference::~TqpSecondaryFieldReference()
{
    TqpSecondaryFieldReference::LeaveStatementStack();
}

void TqpSecondaryFieldReference::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSecondaryFieldReference(this);
}

// Back to sfrUnknown, so the next token fed picks the kind again.
void TqpSecondaryFieldReference::ResetParsePositions()
{
    TqpSQLStatementPart::ResetParsePositions();
    FReferenceType = sfrUnknown;
}

// A number starts a constant and anything else starts as a field, until a later token disproves
// it. "lower(name)" begins as a field and becomes a function at the parenthesis; "a + 1" becomes
// an expression at the plus; "(a)" is an expression from the start. Once the kind is sfrExpression
// there is no further check and the expression takes each token.
void TqpSecondaryFieldReference::ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken)
{
    // Comes before the kind is decided, because IsNameSoFar and RestartAs walk the item's own
    // tokens and need this one among them.
    TqpSQLStatementPart::ExecuteTokenAdded(Sender, AToken);
    if (FReferenceType != sfrExpression) {
        // Within a function a parenthesis belongs to the call, as in "lower(trim(x))", so it must
        // not trigger another restart.
        if (AToken->TokenType() == stLParen && FReferenceType != sfrFunction) {
            // A call after all, or a parenthesised value: read the item again.
            RestartAs(IsNameSoFar() ? sfrFunction : sfrExpression, Sender);
            return;
        }
        if (FReferenceType == sfrUnknown) {
            if (AToken->TokenType() == stNumber) {
                FReferenceType = sfrFieldNumber;
                FReference = std::make_unique<TqpSQLExpressionConstant>(OwnerStatement());
            } else {
                FReferenceType = sfrField;
                FReference = std::make_unique<TqpSQLFieldReference>(OwnerStatement());
            }
        } else if (ContinuesAsExpression(AToken)) {
            // RestartAs has already fed the current token along with the earlier ones; going on
            // would feed it twice.
            RestartAs(sfrExpression, Sender);
            return;
        } else if (FReference->ParseComplete()) {
            // Nothing follows a complete column number or call but what the
            // item itself reads (ASC, DESC, NULLS ...).
            throw EqpSQLInvalidTokenEncountered(this, AToken);
        }
    }
    qp_parts::KeepEndAt(FReference.get(), this);
    FReference->ExecuteTokenAdded(Sender, AToken);
}

// Tells a call from other uses of a parenthesis: exactly one name, blanks aside, must stand before
// it. "lower (" passes; "s.fn(" has a period and "(" has no name, so both are read as expressions.
// The const_cast is there because walking moves the item's cursor.
bool TqpSecondaryFieldReference::IsNameSoFar() const
{
    auto* self = const_cast<TqpSecondaryFieldReference*>(this);
    int names = 0;
    bool others = false;
    for (self->First(); !self->Eof(); self->Next()) {
        const TqpSQLTokenObj* token = self->CurrentToken();
        if (token->TokenType() == stLParen)
            break;
        if (token->TokenType() == stSymbol || token->TokenType() == stQuotedSymbol)
            ++names;
        else if (!IsBlank(token))
            others = true;
    }
    // Reading goes on at the end of the item, so the cursor is left on the last token.
    self->Last();
    return names == 1 && !others;
}

// True when the token ends the present guess and shows that a larger expression is being read.
// Both must hold: the reference refuses the token, and the token is an operator or similar sign.
bool TqpSecondaryFieldReference::ContinuesAsExpression(const TqpSQLTokenObj* AToken) const
{
    if (!FReference || IsBlank(AToken))
        return false;
    // A complete reference refuses everything. Asking the reference is what separates the two
    // asterisks: in "t.*" it follows a period and is accepted, in "a * 2" it is refused and turns
    // the item into an expression.
    const bool refused =
        FReference->ParseComplete() || !(FReference->ParseStarted() ? FReference->IsValidNextToken(AToken)
                                                                    : FReference->IsValidFirstToken(AToken));
    if (!refused)
        return false;
    const TqpSQLToken kind = AToken->TokenType();
    if (kind == stOther || kind == stEQ || OwnerStatement()->IsTokenOperator(AToken))
        return true;
    // A finished call followed by OVER is a window function, which is read as an expression.
    return FReferenceType == sfrFunction && FReference->ParseComplete() &&
           AToken->TokenSymbolIs(QStringLiteral("OVER"));
}

// Replays the item's tokens from its first one into a new reference of the given kind. AType is
// sfrFunction or sfrExpression; any other value would build an expression under the wrong kind.
void TqpSecondaryFieldReference::RestartAs(TqpSecondaryFieldReferenceType AType, void* Sender)
{
    // The tokens are copied first because feeding them moves the cursor this loop walks with.
    QVarLengthArray<TqpSQLTokenObj*, 16> tokens;
    for (First(); !Eof(); Next())
        tokens.push_back(CurrentToken());
    // The old reference goes before the new one is created, so two never stand above the item on
    // the part stack.
    FReference.reset();
    First();
    FReferenceType = AType;
    if (AType == sfrFunction)
        FReference = std::make_unique<TqpSQLExpressionFunction>(OwnerStatement());
    else
        FReference = std::make_unique<TqpSQLExpression>(OwnerStatement());
    FReference->SetStartPos(this, true);
    // Parts made on the way start where the statement's cursor stands: it
    // goes along with the tokens fed again.
    TqpSQLTokenHolderList* chain = OwnerStatement()->CurrentSQL();
    for (TqpSQLTokenObj* token : tokens) {
        if (AType == sfrExpression) {
            chain->LocateToken(token);
            LocateToken(token);
            qp_parts::KeepEndAt(FReference.get(), this);
            FReference->ExecuteTokenAdded(Sender, token);
        } else {
            // A function goes through the item's own virtual method, so its tokens get the usual
            // checks and may still turn it into an expression. FReferenceType is already set, so
            // the parenthesis does not restart it again.
            ExecuteTokenAdded(Sender, token);
        }
    }
}

// Closes the reference ahead of a word that belongs to the item, such as DESC. An expression has
// to end on its last real token: for "a + b DESC" the walk back skips the blank and ends it at b.
// A reference already complete is left alone.
void TqpSecondaryFieldReference::CompleteReferenceBefore(TqpSQLTokenObj* AToken)
{
    if (!FReference || FReference->ParseComplete())
        return;
    if (FReferenceType != sfrExpression) {
        FReference->CompleteParseAtPreviousToken();
        return;
    }
    LocateToken(AToken);
    Previous();
    while (!Bof() && IsBlank(CurrentToken()))
        Previous();
    TqpSQLTokenObj* last = Bof() ? nullptr : CurrentToken();
    // The item's cursor returns to AToken whether or not a last token was found.
    LocateToken(AToken);
    if (last && FReference->LocateToken(last))
        FReference->SetParseComplete(true);
    else
        FReference->CompleteParseAtPreviousToken();
}

// An item without a reference cannot end, so an empty one is not accepted.
bool TqpSecondaryFieldReference::CanParseEnd() const
{
    return FReference && (FReference->ParseComplete() || FReference->CanParseEnd());
}

// Harmless to repeat: the ORDER BY item calls it before its base does, and the second call finds
// the reference complete.
void TqpSecondaryFieldReference::CompleteReference()
{
    if (FReference && FReference->ParseStarted() && !FReference->ParseComplete())
        FReference->SetParseComplete(true);
}

void TqpSecondaryFieldReference::FinishParse()
{
    CompleteReference();
    TqpSQLStatementPart::FinishParse();
}

void TqpSecondaryFieldReference::LeaveStatementStack()
{
    // The reference sits above the item on the part stack: it goes first.
    FReference.reset();
    TqpSQLStatementPart::LeaveStatementStack();
}

void TqpSQLGroupByReference::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLGroupByReference(this);
}

// Unlike an ORDER BY item, which stays open for ASC, DESC and NULLS, this one is complete as soon
// as its reference is.
void TqpSQLGroupByReference::ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken)
{
    TqpSecondaryFieldReference::ExecuteTokenAdded(Sender, AToken);
    if (ReferenceType() != sfrUnknown && Reference() && Reference()->ParseComplete() && !ParseComplete())
        SetParseComplete(true);
}

TqpSQLOrderByReference::TqpSQLOrderByReference(TqpCustomSQLStatement* AOwnerStatement)
    : TqpSecondaryFieldReference(AOwnerStatement)
{
}

TqpSQLOrderByReference::~TqpSQLOrderByReference()
{
    TqpSQLOrderByReference::LeaveStatementStack();
}

void TqpSQLOrderByReference::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLOrderByReference(this);
}

void TqpSQLOrderByReference::ResetParsePositions()
{
    TqpSecondaryFieldReference::ResetParsePositions();
    FNullHandling = onhNotSpecified;
}

// Picks out the words that follow the reference. In "price DESC NULLS LAST" DESC closes the
// reference and is bookmarked, NULLS opens FNullHandlingTokens and LAST closes it. The words count
// as such once the reference could end; in "t.desc" a name is still due, so desc is the field.
void TqpSQLOrderByReference::ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken)
{
    TqpSQLExpressionPart* ref = Reference();
    if (ReferenceType() != sfrUnknown && ref && (ref->ParseComplete() || ref->CanParseEnd())) {
        if (AToken->TokenSymbolIs(QStringLiteral("ASC")) || AToken->TokenSymbolIs(QStringLiteral("DESC"))) {
            CompleteReferenceBefore(AToken);
            LocateToken(AToken);
            FOrderDescriptor = GetTokenBookmark();
            return;
        }
        // This is the state between NULLS and its second word: blanks pass, FIRST or LAST settles
        // it, and anything else throws.
        if (FNullHandlingTokens && FNullHandling == onhNotSpecified) {
            if (AToken->TokenSymbolIs(QStringLiteral("FIRST")))
                FNullHandling = onhNullsFirst;
            else if (AToken->TokenSymbolIs(QStringLiteral("LAST")))
                FNullHandling = onhNullLast;
            else if (!IsBlank(AToken))
                throw EqpSQLParserException(QStringLiteral(
                    "\"ORDERY BY ... NULLS [FIRST|LAST]\": \"NULLS\" not followed by \"FIRST\" or \"LAST\""));
            if (FNullHandling != onhNotSpecified) {
                LocateToken(AToken);
                FNullHandlingTokens->SetEndPos(this, true);
            }
            return;
        }
        if (!FNullHandlingTokens && AToken->TokenSymbolIs(QStringLiteral("NULLS"))) {
            CompleteReferenceBefore(AToken);
            // The blank in front of NULLS belongs to the words, so that
            // rewriting or removing them leaves no stray blank.
            LocateToken(AToken);
            Previous();
            if (Bof() || CurrentToken()->TokenType() != stDelimitier)
                LocateToken(AToken);
            FNullHandlingTokens = std::make_unique<TqpSQLTokenList>(OwnerStatement(), this);
            LocateToken(AToken);
            return;
        }
    }
    // The base class would throw on a blank after a complete reference, so blanks between the
    // trailing words stop here.
    if (IsBlank(AToken) && ref && ref->ParseComplete())
        return;
    TqpSecondaryFieldReference::ExecuteTokenAdded(Sender, AToken);
}

// Leaves FNullHandlingTokens set whether or not NULLS was written, which SetNullHandling relies
// on.
void TqpSQLOrderByReference::FinishParse()
{
    CompleteReference();
    if (!FNullHandlingTokens) {
        // A place where null handling can be written later.
        InsertAfterCurrent(TqpSQLTokenObj::CreatePlaceHolder().release(), true);
        FNullHandlingTokens = std::make_unique<TqpSQLTokenList>(OwnerStatement(), this);
        FNullHandlingTokens->SetEndPos(this, true);
    } else if (!FNullHandlingTokens->StrictEndPos()) {
        // A list opened by NULLS whose second word never came still needs a fixed end.
        FNullHandlingTokens->SetEndPos(this, true);
    }
    TqpSecondaryFieldReference::FinishParse();
}

void TqpSQLOrderByReference::LeaveStatementStack()
{
    FOrderDescriptor.reset();
    FNullHandlingTokens.reset();
    TqpSecondaryFieldReference::LeaveStatementStack();
}

QString TqpSQLOrderByReference::OrderDescriptorStr() const
{
    if (!FOrderDescriptor || !FOrderDescriptor->IsValid() || !FOrderDescriptor->TokenObj())
        return {};
    return FOrderDescriptor->TokenObj()->TokenAsString();
}

// No descriptor means ascending, the SQL default; just DESC, in any letter case, makes this false.
bool TqpSQLOrderByReference::OrderedAscending() const
{
    return OrderDescriptorStr().compare(QLatin1String("DESC"), Qt::CaseInsensitive) != 0;
}

// Asking for ascending on an item without a descriptor writes nothing, as it already counts as
// ascending.
void TqpSQLOrderByReference::SetOrderedAscending(bool Value)
{
    if (Value != OrderedAscending())
        SetOrderDescriptorStr(Value ? QStringLiteral("ASC") : QStringLiteral("DESC"));
}

// The cast holds because ExecuteTokenAdded creates a TqpSQLFieldReference for sfrField. Numbers,
// calls and expressions give null, so callers must check.
TqpSQLFieldReference* TqpSQLOrderByReference::OrderField() const
{
    return ReferenceType() == sfrField ? static_cast<TqpSQLFieldReference*>(Reference()) : nullptr;
}

// Replaces the existing word in place or inserts one: "price NULLS LAST" set to DESC becomes
// "price DESC NULLS LAST". The value must be a single token.
void TqpSQLOrderByReference::SetOrderDescriptorStr(const QString& Value)
{
    if (Value == OrderDescriptorStr())
        return;
    RequireOwnerStatement();
    auto holder = qp_parts::TokenizeArgument(OwnerStatement(), Value);
    qp_parts::CheckSingleToken(holder.get(), QStringLiteral("Sort descriptor"));
    TqpSQLTokenObj* token = qp_parts::TakeFirstToken(holder.get());
    if (FOrderDescriptor && FOrderDescriptor->IsValid()) {
        FOrderDescriptor->SetTokenObj(token);
        return;
    }
    // Right after the reference, so that null handling stays behind it.
    TqpSQLExpressionPart* ref = Reference();
    if (ref && !ref->IsEmpty())
        LocateToken(ref->LastToken());
    else
        Last();
    InsertAfterCurrent(TqpSQLTokenObj::CreateDelimitier().release(), true);
    InsertAfterCurrent(token, true);
    // The cursor stands on the word just inserted, so a later change finds it through this
    // bookmark and replaces it.
    FOrderDescriptor = GetTokenBookmark();
}

// Rewrites the words behind a placeholder that stays as the first token of the list. It marks the
// position, so null handling can be removed and set again later.
void TqpSQLOrderByReference::SetNullHandling(TqpOrderByNullHandling Value)
{
    if (Value == FNullHandling)
        return;
    RequireOwnerStatement();
    if (!FNullHandlingTokens)
        throw Exception(QStringLiteral("Null handling can be set on a parsed ORDER BY item only"));
    FNullHandling = Value;
    TqpSQLTokenList* list = FNullHandlingTokens.get();
    list->First();
    // A parsed " NULLS LAST" starts with its blank; that token is swapped for the placeholder and
    // the loop below deletes the remaining three from the end.
    if (list->Eof() || list->CurrentToken()->TokenType() != stPlaceHolder)
        list->SetCurrentToken(TqpSQLTokenObj::CreatePlaceHolder().release());
    TqpSQLTokenObj* placeholder = list->CurrentToken();
    for (list->Last(); list->CurrentToken() != placeholder; list->Last())
        list->DeleteCurrent();
    if (Value != onhNotSpecified) {
        list->Add(TqpSQLTokenObj::CreateDelimitier().release());
        list->SetAsString(Value == onhNullsFirst ? QStringLiteral("NULLS FIRST")
                                                 : QStringLiteral("NULLS LAST"));
    }
    list->Last();
    // The list lies at the end of the item, so the item's end must follow it or the new words
    // would fall outside.
    SetEndPos(list, true);
}

// ---------------------------------------------------------------------------
// Lists

TqpSQLFieldList::TqpSQLFieldList(TqpCustomSQLStatement* AOwnerStatement)
    : TqpSQLStatementPartList(AOwnerStatement, qpStatementPartClass<TqpSQLFieldReference>())
{
}

void TqpSQLFieldList::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLFieldList(this);
}

TqpSQLKeywordPairList::TqpSQLKeywordPairList(TqpCustomSQLStatement* AOwnerStatement,
                                             TqpSQLStatementPartClass AItemClass, const char* AKeyword,
                                             const char* AName)
    : TqpSQLStatementPartList(AOwnerStatement, AItemClass),
      FKeyword(QString::fromLatin1(AKeyword)),
      FName(QString::fromLatin1(AName))
{
}

void TqpSQLKeywordPairList::ResetParseFlags()
{
    TqpSQLStatementPartList::ResetParseFlags();
    FKeywordSeen = false;
    FInList = false;
}

// Runs through three stages: waiting for the keyword, waiting for BY, and reading items. Both
// words go straight to the token list, and what follows BY reaches the base class, so neither word
// is taken for an item. Blanks before the keyword are dropped.
void TqpSQLKeywordPairList::ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken)
{
    if (FInList) {
        TqpSQLStatementPartList::ExecuteTokenAdded(Sender, AToken);
        return;
    }
    if (IsBlank(AToken)) {
        if (FKeywordSeen)
            TokenList()->ExecuteTokenAdded(Sender, AToken);
        return;
    }
    if (!FKeywordSeen) {
        if (!AToken->TokenSymbolIs(FKeyword))
            throw EqpSQLParserException(
                QStringLiteral("\"%1\": First symbol is not \"%2\"").arg(FName, FKeyword));
        FKeywordSeen = true;
        SetParseStarted(true);
        TokenList()->ExecuteTokenAdded(Sender, AToken);
        // The range starts on the keyword itself, leaving out whatever stood before it.
        TokenList()->SetStartPos(TokenList(), true);
        return;
    }
    if (!AToken->TokenSymbolIs(QStringLiteral("BY")))
        throw EqpSQLParserException(
            QStringLiteral("\"%1\": \"%2\" not followed by \"BY\"").arg(FName, FKeyword));
    FInList = true;
    TokenList()->ExecuteTokenAdded(Sender, AToken);
}

// Gives the items without the leading words: "ORDER BY a, b" yields "a, b". Each word is skipped
// only if present. Reading moves the list's cursor, hence the bookmark that restores it.
QString TqpSQLKeywordPairList::AsString()
{
    TqpSQLTokenList* list = TokenList();
    auto saved = list->GetBookmark();
    QString text;
    list->First();
    auto skipBlanks = [list] {
        while (!list->Eof() && list->CurrentToken()->TokenType() == stDelimitier)
            list->Next();
    };
    if (!list->Eof() && list->CurrentToken()->TokenSymbolIs(FKeyword)) {
        list->Next();
        skipBlanks();
        if (!list->Eof() && list->CurrentToken()->TokenSymbolIs(QStringLiteral("BY"))) {
            list->Next();
            skipBlanks();
        }
    }
    for (; !list->Eof(); list->Next())
        text += list->CurrentToken()->TokenAsString();
    list->GotoBookmark(saved.get());
    return text;
}

// Accepts the text with or without the leading words: "name" becomes "order by name", "ORDER BY
// name" stays as it is. Blank text gets no prefix, so it does not produce a clause without items.
void TqpSQLKeywordPairList::SetAsString(const QString& Value)
{
    const QString prefix = FKeyword.toLower() + QStringLiteral(" by ");
    QString text = Value;
    if (!Value.trimmed().isEmpty() && !Value.left(prefix.size()).toLower().startsWith(prefix))
        text = prefix + Value;
    TqpSQLStatementPartList::SetAsString(text);
    TqpSQLTokenList* list = TokenList();
    TqpSQLTokenHolderList* chain = OwnerStatement()->CurrentSQL();
    if (!list->IsEmpty()) {
        list->First();
        // Looks at the token before the clause in the statement's chain and adds a blank if there
        // is none, or the keyword would run into the word before it. A clause at the very front
        // needs none.
        if (chain->LocateToken(list->CurrentToken())) {
            chain->Previous();
            if (!chain->Bof() && chain->CurrentToken()->TokenType() != stDelimitier)
                chain->InsertAfterCurrent(TqpSQLTokenObj::CreateDelimitier().release(), false);
        }
        // The search moved both cursors, so both are sent back to the end.
        chain->Last();
        list->Last();
    }
}

TqpSQLOrderByList::TqpSQLOrderByList(TqpCustomSQLStatement* AOwnerStatement)
    : TqpSQLKeywordPairList(AOwnerStatement, qpStatementPartClass<TqpSQLOrderByReference>(), "ORDER",
                            "ORDER BY")
{
}

void TqpSQLOrderByList::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLOrderByList(this);
}

// The constructor fixes the item class as TqpSQLOrderByReference, which makes the cast valid; a
// null current item stays null.
TqpSQLOrderByReference* TqpSQLOrderByList::CurrentOrderByItem() const
{
    return static_cast<TqpSQLOrderByReference*>(CurrentList());
}

TqpSQLGroupByList::TqpSQLGroupByList(TqpCustomSQLStatement* AOwnerStatement)
    : TqpSQLKeywordPairList(AOwnerStatement, qpStatementPartClass<TqpSQLGroupByReference>(), "GROUP",
                            "GROUP BY")
{
}

void TqpSQLGroupByList::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLGroupByList(this);
}
