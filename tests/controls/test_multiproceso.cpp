// The multi-company button on the PostgreSQL fixture: the user's companies
// listed by name, all ticked the first time and the previous choice after
// that; OK keeps the ticked ones with their master data, Cancel keeps what
// was there; failures go to an error box titled "Ostrak"; OnAfterClick runs
// after every choice, shown error or cancel, never after a failed check.
#include <gtest/gtest.h>

#include "controls/MultiProceso.h"
#include "controls/UEmpresas.h"
#include "data/Estructu.h"
#include "data/USDCOMConnection.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/ui/CheckLst.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdControls.h"
#include "support/PgFixture.h"
#include "support/ServerSpy.h"

using namespace ostrak::test;

namespace {

// Tests script the modal form through pulsar and read the outcome from `eventos` and `codigos`.
// The company data lives in the database, so a test that changes a row has to put it back itself.
class MultiProcesoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The local server has to be registered before Open, which reaches it through the ProgID
        // set on the next line.
        RegisterLocalAppServer();
        // The qualified call picks the base class's setter explicitly, whatever SDCOMConnection
        // declares under that name.
        conn.TDispatchConnection::SetServerName(OstrakAppServerProgID);
        conn.Open();
        form = TForm::Create<TForm>(nullptr);
        // Created with the form as owner, so deleting the form in TearDown takes the button with
        // it.
        boton = new TMultiProceso(form);
        boton->SetParent(form);
        boton->SetRemoteServer(&conn);
        boton->SetProviderName("DtsPTemporal");
        boton->SetCodUsua("ADMIN");
        // Both handlers write to the same list as the modal driver, so one comparison checks which
        // steps ran and in what order.
        boton->OnClick = [this](TComponent*) { eventos << "click"; };
        boton->OnAfterClick = [this] { eventos << "after"; };
    }
    // Runs before the members are destroyed, so `conn` still exists while the button that points
    // to it goes away.
    void TearDown() override { delete form; }

    // Runs the button; the driver sees the list as it opened.
    void pulsar(std::function<void(TFrmEmpresas*)> driver)
    {
        // The expectation must be in place before Click, because Click blocks in the modal form
        // and the driver runs inside that call.
        TDialogService::Instance().ExpectModal(
            [this, driver](TForm* f) {
                auto* frm = qobject_cast<TFrmEmpresas*>(f);
                ASSERT_NE(frm, nullptr);
                // The global pointer is valid just while the form is open: it equals the form here
                // and must be null again once Click returns.
                EXPECT_EQ(FrmEmpresas, frm);
                eventos << "form";
                driver(frm);
            },
            "TFrmEmpresas", "^Empresas$");
        boton->Click();
        EXPECT_EQ(FrmEmpresas, nullptr);
    }

    // Puts tick, order and text into one string per row, such as "[x] 3. INDUSTRIAS DEL PACIFICO
    // S.A.", so a single comparison covers all three.
    static QStringList items(TFrmEmpresas* f)
    {
        QStringList l;
        for (int i = 0; i < f->CLBEmpresas->Items()->Count(); ++i)
            l << (f->CLBEmpresas->Checked(i) ? "[x] " : "[ ] ") + f->CLBEmpresas->Items()->Get(i);
        return l;
    }
    QList<int> codigos() const
    {
        QList<int> l;
        for (int i = 0; i < boton->Empresas()->Count(); ++i)
            l << boton->Empresas()->GetItem(i)->CodEmpr();
        return l;
    }
    // The error box of the last failure.
    static TDialogRequest ultimoMensaje()
    {
        const auto shown = TDialogService::Instance().Shown(TDialogKind::Message);
        // Returns an empty request when no box was shown, because calling last() on an empty list
        // is not allowed; the comparison in the test then fails normally.
        return shown.isEmpty() ? TDialogRequest() : shown.last();
    }

    SDCOMConnection conn;
    TForm* form = nullptr;
    TMultiProceso* boton = nullptr;
    QStringList eventos;
};

