// Report datasets read through the local application server's ad-hoc
// provider: the default-connection stack, the SQL and parameters handed to the
// client dataset, the streamed Active, the field list, and the registrations
// with the designer and the script engine.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDate>
#include <QPointer>

#include "controls/UVtFrxDBComponents.h"
#include "controls/UVtFrxDBComponentsEditor.h"
#include "controls/UVtFrxDBComponentsRTTI.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "support/PgFixture.h"
#include "support/ServerSpy.h"

using namespace ostrak::test;

namespace {

// Each test starts from a table of four known rows, a form and one named connection. The form owns
// what the tests create on it, so freeing the form also takes the default-connection containers
// off their global stack before the next test.
class VtFrxDataSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registered before a connection is made, because connections find the server by its
        // ProgID.
        RegisterLocalAppServer();
        // TearDown leaves the table in place, so the one from the test before is dropped here.
        pgExec("DROP TABLE IF EXISTS T_VTFRX");
        pgExec(
            "CREATE TABLE T_VTFRX (ID integer PRIMARY KEY, NAME varchar(40) NOT NULL, FECHA date NOT NULL)");
        // One row a month with rising IDs, so a date filter and an ID filter each cut off a
        // predictable end of the list.
        pgExec(
            "INSERT INTO T_VTFRX VALUES (1, 'Ana', '2024-01-10'), (2, 'Bruno', '2024-02-15'), "
            "(3, 'Carla', '2024-03-20'), (4, 'Diego', '2024-04-25')");
        form = TForm::Create<TForm>(nullptr);
        conn = NewConnection("ConServidor");
    }
    void TearDown() override { form->Free(); }

    // The connection belongs to the form, so callers do not free it. Its name matters: the
    // property editor shows it as the value.
    TDCOMConnection* NewConnection(const QString& name)
    {
        auto* c = new TDCOMConnection(form);
        c->SetName(name);
        c->SetServerName(OstrakAppServerProgID);
        return c;
    }

    // A report listing NAME of the dataset, one memo per row.
    TfrxReport* NewReport(TVtFrxDataSet*& ds)
    {
        auto* report = new TfrxReport(form);
        report->SetName("Reporte");
        // The dataset goes back through the reference but belongs to the report, and dies with it.
        ds = new TVtFrxDataSet(report);
        ds->SetName("Qry");
        auto* page = new TfrxReportPage(report);
        auto* band = new TfrxMasterData(page);
        // The band finds its dataset by name, so this must match the SetName above, as must the
        // prefix in the memo's expression.
        band->SetDataSetName("Qry");
        band->SetHeight(20);
        auto* memo = new TfrxMemoView(band);
        memo->SetBounds(0, 0, 200, 18);
        memo->SetText("[Qry.\"NAME\"]");
        return report;
    }

    // Joins the texts of the prepared pages in page order, so a test can compare rows without
    // caring about page breaks.
    static QStringList Printed(TfrxReport* report)
    {
        QStringList texts;
        for (const TfrxPreparedPage& p : report->PreparedPages())
            texts += p.Texts();
        return texts;
    }

    // The form is freed in TearDown; conn is owned by it and must not be freed on its own account
    // there.
    TForm* form;
    TDCOMConnection* conn;
};

