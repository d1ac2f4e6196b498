// The in-memory client dataset: creating, emptying, the change log, and the
// XML data packet kept in files.
#include <gtest/gtest.h>

#include "platform/core/DateUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/DBClient.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

// Drives client datasets through three areas: the XML packet, written to and read from files or
// strings, the log of pending changes, and the create, empty, close and reopen cycle. The packet
// tests fill a dataset, where needed call MergeChangeLog so that the rows count as loaded rather
// than inserted, and compare the text or a second dataset loaded from it. Tests of refused input
// keep a marker record in an open dataset and look for it after each failed load. MakeAllKinds
// supplies a sixteen-column layout to two tests, and because AppendRecord fills columns by
// position, reordering the definitions breaks their rows.
std::unique_ptr<TClientDataSet> MakeAllKinds()
{
    auto ds = std::make_unique<TClientDataSet>();
    auto& d = ds->FieldDefs();
    d.Add("ID", ftInteger, 0, true);
    d.Add("NAME", ftString, 20);
    d.Add("WIDE", ftWideString, 15);
    d.Add("SMALL", ftSmallint);
    d.Add("BIG", ftLargeint);
    d.Add("AMOUNT", ftFloat);
    d.Add("PRICE", ftCurrency);
    // For a BCD field the size is the number of decimals, so 4 lets 1.2345 survive whole. The
    // round trip reads the precision of 12 back through FieldDefs.
    d.Add("RATE", ftBCD, 4)->SetPrecision(12);
    d.Add("OK", ftBoolean);
    d.Add("DAY", ftDate);
    d.Add("AT", ftTime);
    d.Add("STAMP", ftDateTime);
    d.Add("NOTES", ftMemo);
    d.Add("PHOTO", ftBlob);
    d.Add("PIC", ftGraphic);
    d.Add("RAW", ftVarBytes, 8);
    // Must come after the definitions, since the fields are built from them here.
    ds->CreateDataSet();
    return ds;
}

}  // namespace

