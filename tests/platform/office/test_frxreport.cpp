// The report engine: expressions, prepare over an in-memory dataset (fields,
// variables, user functions, stretch, page breaks), the stored form and its
// refusal of foreign streams, and the PNG, PDF and DOCX exports read back.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/DBClient.h"
#include "platform/office/frxClass.h"
#include "platform/office/frxExport.h"
#include "support/QtPrinters.h"
#include "PythonReaders.h"
#include "ZipRead.h"

namespace {

// Row i holds i, "Empleado i" and i * 1000.5, so row 2 is 2, "Empleado 2" and 2001. The cursor
// ends on the first row. The caller owns the result and must keep it alive while a TfrxDBDataset
// points to it.
std::unique_ptr<TClientDataSet> People(int rows)
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add("COD_EMPL", ftInteger);
    ds->FieldDefs().Add("NOM_EMPL", ftString, 60);
    ds->FieldDefs().Add("VAL_SUEL", ftFloat);
    ds->CreateDataSet();
    for (int i = 1; i <= rows; ++i)
        ds->AppendRecord({i, QStringLiteral("Empleado %1").arg(i), i * 1000.5});
    ds->First();
    return ds;
}

// Returns the stored form of the design, used both as input for Load and as a fingerprint to
// compare before and after a step.
QByteArray Saved(const TfrxReport& r)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    r.SaveToStream(&b);
    return b.data();
}

// Lets the EfrxError of a refused stream pass to the caller, which the refusal tests depend on.
// The data is set before opening because QBuffer ignores setData while it is open.
void Load(TfrxReport& r, const QByteArray& bytes)
{
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    r.LoadFromStream(&b);
}

// A report with a header and a master band over "QryDatos".
class ReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Number formatting uses shared settings, so they are put back to their defaults before
        // each test; expected texts such as "1,000.50" depend on them.
        ResetFormatSettings();
        ASSERT_TRUE(dir.isValid());
        data = People(3);
        dataset.SetUserName(QStringLiteral("QryDatos"));
        dataset.SetDataSet(data.get());
        report.DataSets().Add(&dataset);
        // The declaration makes the name known to expressions, while the handler below supplies
        // the result. A call to an undeclared name such as Otra(1) must fail.
        report.AddFunction(QStringLiteral("function ValorEscrito(pExValor: Extended): string"),
                           QStringLiteral("Funciones Ostrak"),
                           QStringLiteral("Convierte un valor numérico a Letras"));
        // Logs each call, so tests can count them, and answers with a marker that shows the
        // argument: 6 gives "<6 en letras>". With no argument, value(0) is an invalid variant and
        // converts to 0.
        report.OnUserFunction = [this](const QString& name, const QVariantList& args) -> QVariant {
            calls << name;
            if (name.compare(QStringLiteral("ValorEscrito"), Qt::CaseInsensitive) == 0)
                return QStringLiteral("<%1 en letras>").arg(args.value(0).toDouble());
            return QVariant();
        };
        // The leading space is part of the category name and comes back unchanged from
        // Categories().
        report.Variables().AddVariable(QStringLiteral(" Reporte"), QStringLiteral("gStTitulo"),
                                       QStringLiteral("Reporte Dinámico"));
        report.Variables().AddVariable(QStringLiteral(" Globales"), QStringLiteral("gStCodUsua"), QString());
        // Supplies gStCodUsua while an expression is evaluated. Other names leave the value
        // untouched, so gStTitulo keeps the text stored with the variable.
        report.OnGetValue = [](const QString& name, QVariant& value) {
            if (name == QLatin1String("gStCodUsua"))
                value = QStringLiteral("ADMIN");
        };
        page = new TfrxReportPage(&report);
        page->SetName(QStringLiteral("Page1"));
        header = new TfrxHeader(page);
        header->SetName(QStringLiteral("Header1"));
        header->SetBounds(0, 0, 700, 20);
        title = Memo(header, QStringLiteral("Titulo"), QStringLiteral("[gStTitulo] - [gStCodUsua]"), 0, 300);
        master = new TfrxMasterData(page);
        master->SetName(QStringLiteral("MasterData1"));
        master->SetBounds(0, 0, 700, 20);
        master->SetDataSet(&dataset);
        // This memo takes its value from a bound field, while the next one reaches its field
        // through an expression in its text. The two ways are tested side by side.
        code = Memo(master, QStringLiteral("Codigo"), QString(), 0, 100);
        code->SetDataSet(&dataset);
        code->SetDataField(QStringLiteral("COD_EMPL"));
        name = Memo(master, QStringLiteral("Nombre"), QStringLiteral("[QryDatos.\"NOM_EMPL\"]"), 100, 300);
        // The function is written in lower case on purpose, since names match without regard to
        // case. Angle brackets enclose a reference inside an expression: row 3 gives 3 * 2, so "<6
        // en letras>".
        words = Memo(master, QStringLiteral("Letras"),
                     QStringLiteral("[valorescrito(<QryDatos.\"COD_EMPL\"> * 2)]"), 400, 300);
    }

    // Creates a memo at the top of its parent, 18 units high inside bands of 20. The report owns
    // the memo, so the returned pointer is borrowed and becomes stale once another design is
    // loaded.
    TfrxMemoView* Memo(TfrxComponent* parent, const QString& memoName, const QString& text, double left,
                       double width)
    {
        auto* m = new TfrxMemoView(parent);
        m->SetName(memoName);
        m->SetText(text);
        m->SetBounds(left, 0, width, 18);
        return m;
    }

    QTemporaryDir dir;
    // Declared before the wrapper and the report because both depend on it through raw pointers;
    // destruction then runs from the report back to the rows.
    std::unique_ptr<TClientDataSet> data;
    TfrxDBDataset dataset;
    TfrxReport report;
    TfrxReportPage* page = nullptr;
    TfrxHeader* header = nullptr;
    TfrxMasterData* master = nullptr;
    TfrxMemoView *title = nullptr, *code = nullptr, *name = nullptr, *words = nullptr;
    QStringList calls;
};

