// The date and time buttons, the calendar popup and the code combo box,
// driven headless through the dialog service.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QDate>
#include <QPushButton>

#include <memory>

#include "controls/UDateInfo.h"
#include "controls/ZsCmCod.h"
#include "controls/ZsFecha.h"
#include "controls/ZsHora.h"
#include "platform/core/SysUtils.h"
#include "platform/db/DBClient.h"
#include "platform/db/DataSource.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "support/QtPrinters.h"

namespace {

// Gives access to the one dialog service of the process. A test queues what should happen to a
// modal form first and triggers the form afterwards: the click runs the popup to its end before it
// returns, so an expectation queued after the click would come too late.
TDialogService& Dialogs()
{
    return TDialogService::Instance();
}

// Queues the popup: checks the date it opened on (when given), picks a date
// and accepts, or closes with "X" when pick is null.
void ExpectPopup(QDate pick, QDate opensOn = QDate())
{
    // Both dates are captured by value because this script runs later, inside the button's Click,
    // when ExpectPopup has already returned and its parameters no longer exist.
    Dialogs().ExpectModal(
        [pick, opensOn](TForm* form) {
            // ASSERT_NE returns from this lambda, not from the test. A form of another type is
            // reported as a failure and the null pointer is not used in the steps below.
            auto* popup = dynamic_cast<TOstrakDate*>(form);
            ASSERT_NE(popup, nullptr);
            // While the popup is open, the global OstrakDate has to point to that same form. The
            // first test below checks the other half of the rule, that it is null again once the
            // click is over.
            EXPECT_EQ(OstrakDate, popup);
            // A default QDate is invalid, so a caller that leaves out opensOn skips the check on
            // the starting date.
            if (opensOn.isValid()) {
                EXPECT_EQ(popup->MnthClndrOstrak()->selectedDate(), opensOn);
            }
            if (pick.isValid()) {
                popup->MnthClndrOstrak()->setSelectedDate(pick);
                popup->BtnAceptar()->click();
            } else {
                popup->SpeedButton1()->click();
            }
        },
        QStringLiteral("TOstrakDate"), QStringLiteral("Ostrak Calendario"));
}

// The format settings belong to the whole process, and some tests here change the short date
// format. Resetting them before and after a test keeps one test's format from deciding how the
// next one reads and writes dates.
class DateButton : public ::testing::Test {
protected:
    void SetUp() override { ResetFormatSettings(); }
    void TearDown() override { ResetFormatSettings(); }

