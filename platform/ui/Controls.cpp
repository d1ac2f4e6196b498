/*
 * Forms the base of the visual controls: a TControl wraps a QWidget and reads position, size,
 * enabled state and hint text from it, while parentage and the wish to be visible are kept in the
 * control. SetParent keeps the child's pointer, the parent's m_controls list and the Qt widget
 * tree in step. Whether a hint shows is decided by climbing the parent chain from an event filter
 * on the application. The accelerator functions at the end work on caption text alone.
 */
#include "platform/ui/Controls.h"

#include <QApplication>
#include <QPointer>

#include "platform/ui/FormStyle.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Screen.h"

namespace {

QWidget* newWidget()
{
    // Qt aborts the program when a widget is created without a QApplication; throwing first gives
    // the caller an error it can catch.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw EInvalidOperation(QStringLiteral("Controls need a GUI application object (QApplication)"));
    return new QWidget;
}

}  // namespace

TControl::TControl(TComponent* AOwner) : TControl(AOwner, nullptr) {}

TControl::TControl(TComponent* AOwner, QWidget* widget) : TComponent(AOwner)
{
    if (!widget)
        widget = newWidget();
    m_widget = widget;
    // Lets code that has only the widget, such as TShowHintFilter, find its control.
    widget->setProperty(kWidgetOwnerProperty, QVariant::fromValue<QObject*>(this));
}

TControl::~TControl()
{
    if (m_parent)
        m_parent->m_controls.removeOne(this);
    m_parent = nullptr;
    delete m_widget.data();
}

void TControl::SetParent(TWinControl* parent)
{
    if (parent == m_parent)
        return;
    if (parent && static_cast<TControl*>(parent) == this)
        throw EInvalidOperation(QStringLiteral("A control cannot be its own parent"));
    // Prevents cycles: if A contains B, making B the parent of A throws. Loops that climb through
    // Parent(), such as ContainsControl, would never end on a cycle. Both checks come before any
    // change, so the old parent stays in place on failure.
    if (auto* self = qobject_cast<TWinControl*>(this); self && parent && self->ContainsControl(parent))
        throw EInvalidOperation(QStringLiteral("A control cannot be the parent of its own parent"));
    if (m_parent)
        m_parent->m_controls.removeOne(this);
    m_parent = parent;
    if (m_parent)
        m_parent->m_controls.append(this);
    if (m_widget)
        m_widget->setParent(m_parent ? m_parent->Widget() : nullptr);
    // Qt hides a widget when setParent is called, so visibility has to be applied again.
    UpdateVisibility();
}

void TControl::SetVisible(bool visible)
{
    m_visible = visible;
    UpdateVisibility();
}

void TControl::UpdateVisibility()
{
    if (!m_widget)
        return;
    // Without a parent the widget stays hidden whatever m_visible says, since Qt would show it as
    // a window of its own. The wish is kept and takes effect once a parent is set.
    m_widget->setVisible(m_visible && m_parent);
}

bool TControl::Enabled() const
{
    return m_widget ? m_widget->isEnabled() : false;
}

void TControl::SetEnabled(bool enabled)
{
    if (m_widget)
        m_widget->setEnabled(enabled);
}

int TControl::Left() const
{
    return m_widget ? m_widget->x() : 0;
}

void TControl::SetLeft(int v)
{
    SetBounds(v, Top(), Width(), Height());
}

int TControl::Top() const
{
    return m_widget ? m_widget->y() : 0;
}

void TControl::SetTop(int v)
{
    SetBounds(Left(), v, Width(), Height());
}

int TControl::Width() const
{
    return m_widget ? m_widget->width() : 0;
}

void TControl::SetWidth(int v)
{
    SetBounds(Left(), Top(), v, Height());
}

int TControl::Height() const
{
    return m_widget ? m_widget->height() : 0;
}

void TControl::SetHeight(int v)
{
    SetBounds(Left(), Top(), Width(), v);
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    if (!m_widget)
        return;
    const QSize before = m_widget->size();
    m_widget->setGeometry(left, top, width, height);
    // The widget is tested again because setGeometry can run event code that destroys it. A move
    // without a new size doesn't call SizeChanged.
    if (m_widget && m_widget->size() != before)
        SizeChanged();
}

QString TControl::Hint() const
{
    return m_widget ? m_widget->toolTip() : QString();
}

void TControl::SetHint(const QString& hint)
{
    if (m_widget)
        m_widget->setToolTip(hint);
}

