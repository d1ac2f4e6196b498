// The provider side of TClientDataSet: fetching from an application
// server's provider, executing, and applying the change log with the
// reconcile of refused records. Only the remote server's virtual members are
// called, so this library does not link the server side.
#include "platform/db/DBClient.h"

#include <algorithm>
#include "platform/db/Midas.h"
#include "platform/db/RemoteServer.h"

#include <QPointer>

struct TClientDataSet::TRemote {
    // Held as a QObject: a server under destruction is no longer a
    // TCustomRemoteServer, and the free notifications of its TComponent part
    // reach code that asks for or clears this pointer.
    QPointer<QObject> Server;
    QString ProviderName;
    QString CommandText;
    TParams Params;
    int PacketRecords = -1;
};

TClientDataSet::TRemote& TClientDataSet::remote() const
{
    if (!m_remote)
        const_cast<TClientDataSet*>(this)->m_remote = std::make_shared<TRemote>();
    return *m_remote;
}

TCustomRemoteServer* TClientDataSet::RemoteServer() const
{
    // A server whose own destructor has run reads as none.
    return m_remote ? qobject_cast<TCustomRemoteServer*>(m_remote->Server.data()) : nullptr;
}

void TClientDataSet::SetRemoteServer(TCustomRemoteServer* server)
{
    if (static_cast<QObject*>(server) == (m_remote ? m_remote->Server.data() : nullptr))
        return;
    if (Active())
        Close();
    remote().Server = server;
}

QString TClientDataSet::ProviderName() const
{
    return m_remote ? m_remote->ProviderName : QString();
}

void TClientDataSet::SetProviderName(const QString& name)
{
    if (name == ProviderName())
        return;
    if (Active())
        Close();
    remote().ProviderName = name;
}

QString TClientDataSet::CommandText() const
{
    return m_remote ? m_remote->CommandText : QString();
}

void TClientDataSet::SetCommandText(const QString& text)
{
    TRemote& r = remote();
    r.CommandText = text;
    TParams fresh;
    fresh.ParseSQL(text, true);
    for (int i = 0; i < fresh.Count(); ++i) {
        if (TParam* old = r.Params.FindParam(fresh[i]->Name())) {
            fresh[i]->SetDataType(old->DataType());
            if (old->Bound())
                fresh[i]->SetValue(old->Value());
        }
    }
    r.Params.Assign(fresh);
}

TParams& TClientDataSet::Params() const
{
    return remote().Params;
}

int TClientDataSet::PacketRecords() const
{
    return m_remote ? m_remote->PacketRecords : -1;
}

void TClientDataSet::SetPacketRecords(int count)
{
    remote().PacketRecords = count < 0 ? -1 : count;
}

bool TClientDataSet::HasAppServer() const
{
    return RemoteServer() != nullptr && !ProviderName().isEmpty();
}

namespace {

IProvider& providerOf(const TClientDataSet* dataSet, TCustomRemoteServer* server, const QString& name)
{
    if (name.isEmpty() || !server)
        DatabaseError(QStringLiteral("Missing data provider or data packet"), dataSet);
    IAppServer* app = server->GetServer();
    if (!app)
        DatabaseError(QStringLiteral("Missing data provider or data packet"), dataSet);
    return app->Provider(name);
}

}  // namespace

bool TClientDataSet::FetchFromProvider(TDataPacket& packet)
{
    if (ProviderName().isEmpty())
        return false;
    IProvider& provider = providerOf(this, RemoteServer(), ProviderName());
    packet = provider.GetRecords(CommandText(), Params(), PacketRecords());
    return true;
}

void TClientDataSet::FetchParams()
{
    providerOf(this, RemoteServer(), ProviderName()).GetParams(CommandText(), Params());
}

int TClientDataSet::Execute()
{
    return providerOf(this, RemoteServer(), ProviderName()).Execute(CommandText(), Params());
}

int TClientDataSet::ApplyUpdates(int MaxErrors)
{
    CheckActive();
    CheckBrowseMode();
    // The store keeps its changed records: nothing pending costs nothing.
    if (Store().ChangeCount() == 0)
        return 0;
    IProvider& provider = providerOf(this, RemoteServer(), ProviderName());

    // The delta in natural order, remembering which record each row is.
    TDataPacket delta;
    for (int i = 0; i < FieldDefs().Count(); ++i) {
        const TFieldDef* def = FieldDefs().Items(i);
        TDataPacketField f;
        f.Name = def->Name();
        f.DataType = def->DataType();
        f.Size = def->Size();
        f.Precision = def->Precision();
        f.Attributes = def->Attributes();
        if (const TField* field = FindField(def->Name()))
            f.ProviderFlags = field->ProviderFlags();
        delta.Fields.append(f);
    }
    // Only the changed records are visited (an apply after each post or
    // delete has one), in natural order.
    const TRecordStore& store = Store();
    std::vector<int> ids = store.ChangedRecords();
    const int columns = store.ColumnCount();
    delta.Rows.reserve(ids.size());
    for (int id : ids) {
        TDataPacketRow row;
        row.Status = store.Status(id);
        const QVariant* values = store.Row(id);
        row.Values.assign(values, values + columns);
        if (const QVariant* original = store.OriginalRow(id))
            row.Original.assign(original, original + columns);
        delta.Rows.push_back(std::move(row));
    }
    const TApplyResult result = provider.ApplyUpdates(CommandText(), Params(), delta, MaxErrors);
    Reconcile(ids, delta, result, MaxErrors);
    return result.ErrorCount;
}

