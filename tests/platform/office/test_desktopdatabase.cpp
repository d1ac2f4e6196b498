// The desktop database opened again with QSQLITE: declared types, rows,
// Nulls, ISO dates, names that hold quotes, blanks and SQL, refused names
// and values, and the file appearing only on Commit.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUuid>

#include <sqlite3.h>

#include <algorithm>

#include "platform/core/DateUtils.h"
#include "platform/core/Variants.h"
#include "platform/office/DesktopDatabase.h"
#include "support/QtPrinters.h"

namespace {

// A QSQLITE connection of its own for one read-back, removed afterwards.
class ReadBack {
public:
    // Each instance takes a fresh UUID as its connection name, because QSqlDatabase keeps
    // connections in one shared table by name and adding a name that already exists replaces the
    // earlier connection.
    explicit ReadBack(const QString& path) : m_name(QUuid::createUuid().toString())
    {
        // This handle is a local on purpose: the connection stays registered under m_name, and Qt
        // warns when removeDatabase runs while a handle or query still uses it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        // Read-only mode also stops SQLite from creating a missing file, so a database that was
        // never written shows up as ok() being false instead of as an empty database.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        m_ok = db.open();
    }
    ~ReadBack() { QSqlDatabase::removeDatabase(m_name); }
    bool ok() const { return m_ok; }
    // Returns the rows in statement order, each as a list indexed by column position. A statement
    // that fails records a test failure and gives an empty list, so callers check the row count
    // before they index.
    QList<QVariantList> Rows(const QString& sql) const
    {
        QList<QVariantList> out;
        // The query and the connection handle live only inside this call, so nothing holds the
        // connection when the destructor removes it.
        QSqlQuery q(QSqlDatabase::database(m_name));
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            out << row;
        }
        return out;
    }

private:
    QString m_name;
    bool m_ok = false;
};

class DesktopDatabaseTest : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so no test runs against a folder
    // that could not be created.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // Hidden entries are listed too, so a temporary or journal file left beside the database makes
    // the comparison fail. QDir sorts by name by default, which lets tests compare the result with
    // a fixed list.
    QStringList Entries() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // googletest builds a new fixture for every test, so each starts with an empty folder that is
    // deleted with its contents at the end.
    QTemporaryDir m_dir;
};

