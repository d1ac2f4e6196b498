#pragma once
// TZPQuery: the lookup-list button that carries a screen's lookup settings
// (SQL, variables, destination fields, titles, default values, program and
// user codes) for the screen to read; it owns its lists and checks nothing.
// Instalar_Validacion creates the second shared lookup dataset once a
// validating button with tag 0 is on a form.

#include <QStringList>

#include <memory>

#include "platform/ui/Controls.h"
#include "platform/ui/ItemStrings.h"

class QToolButton;
class TDataSet;
class SDCOMConnection;
class SClientDataSet;

class TZPQuery : public TControl {
    Q_OBJECT
    Q_MOC_INCLUDE("platform/db/DB.h")
    Q_PROPERTY(TStrings* Titulos READ TitulosLista WRITE SetTitulosLista)
    Q_PROPERTY(TDataSet* DataSet READ DataSet WRITE SetDataSet)
public:
    explicit TZPQuery(TComponent* AOwner);
    ~TZPQuery() override;

    bool AbortOnError = false;
    QString Titulo;
    QString AliasField;
    QString LookUpField;
    QString LookUpValue;
    TNotifyEvent AssignSQL;
    QStringList Variables;
    QStringList Valores;
    QStringList SQL;
    QStringList Destino;
    QStringList Titulos;
    // Titulos as the published list (the form translator reaches it by name).
    TStrings* TitulosLista() const { return m_titulos.get(); }
    void SetTitulosLista(TStrings* titulos) { m_titulos->Assign(*titulos); }
    QStringList ValoresDefault;
    QString DataBaseName;
    bool Validate = false;
    QString CodigoPrograma;
    QString CodigoUsuario;

    SDCOMConnection* Servidor() const { return FServidor; }
    void SetServidor(SDCOMConnection* value);
    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* value);
    void Inicializar();

private:
    SDCOMConnection* FServidor = nullptr;
    TDataSet* FDataSet = nullptr;
    std::unique_ptr<TStringListRef> m_titulos = std::make_unique<TStringListRef>(Titulos);
};

void Instalar_Validacion_Query();
// The shared dataset of the lookup lists; null until installed.
SClientDataSet* ConsultaListas();
