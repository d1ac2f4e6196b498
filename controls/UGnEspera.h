#pragma once
// TFrmEspera: the small wait window both dataset exports show while they
// work: caption "Procesando", a message (Label1), the time since the export
// started (LblTimeEllapsed) and a marquee bar. It owns its panel, labels, bar
// and timer. On show it records the start time in gDtHorInic and starts the
// timer (Timer1, 1000 ms); every tick writes the elapsed time as "1h:02m:05s"
// (hours unpadded, minutes and seconds in two digits).
//
// The window takes no part in the export itself: the exporters set the
// message, show it, let the queue run between their steps (without user
// input, see TWaitPump) and free it on every path. FrmEspera points at the
// wait form being shown, and is null once it is freed.

#include <QElapsedTimer>
#include <QString>

#include "platform/core/DateUtils.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/StdCtrls.h"

class QProgressBar;

class TFrmEspera : public TForm {
    Q_OBJECT
public:
    explicit TFrmEspera(TComponent* AOwner);
    ~TFrmEspera() override;

    TPanel* Panel1 = nullptr;
    TLabel* Label1 = nullptr;
    TLabel* LblTimeEllapsed = nullptr;
    TWinControl* ProgressBar1 = nullptr;
    TTimer* Timer1 = nullptr;
    TDateTime gDtHorInic = 0;

    QProgressBar* ProgressBarWidget() const;

    void FormShow(TComponent* Sender);
    void Timer1Timer(TComponent* Sender);

    // The elapsed-time text for a number of seconds: 3725 gives "1h:02m:05s".
    static QString ElapsedText(qint64 seconds);
};

extern TFrmEspera* FrmEspera;

// Lets the application's queue run (painting, timers; no mouse or keyboard
// input) at most every 50 ms, however often Pump is called: an export calls
// it after every cell and record without paying for a queue run each time.
class TWaitPump {
public:
    TWaitPump() { m_clock.start(); }
    void Pump()
    {
        if (m_clock.elapsed() >= kIntervalMs)
            RunNow();
    }
    void RunNow();
    int Runs() const { return m_runs; }

    static constexpr int kIntervalMs = 50;

private:
    QElapsedTimer m_clock;
    int m_runs = 0;
};
