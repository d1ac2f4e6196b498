// Dynamic reports on the local application server over PostgreSQL, with a
// fixed server clock and every question answered through the dialog queue:
// the field list, the automatic layout at its field-count limits, the store
// cycle, showing stored designs, the edit form's deferred changes and the
// delete form.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "controls/UVtFrxDBComponents.h"
#include "data/USClientDataSet.h"
#include "data/ZsLsCod.h"
#include "formsvc/MontoEscrito.h"
#include "formsvc/UDRepor.h"
#include "formsvc/UEditarDRepo.h"
#include "formsvc/UEliminarDRepo.h"
#include "platform/appserver/MConnect.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/db/DBClient.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/office/frxClass.h"
#include "platform/office/frxDesign.h"
#include "platform/office/frxExport.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdControls.h"
#include "support/PgFixture.h"
#include "support/ServerSpy.h"

#include <QDoubleSpinBox>
#include <QPlainTextEdit>
#include <QToolButton>

using namespace ostrak::test;

namespace {

// The clock handed to the test server returns this instant, so a stored ACT_HORA can be compared
// for equality. It differs from the 2020-01-01 stamp that InsertarReporte writes, which shows
// whether the server restamped a row.
const QDateTime kReloj(QDate(2026, 3, 14), QTime(9, 26, 53));
const QString kTitulo = QStringLiteral("Empleados");

void Pulsar(TButton* b)
{
    b->Button()->click();
}

// Reads the captions the user sees. Field codes come from Codigos(), so a test that checks both
// proves the two stay aligned.
QStringList Elementos(TZsListCodigo* l)
{
    QStringList r;
    for (int i = 0; i < l->Items()->Count(); ++i)
        r << l->Items()->Strings(i);
    return r;
}

// Clears the old selection first, so the choice is exactly the given rows. Rows are zero-based
// positions in the list as it stands now, and they shift whenever fields have been moved out.
void Elegir(TZsListCodigo* l, const QList<int>& rows)
{
    l->List()->clearSelection();
    for (int r : rows)
        l->List()->item(r)->setSelected(true);
}

// The bytes a report saves serve two purposes here: as a design to insert in GN_DREPO and as the
// expected value when a stored design is read back.
QByteArray Guardado(const TfrxReport& r)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    r.SaveToStream(&b);
    return b.data();
}

// Writes the row by SQL, past the application server. The fixed user OTRO, the 2020 time and state
// A are a baseline against which a later audit stamp shows. An ASSERT that fails here leaves this
// helper, not the test that called it.
void InsertarReporte(const QString& forma, int numero, const QString& nombre, const QVariant& plan)
{
    QSqlQuery q(pgDatabase());
    q.prepare(
        "INSERT INTO GN_DREPO (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_DREP, RMT_DREP, NOM_DREP, RUT_DREP, "
        "REP_PLAN) "
        "VALUES ('OTRO', '2020-01-01 00:00:00', 'A', ?, ?, ?, 'PLANTILLA DINAMICA FASTREPORTS', ?)");
    q.addBindValue(forma);
    q.addBindValue(numero);
    q.addBindValue(nombre);
    // An invalid QVariant stands for "no design". It is bound as a null typed as QByteArray, so
    // REP_PLAN becomes SQL NULL and not an empty value.
    q.addBindValue(plan.isValid() ? plan : QVariant(QMetaType(QMetaType::QByteArray)));
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
}

struct Fila {
    QString usuario, estado, nombre, ruta;
    QDateTime hora;
    QByteArray plan;
    // Tells a missing row from one whose columns are empty. It also stays false when the query
    // itself fails.
    bool existe = false;
};

// Reads through the fixture's own database connection, so it shows what really reached the table
// while a form may still hold changes in its dataset. The value indexes follow the column order of
// the SELECT, and a null design comes back as an empty plan.
Fila LeerFila(const QString& forma, int numero)
{
    QSqlQuery q(pgDatabase());
    q.prepare(
        "SELECT ACT_USUA, ACT_HORA, ACT_ESTA, NOM_DREP, RUT_DREP, REP_PLAN FROM GN_DREPO "
        "WHERE FOR_DREP = ? AND RMT_DREP = ?");
    q.addBindValue(forma);
    q.addBindValue(numero);
    Fila f;
    if (q.exec() && q.next()) {
        f.existe = true;
        f.usuario = q.value(0).toString();
        f.hora = q.value(1).toDateTime();
        f.estado = q.value(2).toString();
        f.nombre = q.value(3).toString();
        f.ruta = q.value(4).toString();
        f.plan = q.value(5).toByteArray();
    }
    return f;
}

