// The per-user registry of running windows keeps its entries only in a
// folder this user alone controls: it makes one with mode 0700, and refuses
// a folder that is a link, belongs to someone else or is open to others,
// saying why once.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/WindowRegistry.h"

namespace {

// A Qt message handler is a bare function pointer with no room for a context, so the captured
// texts go into a global.
QStringList g_warnings;

// Warnings are kept and messages of other kinds are dropped while this handler is installed.
void Capture(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        g_warnings << text;
}

// Uses lstat so that a link reports its own mode and not that of its target. The mask drops the
// file type and keeps the permission bits with the setuid, setgid and sticky bits. A missing path
// gives -1.
int ModeOf(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

enum class Shape { Missing, Sound, Link, Foreign, GroupWritable, OthersReadable };

struct FolderCase {
    const char* name;
    Shape shape;
    const char* why;  // empty: the registry is used
};

class RegistryFolder : public ::testing::TestWithParam<FolderCase> {
protected:
    // Points the registry at a fresh runtime folder and starts with an empty list of warnings, so
    // each case meets its own folder and counts its own messages.
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        g_warnings.clear();
        previous = qInstallMessageHandler(Capture);
    }
    void TearDown() override
    {
        qInstallMessageHandler(previous);
        qputenv("XDG_RUNTIME_DIR", saved);
    }

    QTemporaryDir runtime;
    QTemporaryDir elsewhere;
    QByteArray saved;
    QtMessageHandler previous = nullptr;
};

TEST_P(RegistryFolder, OnlyAPrivateFolderOfThisUserIsUsed)
{
    const FolderCase c = GetParam();
    const QString folder = WindowRegistryFolder();
    ASSERT_EQ(folder, runtime.path() + QStringLiteral("/ostrak-windows"));
    const QByteArray local = QFile::encodeName(folder);
    // Puts the folder into the state under test before the first registration looks at it.
    switch (c.shape) {
        case Shape::Missing:
            break;
        case Shape::Sound:
            ASSERT_EQ(::mkdir(local.constData(), 0700), 0);
            break;
        case Shape::Link:
            // A link to a folder that would pass on its own.
            ASSERT_EQ(::chmod(QFile::encodeName(elsewhere.path()).constData(), 0700), 0);
            ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.path()).constData(), local.constData()), 0);
            break;
        case Shape::Foreign:
            // Giving a folder to another user needs root, so under other accounts this case is
            // skipped.
            if (::geteuid() != 0)
                GTEST_SKIP() << "only root can make a folder another user owns";
            ASSERT_EQ(::mkdir(local.constData(), 0700), 0);
            ASSERT_EQ(::chown(local.constData(), 65534, 65534), 0);
            break;
        case Shape::GroupWritable:
            ASSERT_EQ(::mkdir(local.constData(), 0700), 0);
            // mkdir cuts its mode by the umask: under 022 a request for 0770 would give 0750.
            // chmod sets the exact bits that the expected message names.
            ASSERT_EQ(::chmod(local.constData(), 0770), 0);
            break;
        case Shape::OthersReadable:
            ASSERT_EQ(::mkdir(local.constData(), 0700), 0);
            ASSERT_EQ(::chmod(local.constData(), 0755), 0);
            break;
    }
    // Taken before any registration, so that the end of the test can tell whether a refused folder
    // had its mode repaired or changed.
    const int modeBefore = ModeOf(folder);

    {
        // Two registrations with the same class and title must count as two windows. Both are
        // still alive when LiveWindows is called.
        TWindowRegistration first(QStringLiteral("TApplication"), QStringLiteral("Nómina"), nullptr);
        TWindowRegistration second(QStringLiteral("TApplication"), QStringLiteral("Nómina"), nullptr);
        const QList<TWindowEntry> live = LiveWindows();
        // An empty reason marks the folders that are accepted; these cases end here and skip the
        // checks for a refusal.
        if (QString(c.why).isEmpty()) {
            EXPECT_TRUE(first.Active());
            EXPECT_TRUE(second.Active());
            EXPECT_EQ(live.size(), 2);
            EXPECT_EQ(ModeOf(folder), 0700);
            EXPECT_TRUE(QFileInfo(folder).isDir());
            EXPECT_TRUE(WindowRegistryProblem().isEmpty());
            EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join('\n').toStdString();
            return;
        }
        // A refused folder raises nothing: the objects are built but stay inactive, and the list
        // of windows is empty.
        EXPECT_FALSE(first.Active());
        EXPECT_FALSE(second.Active());
        EXPECT_TRUE(live.isEmpty());
    }
    // The reason can still be asked for after both registrations are gone.
    EXPECT_TRUE(WindowRegistryProblem().contains(QLatin1String(c.why))) << WindowRegistryProblem().toStdString();
    // Said once, naming the folder and the reason, however often it is met.
    ASSERT_EQ(g_warnings.size(), 1) << g_warnings.join('\n').toStdString();
    EXPECT_TRUE(g_warnings[0].contains(folder));
    EXPECT_TRUE(g_warnings[0].contains(QLatin1String(c.why)));
    // Nothing was written there and the folder was left as it was.
    EXPECT_EQ(ModeOf(folder), modeBefore);
    // In the link case a write would follow the link and land in this folder.
    EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

// The last argument makes each case name part of the test name, so the names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Shapes, RegistryFolder,
    ::testing::Values(FolderCase{"missing_is_made_private", Shape::Missing, ""},
                      FolderCase{"private_folder", Shape::Sound, ""},
                      FolderCase{"symbolic_link", Shape::Link, "is a symbolic link"},
                      FolderCase{"another_users_folder", Shape::Foreign, "belongs to another user"},
                      FolderCase{"group_writable", Shape::GroupWritable, "has mode 0770, not 0700"},
                      FolderCase{"readable_by_others", Shape::OthersReadable, "has mode 0755, not 0700"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
