/*
 * Splits an expression, token by token, into a chain of typed pieces such as operators, constants,
 * field references, function calls and sub-selects. A multipart expression passes each token to
 * the piece in parse; with none open, it scans ahead until the kind of the next piece is known,
 * builds it and feeds it the same tokens again. Parenthesised pieces and function parameters
 * contain expressions of their own, so nesting is recursive, and the outer level asks the inner
 * one CanParseEnd before it takes a closing parenthesis for itself. Inner and newer parts are
 * destroyed before outer and older ones.
 */
#include "sqlparser/qpSQLExpressionParsers.h"

#include <QVarLengthArray>

#include <vector>

#include "sqlparser/qpSelectStm.h"

using qp_parts::IsBlank;
using qp_parts::KeepEndAt;

namespace qp_parts {

// Makes List begin right behind AToken, an opening parenthesis for the callers here, and puts the
// chain's cursor back where it was. The token must be in the statement's current chain, otherwise
// the assertion fails.
void StartAfter(TqpCustomSQLStatement* AStatement, TqpSharedDoubleList* List, const TqpSQLTokenObj* AToken)
{
    TqpSQLTokenHolderList* chain = AStatement->CurrentSQL();
    // With the cursor after the token (or past the end) the list's head is
    // the token itself. The start is not strict: when a clause's text is set
    // in the middle of a statement, the tokens after the parenthesis are
    // inserted right behind it and must fall inside. The list's own first
    // token makes its start strict.
    TqpDoubleListBookmark* cursor = chain->CursorObj();
    if (cursor && cursor->IsValid() && cursor->Cursor() != chain->Head() &&
        cursor->Cursor() != chain->Tail() && cursor->Cursor()->dllnData == AToken) {
        // The token being read: the chain's cursor stands on it already and
        // steps back onto it afterwards.
        chain->Next();
        List->SetStartPos(chain, false);
        chain->Previous();
        return;
    }
    // The cursor stands elsewhere, so a bookmark keeps its place while the chain is searched for
    // the token.
    auto saved = chain->GetBookmark();
    OSTRAK_ASSERT(chain->LocateToken(AToken), QStringLiteral("Token not in the statement"));
    chain->Next();
    List->SetStartPos(chain, false);
    chain->GotoBookmark(saved.get());
}

// Moves the end of Part to the owner's cursor, unless Part already ends at that very token.
// Callers extend an inner part this way before they hand it a token, so that the token lies within
// its range.
void KeepEndAtSlow(TqpSQLTokenList* Part, TqpSQLTokenList* Owner)
{
    if (Part->IsEmpty() || Part->LastToken() != Owner->CurrentToken())
        Part->SetEndPos(Owner, false);
}

// Takes a parenthesised sub-select one token per call; AFirstToken and AStm belong to the caller
// and carry the state between calls. For (SELECT a) the opening parenthesis clears AFirstToken,
// SELECT creates the statement and then falls through to become its first token, a is passed on,
// and the closing parenthesis finishes it. Blanks before SELECT are dropped.
void FeedSubSelect(TqpSQLStatementPart* APart, bool& AFirstToken,
                   std::unique_ptr<TqpCustomSQLStatement>& AStm, void* Sender, TqpSQLTokenObj* AToken)
{
    if (AFirstToken) {
        if (AToken->TokenType() != stLParen)
            throw EqpSQLInvalidTokenEncountered(APart, AToken);
        AFirstToken = false;
        return;
    }
    if (!AStm && AToken->TokenSymbolIs(QStringLiteral("SELECT")))
        AStm = qpCreateOwnedStatement(QStringLiteral("SELECT"), APart->OwnerStatement(), AToken);
    if (!AStm) {
        // A parenthesised join or a VALUES list in a join table comes here.
        if (!IsBlank(AToken))
            throw EqpSQLInvalidTokenEncountered(APart, AToken);
        return;
    }
    // The parenthesis closes the sub-select only if the inner statement can end here; otherwise it
    // is passed on to that statement like other tokens. The cursor steps back first because the
    // closing parenthesis belongs to APart, and the statement has to finish at the token before
    // it.
    if (AToken->TokenType() == stRParen && AStm->CanParseEnd()) {
        TqpSQLTokenHolderList* chain = AStm->CurrentSQL();
        const bool found = chain->LocateToken(AToken);
        OSTRAK_ASSERT(found, QStringLiteral("Sub-select lost its closing parenthesis"));
        chain->Previous();
        AStm->FinishSubStatement();
        APart->SetParseComplete(true);
        return;
    }
    AStm->DoTokenAdded(Sender, AToken);
}

}  // namespace qp_parts

// ---------------------------------------------------------------------------
// TqpSQLExpressionPartBuilder

TqpSQLExpressionPartBuilder::TqpSQLExpressionPartBuilder(TqpCustomSQLStatement* AOwnerStatement)
    : TqpSQLExpressionBase(AOwnerStatement)
{
}

void TqpSQLExpressionPartBuilder::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLExpressionPartBuilder(this);
}

