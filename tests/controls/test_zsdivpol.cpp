// The political-division button and its picker on the PostgreSQL fixture:
// the picker opens on the record's codes, a choice writes them back (editing
// or appending), Cancel and closing the window leave the record untouched,
// double-clicks, accept, search and next match follow their rules, and every
// failure after the checks reaches the screen with its prefix.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeView>
#include <QLineEdit>
#include <QToolButton>

#include "controls/UArbolPolitica.h"
#include "controls/ZsDivPol.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/db/DBClient.h"
#include "platform/db/DataSource.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdControls.h"
#include "support/PgFixture.h"
#include "support/ServerSpy.h"

using namespace ostrak::test;

namespace {

using TCodigos = std::array<int, 4>;

// Fixture for the button tests: a local application server, a scratch table T_LUGAR with four code
// columns, and a form holding the dataset, its source and the button. A test fills the table with
// abrir, presses the button through pulsar, which runs the test's driver while the picker is open,
// and then reads the codes back with campos.
class DivPolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterLocalAppServer();
        // The server name has to be set before Open. The qualified call picks the base class's
        // setter, even if the connection class declares its own.
        conn.TDispatchConnection::SetServerName(OstrakAppServerProgID);
        conn.Open();
        pgExec("DROP TABLE IF EXISTS T_LUGAR");
        pgExec(
            "CREATE TABLE T_LUGAR (ID integer PRIMARY KEY, NOMBRE varchar(20), PAIS smallint, DPTO smallint, "
            "MPIO smallint, LOCA smallint)");
        form = TForm::Create<TForm>(nullptr);
        cds = new SClientDataSet(form);
        cds->SetRemoteServer(&conn);
        cds->SetProviderName("DtsPTemporal");
        ds = new TDataSource(form);
        ds->SetDataSet(cds);
        boton = new TZsDivPol(form);
        boton->SetParent(form);
        // The spaces around DPTO are deliberate: the tests read and write the column DPTO through
        // this entry, so names have to be trimmed.
        boton->SetCampos(QStringList{"PAIS", " DPTO ", "MPIO", "LOCA"});
        boton->SetDataSource(ds);
    }
    // The form goes first and takes the dataset with it. The connection is a fixture member and is
    // destroyed later, so the dataset never outlives its server.
    void TearDown() override { delete form; }

    // Reloads the dataset from the given SQL value tuples, such as (1, 'SEDE', 1, 5, 1, NULL). An
    // empty string leaves the table, and so the dataset, without records. Closing first also drops
    // any edit left open by an earlier step of the same test.
    void abrir(const QString& filas)
    {
        cds->Close();
        pgExec("DELETE FROM T_LUGAR");
        if (!filas.isEmpty())
            pgExec("INSERT INTO T_LUGAR VALUES " + filas);
        cds->SetCommandText("SELECT ID, NOMBRE, PAIS, DPTO, MPIO, LOCA FROM T_LUGAR ORDER BY ID");
        cds->Open();
    }

    // Reads all four columns whatever the button's field list is, so a test can also see that a
    // column left out of the list kept its value.
    QVariantList campos() const
    {
        QVariantList l;
        for (const char* f : {"PAIS", "DPTO", "MPIO", "LOCA"})
            l << cds->FieldByName(f)->Value();
        return l;
    }
    static QVariantList codigos(int p, int d, int m, int l) { return {p, d, m, l}; }

    // Runs the button with a driver for the picker.
    void pulsar(std::function<void(TFrmPolitica*)> driver)
    {
        // The expectation is registered before Click because the picker runs modally inside it: by
        // the time Click returns, the driver has finished. A driver therefore has to end the
        // dialog itself, by accepting, cancelling, closing or choosing a node.
        TDialogService::Instance().ExpectModal(
            [driver](TForm* f) {
                auto* picker = qobject_cast<TFrmPolitica*>(f);
                // A fatal assertion inside a lambda leaves just the lambda, so the driver is
                // skipped but the test goes on after the dialog.
                ASSERT_NE(picker, nullptr);
                driver(picker);
            },
            "TFrmPolitica", "Ostrak División Política");
        boton->Click();
        // The global pointer has to be null again after each use, however the picker was closed.
        EXPECT_EQ(FrmPolitica, nullptr);
    }

    static PItems datos(TFrmPolitica* f, PVirtualNode n) { return f->Datos(n); }
    // Names are trimmed for comparison, and a node without data gives an empty string.
    static QString nombre(TFrmPolitica* f, PVirtualNode n)
    {
        PItems d = f->Datos(n);
        return d ? d->Nombre.trimmed() : QString();
    }
    static void dobleClic(TFrmPolitica* f, PVirtualNode n)
    {
        // The double-click handler takes no node and works on the focused one, so focus has to be
        // set first.
        f->vtsDivPol->SetFocusedNode(n);
        f->vtsDivPol->DblClick();
    }

    SDCOMConnection conn;
    TForm* form = nullptr;
    SClientDataSet* cds = nullptr;
    TDataSource* ds = nullptr;
    TZsDivPol* boton = nullptr;
};

