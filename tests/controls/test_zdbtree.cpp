// TZSDBTree on the demo trees of the database, read through the local
// application server: the build (texts, marks, images, FLevels), a top record
// whose key is Inicio, string keys, bad field names, and the dataset and the
// tree kept in step both ways.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeWidget>

#include "support/ServerSpy.h"
#include "controls/zdbtree.h"
#include "data/USClientDataSet.h"
#include "data/USDataSource.h"
#include "platform/db/DB.h"
#include "platform/ui/Forms.h"

using namespace ostrak::test;

namespace {

// The level dialog's statement, on one tree.
QString levelSql(int company, int tree, const QString& ide)
{
    return QString(
               " SELECT A.COD_EMPR,A.RMT_ANIV,A.COD_ARBO,A.IDE_ARBO,A.NUM_NIVE,  A.COD_NIVE AS NIVEL, "
               "A.RMT_ANTE, "
               "B.NOM_NIVE AS NOMBRE,  A.PER_MOVI, A.EST_ACTI  FROM GN_ANIVE A, GN_NIVEL B  WHERE A.COD_EMPR "
               "= "
               "B.COD_EMPR AND A.COD_ARBO = B.COD_ARBO AND A.IDE_ARBO = B.IDE_ARBO AND A.NUM_NIVE = "
               "B.NUM_NIVE "
               " AND A.COD_NIVE = B.COD_NIVE AND A.COD_EMPR = %1 AND A.COD_ARBO = %2 AND A.IDE_ARBO = '%3' "
               " ORDER BY A.RMT_ANIV")
        .arg(company)
        .arg(tree)
        .arg(ide);
}

class ZSDBTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OpenLocalServer(conn);
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 400, 500);
        qry = new SClientDataSet(form);
        qry->SetName("qryArbol");
        qry->SetRemoteServer(&conn);
        qry->SetProviderName("DtsPTemporal");
        qry->SetAutoApply(false);  // edits stay in the client
        src = new SDataSource(form);
        src->SetDataSet(qry);
        tree = new TZSDBTree(form);
        tree->SetParent(form);
        tree->SetBounds(0, 0, 400, 500);
        tree->SetCampoLlave("rmt_aniv");
        tree->SetCampoBusqueda("rmt_ante");
        tree->SetCampoDespliegue("nombre");
    }
    void TearDown() override { form->Free(); }

    void open(const QString& sql)
    {
        qry->Close();
        qry->SetCommandText(sql);
        tree->SetDataSource(src);
        qry->Open();
    }
    TTreeNode* node(int key) const
    {
        for (TTreeNode* n = tree->Items()->GetFirstNode(); n; n = n->GetNext())
            if (TZSDBTree::KeyOf(n) == key)
                return n;
        return nullptr;
    }
    // "key@level" per node in tree order.
    QStringList shape() const
    {
        QStringList out;
        for (TTreeNode* n = tree->Items()->GetFirstNode(); n; n = n->GetNext())
            out << QString("%1@%2").arg(TZSDBTree::KeyOf(n)).arg(n->Level());
        return out;
    }
    void click(TTreeNode* n)
    {
        form->Show();
        QTreeWidget* w = tree->Tree();
        w->scrollToItem(n->Item());
        const QRect r = w->visualItemRect(n->Item());
        ASSERT_TRUE(r.isValid());
        const QPointF at = r.center();
        const QPointF global = w->viewport()->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(w->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(w->viewport(), &release);
    }
    int current() const { return qry->FieldByName("rmt_aniv")->AsInteger(); }

    TSpyConnection conn;
    TForm* form = nullptr;
    SClientDataSet* qry = nullptr;
    SDataSource* src = nullptr;
    TZSDBTree* tree = nullptr;
};

