// Lookup validation of a typed code against the database through the local
// application server: accepted codes fill the lookup value, refused ones show
// the message and end empty (or keep the old value), and the statement never
// grows from one check to the next.
#include <gtest/gtest.h>

#include <memory>

#include "data/USClientDataSet.h"
#include "data/ZPField.h"
#include "platform/appserver/MConnect.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "support/PgFixture.h"
#include "support/QtPrinters.h"

using namespace ostrak::test;

namespace {

// Builds a fresh form, dataset and lookup for each test, with the counters back at zero. The
// lookup is configured here but not installed: a test calls Instalar_Validacion or
// Conectar_Eventos itself, after any change to the settings that it needs.
class ZPFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const PgConnInfo& info = pgInfo();
        TAppServerSettings settings;
        settings.Server = info.host;
        settings.Port = info.port;
        settings.Database = info.database;
        settings.UserName = info.user;
        // The connection below finds its server by name, so the providers and the server are
        // registered before it opens.
        RegisterServerProviders();
        RegisterOstrakAppServer(settings);
        conn.SetServerName(OstrakAppServerProgID);
        conn.Open();
        form = TForm::Create<TForm>(nullptr);
        // The dataset and the lookup are created with the form as owner, and TearDown deletes just
        // the form. The connection is a fixture member, destroyed after TearDown, so it outlives
        // the components that point to it.
        cds = new SClientDataSet(form);
        cds->SetName("CdsContr");
        cds->SetRemoteServer(&conn);
        cds->SetProviderName("DtsPTemporal");
        // The fixed order gives the tests the same current row on each run; their edits go to that
        // row.
        cds->SetCommandText("SELECT COD_EMPR, COD_EMPL, NRO_CONT, COD_CARG FROM NM_CONTR ORDER BY COD_EMPL");
        cds->Open();
        lupa = new TZPField(form);
        lupa->SetName("ZpCargo");
        lupa->SetServidor(&conn);
        lupa->SetDataSet(cds);
        lupa->DataBaseName = "OSTRAK";
        lupa->SQL = QStringList{"SELECT COD_CARG, NOM_CARG", "FROM NM_CARGO", "WHERE COD_EMPR = 1"};
        lupa->Variables = QStringList{"COD_CARG"};
        lupa->Destino = QStringList{"COD_CARG"};
        lupa->LookUpField = "NOM_CARG";
        lupa->Validate = true;
        campo = cds->FieldByName("COD_CARG");
        // Stands for the screen's own handler. It is set before the lookup is installed, so the
        // count shows whether installing keeps it and how often it runs.
        campo->OnChange = [this](TField*) { ++cambios; };
    }
    void TearDown() override { delete form; }

    // Types a value as a user would. Assigning it runs the installed check inside SetAsString, and
    // a refusal comes out as EAbort, which is counted here. Other exceptions pass through to the
    // test, which the unknown tag case relies on.
    void escribe(const QString& v)
    {
        cds->Edit();
        try {
            campo->SetAsString(v);
        } catch (const EAbort&) {
            abortos++;
        }
    }

    TDCOMConnection conn;
    TForm* form = nullptr;
    SClientDataSet* cds = nullptr;
    TZPField* lupa = nullptr;
    TField* campo = nullptr;
    int cambios = 0;
    int abortos = 0;
};

