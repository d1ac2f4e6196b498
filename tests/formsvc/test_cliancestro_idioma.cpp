// Start-up translation of a form built in code, end to end: the language of
// the company or the user and the service address read from PostgreSQL
// through the local application server, the language text fetched from a
// loopback translation service, and the form's translators applying it.
// Every failure leaves the form as designed and shows nothing.
#include <gtest/gtest.h>

#include <functional>

#include "PravixAnswers.h"
#include "controls/UZLngDefi.h"
#include "formsvc/UCliAncestro.h"
#include "platform/appserver/MConnect.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/core/DataModule.h"
#include "platform/db/DBClient.h"
#include "platform/db/DataSource.h"
#include "platform/net/NetSettings.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/StdCtrls.h"
#include "support/NetPeers.h"
#include "support/PgFixture.h"
#include "support/ServerSpy.h"
#include "support/QtPrinters.h"

using namespace ostrak::test;
using namespace pravix_test;

// A translator class of a descendant screen: not one of the form's own.
class TMiLngDefi : public TZLngDefi {
    Q_OBJECT
public:
    using TZLngDefi::TZLngDefi;
};

namespace {

// The three sections are looked up by different keys: "texto" by the designed text, "etiqueta" by
// the label key bound to a control, "campo" by the field name. The cases compare JsonText() with
// this string, so a translator must hold the answer unaltered.
const QString kJson =
    QStringLiteral(R"({"texto":{"traducciones":[{"original":"Aceptar","traducido":"Accept"},)"
                   R"({"original":"Guarda los cambios","traducido":"Saves the changes"},)"
                   R"({"original":"Empleado","traducido":"Employee"}]},)"
                   R"("etiqueta":{"traducciones":[{"original":"TITULO","traducido":"Payroll"}]},)"
                   R"("campo":{"traducciones":[{"original":"NOM_EMPL","traducido":"Name"}]}})");

// Runs first, before the cases below change the rows.
TEST(IdiomaDemo, DemoCompaniesAndUsersHaveLanguagesAndTheServiceItsAddress)
{
    // A NULL language fails the comparison just as 0 does, so the two counts differ as soon as one
    // company has no usable language.
    EXPECT_EQ(pgScalar("SELECT count(*) FROM GN_EMPRE WHERE COD_LANG > 0").toInt(),
              pgScalar("SELECT count(*) FROM GN_EMPRE").toInt());
    EXPECT_GT(pgScalar("SELECT count(*) FROM GN_USUAR WHERE COD_LANG > 0").toInt(), 0);
    EXPECT_FALSE(
        pgScalar("SELECT WES_URLU FROM GN_WEBSE WHERE TIP_SERV = 'EML'").toString().trimmed().isEmpty());
}

// TearDown does not put the database rows back; SetUp writes the service address and the language
// of company 3 afresh instead. A case that depends on another row has to set it itself.
class IdiomaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The network settings are process-wide, so they are saved here and restored in TearDown;
        // one case lowers the total timeout to 300 ms.
        m_saved = DefaultNetSettings();
        TNetSettings s = m_saved;
        s.ConnectTimeoutMs = 3000;
        s.TotalTimeoutMs = 20000;
        SetDefaultNetSettings(s);

        // The server has to be registered before the connection opens it by its ProgID.
        RegisterLocalAppServer();
        conn.SetServerName(OstrakAppServerProgID);
        conn.Open();
        cds.SetRemoteServer(&conn);
        cds.SetProviderName("DtsPTemporal");

        // With the other addresses gone, a request can only go to the loopback peer unless a case
        // adds more rows.
        pgExec("DELETE FROM GN_WEBSE");
        Servicio("EML", peer.Url("/Pravix/SZWsPravix.svc"));
        pgExec("UPDATE GN_EMPRE SET COD_LANG = 2 WHERE COD_EMPR = 3");

        // The form has no owner, so TearDown frees it. The controls, datasets and translators
        // below are owned by the form and go with it.
        form = TForm::Create<TFrmCliAncestro>(nullptr);
        btn = new TButton(form);
        btn->SetName("BtnAceptar");
        btn->SetCaption("Aceptar");
        btn->SetHint("Guarda los cambios");
        lbl = new TLabel(form);
        lbl->SetName("LblEmpleado");
        lbl->SetCaption("Empleado");
        lblTitulo = new TLabel(form);
        lblTitulo->SetName("LblTitulo");
        // "Nómina" is not in the "texto" section, so this label can only change through the key
        // TITULO. The same holds for lblHijo, which makes the two labels show which translator
        // ran.
        lblTitulo->SetCaption("Nómina");
        lblHijo = new TLabel(form);
        lblHijo->SetName("LblHijo");
        lblHijo->SetCaption("Nómina");
        cdsEmpl = Empleados(form);

