// The master form with company on the PostgreSQL fixture through the local
// application server, with a screen of employees (BI_EMPLE) as descendant
// and the stand-in libraries loaded by name: the user-type letter and the
// count statement as tables, the rights for every user type, the server
// calls in order for "DCOM" and another protocol (password masked), the
// session hand-off cases, the company chooser, a user without companies,
// the engine caption and colours, the error route to ErrorLib, the master
// hooks installed once, a bare form, and a picture of the started screen.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QSet>
#include <QJsonDocument>
#include <QMenuBar>

#include "ancestors/MakerLibraries.h"
#include "ancestors/Ugnnorma.h"
#include "content/UAdjButton.h"
#include "content/ZNotas.h"
#include "controls/UOstrakDBgrid.h"
#include "controls/UZNavegador.h"
#include "controls/ZsCmCod.h"
#include "data/Gn_globa.h"
#include "data/USClientDataSet.h"
#include "data/ZDBQBE.h"
#include "data/ZPQuery.h"
#include "formsvc/UGnUpdate.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/core/Registry.h"
#include "platform/core/SysExceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/db/DataSource.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/ToolWin.h"
#include "AncestorsFixture.h"
#include "support/PgFixture.h"
#include "support/QtPrinters.h"
#include "support/ServerSpy.h"

using namespace ostrak::test;

namespace {

// The employee screen: its master dataset on the ad-hoc provider, a detail
// navigator and an attachment button in the form view, a lookup list.
class TFrmEmpleados : public TfrmFormaMaestro {
public:
    // With conMaestro false the constructor stops after the title, and the pointers below stay
    // null. That is the bare form, which the ancestor must also be able to start.
    TFrmEmpleados(TComponent* owner, SDCOMConnection* conexion, bool conMaestro = true)
        : TfrmFormaMaestro(owner, conexion)
    {
        NotasOstrak->SetTituloForma(QStringLiteral("Empleados"));
        if (!conMaestro)
            return;
        Maestro = new SClientDataSet(this);
        Maestro->SetName(QStringLiteral("CdsMaestro"));
        // The connection belongs to the ancestor and is already in place here, because the base
        // constructor runs before this body.
        Maestro->SetRemoteServer(DCOMCnction);
        Maestro->SetProviderName(QStringLiteral("DtsPTemporal"));
        Maestro->SetSMainTable(QStringLiteral("BI_EMPLE"));
        // The command has no WHERE of its own. The ancestor adds the company condition, and the
        // hook test counts that exactly one WHERE results.
        Maestro->SetCommandText(QStringLiteral(
            "SELECT COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL, ACT_USUA, ACT_HORA, ACT_ESTA FROM BI_EMPLE"));
        // Set before FormCreate, so the ancestor finds a handler already there when it installs
        // its own. The counter shows whether that handler still runs, and how often.
        Maestro->AfterOpen = [this](TDataSet*) { ++aperturasPropias; };
        dtsFrm->SetDataSet(Maestro);
        DBQbe1->SetDataset(Maestro);
        // The detail has no connection and is not opened in these tests. It serves to show that
        // the rights reach its ReadOnly flag and its navigator.
        Detalle = new SClientDataSet(this);
        Detalle->SetName(QStringLiteral("CdsContratos"));
        Detalle->SetSMainTable(QStringLiteral("NM_CONTR"));
        DtsDetalle = new TDataSource(this);
        DtsDetalle->SetDataSet(Detalle);
        NavDetalle = new TZNavegador(this);
        NavDetalle->SetName(QStringLiteral("NavDetalle"));
        NavDetalle->SetParent(ScBFrm);
        NavDetalle->SetDataSource(DtsDetalle);
        Adjuntos = new TAdjButton(this);
        Adjuntos->SetName(QStringLiteral("AdjEmpleado"));
        Adjuntos->SetParent(ScBFrm);
        // The lookup has an owner but no data settings. The start-up must find it among the form's
        // components and hand it the program code.
        Lookup = new TZPQuery(this);
        Lookup->SetName(QStringLiteral("ZPQCargo"));
    }
    // Gives the tests a way to switch gBoTraza, which changes the colour that InformacionBDE puts
    // on the engine panel.
    void SetTrazaParaPrueba(bool traza) { gBoTraza = traza; }
    SClientDataSet* Maestro = nullptr;
    SClientDataSet* Detalle = nullptr;
    TDataSource* DtsDetalle = nullptr;
    TZNavegador* NavDetalle = nullptr;
    TAdjButton* Adjuntos = nullptr;
    TZPQuery* Lookup = nullptr;
    int aperturasPropias = 0;
};

QStringList Visibles(TDBNavigator* nav)
{
    // The names are indexed by TNavigateBtn, so they must stay in the order of that enumeration
    // and cover all kNavButtonCount buttons.
    static const char* nombres[] = {"first", "prior", "next",   "last",  "insert", "delete",
                                    "edit",  "post",  "cancel", "refresh", "apply", "cancelupd"};
    QStringList v;
    for (int i = 0; i < kNavButtonCount; ++i)
        if (nav->VisibleButtons().Contains(TNavigateBtn(i)))
            v << nombres[i];
    return v;
}

class MasterFormTest : public TAncestorFormTest<TFrmEmpleados> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TAncestorFormTest::SetUp());
        ClearLoginTables();
        // Default hand-over: program BIEMPLE, company 1, type "D", then nine flags. A test that
        // needs other values overwrites the globals after this and before FormCreate.
        AssignHandOver(unit, "BIEMPLE", "1DSSSSSSSSS");
    }

    // Only constructs the form. Each test calls FormCreate itself, so it can change globals or
    // dataset settings in between.
    TFrmEmpleados* Crear(bool conMaestro = true) { return CreateForm(conMaestro); }

    // The company sent by the last AsignaEmpresa.
    QVariantList UltimaEmpresa() const
    {
        // Searches from the newest call backwards, so earlier companies are ignored. The result is
        // an empty list if none was sent.
        for (auto it = spy->calls.crbegin(); it != spy->calls.crend(); ++it)
            if (it->method == "AsignaEmpresa")
                return it->args[0].toList();
        return {};
    }

    QStringList Metodos(const QStringList& de) const
    {
        // Keeps the calls in their order and drops every method that was not asked for. Comparing
        // the result therefore checks sequence and number without being disturbed by other server
        // traffic.
        QStringList m;
        for (const TSeenCall& c : spy->calls)
            if (de.contains(c.method))
                m << c.method;
        return m;
    }
};