// The scan has to start afresh with the positions: a state left at ebsScanDone would fail the
// assertion at the next token.
void TqpSQLExpressionPartBuilder::ResetParsePositions()
{
    TqpSQLExpressionBase::ResetParsePositions();
    FScan = TqpSQLPieceScan();
}

// Sets type, decision and state together, so that a final decision also stops the scan; further
// steps then change nothing.
void TqpSQLPieceScan::Final(TqpSQLExpressionPartType AType)
{
    ExpressionType = AType;
    Decision = ebdFinaldecision;
    ScanState = ebsScanDone;
}

// Classifies the first token of a piece. The operator test comes first, so a symbol that the
// statement counts as an operator does not become a field reference. A constant is final at once,
// while a symbol or an opening parenthesis yields only a suggestion: the symbol may still turn out
// to be a function name, and the parenthesis may open a sub-select.
void TqpSQLPieceScan::StepFirst(bool AIsOperator, const TqpSQLTokenObj* AToken)
{
    const TqpSQLToken kind = AToken->TokenType();
    if (AIsOperator) {
        Final(eptOperator);
    } else if (kind == stSymbol || kind == stQuotedSymbol) {
        Decision = ebdSuggestion;
        ExpressionType = eptFieldRef;
        ScanState = ebsSymbolParsed;
    } else if (kind == stString || kind == stParameter || kind == stNumber) {
        Final(eptConstant);
    } else if (kind == stLParen) {
        Decision = ebdSuggestion;
        ExpressionType = eptMultipart;
        ScanState = ebsLParenScanned;
    } else {
        OSTRAK_ASSERT(kind != stEQ && kind != stPlaceHolder && kind != stEnd,
                      QStringLiteral("Expression builder: unexpected first token"));
        Final(eptUnrecognized);
    }
}

// Advances the scan by one token. A suggestion is either replaced, by eptFunction or eptSubSelect,
// or confirmed by passing the current ExpressionType to Final. The token that settles the matter
// may already belong to the next piece, which is why the caller feeds the tokens again after
// building.
void TqpSQLPieceScan::Step(const TqpCustomSQLStatement* AStatement, const TqpSQLTokenObj* AToken)
{
    const TqpSQLToken kind = AToken->TokenType();
    switch (ScanState) {
        case ebsNoTokensParsed:
            StepFirst(AStatement->IsTokenOperator(AToken), AToken);
            break;
        // Further symbols and comments leave the question open, while a delimiter moves on to
        // ebsAfterSymbolSequence. Thus COUNT( is final as a function at the parenthesis, and a= is
        // final as a field reference at the equals sign.
        case ebsSymbolParsed:
            if (AToken->TokenSymbolIs(QStringLiteral("SELECT")))
                Final(eptSubSelect);
            else if (kind == stSymbol || kind == stQuotedSymbol || kind == stComment)
                ;
            else if (kind == stDelimitier)
                ScanState = ebsAfterSymbolSequence;
            else if (kind == stLParen)
                Final(eptFunction);
            else
                Final(ExpressionType);
            break;
        // Blanks are skipped, so ( SELECT is still a sub-select. Another opening parenthesis
        // confirms the suggestion: ((SELECT is first a parenthesised expression, whose body then
        // finds the sub-select.
        case ebsLParenScanned:
            if (AToken->TokenSymbolIs(QStringLiteral("SELECT")))
                Final(eptSubSelect);
            else if (!IsBlank(AToken))
                Final(ExpressionType);
            break;
        // A blank may stand between a function name and its parenthesis, so COUNT ( is still a
        // function. In a + the plus sign confirms the field reference.
        case ebsAfterSymbolSequence:
            if (kind == stLParen)
                Final(eptFunction);
            else if (!IsBlank(AToken))
                Final(ExpressionType);
            break;
        case ebsScanDone:
            break;
    }
}

// Leading blanks do not start the builder, so its first token is also the first token of the
// piece. Once the decision is final the owner has to build the piece before it passes on another
// token.
void TqpSQLExpressionPartBuilder::ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken)
{
    if (FScan.ScanState == ebsNoTokensParsed && IsBlank(AToken))
        return;
    OSTRAK_ASSERT(FScan.ScanState != ebsScanDone,
                  QStringLiteral("Expression scan done, can't continue scanning"));
    TqpSQLExpressionBase::ExecuteTokenAdded(Sender, AToken);
    FScan.Step(OwnerStatement(), AToken);
}

bool TqpSQLExpressionPartBuilder::CanParseEnd() const
{
    return FScan.CanParseEnd();
}

// The caller owns the new piece. eptMultipart yields the class for an expression in parentheses,
// and a type without a case of its own, eptUnknown included, yields an unrecognised expression.
TqpSQLExpressionPart* TqpSQLExpressionPartBuilder::NewExpressionPart(TqpSQLExpressionPartType AType,
                                                                     TqpCustomSQLStatement* AOwnerStatement)
{
    switch (AType) {
        case eptMultipart:
            return new TqpSQLSubExpression(AOwnerStatement);
        case eptFieldRef:
            return new TqpSQLFieldReference(AOwnerStatement);
        case eptConstant:
            return new TqpSQLExpressionConstant(AOwnerStatement);
        case eptFunction:
            return new TqpSQLExpressionFunction(AOwnerStatement);
        case eptOperator:
            return new TqpSQLExpressionOperator(AOwnerStatement);
        case eptSubSelect:
            return new TqpSQLExpressionSubselect(AOwnerStatement);
        default:
            return new TqpSQLUnrecognizedExpression(AOwnerStatement);
    }
}