// Shared ground for the tests: a server with the fixed clock, an open connection to it and an
// employees dataset that stays empty until CrearMaestro is called. The delete test works without
// that dataset.
class DynamicReportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ConectarServidor({});
        // Keeps the demo reports, whose numbers the store test counts on. PostgreSQL compares text
        // by letter case, so a row stored under "frmNmEmple" does not match the exception and goes
        // away here too.
        pgExec("DELETE FROM GN_DREPO WHERE FOR_DREP <> 'FRMNMEMPLE'");
        // The preview windows are expected under this title, so the caption patterns in the tests
        // depend on it.
        Application->SetTitle(QStringLiteral("Ostrak Nómina"));
        ResetMontoEscrito();
        owner = TForm::Create<TForm>(nullptr);
        conn = new TDCOMConnection(owner);
        conn->SetName(QStringLiteral("DCOMCnction"));
        conn->SetServerName(OstrakAppServerProgID);
        conn->SetConnected(true);
        master = std::make_unique<TClientDataSet>();
    }
    void TearDown() override
    {
        // master is a unique_ptr member and is destroyed after TearDown, so the dataset the forms
        // point to is still there while the owner is freed.
        owner->Free();
        // Registers the full set of providers again, so a test that left one out does not pass
        // that setting on to the next.
        ConectarServidor({});
    }

    // Registers a local server that lacks the named providers; an empty list omits none. It does
    // not touch conn, so a test that calls it after SetUp must close and reopen the connection
    // itself.
    static void ConectarServidor(const QStringList& omitidos)
    {
        TAppServerSettings settings = LocalAppServerSettings();
        settings.Clock = [] { return kReloj; };
        settings.OmitProviders = omitidos;
        RegisterLocalAppServer(settings);
    }

    // A master dataset of employees; with extra > 0, that many more numeric
    // columns C01, C02 ...
    void CrearMaestro(int extra = 0)
    {
        // The order of these definitions fixes the row numbers used with Elegir. For an ordinary
        // user the list holds NOM_EMPL at 0, APE_EMPL at 1, SAL_BASI at 2 and DtfNmbEmpleado at 3,
        // so C01 sits at 4. Inserting a field here shifts the rows in the tests.
        auto& d = master->FieldDefs();
        d.Add("COD_EMPR", ftSmallint);
        d.Add("NOM_EMPL", ftString, 40);
        d.Add("APE_EMPL", ftString, 40);
        d.Add("CAS_CONT", ftString, 10);
        d.Add("OCULTO", ftString, 10);
        d.Add("SAL_BASI", ftFloat);
        d.Add("ACT_USUA", ftString, 8);
        d.Add("ACT_HORA", ftDateTime);
        d.Add("ACT_ESTA", ftString, 1);
        d.Add("DtfNmbEmpleado", ftString, 80);
        for (int i = 1; i <= extra; ++i)
            d.Add(QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')), ftInteger);
        master->CreateDataSet();
        master->FieldByName("OCULTO")->SetVisible(false);
        master->FieldByName("NOM_EMPL")->SetDisplayLabel("Nombre");
        master->FieldByName("APE_EMPL")->SetDisplayLabel("Apellido");
        master->FieldByName("SAL_BASI")->SetDisplayLabel("Salario");
        master->FieldByName("DtfNmbEmpleado")->SetDisplayLabel("Nombre completo");
        // Values go by position and must follow the definitions above, ACT_HORA being the null
        // one. The amounts are the ones the written-amount check reads later.
        const QList<QVariantList> filas = {
            {1, "ANA", "PEREZ", "X", "o", 1234.56, "U1", QVariant(), "A", "ANA PEREZ"},
            {1, "LUIS", "GOMEZ", "Y", "o", 2000000.0, "U1", QVariant(), "A", "LUIS GOMEZ"},
        };
        // Taken by copy because the extra values are appended to it. Column Cn gets n * 10 in both
        // rows, so C01 is 10 twice, which the layout test counts on the prepared page.
        for (QVariantList f : filas) {
            for (int i = 1; i <= extra; ++i)
                f << i * 10;
            master->AppendRecord(f);
        }
        // Appending leaves the cursor on the last record, so it goes back to the first before a
        // form sees the dataset.
        master->First();
    }

    // Opens a create form in its two steps: first the connection, user, title and auditor flag,
    // then the field list, whose content depends on that flag. The caller frees the form.
    TFrmUDRepor* NuevaForma(bool auditor = false, const QString& programa = QStringLiteral("PRUEBA"))
    {
        auto* f = TForm::Create<TFrmUDRepor>(owner);
        f->IniciarReporteDinamico(conn, 1, programa, "USR01", "FrmNmEmple", kTitulo, auditor, master.get());
        f->CargarCampos(master.get());
        return f;
    }

    // The same instance the forms ask, so an expectation must be queued before the click or call
    // that opens the dialog. Modal drivers run inside that call, and may queue further answers for
    // dialogs opened from within.
    TDialogService& dialogs = TDialogService::Instance();
    TForm* owner = nullptr;
    TDCOMConnection* conn = nullptr;
    std::unique_ptr<TClientDataSet> master;
};

}  // namespace

TEST_F(DynamicReportsTest, FieldListLeavesOutHiddenAndCasContAndAuditFieldsForOrdinaryUsers)
{
    CrearMaestro();
    struct Case {
        bool auditor;
        QStringList codes;
        QStringList labels;
    };
    // OCULTO is hidden and CAS_CONT is left out for both kinds of user. An auditor gets COD_EMPR
    // and the three ACT_ fields on top of what an ordinary user sees, each at its place in the
    // dataset order.
    const Case cases[] = {
        {false,
         {"NOM_EMPL", "APE_EMPL", "SAL_BASI", "DtfNmbEmpleado"},
         {"Nombre", "Apellido", "Salario", "Nombre completo"}},
        {true,
         {"COD_EMPR", "NOM_EMPL", "APE_EMPL", "SAL_BASI", "ACT_USUA", "ACT_HORA", "ACT_ESTA",
          "DtfNmbEmpleado"},
         {"COD_EMPR", "Nombre", "Apellido", "Salario", "ACT_USUA", "ACT_HORA", "ACT_ESTA",
          "Nombre completo"}},
    };
    for (const Case& c : cases) {
        TFrmUDRepor* f = NuevaForma(c.auditor);
        EXPECT_EQ(f->KLCDisp()->Codigos(), c.codes) << c.auditor;
        EXPECT_EQ(Elementos(f->KLCDisp()), c.labels) << c.auditor;
        EXPECT_TRUE(f->KLCSele()->Codigos().isEmpty());
        EXPECT_EQ(f->Caption(), "Ostrak - Empleados");
        f->Free();
    }
}

