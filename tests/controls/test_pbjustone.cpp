// The single-instance guard with real copies of a program: this test program
// started again as a helper (OSTRAK_GUARD_HELPER names a folder for its
// reports) registers its window under a shared title, runs the guard on its
// main form and, when it survives, reports that it runs and later that it
// was brought to the front.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>

#include <unistd.h>

#include "controls/PBJustOne.h"
#include "platform/core/WindowRegistry.h"
#include "platform/ui/Forms.h"

namespace {

// Fills a ".tmp" sibling first and renames it at the end, so a test polling for the final name
// finds either no file or a finished one, never half a text. QFile::rename does not overwrite,
// hence the removal of any earlier report.
void writeReport(const QString& path, const QByteArray& text)
{
    QFile file(path + QStringLiteral(".tmp"));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text);
        file.close();
        QFile::remove(path);
        file.rename(path);
    }
}

// The whole life of a helper process. It ends either inside the guard or at _exit, so control
// never goes back to the initialiser of helperMode that called it.
[[noreturn]] void runHelper(const QString& dir)
{
    // QApplication keeps a reference to argc and the argv pointers for as long as it lives, so
    // they need storage that outlasts the call.
    static int argc = 1;
    static char name[] = "guard-helper";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // Copies are counted by title, so this has to be set before the guard is created below.
    Application->SetTitle(qEnvironmentVariable("OSTRAK_GUARD_TITLE"));
    // Reports are named after the process id, which lets the test find them through
    // QProcess::processId().
    const QString me = dir + QLatin1Char('/') + QString::number(::getpid());
    int raised = 0;
    QObject::connect(Application.Get(), &TApplication::RaiseRequested, [&] {
        ++raised;
        // Report once the request has been acted on.
        QTimer::singleShot(0, [&] {
            TForm* main = Application->MainForm();
            writeReport(
                me + QStringLiteral(".raised"),
                QStringLiteral("%1 %2").arg(raised).arg(main->Widget()->isMinimized() ? 1 : 0).toUtf8());
        });
    });
    TForm* form = nullptr;
    Application->CreateForm(form);
    new TPBJustOne(form);  // a third copy ends here with exit code 0
    writeReport(me + QStringLiteral(".running"), QByteArray::number(PBJustOneCount()));
    form->Show();
    // Starting minimised gives the second number of ".raised" its meaning: "1 0" says one request
    // arrived and the window is no longer minimised.
    form->Widget()->showMinimized();
    app.exec();
    ::_exit(3);
}

// Initialised before main runs, so a helper branches off here and never starts any test. In the
// test program itself the variable is empty and this is just false.
const bool helperMode = [] {
    const QString dir = qEnvironmentVariable("OSTRAK_GUARD_HELPER");
    if (dir.isEmpty())
        return false;
    runHelper(dir);
}();

class Guard : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        ASSERT_TRUE(reports.isValid());
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        // The same folder that start() hands to the helpers, so this process and its copies share
        // one place apart from the desktop session's.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        // The process id in the title keeps test runs going on at the same time from counting each
        // other's copies.
        title = QStringLiteral("Nómina - Guardia %1").arg(::getpid());
        savedTitle = Application->Title();
    }
    void TearDown() override
    {
        // Helpers that survived the guard sit in their event loop and would not end by themselves,
        // so they are killed and waited for before their QProcess is deleted.
        for (QProcess* p : helpers) {
            if (p->state() != QProcess::NotRunning) {
                ::kill(pid_t(p->processId()), SIGKILL);
                p->waitForFinished(5000);
            }
            delete p;
        }
        // The hook set by a test refers to that test's local variables, so it must not outlive the
        // test.
        Application->SetExitHook(nullptr);
        Application->SetTitle(savedTitle);
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }

    // Runs this same executable again; the environment alone turns it into a helper. The returned
    // process belongs to the helpers list and is deleted in TearDown.
    QProcess* start(const QString& helperTitle)
    {
        auto* p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OSTRAK_GUARD_HELPER"), reports.path());
        env.insert(QStringLiteral("OSTRAK_GUARD_TITLE"), helperTitle);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(), {});
        helpers << p;
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }
    QString report(QProcess* p, const char* kind) const
    {
        return reports.path() + QLatin1Char('/') + QString::number(p->processId()) + QLatin1String(kind);
    }
    // Waits (running the event loop) until the file exists or the process
    // ended; gives its contents, or a null text.
    QString await(QProcess* p, const char* kind, int ms = 20000)
    {
        QElapsedTimer timer;
        timer.start();
        const QString path = report(p, kind);
        while (timer.elapsed() < ms) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                return QString::fromUtf8(file.readAll());
            // QProcess updates its state while events are processed, so an end seen here happened
            // before the file was tried above, and a report written just before exiting is not
            // missed.
            if (p->state() == QProcess::NotRunning)
                return QString();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            ::usleep(20000);
        }
        return QString();
    }
    // Keeps the order of LiveWindows(), which the tests rely on to tell the oldest copy from the
    // newest.
    QList<TWindowEntry> matching(const QString& t) const
    {
        QList<TWindowEntry> out;
        for (const TWindowEntry& e : LiveWindows())
            if (e.Title == t && e.ClassName == TApplication::WindowClassName())
                out << e;
        return out;
    }

    QTemporaryDir runtime{QStringLiteral("/tmp/ostrak-guard-XXXXXX")};
    QTemporaryDir reports;
    QByteArray savedRuntime;
    QString title;
    QString savedTitle;
    QList<QProcess*> helpers;
};

}  // namespace

