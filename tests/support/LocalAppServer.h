#pragma once
// The local application server on this program's PostgreSQL fixture
// database, for tests that talk to it through a connection component.

#include "platform/appserver/MConnect.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "support/PgFixture.h"

namespace ostrak::test {

// The local application server's settings for this program's database.
inline TAppServerSettings LocalAppServerSettings()
{
    const PgConnInfo& info = pgInfo();
    TAppServerSettings settings;
    settings.Server = info.host;
    settings.Port = info.port;
    settings.Database = info.database;
    settings.UserName = info.user;
    return settings;
}

// The local application server registered under OstrakAppServerProgID with
// the server's providers.
inline void RegisterLocalAppServer(const TAppServerSettings& settings = LocalAppServerSettings())
{
    RegisterServerProviders();
    RegisterOstrakAppServer(settings);
}

// Registers the local server on this program's database and opens conn on it.
inline void OpenLocalServer(TDCOMConnection& conn)
{
    RegisterLocalAppServer();
    conn.SetServerName(OstrakAppServerProgID);
    conn.Open();
}

}  // namespace ostrak::test
