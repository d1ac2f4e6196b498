// The providers the screens open by name on the local server: each bound
// provider reads and writes its own table and refuses any other; the export
// provider runs any query and changes nothing; a server can leave providers
// out.
#include <gtest/gtest.h>

#include "platform/appserver/MConnect.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/appserver/TableProviders.h"
#include "platform/db/DBClient.h"
#include "support/PgFixture.h"
#include "support/QtPrinters.h"

#include <QDateTime>

#include <functional>
#include <memory>

using namespace ostrak::test;

namespace {

// Opens client data sets on named providers through one connection and compares the outcome with
// the tables themselves. This function builds the server's settings from the fixture's database,
// with an optional list of providers to leave out. Provider classes are registered first, then the
// server class, and then the connection is opened, because a server offers what was registered
// before it was made. Reads go through Open, edits wait in the data set until ApplyUpdates, and
// Execute sends a statement directly. Registration outlasts a test, so the one that changes the
// settings puts the defaults back.
TAppServerSettings settingsFor(const QStringList& omit = {})
{
    const PgConnInfo& info = pgInfo();
    TAppServerSettings settings;
    settings.Server = info.host;
    settings.Port = info.port;
    settings.Database = info.database;
    settings.UserName = info.user;
    settings.OmitProviders = omit;
    return settings;
}

// SetUp empties no table, so a test that adds rows deletes them again through the providers.
class TableProvidersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterServerProviders();
        RegisterOstrakAppServer(settingsFor());
        conn.SetServerName(OstrakAppServerProgID);
        conn.Open();
    }

    // Builds a data set for one provider and opens it, letting exceptions from the server through
    // to the caller. The params callback runs after the statement is set, because that is what
    // brings the parameter P into being, and before Open, which needs its value.
    std::unique_ptr<TClientDataSet> open(const QString& provider, const QString& sql,
                                         const std::function<void(TParams&)>& params = nullptr)
    {
        auto cds = std::make_unique<TClientDataSet>();
        cds->SetRemoteServer(&conn);
        cds->SetProviderName(provider);
        cds->SetCommandText(sql);
        if (params)
            params(cds->Params());
        cds->Open();
        return cds;
    }

    // Data sets keep the address of this connection, so it has to outlive them.
    TDCOMConnection conn;
};

// One round trip for a provider: the screen's statement finds nothing, insert supplies the new
// row, then a single column is changed. The where text finds the same row in plain SQL,
// independently of the provider.
struct BoundCase {
    const char* provider;
    const char* table;
    const char* select;  // the screen's statement; :P is the one parameter
    QVariant param;
    QList<QPair<const char*, QVariant>> insert;
    const char* where;  // locates the new row in SQL
    const char* changed;
    QVariant changedTo;
};

