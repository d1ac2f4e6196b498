/*
 * Exercises the dialog service that answers dialogs from a queue instead of a user. A test queues
 * an answer with an Expect call and then runs the dialog code, which takes the front answer,
 * returns its result and leaves a request in Shown for inspection. A dialog that finds no answer,
 * or an unsuitable one, raises EUnexpectedDialog. CheckAndReset returns the refusals and the
 * unused answers as texts and empties the queue. The service is one shared instance, so the
 * fixture resets it before each test. The closing test covers the conversion of filter strings and
 * needs no service.
 */
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <QDir>
#include <QTemporaryDir>

#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "support/QtPrinters.h"

namespace {

// Gives each test an empty queue and a known application title. The title matters because custom
// message dialogs and ShowMessage use it as their caption.
class DialogServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application->SetTitle(QStringLiteral("Ostrak Tests"));
        // The service outlives a single test, so leftovers from an earlier one are dropped here.
        // The returned problems are ignored on purpose: they do not belong to the test about to
        // run.
        service.CheckAndReset();
    }
    void TearDown() override { Application->SetTitle(QString()); }

    TDialogService& service = TDialogService::Instance();
};

TEST_F(DialogServiceTest, MessageDlgTakesTheQueuedAnswerAndRecordsWhatWasShown)
{
    // The second argument is a pattern, not the full text: the leading ^ anchors it, so the longer
    // question asked below still matches.
    service.ExpectMessage(mrNo, QStringLiteral("^¿Desea borrar"));
    const int result = MessageDlg(QStringLiteral("¿Desea borrar el registro?"), mtConfirmation, mbYesNo, 0);
    EXPECT_EQ(result, mrNo);
    // An assert, not an expect, because first() on an empty list is invalid.
    ASSERT_EQ(service.Shown().size(), 1);
    const TDialogRequest& shown = service.Shown().first();
    EXPECT_EQ(shown.Kind, TDialogKind::Message);
    EXPECT_EQ(shown.Caption, QStringLiteral("Confirm"));
    EXPECT_EQ(shown.Text, QStringLiteral("¿Desea borrar el registro?"));
    EXPECT_EQ(shown.DlgType, mtConfirmation);
    EXPECT_EQ(shown.Buttons, (QStringList{"Yes", "No"}));
    // No default was passed, so the first button shown becomes the default.
    EXPECT_EQ(shown.DefaultButton, QStringLiteral("Yes"));
    EXPECT_EQ(shown.Result, mrNo);
}

