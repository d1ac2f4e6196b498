#include "content/UAdjButton.h"

#include "platform/db/RemoteServer.h"

TAdjButton::TAdjButton(TComponent* AOwner) : TSpeedButton(AOwner)
{
    SetBounds(0, 0, 28, 28);
    SetFlat(true);
}

TAdjButton::~TAdjButton() = default;

void TAdjButton::SetRemoteServer(TCustomRemoteServer* value)
{
    if (FRemoteServer == value)
        return;
    if (FRemoteServer)
        FRemoteServer->RemoveFreeNotification(this);
    FRemoteServer = value;
    if (FRemoteServer)
        FRemoteServer->FreeNotification(this);
}

void TAdjButton::Notification(TComponent* component, TOperation operation)
{
    TSpeedButton::Notification(component, operation);
    if (operation == opRemove && component == FRemoteServer)
        FRemoteServer = nullptr;
}