TEST_F(ReportTest, CalcEvaluatesArithmeticReferencesAndCalls)
{
    // A field reference reads the row under the cursor, so the cursor is placed on row 1, where
    // the salary is 1000.5 and doubles to 2001.
    data->First();
    struct Case {
        const char* expr;
        QVariant expected;
    };
    // The cases cover precedence, unary minus, both quote styles and each kind of name. A doubled
    // quote stands for one quote character, so 'a''b' joined with "c" gives a'bc.
    const QList<Case> cases = {
        {"1 + 2 * 3", 7.0},
        {"(1 + 2) * 3", 9.0},
        {"-4 / 2 + 0.5", -1.5},
        {"'a''b' + \"c\"", QStringLiteral("a'bc")},
        {"<QryDatos.\"VAL_SUEL\"> * 2", 2001.0},
        {"QryDatos.\"NOM_EMPL\" + '!'", QStringLiteral("Empleado 1!")},
        {"gStTitulo", QStringLiteral("Reporte Dinámico")},
        {"<gStCodUsua>", QStringLiteral("ADMIN")},
        {"VALORESCRITO(10 - 4)", QStringLiteral("<6 en letras>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        const QVariant v = report.Calc(QString::fromUtf8(c.expr));
        // The type of the expected value picks the comparison: doubles are compared with a small
        // tolerance, the rest as text.
        if (c.expected.typeId() == QMetaType::Double)
            EXPECT_DOUBLE_EQ(v.toDouble(), c.expected.toDouble());
        else
            EXPECT_EQ(v.toString(), c.expected.toString());
    }
    // The handler receives the declared spelling, although the expression wrote the name in
    // capitals. One entry also shows that the expression was evaluated once.
    EXPECT_EQ(calls, QStringList{"ValorEscrito"});

    // Each failure names what it could not resolve.
    const QList<QPair<const char*, const char*>> bad = {
        {"1 / 0", "division by zero"},
        {"Nada + 1", "\"Nada\""},
        {"Otra(1)", "\"Otra\""},
        {"QryDatos.\"NO_HAY\"", "NO_HAY"},
        {"Fantasma.\"X\"", "\"Fantasma\""},
        {"1 +", "1 +"},
        {"'abierto", "not closed"},
        {"(1", "\")\""},
        {"QryDatos.\"NOM_EMPL\" * 2", "\"Empleado 1\" is not a number"},
    };
    for (const auto& [expr, named] : bad) {
        SCOPED_TRACE(expr);
        try {
            report.Calc(QString::fromUtf8(expr));
            // Reached when the expression did not throw. Since just EfrxError is caught, an
            // exception of another type also fails the test.
            ADD_FAILURE() << "evaluated";
        } catch (const EfrxError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(named))) << e.Message().toStdString();
        }
    }
}

TEST_F(ReportTest, PrepareExpandsFieldsVariablesAndFunctionsRowByRow)
{
    ASSERT_TRUE(report.PrepareReport());
    ASSERT_EQ(report.PreparedPages().size(), 1);
    const TfrxPreparedPage& p = report.PreparedPages()[0];
    // Objects come in print order: the title at index 0, then three memos for each row. Counting
    // from zero, column c of row r is at 1 + 3 * r + c.
    EXPECT_EQ(p.Texts(), (QStringList{"Reporte Dinámico - ADMIN",          //
                                      "1", "Empleado 1", "<2 en letras>",  //
                                      "2", "Empleado 2", "<4 en letras>",  //
                                      "3", "Empleado 3", "<6 en letras>"}));
    // One call per row: preparing must not evaluate a memo twice, for instance once to measure it
    // and again to print it.
    EXPECT_EQ(calls.size(), 3);
    // Header at the top margin, rows one band height apart.
    const double top = page->TopMargin() * fr1mm;
    // Margins are in millimetres and positions in report units, so fr1mm converts between them.
    // Object 4 is the first memo of row 2, below a header of 20 and a row of 20, hence top + 40.
    EXPECT_DOUBLE_EQ(p.Objects[0].Rect.top(), top);
    EXPECT_DOUBLE_EQ(p.Objects[1].Rect.top(), top + 20);
    EXPECT_DOUBLE_EQ(p.Objects[4].Rect.top(), top + 40);
    EXPECT_DOUBLE_EQ(p.Objects[2].Rect.left(), page->LeftMargin() * fr1mm + 100);
}

