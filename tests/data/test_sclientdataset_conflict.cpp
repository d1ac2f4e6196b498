// Two sessions of the suite's client dataset on one row of the PostgreSQL
// fixture: a save made after another session changed the row is refused
// with "Record changed by another user" through the reconcile dialog, and
// the other session's change stays. A save that meets no other change goes
// through, whatever the column types; a provider that asks for the key
// alone keeps the old last-save-wins behaviour.
#include <gtest/gtest.h>

#include <QRadioButton>

#include "data/USClientDataSet.h"
#include "platform/appserver/DataSetProvider.h"
#include "platform/appserver/MConnect.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/db/ReconcileDialog.h"
#include "platform/ui/Dialogs.h"
#include "support/PgFixture.h"
#include "support/QtPrinters.h"

using namespace ostrak::test;

namespace {

const QString kChanged = QStringLiteral("Record changed by another user");

struct Session {
    TDCOMConnection conn;
    SClientDataSet cds;

    void open(const QString& name, const QString& provider)
    {
        conn.SetServerName(OstrakAppServerProgID);
        conn.Open();
        cds.SetName(name);
        cds.SetRemoteServer(&conn);
        cds.SetProviderName(provider);
        cds.SQL()->SetText("SELECT ID, NOMBRE, SALDO, TASA, NOTA, ACT_HORA, CUERPO FROM T_CONFLICTO ORDER BY ID");
        cds.Open();
    }
    void set(const QString& field, const QVariant& value)
    {
        cds.Edit();
        if (value.isValid())
            cds.FieldByName(field)->SetValue(value);
        else
            cds.FieldByName(field)->Clear();
        cds.Post();
    }
};

// What the reconcile dialog showed for one refused save.
struct Shown {
    int times = 0;
    QString message;
    QString kind;
    QStringList choices;
};

void ExpectDialog(Shown& shown)
{
    TDialogService::Instance().ExpectModal(
        [&shown](TForm* form) {
            auto* dlg = qobject_cast<TReconcileErrorForm*>(form);
            ASSERT_NE(dlg, nullptr);
            ++shown.times;
            shown.message = dlg->ErrorMessage();
            shown.kind = dlg->UpdateTypeText();
            for (QRadioButton* b : form->Widget()->findChildren<QRadioButton*>())
                shown.choices << b->text();
            dlg->SetAction(raCancel);
            dlg->PressOK();
        },
        "TReconcileErrorForm");
}

class ConcurrentSaves : public ::testing::Test {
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
        TOstrakAppServer::RegisterProviderClass(QStringLiteral("DtsPSoloClave"), [](TOstrakAppServer& server) {
            auto p = std::make_shared<TDataSetProvider>(server.Connection());
            p->SetUpdateMode(upWhereKeyOnly);
            return p;
        });
        TOstrakAppServer::RegisterProviderClass(QStringLiteral("DtsPCambiados"), [](TOstrakAppServer& server) {
            auto p = std::make_shared<TDataSetProvider>(server.Connection());
            p->SetUpdateMode(upWhereChanged);
            return p;
        });
        RegisterOstrakAppServer(settings);
        pgExec("DROP TABLE IF EXISTS T_CONFLICTO");
        // ACT_HORA keeps microseconds, TASA is a single-precision number:
        // both must compare as they were read.
        pgExec(
            "CREATE TABLE T_CONFLICTO (ID integer PRIMARY KEY, NOMBRE varchar(40) NOT NULL, "
            "SALDO numeric(12,2), TASA real, NOTA char(10), ACT_HORA timestamp, CUERPO text)");
        pgExec(
            "INSERT INTO T_CONFLICTO VALUES (1, 'Ana', 1234567.89, 0.1, NULL, "
            "'2024-05-06 07:08:09.123456', 'largo'), (2, 'Bruno', NULL, NULL, 'nota', NULL, NULL)");
    }
    static QString row(int id)
    {
        return pgScalar(QStringLiteral("SELECT NOMBRE || '|' || COALESCE(SALDO::text, '-') || '|' || "
                                       "COALESCE(TRIM(NOTA), '-') FROM T_CONFLICTO WHERE ID = %1")
                            .arg(id))
            .toString();
    }
    void openBoth(const QString& provider = QStringLiteral("DtsPTemporal"))
    {
        a.open("CdsSesionA", provider);
        b.open("CdsSesionB", provider);
    }

    Session a;
    Session b;
};

struct ConflictCase {
    const char* name;
    const char* firstField;  // what session A changes and saves first
    QVariant firstValue;
    const char* secondField;  // what session B, still on the old row, then saves
    QVariant secondValue;
    int id;
    const char* after;  // the row afterwards: A's change, B's refused
};

class Conflict : public ConcurrentSaves, public ::testing::WithParamInterface<ConflictCase> {};