TEST_F(TableProvidersTest, EachBoundProviderReadsAndWritesItsTable)
{
    const QDateTime when(QDate(2026, 2, 3), QTime(10, 11, 12));
    const QByteArray design("<report>\x01\x02</report>", 18);
    // The order matters: the first case creates company 77, which rows of later cases refer to.
    // The DtsPDRepo case searches for "nomempl" and stores "NOMEMPL", so it finds its row only
    // through the UPPER in its statement.
    const BoundCase cases[] = {
        {"DtsGnEmpre",
         "GN_EMPRE",
         "SELECT COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR FROM GN_EMPRE WHERE COD_EMPR = "
         ":P",
         77,
         {{"COD_EMPR", 77}, {"INI_EMPR", "PRB"}, {"NOM_EMPR", "EMPRESA DE PRUEBA"}, {"NIT_EMPR", 900123}},
         "COD_EMPR = 77",
         "NOM_EMPR",
         "EMPRESA RENOMBRADA"},
        {"DtsPGnUempr",
         "GN_UEMPR",
         "select * from gn_uempr where cod_usua = :P",
         "NOMINA",
         {{"COD_USUA", "NOMINA"}, {"COD_EMPR", 77}, {"ACT_ESTA", "A"}},
         "COD_USUA = 'NOMINA' AND COD_EMPR = 77",
         "ACT_ESTA",
         "M"},
        {"DtsPGnDloge",
         "GN_DLOGE",
         "SELECT * FROM GN_DLOGE WHERE RMT_LOGP = :P",
         5,
         {{"COD_EMPR", 77},
          {"RMT_LOGP", 5},
          {"COD_USUA", "ADMIN"},
          {"COD_PROG", "NOMPR"},
          {"FEC_PROC", when},
          {"RMT_THRD", 1},
          {"TXT_ERRO", "<b>1</b> línea"}},
         "RMT_LOGP = 5",
         "TXT_ERRO",
         "otra línea"},
        {"DtsPCWord",
         "GN_CWORD",
         "SELECT * FROM GN_CWORD WHERE FOR_CWOR = :P",
         "NOMEMPL",
         {{"ACT_USUA", "ADMIN"},
          {"ACT_ESTA", "A"},
          {"FOR_CWOR", "NOMEMPL"},
          {"RMT_CWOR", 1},
          {"NOM_CWOR", "Carta"},
          {"RUT_PLAN", "C:\\Word\\carta.dot"},
          {"RUT_DATA", "C:\\Word\\carta.txt"},
          {"CAM_GENE", "COD_EMPL,NOM_EMPL"}},
         "FOR_CWOR = 'NOMEMPL' AND RMT_CWOR = 1",
         "NOM_CWOR",
         "Carta nueva"},
        {"DtsPDRepo",
         "GN_DREPO",
         " SELECT ACT_USUA, ACT_HORA, ACT_ESTA,  FOR_DREP, RMT_DREP, NOM_DREP,  RUT_DREP, REP_PLAN  FROM "
         "GN_DREPO "
         " WHERE UPPER (FOR_DREP) = UPPER (:P) ",
         "nomempl",
         {{"ACT_USUA", "ADMIN"},
          {"ACT_HORA", when},
          {"ACT_ESTA", "A"},
          {"FOR_DREP", "NOMEMPL"},
          {"RMT_DREP", 1},
          {"NOM_DREP", "Listado"},
          {"RUT_DREP", "PLANTILLA DINAMICA FASTREPORTS"},
          {"REP_PLAN", design}},
         "FOR_DREP = 'NOMEMPL' AND RMT_DREP = 1",
         "NOM_DREP",
         "Listado nuevo"},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.provider);
        const QString count = QString("SELECT count(*) FROM %1 WHERE %2").arg(c.table, c.where);
        auto cds = open(c.provider, c.select, [&](TParams& p) { p.ParamByName("P")->SetValue(c.param); });
        // The new row must not exist beforehand, or the counts of 1 further down would prove
        // nothing.
        EXPECT_EQ(cds->RecordCount(), 0);
        cds->Append();
        for (const auto& [field, value] : c.insert)
            cds->FieldByName(field)->SetValue(value);
        cds->Post();
        // Post keeps the row in the client; ApplyUpdates sends it. The argument 0 tolerates no
        // errors, and the result is the number of errors.
        ASSERT_EQ(cds->ApplyUpdates(0), 0);
        EXPECT_EQ(pgScalar(count).toInt(), 1);

        // Reopening runs the statement again with the same parameter, so the row edited next comes
        // from the server and not from the client's copy.
        cds->Close();
        cds->Open();
        ASSERT_EQ(cds->RecordCount(), 1);
        cds->Edit();
        cds->FieldByName(c.changed)->SetValue(c.changedTo);
        cds->Post();
        ASSERT_EQ(cds->ApplyUpdates(0), 0);
        // The cast lets one query serve columns of different types, and trim drops the padding a
        // fixed-length column would add.
        EXPECT_EQ(
            pgScalar(QString("SELECT trim(%1::text) FROM %2 WHERE %3").arg(c.changed, c.table, c.where)),
            QVariant(c.changedTo.toString()));
        // The report contains control bytes, so it is compared as bytes and not through the text
        // cast above. It also shows that changing the name left it alone.
        if (QString(c.table) == "GN_DREPO")
            EXPECT_EQ(pgScalar(QString("SELECT REP_PLAN FROM GN_DREPO WHERE %1").arg(c.where)),
                      QVariant(design));
        if (QString(c.table) == "GN_DLOGE")
            EXPECT_GT(cds->FieldByName("RMT_ERRO")->Value().toInt(), 0);  // the identity came back
    }
    // Deleting goes last first: the user's company row needs the company.
    for (int i = int(std::size(cases)) - 1; i >= 0; --i) {
        const BoundCase& c = cases[i];
        SCOPED_TRACE(c.provider);
        auto cds = open(c.provider, c.select, [&](TParams& p) { p.ParamByName("P")->SetValue(c.param); });
        ASSERT_EQ(cds->RecordCount(), 1);
        cds->Delete();
        // Delete, like Post, is a change in the client until it is applied.
        ASSERT_EQ(cds->ApplyUpdates(0), 0);
        EXPECT_EQ(pgScalar(QString("SELECT count(*) FROM %1 WHERE %2").arg(c.table, c.where)).toInt(), 0);
    }
}