// ---- units of the start-up ----

TEST(MasterFormUnit, UserTypeLetterFollowsTheCompanyDigits)
{
    struct Case {
        const char* value;
        int position;  // 0: refused
    };
    // Positions count from 1 and point at the first character after the leading ASCII digits.
    // "15CSSNSSNNSN" gives 3, and "A", with no digits, gives 1. That character must be a known
    // type letter, so "15SCA" is refused at its "S" even though a "C" follows.
    const Case cases[] = {
        {"15CSSNSSNNSN", 3}, {"1D", 2},    {"A", 1},     {"001ASS", 4},
        {"15SCA", 0},  // a flag before the letter no longer passes for the type
        {"15XCS", 0},        {"15", 0},    {"", 0},      {"1 C", 0},
        {"١C", 0},  // digits of other scripts are no company code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        if (c.position == 0) {
            try {
                Ugnnorma::PosicionTipoUsuario(QString::fromUtf8(c.value));
                ADD_FAILURE() << "accepted";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), "Tipo de Usuario Invalido");
            }
        } else {
            EXPECT_EQ(Ugnnorma::PosicionTipoUsuario(QString::fromUtf8(c.value)), c.position);
        }
    }
}

TEST(MasterFormUnit, CountStatementKeepsLiteralsAndCutsTheOuterOrderBy)
{
    struct Case {
        const char* command;
        const char* count;
    };
    // Outside quotes the text is put in capitals and runs of blanks shrink to one; inside quotes
    // nothing changes, and a doubled quote as in 'o''k%' does not end the literal. Only the
    // outermost ORDER BY is cut: the one inside the subquery stays, and BORDER_BY is not mistaken
    // for one.
    const Case cases[] = {
        {"select * from bi_emple", "SELECT COUNT(COD_EMPR) FROM (SELECT * FROM BI_EMPLE) A"},
        {"select * from bi_emple where nom_empl = 'Juan order by x' order by cod_empl",
         "SELECT COUNT(COD_EMPR) FROM (SELECT * FROM BI_EMPLE WHERE NOM_EMPL = 'Juan order by x') A"},
        {"  Select a From t Order\r\n  By a desc ", "SELECT COUNT(COD_EMPR) FROM (SELECT A FROM T) A"},
        {"select a from (select a from t order by a) x where b like 'o''k%'",
         "SELECT COUNT(COD_EMPR) FROM (SELECT A FROM (SELECT A FROM T ORDER BY A) X WHERE B LIKE 'o''k%') A"},
        {"select border_by from t", "SELECT COUNT(COD_EMPR) FROM (SELECT BORDER_BY FROM T) A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(Ugnnorma::SentenciaConteo(QString::fromUtf8(c.command)), QString::fromUtf8(c.count));
    }
}

TEST(MasterFormUnit, BothFieldListsLiveInOneUnit)
{
    // Two different types share the name TListaCampos, one at global scope and one inside
    // TFrmGnUpdate. That this compiles with both headers included is the main point of the test.
    TListaCampos qbe{{"COD_EMPL", "Empleado", TipoOtro, ""}};
    TFrmGnUpdate::TListaCampos grupo;
    EXPECT_EQ(qbe.size(), 1);
    EXPECT_TRUE(grupo.isEmpty());
}

// ---- rights ----

TEST_F(MasterFormTest, RightsOfEachUserTypeAndOfShortStrings)
{
    struct Case {
        const char* permisos;
        QStringList navegador;
        bool soloLectura;
        bool qbe;
        bool reportes;
        QString borrado;      // "" hidden, else the visible entries
        QString actualizado;  // idem
        QString perMod, perIns, perBor, perCon, perRep;
        bool auditor;
    };
    // Nine of the twelve buttons. Refresh, apply and cancelupd are not visible for any user type
    // in the table.
    const QStringList todos{"first", "prior", "next", "last", "insert", "delete", "edit", "post", "cancel"};
    // In the first row the letter "C" is followed by SSNSSNNSN. The first five flags are modify,
    // insert, delete, consult and report, so only delete is "N". Flags six and seven govern the
    // two update entries, eight and nine the two delete entries, which leaves just LogRegistro1.
    // Type "D" ignores the first five, as "1DNNSS" shows, and "A" may only consult and report.
    const Case cases[] = {
        {"15CSSNSSNNSN", {"first", "prior", "next", "last", "insert", "edit", "post", "cancel"}, false, true, true,
         "LogRegistro1", "", "S", "S", "N", "S", "S", false},
        {"1DNNSS", todos, false, true, true, "", "", "S", "S", "S", "S", "S", false},
        {"2DSSSSSNNSS", todos, false, true, true, "LogRegistro1 LogGeneral1", "", "S", "S", "S", "S", "S", false},
        {"1ASSSSSSSSS", {"first", "prior", "next", "last"}, true, true, true, "", "", "N", "N", "N", "S", "S",
         true},
        {"1XSSSSSSSSS", {}, true, false, false, "", "", "N", "N", "N", "N", "N", false},
        {"1CSSSS", {}, true, false, false, "", "", "N", "N", "N", "N", "N", false},
        {"1", {}, true, false, false, "", "", "N", "N", "N", "N", "N", false},
        // Consult "N" takes modify and report with it.
        {"1CSSSNSSSSS", {"insert", "delete", "post", "cancel"}, false, false, false,
         "LogRegistro1 LogGeneral1", "LogRegistro2 LogGeneral2", "N", "S", "S", "N", "N", false},
        // The letter is found after the digits, whatever their number.
        {"123CNNNSSNSNN", {"first", "prior", "next", "last"}, true, true, true, "", "LogGeneral2", "N", "N",
         "N", "S", "S", false},
    };
    // Unlike PosicionTipoUsuario, the rights check does not raise on a bad string. An unknown
    // letter, a missing letter or too few flags for type "C" leaves every right at "N".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.permisos);
        // FormCreate is not called, so no login takes place and the rights depend on the string
        // alone.
        TFrmEmpleados* f = TForm::Create<TFrmEmpleados>(nullptr, new SDCOMConnection(nullptr));
        // PgnVerificarPermisos takes its input from this global, so it has to be set before the
        // call.
        Ugnnorma::gStParEmp = c.permisos;
        f->PgnVerificarPermisos();
        QStringList esperado = c.navegador;
        EXPECT_EQ(Visibles(f->ZNvgdrFrm), esperado);
        EXPECT_EQ(f->Maestro->ReadOnly(), c.soloLectura);
        // Automatic editing follows the modify right alone, while the dataset's ReadOnly is a
        // separate result: with insert but no modify, as in the "consult N" row, the dataset stays
        // writable.
        EXPECT_EQ(f->dtsFrm->AutoEdit(), c.perMod == "S");
        EXPECT_EQ(f->DBQbe1->Enabled(), c.qbe);
        for (TSpeedButton* b : {f->spbReporte, f->spbPreview, f->SpdBttnGraph, f->SpdBttnReportes, f->SpBAyuda,
                                f->SpExportaExcel, f->spAccessExport})
            EXPECT_EQ(b->Enabled(), c.reportes) << b->Name().toStdString();
        EXPECT_EQ(f->Imprimir1->Enabled(), c.reportes);
        EXPECT_EQ(f->Imprimir3->Enabled(), c.reportes);
        // Returns an empty string for a hidden group and also for a visible one without visible
        // entries, so the table does not tell these two apart.
        auto entradas = [](TMenuItem* grupo) {
            QStringList v;
            if (!grupo->Visible())
                return QString();
            for (int i = 0; i < grupo->Count(); ++i)
                if (grupo->Items(i)->Visible())
                    v << grupo->Items(i)->Name();
            return v.join(' ');
        };
        EXPECT_EQ(entradas(f->BorradoenGrupo1), c.borrado);
        EXPECT_EQ(entradas(f->ActualizacionenGrupo1), c.actualizado);
        EXPECT_EQ(Ugnnorma::gpStPerMod, c.perMod);
        EXPECT_EQ(Ugnnorma::gpStPerIns, c.perIns);
        EXPECT_EQ(Ugnnorma::gpStPerBor, c.perBor);
        EXPECT_EQ(Ugnnorma::gpStPerCon, c.perCon);
        EXPECT_EQ(Ugnnorma::gpStPerRep, c.perRep);
        EXPECT_EQ(Ugnnorma::gBoUsuaAudi, c.auditor);
        // The detail navigator of the form view gets the same rights.
        EXPECT_EQ(f->NavDetalle->VisibleButtons().Contains(nbInsert), c.perIns == "S");
        EXPECT_EQ(f->NavDetalle->VisibleButtons().Contains(nbFirst), c.perCon == "S");
        EXPECT_EQ(f->Detalle->ReadOnly(), c.soloLectura);
        EXPECT_EQ(f->BtnNavigator, f->ZNvgdrFrm->VisibleButtons());
        f->Free();
        // The rights live in globals that outlast the form. Without this reset a row could pass on
        // what the previous one left behind.
        ResetCliAncestroGlobals();
    }
}

