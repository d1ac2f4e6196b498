// The Access export read back through QSQLITE: the table's columns with their
// declared types in order, every record with its NULLs and dates, the
// statement text; the cancelled dialog, the existing file, and the dataset's
// handlers set aside and put back on every path.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>
#include <QUuid>

#include "controls/ExportFixture.h"
#include "controls/UGnEspera.h"
#include "controls/UZAccessExport.h"
#include "platform/core/Variants.h"
#include "platform/ui/Dialogs.h"
#include "support/QtPrinters.h"

using export_test::ExportTest;

namespace {

// A typed nullptr gives a QVariant whose isNull() is true, so a record literal can mark a field as
// NULL explicitly, apart from an empty string or a zero.
QVariant Null()
{
    return QVariant::fromValue(nullptr);
}

// Runs one query on its own connection and returns the values as lists in SELECT order. A failed
// open or query is recorded as a test failure without stopping, and the result is then an empty
// list.
QList<QVariantList> Rows(const QString& path, const QString& sql)
{
    QList<QVariantList> out;
    // A fresh name per call keeps this connection apart from the default one and from any other
    // connection open in the process.
    const QString name = QUuid::createUuid().toString();
    {
        // The inner block destroys the query and the database handle before removeDatabase runs;
        // Qt warns that the connection is still in use if either one is alive at that point.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Read-only mode makes a missing file fail to open. SQLite would otherwise create it
        // empty, and the check itself would add a file to the output folder.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            out << row;
        }
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// Builds a three-record dataset and an exporter for it. Both hang from one owner, as do the
// datasets that tests add, so TearDown has a single object to delete.
class AccessExport : public ExportTest {
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        owner = new TComponent(nullptr);
        ds = new TClientDataSet(owner);
        ds->SetName(QStringLiteral("CdsEmple"));
        ds->FieldDefs().Add("COD_EMPL", ftInteger);
        ds->FieldDefs().Add("NOM_EMPL", ftString, 30);
        ds->FieldDefs().Add("SAL_BASI", ftFloat);
        ds->FieldDefs().Add("FEC_INGR", ftDate);
        ds->FieldDefs().Add("FEC_MODI", ftDateTime);
        ds->FieldDefs().Add("NUM_HIJO", ftSmallint);
        ds->FieldDefs().Add("OBS_EMPL", ftMemo);
        ds->FieldDefs().Add("FOTO", ftBlob);
        ds->FieldDefs().Add("NOM_LARG", ftWideString, 20);
        ds->FieldDefs().Add("NUM_GRAN", ftLargeint);
        ds->FieldDefs().Add("IND_ACTI", ftBoolean);
        ds->CreateDataSet();
        // Values follow the order of the FieldDefs above. The blob is given its length explicitly,
        // and 1 << 40 does not fit in 32 bits.
        ds->AppendRecord({1, "ANA", 1500.25, QDate(2020, 1, 15),
                          QDateTime(QDate(2021, 2, 3), QTime(10, 30, 5), Qt::UTC), 2, "nota",
                          QByteArray("\x01\x02", 2), "ancho", qlonglong(1) << 40, true});
        // Nulls everywhere; the null float stays NULL.
        ds->AppendRecord({2, Null(), Null(), Null(), Null(), Null(), Null(), Null(), Null(), Null(), Null()});
        // The zero date is no date; a date before it is kept.
        ds->AppendRecord({3, "O'HARA \"x\"", 0.0, QDate(1899, 12, 30),
                          QDateTime(QDate(1850, 6, 1), QTime(0, 0), Qt::UTC), 0, "", Null(), Null(), Null(),
                          false});
        // Leaves the cursor on record 3, so a test can tell an export that moved to the first
        // record (RecNo 1) from one that never touched the dataset (RecNo 3).
        ds->Last();
        ex = new TZAccessExport(owner);
        ex->SetDataSet(ds);
        // The list starts with NOM_EMPL although the dataset starts with COD_EMPL, which shows
        // that the column order comes from Campos. The last four names, three fields of other
        // types and one that does not exist, are expected to be left out, so twelve names give
        // eight columns.
        for (const char* f : {"NOM_EMPL", "COD_EMPL", "SAL_BASI", "FEC_INGR", "FEC_MODI", "NUM_HIJO",
                              "OBS_EMPL", "FOTO", "NOM_LARG", "NUM_GRAN", "IND_ACTI", "NO_EXISTE"})
            ex->Campos()->Add(QString::fromLatin1(f));
    }
    void TearDown() override
    {
        delete owner;
        ExportTest::TearDown();
    }

    TComponent* owner = nullptr;
    TClientDataSet* ds = nullptr;
    TZAccessExport* ex = nullptr;
};

TEST_F(AccessExport, TableHoldsTheColumnsAndEveryRecord)
{
    // The answer has to be queued before the export asks for a file. It has no extension, and the
    // file is expected as emple.accdb.
    TDialogService::Instance().ExpectSaveFile(Out("emple"));
    ex->ExportarDataSet();

    const QString file = Out("emple.accdb");
    EXPECT_EQ(OutFiles(), QStringList{"emple.accdb"});
    // The statement text has a space before the length, "VARCHAR (30)", while the type read back
    // from the table below has none, so the two are compared separately.
    EXPECT_EQ(ex->CreateTableSQL(),
              QStringLiteral(
                  "CREATE TABLE CdsEmple (NOM_EMPL VARCHAR (30),COD_EMPL INTEGER,SAL_BASI DOUBLE,"
                  "FEC_INGR DATETIME,FEC_MODI DATETIME,NUM_HIJO SMALLINT,OBS_EMPL MEMO,FOTO LONGBINARY)"));
    EXPECT_EQ(ex->ConnectionText(),
              QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + file + ";");

    // Columns in the order chosen, with their declared types.
    const auto columns = Rows(file, QStringLiteral("SELECT name, type FROM pragma_table_info('CdsEmple')"));
    QStringList got;
    for (const auto& c : columns)
        got << c[0].toString() + QLatin1Char(' ') + c[1].toString();
    EXPECT_EQ(got,
              (QStringList{"NOM_EMPL VARCHAR(30)", "COD_EMPL INTEGER", "SAL_BASI DOUBLE", "FEC_INGR DATETIME",
                           "FEC_MODI DATETIME", "NUM_HIJO SMALLINT", "OBS_EMPL MEMO", "FOTO LONGBINARY"}));

    // hex() turns the blob into comparable text, and typeof() tells a stored real from a NULL.
    // ORDER BY fixes which record each row index means.
    const auto rows =
        Rows(file, QStringLiteral("SELECT NOM_EMPL, COD_EMPL, SAL_BASI, FEC_INGR, FEC_MODI, NUM_HIJO, "
                                  "OBS_EMPL, hex(FOTO), typeof(SAL_BASI) FROM CdsEmple ORDER BY COD_EMPL"));
    // Stops the test here on a wrong count, since the lines below index rows 0 to 2.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], (QVariantList{"ANA", qlonglong(1), 1500.25, "2020-01-15", "2021-02-03 10:30:05",
                                     qlonglong(2), "nota", "0102", "real"}));
    EXPECT_TRUE(rows[1][0].isNull());
    EXPECT_EQ(rows[1][1], QVariant(qlonglong(2)));
    // Stops at column 6 because column 7 is hex(FOTO), and SQLite's hex(NULL) is an empty string,
    // not NULL.
    for (int c = 2; c <= 6; ++c)
        EXPECT_TRUE(rows[1][c].isNull()) << c;
    EXPECT_EQ(rows[1][8], QVariant("null"));
    EXPECT_EQ(rows[2][0], QVariant("O'HARA \"x\""));
    EXPECT_EQ(rows[2][2], QVariant(0.0));
    EXPECT_TRUE(rows[2][3].isNull());                        // the zero date
    EXPECT_EQ(rows[2][4], QVariant("1850-06-01 00:00:00"));  // earlier dates are kept
    EXPECT_EQ(TDialogService::Instance().Shown().size(), 1);
    EXPECT_EQ(ds->RecNo(), 1);  // back on the first record
    EXPECT_EQ(FrmEspera, nullptr);
}

