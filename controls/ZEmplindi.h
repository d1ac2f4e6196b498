#pragma once
// TZEmplindi: a 16 x 16 picture of the state of the employee on the current
// record of a screen's master dataset (a SClientDataSet with COD_EMPL and,
// when TieneNroCont is true, NRO_CONT):
//   ""  no current employee (no dataset, not open, COD_EMPL null) ESTCONT0
//   "A" at least one active contract, no absence today            ESTCONT1
//   "U" an active contract and an absence today                    ESTCONT3
//   "I" contracts, none active                                     ESTCONT2
//   "S" no contract                                                ESTCONT4
// A contract is active when IND_ACTI is 'A', 'P', 'J' or 'B'. TieneNroCont
// narrows every question to the contract of the current record.
//
// Inicializar hooks the dataset's AfterOpen and AfterScroll: the state is
// computed first and then the screen's own handler runs. A missing field or
// a server error raises from the event, and the screen's handler is then not
// called. Each question is a client dataset on the master's connection and
// the provider "DtsPTemporal", freed after use. The indicator gives the
// screen its handlers back when it goes.
//
// An absence counts today when it began at or before now and its last day
// (FEC_HAST) is today or later, compared by date: an absence whose last day
// is today counts the whole day.
//
// The state's text is the title of a balloon hint, shown as the picture's
// tooltip. A mouse down on the picture opens the legend TFrmHintEmplIndi by the cursor,
// modally, closing itself after five seconds.

#include <QString>

#include "platform/core/DateUtils.h"
#include "platform/ui/ExtCtrls.h"

class TDataSet;
class SClientDataSet;

class TZEmplindi : public TImage {
    Q_OBJECT
    Q_PROPERTY(bool TieneNroCont READ TieneNroCont WRITE SetTieneNroCont)
public:
    explicit TZEmplindi(TComponent* AOwner);
    ~TZEmplindi() override;

    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* dataSet);
    bool TieneNroCont() const { return FTieneNroCont; }
    void SetTieneNroCont(bool v) { FTieneNroCont = v; }
    QString IndActi() const { return FIndActi; }
    TBalloonHint* BalloonHint() const { return FBalloonHint; }
    TImageList* ImageList() const { return FImageList; }

    void Inicializar();
    // The moment taken as now: the workstation's clock.
    virtual TDateTime BuscarFechaServidor();
    void ValidarEstado(TDataSet* DataSet);
    bool EstaActivo(SClientDataSet* Master, double CodEmpl, const QString& NroCont);
    bool TieneAusentismo(SClientDataSet* Master, double CodEmpl, const QString& NroCont);
    bool TieneContrato(SClientDataSet* Master, double CodEmpl, const QString& NroCont);
    // The command texts of the three questions (an empty NroCont leaves the
    // contract condition out).
    static QString SentenciaActivo(const QString& NroCont);
    static QString SentenciaAusentismo(const QString& NroCont);
    static QString SentenciaContrato(const QString& NroCont);

    // Opens the legend at the cursor (the left button's mouse down).
    void MostrarLeyenda();

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    bool Consultar(SClientDataSet* Master, const QString& sql, double CodEmpl, const QString& NroCont,
                   bool conFechas);
    void Desenganchar();

    TDataSet* FDataSet = nullptr;
    bool FTieneNroCont = false;
    QString FIndActi;
    TBalloonHint* FBalloonHint = nullptr;
    TImageList* FImageList = nullptr;
    std::function<void(TDataSet*)> pAO;
    std::function<void(TDataSet*)> pAS;
    TDataSet* FEnganchado = nullptr;
};

// "ESTCONT0" to "ESTCONT4": the five 16 x 16 state pictures on clPurple.
void RegisterEmplIndiBitmaps();
