/*
 * Builds a structured statement from the tokens that a basic SQL scanner reads, keeping them in
 * one chain that sub-statements and clause parts view through mirrors. For each token,
 * NotifyTokenParsed has the current statement append it to its chain, record it for the original
 * text and process it; the first symbol swaps a neutral statement for the class registered for
 * that word. Parts in parse sit on a stack and finish innermost first. The chain owns the tokens,
 * while the collections of fields, references and tables just point at lists. The chain's cursor
 * is shared state: a new part takes its place from the token under it.
 */
#include "sqlparser/qpAdvancedSQLParser.h"

#include <algorithm>

#include <QCoreApplication>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/core/SysUtils.h"
#include "sqlparser/qpBlockCache.h"
#include "sqlparser/qpSQLParserHelperClasses.h"
#include "sqlparser/qpDeleteStm.h"
#include "sqlparser/qpInsertStm.h"
#include "sqlparser/qpSelectStm.h"
#include "sqlparser/qpUpdateStm.h"

// A check on a path every token or part takes: the message is made only
// when it fails.
#define QP_CHECK(cond, msg)            \
    do {                               \
        if (!(cond)) [[unlikely]]      \
            OSTRAK_ASSERT(false, msg); \
    } while (0)

namespace {

// Resolves a mirror to the list that really holds the nodes, so that two views of one chain can be
// compared by a single pointer. A plain list answers itself and null stays null.
TqpDoubleList* DataOwnerOf(TqpDoubleList* list)
{
    if (TqpSharedDoubleList* shared = list ? list->AsShared() : nullptr)
        return shared->DataOwner();
    return list;
}

}  // namespace

TqpTokenChainStatement::~TqpTokenChainStatement() = default;

// ---------------------------------------------------------------------------
// qp_words

int qp_words::AsciiUpper(QStringView AText, char* ABuffer, int ACapacity)
{
    // Answers the length, or -1 when the text does not fit or holds a character outside ASCII. No
    // terminating zero is written, so callers must go by the length: "select" with a capacity of 7
    // fills six places and answers 6. After a -1 the buffer may be partly filled.
    if (AText.size() > ACapacity)
        return -1;
    const int n = int(AText.size());
    for (int i = 0; i < n; ++i) {
        char16_t c = AText[i].unicode();
        if (c >= 0x80)
            return -1;
        if (c >= u'a' && c <= u'z')
            c -= u'a' - u'A';
        ABuffer[i] = char(c);
    }
    return n;
}

// Only AText is folded; AUpper has to be upper case already, otherwise nothing matches it. ASCII
// text is compared without building a string.
bool qp_words::UpperIs(QStringView AText, QLatin1String AUpper)
{
    // A length mismatch is not final: a later non-ASCII letter sends the whole text through
    // Unicode upper casing, which can change its length. The one-letter text "ß" becomes "SS" and
    // then equals the two-letter word. That is why the loop runs on after a mismatch.
    bool sameSoFar = AText.size() == AUpper.size();
    for (qsizetype i = 0; i < AText.size(); ++i) {
        char16_t c = AText[i].unicode();
        if (c >= 0x80)
            return AText.toString().toUpper() == AUpper;
        if (c >= u'a' && c <= u'z')
            c -= u'a' - u'A';
        // Testing sameSoFar first also keeps the index inside AUpper, because it starts out false
        // when the lengths differ.
        if (sameSoFar && c != char16_t(uchar(AUpper.data()[i])))
            sameSoFar = false;
    }
    return sameSoFar;
}

// Answers the position of the first matching word in the given order, or -1 for none. The words
// must be upper case already.
int qp_words::UpperIndex(QStringView AText, std::initializer_list<QLatin1String> AUppers)
{
    // One character outside ASCII anywhere puts the whole text on the Unicode path, so the loop
    // further down can fold by plain arithmetic.
    for (QChar c : AText) {
        if (c.unicode() >= 0x80) {
            const QString upper = AText.toString().toUpper();
            int index = 0;
            for (QLatin1String word : AUppers) {
                if (upper == word)
                    return index;
                ++index;
            }
            return -1;
        }
    }
    int index = 0;
    for (QLatin1String word : AUppers) {
        // Equal lengths are required before letters are compared, which bounds the reads from the
        // word.
        if (word.size() == AText.size()) {
            qsizetype i = 0;
            for (; i < AText.size(); ++i) {
                char16_t c = AText[i].unicode();
                if (c >= u'a' && c <= u'z')
                    c -= u'a' - u'A';
                if (c != char16_t(uchar(word.data()[i])))
                    break;
            }
            // The index reaches the full length only when no letter differed, so an empty text
            // matches an empty word.
            if (i == AText.size())
                return index;
        }
        ++index;
    }
    return -1;
}

// Ignores blanks and control characters, codes up to 32, at both ends without copying the text.
// For " from" followed by a line feed, b ends at 1 and e at 5, so the four letters between are
// compared. A text of blanks alone shrinks to an empty slice.
bool qp_words::TrimmedUpperIs(QStringView AText, QLatin1String AUpper)
{
    qsizetype b = 0;
    qsizetype e = AText.size();
    while (b < e && AText[b].unicode() <= 32)
        ++b;
    while (e > b && AText[e - 1].unicode() <= 32)
        --e;
    return UpperIs(AText.sliced(b, e - b), AUpper);
}

// ---------------------------------------------------------------------------
// TqpSQLTokenObj

void* TqpSQLTokenObj::operator new(std::size_t ASize)
{
    // Tokens are made and dropped in great numbers, one or more for each word read, so their
    // memory goes through the block cache instead of the general heap.
    return qp_blocks::Allocate(ASize);
}

// The sized form of delete gives the cache the block size along with the pointer. It must stay
// paired with the operator new above, since a block from one allocator cannot go back to another.
void TqpSQLTokenObj::operator delete(void* APtr, std::size_t ASize) noexcept
{
    qp_blocks::Release(APtr, ASize);
}

// Copies the scanner's current token, so it has to run before the scanner moves on to the next
// one.
void TqpSQLTokenObj::AssignTokenInfo(const TqpBasicSQLParser* ASQLParser)
{
    QP_CHECK(ASQLParser != nullptr, QStringLiteral("No parser"));
    // The parser hands its text over as a copy of its own: taken as it is.
    FTokenString = ASQLParser->TokenString();
    FTokenType = ASQLParser->TokenType();
    FTokenQuoted = ASQLParser->TokenQuoted();
    FStartQuote = ASQLParser->StartQuote();
    FEndQuote = ASQLParser->EndQuote();
}

void TqpSQLTokenObj::SetTokenInfo(const QString& AString, TqpSQLToken ATokenType, bool AQuoted,
                                  QChar AStartQuote, QChar AEndQuote)
{
    FTokenString = AString;
    FTokenType = ATokenType;
    FTokenQuoted = AQuoted;
    FStartQuote = AStartQuote;
    FEndQuote = AEndQuote;
}

std::unique_ptr<TqpSQLTokenObj> TqpSQLTokenObj::CreateDelimitier()
{
    auto token = std::make_unique<TqpSQLTokenObj>();
    token->SetTokenInfo(QStringLiteral(" "), stDelimitier, false, QChar(0), QChar(0));
    return token;
}

// A token without text: it holds a position in a chain and adds nothing to AsString. SetAsString
// uses it for an empty text and CheckNestingDepth to separate the unparsed rest.
std::unique_ptr<TqpSQLTokenObj> TqpSQLTokenObj::CreatePlaceHolder()
{
    auto token = std::make_unique<TqpSQLTokenObj>();
    token->SetTokenInfo(QString(), stPlaceHolder, false, QChar(0), QChar(0));
    return token;
}

// Also without text, it lets the end of a sub-statement travel through the chain like any other
// token. IsStatementEndToken accepts it only in a statement that has an owner.
std::unique_ptr<TqpSQLTokenObj> TqpSQLTokenObj::CreateSubStatementEnd()
{
    auto token = std::make_unique<TqpSQLTokenObj>();
    token->SetTokenInfo(QString(), stSubStatementEnd, false, QChar(0), QChar(0));
    return token;
}

QString TqpSQLTokenObj::TokenAsString() const
{
    // Plain tokens hand out their own string as it is; just quoted tokens and parameters need a
    // new one with the extra characters.
    if (!FTokenQuoted && FTokenType != stParameter)
        return FTokenString;
    QString s;
    s.reserve(TokenAsStringLength());
    AppendTokenAsString(s);
    return s;
}

// Must count exactly what AppendTokenAsString and WriteTokenAsString produce, because
// TqpSQLTokenList::AsString sizes its buffer by this sum. A quoted parameter with a four-letter
// name gives 4 + 2 + 1 = 7: the colon, the two quotes and the name.
qsizetype TqpSQLTokenObj::TokenAsStringLength() const
{
    return FTokenString.size() + (FTokenQuoted ? 2 : 0) + (FTokenType == stParameter ? 1 : 0);
}

