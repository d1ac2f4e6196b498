/*
 * Copies keys and display texts from a list dataset into two parallel lists and feeds the texts to
 * a Qt combo box. Dataset events and property changes lead to FillList, which reads the records
 * again and ends in ShowKey. A choice by the user or a new key value goes the other way: the key
 * is stored, LocateKey moves the dataset, and ShowKey sets the visible entry. The stored key is
 * the state that counts; the combo's index is worked out from it each time.
 */
#include "platform/dbctrls/DBLookupCtrls.h"

#include <QComboBox>
#include <QSignalBlocker>

#include "platform/core/Variants.h"
#include "platform/db/DB.h"
#include "platform/ui/Forms.h"

// Turns dataset events into refills. Scrolling is left empty because LocateKey itself moves the
// dataset, and a move changes no entry.
class TDBLookupComboBox::TListLink : public TDataLink {
public:
    explicit TListLink(TDBLookupComboBox* combo) : m_combo(combo) {}

protected:
    void ActiveChanged() override { m_combo->FillList(); }
    void DataSetChanged() override { m_combo->FillList(); }
    void LayoutChanged() override { m_combo->FillList(); }
    void DataSetScrolled(int) override {}
    void RecordChanged(TField* field) override
    {
        // A null field names no changed value, so the list is not read again for it.
        if (field)
            m_combo->FillList();
    }

private:
    TDBLookupComboBox* m_combo;
};

namespace {

// Keys compare by their text, trailing blanks of fixed-width texts aside.
QString keyText(const QVariant& v)
{
    // Only trailing blanks go: "01  " equals "01", while " 01" stays different.
    QString s = VarToStr(v);
    while (s.endsWith(u' '))
        s.chop(1);
    return s;
}

}  // namespace

TDBLookupComboBox::TDBLookupComboBox(TComponent* AOwner)
    : TWinControl(AOwner, new QComboBox), m_link(std::make_unique<TListLink>(this))
{
    QComboBox* combo = Combo();
    combo->setEditable(false);
    combo->setMinimumContentsLength(10);
    // Qt emits activated for user choices and not for setCurrentIndex, so ShowKey cannot loop back
    // into SelectItem.
    connect(combo, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { SafeCall([this, index] { SelectItem(index); }, this); });
    m_keyValue = QVariant::fromValue(nullptr);
}

TDBLookupComboBox::~TDBLookupComboBox()
{
    // Detaches while the combo's members still exist, since the link's callbacks run FillList on
    // them.
    m_link->SetDataSource(nullptr);
}

QComboBox* TDBLookupComboBox::Combo() const
{
    return static_cast<QComboBox*>(Widget());
}

TDataSource* TDBLookupComboBox::ListSource() const
{
    return m_link->DataSource();
}

