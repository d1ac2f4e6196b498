// Version blocks, the linked-libraries window and the program-variables
// window: the block read back from libraries built with and without one,
// damaged ELF files refused without a crash, the packages found on the
// search path, and the variables of a company and its country on the
// database through the local application server.
#include <gtest/gtest.h>

#include "data/USDCOMConnection.h"
#include "formsvc/GnSesion.h"
#include "formsvc/UCliAncestro.h"
#include "formsvc/UDlgDependInfo.h"
#include "formsvc/UDlgPlexflags.h"
#include "formsvc/VersionInfo.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/core/DateUtils.h"
#include "platform/core/SysUtils.h"
#include "platform/db/DBClient.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/WidgetRender.h"
#include "support/PgFixture.h"
#include "support/ServerSpy.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>
#include <functional>

using namespace ostrak::test;

namespace {

const QString kLibDir = QStringLiteral(OSTRAK_VERSIONED_LIB_DIR);
// The tests lean on the difference between these two libraries. The first is built with a version
// block and the second without one, so together they give the normal path and the no-data path.
const QString kRtComps = kLibDir + QStringLiteral("/libRtComps.so");
const QString kProcForm = kLibDir + QStringLiteral("/libProcForm.so");

// Turns a thrown platform Exception into text that can be compared. The sentinel "<no error>"
// differs from an exception whose message is empty, so a missing throw shows up in a comparison.
// className is written only when something was thrown, and exceptions of other types pass through
// to the test framework.
QString ErrorOf(const std::function<void()>& fn, QString* className = nullptr)
{
    try {
        fn();
    } catch (const Exception& e) {
        if (className)
            *className = e.ClassName();
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

// A failed open is recorded without stopping the caller, which then receives an empty array.
// Callers that index into the result have to check its size first.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Stores the value low byte first, the order of a little-endian ELF file: 0xfeff is written as ff
// fe. The array must already reach to at + 1.
void Put16(QByteArray& b, int at, quint16 v)
{
    b[at] = char(v & 0xff);
    b[at + 1] = char(v >> 8);
}

// Same byte order as Put16 over eight bytes. 4096 is 0x1000, so it goes out as 00 10 followed by
// six zero bytes.
void Put64(QByteArray& b, int at, quint64 v)
{
    for (int i = 0; i < 8; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xff);
}

quint64 Get64(const QByteArray& b, qsizetype at)
{
    // Reads from the highest byte down, so each shift makes room for the next lower one. The cast
    // to quint8 matters: a plain char of 0x80 or more may be negative, and its sign extension
    // would overwrite the bytes already gathered.
    quint64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | quint8(b[at + i]);
    return v;
}

quint16 Get16(const QByteArray& b, qsizetype at)
{
    return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
}

// Closes a dialog the way the user does: its OK button.
void PressOk(TForm* form)
{
    // The button is looked up by component name, so renaming BtnOk in a dialog breaks the tests
    // here. The ASSERT leaves only this helper; the calling handler goes on after it.
    auto* ok = qobject_cast<TButton*>(form->FindComponent("BtnOk"));
    ASSERT_NE(ok, nullptr);
    ok->Click();
    EXPECT_EQ(form->ModalResult(), mrOk);
}

// Points the library search path at one folder for the lifetime of a scope. The old value is taken
// in the initializer list, before the constructor body overwrites the variable, and put back by
// the destructor even when an ASSERT leaves the test early.
class LibPathGuard {
public:
    explicit LibPathGuard(const QString& path) : m_old(qgetenv("OSTRAK_LIB_PATH"))
    {
        qputenv("OSTRAK_LIB_PATH", path.toLocal8Bit());
    }
    ~LibPathGuard() { qputenv("OSTRAK_LIB_PATH", m_old); }

private:
    QByteArray m_old;
};

}  // namespace

TEST(VersionInfo, ReadsEveryValueOfTheBlock)
{
    const TEXEVersionData v = GetEXEVersionData(kRtComps);
    EXPECT_EQ(v.CompanyName, "Ostrak");
    EXPECT_EQ(v.FileDescription, QString::fromUtf8("Componentes de tiempo de ejecución"));
    EXPECT_EQ(v.FileVersion, "4.2.17.305");
    EXPECT_EQ(v.InternalName, "RtComps");
    EXPECT_TRUE(v.LegalCopyright.startsWith("Copyright (C) 20")) << v.LegalCopyright.toStdString();
    EXPECT_EQ(v.LegalTrademarks, "");  // not in the block: stays empty
    EXPECT_EQ(v.OriginalFileName, "libRtComps.so");
    EXPECT_EQ(v.ProductName, "Ostrak");
    EXPECT_FALSE(v.ProductVersion.isEmpty());
    // Quotes and a backslash have to come back exactly as written, which shows that they survive
    // both the embedding in the library and the reading of the block.
    EXPECT_EQ(v.Comments, "Prueba con \"comillas\" y \\barra");
    EXPECT_EQ(v.PrivateBuild, "");
    EXPECT_EQ(v.SpecialBuild, "especial");

    // The file's last write, "DD/MM/YYYY HH:NN:SS:ZZZ".
    const QDateTime m = QFileInfo(kRtComps).fileTime(QFileDevice::FileModificationTime);
    EXPECT_EQ(v.DateModified, m.toString("dd/MM/yyyy HH:mm:ss:zzz"));
    // The anchored pattern also holds the padding: the 5th of March must read 05/03, and the
    // milliseconds always take three digits.
    EXPECT_TRUE(QRegularExpression("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d:\\d{3}$")
                    .match(v.DateModified)
                    .hasMatch())
        << v.DateModified.toStdString();
}

// Every shared library of the build carries its block with the project's
// values, the stand-ins of the maker's libraries included.
TEST(VersionInfo, TheStandInsCarryTheProjectsBlock)
{
    const TEXEVersionData v = GetEXEVersionData(QStringLiteral(OSTRAK_STANDIN_DIR "/libParamStore.so"));
    EXPECT_EQ(v.OriginalFileName, "libParamStore.so");
    EXPECT_EQ(v.InternalName, "ParamStore");
    EXPECT_EQ(v.ProductName, "Ostrak");
    // The dot is part of the prefix on purpose. With a product version of 1.2, a file version of
    // 1.2.3 passes while 1.25.3 does not.
    EXPECT_TRUE(v.FileVersion.startsWith(v.ProductVersion + ".")) << v.FileVersion.toStdString();
}

TEST(VersionInfo, TheQueriesWorkLikeTheVersionResourceCalls)
{
    // The size query and the load are separate calls, as with the Windows functions, and both must
    // agree on the length of the block.
    const unsigned size = GetFileVersionInfoSize(kRtComps);
    ASSERT_GT(size, 0u);
    QByteArray block;
    ASSERT_TRUE(GetFileVersionInfo(kRtComps, block));
    EXPECT_EQ(unsigned(block.size()), size);
    QString value;
    // The path ends in a backslash here and must still be found. The value holds two groups of hex
    // digits; joined, they form the table name used in the next query.
    EXPECT_TRUE(VerQueryValue(block, "\\VarFileInfo\\Translation\\", value));
    EXPECT_EQ(value, "0c0a 04e4");
    // Upper and lower case are mixed against the real names, so this passes only if the lookup
    // ignores case.
    EXPECT_TRUE(VerQueryValue(block, "\\stringfileinfo\\0C0A04E4\\fileversion", value));
    EXPECT_EQ(value, "4.2.17.305");
    // The two failures are told apart by the last error. A well-formed block lacking the requested
    // table gives ENODATA, while bytes that are no block at all give EBADMSG.
    EXPECT_FALSE(VerQueryValue(block, "\\StringFileInfo\\040904e4\\FileVersion", value));
    EXPECT_EQ(VersionLastError(), ENODATA);
    EXPECT_FALSE(VerQueryValue(QByteArray("not a block"), "\\VarFileInfo\\Translation", value));
    EXPECT_EQ(VersionLastError(), EBADMSG);
}

TEST(VersionInfo, AFileWithoutABlockRaisesTheSystemError)
{
    QString cls;
    // The expected text is built from the system's own code and message, so it holds whatever
    // strerror returns on the machine running the test.
    EXPECT_EQ(ErrorOf([] { GetEXEVersionData(kProcForm); }, &cls),
              QStringLiteral("System Error.  Code: %1.\r\n%2")
                  .arg(ENODATA)
                  .arg(QString::fromLocal8Bit(strerror(ENODATA))));
    EXPECT_EQ(cls, "EOSError");
    // The low-level query reports the same condition without throwing: size zero, with the reason
    // left in VersionLastError.
    EXPECT_EQ(GetFileVersionInfoSize(kProcForm), 0u);
    EXPECT_EQ(VersionLastError(), ENODATA);
}

// Damaged and foreign files: each is refused with an error, never read out
// of bounds (this test also runs under the address sanitizer).
TEST(VersionInfo, DamagedAndForeignFilesAreRefused)
{
    const QByteArray good = ReadAll(kRtComps);
    ASSERT_GT(good.size(), 4096);
    // These are fixed positions in a 64-bit ELF header: the offset of the section table, the
    // number of sections and the index of the section holding their names. Each section header
    // takes 64 bytes, so with a table at 10000 and index 30 the name section's header starts at
    // 10000 + 30 * 64 = 11920.
    const quint64 shoff = Get64(good, 0x28);
    const quint16 shnum = Get16(good, 0x3c);
    const quint16 shstrndx = Get16(good, 0x3e);
    const qsizetype names = qsizetype(shoff) + qsizetype(shstrndx) * 64;

    // Each case builds its file only when the loop calls make. ENOEXEC is expected when the ELF
    // structure itself cannot be used, and ENODATA when the structure holds but no section can be
    // recognised by name as the version block.
    struct Case {
        const char* what;
        std::function<QByteArray()> make;
        int error;
    };
    const Case cases[] = {
        {"empty file", [] { return QByteArray(); }, ENOEXEC},
        {"text file", [] { return QByteArray("hello, this is not a library\n").repeated(10); }, ENOEXEC},
        {"only the magic",
         [] {
             // The literal is split because a hex escape takes in every hex digit that follows: in
             // one piece, the E of ELF would become part of the escape.
             return QByteArray(
                 "\x7f"
                 "ELF");
         },
         ENOEXEC},
        {"cut inside the header", [&] { return good.left(40); }, ENOEXEC},
        {"cut before the section table", [&] { return good.left(qsizetype(shoff)); }, ENOEXEC},
        {"cut inside the section table", [&] { return good.left(qsizetype(shoff) + 100); }, ENOEXEC},
        {"32-bit class",
         [&] {
             QByteArray b = good;
             // Byte 4 of the ELF header is the class, where 1 means 32-bit. The layout behind it
             // would differ, so the 64-bit offsets must not be applied.
             b[4] = 1;
             return b;
         },
         ENOEXEC},
        {"big-endian",
         [&] {
             QByteArray b = good;
             // Byte 5 is the byte order, where 2 means big-endian.
             b[5] = 2;
             return b;
         },
         ENOEXEC},
        {"section table far outside",
         [&] {
             QByteArray b = good;
             // The offset lies 4096 bytes below 2^64. Taken as a signed number it is -4096, and
             // adding a large enough table size to it wraps around, so a bounds check that simply
             // adds the two could be fooled.
             Put64(b, 0x28, 0xfffffffffffff000ull);
             return b;
         },
         ENOEXEC},
        {"section count running past the end",
         [&] {
             QByteArray b = good;
             // 0xfeff is 65279 sections, which at 64 bytes each need 4177856 bytes. The table
             // starts inside the file and runs out of it.
             Put16(b, 0x3c, 0xfeff);
             return b;
         },
         ENOEXEC},
        {"name table index out of range",
         [&] {
             QByteArray b = good;
             // Valid indexes go from 0 to shnum - 1.
             Put16(b, 0x3e, quint16(shnum + 5));
             return b;
         },
         ENOEXEC},
        {"name table past the end",
         [&] {
             QByteArray b = good;
             // Within a section header, the file offset is at byte 24 and the size at byte 32. The
             // table begins 8 bytes before the end of the file and claims 4096, so its start is
             // valid and its end is not.
             Put64(b, int(names + 24), quint64(good.size()) - 8);
             Put64(b, int(names + 32), 4096);
             return b;
         },
         ENOEXEC},
        {"name table of huge size",
         [&] {
             QByteArray b = good;
             // The largest signed 64-bit size on top of a valid offset: adding the two overflows a
             // signed sum, so the limit has to be tested in a way that survives it.
             Put64(b, int(names + 32), 0x7fffffffffffffffull);
             return b;
         },
         ENOEXEC},
        {"section names pointing outside their table",
         [&] {
             QByteArray b = good;
             // The first four bytes of a section header are its name's offset in the name table.
             // They all become 0xf0f0f0f0, far past that table. The table itself is still sound,
             // so the result is "nothing found" and not "bad file".
             for (int i = 0; i < shnum; ++i)
                 for (int k = 0; k < 4; ++k)
                     b[qsizetype(shoff) + i * 64 + k] = char(0xf0);
             return b;
         },
         ENODATA},
        {"name table without an ending NUL",
         [&] {
             QByteArray b = good;
             // With every byte an x, no name has an end inside the table. A plain string read
             // would run on into whatever follows, so the lookup has to stop at the table's size.
             const qsizetype at = qsizetype(Get64(good, names + 24));
             const qsizetype size = qsizetype(Get64(good, names + 32));
             for (qsizetype i = at; i < at + size; ++i)
                 b[i] = 'x';
             return b;
         },
         ENODATA},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int n = 0;
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("case%1.so").arg(n++));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.make());
        // Closing flushes the bytes to disk before the functions under test open the same path.
        f.close();
        // Every damaged file goes through both entrances: the query that returns zero, and the
        // reader that throws for the same reason.
        EXPECT_EQ(GetFileVersionInfoSize(path), 0u) << c.what;
        EXPECT_EQ(VersionLastError(), c.error) << c.what;
        QString cls;
        const QString message = ErrorOf([&] { GetEXEVersionData(path); }, &cls);
        EXPECT_EQ(cls, "EOSError") << c.what;
        EXPECT_TRUE(message.startsWith(QStringLiteral("System Error.  Code: %1.\r\n").arg(c.error)))
            << c.what << ": " << message.toStdString();
    }
    // Every cut of the real file: never a crash, an error or the full block.
    const unsigned full = GetFileVersionInfoSize(kRtComps);
    // The step gives at most 97 cuts whatever the file's size. For 20000 bytes it is 20000 / 97 +
    // 1 = 207. A cut that loses only bytes the reader does not need may still return the full
    // size.
    for (qsizetype cut = 0; cut < good.size(); cut += good.size() / 97 + 1) {
        const QString path = dir.filePath(QStringLiteral("cut.so"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(good.left(cut));
        f.close();
        const unsigned size = GetFileVersionInfoSize(path);
        EXPECT_TRUE(size == 0 || size == full) << cut;
    }
    EXPECT_EQ(ErrorOf([] { GetEXEVersionData(QStringLiteral("/no/such/libNothing.so")); }),
              QStringLiteral("System Error.  Code: %1.\r\n%2")
                  .arg(ENOENT)
                  .arg(QString::fromLocal8Bit(strerror(ENOENT))));
}

TEST(DependInfo, PackagesOnTheSearchPathAreListedWithFolderVersionAndDate)
{
    const LibPathGuard path(kLibDir);
    // The result is expected in canonical form with a closing slash, so the test resolves links in
    // the build folder the same way before comparing.
    const QString folder = QFileInfo(kLibDir).canonicalFilePath() + "/";

    const TDependInfo rt = TDlgDependInfo::getLibraryInfo("RtComps");
    EXPECT_EQ(rt.FileName, "libRtComps.so");
    EXPECT_EQ(rt.Ruta, folder);
    EXPECT_EQ(rt.Version, "4.2.17.305");
    EXPECT_EQ(rt.Fecha, GetEXEVersionData(kRtComps).DateModified);

    // Found and loadable, but without a version block: no version, no date.
    const TDependInfo pf = TDlgDependInfo::getLibraryInfo("ProcForm");
    EXPECT_EQ(pf.FileName, "libProcForm.so");
    EXPECT_EQ(pf.Ruta, folder);
    EXPECT_EQ(pf.Version, "");
    EXPECT_EQ(pf.Fecha, "");

    // A package that is not on the path gives an empty record instead of an exception, and an
    // empty FileName is how the caller can tell. ProcForm above differs: its name and folder are
    // filled.
    const TDependInfo none = TDlgDependInfo::getLibraryInfo("DsComps");
    EXPECT_EQ(none.FileName, "");
    EXPECT_EQ(none.Ruta, "");
}

TEST(DependInfo, TheWindowListsOnlyThePackagesFound)
{
    const LibPathGuard path(kLibDir);
    const QString folder = QFileInfo(kLibDir).canonicalFilePath() + "/";
    TFrmCliAncestro owner(nullptr);
    QList<QStringList> rows;
    // The handler has to be queued before the window is opened, since the modal call below does
    // not return until it has pressed OK. Rows are copied out by reference and compared
    // afterwards, once the window has closed.
    TDialogService::Instance().ExpectModal(
        [&](TForm* form) {
            auto* dlg = qobject_cast<TDlgDependInfo*>(form);
            ASSERT_NE(dlg, nullptr);
            TClientDataSet* cds = dlg->CdsDependInfo();
            // Checked before the loop moves the cursor: the window must open standing on its first
            // row.
            EXPECT_EQ(cds->RecNo(), 1);
            for (cds->First(); !cds->Eof(); cds->Next()) {
                QStringList row;
                // This order fixes the meaning of each row in the comparisons below: file name,
                // folder, version, date.
                for (const char* f : {"LIB_NOMB", "LIB_FILE", "LIB_VERS", "LIB_FECH"})
                    row << cds->FieldByName(f)->AsString();
                rows << row;
            }
            // The loop leaves the dataset at its end, so it goes back to the first row before the
            // grid is drawn to the picture.
            cds->First();
            EXPECT_TRUE(dlg->DBGrid()->ReadOnly());
            EXPECT_EQ(cds->FieldByName("LIB_VERS")->DisplayLabel(), QString::fromUtf8("Versión"));
            EXPECT_TRUE(RenderToPng(dlg, QDir::current().absoluteFilePath("dlgdependinfo.png")));
            PressOk(dlg);
        },
        "TDlgDependInfo", QString::fromUtf8("Librerías Vinculadas"));
    owner.verDlgDependInfo(&owner);
    // Packages that were not found add no row, so the two libraries present are the whole list.
    // The one without a block still appears, with its last two columns empty.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0],
              (QStringList{"libRtComps.so", folder, "4.2.17.305", GetEXEVersionData(kRtComps).DateModified}));
    EXPECT_EQ(rows[1], (QStringList{"libProcForm.so", folder, "", ""}));
    EXPECT_GT(QFileInfo(QDir::current().absoluteFilePath("dlgdependinfo.png")).size(), 0);
}

TEST(Plexflags, TheStatementQuotesAndJoinsTheCodes)
{
    // The comparison is exact, down to the leading and doubled blanks. The second half of each
    // condition, the value 0, lets in rows that belong to no single company or country.
    const QString head = QStringLiteral(
        " SELECT COD_VARI, DES_VARI, VAL_VARI  FROM GN_PLEXF  WHERE ((EMP_VARI = :EMPVARI) OR (EMP_VARI = "
        "0)) "
        "AND        ((PAI_VARI = :PAIVARI) OR (PAI_VARI = 0))");
    struct Case {
        QStringList codes;
        QString tail;
    };
    // The codes are written into the text, not passed as parameters, so each apostrophe is doubled
    // to stay inside its literal: GNCOMI'L becomes 'GNCOMI''L'. Several codes are joined with OR
    // inside one pair of brackets, which keeps the OR from escaping the AND before it.
    const Case cases[] = {
        {{"NMREDOND"}, " AND ((COD_VARI = 'NMREDOND'))"},
        {{"NMREDOND", "NMSALMIN"}, " AND ((COD_VARI = 'NMREDOND') OR (COD_VARI = 'NMSALMIN'))"},
        {{"GNCOMI'L", "X' OR '1'='1"}, " AND ((COD_VARI = 'GNCOMI''L') OR (COD_VARI = 'X'' OR ''1''=''1'))"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TDlgPlexflags::SentenciaVariables(c.codes), head + c.tail)
            << c.codes.join(",").toStdString();
    EXPECT_EQ(TDlgPlexflags::SentenciaVariables({}), "");
}

class PlexflagsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server must be registered before the connection opens, because Open looks it up by
        // the name set in between.
        RegisterLocalAppServer();
        conn.TDispatchConnection::SetServerName(OstrakAppServerProgID);
        conn.Open();
    }
    // The company code is a global, so it is cleared to keep one test's company from reaching the
    // next.
    void TearDown() override { gStCodiEmpr.clear(); }