void TqpSQLTokenObj::AppendTokenAsString(QString& ATarget) const
{
    if (FTokenType == stParameter)
        ATarget += QLatin1Char(':');
    if (FTokenQuoted)
        ATarget += FStartQuote;
    ATarget += FTokenString;
    if (FTokenQuoted)
        ATarget += FEndQuote;
}

// The caller provides room for TokenAsStringLength() characters from ATarget on; nothing is
// checked here. The result points just behind the last character written, where the next token
// continues.
QChar* TqpSQLTokenObj::WriteTokenAsString(QChar* ATarget) const
{
    if (FTokenType == stParameter)
        *ATarget++ = QLatin1Char(':');
    if (FTokenQuoted)
        *ATarget++ = FStartQuote;
    const qsizetype n = FTokenString.size();
    if (n)
        std::memcpy(static_cast<void*>(ATarget), FTokenString.constData(), size_t(n) * sizeof(QChar));
    ATarget += n;
    if (FTokenQuoted)
        *ATarget++ = FEndQuote;
    return ATarget;
}

bool TqpSQLTokenObj::TokenSymbolIs(const QString& S) const
{
    return FTokenType == stSymbol && SameText(FTokenString, S);
}

// ---------------------------------------------------------------------------
// TqpSQLTokenList

TqpSQLTokenList::TqpSQLTokenList(TqpTokenChainStatement* AOwnerStatement)
    : TqpSharedDoubleList(), FOwnerStatement(AOwnerStatement)
{
}

// Runs while the base class is being initialised, before the new list exists, so a wrong pairing
// raises before any mirror is made. What counts is the data owner, not the list: a mirror of a
// mirror passes as long as both lead to the statement's chain.
TqpSQLTokenList* TqpSQLTokenList::CheckMirrored(TqpTokenChainStatement* AOwnerStatement,
                                                TqpSQLTokenList* AMirroredList)
{
    // The usual case: a part of the statement mirrors its chain.
    if (AOwnerStatement && AMirroredList && AMirroredList == AOwnerStatement->CurrentSQL() &&
        AMirroredList->DataOwner())
        return AMirroredList;
    auto ownerOf = [](TqpSQLTokenList* list) -> TqpDoubleList* { return list ? DataOwnerOf(list) : nullptr; };
    bool ok = false;
    if (AOwnerStatement && AMirroredList) {
        TqpDoubleList* owner = DataOwnerOf(AMirroredList);
        ok = owner && owner == ownerOf(AOwnerStatement->CurrentSQL());
        if (!ok) {
            // A sub-statement creates its own chains through this check while its CurrentSQL is
            // still null, so the match has to come from the owning statement. Its owner must
            // therefore be set before the lists are made.
            if (TqpTokenChainStatement* outer = AOwnerStatement->OwnerStm())
                ok = owner &&
                     (owner == ownerOf(outer->CurrentSQL()) || owner == ownerOf(outer->OriginalSQL()));
        }
    }
    if (!ok)
        throw Exception(QStringLiteral("List to be mirrored is not the OwnerStatement list"));
    return AMirroredList;
}

TqpSQLTokenList::TqpSQLTokenList(TqpTokenChainStatement* AOwnerStatement, TqpSQLTokenList* AMirroredList)
    : TqpSharedDoubleList(CheckMirrored(AOwnerStatement, AMirroredList), FromCursor{}),
      FOwnerStatement(AOwnerStatement)
{
}

TqpSQLTokenList::TqpSQLTokenList(TqpTokenChainStatement* AOwnerStatement, TqpSQLTokenList* AMirroredList,
                                 AroundCursor)
    : TqpSharedDoubleList(CheckMirrored(AOwnerStatement, AMirroredList), AroundCursor{}),
      FOwnerStatement(AOwnerStatement)
{
}

TqpSQLTokenList::~TqpSQLTokenList()
{
    DestroyContents();
}

// Works in two passes over the nodes between the head and tail markers: the first adds up the
// lengths, the second writes into one string of that size. Nodes without a token are skipped in
// both.
QString TqpSQLTokenList::AsString() const
{
    QString s;
    if (!Head())
        return s;
    qsizetype length = 0;
    for (TdllNode* node = Head()->dllnNext; node && node != Tail(); node = node->dllnNext) {
        if (auto* token = static_cast<TqpSQLTokenObj*>(node->dllnData))
            length += token->TokenAsStringLength();
    }
    if (length == 0) {
        // Nothing to show; the texts still decide between a null and an
        // empty result.
        for (TdllNode* node = Head()->dllnNext; node && node != Tail(); node = node->dllnNext) {
            if (auto* token = static_cast<TqpSQLTokenObj*>(node->dllnData))
                s += token->TokenAsString();
        }
        return s;
    }
    // Written straight into a string of the final length.
    s = QString(length, Qt::Uninitialized);
    QChar* out = s.data();
    for (TdllNode* node = Head()->dllnNext; node && node != Tail(); node = node->dllnNext) {
        if (auto* token = static_cast<TqpSQLTokenObj*>(node->dllnData))
            out = token->WriteTokenAsString(out);
    }
    return s;
}

// Replaces no tokens by itself: it scans the text into a temporary holder, appends the tokens to
// this list and feeds each to ExecuteTokenAdded, just as if they had been read by the parser. A
// part empties itself first in its own SetAsString.
void TqpSQLTokenList::SetAsString(const QString& Value)
{
    OSTRAK_ASSERT(FOwnerStatement != nullptr, QStringLiteral("Token list without owner statement"));
    CheckHasHead();
    // Owns the tokens between the holder and the chain, so that those not yet added are freed when
    // a token is refused halfway.
    std::vector<std::unique_ptr<TqpSQLTokenObj>> pending;
    {
        TqpSQLTokenHolderList holder(FOwnerStatement);
        holder.SetOwnsAll(true);
        qpSQLTextToTokens(Value, &holder);
        qpTrimTokenList(&holder, {stEnd});
        if (holder.IsEmpty())
            holder.AddToken(TqpSQLTokenObj::CreatePlaceHolder().release());
        // The tokens change hands: the holder lets go of them here and the
        // statement's chain takes them one by one below.
        for (TdllNode* node = holder.Head()->dllnNext; node != holder.Tail(); node = node->dllnNext)
            pending.emplace_back(static_cast<TqpSQLTokenObj*>(node->dllnData));
        // The holder must stop owning before it is cleared; otherwise Clear would free the tokens
        // that pending already owns.
        holder.SetOwnsAll(false);
        holder.Clear();
    }
    TqpSQLTokenHolderList* current = FOwnerStatement->CurrentSQL();
    for (auto& owned : pending) {
        // Let go before the token is added, because from Add on it is the chain that answers for
        // it.
        TqpSQLTokenObj* token = owned.release();
        Add(token);
        // Parts created while the token is handled take their position from the cursor of the
        // statement's chain, so that cursor has to be on the new token first.
        if (current && current->CursorObj() && current->CursorObj()->IsValid()) {
            TqpDoubleListBookmark added(this, Tail()->dllnPrev);
            current->GotoBookmark(&added);
        }
        // A placeholder just keeps the place of an empty text and is not parsed.
        if (token->TokenType() != stPlaceHolder)
            ExecuteTokenAdded(this, token);
    }
}

TqpSQLTokenObj* TqpSQLTokenList::CurrentToken() const
{
    // Asked for with every token: a cursor on one of the list's tokens is
    // read directly; anything else is CurrentItem's to refuse.
    if (CursorIsValid() && FCursorObj->OwnerList() == this) {
        TdllNode* at = FCursorObj->Cursor();
        if (at != Head() && at != Tail())
            return static_cast<TqpSQLTokenObj*>(at->dllnData);
    }
    return static_cast<TqpSQLTokenObj*>(CurrentItem());
}

// Swaps the token under the cursor. Who frees the old one depends on the chain: one that owns its
// tokens does it itself, otherwise it is deleted here.
void TqpSQLTokenList::SetCurrentToken(TqpSQLTokenObj* Value)
{
    QP_CHECK(CursorObj() && CursorObj()->IsValid(), QStringLiteral("Invalid cursor"));
    // Taken before SetCurrentItem overwrites the node. Afterwards the old token may be freed
    // already, so up to the ownership test the pointer is compared and not followed.
    auto* old = static_cast<TqpSQLTokenObj*>(CursorObj()->Cursor()->dllnData);
    SetCurrentItem(Value);
    // A statement chain that owns its tokens has freed the old one already.
    TqpSQLTokenHolderList* current = FOwnerStatement ? FOwnerStatement->CurrentSQL() : nullptr;
    if (old && old != Value && current && DataOwner() == current && !current->OwnsAll())
        delete old;
}

TqpSQLTokenObj* TqpSQLTokenList::LastToken() const
{
    if (Head() && Head()->dllnNext != Tail())
        return static_cast<TqpSQLTokenObj*>(Tail()->dllnPrev->dllnData);
    return static_cast<TqpSQLTokenObj*>(LastItem());
}

// Each class calls the visitor method for its own type; a subclass without an override is visited
// as its parent.
void TqpSQLTokenList::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLTokenList(this);
}