TEST_F(DesktopDatabaseTest, ColumnsAreDeclaredAsWrittenAndRowsReadBack)
{
    // One column of each kind used here. The third value is the declared length and is given only
    // for the Varchar, which must come back as VARCHAR(12).
    const QList<TDbColumn> cols = {
        {QStringLiteral("COD_EMPL"), TDbColumnKind::Varchar, 12},
        {QStringLiteral("NUM_HIJO"), TDbColumnKind::Smallint},
        {QStringLiteral("RMT_CONT"), TDbColumnKind::Integer},
        {QStringLiteral("VAL_SUEL"), TDbColumnKind::Double},
        {QStringLiteral("FEC_INGR"), TDbColumnKind::DateTime},
        {QStringLiteral("OBS_EMPL"), TDbColumnKind::Memo},
        {QStringLiteral("FOT_EMPL"), TDbColumnKind::LongBinary},
        {QStringLiteral("IND_ACTI"), TDbColumnKind::Bit},
    };
    const QString file = Path(QStringLiteral("export.accdb"));
    {
        // The inner scope destroys the writer before the file is opened for reading and before the
        // folder is listed.
        TDesktopDatabase db(file);
        db.CreateTable(QStringLiteral("QryEmpleados"), cols);
        // The byte array is given its length of 3 because it starts with a zero byte; without the
        // length it would be taken as an empty C string.
        db.InsertRow({QStringLiteral("E-1"), 2, 1001, 1234.5,
                      QDateTime(QDate(2024, 1, 15), QTime(8, 30), Qt::UTC),
                      QStringLiteral("línea 1\nlínea 2"), QByteArray("\x00\x01\xFF", 3), true});
        // The sixth value is an invalid QVariant and the others are Null(); both forms must read
        // back as a database Null.
        db.InsertRow({Null(), Null(), Null(), Null(), Null(), QVariant(), Null(), Null()});
        // Takes the edges: -32768 is the lowest 16-bit value and 2147483647 the highest 32-bit
        // one. A QDate without a time must come back as a bare date, with no 00:00:00 after it.
        db.InsertRow({QStringLiteral("E'3"), -32768, qlonglong(2147483647), 0.0, QDate(1899, 12, 30),
                      QString(), QByteArray(), false});
        // Values that need converting: "7" for a Smallint, "2.5" for a Double, a date number for a
        // DateTime and an int for a Bit. The 250 milliseconds must come back as .250.
        db.InsertRow({QStringLiteral("E4"), QStringLiteral("7"), 5, QStringLiteral("2.5"),
                      EncodeDateTime(2020, 2, 29, 23, 59, 58, 250), QStringLiteral("x"), QByteArray("b"), 1});
        EXPECT_FALSE(QFile::exists(file));  // nothing under the chosen name before Commit
        db.Commit();
    }
    ReadBack rb(file);
    ASSERT_TRUE(rb.ok());
    QStringList declared;
    // In each row of table_info, index 1 is the column name and index 2 the declared type, kept by
    // SQLite as it was written in the CREATE statement.
    for (const QVariantList& r : rb.Rows(QStringLiteral("PRAGMA table_info(\"QryEmpleados\")")))
        declared << r[1].toString() + QLatin1Char(' ') + r[2].toString();
    EXPECT_EQ(declared,
              (QStringList{"COD_EMPL VARCHAR(12)", "NUM_HIJO SMALLINT", "RMT_CONT INTEGER", "VAL_SUEL DOUBLE",
                           "FEC_INGR DATETIME", "OBS_EMPL MEMO", "FOT_EMPL LONGBINARY", "IND_ACTI BIT"}));
    // typeof shows the storage class, which the value checks would hide: a stored text "2" would
    // also pass a toInt comparison with 2. Ordering by rowid gives the rows back in insertion
    // order.
    const auto rows = rb.Rows(QStringLiteral(
        "SELECT COD_EMPL, NUM_HIJO, RMT_CONT, VAL_SUEL, FEC_INGR, OBS_EMPL, FOT_EMPL, IND_ACTI, "
        "typeof(NUM_HIJO), typeof(VAL_SUEL), typeof(FOT_EMPL) FROM QryEmpleados ORDER BY rowid"));
    // Fatal, since the checks below index rows 0 to 3 directly.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0][0].toString(), "E-1");
    EXPECT_EQ(rows[0][1].toInt(), 2);
    EXPECT_EQ(rows[0][2].toInt(), 1001);
    EXPECT_EQ(rows[0][3].toDouble(), 1234.5);
    EXPECT_EQ(rows[0][4].toString(), "2024-01-15 08:30:00");
    EXPECT_EQ(rows[0][5].toString(), QStringLiteral("línea 1\nlínea 2"));
    EXPECT_EQ(rows[0][6].toByteArray(), QByteArray("\x00\x01\xFF", 3));
    EXPECT_EQ(rows[0][7].toInt(), 1);
    EXPECT_EQ(rows[0][8].toString(), "integer");
    EXPECT_EQ(rows[0][9].toString(), "real");
    EXPECT_EQ(rows[0][10].toString(), "blob");
    // Only the first 8 of the 11 selected columns are table columns; the typeof results after them
    // are never Null.
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(rows[1][i].isNull()) << "column " << i;
    EXPECT_EQ(rows[2][0].toString(), "E'3");
    EXPECT_EQ(rows[2][1].toInt(), -32768);
    // 1899-12-30 is day zero of the TDateTime count, so this shows that a zero date is stored as a
    // date and not taken for a missing value.
    EXPECT_EQ(rows[2][4].toString(), "1899-12-30");
    EXPECT_EQ(rows[2][7].toInt(), 0);
    // Texts that hold numbers go in as numbers; a TDateTime number as a date.
    EXPECT_EQ(rows[3][1].toInt(), 7);
    EXPECT_EQ(rows[3][3].toDouble(), 2.5);
    EXPECT_EQ(rows[3][4].toString(), "2020-02-29 23:59:58.250");
    // The folder must hold the finished file alone, with no temporary or journal file beside it.
    EXPECT_EQ(Entries(), QStringList{"export.accdb"});
}

