// Code lists: the combo box and the list box show names while the field and
// the caller get codes; a code absent from the list shows no selection.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>

#include "data/USClientDataSet.h"
#include "data/Zdbcmcod.h"
#include "platform/appserver/MConnect.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/db/DataSource.h"
#include "support/PgFixture.h"
#include "support/QtPrinters.h"

using namespace ostrak::test;

namespace {

class CodigoBoxTest : public ::testing::Test {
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
        pgExec("DROP TABLE IF EXISTS T_PRIO");
        pgExec("CREATE TABLE T_PRIO (ID integer PRIMARY KEY, PRI_ORID varchar(1))");
        pgExec("INSERT INTO T_PRIO VALUES (1, '1'), (2, '7'), (3, NULL)");
        cds.SetRemoteServer(&conn);
        cds.SetProviderName("DtsPTemporal");
        cds.SetCommandText("SELECT ID, PRI_ORID FROM T_PRIO ORDER BY ID");
        cds.Open();
        ds.SetDataSet(&cds);
        box.SetItems({"Alta", "Media", "Baja"});
        box.SetCodigos({"0", "1", "2"});
        box.SetDataField("PRI_ORID");
        box.SetDataSource(&ds);
    }

    TDCOMConnection conn;
    SClientDataSet cds;
    TDataSource ds;
    TDBCmbCodigoBox box{nullptr};
};

TEST_F(CodigoBoxTest, ShowsNamesAndStoresCodes)
{
    EXPECT_EQ(box.Text(), "Media");
    cds.Next();  // "7" is not a code of the list
    EXPECT_EQ(box.ItemIndex(), -1);
    cds.Next();  // null
    EXPECT_EQ(box.ItemIndex(), -1);
    cds.First();
    emit box.Combo()->activated(2);
    EXPECT_EQ(cds.FieldByName("PRI_ORID")->AsString(), "2");
    cds.Post();
    EXPECT_EQ(pgScalar("SELECT PRI_ORID FROM T_PRIO WHERE ID = 1").toString(), "2");
    EXPECT_EQ(box.Text(), "Baja");
}

TEST(ZsListCodigo, SelectedLineGivesItsCode)
{
    TZsListCodigo list(nullptr);
    list.SetItems({"GERENTE", "ANALISTA"});
    list.SetCodigos({"GER", "ANA"});
    EXPECT_EQ(list.Codigo(), "");
    list.List()->setCurrentRow(1);
    EXPECT_EQ(list.Codigo(), "ANA");
}

}  // namespace
