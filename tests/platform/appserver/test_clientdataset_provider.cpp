// Client datasets over the local server's providers, reached as the screens
// reach them: a TDCOMConnection by ProgID, DtsPTemporal with a command text,
// changes applied and refused rows reconciled.
#include <gtest/gtest.h>

#include "platform/appserver/MConnect.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/core/Variants.h"
#include "platform/db/DBClient.h"
#include "platform/db/ReconcileDialog.h"
#include "platform/ui/Dialogs.h"
#include "support/PgFixture.h"
#include "support/QtPrinters.h"

#include <QDateTime>
#include <QMap>
#include <QTableWidget>

using namespace ostrak::test;

namespace {

// Drives TClientDataSet against a PostgreSQL database and checks both ends of an update: what the
// data set still holds as pending changes and what the table really contains. SetUp registers the
// server, opens the shared connection and rebuilds T_CDS with the same three rows, so no test
// depends on another's leftovers. A typical test opens a data set, edits it, lets pgExec play the
// part of another user, calls ApplyUpdates and reads the table back with pgScalar. That other
// user's change has to come after Open and before ApplyUpdates, or the data set would simply read
// the new values and no conflict would arise.
class ClientDataSetProviderTest : public ::testing::Test {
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
        // Dropping the table also drops the sequence behind SERIE, so its numbers start over for
        // each test.
        pgExec("DROP TABLE IF EXISTS T_CDS");
        // The primary key and the unique NAME give two ways to have a row refused: insert a taken
        // ID, or rename a row to a name in use. SERIE is filled by the server when an insert
        // leaves it out.
        pgExec(
            "CREATE TABLE T_CDS (ID integer PRIMARY KEY, NAME varchar(40) NOT NULL UNIQUE, "
            "AMOUNT numeric(12,2), STAMP timestamp, SERIE serial)");
        // Row 2 has no STAMP and row 3 neither AMOUNT nor STAMP, so null values travel through the
        // provider too.
        pgExec(
            "INSERT INTO T_CDS (ID, NAME, AMOUNT, STAMP) VALUES "
            "(1, 'Ana', 10.5, '2024-03-01 08:15:00'), (2, 'Bruno', 20, NULL), (3, 'Carla', NULL, NULL)");
        // The numbering test expects its first attachment header to get 1, which holds only when
        // these tables start empty.
        pgExec("DELETE FROM GN_ADJUN");
        pgExec("DELETE FROM GN_RADJU");
    }

    // Binds server, provider and statement before opening, since Open needs all three. A statement
    // with parameters is opened with them unset; a test that needs a value sets it and opens
    // again.
    void openOn(TClientDataSet& cds, const QString& sql, const QString& provider = "DtsPTemporal")
    {
        cds.SetRemoteServer(&conn);
        cds.SetProviderName(provider);
        cds.SetCommandText(sql);
        cds.Open();
    }

    // Folds the whole table into one string such as "1:Ana,2:Bruno,3:Carla", so a single
    // comparison catches missing, extra and altered rows alike. The ORDER BY inside the aggregate
    // is needed because row order is otherwise not guaranteed.
    static QString names()
    {
        return pgScalar("SELECT string_agg(ID || ':' || NAME, ',' ORDER BY ID) FROM T_CDS").toString();
    }

    // Data sets keep a pointer to this connection. They are locals of the test body, so they are
    // destroyed before the fixture and its connection.
    TDCOMConnection conn;
};

TEST_F(ClientDataSetProviderTest, OpenFetchesRowsFieldsAndKeyFlags)
{
    TClientDataSet cds;
    cds.SetRemoteServer(&conn);
    cds.SetProviderName("DtsPTemporal");
    cds.SetCommandText("SELECT ID, NAME, AMOUNT, STAMP FROM T_CDS WHERE ID >= :ID ORDER BY ID");
    // The parameter list exists as soon as the command text is set, so the value can be given
    // before the first Open.
    cds.Params().ParamByName("ID")->SetAsInteger(1);
    cds.Open();
    EXPECT_EQ(cds.RecordCount(), 3);
    // The key flag follows the primary key. NAME is unique as well but must not be flagged.
    EXPECT_TRUE(cds.FieldByName("ID")->ProviderFlags().Contains(pfInKey));
    EXPECT_FALSE(cds.FieldByName("NAME")->ProviderFlags().Contains(pfInKey));
    EXPECT_EQ(cds.FieldByName("NAME")->AsString(), "Ana");
    EXPECT_DOUBLE_EQ(cds.FieldByName("AMOUNT")->AsFloat(), 10.5);
    EXPECT_EQ(cds.FieldByName("STAMP")->AsDateTime(),
              QDateTimeToDateTime(QDateTime(QDate(2024, 3, 1), QTime(8, 15))));
    cds.Next();
    EXPECT_TRUE(cds.FieldByName("STAMP")->IsNull());

    // A new parameter value takes effect on reopening: with 3, the condition ID >= 3 leaves just
    // Carla.
    cds.Close();
    cds.Params().ParamByName("ID")->SetAsInteger(3);
    cds.Open();
    EXPECT_EQ(cds.RecordCount(), 1);
}

