#include "sqlparser/qpLnkList.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

namespace {

const char* const kCantSetPositions = "Can't set the start or end postions";

// Calls the watchers of one node, first pass then second pass, each in chain
// order (newest first). A watcher that has left the node meanwhile (a
// bookmark that moved on) is not called.
void NotifyWatchers(TdllNode* node, TqpListChange kind, TqpNodeRelation relation)
{
    if (!node || node->dllnNotifiers.empty())
        return;
    // The watchers as they stand now: a node has a handful, so the copy
    // lives on the stack unless there are many.
    constexpr size_t kInline = 16;
    TdllNotifyRecord inlineCopy[kInline];
    std::vector<TdllNotifyRecord> heapCopy;
    const size_t count = node->dllnNotifiers.size();
    const TdllNotifyRecord* snapshot = inlineCopy;
    if (count <= kInline) {
        std::copy(node->dllnNotifiers.begin(), node->dllnNotifiers.end(), inlineCopy);
    } else {
        heapCopy = node->dllnNotifiers;
        snapshot = heapCopy.data();
    }
    const unsigned removals = node->dllnRemovals;
    for (TqpNotificationPass pass : {TqpNotificationPass::npFirstPass, TqpNotificationPass::npSecondPass}) {
        for (const TdllNotifyRecord* it = snapshot + count; it-- != snapshot;) {
            if (it->dllNotifyPass != pass)
                continue;
            // Only a watcher that stopped watching during this round is to
            // be passed over; with no record taken out every one is there.
            bool stillWatching = node->dllnRemovals == removals;
            if (!stillWatching) {
                for (const TdllNotifyRecord& r : node->dllnNotifiers) {
                    if (r.dllRequester == it->dllRequester && r.dllNotifyPass == pass) {
                        stillWatching = true;
                        break;
                    }
                }
            }
            if (stillWatching)
                it->dllRequester->ListChangeNotify(node, kind, relation);
        }
    }
}

}  // namespace

// Every node remembers the list whose sentinels its chain hangs between, so
// that a data owner answers "is this node mine?" without walking the chain.
struct TdllOwnedNode : TdllNode {
    TqpSimpleDoubleList* owner = nullptr;
};

namespace {

TqpSimpleDoubleList* OwnerOf(const TdllNode* node)
{
    return static_cast<const TdllOwnedNode*>(node)->owner;
}

TdllNode* NewNode(TqpSimpleDoubleList* owner, void* data)
{
    auto* node = new TdllOwnedNode;
    node->owner = owner;
    node->dllnData = data;
    return node;
}

void FreeNode(TdllNode* node)
{
    delete static_cast<TdllOwnedNode*>(node);
}

TqpSimpleDoubleList* AsBase(TqpDoubleList* list)
{
    return list;
}

}  // namespace

// ---------------------------------------------------------------------------
// TqpListBaseObject

TqpListBaseObject::~TqpListBaseObject() = default;

void TqpListBaseObject::ListChangeNotify(TdllNode*, TqpListChange, TqpNodeRelation) {}

QString TqpListBaseObject::ClassName() const
{
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    const int colons = name.lastIndexOf(QLatin1String("::"));
    return colons >= 0 ? name.mid(colons + 2) : name;
}

// ---------------------------------------------------------------------------
// TqpSimpleDoubleList

TqpSimpleDoubleList::TqpSimpleDoubleList()
{
    InitList();
}

TqpSimpleDoubleList::TqpSimpleDoubleList(NoSentinels) {}

TqpSimpleDoubleList::~TqpSimpleDoubleList()
{
    DestroyContents();
    FreeSentinels();
}

void TqpSimpleDoubleList::InitList()
{
    FHead = NewNode(this, nullptr);
    FTail = NewNode(this, nullptr);
    FHead->dllnNext = FTail;
    FTail->dllnPrev = FHead;
}

void TqpSimpleDoubleList::FreeSentinels()
{
    if (FHead && OwnerOf(FHead) == this) {
        FreeNode(FHead);
        FreeNode(FTail);
    }
    FHead = nullptr;
    FTail = nullptr;
}

void TqpSimpleDoubleList::DestroyContents()
{
    if (m_contentsDestroyed)
        return;
    m_contentsDestroyed = true;
    DoDestroyContents();
}

void TqpSimpleDoubleList::DoDestroyContents()
{
    // Each user takes itself out of the chain when it detaches; one that does
    // not is taken out here, so the loop always ends.
    while (!FDataUserList.empty()) {
        const size_t before = FDataUserList.size();
        TqpListBaseObject* user = FDataUserList.back().dllRequester;
        user->DetachFromList();
        if (FDataUserList.size() == before && FDataUserList.back().dllRequester == user)
            DropLastDataUser();
    }
    Clear();
}

