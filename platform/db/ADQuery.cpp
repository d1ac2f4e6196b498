/*
 * Runs a statement, buffers its rows in the dataset's record store and writes edits back to the
 * table they came from. A change of the SQL lines closes the query and rebuilds the parameters;
 * opening then defines the fields, describes the target table in m_table and loads the rows.
 * Posts, deletes and ApplyUpdates go through sendRecord to the resolver, and the store marks a
 * change as settled only after the server took it. A missing m_table, or one with a Problem, makes
 * the dataset read-only.
 */
#include "platform/db/ADQuery.h"

#include "platform/db/ADResolver.h"

#include <algorithm>

TADQuery::TADQuery(TComponent* AOwner)
    : TDataSet(AOwner), m_sql(std::make_unique<TStringList>()), m_params(std::make_unique<TParams>())
{
    m_sql->OnChange = [this](TComponent*) { SQLChanged(); };
}

// Closing belongs here: once this body ends, virtual calls no longer reach this class's
// InternalClose.
TADQuery::~TADQuery()
{
    try {
        Close();
    } catch (...) {
        // A failing handler must not escape a destructor.
    }
}

void TADQuery::SetConnection(TADConnection* connection)
{
    if (connection == m_connection)
        return;
    // Closed while the old connection is still set, since the buffered rows and m_table came from
    // it.
    Close();
    m_connection = connection;
}

void TADQuery::SQLChanged()
{
    // The joined text first: it must follow the lines even when the close
    // below fails.
    m_sqlText = m_sql->Text();
    // If this raises, the new text is already in m_sqlText but the parameters are still those of
    // the old one.
    Close();
    m_prepared = false;
    // The statement's parameters, found once per text; a text without any
    // (the usual case) leaves an empty list as it is.
    const QStringList names = ParseSQLParamNames(m_sqlText);
    if (names.isEmpty() && m_params->Count() == 0)
        return;
    // Going from "A = :X AND B = :Y" to "B = :Y AND C = :Z" keeps the type and value of Y, adds Z
    // with an unknown type and drops X.
    TParams fresh;
    for (const QString& name : names) {
        TParam* p = fresh.CreateParam(ftUnknown, name, ptInput);
        if (TParam* old = m_params->FindParam(name)) {
            p->SetDataType(old->DataType());
            // A parameter that was never given a value stays unbound, rather than being bound to
            // an empty one.
            if (old->Bound())
                p->SetValue(old->Value());
        }
    }
    m_params->Assign(fresh);
}

QString TADQuery::SQLText() const
{
    // Inside BeginUpdate/EndUpdate the lines may have changed unannounced.
    return m_sql->UpdateCount() > 0 ? m_sql->Text() : m_sqlText;
}

void TADQuery::CheckConnection() const
{
    // m_connection is a QPointer, so a connection destroyed meanwhile is null here and is reported
    // the same way as one never set.
    if (!m_connection)
        DatabaseError(QStringLiteral("Connection is not defined"), this);
    const QString text = SQLText();
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); }))
        DatabaseError(QStringLiteral("Command text must be not empty"), this);
}

void TADQuery::Prepare()
{
    CheckConnection();
    if (!m_connection->Connected())
        m_connection->Open();
    m_prepared = true;
}

void TADQuery::PreprocessSQL(QString&) {}

void TADQuery::ExecSQL()
{
    // PreprocessSQL is not called on this path; the text runs as it stands in the lines.
    CheckConnection();
    m_rowsAffected = m_connection->ExecSQL(SQLText(), *m_params);
}

int TADQuery::ExecSQL(const QString& sql)
{
    // Setting the text fires OnChange, so an open result is closed and the parameters are rebuilt
    // before the statement runs.
    m_sql->SetText(sql);
    ExecSQL();
    return int(m_rowsAffected);
}

void TADQuery::SetCachedUpdates(bool value)
{
    if (value == m_cachedUpdates)
        return;
    if (!value && Active() && Store().ChangeCount() > 0)
        DatabaseError(QStringLiteral("Cannot leave cached updates with changes pending"), this);
    m_cachedUpdates = value;
}

QString TADQuery::UpdateTableName() const
{
    return m_table && m_table->Problem.isEmpty() ? m_table->Name : QString();
}