TEST_F(ReportTest, BandsThatDoNotFitStartANewPageWithItsHeader)
{
    // The assignment frees the old rows while the wrapper still points to them, so SetDataSet has
    // to follow before anything reads the wrapper.
    data = People(25);
    dataset.SetDataSet(data.get());
    // A thirteenth row would need 20 + 13 * 20 = 280 units, just over the 279.7 available, so this
    // also tests the exact limit.
    page->SetPaperHeight(100);  // room for 74 mm = about 279 units: header + 12 rows
    page->SetTopMargin(13);
    page->SetBottomMargin(13);
    ASSERT_TRUE(report.PrepareReport());
    const auto& pages = report.PreparedPages();
    // The 25 rows split into 12, 12 and 1.
    ASSERT_EQ(pages.size(), 3);
    const double usable = (100 - 26) * fr1mm;
    QStringList codes;
    for (const TfrxPreparedPage& p : pages) {
        EXPECT_EQ(p.Objects.first().Name, "Titulo");
        EXPECT_DOUBLE_EQ(p.Objects.first().Rect.top(), 13 * fr1mm);
        for (const TfrxPreparedObject& o : p.Objects) {
            // Positions are sums of floating-point numbers, so the limit allows a tiny rounding
            // error.
            EXPECT_LE(o.Rect.bottom() - 13 * fr1mm, usable + 1e-9);
            if (o.Name == QLatin1String("Codigo"))
                codes << o.Text;
        }
    }
    EXPECT_EQ(pages[0].Objects.size(), 1 + 12 * 3);
    QStringList expected;
    for (int i = 1; i <= 25; ++i)
        expected << QString::number(i);
    // The codes gathered across the pages must run from 1 to 25, so no row is lost, repeated or
    // reordered at a page break.
    EXPECT_EQ(codes, expected);
}

TEST_F(ReportTest, StretchedMemosAndBandsGrowToTheirText)
{
    data = People(2);
    // Changes row 1 alone. Row 2 keeps its short name and serves as the one-line reference for the
    // heights below.
    data->First();
    data->Edit();
    data->FieldByName("NOM_EMPL")
        ->SetAsString(QStringLiteral(
            "Un nombre tan largo que no cabe en una sola línea del memo y tiene que partirse en varias"));
    data->Post();
    dataset.SetDataSet(data.get());
    // The band has to stretch as well as the memo, otherwise the taller text would run into the
    // next row.
    master->SetStretched(true);
    // This memo grows to fit its own text, while the code memo takes the height of the tallest
    // memo in the band. The third is left alone and keeps its 18 units.
    name->SetStretchMode(TfrxStretchMode::smActualHeight);
    code->SetStretchMode(TfrxStretchMode::smMaxHeight);
    ASSERT_TRUE(report.PrepareReport());
    const TfrxPreparedPage& p = report.PreparedPages()[0];
    // Objects 1 to 3 are the code, name and words of row 1, and 4 and 5 the code and name of row
    // 2. Index 0 is the title.
    const TfrxPreparedObject& longName = p.Objects[2];
    const TfrxPreparedObject& firstCode = p.Objects[1];
    const TfrxPreparedObject& unstretched = p.Objects[3];
    const TfrxPreparedObject& secondCode = p.Objects[4];
    const double oneLine = p.Objects[5].Rect.height();  // "Empleado 2" needs one line
    EXPECT_GE(oneLine, 18.0);
    EXPECT_GT(longName.Rect.height(), 1.5 * oneLine);
    // The code is a single digit, so this height can come only from its neighbour.
    EXPECT_DOUBLE_EQ(firstCode.Rect.height(), longName.Rect.height());
    EXPECT_DOUBLE_EQ(unstretched.Rect.height(), 18.0);
    // The next row starts where the long name ends. The two spare units of the design, a band of
    // 20 around a memo of 18, are not added below the grown text.
    EXPECT_DOUBLE_EQ(secondCode.Rect.top(), longName.Rect.top() + longName.Rect.height());
    EXPECT_LT(oneLine, 2 * 18.0);
}

TEST_F(ReportTest, AnythingUnknownFailsThePrepareAndNothingIsShown)
{
    // A successful prepare comes first and leaves pages in the report, so the check for no pages
    // does not start from a report that never had any.
    ASSERT_TRUE(report.PrepareReport());
    struct Case {
        std::function<void()> breakIt;
        const char* named;
    };
    // Loading a design makes its objects anew: each case finds them by name.
    auto memo = [&](const char* n) {
        // The cast is unchecked, so the name must belong to a memo. That is why the band case
        // below does its own lookup with its own type.
        return static_cast<TfrxMemoView*>(report.FindObject(QString::fromLatin1(n)));
    };
    // Each lambda runs later, after the design has been reloaded, so it looks up its object at
    // that moment. The text beside it must appear in the error message, so that the user can tell
    // what was unknown.
    const QList<Case> cases = {
        {[&] { memo("Nombre")->SetText(QStringLiteral("[QryDatos.\"NO_HAY\"]")); }, "NO_HAY"},
        {[&] { memo("Codigo")->SetDataField(QStringLiteral("TAMPOCO")); }, "TAMPOCO"},
        {[&] { memo("Titulo")->SetText(QStringLiteral("[gStNoExiste]")); }, "gStNoExiste"},
        {[&] { memo("Letras")->SetText(QStringLiteral("[Redondear(1)]")); }, "Redondear"},
        {[&] {
             static_cast<TfrxMasterData*>(report.FindObject(QStringLiteral("MasterData1")))
                 ->SetDataSetName(QStringLiteral("QryOtra"));
         },
         "QryOtra"},
        {[&] { memo("Titulo")->SetText(QStringLiteral("[1 + ")); }, "]"},
    };
    const QByteArray design = Saved(report);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        // Restores the intact design so that faults do not pile up from case to case. From here on
        // the fixture's own pointers, such as title and name, refer to replaced objects and must
        // not be used.
        Load(report, design);
        c.breakIt();
        try {
            // No dialog is expected here, so the error has to be raised while preparing, before a
            // preview opens.
            report.ShowReport();
            ADD_FAILURE() << "shown";
        } catch (const EfrxError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.named))) << e.Message().toStdString();
        }
        EXPECT_TRUE(report.PreparedPages().isEmpty());
    }
}

