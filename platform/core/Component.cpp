/*
 * Implements the owner tree, its notifications, the loading state and property access by name.
 * Insertion and removal update the owner's list and the component's owner pointer first, then call
 * Notification, which spreads the news down through owned components. Links made by
 * FreeNotification are stored on both sides, so either end can undo them when it is destroyed.
 * Property calls go through Qt's meta-object, with FindProperty turning a name into an index.
 */
#include "platform/core/Component.h"

#include <QMetaEnum>
#include <QMetaObject>
#include <QMetaProperty>

#include <algorithm>

TComponent::TComponent(TComponent* AOwner) : QObject(nullptr)
{
    if (AOwner)
        AOwner->InsertComponent(this);
}

TComponent::~TComponent()
{
    Destroying();
    // Components that asked to hear of this one's removal, and those this one
    // watched: drop the links both ways so nobody keeps a dangling entry.
    const QList<TComponent*> watchers = m_freeNotifies;
    m_freeNotifies.clear();
    for (TComponent* other : watchers) {
        other->m_freeNotifies.removeAll(this);
        other->Notification(this, opRemove);
    }
    DestroyComponents();
    // Null when DestroyComponents is freeing this component, since that has already unlinked it
    // and sent opRemove; still set when the component is deleted by itself.
    if (m_owner)
        m_owner->RemoveComponent(this);
}

void TComponent::Free()
{
    BeforeDestruction();
    delete this;
}

void TComponent::BeforeDestruction()
{
    Destroying();
}

void TComponent::SetName(const QString& name)
{
    // This comparison minds case, so changing Edit1 to EDIT1 goes on, and ValidateRename lets it
    // pass because it skips the component being renamed.
    if (name == m_name)
        return;
    if (!name.isEmpty() && !IsValidIdent(name))
        throw EComponentError(QStringLiteral("'%1' is not a valid component name.").arg(name));
    if (m_owner)
        m_owner->ValidateRename(this, name);
    m_name = name;
    setObjectName(name);
}