// A null locality stops the path at the municipality: codes 1, 5, 1 open country 1 and department
// 5 and focus municipality 1.
TEST_F(DivPolTest, OpensOnTheRecordsCodesAndWritesTheChosenLocality)
{
    abrir("(1, 'SEDE', 1, 5, 1, NULL)");
    pulsar([](TFrmPolitica* f) {
        TVirtualStringTree* t = f->vtsDivPol;
        PVirtualNode colombia = f->BuscarPadre("P", 1);
        PVirtualNode antioquia = f->BuscarPadre("D", 1, 5);
        PVirtualNode medellin = f->BuscarPadre("M", 1, 5, 1);
        // Stops before the null nodes would be used, should one level of the path not have been
        // loaded.
        ASSERT_TRUE(colombia && antioquia && medellin);
        EXPECT_TRUE(t->Expanded(colombia));
        EXPECT_TRUE(t->Expanded(antioquia));
        EXPECT_EQ(t->FocusedNode(), medellin);
        EXPECT_TRUE(t->Selected(medellin));
        // Only the path was loaded: the other countries wait for a click.
        EXPECT_EQ(f->BuscarPadre("P", 218)->ChildCount(), 0);
        // An unloaded country has no child nodes yet still claims to have children. That keeps its
        // expand button visible, and expanding is what triggers loading.
        EXPECT_TRUE(t->HasChildren(f->BuscarPadre("P", 218)));
        EXPECT_EQ(t->RootNodeCount(), 4);
        EXPECT_EQ(nombre(f, t->GetFirst()), "COLOMBIA");
        EXPECT_EQ(t->Text(antioquia), datos(f, antioquia)->Nombre);
        EXPECT_EQ(t->ImageIndex(medellin, ikNormal), 2);
        // A locality is chosen at once by a double-click.
        PVirtualNode laureles = f->BuscarPadre("L", 1, 5, 1, 2);
        ASSERT_NE(laureles, nullptr);
        EXPECT_EQ(t->ImageIndex(laureles, ikNormal), 3);
        dobleClic(f, laureles);
        EXPECT_EQ(f->ModalResult(), mrOk);
    });
    // The button puts the record in edit and leaves it there: posting is up to the caller. Just
    // the locality differs from what was read, null becoming 2.
    EXPECT_EQ(cds->State(), dsEdit);
    EXPECT_EQ(campos(), codigos(1, 5, 1, 2));
    EXPECT_EQ(cds->FieldByName("NOMBRE")->AsString(), "SEDE");
}