// ---- start-up through the local server ----

TEST_F(MasterFormTest, StartUpCallsTheServerInOrderAndNeverRecordsThePassword)
{
    struct Case {
        const char* protocolo;
        QStringList metodos;
    };
    // With "DCOM" the login is the first of these calls. Any other protocol must first name the
    // application server through Set_Appserver.
    const Case cases[] = {
        {"DCOM", {"ProgramLogin", "AsignaEmpresa"}},
        {"HTTP", {"Set_Appserver", "ProgramLogin", "AsignaEmpresa"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocolo);
        Ugnnorma::gStProtocolo = c.protocolo;
        // The server name and the token are set for both protocols, so the checks below can show
        // that "DCOM" leaves the token unused.
        Ugnnorma::gStServerNameNet = OstrakAppServerProgID;
        Ugnnorma::gStPublicKeyToken = "b77a5c561934e089";
        Crear();
        form->FormCreate(form);
        EXPECT_EQ(Metodos({"Set_Appserver", "ProgramLogin", "AsignaEmpresa"}), c.metodos);
        for (const TSeenCall& call : spy->calls) {
            // Each argument is turned into JSON before the search, so a password nested in a list
            // inside the argument is found as well.
            for (const QVariant& a : call.args)
                EXPECT_FALSE(QJsonDocument::fromVariant(QVariantList{a}).toJson().contains("ostrak-admin"))
                    << call.method.toStdString();
            if (call.method == "ProgramLogin") {
                // The login travels as one list of eight values. Entries 3 and 4 are the type
                // letter and the company number, both taken from the handed string "1DSSSSSSSSS",
                // and entry 2 must be the mask.
                const QVariantList in = call.args[0].toList();
                ASSERT_EQ(in.size(), 8);
                EXPECT_EQ(in[0].toString(), "OSTRAK");
                EXPECT_EQ(in[1].toString(), "ADMIN");
                EXPECT_EQ(in[2].toString(), kMaskedPassword);
                EXPECT_EQ(in[3].toString(), "D");
                EXPECT_EQ(in[4].toInt(), 1);
                EXPECT_EQ(in[5].toString(), "BIEMPLE");
                EXPECT_EQ(in[7].toString(), c.protocolo);
            }
            if (call.method == "Set_Appserver")
                EXPECT_EQ(call.args, (QVariantList{"HTTP", "srv-ostrak"}));
        }
        // The machine name goes one of two ways. Under "HTTP" it was sent by Set_Appserver and
        // ComputerName stays empty; under "DCOM" it is set on the connection and the token stays
        // empty.
        if (QString(c.protocolo) == "HTTP") {
            EXPECT_EQ(form->DCOMCnction->ComputerName(), "");
            EXPECT_EQ(form->DCOMCnction->ServerNameNet(), OstrakAppServerProgID);
            EXPECT_EQ(form->DCOMCnction->PublicKeyToken(), "b77a5c561934e089");
        } else {
            EXPECT_EQ(form->DCOMCnction->ComputerName(), "srv-ostrak");
            EXPECT_EQ(form->DCOMCnction->PublicKeyToken(), "");
        }
        EXPECT_EQ(Ugnnorma::gStDriver, "PG");
        EXPECT_EQ(Ugnnorma::gStCodiUsua, "ADMIN");
        EXPECT_EQ(Ugnnorma::gStTipoUsuario, "D");
        // A positive number shows that the login opened a session. The check on AS_SESIO below
        // uses it to find that session's row.
        EXPECT_GT(Ugnnorma::gInSessionID, 0);
        EXPECT_EQ(form->pnlPrograma->Caption(), "BIEMPLE");
        EXPECT_TRUE(form->pnlUsuario->Caption().endsWith(":ADMIN"));
        // Closing stamps the exit.
        TCloseAction action = caHide;
        form->FormClose(form, action);
        EXPECT_EQ(Metodos({"ActualizarSalidas"}), QStringList{"ActualizarSalidas"});
        EXPECT_EQ(pgScalar(QStringLiteral("SELECT count(*) FROM AS_SESIO WHERE FEC_SALI IS NOT NULL AND "
                                          "SES_IDEN = %1")
                               .arg(Ugnnorma::gInSessionID))
                      .toInt(),
                  1);
        // Frees the form so that the next protocol starts with a new one.
        ReleaseForm();
    }
}

TEST_F(MasterFormTest, SessionHandOffAfterALoginWithoutPassword)
{
    struct Case {
        const char* what;
        const char* password;
        bool registro;
        const char* menu;  // ParamStore text left by the menu
        bool ok;
    };
    // A password, when given, decides alone: the right one starts and the wrong one gets the
    // server's refusal. Without a password one marker is enough, either the registry value or the
    // menu's text, and with neither the start is refused.
    const Case cases[] = {
        {"password given", "ostrak-admin", false, "", true},
        {"neither marker", "", false, "", false},
        {"registry marker only", "", true, "", true},
        {"menu text only", "", false, "USUARIO=ADMIN", true},
        {"both", "", true, "USUARIO=ADMIN", true},
        {"wrong password", "otra", false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ugnnorma::gStParPas = c.password;
        if (c.registro) {
            // Writes the marker to the current user's registry root, where the form looks for it.
            // The key is created if it does not exist yet.
            TRegistry r;
            r.SetRootKey(HKEY_CURRENT_USER);
            ASSERT_TRUE(r.OpenKey("ZiRadIrirIdi", true));
            r.WriteString("CusVerK", "SESION-42");
        }
        if (QString(c.menu).size())
            ASSERT_TRUE(DejarParametrosMenu(c.menu));
        Crear();
        try {
            form->FormCreate(form);
            // Reached only when FormCreate did not throw, so this fails for a row that should have
            // been refused.
            EXPECT_TRUE(c.ok);
            EXPECT_EQ(form->cmbEmpresa->CodigoActual(), "1");
        } catch (const Exception& e) {
            EXPECT_FALSE(c.ok) << e.Message().toStdString();
            // The two refusals come from different places. Without a password the form itself
            // rejects the start, while with one the text carries the login's answer.
            if (QString(c.password).isEmpty())
                EXPECT_EQ(e.Message(), "No ha ejecutado el programa a través del Menú OSTRAK o el tiempo de "
                                       "sesión ha sido superado.");
            else
                EXPECT_EQ(e.Message(), "Error al iniciar sesión: La clave del usuario ADMIN no es válida");
        }
        // Both markers are consumed.
        EXPECT_EQ(LeerParametrosMenu(), "");
        TRegistry r;
        r.SetRootKey(HKEY_CURRENT_USER);
        // Opened without creating it: if the key does not exist there is no marker left to check.
        if (r.OpenKey("ZiRadIrirIdi", false))
            EXPECT_EQ(r.ReadString("CusVerK"), "");
        ReleaseForm();
    }
}

TEST_F(MasterFormTest, CompaniesChooserTagProgramVariablesAndAllCompanies)
{
    // Company 2 with type "D". All three companies of this user are offered, but the one handed
    // over must be the one selected.
    Ugnnorma::gStParEmp = "2DSSSSSSSSS";
    Crear();
    form->FormCreate(form);
    // Codes and texts are parallel lists, so an index in the chooser also finds the company code.
    EXPECT_EQ(form->cmbEmpresa->Codigos()->CommaText(), "1,2,3");
    EXPECT_EQ(form->cmbEmpresa->Items()->Count(), 3);
    EXPECT_EQ(form->cmbEmpresa->CodigoActual(), "2");
    EXPECT_EQ(Application->Tag(), 2);
    // This is the variable at global scope. The other names in this test come from the Ugnnorma
    // namespace.
    EXPECT_EQ(::gStCodiEmpr, "2");
    EXPECT_EQ(form->CdsGnEmpre->FieldByName("INI_EMPR")->AsString(), "AND");
    EXPECT_EQ(form->DBQbe1->FCodEmpr, "2");
    // Filling the chooser and selecting the first company together must tell the server just once.
    EXPECT_EQ(Metodos({"AsignaEmpresa"}).size(), 1);
    EXPECT_EQ(UltimaEmpresa(), QVariantList{2});
    // One empty query for the company: the master is open without rows.
    ASSERT_TRUE(form->Maestro->Active());
    EXPECT_TRUE(form->Maestro->IsEmpty());
    EXPECT_EQ(spy->count("FROM BI_EMPLE WHERE COD_EMPR"), 1);
    // The single statement seen for this company also carries 1=0. The master thus opens with its
    // columns but fetches no rows until the user asks for some.
    EXPECT_EQ(spy->count("FROM BI_EMPLE WHERE COD_EMPR = 2 AND 1=0"), 1);
    EXPECT_TRUE(Ugnnorma::gStSqlOrig.contains("COD_EMPR = 2")) << Ugnnorma::gStSqlOrig.toStdString();
    EXPECT_TRUE(Ugnnorma::gStSqlOrig.contains("1=0"));
    EXPECT_EQ(form->Panel4->Caption(), "0");
    ASSERT_NE(Ugnnorma::gSlPlexFlag, nullptr);
    EXPECT_EQ(Ugnnorma::gSlPlexFlag->CommaText(), "NMSALMIN,NMREDOND");
    // The menu entry is looked up by name among the run-time components. ASSERT stops the test if
    // it is missing, before the pointer is used.
    auto* plex = qobject_cast<TMenuItem*>(gRntmComps->ItemByName("MnuIGnPlexf"));
    ASSERT_NE(plex, nullptr);
    EXPECT_TRUE(plex->Enabled());
    EXPECT_EQ(form->Adjuntos->Empresa(), 2);
    EXPECT_EQ(form->Adjuntos->Usuario(), "ADMIN");
    EXPECT_EQ(form->Adjuntos->Insert(), 1);
    EXPECT_EQ(form->Lookup->CodigoPrograma, "BIEMPLE");
    EXPECT_EQ(form->NotasOstrak->Forma(), form->Name());
    EXPECT_EQ(form->NotasOstrak->Glifo(), "NOTAS");
    EXPECT_EQ(FormatSettings.CurrencyString, Ugnnorma::SimboloMoneda());
    // The session's own company colours no panel; another one does.
    EXPECT_EQ(form->Panel4->Color(), clBtnFace);

    // The user picks company 1: once more everything for it.
    form->cmbEmpresa->Elegir(0);
    EXPECT_EQ(Application->Tag(), 1);
    EXPECT_EQ(Metodos({"AsignaEmpresa"}).size(), 2);
    EXPECT_EQ(UltimaEmpresa(), QVariantList{1});
    EXPECT_EQ(form->CdsGnEmpre->FieldByName("INI_EMPR")->AsString(), "OST");
    EXPECT_EQ(form->Panel4->Color(), clInfoBk);
    EXPECT_TRUE(Ugnnorma::gStSqlOrig.contains("COD_EMPR = 1"));

    // Company "0", all companies: tag 0, insert hidden, and back again.
    TStringList codigos;
    codigos.SetCommaText("0,1");
    TStringList textos;
    textos.SetCommaText("TODAS,OSTRAK");
    // Replaces the chooser's content with a list in which index 0 is code "0", so the next choice
    // selects all companies.
    form->CargarEmpresa(codigos, textos);
    form->cmbEmpresa->Elegir(0);
    EXPECT_EQ(Application->Tag(), 0);
    EXPECT_FALSE(form->ZNvgdrFrm->VisibleButtons().Contains(nbInsert));
    // The navigator's Tag marks that insert was taken away by the choice of all companies. Going
    // back to a single company clears it to 0 and brings the button back.
    EXPECT_EQ(form->ZNvgdrFrm->Tag(), 1);
    EXPECT_EQ(UltimaEmpresa(), QVariantList{0});
    EXPECT_TRUE(form->Maestro->IsEmpty());
    // The opening query still returns no rows, but it must not be limited to a company, not even
    // to a company numbered 0.
    EXPECT_FALSE(Ugnnorma::gStSqlOrig.contains("COD_EMPR ="));
    form->cmbEmpresa->Elegir(1);
    EXPECT_EQ(Application->Tag(), 1);
    EXPECT_TRUE(form->ZNvgdrFrm->VisibleButtons().Contains(nbInsert));
    EXPECT_EQ(form->ZNvgdrFrm->Tag(), 0);
    // Setting the choice from code asks nothing of the server.
    const int llamadas = spy->calls.size();
    // Contrast with Elegir above, which sends the company each time. The call count must stay the
    // same.
    form->cmbEmpresa->SetItemIndex(0);
    EXPECT_EQ(spy->calls.size(), llamadas);
}

TEST_F(MasterFormTest, UserWithoutCompaniesGetsTheMessageAndNoQuery)
{
    // This user logs in correctly but has no company assigned, so the start-up must end in a
    // message and not in an exception.
    Ugnnorma::gStParUsu = "NOMINA";
    Ugnnorma::gStParPas = "ostrak-nomina";
    Ugnnorma::gStParEmp = "0CSSSSSSSSS";
    Crear();
    Dialogs().ExpectMessage(mrOk, "^El Usuario \"NOMINA\" no tiene permisos para la\\(s\\) empresa\\(s\\) del "
                                  "sistema\\.$");
    form->FormCreate(form);
    // After the message the start-up asks for no company, leaves the master closed and sends no
    // statement that mentions its table.
    EXPECT_EQ(Metodos({"AsignaEmpresa"}).size(), 0);
    EXPECT_EQ(form->cmbEmpresa->Items()->Count(), 0);
    EXPECT_FALSE(form->Maestro->Active());
    EXPECT_EQ(spy->count("BI_EMPLE"), 0);
}

TEST_F(MasterFormTest, EngineCaptionAndColours)
{
    Crear();
    struct Case {
        const char* motor;
        bool traza;
        const char* caption;
        TColor color;
    };
    // InformacionBDE takes the protocol from this global and not from its arguments, so it is set
    // before the loop.
    Ugnnorma::gStProtocolo = "DCOM";
    // For "ORA" the first name moves to the server position and the base stays blank, although
    // both names are still kept unchanged in the globals. Green is for "PG", blue for "MSSQL" and
    // red for the other two, and an active trace overrides the engine's colour.
    const Case cases[] = {
        {"PG", false, "    Motor :PG  Base :ostrak  Servidor : db1     Protocolo: DCOM", clGreen},
        {"MSSQL", false, "    Motor :MSSQL  Base :ostrak  Servidor : db1     Protocolo: DCOM", clBlue},
        {"ORA", false, "    Motor :ORA  Base :  Servidor : ostrak     Protocolo: DCOM", clRed},
        {"DB2", false, "    Motor :DB2  Base :ostrak  Servidor : db1     Protocolo: DCOM", clRed},
        {"PG", true, "    Motor :PG  Base :ostrak  Servidor : db1     Protocolo: DCOM", TColor(0x0006FFFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.motor) + (c.traza ? " traza" : ""));
        form->SetTrazaParaPrueba(c.traza);
        form->InformacionBDE(c.motor, "ostrak", "db1");
        EXPECT_EQ(form->InfoBde->Caption(), c.caption);
        EXPECT_EQ(form->pnlMotor->Color(), c.color);
        EXPECT_EQ(Ugnnorma::gStNomDB, "ostrak");
        EXPECT_EQ(Ugnnorma::gStSrvDB, "db1");
        ASSERT_NE(form->MenuBar(), nullptr);
        const QList<QAction*> acciones = form->MenuBar()->actions();
        ASSERT_FALSE(acciones.isEmpty());
        // The caption is shown a second time as the last entry of the menu bar, and the two must
        // not drift apart.
        EXPECT_EQ(acciones.last()->text(), c.caption);
    }
}

TEST_F(MasterFormTest, UnhandledErrorsReachErrorLibWithTheirKindLetter)
{
    Crear();
    form->FormCreate(form);
    QStringList esperado;
    for (const TErrorRouteCase& c : ErrorRouteCases()) {
        SCOPED_TRACE(c.line);
        // An empty line marks an error that must not reach ErrorLib. No dialog is queued for it,
        // and the expected list stays as it was, so an extra call shows up in the comparison.
        if (QString(c.line).size()) {
            Dialogs().ExpectMessage(mrOk, QString(), "^Empleados$");
            esperado << c.line;
        }
        SafeCall(c.raise, form);
        EXPECT_EQ(ErroresMostrados(), esperado);
    }
    // A missing ErrorLib: the handler says so itself.
    ResetMakerLibraries();
    // Works together with the reset above. ErrorLib was loaded by the loop and its handle is kept,
    // so changing the path alone would have no effect.
    qputenv("OSTRAK_LIB_PATH", home.path().toUtf8());
    try {
        // Calls the handler directly, since the point here is the exception that leaves the
        // handler itself.
        form->AppException(form, Exception("x"));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "No se ha sido posible cargar la librería de Errores: ErrorLib.dll.");
    }
}

TEST_F(MasterFormTest, HooksStayOnceAndRefuseSilently)
{
    Ugnnorma::gStParEmp = "1CNSNSSNNNN";  // no modify, insert, no delete
    // The stored flags differ from the handed ones in the third place: delete is "S" here and "N"
    // in the string above. This shows which of the two sources counts after the login.
    pgExec("INSERT INTO AS_PERMI (COD_USUA, COD_EMPR, COD_PROG, PER_FLAG) VALUES ('NOMINA', 1, 'BIEMPLE', "
           "'NSSSSNNNN')");
    // Gives the user a company. Without this row the start-up would stop at the message about
    // missing companies.
    pgExec("INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR) VALUES ('NOMINA', 1)");
    Ugnnorma::gStParUsu = "NOMINA";
    Ugnnorma::gStParPas = "ostrak-nomina";
    Crear();
    form->FormCreate(form);
    form->FormCreate(form);  // a second show installs nothing again
    // A second installation would add the company condition again and leave two WHERE clauses in
    // the command.
    EXPECT_EQ(form->Maestro->CommandText().count("WHERE"), 1) << form->Maestro->CommandText().toStdString();
    EXPECT_EQ(Ugnnorma::gpStPerMod, "N");
    // The value from AS_PERMI has won over the "N" in the handed string, so the delete below gets
    // as far as its question.
    EXPECT_EQ(Ugnnorma::gpStPerBor, "S");
    const int antes = form->aperturasPropias;
    // An empty condition fetches all rows of the company. The query opens the master once more,
    // and the screen's own handler must run exactly once even though FormCreate ran twice.
    form->DBQbe1->Kquery(QString());
    EXPECT_EQ(form->aperturasPropias, antes + 1);  // the screen's own AfterOpen, once
    ASSERT_EQ(form->Maestro->RecordCount(), 3);
    EXPECT_EQ(form->Panel4->Caption(), "3");
    // Edit without the right: nothing, no message.
    EXPECT_THROW(form->Maestro->Edit(), EAbort);
    EXPECT_EQ(form->Maestro->State(), dsBrowse);
    // Delete asks; "No" keeps the row.
    Dialogs().ExpectMessage(IDNO, "^Eliminar Registro \\?$");
    // Delete is allowed, so it asks first. The answer "No" cancels it through the same silent
    // exception, and the row count is unchanged.
    EXPECT_THROW(form->Maestro->Delete(), EAbort);
    EXPECT_EQ(form->Maestro->RecordCount(), 3);
    EXPECT_TRUE(Dialogs().Shown().size() >= 1);
    // The modal question disabled the form and enabled it again.
    EXPECT_TRUE(form->Enabled());
    EXPECT_TRUE(form->DBGFrm->Enabled());
}

TEST_F(MasterFormTest, CountPastAFullPacketComesFromTheServer)
{
    // Adds 50010 rows to company 2, ten more than one packet of 50000 can hold. Their codes start
    // at 100001, which lets the last line remove them by code.
    pgExec("INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL) "
           "SELECT 2, 100000 + g, 'Empleado ' || g, 'Prueba' FROM generate_series(1, 50010) g");
    Ugnnorma::gStParEmp = "2DSSSSSSSSS";
    Crear();
    // Must be set before the form starts, so that the opening query and those after it use this
    // packet size.
    form->Maestro->SetPacketRecords(50000);
    form->FormCreate(form);
    // Drops the statements of the start-up, so the count below covers only the query that follows.
    spy->seen.clear();
    // The condition holds the words "order by" twice, once inside a literal and once as the real
    // clause. The count statement must keep the first and lose the second.
    form->DBQbe1->Kquery(QStringLiteral(" AND APE_EMPL = 'Prueba' AND NOM_EMPL <> 'order by x' ORDER BY COD_EMPL"));
    // The client holds one full packet of 50000 rows, so its own count cannot be the total. Panel
    // and CantidadRegistros must show the 50010 counted by the server.
    EXPECT_EQ(form->Maestro->RecordCount(), 50000);
    EXPECT_EQ(form->Panel4->Caption(), "50010");
    EXPECT_EQ(Ugnnorma::CantidadRegistros(), 50010);
    ASSERT_EQ(spy->count("SELECT COUNT(COD_EMPR)"), 1);
    for (const TSeenStatement& s : spy->seen)
        if (s.text.startsWith("SELECT COUNT(COD_EMPR)"))
            EXPECT_TRUE(s.text.contains("APE_EMPL = 'Prueba' AND NOM_EMPL <> 'order by x') A"))
                << s.text.toStdString();
    // The count must not leave its auxiliary dataset open, since a later use would find it with
    // the old result.
    EXPECT_FALSE(form->CdsTemporal->Active());
    pgExec("DELETE FROM BI_EMPLE WHERE COD_EMPL > 100000");
}

TEST_F(MasterFormTest, BareFormStartsWithoutFault)
{
    // Builds the form without master, detail, attachment button or lookup. Login and company
    // choice must still run in full, with no dataset to prepare.
    Crear(false);
    form->FormCreate(form);
    EXPECT_EQ(form->cmbEmpresa->CodigoActual(), "1");
    EXPECT_EQ(Application->Tag(), 1);
    EXPECT_EQ(Metodos({"ProgramLogin", "AsignaEmpresa"}), (QStringList{"ProgramLogin", "AsignaEmpresa"}));
    EXPECT_EQ(form->DatasetFrm(), nullptr);
}

TEST_F(MasterFormTest, RunTimeMenusAndPictureOfTheStartedScreen)
{
    Crear();
    // The top-level entries are compared in order. InfoBde has to be the last, because the engine
    // caption is read from the end of the menu bar.
    TMenuItem* raiz = form->MMnFrm->Items();
    QStringList menus;
    for (int i = 0; i < raiz->Count(); ++i)
        menus << raiz->Items(i)->Name();
    EXPECT_EQ(menus, (QStringList{"Archivo1", "Edicion1", "Exportar1", "Correo1", "MnuParametros", "N1",
                                  "InfoBde"}));
    EXPECT_EQ(form->N1->ShortCut(), int(Qt::CTRL | Qt::Key_F1));
    form->FormCreate(form);
    form->Show();
    // Lets the pending paint and layout events run after Show, so the picture is taken of the
    // finished screen.
    Application->ProcessMessages();
    const QImage picture = form->Widget()->grab().toImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(866, 554));
    const QString png = QDir(home.path()).filePath("maestro.png");
    ASSERT_TRUE(picture.save(png));
    // An optional extra copy: if the variable names a directory, the picture is saved there too,
    // and the result of that save is not checked.
    const QString out = qEnvironmentVariable("OSTRAK_TEST_PNG_DIR");
    if (!out.isEmpty())
        picture.save(QDir(out).filePath("maestro.png"));
    // The tool bar and the status row are drawn, not blank.
    auto distintos = [&picture](int y0, int y1) {
        // Collects the different colours in the rows from y0 up to, but not including, y1, looking
        // at every third pixel across. A blank band would give a single colour.
        QSet<QRgb> colores;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < picture.width(); x += 3)
                colores.insert(picture.pixel(x, y));
        return colores.size();
    };
    // The two bands are the tool bar near the top and the status row near the bottom of the 554
    // pixel high picture. Moving either on the form means changing these limits, and more than
    // four colours are required in each.
    EXPECT_GT(distintos(24, 54), 4);
    EXPECT_GT(distintos(518, 552), 4);
    EXPECT_EQ(form->Panel4->Caption(), "0");
    form->Hide();
}

}  // namespace
