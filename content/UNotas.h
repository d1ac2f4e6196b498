#pragma once
// TFrmNotas: the notes window. It lists, edits, numbers and stamps the notes
// of one screen (GN_NOTAS rows without CAM_NOTA) or of one record of it (the
// rows naming the field, CAM_NOTA, and its value as text, CON_CAMP), keeps
// each note's employees (GN_CONOT) and file references (GN_NFILE), and hands
// a note to the maker's note-printing library ("MemoPrint.dll", export
// PImprimirNota; absent library or export: printing does nothing).
//
// Who sees what: a private note ("U") only its author (USU_NOTA), a generic
// one ("G") every user of the screen. Screen and record notes never mix.
// Every value bound to LIKE is escaped (NotasLike): "%" and "_" in a screen
// name, user, field or value match only themselves.
//
// The window lives for one use: a caller creates it (usually into FrmNotas),
// calls one entry operation and frees it. Every entry operation hands its
// connection to all eight datasets.
//
// Numbering: a note takes its number (RMT_NOTA) when first posted: the
// highest number of the screen (every user, field and record) + 1, or 1.
// Stamps: a new note gets the workstation's clock; an edited note, a new
// employee row and a new or edited file row the application server's clock
// (BuscarFechaServidor).
//
// Deleting a note asks "Desea Eliminar el Registro?"; when it has files it
// asks again, then removes its file rows, then its employee rows (so a later
// note that reuses the number inherits none), then the note. A "No" aborts
// silently.

#include <QString>
#include <QStringList>

#include "platform/ui/Forms.h"

class SClientDataSet;
class SDCOMConnection;
class TBitBtn;
class TCanvas;
class TImageList;
struct TRect;
class TDataSet;
class TDataSource;
class TDBCheckBox;
class TDBCmbCodigoBox;
class TDBEdit;
class TDBGrid;
class TDBLookupComboBox;
class TDBMemo;
class TDBNavigator;
class TDBRadioGroup;
class TField;
class TGroupBox;
class TLabel;
class TPageControl;
class TSpeedButton;
class TStatusBar;
class TTabSheet;
class TWinControl;
class TZNavegador;
class TZsFecha;

// "%", "_" and the escape character "\" each preceded by "\": bound to
// "LIKE ... ESCAPE '\'" the text matches only itself.
QString NotasLike(const QString& valor);

class TFrmNotas : public TForm {
    Q_OBJECT
public:
    explicit TFrmNotas(TComponent* AOwner);
    ~TFrmNotas() override;

    void PGenerarNotas(TComponent* AOwner, SDCOMConnection* conexion, const QString& usuario,
                       const QString& nombreForma, const QString& tituloForma, const QString& nombreCampo,
                       const QString& tituloCampo, const QString& temaCampo);
    void PGenerarNotaUnica(TComponent* AOwner, SDCOMConnection* conexion, const QString& usuario,
                           const QString& nombreForma, const QString& tituloForma, const QString& nombreCampo,
                           const QString& tituloCampo, const QString& temaCampo, int rmtNota);
    bool PExistenNotas(TComponent* AOwner, SDCOMConnection* conexion, const QString& usuario,
                       const QString& nombreForma, const QString& nombreCampo, const QString& temaCampo,
                       const QString& alias);
    // "S" when a note was saved or deleted while the window was shown.
    QString PVerNota(TComponent* AOwner, SDCOMConnection* conexion, const QString& usuario,
                     const QString& nombreForma, int rmtNota);

