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
//
// One program holds the tests of one folder. "--ostrak_test_file=<path>"
// (a path under tests/, e.g. controls/test_vinculos.cpp) runs only the tests
// written in that file, as CTest does for each file; a --gtest_filter given
// as well narrows that choice further. A file that yields no test at all is
// an error, so a test file never drops out of the run unnoticed.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

// GoogleTest's filter syntax: ':'-separated patterns with '*' and '?'.
bool globMatches(const char* pattern, const char* name)
{
    if (*pattern == '\0')
        return *name == '\0';
    if (*pattern == '*')
        return globMatches(pattern + 1, name) || (*name != '\0' && globMatches(pattern, name + 1));
    if (*name == '\0')
        return false;
    return (*pattern == '?' || *pattern == *name) && globMatches(pattern + 1, name + 1);
}

bool anyPatternMatches(const std::string& patterns, const std::string& name)
{
    size_t start = 0;
    while (start <= patterns.size()) {
        size_t end = patterns.find(':', start);
        if (end == std::string::npos)
            end = patterns.size();
        if (globMatches(patterns.substr(start, end - start).c_str(), name.c_str()))
            return true;
        start = end + 1;
    }
    return false;
}

bool filterAccepts(const std::string& filter, const std::string& name)
{
    const size_t dash = filter.find('-');
    std::string positive = filter.substr(0, dash);
    if (positive.empty())
        positive = "*";
    if (!anyPatternMatches(positive, name))
        return false;
    return dash == std::string::npos || !anyPatternMatches(filter.substr(dash + 1), name);
}

bool endsWithPath(const std::string& file, const std::string& suffix)
{
    if (file.size() < suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    return file.size() == suffix.size() || file[file.size() - suffix.size() - 1] == '/';
}

// Narrows the run to the tests written in one file; false when there is
// none.
bool selectTestFile(const std::string& file)
{
    const std::string given = GTEST_FLAG_GET(filter);
    std::string chosen;
    int count = 0;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const ::testing::TestInfo& info = *suite.GetTestInfo(j);
            if (!endsWithPath(info.file(), file))
                continue;
            ++count;
            const std::string name = std::string(info.test_suite_name()) + "." + info.name();
            if (!filterAccepts(given, name))
                continue;
            if (!chosen.empty())
                chosen += ':';
            chosen += name;
        }
    }
    if (count == 0)
        return false;
    // A name that matches nothing keeps the run empty when the given filter
    // leaves no test of the file.
    GTEST_FLAG_SET(filter, chosen.empty() ? std::string("-*") : chosen);
    return true;
}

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
    static const char kFileOption[] = "--ostrak_test_file=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kFileOption, sizeof kFileOption - 1) != 0)
            continue;
        const std::string file = argv[i] + sizeof kFileOption - 1;
        if (!selectTestFile(file)) {
            std::fprintf(stderr, "no test of this program is written in %s\n", file.c_str());
            return 1;
        }
    }
    ::testing::UnitTest::GetInstance()->listeners().Append(new DialogCheck);
    int rc = RUN_ALL_TESTS();
    FreeApplication();
    ostrak::test::pgShutdown();
    return rc;
}
