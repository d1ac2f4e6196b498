/*
 * Builds a borderless legend of four picture-and-text rows with a closing message below them.
 * Clicks on the panel, a picture or a label and the tick of TimerCierre all lead to Cerrar, the
 * one place that stops both timers and closes the form. TimerLabel only rewrites the message from
 * gSmSegs. The constructor leaves both timers disabled and without an interval, so nothing counts
 * down until they are enabled.
 */
#include "controls/UHint.h"

#include <QEvent>
#include <QMouseEvent>

#include "controls/ZEmplindi.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/StdCtrls.h"

TFrmHintEmplIndi* FrmHintEmplIndi = nullptr;
double gDbEscalaTimersHint = 1.0;

namespace {

// A click on the panel itself (TPanel has no click of its own).
class TClicPanel : public QObject {
public:
    // The watched widget is also passed as the parent, so the filter is destroyed together with
    // it.
    TClicPanel(QObject* parent, std::function<void()> alClic) : QObject(parent), m_clic(std::move(alClic)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Acts on the release of the left button; other buttons and the press itself do nothing
        // here.
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            m_clic();
        // The base version returns false, so the panel still receives the event.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_clic;
};

}  // namespace

TFrmHintEmplIndi::TFrmHintEmplIndi(TComponent* AOwner) : TForm(AOwner)
{
    // Comes before the LoadFromResourceName calls below, which look the pictures up by name.
    RegisterEmplIndiBitmaps();
    SetName(QStringLiteral("FrmHintEmplIndi"));
    QWidget* w = Widget();
    w->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    w->setFixedSize(212, 103);

    Panel1 = new TPanel(this);
    Panel1->SetName(QStringLiteral("Panel1"));
    Panel1->SetParent(this);
    Panel1->SetBounds(0, 0, 212, 103);
    Panel1->SetColor(clInfoBk);
    Panel1->Widget()->installEventFilter(
        new TClicPanel(Panel1->Widget(), [this] { SafeCall([this] { Cerrar(Panel1); }, this); }));

    // One row a state, in the order of the legend.
    const char* textos[4] = {"Posee al menos un contrato activo.", "No posee ningun contrato activo.",
                             "Con un ausentismo a la fecha actual.", "No posee contrato."};
    const char* iconos[4] = {"ESTCONT1", "ESTCONT2", "ESTCONT3", "ESTCONT4"};
    // Texts and pictures are paired by index, so both arrays must keep the same order. Rows are 19
    // pixels apart: pictures at y 4, 23, 42 and 61, labels one pixel lower, which leaves y 84 free
    // for the message.
    for (int i = 0; i < 4; ++i) {
        Image[i] = new TImage(this);
        Image[i]->SetName(QStringLiteral("Image%1").arg(i + 1));
        Image[i]->SetParent(Panel1);
        Image[i]->SetBounds(6, 4 + i * 19, 16, 16);
        Image[i]->Picture()->LoadFromResourceName(QString::fromLatin1(iconos[i]));
        Image[i]->Picture()->Bitmap()->SetTransparentColor(clPurple);
        Image[i]->SetTransparent(true);
        Image[i]->OnClick = [this](TComponent* s) { Cerrar(s); };
        Label[i] = new TLabel(this);
        Label[i]->SetName(QStringLiteral("Label%1").arg(i + 1));
        Label[i]->SetParent(Panel1);
        Label[i]->SetBounds(26, 5 + i * 19, 180, 14);
        Label[i]->SetCaption(QString::fromUtf8(textos[i]));
        Label[i]->OnClick = [this](TComponent* s) { Cerrar(s); };
    }
    LblMensaje = new TLabel(this);
    LblMensaje->SetName(QStringLiteral("LblMensaje"));
    LblMensaje->SetParent(Panel1);
    LblMensaje->SetBounds(26, 84, 180, 14);
    LblMensaje->SetCaption(QStringLiteral("Ésta Ventana se Cerrará en: 5 Segs"));
    LblMensaje->SetEnabled(false);

    TimerCierre = new TTimer(this);
    TimerCierre->SetName(QStringLiteral("TimerCierre"));
    TimerCierre->SetEnabled(false);
    TimerCierre->OnTimer = [this](TComponent* s) { TimerCierreTimer(s); };
    TimerLabel = new TTimer(this);
    TimerLabel->SetName(QStringLiteral("TimerLabel"));
    TimerLabel->SetEnabled(false);
    TimerLabel->OnTimer = [this](TComponent* s) { TimerLabelTimer(s); };
}

TFrmHintEmplIndi::~TFrmHintEmplIndi()
{
    // Clears the shared pointer only for the form it refers to.
    if (FrmHintEmplIndi == this)
        FrmHintEmplIndi = nullptr;
}

void TFrmHintEmplIndi::TimerLabelTimer(TComponent*)
{
    // Writes first and decrements afterwards, so the initial 4 is shown on the first tick. The
    // count has no lower limit here; it ends when Cerrar stops the timer.
    LblMensaje->SetCaption(QStringLiteral("Ésta Ventana se Cerrará en: ") + QString::number(gSmSegs) +
                           QStringLiteral(" Segs"));
    --gSmSegs;
}

void TFrmHintEmplIndi::TimerCierreTimer(TComponent* Sender)
{
    Cerrar(Sender);
}

void TFrmHintEmplIndi::Cerrar(TComponent*)
{
    // Stopping both timers first keeps a later tick from closing the form again or changing the
    // message.
    TimerCierre->SetEnabled(false);
    TimerLabel->SetEnabled(false);
    Close();
}
