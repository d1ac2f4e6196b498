// main() of every test program: a headless QApplication, GoogleTest, and the
// PostgreSQL database of the program dropped at the end.
#include <gtest/gtest.h>

#include <QApplication>

#include "support/PgFixture.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();
    ostrak::test::pgShutdown();
    return rc;
}
