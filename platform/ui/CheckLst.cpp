/*
 * Adds a check box to rows as they are inserted and keeps the mark in the row's own
 * QListWidgetItem, so no separate list of marks has to follow insertions and removals. Changes
 * made by the user and by code arrive through the same itemChanged signal. A flag raised around
 * the changes made here tells them apart, and only changes made while it is down reach
 * OnClickCheck.
 */
#include "platform/ui/CheckLst.h"

#include <QListWidget>

#include "platform/core/Classes.h"
#include "platform/ui/Forms.h"

TCheckListBox::TCheckListBox(TComponent* AOwner) : TListBox(AOwner)
{
    QListWidget* list = List();
    // Every new item gets its box, unchecked; the adapter of Items knows
    // nothing of check marks.
    connect(list->model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                QListWidget* l = List();
                if (!l)
                    return;
                // The earlier value is put back afterwards, not plain false, so an outer change
                // that had already raised the flag stays silent.
                const bool was = m_settingFromCode;
                m_settingFromCode = true;
                for (int i = first; i <= last; ++i)
                    if (QListWidgetItem* item = l->item(i)) {
                        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                        item->setCheckState(Qt::Unchecked);
                    }
                m_settingFromCode = was;
            });
    connect(list, &QListWidget::itemChanged, this, [this](QListWidgetItem*) {
        if (m_settingFromCode)
            return;
        SafeCall(
            [this] {
                if (OnClickCheck)
                    OnClickCheck(this);
            },
            this);
    });
}

TCheckListBox::~TCheckListBox() = default;

void TCheckListBox::CheckIndex(int index) const
{
    // An empty list rejects index 0 as well, since 0 >= 0 holds; callers can then use item(index)
    // without a null check.
    if (!List() || index < 0 || index >= List()->count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

bool TCheckListBox::Checked(int index) const
{
    CheckIndex(index);
    return List()->item(index)->checkState() == Qt::Checked;
}

void TCheckListBox::SetChecked(int index, bool value)
{
    CheckIndex(index);
    const bool was = m_settingFromCode;
    m_settingFromCode = true;
    List()->item(index)->setCheckState(value ? Qt::Checked : Qt::Unchecked);
    m_settingFromCode = was;
}

void TCheckListBox::CheckAll(bool value)
{
    // Without a widget the count is 0, so the loop is skipped and CheckIndex gets no chance to
    // throw.
    const int n = List() ? List()->count() : 0;
    for (int i = 0; i < n; ++i)
        SetChecked(i, value);
}

int TCheckListBox::CheckedCount() const
{
    int n = 0;
    const int count = List() ? List()->count() : 0;
    for (int i = 0; i < count; ++i)
        if (List()->item(i)->checkState() == Qt::Checked)
            ++n;
    return n;
}
