/*
 * Chains an audit writer in front of a dataset's edit, post and delete events. SetDataSet hooks
 * the three events and builds a matching writing dataset, whose kind steers the later checks and
 * casts. The edit event takes a snapshot of field texts, and the post event compares the record
 * with it; post and delete both run the checks, build the text, pick up the employee number and
 * hand over to CreateLog. Checks must come first, because they set the connection, table name and
 * machine data that WriteRow uses. Exceptions are left to escape, which stops the user's
 * operation.
 */
#include "data/ZDatasetLog.h"

#include "data/USClientDataSet.h"
#include "data/USQuery.h"
#include "platform/appserver/AppServer.h"
#include "platform/appserver/MConnect.h"
#include "platform/core/HostInfo.h"
#include "platform/core/Variants.h"
#include "platform/db/DBClient.h"
#include "platform/ui/ExtCtrls.h"

#include <QRegularExpression>

namespace {

// The condition is false for every row, so opening fetches no log records and gives only the
// columns needed to append one.
const QString kLogSQL = QStringLiteral("SELECT * FROM GN_LOGBO WHERE 1 = 0");
const QString kNotUpdatable =
    QStringLiteral("La consulta para las pistas de Auditoría debe ser modificable y de una sola tabla");

// The handler the logger puts on a dataset. Being a type of its own, it can
// be told apart from any other handler, so that installing the logger twice
// never saves the logger's own handler as "the previous one".
struct LogHook {
    // Tells the single functor type which of the logger's three callbacks to run.
    enum Event { Edit, Post, Delete };
    TZDatasetLog* Log;
    Event What;
    void operator()(TDataSet* dataSet) const
    {
        switch (What) {
            case Edit:
                Log->BeforeEditCallBack(dataSet);
                break;
            case Post:
                Log->BeforePostCallBack(dataSet);
                break;
            case Delete:
                Log->BeforeDeleteCallBack(dataSet);
                break;
        }
    }
};

// target returns null when the event is empty or holds another callable type. Comparing Log as
// well means a hook belonging to a different logger counts as a foreign handler, so it is saved
// and called like any other.
bool IsHookOf(const TDataSetNotifyEvent& event, const TZDatasetLog* log)
{
    const LogHook* hook = event.target<LogHook>();
    return hook && hook->Log == log;
}

void Install(TDataSetNotifyEvent& event, TDataSetNotifyEvent& saved, TZDatasetLog* log, LogHook::Event what)
{
    if (IsHookOf(event, log))
        return;  // already ours: what we saved the first time stays saved
    saved = event;
    event = LogHook{log, what};
}

// Clearing the saved handler even when the event is left alone keeps a later Install from finding
// a stale one.
void Restore(TDataSetNotifyEvent& event, TDataSetNotifyEvent& saved, const TZDatasetLog* log)
{
    // A handler someone put over ours since is theirs to keep.
    if (IsHookOf(event, log))
        event = saved;
    saved = nullptr;
}

// Calculated and lookup fields are derived from other data, so they are kept out of the record
// texts.
bool IsDataField(const TField* field)
{
    return field->FieldKind() != fkCalculated && field->FieldKind() != fkLookup;
}

}  // namespace

TZDatasetLog::TZDatasetLog(TComponent* AOwner)
    : TComponent(AOwner), m_beforeEdit(std::make_unique<TStringList>())
{
    m_timer = new TTimer(this);
    m_timer->OnTimer = [this](TComponent* Sender) { TimerOnTimer(Sender); };
    m_enabled = true;
    SetCloseTime(60000);
}

TZDatasetLog::~TZDatasetLog()
{
    Unhook();
}