TEST_F(Guard, TwoRunningCopiesStopAThirdAndTheNewestOtherComesToTheFront)
{
    (void)helperMode;
    QProcess* a = start(title);
    ASSERT_EQ(await(a, ".running"), QStringLiteral("1")) << "the first copy sees only itself";
    QProcess* b = start(title);
    ASSERT_EQ(await(b, ".running"), QStringLiteral("2")) << "with one other copy the second carries on";
    // Both ".running" reports have arrived by now, so both entries are already registered and no
    // further waiting is needed.
    ASSERT_EQ(matching(title).size(), 2);
    EXPECT_EQ(matching(title).at(0).Pid, a->processId()) << "entries come oldest first";

    QProcess* c = start(title);
    ASSERT_TRUE(c->waitForFinished(20000));
    EXPECT_EQ(c->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(c->exitCode(), 0) << "the guard ends the third copy with exit code 0";
    // The helper writes this report only after the guard returns, so its absence shows that the
    // guard itself ended the copy.
    EXPECT_FALSE(QFile::exists(report(c, ".running")));
    EXPECT_EQ(await(b, ".raised"), QStringLiteral("1 0"))
        << "the newest other copy was restored from minimised";
    EXPECT_FALSE(QFile::exists(report(a, ".raised")));
    EXPECT_EQ(matching(title).size(), 2) << "the ended copy left no entry behind";

    // A copy under another title is not counted.
    QProcess* d = start(title + QStringLiteral(" bis"));
    EXPECT_EQ(await(d, ".running"), QStringLiteral("1"));
}

TEST_F(Guard, ThisProcessCountsItselfAndAnEndedCopyLeavesTheRegistry)
{
    QProcess* a = start(title);
    ASSERT_EQ(await(a, ".running"), QStringLiteral("1"));
    QProcess* b = start(title);
    ASSERT_EQ(await(b, ".running"), QStringLiteral("2"));
    QList<int> exits;
    // With a hook in place the exit code is recorded here instead of ending the test program.
    Application->SetExitHook([&](int code) { exits << code; });
    Application->SetTitle(title);

    {
        TPBJustOne guard(nullptr);
    }
    EXPECT_EQ(PBJustOneCount(), 3) << "two copies and this one";
    EXPECT_EQ(exits, QList<int>{0}) << "Halt(0) went to the exit hook";
    EXPECT_EQ(PBJustOneFound().Pid, b->processId()) << "the newest other copy";
    EXPECT_EQ(await(b, ".raised"), QStringLiteral("1 0"));
    ASSERT_FALSE(Application->WindowId().isEmpty());

    // A copy that dies without cleaning up (a crash) drops out.
    const TWindowEntry entryOfA = matching(title).at(0);
    // The entry was copied while the process was alive, because its Id and the entry itself are
    // needed after the kill.
    ASSERT_EQ(entryOfA.Pid, a->processId());
    ::kill(pid_t(a->processId()), SIGKILL);
    ASSERT_TRUE(a->waitForFinished(10000));
    // Three copies less the killed one: b and this process.
    EXPECT_EQ(matching(title).size(), 2);
    EXPECT_FALSE(RequestRaise(entryOfA));
    const QStringList left = QDir(WindowRegistryFolder()).entryList(QDir::Files);
    for (const QString& name : left)
        EXPECT_FALSE(name.startsWith(entryOfA.Id)) << name.toStdString();

    exits.clear();
    {
        TPBJustOne guard(nullptr);
    }
    EXPECT_EQ(PBJustOneCount(), 2);
    EXPECT_TRUE(exits.isEmpty()) << "one other copy: carry on";

    // The entry follows the application's title.
    Application->SetTitle(title + QStringLiteral(" otro"));
    // Only b still carries the old title; this process has moved to the new one, which gives one
    // entry under each.
    EXPECT_EQ(matching(title).size(), 1);
    EXPECT_EQ(matching(title + QStringLiteral(" otro")).size(), 1);
}
