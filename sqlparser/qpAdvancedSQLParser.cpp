#include "sqlparser/qpAdvancedSQLParser.h"

#include <vector>

#include "platform/core/SysUtils.h"
#include "sqlparser/qpSQLParserHelperClasses.h"

namespace {

TqpDoubleList* DataOwnerOf(TqpDoubleList* list)
{
    if (auto* shared = dynamic_cast<TqpSharedDoubleList*>(list))
        return shared->DataOwner();
    return list;
}

}  // namespace

TqpTokenChainStatement::~TqpTokenChainStatement() = default;

// ---------------------------------------------------------------------------
// TqpSQLTokenObj

void TqpSQLTokenObj::AssignTokenInfo(const TqpBasicSQLParser* ASQLParser)
{
    OSTRAK_ASSERT(ASQLParser != nullptr, QStringLiteral("No parser"));
    SetTokenInfo(ASQLParser->TokenString(), ASQLParser->TokenType(), ASQLParser->TokenQuoted(),
                 ASQLParser->StartQuote(), ASQLParser->EndQuote());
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

std::unique_ptr<TqpSQLTokenObj> TqpSQLTokenObj::CreatePlaceHolder()
{
    auto token = std::make_unique<TqpSQLTokenObj>();
    token->SetTokenInfo(QString(), stPlaceHolder, false, QChar(0), QChar(0));
    return token;
}

std::unique_ptr<TqpSQLTokenObj> TqpSQLTokenObj::CreateSubStatementEnd()
{
    auto token = std::make_unique<TqpSQLTokenObj>();
    token->SetTokenInfo(QString(), stSubStatementEnd, false, QChar(0), QChar(0));
    return token;
}

QString TqpSQLTokenObj::TokenAsString() const
{
    QString s = FTokenQuoted ? FStartQuote + FTokenString + FEndQuote : FTokenString;
    if (FTokenType == stParameter)
        s.prepend(QLatin1Char(':'));
    return s;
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

TqpSQLTokenList* TqpSQLTokenList::CheckMirrored(TqpTokenChainStatement* AOwnerStatement,
                                                TqpSQLTokenList* AMirroredList)
{
    auto ownerOf = [](TqpSQLTokenList* list) -> TqpDoubleList* { return list ? DataOwnerOf(list) : nullptr; };
    bool ok = false;
    if (AOwnerStatement && AMirroredList) {
        TqpDoubleList* owner = DataOwnerOf(AMirroredList);
        ok = owner && owner == ownerOf(AOwnerStatement->CurrentSQL());
        if (!ok) {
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
    : TqpSharedDoubleList(CheckMirrored(AOwnerStatement, AMirroredList)), FOwnerStatement(AOwnerStatement)
{
    SetStartPos(AMirroredList, true);
}

TqpSQLTokenList::~TqpSQLTokenList()
{
    DestroyContents();
}

QString TqpSQLTokenList::AsString() const
{
    QString s;
    if (!Head())
        return s;
    for (TdllNode* node = Head()->dllnNext; node && node != Tail(); node = node->dllnNext) {
        if (auto* token = static_cast<TqpSQLTokenObj*>(node->dllnData))
            s += token->TokenAsString();
    }
    return s;
}

void TqpSQLTokenList::SetAsString(const QString& Value)
{
    OSTRAK_ASSERT(FOwnerStatement != nullptr, QStringLiteral("Token list without owner statement"));
    CheckHasHead();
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
        holder.SetOwnsAll(false);
        holder.Clear();
    }
    TqpSQLTokenHolderList* current = FOwnerStatement->CurrentSQL();
    for (auto& owned : pending) {
        TqpSQLTokenObj* token = owned.release();
        Add(token);
        if (current && current->CursorObj() && current->CursorObj()->IsValid()) {
            TqpDoubleListBookmark added(this, Tail()->dllnPrev);
            current->GotoBookmark(&added);
        }
        if (token->TokenType() != stPlaceHolder)
            ExecuteTokenAdded(this, token);
    }
}

TqpSQLTokenObj* TqpSQLTokenList::CurrentToken() const
{
    return static_cast<TqpSQLTokenObj*>(CurrentItem());
}

void TqpSQLTokenList::SetCurrentToken(TqpSQLTokenObj* Value)
{
    OSTRAK_ASSERT(CursorObj() && CursorObj()->IsValid(), QStringLiteral("Invalid cursor"));
    auto* old = static_cast<TqpSQLTokenObj*>(CursorObj()->Cursor()->dllnData);
    SetCurrentItem(Value);
    // A statement chain that owns its tokens has freed the old one already.
    TqpSQLTokenHolderList* current = FOwnerStatement ? FOwnerStatement->CurrentSQL() : nullptr;
    if (old && old != Value && current && DataOwner() == current && !current->OwnsAll())
        delete old;
}

TqpSQLTokenObj* TqpSQLTokenList::LastToken() const
{
    return static_cast<TqpSQLTokenObj*>(LastItem());
}

void TqpSQLTokenList::AcceptParserVisitor(TqpParserVisitorBase* Visitor)
{
    qpCheckParserVisitor(Visitor)->VisitSQLTokenList(this);
}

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

void TqpSQLTokenList::ExecuteTokenAdded(void*, TqpSQLTokenObj* AToken)
{
    TdllNode* node = AToken ? FindTokenNode(AToken) : nullptr;
    if (!node)
        throw EqpSQLParserException(
            QStringLiteral("Token beeing added is not part of the current statement part. Class: %1")
                .arg(ClassName()));
    TqpDoubleListBookmark at(this, node);
    GotoBookmark(&at);
}

std::unique_ptr<TqpDoubleListBookmark> TqpSQLTokenList::GetBookmark()
{
    return GetTokenBookmark();
}

std::unique_ptr<TqpSQLTokenListBookmark> TqpSQLTokenList::GetTokenBookmark()
{
    return std::make_unique<TqpSQLTokenListBookmark>(this, CursorObj()->Cursor());
}

QString TqpSQLTokenList::GetFieldName() const
{
    return QString();
}

// ---------------------------------------------------------------------------
// TqpSQLTokenHolderList

TqpSQLTokenHolderList::TqpSQLTokenHolderList(TqpTokenChainStatement* AOwnerStatement)
    : TqpSQLTokenList(AOwnerStatement)
{
}

TqpSQLTokenHolderList::TqpSQLTokenHolderList(TqpTokenChainStatement* AOwnerStatement,
                                             TqpSQLTokenList* AMirroredList)
    : TqpSQLTokenList(AOwnerStatement, AMirroredList)
{
}

TqpSQLTokenHolderList::~TqpSQLTokenHolderList()
{
    DestroyContents();
}

void TqpSQLTokenHolderList::AddToken(TqpSQLTokenObj* AToken)
{
    Add(AToken);
    Last();
}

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

void TqpListOfSQLTokenLists::ExecuteTokenAdded(void*, TqpSQLTokenObj*) {}

std::unique_ptr<TqpDoubleListBookmark> TqpListOfSQLTokenLists::GetBookmark()
{
    return std::make_unique<TqpListOfSQLTokenListsBookmark>(this, CursorObj()->Cursor());
}

QString TqpListOfSQLTokenLists::CleanAndTrim(const QString& Value)
{
    QString s = Trim(Value);
    s.remove(QLatin1Char('\r'));
    s.remove(QLatin1Char('\n'));
    s.remove(QLatin1Char('\t'));
    return s;
}

int TqpListOfSQLTokenLists::Search(const TqpSQLTokenObj* Token, bool SameToken, TqpSQLTokenList** Found)
{
    *Found = nullptr;
    if (!Token)
        return -1;
    const QString wanted = AnsiUpperCase(CleanAndTrim(Token->TokenAsString()));
    int index = 0;
    First();
    while (!Eof()) {
        TqpSQLTokenList* list = CurrentList();
        if (list) {
            const QString name = AnsiUpperCase(CleanAndTrim(list->GetFieldName()));
            list->First();
            while (!list->Eof()) {
                const TqpSQLTokenObj* token = list->CurrentToken();
                if ((!SameToken || token == Token) && name == wanted) {
                    *Found = list;
                    return index;
                }
                list->Next();
            }
        }
        Next();
        ++index;
    }
    return -1;
}

int TqpListOfSQLTokenLists::IndexOf(const TqpSQLTokenObj* Token, bool SameToken)
{
    TqpSQLTokenList* found = nullptr;
    return Search(Token, SameToken, &found);
}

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
    if (ChangeKind == TqpItemNotification::inLeft && FOwnsLists)
        delete static_cast<TqpSQLTokenList*>(Item);
}
