// Opening the in-memory client dataset from a data packet, copied or taken
// over, and finding records by text keys in what was loaded.
#include <gtest/gtest.h>

#include "platform/core/Variants.h"
#include "platform/db/DBClient.h"
#include "support/QtPrinters.h"

#include <QTemporaryDir>

namespace {

// Loads the same hand-built packet by copy, by move, as XML text, from a file and through FileName
// with Open, and expects equal results each time. PacketRow and MixedPacket build the rows, and
// ExpectMixedPacketLoaded reads them back through Records and then cancels the updates. That last
// step changes the dataset, so the check can run only once per load. The other tests cover a
// malformed row, which must be refused before dataset or packet is touched, and Locate with text
// keys.
TDataPacketRow PacketRow(std::vector<QVariant> values, TUpdateStatus status = usUnmodified,
                         std::vector<QVariant> original = {})
{
    TDataPacketRow row;
    row.Values = std::move(values);
    row.Status = status;
    row.Original = std::move(original);
    return row;
}

// One row of every kind a packet carries: loaded, inserted, modified (with
// and without its original) and deleted.
TDataPacket MixedPacket()
{
    TDataPacket packet;
    TDataPacketField id;
    id.Name = "ID";
    id.DataType = ftInteger;
    TDataPacketField name;
    name.Name = "NAME";
    name.DataType = ftString;
    name.Size = 20;
    packet.Fields = {id, name};
    packet.Rows.push_back(PacketRow({1, QString("uno")}));
    packet.Rows.push_back(PacketRow({2, QString("dos")}, usInserted));
    packet.Rows.push_back(PacketRow({3, QString("tres nuevo")}, usModified, {3, QString("tres")}));
    // Carries no original, so the values it has must serve as its own: OldValue is expected to
    // give "cuatro nuevo".
    packet.Rows.push_back(PacketRow({4, QString("cuatro nuevo")}, usModified));
    // Values and original differ on purpose, so that cancelling the delete shows which of them
    // comes back.
    packet.Rows.push_back(PacketRow({5, QString("cinco")}, usDeleted, {5, QString("cinco antes")}));
    packet.Rows.push_back(PacketRow({6, QVariant()}));
    return packet;
}

// One record as seen through the fields. A Null name reads as empty text in name, whereas oldName
// stays a QVariant and keeps the difference.
struct Seen {
    int id;
    QString name;
    TUpdateStatus status;
    QVariant oldName;
};

// Makes a full pass from First to Eof and leaves the cursor at the end, so callers must reposition
// before they read fields.
std::vector<Seen> Records(TClientDataSet& ds)
{
    std::vector<Seen> seen;
    for (ds.First(); !ds.Eof(); ds.Next())
        seen.push_back(Seen{ds.FieldByName("ID")->AsInteger(), ds.FieldByName("NAME")->AsString(),
                            ds.UpdateStatus(), ds.FieldByName("NAME")->OldValue()});
    return seen;
}

// An ASSERT in here ends this helper but not the calling test, which carries on with its own
// checks.
void ExpectMixedPacketLoaded(TClientDataSet& ds)
{
    const std::vector<Seen> seen = Records(ds);
    ASSERT_EQ(seen.size(), 5u);  // the deleted row stays out of sight
    const Seen expected[] = {
        {1, "uno", usUnmodified, QString("uno")},
        {2, "dos", usInserted, Null()},
        {3, "tres nuevo", usModified, QString("tres")},
        {4, "cuatro nuevo", usModified, QString("cuatro nuevo")},
        {6, "", usUnmodified, Null()},
    };
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].id, expected[i].id);
        EXPECT_EQ(seen[i].name, expected[i].name);
        EXPECT_EQ(seen[i].status, expected[i].status);
        EXPECT_EQ(seen[i].oldName, expected[i].oldName);
    }
    // Rows 2 to 5 are changes: one insert, two edits and one delete. The delta keeps packet order,
    // so index 3 is the deleted record 5.
    EXPECT_EQ(ds.ChangeCount(), 4);
    const TDataPacket delta = ds.Delta();
    ASSERT_EQ(delta.Rows.size(), 4u);
    EXPECT_EQ(delta.Rows[3].Status, usDeleted);
    EXPECT_EQ(delta.Rows[3].Original[1], QVariant(QString("cinco antes")));
    // The records are the dataset's own: reverting brings back the originals.
    ds.CancelUpdates();
    const std::vector<Seen> reverted = Records(ds);
    // Still five, but record 2 has gone and record 5 is back: 1, 3, 4, 5, 6. Index 1 is therefore
    // record 3 and index 3 is record 5.
    ASSERT_EQ(reverted.size(), 5u);
    EXPECT_EQ(reverted[1].name, QString("tres"));
    EXPECT_EQ(reverted[3].name, QString("cinco antes"));
}

}  // namespace

