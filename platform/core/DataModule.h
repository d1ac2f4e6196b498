#pragma once
// TDataModule: the non-visual root component that holds a unit's datasets,
// connections and other components. It owns what is created with it as
// owner, like any component, and adds the two events of a module's life.
//
// Construction puts the module and the components its constructor creates
// in csLoading; AfterConstruction() ends loading (Loaded() on the owned
// components, then on the module) and fires OnCreate. Create via
// TDataModule::Create<T>(...), which calls it, or call it yourself once the
// most derived constructor has run; only the first call does anything.
// OnDestroy fires once, in BeforeDestruction (Free, or the owner freeing the
// module), while the module and its components are whole; a module deleted
// without Free fires it in ~TDataModule, when the derived parts are gone
// but the owned components still live.
//
// Without a user-interface layer there is nobody to show an error: an
// exception of OnCreate reaches the caller of Create (the module is freed
// first) or of AfterConstruction. One raised by OnDestroy is dropped, so that
// the module and its components always go.

#include "platform/core/Component.h"

#include <utility>

class TDataModule : public TComponent {
    Q_OBJECT
public:
    explicit TDataModule(TComponent* AOwner = nullptr);
    ~TDataModule() override;

    template <class T, class... Args>
    static T* Create(Args&&... args)
    {
        T* module = new T(std::forward<Args>(args)...);
        try {
            module->AfterConstruction();
        } catch (...) {
            module->Free();
            throw;
        }
        return module;
    }

    void AfterConstruction();
    void BeforeDestruction() override;
    bool Created() const { return m_created; }

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;

protected:
    virtual void DoCreate();
    virtual void DoDestroy();

private:
    void fireDestroy();

    bool m_created = false;
    bool m_destroyFired = false;
};