TEST_F(ReportTest, TheStoredFormKeepsEveryPropertyAndOmitsDefaults)
{
    // Switching to landscape exchanges the paper's sides, which is why the copy is expected to be
    // 297 mm wide.
    page->SetOrientation(TPrinterOrientation::poLandscape);
    page->SetLeftMargin(12.5);
    header->SetStretched(true);
    title->SetFontName(QStringLiteral("DejaVu Sans"));
    title->SetFontSize(8);
    title->SetFontStyle(fsBold | fsUnderline);
    title->SetHAlign(TfrxHAlign::haCenter);
    title->SetVAlign(TfrxVAlign::vaCenter);
    title->SetStretchMode(TfrxStretchMode::smMaxHeight);
    // A line break, quotes, an ampersand and angle brackets all need escaping in XML. A raw line
    // break inside an attribute, for example, would be read back as a space.
    name->SetText(QStringLiteral("línea 1\nlínea \"2\" & <3>"));
    report.SetScriptLanguage(QStringLiteral("PascalScript"));
    const QByteArray first = Saved(report);
    EXPECT_TRUE(first.contains("Format=\"ostrak-report\""));
    EXPECT_TRUE(first.contains("Version=\"1\""));
    EXPECT_FALSE(first.contains("FontName=\"Arial\""));   // the default
    EXPECT_FALSE(first.contains("Stretched=\"False\""));  // the default
    // The script language set above is left out of the stored form.
    EXPECT_FALSE(first.contains("ScriptLanguage"));

    TfrxReport copy;
    Load(copy, first);
    // Equal bytes show that loading loses nothing that was written. They would not reveal a
    // property that saving leaves out, so the getters are checked one by one below.
    EXPECT_EQ(Saved(copy), first);
    auto* t = qobject_cast<TfrxMemoView*>(copy.FindObject(QStringLiteral("Titulo")));
    ASSERT_NE(t, nullptr);
    // Owner and parent are separate relations: the report owns every object for its lifetime,
    // while the parent is the band that the memo is placed in.
    EXPECT_EQ(t->Owner(), &copy);
    EXPECT_EQ(t->Parent()->Name(), "Header1");
    EXPECT_EQ(t->FontName(), "DejaVu Sans");
    EXPECT_EQ(t->FontSize(), 8);
    EXPECT_EQ(t->FontStyle(), fsBold | fsUnderline);
    EXPECT_EQ(t->HAlign(), TfrxHAlign::haCenter);
    EXPECT_EQ(t->VAlign(), TfrxVAlign::vaCenter);
    EXPECT_EQ(t->StretchMode(), TfrxStretchMode::smMaxHeight);
    EXPECT_EQ(qobject_cast<TfrxMemoView*>(copy.FindObject(QStringLiteral("Nombre")))->Text(),
              QStringLiteral("línea 1\nlínea \"2\" & <3>"));
    auto* m = qobject_cast<TfrxMemoView*>(copy.FindObject(QStringLiteral("Codigo")));
    EXPECT_EQ(m->DataSetName(), "QryDatos");
    EXPECT_EQ(m->DataField(), "COD_EMPL");
    EXPECT_EQ(m->Width(), 100);
    auto* p = copy.Pages().value(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Orientation(), TPrinterOrientation::poLandscape);
    EXPECT_EQ(p->PaperWidth(), 297);
    EXPECT_EQ(p->LeftMargin(), 12.5);
    EXPECT_TRUE(qobject_cast<TfrxHeader*>(copy.FindObject(QStringLiteral("Header1")))->Stretched());
    EXPECT_EQ(copy.Variables().Categories(), (QStringList{" Reporte", " Globales"}));
    EXPECT_EQ(copy.Variables().Value(QStringLiteral("gStTitulo")).toString(), "Reporte Dinámico");
    // Loading again replaces the design, it does not add to it.
    Load(copy, first);
    EXPECT_EQ(copy.AllObjects().size(), report.AllObjects().size());
}

TEST_F(ReportTest, AStreamThatIsNotOursIsRefusedAndTheReportStaysAsItWas)
{
    const QByteArray before = Saved(report);
    // The list goes from input that is not XML, through foreign or wrongly marked roots, to a
    // correct root with bad content: an unknown class, an unknown property, an unknown enum value,
    // a repeated name and a document cut short.
    const QList<QByteArray> streams = {
        "",
        "PK\x03\x04 not xml",
        "<?xml version=\"1.0\"?><TfrxReport Version=\"6.0\"><TfrxReportPage/></TfrxReport>",
        "<OstrakReport Format=\"otro\" Version=\"1\"/>",
        "<OstrakReport Format=\"ostrak-report\" Version=\"2\"/>",
        "<OstrakReport Format=\"ostrak-report\" Version=\"1\"><TfrxChartView/></OstrakReport>",
        "<OstrakReport Format=\"ostrak-report\" Version=\"1\"><TfrxReportPage Color=\"1\"/></OstrakReport>",
        "<OstrakReport Format=\"ostrak-report\" Version=\"1\"><TfrxReportPage Orientation=\"poDiagonal\"/>"
        "</OstrakReport>",
        "<OstrakReport Format=\"ostrak-report\" Version=\"1\"><TfrxReportPage Name=\"P\"/>"
        "<TfrxReportPage Name=\"P\"/></OstrakReport>",
        "<OstrakReport Format=\"ostrak-report\" Version=\"1\"><TfrxReportPage>",
    };
    for (const QByteArray& s : streams) {
        SCOPED_TRACE(s.toStdString());
        EXPECT_THROW(Load(report, s), EfrxError);
        // Checked after each refusal, since the later streams are valid up to the faulty element
        // and could leave a half-loaded design behind.
        EXPECT_EQ(Saved(report), before);
    }
    // Equal bytes could also come from a rebuilt copy. The same pointer shows that the old objects
    // were kept, so pointers held by callers stay valid after a refusal.
    EXPECT_EQ(report.FindObject(QStringLiteral("Nombre")), name);  // the very same objects
}

