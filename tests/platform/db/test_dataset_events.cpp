// Dataset state machine: the order of events for every operation, what a
// raising before-event leaves behind, handler chaining, and field assignment
// with OnValidate / OnChange.
#include <gtest/gtest.h>

#include "platform/core/Variants.h"
#include "platform/db/DBClient.h"
#include "support/QtPrinters.h"

#include <memory>

namespace {

// Pins down the dataset state machine by comparing event logs as text. Record hooks an
// EventRecorder to the fixture's dataset, runs one action and returns entries such as
// "BeforePost(Edit)", each holding the state at the moment the event fired, while TracingDataSet
// logs the internal steps to a second list. Setup steps are called outside Record so that their
// events stay out of the log. The later tests install their own handlers, covering refusals,
// chaining, field assignment, navigation and error handling.
const char* StateName(TDataSetState s)
{
    switch (s) {
        case dsInactive:
            return "Inactive";
        case dsBrowse:
            return "Browse";
        case dsEdit:
            return "Edit";
        case dsInsert:
            return "Insert";
        default:
            return "Other";
    }
}

// Takes over the dataset's notify events for its lifetime. Handlers already installed are
// overwritten and end up null instead of being restored, so a test with handlers of its own must
// not use Record while it relies on them.
class EventRecorder {
public:
    explicit EventRecorder(TDataSet* ds)
    {
        Hook(ds->BeforeOpen, "BeforeOpen");
        Hook(ds->AfterOpen, "AfterOpen");
        Hook(ds->BeforeClose, "BeforeClose");
        Hook(ds->AfterClose, "AfterClose");
        Hook(ds->BeforeInsert, "BeforeInsert");
        Hook(ds->AfterInsert, "AfterInsert");
        Hook(ds->BeforeEdit, "BeforeEdit");
        Hook(ds->AfterEdit, "AfterEdit");
        Hook(ds->BeforePost, "BeforePost");
        Hook(ds->AfterPost, "AfterPost");
        Hook(ds->BeforeCancel, "BeforeCancel");
        Hook(ds->AfterCancel, "AfterCancel");
        Hook(ds->BeforeDelete, "BeforeDelete");
        Hook(ds->AfterDelete, "AfterDelete");
        Hook(ds->BeforeScroll, "BeforeScroll");
        Hook(ds->AfterScroll, "AfterScroll");
        Hook(ds->OnNewRecord, "OnNewRecord");
    }
    // The handlers capture this, so they must be removed before the recorder goes. The dataset has
    // to outlive the recorder, because m_hooked points into it.
    ~EventRecorder()
    {
        for (TDataSetNotifyEvent* e : m_hooked)
            *e = nullptr;
    }
    // Empties the log as it returns it, so a second call would give just the newer events.
    QStringList Take()
    {
        QStringList out = m_log;
        m_log.clear();
        return out;
    }

private:
    void Hook(TDataSetNotifyEvent& event, const char* name)
    {
        m_hooked << &event;
        // Only the pointer to the name is captured, which is fine for the string literals passed
        // in. The state is read when the event fires, not when it is hooked.
        event = [this, name](TDataSet* ds) { m_log << QString("%1(%2)").arg(name, StateName(ds->State())); };
    }
    QStringList m_log;
    QList<TDataSetNotifyEvent*> m_hooked;
};

// Posts into the store directly, so the recorder sees a descendant's
// InternalPost / InternalDelete between the before- and after-events.
class TracingDataSet : public TClientDataSet {
public:
    // Not owned. While it is null, as during SetUp, nothing is logged.
    QStringList* log = nullptr;

protected:
    void InternalPost() override
    {
        // Logged ahead of the inherited call, so the entry shows the state in which the step
        // begins.
        if (log)
            *log << QString("InternalPost(%1)").arg(StateName(State()));
        TClientDataSet::InternalPost();
    }
    void InternalDelete() override
    {
        if (log)
            *log << QString("InternalDelete(%1)").arg(StateName(State()));
        TClientDataSet::InternalDelete();
    }
};

class DataSetEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds = std::make_unique<TracingDataSet>();
        ds->FieldDefs().Add("ID", ftInteger);
        ds->FieldDefs().Add("NAME", ftString, 20);
        ds->CreateDataSet();
        // Leaves records 1 to 3, named N1 to N3, unmerged: to the change log they are still
        // inserts.
        for (int i = 1; i <= 3; ++i)
            ds->AppendRecord({i, QString("N%1").arg(i)});
        ds->First();
    }

    // Runs one action under a fresh recorder and returns its events. The internal steps go to
    // lastInternals, which each call overwrites, so check it before calling Record again.
    QStringList Record(const std::function<void()>& action)
    {
        EventRecorder rec(ds.get());
        QStringList internals;
        ds->log = &internals;
        action();
        ds->log = nullptr;
        QStringList all = rec.Take();
        // Internal steps are recorded in their own list; merge by position is
        // not possible from outside, so the tests check them separately.
        lastInternals = internals;
        return all;
    }

    std::unique_ptr<TracingDataSet> ds;
    QStringList lastInternals;
};

}  // namespace