TEST_F(ZPFieldTest, AcceptsRefusesAndNeverGrowsTheStatement)
{
    Instalar_Validacion();
    // The tag is the link between field and lookup: it holds the number under which the component
    // is registered, and 1 is the first.
    ASSERT_EQ(campo->Tag(), 1);
    EXPECT_EQ(ComponenteRegistrado(1), lupa);

    escribe("AUX");
    EXPECT_EQ(lupa->LookUpValue, "AUXILIAR ADMINISTRATIVO");
    EXPECT_EQ(campo->AsString(), "AUX");
    EXPECT_EQ(cambios, 1);

    // The message appears during the write, so it has to be announced beforehand. The text is a
    // pattern, which is why the brackets are escaped.
    TDialogService::Instance().ExpectMessage(mrOk, " Valor para campo \\[COD_CARG\\] no valido ");
    // Pasted into the statement between quotes, this text would turn the condition into one that
    // matches rows. Its refusal shows that it is compared as a single value through :PZP_VALOR.
    escribe("XYZ' OR '1'='1");
    EXPECT_EQ(abortos, 1);
    EXPECT_TRUE(campo->IsNull());

    // From here a refusal keeps the previous value: GER is accepted first, so that NOPE has
    // something to leave in place.
    lupa->AbortOnError = true;
    escribe("GER");
    TDialogService::Instance().ExpectMessage(mrOk, " Valor para campo \\[COD_CARG\\] no valido ");
    escribe("NOPE");
    EXPECT_EQ(campo->AsString(), "GER");
    // After accepted and refused checks alike, SQL still has its three original lines. The
    // statement to run is built apart from it, with the new condition put right after WHERE and
    // the original one following the AND.
    EXPECT_EQ(lupa->SQL, (QStringList{"SELECT COD_CARG, NOM_CARG", "FROM NM_CARGO", "WHERE COD_EMPR = 1"}));
    EXPECT_EQ(lupa->SentenciaConsulta(),
              "SELECT COD_CARG, NOM_CARG\nFROM NM_CARGO\nWHERE COD_CARG = :PZP_VALOR AND  COD_EMPR = 1");

    // Clearing runs no query and empties the lookup value.
    cds->Edit();
    campo->Clear();
    EXPECT_TRUE(lupa->LookUpValue.isEmpty());
}

TEST_F(ZPFieldTest, InstallingTwiceKeepsTheScreensHandlers)
{
    Instalar_Validacion();
    // Setting the tag back to 0 makes the field look unconnected before the second installation.
    // One write must still count one change and fill the lookup value, so the handler is neither
    // lost nor run twice.
    campo->SetTag(0);
    TZPField::Conectar_Eventos();
    escribe("ANA");
    EXPECT_EQ(cambios, 1);
    EXPECT_EQ(lupa->LookUpValue, "ANALISTA DE NOMINA");
    // Tag 1000 + number: the screen filled the field itself; no lookup.
    campo->SetTag(1001);
    escribe("NADA");
    EXPECT_EQ(campo->AsString(), "NADA");
    EXPECT_EQ(cambios, 2);
    // This test has a single lookup, so 7 leads to no component. The write then fails with
    // EDatabaseError, which escribe does not catch.
    campo->SetTag(7);
    EXPECT_THROW(escribe("GER"), EDatabaseError);
}

TEST_F(ZPFieldTest, SettingsAreChecked)
{
    TDialogService::Instance().ExpectMessage(mrOk,
                                             "caracter \\[\\.\\] no valido en propiedad \\[AliasName\\]");
    lupa->AliasField = "C.X";
    EXPECT_FALSE(lupa->Validar_Parametros());
    // Cleared so that the next failure can come only from Destino, whose names are looked up in
    // the dataset.
    lupa->AliasField.clear();
    TDialogService::Instance().ExpectMessage(
        mrOk, "el campo \\[NO_HAY\\] no fue encontrado en query \\[CdsContr\\]");
    lupa->Destino = QStringList{"NO_HAY"};
    EXPECT_FALSE(lupa->Validar_Parametros());
    lupa->Destino = QStringList{"COD_CARG"};
    EXPECT_TRUE(lupa->Validar_Parametros());
}

