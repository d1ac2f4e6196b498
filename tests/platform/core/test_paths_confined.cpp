// Files reached through Windows names stay under OSTRAK_HOME: hostile share
// names and symbolic links out of the root are refused by every file
// function, INI file, string list and the registry, and nothing outside the
// root is read, written, created or removed. Links that stay inside the root
// work as plain folders.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <functional>

#include "platform/core/Classes.h"
#include "platform/core/IniFiles.h"
#include "platform/core/Registry.h"
#include "platform/core/WinPaths.h"
#include "support/QtPrinters.h"

namespace {

// Creates missing parent folders and replaces old content. It takes local paths and goes straight
// to Qt, so the tests can plant files outside the root without the functions under test.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The marker keeps a missing or unreadable file apart from an empty one when contents are
// compared.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The target is stored as given. A relative one is therefore resolved from the folder that holds
// the link, not from the working directory, and a target that does not exist is accepted.
void Link(const QString& target, const QString& link)
{
    QDir().mkpath(QFileInfo(link).absolutePath());
    ASSERT_TRUE(QFile::link(target, link)) << link.toStdString();
}

// Every entry under a folder with its content ("<dir>" for folders), links
// listed as links and not followed.
QMap<QString, QByteArray> Snapshot(const QString& folder)
{
    // Keyed by path, so two snapshots compare equal whatever order the folder was walked in, and
    // an added, removed or rewritten entry makes them differ.
    QMap<QString, QByteArray> entries;
    // Qt lists broken links only when System is asked for; without it the dangling and looping
    // links would be missing from the comparison.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // The link test comes first because isDir and ReadAll look through a link and would record
        // its target instead.
        entries.insert(path, info.isSymLink() ? "<link " + info.symLinkTarget().toUtf8() + ">"
                             : info.isDir()   ? QByteArray("<dir>")
                                              : ReadAll(path));
    }
    return entries;
}

// Builds a root and a forbidden folder side by side, plants files and links in both, and records
// the forbidden side so that a test can check after each step that it has not changed.
class ConfinedPathsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The root is a subfolder of the temporary folder, not the folder itself, so that climbing
        // out of it reaches a real place holding files to find.
        root = m_dir.path() + "/home";
        outside = m_dir.path() + "/outside";
        m_oldHome = qgetenv("OSTRAK_HOME");
        qputenv("OSTRAK_HOME", root.toUtf8());

        WriteAll(outside + "/secret.txt", "secret\n");
        WriteAll(outside + "/dir/inner.ini", "[S]\r\nK=outside\r\n");
        QDir().mkpath(outside + "/emptydir");
        // This file is the inside partner for the operations that take two names.
        WriteAll(root + "/c/Ostrak/own.ini", "[S]\r\nK=inside\r\n");
        WriteAll(root + "/d/Datos/kept.txt", "kept\n");
        WriteAll(root + "/unc/srv/shr/doc.txt", "doc\n");

        // Links out of the root: to a folder, to a file, to a file that does
        // not exist yet, relative, through a chain, and a loop.
        Link(outside + "/dir", root + "/c/OutDir");
        Link(outside + "/secret.txt", root + "/c/OutFile.ini");
        // Writing through this link would create new.ini outside, so checking only targets that
        // exist would not be enough.
        Link(outside + "/new.ini", root + "/c/Dangling.ini");
        Link(outside + "/emptydir", root + "/c/OutEmpty");
        // Resolved from home/c: one step up is home, the second is the temporary folder, and
        // outside lies there.
        Link("../../outside", root + "/c/RelOut");
        // The link sits three folders below home, so four steps up are needed to reach the
        // temporary folder.
        Link("../../../../outside", root + "/unc/srv/shr/Up");
        // The first hop ends inside the root and only the second leaves it, so a check that stops
        // after one link would miss it.
        Link("Hop2", root + "/c/Hop1");
        Link(outside + "/dir", root + "/c/Hop2");
        // The two links name each other and never reach a file; the table below expects them to be
        // refused as leaving the root.
        Link("Loop2", root + "/c/Loop1");
        Link("Loop1", root + "/c/Loop2");
        // Links that stay inside.
        Link(root + "/d/Datos", root + "/c/InDir");
        // One step up from home/c is home, so this relative link stays inside; InHop adds a second
        // link in front of it.
        Link("../d/Datos", root + "/c/InRel");
        Link("InRel", root + "/c/InHop");
        Link(root + "/unc/srv/shr", root + "/c/Share");

        // Taken last, once everything outside has been planted; earlier, the fixture's own files
        // would show up as changes.
        m_outsideBefore = Snapshot(outside);
    }

    void TearDown() override { qputenv("OSTRAK_HOME", m_oldHome); }

    void ExpectOutsideUntouched(const std::string& context)
    {
        EXPECT_EQ(Snapshot(outside), m_outsideBefore) << context;
    }

    QString root;
    QString outside;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    QMap<QString, QByteArray> m_outsideBefore;
};