        gRntmComps = new TZListComponents;
        runtime = new TZLngDefi(form);
        runtime->SetName(kZLngDefiOstrak);
        // The run-time translator is found through this list and carries no bindings of its own;
        // it accounts for the translations by text.
        gRntmComps->AddItem(runtime);
        // The screen's own translator binds the title to a label key; so
        // does the one of a descendant class, which must stay out of it.
        propio = new TZLngDefi(form);
        propio->SetName("ZLngDefiPantalla");
        TZLngGdControlItem* item = propio->Controles()->Add();
        item->SetControl(lblTitulo);
        item->SetEtiqueta("TITULO");
        // Apart from the label it binds, this translator is set up like propio, so a difference in
        // the outcome comes from its class alone.
        hijo = new TMiLngDefi(form);
        hijo->SetName("ZLngDefiHijo");
        item = hijo->Controles()->Add();
        item->SetControl(lblHijo);
        item->SetEtiqueta("TITULO");
    }
    void TearDown() override
    {
        // Freeing the form also frees the run-time translator listed in gRntmComps; the globals
        // are reset straight after, before the next case builds its own list.
        form->Free();
        ResetCliAncestroGlobals();
        SetDefaultNetSettings(m_saved);
    }

    // Adds a service row for company 1. Without an explicit number the row takes the next value of
    // a counter shared by the whole run, so later calls get higher numbers and the rows keep their
    // order of insertion.
    static void Servicio(const QString& tipo, const QString& url, int con = 0)
    {
        static int next = 1;
        // A null QString becomes SQL NULL, while blanks are stored as a quoted text, so both kinds
        // of missing address can be made. The address is filled in last, so a percent sign in it
        // is not taken for a placeholder.
        pgExec(QStringLiteral(
                   "INSERT INTO GN_WEBSE (COD_EMPR, TIP_SERV, CON_WEBS, WES_URLU) VALUES (1, '%1', %2, "
                   "%3)")
                   .arg(tipo)
                   .arg(con ? con : next++)
                   .arg(url.isNull() ? QStringLiteral("NULL") : "'" + url + "'"));
    }

    // CreateDataSet turns the definitions into fields, so the display label can be set only after
    // it. The label "Nombre" is absent from "texto"; it can become "Name" only through the field
    // name NOM_EMPL.
    static TClientDataSet* Empleados(TComponent* owner)
    {
        auto* data = new TClientDataSet(owner);
        data->SetName("CdsEmpleado");
        data->FieldDefs().Add("COD_EMPL", ftInteger);
        data->FieldDefs().Add("NOM_EMPL", ftString, 40);
        data->CreateDataSet();
        data->FieldByName("NOM_EMPL")->SetDisplayLabel("Nombre");
        auto* source = new TDataSource(owner);
        source->SetName("DsEmpleado");
        source->SetDataSet(data);
        return data;
    }

    // What the start-up may change.
    QStringList Estado() const
    {
        // Six visible texts come first, then the JSON held by the three translators. Comparisons
        // go by position, so a new entry must also be added to the expected list of the first
        // case.
        return {btn->Caption(),       btn->Hint(),        lbl->Caption(),
                lblTitulo->Caption(), lblHijo->Caption(), cdsEmpl->FieldByName("NOM_EMPL")->DisplayLabel(),
                runtime->JsonText(),  propio->JsonText(), hijo->JsonText()};
    }

    // The qint16 argument selects the company overload of InicLanguage; a QString selects the one
    // for a user code. InicLanguage has to come first, since Traducir applies the language it
    // prepared.
    void ArrancarEmpresa(qint16 empresa)
    {
        form->InicLanguage(&cds, empresa, QStringLiteral("NM100"));
        form->Traducir(form);
    }

    // Members are destroyed in reverse order, so cds goes before the connection it points to.
    TNetSettings m_saved;
    TDCOMConnection conn;
    TClientDataSet cds;
    THttpPeer peer;
    TFrmCliAncestro* form = nullptr;
    TButton* btn = nullptr;
    TLabel *lbl = nullptr, *lblTitulo = nullptr, *lblHijo = nullptr;
    TClientDataSet* cdsEmpl = nullptr;
    TZLngDefi *runtime = nullptr, *propio = nullptr;
    TMiLngDefi* hijo = nullptr;
};