TEST_F(DataSetEvents, EditPostOrder)
{
    // A before-event still sees the old state and an after-event the new one. An edit stays on its
    // record, so no scroll events appear.
    EXPECT_EQ(Record([&] { ds->Edit(); }), (QStringList{"BeforeEdit(Browse)", "AfterEdit(Edit)"}));
    EXPECT_EQ(ds->State(), dsEdit);
    ds->FieldByName("NAME")->SetAsString("X");
    EXPECT_EQ(Record([&] { ds->Post(); }), (QStringList{"BeforePost(Edit)", "AfterPost(Browse)"}));
    EXPECT_EQ(lastInternals, (QStringList{"InternalPost(Edit)"}));
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), QString("X"));
}

TEST_F(DataSetEvents, EditCancelOrder)
{
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("X");
    EXPECT_EQ(Record([&] { ds->Cancel(); }), (QStringList{"BeforeCancel(Edit)", "AfterCancel(Browse)"}));
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), QString("N1"));
}

TEST_F(DataSetEvents, InsertPostOrder)
{
    // Moves off the first record so that the place of the insert can be told from the start of the
    // data.
    ds->Next();
    EXPECT_EQ(Record([&] { ds->Insert(); }),
              (QStringList{"BeforeInsert(Browse)", "BeforeScroll(Browse)", "OnNewRecord(Insert)",
                           "AfterInsert(Insert)", "AfterScroll(Insert)"}));
    // Entering insert state does not count as a modification; assigning a field does. Scrolling
    // away relies on this to choose between posting and cancelling.
    EXPECT_FALSE(ds->Modified());
    ds->FieldByName("ID")->SetAsInteger(9);
    EXPECT_TRUE(ds->Modified());
    EXPECT_EQ(Record([&] { ds->Post(); }), (QStringList{"BeforePost(Insert)", "AfterPost(Browse)"}));
    EXPECT_EQ(lastInternals, (QStringList{"InternalPost(Insert)"}));
    // Inserted before the record that was current (the second).
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 9);
    EXPECT_EQ(ds->RecordCount(), 4);
}

// Giving up a new record moves the cursor to another one, so the scroll pair fires here, unlike
// when an edit is cancelled.
TEST_F(DataSetEvents, InsertCancelFiresScrollEvents)
{
    ds->Append();
    EXPECT_EQ(Record([&] { ds->Cancel(); }), (QStringList{"BeforeCancel(Insert)", "BeforeScroll(Insert)",
                                                          "AfterCancel(Browse)", "AfterScroll(Browse)"}));
    EXPECT_EQ(ds->RecordCount(), 3);
}

TEST_F(DataSetEvents, DeleteInInsertStateCancels)
{
    ds->Append();
    EXPECT_EQ(Record([&] { ds->Delete(); }), (QStringList{"BeforeCancel(Insert)", "BeforeScroll(Insert)",
                                                          "AfterCancel(Browse)", "AfterScroll(Browse)"}));
    // The new record was never posted, so there is nothing to delete from the store and
    // InternalDelete must not run.
    EXPECT_TRUE(lastInternals.isEmpty());
    EXPECT_EQ(ds->RecordCount(), 3);
}