// Names that leave the root, each with what the refusal says.
struct Hostile {
    const char* name;
    const char* reason;
};

// The first group fails on the share itself: a server or share that is empty, missing, "." or
// "..". The second has a usable drive or share and fails while its elements and links are
// followed. \\srv\shr\..\..\x belongs there, since srv and shr are valid names. Missing elements
// behind an outward link, as in OutDir\sub\deeper, are refused too.
const Hostile kHostile[] = {
    {"\\\\..\\..\\x", "server and share"},
    {"\\\\..\\..\\outside\\secret.txt", "server and share"},
    {"\\\\../../outside/secret.txt", "server and share"},
    {"\\\\.\\share\\x", "server and share"},
    {"\\\\server\\..\\x", "server and share"},
    {"\\\\server\\.\\x", "server and share"},
    {"\\\\\\share\\x", "server and share"},
    {"\\\\server\\\\x", "server and share"},
    {"\\\\server", "server and share"},
    {"\\\\", "server and share"},
    {"C:\\..\\..\\outside\\secret.txt", "leaves its root"},
    {"\\\\srv\\shr\\..\\..\\x", "leaves its root"},
    {"C:\\OutDir\\inner.ini", "leaves its root"},
    {"c:\\outdir\\INNER.INI", "leaves its root"},
    {"C:\\OutDir\\new.ini", "leaves its root"},
    {"C:\\OutDir\\sub\\deeper\\new.ini", "leaves its root"},
    {"C:\\OutFile.ini", "leaves its root"},
    {"C:\\Dangling.ini", "leaves its root"},
    {"C:\\RelOut\\secret.txt", "leaves its root"},
    {"C:\\RelOut\\dir\\inner.ini", "leaves its root"},
    {"\\\\srv\\shr\\Up\\secret.txt", "leaves its root"},
    {"C:\\Hop1\\inner.ini", "leaves its root"},
    {"C:\\InDir\\..\\OutDir\\inner.ini", "leaves its root"},
    {"C:\\Loop1\\x.ini", "leaves its root"},
};

// One call under test. It receives the hostile name and the Windows name of a file inside the
// root, which only the operations needing a second name use.
struct Operation {
    const char* what;
    std::function<void(const QString& hostile, const QString& inside)> run;
};

// Results are dropped because a hostile name must end in an exception; returning false or an empty
// value counts as a failure in the test.
const Operation kOperations[] = {
    {"MapWindowsPath", [](const QString& h, const QString&) { MapWindowsPath(h); }},
    {"TIniFile::WriteString",
     [](const QString& h, const QString&) { TIniFile(h).WriteString("S", "K", "x"); }},
    {"TIniFile::ReadString", [](const QString& h, const QString&) { TIniFile(h).ReadString("S", "K", ""); }},
    {"TIniFile::EraseSection", [](const QString& h, const QString&) { TIniFile(h).EraseSection("S"); }},
    {"TIniFile::DeleteKey", [](const QString& h, const QString&) { TIniFile(h).DeleteKey("S", "K"); }},
    {"TMemIniFile load", [](const QString& h, const QString&) { TMemIniFile ini(h); }},
    {"TMemIniFile::UpdateFile after Rename",
     [](const QString& h, const QString& inside) {
         // The object starts on the inside file and meets the hostile name only through Rename.
         // The refusal may come from there or from UpdateFile, and own.ini must not receive the
         // pending value either, as the final snapshot of the root shows.
         TMemIniFile ini(inside);
         ini.WriteString("S", "K", "x");
         ini.Rename(h, false);
         ini.UpdateFile();
     }},
    {"TStringList::SaveToFile",
     [](const QString& h, const QString&) {
         TStringList list;
         list.Add("written");
         list.SaveToFile(h);
     }},
    {"TStringList::LoadFromFile",
     [](const QString& h, const QString&) {
         TStringList list;
         list.LoadFromFile(h);
     }},
    {"ForceDirectories", [](const QString& h, const QString&) { ForceDirectories(h); }},
    {"CreateDir", [](const QString& h, const QString&) { CreateDir(h); }},
    {"RemoveDir", [](const QString& h, const QString&) { RemoveDir(h); }},
    {"DeleteFile", [](const QString& h, const QString&) { DeleteFile(h); }},
    {"RenameFile to", [](const QString& h, const QString& inside) { RenameFile(inside, h); }},
    {"RenameFile from", [](const QString& h, const QString& inside) { RenameFile(h, inside + ".moved"); }},
    {"CopyFile to", [](const QString& h, const QString& inside) { CopyFile(inside, h, false); }},
    {"CopyFile from", [](const QString& h, const QString& inside) { CopyFile(h, inside + ".copy", false); }},
    {"FileExists", [](const QString& h, const QString&) { FileExists(h); }},
    {"DirectoryExists", [](const QString& h, const QString&) { DirectoryExists(h); }},
    {"FileSize", [](const QString& h, const QString&) { FileSize(h); }},
    {"FileModified", [](const QString& h, const QString&) { FileModified(h); }},
    {"ListDirectory", [](const QString& h, const QString&) { ListDirectory(h); }},
    {"FindFirst",
     [](const QString& h, const QString&) {
         TSearchRec sr;
         // The mask is joined to the hostile name, so the error may quote a longer path; the test
         // looks for the name as a part of the message.
         FindFirst(IncludeTrailingPathDelimiter(h) + "*.*", faAnyFile, sr);
     }},
};

}  // namespace

