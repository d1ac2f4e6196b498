#pragma once
// Doubly linked lists whose nodes can be shared by several lists at once, and
// cursors on them. A parsed statement keeps each token once, in one chain, and
// every part of the statement sees its own stretch of that chain.
//
//   TqpSimpleDoubleList   a chain with two sentinel nodes (head and tail) that
//                         it owns; the items are the nodes strictly between.
//   TqpDoubleList         adds the item count, its own cursor and item access.
//   TqpSharedDoubleList   either the data owner of a chain or a mirror of a
//                         stretch of a data owner's chain. Inserting into or
//                         deleting from a mirror changes the owner and every
//                         other mirror over the same nodes.
//   TqpDoubleListBookmark a cursor standing on one node of a list.
//
// Consistency rests on change notifications. Every mirror is a data user of
// its data owner and every bookmark a data user of the list it was made on
// (mirrors in the first pass, bookmarks in the second); clearing a data owner
// tells its users and the users of its mirrors. Mirrors and bookmarks also
// watch the nodes they stand on; inserting or deleting a node tells the
// watchers of that node and of its two neighbours that want to hear of that
// change, mirrors first, so that a bookmark compares itself with boundaries
// that have already moved (a mirror whose boundary follows an inserted node
// takes its bookmarks standing there along). A deleted node stays allocated
// (its links still leading to its former neighbours) until every watcher has
// been told; only then is it freed. Nodes are recycled through a per-thread
// free list.
//
// Lifetimes: destroying a data owner first detaches every mirror and bookmark
// (a bookmark becomes invalid, a mirror loses its boundaries and owner and
// serves only to be destroyed), then clears the chain (an owning subclass frees
// its items in ItemNotify), then frees the sentinels. Destroying a mirror never
// removes nodes from the chain. Items are untyped; a list never frees an item
// itself, only a subclass that owns its items does so when told that the item
// left the chain.
//
// Subclasses that override ItemNotify, Clear or DetachFromList must call
// DestroyContents() first in their own destructor, so that the detaching and
// clearing still see their overrides (C++ destructors do not dispatch to a
// part already destroyed).
//
// Errors: list misuse raises EqpLinkListError, bookmark misuse
// EqpListBookmarkError, and programming errors (an invalid bookmark moved, a
// sentinel replaced, a watcher removed that is not there) EAssertionFailed.
// Nothing is thread-safe: one statement's lists belong to one thread.

#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "platform/core/Exceptions.h"
#include "sqlparser/qpBlockCache.h"

OSTRAK_EXCEPTION(EqpLinkListError, Exception);
OSTRAK_EXCEPTION(EqpListBookmarkError, Exception);

class TqpListBaseObject;
class TqpSimpleDoubleList;
class TqpSharedDoubleList;

enum class TqpNotificationPass { npFirstPass, npSecondPass };

// What happened to the chain.
enum class TqpListChange { lcInserted = 0, lcDeleted = 1, lcCleared = 2 };

// How a watched node stands to the node that changed.
enum class TqpNodeRelation { nrSameNode = 0, nrFollowsChanged = 1, nrPrecedesChanged = 2 };

// What ItemNotify reports: an item entered the chain (0) or left it (2).
enum class TqpItemNotification { inEntered = 0, inLeft = 2 };

// What a watcher reacts to; a watcher is not called for the other changes.
enum TdllWants : unsigned char {
    dllwInsertedBefore = 1,    // a node was inserted just before the watched one
    dllwInsertedAfter = 2,     // a node was inserted just after the watched one
    dllwNeighbourDeleted = 4,  // a neighbour of the watched node was deleted
    dllwDeleted = 8,           // the watched node itself was deleted
    dllwInsertedSame = 16,
    dllwAll = 0xff,
};

// Which boundary of a mirror a record stands for: the mirror keeps the index
// of that record, kept up to date as records move, so that leaving costs no
// search. Other records are searched for.
enum TdllBoundary : unsigned char { dllbNone = 0, dllbHead = 1, dllbTail = 2 };

