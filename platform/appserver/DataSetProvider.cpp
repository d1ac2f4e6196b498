#include "platform/appserver/DataSetProvider.h"

#include "platform/core/Variants.h"
#include "platform/db/ADMetadata.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace {

bool isDateKind(TFieldType t)
{
    return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp;
}

bool isIntegerKind(TFieldType t)
{
    return t == ftSmallint || t == ftInteger || t == ftLargeint || t == ftWord || t == ftShortint ||
           t == ftByte || t == ftAutoInc || t == ftLongWord;
}

bool isComparable(TFieldType t)
{
    return t != ftBlob && t != ftMemo && t != ftWideMemo && t != ftGraphic && t != ftFmtMemo;
}

bool sameNative(const QVariant& a, const QVariant& b)
{
    if (a.isValid() != b.isValid())
        return false;
    return !a.isValid() || a == b;
}

const QString kNotFound = QStringLiteral("Record not found or changed by another user");

}  // namespace

QVariant PacketValueToParam(const QVariant& native, TFieldType type)
{
    if (!native.isValid() || VarIsNull(native))
        return Null();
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
    if (!value.isValid() || VarIsNull(value))
        return QVariant();
    switch (value.typeId()) {
        case QMetaType::QDate:
            return QDateToDateTime(value.toDate());
        case QMetaType::QDateTime:
            return QDateTimeToDateTime(value.toDateTime());
        case QMetaType::QTime:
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

// What the resolver knows of the statement a client opened: its update
// table, that table's key and, per result column, the table column it is.
struct TDataSetProvider::TTableInfo {
    QString Name;
    quint32 Oid = 0;
    QStringList KeyFields;
    QList<TADColumnDesc> Result;
    // Per result column: the table column, or empty for an expression or
    // a column of another table.
    QStringList TableColumn;
    QList<TADColumnInfo> Columns;
    QString Problem;  // why the statement cannot be resolved, if so

    int columnIndex(const QString& name) const
    {
        for (int i = 0; i < Columns.size(); ++i)
            if (Columns[i].Name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
};

TDataSetProvider::TDataSetProvider(TADConnection& connection) : m_connection(connection) {}

TDataSetProvider::~TDataSetProvider() = default;

TDataPacket TDataSetProvider::MakePacket(const TADRowSet& rows, int maxRecords)
{
    TDataPacket packet;
    const int columns = int(rows.Columns.size());
    QList<TFieldType> types;
    for (const TADColumnDesc& c : rows.Columns) {
        TDataPacketField f;
        f.Name = c.Name;
        f.DataType = c.DataType;
        f.Size =
            (c.DataType == ftString || c.DataType == ftWideString || c.DataType == ftFixedChar) ? c.Size : 0;
        f.Precision = c.Precision;
        packet.Fields.append(f);
        types.append(c.DataType);
    }
    const qsizetype count =
        maxRecords < 0 ? rows.Rows.size() : std::min<qsizetype>(rows.Rows.size(), maxRecords);
    packet.Rows.resize(size_t(count));
    for (qsizetype r = 0; r < count; ++r) {
        const QVariantList& src = rows.Rows[r];
        std::vector<QVariant>& dst = packet.Rows[size_t(r)].Values;
        dst.reserve(size_t(columns));
        for (int c = 0; c < columns; ++c)
            dst.push_back(RowSetValueToPacket(src[c], types[c]));
    }
    return packet;
}

TDataPacket TDataSetProvider::GetRecords(const QString& commandText, const TParams& params, int maxRecords)
{
    const TADRowSet rows = m_connection.OpenSQL(commandText, params);
    TDataPacket packet = MakePacket(rows, maxRecords);

    // Remember how the statement resolves, so the apply that follows does
    // not run it again; the key flags go to the client with the fields.
    auto info = std::make_shared<TTableInfo>();
    info->Result = rows.Columns;
    quint32 oid = 0;
    for (const TADColumnDesc& c : rows.Columns) {
        if (c.TableOid == 0)
            continue;
        if (oid != 0 && c.TableOid != oid) {
            info->Problem = QStringLiteral("Unable to resolve: the statement reads more than one table");
            break;
        }
        oid = c.TableOid;
    }
    if (oid == 0 && info->Problem.isEmpty())
        info->Problem = QStringLiteral("Unable to resolve: the statement reads no table");
    if (info->Problem.isEmpty()) {
        TADMetadata meta(m_connection);
        info->Oid = oid;
        info->Name = meta.TableNameOfOid(oid);
        info->KeyFields = meta.GetKeyFieldNames(info->Name);
        info->Columns = meta.GetColumns(info->Name);
    }
    for (const TADColumnDesc& c : rows.Columns) {
        const bool own = info->Problem.isEmpty() && c.TableOid == info->Oid && info->columnIndex(c.Name) >= 0;
        info->TableColumn.append(own ? c.Name.toUpper() : QString());
    }
    for (int i = 0; i < packet.Fields.size(); ++i) {
        const QString& col = info->TableColumn[i];
        if (col.isEmpty()) {
            packet.Fields[i].ProviderFlags = TProviderFlags{};
            continue;
        }
        if (info->KeyFields.contains(col, Qt::CaseInsensitive))
            packet.Fields[i].ProviderFlags.Include(pfInKey);
        const int ci = info->columnIndex(col);
        if (ci >= 0 && !info->Columns[ci].Nullable && !info->Columns[ci].HasDefault &&
            !info->Columns[ci].AutoInc)
            packet.Fields[i].Attributes.Include(faRequired);
    }
    m_tables.insert(commandText, info);
    return packet;
}

const TDataSetProvider::TTableInfo& TDataSetProvider::tableFor(const QString& commandText,
                                                               const TParams& params)
{
    auto it = m_tables.constFind(commandText);
    if (it == m_tables.constEnd()) {
        GetRecords(commandText, params, 0);
        it = m_tables.constFind(commandText);
    }
    const TTableInfo& info = **it;
    if (!info.Problem.isEmpty())
        throw EDatabaseError(info.Problem);
    return info;
}

int TDataSetProvider::Execute(const QString& commandText, const TParams& params)
{
    return m_connection.ExecSQL(commandText, params);
}

void TDataSetProvider::GetParams(const QString& commandText, TParams& params)
{
    TParams fresh;
    fresh.ParseSQL(commandText, true);
    // Values the client already set survive a refetch of the list.
    for (int i = 0; i < fresh.Count(); ++i)
        if (TParam* old = params.FindParam(fresh[i]->Name()); old && old->Bound())
            fresh[i]->SetValue(old->Value());
    params.Assign(fresh);
}

std::vector<QVariant> TDataSetProvider::currentRow(const TTableInfo& table, const TDataPacket& delta,
                                                   const TDataPacketRow& row)
{
    const bool useNew = row.Status == usInserted || row.Original.empty();
    const std::vector<QVariant>& where = useNew ? row.Values : row.Original;
    QStringList cols;
    QStringList conds;
    QVariantList values;
    for (int i = 0; i < delta.Fields.size(); ++i) {
        const QString& col = table.TableColumn.value(i);
        if (col.isEmpty())
            continue;
        cols << col;
        if (table.KeyFields.contains(col, Qt::CaseInsensitive)) {
            if (!where[size_t(i)].isValid())
                return {};
            conds << QStringLiteral("%1 = :K%2").arg(col).arg(values.size());
            values << PacketValueToParam(where[size_t(i)], delta.Fields[i].DataType);
        }
    }
    if (conds.isEmpty() || cols.isEmpty())
        return {};
    const TADRowSet rs = m_connection.OpenSQL(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(cols.join(", "), table.Name, conds.join(" AND ")),
        values);
    if (rs.Rows.isEmpty())
        return {};
    std::vector<QVariant> out = row.Values;
    int k = 0;
    for (int i = 0; i < delta.Fields.size(); ++i)
        if (!table.TableColumn.value(i).isEmpty())
            out[size_t(i)] = RowSetValueToPacket(rs.Rows[0][k++], delta.Fields[i].DataType);
    return out;
}

void TDataSetProvider::applyRow(const TTableInfo& table, const TDataPacket& delta, const TDataPacketRow& row,
                                TUpdateKind kind, std::vector<QVariant>& applied)
{
    const int n = int(delta.Fields.size());
    QStringList returning;
    for (int i = 0; i < n; ++i)
        if (!table.TableColumn.value(i).isEmpty())
            returning << table.TableColumn[i];
    QVariantList values;
    auto bind = [&values](const QVariant& v) {
        values << v;
        return QStringLiteral(":P%1").arg(values.size());
    };
    // WHERE of the original row: its key, or every comparable column.
    auto locate = [&](const std::vector<QVariant>& original) {
        QStringList conds;
        const bool byKey = !table.KeyFields.isEmpty();
        for (int i = 0; i < n; ++i) {
            const QString& col = table.TableColumn.value(i);
            if (col.isEmpty())
                continue;
            if (byKey ? !table.KeyFields.contains(col, Qt::CaseInsensitive)
                      : !isComparable(delta.Fields[i].DataType))
                continue;
            const QVariant& v = original[size_t(i)];
            if (!v.isValid())
                conds << col + QStringLiteral(" IS NULL");
            else
                conds << col + QStringLiteral(" = ") + bind(PacketValueToParam(v, delta.Fields[i].DataType));
        }
        if (byKey) {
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
    std::vector<QVariant> rowValues = row.Values;
    const std::vector<QVariant>& original = row.Original.empty() ? row.Values : row.Original;
    switch (kind) {
        case ukInsert: {
            QStringList cols;
            QStringList params;
            for (int i = 0; i < n; ++i) {
                const QString& col = table.TableColumn.value(i);
                if (col.isEmpty())
                    continue;
                const TADColumnInfo& ci = table.Columns[table.columnIndex(col)];
                QVariant v = rowValues[size_t(i)];
                if (!v.isValid() && (ci.AutoInc || ci.HasDefault))
                    continue;
                if (table.KeyFields.contains(col, Qt::CaseInsensitive) && isIntegerKind(ci.DataType) &&
                    v.isValid() && v.toLongLong() == 0 && !ci.AutoInc) {
                    // The next number among the rows sharing the other key
                    // columns; the lock keeps two applies from taking the same.
                    m_connection.ExecSQL(
                        QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(table.Name));
                    QStringList conds;
                    QVariantList keyValues;
                    for (int j = 0; j < n; ++j) {
                        const QString& other = table.TableColumn.value(j);
                        if (j == i || other.isEmpty() ||
                            !table.KeyFields.contains(other, Qt::CaseInsensitive))
                            continue;
                        conds << QStringLiteral("%1 = :K%2").arg(other).arg(keyValues.size());
                        keyValues << PacketValueToParam(rowValues[size_t(j)], delta.Fields[j].DataType);
                    }
                    const QVariant next = m_connection.ExecSQLScalar(
                        QStringLiteral("SELECT COALESCE(MAX(%1), 0) + 1 FROM %2%3")
                            .arg(col, table.Name,
                                 conds.isEmpty() ? QString()
                                                 : QStringLiteral(" WHERE ") + conds.join(" AND ")),
                        keyValues);
                    v = RowSetValueToPacket(next, delta.Fields[i].DataType);
                }
                cols << col;
                params << bind(PacketValueToParam(v, delta.Fields[i].DataType));
            }
            sql = cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table.Name)
                                 : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                       .arg(table.Name, cols.join(", "), params.join(", "));
            break;
        }
        case ukModify: {
            QStringList sets;
            for (int i = 0; i < n; ++i) {
                const QString& col = table.TableColumn.value(i);
                if (col.isEmpty() || sameNative(rowValues[size_t(i)], original[size_t(i)]))
                    continue;
                sets << col + QStringLiteral(" = ") +
                            bind(PacketValueToParam(rowValues[size_t(i)], delta.Fields[i].DataType));
            }
            if (sets.isEmpty()) {
                // Nothing to write: read the row back so the client sees it.
                sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                          .arg(returning.join(", "), table.Name, locate(original));
                returning.clear();
                break;
            }
            sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                      .arg(table.Name, sets.join(", "), locate(original));
            break;
        }
        case ukDelete:
            sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(table.Name, locate(original));
            break;
    }
    if (!returning.isEmpty())
        sql += QStringLiteral(" RETURNING ") + returning.join(", ");
    const TADRowSet rs = m_connection.OpenSQL(sql, values);
    if (rs.Rows.isEmpty() && (kind != ukInsert))
        throw EDatabaseError(kNotFound);
    if (rs.Rows.size() > 1)
        throw EDatabaseError(
            QStringLiteral("Unable to resolve: more than one row of %1 matches").arg(table.Name));
    if (kind == ukDelete) {
        applied.clear();
        return;
    }
    applied = rowValues;
    if (rs.Rows.isEmpty())
        return;
    int k = 0;
    for (int i = 0; i < n; ++i)
        if (!table.TableColumn.value(i).isEmpty())
            applied[size_t(i)] = RowSetValueToPacket(rs.Rows[0][k++], delta.Fields[i].DataType);
}

TApplyResult TDataSetProvider::ApplyUpdates(const QString& commandText, const TParams& params,
                                            const TDataPacket& delta, int maxErrors)
{
    TApplyResult result;
    if (delta.Rows.empty())
        return result;
    if (m_options.Contains(poReadOnly))
        throw EDatabaseError(QStringLiteral("Cannot update, the provider is read-only"));
    const TTableInfo& table = tableFor(commandText, params);

    const bool ownTransaction = !m_connection.InTransaction();
    if (ownTransaction)
        m_connection.StartTransaction();
    try {
        for (size_t r = 0; r < delta.Rows.size(); ++r) {
            const TDataPacketRow& row = delta.Rows[r];
            TUpdateKind kind;
            switch (row.Status) {
                case usInserted:
                    kind = ukInsert;
                    break;
                case usModified:
                    kind = ukModify;
                    break;
                case usDeleted:
                    kind = ukDelete;
                    break;
                default:
                    continue;
            }
            TProviderUpdateRecord record{table.Name, kind, &delta, &row};
            m_connection.StartTransaction();
            try {
                if ((kind == ukInsert && m_options.Contains(poDisableInserts)) ||
                    (kind == ukModify && m_options.Contains(poDisableEdits)) ||
                    (kind == ukDelete && m_options.Contains(poDisableDeletes)))
                    throw EDatabaseError(kind == ukInsert   ? QStringLiteral("Inserts not allowed")
                                         : kind == ukModify ? QStringLiteral("Modifications not allowed")
                                                            : QStringLiteral("Deletes not allowed"));
                bool done = false;
                if (BeforeUpdateRecord)
                    BeforeUpdateRecord(this, record, done);
                std::vector<QVariant> applied;
                if (!done)
                    applyRow(table, delta, row, kind, applied);
                else if (kind != ukDelete)
                    applied = row.Values;
                if (AfterUpdateRecord)
                    AfterUpdateRecord(this, record);
                m_connection.Commit();
                if (kind != ukDelete)
                    result.Applied.append({int(r), std::move(applied)});
            } catch (const Exception& e) {
                m_connection.Rollback();
                TUpdateErrorInfo info;
                info.RecordIndex = int(r);
                info.UpdateKind = kind;
                info.Message = e.Message();
                if (const auto* db = dynamic_cast<const EADDBEngineException*>(&e))
                    info.SQLState = db->SQLState();
                try {
                    info.CurrentValues = currentRow(table, delta, row);
                } catch (const Exception&) {
                    // The error itself is what the client must see.
                }
                result.Errors.append(info);
                ++result.ErrorCount;
                if (maxErrors >= 0 && result.ErrorCount > maxErrors) {
                    // Over the limit nothing of this apply is kept.
                    result.Applied.clear();
                    if (ownTransaction)
                        m_connection.Rollback();
                    return result;
                }
            }
        }
        if (ownTransaction)
            m_connection.Commit();
    } catch (...) {
        if (ownTransaction && m_connection.InTransaction())
            m_connection.Rollback();
        throw;
    }
    return result;
}
