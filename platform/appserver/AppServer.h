#pragma once
// TAppServerObject: the dispatch table the servers build on. A server
// registers its methods (with their argument count) and its providers in its
// constructor. The interfaces it implements, IAppServer and IProvider, live
// with the client dataset (platform/db/Midas.h) and are included from here.

#include "platform/appserver/ComObj.h"
#include "platform/db/Midas.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>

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