TEST(ClientDataSetOpen, CopiedPacketLoadsEveryRowKindAndStaysIntact)
{
    const TDataPacket packet = MixedPacket();
    TClientDataSet ds;
    ds.SetDataPacket(packet);
    ExpectMixedPacketLoaded(ds);
    // Checked after the dataset has been loaded and reverted, so rows shared with the caller's
    // packet would show up here as altered values.
    EXPECT_EQ(packet.Rows[2].Values[1], QVariant(QString("tres nuevo")));
    EXPECT_EQ(packet.Rows[2].Original[1], QVariant(QString("tres")));
}

TEST(ClientDataSetOpen, PacketTakenOverLoadsTheSameAsACopy)
{
    TDataPacket packet = MixedPacket();
    TClientDataSet ds;
    ds.SetDataPacket(std::move(packet));
    ExpectMixedPacketLoaded(ds);
}

TEST(ClientDataSetOpen, FileAndXmlOpensLoadEveryRowKind)
{
    TClientDataSet source;
    source.SetDataPacket(MixedPacket());
    // Row 4 has no original, yet the reader refuses a modified row without one, so the writer has
    // to supply it for this text to load.
    const QString xml = source.XMLData();

    TClientDataSet fromXml;
    fromXml.SetXMLData(xml);
    ExpectMixedPacketLoaded(fromXml);

    QTemporaryDir dir;
    const QString path = dir.filePath("mixto.xml");
    source.SaveToFile(path);
    TClientDataSet fromFile;
    fromFile.LoadFromFile(path);
    ExpectMixedPacketLoaded(fromFile);

    TClientDataSet byName;
    byName.SetFileName(path);
    byName.Open();
    ExpectMixedPacketLoaded(byName);
}

TEST(ClientDataSetOpen, RowOfTheWrongWidthIsRefusedBeforeAnythingChanges)
{
    for (const bool takeOver : {false, true}) {
        SCOPED_TRACE(takeOver ? "taken over" : "copied");
        TClientDataSet ds;
        ds.FieldDefs().Add("CODE", ftString, 5);
        ds.CreateDataSet();
        ds.AppendRecord({"keep"});

        TDataPacket packet = MixedPacket();
        // Placed last, behind six good rows, so a loader that replaced data while still checking
        // would be caught.
        packet.Rows.push_back(PacketRow({7}));  // one value for two fields
        try {
            if (takeOver)
                ds.SetDataPacket(std::move(packet));
            else
                ds.SetDataPacket(packet);
            ADD_FAILURE() << "the packet was accepted";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), QString("Invalid data packet: row with 1 values for 2 fields"));
        }
        ASSERT_TRUE(ds.Active());
        EXPECT_EQ(ds.RecordCount(), 1);
        EXPECT_EQ(ds.FieldByName("CODE")->AsString(), QString("keep"));
        // Nothing was taken from the refused packet.
        ASSERT_EQ(packet.Rows.size(), 7u);
        EXPECT_EQ(packet.Rows[0].Values[1], QVariant(QString("uno")));
        EXPECT_EQ(packet.Rows[2].Original[1], QVariant(QString("tres")));
    }
}

TEST(ClientDataSetOpen, LocateByTextKeys)
{
    TDataPacket packet;
    TDataPacketField name;
    name.Name = "NAME";
    name.DataType = ftString;
    name.Size = 20;
    packet.Fields = {name};
    // Record numbers follow this order from 1 to 6: the Null is record 4 and the empty text record
    // 5.
    for (const QVariant& v :
         {QVariant(QString("Ana")), QVariant(QString("Anabel")), QVariant(QString("ANA MARIA")), QVariant(),
          QVariant(QString("")), QVariant(QString("ñandú"))})
        packet.Rows.push_back(PacketRow({v}));
    TClientDataSet ds;
    ds.SetDataPacket(std::move(packet));

    struct Case {
        QVariant key;
        TLocateOptions options;
        int recNo;  // 0: not found
    };
    // Without options the whole text must match, case and trailing blank included: "Ana " finds
    // nothing. Partial matching alone still respects case, so "ana" fails while "Anab" finds
    // record 2.
    const Case cases[] = {
        {QString("Ana"), {}, 1},
        {QString("Anabel"), {}, 2},  // same start, longer text
        {QString("anabel"), {}, 0},
        {QString("anabel"), {loCaseInsensitive}, 2},
        {QString("ana maria"), {loCaseInsensitive}, 3},
        {QString("ana"), {loPartialKey}, 0},
        {QString("Anab"), {loPartialKey}, 2},
        {QString("ana m"), {loPartialKey, loCaseInsensitive}, 3},
        {QString("Ana "), {}, 0},
        {QString("ÑANDÚ"), {loCaseInsensitive}, 6},
        {Null(), {}, 4},       // Null finds the Null record, not the empty text
        {QString(""), {}, 5},  // and the empty text finds the empty text
        {QString("Zoe"), {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(VarToStrDef(c.key, "<Null>").toStdString());
        // Puts the cursor on record 1 before each search, so that a failed Locate can be seen to
        // leave it there.
        ds.First();
        EXPECT_EQ(ds.Locate("NAME", c.key, c.options), c.recNo > 0);
        if (c.recNo > 0)
            EXPECT_EQ(ds.RecNo(), c.recNo);
        else
            EXPECT_EQ(ds.RecNo(), 1);  // not found: the cursor stays
    }
}