TEST_F(DynamicReportsTest, MovingFieldsKeepsListOrderAndDropsTheEmployeeNameItems)
{
    CrearMaestro();
    TFrmUDRepor* f = NuevaForma();
    Elegir(f->KLCDisp(), {1, 3});  // Apellido, Nombre completo
    Pulsar(f->BtnSelAlgunos());
    EXPECT_EQ(f->KLCSele()->Codigos(), (QStringList{"APE_EMPL", "DtfNmbEmpleado"}));
    EXPECT_EQ(f->KLCDisp()->Codigos(), (QStringList{"NOM_EMPL", "SAL_BASI"}));
    // The fields still available are appended after the two already chosen, in their list order:
    // Nombre and Salario end up behind Apellido and Nombre completo.
    Pulsar(f->BtnSelTodos());
    EXPECT_EQ(Elementos(f->KLCSele()), (QStringList{"Apellido", "Nombre completo", "Nombre", "Salario"}));
    EXPECT_EQ(f->KLCDisp()->Items()->Count(), 0);
    // Positions 0 and 1 are now Apellido and Nombre completo, because the chosen list follows the
    // order of the moves and not that of the dataset.
    Elegir(f->KLCSele(), {0, 1});
    Pulsar(f->BtnDisAlgunos());
    // "Nombre completo" is dropped, not given back.
    EXPECT_EQ(f->KLCDisp()->Codigos(), (QStringList{"APE_EMPL"}));
    EXPECT_EQ(f->KLCSele()->Codigos(), (QStringList{"NOM_EMPL", "SAL_BASI"}));
    // Emitting the widget's signal stands in for the mouse. Row 0 is NOM_EMPL here, so it goes
    // back behind APE_EMPL, and the button below then returns SAL_BASI as the last.
    emit f->KLCSele()->List()->itemDoubleClicked(f->KLCSele()->List()->item(0));
    Pulsar(f->BtnDisTodos());
    EXPECT_EQ(f->KLCDisp()->Codigos(), (QStringList{"APE_EMPL", "NOM_EMPL", "SAL_BASI"}));
    // SAL_BASI is row 2 of the three fields given back. It is selected first and then
    // double-clicked, as a real double click would do.
    Elegir(f->KLCDisp(), {2});
    emit f->KLCDisp()->List()->itemDoubleClicked(f->KLCDisp()->List()->item(2));
    EXPECT_EQ(f->KLCSele()->Codigos(), (QStringList{"SAL_BASI"}));
    f->Free();
}

TEST_F(DynamicReportsTest, LayoutFollowsTheFieldCountUpToThirteen)
{
    // Fourteen extra columns give the widest case its thirteen fields from C01 on, without using
    // the employee fields.
    CrearMaestro(14);
    struct Case {
        int fields;
        TPrinterOrientation orientation;
        double paperWidth;
    };
    // Both sides of the switch in orientation are covered: nine fields still fit on portrait paper
    // 210 wide, ten turn the page to landscape at 297. Thirteen is the highest count the form
    // accepts.
    const Case cases[] = {
        {1, TPrinterOrientation::poPortrait, 210},
        {9, TPrinterOrientation::poPortrait, 210},
        {10, TPrinterOrientation::poLandscape, 297},
        {13, TPrinterOrientation::poLandscape, 297},
    };
    for (const Case& c : cases) {
        TFrmUDRepor* f = NuevaForma();
        QList<int> rows;
        // The extra columns C01.. come after the employee fields.
        for (int i = 0; i < c.fields; ++i)
            rows << 4 + i;
        Elegir(f->KLCDisp(), rows);
        Pulsar(f->BtnSelAlgunos());
        ASSERT_EQ(f->KLCSele()->Items()->Count(), c.fields);
        // Choosing fields is not enough to store; the button opens up once a report has been
        // generated.
        EXPECT_FALSE(f->BtnGuardar()->Enabled());
        Pulsar(f->BtnGenerar());
        ASSERT_TRUE(f->GeneroReporte()) << c.fields;
        EXPECT_TRUE(f->BtnPreview()->Enabled() && f->BtnDiseno()->Enabled() && f->BtnGuardar()->Enabled());

        TfrxReport* r = f->frxRptDesign();
        TfrxReportPage* page = r->Pages().first();
        EXPECT_EQ(page->Orientation(), c.orientation) << c.fields;
        EXPECT_DOUBLE_EQ(page->PaperWidth(), c.paperWidth);
        // The bands span the paper width less 20, turned into report units by 3.7795. Portrait
        // gives 190 * 3.7795 = 718.105 and landscape 277 * 3.7795 = 1046.9215.
        const double band = (c.paperWidth - 20) * 3.7795;
        auto* header = qobject_cast<TfrxHeader*>(r->FindObject("Header1"));
        auto* data = qobject_cast<TfrxMasterData*>(r->FindObject("MasterData1"));
        ASSERT_TRUE(header && data);
        EXPECT_NEAR(header->Width(), band, 1e-9);
        EXPECT_NEAR(data->Width(), band, 1e-9);
        EXPECT_TRUE(header->Stretched() && data->Stretched());
        EXPECT_EQ(data->DataSetName(), "QryDatos");
        // The two size checks are asserts because the loop below indexes both bands by field
        // number.
        ASSERT_EQ(header->Objects().size(), c.fields);
        ASSERT_EQ(data->Objects().size(), c.fields);
        // A set drops duplicates, so it is smaller than the object list as soon as two components
        // share a name. FindObject looks components up by name, which is why repeats matter.
        QSet<QString> names;
        for (TfrxComponent* o : r->AllObjects())
            names.insert(o->Name());
        EXPECT_EQ(names.size(), r->AllObjects().size()) << "names repeat";
        // Columns share the band evenly. Nine fields get 718.105 / 9, about 79.79 units each, and
        // thirteen get 1046.9215 / 13, about 80.53, so the landscape page keeps columns about as
        // wide.
        const double col = band / c.fields;
        for (int i = 0; i < c.fields; ++i) {
            auto* t = qobject_cast<TfrxMemoView*>(header->Objects()[i]);
            auto* m = qobject_cast<TfrxMemoView*>(data->Objects()[i]);
            ASSERT_TRUE(t && m);
            // The i-th memo must carry the i-th chosen column, so this also checks that
            // left-to-right order follows the selection.
            const QString code = QStringLiteral("C%1").arg(i + 1, 2, 10, QLatin1Char('0'));
            // A caption and the value under it share position, size and font; they differ further
            // down, where the caption is bold and centred and the value is plain and
            // block-aligned.
            for (TfrxMemoView* x : {t, m}) {
                EXPECT_NEAR(x->Left(), i * col, 1e-9);
                EXPECT_NEAR(x->Width(), col, 1e-9);
                EXPECT_DOUBLE_EQ(x->Top(), 0);
                EXPECT_DOUBLE_EQ(x->Height(), 15.12);
                EXPECT_EQ(x->FontName(), "Arial");
                EXPECT_DOUBLE_EQ(x->FontSize(), 8);
                EXPECT_EQ(x->VAlign(), TfrxVAlign::vaCenter);
                EXPECT_EQ(x->StretchMode(), TfrxStretchMode::smMaxHeight);
            }
            EXPECT_EQ(t->Text(), code);
            EXPECT_EQ(t->FontStyle(), int(fsBold));
            EXPECT_EQ(t->HAlign(), TfrxHAlign::haCenter);
            EXPECT_EQ(m->DataSetName(), "QryDatos");
            EXPECT_EQ(m->DataField(), code.toUpper());
            EXPECT_EQ(m->FontStyle(), 0);
            EXPECT_EQ(m->HAlign(), TfrxHAlign::haBlock);
        }

        // The prepared first page: letterhead, captions and both rows.
        ASSERT_FALSE(r->PreparedPages().isEmpty());
        const TfrxPreparedPage& first = r->PreparedPages().first();
        const QStringList texts = first.Texts();
        EXPECT_TRUE(texts.contains("OSTRAK DEMOSTRACION S.A.S.")) << texts.join('|').toStdString();
        EXPECT_TRUE(texts.contains("Reporte Dinámico Empleados"));
        EXPECT_TRUE(texts.contains("C01"));
        EXPECT_EQ(texts.count(QStringLiteral("10")), 2);
        // The folder and the exported image vanish at the end of each pass, so one case cannot
        // read the picture of another.
        QTemporaryDir dir;
        TfrxPNGExport png;
        png.SetFileName(dir.filePath("pagina.png"));
        png.Export(*r);
        QImage image(dir.filePath("pagina.png"));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width() > image.height(), c.orientation == TPrinterOrientation::poLandscape);
        // Each column's caption leaves ink in its own slice of the header row.
        const double scale = image.width() / (c.paperWidth * 3.7795);
        // The prepared rectangle of the first caption gives the origin of the header row on the
        // page, margins included. If the text is not found the rectangle is null, and the assert
        // below stops before any pixel is read.
        const QRectF headerRect = [&] {
            for (const TfrxPreparedObject& o : first.Objects)
                if (o.Text == "C01")
                    return o.Rect;
            return QRectF();
        }();
        ASSERT_FALSE(headerRect.isNull());
        // Column i is scanned from the left edge plus i columns up to the start of the next one. A
        // caption drawn on top of another would leave its own slice blank and fail.
        for (int i = 0; i < c.fields; ++i) {
            const int x0 = int((headerRect.left() + i * col) * scale),
                      x1 = int((headerRect.left() + (i + 1) * col) * scale);
            const int y0 = int(headerRect.top() * scale), y1 = int(headerRect.bottom() * scale);
            bool ink = false;
            // The search ends at the first dark pixel. The last row is included, so the
            // coordinates are clamped to keep rounding from reading past the edge of the image.
            for (int y = y0; y <= y1 && !ink; ++y)
                for (int x = x0; x < x1 && !ink; ++x)
                    ink = qGray(image.pixel(qMin(x, image.width() - 1), qMin(y, image.height() - 1))) < 128;
            EXPECT_TRUE(ink) << "column " << i << " of " << c.fields;
        }
        f->Free();
    }
}

