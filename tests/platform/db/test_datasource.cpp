// Data sources and data links: which notifications a link hears, AutoEdit,
// field links writing their pending edits, and disabled controls.
#include <gtest/gtest.h>

#include "platform/db/DBClient.h"
#include "platform/db/DataSource.h"
#include "support/QtPrinters.h"

#include <memory>

namespace {

// Each override adds one text to the log, so a test can compare which notifications came and in
// what order. A flag is written as 1 or 0.
class RecordingLink : public TDataLink {
public:
    QStringList log;

protected:
    void ActiveChanged() override { log << QString("active:%1").arg(Active()); }
    void EditingChanged() override { log << QString("editing:%1").arg(Editing()); }
    void DataSetChanged() override { log << "changed"; }
    void DataSetScrolled(int distance) override { log << QString("scrolled:%1").arg(distance); }
    void RecordChanged(TField* field) override
    {
        // A null field means that the whole record changed, logged as "*".
        log << "record:" + (field ? field->FieldName() : QString("*"));
    }
    void UpdateData() override { log << "update"; }
    void CheckBrowseMode() override { log << "check"; }
    void LayoutChanged() override { log << "layout"; }
};

// The dataset is wired to the source and the link while still closed, so a test can also watch it
// open. The link is declared last and therefore destroyed before the source and the dataset it
// listens to.
class DataLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds = std::make_unique<TClientDataSet>();
        ds->FieldDefs().Add("ID", ftInteger);
        ds->FieldDefs().Add("NAME", ftString, 10);
        source = std::make_unique<TDataSource>();
        source->SetDataSet(ds.get());
        link.SetDataSource(source.get());
    }
    // Empties the log as it returns it, so each comparison covers just what happened since the
    // previous call.
    QStringList Take()
    {
        QStringList out = link.log;
        link.log.clear();
        return out;
    }

    std::unique_ptr<TClientDataSet> ds;
    std::unique_ptr<TDataSource> source;
    RecordingLink link;
};

}  // namespace

TEST_F(DataLinks, NotificationsFollowTheDataset)
{
    EXPECT_FALSE(link.Active());
    ds->CreateDataSet();
    EXPECT_EQ(Take(), (QStringList{"active:1"}));
    EXPECT_EQ(source->State(), dsBrowse);
    ds->AppendRecord({1, "a"});
    ds->AppendRecord({2, "b"});
    // Drops what the two appends logged.
    Take();
    ds->First();
    // The check comes before the move, while the old record is still current. First reports a
    // general change, whereas a step with Next reports the distance moved.
    EXPECT_EQ(Take(), (QStringList{"check", "changed"}));
    ds->Next();
    EXPECT_EQ(Take(), (QStringList{"check", "scrolled:1"}));
    ds->Edit();
    // The state change is announced before the refresh of the whole record.
    EXPECT_EQ(Take(), (QStringList{"check", "editing:1", "record:*"}));
    ds->FieldByName("NAME")->SetAsString("x");
    EXPECT_EQ(Take(), (QStringList{"record:NAME"}));
    ds->Post();
    // The update comes first, so that links can still write pending edits into the record before
    // it is stored. The last "changed" then lets them show the stored values.
    EXPECT_EQ(Take(), (QStringList{"update", "check", "editing:0", "changed"}));
    ds->Close();
    EXPECT_EQ(Take(), (QStringList{"active:0"}));
    EXPECT_FALSE(link.Active());
}

TEST_F(DataLinks, DisabledControlsHearOneChangeAtTheEnd)
{
    ds->CreateDataSet();
    for (int i = 0; i < 5; ++i)
        ds->AppendRecord({i, "n"});
    Take();
    ds->DisableControls();
    // The empty body is enough: the moves alone would log a check and a scroll per step if the
    // controls were enabled.
    for (ds->First(); !ds->Eof(); ds->Next()) {
    }
    EXPECT_TRUE(Take().isEmpty());
    ds->EnableControls();
    // The whole walk over five records collapses into one general change.
    EXPECT_EQ(Take(), (QStringList{"changed"}));
}

