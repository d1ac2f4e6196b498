// The level dialog and the level button on the fixed demo tree, through the
// local application server, driven headless: the statement, when "&Aceptar"
// is enabled, what an accepted node leaves in gLoNiveles, refusals that keep
// the dialog open, and the button's round trips through the chooser and the
// dialog's globals.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

#include "support/ServerSpy.h"
#include "controls/UArbol.h"
#include "controls/ZsNivel.h"
#include "controls/zdbtree.h"
#include "data/USClientDataSet.h"
#include "platform/db/DB.h"
#include "platform/dbctrls/DBLookupCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdControls.h"

using namespace ostrak::test;

namespace {

// Walks the nodes from the first one on through GetNext and stops at the first whose key matches.
// The keys are the RMT_ANIV values of the records. Gives null when the tree has no such node,
// which callers must check.
TTreeNode* nodeOf(TZSDBTree* tree, int key)
{
    for (TTreeNode* n = tree->Items()->GetFirstNode(); n; n = n->GetNext())
        if (TZSDBTree::KeyOf(n) == key)
            return n;
    return nullptr;
}

// A real click on the node's row.
void click(TZSDBTree* tree, int key)
{
    TTreeNode* n = nodeOf(tree, key);
    // A failed ASSERT leaves this helper but not the test that called it. The key is printed
    // because the caller's next checks may then fail as well.
    ASSERT_NE(n, nullptr) << key;
    QTreeWidget* w = tree->Tree();
    // Scroll first, then ask for the rectangle: it is relative to the viewport, so one taken
    // before scrolling would point to another place once the row has moved.
    w->scrollToItem(n->Item());
    const QRect r = w->visualItemRect(n->Item());
    ASSERT_TRUE(r.isValid());
    const QPointF at = r.center();
    const QPointF global = w->viewport()->mapToGlobal(at);
    // Item views take mouse events on their viewport, so both events go there. The press lists the
    // left button as held and the release lists none, since that field gives the state after the
    // event. sendEvent delivers at once, which allows events on the stack.
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w->viewport(), &release);
}

// Each test gets its own connection, which records the statements sent, and a dialog whose query
// runs on it. The results come back through the globals gLoNiveles and gBoModal, so these are set
// to known values before each test.
class ZsNivelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OpenLocalServer(conn);
        // Created without an owner, so TearDown has to free it.
        dlg = TForm::Create<TfrmNiveles>(nullptr);
        dlg->qryGnDnive->SetRemoteServer(&conn);
        dlg->qryGnDnive->SetProviderName("DtsPTemporal");
        // Slot 0 takes the key of the accepted node and slots 1 to 7 the codes of levels 1 to 7.
        // The values -1 and 77 are marks: one that is still there after a call shows that its slot
        // wasn't written.
        gLoNiveles = {-1, -1, -1, -1, 77, 77, 77, 77};
        gBoModal = false;
    }
    void TearDown() override
    {
        dlg->Free();
        // Removes the rows that the refusal test inserts, nodes before the level they are joined
        // to. It runs even when a test has failed, so that leftovers don't change the node count
        // of another test.
        pgExec("DELETE FROM GN_ANIVE WHERE RMT_ANIV >= 190 AND RMT_ANIV < 200");
        pgExec("DELETE FROM GN_NIVEL WHERE NUM_NIVE = 8");
    }

    TSpyConnection conn;
    TfrmNiveles* dlg = nullptr;
};