// Maps each child element of the request to its text. Comparing whole maps ignores the order of
// the elements but fails on a missing or an extra one. A request without a body element gives an
// empty map.
QMap<QString, QString> Miembros(const TPeerRequest& request)
{
    QMap<QString, QString> m;
    // Keeps the parsed document alive while the loop follows pointers into it.
    const TReceived body = Read(request);
    if (body.Wrapper)
        for (const TSoapNode* c : body.Wrapper->Children())
            m.insert(c->Name(), c->Text());
    return m;
}

TEST_F(IdiomaTest, CompanyLanguageTranslatesTheFormItsDataModulesAndItsOwnTranslatorsOnly)
{
    TDataModule* dm = TDataModule::Create<TDataModule>(nullptr);
    TClientDataSet* cdsModulo = Empleados(dm);

    peer.Answer(200, Especificacion(0, kJson));
    ArrancarEmpresa(3);
    form->Traducir(dm);

    // Traducir ran twice, for the form and for the data module, yet the service was asked once.
    ASSERT_EQ(peer.Requests().size(), 1);
    EXPECT_EQ(Miembros(peer.Requests()[0]),
              (QMap<QString, QString>{{"LangId", "2"}, {"ProgramId", "NM100"}}));
    // lblHijo keeps "Nómina" and its translator has no JSON, while the identical binding in propio
    // gave "Payroll".
    EXPECT_EQ(Estado(), (QStringList{"Accept", "Saves the changes", "Employee", "Payroll", "Nómina", "Name",
                                     kJson, kJson, ""}));
    EXPECT_EQ(cdsModulo->FieldByName("NOM_EMPL")->DisplayLabel(), "Name");
    EXPECT_TRUE(TDialogService::Instance().Shown().isEmpty());
    dm->Free();
}

TEST_F(IdiomaTest, UserLanguageAndTheFirstNonBlankServiceAddress)
{
    // The user code matches without case; the walk skips other service
    // types and blank addresses, and the type matches without case.
    pgExec("UPDATE GN_USUAR SET COD_LANG = 3 WHERE COD_USUA = 'NOMINA'");
    // Of the five rows, the first has another type, the next two are blank and NULL, and the
    // fourth is the peer's. The first and last point to closed ports, so choosing either would
    // leave the peer without a request.
    pgExec("DELETE FROM GN_WEBSE");
    Servicio("M", QStringLiteral("http://127.0.0.1:%1/otro").arg(ClosedPort()));
    Servicio("EML", "   ");
    Servicio("EML", QString());
    Servicio("eml", "  " + peer.Url("/Pravix/SZWsPravix.svc") + "  ");
    Servicio("EML", QStringLiteral("http://127.0.0.1:%1/tarde").arg(ClosedPort()));
    peer.Answer(200, Especificacion(0, kJson));

    form->InicLanguage(&cds, QStringLiteral("nomina"), QStringLiteral("NM200"));
    form->Traducir(form);

    ASSERT_EQ(peer.Requests().size(), 1);
    // The stored address had two blanks on both sides; the exact path shows they were trimmed.
    EXPECT_EQ(peer.Requests()[0].Path, "/Pravix/SZWsPravix.svc");
    EXPECT_EQ(Miembros(peer.Requests()[0]),
              (QMap<QString, QString>{{"LangId", "3"}, {"ProgramId", "NM200"}}));
    EXPECT_EQ(btn->Caption(), "Accept");
    EXPECT_FALSE(cds.Active());
}

TEST_F(IdiomaTest, TheRunTimeTranslatorTranslatesOnce)
{
    // Without a translator of the screen's own, each text is translated once:
    // "Aceptar" gives "Accept", which is not looked up again.
    propio->Free();
    peer.Answer(
        200, Especificacion(0, QStringLiteral(R"({"texto":{"traducciones":[)"
                                              R"({"original":"Aceptar","traducido":"Accept"},)"
                                              R"({"original":"Accept","traducido":"Accepted twice"}]}})")));
    ArrancarEmpresa(3);
    EXPECT_EQ(btn->Caption(), "Accept");
    // With propio gone, nothing binds this label to a key, and the answer has no entry for its
    // text.
    EXPECT_EQ(lblTitulo->Caption(), "Nómina");
}