TEST_F(DataSetEvents, DeleteInBrowseAndInEditState)
{
    EXPECT_EQ(Record([&] { ds->Delete(); }), (QStringList{"BeforeDelete(Browse)", "BeforeScroll(Browse)",
                                                          "AfterDelete(Browse)", "AfterScroll(Browse)"}));
    EXPECT_EQ(lastInternals, (QStringList{"InternalDelete(Browse)"}));
    // The record after the deleted one becomes current: 1 goes and 2 is current, then 2 goes and 3
    // is current.
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);
    ds->Edit();
    // Deleting while editing drops the edit without any post or cancel events, and the state is
    // Browse by the time of AfterDelete.
    EXPECT_EQ(Record([&] { ds->Delete(); }), (QStringList{"BeforeDelete(Edit)", "BeforeScroll(Edit)",
                                                          "AfterDelete(Browse)", "AfterScroll(Browse)"}));
    EXPECT_EQ(lastInternals, (QStringList{"InternalDelete(Edit)"}));
    EXPECT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 3);
}

TEST_F(DataSetEvents, OpenCloseAndScrollOrder)
{
    EXPECT_EQ(Record([&] { ds->Next(); }), (QStringList{"BeforeScroll(Browse)", "AfterScroll(Browse)"}));
    EXPECT_EQ(Record([&] { ds->Close(); }), (QStringList{"BeforeClose(Browse)", "AfterClose(Inactive)"}));
    // A failed load must leave a closed dataset closed. Close has dropped the records as well, so
    // the Open below finds neither packet nor provider.
    EXPECT_THROW(ds->SetXMLData("not a packet"), EDatabaseError);
    EXPECT_FALSE(ds->Active());
    try {
        ds->Open();
        FAIL() << "nothing raised";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QString("Missing data provider or data packet"));
    }
}

TEST_F(DataSetEvents, ScrollingPostsAModifiedRecordAndCancelsAnUntouchedInsert)
{
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("changed");
    // The post completes before the scroll begins, so a post that raises can keep the cursor on
    // the record.
    EXPECT_EQ(Record([&] { ds->Next(); }), (QStringList{"BeforePost(Edit)", "AfterPost(Browse)",
                                                        "BeforeScroll(Browse)", "AfterScroll(Browse)"}));
    ds->Append();
    // Only the first entry is compared, because the point is that an untouched insert is cancelled
    // and not posted.
    const QStringList log = Record([&] { ds->First(); });
    EXPECT_EQ(log.first(), QString("BeforeCancel(Insert)"));
    EXPECT_EQ(ds->RecordCount(), 3);
}

// Lets each before-event raise in turn and checks that the operation has not begun: state, typed
// values and record count stay as they were.
TEST_F(DataSetEvents, RaisingBeforeEventsLeaveTheStateAsItWas)
{
    ds->BeforeEdit = [](TDataSet*) { throw EDatabaseError("no edits"); };
    EXPECT_THROW(ds->Edit(), EDatabaseError);
    EXPECT_EQ(ds->State(), dsBrowse);
    ds->BeforeEdit = nullptr;

    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("Y");
    // Abort raises EAbort, the silent exception, and it must reach the caller unchanged.
    ds->BeforePost = [](TDataSet*) { Abort(); };
    EXPECT_THROW(ds->Post(), EAbort);
    EXPECT_EQ(ds->State(), dsEdit);
    // The typed value is still in the edit buffer, so the user can correct it and post again.
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), QString("Y"));
    ds->BeforePost = nullptr;
    // Returns to Browse so that the delete below starts from a plain record.
    ds->Cancel();

    ds->BeforeDelete = [](TDataSet*) { Abort(); };
    EXPECT_THROW(ds->Delete(), EAbort);
    EXPECT_EQ(ds->RecordCount(), 3);
    ds->BeforeDelete = nullptr;

    ds->BeforeInsert = [](TDataSet*) { throw EDatabaseError("no inserts"); };
    EXPECT_THROW(ds->Insert(), EDatabaseError);
    EXPECT_EQ(ds->State(), dsBrowse);
}

TEST_F(DataSetEvents, HandlersCanBeSavedChainedAndRestored)
{
    QStringList calls;
    ds->BeforePost = [&](TDataSet*) { calls << "screen"; };
    // A component installs itself keeping the screen's handler.
    const TDataSetNotifyEvent saved = ds->BeforePost;
    // The saved handler is captured by value. Calling ds->BeforePost from inside instead would
    // call this same handler again without end.
    ds->BeforePost = [&, saved](TDataSet* d) {
        if (saved)
            saved(d);
        calls << "logger";
    };
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("Z");
    ds->Post();
    EXPECT_EQ(calls, (QStringList{"screen", "logger"}));
    // Putting the copy back removes the logger alone, so the screen's handler runs once per post
    // as before.
    ds->BeforePost = saved;
    calls.clear();
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("W");
    ds->Post();
    EXPECT_EQ(calls, (QStringList{"screen"}));
}

