/*
 * Turns one changed record into an INSERT, UPDATE or DELETE and takes the server's answer back
 * into the record. ADDescribeUpdateTable finds the single table behind a result and names the
 * table column of each result column; the statement is built from that, and ADRecordApplied judges
 * the rows it returns. ADApplyRecord does both steps on a connection, while ADRecordStatement only
 * builds. Field list, record values and TableColumn run in parallel by position, an empty column
 * name meaning "not in the table". Table descriptions are shared between calls in a cache behind a
 * mutex.
 */
#include "platform/db/ADResolver.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include "platform/core/Variants.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>

namespace {

bool isDateKind(TFieldType t)
{
    // Kinds a record holds as a double counting days, and which need converting before they are
    // bound.
    return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp;
}

bool isIntegerKind(TFieldType t)
{
    // Consulted for key columns on insert, where a posted 0 asks for the next number.
    return t == ftSmallint || t == ftInteger || t == ftLargeint || t == ftWord || t == ftShortint ||
           t == ftByte || t == ftAutoInc || t == ftLongWord;
}

bool isComparable(TFieldType t)
{
    // The looser of two filters: it applies when the table has no key and as many columns as
    // possible must identify the row. With a key, isWhereKind decides as well.
    return t != ftBlob && t != ftMemo && t != ftWideMemo && t != ftGraphic && t != ftFmtMemo;
}

bool sameNative(const QVariant& a, const QVariant& b)
{
    // An invalid QVariant is Null in a record. Null against Null is equal, Null against an empty
    // string is a change.
    if (a.isValid() != b.isValid())
        return false;
    return !a.isValid() || a == b;
}

const QString kNotFound = QStringLiteral("Record not found or changed by another user");
const QString kChanged = QStringLiteral("Record changed by another user");

// Kinds whose values the server compares with "=" as they were read.
bool isWhereKind(TFieldType t)
{
    return (IsStringType(t) && !IsMemoType(t)) || IsIntegerType(t) || IsFloatType(t) || t == ftBCD ||
           t == ftFMTBcd || t == ftCurrency || t == ftBoolean || t == ftDate || t == ftTime || t == ftDateTime ||
           t == ftTimeStamp;
}

bool isFloatKind(TFieldType t)
{
    // Decimal kinds are included because RowSetValueToPacket turns them into doubles, so they too
    // need a comparison that allows for rounding.
    return t == ftFloat || t == ftCurrency || t == ftBCD || t == ftFMTBcd || t == ftSingle || t == ftExtended;
}

}  // namespace

QVariant PacketValueToParam(const QVariant& native, TFieldType type)
{
    if (!native.isValid() || VarIsNull(native))
        return Null();
    // Only a double is converted: 0.5 in an ftTime field becomes 12:00. A value that already is a
    // Qt date or time is bound as it is.
    if (isDateKind(type) && native.typeId() == QMetaType::Double) {
        const TDateTime d = native.toDouble();
        const QDateTime dt = DateTimeToQDateTime(d);
        if (type == ftDate)
            return dt.date();
        if (type == ftTime)
            return dt.time();
        return dt;
    }
    return native;
}

QVariant RowSetValueToPacket(const QVariant& value, TFieldType type)
{
    // Server NULLs become an invalid QVariant, the form that sameNative and the statement builder
    // test with isValid.
    if (!value.isValid() || VarIsNull(value))
        return QVariant();
    switch (value.typeId()) {
        case QMetaType::QDate:
            return QDateToDateTime(value.toDate());
        case QMetaType::QDateTime:
            return QDateTimeToDateTime(value.toDateTime());
        case QMetaType::QTime:
            // A time is a fraction of a day: 06:00 is 21600000 ms, which gives 0.25.
            return double(value.toTime().msecsSinceStartOfDay()) / 86400000.0;
        default:
            break;
    }
    switch (type) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftShortint:
        case ftByte:
        case ftAutoInc:
            return value.typeId() == QMetaType::Int ? value : QVariant(value.toInt());
        case ftLargeint:
        // An unsigned 32-bit value can exceed int, so this kind shares the 64-bit branch.
        case ftLongWord:
            return value.typeId() == QMetaType::LongLong ? value : QVariant(value.toLongLong());
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftFMTBcd:
        case ftSingle:
        case ftExtended:
            return value.typeId() == QMetaType::Double ? value : QVariant(value.toDouble());
        default:
            return value;
    }
}

