// The record store's kept change list and live count against a full count
// over every record, step by step through edit/insert/delete/revert/commit/
// merge/undo sequences; and a client dataset's view after an apply (taken
// out in place or built again) leaving the cursor, counts and data events
// where a whole rebuild leaves them.
#include <gtest/gtest.h>

#include "platform/appserver/MConnect.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/db/DBClient.h"
#include "platform/db/DataSource.h"
#include "support/LocalAppServer.h"
#include "support/PgFixture.h"

#include <string>
#include <vector>

namespace {

// One step: L load, I insert before arg (-1 at the end), U update, D remove,
// R revert, C commit, M merge, S snapshot of arg, T restore the snapshot,
// X reset.
struct StoreStep {
    char op;
    // A record id. Ids are given out from 0 in order of creation, whatever the position: in the
    // first case, five loads take 0 to 4 and the insert before 0 gets 5. Steps L, M, T and X
    // ignore it.
    int arg;
};

struct StoreCase {
    const char* name;
    std::vector<StoreStep> steps;
    // Records that differ at the end, not edits made: a record updated twice counts once.
    int changes;
    int live;
    std::vector<int> changed;  // in natural order
};

// Order still holds a deleted record until its delete is committed or merged, so a pending delete
// is listed too, at its old place.
std::vector<int> StoreChangedByScan(const TRecordStore& store)
{
    std::vector<int> out;
    for (int id : store.Order())
        if (store.Status(id) != usUnmodified)
            out.push_back(id);
    return out;
}

// Asks each record, because the length of Order would also count the deletes still pending.
int StoreLiveByScan(const TRecordStore& store)
{
    int n = 0;
    for (int id : store.Order())
        n += int(store.IsLive(id));
    return n;
}

TEST(RecordStoreChanges, KeptCountsEqualAFullCountAfterEveryStep)
{
    // In the merge case, records 0 to 3 are loaded, 0 is edited, 1 deleted and 4 inserted before
    // 2. The merge drops 1 and clears the other marks, so the last update leaves one change, {3},
    // and four live records: 0, 4, 2 and 3. In the undo case, the second snapshot is taken while 2
    // is edited, so restoring it after the commit marks 2 as changed again.
    const std::vector<StoreCase> cases = {
        {"edits, a delete and an insert, one committed",
         {{'L', 0}, {'L', 0}, {'L', 0}, {'L', 0}, {'L', 0}, {'U', 1}, {'U', 1}, {'D', 2}, {'I', 0}, {'C', 1}},
         2, 5, {5, 2}},
        {"an insert removed, an edit and a delete reverted",
         {{'L', 0}, {'L', 0}, {'L', 0}, {'I', -1}, {'D', 3}, {'U', 0}, {'R', 0}, {'D', 1}, {'R', 1}},
         0, 3, {}},
        {"merge forgets every change and the deleted records",
         {{'L', 0}, {'L', 0}, {'L', 0}, {'L', 0}, {'U', 0}, {'D', 1}, {'I', 2}, {'M', 0}, {'U', 3}},
         1, 4, {3}},
        {"undo puts a record back as it was, changed or not",
         {{'L', 0}, {'L', 0}, {'L', 0}, {'S', 1}, {'D', 1}, {'U', 0}, {'T', 0}, {'U', 2}, {'S', 2}, {'C', 2}, {'T', 0}},
         2, 3, {0, 2}},
        {"deletes committed leave the store",
         {{'L', 0}, {'L', 0}, {'L', 0}, {'D', 0}, {'D', 1}, {'D', 2}, {'C', 0}, {'C', 1}},
         1, 0, {2}},
        {"an inserted record edited then committed",
         {{'L', 0}, {'I', -1}, {'U', 1}, {'I', 0}, {'C', 1}, {'D', 0}},
         2, 2, {2, 0}},
        {"an inserted record's undo brings it back",
         {{'L', 0}, {'I', 0}, {'S', 1}, {'D', 1}, {'T', 0}, {'U', 0}},
         2, 2, {1, 0}},
        {"reset empties everything",
         {{'L', 0}, {'L', 0}, {'U', 0}, {'D', 1}, {'X', 0}, {'L', 0}},
         0, 1, {}},
    };
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        TRecordStore store;
        store.Reset(1);
        // One slot serves the whole case: T restores what the latest S took, so a case needs an S
        // before its first T.
        TRecordStore::Snapshot saved;
        int value = 0;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const StoreStep& s = c.steps[i];
            SCOPED_TRACE(std::string(1, s.op) + std::to_string(s.arg) + " at step " + std::to_string(i));
            // The value grows with each step, so an update never writes what the record already
            // holds.
            QVariant v(++value);
            switch (s.op) {
                case 'L': store.Load(&v); break;
                case 'I': store.InsertBefore(s.arg, &v); break;
                case 'U': store.Update(s.arg, &v); break;
                case 'D': store.Remove(s.arg); break;
                case 'R': store.Revert(s.arg); break;
                case 'C': store.Commit(s.arg); break;
                case 'M': store.MergeChanges(); break;
                case 'S': saved = store.TakeSnapshot(s.arg); break;
                case 'T': store.RestoreSnapshot(saved); break;
                case 'X': store.Reset(1); break;
                // A mistyped letter ends the whole test here instead of passing as a step that
                // does nothing.
                default: FAIL() << "unknown step";
            }
            // These are ASSERTs so that the test stops at the first step where a kept count
            // drifts, and the trace names that step, such as "U1 at step 5".
            ASSERT_EQ(store.ChangeCount(), store.CountChanges());
            ASSERT_EQ(store.ChangedRecords(), StoreChangedByScan(store));
            ASSERT_EQ(store.LiveCount(), StoreLiveByScan(store));
        }
        // The scans show only that two ways of counting agree. These written-out results also
        // catch a step that does the wrong thing to both.
        EXPECT_EQ(store.ChangeCount(), c.changes);
        EXPECT_EQ(store.LiveCount(), c.live);
        EXPECT_EQ(store.ChangedRecords(), c.changed);
    }
}

