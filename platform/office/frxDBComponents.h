#pragma once
// What units adding data access to the report engine plug into:
// - TfrxDBComponents, the base of a component that supplies report datasets
//   with their connection;
// - the designer's property editors (TfrxComponentProperty for properties
//   that name a component), registered by property type, component class and
//   property name;
// - the designer's objects, each with the index of its image in the
//   engine's object images;
// - the script engine's RTTI modules: classes registered here are created
//   for each script (TfsScript::LoadModules) and add classes to it;
// - the engine's texts by key (frxResources().Get("prNotAssigned")).
// Every registry can be read back and undone by the unit that registered.

#include <QImage>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "platform/core/Component.h"

class TfrxDBComponents : public TComponent {
    Q_OBJECT
public:
    explicit TfrxDBComponents(TComponent* AOwner = nullptr) : TComponent(AOwner) {}
    virtual QString GetDescription() const { return QString(); }
};

// ---- engine texts and object images ----

class TfrxResources {
public:
    // The text of a key; the key itself when unknown.
    QString Get(const QString& key) const;
    // Appends the image and returns its index.
    int AddObjectImage(const QImage& image);
    const QList<QImage>& ObjectImages() const { return m_images; }

private:
    QList<QImage> m_images;
};
TfrxResources& frxResources();

// ---- designer objects ----

struct TfrxObjectItem {
    QString ClassName;
    int ButtonImageIndex = -1;
};

class TfrxObjectCollection {
public:
    void RegisterObject(const QString& className, int imageIndex);
    void UnregisterObject(const QString& className);
    // The registered object of that class, or null.
    const TfrxObjectItem* Find(const QString& className) const;
    const QList<TfrxObjectItem>& Items() const { return m_items; }

private:
    QList<TfrxObjectItem> m_items;
};
TfrxObjectCollection& frxObjects();

// ---- property editors ----

// An editor of a property that holds a component: its value is the
// component's name, or the engine's "not assigned" text.
class TfrxComponentProperty {
public:
    TfrxComponentProperty(TComponent* component, const QString& propertyName);
    virtual ~TfrxComponentProperty();

    TComponent* Component() const { return m_component; }
    QString PropertyName() const { return m_propertyName; }
    // The component the property holds, or null.
    TComponent* GetComponentValue() const;
    virtual QString GetValue() const;

private:
    TComponent* m_component;
    QString m_propertyName;
};

using TfrxPropertyEditorFactory =
    std::function<TfrxComponentProperty*(TComponent* component, const QString& propertyName)>;

struct TfrxPropertyEditorItem {
    QString PropertyType;    // class name of the property's type
    QString ComponentClass;  // the class, or a base, of the edited component
    QString PropertyName;    // without case; empty for every property of the type
    QString EditorClass;
    TfrxPropertyEditorFactory Factory;
};

class TfrxPropertyEditors {
public:
    void Register(const QString& propertyType, const QString& componentClass, const QString& propertyName,
                  const QString& editorClass, TfrxPropertyEditorFactory factory);
    void Unregister(const QString& editorClass);
    // The last registered editor for that property of that component, or null.
    const TfrxPropertyEditorItem* Find(const QString& propertyType, const TComponent* component,
                                       const QString& propertyName) const;
    std::unique_ptr<TfrxComponentProperty> Create(const QString& propertyType, TComponent* component,
                                                  const QString& propertyName) const;
    const QList<TfrxPropertyEditorItem>& Items() const { return m_items; }

private:
    QList<TfrxPropertyEditorItem> m_items;
};
TfrxPropertyEditors& frxPropertyEditors();

// ---- script engine ----

// A script's classes: name and ancestor name, found without case.
class TfsScript {
public:
    TfsScript();
    ~TfsScript();
    void AddClass(const QString& className, const QString& ancestor);
    bool HasClass(const QString& className) const;
    QString AncestorOf(const QString& className) const;
    QStringList Classes() const { return m_order; }
    // Creates every registered RTTI module over this script.
    void LoadModules();

private:
    QMap<QString, QString> m_classes;  // upper-cased name -> ancestor
    QStringList m_order;
    QList<std::shared_ptr<class TfsRTTIModule>> m_modules;
};

class TfsRTTIModule {
public:
    explicit TfsRTTIModule(TfsScript* script) : m_script(script) {}
    virtual ~TfsRTTIModule();
    TfsScript* Script() const { return m_script; }

private:
    TfsScript* m_script;
};

using TfsRTTIModuleFactory = std::function<TfsRTTIModule*(TfsScript* script)>;

class TfsRTTIModules {
public:
    void Add(const QString& moduleClass, TfsRTTIModuleFactory factory);
    void Remove(const QString& moduleClass);
    bool Contains(const QString& moduleClass) const;
    QStringList Names() const;
    int Count() const { return int(m_items.size()); }

private:
    friend class TfsScript;
    QList<QPair<QString, TfsRTTIModuleFactory>> m_items;
};
TfsRTTIModules& fsRTTIModules();
