/*
 * Builds the company selection dialog entirely in code, with a picture that is painted at run time
 * and registered under a resource name. The two bulk buttons run handlers that change the ticks
 * and leave the dialog open, while Aceptar and Cancelar carry modal results and need no handler.
 * The constructor does not set FrmEmpresas; the destructor clears it if it points to the form
 * being destroyed.
 */
#include "controls/UEmpresas.h"

#include <QPainter>

#include "platform/ui/CheckLst.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/StdCtrls.h"

TFrmEmpresas* FrmEmpresas = nullptr;

namespace {

// Two office buildings, the picture beside the title.
QImage DibujarEmpresas()
{
    // This format has no alpha channel, so whatever the buildings leave uncovered stays solid
    // magenta.
    QImage img(32, 32, QImage::Format_RGB32);
    img.fill(QColor(255, 0, 255));
    QPainter p(&img);
    p.setPen(QColor(48, 48, 64));
    p.setBrush(QColor(120, 144, 176));
    // The outline pen adds one pixel to each size: this building covers x 2 to 14 and the next x
    // 16 to 29, leaving a one-pixel gap.
    p.drawRect(2, 8, 12, 22);
    p.setBrush(QColor(176, 120, 96));
    p.drawRect(16, 2, 13, 28);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 240, 160));
    // Without a pen each window is exactly 3 by 3. This loop gives 4 rows of 2 (y 11, 16, 21, 26;
    // x 4, 9), the next one 5 rows of 2.
    for (int y = 11; y < 28; y += 5)
        for (int x = 4; x < 12; x += 5)
            p.drawRect(x, y, 3, 3);
    for (int y = 5; y < 28; y += 5)
        for (int x = 18; x < 28; x += 5)
            p.drawRect(x, y, 3, 3);
    // Painting has to be finished before the image is handed out.
    p.end();
    return img;
}

}  // namespace

TFrmEmpresas::TFrmEmpresas(TComponent* AOwner) : TForm(AOwner)
{
    // The name is registered once and shared by later forms; it must exist before Image1 loads it
    // below.
    if (!BitmapRegistered(QStringLiteral("EMPRESAS_DISPONIBLES")))
        RegisterBitmap(QStringLiteral("EMPRESAS_DISPONIBLES"), DibujarEmpresas);
    SetName(QStringLiteral("FrmEmpresas"));
    SetCaption(QStringLiteral("Empresas"));
    QWidget* w = Widget();
    w->setFixedSize(360, 330);
    w->setFont(QFont(QStringLiteral("Arial"), 8));

    Image1 = new TImage(this);
    Image1->SetName(QStringLiteral("Image1"));
    Image1->SetParent(this);
    Image1->SetBounds(8, 6, 32, 32);
    Image1->Picture()->LoadFromResourceName(QStringLiteral("EMPRESAS_DISPONIBLES"));
    Image1->SetTransparent(true);

    Label1 = new TLabel(this);
    Label1->SetName(QStringLiteral("Label1"));
    Label1->SetParent(this);
    Label1->SetCaption(QStringLiteral("Empresas Disponibles para este Usuario:"));
    Label1->Font()->SetName(QStringLiteral("Arial"));
    Label1->Font()->SetStyle(TFontStyles{fsBold});
    Label1->SetBounds(48, 16, 300, 16);

    // The grey frame around the list.
    auto* marco = new TBevel(this);
    marco->SetName(QStringLiteral("Shape1"));
    marco->SetParent(this);
    marco->SetBounds(6, 42, 348, 236);

    CLBEmpresas = new TCheckListBox(this);
    CLBEmpresas->SetName(QStringLiteral("CLBEmpresas"));
    CLBEmpresas->SetParent(this);
    // Two pixels inside the frame on each side: 348 by 236 around 344 by 232.
    CLBEmpresas->SetBounds(8, 44, 344, 232);

    BtnLimpiar = new TButton(this);
    BtnLimpiar->SetName(QStringLiteral("BtnLimpiar"));
    BtnLimpiar->SetParent(this);
    BtnLimpiar->SetCaption(QStringLiteral("Limpiar Todas"));
    BtnLimpiar->SetBounds(8, 290, 84, 25);
    BtnLimpiar->OnClick = [this](TComponent* s) { BtnLimpiarClick(s); };

    BtnSeleccionar = new TButton(this);
    BtnSeleccionar->SetName(QStringLiteral("BtnSeleccionar"));
    BtnSeleccionar->SetParent(this);
    BtnSeleccionar->SetCaption(QStringLiteral("Seleccionar Todas"));
    BtnSeleccionar->SetBounds(96, 290, 100, 25);
    BtnSeleccionar->OnClick = [this](TComponent* s) { BtnSeleccionarClick(s); };

    BtnAceptar = new TBitBtn(this);
    BtnAceptar->SetName(QStringLiteral("BtnAceptar"));
    BtnAceptar->SetParent(this);
    BtnAceptar->SetCaption(QStringLiteral("&Aceptar"));
    BtnAceptar->SetBounds(204, 290, 72, 25);
    BtnAceptar->SetModalResult(mrOk);
    BtnAceptar->SetDefault(true);

    BtnCancelar = new TBitBtn(this);
    BtnCancelar->SetName(QStringLiteral("BtnCancelar"));
    BtnCancelar->SetParent(this);
    BtnCancelar->SetCaption(QStringLiteral("&Cancelar"));
    BtnCancelar->SetBounds(280, 290, 72, 25);
    BtnCancelar->SetModalResult(mrCancel);
    BtnCancelar->SetCancel(true);
}

TFrmEmpresas::~TFrmEmpresas()
{
    // A form that is not the current one leaves the pointer alone.
    if (FrmEmpresas == this)
        FrmEmpresas = nullptr;
}

void TFrmEmpresas::BtnLimpiarClick(TComponent*)
{
    CLBEmpresas->CheckAll(false);
}

void TFrmEmpresas::BtnSeleccionarClick(TComponent*)
{
    CLBEmpresas->CheckAll(true);
}
