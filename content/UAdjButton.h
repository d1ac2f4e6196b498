#pragma once
// TAdjButton: the attachment button of a screen. The ancestor forms hand
// it the application-server connection (RemoteServer, not owned), the user,
// the program and the user type, the company, and the rights the user has on
// the screen's attachments: ModAdjuntos (may change them), Insert and Delete
// (1 allowed, 0 not). The attachment window it opens comes with the
// attachment services of the screens.

#include <QPointer>
#include <QString>

#include "platform/ui/Buttons.h"

class TCustomRemoteServer;

class TAdjButton : public TSpeedButton {
    Q_OBJECT
    Q_PROPERTY(QString Usuario READ Usuario WRITE SetUsuario)
    Q_PROPERTY(QString Programa READ Programa WRITE SetPrograma)
    Q_PROPERTY(QString TipoUsuario READ TipoUsuario WRITE SetTipoUsuario)
    Q_PROPERTY(int Empresa READ Empresa WRITE SetEmpresa)
    Q_PROPERTY(int Insert READ Insert WRITE SetInsert)
    Q_PROPERTY(int Delete READ Delete WRITE SetDelete)
    Q_PROPERTY(bool ModAdjuntos READ ModAdjuntos WRITE SetModAdjuntos)
public:
    explicit TAdjButton(TComponent* AOwner);
    ~TAdjButton() override;

    TCustomRemoteServer* RemoteServer() const { return FRemoteServer; }
    // Stores the connection (not owned; forgotten when it is destroyed).
    void SetRemoteServer(TCustomRemoteServer* value);
    QString Usuario() const { return FUsuario; }
    void SetUsuario(const QString& value) { FUsuario = value; }
    QString Programa() const { return FPrograma; }
    void SetPrograma(const QString& value) { FPrograma = value; }
    QString TipoUsuario() const { return FTipoUsuario; }
    void SetTipoUsuario(const QString& value) { FTipoUsuario = value; }
    int Empresa() const { return FEmpresa; }
    void SetEmpresa(int value) { FEmpresa = value; }
    int Insert() const { return FInsert; }
    void SetInsert(int value) { FInsert = value; }
    int Delete() const { return FDelete; }
    void SetDelete(int value) { FDelete = value; }
    bool ModAdjuntos() const { return FModAdjuntos; }
    void SetModAdjuntos(bool value) { FModAdjuntos = value; }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TCustomRemoteServer* FRemoteServer = nullptr;
    QString FUsuario;
    QString FPrograma;
    QString FTipoUsuario;
    int FEmpresa = 0;
    int FInsert = 0;
    int FDelete = 0;
    bool FModAdjuntos = false;
};
