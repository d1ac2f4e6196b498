// The suite's client dataset against the local application server: every
// post and delete reaches the table at once, failed changes wait for the next
// one, the reconcile handlers, and SQL kept in step with the command text.
#include <gtest/gtest.h>

#include "data/USClientDataSet.h"
#include "platform/appserver/MConnect.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/ui/Dialogs.h"
#include "support/PgFixture.h"
#include "support/QtPrinters.h"

using namespace ostrak::test;

namespace {

class SClientDataSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const PgConnInfo& info = pgInfo();
        TAppServerSettings settings;
        settings.Server = info.host;
        settings.Port = info.port;
        settings.Database = info.database;
        settings.UserName = info.user;
        RegisterServerProviders();
        RegisterOstrakAppServer(settings);
        conn.SetServerName(OstrakAppServerProgID);
        conn.Open();
        // Dropping the table takes its trigger along, so the CREATE TRIGGER below does not meet
        // one of the same name.
        pgExec("DROP TABLE IF EXISTS T_SCDS");
        pgExec("DROP TABLE IF EXISTS T_GATE");
        pgExec("CREATE TABLE T_GATE (CERRADO boolean NOT NULL)");
        pgExec("INSERT INTO T_GATE VALUES (false)");
        pgExec("CREATE TABLE T_SCDS (ID integer PRIMARY KEY, NAME varchar(40) NOT NULL)");
        pgExec("INSERT INTO T_SCDS VALUES (1, 'Ana'), (2, 'Bruno'), (3, 'Carla')");
        // A closed gate makes the server refuse every change to the table.
        pgExec(
            "CREATE OR REPLACE FUNCTION T_SCDS_GATE() RETURNS trigger AS $$ BEGIN "
            "IF (SELECT CERRADO FROM T_GATE) THEN RAISE EXCEPTION 'Registro bloqueado'; END IF; "
            "RETURN COALESCE(NEW, OLD); END $$ LANGUAGE plpgsql");
        // For a delete NEW is null, so the function hands back OLD. A null result from a BEFORE
        // trigger would skip the row silently, and the delete would seem to work without removing
        // anything.
        pgExec(
            "CREATE TRIGGER T_SCDS_GATE BEFORE INSERT OR UPDATE OR DELETE ON T_SCDS "
            "FOR EACH ROW EXECUTE FUNCTION T_SCDS_GATE()");
        // The name matters to the tests: errors from a failed apply start with "CdsPrueba: ".
        cds.SetName("CdsPrueba");
        cds.SetRemoteServer(&conn);
        cds.SetProviderName("DtsPTemporal");
    }

    // The order by ID leaves the cursor on row 1 after opening, and the tests count on that when
    // they rename at once or call Next to reach row 2.
    void open()
    {
        cds.SQL()->SetText("SELECT ID, NAME FROM T_SCDS ORDER BY ID");
        cds.Open();
    }
    // The trigger sits on T_SCDS alone, so the gate can be opened again while it is closed.
    static void gate(bool closed)
    {
        pgExec(closed ? "UPDATE T_GATE SET CERRADO = true" : "UPDATE T_GATE SET CERRADO = false");
    }
    // Reads the table itself and not the dataset, so it shows what really reached the server. The
    // ORDER BY inside string_agg keeps the text stable after updates.
    static QString names()
    {
        return pgScalar("SELECT string_agg(ID || ':' || NAME, ',' ORDER BY ID) FROM T_SCDS").toString();
    }
    // Post is also where the apply starts, so with the gate closed the exception or the dialog
    // comes out of this call.
    void rename(const QString& name)
    {
        cds.Edit();
        cds.FieldByName("NAME")->SetAsString(name);
        cds.Post();
    }

    // Declared before cds, so it is destroyed after it and the dataset never outlives its remote
    // server.
    TDCOMConnection conn;
    SClientDataSet cds;
};

TEST_F(SClientDataSetTest, DefaultsAfterCreate)
{
    SClientDataSet fresh;
    EXPECT_TRUE(fresh.AutoApply());
    EXPECT_FALSE(fresh.DebugMode());
    // A handler is in place from construction; the tests that want another one replace it.
    EXPECT_TRUE(bool(fresh.OnReconcileError));
    EXPECT_EQ(fresh.SQL()->Count(), 0);
}