TEST_F(AccessExport, DialogKeepsTheFilterAndCancelWritesNothing)
{
    auto& service = TDialogService::Instance();
    service.ExpectCancel(TDialogKind::SaveFile);
    ex->ExportarDataSet();
    ASSERT_EQ(service.Shown().size(), 1);
    EXPECT_EQ(
        service.Shown()[0].Filter,
        QStringLiteral("Base de Datos Microsoft Access 2007 - 2013 (*.accdb)|*.accdb|Base de Datos Microsoft "
                       "Access 2002-2003 (*.mdb)|*.mdb"));
    EXPECT_EQ(service.Shown()[0].DefaultExt, QStringLiteral("accdb"));
    EXPECT_TRUE(OutFiles().isEmpty());
    EXPECT_EQ(ds->RecNo(), 3);  // the dataset was not touched
}

TEST_F(AccessExport, HandlersComeBackAfterSuccessFailureAndTwoExports)
{
    int before = 0, after = 0, calc = 0;
    ds->BeforeScroll = [&](TDataSet*) { ++before; };
    ds->AfterScroll = [&](TDataSet*) { ++after; };
    ds->OnCalcFields = [&](TDataSet*) { ++calc; };
    auto& service = TDialogService::Instance();

    QString label;
    // The timer can only fire when the export itself processes events, since the test runs no
    // event loop. If the wait form is not up at that moment, label stays empty and the comparison
    // below fails.
    QTimer::singleShot(0, [&] {
        if (FrmEspera)
            label = FrmEspera->Label1->Caption();
    });
    service.ExpectSaveFile(Out("uno.accdb"));
    ex->ExportarDataSet();
    EXPECT_EQ(label, QStringLiteral("Exportando MS Access, espere por favor."));
    // Put back before going to the first record: that move is seen.
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    EXPECT_FALSE(ds->ControlsDisabled());

    service.ExpectSaveFile(Out("dos.mdb"));
    ex->ExportarDataSet();
    // The counters are not reset between exports: one visible move from each gives 2.
    EXPECT_EQ(before, 2);
    EXPECT_EQ(after, 2);

    // The file exists: the database is refused before anything is set aside.
    service.ExpectSaveFile(Out("dos.mdb"));
    EXPECT_THROW(ex->ExportarDataSet(), EInOutError);
    // A refused column: the handlers were set aside and come back.
    ds->Last();
    // The Last() above fired the handlers too, so the counts start again from zero.
    before = after = 0;
    auto* wide = new TClientDataSet(owner);
    wide->SetName(QStringLiteral("CdsAncho"));
    // A width of 300 is beyond the 255 characters of an Access text column; the 30 of NOM_EMPL is
    // accepted.
    wide->FieldDefs().Add("TXT", ftString, 300);
    wide->CreateDataSet();
    wide->AppendRecord({"x"});
    // Set after AppendRecord, so that filling the dataset is not counted.
    wide->AfterScroll = [&](TDataSet*) { ++after; };
    ex->SetDataSet(wide);
    ex->Campos()->Assign(QStringList{"TXT"});
    service.ExpectSaveFile(Out("tres.accdb"));
    EXPECT_THROW(ex->ExportarDataSet(), Exception);
    // One scroll is seen on the failure path too, as after a successful export.
    EXPECT_EQ(after, 1);
    EXPECT_FALSE(wide->ControlsDisabled());
    // The refused export leaves no tres.accdb behind.
    EXPECT_EQ(OutFiles(), (QStringList{"dos.mdb", "uno.accdb"}));

    // The first dataset kept all three handlers.
    before = after = calc = 0;
    ds->First();
    ds->Next();
    // First() and Next() are one scroll each, hence 2.
    EXPECT_EQ(before, 2);
    EXPECT_EQ(after, 2);
    EXPECT_EQ(Rows(Out("uno.accdb"), QStringLiteral("SELECT count(*) FROM CdsEmple"))[0][0],
              QVariant(qlonglong(3)));
    // Still 3 and not 6: the refused second export to dos.mdb added no records.
    EXPECT_EQ(Rows(Out("dos.mdb"), QStringLiteral("SELECT count(*) FROM CdsEmple"))[0][0],
              QVariant(qlonglong(3)));
}