TEST_F(MultiProcesoTest, ChosenTwiceThenCancelled)
{
    // The order is by name, so the codes come out as 3, 1, 2. With all rows ticked, a row's index
    // in the list is also its index in Empresas().
    pulsar([](TFrmEmpresas* f) {
        EXPECT_EQ(items(f),
                  (QStringList{"[x] 3. INDUSTRIAS DEL PACIFICO S.A.", "[x] 1. OSTRAK DEMOSTRACION S.A.S.",
                               "[x] 2. SERVICIOS ANDINOS LTDA."}));
        f->BtnAceptar->Click();
    });
    EXPECT_EQ(eventos, (QStringList{"click", "form", "after"}));
    ASSERT_EQ(codigos(), (QList<int>{3, 1, 2}));
    // Index 1 is the second name in the list, which happens to carry code 1 as well.
    const TEmpresa* ostrak = boton->Empresas()->GetItem(1);
    EXPECT_EQ(ostrak->NomEmpr(), "OSTRAK DEMOSTRACION S.A.S.");
    EXPECT_EQ(ostrak->DirEmpr(), "CALLE 100 # 8A-55 BOGOTA");
    EXPECT_EQ(double(ostrak->NitEmpr()), 900123456.0);
    EXPECT_EQ(ostrak->IniEmpr(), "OST");
    EXPECT_EQ(ostrak->RifEmpr(), "J-0001");
    EXPECT_EQ(ostrak->NumSegu(), "SS-1001");
    EXPECT_EQ(ostrak->NumInce(), "IN-01");
    EXPECT_EQ(ostrak->PaiEmpr(), 1);
    EXPECT_EQ(ostrak->TipEmpr(), "PR");
    const TEmpresa* pacifico = boton->Empresas()->GetItem(0);
    EXPECT_EQ(pacifico->PaiEmpr(), 2);
    EXPECT_EQ(pacifico->RifEmpr(), "");  // null column: left as it was
    EXPECT_EQ(pacifico->TipEmpr(), "PU");

    // Second time: the previous choice ticked; one unticked.
    eventos.clear();
    pulsar([](TFrmEmpresas* f) {
        EXPECT_EQ(f->CLBEmpresas->CheckedCount(), 3);
        // The argument is a row index, not a company code. Row 1 holds company 1, so 3 and 2
        // remain.
        f->CLBEmpresas->SetChecked(1, false);
        f->BtnAceptar->Click();
    });
    EXPECT_EQ(codigos(), (QList<int>{3, 2}));
    EXPECT_TRUE(boton->ExisteEmpresa(2));
    EXPECT_FALSE(boton->ExisteEmpresa(1));

    // Third time: opens on the two; ticking all and cancelling keeps them.
    eventos.clear();
    pulsar([](TFrmEmpresas* f) {
        EXPECT_EQ(items(f),
                  (QStringList{"[x] 3. INDUSTRIAS DEL PACIFICO S.A.", "[ ] 1. OSTRAK DEMOSTRACION S.A.S.",
                               "[x] 2. SERVICIOS ANDINOS LTDA."}));
        // All three are ticked in the form, yet the button must still hold two afterwards: ticks
        // reach it through OK alone.
        f->BtnSeleccionar->Click();
        EXPECT_EQ(f->CLBEmpresas->CheckedCount(), 3);
        f->BtnCancelar->Click();
    });
    EXPECT_EQ(eventos, (QStringList{"click", "form", "after"}));
    EXPECT_EQ(codigos(), (QList<int>{3, 2}));

    // Closing the window is a cancel too.
    pulsar([](TFrmEmpresas* f) { f->Close(); });
    EXPECT_EQ(codigos(), (QList<int>{3, 2}));
}

TEST_F(MultiProcesoTest, ClearAllThenOkEmptiesAndNullNitStaysZero)
{
    // The conflict clause lets the insert run again on a database that already has these rows.
    pgExec(
        "INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR) VALUES ('NOMINA', 1), ('NOMINA', 2) ON CONFLICT DO "
        "NOTHING");
    // Company 2 loses its tax number for this test, to show that a null column reads as 0 rather
    // than failing.
    pgExec("UPDATE GN_EMPRE SET NIT_EMPR = NULL WHERE COD_EMPR = 2");
    boton->SetCodUsua("NOMINA");
    pulsar([](TFrmEmpresas* f) {
        EXPECT_EQ(f->CLBEmpresas->Items()->Count(), 2);
        f->BtnLimpiar->Click();
        EXPECT_EQ(f->CLBEmpresas->CheckedCount(), 0);
        // Ticks everything again after the clear, so OK returns both companies.
        f->BtnSeleccionar->Click();
        f->BtnAceptar->Click();
    });
    ASSERT_EQ(codigos(), (QList<int>{1, 2}));
    EXPECT_EQ(double(boton->Empresas()->GetItem(1)->NitEmpr()), 0.0);
    EXPECT_EQ(boton->Empresas()->GetItem(1)->NumInce(), "");

    pulsar([](TFrmEmpresas* f) {
        f->BtnLimpiar->Click();
        f->BtnAceptar->Click();
    });
    // An OK with nothing ticked is a real choice and empties the list, unlike Cancel, which would
    // have kept the two.
    EXPECT_EQ(boton->Empresas()->Count(), 0);
    // Puts the number back, since nothing in the fixture undoes the change.
    pgExec("UPDATE GN_EMPRE SET NIT_EMPR = 800654321 WHERE COD_EMPR = 2");
}