TEST_F(SClientDataSetTest, PostAndDeleteReachTheServerAtOnce)
{
    open();
    rename("Ana Maria");
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(names(), "1:Ana Maria,2:Bruno,3:Carla");

    cds.Append();
    cds.FieldByName("ID")->SetAsInteger(4);
    cds.FieldByName("NAME")->SetAsString("O'Neil");
    cds.Post();
    EXPECT_EQ(names(), "1:Ana Maria,2:Bruno,3:Carla,4:O'Neil");

    // The row is gone from the table before AfterDelete, not before BeforeDelete.
    QStringList seen;
    cds.BeforeDelete = [&](TDataSet*) { seen << names(); };
    cds.AfterDelete = [&](TDataSet*) { seen << names(); };
    ASSERT_TRUE(cds.Locate("ID", 2, {}));
    cds.Delete();
    EXPECT_EQ(seen, QStringList({"1:Ana Maria,2:Bruno,3:Carla,4:O'Neil", "1:Ana Maria,3:Carla,4:O'Neil"}));
    EXPECT_EQ(cds.ChangeCount(), 0);
}

TEST_F(SClientDataSetTest, AutoApplyOffKeepsChangesUntilThePostWithItOn)
{
    open();
    // Posts now only add to the change log: two renames give a count of 2 while the table keeps
    // its old names.
    cds.SetAutoApply(false);
    rename("Uno");
    cds.Next();
    rename("Dos");
    EXPECT_EQ(cds.ChangeCount(), 2);
    EXPECT_EQ(names(), "1:Ana,2:Bruno,3:Carla");

    cds.SetAutoApply(true);
    cds.Next();
    // This post sends the whole log, not just its own row, so Uno and Dos arrive together with
    // Tres.
    rename("Tres");
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(names(), "1:Uno,2:Dos,3:Tres");
}

TEST_F(SClientDataSetTest, AfterPostRunsBeforeTheApply)
{
    open();
    QString atAfterPost;
    // The handler still reads the old name, so code in AfterPost cannot rely on the row being
    // saved. AfterDelete differs: by then the delete has reached the table.
    cds.AfterPost = [&](TDataSet*) { atAfterPost = names(); };
    rename("Ana Maria");
    EXPECT_EQ(atAfterPost, "1:Ana,2:Bruno,3:Carla");
    EXPECT_EQ(names(), "1:Ana Maria,2:Bruno,3:Carla");
}

TEST_F(SClientDataSetTest, NoPendingChangeMeansNoApply)
{
    // Without a provider any apply would raise; with the change log off the
    // change count stays 0 and the post goes through quietly.
    SClientDataSet local;
    local.SetName("CdsLocal");
    local.FieldDefs().Add("ID", ftInteger);
    local.CreateDataSet();
    local.SetLogChanges(false);
    local.Append();
    local.FieldByName("ID")->SetAsInteger(1);
    EXPECT_NO_THROW(local.Post());

    local.SetLogChanges(true);
    local.Append();
    local.FieldByName("ID")->SetAsInteger(2);
    try {
        local.Post();
        FAIL() << "an apply without a provider must raise";
    } catch (const Exception& e) {
        // The message carries the dataset's name in front, which tells the reader which dataset
        // failed.
        EXPECT_TRUE(e.Message().startsWith("CdsLocal: ")) << e.Message().toStdString();
        EXPECT_EQ(e.ClassName(), "Exception");
    }
    // Only row 2 counts: row 1 was posted with the log off, and the failed apply did not take row
    // 2 out of the log.
    EXPECT_EQ(local.ChangeCount(), 1);
}

TEST_F(SClientDataSetTest, FailedApplyKeepsTheChangeAndTheNextPostSendsBoth)
{
    // Replaces the default handler, which would open the dialog, with the one that raises, so that
    // the refusal comes out of Post as an exception.
    cds.OnReconcileError = [this](TClientDataSet* d, EReconcileError& e, TUpdateKind k, TReconcileAction& a) {
        cds.OstrakReconcileError(d, e, k, a);
    };
    open();
    gate(true);
    try {
        rename("Uno");
        FAIL() << "the server refused the change";
    } catch (const EDatabaseError&) {
        // This catch has to stand before the one for Exception, which would take the derived type
        // as well and hide the difference.
        FAIL() << "the apply failure must come back as a plain Exception";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith("CdsPrueba: ")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("Registro bloqueado")) << e.Message().toStdString();
    }
    // The local post was complete before the apply failed, so the dataset is back in browse state
    // with its change still logged.
    EXPECT_EQ(cds.ChangeCount(), 1);
    EXPECT_EQ(cds.State(), dsBrowse);
    EXPECT_EQ(names(), "1:Ana,2:Bruno,3:Carla");

    gate(false);
    cds.Next();
    rename("Dos");
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(names(), "1:Uno,2:Dos,3:Carla");
}