TEST_F(DialogServiceTest, MessageDlgCaptionsButtonsAndDefaults)
{
    // Besides the standard captions, the rows cover two fallbacks: mtCustom has no caption of its
    // own and takes the application title, and an empty button set still offers OK. The expected
    // default is the first button in each row, while the answer is often another one, so a dialog
    // that merely returned its default would fail.
    struct Case {
        TMsgDlgType type;
        TMsgDlgButtons buttons;
        const char* caption;
        QStringList shownButtons;
        const char* defaultButton;
        int answer;
    } cases[] = {
        {mtWarning, mbOKCancel, "Warning", {"OK", "Cancel"}, "OK", mrCancel},
        {mtError, mbOK, "Error", {"OK"}, "OK", mrOk},
        {mtInformation, mbAbortRetryIgnore, "Information", {"Abort", "Retry", "Ignore"}, "Abort", mrRetry},
        {mtConfirmation, mbYesNoCancel, "Confirm", {"Yes", "No", "Cancel"}, "Yes", mrCancel},
        {mtCustom, {mbNo, mbAll}, "Ostrak Tests", {"No", "All"}, "No", mrAll},
        {mtWarning, {}, "Warning", {"OK"}, "OK", mrOk},
    };
    for (const Case& c : cases) {
        service.ExpectMessage(c.answer);
        EXPECT_EQ(MessageDlg(QStringLiteral("x"), c.type, c.buttons, 0), c.answer) << c.caption;
        // Copied rather than referenced, so the record does not depend on the list, which grows
        // with the next dialog.
        const TDialogRequest shown = service.Shown().last();
        EXPECT_EQ(shown.Caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(shown.Buttons, c.shownButtons) << c.caption;
        EXPECT_EQ(shown.DefaultButton, QString::fromUtf8(c.defaultButton)) << c.caption;
    }
    // An explicit default button wins.
    service.ExpectMessage(mrNo);
    // Without the last argument the default would be Yes, the first button.
    MessageDlg(QStringLiteral("x"), mtConfirmation, mbYesNo, 0, mbNo);
    EXPECT_EQ(service.Shown().last().DefaultButton, QStringLiteral("No"));
    // An empty result shows that the queued answers were used up and no dialog was refused.
    EXPECT_TRUE(service.CheckAndReset().isEmpty());
}

TEST_F(DialogServiceTest, MessageBoxFlagsGiveButtonsIconAndDefault)
{
    // One flags value combines a button set, an icon and a default position. MB_YESNO with
    // MB_DEFBUTTON2 makes the second button, No, the default; with no default flag the first
    // button is taken, and with no icon flag the type is mtCustom.
    struct Case {
        int flags;
        QStringList buttons;
        TMsgDlgType icon;
        const char* defaultButton;
        int answer;
    } cases[] = {
        {MB_OK, {"OK"}, mtCustom, "OK", IDOK},
        {MB_OKCANCEL | MB_ICONQUESTION, {"OK", "Cancel"}, mtConfirmation, "OK", IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {"Yes", "No"}, mtConfirmation, "No", IDYES},
        {MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON3,
         {"Yes", "No", "Cancel"},
         mtWarning,
         "Cancel",
         IDNO},
        {MB_ABORTRETRYIGNORE | MB_ICONSTOP, {"Abort", "Retry", "Ignore"}, mtError, "Abort", IDIGNORE},
        {MB_RETRYCANCEL | MB_ICONINFORMATION, {"Retry", "Cancel"}, mtInformation, "Retry", IDRETRY},
        {MB_CANCELTRYCONTINUE, {"Cancel", "Try Again", "Continue"}, mtCustom, "Cancel", IDCONTINUE},
    };
    for (const Case& c : cases) {
        // Only the caption is constrained here, and the anchors at both ends demand exactly this
        // title.
        service.ExpectMessage(c.answer, QString(), QStringLiteral("^Nómina$"));
        EXPECT_EQ(Application->MessageBox(QStringLiteral("texto"), QStringLiteral("Nómina"), c.flags),
                  c.answer);
        const TDialogRequest shown = service.Shown().last();
        EXPECT_EQ(shown.Buttons, c.buttons) << c.flags;
        EXPECT_EQ(shown.DlgType, c.icon) << c.flags;
        EXPECT_EQ(shown.DefaultButton, QString::fromUtf8(c.defaultButton)) << c.flags;
    }
    service.ExpectMessage(IDOK);
    // An empty title is replaced by "Error", whatever the text says.
    Application->MessageBox(QStringLiteral("sin título"), QString());
    EXPECT_EQ(service.Shown().last().Caption, QStringLiteral("Error"));
}

TEST_F(DialogServiceTest, ShowMessageIsTitledWithTheApplicationTitle)
{
    service.ExpectMessage();
    ShowMessage(QStringLiteral("Proceso terminado"));
    const TDialogRequest shown = service.Shown().last();
    EXPECT_EQ(shown.Caption, QStringLiteral("Ostrak Tests"));
    EXPECT_EQ(shown.Text, QStringLiteral("Proceso terminado"));
    EXPECT_EQ(shown.Buttons, QStringList{"OK"});
}

TEST_F(DialogServiceTest, AnswersAreTakenInOrder)
{
    // The two patterns make the order visible: were the answers taken in reverse, the first dialog
    // would meet the pattern "segundo" and be refused.
    service.ExpectMessage(mrYes, QStringLiteral("primero"));
    service.ExpectMessage(mrNo, QStringLiteral("segundo"));
    EXPECT_EQ(MessageDlg(QStringLiteral("primero"), mtConfirmation, mbYesNo, 0), mrYes);
    EXPECT_EQ(MessageDlg(QStringLiteral("segundo"), mtConfirmation, mbYesNo, 0), mrNo);
    EXPECT_EQ(service.PendingCount(), 0);
}

TEST_F(DialogServiceTest, UnexpectedDialogRaisesNamingItsTextAndIsReported)
{
    try {
        MessageDlg(QStringLiteral("El empleado no existe"), mtError, mbOK, 0);
        // FAIL records the failure and returns from the test without throwing, so the handler
        // below cannot swallow it.
        FAIL() << "an unexpected dialog must not pass";
    } catch (const EUnexpectedDialog& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("\"El empleado no existe\""))) << e.what();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("no answer was queued"))) << e.what();
    }
    // The refusal is also kept in the service, so code that catches the exception cannot hide the
    // unexpected dialog.
    const QStringList problems = service.CheckAndReset();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems.first().contains(QStringLiteral("El empleado no existe")));
}

