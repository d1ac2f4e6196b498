#pragma once
// TCustomRemoteServer: the base of the connection components between a
// client and its application server, the component a client dataset's
// RemoteServer points to. The client dataset calls only its virtual and
// inline members; the concrete connections (TDispatchConnection,
// TDCOMConnection) are in platform/appserver/MConnect.h.
//
// Connected goes through the virtual SetConnected (while a stored layout is
// loading it is only remembered, and takes effect in Loaded): BeforeConnect, the
// connect, AfterConnect; BeforeDisconnect, the disconnect, AfterDisconnect.
// A failed connect raises and leaves the component disconnected, with no
// After event. AppServer is the server while connected; asking for it while
// disconnected raises. GetServer connects first when needed.

#include "platform/core/Component.h"
#include "platform/db/Midas.h"

class TCustomRemoteServer : public TComponent {
    Q_OBJECT
    Q_PROPERTY(bool Connected READ Connected WRITE SetConnected)
public:
    explicit TCustomRemoteServer(TComponent* AOwner = nullptr);
    ~TCustomRemoteServer() override;

    bool Connected() const { return GetConnected(); }
    virtual void SetConnected(bool value);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

    // The server while connected; EOleError otherwise.
    virtual IAppServer* AppServer() const = 0;
    // Connects when needed and returns the server.
    virtual IAppServer* GetServer();

    void Loaded() override;

    TNotifyEvent BeforeConnect;
    TNotifyEvent AfterConnect;
    TNotifyEvent BeforeDisconnect;
    TNotifyEvent AfterDisconnect;

protected:
    virtual bool GetConnected() const = 0;
    virtual void DoConnect() = 0;
    virtual void DoDisconnect() = 0;

private:
    bool m_streamedConnected = false;
};
