/*
 * Keeps a table of methods and a table of providers, through which an object answers requests made
 * by name. Registering a name again replaces its entry, ignoring case, so each lookup has at most
 * one match. Call and Provider throw on an unknown name, while HasMethod lets a caller ask first.
 */
#include "platform/appserver/AppServer.h"

#include "platform/appserver/Provider.h"

TAppServerObject::~TAppServerObject() = default;

// The result points into m_methods, so it must not be kept across a registration.
const TAppServerObject::TEntry* TAppServerObject::find(const QString& name) const
{
    for (const TEntry& e : m_methods)
        if (e.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

QVariant TAppServerObject::Call(const QString& method, QVariantList& args)
{
    const TEntry* e = find(method.trimmed());
    if (!e)
        throw EOleError(QStringLiteral("Method '%1' not supported by automation object").arg(method));
    // A negative ArgCount accepts any number of arguments; with 2, a list of 3 is refused before
    // the method runs.
    if (e->ArgCount >= 0 && args.size() != e->ArgCount)
        throw EOleSysError(QStringLiteral("Invalid number of parameters"), DISP_E_BADPARAMCOUNT);
    return e->Method(args);
}

bool TAppServerObject::HasMethod(const QString& method) const
{
    return find(method.trimmed()) != nullptr;
}

QStringList TAppServerObject::GetProviderNames() const
{
    QStringList names;
    for (const TProviderEntry& p : m_providers)
        names << p.Name;
    return names;
}

// The reference does not share ownership: replacing the provider under this name can destroy the
// object behind it.
IProvider& TAppServerObject::Provider(const QString& name)
{
    for (const TProviderEntry& p : m_providers)
        if (p.Name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return *p.Provider;
    throw EOleError(QStringLiteral("Provider not exported: %1").arg(name));
}

void TAppServerObject::RegisterMethod(const QString& name, int argCount, TMethod method)
{
    for (TEntry& e : m_methods) {
        if (e.Name.compare(name, Qt::CaseInsensitive) == 0) {
            e = {name, argCount, std::move(method)};
            return;
        }
    }
    m_methods.append({name, argCount, std::move(method)});
}

void TAppServerObject::RegisterProvider(const QString& name, std::shared_ptr<IProvider> provider)
{
    for (TProviderEntry& p : m_providers) {
        if (p.Name.compare(name, Qt::CaseInsensitive) == 0) {
            p.Provider = std::move(provider);
            return;
        }
    }
    m_providers.append({name, std::move(provider)});
}