// One choice in the dialog and what it must leave behind: the dataset's state and the number of
// changes still in the log.
struct ReconcileCase {
    TReconcileAction action;
    // False closes the dialog with mrCancel instead of mrOk.
    bool viaOk;
    TDataSetState state;
    qint64 changesLeft;
};

class SClientDataSetReconcileTest : public SClientDataSetTest,
                                    public ::testing::WithParamInterface<ReconcileCase> {};

TEST_P(SClientDataSetReconcileTest, DefaultHandlerShowsTheDialogAndEditsUnlessCancel)
{
    const ReconcileCase c = GetParam();
    open();
    gate(true);
    QString shownText;
    QString shownKind;
    TDialogService::Instance().ExpectModal(
        [&](TForm* form) {
            auto* dlg = qobject_cast<TReconcileErrorForm*>(form);
            ASSERT_NE(dlg, nullptr);
            shownText = dlg->ErrorMessage();
            shownKind = dlg->UpdateTypeText();
            // The action is set even when the dialog is then closed without OK. In that case
            // raCancel must have no effect: the change stays and the row goes into edit, unlike
            // raCancel confirmed with OK.
            dlg->SetAction(c.action);
            dlg->SetModalResult(c.viaOk ? mrOk : mrCancel);
        },
        "TReconcileErrorForm");
    // With the default handler the refusal ends in the dialog, and nothing is thrown to the caller
    // of Post.
    EXPECT_NO_THROW(rename("Uno"));
    EXPECT_TRUE(shownText.contains("Registro bloqueado")) << shownText.toStdString();
    EXPECT_EQ(shownKind, "Modified");
    EXPECT_EQ(cds.State(), c.state);
    EXPECT_EQ(cds.ChangeCount(), c.changesLeft);
    EXPECT_EQ(cds.FieldByName("ID")->AsInteger(), 1);
    // The gate stays closed for the whole test, so no choice, merge and correct included, may
    // change the table.
    EXPECT_EQ(names(), "1:Ana,2:Bruno,3:Carla");
}

// Skip, abort, merge and correct keep the change and end in edit. Refresh drops the change but
// still ends in edit, and only a confirmed cancel both drops it and stays in browse.
INSTANTIATE_TEST_SUITE_P(
    Actions, SClientDataSetReconcileTest,
    ::testing::Values(ReconcileCase{raSkip, true, dsEdit, 1}, ReconcileCase{raAbort, true, dsEdit, 1},
                      ReconcileCase{raMerge, true, dsEdit, 1}, ReconcileCase{raCorrect, true, dsEdit, 1},
                      ReconcileCase{raRefresh, true, dsEdit, 0}, ReconcileCase{raCancel, true, dsBrowse, 0},
                      // Closing the dialog otherwise aborts.
                      ReconcileCase{raCancel, false, dsEdit, 1}));

TEST_F(SClientDataSetTest, DefaultHandlerOutsideAnApplyEditsAtOnce)
{
    open();
    EReconcileError error("Registro bloqueado");
    TReconcileAction action = raSkip;
    TDialogService::Instance().ExpectModal([](TForm* form) { form->SetModalResult(mrOk); },
                                           "TReconcileErrorForm");
    // Called directly, with no apply running, so the switch to edit happens inside the handler.
    // The dialog is confirmed without picking an action, and the result is raSkip.
    cds.TarnelReconcileError(&cds, error, ukModify, action);
    EXPECT_EQ(action, raSkip);
    EXPECT_EQ(cds.State(), dsEdit);
    // Leaves edit state, so that dsBrowse after the second call shows that a cancel does not start
    // an edit.
    cds.Cancel();

    TDialogService::Instance().ExpectModal(
        [](TForm* form) {
            qobject_cast<TReconcileErrorForm*>(form)->SetAction(raCancel);
            form->SetModalResult(mrOk);
        },
        "TReconcileErrorForm");
    cds.TarnelReconcileError(&cds, error, ukModify, action);
    EXPECT_EQ(action, raCancel);
    EXPECT_EQ(cds.State(), dsBrowse);
}

TEST_F(SClientDataSetTest, OstrakHandlerRaisesTheServerText)
{
    EReconcileError error("violates unique constraint");
    TReconcileAction action = raSkip;
    try {
        // No apply surrounds this call, so the error is matched by its bare server text. Inside an
        // apply the same handler's error reaches the caller as a plain Exception with the dataset
        // name in front.
        cds.OstrakReconcileError(&cds, error, ukInsert, action);
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "violates unique constraint");
    }
}