int TADUpdateTable::ColumnIndex(const QString& name) const
{
    for (int i = 0; i < Columns.size(); ++i)
        if (Columns[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

namespace {

// The descriptions made in the latest definition epoch, by result shape.
struct ADDescribeCache {
    QMutex mutex;
    // Covers the whole table map: entries of different epochs are never kept together. 0 means
    // nothing is stored yet, as an epoch of 0 bypasses the cache.
    quint64 epoch = 0;
    QHash<QByteArray, TADUpdateTable> tables;
};

ADDescribeCache& adDescribeCache()
{
    // One cache serves the whole process, so connections on different threads meet here and must
    // hold the mutex to touch it.
    static ADDescribeCache cache;
    return cache;
}

TADUpdateTable adDescribeFromCatalog(TADConnection& connection, const QList<TADColumnDesc>& result);

}  // namespace

TADUpdateTable ADDescribeUpdateTable(TADConnection& connection, const QList<TADColumnDesc>& result)
{
    // Read before the catalog is queried. If definitions change during the queries, the entry is
    // filed under the older epoch and a call that sees the newer one does not use it.
    const quint64 epoch = ADDefinitionEpoch(connection);
    if (epoch == 0)
        return adDescribeFromCatalog(connection, result);
    // Two results share a description only if names, source tables and field types agree in the
    // same order. The separators keep the parts from running together: name "A1" with table 2
    // differs from name "A" with table 12.
    QByteArray shape;
    for (const TADColumnDesc& c : result)
        shape += c.Name.toUtf8() + '\x1f' + QByteArray::number(c.TableOid) + '\x1f' +
                 QByteArray::number(int(c.DataType)) + '\x1e';
    ADDescribeCache& cache = adDescribeCache();
    {
        QMutexLocker lock(&cache.mutex);
        if (cache.epoch == epoch) {
            const auto it = cache.tables.constFind(shape);
            if (it != cache.tables.constEnd())
                return *it;
        }
    }
    // The catalog is queried without the lock, so other threads need not wait for the server. Two
    // threads may describe the same shape at once; the later insert simply replaces the earlier.
    TADUpdateTable info = adDescribeFromCatalog(connection, result);
    QMutexLocker lock(&cache.mutex);
    if (cache.epoch != epoch) {
        cache.tables.clear();
        cache.epoch = epoch;
    }
    cache.tables.insert(shape, info);
    return info;
}

namespace {

TADUpdateTable adDescribeFromCatalog(TADConnection& connection, const QList<TADColumnDesc>& result)
{
    TADUpdateTable info;
    quint32 oid = 0;
    for (const TADColumnDesc& c : result) {
        // A computed column belongs to no table and does not stand in the way of editing the
        // others.
        if (c.TableOid == 0)
            continue;
        if (oid != 0 && c.TableOid != oid) {
            info.Problem = QStringLiteral("Unable to resolve: the statement reads more than one table");
            break;
        }
        oid = c.TableOid;
    }
    if (oid == 0 && info.Problem.isEmpty())
        info.Problem = QStringLiteral("Unable to resolve: the statement reads no table");
    // With a Problem the catalog is not asked, and name, keys and columns stay empty.
    if (info.Problem.isEmpty()) {
        TADMetadata meta(connection);
        info.Oid = oid;
        info.Name = meta.TableNameOfOid(oid);
        info.KeyFields = meta.GetKeyFieldNames(info.Name);
        info.Columns = meta.GetColumns(info.Name);
    }
    for (const TADColumnDesc& c : result) {
        // A column counts as the table's own only if its result name is also a column name there.
        // NAME AS N, where the table has no column N, gets an empty entry and is not written. An
        // entry is added for each result column either way, which keeps the positions aligned.
        const bool own = info.Problem.isEmpty() && c.TableOid == info.Oid && info.ColumnIndex(c.Name) >= 0;
        info.TableColumn.append(own ? c.Name.toUpper() : QString());
    }
    return info;
}

}  // namespace

std::vector<QVariant> ADCurrentRecord(TADConnection& connection, const TADUpdateTable& table,
                                      const QList<TDataPacketField>& fields, const TDataPacketRow& row)
{
    // The key may itself have been edited, so an existing row is looked up by its original key
    // values; an inserted record has just the new ones.
    const bool useNew = row.Status == usInserted || row.Original.empty();
    const std::vector<QVariant>& where = useNew ? row.Values : row.Original;
    QStringList cols;
    QStringList conds;
    QVariantList values;
    for (int i = 0; i < fields.size(); ++i) {
        const QString& col = table.TableColumn.value(i);
        if (col.isEmpty())
            continue;
        cols << col;
        if (table.KeyFields.contains(col, Qt::CaseInsensitive)) {
            // A Null key value cannot find a row with "=", so the answer is the same as for a
            // missing row: an empty vector.
            if (!where[size_t(i)].isValid())
                return {};
            // The placeholder number is the count before the value is added, so the first is :K0.
            conds << QStringLiteral("%1 = :K%2").arg(col).arg(values.size());
            values << PacketValueToParam(where[size_t(i)], fields[i].DataType);
        }
    }
    if (conds.isEmpty() || cols.isEmpty())
        return {};
    const TADRowSet rs = connection.OpenSQL(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(cols.join(", "), table.Name, conds.join(" AND ")),
        values);
    if (rs.Rows.isEmpty())
        return {};
    // Starts from the record's own values, so columns outside the table keep what they had.
    std::vector<QVariant> out = row.Values;
    // Counts the selected columns, which skip those outside the table. For fields ID, X
    // (computed), NAME the query returns two values: the first goes to position 0, the second to
    // position 2.
    int k = 0;
    for (int i = 0; i < fields.size(); ++i)
        if (!table.TableColumn.value(i).isEmpty())
            out[size_t(i)] = RowSetValueToPacket(rs.Rows[0][k++], fields[i].DataType);
    return out;
}

namespace {

// Builds the statement of one record. With a connection, an integer key
// posted as 0 takes its next number there; without one such a record, and
// one that could match more than one row (no key, or a Null key value),
// gives false and nothing else.
bool adBuildRecordStatement(TADConnection* connection, const TADUpdateTable& table,
                            const QList<TDataPacketField>& fields, const TDataPacketRow& row, TUpdateKind kind,
                            TUpdateMode mode, TADRecordStatement& statement)
{
    const int n = int(fields.size());
    if (!connection && kind != ukInsert) {
        if (table.KeyFields.isEmpty())
            return false;
        // Without a recorded original, the current values stand in for it.
        const std::vector<QVariant>& original = row.Original.empty() ? row.Values : row.Original;
        for (int i = 0; i < n; ++i) {
            const QString& col = table.TableColumn.value(i);
            if (!col.isEmpty() && table.IsKey(col) && !original[size_t(i)].isValid())
                return false;
        }
    }
    // Serves twice: as the column list read back, in field order, and in locate as the list of
    // columns the statement has. It must be filled before locate runs.
    QStringList returning;
    for (int i = 0; i < n; ++i)
        if (!table.TableColumn.value(i).isEmpty())
            returning << table.TableColumn[i];
    QVariantList values;
    // Adds the value and gives its placeholder, so the number always matches the position in the
    // list: the first is :P1.
    auto bind = [&values](const QVariant& v) {
        values << v;
        return QStringLiteral(":P%1").arg(values.size());
    };
    // One original value compared as the column holds it: Null as Null; a
    // time to the millisecond it was read with (the column may keep
    // microseconds); a floating number in the column's own precision.
    auto same = [&](int i, const QString& col, const QVariant& v) {
        const TFieldType type = fields[i].DataType;
        if (!v.isValid() || VarIsNull(v))
            return col + QStringLiteral(" IS NULL");
        // A value read as 10:00:00.123 is matched from .122 to .124, which still finds a column
        // holding .123456.
        if ((type == ftDateTime || type == ftTimeStamp) && v.typeId() == QMetaType::Double) {
            const QDateTime at = DateTimeToQDateTime(v.toDouble());
            // Bound in a statement of its own, because C++ does not fix the order in which the
            // arguments of one call are evaluated.
            const QString low = bind(at.addMSecs(-1));
            return QStringLiteral("(%1 >= %2 AND %1 <= %3)").arg(col, low, bind(at.addMSecs(1)));
        }
        if (type == ftTime && v.typeId() == QMetaType::Double) {
            // Clamped to the day, so that the range does not wrap past midnight: for 00:00 it runs
            // from 0 to 1 ms.
            const int ms = DateTimeToQDateTime(v.toDouble()).time().msecsSinceStartOfDay();
            const QString low = bind(QTime::fromMSecsSinceStartOfDay(std::max(0, ms - 1)));
            return QStringLiteral("(%1 >= %2 AND %1 <= %3)")
                .arg(col, low, bind(QTime::fromMSecsSinceStartOfDay(std::min(86399999, ms + 1))));
        }
        if (isFloatKind(type)) {
            // A real column holding 0.1 is read back as about 0.100000001 in double; comparing
            // both sides as REAL makes them equal again. Other types, numeric included, are
            // compared as double precision, which is what the record holds.
            const int ci = table.ColumnIndex(col);
            const bool single = ci >= 0 && table.Columns[ci].TypeName.startsWith(QLatin1String("real"));
            const QString as = single ? QStringLiteral("REAL") : QStringLiteral("DOUBLE PRECISION");
            return QStringLiteral("CAST(%1 AS %2) = CAST(%3 AS %2)").arg(col, as, bind(v.toDouble()));
        }
        return col + QStringLiteral(" = ") + bind(PacketValueToParam(v, type));
    };
    // WHERE of the original row: its key and, by the update mode, the
    // original values of the other fields that take part (every field
    // marked pfInWhere, or the changed ones); every comparable column when
    // the table has no key.
    auto locate = [&](const std::vector<QVariant>& original, const std::vector<QVariant>* changed) {
        QStringList conds;
        const bool byKey = !table.KeyFields.isEmpty();
        for (int i = 0; i < n; ++i) {
            const QString& col = table.TableColumn.value(i);
            if (col.isEmpty())
                continue;
            const QVariant& v = original[size_t(i)];
            // Key columns always take part, whatever the update mode or the field's flags.
            if (byKey && table.KeyFields.contains(col, Qt::CaseInsensitive)) {
                if (!v.isValid())
                    conds << col + QStringLiteral(" IS NULL");
                else
                    conds << col + QStringLiteral(" = ") + bind(PacketValueToParam(v, fields[i].DataType));
                continue;
            }
            // Large text and binary columns are left out of the search; with a key, so are kinds
            // outside isWhereKind.
            if (!isComparable(fields[i].DataType) || (byKey && !isWhereKind(fields[i].DataType)))
                continue;
            if (byKey) {
                if (mode == upWhereKeyOnly || !fields[i].ProviderFlags.Contains(pfInWhere))
                    continue;
                // Without a list of new values, as for a delete or a read-back, this mode comes
                // down to the key alone.
                if (mode == upWhereChanged && (!changed || sameNative((*changed)[size_t(i)], v)))
                    continue;
            }
            conds << same(i, col, v);
        }
        if (byKey) {
            // Half a key could match several rows: with key (A, B) and only A in the statement, an
            // UPDATE would reach every row sharing that A. The record is refused instead.
            for (const QString& k : table.KeyFields)
                if (!returning.contains(k, Qt::CaseInsensitive))
                    throw EDatabaseError(
                        QStringLiteral("Unable to resolve: key field %1 of %2 is not in the statement")
                            .arg(k, table.Name));
        }
        if (conds.isEmpty())
            throw EDatabaseError(
                QStringLiteral("Unable to resolve: no column locates a row of %1").arg(table.Name));
        return conds.join(QStringLiteral(" AND "));
    };

    QString sql;
    const std::vector<QVariant>& rowValues = row.Values;
    const std::vector<QVariant>& original = row.Original.empty() ? row.Values : row.Original;
    switch (kind) {
        case ukInsert: {
            QStringList cols;
            QStringList params;
            for (int i = 0; i < n; ++i) {
                const QString& col = table.TableColumn.value(i);
                if (col.isEmpty())
                    continue;
                // The index needs no check: TableColumn is filled only for names that ColumnIndex
                // found.
                const TADColumnInfo& ci = table.Columns[table.ColumnIndex(col)];
                QVariant v = rowValues[size_t(i)];
                // A Null is left out where the server can fill the column, since writing NULL
                // explicitly would override the default. In other columns it is sent as NULL.
                if (!v.isValid() && (ci.AutoInc || ci.HasDefault))
                    continue;
                // Numbers an integer key posted as 0, but not a column the server numbers itself.
                if (table.KeyFields.contains(col, Qt::CaseInsensitive) && isIntegerKind(ci.DataType) &&
                    v.isValid() && v.toLongLong() == 0 && !ci.AutoInc) {
                    if (!connection)
                        return false;
                    // The next number among the rows sharing the other key
                    // columns; the lock keeps two applies from taking the same.
                    connection->ExecSQL(
                        QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(table.Name));
                    QStringList conds;
                    QVariantList keyValues;
                    // For a key (EMPRE, NUM) posted as (3, 0), the maximum NUM is taken among rows
                    // with EMPRE = 3: if that is 7 the record gets 8, and with no such rows
                    // COALESCE gives 0 + 1 = 1. A single-column key is numbered over the whole
                    // table.
                    for (int j = 0; j < n; ++j) {
                        const QString& other = table.TableColumn.value(j);
                        if (j == i || other.isEmpty() ||
                            !table.KeyFields.contains(other, Qt::CaseInsensitive))
                            continue;
                        conds << QStringLiteral("%1 = :K%2").arg(other).arg(keyValues.size());
                        keyValues << PacketValueToParam(rowValues[size_t(j)], fields[j].DataType);
                    }
                    const QVariant next = connection->ExecSQLScalar(
                        QStringLiteral("SELECT COALESCE(MAX(%1), 0) + 1 FROM %2%3")
                            .arg(col, table.Name,
                                 conds.isEmpty() ? QString()
                                                 : QStringLiteral(" WHERE ") + conds.join(" AND ")),
                        keyValues);
                    // Brought to the field's own type, so that it is bound like a value the user
                    // had entered.
                    v = RowSetValueToPacket(next, fields[i].DataType);
                }
                cols << col;
                params << bind(PacketValueToParam(v, fields[i].DataType));
            }
            // PostgreSQL does not accept an empty column list, so a record with nothing to send
            // uses the DEFAULT VALUES form.
            sql = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table.Name)
                                 : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                       .arg(table.Name, cols.join(", "), params.join(", "));
            break;
        }
        case ukModify: {
            QStringList sets;
            for (int i = 0; i < n; ++i) {
                const QString& col = table.TableColumn.value(i);
                // Unchanged columns stay out of the SET list, so another user's change to them is
                // not overwritten with the value read earlier.
                if (col.isEmpty() || sameNative(rowValues[size_t(i)], original[size_t(i)]))
                    continue;
                sets << col + QStringLiteral(" = ") +
                            bind(PacketValueToParam(rowValues[size_t(i)], fields[i].DataType));
            }
            if (sets.isEmpty()) {
                // Nothing to write: read the row back so the client sees it.
                sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                          .arg(returning.join(", "), table.Name, locate(original, nullptr));
                // A SELECT takes no RETURNING clause. Its column list is the same one in the same
                // order, so ADRecordApplied reads both results alike. The list is cleared only now
                // because locate needed it.
                returning.clear();
                break;
            }
            // With key ID = 5 and NAME changed from "A" to "B", the key-only mode gives UPDATE T
            // SET NAME = :P1 WHERE ID = :P2, followed by RETURNING ID, NAME. The SET values are
            // bound first and so have the lower numbers.
            sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                      .arg(table.Name, sets.join(", "), locate(original, &rowValues));
            break;
        }
        case ukDelete:
            sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(table.Name, locate(original, nullptr));
            break;
    }
    // A deleted row has nothing to come back: one column per row tells
    // whether (and how many) rows matched.
    if (kind == ukDelete)
        sql += QStringLiteral(" RETURNING 1");
    else if (!returning.isEmpty())
        sql += QStringLiteral(" RETURNING ") + returning.join(", ");
    // Filled in at the very end: when the function gives false or raises, the caller's statement
    // is as it was.
    statement.SQL = std::move(sql);
    statement.Values = std::move(values);
    return true;
}

}  // namespace

bool ADRecordStatement(const TADUpdateTable& table, const QList<TDataPacketField>& fields,
                       const TDataPacketRow& row, TUpdateKind kind, TUpdateMode mode, TADRecordStatement& statement)
{
    // Even without a connection this can raise, when a key field is not among the statement's
    // columns.
    return adBuildRecordStatement(nullptr, table, fields, row, kind, mode, statement);
}

void ADApplyRecord(TADConnection& connection, const TADUpdateTable& table,
                   const QList<TDataPacketField>& fields, const TDataPacketRow& row, TUpdateKind kind,
                   std::vector<QVariant>& applied, TUpdateMode mode)
{
    TADRecordStatement statement;
    // The result needs no test: both ways to false require a missing connection.
    adBuildRecordStatement(&connection, table, fields, row, kind, mode, statement);
    ADRecordApplied(connection, table, fields, row, kind, connection.OpenSQL(statement.SQL, statement.Values),
                    applied);
}

void ADRecordApplied(TADConnection& connection, const TADUpdateTable& table,
                     const QList<TDataPacketField>& fields, const TDataPacketRow& row, TUpdateKind kind,
                     const TADRowSet& rs, std::vector<QVariant>& applied)
{
    const int n = int(fields.size());
    // No row came back although one was expected. With a key, a second look by key alone tells the
    // two cases apart: if the row is found, one of the other conditions no longer held and the
    // message says it was changed; otherwise it is gone. Without a key they cannot be told apart.
    if (rs.Rows.isEmpty() && (kind != ukInsert)) {
        // The row is still there under its key: someone changed it since it
        // was read, and this change must not overwrite theirs.
        if (!table.KeyFields.isEmpty() && !ADCurrentRecord(connection, table, fields, row).empty())
            throw EDatabaseError(kChanged);
        throw EDatabaseError(kNotFound);
    }
    // Two identical rows in a table without a key both meet the same conditions.
    if (rs.Rows.size() > 1)
        throw EDatabaseError(
            QStringLiteral("Unable to resolve: more than one row of %1 matches").arg(table.Name));
    if (kind == ukDelete) {
        // Left empty on purpose: TADQuery copies applied values only when their number equals the
        // column count.
        applied.clear();
        return;
    }
    applied = row.Values;
    // An INSERT that returns no row keeps the values as posted.
    if (rs.Rows.isEmpty())
        return;
    // Walks the returned columns, which were listed in field order without those outside the
    // table; their positions keep the posted value.
    int k = 0;
    for (int i = 0; i < n; ++i)
        if (!table.TableColumn.value(i).isEmpty())
            applied[size_t(i)] = RowSetValueToPacket(rs.Rows[0][k++], fields[i].DataType);
}