TEST_F(VtFrxDataSetTest, DefaultConnectionsFormAStack)
{
    // The container pointer is global. One left over from another test would make the expectations
    // below meaningless, so the test stops here.
    ASSERT_EQ(VtFrxDBComponents, nullptr);
    TVtFrxDataSet early;
    EXPECT_EQ(early.DataBase(), nullptr);
    EXPECT_EQ(early.Query()->ProviderName(), "DtsPTemporal");

    auto* a = new TVtFrxDBComponents(form);
    EXPECT_EQ(VtFrxDBComponents, a);
    EXPECT_EQ(a->DefaultDatabase(), nullptr);
    a->SetDefaultDatabase(conn);
    // A new default is not pushed into existing datasets. One without a connection picks it up
    // when the report starts, and its client dataset follows.
    EXPECT_EQ(early.DataBase(), nullptr);
    early.BeforeStartReport();
    EXPECT_EQ(early.DataBase(), conn);
    EXPECT_EQ(early.Query()->RemoteServer(), conn);

    TDCOMConnection* connB = NewConnection("ConOtra");
    auto* b = new TVtFrxDBComponents(form);
    b->SetDefaultDatabase(connB);
    EXPECT_EQ(VtFrxDBComponents, b);
    // Created while b is the newest container, so it takes b's connection at once.
    TVtFrxDataSet late;
    EXPECT_EQ(late.DataBase(), connB);
    // A dataset with its own connection keeps it at report start.
    early.BeforeStartReport();
    EXPECT_EQ(early.DataBase(), conn);

    // The stack is now a, b, c. Freeing b from the middle must also unlink it, or freeing c would
    // bring back a container that is gone.
    auto* c = new TVtFrxDBComponents(form);
    EXPECT_EQ(VtFrxDBComponents, c);
    b->Free();  // not the newest: the current one stays
    EXPECT_EQ(VtFrxDBComponents, c);
    c->Free();  // the newest: the one before b comes back
    EXPECT_EQ(VtFrxDBComponents, a);

    // The assigned connection goes: the dataset falls back to the default.
    TDCOMConnection* connC = NewConnection("ConTercera");
    late.SetDataBase(connC);
    EXPECT_EQ(late.DataBase(), connC);
    connC->Free();
    // The fallback is the default of the moment, conn from a, and not connB, which this dataset
    // had when it was created.
    EXPECT_EQ(late.DataBase(), conn);
    EXPECT_EQ(late.Query()->RemoteServer(), conn);

    a->Free();
    EXPECT_EQ(VtFrxDBComponents, nullptr);
    TVtFrxDataSet none;
    EXPECT_EQ(none.DataBase(), nullptr);
}

TEST_F(VtFrxDataSetTest, DesignCreateTakesTheReportsFirstConnection)
{
    auto* report = new TfrxReport(form);
    auto* ds = new TVtFrxDataSet(report);
    // With no connection in the report and no default container there is nothing to take, and that
    // is no error.
    ds->DesignCreate(report, 0);
    EXPECT_EQ(ds->DataBase(), nullptr);
    auto* own = new TDCOMConnection(report);
    own->SetName("ConReporte");
    // A second connection, there to show that the first one is taken.
    new TDCOMConnection(report);
    ds->DesignCreate(report, 0);
    EXPECT_EQ(ds->DataBase(), own);
}

TEST_F(VtFrxDataSetTest, SqlGoesToTheClientDataSetWhoseParamsFollow)
{
    TVtFrxDataSet ds;
    // The parameters are derived from the text, in the order they appear in it: DESDE, then
    // NOMBRE. No connection is needed for that.
    ds.SetSQL({"SELECT ID FROM T_VTFRX", "WHERE ID > :DESDE AND NAME <> :NOMBRE"});
    EXPECT_EQ(ds.SQL(), (QStringList{"SELECT ID FROM T_VTFRX", "WHERE ID > :DESDE AND NAME <> :NOMBRE"}));
    EXPECT_EQ(ds.Query()->SQL()->Count(), 2);
    EXPECT_TRUE(ds.Query()->CommandText().contains("NAME <> :NOMBRE"));
    ASSERT_EQ(ds.Query()->Params().Count(), 2);
    EXPECT_EQ(ds.Query()->Params().Items(1)->Name(), "NOMBRE");
    ASSERT_EQ(ds.Params().Count(), 2);
    // Setting a type by hand shows that a change of SQL keeps the items whose names are still used
    // and drops the others, instead of rebuilding the list from nothing.
    ds.Params().Items(0).DataType = ftInteger;
    ds.SetSQL({"SELECT ID FROM T_VTFRX WHERE ID > :DESDE"});
    ASSERT_EQ(ds.Params().Count(), 1);
    EXPECT_EQ(ds.Params().Items(0).DataType, ftInteger);
    EXPECT_EQ(ds.Query()->Params().Count(), 1);
}

