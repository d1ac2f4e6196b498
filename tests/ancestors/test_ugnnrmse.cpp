// The master form without company on the PostgreSQL fixture through the
// local application server (behind the recording connection), with a screen
// of employees (BI_EMPLE) as descendant: the company fixed from the host
// value with no AsignaEmpresa and no program-variable query, the empty and
// hyperlink starts, the rights refusal ending the application, the guard on
// a screen without query routed to ErrorLib, the saved-filter head, the
// single-table group commands, help by module, the count over ACT_USUA,
// engine colours, paste stopping at a refused value and the invalid casts.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "ancestors/MakerLibraries.h"
#include "ancestors/UGNNRMSE.h"
#include "content/ZNotas.h"
#include "controls/UOstrakDBgrid.h"
#include "controls/UZNavegador.h"
#include "data/USClientDataSet.h"
#include "data/ZDBQBE.h"
#include "formsvc/UCliAncestro.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/core/ShellApi.h"
#include "platform/core/SysExceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/core/WinPaths.h"
#include "platform/db/DBClient.h"
#include "platform/db/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBNavigator.h"
#include "platform/office/frxClass.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdControls.h"
#include "AncestorsFixture.h"
#include "support/PgFixture.h"
#include "support/ServerSpy.h"

using namespace ostrak::test;

namespace {

// Each test builds a small employees screen, calls its handlers directly and compares the result
// in up to three places: the form's own state, the statements recorded by the spy, and the rows of
// the fixture database. A case normally runs Crear, then FormCreate, then the handler under test;
// what the start-up reads must be in place before FormCreate. Crear replaces the form, but the
// globals of UGNNRMSE outlive it, so tests set or reset those they depend on. Scratch tables are
// dropped before they are created, so an interrupted run does not block the next.
const QString kEmpleSE =
    QStringLiteral("SELECT E.COD_EMPR, E.COD_EMPL, E.NOM_EMPL, E.APE_EMPL, E.ACT_USUA, E.ACT_HORA, E.ACT_ESTA "
                   "FROM BI_EMPLE E");

// The employees of the host's company on the form without company.
class TFrmEmpleSE : public TfrmMaestroSinEmpresa {
public:
    // An empty comando leaves Maestro null and the data source and DBQbe1 without a dataset, which
    // is how the refusal and cast tests get a screen with no query. tagQbe goes with the text: the
    // tests pass 1 when it already has a WHERE and 0 when it has none, and the added conditions
    // then start with AND or WHERE accordingly.
    TFrmEmpleSE(TComponent* owner, SDCOMConnection* conexion, const QString& comando, int tagQbe = 0,
                const QString& tabla = QStringLiteral("BI_EMPLE"))
        : TfrmMaestroSinEmpresa(owner, conexion)
    {
        // Set before the early return, because the test of the screen without a query matches this
        // title in the message it expects.
        NotasOstrak->SetTituloForma(QStringLiteral("Empleados SE"));
        if (comando.isEmpty())
            return;
        // The form is passed as owner, so the dataset goes with it and nothing here deletes it.
        // After the form is freed, Maestro must not be used.
        Maestro = new SClientDataSet(this);
        Maestro->SetName(QStringLiteral("CdsMaestro"));
        Maestro->SetRemoteServer(DCOMCnction);
        Maestro->SetProviderName(QStringLiteral("DtsPTemporal"));
        Maestro->SetSMainTable(tabla);
        Maestro->SetCommandText(comando);
        // The data source and the query by example must share one dataset: the filter and query
        // steps change its text, and the tests read the outcome back from Maestro.
        dtsFrm->SetDataSet(Maestro);
        DBQbe1->SetDataset(Maestro);
        DBQbe1->SetTag(tagQbe);
    }
    SClientDataSet* Maestro = nullptr;
};

class MasterSoloTest : public TAncestorFormTest<TFrmEmpleSE> {
protected:
    // The base fixture receives the hand-over type here; SetUp fills in the values later, once the
    // unit is ready.
    MasterSoloTest() : TAncestorFormTest(MasterSoloHandOver()) {}

    void SetUp() override
    {
        // A fatal failure in the base set-up returns from here, so the lines below do not run on a
        // half-built fixture.
        ASSERT_NO_FATAL_FAILURE(TAncestorFormTest::SetUp());
        ClearLoginTables();
        // The first character of the second value is the host company, here 2, and the letter
        // after it is the rights type. Tests needing another company overwrite this before they
        // create the form.
        AssignHandOver(unit, "BIEMPLE", "2DSSSSSSSSS");
        // The hook only records the code, so a refusal that ends the application can be checked
        // while the test process goes on. It captures this fixture and has to be removed before
        // the fixture is destroyed.
        Application->SetExitHook([this](int code) { salidas << code; });
    }
    void TearDown() override
    {
        // The form goes first, while the server connection and the exit hook it may still use are
        // in place.
        FreeForm();
        Application->SetExitHook(nullptr);
        // The help test leaves this property on the application object, which outlives the form,
        // so it is cleared for whichever test comes next.
        Application->setProperty("HelpFile", QVariant());
        TAncestorFormTest::TearDown();
    }

