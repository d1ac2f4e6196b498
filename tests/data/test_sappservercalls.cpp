// The application-server calls as the suite's components make them: late-bound
// methods on SDCOMConnection's AppServer and client datasets on the named
// providers, against the local server on PostgreSQL.
#include <gtest/gtest.h>

#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Variants.h"
#include "support/PgFixture.h"
#include "support/QtPrinters.h"

#include <QDateTime>

using namespace ostrak::test;

namespace {

// Handed to the server as settings.Clock, so the date test can compare with a constant instead of
// the running time.
const QDateTime kServerNow(QDate(2026, 3, 14), QTime(9, 26, 53));

class SAppServerCallsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const PgConnInfo& info = pgInfo();
        TAppServerSettings settings;
        settings.Server = info.host;
        settings.Port = info.port;
        settings.Database = info.database;
        settings.UserName = info.user;
        settings.Clock = [] { return kServerNow; };
        // Providers and server are registered before the connection opens, because conn knows the
        // server only by its ProgID.
        RegisterServerProviders();
        RegisterOstrakAppServer(settings);
        conn.SetName("DCOMConexion");
        conn.SetServerName(OstrakAppServerProgID);  // the second pair, as the forms set it
        conn.TDispatchConnection::SetServerName(OstrakAppServerProgID);
        conn.SetConnected(true);
        // The table is rebuilt for each test, so the expected count of 2 does not depend on rows
        // that another test added.
        pgExec("DROP TABLE IF EXISTS T_SAPP");
        pgExec("CREATE TABLE T_SAPP (ID integer PRIMARY KEY, NAME varchar(30) NOT NULL)");
        pgExec("INSERT INTO T_SAPP VALUES (1, 'Ana'), (2, 'Bruno')");
    }

    // The first element of params is the statement and the rest are its values, in the order of
    // the placeholders. A result of 0 means success. The third argument is an out slot for the
    // error text, so args has to be a named list that can be read after the call.
    int ejecutarSQL(const QVariantList& params, QString& message)
    {
        // Wrapping params in a QVariant keeps it as one nested argument; the server call takes
        // three arguments, not one for each value.
        QVariantList args{QVariant(params), QVariant(QVariantList()), QVariant(QString())};
        const int result = conn.AppServer()->Call("EjecutarSQL", args).toInt();
        message = args[2].toString();
        return result;
    }

    SDCOMConnection conn;
};

TEST_F(SAppServerCallsTest, BuscarFechaServidorGivesTheServerClock)
{
    QVariantList none;
    const QVariant now = conn.AppServer()->Call("BuscarFechaServidor", none);
    EXPECT_DOUBLE_EQ(VarToDateTime(now), QDateTimeToDateTime(kServerNow));
}

TEST_F(SAppServerCallsTest, EjecutarSQLBindsValuesInOrderAndReportsFailures)
{
    QString message;
    // The quote and the semicolon would break the statement if the value were pasted into its
    // text. Bound, they are plain data, and 2 goes to PIN_ID because it is the second value.
    EXPECT_EQ(
        ejecutarSQL({"UPDATE T_SAPP SET NAME = :PST_NAME WHERE ID = :PIN_ID", "O'Neil; DROP TABLE T_SAPP", 2},
                    message),
        0);
    EXPECT_EQ(message, "");
    EXPECT_EQ(pgScalar("SELECT NAME FROM T_SAPP WHERE ID = 2"), QVariant("O'Neil; DROP TABLE T_SAPP"));

    // ID 1 is already there from SetUp, so the primary key refuses the row. The failure comes back
    // as a result and a message, not as an exception.
    EXPECT_NE(ejecutarSQL({"INSERT INTO T_SAPP (ID, NAME) VALUES (:PIN_ID, :PST_NAME)", 1, "Otra"}, message),
              0);
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(pgScalar("SELECT count(*) FROM T_SAPP"), QVariant(qint64(2)));
}

