#pragma once
// IAppServer: the late-bound face of an application server, as a client sees
// it through its connection's AppServer.
//
// Methods are called by name with a list of variant arguments passed by
// reference: a method may write into any of them (the output arrays and
// message texts of the suite's server methods) and the caller reads them
// back from the same list after the call. Names are matched without case,
// as automation does. A name the server does not know raises EOleError
// "Method 'X' not supported by automation object"; a call with the wrong
// number of arguments raises EOleSysError "Invalid number of parameters"
// (DISP_E_BADPARAMCOUNT). Anything a method raises reaches the caller as it
// was raised.
//
// Providers are reached by name (without case); an unknown name raises
// EOleError "Provider not exported: X".
//
// TAppServerObject is the dispatch table the servers build on: a server
// registers its methods (with their argument count) and its providers in
// its constructor.

#include "platform/appserver/ComObj.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>

class IProvider;

// Header-only, like Provider.h, so the client dataset can hold one without
// linking the server side.
class IAppServer {
public:
    virtual ~IAppServer() = default;

    // Late-bound call: args are read and written in place.
    virtual QVariant Call(const QString& method, QVariantList& args) = 0;
    QVariant Call(const QString& method)
    {
        QVariantList none;
        return Call(method, none);
    }

    // True when the server answers to that method name.
    virtual bool HasMethod(const QString& method) const = 0;

    virtual QStringList GetProviderNames() const = 0;
    virtual IProvider& Provider(const QString& name) = 0;
};

class TAppServerObject : public IAppServer {
public:
    // argCount -1 accepts any number of arguments.
    using TMethod = std::function<QVariant(QVariantList& args)>;

    TAppServerObject() = default;
    TAppServerObject(const TAppServerObject&) = delete;
    TAppServerObject& operator=(const TAppServerObject&) = delete;
    ~TAppServerObject() override;

    QVariant Call(const QString& method, QVariantList& args) override;
    using IAppServer::Call;
    bool HasMethod(const QString& method) const override;

    QStringList GetProviderNames() const override;
    IProvider& Provider(const QString& name) override;

protected:
    void RegisterMethod(const QString& name, int argCount, TMethod method);
    // The server keeps the provider for its own lifetime.
    void RegisterProvider(const QString& name, std::shared_ptr<IProvider> provider);

private:
    struct TEntry {
        QString Name;
        int ArgCount;
        TMethod Method;
    };
    struct TProviderEntry {
        QString Name;
        std::shared_ptr<IProvider> Provider;
    };
    const TEntry* find(const QString& name) const;

    QList<TEntry> m_methods;
    QList<TProviderEntry> m_providers;
};