TEST_F(DynamicReportsTest, GenerateRefusesNoFieldAndFourteenFields)
{
    CrearMaestro(14);
    TFrmUDRepor* f = NuevaForma();
    dialogs.ExpectMessage(mrOk, "^No Ha Seleccionado ningún Campo\\.$");
    Pulsar(f->BtnGenerar());
    // Called directly, the layout refuses the same way instead of dividing by zero.
    EXPECT_THROW(f->FormaQuickDesigner(), Exception);
    QList<int> rows;
    // One more than the limit: rows 4 to 17, which are C01 to C14. The refusal must leave no
    // generated report and keep storing disabled.
    for (int i = 0; i < 14; ++i)
        rows << 4 + i;
    Elegir(f->KLCDisp(), rows);
    Pulsar(f->BtnSelAlgunos());
    dialogs.ExpectMessage(mrOk, "solo se permite seleccionar un máximo de 13 campos\\. Durante el diseño");
    Pulsar(f->BtnGenerar());
    EXPECT_FALSE(f->GeneroReporte());
    EXPECT_FALSE(f->BtnGuardar()->Enabled());
    f->Free();
}

TEST_F(DynamicReportsTest, StoringWritesTheRowAndTheDesignLoadsBackIntoTheSameMemos)
{
    CrearMaestro();
    struct Case {
        QString program;
        QString proposed;
        int number;
    };
    // FRMNMEMPLE has the two demo reports; the code is compared without case.
    const Case cases[] = {
        {"PRUEBA", "Reporte Dinámico 1", 1},
        {"frmNmEmple", "Reporte Dinámico 3", 3},
    };
    for (const Case& c : cases) {
        TFrmUDRepor* f = NuevaForma(false, c.program);
        QByteArray design;
        // The steps below run while ShowModal waits further down. The last click, on BtnSalir,
        // ends that wait with mrCancel.
        dialogs.ExpectModal(
            [&](TForm*) {
                EXPECT_EQ(f->EdtNomRepo()->Text(), c.proposed);
                Elegir(f->KLCDisp(), {0, 2});
                Pulsar(f->BtnSelAlgunos());
                Pulsar(f->BtnGenerar());
                f->EdtNomRepo()->SetText("Salarios");
                // Taken before storing, since storing empties the choice and disables the buttons.
                // The stored bytes are later compared with this copy.
                design = Guardado(*f->frxRptDesign());
                dialogs.ExpectMessage(IDYES, "^Desea Guardar Este Diseño de Reporte\\?$", "^Empleados$");
                Pulsar(f->BtnGuardar());
                EXPECT_TRUE(f->CreoReporte());
                EXPECT_EQ(f->KLCSele()->Items()->Count(), 0);
                EXPECT_TRUE(f->KLCSele()->Codigos().isEmpty());
                EXPECT_FALSE(f->BtnPreview()->Enabled() || f->BtnDiseno()->Enabled() ||
                             f->BtnGuardar()->Enabled());
                Pulsar(f->BtnSalir());
            },
            "TFrmUDRepor", "^Ostrak - Empleados$");
        EXPECT_EQ(f->ShowModal(), mrCancel);
        // Asked after the store, the form already counts the new row: 2 once report 1 exists, 4
        // once report 3 does.
        EXPECT_EQ(f->MaximoForma(c.program), c.number + 1);
        f->Free();

        // The row keeps the program name in the letter case it was given, though the numbering
        // above ignored case. Looking it up as FRMNMEMPLE would miss it.
        const QString stored = c.program == "PRUEBA" ? c.program : QStringLiteral("frmNmEmple");
        const Fila row = LeerFila(stored, c.number);
        ASSERT_TRUE(row.existe) << c.program.toStdString();
        EXPECT_EQ(row.usuario, "USR01");
        EXPECT_EQ(row.hora, kReloj);
        EXPECT_EQ(row.estado, "A");
        EXPECT_EQ(row.nombre, "Salarios");
        EXPECT_EQ(row.ruta, "PLANTILLA DINAMICA FASTREPORTS");
        EXPECT_EQ(row.plan, design);

        TfrxReport back;
        // QBuffer wants a non-const array. The cast does no harm because the buffer is opened for
        // reading and the row is not written to.
        QBuffer b(&const_cast<QByteArray&>(row.plan));
        b.open(QIODevice::ReadOnly);
        back.LoadFromStream(&b);
        auto* data = qobject_cast<TfrxMasterData*>(back.FindObject("MasterData1"));
        ASSERT_NE(data, nullptr);
        QStringList fields;
        for (TfrxComponent* o : data->Objects())
            fields << qobject_cast<TfrxMemoView*>(o)->DataField();
        EXPECT_EQ(fields, (QStringList{"NOM_EMPL", "SAL_BASI"}));
        // Loading and saving again must give the same bytes, so a design does not drift by passing
        // through the store cycle.
        EXPECT_EQ(Guardado(back), design);
    }
}

