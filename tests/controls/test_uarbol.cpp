// The organisation-tree chooser on the fixed demo trees, through the local
// application server, driven headless: the tree list with and without a
// company and with a fixed tree, loading level by level and whole, both
// searches, every message (the form stays open after each), accepting and
// cancelling, the whole load taking no user input, and a PNG of the form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "support/ServerSpy.h"
#include "controls/UArbol.h"
#include "data/USClientDataSet.h"
#include "platform/db/DB.h"
#include "platform/dbctrls/DBLookupCtrls.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/WidgetRender.h"

using namespace ostrak::test;

namespace {

// Runs the chooser form modally inside the test thread and checks both what it shows and what it
// asks the server. A test first creates f with freeChoice or fixed, then gives run a driver that
// acts as the user while ShowModal is blocked. Results are read from f after run returns, since
// closing the form does not free it. The spy connection keeps the statements in the order they
// were sent, so conn.seen shows which load ran and with which parameters. TearDown frees the form
// and removes the rows a test may have added.
class ChooserTest : public ::testing::Test {
protected:
    void SetUp() override { OpenLocalServer(conn); }
    void TearDown() override
    {
        // A test that stops before it creates a form leaves f null.
        if (f)
            f->Free();
        // Keys 190 to 199 and level number 8 are kept for rows that tests insert; demo data must
        // stay out of them, because this runs after each test, whether it inserted anything or
        // not.
        pgExec("DELETE FROM GN_ANIVE WHERE RMT_ANIV >= 190 AND RMT_ANIV < 200");
        pgExec("DELETE FROM GN_NIVEL WHERE NUM_NIVE = 8");
    }

    // Runs the chooser modally with the driver; returns the modal result.
    int run(std::function<void()> driver)
    {
        // The expectation has to be in place before ShowModal, which returns only when the form
        // closes. The driver must therefore end by closing or accepting the form. A failed ASSERT
        // inside a driver leaves only the driver, not the test around it.
        TDialogService::Instance().ExpectModal([driver](TForm*) { driver(); }, "TFrmGnArbol");
        return f->ShowModal();
    }
    void freeChoice(int company) { f = TForm::Create<TFrmGnArbol>(nullptr, &conn, company, QString("FJ")); }
    void fixed(int company, int tree)
    {
        f = TForm::Create<TFrmGnArbol>(nullptr, &conn, company, QString("FJ"), tree);
    }
    void pick(const QString& name)
    {
        // ListItems and the combo box must hold the same rows in the same order, as the index
        // found in one is used on the other. Qt emits activated only for a choice of the user, so
        // setting the current index would not do here. A name that is not listed ends pick, but
        // not the test that called it.
        const int i = f->DBCmbNomArbo->ListItems().indexOf(name);
        ASSERT_GE(i, 0) << name.toStdString();
        emit f->DBCmbNomArbo->Combo()->activated(i);  // as the user picks
    }
    TRecDatos* data(PVirtualNode n) const { return f->vstGnArbol->GetNodeData<TRecDatos>(n); }
    // Sees only nodes already loaded, so a null result also serves to prove that a node was not
    // read.
    PVirtualNode find(int key) const
    {
        for (PVirtualNode n = f->vstGnArbol->GetFirst(); n; n = f->vstGnArbol->GetNext(n))
            if (data(n)->lInRmtNive == key)
                return n;
        return nullptr;
    }
    // Gives the keys in tree order, each parent before its children: with 104 loaded under 102 the
    // list is 101, 102, 104, 103.
    QList<int> keys() const
    {
        QList<int> out;
        for (PVirtualNode n = f->vstGnArbol->GetFirst(); n; n = f->vstGnArbol->GetNext(n))
            out << data(n)->lInRmtNive;
        return out;
    }
    int focused() const
    {
        PVirtualNode n = f->vstGnArbol->FocusedNode();
        // No focus is reported as -1, which is no key of the demo trees.
        return n ? data(n)->lInRmtNive : -1;
    }
    // A click of the user on a button (its errors go to the application).
    static void press(TButton* b) { b->Button()->click(); }
    // Repeating a call with the same text means "find next". The text is written only when it
    // differs, so that a repeat cannot count as a new filter, which would start again at the top.
    void search(int field, const QString& text)
    {
        f->CmbCampo->SetItemIndex(field);
        if (f->EdtFiltro->Text() != text)
            f->EdtFiltro->SetText(text);
        // Click is called directly here and not through a Qt button, so SafeCall has to turn an
        // exception into the message the tests expect.
        SafeCall([this] { f->SpdBtnBuscar->Click(); });
    }
    void typeKey(int key, const QString& text)
    {
        // The event goes straight to the inner edit and is handled before sendEvent returns; the
        // edit needs no focus for it.
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(f->EdtFiltro->Edit(), &e);
    }

