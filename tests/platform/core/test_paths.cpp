// Windows paths mapped under OSTRAK_HOME, the file functions over them and
// the file-name helpers.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/core/WinPaths.h"
#include "support/QtPrinters.h"

namespace {

// Writes a file for the tests, with one byte of content unless told otherwise; the size checks
// further down count on that. The assertion needs a void function and ends only this helper, not
// the test that called it.
void Touch(const QString& path, const QByteArray& content = "x")
{
    // Opening a file for writing creates the file but not its folders, so the path is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Gives each test an empty root of its own: googletest builds a new fixture per test, so each one
// gets a new temporary folder, which is removed with the fixture after TearDown has put the old
// variable back.
class PathsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Must be read before the next line overwrites it, or TearDown would restore the test's
        // own folder.
        m_oldHome = qgetenv("OSTRAK_HOME");
        qputenv("OSTRAK_HOME", m_dir.path().toUtf8());
        root = m_dir.path();
    }
    void TearDown() override { qputenv("OSTRAK_HOME", m_oldHome); }

    QString root;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
};

}  // namespace

TEST_F(PathsTest, MapsDrivesSharesAndRootedPathsUnderTheHome)
{
    // The spelling on disk differs on purpose from the Windows names below. An element that exists
    // comes back as the disk spells it, so VERSION\textos.ini gives Version/Textos.ini, while one
    // that does not exist, such as Nueva\q.zqb, keeps the caller's spelling.
    Touch(root + "/c/OSTRAK/Version/Textos.ini");
    // Makes server\share resolve to Server/Share; otro\docs has no folder and keeps its own
    // letters.
    QDir().mkpath(root + "/unc/Server/Share");
    struct Case {
        const char* windows;
        const char* local;  // relative to the root
    } cases[] = {
        {"C:\\OSTRAK\\VERSION\\textos.ini", "/c/OSTRAK/Version/Textos.ini"},
        {"c:\\ostrak\\version\\TEXTOS.INI", "/c/OSTRAK/Version/Textos.ini"},
        {"C:/Ostrak/Version/textos.ini", "/c/OSTRAK/Version/Textos.ini"},
        {"c:\\Ostrak\\Consultas\\", "/c/OSTRAK/Consultas/"},
        {"c:\\Ostrak\\Consultas\\Nueva\\q.zqb", "/c/OSTRAK/Consultas/Nueva/q.zqb"},
        {"\\OSTRAK\\version", "/c/OSTRAK/Version"},
        {"C:\\OSTRAK\\..\\ostrak\\.\\VERSION\\\\textos.ini", "/c/OSTRAK/Version/Textos.ini"},
        {"C:\\", "/c/"},
        {"D:\\Datos\\x.txt", "/d/Datos/x.txt"},
        {"\\\\server\\share\\dir\\x.doc", "/unc/Server/Share/dir/x.doc"},
        {"\\\\otro\\docs\\a.pdf", "/unc/otro/docs/a.pdf"},
    };
    // The row with dots shows the reduction: OSTRAK is entered, ".." drops it, ostrak is entered
    // again, "." and the empty element between two backslashes vanish, and Version/Textos.ini
    // remains. A path with no drive goes under /c, and a trailing delimiter survives the mapping.
    for (const Case& c : cases)
        EXPECT_EQ(MapWindowsPath(c.windows), root + c.local) << c.windows;
}

TEST_F(PathsTest, LocalPathsPassUntouchedAndMappingIsIdempotent)
{
    EXPECT_EQ(MapWindowsPath("/tmp/Some/File.TXT"), QString("/tmp/Some/File.TXT"));
    EXPECT_EQ(MapWindowsPath("relative/x.txt"), QString("relative/x.txt"));
    EXPECT_EQ(MapWindowsPath(""), QString(""));
    EXPECT_FALSE(IsWindowsPath("/tmp/x"));
    // A drive letter with a colon or a single backslash is enough to make a name a Windows one;
    // forward slashes alone are not.
    EXPECT_TRUE(IsWindowsPath("c:x"));
    EXPECT_TRUE(IsWindowsPath("sub\\x"));
    // Nothing exists on disk here, so the caller's spelling is kept. The result has neither a
    // drive nor a backslash, so a second mapping takes it for a local path; code may therefore map
    // a name without knowing whether it was mapped already.
    const QString once = MapWindowsPath("C:\\OSTRAK\\VERSION\\textos.ini");
    EXPECT_EQ(MapWindowsPath(once), once);
}

