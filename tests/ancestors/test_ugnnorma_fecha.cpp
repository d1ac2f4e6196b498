// The master form's audit-date filter, views, grid column menu, cut, the
// query-by-example and notes clicks and the post hook, on the PostgreSQL
// fixture through the local application server with a screen of its own
// table: the filter's statement and parameters as a table (the base's own
// parameters kept, all companies without a company condition), its three
// messages and key filter, the controls made once and found by name; the
// views and columns through their menu items; a cut that the modify right
// refuses; the clicks stopped by a pending edit; the server clock stamped
// only on registered datasets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>

#include <functional>
#include <initializer_list>

#include "ancestors/MakerLibraries.h"
#include "ancestors/Ugnnorma.h"
#include "content/ZNotas.h"
#include "controls/UOstrakDBgrid.h"
#include "data/USClientDataSet.h"
#include "data/ZDBQBE.h"
#include "formsvc/UCliAncestro.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/db/DBClient.h"
#include "platform/db/Params.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/ToolWin.h"
#include "AncestorsFixture.h"
#include "support/PgFixture.h"
#include "support/ServerSpy.h"

using namespace ostrak::test;

namespace {

// No WHERE and no ORDER BY, because the cases append their own. The column order matters too:
// NOM_REGI is index 2 and ACT_HORA index 4, and the column menu and cut tests count on those
// positions.
const char* kAudiSel = "SELECT A.COD_EMPR, A.COD_REGI, A.NOM_REGI, A.ACT_USUA, A.ACT_HORA, A.ACT_ESTA FROM FEC_AUDI83 A";
// The same columns and table without alias A, so that the conditions the filter builds from it
// must come out without a prefix.
const char* kAudiSinAlias = "SELECT COD_EMPR, COD_REGI, NOM_REGI, ACT_USUA, ACT_HORA, ACT_ESTA FROM FEC_AUDI83";

// A small master form that hands one dataset to the data source and to the query-by-example
// button, so that what either of them does shows in Maestro.
class TFrmAuditoria : public TfrmFormaMaestro {
public:
    TFrmAuditoria(TComponent* owner, SDCOMConnection* conexion) : TfrmFormaMaestro(owner, conexion)
    {
        Maestro = new SClientDataSet(this);
        Maestro->SetName(QStringLiteral("CdsAuditoria"));
        Maestro->SetRemoteServer(DCOMCnction);
        Maestro->SetProviderName(QStringLiteral("DtsPTemporal"));
        // Must be the table named in the FROM of the command text: the form finds the alias A by
        // looking for this name there.
        Maestro->SetSMainTable(QStringLiteral("FEC_AUDI83"));
        Maestro->SetCommandText(QString::fromUtf8(kAudiSel));
        Maestro->AfterScroll = [this](TDataSet*) { ++desplazamientos; };
        dtsFrm->SetDataSet(Maestro);
        DBQbe1->SetDataset(Maestro);
    }
    SClientDataSet* Maestro = nullptr;
    // Raised by each AfterScroll of Maestro, whatever moved the cursor, so a test has to compare
    // it with a value taken earlier.
    int desplazamientos = 0;
};

// Gives each test a fresh FEC_AUDI83 and the steps to start the form, show it, type a date range
// and read back the rows.
class MasterAuditDateTest : public TAncestorFormTest<TFrmAuditoria> {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp would only leave that method; the wrapper stops this
        // one as well, before any SQL is sent.
        ASSERT_NO_FATAL_FAILURE(TAncestorFormTest::SetUp());
        pgExec("DELETE FROM AS_SESIO");
        // A run that broke off before TearDown leaves the table behind, and CREATE TABLE would
        // then fail.
        pgExec("DROP TABLE IF EXISTS FEC_AUDI83");
        pgExec("CREATE TABLE FEC_AUDI83 (COD_EMPR smallint NOT NULL, COD_REGI integer NOT NULL, "
               "NOM_REGI varchar(40), ACT_USUA varchar(8), ACT_HORA timestamp, ACT_ESTA char(1), "
               "PRIMARY KEY (COD_EMPR, COD_REGI))");
        // Around 10/03/2026: the day's first and last second, the next
        // day's first, the day before's last, and another company's row.
        pgExec("INSERT INTO FEC_AUDI83 VALUES "
               "(1, 1, 'PRIMERO', 'ANA', '2026-03-10 00:00:00', 'A'), "
               "(1, 2, 'ULTIMO', 'ANA', '2026-03-10 23:59:59', 'M'), "
               "(1, 3, 'SIGUIENTE', 'ANA', '2026-03-11 00:00:00', 'A'), "
               "(1, 4, 'ANTERIOR', 'ANA', '2026-03-09 23:59:59', 'A'), "
               "(2, 5, 'OTRA', 'ANA', '2026-03-10 12:00:00', 'A')");
        AssignHandOver(unit, "BIEMPLE", "1CSSSSSSSSS");
    }
    void TearDown() override
    {
        // The base goes first and the table after it: DROP TABLE needs an exclusive lock in
        // PostgreSQL and waits for any transaction that still uses the table.
        TAncestorFormTest::TearDown();
        pgExec("DROP TABLE IF EXISTS FEC_AUDI83");
    }
    // Builds the form and runs its start-up by a direct call of FormCreate. The master must be
    // open afterwards, since the tests go straight on to its rows, fields and command text.
    void Iniciar()
    {
        CreateForm();
        form->FormCreate(form);
        ASSERT_TRUE(form->Maestro->Active());
    }
    // Shown without a second start-up, so that focus can be watched.
    void Mostrar()
    {
        form->OnShow = nullptr;
        form->Show();
        // Qt reports a focus widget only for the active window, and the activation arrives through
        // the event loop. Without these two steps the focus checks would look at nothing.
        form->Widget()->activateWindow();
        QApplication::processEvents();
    }
    // Sets the texts directly instead of pressing keys, so the key filter is not involved and
    // texts such as "hoy" or "xx" get as far as the date checks.
    void Fechas(const char* desde, const char* hasta)
    {
        form->EdtFecIfil->SetText(QString::fromUtf8(desde));
        form->EdtFecFfil->SetText(QString::fromUtf8(hasta));
    }
    // Walks the live dataset from the first row and returns the names in the order of the query.
    // The cursor stays at the end afterwards, so a caller that needs a certain record must move
    // there again.
    QStringList Nombres() const
    {
        QStringList n;
        for (form->Maestro->First(); !form->Maestro->Eof(); form->Maestro->Next())
            n << form->Maestro->FieldByName("NOM_REGI")->AsString();
        return n;
    }
};

