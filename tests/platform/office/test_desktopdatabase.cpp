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

#include "platform/core/DateUtils.h"
#include "platform/core/Variants.h"
#include "platform/office/DesktopDatabase.h"
#include "support/QtPrinters.h"

namespace {

// A QSQLITE connection of its own for one read-back, removed afterwards.
class ReadBack {
public:
    explicit ReadBack(const QString& path) : m_name(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        m_ok = db.open();
    }
    ~ReadBack() { QSqlDatabase::removeDatabase(m_name); }
    bool ok() const { return m_ok; }
    QList<QVariantList> Rows(const QString& sql) const
    {
        QList<QVariantList> out;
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
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QStringList Entries() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QTemporaryDir m_dir;
};

TEST_F(DesktopDatabaseTest, ColumnsAreDeclaredAsWrittenAndRowsReadBack)
{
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
        TDesktopDatabase db(file);
        db.CreateTable(QStringLiteral("QryEmpleados"), cols);
        db.InsertRow({QStringLiteral("E-1"), 2, 1001, 1234.5,
                      QDateTime(QDate(2024, 1, 15), QTime(8, 30), Qt::UTC),
                      QStringLiteral("línea 1\nlínea 2"), QByteArray("\x00\x01\xFF", 3), true});
        db.InsertRow({Null(), Null(), Null(), Null(), Null(), QVariant(), Null(), Null()});
        db.InsertRow({QStringLiteral("E'3"), -32768, qlonglong(2147483647), 0.0, QDate(1899, 12, 30),
                      QString(), QByteArray(), false});
        db.InsertRow({QStringLiteral("E4"), QStringLiteral("7"), 5, QStringLiteral("2.5"),
                      EncodeDateTime(2020, 2, 29, 23, 59, 58, 250), QStringLiteral("x"), QByteArray("b"), 1});
        EXPECT_FALSE(QFile::exists(file));  // nothing under the chosen name before Commit
        db.Commit();
    }
    ReadBack rb(file);
    ASSERT_TRUE(rb.ok());
    QStringList declared;
    for (const QVariantList& r : rb.Rows(QStringLiteral("PRAGMA table_info(\"QryEmpleados\")")))
        declared << r[1].toString() + QLatin1Char(' ') + r[2].toString();
    EXPECT_EQ(declared,
              (QStringList{"COD_EMPL VARCHAR(12)", "NUM_HIJO SMALLINT", "RMT_CONT INTEGER", "VAL_SUEL DOUBLE",
                           "FEC_INGR DATETIME", "OBS_EMPL MEMO", "FOT_EMPL LONGBINARY", "IND_ACTI BIT"}));
    const auto rows = rb.Rows(QStringLiteral(
        "SELECT COD_EMPL, NUM_HIJO, RMT_CONT, VAL_SUEL, FEC_INGR, OBS_EMPL, FOT_EMPL, IND_ACTI, "
        "typeof(NUM_HIJO), typeof(VAL_SUEL), typeof(FOT_EMPL) FROM QryEmpleados ORDER BY rowid"));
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
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(rows[1][i].isNull()) << "column " << i;
    EXPECT_EQ(rows[2][0].toString(), "E'3");
    EXPECT_EQ(rows[2][1].toInt(), -32768);
    EXPECT_EQ(rows[2][4].toString(), "1899-12-30");
    EXPECT_EQ(rows[2][7].toInt(), 0);
    // Texts that hold numbers go in as numbers; a TDateTime number as a date.
    EXPECT_EQ(rows[3][1].toInt(), 7);
    EXPECT_EQ(rows[3][3].toDouble(), 2.5);
    EXPECT_EQ(rows[3][4].toString(), "2020-02-29 23:59:58.250");
    EXPECT_EQ(Entries(), QStringList{"export.accdb"});
}

// Texts are stored as the platform's UTF-8 of the text (a lone surrogate as
// QString::toUtf8 writes it), dates as ISO text whatever the year, and the
// plain kinds as the very numbers given, row after row through the same
// buffers.
TEST_F(DesktopDatabaseTest, EveryValueIsStoredByteForByte)
{
    struct Case {
        QVariant text, memo, date, bit, integer, number;
        QByteArray wantTextHex, wantMemoHex;
        const char* wantDate;
        int wantBit;
        qlonglong wantInteger;
        double wantNumber;
    };
    const QString lone = QString(QChar(0xD800)) + QStringLiteral("x");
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
        for (const Case& c : cases)
            db.InsertRow({c.text, c.memo, c.date, c.bit, c.integer, c.number});
        db.Commit();
    }
    ReadBack rb(file);
    ASSERT_TRUE(rb.ok());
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
        EXPECT_EQ(rows[i][5].toDouble(), c.wantNumber);
        EXPECT_EQ(rows[i][6].toString(), "integer");
        EXPECT_EQ(rows[i][7].toString(), "real");
    }
}

TEST_F(DesktopDatabaseTest, NamesAreQuotedSoTheyNeverChangeTheStatement)
{
    const QString table = QStringLiteral("Qry \"x\"; DROP TABLE t; --");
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
    struct Case {
        QString table;
        QList<TDbColumn> cols;
        QString named;
    };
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
                FAIL() << "accepted";
            } catch (const EInOutError& e) {
                EXPECT_TRUE(e.Message().contains(c.named)) << e.Message().toStdString();
            }
        }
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
            EXPECT_TRUE(e.Message().contains(QLatin1Char('"') + QLatin1String(c.column) + QLatin1Char('"')))
                << e.Message().toStdString();
        }
    }
    EXPECT_THROW(db.InsertRow({QStringLiteral("a")}), EInOutError);
    db.InsertRow({QStringLiteral("fin"), 2, Null()});
    db.Commit();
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
        TDesktopDatabase db(Path(QStringLiteral("nuevo.accdb")));
        db.CreateTable(QStringLiteral("T"), {{QStringLiteral("A"), TDbColumnKind::Integer}});
        db.InsertRow({1});
    }
    EXPECT_EQ(Entries(), QStringList{"ya.accdb"});
    EXPECT_THROW(TDesktopDatabase{QString()}, EInOutError);
    EXPECT_THROW(TDesktopDatabase(Path(QStringLiteral("falta/x.accdb"))), EInOutError);
}

}  // namespace