TEST_F(MultiProcesoTest, UserCodeTravelsAsAQuotedText)
{
    // The doubled quote is SQL's way of writing one quote, so the stored code is O'NEIL, the same
    // text the button gets below.
    pgExec("INSERT INTO GN_USUAR (COD_USUA, NOM_USUA) VALUES ('O''NEIL', 'USUARIO CON COMILLA')");
    pgExec("INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR) VALUES ('O''NEIL', 2)");
    boton->SetCodUsua("O'NEIL");
    pulsar([](TFrmEmpresas* f) {
        EXPECT_EQ(items(f), QStringList{"[x] 2. SERVICIOS ANDINOS LTDA."});
        f->BtnAceptar->Click();
    });
    EXPECT_EQ(codigos(), QList<int>{2});

    // A code made to widen the condition is only an unknown user.
    boton->SetCodUsua("X' OR '1'='1");
    // If the quote in the code ended the SQL text, the condition would hold for other users' rows
    // and the form would open instead of this box.
    TDialogService::Instance().ExpectMessage(mrOk, "^Usuario No Tiene Permisos para alguna Empresa$",
                                             "^Ostrak$");
    boton->Click();
    EXPECT_EQ(ultimoMensaje().Text, "Usuario No Tiene Permisos para alguna Empresa");
    // Still the choice made as O'NEIL, because a failed click leaves the list alone.
    EXPECT_EQ(codigos(), QList<int>{2});
}

TEST_F(MultiProcesoTest, FailuresGoToAnErrorBoxAndAfterClickStillRuns)
{
    // The button keeps this very object, not a copy, as the pointer comparison shows. Code 7 is
    // not among the companies listed in these tests, so finding it later proves that the list was
    // left untouched.
    auto* previas = new TEmpresas;
    previas->Add()->SetCodEmpr(7);
    boton->SetEmpresas(previas);
    EXPECT_EQ(boton->Empresas(), previas);

    // The first text is anchored and must match in full; the second just has to contain the
    // provider's name somewhere in the message.
    const struct {
        const char* usuario;
        const char* proveedor;
        const char* texto;  // pattern of the box's text
    } casos[] = {
        {"SINEMPR", "DtsPTemporal", "^Usuario No Tiene Permisos para alguna Empresa$"},
        {"ADMIN", "DtsPNoExiste", "DtsPNoExiste"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.usuario);
        eventos.clear();
        boton->SetCodUsua(c.usuario);
        boton->SetProviderName(c.proveedor);
        TDialogService::Instance().ExpectMessage(mrOk, c.texto, "^Ostrak$");
        boton->Click();
        // No "form" entry: both failures happen before the selection form is created, but the
        // after-click event still runs.
        EXPECT_EQ(eventos, (QStringList{"click", "after"}));
        EXPECT_EQ(ultimoMensaje().DlgType, mtError);
        EXPECT_EQ(codigos(), QList<int>{7});
        EXPECT_EQ(FrmEmpresas, nullptr);
    }
}

TEST_F(MultiProcesoTest, MissingConnectionOrUserStopsBeforeAnyForm)
{
    // Each row breaks one precondition and satisfies the other, so the message identifies the
    // check that failed.
    const struct {
        bool servidor;
        const char* usuario;
        const char* mensaje;
    } casos[] = {
        {false, "ADMIN", "Valor de la Propiedad \"Servidor Remoto\" No Válido"},
        {true, "", "Valor de la Propiedad \"Usuario\" No Válido"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.mensaje);
        eventos.clear();
        boton->SetRemoteServer(c.servidor ? &conn : nullptr);
        boton->SetCodUsua(c.usuario);
        try {
            boton->Click();
            // Reached when Click throws nothing; without it a missing check would pass unnoticed
            // here.
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            // The expected texts contain accented letters, so the bytes have to be decoded as
            // UTF-8 before comparing.
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.mensaje));
        }
        // OnClick runs ahead of the checks, and the exception leaves Click before the after-click
        // event.
        EXPECT_EQ(eventos, QStringList{"click"});
    }
    // The glyph and the host's own company class stay apart.
    EXPECT_EQ(boton->Glyph()->Width(), 16);
    // A different class with the same short name, so the qualification matters: its items have a
    // plain Codigo member, where the button's items use SetCodEmpr.
    Estructu::TEmpresas anfitrion(nullptr);
    anfitrion.Add()->Codigo = 1;
    EXPECT_EQ(anfitrion.Count(), 1);
}

}  // namespace
