// The export field chooser driven headless: the lists by user type and field
// class, moving fields with the buttons and double-clicks, and the chosen
// fields, in the chosen order, reaching the Excel and the Access exporters
// (read back from the files they write); "&Cerrar" exports nothing.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include "controls/ExportFixture.h"
#include "formsvc/UGnExcex.h"
#include "platform/core/ShellApi.h"
#include "platform/office/ZipRead.h"
#include "platform/ui/Dialogs.h"
#include "support/QtPrinters.h"

using export_test::ExportTest;

namespace {

// Fixture with one table whose fields each probe a listing rule. In the expected lists the blob
// FOTO and the hidden OCULTO never appear, the ACT_ fields appear for users A and U but not for C
// or d, and the calculated DOBLE appears for Excel but not for Access.
class ExcelexTest : public ExportTest {
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        owner = new TComponent(nullptr);
        ds = new TClientDataSet(owner);
        // The component name matters: the Access test expects it as the table name in CREATE
        // TABLE.
        ds->SetName(QStringLiteral("CdsEmple"));
        const QList<std::pair<const char*, TFieldType>> defs = {
            {"COD_EMPL", ftInteger}, {"NOM_EMPL", ftString}, {"FOTO", ftBlob},
            {"OBS_EMPL", ftMemo},    {"ACT_USUA", ftString}, {"ACT_HORA", ftDateTime},
            {"ACT_ESTA", ftString},  {"CAS_CONT", ftString}, {"OCULTO", ftString}};
        for (const auto& [name, type] : defs) {
            TField* f = CreateFieldOfType(type, ds, QString::fromLatin1(name));
            if (type == ftString)
                f->SetSize(20);
            f->SetDataSet(ds);
        }
        // DOBLE is built by hand because it must be marked as calculated before it joins the
        // dataset. It stores nothing; OnCalcFields derives it, so COD_EMPL 7 gives 14.
        auto* calc = new TIntegerField(ds);
        calc->SetFieldName(QStringLiteral("DOBLE"));
        calc->SetFieldKind(fkCalculated);
        calc->SetDataSet(ds);
        ds->OnCalcFields = [](TDataSet* d) {
            d->FieldByName("DOBLE")->SetAsInteger(d->FieldByName("COD_EMPL")->AsInteger() * 2);
        };
        // The structure comes from the fields attached above, so they must all be in place before
        // this call.
        ds->CreateDataSet();
        ds->FieldByName("NOM_EMPL")->SetDisplayLabel(QStringLiteral("Nombre"));
        ds->FieldByName("OCULTO")->SetVisible(false);
        // Nine values in the order of defs; DOBLE takes none because it is calculated.
        ds->AppendRecord({7, "ANA", QByteArray("x"), "nota", "ADMIN",
                          QDateTime(QDate(2024, 1, 2), QTime(3, 4), Qt::UTC), "M", "S", "z"});
        // The null QVariant() values leave FOTO and ACT_HORA empty in this record.
        ds->AppendRecord({8, "LUIS", QVariant(), "otra", "ADMIN", QVariant(), "A", "N", "z"});
        form = TForm::Create<TFrmExcelex>(nullptr);
    }
    void TearDown() override
    {
        // The form goes before the dataset it was shown with; deleting owner then frees ds and,
        // through it, the fields.
        delete form;
        delete owner;
        ExportTest::TearDown();
    }

    TComponent* owner = nullptr;
    TClientDataSet* ds = nullptr;
    TFrmExcelex* form = nullptr;
};

QStringList Codes(TZsListCodigo* l)
{
    return l->Codigos();
}