TEST_F(DivPolTest, CancelOrClosingLeavesTheRecordAsItWas)
{
    struct Caso {
        const char* nombre;
        const char* filas;
        std::function<void(TFrmPolitica*)> salir;
    };
    const Caso casos[] = {
        {"cancel", "(1, 'SEDE', 1, 11, 1, 2)", [](TFrmPolitica* f) { f->BitBtnCancel->Click(); }},
        {"close", "(1, 'SEDE', 1, 11, 1, 2)", [](TFrmPolitica* f) { f->Close(); }},
        {"cancel on empty", "", [](TFrmPolitica* f) { f->BitBtnCancel->Click(); }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        abrir(c.filas);
        // There are no codes to read from an empty dataset, so that case relies on the record
        // count to show that nothing was appended.
        const QVariantList antes = cds->IsEmpty() ? QVariantList() : campos();
        const int registros = cds->RecordCount();
        pulsar([&](TFrmPolitica* f) {
            // The user had moved elsewhere before giving up.
            f->vtsDivPol->SetFocusedNode(f->BuscarPadre("M", 1, 11, 1));
            c.salir(f);
        });
        EXPECT_EQ(cds->State(), dsBrowse);
        EXPECT_EQ(cds->RecordCount(), registros);
        if (!antes.isEmpty()) {
            EXPECT_EQ(campos(), antes);
        }
        // Browse state alone would not reveal an edit that was posted, but the change log would.
        EXPECT_EQ(cds->ChangeCount(), 0);
    }
}

TEST_F(DivPolTest, OkWithoutAChoiceOfMunicipalityKeepsTheCodesRead)
{
    // Fields of two lines only: municipality and locality are neither read
    // nor written.
    boton->SetCampos(QStringList{"PAIS", "DPTO"});
    abrir("(1, 'SEDE', 1, 11, 1, 2)");
    pulsar([](TFrmPolitica* f) {
        PVirtualNode bogota = f->BuscarPadre("D", 1, 11);
        ASSERT_NE(bogota, nullptr);
        EXPECT_EQ(f->vtsDivPol->FocusedNode(), bogota);
        EXPECT_EQ(bogota->ChildCount(), 1);  // loaded, not its municipality
        PVirtualNode sanGil = nullptr;
        f->vtsDivPol->SetFocusedNode(f->BuscarPadre("D", 1, 68));
        // AgregarNodos loads the children of the focused node. Without this call municipality 679
        // would not be in the tree and BuscarPadre could not find it.
        f->AgregarNodos();
        sanGil = f->BuscarPadre("M", 1, 68, 679);
        ASSERT_NE(sanGil, nullptr);
        f->vtsDivPol->SetFocusedNode(sanGil);
        f->BitBtnAceptar->Click();
    });
    // The choice was 1, 68, 679, but just the two listed fields are written: the department goes
    // from 11 to 68, while municipality 1 and locality 2 keep their old values and 679 is dropped.
    EXPECT_EQ(campos(), codigos(1, 68, 1, 2));

    // A record whose codes are null or 0 opens on nothing; with no node
    // focused, OK writes the codes read (zeros) into the edited record.
    boton->SetCampos(QStringList{"PAIS", "DPTO", "MPIO", "LOCA"});
    // A negative code counts as no code, like null and 0. The -3 is therefore read as 0 and comes
    // back as 0 when the codes are written.
    abrir("(1, 'SEDE', NULL, 0, -3, NULL)");
    pulsar([](TFrmPolitica* f) {
        EXPECT_EQ(f->vtsDivPol->FocusedNode(), nullptr);
        EXPECT_EQ(f->BuscarPadre("P", 1)->ChildCount(), 0);
        f->BitBtnAceptar->Click();
    });
    EXPECT_EQ(cds->State(), dsEdit);
    EXPECT_EQ(campos(), codigos(0, 0, 0, 0));
}

TEST_F(DivPolTest, ChoiceOnAnEmptyDatasetAppendsARecord)
{
    abrir("");
    pulsar([](TFrmPolitica* f) {
        PVirtualNode ecuador = f->BuscarPadre("P", 218);
        // Nothing is open on an empty dataset, so each level has to be focused and loaded before a
        // node of the next one can be found.
        f->vtsDivPol->SetFocusedNode(ecuador);
        f->AgregarNodos();
        f->vtsDivPol->SetFocusedNode(f->BuscarPadre("D", 218, 17));
        f->AgregarNodos();
        PVirtualNode quito = f->BuscarPadre("M", 218, 17, 1);
        ASSERT_NE(quito, nullptr);
        dobleClic(f, quito);  // no localities: chosen by one double-click
        EXPECT_EQ(f->ModalResult(), mrOk);
    });
    // The new record stays unposted, so its missing ID does not matter here. The level below the
    // chosen municipality is written as 0, not left null.
    EXPECT_EQ(cds->State(), dsInsert);
    EXPECT_EQ(campos(), codigos(218, 17, 1, 0));
}

TEST_F(DivPolTest, DoubleClickAndAcceptRules)
{
    abrir("(1, 'SEDE', 1, 11, 0, 0)");
    pulsar([](TFrmPolitica* f) {
        TVirtualStringTree* t = f->vtsDivPol;
        PVirtualNode bogotaDc = f->BuscarPadre("D", 1, 11);
        EXPECT_EQ(t->FocusedNode(), bogotaDc);
        // The department on the record's path gets the focus without being selected, unlike the
        // municipality in the first test, since it is not a valid choice by itself.
        EXPECT_FALSE(t->Selected(bogotaDc));

        // A department: expanded, never chosen; accepting it is refused.
        dobleClic(f, bogotaDc);
        EXPECT_EQ(f->ModalResult(), mrNone);
        TDialogService::Instance().ExpectMessage(mrOk,
                                                 "^Debe seleccionar un Municipio o Localidad Válidos\\.$");
        // Clicking the inner Qt button follows the user's route, where the refusal appears as a
        // message. The dialog has to stay open afterwards, hence the unchanged result.
        f->BitBtnAceptar->Button()->click();
        EXPECT_EQ(f->ModalResult(), mrNone);

        // A municipality with localities: the first double-click shows
        // them, the second chooses it.
        PVirtualNode bogota = f->BuscarPadre("M", 1, 11, 1);
        dobleClic(f, bogota);
        EXPECT_EQ(f->ModalResult(), mrNone);
        // The flag is set once the localities have been shown, and the next double-click on the
        // same municipality then chooses it.
        EXPECT_TRUE(f->gBoLocalidad);
        EXPECT_EQ(bogota->ChildCount(), 3);
        EXPECT_TRUE(t->Expanded(bogota));
        dobleClic(f, bogota);
        EXPECT_EQ(f->ModalResult(), mrOk);
        EXPECT_EQ(bogota->ChildCount(), 3);
    });
    // The municipality was chosen rather than one of its three localities, so the locality code is
    // 0.
    EXPECT_EQ(campos(), codigos(1, 11, 1, 0));
}

TEST_F(DivPolTest, ExpandingTwiceAddsNoDuplicates)
{
    abrir("(1, 'SEDE', 1, 5, 1, 0)");
    pulsar([](TFrmPolitica* f) {
        TVirtualStringTree* t = f->vtsDivPol;
        // Taken after opening, when the record's path is already loaded, so any growth below would
        // be a duplicate.
        const int antes = t->TotalCount();
        const int recordados = f->CdsDiviPol->RecordCount();
        // Colombia's 3 departments, Antioquia's 3 municipalities and
        // Medellin's 3 localities.
        EXPECT_EQ(recordados, 9);
        for (PVirtualNode n :
             {f->BuscarPadre("P", 1), f->BuscarPadre("D", 1, 5), f->BuscarPadre("M", 1, 5, 1)})
            for (int i = 0; i < 2; ++i) {
                // Each round loads the node directly and then again through collapsing and
                // expanding. Both routes have to notice that the children are already there.
                t->SetFocusedNode(n);
                f->AgregarNodos();
                t->SetExpanded(n, false);
                t->SetExpanded(n, true);
            }
        EXPECT_EQ(t->TotalCount(), antes);
        EXPECT_EQ(f->CdsDiviPol->RecordCount(), recordados);
        // Opening Ecuador from its expand button loads its departments once.
        PVirtualNode ecuador = f->BuscarPadre("P", 218);
        // Expanding through the Qt view is what a click on the expand button does, so loading must
        // also hang on the view's own expansion and not just on AgregarNodos.
        t->View()->expand(t->IndexOf(ecuador));
        t->View()->collapse(t->IndexOf(ecuador));
        t->View()->expand(t->IndexOf(ecuador));
        EXPECT_EQ(ecuador->ChildCount(), 2);
        // The two departments are remembered once each, which takes the dataset from 9 to 11
        // records.
        EXPECT_EQ(f->CdsDiviPol->RecordCount(), recordados + 2);
        // A locality opens nothing and has no expand button.
        PVirtualNode poblado = f->BuscarPadre("L", 1, 5, 1, 1);
        EXPECT_FALSE(t->HasChildren(poblado));
        f->BitBtnCancel->Click();
    });
}

TEST_F(DivPolTest, SearchOpensEveryPathAndNextWalksThroughTheMatches)
{
    abrir("(1, 'SEDE', NULL, NULL, NULL, NULL)");
    pulsar([](TFrmPolitica* f) {
        TVirtualStringTree* t = f->vtsDivPol;
        // Next has nothing to walk through until a search has found something.
        EXPECT_FALSE(f->BitBtnSiguiente->Enabled());
        f->EdtBuscar->SetText("san");
        // Enter in the filter searches.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // The key event goes to the inner edit widget, so the search runs without the search
        // button being touched.
        QCoreApplication::sendEvent(f->EdtBuscar->Edit(), &enter);
        EXPECT_TRUE(f->BitBtnSiguiente->Enabled());
        QStringList vistos{nombre(f, t->FocusedNode())};
        EXPECT_TRUE(t->Selected(t->FocusedNode()));
        // Enter has already shown the first match, so seven more steps reach the eighth and last.
        for (int i = 0; i < 7; ++i) {
            f->BitBtnSiguiente->Button()->click();
            vistos << nombre(f, t->FocusedNode());
            EXPECT_TRUE(t->Selected(t->FocusedNode()));
        }
        // Department 5 of Ecuador and municipality 1 of Peru's Lima are not
        // taken for Colombia's namesakes.
        EXPECT_EQ(vistos, (QStringList{"SAN ANTONIO DE PRADO", "SAN JAVIER", "SAN CARLOS", "SANTA FE",
                                       "SANTANDER", "SAN GIL", "SAN MIGUEL DE SALCEDO", "SAN ISIDRO"}));
        EXPECT_EQ(datos(f, t->NodeParent(t->FocusedNode()))->Nombre.trimmed(), "LIMA METROPOLITANA");
        PVirtualNode ultimo = t->FocusedNode();
        TDialogService::Instance().ExpectMessage(mrOk, "^No se han encontrado más coincidencias\\.$");
        f->BitBtnSiguiente->Button()->click();
        // Running out of matches neither wraps round to the first nor clears the selection.
        EXPECT_EQ(t->FocusedNode(), ultimo);
        EXPECT_TRUE(t->Selected(ultimo));
        // Belo was never on a path.
        EXPECT_EQ(f->BuscarPadre("M", 1, 5, 88)->ChildCount(), 0);

        // Nothing found: the picker stays as it was.
        f->EdtBuscar->SetText("zzq");
        TDialogService::Instance().ExpectMessage(mrOk, "^No se han encontrado coincidencias\\.$");
        f->BitBtnBuscar->Button()->click();
        EXPECT_EQ(t->FocusedNode(), ultimo);
        // A blank filter does nothing at all.
        f->EdtBuscar->SetText("   ");
        // No message is queued for either click, since a blank filter ends before the search and
        // before the next-match step.
        f->BitBtnBuscar->Button()->click();
        f->BitBtnSiguiente->Button()->click();

        // The found locality is chosen.
        t->SetFocusedNode(f->BuscarPadre("L", 1, 11, 1, 3));
        f->BitBtnAceptar->Click();
    });
    EXPECT_EQ(campos(), codigos(1, 11, 1, 3));
}

TEST_F(DivPolTest, StatementsAreTheSuitesOwn)
{
    std::unique_ptr<TFrmPolitica> f(TForm::Create<TFrmPolitica>(nullptr));
    // One table holds three levels, told apart by zeros: 1, 5, 0, 0 is a department, 1, 5, 1, 0 a
    // municipality and 1, 5, 1, 2 a locality. Each level's statement fixes the codes above it,
    // excludes 0 in its own code and demands 0 below, otherwise rows of other levels would turn up
    // as children.
    const struct {
        SClientDataSet* q;
        QStringList lineas;
    } casos[] = {
        {f->CdsGnPaise, {"SELECT COD_PAIS, NOM_PAIS", "FROM GN_PAISE", "ORDER BY NOM_PAIS"}},
        {f->QryDptos,
         {"SELECT COD_PAIS, COD_DPTO, COD_MPIO, COD_LOCA, NOM_MPIO", "FROM GN_DIVIP",
          "WHERE COD_PAIS = :PSM_COD_PAIS", "  AND COD_DPTO <> 0", "  AND COD_MPIO = 0", "  AND COD_LOCA = 0",
          "ORDER BY NOM_MPIO"}},
        {f->QryMpios,
         {"SELECT COD_PAIS, COD_DPTO, COD_MPIO, COD_LOCA, NOM_MPIO", "FROM GN_DIVIP",
          "WHERE COD_PAIS = :PSM_COD_PAIS", "     AND COD_DPTO = :PSM_COD_DPTO", "     AND COD_MPIO <> 0",
          "     AND COD_LOCA = 0", "ORDER BY NOM_MPIO"}},
        {f->QryLocal,
         {"SELECT COD_PAIS, COD_DPTO, COD_MPIO, COD_LOCA, NOM_MPIO", "FROM GN_DIVIP",
          "WHERE COD_PAIS = :PSM_COD_PAIS", "     AND COD_DPTO = :PSM_COD_DPTO",
          "     AND COD_MPIO = :PSM_COD_MPIO", "     AND COD_LOCA <> 0", "ORDER BY NOM_MPIO"}},
        {f->QryBuscar,
         {"SELECT D.COD_PAIS, D.COD_DPTO, D.COD_MPIO, D.COD_LOCA, D.NOM_MPIO", "FROM GN_DIVIP D, GN_PAISE P",
          "WHERE D.COD_PAIS = P.COD_PAIS AND", "UPPER (D.NOM_MPIO) LIKE UPPER (:PST_NOM_MPIO)",
          "ORDER BY P.NOM_PAIS, D.COD_DPTO, D.COD_MPIO, D.NOM_MPIO"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.q->Name().toStdString());
        QStringList lineas;
        for (int i = 0; i < c.q->SQL()->Count(); ++i)
            lineas << c.q->SQL()->Get(i);
        // Lines are compared exactly, including leading spaces, so even a change of indentation in
        // a statement fails here.
        EXPECT_EQ(lineas, c.lineas);
        EXPECT_EQ(c.q->ProviderName(), "DtsPTemporal");
    }
    EXPECT_EQ(f->Caption(), "Ostrak División Política");
    EXPECT_EQ(f->BitBtnBuscar->Hint(), "Buscar pais, departamento o municipio");
    EXPECT_EQ(f->BitBtnSiguiente->Hint(), "Buscar siguiente coincidencia");
    EXPECT_EQ(f->BitBtnAceptar->Caption(), "&Aceptar");
    EXPECT_EQ(f->BitBtnCancel->Caption(), "&Cancelar");
    // Municipalities and localities use images 2 and 3, so a shorter list would leave them without
    // an icon.
    EXPECT_EQ(f->ImageList1->Count(), 4);
}

TEST_F(DivPolTest, ChecksComeFirstAndLaterFailuresCarryThePrefix)
{
    abrir("(1, 'SEDE', 1, 5, 1, 0)");
    TDataSource sinDataset;
    TClientDataSet local;  // in memory: no server to take
    local.FieldDefs().Add("PAIS", ftSmallint);
    local.CreateDataSet();
    TDataSource fuenteLocal;
    fuenteLocal.SetDataSet(&local);
    const struct {
        TDataSource* fuente;
        const char* mensaje;
    } casos[] = {
        {nullptr, "No se ha asociado un Datasource."},
        {&sinDataset, "El Datasource asociado no posee un dataset asignado"},
        {&fuenteLocal, "No se ha asociado un servidor DCOM válido"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.mensaje);
        TZsDivPol b(form);
        b.SetDataSource(c.fuente);
        try {
            b.Click();
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            // The whole text is compared, which shows that these early checks come back without
            // the prefix added to later failures.
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.mensaje));
        }
        EXPECT_EQ(FrmPolitica, nullptr);
    }

    // A field that refuses the code: the error comes back with the prefix,
    // and the user's click shows it.
    cds->FieldByName("DPTO")->SetReadOnly(true);
    // pulsar is not used here because the click has to go through the Qt button, where the error
    // becomes a message. The two expectations are queued in the order they occur: picker first,
    // then message.
    TDialogService::Instance().ExpectModal(
        [](TForm* f) { static_cast<TFrmPolitica*>(f)->BitBtnAceptar->Click(); }, "TFrmPolitica");
    TDialogService::Instance().ExpectMessage(mrOk, "^Error asignando División Política: .*DPTO");
    boton->Button()->click();
    EXPECT_EQ(FrmPolitica, nullptr);

    // A server failure while loading the countries is wrapped the same way.
    cds->FieldByName("DPTO")->SetReadOnly(false);
    // Drops the edit that the refused write left open, so that the last checks start from the
    // stored codes.
    cds->Cancel();
    pgExec("ALTER TABLE GN_PAISE RENAME TO GN_PAISE_AUSENTE");
    try {
        // Calling Click directly lets the exception reach the test, whereas the Qt button would
        // turn it into a message.
        boton->Click();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith("Error asignando División Política: "))
            << e.Message().toStdString();
    }
    // The rename changes the database itself, not just this test's data, so it is undone before
    // the remaining checks.
    pgExec("ALTER TABLE GN_PAISE_AUSENTE RENAME TO GN_PAISE");
    EXPECT_EQ(FrmPolitica, nullptr);
    // Loading fails before the record is touched, so it is neither in edit nor changed.
    EXPECT_EQ(cds->State(), dsBrowse);
    EXPECT_EQ(campos(), codigos(1, 5, 1, 0));
}

TEST_F(DivPolTest, ButtonTakesTheDatasetsServerAndForgetsFreedParts)
{
    // The test never gave the button a server: it was reached through the data source and its
    // dataset.
    EXPECT_EQ(boton->RemoteServer(), &conn);
    EXPECT_EQ(boton->Width(), 28);
    EXPECT_EQ(boton->Height(), 28);
    EXPECT_EQ(boton->NumGlyphs(), 2);
    EXPECT_TRUE(boton->Flat());
    // Two glyphs side by side in one bitmap, 25 pixels each.
    EXPECT_EQ(boton->Glyph()->Width(), 50);
    EXPECT_EQ(boton->Campos()->Count(), 4);
    delete ds;
    // Deleting the source early also takes it off the form's list, so TearDown does not free it
    // twice. Clearing the member keeps the fixture from holding a dead pointer, and the button has
    // to drop its own as well.
    ds = nullptr;
    EXPECT_EQ(boton->DataSource(), nullptr);
}

}  // namespace