// Compares by identity, not by text, and goes from the end, where recent tokens are. The cost
// grows with the distance from the end.
TdllNode* TqpSQLTokenList::FindTokenNode(const TqpSQLTokenObj* AToken) const
{
    if (!Head())
        return nullptr;
    for (TdllNode* node = Tail()->dllnPrev; node && node != Head(); node = node->dllnPrev) {
        if (node->dllnData == AToken)
            return node;
    }
    return nullptr;
}

// Moves the cursor as well as answering: true leaves it on the token. A null token or a list
// without a head answers false.
bool TqpSQLTokenList::CursorOntoToken(const TqpSQLTokenObj* AToken)
{
    if (!AToken || !Head())
        return false;
    // A token handed on has almost always just been appended (the list's
    // last one) or is fed again in order (at or right after the cursor): a
    // token stands in one node only, so these are found without a search
    // and without a bookmark.
    const bool cursorValid = CursorIsValid();
    if (cursorValid) {
        TdllNode* head = Head();
        TdllNode* tail = Tail();
        TdllNode* at = FCursorObj->Cursor();
        if (at != head && at != tail) {
            if (at->dllnData == AToken)
                return true;
            TdllNode* next = at->dllnNext;
            // Two cheap places are tried for a token fed again: under the cursor and right behind
            // it. With the cursor on the third of five tokens, the third and fourth are found
            // without a search.
            if (next != tail && next->dllnData == AToken) {
                // The cursor is on an item, so its neighbour is in the list.
                CursorOntoNode(next);
                return true;
            }
        }
        TdllNode* last = tail->dllnPrev;
        if (last != head && last->dllnData == AToken) {
            CursorOntoNode(last);
            return true;
        }
    }
    return CursorOntoTokenFromEnd(AToken, cursorValid);
}

// Expects a list that has its head and tail. The answer is false when the walk reaches the head,
// which means the token is not in this list.
bool TqpSQLTokenList::CursorOntoTokenFromEnd(const TqpSQLTokenObj* AToken, bool ACursorValid)
{
    // The token is searched from the end, where it is almost always found a
    // few tokens back (a token fed again): the cursor steps back there from
    // the last token. Farther back a bookmark takes it there at once.
    constexpr int kStepsBack = 16;
    int steps = 0;
    TdllNode* node = Tail()->dllnPrev;
    while (node && node != Head() && node->dllnData != AToken) {
        node = node->dllnPrev;
        ++steps;
    }
    if (!node || node == Head())
        return false;
    // For the third token from the end steps is 2: Last, then Previous twice. At 17 steps or more,
    // or without a valid cursor to step with, the bookmark is used.
    if (steps <= kStepsBack && ACursorValid) {
        FCursorObj->Last();
        for (int i = 0; i < steps; ++i)
            FCursorObj->Previous();
        return true;
    }
    TqpDoubleListBookmark at(this, node);
    GotoBookmark(&at);
    return true;
}

// The base just puts the cursor on the token and raises when it is not in the list.
// TqpSQLStatementPart adds its state checks around this call.
void TqpSQLTokenList::ExecuteTokenAdded(void*, TqpSQLTokenObj* AToken)
{
    if (!CursorOntoToken(AToken)) [[unlikely]]
        TokenNotInList();
}

void TqpSQLTokenList::TokenNotInList() const
{
    throw EqpSQLParserException(
        QStringLiteral("Token beeing added is not part of the current statement part. Class: %1")
            .arg(ClassName()));
}

std::unique_ptr<TqpDoubleListBookmark> TqpSQLTokenList::GetBookmark()
{
    return GetTokenBookmark();
}

// Needs a cursor object, as its position is what the bookmark stores.
std::unique_ptr<TqpSQLTokenListBookmark> TqpSQLTokenList::GetTokenBookmark()
{
    return std::make_unique<TqpSQLTokenListBookmark>(this, CursorObj()->Cursor());
}

// Search compares names through this method, so a list that does not override it can match only a
// token whose cleaned text is empty.
QString TqpSQLTokenList::GetFieldName() const
{
    return QString();
}

// Despite its name this is more than a query: on success the cursor stands on the token, and
// DoTokenAdded relies on that.
bool TqpSQLTokenList::LocateToken(const TqpSQLTokenObj* AToken)
{
    return CursorOntoToken(AToken);
}

// ---------------------------------------------------------------------------
// TqpSQLTokenHolderList

TqpSQLTokenHolderList::TqpSQLTokenHolderList(TqpTokenChainStatement* AOwnerStatement)
    : TqpSQLTokenList(AOwnerStatement)
{
}

// A holder of this kind adds its tokens to the mirrored chain and leaves the decision about
// freeing them to the data owner. Sub-statements use it.
TqpSQLTokenHolderList::TqpSQLTokenHolderList(TqpTokenChainStatement* AOwnerStatement,
                                             TqpSQLTokenList* AMirroredList)
    : TqpSQLTokenList(AOwnerStatement, AMirroredList)
{
}

// The contents go here and not just in the base destructor, because by then the object is no
// longer of this class and its ItemNotify, which frees owned tokens, would not be reached.
TqpSQLTokenHolderList::~TqpSQLTokenHolderList()
{
    DestroyContents();
}

// Leaves the cursor on the new token. Parts made next take their place from it, so adding without
// the move would start them at an older token.
void TqpSQLTokenHolderList::AddToken(TqpSQLTokenObj* AToken)
{
    Add(AToken);
    Last();
}

// The local pointer lets go only after the list has taken the token. The caller gets a borrowed
// pointer: a list that owns its tokens frees it when it leaves.
TqpSQLTokenObj* TqpSQLTokenHolderList::NewToken()
{
    auto token = std::make_unique<TqpSQLTokenObj>();
    AddToken(token.get());
    return token.release();
}

void TqpSQLTokenHolderList::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLTokenHolderList(this);
}

void TqpSQLTokenHolderList::ItemNotify(void* Item, TqpItemNotification ChangeKind)
{
    // A mirror hands the notification to its data owner, which decides.
    if (!IsDataOwner()) {
        TqpSQLTokenList::ItemNotify(Item, ChangeKind);
        return;
    }
    // In an owning chain, taking a token out also deletes it. Whoever needs it afterwards has to
    // switch ownership off first, as SetAsString does with its holder.
    if (ChangeKind == TqpItemNotification::inLeft && FOwnsAll)
        delete static_cast<TqpSQLTokenObj*>(Item);
}

// ---------------------------------------------------------------------------
// TqpListOfSQLTokenLists

TqpListOfSQLTokenLists::TqpListOfSQLTokenLists() = default;

TqpListOfSQLTokenLists::~TqpListOfSQLTokenLists()
{
    DestroyContents();
}

// Joins the lists without any separator. It walks with the collection's own cursor, so a position
// held before the call is lost.
QString TqpListOfSQLTokenLists::AsString()
{
    QString s;
    First();
    while (!Eof()) {
        if (TqpSQLTokenList* list = CurrentList())
            s += list->AsString();
        Next();
    }
    return s;
}

TqpSQLTokenList* TqpListOfSQLTokenLists::CurrentList() const
{
    return static_cast<TqpSQLTokenList*>(CurrentItem());
}

TqpSQLTokenList* TqpListOfSQLTokenLists::LastList() const
{
    return static_cast<TqpSQLTokenList*>(LastItem());
}

void TqpListOfSQLTokenLists::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitListOfSQLTokenLists(this);
}

// A collection holds lists, not tokens, so a token passed to it changes nothing.
void TqpListOfSQLTokenLists::ExecuteTokenAdded(void*, TqpSQLTokenObj*) {}

std::unique_ptr<TqpDoubleListBookmark> TqpListOfSQLTokenLists::GetBookmark()
{
    return std::make_unique<TqpListOfSQLTokenListsBookmark>(this, CursorObj()->Cursor());
}

// Inside a name just carriage returns, line feeds and tabs are dropped; an inner blank stays. A
// name split as A, line feed, B becomes AB, while "MY COL" is left as it is.
QString TqpListOfSQLTokenLists::CleanAndTrim(const QString& Value)
{
    // A name holds no blank or control character: it is its own clean form.
    if (std::none_of(Value.cbegin(), Value.cend(), [](QChar c) { return c.unicode() <= 32; }))
        return Value;
    QString s = Trim(Value);
    s.remove(QLatin1Char('\r'));
    s.remove(QLatin1Char('\n'));
    s.remove(QLatin1Char('\t'));
    return s;
}