// Finds the controls by component name and compares them with the form's own pointers, then runs
// the start-up a second time to see that both still lead to the same objects.
TEST_F(MasterAuditDateTest, ControlsAreMadeOnceAndFoundByName)
{
    Iniciar();
    auto* ini = qobject_cast<TEdit*>(form->FindComponent("EdtFecIfil"));
    auto* fin = qobject_cast<TEdit*>(form->FindComponent("EdtFecFfil"));
    auto* boton = qobject_cast<TBitBtn*>(form->FindComponent("SpFecFiltr"));
    auto* imagenes = qobject_cast<TImageList*>(form->FindComponent("ImageList1"));
    // Everything below dereferences these four, so a missing or wrongly typed control has to end
    // the test here.
    ASSERT_TRUE(ini && fin && boton && imagenes);
    EXPECT_EQ(ini, form->EdtFecIfil);
    EXPECT_EQ(fin, form->EdtFecFfil);
    EXPECT_EQ(boton, form->SpFecFiltr);
    // The controls stand in a row with gaps of 3: the first edit covers 2 to 89, the second starts
    // at 92 and ends at 179, and the button starts at 182.
    const struct {
        TControl* c;
        int left, top, width, height;
    } geometria[] = {{ini, 2, 2, 87, 22}, {fin, 92, 2, 87, 22}, {boton, 182, 2, 23, 22}};
    for (const auto& g : geometria) {
        SCOPED_TRACE(g.c->Name().toStdString());
        EXPECT_EQ(QList<int>({g.c->Left(), g.c->Top(), g.c->Width(), g.c->Height()}),
                  QList<int>({g.left, g.top, g.width, g.height}));
    }
    // Ten characters are just enough for dd/mm/yyyy. One edit is asked through the wrapper and the
    // other through its Qt line edit, so the limit must have reached the widget.
    EXPECT_EQ(ini->MaxLength(), 10);
    EXPECT_EQ(fin->Edit()->maxLength(), 10);
    EXPECT_EQ(boton->Caption(), QString());
    EXPECT_EQ(imagenes->Height(), 16);
    EXPECT_EQ(imagenes->Count(), 1);
    EXPECT_EQ(form->ToolBar1->Images(), imagenes);
    EXPECT_TRUE(form->ToolBar1->Flat());
    EXPECT_FALSE(form->ToolBar1->ShowHint());
    // The apply button's hint in the status row while the mouse is on it.
    boton->SetHint("Aplicar filtro");
    // sendEvent delivers the event before it returns, so the caption can be read on the next line
    // and no real mouse is needed.
    QEvent entra(QEvent::Enter);
    QApplication::sendEvent(boton->Widget(), &entra);
    EXPECT_EQ(form->PD->Caption(), "Aplicar filtro");
    QEvent sale(QEvent::Leave);
    QApplication::sendEvent(boton->Widget(), &sale);
    // Leaving the button brings back the banner text, not an empty caption.
    EXPECT_EQ(form->PD->Caption(), TfrmFormaMaestro::TextoBannerHint());
    // A second start-up finds them again and makes no others.
    const int componentes = form->ComponentCount();
    form->FormCreate(form);
    EXPECT_EQ(form->ComponentCount(), componentes);
    EXPECT_EQ(form->EdtFecIfil, ini);
    EXPECT_EQ(imagenes->Count(), 1);
}