TEST_F(PathsTest, ParentElementsThatLeaveTheRootAreRefused)
{
    // Each name has one ".." more than it has elements to drop. In C:\OSTRAK\..\..\x the first one
    // drops OSTRAK and the second has nothing left. The root of a share is the share, so ".." may
    // not reach a sibling share, and "c:..\x" counts from the drive's root.
    for (const char* bad : {"C:\\..\\etc\\passwd", "C:\\OSTRAK\\..\\..\\x", "\\..\\x",
                            "\\\\server\\share\\..\\other\\x", "c:..\\x"}) {
        // Caught by hand, not with EXPECT_THROW, because the message must quote the name as the
        // caller wrote it and give the reason.
        try {
            MapWindowsPath(bad);
            ADD_FAILURE() << bad << " was mapped";
        } catch (const EInOutError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(bad))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains("leaves its root")) << e.Message().toStdString();
        }
    }
    // A file function passes the refusal on as an exception; answering false would make it look
    // like a missing file.
    EXPECT_THROW(FileExists("C:\\..\\..\\etc\\passwd"), EInOutError);
}

TEST_F(PathsTest, FileFunctionsFindEntriesWithoutCase)
{
    // This call fixes the spelling Ostrak/Consultas on disk. The later one in capitals must land
    // in the same folders and add only Otra, not build a second tree beside them.
    EXPECT_TRUE(ForceDirectories("c:\\Ostrak\\Consultas\\Sub"));
    EXPECT_TRUE(QFileInfo(root + "/c/Ostrak/Consultas/Sub").isDir());
    EXPECT_TRUE(ForceDirectories("C:\\OSTRAK\\CONSULTAS\\Otra\\"));
    EXPECT_TRUE(QFileInfo(root + "/c/Ostrak/Consultas/Otra").isDir());
    EXPECT_THROW(ForceDirectories(""), EInOutError);

    EXPECT_TRUE(DirectoryExists("C:\\OSTRAK\\consultas"));
    EXPECT_FALSE(FileExists("C:\\OSTRAK\\consultas"));
    Touch(root + "/c/Ostrak/Consultas/Emple.ZQB", "abc");
    EXPECT_TRUE(FileExists("c:\\ostrak\\consultas\\emple.zqb"));
    EXPECT_FALSE(DirectoryExists("c:\\ostrak\\consultas\\emple.zqb"));
    // Three bytes for "abc". A missing file gives -1, which keeps it apart from an empty one.
    EXPECT_EQ(FileSize("c:\\ostrak\\consultas\\emple.zqb"), 3);
    EXPECT_EQ(FileSize("c:\\ostrak\\consultas\\none.zqb"), -1);

    Touch(root + "/c/Ostrak/Consultas/Other.zqb");
    // The target exists as Other.zqb, so a name differing only in case still blocks the rename,
    // and the source stays where it was.
    EXPECT_FALSE(RenameFile("c:\\ostrak\\consultas\\emple.zqb", "c:\\ostrak\\consultas\\other.zqb"));
    EXPECT_TRUE(FileExists("c:\\ostrak\\consultas\\emple.zqb"));
    // No entry matches the new name, so it is created with the caller's spelling.
    EXPECT_TRUE(RenameFile("c:\\ostrak\\consultas\\emple.zqb", "c:\\ostrak\\consultas\\Nuevo.zqb"));
    EXPECT_TRUE(QFile::exists(root + "/c/Ostrak/Consultas/Nuevo.zqb"));
    EXPECT_FALSE(RenameFile("c:\\ostrak\\consultas\\missing.zqb", "c:\\ostrak\\consultas\\m2.zqb"));

    // With true as the last argument an existing target makes the copy fail, and its size stays at
    // 1; with false it is overwritten and grows to 3.
    EXPECT_FALSE(CopyFile("c:\\ostrak\\consultas\\nuevo.zqb", "c:\\ostrak\\consultas\\other.zqb", true));
    EXPECT_EQ(FileSize("c:\\ostrak\\consultas\\other.zqb"), 1);
    EXPECT_TRUE(CopyFile("c:\\ostrak\\consultas\\nuevo.zqb", "c:\\ostrak\\consultas\\other.zqb", false));
    EXPECT_EQ(FileSize("c:\\ostrak\\consultas\\other.zqb"), 3);

    EXPECT_FALSE(DeleteFile("c:\\ostrak\\consultas\\sub"));  // a folder is not a file
    EXPECT_TRUE(DeleteFile("C:\\OSTRAK\\CONSULTAS\\NUEVO.ZQB"));
    // A second deletion finds nothing and answers false without raising an error.
    EXPECT_FALSE(DeleteFile("C:\\OSTRAK\\CONSULTAS\\NUEVO.ZQB"));
    EXPECT_TRUE(RemoveDir("c:\\ostrak\\consultas\\sub"));
    EXPECT_FALSE(DirectoryExists("c:\\ostrak\\consultas\\sub"));
}

