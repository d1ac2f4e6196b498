#pragma once
// TAdjPaost: the employee-files button of a screen. Bound to a data source
// (two field data links: the employee-code field and the record-sequence
// field) it shows whether the current record has files in GN_ARCHI for its
// program ("ADJUNB") or not ("ADJUNA"), refuses the deletion of a record
// that has files, and on a click opens the upload window (TFrmGnArchi) for
// the record.
//
// Hooks: it takes over the dataset's after-scroll, after-post and
// before-delete handlers and calls the saved ones itself, first after a
// scroll or a post, and before a delete only once the check passed. They
// are given back when the data source changes or the button is destroyed;
// a freed data source is forgotten. The count runs on a plain client
// dataset over DtsPTemporal made for each count.

#include <QString>

#include <memory>

#include "platform/db/DB.h"
#include "platform/ui/Buttons.h"

class TCustomRemoteServer;
class TDataSource;
class TFieldDataLink;

enum class TModulo {
    GN, PE, FA, ME, PO, CN, CZ, CA, TS, NM, GE, CO, AF, SG, GD, RD, PS, GR, GW, RL,
    SL, AC, ED, EC, SO, BP, FD, CR, BI, CT, IG, PR, PN, PG, DA, NE, FT, CM, IK, WF
};
inline constexpr int kModuloCount = 40;
extern const char* const cArStModulos[kModuloCount];

class TAdjPaost : public TSpeedButton {
    Q_OBJECT
    Q_PROPERTY(QString CampoCodEmpl READ GetCodEmpl WRITE SetCodEmpl)
    Q_PROPERTY(QString CampoSecRegistro READ GetRmtRegi WRITE SetRmtRegi)
public:
    explicit TAdjPaost(TComponent* AOwner);
    ~TAdjPaost() override;

    TCustomRemoteServer* RemoteServer() const { return FRemoteServer; }
    void SetServidor(TCustomRemoteServer* value);
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* value);
    TModulo ModuloOstrak() const { return FModulo; }
    void SetModulo(TModulo value);
    QString ModuloTexto() const { return FModuloTexto; }
    QString GetCodEmpl() const;
    void SetCodEmpl(const QString& value);
    QString GetRmtRegi() const;
    void SetRmtRegi(const QString& value);
    int CodigoEmpresa() const { return FCodEmpr; }
    void SetCodEmpr(int value) { FCodEmpr = value; }
    QString CodigoPrograma() const { return FCodProg; }
    void SetCodProg(const QString& value) { FCodProg = value; }
    QString CodigoUsuario() const { return FCodUsua; }
    void SetCodUsua(const QString& value) { FCodUsua = value; }

    // "ADJUNA" or "ADJUNB".
    QString GlyphName() const { return m_glyphName; }

    void Click() override;
    void ValidarPropiedades();
    bool VerificarAdjun();
    void AfterScrollDataset(TDataSet* DataSet);
    void AfterPostDataset(TDataSet* DataSet);
    void BeforeDeleteDataset(TDataSet* DataSet);

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void SetGlyphName(const QString& name);
    void Unhook();

    TCustomRemoteServer* FRemoteServer = nullptr;
    std::unique_ptr<TFieldDataLink> FDataLinkEmpl;
    std::unique_ptr<TFieldDataLink> FDataLinkRegi;
    int FCodEmpr = -1;
    QString FCodProg;
    QString FCodUsua;
    TModulo FModulo = TModulo::NM;
    QString FModuloTexto = QStringLiteral("NM");
    TDataSet* FHooked = nullptr;
    TDataSource* FSource = nullptr;
    TDataSetNotifyEvent FAfterScroll, FAfterPost, FBeforeDelete;
    QString m_glyphName;
};

// The button's pictures ("ADJUNA", "ADJUNB"); also named bitmaps.
QImage AdjPaostGlyph(const QString& name);
