#pragma once
// TAdjButton: the attachment button of a screen. The ancestor forms hand
// it the application-server connection (RemoteServer, not owned), the user,
// the program and the user type, the company, and the rights the user has on
// the screen's attachments: ModAdjuntos (may change them), Insert and Delete
// (1 allowed, 0 not). The screen's layout gives it its dataset and table.
//
// Hooked to a dataset (SetDataset) it takes over the dataset's after-scroll,
// after-close and before-delete handlers and calls the saved ones itself:
// - after a scroll, the saved handler first (not for an empty dataset), then
//   the glyph follows the record: "ADJB" when the record has attachment rows,
//   "ADJ" otherwise;
// - before a delete, the record must have no attachments (else "Registro no
//   puede ser eliminado..." stops the delete); only then the saved handler;
// - after a close, glyph "ADJ", then the saved handler.
// The saved handlers are given back when the button is destroyed or hooked
// to another dataset, so a dataset never calls a destroyed button.
//
// The record's key text joins the values of the fields flagged pfInKey with
// "_" (FieldsManual: the screen puts it into FieldsPrimary instead). A click
// opens the attachments window for the record; when the window stored the
// first files of a record in the document storage service, the GUID it got
// is written into the record's ADJ_GUID through EjecutarSQL, always with a
// key condition (a dataset without key fields is refused, the files kept).
// A record in edit state keeps its pending edits and takes the GUID in place.
// A blank ADJ_GUID counts as none.

#include <QMap>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>

#include "platform/db/DB.h"
#include "platform/ui/Buttons.h"

class TCustomRemoteServer;
class TFrmAdjuntar;
class TStringList;

class TAdjButton : public TSpeedButton {
    Q_OBJECT
    Q_PROPERTY(QString Table READ Table WRITE SetTable)
    Q_PROPERTY(QString Usuario READ Usuario WRITE SetUsuario)
    Q_PROPERTY(QString Programa READ Programa WRITE SetPrograma)
    Q_PROPERTY(QString TipoUsuario READ TipoUsuario WRITE SetTipoUsuario)
    Q_PROPERTY(bool FieldsManual READ FieldsManual WRITE SetFieldsManual)
    Q_PROPERTY(int Empresa READ Empresa WRITE SetEmpresa)
    Q_PROPERTY(int Insert READ Insert WRITE SetInsert)
    Q_PROPERTY(int Update READ Update WRITE SetUpdate)
    Q_PROPERTY(int Delete READ Delete WRITE SetDelete)
    Q_PROPERTY(bool ModAdjuntos READ ModAdjuntos WRITE SetModAdjuntos)
    Q_PROPERTY(QString FormatoFechaCR MEMBER FFormatoFechaCR)
    Q_PROPERTY(QString FormatoFechaBD MEMBER FFormatoFechaBD)
    Q_PROPERTY(QString MotorBD MEMBER FMotorBD)
    Q_PROPERTY(QString Sistema MEMBER FSistema)
    Q_PROPERTY(int TipoAlmacenamiento READ TipoAlmacenamiento WRITE SetTipoAlmacenamiento)
    Q_PROPERTY(QString DataBaseOrigen READ DataBaseOrigen WRITE SetDataBaseOrigen)
    Q_PROPERTY(int MaximoArchivos READ MaximoArchivos WRITE SetMaximoArchivos)
    Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)