TEST(FileNames, PartsOfNamesWithEitherDelimiter)
{
    // The columns after the name are the expected parts. The path keeps its final delimiter and
    // the folder drops it, except for C:\, where dropping it would change the meaning.
    struct Case {
        const char* name;
        const char* fileName;
        const char* path;
        const char* dir;
        const char* ext;
        const char* drive;
    } cases[] = {
        {"C:\\OSTRAK\\VERSION\\textos.ini", "textos.ini", "C:\\OSTRAK\\VERSION\\", "C:\\OSTRAK\\VERSION",
         ".ini", "C:"},
        {"c:\\Ostrak\\Consultas\\", "", "c:\\Ostrak\\Consultas\\", "c:\\Ostrak\\Consultas", "", "c:"},
        {"C:\\file.txt", "file.txt", "C:\\", "C:\\", ".txt", "C:"},
        {"C:file.txt", "file.txt", "C:", "C:", ".txt", "C:"},
        {"/home/u/a.b/readme", "readme", "/home/u/a.b/", "/home/u/a.b", "", ""},
        {"dir/sub\\x.tar.gz", "x.tar.gz", "dir/sub\\", "dir/sub", ".gz", ""},
        {"\\\\server\\share\\f.doc", "f.doc", "\\\\server\\share\\", "\\\\server\\share", ".doc",
         "\\\\server\\share"},
        {"plain", "plain", "", "", "", ""},
        {".bashrc", ".bashrc", "", "", ".bashrc", ""},
        {"", "", "", "", "", ""},
    };
    // The last delimiter of either kind, or the drive's colon, ends the path. The extension starts
    // at the last dot after it, so the dot in a.b/readme does not count, and .bashrc is all
    // extension.
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFileName(c.name), QString(c.fileName)) << c.name;
        EXPECT_EQ(ExtractFilePath(c.name), QString(c.path)) << c.name;
        EXPECT_EQ(ExtractFileDir(c.name), QString(c.dir)) << c.name;
        EXPECT_EQ(ExtractFileExt(c.name), QString(c.ext)) << c.name;
        EXPECT_EQ(ExtractFileDrive(c.name), QString(c.drive)) << c.name;
    }
}

TEST(FileNames, ChangeExtensionAndTrailingDelimiters)
{
    struct Case {
        const char* name;
        const char* ext;
        const char* expected;
    } cases[] = {
        {"C:\\a\\b.txt", ".xml", "C:\\a\\b.xml"},
        {"C:\\a.dir\\b", ".xml", "C:\\a.dir\\b.xml"},
        {"report.tar.gz", "", "report.tar"},
        {"/x/app", ".xml", "/x/app.xml"},
        {"name.", ".ini", "name.ini"},
    };
    // Only a dot in the last element is replaced: a.dir\b gains .xml at its end. A final dot
    // counts as an empty extension, so "name." becomes name.ini with one dot.
    for (const Case& c : cases)
        EXPECT_EQ(ChangeFileExt(c.name, c.ext), QString(c.expected)) << c.name;

    // The delimiter added follows the name: a slash for local paths, a backslash for Windows
    // names, "C:" and the empty name. A name that already ends in one is left alone.
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\OSTRAK"), QString("C:\\OSTRAK\\"));
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:"), QString("C:\\"));
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\OSTRAK\\"), QString("C:\\OSTRAK\\"));
    EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp/x"), QString("/tmp/x/"));
    EXPECT_EQ(IncludeTrailingPathDelimiter(""), QString("\\"));
    EXPECT_EQ(IncludeTrailingBackslash("/tmp/x/"), QString("/tmp/x/"));
    EXPECT_EQ(ExcludeTrailingPathDelimiter("C:\\OSTRAK\\"), QString("C:\\OSTRAK"));
    EXPECT_EQ(ExcludeTrailingBackslash("/tmp/x/"), QString("/tmp/x"));
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/tmp/x"), QString("/tmp/x"));
}

