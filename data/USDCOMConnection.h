#pragma once
// SDCOMConnection: the suite's application-server connection. It is a
// TDCOMConnection (ComputerName, ServerGUID, ServerName, Connected, AppServer)
// that also carries a second class identifier and ProgID, and a public-key
// token, which the ancestor forms fill when the suite reaches its server over
// a protocol other than DCOM.
//
// The second pair mirrors the base pair against the COM class registry:
// - SetServerGUID (ServerGUIDNet): disconnects unless loading; an empty text
//   clears the identifier and keeps the name; any other text must be a GUID
//   in registry form (EConvertError otherwise, after the disconnect, with both
//   fields unchanged) and, when the registry knows its class, its ProgID
//   becomes ServerNameNet.
// - SetServerName (ServerNameNet): the current name changes nothing; outside
//   loading it disconnects and takes the identifier the registry gives for
//   the name (cleared when it gives none); while loading only the name is
//   stored, so a streamed identifier survives.
// - GetServerGUID: empty while the identifier's first three parts are zero,
//   else "{8-4-4-4-12}".
//
// Any Exception raised while connecting or disconnecting comes back as one
// plain Exception naming the component, the computer (LocalMachine when
// blank) and the base ServerName, with bare CR line breaks, followed by the
// original message.

#include "platform/appserver/MConnect.h"
#include "platform/core/SysUtils.h"

#include <QString>

class SDCOMConnection : public TDCOMConnection {
    Q_OBJECT
    Q_PROPERTY(QString ServerGUIDNet READ GetServerGUID WRITE SetServerGUID)
    Q_PROPERTY(QString ServerNameNet READ ServerNameNet WRITE SetServerName)
    Q_PROPERTY(QString PublicKeyToken READ PublicKeyToken WRITE SetPublicKeyToken)
public:
    using TDCOMConnection::TDCOMConnection;

    void SetConnected(bool value) override;

    // These name the second pair; the base pair stays reachable as
    // TDispatchConnection::SetServerGUID / SetServerName and by property.
    QString GetServerGUID() const;
    void SetServerGUID(const QString& value);
    QString ServerNameNet() const { return m_serverNameNet; }
    void SetServerName(const QString& value);
    QString PublicKeyToken() const { return m_publicKeyToken; }
    void SetPublicKeyToken(const QString& value) { m_publicKeyToken = value; }

private:
    bool Loading() const { return ComponentState().Contains(csLoading); }

    TGUID m_serverGuidNet;
    QString m_serverNameNet;
    QString m_publicKeyToken;
};
