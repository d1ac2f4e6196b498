/*
 * Turns SQL text into tokens and splits a statement's token stream into the items of a
 * comma-separated list. Tokens enter through ExecuteTokenAdded, which opens an item at the first
 * significant token, feeds or ends it, and records the token in the list's own mirror as well.
 * FinishListParse closes the open item and the mirror together, after which further tokens raise.
 * SetAsString sends new text down the same path, so the items are rebuilt by the ordinary parsing
 * code.
 */
#include "sqlparser/qpSQLParserHelperClasses.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

bool OfKind(const TqpSQLTokenObj* token, std::initializer_list<TqpSQLToken> kinds)
{
    return token && std::find(kinds.begin(), kinds.end(), token->TokenType()) != kinds.end();
}

}  // namespace

void qpSQLTextToTokens(const QString& Text, TqpSQLTokenHolderList* Holder)
{
    OSTRAK_ASSERT(Holder != nullptr, QStringLiteral("No token holder"));
    Holder->Clear();
    TqpBasicSQLParser parser(nullptr, true);
    parser.SetText(Text);
    parser.Reset();
    while (parser.TokenType() != stEnd) {
        Holder->NewToken()->AssignTokenInfo(&parser);
        parser.NextToken();
    }
}

void qpTrimTokenList(TqpSQLTokenList* List, std::initializer_list<TqpSQLToken> Kinds)
{
    OSTRAK_ASSERT(List != nullptr, QStringLiteral("No token list"));
    List->First();
    while (!List->Eof() && OfKind(List->CurrentToken(), Kinds))
        List->DeleteCurrent();
    List->Last();
    while (!List->Bof() && OfKind(List->CurrentToken(), Kinds)) {
        // Each removal is followed by a jump to the new last token, so the loop eats backwards
        // until it meets another kind or the list is empty.
        List->DeleteCurrent();
        List->Last();
    }
}

// ---------------------------------------------------------------------------
// TqpSQLStatementPartList

TqpSQLStatementPartClassRef::~TqpSQLStatementPartClassRef() = default;

TqpSQLStatementPartList::TqpSQLStatementPartList(TqpCustomSQLStatement* AOwnerStatement,
                                                 TqpSQLStatementPartClass AStatementPartType)
    : FOwnerStatement(AOwnerStatement), FStatementPartType(AStatementPartType)
{
    OSTRAK_ASSERT(AOwnerStatement != nullptr, QStringLiteral("Statement part list without owner statement"));
    OSTRAK_ASSERT(AStatementPartType != nullptr, QStringLiteral("Statement part list without item class"));
    SetOwnsLists(true);
    // A mirror starts (strict) at the statement's current token.
    FTokenList = std::make_unique<TqpSQLTokenList>(AOwnerStatement, AOwnerStatement->CurrentSQL());
}

TqpSQLStatementPartList::~TqpSQLStatementPartList()
{
    // The token list goes first, so that clearing the items on the way out
    // leaves the statement's tokens where they are.
    FCurrentPart = nullptr;
    FTokenList.reset();
    DestroyContents();
}

QString TqpSQLStatementPartList::AsString()
{
    return FTokenList ? FTokenList->AsString() : QString();
}

void TqpSQLStatementPartList::Clear()
{
    FCurrentPart = nullptr;
    TqpListOfSQLTokenLists::Clear();
    if (FTokenList && FTokenList->Head())
        FTokenList->Clear();
}

void TqpSQLStatementPartList::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLStatementPartList(this);
}

TqpSQLStatementPart* TqpSQLStatementPartList::NewListItem(TqpSQLTokenObj*)
{
    return FStatementPartType->Create(FOwnerStatement);
}

void TqpSQLStatementPartList::ClearListItems()
{
    Clear();
}

bool TqpSQLStatementPartList::CanParseEnd() const
{
    // With no open item the list may end anywhere, for instance when it is empty or right after a
    // comma.
    return !FCurrentPart || FCurrentPart->CanParseEnd();
}

void TqpSQLStatementPartList::ResetParseFlags()
{
    FParseComplete = false;
    FParseStarted = false;
}

bool TqpSQLStatementPartList::IsItemSeparator(const TqpSQLTokenObj* AToken) const
{
    return AToken && AToken->TokenType() == stComma;
}

bool TqpSQLStatementPartList::IsIgnorableToken(const TqpSQLTokenObj* AToken) const
{
    return OfKind(AToken, {stDelimitier, stComment, stPlaceHolder});
}