TEST_F(ZsNivelTest, SendsTheStatementAndShowsEveryNodeOfTheTree)
{
    int shown = 0;
    TDialogService::Instance().ExpectModal(
        [&](TForm* f) {
            auto* d = static_cast<TfrmNiveles*>(f);
            // The nodes are counted while the dialog is running, because the query is closed again
            // by the time EjecutarNiveles returns.
            for (TTreeNode* n = d->DtrNiveles->Items()->GetFirstNode(); n; n = n->GetNext())
                ++shown;
            EXPECT_EQ(d->Caption(), "Selección de Niveles");
            d->BitBtn2->Click();
        },
        "TfrmNiveles");
    // The arguments are company, tree, capture level and tree identifier. The capture level isn't
    // among the statement's parameters: it decides what can be accepted and leaves all 12 nodes
    // visible.
    EXPECT_FALSE(dlg->EjecutarNiveles(1, 5, 3, "FJ"));
    EXPECT_FALSE(gBoModal);
    EXPECT_EQ(shown, 12) << "active or not, every node";
    EXPECT_FALSE(dlg->qryGnDnive->Active()) << "closed after the dialog";
    ASSERT_EQ(conn.seen.size(), 1);
    // Compared character by character, doubled blanks included, so a change in spacing alone fails
    // here. The company, tree and identifier travel as parameters and aren't part of the text.
    EXPECT_EQ(
        conn.seen[0].text,
        " SELECT A.COD_EMPR,A.RMT_ANIV,A.COD_ARBO,A.IDE_ARBO,A.NUM_NIVE,  A.COD_NIVE AS NIVEL, A.RMT_ANTE, "
        "B.NOM_NIVE AS NOMBRE,  A.PER_MOVI, A.EST_ACTI  FROM GN_ANIVE A, GN_NIVEL B  WHERE A.COD_EMPR = "
        "B.COD_EMPR    AND A.COD_ARBO = B.COD_ARBO    AND A.IDE_ARBO = B.IDE_ARBO    AND A.NUM_NIVE = "
        "B.NUM_NIVE    AND A.COD_NIVE = B.COD_NIVE    AND A.COD_EMPR = :PCOD_EMPR    AND A.COD_ARBO = "
        ":PCOD_ARBO    AND A.IDE_ARBO = :PIDE_ARBO ");
    EXPECT_EQ(conn.seen[0].params.value("PCOD_EMPR").toInt(), 1);
    EXPECT_EQ(conn.seen[0].params.value("PCOD_ARBO").toInt(), 5);
    EXPECT_EQ(conn.seen[0].params.value("PIDE_ARBO").toString(), "FJ");
    EXPECT_EQ(gLoNiveles[0], -1) << "a cancelled dialog writes nothing";
}

// The flags count for a node on the capture level and not for one above it. Node 105 is on level 3
// with EST_ACTI 'S': with capture level 3 it can't be accepted, with capture level 4 it can. A
// null or blank EST_ACTI counts as active.
TEST_F(ZsNivelTest, AceptarFollowsTheCaptureLevelAndTheNodeFlags)
{
    struct Case {
        int captura;
        int key;
        bool enabled;
    };
    const Case cases[] = {
        {3, 102, true},   // level 2, above the capture level
        {3, 103, true},   // level 2, EST_ACTI null
        {3, 104, true},   // level 3, EST_ACTI blank: active
        {3, 105, false},  // level 3, EST_ACTI 'S'
        {3, 106, true},   // level 3, active with movements
        {3, 109, false},  // level 3, PER_MOVI 'N'
        {4, 105, true},   // above the capture level, whatever its flags
        {4, 109, true},  {1, 101, true}, {7, 108, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("capture %1 node %2").arg(c.captura).arg(c.key).toStdString());
        TDialogService::Instance().ExpectModal([&](TForm* f) {
            auto* d = static_cast<TfrmNiveles*>(f);
            click(d->DtrNiveles, c.key);
            // The click has to bring the query to the node's own record. Without this check, the
            // state of the button could belong to the record of another node.
            EXPECT_EQ(d->qryGnDnive->FieldByName("rmt_aniv")->AsInteger(), c.key);
            EXPECT_EQ(d->btnAceptar->Enabled(), c.enabled);
            d->BitBtn2->Click();
        });
        dlg->EjecutarNiveles(1, 5, c.captura, "FJ");
    }
}