bool TqpSimpleDoubleList::Contains(const TdllNode* Node) const
{
    if (!Node || !FHead || !FTail)
        return false;
    if (Node == FHead || Node == FTail)
        return true;
    if (OwnerOf(FHead) == this)
        return OwnerOf(Node) == this;
    // A stretch of another list's chain: walk in from both ends at once, so
    // that a node near either end (the usual case while a statement grows)
    // is found at once.
    const TdllNode* fwd = FHead;
    const TdllNode* bwd = FTail;
    while (fwd || bwd) {
        if (fwd) {
            fwd = fwd->dllnNext;
            if (fwd == FTail)
                fwd = nullptr;
            else if (fwd == Node)
                return true;
        }
        if (bwd) {
            bwd = bwd->dllnPrev;
            if (bwd == FHead)
                bwd = nullptr;
            else if (bwd == Node)
                return true;
        }
        if (fwd && bwd && (fwd == bwd || fwd->dllnPrev == bwd))
            break;
    }
    return false;
}

void TqpSimpleDoubleList::CheckHasHead() const
{
    if (!FHead)
        throw EqpLinkListError(QStringLiteral("Invalid link list - no head node"));
}

void TqpSimpleDoubleList::AddDataUser(TqpListBaseObject* User, TqpNotificationPass Pass)
{
    OSTRAK_ASSERT(User != this, QStringLiteral("A list can't be a data user of itself"));
    FDataUserList.push_back({User, Pass});
    NoteDataUserSlot(User, FDataUserList.size() - 1);
}

void TqpSimpleDoubleList::NoteDataUserSlot(TqpListBaseObject* User, size_t Index)
{
    TqpListBaseObject::DataUserSlot* free = nullptr;
    for (TqpListBaseObject::DataUserSlot& slot : User->m_dataUserSlots) {
        if (slot.list == this) {
            slot.index = Index;
            return;
        }
        if (!free && !slot.list)
            free = &slot;
    }
    if (free)
        *free = {this, Index};
}

void TqpSimpleDoubleList::ForgetDataUserSlot(TqpListBaseObject* User)
{
    for (TqpListBaseObject::DataUserSlot& slot : User->m_dataUserSlots) {
        if (slot.list == this)
            slot = {};
    }
}

void TqpSimpleDoubleList::TrimDataUserGaps()
{
    while (!FDataUserList.empty() && !FDataUserList.back().dllRequester) {
        FDataUserList.pop_back();
        --m_dataUserGaps;
    }
    if (m_dataUserGaps < 32 || m_dataUserGaps * 2 < FDataUserList.size())
        return;
    // Close the gaps; the users still here learn their new places.
    size_t to = 0;
    for (size_t from = 0; from < FDataUserList.size(); ++from) {
        const TdllNotifyRecord r = FDataUserList[from];
        if (!r.dllRequester)
            continue;
        for (TqpListBaseObject::DataUserSlot& slot : r.dllRequester->m_dataUserSlots) {
            if (slot.list == this && slot.index == from)
                slot.index = to;
        }
        FDataUserList[to++] = r;
    }
    FDataUserList.resize(to);
    m_dataUserGaps = 0;
}

void TqpSimpleDoubleList::DropLastDataUser()
{
    TqpListBaseObject* user = FDataUserList.back().dllRequester;
    FDataUserList.pop_back();
    ForgetDataUserSlot(user);
    TrimDataUserGaps();
}

void TqpSimpleDoubleList::RemoveDataUser(TqpListBaseObject* User)
{
    // The newest record of User goes: its remembered place, else a search.
    size_t index = FDataUserList.size();
    for (const TqpListBaseObject::DataUserSlot& slot : User->m_dataUserSlots) {
        if (slot.list == this && slot.index < FDataUserList.size() &&
            FDataUserList[slot.index].dllRequester == User) {
            index = slot.index;
            break;
        }
    }
    if (index == FDataUserList.size()) {
        for (size_t i = FDataUserList.size(); i-- > 0;) {
            if (FDataUserList[i].dllRequester == User) {
                index = i;
                break;
            }
        }
    }
    if (index == FDataUserList.size())
        return;
    ForgetDataUserSlot(User);
    FDataUserList[index].dllRequester = nullptr;
    ++m_dataUserGaps;
    TrimDataUserGaps();
}

void TqpSimpleDoubleList::AddNodeNotifier(TdllNode* Node, TqpListBaseObject* User, TqpNotificationPass Pass)
{
    if (!Node)
        return;
    Node->dllnNotifiers.push_back({User, Pass});
}

void TqpSimpleDoubleList::RemoveNodeNotifier(TdllNode* Node, TqpListBaseObject* User)
{
    if (!Node)
        return;
    auto& chain = Node->dllnNotifiers;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it->dllRequester == User) {
            chain.erase(std::next(it).base());
            ++Node->dllnRemovals;
            return;
        }
    }
    OSTRAK_ASSERT(false, QStringLiteral("Node notifier not found"));
}

void TqpSimpleDoubleList::ItemNotify(void*, TqpItemNotification) {}