struct TdllNotifyRecord {
    TqpListBaseObject* dllRequester = nullptr;
    TqpNotificationPass dllNotifyPass = TqpNotificationPass::npFirstPass;
    unsigned char dllWants = dllwAll;
    TdllBoundary dllBoundary = dllbNone;
};

// The watchers of one node: a few inline, more on the heap. A record that
// leaves makes room for the last one, so the order is not the order of
// arrival; the watchers of one pass never depend on each other's reactions.
class TdllWatchers {
public:
    TdllWatchers() = default;
    TdllWatchers(const TdllWatchers&) = delete;
    TdllWatchers& operator=(const TdllWatchers&) = delete;
    ~TdllWatchers() { Release(); }

    bool empty() const { return FSize == 0; }
    size_t size() const { return FSize; }
    TdllNotifyRecord* begin() { return FData; }
    TdllNotifyRecord* end() { return FData + FSize; }
    const TdllNotifyRecord* begin() const { return FData; }
    const TdllNotifyRecord* end() const { return FData + FSize; }
    TdllNotifyRecord& operator[](size_t i) { return FData[i]; }
    const TdllNotifyRecord& operator[](size_t i) const { return FData[i]; }
    TdllNotifyRecord& back() { return FData[FSize - 1]; }
    void push_back(const TdllNotifyRecord& r)
    {
        if (FSize == FCapacity) [[unlikely]]
            Grow();
        FData[FSize++] = r;
    }
    void pop_back() { --FSize; }
    void clear() { FSize = 0; }
    // Takes out the record at index; the last record takes its place.
    inline void erase(size_t index);
    // Empties the array and gives back any heap storage.
    void Release();

private:
    [[gnu::noinline]] void Grow();
    static constexpr unsigned kInline = 3;
    // The counts first: a node keeps them in the cache line of its links.
    unsigned FSize = 0;
    unsigned FCapacity = kInline;
    TdllNotifyRecord* FData = FInline;
    TdllNotifyRecord FInline[kInline];
};

class TqpDoubleListBookmark;

// Two cache lines: the links, the bookmarks and the counts that decide
// whether anyone is to be told of a change in the first, the watchers'
// records in the second.
struct alignas(64) TdllNode {
    TdllNode* dllnNext = nullptr;
    TdllNode* dllnPrev = nullptr;
    void* dllnData = nullptr;
    // The list whose sentinels this node's chain hangs between.
    TqpSimpleDoubleList* dllnOwner = nullptr;
    // The bookmarks standing on this node, chained through the bookmarks
    // themselves: a bookmark reacts only to the deletion of its node, so it
    // needs no record, and moving one costs no search and no allocation.
    TqpDoubleListBookmark* dllnBookmarks = nullptr;
    // Counts the records taken out of dllnNotifiers, so that a notification
    // can tell cheaply that none of the watchers it is telling has gone.
    unsigned dllnRemovals = 0;
    // How many records want an insertion before, an insertion after and a
    // neighbour's deletion: a change nobody here wants costs no copy.
    unsigned dllnWantCounts[3] = {0, 0, 0};
    // Watchers of this node.
    TdllWatchers dllnNotifiers;
};

class TqpDoubleListBookmark;

// Adds (or takes away) the counted wants of one record to a node's counts:
// the count of bit i of Wants is kept at dllnWantCounts[i].
inline void qpCountNodeWants(TdllNode* Node, unsigned char Wants, bool Add)
{
    const unsigned delta = Add ? 1u : ~0u;
    Node->dllnWantCounts[0] += delta & (0u - unsigned(Wants & 1u));
    Node->dllnWantCounts[1] += delta & (0u - unsigned((Wants >> 1) & 1u));
    Node->dllnWantCounts[2] += delta & (0u - unsigned((Wants >> 2) & 1u));
}

