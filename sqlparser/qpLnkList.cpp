#include "sqlparser/qpLnkList.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>
#include <vector>

// Under AddressSanitizer every node is its own allocation, so that a node
// used after it was freed is caught; otherwise freed nodes are kept for reuse.
#if defined(__SANITIZE_ADDRESS__)
#define QP_LNK_PLAIN_NODES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QP_LNK_PLAIN_NODES 1
#endif
#endif

namespace {

const char* const kCantSetPositions = "Can't set the start or end postions";

// The counted wants are the three lowest bits; a node keeps the count of
// bit i at dllnWantCounts[i].
static_assert(dllwInsertedBefore == 1 && dllwInsertedAfter == 2 && dllwNeighbourDeleted == 4);

inline void CountWants(TdllNode* node, unsigned char wants, bool add)
{
    qpCountNodeWants(node, wants, add);
}

// Takes the last record off a node (a watcher that did not leave by itself).
void DropLastRecord(TdllNode* node)
{
    CountWants(node, node->dllnNotifiers.back().dllWants, false);
    node->dllnNotifiers.pop_back();
    ++node->dllnRemovals;
}

// Calls the watchers of one node that want this change, first pass then
// second pass, each from the last record back. A watcher that has left
// the node meanwhile (a bookmark that moved on) is not called.
[[gnu::noinline]] void TellWatchers(TdllNode* node, TqpListChange kind, TqpNodeRelation relation,
                                    unsigned char want)
{
    // The wanting watchers as they stand now: a node has a handful, so the
    // copy lives on the stack unless there are many.
    constexpr size_t kInline = 16;
    TdllNotifyRecord inlineCopy[kInline];
    std::vector<TdllNotifyRecord> heapCopy;
    TdllNotifyRecord* snapshot = inlineCopy;
    size_t count = 0;
    const size_t total = node->dllnNotifiers.size();
    if (total > kInline) {
        heapCopy.resize(total);
        snapshot = heapCopy.data();
    }
    for (const TdllNotifyRecord& r : node->dllnNotifiers) {
        if (r.dllWants & want)
            snapshot[count++] = r;
    }
    if (count == 0)
        return;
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

// The same, after a look that most changes fail: nobody watches the node, or
// nobody wants this change. countIndex names the count of wanting records
// the node keeps for this change, or -1.
inline void NotifyWatchers(TdllNode* node, TqpListChange kind, TqpNodeRelation relation, unsigned char want,
                           int countIndex)
{
    if (!node || node->dllnNotifiers.empty())
        return;
    if (countIndex >= 0 && node->dllnWantCounts[countIndex] == 0)
        return;
    TellWatchers(node, kind, relation, want);
}

// Freed nodes of this thread, ready for reuse; a thread's lists are used by
// that thread only, so no locking. Past a limit nodes go back to the heap.
#ifndef QP_LNK_PLAIN_NODES
constexpr size_t kMaxPooledNodes = size_t(1) << 16;

// Plain data, so that reaching it costs no check of its construction on
// every node; the drain below frees the nodes when the thread ends. Nodes
// are kept only once the drain is registered (open), and never after it
// ran (closed).
struct NodePool {
    TdllNode* free;
    size_t count;
    bool open;
    bool closed;
};

thread_local constinit NodePool tNodePool{};

struct NodePoolDrain {
    ~NodePoolDrain()
    {
        NodePool& pool = tNodePool;
        pool.open = false;
        pool.closed = true;
        while (TdllNode* node = pool.free) {
            pool.free = node->dllnNext;
            delete node;
        }
        pool.count = 0;
    }
};

// Registers the drain of this thread; false once the thread is ending.
[[gnu::noinline]] bool OpenNodePool()
{
    if (tNodePool.closed)
        return false;
    thread_local NodePoolDrain drain;
    tNodePool.open = true;
    return true;
}
#endif

static_assert(sizeof(TdllNode) == 128, "a node takes two cache lines");

TdllNode* NewNode(TqpSimpleDoubleList* owner, void* data)
{
#ifndef QP_LNK_PLAIN_NODES
    // The pool holds nodes only while it is open.
    NodePool& pool = tNodePool;
    if (TdllNode* node = pool.free) {
        pool.free = node->dllnNext;
        --pool.count;
        // The next node handed out is most likely cold by now: start
        // fetching it while this one is put to use.
        if (pool.free)
            __builtin_prefetch(pool.free, 1);
        node->dllnNext = nullptr;
        node->dllnData = data;
        node->dllnOwner = owner;
        return node;
    }
#endif
    auto* node = new TdllNode;
    node->dllnOwner = owner;
    node->dllnData = data;
    return node;
}

// A node about to go back to the pool, its forward link aside (a chain
// being cleared keeps its nodes linked through dllnNext until the whole
// stretch is handed back at once, FreeNodeRun). It keeps the room it grew
// for its watchers.
inline void ResetForPool([[maybe_unused]] TdllNode* node)
{
#ifndef QP_LNK_PLAIN_NODES
    node->dllnNotifiers.clear();
    node->dllnRemovals = 0;
    node->dllnBookmarks = nullptr;
    node->dllnWantCounts[0] = node->dllnWantCounts[1] = node->dllnWantCounts[2] = 0;
    node->dllnPrev = nullptr;
    node->dllnData = nullptr;
    node->dllnOwner = nullptr;
#endif
}

void FreeNode(TdllNode* node)
{
#ifndef QP_LNK_PLAIN_NODES
    NodePool& pool = tNodePool;
    if (pool.count < kMaxPooledNodes && (pool.open || OpenNodePool())) {
        ResetForPool(node);
        node->dllnNext = pool.free;
        pool.free = node;
        ++pool.count;
        return;
    }
#endif
    delete node;
}

// Frees count nodes from first to last, linked through dllnNext and each
// already reset for the pool: the pool takes the whole run in one step
// when it has room for it.
void FreeNodeRun(TdllNode* first, TdllNode* last, size_t count)
{
#ifndef QP_LNK_PLAIN_NODES
    NodePool& pool = tNodePool;
    if (pool.count + count <= kMaxPooledNodes && (pool.open || OpenNodePool())) {
        last->dllnNext = pool.free;
        pool.free = first;
        pool.count += count;
        return;
    }
#endif
    last->dllnNext = nullptr;
    while (first) {
        TdllNode* next = first->dllnNext;
        FreeNode(first);
        first = next;
    }
}

// Counts the data users that left a list on this thread, so that a round of
// notifications can tell cheaply that nobody left meanwhile.
thread_local unsigned tUsersLeft = 0;

TqpSimpleDoubleList* AsBase(TqpDoubleList* list)
{
    return list;
}

}  // namespace

// ---------------------------------------------------------------------------
// TdllWatchers

void TdllWatchers::Grow()
{
    const unsigned capacity = FCapacity * 2;
    auto* data = new TdllNotifyRecord[capacity];
    std::copy(FData, FData + FSize, data);
    if (FData != FInline)
        delete[] FData;
    FData = data;
    FCapacity = capacity;
}

void TdllWatchers::Release()
{
    if (FData != FInline)
        delete[] FData;
    FData = FInline;
    FCapacity = kInline;
    FSize = 0;
}

// ---------------------------------------------------------------------------
// TqpListBaseObject

TqpListBaseObject::~TqpListBaseObject()
{
    // A user going away without having left its list leaves it now, so the
    // list never calls freed memory.
    if (m_userOf)
        m_userOf->UnlinkUser(this);
}

void TqpListBaseObject::ListChangeNotify(TdllNode*, TqpListChange, TqpNodeRelation) {}

namespace {

// The class name (without namespaces) of a mangled type name.
QString DemangledClassName(const char* mangled)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    const int colons = name.lastIndexOf(QLatin1String("::"));
    return colons >= 0 ? name.mid(colons + 2) : name;
}

}  // namespace