    TFrmEmpleSE* Crear(const QString& comando = kEmpleSE, int tagQbe = 0,
                       const QString& tabla = QStringLiteral("BI_EMPLE"))
    {
        // One form at a time: the old one is freed before the new one is built, so pointers to its
        // components or to objects it owns are dead after this call.
        FreeForm();
        return CreateForm(comando, tagQbe, tabla);
    }

    // The index of the last recorded statement holding a text (-1: none).
    int UltimaSentencia(const QString& pieza) const
    {
        // Searching from the end finds the current case's statement even if earlier cases of the
        // same loop left similar ones recorded. The match is case-sensitive, and a result of -1
        // must be ruled out before it is used as an index.
        for (int i = int(spy->seen.size()) - 1; i >= 0; --i)
            if (spy->seen[i].text.contains(pieza))
                return i;
        return -1;
    }

    // Exit codes in the order they arrived. The rights test empties the list before each case so
    // that it can expect exactly one entry.
    QList<int> salidas;
};

// ---- start-up ----

TEST_F(MasterSoloTest, StartUpFixesTheHostCompanyAndOpensEmpty)
{
    struct Case {
        const char* parEmp;
        QString comando;
        int tagQbe;
        QString vacio;  // the empty start's statement
        int empresa;
        const char* iniciales;
    };
    const QString conWhere = kEmpleSE + " WHERE E.COD_EMPR = 3";
    // The empty start adds a false condition to the designed text. With tag 0 it becomes WHERE
    // 1=0; with tag 1 the text already ends in WHERE E.COD_EMPR = 3, so AND 1=0 follows it.
    const Case cases[] = {
        {"2DSSSSSSSSS", kEmpleSE, 0, kEmpleSE + " WHERE 1=0", 2, "AND"},
        {"3DSSSSSSSSS", conWhere, 1, conWhere + " AND 1=0", 3, "PAC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parEmp);
        // Without the reset, the first case's globals would still be set when the second starts,
        // and a start-up that failed to assign them could pass.
        UGNNRMSE::ResetGlobals();
        AssignLogin(unit, "BIEMPLE", c.parEmp);
        Crear(c.comando, c.tagQbe);
        form->FormCreate(form);
        EXPECT_EQ(Application->Tag(), c.empresa);
        EXPECT_TRUE(UGNNRMSE::gStCodiEmprOrg.isEmpty());
        // The designed text is kept without the added 1=0, although the dataset was opened with
        // it.
        EXPECT_EQ(UGNNRMSE::gStSqlOrig, c.comando);
        // The company record of the host's company, opened last.
        ASSERT_TRUE(form->CdsGnEmpre->Active());
        EXPECT_EQ(form->CdsGnEmpre->FieldByName("COD_EMPR")->AsInteger(), c.empresa);
        EXPECT_EQ(form->CdsGnEmpre->FieldByName("INI_EMPR")->AsString().trimmed(), c.iniciales);
        // Positions in the record show the order: the last GN_EMPRE statement has to come after
        // the last one on the employees.
        EXPECT_GT(UltimaSentencia("GN_EMPRE"), UltimaSentencia("FROM BI_EMPLE E"));
        // Nobody tells the server the company; no program variables are read.
        EXPECT_FALSE(spy->methods().contains("AsignaEmpresa"));
        EXPECT_EQ(spy->count("GN_DPLEX"), 0);
        EXPECT_EQ(UGNNRMSE::gSlPlexFlag, nullptr);
        // The master dataset open and empty, without a company condition.
        ASSERT_GE(UltimaSentencia("FROM BI_EMPLE E"), 0);
        // Both sides are simplified, so line breaks and repeated blanks in the generated text do
        // not matter, only its words and their order.
        EXPECT_EQ(spy->seen[UltimaSentencia("FROM BI_EMPLE E")].text.simplified(), c.vacio.simplified());
        EXPECT_TRUE(form->Maestro->Active());
        EXPECT_TRUE(form->Maestro->IsEmpty());
        EXPECT_EQ(form->Panel4->Caption(), "0");
        EXPECT_EQ(form->pnlPrograma->Caption(), "BIEMPLE");
    }
}

TEST_F(MasterSoloTest, LayoutMenusAndToolsOfTheFormWithoutCompany)
{
    Crear();
    EXPECT_EQ(form->Name(), "frmMaestroSinEmpresa");
    EXPECT_EQ(form->Width(), 816);
    EXPECT_EQ(form->Height(), 495);
    // The inherited pointers have to be null and the lookup by name has to fail as well, so a
    // control that was merely hidden or left unassigned would be noticed.
    EXPECT_EQ(form->cmbEmpresa, nullptr);
    EXPECT_EQ(form->dbtEmpresa, nullptr);
    EXPECT_EQ(form->FindComponent("cmbEmpresa"), nullptr);
    EXPECT_EQ(form->FindComponent("SBReglas"), nullptr);
    EXPECT_EQ(form->FindComponent("PnlOstrak"), nullptr);
    EXPECT_EQ(form->ImgOstrak->Parent(), form->PnlImagen);
    EXPECT_EQ(form->DBNFrm->DataSource(), form->dtsFrm);
    EXPECT_EQ(form->DBNFrm->Hints().value(9), "Refrescar");
    EXPECT_EQ(form->DBGFrm->ColorFoco(), TColor(12615680));
    EXPECT_EQ(form->DBGFrm->PopupMenu(), nullptr);
    EXPECT_FALSE(form->DBGFrm->OnKeyDown);
    EXPECT_FALSE(form->DBQbe1->PermiteFiltro);
    EXPECT_EQ(form->SpdBttnGraph->Hint(), "Cubos/Graficas");
    EXPECT_EQ(form->dbrgAuditor->Values(), (QStringList{"A", "M", "T", ""}));
    EXPECT_EQ(form->Ayuda1->ShortCut(), int(Qt::Key_F1));
    EXPECT_EQ(form->AcercadeOstrak1->ShortCut(), (Qt::CTRL | Qt::Key_K).toCombined());
    EXPECT_FALSE(form->Cortar1->OnClick);
    EXPECT_FALSE(form->Tabla1->OnClick);
    // No "&Parámetros" menu: only the translator is made on creation.
    TMenuItem* raiz = form->MMnFrm->Items();
    QStringList menus;
    for (int i = 0; i < raiz->Count(); ++i)
        menus << raiz->Items(i)->Name();
    EXPECT_EQ(menus, (QStringList{"Archivo1", "Edicion1", "Exportar1", "Correo1", "N1", "InfoBde"}));
    ASSERT_NE(gRntmComps, nullptr);
    EXPECT_EQ(gRntmComps->Count(), 1);

    // The tools menu is built by FormCreate, not by the constructor, so its items can be checked
    // only from here on.
    form->FormCreate(form);
    QStringList herramientas;
    for (int i = 0; i < form->Correo1->Count(); ++i)
        herramientas << form->Correo1->Items(i)->Caption();
    EXPECT_EQ(herramientas, (QStringList{"&Correo", "-", "&Reportes", "&Gráficas", "Combinación con &Word", "-",
                                         "&Sumatoria Columna", "Calculadora", "Administrador de Tareas"}));
    EXPECT_EQ(form->MnuAdmonTareas->ShortCut(), (Qt::ALT | Qt::Key_Q).toCombined());
    EXPECT_EQ(form->MnuHCalculadora->ShortCut(), int(Qt::Key_F12));
    EXPECT_EQ(form->MnuHReportes->Items(0)->ShortCut(), (Qt::ALT | Qt::Key_R).toCombined());
    EXPECT_EQ(form->MnuHGraficas->Items(0)->ShortCut(), (Qt::ALT | Qt::Key_G).toCombined());
    EXPECT_EQ(form->MnuHWord->Items(0)->ShortCut(), (Qt::ALT | Qt::Key_W).toCombined());
    // A second show rebuilds the tools: one task-manager item still.
    form->FormCreate(form);
    int tareas = 0;
    for (int i = 0; i < form->Correo1->Count(); ++i)
        tareas += form->Correo1->Items(i)->Caption() == "Administrador de Tareas" ? 1 : 0;
    EXPECT_EQ(tareas, 1);
    // The task manager is the form's own field, not the unit's.
    UGNNRMSE::gHandleTareas = 4242;
    // Two different handles tell the sources apart: the click must ask for 77, the form's value,
    // and not 4242, the unit's.
    form->gHandleTareas = 77;
    form->MnuAdmonTareas->Click();
    EXPECT_EQ(UGNNRMSE::UltimaSolicitudTareas(), TMakerWindow(77));
    // The first query click lists the exact program's reports, no rules.
    pgExec("INSERT INTO GN_DREPO (RMT_DREP, FOR_DREP, NOM_DREP) VALUES (9101, 'biemple', 'MINUSCULAS')");
    // The inserted row is for 'biemple' while the program is BIEMPLE. The statement compares
    // FOR_DREP with =, which is case-sensitive in PostgreSQL, so that row adds no item and the
    // menu stays at three.
    form->HerramientasPrimeraConsulta();
    pgExec("DELETE FROM GN_DREPO WHERE RMT_DREP = 9101");
    EXPECT_EQ(form->MnuHReportes->Count(), 3);
    EXPECT_EQ(spy->count("GN_REGLA"), 0);
    EXPECT_EQ(spy->count("WHERE FOR_DREP = :P_FOR_DREP"), 1);
}

TEST_F(MasterSoloTest, RightsRefusedEndTheApplication)
{
    struct Case {
        const char* permisos;
        const char* usuario;
        bool rechazado;
    };
    // The string is read as company, type letter, then flags. 1CSSSSS stops after five flags and
    // is refused for type C, while 1DSS has only two and is accepted because its type is D. A full
    // string is still refused when the user code is empty.
    const Case cases[] = {
        {"1CSSSSS", "ADMIN", true},   // type C with five flags only
        {"1", "ADMIN", true},         // no type, no flag
        {"1CSSSSSSSSS", "", true},    // no user code
        {"1CSSSSSSSSS", "ADMIN", false},
        {"1DSS", "ADMIN", false},     // type D takes its rights however short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.permisos);
        salidas.clear();
        UGNNRMSE::ResetGlobals();
        // The form is built but FormCreate is not called, so PgnVerificarPermisos is the only step
        // that can set the rights or end the application.
        Crear();
        UGNNRMSE::gStParEmp = c.permisos;
        UGNNRMSE::gStCodiUsua = c.usuario;
        if (c.rechazado)
            Dialogs().ExpectMessage(mrOk, "^El usuario no tiene permiso para acceder al programa$");
        form->PgnVerificarPermisos();
        // Nothing pending means the announced refusal was really shown. In the accepted cases no
        // message was announced.
        EXPECT_TRUE(Dialogs().PendingCount() == 0);
        if (c.rechazado) {
            EXPECT_EQ(salidas, QList<int>{0});
            // Nothing applied: the rights stay unset, the navigator whole.
            EXPECT_TRUE(UGNNRMSE::gpStPerCon.isEmpty());
            EXPECT_TRUE(form->ZNvgdrFrm->VisibleButtons().Contains(nbInsert));
        } else {
            EXPECT_TRUE(salidas.isEmpty());
            EXPECT_EQ(UGNNRMSE::gpStPerCon, "S");
        }
    }
}

TEST_F(MasterSoloTest, ScreenWithoutQueryIsRefusedThroughErrorLib)
{
    Crear(QString());
    Dialogs().ExpectMessage(mrOk, QString(), "^Empleados SE$");
    // The start-up raises, and SafeCall hands the exception to the form's error route instead of
    // letting it leave the test. That is why the outcome is read from the shown errors and not
    // from a catch.
    SafeCall([this] { form->Show(); }, form);
    Application->ProcessMessages();
    EXPECT_EQ(ErroresMostrados(), QStringList{"X|Exception|No ha asignado la Consulta al componente QBE."});
    // Refused before connecting: no statement, no login.
    EXPECT_TRUE(spy->calls.isEmpty());
    EXPECT_TRUE(spy->seen.isEmpty());
    form->Hide();
}

TEST_F(MasterSoloTest, HyperlinkStartWithoutCompanyConditionAndNoAppendedRecord)
{
    struct Case {
        const char* condiciones;
        int filas;
    };
    // The conditions arrive beginning with AND although the designed text has no WHERE, so the
    // start-up has to join them properly. The last two match nobody.
    const Case cases[] = {
        {"AND COD_EMPL = 1001", 1},
        {"AND COD_EMPL = 999999", 0},
        {"AND UPPER(NOM_EMPL) = 'NADIE'", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condiciones);
        Crear();
        UGNNRMSE::gStParHpv = c.condiciones;
        form->FormCreate(form);
        ASSERT_TRUE(form->Maestro->Active());
        EXPECT_EQ(form->Maestro->RecordCount(), c.filas);
        // With no match the dataset must stay in browse state; a record appended for the user
        // would leave it in insert state.
        EXPECT_EQ(form->Maestro->State(), dsBrowse);
        // The column list itself holds COD_EMPR, so the search includes the equals sign and
        // matches only a condition.
        EXPECT_FALSE(spy->seen[UltimaSentencia("FROM BI_EMPLE E")].text.contains("COD_EMPR ="));
        EXPECT_FALSE(UGNNRMSE::gBoParametro);
    }
}

// ---- saved filters ----

TEST_F(MasterSoloTest, SavedFilterHeadIsTheDesignedText)
{
    struct Case {
        QString comando;
        QString sql;
        QString orden;
        QString sentencia;
        // The rows expected when the statement is run, or -1 to compare the text only.
        int filas;
    };
    const QString conWhere = kEmpleSE + " WHERE E.COD_EMPR = 1";
    // Each [SQL] line splits at its first equals sign. E.COD_EMPL=>1000 leaves >1000 as the value
    // and gives E.COD_EMPL>1000, while a percent sign in the value turns the comparison into a
    // LIKE. In [ORDER], 0=NOM_EMPL - DESC becomes ORDER BY NOM_EMPL DESC.
    const Case cases[] = {
        // No designed WHERE: the conditions bring theirs; the first goes
        // upper-cased, the second keeps its case.
        {kEmpleSE, "E.NOM_EMPL=ines\nE.APE_EMPL=garcia%\n", "0=NOM_EMPL - DESC\n",
         kEmpleSE + " WHERE NOM_EMPL='INES' and E.APE_EMPL like 'garcia%' ORDER BY NOM_EMPL DESC", 0},
        {kEmpleSE, "E.NOM_EMPL=in%\nE.COD_EMPL=>1000\n", "",
         kEmpleSE + " WHERE E.NOM_EMPL LIKE 'IN%' and E.COD_EMPL>1000 ",
         pgScalar("SELECT COUNT(*) FROM BI_EMPLE WHERE NOM_EMPL LIKE 'IN%' AND COD_EMPL > 1000").toInt()},
        // A designed WHERE is continued with AND.
        {conWhere, "NOM_EMPL=ines\n", "0=COD_EMPL - ASC\n",
         conWhere + " AND NOM_EMPL='INES' ORDER BY COD_EMPL ASC", 1},
        // Only a date format: the designed text alone.
        {conWhere, "FEC_NACI=yyyy/mm/dd\n", "", conWhere + " ", -1},
        // A designed order goes after the conditions.
        {kEmpleSE + " ORDER BY E.COD_EMPL", "E.COD_EMPL=1001\n", "",
         kEmpleSE + " WHERE E.COD_EMPL=1001 ORDER BY E.COD_EMPL", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentencia.toStdString());
        Crear(c.comando, c.comando.contains("WHERE") ? 1 : 0);
        form->FormCreate(form);
        const QString archivo = home.filePath("filtro.zqb");
        QFile f(archivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(("[SQL]\n" + c.sql + "[ORDER]\n" + c.orden).toUtf8());
        // Closed before the form reads it, since text still in the buffer would not be on disk
        // yet.
        f.close();
        const QString sentencia = form->SentenciaFiltroGuardado(archivo);
        // Compared exactly, trailing blanks included, unlike the other statement checks, which
        // simplify first.
        EXPECT_EQ(sentencia, c.sentencia);
        if (c.filas < 0)
            continue;
        // The server takes it as it stands.
        form->Maestro->Close();
        form->Maestro->SetCommandText(sentencia);
        form->Maestro->Open();
        EXPECT_EQ(form->Maestro->RecordCount(), c.filas);
    }
}

// ---- the audit-date filter ----

TEST_F(MasterSoloTest, AuditDateFilterContinuesTheDesignedTextAndKeepsItsParameters)
{
    pgExec("DROP TABLE IF EXISTS ZS_AUDSE");
    pgExec("CREATE TABLE ZS_AUDSE (COD_EMPR smallint, COD_REGI integer PRIMARY KEY, NOM_REGI varchar(20), "
           "ACT_USUA varchar(8), ACT_HORA timestamp, ACT_ESTA char(1))");
    // The rows sit on the edges of 10 March: its first second, its last second, noon for company
    // 2, and the first second of 11 March, which must stay out.
    pgExec("INSERT INTO ZS_AUDSE VALUES (1, 1, 'PRIMERO', 'ANA', '2026-03-10 00:00:00', 'A'), "
           "(1, 2, 'ULTIMO', 'ANA', '2026-03-10 23:59:59', 'M'), (2, 3, 'OTRA', 'ANA', '2026-03-10 12:00:00', 'A'), "
           "(1, 4, 'SIGUIENTE', 'ANA', '2026-03-11 00:00:00', 'A')");
    const QString sel = "SELECT A.COD_EMPR, A.COD_REGI, A.NOM_REGI, A.ACT_USUA, A.ACT_HORA, A.ACT_ESTA FROM ZS_AUDSE A";
    // The upper limit is exclusive, so a filter from 10 to 10 March has to bind 11 March at 00:00.
    // That takes in 23:59:59 and leaves out SIGUIENTE.
    const QString rango = "A.ACT_HORA >= :PDT_ACT_HORA_INIC AND A.ACT_HORA < :PDT_ACT_HORA_FINA ORDER BY A.ACT_HORA";
    struct Case {
        QString comando;
        int tagQbe;
        QString esperado;
        QStringList filas;
    };
    // The first case returns 00:00, 12:00 and 23:59:59 in that order. The second also asks for
    // state A, which drops ULTIMO because its state is M.
    const Case cases[] = {
        // No company condition: both companies' rows of the day.
        {sel, 0, sel + " WHERE " + rango, {"PRIMERO", "OTRA", "ULTIMO"}},
        // The designed WHERE and its parameter stay.
        {sel + " WHERE A.ACT_ESTA = :P_ESTA", 1, sel + " WHERE A.ACT_ESTA = :P_ESTA AND " + rango,
         {"PRIMERO", "OTRA"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comando.toStdString());
        Crear(c.comando, c.tagQbe, "ZS_AUDSE");
        form->FormCreate(form);
        // Only the second case has this parameter. It is given its value before the filter
        // rewrites the command text, and the check at the end of the loop shows the value
        // survived.
        if (TParam* p = form->Maestro->Params().FindParam("P_ESTA"))
            p->SetAsString("A");
        form->SpFiltroFechaClick(form);
        const TDateTime dia = EncodeDate(2026, 3, 10);
        form->EdtFecIfil->SetText(DateToStr(dia));
        form->EdtFecFfil->SetText(DateToStr(dia));
        form->SpFecFiltrClick(form->SpFecFiltr);
        ASSERT_TRUE(form->Maestro->Active());
        EXPECT_EQ(form->Maestro->CommandText().simplified(), c.esperado.simplified());
        QStringList filas;
        for (form->Maestro->First(); !form->Maestro->Eof(); form->Maestro->Next())
            filas << form->Maestro->FieldByName("NOM_REGI")->AsString();
        EXPECT_EQ(filas, c.filas);
        EXPECT_EQ(form->Maestro->Params().FindParam("P_COD_EMPR"), nullptr);
        if (TParam* p = form->Maestro->Params().FindParam("P_ESTA"))
            EXPECT_EQ(p->AsString(), "A");
    }
    form->Maestro->Close();
    pgExec("DROP TABLE ZS_AUDSE");
}

// ---- group delete and update ----

TEST_F(MasterSoloTest, GroupDeleteTakesOneTableAndRefusesJoinsBeforeAsking)
{
    pgExec("DROP TABLE IF EXISTS ZS_NRMSE");
    pgExec("CREATE TABLE ZS_NRMSE (COD_EMPR smallint, COD_ITEM integer PRIMARY KEY, NOM_ITEM varchar(20), "
           "ACT_USUA varchar(8), ACT_HORA timestamp, ACT_ESTA char(1))");
    pgExec("INSERT INTO ZS_NRMSE (COD_EMPR, COD_ITEM, NOM_ITEM) VALUES (1, 1, 'UNO'), (1, 2, 'DOS'), (2, 3, 'TRES'), (1, 4, 'O''K.%')");
    struct Case {
        QString comando;
        QStringList lineas;  // empty: refused
    };
    // The alias is removed from the conditions and the ORDER BY is dropped, but quoted text stays
    // whole: in 'O''K.%' neither the doubled quote nor the dot may be taken for SQL. Joins are
    // refused whether written with JOIN or with a comma.
    const Case cases[] = {
        {"SELECT E.COD_ITEM, E.NOM_ITEM, E.ACT_USUA, E.ACT_HORA, E.ACT_ESTA FROM ZS_NRMSE E WHERE E.COD_EMPR = 1 ORDER BY E.NOM_ITEM",
         {"DELETE", "FROM ZS_NRMSE WHERE COD_EMPR = 1"}},
        {"select e.cod_item, e.act_usua, e.act_hora, e.act_esta from zs_nrmse e where e.nom_item = 'O''K.%'",
         {"DELETE", "FROM ZS_NRMSE WHERE NOM_ITEM = 'O''K.%'"}},
        {"SELECT E.COD_ITEM, E.ACT_USUA, E.ACT_HORA, E.ACT_ESTA FROM ZS_NRMSE E JOIN GN_EMPRE G ON G.COD_EMPR = E.COD_EMPR", {}},
        {"SELECT E.COD_ITEM, E.ACT_USUA, E.ACT_HORA, E.ACT_ESTA FROM ZS_NRMSE E, GN_EMPRE G WHERE G.COD_EMPR = E.COD_EMPR", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comando.toStdString());
        // The main table is passed empty, so the table name in the DELETE can come only from the
        // query text.
        Crear(c.comando, c.comando.contains(" WHERE ", Qt::CaseInsensitive) ? 1 : 0, QString());
        form->FormCreate(form);
        // The query by example with no condition: the whole designed text.
        form->DBQbe1->Kquery(QString());
        // The number of dialogs before the commands run; an equal number afterwards proves the
        // refusal came before the question.
        const int preguntas = Dialogs().Shown().size();
        if (c.lineas.isEmpty()) {
            // The first command is the group delete and the second the group update; both must
            // refuse a join with the same message.
            for (auto comando : {&TfrmFormaMaestro::LogGeneral1Click, &TfrmFormaMaestro::LogGeneral2Click}) {
                try {
                    (form->*comando)(form);
                    ADD_FAILURE() << "not refused";
                } catch (const Exception& e) {
                    EXPECT_EQ(e.Message(), "La consulta principal debe ser de una única tabla.");
                }
            }
            // Neither a question nor the group-update form came up.
            EXPECT_EQ(Dialogs().Shown().size(), preguntas);
            continue;
        }
        TStringList lista;
        form->GenerarSqlBorrado(&lista);
        QStringList lineas;
        for (int i = 0; i < lista.Count(); ++i)
            lineas << lista.Strings(i).simplified();
        EXPECT_EQ(lineas, c.lineas);
    }
    // The first statement run: the selection's rows go, the others stay,
    // and the general log holds the statement.
    Crear("SELECT E.COD_ITEM, E.NOM_ITEM, E.ACT_USUA, E.ACT_HORA, E.ACT_ESTA FROM ZS_NRMSE E WHERE E.COD_EMPR = 1 ORDER BY E.NOM_ITEM", 1, QString());
    form->FormCreate(form);
    form->DBQbe1->Kquery(QString());
    // PostgreSQL does not accept ORDER BY in a DELETE, so this confirms that the selection still
    // has one and that building the statement must remove it.
    EXPECT_TRUE(form->Maestro->CommandText().contains("ORDER BY"));
    Dialogs().ExpectMessage(IDYES, "^Realmente Desea Borrar Toda La Selección\\?$");
    form->LogGeneral1Click(form);
    // Rows 1, 2 and 4 belong to company 1 and are deleted; row 3 belongs to company 2 and is the
    // only one left.
    EXPECT_EQ(pgScalar("SELECT string_agg(COD_ITEM::text, ',' ORDER BY COD_ITEM) FROM ZS_NRMSE").toString(), "3");
    EXPECT_EQ(pgScalar("SELECT COUNT(*) FROM GN_LOGBO WHERE LOG_REGI LIKE '%FROM ZS_NRMSE WHERE COD_EMPR = 1%'")
                  .toInt(),
              1);
    // The log table is not dropped with the scratch table, so its entry is removed here; otherwise
    // the next run would count two.
    pgExec("DELETE FROM GN_LOGBO WHERE LOG_REGI LIKE '%ZS_NRMSE%'");
    pgExec("DROP TABLE ZS_NRMSE");
}

// ---- help ----

TEST_F(MasterSoloTest, HelpByModule)
{
    // The file is written at the mapped local path, while the messages still show the Windows
    // path.
    const QString ini = MapWindowsPath("c:\\Ostrak\\Version\\help.ini");
    struct Case {
        const char* contenido;  // nullptr: no file
        const char* programa;
        QString mensaje;        // "" none
        QString abierto;        // the help file opened
    };
    // The module is the second and third letters of the program, so BIEMPLE looks for the key IE.
    // The second case has only NM and gets the missing-section message; the third finds IE
    // although the program's other letters are in lower case.
    const Case cases[] = {
        {nullptr, "BIEMPLE", "^Archivo c:\\\\Ostrak\\\\Version\\\\help\\.ini\rNo Existe en el Disco Duro!!$", ""},
        {"[AYUDAS]\nNM=c:\\ayudas\\nomina.chm\n", "BIEMPLE",
         "^No Existe Seccion en Archivo c:\\\\Ostrak\\\\Version\\\\help\\.ini\rPara Modulo IE$", ""},
        {"[AYUDAS]\nIE=c:\\ayudas\\biodata.chm\nNM=x\n", "bIEmple", "", "c:\\ayudas\\biodata.chm"},
    };
    Crear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programa);
        QFile::remove(ini);
        if (c.contenido) {
            QDir().mkpath(QFileInfo(ini).absolutePath());
            // The file object ends with this block, which closes it and puts the text on disk
            // before the help click reads it.
            QFile f(ini);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.contenido);
        }
        UGNNRMSE::gStNombProg = c.programa;
        ClearShellLog();
        if (!c.mensaje.isEmpty())
            Dialogs().ExpectMessage(mrOk, c.mensaje);
        form->Ayuda1->Click();
        EXPECT_TRUE(Dialogs().PendingCount() == 0);
        if (c.abierto.isEmpty()) {
            EXPECT_TRUE(ShellLog().isEmpty());
        } else {
            ASSERT_EQ(ShellLog().size(), 1);
            EXPECT_TRUE(ShellLog()[0].Call.contains(c.abierto)) << ShellLog()[0].Call.toStdString();
            EXPECT_EQ(Application->property("HelpFile").toString(), c.abierto);
        }
    }
}

// ---- the count, engine colours, paste, casts ----

TEST_F(MasterSoloTest, FullPacketIsCountedOverTheAuditColumn)
{
    pgExec("DROP TABLE IF EXISTS ZS_CUENT");
    // ACT_USUA is built from g and is never null. That matters because COUNT over a column skips
    // nulls, so 60000 is reached only if every row has a value.
    pgExec("CREATE TABLE ZS_CUENT AS SELECT g AS COD_ITEM, 'U' || (g % 7) AS ACT_USUA, now()::timestamp AS ACT_HORA, 'A'::char(1) AS ACT_ESTA FROM generate_series(1, 60000) g");
    Crear("SELECT COD_ITEM, ACT_USUA, ACT_HORA, ACT_ESTA FROM ZS_CUENT", 0, "ZS_CUENT");
    form->FormCreate(form);
    form->Maestro->Close();
    form->Maestro->SetCommandText("SELECT COD_ITEM, ACT_USUA, ACT_HORA, ACT_ESTA FROM ZS_CUENT ORDER BY COD_ITEM");
    form->Maestro->Open();
    // The dataset stops at 50000 records, so its own count cannot be the total; reaching that
    // limit is what makes the separate count necessary.
    EXPECT_EQ(form->Maestro->RecordCount(), 50000);
    EXPECT_EQ(form->Panel4->Caption(), "60000");
    EXPECT_EQ(UGNNRMSE::CantidadRegistros(), 60000);
    // The query is wrapped as a subquery without its ORDER BY. It runs once, although both the
    // panel and CantidadRegistros show the total.
    EXPECT_EQ(spy->count("SELECT COUNT(ACT_USUA) FROM (SELECT COD_ITEM, ACT_USUA, ACT_HORA, ACT_ESTA FROM ZS_CUENT) A"), 1);
    EXPECT_EQ(spy->count("COUNT(COD_EMPR)"), 0);
    form->Maestro->Close();
    pgExec("DROP TABLE ZS_CUENT");
}

TEST_F(MasterSoloTest, EngineColoursGreenForPostgresqlOnly)
{
    Crear();
    struct Case {
        const char* motor;
        TColor color;
    };
    const Case cases[] = {{"POSTGRESQL", clGreen}, {"PG", clFuchsia}, {"ORA", clRed}, {"MSSQL", clBlue}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.motor);
        // Fuchsia marks an untouched panel: PG is not a recognised name, so the colour set here
        // must still be there afterwards.
        form->pnlMotor->SetColor(clFuchsia);
        form->InformacionBDE(c.motor, "ostrak", "db1");
        EXPECT_EQ(form->pnlMotor->Color(), c.color);
        EXPECT_TRUE(form->InfoBde->Caption().startsWith(QString("    Motor :") + c.motor));
    }
}