TEST_F(ClientDataSetProviderTest, WhereOneEqualsZeroGivesColumnsAndAppendedRowsReachTheTable)
{
    TClientDataSet cds;
    // A condition that is never true brings the columns without rows, which gives an empty data
    // set ready for inserts.
    openOn(cds, "SELECT ID, NAME, AMOUNT FROM T_CDS WHERE 1 = 0");
    EXPECT_EQ(cds.FieldCount(), 3);
    EXPECT_TRUE(cds.IsEmpty());
    cds.Append();
    cds.FieldByName("ID")->SetAsInteger(7);
    // The quote and the semicolon would break or split a statement built by pasting text together.
    // Reading the same string back shows that the value travelled as data.
    cds.FieldByName("NAME")->SetAsString("O'Neil; DROP TABLE T_CDS");
    cds.FieldByName("AMOUNT")->SetAsFloat(1.25);
    cds.Post();
    EXPECT_EQ(cds.ChangeCount(), 1);
    // ApplyUpdates returns the number of refused changes, and -1 sets no limit on them. Accepted
    // changes leave the pending list, hence the count of 0 afterwards.
    EXPECT_EQ(cds.ApplyUpdates(-1), 0);
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(pgScalar("SELECT NAME FROM T_CDS WHERE ID = 7"), QVariant("O'Neil; DROP TABLE T_CDS"));
    EXPECT_EQ(pgScalar("SELECT AMOUNT::text FROM T_CDS WHERE ID = 7"), QVariant("1.25"));
}

TEST_F(ClientDataSetProviderTest, EditsAndDeletesReachTheTable)
{
    TClientDataSet cds;
    openOn(cds, "SELECT ID, NAME, AMOUNT FROM T_CDS ORDER BY ID");
    // Open leaves the cursor on the first row, so this edits ID 1, and the Next below moves to ID
    // 2 for the delete.
    cds.Edit();
    cds.FieldByName("NAME")->SetAsString("Ana Maria");
    cds.Post();
    cds.Next();
    cds.Delete();
    EXPECT_EQ(cds.ChangeCount(), 2);
    EXPECT_EQ(cds.ApplyUpdates(-1), 0);
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(names(), "1:Ana Maria,3:Carla");
    // The edit touched NAME alone, so the amount must survive. It reads 10.50 because the column
    // has two decimals.
    EXPECT_EQ(pgScalar("SELECT AMOUNT::text FROM T_CDS WHERE ID = 1"), QVariant("10.50"));
}

TEST_F(ClientDataSetProviderTest, ServerAssignedValuesComeBack)
{
    TClientDataSet cds;
    openOn(cds, "SELECT ID, NAME, SERIE FROM T_CDS WHERE 1 = 0");
    cds.Append();
    cds.FieldByName("ID")->SetAsInteger(10);
    cds.FieldByName("NAME")->SetAsString("Dora");
    cds.Post();
    // Until the change is applied the server has assigned nothing, so the field must be null here
    // for the later check to prove anything.
    ASSERT_TRUE(cds.FieldByName("SERIE")->IsNull());
    cds.ApplyUpdates(-1);
    EXPECT_EQ(cds.FieldByName("SERIE")->AsInteger(),
              pgScalar("SELECT SERIE FROM T_CDS WHERE ID = 10").toInt());
    // A missing value could read as 0 on both sides and still pass the equality above; this rules
    // that out.
    EXPECT_GT(cds.FieldByName("SERIE")->AsInteger(), 0);

    // Attachment headers and rows posted with 0 get the next numbers.
    TClientDataSet header;
    openOn(header, "SELECT COD_EMPR, RAD_CONT, RAD_TABL FROM GN_RADJU WHERE 1 = 0");
    // Each header is applied before the next is appended, so the second one has to count on from a
    // stored row: the posted zeros become 1 and then 2.
    for (int i = 0; i < 2; ++i) {
        header.Append();
        header.FieldByName("COD_EMPR")->SetAsInteger(1);
        header.FieldByName("RAD_CONT")->SetAsInteger(0);
        header.FieldByName("RAD_TABL")->SetAsString("NM_CONTR");
        header.Post();
        EXPECT_EQ(header.ApplyUpdates(-1), 0);
        EXPECT_EQ(header.FieldByName("RAD_CONT")->AsInteger(), i + 1);
    }
    TClientDataSet rows;
    openOn(rows, "SELECT COD_EMPR, RAD_CONT, ADJ_CONT, ADJ_NOMB FROM GN_ADJUN WHERE 1 = 0");
    // Here both rows are pending before a single apply, so the numbering has to advance within one
    // batch as well.
    for (const char* file : {"a.pdf", "b.pdf"}) {
        rows.Append();
        rows.FieldByName("COD_EMPR")->SetAsInteger(1);
        rows.FieldByName("RAD_CONT")->SetAsInteger(2);
        rows.FieldByName("ADJ_CONT")->SetAsInteger(0);
        rows.FieldByName("ADJ_NOMB")->SetAsString(file);
        rows.Post();
    }
    EXPECT_EQ(rows.ApplyUpdates(-1), 0);
    // The cursor is still on the last appended row, b.pdf, which received the second number.
    EXPECT_EQ(rows.FieldByName("ADJ_CONT")->AsInteger(), 2);
    EXPECT_EQ(
        pgScalar("SELECT string_agg(ADJ_CONT || '=' || trim(ADJ_NOMB), ',' ORDER BY ADJ_CONT) FROM GN_ADJUN"),
        QVariant("1=a.pdf,2=b.pdf"));
}

