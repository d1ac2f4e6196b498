/*
 * Paints a gradient as a row of plain filled rectangles, each in a colour interpolated between two
 * ends. The reversed directions swap the two ends, not the drawing order. The canvas is left with
 * the brush of the last fill.
 */
#include "controls/XPGraphUtil.h"

#include <algorithm>
#include <cmath>

namespace {

// a * b / c rounded half away from zero, in 64 bits.
int MulDiv(int a, int b, int c)
{
    // Not reached from GradientFillRect, whose divisor n - 1 is at least 1.
    if (c == 0)
        return -1;
    return int(std::llround(double(qint64(a) * b) / double(c)));
}

}  // namespace

void GradientFillRect(TCanvas* Canvas, const TRect& ARect, TColor StartColor, TColor EndColor,
                      TFillDirection Direction, quint8 Colors)
{
    if (ARect.Right <= ARect.Left || ARect.Bottom <= ARect.Top)
        return;
    TBrush& brush = Canvas->Brush();
    brush.Style = bsSolid;
    if (Colors < 2) {
        brush.Color = StartColor;
        Canvas->FillRect(ARect);
        return;
    }
    // Symbolic colours must become plain RGB before the shifts below take out their components.
    const TColor start = ColorToRGB(StartColor);
    const TColor end = ColorToRGB(EndColor);
    const bool reversed = Direction == fdBottomToTop || Direction == fdRightToLeft;
    const bool vertical = Direction == fdTopToBottom || Direction == fdBottomToTop;
    const TColor base = reversed ? end : start;
    const TColor target = reversed ? start : end;
    const int baseRGB[3] = {base & 0xFF, (base >> 8) & 0xFF, (base >> 16) & 0xFF};
    const int delta[3] = {(target & 0xFF) - baseRGB[0], ((target >> 8) & 0xFF) - baseRGB[1],
                          ((target >> 16) & 0xFF) - baseRGB[2]};

    const int size = vertical ? HeightOf(ARect) : WidthOf(ARect);
    // For example, 10 pixels and 4 colours give n = 4, bands of 2 pixels and a rest of 2; a
    // component going from 0 to 255 takes 0, 85, 170 and 255. A size of 1 gives n = 2 and band =
    // 0, so the loop is skipped and the rest paints the one pixel.
    const int n = std::max(2, std::min(int(Colors), size));
    const int band = size / n;
    Canvas->Pen().Style = psSolid;
    if (band > 0) {
        for (int i = 0; i < n; ++i) {
            TRect r = ARect;
            if (vertical) {
                r.Top = ARect.Top + i * band;
                r.Bottom = r.Top + band;
            } else {
                r.Left = ARect.Left + i * band;
                r.Right = r.Left + band;
            }
            brush.Color =
                RGB(baseRGB[0] + MulDiv(delta[0], i, n - 1), baseRGB[1] + MulDiv(delta[1], i, n - 1),
                    baseRGB[2] + MulDiv(delta[2], i, n - 1));
            Canvas->FillRect(r);
        }
    }
    const int rest = size % n;
    if (rest != 0) {
        TRect r = ARect;
        if (vertical)
            r.Top = ARect.Bottom - rest;
        else
            r.Left = ARect.Right - rest;
        brush.Color = reversed ? StartColor : EndColor;
        Canvas->FillRect(r);
    }
}