TEST_F(MasterSoloTest, PasteStopsAtAFieldThatRefusesItsValue)
{
    Crear();
    form->FormCreate(form);
    // COD_EMPR takes 1, COD_EMPL refuses a text; the rest stays untouched.
    UGNNRMSE::ArrCopia = QVariantList{1, "no es numero", "JUANA", "PEREZ", "X", QVariant(), "M"};
    try {
        form->Pegar1->Click();
        ADD_FAILURE() << "paste went on";
    } catch (const Exception&) {
    }
    // The failed paste leaves its record open in insert state, so it has to be cancelled before
    // the second paste starts.
    EXPECT_EQ(form->Maestro->State(), dsInsert);
    EXPECT_EQ(form->Maestro->FieldByName("COD_EMPR")->AsInteger(), 1);
    EXPECT_TRUE(form->Maestro->FieldByName("NOM_EMPL")->IsNull());
    form->Maestro->Cancel();
    // A copy that fits pastes whole with the audit columns.
    UGNNRMSE::ArrCopia = QVariantList{1, 9911, "JUANA", "PEREZ", "X", QVariant(), "M"};
    form->Pegar1->Click();
    EXPECT_EQ(form->Maestro->FieldByName("NOM_EMPL")->AsString(), "JUANA");
    // The copied audit values X, null and M are not kept: the paste writes the current user, a
    // time and state A instead.
    EXPECT_EQ(form->Maestro->FieldByName("ACT_USUA")->AsString(), "ADMIN");
    EXPECT_EQ(form->Maestro->FieldByName("ACT_ESTA")->AsString(), "A");
    EXPECT_FALSE(form->Maestro->FieldByName("ACT_HORA")->IsNull());
    form->Maestro->Cancel();
}