TEST_F(DynamicReportsTest, DecliningOrABlankNameStoresNothing)
{
    CrearMaestro();
    TFrmUDRepor* f = NuevaForma();
    Elegir(f->KLCDisp(), {0});
    Pulsar(f->BtnSelAlgunos());
    Pulsar(f->BtnGenerar());
    f->EdtNomRepo()->SetText("   ");
    dialogs.ExpectMessage(mrOk, "^Nuevo Nombre del Reporte Inválido\\.$");
    Pulsar(f->BtnGuardar());
    // Refused before the question: the choice stays for another try.
    EXPECT_EQ(f->KLCSele()->Items()->Count(), 1);
    EXPECT_TRUE(f->BtnGuardar()->Enabled());

    f->EdtNomRepo()->SetText("Otro");
    // Declining differs from a refused name: the form clears the choice and disables storing,
    // though nothing was written.
    dialogs.ExpectMessage(IDNO, "Desea Guardar");
    Pulsar(f->BtnGuardar());
    EXPECT_FALSE(f->CreoReporte());
    EXPECT_EQ(f->KLCSele()->Items()->Count(), 0);
    EXPECT_FALSE(f->BtnGuardar()->Enabled());
    EXPECT_EQ(pgScalar("SELECT COUNT(*) FROM GN_DREPO WHERE FOR_DREP = 'PRUEBA'").toInt(), 0);
    f->Free();
}

TEST_F(DynamicReportsTest, AStoreTheServerRefusesReportsWithItsPrefix)
{
    CrearMaestro();
    // A trigger that raises on every insert makes the database itself refuse, so the error travels
    // through the server and back to the form.
    pgExec(
        "CREATE OR REPLACE FUNCTION drepo_rechaza() RETURNS trigger AS $$ BEGIN "
        "RAISE EXCEPTION 'sin espacio para reportes'; END $$ LANGUAGE plpgsql");
    pgExec(
        "CREATE TRIGGER drepo_rechaza_ins BEFORE INSERT ON GN_DREPO FOR EACH ROW EXECUTE FUNCTION "
        "drepo_rechaza()");
    TFrmUDRepor* f = NuevaForma();
    Elegir(f->KLCDisp(), {0});
    Pulsar(f->BtnSelAlgunos());
    Pulsar(f->BtnGenerar());
    f->EdtNomRepo()->SetText("Rechazado");
    dialogs.ExpectMessage(IDYES, "Desea Guardar");
    try {
        // Called directly and not through the button, so the exception arrives in this test
        // instead of being shown as a dialog. The message must hold both the form's prefix and the
        // database's own text.
        f->GuardarReporte();
        ADD_FAILURE() << "stored";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith("Error al guardar el Reporte Dinámico: "))
            << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("sin espacio para reportes")) << e.Message().toStdString();
    }
    // Triggers outlive the test, and this one would make later inserts in GN_DREPO fail,
    // InsertarReporte's included. It is dropped before the remaining checks.
    pgExec("DROP TRIGGER drepo_rechaza_ins ON GN_DREPO");
    EXPECT_FALSE(f->CreoReporte());
    f->Free();
}