class TqpListBaseObject {
public:
    TqpListBaseObject() = default;
    TqpListBaseObject(const TqpListBaseObject&) = delete;
    TqpListBaseObject& operator=(const TqpListBaseObject&) = delete;
    virtual ~TqpListBaseObject();

    // The list this object uses is going away.
    virtual void DetachFromList() {}
    virtual void ListChangeNotify(TdllNode* Node, TqpListChange ChangeKind, TqpNodeRelation Relation);

    // The name of the most derived class, for messages.
    QString ClassName() const;

private:
    friend class TqpSimpleDoubleList;
    friend class TqpSharedDoubleList;
    // The one list this object is a data user of, and its neighbours in that
    // list's chain of users (oldest first), so that joining and leaving cost
    // the same however many users there are.
    TqpSimpleDoubleList* m_userOf = nullptr;
    TqpListBaseObject* m_userPrev = nullptr;
    TqpListBaseObject* m_userNext = nullptr;
    TqpNotificationPass m_userPass = TqpNotificationPass::npFirstPass;

public:
    // This object as a shared list, or null: cheaper than a dynamic_cast on
    // the paths that move boundaries.
    virtual TqpSharedDoubleList* AsShared() { return nullptr; }
    const TqpSharedDoubleList* AsShared() const { return const_cast<TqpListBaseObject*>(this)->AsShared(); }
    // This object as a list bookmark, or null.
    virtual TqpDoubleListBookmark* AsListBookmark() { return nullptr; }

    // Lists and cursors are made and freed by the thousand with every
    // statement: their memory comes from the parser's block cache.
    static void* operator new(std::size_t Size) { return qp_blocks::Allocate(Size); }
    static void operator delete(void* Block, std::size_t Size) noexcept { qp_blocks::Release(Block, Size); }
};

// Abstract cursor.
class TqpListBookmark : public TqpListBaseObject {
public:
    virtual bool IsValid() const = 0;
    virtual void* Item() const = 0;
    virtual void SetItem(void* Value) = 0;
    virtual bool Bof() const = 0;
    virtual bool Eof() const = 0;
    virtual void First() = 0;
    virtual void Last() = 0;
    virtual void Next() = 0;
    virtual void Previous() = 0;
};

class TqpSimpleDoubleList : public TqpListBaseObject {
public:
    TqpSimpleDoubleList();
    ~TqpSimpleDoubleList() override;

    virtual void Clear();

    TdllNode* Head() const { return FHead; }
    TdllNode* Tail() const { return FTail; }
    // True when Node is the head, the tail or a node between them.
    bool Contains(const TdllNode* Node) const;

protected:
    friend class TqpListBaseObject;
    friend class TqpDoubleListBookmark;
    friend class TqpSharedDoubleList;

    // Used by a mirror under construction: no sentinels are made.
    struct NoSentinels {};
    explicit TqpSimpleDoubleList(NoSentinels);

    virtual void AddDataUser(TqpListBaseObject* User, TqpNotificationPass Pass);
    virtual void RemoveDataUser(TqpListBaseObject* User);
    virtual void AddNodeNotifier(TdllNode* Node, TqpListBaseObject* User, TqpNotificationPass Pass);
    virtual void RemoveNodeNotifier(TdllNode* Node, TqpListBaseObject* User);
    virtual void InitList();
    virtual void ItemNotify(void* Item, TqpItemNotification ChangeKind);
    virtual void NotifyChange(TdllNode* Node, TqpListChange ChangeKind);
    virtual void SetHeadNode(TdllNode* Node);
    virtual void SetTailNode(TdllNode* Node);

    // Detaches the data users and clears the list, once. Every destructor of
    // the hierarchy calls it; the most derived one does the work.
    void DestroyContents()
    {
        // Every level of a destructor asks; only the first call works.
        if (m_contentsDestroyed)
            return;
        m_contentsDestroyed = true;
        DoDestroyContents();
    }
    virtual void DoDestroyContents();