QString TqpListBaseObject::ClassName() const
{
    // Messages name a class again and again (every token a refusing part
    // turns down): each class is demangled once per thread.
    struct NamedClass {
        const std::type_info* Type;
        QString Name;
    };
    static thread_local std::vector<NamedClass> named;
    const std::type_info& type = typeid(*this);
    for (const NamedClass& entry : named) {
        if (entry.Type == &type)
            return entry.Name;
    }
    named.push_back({&type, DemangledClassName(type.name())});
    return named.back().Name;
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
    // A mirror has no sentinels of its own, and only the list whose
    // sentinels hold a chain keeps released nodes: most lists going away
    // are mirrors, and they skip the freeing altogether.
    if (!FReleasedNodes.empty() || (FHead && FHead->dllnOwner == this))
        FreeOwnNodes();
}

void TqpSimpleDoubleList::FreeOwnNodes()
{
    if (!FReleasedNodes.empty())
        FreeReleasedNodes();
    if (FHead && FHead->dllnOwner == this)
        FreeSentinels();
}

void TqpSimpleDoubleList::BeginRelease()
{
    // Only the list whose sentinels hold the chain can let it go.
    if (FHead && FHead->dllnOwner == this)
        FReleasing = true;
}

void TqpSimpleDoubleList::FreeReleasedNodes()
{
    for (TdllNode* node : FReleasedNodes) {
        if (node->dllnBookmarks)
            DetachBookmarksOn(node);
        FreeNode(node);
    }
    FReleasedNodes.clear();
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
    if (FHead && FHead->dllnOwner == this) {
        // Freeing a node drops its records with it.
        FreeNode(FHead);
        FreeNode(FTail);
    }
    FHead = nullptr;
    FTail = nullptr;
}

void TqpSimpleDoubleList::DoDestroyContents()
{
    // Each user takes itself out of the chain when it detaches; one that does
    // not is taken out here, so the loop always ends.
    while (FLastUser) {
        TqpListBaseObject* user = FLastUser;
        user->DetachFromList();
        if (FLastUser == user)
            UnlinkUser(user);
    }
    Clear();
}

bool TqpSimpleDoubleList::Contains(const TdllNode* Node) const
{
    if (!Node || !FHead || !FTail)
        return false;
    if (Node == FHead || Node == FTail)
        return true;
    if (FHead->dllnOwner == this)
        return Node->dllnOwner == this;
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
    if (!FHead) [[unlikely]]
        throw EqpLinkListError(QStringLiteral("Invalid link list - no head node"));
}

