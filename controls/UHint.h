#pragma once
// TFrmHintEmplIndi: the borderless legend of the employee states, opened by
// a click on the employee indicator. TimerLabel counts the seconds down in
// LblMensaje ("Ésta Ventana se Cerrará en: 5 Segs" as built, then 4, 3, 2,
// 1, one step a tick); a tick of TimerCierre closes the window, and so does
// a click on the panel, on any picture or on any label. Both timers are
// stopped before the window closes.

#include "platform/ui/Forms.h"

class TImage;
class TLabel;
class TPanel;
class TTimer;

class TFrmHintEmplIndi : public TForm {
    Q_OBJECT
public:
    explicit TFrmHintEmplIndi(TComponent* AOwner);
    ~TFrmHintEmplIndi() override;

    void TimerCierreTimer(TComponent* Sender);
    void TimerLabelTimer(TComponent* Sender);
    void Cerrar(TComponent* Sender);

    qint16 gSmSegs = 4;

    TPanel* Panel1 = nullptr;
    TImage* Image[4] = {};
    TLabel* Label[4] = {};
    TLabel* LblMensaje = nullptr;
    TTimer* TimerCierre = nullptr;
    TTimer* TimerLabel = nullptr;
};

extern TFrmHintEmplIndi* FrmHintEmplIndi;

// Test hook: the legend's timer intervals are multiplied by this factor
// (1 in production), so a test can watch the real timers run in
// milliseconds.
extern double gDbEscalaTimersHint;