    // Chain primitives shared by the subclasses.
    TdllNode* InsertItemAfter(TdllNode* Node, void* Item);
    void DeleteNode(TdllNode* Node);
    void ReplaceNodeItem(TdllNode* Node, void* Item);
    void CheckHasHead() const;

    // The data users of this list in the order they came (a mirror's
    // bookmarks are its own users, not its data owner's).
    TqpListBaseObject* FFirstUser = nullptr;
    TqpListBaseObject* FLastUser = nullptr;
    TdllNode* FHead = nullptr;
    TdllNode* FTail = nullptr;

    // Drops the newest data user (a user that did not leave by itself).
    void DropLastDataUser();

    // Node watching without the detour over the data owner: the node
    // itself holds its watchers.
    // A boundary record (Boundary not dllbNone) is made only by a mirror
    // for itself.
    static inline void WatchNode(TdllNode* Node, TqpListBaseObject* User, TqpNotificationPass Pass,
                                 unsigned char Wants, TdllBoundary Boundary = dllbNone);
    static inline void UnwatchNode(TdllNode* Node, TqpListBaseObject* User, TdllBoundary Boundary = dllbNone);
    static void CountWants(TdllNode* Node, unsigned char Wants, bool Add) { qpCountNodeWants(Node, Wants, Add); }

private:
    // Takes the record at Index off Node.
    static void DropRecord(TdllNode* Node, size_t Index)
    {
        CountWants(Node, Node->dllnNotifiers[Index].dllWants, false);
        Node->dllnNotifiers.erase(Index);
        ++Node->dllnRemovals;
    }
    // UnwatchNode when the record is not where its mirror keeps its index,
    // or is no boundary record: searched for from the newest.
    [[gnu::noinline]] static void UnwatchNodeSearch(TdllNode* Node, TqpListBaseObject* User,
                                                     TdllBoundary Boundary);
    void FreeSentinels();
    // The released nodes and the sentinels of the list going away.
    [[gnu::noinline]] void FreeOwnNodes();
    void LinkUser(TqpListBaseObject* User, TqpNotificationPass Pass);
    // Tells the bookmarks on a deleted node; then lets go of any still there.
    static void NotifyBookmarksOfDeletion(TdllNode* Node);
    static void DetachBookmarksOn(TdllNode* Node);
    void UnlinkUser(TqpListBaseObject* User);
    // Tells the users of one pass that the chain was cleared, newest first.
    void NotifyCleared(TqpNotificationPass Pass);
    bool m_contentsDestroyed = false;

    // Tearing a whole chain down at once.
public:
    // For a data owner that is about to go with everything over its chain:
    // from now on a mirror leaving it or moving a boundary leaves its old
    // records on the nodes instead of taking them out one by one, nobody is
    // told of single nodes coming or going through the node records (which
    // may name mirrors already gone), and a deleted node stays allocated,
    // unlinked, until the chain is cleared; the clearing then frees every
    // node and its records in one sweep. Mirrors and bookmarks still alive
    // are detached through the data users as before. It cannot be undone.
    void BeginRelease();
    bool Releasing() const { return FReleasing; }

private:
    void FreeReleasedNodes();
    bool FReleasing = false;
    std::vector<TdllNode*> FReleasedNodes;
};

class TqpDoubleListBookmark : public TqpListBookmark {
public:
    TqpDoubleListBookmark(TqpSimpleDoubleList* AOwnerList, TdllNode* ANode);
    // The cursor a list makes for itself on its head: only a list can name
    // the key.
    class OwnCursorKey {
        friend class TqpDoubleList;
        OwnCursorKey() = default;
    };
    TqpDoubleListBookmark(OwnCursorKey, TqpSimpleDoubleList* AOwnerList);
    // The same on ANode, a node known to be in the list.
    TqpDoubleListBookmark(OwnCursorKey, TqpSimpleDoubleList* AOwnerList, TdllNode* ANode);
    ~TqpDoubleListBookmark() override;

