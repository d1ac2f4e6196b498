/*
 * Ties a client-side connection component to one server object from the class registry. Holding
 * that object is what being connected means: connecting resolves the class and creates it,
 * disconnecting drops this component's reference.
 */
#include "platform/appserver/MConnect.h"

TDispatchConnection::TDispatchConnection(TComponent* AOwner) : TCustomRemoteServer(AOwner) {}

TDispatchConnection::~TDispatchConnection()
{
    // Disconnect without events: handlers may belong to an owner that is
    // already half gone.
    m_server.reset();
}

QString TDispatchConnection::ServerGUID() const
{
    return IsNullGUID(m_serverGuid) ? QString() : GUIDToString(m_serverGuid);
}

void TDispatchConnection::SetServerGUID(const QString& value)
{
    if (!ComponentState().Contains(csLoading))
        SetConnected(false);
    // Blank text clears only the identifier; the name stays, so the next connect resolves through
    // it.
    if (value.trimmed().isEmpty()) {
        m_serverGuid = TGUID{};
        return;
    }
    // Text that does not parse raises here, before the assignment, so the previous identifier is
    // kept.
    m_serverGuid = StringToGUID(value.trimmed());
    QString progId;
    if (TryProgIDFromCLSID(m_serverGuid, progId))
        m_serverName = progId;
}

void TDispatchConnection::SetServerName(const QString& value)
{
    if (value == m_serverName)
        return;
    // While loading, the name leaves the identifier alone, so a loaded ServerGUID survives
    // whichever property comes first.
    if (!ComponentState().Contains(csLoading)) {
        SetConnected(false);
        TGUID id;
        m_serverGuid = TryCLSIDFromProgID(value, id) ? id : TGUID{};
    }
    m_serverName = value;
}

TGUID TDispatchConnection::ServerClassID() const
{
    if (!IsNullGUID(m_serverGuid))
        return m_serverGuid;
    if (m_serverName.trimmed().isEmpty())
        throw EOleError(
            QStringLiteral("Cannot connect, %1 must contain a valid ServerName or ServerGUID").arg(Name()));
    // Looked up again at connect time, so a class registered after ServerName was set is still
    // found.
    TGUID id;
    if (!TryCLSIDFromProgID(m_serverName, id))
        throw EOleSysError(QStringLiteral("Class not registered"), REGDB_E_CLASSNOTREG);
    return id;
}

void TDispatchConnection::DoConnect()
{
    m_server = CreateComObject(ServerClassID());
}

void TDispatchConnection::DoDisconnect()
{
    m_server.reset();
}

IAppServer* TDispatchConnection::AppServer() const
{
    if (!m_server)
        throw EOleError(QStringLiteral("%1 is not connected to an application server").arg(Name()));
    // The pointer is borrowed: this component's reference to the server ends at disconnect, so
    // fetch it again after reconnecting.
    return m_server.get();
}

TDCOMConnection::TDCOMConnection(TComponent* AOwner) : TDispatchConnection(AOwner) {}

TDCOMConnection::~TDCOMConnection() = default;

void TDCOMConnection::SetComputerName(const QString& value)
{
    if (value == m_computerName)
        return;
    if (!ComponentState().Contains(csLoading))
        SetConnected(false);
    m_computerName = value;
}
