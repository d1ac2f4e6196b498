// The suite's data source, database connection and provider: their stored
// settings, the passwords kept out of every published property, and the base
// behaviour that still runs underneath.
#include <gtest/gtest.h>

#include "data/USClientDataSet.h"
#include "data/USDataSource.h"
#include "data/USDatabase.h"
#include "data/USProvider.h"
#include "platform/db/Params.h"
#include "support/PgFixture.h"
#include "support/QtPrinters.h"

using namespace ostrak::test;

namespace {

// Takes the base connection type, so an SDatabase is opened through the same parameters as its
// base. They are filled in before SetConnected, which uses them.
void connectToFixture(TADConnection& c)
{
    const PgConnInfo& info = pgInfo();
    c.Params()->SetValue("Server", info.host);
    c.Params()->SetValue("Port", QString::number(info.port));
    c.Params()->SetValue("Database", info.database);
    c.Params()->SetValue("User_Name", info.user);
    c.SetConnected(true);
}

// Makes the walk observable: it claims the components whose names start with "Edt" and records
// each one it is triggered for. A null from GetDataSource means the component does not belong to
// this source.
class CountingDataSource : public SDataSource {
public:
    using SDataSource::SDataSource;
    TDataSource* GetDataSource(TComponent* component) override
    {
        return component->Name().startsWith("Edt") ? this : nullptr;
    }
    void TriggerRequiredColorChange(TComponent* component) override { triggered << component->Name(); }
    QStringList triggered;
};

TEST(SDataSourceTest, RequiredColorWalkChangesNothingAndReachesOnlyItsComponents)
{
    TComponent form;
    auto* cds = new SClientDataSet(&form);
    cds->SetName("CdsDatos");
    cds->FieldDefs().Add("ID", ftInteger);
    cds->CreateDataSet();
    auto* dts = new SDataSource(&form);
    dts->SetName("DtsDatos");
    dts->SetDataSet(cds);
    dts->UpdateComponentRequiredColor();
    // Two is the dataset and the data source themselves, so the walk has added nothing to the
    // form.
    EXPECT_EQ(form.ComponentCount(), 2);
    EXPECT_EQ(cds->State(), dsBrowse);
    EXPECT_EQ(dts->State(), dsBrowse);

    // It shares the form as owner with the components below, and the walk finds them through that
    // owner.
    auto* counting = new CountingDataSource(&form);
    (new TComponent(&form))->SetName("EdtCodigo");
    (new TComponent(&form))->SetName("LblCodigo");
    (new TComponent(&form))->SetName("EdtNombre");
    counting->UpdateComponentRequiredColor();
    // LblCodigo is left out because GetDataSource returned null for it; the other two come in the
    // order they were created.
    EXPECT_EQ(counting->triggered, QStringList({"EdtCodigo", "EdtNombre"}));

    // Without an owner there are no components to walk, and the call must simply return.
    SDataSource alone;
    EXPECT_NO_THROW(alone.UpdateComponentRequiredColor());
}

TEST(SDataSourceTest, NavigatorIsAStoredReference)
{
    SDataSource dts;
    EXPECT_EQ(dts.SNavigator(), nullptr);
    EXPECT_TRUE(dts.IsPublishedProp("SNavigator"));
}

TEST(SDatabaseTest, SettingsAreStoredAndThePasswordIsNeverPublished)
{
    SDatabase db;
    EXPECT_EQ(db.SPassword(), "") << "no built-in password";
    db.SetPropValue("SProgramName", "NMPERSO");
    db.SetPropValue("SUser", "ADMIN");
    db.SetPropValue("STransac", true);
    db.SetPropValue("SIsolationLevel", 2);
    db.SetSPassword("s3creta");
    EXPECT_EQ(db.SProgramName(), "NMPERSO");
    EXPECT_EQ(db.SUser(), "ADMIN");
    EXPECT_TRUE(db.STransac());
    EXPECT_EQ(db.SIsolationLevel(), 2);
    EXPECT_EQ(db.SPassword(), "s3creta");

    EXPECT_FALSE(db.IsPublishedProp("SPassword"));
    // Writing the password by property name raises an error instead of being ignored, so it cannot
    // be set from stored properties.
    EXPECT_THROW(db.SetPropValue("SPassword", "x"), EPropertyError);
    // Goes through the values and not just the names, so the password would also be noticed under
    // another property.
    for (const QString& prop : db.PublishedProps())
        EXPECT_NE(db.GetPropValue(prop).toString(), "s3creta") << prop.toStdString();
    EXPECT_TRUE(db.IsPublishedProp("LoginPrompt"));
}

TEST(SDatabaseTest, ConnectsAndRunsStatementsAsItsBase)
{
    SDatabase db;
    db.SetSUser("ADMIN");
    connectToFixture(db);
    EXPECT_TRUE(db.Connected());
    // Values go to the placeholders in order: :A gets uno and :B gets dos, which gives "unodos".
    EXPECT_EQ(db.ExecSQLScalar("SELECT :A || :B", {QString("uno"), QString("dos")}), QVariant("unodos"));
    db.SetConnected(false);
    EXPECT_FALSE(db.Connected());
    // SUser is a setting of its own, apart from the User_Name used to connect, and it survives the
    // disconnect.
    EXPECT_EQ(db.SUser(), "ADMIN");
}

TEST(SProviderTest, SettingsAreStoredAndTheLogPasswordIsNeverPublished)
{
    SDatabase db;
    TComponent owner;
    // The owner frees the provider. As db is declared before owner it is destroyed after it, so
    // the provider never outlives its connection.
    auto* prv = new SProvider(db, &owner);
    prv->SetName("PrvDatos");
    const QStringList props = {"SAuditoria",   "SProgramName", "SIPcliente",      "SMaquinaCliente",
                               "SHostNameLog", "SDataBaseLog", "SUserDataBaseLog"};
    for (const QString& prop : props) {
        prv->SetPropValue(prop, prop + "-valor");
        EXPECT_EQ(prv->GetPropValue(prop), QVariant(prop + "-valor"));
    }
    EXPECT_EQ(prv->SPasswordDataBaseLog(), "");
    prv->SetSPasswordDataBaseLog("clave");
    EXPECT_EQ(prv->SPasswordDataBaseLog(), "clave");
    EXPECT_FALSE(prv->IsPublishedProp("SPasswordDataBaseLog"));
    EXPECT_EQ(owner.FindComponent("PrvDatos"), prv);
}

TEST(SProviderTest, ResolvesAsItsBaseWithTheAuditHookInPlace)
{
    SDatabase db;
    connectToFixture(db);
    db.ExecSQL("DROP TABLE IF EXISTS T_SPRV");
    db.ExecSQL("CREATE TABLE T_SPRV (ID integer PRIMARY KEY, NAME varchar(20))");
    db.ExecSQL("INSERT INTO T_SPRV VALUES (1, 'Ana')");
    SProvider prv(db);
    int audited = 0;
    // Calls GenerarAuditoria from the provider's own event, so the test covers it during a real
    // update and counts how often the event fires.
    prv.AfterUpdateRecord = [&](TDataSetProvider* sender, const TProviderUpdateRecord& record) {
        ++audited;
        prv.GenerarAuditoria(sender, record);
    };
    TParams params;
    TDataPacket packet = prv.GetRecords("SELECT ID, NAME FROM T_SPRV", params);
    ASSERT_EQ(packet.Rows.size(), 1u);

    TDataPacket delta;
    // The delta is built by hand as a client would send it, and it reuses the packet's field list
    // so that the values line up by position.
    delta.Fields = packet.Fields;
    TDataPacketRow row;
    row.Status = usModified;
    // Original holds the row as it was read and Values the row as it should become. Only index 1,
    // NAME, differs, so the update changes Ana to Ana Maria in row 1.
    row.Original = packet.Rows[0].Values;
    row.Values = packet.Rows[0].Values;
    row.Values[1] = QString("Ana Maria");
    delta.Rows.push_back(row);
    const TApplyResult result = prv.ApplyUpdates("SELECT ID, NAME FROM T_SPRV", params, delta, -1);
    EXPECT_EQ(result.ErrorCount, 0);
    // One modified row gives one event, and the check below shows that the update still reached
    // the table with the hook attached.
    EXPECT_EQ(audited, 1);
    EXPECT_EQ(db.ExecSQLScalar("SELECT NAME FROM T_SPRV WHERE ID = 1"), QVariant("Ana Maria"));
}

}  // namespace
