/*
 * Paints a data grid with two alternating row colours plus one for the current record, and makes
 * the titles of chosen fields act as links. CrearVinculos fills two parallel lists, field names
 * and paths, and switches the links on. TituloEn turns a mouse position into a column for both
 * mouse handlers: moving over a linked title highlights it, and a right click has LlamarVinculo
 * build a condition from the current record and start a program or the browser.
 */
#include "controls/UOstrakDBgrid.h"

#include "controls/UVinculos.h"
#include "platform/core/ShellApi.h"
#include "platform/core/Variants.h"
#include "platform/ui/Forms.h"

TOstrakDBgrid::TOstrakDBgrid(TComponent* AOwner) : TDBGrid(AOwner)
{
    // DrawColumnCell below chooses the colours and paints the cells itself.
    SetDefaultDrawing(false);
    TDBGridOptions o = Options();
    // Row selection would suppress cell editing, so it is removed before the editor options are
    // added.
    o.Exclude(dgRowSelect);
    o.Include(dgEditing);
    o.Include(dgAlwaysShowEditor);
    SetOptions(o);
}

TOstrakDBgrid::~TOstrakDBgrid() = default;

void TOstrakDBgrid::SetColorFilaA(TColor color)
{
    FColorA = color;
    Invalidate();
}

void TOstrakDBgrid::SetColorFilaB(TColor color)
{
    FColorB = color;
    Invalidate();
}

void TOstrakDBgrid::SetColorFoco(TColor color)
{
    FColorF = color;
    Invalidate();
}

bool TOstrakDBgrid::EsColorEspecial(TColor color)
{
    // Columns in one of these colours keep it in every row, the current one included.
    return color == TColor(0xE9E9E9) || color == clInactiveCaption || color == clScrollBar || color == clGray;
}

void TOstrakDBgrid::EstablecerColores(bool pBoDefault, QChar pChItem, const QVariant& pColor)
{
    switch (pChItem.unicode()) {
        case u'A':
            FColorA = TColor(VarToInt(pColor));
            break;
        case u'B':
            FColorB = TColor(VarToInt(pColor));
            break;
        case u'F':
            FColorF = TColor(VarToInt(pColor));
            break;
        // 'G' sets a group of colours and ignores pColor; with pBoDefault the focus colour stays
        // as it was. The letters A, B and F ignore pBoDefault, and any other letter changes no
        // colour.
        case u'G':
            if (pBoDefault) {
                FColorA = clInfoBk;
                FColorB = clInfoBk;
            } else {
                FColorA = clWhite;
                FColorB = clInfoBk;
                FColorF = clHighlight;
            }
            break;
        default:
            break;
    }
    Invalidate();
}

void TOstrakDBgrid::CrearVinculos(const QStringList& campos, const QVariant& paths)
{
    if (!VarIsArray(paths))
        return;
    const QVariantList elementos = VarArrayElements(paths);
    // Name i belongs to path i, so lists of different length are refused as a whole.
    if (elementos.size() != campos.size())
        return;
    // Further calls append to the lists. For a field named twice the earlier path wins, because
    // LlamarVinculo stops at the first match.
    FVincular = true;
    for (int i = 0; i < campos.size(); ++i) {
        FCampos << campos[i];
        FPaths << VarToStr(elementos[i]);
    }
}

void TOstrakDBgrid::DrawColumnCell(const TRect& Rect, int DataCol, TColumn* Column, TGridDrawState State)
{
    TDBGrid::DrawColumnCell(Rect, DataCol, Column, State);
    TCanvas* canvas = Canvas();
    if (!canvas || !Column)
        return;
    const bool especial = EsColorEspecial(Column->Color());
    if (DrawingCurrent()) {
        if (especial) {
            canvas->Brush().Color = Column->Color();
            canvas->Font().SetColor(clWindowText);
        } else {
            canvas->Brush().Color = FColorF;
            canvas->Font().SetColor(clHighlightText);
        }
    } else {
        // Odd record numbers take FColorA and even ones FColorB: record 1 A, record 2 B. The font
        // is left as it is for these rows.
        canvas->Brush().Color = especial ? Column->Color() : (DrawingRecNo() % 2 == 1 ? FColorA : FColorB);
    }
    DefaultDrawColumnCell(Rect, DataCol, Column, State);
}