// Each case replaces the master's command text, the base statement and the company, opens the
// panel, applies a range and then checks the statement built, the rows read and the parameters
// bound.
TEST_F(MasterAuditDateTest, StatementParametersAndRowsAsTable)
{
    Iniciar();
    const QString sel = QString::fromUtf8(kAudiSel);
    const QString sinAlias = QString::fromUtf8(kAudiSinAlias);
    // The range takes its start and leaves out its end, and the end is bound as the day after the
    // last one. For 10/03 to 10/03 it runs from 10/03 00:00:00 up to but not including 11/03
    // 00:00:00: ULTIMO at 23:59:59 is in, SIGUIENTE is out.
    const QString rango = "A.ACT_HORA >= :PDT_ACT_HORA_INIC AND A.ACT_HORA < :PDT_ACT_HORA_FINA ORDER BY A.ACT_HORA";
    const struct {
        const char* nombre;
        QString comando;  // the master command text (gives the alias)
        QString base;     // gStSqlOrig
        // The company, set as the application's tag. 1 must be bound to P_COD_EMPR; 0 stands for
        // all companies, and then that parameter must not exist.
        qint64 tag;
        const char* desde;
        const char* hasta;
        // Compared exactly except for blanks at the ends, so the double and triple blanks inside
        // belong to the expected text.
        QString esperado;
        // Names in ACT_HORA order. In the second case ULTIMO is missing because its ACT_ESTA is M,
        // and OTRA because it belongs to company 2; with all companies OTRA, at noon, falls
        // between PRIMERO and ULTIMO.
        QStringList filas;
    } casos[] = {
        {"the base's WHERE starts with the company; one day is the whole day", sel,
         sel + " WHERE A.COD_EMPR = 1 AND 1=0", 1, "10/03/2026", "10/03/2026",
         sel + "  WHERE A.COD_EMPR = :P_COD_EMPR AND " + rango, {"PRIMERO", "ULTIMO"}},
        {"the company later in the base: its own parameter kept", sel + " WHERE A.ACT_ESTA = :P_ESTA",
         sel + " WHERE A.ACT_ESTA = :P_ESTA AND A.COD_EMPR = 1 AND 1=0", 1, "09/03/2026", "11/03/2026",
         sel + " WHERE A.ACT_ESTA = :P_ESTA AND   A.COD_EMPR = :P_COD_EMPR AND " + rango,
         {"ANTERIOR", "PRIMERO", "SIGUIENTE"}},
        {"no company condition in the base: the screen's query with it", sel,
         sel + " WHERE A.NOM_REGI IS NOT NULL", 1, "10/03/2026", "11/03/2026",
         sel + " WHERE A.COD_EMPR = :P_COD_EMPR AND " + rango, {"PRIMERO", "ULTIMO", "SIGUIENTE"}},
        {"all companies: no company condition", sel, sel + " WHERE 1=0", 0, "10/03/2026", "10/03/2026",
         sel + " WHERE " + rango, {"PRIMERO", "OTRA", "ULTIMO"}},
        {"without alias", sinAlias, sinAlias + " WHERE COD_EMPR = 1 AND 1=0", 1, "11/03/2026", "11/03/2026",
         sinAlias +
             "  WHERE COD_EMPR = :P_COD_EMPR AND ACT_HORA >= :PDT_ACT_HORA_INIC AND ACT_HORA < :PDT_ACT_HORA_FINA "
             "ORDER BY ACT_HORA",
         {"SIGUIENTE"}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        form->Maestro->Close();
        form->Maestro->SetCommandText(caso.comando);
        // Just one case has this parameter. It gets its value before the filter runs, because the
        // filter must carry the value over into the new statement.
        if (TParam* p = form->Maestro->Params().FindParam("P_ESTA"))
            p->SetAsString("A");
        Ugnnorma::gStSqlOrig = caso.base;
        Application->SetTag(caso.tag);
        // This click only opens the panel. The dates are typed after it because opening writes
        // today's date into both edits.
        form->SpFiltroFechaClick(form);
        EXPECT_TRUE(form->PnlFecFilt->Visible());
        Fechas(caso.desde, caso.hasta);
        const int antes = form->desplazamientos;
        form->SpFecFiltrClick(form->SpFecFiltr);
        ASSERT_TRUE(form->Maestro->Active());
        EXPECT_EQ(form->Maestro->CommandText().trimmed(), caso.esperado);
        EXPECT_EQ(Nombres(), caso.filas);
        TParams& params = form->Maestro->Params();
        EXPECT_EQ(params.ParamByName("PDT_ACT_HORA_INIC")->AsDateTime(), StrToDate(caso.desde));
        // The bound end is one day past the typed one, which is what lets the statement use a
        // plain "less than".
        EXPECT_EQ(params.ParamByName("PDT_ACT_HORA_FINA")->AsDateTime(), StrToDate(caso.hasta) + 1);
        // With a company the parameter must exist and hold it; a missing parameter is right only
        // when the tag is 0.
        if (TParam* p = params.FindParam("P_COD_EMPR"))
            EXPECT_EQ(p->AsInteger(), caso.tag);
        else
            EXPECT_EQ(caso.tag, 0);
        if (caso.comando.contains(":P_ESTA"))
            EXPECT_EQ(params.ParamByName("P_ESTA")->AsString(), "A");
        EXPECT_GT(form->desplazamientos, antes);
        EXPECT_FALSE(form->PnlFecFilt->Visible());
        // The panel ends hidden on PnlMenu, from where the next case's click opens it again.
        EXPECT_EQ(form->PnlFecFilt->Parent(), form->PnlMenu);
    }
}

// Takes the two places where a date is checked one at a time, the apply click and the exit of an
// edit, and then the key filter, first by direct calls and then through real key events.
TEST_F(MasterAuditDateTest, MessagesKeyFilterAndLeavingAnEdit)
{
    Iniciar();
    Mostrar();
    // What leaving an edit raises reaches the application's handler.
    QStringList errores;
    Application->OnException = [&](QObject*, const Exception& e) { errores << e.Message(); };
    form->SpFiltroFechaClick(form);
    EXPECT_EQ(form->EdtFecIfil->Text(), DateToStr(Date()));
    EXPECT_EQ(form->EdtFecFfil->Text(), DateToStr(Date()));
    EXPECT_EQ(form->PnlFecFilt->Left(), 456);
    EXPECT_EQ(form->PnlFecFilt->Top(), 0);
    // The statement before any attempt. A refused range must leave it as it is, so each bad case
    // is compared with this text.
    const QString antes = form->Maestro->CommandText();
    const struct {
        const char* desde;
        const char* hasta;
        // The first text has the right shape but a month 31, the second is no date at all, and the
        // third pair is valid date by date but in the wrong order.
        const char* mensaje;
    } malos[] = {
        {"31/31/2026", "10/03/2026", "Formato de Fecha no válido"},
        {"10/03/2026", "hoy", "Formato de Fecha no válido"},
        {"11/03/2026", "10/03/2026",
         "Fechas de Auditoria inconsistentes: La fecha inicial no puede ser mayor a la final"},
    };
    for (const auto& m : malos) {
        SCOPED_TRACE(m.desde + std::string(" - ") + m.hasta);
        form->EdtFecFfil->OnExit = nullptr;  // the click's own checks alone
        // With the focus here, a click that sends it to the start edit also makes this edit lose
        // it, and its exit handler would then speak as well.
        form->EdtFecFfil->Widget()->setFocus();
        QApplication::processEvents();
        Fechas(m.desde, m.hasta);
        // Caught by hand because the text of the message is compared, which EXPECT_THROW cannot
        // do.
        try {
            form->SpFecFiltrClick(form->SpFecFiltr);
            ADD_FAILURE() << "applied";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(m.mensaje));
        }
        EXPECT_EQ(form->Maestro->CommandText(), antes);
        EXPECT_TRUE(form->PnlFecFilt->Visible());
    }
    // A bad start date gives the start edit the focus.
    form->EdtFecFfil->Widget()->setFocus();
    QApplication::processEvents();
    Fechas("xx", "10/03/2026");
    EXPECT_THROW(form->SpFecFiltrClick(form->SpFecFiltr), Exception);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), form->EdtFecIfil->Edit());

    // Leaving an edit with a text that is no date: the message, and the edit
    // keeps the focus; a date leaves in peace.
    for (const auto& [texto, error] : {std::pair{"12/03/2026", false}, std::pair{"12/1x/2026", true}}) {
        SCOPED_TRACE(texto);
        form->EdtFecIfil->SetText(QString::fromUtf8(texto));
        form->EdtFecIfil->Widget()->setFocus();
        QApplication::processEvents();
        // Emptied for each text, so that the list holds just what the next change of focus raises.
        errores.clear();
        form->EdtFecFfil->Widget()->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        // The exit handler writes "Válido" with a capital and the apply click "válido", so the
        // exact text also tells which of the two checks spoke.
        EXPECT_EQ(errores, error ? QStringList{"Formato de Fecha no Válido"} : QStringList{});
        EXPECT_EQ(QApplication::focusWidget(), error ? form->EdtFecIfil->Edit() : form->EdtFecFfil->Edit());
    }
    // The handler refers to the local list errores, and Application outlives this test, so it has
    // to be taken off before the list is gone.
    Application->OnException = nullptr;

    // The key filter: control keys 7, 8, 9, 13, digits and the separator.
    for (ushort c : std::initializer_list<ushort>{7, 8, 9, 13, '0', '5', '9', '/'}) {
        QChar k(c);
        form->EdtFecFiltKeyPress(form->EdtFecIfil, k);
        EXPECT_EQ(k, QChar(c)) << c;
    }
    // Line feed (10) and escape (27) are refused like the letters: being a control character is
    // not enough to pass.
    for (ushort c : std::initializer_list<ushort>{'a', 'Z', '-', '.', ' ', 10, 27}) {
        QChar k(c);
        form->EdtFecFiltKeyPress(form->EdtFecIfil, k);
        EXPECT_TRUE(k.isNull()) << c;
    }
    // Typed into the edit.
    form->EdtFecFfil->SetText(QString());
    for (const char* t : {"1", "a", "2", "-", "/", "3"}) {
        // Key code 0 is enough because the line edit takes the character from the event's text. Of
        // 1, a, 2, -, / and 3, the letter and the hyphen are dropped and "12/3" remains.
        QKeyEvent ev(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(t));
        QApplication::sendEvent(form->EdtFecFfil->Edit(), &ev);
    }
    EXPECT_EQ(form->EdtFecFfil->Text(), "12/3");
    // The session's separator, whatever it is.
    FormatSettings.DateSeparator = u'-';
    QChar guion(u'-');
    form->EdtFecFiltKeyPress(form->EdtFecIfil, guion);
    EXPECT_EQ(guion, QChar(u'-'));
    ResetFormatSettings();
    form->Hide();
}