TEST_F(MasterSoloTest, DatasetOfAnotherClassIsAnInvalidCast)
{
    Crear(QString());
    auto* otro = new TClientDataSet(form);
    // The audit columns and one record are supplied so that the class of the dataset is the only
    // thing left to fail on, not a missing field or an empty table.
    otro->FieldDefs().Add("COD_EMPL", ftInteger);
    otro->FieldDefs().Add("ACT_USUA", ftString, 8);
    otro->FieldDefs().Add("ACT_HORA", ftDateTime);
    otro->FieldDefs().Add("ACT_ESTA", ftString, 1);
    otro->CreateDataSet();
    otro->AppendRecord({7, "ADMIN", QVariant(), "A"});
    form->dtsFrm->SetDataSet(otro);
    form->DBQbe1->SetDataset(otro);
    form->DBGFrm->SetSelectedIndex(0);
    // Only EInvalidCast is caught. Any other exception leaves the loop and fails the test.
    for (auto paso : {std::function<void()>([&] { form->ValidarTabla(); }),
                      std::function<void()>([&] { form->SumatoriaColumna(form); })}) {
        try {
            paso();
            ADD_FAILURE() << "no cast error";
        } catch (const EInvalidCast&) {
        }
    }
}

TEST_F(MasterSoloTest, ExcelTakesTheHostCompanyAndRefusesADetailParameterTheMasterLacks)
{
    // Replaces company 2 from the hand-over before the form is created, so company 3 is the one
    // expected below.
    UGNNRMSE::gStParEmp = "3DSSSSSSSSS";
    Crear(kEmpleSE + " WHERE E.COD_EMPL > :PIN_DESDE", 1);
    form->FormCreate(form);
    // The level names and the currency are those of the host's company,
    // whatever company a row belongs to.
    auto* fila = new TClientDataSet(form);
    // The row says company 1 and the expected answer is 3, which shows that the row's own company
    // is ignored.
    fila->FieldDefs().Add("COD_EMPR", ftSmallint);
    fila->CreateDataSet();
    fila->AppendRecord({1});
    EXPECT_EQ(form->EmpresaNivelesExcel(fila), 3);
    EXPECT_EQ(form->MonedaExcel(),
              pgScalar("SELECT TRIM(M.SIM_MONE) FROM GN_EMPRE E LEFT JOIN GN_MONED M ON M.COD_MONE = E.COD_MONE "
                       "WHERE E.COD_EMPR = 3")
                  .toString());
    // A detail parameter the master has takes its value; one it lacks raises.
    form->Maestro->Params().ParamByName("PIN_DESDE")->SetAsInteger(1000);
    struct Case {
        const char* detalle;
        bool falla;
    };
    // The master has PIN_DESDE = 1000, so the first detail receives 1000. The second also names
    // PSM_OTRA, which the master does not have, and must raise instead of running with an unset
    // value.
    const Case cases[] = {
        {"SELECT COD_EMPL FROM BI_EMPLE WHERE COD_EMPL > :PIN_DESDE", false},
        {"SELECT COD_EMPL FROM BI_EMPLE WHERE COD_EMPL > :PIN_DESDE AND COD_EMPR = :PSM_OTRA", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detalle);
        auto* detalle = new SClientDataSet(form);
        detalle->SetRemoteServer(form->DCOMCnction);
        detalle->SetProviderName("DtsPTemporal");
        detalle->SetCommandText(c.detalle);
        if (c.falla) {
            EXPECT_ANY_THROW(form->ParametrosDetalleExcel(detalle, form->Maestro));
        } else {
            form->ParametrosDetalleExcel(detalle, form->Maestro);
            EXPECT_EQ(detalle->Params().ParamByName("PIN_DESDE")->AsInteger(), 1000);
        }
    }
}

TEST_F(MasterSoloTest, PreviewHandlerOnlyForReportsOwnedByTheGivenComponents)
{
    Crear();
    auto* suelto = new TfrxReport(form);
    auto* modulo = new TComponent(form);
    auto* propio = new TfrxReport(modulo);
    // The handler goes to reports owned by the listed components, not to the listed components
    // themselves. suelto is in the list but is not owned by anything in it, while propio is
    // reached through modulo.
    form->VtAsignarRptPreview(QList<TComponent*>{suelto, modulo});
    EXPECT_FALSE(suelto->OnPreview);
    EXPECT_TRUE(propio->OnPreview);
}

}  // namespace