    void DetachFromList() override;
    void ListChangeNotify(TdllNode* Node, TqpListChange ChangeKind, TqpNodeRelation Relation) override;
    TqpDoubleListBookmark* AsListBookmark() override { return this; }

    bool IsValid() const override { return FIsValid; }
    void* Item() const override;
    void SetItem(void* Value) override;
    bool Bof() const override
    {
        CheckValid();
        return FCursor == FOwnerList->FHead;
    }
    bool Eof() const override
    {
        CheckValid();
        return FCursor == FOwnerList->FTail;
    }
    void First() override
    {
        CheckValid();
        MoveToTrusted(FOwnerList->FHead->dllnNext);
    }
    void Last() override
    {
        CheckValid();
        MoveToTrusted(FOwnerList->FTail->dllnPrev);
    }
    void Next() override
    {
        if (!TqpDoubleListBookmark::Eof())
            MoveToTrusted(FCursor->dllnNext);
    }
    void Previous() override
    {
        if (!TqpDoubleListBookmark::Bof())
            MoveToTrusted(FCursor->dllnPrev);
    }
    virtual bool IsValidForList(const TqpSimpleDoubleList* List) const;

    void Reset();
    void Syncronize(const TqpDoubleListBookmark* ABookmark);

    TdllNode* Cursor() const { return FCursor; }
    TqpSimpleDoubleList* OwnerList() const { return FOwnerList; }

private:
    friend class TqpSimpleDoubleList;
    friend class TqpDoubleList;
    friend class TqpSharedDoubleList;
    // Moves the cursor; a node outside the list raises EqpLinkListError.
    void MoveTo(TdllNode* Node);
    // Moves to a node already known to be in the list (a neighbour). A
    // bookmark reacts only to the deletion of its own node (which finds it
    // in the node's chain of bookmarks); a boundary moving onto an inserted
    // node takes it along (see the mirror).
    void MoveToTrusted(TdllNode* Node)
    {
        if (Node == FCursor || !FOwnerList)
            return;
        StepOff();
        FCursor = Node;
        if (Node)
            StandOn(Node);
    }
    void CheckValid() const
    {
        if (!FIsValid || !FOwnerList) [[unlikely]]
            InvalidBookmark();
    }
    [[noreturn]] static void InvalidBookmark();

    // Moves from the node it stands on to Node: both nodes of the list and
    // not null. The same as MoveToTrusted without its checks.
    void StepTo(TdllNode* Node)
    {
        if (Node == FCursor)
            return;
        StepOff();
        FCursor = Node;
        StandOn(Node);
    }
    // Stands on Node (joins its chain of bookmarks) or steps off FCursor.
    void StandOn(TdllNode* Node)
    {
        FNodePrev = nullptr;
        FNodeNext = Node->dllnBookmarks;
        if (FNodeNext)
            FNodeNext->FNodePrev = this;
        Node->dllnBookmarks = this;
    }
    void StepOff()
    {
        if (!FCursor)
            return;
        if (FNodePrev)
            FNodePrev->FNodeNext = FNodeNext;
        else
            FCursor->dllnBookmarks = FNodeNext;
        if (FNodeNext)
            FNodeNext->FNodePrev = FNodePrev;
        FNodePrev = nullptr;
        FNodeNext = nullptr;
    }

    TdllNode* FCursor = nullptr;
    // The other bookmarks on the cursor node.
    TqpDoubleListBookmark* FNodePrev = nullptr;
    TqpDoubleListBookmark* FNodeNext = nullptr;
    bool FIsValid = false;
    TqpSimpleDoubleList* FOwnerList = nullptr;
};

class TqpDoubleList : public TqpSimpleDoubleList {
public:
    TqpDoubleList();
    ~TqpDoubleList() override;

    virtual void* CurrentItem() const;
    virtual void SetCurrentItem(void* Value);
    virtual bool IsEmpty() const { return !FHead || FHead->dllnNext == FTail; }
    virtual void Add(void* Item);
    virtual void CopyListContest(TqpDoubleList* ACopyList);
    // A new bookmark on the cursor's node; the caller owns it.
    virtual std::unique_ptr<TqpDoubleListBookmark> GetBookmark();
    virtual void InsertAfterCurrent(void* AItem, bool MoveCursorToNewItem);

