// Loading the maker's libraries by their Windows names: the search path,
// names without case, callable exports, and null results instead of crashes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/core/DynLibs.h"
#include "support/QtPrinters.h"

namespace {

using AddFn = int (*)(int, int);
using CallsFn = int (*)();
using GreetingFn = int (*)(char*, int);

// The build names the folder of the sample library; a build that does not
// finds it beside the test programs, in fixtures/libsample.
const QString kSampleDir =
#ifdef OSTRAK_SAMPLE_LIB_DIR
    QStringLiteral(OSTRAK_SAMPLE_LIB_DIR);
#else
    // Computed while globals are initialised, so GetModuleFileName(0) has to give the path of the
    // running program before main starts.
    QFileInfo(GetModuleFileName(0)).absolutePath() + QStringLiteral("/fixtures/libsample");
#endif

// googletest builds a new fixture object for each test, so every test starts with an empty
// temporary folder as OSTRAK_HOME and with the sample folder on the search path. Tests may change
// both variables and fill the folder as they like.
class DynLibsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldPath = qgetenv("OSTRAK_LIB_PATH");
        m_oldHome = qgetenv("OSTRAK_HOME");
        // The missing folder and the empty entry between the two colons stand ahead of the sample
        // folder, so a search that stops at either of them finds nothing.
        qputenv("OSTRAK_LIB_PATH", ("/nonexistent/folder::" + kSampleDir).toUtf8());
        qputenv("OSTRAK_HOME", m_dir.path().toUtf8());
    }
    void TearDown() override
    {
        // The environment belongs to the whole process. Without this, later tests would search
        // folders that QTemporaryDir deletes along with the fixture.
        qputenv("OSTRAK_LIB_PATH", m_oldPath);
        qputenv("OSTRAK_HOME", m_oldHome);
    }

    QString Temp() const { return m_dir.path(); }

    // A copy of the sample library under another file name.
    QString CopySample(const QString& path) const
    {
        // QFile::copy neither creates folders nor overwrites a file, so the folder is made first
        // and the path must not be in use yet.
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(QFile::copy(kSampleDir + "/libSample.so", path));
        return path;
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
    QByteArray m_oldHome;
};

}  // namespace

TEST_F(DynLibsTest, FindsTheLibraryByTheSuitesNames)
{
    // Stops here with the folder's name when the sample library was not built, instead of failing
    // once for every spelling below.
    ASSERT_TRUE(QFile::exists(kSampleDir + "/libSample.so")) << kSampleDir.toStdString();
    const QString expected = QFileInfo(kSampleDir + "/libSample.so").absoluteFilePath();
    // The names vary in case, extension and lib prefix. The last two carry folders that do not
    // hold the library, so the search has to go on with the bare file name.
    for (const char* name : {"Sample.dll", "sample.DLL", "Sample", "SAMPLE", "libSample.so",
                             "C:\\Windows\\System32\\Sample.dll", "\\\\server\\libs\\sample.dll"}) {
        EXPECT_EQ(FindLibraryFile(name), expected) << name;
        const HMODULE h = LoadLibrary(name);
        ASSERT_NE(h, 0u) << name << ": " << LibraryLastErrorText().toStdString();
        EXPECT_EQ(LibraryLastError(), 0u);
        EXPECT_EQ(GetModuleFileName(h), expected);
        auto add = GetProcAddressAs<AddFn>(h, "SampleAdd");
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(add(2, 3), 5);
        // Undoes this round's load, so the next spelling has to load the library by itself and
        // cannot lean on a handle still open.
        EXPECT_TRUE(FreeLibrary(h));
    }
}

TEST_F(DynLibsTest, MissingLibrariesAndExportsGiveNullsAndAReason)
{
    // The empty name and the path that climbs above the drive's root must end like any library
    // that is not found, without an exception.
    for (const char* name : {"ErrorLib.dll", "NoSuchLib", "", "C:\\..\\..\\Sample2.dll"}) {
        EXPECT_EQ(LoadLibrary(name), 0u) << name;
        EXPECT_EQ(LibraryLastError(), 126u) << name;
        EXPECT_TRUE(LibraryLastErrorText().contains(QString::fromUtf8(name)))
            << LibraryLastErrorText().toStdString();
        EXPECT_EQ(FindLibraryFile(name), QString()) << name;
    }

    const HMODULE h = LoadLibrary("Sample.dll");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(GetProcAddress(h, "PGnMostrarError"), nullptr);
    // 127 is the Windows code for an export that is not found, as 126 is for a module. It is read
    // before the next look-up can replace it.
    EXPECT_EQ(LibraryLastError(), 127u);
    EXPECT_TRUE(LibraryLastErrorText().contains("PGnMostrarError"));
    EXPECT_EQ(GetProcAddress(h, "sampleadd"), nullptr);  // export names keep their case
    EXPECT_EQ(GetProcAddress(h, ""), nullptr);
    EXPECT_NE(GetProcAddress(h, QString("SampleGreeting")), nullptr);
    EXPECT_TRUE(FreeLibrary(h));

    // Zero is refused as a handle here, although GetModuleFileName takes 0 as the running program.
    EXPECT_EQ(GetProcAddress(HMODULE(0), "SampleAdd"), nullptr);
    EXPECT_EQ(LibraryLastError(), 6u);
    EXPECT_FALSE(FreeLibrary(0));
    // A made-up handle has to be recognised as unknown and refused, not followed as a pointer.
    EXPECT_FALSE(FreeLibrary(HMODULE(12345)));
    EXPECT_EQ(LibraryLastError(), 6u);
}