TEST_F(ZPFieldTest, ThirtyInstallInCreationOrderAndTheThirtyFirstIsRefused)
{
    QList<TZPField*> extra;
    // Together with the fixture's lookup these make 31, one more than the limit of 30.
    for (int i = 0; i < 30; ++i) {
        auto* c = new TZPField(form);
        c->SetName(QStringLiteral("ZpExtra%1").arg(i));
        c->SetDataSet(cds);
        c->DataBaseName = "OSTRAK";
        c->SQL = lupa->SQL;
        c->Variables = QStringList{"COD_EMPL"};
        c->Destino = QStringList{"COD_EMPL"};
        c->Validate = true;
        extra << c;
    }
    TDialogService::Instance().ExpectMessage(
        mrOk, QStringLiteral(
                  " Error se ha superado el máximo número \r de componentes lupa por aplicación \\[30\\]"));
    TZPField::Conectar_Eventos();
    // Going over the limit does more than show a message: it also ends the application. The
    // lookups numbered before that stay registered.
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(ComponenteRegistrado(1), lupa);
    // The fixture's lookup was created first and holds number 1, so extra 0 has number 2 and extra
    // 28 has number 30. Extra 29 is the refused one and is not looked up.
    for (int i = 0; i < 29; ++i)
        EXPECT_EQ(ComponenteRegistrado(i + 2), extra[i]);
}

// A check validates the first destination field and hands over LookUpValue;
// the other destination fields are the lookup list's business and stay as
// they are.
TEST_F(ZPFieldTest, ACheckWritesOnlyTheValidatedField)
{
    // The second entry sets COD_EMPR against NRO_CONT, so a check that filled all the destinations
    // would write to NRO_CONT. Its value is read before the write for comparison.
    lupa->Variables = QStringList{"COD_CARG", "COD_EMPR"};
    lupa->Destino = QStringList{"COD_CARG", "NRO_CONT"};
    Instalar_Validacion();
    const QString contrato = cds->FieldByName("NRO_CONT")->AsString();
    escribe("GER");
    EXPECT_EQ(campo->AsString(), "GER");
    EXPECT_EQ(lupa->LookUpValue, "GERENTE GENERAL");
    EXPECT_EQ(cds->FieldByName("NRO_CONT")->AsString(), contrato);
    EXPECT_EQ(cds->FieldByName("COD_EMPR")->AsString(), "1");
}

// A refused value with AbortOnError false is cleared first, and clearing is a
// check of its own: the lookup value empties and the screen's handlers run.
// With AbortOnError true nothing of that happens.
TEST_F(ZPFieldTest, ARefusedValueIsClearedThroughTheClearingCheck)
{
    struct Case {
        bool abortar;
        const char* queda;
        const char* lookUpValue;
        // Runs of the screen's handler over both writes. Without AbortOnError it is 2, one for AUX
        // and one for the clearing; with it, just the 1 for AUX. The refused NOPE itself never
        // reaches the handler.
        int cambios;
    };
    const Case cases[] = {
        {false, "", "", 2},
        {true, "AUX", "AUXILIAR ADMINISTRATIVO", 1},
    };
    Instalar_Validacion();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.abortar ? "AbortOnError" : "no AbortOnError");
        lupa->AbortOnError = c.abortar;
        cambios = 0;
        escribe("AUX");
        ASSERT_EQ(lupa->LookUpValue, "AUXILIAR ADMINISTRATIVO");
        TDialogService::Instance().ExpectMessage(mrOk, " Valor para campo \\[COD_CARG\\] no valido ");
        escribe("NOPE");
        EXPECT_EQ(campo->AsString(), QString::fromUtf8(c.queda));
        EXPECT_EQ(lupa->LookUpValue, QString::fromUtf8(c.lookUpValue));
        EXPECT_EQ(cambios, c.cambios);
        // Drops the edit, so the next case starts again from the stored row.
        cds->Cancel();
    }
}