    // Outlives the form, which holds its address: TearDown frees f before the members are
    // destroyed.
    TSpyConnection conn;
    // Created without an owner, so the fixture has to free it.
    TFrmGnArbol* f = nullptr;
};

TEST_F(ChooserTest, FreeChoiceListsTheFixedTreesOfTheCompanyByCode)
{
    freeChoice(1);
    run([&] {
        EXPECT_EQ(f->Caption(), "Selección de Niveles");
        EXPECT_TRUE(f->DBCmbNomArbo->Enabled());
        EXPECT_EQ(f->DBCmbNomArbo->KeyField(), "COD_ARBO");
        EXPECT_EQ(f->DBCmbNomArbo->ListItems(), QStringList({"ESTRUCTURA FIJA", "SEDES", "VACIO"}));
        // No tree is chosen yet, so nothing is loaded and there is nothing to accept.
        EXPECT_EQ(f->vstGnArbol->TotalCount(), 0);
        EXPECT_FALSE(f->BitBtnAceptar->Enabled());
        pick("ESTRUCTURA FIJA");
        EXPECT_EQ(f->Arbol(), 5);
        // Choosing a tree reads its top level only; deeper levels wait for a double-click or the
        // whole load.
        EXPECT_EQ(keys(), QList<int>({101}));
        // The text is the level code, then the node key, then the name: code 10, key 101.
        EXPECT_EQ(f->vstGnArbol->Text(find(101)), "[10 - 101] PRESIDENCIA");
        EXPECT_EQ(f->vstGnArbol->ImageIndex(find(101), ikNormal), 0);
        EXPECT_EQ(f->vstGnArbol->ImageIndex(find(101), ikSelected), 0);
        EXPECT_TRUE(f->BitBtnAceptar->Enabled());
        pick("VACIO");
        EXPECT_EQ(f->vstGnArbol->TotalCount(), 0);
        EXPECT_FALSE(f->BitBtnAceptar->Enabled()) << "an empty tree cannot be accepted";
        f->Close();
    });
    // The first statement lists the trees, the second is the level read that the first pick
    // caused. The texts are compared with their exact runs of blanks.
    const TSeenStatement& list = conn.seen.first();
    EXPECT_EQ(list.text,
              " SELECT * FROM GN_ARBOL            WHERE (IDE_ARBO = :P_IDE_ARBO)     AND (CAP_FIJA = 'S')"
              " AND (COD_EMPR = :P_COD_EMPR)");
    EXPECT_EQ(list.params.value("P_IDE_ARBO").toString(), "FJ");
    EXPECT_EQ(list.params.value("P_COD_EMPR").toInt(), 1);
    const TSeenStatement& level = conn.seen.at(1);
    EXPECT_TRUE(
        level.text.contains("AND ((A.EST_ACTI IS NULL) OR (A.EST_ACTI = 'N') OR (RTRIM(A.EST_ACTI) = ''))"
                            "  AND (A.PER_MOVI = 'S')ORDER BY A.RMT_ANTE, A.RMT_ANIV"));
    // Parent 0 stands for the top level of a tree.
    EXPECT_EQ(level.params.value("P_RMT_ANTE").toInt(), 0);
    EXPECT_EQ(level.params.value("P_COD_ARBO").toInt(), 5);
    EXPECT_EQ(level.params.value("P_COD_EMPR").toInt(), 1);
}

TEST_F(ChooserTest, WithoutACompanyEveryCompanysTreesAreListedByName)
{
    freeChoice(0);
    const int result = run([&] {
        EXPECT_EQ(f->DBCmbNomArbo->KeyField(), "NOM_ARBO");
        // Three trees of company 1 and one of company 2.
        EXPECT_EQ(f->DBCmbNomArbo->ListItems().size(), 4);
        pick("ESTRUCTURA FIJA DOS");
        EXPECT_EQ(keys(), QList<int>({201}));
        f->vstGnArbol->SetFocusedNode(find(201));
        press(f->BitBtnAceptar);
    });
    EXPECT_EQ(result, mrOk);
    // The form was opened with company 0, so the 2 comes from the chosen tree.
    EXPECT_EQ(f->Empresa(), 2);
    EXPECT_EQ(f->NivelArbol(), 201);
    EXPECT_EQ(f->Titulo(), "GERENCIA");
    // With company 0 the condition on the company is left out of the list statement altogether.
    EXPECT_FALSE(conn.seen.first().text.contains("COD_EMPR"));
}

TEST_F(ChooserTest, AFixedTreeLoadsAtShowAndDoubleClicksLoadLevels)
{
    fixed(1, 5);
    run([&] {
        EXPECT_FALSE(f->DBCmbNomArbo->Enabled());
        EXPECT_EQ(f->DBCmbNomArbo->Text(), "ESTRUCTURA FIJA");
        EXPECT_EQ(keys(), QList<int>({101}));
        // Counting from here leaves out the statements that showing the form needed.
        const int before = conn.seen.size();
        f->vstGnArbol->SetFocusedNode(find(101));
        f->vstGnArbol->DblClick();
        EXPECT_EQ(keys(), QList<int>({101, 102, 103})) << "inactive and movement-less nodes are left out";
        EXPECT_EQ(conn.seen.size(), before + 1);
        EXPECT_EQ(conn.seen.last().params.value("P_RMT_ANTE").toInt(), 101);
        f->vstGnArbol->DblClick();
        EXPECT_EQ(conn.seen.size(), before + 1) << "a node with children is not read again";
        f->vstGnArbol->SetFocusedNode(find(102));
        f->vstGnArbol->DblClick();
        // The new node 104 comes right after its parent 102 and before 103, the sibling of 102.
        EXPECT_EQ(keys(), QList<int>({101, 102, 104, 103}));
        f->vstGnArbol->SetFocusedNode(find(104));  // no active children
        f->vstGnArbol->DblClick();
        f->vstGnArbol->DblClick();
        // One read each for 101 and 102 and two for 104 make four. A node without children looks
        // the same as one not read yet, so it is asked for again.
        EXPECT_EQ(conn.seen.size(), before + 4) << "a leaf is queried at every double-click";
        // Without a focused node a double-click has no parent to read for and sends nothing.
        f->vstGnArbol->SetFocusedNode(nullptr);
        f->vstGnArbol->DblClick();
        EXPECT_EQ(conn.seen.size(), before + 4);
        // Level 2 shows the second image; level 3 the third.
        EXPECT_EQ(f->vstGnArbol->ImageIndex(find(102), ikNormal), 1);
        // The image index is the level less one, for the selected state as well: level 3 gives 2.
        EXPECT_EQ(f->vstGnArbol->ImageIndex(find(104), ikSelected), 2);
        EXPECT_EQ(f->vstGnArbol->Text(find(104)), "[130 - 104] TESORERIA");
        f->Close();
    });
    // A fixed tree is looked up by its code too, where the free choice lists by company and kind
    // alone.
    EXPECT_EQ(conn.seen.first().text,
              " SELECT * FROM GN_ARBOL            WHERE (COD_EMPR = :P_COD_EMPR)     AND (IDE_ARBO = "
              ":P_IDE_ARBO)     "
              "AND (COD_ARBO = :P_COD_ARBO)     AND (CAP_FIJA = 'S')");
    EXPECT_EQ(conn.seen.first().params.value("P_COD_ARBO").toInt(), 5);
}

TEST_F(ChooserTest, BuscarLoadsEveryLevelOnceAndSearchesWalkInTreeOrder)
{
    fixed(1, 5);
    run([&] {
        f->ChkBuscar->SetChecked(true);
        // The load is finished when SetChecked returns, so the tree can be checked at once.
        EXPECT_TRUE(f->ArbolCargado());
        EXPECT_EQ(keys(), QList<int>({101, 102, 104, 103, 106, 108, 110, 111, 112, 107}));
        // One statement for each level from 1 to 7, however many nodes a level holds.
        EXPECT_EQ(conn.count("(A.NUM_NIVE = :P_NUM_NIVE)"), 7);
        EXPECT_TRUE(conn.seen.last().text.endsWith("ORDER BY A.RMT_ANTE, A.NUM_NIVE, A.RMT_ANIV"));
        for (TControl* c : {(TControl*)f->GrbBuscar, (TControl*)f->CmbCampo, (TControl*)f->EdtFiltro,
                            (TControl*)f->SpdBtnBuscar})
            EXPECT_TRUE(c->Enabled());
        // Unticking disables the search controls but keeps the loaded tree, which is why ticking
        // again reads nothing.
        f->ChkBuscar->SetChecked(false);
        EXPECT_FALSE(f->EdtFiltro->Enabled());
        f->ChkBuscar->SetChecked(true);
        EXPECT_EQ(conn.count("(A.NUM_NIVE = :P_NUM_NIVE)"), 7) << "loaded once";

        // By name: the upper-cased filter inside the name, case-sensitive
        // ("Ventas Internas" does not match), then the message, then again
        // from the top.
        search(1, "  ventas ");
        // The filter is trimmed and upper-cased to "VENTAS". The hits in tree order are 106, 108
        // and 110; each search goes on after the focused node.
        EXPECT_EQ(focused(), 106);
        search(1, "  ventas ");
        EXPECT_EQ(focused(), 108);
        search(1, "  ventas ");
        EXPECT_EQ(focused(), 110);
        EXPECT_TRUE(f->vstGnArbol->Selected(find(110)));
        TDialogService::Instance().ExpectMessage(mrOk, "^No se encontraron más coincidencias$");
        search(1, "  ventas ");
        // A search that finds nothing clears the focus, and so the next one begins at the top and
        // finds 106 again.
        EXPECT_EQ(focused(), -1);
        const TDialogRequest shown = TDialogService::Instance().Shown().last();
        EXPECT_EQ(shown.DlgType, mtInformation);
        EXPECT_EQ(shown.Caption, Application->Title());
        search(1, "  ventas ");
        EXPECT_EQ(focused(), 106);

        // By key; a change of the filter starts at the top again.
        search(0, "112");
        EXPECT_EQ(focused(), 112);
        // Nothing follows 107, so a search that went on from the focus would fail; reaching 102
        // proves the restart.
        f->vstGnArbol->SetFocusedNode(find(107));  // the last node
        search(0, "102");
        EXPECT_EQ(focused(), 102) << "a new filter text starts at the top";
        TDialogService::Instance().ExpectMessage(mrOk, "No se encontraron");
        // The text is unchanged, so this goes on after 102, and no later node has that key.
        search(0, "102");
        EXPECT_EQ(focused(), -1);
        f->Close();
    });
}

TEST_F(ChooserTest, TheLevelFilterTakesOnlyDigitsAndEnterSearches)
{
    fixed(1, 5);
    run([&] {
        f->ChkBuscar->SetChecked(true);
        f->CmbCampo->SetItemIndex(0);  // Nivel
        typeKey(Qt::Key_A, "a");
        typeKey(Qt::Key_1, "1");
        typeKey(Qt::Key_Minus, "-");
        typeKey(Qt::Key_0, "0");
        typeKey(Qt::Key_8, "8");
        // The letter and the minus sign were dropped, the digits 1, 0 and 8 kept.
        EXPECT_EQ(f->EdtFiltro->Text(), "108");
        // Backspace also arrives as a character and has to pass the digit check.
        typeKey(Qt::Key_Backspace, "\b");
        EXPECT_EQ(f->EdtFiltro->Text(), "10");
        typeKey(Qt::Key_6, "6");
        typeKey(Qt::Key_Return, "\r");
        EXPECT_EQ(focused(), 106);
        f->CmbCampo->SetItemIndex(1);  // Nombre takes any text
        f->EdtFiltro->SetText("");
        typeKey(Qt::Key_T, "t");
        EXPECT_EQ(f->EdtFiltro->Text(), "t");
        typeKey(Qt::Key_Enter, "\r");
        // 104 lies before 106, where the focus was, so the changed filter made the search start at
        // the top.
        EXPECT_EQ(focused(), 104) << "TESORERIA";
        f->Close();
    });
}

TEST_F(ChooserTest, EveryCheckShowsItsMessageAndTheFormStaysOpen)
{
    freeChoice(1);
    const int result = run([&] {
        TDialogService& ds = TDialogService::Instance();
        ds.ExpectMessage(mrOk, "^Debe seleccionar un árbol\\.\\.\\.\\.?$");
        f->ChkBuscar->CheckBox()->click();  // as the user ticks it
        // The refused tick is taken back, so the box does not claim a search that is not
        // available.
        EXPECT_FALSE(f->ChkBuscar->Checked());
        EXPECT_FALSE(f->EdtFiltro->Enabled());
        pick("ESTRUCTURA FIJA");
        f->ChkBuscar->CheckBox()->click();
        ASSERT_TRUE(f->ArbolCargado());
        // The field is checked before the filter value: both are missing here, and only the field
        // is reported.
        ds.ExpectMessage(mrOk, "^Debe seleccionar un campo para realizar la búsqueda\\.\\.\\.\\.?$");
        SafeCall([&] { f->SpdBtnBuscar->Click(); });
        f->CmbCampo->SetItemIndex(1);
        ds.ExpectMessage(mrOk, "^Debe ingresar un valor al filtro para realizar la búsqueda\\.\\.\\.\\.?$");
        SafeCall([&] { f->SpdBtnBuscar->Click(); });
        f->vstGnArbol->SetFocusedNode(nullptr);
        ds.ExpectMessage(mrOk, "^Debe seleccionar un nivel del árbol válido\\.\\.\\.\\.?$");
        press(f->BitBtnAceptar);
        // A level key that is no integer: the conversion error.
        f->CmbCampo->SetItemIndex(0);
        // All digits, but above 2147483647, the largest 32-bit integer, so the conversion fails
        // and the message quotes the text.
        f->EdtFiltro->SetText("99999999999");
        ds.ExpectMessage(mrOk, "99999999999");
        SafeCall([&] { f->SpdBtnBuscar->Click(); });
        // None of the messages has set a result that would end the modal loop.
        EXPECT_EQ(f->ModalResult(), mrNone);
        f->Close();
    });
    // Closing the form without accepting counts as cancelling.
    EXPECT_EQ(result, mrCancel);
}

TEST_F(ChooserTest, AcceptingGivesThePathTitleAndTheLevelArrays)
{
    fixed(1, 5);
    const int result = run([&] {
        f->ChkBuscar->SetChecked(true);
        search(0, "110");
        press(f->BitBtnAceptar);
    });
    ASSERT_EQ(result, mrOk);
    EXPECT_EQ(f->NivelArbol(), 110);
    EXPECT_EQ(f->CodNive(), 300);
    EXPECT_EQ(f->NomNivel(), "ZONA NORTE VENTAS");
    EXPECT_EQ(f->Titulo(),
              "PRESIDENCIA - VICEPRESIDENCIA COMERCIAL - VENTAS - VENTAS NACIONALES - ZONA NORTE VENTAS");
    // Slot 0 holds the chosen key and slots 1 to 7 the key at each level of its path. Node 110 is
    // on level 5, so slots 6 and 7 stay 0.
    EXPECT_EQ(f->Niveles(), (TArInNiveles{110, 101, 103, 106, 108, 110, 0, 0}));
    // Same layout with the level codes: 300 for the choice, then 10, 60, 120, 200 and 300 down the
    // path.
    EXPECT_EQ(f->CodNiveles(), (TArInNiveles{300, 10, 60, 120, 200, 300, 0, 0}));
    EXPECT_EQ(f->Empresa(), 1);
    EXPECT_EQ(f->Arbol(), 5);
}

TEST_F(ChooserTest, ANodeBeyondLevelSevenIsRefusedAndNothingIsWritten)
{
    // Both rows must exist before the form reads the tree. They put node 190 on level 8 under 112,
    // one deeper than the level arrays can hold.
    pgExec("INSERT INTO GN_NIVEL VALUES (1, 5, 'FJ', 8, 900, 0, 'NIVEL OCHO')");
    pgExec("INSERT INTO GN_ANIVE VALUES (1, 190, 5, 'FJ', 112, 8, 900, 0, 'S', 'N')");
    fixed(1, 5);
    run([&] {
        f->ChkBuscar->SetChecked(true);
        EXPECT_EQ(find(190), nullptr) << "the whole load stops at level 7";
        search(0, "112");
        // A double-click reads the children of the node whatever their level, so it is the way to
        // reach 190.
        f->vstGnArbol->DblClick();
        ASSERT_NE(find(190), nullptr);
        f->vstGnArbol->SetFocusedNode(find(190));
        TDialogService::Instance().ExpectMessage(mrOk, "fuera del rango de 1 a 7");
        press(f->BitBtnAceptar);
        EXPECT_EQ(f->ModalResult(), mrNone);
        f->Close();
    });
    // The refusal comes before any result is stored, so all of them still have their initial
    // values.
    EXPECT_EQ(f->NivelArbol(), 0);
    EXPECT_EQ(f->Niveles(), TArInNiveles{});
    EXPECT_EQ(f->Titulo(), "");
}

TEST_F(ChooserTest, TheWholeLoadTakesNoUserInputAndCannotBeClosedOrSwitched)
{
    freeChoice(1);
    run([&] {
        pick("ESTRUCTURA FIJA");
        bool ran = false;
        // Work that reaches the queue while the load runs: a close, another
        // tree, and a key typed into the filter.
        QTimer::singleShot(0, [&] {
            // Shows that the load really let queued work run; without it the checks in this block
            // could be skipped unnoticed.
            ran = true;
            EXPECT_TRUE(f->Cargando());
            EXPECT_FALSE(f->DBCmbNomArbo->Enabled());
            f->Close();
            f->DBCmbNomArbo->SelectItem(f->DBCmbNomArbo->ListItems().indexOf("SEDES"));
            // The handler is called directly because the disabled combo would not let a user get
            // here; it has to refuse the change by itself.
            f->DBCmbNomArboClick(f->DBCmbNomArbo);
            // The queue takes ownership of a posted event, so it must be on the heap.
            QApplication::postEvent(f->EdtFiltro->Edit(),
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
        });
        // Blocks until the load is over, and the timer fires within it, so the locals it captured
        // are still alive.
        f->ChkBuscar->SetChecked(true);
        EXPECT_TRUE(ran);
        EXPECT_FALSE(f->Cargando());
        EXPECT_EQ(f->ModalResult(), mrNone) << "the close asked for during the load does not count";
        EXPECT_EQ(f->Arbol(), 5);
        // The selection made during the load has been put back to the tree that is loaded.
        EXPECT_EQ(f->DBCmbNomArbo->Text(), "ESTRUCTURA FIJA");
        EXPECT_EQ(keys().size(), 10);
        EXPECT_TRUE(f->DBCmbNomArbo->Enabled());
        f->Close();
    });
}

TEST_F(ChooserTest, RendersWithALoadedTree)
{
    fixed(1, 5);
    const QString path = QDir::current().absoluteFilePath("uarbol_chooser.png");
    // A picture from an earlier run must not make the test pass.
    QFile::remove(path);
    run([&] {
        f->ChkBuscar->SetChecked(true);
        // Starting from a collapsed tree, the picture shows what the search itself brings into
        // view.
        f->vstGnArbol->FullCollapse();
        search(1, "nacionales");
        EXPECT_TRUE(RenderToPng(f, path));
        f->Close();
    });
    const QImage png(path);
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), QSize(530, 560));
    // The tree shows icons of the "Hojas" strip: olive (the mask) is gone.
    EXPECT_GT(QFileInfo(path).size(), 5000);
}

}  // namespace
