/*
 * Keeps one application-wide cursor in step with Qt's override cursor and answers who has the
 * focus. SetCursor stores the number and applyOverride turns it into a shape through CursorToQt,
 * which asks the Screen object for pictures registered by number. Focus queries start at a Qt
 * widget and climb to the control, then the form, around it. TScreenCursorGuard is a pair of
 * SetCursor calls tied to a scope.
 */
#include "platform/ui/Screen.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "platform/ui/Forms.h"

namespace {

bool ScreenHasGui()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// The control owning a widget, or, walking up, the first widget that one
// owns; found through the owning control's registration in the widget.
TControl* ScreenControlOfWidget(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        QVariant v = w->property(TControl::kWidgetOwnerProperty);
        if (auto* control = qobject_cast<TControl*>(v.value<QObject*>()))
            return control;
    }
    return nullptr;
}

}  // namespace

bool CursorToQt(TCursor cursor, QCursor& out)
{
    static const struct {
        TCursor cursor;
        Qt::CursorShape shape;
    } shapes[] = {
        {crNone, Qt::BlankCursor},         {crArrow, Qt::ArrowCursor},
        {crCross, Qt::CrossCursor},        {crIBeam, Qt::IBeamCursor},
        {crSizeNESW, Qt::SizeBDiagCursor}, {crSizeNS, Qt::SizeVerCursor},
        {crSizeNWSE, Qt::SizeFDiagCursor}, {crSizeWE, Qt::SizeHorCursor},
        {crHourGlass, Qt::WaitCursor},     {crDrag, Qt::DragCopyCursor},
        {crNo, Qt::ForbiddenCursor},       {crHSplit, Qt::SplitHCursor},
        {crVSplit, Qt::SplitVCursor},      {crAppStart, Qt::BusyCursor},
        {crHelp, Qt::WhatsThisCursor},     {crHandPoint, Qt::PointingHandCursor},
        {crSizeAll, Qt::SizeAllCursor},
    };
    for (const auto& s : shapes) {
        if (s.cursor == cursor) {
            out = QCursor(s.shape);
            return true;
        }
    }
    // Registered pictures are consulted here for positive numbers, while Cursors calls back here
    // for numbers up to 0, so the two cannot recurse endlessly. When the result is false, out is
    // left untouched.
    if (cursor > 0 && Screen->HasCursor(cursor)) {
        out = Screen->Cursors(cursor);
        return true;
    }
    return false;
}

TScreen::TScreen() = default;

TScreen::~TScreen()
{
    // The instance is a function static and may be destroyed after the application object, when
    // there is no override cursor left to restore.
    if (m_overridden && ScreenHasGui())
        QGuiApplication::restoreOverrideCursor();
}

void TScreen::SetCursor(TCursor cursor)
{
    m_cursor = cursor;
    applyOverride();
}

// Qt stacks override cursors, so at most one entry is pushed here: hourglass, then arrow, then
// crDefault gives set, change, restore.
void TScreen::applyOverride()
{
    if (!ScreenHasGui())
        return;
    if (m_cursor == crDefault) {
        if (m_overridden)
            QGuiApplication::restoreOverrideCursor();
        m_overridden = false;
        return;
    }
    QCursor shape;
    if (!CursorToQt(m_cursor, shape))
        shape = QCursor(Qt::ArrowCursor);
    if (m_overridden) {
        QGuiApplication::changeOverrideCursor(shape);
    } else {
        QGuiApplication::setOverrideCursor(shape);
        m_overridden = true;
    }
}

QCursor TScreen::Cursors(int index) const
{
    auto it = m_custom.find(index);
    if (it != m_custom.end())
        return *it;
    QCursor shape;
    if (index <= 0 && CursorToQt(index, shape))
        return shape;
    return QCursor(Qt::ArrowCursor);
}

void TScreen::SetCursors(int index, const QCursor& cursor)
{
    m_custom.insert(index, cursor);
    // Qt shows a copy of the picture, so a new registration for the current number has to be
    // applied again.
    if (index == m_cursor && m_cursor != crDefault)
        applyOverride();
}

TControl* TScreen::ActiveControl() const
{
    // focusWidget belongs to QApplication, so a plain QGuiApplication is not enough.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    return ScreenControlOfWidget(QApplication::focusWidget());
}

TForm* TScreen::ActiveForm() const
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    // Focus wins; the active window serves when the focus leads to no form.
    for (QWidget* start : {QApplication::focusWidget(), QApplication::activeWindow()}) {
        for (TControl* c = ScreenControlOfWidget(start); c; c = c->Parent()) {
            if (auto* form = qobject_cast<TForm*>(c))
                return form;
        }
    }
    return nullptr;
}

int TScreen::Width() const
{
    if (!ScreenHasGui() || !QGuiApplication::primaryScreen())
        return 0;
    return QGuiApplication::primaryScreen()->geometry().width();
}

int TScreen::Height() const
{
    if (!ScreenHasGui() || !QGuiApplication::primaryScreen())
        return 0;
    return QGuiApplication::primaryScreen()->geometry().height();
}

TScreen* TScreenRef::Get() const
{
    // Created at first use, so other static objects can use Screen whatever the initialisation
    // order.
    static TScreen screen;
    return &screen;
}

TScreenRef Screen;

// Nested guards unwind in reverse order, each putting back the number it found.
TScreenCursorGuard::TScreenCursorGuard(TCursor cursor) : m_previous(Screen->Cursor())
{
    Screen->SetCursor(cursor);
}

TScreenCursorGuard::~TScreenCursorGuard()
{
    Screen->SetCursor(m_previous);
}
