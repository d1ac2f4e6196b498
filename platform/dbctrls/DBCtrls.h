#pragma once
// Data-aware controls bound to one field through a field data link:
// DataSource and DataField are published, Field() is the bound field (null
// while the data source, its dataset or the field is missing).
//
// TDBEdit shows the field's DisplayText while browsing and its Text while the
// dataset edits. Typing puts the dataset into edit through the data source's
// AutoEdit (a read-only edit, a read-only field or a dataset that cannot
// edit drops the key and shows the value again) and marks the link
// modified; the field gets the text when the control is left or when the
// dataset asks its links before a post. Escape shows the field's value again.
// A write that fails on leaving selects the text, keeps the focus and goes
// to the application's exception handler.
//
// TDBText is a label showing the field's DisplayText.
//
// TDBRadioGroup is a radio group whose item i stands for Values[i] (the
// item's caption when Values has no entry i): it checks the item whose value
// equals the field's text (trimmed; none when no value matches or there is
// no field) and follows every record change. ChooseItem(i), as a click on
// the item, puts the dataset into edit through the data source's AutoEdit
// and writes the item's value into the field; a group that is disabled or
// read-only, or a dataset that cannot edit, keeps the field as it was.
//
// TDBCheckBox is a check box that is ticked when the field's text (trimmed)
// equals ValueChecked ("S" unless set) and unticked otherwise (grayed instead,
// with AllowGrayed, when the field holds neither value or is null). A click
// puts the dataset into edit through the data source's AutoEdit and writes
// ValueChecked or ValueUnchecked into the field at once, then fires OnClick;
// a read-only box or a dataset that cannot edit shows the field again and
// fires nothing. Showing the field never fires OnClick.
//
// TDBMemo is a memo on a text or memo field: it shows the field's text and
// follows every record change; typing puts the dataset into edit (through
// AutoEdit) and the field gets the text when the memo is left or when the
// dataset asks its links before a post. A memo that cannot edit keeps the
// field's text.
//
// Freeing the data source clears DataSource.

#include <memory>
#include <utility>

#include "platform/db/DataSource.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/StdControls.h"

class QLabel;
class QLineEdit;

// Binds link to source, moving self's free notification from the old source.
void BindDBControlDataSource(TComponent* self, TFieldDataLink& link, TDataSource* source);

// What every control of this unit shares: the field data link with the
// published DataSource and DataField, a new source or field shown at once,
// the link cleared when the source is freed, and the link unbound and its
// events cleared when the control goes. Base is the control's widget class.
template <class Base>
class TDBFieldControl : public Base {
public:
    TDataSource* DataSource() const { return m_link->DataSource(); }
    void SetDataSource(TDataSource* source)
    {
        BindDBControlDataSource(this, *m_link, source);
        ShowField();
    }
    QString DataField() const { return m_link->FieldName(); }
    void SetDataField(const QString& name)
    {
        m_link->SetFieldName(name);
        ShowField();
    }
    TField* Field() const { return m_link->Field(); }

protected:
    // The link shows the field again on every record and state change.
    template <class... Args>
    explicit TDBFieldControl(Args&&... args)
        : Base(std::forward<Args>(args)...), m_link(std::make_unique<TFieldDataLink>())
    {
        m_link->SetControl(this);
        m_link->OnDataChange = [this](TFieldDataLink*) { ShowField(); };
        m_link->OnActiveChange = [this](TFieldDataLink*) { ShowField(); };
    }
    ~TDBFieldControl() override
    {
        m_link->OnDataChange = nullptr;
        m_link->OnEditingChange = nullptr;
        m_link->OnActiveChange = nullptr;
        m_link->OnUpdateData = nullptr;
        m_link->OnFocusControl = nullptr;
        BindDBControlDataSource(this, *m_link, nullptr);
    }

    // Shows the field's value (or none) in the control.
    virtual void ShowField() = 0;

    void Notification(TComponent* component, TOperation operation) override
    {
        Base::Notification(component, operation);
        if (operation == opRemove && m_link && component && component == m_link->DataSource()) {
            m_link->SetDataSource(nullptr);
            ShowField();
        }
    }

