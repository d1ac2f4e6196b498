#pragma once
// The local application server on this program's database, behind a
// connection that records every statement a client dataset opens (its text
// without the line ends and its parameters) and every late-bound method
// called on the server (its name and the arguments as sent; the password of
// ProgramLogin, element 2 of its input array, is kept only as "*****", so
// no recording ever holds it).

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <map>
#include <memory>

#include "data/USDCOMConnection.h"
#include "platform/appserver/AppServer.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/Provider.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/db/Params.h"
#include "support/LocalAppServer.h"
#include "support/PgFixture.h"

namespace ostrak::test {

struct TSeenStatement {
    QString text;
    QMap<QString, QVariant> params;
};

struct TSeenCall {
    QString method;
    QVariantList args;
};

inline const QString kMaskedPassword = QStringLiteral("*****");

// The arguments as recorded: a password given to ProgramLogin is masked.
inline QVariantList MaskedArguments(const QString& method, const QVariantList& args)
{
    QVariantList copy = args;
    if (method.compare(QStringLiteral("ProgramLogin"), Qt::CaseInsensitive) == 0 && !copy.isEmpty() &&
        copy[0].typeId() == QMetaType::QVariantList) {
        QVariantList in = copy[0].toList();
        if (in.size() > 2 && !in[2].toString().isEmpty())
            in[2] = kMaskedPassword;
        copy[0] = QVariant(in);
    }
    return copy;
}

class TSpyProvider : public IProvider {
public:
    TSpyProvider(IProvider& inner, QList<TSeenStatement>& seen) : m_inner(inner), m_seen(seen) {}
    TDataPacket GetRecords(const QString& commandText, const TParams& params, int maxRecords) override
    {
        QString text = commandText;
        text.remove(QStringLiteral("\r\n"));
        TSeenStatement s{text, {}};
        for (int i = 0; i < params.Count(); ++i)
            s.params.insert(params[i]->Name().toUpper(), params[i]->Value());
        m_seen << s;
        return m_inner.GetRecords(commandText, params, maxRecords);
    }
    TApplyResult ApplyUpdates(const QString& c, const TParams& p, const TDataPacket& d, int m) override
    {
        return m_inner.ApplyUpdates(c, p, d, m);
    }
    int Execute(const QString& c, const TParams& p) override { return m_inner.Execute(c, p); }
    void GetParams(const QString& c, TParams& p) override { m_inner.GetParams(c, p); }

private:
    IProvider& m_inner;
    QList<TSeenStatement>& m_seen;
};

class TSpyServer : public IAppServer {
public:
    TSpyServer(IAppServer* inner, QList<TSeenStatement>& seen, QList<TSeenCall>* calls = nullptr)
        : m_inner(inner), m_seen(seen), m_calls(calls)
    {
    }
    QVariant Call(const QString& method, QVariantList& args) override
    {
        if (m_calls)
            m_calls->append({method, MaskedArguments(method, args)});
        return m_inner->Call(method, args);
    }
    bool HasMethod(const QString& method) const override { return m_inner->HasMethod(method); }
    QStringList GetProviderNames() const override { return m_inner->GetProviderNames(); }
    IProvider& Provider(const QString& name) override
    {
        auto& p = m_providers[name.toUpper()];
        if (!p)
            p = std::make_unique<TSpyProvider>(m_inner->Provider(name), m_seen);
        return *p;
    }

private:
    IAppServer* m_inner;
    QList<TSeenStatement>& m_seen;
    QList<TSeenCall>* m_calls;
    std::map<QString, std::unique_ptr<TSpyProvider>> m_providers;
};

class TSpyConnection : public SDCOMConnection {
public:
    explicit TSpyConnection(TComponent* owner = nullptr) : SDCOMConnection(owner) {}
    IAppServer* AppServer() const override
    {
        IAppServer* inner = SDCOMConnection::AppServer();
        if (!m_spy || m_spyOf != inner) {
            auto* self = const_cast<TSpyConnection*>(this);
            m_spy = std::make_unique<TSpyServer>(inner, self->seen, &self->calls);
            m_spyOf = inner;
        }
        return m_spy.get();
    }
    int count(const QString& piece) const
    {
        int n = 0;
        for (const auto& s : seen)
            n += s.text.contains(piece) ? 1 : 0;
        return n;
    }
    // The method names called, in order.
    QStringList methods() const
    {
        QStringList names;
        for (const auto& c : calls)
            names << c.method;
        return names;
    }
    QList<TSeenStatement> seen;
    QList<TSeenCall> calls;

protected:
    // The server object goes with the connection: its wrapper too, so a new
    // object (maybe at the same address) never meets the old providers.
    void DoDisconnect() override
    {
        m_spy.reset();
        m_spyOf = nullptr;
        SDCOMConnection::DoDisconnect();
    }

private:
    mutable std::unique_ptr<TSpyServer> m_spy;
    mutable IAppServer* m_spyOf = nullptr;
};

}  // namespace ostrak::test
