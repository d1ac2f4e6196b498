/*
 * Defines the count provider and adds it, the free-statement provider and the table-bound ones to
 * the list from which new servers build theirs.
 */
#include "platform/appserver/ServerProviders.h"

#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/TableProviders.h"

TExisteProvider::TExisteProvider(TADConnection& connection) : TDataSetProvider(connection)
{
    SetOptions({poReadOnly});
}

TDataPacket TExisteProvider::MakePacket(const TADRowSet& rows, int maxRecords)
{
    // Checked on the rows answered, so the statement has already run when a missing column is
    // refused.
    if (rows.FindColumn(QStringLiteral("EXISTE")) < 0)
        throw EDatabaseError(QStringLiteral("DtsPExiste: the statement must answer the column EXISTE"));
    return TDataSetProvider::MakePacket(rows, maxRecords);
}

void RegisterServerProviders()
{
    // The factory runs for each new server and ties the provider to that server's connection.
    TOstrakAppServer::RegisterProviderClass(QStringLiteral("DtsPTemporal"), [](TOstrakAppServer& server) {
        return std::make_shared<TDataSetProvider>(server.Connection());
    });
    TOstrakAppServer::RegisterProviderClass(QStringLiteral("DtsPExiste"), [](TOstrakAppServer& server) {
        return std::make_shared<TExisteProvider>(server.Connection());
    });
    RegisterTableProviders();
}