void TqpSimpleDoubleList::NotifyChange(TdllNode* Node, TqpListChange ChangeKind)
{
    if (ChangeKind == TqpListChange::lcCleared) {
        const std::vector<TdllNotifyRecord> snapshot = FDataUserList;
        for (TqpNotificationPass pass :
             {TqpNotificationPass::npFirstPass, TqpNotificationPass::npSecondPass}) {
            for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
                if (!it->dllRequester || it->dllNotifyPass != pass)
                    continue;
                bool stillUser = false;
                for (const TdllNotifyRecord& r : FDataUserList)
                    stillUser = stillUser || r.dllRequester == it->dllRequester;
                if (stillUser)
                    it->dllRequester->ListChangeNotify(nullptr, ChangeKind, TqpNodeRelation::nrSameNode);
            }
        }
        return;
    }
    if (!Node)
        return;
    // The neighbours are read before anyone reacts: a reaction may move a
    // boundary but never relinks the chain.
    TdllNode* next = Node->dllnNext;
    TdllNode* prev = Node->dllnPrev;
    NotifyWatchers(Node, ChangeKind, TqpNodeRelation::nrSameNode);
    NotifyWatchers(next, ChangeKind, TqpNodeRelation::nrFollowsChanged);
    NotifyWatchers(prev, ChangeKind, TqpNodeRelation::nrPrecedesChanged);
}

void TqpSimpleDoubleList::SetHeadNode(TdllNode*)
{
    OSTRAK_ASSERT(false, QStringLiteral("Changing Head node not allowed"));
}

void TqpSimpleDoubleList::SetTailNode(TdllNode*)
{
    OSTRAK_ASSERT(false, QStringLiteral("Changing Tail node not allowed"));
}

void TqpSimpleDoubleList::Clear()
{
    if (!FHead)
        return;
    NotifyChange(nullptr, TqpListChange::lcCleared);
    // Unlink the whole stretch first, so that an owning subclass freeing its
    // items never sees a half-cleared chain.
    TdllNode* node = FHead->dllnNext;
    FHead->dllnNext = FTail;
    FTail->dllnPrev = FHead;
    while (node && node != FTail) {
        TdllNode* next = node->dllnNext;
        void* item = node->dllnData;
        // Everyone was told of the clearing and has left these nodes; a
        // watcher still here would be a fault, so it is let go rather than
        // left pointing at freed memory.
        while (!node->dllnNotifiers.empty()) {
            TqpListBaseObject* watcher = node->dllnNotifiers.back().dllRequester;
            const size_t before = node->dllnNotifiers.size();
            watcher->DetachFromList();
            if (node->dllnNotifiers.size() == before) {
                node->dllnNotifiers.pop_back();
                ++node->dllnRemovals;
            }
        }
        FreeNode(node);
        if (item)
            ItemNotify(item, TqpItemNotification::inLeft);
        node = next;
    }
}

TdllNode* TqpSimpleDoubleList::InsertItemAfter(TdllNode* Node, void* Item)
{
    CheckHasHead();
    if (Node == FTail)
        Node = FTail->dllnPrev;
    OSTRAK_ASSERT(Node && Node->dllnNext, QStringLiteral("Can't insert after a node outside the list"));
    TdllNode* node = NewNode(OwnerOf(Node), Item);
    node->dllnPrev = Node;
    node->dllnNext = Node->dllnNext;
    Node->dllnNext->dllnPrev = node;
    Node->dllnNext = node;
    NotifyChange(node, TqpListChange::lcInserted);
    if (Item)
        ItemNotify(Item, TqpItemNotification::inEntered);
    return node;
}

void TqpSimpleDoubleList::DeleteNode(TdllNode* Node)
{
    if (Node == FHead || Node == FTail || !Node || !Node->dllnPrev || !Node->dllnNext)
        throw EqpLinkListError(QStringLiteral("Can't delete Head or Tail node"));
    Node->dllnPrev->dllnNext = Node->dllnNext;
    Node->dllnNext->dllnPrev = Node->dllnPrev;
    // The node keeps its own links, so a watcher told of the deletion can
    // still step to its former neighbours.
    NotifyChange(Node, TqpListChange::lcDeleted);
    while (!Node->dllnNotifiers.empty()) {
        TqpListBaseObject* watcher = Node->dllnNotifiers.back().dllRequester;
        const size_t before = Node->dllnNotifiers.size();
        watcher->DetachFromList();
        if (Node->dllnNotifiers.size() == before) {
            Node->dllnNotifiers.pop_back();
            ++Node->dllnRemovals;
        }
    }
    void* item = Node->dllnData;
    FreeNode(Node);
    if (item)
        ItemNotify(item, TqpItemNotification::inLeft);
}

