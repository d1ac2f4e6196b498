/*
 * Writes one table of rows into a new SQLite file that gets its final name only at the end.
 * Opening creates the database under a temporary path; CreateTable then declares the table,
 * prepares a single INSERT and begins a transaction, InsertRow runs that statement once per row,
 * and Commit ends the transaction, closes the connection and hands the file to the target. The
 * calls must come in that order, and the checks on the connection and the prepared statement
 * enforce it. Text, dates and blobs are bound without SQLite copying them, so each column owns
 * storage that outlives the step. Failures surface as exceptions.
 */
#include "platform/office/DesktopDatabase.h"

#include "platform/core/DateUtils.h"
#include "platform/core/Variants.h"
#include "platform/office/SafeSave.h"

#include <QDateTime>
#include <QFile>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Longest Size CreateTable accepts for a Varchar column. Sizes are compared with QString::size(),
// so they count UTF-16 units, not bytes.
constexpr int kMaxVarchar = 255;

// Refuses what quoting cannot repair. SQLite reserves the "sqlite_" prefix even for quoted names,
// and a NUL would cut short the CREATE TABLE text, which is passed as a C string. Other characters
// are left to QuoteIdentifier.
void CheckDbName(const QString& name, const QString& what)
{
    QString why;
    if (name.trimmed().isEmpty())
        why = QStringLiteral("it is empty");
    else if (name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
        why = QStringLiteral("names starting with \"sqlite_\" are reserved");
    else if (name.contains(QChar(0)))
        why = QStringLiteral("it holds a NUL character");
    if (!why.isEmpty())
        throw EInOutError(QStringLiteral("Invalid %1 name \"%2\": %3").arg(what, name, why));
}

// Covers an invalid variant, a typed but null one, and one holding nullptr, so that all three are
// stored as SQL NULL.
bool IsNullishValue(const QVariant& v)
{
    return !v.isValid() || v.isNull() || v.typeId() == QMetaType::Nullptr;
}

// Writes value as width decimal digits (0 <= value < 10^width).
char* DesktopDbDigits(char* out, int value, int width)
{
    // Fills from the right, so leading zeros come by themselves: value 7 with width 3 gives "007".
    // No terminator is written; the returned pointer is where the next character goes.
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

// Year, month and day of a Julian day within 0001-01-01 .. 9999-12-31
// (proleptic Gregorian, as QDate counts); false outside that span.
bool DesktopDbCivilDate(qint64 jd, int& y, int& mo, int& d)
{
    // The bounds are the Julian days of the first and last date named above. Within them z below
    // is positive, so plain integer division rounds the right way.
    if (jd < 1721426 || jd > 5373484)
        return false;
    // Days from 0000-03-01 split into 400-year eras, years, months.
    const qint64 z = jd - 1721120;
    // 146097 is the number of days in 400 Gregorian years. For Julian day 2451545, z is 730425,
    // era is 4 and the day within the era, doe, is 146037.
    const qint64 era = z / 146097;
    const qint64 doe = z - era * 146097;
    // Takes out the leap days before dividing by 365: one per 1460 days, put back per century of
    // 36524, and out again for the era's last day. In the example (146037 - 100 + 3 - 0) / 365
    // gives year 399 of the era.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    // Day of a year that starts on 1 March, which puts the leap day last, where it shifts no other
    // month. The example gives 146037 - 145731 = 306.
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months from March run in groups of five that total 153 days, so this linear formula finds
    // the month without a table. Day 306 gives mp 10, and the next line gives day 1.
    const qint64 mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    // Months 10 and 11 of the March-based year are January and February, which belong to the next
    // calendar year; hence the extra 1 for the year. The example ends as 2000-01-01.
    mo = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (mo <= 2 ? 1 : 0));
    return true;
}

// ISO text of a date value into out (room for 32 bytes); its length, or -1
// when the value is no date.
int IsoText(const QVariant& value, char* out)
{
    // The time fields start at zero because a QDate sets none of them.
    int y, mo, d, h = 0, mi = 0, sec = 0, ms = 0;
    bool dateOnly = false;
    switch (value.typeId()) {
        case QMetaType::QDate: {
            const QDate date = *static_cast<const QDate*>(value.constData());
            // The quick arithmetic covers years 1 to 9999; for other dates QDate works out the
            // fields itself.
            if (!DesktopDbCivilDate(date.toJulianDay(), y, mo, d))
                date.getDate(&y, &mo, &d);
            dateOnly = true;
            break;
        }
        case QMetaType::QDateTime: {
            const QDateTime& dt = *static_cast<const QDateTime*>(value.constData());
            // An invalid date-time is reported as no date, which makes BindConverted refuse the
            // value instead of storing made-up text.
            if (!dt.isValid())
                return -1;
            // Date and time are taken as the QDateTime shows them in its own time zone. No
            // conversion is made and no offset is written.
            const QDate date = dt.date();
            if (!DesktopDbCivilDate(date.toJulianDay(), y, mo, d))
                date.getDate(&y, &mo, &d);
            // Peels the units off from the smallest up: 30600500 ms leaves ms 500, then sec 0, mi
            // 30 and h 8.
            int t = dt.time().msecsSinceStartOfDay();
            ms = t % 1000;
            t /= 1000;
            sec = t % 60;
            t /= 60;
            mi = t % 60;
            h = t / 60;
            break;
        }
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::LongLong: {
            // Numbers are read as day counts with the time of day in the fraction. NaN and
            // infinity are turned away first, since they have no calendar date.
            const double n = value.toDouble();
            if (!std::isfinite(n) || std::fabs(n) >= 2958466.0)  // beyond 9999-12-31 23:59:59.999
                return -1;
            DecodeDateTime(n, y, mo, d, h, mi, sec, ms);
            break;
        }
        default:
            return -1;
    }
    char* const start = out;
    // The digit writer needs a non-negative value that fits its width, so years outside four
    // digits take the snprintf path below.
    if (y >= 0 && y <= 9999) {
        // Written by hand: this runs once per row of an export.
        out = DesktopDbDigits(out, y, 4);
        *out++ = '-';
        out = DesktopDbDigits(out, mo, 2);
        *out++ = '-';
        out = DesktopDbDigits(out, d, 2);
        // A QDate yields the date alone, while a QDateTime at midnight still gets " 00:00:00".
        if (!dateOnly) {
            *out++ = ' ';
            out = DesktopDbDigits(out, h, 2);
            *out++ = ':';
            out = DesktopDbDigits(out, mi, 2);
            *out++ = ':';
            out = DesktopDbDigits(out, sec, 2);
            // Milliseconds appear only when not zero, so the text is 19 or 23 characters long. It
            // has no terminator here; callers must use the returned length.
            if (ms) {
                *out++ = '.';
                out = DesktopDbDigits(out, ms, 3);
            }
        }
        return int(out - start);
    }
    if (dateOnly)
        return std::snprintf(out, 32, "%04d-%02d-%02d", y, mo, d);
    if (ms)
        return std::snprintf(out, 32, "%04d-%02d-%02d %02d:%02d:%02d.%03d", y, mo, d, h, mi, sec, ms);
    return std::snprintf(out, 32, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, sec);
}

// UTF-8 of UTF-16 text into out (room for 3 bytes a unit); its length, or
// -1 at a lone surrogate (left to the platform's own conversion).
qsizetype DesktopDbUtf8Into(const char16_t* s, qsizetype n, char* out)
{
    char* o = out;
    const char16_t* const end = s + n;
    while (s < end) {
        // Four ASCII units at a time while they last.
        if (end - s >= 4) {
            quint64 four;
            // Copied with memcpy because the text need not be aligned for an 8-byte read. The mask
            // has a bit set for every position above 0x7F in each 16-bit unit, so a zero result
            // means four ASCII units, whatever the byte order.
            std::memcpy(&four, s, sizeof four);
            if (!(four & 0xFF80FF80FF80FF80ULL)) {
                o[0] = char(s[0]);
                o[1] = char(s[1]);
                o[2] = char(s[2]);
                o[3] = char(s[3]);
                o += 4;
                s += 4;
                continue;
            }
        }
        const char16_t c = *s++;
        if (c < 0x80) {
            *o++ = char(c);
        } else if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
        } else if (c < 0xD800 || c >= 0xE000) {
            *o++ = char(0xE0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        } else if (c < 0xDC00 && s < end && *s >= 0xDC00 && *s < 0xE000) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written
            // as F0 9F 98 80. A pair takes 4 bytes where 6 were reserved, so three bytes a unit
            // remains enough.
            const char32_t u = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(*s++) - 0xDC00);
            *o++ = char(0xF0 | (u >> 18));
            *o++ = char(0x80 | ((u >> 12) & 0x3F));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
        } else {
            // Reached by a low surrogate without a high one before it, or a high one not followed
            // by a low one. Bytes already written are void, and the caller starts over.
            return -1;
        }
    }
    return o - out;
}

