#include "platform/office/DesktopDatabase.h"

#include "platform/core/DateUtils.h"
#include "platform/core/Variants.h"
#include "platform/office/SafeSave.h"

#include <QDateTime>
#include <QFile>
#include <QSet>
#include <QStringEncoder>

#include <sqlite3.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kMaxVarchar = 255;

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

bool IsNullishValue(const QVariant& v)
{
    return !v.isValid() || v.isNull() || v.typeId() == QMetaType::Nullptr;
}

// Writes value as width decimal digits (0 <= value < 10^width).
char* DesktopDbDigits(char* out, int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

// ISO text of a date value into buf; false when the value is no date.
bool IsoText(const QVariant& value, QByteArray& buf)
{
    int y, mo, d, h = 0, mi = 0, sec = 0, ms = 0;
    bool dateOnly = false;
    switch (value.typeId()) {
        case QMetaType::QDate:
            value.toDate().getDate(&y, &mo, &d);
            dateOnly = true;
            break;
        case QMetaType::QDateTime: {
            const QDateTime& dt = *static_cast<const QDateTime*>(value.constData());
            if (!dt.isValid())
                return false;
            dt.date().getDate(&y, &mo, &d);
            const QTime t = dt.time();
            h = t.hour();
            mi = t.minute();
            sec = t.second();
            ms = t.msec();
            break;
        }
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::LongLong: {
            const double n = value.toDouble();
            if (!std::isfinite(n) || std::fabs(n) >= 2958466.0)  // beyond 9999-12-31 23:59:59.999
                return false;
            DecodeDateTime(n, y, mo, d, h, mi, sec, ms);
            break;
        }
        default:
            return false;
    }
    buf.resize(32);
    char* out = buf.data();
    if (y >= 0 && y <= 9999) {
        // Written by hand: this runs once per row of an export.
        out = DesktopDbDigits(out, y, 4);
        *out++ = '-';
        out = DesktopDbDigits(out, mo, 2);
        *out++ = '-';
        out = DesktopDbDigits(out, d, 2);
        if (!dateOnly) {
            *out++ = ' ';
            out = DesktopDbDigits(out, h, 2);
            *out++ = ':';
            out = DesktopDbDigits(out, mi, 2);
            *out++ = ':';
            out = DesktopDbDigits(out, sec, 2);
            if (ms) {
                *out++ = '.';
                out = DesktopDbDigits(out, ms, 3);
            }
        }
        buf.resize(out - buf.data());
        return true;
    }
    int len;
    if (dateOnly)
        len = std::snprintf(out, 32, "%04d-%02d-%02d", y, mo, d);
    else if (ms)
        len = std::snprintf(out, 32, "%04d-%02d-%02d %02d:%02d:%02d.%03d", y, mo, d, h, mi, sec, ms);
    else
        len = std::snprintf(out, 32, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, sec);
    buf.resize(len);
    return true;
}

// The UTF-8 bytes of text into buf, reusing its room from the row before.
void DesktopDbUtf8(const QString& text, QByteArray& buf)
{
    buf.resize(text.size() * 3);  // the most a UTF-16 unit takes in UTF-8
    QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    char* end = encoder.appendToBuffer(buf.data(), text);
    if (encoder.hasError())
        buf = text.toUtf8();  // a lone surrogate: the platform's replacement, as ever
    else
        buf.resize(end - buf.data());
}

}  // namespace

struct TDesktopDatabase::Private {
    TSafeSave target;
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    QList<TDbColumn> columns;
    QList<QByteArray> buffers;  // bound texts live here until the step
    QString table;
    int rows = 0;

    explicit Private(const QString& fileName) : target(fileName) {}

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

    void Close()
    {
        if (insert)
            sqlite3_finalize(insert);
        insert = nullptr;
        if (db)
            sqlite3_close(db);
        db = nullptr;
    }

    void CheckOpen() const
    {
        if (!db)
            throw EInOutError(QStringLiteral("The database \"%1\" is already closed").arg(target.FileName()));
    }
};

TDesktopDatabase::TDesktopDatabase(const QString& fileName) : d(std::make_unique<Private>(fileName))
{
    d->target.RefuseExisting();
    const QByteArray path = QFile::encodeName(d->target.TempPath());
    const int rc =
        sqlite3_open_v2(path.constData(), &d->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const QString text = QString::fromUtf8(d->db ? sqlite3_errmsg(d->db) : sqlite3_errstr(rc));
        d->Close();
        throw EInOutError(QStringLiteral("Cannot create the database \"%1\": %2").arg(fileName, text), rc);
    }
}