TEST_P(Conflict, TheSecondSaveIsRefusedAndTheFirstChangeStays)
{
    const ConflictCase c = GetParam();
    openBoth();
    ASSERT_TRUE(a.cds.Locate("ID", c.id, {}));
    ASSERT_TRUE(b.cds.Locate("ID", c.id, {}));
    a.set(c.firstField, c.firstValue);
    ASSERT_EQ(a.cds.ChangeCount(), 0);
    ASSERT_EQ(row(c.id), c.after);

    Shown shown;
    ExpectDialog(shown);
    EXPECT_NO_THROW(b.set(c.secondField, c.secondValue));
    EXPECT_EQ(shown.times, 1);
    EXPECT_EQ(shown.message, kChanged);
    EXPECT_EQ(shown.kind, "Modified");
    EXPECT_EQ(shown.choices, (QStringList{"Skip", "Cancel", "Correct", "Refresh", "Merge"}));
    EXPECT_EQ(row(c.id), c.after);  // nothing of B was written
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Conflict,
    ::testing::Values(
        ConflictCase{"same_field", "NOMBRE", "Ana A", "NOMBRE", "Ana B", 1, "Ana A|1234567.89|-"},
        ConflictCase{"other_field", "SALDO", 5.5, "NOMBRE", "Ana B", 1, "Ana|5.50|-"},
        // B read NOTA as Null: A's value no longer matches it.
        ConflictCase{"null_original", "NOTA", "de A", "NOTA", "de B", 1, "Ana|1234567.89|de A"},
        ConflictCase{"to_null", "NOTA", QVariant(), "NOMBRE", "Bruno B", 2, "Bruno|-|-"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConcurrentSaves, ADeleteOfARowChangedMeanwhileIsRefused)
{
    openBoth();
    a.set("NOMBRE", "Ana A");
    Shown shown;
    ExpectDialog(shown);
    EXPECT_NO_THROW(b.cds.Delete());
    EXPECT_EQ(shown.message, kChanged);
    EXPECT_EQ(shown.kind, "Deleted");
    EXPECT_EQ(row(1), "Ana A|1234567.89|-");
}

TEST_F(ConcurrentSaves, SavesThatMeetNoOtherChangeGoThrough)
{
    openBoth();
    // Every column as read takes part (a microsecond time, a single and a
    // wide number, a char(10) read trimmed, Null); B saves over B's own
    // saves, then a row A never touched.
    b.set("NOMBRE", "Ana B");
    b.set("SALDO", 7.25);
    b.set("NOTA", "nueva");
    ASSERT_TRUE(b.cds.Locate("ID", 2, {}));
    b.set("NOMBRE", "Bruno B");
    EXPECT_EQ(b.cds.ChangeCount(), 0);
    EXPECT_EQ(row(1), "Ana B|7.25|nueva");
    EXPECT_EQ(row(2), "Bruno B|-|nota");
    // A reads afresh and saves on top: nothing stands in the way.
    a.cds.Close();
    a.cds.Open();
    a.set("NOMBRE", "Ana A");
    EXPECT_EQ(row(1), "Ana A|7.25|nueva");
}

TEST_F(ConcurrentSaves, AProviderThatAsksForTheKeyAloneKeepsTheLastSave)
{
    openBoth(QStringLiteral("DtsPSoloClave"));
    a.set("NOMBRE", "Ana A");
    b.set("SALDO", 9);
    EXPECT_EQ(b.cds.ChangeCount(), 0);
    EXPECT_EQ(row(1), "Ana A|9.00|-");
}

TEST_F(ConcurrentSaves, WhereChangedComparesTheChangedFieldsOnly)
{
    openBoth(QStringLiteral("DtsPCambiados"));
    a.set("NOMBRE", "Ana A");
    b.set("SALDO", 9);  // another field: it goes through
    EXPECT_EQ(row(1), "Ana A|9.00|-");
    EXPECT_EQ(b.cds.FieldByName("NOMBRE")->AsString(), "Ana A");  // B's row came back as it is now
    Shown shown;
    ExpectDialog(shown);
    a.set("SALDO", 11);  // the field B changed after A read it: refused
    EXPECT_EQ(shown.message, kChanged);
    EXPECT_EQ(row(1), "Ana A|9.00|-");
}

TEST_F(ConcurrentSaves, AFieldTheDatasetTakesOutOfTheWhereIsNotCompared)
{
    openBoth();
    a.set("NOMBRE", "Ana A");
    for (int i = 0; i < b.cds.FieldCount(); ++i) {
        TField* f = b.cds.Fields()[i];
        if (!f->ProviderFlags().Contains(pfInKey))
            f->SetProviderFlags(TProviderFlags{pfInUpdate});
    }
    b.set("SALDO", 9);
    EXPECT_EQ(b.cds.ChangeCount(), 0);
    EXPECT_EQ(row(1), "Ana A|9.00|-");
}

}  // namespace