void TqpSimpleDoubleList::LinkUser(TqpListBaseObject* User, TqpNotificationPass Pass)
{
    if (User->m_userOf) [[unlikely]]
        OSTRAK_ASSERT(false, QStringLiteral("Already a data user of a list"));
    User->m_userOf = this;
    User->m_userPass = Pass;
    User->m_userPrev = FLastUser;
    User->m_userNext = nullptr;
    if (FLastUser)
        FLastUser->m_userNext = User;
    else
        FFirstUser = User;
    FLastUser = User;
}

void TqpSimpleDoubleList::UnlinkUser(TqpListBaseObject* User)
{
    if (User->m_userPrev)
        User->m_userPrev->m_userNext = User->m_userNext;
    else
        FFirstUser = User->m_userNext;
    if (User->m_userNext)
        User->m_userNext->m_userPrev = User->m_userPrev;
    else
        FLastUser = User->m_userPrev;
    User->m_userOf = nullptr;
    User->m_userPrev = nullptr;
    User->m_userNext = nullptr;
    ++tUsersLeft;
}

void TqpSimpleDoubleList::AddDataUser(TqpListBaseObject* User, TqpNotificationPass Pass)
{
    if (User == this) [[unlikely]]
        OSTRAK_ASSERT(false, QStringLiteral("A list can't be a data user of itself"));
    LinkUser(User, Pass);
}

void TqpSimpleDoubleList::DropLastDataUser()
{
    if (FLastUser)
        UnlinkUser(FLastUser);
}

void TqpSimpleDoubleList::RemoveDataUser(TqpListBaseObject* User)
{
    if (User->m_userOf == this)
        UnlinkUser(User);
}

void TqpSimpleDoubleList::UnwatchNodeSearch(TdllNode* Node, TqpListBaseObject* User, TdllBoundary Boundary)
{
    TdllWatchers& chain = Node->dllnNotifiers;
    size_t index = chain.size();
    for (size_t i = chain.size(); i-- > 0;) {
        if (chain[i].dllRequester == User && (Boundary == dllbNone || chain[i].dllBoundary == Boundary)) {
            index = i;
            break;
        }
    }
    if (index == chain.size()) [[unlikely]]
        OSTRAK_ASSERT(false, QStringLiteral("Node notifier not found"));
    DropRecord(Node, index);
}

void TqpSimpleDoubleList::AddNodeNotifier(TdllNode* Node, TqpListBaseObject* User, TqpNotificationPass Pass)
{
    WatchNode(Node, User, Pass, dllwAll);
}

void TqpSimpleDoubleList::RemoveNodeNotifier(TdllNode* Node, TqpListBaseObject* User)
{
    UnwatchNode(Node, User);
}

void TqpSimpleDoubleList::ItemNotify(void*, TqpItemNotification) {}

void TqpSimpleDoubleList::NotifyCleared(TqpNotificationPass Pass)
{
    // The users to tell: this list's own, then those of its mirrors, each
    // newest first, as they stand now.
    constexpr size_t kInline = 32;
    TqpListBaseObject* inlineCopy[kInline];
    std::vector<TqpListBaseObject*> heapCopy;
    size_t count = 0;
    auto take = [&](TqpListBaseObject* user) {
        if (count < kInline) {
            inlineCopy[count++] = user;
            return;
        }
        if (heapCopy.empty())
            heapCopy.assign(inlineCopy, inlineCopy + kInline);
        heapCopy.push_back(user);
        ++count;
    };
    auto isMirror = [this](TqpListBaseObject* user) -> TqpSharedDoubleList* {
        TqpSharedDoubleList* mirror = user->AsShared();
        return mirror && !mirror->IsDataOwner() && AsBase(mirror->DataOwner()) == this ? mirror : nullptr;
    };
    for (TqpListBaseObject* u = FLastUser; u; u = u->m_userPrev) {
        if (u->m_userPass == Pass)
            take(u);
    }
    for (TqpListBaseObject* u = FLastUser; u; u = u->m_userPrev) {
        if (TqpSharedDoubleList* mirror = isMirror(u)) {
            for (TqpListBaseObject* v = mirror->FLastUser; v; v = v->m_userPrev) {
                if (v->m_userPass == Pass)
                    take(v);
            }
        }
    }
    TqpListBaseObject* const* users = heapCopy.empty() ? inlineCopy : heapCopy.data();
    // Telling a user of a clearing never makes a user leave; should one
    // leave anyway, the ones still to be told are looked up before they
    // are called, so that none that left is called.
    auto stillUser = [&](const TqpListBaseObject* user) {
        for (TqpListBaseObject* u = FLastUser; u; u = u->m_userPrev) {
            if (u == user)
                return true;
            if (TqpSharedDoubleList* mirror = isMirror(u)) {
                for (TqpListBaseObject* v = mirror->FLastUser; v; v = v->m_userPrev) {
                    if (v == user)
                        return true;
                }
            }
        }
        return false;
    };
    const unsigned leftBefore = tUsersLeft;
    for (size_t i = 0; i < count; ++i) {
        TqpListBaseObject* user = users[i];
        if (tUsersLeft != leftBefore && !stillUser(user))
            continue;
        user->ListChangeNotify(nullptr, TqpListChange::lcCleared, TqpNodeRelation::nrSameNode);
    }
}