void TqpSimpleDoubleList::ReplaceNodeItem(TdllNode* Node, void* Item)
{
    OSTRAK_ASSERT(Node && Node != FHead && Node != FTail,
                  QStringLiteral("Can't set the item of a sentinel node"));
    OSTRAK_ASSERT(Contains(Node), QStringLiteral("Node is not part of the list"));
    if (Node->dllnData == Item)
        return;
    void* old = Node->dllnData;
    Node->dllnData = Item;
    if (old)
        ItemNotify(old, TqpItemNotification::inLeft);
    if (Item)
        ItemNotify(Item, TqpItemNotification::inEntered);
}

// ---------------------------------------------------------------------------
// TqpDoubleList

TqpDoubleList::TqpDoubleList() : TqpSimpleDoubleList()
{
    MakeCursor();
}

TqpDoubleList::TqpDoubleList(NoSentinels tag) : TqpSimpleDoubleList(tag) {}

TqpDoubleList::~TqpDoubleList()
{
    DestroyContents();
}

void TqpDoubleList::DoDestroyContents()
{
    FCursorObj.reset();
    TqpSimpleDoubleList::DoDestroyContents();
}

void TqpDoubleList::MakeCursor()
{
    FCursorObj = std::make_unique<TqpDoubleListBookmark>(this, FHead);
}

void TqpDoubleList::NotifyChange(TdllNode* Node, TqpListChange ChangeKind)
{
    TqpSimpleDoubleList::NotifyChange(Node, ChangeKind);
    switch (ChangeKind) {
        case TqpListChange::lcInserted:
            ++FCount;
            break;
        case TqpListChange::lcDeleted:
            --FCount;
            break;
        case TqpListChange::lcCleared:
            FCount = 0;
            break;
    }
}

void TqpDoubleList::CheckCurrent() const
{
    if (!FCursorObj || !FCursorObj->IsValid() || Bof() || Eof())
        throw EqpLinkListError(
            QStringLiteral("Either Bof or Eof is true - no current item for the operation"));
}

void* TqpDoubleList::CurrentItem() const
{
    CheckCurrent();
    return FCursorObj->Cursor()->dllnData;
}

void TqpDoubleList::SetCurrentItem(void* Value)
{
    OSTRAK_ASSERT(FCursorObj && FCursorObj->IsValid(), QStringLiteral("Invalid cursor"));
    ReplaceNodeItem(FCursorObj->Cursor(), Value);
}

bool TqpDoubleList::IsEmpty() const
{
    return !FHead || FHead->dllnNext == FTail;
}

void TqpDoubleList::Add(void* Item)
{
    CheckHasHead();
    InsertItemAfter(FTail->dllnPrev, Item);
}

void TqpDoubleList::InsertAfterCurrent(void* AItem, bool MoveCursorToNewItem)
{
    CheckHasHead();
    OSTRAK_ASSERT(FCursorObj && FCursorObj->IsValid(), QStringLiteral("Invalid cursor"));
    TdllNode* node = InsertItemAfter(FCursorObj->Cursor(), AItem);
    if (MoveCursorToNewItem)
        FCursorObj->MoveToTrusted(node);
}

void TqpDoubleList::DeleteCurrent()
{
    CheckCurrent();
    DeleteNode(FCursorObj->Cursor());
}

void TqpDoubleList::First()
{
    FCursorObj->First();
}

void TqpDoubleList::Last()
{
    FCursorObj->Last();
}

void TqpDoubleList::Next()
{
    FCursorObj->Next();
}

void TqpDoubleList::Previous()
{
    FCursorObj->Previous();
}

bool TqpDoubleList::Bof() const
{
    return FCursorObj->Bof();
}

bool TqpDoubleList::Eof() const
{
    return FCursorObj->Eof();
}

TdllNode* TqpDoubleList::FirstNodeChecked() const
{
    if (IsEmpty())
        throw EqpLinkListError(QStringLiteral("There is no items in the list"));
    return FHead->dllnNext;
}

TdllNode* TqpDoubleList::LastNodeChecked() const
{
    if (IsEmpty())
        throw EqpLinkListError(QStringLiteral("There is no items in the list"));
    return FTail->dllnPrev;
}

void* TqpDoubleList::FirstItem() const
{
    return FirstNodeChecked()->dllnData;
}

void TqpDoubleList::SetFirstItem(void* Value)
{
    ReplaceNodeItem(FirstNodeChecked(), Value);
}

void* TqpDoubleList::LastItem() const
{
    return LastNodeChecked()->dllnData;
}

void TqpDoubleList::SetLastItem(void* Value)
{
    ReplaceNodeItem(LastNodeChecked(), Value);
}

std::unique_ptr<TqpDoubleListBookmark> TqpDoubleList::GetBookmark()
{
    return std::make_unique<TqpDoubleListBookmark>(this, FCursorObj->Cursor());
}

void TqpDoubleList::GotoBookmark(TqpDoubleListBookmark* ABookmark)
{
    FCursorObj->Syncronize(ABookmark);
}