// Completes the builder before it creates the piece, so that the builder is no longer in parse
// when the new part starts. The piece begins at the builder's first token but has read nothing
// yet; the caller feeds it and owns it.
TqpSQLExpressionPart* TqpSQLExpressionPartBuilder::CreateExpressionPart()
{
    if (!ParseComplete())
        SetParseComplete(true);
    TqpSQLExpressionPart* part = NewExpressionPart(FScan.ExpressionType, OwnerStatement());
    TqpSQLExpressionPartBuilder* self = this;
    self->First();
    part->SetStartPos(self, true);
    return part;
}

// ---------------------------------------------------------------------------
// One-token pieces

void TqpSQLUnrecognizedExpression::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLUnrecognizedExpression(this);
}

// A single token is the whole piece, so it completes itself in the same call, and the multipart
// expression then stops treating it as the piece in parse. Constants and operators work the same
// way.
void TqpSQLUnrecognizedExpression::ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken)
{
    TqpSQLExpressionPart::ExecuteTokenAdded(Sender, AToken);
    SetParseComplete(true);
}

void TqpSQLExpressionConstant::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLExpressionConstant(this);
}

void TqpSQLExpressionConstant::ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken)
{
    const TqpSQLToken kind = AToken->TokenType();
    OSTRAK_ASSERT(kind == stString || kind == stParameter || kind == stNumber,
                  QStringLiteral("Constant must be string, number or parameter"));
    TqpSQLExpressionPart::ExecuteTokenAdded(Sender, AToken);
    SetParseComplete(true);
}

void TqpSQLExpressionOperator::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLExpressionOperator(this);
}

void TqpSQLExpressionOperator::ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken)
{
    const TqpSQLToken kind = AToken->TokenType();
    OSTRAK_ASSERT(kind != stDelimitier && kind != stComment && kind != stPlaceHolder && kind != stEnd,
                  QStringLiteral("Operator token expected"));
    TqpSQLExpressionPart::ExecuteTokenAdded(Sender, AToken);
    SetParseComplete(true);
}

// ---------------------------------------------------------------------------
// TqpSQLMultipartExpression

TqpSQLMultipartExpression::TqpSQLMultipartExpression(TqpCustomSQLStatement* AOwnerStatement)
    : TqpSQLExpressionPart(AOwnerStatement)
{
}

// The builder is newer than the finished pieces, so it goes first, then the chain, and both go
// before the base class is destroyed.
TqpSQLMultipartExpression::~TqpSQLMultipartExpression()
{
    FScanFirst = nullptr;
    FExpressionScanner.reset();
    FreeChain();
}

void TqpSQLMultipartExpression::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLMultipartExpression(this);
}

void TqpSQLMultipartExpression::FreeChain()
{
    // Cleared before the deletions because it points into the chain.
    FExpressionPartInParse = nullptr;
    // The newest piece first: pieces leave the part stack in reverse order.
    TqpSQLExpressionPart* part = FLastSubPart;
    FFirstSubPart = nullptr;
    FLastSubPart = nullptr;
    while (part) {
        TqpSQLExpressionPart* previous = part->PreviousExpressionPart();
        delete part;
        part = previous;
    }
}