void TqpSimpleDoubleList::NotifyBookmarksOfDeletion(TdllNode* Node)
{
    if (!Node->dllnBookmarks)
        return;
    constexpr size_t kInline = 16;
    TqpDoubleListBookmark* inlineCopy[kInline];
    std::vector<TqpDoubleListBookmark*> heapCopy;
    size_t count = 0;
    for (TqpDoubleListBookmark* b = Node->dllnBookmarks; b; b = b->FNodeNext) {
        if (count == kInline)
            heapCopy.assign(inlineCopy, inlineCopy + kInline);
        if (count < kInline)
            inlineCopy[count] = b;
        else
            heapCopy.push_back(b);
        ++count;
    }
    TqpDoubleListBookmark* const* found = count > kInline ? heapCopy.data() : inlineCopy;
    for (size_t i = 0; i < count; ++i) {
        // One bookmark's reaction never moves another; should one have
        // moved anyway, it is no longer told.
        bool still = false;
        for (TqpDoubleListBookmark* b = Node->dllnBookmarks; b && !still; b = b->FNodeNext)
            still = b == found[i];
        if (still)
            found[i]->ListChangeNotify(Node, TqpListChange::lcDeleted, TqpNodeRelation::nrSameNode);
    }
}

void TqpSimpleDoubleList::DetachBookmarksOn(TdllNode* Node)
{
    while (TqpDoubleListBookmark* bookmark = Node->dllnBookmarks) {
        bookmark->DetachFromList();
        if (Node->dllnBookmarks == bookmark) {
            bookmark->StepOff();
            bookmark->FCursor = nullptr;
            bookmark->FIsValid = false;
        }
    }
}

void TqpSimpleDoubleList::NotifyChange(TdllNode* Node, TqpListChange ChangeKind)
{
    if (ChangeKind == TqpListChange::lcCleared) {
        // Without users there are no mirrors either: nobody to tell.
        if (!FLastUser)
            return;
        NotifyCleared(TqpNotificationPass::npFirstPass);
        NotifyCleared(TqpNotificationPass::npSecondPass);
        return;
    }
    if (!Node)
        return;
    if (FReleasing) {
        // The records may name mirrors gone already; the bookmarks are
        // exact, and a bookmark on a deleted node steps off it.
        if (ChangeKind == TqpListChange::lcDeleted)
            NotifyBookmarksOfDeletion(Node);
        return;
    }
    // The neighbours are read before anyone reacts: a reaction may move a
    // boundary but never relinks the chain.
    TdllNode* next = Node->dllnNext;
    TdllNode* prev = Node->dllnPrev;
    if (ChangeKind == TqpListChange::lcInserted) {
        NotifyWatchers(Node, ChangeKind, TqpNodeRelation::nrSameNode, dllwInsertedSame, -1);
        NotifyWatchers(next, ChangeKind, TqpNodeRelation::nrFollowsChanged, dllwInsertedBefore, 0);
        NotifyWatchers(prev, ChangeKind, TqpNodeRelation::nrPrecedesChanged, dllwInsertedAfter, 1);
    } else {
        NotifyWatchers(Node, ChangeKind, TqpNodeRelation::nrSameNode, dllwDeleted, -1);
        NotifyBookmarksOfDeletion(Node);
        NotifyWatchers(next, ChangeKind, TqpNodeRelation::nrFollowsChanged, dllwNeighbourDeleted, 2);
        NotifyWatchers(prev, ChangeKind, TqpNodeRelation::nrPrecedesChanged, dllwNeighbourDeleted, 2);
    }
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
    // The stretch stays linked forward while its items go, and goes back to
    // the node pool as one run at the end (under AddressSanitizer each node
    // is freed at once, so that a late use of it is caught).
    TdllNode* const first = node;
    TdllNode* last = nullptr;
    size_t freed = 0;
    while (node && node != FTail) {
        TdllNode* next = node->dllnNext;
        void* item = node->dllnData;
        // Everyone was told of the clearing and has left these nodes; a
        // watcher still here would be a fault, so it is let go rather than
        // left pointing at freed memory.
        if (node->dllnBookmarks)
            DetachBookmarksOn(node);
        // A released chain's records may name mirrors gone already; every
        // mirror still here has been moved onto the sentinels above.
        while (!FReleasing && !node->dllnNotifiers.empty()) {
            TqpListBaseObject* watcher = node->dllnNotifiers.back().dllRequester;
            const size_t before = node->dllnNotifiers.size();
            watcher->DetachFromList();
            if (node->dllnNotifiers.size() == before)
                DropLastRecord(node);
        }
#ifdef QP_LNK_PLAIN_NODES
        FreeNode(node);
#else
        ResetForPool(node);
        last = node;
        ++freed;
#endif
        if (item)
            ItemNotify(item, TqpItemNotification::inLeft);
        node = next;
    }
    if (last)
        FreeNodeRun(first, last, freed);
    if (!FReleasedNodes.empty())
        FreeReleasedNodes();
}

