// The suite's query on the suite's connection: stored settings (the log
// password kept out of every published property) over a working query.
#include <gtest/gtest.h>

#include "data/USDatabase.h"
#include "data/USQuery.h"
#include "support/PgFixture.h"
#include "support/QtPrinters.h"

using namespace ostrak::test;

namespace {

// Each test gets its own SDatabase and a freshly built T_SQRY with two rows, so a test may change
// or delete rows without affecting the next one.
class SQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const PgConnInfo& info = pgInfo();
        // The parameters must be in place before the first ExecSQL, which needs the connection
        // they describe. Nothing here opens it explicitly.
        db.Params()->SetValue("Server", info.host);
        db.Params()->SetValue("Port", QString::number(info.port));
        db.Params()->SetValue("Database", info.database);
        db.Params()->SetValue("User_Name", info.user);
        // No TearDown removes the table, so one left by an earlier test has to be dropped before
        // it is created again.
        db.ExecSQL("DROP TABLE IF EXISTS T_SQRY");
        db.ExecSQL("CREATE TABLE T_SQRY (ID integer PRIMARY KEY, NAME varchar(20))");
        db.ExecSQL("INSERT INTO T_SQRY VALUES (1, 'Ana'), (2, 'Bruno')");
    }
    SDatabase db;
};

TEST_F(SQueryTest, StoredSettingsReadBackUnchanged)
{
    SQuery qry;
    const QStringList texts = {"SMainTable",   "Criteria",           "SortCriteria",        "SProgramName",
                               "SUser",        "OriginalSQL",        "SIPcliente",          "SMaquinaCliente",
                               "STiempoLog",   "SFiltrarUsuarioLog", "SFiltrarProgramaLog", "SHostNameLog",
                               "SDataBaseLog", "SUserDataBaseLog"};
    // Each value carries its property's name, such as "SUser=x". If two properties shared storage,
    // the later one would no longer read as empty at its first check.
    for (const QString& prop : texts) {
        EXPECT_EQ(qry.GetPropValue(prop), QVariant(QString())) << prop.toStdString();
        qry.SetPropValue(prop, prop + "=x");
        EXPECT_EQ(qry.GetPropValue(prop), QVariant(prop + "=x")) << prop.toStdString();
    }
    // Unlike the client dataset's, this company is kept, at full width.
    qry.SetPropValue("Company", 70000);
    EXPECT_EQ(qry.Company(), 70000);
    qry.SetPropValue("DebugMode", true);
    qry.SetPropValue("SLogSQL", true);
    EXPECT_TRUE(qry.DebugMode());
    EXPECT_TRUE(qry.SLogSQL());
}

TEST_F(SQueryTest, LogPasswordIsMemoryOnly)
{
    SQuery qry;
    EXPECT_EQ(qry.SPasswordDataBaseLog(), "") << "no built-in password";
    qry.SetSPasswordDataBaseLog("clave-log");
    EXPECT_EQ(qry.SPasswordDataBaseLog(), "clave-log");
    EXPECT_FALSE(qry.IsPublishedProp("SPasswordDataBaseLog"));
    // Searching the values of all published properties also catches the password if it were
    // exposed under a different name.
    for (const QString& prop : qry.PublishedProps())
        EXPECT_NE(qry.GetPropValue(prop).toString(), "clave-log") << prop.toStdString();
}

TEST_F(SQueryTest, OpensEditsAndExecutesAsItsBase)
{
    // The module owns the query and is local to the test, so both are gone before the fixture's
    // db, which the query uses.
    TComponent module;
    auto* qry = new SQuery(&module);
    qry->SetConnection(&db);
    qry->SetSMainTable("T_SQRY");
    qry->SQL()->SetText("SELECT ID, NAME FROM T_SQRY WHERE ID >= :PIN_ID ORDER BY ID");
    // With 2 bound, the condition leaves out Ana and returns the single row for Bruno.
    qry->ParamByName("PIN_ID")->SetAsInteger(2);
    qry->Open();
    ASSERT_EQ(qry->RecordCount(), 1);
    EXPECT_EQ(qry->FieldByName("NAME")->AsString(), "Bruno");
    qry->Edit();
    qry->FieldByName("NAME")->SetAsString("Bruno Diaz");
    qry->Post();
    // Reading through db and not through qry shows that Post reached the table and not just the
    // query's own record.
    EXPECT_EQ(db.ExecSQLScalar("SELECT NAME FROM T_SQRY WHERE ID = 2"), QVariant("Bruno Diaz"));
    qry->Close();
    // The statement passed here is run in place of the query's own SQL. The result is the number
    // of rows affected: one, as row 1 still exists.
    EXPECT_EQ(qry->ExecSQL("DELETE FROM T_SQRY WHERE ID = 1"), 1);
    EXPECT_EQ(qry->SMainTable(), "T_SQRY");
}

}  // namespace