// Tries five actions while the record is being edited and sees each refused without side effects,
// then cancels the edit and runs the same clicks to the end.
TEST_F(MasterAuditDateTest, PendingEditStopsTheFilterTheClicksAndTheCut)
{
    Iniciar();
    // Leaves row 1 of company 1, PRIMERO, as the single record, so the name checked after the
    // refused cut is known.
    form->DBQbe1->Kquery(" AND A.COD_REGI = 1");
    ASSERT_EQ(form->Maestro->RecordCount(), 1);
    int clicsForma = 0;
    form->OnClick = [&](TComponent*) { ++clicsForma; };
    form->Maestro->Edit();
    const struct {
        const char* nombre;
        std::function<void()> accion;
    } acciones[] = {
        {"date filter button", [&] { form->SpFiltroFecha->Click(); }},
        {"query by example", [&] { form->DBQbe1->OnClick(form->DBQbe1); }},
        {"menu QBE", [&] { form->QBE1->Click(); }},
        {"notes", [&] { form->NotasOstrak->OnClick(form->NotasOstrak); }},
        {"cut", [&] { form->Cortar1->Click(); }},
    };
    for (const auto& a : acciones) {
        SCOPED_TRACE(a.nombre);
        EXPECT_THROW(a.accion(), Exception);
    }
    EXPECT_FALSE(form->PnlFecFilt->Visible());
    // Still true because the refused clicks never got as far as building the tool entries; the
    // first query that goes through sets it to false.
    EXPECT_TRUE(form->Bandera);
    EXPECT_EQ(clicsForma, 0);
    // The cut empties the record's fields when it runs, so an unchanged name shows that it stopped
    // before that.
    EXPECT_EQ(form->Maestro->FieldByName("NOM_REGI")->AsString(), "PRIMERO");
    form->Maestro->Cancel();

    // Settled: the first query builds the tool entries once; both clicks
    // run the form's own click.
    const bool tabulaGrilla = form->DBGFrm->TabStop();
    form->ScBFrm->SetVisible(true);
    form->DBQbe1->OnClick(form->DBQbe1);
    EXPECT_FALSE(form->Bandera);
    EXPECT_GT(form->MnuHReportes->Count(), 0);
    EXPECT_EQ(form->DBGFrm->TabStop(), !tabulaGrilla);
    EXPECT_FALSE(form->ScBFrm->Visible());
    EXPECT_EQ(clicsForma, 1);
    const int entradas = form->MnuHReportes->Count();
    form->DBQbe1->OnClick(form->DBQbe1);
    EXPECT_EQ(form->MnuHReportes->Count(), entradas);
    form->NotasOstrak->OnClick(form->NotasOstrak);
    // One click from the first query, one from the second and one from the notes make three.
    EXPECT_EQ(clicsForma, 3);
    // The menu "QBE" clicks the button: its click, then the dialog.
    TDialogService& dialogos = TDialogService::Instance();
    dialogos.SetTestMode(true);
    dialogos.CheckAndReset();
    // The answer has to be queued before the click, because the dialog is modal and would
    // otherwise wait for a user. No pending answers afterwards means that the dialog did open.
    dialogos.ExpectModalResult(mrCancel, "TZQBE");
    form->QBE1->Click();
    EXPECT_EQ(clicsForma, 4);
    EXPECT_EQ(dialogos.PendingCount(), 0);
    EXPECT_EQ(dialogos.CheckAndReset(), QStringList());
}

