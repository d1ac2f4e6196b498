#pragma once
// The glyphs of the lookup and query-by-example buttons, drawn once per call
// and handed out as icons with two images, as the buttons' bitmaps carry
// them: the normal glyph and a greyed one that the button shows while it is
// disabled. Names are those of the buttons' bitmap resources: "QBE" (a
// magnifier over a table), "ZPFIELD" (the small magnifier of a lookup field)
// and "ZPQUERY" (a magnifier over a list). An unknown name gives a null icon.
// The three are also named bitmaps (LoadBitmap) once this unit is linked in.

#include <QIcon>
#include <QString>

QIcon GlifoBoton(const QString& nombre);
