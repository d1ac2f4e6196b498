// The host model's company classes and launched-program record.
#include <gtest/gtest.h>

#include <QColor>
#include <QPointer>

#include "data/Estructu.h"
#include "support/QtPrinters.h"

using namespace Estructu;

namespace {

// Gives a square of a single colour. One pixel is then enough to tell which logo a company holds.
// QImage leaves new pixels undefined, so fill has to set them before any comparison.
QImage Cuadro(const QColor& color, int lado = 4)
{
    QImage img(lado, lado, QImage::Format_ARGB32);
    img.fill(color);
    return img;
}

// A company can live outside a list: it has no collection then, and its index is -1.
TEST(TEmpresaTest, StartsWithAnEmptyLogo)
{
    TEmpresa e;
    EXPECT_TRUE(e.Logo().isNull());
    EXPECT_EQ(e.Collection(), nullptr);
    EXPECT_EQ(e.Index(), -1);
}

// Assign takes over the logo and leaves the rest of the target as it was, even EmprDefault, which
// is true in the source and stays false here. Code that needs the other values has to copy them
// itself.
TEST(TEmpresaTest, AssignCopiesTheLogoOnly)
{
    TEmpresa origen;
    origen.Codigo = 1;
    origen.Nombre = "ALFA";
    origen.Nit = 900123456.0L;
    origen.EmprDefault = true;
    origen.SetLogo(Cuadro(Qt::red));

    TEmpresa destino;
    destino.Codigo = 2;
    destino.Pais = 57;
    destino.Nombre = "BETA";
    destino.Direccion = "CALLE 1";
    destino.Nit = 800111222.0L;
    destino.Assign(&origen);

    EXPECT_EQ(destino.Logo(), origen.Logo());
    EXPECT_EQ(destino.Codigo, 2);
    EXPECT_EQ(destino.Pais, 57);
    EXPECT_EQ(destino.Nombre, "BETA");
    EXPECT_EQ(destino.Direccion, "CALLE 1");
    EXPECT_EQ(destino.Nit, 800111222.0L);
    EXPECT_FALSE(destino.EmprDefault);
}

// A later change to the caller's image, or to the company a logo was assigned from, must not show
// through. Blue therefore stays blue after the green fill and after the new yellow logo.
TEST(TEmpresaTest, LogoIsTheCompanysOwnCopy)
{
    QImage propia = Cuadro(Qt::blue);
    TEmpresa e;
    e.SetLogo(propia);
    propia.fill(Qt::green);
    EXPECT_EQ(e.Logo().pixelColor(0, 0), QColor(Qt::blue));

    TEmpresa otra;
    otra.Assign(&e);
    e.SetLogo(Cuadro(Qt::yellow));
    EXPECT_EQ(otra.Logo().pixelColor(0, 0), QColor(Qt::blue));
}

// The errors are caught by hand because their text is checked too, including the word nil for a
// null source. FAIL ends the test when no error comes. The red logo must have survived both
// attempts.
TEST(TEmpresaTest, AssignFromAnotherKindRaisesAndChangesNothing)
{
    TEmpresa e;
    e.SetLogo(Cuadro(Qt::red));
    QObject ajeno;
    try {
        e.Assign(&ajeno);
        FAIL() << "no error";
    } catch (const EConvertError& err) {
        EXPECT_EQ(err.Message(), "Cannot assign a QObject to a TEmpresa");
    }
    try {
        e.Assign(nullptr);
        FAIL() << "no error";
    } catch (const EConvertError& err) {
        EXPECT_EQ(err.Message(), "Cannot assign a nil to a TEmpresa");
    }
    EXPECT_EQ(e.Logo().pixelColor(0, 0), QColor(Qt::red));
}

// setProperty returns true for a declared property and false for one it merely adds at run time,
// so these checks fail if a declaration goes missing. indexOfProperty gives -1 for an unknown
// name.
TEST(TEmpresaTest, PublishedValuesAreProperties)
{
    TEmpresa e;
    ASSERT_TRUE(e.setProperty("Codigo", 7));
    ASSERT_TRUE(e.setProperty("Nombre", "GAMMA"));
    ASSERT_TRUE(e.setProperty("Nit", 123.5));
    ASSERT_TRUE(e.setProperty("Logo", Cuadro(Qt::red)));
    EXPECT_EQ(e.Codigo, 7);
    EXPECT_EQ(e.Nombre, "GAMMA");
    EXPECT_EQ(e.Nit, 123.5L);
    EXPECT_EQ(e.property("Logo").value<QImage>().pixelColor(0, 0), QColor(Qt::red));
    for (const char* nombre : {"Nit", "Codigo", "Pais", "Nombre", "Tipo", "Telefono", "BasedeDatos",
                               "Iniciales", "Direccion", "Logo", "EmprDefault"})
        EXPECT_GE(e.metaObject()->indexOfProperty(nombre), 0) << nombre;
}

TEST(TEmpresasTest, AddKeepsOrderAndOwner)
{
    QObject duenio;
    TEmpresas lista(&duenio);
    EXPECT_EQ(lista.Owner(), &duenio);
    TEmpresa* a = lista.Add();
    TEmpresa* b = lista.Add();
    a->Codigo = 1;
    b->Codigo = 2;
    ASSERT_EQ(lista.Count(), 2);
    EXPECT_EQ(lista.GetItem(0), a);
    EXPECT_EQ(lista[1], b);
    EXPECT_EQ(b->Index(), 1);
    EXPECT_EQ(b->Collection(), &lista);
}

// With one company in the list, 0 is the sole valid index. The values tried lie just before it,
// just after it and further away, and SetItem is held to the same range.
TEST(TEmpresasTest, IndexOutOfRangeRaises)
{
    TEmpresas lista(nullptr);
    lista.Add();
    for (int indice : {-1, 1, 5}) {
        try {
            lista.GetItem(indice);
            FAIL() << indice;
        } catch (const EListError& err) {
            EXPECT_EQ(err.Message(), QString("List index out of bounds (%1)").arg(indice));
        }
    }
    TEmpresa otra;
    EXPECT_THROW(lista.SetItem(1, &otra), EListError);
}

// SetItem assigns into the company already in the list and doesn't swap the object, so pointers to
// it remain valid and its name stays "DELTA".
TEST(TEmpresasTest, SetItemAssignsTheLogo)
{
    TEmpresas lista(nullptr);
    TEmpresa* e = lista.Add();
    e->Nombre = "DELTA";
    TEmpresa fuente;
    fuente.Nombre = "OTRA";
    fuente.SetLogo(Cuadro(Qt::red));
    lista.SetItem(0, &fuente);
    EXPECT_EQ(lista.GetItem(0), e);
    EXPECT_EQ(e->Nombre, "DELTA");
    EXPECT_EQ(e->Logo(), fuente.Logo());
}

// QPointer becomes null when its object is destroyed. Deleting a company directly takes it out of
// the list and moves the next one from index 1 to 0; the list destroys the rest at the end of the
// block.
TEST(TEmpresasTest, OwnsItsCompanies)
{
    QPointer<TEmpresa> a;
    QPointer<TEmpresa> b;
    {
        TEmpresas lista(nullptr);
        a = lista.Add();
        b = lista.Add();
        delete a.data();
        ASSERT_EQ(lista.Count(), 1);
        EXPECT_EQ(lista.GetItem(0), b.data());
        EXPECT_EQ(b->Index(), 0);
    }
    EXPECT_TRUE(b.isNull());
}

// The two handles have different values so that swapping them in the constructor would be noticed.
TEST(TProgramaTest, CopiesValuesInOrder)
{
    const char16_t ruta[] = u"C:\\OSTRAK\\NOMINA.DLL";
    TPrograma p(ruta, "NOMINA", "NM001", WId(11), WId(22));
    EXPECT_EQ(p.PatProg, "C:\\OSTRAK\\NOMINA.DLL");
    EXPECT_EQ(p.NomProg, "NOMINA");
    EXPECT_EQ(p.CodProg, "NM001");
    EXPECT_EQ(p.Handle, WId(11));
    EXPECT_EQ(p.FormaH, WId(22));
}

// A null path is accepted and gives an empty one; the other values are still stored.
TEST(TProgramaTest, NullPathGivesEmptyPath)
{
    TPrograma p(nullptr, "NOMINA", "NM001", 0, 0);
    EXPECT_TRUE(p.PatProg.isEmpty());
    EXPECT_EQ(p.NomProg, "NOMINA");
}

}  // namespace
