// main() of every test program: a headless QApplication, GoogleTest, the
// dialog service in test mode, and the PostgreSQL database of the program
// dropped at the end.
//
// With OSTRAK_TEST_WITHOUT_QAPP set, no Qt application object is made: a
// test re-runs its own program that way to check code meant for hosts that
// are not Qt programs.
//
// After every test, a dialog that met no queued answer (or the wrong one), a
// modal form left open by its driver, and a queued answer left unused fail
// that test, each with its own message.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "support/PgFixture.h"

namespace {

class DialogCheck : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        TDialogService::Instance().SetTestMode(true);
        TDialogService::Instance().CheckAndReset();
        // A handler or a Terminate left by an earlier test must not decide
        // this one.
        if (Application.Exists()) {
            Application->OnException = nullptr;
            Application->ResetTerminated();
        }
    }
    // Listeners get OnTestEnd in reverse order, so this runs before the
    // result printer and the failure belongs to the test that just ended.
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        for (const QString& problem : TDialogService::Instance().CheckAndReset())
            ADD_FAILURE() << problem.toStdString();
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QApplication> app;
    if (!qEnvironmentVariableIsSet("OSTRAK_TEST_WITHOUT_QAPP"))
        app = std::make_unique<QApplication>(argc, argv);
    TDialogService::Instance().SetTestMode(true);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new DialogCheck);
    int rc = RUN_ALL_TESTS();
    FreeApplication();
    ostrak::test::pgShutdown();
    return rc;
}
