#pragma once
// TFrmCrearWord: creates a Word mail merge of a screen. The user picks fields
// of the master dataset (gQrPrinc); "&Generar" writes the current rows of
// those fields to a tab-separated data file, "&Plantilla" creates an empty
// Word template when none exists and opens it in Word, "&Guardar" stores
// the definition in GN_CWORD (provider "DtsPCWord") with the server's
// clock. The master form also calls GenerarListas, GenerarArchivoPlano and
// AbrirAplicacionWord to run a stored merge without showing the form.
//
// The data file is code page 1252 with CR LF lines: the display labels of
// the chosen fields, then one line per row, every value followed by a tab.
// A tab, CR or LF inside a value is written as a blank so that columns and
// records stay aligned. The rows are written while a progress window runs;
// its stop button ends the file after the rows done so far.
//
// Default names count up from the number of stored definitions of the
// program plus one to the first number no stored definition uses; storing
// takes the highest stored number plus one. The default folder is
// "Desktop/Ostrak Combinacion Word" under the profile folder ($HOME).
//
// The template is a DOCX with one Letter page (215.9 x 279.4 mm, margins 30
// mm left and right, 25 mm top and bottom). Word is started through the
// shell service as "winword.exe" (mapped in its program table) with the
// template as its one argument; "not found" shows the error box.
//
// Every check raises an Exception with its message (the caller shows it).
// A field list longer than the 255 characters of CAM_GENE is refused when
// storing; a stored list naming a field the master dataset lacks skips the
// name and its title.

#include "platform/core/Classes.h"
#include "platform/ui/Forms.h"

#include <QList>
#include <QString>
#include <QStringList>

class SClientDataSet;
class TBitBtn;
class TCustomRemoteServer;
class TDataSet;
class TEdit;
class TLabel;
class TZsListCodigo;

struct TCamposCalculados {
    QString DisplayName;
    QString FieldName;
    QStringList ValidateFiels;
    QString NomTable;
};

// Longest field list the CAM_GENE column holds.
inline constexpr int kLongitudCamGene = 255;

class TFrmCrearWord : public TForm {
    Q_OBJECT
public:
    TFrmCrearWord(TComponent* AOwner, TCustomRemoteServer* pServidor);
    ~TFrmCrearWord() override;

    void CargarCampos();
    void GenerarArchivoPlano(const QString& pStArchivo, const TStrings* pStlCodigos,
                             const TStrings* pStlTitulos);
    void GenerarListas(TStrings* pStlCodigos, TStrings* pStlTitulos, const QString& pStListaCampos);
    void AbrirAplicacionWord(const QString& pStArchivoPlantilla);
    int MaximoForma(const QString& pStForma);
    QString ListaCamposGenerados() const;
    void GuardarReporte();
    void SeleccionarCampo(qint16 pSmItem);
    void DisponerCampo(qint16 pSmItem);
    bool ValidarCamposCalculados();
    QString BuscarDatosCampoCalculado(qint16 pSmIndex);

    // The buttons' work, callable as the user's clicks are.
    void SeleccionarAlgunos();
    void SeleccionarTodos();
    void DisponerAlgunos();
    void DisponerTodos();
    void Generar();
    void Plantilla();

    // The default number the form proposes.
    int NumeroPorDefecto() const { return m_numeroDefecto; }

    QString gStDirectorio;
    QString gStForma;
    TDataSet* gQrPrinc = nullptr;
    QString gStCodiUsua;
    qint16 gSmCodiEmpr = 0;
    QString gStNombProg;
    bool gBoCreoReporte = false;
    bool gBoUsuaAudi = false;
    bool gBoGeneroReporte = false;
    QString gStCodEmpr;
    QString gStCodEmpl;
    QList<TCamposCalculados> FieldCalc;
    QString gStArchivoGenerado;
    // How often (ms) the progress window of the data file is pumped and
    // redrawn; 0 at every row.
    int gInRefrescoProgreso = 50;

    TZsListCodigo* KLCDisp = nullptr;
    TZsListCodigo* KLCSele = nullptr;
    TEdit* EdtNomRepo = nullptr;
    TLabel* LblDireDatos = nullptr;
    TLabel* LblDirePlantilla = nullptr;
    TEdit* EdtFileDatos = nullptr;
    TEdit* EdtFilePlantilla = nullptr;
    TBitBtn* SBFileData = nullptr;
    TBitBtn* SBFilePlantilla = nullptr;
    TBitBtn* BtnSelAlgunos = nullptr;
    TBitBtn* BtnSelTodos = nullptr;
    TBitBtn* BtnDispAlgunos = nullptr;
    TBitBtn* BtnDispTodos = nullptr;
    TBitBtn* BitBtn5 = nullptr;
    TBitBtn* BitBtnCrearP = nullptr;
    TBitBtn* BitBtnGuardar = nullptr;
    TBitBtn* BtnSalir = nullptr;
    TBitBtn* BtnCamposCalculados = nullptr;
    SClientDataSet* CdsCWord = nullptr;
    SClientDataSet* CdsTemporal = nullptr;

protected:
    void DoShow() override;
    void DoClose(TCloseAction& action) override;

private:
    void MoverASeleccion(const QList<int>& rows);
    void QuitarDeSeleccion(QList<int> rows);
    void ElegirCarpeta(TLabel* label);

    int m_numeroDefecto = 1;
};

// The text of a value as the data file carries it: tab, CR and LF as blanks.
QString TextoArchivoPlano(const QString& value);
// Writes an empty Letter-page document at the path (the Word template).
void CrearPlantillaWord(const QString& pStArchivo);
// Folder-browse buttons of the merge forms: the chosen folder, with a
// trailing separator, or the current one when the dialog is cancelled.
QString ElegirCarpetaWord(const QString& pStActual);
// The default folder of the merge files under the profile folder, created
// when missing; empty when it cannot be.
QString CarpetaCombinacionWord();