// Node 106 is on level 3, so accepting it writes its key and three codes, 10, 60 and 120. The four
// deeper slots keep their 77.
TEST_F(ZsNivelTest, AcceptingLeavesTheKeyAndTheLevelCodesOfThePath)
{
    TDialogService::Instance().ExpectModal([&](TForm* f) {
        auto* d = static_cast<TfrmNiveles*>(f);
        click(d->DtrNiveles, 106);
        d->btnAceptar->Click();
        // The codes are collected by a walk along the node's path. The selection has to be on the
        // accepted node again afterwards, not on one of its ancestors.
        EXPECT_EQ(TZSDBTree::KeyOf(d->DtrNiveles->Selected()), 106) << "the walk comes back to the node";
    });
    EXPECT_TRUE(dlg->EjecutarNiveles(1, 5, 3, "FJ"));
    EXPECT_TRUE(gBoModal);
    EXPECT_EQ(gLoNiveles, (std::array<int, 8>{106, 10, 60, 120, 77, 77, 77, 77}));

    // A deeper node fills every level; a level-2 node only its own two.
    TDialogService::Instance().ExpectModal([&](TForm* f) {
        auto* d = static_cast<TfrmNiveles*>(f);
        click(d->DtrNiveles, 112);
        d->btnAceptar->Click();
    });
    EXPECT_TRUE(dlg->EjecutarNiveles(1, 5, 7, "FJ"));
    EXPECT_EQ(gLoNiveles, (std::array<int, 8>{112, 10, 60, 120, 200, 300, 400, 500}));
    TDialogService::Instance().ExpectModal([&](TForm* f) {
        auto* d = static_cast<TfrmNiveles*>(f);
        click(d->DtrNiveles, 102);
        d->btnAceptar->Click();
    });
    EXPECT_TRUE(dlg->EjecutarNiveles(1, 5, 3, "FJ"));
    // Node 102 is on level 2 and writes slots 0 to 2. The values from 120 to 500 are what node 112
    // left behind, so a caller that reads deeper slots has to clear the array before the dialog
    // runs.
    EXPECT_EQ(gLoNiveles, (std::array<int, 8>{102, 10, 50, 120, 200, 300, 400, 500}));
}

TEST_F(ZsNivelTest, RefusedNodesKeepTheDialogOpenAndWriteNothing)
{
    // A node on level 8, under 112.
    pgExec("INSERT INTO GN_NIVEL VALUES (1, 5, 'FJ', 8, 900, 0, 'NIVEL OCHO')");
    // The level row above is needed for this node to appear at all: the dialog's statement joins
    // both tables on level number and code, here 8 and 900, and a node without a matching level
    // drops out of the result.
    pgExec("INSERT INTO GN_ANIVE VALUES (1, 190, 5, 'FJ', 112, 8, 900, 0, 'S', 'N')");
    const std::array<int, 8> before = gLoNiveles;
    TDialogService::Instance().ExpectModal([&](TForm* f) {
        auto* d = static_cast<TfrmNiveles*>(f);
        click(d->DtrNiveles, 190);
        // The button doesn't check the range of levels. Level 8 is refused on accepting, as
        // gLoNiveles has room for seven level codes.
        ASSERT_TRUE(d->btnAceptar->Enabled());
        // The message opens from inside the click, while the dialog is still running, so it is
        // queued here within the dialog's own script and just before that click.
        TDialogService::Instance().ExpectMessage(mrOk, "fuera del rango de 1 a 7");
        d->btnAceptar->Button()->click();  // as the user clicks
        // A result of mrNone keeps the dialog open. The second refusal below is tried in the same
        // run and depends on it.
        EXPECT_EQ(d->ModalResult(), mrNone);
        // The final check on a node the button should not take (Enter on a
        // button that was enabled a moment ago).
        click(d->DtrNiveles, 105);
        ASSERT_FALSE(d->btnAceptar->Enabled());
        // A disabled Qt button ignores click(), so the second refusal could not be reached without
        // enabling it by hand.
        d->btnAceptar->SetEnabled(true);  // a stale state must not let it through
        TDialogService::Instance().ExpectMessage(mrOk, "no acepta movimientos o está inactivo");
        d->btnAceptar->Button()->click();  // as the user clicks
        EXPECT_EQ(d->ModalResult(), mrNone);
        d->BitBtn2->Click();
    });
    EXPECT_FALSE(dlg->EjecutarNiveles(1, 5, 3, "FJ"));
    EXPECT_EQ(gLoNiveles, before);
}

