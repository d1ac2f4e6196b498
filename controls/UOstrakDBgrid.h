#pragma once
// TOstrakDBgrid: the data grid of the master screens. It paints every cell
// itself: the current record's row in ColorFoco (text clHighlightText), the
// other rows by record number, odd ones in ColorFilaA and even ones in
// ColorFilaB. A column coloured with one of the special colours ($E9E9E9,
// clInactiveCaption, clScrollBar, clGray) keeps its colour on every row, and
// on the current row its text is painted in clWindowText.
//
// Link columns (CrearVinculos): hovering over a link column's title shows it
// blue, bold and underlined (every other title black and bold); a press of
// exactly the right button on it follows the link for the current record:
//   - a program path starts the program with the record's condition as one
//     argument: "<path> \"<condition>\"";
//   - a web path ("HTTP" anywhere) is rebuilt for the current company (the
//     dataset's COD_EMPR, else the application's Tag) and the condition (see
//     UVinculos.h), the parameter library is told the product banner, and
//     the link is opened with "iexplore.exe".
// A field value that could break the condition (quotes, "&", ";",
// parentheses, a blank in a non-string value) follows nothing. A link that
// cannot be rebuilt, or a missing parameter library, raises before anything
// starts. A right press on a data cell pops up PopupMenu as usual.

#include <QStringList>
#include <QVariant>

#include "platform/dbctrls/DBGrids.h"

class TOstrakDBgrid : public TDBGrid {
    Q_OBJECT
    Q_PROPERTY(int ColorFilaA READ ColorFilaA WRITE SetColorFilaA)
    Q_PROPERTY(int ColorFilaB READ ColorFilaB WRITE SetColorFilaB)
    Q_PROPERTY(int ColorFoco READ ColorFoco WRITE SetColorFoco)
public:
    explicit TOstrakDBgrid(TComponent* AOwner);
    ~TOstrakDBgrid() override;

    TColor ColorFilaA() const { return FColorA; }
    void SetColorFilaA(TColor color);
    TColor ColorFilaB() const { return FColorB; }
    void SetColorFilaB(TColor color);
    TColor ColorFoco() const { return FColorF; }
    void SetColorFoco(TColor color);

    // "A", "B", "F": that colour := pColor (converted to an integer; raises
    // for a value that is no number); "G": both row colours clInfoBk when
    // pBoDefault, else the three colours of creation; another letter changes
    // nothing. The grid repaints in every case.
    void EstablecerColores(bool pBoDefault, QChar pChItem, const QVariant& pColor);
    // Links fields to targets (a variant array, read from its first element)
    // when both have the same number of entries; earlier links stay.
    void CrearVinculos(const QStringList& campos, const QVariant& paths);
    bool Vincular() const { return FVincular; }
    QStringList Campos() const { return FCampos; }
    QStringList Paths() const { return FPaths; }

    static bool EsColorEspecial(TColor color);

    void DrawColumnCell(const TRect& Rect, int DataCol, TColumn* Column, TGridDrawState State) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;

protected:
    void Scroll(int Distance) override;

private:
    // The link column under the pointer on the title row, or null.
    TColumn* TituloEn(int X, int Y) const;
    void LlamarVinculo(int X, int Y);
    void RestaurarFuentes();

    TColor FColorA = clWhite;
    TColor FColorB = clInfoBk;
    TColor FColorF = clHighlight;
    TRect FRectFoco;
    TRect FRectAnte;
    bool FScroll = false;
    QStringList FCampos;
    QStringList FPaths;
    bool FVincular = false;
};