// Routes a token in a fixed order: to the piece in parse, then to a scan under way, then to the
// start of a new piece. A piece that refuses the token is completed at the one before it, and the
// same token falls through to begin the next piece. Until FInPartParse is set, tokens are added to
// this part without being split, which is how a clause keeps its keyword out of the chain.
void TqpSQLMultipartExpression::ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken)
{
    TqpSQLExpressionPart::ExecuteTokenAdded(Sender, AToken);
    if (!FInPartParse)
        return;
    if (TqpSQLExpressionPart* part = FExpressionPartInParse) {
        KeepEndAt(part, this);
        const bool accepts =
            part->ParseStarted() ? part->IsValidNextToken(AToken) : part->IsValidFirstToken(AToken);
        if (accepts) {
            part->ExecuteTokenAdded(Sender, AToken);
            if (part->ParseComplete())
                FExpressionPartInParse = nullptr;
            return;
        }
        // A new piece has to accept the token it was built for. If it refused, the same token
        // would start another scan, which would build the same kind of piece again without end.
        OSTRAK_ASSERT(part->ParseStarted(), QStringLiteral("Expression part refused its first token"));
        part->CompleteParseAtPreviousToken();
        FExpressionPartInParse = nullptr;
    }
    // A closing parenthesis comes this far when no piece took it and the enclosing part did not
    // end on it. In (a + ) the body cannot end after the operator, so the parenthesis is passed
    // down and marks the body invalid.
    if (AToken->TokenType() == stRParen) {
        SetIsInvalid(true);
        return;
    }
    if (FScanFirst) {
        FScan.Step(OwnerStatement(), AToken);
        if (FScan.Decision == ebdFinaldecision)
            BuildPart(Sender);
        return;
    }
    if (!FExpressionScanner) {
        // A builder skips the blanks before its first token; it is made at
        // that token, where it would stand by then anyway.
        if (IsBlank(AToken))
            return;
        // Holds the answer of IsTokenOperator so that it is asked once per token: -1 means not
        // asked yet, 0 no and 1 yes. Both calls below may fill it in.
        int isOperator = -1;
        if (BuildOneTokenPart(Sender, AToken, isOperator))
            return;
        if (ScanWithoutBuilder(AToken, isOperator)) {
            FScanFirst = AToken;
            FScan = TqpSQLPieceScan();
            if (isOperator < 0)
                isOperator = OwnerStatement()->IsTokenOperator(AToken) ? 1 : 0;
            FScan.StepFirst(isOperator != 0, AToken);
            if (FScan.Decision == ebdFinaldecision)
                BuildPart(Sender);
            return;
        }
        FExpressionScanner = std::make_unique<TqpSQLExpressionPartBuilder>(OwnerStatement());
        FExpressionScanner->SetStartPos(this, true);
    }
    KeepEndAt(FExpressionScanner.get(), this);
    FExpressionScanner->ExecuteTokenAdded(Sender, AToken);
    if (FExpressionScanner->Decision() == ebdFinaldecision)
        BuildPart(Sender);
}

bool TqpSQLMultipartExpression::ScanWithoutBuilder(const TqpSQLTokenObj* AToken, int& AIsOperator) const
{
    // The builder is the innermost part in parse while it reads: nothing
    // starts after it, and it leaves the part stack before the piece it
    // decides is made. Its decision is all that is kept of it, so the
    // multipart expression reads the piece itself, except where the
    // builder would refuse its first token or the nesting limit is near:
    // there the builder's own level tells.
    const TqpSQLToken kind = AToken->TokenType();
    if (kind == stEQ || kind == stPlaceHolder || kind == stEnd) {
        if (AIsOperator < 0)
            AIsOperator = OwnerStatement()->IsTokenOperator(AToken) ? 1 : 0;
        if (!AIsOperator)
            return false;
    }
    return OwnerStatement()->HasNestingRoom(3);
}

bool TqpSQLMultipartExpression::BuildOneTokenPart(void* Sender, TqpSQLTokenObj* AToken, int& AIsOperator)
{
    // The token decides the piece by itself (an operator, a constant or an
    // unrecognised token): the piece is made at once, as the builder would
    // make it after reading just this token, the last of this part. Near the
    // nesting limit the builder's own level decides where the parse stops.
    TqpCustomSQLStatement* statement = OwnerStatement();
    // The new piece starts at the cursor and takes just this token, so the token has to be under
    // the cursor and the last of this part. While earlier tokens are being fed again this need not
    // hold, and the ordinary scan takes over.
    if (IsEmpty() || LastToken() != AToken || CurrentToken() != AToken || !statement->HasNestingRoom(2))
        return false;
    const TqpSQLToken kind = AToken->TokenType();
    TqpSQLExpressionPart* part = nullptr;
    AIsOperator = statement->IsTokenOperator(AToken) ? 1 : 0;
    if (AIsOperator)
        part = new TqpSQLExpressionOperator(statement);
    else if (kind == stString || kind == stParameter || kind == stNumber)
        part = new TqpSQLExpressionConstant(statement);
    else if (kind == stSymbol || kind == stQuotedSymbol || kind == stLParen || kind == stEQ ||
             kind == stPlaceHolder || kind == stEnd)
        return false;
    else
        part = new TqpSQLUnrecognizedExpression(statement);
    part->SetStartPos(this, true);
    AppendSubPart(part);
    // The changed count tells a BuildPart loop further up the call stack that another piece was
    // made. Feeding the token again then gives it to the new piece, which completes on it.
    ++FBuildCount;
    ExecuteTokenAdded(Sender, AToken);
    return true;
}

// Puts the cursor on AToken. If the token is found three nodes back, Previous runs three times;
// the search gives up after eight nodes and leaves the rest to LocateToken. The tail holds no
// token and is passed over, but it counts as a step. False means that the token is not in this
// part.
bool TqpSQLMultipartExpression::CursorBackTo(const TqpSQLTokenObj* AToken)
{
    // The piece's first token stands a few tokens before the cursor, as a
    // rule: stepping back there finds the one node holding it.
    TqpDoubleListBookmark* cursor = CursorObj();
    if (cursor && cursor->IsValid()) {
        int steps = 0;
        for (TdllNode* node = cursor->Cursor(); node && node != Head() && steps < 8;
             node = node->dllnPrev, ++steps) {
            if (node == Tail())
                continue;
            if (node->dllnData == AToken) {
                for (int i = 0; i < steps; ++i)
                    Previous();
                return true;
            }
        }
    }
    return LocateToken(AToken);
}

