/*
 * Rewords connection failures with the component and server concerned, and keeps a second class
 * identifier and ProgID in step through the COM registry. Outside loading, both setters disconnect
 * through SetConnected before touching their fields, so a failed disconnect leaves the pair
 * unchanged.
 */
#include "data/USDCOMConnection.h"

#include "platform/appserver/ComObj.h"

void SDCOMConnection::SetConnected(bool value)
{
    try {
        TDCOMConnection::SetConnected(value);
    } catch (const Exception& e) {
        const QChar cr(13);
        const QString computer = ComputerName().trimmed().isEmpty()
                                     ? QStringLiteral("ComputerName: LocalMachine")
                                     : QStringLiteral("ComputerName: ") + ComputerName();
        throw Exception(QStringLiteral("SDCOM ") + Name() +
                        QStringLiteral(". Non successful connection Server!") + cr + cr + computer + cr +
                        QStringLiteral("Server Name: ") + ServerName() + cr + cr +
                        QStringLiteral("Error message:") + cr + e.Message());
    }
}

QString SDCOMConnection::GetServerGUID() const
{
    if (m_serverGuidNet.D1 == 0 && m_serverGuidNet.D2 == 0 && m_serverGuidNet.D3 == 0)
        return QString();
    return GUIDToString(m_serverGuidNet);
}

void SDCOMConnection::SetServerGUID(const QString& value)
{
    if (!Loading())
        SetConnected(false);
    if (value.isEmpty()) {
        m_serverGuidNet = TGUID{};
        return;
    }
    const TGUID guid = StringToGUID(value);
    m_serverGuidNet = guid;
    QString progId;
    // Written straight to the field, since SetServerName would disconnect again and look the
    // identifier up a second time. A class without a registered ProgID keeps the previous name.
    if (TryProgIDFromCLSID(guid, progId))
        m_serverNameNet = progId;
}

void SDCOMConnection::SetServerName(const QString& value)
{
    if (value == m_serverNameNet)
        return;
    if (!Loading()) {
        SetConnected(false);
        TGUID guid;
        // A failed lookup clears the identifier, so the previous name's class is not left paired
        // with the new name.
        if (!TryCLSIDFromProgID(value, guid))
            guid = TGUID{};
        m_serverGuidNet = guid;
    }
    m_serverNameNet = value;
}