TEST_F(DialogServiceTest, MismatchedAnswersAreRefusedAndStayQueued)
{
    // Each row queues one answer that does not suit the OK-only message shown below. The queue
    // step is a function because the answer must be queued inside the loop, after the previous row
    // has been reset.
    struct Case {
        const char* what;
        std::function<void()> queue;
        const char* problem;
    } cases[] = {
        {"text pattern", [this] { service.ExpectMessage(mrOk, QStringLiteral("otro texto")); },
         "expects a text matching \"otro texto\""},
        {"caption pattern", [this] { service.ExpectMessage(mrOk, QString(), QStringLiteral("^Aviso$")); },
         "expects a caption matching \"^Aviso$\""},
        {"result not offered", [this] { service.ExpectMessage(mrYes); }, "is not one of its buttons (OK)"},
        {"kind", [this] { service.ExpectOpenFile(QStringLiteral("/tmp/x")); },
         "the next queued answer is for a dialog of another kind (open-file dialog)"},
    };
    for (const Case& c : cases) {
        c.queue();
        EXPECT_THROW(MessageDlg(QStringLiteral("Registro grabado"), mtInformation, mbOK, 0),
                     EUnexpectedDialog)
            << c.what;
        // The refusal comes first and the answer it left in the queue second. The call also
        // empties the service, so the next row starts clean.
        const QStringList problems = service.CheckAndReset();
        ASSERT_EQ(problems.size(), 2) << c.what << ": the refused dialog and the unused answer";
        EXPECT_TRUE(problems.at(0).contains(QString::fromUtf8(c.problem))) << problems.at(0).toStdString();
        EXPECT_TRUE(problems.at(1).startsWith(QStringLiteral("Queued answer (")))
            << problems.at(1).toStdString();
    }
}

TEST_F(DialogServiceTest, UnusedAnswerIsReportedWithItsPattern)
{
    service.ExpectMessage(mrYes, QStringLiteral("¿Continuar?"));
    const QStringList problems = service.CheckAndReset();
    EXPECT_EQ(problems,
              QStringList{QStringLiteral("Queued answer (message) was never used (text \"¿Continuar?\")")});
    EXPECT_EQ(service.PendingCount(), 0);
    EXPECT_TRUE(service.CheckAndReset().isEmpty()) << "reset clears everything";
}

// The test main's per-test check itself: what it adds as a failure.
TEST_F(DialogServiceTest, TestMainHookFailsTheTestOnLeftovers)
{
    // The macro passes only if the block produces exactly one non-fatal failure containing the
    // given text, so the loop must report a single problem.
    EXPECT_NONFATAL_FAILURE(
        {
            TDialogService::Instance().ExpectMessage(mrOk, QStringLiteral("nunca"));
            for (const QString& problem : TDialogService::Instance().CheckAndReset())
                ADD_FAILURE() << problem.toStdString();
        },
        "Queued answer (message) was never used (text \"nunca\")");
}