// Links the piece at the end of the chain in both directions and makes it the piece in parse. From
// here on this object owns it, and FreeChain deletes it.
void TqpSQLMultipartExpression::AppendSubPart(TqpSQLExpressionPart* part)
{
    if (!FFirstSubPart) {
        FFirstSubPart = part;
    } else {
        FLastSubPart->SetNextExpressionPart(part);
        part->SetPreviousExpressionPart(FLastSubPart);
    }
    FLastSubPart = part;
    FExpressionPartInParse = part;
}

// Turns the finished or suggested scan into a piece. In a + 1 the scan becomes final at the plus
// sign, so a field reference is created at a, and then a, the blank and the plus sign are fed
// again through ExecuteTokenAdded. What the new piece refuses starts the next one. The scan is
// cleared before the feeding, since those tokens would otherwise go back into it.
void TqpSQLMultipartExpression::BuildPart(void* Sender)
{
    OSTRAK_ASSERT(Scanning(), QStringLiteral("No expression builder"));
    TqpSQLTokenObj* first = nullptr;
    TqpSQLExpressionBuilderDecision decision = ebdInsufficientInfo;
    TqpSQLExpressionPartType type = eptUnknown;
    if (FScanFirst) {
        first = FScanFirst;
        decision = FScan.Decision;
        type = FScan.ExpressionType;
        FScanFirst = nullptr;
    } else {
        if (FExpressionScanner->ParseStarted() && !FExpressionScanner->IsEmpty()) {
            FExpressionScanner->First();
            first = FExpressionScanner->CurrentToken();
        }
        decision = FExpressionScanner->Decision();
    }
    // Without a decision or a first token there is nothing to build. Dropping the scan here also
    // lets the loop in FinishParse end.
    if (decision == ebdInsufficientInfo || !first || !CursorBackTo(first)) {
        FExpressionScanner.reset();
        return;
    }
    // The tokens to feed again: from the builder's first to this part's last.
    // They are read off the chain; the cursor stays on the first, where the
    // first of them puts it back anyway.
    QVarLengthArray<TqpSQLTokenObj*, 16> tokens;
    for (TdllNode* node = CursorObj()->Cursor(); node != Tail(); node = node->dllnNext)
        tokens.push_back(static_cast<TqpSQLTokenObj*>(node->dllnData));
    TqpSQLExpressionPart* part = nullptr;
    if (FExpressionScanner) {
        part = FExpressionScanner->CreateExpressionPart();
        FExpressionScanner.reset();
    } else {
        // Where the builder would have started the piece: at its first token.
        part = TqpSQLExpressionPartBuilder::NewExpressionPart(type, OwnerStatement());
        part->SetStartPos(this, true);
    }
    AppendSubPart(part);
    const unsigned build = ++FBuildCount;
    // A token in this loop may cause another piece to be built, and that build feeds the remaining
    // tokens itself, up to the end of this part. The changed count reveals it, and going on here
    // would feed those tokens twice.
    for (TqpSQLTokenObj* token : tokens) {
        ExecuteTokenAdded(Sender, token);
        if (FBuildCount != build)
            break;
    }
}

// Asks whatever is still open first: the piece in parse, then the scan, then the builder. With
// nothing open, an empty expression may end, and so may one whose last piece is not an operator: a
// + 1 can end, a + cannot. Enclosing parts use the answer to decide whether a closing parenthesis
// is theirs.
bool TqpSQLMultipartExpression::CanParseEnd() const
{
    if (FExpressionPartInParse)
        return FExpressionPartInParse->CanParseEnd();
    if (FScanFirst)
        return FScan.CanParseEnd();
    if (FExpressionScanner && FExpressionScanner->ParseStarted())
        return FExpressionScanner->CanParseEnd();
    if (!FLastSubPart)
        return true;
    return FLastSubPart->ExpressionType() != eptOperator;
}

// Closes the expression at its current position. A scan that has only a suggestion is built too,
// so a lone a at the end of a clause still becomes a field reference.
void TqpSQLMultipartExpression::FinishParse()
{
    SetEndPos(this, true);
    // Building a piece feeds its tokens again; a token the piece refuses
    // starts a builder of its own, which must be built in turn.
    while (Scanning())
        BuildPart(nullptr);
    if (TqpSQLExpressionPart* part = FExpressionPartInParse) {
        // The pointer is cleared before the piece completes, so this part no longer counts it as
        // in parse. The piece stays in the chain, which owns it.
        FExpressionPartInParse = nullptr;
        if (!part->ParseComplete()) {
            // The piece may have ended before trailing tokens of this part.
            if (part->ParseStarted()) {
                TqpSQLTokenObj* last = CurrentToken();
                if (last)
                    KeepEndAt(part, this);
                // Puts the piece's own cursor on its last token, so that it completes there and
                // not at some earlier position.
                part->Last();
            }
            part->SetParseComplete(true);
        }
    }
    TqpSQLExpressionPart::FinishParse();
}

