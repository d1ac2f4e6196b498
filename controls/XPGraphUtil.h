#pragma once
// The banded two-colour gradient the owner-drawn controls paint with.
//
// GradientFillRect splits the rectangle into n = max(2, min(Colors, size))
// bands of size div n pixels along the direction (size: the height for the
// vertical directions, the width for the horizontal ones). Band i takes
// base + delta * i / (n - 1), rounded, per colour component; the base is
// the start colour for fdTopToBottom and fdLeftToRight and the end colour
// for the two reversed directions, whose bands still run from the top or
// left. The size mod n pixels left at the bottom or right edge take the
// colour that belongs there: the end colour, or the start colour for the
// reversed directions. Fewer than 2 colours fill the rectangle with the
// start colour; an empty rectangle paints nothing.

#include <QtGlobal>

#include "platform/ui/Graphics.h"

enum class TFillDirection { fdTopToBottom, fdBottomToTop, fdLeftToRight, fdRightToLeft };
using enum TFillDirection;

void GradientFillRect(TCanvas* Canvas, const TRect& ARect, TColor StartColor, TColor EndColor,
                      TFillDirection Direction, quint8 Colors);
inline int HeightOf(const TRect& R)
{
    return R.Bottom - R.Top;
}
inline int WidthOf(const TRect& R)
{
    return R.Right - R.Left;
}