// Holds what a reconcile handler was given, so the test can check it after ApplyUpdates has
// returned. A count of 0 means the handler never ran; the other members then keep their defaults.
struct ReconcileCall {
    int count = 0;
    QString message;
    QString sqlState;
    TUpdateKind kind = ukModify;
    QString nameSeen;
};

TEST_F(ClientDataSetProviderTest, DuplicateKeyReachesTheHandlerOnceAndTheOtherRowsStay)
{
    TClientDataSet cds;
    openOn(cds, "SELECT ID, NAME FROM T_CDS WHERE 1 = 0");
    ReconcileCall call;
    cds.OnReconcileError = [&](TClientDataSet* ds, EReconcileError& e, TUpdateKind kind,
                               TReconcileAction& action) {
        ++call.count;
        call.message = e.Message();
        call.sqlState = e.SQLState();
        call.kind = kind;
        // Reading the field through the data set checks that it stands on the refused record while
        // the handler runs, not on the last appended one.
        call.nameSeen = ds->FieldByName("NAME")->AsString();
        action = raSkip;
    };
    cds.AppendRecord({20, "Eva"});
    // The bad row sits between two good ones, so the result shows that a refusal neither stops the
    // rows after it nor undoes the one before.
    cds.AppendRecord({1, "Otra Ana"});
    cds.AppendRecord({21, "Fabio"});
    EXPECT_EQ(cds.ApplyUpdates(-1), 1);
    EXPECT_EQ(call.count, 1);
    EXPECT_TRUE(call.message.contains("duplicate key")) << call.message.toStdString();
    // 23505 is PostgreSQL's code for a unique violation, which the primary key raises too.
    EXPECT_EQ(call.sqlState, "23505");
    EXPECT_EQ(call.kind, ukInsert);
    EXPECT_EQ(call.nameSeen, "Otra Ana");
    EXPECT_EQ(names(), "1:Ana,2:Bruno,3:Carla,20:Eva,21:Fabio");
    // Skipped: the change stays and goes with the next apply.
    EXPECT_EQ(cds.ChangeCount(), 1);
    // With the old row 1 gone, the skipped insert no longer collides. The second apply sends it
    // unchanged and the handler count stays at 1.
    pgExec("DELETE FROM T_CDS WHERE ID = 1");
    EXPECT_EQ(cds.ApplyUpdates(-1), 0);
    EXPECT_EQ(call.count, 1);
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(names(), "1:Otra Ana,2:Bruno,3:Carla,20:Eva,21:Fabio");
}