void TClientDataSet::Reconcile(const std::vector<int>& ids, const TDataPacket& delta,
                               const TApplyResult& result, int maxErrors)
{
    TRecordStore& store = Store();
    const int columns = store.ColumnCount();
    std::vector<bool> failed(ids.size(), false);
    for (const TUpdateErrorInfo& e : result.Errors)
        if (e.RecordIndex >= 0 && size_t(e.RecordIndex) < ids.size())
            failed[size_t(e.RecordIndex)] = true;
    // Over the limit the server kept nothing of this apply.
    const bool stopped = maxErrors >= 0 && result.ErrorCount > maxErrors;

    if (!stopped) {
        std::vector<const TAppliedRecord*> applied(ids.size(), nullptr);
        for (const TAppliedRecord& a : result.Applied)
            if (a.RecordIndex >= 0 && size_t(a.RecordIndex) < ids.size())
                applied[size_t(a.RecordIndex)] = &a;
        for (size_t i = 0; i < ids.size(); ++i) {
            if (failed[i])
                continue;
            const int id = ids[i];
            if (!store.Exists(id))
                continue;
            if (applied[i] && int(applied[i]->Values.size()) == columns) {
                QVariant* row = store.MutableRow(id);
                for (int c = 0; c < columns; ++c)
                    row[c] = applied[i]->Values[size_t(c)];
            }
            store.Commit(id);
        }
    }
    // The refused rows are shown to the handler in the view as it now is;
    // without any, the view is rebuilt once, below.
    if (!result.Errors.isEmpty()) {
        std::erase_if(m_log, [&store](const TRecordStore::Snapshot& s) {
            return !store.Exists(s.id) || store.Status(s.id) == usUnmodified;
        });
        Resync();
    }

    bool aborted = false;
    try {
        for (const TUpdateErrorInfo& e : result.Errors) {
            if (aborted)
                break;
            if (e.RecordIndex < 0 || size_t(e.RecordIndex) >= ids.size())
                continue;
            const int id = ids[size_t(e.RecordIndex)];
            if (!store.Exists(id))
                continue;
            TReconcileAction action = raSkip;
            if (OnReconcileError) {
                GotoRecordId(id);
                EReconcileError error(e.Message, e.SQLState);
                error.SetContext(
                    delta.Rows[size_t(e.RecordIndex)].Status == usInserted  ? QStringLiteral("Insert")
                    : delta.Rows[size_t(e.RecordIndex)].Status == usDeleted ? QStringLiteral("Delete")
                                                                            : QStringLiteral("Modify"));
                OnReconcileError(this, error, e.UpdateKind, action);
                if (State() != dsBrowse)
                    Cancel();
            }
            const bool haveCurrent = int(e.CurrentValues.size()) == columns;
            switch (action) {
                case raSkip:
                case raCorrect:
                    break;
                case raAbort:
                    aborted = true;
                    break;
                case raCancel:
                    store.Revert(id);
                    break;
                case raRefresh:
                    store.Revert(id);
                    if (store.Exists(id) && haveCurrent) {
                        QVariant* row = store.MutableRow(id);
                        for (int c = 0; c < columns; ++c)
                            row[c] = e.CurrentValues[size_t(c)];
                        store.Commit(id);
                    }
                    break;
                case raMerge: {
                    if (!haveCurrent || store.Status(id) != usModified)
                        break;
                    // The client's own changes over the row as it is now; that
                    // row becomes the original the next apply locates.
                    const QVariant* original = store.OriginalRow(id);
                    std::vector<QVariant> merged(e.CurrentValues);
                    const QVariant* mine = store.Row(id);
                    for (int c = 0; c < columns; ++c) {
                        const bool changed = original && !(mine[c].isValid() == original[c].isValid() &&
                                                           (!mine[c].isValid() || mine[c] == original[c]));
                        if (changed)
                            merged[size_t(c)] = mine[c];
                    }
                    store.Revert(id);
                    QVariant* row = store.MutableRow(id);
                    for (int c = 0; c < columns; ++c)
                        row[c] = e.CurrentValues[size_t(c)];
                    store.Commit(id);
                    store.Update(id, merged.data());
                    break;
                }
            }
        }
    } catch (...) {
        std::erase_if(m_log, [&store](const TRecordStore::Snapshot& s) {
            return !store.Exists(s.id) || store.Status(s.id) == usUnmodified;
        });
        Resync();
        throw;
    }
    std::erase_if(m_log, [&store](const TRecordStore::Snapshot& s) {
        return !store.Exists(s.id) || store.Status(s.id) == usUnmodified;
    });
    // Without refusals the apply only took records out of the change log
    // (and the deleted ones out of the store); ResyncAfterRemoval builds the
    // view again itself whenever anything else may have changed.
    ResyncAfterRemoval();
}