// Does nothing without a dataset, so it can be called repeatedly. The handlers go back before the
// pointer is cleared, since Restore needs the dataset's events.
void TZDatasetLog::Unhook()
{
    if (!m_dataSet)
        return;
    Restore(m_dataSet->BeforeDelete, m_savedBeforeDelete, this);
    Restore(m_dataSet->BeforeEdit, m_savedBeforeEdit, this);
    Restore(m_dataSet->BeforePost, m_savedBeforePost, this);
    m_dataSet->RemoveFreeNotification(this);
    m_dataSet = nullptr;
}

void TZDatasetLog::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    // The dataset is going away, so its events are not touched; only the pointer and the saved
    // handlers are dropped. With m_dataSet null, a later Unhook returns at once.
    if (operation == opRemove && component == m_dataSet) {
        m_dataSet = nullptr;
        m_savedBeforeDelete = nullptr;
        m_savedBeforeEdit = nullptr;
        m_savedBeforePost = nullptr;
    }
    if (operation == opRemove && component == m_logDataSet)
        m_logDataSet = nullptr;
}

void TZDatasetLog::SetDataSet(TDataSet* dataSet)
{
    // Hooking comes first because it deletes the former writing dataset and resets the kind. What
    // follows then starts clean, and a null dataset ends up merely unhooked.
    HookDataSet(dataSet);
    if (!dataSet)
        return;

    // SClientDataSet is tested before TClientDataSet because it is also one, and the general test
    // would catch it first. A dataset of none of the three types keeps Kind::None, and
    // VerifyDatabase then raises on its first logged post or delete.
    if (dynamic_cast<SClientDataSet*>(dataSet)) {
        auto* log = new SClientDataSet(this);
        log->SetCommandText(kLogSQL);
        log->SetAutoApply(true);
        m_logDataSet = log;
        m_kind = Kind::SClient;
    } else if (dynamic_cast<TClientDataSet*>(dataSet)) {
        auto* log = new TClientDataSet(this);
        log->SetCommandText(kLogSQL);
        m_logDataSet = log;
        m_kind = Kind::Client;
    } else if (dynamic_cast<SQuery*>(dataSet)) {
        auto* log = new SQuery(this);
        log->SQL()->SetText(kLogSQL);
        m_logDataSet = log;
        m_kind = Kind::Query;
    }
    if (auto* log = dynamic_cast<TClientDataSet*>(m_logDataSet)) {
        // The audit row is invisible to the user, who could not correct it in
        // the reconcile dialog: a refused row is noted and fails the operation.
        log->OnReconcileError = [this](TClientDataSet*, EReconcileError& E, TUpdateKind,
                                       TReconcileAction& Action) {
            // The refusal is only noted here; WriteRow raises it after ApplyUpdates returns.
            m_refused = true;
            m_refusedText = E.Message();
            Action = raCancel;
        };
    }
}

void TZDatasetLog::HookDataSet(TDataSet* dataSet)
{
    // Setting the same dataset again skips this block, so the table name, key fields and snapshot
    // survive, while the writing dataset below is still replaced.
    if (dataSet != m_dataSet) {
        Unhook();
        // What was derived from the previous dataset does not hold for this one.
        m_tableName.clear();
        m_keyFields.clear();
        m_keyFieldsDetermined = false;
        m_beforeEdit->Clear();
    }
    m_dataSet = dataSet;
    if (m_logDataSet) {
        TDataSet* old = m_logDataSet;
        // The member is cleared before the delete, so the removal notice and anything else run
        // meanwhile never see a half-destroyed dataset.
        m_logDataSet = nullptr;
        delete old;
    }
    m_kind = Kind::None;
    if (!dataSet)
        return;
    dataSet->FreeNotification(this);
    Install(dataSet->BeforeDelete, m_savedBeforeDelete, this, LogHook::Delete);
    Install(dataSet->BeforeEdit, m_savedBeforeEdit, this, LogHook::Edit);
    Install(dataSet->BeforePost, m_savedBeforePost, this, LogHook::Post);
}