bool TqpDoubleList::Locate(void* AItem)
{
    CheckHasHead();
    for (TdllNode* node = FHead->dllnNext; node && node != FTail; node = node->dllnNext) {
        if (node->dllnData == AItem) {
            FCursorObj->MoveToTrusted(node);
            return true;
        }
    }
    return false;
}

void TqpDoubleList::Remove(void* Item)
{
    CheckHasHead();
    for (TdllNode* node = FHead->dllnNext; node && node != FTail; node = node->dllnNext) {
        if (node->dllnData == Item) {
            DeleteNode(node);
            return;
        }
    }
}

void TqpDoubleList::Pack()
{
    CheckHasHead();
    TdllNode* node = FHead->dllnNext;
    while (node && node != FTail) {
        TdllNode* next = node->dllnNext;
        if (!node->dllnData)
            DeleteNode(node);
        node = next;
    }
}

void TqpDoubleList::CopyListContest(TqpDoubleList* ACopyList)
{
    Clear();
    if (ACopyList == this)
        return;
    ACopyList->First();
    while (!ACopyList->Eof()) {
        Add(ACopyList->CurrentItem());
        ACopyList->Next();
    }
}

// ---------------------------------------------------------------------------
// TqpSharedDoubleList

TqpSharedDoubleList::TqpSharedDoubleList() : TqpDoubleList()
{
    FDataOwner = this;
    FIsDataOwner = true;
}

TqpSharedDoubleList::TqpSharedDoubleList(TqpDoubleList* AMirroredList) : TqpDoubleList(NoSentinels{})
{
    OSTRAK_ASSERT(AMirroredList != nullptr, QStringLiteral("No list to mirror"));
    FIsDataOwner = false;
    InitList();
    if (TqpSharedDoubleList* shared = AMirroredList->AsShared()) {
        FDataOwner = shared->FDataOwner;
        FStrictStartPos = shared->FStrictStartPos;
        FStrictEndPos = shared->FStrictEndPos;
    } else {
        FDataOwner = AMirroredList;
    }
    if (!FDataOwner || !AMirroredList->FHead)
        throw EqpLinkListError(QStringLiteral("Invalid link list - no head node"));
    AsBase(FDataOwner)->AddDataUser(this, TqpNotificationPass::npFirstPass);
    FHead = AMirroredList->FHead;
    AddNodeNotifier(FHead, this, TqpNotificationPass::npFirstPass);
    FTail = AMirroredList->FTail;
    AddNodeNotifier(FTail, this, TqpNotificationPass::npFirstPass);
    MakeCursor();
    TdllNode* cursor = AMirroredList->FCursorObj ? AMirroredList->FCursorObj->Cursor() : nullptr;
    if (cursor && Contains(cursor))
        FCursorObj->MoveToTrusted(cursor);
}

TqpSharedDoubleList::~TqpSharedDoubleList()
{
    DestroyContents();
}

void TqpSharedDoubleList::DoDestroyContents()
{
    if (!FIsDataOwner)
        LeaveDataOwner();
    TqpDoubleList::DoDestroyContents();
}

void TqpSharedDoubleList::InitList()
{
    if (FIsDataOwner)
        TqpDoubleList::InitList();
    else
        FCount = -1;
}

void TqpSharedDoubleList::LeaveDataOwner()
{
    if (!FDataOwner)
        return;
    while (!FDataUserList.empty()) {
        const size_t before = FDataUserList.size();
        TqpListBaseObject* user = FDataUserList.back().dllRequester;
        user->DetachFromList();
        if (FDataUserList.size() == before && FDataUserList.back().dllRequester == user) {
            DropLastDataUser();
            AsBase(FDataOwner)->RemoveDataUser(user);
        }
    }
    if (FHead)
        RemoveNodeNotifier(FHead, this);
    if (FTail)
        RemoveNodeNotifier(FTail, this);
    FHead = nullptr;
    FTail = nullptr;
    FStrictStartPos = false;
    FStrictEndPos = false;
    AsBase(FDataOwner)->RemoveDataUser(this);
    FDataOwner = nullptr;
}

void TqpSharedDoubleList::DetachFromList()
{
    if (!FIsDataOwner)
        LeaveDataOwner();
}

void TqpSharedDoubleList::Add(void* Item)
{
    const bool saved = FChangeInThisList;
    FChangeInThisList = true;
    try {
        TqpDoubleList::Add(Item);
    } catch (...) {
        FChangeInThisList = saved;
        throw;
    }
    FChangeInThisList = saved;
}

void TqpSharedDoubleList::InsertAfterCurrent(void* AItem, bool MoveCursorToNewItem)
{
    const bool saved = FChangeInThisList;
    FChangeInThisList = true;
    try {
        TqpDoubleList::InsertAfterCurrent(AItem, MoveCursorToNewItem);
    } catch (...) {
        FChangeInThisList = saved;
        throw;
    }
    FChangeInThisList = saved;
}

