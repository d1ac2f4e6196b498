/*
 * String-list adapters that edit a combo box, a list widget or a plain QStringList in place, with
 * no copy of the items held here. An edit first checks its index, then alters the target, and text
 * edits end in Changed(), which runs OnChanged unless an update is open. The widget adapters watch
 * their widget through a QPointer: once it is deleted, Count() gives 0, reads fail the index
 * check, and edits other than Clear throw through Widget().
 */
#include "platform/ui/ItemStrings.h"

#include <QComboBox>
#include <QListWidget>

namespace {

// Item data role of the objects; Qt::UserRole stays free for the widget's owner.
constexpr int kObjectRole = Qt::UserRole + 77;

// A null object is stored as an invalid QVariant, so ObjectOf returns nullptr alike for an item
// set to null and one never given an object. Other pointers travel as plain integers, and nobody
// here deletes what they point to.
QVariant ObjectData(void* object)
{
    return object ? QVariant::fromValue(quintptr(object)) : QVariant();
}

void* ObjectOf(const QVariant& data)
{
    return data.isValid() ? reinterpret_cast<void*>(data.value<quintptr>()) : nullptr;
}

[[noreturn]] void WidgetGone()
{
    throw EInvalidOperation(QStringLiteral("The list's widget no longer exists"));
}

}  // namespace

void TItemStrings::Changed()
{
    // While an update is open the call is dropped, not queued; SetUpdateState(false) makes up for
    // it with a single OnChanged.
    if (UpdateCount() == 0 && OnChanged)
        OnChanged();
}

void TItemStrings::SetUpdateState(bool updating)
{
    if (!updating && OnChanged)
        OnChanged();
}

// Accepts 0 to count - 1, so a count of 0 refuses every index. Callers use the index right
// afterwards and rely on Error not returning.
void TItemStrings::CheckIndex(int index, int count) const
{
    if (index < 0 || index >= count)
        Error(QStringLiteral("List index out of bounds (%1)"), index);
}

// ---- TComboBoxStrings ----

TComboBoxStrings::TComboBoxStrings(QComboBox* combo) : m_combo(combo) {}

QComboBox* TComboBoxStrings::Widget() const
{
    if (!m_combo)
        WidgetGone();
    return m_combo.data();
}

int TComboBoxStrings::Count() const
{
    return m_combo ? m_combo->count() : 0;
}

QString TComboBoxStrings::Get(int index) const
{
    // This check also covers a deleted widget: Count() is then 0, so m_combo is not dereferenced.
    CheckIndex(index, Count());
    return m_combo->itemText(index);
}

void TComboBoxStrings::Put(int index, const QString& s)
{
    QComboBox* c = Widget();
    CheckIndex(index, c->count());
    c->setItemText(index, s);
    // An editable combo shows its current item's text in the edit part.
    if (index == c->currentIndex() && c->isEditable())
        c->setEditText(s);
    Changed();
}

void* TComboBoxStrings::GetObject(int index) const
{
    CheckIndex(index, Count());
    return ObjectOf(m_combo->itemData(index, kObjectRole));
}

void TComboBoxStrings::PutObject(int index, void* object)
{
    QComboBox* c = Widget();
    CheckIndex(index, c->count());
    // Changed() is not called, as the shown text stays the same; OnChanged does not report a
    // swapped object.
    c->setItemData(index, ObjectData(object), kObjectRole);
}

void TComboBoxStrings::InsertObject(int index, const QString& s, void* object)
{
    QComboBox* c = Widget();
    // An index equal to the count is allowed and appends: with 3 items, 0 to 3 pass and 4 is
    // refused.
    if (index < 0 || index > c->count())
        Error(QStringLiteral("List index out of bounds (%1)"), index);
    // Must be read before insertItem, which can itself change the current index; -1 means nothing
    // was selected.
    const int current = c->currentIndex();
    c->insertItem(index, s);
    c->setItemData(index, ObjectData(object), kObjectRole);
    // Adding to an empty combo must not select the new item.
    if (current < 0 && c->currentIndex() >= 0)
        c->setCurrentIndex(-1);
    Changed();
}

void TComboBoxStrings::Delete(int index)
{
    QComboBox* c = Widget();
    CheckIndex(index, c->count());
    c->removeItem(index);
    Changed();
}

void TComboBoxStrings::Clear()
{
    // A deleted widget already reads as empty, so clearing it does nothing instead of throwing as
    // the other edits do.
    if (!m_combo)
        return;
    m_combo->clear();
    Changed();
}

// ---- TListWidgetStrings ----

TListWidgetStrings::TListWidgetStrings(QListWidget* list) : m_list(list) {}

QListWidget* TListWidgetStrings::Widget() const
{
    if (!m_list)
        WidgetGone();
    return m_list.data();
}

int TListWidgetStrings::Count() const
{
    return m_list ? m_list->count() : 0;
}

QString TListWidgetStrings::Get(int index) const
{
    CheckIndex(index, Count());
    return m_list->item(index)->text();
}

void TListWidgetStrings::Put(int index, const QString& s)
{
    QListWidget* l = Widget();
    CheckIndex(index, l->count());
    l->item(index)->setText(s);
    Changed();
}

void* TListWidgetStrings::GetObject(int index) const
{
    CheckIndex(index, Count());
    return ObjectOf(m_list->item(index)->data(kObjectRole));
}

void TListWidgetStrings::PutObject(int index, void* object)
{
    QListWidget* l = Widget();
    CheckIndex(index, l->count());
    l->item(index)->setData(kObjectRole, ObjectData(object));
}

void TListWidgetStrings::InsertObject(int index, const QString& s, void* object)
{
    QListWidget* l = Widget();
    if (index < 0 || index > l->count())
        Error(QStringLiteral("List index out of bounds (%1)"), index);
    auto* item = new QListWidgetItem(s);
    // Set before insertion, so the item already carries its object when the widget announces the
    // new row. From insertItem on, the widget owns the item.
    item->setData(kObjectRole, ObjectData(object));
    l->insertItem(index, item);
    Changed();
}

void TListWidgetStrings::Delete(int index)
{
    QListWidget* l = Widget();
    CheckIndex(index, l->count());
    // takeItem only detaches the item and hands it to the caller, so without the delete it would
    // leak. The object stored in it is left alone.
    delete l->takeItem(index);
    Changed();
}

void TListWidgetStrings::Clear()
{
    if (!m_list)
        return;
    m_list->clear();
    Changed();
}

// ---- TStringListRef ----

QString TStringListRef::Get(int index) const
{
    CheckIndex(index, Count());
    return m_list.at(index);
}

void TStringListRef::Put(int index, const QString& s)
{
    CheckIndex(index, Count());
    m_list[index] = s;
    Changed();
}

// The object argument is dropped, since a QStringList has no place for it.
void TStringListRef::InsertObject(int index, const QString& s, void*)
{
    if (index < 0 || index > Count())
        Error(QStringLiteral("List index out of bounds (%1)"), index);
    m_list.insert(index, s);
    Changed();
}

void TStringListRef::Delete(int index)
{
    CheckIndex(index, Count());
    m_list.removeAt(index);
    Changed();
}

void TStringListRef::Clear()
{
    m_list.clear();
    Changed();
}