// Texts are stored as the platform's UTF-8 of the text (a lone surrogate as
// QString::toUtf8 writes it), dates as ISO text whatever the year, and the
// plain kinds as the very numbers given, row after row through the same
// buffers.
TEST_F(DesktopDatabaseTest, EveryValueIsStoredByteForByte)
{
    // The QVariants are what goes into one row; the want fields are what must be read back. The
    // texts are compared as lower-case hex of their bytes, so no decoding can hide a difference.
    struct Case {
        QVariant text, memo, date, bit, integer, number;
        QByteArray wantTextHex, wantMemoHex;
        const char* wantDate;
        int wantBit;
        qlonglong wantInteger;
        double wantNumber;
    };
    // A high surrogate followed by a plain letter is not valid UTF-16. The expected bytes are
    // taken from toUtf8 itself, so the test follows whatever Qt writes for it.
    const QString lone = QString(QChar(0xD800)) + QStringLiteral("x");
    // Some cases convert: the number 12 in a Varchar becomes the text "12", hex 3132, and 0.5 in a
    // DateTime is half a day past day zero, 1899-12-30 12:00:00. Years outside four digits are
    // covered as well: -44 is padded to four places with the sign counted, giving -044, and 12000
    // keeps its five digits.
    const QList<Case> cases = {
        {QStringLiteral("Bogotá"), QStringLiteral("línea 😀 ñ"),
         QDateTime(QDate(2024, 1, 15), QTime(8, 30), Qt::UTC), true, 5, 2.5,
         QStringLiteral("Bogotá").toUtf8().toHex(), QStringLiteral("línea 😀 ñ").toUtf8().toHex(),
         "2024-01-15 08:30:00", 1, 5, 2.5},
        {QStringLiteral("ab"), lone, QDate(1, 1, 1), false, qlonglong(-2147483648LL), -0.125,
         QByteArray("6162"), lone.toUtf8().toHex(), "0001-01-01", 0, -2147483648LL, -0.125},
        {QString(), QStringLiteral("a"), EncodeDateTime(9999, 12, 31, 23, 59, 59, 500), QStringLiteral("T"),
         QStringLiteral("12"), 7, QByteArray(""), QByteArray("61"), "9999-12-31 23:59:59.500", 1, 12, 7.0},
        {12, QStringLiteral("q"), 0.5, 1, 2147483647, qlonglong(3), QByteArray("3132"), QByteArray("71"),
         "1899-12-30 12:00:00", 1, 2147483647, 3.0},
        {QStringLiteral("x"), QStringLiteral("y"), QDate(-44, 3, 15), false, 0, 0.0, QByteArray("78"),
         QByteArray("79"), "-044-03-15", 0, 0, 0.0},
        {QStringLiteral("x"), QStringLiteral("y"), QDateTime(QDate(12000, 6, 1), QTime(1, 2, 3), Qt::UTC), false, 0,
         0.0, QByteArray("78"), QByteArray("79"), "12000-06-01 01:02:03", 0, 0, 0.0},
    };
    const QString file = Path(QStringLiteral("bytes.accdb"));
    {
        TDesktopDatabase db(file);
        db.CreateTable(QStringLiteral("V"), {{QStringLiteral("T"), TDbColumnKind::Varchar, 20},
                                             {QStringLiteral("M"), TDbColumnKind::Memo},
                                             {QStringLiteral("D"), TDbColumnKind::DateTime},
                                             {QStringLiteral("B"), TDbColumnKind::Bit},
                                             {QStringLiteral("I"), TDbColumnKind::Integer},
                                             {QStringLiteral("F"), TDbColumnKind::Double}});
        // All cases go through one open table, so a short text after a longer one would reveal
        // bytes left over from the row before.
        for (const Case& c : cases)
            db.InsertRow({c.text, c.memo, c.date, c.bit, c.integer, c.number});
        db.Commit();
    }
    ReadBack rb(file);
    ASSERT_TRUE(rb.ok());
    // The cast to BLOB makes hex work on the stored bytes of the text. SQLite's hex writes
    // capitals and Qt's toHex small letters, hence the toLower below.
    const auto rows = rb.Rows(QStringLiteral(
        "SELECT hex(CAST(T AS BLOB)), hex(CAST(M AS BLOB)), D, B, I, F, typeof(I), typeof(F) FROM V ORDER BY rowid"));
    ASSERT_EQ(rows.size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        EXPECT_EQ(rows[i][0].toByteArray().toLower(), c.wantTextHex);
        EXPECT_EQ(rows[i][1].toByteArray().toLower(), c.wantMemoHex);
        EXPECT_EQ(rows[i][2].toString(), QString::fromUtf8(c.wantDate));
        EXPECT_EQ(rows[i][3].toInt(), c.wantBit);
        EXPECT_EQ(rows[i][4].toLongLong(), c.wantInteger);
        // Exact comparison works because values such as 2.5, -0.125 and 7 have exact binary forms.
        EXPECT_EQ(rows[i][5].toDouble(), c.wantNumber);
        EXPECT_EQ(rows[i][6].toString(), "integer");
        // Holds also for the rows where an integer 7 or 3 was given for the Double column.
        EXPECT_EQ(rows[i][7].toString(), "real");
    }
}

