#pragma once
// The connection components between a client and its application server,
// built on TCustomRemoteServer (platform/db/RemoteServer.h, the base a client
// dataset's RemoteServer points to): TDispatchConnection (a server reached by class identifier or ProgID) and
// TDCOMConnection (the DCOM flavour, with the computer name).
//
// DCOM does not exist here. Connecting looks the class up in the process's
// COM class registry (ComObj.h) and creates the registered server in this
// process; ComputerName is kept and shown but never dialled. ServerGUID wins
// when set; otherwise ServerName (a ProgID) is looked up. An unknown class
// raises EOleSysError "Class not registered"; neither set raises EOleError
// "Cannot connect, <Name> must contain a valid ServerName or ServerGUID".
//
// Setting ServerGUID fills ServerName with the class's ProgID when the
// registry knows it; setting ServerName fills ServerGUID with the class
// identifier it names, or clears it when the name is unknown. Either setter
// disconnects first, unless the component is being loaded.
//
// AppServer is the server while connected; asking for it while disconnected
// raises EOleError.

#include "platform/appserver/AppServer.h"
#include "platform/appserver/ComObj.h"
#include "platform/db/RemoteServer.h"

#include <QString>

#include <memory>

class TDispatchConnection : public TCustomRemoteServer {
    Q_OBJECT
    Q_PROPERTY(QString ServerGUID READ ServerGUID WRITE SetServerGUID)
    Q_PROPERTY(QString ServerName READ ServerName WRITE SetServerName)
public:
    explicit TDispatchConnection(TComponent* AOwner = nullptr);
    ~TDispatchConnection() override;

    // Registry form "{8-4-4-4-12}", empty when unset.
    QString ServerGUID() const;
    // Raises EConvertError for a text that is no GUID (after disconnecting).
    void SetServerGUID(const QString& value);
    QString ServerName() const { return m_serverName; }
    void SetServerName(const QString& value);

    IAppServer* AppServer() const override;

protected:
    bool GetConnected() const override { return m_server != nullptr; }
    void DoConnect() override;
    void DoDisconnect() override;
    // The class to create: ServerGUID, or the class ServerName names.
    TGUID ServerClassID() const;

private:
    TGUID m_serverGuid;
    QString m_serverName;
    std::shared_ptr<IAppServer> m_server;
};

class TDCOMConnection : public TDispatchConnection {
    Q_OBJECT
    Q_PROPERTY(QString ComputerName READ ComputerName WRITE SetComputerName)
public:
    explicit TDCOMConnection(TComponent* AOwner = nullptr);
    ~TDCOMConnection() override;

    QString ComputerName() const { return m_computerName; }
    // Disconnects unless loading, as the class setters do.
    void SetComputerName(const QString& value);

private:
    QString m_computerName;
};
