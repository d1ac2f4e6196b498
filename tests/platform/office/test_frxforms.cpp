// The report engine's preview and designer forms, driven through the dialog
// service: what the preview shows and offers, export from it, and designer
// changes that survive saving and loading (or are undone on cancel).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

#include "platform/db/DBClient.h"
#include "platform/office/frxClass.h"
#include "platform/office/frxDesign.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "support/QtPrinters.h"
#include "ZipRead.h"

namespace {

// Builds a small live report for the form tests: a 60-row dataset, one page, a master band and a
// memo that prints NOM_EMPL. Each test queues a handler with ExpectModal and then calls ShowReport
// or DesignReport. The handler plays the user while the form is open, and its modal result ends
// the dialog.
class FormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        data = std::make_unique<TClientDataSet>();
        data->FieldDefs().Add("NOM_EMPL", ftString, 40);
        data->CreateDataSet();
        // Sixty rows at a band height of 40 need 2400 units, more than two A4 pages of about 1122
        // units each, so the preview has pages to move between. The cursor is not sent back to the
        // first row here, yet the tests expect printing to begin at Empleado 1.
        for (int i = 1; i <= 60; ++i)
            data->AppendRecord({QStringLiteral("Empleado %1").arg(i)});
        // The memo's expression finds the dataset by this user name, so the two spellings must
        // agree.
        dataset.SetUserName(QStringLiteral("QryDatos"));
        dataset.SetDataSet(data.get());
        report.DataSets().Add(&dataset);
        auto* page = new TfrxReportPage(&report);
        page->SetName(QStringLiteral("Page1"));
        auto* band = new TfrxMasterData(page);
        band->SetName(QStringLiteral("MasterData1"));
        band->SetBounds(0, 0, 700, 40);
        band->SetDataSet(&dataset);
        memo = new TfrxMemoView(band);
        memo->SetName(QStringLiteral("Memo1"));
        memo->SetBounds(0, 0, 400, 36);
        memo->SetText(QStringLiteral("[QryDatos.\"NOM_EMPL\"]"));
    }

    // Serialises the current design. Comparing two results byte for byte tells whether a design
    // changed, and the bytes can be loaded into a second report.
    QByteArray Saved() const
    {
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        report.SaveToStream(&b);
        return b.data();
    }

    TDialogService& dialogs = TDialogService::Instance();
    QTemporaryDir dir;
    // The dataset wrapper gets a raw pointer to this data, and the report a raw pointer to the
    // wrapper. Members are destroyed in reverse order, so the report goes first and the data last;
    // keep this declaration order.
    std::unique_ptr<TClientDataSet> data;
    TfrxDBDataset dataset;
    TfrxReport report;
    TfrxMemoView* memo = nullptr;
};

TEST_F(FormsTest, ThePreviewShowsThePagesAndTheButtonsLeftByTheHandler)
{
    Application->SetTitle(QStringLiteral("Ostrak Nómina"));
    // The handler runs once the preview form exists but before its buttons are examined, so what
    // it sets on the form and in the options must show up in the modal step below.
    report.OnPreview = [this](TComponent* sender) {
        auto* r = static_cast<TfrxReport*>(sender);
        ASSERT_NE(r->PreviewForm(), nullptr);
        r->PreviewForm()->SetBorderIcons({TBorderIcon::biSystemMenu});
        r->PreviewForm()->SetCaption(Application->Title());
        r->PreviewOptions().Buttons.Exclude(TfrxPreviewButton::pbEdit);
    };
    int shownPages = 0;
    QImage firstPage, secondPage;
    // The expectation has to be queued before ShowReport, which does not return until the form is
    // closed. The last argument is a pattern the caption must match, so it also proves that the
    // handler's SetCaption took effect.
    dialogs.ExpectModal(
        [&](TForm* form) {
            auto* preview = dynamic_cast<TfrxPreviewForm*>(form);
            ASSERT_NE(preview, nullptr);
            shownPages = preview->PageCount();
            EXPECT_EQ(preview->Button(TfrxPreviewButton::pbEdit), nullptr);
            ASSERT_NE(preview->Button(TfrxPreviewButton::pbNavigator), nullptr);
            EXPECT_FALSE(preview->Widget()->windowFlags() & Qt::WindowMinimizeButtonHint);
            // The image is taken before Next because the same page widget paints whichever page is
            // current.
            firstPage = preview->PageWidget()->grab().toImage();
            preview->Next();
            EXPECT_EQ(preview->PageIndex(), 1);
            secondPage = preview->PageWidget()->grab().toImage();
            // Next on the last page must stay there instead of running past the end or wrapping to
            // the first.
            preview->Last();
            preview->Next();
            EXPECT_EQ(preview->PageIndex(), shownPages - 1);
            form->SetModalResult(mrCancel);
        },
        QStringLiteral("TfrxPreviewForm"), QStringLiteral("^Ostrak Nómina$"));
    report.ShowReport();
    EXPECT_GT(shownPages, 1);
    EXPECT_EQ(shownPages, report.PreparedPages().size());
    // The form lives as long as the modal call, and the report must not keep a pointer to it
    // afterwards.
    EXPECT_EQ(report.PreviewForm(), nullptr);
    // The two pages hold different rows, so they paint differently.
    ASSERT_FALSE(firstPage.isNull());
    EXPECT_NE(firstPage, secondPage);
}

