// The shell service: command texts split by the Windows rules, programs
// started without a shell (what a shell would interpret arrives literally),
// the program map under OSTRAK_HOME, the result codes, and the record of
// every call.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include "platform/core/ShellApi.h"
#include "support/QtPrinters.h"

namespace {

// A stand-in program: writes its arguments, each ended by a NUL byte, to
// argv.out beside itself (through a temporary name, so a reader never sees
// half a file), and exits with the code in the environment, if any.
const char* kEcho =
    "#!/bin/sh\n"
    "out=\"$(dirname \"$0\")/argv.out\"\n"
    "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$out.tmp\"\n"
    "mv \"$out.tmp\" \"$out\"\n"
    "exit ${ECO_EXIT:-0}\n";

// Gives a test a private OSTRAK_HOME with one runnable program, so that C:\Ostrak\bin\eco.sh means
// script. The environment, the current directory and the call log belong to the whole process, so
// two of these tests must not run at once in one process.
class Shell : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        oldHome = qgetenv("OSTRAK_HOME");
        qputenv("OSTRAK_HOME", home.path().toLocal8Bit());
        bin = home.path() + "/c/Ostrak/bin";
        ASSERT_TRUE(QDir().mkpath(bin));
        script = bin + "/eco.sh";
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kEcho);
        // Closing writes out the buffered text and gives up the write handle; Linux can refuse to
        // start a file that is still open for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The log is shared by the process, so calls from an earlier test would upset the size
        // checks below.
        ClearShellLog();
        QDir::setCurrent(home.path());
    }
    void TearDown() override
    {
        // The temporary home is deleted when the fixture is destroyed, after this; the process
        // must not be left standing in a removed folder.
        QDir::setCurrent(QDir::tempPath());
        qputenv("OSTRAK_HOME", oldHome);
        qunsetenv("ECO_EXIT");
    }

    // Replaces the whole map. The path is asked for at the call, after SetUp has set the home, and
    // the file is closed on return, so the next shell call reads complete text.
    void WriteMap(const QString& text)
    {
        QFile f(ProgramMapFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }

    // The arguments the stand-in got; waits for a detached start.
    QStringList Received()
    {
        const QString out = bin + "/argv.out";
        QElapsedTimer t;
        t.start();
        // A detached start returns before the program has run, so this polls for the renamed file
        // and gives up after ten seconds.
        while (!QFile::exists(out) && t.elapsed() < 10000)
            QThread::msleep(20);
        QFile f(out);
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("<nothing received>")};
        const QByteArray data = f.readAll();
        f.close();
        // Removing the file makes the next Received wait for the next program instead of reading
        // these arguments again.
        QFile::remove(out);
        QStringList args;
        // The bytes a NUL b NUL split into "a", "b" and an empty tail. A program without arguments
        // leaves an empty file, which splits into the tail alone and so gives an empty list.
        for (const QByteArray& part : data.split('\0'))
            args << QString::fromUtf8(part);
        args.removeLast();  // after the last NUL
        return args;
    }

    QTemporaryDir home;
    QByteArray oldHome;
    QString bin;
    QString script;
};

}  // namespace

TEST(SplitCommandLine, FollowsTheWindowsRules)
{
    // Backslashes count only before a quote: two and a quote give one backslash and open the
    // quotes, one and a quote give a plain quote, and a\\b keeps both. The program name has its
    // own rule: in the last case the backslash before the closing quote is part of the path and
    // does not escape it.
    struct Case {
        const char* text;
        QStringList args;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"prog", {"prog"}},
        {"  prog   a  b ", {"prog", "a", "b"}},
        {"prog \"a b\" c", {"prog", "a b", "c"}},
        {"\"C:\\Program Files\\x.exe\" -v", {"C:\\Program Files\\x.exe", "-v"}},
        {"C:\\dir\\x.exe C:\\dir\\y", {"C:\\dir\\x.exe", "C:\\dir\\y"}},
        {"prog a\"b c\"d", {"prog", "ab cd"}},
        {"prog \"\"", {"prog", ""}},
        {"prog \\\"a", {"prog", "\"a"}},
        {"prog \\\\\"a b\"", {"prog", "\\a b"}},
        {"prog \"a\"\"b\"", {"prog", "a\"b"}},
        {"prog a\\\\b", {"prog", "a\\\\b"}},
        {"prog\ta\tb", {"prog", "a", "b"}},
        {"prog ;rm $(id) `id` 'q' |x &y >z", {"prog", ";rm", "$(id)", "`id`", "'q'", "|x", "&y", ">z"}},
        {"\"C:\\a\\\" b", {"C:\\a\\", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitCommandLine(QString::fromLatin1(c.text)), c.args);
    }
}

TEST_F(Shell, WinExecReachesTheProgramWithExactlyItsArguments)
{
    // Exists only if something ran one of the touch commands in the text, which takes a shell.
    const QString marker = home.path() + "/pwned";
    const QString command =
        QStringLiteral(
            "C:\\OSTRAK\\BIN\\ECO.SH uno \"dos tres\" \"AND X = 'a;b'\" ;touch $(touch %1) "
            "`touch %1` \"say \\\"hi\\\"\" *")
            .arg(marker);
    EXPECT_EQ(WinExec(command, SW_SHOWNORMAL), 33);
    // The unquoted $(touch and the path after it part at the blank, like ordinary words. The
    // current folder holds the folder c, so a shell would have turned the * into that name.
    EXPECT_EQ(Received(), (QStringList{"uno", "dos tres", "AND X = 'a;b'", ";touch", "$(touch", marker + ")",
                                       "`touch", marker + "`", "say \"hi\"", "*"}));
    EXPECT_FALSE(QFile::exists(marker));

    const QList<TShellCall> log = ShellLog();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].Call.startsWith("WinExec(\"C:\\OSTRAK\\BIN\\ECO.SH uno")) << log[0].Call.toStdString();
    // The log holds the file actually found: ECO.SH was asked for, eco.sh is recorded.
    EXPECT_EQ(log[0].Argv.value(0), QFileInfo(script).absoluteFilePath());
    // The program and its ten arguments.
    EXPECT_EQ(log[0].Argv.size(), 11);
    EXPECT_EQ(log[0].Result, 33);
}