void TDBLookupComboBox::CheckFields(TDataSource* source, const QString& keyField,
                                    const QString& listField) const
{
    TDataSet* ds = source ? source->DataSet() : nullptr;
    // With no open dataset the names pass unchecked; FillList later shows an empty list if one is
    // missing.
    if (!ds || !ds->Active())
        return;
    // The returned field is dropped; the call is made for the error it raises on an unknown name.
    if (!keyField.isEmpty())
        ds->FieldByName(keyField);
    for (const QString& name : listField.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        ds->FieldByName(name.trimmed());
}

void TDBLookupComboBox::SetListSource(TDataSource* source)
{
    if (source == ListSource())
        return;
    // Must run before anything is changed: an error here leaves the old source, its notification
    // and the entries as they were.
    CheckFields(source, m_keyField, m_listField);
    if (TDataSource* old = ListSource())
        old->RemoveFreeNotification(this);
    m_link->SetDataSource(source);
    if (source)
        source->FreeNotification(this);
    FillList();
}

void TDBLookupComboBox::SetKeyField(const QString& name)
{
    CheckFields(ListSource(), name, m_listField);
    m_keyField = name;
    FillList();
}

void TDBLookupComboBox::SetListField(const QString& name)
{
    CheckFields(ListSource(), m_keyField, name);
    m_listField = name;
    FillList();
}

void TDBLookupComboBox::Notification(TComponent* component, TOperation operation)
{
    TWinControl::Notification(component, operation);
    if (operation == opRemove && m_link && component == m_link->DataSource()) {
        m_link->SetDataSource(nullptr);
        FillList();
    }
}

void TDBLookupComboBox::FillList()
{
    // Drops a call that comes in while a fill is running, which would otherwise clear the lists
    // being built.
    if (m_filling || !Widget())
        return;
    m_filling = true;
    m_keys.clear();
    m_texts.clear();
    TDataSet* ds = m_link->DataSet();
    if (ds && ds->Active() && !m_keyField.isEmpty()) {
        TField* key = ds->FindField(m_keyField);
        // Several list fields ("nom_usua;cod_usua") show side by side.
        QList<TField*> shown;
        for (const QString& name :
             (m_listField.isEmpty() ? m_keyField : m_listField).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            shown << ds->FindField(name.trimmed());
        // One unknown name empties the whole list: with "a;b" and no field b, no entry is made
        // from a alone.
        if (key && !shown.isEmpty() && !shown.contains(nullptr)) {
            const int count = ds->RecordCount();
            for (int i = 0; i < count; ++i) {
                // Lets the fields read record i until the end of this pass, so the dataset's
                // cursor stays put.
                TDataSet::TRecordPeek peek(ds, i);
                m_keys << key->Value();
                QStringList texts;
                for (TField* f : shown)
                    texts << f->DisplayText();
                m_texts << texts.join(QStringLiteral("  "));
            }
        }
    }
    {
        // Adding items to an empty QComboBox makes the first one current. Signals are blocked
        // meanwhile, and ShowKey below puts the right index back.
        QSignalBlocker block(Combo());
        Combo()->clear();
        Combo()->addItems(m_texts);
    }
    m_filling = false;
    ShowKey();
}

int TDBLookupComboBox::IndexOfKey(const QVariant& key) const
{
    if (VarIsEmptyOrNull(key))
        return -1;
    const QString wanted = keyText(key);
    // Among records with equal keys the first one wins. The index fits m_keys, m_texts and the
    // combo alike, as all three are filled in the same order.
    for (int i = 0; i < m_keys.size(); ++i)
        if (keyText(m_keys.at(i)) == wanted)
            return i;
    return -1;
}

void TDBLookupComboBox::ShowKey()
{
    QSignalBlocker block(Combo());
    Combo()->setCurrentIndex(IndexOfKey(m_keyValue));
}

int TDBLookupComboBox::ItemIndex() const
{
    return IndexOfKey(m_keyValue);
}

QString TDBLookupComboBox::Text() const
{
    const int i = ItemIndex();
    return i < 0 ? QString() : m_texts.at(i);
}

void TDBLookupComboBox::LocateKey()
{
    TDataSet* ds = m_link->DataSet();
    if (!ds || !ds->Active() || m_keyField.isEmpty() || VarIsEmptyOrNull(m_keyValue))
        return;
    const int i = IndexOfKey(m_keyValue);
    if (i < 0)
        return;
    // The stored key, so that the dataset compares it in its own kind.
    ds->Locate(m_keyField, m_keys.at(i));
}

void TDBLookupComboBox::SetKeyValue(const QVariant& value)
{
    // An invalid variant becomes Null. A key without a record is still kept, so a later refill
    // that brings its record shows it.
    m_keyValue = value.isValid() ? value : QVariant::fromValue(nullptr);
    LocateKey();
    ShowKey();
}

void TDBLookupComboBox::SelectItem(int index)
{
    if (!Enabled() || index < 0 || index >= m_keys.size())
        return;
    // The key is stored and the dataset moved before Click, so a handler finds the new key and its
    // record in place.
    m_keyValue = m_keys.at(index);
    LocateKey();
    ShowKey();
    Click();
}
