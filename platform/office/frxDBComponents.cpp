/*
 * Keeps the report engine's extension points: texts and images, designer objects, property editors
 * and script modules. Each registry is one shared instance, built on the first call of its
 * accessor function. Objects, editors and modules are added and removed by class name, while
 * images are only added. Lookups read the lists afterwards: property editors are searched from the
 * newest entry back and built by their stored factory, and a script runs every module factory over
 * itself. Property names and script class names are matched without case.
 */
#include "platform/office/frxDBComponents.h"

#include <QMetaProperty>

// ---- texts and images ----

QString TfrxResources::Get(const QString& key) const
{
    static const QMap<QString, QString> texts = {
        {QStringLiteral("prNotAssigned"), QStringLiteral("(Not assigned)")},
    };
    return texts.value(key, key);
}

int TfrxResources::AddObjectImage(const QImage& image)
{
    m_images.append(image);
    // The first image gets 0, the second 1. Images are never taken out of the list, so an index
    // handed out stays valid.
    return int(m_images.size()) - 1;
}

TfrxResources& frxResources()
{
    static TfrxResources resources;
    return resources;
}

// ---- designer objects ----

void TfrxObjectCollection::RegisterObject(const QString& className, int imageIndex)
{
    // A class registered twice keeps one entry, with the new image index, and moves to the end of
    // the list.
    UnregisterObject(className);
    m_items.append({className, imageIndex});
}

void TfrxObjectCollection::UnregisterObject(const QString& className)
{
    m_items.removeIf([&](const TfrxObjectItem& i) { return i.ClassName == className; });
}

const TfrxObjectItem* TfrxObjectCollection::Find(const QString& className) const
{
    // The result points into m_items, so it must not be kept across a later RegisterObject or
    // UnregisterObject.
    for (const TfrxObjectItem& i : m_items)
        if (i.ClassName == className)
            return &i;
    return nullptr;
}

TfrxObjectCollection& frxObjects()
{
    static TfrxObjectCollection objects;
    return objects;
}

// ---- property editors ----

TfrxComponentProperty::TfrxComponentProperty(TComponent* component, const QString& propertyName)
    : m_component(component), m_propertyName(propertyName)
{
}

TfrxComponentProperty::~TfrxComponentProperty() = default;

TComponent* TfrxComponentProperty::GetComponentValue() const
{
    if (!m_component)
        return nullptr;
    const QVariant v = m_component->GetPropValue(m_propertyName);
    // A property that is unset, or holds something other than a TComponent, comes out as null
    // here.
    return qobject_cast<TComponent*>(v.value<QObject*>());
}

QString TfrxComponentProperty::GetValue() const
{
    if (TComponent* c = GetComponentValue())
        return c->Name();
    return frxResources().Get(QStringLiteral("prNotAssigned"));
}

void TfrxPropertyEditors::Register(const QString& propertyType, const QString& componentClass,
                                   const QString& propertyName, const QString& editorClass,
                                   TfrxPropertyEditorFactory factory)
{
    // Duplicates are kept on purpose of the search order: a later entry hides an earlier one,
    // which takes effect again once the later is unregistered.
    m_items.append({propertyType, componentClass, propertyName, editorClass, std::move(factory)});
}

void TfrxPropertyEditors::Unregister(const QString& editorClass)
{
    m_items.removeIf([&](const TfrxPropertyEditorItem& i) { return i.EditorClass == editorClass; });
}

const TfrxPropertyEditorItem* TfrxPropertyEditors::Find(const QString& propertyType,
                                                        const TComponent* component,
                                                        const QString& propertyName) const
{
    // The newest match wins, however general it is: an entry without a property name, registered
    // after one for a single property, hides that one.
    for (auto it = m_items.crbegin(); it != m_items.crend(); ++it) {
        if (it->PropertyType != propertyType)
            continue;
        // With a null component only entries that name no component class can match.
        if (!it->ComponentClass.isEmpty() && !(component && component->InheritsFrom(it->ComponentClass)))
            continue;
        if (!it->PropertyName.isEmpty() && it->PropertyName.compare(propertyName, Qt::CaseInsensitive) != 0)
            continue;
        return &*it;
    }
    return nullptr;
}

std::unique_ptr<TfrxComponentProperty> TfrxPropertyEditors::Create(const QString& propertyType,
                                                                   TComponent* component,
                                                                   const QString& propertyName) const
{
    const TfrxPropertyEditorItem* item = Find(propertyType, component, propertyName);
    if (!item)
        return nullptr;
    // The factory returns a raw pointer, which the caller owns from here on.
    return std::unique_ptr<TfrxComponentProperty>(item->Factory(component, propertyName));
}

TfrxPropertyEditors& frxPropertyEditors()
{
    static TfrxPropertyEditors editors;
    return editors;
}

// ---- script engine ----

TfsScript::TfsScript() = default;
TfsScript::~TfsScript() = default;

void TfsScript::AddClass(const QString& className, const QString& ancestor)
{
    const QString key = className.toUpper();
    // Adding "TFoo" and then "TFOO" leaves one class: the first spelling stays in m_order and the
    // second call's ancestor replaces the first.
    if (!m_classes.contains(key))
        m_order.append(className);
    m_classes.insert(key, ancestor);
}

bool TfsScript::HasClass(const QString& className) const
{
    return m_classes.contains(className.toUpper());
}

QString TfsScript::AncestorOf(const QString& className) const
{
    // An unknown class gives an empty string, as does a class added with an empty ancestor;
    // HasClass tells them apart.
    return m_classes.value(className.toUpper());
}

void TfsScript::LoadModules()
{
    // Modules are built in the order of their registration, so one can build on classes that an
    // earlier one added. The script holds them in m_modules.
    for (const auto& [name, factory] : fsRTTIModules().m_items)
        m_modules.append(std::shared_ptr<TfsRTTIModule>(factory(this)));
}

TfsRTTIModule::~TfsRTTIModule() = default;

void TfsRTTIModules::Add(const QString& moduleClass, TfsRTTIModuleFactory factory)
{
    Remove(moduleClass);
    m_items.append({moduleClass, std::move(factory)});
}

void TfsRTTIModules::Remove(const QString& moduleClass)
{
    m_items.removeIf([&](const auto& i) { return i.first == moduleClass; });
}

bool TfsRTTIModules::Contains(const QString& moduleClass) const
{
    for (const auto& i : m_items)
        if (i.first == moduleClass)
            return true;
    return false;
}

QStringList TfsRTTIModules::Names() const
{
    QStringList names;
    for (const auto& i : m_items)
        names.append(i.first);
    return names;
}

TfsRTTIModules& fsRTTIModules()
{
    static TfsRTTIModules modules;
    return modules;
}