TEST_F(VtFrxDataSetTest, ParametersReachTheServerDatesAsDatesOthersAsText)
{
    auto* comps = new TVtFrxDBComponents(form);
    comps->SetDefaultDatabase(conn);
    TVtFrxDataSet* ds;
    TfrxReport* report = NewReport(ds);
    report->Variables().AddVariable("Filtros", "Excluido", "Carla");
    // TOPE travels as text, so the SQL casts it before comparing it with the integer column. FECHA
    // needs no cast because dates keep their type.
    ds->SetSQL(
        {"SELECT NAME FROM T_VTFRX WHERE FECHA >= :DESDE AND NAME <> :NOMBRE AND ID < CAST(:TOPE AS integer)",
         "ORDER BY ID"});
    TfrxParamItem* desde = ds->Params().Find("DESDE");
    desde->DataType = ftDate;
    desde->Value = QDate(2024, 2, 1);
    TfrxParamItem* nombre = ds->Params().Find("NOMBRE");
    nombre->DataType = ftString;
    // The blanks around the expression must do no harm. It evaluates to "Carla", the value of the
    // report variable added above.
    nombre->Expression = "  Excluido + '' ";
    TfrxParamItem* tope = ds->Params().Find("TOPE");
    tope->DataType = ftInteger;
    tope->Value = 9;

    ASSERT_TRUE(report->PrepareReport());
    // From 1 February on there are Bruno, Carla and Diego; the expression takes Carla out, and the
    // limit of 9 removes nobody.
    EXPECT_EQ(Printed(report), (QStringList{"Bruno", "Diego"}));
    EXPECT_TRUE(ds->Active());

    TParams& p = ds->Query()->Params();
    EXPECT_EQ(p.ParamByName("DESDE")->DataType(), ftDate);
    EXPECT_EQ(p.ParamByName("DESDE")->Value().typeId(), QMetaType::QDate);
    EXPECT_EQ(p.ParamByName("NOMBRE")->Value(), QVariant(QString("Carla")));
    // The result of the expression is also written back to the report's own parameter, not just
    // sent to the client dataset.
    EXPECT_EQ(nombre->Value, QVariant(QString("Carla")));
    // Anything but a date goes as text.
    EXPECT_EQ(p.ParamByName("TOPE")->DataType(), ftString);
    EXPECT_EQ(p.ParamByName("TOPE")->Value(), QVariant(QString("9")));
    EXPECT_TRUE(p.ParamByName("TOPE")->Bound());

    // A closed dataset is opened again with the values of the moment.
    ds->SetActive(false);
    desde->Value = QDate(2024, 1, 1);
    tope->Value = 3;
    ASSERT_TRUE(report->PrepareReport());
    // The earlier date lets the four rows through, the limit of 3 leaves IDs 1 and 2, and the
    // excluded name no longer matters.
    EXPECT_EQ(Printed(report), (QStringList{"Ana", "Bruno"}));
}

TEST_F(VtFrxDataSetTest, ClearedUnboundAndKeptParameters)
{
    TVtFrxDataSet* ds;
    TfrxReport* report = NewReport(ds);
    ds->SetSQL({"SELECT NAME FROM T_VTFRX WHERE ID = :ID OR NAME = :EXTRA"});
    // After this the report knows ID alone, while the client dataset still has both parameters
    // from the SQL. EXTRA is thus a client parameter without a report counterpart.
    ds->Params().Clear();
    ds->Params().Add("ID").DataType = ftInteger;
    // These pointers are used after UpdateParams, which therefore has to change the client
    // parameters in place and not recreate them.
    TParam* id = ds->Query()->Params().ParamByName("ID");
    TParam* extra = ds->Query()->Params().ParamByName("EXTRA");
    extra->SetAsString("Ana");

    // ID has neither value nor expression here. It is cleared in both states, but while the report
    // is loading it counts as bound and while running it does not.
    struct Case {
        const char* state;
        bool bound;
    } cases[] = {{"running", false}, {"loading", true}};
    for (const Case& c : cases) {
        // A value is put in before each round, so that the null seen afterwards is the work of
        // UpdateParams and not left from the round before.
        id->SetAsInteger(7);
        if (QLatin1String(c.state) == QLatin1String("loading"))
            report->BeginLoading();
        ds->UpdateParams();
        // Ends the loading state begun above, so BeginLoading and EndLoading stay paired.
        if (report->IsLoading())
            report->EndLoading();
        EXPECT_TRUE(id->IsNull()) << c.state;
        EXPECT_EQ(id->Bound(), c.bound) << c.state;
        EXPECT_EQ(id->DataType(), ftInteger) << c.state;
        // No report parameter of that name: the client value stays.
        EXPECT_EQ(extra->AsString(), "Ana") << c.state;
    }

    // While designing, an expression is not evaluated and the value is bound.
    ds->Params().Find("ID")->Expression = "NoExiste + 1";
    bool seen = false, cleared = false, bound = false;
    // The handler has to be registered before DesignReport, which blocks until the designer
    // closes. It notes its findings in local flags, and these are checked once the modal loop is
    // over.
    TDialogService::Instance().ExpectModal([&](TForm* designer) {
        id->SetAsInteger(7);
        ds->UpdateParams();
        // Proves that the handler ran, and that it ran in the design state the other two flags
        // depend on.
        seen = report->IsDesigning();
        cleared = id->IsNull();
        bound = id->Bound();
        designer->SetModalResult(mrCancel);
    });
    report->DesignReport();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(cleared);
    EXPECT_TRUE(bound);
    // Cancelling the designer may bring the design back as stored.
    ds = qobject_cast<TVtFrxDataSet*>(report->FindComponent("Qry"));
    ASSERT_NE(ds, nullptr);
    // Running, the same expression is evaluated and its error reaches the caller.
    EXPECT_THROW(ds->UpdateParams(), EfrxError);
}

