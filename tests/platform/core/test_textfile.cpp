// The sequential text file (code page 1252, CR LF lines, the platform's
// numbered I/O errors) and the exclusive-use test by advisory lock.
#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "platform/core/TextFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Reads the whole file back through QFile instead of TTextFile, so that encoding and line endings
// are compared exactly as they lie on disk. A file that cannot be opened records a failure and
// gives an empty array.
QByteArray Bytes(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Turns the outcome of op into a number: the code of the EInOutError it raised, or 0 when it
// returned normally. Other exception types pass through and fail the test. message is written only
// on an error.
int IoCode(const std::function<void()>& op, QString* message = nullptr)
{
    try {
        op();
    } catch (const EInOutError& e) {
        if (message)
            *message = e.Message();
        return e.ErrorCode();
    }
    return 0;
}

class TextFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

}  // namespace

TEST_F(TextFileTest, RewriteWritesCp1252LinesEndedByCrLfAndAppendAddsToTheEnd)
{
    TTextFile f;
    f.AssignFile(path("log.txt"));
    f.Rewrite();
    EXPECT_TRUE(f.IsOpen());
    // In code page 1252 ñ is the byte F1, the euro sign 80 and the long dash 97. The Ω further
    // down has no place in the page and is written as a question mark.
    f.WriteLn(QString::fromUtf8("Año 2024: 100 € — ok"));
    // Write adds no line end, so this piece and the next WriteLn share one line, a;b.
    f.Write("a;");
    f.WriteLn("b");
    f.WriteLn(QString::fromUtf8("Ω fuera de la página"));
    f.CloseFile();
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(Bytes(path("log.txt")),
              QByteArray("A\xF1o 2024: 100 \x80 \x97 ok\r\na;b\r\n? fuera de la p\xE1gina\r\n"));

    // The assigned name outlives CloseFile, so the same object can be opened again without another
    // AssignFile.
    f.Append();
    f.WriteLn("fin");
    f.CloseFile();
    EXPECT_EQ(Bytes(path("log.txt")).right(5), QByteArray("fin\r\n"));

    // Rewrite empties what was there.
    f.Rewrite();
    f.CloseFile();
    EXPECT_EQ(Bytes(path("log.txt")), QByteArray());
}

TEST_F(TextFileTest, AppendCreatesAMissingFile)
{
    TTextFile f;
    f.AssignFile(path("nuevo.txt"));
    f.Append();
    f.WriteLn("uno");
    f.CloseFile();
    EXPECT_EQ(Bytes(path("nuevo.txt")), QByteArray("uno\r\n"));
}

TEST_F(TextFileTest, UseWhileNotOpenAndUnwritablePlacesRaiseNumberedErrors)
{
    // A plain file and a folder, set up so that the cases below can use the file as a parent
    // folder and the folder as a file.
    QFile blocker(path("soy_archivo"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QDir(dir.path()).mkdir("carpeta");

    TTextFile f;
    f.AssignFile(path("x.txt"));
    QString message;
    // Assigning a name neither opens nor creates anything: each call answers 103, and no file
    // appears.
    EXPECT_EQ(IoCode([&] { f.WriteLn("x"); }, &message), 103);
    EXPECT_EQ(message, "I/O error 103");
    EXPECT_EQ(IoCode([&] { f.Write("x"); }), 103);
    EXPECT_EQ(IoCode([&] { f.CloseFile(); }), 103);
    EXPECT_FALSE(QFile::exists(path("x.txt")));

    struct Case {
        QString file;
        int code;
        QString message;
    };
    const Case cases[] = {
        {path("no_hay/x.txt"), 3, "Invalid filename"},
        {path("soy_archivo/x.txt"), 3, "Invalid filename"},
        {path("carpeta"), 5, "File access denied"},
    };
    for (const Case& c : cases) {
        TTextFile g;
        g.AssignFile(c.file);
        EXPECT_EQ(IoCode([&] { g.Rewrite(); }, &message), c.code) << c.file.toStdString();
        EXPECT_EQ(message, c.message);
        // Append would create a missing file, so it meets the same obstacle as Rewrite and must
        // report the same code.
        EXPECT_EQ(IoCode([&] { g.Append(); }), c.code) << c.file.toStdString();
        EXPECT_FALSE(g.IsOpen());
        EXPECT_EQ(IoCode([&] { g.WriteLn("x"); }), 103);
    }
}

TEST_F(TextFileTest, WindowsPathsGoThroughTheMapper)
{
    // The mapper puts drive C: under this folder as c and finds existing folders without regard to
    // case: OSTRAK\LOGS lands in Ostrak/Logs.
    qputenv("OSTRAK_HOME", dir.path().toUtf8());
    QDir(dir.path()).mkpath("c/Ostrak/Logs");
    TTextFile f;
    f.AssignFile("C:\\OSTRAK\\LOGS\\banderas.txt");
    f.Rewrite();
    f.WriteLn("uno");
    f.CloseFile();
    EXPECT_EQ(Bytes(dir.filePath("c/Ostrak/Logs/banderas.txt")), QByteArray("uno\r\n"));
    EXPECT_EQ(f.LocalPath(), dir.filePath("c/Ostrak/Logs/banderas.txt"));
    qunsetenv("OSTRAK_HOME");
}

TEST_F(TextFileTest, ExclusiveUseSeesOpenTextFilesAndForeignLocks)
{
    const QString p = path("uso.txt");
    EXPECT_FALSE(FileInExclusiveUse(p)) << "a missing file is not in use";

    TTextFile f;
    f.AssignFile(p);
    f.Rewrite();
    EXPECT_TRUE(FileInExclusiveUse(p));
    f.CloseFile();
    EXPECT_FALSE(FileInExclusiveUse(p));

    // Another handle's exclusive lock, as a second program would hold it.
    const int fd = ::open(QFile::encodeName(p).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    // flock ties a lock to the open file description, so this descriptor conflicts with another
    // one even inside a single process.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_TRUE(FileInExclusiveUse(p));
    ::flock(fd, LOCK_UN);
    // The descriptor is still open here; giving up the lock is enough to make the file free.
    EXPECT_FALSE(FileInExclusiveUse(p));
    ::close(fd);

    // The test leaves no lock behind: a second test in a row still sees it free.
    EXPECT_FALSE(FileInExclusiveUse(p));
    // A folder cannot be opened for writing.
    EXPECT_TRUE(FileInExclusiveUse(dir.path()));
}