    void DeleteCurrent();
    // The cursor is always a plain bookmark: its moves need no dispatch.
    void First() { FCursorObj->TqpDoubleListBookmark::First(); }
    void Last() { FCursorObj->TqpDoubleListBookmark::Last(); }
    void Next() { FCursorObj->TqpDoubleListBookmark::Next(); }
    void Previous() { FCursorObj->TqpDoubleListBookmark::Previous(); }
    bool Bof() const { return FCursorObj->TqpDoubleListBookmark::Bof(); }
    bool Eof() const { return FCursorObj->TqpDoubleListBookmark::Eof(); }
    void* FirstItem() const;
    void SetFirstItem(void* Value);
    void* LastItem() const;
    void SetLastItem(void* Value);
    int Count() const { return FCount; }
    void GotoBookmark(TqpDoubleListBookmark* ABookmark);
    bool Locate(void* AItem);
    void Remove(void* Item);
    // Remove for a list that holds Item at most once: searches from the
    // back, where the entry just added stands.
    void RemoveUnique(void* Item);
    void Pack();

    TqpDoubleListBookmark* CursorObj() const
    {
        return FCursorObj ? const_cast<TqpDoubleListBookmark*>(&*FCursorObj) : nullptr;
    }

protected:
    friend class TqpSharedDoubleList;
    explicit TqpDoubleList(NoSentinels);
    void NotifyChange(TdllNode* Node, TqpListChange ChangeKind) override;
    void DoDestroyContents() override;
    void MakeCursor();
    // The list's cursor made on Node (in the list) right away.
    void MakeCursorOn(TdllNode* Node);
    void CheckCurrent() const
    {
        if (!FCursorObj || !FCursorObj->FIsValid) [[unlikely]]
            NoCurrentItem();
        if (FCursorObj->TqpDoubleListBookmark::Bof() || FCursorObj->TqpDoubleListBookmark::Eof()) [[unlikely]]
            NoCurrentItem();
    }
    TdllNode* FirstNodeChecked() const
    {
        if (TqpDoubleList::IsEmpty()) [[unlikely]]
            NoItems();
        return FHead->dllnNext;
    }
    TdllNode* LastNodeChecked() const
    {
        if (TqpDoubleList::IsEmpty()) [[unlikely]]
            NoItems();
        return FTail->dllnPrev;
    }
    [[noreturn]] void NoCurrentItem() const;
    [[noreturn]] static void NoItems();
    // The list's cursor is valid (it then stands on a node of this list).
    bool CursorIsValid() const { return FCursorObj && FCursorObj->FIsValid; }
    // Moves the valid cursor, standing on a node, onto Node, a node already
    // known to be in the list (a neighbour of the cursor): no search, no check.
    void CursorOntoNode(TdllNode* Node) { FCursorObj->StepTo(Node); }

    int FCount = 0;
    // The list's own cursor lives inside the list.
    std::optional<TqpDoubleListBookmark> FCursorObj;
};

class TqpSharedDoubleList : public TqpDoubleList {
public:
    // A data owner.
    TqpSharedDoubleList();
    // A mirror covering what AMirroredList covers, with its cursor on
    // AMirroredList's cursor node.
    explicit TqpSharedDoubleList(TqpDoubleList* AMirroredList);
    // A mirror of the node under AMirroredList's cursor alone: a strict
    // start just before it, an end that is not strict just after it and the
    // cursor on it. The same as the mirror above followed by
    // SetStartPos(AMirroredList, true) and SetEndPos(AMirroredList, false),
    // but each boundary record is made once, on its final node.
    struct AroundCursor {};
    TqpSharedDoubleList(TqpDoubleList* AMirroredList, AroundCursor);
    // A mirror from the node under AMirroredList's cursor to AMirroredList's
    // end: the plain mirror followed by SetStartPos(AMirroredList, true).
    struct FromCursor {};
    TqpSharedDoubleList(TqpDoubleList* AMirroredList, FromCursor);
    ~TqpSharedDoubleList() override;

