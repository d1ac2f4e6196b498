// The virtual tree: children loaded when a node opens (from code, from the
// view, or from ScrollIntoView opening the parents), the expand mark before
// any child exists, the walk in tree order through collapsed nodes, focus,
// selection and centred scrolling.
#include <gtest/gtest.h>

#include <QTreeView>

#include "platform/ui/Forms.h"
#include "platform/ui/VirtualTrees.h"

namespace {

// The record attached to every node. The tree asks for its text through OnGetText, so a node's
// name is kept here and not in the tree.
struct TDato {
    QString Nombre;
    int Hijos = 0;  // children the node gets when it opens
};

class VirtualTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = TForm::Create<TForm>(nullptr);
        tree = new TVirtualStringTree(form);
        tree->SetParent(form);
        tree->SetBounds(0, 0, 200, 120);
        // The data type is declared before the first node is added, because nodo and the handlers
        // read each node's data as TDato.
        tree->SetNodeDataType<TDato>();
        tree->OnGetText = [this](TVirtualStringTree*, PVirtualNode n, int, TVSTTextType, QString& t) {
            t = tree->GetNodeData<TDato>(n)->Nombre;
        };
        // Logs every question first, so refused openings are counted as well. Then it either
        // refuses or loads: a node "A" with Hijos 2 and no children yet receives "A.1" and "A.2".
        tree->OnExpanding = [this](TVirtualStringTree*, PVirtualNode n, bool& allowed) {
            eventos << tree->GetNodeData<TDato>(n)->Nombre;
            if (negar.contains(tree->GetNodeData<TDato>(n)->Nombre)) {
                allowed = false;
                return;
            }
            if (n->ChildCount() == 0)
                for (int i = 0; i < tree->GetNodeData<TDato>(n)->Hijos; ++i)
                    nodo(n, tree->GetNodeData<TDato>(n)->Nombre + "." + QString::number(i + 1), 0);
        };
    }
    void TearDown() override { delete form; }

    PVirtualNode nodo(PVirtualNode padre, const QString& nombre, int hijos)
    {
        PVirtualNode n = tree->AddChild(padre);
        tree->GetNodeData<TDato>(n)->Nombre = nombre;
        tree->GetNodeData<TDato>(n)->Hijos = hijos;
        // Zero still marks the node, which gives one that promises children and delivers none. A
        // negative count such as -1 leaves it unmarked.
        if (hijos >= 0)
            tree->SetHasChildren(n, true);
        return n;
    }

    QStringList orden()
    {
        QStringList l;
        for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n))
            l << tree->Text(n);
        return l;
    }

    TForm* form = nullptr;
    TVirtualStringTree* tree = nullptr;
    QStringList eventos;
    // Names of the nodes whose opening the handler refuses. A test fills it before it expands
    // anything.
    QStringList negar;
};

TEST_F(VirtualTreeTest, MarkedNodeShowsExpandButtonAndLoadsWhenOpenedFromCode)
{
    PVirtualNode a = nodo(nullptr, "A", 2);
    QTreeView* view = tree->View();
    EXPECT_EQ(a->ChildCount(), 0);
    EXPECT_TRUE(tree->HasChildren(a));
    // The mark must also reach the Qt model, as the view asks the model whether to draw an expand
    // button.
    EXPECT_TRUE(view->model()->hasChildren(tree->IndexOf(a)));

    tree->SetExpanded(a, true);
    EXPECT_EQ(eventos, QStringList{"A"});
    EXPECT_TRUE(tree->Expanded(a));
    EXPECT_EQ(orden(), (QStringList{"A", "A.1", "A.2"}));
    EXPECT_EQ(view->model()->rowCount(tree->IndexOf(a)), 2);

    // Opening again while open asks nothing.
    tree->SetExpanded(a, true);
    EXPECT_EQ(eventos.size(), 1);
    tree->SetExpanded(a, false);
    EXPECT_FALSE(tree->Expanded(a));
}