// Inner parts leave first: the builder, then the pieces from newest to oldest, and then this part
// itself.
void TqpSQLMultipartExpression::LeaveStatementStack()
{
    FScanFirst = nullptr;
    FExpressionScanner.reset();
    FreeChain();
    TqpSQLExpressionPart::LeaveStatementStack();
}

// ---------------------------------------------------------------------------
// TqpSQLExpression and the clauses

TqpSQLExpression::TqpSQLExpression(TqpCustomSQLStatement* AOwnerStatement)
    : TqpSQLMultipartExpression(AOwnerStatement)
{
    // A plain expression has no keyword in front, so it is split into pieces from its first token.
    // ResetParsePositions switches this on again for a new parse.
    SetInPartParse(true);
}

void TqpSQLExpression::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLExpression(this);
}

void TqpSQLExpression::ResetParsePositions()
{
    TqpSQLMultipartExpression::ResetParsePositions();
    SetInPartParse(true);
}

TqpSQLKeywordClause::TqpSQLKeywordClause(TqpCustomSQLStatement* AOwnerStatement, const char* AKeyword,
                                         const char* AMessage)
    : TqpSQLMultipartExpression(AOwnerStatement),
      FKeyword(QString::fromLatin1(AKeyword)),
      FMessage(QString::fromLatin1(AMessage))
{
}

// The first token that is not blank has to be the keyword, otherwise the clause's message is
// thrown. In WHERE a the keyword is added while part parsing is still off, so it does not become a
// piece; the blank leaves that unchanged, and a switches it on and starts the first piece.
void TqpSQLKeywordClause::ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken)
{
    if (!ParseStarted()) {
        if (IsBlank(AToken))
            return;
        if (!AToken->TokenSymbolIs(FKeyword))
            throw EqpSQLParserException(FMessage);
    } else if (!InPartParse() && !IsBlank(AToken)) {
        SetInPartParse(true);
    }
    TqpSQLMultipartExpression::ExecuteTokenAdded(Sender, AToken);
}

// Gives the text without the keyword and the delimiters behind it, so WHERE a = 1 reads as a = 1.
// A comment after the keyword is kept, since only delimiters are skipped. Reading moves the list's
// cursor, hence the const_cast and the bookmark that restores the position.
QString TqpSQLKeywordClause::AsString() const
{
    QString text;
    auto* self = const_cast<TqpSQLKeywordClause*>(this);
    auto saved = self->GetBookmark();
    self->First();
    if (!self->Eof() && self->CurrentToken()->TokenSymbolIs(FKeyword)) {
        self->Next();
        while (!self->Eof() && self->CurrentToken()->TokenType() == stDelimitier)
            self->Next();
    }
    for (; !self->Eof(); self->Next())
        text += self->CurrentToken()->TokenAsString();
    self->GotoBookmark(saved.get());
    return text;
}

// Accepts the text with or without the keyword: for a WHERE clause, a = 1 becomes where a = 1,
// while a value that begins with the keyword and a space, in any letter case, is kept. An empty or
// blank value gets no keyword.
void TqpSQLKeywordClause::SetAsString(const QString& Value)
{
    const QString prefix = FKeyword.toLower() + QLatin1Char(' ');
    QString text = Value;
    if (!Value.trimmed().isEmpty() && !Value.left(prefix.size()).toLower().startsWith(prefix))
        text = prefix + Value;
    TqpSQLMultipartExpression::SetAsString(text);
    TqpSQLTokenHolderList* chain = OwnerStatement()->CurrentSQL();
    // A delimiter at the end separates the clause from whatever follows it in the statement. It is
    // inserted after the text was parsed, so it has to be passed to ExecuteTokenAdded by hand.
    if (!IsEmpty() && LastToken()->TokenType() != stDelimitier) {
        Last();
        TqpSQLTokenObj* blank = TqpSQLTokenObj::CreateDelimitier().release();
        InsertAfterCurrent(blank, true);
        ExecuteTokenAdded(nullptr, blank);
    }
    // The same is done in front, but in the statement's chain, because that delimiter lies outside
    // the clause. A clause that opens the statement needs none, and an existing delimiter is not
    // doubled.
    if (!IsEmpty()) {
        First();
        TqpSQLTokenObj* first = CurrentToken();
        if (chain->LocateToken(first)) {
            chain->Previous();
            if (!chain->Bof() && chain->CurrentToken()->TokenType() != stDelimitier)
                chain->InsertAfterCurrent(TqpSQLTokenObj::CreateDelimitier().release(), false);
        }
        chain->Last();
        // Whoever completes the clause completes it at its last token.
        Last();
    }
}

TqpSQLWhereExpression::TqpSQLWhereExpression(TqpCustomSQLStatement* AOwnerStatement)
    : TqpSQLKeywordClause(AOwnerStatement, "WHERE", "Where clause must start with \"where\" keyword")
{
}

void TqpSQLWhereExpression::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLWhereExpression(this);
}

TqpJoinOnPredicate::TqpJoinOnPredicate(TqpCustomSQLStatement* AOwnerStatement)
    : TqpSQLKeywordClause(AOwnerStatement, "ON", "JOIN ON predicate must start with \"ON\" keyword")
{
}