TEST_F(SAppServerCallsTest, TemporalProviderWithWhereOneEqualsZeroTakesAppendedRows)
{
    SClientDataSet cds;
    cds.SetName("CdsTemporal");
    cds.SetRemoteServer(&conn);
    cds.SetProviderName("DtsPTemporal");
    // The false condition returns the two columns but no rows, which gives an empty dataset that
    // can still be appended to.
    cds.SQL()->SetText("SELECT ID, NAME FROM T_SAPP WHERE 1 = 0");
    cds.Open();
    EXPECT_EQ(cds.FieldCount(), 2);
    EXPECT_TRUE(cds.IsEmpty());
    cds.Append();
    cds.FieldByName("ID")->SetAsInteger(3);
    cds.FieldByName("NAME")->SetAsString("Carla");
    cds.Post();
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(pgScalar("SELECT NAME FROM T_SAPP WHERE ID = 3"), QVariant("Carla"));
}

TEST_F(SAppServerCallsTest, ExisteProviderCountsWithParameters)
{
    SClientDataSet cds;
    cds.SetRemoteServer(&conn);
    cds.SetProviderName("DtsPExiste");
    cds.SetCommandText("SELECT COUNT(*) AS EXISTE FROM T_SAPP WHERE NAME = :PST_NAME");
    cds.Params().ParamByName("PST_NAME")->SetAsString("Ana");
    cds.Open();
    EXPECT_EQ(cds.FieldByName("EXISTE")->AsInteger(), 1);
    // The parameter gets its new value while the dataset is closed, and the second Open runs the
    // same text again: 1 for Ana, 0 for Nadie.
    cds.Close();
    cds.Params().ParamByName("PST_NAME")->SetAsString("Nadie");
    cds.Open();
    EXPECT_EQ(cds.FieldByName("EXISTE")->AsInteger(), 0);
}

TEST_F(SAppServerCallsTest, RefusedDeleteStaysPendingAndGoesWithTheNextChange)
{
    // The child row pointing at ID 1 makes PostgreSQL refuse the delete of that row.
    pgExec("CREATE TABLE T_SAPP_HIJO (ID integer REFERENCES T_SAPP (ID))");
    pgExec("INSERT INTO T_SAPP_HIJO VALUES (1)");
    SClientDataSet cds;
    cds.SetName("CdsBorrar");
    cds.SetRemoteServer(&conn);
    cds.SetProviderName("DtsPTemporal");
    cds.SQL()->SetText("SELECT ID, NAME FROM T_SAPP ORDER BY ID");
    cds.Open();
    // The expectation is set before Delete, since the dialog opens inside that call.
    TDialogService::Instance().ExpectModal([](TForm* form) { form->SetModalResult(mrOk); },
                                           "TReconcileErrorForm");
    cds.Delete();
    EXPECT_EQ(cds.ChangeCount(), 1);
    EXPECT_EQ(pgScalar("SELECT count(*) FROM T_SAPP"), QVariant(qint64(2)));

    // The base Delete ends in browse state whatever the handler chose.
    EXPECT_EQ(cds.State(), dsBrowse);
    // The row has left the local data although the table still holds it: one record here, two on
    // the server.
    EXPECT_EQ(cds.RecordCount(), 1);
    // With the child row gone nothing blocks the waiting delete any more, so the Post below sends
    // it together with the edit of row 2.
    pgExec("DELETE FROM T_SAPP_HIJO");
    ASSERT_TRUE(cds.Locate("ID", 2, {}));
    cds.Edit();
    cds.FieldByName("NAME")->SetAsString("Bruno Diaz");
    cds.Post();
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(pgScalar("SELECT string_agg(ID || ':' || NAME, ',') FROM T_SAPP"), QVariant("2:Bruno Diaz"));
    // A table that a foreign key refers to cannot be dropped without CASCADE, so the child goes
    // first and the next SetUp can drop T_SAPP.
    pgExec("DROP TABLE T_SAPP_HIJO");
}

}  // namespace
