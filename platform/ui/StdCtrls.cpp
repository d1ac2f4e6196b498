/*
 * Wraps a QLabel as a form label and turns its mouse events into handler calls. The constructor
 * hangs callbacks on the event widget; the mouse ones go through SafeCall to methods such as
 * MouseDown, which fire the matching handler if one is set. Changes of caption, focus control,
 * font or wrapping end in Fit, so an auto-sized label keeps up with them. ShowCaption alone
 * decides whether Qt gets the raw caption or the stripped one.
 */
#include "platform/ui/StdCtrls.h"

#include <QLabel>

#include "platform/ui/Forms.h"

namespace {

using TLabelWidget = TEventWidget<QLabel>;

}  // namespace

TShiftState ShiftStateOf(const QMouseEvent* event)
{
    TShiftState s;
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods & Qt::ShiftModifier)
        s.Include(ssShift);
    if (mods & Qt::AltModifier)
        s.Include(ssAlt);
    if (mods & Qt::ControlModifier)
        s.Include(ssCtrl);
    // On a release, buttons() no longer holds the button that went up, so button() is added;
    // otherwise the state passed to MouseUp would lack it.
    const Qt::MouseButtons buttons = event->buttons() | event->button();
    if (buttons & Qt::LeftButton)
        s.Include(ssLeft);
    if (buttons & Qt::RightButton)
        s.Include(ssRight);
    if (buttons & Qt::MiddleButton)
        s.Include(ssMiddle);
    if (event->type() == QEvent::MouseButtonDblClick)
        s.Include(ssDouble);
    return s;
}

TMouseButton MouseButtonOf(const QMouseEvent* event)
{
    switch (event->button()) {
        case Qt::RightButton:
            return mbRight;
        case Qt::MiddleButton:
            return mbMiddle;
        default:
            return mbLeft;
    }
}

// Reads the marks from left to right: a doubled "&" gives one, a single one is dropped, even at
// the end. "R&&D &x" becomes "R&D x", and "&&&x" becomes "&x".
QString StripAccelChars(const QString& caption)
{
    QString out;
    out.reserve(caption.size());
    for (int i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += caption[i];
    }
    return out;
}

