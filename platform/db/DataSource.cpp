/*
 * Carries events from a dataset through its data source to links, and from a field link to the
 * control's handlers. Events enter at TDataSource::DataEvent, go to each link and become virtual
 * calls there. State takes its own route: UpdateState on each level recomputes a cached value from
 * the level above and reports only a difference. An inactive source or link drops everything but
 * deUpdateState, so data events pass only after the state has been updated.
 */
#include "platform/db/DataSource.h"

// ---------------------------------------------------------------------------
// TDataSource

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource()
{
    // Loops over a copy because SetDataSource removes the link from m_links. Links are not owned
    // here and live on without a source.
    for (TDataLink* link : QList<TDataLink*>(m_links))
        link->SetDataSource(nullptr);
    if (m_dataSet)
        m_dataSet->DetachDataSource(this);
}

void TDataSource::SetDataSet(TDataSet* dataSet)
{
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet) {
        m_dataSet->DetachDataSource(this);
        m_dataSet->RemoveFreeNotification(this);
    }
    m_dataSet = dataSet;
    if (m_dataSet) {
        m_dataSet->AttachDataSource(this);
        m_dataSet->FreeNotification(this);
    }
    UpdateState();
}

void TDataSource::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == m_dataSet) {
        m_dataSet->DetachDataSource(this);
        // Cleared before UpdateState so the state becomes dsInactive without asking the dataset
        // that is going away.
        m_dataSet = nullptr;
        UpdateState();
    }
}

void TDataSource::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    UpdateState();
}

void TDataSource::Edit()
{
    // Tests the cached state, which is dsInactive for a disabled source, so such a source never
    // starts an edit.
    if (m_autoEdit && m_state == dsBrowse && m_dataSet)
        m_dataSet->Edit();
}

void TDataSource::UpdateState()
{
    const TDataSetState state = (m_enabled && m_dataSet) ? m_dataSet->State() : dsInactive;
    if (state == m_state)
        return;
    const TDataSetState previous = m_state;
    // Stored before the links are told, because each link reads State() back in its own
    // UpdateState.
    m_state = state;
    NotifyLinks(deUpdateState, 0);
    if (OnStateChange)
        OnStateChange(this);
    // Becoming active also counts as new data, reported with a null field for the whole record;
    // closing reports only the state change.
    if (previous == dsInactive && OnDataChange)
        OnDataChange(this, nullptr);
}

void TDataSource::NotifyLinks(TDataEvent event, std::intptr_t info)
{
    // A handler may detach or destroy links while this runs. The copy keeps the loop valid, and
    // the contains check skips links that have left the list, which a link's destructor also does.
    for (TDataLink* link : QList<TDataLink*>(m_links))
        if (m_links.contains(link))
            link->DataEvent(event, info);
}