void TqpJoinOnPredicate::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitJoinOnPredicate(this);
}

TqpHavingClause::TqpHavingClause(TqpCustomSQLStatement* AOwnerStatement)
    : TqpSQLKeywordClause(AOwnerStatement, "HAVING", "HAVING clause must start with \"HAVING\" keyword")
{
}

void TqpHavingClause::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitHavingClause(this);
}

// ---------------------------------------------------------------------------
// TqpSQLSubExpression

TqpSQLSubExpression::TqpSQLSubExpression(TqpCustomSQLStatement* AOwnerStatement)
    : TqpSQLExpressionPart(AOwnerStatement)
{
    FExpressionBody = std::make_unique<TqpSQLExpression>(AOwnerStatement);
}

// The body is the inner part, so it is destroyed before the base class takes this part down.
TqpSQLSubExpression::~TqpSQLSubExpression()
{
    FExpressionBody.reset();
}

void TqpSQLSubExpression::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLSubExpression(this);
}

// A new body replaces the old one, so no piece of the previous parse survives the reset.
void TqpSQLSubExpression::ResetParsePositions()
{
    TqpSQLExpressionPart::ResetParsePositions();
    FExpressionBody = std::make_unique<TqpSQLExpression>(OwnerStatement());
}

void TqpSQLSubExpression::LeaveStatementStack()
{
    FExpressionBody.reset();
    TqpSQLExpressionPart::LeaveStatementStack();
}

// Keeps the parentheses for itself and gives what lies between them to the body. In (a) the first
// token places the body's start right behind it, a goes to the body, and the closing parenthesis
// completes the body at a and then this part. If the body cannot end yet, the parenthesis is
// passed down: an open inner piece may take it, or the body becomes invalid.
void TqpSQLSubExpression::ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken)
{
    if (!ParseStarted()) {
        if (AToken->TokenType() != stLParen)
            throw Exception(QStringLiteral("Subexpression must start with \"(\""));
        TqpSQLExpressionPart::ExecuteTokenAdded(Sender, AToken);
        // LeaveStatementStack drops the body, so a part parsed again after that needs a new one.
        if (!FExpressionBody)
            FExpressionBody = std::make_unique<TqpSQLExpression>(OwnerStatement());
        qp_parts::StartAfter(OwnerStatement(), FExpressionBody.get(), AToken);
        return;
    }
    TqpSQLExpressionPart::ExecuteTokenAdded(Sender, AToken);
    KeepEndAt(FExpressionBody.get(), this);
    if (AToken->TokenType() == stRParen && FExpressionBody->CanParseEnd()) {
        FExpressionBody->CompleteParseAtPreviousToken();
        SetParseComplete(true);
        return;
    }
    FExpressionBody->ExecuteTokenAdded(Sender, AToken);
}

// ---------------------------------------------------------------------------
// TqpSQLExpressionSubselect

TqpSQLExpressionSubselect::TqpSQLExpressionSubselect(TqpCustomSQLStatement* AOwnerStatement)
    : TqpSQLExpressionPart(AOwnerStatement)
{
}

// Releases the inner statement before the base class goes. The qualified call names this class's
// version, the one that would run here anyway, since a derived object is already destroyed at this
// point.
TqpSQLExpressionSubselect::~TqpSQLExpressionSubselect()
{
    TqpSQLExpressionSubselect::LeaveStatementStack();
}

void TqpSQLExpressionSubselect::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLExpressionSubselect(this);
}

void TqpSQLExpressionSubselect::ResetParsePositions()
{
    TqpSQLExpressionPart::ResetParsePositions();
    FFirstToken = true;
}

void TqpSQLExpressionSubselect::LeaveStatementStack()
{
    FSelectStm.reset();
    TqpSQLExpressionPart::LeaveStatementStack();
}

// The part adds the token to its own range first, parentheses included; FeedSubSelect then decides
// what the inner statement gets.
void TqpSQLExpressionSubselect::ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken)
{
    TqpSQLExpressionPart::ExecuteTokenAdded(Sender, AToken);
    qp_parts::FeedSubSelect(this, FFirstToken, FSelectStm, Sender, AToken);
}

// ---------------------------------------------------------------------------
// Expression lists and functions

TqpSQLExpressionList::TqpSQLExpressionList(TqpCustomSQLStatement* AOwnerStatement)
    : TqpSQLStatementPartList(AOwnerStatement, qpStatementPartClass<TqpSQLExpression>())
{
}

// Lets a derived list choose another class for its items; the constructor above settles on
// TqpSQLExpression.
TqpSQLExpressionList::TqpSQLExpressionList(TqpCustomSQLStatement* AOwnerStatement,
                                           TqpSQLStatementPartClass AItemClass)
    : TqpSQLStatementPartList(AOwnerStatement, AItemClass)
{
}

void TqpSQLExpressionList::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLExpressionList(this);
}

TqpSQLFunctionParamsList::TqpSQLFunctionParamsList(TqpCustomSQLStatement* AOwnerStatement)
    : TqpSQLExpressionList(AOwnerStatement)
{
}

