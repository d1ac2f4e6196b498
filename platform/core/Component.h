#pragma once
// TComponent: the base of every non-visual and visual component. A component
// has a Name, an Owner, a Tag and a ComponentState, and owns the components
// created with it as owner.
//
// Ownership is the platform's owner model, not Qt parentage: the QObject
// parent of a component stays null. The owner keeps its components in
// creation order (Components(i), ComponentCount) and, when it is destroyed,
// first marks itself and every owned component csDestroying (Destroying()),
// then frees them in reverse order of creation. A component freed by itself
// leaves its owner's list. Whenever a component goes away its owner gets
// Notification(component, opRemove), and so does every component that asked
// for FreeNotification; TComponent's own Notification passes the call on to
// all owned components, so siblings on one form hear of each other's removal.
// Insertion into an owner sends Notification(component, opInsert) the same
// way; it runs from the TComponent constructor, before the newcomer's own
// constructor body, so receivers must only keep the pointer.
//
// Free() calls the virtual BeforeDestruction() (which marks the component
// csDestroying) before any destructor runs, so derived destructors can tell
// and a form can fire its OnDestroy while it is whole; an owner frees its
// components the same way. A plain delete frees too, but BeforeDestruction is
// skipped and the mark is set only when TComponent's destructor is reached. A class that must
// see its owned components alive in its own destructor calls
// DestroyComponents() there; TComponent's destructor does it otherwise, after
// the derived parts are gone, which is why owner notifications sent then
// reach TComponent::Notification only.
//
// Names are identifiers (letters, digits, underscores, not starting with a
// digit) or empty; they are unique among one owner's components without
// regard to case. A bad or duplicate name raises EComponentError and leaves
// the component unchanged.
//
// Loading: BeginLoading() marks the component and its owned components
// csLoading (components inserted meanwhile are marked too); EndLoading()
// calls Loaded() on every owned component in creation order, then on the
// component itself. TComponent::Loaded clears csLoading.
//
// Published properties are Qt meta-object properties (Q_PROPERTY) of the
// class and its bases; GetPropValue/SetPropValue reach them by name without
// regard to case and raise EPropertyError for a name the class does not have.
// Enumerated properties (Q_ENUM types) read as the value's name and are
// written from a name or a number.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

#include "platform/core/Exceptions.h"

OSTRAK_EXCEPTION(EPropertyError, Exception);

enum class TComponentStateItem : unsigned {
    csLoading = 0x01,
    csReading = 0x02,
    csWriting = 0x04,
    csDestroying = 0x08,
    csDesigning = 0x10,
    csUpdating = 0x20,
    csFreeNotification = 0x40,
};
inline constexpr TComponentStateItem csLoading = TComponentStateItem::csLoading;
inline constexpr TComponentStateItem csReading = TComponentStateItem::csReading;
inline constexpr TComponentStateItem csWriting = TComponentStateItem::csWriting;
inline constexpr TComponentStateItem csDestroying = TComponentStateItem::csDestroying;
inline constexpr TComponentStateItem csDesigning = TComponentStateItem::csDesigning;
inline constexpr TComponentStateItem csUpdating = TComponentStateItem::csUpdating;
inline constexpr TComponentStateItem csFreeNotification = TComponentStateItem::csFreeNotification;

// A set of TComponentStateItem: ComponentState().Contains(csLoading).
class TComponentState {
public:
    constexpr TComponentState() = default;
    constexpr TComponentState(TComponentStateItem item) : m_bits(static_cast<unsigned>(item)) {}
    constexpr bool Contains(TComponentStateItem item) const
    {
        return (m_bits & static_cast<unsigned>(item)) != 0;
    }
    constexpr bool Empty() const { return m_bits == 0; }
    constexpr void Include(TComponentStateItem item) { m_bits |= static_cast<unsigned>(item); }
    constexpr void Exclude(TComponentStateItem item) { m_bits &= ~static_cast<unsigned>(item); }
    constexpr bool operator==(const TComponentState&) const = default;

private:
    unsigned m_bits = 0;
};

enum class TOperation { opInsert, opRemove };
inline constexpr TOperation opInsert = TOperation::opInsert;
inline constexpr TOperation opRemove = TOperation::opRemove;

class TComponent;

// The platform's plain event: the component that fired it.
using TNotifyEvent = std::function<void(TComponent* Sender)>;

class TComponent : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(qint64 Tag READ Tag WRITE SetTag)
public:
    explicit TComponent(TComponent* AOwner = nullptr);
    ~TComponent() override;

    // BeforeDestruction(), then delete this.
    void Free();
    // Runs while the object is still whole, before its destructors.
    virtual void BeforeDestruction();

    QString Name() const { return m_name; }
    void SetName(const QString& name);

    qint64 Tag() const { return m_tag; }
    void SetTag(qint64 tag) { m_tag = tag; }

    TComponent* Owner() const { return m_owner; }
    int ComponentCount() const { return int(m_components.size()); }
    TComponent* Components(int index) const;
    const QList<TComponent*>& ComponentList() const { return m_components; }
    // Position in the owner's list, or -1 without owner.
    int ComponentIndex() const;
    void SetComponentIndex(int index);
    // The owned component of that name (without case), or null; an empty
    // name finds nothing.
    TComponent* FindComponent(const QString& name) const;

    // Takes component over from its previous owner, if any.
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    // Frees the owned components, last created first.
    void DestroyComponents();
    // Marks this component and its owned ones csDestroying.
    void Destroying();

    // component will get Notification(this, opRemove) when this one goes
    // away (and this one when component goes away).
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);
    virtual void Notification(TComponent* component, TOperation operation);

    TComponentState ComponentState() const { return m_state; }
    void BeginLoading();
    void EndLoading();
    virtual void Loaded();

    // The class name of the most derived class with a Q_OBJECT macro.
    QString ClassName() const;
    bool ClassNameIs(const QString& name) const;
    bool InheritsFrom(const QString& className) const;

    QVariant GetPropValue(const QString& propName) const;
    void SetPropValue(const QString& propName, const QVariant& value);
    bool IsPublishedProp(const QString& propName) const;
    // Published property names in declaration order, base classes first.
    QStringList PublishedProps() const;

    static bool IsValidIdent(const QString& name);

protected:
    void SetComponentStateItem(TComponentStateItem item, bool on);

private:
    void ValidateRename(TComponent* component, const QString& newName) const;
    int FindProperty(const QString& propName) const;

    QString m_name;
    qint64 m_tag = 0;
    TComponent* m_owner = nullptr;
    QList<TComponent*> m_components;
    QList<TComponent*> m_freeNotifies;
    TComponentState m_state;
};

// Free functions in the platform's style, over the component methods.
QVariant GetPropValue(const TComponent* instance, const QString& propName);
void SetPropValue(TComponent* instance, const QString& propName, const QVariant& value);
bool IsPublishedProp(const TComponent* instance, const QString& propName);