void TqpSharedDoubleList::Clear()
{
    if (FIsDataOwner) {
        TqpDoubleList::Clear();
        return;
    }
    if (!FHead || !FDataOwner)
        return;
    TdllNode* ownerTail = AsBase(FDataOwner)->FTail;
    while (FHead->dllnNext && FHead->dllnNext != FTail && FHead->dllnNext != ownerTail)
        DeleteNode(FHead->dllnNext);
    OSTRAK_ASSERT(FHead->dllnNext == FTail, QStringLiteral("Mirror boundaries out of order after Clear"));
}

void TqpSharedDoubleList::AddDataUser(TqpListBaseObject* User, TqpNotificationPass Pass)
{
    if (User == FDataOwner)
        throw EqpLinkListError(QStringLiteral("Can't add master list to the data users list"));
    TqpDoubleList::AddDataUser(User, Pass);
    if (!FIsDataOwner && FDataOwner)
        AsBase(FDataOwner)->AddDataUser(User, Pass);
}

void TqpSharedDoubleList::RemoveDataUser(TqpListBaseObject* User)
{
    TqpDoubleList::RemoveDataUser(User);
    if (!FIsDataOwner && FDataOwner)
        AsBase(FDataOwner)->RemoveDataUser(User);
}

void TqpSharedDoubleList::AddNodeNotifier(TdllNode* Node, TqpListBaseObject* User, TqpNotificationPass Pass)
{
    if (FIsDataOwner)
        TqpDoubleList::AddNodeNotifier(Node, User, Pass);
    else if (FDataOwner)
        AsBase(FDataOwner)->AddNodeNotifier(Node, User, Pass);
}

void TqpSharedDoubleList::RemoveNodeNotifier(TdllNode* Node, TqpListBaseObject* User)
{
    if (FIsDataOwner)
        TqpDoubleList::RemoveNodeNotifier(Node, User);
    else if (FDataOwner)
        AsBase(FDataOwner)->RemoveNodeNotifier(Node, User);
}

void TqpSharedDoubleList::ItemNotify(void* Item, TqpItemNotification ChangeKind)
{
    if (FIsDataOwner)
        TqpDoubleList::ItemNotify(Item, ChangeKind);
    else if (FDataOwner)
        AsBase(FDataOwner)->ItemNotify(Item, ChangeKind);
}

void TqpSharedDoubleList::NotifyChange(TdllNode* Node, TqpListChange ChangeKind)
{
    if (FIsDataOwner)
        TqpDoubleList::NotifyChange(Node, ChangeKind);
    else if (FDataOwner)
        AsBase(FDataOwner)->NotifyChange(Node, ChangeKind);
}

void TqpSharedDoubleList::SetHeadNode(TdllNode* Node)
{
    if (FIsDataOwner) {
        TqpDoubleList::SetHeadNode(Node);
        return;
    }
    if (Node == FHead)
        return;
    RemoveNodeNotifier(FHead, this);
    FHead = Node;
    AddNodeNotifier(FHead, this, TqpNotificationPass::npFirstPass);
}

void TqpSharedDoubleList::SetTailNode(TdllNode* Node)
{
    if (FIsDataOwner) {
        TqpDoubleList::SetTailNode(Node);
        return;
    }
    if (Node == FTail)
        return;
    RemoveNodeNotifier(FTail, this);
    FTail = Node;
    AddNodeNotifier(FTail, this, TqpNotificationPass::npFirstPass);
}

void TqpSharedDoubleList::ListChangeNotify(TdllNode* Node, TqpListChange ChangeKind, TqpNodeRelation Relation)
{
    if (FIsDataOwner || !FDataOwner)
        return;
    switch (ChangeKind) {
        case TqpListChange::lcInserted: {
            if (FChangeInThisList || !Node)
                return;
            if (FStrictStartPos && Node == FHead && Relation == TqpNodeRelation::nrPrecedesChanged) {
                TdllNode* added = Node->dllnNext;
                // The new node stays outside only when the mirror held items;
                // it never becomes the head while it is also the tail.
                if (added && added->dllnNext != FTail && added != FTail) {
                    SetHeadNode(added);
                    return;
                }
            }
            if (FStrictEndPos && Node == FTail && Relation == TqpNodeRelation::nrFollowsChanged) {
                TdllNode* added = Node->dllnPrev;
                if (added && added != FHead)
                    SetTailNode(added);
            }
            return;
        }
        case TqpListChange::lcDeleted:
            if (Relation != TqpNodeRelation::nrSameNode || !Node)
                return;
            if (Node == FHead)
                SetHeadNode(Node->dllnPrev);
            if (Node == FTail)
                SetTailNode(Node->dllnNext);
            return;
        case TqpListChange::lcCleared:
            SetHeadNode(AsBase(FDataOwner)->FHead);
            SetTailNode(AsBase(FDataOwner)->FTail);
            return;
    }
}