TEST_F(ConfinedPathsTest, EveryFileFunctionRefusesNamesThatLeaveTheRoot)
{
    const QString inside = "C:\\Ostrak\\own.ini";
    // One snapshot for the whole run is enough, because not one of the operations may change
    // anything in the root.
    const QMap<QString, QByteArray> insideBefore = Snapshot(root);
    for (const Hostile& h : kHostile) {
        for (const Operation& op : kOperations) {
            const std::string context = std::string(op.what) + " on " + h.name;
            try {
                // Each pair must raise EInOutError with the expected reason and the name as
                // written. An error of another class is reported with its class name, and the loop
                // goes on to the next pair.
                op.run(QString::fromUtf8(h.name), inside);
                ADD_FAILURE() << context << ": no error";
            } catch (const EInOutError& e) {
                EXPECT_TRUE(e.Message().contains(h.reason)) << context << ": " << e.Message().toStdString();
                EXPECT_TRUE(e.Message().contains(QString::fromUtf8(h.name))) << context;
            } catch (const Exception& e) {
                ADD_FAILURE() << context << ": " << e.ClassName().toStdString() << " "
                              << e.Message().toStdString();
            }
            // Checked after each pair, not once at the end, so that a failure names the operation
            // and the path that caused it.
            ExpectOutsideUntouched(context);
        }
    }
    // Nothing was made, moved or removed inside the root either.
    EXPECT_EQ(Snapshot(root), insideBefore);
}

TEST_F(ConfinedPathsTest, LinksThatStayInsideTheRootWorkAsFolders)
{
    struct Case {
        const char* windows;
        const char* real;  // where the file lands, relative to the root
    } cases[] = {
        {"C:\\InDir\\a.ini", "/d/Datos/a.ini"},     {"c:\\indir\\b.ini", "/d/Datos/b.ini"},
        {"C:\\InRel\\c.ini", "/d/Datos/c.ini"},     {"C:\\InHop\\d.ini", "/d/Datos/d.ini"},
        {"C:\\Share\\e.ini", "/unc/srv/shr/e.ini"},
    };
    for (const Case& c : cases) {
        // The temporary object is gone at the end of the statement, and the next line reads the
        // real file with Qt, so the text must be on disk by then.
        TIniFile(c.windows).WriteString("Sec", "Key", c.windows);
        EXPECT_EQ(ReadAll(root + c.real), QByteArray("[Sec]\r\nKey=") + c.windows + "\r\n") << c.windows;
        EXPECT_EQ(TIniFile(c.windows).ReadString("Sec", "Key", ""), QString(c.windows));
    }

    TStringList list;
    list.Add("line");
    list.SaveToFile("C:\\InRel\\list.txt");
    EXPECT_EQ(ReadAll(root + "/d/Datos/list.txt"), QByteArray("line\r\n"));
    TStringList back;
    // Two links and another spelling lead to the file saved through InRel a moment ago.
    back.LoadFromFile("c:\\inhop\\LIST.TXT");
    EXPECT_EQ(back.ToStringList(), QStringList({"line"}));

    EXPECT_TRUE(ForceDirectories("C:\\InDir\\Nueva\\Sub"));
    EXPECT_TRUE(QFileInfo(root + "/d/Datos/Nueva/Sub").isDir());
    // Both links lead to d/Datos, so this is a rename within one folder.
    EXPECT_TRUE(RenameFile("C:\\InDir\\kept.txt", "C:\\InRel\\moved.txt"));
    EXPECT_EQ(ReadAll(root + "/d/Datos/moved.txt"), QByteArray("kept\n"));
    // The copy may insist on a new target because d/Datos has no doc.txt yet.
    EXPECT_TRUE(CopyFile("C:\\Share\\doc.txt", "C:\\InDir\\doc.txt", true));
    EXPECT_EQ(ReadAll(root + "/d/Datos/doc.txt"), QByteArray("doc\n"));
    EXPECT_TRUE(DeleteFile("C:\\InHop\\doc.txt"));
    EXPECT_FALSE(QFile::exists(root + "/d/Datos/doc.txt"));
    // Four files written through three different links appear in one listing, since those links
    // share a folder; e.ini went to the share.
    EXPECT_EQ(ListDirectory("C:\\InDir", "*.ini"), QStringList({"a.ini", "b.ini", "c.ini", "d.ini"}));
    ExpectOutsideUntouched("inside links");
}

