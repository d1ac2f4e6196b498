// The application object, the exception route and the dialog service in a
// program without a Qt application object (a host that is not a Qt program).
// The checks run in a child run of this same program without QApplication;
// in the ordinary run only the launcher test does anything.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "support/QtPrinters.h"

namespace {

// Tells the two runs of the program apart by whether a Qt application object exists. The ordinary
// run starts the same executable again with an environment variable and a test filter, then judges
// the child by its exit code and output; the fixture's tests skip themselves there and do their
// work in the child. The launcher expects exactly four passed tests, so adding or removing one in
// NoQtApplication means changing that number.
bool inChild()
{
    return QCoreApplication::instance() == nullptr;
}

TEST(WithoutQtApplication, ChildRunPasses)
{
    if (inChild())
        GTEST_SKIP() << "this is the child run";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OSTRAK_TEST_WITHOUT_QAPP"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The filter leaves this launcher out, so the child does not start a child of its own.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=NoQtApplication.*")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A filter that matches no test also exits with 0, and skipped tests are not counted as
    // passed, so the number proves that the checks ran.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 4 tests"))) << output.toStdString();
}

class NoQtApplication : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!inChild())
            GTEST_SKIP() << "runs in the child run only";
    }
};

TEST_F(NoQtApplication, ApplicationWorksWithoutOne)
{
    EXPECT_EQ(QFileInfo(Application->ExeName()).fileName(), QStringLiteral("platform_ui_tests"));
    EXPECT_EQ(Application->Title(), QStringLiteral("platform_ui_tests"));
    Application->SetTag(7);
    EXPECT_EQ(Application->Tag(), 7);
    Application->ProcessMessages();
    Application->Terminate();
    EXPECT_TRUE(Application->Terminated());
    // The tests of the child share one process, so the flag is cleared for those that follow.
    Application->ResetTerminated();
}

TEST_F(NoQtApplication, ExceptionsAreStillRouted)
{
    QStringList seen;
    Application->OnException = [&](QObject*, const Exception& e) { seen << e.Message(); };
    EXPECT_FALSE(SafeCall([] { throw EVariantError(QStringLiteral("Tipo no válido")); }));
    // Abort makes SafeCall return false as well, but its exception stays silent and does not reach
    // OnException, so one message is recorded, not two.
    EXPECT_FALSE(SafeCall([] { Abort(); }));
    Application->OnException = nullptr;
    EXPECT_EQ(seen, QStringList{"Tipo no válido"});
}

TEST_F(NoQtApplication, MessagesAnswerWithTheDefaultButtonAndFormsRefuse)
{
    TDialogService::Instance().SetTestMode(false);
    // With nobody to ask, the default button answers: Yes for mbYesNo, and No below because
    // MB_DEFBUTTON2 moves the default to the second button.
    EXPECT_EQ(MessageDlg(QStringLiteral("¿Seguir?"), mtConfirmation, mbYesNo, 0), mrYes);
    EXPECT_EQ(Application->MessageBox(QStringLiteral("x"), QStringLiteral("y"), MB_YESNO | MB_DEFBUTTON2),
              IDNO);
    TOpenDialog open;
    EXPECT_FALSE(open.Execute());
    TDialogService::Instance().SetTestMode(true);
    // Qt ends the process when a widget is made without QApplication, so the constructors have to
    // throw before they get that far.
    EXPECT_THROW(TForm form(nullptr), EInvalidOperation);
    EXPECT_THROW(TControl control(nullptr), EInvalidOperation);
}

TEST_F(NoQtApplication, TimerStaysIdle)
{
    TTimer timer;
    timer.SetInterval(10);
    // Enabled reports the setting and Active whether the timer runs; without Qt's event loop the
    // two differ.
    EXPECT_TRUE(timer.Enabled());
    EXPECT_FALSE(timer.Active());
}

}  // namespace