TdllNode* TqpSimpleDoubleList::InsertItemAfter(TdllNode* Node, void* Item)
{
    CheckHasHead();
    if (Node == FTail)
        Node = FTail->dllnPrev;
    if (!Node || !Node->dllnNext) [[unlikely]]
        OSTRAK_ASSERT(false, QStringLiteral("Can't insert after a node outside the list"));
    TdllNode* node = NewNode(Node->dllnOwner, Item);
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
    DetachBookmarksOn(Node);
    if (TqpSimpleDoubleList* chainOwner = Node->dllnOwner; chainOwner && chainOwner->FReleasing) {
        // A mirror still standing on the node keeps walking from it until
        // the chain is cleared; only then is it freed.
        void* item = Node->dllnData;
        Node->dllnData = nullptr;
        Node->dllnOwner = nullptr;
        chainOwner->FReleasedNodes.push_back(Node);
        if (item)
            ItemNotify(item, TqpItemNotification::inLeft);
        return;
    }
    while (!Node->dllnNotifiers.empty()) {
        TqpListBaseObject* watcher = Node->dllnNotifiers.back().dllRequester;
        const size_t before = Node->dllnNotifiers.size();
        watcher->DetachFromList();
        if (Node->dllnNotifiers.size() == before)
            DropLastRecord(Node);
    }
    void* item = Node->dllnData;
    FreeNode(Node);
    if (item)
        ItemNotify(item, TqpItemNotification::inLeft);
}

void TqpSimpleDoubleList::ReplaceNodeItem(TdllNode* Node, void* Item)
{
    if (!Node || Node == FHead || Node == FTail) [[unlikely]]
        OSTRAK_ASSERT(false, QStringLiteral("Can't set the item of a sentinel node"));
    if (!Contains(Node)) [[unlikely]]
        OSTRAK_ASSERT(false, QStringLiteral("Node is not part of the list"));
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
    FCursorObj.emplace(TqpDoubleListBookmark::OwnCursorKey(), this);
}

void TqpDoubleList::MakeCursorOn(TdllNode* Node)
{
    FCursorObj.emplace(TqpDoubleListBookmark::OwnCursorKey(), this, Node);
}

