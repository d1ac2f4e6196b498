#pragma once
// TFrmUDRepor: creates, designs, stores and shows the dynamic reports of a
// screen. The user picks up to 13 fields of the screen's master dataset;
// "&Generar" lays them out as a table under the company's letterhead in the
// design report (FormaQuickDesigner), "&Preview" and "&Diseño" show it in
// the report engine's preview and designer, "&Guardar" stores the design in
// GN_DREPO under the next number of the program. AbrirReporteDinamico shows
// a stored design over the master dataset's current rows.
//
// Two report datasets serve every design: "QryGnEmpre" (the company row of
// CdsGnEmpre, provider "DtsGnEmpre") and "QryDatos" (the master dataset).
// The design report answers the variables gStCodUsua, gStNomProg, gStTitulo
// and gStDefinicion, and the script function ValorEscrito (amount in
// words), name matched without case.
//
// Checks raise Exception with the system's messages; the caller shows them.
// Storing refuses a blank name before asking anything. After a store or a
// declined store the chosen list is empty and preview, design and store are
// disabled until the next "&Generar".

#include <QString>
#include <QVariant>

#include "platform/ui/Forms.h"

class SClientDataSet;
class TButton;
class TCustomRemoteServer;
class TDataSet;
class TEdit;
class TLabel;
class TVtFrxDBComponents;
class TZsListCodigo;
class TfrxDBDataset;
class TfrxReport;

class TFrmUDRepor : public TForm {
    Q_OBJECT
public:
    explicit TFrmUDRepor(TComponent* AOwner);
    ~TFrmUDRepor() override;

    void IniciarReporteDinamico(TCustomRemoteServer* pDCServidor, qint16 pSmCodiEmpr,
                                const QString& pStNombProg, const QString& pStCodiUsua,
                                const QString& pNombreForma, const QString& pStTituloForma, bool pBoUsuaAudi,
                                TDataSet* pQr);
    void CargarCampos(TDataSet* pDataset);
    void AbrirReporteDinamico(int pInRmt);
    void FormaQuickDesigner();
    void GuardarReporte();
    int MaximoForma(const QString& pStForma);
    void SeleccionarCampo(qint16 pSmItem);
    void DisponerCampo(qint16 pSmItem);

    // Report handlers.
    void frxRptDesignGetValue(const QString& VarName, QVariant& Value);
    QVariant frxRptDesignUserFunction(const QString& MethodName, const QVariantList& Params);
    void VtRptPreview(TComponent* Sender);

    bool CreoReporte() const { return gBoCreoReporte; }
    bool GeneroReporte() const { return gBoGeneroReporte; }

    TZsListCodigo* KLCDisp() const { return m_disp; }
    TZsListCodigo* KLCSele() const { return m_sele; }
    TEdit* EdtNomRepo() const { return m_nombre; }
    TButton* BtnSelAlgunos() const { return m_selAlgunos; }
    TButton* BtnSelTodos() const { return m_selTodos; }
    TButton* BtnDisAlgunos() const { return m_disAlgunos; }
    TButton* BtnDisTodos() const { return m_disTodos; }
    TButton* BtnGenerar() const { return m_generar; }
    TButton* BtnPreview() const { return m_preview; }
    TButton* BtnDiseno() const { return m_diseno; }
    TButton* BtnGuardar() const { return m_guardar; }
    TButton* BtnSalir() const { return m_salir; }
    TfrxReport* frxRptDesign() const { return m_design; }
    TfrxReport* frxRptBase() const { return m_base; }
    SClientDataSet* QrDRepo() const { return m_qrDRepo; }
    SClientDataSet* CdsGnEmpre() const { return m_cdsGnEmpre; }
    TVtFrxDBComponents* VtFrxDBComponents1() const { return m_vtComponents; }

private:
    void Construir();
    void ConstruirPlantilla();
    void FormShow();
    void Generar();
    void Guardar();
    void Preview();
    void Disenar();
    void MoverSeleccionados(bool seleccionar);
    void MoverTodos(bool seleccionar);
    void HabilitarReporte(bool habilitar);
    void AbrirDRepo();
    QString NombreUnico(const QString& base) const;

    QString gStForma;
    QString gStTituloForma;
    QString gStSQL;
    QString gStCodiUsua;
    qint16 gSmCodiEmpr = 0;
    QString gStNombProg;
    bool gBoCreoReporte = false;
    bool gBoUsuaAudi = false;
    bool gBoGeneroReporte = false;

    TCustomRemoteServer* m_server = nullptr;
    TZsListCodigo* m_disp = nullptr;
    TZsListCodigo* m_sele = nullptr;
    TLabel* m_lblNombre = nullptr;
    TEdit* m_nombre = nullptr;
    TButton *m_selAlgunos = nullptr, *m_selTodos = nullptr, *m_disAlgunos = nullptr, *m_disTodos = nullptr;
    TButton *m_generar = nullptr, *m_preview = nullptr, *m_diseno = nullptr, *m_guardar = nullptr,
            *m_salir = nullptr;
    SClientDataSet* m_qrDRepo = nullptr;
    SClientDataSet* m_qrTemporal = nullptr;
    SClientDataSet* m_cdsGnEmpre = nullptr;
    TfrxDBDataset* m_qryGnEmpre = nullptr;
    TfrxDBDataset* m_qryDatos = nullptr;
    TfrxReport* m_base = nullptr;
    TfrxReport* m_design = nullptr;
    TVtFrxDBComponents* m_vtComponents = nullptr;
};

// Shared by the three dynamic-report forms.
namespace drepo {
// The company dataset on "DtsGnEmpre": the company's row, or the default
// company's for company 0.
void AbrirEmpresa(SClientDataSet* cds, qint16 empresa);
// The application server's clock.
QVariant FechaServidor(TCustomRemoteServer* server);
// Names the form; a second form of the same owner gets "_1", "_2" ... as
// the platform does for forms created more than once.
void NombrarForma(TForm* form, const QString& name);
// The report engine's declarations common to every dynamic report.
void PrepararReporte(TfrxReport* report);
}  // namespace drepo
