/*
 * Paints three small button pictures in code, each on a transparent pixmap with the same magnifier
 * drawn last. GlifoBoton picks a drawing by exact, case-sensitive name and wraps it in an icon,
 * while the registration block offers the same drawings as named bitmaps. Nothing is cached here,
 * so each request paints again, and a new picture has to be added in both places.
 */
#include "data/ZGlifos.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include "platform/ui/Graphics.h"

namespace {

void Lupa(QPainter& p, const QRectF& lente)
{
    p.setPen(QPen(QColor(70, 70, 70), 1.6));
    p.setBrush(QColor(200, 225, 250));
    p.drawEllipse(lente);
    // The handle starts 0.36 of the size from the centre, just outside the ellipse, which the
    // diagonal crosses at about 0.354. For the 8 by 8 lens at (2, 2) it runs from (8.88, 8.88) to
    // (12.48, 12.48), inside the 16 pixel pixmap.
    const QPointF borde = lente.center() + QPointF(lente.width() * 0.36, lente.height() * 0.36);
    p.setPen(QPen(QColor(120, 72, 30), 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(borde, borde + QPointF(lente.width() * 0.45, lente.height() * 0.45));
}

QPixmap Qbe()
{
    QPixmap pix(20, 20);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // A table with a title row, the magnifier over its lower right corner.
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::white);
    p.drawRect(1, 1, 14, 12);
    p.fillRect(2, 2, 13, 3, QColor(40, 90, 170));
    for (int y = 8; y <= 11; y += 3)
        p.drawLine(2, y, 14, y);
    p.drawLine(7, 5, 7, 12);
    Lupa(p, QRectF(8, 8, 7, 7));
    return pix;
}

QPixmap ZpField()
{
    QPixmap pix(16, 16);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    Lupa(p, QRectF(2, 2, 8, 8));
    return pix;
}

QPixmap ZpQuery()
{
    QPixmap pix(20, 20);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // A sheet of lines, the magnifier over it.
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::white);
    p.drawRect(1, 1, 12, 15);
    p.setPen(QColor(40, 90, 170));
    for (int y = 4; y <= 13; y += 3)
        p.drawLine(3, y, 11, y);
    Lupa(p, QRectF(8, 7, 7, 7));
    return pix;
}

// The disabled glyph: grey, lighter, same transparency.
QPixmap Gris(const QPixmap& normal)
{
    return QPixmap::fromImage(DisabledImage(normal.toImage()));
}

// The same pictures as named bitmaps, for image lists and pictures.
[[maybe_unused]] const bool registrados = [] {
    // This runs during static initialization, when a QPixmap cannot be made yet because it needs
    // the GUI application object. Functions are registered instead of images, so painting waits
    // for a call.
    RegisterBitmap(QStringLiteral("QBE"), [] { return Qbe().toImage(); });
    RegisterBitmap(QStringLiteral("ZPFIELD"), [] { return ZpField().toImage(); });
    RegisterBitmap(QStringLiteral("ZPQUERY"), [] { return ZpQuery().toImage(); });
    return true;
}();

}  // namespace

QIcon GlifoBoton(const QString& nombre)
{
    QPixmap pix;
    if (nombre == QLatin1String("QBE"))
        pix = Qbe();
    else if (nombre == QLatin1String("ZPFIELD"))
        pix = ZpField();
    else if (nombre == QLatin1String("ZPQUERY"))
        pix = ZpQuery();
    else
        return QIcon();
    QIcon icono;
    icono.addPixmap(pix, QIcon::Normal);
    icono.addPixmap(Gris(pix), QIcon::Disabled);
    return icono;
}