TEST(ClientDataSetPacket, XmlRoundTripKeepsNullEmptyTextDatesAndBlobs)
{
    auto ds = MakeAllKinds();
    // The length is passed because the data starts with a zero byte, which would end a plain C
    // string at once. The 10 counts the nine bytes written plus the literal's own terminating
    // zero. The markup characters would break the XML if they were written raw.
    const QByteArray blob("\x00\x01\xfe\xff<&>\"\n", 10);
    const TDateTime stamp = EncodeDateTime(2023, 12, 31, 23, 59, 58, 123);
    // Sixteen values in column order. 1899-12-30 is day zero of TDateTime, so DAY holds 0.0 and
    // must still come back as a value, not as Null. NAME is empty text for the same reason, while
    // PIC is a real Null. BIG lies outside the 32-bit range.
    ds->AppendRecord({1, "", "ñandú", -5, QVariant::fromValue<qlonglong>(Q_INT64_C(-9000000000)), 0.1 + 0.2,
                      19.99, 1.2345, true, VarFromDateTime(EncodeDate(1899, 12, 30)),
                      VarFromDateTime(EncodeTime(7, 8, 9, 10)), VarFromDateTime(stamp),
                      "línea 1\r\nlínea \"2\" <b>", blob, QVariant(), QByteArray("ab", 2)});
    ds->AppendRecord({2});  // everything else Null
    // Without the merge both rows would travel as inserts and the final check for a ChangeCount of
    // 0 would fail.
    ds->MergeChangeLog();

    // The directory is deleted when this object is destroyed, so it has to outlive each use of
    // path.
    QTemporaryDir dir;
    const QString path = dir.filePath("datos.xml");
    ds->SaveToFile(path);

    TClientDataSet loaded;
    loaded.LoadFromFile(path);
    ASSERT_TRUE(loaded.Active());
    // Fatal on a mismatch because the loop below indexes both field lists with the same i.
    ASSERT_EQ(loaded.FieldCount(), ds->FieldCount());
    for (int i = 0; i < ds->FieldCount(); ++i) {
        EXPECT_EQ(loaded.Fields()[i]->FieldName(), ds->Fields()[i]->FieldName());
        EXPECT_EQ(loaded.Fields()[i]->DataType(), ds->Fields()[i]->DataType()) << i;
        EXPECT_EQ(loaded.Fields()[i]->Size(), ds->Fields()[i]->Size()) << i;
    }
    EXPECT_TRUE(loaded.FieldByName("ID")->Required());
    EXPECT_EQ(loaded.FieldDefs().Find("RATE")->Precision(), 12);
    ASSERT_EQ(loaded.RecordCount(), 2);
    loaded.First();
    // Empty text and Null read the same through AsString, so IsNull has to be checked separately.
    EXPECT_FALSE(loaded.FieldByName("NAME")->IsNull());
    EXPECT_EQ(loaded.FieldByName("NAME")->AsString(), QString());
    EXPECT_EQ(loaded.FieldByName("WIDE")->AsString(), QString("ñandú"));
    EXPECT_EQ(loaded.FieldByName("SMALL")->AsInteger(), -5);
    EXPECT_EQ(loaded.FieldByName("BIG")->AsLargeInt(), Q_INT64_C(-9000000000));
    EXPECT_DOUBLE_EQ(loaded.FieldByName("AMOUNT")->AsFloat(), 0.1 + 0.2);
    EXPECT_DOUBLE_EQ(loaded.FieldByName("PRICE")->AsFloat(), 19.99);
    EXPECT_DOUBLE_EQ(loaded.FieldByName("RATE")->AsFloat(), 1.2345);
    EXPECT_TRUE(loaded.FieldByName("OK")->AsBoolean());
    EXPECT_DOUBLE_EQ(loaded.FieldByName("DAY")->AsDateTime(), 0.0);
    EXPECT_FALSE(loaded.FieldByName("DAY")->IsNull());
    // Times are fractions of a day held in a double, so they are compared with SameTime and
    // SameDateTime instead of for exact equality.
    EXPECT_TRUE(SameTime(loaded.FieldByName("AT")->AsDateTime(), EncodeTime(7, 8, 9, 10)));
    EXPECT_TRUE(SameDateTime(loaded.FieldByName("STAMP")->AsDateTime(), stamp));
    EXPECT_EQ(loaded.FieldByName("NOTES")->AsString(), QString("línea 1\r\nlínea \"2\" <b>"));
    EXPECT_EQ(loaded.FieldByName("PHOTO")->AsBytes(), blob);
    EXPECT_TRUE(loaded.FieldByName("PIC")->IsNull());
    EXPECT_EQ(loaded.FieldByName("RAW")->AsBytes(), QByteArray("ab"));
    loaded.Next();
    EXPECT_EQ(loaded.FieldByName("ID")->AsInteger(), 2);
    // Starts at 1 because ID, column 0, is the one value the second row was given.
    for (int i = 1; i < loaded.FieldCount(); ++i)
        EXPECT_TRUE(loaded.Fields()[i]->IsNull()) << i;
    EXPECT_EQ(loaded.ChangeCount(), 0);
}

// Checks the packet as literal text. A round trip alone would still pass if writer and reader
// changed the format together, and files already saved would then stop loading.
TEST(ClientDataSetPacket, TheFileHasThePlatformLayout)
{
    TClientDataSet ds;
    ds.FieldDefs().Add("COD", ftInteger);
    ds.FieldDefs().Add("NOM", ftString, 10);
    ds.FieldDefs().Add("FEC", ftDate);
    ds.CreateDataSet();
    // Empty text is written as an empty attribute and a Null as no attribute at all, so the next
    // record yields just COD="8". The leap day 2024-02-29 becomes 20240229, year first and without
    // separators.
    ds.AppendRecord({7, "", VarFromDateTime(EncodeDate(2024, 2, 29))});
    ds.AppendRecord({8});
    ds.MergeChangeLog();
    const QString xml = ds.XMLData();
    EXPECT_TRUE(xml.contains("<DATAPACKET Version=\"2.0\">"));
    EXPECT_TRUE(xml.contains("<FIELD attrname=\"COD\" fieldtype=\"i4\"/>"));
    EXPECT_TRUE(xml.contains("<FIELD attrname=\"NOM\" fieldtype=\"string\" WIDTH=\"10\"/>"));
    EXPECT_TRUE(xml.contains("<ROW COD=\"7\" NOM=\"\" FEC=\"20240229\"/>"));
    EXPECT_TRUE(xml.contains("<ROW COD=\"8\"/>"));
}

