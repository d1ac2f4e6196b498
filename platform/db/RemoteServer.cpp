/*
 * Wraps each real change of the connection state in its before and after events, and holds back a
 * stored state until loading ends.
 */
#include "platform/db/RemoteServer.h"

TCustomRemoteServer::TCustomRemoteServer(TComponent* AOwner) : TComponent(AOwner) {}

TCustomRemoteServer::~TCustomRemoteServer() = default;

void TCustomRemoteServer::SetConnected(bool value)
{
    if (ComponentState().Contains(csLoading)) {
        m_streamedConnected = value;
        return;
    }
    if (value == GetConnected())
        return;
    if (value) {
        if (BeforeConnect)
            BeforeConnect(this);
        DoConnect();
        if (AfterConnect)
            AfterConnect(this);
    } else {
        if (BeforeDisconnect)
            BeforeDisconnect(this);
        DoDisconnect();
        if (AfterDisconnect)
            AfterDisconnect(this);
    }
}

void TCustomRemoteServer::Loaded()
{
    // Runs first, because SetConnected only remembers the value while csLoading is set.
    TComponent::Loaded();
    if (m_streamedConnected) {
        // Cleared before connecting, so a connect that raises leaves nothing remembered.
        m_streamedConnected = false;
        SetConnected(true);
    }
}

IAppServer* TCustomRemoteServer::GetServer()
{
    SetConnected(true);
    return AppServer();
}
