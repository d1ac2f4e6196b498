#pragma once
// TDataSource connects a dataset to data-aware controls; TDataLink is what a
// control (or any listener) holds to hear from it; TFieldDataLink binds one
// field.
//
// A data source follows its dataset's State (dsInactive while not Enabled or
// without a dataset) and fires OnStateChange when it changes, OnDataChange
// (with the changed field, or null) when the record, the data or the
// position changes, and OnUpdateData before a post while its links write
// their pending edits. Edit puts the dataset into Edit when AutoEdit is on
// and the dataset is browsing.
//
// Each link hears, while its data source is active: ActiveChanged (the
// dataset opened or closed), EditingChanged (edit or insert began or ended),
// RecordChanged(field) (a field or the whole record changed), DataSetChanged
// (records added, removed, reordered, or a jump), DataSetScrolled(distance),
// LayoutChanged, UpdateData (write pending edits: before a post or when the
// dataset checks browse mode) and CheckBrowseMode. While the dataset's
// controls are disabled links hear nothing; EnableControls sends one
// DataSetChanged (and the state change, if any).
//
// TFieldDataLink calls OnDataChange for changes of its own field (or of the
// whole record) and clears Modified; UpdateData calls OnUpdateData only when
// the control said Modified. Edit puts the dataset into edit through the
// data source's AutoEdit and answers whether the link is now editing;
// CanModify is false for a read-only link or field.

#include "platform/core/Component.h"
#include "platform/db/DB.h"

#include <functional>

class TDataLink;

class TFieldDataLink;

using TDataChangeEvent = std::function<void(TComponent* Sender, TField* Field)>;
using TLinkNotifyEvent = std::function<void(TFieldDataLink* Sender)>;

class TDataSource : public TComponent {
    Q_OBJECT
    Q_PROPERTY(TDataSet* DataSet READ DataSet WRITE SetDataSet)
public:
    explicit TDataSource(TComponent* AOwner = nullptr);
    ~TDataSource() override;

    TDataSet* DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet* dataSet);
    TDataSetState State() const { return m_state; }
    bool AutoEdit() const { return m_autoEdit; }
    void SetAutoEdit(bool autoEdit) { m_autoEdit = autoEdit; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    // Edit the dataset when AutoEdit is on and it is browsing.
    void Edit();
    bool IsLinkedTo(const TDataSet* dataSet) const { return m_dataSet == dataSet; }
    const QList<TDataLink*>& DataLinks() const { return m_links; }

    TNotifyEvent OnStateChange;
    TDataChangeEvent OnDataChange;
    TNotifyEvent OnUpdateData;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TDataSet;
    friend class TDataLink;
    void DataEvent(TDataEvent event, std::intptr_t info);
    void UpdateState();
    void NotifyLinks(TDataEvent event, std::intptr_t info);

    TDataSet* m_dataSet = nullptr;
    TDataSetState m_state = dsInactive;
    bool m_autoEdit = true;
    bool m_enabled = true;
    QList<TDataLink*> m_links;
};

class TDataLink {
public:
    TDataLink();
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource* dataSource);
    TDataSet* DataSet() const;
    bool Active() const { return m_active; }
    bool Editing() const { return m_editing; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    // Puts the dataset into edit (AutoEdit) unless read-only; true when the
    // link is editing afterwards.
    bool Edit();
    // Asks the link to write its pending edit now (UpdateData).
    void UpdateRecord();
    // 1-based current record of the dataset, 0 when none.
    int ActiveRecord() const;
    int RecordCount() const;

protected:
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int distance)
    {
        (void)distance;
        DataSetChanged();
    }
    virtual void EditingChanged() {}
    virtual void FocusControl(TField* field) { (void)field; }
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField* field) { (void)field; }
    virtual void UpdateData() {}

private:
    friend class TDataSource;
    void DataEvent(TDataEvent event, std::intptr_t info);
    void UpdateState();
    void SetActive(bool active);
    void SetEditing(bool editing);

    TDataSource* m_dataSource = nullptr;
    bool m_active = false;
    bool m_editing = false;
    bool m_readOnly = false;
    bool m_updating = false;
};

class TFieldDataLink : public TDataLink {
public:
    TFieldDataLink() = default;

    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString& name);
    TField* Field() const { return m_field; }
    // Not read-only, and the field can be modified.
    bool CanModify() const;
    bool Editing() const { return m_editing; }
    bool Edit();
    // The control's value differs from the field's: UpdateData will write it.
    void Modified() { m_modified = true; }
    bool IsModified() const { return m_modified; }
    // Shows the field's value again, dropping the control's pending edit.
    void Reset() { RecordChanged(nullptr); }
    // The control that shows the field (for FocusControl).
    QObject* Control() const { return m_control; }
    void SetControl(QObject* control) { m_control = control; }

    TLinkNotifyEvent OnDataChange;
    TLinkNotifyEvent OnEditingChange;
    TLinkNotifyEvent OnUpdateData;
    TLinkNotifyEvent OnActiveChange;
    std::function<void(TField* field)> OnFocusControl;

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void FocusControl(TField* field) override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;

private:
    void UpdateField();
    void SetLinkEditing(bool editing);

    QString m_fieldName;
    TField* m_field = nullptr;
    bool m_editing = false;
    bool m_modified = false;
    QObject* m_control = nullptr;
};
