#pragma once
// TFrmEditarDRepo: renames and redesigns the stored dynamic reports of a
// program. QrDRepo keeps every change (names, designs) in its change log
// until "&Aceptar" applies them all, after the user's confirmation;
// "&Cancelar" discards them after its own question. Every post stamps the
// row (ACT_ESTA "M", ACT_HORA the application server's clock, ACT_USUA the
// user) and refuses a blank name.
//
// The designs are read on the provider "DtsPDRepo"; a server without it
// still lists the reports through "DtsPTemporal", where only renaming is
// offered ("&Diseño" hidden). "&Diseño" is enabled only on rows that hold
// a design.

#include <QString>

#include "platform/ui/Forms.h"

class SClientDataSet;
class TButton;
class TClientDataSet;
class TCustomRemoteServer;
class TDBEdit;
class TDBGrid;
class TDataSet;
class TDataSource;
class TVtFrxDBComponents;
class TfrxDBDataset;
class TfrxReport;

class TFrmEditarDRepo : public TForm {
    Q_OBJECT
public:
    explicit TFrmEditarDRepo(TComponent* AOwner);
    ~TFrmEditarDRepo() override;

    void EditarReporteDinamico(TCustomRemoteServer* pDCServidor, TDataSet* pCds, qint16 pSmCodiEmpr,
                               const QString& pStNombProg, const QString& pStCodiUsua,
                               const QString& pNombreForma, const QString& pStTituloForma);

    // Leaving the name edit posts a pending edit.
    void DBEdtNombreExit(TComponent* Sender);

    TClientDataSet* QrDRepo() const { return m_qrDRepo; }
    TDBGrid* DBGrid1() const { return m_grid; }
    TDBEdit* DBEdtNombre() const { return m_nombre; }
    TButton* BtnDiseno() const { return m_diseno; }
    TButton* BtnAceptar() const { return m_aceptar; }
    TButton* BtnCancelar() const { return m_cancelar; }
    TfrxReport* frxRptDesign() const { return m_design; }

private:
    void Construir();
    void AbrirDRepo(const QString& provider);
    void QrDRepoAfterScroll();
    void QrDRepoBeforePost();
    void Disenar();
    void Aceptar();
    void Cancelar();
    void PublicarEdicion();
    bool HayCambios() const;

    QString gStForma;
    QString gStTituloForma;
    QString gStSQL;
    QString gStCodiUsua;
    qint16 gSmCodiEmpr = 0;
    QString gStNombProg;

    TCustomRemoteServer* m_server = nullptr;
    QString m_errorAplicar;
    TClientDataSet* m_qrDRepo = nullptr;
    SClientDataSet* m_cdsGnEmpre = nullptr;
    TDataSource* m_source = nullptr;
    TDBGrid* m_grid = nullptr;
    TDBEdit* m_nombre = nullptr;
    TButton *m_diseno = nullptr, *m_aceptar = nullptr, *m_cancelar = nullptr;
    TfrxDBDataset* m_qryGnEmpre = nullptr;
    TfrxDBDataset* m_qryDatos = nullptr;
    TfrxReport* m_design = nullptr;
    TVtFrxDBComponents* m_vtComponents = nullptr;
};
