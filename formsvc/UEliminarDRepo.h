#pragma once
// TFrmEliminarDRepo: deletes chosen dynamic reports of a program. The grid
// lists the program's reports (several rows may be chosen); "&Aceptar"
// asks once and deletes every chosen row, each deletion applied to the
// server at once. The result says whether any report was deleted: it is
// set as soon as one deletion reached the server, so a later refusal (shown
// to the user) still has the caller rebuild its menu.

#include <QString>

#include "platform/ui/Forms.h"

class SClientDataSet;
class TButton;
class TCustomRemoteServer;
class TDBGrid;
class TDataSource;

class TFrmEliminarDRepo : public TForm {
    Q_OBJECT
public:
    explicit TFrmEliminarDRepo(TComponent* AOwner);
    ~TFrmEliminarDRepo() override;

    // pStPassWord is not used.
    void EliminarReporteDinamico(TCustomRemoteServer* pDCServidor, qint16 pSmCodiEmpr,
                                 const QString& pStNombProg, const QString& pStCodiUsua,
                                 const QString& pStPassWord, const QString& pNombreForma,
                                 const QString& pStTituloForma, bool& pBoEliminoReporte);

    SClientDataSet* QrDRepo() const { return m_qrDRepo; }
    TDBGrid* DBGrid1() const { return m_grid; }
    TButton* BtnAceptar() const { return m_aceptar; }
    TButton* BtnCancelar() const { return m_cancelar; }

private:
    void Construir();
    void Aceptar();

    QString gStForma;
    QString gStTituloForma;
    QString gStSQL;
    QString gStCodiUsua;
    qint16 gSmCodiEmpr = 0;
    QString gStNombProg;
    bool gBoEliminoReporte = false;

    SClientDataSet* m_qrDRepo = nullptr;
    TDataSource* m_source = nullptr;
    TDBGrid* m_grid = nullptr;
    TButton *m_aceptar = nullptr, *m_cancelar = nullptr;
};