// Every day from 0001-01-01 to 9999-12-31 at a prime step (both ends
// included) and texts through every kind of UTF-16 unit land as the
// platform writes them: the date as QDate's ISO text, the time of day to the
// millisecond, the text as QString::toUtf8.
TEST_F(DesktopDatabaseTest, DatesAndTextsOfEveryRangeLandAsThePlatformWritesThem)
{
    // Julian day numbers turn the whole calendar range into plain counting, with no month or leap
    // year arithmetic in the test.
    const qint64 first = QDate(1, 1, 1).toJulianDay(), last = QDate(9999, 12, 31).toJulianDay();
    QList<qint64> days;
    // The range spans 3652058 days, so a step of 97 gives about 37650 rows. The strict comparison
    // keeps the last day out of the loop, since it is added on its own below.
    for (qint64 jd = first; jd < last; jd += 97)
        days << jd;
    // Adds the last day and dates where calendar code tends to slip: leap days in two century
    // years divisible by 400, the day after February in 1900, which had no 29th, and the first day
    // of the Gregorian calendar. A repeated day does no harm, because rows are matched by
    // position.
    days << last << QDate(1600, 2, 29).toJulianDay() << QDate(2000, 2, 29).toJulianDay()
         << QDate(1900, 3, 1).toJulianDay() << QDate(1582, 10, 15).toJulianDay();
    // The text depends on the index alone, so the checking loop rebuilds the expected value
    // without keeping the inserted one.
    auto textOf = [](int i) {
        // ASCII runs of every length beside 2- and 3-byte units and
        // surrogate pairs, at every offset of the four-unit steps.
        QString t = QString(i % 9, QLatin1Char('a' + i % 26));
        // Reaches at most 0x80 + 0x77F = 0x7FF, the last code that UTF-8 writes in 2 bytes.
        t += QChar(char16_t(0x80 + (i * 7) % 0x780));  // 2 bytes
        t += QString(i % 5, QLatin1Char('z'));
        // Reaches at most 0x800 + 0xCFFF = 0xD7FF, the last unit before the surrogate block.
        t += QChar(char16_t(0x800 + (i * 13) % 0xD000));   // 3 bytes below the surrogates
        t += QChar(char16_t(0xE000 + (i * 11) % 0x2000));  // 3 bytes above them
        // Stays between 0x10000 and 0x10FFFF, the codes that UTF-16 writes as a surrogate pair and
        // UTF-8 in 4 bytes.
        const char32_t astral = 0x10000 + char32_t(i * 4099) % 0x100000;
        t += QString::fromUcs4(&astral, 1);
        // It follows a complete pair, so no high surrogate is free to join it.
        if (i % 50 == 0)
            t += QChar(char16_t(0xDC00 + i % 0x400));  // a lone low surrogate
        // What comes next is an ASCII letter or a 2-byte unit, never a low surrogate, so this one
        // stays unpaired.
        if (i % 70 == 0)
            t.prepend(QChar(char16_t(0xD800 + i % 0x400)));  // a lone high one
        return t;
    };
    const QString file = Path(QStringLiteral("rangos.accdb"));
    {
        TDesktopDatabase db(file);
        db.CreateTable(QStringLiteral("R"), {{QStringLiteral("D"), TDbColumnKind::DateTime},
                                             {QStringLiteral("T"), TDbColumnKind::DateTime},
                                             {QStringLiteral("M"), TDbColumnKind::Memo}});
        for (int i = 0; i < days.size(); ++i) {
            const QDate date = QDate::fromJulianDay(days[i]);
            // Spreads the times over the day, milliseconds included. Day 1721426, 0001-01-01,
            // times 7919 leaves 67172494 ms, which is 18:39:32.494. The product needs the 64 bits
            // of qint64; the remainder is below one day and fits an int.
            const QTime time = QTime::fromMSecsSinceStartOfDay(int((days[i] * 7919) % 86400000));
            db.InsertRow({date, QDateTime(date, time, Qt::UTC), textOf(i)});
        }
        db.Commit();
    }
    ReadBack rb(file);
    ASSERT_TRUE(rb.ok());
    const auto rows = rb.Rows(QStringLiteral("SELECT D, T, hex(CAST(M AS BLOB)) FROM R ORDER BY rowid"));
    ASSERT_EQ(rows.size(), days.size());
    // Stops after five wrong rows, so an error that touches every row does not print tens of
    // thousands of messages.
    int wrong = 0;
    for (int i = 0; i < days.size() && wrong < 5; ++i) {
        const QDate date = QDate::fromJulianDay(days[i]);
        // Must stay the same formula as in the insert loop, or every row would differ.
        const QTime time = QTime::fromMSecsSinceStartOfDay(int((days[i] * 7919) % 86400000));
        const QString wantDate = date.toString(Qt::ISODate);
        // The fraction is expected only when it is not zero, so a whole second ends at the
        // seconds.
        const QString wantTime =
            wantDate + QLatin1Char(' ') +
            time.toString(time.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
        const QByteArray wantText = textOf(i).toUtf8().toHex().toUpper();
        if (rows[i][0].toString() != wantDate || rows[i][1].toString() != wantTime ||
            rows[i][2].toByteArray() != wantText) {
            ++wrong;
            ADD_FAILURE() << "row " << i << ": " << rows[i][0].toString().toStdString() << " / "
                          << wantDate.toStdString() << ", " << rows[i][1].toString().toStdString() << " / "
                          << wantTime.toStdString() << ", " << rows[i][2].toByteArray().toStdString() << " / "
                          << wantText.toStdString();
        }
    }
}

// The database is byte for byte the file a plain sqlite3 loop writes for the
// same table and values (one prepared insert, one transaction, default
// settings): how the rows get there leaves no trace in the file.
TEST_F(DesktopDatabaseTest, TheFileIsTheOneAPlainSqliteLoopWrites)
{
    // Both writers use this one list, so the two tables cannot drift apart.
    const QList<TDbColumn> cols = {
        {QStringLiteral("ID"), TDbColumnKind::Integer},   {QStringLiteral("NOM"), TDbColumnKind::Varchar, 40},
        {QStringLiteral("FEC"), TDbColumnKind::DateTime}, {QStringLiteral("VAL"), TDbColumnKind::Double},
        {QStringLiteral("ACT"), TDbColumnKind::Bit},      {QStringLiteral("OBS"), TDbColumnKind::Memo}};
    constexpr int kPlainRows = 5000;  // several hundred pages
    auto nameOf = [](int i) { return QStringLiteral("Empleado ñ %1").arg(i); };
    // The day never passes 28, so the date is valid in every month.
    auto dayOf = [](int i) { return QDate(2000 + i % 25, 1 + i % 12, 1 + i % 28); };
    const QString file = Path(QStringLiteral("igual.accdb"));
    {
        TDesktopDatabase db(file);
        db.CreateTable(QStringLiteral("Datos"), cols);
        // The QDateTime is in local time here, and the plain loop writes 08:30:00 for it: the
        // clock time is stored as it stands, without a shift to UTC. Every seventh note, the first
        // row included, is Null.
        for (int i = 0; i < kPlainRows; ++i)
            db.InsertRow({i, nameOf(i), QDateTime(dayOf(i), QTime(8, 30)), i * 0.25, i % 3 == 0,
                          i % 7 ? QVariant(QStringLiteral("Nota %1").arg(i)) : Null()});
        db.Commit();
    }
    const QString plain = Path(QStringLiteral("plano.db"));
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(plain).constData(), &raw), SQLITE_OK);
        QStringList defs;
        // SQLite keeps the text of the CREATE statement inside the file, so even one blank more or
        // less would change the bytes. The definitions therefore come from the class's own static
        // helpers.
        for (const TDbColumn& c : cols)
            defs << TDesktopDatabase::QuoteIdentifier(c.Name) + QLatin1Char(' ') +
                        TDesktopDatabase::DeclaredType(c);
        const QByteArray create = QStringLiteral("CREATE TABLE \"Datos\" (%1)").arg(defs.join(", ")).toUtf8();
        ASSERT_EQ(sqlite3_exec(raw, create.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(raw, "INSERT INTO \"Datos\" VALUES (?,?,?,?,?,?)", -1, &st, nullptr),
                  SQLITE_OK);
        // The CREATE has already run in a transaction of its own. SQLite's file header holds a
        // counter that rises with writing transactions, so merging or splitting them could show in
        // the comparison.
        sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < kPlainRows; ++i) {
            const QByteArray name = nameOf(i).toUtf8();
            const QByteArray day = dayOf(i).toString(Qt::ISODate).toUtf8() + " 08:30:00";
            const QByteArray note = QStringLiteral("Nota %1").arg(i).toUtf8();
            // A statement that has been stepped must be reset before it is bound again, otherwise
            // SQLite refuses the new values. On the first turn this has no effect.
            sqlite3_reset(st);
            sqlite3_bind_int(st, 1, i);
            // SQLITE_TRANSIENT makes SQLite copy the bytes, because the byte arrays are destroyed
            // at the end of each turn while the statement keeps its bindings.
            sqlite3_bind_text(st, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, day.constData(), int(day.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(st, 4, i * 0.25);
            sqlite3_bind_int(st, 5, i % 3 == 0 ? 1 : 0);
            // Both branches bind the sixth value, since a reset keeps the old bindings: without
            // the Null, row 7 would repeat the note of row 6.
            if (i % 7)
                sqlite3_bind_text(st, 6, note.constData(), int(note.size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(st, 6);
            ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
        }
        ASSERT_EQ(sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        // The statement goes first, because sqlite3_close refuses to close a connection that still
        // has one open.
        sqlite3_finalize(st);
        sqlite3_close(raw);
    }
    QFile a(file), b(plain);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    const QByteArray mine = a.readAll(), theirs = b.readAll();
    // Guards against a hollow success, in which both files are equal only because hardly anything
    // was written.
    EXPECT_GT(mine.size(), 100 * 1024);
    EXPECT_EQ(mine.size(), theirs.size());
    // The four-iterator form of mismatch stops at the end of the shorter file, so the offset can
    // be worked out even when the sizes differ.
    EXPECT_TRUE(mine == theirs)
        << "first difference at byte "
        << std::mismatch(mine.begin(), mine.end(), theirs.begin(), theirs.end()).first - mine.begin();
    EXPECT_EQ(Entries(), (QStringList{"igual.accdb", "plano.db"}));
}

TEST_F(DesktopDatabaseTest, NamesAreQuotedSoTheyNeverChangeTheStatement)
{
    // Unquoted, this name would end the statement, start a second one and comment out the rest.
    // Quoted, it is a single identifier with its inner quotes doubled.
    const QString table = QStringLiteral("Qry \"x\"; DROP TABLE t; --");
    // A blank, a quote and a reserved word, each of which would break an unquoted column list.
    const QList<TDbColumn> cols = {{QStringLiteral("NOM EMPL"), TDbColumnKind::Varchar, 30},
                                   {QStringLiteral("a\"b"), TDbColumnKind::Integer},
                                   {QStringLiteral("select"), TDbColumnKind::Memo}};
    const QString file = Path(QStringLiteral("raro.mdb"));
    {
        TDesktopDatabase db(file);
        db.CreateTable(table, cols);
        db.InsertRow({QStringLiteral("O'Brien \"Jr\""), 1, QStringLiteral("x')--")});
        db.Commit();
    }
    ReadBack rb(file);
    ASSERT_TRUE(rb.ok());
    const auto tables = rb.Rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    // Exactly one table, carrying the whole odd name, shows that nothing in the name ran as SQL.
    ASSERT_EQ(tables.size(), 1);
    EXPECT_EQ(tables[0][0].toString(), table);
    const auto rows = rb.Rows(QStringLiteral("SELECT \"NOM EMPL\", \"a\"\"b\", \"select\" FROM ") +
                              TDesktopDatabase::QuoteIdentifier(table));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toString(), "O'Brien \"Jr\"");
    EXPECT_EQ(rows[0][1].toInt(), 1);
    EXPECT_EQ(rows[0][2].toString(), "x')--");
}

TEST_F(DesktopDatabaseTest, RefusedDefinitionsNameTheCulpritAndLeaveNoFile)
{
    // The last member is the text the error message must contain, so that the user learns which
    // name was refused.
    struct Case {
        QString table;
        QList<TDbColumn> cols;
        QString named;
    };
    // The refusals are an empty table name, SQLite's reserved sqlite_ prefix, a blank column name,
    // two names that differ only in case, the lengths 0 and 256, and a table without columns.
    // Empty and blank names are looked for inside quotes, where they can be seen.
    const QList<Case> cases = {
        {QString(), {{QStringLiteral("A"), TDbColumnKind::Integer}}, QStringLiteral("\"\"")},
        {QStringLiteral("sqlite_master"), {{QStringLiteral("A"), TDbColumnKind::Integer}}, "sqlite_master"},
        {QStringLiteral("T"), {{QStringLiteral(" "), TDbColumnKind::Integer}}, QStringLiteral("\" \"")},
        {QStringLiteral("T"),
         {{QStringLiteral("Cod"), TDbColumnKind::Integer}, {QStringLiteral("COD"), TDbColumnKind::Double}},
         "COD"},
        {QStringLiteral("T"), {{QStringLiteral("NOM"), TDbColumnKind::Varchar, 0}}, "NOM"},
        {QStringLiteral("T"), {{QStringLiteral("OBS"), TDbColumnKind::Varchar, 256}}, "OBS"},
        {QStringLiteral("T"), {}, QStringLiteral("\"T\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named.toStdString());
        const QString file = Path(QStringLiteral("bad.accdb"));
        {
            TDesktopDatabase db(file);
            try {
                db.CreateTable(c.table, c.cols);
                // FAIL returns from the test instead of throwing, so the catch below does not
                // swallow it.
                FAIL() << "accepted";
            } catch (const EInOutError& e) {
                EXPECT_TRUE(e.Message().contains(c.named)) << e.Message().toStdString();
            }
        }
        // Checked once the object is gone, so its cleanup counts too. The next case uses the same
        // file name and needs the folder empty.
        EXPECT_TRUE(Entries().isEmpty()) << Entries().join(' ').toStdString();
    }
}

TEST_F(DesktopDatabaseTest, AValueThatDoesNotFitIsRefusedAndEarlierRowsStay)
{
    const QString file = Path(QStringLiteral("valores.accdb"));
    const QList<TDbColumn> cols = {{QStringLiteral("NOM"), TDbColumnKind::Varchar, 3},
                                   {QStringLiteral("NUM"), TDbColumnKind::Smallint},
                                   {QStringLiteral("FEC"), TDbColumnKind::DateTime}};
    struct Case {
        QVariantList row;
        const char* column;
    };
    // In order: four characters for a length of 3, 40000 above the 16-bit limit of 32767, a word
    // for a number, a word for a date, and bytes for a text.
    const QList<Case> bad = {
        {{QStringLiteral("abcd"), 1, Null()}, "NOM"},
        {{QStringLiteral("a"), 40000, Null()}, "NUM"},
        {{QStringLiteral("a"), QStringLiteral("uno"), Null()}, "NUM"},
        {{QStringLiteral("a"), 1, QStringLiteral("ayer")}, "FEC"},
        {{QByteArray("ab"), 1, Null()}, "NOM"},
    };
    TDesktopDatabase db(file);
    db.CreateTable(QStringLiteral("T"), cols);
    db.InsertRow({QStringLiteral("ok"), 1, QDate(2024, 5, 1)});
    for (const Case& c : bad) {
        SCOPED_TRACE(c.column);
        try {
            db.InsertRow(c.row);
            FAIL() << "accepted";
        } catch (const EConvertError& e) {
            // The name is looked for with its quotes, so a chance match elsewhere in the message
            // does not count.
            EXPECT_TRUE(e.Message().contains(QLatin1Char('"') + QLatin1String(c.column) + QLatin1Char('"')))
                << e.Message().toStdString();
        }
    }
    // One value for three columns is a wrong call and not a bad value, so it raises the other
    // exception type.
    EXPECT_THROW(db.InsertRow({QStringLiteral("a")}), EInOutError);
    // A good row after the refusals shows that they neither closed the table nor left values
    // behind for the next insert.
    db.InsertRow({QStringLiteral("fin"), 2, Null()});
    db.Commit();
    // The writer is still alive here: after Commit the file must be complete and readable without
    // waiting for the destructor.
    ReadBack rb(file);
    const auto rows = rb.Rows(QStringLiteral("SELECT NOM, NUM, FEC FROM T ORDER BY rowid"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][2].toString(), "2024-05-01");
    EXPECT_EQ(rows[1][0].toString(), "fin");
}

TEST_F(DesktopDatabaseTest, AnExistingFileIsNeverReplacedAndAnUnfinishedDatabaseLeavesNothing)
{
    const QString file = Path(QStringLiteral("ya.accdb"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("previous");
    }
    try {
        // The refusal must come from the constructor, before any table is defined.
        TDesktopDatabase db(file);
        FAIL() << "opened over an existing file";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.Message().contains(file)) << e.Message().toStdString();
    }
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "previous");
    }
    {
        // This object is destroyed without Commit, so its table and row must vanish and the folder
        // list below must not show its name.
        TDesktopDatabase db(Path(QStringLiteral("nuevo.accdb")));
        db.CreateTable(QStringLiteral("T"), {{QStringLiteral("A"), TDbColumnKind::Integer}});
        db.InsertRow({1});
    }
    EXPECT_EQ(Entries(), QStringList{"ya.accdb"});
    // The braces matter: with round brackets the statement would declare a function named QString
    // and construct nothing.
    EXPECT_THROW(TDesktopDatabase{QString()}, EInOutError);
    // The folder in this path does not exist, and the constructor must report that at once instead
    // of leaving it for Commit.
    EXPECT_THROW(TDesktopDatabase(Path(QStringLiteral("falta/x.accdb"))), EInOutError);
}

}  // namespace
