// The C host's run of every export under Valgrind's memcheck: the same
// answers and rows as without it, and no invalid access in the process.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "ChostDriver.h"

using namespace ostrak::test;
using namespace chosttest;

namespace {

// The same run under Valgrind's memcheck: the same answers, and no invalid
// read, write or free anywhere in the process.
TEST_F(ChostTest, UnderMemcheckNoInvalidAccess)
{
    QTemporaryDir dir;
    const QString log = dir.path() + "/memcheck.log";
    const TChostRun run = Run(Scenario(), log);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, ExpectedOut());
    EXPECT_EQ(ChostDump(), ExpectedRows());
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    ASSERT_TRUE(text.contains("ERROR SUMMARY")) << text.toStdString();
    for (const char* kind : {"Invalid read", "Invalid write", "Invalid free", "Mismatched free",
                             "Source and destination overlap"})
        EXPECT_FALSE(text.contains(QLatin1String(kind))) << text.toStdString();
}

}  // namespace