void TZDatasetLog::BeforeEditCallBack(TDataSet* DataSet)
{
    if (m_savedBeforeEdit)
        m_savedBeforeEdit(DataSet);
    // A snapshot of an earlier edit must never stand for this one.
    m_beforeEdit->Clear();
    if (!m_enabled || !m_dataSet)
        return;
    // Every field is stored, calculated ones included, because EditRecordText finds the old text
    // by field position. Skipping one here would shift all that follow.
    for (TField* field : m_dataSet->Fields().List())
        m_beforeEdit->Add(field->AsString());
}

void TZDatasetLog::BeforePostCallBack(TDataSet* DataSet)
{
    if (m_savedBeforePost)
        m_savedBeforePost(DataSet);
    // Inserts also pass through this event, with a state other than dsEdit, and leave here
    // unlogged.
    if (!m_enabled || !m_dataSet || m_dataSet->State() != dsEdit)
        return;
    VerifyDatabase();
    VerifyTableName();
    VerifyUserName();
    if (KeysInRecordText())
        VerifyFieldsPrimaryKey();
    VerifyDatMachine();
    // The text is built after the key fields are determined, since FieldIsPrimaryKey reads them.
    const QString text = EditRecordText(KeysInRecordText());
    TakeEmployee();
    CreateLog("E", text);
    SetLastTimePosted(Now());
}

QString TZDatasetLog::EditRecordText(bool withKeys) const
{
    QString text;
    const auto& fields = m_dataSet->Fields().List();
    for (int i = 0; i < int(fields.size()); ++i) {
        const TField* field = fields[size_t(i)];
        if (!IsDataField(field))
            continue;
        // An edit that began while the logger was off has no snapshot: its
        // earlier texts read empty.
        const QString before = i < m_beforeEdit->Count() ? m_beforeEdit->Strings(i) : QString();
        const QString now = field->AsString();
        const bool key =
            withKeys && (FieldIsPrimaryKey(field->FieldName()) || field->ProviderFlags().Contains(pfInKey));
        // For example, a field labelled Sueldo going from 100 to 120 adds "Sueldo: Anterior = 100,
        // Actual = 120". If it stayed at 100 it would be left out, unless it is a key field or
        // listed for reporting.
        if (now != before || key || FieldHasToBeReportOnEdit(field->FieldName()))
            text += field->DisplayName() + ": Anterior = " + before + ", Actual = " + now + "\r\n";
    }
    return text;
}

QString TZDatasetLog::DeleteRecordText() const
{
    QString text;
    for (const TField* field : m_dataSet->Fields().List())
        if (IsDataField(field))
            text += field->DisplayName() + " = " + field->AsString() + "\r\n";
    return text;
}

void TZDatasetLog::BeforeDeleteCallBack(TDataSet* DataSet)
{
    if (m_savedBeforeDelete)
        m_savedBeforeDelete(DataSet);
    if (!m_enabled || !m_dataSet)
        return;
    VerifyDatabase();
    VerifyTableName();
    VerifyUserName();
    VerifyDatMachine();
    const QString text = DeleteRecordText();
    TakeEmployee();
    CreateLog("D", text);
    SetLastTimePosted(Now());
}

void TZDatasetLog::TakeEmployee()
{
    // Reset first, so a dataset without COD_EMPL logs 0 rather than the number from an earlier
    // record. A null value also gives 0.
    m_employee = 0;
    for (const TField* field : m_dataSet->Fields().List())
        if (field->FieldName().toUpper() == "COD_EMPL")
            m_employee = field->IsNull() ? 0.0 : field->AsFloat();
}