TEST_F(DataLinks, DataSourceEventsAndEnabled)
{
    QStringList events;
    source->OnStateChange = [&](TComponent*) { events << QString("state:%1").arg(int(source->State())); };
    source->OnDataChange = [&](TComponent*, TField* f) {
        events << "data:" + (f ? f->FieldName() : QString("*"));
    };
    source->OnUpdateData = [&](TComponent*) { events << "updatedata"; };
    ds->CreateDataSet();
    // Opening reports the state first and then the data, with a null field because no single field
    // changed.
    EXPECT_EQ(events, (QStringList{QString("state:%1").arg(int(dsBrowse)), "data:*"}));
    events.clear();
    ds->Append();
    ds->FieldByName("ID")->SetAsInteger(1);
    ds->Post();
    // Inserting and posting raise further events too, so these checks ask only that the two of
    // interest are among them.
    EXPECT_TRUE(events.contains("data:ID"));
    EXPECT_TRUE(events.contains("updatedata"));
    // Disabling the source makes the link inactive although the dataset stays open, so enabling it
    // is enough to bring the link back.
    source->SetEnabled(false);
    EXPECT_FALSE(link.Active());
    source->SetEnabled(true);
    EXPECT_TRUE(link.Active());
}

TEST_F(DataLinks, AutoEditAndReadOnlyLinks)
{
    ds->CreateDataSet();
    ds->AppendRecord({1, "a"});
    // Without AutoEdit a link may not start an edit itself; the dataset stays in browse state.
    source->SetAutoEdit(false);
    EXPECT_FALSE(link.Edit());
    EXPECT_EQ(ds->State(), dsBrowse);
    source->SetAutoEdit(true);
    // A read-only link refuses even though the source would now allow the edit.
    link.SetReadOnly(true);
    EXPECT_FALSE(link.Edit());
    link.SetReadOnly(false);
    EXPECT_TRUE(link.Edit());
    EXPECT_EQ(ds->State(), dsEdit);
    // The active record counts from one here, as RecNo does.
    EXPECT_EQ(link.ActiveRecord(), 1);
    EXPECT_EQ(link.RecordCount(), 1);
}

TEST_F(DataLinks, FieldLinkWritesPendingEditsOnPost)
{
    ds->CreateDataSet();
    ds->AppendRecord({1, "old"});
    TFieldDataLink fieldLink;
    QString shown;
    QString typed;
    int dataChanges = 0;
    // The handler can run while the link has no field yet, so it tests for null before reading.
    fieldLink.OnDataChange = [&](TFieldDataLink* l) {
        ++dataChanges;
        shown = l->Field() ? l->Field()->AsString() : QString();
    };
    fieldLink.OnUpdateData = [&](TFieldDataLink* l) { l->Field()->SetAsString(typed); };
    fieldLink.SetDataSource(source.get());
    // The name is matched without regard to case: "name" finds NAME.
    fieldLink.SetFieldName("name");
    EXPECT_EQ(fieldLink.Field(), ds->FieldByName("NAME"));
    EXPECT_EQ(shown, QString("old"));
    EXPECT_TRUE(fieldLink.CanModify());

    // A change of another field does not reach this link.
    ds->Edit();
    // Taken after Edit, because entering the edit refreshes the whole record and would itself add
    // to the count.
    const int before = dataChanges;
    ds->FieldByName("ID")->SetAsInteger(2);
    EXPECT_EQ(dataChanges, before);

    // The control types, says Modified; the post writes it through UpdateData.
    EXPECT_TRUE(fieldLink.Edit());
    typed = "typed";
    // Modified only marks the link. The text reaches the field when Post asks for updates and
    // OnUpdateData runs; the change notification then refreshes the shown text.
    fieldLink.Modified();
    ds->Post();
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), QString("typed"));
    EXPECT_EQ(shown, QString("typed"));
    EXPECT_FALSE(fieldLink.IsModified());

    // Reset drops the pending edit.
    ds->Edit();
    typed = "lost";
    fieldLink.Modified();
    // With the mark gone, the post does not call OnUpdateData, so "lost" never reaches the field.
    fieldLink.Reset();
    ds->Post();
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), QString("typed"));

    // The field's own flag is enough to block changes; the link and the source are as before.
    ds->FieldByName("NAME")->SetReadOnly(true);
    EXPECT_FALSE(fieldLink.CanModify());
}

TEST_F(DataLinks, DestroyingTheDatasetDetachesItsSources)
{
    ds->CreateDataSet();
    // The source must let go of its pointer when the dataset dies, or its later State call would
    // read freed memory.
    ds.reset();
    EXPECT_EQ(source->DataSet(), nullptr);
    EXPECT_EQ(source->State(), dsInactive);
    EXPECT_FALSE(link.Active());
}