TEST_F(DynLibsTest, LoadedTwiceStaysUntilFreedTwice)
{
    const HMODULE first = LoadLibrary("Sample.dll");
    // The other spelling leads to the same file, so it gives the same handle and only adds one to
    // the loads that must be freed.
    const HMODULE second = LoadLibrary("sample");
    ASSERT_NE(first, 0u);
    EXPECT_EQ(first, second);
    auto add = GetProcAddressAs<AddFn>(first, "SampleAdd");
    auto calls = GetProcAddressAs<CallsFn>(first, "SampleCalls");
    ASSERT_TRUE(add && calls);
    // Only the difference counts: other tests in the process may have used the library before, so
    // the counter need not start at zero.
    const int before = calls();
    add(1, 1);
    EXPECT_EQ(calls(), before + 1);

    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_NE(GetProcAddress(second, "SampleAdd"), nullptr);  // still loaded once
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_FALSE(FreeLibrary(second));  // nothing left to free, no crash
    EXPECT_EQ(GetProcAddress(second, "SampleAdd"), nullptr);
    // Once the last load is freed the handle is dead for every call: freeing gives false, the
    // export null and the file name an empty text.
    EXPECT_EQ(GetModuleFileName(second), QString());
}

TEST_F(DynLibsTest, ExportsHandBackTexts)
{
    const HMODULE h = LoadLibrary("Sample.dll");
    ASSERT_NE(h, 0u);
    auto greeting = GetProcAddressAs<GreetingFn>(h, "SampleGreeting");
    ASSERT_NE(greeting, nullptr);
    char buffer[64] = {};
    // The result is the length without the closing zero: 4 + 1 + 5 + 1 + 6 = 17.
    EXPECT_EQ(greeting(buffer, int(sizeof(buffer))), 17);
    EXPECT_STREQ(buffer, "Hola desde Sample");
    char small[5] = {};
    // Five bytes hold four characters and the closing zero. The result is what was written, 4, not
    // the 17 of the full text.
    EXPECT_EQ(greeting(small, int(sizeof(small))), 4);
    EXPECT_STREQ(small, "Hola");
    FreeLibrary(h);
}

TEST_F(DynLibsTest, SearchOrderFolderOfTheNameThenPathThenExecutable)
{
    // A folder named in the call is searched first, through the path mapper
    // and without case.
    const QString inFolder = CopySample(Temp() + "/c/Ostrak/Libs/libInFolder.so");
    // Drive C: becomes the folder c under OSTRAK_HOME, OSTRAK\LIBS matches Ostrak/Libs, and
    // infolder.dll turns into libInFolder.so.
    EXPECT_EQ(FindLibraryFile("C:\\OSTRAK\\LIBS\\infolder.dll"), inFolder);
    EXPECT_EQ(FindLibraryFile("InFolder.dll"), QString());  // not on the search path

    // File names match without case, and <Name>.so is found as well.
    const QString upper = CopySample(Temp() + "/path/LIBCASETEST.SO");
    const QString plain = CopySample(Temp() + "/path/Plain.so");
    // Replaces the value from SetUp and must count at once, so the search path cannot be
    // remembered from an earlier call.
    qputenv("OSTRAK_LIB_PATH", (Temp() + "/path:" + kSampleDir).toUtf8());
    EXPECT_EQ(FindLibraryFile("casetest.dll"), upper);
    EXPECT_EQ(FindLibraryFile("PLAIN.DLL"), plain);
    const HMODULE h = LoadLibrary("CaseTest.dll");
    ASSERT_NE(h, 0u);
    EXPECT_EQ(GetProcAddressAs<AddFn>(h, "SampleAdd")(20, 22), 42);
    FreeLibrary(h);

    // An earlier folder wins over a later one.
    const QString shadow = CopySample(Temp() + "/path/libSample.so");
    // Both folders now hold a libSample.so, and the temporary one comes first in the variable.
    EXPECT_EQ(FindLibraryFile("Sample.dll"), shadow);

    const QStringList path = LibrarySearchPath();
    // Two folders from the variable, then the program's own folder, which comes last without being
    // listed.
    ASSERT_EQ(path.size(), 3);
    EXPECT_EQ(path[0], Temp() + "/path");
    EXPECT_EQ(path[1], kSampleDir);
    EXPECT_EQ(path[2], QFileInfo(GetModuleFileName(0)).absolutePath());
    EXPECT_TRUE(QFileInfo(GetModuleFileName(0)).isExecutable());
}

TEST_F(DynLibsTest, AFileThatIsNotALibraryIsReportedNotLoaded)
{
    QDir().mkpath(Temp() + "/bad");
    QFile f(Temp() + "/bad/libBroken.so");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not an ELF file");
    f.close();
    qputenv("OSTRAK_LIB_PATH", (Temp() + "/bad").toUtf8());
    EXPECT_EQ(LoadLibrary("Broken.dll"), 0u);
    // The name fits and the file is found, so the failure comes from loading it: 193, the Windows
    // code for a bad executable format, and not 126.
    EXPECT_EQ(LibraryLastError(), 193u);
    // The text names the file that was found, not the Broken.dll that was asked for.
    EXPECT_TRUE(LibraryLastErrorText().contains("libBroken.so"));
}