TEST_F(DynamicReportsTest, AStoredReportShowsOverTheMasterRowsWithValorEscrito)
{
    CrearMaestro();
    // A design whose script calls the function in other letter case.
    TfrxReport design;
    auto* page = new TfrxReportPage(&design);
    page->SetName("Page1");
    auto* band = new TfrxMasterData(page);
    band->SetName("MasterData1");
    band->SetBounds(0, 0, 700, 20);
    band->SetDataSetName("QryDatos");
    auto* memo = new TfrxMemoView(band);
    memo->SetName("Memo1");
    memo->SetBounds(0, 0, 700, 18);
    // One text mixes field values, a function call and two variables. The variables resolve to the
    // user and program given to NuevaForma, hence USR01/PRUEBA at the end of each expected line.
    memo->SetText("[QryDatos.\"NOM_EMPL\"]: [valorescrito(QryDatos.\"SAL_BASI\")] [gStCodUsua]/[gStNomProg]");
    // Three kinds of stored design: one that reads, one that is null and one whose format the
    // engine rejects.
    InsertarReporte("PRUEBA", 4, "Con letras", Guardado(design));
    InsertarReporte("PRUEBA", 5, "Sin diseño", QVariant());
    InsertarReporte("PRUEBA", 6, "Dañado", QByteArray("<OstrakReport Format=\"otro\"/>"));

    TFrmUDRepor* f = NuevaForma();
    QStringList texts;
    dialogs.ExpectModal(
        [&](TForm* form) {
            auto* preview = dynamic_cast<TfrxPreviewForm*>(form);
            ASSERT_NE(preview, nullptr);
            EXPECT_EQ(preview->Button(TfrxPreviewButton::pbEdit), nullptr);
            EXPECT_EQ(preview->BorderIcons(), TBorderIcons{TBorderIcon::biSystemMenu});
            // The texts are copied out while the preview is open and compared after it has closed.
            for (const TfrxPreparedPage& p : preview->Report()->PreparedPages())
                texts += p.Texts();
            form->SetModalResult(mrCancel);
        },
        "TfrxPreviewForm", "^Ostrak Nómina$");
    f->AbrirReporteDinamico(4);
    EXPECT_EQ(texts, (QStringList{"ANA: " + ValorEscrito(1234.56L) + " USR01/PRUEBA",
                                  "LUIS: " + ValorEscrito(2000000.0L) + " USR01/PRUEBA"}));
    // The expected lines above are built with ValorEscrito itself, so they would agree even on
    // wrong words. This literal pins the wording for the 1234 of 1234.56.
    EXPECT_TRUE(texts.first().contains("MIL DOSCIENTOS TREINTA Y CUATRO"));

    // A null design, and a number with no row, show nothing.
    f->AbrirReporteDinamico(5);
    f->AbrirReporteDinamico(99);
    // A design the engine cannot read raises the engine's error, nothing shows.
    EXPECT_THROW(f->AbrirReporteDinamico(6), EfrxError);

    // The demo report of the employees screen reads as stored.
    TFrmUDRepor* demo = NuevaForma(false, "FRMNMEMPLE");
    dialogs.ExpectModal(
        [&](TForm* form) {
            auto* preview = dynamic_cast<TfrxPreviewForm*>(form);
            QStringList t;
            for (const TfrxPreparedPage& p : preview->Report()->PreparedPages())
                t += p.Texts();
            EXPECT_EQ(t, (QStringList{"Nombre", "Apellido", "ANA", "PEREZ", "LUIS", "GOMEZ"}));
            form->SetModalResult(mrCancel);
        },
        "TfrxPreviewForm");
    demo->AbrirReporteDinamico(1);
    demo->Free();
    f->Free();
}

TEST_F(DynamicReportsTest, PreviewAndDesignOfTheCreateForm)
{
    CrearMaestro();
    TFrmUDRepor* f = NuevaForma();
    Elegir(f->KLCDisp(), {0});
    Pulsar(f->BtnSelAlgunos());
    Pulsar(f->BtnGenerar());
    dialogs.ExpectModal(
        [](TForm* form) {
            auto* designer = dynamic_cast<TfrxDesignerForm*>(form);
            ASSERT_NE(designer, nullptr);
            // The memo's name was generated by the layout, so it is read from the data band and
            // not written out here.
            const QString name = designer->Report()->FindObject("MasterData1")->Objects().first()->Name();
            ASSERT_TRUE(designer->SelectObject(name));
            designer->TextEdit()->setPlainText("<[QryDatos.\"NOM_EMPL\"]>");
            // The edited text has to be applied to the report before the form closes with mrOk;
            // the brackets around <ANA> then show that the new preparation used it.
            designer->Apply();
            form->SetModalResult(mrOk);
        },
        "TfrxDesignerForm");
    Pulsar(f->BtnDiseno());
    // Designing prepares the report again.
    EXPECT_TRUE(f->frxRptDesign()->PreparedPages().first().Texts().contains("<ANA>"));
    dialogs.ExpectModal(
        [](TForm* form) {
            auto* preview = dynamic_cast<TfrxPreviewForm*>(form);
            ASSERT_NE(preview, nullptr);
            EXPECT_EQ(preview->Button(TfrxPreviewButton::pbEdit), nullptr);
            form->SetModalResult(mrCancel);
        },
        "TfrxPreviewForm", "^Ostrak Nómina$");
    Pulsar(f->BtnPreview());
    QVariant v;
    // A name the form does not know leaves the variant as it was, so v must still be invalid here.
    // This check comes first because the next call fills v.
    f->frxRptDesignGetValue("gStDateFormat", v);
    EXPECT_FALSE(v.isValid());
    f->frxRptDesignGetValue("gStDefinicion", v);
    EXPECT_EQ(v, QString());
    f->Free();
}

namespace {

// Adds two stored reports under EDITA, one with a design and one without, and a single edit form.
// That form serves several Editar calls in a row, so it must start clean on each opening.
class EditTest : public DynamicReportsTest {
protected:
    void SetUp() override
    {
        DynamicReportsTest::SetUp();
        CrearMaestro();
        TfrxReport design;
        auto* page = new TfrxReportPage(&design);
        page->SetName("Page1");
        auto* band = new TfrxMasterData(page);
        band->SetName("MasterData1");
        band->SetDataSetName("QryDatos");
        auto* memo = new TfrxMemoView(band);
        memo->SetName("Memo1");
        memo->SetText("[QryDatos.\"NOM_EMPL\"]");
        plan = Guardado(design);
        InsertarReporte("EDITA", 1, "Primero", plan);
        InsertarReporte("EDITA", 2, "Sin diseño", QVariant());
        form = TForm::Create<TFrmEditarDRepo>(owner);
    }
    // Runs one whole editing session: the driver acts while the form is modal, and on return the
    // dataset must be closed, however the session ended. Checks on the table belong after this
    // call or use LeerFila inside the driver.
    void Editar(std::function<void(TFrmEditarDRepo*)> driver)
    {
        dialogs.ExpectModal([this, driver](TForm*) { driver(form); }, "TFrmEditarDRepo",
                            "^Ostrak - Empleados$");
        form->EditarReporteDinamico(conn, master.get(), 1, "EDITA", "USR02", "FrmNmEmple", kTitulo);
        EXPECT_FALSE(form->QrDRepo()->Active());
    }
    // Moves to report 1 before typing, because the edit box works on the current row. The new text
    // is left unposted; leaving the box or accepting is what posts it.
    void Renombrar(const QString& name)
    {
        ASSERT_TRUE(form->QrDRepo()->Locate("RMT_DREP", 1));
        form->DBEdtNombre()->SetText(name);
    }
    TFrmEditarDRepo* form = nullptr;
    QByteArray plan;
};

}  // namespace

