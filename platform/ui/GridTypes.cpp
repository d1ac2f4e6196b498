/*
 * Translates Qt key events statelessly: key codes by range arithmetic, then a switch; modifiers by
 * separate flag tests.
 */
#include "platform/ui/GridTypes.h"

#include <QKeyEvent>

TWordKey VirtualKeyOf(int qtKey)
{
    // Both sides number letters consecutively, so the offset carries over: Qt::Key_C gives 'A' + 2
    // = 67.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return TWordKey('A' + (qtKey - Qt::Key_A));
    // Qt reports keypad digits with these same key values, so they also give 48 to 57.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return TWordKey('0' + (qtKey - Qt::Key_0));
    // F5 gives 112 + 4 = 116.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return TWordKey(112 + (qtKey - Qt::Key_F1));
    switch (qtKey) {
        case Qt::Key_Backspace:
            return 8;
        case Qt::Key_Tab:
        // Qt sends Shift+Tab as Key_Backtab; sharing code 9 leaves ssShift to tell the direction.
        case Qt::Key_Backtab:
            return 9;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        case Qt::Key_Shift:
            return 16;
        case Qt::Key_Control:
            return 17;
        case Qt::Key_Alt:
            return 18;
        case Qt::Key_Escape:
            return 27;
        case Qt::Key_Space:
            return 32;
        case Qt::Key_PageUp:
            return 33;
        case Qt::Key_PageDown:
            return 34;
        case Qt::Key_End:
            return 35;
        case Qt::Key_Home:
            return 36;
        case Qt::Key_Left:
            return 37;
        case Qt::Key_Up:
            return 38;
        case Qt::Key_Right:
            return 39;
        case Qt::Key_Down:
            return 40;
        case Qt::Key_Insert:
            return 45;
        case Qt::Key_Delete:
            return 46;
        // The same 0 marks a key that a handler swallowed.
        default:
            return 0;
    }
}

TShiftState ShiftStateOfKey(const QKeyEvent* event)
{
    // Starts empty and collects each held modifier, so Ctrl+Shift yields both; event must not be
    // null.
    TShiftState s;
    if (event->modifiers() & Qt::ShiftModifier)
        s.Include(ssShift);
    if (event->modifiers() & Qt::AltModifier)
        s.Include(ssAlt);
    if (event->modifiers() & Qt::ControlModifier)
        s.Include(ssCtrl);
    return s;
}