    // Handlers of the layout.
    void FormCreate(TComponent* Sender);
    void FormShow(TComponent* Sender);
    void FormClose(TComponent* Sender);
    void SpdBttnGrillaClick(TComponent* Sender);
    void SpeedButton1Click(TComponent* Sender);
    void DBChckBxAlertaClick(TComponent* Sender);
    void DBGrid2DblClick(TComponent* Sender);
    void DBGrid2EditButtonClick(TComponent* Sender);
    void BitBtnAbrirClick(TComponent* Sender);
    void SB6Click(TComponent* Sender);
    // Draws item Index of the priority combo in Rect: the rectangle with the
    // canvas's brush and a border in the combo's colour, the item's image
    // (ImgLstPrioridad 0, 1, 2 for "Alta", "Media", "Baja") at its top left
    // corner and the item's text 22 pixels right of its left edge. The
    // combo's list paints its items through it.
    void DBCCBPrioDrawItem(TWinControl* Control, TCanvas& Canvas, int Index, const TRect& Rect);
    // The alert mail of the current note to its alternate user, through the
    // default company's SMTP server in the name of the window's user. The
    // three settings failures (no default company, no server column, no
    // server) raise; every later failure is shown and not raised. A password
    // is only ever sent after STARTTLS.
    void EnviarMail();
    void BitBtnEnviarMailClick(TComponent* Sender);
    // The sender's trimmed name and mailbox and the password as stored (a
    // packed one, starting with "`", unpacked through "SundryLib.dll");
    // true when the mailbox or the password is not empty. The code is
    // compared without case.
    bool DatosUsuario(const QString& usuario, QString& nombre, QString& buzon, QString& clave);
    // The user's mailbox ("" when none); the code is compared exactly.
    QString GetMailUsuar(const QString& usuario);
    // The mail body of the current note (lines ended by CR LF, then a CR and
    // one "Archivo: " block per file row); the files' paths go to archivos.
    QString CuerpoCorreo(QStringList* archivos = nullptr) const;
    // Answers the report variable "gStCodUsua" with the user code.
    void frxRptNotasGetValue(const QString& VarName, QVariant& Value);

    // Dataset events.
    void QryGnNotasNewRecord(TDataSet* DataSet);
    void QryGnNotasBeforePost(TDataSet* DataSet);
    void QryGnNotasAfterPost(TDataSet* DataSet);
    void QryGnNotasAfterEdit(TDataSet* DataSet);
    void QryGnNotasBeforeDelete(TDataSet* DataSet);
    void QryGnNotasAfterDelete(TDataSet* DataSet);
    void QryGnNotasAfterOpen(TDataSet* DataSet);
    void QryGnNotasAfterScroll(TDataSet* DataSet);
    void QryGnNotasALE_NOTAChange(TField* Sender);
    void QryGnConotBeforeInsertEdit(TDataSet* DataSet);
    void QryGnConotNewRecord(TDataSet* DataSet);
    void QryGnConotCOD_EMPLChange(TField* Sender);
    void QryGnConotCalcFields(TDataSet* DataSet);
    void QryGnConotAfterPost(TDataSet* DataSet);
    void QryGnNfileAfterOpen(TDataSet* DataSet);
    void QryGnNfileNewRecord(TDataSet* DataSet);
    void QryGnNfileAfterEdit(TDataSet* DataSet);
    void QryGnNfileAfterPost(TDataSet* DataSet);
    void QryGnNfileAfterDelete(TDataSet* DataSet);
    void ReAbrirNFile(const QString& nombreForma, int rmtNota);
    void HabilitarBotonesArchivo();

    QString Usuario() const { return FUsuario; }
    QString NombreForma() const { return FNombreForma; }
    QString AliasName() const { return FAliasName; }
    int RmtNota() const { return FRMT_NOTA; }
    bool Modificado() const { return gBoModificado; }

    // Datasets.
    SClientDataSet* QryGnNotas = nullptr;
    SClientDataSet* QryExiste = nullptr;
    SClientDataSet* QryTemporal = nullptr;
    SClientDataSet* QryUsuarios = nullptr;
    SClientDataSet* QryGnConot = nullptr;
    SClientDataSet* QryValidar = nullptr;
    SClientDataSet* QryGnNfile = nullptr;
    SClientDataSet* QryBiEmple = nullptr;
    TDataSource* DtSNotas = nullptr;
    TDataSource* DtsUsuarios = nullptr;
    TDataSource* DtsGnConot = nullptr;
    TDataSource* DtsGnNfile = nullptr;