TEST_F(FormsTest, ThePreviewExportsToTheFileChosen)
{
    const QString target = dir.filePath(QStringLiteral("desde_vista.docx"));
    dialogs.ExpectModal(
        [&](TForm* form) {
            auto* preview = dynamic_cast<TfrxPreviewForm*>(form);
            // The answer to the save dialog is queued before the click, since the click itself
            // opens that dialog.
            dialogs.ExpectSaveFile(target);
            preview->Button(TfrxPreviewButton::pbExport)->click();
            form->SetModalResult(mrCancel);
        },
        QStringLiteral("TfrxPreviewForm"));
    report.ShowReport();
    const QByteArray xml = office_test::ReadZip(target).value("word/document.xml");
    // Row 60 is on the last page, so finding it shows that the export covers the whole report and
    // not just the page on view.
    EXPECT_TRUE(xml.contains("Empleado 60"));
}

TEST_F(FormsTest, ADesignerChangeSurvivesSaveAndLoad)
{
    dialogs.ExpectModal(
        [](TForm* form) {
            auto* designer = dynamic_cast<TfrxDesignerForm*>(form);
            ASSERT_NE(designer, nullptr);
            EXPECT_TRUE(designer->Report()->IsDesigning());
            // The wildcard with the recursive flag flattens the tree, parents before children, so
            // the list below checks both the objects and their order.
            const auto items = designer->ObjectTree()->findItems(QStringLiteral("*"),
                                                                 Qt::MatchWildcard | Qt::MatchRecursive);
            QStringList names;
            for (auto* i : items)
                names << i->text(0) + QLatin1Char(':') + i->text(1);
            EXPECT_EQ(names, (QStringList{"Page1:TfrxReportPage", "MasterData1:TfrxMasterData",
                                          "Memo1:TfrxMemoView"}));
            ASSERT_TRUE(designer->SelectObject(QStringLiteral("Memo1")));
            EXPECT_EQ(designer->TextEdit()->toPlainText(), "[QryDatos.\"NOM_EMPL\"]");
            designer->TextEdit()->setPlainText(QStringLiteral("Nombre: [QryDatos.\"NOM_EMPL\"]"));
            designer->LeftEdit()->setValue(25);
            designer->FontSizeEdit()->setValue(12);
            designer->BoldCheck()->setChecked(true);
            designer->HAlignCombo()->setCurrentIndex(2);  // centred
            // The edits reach the selected object through Apply, so it is called before the
            // selection moves to the band.
            designer->Apply();
            ASSERT_TRUE(designer->SelectObject(QStringLiteral("MasterData1")));
            // A band has no text of its own, so the text editor is disabled while one is selected.
            EXPECT_FALSE(designer->TextEdit()->isEnabled());
            designer->StretchedCheck()->setChecked(true);
            designer->HeightEdit()->setValue(50);
            designer->Apply();
            form->SetModalResult(mrOk);
        },
        QStringLiteral("TfrxDesignerForm"));
    EXPECT_TRUE(report.DesignReport());
    EXPECT_FALSE(report.IsDesigning());

    TfrxReport copy;
    // The stream holds the dataset's name and not its rows. The copy needs the same dataset
    // registered before it can prepare.
    copy.DataSets().Add(&dataset);
    QBuffer b;
    b.setData(Saved());
    b.open(QIODevice::ReadOnly);
    copy.LoadFromStream(&b);
    auto* m = qobject_cast<TfrxMemoView*>(copy.FindObject(QStringLiteral("Memo1")));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Text(), "Nombre: [QryDatos.\"NOM_EMPL\"]");
    EXPECT_EQ(m->Left(), 25);
    EXPECT_EQ(m->FontSize(), 12);
    EXPECT_EQ(m->FontStyle(), fsBold);
    EXPECT_EQ(m->HAlign(), TfrxHAlign::haCenter);
    auto* band = qobject_cast<TfrxMasterData*>(copy.FindObject(QStringLiteral("MasterData1")));
    EXPECT_TRUE(band->Stretched());
    EXPECT_EQ(band->Height(), 50);
    // Preparing the copy shows that the loaded design works as well as reads back: the literal
    // prefix stays and the bracketed part becomes the first row's name.
    ASSERT_TRUE(copy.PrepareReport());
    EXPECT_EQ(copy.PreparedPages()[0].Objects[0].Text, "Nombre: Empleado 1");
}