// With no record to edit, Edit turns into an insert, so callers cannot assume dsEdit afterwards.
TEST_F(DataSetEvents, EditOnAnEmptyDatasetInserts)
{
    ds->EmptyDataSet();
    ds->Edit();
    EXPECT_EQ(ds->State(), dsInsert);
}

TEST_F(DataSetEvents, PostInBrowseRaisesAndRequiredFieldsAreChecked)
{
    try {
        ds->Post();
        FAIL() << "nothing raised";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QString("Dataset not in edit or insert mode"));
    }
    ds->FieldByName("ID")->SetRequired(true);
    // The message is expected to show this label and not the field name.
    ds->FieldByName("ID")->SetDisplayLabel("Código");
    ds->Append();
    try {
        ds->Post();
        FAIL() << "nothing raised";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QString("Field 'Código' must have a value"));
    }
    // The refused post leaves the new record open, so the missing value can still be filled in.
    EXPECT_EQ(ds->State(), dsInsert);
}

// Once the dataset has a name, its messages begin with it. FieldByName raises for an unknown field
// where FindField returns null, and the lookup ignores case.
TEST_F(DataSetEvents, ErrorMessagesNameTheDataset)
{
    ds->SetName("CdsEmple");
    try {
        ds->FieldByName("MISSING");
        FAIL() << "nothing raised";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QString("CdsEmple: Field 'MISSING' not found"));
    }
    EXPECT_EQ(ds->FindField("missing"), nullptr);
    EXPECT_EQ(ds->FindField("name"), ds->FieldByName("NAME"));
    ds->Close();
    try {
        ds->Next();
        FAIL() << "nothing raised";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QString("CdsEmple: Cannot perform this operation on a closed dataset"));
    }
}

// ---- field assignment ----

TEST_F(DataSetEvents, AssigningInBrowseStateRaises)
{
    try {
        ds->FieldByName("NAME")->SetAsString("x");
        FAIL() << "nothing raised";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QString("Dataset not in edit or insert mode"));
    }
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), QString("N1"));
}

// During OnValidate the field already reads as the new value, although it has not been stored yet.
// OnChange follows once it has.
TEST_F(DataSetEvents, ValidateSeesTheNewValueThenStoreThenChange)
{
    TField* name = ds->FieldByName("NAME");
    QStringList log;
    name->OnValidate = [&](TField* f) { log << "validate:" + f->AsString(); };
    name->OnChange = [&](TField* f) { log << "change:" + f->AsString(); };
    ds->Edit();
    name->SetAsString("NEW");
    EXPECT_EQ(log, (QStringList{"validate:NEW", "change:NEW"}));
}

// An exception from OnValidate stops the assignment before the store: the old value stays,
// OnChange does not run and the record does not count as modified.
TEST_F(DataSetEvents, RaisingInValidateCancelsTheAssignment)
{
    TField* name = ds->FieldByName("NAME");
    bool changed = false;
    name->OnValidate = [](TField* f) {
        if (f->AsString() == "BAD")
            throw EDatabaseError("refused");
    };
    name->OnChange = [&](TField*) { changed = true; };
    ds->Edit();
    EXPECT_THROW(name->SetAsString("BAD"), EDatabaseError);
    EXPECT_EQ(name->AsString(), QString("N1"));
    EXPECT_FALSE(changed);
    EXPECT_FALSE(ds->Modified());
}