// Finds the first list whose field name equals the token's text without regard to case, and
// answers its position and the list itself. With SameToken the list must also contain that very
// token object. The cursors of the collection and of the lists visited are moved.
int TqpListOfSQLTokenLists::Search(const TqpSQLTokenObj* Token, bool SameToken, TqpSQLTokenList** Found)
{
    *Found = nullptr;
    if (!Token)
        return -1;
    // Made once for the whole search. It is the token as written, with its quotes or a parameter's
    // colon.
    const QString wanted = AnsiUpperCase(CleanAndTrim(Token->TokenAsString()));
    // Whether a name's upper case is wanted; an ASCII name is compared
    // letter by letter without making its upper case.
    auto isWanted = [&wanted](const QString& clean) {
        const qsizetype n = clean.size();
        const QChar* d = clean.constData();
        for (qsizetype i = 0; i < n; ++i)
            if (d[i].unicode() >= 128)
                return AnsiUpperCase(clean) == wanted;
        // Comparing lengths is valid here because the name is pure ASCII by now, and such a name
        // keeps its length in upper case.
        if (n != wanted.size())
            return false;
        const QChar* w = wanted.constData();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = d[i].unicode();
            if (char16_t(c >= u'a' && c <= u'z' ? c - 32 : c) != w[i].unicode())
                return false;
        }
        return true;
    };
    int index = 0;
    First();
    while (!Eof()) {
        TqpSQLTokenList* list = CurrentList();
        if (list) {
            const bool sameName = isWanted(CleanAndTrim(list->GetFieldName()));
            list->First();
            while (!list->Eof()) {
                const TqpSQLTokenObj* token = list->CurrentToken();
                // The name is the same for all tokens of a list, so without SameToken the first
                // token settles a match and with it the walk goes on until the object turns up.
                // The test sits inside the token loop, so a list without tokens does not match.
                if ((!SameToken || token == Token) && sameName) {
                    *Found = list;
                    return index;
                }
                list->Next();
            }
        }
        Next();
        // Empty places in the collection are counted too, which keeps the answer a position in the
        // collection.
        ++index;
    }
    return -1;
}

int TqpListOfSQLTokenLists::IndexOf(const TqpSQLTokenObj* Token, bool SameToken)
{
    TqpSQLTokenList* found = nullptr;
    return Search(Token, SameToken, &found);
}

// Answers the list that holds the match, not a token, and null when there is none.
TqpSQLTokenList* TqpListOfSQLTokenLists::getToken(const TqpSQLTokenObj* Token, bool SameToken)
{
    TqpSQLTokenList* found = nullptr;
    Search(Token, SameToken, &found);
    return found;
}

void TqpListOfSQLTokenLists::ItemNotify(void* Item, TqpItemNotification ChangeKind)
{
    if (!IsDataOwner()) {
        TqpSharedDoubleList::ItemNotify(Item, ChangeKind);
        return;
    }
    // The collections of a statement are made with FOwnsLists off, so removing a field or table
    // from them leaves the list itself alive.
    if (ChangeKind == TqpItemNotification::inLeft && FOwnsLists)
        delete static_cast<TqpSQLTokenList*>(Item);
}

// ---------------------------------------------------------------------------
// Class references

TqpSQLStatementClassRef::~TqpSQLStatementClassRef() = default;

// Turns a type name of the C++ runtime into the bare class name used in messages: one that reads
// "ns::TName" gives "TName". When demangling fails the raw name is used instead.
QString qp_detail::DemangledName(const char* mangled)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    // The demangler allocates its result with malloc, so it is given back with free, after the
    // text was copied. A null result may be passed as well.
    std::free(demangled);
    const int colons = int(name.lastIndexOf(QLatin1String("::")));
    return colons >= 0 ? name.mid(colons + 2) : name;
}

// An index outside the names is shown as a number: with three names, 1 gives the second name and 5
// gives "5".
QString qp_detail::EnumValueName(int AIndex, std::initializer_list<const char*> ANames)
{
    if (AIndex < 0 || AIndex >= int(ANames.size()))
        return QString::number(AIndex);
    return QString::fromLatin1(ANames.begin()[AIndex]);
}

// ---------------------------------------------------------------------------
// The statement-class registry

namespace {

// Pairs an upper-case first word with the class made for it. Lookups upper-case the word they
// seek, so a symbol stored in mixed case would not be found.
struct RegistryEntry {
    QString Symbol;
    TqpSQLSTatementClass Class = nullptr;
};

// One registry for the process, made on the first registration or lookup.
std::unique_ptr<std::vector<RegistryEntry>>& Registry()
{
    // Callers get the static pointer by reference and must test it: it is null before the first
    // use and again after a reset.
    static std::unique_ptr<std::vector<RegistryEntry>> registry;
    return registry;
}

// The classes a fresh registry starts with, in registration order.
std::vector<RegistryEntry> DefaultStatementClasses()
{
    return {
        {QStringLiteral("SELECT"), qpStatementClass<TqpSelectSQLStatement>()},
        {QStringLiteral("UPDATE"), qpStatementClass<TqpUpdateSQLStatement>()},
        {QStringLiteral("DELETE"), qpStatementClass<TqpDeleteSQLStatement>()},
        {QStringLiteral("INSERT"), qpStatementClass<TqpInsertSQLStatement>()},
    };
}

// Without an application object, or with one that has no user interface, diagnostics may go to the
// error stream. Testing the class by name avoids a dependency on the GUI library.
bool InConsoleMode()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || !app->inherits("QGuiApplication");
}

// "|" too: the scanner reads the concatenation "||" as two of them, and
// the value before it must not end there.
const char* const kOperatorSymbols[] = {"ALL", "AND",  "ANY", "BETWEEN", "EXISTS", "IN", "LIKE", "NOT",
                                        "OR",  "SOME", "+",   "-",       "*",      "/",  "=",    ">",
                                        "<",   ">=",   "<=",  "<>",      "|",      "||"};

// kOperatorSymbols by length, for the lookup of printable ASCII words (all
// of them are upper case already).
constexpr int kLongestOperatorSymbol = 7;
using OperatorSymbolsByLength = std::vector<const char*>[kLongestOperatorSymbol + 1];

// Sorts the symbols into buckets by length, so a word is compared just with those as long as
// itself: bucket 3 holds ALL, AND, ANY and NOT. kLongestOperatorSymbol must cover the longest
// entry, BETWEEN with 7, because the length is used as an index without a check.
const OperatorSymbolsByLength& OperatorSymbols()
{
    // Built once, on first use. An array cannot be returned by value, so the lambda returns the
    // address of a static one.
    static const OperatorSymbolsByLength& symbols = *[] {
        static OperatorSymbolsByLength byLength;
        for (const char* symbol : kOperatorSymbols)
            byLength[std::strlen(symbol)].push_back(symbol);
        return &byLength;
    }();
    return symbols;
}

}  // namespace

// Adds at the end and answers the new position. The same word may be registered more than once;
// the latest entry wins in the lookup.
int TqpAdvancedSQLParser::AddStatementClass(const QString& ATokenSymbol, TqpSQLSTatementClass AStatementClass)
{
    OSTRAK_ASSERT(AStatementClass != nullptr, QStringLiteral("No statement class"));
    auto& registry = Registry();
    if (!registry)
        registry = std::make_unique<std::vector<RegistryEntry>>();
    registry->push_back({ATokenSymbol.toUpper(), AStatementClass});
    return int(registry->size()) - 1;
}

TqpSQLSTatementClass TqpAdvancedSQLParser::GetStatementClassForToken(const QString& ATokenSymbol)
{
    auto& registry = Registry();
    // The default classes go in when a lookup finds the registry absent or empty, not at program
    // start.
    if (!registry || registry->empty()) {
        for (const RegistryEntry& entry : DefaultStatementClasses())
            AddStatementClass(entry.Symbol, entry.Class);
    }
    const QString wanted = ATokenSymbol.toUpper();
    // registry refers to the static pointer itself, so it sees the vector that AddStatementClass
    // may have created just above.
    if (registry) {
        // Read from the back, so a class registered later for SELECT takes precedence over the
        // default one.
        for (auto it = registry->rbegin(); it != registry->rend(); ++it) {
            if (it->Symbol == wanted)
                return it->Class;
        }
    }
    // A word without a class still gets a statement, so callers need no null test.
    return qpStatementClass<TqpUnkownSQLStatement>();
}

// Takes out the newest entry in which both word and class match, so an earlier registration of the
// same word comes back into force.
void TqpAdvancedSQLParser::RemoveStatementClass(const QString& ATokenSymbol,
                                                TqpSQLSTatementClass AStatementClass)
{
    auto& registry = Registry();
    if (!registry)
        return;
    const QString wanted = ATokenSymbol.toUpper();
    for (auto it = registry->rbegin(); it != registry->rend(); ++it) {
        if (it->Symbol == wanted && it->Class == AStatementClass) {
            // The base of a reverse iterator points one element further on; stepping once more
            // before taking it gives the matched element itself.
            registry->erase(std::next(it).base());
            return;
        }
    }
    if (registry->empty())
        registry.reset();
}

// ---------------------------------------------------------------------------
// TqpAdvancedSQLParser

TqpAdvancedSQLParser::TqpAdvancedSQLParser(TComponent* AOwner, bool ParseTokens)
    : TqpBasicSQLParser(AOwner, ParseTokens)
{
}

// The operator list compares through the list's collation; made on the
// first token that is not plain ASCII, since every other token is looked up
// without it (IsTokenOperator) and most parsers never meet such a token.
TStringList& TqpAdvancedSQLParser::OperatorSymbolList() const
{
    if (!FOperatorSymbolList) {
        FOperatorSymbolList = std::make_unique<TStringList>();
        FOperatorSymbolList->SetCaseSensitive(false);
        FOperatorSymbolList->SetDuplicates(dupError);
        // Set while the list is still empty, so that the symbols go in sorted and a symbol listed
        // twice raises.
        FOperatorSymbolList->SetSorted(true);
        for (const char* symbol : kOperatorSymbols)
            FOperatorSymbolList->Add(QString::fromLatin1(symbol));
    }
    return *FOperatorSymbolList;
}