TEST_F(DialogServiceTest, FileDialogsTakeQueuedFiles)
{
    QTemporaryDir dir;
    TOpenDialog open;
    open.SetFilter(QStringLiteral("Texto (*.txt)|*.txt|Todos|*.*"));
    open.SetInitialDir(dir.path());
    // The file is never created: the dialog hands back the queued path although nothing exists
    // there.
    service.ExpectOpenFile(dir.filePath(QStringLiteral("datos.txt")));
    ASSERT_TRUE(open.Execute());
    EXPECT_EQ(open.FileName(), dir.filePath(QStringLiteral("datos.txt")));
    EXPECT_EQ(service.Shown().last().Filter, open.Filter());
    EXPECT_EQ(service.Shown().last().Caption, QStringLiteral("Open"));

    open.SetMultiSelect(true);
    service.ExpectOpenFiles({QStringLiteral("/a/uno.txt"), QStringLiteral("/a/dos.txt")});
    ASSERT_TRUE(open.Execute());
    EXPECT_EQ(open.Files(), (QStringList{"/a/uno.txt", "/a/dos.txt"}));
    // With several files chosen, FileName is the first of them.
    EXPECT_EQ(open.FileName(), QStringLiteral("/a/uno.txt"));

    // Cancelled: nothing changes.
    service.ExpectCancel(TDialogKind::OpenFile);
    EXPECT_FALSE(open.Execute());
    EXPECT_EQ(open.FileName(), QStringLiteral("/a/uno.txt"));

    TSaveDialog save;
    save.SetDefaultExt(QStringLiteral("xls"));
    save.SetTitle(QStringLiteral("Exportar"));
    // The queued name has no extension, so DefaultExt, given without its dot, is appended:
    // "empleados" becomes "empleados.xls".
    service.ExpectSaveFile(dir.filePath(QStringLiteral("empleados")));
    ASSERT_TRUE(save.Execute());
    EXPECT_EQ(save.FileName(), dir.filePath(QStringLiteral("empleados.xls")));
    EXPECT_EQ(service.Shown().last().Kind, TDialogKind::SaveFile);
    EXPECT_EQ(service.Shown().last().Caption, QStringLiteral("Exportar"));

    // A save dialog does not take an open-file answer.
    service.ExpectOpenFile(QStringLiteral("/x"));
    EXPECT_THROW(save.Execute(), EUnexpectedDialog);
    // Two problems again, the refused save dialog and the open-file answer still in the queue.
    EXPECT_EQ(service.CheckAndReset().size(), 2);
}

TEST_F(DialogServiceTest, FolderAndColourDialogsTakeQueuedAnswers)
{
    // The variable works both ways: its value on entry becomes the dialog's InitialDir, an
    // accepted dialog overwrites it and a cancelled one leaves it alone.
    QString folder = QStringLiteral("/inicial");
    service.ExpectFolder(QStringLiteral("/elegida"));
    ASSERT_TRUE(SelectDirectory(QStringLiteral("Carpeta de adjuntos"), QString(), folder));
    EXPECT_EQ(folder, QStringLiteral("/elegida"));
    EXPECT_EQ(service.Shown().last().InitialDir, QStringLiteral("/inicial"));
    service.ExpectCancel(TDialogKind::SelectFolder);
    EXPECT_FALSE(SelectDirectory(QStringLiteral("Carpeta"), QString(), folder));
    EXPECT_EQ(folder, QStringLiteral("/elegida"));

    TColorDialog colour;
    service.ExpectColor(QColor(Qt::red));
    ASSERT_TRUE(colour.Execute());
    EXPECT_EQ(colour.Color(), QColor(Qt::red));
    // A cancelled colour dialog keeps the colour of the last accepted one.
    service.ExpectCancel(TDialogKind::Color);
    EXPECT_FALSE(colour.Execute());
    EXPECT_EQ(colour.Color(), QColor(Qt::red));
}

TEST(QtFileFilter, PlatformFiltersBecomeQtFilters)
{
    // The input alternates descriptions and patterns. Semicolons inside a pattern become spaces,
    // and the pairs are joined with a double semicolon.
    EXPECT_EQ(QtFileFilter(QStringLiteral("Texto|*.txt;*.csv|Todos|*.*")),
              QStringLiteral("Texto (*.txt *.csv);;Todos (*.*)"));
    // The description already ends with its pattern, so it is not added a second time.
    EXPECT_EQ(QtFileFilter(QStringLiteral("Excel (*.xls)|*.xls")), QStringLiteral("Excel (*.xls)"));
    EXPECT_EQ(QtFileFilter(QString()), QString());
}

}  // namespace
