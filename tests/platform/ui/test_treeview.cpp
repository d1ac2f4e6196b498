// TTreeView headless: nodes in tree order with their data, the expand button
// before children exist, OnExpanding that adds children or refuses, images
// from an image list for normal and selected nodes, deletion events children
// first, and selection through a real click and real keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeWidget>

#include "platform/ui/ComCtrls.h"
#include "platform/ui/Forms.h"

namespace {

// Holds a form filled by one tree, together with helpers that read the nodes back and send real Qt
// events to the underlying QTreeWidget. The form owns the tree, so TearDown frees just the form.
class TreeViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 300, 300);
        tree = new TTreeView(form);
        tree->SetParent(form);
        tree->SetBounds(0, 0, 300, 300);
    }
    void TearDown() override { form->Free(); }

    // Walks with GetNext, which goes down into children even when their parent is collapsed, so
    // the list shows the whole tree and not just the visible rows.
    QStringList texts() const
    {
        QStringList out;
        for (TTreeNode* n = tree->Items()->GetFirstNode(); n; n = n->GetNext())
            out << n->Text();
        return out;
    }
    // A left click in the middle of the node's row.
    void click(TTreeNode* node)
    {
        QTreeWidget* w = tree->Tree();
        const QRect r = w->visualItemRect(node->Item());
        // The rectangle is valid only for a row the view can lay out, so the node must not be
        // hidden under a collapsed parent. A failed assertion here leaves this helper but not the
        // calling test.
        ASSERT_TRUE(r.isValid());
        const QPointF at = r.center();
        const QPointF global = w->viewport()->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // Mouse events go to the viewport, since the item rectangle is in viewport coordinates and
        // a Qt scroll area receives its mouse input there.
        QApplication::sendEvent(w->viewport(), &press);
        // The last button argument is the state after the event, hence NoButton: the left button
        // is already up when a release is delivered.
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(w->viewport(), &release);
    }
    void key(int qtKey)
    {
        QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier);
        // Keys go to the tree widget itself, which holds the keyboard handling, and not to its
        // viewport. A press is enough to move the selection.
        QApplication::sendEvent(tree->Tree(), &press);
    }

    TForm* form = nullptr;
    TTreeView* tree = nullptr;
};

TEST_F(TreeViewTest, NodesWalkInTreeOrderWithTheirData)
{
    // The two integers serve as distinct addresses. Data is compared as a pointer and the values
    // are not read.
    int a = 1, b = 2;
    TTreeNodes* items = tree->Items();
    TTreeNode* uno = items->AddChildObject(nullptr, "uno", &a);
    TTreeNode* dos = items->AddChild(nullptr, "dos");
    TTreeNode* unoA = items->AddChildObject(uno, "uno.a", &b);
    items->AddChild(unoA, "uno.a.i");
    // Add makes a sibling of the node it is given, while AddChild makes a child. So "uno.b" lands
    // under "uno", next to "uno.a".
    items->Add(unoA, "uno.b");
    items->AddChild(dos, "dos.a");

    EXPECT_EQ(texts(), QStringList({"uno", "uno.a", "uno.a.i", "uno.b", "dos", "dos.a"}));
    ASSERT_EQ(items->Count(), 6);
    for (int i = 0; i < items->Count(); ++i)
        EXPECT_EQ(items->Item(i)->AbsoluteIndex(), i);
    // Levels count from 0 at the top: "uno" is 0, "uno.a" is 1 and "uno.a.i", at index 2, is 2.
    EXPECT_EQ(items->Item(2)->Level(), 2);
    EXPECT_EQ(items->Item(2)->Parent(), unoA);
    EXPECT_EQ(unoA->Data(), &b);
    EXPECT_EQ(uno->Data(), &a);
    EXPECT_TRUE(uno->HasChildren());
    EXPECT_FALSE(items->Item(2)->HasChildren());
    EXPECT_THROW(items->Item(6), EListError);
    EXPECT_THROW(items->Item(-1), EListError);

    // Deleting a node takes its subtree along, so "uno.a.i" goes too and six nodes become four.
    // Index 3 is then "dos.a", the last child of "dos".
    unoA->Delete();
    EXPECT_EQ(texts(), QStringList({"uno", "uno.b", "dos", "dos.a"}));
    items->Item(3)->Delete();
    EXPECT_FALSE(dos->HasChildren()) << "a node that lost its last child shows no button";
}