// Takes the first single "&" that has a character after it. "R&&D &x" gives 'X': the pair at 1 and
// 2 is stepped over whole, so its second "&" is not taken for a mark before the D.
QChar AccelChar(const QString& caption)
{
    for (int i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&'))
            continue;
        if (caption[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return caption[i + 1].toUpper();
    }
    return QChar();
}

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner, new TLabelWidget), m_font(std::make_unique<TFont>())
{
    auto* w = static_cast<TLabelWidget*>(Widget());
    w->setTextFormat(Qt::PlainText);
    w->OnPress = [this](QMouseEvent* e) {
        SafeCall(
            [&] {
                MouseDown(MouseButtonOf(e), ShiftStateOf(e), e->position().toPoint().x(),
                          e->position().toPoint().y());
            },
            this);
    };
    w->OnRelease = [this, w](QMouseEvent* e) {
        const QPoint at = e->position().toPoint();
        SafeCall([&] { MouseUp(MouseButtonOf(e), ShiftStateOf(e), at.x(), at.y()); }, this);
        // A click needs the left button to go up inside the label, so dragging off it cancels;
        // MouseUp has already run by then.
        if (e->button() == Qt::LeftButton && w->rect().contains(at))
            SafeCall([this] { Click(); }, this);
    };
    w->OnDoubleClick = [this](QMouseEvent*) { SafeCall([this] { DblClick(); }, this); };
    w->OnEnter = [this] { SafeCall([this] { MouseEnter(); }, this); };
    w->OnLeave = [this] { SafeCall([this] { MouseLeave(); }, this); };
    w->OnPaintBackground = [this](QPainter& p) {
        if (!m_parentColor && !m_transparent && m_color != clNone && m_color != clDefault)
            p.fillRect(Widget()->rect(), ColorToQColor(m_color));
    };
    m_font->OnChange = [this] { ApplyFont(); };
    ApplyFont();
}

TLabel::~TLabel()
{
    // The callbacks capture this, so they are taken off while the label is still whole; a later
    // event on the widget then cannot reach a half-destroyed label.
    if (auto* w = static_cast<TLabelWidget*>(Widget())) {
        w->OnPress = nullptr;
        w->OnRelease = nullptr;
        w->OnDoubleClick = nullptr;
        w->OnEnter = nullptr;
        w->OnLeave = nullptr;
        w->OnPaintBackground = nullptr;
    }
    m_font->OnChange = nullptr;
    // Ends the free notification, so the focus control does not keep a pointer to a label that is
    // gone.
    SetFocusControl(nullptr);
}

QLabel* TLabel::Label() const
{
    return static_cast<QLabel*>(Widget());
}

void TLabel::SetCaption(const QString& caption)
{
    m_caption = caption;
    ShowCaption();
}

QString TLabel::DisplayText() const
{
    return StripAccelChars(m_caption);
}

void TLabel::ShowCaption()
{
    QLabel* l = Label();
    if (!l)
        return;
    // With a buddy Qt shows the accelerator itself and moves the focus on it.
    if (m_focusControl && m_focusControl->Widget()) {
        l->setTextFormat(Qt::PlainText);
        l->setBuddy(m_focusControl->Widget());
        l->setText(m_caption);
    } else {
        // Without a buddy QLabel draws each "&" as it stands, so the marks are taken out first. A
        // focus control that has no widget ends up here too.
        l->setBuddy(nullptr);
        l->setText(DisplayText());
    }
    Fit();
}

void TLabel::ApplyFont()
{
    QLabel* l = Label();
    if (!l)
        return;
    l->setFont(m_font->ToQFont());
    QPalette pal = l->palette();
    const QColor text = ColorToQColor(m_font->Color());
    // A font colour that gives no valid QColor leaves the palette's text colours as they were.
    if (text.isValid()) {
        pal.setColor(QPalette::WindowText, text);
        pal.setColor(QPalette::Text, text);
    }
    l->setPalette(pal);
    Fit();
    l->update();
}

void TLabel::Fit()
{
    if (m_autoSize && Label())
        Label()->adjustSize();
}

void TLabel::SetColor(TColor color)
{
    m_color = color;
    m_parentColor = false;
    if (Widget())
        Widget()->update();
}

void TLabel::SetParentColor(bool parentColor)
{
    m_parentColor = parentColor;
    if (Widget())
        Widget()->update();
}

void TLabel::SetTransparent(bool transparent)
{
    m_transparent = transparent;
    if (Widget())
        Widget()->update();
}

void TLabel::SetAutoSize(bool autoSize)
{
    m_autoSize = autoSize;
    Fit();
}

bool TLabel::WordWrap() const
{
    return Label() && Label()->wordWrap();
}

void TLabel::SetWordWrap(bool wordWrap)
{
    if (Label())
        Label()->setWordWrap(wordWrap);
    Fit();
}

Qt::Alignment TLabel::Alignment() const
{
    return Label() ? Label()->alignment() & Qt::AlignHorizontal_Mask : Qt::AlignLeft;
}

void TLabel::SetAlignment(Qt::Alignment alignment)
{
    // The vertical part is fixed to the top and masked off again in Alignment(), so callers get
    // back just the horizontal flag they set.
    if (Label())
        Label()->setAlignment((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
}

void TLabel::SetFocusControl(TWinControl* control)
{
    // Setting the same control again changes nothing, which keeps each FreeNotification matched by
    // one RemoveFreeNotification.
    if (control == m_focusControl)
        return;
    if (m_focusControl)
        m_focusControl->RemoveFreeNotification(this);
    m_focusControl = control;
    if (m_focusControl)
        m_focusControl->FreeNotification(this);
    ShowCaption();
}

void TLabel::Notification(TComponent* component, TOperation operation)
{
    TGraphicControl::Notification(component, operation);
    // The control is on its way out, so the pointer is dropped before ShowCaption runs; that call
    // then clears the buddy and shows the stripped text.
    if (operation == opRemove && component && component == m_focusControl) {
        m_focusControl = nullptr;
        ShowCaption();
    }
}

void TLabel::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

void TLabel::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}

void TLabel::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
}

void TLabel::MouseEnter()
{
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TLabel::MouseLeave()
{
    if (OnMouseLeave)
        OnMouseLeave(this);
}