// A client dataset that applies inside its delete, as the screens' client
// datasets do.
class ApplyingInDelete : public TClientDataSet {
public:
    bool applyInDelete = false;

protected:
    void InternalDelete() override
    {
        // The base delete comes first so that the change is already recorded when ApplyUpdates
        // sends it. The apply then runs nested inside Delete, before that call has returned to its
        // caller.
        TClientDataSet::InternalDelete();
        if (applyInDelete)
            ApplyUpdates(-1);
    }
};

struct CursorCase {
    const char* name;
    bool applyInDelete;
    std::vector<int> deleteIds;  // deleted in this order (by locating each)
    int editId;                  // edited (NAME changed) when > 0
    int gotoId;                  // current record before the last apply, when > 0
    // Counted from 1; 0 when no record is left.
    int recNo;                   // after all
    int currentId;               // -1: empty
    int recordCount;
};

// The position, id and record count are checked against the case and between both runs; the other
// members only between the runs.
struct CursorOutcome {
    int recNo = 0;
    int currentId = 0;
    int recordCount = 0;
    bool bof = false;
    bool eof = false;
    int dataChanges = 0;
    int afterScrolls = 0;
    QString table;
};

class RecordStoreApplyView : public ::testing::Test {
protected:
    void SetUp() override
    {
        ostrak::test::OpenLocalServer(conn);
    }

