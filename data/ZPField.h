#pragma once
// TZPField: the lookup button of a screen that also makes its destination
// field self-checking. Once Instalar_Validacion has run, a value typed into
// the field named by the first Destino entry is looked up with the
// component's SQL on the application server (the value bound as a parameter,
// never spliced); no matching row shows " Valor para campo [label] no valido "
// and cancels the assignment silently (the field ends empty unless
// AbortOnError keeps the previous value); a match hands the LookUpField
// column to LookUpValue and runs the field's own validate and change handlers.
// The statement is rebuilt each time from the component's SQL, which is never
// changed by a check. At most 30 validating components are numbered, in the
// order of the application's forms and their components; the field's Tag holds
// the number. Installing twice keeps the handlers saved the first time.

#include <QPointer>
#include <QStringList>

#include <memory>

#include "platform/db/DB.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ItemStrings.h"

class QToolButton;
class TDCOMConnection;
class SClientDataSet;

class TZPField : public TControl {
    Q_OBJECT
    Q_MOC_INCLUDE("data/USClientDataSet.h")
    Q_PROPERTY(TStrings* Titulos READ TitulosLista WRITE SetTitulosLista)
    Q_PROPERTY(SClientDataSet* DataSet READ DataSet WRITE SetDataSet)
public:
    explicit TZPField(TComponent* AOwner);
    ~TZPField() override;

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
    QString DataBaseName;
    bool Validate = false;

    TDCOMConnection* Servidor() const { return FServidor; }
    void SetServidor(TDCOMConnection* value);
    SClientDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(SClientDataSet* value);

    void Inicializar();
    // Installs the check on every validating component of every form.
    static void Conectar_Eventos();
    bool Validar_Parametros();
    // The statement a check for value runs: the component's SQL with the
    // condition on the first variable and the parameter PZP_VALOR.
    QString SentenciaConsulta() const;

    // The saved handlers of the validated field.
    TFieldNotifyEvent FValidateOriginal;
    TFieldNotifyEvent FChangeOriginal;

private:
    friend void Validar_Campo(TField* Sender);
    TDCOMConnection* FServidor = nullptr;
    SClientDataSet* FDataSet = nullptr;
    QPointer<TField> FCampoInstalado;
    std::unique_ptr<TStringListRef> m_titulos = std::make_unique<TStringListRef>(Titulos);
};

void Instalar_Validacion();
void Validar_Campo(TField* Sender);
void Ejecutar_Eventos(TZPField* Componente, TField* Campo);
// The component installed under number (1 to 30), or null.
TZPField* ComponenteRegistrado(int numero);