TqpAdvancedSQLParser::~TqpAdvancedSQLParser()
{
    auto& registry = Registry();
    if (registry && !registry->empty()) {
        for (const RegistryEntry& entry : DefaultStatementClasses())
            RemoveStatementClass(entry.Symbol, entry.Class);
    }
    registry.reset();
    // Statements keep a pointer back to the parser, so they are freed here, while the parser is
    // still whole.
    FCurrentStatement.reset();
    FRetiredStatement.reset();
    FOperatorSymbolList.reset();
}

// The statement is made on demand, and its class depends on the token the scanner stands on at
// that moment. A first token that is not a symbol gives TqpNoSQLStatement, which is replaced
// later.
TqpCustomSQLStatement* TqpAdvancedSQLParser::CurrentStatement()
{
    if (!FCurrentStatement)
        FCurrentStatement.reset(GetStatementClass()->Create(this));
    return FCurrentStatement.get();
}

// Frees the statement with its chain; tokens and parts obtained from it must not be used
// afterwards.
void TqpAdvancedSQLParser::Reset()
{
    FCurrentStatement.reset();
    TqpBasicSQLParser::Reset();
}

void TqpAdvancedSQLParser::NotifyStatementComplete()
{
    if (OnStatementComplete)
        OnStatementComplete(this);
}

// Separates "no word seen yet" from "word not known". The first keeps a TqpNoSQLStatement waiting
// for the next token, the second makes it hand over to an unknown statement.
TqpSQLSTatementClass TqpAdvancedSQLParser::GetStatementClass() const
{
    if (TokenType() != stSymbol)
        return qpStatementClass<TqpNoSQLStatement>();
    return GetStatementClassForToken(TokenString());
}

bool TqpAdvancedSQLParser::IsTokenOperator(const TqpSQLTokenObj* AToken) const
{
    if (!AToken)
        return false;
    const TqpSQLToken kind = AToken->TokenType();
    // Tokens of other kinds are no operators whatever their text says, so a parameter called IN is
    // not taken for the operator.
    if (kind != stSymbol && kind != stEQ && kind != stOther)
        return false;
    // Printable ASCII words compare without letter case alike under the
    // list's collation, so they are looked up directly; anything else goes
    // through the list.
    const QString& text = AToken->TokenString();
    bool printableAscii = !text.isEmpty();
    for (QChar c : text) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7e) {
            printableAscii = false;
            break;
        }
    }
    if (!printableAscii)
        return OperatorSymbolList().IndexOf(text) >= 0;
    // Room for the longest operator is enough, because a longer word cannot be one: "between" fits
    // its 7 places and is looked up in bucket 7, while an eight-letter word makes AsciiUpper
    // answer -1.
    char word[kLongestOperatorSymbol];
    const int length = qp_words::AsciiUpper(text, word, int(sizeof word));
    if (length < 0)
        return false;
    for (const char* symbol : OperatorSymbols()[length]) {
        if (std::memcmp(symbol, word, size_t(length)) == 0)
            return true;
    }
    return false;
}

void TqpAdvancedSQLParser::NotifyTokenParsed()
{
    // A statement replaced while handling the token is freed once the
    // statement's own call has returned; when that call raised, it is freed
    // at the next token (or with the parser). It holds nothing by then: its
    // tokens and lists went over to its replacement. No cleanup stands in
    // this frame, so a token refused deep inside the statement unwinds
    // through it without stopping.
    FRetiredStatement.reset();
    CurrentStatement()->DoTokenParsed();
    FRetiredStatement.reset();
    // Comes last, so that by now the statement has taken in the token.
    TqpBasicSQLParser::NotifyTokenParsed();
}

// Takes ownership of the replacement. It is called from a method of the old statement, which is
// therefore parked and not destroyed: assigning over it would free the object whose call is still
// running.
void TqpAdvancedSQLParser::HandOverStatement(TqpCustomSQLStatement* AReplacement)
{
    std::unique_ptr<TqpCustomSQLStatement> replacement(AReplacement);
    FRetiredStatement = std::move(FCurrentStatement);
    FCurrentStatement = std::move(replacement);
}

// ---------------------------------------------------------------------------
// TqpCustomSQLStatement

namespace {

// The collections merely refer to lists that belong to others, so leaving one must not delete a
// list.
std::unique_ptr<TqpListOfSQLTokenLists> NewCollection()
{
    auto list = std::make_unique<TqpListOfSQLTokenLists>();
    list->SetOwnsLists(false);
    return list;
}

// The chain owns its tokens: whatever is removed from it or still in it at the end is deleted.
std::unique_ptr<TqpSQLTokenHolderList> NewChain(TqpCustomSQLStatement* owner)
{
    auto list = std::make_unique<TqpSQLTokenHolderList>(owner);
    list->SetOwnsAll(true);
    return list;
}

}  // namespace

// A top-level statement has two chains of its own: the current one, which can be edited, and the
// original one, which keeps the tokens as read.
TqpCustomSQLStatement::TqpCustomSQLStatement(TqpAdvancedSQLParser* AOwner)
    : FAllFieldReferences(NewCollection()),
      FAllFields(NewCollection()),
      FAllTables(NewCollection()),
      FCurrentSQL(NewChain(this)),
      FOriginalSQL(NewChain(this)),
      FOwnerParser(AOwner)
{
}

// Takes over everything a TqpNoSQLStatement has gathered, so that tokens read before the first
// symbol stay part of the text. The lists move as they are, without copying a token.
TqpCustomSQLStatement::TqpCustomSQLStatement(TqpAdvancedSQLParser* AOwner, TqpNoSQLStatement* AStatement)
    : FOwnerParser(AOwner)
{
    OSTRAK_ASSERT(AStatement != nullptr && AStatement->FCurrentSQL != nullptr,
                  QStringLiteral("No statement to take over"));
    TqpCustomSQLStatement* from = AStatement;
    FAllFieldReferences.reset(from->FAllFieldReferences.get());
    FAllFields.reset(from->FAllFields.get());
    FAllTables.reset(from->FAllTables.get());
    FCurrentSQL.reset(from->FCurrentSQL.get());
    // The records of tokens as read are not carried over, so they have to be written into the
    // original chain before that chain changes hands. Otherwise the tokens read so far would be
    // missing from it.
    from->RecordOriginal();
    FOriginalSQL.reset(from->FOriginalSQL.get());
    FOriginalInUse = from->FOriginalInUse;
    FCurrentToken = from->FCurrentToken;
    // Makes the source let go, which leaves each list with one owner; without it the source's
    // destructor would free the lists now held here.
    from->ReleaseOwnedItems();
    // The chains still name the source as their statement, and that one is freed soon after the
    // handover.
    FCurrentSQL->SetOwner(this);
    FOriginalSQL->SetOwner(this);
}

// A sub-statement has collections of its own but no chain of its own: both lists are views of the
// owner's current chain, so its tokens appear in the owner's text as well.
TqpCustomSQLStatement::TqpCustomSQLStatement(TqpCustomSQLStatement* AOwnerStatement)
    : FAllFieldReferences(NewCollection()), FAllFields(NewCollection()), FAllTables(NewCollection())
{
    OSTRAK_ASSERT(AOwnerStatement != nullptr && AOwnerStatement->CurrentSQL() != nullptr,
                  QStringLiteral("Sub-statement without owning statement"));
    // Set before the two lists are made, since CheckMirrored reaches the owner's chain through it.
    FOwnerStm = AOwnerStatement;
    FOwnerParser = AOwnerStatement->FOwnerParser;
    FCurrentSQL = std::make_unique<TqpSQLTokenHolderList>(this, AOwnerStatement->CurrentSQL());
    FOriginalSQL = std::make_unique<TqpSQLTokenHolderList>(this, AOwnerStatement->CurrentSQL());
}

// One buffer for each thread, kept for its capacity alone. It saves each new statement from
// growing a vector from nothing.
std::vector<TqpCustomSQLStatement::TqpReadToken>& TqpCustomSQLStatement::SpareReadTokens()
{
    static thread_local std::vector<TqpReadToken> spare;
    return spare;
}

// The swap leaves the spare empty, so two statements alive at once in a thread do not share the
// buffer.
std::vector<TqpCustomSQLStatement::TqpReadToken> TqpCustomSQLStatement::TakeSpareReadTokens()
{
    std::vector<TqpReadToken> taken;
    taken.swap(SpareReadTokens());
    return taken;
}