// A stored design of `levels` pages, each inside the one before.
QByteArray NestedDesign(int levels)
{
    // The pages carry no names, because a repeated name is itself a reason for refusal. The
    // document is well formed too, which leaves depth as the one thing that can make loading fail.
    QByteArray xml = "<OstrakReport Format=\"ostrak-report\" Version=\"1\">";
    for (int i = 0; i < levels; ++i)
        xml += "<TfrxReportPage>";
    for (int i = 0; i < levels; ++i)
        xml += "</TfrxReportPage>";
    return xml + "</OstrakReport>";
}

TEST_F(ReportTest, ADesignNestedTooDeepIsRefusedAndShallowOnesLoad)
{
    const QByteArray before = Saved(report);
    struct Case {
        int levels;  // nested objects under the root element
        bool loads;
    };
    // The root element counts as a level: 63 nested pages make 64 levels and load, while 64 pages
    // make 65 and are refused. The huge case checks that reading stops at the limit, since
    // recursion that deep would exhaust the stack.
    for (const Case c : {Case{1, true}, Case{10, true}, Case{63, true}, Case{64, false}, Case{200000, false}}) {
        SCOPED_TRACE(c.levels);
        TfrxReport copy;
        // Gives the copy a known design first, so that the refusal has something to preserve.
        Load(copy, before);
        if (c.loads) {
            Load(copy, NestedDesign(c.levels));
            // The count equals the nested pages alone, so the design loaded before was replaced
            // and not added to.
            EXPECT_EQ(copy.AllObjects().size(), c.levels);
            continue;
        }
        try {
            Load(copy, NestedDesign(c.levels));
            ADD_FAILURE() << "the design was taken";
        } catch (const EfrxError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("The report design is nested deeper than 64 levels"));
        }
        EXPECT_EQ(Saved(copy), before);  // the report stays as it was
    }
}

TEST_F(ReportTest, ThePngShowsEachMemoWhereItIsPlaced)
{
    // Larger letters leave more dark pixels, so even a memo with a single digit can pass the
    // threshold of 10.
    for (TfrxMemoView* m : {title, code, name, words})
        m->SetFontSize(14);
    ASSERT_TRUE(report.PrepareReport());
    TfrxPNGExport png;
    png.SetFileName(dir.filePath(QStringLiteral("pagina.png")));
    // At 96 dots per inch one report unit is one pixel, so the rectangles of the prepared objects
    // can be used directly as image coordinates.
    png.SetResolution(96);
    png.Export(report);
    QImage img(dir.filePath(QStringLiteral("pagina.png")));
    ASSERT_FALSE(img.isNull());
    // A4 is 210 by 297 mm, which gives 793.7 by 1122.5 units and an image of 794 by 1123 pixels.
    EXPECT_EQ(img.width(), qRound(210 * fr1mm));
    EXPECT_EQ(img.height(), qRound(297 * fr1mm));
    // Counts the pixels darker than mid grey, so the faint edges of smoothed letters are ignored.
    auto dark = [&](const QRectF& r) {
        int n = 0;
        for (int y = int(r.top()); y < int(r.bottom()); ++y)
            for (int x = int(r.left()); x < int(r.right()); ++x)
                if (qGray(img.pixel(x, y)) < 128)
                    ++n;
        return n;
    };
    for (const TfrxPreparedObject& o : report.PreparedPages()[0].Objects) {
        SCOPED_TRACE(o.Text.toStdString());
        EXPECT_GT(dark(o.Rect), 10);
    }
    // Nothing below the last row, nor right of the last column.
    const QRectF last = report.PreparedPages()[0].Objects.last().Rect;
    // The last object is the rightmost memo of the last row, so its edges bound everything
    // printed. The two-pixel gap keeps rounding and smoothing at the edge out of the count.
    EXPECT_EQ(dark(QRectF(0, last.bottom() + 2, img.width(), img.height() - last.bottom() - 2)), 0);
    EXPECT_EQ(dark(QRectF(last.right() + 2, 0, img.width() - last.right() - 2, img.height())), 0);
}

