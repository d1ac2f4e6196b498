#pragma once
// TZsDivPol: the political-division button. It is bound to a data source of
// the screen; Campos names the screen's fields for country, department,
// municipality and locality, in that order (fewer lines: the missing codes
// read as 0 and are never written).
//
// A click checks the data source, its dataset and a connection (taken from
// the dataset when it is a client dataset and none is set), then opens the
// picker (TFrmPolitica) on the codes the fields hold, a field that is missing,
// null, not above 0 or unreadable counting as 0. When the user accepts, the
// record is put in edit (a record is appended to an empty dataset) and each
// named field that exists gets its code. When the user cancels or closes the
// picker the dataset is left exactly as it was: no edit, no append, no code
// written.
//
// The checks raise "No se ha asociado un Datasource.", "El Datasource
// asociado no posee un dataset asignado" and "No se ha asociado un servidor
// DCOM válido" before any form opens; any later failure comes back as
// "Error asignando División Política: " followed by its message. The picker
// is freed on every path.
//
// The button hears when its data source or its connection is freed and
// drops it.

#include <memory>

#include "platform/core/Classes.h"
#include "platform/ui/Buttons.h"

class TCustomRemoteServer;
class TDataSource;
class TFieldDataLink;

class TZsDivPol : public TSpeedButton {
    Q_OBJECT
    Q_PROPERTY(TStrings* Campos READ Campos WRITE SetCampos)
public:
    explicit TZsDivPol(TComponent* AOwner);
    ~TZsDivPol() override;

    TStrings* Campos() const { return FCampos.get(); }
    // Copies the lines.
    void SetCampos(TStrings* campos);
    void SetCampos(const QStringList& campos);
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    TCustomRemoteServer* RemoteServer() const { return FRemoteServer; }
    void SetRemoteServer(TCustomRemoteServer* server);

    void Click() override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    std::unique_ptr<TStringList> FCampos;
    std::unique_ptr<TFieldDataLink> FDataLink;
    TCustomRemoteServer* FRemoteServer = nullptr;
};

// The button's two 25 x 25 glyphs, registered as "ZsDivPol".
void RegisterZsDivPolBitmap();