TEST_F(IdiomaTest, EveryFailureLeavesTheFormAsDesignedAndShowsNothing)
{
    const QStringList designed = Estado();
    struct Case {
        const char* what;
        std::function<void()> prepare;
        qint16 empresa;
        int requests;  // reaching the peer
    };
    auto answer = [this](const TPeerAnswer& a) { return [this, a] { peer.Answer(a); }; };
    // The answer carries a full, valid translation, so only the exit code can keep it from being
    // applied.
    TPeerAnswer exit5;
    exit5.Body = Especificacion(5, kJson);
    TPeerAnswer busy;
    busy.Status = 503;
    busy.Body = "<html>ocupado</html>";
    busy.ContentType = "text/html";
    TPeerAnswer slow;
    slow.Body = Especificacion(0, kJson);
    slow.DelayMs = 3000;
    // The cases run in order and build on the rows left by earlier ones: "language 0" restores the
    // peer's address, and "no company row" sets the language back to 2 for those that follow.
    // Moving one can change what it tests.
    const Case cases[] = {
        {"no address of type EML",
         [this] {
             pgExec("DELETE FROM GN_WEBSE");
             Servicio("M", peer.Url("/Pravix/SZWsPravix.svc"));
         },
         3, 0},
        {"only blank addresses",
         [] {
             pgExec("DELETE FROM GN_WEBSE");
             Servicio("EML", "  ");
             Servicio("EML", QString());
         },
         3, 0},
        {"language 0",
         [this] {
             pgExec("DELETE FROM GN_WEBSE");
             Servicio("EML", peer.Url("/Pravix/SZWsPravix.svc"));
             pgExec("UPDATE GN_EMPRE SET COD_LANG = 0 WHERE COD_EMPR = 3");
         },
         3, 0},
        {"no language", [] { pgExec("UPDATE GN_EMPRE SET COD_LANG = NULL WHERE COD_EMPR = 3"); }, 3, 0},
        {"no company row", [] { pgExec("UPDATE GN_EMPRE SET COD_LANG = 2 WHERE COD_EMPR = 3"); }, 99, 0},
        {"an exit code other than 0", answer(exit5), 3, 1},
        {"a SOAP fault", answer(FaultAnswer(QStringLiteral("Idioma no configurado"))), 3, 1},
        {"an HTTP error", answer(busy), 3, 1},
        {"an unreachable service",
         [] {
             pgExec("DELETE FROM GN_WEBSE");
             Servicio("EML", QStringLiteral("http://127.0.0.1:%1/Pravix").arg(ClosedPort()));
         },
         3, 0},
        {"a slow service",
         [&, this] {
             pgExec("DELETE FROM GN_WEBSE");
             Servicio("EML", peer.Url("/Pravix/SZWsPravix.svc"));
             // The shorter timeout stays in force until TearDown, so this case comes last. The
             // client gives up after 300 ms, well before the answer due at 3000 ms, but the peer
             // has already counted the request.
             TNetSettings s = DefaultNetSettings();
             s.TotalTimeoutMs = 300;
             SetDefaultNetSettings(s);
             peer.Answer(slow);
         },
         3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        // The peer accumulates requests over the whole loop, so each case checks the increase.
        const qsizetype before = peer.Requests().size();
        EXPECT_NO_THROW(ArrancarEmpresa(c.empresa));
        EXPECT_EQ(peer.Requests().size() - before, c.requests);
        EXPECT_EQ(Estado(), designed);
        EXPECT_TRUE(TDialogService::Instance().Shown().isEmpty());
        EXPECT_FALSE(cds.Active());
    }
    peer.Stop();
}

TEST_F(IdiomaTest, ErrorsOfTheQueriesReachTheCaller)
{
    // Without a dataset the call returns quietly in both overloads. The cast is needed to pick the
    // company overload.
    EXPECT_NO_THROW(form->InicLanguage(nullptr, qint16(3), QStringLiteral("NM100")));
    EXPECT_NO_THROW(form->InicLanguage(nullptr, QStringLiteral("ADMIN"), QStringLiteral("NM100")));

    pgExec("ALTER TABLE GN_WEBSE RENAME TO GN_WEBSE_FUERA");
    // Unlike failures of the service, a failed query is thrown to the caller. EXPECT_THROW does
    // not end the test when it fails, so the table still gets its name back on the next line.
    EXPECT_THROW(form->InicLanguage(&cds, qint16(3), QStringLiteral("NM100")), Exception);
    pgExec("ALTER TABLE GN_WEBSE_FUERA RENAME TO GN_WEBSE");

    pgExec("ALTER TABLE GN_USUAR RENAME COLUMN COD_LANG TO COD_IDIO");
    EXPECT_THROW(form->InicLanguage(&cds, QStringLiteral("ADMIN"), QStringLiteral("NM100")), Exception);
    pgExec("ALTER TABLE GN_USUAR RENAME COLUMN COD_IDIO TO COD_LANG");

    // Both errors arise while the address or language is being read, before the service is
    // contacted.
    EXPECT_TRUE(peer.Requests().isEmpty());
    EXPECT_EQ(btn->Caption(), "Aceptar");
}

}  // namespace

#include "test_cliancestro_idioma.moc"
