/*
 * Draws the navigator's glyphs in code and dresses the twelve buttons with them and with Spanish
 * hints. Registration hands over a drawing function for each of the first ten names, and the
 * constructor then loads each button's bitmap by name, so registration has to come first. The
 * tables, the buttons and the drawing cases share one index: a change of order in one must be made
 * in the others.
 */
#include "controls/UZNavegador.h"

#include <QPainter>
#include <QPainterPath>

#include <mutex>

// The entries are also part of the bitmap names, so renaming one renames its glyph for registering
// and for loading alike.
const QString BtnNombreOpcion[kNavButtonCount] = {
    QStringLiteral("PRIMERO"),   QStringLiteral("ANTERIOR"),        QStringLiteral("PROXIMO"),
    QStringLiteral("ULTIMO"),    QStringLiteral("INSERTAR"),        QStringLiteral("BORRAR"),
    QStringLiteral("EDITAR"),    QStringLiteral("APLICAR"),         QStringLiteral("CANCELAR"),
    QStringLiteral("REFRESCAR"), QStringLiteral("APLICAR CAMBIOS"), QStringLiteral("CANCELAR CAMBIOS")};

const QString BtnHintOpcion[kNavButtonCount] = {
    QStringLiteral("Primer Registro"), QStringLiteral("Anterior"),        QStringLiteral("Siguiente"),
    QStringLiteral("Último Registro"), QStringLiteral("Insertar"),        QStringLiteral("Borrar"),
    QStringLiteral("Editar"),          QStringLiteral("Aplicar"),         QStringLiteral("Cancelar"),
    QStringLiteral("Refrescar"),       QStringLiteral("Aplicar Cambios"), QStringLiteral("Cancelar Cambios")};

namespace {

constexpr int kLado = 16;
// The strip's bottom-left pixel is the transparent colour.
const QColor kFondo(128, 128, 0);

void Dibujar(QPainter& p, int boton, const QColor& tinta)
{
    // Both images of a strip use one painter, and the tick and the cross leave a wide pen behind,
    // so each call starts again from no pen and a filled brush.
    p.setPen(Qt::NoPen);
    p.setBrush(tinta);
    auto triangulo = [&](QPointF a, QPointF b, QPointF c) {
        QPainterPath path;
        path.moveTo(a);
        path.lineTo(b);
        path.lineTo(c);
        path.closeSubpath();
        p.drawPath(path);
    };
    switch (boton) {
        case 0:  // first
            p.drawRect(3, 4, 2, 8);
            triangulo({11, 4}, {11, 12}, {6, 8});
            break;
        case 1:  // prior
            triangulo({10, 4}, {10, 12}, {5, 8});
            break;
        case 2:  // next
            triangulo({6, 4}, {6, 12}, {11, 8});
            break;
        case 3:  // last
            triangulo({5, 4}, {5, 12}, {10, 8});
            p.drawRect(11, 4, 2, 8);
            break;
        case 4:  // insert
            p.drawRect(7, 3, 2, 10);
            p.drawRect(3, 7, 10, 2);
            break;
        case 5:  // delete
            p.drawRect(3, 7, 10, 2);
            break;
        case 6:  // edit
            triangulo({8, 4}, {3, 12}, {13, 12});
            break;
        case 7:  // post
            p.setPen(QPen(tinta, 2));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(6, 11), QPointF(13, 4)}));
            break;
        case 8:  // cancel
            p.setPen(QPen(tinta, 2));
            p.drawLine(4, 4, 12, 12);
            p.drawLine(12, 4, 4, 12);
            break;
        case 9:  // refresh
            p.setPen(QPen(tinta, 2));
            p.setBrush(Qt::NoBrush);
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock:
            // this arc starts at the top and runs three quarters round, leaving the upper right
            // open for the arrow head.
            p.drawArc(QRectF(3.5, 3.5, 9, 9), 90 * 16, 270 * 16);
            p.setPen(Qt::NoPen);
            p.setBrush(tinta);
            triangulo({8, 1}, {8, 7}, {12, 4});
            break;
        default:
            break;
    }
}

// The strip is 32 x 16: the black image covers x 0 to 15, and the translation puts the same
// drawing in grey at 16 to 31. No shape reaches the bottom-left pixel, which must keep the
// background colour.
QImage Glifo(int boton)
{
    QImage strip(kLado * 2, kLado, QImage::Format_RGB32);
    strip.fill(kFondo);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing, false);
    Dibujar(p, boton, QColor(0, 0, 0));
    p.translate(kLado, 0);
    Dibujar(p, boton, QColor(128, 128, 128));
    return strip;
}

}  // namespace

void RegistrarGlifosNavegador()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The index is captured by value because the drawing function can run after the loop has
        // ended.
        for (int i = 0; i < 10; ++i)
            RegisterBitmap(QStringLiteral("DBN_") + BtnNombreOpcion[i], [i] { return Glifo(i); });
    });
}

TZNavegador::TZNavegador(TComponent* AOwner) : TDBNavigator(AOwner)
{
    RegistrarGlifosNavegador();
    QStringList hints;
    for (const QString& h : BtnHintOpcion)
        hints << h;
    SetHints(hints);
    for (int i = 0; i < kNavButtonCount; ++i) {
        TNavButton* b = Buttons(i);
        b->SetEnabled(true);
        b->SetBounds(24 * i, 0, 24, 18);
        try {
            b->Glyph()->LoadFromResourceName(QStringLiteral("dbn_") + BtnNombreOpcion[i]);
        } catch (const EResNotFound&) {
            // the two update buttons have no glyph
        }
        b->SetNumGlyphs(2);
        b->SetEnabled(false);
        b->SetEnabled(true);
        b->SetHint(BtnHintOpcion[i]);
    }
}
