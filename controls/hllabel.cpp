/*
 * Changes a label's font as the pointer enters and leaves, and opens a target built from its
 * caption when clicked. The widget's enter and leave hooks go to Entrar, which records the state,
 * restyles through Pintar and then fires the mouse events.
 */
#include "controls/hllabel.h"

#include <QLabel>

#include "platform/core/ShellApi.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MouseEvents.h"

THLLabel::THLLabel(TComponent* AOwner) : TLabel(AOwner)
{
    Font()->SetColor(clWhite);
    TFontStyles s = Font()->Style();
    s.Include(fsBold);
    Font()->SetStyle(s);
    SetCursor(crHandPoint);
    if (auto* w = static_cast<TEventWidget<QLabel>*>(Widget())) {
        w->OnEnter = [this] { SafeCall([this] { Entrar(true); }, this); };
        w->OnLeave = [this] { SafeCall([this] { Entrar(false); }, this); };
    }
}

THLLabel::~THLLabel()
{
    // The hooks capture this, so they are dropped before the base destructor runs, in case the
    // widget still reports the pointer.
    if (auto* w = static_cast<TEventWidget<QLabel>*>(Widget())) {
        w->OnEnter = nullptr;
        w->OnLeave = nullptr;
    }
}

void THLLabel::Entrar(bool dentro)
{
    fMouseInPos = dentro;
    Pintar();
    if (dentro)
        MouseEnter();
    else
        MouseLeave();
}

// What the label's painting does after the inherited one: the font follows
// the pointer.
void THLLabel::Pintar()
{
    TFontStyles s = Font()->Style();
    if (fMouseInPos) {
        Font()->SetColor(fFColorIn);
        if (fFontUnderline)
            s.Include(fsUnderline);
    } else {
        Font()->SetColor(fFColorOut);
        if (fFontUnderline)
            s.Exclude(fsUnderline);
    }
    // Sets the style only when the underline really changed.
    if (!(s == Font()->Style()))
        Font()->SetStyle(s);
    if (Widget())
        Widget()->update();
}

void THLLabel::SetFontColorOut(TColor color)
{
    // Just stored: the new colour shows the next time the pointer enters or leaves.
    fFColorOut = color;
}

void THLLabel::SetFontColorIn(TColor color)
{
    fFColorIn = color;
}

void THLLabel::SetFontUnderline(bool underline)
{
    fFontUnderline = underline;
}

void THLLabel::Click()
{
    // Runs before the type and caption are read, so an OnClick handler can still change the
    // target.
    TLabel::Click();
    QString destino;
    switch (fLType) {
        case TLType::URL:
            destino = QStringLiteral("http://") + Caption();
            break;
        case TLType::Mail:
            destino = QStringLiteral("mailto:") + Caption();
            break;
        case TLType::Exe:
            destino = Caption();
            break;
        case TLType::Normal:
            return;
    }
    ShellExecute(QStringLiteral("open"), destino, QString(), QString(), SW_SHOWNORMAL);
}
