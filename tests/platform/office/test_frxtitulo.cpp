// The report engine's title band and picture object, and a memo's own
// display format: the title once at the top of the first page above the
// headers, pictures from a blob field and from the design (drawn in the PNG
// and the PDF, kept through a save and load), bad picture data refused, and
// the memo's format over the fields' own.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "platform/core/SysUtils.h"
#include "platform/db/DBClient.h"
#include "platform/office/frxClass.h"
#include "platform/office/frxExport.h"
#include "support/QtPrinters.h"

namespace {

// Encodes a solid-colour picture as PNG bytes in memory, as a blob field would hold it. The
// default 40 x 20 has the same 2:1 shape as the logo box of 120 x 60, so a picture scaled with its
// proportions fills the box and leaves no margin.
QByteArray PngDe(const QColor& color, int w = 40, int h = 20)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return bytes;
}

// Saves the report design to memory instead of a file, so that a test can search the markup,
// damage it, or compare two saves byte for byte.
QByteArray GuardadoTitulo(const TfrxReport& r)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    r.SaveToStream(&b);
    return b.data();
}

// Counterpart of GuardadoTitulo: reads a saved design into r. A load that fails throws EfrxError
// straight through to the caller.
void CargarTitulo(TfrxReport& r, const QByteArray& bytes)
{
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    r.LoadFromStream(&b);
}

// How many pixels of the picture lie near the colour.
int PixelesDe(const QImage& img, const QRect& area, const QColor& color)
{
    int n = 0;
    // Clipping to the image keeps pixelColor within bounds; an area wholly outside gives an empty
    // rectangle and a count of 0. QRect's bottom and right are inclusive, hence the <= in both
    // loops.
    const QRect r = area.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Each channel may differ by up to 23, so a red of 200 accepts 177 to 223. That
            // absorbs blending at the edges and still keeps the test colours apart from white.
            if (qAbs(c.red() - color.red()) < 24 && qAbs(c.green() - color.green()) < 24 &&
                qAbs(c.blue() - color.blue()) < 24)
                ++n;
        }
    return n;
}