void TqpSharedDoubleList::CloseOpenMirrors(void* AItem)
{
    if (!FIsDataOwner)
        throw EqpLinkListError(QStringLiteral("Only the data owner can close its mirrors"));
    Add(AItem);
    TdllNode* added = FTail->dllnPrev;
    const std::vector<TdllNotifyRecord> watchers = FTail->dllnNotifiers;
    for (const TdllNotifyRecord& r : watchers) {
        if (r.dllNotifyPass != TqpNotificationPass::npFirstPass)
            continue;
        auto* mirror = r.dllRequester->AsShared();
        if (!mirror || mirror->FIsDataOwner || mirror->FDataOwner != this || mirror->FTail != FTail)
            continue;
        mirror->SetTailNode(added);
        mirror->CursorBackInside();
        mirror->FStrictEndPos = true;
    }
}

void TqpSharedDoubleList::CursorBackInside()
{
    if (FCursorObj && FCursorObj->IsValid() && !Contains(FCursorObj->Cursor()))
        FCursorObj->Reset();
}

void TqpSharedDoubleList::SetStartPos(TqpDoubleList* APositionedList, bool AStrictStartPos)
{
    const auto what = [] { return QString::fromLatin1(kCantSetPositions); };
    if (FIsDataOwner)
        throw EqpLinkListError(QStringLiteral("List is not a mirroring list: %1").arg(what()));
    TqpSharedDoubleList* shared = APositionedList->AsShared();
    const bool sameData = APositionedList == FDataOwner || (shared && shared->FDataOwner == FDataOwner);
    if (!sameData || !FDataOwner)
        throw EqpLinkListError(QStringLiteral("Lists do not share data: %1").arg(what()));
    TqpDoubleListBookmark* cursor = APositionedList->FCursorObj.get();
    OSTRAK_ASSERT(cursor && cursor->IsValid(), QStringLiteral("Invalid cursor"));
    TdllNode* newHead = cursor->Bof() ? APositionedList->FHead : cursor->Cursor()->dllnPrev;
    SetHeadNode(newHead);
    bool leadsToTail = false;
    for (TdllNode* n = FHead; n; n = n->dllnNext) {
        if (n == FTail) {
            leadsToTail = true;
            break;
        }
    }
    if (!leadsToTail)
        SetEndPos(APositionedList, FStrictEndPos);
    CursorBackInside();
    FStrictStartPos = AStrictStartPos;
}

void TqpSharedDoubleList::SetEndPos(TqpDoubleList* APositionedList, bool AStrictEndPos)
{
    const auto what = [] { return QString::fromLatin1(kCantSetPositions); };
    if (FIsDataOwner)
        throw EqpLinkListError(QStringLiteral("List is not a mirroring list: %1").arg(what()));
    TqpSharedDoubleList* shared = APositionedList->AsShared();
    const bool sameData = APositionedList == FDataOwner || (shared && shared->FDataOwner == FDataOwner);
    if (!sameData || !FDataOwner)
        throw EqpLinkListError(QStringLiteral("Lists do not share data: %1").arg(what()));
    TqpDoubleListBookmark* cursor = APositionedList->FCursorObj.get();
    OSTRAK_ASSERT(cursor && cursor->IsValid(), QStringLiteral("Invalid cursor"));
    TdllNode* newTail = cursor->Eof() ? APositionedList->FTail : cursor->Cursor()->dllnNext;
    SetTailNode(newTail);
    CursorBackInside();
    FStrictEndPos = AStrictEndPos;
}

// ---------------------------------------------------------------------------
// TqpDoubleListBookmark

TqpDoubleListBookmark::TqpDoubleListBookmark(TqpSimpleDoubleList* AOwnerList, TdllNode* ANode)
    : FOwnerList(AOwnerList)
{
    OSTRAK_ASSERT(AOwnerList != nullptr, QStringLiteral("Bookmark without list"));
    FOwnerList->AddDataUser(this, TqpNotificationPass::npSecondPass);
    try {
        MoveTo(ANode);
    } catch (...) {
        FOwnerList->RemoveDataUser(this);
        throw;
    }
    FIsValid = ANode != nullptr;
}

TqpDoubleListBookmark::~TqpDoubleListBookmark()
{
    if (!FOwnerList)
        return;
    if (FCursor)
        FOwnerList->RemoveNodeNotifier(FCursor, this);
    FCursor = nullptr;
    FOwnerList->RemoveDataUser(this);
    FOwnerList = nullptr;
}

void TqpDoubleListBookmark::DetachFromList()
{
    if (!FOwnerList)
        return;
    TqpSimpleDoubleList* list = FOwnerList;
    if (FCursor)
        list->RemoveNodeNotifier(FCursor, this);
    FCursor = nullptr;
    FIsValid = false;
    FOwnerList = nullptr;
    list->RemoveDataUser(this);
}