void TqpDoubleList::NotifyChange(TdllNode* Node, TqpListChange ChangeKind)
{
    // A list cleared while its own cursor is its only user (no mirrors, no
    // other bookmarks): the cursor alone is told, without gathering anyone.
    if (ChangeKind == TqpListChange::lcCleared && FCursorObj && FLastUser == &*FCursorObj &&
        FFirstUser == FLastUser) {
        FCursorObj->TqpDoubleListBookmark::ListChangeNotify(nullptr, TqpListChange::lcCleared,
                                                            TqpNodeRelation::nrSameNode);
        FCount = 0;
        return;
    }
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

void TqpDoubleList::NoCurrentItem() const
{
    throw EqpLinkListError(QStringLiteral("Either Bof or Eof is true - no current item for the operation"));
}

void TqpDoubleList::NoItems()
{
    throw EqpLinkListError(QStringLiteral("There is no items in the list"));
}

void* TqpDoubleList::CurrentItem() const
{
    CheckCurrent();
    return FCursorObj->Cursor()->dllnData;
}

void TqpDoubleList::SetCurrentItem(void* Value)
{
    if (!FCursorObj || !FCursorObj->IsValid()) [[unlikely]]
        OSTRAK_ASSERT(false, QStringLiteral("Invalid cursor"));
    ReplaceNodeItem(FCursorObj->Cursor(), Value);
}

void TqpDoubleList::Add(void* Item)
{
    CheckHasHead();
    InsertItemAfter(FTail->dllnPrev, Item);
}

void TqpDoubleList::InsertAfterCurrent(void* AItem, bool MoveCursorToNewItem)
{
    CheckHasHead();
    if (!FCursorObj || !FCursorObj->IsValid()) [[unlikely]]
        OSTRAK_ASSERT(false, QStringLiteral("Invalid cursor"));
    TdllNode* node = InsertItemAfter(FCursorObj->Cursor(), AItem);
    if (MoveCursorToNewItem)
        FCursorObj->MoveToTrusted(node);
}

void TqpDoubleList::DeleteCurrent()
{
    CheckCurrent();
    DeleteNode(FCursorObj->Cursor());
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

void TqpDoubleList::RemoveUnique(void* Item)
{
    CheckHasHead();
    for (TdllNode* node = FTail->dllnPrev; node && node != FHead; node = node->dllnPrev) {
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

void TqpSharedDoubleList::JoinDataOwnerOf(TqpDoubleList* AMirroredList)
{
    if (!AMirroredList) [[unlikely]]
        OSTRAK_ASSERT(false, QStringLiteral("No list to mirror"));
    FIsDataOwner = false;
    // What InitList does for a mirror: no sentinels of its own.
    FCount = -1;
    if (TqpSharedDoubleList* shared = AMirroredList->AsShared()) {
        FDataOwner = shared->FDataOwner;
        FStrictStartPos = shared->FStrictStartPos;
        FStrictEndPos = shared->FStrictEndPos;
    } else {
        FDataOwner = AMirroredList;
    }
    if (!FDataOwner || !AMirroredList->FHead)
        throw EqpLinkListError(QStringLiteral("Invalid link list - no head node"));
    // A new mirror is neither its data owner nor a user of anything yet:
    // none of the checks of AddDataUser can fail, and no list overrides it.
    AsBase(FDataOwner)->LinkUser(this, TqpNotificationPass::npFirstPass);
}

TqpSharedDoubleList::TqpSharedDoubleList(TqpDoubleList* AMirroredList) : TqpDoubleList(NoSentinels{})
{
    JoinDataOwnerOf(AMirroredList);
    FHead = AMirroredList->FHead;
    FTail = AMirroredList->FTail;
    WatchNode(FHead, this, TqpNotificationPass::npFirstPass, BoundaryWants(FHead), dllbHead);
    WatchNode(FTail, this, TqpNotificationPass::npFirstPass, BoundaryWants(FTail), dllbTail);
    MakeCursor();
    TdllNode* cursor = AMirroredList->FCursorObj ? AMirroredList->FCursorObj->Cursor() : nullptr;
    if (cursor && Contains(cursor))
        FCursorObj->MoveToTrusted(cursor);
}

TqpSharedDoubleList::TqpSharedDoubleList(TqpDoubleList* AMirroredList, AroundCursor)
    : TqpDoubleList(NoSentinels{})
{
    StartAtCursorOf(AMirroredList, true);
}

TqpSharedDoubleList::TqpSharedDoubleList(TqpDoubleList* AMirroredList, FromCursor)
    : TqpDoubleList(NoSentinels{})
{
    StartAtCursorOf(AMirroredList, false);
}

void TqpSharedDoubleList::StartAtCursorOf(TqpDoubleList* AMirroredList, bool AEndAfterCursor)
{
    TqpDoubleListBookmark* cursor = AMirroredList ? AMirroredList->CursorObj() : nullptr;
    TdllNode* node = cursor && cursor->FIsValid ? cursor->FCursor : nullptr;
    JoinDataOwnerOf(AMirroredList);
    FHead = AMirroredList->FHead;
    FTail = AMirroredList->FTail;
    if (!node || !Contains(node)) [[unlikely]] {
        // A cursor off the list: the long way, with its checks.
        WatchNode(FHead, this, TqpNotificationPass::npFirstPass, BoundaryWants(FHead), dllbHead);
        WatchNode(FTail, this, TqpNotificationPass::npFirstPass, BoundaryWants(FTail), dllbTail);
        MakeCursor();
        SetStartPos(AMirroredList, true);
        if (AEndAfterCursor)
            SetEndPos(AMirroredList, false);
        return;
    }
    // Each boundary record is made once, on its final node, with its final
    // wants.
    if (node != FHead)
        FHead = node->dllnPrev;
    FStrictStartPos = true;
    if (AEndAfterCursor) {
        if (node != FTail)
            FTail = node->dllnNext;
        FStrictEndPos = false;
    }
    WatchNode(FHead, this, TqpNotificationPass::npFirstPass, BoundaryWants(FHead), dllbHead);
    WatchNode(FTail, this, TqpNotificationPass::npFirstPass, BoundaryWants(FTail), dllbTail);
    MakeCursorOn(node);
}

TqpSharedDoubleList::~TqpSharedDoubleList()
{
    DestroyContents();
}

void TqpSharedDoubleList::DoDestroyContents()
{
    if (!FIsDataOwner) {
        // As a rule the mirror's own cursor is its only user: it steps off
        // its node and the chain of users is emptied in one go, so that it
        // is freed without being detached or taken out link by link.
        if (FCursorObj && FLastUser == &*FCursorObj && FFirstUser == FLastUser) {
            TqpDoubleListBookmark& cursor = *FCursorObj;
            cursor.StepOff();
            cursor.FCursor = nullptr;
            cursor.FIsValid = false;
            cursor.FOwnerList = nullptr;
            cursor.m_userOf = nullptr;
            FFirstUser = nullptr;
            FLastUser = nullptr;
            ++tUsersLeft;
            FCursorObj.reset();
            // With no users left, a mirror of a released chain leaves its
            // boundary records where they are and only quits its owner.
            if (OwnerReleasing()) {
                FHead = nullptr;
                FTail = nullptr;
                FStrictStartPos = false;
                FStrictEndPos = false;
                TqpSimpleDoubleList* owner = AsBase(FDataOwner);
                if (m_userOf == owner)
                    owner->UnlinkUser(this);
                FDataOwner = nullptr;
                return;
            }
        }
        LeaveDataOwner();
        // A mirror that has left keeps no nodes and, once its users are
        // gone, has nothing left to clear: only its cursor goes.
        if (!FLastUser && !FHead) {
            FCursorObj.reset();
            return;
        }
    }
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
    while (FLastUser) {
        TqpListBaseObject* user = FLastUser;
        user->DetachFromList();
        if (FLastUser == user)
            UnlinkUser(user);
    }
    if (FHead)
        LeaveBoundary(FHead, dllbHead);
    if (FTail)
        LeaveBoundary(FTail, dllbTail);
    FHead = nullptr;
    FTail = nullptr;
    FStrictStartPos = false;
    FStrictEndPos = false;
    AsBase(FDataOwner)->TqpSimpleDoubleList::RemoveDataUser(this);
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
    // A released chain goes whole, items and all, when its owner clears it.
    if (OwnerReleasing())
        return;
    TdllNode* ownerTail = AsBase(FDataOwner)->FTail;
    while (FHead->dllnNext && FHead->dllnNext != FTail && FHead->dllnNext != ownerTail)
        DeleteNode(FHead->dllnNext);
    if (FHead->dllnNext != FTail) [[unlikely]]
        OSTRAK_ASSERT(false, QStringLiteral("Mirror boundaries out of order after Clear"));
}

void TqpSharedDoubleList::AddDataUser(TqpListBaseObject* User, TqpNotificationPass Pass)
{
    if (User == FDataOwner)
        throw EqpLinkListError(QStringLiteral("Can't add master list to the data users list"));
    TqpDoubleList::AddDataUser(User, Pass);
}

void TqpSharedDoubleList::RemoveDataUser(TqpListBaseObject* User)
{
    TqpDoubleList::RemoveDataUser(User);
}

void TqpSharedDoubleList::AddNodeNotifier(TdllNode* Node, TqpListBaseObject* User, TqpNotificationPass Pass)
{
    if (FIsDataOwner || FDataOwner)
        TqpDoubleList::AddNodeNotifier(Node, User, Pass);
}

void TqpSharedDoubleList::RemoveNodeNotifier(TdllNode* Node, TqpListBaseObject* User)
{
    if (FIsDataOwner || FDataOwner)
        TqpDoubleList::RemoveNodeNotifier(Node, User);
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

void TqpSharedDoubleList::RefreshBoundaryWants(TdllNode* Node)
{
    if (!Node)
        return;
    const unsigned char wants = BoundaryWants(Node);
    // The records are found through the places this mirror keeps for them.
    auto refresh = [&](TdllBoundary boundary) {
        const unsigned* indexRef = RecordIndexOf(this, boundary);
        TdllWatchers& chain = Node->dllnNotifiers;
        if (*indexRef >= chain.size())
            return;
        TdllNotifyRecord& r = chain[*indexRef];
        if (r.dllRequester != this || r.dllBoundary != boundary || r.dllWants == wants)
            return;
        CountWants(Node, r.dllWants, false);
        r.dllWants = wants;
        CountWants(Node, wants, true);
    };
    if (Node == FHead)
        refresh(dllbHead);
    if (Node == FTail)
        refresh(dllbTail);
}

void TqpSharedDoubleList::SetHeadNode(TdllNode* Node)
{
    if (FIsDataOwner) {
        TqpDoubleList::SetHeadNode(Node);
        return;
    }
    if (Node == FHead)
        return;
    TdllNode* old = FHead;
    LeaveBoundary(old, dllbHead);
    FHead = Node;
    WatchNode(FHead, this, TqpNotificationPass::npFirstPass, BoundaryWants(FHead), dllbHead);
    // A head that is also the tail (or was) carries both kinds of record.
    if (old == FTail || Node == FTail)
        RefreshBoundaryWants(FTail);
}

void TqpSharedDoubleList::SetTailNode(TdllNode* Node)
{
    if (FIsDataOwner) {
        TqpDoubleList::SetTailNode(Node);
        return;
    }
    if (Node == FTail)
        return;
    TdllNode* old = FTail;
    LeaveBoundary(old, dllbTail);
    FTail = Node;
    WatchNode(FTail, this, TqpNotificationPass::npFirstPass, BoundaryWants(FTail), dllbTail);
    if (old == FHead || Node == FHead)
        RefreshBoundaryWants(FHead);
}

void TqpSharedDoubleList::BookmarksFollowBoundary(TdllNode* From, TdllNode* To)
{
    for (TqpListBaseObject* u = FLastUser; u; u = u->m_userPrev) {
        TqpDoubleListBookmark* bookmark = u->AsListBookmark();
        if (bookmark && bookmark->FOwnerList == this && bookmark->FIsValid && bookmark->FCursor == From)
            bookmark->MoveToTrusted(To);
    }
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
                    BookmarksFollowBoundary(Node, added);
                    return;
                }
            }
            if (FStrictEndPos && Node == FTail && Relation == TqpNodeRelation::nrFollowsChanged) {
                TdllNode* added = Node->dllnPrev;
                if (added && added != FHead) {
                    SetTailNode(added);
                    BookmarksFollowBoundary(Node, added);
                }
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
    if (Releasing())
        throw EqpLinkListError(QStringLiteral("A list being released takes no more items"));
    Add(AItem);
    TdllNode* added = FTail->dllnPrev;
    std::vector<TqpSharedDoubleList*> open;
    for (const TdllNotifyRecord& r : FTail->dllnNotifiers) {
        if (r.dllNotifyPass != TqpNotificationPass::npFirstPass)
            continue;
        auto* mirror = r.dllRequester->AsShared();
        if (!mirror || mirror->FIsDataOwner || mirror->FDataOwner != this || mirror->FTail != FTail)
            continue;
        open.push_back(mirror);
    }
    for (TqpSharedDoubleList* mirror : open) {
        // The strict end is set first, so the record on the new tail is made
        // with the wants of a strict end right away.
        mirror->FStrictEndPos = true;
        mirror->SetTailNode(added);
        mirror->CursorBackInside();
    }
}

void TqpSharedDoubleList::CursorBackInsideByWalk()
{
    if (!Contains(FCursorObj->FCursor))
        FCursorObj->Reset();
}

void TqpSharedDoubleList::CheckPositionedListFully(TqpDoubleList* APositionedList) const
{
    const auto what = [] { return QString::fromLatin1(kCantSetPositions); };
    if (FIsDataOwner)
        throw EqpLinkListError(QStringLiteral("List is not a mirroring list: %1").arg(what()));
    // The list itself and the data owner need no look at their type.
    bool sameData = FDataOwner && (APositionedList == FDataOwner || APositionedList == this);
    if (!sameData) {
        TqpSharedDoubleList* shared = APositionedList->AsShared();
        sameData = shared && shared->FDataOwner == FDataOwner && FDataOwner;
    }
    if (!sameData)
        throw EqpLinkListError(QStringLiteral("Lists do not share data: %1").arg(what()));
    TqpDoubleListBookmark* cursor = APositionedList->CursorObj();
    if (!cursor || !cursor->FIsValid) [[unlikely]]
        OSTRAK_ASSERT(false, QStringLiteral("Invalid cursor"));
}

void TqpSharedDoubleList::SetStartPos(TqpDoubleList* APositionedList, bool AStrictStartPos)
{
    CheckPositionedList(APositionedList);
    TqpDoubleListBookmark* cursor = APositionedList->CursorObj();
    TdllNode* newHead =
        cursor->TqpDoubleListBookmark::Bof() ? APositionedList->FHead : cursor->FCursor->dllnPrev;
    // The new strictness first, so that the record on a new head is made
    // with its final wants; nobody is told anything until this is done.
    const bool strictChanged = FStrictStartPos != AStrictStartPos;
    FStrictStartPos = AStrictStartPos;
    if (newHead != FHead)
        TqpSharedDoubleList::SetHeadNode(newHead);
    else if (strictChanged)
        RefreshBoundaryWants(FHead);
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
}

void TqpSharedDoubleList::SetEndPos(TqpDoubleList* APositionedList, bool AStrictEndPos)
{
    CheckPositionedList(APositionedList);
    TqpDoubleListBookmark* cursor = APositionedList->CursorObj();
    TdllNode* newTail =
        cursor->TqpDoubleListBookmark::Eof() ? APositionedList->FTail : cursor->FCursor->dllnNext;
    const bool strictChanged = FStrictEndPos != AStrictEndPos;
    FStrictEndPos = AStrictEndPos;
    if (newTail != FTail)
        TqpSharedDoubleList::SetTailNode(newTail);
    else if (strictChanged)
        RefreshBoundaryWants(FTail);
    CursorBackInside();
}

// ---------------------------------------------------------------------------
// TqpDoubleListBookmark

TqpDoubleListBookmark::TqpDoubleListBookmark(TqpSimpleDoubleList* AOwnerList, TdllNode* ANode)
    : FOwnerList(AOwnerList)
{
    if (!AOwnerList) [[unlikely]]
        OSTRAK_ASSERT(false, QStringLiteral("Bookmark without list"));
    FOwnerList->AddDataUser(this, TqpNotificationPass::npSecondPass);
    try {
        MoveTo(ANode);
    } catch (...) {
        FOwnerList->RemoveDataUser(this);
        throw;
    }
    FIsValid = ANode != nullptr;
}

TqpDoubleListBookmark::TqpDoubleListBookmark(OwnCursorKey, TqpSimpleDoubleList* AOwnerList)
    : FOwnerList(AOwnerList)
{
    // The list is neither this bookmark nor the data owner of anything it
    // could be mistaken for, so it takes the bookmark as a user directly,
    // and its head is in it.
    TdllNode* head = AOwnerList->FHead;
    AOwnerList->LinkUser(this, TqpNotificationPass::npSecondPass);
    if (head && !AOwnerList->FTail) [[unlikely]] {
        try {
            MoveTo(head);
        } catch (...) {
            AOwnerList->RemoveDataUser(this);
            throw;
        }
    } else if (head) {
        FCursor = head;
        StandOn(head);
    }
    FIsValid = head != nullptr;
}

TqpDoubleListBookmark::TqpDoubleListBookmark(OwnCursorKey, TqpSimpleDoubleList* AOwnerList, TdllNode* ANode)
    : FOwnerList(AOwnerList)
{
    AOwnerList->LinkUser(this, TqpNotificationPass::npSecondPass);
    FCursor = ANode;
    StandOn(ANode);
    FIsValid = true;
}

TqpDoubleListBookmark::~TqpDoubleListBookmark()
{
    if (!FOwnerList)
        return;
    if (FCursor)
        StepOff();
    FCursor = nullptr;
    // No list overrides how a user leaves: no dispatch on the way out.
    FOwnerList->TqpSimpleDoubleList::RemoveDataUser(this);
    FOwnerList = nullptr;
}

void TqpDoubleListBookmark::DetachFromList()
{
    if (!FOwnerList)
        return;
    TqpSimpleDoubleList* list = FOwnerList;
    if (FCursor)
        StepOff();
    FCursor = nullptr;
    FIsValid = false;
    FOwnerList = nullptr;
    list->TqpSimpleDoubleList::RemoveDataUser(this);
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

void TqpDoubleListBookmark::InvalidBookmark()
{
    OSTRAK_ASSERT(false, QStringLiteral("Invalid bookmark"));
    std::abort();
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
    if (!ABookmark) [[unlikely]]
        OSTRAK_ASSERT(false, QStringLiteral("No bookmark to synchronize with"));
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