void TOstrakDBgrid::Scroll(int Distance)
{
    const int ind = Options().Contains(dgIndicator) ? 1 : 0;
    const int titles = Options().Contains(dgTitles) ? 1 : 0;
    FRectAnte = CellRect(SelectedIndex() + ind, titles);
    TDBGrid::Scroll(Distance);
    FRectFoco = CellRect(SelectedIndex() + ind, titles);
    FScroll = true;
    // Stripes follow the record number and the focus colour follows the current record, so the
    // whole grid is repainted.
    Invalidate();
}

TColumn* TOstrakDBgrid::TituloEn(int X, int Y) const
{
    if (!FVincular || !Visible() || !Options().Contains(dgTitles))
        return nullptr;
    const TGridCoord c = MouseCoord(X, Y);
    const int ind = Options().Contains(dgIndicator) ? 1 : 0;
    // Only row 0 holds titles. With the indicator shown, grid column 0 is the indicator and grid
    // column 1 is Items(0); without it the numbers agree.
    if (c.Y != 0 || c.X < ind || (ind && c.X == 0))
        return nullptr;
    return Columns()->Items(c.X - ind);
}

void TOstrakDBgrid::RestaurarFuentes()
{
    for (int i = 0; i < Columns()->Count(); ++i) {
        TFont* f = Columns()->Items(i)->Title()->Font();
        f->SetColor(clBlack);
        f->SetStyle(fsBold);
    }
}

void TOstrakDBgrid::MouseMove(TShiftState Shift, int X, int Y)
{
    if (TColumn* col = TituloEn(X, Y)) {
        // All titles go back to bold black first, so at most one is highlighted. Any other title
        // colour or style is overwritten.
        RestaurarFuentes();
        if (FCampos.contains(col->FieldName(), Qt::CaseInsensitive)) {
            TFont* f = col->Title()->Font();
            f->SetColor(clBlue);
            f->SetStyle({fsBold, fsUnderline});
        }
    }
    TDBGrid::MouseMove(Shift, X, Y);
}

void TOstrakDBgrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    // The state must be exactly the right button: with Ctrl or Shift held, no link is started.
    if (Button == mbRight && Shift == TShiftState(ssRight))
        LlamarVinculo(X, Y);
    TDBGrid::MouseDown(Button, Shift, X, Y);
}

void TOstrakDBgrid::LlamarVinculo(int X, int Y)
{
    TColumn* col = TituloEn(X, Y);
    if (!col)
        return;
    int indice = -1;
    for (int i = 0; i < FCampos.size() && indice < 0; ++i)
        if (FCampos[i].compare(col->FieldName(), Qt::CaseInsensitive) == 0)
            indice = i;
    if (indice < 0)
        return;
    const QString path = FPaths.value(indice);
    TDataSet* ds = DataSource() ? DataSource()->DataSet() : nullptr;
    TField* campo = col->Field();
    // A closed dataset or a column without a field starts nothing.
    if (!ds || !ds->Active() || !campo)
        return;

    QString condicion;
    const QString texto = campo->Text();
    // An empty cell still opens the link, with no condition. A numeric field NUM holding 12 gives
    // "AND NUM=12"; string fields are compared in upper case on both sides. A value that
    // ValorValidoGrid rejects cancels the link.
    if (!texto.isEmpty()) {
        const bool cadena = campo->DataType() == ftString;
        if (!ValorValidoGrid(texto, cadena))
            return;
        condicion = cadena ? QStringLiteral("AND UPPER(") + col->FieldName() + QStringLiteral(") = UPPER (") +
                                 texto + u')'
                           : QStringLiteral("AND ") + col->FieldName() + u'=' + texto;
    }

    // A path that is not a web link runs as a command line and needs no company code.
    if (!EsVinculoWeb(path)) {
        WinExec(LineaComandoVinculo(path, condicion), SW_SHOWNORMAL);
        return;
    }
    int empresa = 0;
    // The record's own company takes precedence; Application's Tag is used only when the dataset
    // has no such field.
    if (TField* f = ds->FindField(QStringLiteral("COD_EMPR")))
        empresa = f->AsInteger();
    else
        empresa = int(Application->Tag());
    const QString vinculo = ArmarVinculoWeb(path, empresa, condicion);
    AvisarParamStore();
    ShellExecute(QStringLiteral("open"), QStringLiteral("iexplore.exe"), vinculo, QString(), SW_SHOWNORMAL);
}
