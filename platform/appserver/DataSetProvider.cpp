#include "platform/appserver/DataSetProvider.h"

#include "platform/core/Variants.h"
#include "platform/db/ADResolver.h"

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
    auto info = std::make_shared<TADUpdateTable>(ADDescribeUpdateTable(m_connection, rows.Columns));
    for (int i = 0; i < packet.Fields.size(); ++i) {
        const QString& col = info->TableColumn[i];
        if (col.isEmpty()) {
            packet.Fields[i].ProviderFlags = TProviderFlags{};
            continue;
        }
        if (info->KeyFields.contains(col, Qt::CaseInsensitive))
            packet.Fields[i].ProviderFlags.Include(pfInKey);
        const int ci = info->ColumnIndex(col);
        if (ci >= 0 && !info->Columns[ci].Nullable && !info->Columns[ci].HasDefault &&
            !info->Columns[ci].AutoInc)
            packet.Fields[i].Attributes.Include(faRequired);
    }
    m_tables.insert(commandText, info);
    return packet;
}

const TADUpdateTable& TDataSetProvider::tableFor(const QString& commandText, const TParams& params)
{
    auto it = m_tables.constFind(commandText);
    if (it == m_tables.constEnd()) {
        GetRecords(commandText, params, 0);
        it = m_tables.constFind(commandText);
    }
    const TADUpdateTable& info = **it;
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

namespace {

// The session broke while the apply ran: whatever it did is gone with the
// transaction, so no change counts as applied.
[[noreturn]] void raiseApplyLost(const Exception& e)
{
    const auto* db = dynamic_cast<const EADDBEngineException*>(&e);
    if (db && db->SQLState() == QLatin1String("08007"))
        throw EADDBEngineException(e.Message(), ekServerGone, QString(), db->SQLState());
    throw EADDBEngineException(
        QStringLiteral("The connection to the database was lost during the apply: no change was applied (%1)")
            .arg(e.Message()),
        ekServerGone, QString(), QStringLiteral("08006"));
}

}  // namespace

TApplyResult TDataSetProvider::ApplyUpdates(const QString& commandText, const TParams& params,
                                            const TDataPacket& delta, int maxErrors)
{
    TApplyResult result;
    if (delta.Rows.empty())
        return result;
    if (m_options.Contains(poReadOnly))
        throw EDatabaseError(QStringLiteral("Cannot update, the provider is read-only"));
    const TADUpdateTable& table = tableFor(commandText, params);

    // The whole apply is one level (the transaction, or a savepoint in the
    // caller's), every row one more inside it: a refused row goes back
    // alone, an apply over its limit goes back whole. The level opens with
    // the first rows sent together, in their round trip (or before a row
    // that goes alone), and, where nothing read from the answers can still
    // need it undone, its COMMIT travels with the last of them: a
    // one-record apply is one exchange with the server.
    const int outer = m_connection.TransactionDepth();
    bool levelOpen = false;
    // The COMMIT went with the rows: what comes after only reports.
    bool committed = false;
    auto openLevel = [&] {
        if (!levelOpen)
            m_connection.StartTransaction();
        levelOpen = true;
    };
    auto undoApply = [&] {
        while (m_connection.TransactionDepth() > outer)
            m_connection.Rollback();
    };
    // A refused row, its own level already gone back: the error with the
    // row as the table holds it. False once the apply passed its limit.
    auto refuse = [&](size_t r, TUpdateKind kind, const Exception& e) {
        TUpdateErrorInfo info;
        info.RecordIndex = int(r);
        info.UpdateKind = kind;
        info.Message = e.Message();
        if (const auto* db = dynamic_cast<const EADDBEngineException*>(&e))
            info.SQLState = db->SQLState();
        try {
            info.CurrentValues = ADCurrentRecord(m_connection, table, delta.Fields, delta.Rows[r]);
        } catch (const Exception&) {
            if (m_connection.SessionLost() && !committed)
                throw;
            // The error itself is what the client must see.
        }
        result.Errors.append(info);
        ++result.ErrorCount;
        return maxErrors < 0 || result.ErrorCount <= maxErrors;
    };

    // Rows that need no event and whose statements stand on their own go to
    // the server together, each in its level (TADConnection::RunLevels), in
    // delta order with the others: the same statements, savepoints and
    // outcomes as one at a time, without a round trip each.
    struct BatchedRow {
        size_t row;
        TUpdateKind kind;
    };
    QList<TADConnection::TLevelStatement> batch;
    std::vector<BatchedRow> batchedRows;
    auto flush = [&](bool last) {
        qsizetype done = 0;
        while (done < batch.size()) {
            std::unique_ptr<EADDBEngineException> failure;
            TADConnection::TLevelFrame frame;
            frame.OpenLevel = !levelOpen;
            // A row refused from its answer (no row matched) cannot take
            // the apply over its limit here, so nothing can need undoing.
            frame.CommitLevel =
                last && (maxErrors < 0 || result.ErrorCount + (batch.size() - done) <= qsizetype(maxErrors));
            const QList<TADRowSet> answers =
                m_connection.RunLevels(done == 0 ? batch : batch.mid(done), failure, frame);
            levelOpen = true;
            committed = frame.Committed;
            for (qsizetype i = 0; i < answers.size(); ++i) {
                const BatchedRow& b = batchedRows[size_t(done + i)];
                std::vector<QVariant> applied;
                try {
                    // No row matched: nothing was written, and the row is refused.
                    ADRecordApplied(m_connection, table, delta.Fields, delta.Rows[b.row], b.kind, answers[i],
                                    applied);
                } catch (const Exception& e) {
                    // After the COMMIT the row is still refused: nothing of
                    // it was written.
                    if (m_connection.SessionLost() && !committed)
                        throw;
                    if (!refuse(b.row, b.kind, e))
                        return false;
                    continue;
                }
                if (b.kind != ukDelete)
                    result.Applied.append({int(b.row), std::move(applied)});
            }
            done += answers.size();
            if (failure) {
                const BatchedRow& b = batchedRows[size_t(done)];
                if (!refuse(b.row, b.kind, *failure))
                    return false;
                ++done;
            }
        }
        batch.clear();
        batchedRows.clear();
        return true;
    };
    const bool batching = !BeforeUpdateRecord && !AfterUpdateRecord;

    try {
        if (!batching)
            openLevel();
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
            const bool disabled = (kind == ukInsert && m_options.Contains(poDisableInserts)) ||
                                  (kind == ukModify && m_options.Contains(poDisableEdits)) ||
                                  (kind == ukDelete && m_options.Contains(poDisableDeletes));
            if (batching && !disabled) {
                TADRecordStatement statement;
                bool standsAlone = false;
                try {
                    standsAlone = ADRecordStatement(table, delta.Fields, row, kind, m_updateMode, statement);
                } catch (const Exception&) {
                    // Refused below, in its own level, as ever.
                }
                if (standsAlone) {
                    batch.append({std::move(statement.SQL), std::move(statement.Values)});
                    batchedRows.push_back({r, kind});
                    continue;
                }
            }
            if (!flush(false)) {
                // Over the limit nothing of this apply is kept.
                result.Applied.clear();
                undoApply();
                return result;
            }
            TProviderUpdateRecord record{table.Name, kind, &delta, &row};
            openLevel();
            m_connection.StartTransaction();
            try {
                if (disabled)
                    throw EDatabaseError(kind == ukInsert   ? QStringLiteral("Inserts not allowed")
                                         : kind == ukModify ? QStringLiteral("Modifications not allowed")
                                                            : QStringLiteral("Deletes not allowed"));
                bool done = false;
                if (BeforeUpdateRecord)
                    BeforeUpdateRecord(this, record, done);
                std::vector<QVariant> applied;
                if (!done)
                    ADApplyRecord(m_connection, table, delta.Fields, row, kind, applied, m_updateMode);
                else if (kind != ukDelete)
                    applied = row.Values;
                if (AfterUpdateRecord)
                    AfterUpdateRecord(this, record);
                m_connection.Commit();
                if (kind != ukDelete)
                    result.Applied.append({int(r), std::move(applied)});
            } catch (const Exception& e) {
                // A broken session is no refused row: the apply ends here.
                if (m_connection.SessionLost())
                    throw;
                m_connection.Rollback();
                if (!refuse(r, kind, e)) {
                    // Over the limit nothing of this apply is kept.
                    result.Applied.clear();
                    undoApply();
                    return result;
                }
            }
        }
        if (!flush(true)) {
            result.Applied.clear();
            undoApply();
            return result;
        }
        if (levelOpen && !committed)
            m_connection.Commit();
    } catch (const Exception& e) {
        if (m_connection.SessionLost())
            raiseApplyLost(e);
        undoApply();
        throw;
    } catch (...) {
        if (!m_connection.SessionLost())
            undoApply();
        throw;
    }
    return result;
}