TEST_F(FormsTest, CancellingTheDesignerPutsTheDesignBack)
{
    const QByteArray before = Saved();
    dialogs.ExpectModal(
        [](TForm* form) {
            auto* designer = dynamic_cast<TfrxDesignerForm*>(form);
            designer->SelectObject(QStringLiteral("Memo1"));
            designer->TextEdit()->setPlainText(QStringLiteral("descartado"));
            designer->Apply();
            // Apply changes the live object while the designer is still open. This check matters
            // because the comparison after cancelling would also pass if the edit had never
            // happened.
            EXPECT_EQ(qobject_cast<TfrxMemoView*>(designer->Selected())->Text(), "descartado");
            form->SetModalResult(mrCancel);
        },
        QStringLiteral("TfrxDesignerForm"));
    EXPECT_FALSE(report.DesignReport());
    EXPECT_EQ(Saved(), before);
}

TEST_F(FormsTest, TheEditButtonDesignsAndPreparesAgain)
{
    QStringList firstTexts;
    dialogs.ExpectModal(
        [&](TForm* form) {
            auto* preview = dynamic_cast<TfrxPreviewForm*>(form);
            // The designer opens on top of the preview, so its handler is queued from inside the
            // preview's own handler, before the edit button is clicked.
            dialogs.ExpectModal(
                [](TForm* f) {
                    auto* designer = dynamic_cast<TfrxDesignerForm*>(f);
                    designer->SelectObject(QStringLiteral("Memo1"));
                    designer->TextEdit()->setPlainText(QStringLiteral("* [QryDatos.\"NOM_EMPL\"]"));
                    designer->Apply();
                    f->SetModalResult(mrOk);
                },
                QStringLiteral("TfrxDesignerForm"));
            // No OnPreview handler is set in this test, so the edit button is present by default.
            ASSERT_NE(preview->Button(TfrxPreviewButton::pbEdit), nullptr);
            preview->Button(TfrxPreviewButton::pbEdit)->click();
            // The click returns after the designer has closed with mrOk. The pages read here must
            // already be the newly prepared ones, with the asterisk outside the brackets printed
            // as plain text.
            firstTexts = preview->Report()->PreparedPages()[0].Texts();
            form->SetModalResult(mrCancel);
        },
        QStringLiteral("TfrxPreviewForm"));
    report.ShowReport();
    ASSERT_FALSE(firstTexts.isEmpty());
    EXPECT_EQ(firstTexts.first(), "* Empleado 1");
}

}  // namespace