TEST_F(VtFrxDataSetTest, ActiveReadWhileLoadingOpensAfterTheLoad)
{
    auto* comps = new TVtFrxDBComponents(form);
    comps->SetDefaultDatabase(conn);
    TVtFrxDataSet* ds;
    TfrxReport* report = NewReport(ds);
    ds->SetSQL({"SELECT NAME FROM T_VTFRX ORDER BY ID"});
    ds->SetActive(true);
    EXPECT_EQ(ds->Query()->RecordCount(), 4);
    QBuffer stored;
    stored.open(QIODevice::WriteOnly);
    report->SaveToStream(&stored);
    // If the open state were not in the stream, the reopening checked below would prove nothing,
    // hence the assertion.
    ASSERT_TRUE(stored.data().contains("Active=\"True\""));

    // No owner, so the form will not free it and the unique_ptr can.
    std::unique_ptr<TfrxReport> loaded(new TfrxReport(nullptr));
    // The buffer was open for writing. Closing and reopening it changes the mode and goes back to
    // the start of the data.
    stored.close();
    stored.open(QIODevice::ReadOnly);
    loaded->LoadFromStream(&stored);
    auto* copy = qobject_cast<TVtFrxDataSet*>(loaded->FindComponent("Qry"));
    ASSERT_NE(copy, nullptr);
    // Opening needs the SQL and the connection, so the Active value read from the stream has to
    // wait until the whole report is loaded.
    EXPECT_TRUE(copy->Active());
    EXPECT_EQ(copy->DataBase(), conn);
    EXPECT_EQ(copy->SQL(), QStringList{"SELECT NAME FROM T_VTFRX ORDER BY ID"});
    EXPECT_EQ(copy->Query()->RecordCount(), 4);

    // Saved closed, it stays closed.
    ds->SetActive(false);
    QBuffer closed;
    closed.open(QIODevice::WriteOnly);
    report->SaveToStream(&closed);
    closed.close();
    closed.open(QIODevice::ReadOnly);
    std::unique_ptr<TfrxReport> again(new TfrxReport(nullptr));
    again->LoadFromStream(&closed);
    EXPECT_FALSE(qobject_cast<TVtFrxDataSet*>(again->FindComponent("Qry"))->Active());
}

TEST_F(VtFrxDataSetTest, FieldListAndOwnershipOfTheClientDataSet)
{
    auto* comps = new TVtFrxDBComponents(form);
    comps->SetDefaultDatabase(conn);
    auto* ds = new TVtFrxDataSet(form);
    // The list is replaced and not appended to: without fields to report, the old entry must go as
    // well.
    QStringList list{"stale"};
    ds->GetFieldList(list);
    EXPECT_TRUE(list.isEmpty());
    ds->SetSQL({"SELECT ID, NAME FROM T_VTFRX"});
    ds->SetActive(true);
    ds->GetFieldList(list);
    EXPECT_EQ(list, (QStringList{"ID", "NAME"}));
    // The alias is matched without regard to case, "name" for NAME. ID has no alias and keeps its
    // field name.
    ds->FieldAliases = {"name=Nombre"};
    ds->GetFieldList(list);
    EXPECT_EQ(list, (QStringList{"ID", "Nombre"}));

    // A QPointer turns null when its object is destroyed, which makes it visible that the dataset
    // takes its client dataset along.
    QPointer<SClientDataSet> query = ds->Query();
    ds->Free();
    EXPECT_TRUE(query.isNull());
}