TEST_F(ReportTest, PdfAndDocxExportsReadBack)
{
    data = People(30);
    dataset.SetDataSet(data.get());
    // A short page forces several pages out of 30 rows, which the page counts and breaks below
    // need.
    page->SetPaperHeight(120);
    ASSERT_TRUE(report.PrepareReport());
    const int pages = int(report.PreparedPages().size());
    ASSERT_GT(pages, 1);

    TfrxPDFExport pdf;
    // The file name has no folder, so this also tests that the default path is put in front of it.
    pdf.SetDefaultPath(dir.path());
    pdf.SetFileName(QStringLiteral("reporte.pdf"));
    pdf.Export(report);
    QFile f(dir.filePath(QStringLiteral("reporte.pdf")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // The character after "Page" is part of the search so that the page tree node, "/Type /Pages",
    // is not counted as a page.
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "),
              pages);
    // PDF measures in points of 1/72 inch: 210 mm is 595.3.
    EXPECT_TRUE(bytes.contains("/MediaBox [0 0 595"));

    TfrxDOCXExport docx;
    docx.SetFileName(dir.filePath(QStringLiteral("reporte.docx")));
    docx.Export(report);
    const QByteArray xml =
        office_test::ReadZip(dir.filePath(QStringLiteral("reporte.docx"))).value("word/document.xml");
    // Checked before the loop because the stream reader reports its end on an error, so broken XML
    // would merely look like a shorter document.
    ASSERT_TRUE(office_test::WellFormed(xml));
    QStringList texts;
    QXmlStreamReader r(xml);
    int breaks = 0;
    while (!r.atEnd()) {
        r.readNext();
        // name() comes without the prefix, so w:t matches "t". Reading the text moves the reader
        // to the end tag, and the second test then does not see the same element again.
        if (r.isStartElement() && r.name() == u"t")
            texts << r.readElementText();
        if (r.isStartElement() && r.name() == u"pageBreakBefore")
            ++breaks;
    }
    // The first page needs no break before it, so there is one fewer than there are pages.
    EXPECT_EQ(breaks, pages - 1);
    EXPECT_EQ(texts.count(QStringLiteral("Reporte Dinámico - ADMIN")), pages);
    EXPECT_TRUE(texts.contains(QStringLiteral("Empleado 30")));
    // DOCX measures in twentieths of a point: 210 mm is 11905.5, rounded to 11906.
    EXPECT_TRUE(xml.contains("w:w=\"11906\""));
}

// The report's DOCX as python-docx reads it: every page's band rows are rows
// of one table whose columns are the memos' columns (the PDF's), in order,
// and the page title stands as a paragraph before it.
TEST_F(ReportTest, PythonDocxReadsTheRowsAsATableWithTheReportsColumns)
{
    data = People(30);
    dataset.SetDataSet(data.get());
    page->SetPaperHeight(120);
    ASSERT_TRUE(report.PrepareReport());
    const int pages = int(report.PreparedPages().size());
    ASSERT_GT(pages, 1);
    TfrxDOCXExport docx;
    docx.SetFileName(dir.filePath(QStringLiteral("tabla.docx")));
    docx.Export(report);

    // The script lists the body's paragraphs and tables in document order, which python-docx's
    // separate table list does not show, then each table's column widths and cell texts, and
    // prints it all as one JSON object.
    const QByteArray script = R"PY(
import json, sys
import docx
d = docx.Document(sys.argv[1])
body = []
for block in d.element.body.iterchildren():
    tag = block.tag.split('}')[1]
    if tag == 'p':
        body.append(['p', ''.join(t.text or '' for t in block.iter('{http://schemas.openxmlformats.org/wordprocessingml/2006/main}t'))])
    elif tag == 'tbl':
        body.append(['tbl', len(body)])
tables = []
for t in d.tables:
    tables.append({"widths": [c.width for c in t.columns],
                   "rows": [[cell.text for cell in row.cells] for row in t.rows]})
s = d.sections[0]
print(json.dumps({"body": body, "tables": tables, "page": [s.page_width, s.page_height]}))
)PY";
    nlohmann::json j;
    // The return value is the error text and is empty on success; the parsed output is placed in
    // j.
    const QString error = office_test::RunPythonJson(script, {dir.filePath(QStringLiteral("tabla.docx"))}, j);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    ASSERT_EQ(int(j["tables"].size()), pages);
    QStringList rows;
    for (const auto& t : j["tables"]) {
        // 100, 300 and 300 report units: 1/96 inch each, 9525 EMU.
        ASSERT_EQ(t["widths"].size(), 3u);
        // 100 units are 952500 EMU. The file stores widths in twips of 635 EMU, so the tolerance
        // of 1000 allows for rounding by about one twip.
        EXPECT_NEAR(t["widths"][0].get<double>(), 100 * 9525.0, 1000);
        EXPECT_NEAR(t["widths"][1].get<double>(), 300 * 9525.0, 1000);
        EXPECT_NEAR(t["widths"][2].get<double>(), 300 * 9525.0, 1000);
        for (const auto& r : t["rows"]) {
            ASSERT_EQ(r.size(), 3u);
            QStringList cells;
            for (const auto& c : r)
                cells << office_test::JsonText(c);
            rows << cells.join(QLatin1Char('|'));
        }
    }
    QStringList expected;
    // The first arg replaces both places marked %1 and the second fills %2, so row 7 reads
    // "7|Empleado 7|<14 en letras>".
    for (int i = 1; i <= 30; ++i)
        expected << QStringLiteral("%1|Empleado %1|<%2 en letras>").arg(i).arg(i * 2);
    EXPECT_EQ(rows, expected);
    // Each page: its title, then its table.
    int titles = 0;
    for (size_t k = 0; k < j["body"].size(); ++k) {
        const auto& b = j["body"][k];
        if (b[0] == "p" && b[1] == "Reporte Dinámico - ADMIN") {
            ++titles;
            // The bound is asserted before the next element is read, so a title at the very end
            // fails cleanly instead of indexing past the array.
            ASSERT_LT(k + 1, j["body"].size());
            EXPECT_EQ(j["body"][k + 1][0], "tbl");
        }
    }
    EXPECT_EQ(titles, pages);
    // 210 mm is 7560000 EMU. The stored 11906 twips come to 7560310, which is within the
    // tolerance.
    EXPECT_NEAR(j["page"][0].get<double>(), 210 / 25.4 * 914400, 2000);
}