TEST_F(ClientDataSetProviderTest, ReconcileActions)
{
    // One row per reconcile action, with the state expected on the client afterwards. The amount
    // tells whether the record took over the server's values: 10.5 is what was read at Open, 99
    // what the other user wrote.
    struct Case {
        TReconcileAction action;
        qint64 changesAfter;
        const char* nameAfter;  // of the record that failed
        const char* amountAfter;
    };
    // Record 1 is renamed to Bruno (refused: NAME is unique) while someone
    // else changed its amount on the server.
    const Case cases[] = {
        {raSkip, 1, "Bruno", "10.5"}, {raCorrect, 1, "Bruno", "10.5"}, {raAbort, 1, "Bruno", "10.5"},
        {raCancel, 0, "Ana", "10.5"}, {raRefresh, 0, "Ana", "99"},     {raMerge, 1, "Bruno", "99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.action));
        // The previous round left 99 in the table, so row 1 is put back before the data set reads
        // it.
        pgExec("UPDATE T_CDS SET NAME = 'Ana', AMOUNT = 10.5 WHERE ID = 1");
        TClientDataSet cds;
        openOn(cds, "SELECT ID, NAME, AMOUNT FROM T_CDS ORDER BY ID");
        int calls = 0;
        cds.OnReconcileError = [&](TClientDataSet*, EReconcileError&, TUpdateKind kind,
                                   TReconcileAction& action) {
            ++calls;
            EXPECT_EQ(kind, ukModify);
            action = c.action;
        };
        // Done after Open, so the data set still holds 10.5 while the table says 99.
        pgExec("UPDATE T_CDS SET AMOUNT = 99 WHERE ID = 1");
        cds.Edit();
        cds.FieldByName("NAME")->SetAsString("Bruno");
        cds.Post();
        EXPECT_EQ(cds.ApplyUpdates(-1), 1);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(cds.ChangeCount(), c.changesAfter);
        ASSERT_TRUE(cds.Locate("ID", 1));
        EXPECT_EQ(cds.FieldByName("NAME")->AsString(), c.nameAfter);
        EXPECT_EQ(cds.FieldByName("AMOUNT")->AsString(), c.amountAfter);
        // Whatever the action does on the client, the refused rename must not have reached the
        // table.
        EXPECT_EQ(pgScalar("SELECT NAME FROM T_CDS WHERE ID = 1"), QVariant("Ana"));
    }
}

TEST_F(ClientDataSetProviderTest, MergedAndCorrectedChangesGoWithTheNextApply)
{
    TClientDataSet cds;
    openOn(cds, "SELECT ID, NAME, AMOUNT FROM T_CDS ORDER BY ID");
    // The handler captures this by reference, so changing it between two applies changes the
    // answer it gives.
    TReconcileAction next = raMerge;
    cds.OnReconcileError = [&](TClientDataSet* ds, EReconcileError&, TUpdateKind, TReconcileAction& action) {
        action = next;
        // A handler that answers raCorrect edits and posts the refused record itself, while
        // ApplyUpdates is still running.
        if (next == raCorrect) {
            ds->Edit();
            ds->FieldByName("NAME")->SetAsString("Ana Corregida");
            ds->Post();
        }
    };
    pgExec("UPDATE T_CDS SET AMOUNT = 99 WHERE ID = 1");
    cds.Edit();
    cds.FieldByName("NAME")->SetAsString("Bruno");
    cds.Post();
    // First refusal: Bruno is taken. Merging brings in the amount of 99 and leaves the rename
    // pending.
    EXPECT_EQ(cds.ApplyUpdates(-1), 1);
    next = raCorrect;
    // The same rename is refused again, and this time the handler replaces the name. The result is
    // still 1 because the corrected change is not sent again within this apply; it waits for the
    // third one.
    EXPECT_EQ(cds.ApplyUpdates(-1), 1);
    EXPECT_EQ(cds.ChangeCount(), 1);
    EXPECT_EQ(cds.ApplyUpdates(-1), 0);
    EXPECT_EQ(names(), "1:Ana Corregida,2:Bruno,3:Carla");
    // The other user's amount survives both refusals and the final save.
    EXPECT_EQ(pgScalar("SELECT AMOUNT::text FROM T_CDS WHERE ID = 1"), QVariant("99.00"));
}

TEST_F(ClientDataSetProviderTest, AbortStopsTheReconcileAndKeepsEveryRefusedChange)
{
    TClientDataSet cds;
    openOn(cds, "SELECT ID, NAME FROM T_CDS WHERE 1 = 0");
    int calls = 0;
    cds.OnReconcileError = [&](TClientDataSet*, EReconcileError&, TUpdateKind, TReconcileAction& action) {
        ++calls;
        action = raAbort;
    };
    cds.AppendRecord({1, "X"});
    cds.AppendRecord({2, "Y"});
    // Both inserts collide with existing IDs. The server's count of refusals is returned in full,
    // although the abort ends the handler calls after the first.
    EXPECT_EQ(cds.ApplyUpdates(-1), 2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cds.ChangeCount(), 2);
}

TEST_F(ClientDataSetProviderTest, OverMaxErrorsTheServerKeepsNothing)
{
    TClientDataSet cds;
    openOn(cds, "SELECT ID, NAME FROM T_CDS WHERE 1 = 0");
    cds.AppendRecord({30, "Gil"});
    cds.AppendRecord({1, "Dup"});
    // A limit of 0 is passed by the first refusal, so the good insert of Gil is undone too. Both
    // changes stay pending, since neither was saved.
    EXPECT_EQ(cds.ApplyUpdates(0), 1);
    EXPECT_EQ(cds.ChangeCount(), 2);
    EXPECT_EQ(names(), "1:Ana,2:Bruno,3:Carla");
}

TEST_F(ClientDataSetProviderTest, ALongApplyRefusesExactlyTheBadRowsAndReadsBackEveryOther)
{
    // 300 edits and 20 inserts go to the server many to a round trip; the
    // refused edits sit at the first row, at both sides of a trip's end and
    // at the last edit, among rows another user removed or changed.
    struct Case {
        const char* name;
        QList<int> duplicateAt;  // renamed to a name another row holds
        QList<int> goneAt;       // deleted by another user before the apply
        QList<int> changedAt;    // renamed by another user before the apply
    };
    const Case cases[] = {
        {"refusals among the edits", {100, 227, 228, 399}, {150}, {300}},
        {"nothing refused", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows 1 to 3 stay, because the duplicates below need the name Ana to be taken.
        pgExec("DELETE FROM T_CDS WHERE ID > 3");
        pgExec("INSERT INTO T_CDS (ID, NAME) SELECT g, 'R' || g FROM generate_series(100, 399) g");
        TClientDataSet cds;
        openOn(cds, "SELECT ID, NAME, SERIE FROM T_CDS WHERE ID >= 100 ORDER BY ID");
        // Keyed by ID, so the later comparison does not depend on the order in which refusals are
        // reported.
        QMap<int, QString> refused;  // ID -> message
        cds.OnReconcileError = [&](TClientDataSet* ds, EReconcileError& e, TUpdateKind kind,
                                   TReconcileAction& action) {
            // The 20 inserts use free IDs and names, so a refusal of any other kind would be an
            // error.
            EXPECT_EQ(kind, ukModify);
            refused.insert(ds->FieldByName("ID")->AsInteger(), e.Message());
            action = raSkip;
        };
        // The data set has already read these rows and will still edit them, which is what makes
        // their updates fail.
        for (int id : c.goneAt)
            pgExec(QString("DELETE FROM T_CDS WHERE ID = %1").arg(id));
        for (int id : c.changedAt)
            pgExec(QString("UPDATE T_CDS SET NAME = 'Otro %1' WHERE ID = %1").arg(id));
        for (cds.First(); !cds.Eof(); cds.Next()) {
            const int id = cds.FieldByName("ID")->AsInteger();
            cds.Edit();
            // In the first case row 100 becomes Ana and is refused, while row 101 becomes E101 and
            // goes through.
            cds.FieldByName("NAME")->SetAsString(c.duplicateAt.contains(id) ? QString("Ana")
                                                                             : QString("E%1").arg(id));
            cds.Post();
        }
        for (int id = 500; id < 520; ++id)
            cds.AppendRecord({id, QString("N%1").arg(id)});
        // For the first case this is 4 + 1 + 1 = 6 and for the second 0. No ID is in two lists, so
        // nothing is counted twice.
        const int bad = int(c.duplicateAt.size() + c.goneAt.size() + c.changedAt.size());
        EXPECT_EQ(cds.ApplyUpdates(-1), bad);
        EXPECT_EQ(cds.ChangeCount(), bad);

        // The three causes must stay distinguishable by message: a database error for a duplicate,
        // and separate texts for a row that is gone and one that was changed.
        QMap<int, QString> expectedRefusals;
        for (int id : c.duplicateAt)
            expectedRefusals.insert(id, "duplicate key");
        for (int id : c.goneAt)
            expectedRefusals.insert(id, "Record not found or changed by another user");
        for (int id : c.changedAt)
            expectedRefusals.insert(id, "Record changed by another user");
        EXPECT_EQ(refused.keys(), expectedRefusals.keys());
        for (auto it = expectedRefusals.cbegin(); it != expectedRefusals.cend(); ++it)
            EXPECT_TRUE(refused.value(it.key()).contains(it.value()))
                << it.key() << ": " << refused.value(it.key()).toStdString();

        // Every other row reached the table; the refused ones left it as it was.
        QStringList expectedRows;
        // Builds the table as it should be after the apply: row 150 is missing, row 227 keeps
        // R227, row 300 keeps the other user's Otro 300, and row 101 holds E101.
        for (int id = 100; id < 400; ++id) {
            if (c.goneAt.contains(id))
                continue;
            expectedRows << QString("%1:%2").arg(id).arg(c.duplicateAt.contains(id) ? QString("R%1").arg(id)
                                                         : c.changedAt.contains(id) ? QString("Otro %1").arg(id)
                                                                                    : QString("E%1").arg(id));
        }
        for (int id = 500; id < 520; ++id)
            expectedRows << QString("%1:N%1").arg(id);
        EXPECT_EQ(pgScalar("SELECT string_agg(ID || ':' || NAME, ',' ORDER BY ID) FROM T_CDS WHERE ID >= 100")
                      .toString(),
                  expectedRows.join(","));
        // The inserted rows came back with the numbers the server gave them.
        for (int id = 500; id < 520; ++id) {
            // Each inserted row is checked against its own SERIE, so numbers handed back to the
            // wrong rows of a batch would show.
            ASSERT_TRUE(cds.Locate("ID", id));
            EXPECT_EQ(cds.FieldByName("SERIE")->AsInteger(),
                      pgScalar(QString("SELECT SERIE FROM T_CDS WHERE ID = %1").arg(id)).toInt());
            EXPECT_GT(cds.FieldByName("SERIE")->AsInteger(), 0);
        }
    }
}

TEST_F(ClientDataSetProviderTest, SecondStatementIsRefusedAndNeverRuns)
{
    TClientDataSet cds;
    cds.SetRemoteServer(&conn);
    cds.SetProviderName("DtsPTemporal");
    cds.SetCommandText("SELECT ID FROM T_CDS; DROP TABLE T_CDS");
    // The whole text has to be refused at Open, before its first statement yields a result.
    EXPECT_THROW(cds.Open(), EDatabaseError);
    EXPECT_FALSE(cds.Active());
    // This query would itself fail if the DROP had run, so it checks that the table exists as well
    // as its rows.
    EXPECT_EQ(pgScalar("SELECT count(*) FROM T_CDS").toInt(), 3);
}

TEST_F(ClientDataSetProviderTest, ExecuteAndFetchParams)
{
    TClientDataSet cds;
    cds.SetRemoteServer(&conn);
    cds.SetProviderName("DtsPTemporal");
    cds.SetCommandText("UPDATE T_CDS SET AMOUNT = :AMOUNT WHERE ID = :ID");
    // Both parameters come from the command text, in order of appearance: AMOUNT first, then ID.
    ASSERT_EQ(cds.Params().Count(), 2);
    cds.Params().ParamByName("ID")->SetAsInteger(2);
    // Fetching the parameters must keep the value already given to ID; the checks below look for
    // the 2 set above.
    cds.FetchParams();
    ASSERT_EQ(cds.Params().Count(), 2);
    EXPECT_EQ(cds.Params()[0]->Name(), "AMOUNT");
    EXPECT_EQ(cds.Params().ParamByName("ID")->AsInteger(), 2);
    cds.Params().ParamByName("AMOUNT")->SetAsFloat(7.5);
    // The result is the number of rows the statement changed, here the single row with ID 2.
    EXPECT_EQ(cds.Execute(), 1);
    EXPECT_EQ(pgScalar("SELECT AMOUNT::text FROM T_CDS WHERE ID = 2"), QVariant("7.50"));
}

TEST_F(ClientDataSetProviderTest, ExisteCountsAndRefusesChanges)
{
    TClientDataSet cds;
    openOn(cds, "SELECT COUNT(*) AS EXISTE FROM T_CDS WHERE NAME = :NAME", "DtsPExiste");
    // NAME has no value yet, so no row matches and the count is 0. The query still returns one
    // row.
    EXPECT_EQ(cds.FieldByName("EXISTE")->AsInteger(), 0);
    cds.Close();
    cds.Params().ParamByName("NAME")->SetAsString("Bruno");
    cds.Open();
    EXPECT_EQ(cds.RecordCount(), 1);
    EXPECT_EQ(cds.FieldByName("EXISTE")->AsInteger(), 1);
    // The data set itself accepts the edit and the post; the refusal comes from the provider when
    // the change is applied.
    cds.Edit();
    cds.FieldByName("EXISTE")->SetAsInteger(5);
    cds.Post();
    // Unlike a refused row, which is counted and reconciled, a provider that takes no changes
    // makes the whole call throw. The edit stays pending.
    EXPECT_THROW(cds.ApplyUpdates(-1), EDatabaseError);
    EXPECT_EQ(cds.ChangeCount(), 1);

    TClientDataSet other;
    other.SetRemoteServer(&conn);
    other.SetProviderName("DtsPExiste");
    // The same table is readable through DtsPTemporal, but this provider also refuses a plain
    // select that does not count.
    other.SetCommandText("SELECT ID FROM T_CDS");
    EXPECT_THROW(other.Open(), EDatabaseError);
}

TEST_F(ClientDataSetProviderTest, OpeningWithoutServerOrWithUnknownProviderRaises)
{
    TClientDataSet cds;
    cds.SetProviderName("DtsPTemporal");
    cds.SetCommandText("SELECT 1");
    // With no server set there is nowhere to send the statement. The failed Open leaves the data
    // set closed, so it can be set up again below.
    EXPECT_THROW(cds.Open(), EDatabaseError);
    cds.SetRemoteServer(&conn);
    cds.SetProviderName("DtsNoExiste");
    // The broader Exception type is expected here, so the check does not tie an unknown provider
    // to a database error.
    EXPECT_THROW(cds.Open(), Exception);
    EXPECT_FALSE(cds.Active());
}

TEST_F(ClientDataSetProviderTest, ReconcileDialogShowsTheRecordAndReturnsTheChosenAction)
{
    TClientDataSet cds;
    openOn(cds, "SELECT ID, NAME FROM T_CDS ORDER BY ID");
    // Wires the data set to the dialog as a handler would in use: the action the user picks
    // becomes the answer to the reconcile.
    cds.OnReconcileError = [](TClientDataSet* ds, EReconcileError& e, TUpdateKind kind,
                              TReconcileAction& action) { action = HandleReconcileError(ds, kind, e); };
    QString message, kind, sent, original, unchanged;
    // The expectation is set before the apply because the dialog opens, is answered and closes
    // inside ApplyUpdates. Its texts are copied out here for the checks that follow.
    TDialogService::Instance().ExpectModal(
        [&](TForm* f) {
            auto* form = dynamic_cast<TReconcileErrorForm*>(f);
            ASSERT_NE(form, nullptr);
            message = form->ErrorMessage();
            kind = form->UpdateTypeText();
            // Grid rows follow the fields, so row 0 is ID and row 1 is NAME. Column 1 shows the
            // value sent and column 2 the value first read.
            unchanged = form->Grid()->item(0, 1)->text();
            sent = form->Grid()->item(1, 1)->text();
            original = form->Grid()->item(1, 2)->text();
            form->SetAction(raCancel);
            form->PressOK();
        },
        "TReconcileErrorForm");
    cds.Edit();
    cds.FieldByName("NAME")->SetAsString("Bruno");
    cds.Post();
    EXPECT_EQ(cds.ApplyUpdates(-1), 1);
    EXPECT_TRUE(message.contains("duplicate key")) << message.toStdString();
    EXPECT_EQ(kind, "Modified");
    EXPECT_EQ(unchanged, "<Unchanged>");
    EXPECT_EQ(sent, "Bruno");
    EXPECT_EQ(original, "Ana");
    // The chosen raCancel drops the change, so the record shows Ana again and can be edited anew
    // for the second dialog.
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_EQ(cds.FieldByName("NAME")->AsString(), "Ana");

    // Cancelling the dialog aborts: the change stays for the next apply.
    TDialogService::Instance().ExpectModal(
        [](TForm* f) { dynamic_cast<TReconcileErrorForm&>(*f).PressCancel(); }, "TReconcileErrorForm");
    cds.Edit();
    cds.FieldByName("NAME")->SetAsString("Bruno");
    cds.Post();
    EXPECT_EQ(cds.ApplyUpdates(-1), 1);
    EXPECT_EQ(cds.ChangeCount(), 1);
}

TEST_F(ClientDataSetProviderTest, ARowGoneOrMovedSinceItWasReadComesBackThroughTheReconcile)
{
    // Pairs the kind of change made on the client with what another user did to the same row.
    // Deleting the row and changing its key look the same from here: ID 1 no longer exists.
    struct Case {
        const char* name;
        TUpdateKind kind;
        const char* otherSession;  // run between the read and the apply
        const char* rowsAfter;
    };
    const Case cases[] = {
        {"edit of a deleted row", ukModify, "DELETE FROM T_CDS WHERE ID = 1", "2:Bruno,3:Carla"},
        {"edit of a re-keyed row", ukModify, "UPDATE T_CDS SET ID = 11 WHERE ID = 1",
         "2:Bruno,3:Carla,11:Ana"},
        {"delete of a deleted row", ukDelete, "DELETE FROM T_CDS WHERE ID = 1", "2:Bruno,3:Carla"},
        {"delete of a re-keyed row", ukDelete, "UPDATE T_CDS SET ID = 11 WHERE ID = 1",
         "2:Bruno,3:Carla,11:Ana"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears everything, because an earlier round may have deleted row 1 or moved it to ID 11.
        pgExec("DELETE FROM T_CDS");
        pgExec("INSERT INTO T_CDS (ID, NAME) VALUES (1, 'Ana'), (2, 'Bruno'), (3, 'Carla')");
        TClientDataSet cds;
        openOn(cds, "SELECT ID, NAME FROM T_CDS ORDER BY ID");
        ReconcileCall call;
        cds.OnReconcileError = [&](TClientDataSet*, EReconcileError& e, TUpdateKind kind,
                                   TReconcileAction& action) {
            ++call.count;
            call.message = e.Message();
            call.kind = kind;
            action = raSkip;
        };
        pgExec(c.otherSession);
        // The data set still holds the row as it was read, so ID 1 is found although the table has
        // lost it.
        ASSERT_TRUE(cds.Locate("ID", 1));
        if (c.kind == ukModify) {
            cds.Edit();
            cds.FieldByName("NAME")->SetAsString("Ana Maria");
            cds.Post();
        } else {
            cds.Delete();
        }
        EXPECT_EQ(cds.ApplyUpdates(-1), 1);
        EXPECT_EQ(call.count, 1);
        EXPECT_EQ(call.kind, c.kind);
        // All four cases give this one text, since neither an update nor a delete can tell a
        // removed row from a re-keyed one.
        EXPECT_EQ(call.message, "Record not found or changed by another user");
        EXPECT_EQ(cds.ChangeCount(), 1);
        // The re-keyed row 11 must be untouched: a change aimed at ID 1 may not follow the row to
        // its new key.
        EXPECT_EQ(names(), c.rowsAfter);
    }
}

TEST_F(ClientDataSetProviderTest, PositiveErrorLimits)
{
    // The limit is the number of refusals tolerated, and the apply is undone when the refusals
    // exceed it, not when they equal it.
    struct Case {
        QList<int> ids;  // appended in this order; 1 and 2 exist already
        int maxErrors;
        int refused;
        qint64 changesAfter;
        const char* rowsAfter;
    };
    // With IDs 30, 1, 31 there is one refusal. Limit 0 is exceeded, so all 3 changes stay pending
    // and nothing is saved; limit 1 is merely reached, so 30 and 31 are saved and 1 change
    // remains. With five changes and two refusals, limit 1 undoes all 5, while limit 2 saves three
    // and leaves 2.
    const Case cases[] = {
        // One refused change between good ones.
        {{30, 1, 31}, 0, 1, 3, "1:Ana,2:Bruno,3:Carla"},
        {{30, 1, 31}, 1, 1, 1, "1:Ana,2:Bruno,3:Carla,30:N30,31:N31"},
        {{30, 1, 31}, 2, 1, 1, "1:Ana,2:Bruno,3:Carla,30:N30,31:N31"},
        // Two refused: a limit of one is passed by the second.
        {{30, 1, 31, 2, 32}, 1, 2, 5, "1:Ana,2:Bruno,3:Carla"},
        {{30, 1, 31, 2, 32}, 2, 2, 2, "1:Ana,2:Bruno,3:Carla,30:N30,31:N31,32:N32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ids.size() << " changes, limit " << c.maxErrors);
        // Removes the rows saved by the previous round, including the 99 inserted at its end,
        // which would otherwise collide.
        pgExec("DELETE FROM T_CDS WHERE ID > 3");
        TClientDataSet cds;
        openOn(cds, "SELECT ID, NAME FROM T_CDS WHERE 1 = 0");
        int calls = 0;
        cds.OnReconcileError = [&](TClientDataSet*, EReconcileError&, TUpdateKind, TReconcileAction& action) {
            ++calls;
            action = raSkip;
        };
        for (int id : c.ids)
            cds.AppendRecord({id, QString("N%1").arg(id)});
        EXPECT_EQ(cds.ApplyUpdates(c.maxErrors), c.refused);
        // The handler sees each refusal even when the apply as a whole was undone.
        EXPECT_EQ(calls, c.refused);
        EXPECT_EQ(cds.ChangeCount(), c.changesAfter);
        EXPECT_EQ(names(), c.rowsAfter);

        // The server's session is left outside a transaction: what it saves
        // next is committed and seen from here.
        auto& server = dynamic_cast<TOstrakAppServer&>(*conn.AppServer());
        EXPECT_FALSE(server.Connection().InTransaction());
        // The first list holds a statement followed by the values for its parameters in order, so
        // 99 goes to ID and Zoe to NAME.
        QVariantList args = {
            QVariant(QVariantList{"INSERT INTO T_CDS (ID, NAME) VALUES (:ID, :NAME)", 99, "Zoe"}),
            QVariant(QVariantList{}), QString()};
        EXPECT_EQ(conn.AppServer()->Call("EjecutarSQL", args).toInt(), 0);
        EXPECT_EQ(pgScalar("SELECT NAME FROM T_CDS WHERE ID = 99"), QVariant("Zoe"));
    }
}

TEST_F(ClientDataSetProviderTest, AnApplyInsideTheCallersTransactionOverItsLimitUndoesOnlyItself)
{
    auto& server = dynamic_cast<TOstrakAppServer&>(*conn.AppServer());
    // This is the connection the server itself works on, so the transaction opened here surrounds
    // the apply made further down.
    TADConnection& db = server.Connection();
    db.StartTransaction();
    db.ExecSQL("INSERT INTO T_CDS (ID, NAME) VALUES (40, 'Caller')");
    TClientDataSet cds;
    openOn(cds, "SELECT ID, NAME FROM T_CDS WHERE 1 = 0");
    cds.AppendRecord({41, "Good"});
    cds.AppendRecord({1, "Dup"});
    // The duplicate passes the limit of 0, which undoes the good row 41 as well. Both remain
    // pending in the data set.
    EXPECT_EQ(cds.ApplyUpdates(0), 1);
    EXPECT_EQ(cds.ChangeCount(), 2);
    // Depth 1 means that the caller's transaction is still open: the apply closed its own level
    // and no more.
    ASSERT_EQ(db.TransactionDepth(), 1);
    db.Commit();
    // Row 40 was inserted before the apply and survives the commit, while 41 is absent, so the
    // undo stopped at the point where the apply began.
    EXPECT_EQ(names(), "1:Ana,2:Bruno,3:Carla,40:Caller");
}

}  // namespace