TEST_F(VirtualTreeTest, NodeThatStaysEmptyLosesItsMarkAndStaysClosed)
{
    PVirtualNode a = nodo(nullptr, "A", 0);
    tree->SetExpanded(a, true);
    // The node was asked once and allowed, yet no child came, so it closes and loses the mark in
    // both the tree and the model.
    EXPECT_EQ(eventos, QStringList{"A"});
    EXPECT_FALSE(tree->Expanded(a));
    EXPECT_FALSE(tree->HasChildren(a));
    EXPECT_FALSE(tree->View()->model()->hasChildren(tree->IndexOf(a)));
}

TEST_F(VirtualTreeTest, RefusedExpansionKeepsNodeClosedWhateverStartedIt)
{
    PVirtualNode a = nodo(nullptr, "A", 1);
    negar << "A";
    tree->SetExpanded(a, true);
    EXPECT_FALSE(tree->Expanded(a));
    // The view's own expansion (a click on the button) comes back closed too.
    tree->View()->expand(tree->IndexOf(a));
    EXPECT_FALSE(tree->Expanded(a));
    // One question for the expansion from code and one for the view's own. The first refusal is
    // not remembered.
    EXPECT_EQ(eventos, (QStringList{"A", "A"}));
    EXPECT_EQ(a->ChildCount(), 0);
    // The handler returned before loading, so there are no children, but the mark stays and the
    // node can be opened again later.
    EXPECT_TRUE(tree->HasChildren(a));
}

TEST_F(VirtualTreeTest, ViewExpansionLoadsChildrenOnce)
{
    PVirtualNode a = nodo(nullptr, "A", 3);
    tree->View()->expand(tree->IndexOf(a));
    EXPECT_TRUE(tree->Expanded(a));
    EXPECT_EQ(a->ChildCount(), 3);
    tree->View()->collapse(tree->IndexOf(a));
    tree->View()->expand(tree->IndexOf(a));
    EXPECT_EQ(a->ChildCount(), 3);
    // Reopening after a collapse asks again, unlike expanding a node that is already open. The
    // ChildCount check in the handler is what keeps the three children from becoming six.
    EXPECT_EQ(eventos, (QStringList{"A", "A"}));
}

TEST_F(VirtualTreeTest, WalkCoversCollapsedChildrenAndScrollIntoViewOpensParents)
{
    PVirtualNode a = nodo(nullptr, "A", 2);
    PVirtualNode b = nodo(nullptr, "B", 2);
    // Thirty unmarked nodes after A and B give a tree 120 high far more rows than it can show at
    // once.
    for (int i = 0; i < 30; ++i)
        nodo(nullptr, QString("Z%1").arg(i), -1);
    // Opening both nodes loads their children and closing them keeps those children, so the walk
    // below has to pass through collapsed nodes.
    tree->SetExpanded(a, true);
    tree->SetExpanded(b, true);
    tree->SetExpanded(a, false);
    tree->SetExpanded(b, false);
    EXPECT_EQ(orden().mid(0, 6), (QStringList{"A", "A.1", "A.2", "B", "B.1", "B.2"}));

    // The parent's Children list holds the node through a smart pointer, so this raw pointer is
    // valid only while "B" keeps that child.
    PVirtualNode b2 = b->Children[1].get();
    tree->SetFocusedNode(b2);
    tree->SetSelected(b2, true);
    tree->ScrollIntoView(b2, true);
    EXPECT_TRUE(tree->Expanded(b));
    // Only the parents of the target are opened. "A" is collapsed as well but does not lead to the
    // node, so it stays closed.
    EXPECT_FALSE(tree->Expanded(a));
    EXPECT_EQ(tree->FocusedNode(), b2);
    EXPECT_TRUE(tree->Selected(b2));
    EXPECT_FALSE(tree->Selected(b));
    // B already had its children: opening it for the scroll loads nothing.
    EXPECT_EQ(b->ChildCount(), 2);
}

}  // namespace