TEST_F(VtFrxDataSetTest, DescriptionsEditorValueAndRegistrations)
{
    EXPECT_EQ(TVtFrxDataSet::GetDescription(), "Vantrel FrxDataset");
    TVtFrxDataSet ds;
    TfrxDatabaseProperty editor(&ds, "DataBase");
    EXPECT_EQ(editor.GetValue(), "(Not assigned)");
    auto* comps = new TVtFrxDBComponents(form);
    EXPECT_EQ(comps->GetDescription(), "Vantrel FrxDBComponents");
    // A container alone changes nothing, since it has no default connection yet.
    EXPECT_EQ(editor.GetValue(), "(Not assigned)");
    comps->SetDefaultDatabase(conn);
    // The editor shows the current default although it was set after the dataset was created. A
    // connection assigned to the dataset itself takes precedence, as the next step shows.
    EXPECT_EQ(editor.GetValue(), "ConServidor");
    TDCOMConnection* own = NewConnection("ConPropia");
    ds.SetDataBase(own);
    EXPECT_EQ(editor.GetValue(), "ConPropia");

    // Property editor, script module and designer object, each undone and redone.
    const TfrxPropertyEditorItem* item = frxPropertyEditors().Find("TCustomRemoteServer", comps, "DATABASE");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->EditorClass, "TfrxDatabaseProperty");
    EXPECT_EQ(frxPropertyEditors().Find("TCustomRemoteServer", &ds, "Database"), nullptr);
    auto created = frxPropertyEditors().Create("TCustomRemoteServer", comps, "Database");
    ASSERT_NE(dynamic_cast<TfrxDatabaseProperty*>(created.get()), nullptr);

    {
        // A script gets its classes when it loads the modules, so the effect of unregistering is
        // checked further down with a new script.
        TfsScript script;
        script.LoadModules();
        EXPECT_EQ(script.AncestorOf("TVtFrxDataSet"), "TfrxCustomQuery");
    }
    const TfrxObjectItem* object = frxObjects().Find("TVtFrxDataSet");
    ASSERT_NE(object, nullptr);
    // Checked before use, because a negative index must not reach at().
    ASSERT_GE(object->ButtonImageIndex, 0);
    EXPECT_EQ(frxResources().ObjectImages().at(object->ButtonImageIndex).size(), QSize(16, 16));
    EXPECT_TRUE(frxIsRegisteredClass("TVtFrxDataSet"));

    // These registrations are global to the process and have to be redone below for the tests that
    // follow. Up to that point there are just EXPECTs, so a failed check cannot leave them undone.
    UnregisterVtFrxDBComponentsEditor();
    UnregisterVtFrxDBComponentsRTTI();
    UnregisterVtFrxDataSet();
    EXPECT_EQ(frxPropertyEditors().Find("TCustomRemoteServer", comps, "Database"), nullptr);
    EXPECT_FALSE(fsRTTIModules().Contains("TFunctions"));
    EXPECT_EQ(frxObjects().Find("TVtFrxDataSet"), nullptr);
    {
        TfsScript script;
        script.LoadModules();
        EXPECT_FALSE(script.HasClass("TVtFrxDataSet"));
    }
    RegisterVtFrxDBComponentsEditor();
    RegisterVtFrxDBComponentsRTTI();
    RegisterVtFrxDataSet();
    EXPECT_NE(frxPropertyEditors().Find("TCustomRemoteServer", comps, "Database"), nullptr);
    EXPECT_TRUE(fsRTTIModules().Contains("TFunctions"));
    EXPECT_NE(frxObjects().Find("TVtFrxDataSet"), nullptr);
    // The dataset lets go of the connection before it leaves scope; the form frees the connection
    // later.
    ds.SetDataBase(nullptr);
}

}  // namespace