// One form serves all the cases in turn, so each call has to refill the lists instead of adding to
// what the previous case left.
TEST_F(ExcelexTest, ListsByUserTypeAndFieldClass)
{
    struct Case {
        const char* user;
        TDestinoExport destino;
        QStringList codes;
    };
    const QList<Case> cases = {
        {"A",
         TDestinoExport::Excel,
         {"COD_EMPL", "NOM_EMPL", "OBS_EMPL", "ACT_USUA", "ACT_HORA", "ACT_ESTA", "CAS_CONT", "DOBLE"}},
        {"U",
         TDestinoExport::Excel,
         {"COD_EMPL", "NOM_EMPL", "OBS_EMPL", "ACT_USUA", "ACT_HORA", "ACT_ESTA", "CAS_CONT", "DOBLE"}},
        {"C", TDestinoExport::Excel, {"COD_EMPL", "NOM_EMPL", "OBS_EMPL", "CAS_CONT", "DOBLE"}},
        {"d", TDestinoExport::Excel, {"COD_EMPL", "NOM_EMPL", "OBS_EMPL", "CAS_CONT", "DOBLE"}},
        {"A",
         TDestinoExport::Access,
         {"COD_EMPL", "NOM_EMPL", "OBS_EMPL", "ACT_USUA", "ACT_HORA", "ACT_ESTA", "CAS_CONT"}},
        {"C", TDestinoExport::Access, {"COD_EMPL", "NOM_EMPL", "OBS_EMPL", "CAS_CONT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + (c.destino == TDestinoExport::Excel ? " excel" : " access"));
        // The answer is queued before the call because the chooser runs modally inside it. The
        // lists are then read from the form after it has closed.
        TDialogService::Instance().ExpectModalResult(mrCancel, QStringLiteral("TFrmExcelex"));
        if (c.destino == TDestinoExport::Excel)
            form->PStGn_CamposExp(ds, QString::fromLatin1(c.user));
        else
            form->AccessExport(ds, QString::fromLatin1(c.user));
        EXPECT_EQ(Codes(form->LstCdgDatos), c.codes);
        // Items hold the display label while codes hold the field name: row 1 is NOM_EMPL in each
        // case but shows "Nombre".
        EXPECT_EQ(form->LstCdgDatos->Items()->Strings(1), QStringLiteral("Nombre"));
    }
    EXPECT_TRUE(OutFiles().isEmpty());
}

TEST_F(ExcelexTest, MovingFieldsKeepsItemsAndCodesInStep)
{
    TDialogService::Instance().ExpectModal([&](TForm* f) {
        auto* x = static_cast<TFrmExcelex*>(f);
        QListWidget* avail = x->LstCdgDatos->List();
        // Rows are selected in reverse, 3 and then 0, yet the move is expected to follow list
        // order, with COD_EMPL first.
        avail->item(3)->setSelected(true);  // ACT_USUA
        avail->item(0)->setSelected(true);  // COD_EMPL
        x->BtnSeleAlgu->Button()->click();
        EXPECT_EQ(Codes(x->LstCdgSeleccion), (QStringList{"COD_EMPL", "ACT_USUA"}));
        // A double-click on the chosen list takes the selected one back.
        x->LstCdgSeleccion->List()->item(0)->setSelected(true);
        emit x->LstCdgSeleccion->List()->itemDoubleClicked(x->LstCdgSeleccion->List()->item(0));
        EXPECT_EQ(Codes(x->LstCdgSeleccion), QStringList{"ACT_USUA"});
        // A field taken back goes to the end of the available list, not to its old first place.
        EXPECT_EQ(Codes(x->LstCdgDatos).last(), QStringLiteral("COD_EMPL"));
        x->BtnSeleTodo->Button()->click();
        EXPECT_TRUE(Codes(x->LstCdgDatos).isEmpty());
        EXPECT_EQ(x->LstCdgSeleccion->Items()->Count(), 8);
        x->BtnDispTodo->Button()->click();
        EXPECT_EQ(Codes(x->LstCdgDatos).size(), 8);
        // COD_EMPL was last among the available fields, so moving everything across and back keeps
        // it last, at index 7. It has no display label of its own, so its item text is the field
        // name.
        EXPECT_EQ(x->LstCdgDatos->Items()->Strings(7), QStringLiteral("COD_EMPL"));
        x->BtnCerrar->Button()->click();
    });
    form->PStGn_CamposExp(ds, QStringLiteral("A"));
    EXPECT_EQ(form->Caption(), QStringLiteral("Ostrak - Exportar Excel"));
}

TEST_F(ExcelexTest, ChosenFieldsReachTheExcelExporterInOrder)
{
    auto& service = TDialogService::Instance();
    service.ExpectModal([](TForm* f) {
        auto* x = static_cast<TFrmExcelex*>(f);
        QListWidget* avail = x->LstCdgDatos->List();
        avail->item(1)->setSelected(true);  // NOM_EMPL
        x->BtnSeleAlgu->Button()->click();
        // With NOM_EMPL gone, COD_EMPL is still row 0. Moving it second gives the order NOM_EMPL,
        // COD_EMPL, the reverse of the dataset's.
        x->LstCdgDatos->List()->item(0)->setSelected(true);  // COD_EMPL
        x->BtnSeleAlgu->Button()->click();
        emit avail->itemDoubleClicked(avail->item(avail->count() - 1));  // nothing selected: no move
        x->BtnAceptar->Button()->click();
    });
    // The name is given without an extension, and the file is read back below as elegidos.xlsx.
    service.ExpectSaveFile(Out("elegidos"));
    form->PStGn_CamposExp(ds, QStringLiteral("C"), 2, QStringLiteral("$"));

    office_test::XlsxReader xr(Out("elegidos.xlsx"));
    ASSERT_TRUE(xr.ok());
    EXPECT_EQ(xr.cell(0, "A1")->value, QStringLiteral("Nombre"));
    EXPECT_EQ(xr.cell(0, "B1")->value, QStringLiteral("COD_EMPL"));
    // Row 1 holds the headings, so row 3 is the second record, LUIS with code 8.
    EXPECT_EQ(xr.cell(0, "A3")->value, QStringLiteral("LUIS"));
    EXPECT_EQ(xr.cell(0, "B3")->value, QStringLiteral("8"));
    // An empty third column also confirms that the double-click without a selection added no
    // field.
    EXPECT_FALSE(xr.cell(0, "C1").has_value());
    // The chooser's exporter opens the workbook afterwards.
    ASSERT_EQ(ShellLog().size(), 1);
    EXPECT_TRUE(ShellLog()[0].Call.contains(Out("elegidos.xlsx")));
}

TEST_F(ExcelexTest, ChosenFieldsReachTheAccessExporter)
{
    auto& service = TDialogService::Instance();
    service.ExpectModal([](TForm* f) {
        auto* x = static_cast<TFrmExcelex*>(f);
        x->BtnSeleTodo->Button()->click();
        x->BtnAceptar->Button()->click();
    });
    service.ExpectSaveFile(Out("emple.accdb"));
    form->AccessExport(ds, QStringLiteral("C"));
    EXPECT_EQ(form->Caption(), QStringLiteral("Ostrak - Exportar MS Access"));
    // Column types follow the field classes: the string size of 20 set in SetUp becomes VARCHAR
    // (20), and the memo becomes MEMO.
    EXPECT_EQ(
        form->KAccessExport1->CreateTableSQL(),
        QStringLiteral("CREATE TABLE CdsEmple (COD_EMPL INTEGER,NOM_EMPL VARCHAR (20),OBS_EMPL MEMO,CAS_CONT "
                       "VARCHAR (20))"));
    // A unique connection name keeps this read-back apart from any other connection open in the
    // process.
    const QString name = QUuid::createUuid().toString();
    {
        // The inner block destroys db and q before removeDatabase, which Qt requires: a connection
        // still in use there triggers a warning and leaves its queries unusable.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(Out("emple.accdb"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // In SQL, joining with || gives NULL if any part is NULL, so a single lost value would
        // blank its whole row and fail the comparison.
        ASSERT_TRUE(
            q.exec("SELECT COD_EMPL || ':' || NOM_EMPL || ':' || OBS_EMPL || ':' || CAS_CONT FROM CdsEmple "
                   "ORDER BY COD_EMPL"));
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString();
        EXPECT_EQ(rows, (QStringList{"7:ANA:nota:S", "8:LUIS:otra:N"}));
    }
    QSqlDatabase::removeDatabase(name);
}

}  // namespace
