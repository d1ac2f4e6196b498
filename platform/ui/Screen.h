#pragma once
// The screen object: the application-wide cursor, the registered custom
// cursors and the control and form that have the keyboard focus.
//
// Screen->SetCursor(crHourGlass) puts one application-wide override cursor
// in place (Qt's override cursor, shown over every window); crDefault takes
// it away again. Positive numbers name custom cursors a program registers
// with SetCursors (the master form registers cursor 5); an unregistered
// number shows the arrow. TScreenCursorGuard is the scoped form: it shows a
// cursor for the length of a block and puts the previous one back whatever
// leaves the block.
//
// Without a GUI application object the screen only keeps the numbers.

#include <QCursor>
#include <QMap>

#include "platform/ui/Controls.h"

class TForm;

// The Qt cursor for a built-in cursor number or a custom one registered on
// the screen; false for crDefault and unknown numbers.
bool CursorToQt(TCursor cursor, QCursor& out);

class TScreen {
public:
    TScreen();
    ~TScreen();
    TScreen(const TScreen&) = delete;
    TScreen& operator=(const TScreen&) = delete;

    // The application-wide cursor; crDefault when none is set.
    TCursor Cursor() const { return m_cursor; }
    void SetCursor(TCursor cursor);

    // Custom cursors by number. Registering a number that is the current
    // cursor shows the new picture at once.
    QCursor Cursors(int index) const;
    void SetCursors(int index, const QCursor& cursor);
    bool HasCursor(int index) const { return m_custom.contains(index); }

    // The control holding the keyboard focus (the innermost control whose
    // widget has it or contains the focused widget); null when none.
    TControl* ActiveControl() const;
    // The form holding the focused control, else the active window's form.
    TForm* ActiveForm() const;

    // The primary screen's size in pixels (0 without a GUI).
    int Width() const;
    int Height() const;

private:
    void applyOverride();

    TCursor m_cursor = crDefault;
    bool m_overridden = false;
    QMap<int, QCursor> m_custom;
};

class TScreenRef {
public:
    TScreen* Get() const;
    TScreen* operator->() const { return Get(); }
    TScreen& operator*() const { return *Get(); }
    operator TScreen*() const { return Get(); }
};
extern TScreenRef Screen;

// Shows a cursor (the hourglass by default) while the guard lives and puts
// back the cursor that was shown before.
class TScreenCursorGuard {
public:
    explicit TScreenCursorGuard(TCursor cursor = crHourGlass);
    ~TScreenCursorGuard();
    TScreenCursorGuard(const TScreenCursorGuard&) = delete;
    TScreenCursorGuard& operator=(const TScreenCursorGuard&) = delete;

private:
    TCursor m_previous;
};