namespace {
// Drops the tooltip of a control whose hints are off (ShowHint through
// ParentShowHint); the hint text itself stays on the widget.
class TShowHintFilter : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
            return false;
        // The event may arrive at an inner widget, so the walk climbs to the nearest widget that
        // belongs to a control. Returning true swallows the tooltip event.
        for (QObject* o = watched; o; o = o->parent()) {
            QVariant v = o->property(TControl::kWidgetOwnerProperty);
            if (auto* control = qobject_cast<TControl*>(v.value<QObject*>()))
                return !ControlShowHint(control);
            if (static_cast<QWidget*>(o)->isWindow())
                break;
        }
        return false;
    }
};

void InstallShowHintFilter()
{
    static QPointer<TShowHintFilter> filter;
    // The filter is a child of the application object, so the QPointer turns null when that object
    // goes, and a later call can install a new filter.
    if (filter || !QCoreApplication::instance())
        return;
    filter = new TShowHintFilter;
    filter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}
}  // namespace

// ShowHint and ParentShowHint live on the control object (FormStyle.h).
bool ControlShowHint(const TControl* control)
{
    // Skips controls that follow their parent; the first that doesn't, or the topmost one,
    // decides. A control with no value of its own shows hints.
    for (const TControl* c = control; c; c = c->Parent()) {
        if (ControlParentShowHint(c) && c->Parent())
            continue;
        const QVariant own = c->property("ostrakShowHint");
        return own.isValid() ? own.toBool() : true;
    }
    return true;
}

void SetControlShowHint(TControl* control, bool show)
{
    control->setProperty("ostrakShowHint", show);
    // Without this, ControlShowHint would pass over the value just stored and ask the parent.
    control->setProperty("ostrakParentShowHint", false);
    InstallShowHintFilter();
}

bool ControlParentShowHint(const TControl* control)
{
    const QVariant v = control->property("ostrakParentShowHint");
    return v.isValid() ? v.toBool() : true;
}

void SetControlParentShowHint(TControl* control, bool parent)
{
    control->setProperty("ostrakParentShowHint", parent);
}

void TControl::SetCursor(TCursor cursor)
{
    m_cursor = cursor;
    if (!m_widget)
        return;
    QCursor shape;
    if (CursorToQt(cursor, shape)) {
        m_widget->setCursor(shape);
        return;
    }
    m_widget->unsetCursor();
}

void TControl::Click()
{
    if (OnClick)
        OnClick(this);
}

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::TWinControl(TComponent* AOwner, QWidget* widget) : TControl(AOwner, widget) {}

TWinControl::~TWinControl()
{
    // Detaching removes the child from m_controls, which moves the loop on and keeps Free from
    // changing the list. This has to happen before the base destructor deletes the widget, as Qt
    // would delete the child widgets with it.
    while (!m_controls.isEmpty()) {
        TControl* child = m_controls.last();
        child->SetParent(nullptr);
        child->Free();
    }
}

TControl* TWinControl::Controls(int index) const
{
    if (index < 0 || index >= m_controls.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_controls.at(index);
}

bool TWinControl::ContainsControl(const TControl* control) const
{
    for (const TControl* c = control; c; c = c->Parent()) {
        if (c == this)
            return true;
    }
    return false;
}

TForm* GetParentForm(TControl* control)
{
    // A null control skips the loop, and qobject_cast turns null, or a topmost control that isn't
    // a form, into null.
    while (control && control->Parent())
        control = control->Parent();
    return qobject_cast<TForm*>(control);
}

// A doubled "&" is a literal character and is skipped as a pair: "A && &b" gives "B". A single "&"
// at the very end marks nothing, so the result is a null QChar.
QChar AccelOf(const QString& caption)
{
    for (int i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&'))
            continue;
        if (caption.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return caption.at(i + 1).toUpper();
    }
    return QChar();
}

// Removes only the first single "&" and halves doubled ones: "&Save && E&xit" becomes "Save &
// E&xit". An "&" at the very end is kept.
QString StripAccel(const QString& caption)
{
    QString out;
    out.reserve(caption.size());
    bool taken = false;
    for (int i = 0; i < caption.size(); ++i) {
        const QChar c = caption.at(i);
        if (c == QLatin1Char('&') && i + 1 < caption.size()) {
            if (caption.at(i + 1) == QLatin1Char('&')) {
                out += c;
                ++i;
                continue;
            }
            if (!taken) {
                taken = true;
                continue;
            }
        }
        out += c;
    }
    return out;
}

bool IsAccel(QChar ch, const QString& caption)
{
    const QChar accel = AccelOf(caption);
    // The null test keeps a null character from matching a caption without an accelerator.
    return !accel.isNull() && accel == ch.toUpper();
}
