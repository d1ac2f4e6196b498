#pragma once
// TMultiProceso: the button with which a user picks the companies a
// screen's process will run for. These TEmpresa and TEmpresas are the
// button's own; the host's company model lives apart in namespace Estructu
// (data/Estructu.h).
//
// A click runs the screen's OnClick, checks RemoteServer ("Valor de la
// Propiedad "Servidor Remoto" No Válido") and CodUsua ("Valor de la
// Propiedad "Usuario" No Válido"), which reach the caller before any form
// opens and without OnAfterClick. It then lists the user's companies
// (gn_uempr joined to gn_empre, ordered by name, read through ProviderName,
// which must take the command text as its statement) in TFrmEmpresas: all
// ticked the first time, the previous choice afterwards. OK makes Empresas
// hold the ticked companies, in list order, with their master data; Cancel
// leaves it as it was. Any failure in between (no company for the user, a
// server error) is shown in an error box titled "Ostrak" and goes no
// further. The form and the dataset are freed and OnAfterClick runs on
// every one of these paths.

#include <QString>

#include <functional>

#include "platform/core/Collection.h"
#include "platform/ui/Buttons.h"

class SDCOMConnection;
class TCheckListBox;
class TClientDataSet;

class TEmpresa : public TCollectionItem {
public:
    explicit TEmpresa(TCollection* Collection);
    ~TEmpresa() override;
    // Only the inherited copy.
    void Assign(const TCollectionItem& Source) override;

    qint16 CodEmpr() const { return FCodEmpr; }
    void SetCodEmpr(qint16 v) { FCodEmpr = v; }
    QString NomEmpr() const { return FNomEmpr; }
    void SetNomEmpr(const QString& v) { FNomEmpr = v; }
    QString DirEmpr() const { return FDirEmpr; }
    void SetDirEmpr(const QString& v) { FDirEmpr = v; }
    long double NitEmpr() const { return FNitEmpr; }
    void SetNitEmpr(long double v) { FNitEmpr = v; }
    QString IniEmpr() const { return FIniEmpr; }
    void SetIniEmpr(const QString& v) { FIniEmpr = v; }
    QString RifEmpr() const { return FRifEmpr; }
    void SetRifEmpr(const QString& v) { FRifEmpr = v; }
    QString NumSegu() const { return FNumSegu; }
    void SetNumSegu(const QString& v) { FNumSegu = v; }
    QString NumInce() const { return FNumInce; }
    void SetNumInce(const QString& v) { FNumInce = v; }
    qint16 PaiEmpr() const { return FPaiEmpr; }
    void SetPaiEmpr(qint16 v) { FPaiEmpr = v; }
    QString TipEmpr() const { return FTipEmpr; }
    void SetTipEmpr(const QString& v) { FTipEmpr = v; }

private:
    long double FNitEmpr = 0;
    qint16 FPaiEmpr = 0;
    qint16 FCodEmpr = 0;
    QString FNomEmpr;
    QString FNumSegu;
    QString FTipEmpr;
    QString FRifEmpr;
    QString FNumInce;
    QString FIniEmpr;
    QString FDirEmpr;
};

class TEmpresas : public TCollection {
public:
    TEmpresas();
    ~TEmpresas() override;
    TEmpresa* Add();
    TEmpresa* GetItem(int Index) const;
    void SetItem(int Index, const TEmpresa& Value);
    TEmpresa* operator[](int Index) const { return GetItem(Index); }
};

using TAfterClick = std::function<void()>;

class TMultiProceso : public TSpeedButton {
    Q_OBJECT
    Q_PROPERTY(QString ProviderName READ ProviderName WRITE SetProviderName)
    Q_PROPERTY(QString CodUsua READ CodUsua WRITE SetCodUsua)
public:
    explicit TMultiProceso(TComponent* AOwner);
    ~TMultiProceso() override;

    SDCOMConnection* RemoteServer() const { return FDataBaseName; }
    void SetRemoteServer(SDCOMConnection* server);
    QString ProviderName() const { return FProviderName; }
    void SetProviderName(const QString& v) { FProviderName = v; }
    QString CodUsua() const { return FCodUsua; }
    void SetCodUsua(const QString& v) { FCodUsua = v; }
    TEmpresas* Empresas() const { return FEmpresas; }
    // The button holds, and later frees, the collection given.
    void SetEmpresas(TEmpresas* empresas);
    TAfterClick OnAfterClick;

    bool ExisteEmpresa(qint16 pSmCodEmpr) const;
    void CargarEmpresas(TClientDataSet* Cds, TCheckListBox* Lista);
    void Click() override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    SDCOMConnection* FDataBaseName = nullptr;
    QString FProviderName;
    QString FCodUsua;
    TEmpresas* FEmpresas = nullptr;
};

// The button's 16 x 16 glyph, registered as "MULTIPROCESO".
void RegisterMultiProcesoBitmap();