TEST_F(TableProvidersTest, ABoundProviderRefusesStatementsOnOtherTables)
{
    // This row is the one that the permitted DELETE further down removes.
    pgExec("INSERT INTO GN_CWORD (FOR_CWOR, RMT_CWOR, NOM_CWOR) VALUES ('X', 1, 'Uno')");
    struct Case {
        const char* provider;
        const char* sql;
        const char* uses;
    };
    // The other table appears alone, inside a subquery and beside the provider's own table, so
    // looking at the first table after FROM would not be enough.
    const Case cases[] = {
        {"DtsPCWord", "SELECT * FROM GN_EMPRE", "GN_EMPRE"},
        {"DtsPCWord", "SELECT * FROM GN_CWORD WHERE FOR_CWOR IN (SELECT COD_USUA FROM GN_USUAR)", "GN_USUAR"},
        {"DtsPCWord", "SELECT C.*, E.NOM_EMPR FROM GN_CWORD C, GN_EMPRE E", "GN_EMPRE"},
        {"DtsGnEmpre", "SELECT * FROM GN_USUAR", "GN_USUAR"},
        {"DtsPDRepo", "SELECT * FROM GN_CWORD", "GN_CWORD"},
        {"DtsPGnDloge", "SELECT * FROM AS_SESIO", "AS_SESIO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            open(c.provider, c.sql);
            FAIL() << "opened";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(QString("%1 serves the table").arg(c.provider)))
                << e.Message().toStdString();
            // The message has to name the table that caused the refusal as well as the provider.
            EXPECT_TRUE(e.Message().contains(c.uses)) << e.Message().toStdString();
        }
    }

    // Executing through it: a statement on another table is refused before it runs.
    TClientDataSet cds;
    cds.SetRemoteServer(&conn);
    cds.SetProviderName("DtsPCWord");
    // The condition matches negative codes, so companies 1 to 3 would survive even if the
    // statement did run.
    cds.SetCommandText("DELETE FROM GN_EMPRE WHERE COD_EMPR < 0");
    EXPECT_THROW(cds.Execute(), EDatabaseError);
    cds.SetCommandText("DELETE FROM GN_CWORD WHERE FOR_CWOR = 'X'");
    // Execute returns the number of rows affected, here the one inserted at the start.
    EXPECT_EQ(cds.Execute(), 1);

    // A statement the server cannot plan is refused with its reason.
    try {
        // A missing table is reported differently from a forbidden one: the message starts with
        // the provider's name and says that the statement cannot be run.
        open("DtsPCWord", "SELECT * FROM NO_SUCH_TABLE");
        FAIL() << "opened";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith("DtsPCWord: the statement cannot be run"))
            << e.Message().toStdString();
    }
}