void TZDatasetLog::VerifyDatabase()
{
    if (!m_dataSet)
        throw Exception("El componente TZDatasetLog no tiene asignado el conjunto de datos");
    // The static casts hold because m_kind was set from the dataset's real type in SetDataSet.
    // Server or connection is copied again before each row, so a change made on the logged dataset
    // is followed.
    switch (m_kind) {
        case Kind::SClient:
        case Kind::Client: {
            auto* log = static_cast<TClientDataSet*>(m_logDataSet);
            log->SetProviderName("DtsPTemporal");
            log->SetRemoteServer(static_cast<TClientDataSet*>(m_dataSet)->RemoteServer());
            break;
        }
        case Kind::Query:
            static_cast<SQuery*>(m_logDataSet)->SetConnection(static_cast<SQuery*>(m_dataSet)->Connection());
            break;
        case Kind::None:
            throw Exception("El componente " + m_dataSet->ClassName() + " no tiene programación");
    }
}

void TZDatasetLog::VerifyTableName()
{
    // Once a name is known the checks below are not repeated; HookDataSet clears it when the
    // dataset changes.
    if (!m_tableName.isEmpty())
        return;
    switch (m_kind) {
        case Kind::SClient: {
            auto* cds = static_cast<SClientDataSet*>(m_dataSet);
            if (cds->ReadOnly())
                throw Exception(kNotUpdatable);
            if (cds->SMainTable().trimmed().isEmpty())
                throw Exception("La consulta no tiene asignada la tabla principal");
            m_tableName = cds->SMainTable().trimmed();
            break;
        }
        case Kind::Client: {
            auto* cds = static_cast<TClientDataSet*>(m_dataSet);
            if (cds->ReadOnly())
                throw Exception(kNotUpdatable);
            const QString name = TableNameFromSQL(cds->CommandText());
            if (name.isEmpty())
                throw Exception("La consulta no tiene asignada la tabla principal");
            m_tableName = name;
            break;
        }
        case Kind::Query: {
            auto* qry = static_cast<SQuery*>(m_dataSet);
            if (qry->UpdateOptions().ReadOnly || !qry->UpdateOptions().RequestLive)
                throw Exception(kNotUpdatable);
            if (qry->SMainTable().trimmed().isEmpty())
                throw Exception("ZDataSetLog: La consulta no tiene asignada la tabla principal");
            m_tableName = qry->SMainTable().trimmed();
            break;
        }
        case Kind::None:
            break;
    }
}