    TComponent owner;
};

// The button starts without a date in its text, so the calendar is expected on today. Accepting 15
// March 2024 gives "15/03/2024", day first, under the default format.
TEST_F(DateButton, WithoutSourceOpensOnTodayAndKeepsTheChosenDate)
{
    TZsFecha button(&owner);
    EXPECT_EQ(button.Width(), 28);
    EXPECT_EQ(button.Height(), 28);
    ExpectPopup(QDate(2024, 3, 15), QDate::currentDate());
    button.Click();
    EXPECT_EQ(button.Fecha(), QStringLiteral("15/03/2024"));
    EXPECT_EQ(OstrakDate, nullptr);
}

// Closing without a choice sets the text to "Unknown", and OnClick still fires once. A handler
// therefore can't take the event as proof that a date was picked; it has to look at Fecha.
TEST_F(DateButton, ClosingWithXLeavesUnknownAndStillFiresOnClick)
{
    TZsFecha button(&owner);
    int clicks = 0;
    button.OnClick = [&](TComponent*) { ++clicks; };
    ExpectPopup(QDate());
    button.Click();
    EXPECT_EQ(button.Fecha(), QStringLiteral("Unknown"));
    EXPECT_EQ(clicks, 1);
}

// The text is read day first, so "01/02/2020" opens on 1 February and not on 2 January. Text that
// is no date makes the popup fall back to today instead of raising an error.
TEST_F(DateButton, OpensOnTheDateOfItsTextAndTodayForUnknownOrNonsense)
{
    struct Case {
        QString fecha;
        QDate opensOn;
    };
    const Case cases[] = {
        {QStringLiteral("01/02/2020"), QDate(2020, 2, 1)},
        {QStringLiteral("Unknown"), QDate::currentDate()},
        {QStringLiteral("no es fecha"), QDate::currentDate()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fecha.toStdString());
        // A new button per round, because an accepted date stays in the button's text and would
        // otherwise be the starting text of the next case.
        TZsFecha button(&owner);
        button.SetFecha(c.fecha);
        ExpectPopup(QDate(2021, 12, 31), c.opensOn);
        button.Click();
        EXPECT_EQ(button.Fecha(), QStringLiteral("31/12/2021"));
    }
}

// The length given to GetDate cuts the text handed back to the caller and not the date the popup
// holds: "09/08/2022" cut to 5 characters is "09/08", while GetDateOstrak still gives all ten.
TEST_F(DateButton, PopupAcceptsOnDoubleClickAndCutsToTheMaximumLength)
{
    Dialogs().ExpectModal([](TForm* form) {
        auto* popup = dynamic_cast<TOstrakDate*>(form);
        ASSERT_NE(popup, nullptr);
        popup->MnthClndrOstrak()->setSelectedDate(QDate(2022, 8, 9));
        // Setting the selected date doesn't raise activated, so the signal is emitted by hand. It
        // is what ends the modal run here, as no button of the popup is clicked.
        emit popup->MnthClndrOstrak()->activated(QDate(2022, 8, 9));  // the calendar's double click
    });
    std::unique_ptr<TOstrakDate> popup(TForm::Create<TOstrakDate>(&owner));
    // The starting text differs from the expected result, so the comparison below also shows that
    // GetDate replaced it.
    QString texto = QStringLiteral("01/01/2000");
    popup->GetDate(texto, 5);
    EXPECT_EQ(texto, QStringLiteral("09/08"));
    EXPECT_EQ(popup->GetDateOstrak(), QStringLiteral("09/08/2022"));
}

// A format of blanks counts as no format. The click writes the default back into the process-wide
// setting as well as using it for its own text, so 4 July 2023 comes out as "04/07/2023" and later
// code sees the new format too.
TEST_F(DateButton, BlankShortDateFormatBecomesDayMonthYear)
{
    FormatSettings.ShortDateFormat = QStringLiteral("  ");
    TZsFecha button(&owner);
    ExpectPopup(QDate(2023, 7, 4));
    button.Click();
    EXPECT_EQ(FormatSettings.ShortDateFormat, QStringLiteral("dd/MM/yyyy"));
    EXPECT_EQ(button.Fecha(), QStringLiteral("04/07/2023"));
}

// One format serves both directions: "2019/05/06" is read as 6 May to place the calendar, and 7
// May is written back as "2019/05/07". The lower-case mm stands for the month here, not for
// minutes.
TEST_F(DateButton, PopupFollowsTheProcessShortDateFormat)
{
    FormatSettings.ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    TZsFecha button(&owner);
    button.SetFecha(QStringLiteral("2019/05/06"));
    ExpectPopup(QDate(2019, 5, 7), QDate(2019, 5, 6));
    button.Click();
    EXPECT_EQ(button.Fecha(), QStringLiteral("2019/05/07"));
}

// A dataset with the alert-date field of the notes form.
class BoundDateButton : public DateButton {
protected:
    // The button reaches its field in steps, from the data source to the dataset and then by field
    // name. The single record has a null date, so the popup has no stored date to open on, and a
    // test can tell by IsNull that nothing was written.
    void SetUp() override
    {
        DateButton::SetUp();
        ds = std::make_unique<TClientDataSet>();
        ds->FieldDefs().Add(QStringLiteral("FEC_ALER"), ftDate);
        ds->FieldDefs().Add(QStringLiteral("NOMBRE"), ftString, 20);
        ds->CreateDataSet();
        ds->AppendRecord({QVariant(), QStringLiteral("uno")});
        source = std::make_unique<TDataSource>();
        source->SetDataSet(ds.get());
        button = std::make_unique<TZsFecha>(&owner);
        button->SetDataSource(source.get());
        button->DarCampo(QStringLiteral("FEC_ALER"));
    }
    void TearDown() override
    {
        // Freed in reverse order of creation, so the button goes before the source it refers to,
        // and the source before its dataset. The base class resets the formats last.
        button.reset();
        source.reset();
        ds.reset();
        DateButton::TearDown();
    }

    std::unique_ptr<TClientDataSet> ds;
    std::unique_ptr<TDataSource> source;
    std::unique_ptr<TZsFecha> button;
};

// The chosen date reaches the field when the source has auto-edit on or when the record is already
// in edit or insert. In the one remaining case, browsing without auto-edit, the button still shows
// the date but the dataset isn't touched.
TEST_F(BoundDateButton, WritesOnlyWhenAutoEditOrTheRecordIsOpenForChange)
{
    enum class Start { Browse, Edit, Insert };
    struct Case {
        const char* name;
        bool autoEdit;
        Start start;
        bool written;
    };
    const Case cases[] = {
        {"auto-edit, browsing", true, Start::Browse, true},
        {"auto-edit, editing", true, Start::Edit, true},
        {"auto-edit, inserting", true, Start::Insert, true},
        {"no auto-edit, browsing", false, Start::Browse, false},
        // The user opened the record himself: the chosen date goes in.
        {"no auto-edit, editing", false, Start::Edit, true},
        {"no auto-edit, inserting", false, Start::Insert, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A written date is left unposted, so the dataset can still be in edit or insert from the
        // round before. Cancel drops that change and returns to browsing, which makes the field
        // null again for this case.
        if (ds->State() != dsBrowse)
            ds->Cancel();
        source->SetAutoEdit(c.autoEdit);
        if (c.start == Start::Edit)
            ds->Edit();
        else if (c.start == Start::Insert)
            ds->Insert();
        // From the second round on, the button's text already holds 29/02/2024, yet the popup must
        // open on today. With an open dataset the null field decides the starting date, and the
        // text isn't used.
        ExpectPopup(QDate(2024, 2, 29), QDate::currentDate());
        button->Click();
        EXPECT_EQ(button->Fecha(), QStringLiteral("29/02/2024"));
        TField* f = ds->FieldByName(QStringLiteral("FEC_ALER"));
        if (c.written) {
            // Writing leaves the dataset in edit or insert. Posting or cancelling the record stays
            // with the code around the button.
            EXPECT_NE(ds->State(), dsBrowse);
            EXPECT_EQ(f->Text(), QStringLiteral("29/02/2024"));
        } else {
            EXPECT_EQ(ds->State(), dsBrowse);
            EXPECT_TRUE(f->IsNull());
        }
    }
    ds->Cancel();
}

// The popup opens on the stored 10/10/2010. Closing it sets the button's text to "Unknown", but
// the field keeps its date and the dataset isn't put into edit, so the text and the record may
// differ after a cancel.
TEST_F(BoundDateButton, OpensOnTheFieldsDateAndCancelWritesNothing)
{
    ds->Edit();
    ds->FieldByName(QStringLiteral("FEC_ALER"))->SetText(QStringLiteral("10/10/2010"));
    ds->Post();
    ExpectPopup(QDate(), QDate(2010, 10, 10));
    button->Click();
    EXPECT_EQ(button->Fecha(), QStringLiteral("Unknown"));
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("FEC_ALER"))->Text(), QStringLiteral("10/10/2010"));
}