// Moves between form view and table view by button, double click and menu, then checks the items
// of the column menu and the column each one selects.
TEST_F(MasterAuditDateTest, ViewsAndColumnMenu)
{
    Iniciar();
    Mostrar();
    // Forma / Tabla: the form view and back; a double click on the grid is
    // the same button; the menu "Tabla" only shows or hides the form view.
    const bool tabula = form->DBGFrm->TabStop();
    // Each step starts from the state the one before it left, so their order cannot be changed.
    // The button and the double click turn both values; the menu turns the view alone, so TabStop
    // stays at !tabula in the last two steps.
    const struct {
        const char* nombre;
        std::function<void()> accion;
        bool formaVisible;
        bool tabulaGrilla;
    } pasos[] = {
        {"button: form view", [&] { form->SpeedButton1->Click(); }, true, !tabula},
        {"button: table view", [&] { form->SpeedButton1->Click(); }, false, tabula},
        {"double click: form view", [&] { form->DBGFrm->OnDblClick(form->DBGFrm); }, true, !tabula},
        {"menu Tabla: hidden", [&] { form->Tabla1->Click(); }, false, !tabula},
        {"menu Tabla: shown", [&] { form->Tabla1->Click(); }, true, !tabula},
    };
    for (const auto& p : pasos) {
        SCOPED_TRACE(p.nombre);
        p.accion();
        QApplication::processEvents();
        EXPECT_EQ(form->ScBFrm->Visible(), p.formaVisible);
        EXPECT_EQ(form->DBGFrm->TabStop(), p.tabulaGrilla);
    }
    // The last step left the form view showing, so this click closes it and must give the focus
    // back to the grid.
    form->SpeedButton1->Click();
    QApplication::processEvents();
    EXPECT_FALSE(form->ScBFrm->Visible());
    EXPECT_TRUE(form->DBGFrm->Widget()->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == form->DBGFrm->Widget());

    // The column menu: a separator and the titles in sorted order after the
    // colour items; an item selects its column; a second start-up does not
    // add them twice.
    form->DBGFrm->Columns()->Items(2)->Title()->SetCaption(" Nombre");
    form->GenerarListaCamposGrilla();
    form->GenerarListaCamposGrilla();
    TMenuItem* raiz = form->PpMGrilla->Items();
    QStringList captions;
    for (int i = 0; i < raiz->Count(); ++i)
        captions << raiz->Items(i)->Caption();
    // The last separator is taken because the items before the list may have separators of their
    // own.
    const int sep = int(captions.lastIndexOf("-"));
    ASSERT_GE(sep, 0);
    EXPECT_EQ(captions.mid(sep), QStringList({"-", " Nombre", "ACT_ESTA", "ACT_HORA", "ACT_USUA", "COD_EMPR",
                                              "COD_REGI"}));
    EXPECT_EQ(captions.count("COD_REGI"), 1);
    // The mark "&" of a shortcut must be ignored when the title is looked up. The unknown title
    // must leave the selection alone, so its 2 comes from the entry before it.
    const struct {
        const char* caption;
        int columna;
    } elegir[] = {{"ACT_HORA", 4}, {"&COD_REGI", 1}, {" Nombre", 2}, {"NO_EXISTE", 2}};
    for (const auto& e : elegir) {
        SCOPED_TRACE(e.caption);
        // A loose item that is in no menu: the method is given just its caption.
        auto* item = new TMenuItem(form);
        item->SetCaption(QString::fromUtf8(e.caption));
        form->SetupColumnaGrilla(item);
        EXPECT_EQ(form->DBGFrm->SelectedIndex(), e.columna);
        delete item;
    }
    // Counted from the separator: +1 is " Nombre", +2 is ACT_ESTA and +3 is ACT_HORA.
    raiz->Items(sep + 3)->Click();  // ACT_HORA
    EXPECT_EQ(form->DBGFrm->SelectedIndex(), 4);
    form->Hide();
}

