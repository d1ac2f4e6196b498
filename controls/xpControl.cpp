/*
 * Keeps the state flags behind the painted controls and turns mouse input into calls of the
 * virtual Click, which each control overrides. A press sets FDowned and the release clears it
 * before clicking.
 */
#include "controls/xpControl.h"

#include "controls/xpButton.h"

void TxpControl::SetCaption(const QString& value)
{
    if (value == FCaption)
        return;
    FCaption = value;
    // Kept in step with the caption here, so dialog characters need no new search.
    FHotKey = XPHotKeyOf(value);
    Invalidate();
}

void TxpControl::MouseEnter()
{
    if (!FActive) {
        FActive = true;
        Repaint();
    }
}

void TxpControl::MouseLeave()
{
    if (FActive) {
        FActive = false;
        Repaint();
    }
}

void TxpControl::MouseDown(TMouseButton button, TShiftState /*shift*/, int /*x*/, int /*y*/)
{
    if (button == mbLeft && !FDowned) {
        // Set before SetFocus, so a repaint on gaining focus already shows the press.
        FDowned = true;
        if (Enabled() && !Focused())
            SetFocus();
        Repaint();
    }
}

void TxpControl::MouseUp(TMouseButton button, TShiftState /*shift*/, int /*x*/, int /*y*/)
{
    if (button == mbLeft && FDowned) {
        FDowned = false;
        Repaint();
        Click();
    }
}

void TxpControl::DblClick()
{
    Click();
}

void TxpControl::FocusIn()
{
    FFocused = true;
    Repaint();
}

void TxpControl::FocusOut()
{
    FFocused = false;
    Repaint();
}