    // Plays one case on a fresh five-row table and returns what can be seen from outside. It runs
    // twice for each case, and forceRebuild is the only difference between the two.
    CursorOutcome Run(const CursorCase& c, bool forceRebuild)
    {
        using namespace ostrak::test;
        // The previous run changed the rows, so the table is made again with IDs 1 to 5 and names
        // N1 to N5.
        pgExec("DROP TABLE IF EXISTS T_RSTORE_VIEW");
        pgExec("CREATE TABLE T_RSTORE_VIEW (ID integer PRIMARY KEY, NAME varchar(20))");
        pgExec("INSERT INTO T_RSTORE_VIEW SELECT g, 'N' || g FROM generate_series(1, 5) g");
        ApplyingInDelete cds;
        cds.SetRemoteServer(&conn);
        cds.SetProviderName("DtsPTemporal");
        cds.SetCommandText("SELECT ID, NAME FROM T_RSTORE_VIEW ORDER BY ID");
        if (forceRebuild) {
            // A filter to ask: every apply builds the view again.
            cds.OnFilterRecord = [](TDataSet*, bool& accept) { accept = true; };
            // The filter accepts each record, so both runs show the same rows and differ only in
            // how the view is renewed.
            cds.SetFiltered(true);
        }
        cds.Open();
        CursorOutcome out;
        TDataSource source;
        source.SetDataSet(&cds);
        // The handlers are attached after Open, so the events of opening are not in the counts.
        source.OnDataChange = [&out](TComponent*, TField*) { ++out.dataChanges; };
        cds.AfterScroll = [&out](TDataSet*) { ++out.afterScrolls; };
        cds.applyInDelete = c.applyInDelete;
        if (c.editId > 0) {
            EXPECT_TRUE(cds.Locate("ID", c.editId, {}));
            cds.Edit();
            cds.FieldByName("NAME")->SetAsString("E" + QString::number(c.editId));
            cds.Post();
        }
        for (int id : c.deleteIds) {
            // Records are found by ID because their numbers shift as earlier ones are deleted.
            EXPECT_TRUE(cds.Locate("ID", id, {}));
            cds.Delete();
        }
        if (c.gotoId > 0)
            EXPECT_TRUE(cds.Locate("ID", c.gotoId, {}));
        // Skipped when the deletes have already applied everything. With both an edit and applying
        // deletes it still runs, and must report no errors though nothing is left to send.
        if (!c.applyInDelete || c.editId > 0)
            EXPECT_EQ(cds.ApplyUpdates(-1), 0);
        EXPECT_EQ(cds.ChangeCount(), 0);
        out.recNo = cds.RecNo();
        out.recordCount = cds.RecordCount();
        out.currentId = cds.IsEmpty() ? -1 : cds.FieldByName("ID")->AsInteger();
        out.bof = cds.Bof();
        out.eof = cds.Eof();
        // Read from the database itself, to show that the changes arrived: editing 4 and deleting
        // 2 gives 1:N1,3:N3,4:E4,5:N5.
        out.table = pgScalar("SELECT string_agg(ID || ':' || NAME, ',' ORDER BY ID) FROM T_RSTORE_VIEW").toString();
        source.SetDataSet(nullptr);
        return out;
    }

    TDCOMConnection conn;
};

TEST_F(RecordStoreApplyView, CursorAndEventsAsAFullRebuildLeavesThem)
{
    // Deleting 2 and 4 leaves 1, 3 and 5, so ID 5 is record 3. The cursor is there even without a
    // goto, because deleting 4 moves it to the next record.
    const std::vector<CursorCase> cases = {
        // The apply inside the delete: the view rebuilt with the deleted
        // record gone puts the cursor on the first record.
        {"apply in delete, middle record", true, {3}, 0, 0, 1, 1, 4},
        {"apply in delete, last record", true, {5}, 0, 0, 1, 1, 4},
        {"apply in delete, first record twice", true, {1, 2}, 0, 0, 1, 3, 3},
        {"apply in delete, every record", true, {1, 2, 3, 4, 5}, 0, 0, 0, -1, 0},
        // Deletes kept, applied at once: the current record stays current.
        {"deletes applied later, cursor on a live record", false, {2, 4}, 0, 5, 3, 5, 3},
        {"deletes applied later, cursor where the delete left it", false, {2, 4}, 0, 0, 3, 5, 3},
        {"an edit and deletes applied later", false, {1}, 3, 3, 2, 3, 4},
        {"an edit only", false, {}, 4, 2, 2, 2, 5},
        {"an edit, then deletes applied in the delete", true, {2}, 4, 0, 1, 1, 4},
    };
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CursorOutcome rebuilt = Run(c, true);
        const CursorOutcome inPlace = Run(c, false);
        EXPECT_EQ(inPlace.recNo, c.recNo);
        EXPECT_EQ(inPlace.currentId, c.currentId);
        EXPECT_EQ(inPlace.recordCount, c.recordCount);
        EXPECT_EQ(inPlace.recNo, rebuilt.recNo);
        EXPECT_EQ(inPlace.currentId, rebuilt.currentId);
        EXPECT_EQ(inPlace.recordCount, rebuilt.recordCount);
        EXPECT_EQ(inPlace.bof, rebuilt.bof);
        EXPECT_EQ(inPlace.eof, rebuilt.eof);
        // Equal counts mean that controls on the source are refreshed as often after the in-place
        // change as after a rebuild.
        EXPECT_EQ(inPlace.dataChanges, rebuilt.dataChanges);
        EXPECT_EQ(inPlace.afterScrolls, rebuilt.afterScrolls);
        EXPECT_EQ(inPlace.table, rebuilt.table);
        // Without this, two runs that fired nothing at all would pass as equal.
        EXPECT_GT(inPlace.dataChanges, 0);
    }
}

}  // namespace