TEST_F(TreeViewTest, ExpandingAddsChildrenOnDemandOrIsRefused)
{
    TTreeNode* lazy = tree->Items()->AddChild(nullptr, "lazy");
    TTreeNode* refused = tree->Items()->AddChild(nullptr, "refused");
    TTreeNode* empty = tree->Items()->AddChild(nullptr, "empty");
    // Marks the nodes as having children while their Count is still 0, which makes the expand
    // button appear before anything is loaded.
    for (TTreeNode* n : {lazy, refused, empty})
        n->SetHasChildren(true);
    EXPECT_EQ(lazy->Item()->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    EXPECT_EQ(lazy->Count(), 0);

    QList<QString> asked;
    // Children are added only while the node has none, so a second expansion does not duplicate
    // them. The node "empty" is allowed to open but receives nothing, which is a different case
    // from a refusal.
    tree->OnExpanding = [&](TComponent*, TTreeNode* node, bool& allow) {
        asked << node->Text();
        if (node == lazy && node->Count() == 0) {
            tree->Items()->AddChild(node, "hijo 1");
            tree->Items()->AddChild(node, "hijo 2");
        }
        allow = node != refused;
    };
    form->Show();
    // The user's expansion (the view expands, then asks) and code's.
    tree->Tree()->expandItem(lazy->Item());
    EXPECT_TRUE(lazy->Expanded());
    EXPECT_EQ(lazy->Count(), 2);
    tree->Tree()->expandItem(refused->Item());
    // The view had already opened the item when the handler refused, so the tree must close it
    // again.
    EXPECT_FALSE(refused->Expanded());
    EXPECT_TRUE(refused->HasChildren()) << "a refusal keeps the button";
    empty->SetExpanded(true);
    EXPECT_FALSE(empty->Expanded());
    // Permission without children closes the node and drops its mark, while a refusal leaves the
    // mark so that the user can try again.
    EXPECT_FALSE(empty->HasChildren()) << "no child came: the button goes";
    EXPECT_EQ(asked, QList<QString>({"lazy", "refused", "empty"}));

    // Collapsing and expanding again asks again, and the children stay.
    lazy->SetExpanded(false);
    lazy->SetExpanded(true);
    EXPECT_EQ(lazy->Count(), 2);
    // Collapsing raises no question. The reopening adds the fourth entry to the three already
    // there, and the Count check in the handler keeps the two children.
    EXPECT_EQ(asked.size(), 4);
}

TEST_F(TreeViewTest, NormalAndSelectedImagesComeFromTheImageList)
{
    // The list lives on the stack and is destroyed before TearDown frees the tree, so it is
    // detached with SetImages(nullptr) before the test ends.
    TImageList images;
    QImage strip(48, 16, QImage::Format_ARGB32);
    // Paints three squares with hues 0, 100 and 200. Square 1 covers columns 16 to 31, so each
    // image can be told apart by a single pixel.
    for (int i = 0; i < 3; ++i)
        for (int x = 0; x < 16; ++x)
            for (int y = 0; y < 16; ++y)
                strip.setPixelColor(i * 16 + x, y, QColor::fromHsv(i * 100, 255, 255));
    images.Add(strip);
    tree->SetImages(&images);
    TTreeNode* n = tree->Items()->AddChild(nullptr, "n");
    TTreeNode* none = tree->Items()->AddChild(nullptr, "none");
    n->SetImageIndex(1);
    n->SetSelectedIndex(2);
    none->SetImageIndex(7);  // outside the list

    const QIcon icon = n->Item()->icon(0);
    // Both pictures sit in one icon under different modes: Normal gives the image index and
    // Selected the selected index. The pixel at (8, 8) is away from the edges of the 16 by 16
    // square.
    EXPECT_EQ(icon.pixmap(16, QIcon::Normal).toImage().pixelColor(8, 8), images.GetImage(1).pixelColor(8, 8));
    EXPECT_EQ(icon.pixmap(16, QIcon::Selected).toImage().pixelColor(8, 8),
              images.GetImage(2).pixelColor(8, 8));
    EXPECT_TRUE(none->Item()->icon(0).isNull());
    tree->SetImages(nullptr);
    // Taking the list away must also clear icons already placed on the items, not just affect
    // nodes added later.
    EXPECT_TRUE(n->Item()->icon(0).isNull());
}

TEST_F(TreeViewTest, DeletionRunsForEveryNodeChildrenFirst)
{
    TTreeNode* a = tree->Items()->AddChild(nullptr, "a");
    TTreeNode* a1 = tree->Items()->AddChild(a, "a1");
    tree->Items()->AddChild(a1, "a1x");
    tree->Items()->AddChild(nullptr, "b");
    QStringList gone;
    // The handler reads the parent's text, so the parent must still be alive and linked when the
    // event for its child runs.
    tree->OnDeletion = [&](TComponent*, TTreeNode* node) {
        gone << node->Text() + "<" + (node->Parent() ? node->Parent()->Text() : QString("top"));
    };
    tree->Items()->Clear();
    // Clear removes top-level nodes from the last to the first, so "b" goes before "a". Inside "a"
    // the deepest node goes first: a1x, then a1, then a.
    EXPECT_EQ(gone, QStringList({"b<top", "a1x<a1", "a1<a", "a<top"}));
    EXPECT_EQ(tree->Items()->Count(), 0);
    EXPECT_EQ(tree->Items()->GetFirstNode(), nullptr);
}

TEST_F(TreeViewTest, AClickSelectsFirstAndKeysMoveBeforeADescendantLooks)
{
    TTreeNode* a = tree->Items()->AddChild(nullptr, "a");
    TTreeNode* b = tree->Items()->AddChild(nullptr, "b");
    TTreeNode* c = tree->Items()->AddChild(nullptr, "c");
    QStringList events;
    // The node can be null when the selection is cleared, as SetSelected(nullptr) does at the end,
    // so the handler writes "-" in that case.
    tree->OnChange = [&](TComponent*, TTreeNode* node) { events << "change " + (node ? node->Text() : "-"); };
    tree->OnClick = [&](TComponent*) {
        events << "click " + (tree->Selected() ? tree->Selected()->Text() : "-");
    };
    form->Show();
    click(b);
    // The selection changes before OnClick runs, so a click handler may rely on Selected being the
    // node just clicked.
    EXPECT_EQ(events, QStringList({"change b", "click b"}));
    EXPECT_TRUE(b->Selected());

    events.clear();
    quint16 seen = 0;
    tree->OnKeyDown = [&](TComponent*, quint16& k, TShiftState) {
        seen = k;
        events << "key " + tree->Selected()->Text();
    };
    key(Qt::Key_Down);
    // Qt::Key_Down reaches the handler as 40, the Windows virtual key code for the down arrow, and
    // not as Qt's own key value.
    EXPECT_EQ(seen, 40);
    EXPECT_EQ(tree->Selected(), c);
    // OnKeyDown runs before the view handles the key, so the handler still sees "b" selected and
    // the change to "c" follows.
    EXPECT_EQ(events, QStringList({"key b", "change c"}));

    // A handler that eats the key keeps the view from moving.
    tree->OnKeyDown = [&](TComponent*, quint16& k, TShiftState) { k = 0; };
    key(Qt::Key_Up);
    EXPECT_EQ(tree->Selected(), c);

    tree->SetSelected(a);
    EXPECT_TRUE(a->Selected());
    tree->SetSelected(nullptr);
    EXPECT_EQ(tree->Selected(), nullptr);
}

}  // namespace