TEST_F(ConfinedPathsTest, ARootThatIsItselfALinkStillConfinesAndWorks)
{
    // OSTRAK_HOME may name the root through a link; inside stays inside.
    const QString alias = QFileInfo(root).absolutePath() + "/alias";
    // The alias stands beside the root, not in it, so the name in OSTRAK_HOME differs from the
    // place its files resolve to.
    Link(root, alias);
    qputenv("OSTRAK_HOME", alias.toUtf8());
    // The file resolves to a path under home, not under alias. Comparing it with the variable's
    // text alone would refuse a file that is inside.
    TIniFile("C:\\Ostrak\\own.ini").WriteString("S", "K", "through alias");
    EXPECT_EQ(TIniFile("C:\\Ostrak\\own.ini").ReadString("S", "K", ""), QString("through alias"));
    EXPECT_THROW(TIniFile("C:\\OutDir\\inner.ini").WriteString("S", "K", "x"), EInOutError);
    EXPECT_THROW(MapWindowsPath("C:\\RelOut\\secret.txt"), EInOutError);
    ExpectOutsideUntouched("aliased root");
}

TEST_F(ConfinedPathsTest, ARegistryStoreReachedThroughALinkOutOfTheRootIsNeitherReadNorWritten)
{
    // A valid store outside the root, and two ways of pointing the root's
    // registry at it: the folder and the file.
    const QByteArray store =
        R"({"name":"","values":[],"keys":[{"name":"SOFTWARE","values":[{"name":"V","type":"string","data":"out"}],"keys":[]}]})";
    // The file in reg bears the store's own name, as the folder link needs; store.json can have
    // another because the file link supplies the name.
    WriteAll(outside + "/reg/HKEY_CURRENT_USER.json", store);
    WriteAll(outside + "/store.json", store);
    // The fixture's snapshot is older than these two files, so this test needs one of its own.
    const QMap<QString, QByteArray> before = Snapshot(outside);

    for (const char* layout : {"folder", "file"}) {
        // The link first: removing a folder through it would empty the target.
        QFile::remove(root + "/registry");
        // Does nothing on the first pass. On the second the folder link is already gone, so a real
        // registry folder can be made to hold the file link.
        QDir(root + "/registry").removeRecursively();
        if (QByteArray(layout) == "folder")
            Link(outside + "/reg", root + "/registry");
        else
            Link(outside + "/store.json", root + "/registry/HKEY_CURRENT_USER.json");

        TRegistry reg;
        // The linked store does contain SOFTWARE, so false shows it was not read. Reads treat the
        // store as having no keys, while an attempt to create one raises an error.
        EXPECT_FALSE(reg.OpenKey("\\SOFTWARE", false)) << layout;
        EXPECT_FALSE(reg.KeyExists("\\SOFTWARE")) << layout;
        try {
            reg.OpenKey("\\SOFTWARE\\Nueva", true);
            ADD_FAILURE() << layout << ": the key was made";
        } catch (const ERegistryException& e) {
            EXPECT_TRUE(e.Message().contains("outside")) << e.Message().toStdString();
        }
        EXPECT_EQ(Snapshot(outside), before) << layout;
    }
}