QString TZDatasetLog::TableNameFromSQL(const QString& sql)
{
    // "select * from NM_CONTR c" gives NM_CONTR, in the case it was written. In "from (select a
    // from T1)" the parenthesis cannot match an identifier, so the search goes on and gives T1.
    static const QRegularExpression from(QStringLiteral("\\bFROM\\s+([A-Za-z_][A-Za-z0-9_$#]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = from.match(sql);
    return match.hasMatch() ? match.captured(1) : QString();
}

void TZDatasetLog::VerifyUserName()
{
    if (m_usuario.isEmpty())
        throw Exception("No se ha asignado el campo usuario para las pistas de Auditoria");
}

void TZDatasetLog::VerifyFieldsPrimaryKey()
{
    if (m_keyFieldsDetermined)
        return;
    TIndexDefs& defs = m_dataSet->IndexDefs();
    for (int i = 0; i < defs.Count(); ++i) {
        const TIndexDef* def = defs.Items(i);
        // The first index that is primary or unique wins, in index order. With no such index the
        // key list stays empty and only fields flagged pfInKey count as keys.
        if (def->Options().Contains(ixPrimary) || def->Options().Contains(ixUnique)) {
            m_keyFields = def->Fields().toUpper();
            break;
        }
    }
    // A separate flag, because an empty key list is also a valid result and must not trigger the
    // search again.
    m_keyFieldsDetermined = true;
}

void TZDatasetLog::VerifyDatMachine()
{
    m_computerName = ComputerName();
    m_ipAddress = LocalIPAddress().trimmed();
}

bool TZDatasetLog::FieldIsPrimaryKey(const QString& fieldName) const
{
    return m_keyFields.contains(fieldName.toUpper());
}

bool TZDatasetLog::FieldHasToBeReportOnEdit(const QString& fieldName) const
{
    return m_fieldsToReportOnEdit.toUpper().contains(fieldName.toUpper());
}

void TZDatasetLog::CreateLog(const QString& operation, const QString& recordText)
{
    if (m_kind == Kind::None || !m_logDataSet)
        return;
    try {
        // An EAbort passes through unchanged, so it stays a silent abort. Its handler must precede
        // the Exception one, which would otherwise catch it and turn it into a visible error.
        WriteRow(operation, recordText);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        if (m_logDataSet->State() == dsInsert || m_logDataSet->State() == dsEdit)
            m_logDataSet->Cancel();
        // Nothing of a failed row may wait in the change log to go out with
        // the next one.
        if (auto* log = dynamic_cast<TClientDataSet*>(m_logDataSet); log && log->Active())
            log->CancelUpdates();
        throw Exception("No se pudo grabar la pista de Auditoría de la tabla [" + m_tableName +
                        "]: " + e.Message());
    }
}

void TZDatasetLog::WriteRow(const QString& operation, const QString& recordText)
{
    // Cleared for each row; a refusal left over from an earlier one would fail this one too.
    m_refused = false;
    m_refusedText.clear();
    m_logDataSet->Close();
    m_logDataSet->Open();
    m_logDataSet->Append();
    TFields& f = m_logDataSet->Fields();
    // Columns are filled by position, so the column order of GN_LOGBO is part of the contract:
    // operation, user, time, table, text, address, computer, employee.
    f[0]->SetAsString(operation);
    f[1]->SetAsString(m_usuario);
    if (m_kind == Kind::Query) {
        f[2]->SetAsDateTime(Now());
    } else {
        TCustomRemoteServer* server = static_cast<TClientDataSet*>(m_dataSet)->RemoteServer();
        if (!server)
            throw Exception("El conjunto de datos no tiene servidor de aplicaciones");
        f[2]->SetAsDateTime(VarToDateTime(server->GetServer()->Call("BuscarFechaServidor")));
    }
    f[3]->SetAsString(m_tableName);
    f[4]->SetAsString(recordText);
    f[5]->SetAsString(m_ipAddress);
    f[6]->SetAsString(m_computerName);
    f[7]->SetAsFloat(m_employee);
    m_logDataSet->Post();
    if (m_kind == Kind::Query)
        return;
    auto* log = static_cast<TClientDataSet*>(m_logDataSet);
    // Nothing is pending if the post has already sent the row. The argument -1 sets no error
    // limit, so a refusal does not show up as an exception here but through OnReconcileError and
    // m_refused.
    if (log->ChangeCount() > 0)
        log->ApplyUpdates(-1);
    if (m_refused)
        throw Exception("el servidor rechazó el registro: " + m_refusedText);
    // A change still pending without a noted refusal means the row was not delivered, and that
    // also has to stop the user's operation.
    if (log->ChangeCount() > 0)
        throw Exception("el servidor no recibió el registro");
}

void TZDatasetLog::SetCloseTime(int milliseconds)
{
    m_closeTime = milliseconds;
    m_timer->SetInterval(milliseconds);
}

void TZDatasetLog::SetLastTimePosted(TDateTime value)
{
    m_lastTimePosted = value;
    // A running timer is left alone, so frequent posts do not restart its interval.
    if (!m_timer->Enabled())
        m_timer->SetEnabled(true);
}

void TZDatasetLog::TimerOnTimer(TComponent*)
{
    // TDateTime counts days, so milliseconds are divided by 86400000; 60000 becomes about 0.00069.
    // The divisor is a double because integer division would give 0. With a 60-second interval, a
    // row written 10 seconds after a tick is 50 seconds old at the next, which keeps the timer on,
    // and 110 at the one after, which stops it.
    if (Now() - m_lastTimePosted > m_closeTime / 86400000.0)
        m_timer->SetEnabled(false);
}