// Loads a series of bad files over an open dataset. Each must raise, and the record named "keep"
// must still be current afterwards, so a load has to be checked completely before it replaces
// anything.
TEST(ClientDataSetPacket, BadFilesRaiseAndLeaveTheDatasetAlone)
{
    auto ds = MakeAllKinds();
    ds->AppendRecord({1, "keep"});
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.xml");
    // The cases fail at successive depths: text that is not XML, a wrong root element, an unknown
    // field type, an integer that is not a number, and a date with month 13 and day 40.
    const QList<QByteArray> bad = {
        "not xml at all",
        "<OTHER/>",
        "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" "
        "fieldtype=\"weird\"/></FIELDS></METADATA></DATAPACKET>",
        "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS></METADATA>"
        "<ROWDATA><ROW A=\"x1\"/></ROWDATA></DATAPACKET>",
        "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"D\" fieldtype=\"date\"/></FIELDS></METADATA>"
        "<ROWDATA><ROW D=\"20241340\"/></ROWDATA></DATAPACKET>",
    };
    for (const QByteArray& content : bad) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        // Closing flushes the buffered bytes; otherwise LoadFromFile could find an empty or
        // partial file.
        f.close();
        EXPECT_THROW(ds->LoadFromFile(path), EDatabaseError) << content.constData();
        // Fatal, because FieldByName has nothing to find once the dataset is closed and its
        // default fields are gone.
        ASSERT_TRUE(ds->Active());
        EXPECT_EQ(ds->FieldByName("NAME")->AsString(), QString("keep"));
    }
    // Trouble with the file itself raises EInOutError, while bad content raises EDatabaseError, so
    // callers can tell the two apart. Saving does not create the missing directories.
    EXPECT_THROW(ds->LoadFromFile(dir.filePath("missing.xml")), EInOutError);
    EXPECT_THROW(ds->SaveToFile(dir.filePath("no/such/dir/x.xml")), EInOutError);
}

TEST(ClientDataSetPacket, ChangeLogTravelsWithThePacket)
{
    TClientDataSet ds;
    ds.FieldDefs().Add("ID", ftInteger);
    ds.FieldDefs().Add("NAME", ftString, 10);
    ds.CreateDataSet();
    ds.AppendRecord({1, "a"});
    ds.AppendRecord({2, "b"});
    ds.AppendRecord({3, "c"});
    // Makes the three rows the baseline. The steps below then log one edit, one delete and one
    // insert, which gives the count of 3.
    ds.MergeChangeLog();
    ds.First();
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("A");
    ds.Post();
    ds.Next();
    ds.Delete();
    ds.AppendRecord({4, "d"});
    EXPECT_EQ(ds.ChangeCount(), 3);

    TClientDataSet copy;
    copy.SetXMLData(ds.XMLData());
    EXPECT_EQ(copy.ChangeCount(), 3);
    // Records 1, 3 and 4 are visible. Record 2 lives on only in the log, as the deleted row of the
    // delta.
    EXPECT_EQ(copy.RecordCount(), 3);
    copy.First();
    EXPECT_EQ(copy.UpdateStatus(), usModified);
    EXPECT_EQ(copy.FieldByName("NAME")->OldValue(), QVariant(QString("a")));
    const TDataPacket delta = copy.Delta();
    // Fatal, because the rows are indexed next. They come as edit, delete, insert, and Original is
    // indexed by column, so 1 is NAME.
    ASSERT_EQ(delta.Rows.size(), 3u);
    EXPECT_EQ(delta.Rows[0].Status, usModified);
    EXPECT_EQ(delta.Rows[1].Status, usDeleted);
    EXPECT_EQ(delta.Rows[1].Original[1], QVariant(QString("b")));
    EXPECT_EQ(delta.Rows[2].Status, usInserted);
    copy.CancelUpdates();
    EXPECT_EQ(copy.ChangeCount(), 0);
    // The count is 3 again but for other records: 2 is back and the inserted 4 is gone. The name
    // "a" shows that the edit was undone too.
    EXPECT_EQ(copy.RecordCount(), 3);
    copy.First();
    EXPECT_EQ(copy.FieldByName("NAME")->AsString(), QString("a"));
}