// Tree 8 has no nodes, so there is nothing to accept and the button stays disabled. Without a
// server the call raises an error, and the query must be inactive afterwards.
TEST_F(ZsNivelTest, AnEmptyTreeLeavesAceptarDisabledAndNoServerFails)
{
    TDialogService::Instance().ExpectModal([&](TForm* f) {
        auto* d = static_cast<TfrmNiveles*>(f);
        EXPECT_EQ(d->DtrNiveles->Items()->Count(), 0);
        EXPECT_FALSE(d->btnAceptar->Enabled());
        d->BitBtn2->Click();
    });
    EXPECT_FALSE(dlg->EjecutarNiveles(1, 8, 1, "FJ"));

    dlg->qryGnDnive->SetRemoteServer(nullptr);
    EXPECT_ANY_THROW(dlg->EjecutarNiveles(1, 5, 1, "FJ"));
    EXPECT_FALSE(dlg->qryGnDnive->Active());
}

// The form owns the button, so freeing the form in TearDown is enough. The connection is handed
// over through SetDataBaseName; the last test takes it away again to make the chooser fail.
class ZNivelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OpenLocalServer(conn);
        owner = new TForm(nullptr);
        btn = new TZNivel(owner);
        btn->SetParent(owner);
        btn->SetDataBaseName(&conn);
    }
    void TearDown() override { owner->Free(); }

    // Picks a node of the chooser by a search on its key and accepts.
    static void elegir(TFrmGnArbol* f, int key)
    {
        // The order matters: search mode, field and text have to be set before the search runs,
        // and the search must have found its node before the accept button takes it. Index 0 of
        // the field list is the key.
        f->ChkBuscar->SetChecked(true);
        f->CmbCampo->SetItemIndex(0);
        f->EdtFiltro->SetText(QString::number(key));
        f->SpdBtnBuscar->Click();
        f->BitBtnAceptar->Click();
    }

    TSpyConnection conn;
    TForm* owner = nullptr;
    TZNivel* btn = nullptr;
};

// The glyph is one strip of 50 by 25 pixels. With two glyphs it is split into images 25 pixels
// wide, which must differ from each other.
TEST_F(ZNivelTest, AFlatButtonWithTheTwoGlyphs)
{
    EXPECT_EQ(btn->Width(), 28);
    EXPECT_EQ(btn->Height(), 28);
    EXPECT_TRUE(btn->Flat());
    EXPECT_EQ(btn->NumGlyphs(), 2);
    EXPECT_EQ(btn->Glyph()->Width(), 50);
    EXPECT_EQ(btn->Glyph()->Height(), 25);
    ASSERT_EQ(btn->GlyphImages().size(), 2);
    EXPECT_NE(btn->GlyphImages()[0], btn->GlyphImages()[1]);
    EXPECT_EQ(btn->NivelCaptura(), 1);
    EXPECT_TRUE(btn->OnDemand());
}