TEST_F(ZSDBTreeTest, BuildsTheWholeTreeWithMarksAndImagesByTheRules)
{
    open(levelSql(1, 5, "FJ"));
    EXPECT_EQ(shape(), QStringList({"101@0", "102@1", "104@2", "105@2", "103@1", "106@2", "108@3", "110@4",
                                    "111@5", "112@6", "107@2", "109@2"}));
    struct Case {
        int key;
        QString text;
        int image;
        int selected;
    };
    // Nodes with children end with the image of their depth (5 at most),
    // leaves with 0 and 1; an inactive node keeps its mark. EST_ACTI null
    // (103) and blank (104) are active; 'S' (105) and PER_MOVI 'N' (109) not.
    const Case cases[] = {
        {101, "101 PRESIDENCIA", 2, 2},
        {102, "102 VICEPRESIDENCIA FINANCIERA", 3, 3},
        {103, "103 VICEPRESIDENCIA COMERCIAL", 3, 3},
        {104, "104 TESORERIA", 0, 1},
        {105, "105 CONTABILIDAD(Inactiva)", 0, 1},
        {106, "106 VENTAS", 4, 4},
        {108, "108 VENTAS NACIONALES", 5, 5},
        {110, "110 ZONA NORTE VENTAS", 5, 5},
        {112, "112 PUNTO DE VENTA CENTRO", 0, 1},
        {109, "109 MERCADEO(Inactiva)", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        TTreeNode* n = node(c.key);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->Text().trimmed(), c.text);
        EXPECT_EQ(n->ImageIndex(), c.image);
        EXPECT_EQ(n->SelectedIndex(), c.selected);
    }
    EXPECT_FALSE(node(112)->HasChildren());
    EXPECT_TRUE(node(110)->HasChildren());
    // One FLevels entry per node, the trimmed key with its node.
    ASSERT_EQ(tree->FLevels->Count(), 12);
    for (int i = 0; i < tree->FLevels->Count(); ++i) {
        auto* n = static_cast<TTreeNode*>(tree->FLevels->Objects(i));
        EXPECT_EQ(tree->FLevels->Strings(i), QString::number(TZSDBTree::KeyOf(n)));
    }
    // The tree made its own image list from the "Hojas" strip.
    ASSERT_NE(tree->Images(), nullptr);
    EXPECT_EQ(tree->Images()->Count(), 9);
    // The first record is current and its node selected.
    EXPECT_EQ(TZSDBTree::KeyOf(tree->Selected()), current());
}

TEST_F(ZSDBTreeTest, ATopRecordKeyedInicioShowsOnceAndExpandsIntoTheTopLevel)
{
    // Tree 6 (121, 122) under a record 0 whose parent is itself, and a node
    // without a name.
    open(
        "SELECT RMT_ANIV, RMT_ANTE, NUM_NIVE, PER_MOVI, EST_ACTI, CAST(N.NOM_NIVE AS varchar(90)) AS NOMBRE "
        "FROM GN_ANIVE A JOIN GN_NIVEL N USING (COD_EMPR, COD_ARBO, IDE_ARBO, NUM_NIVE, COD_NIVE, IDE_NIVE) "
        "WHERE COD_EMPR = 1 AND COD_ARBO = 6 AND IDE_ARBO = 'FJ' "
        "UNION ALL SELECT 0, 0, 1, 'S', 'N', 'RAIZ' "
        "UNION ALL SELECT 123, 0, 2, 'S', 'S', NULL ORDER BY 1");
    EXPECT_EQ(shape(), QStringList({"0@0", "121@0", "122@0", "123@0"}));
    TTreeNode* raiz = node(0);
    EXPECT_EQ(raiz->Text(), "0 RAIZ");
    EXPECT_EQ(raiz->ImageIndex(), 1) << "not built further: the image of its level stays";
    EXPECT_TRUE(raiz->HasChildren());
    EXPECT_FALSE(raiz->Expanded());
    EXPECT_EQ(node(123)->Text(), "(Inactiva)") << "a null name gives an empty text, then the mark";
    EXPECT_EQ(node(121)->Text(), "121 SEDE BOGOTA");

    raiz->SetExpanded(true);
    EXPECT_TRUE(raiz->Expanded());
    EXPECT_EQ(shape(), QStringList({"0@0", "0@1", "121@1", "122@1", "123@1", "121@0", "122@0", "123@0"}));
    EXPECT_FALSE(tree->Building());
    EXPECT_FALSE(qry->ControlsDisabled());
}

TEST_F(ZSDBTreeTest, StringKeysBuildTheSameTreeAndLocate)
{
    tree->SetOnDemand(false);
    tree->SetCampoLlave("CLAVE");
    tree->SetCampoBusqueda("PADRE");
    open(
        "SELECT CAST(RMT_ANIV AS varchar(10)) AS CLAVE, CAST(RMT_ANTE AS varchar(10)) AS PADRE, "
        "CAST(COD_NIVE AS varchar(10)) AS NOMBRE FROM GN_ANIVE WHERE COD_EMPR = 1 AND COD_ARBO = 5 "
        "AND IDE_ARBO = 'FJ' ORDER BY RMT_ANIV");
    EXPECT_EQ(shape().size(), 12);
    EXPECT_EQ(node(108)->Parent(), node(106));
    EXPECT_EQ(node(108)->Text(), "108 200");
    click(node(110));
    EXPECT_EQ(qry->FieldByName("CLAVE")->AsString(), "110");
    qry->Locate("CLAVE", "112");
    EXPECT_EQ(TZSDBTree::KeyOf(tree->Selected()), 112);
}