TqpCustomSQLStatement::~TqpCustomSQLStatement()
{
    // The stack holds borrowed pointers; clearing it frees no part.
    FStatementPartStack.clear();
    // The record of the tokens as read keeps its room for the next
    // statement the thread reads.
    FUnrecordedOriginal.clear();
    // Just the larger buffer is kept: with 256 places here and 64 in the spare they are swapped,
    // the other way round nothing happens and this one goes with the statement.
    if (FUnrecordedOriginal.capacity() > SpareReadTokens().capacity())
        FUnrecordedOriginal.swap(SpareReadTokens());
    // A list whose chain went away before it (a sub-statement outliving its
    // owner) has nothing left to clear.
    for (TqpSharedDoubleList* list : {static_cast<TqpSharedDoubleList*>(FAllFieldReferences.get()),
                                      static_cast<TqpSharedDoubleList*>(FAllFields.get()),
                                      static_cast<TqpSharedDoubleList*>(FAllTables.get()),
                                      static_cast<TqpSharedDoubleList*>(FCurrentSQL.get()),
                                      static_cast<TqpSharedDoubleList*>(FOriginalSQL.get())}) {
        if (list && list->Head())
            list->Clear();
    }
}

// Asking for the original chain changes how tokens are recorded. After five tokens the call turns
// five light records into tokens and sets FOriginalInUse, and from the sixth on DoTokenParsed
// appends to the chain directly. Most of the cost is thus put off until the chain is wanted.
TqpSQLTokenHolderList* TqpCustomSQLStatement::OriginalSQL() const
{
    RecordOriginal();
    FOriginalInUse = true;
    return FOriginalSQL.get();
}

// Appends the waiting records in reading order and empties them, so a second call adds nothing
// twice. It may run several times in one parse; later records then follow the earlier ones.
void TqpCustomSQLStatement::RecordOriginal() const
{
    if (FUnrecordedOriginal.empty())
        return;
    if (FOriginalSQL) {
        for (const TqpReadToken& read : FUnrecordedOriginal) {
            auto token = std::make_unique<TqpSQLTokenObj>();
            token->SetTokenInfo(read.Text, read.Type, read.Quoted, read.StartQuote, read.EndQuote);
            FOriginalSQL->AddToken(token.release());
        }
    }
    FUnrecordedOriginal.clear();
}

// Releases without deleting. Afterwards this statement has no chain, and AsString gives an empty
// result.
void TqpCustomSQLStatement::ReleaseOwnedItems()
{
    FCurrentToken = nullptr;
    // Another statement holds these now.
    (void)FAllFieldReferences.release();
    (void)FAllFields.release();
    (void)FAllTables.release();
    (void)FCurrentSQL.release();
    (void)FOriginalSQL.release();
}

TqpSQLStatementPart* TqpCustomSQLStatement::TopStatementPart() const
{
    return FStatementPartStack.empty() ? nullptr : FStatementPartStack.back();
}

void TqpCustomSQLStatement::StatementStateChanged() {}

void TqpCustomSQLStatement::StatementStateChanging() {}

void TqpCustomSQLStatement::DoStatementComplete()
{
    if (FOwnerParser)
        FOwnerParser->NotifyStatementComplete();
}

QString TqpCustomSQLStatement::AsString() const
{
    return FCurrentSQL ? FCurrentSQL->AsString() : QString();
}

// A semicolon arrives as a token of kind stOther, so it is recognised by its text; the other two
// ends have kinds of their own. Null is no end.
bool TqpCustomSQLStatement::IsStatementEndToken(const TqpSQLTokenObj* AToken) const
{
    if (!AToken)
        return false;
    switch (AToken->TokenType()) {
        case stOther:
            return AToken->TokenString() == QLatin1String(";");
        case stSubStatementEnd:
            OSTRAK_ASSERT(FOwnerStm != nullptr,
                          QStringLiteral("End of a sub-statement in a statement not owned"));
            return true;
        case stEnd:
            return true;
        default:
            return false;
    }
}

// Reached once the status code is not 0: the token is in the chain already and is kept there, but
// no longer parsed. The text stays complete after an error.
void TqpCustomSQLStatement::ProcessTokenInErrorState(void*, TqpSQLTokenObj*) {}

void TqpCustomSQLStatement::ProcessStatementToken(void*, TqpSQLTokenObj*) {}

// Writes the part concerned, the stack and the original text to the error stream before a stack
// check fails. In a program with a user interface it does nothing.
void TqpCustomSQLStatement::ReportPartStack(TqpSQLStatementPart* APart) const
{
    if (!InConsoleMode())
        return;
    QString out = QStringLiteral("RemovedPart\n");
    out += APart ? APart->ClassName() + QStringLiteral(": ") + APart->AsString() : QStringLiteral("nil");
    out += QStringLiteral("\nStmStackList\n");
    for (size_t i = 0; i < FStatementPartStack.size(); ++i) {
        TqpSQLStatementPart* part = FStatementPartStack[i];
        out += QStringLiteral("%1 -> %2: %3\n").arg(i).arg(part->ClassName(), part->AsString());
    }
    // Not fetched through OriginalSQL(), which would set FOriginalInUse and so change the
    // recording because of a mere report.
    RecordOriginal();
    out += (FOriginalSQL ? FOriginalSQL->AsString() : QString()) + QLatin1Char('\n');
    std::fputs(out.toLocal8Bit().constData(), stderr);
}

// Takes a finished part off the stack. Outside a closing clause the part has to be on top, since
// an inner part left open there means that starts and ends do not match.
void TqpCustomSQLStatement::PartParseFinished(TqpSQLStatementPart* APart)
{
    if (FStatementPartStack.empty()) {
        ReportPartStack(APart);
        OSTRAK_ASSERT(false, QStringLiteral("Statement part stack is empty"));
    }
    // While a clause closes, parts started after APart and still open lie
    // inside it (an unclosed parenthesis before the next clause or the end
    // of the text): they end where they stand, innermost first, before
    // APart does. So do parts left open by a close that a refused token cut
    // short. A part whose end raises leaves the stack all the same, so that
    // the next token finds it in order.
    while ((FClosingClause || FCloseCutShort) && FStatementPartStack.back() != APart &&
           std::find(FStatementPartStack.begin(), FStatementPartStack.end(), APart) !=
               FStatementPartStack.end()) {
        // With the stack at clause, item, parenthesis and the clause closing, the parenthesis ends
        // first, then the item, and the clause is popped after the loop.
        TqpSQLStatementPart* inner = FStatementPartStack.back();
        try {
            inner->SetParseComplete(true);
        } catch (...) {
            if (!FStatementPartStack.empty() && FStatementPartStack.back() == inner)
                FStatementPartStack.pop_back();
            throw;
        }
        // A part normally takes itself off, because SetParseComplete leads back into this method.
        // One already marked complete returns at once and stays, so it is popped here; otherwise
        // the loop would not end.
        if (!FStatementPartStack.empty() && FStatementPartStack.back() == inner)
            FStatementPartStack.pop_back();
    }
    if (FStatementPartStack.back() != APart) {
        ReportPartStack(APart);
        OSTRAK_ASSERT(false, QStringLiteral("Statement part finished is not on top of the part stack"));
    }
    FStatementPartStack.pop_back();
}

void TqpCustomSQLStatement::PartParseStarted(TqpSQLStatementPart* APart)
{
    QP_CHECK(TopStatementPart() != APart, QStringLiteral("Statement part is on the part stack already"));
    // Checked before the push, so a part refused for its depth does not enter the stack.
    CheckNestingDepth();
    FStatementPartStack.push_back(APart);
}

// Ends a part in front of the newest token while letting PartParseFinished close the parts still
// open inside it. The flag is saved and restored rather than cleared, because one closing clause
// can lie within another.
void TqpCustomSQLStatement::CompleteClosingInner(TqpSQLStatementPart* APart)
{
    const bool saved = FClosingClause;
    FClosingClause = true;
    try {
        APart->CompleteParseAtPreviousToken();
    } catch (...) {
        FClosingClause = saved;
        // Remembers that inner parts may still be open, so that a later end can close them
        // although no clause is closing then.
        FCloseCutShort = true;
        throw;
    }
    FClosingClause = saved;
}

// Lets a caller ask before it goes deeper, without the exception and status change of
// CheckNestingDepth. Each statement counts as one level plus its open parts: a sub-statement with
// 3 parts inside a statement with 2 gives 4 + 3 = 7.
bool TqpCustomSQLStatement::HasNestingRoom(int ALevels) const
{
    size_t depth = 0;
    for (const TqpCustomSQLStatement* stm = this; stm; stm = stm->FOwnerStm)
        depth += stm->FStatementPartStack.size() + 1;
    return depth + size_t(ALevels) < size_t(kqpMaxNestingDepth);
}

void TqpCustomSQLStatement::CheckNestingDepth()
{
    size_t depth = 0;
    for (const TqpCustomSQLStatement* stm = this; stm; stm = stm->FOwnerStm)
        depth += stm->FStatementPartStack.size() + 1;
    // Reaching the limit is already too deep: the depth before the new part has to be below it.
    if (depth < size_t(kqpMaxNestingDepth))
        return;
    TqpCustomSQLStatement* top = this;
    for (TqpCustomSQLStatement* stm = this; stm; stm = stm->FOwnerStm) {
        // All levels out to the outermost get the code, so no statement on the way goes on parsing
        // with the tokens that follow. top ends as the outermost statement, whose chain holds the
        // tokens.
        stm->SetStatusCode(kqpStatusNestingTooDeep);
        top = stm;
    }
    // The parts in parse end here: the rest of the text is recorded after a
    // placeholder, outside them, so that it costs them nothing.
    if (top->FCurrentSQL && top->FCurrentSQL->IsDataOwner())
        top->FCurrentSQL->CloseOpenMirrors(TqpSQLTokenObj::CreatePlaceHolder().release());
    throw EqpSQLNestingTooDeep(
        QStringLiteral("Statement nests deeper than %1 levels").arg(kqpMaxNestingDepth));
}