    // The rows the window shows for the company: code, value and description.
    QStringList Show(const QString& company, const QStringList& codes, qint16* country = nullptr)
    {
        // The window takes its company from this global, so it is set before the dialog is
        // created.
        gStCodiEmpr = company;
        QStringList rows;
        TDlgPlexflags* dlg = TForm::Create<TDlgPlexflags>(nullptr, &conn, codes);
        TDialogService::Instance().ExpectModal(
            [&](TForm* form) {
                TClientDataSet* cds = dlg->CdsPlexflags();
                PressOk(form);
                // An inactive dataset leaves the result empty and the country untouched. The OK
                // button has been pressed by then, so the early return cannot leave the window
                // open.
                if (!cds->Active())
                    return;
                for (cds->First(); !cds->Eof(); cds->Next())
                    rows << cds->FieldByName("COD_VARI")->AsString().trimmed() + "=" +
                                cds->FieldByName("VAL_VARI")->AsString().trimmed();
                if (country)
                    *country = dlg->PaisEmpresa();
            },
            "TDlgPlexflags", "Plexflags asociados al proceso");
        dlg->ShowModal();
        delete dlg;
        // Sorting makes the comparison independent of the order in which the database returns the
        // rows.
        rows.sort();
        return rows;
    }

    SDCOMConnection conn{nullptr};
};