    // Layout.
    TZNavegador* DBNvgNotas = nullptr;
    TSpeedButton* SpdBttnGrilla = nullptr;
    TSpeedButton* SpeedButton1 = nullptr;
    TLabel* LblNotas = nullptr;
    TLabel* LblTema = nullptr;
    TDBEdit* DBETEM_NOTA = nullptr;
    TDBGrid* DBGrid1 = nullptr;
    TPageControl* PgeCtrlNotas = nullptr;
    TTabSheet* TbShtNotas = nullptr;
    TTabSheet* TbShtTexto = nullptr;
    TTabSheet* TbShtArchivos = nullptr;
    TDBRadioGroup* DBRdGrpTipo = nullptr;
    TLabel* LblUsuario = nullptr;
    TDBLookupComboBox* DBLkpCmbBxUsuario = nullptr;
    TGroupBox* GrpBxNotas = nullptr;
    TDBEdit* DBEDES_NOT[5] = {};
    TGroupBox* GrpBxAlerta = nullptr;
    TDBCheckBox* DBChckBxAlerta = nullptr;
    TDBCheckBox* DBChckBxCorreo = nullptr;
    TDBCheckBox* DBChckBxCumplida = nullptr;
    TDBCheckBox* DBChckBxMostrar = nullptr;
    TLabel* LblFecha = nullptr;
    TDBEdit* DBEFEC_ALER = nullptr;
    TZsFecha* ZsFechaAlerta = nullptr;
    TLabel* LblPrioridad = nullptr;
    TDBCmbCodigoBox* DBCCBPrio = nullptr;
    TImageList* ImgLstPrioridad = nullptr;
    TDBMemo* DBMLIT_NOTA = nullptr;
    TDBGrid* DBGrid2 = nullptr;
    TZNavegador* DBNvgArchivos = nullptr;
    TBitBtn* BitBtnAbrir = nullptr;
    TStatusBar* StatusBar1 = nullptr;
    // Hidden buttons: SB[0..8] first, prior, next, last, insert, delete,
    // edit, post, cancel on the notes; the file-row buttons.
    TSpeedButton* SB[9] = {};
    TSpeedButton* SBInsF = nullptr;
    TSpeedButton* SBDelF = nullptr;
    TSpeedButton* SBEdtF = nullptr;
    TSpeedButton* SBPosF = nullptr;
    TSpeedButton* SBCanF = nullptr;

private:
    void AsignarRSvr(SDCOMConnection* conexion);
    void AbrirNotas(const QString& sql, const QList<std::pair<QString, QVariant>>& params);
    void MostrarModal();
    void AbrirEmpleados(const QString& forNota, const QVariant& rmtNota);
    double FechaServidor(SClientDataSet* ds);
    bool TieneArchivos();
    void EnviarMailGuardado();

    QString FUsuario;
    QString FNombreForma;
    QString FNombreCampo;
    QString FTemaCampo;
    QString FAliasName;
    QString FTituloForma;
    int FRMT_NOTA = 0;
    bool gBoModificado = false;
};

extern TFrmNotas* FrmNotas;

// The priority combo ("Alta", "Media", "Baja" keeping "0", "1", "2" in
// PRI_ALER), made in a unit of its own: its style names clash with the
// standard combo's.
TDBCmbCodigoBox* NotasCrearPrioridad(TFrmNotas* form, TWinControl* parent, TDataSource* source);
void NotasPrioridadHabilitar(TDBCmbCodigoBox* combo, bool enabled);
bool NotasPrioridadHabilitada(TDBCmbCodigoBox* combo);
// Selects an item for display only (the field keeps its value).
void NotasPrioridadMostrar(TDBCmbCodigoBox* combo, int index);
int NotasPrioridadIndice(TDBCmbCodigoBox* combo);

class TClientDataSet;
// The number a new note of the screen forNota (as stored in the row) takes:
// the highest RMT_NOTA of the screen + 1, or 1; read through temporal (a
// dataset on DtsPTemporal), which is left closed.
int NotasSiguienteNumero(TClientDataSet* temporal, const QString& forNota);

// The statements of the window (LIKE values escaped, ESCAPE '\').
extern const QString kNotasPantalla;
extern const QString kNotasRegistro;
extern const QString kNotaUnica;
extern const QString kNotaPorNumero;
extern const QString kExistenPantalla;
extern const QString kExistenRegistro;
extern const QString kSiguienteNota;
extern const QString kNotaArchivos;