// Drops a part without finishing it, for parts that are freed or start over. It need not be on
// top, and a part that is not stacked is ignored.
void TqpCustomSQLStatement::LeavePartStack(TqpSQLStatementPart* APart)
{
    for (auto it = FStatementPartStack.rbegin(); it != FStatementPartStack.rend(); ++it) {
        if (*it == APart) {
            FStatementPartStack.erase(std::next(it).base());
            return;
        }
    }
}

void TqpCustomSQLStatement::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitCustomSQLStatement(this);
}

// The text may end here only if every open part allows it; one unfinished part is enough to
// refuse. With no part open the answer is true.
bool TqpCustomSQLStatement::CanParseEnd() const
{
    for (auto it = FStatementPartStack.rbegin(); it != FStatementPartStack.rend(); ++it) {
        if (!(*it)->CanParseEnd())
            return false;
    }
    return true;
}

void TqpCustomSQLStatement::Clear()
{
    // Dropped together with the lists; otherwise the next call of OriginalSQL would bring the old
    // tokens back.
    FUnrecordedOriginal.clear();
    for (TqpSharedDoubleList* list : {static_cast<TqpSharedDoubleList*>(FAllFieldReferences.get()),
                                      static_cast<TqpSharedDoubleList*>(FAllFields.get()),
                                      static_cast<TqpSharedDoubleList*>(FAllTables.get()),
                                      static_cast<TqpSharedDoubleList*>(FCurrentSQL.get()),
                                      static_cast<TqpSharedDoubleList*>(FOriginalSQL.get())}) {
        if (list)
            list->Clear();
    }
}

void TqpCustomSQLStatement::DoTokenAdded(void* Sender, TqpSQLTokenObj* AToken)
{
    // The call also moves the chain's cursor onto the token, and parts created while it is
    // processed depend on that position.
    if (!FCurrentSQL || !FCurrentSQL->LocateToken(AToken))
        throw Exception(QStringLiteral("Token added not found from CurrentSQL"));
    FCurrentToken = AToken;
    if (FStatusCode == 0)
        ProcessStatementToken(Sender, AToken);
    else
        ProcessTokenInErrorState(Sender, AToken);
}

// The entry for each token read: append it to the current chain, fill it, record it as read, then
// process it. Recording comes before processing, so even a refused token is in the original text,
// and so is the symbol at which TqpNoSQLStatement hands over.
void TqpCustomSQLStatement::DoTokenParsed()
{
    QP_CHECK(FOwnerParser != nullptr, QStringLiteral("Statement without parser"));
    TqpSQLTokenObj* token = FCurrentSQL->NewToken();
    token->AssignTokenInfo(FOwnerParser);
    if (FOriginalInUse) {
        // A separate token object, so that later edits of the current chain do not alter the
        // original.
        FOriginalSQL->NewToken()->SetTokenInfo(token->TokenString(), token->TokenType(), token->TokenQuoted(),
                                               token->StartQuote(), token->EndQuote());
    } else {
        // No capacity means that nothing has been recorded yet, which makes this the moment to
        // take the thread's spare buffer.
        if (FUnrecordedOriginal.capacity() == 0)
            FUnrecordedOriginal = TakeSpareReadTokens();
        FUnrecordedOriginal.push_back({token->TokenString(), token->TokenType(), token->TokenQuoted(),
                                       token->StartQuote(), token->EndQuote()});
    }
    FCurrentToken = token;
    DoTokenAdded(this, token);
}

// Applies op to one collection of this statement and of each statement around it, from the inside
// out. A null from pick skips that level but not those further out.
template <typename Pick, typename Op>
void TqpCustomSQLStatement::ForEachLevel(Pick pick, Op op)
{
    for (TqpCustomSQLStatement* stm = this; stm; stm = stm->FOwnerStm) {
        if (TqpListOfSQLTokenLists* list = pick(stm))
            op(list);
    }
}

// A field found in a subquery enters the collection of the subquery and of each statement
// enclosing it, so the outermost statement knows the fields of all levels. References and tables
// follow the same way.
void TqpCustomSQLStatement::AddField(TqpSQLTokenList* AList)
{
    ForEachLevel([](TqpCustomSQLStatement* s) { return s->FAllFields.get(); },
                 [AList](TqpListOfSQLTokenLists* l) { l->Add(AList); });
}

void TqpCustomSQLStatement::AddFieldReference(TqpSQLTokenList* AList)
{
    ForEachLevel([](TqpCustomSQLStatement* s) { return s->FAllFieldReferences.get(); },
                 [AList](TqpListOfSQLTokenLists* l) { l->Add(AList); });
}

void TqpCustomSQLStatement::AddTable(TqpSQLTokenList* AList)
{
    ForEachLevel([](TqpCustomSQLStatement* s) { return s->FAllTables.get(); },
                 [AList](TqpListOfSQLTokenLists* l) { l->Add(AList); });
}

// A level being freed is skipped, yet the statements around it still drop the entry; they live on
// and would otherwise keep a pointer to a list that is going away.
void TqpCustomSQLStatement::RemoveField(TqpSQLTokenList* AList)
{
    // A statement being freed clears its collections at once at the end.
    ForEachLevel([](TqpCustomSQLStatement* s) { return s->FTearingDown ? nullptr : s->FAllFields.get(); },
                 [AList](TqpListOfSQLTokenLists* l) { l->Remove(AList); });
}

void TqpCustomSQLStatement::RemoveFieldReference(TqpSQLTokenList* AList)
{
    // A statement being freed clears its collections at once at the end.
    // A field reference enters these lists once, when its parse starts, and
    // leaves them before it can start again: each holds it at most once, and
    // as a rule it is the newest entry (a select item that turns out to be a
    // call drops the reference it began with).
    ForEachLevel(
        [](TqpCustomSQLStatement* s) { return s->FTearingDown ? nullptr : s->FAllFieldReferences.get(); },
        [AList](TqpListOfSQLTokenLists* l) { l->RemoveUnique(AList); });
}

void TqpCustomSQLStatement::RemoveTable(TqpSQLTokenList* AList)
{
    // A statement being freed clears its collections at once at the end.
    ForEachLevel([](TqpCustomSQLStatement* s) { return s->FTearingDown ? nullptr : s->FAllTables.get(); },
                 [AList](TqpListOfSQLTokenLists* l) { l->Remove(AList); });
}

// Puts an end token without text behind the current one and processes it like a token read, so the
// sub-statement meets its end in the usual way while the text of the chain does not change.
void TqpCustomSQLStatement::FinishSubStatement()
{
    OSTRAK_ASSERT(FOwnerStm != nullptr, QStringLiteral("Only a sub-statement can be finished"));
    TqpSQLTokenObj* token = TqpSQLTokenObj::CreateSubStatementEnd().release();
    FCurrentToken = token;
    // The owning statement's chain owns the token from here on.
    FCurrentSQL->InsertAfterCurrent(token, true);
    DoTokenAdded(this, token);
}

// Without a parser there is no operator table to ask, and the answer is false.
bool TqpCustomSQLStatement::IsTokenOperator(const TqpSQLTokenObj* AToken) const
{
    return FOwnerParser && FOwnerParser->IsTokenOperator(AToken);
}

// ---------------------------------------------------------------------------
// TqpNoSQLStatement, TqpUnkownSQLStatement

void TqpNoSQLStatement::ProcessStatementToken(void* Sender, TqpSQLTokenObj* AToken)
{
    TqpAdvancedSQLParser* parser = OwnerParser();
    // Fed by hand there is no parser to hand over to: the token stays
    // recorded, as for any token before the first symbol.
    if (!parser || parser->FCurrentStatement.get() != this)
        return;
    TqpSQLSTatementClass cls = parser->GetStatementClass();
    // Still no symbol: the token remains in the chain and this statement goes on waiting.
    if (cls == qpStatementClass<TqpNoSQLStatement>())
        return;
    TqpCustomSQLStatement* statement = cls->CreateFromStatement(parser, this);
    // From here on this object has given its lists away and is merely parked in the parser, so the
    // rest of the method works through the new statement.
    parser->HandOverStatement(statement);
    // Called directly and not through DoTokenAdded: the token is already in the chain taken over,
    // with the cursor on it, and adding it again would double it.
    statement->ProcessStatementToken(Sender, AToken);
}

void TqpNoSQLStatement::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitNoSQLStatement(this);
}

void TqpUnkownSQLStatement::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitUnkownSQLStatement(this);
}

