/*
 * Connects a QWidget to the virtual members of TCustomControl. Qt delivers paint, mouse, key,
 * focus and resize events to the private widget class, which turns them into the platform's terms
 * and calls the control through SafeCall. Key events carry an answer back: a taken key is
 * accepted, any other is ignored so that Qt offers it to the parent widget. The widget's pointer
 * to its control is cut in the control's destructor, so the handlers test it before use. Size
 * changes come in on two paths that meet in sizeSeen, which calls Resize once for each new size.
 */
#include "platform/ui/CustomControl.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

#include "platform/ui/Forms.h"

class TCustomControlWidget : public QWidget {
public:
    explicit TCustomControlWidget(TCustomControl* control) : m_control(control)
    {
        // Qt does not clear the background before a paint with this attribute, so Paint has to
        // cover the whole widget or old pixels remain.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::ClickFocus);
    }
    void detach() { m_control = nullptr; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_control)
            return;
        QPainter painter(this);
        TCustomControl* c = m_control;
        SafeCall([&] { c->paintNow(painter); }, c);
    }
    void enterEvent(QEnterEvent*) override
    {
        if (TCustomControl* c = m_control)
            SafeCall([c] { c->MouseEnter(); }, c);
    }
    void leaveEvent(QEvent*) override
    {
        if (TCustomControl* c = m_control)
            SafeCall([c] { c->MouseLeave(); }, c);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (TCustomControl* c = m_control) {
            const QPoint p = e->position().toPoint();
            SafeCall([&] { c->MouseDown(MouseButtonOf(e), ShiftStateOf(e), p.x(), p.y()); }, c);
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (TCustomControl* c = m_control) {
            const QPoint p = e->position().toPoint();
            SafeCall([&] { c->MouseUp(MouseButtonOf(e), ShiftStateOf(e), p.x(), p.y()); }, c);
        }
    }
    // Qt sends this event in place of the second press. A left one becomes DblClick without a
    // MouseDown, though the release after it still gives a MouseUp; other buttons are treated as
    // one more press.
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        // The platform sees a double click as a press that is a double click.
        TCustomControl* c = m_control;
        if (!c)
            return;
        if (e->button() == Qt::LeftButton)
            SafeCall([c] { c->DblClick(); }, c);
        else
            mousePressEvent(e);
    }
    void focusInEvent(QFocusEvent*) override
    {
        if (TCustomControl* c = m_control) {
            SafeCall([c] { c->FocusIn(); }, c);
            SafeCall([c] { c->DoEnter(); }, c);
        }
    }
    void focusOutEvent(QFocusEvent*) override
    {
        if (TCustomControl* c = m_control) {
            SafeCall([c] { c->FocusOut(); }, c);
            SafeCall([c] { c->DoExit(); }, c);
        }
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        TCustomControl* c = m_control;
        TWordKey key = VirtualKeyOf(e->key());
        bool taken = false;
        // The form gets Enter and Escape first unless the control wants them; if the form takes
        // the key, KeyDown is not called at all.
        if (c && (key == VK_RETURN || key == VK_ESCAPE) && !c->WantDialogKey(key)) {
            if (TForm* form = GetParentForm(c))
                SafeCall([&] { taken = form->DispatchDialogKey(e); }, c);
        }
        if (c && !taken)
            SafeCall([&] { taken = c->KeyDown(key, ShiftStateOfKey(e)); }, c);
        if (taken)
            e->accept();
        else
            e->ignore();
    }
    void keyReleaseEvent(QKeyEvent* e) override
    {
        TCustomControl* c = m_control;
        TWordKey key = VirtualKeyOf(e->key());
        bool taken = false;
        // Qt sends release events while a held key repeats; they are skipped so that KeyUp runs
        // only for the real release.
        if (c && !e->isAutoRepeat())
            SafeCall([&] { taken = c->KeyUp(key, ShiftStateOfKey(e)); }, c);
        if (taken)
            e->accept();
        else
            e->ignore();
    }
    void resizeEvent(QResizeEvent*) override
    {
        if (TCustomControl* c = m_control)
            SafeCall([c] { c->sizeSeen(); }, c);
    }

private:
    TCustomControl* m_control;
};

TCustomControl::TCustomControl(TComponent* AOwner)
    : TWinControl(AOwner, new TCustomControlWidget(this)), m_font(std::make_unique<TFont>())
{
    m_font->OnChange = [this] { Invalidate(); };
    m_lastSize = Widget()->size();
}

// The widget still exists while this body runs, since the base class deletes it later. Detaching
// it first keeps late events from calling into a half-destroyed control. Widget() is null when Qt
// deleted the widget before.
TCustomControl::~TCustomControl()
{
    if (auto* w = static_cast<TCustomControlWidget*>(Widget()))
        w->detach();
    m_font->OnChange = nullptr;
}

void TCustomControl::SetFont(const TFont& font)
{
    m_font->Assign(font);
    Invalidate();
}

void TCustomControl::SetColor(TColor color)
{
    m_color = color;
    Invalidate();
}

void TCustomControl::SetTabStop(bool tabStop)
{
    m_tabStop = tabStop;
    if (Widget())
        Widget()->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool TCustomControl::Focused() const
{
    return Widget() && Widget()->hasFocus();
}

void TCustomControl::SetFocus()
{
    if (Widget())
        Widget()->setFocus(Qt::OtherFocusReason);
}

void TCustomControl::Invalidate()
{
    if (Widget())
        Widget()->update();
}

void TCustomControl::Repaint()
{
    if (Widget())
        Widget()->repaint();
}

void TCustomControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}

void TCustomControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
}

void TCustomControl::DoEnter()
{
    if (OnEnter)
        OnEnter(this);
}

void TCustomControl::DoExit()
{
    if (OnExit)
        OnExit(this);
}

bool TCustomControl::KeyDown(TWordKey& key, TShiftState shift)
{
    if (OnKeyDown)
        OnKeyDown(this, key, shift);
    return key == 0;
}

bool TCustomControl::KeyUp(TWordKey& key, TShiftState shift)
{
    if (OnKeyUp)
        OnKeyUp(this, key, shift);
    return key == 0;
}

void TCustomControl::SizeChanged()
{
    sizeSeen();
}

void TCustomControl::sizeSeen()
{
    // When a hidden control is resized, SizeChanged gets here first and calls Resize; the resize
    // event Qt sends on showing then finds the same size and stops here.
    if (!Widget() || Widget()->size() == m_lastSize)
        return;
    // Stored before Resize runs, so a Resize that changes the size again is compared with the
    // current value.
    m_lastSize = Widget()->size();
    Resize();
}

void TCustomControl::paintNow(QPainter& painter)
{
    TCanvas canvas(&painter);
    canvas.Font().Assign(*m_font);
    canvas.Brush().Color = m_color;
    m_canvas = &canvas;
    // The canvas is a local, so m_canvas must be null again even when Paint throws. Being declared
    // after the canvas, this guard is destroyed before it.
    struct Reset {
        TCanvas*& c;
        ~Reset() { c = nullptr; }
    } reset{m_canvas};
    Paint();
}
