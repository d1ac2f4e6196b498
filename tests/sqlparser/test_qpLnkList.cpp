// Linked lists with shared nodes, mirrors and bookmarks. These tests also run
// under AddressSanitizer: every deletion, clearing and destruction order
// below must leave no watcher on freed memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "sqlparser/qpLnkList.h"
#include "support/QtPrinters.h"

namespace {

// Items are letters; a list prints as the letters it covers.
struct Items {
    char letters[26];
    Items()
    {
        for (int i = 0; i < 26; ++i)
            letters[i] = char('A' + i);
    }
    void* operator[](char c) { return &letters[c - 'A']; }
};

QString Letters(const TqpSimpleDoubleList& list)
{
    QString s;
    if (!list.Head())
        return QStringLiteral("<detached>");
    for (TdllNode* n = list.Head()->dllnNext; n && n != list.Tail(); n = n->dllnNext)
        s += n->dllnData ? QChar(*static_cast<char*>(n->dllnData)) : QChar('_');
    return s;
}

char Letter(const TdllNode* node)
{
    return node && node->dllnData ? *static_cast<char*>(node->dllnData) : '^';
}

// Opens the protected operations that the tests drive directly.
class OpenList : public TqpSharedDoubleList {
public:
    using TqpSharedDoubleList::AddDataUser;
    using TqpSharedDoubleList::SetHeadNode;
    using TqpSharedDoubleList::TqpSharedDoubleList;
    using TqpSimpleDoubleList::DeleteNode;
};

class LnkListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (char c : {'A', 'B', 'C'})
            owner.Add(it[c]);
    }
    // A mirror whose only item is B.
    std::unique_ptr<TqpSharedDoubleList> MirrorOverB(bool strictStart, bool strictEnd)
    {
        auto mirror = std::make_unique<TqpSharedDoubleList>(&owner);
        EXPECT_TRUE(owner.Locate(it['B']));
        mirror->SetStartPos(&owner, strictStart);
        mirror->SetEndPos(&owner, strictEnd);
        EXPECT_EQ(Letters(*mirror), "B");
        return mirror;
    }
    void InsertAfter(char at, char item)
    {
        ASSERT_TRUE(owner.Locate(it[at]));
        owner.InsertAfterCurrent(it[item], false);
    }

    Items it;
    OpenList owner;
};

}  // namespace