// The chooser gives node keys where the level dialog gives level codes. For node 108 the path is
// 101, 103, 106, 108, stored after the node's own key, and unused levels are 0. Closing the
// chooser returns false and keeps the earlier keys.
TEST_F(ZNivelTest, TheChooserFillsNodeKeysAndCancelLeavesThem)
{
    TDialogService::Instance().ExpectModal([](TForm* f) { elegir(static_cast<TFrmGnArbol*>(f), 108); },
                                           "TFrmGnArbol");
    EXPECT_TRUE(btn->EjecutarFrmNiveles(1, 5, "FJ"));
    EXPECT_TRUE(btn->BtnOK);
    EXPECT_EQ(btn->Niveles, (std::array<int, 8>{108, 101, 103, 106, 108, 0, 0, 0}));
    EXPECT_EQ(FrmGnArbol, nullptr) << "freed";

    TDialogService::Instance().ExpectModal([](TForm* f) { f->Close(); });
    EXPECT_FALSE(btn->EjecutarFrmNiveles(1, 5, "FJ"));
    EXPECT_FALSE(btn->BtnOK);
    EXPECT_EQ(btn->Niveles[0], 108);

    // Free choice of tree: Arbol follows the tree picked.
    TDialogService::Instance().ExpectModal([](TForm* f) {
        auto* c = static_cast<TFrmGnArbol*>(f);
        EXPECT_TRUE(c->DBCmbNomArbo->Enabled());
        // The tree is picked before the search, because node 122 is to be looked up in SEDES and
        // not in the tree the chooser opened on. As a root its key fills both slot 0 and level 1.
        c->DBCmbNomArbo->SelectItem(c->DBCmbNomArbo->ListItems().indexOf("SEDES"));
        elegir(c, 122);
    });
    EXPECT_TRUE(btn->EjecutarFrmNiveles(1, 5, "FJ", true));
    EXPECT_EQ(btn->Arbol(), 6);
    EXPECT_EQ(btn->Niveles, (std::array<int, 8>{122, 122, 0, 0, 0, 0, 0, 0}));
}

// RecuperarNiveles copies the dialog's globals into the button. LimpiarNiveles runs first because
// the dialog leaves deeper slots as they were: node 108 writes its key and four codes, and the
// last three slots are 0 thanks to that clearing.
TEST_F(ZNivelTest, RecuperarNivelesGivesTheLevelCodesOfTheDialog)
{
    btn->LimpiarNiveles();
    EXPECT_EQ(gLoNiveles, (std::array<int, 8>{}));
    TfrmNiveles* d = TForm::Create<TfrmNiveles>(owner);
    d->qryGnDnive->SetRemoteServer(&conn);
    d->qryGnDnive->SetProviderName("DtsPTemporal");
    TDialogService::Instance().ExpectModal([](TForm* f) {
        auto* n = static_cast<TfrmNiveles*>(f);
        click(n->DtrNiveles, 108);
        n->btnAceptar->Click();
    });
    // ASSERT, because the copy below would have nothing to show if the dialog hadn't accepted.
    ASSERT_TRUE(d->EjecutarNiveles(1, 5, 1, "FJ"));
    btn->RecuperarNiveles();
    EXPECT_EQ(btn->Niveles, (std::array<int, 8>{108, 10, 60, 120, 200, 0, 0, 0}));
    btn->LimpiarNiveles();
    EXPECT_EQ(gLoNiveles, (std::array<int, 8>{}));
    EXPECT_EQ(btn->Niveles[4], 200) << "clearing the globals leaves the button's copy";
}

// The button starts with values no run would give by chance, so the checks show that a failed run
// changes neither BtnOK nor Niveles. BtnOK may thus still be true from an earlier run; the
// exception is what tells the caller of the failure.
TEST_F(ZNivelTest, AnErrorInsideTheChooserFreesItAndKeepsBtnOK)
{
    btn->BtnOK = true;
    btn->Niveles = {1, 2, 3, 4, 5, 6, 7, 8};
    btn->SetDataBaseName(nullptr);
    EXPECT_ANY_THROW(btn->EjecutarFrmNiveles(1, 5, "FJ"));
    EXPECT_TRUE(btn->BtnOK);
    EXPECT_EQ(btn->Niveles, (std::array<int, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(FrmGnArbol, nullptr);
}

}  // namespace