TEST_F(TableProvidersTest, TheExportProviderRunsAnyQueryAndChangesNothing)
{
    // A join of two tables, which a bound provider would refuse. Each GN_UEMPR row meets one
    // company, so the row count equals that of GN_UEMPR.
    auto cds =
        open("DtsPExpExcel",
             "SELECT E.COD_EMPR, E.NOM_EMPR, U.COD_USUA FROM GN_EMPRE E JOIN GN_UEMPR U ON U.COD_EMPR = "
             "E.COD_EMPR ORDER BY 1, 3");
    EXPECT_EQ(cds->RecordCount(), pgScalar("SELECT count(*) FROM GN_UEMPR").toInt());

    // Taken before the attempts, so the comparison below does not depend on how many companies
    // there are.
    const int companies = pgScalar("SELECT count(*) FROM GN_EMPRE").toInt();
    // Both statements return rows as a query does, and the first even ends in a SELECT, so neither
    // the shape of the result nor the last keyword shows that they delete.
    for (const char* sql : {"WITH d AS (DELETE FROM GN_EMPRE RETURNING *) SELECT * FROM d",
                            "DELETE FROM GN_EMPRE RETURNING *"}) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(open("DtsPExpExcel", sql), EDatabaseError);
    }
    TClientDataSet exec;
    exec.SetRemoteServer(&conn);
    exec.SetProviderName("DtsPExpExcel");
    exec.SetCommandText("UPDATE GN_EMPRE SET NOM_EMPR = 'X'");
    // Execute is a second way to the server beside Open, and it must refuse changes too.
    EXPECT_THROW(exec.Execute(), EDatabaseError);
    EXPECT_EQ(pgScalar("SELECT count(*) FROM GN_EMPRE").toInt(), companies);
    EXPECT_EQ(pgScalar("SELECT count(*) FROM GN_EMPRE WHERE NOM_EMPR = 'X'").toInt(), 0);

    // Rows of an export cannot be sent back.
    auto one = open("DtsPExpExcel", "SELECT COD_EMPR, NOM_EMPR FROM GN_EMPRE ORDER BY COD_EMPR");
    one->Edit();
    one->FieldByName("NOM_EMPR")->SetValue("CAMBIADA");
    one->Post();
    // An argument of -1 sets no limit on errors, so the exception comes from the provider's
    // refusal and not from a limit being reached.
    EXPECT_THROW(one->ApplyUpdates(-1), EDatabaseError);
    // A failed apply must not discard the user's edit.
    EXPECT_EQ(one->ChangeCount(), 1);  // the change stays with the client
    EXPECT_EQ(pgScalar("SELECT count(*) FROM GN_EMPRE WHERE NOM_EMPR = 'CAMBIADA'").toInt(), 0);
}

// Does without the fixture, because the settings must be in place before the connection creates
// its server.
TEST(TableProvidersSettings, AServerLeavesOutTheProvidersItsSettingsName)
{
    RegisterServerProviders();
    // Given in lower case on purpose: the name still leaves out DtsPDRepo, so the list is matched
    // without regard to case.
    RegisterOstrakAppServer(settingsFor({"dtspdrepo"}));
    TDCOMConnection conn;
    conn.SetServerName(OstrakAppServerProgID);
    conn.Open();
    const QStringList names = conn.AppServer()->GetProviderNames();
    EXPECT_FALSE(names.contains("DtsPDRepo", Qt::CaseInsensitive));
    // Leaving out one provider must not take others with it.
    for (const char* kept :
         {"DtsPTemporal", "DtsGnEmpre", "DtsPGnUempr", "DtsPExpExcel", "DtsPGnDloge", "DtsPCWord"})
        EXPECT_TRUE(names.contains(kept, Qt::CaseInsensitive)) << kept;

    TClientDataSet cds;
    cds.SetRemoteServer(&conn);
    cds.SetProviderName("DtsPDRepo");
    cds.SetCommandText("SELECT * FROM GN_DREPO");
    // Catches the general Exception, since the text is what matters here: the data set's Open
    // passes on the server's message for a provider it does not have.
    try {
        cds.Open();
        FAIL() << "opened";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains("Provider not exported: DtsPDRepo")) << e.Message().toStdString();
    }
    // Closed first, then registered again without omissions, so that servers made by later tests
    // offer DtsPDRepo.
    conn.Close();
    RegisterOstrakAppServer(settingsFor());
}

}  // namespace