TEST_F(SClientDataSetTest, CommandTextAndSqlStayInStep)
{
    open();
    ASSERT_TRUE(cds.Active());
    // Setting the text closes the open dataset and refills the list. The text reads back as the
    // list gives it, each line ended by CR LF, so "SELECT 1" returns as "SELECT 1\r\n".
    cds.SetCommandText("SELECT 1");
    EXPECT_FALSE(cds.Active());
    EXPECT_EQ(cds.SQL()->Count(), 1);
    EXPECT_EQ(cds.SQL()->Strings(0), "SELECT 1");
    EXPECT_EQ(cds.CommandText(), "SELECT 1\r\n");

    // A lone line feed also splits lines: the two lines come back joined by CR LF, and the :ID
    // marker becomes a parameter.
    cds.SetCommandText("SELECT ID, NAME\nFROM T_SCDS WHERE ID = :ID");
    EXPECT_EQ(cds.SQL()->Count(), 2);
    EXPECT_EQ(cds.CommandText(), "SELECT ID, NAME\r\nFROM T_SCDS WHERE ID = :ID\r\n");
    EXPECT_NE(cds.Params().FindParam("ID"), nullptr);

    // Editing the list closes the dataset and carries its text over.
    cds.SQL()->SetText("SELECT ID, NAME FROM T_SCDS ORDER BY ID");
    cds.Open();
    cds.SQL()->Add("LIMIT 2");
    EXPECT_FALSE(cds.Active());
    EXPECT_EQ(cds.CommandText(), "SELECT ID, NAME FROM T_SCDS ORDER BY ID\r\nLIMIT 2\r\n");
    cds.Open();
    // The added line is part of the statement that runs: LIMIT 2 cuts the three rows to two.
    EXPECT_EQ(cds.RecordCount(), 2);

    // Equal lines leave an open dataset open; different lines close it.
    TStringList same;
    // A separate list with the same lines, so the check shows that contents are compared and not
    // the list objects.
    same.SetText(cds.SQL()->Text());
    cds.SetSQLQuery(&same);
    EXPECT_TRUE(cds.Active());
    TStringList other;
    other.Add("SELECT ID FROM T_SCDS");
    cds.SetSQLQuery(&other);
    EXPECT_FALSE(cds.Active());
    EXPECT_EQ(cds.CommandText(), "SELECT ID FROM T_SCDS\r\n");
    EXPECT_EQ(cds.SQL()->Text(), "SELECT ID FROM T_SCDS\r\n");
    // An empty list gives an empty text, without a trailing line end.
    cds.SQL()->Clear();
    EXPECT_EQ(cds.CommandText(), "");
}

TEST_F(SClientDataSetTest, LoadedBringsTheStreamedCommandTextIntoSql)
{
    TComponent form;
    // The form owns the dataset and frees it; ownership is also how EndLoading reaches it.
    auto* loaded = new SClientDataSet(&form);
    form.BeginLoading();
    // A layout streams the command text through the base writer only.
    loaded->TClientDataSet::SetCommandText("SELECT ID FROM T_SCDS");
    // The base writer bypasses the step that fills the list, so SQL stays empty until loading
    // ends.
    EXPECT_EQ(loaded->SQL()->Count(), 0);
    form.EndLoading();
    EXPECT_EQ(loaded->SQL()->Text(), "SELECT ID FROM T_SCDS\r\n");
    EXPECT_EQ(loaded->CommandText(), "SELECT ID FROM T_SCDS\r\n");
}

TEST_F(SClientDataSetTest, DiscardingWritersAndStoredSettings)
{
    // These writers accept a value and drop it, both when called directly and through the
    // property: Company stays 0 after 5 and after 7.
    cds.SetCompany(5);
    cds.SetCriteria("COD_EMPR = 5");
    cds.SetSortCriteria("NAME");
    cds.SetPropValue("Company", 7);
    EXPECT_EQ(cds.Company(), 0);
    EXPECT_EQ(cds.Criteria(), "");
    EXPECT_EQ(cds.SortCriteria(), "");
    // Unlike the three above, these settings must keep what is written through their property
    // names.
    cds.SetPropValue("SMainTable", "T_SCDS");
    cds.SetPropValue("AutoApply", false);
    cds.SetPropValue("SAuditFields", true);
    EXPECT_EQ(cds.SMainTable(), "T_SCDS");
    EXPECT_FALSE(cds.AutoApply());
    EXPECT_TRUE(cds.SAuditFields());
}

}  // namespace