TEST(FileNames, WildcardMasksWithoutCase)
{
    struct Case {
        const char* name;
        const char* mask;
        bool matches;
    } cases[] = {
        {"Emple.ZQB", "*.zqb", true},  {"emple.zqb.bak", "*.zqb", false},
        {"README", "*.*", true},       {"a.b.c", "*.*", true},
        {"Abc", "A*.*", true},         {"abc.txt", "A*.*", true},
        {"bca.txt", "A*.*", false},    {"a1.txt", "a?.txt", true},
        {"a12.txt", "a?.txt", false},  {"x[1].txt", "x[1].txt", true},
        {"x1.txt", "x[1].txt", false}, {"anything", "*", true},
        {"a+b.txt", "a+b.*", true},
    };
    // The mask must cover the whole name, so *.zqb rejects emple.zqb.bak. "*.*" also accepts names
    // with no dot, "?" stands for exactly one character, and brackets and plus signs are plain
    // text.
    for (const Case& c : cases)
        EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " / " << c.mask;
}

TEST_F(PathsTest, ListingByMaskIsSortedWithoutCase)
{
    for (const char* name : {"B.ZQB", "a.zqb", "c.txt", "Abc", "A1.txt", ".hidden.zqb"})
        Touch(root + "/c/Ostrak/Consultas/" + name);
    // A folder whose name fits *.zqb, so the listings below prove that the kind is checked as well
    // as the mask.
    QDir().mkpath(root + "/c/Ostrak/Consultas/Adir.zqb");

    // Files are the default kind, so Adir.zqb is absent. Plain character order would put B.ZQB
    // before a.zqb.
    EXPECT_EQ(ListDirectory("C:\\OSTRAK\\CONSULTAS", "*.zqb"),
              QStringList({".hidden.zqb", "a.zqb", "B.ZQB"}));
    EXPECT_EQ(ListDirectory("c:\\ostrak\\consultas\\", "A*.*"), QStringList({"a.zqb", "A1.txt", "Abc"}));
    EXPECT_EQ(ListDirectory("c:\\ostrak\\consultas", "*.zqb", TFileListKind::Directories),
              QStringList({"Adir.zqb"}));
    EXPECT_EQ(ListDirectory("c:\\ostrak\\consultas", "a*", TFileListKind::Both),
              QStringList({"a.zqb", "A1.txt", "Abc", "Adir.zqb"}));
    EXPECT_TRUE(ListDirectory("c:\\ostrak\\nowhere", "*").isEmpty());

    TSearchRec sr;
    QStringList found;
    // The subtraction clears the folder bit, which keeps Adir.zqb out of the search. Zero means a
    // match was found.
    ASSERT_EQ(FindFirst("c:\\ostrak\\consultas\\*.ZQB", faAnyFile - faDirectory, sr), 0);
    // FindFirst has already filled in the first match, so the body runs before FindNext is asked
    // for another.
    do {
        found << sr.Name;
        EXPECT_EQ(sr.Attr & faDirectory, 0);
    } while (FindNext(sr) == 0);
    FindClose(sr);
    EXPECT_EQ(found, QStringList({".hidden.zqb", "a.zqb", "B.ZQB"}));
    ASSERT_EQ(FindFirst("c:\\ostrak\\consultas\\adir*", faDirectory, sr), 0);
    EXPECT_EQ(sr.Name, QString("Adir.zqb"));
    EXPECT_NE(sr.Attr & faDirectory, 0);
    EXPECT_NE(FindNext(sr), 0);
    EXPECT_NE(FindFirst("c:\\ostrak\\consultas\\*.none", faAnyFile, sr), 0);
    EXPECT_NE(FindFirst("c:\\ostrak\\nowhere\\*.*", faAnyFile, sr), 0);
}