TEST_F(AccessExport, CalculatedFieldsGetNoColumn)
{
    auto* calcDs = new TClientDataSet(owner);
    calcDs->SetName(QStringLiteral("CdsCalc"));
    auto* code = new TIntegerField(calcDs);
    code->SetFieldName(QStringLiteral("COD"));
    code->SetDataSet(calcDs);
    auto* doble = new TIntegerField(calcDs);
    doble->SetFieldName(QStringLiteral("DOBLE"));
    // DOBLE exists only as a field object, with no FieldDef, and gets its value from OnCalcFields.
    doble->SetFieldKind(fkCalculated);
    doble->SetDataSet(calcDs);
    calcDs->FieldDefs().Add("COD", ftInteger);
    calcDs->OnCalcFields = [](TDataSet* d) {
        d->FieldByName("DOBLE")->SetAsInteger(d->FieldByName("COD")->AsInteger() * 2);
    };
    calcDs->CreateDataSet();
    calcDs->AppendRecord({21});
    ex->SetDataSet(calcDs);
    ex->Campos()->Assign(QStringList{"COD", "DOBLE"});
    TDialogService::Instance().ExpectSaveFile(Out("calc.accdb"));
    ex->ExportarDataSet();
    EXPECT_EQ(ex->CreateTableSQL(), QStringLiteral("CREATE TABLE CdsCalc (COD INTEGER)"));
    // SELECT * returning the single value 21 shows that DOBLE is absent from the real table, not
    // just from the statement text.
    EXPECT_EQ(Rows(Out("calc.accdb"), QStringLiteral("SELECT * FROM CdsCalc")),
              (QList<QVariantList>{{qlonglong(21)}}));
    EXPECT_EQ(calcDs->FieldByName("DOBLE")->AsInteger(), 42);  // OnCalcFields is back
}

}  // namespace