// The bytes bound for one column, kept until the row's step; grows only.
class DesktopDbBound {
public:
    // Returns room for at least n bytes. Growing discards the old content and invalidates pointers
    // returned earlier, so ask for the room before writing a value. Doubling keeps reallocations
    // rare: after 100 bytes, a request for 120 allocates 200.
    char* Room(qsizetype n)
    {
        if (n > m_size) {
            m_size = std::max<qsizetype>(n, 2 * m_size);
            m_data = std::make_unique<char[]>(size_t(m_size));
        }
        return m_data.get();
    }
    QByteArray blob;  // a LONGBINARY value

private:
    std::unique_ptr<char[]> m_data;
    qsizetype m_size = 0;
};

// The UTF-8 bytes of text, in the column's room; their length.
int DesktopDbText(const QString& text, DesktopDbBound& bound, const char** bytes)
{
    // Asks for at least one byte so that empty text still gets a real pointer. SQLite takes a null
    // text pointer as NULL, which would turn an empty string into a missing value.
    char* out = bound.Room(std::max<qsizetype>(text.size() * 3, 1));
    qsizetype len = DesktopDbUtf8Into(reinterpret_cast<const char16_t*>(text.constData()), text.size(), out);
    if (len < 0) {
        // A lone surrogate: the platform's replacement, as ever.
        const QByteArray utf8 = text.toUtf8();
        len = utf8.size();
        out = bound.Room(len);
        std::memcpy(out, utf8.constData(), size_t(len));
    }
    *bytes = out;
    return int(len);
}

}  // namespace

