// The glyphs of the query-by-example and lookup buttons: each button carries
// its own two images, the second a grey one for the disabled button.
#include <gtest/gtest.h>

#include <QImage>
#include <QList>
#include <QToolButton>

#include <functional>
#include <memory>

#include "data/ZDBQBE.h"
#include "data/ZGlifos.h"
#include "data/ZPField.h"
#include "data/ZPQuery.h"
#include "platform/ui/Graphics.h"
#include "support/QtPrinters.h"

namespace {

// True only when the image has at least one visible pixel and all its visible pixels have equal
// red, green and blue. A null or fully transparent image gives false, so a blank disabled glyph
// does not pass for a grey one.
bool Gris(const QImage& img)
{
    bool alguno = false;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            if (qAlpha(c) == 0)
                continue;
            alguno = true;
            // One coloured pixel decides it: 200, 200, 190 ends the scan with false.
            if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c))
                return false;
        }
    return alguno;
}

TEST(ZGlifos, EachButtonCarriesItsGlyphAndAGreyOneForDisabled)
{
    struct Case {
        const char* recurso;
        std::function<TControl*()> crea;
        int ancho, alto;
        bool plano;
    };
    const Case cases[] = {
        {"QBE", [] { return new TZSDBQbe(nullptr); }, 28, 28, true},
        {"ZPFIELD", [] { return new TZPField(nullptr); }, 24, 21, false},
        {"ZPQUERY", [] { return new TZPQuery(nullptr); }, 28, 28, true},
    };
    QList<QImage> vistos;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recurso);
        std::unique_ptr<TControl> boton(c.crea());
        EXPECT_EQ(boton->Width(), c.ancho);
        EXPECT_EQ(boton->Height(), c.alto);
        auto* tb = qobject_cast<QToolButton*>(boton->Widget());
        // The pointer is dereferenced just below, so a failure here has to end the test, later
        // cases included.
        ASSERT_NE(tb, nullptr);
        EXPECT_EQ(tb->autoRaise(), c.plano);
        const QIcon icono = tb->icon();
        ASSERT_FALSE(icono.isNull());
        const QSize tam = tb->iconSize();
        EXPECT_LE(tam.width(), c.ancho);
        EXPECT_LE(tam.height(), c.alto);
        const QImage normal = icono.pixmap(tam, QIcon::Normal).toImage();
        const QImage apagado = icono.pixmap(tam, QIcon::Disabled).toImage();
        EXPECT_FALSE(Gris(normal));
        EXPECT_TRUE(Gris(apagado));
        // Asking by name must give the same pixels that the button shows.
        EXPECT_EQ(GlifoBoton(QString::fromUtf8(c.recurso)).pixmap(tam).toImage(), normal);
        vistos << normal;
        // The same picture as a named bitmap, found without case.
        const QImage nombrado = LoadBitmap(QString::fromUtf8(c.recurso).toLower());
        ASSERT_FALSE(nombrado.isNull());
        // Image equality also compares the pixel format, hence the conversion. When the sizes
        // differ, only the null check above applies.
        if (nombrado.size() == normal.size()) {
            EXPECT_EQ(nombrado.convertToFormat(normal.format()), normal);
        }
    }
    // Images are kept in case order, so 0 is QBE and 2 is ZPQUERY. Both buttons are flat and 28 by
    // 28, which leaves the glyph to tell them apart.
    EXPECT_NE(vistos[0], vistos[2]) << "QBE and ZPQUERY look alike";
    EXPECT_TRUE(GlifoBoton(QStringLiteral("NO_EXISTE")).isNull());
}

}  // namespace