// Feeds rows that break a width limit or the pairing of originals with modified rows, and expects
// a message naming the row, counted from 1. A RowState 1 row carries the old values and must stand
// directly before its RowState 8 row, so two originals in a row are refused even when a modified
// row follows.
TEST(ClientDataSetPacket, DamagedRowsAreRefusedNamingTheFieldOrTheRow)
{
    const QByteArray head =
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"ID\" fieldtype=\"i4\"/>"
        "<FIELD attrname=\"NAME\" fieldtype=\"string\" WIDTH=\"5\"/>"
        "<FIELD attrname=\"WIDE\" fieldtype=\"string.uni\" WIDTH=\"8\"/>"
        "<FIELD attrname=\"RAW\" fieldtype=\"bin.hex\" SUBTYPE=\"VarBytes\" WIDTH=\"2\"/>"
        "</FIELDS></METADATA><ROWDATA>";
    const QByteArray tail = "</ROWDATA></DATAPACKET>";
    struct Case {
        const char* rows;
        const char* words;  // in the message; empty when the packet loads
    };
    // The second case holds five letters that take ten bytes in UTF-8. It loads because NAME is
    // measured in characters, not bytes.
    const Case cases[] = {
        // Widths: NAME 5 characters, WIDE 4 (8 bytes), RAW 2 bytes.
        {"<ROW ID=\"1\" NAME=\"abcde\" WIDE=\"wxyz\" RAW=\"AQI=\"/>", ""},
        {"<ROW ID=\"1\" NAME=\"\xc3\xb1\xc3\xb1\xc3\xb1\xc3\xb1\xc3\xb1\"/>", ""},
        {"<ROW ID=\"1\"/><ROW ID=\"2\" NAME=\"abcdef\"/>", "row 2: the value of field 'NAME'"},
        {"<ROW ID=\"1\" WIDE=\"vwxyz\"/>", "row 1: the value of field 'WIDE'"},
        {"<ROW ID=\"1\" RAW=\"AQID\"/>", "row 1: the value of field 'RAW'"},
        {"<ROW RowState=\"1\" ID=\"1\" NAME=\"a\"/><ROW RowState=\"8\" ID=\"1\" NAME=\"b\"/>", ""},
        // Originals with no modified row after them.
        {"<ROW ID=\"1\"/><ROW RowState=\"1\" ID=\"2\" NAME=\"a\"/>",
         "row 2 is the original of a modified row"},
        {"<ROW RowState=\"1\" ID=\"1\"/><ROW ID=\"2\"/>", "row 1 is the original of a modified row"},
        {"<ROW RowState=\"1\" ID=\"1\"/><ROW RowState=\"4\" ID=\"2\"/>", "row 1 is the original"},
        {"<ROW RowState=\"1\" ID=\"1\"/><ROW RowState=\"1\" ID=\"1\"/><ROW RowState=\"8\" ID=\"1\"/>",
         "row 1 is the original"},
        {"<ROW RowState=\"8\" ID=\"1\"/>", "row 1 is a modified row (RowState 8) without its original"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        // Built anew for each case, since a packet that loads replaces the KEEP column.
        TClientDataSet ds;
        ds.FieldDefs().Add("KEEP", ftString, 10);
        ds.CreateDataSet();
        ds.AppendRecord({"kept"});
        const QString xml = QString::fromUtf8(head + c.rows + tail);
        if (*c.words == '\0') {
            ds.SetXMLData(xml);
            EXPECT_FALSE(ds.IsEmpty());
            continue;
        }
        // A try block is used instead of EXPECT_THROW because the message text is checked as well,
        // and only for containing the words.
        try {
            ds.SetXMLData(xml);
            ADD_FAILURE() << "loaded";
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(c.words)) << e.Message().toStdString();
        }
        ASSERT_TRUE(ds.Active());
        EXPECT_EQ(ds.FieldByName("KEEP")->AsString(), QString("kept"));
    }
}