bool TADQuery::GetCanModify() const
{
    // m_table exists only if the query was opened live. Setting ReadOnly on an open query
    // therefore takes effect at once, while turning RequestLive on needs a reopen.
    return !m_updateOptions.ReadOnly && m_updateOptions.RequestLive && m_table && m_table->Problem.isEmpty();
}

void TADQuery::InternalOpen()
{
    CheckConnection();
    // A local copy, so that a descendant's rewrite does not reach m_sqlText or the lines.
    QString sql = SQLText();
    PreprocessSQL(sql);
    const TADRowSet rows = m_connection->OpenSQL(sql, *m_params);
    m_rowsAffected = rows.RowsAffected;

    FieldDefs().Clear();
    for (const TADColumnDesc& c : rows.Columns) {
        const bool sized = c.DataType == ftString || c.DataType == ftWideString || c.DataType == ftFixedChar;
        TFieldDef* def = FieldDefs().Add(c.Name, c.DataType, sized ? c.Size : 0, false);
        def->SetPrecision(c.Precision);
    }
    FieldDefs().SetUpdated(true);
    InitFields();

    // Dropped before the new description is made, so an old table cannot remain if describing
    // raises.
    m_table.reset();
    if (m_updateOptions.RequestLive && !m_updateOptions.ReadOnly)
        m_table = std::make_shared<TADUpdateTable>(ADDescribeUpdateTable(*m_connection, rows.Columns));
    for (int i = 0; i < rows.Columns.size(); ++i) {
        TField* f = FindField(rows.Columns[i].Name);
        if (!f)
            continue;
        TProviderFlags flags;
        // For SELECT ID, NAME, 1 AS X with key ID, the field ID gets all three flags, NAME gets
        // pfInUpdate and pfInWhere, and X gets none. With a Problem the column names are empty, so
        // no field is marked.
        if (m_table && !m_table->TableColumn.value(i).isEmpty()) {
            flags = TProviderFlags{pfInUpdate, pfInWhere};
            if (m_table->IsKey(m_table->TableColumn[i]))
                flags.Include(pfInKey);
        }
        f->SetProviderFlags(flags);
    }

    QList<TFieldType> types;
    for (const TADColumnDesc& c : rows.Columns)
        types.append(c.DataType);
    TRecordStore& store = Store();
    store.Reserve(int(rows.Rows.size()));
    const int columns = int(types.size());
    for (const QVariantList& r : rows.Rows) {
        std::vector<QVariant> values;
        values.reserve(size_t(columns));
        // Values are stored in packet form, the form in which the resolver compares old with new.
        for (int c = 0; c < columns; ++c)
            values.push_back(RowSetValueToPacket(r[c], types[c]));
        store.Load(std::move(values));
    }
}

void TADQuery::InternalClose()
{
    m_table.reset();
    TDataSet::InternalClose();
}

QList<TDataPacketField> TADQuery::packetFields() const
{
    QList<TDataPacketField> fields;
    // InternalOpen adds one definition per result column, so position i here is also position i in
    // m_table->TableColumn and in a record's values.
    for (int i = 0; i < FieldDefs().Count(); ++i) {
        TDataPacketField f;
        f.Name = FieldDefs().Items(i)->Name();
        f.DataType = FieldDefs().Items(i)->DataType();
        fields.append(f);
    }
    return fields;
}

void TADQuery::sendRecord(int id, const std::vector<QVariant>& values, TUpdateKind kind,
                          std::vector<QVariant>& applied)
{
    TDataPacketRow row;
    row.Values = values;
    row.Status = kind == ukInsert ? usInserted : kind == ukDelete ? usDeleted : usModified;
    // An insert has no original. For a change, OriginalRow is null when the store holds no earlier
    // version; the stored row then still has the values as read, because a direct post sends the
    // edit buffer before storing it.
    if (kind != ukInsert && id >= 0) {
        const int columns = Store().ColumnCount();
        const QVariant* original = Store().OriginalRow(id);
        const QVariant* stored = original ? original : Store().Row(id);
        row.Original.assign(stored, stored + columns);
    }
    ADApplyRecord(*m_connection, *m_table, packetFields(), row, kind, applied, m_updateOptions.UpdateMode);
}