void TqpSQLStatementPartList::ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken)
{
    if (FParseComplete)
        throw EqpSQLInvalidParseState(
            QStringLiteral(
                "Cant \"ExecuteTokeAdded\": stament part parse finished, part parser class: \"%1\"")
                .arg(ClassName()));
    if (!FParseStarted) {
        // A list without parentheses starts at whatever token arrives first. An enclosed one stays
        // unstarted over leading blanks, so the mirror's start is set again for each of them until
        // "(" fixes it.
        const bool opening = AToken && AToken->TokenType() == stLParen;
        if (!FParenEnclosedList || opening)
            FParseStarted = true;
        else if (!IsIgnorableToken(AToken))
            throw EqpSQLInvalidParseState(
                QStringLiteral("Parenthes enclosed statement part list must start with \"(\""));
        FTokenList->ExecuteTokenAdded(Sender, AToken);
        FTokenList->SetStartPos(FTokenList.get(), true);
        if (FParenEnclosedList && opening)
            return;
    }
    // A ")" closes the list only when the open item could end. In "(F(A), B)" the first one finds
    // the call unfinished and goes to the item; the second finds B finished and closes the list.
    if (FParenEnclosedList && AToken && AToken->TokenType() == stRParen && CanParseEnd()) {
        if (FCurrentPart)
            FCurrentPart->CompleteParseAtPreviousToken();
        FCurrentPart = nullptr;
        FTokenList->ExecuteTokenAdded(Sender, AToken);
        SetParseComplete(true);
        return;
    }
    if (!FCurrentPart && !IsIgnorableToken(AToken) && !IsItemSeparator(AToken)) {
        TqpSQLStatementPart* item = NewListItem(AToken);
        Add(item);
        FCurrentPart = item;
    }
    if (FCurrentPart) {
        // For "A, B" the comma ends A at the token before it, A is then forgotten as the current
        // item, and B opens the next one. The comma itself still reaches the mirror below.
        if (IsItemSeparator(AToken) && FCurrentPart->CanParseEnd())
            FCurrentPart->CompleteParseAtPreviousToken();
        else
            FCurrentPart->ExecuteTokenAdded(Sender, AToken);
        if (FCurrentPart->ParseComplete())
            FCurrentPart = nullptr;
    }
    FTokenList->ExecuteTokenAdded(Sender, AToken);
}

void TqpSQLStatementPartList::FinishListParse()
{
    if (FCurrentPart && !FCurrentPart->ParseComplete()) {
        // The item's cursor is moved to the list's current token first, so that item and list end
        // at the same place.
        FCurrentPart->LocateToken(FTokenList->CurrentToken());
        FCurrentPart->SetParseComplete(true);
    }
    FCurrentPart = nullptr;
    FParseComplete = true;
    FTokenList->SetEndPos(FTokenList.get(), true);
}

void TqpSQLStatementPartList::SetParseComplete(bool Value)
{
    if (Value && !FParseComplete)
        FinishListParse();
}

void TqpSQLStatementPartList::CompleteParseAtPreviousToken()
{
    // The last token is the one that made the list end, so stepping back leaves it outside.
    // FinishListParse then uses this cursor for both the open item and the mirror.
    FTokenList->Last();
    FTokenList->Previous();
    SetParseComplete(true);
}

void TqpSQLStatementPartList::RestartParse()
{
    ClearListItems();
    Clear();
    ResetParseFlags();
}

void TqpSQLStatementPartList::SetAsString(const QString& Value)
{
    std::vector<std::unique_ptr<TqpSQLTokenObj>> pending;
    {
        TqpSQLTokenHolderList holder(FOwnerStatement);
        holder.SetOwnsAll(true);
        // The text is read before the list changes, so a scanner error leaves the old items and
        // tokens in place.
        qpSQLTextToTokens(Value, &holder);
        qpTrimTokenList(&holder, {stEnd});
        // Empty text becomes a placeholder, and other text gets a closing blank if it has none, so
        // "A,B" cannot run together with the statement's next word.
        if (holder.IsEmpty())
            holder.AddToken(TqpSQLTokenObj::CreatePlaceHolder().release());
        else if (holder.LastToken()->TokenType() != stDelimitier)
            holder.AddToken(TqpSQLTokenObj::CreateDelimitier().release());
        // The holder lets go of its tokens; the statement's chain takes them.
        for (TdllNode* node = holder.Head()->dllnNext; node != holder.Tail(); node = node->dllnNext)
            pending.emplace_back(static_cast<TqpSQLTokenObj*>(node->dllnData));
        // Ownership is dropped before clearing, otherwise the holder would free tokens that
        // pending now owns.
        holder.SetOwnsAll(false);
        holder.Clear();
    }
    RestartParse();
    TqpSQLTokenHolderList* current = FOwnerStatement->CurrentSQL();
    for (auto& owned : pending) {
        TqpSQLTokenObj* token = owned.release();
        FTokenList->Add(token);
        // The statement's cursor is put on the token just added, because token lists created while
        // it is handled start from the statement's current token.
        TqpDoubleListBookmark added(current, FTokenList->Tail()->dllnPrev);
        current->GotoBookmark(&added);
        ExecuteTokenAdded(this, token);
    }
}