TEST_F(ZSDBTreeTest, MissingFieldsRaiseAndTheTreeKeepsItsNodes)
{
    open(levelSql(1, 6, "FJ"));
    ASSERT_EQ(shape().size(), 2);
    struct Case {
        QString key, parent, shown;
    };
    const Case cases[] = {{"NO_HAY", "rmt_ante", "nombre"},
                          {"rmt_aniv", "NO_HAY", "nombre"},
                          {"rmt_aniv", "rmt_ante", "NO_HAY"}};
    for (const Case& c : cases) {
        tree->SetCampoLlave(c.key);
        tree->SetCampoBusqueda(c.parent);
        tree->SetCampoDespliegue(c.shown);
        EXPECT_THROW(tree->Construir(), EDatabaseError) << c.key.toStdString() << c.parent.toStdString();
        EXPECT_EQ(shape().size(), 2);
        EXPECT_FALSE(tree->Building());
    }
    // OnDemand needs num_nive, per_movi and est_acti; without it a plain
    // self-referencing dataset builds.
    tree->SetCampoLlave("rmt_aniv");
    tree->SetCampoBusqueda("rmt_ante");
    tree->SetCampoDespliegue("nombre");
    qry->Close();
    qry->SetCommandText(
        "SELECT RMT_ANIV, RMT_ANTE, 'N' || RMT_ANIV AS NOMBRE FROM GN_ANIVE WHERE COD_EMPR = 1 "
        "AND COD_ARBO = 5 AND IDE_ARBO = 'FJ'");
    EXPECT_THROW(qry->Open(), EDatabaseError);
    tree->SetOnDemand(false);
    if (!qry->Active())
        qry->Open();
    tree->Construir();
    EXPECT_EQ(shape().size(), 12);
    EXPECT_EQ(node(101)->Text(), "101 N101");
}

TEST_F(ZSDBTreeTest, DataSetAndTreeStayInStepBothWays)
{
    open(levelSql(1, 5, "FJ"));
    // The dataset moves: the node follows.
    qry->Locate("rmt_aniv", 108);
    EXPECT_EQ(TZSDBTree::KeyOf(tree->Selected()), 108);
    qry->Next();
    EXPECT_EQ(TZSDBTree::KeyOf(tree->Selected()), current());

    // A click and a key move the dataset.
    click(node(104));
    EXPECT_EQ(current(), 104);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(tree->Tree(), &down);
    EXPECT_EQ(TZSDBTree::KeyOf(tree->Selected()), 105);
    EXPECT_EQ(current(), 105);

    // Editing the display field renames the selected node alone; another
    // field changes nothing until the post, which rebuilds.
    qry->Edit();
    qry->FieldByName("nombre")->SetAsString("AUDITORIA");
    EXPECT_EQ(node(105)->Text(), "AUDITORIA");
    EXPECT_EQ(node(104)->Text().trimmed(), "104 TESORERIA");
    qry->FieldByName("per_movi")->SetAsString("S");
    qry->FieldByName("est_acti")->SetAsString("N");
    EXPECT_EQ(node(105)->Text(), "AUDITORIA");
    EXPECT_EQ(node(105)->ImageIndex(), 0);
    qry->Post();
    EXPECT_EQ(node(105)->Text().trimmed(), "105 AUDITORIA") << "the post rebuilt the tree, now active";
    EXPECT_EQ(current(), 105) << "the rebuild keeps the current record";
    EXPECT_EQ(TZSDBTree::KeyOf(tree->Selected()), 105);

    // A filter of the screen is kept as text, switched off by the build.
    qry->SetFilter("num_nive < 3");
    qry->SetFiltered(true);
    tree->Construir();
    EXPECT_EQ(tree->gStFiltro, "num_nive < 3");
    EXPECT_EQ(qry->Filter(), "num_nive < 3");
    EXPECT_FALSE(qry->Filtered());
    EXPECT_EQ(shape().size(), 12);

    // Closing keeps the nodes; Inicio rebuilds while open.
    qry->Close();
    EXPECT_EQ(shape().size(), 12);
    qry->Open();
    tree->SetInicio(103);
    EXPECT_EQ(shape(), QStringList({"106@0", "108@1", "110@2", "111@3", "112@4", "107@0", "109@0"}));
}

TEST_F(ZSDBTreeTest, InsertarNodoAddsUnderTheSelectedOrTheNamedParent)
{
    open(levelSql(1, 6, "FJ"));
    tree->SetSelected(nullptr);
    tree->InsertarNodo(900, 900, "suelto");  // nothing selected, parent = itself: top
    EXPECT_EQ(node(900)->Level(), 0);
    tree->SetSelected(node(121));
    tree->InsertarNodo(901, 121, "bajo 121");
    EXPECT_EQ(node(901)->Parent(), node(121));
    tree->InsertarNodo(902, 122, "bajo 122");
    EXPECT_EQ(node(902)->Parent(), node(122));
    tree->InsertarNodo(903, 555, "sin padre");  // no such node: the selected one
    EXPECT_EQ(node(903)->Parent(), node(121));
    EXPECT_EQ(node(903)->Text(), "sin padre");
}

}  // namespace