TEST_F(Shell, MissingProgramsGiveTwoAndStartNothing)
{
    // Calc.exe is mapped to a program that exists, so the 31 for the print verb comes from the
    // verb and not from a missing file.
    WriteMap("[Programs]\nmsedge.exe=/no/such/browser\nCalc.exe=\"" + script + "\" --calc\n");
    struct Case {
        const char* what;
        std::function<int()> call;
        int result;
    } cases[] = {
        {"mapped browser missing", [] { return ShellExecute("open", "msedge.exe", "\"http://x/?K=1\""); }, 2},
        {"windows path missing", [] { return WinExec("C:\\Ostrak\\bin\\nada.exe a"); }, 2},
        {"bare name not on PATH", [] { return WinExec("no-such-program-here a"); }, 2},
        {"empty command", [] { return WinExec("   "); }, 2},
        {"document missing", [] { return ShellExecute("open", "C:\\docs\\Informe.pdf"); }, 2},
        {"a path above its drive", [] { return WinExec("C:\\..\\..\\bin\\sh"); }, 2},
        {"run and wait on a missing one", [] { return RunAndWait({"C:\\Ostrak\\bin\\nada.exe"}); }, 2},
        {"a verb nobody handles", [] { return ShellExecute("print", "Calc.exe"); }, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearShellLog();
        EXPECT_EQ(c.call(), c.result);
        const QList<TShellCall> log = ShellLog();
        ASSERT_EQ(log.size(), 1);
        // A call that starts nothing is still recorded once with its result, and its empty Argv
        // tells it from a real start.
        EXPECT_TRUE(log[0].Argv.isEmpty());
        EXPECT_EQ(log[0].Result, c.result);
    }
    EXPECT_FALSE(QFile::exists(bin + "/argv.out"));
}

TEST_F(Shell, ProgramMapNamesTheCommandsAndTheBrowserFallsBack)
{
    // The browser fallback of the information labels: msedge.exe missing,
    // iexplore.exe mapped to the stand-in.
    WriteMap("[Programs]\nMSEDGE.EXE=/no/such/browser\niexplore.exe=\"" + script + "\" --browser\n");
    const QString link = QStringLiteral("\"http://srv/app?K=12;3&b=$(x)\"");
    // The missing browser gives 2 and nothing else is tried: falling back is left to the caller,
    // which makes the second call itself.
    EXPECT_EQ(ShellExecute("open", "msedge.exe", link), 2);
    EXPECT_EQ(ShellExecute("open", "iexplore.exe", link), 33);
    // Arguments in the map entry come before those of the caller, and the quotes around the link
    // are removed.
    EXPECT_EQ(Received(), (QStringList{"--browser", "http://srv/app?K=12;3&b=$(x)"}));

    // A document goes to the opener, which the map may name too.
    WriteMap("[Programs]\nxdg-open=" + script + "\n");
    // The document has to exist, since a missing one gives 2 and does not reach the opener.
    QDir().mkpath(home.path() + "/c/docs");
    QFile doc(home.path() + "/c/docs/Informe.pdf");
    ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
    doc.close();
    // An empty verb works like open. The opener gets the real path with the spelling on disk, and
    // the new map counts at once although calls were made under the old one.
    EXPECT_EQ(ShellExecute("", "C:\\DOCS\\informe.pdf"), 33);
    EXPECT_EQ(Received(), QStringList{QFileInfo(doc).absoluteFilePath()});
    // An address with a scheme goes to the opener unchanged, with no file behind it.
    EXPECT_EQ(ShellExecute("open", "mailto:ventas"), 33);
    EXPECT_EQ(Received(), QStringList{"mailto:ventas"});

    // A program file named by its Windows path takes the parameters.
    EXPECT_EQ(ShellExecute("open", "C:\\Ostrak\\Bin\\eco.sh", "a \"b c\""), 33);
    EXPECT_EQ(Received(), (QStringList{"a", "b c"}));
}

TEST_F(Shell, RunAndWaitGivesTheExitCode)
{
    qputenv("ECO_EXIT", "3");
    // The arguments come as a list, so there is nothing to split or quote, and the result is the
    // program's own exit code instead of 33.
    EXPECT_EQ(RunAndWait({"C:\\Ostrak\\bin\\eco.sh", "x;y", "$(z)"}), 3);
    // Waited for: the file is there at once.
    EXPECT_TRUE(QFile::exists(bin + "/argv.out"));
    EXPECT_EQ(Received(), (QStringList{"x;y", "$(z)"}));
    qputenv("ECO_EXIT", "0");
    EXPECT_EQ(RunAndWait({script}), 0);
    const QList<TShellCall> log = ShellLog();
    ASSERT_EQ(log.size(), 2);
    // The text shows the call as it was made, with single backslashes; Argv below has the path
    // that was found.
    EXPECT_EQ(log[0].Call, QStringLiteral("RunAndWait([\"C:\\Ostrak\\bin\\eco.sh\", \"x;y\", \"$(z)\"])"));
    EXPECT_EQ(log[0].Argv, (QStringList{QFileInfo(script).absoluteFilePath(), "x;y", "$(z)"}));
    EXPECT_EQ(log[0].Result, 3);
}
