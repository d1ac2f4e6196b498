#pragma once
// TCollection: an ordered list of items of one item class, each item knowing
// its collection and its index. The collection owns its items: deleting an
// item (or the collection) frees it, and an item freed by itself leaves the
// list. TOwnedCollection adds the component that owns the collection.
//
// The item class is given as a factory; Add and Insert create items through
// it. Assign makes this collection hold as many items as the source, each
// taking its source item's values through the item's virtual Assign.

#include <QList>
#include <QString>

#include <functional>

#include "platform/core/Component.h"

class TCollection;

class TCollectionItem {
public:
    explicit TCollectionItem(TCollection* collection);
    TCollectionItem(const TCollectionItem&) = delete;
    TCollectionItem& operator=(const TCollectionItem&) = delete;
    virtual ~TCollectionItem();

    TCollection* Collection() const { return m_collection; }
    int Index() const;
    void SetIndex(int index);
    // What the designer's list shows for the item.
    QString DisplayName() const { return GetDisplayName(); }

    // Copies the values of another item; the base copies nothing and raises
    // EConvertError unless the source is this item.
    virtual void Assign(const TCollectionItem& source);

protected:
    virtual QString GetDisplayName() const;
    void Changed();

private:
    friend class TCollection;
    TCollection* m_collection = nullptr;
};

using TCollectionItemFactory = std::function<TCollectionItem*(TCollection*)>;

class TCollection {
public:
    explicit TCollection(TCollectionItemFactory itemClass);
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;
    virtual ~TCollection();

    int Count() const { return int(m_items.size()); }
    // Raises EListError outside 0..Count-1.
    TCollectionItem* Items(int index) const;
    // Assigns source to the item at index.
    void SetItem(int index, const TCollectionItem& source);
    TCollectionItem* Add();
    TCollectionItem* Insert(int index);
    void Delete(int index);
    void Clear();
    void Assign(const TCollection& source);

    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate();
    // Runs after an item (or, with null, the whole list) changed.
    virtual void Update(TCollectionItem* item);

    std::function<void(TCollection*, TCollectionItem*)> OnUpdate;

private:
    friend class TCollectionItem;
    void CheckIndex(int index) const;
    void Changed(TCollectionItem* item);

    TCollectionItemFactory m_itemClass;
    QList<TCollectionItem*> m_items;
    int m_updateCount = 0;
};

class TOwnedCollection : public TCollection {
public:
    TOwnedCollection(TComponent* owner, TCollectionItemFactory itemClass)
        : TCollection(std::move(itemClass)), m_owner(owner)
    {
    }
    TComponent* Owner() const { return m_owner; }

private:
    TComponent* m_owner;
};
