#pragma once
// TFrmCliAncestro: the base form of the ancestor forms and of every screen.
// It has no controls of its own; it carries the helpers the screens call:
// the remote-function call with its variant-array convention, reading one
// element of a variant array, a dictionary of a dataset's parameters, a modal
// option chooser, the pending-edit guard, enabling and colouring a control
// tree, page-control tab handling, centring, a substring helper, the
// company's currency symbol and the registration of detail datasets for the
// Excel export.
//
// Remote calls (ExecRemoteFunctionTS): the server's Generic method gets
// [function name, the caller's values...] and answers [error text,
// results...]. The caller gets the server's result (0 success by the
// server's convention), the error text, and the results from index 0. Any
// failure of the Exception family on the way (no connection, a dispatch or
// server error, a result that is not an integer) gives 1 and, unless the
// server already gave a text, "Error al llamar la función remota 'X'" CR LF
// "Error: " and the message. Exceptions of other kinds pass through. Until
// the server has answered pDataOut is Empty; afterwards it is an array,
// empty when the server gave no results.
//
// The unit's globals are shared by all forms of the process (one ancestor
// form at a time is the supported case); ResetCliAncestroGlobals() frees
// what they hold and clears them, for tests.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

#include "formsvc/ZDatasetLogList.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Graphics.h"

#include "platform/db/DBClient.h"
#include <utility>
class TCustomRemoteServer;
class TDataModule;
class TDataSet;
class TPageControl;
class TZLngDefi;

OSTRAK_EXCEPTION(OstrakException, Exception);

// The value of one dataset parameter and the variant type it is sent as.
struct TZParams {
    QVariant VAL_PARA;
    qint16 TIP_DATO = 12;
};
using TZDiccParams = QHash<QString, TZParams>;

// Components a form makes at run time, found again by name. The list owns
// them: it frees every one still alive, last first, ignoring what freeing
// one raises. A component freed elsewhere leaves an empty slot.
class TZListComponents {
public:
    TZListComponents() = default;
    TZListComponents(const TZListComponents&) = delete;
    TZListComponents& operator=(const TZListComponents&) = delete;
    ~TZListComponents();

    // Creates a component without owner, appends it and returns its index.
    int Add();
    // Appends a slot holding component (may be null); returns its index.
    int AddItem(TComponent* component = nullptr);
    int Count() const { return int(m_items.size()); }
    // EListError outside the list.
    TComponent* Items(int index) const;
    void SetItem(int index, TComponent* component);

    // The first component whose name, trimmed, equals aName trimmed, without
    // case; null when none.
    TComponent* ItemByName(const QString& aName) const;
    bool ItemIs(const QString& aName, const QMetaObject& aClass) const;
    // EListError outside the list.
    bool ItemIs(int aIndex, const QMetaObject& aClass) const;

private:
    QList<QPointer<TComponent>> m_items;
};

class TZDatasetToExportItem {
public:
    QString Titulo() const { return FTitulo; }
    void SetTitulo(const QString& value) { FTitulo = value; }
    TClientDataSet* DataSet() const { return FDataSet; }
    // Also takes the dataset's command text, trimmed, as SQLInicial.
    void SetDataSet(TClientDataSet* value);
    QString SQLInicial() const { return FSQLInicial; }
    TNotifyEvent OnBeforeExport() const { return FOnBeforeExport; }
    void SetOnBeforeExport(TNotifyEvent value) { FOnBeforeExport = std::move(value); }

private:
    QString FTitulo;
    QString FSQLInicial;
    QPointer<TClientDataSet> FDataSet;
    TNotifyEvent FOnBeforeExport;
};

// The detail datasets offered by the Excel export, in registration order.
class TZDatasetToExportList {
public:
    TZDatasetToExportList() = default;
    TZDatasetToExportList(const TZDatasetToExportList&) = delete;
    TZDatasetToExportList& operator=(const TZDatasetToExportList&) = delete;
    ~TZDatasetToExportList();

    // A dataset already registered changes nothing (its index comes back).
    int Add(TClientDataSet* aDataset, const QString& aTitulo, TNotifyEvent aOnBeforeExport);
    int IndexOf(const TClientDataSet* aDataset) const;
    // Frees the item at index (EListError outside the list).
    void Delete(int index);
    int Count() const { return int(m_items.size()); }
    TZDatasetToExportItem* Items(int index) const;
    // The leading texts that are not blank (trimmed), then every title.
    QStringList Titulos(const QStringList& leading) const;

private:
    QList<TZDatasetToExportItem*> m_items;
};