    void Add(void* Item) override;
    void InsertAfterCurrent(void* AItem, bool MoveCursorToNewItem) override;
    void Clear() override;
    void SetStartPos(TqpDoubleList* APositionedList, bool AStrictStartPos);
    void SetEndPos(TqpDoubleList* APositionedList, bool AStrictEndPos);
    // For a data owner: appends AItem and gives every mirror whose end is
    // still open (it reaches the tail) a strict end just before the new
    // node, so that nothing added later falls into those mirrors or has to
    // tell them about it.
    void CloseOpenMirrors(void* AItem);

    void DetachFromList() override;
    void ListChangeNotify(TdllNode* Node, TqpListChange ChangeKind, TqpNodeRelation Relation) override;
    using TqpListBaseObject::AsShared;
    TqpSharedDoubleList* AsShared() override { return this; }

    TqpDoubleList* DataOwner() const { return FDataOwner; }
    bool IsDataOwner() const { return FIsDataOwner; }
    bool StrictEndPos() const { return FStrictEndPos; }
    bool StrictStartPos() const { return FStrictStartPos; }

protected:
    void AddDataUser(TqpListBaseObject* User, TqpNotificationPass Pass) override;
    void RemoveDataUser(TqpListBaseObject* User) override;
    void AddNodeNotifier(TdllNode* Node, TqpListBaseObject* User, TqpNotificationPass Pass) override;
    void RemoveNodeNotifier(TdllNode* Node, TqpListBaseObject* User) override;
    void InitList() override;
    void ItemNotify(void* Item, TqpItemNotification ChangeKind) override;
    void NotifyChange(TdllNode* Node, TqpListChange ChangeKind) override;
    void SetHeadNode(TdllNode* Node) override;
    void SetTailNode(TdllNode* Node) override;
    void DoDestroyContents() override;

private:
    // The data owner of a new mirror of AMirroredList, which becomes its user.
    void JoinDataOwnerOf(TqpDoubleList* AMirroredList);
    // The set-up of the two mirrors that start at AMirroredList's cursor.
    void StartAtCursorOf(TqpDoubleList* AMirroredList, bool AEndAfterCursor);
    void LeaveDataOwner();
    // Puts the cursor back on the head when it is no longer inside. A cursor
    // on a boundary or next to one is inside without a walk.
    void CursorBackInside()
    {
        if (!FCursorObj || !FCursorObj->FIsValid)
            return;
        const TdllNode* cursor = FCursorObj->FCursor;
        if (cursor && FHead && FTail &&
            (cursor == FHead || cursor == FTail || cursor == FHead->dllnNext || cursor == FTail->dllnPrev))
            return;
        CursorBackInsideByWalk();
    }
    [[gnu::noinline]] void CursorBackInsideByWalk();
    // What this mirror wants to hear about Node (its head, its tail or both).
    // A mirror moves a boundary only when that boundary node is deleted, or
    // when a node is inserted just inside a strict boundary.
    unsigned char BoundaryWants(const TdllNode* Node) const
    {
        unsigned char wants = dllwDeleted;
        if (Node == FHead && FStrictStartPos)
            wants |= dllwInsertedAfter;
        if (Node == FTail && FStrictEndPos)
            wants |= dllwInsertedBefore;
        return wants;
    }
    // Brings the wants of this mirror's records on Node up to date.
    void RefreshBoundaryWants(TdllNode* Node);
    void SetStrictStart(bool Value)
    {
        if (FStrictStartPos == Value)
            return;
        FStrictStartPos = Value;
        RefreshBoundaryWants(FHead);
    }
    void SetStrictEnd(bool Value)
    {
        if (FStrictEndPos == Value)
            return;
        FStrictEndPos = Value;
        RefreshBoundaryWants(FTail);
    }
    // Raises the errors of SetStartPos and SetEndPos. The usual lists, this
    // mirror itself, its data owner or another mirror of it, with a valid
    // cursor, are told at once.
    void CheckPositionedList(TqpDoubleList* APositionedList) const
    {
        if (!FIsDataOwner && FDataOwner && APositionedList->CursorIsValid()) [[likely]] {
            if (APositionedList == FDataOwner || APositionedList == this)
                return;
            const TqpSharedDoubleList* shared = APositionedList->AsShared();
            if (shared && shared->FDataOwner == FDataOwner)
                return;
        }
        CheckPositionedListFully(APositionedList);
    }
    [[gnu::noinline]] void CheckPositionedListFully(TqpDoubleList* APositionedList) const;
    // After a boundary followed an inserted node: the bookmarks of this
    // mirror that stood at that boundary follow it too.
    void BookmarksFollowBoundary(TdllNode* From, TdllNode* To);