public:
    explicit TAdjButton(TComponent* AOwner);
    ~TAdjButton() override;

    TCustomRemoteServer* RemoteServer() const { return FRemoteServer; }
    // Stores the connection (not owned; forgotten when it is destroyed).
    void SetRemoteServer(TCustomRemoteServer* value);
    TDataSet* Dataset() const { return FDataSet; }
    void SetDataset(TDataSet* value);
    QString Table() const { return FTable; }
    // Stored trimmed and upper-cased.
    void SetTable(const QString& value);
    QString Usuario() const { return FUsuario; }
    void SetUsuario(const QString& value) { FUsuario = value; }
    QString Programa() const { return Fprogram; }
    void SetPrograma(const QString& value) { Fprogram = value; }
    QString TipoUsuario() const { return FTipoUsuario; }
    void SetTipoUsuario(const QString& value) { FTipoUsuario = value; }
    TStringList* FieldsPrimary() const { return FFieldsPrimary.get(); }
    void SetFFieldsPrimary(const TStringList* value);
    bool FieldsManual() const { return FFieldsManual; }
    void SetFieldsManual(bool value) { FFieldsManual = value; }
    int Empresa() const { return FEmpresa; }
    void SetEmpresa(int value) { FEmpresa = value; }
    int Insert() const { return FInsert; }
    void SetInsert(int value) { FInsert = value; }
    int Update() const { return FUpdate; }
    void SetUpdate(int value) { FUpdate = value; }
    int Delete() const { return FDelete; }
    void SetDelete(int value) { FDelete = value; }
    bool ModAdjuntos() const { return FModAdjuntos; }
    void SetModAdjuntos(bool value) { FModAdjuntos = value; }
    int TipoAlmacenamiento() const { return FTipoAlmacenamiento; }
    void SetTipoAlmacenamiento(int value) { FTipoAlmacenamiento = value; }
    QString DataBaseOrigen() const { return FDataBaseOrigen; }
    void SetDataBaseOrigen(const QString& value) { FDataBaseOrigen = value; }
    int MaximoArchivos() const { return FMaximoArchivos; }
    void SetMaximoArchivos(int value) { FMaximoArchivos = value; }
    QString Filter() const { return FFilter; }
    void SetFilter(const QString& value) { FFilter = value; }

    // "ADJ" (no attachments) or "ADJB".
    QString GlyphName() const { return m_glyphName; }

    void Click() override;

    QString GetKeysOfTable();
    QString GetNameOfKeys() const;
    QVariantList GetValuesOfKeys() const;

    void AfterScrollDts(TDataSet* DataSet);
    void AfterCloseDts(TDataSet* DataSet);
    void BeforeDeleteDataSet(TDataSet* DataSet);

    // The window while a click shows it; null otherwise.
    TFrmAdjuntar* FFrmAdjuntar = nullptr;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void SetGlyphName(const QString& name);
    void Unhook();
    // Key text of the record for the look-ups (FieldsManual or derived).
    QString LlaveRegistro();
    // True when the current record has attachment rows.
    bool TieneAdjuntos();
    bool HasGuidField() const;
    // The record's ADJ_GUID trimmed; empty for null and blank.
    QString GuidRegistro() const;
    void EscribirGuid(TFrmAdjuntar* ventana);

    TCustomRemoteServer* FRemoteServer = nullptr;
    QString FTable;
    QString Fprogram;
    std::unique_ptr<TStringList> FFieldsPrimary;
    bool FFieldsManual = false;
    int FEmpresa = 0;
    QString FUsuario;
    QString FTipoUsuario;
    int FInsert = 0;
    int FUpdate = 0;
    int FDelete = 0;
    bool FModAdjuntos = false;
    QString FFormatoFechaCR, FFormatoFechaBD, FMotorBD;
    int FTipoAlmacenamiento = 0;
    QString FSistema, FDataBaseOrigen;
    int FMaximoArchivos = 0;
    QString FFilter = QStringLiteral("Todos los archivos|*.*");
    // Key fields of the record in field order: name and value.
    QList<QPair<QString, QVariant>> FKeys;
    TDataSet* FDataSet = nullptr;
    TDataSetNotifyEvent FDataSetAfterScroll, FDataSetAfterClose, FDataSetBeforeDelete;
    QString gStLlave;
    bool gBoNullValKeys = false;
    QString m_glyphName;
};

// The button's pictures ("ADJ", "ADJB"): two images side by side, normal
// and disabled, over a transparent colour. Also named bitmaps.
QImage AdjButtonGlyph(const QString& name);