TEST_F(PlexflagsTest, ValuesOfTheCompanyAndItsCountry)
{
    const QStringList codes = {"NMREDOND", "NMSALMIN", "NMPERPAG", "NMDIASME"};
    struct Case {
        QString company;
        qint16 country;
        QStringList rows;
    };
    // The cases separate the levels of a value. NMSALMIN follows the country, 1300000 for country
    // 1 and 450 for country 2. NMPERPAG differs between companies 1 and 2 and has no row for
    // company 3, so it is simply absent there.
    const Case cases[] = {
        {"1", 1, {"NMDIASME=30", "NMPERPAG=Q", "NMREDOND=100", "NMSALMIN=1300000"}},
        {"2", 1, {"NMDIASME=30", "NMPERPAG=M", "NMREDOND=100", "NMSALMIN=1300000"}},
        {"3", 2, {"NMDIASME=30", "NMREDOND=100", "NMSALMIN=450"}},
        // Not in GN_EMPRE: country 1, general and country-wide values only.
        {"99", 1, {"NMDIASME=30", "NMREDOND=100", "NMSALMIN=1300000"}},
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so a country that was never filled in fails the
        // comparison.
        qint16 country = -1;
        EXPECT_EQ(Show(c.company, codes, &country), c.rows) << "company " << c.company.toStdString();
        EXPECT_EQ(country, c.country) << "company " << c.company.toStdString();
    }
    // Only the codes asked for; a code with an apostrophe is found as written.
    EXPECT_EQ(Show("1", {"NMPERPAG", "GNCOMI'L"}), (QStringList{"GNCOMI'L=SI", "NMPERPAG=Q"}));
}