// Rows with a logo per row (company-like) and 60 rows so the report runs
// onto a second page.
class TitleBandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Expected texts such as 1,000.50 depend on the separators, so the shared format settings
        // go back to their defaults before each test.
        ResetFormatSettings();
        ASSERT_TRUE(dir.isValid());
        empresa.FieldDefs().Add("NOM_EMPR", ftString, 60);
        empresa.FieldDefs().Add("BMP_REPO", ftBlob);
        empresa.CreateDataSet();
        // The company has a single row, its name and a red logo. Later cases edit this same record
        // to empty or spoil the blob.
        empresa.AppendRecord({QStringLiteral("ACME S.A."), PngDe(QColor(200, 30, 30))});
        empresa.First();
        // The user name is what the design refers to, both in SetDataSetName and in expressions
        // such as [QryGnEmpre."NOM_EMPR"]; the two spellings must agree.
        qryEmpresa.SetUserName(QStringLiteral("QryGnEmpre"));
        qryEmpresa.SetDataSet(&empresa);
        datos.FieldDefs().Add("COD_EMPL", ftInteger);
        datos.FieldDefs().Add("VAL_SUEL", ftFloat);
        datos.FieldDefs().Add("FEC_INGR", ftDate);
        datos.CreateDataSet();
        // Row 1 holds 1, 1000.5 and 2 January 2026, the values the format test expects to see
        // first. The day, i % 28 + 1, stays between 1 and 28, so every date is valid.
        for (int i = 1; i <= 60; ++i)
            datos.AppendRecord({i, i * 1000.5, QDate(2026, 1, i % 28 + 1)});
        datos.First();
        qryDatos.SetUserName(QStringLiteral("QryDatos"));
        qryDatos.SetDataSet(&datos);
        report.DataSets().Add(&qryEmpresa);
        report.DataSets().Add(&qryDatos);

        // Each object receives its parent in the constructor, which builds the tree page, band,
        // view. The fixture deletes none of them and keeps raw pointers only to change them from
        // the tests.
        page = new TfrxReportPage(&report);
        page->SetName(QStringLiteral("Page1"));
        titulo = new TfrxReportTitle(page);
        titulo->SetName(QStringLiteral("Titulo1"));
        // The height of 64 is also the distance by which the title pushes the header down on the
        // first page; the position test uses the same number.
        titulo->SetBounds(0, 0, 700, 64);
        logo = new TfrxPictureView(titulo);
        logo->SetName(QStringLiteral("PictureLogo"));
        logo->SetBounds(0, 0, 120, 60);
        logo->SetDataSetName(QStringLiteral("QryGnEmpre"));
        logo->SetDataField(QStringLiteral("BMP_REPO"));
        auto* nombre = new TfrxMemoView(titulo);
        nombre->SetName(QStringLiteral("MemoEmpresa"));
        nombre->SetBounds(130, 0, 440, 20);
        nombre->SetText(QStringLiteral("[QryGnEmpre.\"NOM_EMPR\"]"));
        header = new TfrxHeader(page);
        header->SetName(QStringLiteral("Header1"));
        header->SetBounds(0, 0, 700, 20);
        auto* cabeza = new TfrxMemoView(header);
        cabeza->SetName(QStringLiteral("MemoCabeza"));
        cabeza->SetBounds(0, 0, 200, 18);
        cabeza->SetText(QStringLiteral("Codigo"));
        master = new TfrxMasterData(page);
        master->SetName(QStringLiteral("MasterData1"));
        master->SetBounds(0, 0, 700, 20);
        master->SetDataSetName(QStringLiteral("QryDatos"));
        valor = new TfrxMemoView(master);
        valor->SetName(QStringLiteral("MemoValor"));
        valor->SetBounds(0, 0, 300, 18);
        valor->SetText(QStringLiteral("[QryDatos.\"VAL_SUEL\"]"));
    }

    // Finds the first object with that name on a zero-based page that must exist. A memo in the
    // master band appears once per row, so on page 0 this gives the one of row 1. Look the object
    // up again after each PrepareReport rather than keeping the pointer.
    const TfrxPreparedObject* Objeto(int pagina, const QString& nombre) const
    {
        for (const TfrxPreparedObject& o : report.PreparedPages()[pagina].Objects)
            if (o.Name == nombre)
                return &o;
        return nullptr;
    }

    // Members are destroyed in reverse order, so the report goes before the dataset wrappers it
    // was given, and those before the datasets they point to. Keep this order when adding members.
    QTemporaryDir dir;
    TClientDataSet empresa, datos;
    TfrxDBDataset qryEmpresa, qryDatos;
    TfrxReport report;
    TfrxReportPage* page = nullptr;
    TfrxReportTitle* titulo = nullptr;
    TfrxPictureView* logo = nullptr;
    TfrxHeader* header = nullptr;
    TfrxMasterData* master = nullptr;
    TfrxMemoView* valor = nullptr;
};

TEST_F(TitleBandTest, TheTitlePrintsOnceAboveTheHeadersOfTheFirstPage)
{
    ASSERT_TRUE(report.PrepareReport());
    // The rows alone need 60 x 20 = 1200 units of height. With only one page the loop over later
    // pages would check nothing and Objeto(1, ...) would read past the end, so this has to stop
    // the test.
    ASSERT_GE(report.PreparedPages().size(), 2);
    const TfrxPreparedObject* empresa1 = Objeto(0, "MemoEmpresa");
    const TfrxPreparedObject* logo1 = Objeto(0, "PictureLogo");
    const TfrxPreparedObject* cabeza1 = Objeto(0, "MemoCabeza");
    ASSERT_TRUE(empresa1 && logo1 && cabeza1);
    EXPECT_EQ(empresa1->Text, "ACME S.A.");
    // The title at the top of the printable area, the header below it.
    EXPECT_NEAR(empresa1->Rect.top(), 10 * fr1mm, 1e-6);
    EXPECT_NEAR(cabeza1->Rect.top(), 10 * fr1mm + 64, 1e-6);
    EXPECT_TRUE(logo1->IsPicture);
    EXPECT_FALSE(logo1->Picture.isNull());
    EXPECT_FALSE(report.PreparedPages()[0].Texts().contains(QString()))
        << "a picture is no memo text";
    // Later pages: the header at the top, no title.
    for (int p = 1; p < report.PreparedPages().size(); ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(Objeto(p, "MemoEmpresa"), nullptr);
        EXPECT_EQ(Objeto(p, "PictureLogo"), nullptr);
        ASSERT_NE(Objeto(p, "MemoCabeza"), nullptr);
        EXPECT_NEAR(Objeto(p, "MemoCabeza")->Rect.top(), 10 * fr1mm, 1e-6);
    }
    // Preparing again prints the title again, once.
    ASSERT_TRUE(report.PrepareReport());
    EXPECT_NE(Objeto(0, "MemoEmpresa"), nullptr);
    EXPECT_EQ(Objeto(1, "MemoEmpresa"), nullptr);
}