void TqpDoubleListBookmark::ListChangeNotify(TdllNode* Node, TqpListChange ChangeKind,
                                             TqpNodeRelation Relation)
{
    if (!FOwnerList || !FIsValid)
        return;
    switch (ChangeKind) {
        case TqpListChange::lcDeleted:
            if (Relation == TqpNodeRelation::nrSameNode && Node == FCursor) {
                if (Eof())
                    Previous();
                else
                    Next();
            }
            return;
        case TqpListChange::lcCleared:
            Reset();
            return;
        case TqpListChange::lcInserted:
            // A mirror with strict boundaries moves its head or tail onto a
            // node inserted at the boundary (it has been told first); a
            // bookmark at BOF or EOF of that mirror follows the boundary.
            if (Node != FCursor)
                return;
            if (Relation == TqpNodeRelation::nrPrecedesChanged && FOwnerList->Head() == Node->dllnNext)
                MoveToTrusted(FOwnerList->Head());
            else if (Relation == TqpNodeRelation::nrFollowsChanged && FOwnerList->Tail() == Node->dllnPrev)
                MoveToTrusted(FOwnerList->Tail());
            return;
    }
}

void TqpDoubleListBookmark::CheckValid() const
{
    OSTRAK_ASSERT(FIsValid && FOwnerList, QStringLiteral("Invalid bookmark"));
}

void* TqpDoubleListBookmark::Item() const
{
    if (!FIsValid || !FCursor)
        throw EqpListBookmarkError(
            QStringLiteral("Invalid bookmark: %1").arg(QStringLiteral("Can't get the item")));
    return FCursor->dllnData;
}

void TqpDoubleListBookmark::SetItem(void* Value)
{
    if (!FIsValid || !FCursor || !FOwnerList)
        throw EqpListBookmarkError(
            QStringLiteral("Invalid bookmark: %1").arg(QStringLiteral("Can't set the item")));
    FOwnerList->ReplaceNodeItem(FCursor, Value);
}

bool TqpDoubleListBookmark::Bof() const
{
    CheckValid();
    return FCursor == FOwnerList->Head();
}

bool TqpDoubleListBookmark::Eof() const
{
    CheckValid();
    return FCursor == FOwnerList->Tail();
}

void TqpDoubleListBookmark::First()
{
    CheckValid();
    MoveToTrusted(FOwnerList->Head()->dllnNext);
}

void TqpDoubleListBookmark::Last()
{
    CheckValid();
    MoveToTrusted(FOwnerList->Tail()->dllnPrev);
}

void TqpDoubleListBookmark::Next()
{
    if (!Eof())
        MoveToTrusted(FCursor->dllnNext);
}

void TqpDoubleListBookmark::Previous()
{
    if (!Bof())
        MoveToTrusted(FCursor->dllnPrev);
}

void TqpDoubleListBookmark::Reset()
{
    if (FOwnerList && FOwnerList->Head())
        MoveToTrusted(FOwnerList->Head());
}

bool TqpDoubleListBookmark::IsValidForList(const TqpSimpleDoubleList* List) const
{
    if (!List)
        return false;
    if (List == FOwnerList)
        return FIsValid;
    if (!FIsValid || !FOwnerList)
        return false;
    const TqpSharedDoubleList* mine = FOwnerList->AsShared();
    const TqpSharedDoubleList* theirs = List ? List->AsShared() : nullptr;
    const bool shareData =
        (mine && theirs && mine->DataOwner() && mine->DataOwner() == theirs->DataOwner()) ||
        (theirs && theirs->DataOwner() == FOwnerList) || (mine && mine->DataOwner() == List);
    return shareData && List->Contains(FCursor);
}

void TqpDoubleListBookmark::Syncronize(const TqpDoubleListBookmark* ABookmark)
{
    CheckValid();
    OSTRAK_ASSERT(ABookmark != nullptr, QStringLiteral("No bookmark to synchronize with"));
    if (!ABookmark->IsValidForList(FOwnerList))
        throw EqpLinkListError(QStringLiteral("Invalid bookmark: %1")
                                   .arg(QStringLiteral("Bookmark does not point into this list")));
    MoveToTrusted(ABookmark->FCursor);
}

void TqpDoubleListBookmark::MoveTo(TdllNode* Node)
{
    if (Node == FCursor)
        return;
    if (Node && (!FOwnerList || !FOwnerList->Contains(Node)))
        throw EqpLinkListError(QStringLiteral("New cursor is not part of the list"));
    MoveToTrusted(Node);
}

void TqpDoubleListBookmark::MoveToTrusted(TdllNode* Node)
{
    if (Node == FCursor || !FOwnerList)
        return;
    if (FCursor)
        FOwnerList->RemoveNodeNotifier(FCursor, this);
    FCursor = Node;
    if (FCursor)
        FOwnerList->AddNodeNotifier(FCursor, this, TqpNotificationPass::npSecondPass);
}