// What LookUpValue receives from the matching row.
TEST_F(ZPFieldTest, LookUpValueFromTheNamedColumn)
{
    struct Case {
        const char* lookUpField;
        const char* esperado;
        const char* mensaje;  // empty: none
    };
    // Blanks around the column name are ignored, and an empty name empties the lookup value
    // without a message. A column that the query lacks gives a message and leaves the lookup value
    // alone, yet the typed code is still accepted.
    const Case cases[] = {
        {"NOM_CARG", "GERENTE GENERAL", ""},
        {" NOM_CARG ", "GERENTE GENERAL", ""},
        {"", "", ""},
        {"NO_EXISTE", "previo",
         " Error de parametrización de componente \\[ZpCargo\\] campo LookUpField \\[NO_EXISTE\\] no "
         "encontrado en query de consulta "},
    };
    Instalar_Validacion();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lookUpField);
        lupa->LookUpField = QString::fromUtf8(c.lookUpField);
        // A known earlier value tells a lookup value that was emptied from one that was not
        // touched.
        lupa->LookUpValue = "previo";
        cambios = 0;
        if (*c.mensaje)
            TDialogService::Instance().ExpectMessage(mrOk, QString::fromUtf8(c.mensaje));
        escribe("GER");
        // The counter is not reset between cases, so it must stay at zero through the whole loop.
        EXPECT_EQ(abortos, 0);
        EXPECT_EQ(campo->AsString(), "GER");
        EXPECT_EQ(lupa->LookUpValue, QString::fromUtf8(c.esperado));
        EXPECT_EQ(cambios, 1);
        cds->Cancel();
    }
}