// The PNG carries the resolution it was drawn at: a program that places or
// prints it gives it the paper's size. Read from the file's own pHYs chunk.
TEST_F(ReportTest, ThePngCarriesTheResolutionItWasDrawnAt)
{
    ASSERT_TRUE(report.PrepareReport());
    for (int dpi : {72, 96, 150, 300}) {
        SCOPED_TRACE(dpi);
        TfrxPNGExport png;
        png.SetFileName(dir.filePath(QStringLiteral("pagina%1.png").arg(dpi)));
        png.SetResolution(dpi);
        png.Export(report);
        QFile f(png.FileName());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // In a PNG chunk the data follows the four letters of its type: horizontal resolution at
        // offset 4, vertical at 8 and the unit byte at 12.
        const qsizetype at = bytes.indexOf("pHYs");
        ASSERT_GE(at, 0) << "no resolution in the file";
        // PNG stores integers with the high byte first. Each char goes through quint8 first,
        // because a negative char would otherwise spread its sign bits over the other bytes.
        auto be32 = [&](qsizetype i) {
            return (quint32(quint8(bytes[i])) << 24) | (quint32(quint8(bytes[i + 1])) << 16) |
                   (quint32(quint8(bytes[i + 2])) << 8) | quint32(quint8(bytes[i + 3]));
        };
        // PNG has no unit for inches, so the resolution becomes whole pixels per metre: 72 dpi is
        // 2834.6, stored as 2835.
        const quint32 perMetre = quint32(qRound(dpi / 0.0254));
        EXPECT_EQ(be32(at + 4), perMetre);
        EXPECT_EQ(be32(at + 8), perMetre);
        EXPECT_EQ(bytes[at + 12], 1);  // the unit is the metre
        const QImage img(png.FileName());
        // The pixel size grows with the resolution while the paper size stays the same: 300 dpi
        // gives 2480 pixels, and dividing by 11.811 pixels per millimetre gives 210 again.
        EXPECT_EQ(img.width(), qRound(210 * fr1mm * dpi / 96.0));
        // Width in millimetres as a placing program computes it.
        EXPECT_NEAR(img.width() / (img.dotsPerMeterX() / 1000.0), 210, 0.5);
    }
}