TEST_F(EditTest, RenameAcceptedReachesTheServerWithTheAuditStamp)
{
    Editar([this](TFrmEditarDRepo* f) {
        EXPECT_TRUE(f->BtnDiseno()->Visible());
        Renombrar("Renombrado");
        // Setting the text moves no focus, so the exit handler is called by hand. It posts the
        // edit into the dataset, which then counts one change, while the table still has the old
        // name.
        f->DBEdtNombreExit(f->DBEdtNombre());
        EXPECT_EQ(f->QrDRepo()->ChangeCount(), 1);
        // Nothing is applied before "&Aceptar".
        EXPECT_EQ(LeerFila("EDITA", 1).nombre, "Primero");
        dialogs.ExpectMessage(mrYes,
                              "^Está Seguro que Desea Cambiar la Información del Reporte Dinámico\\?\\.\\n"
                              "Los cambios realizados al diseño serán irreversibles");
        Pulsar(f->BtnAceptar());
        EXPECT_EQ(f->ModalResult(), mrOk);
    });
    const Fila row = LeerFila("EDITA", 1);
    // The server marks a changed row as M and stamps its own user and time. The design bytes stay
    // as they were, and report 2 keeps the user it was inserted with.
    EXPECT_EQ(row.nombre, "Renombrado");
    EXPECT_EQ(row.estado, "M");
    EXPECT_EQ(row.usuario, "USR02");
    EXPECT_EQ(row.hora, kReloj);
    EXPECT_EQ(row.plan, plan);
    EXPECT_EQ(LeerFila("EDITA", 2).usuario, "OTRO");
}

TEST_F(EditTest, AcceptAndCancelAnswersDecideWhatReachesTheServer)
{
    struct Case {
        const char* what;
        bool rename;
        bool viaAccept;
        int answer;  // 0: no question expected
        TModalResult result;
        QString stored;
    };
    // None of these answers may change the row, so the cases do not depend on one another. With
    // answer 0 no question is queued, as a session without changes closes directly from either
    // button.
    const Case cases[] = {
        {"accept without changes", false, true, 0, mrCancel, "Primero"},
        {"accept declined", true, true, mrNo, mrNone, "Primero"},
        {"cancel confirmed", true, false, mrYes, mrCancel, "Primero"},
        {"cancel declined", true, false, mrNo, mrNone, "Primero"},
        {"cancel without changes", false, false, 0, mrCancel, "Primero"},
    };
    for (const Case& c : cases) {
        Editar([&](TFrmEditarDRepo* f) {
            if (c.rename)
                Renombrar("Cambiado");
            if (c.answer)
                dialogs.ExpectMessage(c.answer, c.viaAccept ? "^Está Seguro"
                                                            : "^Ésto realizará la cancelación.*\\n"
                                                              "Desea continuar\\?\\.$");
            Pulsar(c.viaAccept ? f->BtnAceptar() : f->BtnCancelar());
            EXPECT_EQ(f->ModalResult(), c.result) << c.what;
            if (c.result == mrNone) {
                // Still open with the change pending.
                EXPECT_TRUE(f->QrDRepo()->ChangeCount() > 0 || f->QrDRepo()->State() == TDataSetState::dsEdit)
                    << c.what;
                // The form refused to close, so the test closes it; otherwise the modal session
                // would not end.
                f->SetModalResult(mrCancel);
            } else if (c.answer == mrYes) {
                EXPECT_EQ(f->QrDRepo()->ChangeCount(), 0) << c.what;
            }
        });
        EXPECT_EQ(LeerFila("EDITA", 1).nombre, c.stored) << c.what;
        EXPECT_EQ(LeerFila("EDITA", 1).estado, "A") << c.what;
    }
}

TEST_F(EditTest, ABlankNameIsRefusedBeforeAnyPost)
{
    Editar([this](TFrmEditarDRepo* f) {
        Renombrar("  ");
        dialogs.ExpectMessage(mrOk, "^Nuevo Nombre del Reporte Inválido\\.$");
        Pulsar(f->BtnAceptar());
        EXPECT_EQ(f->ModalResult(), mrNone);
        // Zero changes shows that the refusal came before the post. The row is still being edited,
        // so the edit is cancelled by hand before closing.
        EXPECT_EQ(f->QrDRepo()->ChangeCount(), 0);
        f->QrDRepo()->Cancel();
        f->SetModalResult(mrCancel);
    });
    EXPECT_EQ(LeerFila("EDITA", 1).nombre, "Primero");
}

TEST_F(EditTest, RedesignIsKeptUntilAcceptedAndOnlyRowsWithADesignOfferIt)
{
    Editar([this](TFrmEditarDRepo* f) {
        // The design button follows the current row: report 2 has a null design, so it goes off
        // there and comes back on report 1.
        ASSERT_TRUE(f->QrDRepo()->Locate("RMT_DREP", 2));
        EXPECT_FALSE(f->BtnDiseno()->Enabled());
        ASSERT_TRUE(f->QrDRepo()->Locate("RMT_DREP", 1));
        EXPECT_TRUE(f->BtnDiseno()->Enabled());
        dialogs.ExpectModal(
            [](TForm* form) {
                auto* designer = dynamic_cast<TfrxDesignerForm*>(form);
                ASSERT_TRUE(designer->SelectObject("Memo1"));
                designer->TextEdit()->setPlainText("Empleado: [QryDatos.\"NOM_EMPL\"]");
                designer->Apply();
                form->SetModalResult(mrOk);
            },
            "TfrxDesignerForm");
        Pulsar(f->BtnDiseno());
        // After the designer closes with mrOk the new design lives in the form's dataset; the
        // table keeps the old bytes until the change is accepted.
        EXPECT_EQ(LeerFila("EDITA", 1).plan, plan);
        dialogs.ExpectMessage(mrYes, "^Está Seguro");
        Pulsar(f->BtnAceptar());
    });
    const Fila row = LeerFila("EDITA", 1);
    EXPECT_TRUE(row.plan.contains("Empleado: ")) << row.plan.toStdString();
    EXPECT_EQ(row.estado, "M");
    TfrxReport back;
    QBuffer b(&const_cast<QByteArray&>(row.plan));
    b.open(QIODevice::ReadOnly);
    back.LoadFromStream(&b);
    EXPECT_EQ(qobject_cast<TfrxMemoView*>(back.FindObject("Memo1"))->Text(),
              "Empleado: [QryDatos.\"NOM_EMPL\"]");
}