// The state behind TDesktopDatabase. A null db means closed, and a null insert on an open database
// means no table yet. It has no destructor of its own to release the handles, so the owner must
// call Close.
struct TDesktopDatabase::Private {
    TSafeSave target;
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    QList<TDbColumn> columns;
    std::vector<DesktopDbBound> bound;  // bound bytes live here until the step
    QString table;
    int rows = 0;

    explicit Private(const QString& fileName) : target(fileName) {}

    // Must be called right after the failing call and before Close, because SQLite keeps only the
    // latest error and keeps it in the connection. The extended result code goes along with the
    // exception.
    [[noreturn]] void Fail(const QString& doing) const
    {
        const QString text = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
        throw EInOutError(QStringLiteral("%1: %2").arg(doing, text), db ? sqlite3_extended_errcode(db) : 0);
    }

    void Exec(const char* sql, const QString& doing)
    {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            Fail(doing);
    }

    // Finalizes the statement first, as sqlite3_close refuses a connection that still has one.
    // Clearing both pointers makes a second call harmless, which the destructor relies on after
    // Commit.
    void Close()
    {
        if (insert)
            sqlite3_finalize(insert);
        insert = nullptr;
        if (db)
            sqlite3_close(db);
        db = nullptr;
    }

    // Binds a value the row loop does not take as it stands: converted,
    // or refused naming its column.
    void BindConverted(int p, const QVariant& v, const TDbColumn& c, DesktopDbBound& bound);