TEST_F(PlexflagsTest, TheDescriptionShowsThroughItsTextFieldAndTheListIsReadOnly)
{
    gStCodiEmpr = "1";
    TDlgPlexflags* dlg = TForm::Create<TDlgPlexflags>(nullptr, &conn, QStringList{"NMPERPAG"});
    TDialogService::Instance().ExpectModal(
        [&](TForm* form) {
            TClientDataSet* cds = dlg->CdsPlexflags();
            PressOk(form);
            ASSERT_TRUE(cds->Active());
            ASSERT_EQ(cds->RecordCount(), 1);
            // The full description is read through DtfDesVari, a separate field from the DES_VARI
            // column that the statement selects.
            EXPECT_EQ(
                cds->FieldByName("DtfDesVari")->AsString(),
                QString::fromUtf8("Periodicidad de pago propia de la compañía (Q quincenal, M mensual)"));
            QStringList labels;
            // Only visible fields count, so a helper field that became visible, or a change in the
            // column order, would show up here.
            for (int i = 0; i < cds->FieldCount(); ++i)
                if (cds->Fields().Fields(i)->Visible())
                    labels << cds->Fields().Fields(i)->DisplayLabel();
            EXPECT_EQ(labels,
                      (QStringList{QString::fromUtf8("Código"), QString::fromUtf8("Descripción"), "Valor"}));
            // Edit has to raise: the sentinel at the start of the text would mean that the dataset
            // accepted the change.
            EXPECT_FALSE(ErrorOf([&] { cds->Edit(); }).startsWith("<no error>"));
            EXPECT_TRUE(RenderToPng(dlg, QDir::current().absoluteFilePath("dlgplexflags.png")));
        },
        "TDlgPlexflags");
    dlg->ShowModal();
    delete dlg;
}

TEST(PlexflagsNoCode, AnEmptyListAndNoStatement)
{
    // No connection at all: any statement would fail the show.
    gStCodiEmpr = "1";
    TStringList none;
    TDlgPlexflags* dlg = TForm::Create<TDlgPlexflags>(nullptr, nullptr, &none);
    // Proves that the handler really ran. Without it, a window that never opened would pass, since
    // the checks inside would be skipped.
    bool shown = false;
    TDialogService::Instance().ExpectModal(
        [&](TForm* form) {
            shown = true;
            PressOk(form);
            EXPECT_FALSE(dlg->CdsPlexflags()->Active());
        },
        "TDlgPlexflags");
    EXPECT_EQ(ErrorOf([&] { dlg->ShowModal(); }), "<no error>");
    EXPECT_TRUE(shown);
    delete dlg;
    gStCodiEmpr.clear();
}