    // The data owner no longer wants its node records kept exact.
    bool OwnerReleasing() const
    {
        return FDataOwner && static_cast<const TqpSimpleDoubleList*>(FDataOwner)->Releasing();
    }
    // The record left behind is dropped when the released chain is freed.
    void LeaveBoundary(TdllNode* Node, TdllBoundary Boundary)
    {
        if (!OwnerReleasing())
            UnwatchNode(Node, this, Boundary);
    }
    // Where the mirror that made a boundary record keeps its index.
    friend class TdllWatchers;
    friend class TqpSimpleDoubleList;
    static unsigned* RecordIndexOf(TqpListBaseObject* Mirror, TdllBoundary Boundary)
    {
        auto* mirror = static_cast<TqpSharedDoubleList*>(Mirror);
        return Boundary == dllbHead ? &mirror->FHeadRecord : &mirror->FTailRecord;
    }

    TqpDoubleList* FDataOwner = nullptr;
    unsigned FHeadRecord = 0;
    unsigned FTailRecord = 0;
    bool FChangeInThisList = false;
    bool FIsDataOwner = true;
    bool FStrictEndPos = false;
    bool FStrictStartPos = false;
};

// Defined here, where the mirror that keeps a boundary record's index is
// known: watching and unwatching happen with every boundary that moves.
inline void TdllWatchers::erase(size_t index)
{
    if (index + 1 != FSize) {
        FData[index] = FData[FSize - 1];
        if (FData[index].dllBoundary != dllbNone)
            *TqpSharedDoubleList::RecordIndexOf(FData[index].dllRequester, FData[index].dllBoundary) =
                unsigned(index);
    }
    --FSize;
}

inline void TqpSimpleDoubleList::WatchNode(TdllNode* Node, TqpListBaseObject* User, TqpNotificationPass Pass,
                                           unsigned char Wants, TdllBoundary Boundary)
{
    if (!Node)
        return;
    if (Boundary != dllbNone)
        *TqpSharedDoubleList::RecordIndexOf(User, Boundary) = unsigned(Node->dllnNotifiers.size());
    Node->dllnNotifiers.push_back({User, Pass, Wants, Boundary});
    CountWants(Node, Wants, true);
}

inline void TqpSimpleDoubleList::UnwatchNode(TdllNode* Node, TqpListBaseObject* User, TdllBoundary Boundary)
{
    if (!Node)
        return;
    if (Boundary != dllbNone) {
        // A boundary record is found where its mirror keeps its index.
        const unsigned index = *TqpSharedDoubleList::RecordIndexOf(User, Boundary);
        const TdllWatchers& chain = Node->dllnNotifiers;
        if (index < chain.size() && chain[index].dllRequester == User && chain[index].dllBoundary == Boundary)
            [[likely]] {
            DropRecord(Node, index);
            return;
        }
    }
    UnwatchNodeSearch(Node, User, Boundary);
}