// Unit globals.
extern TZListComponents* gRntmComps;
extern TZDatasetToExportList* gExportarConDetalle;
extern TZDatasetLogList* gDtsLogsDeta;
extern TNotifyEvent gSpbPreviewClick;
extern TNotifyEvent gSpbReporteClick;
extern TNotifyEvent gImprimir3Click;
extern TNotifyEvent gImprimir1Click;
extern TNotifyEvent gPrepararPaginaClick;
void ResetCliAncestroGlobals();

class TFrmCliAncestro : public TForm {
    Q_OBJECT
public:
    explicit TFrmCliAncestro(TComponent* AOwner);
    ~TFrmCliAncestro() override;

    static int ExecRemoteFunctionTS(TCustomRemoteServer* DCOMConn, const QString& FunctionName,
                                    const QVariant& pDataIn, QVariant& pDataOut, QString& pStError);
    int ExecRemoteFunction(TCustomRemoteServer* DCOMConn, const QString& FunctionName,
                           const QVariant& pDataIn, QVariant& pDataOut, QString& pStError);

    static QVariant ValOfVarArray(const QVariant& Value, int ValIndex, const QVariant& DefaultValue);
    static QVariant ValOfVarArray(const QVariant& Value, int ValIndex);

    // OstrakException while the dataset is being edited or inserted into.
    void ValidarDtsState(TDataSet* pDtsValidar);
    // No parameters: the dictionary is reset to nothing.
    void ObtenerDiccParams(TClientDataSet* pDataset, std::optional<TZDiccParams>& pDiccParams);
    QString ObtenerSimboloMoneda(TClientDataSet* pCdsTemporal, qint16 gSmCodEmpr);
    // The chosen option's index, -1 when cancelled or nothing is chosen.
    int InputOptionSelect(const QString& aCaption, const QStringList& aOptions, int aItemIndex,
                          const QString& aGroupCaption);
    // "" when a marker is missing or B is found before A ends.
    QString CopyFromTo(const QString& S, const QString& A, const QString& B, bool IncludeAB);
    void ExportarConDetalle_Agregar(TClientDataSet* aDataSet, const QString& aTitulo,
                                    TNotifyEvent aOnBeforeExport);
    void ExportarConDetalle_Eliminar(TClientDataSet* aDataSet);

    static void PropagateEnable(TControl* pControl, bool Value, TColor aClEnabled, TColor aClDisabled);
    static void PropagateEnable(TWinControl* pControl, bool Value, TColor aClEnabled, TColor aClDisabled);
    static void PropagateEnable(const QList<TControl*>& pControls, bool Value, TColor aClEnabled,
                                TColor aClDisabled);
    static void PropagateEnable(const QList<TWinControl*>& pControls, bool Value, TColor aClEnabled,
                                TColor aClDisabled);
    static void SetPageControlTab(TPageControl* aPageControl, int aPageIndex, bool ActivePageTabVisible,
                                  bool HideTabs);
    static void CenterControl(TControl* aControl, TControl* aParent, bool doVertical);

    // Shows the linked-libraries window modally, owned by the form, and
    // frees it.
    void verDlgDependInfo(TComponent* Sender);
    // Translation at start-up. InicLanguage reads the language of the user
    // or of the company through pCdsTemporal (a client dataset on the ad-hoc
    // provider; nothing happens without one) and hands it to AsignarIdioma,
    // which fetches the program's language text from the translation
    // service named by the GN_WEBSE row of type "EML" and gives it to every
    // translator of the form. Errors of the two queries reach the caller;
    // a missing address, a language of 0 or any failure of the service
    // leave the translators as they were, silently.
    void InicLanguage(TClientDataSet* pCdsTemporal, const QString& gStCodiUsua, const QString& gStNombProg);
    void InicLanguage(TClientDataSet* pCdsTemporal, qint16 gSmCodEmpr, const QString& gStNombProg);
    // Translates with the run-time translator (the "ZLngDefiOstrak" of
    // gRntmComps), then with every translator of exactly the class TZLngDefi
    // the form owns, in component order.
    void Traducir(TForm* aForm);
    void Traducir(TDataModule* aDataModule);

protected:
    void AsignarIdioma(TClientDataSet* pCdsTemporal, qint16 pSmCodLang, const QString& pStNombProg);

private:
    template <class TRoot>
    void TraducirRaiz(TRoot* aRoot);
    QList<TZLngDefi*> TraductoresPropios(const TZLngDefi* except) const;
};

// The name of the run-time translator in gRntmComps.
inline const QString kZLngDefiOstrak = QStringLiteral("ZLngDefiOstrak");

// The message of the pending-edit guard.
inline const QString kMsgCambiosPendientes = QStringLiteral(
    "Hay cambios pendientes que deben ser aplicados y/o cancelados antes de continuar. Valide por favor.");