TEST_F(LnkListTest, InsertionsAtMirrorBoundariesFollowTheStrictFlags)
{
    struct Case {
        bool strictStart, strictEnd;
        const char* afterB;   // mirror after inserting X right after B
        const char* beforeB;  // then after inserting Y right before B
    };
    const Case cases[] = {
        {true, false, "BX", "BX"},
        {true, true, "B", "B"},
        {false, false, "BX", "YBX"},
        {false, true, "B", "YB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.strictStart << c.strictEnd);
        owner.Clear();
        for (char l : {'A', 'B', 'C'})
            owner.Add(it[l]);
        auto mirror = MirrorOverB(c.strictStart, c.strictEnd);
        InsertAfter('B', 'X');
        EXPECT_EQ(Letters(*mirror), c.afterB);
        InsertAfter('A', 'Y');
        EXPECT_EQ(Letters(*mirror), c.beforeB);
        EXPECT_EQ(Letters(owner), "AYBXC");
    }
}

TEST_F(LnkListTest, InsertingThroughAMirrorKeepsTheNewItemInside)
{
    auto mirror = MirrorOverB(true, true);
    mirror->Add(it['X']);
    EXPECT_EQ(Letters(*mirror), "BX");
    EXPECT_EQ(Letters(owner), "ABXC");
    mirror->First();
    mirror->InsertAfterCurrent(it['Y'], true);
    EXPECT_EQ(Letters(*mirror), "BYX");
    EXPECT_EQ(mirror->CurrentItem(), it['Y']);
    EXPECT_EQ(owner.Count(), 5);
    EXPECT_EQ(mirror->Count(), -1);
}

TEST_F(LnkListTest, DeletingTheOnlyItemOfAMirrorLeavesItEmptyBetweenNeighbours)
{
    auto mirror = MirrorOverB(true, false);
    owner.Remove(it['B']);
    EXPECT_TRUE(mirror->IsEmpty());
    EXPECT_EQ(Letter(mirror->Head()), 'A');
    EXPECT_EQ(Letter(mirror->Tail()), 'C');
    EXPECT_EQ(owner.Count(), 2);
    EXPECT_EQ(mirror->Count(), -1);
}

TEST_F(LnkListTest, ClearingAMirrorDeletesItsStretchFromTheOwner)
{
    auto mirror = MirrorOverB(true, false);
    auto other = std::make_unique<TqpSharedDoubleList>(mirror.get());
    mirror->Clear();
    EXPECT_EQ(Letters(owner), "AC");
    EXPECT_TRUE(mirror->IsEmpty());
    EXPECT_TRUE(other->IsEmpty());
    EXPECT_EQ(owner.Count(), 2);
}

TEST_F(LnkListTest, BookmarksStepOffDeletedNodes)
{
    ASSERT_TRUE(owner.Locate(it['B']));
    std::unique_ptr<TqpDoubleListBookmark> onB = owner.GetBookmark();
    owner.Remove(it['B']);
    EXPECT_EQ(onB->Item(), it['C']);

    // A bookmark at EOF of a mirror, on the mirror's tail C: the tail moves
    // on past C and the bookmark stays at EOF, on the new tail.
    owner.Clear();
    for (char c : {'A', 'B', 'C', 'D'})
        owner.Add(it[c]);
    auto mirror = MirrorOverB(true, false);
    mirror->Last();
    mirror->Next();
    ASSERT_TRUE(mirror->Eof());
    std::unique_ptr<TqpDoubleListBookmark> atEof = mirror->GetBookmark();
    ASSERT_EQ(Letter(atEof->Cursor()), 'C');
    owner.Remove(it['C']);
    EXPECT_TRUE(atEof->Eof());
    EXPECT_EQ(Letter(atEof->Cursor()), 'D');
    EXPECT_EQ(Letter(mirror->Tail()), 'D');
    EXPECT_EQ(Letters(*mirror), "B");
}

TEST_F(LnkListTest, ClearingTheOwnerResetsBookmarksAndMirrors)
{
    auto mirror = MirrorOverB(true, false);
    ASSERT_TRUE(owner.Locate(it['C']));
    auto bookmark = owner.GetBookmark();
    mirror->First();
    auto mirrorBookmark = mirror->GetBookmark();
    owner.Clear();
    EXPECT_TRUE(bookmark->Bof());
    EXPECT_TRUE(mirrorBookmark->Bof());
    EXPECT_EQ(mirror->Head(), owner.Head());
    EXPECT_EQ(mirror->Tail(), owner.Tail());
    EXPECT_EQ(owner.Count(), 0);
    owner.Add(it['Z']);
    EXPECT_EQ(Letters(*mirror), "Z");
}

TEST_F(LnkListTest, DestroyingTheOwnerDetachesMirrorsAndBookmarks)
{
    auto doomed = std::make_unique<TqpSharedDoubleList>();
    for (char c : {'A', 'B', 'C'})
        doomed->Add(it[c]);
    doomed->First();
    auto bookmark = doomed->GetBookmark();
    auto mirror = std::make_unique<TqpSharedDoubleList>(doomed.get());
    mirror->Last();
    auto mirrorBookmark = mirror->GetBookmark();
    auto mirrorOfMirror = std::make_unique<TqpSharedDoubleList>(mirror.get());
    doomed.reset();
    EXPECT_FALSE(bookmark->IsValid());
    EXPECT_FALSE(mirrorBookmark->IsValid());
    EXPECT_EQ(mirror->DataOwner(), nullptr);
    EXPECT_EQ(mirror->Head(), nullptr);
    EXPECT_EQ(mirrorOfMirror->DataOwner(), nullptr);
    EXPECT_TRUE(mirror->IsEmpty());
    try {
        bookmark->Item();
        FAIL() << "nothing raised";
    } catch (const EqpListBookmarkError& e) {
        EXPECT_EQ(e.Message(), "Invalid bookmark: Can't get the item");
    }
    try {
        mirror->Locate(it['A']);
        FAIL() << "nothing raised";
    } catch (const EqpLinkListError& e) {
        EXPECT_EQ(e.Message(), "Invalid link list - no head node");
    }
    mirrorBookmark.reset();
    mirrorOfMirror.reset();
    mirror.reset();
    bookmark.reset();
}

TEST_F(LnkListTest, DestroyingAMirrorLeavesTheOwnerWhole)
{
    auto mirror = MirrorOverB(true, true);
    mirror->First();
    auto bookmark = mirror->GetBookmark();
    mirror.reset();
    EXPECT_FALSE(bookmark->IsValid());
    EXPECT_EQ(Letters(owner), "ABC");
    owner.Remove(it['B']);
    EXPECT_EQ(Letters(owner), "AC");
}

TEST_F(LnkListTest, ErrorsCarryTheirMessages)
{
    auto expectError = [](auto&& action, const QString& message) {
        try {
            action();
            ADD_FAILURE() << "nothing raised: " << message.toStdString();
        } catch (const EqpLinkListError& e) {
            EXPECT_EQ(e.Message(), message);
        }
    };
    owner.First();
    owner.Previous();
    ASSERT_TRUE(owner.Bof());
    expectError([&] { owner.DeleteCurrent(); },
                "Either Bof or Eof is true - no current item for the operation");
    expectError([&] { owner.CurrentItem(); },
                "Either Bof or Eof is true - no current item for the operation");
    TqpDoubleList empty;
    expectError([&] { empty.FirstItem(); }, "There is no items in the list");
    expectError([&] { empty.LastItem(); }, "There is no items in the list");
    expectError([&] { owner.DeleteNode(owner.Head()); }, "Can't delete Head or Tail node");
    expectError([&] { owner.AddDataUser(&owner, TqpNotificationPass::npFirstPass); },
                "Can't add master list to the data users list");
    expectError([&] { owner.SetStartPos(&owner, true); },
                "List is not a mirroring list: Can't set the start or end postions");
    TqpSharedDoubleList stranger;
    stranger.Add(it['Z']);
    auto mirror = MirrorOverB(false, false);
    expectError([&] { mirror->SetEndPos(&stranger, true); },
                "Lists do not share data: Can't set the start or end postions");
    expectError([&] { TqpDoubleListBookmark b(&owner, stranger.Head()->dllnNext); },
                "New cursor is not part of the list");
    stranger.First();
    auto foreign = stranger.GetBookmark();
    expectError([&] { owner.GotoBookmark(foreign.get()); },
                "Invalid bookmark: Bookmark does not point into this list");
    EXPECT_THROW(owner.SetHeadNode(owner.Tail()), EAssertionFailed);
    TqpDoubleListBookmark nowhere(&owner, nullptr);
    EXPECT_FALSE(nowhere.IsValid());
    EXPECT_THROW(nowhere.Next(), EAssertionFailed);
}

TEST_F(LnkListTest, ItemAccessAndHousekeeping)
{
    owner.Add(it['A']);
    ASSERT_TRUE(owner.Locate(it['A']));
    owner.DeleteCurrent();  // the A nearer the head goes
    EXPECT_EQ(Letters(owner), "BCA");
    EXPECT_EQ(owner.CurrentItem(), it['B']);  // the cursor moved on to the next item
    owner.SetCurrentItem(it['D']);
    EXPECT_EQ(Letters(owner), "DCA");
    owner.SetFirstItem(it['E']);
    owner.SetLastItem(it['F']);
    EXPECT_EQ(Letters(owner), "ECF");
    owner.Add(nullptr);
    owner.Add(it['G']);
    owner.Pack();
    EXPECT_EQ(Letters(owner), "ECFG");
    EXPECT_FALSE(owner.Locate(it['Z']));
    owner.Remove(it['Z']);
    EXPECT_EQ(owner.Count(), 4);

    TqpDoubleList copy;
    copy.Add(it['Q']);
    copy.CopyListContest(&owner);
    EXPECT_EQ(Letters(copy), "ECFG");
    EXPECT_TRUE(owner.Eof());

    ASSERT_TRUE(owner.Locate(it['F']));
    auto bookmark = owner.GetBookmark();
    owner.First();
    owner.GotoBookmark(bookmark.get());
    EXPECT_EQ(owner.CurrentItem(), it['F']);
    bookmark->SetItem(it['H']);
    EXPECT_EQ(owner.CurrentItem(), it['H']);

    auto mirror = std::make_unique<TqpSharedDoubleList>(&owner);
    EXPECT_EQ(mirror->CurrentItem(), it['H']);  // the mirror starts on the owner's cursor
    EXPECT_TRUE(bookmark->IsValidForList(mirror.get()));
    mirror->SetStartPos(mirror.get(), true);
    EXPECT_EQ(Letters(*mirror), "HG");
    owner.First();
    EXPECT_FALSE(owner.CursorObj()->IsValidForList(mirror.get()));
}

// Random edits through the owner and several mirrors, with bookmarks
// watching: afterwards every mirror still leads from its head to its tail
// and every bookmark still stands in its list.
TEST_F(LnkListTest, RandomEditsKeepEveryListConsistent)
{
    std::mt19937 rng(20261217);
    std::vector<std::unique_ptr<TqpSharedDoubleList>> mirrors;
    std::vector<std::unique_ptr<TqpDoubleListBookmark>> bookmarks;
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    for (int step = 0; step < 4000; ++step) {
        TqpSharedDoubleList* list =
            mirrors.empty() || pick(3) == 0 ? &owner : mirrors[size_t(pick(int(mirrors.size())))].get();
        switch (pick(9)) {
            case 0:
            case 1:
                list->Add(it[char('A' + pick(26))]);
                break;
            case 2:
                if (!list->Eof() && !list->Bof())
                    list->DeleteCurrent();
                break;
            case 3:
                list->InsertAfterCurrent(it[char('A' + pick(26))], pick(2) == 0);
                break;
            case 4:
                if (mirrors.size() < 6) {
                    mirrors.push_back(std::make_unique<TqpSharedDoubleList>(list));
                    if (pick(2))
                        mirrors.back()->SetStartPos(mirrors.back().get(), pick(2) == 0);
                }
                break;
            case 5:
                if (!mirrors.empty())
                    mirrors.erase(mirrors.begin() + pick(int(mirrors.size())));
                break;
            case 6:
                if (bookmarks.size() < 10)
                    bookmarks.push_back(list->GetBookmark());
                else
                    bookmarks.erase(bookmarks.begin() + pick(int(bookmarks.size())));
                break;
            case 7:
                for (int k = pick(4); k >= 0; --k)
                    list->Next();
                if (pick(2))
                    list->Previous();
                break;
            case 8:
                if (pick(20) == 0)
                    list->Clear();
                else
                    list->First();
                break;
        }
    }
    for (const auto& m : mirrors) {
        bool reached = false;
        for (TdllNode* n = m->Head(); n; n = n->dllnNext)
            reached = reached || n == m->Tail();
        EXPECT_TRUE(reached);
    }
    for (const auto& b : bookmarks) {
        if (b->IsValid()) {
            EXPECT_TRUE(b->OwnerList()->Contains(b->Cursor()));
        }
    }
    int counted = 0;
    for (TdllNode* n = owner.Head()->dllnNext; n != owner.Tail(); n = n->dllnNext)
        ++counted;
    EXPECT_EQ(owner.Count(), counted);
}

// Strict flags set again on a living mirror, and inherited by a mirror made
// from it, rule the insertions that follow exactly as flags given at once.
TEST_F(LnkListTest, StrictFlagsSetLaterRuleLaterInsertions)
{
    struct Case {
        bool strictStart, strictEnd;
        const char* expected;  // after inserting X right after B, then Y right before B
    };
    const Case finals[] = {
        {true, false, "BX"}, {true, true, "B"}, {false, false, "YBX"}, {false, true, "YB"}};
    for (bool firstStart : {false, true}) {
        for (bool firstEnd : {false, true}) {
            for (const Case& c : finals) {
                SCOPED_TRACE(testing::Message()
                             << firstStart << firstEnd << " -> " << c.strictStart << c.strictEnd);
                owner.Clear();
                for (char l : {'A', 'B', 'C'})
                    owner.Add(it[l]);
                auto mirror = MirrorOverB(firstStart, firstEnd);
                ASSERT_TRUE(owner.Locate(it['B']));
                mirror->SetStartPos(&owner, c.strictStart);
                mirror->SetEndPos(&owner, c.strictEnd);
                auto copy = std::make_unique<TqpSharedDoubleList>(mirror.get());
                EXPECT_EQ(copy->StrictStartPos(), c.strictStart);
                EXPECT_EQ(copy->StrictEndPos(), c.strictEnd);
                InsertAfter('B', 'X');
                InsertAfter('A', 'Y');
                EXPECT_EQ(Letters(*mirror), c.expected);
                EXPECT_EQ(Letters(*copy), c.expected);
            }
        }
    }
}

// Mirrors over the same stretch keep their records on the same boundary
// nodes; as some of them go, the records of the others move about there.
// The ones left must still hear what their strict flags ask for, also after
// their flags change.
TEST_F(LnkListTest, MirrorsSharingBoundariesStayExactAsOthersGo)
{
    const std::vector<std::vector<int>> leaving = {{}, {0}, {2}, {4}, {1, 3}, {0, 2, 4}, {3, 0, 1}};
    for (const auto& gone : leaving) {
        for (bool strict : {false, true}) {
            SCOPED_TRACE(testing::Message() << "gone " << gone.size() << " strict " << strict);
            owner.Clear();
            for (char l : {'A', 'B', 'C'})
                owner.Add(it[l]);
            std::vector<std::unique_ptr<TqpSharedDoubleList>> mirrors;
            for (int i = 0; i < 5; ++i)
                mirrors.push_back(MirrorOverB(i % 2 == 0, i % 2 == 1));
            for (int i : gone)
                mirrors[size_t(i)].reset();
            for (auto& m : mirrors) {
                if (!m)
                    continue;
                ASSERT_TRUE(owner.Locate(it['B']));
                m->SetStartPos(&owner, strict);
                m->SetEndPos(&owner, strict);
            }
            InsertAfter('B', 'X');
            InsertAfter('A', 'Y');
            for (auto& m : mirrors) {
                if (m) {
                    EXPECT_EQ(Letters(*m), strict ? "B" : "YBX");
                }
            }
        }
    }
}

// Closing the open mirrors fences them off: nothing appended or inserted at
// their new end afterwards falls into them, and a cursor left at their old
// end comes back inside.
TEST_F(LnkListTest, ClosedMirrorsTakeNothingAddedAfterwards)
{
    auto open = std::make_unique<TqpSharedDoubleList>(&owner);
    ASSERT_TRUE(owner.Locate(it['B']));
    open->SetStartPos(&owner, true);  // B C, its end open at the owner's tail
    auto other = std::make_unique<TqpSharedDoubleList>(open.get());
    other->Last();
    other->Next();
    ASSERT_TRUE(other->Eof());
    owner.CloseOpenMirrors(it['Z']);
    EXPECT_EQ(Letters(owner), "ABCZ");
    for (TqpSharedDoubleList* m : {open.get(), other.get()}) {
        EXPECT_EQ(Letters(*m), "BC");
        EXPECT_TRUE(m->StrictEndPos());
    }
    EXPECT_TRUE(other->Bof());
    owner.Add(it['W']);
    InsertAfter('C', 'Q');  // right before the new end of both mirrors
    EXPECT_EQ(Letters(owner), "ABCQZW");
    EXPECT_EQ(Letters(*open), "BC");
    EXPECT_EQ(Letters(*other), "BC");
    EXPECT_THROW(open->CloseOpenMirrors(it['Z']), EqpLinkListError);
}

// A released chain: its users go in any order, some before the owner and
// some after it, and a node deleted meanwhile stays walkable until the
// chain is cleared. Under AddressSanitizer no order may touch freed memory.
TEST(LnkListRelease, EveryDestructionOrderEndsClean)
{
    Items it;
    std::vector<int> order = {0, 1, 2, 3, 4, 5};
    do {
        auto owner = std::make_unique<OpenList>();
        for (char c : {'A', 'B', 'C', 'D', 'E'})
            owner->Add(it[c]);
        // A strict mirror over B..D, a mirror of it, a mirror over D alone,
        // and bookmarks on the owner and on the first mirror.
        auto outer = std::make_unique<OpenList>(owner.get());
        ASSERT_TRUE(owner->Locate(it['B']));
        outer->SetStartPos(owner.get(), true);
        ASSERT_TRUE(owner->Locate(it['D']));
        outer->SetEndPos(owner.get(), true);
        ASSERT_EQ(Letters(*outer), "BCD");
        auto inner = std::make_unique<TqpSharedDoubleList>(outer.get());
        auto lastOnly = std::make_unique<OpenList>(owner.get());
        lastOnly->SetStartPos(owner.get(), false);
        lastOnly->SetEndPos(owner.get(), false);
        ASSERT_EQ(Letters(*lastOnly), "D");
        owner->First();
        auto ownerMark = owner->GetBookmark();
        outer->Last();
        auto outerMark = outer->GetBookmark();

        owner->BeginRelease();
        EXPECT_TRUE(owner->Releasing());
        // Clearing a mirror of a released chain leaves the items to the owner.
        lastOnly->Clear();
        EXPECT_EQ(Letters(*owner), "ABCDE");
        // A deleted node leaves the chain; the mirrors bounded by it are no
        // longer kept exact but still walk allocated nodes to an end.
        ASSERT_TRUE(owner->Locate(it['E']));
        owner->DeleteNode(owner->Tail()->dllnPrev);
        EXPECT_EQ(Letters(*owner), "ABCD");
        EXPECT_TRUE(Letters(*lastOnly).startsWith(QStringLiteral("D")));
        EXPECT_TRUE(Letters(*outer).startsWith(QStringLiteral("BCD")));

        std::vector<std::function<void()>> steps = {
            [&] { owner.reset(); },    [&] { outer.reset(); },     [&] { inner.reset(); },
            [&] { lastOnly.reset(); }, [&] { ownerMark.reset(); }, [&] { outerMark.reset(); },
        };
        for (int i : order) {
            steps[i]();
            if (!owner) {
                if (outer) {
                    EXPECT_EQ(outer->DataOwner(), nullptr);
                }
                if (inner) {
                    EXPECT_EQ(inner->Head(), nullptr);
                }
                if (ownerMark) {
                    EXPECT_FALSE(ownerMark->IsValid());
                }
                if (outerMark) {
                    EXPECT_FALSE(outerMark->IsValid());
                }
            }
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

// Clearing a released owner while its mirrors live moves them onto the empty
// chain, as without the release; the mirrors go afterwards.
TEST(LnkListRelease, ClearingAReleasedOwnerKeepsLiveMirrorsSound)
{
    Items it;
    OpenList owner;
    for (char c : {'A', 'B', 'C'})
        owner.Add(it[c]);
    auto mirror = std::make_unique<OpenList>(&owner);
    ASSERT_TRUE(owner.Locate(it['B']));
    mirror->SetStartPos(&owner, true);
    mirror->SetEndPos(&owner, true);
    mirror->First();
    auto mark = mirror->GetBookmark();
    owner.BeginRelease();
    // A mirror is not the chain's owner: it cannot release it.
    mirror->BeginRelease();
    EXPECT_FALSE(mirror->Releasing());
    owner.Clear();
    EXPECT_EQ(Letters(owner), "");
    EXPECT_EQ(Letters(*mirror), "");
    EXPECT_TRUE(mark->IsValid());
    EXPECT_TRUE(mark->Bof());
    try {
        owner.CloseOpenMirrors(it['D']);
        FAIL() << "nothing raised";
    } catch (const EqpLinkListError& e) {
        EXPECT_EQ(e.Message(), "A list being released takes no more items");
    }
    mark.reset();
    mirror.reset();
}

// A mirror going away takes its cursor off the node it stands on, wherever
// that cursor sits among the other bookmarks there, and leaves them on the
// node: deleting the node afterwards moves each of them on. A bookmark made
// on the mirror itself is detached. Chains released or not.
TEST(LnkListMirrorTeardown, CursorLeavesItsNodeAmongOtherBookmarks)
{
    struct Case {
        int before;       // bookmarks on the node made before the mirror
        int after;        // and after it
        bool mirrorMark;  // a bookmark on the mirror alive when it goes
        bool released;
    };
    const Case cases[] = {
        {0, 0, false, false}, {1, 0, false, false}, {0, 1, false, false}, {2, 2, false, false},
        {1, 1, true, false},  {0, 0, true, true},   {1, 2, false, true},  {2, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " before, " << c.after << " after, mirror mark "
                                        << c.mirrorMark << ", released " << c.released);
        Items it;
        OpenList owner;
        for (char ch : {'A', 'B', 'C', 'D'})
            owner.Add(it[ch]);
        ASSERT_TRUE(owner.Locate(it['C']));
        TdllNode* nodeC = owner.CursorObj()->Cursor();
        std::vector<std::unique_ptr<TqpDoubleListBookmark>> marks;
        for (int i = 0; i < c.before; ++i)
            marks.push_back(owner.GetBookmark());
        auto mirror = std::make_unique<TqpSharedDoubleList>(&owner);
        ASSERT_EQ(mirror->CurrentItem(), it['C']);
        for (int i = 0; i < c.after; ++i)
            marks.push_back(owner.GetBookmark());
        std::unique_ptr<TqpDoubleListBookmark> mirrorMark;
        if (c.mirrorMark)
            mirrorMark = mirror->GetBookmark();
        if (c.released)
            owner.BeginRelease();
        mirror.reset();
        if (mirrorMark) {
            EXPECT_FALSE(mirrorMark->IsValid());
        }
        int onC = 0;
        for (const auto& mark : marks) {
            ASSERT_TRUE(mark->IsValid());
            EXPECT_EQ(mark->Item(), it['C']);
            onC += mark->Cursor() == nodeC;
        }
        EXPECT_EQ(onC, c.before + c.after);
        owner.DeleteNode(nodeC);
        EXPECT_EQ(Letters(owner), "ABD");
        for (const auto& mark : marks)
            EXPECT_EQ(mark->Item(), it['D']);
        EXPECT_EQ(owner.CurrentItem(), it['D']);
        marks.clear();
        mirrorMark.reset();
    }
}

// A mirror set up in one step around or from the source's cursor behaves as
// the plain mirror positioned afterwards: same stretch, strictness and
// cursor, and the same stretch after edits at and next to its boundaries.
TEST(LnkListMirrorAtCursor, OneStepSetUpMatchesTheLongWay)
{
    enum Kind { Around, From };
    // Where the source's cursor stands: -1 before the first item, 5 after
    // the last, else on that item.
    const int places[] = {-1, 0, 2, 4, 5};
    // The edits made through the owner after the mirrors are made: insert
    // the second letter after the first ('^' = at the front), or delete
    // the first ('-' as second letter).
    const std::vector<std::pair<char, char>> edits = {{'C', 'X'}, {'B', 'Y'}, {'^', 'Z'}, {'E', 'W'},
                                                      {'C', '-'}, {'D', 'V'}, {'B', '-'}, {'Y', '-'}};
    for (int source = 0; source < 3; ++source) {
        for (int place : places) {
            for (Kind kind : {Around, From}) {
                SCOPED_TRACE(testing::Message()
                             << "source " << source << " place " << place << " kind " << kind);
                Items it;
                OpenList owner;
                for (char c : {'A', 'B', 'C', 'D', 'E'})
                    owner.Add(it[c]);
                // Source 0 is the owner; 1 and 2 are mirrors over all of
                // it, with loose and strict boundaries.
                std::unique_ptr<OpenList> over;
                if (source > 0) {
                    over = std::make_unique<OpenList>(&owner);
                    owner.First();
                    over->SetStartPos(&owner, source == 2);
                    owner.Last();
                    over->SetEndPos(&owner, source == 2);
                }
                TqpDoubleList* src = over ? static_cast<TqpDoubleList*>(over.get()) : &owner;
                src->First();
                if (place < 0) {
                    src->Previous();
                } else {
                    for (int i = 0; i < place; ++i)
                        src->Next();
                }
                auto longWay = std::make_unique<OpenList>(src);
                longWay->SetStartPos(src, true);
                if (kind == Around)
                    longWay->SetEndPos(src, false);
                std::unique_ptr<OpenList> oneStep =
                    kind == Around ? std::make_unique<OpenList>(src, TqpSharedDoubleList::AroundCursor{})
                                   : std::make_unique<OpenList>(src, TqpSharedDoubleList::FromCursor{});
                EXPECT_EQ(Letters(*oneStep), Letters(*longWay));
                EXPECT_EQ(oneStep->StrictStartPos(), longWay->StrictStartPos());
                EXPECT_EQ(oneStep->StrictEndPos(), longWay->StrictEndPos());
                EXPECT_EQ(oneStep->Bof(), longWay->Bof());
                EXPECT_EQ(oneStep->Eof(), longWay->Eof());
                EXPECT_EQ(Letter(oneStep->CursorObj()->Cursor()), Letter(longWay->CursorObj()->Cursor()));
                for (const auto& [at, what] : edits) {
                    if (what == '-') {
                        ASSERT_TRUE(owner.Locate(it[at]));
                        owner.DeleteCurrent();
                    } else {
                        if (at == '^')
                            owner.First(), owner.Previous();
                        else
                            ASSERT_TRUE(owner.Locate(it[at]));
                        owner.InsertAfterCurrent(it[what], false);
                    }
                    EXPECT_EQ(Letters(*oneStep), Letters(*longWay)) << at << what;
                }
                // Either may go first; the other stays sound.
                if (place % 2)
                    longWay.reset();
                else
                    oneStep.reset();
                owner.Clear();
                EXPECT_EQ(Letters(longWay ? *longWay : *oneStep), "");
            }
        }
    }
}