    std::unique_ptr<TFieldDataLink> m_link;
};

class TDBEdit : public TDBFieldControl<TWinControl> {
    Q_OBJECT
    Q_PROPERTY(TDataSource* DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
public:
    explicit TDBEdit(TComponent* AOwner);
    ~TDBEdit() override;

    bool ReadOnly() const;
    void SetReadOnly(bool readOnly);
    QString Text() const;
    // Sets the edit's text as typing would (the link is marked modified when
    // the dataset can be edited).
    void SetText(const QString& text);
    // 0: no limit of its own (a text field's size applies).
    int MaxLength() const;
    void SetMaxLength(int length);
    TFont* Font() const { return m_font.get(); }
    TFieldDataLink* DataLink() const { return m_link.get(); }
    QLineEdit* Edit() const;

    // Writes a pending edit into the field, as leaving the control does.
    void UpdateRecord();
    void Reset() { m_link->Reset(); }

    TNotifyEvent OnChange;
    TNotifyEvent OnExit;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowField() override;
    void Typed();
    void Leave();

    std::unique_ptr<TFont> m_font;
    bool m_showing = false;
    int m_maxLength = 0;
};

class TDBText : public TDBFieldControl<TControl> {
    Q_OBJECT
    Q_PROPERTY(TDataSource* DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
public:
    explicit TDBText(TComponent* AOwner);
    ~TDBText() override;

    // What the label shows.
    QString Caption() const;
    TFont* Font() const { return m_font.get(); }
    QLabel* Label() const;

private:
    void ShowField() override;

    std::unique_ptr<TFont> m_font;
};

class TDBRadioGroup : public TDBFieldControl<TRadioGroup> {
    Q_OBJECT
    Q_PROPERTY(TDataSource* DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
public:
    explicit TDBRadioGroup(TComponent* AOwner);
    ~TDBRadioGroup() override;

    QStringList Values() const { return m_values; }
    void SetValues(const QStringList& values);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // The value item i stands for.
    QString ItemValue(int index) const;
    // The value of the checked item; empty when none is checked.
    QString Value() const;
    // Chooses item index as a click does; false when the field kept its value.
    bool ChooseItem(int index);

private:
    void ShowField() override;

    QStringList m_values;
    bool m_readOnly = false;
};

class TDBCheckBox : public TDBFieldControl<TCheckBox> {
    Q_OBJECT
    Q_PROPERTY(TDataSource* DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(QString ValueChecked READ ValueChecked WRITE SetValueChecked)
    Q_PROPERTY(QString ValueUnchecked READ ValueUnchecked WRITE SetValueUnchecked)
public:
    explicit TDBCheckBox(TComponent* AOwner);
    ~TDBCheckBox() override;

    QString ValueChecked() const { return m_valueChecked; }
    void SetValueChecked(const QString& value);
    QString ValueUnchecked() const { return m_valueUnchecked; }
    void SetValueUnchecked(const QString& value);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // Toggles the box as a user's click does.
    void Toggle();

    void Click() override;

private:
    void ShowField() override;

    QString m_valueChecked = QStringLiteral("S");
    QString m_valueUnchecked = QStringLiteral("N");
    bool m_readOnly = false;
    bool m_showing = false;
};

class TDBMemo : public TDBFieldControl<TMemo> {
    Q_OBJECT
    Q_PROPERTY(TDataSource* DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
public:
    explicit TDBMemo(TComponent* AOwner);
    ~TDBMemo() override;

    bool DBReadOnly() const { return m_link->ReadOnly(); }
    void SetDBReadOnly(bool readOnly);
    // Types text into the memo as the user does (replacing what it shows).
    void TypeText(const QString& text);
    // Writes a pending edit into the field, as leaving the memo does.
    void UpdateRecord();
    TFieldDataLink* DataLink() const { return m_link.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowField() override;
    void Typed();

    bool m_showing = false;
};
