/*
 * Keeps an ordered list of items that it owns and reports changes through a private Changed, which
 * calls Update, and so OnUpdate, only while no BeginUpdate is open. Each item's back pointer is
 * kept in step with the list: the collection nulls it before deleting an item, so the item's
 * destructor unlinks itself and reports the change only when it is freed directly.
 */
#include "platform/core/Collection.h"

#include "platform/core/Exceptions.h"

#include <utility>

TCollectionItem::TCollectionItem(TCollection* collection) : m_collection(collection) {}

TCollectionItem::~TCollectionItem()
{
    if (m_collection) {
        m_collection->m_items.removeOne(this);
        m_collection->Changed(nullptr);
    }
}

int TCollectionItem::Index() const
{
    return m_collection ? int(m_collection->m_items.indexOf(const_cast<TCollectionItem*>(this))) : -1;
}

void TCollectionItem::SetIndex(int index)
{
    // A detached item gives -1 and is left alone. With items A, B, C, D, moving A to 2 gives B, C,
    // A, D.
    const int current = Index();
    if (current < 0 || index == current)
        return;
    m_collection->CheckIndex(index);
    m_collection->m_items.move(current, index);
    m_collection->Changed(nullptr);
}

void TCollectionItem::Assign(const TCollectionItem& source)
{
    if (&source != this)
        throw EConvertError(QStringLiteral("Cannot assign a collection item to an item of another kind"));
}

QString TCollectionItem::GetDisplayName() const
{
    return QString();
}

void TCollectionItem::Changed()
{
    if (m_collection)
        m_collection->Changed(this);
}

TCollection::TCollection(TCollectionItemFactory itemClass) : m_itemClass(std::move(itemClass)) {}

TCollection::~TCollection()
{
    // Holds the count above zero so that Clear frees the items without running Update during
    // destruction.
    m_updateCount = 1;
    Clear();
}

void TCollection::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

TCollectionItem* TCollection::Items(int index) const
{
    CheckIndex(index);
    return m_items[index];
}

void TCollection::SetItem(int index, const TCollectionItem& source)
{
    Items(index)->Assign(source);
}

TCollectionItem* TCollection::Add()
{
    return Insert(Count());
}

TCollectionItem* TCollection::Insert(int index)
{
    // Count itself is accepted here, unlike in CheckIndex, because inserting there appends.
    if (index < 0 || index > Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    TCollectionItem* item = m_itemClass(this);
    item->m_collection = this;
    m_items.insert(index, item);
    Changed(nullptr);
    return item;
}

void TCollection::Delete(int index)
{
    CheckIndex(index);
    TCollectionItem* item = m_items.takeAt(index);
    item->m_collection = nullptr;
    delete item;
    Changed(nullptr);
}

void TCollection::Clear()
{
    if (m_items.isEmpty())
        return;
    // The list is emptied before the first delete, so an item's destructor cannot find freed
    // neighbours in it; one Changed then covers them all.
    const QList<TCollectionItem*> items = std::exchange(m_items, {});
    for (TCollectionItem* item : items) {
        item->m_collection = nullptr;
        delete item;
    }
    Changed(nullptr);
}

void TCollection::Assign(const TCollection& source)
{
    if (&source == this)
        return;
    BeginUpdate();
    try {
        Clear();
        for (const TCollectionItem* item : source.m_items)
            Add()->Assign(*item);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TCollection::EndUpdate()
{
    // Reports even if nothing changed in between; a surplus call at zero does nothing.
    if (m_updateCount > 0 && --m_updateCount == 0)
        Changed(nullptr);
}

void TCollection::Update(TCollectionItem* item)
{
    if (OnUpdate)
        OnUpdate(this, item);
}

void TCollection::Changed(TCollectionItem* item)
{
    if (m_updateCount == 0)
        Update(item);
}