TEST_F(EditTest, WithoutTheDesignProviderRenamingStillWorks)
{
    ConectarServidor({"DtsPDRepo"});
    // SetUp connected under the earlier registration. Closing and reopening is what makes the
    // connection meet the server without DtsPDRepo.
    conn->SetConnected(false);
    conn->SetConnected(true);
    Editar([this](TFrmEditarDRepo* f) {
        // Without the provider the button is hidden altogether, whereas a row that merely lacks a
        // design shows it disabled.
        EXPECT_FALSE(f->BtnDiseno()->Visible());
        Renombrar("Sin proveedor");
        dialogs.ExpectMessage(mrYes, "^Está Seguro");
        Pulsar(f->BtnAceptar());
        EXPECT_EQ(f->ModalResult(), mrOk);
    });
    EXPECT_EQ(LeerFila("EDITA", 1).nombre, "Sin proveedor");
}

TEST_F(DynamicReportsTest, DeletingSeveralKeepsTheResultWhenALaterOneIsRefused)
{
    InsertarReporte("BORRA", 1, "Uno", QVariant());
    InsertarReporte("BORRA", 2, "Protegido", QVariant());
    InsertarReporte("BORRA", 3, "Tres", QVariant());
    // Refuses by name, so the other reports can still be deleted. Returning OLD lets a BEFORE
    // DELETE trigger go through; a null would skip the row silently.
    pgExec(
        "CREATE OR REPLACE FUNCTION drepo_protege() RETURNS trigger AS $$ BEGIN "
        "IF OLD.NOM_DREP = 'Protegido' THEN RAISE EXCEPTION 'reporte protegido'; END IF; RETURN OLD; END $$ "
        "LANGUAGE plpgsql");
    pgExec(
        "CREATE TRIGGER drepo_protege_del BEFORE DELETE ON GN_DREPO FOR EACH ROW EXECUTE FUNCTION "
        "drepo_protege()");

    struct Case {
        const char* what;
        QList<int> rows;
        int answer;  // 0: no question
        bool deleted;
        QList<int> left;
    };
    // The cases build on each other, as the rows are inserted once. In the third, report 1 goes,
    // report 2 is refused and report 3 is not reached, leaving 2 and 3, yet the result is still
    // true because something was deleted. The fourth then removes 3.
    const Case cases[] = {
        {"nothing chosen", {}, 0, false, {1, 2, 3}},
        {"declined", {1, 3}, IDNO, false, {1, 2, 3}},
        {"second refused", {1, 2, 3}, IDYES, true, {2, 3}},
        {"the rest", {3}, IDYES, true, {2}},
    };
    for (const Case& c : cases) {
        auto* f = TForm::Create<TFrmEliminarDRepo>(owner);
        dialogs.ExpectModal(
            [&](TForm*) {
                for (int n : c.rows) {
                    // Locate makes the row current and the grid then adds it to its selection, so
                    // repeated turns gather several rows.
                    ASSERT_TRUE(f->QrDRepo()->Locate("RMT_DREP", n));
                    f->DBGrid1()->SelectedRows()->SetCurrentRowSelected(true);
                }
                if (c.answer)
                    dialogs.ExpectMessage(
                        c.answer, "^Esta Seguro Desea Eliminar los Reportes Dinámicos Seleccionados\\?$",
                        "^Empleados$");
                // Queued after the question, in the order the dialogs appear: first the
                // confirmation, then the database's refusal.
                if (QString(c.what) == "second refused")
                    dialogs.ExpectMessage(mrOk, "reporte protegido");
                Pulsar(f->BtnAceptar());
                EXPECT_EQ(f->ModalResult(), mrOk);
            },
            "TFrmEliminarDRepo", "^Eliminar Reportes Dinámicos$");
        // Starts as the opposite of the expected value, so the check fails if the form leaves the
        // argument unwritten.
        bool deleted = !c.deleted;
        f->EliminarReporteDinamico(conn, 1, "BORRA", "USR01", "secreto", "FrmNmEmple", kTitulo, deleted);
        EXPECT_EQ(deleted, c.deleted) << c.what;
        QList<int> left;
        QSqlQuery q(pgDatabase());
        q.exec("SELECT RMT_DREP FROM GN_DREPO WHERE FOR_DREP = 'BORRA' ORDER BY RMT_DREP");
        while (q.next())
            left << q.value(0).toInt();
        EXPECT_EQ(left, c.left) << c.what;
        f->Free();
    }
    // Left in place, this trigger would also stop the DELETE in the next SetUp, since report 2
    // with its protected name is still in the table.
    pgExec("DROP TRIGGER drepo_protege_del ON GN_DREPO");
}

TEST_F(EditTest, AnApplyTheServerRefusesKeepsTheFormOpenWithItsPrefix)
{
    pgExec(
        "CREATE OR REPLACE FUNCTION drepo_congela() RETURNS trigger AS $$ BEGIN "
        "RAISE EXCEPTION 'reporte congelado'; END $$ LANGUAGE plpgsql");
    pgExec(
        "CREATE TRIGGER drepo_congela_upd BEFORE UPDATE ON GN_DREPO FOR EACH ROW EXECUTE FUNCTION "
        "drepo_congela()");
    Editar([this](TFrmEditarDRepo* f) {
        Renombrar("No pasa");
        dialogs.ExpectMessage(mrYes, "^Está Seguro");
        // Follows the confirmation in the queue. The pattern asks for the form's prefix first and
        // the database's text after it, in one message.
        dialogs.ExpectMessage(mrOk, "^Error durante la edición de reportes dinámicos: .*reporte congelado");
        Pulsar(f->BtnAceptar());
        EXPECT_EQ(f->ModalResult(), mrNone);
        // The refused change is still pending in the dataset and the form stays open, so the user
        // can try again or cancel. The test closes it itself.
        EXPECT_EQ(f->QrDRepo()->ChangeCount(), 1);
        f->SetModalResult(mrCancel);
    });
    pgExec("DROP TRIGGER drepo_congela_upd ON GN_DREPO");
    EXPECT_EQ(LeerFila("EDITA", 1).nombre, "Primero");
}