TDesktopDatabase::~TDesktopDatabase()
{
    d->Close();
    QFile::remove(d->target.TempPath() + QStringLiteral("-journal"));
}

QString TDesktopDatabase::FileName() const
{
    return d->target.FileName();
}

QString TDesktopDatabase::QuoteIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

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
    if (d->insert)
        throw EInOutError(QStringLiteral("The database \"%1\" already has its table").arg(FileName()));
    CheckDbName(tableName, QStringLiteral("table"));
    if (columns.isEmpty())
        throw EInOutError(QStringLiteral("The table \"%1\" has no columns").arg(tableName));
    QSet<QString> seen;
    QStringList defs, names, marks;
    for (const TDbColumn& c : columns) {
        CheckDbName(c.Name, QStringLiteral("column"));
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
    const QString create = QStringLiteral("CREATE TABLE %1 (%2)")
                               .arg(QuoteIdentifier(tableName), defs.join(QLatin1String(", ")));
    d->Exec(create.toUtf8().constData(), QStringLiteral("Cannot create the table \"%1\"").arg(tableName));
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(QuoteIdentifier(tableName), names.join(QLatin1String(", ")),
                                    marks.join(QLatin1String(", ")));
    const QByteArray sql = insert.toUtf8();
    if (sqlite3_prepare_v2(d->db, sql.constData(), int(sql.size()), &d->insert, nullptr) != SQLITE_OK)
        d->Fail(QStringLiteral("Cannot prepare the insert into \"%1\"").arg(tableName));
    d->Exec("BEGIN", QStringLiteral("Cannot start the transaction"));
    d->columns = columns;
    d->buffers.resize(columns.size());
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
    sqlite3_reset(st);
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        const TDbColumn& c = d->columns[i];
        QByteArray& buf = d->buffers[i];
        const int p = i + 1;
        if (IsNullishValue(v)) {
            sqlite3_bind_null(st, p);
            continue;
        }
        const int type = v.typeId();
        auto refuse = [&]() -> void {
            sqlite3_clear_bindings(st);
            throw EConvertError(QStringLiteral("The value \"%1\" does not fit the column \"%2\" (%3)")
                                    .arg(v.toString(), c.Name, DeclaredType(c)));
        };
        bool ok = true;
        switch (c.Kind) {
            case TDbColumnKind::Varchar:
            case TDbColumnKind::Memo: {
                if (type == QMetaType::QByteArray)
                    refuse();
                QString converted;
                if (type != QMetaType::QString)
                    converted = VarToStr(v);
                const QString& text =
                    type == QMetaType::QString ? *static_cast<const QString*>(v.constData()) : converted;
                if (c.Kind == TDbColumnKind::Varchar && text.size() > c.Size)
                    refuse();
                DesktopDbUtf8(text, buf);
                sqlite3_bind_text(st, p, buf.constData(), int(buf.size()), SQLITE_STATIC);
                break;
            }
            case TDbColumnKind::Smallint:
            case TDbColumnKind::Integer: {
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
                if (type == QMetaType::QByteArray || !v.canConvert<bool>())
                    refuse();
                sqlite3_bind_int(st, p, v.toBool() ? 1 : 0);
                break;
            case TDbColumnKind::DateTime:
                if (!IsoText(v, buf))
                    refuse();
                sqlite3_bind_text(st, p, buf.constData(), int(buf.size()), SQLITE_STATIC);
                break;
            case TDbColumnKind::LongBinary:
                buf = type == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
                sqlite3_bind_blob(st, p, buf.constData(), int(buf.size()), SQLITE_STATIC);
                break;
        }
    }
    if (sqlite3_step(st) != SQLITE_DONE)
        d->Fail(QStringLiteral("Cannot insert into \"%1\"").arg(d->table));
    ++d->rows;
}

int TDesktopDatabase::RowCount() const
{
    return d->rows;
}

void TDesktopDatabase::Commit()
{
    d->CheckOpen();
    if (d->insert)
        d->Exec("COMMIT", QStringLiteral("Cannot store the rows of \"%1\"").arg(d->table));
    d->Close();
    d->target.RefuseExisting();  // someone may have created it meanwhile
    d->target.Commit();
}