void TDataSource::DataEvent(TDataEvent event, std::intptr_t info)
{
    // Handled ahead of the inactive check, otherwise a closed source could never become active
    // again.
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (m_state == dsInactive)
        return;
    // Links go first, so on deUpdateRecord they have written their pending edits by the time
    // OnUpdateData runs.
    NotifyLinks(event, info);
    switch (event) {
        case deFieldChange:
        case deRecordChange:
        case deDataSetChange:
        case deDataSetScroll:
        case deLayoutChange:
            if (OnDataChange)
                OnDataChange(this, event == deFieldChange ? reinterpret_cast<TField*>(info) : nullptr);
            break;
        case deUpdateRecord:
            if (OnUpdateData)
                OnUpdateData(this);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------
// TDataLink

TDataLink::TDataLink() = default;

TDataLink::~TDataLink()
{
    // Leaves the list directly instead of calling SetDataSource, since the derived part is already
    // gone and its overrides could not be reached.
    if (m_dataSource)
        m_dataSource->m_links.removeAll(this);
}

void TDataLink::SetDataSource(TDataSource* dataSource)
{
    if (dataSource == m_dataSource)
        return;
    if (m_dataSource)
        m_dataSource->m_links.removeAll(this);
    m_dataSource = dataSource;
    if (m_dataSource)
        m_dataSource->m_links.append(this);
    UpdateState();
}

TDataSet* TDataLink::DataSet() const
{
    return m_dataSource ? m_dataSource->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool readOnly)
{
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    UpdateState();
}

bool TDataLink::Edit()
{
    if (!m_readOnly && m_dataSource)
        m_dataSource->Edit();
    // m_editing changes only through UpdateState, so this stays false when AutoEdit is off and the
    // dataset is still browsing.
    return m_editing;
}

void TDataLink::UpdateRecord()
{
    // While set, DataEvent suppresses RecordChanged, so a field written by UpdateData does not
    // reload the control halfway. It is cleared on an exception too, or the link would stay deaf
    // to record changes.
    m_updating = true;
    try {
        UpdateData();
    } catch (...) {
        m_updating = false;
        throw;
    }
    m_updating = false;
}

int TDataLink::ActiveRecord() const
{
    TDataSet* ds = DataSet();
    return ds && ds->Active() ? ds->RecNo() : 0;
}

int TDataLink::RecordCount() const
{
    TDataSet* ds = DataSet();
    return ds && ds->Active() ? ds->RecordCount() : 0;
}

void TDataLink::SetActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    ActiveChanged();
}

void TDataLink::SetEditing(bool editing)
{
    if (editing == m_editing)
        return;
    m_editing = editing;
    EditingChanged();
}

void TDataLink::UpdateState()
{
    const TDataSetState state = m_dataSource ? m_dataSource->State() : dsInactive;
    // Active comes first because the editing test reads m_active; on closing, ActiveChanged
    // therefore fires before EditingChanged.
    SetActive(state != dsInactive);
    SetEditing(m_active && !m_readOnly && (state == dsEdit || state == dsInsert || state == dsSetKey));
}

void TDataLink::DataEvent(TDataEvent event, std::intptr_t info)
{
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!m_active)
        return;
    switch (event) {
        case deFieldChange:
        case deRecordChange:
            if (!m_updating)
                RecordChanged(reinterpret_cast<TField*>(info));
            break;
        case deDataSetChange:
            DataSetChanged();
            break;
        case deDataSetScroll:
            DataSetScrolled(int(info));
            break;
        case deLayoutChange:
            LayoutChanged();
            break;
        case deUpdateRecord:
            UpdateRecord();
            break;
        case deCheckBrowseMode:
            CheckBrowseMode();
            break;
        case deFocusControl:
            FocusControl(reinterpret_cast<TField*>(info));
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------
// TFieldDataLink

void TFieldDataLink::SetFieldName(const QString& name)
{
    if (name == m_fieldName)
        return;
    m_fieldName = name;
    UpdateField();
}

bool TFieldDataLink::CanModify() const
{
    return !ReadOnly() && m_field && m_field->CanModify();
}

// Hides the non-virtual base Edit and returns this class's own m_editing, which also requires a
// modifiable field.
bool TFieldDataLink::Edit()
{
    if (CanModify())
        TDataLink::Edit();
    return m_editing;
}

void TFieldDataLink::UpdateField()
{
    TField* field = nullptr;
    if (Active() && !m_fieldName.isEmpty())
        field = DataSet()->FieldByName(m_fieldName);
    if (field != m_field) {
        m_field = field;
        // CanModify depends on the field, so a new binding can change the editing flag even when
        // the dataset's state has not changed.
        EditingChanged();
    }
    // Sent even when the field is the same, so the control reloads its value and any pending edit
    // is dropped.
    RecordChanged(nullptr);
}

void TFieldDataLink::SetLinkEditing(bool editing)
{
    if (editing == m_editing)
        return;
    m_editing = editing;
    // Cleared on entering as well as leaving edit, so each editing session starts without a
    // pending change.
    m_modified = false;
    if (OnEditingChange)
        OnEditingChange(this);
}

void TFieldDataLink::ActiveChanged()
{
    // The field is bound before OnActiveChange, so the handler can already use Field().
    UpdateField();
    if (OnActiveChange)
        OnActiveChange(this);
}

void TFieldDataLink::EditingChanged()
{
    // The qualified call reads the dataset-level flag; plain Editing() would return the very flag
    // being computed.
    SetLinkEditing(TDataLink::Editing() && CanModify());
}

void TFieldDataLink::FocusControl(TField* field)
{
    if (field && field == m_field && OnFocusControl)
        OnFocusControl(field);
}

void TFieldDataLink::LayoutChanged()
{
    UpdateField();
}

void TFieldDataLink::RecordChanged(TField* field)
{
    if (field == nullptr || field == m_field) {
        if (OnDataChange)
            OnDataChange(this);
        // Cleared after the handler, so a Modified call made while the control is being filled
        // does not count as an edit.
        m_modified = false;
    }
}

void TFieldDataLink::UpdateData()
{
    if (m_modified) {
        if (m_field && OnUpdateData)
            OnUpdateData(this);
        // Reached only if OnUpdateData returns normally; when it throws, the edit stays marked as
        // pending.
        m_modified = false;
    }
}