TEST_F(TitleBandTest, PicturesComeFromTheFieldOrTheDesignAndAreDrawn)
{
    // The cases run in order on one fixture and nothing is restored between them, so each starts
    // from what the previous one left.
    struct Case {
        const char* what;
        std::function<void()> preparar;
        QColor tinta;  // invalid: nothing drawn
    };
    const Case cases[] = {
        {"blob field", [] {}, QColor(200, 30, 30)},
        {"stored picture",
         [this] {
             // Without a field name the picture stored in the design is used. It is 30 x 15, again
             // 2:1, so it too must fill the box.
             logo->SetDataField(QString());
             QImage verde(30, 15, QImage::Format_RGB32);
             verde.fill(QColor(20, 160, 40));
             logo->SetPicture(verde);
         },
         QColor(20, 160, 40)},
        {"empty blob",
         [this] {
             // Binds the field again after the case before set a green picture. The all-white
             // check therefore also shows that the stored picture does not stand in for an empty
             // field.
             logo->SetDataField(QStringLiteral("BMP_REPO"));
             empresa.Edit();
             empresa.FieldByName("BMP_REPO")->Clear();
             empresa.Post();
         },
         QColor()},
        {"blob that is no picture",
         [this] {
             empresa.Edit();
             // Bytes that no image format recognises must not stop the report: it still prepares
             // and the object is still there, with nothing drawn.
             empresa.FieldByName("BMP_REPO")->SetAsString("no es una imagen");
             empresa.Post();
         },
         QColor()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.preparar();
        ASSERT_TRUE(report.PrepareReport());
        const TfrxPreparedObject* o = Objeto(0, "PictureLogo");
        ASSERT_NE(o, nullptr);
        TfrxPNGExport png;
        png.SetFileName(dir.filePath("titulo.png"));
        // At 96 dots per inch one report unit is one pixel, which lets the prepared rectangle
        // serve directly as the pixel area below.
        png.SetResolution(96);
        png.Export(report);
        const QImage img(dir.filePath("titulo.png"));
        ASSERT_FALSE(img.isNull());
        // Rounds outwards to whole pixels, so the area can be slightly larger than the drawn box.
        // The 80 per cent threshold allows for that: of 120 x 60 = 7200 pixels, more than 5760
        // must have the colour.
        const QRect area = o->Rect.toAlignedRect();
        if (c.tinta.isValid()) {
            // Scaled to fit with its proportions (2:1 in 120 x 60): the whole
            // box is the picture's colour, centred.
            EXPECT_GT(PixelesDe(img, area, c.tinta), area.width() * area.height() * 8 / 10);
        } else {
            EXPECT_EQ(PixelesDe(img, area, QColor(200, 30, 30)), 0);
            EXPECT_EQ(PixelesDe(img, area, QColor(Qt::white)), area.width() * area.height());
        }
    }
}

TEST_F(TitleBandTest, TitleAndPictureSurviveASaveAndLoadAndThePdfDrawsThem)
{
    // Both bindings are removed so that the stored picture, and not the company's blob, is what
    // gets saved, loaded and drawn.
    logo->SetDataField(QString());
    logo->SetDataSetName(QString());
    QImage azul(24, 24, QImage::Format_RGB32);
    azul.fill(QColor(30, 60, 200));
    logo->SetPicture(azul);
    logo->SetKeepAspectRatio(false);
    const QByteArray guardado = GuardadoTitulo(report);
    EXPECT_TRUE(guardado.contains("<TfrxReportTitle")) << guardado.toStdString();
    EXPECT_TRUE(guardado.contains("<Picture>"));

    TfrxReport copia;
    // The copy is prepared further down and needs the same data under the same names.
    copia.DataSets().Add(&qryEmpresa);
    copia.DataSets().Add(&qryDatos);
    CargarTitulo(copia, guardado);
    auto* t = qobject_cast<TfrxReportTitle*>(copia.FindObject("Titulo1"));
    auto* l = qobject_cast<TfrxPictureView*>(copia.FindObject("PictureLogo"));
    ASSERT_TRUE(t && l);
    EXPECT_EQ(l->Parent(), t);
    EXPECT_FALSE(l->KeepAspectRatio());
    ASSERT_FALSE(l->Picture().isNull());
    EXPECT_EQ(l->Picture().size(), QSize(24, 24));
    EXPECT_EQ(l->Picture().pixelColor(5, 5), QColor(30, 60, 200));
    // Saving the loaded copy must give the same bytes, which covers every stored property without
    // checking them one by one.
    EXPECT_EQ(GuardadoTitulo(copia), guardado);

    ASSERT_TRUE(copia.PrepareReport());
    TfrxPDFExport pdf;
    pdf.SetFileName(dir.filePath("titulo.pdf"));
    pdf.Export(copia);
    QFile f(dir.filePath("titulo.pdf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // An image object in a PDF carries this entry in its dictionary. Finding it proves that a
    // picture was embedded, not where it lies or what colour it has.
    EXPECT_TRUE(f.readAll().contains("/Subtype /Image"));

    // A stored picture that is not PNG data is refused and the report stays.
    QByteArray roto = guardado;
    // The tag has 9 characters, so a is the first character of the picture data. Replacing 8
    // characters with 8 others leaves the markup around it intact, and only the data is bad.
    const int a = roto.indexOf("<Picture>") + 9;
    roto.replace(a, 8, "!!!!!!!!");
    EXPECT_THROW(CargarTitulo(copia, roto), EfrxError);
    // The failed load went into a report that already had a design, and that design must still be
    // there.
    EXPECT_NE(copia.FindObject("PictureLogo"), nullptr);
}

TEST_F(TitleBandTest, AMemosOwnFormatTakesThePlaceOfTheFieldsFormat)
{
    // Gives the field a format of its own. The cases with an empty memo format must show it, and
    // the others must override it.
    qobject_cast<TNumericField*>(datos.FieldByName("VAL_SUEL"))->SetDisplayFormat("#,##0.00");
    struct Case {
        const char* text;       // empty: bound to the field
        const char* field;
        const char* format;
        const char* first;      // the first row as printed
    };
    // Row 1 has 1000.5, so "$ #,##0" gives "$ 1,001": the half rounds up. In the "Total: " case
    // only the expression's result, 2001, is formatted and the literal text stays as written.
    const Case cases[] = {
        {"[QryDatos.\"VAL_SUEL\"]", "", "", "1,000.50"},
        {"[QryDatos.\"VAL_SUEL\"]", "", "$ #,##0", "$ 1,001"},
        {"", "VAL_SUEL", "$ #,##0", "$ 1,001"},
        {"", "VAL_SUEL", "", "1,000.50"},
        {"Total: [QryDatos.\"VAL_SUEL\" * 2]", "", "#,##0.0", "Total: 2,001.0"},
        {"[QryDatos.\"FEC_INGR\"]", "", "yyyy-mm-dd", "2026-01-02"},
        {"[QryDatos.\"COD_EMPL\"]", "", "000", "001"},
        {"", "COD_EMPL", "000", "001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + c.field + " " + c.format);
        // Text, field and format are all set on every turn, so no case inherits anything from the
        // one before and their order is free.
        valor->SetText(QString::fromUtf8(c.text));
        valor->SetDataSetName(QStringLiteral("QryDatos"));
        valor->SetDataField(QString::fromLatin1(c.field));
        valor->SetDisplayFormat(QString::fromUtf8(c.format));
        ASSERT_TRUE(report.PrepareReport());
        ASSERT_NE(Objeto(0, "MemoValor"), nullptr);
        EXPECT_EQ(Objeto(0, "MemoValor")->Text, QString::fromUtf8(c.first));
    }
    // The format is part of the stored design.
    valor->SetDisplayFormat("#,##0.000");
    // No datasets are registered here: the copy is only loaded and inspected, never prepared.
    TfrxReport copia;
    CargarTitulo(copia, GuardadoTitulo(report));
    auto* m = qobject_cast<TfrxMemoView*>(copia.FindObject("MemoValor"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->DisplayFormat(), "#,##0.000");
}

}  // namespace