TComponent* TComponent::Components(int index) const
{
    if (index < 0 || index >= m_components.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_components.at(index);
}

int TComponent::ComponentIndex() const
{
    return m_owner ? int(m_owner->m_components.indexOf(const_cast<TComponent*>(this))) : -1;
}

void TComponent::SetComponentIndex(int index)
{
    if (!m_owner)
        return;
    QList<TComponent*>& list = m_owner->m_components;
    const int count = int(list.size());
    // An owned component is in the list, so count - 1 is at least 0. In a list of three, 9 becomes
    // 2 and -4 becomes 0.
    index = std::clamp(index, 0, count - 1);
    list.move(ComponentIndex(), index);
}

TComponent* TComponent::FindComponent(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    for (TComponent* c : m_components) {
        if (c->m_name.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    }
    return nullptr;
}

void TComponent::ValidateRename(TComponent* component, const QString& newName) const
{
    if (newName.isEmpty())
        return;
    for (TComponent* c : m_components) {
        if (c != component && c->m_name.compare(newName, Qt::CaseInsensitive) == 0)
            throw EComponentError(QStringLiteral("A component named %1 already exists.").arg(newName));
    }
}

void TComponent::InsertComponent(TComponent* component)
{
    if (!component || component->m_owner == this)
        return;
    if (component == this)
        throw EComponentError(QStringLiteral("A component cannot own itself."));
    // Checked before the old owner lets go, so a name clash leaves the component where it was.
    // From the constructor the name is still empty and passes.
    ValidateRename(component, component->m_name);
    if (component->m_owner)
        component->m_owner->RemoveComponent(component);
    m_components.append(component);
    component->m_owner = this;
    if (m_state.Contains(csLoading))
        component->BeginLoading();
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component)
{
    if (!component || component->m_owner != this)
        return;
    m_components.removeOne(component);
    // Unlinked before the notification, so receivers see a component without an owner. It is not
    // deleted here; when it is still alive, the caller has to free it or give it a new owner.
    component->m_owner = nullptr;
    Notification(component, opRemove);
}

void TComponent::DestroyComponents()
{
    while (!m_components.isEmpty()) {
        TComponent* last = m_components.last();
        // Out of the list first, so that a component whose destructor throws
        // or re-enters cannot be freed twice.
        m_components.removeLast();
        last->m_owner = nullptr;
        Notification(last, opRemove);
        last->BeforeDestruction();
        delete last;
    }
}

void TComponent::Destroying()
{
    // The mark also stops repeats: when BeforeDestruction has run, the destructor's call does not
    // walk the tree again.
    if (m_state.Contains(csDestroying))
        return;
    m_state.Include(csDestroying);
    for (TComponent* c : m_components)
        c->Destroying();
}

void TComponent::FreeNotification(TComponent* component)
{
    if (!component || component == this)
        return;
    // Components of one owner hear of each other through that owner already.
    if (m_owner && component->m_owner == m_owner)
        return;
    if (!m_freeNotifies.contains(component))
        m_freeNotifies.append(component);
    // The second link lets whichever component goes first remove itself from the other's list; the
    // contains checks keep one entry per side.
    if (!component->m_freeNotifies.contains(this))
        component->m_freeNotifies.append(this);
    m_state.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* component)
{
    if (!component)
        return;
    m_freeNotifies.removeAll(component);
    component->m_freeNotifies.removeAll(this);
    if (m_freeNotifies.isEmpty())
        m_state.Exclude(csFreeNotification);
}

void TComponent::Notification(TComponent* component, TOperation operation)
{
    // Drops the links between this component and the one leaving. An override has to call the
    // inherited method for this and for the passing on below.
    if (operation == opRemove && component)
        RemoveFreeNotification(component);
    // A handler may free or remove siblings, so the walk uses a copy and follows a pointer only if
    // it is still in the live list. The component concerned is not told about itself.
    const QList<TComponent*> owned = m_components;
    for (TComponent* c : owned) {
        if (c != component && m_components.contains(c))
            c->Notification(component, operation);
    }
}

void TComponent::BeginLoading()
{
    m_state.Include(csLoading);
    for (TComponent* c : m_components)
        c->BeginLoading();
}

void TComponent::EndLoading()
{
    // Loaded may run code that changes the list, hence the copy and the membership test; a
    // component whose csLoading is already clear is skipped.
    const QList<TComponent*> owned = m_components;
    for (TComponent* c : owned) {
        if (m_components.contains(c) && c->m_state.Contains(csLoading))
            c->EndLoading();
    }
    Loaded();
    // Clears the mark even when an override of Loaded does not call the inherited one.
    m_state.Exclude(csLoading);
}

void TComponent::Loaded()
{
    m_state.Exclude(csLoading);
}

void TComponent::SetComponentStateItem(TComponentStateItem item, bool on)
{
    if (on)
        m_state.Include(item);
    else
        m_state.Exclude(item);
}

QString TComponent::ClassName() const
{
    return QString::fromLatin1(metaObject()->className());
}

bool TComponent::ClassNameIs(const QString& name) const
{
    return ClassName().compare(name, Qt::CaseInsensitive) == 0;
}

bool TComponent::InheritsFrom(const QString& className) const
{
    // Starts at the object's own class and climbs to QObject, so a class counts as inheriting from
    // itself.
    for (const QMetaObject* mo = metaObject(); mo; mo = mo->superClass()) {
        if (QString::fromLatin1(mo->className()).compare(className, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

int TComponent::FindProperty(const QString& propName) const
{
    const QMetaObject* mo = metaObject();
    // Starting past QObject's own properties leaves out objectName. The index counts from the root
    // class, as metaObject()->property expects.
    for (int i = QObject::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i) {
        if (QString::fromLatin1(mo->property(i).name()).compare(propName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant TComponent::GetPropValue(const QString& propName) const
{
    const int index = FindProperty(propName);
    if (index < 0)
        throw EPropertyError(QStringLiteral("Property %1 does not exist").arg(propName));
    const QMetaProperty prop = metaObject()->property(index);
    const QVariant value = prop.read(this);
    // Enumerations read as their names, the way the platform hands them out.
    if (prop.isEnumType() && value.isValid()) {
        const QMetaEnum e = prop.enumerator();
        const int raw = value.toInt();
        // A plain value without a registered name gives an empty key and falls through to the raw
        // value; a flag value is returned as text even when its key is empty.
        const QByteArray key = e.isFlag() ? e.valueToKeys(raw) : QByteArray(e.valueToKey(raw));
        if (!key.isEmpty() || e.isFlag())
            return QString::fromLatin1(key);
    }
    return value;
}

void TComponent::SetPropValue(const QString& propName, const QVariant& value)
{
    const int index = FindProperty(propName);
    if (index < 0)
        throw EPropertyError(QStringLiteral("Property %1 does not exist").arg(propName));
    QMetaProperty prop = metaObject()->property(index);
    if (!prop.isWritable())
        throw EPropertyError(
            QStringLiteral("Property %1 is read-only").arg(QString::fromLatin1(prop.name())));
    // Qt's write returns false when it cannot convert the value to the property's type, which
    // becomes an exception here.
    if (!prop.write(this, value))
        throw EPropertyError(QStringLiteral("Invalid property value for %1: %2")
                                 .arg(QString::fromLatin1(prop.name()), value.toString()));
}

bool TComponent::IsPublishedProp(const QString& propName) const
{
    return FindProperty(propName) >= 0;
}

QStringList TComponent::PublishedProps() const
{
    QStringList names;
    const QMetaObject* mo = metaObject();
    for (int i = QObject::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i)
        names << QString::fromLatin1(mo->property(i).name());
    return names;
}

bool TComponent::IsValidIdent(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (int i = 0; i < name.size(); ++i) {
        const QChar ch = name.at(i);
        // The ranges are ASCII only, so accented letters are refused. Edit_1 passes; 1Edit fails
        // at i = 0, where a digit is not accepted.
        const bool letter = (ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) ||
                            (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z')) || ch == QLatin1Char('_');
        const bool digit = ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
        if (!(letter || (digit && i > 0)))
            return false;
    }
    return true;
}

// The free forms forward to the methods, so the same exceptions apply and instance must not be
// null.
QVariant GetPropValue(const TComponent* instance, const QString& propName)
{
    return instance->GetPropValue(propName);
}

void SetPropValue(TComponent* instance, const QString& propName, const QVariant& value)
{
    instance->SetPropValue(propName, value);
}

bool IsPublishedProp(const TComponent* instance, const QString& propName)
{
    return instance->IsPublishedProp(propName);
}