// A cut works on two things at once: the record goes to ArrCopia and its fields are emptied, while
// the selected text of the focused edit goes to the clipboard. It is tried first without the right
// to modify and then with it.
TEST_F(MasterAuditDateTest, CutCopiesEmptiesAndCutsTheSelection)
{
    Iniciar();
    Mostrar();
    form->DBQbe1->Kquery(" AND A.COD_REGI = 2");
    ASSERT_EQ(form->Maestro->RecordCount(), 1);
    auto* edit = new TEdit(form);
    edit->SetParent(form->ScBFrm);
    // A widget inside a hidden parent cannot take the focus, and the cut is expected to act on the
    // edit that has it.
    form->ScBFrm->SetVisible(true);
    edit->SetText("texto cortado");
    edit->Widget()->setFocus();
    QApplication::processEvents();
    edit->Edit()->setSelection(0, 5);
    // A known text, so that a refused cut that still wrote to the clipboard would show.
    QApplication::clipboard()->setText("antes");
    // Modify right N: nothing happens.
    Ugnnorma::gpStPerMod = "N";
    Ugnnorma::ArrCopia = QVariant();
    EXPECT_THROW(form->Cortar1->Click(), EAbort);
    EXPECT_EQ(form->Maestro->State(), dsBrowse);
    EXPECT_FALSE(Ugnnorma::ArrCopia.isValid());
    EXPECT_EQ(QApplication::clipboard()->text(), "antes");
    Ugnnorma::gpStPerMod = "S";
    form->Cortar1->Click();
    ASSERT_EQ(form->Maestro->State(), dsEdit);
    // The copy holds one value per field in field order, so 1 is COD_REGI and 2 is NOM_REGI.
    const QVariantList copia = Ugnnorma::ArrCopia.toList();
    ASSERT_EQ(copia.size(), form->Maestro->FieldCount());
    EXPECT_EQ(copia[2].toString(), "ULTIMO");
    EXPECT_EQ(copia[1].toInt(), 2);
    // Emptied in the edit state and not posted, so the table still holds the row.
    for (int i = 0; i < form->Maestro->FieldCount(); ++i)
        EXPECT_TRUE(form->Maestro->Fields()[i]->IsNull()) << i;
    EXPECT_EQ(QApplication::clipboard()->text(), "texto");
    EXPECT_EQ(edit->Text(), " cortado");
    // Pasted back as a new record of its own.
    form->Maestro->Cancel();
    form->SpeedButton4Click(form);
    EXPECT_EQ(form->Maestro->FieldByName("NOM_REGI")->AsString(), "ULTIMO");
    form->Maestro->Cancel();
    form->Hide();
}

