/*
 * Shows a small wait window with a message, a busy bar and a running elapsed time. The constructor
 * builds it with the timer off; FormShow records the start time and then enables the timer, and
 * each tick recomputes the elapsed time from the clock instead of counting ticks, so late or
 * missed ticks cause no drift. Work that blocks the event loop has to let the queue run now and
 * then, which TWaitPump does at a limited rate.
 */
#include "controls/UGnEspera.h"

#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <QWidget>

#include <cmath>

TFrmEspera* FrmEspera = nullptr;

namespace {

// The marquee bar: a busy indicator (no range) owned like any control.
class TMarqueeBar : public TWinControl {
public:
    explicit TMarqueeBar(TComponent* AOwner) : TWinControl(AOwner, new QProgressBar)
    {
        auto* bar = static_cast<QProgressBar*>(Widget());
        // Equal minimum and maximum put a QProgressBar in its busy state, with no percentage.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
    }
};

constexpr int kClientWidth = 267;
constexpr int kClientHeight = 75;

}  // namespace

TFrmEspera::TFrmEspera(TComponent* AOwner) : TForm(AOwner)
{
    SetName(QStringLiteral("FrmEspera"));
    SetCaption(QStringLiteral("Procesando"));
    if (QWidget* w = Widget()) {
        // Single border without a system menu: title with the minimise and
        // maximise icons only, fixed client size, centred on the screen.
        w->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowMinMaxButtonsHint);
        w->setFixedSize(kClientWidth, kClientHeight);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // Centres by client size, 133 and 37 pixels back from the middle; the window frame is
            // not counted.
            w->move(area.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
        }
    }

    Panel1 = new TPanel(this);
    Panel1->SetName(QStringLiteral("Panel1"));
    Panel1->SetParent(this);
    Panel1->SetBounds(0, 0, kClientWidth, kClientHeight);

    Label1 = new TLabel(this);
    Label1->SetName(QStringLiteral("Label1"));
    Label1->SetParent(Panel1);
    Label1->SetAutoSize(false);
    Label1->SetAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    Label1->SetBounds(2, 8, kClientWidth - 4, 15);
    Label1->SetCaption(QStringLiteral("Exportando a Excel, espere un momento por favor."));

    LblTimeEllapsed = new TLabel(this);
    LblTimeEllapsed->SetName(QStringLiteral("LblTimeEllapsed"));
    LblTimeEllapsed->SetParent(Panel1);
    LblTimeEllapsed->SetAutoSize(false);
    LblTimeEllapsed->SetAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    LblTimeEllapsed->SetBounds(2, 27, kClientWidth - 4, 15);

    ProgressBar1 = new TMarqueeBar(this);
    ProgressBar1->SetName(QStringLiteral("ProgressBar1"));
    ProgressBar1->SetParent(Panel1);
    ProgressBar1->SetBounds(10, 48, kClientWidth - 20, 17);

    Timer1 = new TTimer(this);
    Timer1->SetName(QStringLiteral("Timer1"));
    // Stays off until FormShow has set gDtHorInic; a tick before that would measure from day 0.
    Timer1->SetEnabled(false);
    Timer1->SetInterval(1000);
    Timer1->OnTimer = [this](TComponent* sender) { Timer1Timer(sender); };

    OnShow = [this](TComponent* sender) { FormShow(sender); };
    // The form built last becomes the current one; the destructor of an older form leaves that
    // pointer alone.
    FrmEspera = this;
}

TFrmEspera::~TFrmEspera()
{
    if (Timer1)
        Timer1->SetEnabled(false);
    if (FrmEspera == this)
        FrmEspera = nullptr;
}

QProgressBar* TFrmEspera::ProgressBarWidget() const
{
    // The cast holds because the constructor puts a TMarqueeBar, whose widget is a QProgressBar,
    // in this field.
    return static_cast<QProgressBar*>(ProgressBar1->Widget());
}

void TFrmEspera::FormShow(TComponent*)
{
    // Lets pending painting happen before the clock starts, so that this time is not counted.
    Application->ProcessMessagesExcludingUserInput();
    gDtHorInic = Now();
    Timer1->SetEnabled(true);
    // A marquee bar has no position to step; a repaint moves it on.
    if (QProgressBar* bar = ProgressBarWidget())
        bar->update();
    Application->ProcessMessagesExcludingUserInput();
}

void TFrmEspera::Timer1Timer(TComponent*)
{
    const double days = Now() - gDtHorInic;
    // Times are in days, so 86400 turns them into seconds. The small addition keeps 4.9999999 from
    // being floored to 4, and a clock set back gives 0 instead of a negative time.
    const qint64 seconds = days <= 0 ? 0 : qint64(std::floor(days * 86400.0 + 1e-6));
    LblTimeEllapsed->SetCaption(ElapsedText(seconds));
    if (QWidget* w = LblTimeEllapsed->Widget())
        w->repaint();
    Application->ProcessMessagesExcludingUserInput();
}

QString TFrmEspera::ElapsedText(qint64 seconds)
{
    // Hours do not wrap into days: 90000 seconds give "25h:00m:00s".
    return QStringLiteral("%1h:%2m:%3s")
        .arg(seconds / 3600)
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void TWaitPump::RunNow()
{
    Application->ProcessMessagesExcludingUserInput();
    ++m_runs;
    // Restarted after the queue has run, so the 50 ms count from its end; a slow run does not make
    // the next Pump due at once.
    m_clock.restart();
}