// With the dataset closed there is no field value to read, so the starting date comes from the
// button's text. The chosen date goes back to that text, and the click must not reopen the
// dataset.
TEST_F(BoundDateButton, ClosedDatasetFallsBackToTheText)
{
    ds->Close();
    button->SetFecha(QStringLiteral("03/03/2003"));
    ExpectPopup(QDate(2004, 4, 4), QDate(2003, 3, 3));
    button->Click();
    EXPECT_EQ(button->Fecha(), QStringLiteral("04/04/2004"));
    EXPECT_EQ(ds->State(), dsInactive);
}

// The source is freed while the button still refers to it. The reference has to become null, and
// the button then behaves as an unbound one.
TEST_F(BoundDateButton, FreedSourceIsDropped)
{
    source.reset();
    EXPECT_EQ(button->DataSource(), nullptr);
    ExpectPopup(QDate(2001, 1, 1));
    button->Click();
    EXPECT_EQ(button->Fecha(), QStringLiteral("01/01/2001"));
}

// Here the field name is set before the source, the reverse of the order in the date button's
// fixture. Field is null again once the source is gone, so code that uses it has to check it.
TEST(TimeButton, BindsItsFieldAndDropsAFreedSource)
{
    TComponent owner;
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("HOR_ALER"), ftTime);
    ds.CreateDataSet();
    auto source = std::make_unique<TDataSource>();
    source->SetDataSet(&ds);
    TZsHora hora(&owner);
    EXPECT_EQ(hora.Width(), 28);
    hora.DarCampo(QStringLiteral("HOR_ALER"));
    hora.SetDataSource(source.get());
    EXPECT_EQ(hora.LeerCampo(), QStringLiteral("HOR_ALER"));
    ASSERT_NE(hora.Field(), nullptr);
    EXPECT_EQ(hora.Field()->FieldName(), QStringLiteral("HOR_ALER"));
    int clicks = 0;
    hora.OnClick = [&](TComponent*) { ++clicks; };
    hora.Click();
    EXPECT_EQ(clicks, 1);
    source.reset();
    EXPECT_EQ(hora.DataSource(), nullptr);
    EXPECT_EQ(hora.Field(), nullptr);
}

// Three items share two codes, so the item at index 2 has none and gives an empty code, as does
// index -1 with nothing chosen. SetCodigos copies the list: clearing the caller's list leaves two
// codes in the combo.
TEST(CodeCombo, CodesRunParallelToItemsAndAreCopied)
{
    TComponent owner;
    TZsCmbCodigo combo(&owner);
    combo.SetItems(
        {QStringLiteral("Empresa uno"), QStringLiteral("Empresa dos"), QStringLiteral("Sin código")});
    TStringList codigos;
    codigos.Add(QStringLiteral("01"));
    codigos.Add(QStringLiteral("02"));
    combo.SetCodigos(codigos);
    codigos.Clear();
    EXPECT_EQ(combo.Codigos()->Count(), 2);
    EXPECT_EQ(combo.ItemIndex(), -1);
    EXPECT_EQ(combo.CodigoActual(), QString());

    QStringList vistos;
    combo.OnChange = [&](TComponent*) { vistos << combo.CodigoActual(); };
    // Elegir raises OnChange, while SetItemIndex further down changes the selection without it.
    // That is why vistos still holds two entries at the end.
    combo.Elegir(1);
    combo.Elegir(2);
    EXPECT_EQ(vistos, QStringList({QStringLiteral("02"), QString()}));
    combo.SetItemIndex(0);
    EXPECT_EQ(combo.CodigoActual(), QStringLiteral("01"));
    EXPECT_EQ(vistos.size(), 2);
}

}  // namespace