    void CheckOpen() const
    {
        if (!db)
            throw EInOutError(QStringLiteral("The database \"%1\" is already closed").arg(target.FileName()));
    }
};

TDesktopDatabase::TDesktopDatabase(const QString& fileName) : d(std::make_unique<Private>(fileName))
{
    // Checked before anything is created, so an existing file ends the attempt at once; Commit
    // checks again.
    d->target.RefuseExisting();
    const QByteArray path = QFile::encodeName(d->target.TempPath());
    // The connection is this object's alone and used by one thread at a
    // time, so SQLite's per-call mutex is left out.
    const int rc = sqlite3_open_v2(path.constData(), &d->db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually returns a handle even when opening fails. It holds the error text and must
    // still be closed, so the text is copied out before Close.
    if (rc != SQLITE_OK) {
        const QString text = QString::fromUtf8(d->db ? sqlite3_errmsg(d->db) : sqlite3_errstr(rc));
        d->Close();
        throw EInOutError(QStringLiteral("Cannot create the database \"%1\": %2").arg(fileName, text), rc);
    }
    // No rollback journal: the file is a hidden temporary until Commit, and
    // one that is left unfinished (a failure, a crash) is never renamed, so
    // the journal would guard nothing. The pages written are the same; each
    // commit still syncs the file, so the renamed database is complete.
    try {
        d->Exec("PRAGMA journal_mode=OFF", QStringLiteral("Cannot create the database \"%1\"").arg(fileName));
    } catch (...) {
        // The destructor does not run when a constructor throws, so the connection has to be
        // closed here.
        d->Close();
        throw;
    }
}

TDesktopDatabase::~TDesktopDatabase()
{
    // The connection is closed while the target still exists, since d and its members are
    // destroyed only after this body.
    d->Close();
    QFile::remove(d->target.TempPath() + QStringLiteral("-journal"));
}

QString TDesktopDatabase::FileName() const
{
    return d->target.FileName();
}

QString TDesktopDatabase::QuoteIdentifier(const QString& name)
{
    // Doubles embedded quotes so that they cannot end the identifier: a"b becomes "a""b". This
    // lets names hold spaces, punctuation or SQL keywords.
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Serves both the CREATE TABLE text and the message for a refused value, so an error names the
// type just as the table declares it.
QString TDesktopDatabase::DeclaredType(const TDbColumn& column)
{
    switch (column.Kind) {
        case TDbColumnKind::Varchar:
            return QStringLiteral("VARCHAR(%1)").arg(column.Size);
        case TDbColumnKind::Smallint:
            return QStringLiteral("SMALLINT");
        case TDbColumnKind::Integer:
            return QStringLiteral("INTEGER");
        case TDbColumnKind::Double:
            return QStringLiteral("DOUBLE");
        case TDbColumnKind::DateTime:
            return QStringLiteral("DATETIME");
        case TDbColumnKind::Memo:
            return QStringLiteral("MEMO");
        case TDbColumnKind::LongBinary:
            return QStringLiteral("LONGBINARY");
        case TDbColumnKind::Bit:
            return QStringLiteral("BIT");
    }
    return QString();
}

void TDesktopDatabase::CreateTable(const QString& tableName, const QList<TDbColumn>& columns)
{
    d->CheckOpen();
    // The prepared insert doubles as the sign that a table exists, which limits a database to one
    // table.
    if (d->insert)
        throw EInOutError(QStringLiteral("The database \"%1\" already has its table").arg(FileName()));
    CheckDbName(tableName, QStringLiteral("table"));
    if (columns.isEmpty())
        throw EInOutError(QStringLiteral("The table \"%1\" has no columns").arg(tableName));
    QSet<QString> seen;
    QStringList defs, names, marks;
    for (const TDbColumn& c : columns) {
        CheckDbName(c.Name, QStringLiteral("column"));
        // SQLite compares column names without regard to case, so "Name" and "NAME" would clash;
        // checking in lower case gives a message that names the column.
        if (seen.contains(c.Name.toLower()))
            throw EInOutError(QStringLiteral("The column name \"%1\" is used twice").arg(c.Name));
        seen.insert(c.Name.toLower());
        if (c.Kind == TDbColumnKind::Varchar && (c.Size < 1 || c.Size > kMaxVarchar))
            throw EInOutError(QStringLiteral("The size %1 of the text column \"%2\" is not between 1 and %3")
                                  .arg(c.Size)
                                  .arg(c.Name)
                                  .arg(kMaxVarchar));
        defs << QuoteIdentifier(c.Name) + QLatin1Char(' ') + DeclaredType(c);
        names << QuoteIdentifier(c.Name);
        marks << QStringLiteral("?");
    }
    // The names go into one arg() call, which replaces all markers in a single pass. With chained
    // calls, a table name containing "%2" would itself be taken for a marker.
    const QString create = QStringLiteral("CREATE TABLE %1 (%2)")
                               .arg(QuoteIdentifier(tableName), defs.join(QLatin1String(", ")));
    d->Exec(create.toUtf8().constData(), QStringLiteral("Cannot create the table \"%1\"").arg(tableName));
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(QuoteIdentifier(tableName), names.join(QLatin1String(", ")),
                                    marks.join(QLatin1String(", ")));
    // Prepared after the table is created, as SQLite resolves table and column names while
    // preparing. The column order fixed here is the order in which InsertRow expects its values.
    const QByteArray sql = insert.toUtf8();
    if (sqlite3_prepare_v2(d->db, sql.constData(), int(sql.size()), &d->insert, nullptr) != SQLITE_OK)
        d->Fail(QStringLiteral("Cannot prepare the insert into \"%1\"").arg(tableName));
    // One transaction spans all rows until Commit; without it SQLite would commit, and sync the
    // file, after each insert.
    d->Exec("BEGIN", QStringLiteral("Cannot start the transaction"));
    d->columns = columns;
    d->bound.clear();
    // One storage slot per column. The vector keeps its size while rows are inserted.
    d->bound.resize(size_t(columns.size()));
    d->table = tableName;
}

void TDesktopDatabase::InsertRow(const QVariantList& values)
{
    d->CheckOpen();
    if (!d->insert)
        throw EInOutError(QStringLiteral("The database \"%1\" has no table yet").arg(FileName()));
    if (values.size() != d->columns.size())
        throw EInOutError(QStringLiteral("A row of \"%1\" needs %2 values, not %3")
                              .arg(d->table)
                              .arg(d->columns.size())
                              .arg(values.size()));
    sqlite3_stmt* st = d->insert;
    // A statement that has been stepped takes no new bindings until it is reset. Reset keeps the
    // old bindings, but the loop below sets every parameter again.
    sqlite3_reset(st);
    const QVariant* value = values.constData();
    const TDbColumn* column = d->columns.constData();
    DesktopDbBound* bound = d->bound.data();
    for (int i = 0; i < int(values.size()); ++i) {
        const QVariant& v = value[i];
        const TDbColumn& c = column[i];
        // SQLite numbers parameters from 1.
        const int p = i + 1;
        // The values a dataset hands over, bound straight from the variant;
        // anything else goes through BindConverted.
        const QVariant::Private& data = v.data_ptr();
        if (data.is_null) {
            sqlite3_bind_null(st, p);
            continue;
        }
        const int type = data.typeId();
        // In this switch, continue means the value is bound and break sends it on to
        // BindConverted. A Smallint value of 40000 is an Int but out of range, so it breaks out
        // and is refused there with a full message.
        switch (c.Kind) {
            case TDbColumnKind::Varchar:
            case TDbColumnKind::Memo:
                if (type == QMetaType::QString) {
                    const QString& text = *static_cast<const QString*>(v.constData());
                    // SQLite does not enforce the length in VARCHAR(n), so it is checked here. A
                    // character outside the basic plane counts as two.
                    if (c.Kind == TDbColumnKind::Varchar && text.size() > c.Size)
                        break;
                    const char* bytes;
                    const int len = DesktopDbText(text, bound[i], &bytes);
                    // SQLITE_STATIC makes SQLite use these bytes in place, so the column's room
                    // must stay untouched until sqlite3_step below. Each column has its own slot,
                    // so later columns cannot disturb it.
                    sqlite3_bind_text(st, p, bytes, len, SQLITE_STATIC);
                    continue;
                }
                break;
            case TDbColumnKind::Smallint:
            case TDbColumnKind::Integer:
                if (type == QMetaType::Int || type == QMetaType::LongLong) {
                    const qlonglong n = type == QMetaType::Int
                                            ? *static_cast<const int*>(v.constData())
                                            : *static_cast<const qlonglong*>(v.constData());
                    if (c.Kind == TDbColumnKind::Smallint ? (n < -32768 || n > 32767)
                                                          : (n < INT32_MIN || n > INT32_MAX))
                        break;
                    sqlite3_bind_int64(st, p, n);
                    continue;
                }
                break;
            case TDbColumnKind::Double:
                if (type == QMetaType::Double) {
                    sqlite3_bind_double(st, p, *static_cast<const double*>(v.constData()));
                    continue;
                }
                break;
            case TDbColumnKind::Bit:
                if (type == QMetaType::Bool) {
                    sqlite3_bind_int(st, p, *static_cast<const bool*>(v.constData()) ? 1 : 0);
                    continue;
                }
                break;
            case TDbColumnKind::DateTime:
                if (type == QMetaType::QDateTime || type == QMetaType::QDate) {
                    char* out = bound[i].Room(32);
                    const int len = IsoText(v, out);
                    if (len < 0)
                        break;
                    sqlite3_bind_text(st, p, out, len, SQLITE_STATIC);
                    continue;
                }
                break;
            // No direct path: blobs need the slot's QByteArray to keep their bytes alive, which
            // BindConverted sets up.
            case TDbColumnKind::LongBinary:
                break;
        }
        d->BindConverted(p, v, c, bound[i]);
    }
    // An INSERT returns no rows, so SQLITE_DONE is its only success. The counter moves after it,
    // so rows that were refused or failed are not counted.
    if (sqlite3_step(st) != SQLITE_DONE)
        d->Fail(QStringLiteral("Cannot insert into \"%1\"").arg(d->table));
    ++d->rows;
}

void TDesktopDatabase::Private::BindConverted(int p, const QVariant& v, const TDbColumn& c,
                                              DesktopDbBound& bound)
{
    sqlite3_stmt* st = insert;
    if (IsNullishValue(v)) {
        sqlite3_bind_null(st, p);
        return;
    }
    const int type = v.typeId();
    // Throws in every case, so code after a refuse() call sees accepted values only. The bindings
    // are cleared first so that the statement keeps no pointers from the abandoned row; nothing
    // was stepped, so the table is unchanged.
    auto refuse = [&]() -> void {
        sqlite3_clear_bindings(st);
        throw EConvertError(QStringLiteral("The value \"%1\" does not fit the column \"%2\" (%3)")
                                .arg(v.toString(), c.Name, DeclaredType(c)));
    };
    bool ok = true;
    switch (c.Kind) {
        case TDbColumnKind::Varchar:
        case TDbColumnKind::Memo: {
            // Raw bytes have no known encoding, so they are refused rather than read as text.
            if (type == QMetaType::QByteArray)
                refuse();
            QString converted;
            if (type != QMetaType::QString)
                converted = VarToStr(v);
            // Refers to the variant's own string when there is one, avoiding a copy. The converted
            // string may be local because DesktopDbText copies it into the column's room before
            // binding.
            const QString& text =
                type == QMetaType::QString ? *static_cast<const QString*>(v.constData()) : converted;
            if (c.Kind == TDbColumnKind::Varchar && text.size() > c.Size)
                refuse();
            const char* bytes;
            const int len = DesktopDbText(text, bound, &bytes);
            sqlite3_bind_text(st, p, bytes, len, SQLITE_STATIC);
            break;
        }
        case TDbColumnKind::Smallint:
        case TDbColumnKind::Integer: {
            // Other types go through Qt's conversion, which reports failure in ok: text "12" is
            // stored as 12, while "abc" is refused. The range test follows because SQLite itself
            // would accept any 64-bit value in either column.
            const qlonglong n = type == QMetaType::Int        ? *static_cast<const int*>(v.constData())
                                : type == QMetaType::LongLong ? *static_cast<const qlonglong*>(v.constData())
                                                              : v.toLongLong(&ok);
            if (!ok || type == QMetaType::QByteArray ||
                (c.Kind == TDbColumnKind::Smallint && (n < -32768 || n > 32767)) ||
                (c.Kind == TDbColumnKind::Integer && (n < INT32_MIN || n > INT32_MAX)))
                refuse();
            sqlite3_bind_int64(st, p, n);
            break;
        }
        case TDbColumnKind::Double: {
            const double n =
                type == QMetaType::Double ? *static_cast<const double*>(v.constData()) : v.toDouble(&ok);
            if (!ok || type == QMetaType::QByteArray)
                refuse();
            sqlite3_bind_double(st, p, n);
            break;
        }
        case TDbColumnKind::Bit:
            if (type == QMetaType::Bool) {
                sqlite3_bind_int(st, p, *static_cast<const bool*>(v.constData()) ? 1 : 0);
                break;
            }
            // canConvert looks at the type, not the content. Text is therefore accepted, and
            // toBool gives 0 for "", "0" and "false" and 1 for other text.
            if (type == QMetaType::QByteArray || !v.canConvert<bool>())
                refuse();
            sqlite3_bind_int(st, p, v.toBool() ? 1 : 0);
            break;
        case TDbColumnKind::DateTime: {
            // 32 bytes is the room IsoText requires. Unlike the direct path, this one also lets
            // numbers through as day counts.
            char* out = bound.Room(32);
            const int len = IsoText(v, out);
            if (len < 0)
                refuse();
            sqlite3_bind_text(st, p, out, len, SQLITE_STATIC);
            break;
        }
        case TDbColumnKind::LongBinary:
            // The slot holds a reference to the byte array, so the static binding stays valid
            // until the next blob of this column replaces it. Values other than byte arrays are
            // stored as the UTF-8 of their text.
            bound.blob = type == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
            sqlite3_bind_blob(st, p, bound.blob.constData(), int(bound.blob.size()), SQLITE_STATIC);
            break;
    }
}

int TDesktopDatabase::RowCount() const
{
    return d->rows;
}

void TDesktopDatabase::Commit()
{
    d->CheckOpen();
    // Without a table no transaction was begun, and COMMIT would fail. If COMMIT fails, the
    // exception leaves before the target is touched, so no file appears under the final name.
    if (d->insert)
        d->Exec("COMMIT", QStringLiteral("Cannot store the rows of \"%1\"").arg(d->table));
    // The connection must let go of the file before the target puts it in place. From here on the
    // object counts as closed, and further CreateTable, InsertRow or Commit calls raise.
    d->Close();
    d->target.RefuseExisting();  // someone may have created it meanwhile
    d->target.Commit();
}