// ---------------------------------------------------------------------------
// EqpSQLInvalidTokenEncountered

namespace {

// Puts the token's text in place of the "%s" that part messages carry. A message without that mark
// is used unchanged, and a null token leaves the place empty.
QString InvalidTokenText(TqpSQLStatementPart* part, TqpSQLTokenObj* token)
{
    QString message = part ? part->InvalidTokenMessage(token)
                           : QStringLiteral(
                                 "Statement part parser \"\" does not accept token \"%s\" in it's "
                                 "current state");
    const int at = int(message.indexOf(QLatin1String("%s")));
    if (at >= 0)
        message.replace(at, 2, token ? token->TokenAsString() : QString());
    return message;
}

}  // namespace

// The message is composed at once, but part and token are kept as pointers, which are usable only
// while the statement still has them.
EqpSQLInvalidTokenEncountered::EqpSQLInvalidTokenEncountered(TqpSQLStatementPart* AStatementPart,
                                                             TqpSQLTokenObj* AToken)
    : EqpSQLParserException(InvalidTokenText(AStatementPart, AToken)),
      FStatementPart(AStatementPart),
      FToken(AToken)
{
}

// ---------------------------------------------------------------------------
// TqpSQLStatementPart

TqpSQLTokenList* TqpSQLStatementPart::CurrentSQLOf(TqpCustomSQLStatement* AOwnerStatement)
{
    // Runs inside the constructors' initialiser lists, so a missing statement raises here before
    // its chain is asked for.
    if (!AOwnerStatement)
        throw Exception(QStringLiteral("Can't create statement part without owner statement"));
    return AOwnerStatement->CurrentSQL();
}

TqpSQLStatementPart::TqpSQLStatementPart(TqpCustomSQLStatement* AOwnerStatement)
    : TqpSQLTokenList(AOwnerStatement, CurrentSQLOf(AOwnerStatement), AroundCursor{}),
      FStatement(AOwnerStatement)
{
    // The mirror covers the statement's current token, as
    // ResetParsePositions leaves it.
}

// The comma expression calls CurrentSQLOf for its null check alone and passes the statement on.
// The mirror is made from the given list, so the start and end positions are set afterwards.
TqpSQLStatementPart::TqpSQLStatementPart(TqpCustomSQLStatement* AOwnerStatement,
                                         TqpSQLTokenList* AMirroredList)
    : TqpSQLTokenList((CurrentSQLOf(AOwnerStatement), AOwnerStatement), AMirroredList),
      FStatement(AOwnerStatement)
{
    ResetParsePositions();
}

TqpSQLStatementPart::~TqpSQLStatementPart()
{
    LeaveStatementStack();
    // A part whose completion failed the stack check is marked complete but
    // still stacked; it must not stay there once freed.
    if (FStatement)
        FStatement->LeavePartStack(this);
}

void TqpSQLStatementPart::RequireOwnerStatement() const
{
    if (!FStatement)
        throw Exception(QStringLiteral("Statement part cannot be editied if owning statement not set"));
}

void TqpSQLStatementPart::LeaveStatementStack()
{
    // A part is normally on the stack just between its start and its completion, so the search is
    // skipped in any other state.
    if (FParseStarted && !FParseComplete && FStatement)
        FStatement->LeavePartStack(this);
}

bool TqpSQLStatementPart::CanParseEnd() const
{
    return true;
}

// Draws the part back to the statement's cursor. FParseStarted is left alone, so a caller that
// wants a fresh start has to clear it as well, as RestartParse does.
void TqpSQLStatementPart::ResetParsePositions()
{
    SetStartPos(FStatement->CurrentSQL(), true);
    SetEndPos(FStatement->CurrentSQL(), false);
    FIsInvalid = false;
    FParseComplete = false;
}

// Fixes the start at the part's last token and puts the part on the stack. The flag comes last:
// when the nesting limit raises in PartParseStarted, the part does not count as started.
void TqpSQLStatementPart::StartParse()
{
    Last();
    SetStartPos(this, true);
    FStatement->PartParseStarted(this);
    FParseStarted = true;
}

void TqpSQLStatementPart::FinishParse()
{
    QP_CHECK(FParseStarted, QStringLiteral("Parse not started"));
    QP_CHECK(!FParseComplete, QStringLiteral("Parse already completed"));
    // Set before the stack is told, so that a further request to complete the part made meanwhile
    // returns at once.
    FParseComplete = true;
    SetEndPos(this, true);
    FStatement->PartParseFinished(this);
}

// Can only complete a part; false and repeated calls do nothing. A part that never began is
// started first, so that its push and its pop stay balanced.
void TqpSQLStatementPart::SetParseComplete(bool Value)
{
    if (!Value || FParseComplete)
        return;
    if (!FParseStarted)
        StartParse();
    FinishParse();
}

// For a part whose end shows only when the following token has arrived. When FROM ends the select
// list it is already the last token, so the cursor steps back one and the part ends before it.
void TqpSQLStatementPart::CompleteParseAtPreviousToken()
{
    Last();
    Previous();
    SetParseComplete(true);
}

// Only %1 is filled in here; "%s" passes through arg untouched and is replaced later by
// InvalidTokenText.
QString TqpSQLStatementPart::InvalidTokenMessage(const TqpSQLTokenObj*) const
{
    return QStringLiteral("Statement part parser \"%1\" does not accept token \"%s\" in it's current state")
        .arg(ClassName());
}

bool TqpSQLStatementPart::IsValidNextToken(const TqpSQLTokenObj*) const
{
    return true;
}

bool TqpSQLStatementPart::IsValidFirstToken(const TqpSQLTokenObj*) const
{
    return true;
}

bool TqpSQLStatementPart::IsTokenValid(const TqpSQLTokenObj* AToken) const
{
    // The same token may be allowed later but not first, so the rule depends on whether the part
    // has started.
    return FParseStarted ? IsValidNextToken(AToken) : IsValidFirstToken(AToken);
}

void TqpSQLStatementPart::CheckTokenValid(TqpSQLTokenObj* AToken)
{
    if (!IsTokenValid(AToken))
        throw EqpSQLInvalidTokenEncountered(this, AToken);
}

const EqpSQLInvalidParseState& TqpSQLStatementPart::Refusal() const
{
    // A part that refuses every token is handed one token after another by
    // a caller that goes on reading: the exception of each class and kind
    // of refusal is made once per thread, and copies of it are raised. The
    // ones made stay where they are while others are added.
    struct Refusal {
        const std::type_info* Type;
        bool Invalid;
        EqpSQLInvalidParseState Exception;
    };
    static thread_local std::deque<Refusal> made;
    // Class and kind of refusal are enough as a key, because the message contains nothing else
    // about the part.
    const std::type_info& type = typeid(*this);
    for (const Refusal& refusal : made) {
        if (refusal.Type == &type && refusal.Invalid == FIsInvalid)
            return refusal.Exception;
    }
    const QString message =
        FIsInvalid
            ? QStringLiteral("Cant \"ExecuteTokeAdded\": stament part inavlid, part parser class: \"%1\"")
                  .arg(ClassName())
            : QStringLiteral(
                  "Cant \"ExecuteTokeAdded\": stament part parse finished, part parser class: \"%1\"")
                  .arg(ClassName());
    made.push_back({&type, FIsInvalid, EqpSQLInvalidParseState(message)});
    return made.back().Exception;
}

// The order matters. A complete or invalid part refuses first, then the token is judged while
// FParseStarted still tells whether it is the first one, and only after that does the part start.
// A refused first token thus leaves the part unstarted.
void TqpSQLStatementPart::ExecuteTokenAdded(void* Sender, TqpSQLTokenObj* AToken)
{
    if (RefusesEveryToken()) [[unlikely]]
        throw Refusal();
    CheckTokenValid(AToken);
    TqpSQLTokenList::ExecuteTokenAdded(Sender, AToken);
    if (!FParseStarted)
        StartParse();
}

// Brings a started part back to its state before the first token and removes its tokens from the
// shared chain. One that was not started is left as it is.
void TqpSQLStatementPart::RestartParse()
{
    if (!FParseStarted)
        return;
    // Has to come before ResetParsePositions, which clears the complete flag that decides whether
    // the stack is searched.
    LeaveStatementStack();
    // The statement's cursor goes to the token in front of the part (its
    // head node), which is where the part stands once its tokens are gone;
    // for a part that had kept no token of its own this is the same place.
    TqpSQLTokenHolderList* current = FStatement->CurrentSQL();
    TqpDoubleListBookmark before(current, Head());
    current->GotoBookmark(&before);
    Clear();
    ResetParsePositions();
    // The next token is judged as a first token again and starts the parse anew.
    FParseStarted = false;
}

// Replaces the text of this part alone: its old tokens leave the chain, then the inherited method
// adds the new ones and has this part parse them. A text the part does not accept raises, and the
// tokens added up to then stay.
void TqpSQLStatementPart::SetAsString(const QString& Value)
{
    RequireOwnerStatement();
    RestartParse();
    First();
    TqpSQLTokenList::SetAsString(Value);
}

void TqpSQLStatementPart::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLStatementPart(this);
}