// Posts two rows through the form's hook, one while the dataset is registered and one after its
// entry is gone.
TEST_F(MasterAuditDateTest, PostHookStampsTheServerClockOnRegisteredDatasetsOnly)
{
    Iniciar();
    ASSERT_NE(form->ListaBeforePost, nullptr);
    EXPECT_TRUE(form->ListaBeforePost->isEmpty());  // SetupBeforePost registers nothing
    auto* otro = new SClientDataSet(form);
    otro->SetRemoteServer(form->DCOMCnction);
    otro->SetProviderName("DtsPTemporal");
    otro->SetSMainTable("FEC_AUDI83");
    otro->SetCommandText("SELECT COD_EMPR, COD_REGI, NOM_REGI, ACT_HORA FROM FEC_AUDI83 WHERE COD_REGI IN (1, 3)"
                         " ORDER BY COD_REGI");
    int propios = 0;
    otro->BeforePost = [&](TDataSet*) { ++propios; };
    // The entry keeps the dataset's own handler, which still runs.
    TBeforePost* entrada = TBeforePost::Crear(otro);
    ASSERT_TRUE(entrada->FEvent);
    form->ListaBeforePost->append(entrada);
    otro->BeforePost = [this](TDataSet* d) { form->BeforePostMaestro(d); };
    otro->Open();
    // The registered case comes first because the second one removes and deletes the entry for
    // good.
    const struct {
        bool registrado;
        int regi;
    } casos[] = {{true, 1}, {false, 3}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.regi);
        if (!c.registrado) {
            // Taken off the list before it is deleted, so that the hook never meets a pointer to a
            // freed entry.
            form->ListaBeforePost->removeAll(entrada);
            delete entrada;
        }
        otro->Locate("COD_REGI", c.regi, {});
        otro->Edit();
        otro->FieldByName("NOM_REGI")->SetAsString("CAMBIADO");
        otro->Post();
        // Stays 1 in the second case: the dataset's own handler was reached through the entry, and
        // the form's hook has taken its place on the dataset.
        EXPECT_EQ(propios, 1);
        // Read from the table and not from the dataset, with the time compared against the
        // server's own now(), so the clock of the test machine plays no part.
        EXPECT_EQ(pgScalar(QString("SELECT COUNT(*) FROM FEC_AUDI83 WHERE COD_REGI = %1 AND NOM_REGI = 'CAMBIADO' "
                                   "AND ACT_HORA > now() - interval '1 minute'")
                               .arg(c.regi))
                      .toInt(),
                  c.registrado ? 1 : 0);
    }
    EXPECT_FALSE(Ugnnorma::pBeforePost);
}

}  // namespace