void TqpSQLFunctionParamsList::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLFunctionParamsList(this);
}

// With the flag set, a parameter that starts with * becomes a field reference, as in COUNT(*). As
// an expression the star could be read as an operator, and an expression that ends in an operator
// cannot end at the closing parenthesis. Without a token the ordinary item is made.
TqpSQLStatementPart* TqpSQLFunctionParamsList::NewListItem(TqpSQLTokenObj* AToken)
{
    if (FAllowAsterixParam && AToken && AToken->TokenString() == QLatin1String("*"))
        return new TqpSQLFieldReference(OwnerStatement());
    return TqpSQLExpressionList::NewListItem(AToken);
}

TqpSQLExpressionFunction::TqpSQLExpressionFunction(TqpCustomSQLStatement* AOwnerStatement)
    : TqpSQLExpressionPart(AOwnerStatement)
{
    FFunctionParameters = std::make_unique<TqpSQLFunctionParamsList>(AOwnerStatement);
}

TqpSQLExpressionFunction::~TqpSQLExpressionFunction()
{
    TqpSQLExpressionFunction::LeaveStatementStack();
}

void TqpSQLExpressionFunction::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLExpressionFunction(this);
}

void TqpSQLExpressionFunction::ResetParsePositions()
{
    TqpSQLExpressionPart::ResetParsePositions();
    FParameterParseStarted = false;
    FFunctionParameters = std::make_unique<TqpSQLFunctionParamsList>(OwnerStatement());
}

// The parameter list and the bookmark on the name are released before the part itself leaves,
// inner before outer.
void TqpSQLExpressionFunction::LeaveStatementStack()
{
    FFunctionParameters.reset();
    FFunctionNameToken.reset();
    TqpSQLExpressionPart::LeaveStatementStack();
}

// Reads the name, the opening parenthesis and the parameters in three stages. For COUNT (*) the
// name is bookmarked and allows the star, the blank is skipped, the opening parenthesis places the
// list's start behind itself, the star goes to the list, and the closing parenthesis completes the
// list and then the function. A parenthesis at which the list cannot end yet is passed on to the
// list.
void TqpSQLExpressionFunction::ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken)
{
    if (!ParseStarted()) {
        TqpSQLExpressionPart::ExecuteTokenAdded(Sender, AToken);
        OSTRAK_ASSERT(AToken->TokenType() == stSymbol || AToken->TokenType() == stQuotedSymbol,
                      QStringLiteral("Function name must be a symbol"));
        // Taken after the base class has added the token, so that the bookmark marks the name;
        // FunctionName and SetFunctionName rely on it later.
        FFunctionNameToken = GetTokenBookmark();
        if (!FFunctionParameters)
            FFunctionParameters = std::make_unique<TqpSQLFunctionParamsList>(OwnerStatement());
        FFunctionParameters->SetAllowAsterixParam(AToken->TokenSymbolIs(QStringLiteral("COUNT")));
        return;
    }
    TqpSQLExpressionPart::ExecuteTokenAdded(Sender, AToken);
    if (!FParameterParseStarted) {
        if (IsBlank(AToken))
            return;
        // Something other than a parenthesis makes the function invalid, yet the parse goes on
        // with the parameters behind that token.
        if (AToken->TokenType() != stLParen)
            SetIsInvalid(true);
        FParameterParseStarted = true;
        qp_parts::StartAfter(OwnerStatement(), FFunctionParameters->TokenList(), AToken);
        return;
    }
    KeepEndAt(FFunctionParameters->TokenList(), this);
    if (AToken->TokenType() == stRParen && FFunctionParameters->CanParseEnd()) {
        FFunctionParameters->CompleteParseAtPreviousToken();
        SetParseComplete(true);
        return;
    }
    FFunctionParameters->ExecuteTokenAdded(Sender, AToken);
}

// Returns an empty string until the name has been read, and again once LeaveStatementStack has
// dropped the bookmark.
QString TqpSQLExpressionFunction::FunctionName() const
{
    if (!FFunctionNameToken || !FFunctionNameToken->IsValid() || !FFunctionNameToken->TokenObj())
        return {};
    return FFunctionNameToken->TokenObj()->TokenAsString();
}

// Replaces only the name token, so the parameters stay as they are. The new name is split into
// tokens first and has to pass the check for a single token. A function that has not read its name
// yet throws, and an unchanged name returns before any of these checks.
void TqpSQLExpressionFunction::SetFunctionName(const QString& Value)
{
    if (Value == FunctionName())
        return;
    RequireOwnerStatement();
    auto holder = qp_parts::TokenizeArgument(OwnerStatement(), Value);
    qp_parts::CheckSingleToken(holder.get(), QStringLiteral("Function name"));
    if (!FFunctionNameToken || !FFunctionNameToken->IsValid())
        throw Exception(QStringLiteral("Function has no name to change"));
    // The new token takes the old one's place through the bookmark, so the positions around it
    // need no adjusting here.
    FFunctionNameToken->SetTokenObj(qp_parts::TakeFirstToken(holder.get()));
}