TEST(ClientDataSetLog, UndoRevertMergeAndCount)
{
    TClientDataSet ds;
    ds.FieldDefs().Add("ID", ftInteger);
    ds.FieldDefs().Add("NAME", ftString, 10);
    ds.CreateDataSet();
    ds.AppendRecord({1, "a"});
    ds.AppendRecord({2, "b"});
    EXPECT_EQ(ds.ChangeCount(), 2);
    ds.MergeChangeLog();
    EXPECT_EQ(ds.ChangeCount(), 0);

    ds.First();
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("x");
    ds.Post();
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("y");
    ds.Post();
    // The count goes by record, not by post, so two posts on one record are one change. Undo goes
    // by post: the name steps back from "y" to "x" and then to "a".
    EXPECT_EQ(ds.ChangeCount(), 1);
    EXPECT_TRUE(ds.UndoLastChange(true));
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), QString("x"));
    EXPECT_EQ(ds.FieldByName("NAME")->OldValue().toString(), QString("a"));  // the originals come back too
    EXPECT_EQ(ds.UpdateStatus(), usModified);
    EXPECT_TRUE(ds.UndoLastChange(true));
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), QString("a"));
    EXPECT_EQ(ds.UpdateStatus(), usUnmodified);
    // False tells the caller that the log has nothing left to undo.
    EXPECT_FALSE(ds.UndoLastChange(true));

    // An insert later deleted leaves no change.
    ds.AppendRecord({3, "c"});
    EXPECT_EQ(ds.ChangeCount(), 1);
    // AppendRecord leaves the cursor on the new record, so this deletes record 3 and its insert
    // vanishes from the log.
    ds.Delete();
    EXPECT_EQ(ds.ChangeCount(), 0);

    // A deleted record comes back by undo, in its place.
    ds.First();
    ds.Delete();
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_TRUE(ds.UndoLastChange(true));
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1);

    // RevertRecord takes back every change of the current record only.
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("z");
    ds.Post();
    ds.Next();
    ds.Edit();
    ds.FieldByName("NAME")->SetAsString("w");
    ds.Post();
    // Both records carry a change at this point. Reverting the second leaves the count at 1, and
    // the first keeps its "z".
    ds.RevertRecord();
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), QString("b"));
    EXPECT_EQ(ds.ChangeCount(), 1);
    ds.First();
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), QString("z"));

    // Switching the log off also ends the pending change, taking the count from 1 to 0, and the
    // append that follows is not counted.
    ds.SetLogChanges(false);
    EXPECT_EQ(ds.ChangeCount(), 0);
    ds.AppendRecord({5, "e"});
    EXPECT_EQ(ds.ChangeCount(), 0);
}

TEST(ClientDataSetLifecycle, CreateEmptyReadOnlyAndReopen)
{
    TClientDataSet ds;
    // With no field definitions there is nothing to build, so creation raises.
    EXPECT_THROW(ds.CreateDataSet(), EDatabaseError);
    ds.FieldDefs().Add("ID", ftInteger);
    ds.CreateDataSet();
    EXPECT_TRUE(ds.DefaultFields());
    ds.AppendRecord({1});
    // Drops the records and their log entries but leaves the dataset open with its fields.
    ds.EmptyDataSet();
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_EQ(ds.ChangeCount(), 0);
    ds.SetReadOnly(true);
    try {
        ds.Append();
        FAIL() << "nothing raised";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QString("Cannot modify a read-only dataset"));
    }
    ds.Close();
    EXPECT_EQ(ds.FieldCount(), 0);  // default fields go with the data
    // The records went with Close and no file name is set, so there is nothing to open from.
    EXPECT_THROW(ds.Open(), EDatabaseError);
    try {
        ds.FieldDefs().Add("X", ftInteger);
        ds.SetReadOnly(false);
        ds.CreateDataSet();
        ds.FieldDefs().Add("Y", ftInteger);  // definitions may change, fields do not
        SUCCEED();
    } catch (...) {
        FAIL();
    }
    // The definition of ID survived Close and X was added before CreateDataSet, which makes two
    // fields. Y came afterwards and has no field.
    EXPECT_EQ(ds.FieldCount(), 2);
}

TEST(ClientDataSetLifecycle, FileNameLoadsOnOpenAndSavesChangesOnClose)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("persist.xml");
    {
        TClientDataSet ds;
        ds.FieldDefs().Add("ID", ftInteger);
        ds.CreateDataSet();
        // The file does not exist yet. Close writes it, pending insert included, without a call to
        // SaveToFile.
        ds.SetFileName(path);
        ds.AppendRecord({41});
        ds.Close();
    }
    // A separate dataset that was given no definitions, so both the ID field and the value 41 can
    // only come from the file.
    TClientDataSet again;
    again.SetFileName(path);
    again.Open();
    EXPECT_EQ(again.RecordCount(), 1);
    EXPECT_EQ(again.FieldByName("ID")->AsInteger(), 41);
}