// Amounts and dates print by their field's display format, in [DS."FIELD"]
// memos and in memos bound to a field; a field without one prints its text.
TEST_F(ReportTest, FieldsPrintByTheirDisplayFormat)
{
    struct Case {
        const char* field;
        const char* format;  // empty: none
        QStringList texts;   // the three rows
    };
    // Half values round away from zero: 1000.5 prints as 1,001, where rounding to the even
    // neighbour would give 1,000.
    const Case cases[] = {
        {"VAL_SUEL", "#,##0.00", {"1,000.50", "2,001.00", "3,001.50"}},
        {"VAL_SUEL", "$ #,##0", {"$ 1,001", "$ 2,001", "$ 3,002"}},
        {"VAL_SUEL", "", {"1000.5", "2001", "3001.5"}},
        {"COD_EMPL", "000", {"001", "002", "003"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.format);
        // The display format belongs to numeric fields, so the cast yields null for a text field
        // such as NOM_EMPL.
        auto* field = qobject_cast<TNumericField*>(data->FieldByName(QString::fromLatin1(c.field)));
        ASSERT_NE(field, nullptr);
        field->SetDisplayFormat(QString::fromUtf8(c.format));
        // The same field goes into the expression memo and the bound memo, so both ways of
        // printing are compared with the same three texts.
        name->SetText(QStringLiteral("[QryDatos.\"%1\"]").arg(QString::fromLatin1(c.field)));
        code->SetDataField(QString::fromLatin1(c.field));
        ASSERT_TRUE(report.PrepareReport());
        QStringList memo, bound;
        for (const TfrxPreparedObject& o : report.PreparedPages()[0].Objects) {
            if (o.Name.startsWith(QStringLiteral("Nombre")))
                memo << o.Text;
            if (o.Name.startsWith(QStringLiteral("Codigo")))
                bound << o.Text;
        }
        EXPECT_EQ(memo, c.texts);
        EXPECT_EQ(bound, c.texts);
        // Clears the format so that it does not carry over to the next case, as the dataset is
        // shared by all of them.
        field->SetDisplayFormat(QString());
    }
}

TEST(ReportExport, AnEmptyLetterReportBecomesAnEmptyDocxWithItsPage)
{
    QTemporaryDir dir;
    TfrxReport report;
    auto* page = new TfrxReportPage(&report);
    page->SetPaperWidth(215.9);
    page->SetPaperHeight(279.4);
    page->SetLeftMargin(30);
    page->SetRightMargin(30);
    page->SetTopMargin(25);
    page->SetBottomMargin(25);
    ASSERT_TRUE(report.PrepareReport());
    // A page without bands still prepares to one page, so the export has a size and margins to
    // write.
    ASSERT_EQ(report.PreparedPages().size(), 1);
    TfrxDOCXExport docx;
    docx.SetDefaultPath(dir.path());
    docx.SetFileName(QStringLiteral("CW_Plan01_FrmPrueba.docx"));
    docx.SetShowDialog(false);
    docx.Export(report);
    const QByteArray xml = office_test::ReadZip(dir.filePath(QStringLiteral("CW_Plan01_FrmPrueba.docx")))
                               .value("word/document.xml");
    ASSERT_TRUE(office_test::WellFormed(xml));
    // Letter is 8.5 by 11 inches, or 12240 by 15840 twips. The margins of 25 and 30 mm become 1417
    // and 1701.
    EXPECT_TRUE(xml.contains("w:w=\"12240\" w:h=\"15840\""));
    EXPECT_TRUE(xml.contains("w:top=\"1417\" w:right=\"1701\" w:bottom=\"1417\" w:left=\"1701\""));
    EXPECT_FALSE(xml.contains("<w:p>"));
    // Exporting before preparing is refused.
    TfrxReport unprepared;
    // The report passed as owner takes the page, so no pointer is kept. The page is there so that
    // the refusal comes from the missing prepare and not from an empty design.
    new TfrxReportPage(&unprepared);
    EXPECT_THROW(docx.Export(unprepared), EfrxError);
}

// A report query the way a derived unit builds one: it supplies the dataset
// and answers the hooks the report calls when a prepare starts.
class TTestQuery : public TfrxCustomQuery {
    Q_OBJECT
public:
    // Wraps four rows as the query's result and keeps them in a member, because SetDataSet takes a
    // plain pointer.
    explicit TTestQuery(TComponent* owner) : TfrxCustomQuery(owner)
    {
        rows = People(4);
        SetDataSet(rows.get());
    }
    void BeforeStartReport() override { log << QStringLiteral("BeforeStartReport"); }
    // Works out each parameter that has an expression and leaves the others as they are. The query
    // names itself as the current object before calling Calc, and the report is expected to have
    // cleared that name once the prepare ends.
    void UpdateParams() override
    {
        for (int i = 0; i < Params().Count(); ++i) {
            TfrxParamItem& p = Params().Items(i);
            if (!p.Expression.isEmpty()) {
                Report()->SetCurObject(Name());
                p.Value = Report()->Calc(p.Expression);
            }
            log << QStringLiteral("%1=%2").arg(p.Name, VarToStr(p.Value));
        }
    }
    // Stands for the server round trip: the rows are there from the start.
    bool Active() const override { return open; }
    // Logs each request, even one that changes nothing, so a second Open or an unexpected Close
    // would show in the test's comparison.
    void SetActive(bool active) override
    {
        log << (active ? QStringLiteral("Open") : QStringLiteral("Close"));
        open = active;
    }
    bool open = false;
    QStringList log;
    std::unique_ptr<TClientDataSet> rows;

protected:
    // Called when the SQL text is set, well before a prepare, so it is the first entry in the log.
    void OnChangeSQL() override { log << QStringLiteral("SQL:") + SQL().join(QLatin1Char(' ')); }
};

TEST(ReportQuery, AQueryOfTheReportIsStartedFedItsParametersAndStored)
{
    // Loading creates objects from the class names in the stream, and an unregistered name is
    // refused. Without this line the copy below could not be read.
    frxRegisterClass(QStringLiteral("TTestQuery"),
                     [](TfrxComponent* parent) -> TfrxComponent* { return new TTestQuery(parent); });
    TfrxReport report;
    report.Variables().AddVariable(QStringLiteral(" Reporte"), QStringLiteral("gSmCodEmpr"), 3);
    auto* q = new TTestQuery(&report);
    q->SetName(QStringLiteral("QryEmpleados"));
    q->SetUserName(QStringLiteral("QryEmpleados"));
    q->SetSQL({QStringLiteral("SELECT * FROM GN_EMPLE"), QStringLiteral("WHERE COD_EMPR = :PSM_COD_EMPR")});
    // Add returns a reference to the item inside the list, and the two assignments below fill it
    // in place.
    TfrxParamItem& p = q->Params().Add(QStringLiteral("PSM_COD_EMPR"));
    p.DataType = ftSmallint;
    p.Expression = QStringLiteral("<gSmCodEmpr> * 10");
    // Datasets are found by user name without regard to case, and a query placed in the report
    // needs no separate registration.
    EXPECT_EQ(report.GetDataSet(QStringLiteral("qryempleados")), q);
    auto* page = new TfrxReportPage(&report);
    auto* band = new TfrxMasterData(page);
    band->SetDataSetName(QStringLiteral("QryEmpleados"));
    band->SetHeight(20);
    auto* memo = new TfrxMemoView(band);
    memo->SetBounds(0, 0, 200, 18);
    memo->SetText(QStringLiteral("[QryEmpleados.\"NOM_EMPL\"]"));
    ASSERT_TRUE(report.PrepareReport());
    // The order matters: the parameters must have their values, here 3 * 10 = 30, before the query
    // opens, because opening is when a real query would use them.
    EXPECT_EQ(q->log, (QStringList{"SQL:SELECT * FROM GN_EMPLE WHERE COD_EMPR = :PSM_COD_EMPR",
                                   "BeforeStartReport", "PSM_COD_EMPR=30", "Open"}));
    EXPECT_EQ(report.PreparedPages()[0].Texts().size(), 4);
    EXPECT_EQ(report.CurObject(), QString());

    QBuffer b;
    b.open(QIODevice::WriteOnly);
    report.SaveToStream(&b);
    TfrxReport copy;
    // The buffer is closed and opened again so that reading starts at the beginning of the bytes
    // just written.
    b.close();
    b.open(QIODevice::ReadOnly);
    copy.LoadFromStream(&b);
    auto* loaded = dynamic_cast<TTestQuery*>(copy.FindObject(QStringLiteral("QryEmpleados")));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->SQL(), q->SQL());
    ASSERT_EQ(loaded->Params().Count(), 1);
    EXPECT_EQ(loaded->Params().Items(0).Expression, "<gSmCodEmpr> * 10");
    EXPECT_EQ(loaded->Params().Items(0).DataType, ftSmallint);
    // The copy has not been prepared, so this value comes from the stream: the last computed value
    // is stored along with its expression.
    EXPECT_EQ(loaded->Params().Items(0).Value.toString(), "30");
}

}  // namespace

#include "test_frxreport.moc"