// Statement shapes and value kinds: a statement without WHERE, a qualified
// column, a numeric and a date destination field.
TEST_F(ZPFieldTest, StatementShapesAndValueKinds)
{
    struct Case {
        QStringList sql;
        const char* alias;
        const char* variable;
        const char* destino;
        const char* lookUpField;
        const char* valor;
        bool aceptado;
        const char* lookUpValue;
        // Last line of the built statement. Without a WHERE the condition is added as a line of
        // its own; a statement written on one line is compared whole.
        const char* ultimaLinea;
    };
    // Accepted and refused values come in pairs for each shape. The original condition must keep
    // its effect: ANA under COD_EMPR 2 gives ANALISTA CONTABLE, not the ANALISTA DE NOMINA found
    // under 1, and GER, valid under 1, is refused under 2. The alias qualifies the added column,
    // and blanks around the variable name are dropped.
    const Case cases[] = {
        {{"SELECT COD_CARG, NOM_CARG", "FROM NM_CARGO"},
         "",
         "COD_CARG",
         "COD_CARG",
         "NOM_CARG",
         "ANA",
         true,
         "ANALISTA DE NOMINA",
         "WHERE COD_CARG = :PZP_VALOR"},
        {{"SELECT COD_CARG, NOM_CARG", "FROM NM_CARGO"},
         "",
         "COD_CARG",
         "COD_CARG",
         "NOM_CARG",
         "NADA",
         false,
         "",
         "WHERE COD_CARG = :PZP_VALOR"},
        {{"SELECT K.COD_CARG, K.NOM_CARG FROM NM_CARGO K WHERE K.COD_EMPR = 2"},
         "K",
         " COD_CARG ",
         "COD_CARG",
         "NOM_CARG",
         "ANA",
         true,
         "ANALISTA CONTABLE",
         "SELECT K.COD_CARG, K.NOM_CARG FROM NM_CARGO K WHERE K.COD_CARG = :PZP_VALOR AND  K.COD_EMPR = 2"},
        {{"SELECT K.COD_CARG, K.NOM_CARG FROM NM_CARGO K WHERE K.COD_EMPR = 2"},
         "K",
         "COD_CARG",
         "COD_CARG",
         "NOM_CARG",
         "GER",
         false,
         "",
         "SELECT K.COD_CARG, K.NOM_CARG FROM NM_CARGO K WHERE K.COD_CARG = :PZP_VALOR AND  K.COD_EMPR = 2"},
        {{"SELECT COD_EMPL, NOM_EMPL", "FROM BI_EMPLE", "WHERE COD_EMPR = 1"},
         "",
         "COD_EMPL",
         "COD_EMPL",
         "NOM_EMPL",
         "1002",
         true,
         "CARLOS",
         "WHERE COD_EMPL = :PZP_VALOR AND  COD_EMPR = 1"},
        {{"SELECT COD_EMPL, NOM_EMPL", "FROM BI_EMPLE", "WHERE COD_EMPR = 1"},
         "",
         "COD_EMPL",
         "COD_EMPL",
         "NOM_EMPL",
         "2001",
         false,
         "",
         "WHERE COD_EMPL = :PZP_VALOR AND  COD_EMPR = 1"},
        {{"SELECT FEC_INGR, COD_CARG FROM NM_CONTR"},
         "",
         "FEC_INGR",
         "FEC_INGR",
         "COD_CARG",
         "15/06/2018",
         true,
         "ANA",
         "WHERE FEC_INGR = :PZP_VALOR"},
        {{"SELECT FEC_INGR, COD_CARG FROM NM_CONTR"},
         "",
         "FEC_INGR",
         "FEC_INGR",
         "COD_CARG",
         "16/06/2018",
         false,
         "",
         "WHERE FEC_INGR = :PZP_VALOR"},
    };
    // Switches off the fixture's lookup, leaving the checks to the one that each case creates.
    lupa->Validate = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 = %2")
                         .arg(QString::fromUtf8(c.destino), QString::fromUtf8(c.valor))
                         .toStdString());
        // A form per case, freed at the end of the pass, gives each case a new dataset and lookup.
        std::unique_ptr<TForm> f(TForm::Create<TForm>(nullptr));
        auto* datos = new SClientDataSet(f.get());
        datos->SetName("CdsCaso");
        datos->SetRemoteServer(&conn);
        datos->SetProviderName("DtsPTemporal");
        datos->SetCommandText(
            "SELECT COD_EMPR, COD_EMPL, NRO_CONT, FEC_INGR, COD_CARG FROM NM_CONTR ORDER BY COD_EMPL");
        datos->Open();
        auto* l = new TZPField(f.get());
        l->SetName("ZpCaso");
        l->SetServidor(&conn);
        l->SetDataSet(datos);
        l->DataBaseName = "OSTRAK";
        l->SQL = c.sql;
        l->AliasField = QString::fromUtf8(c.alias);
        l->Variables = QStringList{QString::fromUtf8(c.variable)};
        l->Destino = QStringList{QString::fromUtf8(c.destino)};
        l->LookUpField = QString::fromUtf8(c.lookUpField);
        l->Validate = true;
        // Called once the lookup is fully configured and before the write that it has to check.
        Instalar_Validacion();
        TField* destino = datos->FieldByName(QString::fromUtf8(c.destino));
        // Only printed if the final comparison fails, to show what the field held before.
        const QString antes = destino->AsString();
        EXPECT_EQ(l->SentenciaConsulta().split(QLatin1Char('\n')).last(), QString::fromUtf8(c.ultimaLinea));
        if (!c.aceptado)
            TDialogService::Instance().ExpectMessage(
                mrOk,
                QStringLiteral(" Valor para campo \\[%1\\] no valido ").arg(QString::fromUtf8(c.destino)));
        datos->Edit();
        // A local flag, because escribe works on the fixture's field and not on this dataset.
        bool abortado = false;
        try {
            destino->SetAsString(QString::fromUtf8(c.valor));
        } catch (const EAbort&) {
            abortado = true;
        }
        EXPECT_EQ(abortado, !c.aceptado);
        EXPECT_EQ(l->LookUpValue, QString::fromUtf8(c.lookUpValue));
        // AbortOnError is left unset here, so a refused value ends empty instead of going back to
        // the earlier one. Accepted numbers and dates must read back exactly as typed.
        EXPECT_EQ(destino->AsString(), c.aceptado ? QString::fromUtf8(c.valor) : QString())
            << antes.toStdString();
        EXPECT_EQ(l->SQL, c.sql);
    }
}

}  // namespace