void TADQuery::InternalPost()
{
    if (m_cachedUpdates) {
        TDataSet::InternalPost();
        return;
    }
    const bool inserting = State() == dsInsert;
    std::vector<QVariant> applied;
    // Sent before the base post: if the server refuses, the exception leaves the store untouched.
    sendRecord(inserting ? -1 : EditRecordId(), EditBuffer(), inserting ? ukInsert : ukModify, applied);
    // The values read back go into the edit buffer, from which the base post stores them.
    if (applied.size() == EditBuffer().size())
        EditBuffer() = applied;
    TDataSet::InternalPost();
    Store().Commit(EditRecordId());
}

void TADQuery::InternalDelete()
{
    // Taken before the base delete, so that Commit below still names the deleted record.
    const int id = CurrentRecordId();
    if (!m_cachedUpdates) {
        const QVariant* row = Store().Row(id);
        std::vector<QVariant> values(row, row + Store().ColumnCount());
        std::vector<QVariant> applied;
        sendRecord(id, values, ukDelete, applied);
    }
    TDataSet::InternalDelete();
    if (!m_cachedUpdates)
        Store().Commit(id);
}

int TADQuery::ApplyUpdates(int maxErrors)
{
    CheckActive();
    CheckBrowseMode();
    if (!m_table || !m_table->Problem.isEmpty())
        DatabaseError(m_table ? m_table->Problem : QStringLiteral("Cannot modify a read-only dataset"), this);
    TRecordStore& store = Store();
    std::vector<int> pending;
    for (int id : store.Order())
        if (store.Status(id) != usUnmodified)
            pending.push_back(id);
    // The whole apply is one level (the transaction, or a savepoint in the
    // caller's), each record one more: over the limit the apply goes back
    // whole, and a broken session ends it with every change still pending.
    const int outer = m_connection->TransactionDepth();
    m_connection->StartTransaction();
    // Unwinds to the depth found on entry, whether or not a record's level is open. Called at
    // depth 1, the apply runs at 2 and a record at 3; both return to 1.
    auto undoApply = [&] {
        while (m_connection->TransactionDepth() > outer)
            m_connection->Rollback();
    };
    int errors = 0;
    // Results wait here until the outer commit succeeds, since a rollback must leave the store's
    // changes pending.
    std::vector<std::pair<int, std::vector<QVariant>>> done;
    try {
        for (int id : pending) {
            const TUpdateStatus status = store.Status(id);
            const TUpdateKind kind = status == usInserted  ? ukInsert
                                     : status == usDeleted ? ukDelete
                                                           : ukModify;
            const QVariant* row = store.Row(id);
            std::vector<QVariant> values(row, row + store.ColumnCount());
            std::vector<QVariant> applied;
            m_connection->StartTransaction();
            try {
                sendRecord(id, values, kind, applied);
                m_connection->Commit();
                done.emplace_back(id, std::move(applied));
            } catch (const Exception&) {
                // On a lost session there is nothing left to roll back; the outer handler tests
                // the same and passes the exception on.
                if (m_connection->SessionLost())
                    throw;
                m_connection->Rollback();
                ++errors;
                // With maxErrors 0 the first refusal ends the apply, with 2 the third; a negative
                // value sets no limit.
                if (maxErrors >= 0 && errors > maxErrors) {
                    undoApply();
                    return errors;
                }
            }
        }
        m_connection->Commit();
    } catch (...) {
        if (!m_connection->SessionLost())
            undoApply();
        throw;
    }
    // Refused records are not in this list and stay pending. A delete has an empty applied, so it
    // is only committed.
    for (auto& [id, applied] : done) {
        if (int(applied.size()) == store.ColumnCount()) {
            QVariant* row = store.MutableRow(id);
            for (size_t c = 0; c < applied.size(); ++c)
                row[c] = applied[c];
        }
        store.Commit(id);
    }
    Resync();
    return errors;
}

int TADQuery::ChangeCount() const
{
    return Store().ChangeCount();
}

void TADQuery::CommitUpdates()
{
    CheckActive();
    Store().MergeChanges();
    Resync();
}

void TADQuery::CancelUpdates()
{
    CheckActive();
    Cancel();
    // Goes through the record ids rather than the visible order; Exists passes over unused slots.
    for (int id = 0; id < Store().Capacity(); ++id)
        if (Store().Exists(id) && Store().Status(id) != usUnmodified)
            Store().Revert(id);
    Resync();
}