// Follows an assignment made inside the validation of another. Clear runs its own validate and
// change and stores Null. The outer handler then sees "UNKNOWN" again, and its Abort cancels just
// the outer assignment, so the Null remains.
TEST_F(DataSetEvents, AssignmentInsideValidateSurvivesTheSilentAbort)
{
    TField* name = ds->FieldByName("NAME");
    QStringList log;
    name->OnValidate = [&](TField* f) {
        log << "validate:" + (f->IsNull() ? QString("<null>") : f->AsString());
        // Ends the nested call here; without it Clear would validate and clear again without end.
        if (f->IsNull())
            return;
        f->Clear();  // nested: runs validate and change for Null
        log << "outer sees:" + f->AsString();
        Abort();
    };
    name->OnChange = [&](TField* f) { log << "change:" + (f->IsNull() ? QString("<null>") : f->AsString()); };
    ds->Edit();
    EXPECT_THROW(name->SetAsString("UNKNOWN"), EAbort);
    EXPECT_TRUE(name->IsNull());
    EXPECT_EQ(log,
              (QStringList{"validate:UNKNOWN", "validate:<null>", "change:<null>", "outer sees:UNKNOWN"}));
}

TEST_F(DataSetEvents, ReadOnlyFieldsRefuseAssignment)
{
    ds->FieldByName("ID")->SetReadOnly(true);
    ds->Edit();
    try {
        ds->FieldByName("ID")->SetAsInteger(5);
        FAIL() << "nothing raised";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QString("Field 'ID' cannot be modified"));
    }
}

TEST_F(DataSetEvents, OldValueKeepsTheOriginalUntilMerged)
{
    TField* name = ds->FieldByName("NAME");
    // Turns the fixture's inserts into unmodified records. Without it the row would still be a new
    // one, with no original value to compare against.
    ds->MergeChangeLog();
    ds->Edit();
    name->SetAsString("A");
    EXPECT_EQ(name->OldValue(), QVariant(QString("N1")));
    ds->Post();
    ds->Edit();
    name->SetAsString("B");
    ds->Post();
    // A second post does not move the baseline: the old value is still "N1", not "A". Only the
    // merge below makes "B" the original.
    EXPECT_EQ(name->OldValue(), QVariant(QString("N1")));
    EXPECT_EQ(ds->UpdateStatus(), usModified);
    ds->MergeChangeLog();
    EXPECT_EQ(name->OldValue(), QVariant(QString("B")));
    EXPECT_EQ(ds->UpdateStatus(), usUnmodified);
}

TEST_F(DataSetEvents, NavigationBofEof)
{
    EXPECT_TRUE(ds->Bof());
    EXPECT_FALSE(ds->Eof());
    ds->Next();
    ds->Next();
    EXPECT_EQ(ds->RecNo(), 3);
    // Standing on the last record is not Eof. It takes a Next that finds nothing more, which is
    // why a loop on Eof visits the last record too.
    EXPECT_FALSE(ds->Eof());
    ds->Next();
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->RecNo(), 3);
    // Returns the distance actually moved: from record 3 only two steps back are possible, so -5
    // yields -2.
    EXPECT_EQ(ds->MoveBy(-5), -2);
    EXPECT_TRUE(ds->Bof());
    ds->Last();
    // Unlike arriving by Next, Last sets Eof at once.
    EXPECT_TRUE(ds->Eof());
    ds->SetRecNo(2);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);
    int seen = 0;
    for (ds->First(); !ds->Eof(); ds->Next())
        ++seen;
    EXPECT_EQ(seen, 3);
    ds->EmptyDataSet();
    EXPECT_TRUE(ds->IsEmpty());
    // An empty dataset is at both ends, and its fields read as Null instead of raising.
    EXPECT_TRUE(ds->Bof() && ds->Eof());
    EXPECT_TRUE(ds->FieldByName("ID")->IsNull());
}

// Post fails because ID is required and empty. The handler fills in 99 and asks for a retry, which
// succeeds, so it runs once. With daAbort the database error reaches the caller as EAbort.
TEST_F(DataSetEvents, ErrorEventCanRetryOrAbort)
{
    int attempts = 0;
    ds->BeforePost = [&](TDataSet*) {};
    ds->FieldByName("ID")->SetRequired(true);
    ds->OnPostError = [&](TDataSet* d, EDatabaseError&, TDataAction& action) {
        ++attempts;
        if (attempts == 1) {
            d->FieldByName("ID")->SetAsInteger(99);
            action = daRetry;
        }
    };
    ds->Append();
    ds->Post();
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 99);
    ds->OnPostError = [](TDataSet*, EDatabaseError&, TDataAction& action) { action = daAbort; };
    ds->Append();
    EXPECT_THROW(ds->Post(), EAbort);
}
