// INI files: profile look-ups without case, one-line rewrites that keep the
// rest of the file byte for byte, typed values, and the in-memory variant.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/core/IniFiles.h"
#include "platform/core/SysUtils.h"
#include "support/QtPrinters.h"

namespace {

// A file that cannot be opened gives "<missing>", so it never passes for an empty one.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The file is closed when f goes out of scope, so the bytes are on disk before the caller opens an
// INI object on it. A failed open ends only this helper, not the calling test.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Each odd line is there for a rule: spaces around the equals sign, both kinds of quotes, a line
// without an equals sign, a key behind a semicolon, a value with its own equals sign. Several
// tests compare whole lists or the exact bytes, so a change here has to be carried into their
// expected values.
const QByteArray kTextos =
    "; Configuraci\xC3\xB3n de Ostrak\r\n"
    "\r\n"
    "[FormatoFechaServidor]\r\n"
    "Formato = yyyy-mm-dd\r\n"
    "; el motor lee este formato\r\n"
    "\r\n"
    "[MONTO]\r\n"
    "UNI_DADE=peso, pesos\r\n"
    "Cita=\"entre comillas\"\r\n"
    "Simple='x'\r\n"
    "Hex=0x1F\r\n"
    "sin igual\r\n"
    ";Comentada=1\r\n"
    "   Espacios   =   a  b   \r\n"
    "Formula=a=b\r\n"
    "\r\n"
    "[VERSION]\r\n"
    "MSSQL=2008\r\n";

// The temporary folder serves as OSTRAK_HOME, so Windows names used by the tests are mapped inside
// it and no real file is touched.
class IniTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldHome = qgetenv("OSTRAK_HOME");
        qputenv("OSTRAK_HOME", m_dir.path().toUtf8());
        // The format settings are global and one test changes them, so each test starts from the
        // defaults even if that one ended early.
        ResetFormatSettings();
    }
    void TearDown() override { qputenv("OSTRAK_HOME", m_oldHome); }

    QString Path(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
};

}  // namespace

// Each case runs twice from the same bytes: TIniFile writes at once, TMemIniFile only at
// UpdateFile, and both must leave the same file. A rewritten line keeps the key as the file spells
// it but loses the spaces around the equals sign: "Formato = " becomes "Formato=".
TEST_F(IniTest, WritingOneKeyRewritesOnlyItsLine)
{
    struct Case {
        const char* what;
        // A byte array because the UTF-16 case holds zero bytes, which would cut a C string short.
        // Its length of 22 is the two-byte mark plus ten characters of two bytes.
        QByteArray before;
        const char* section;
        const char* key;
        // Given as UTF-8 and stored in the encoding of the file: á, C3 A1 here, becomes the single
        // byte E1 in the Latin-1 case, and ñ becomes F1 00 in the UTF-16 case.
        const char* value;
        // Some literals are split on purpose. Joined, the a after \xF1 would be read as another
        // hex digit, and the 1 after \0 as part of an octal escape.
        QByteArray after;
    } cases[] = {
        {"existing key, other spelling", kTextos, "formatofechaservidor", "FORMATO", "dd/mm/yyyy",
         QByteArray(kTextos).replace("Formato = yyyy-mm-dd", "Formato=dd/mm/yyyy")},
        {"LF file keeps LF", "[A]\nx=1\ny=2\n", "a", "Y", "3", "[A]\nx=1\ny=3\n"},
        {"new key before the blank lines closing its section",
         "[A]\r\nx=1\r\n; nota\r\n\r\n\r\n[B]\r\nz=1\r\n", "A", "nuevo", "v",
         "[A]\r\nx=1\r\n; nota\r\nnuevo=v\r\n\r\n\r\n[B]\r\nz=1\r\n"},
        {"new key in the last section without a final break", "[A]\r\nx=1", "A", "y", "2",
         "[A]\r\nx=1\r\ny=2\r\n"},
        {"new key in an empty section", "[A]\r\n[B]\r\nz=1\r\n", "a", "k", "v",
         "[A]\r\nk=v\r\n[B]\r\nz=1\r\n"},
        {"new section at the end", "; cabecera\r\n[A]\r\nx=1\r\n", "Nueva", "k", "v",
         "; cabecera\r\n[A]\r\nx=1\r\n[Nueva]\r\nk=v\r\n"},
        {"empty file", "", "S", "k", "v", "[S]\r\nk=v\r\n"},
        {"first of duplicate keys", "[A]\r\nk=1\r\nK=2\r\n", "A", "k", "9", "[A]\r\nk=9\r\nK=2\r\n"},
        {"value kept raw", "[A]\r\nk=1\r\n", "A", "k", "  a, \"b\";c=d  ", "[A]\r\nk=  a, \"b\";c=d  \r\n"},
        {"byte-order mark kept", "\xEF\xBB\xBF[A]\r\nk=1\r\n", "A", "k", "\xC3\xB1",
         "\xEF\xBB\xBF[A]\r\nk=\xC3\xB1\r\n"},
        {"Latin-1 file stays Latin-1",
         "[A]\r\nn=Espa\xF1"
         "a\r\nk=1\r\n",
         "A", "k", "\xC3\xA1",
         "[A]\r\nn=Espa\xF1"
         "a\r\nk=\xE1\r\n"},
        {"UTF-16 file stays UTF-16",
         QByteArray("\xFF\xFE[\0A\0]\0\r\0\n\0k\0=\0"
                    "1\0\r\0\n\0",
                    22),
         "A", "k", "\xC3\xB1", QByteArray("\xFF\xFE[\0A\0]\0\r\0\n\0k\0=\0\xF1\0\r\0\n\0", 22)},
        {"blank lines and comments before the first section kept", "\r\n; x\r\n\r\n[A]\r\n", "A", "k", "v",
         "\r\n; x\r\n\r\n[A]\r\nk=v\r\n"},
    };
    for (const Case& c : cases) {
        const QString path = Path("case.ini");
        // Opening for writing empties the file first, so all cases can share one name.
        WriteAll(path, c.before);
        TIniFile ini(path);
        ini.WriteString(c.section, c.key, QString::fromUtf8(c.value));
        EXPECT_EQ(ReadAll(path), c.after) << c.what;

        WriteAll(path, c.before);
        TMemIniFile mem(path);
        mem.WriteString(c.section, c.key, QString::fromUtf8(c.value));
        // Until UpdateFile is called the change lives only in the object.
        EXPECT_EQ(ReadAll(path), c.before) << c.what << " (TMemIniFile before UpdateFile)";
        mem.UpdateFile();
        EXPECT_EQ(ReadAll(path), c.after) << c.what << " (TMemIniFile)";
    }
}

TEST_F(IniTest, ReadsFindSectionsAndKeysWithoutCase)
{
    const QString path = Path("textos.ini");
    WriteAll(path, kTextos);
    TIniFile ini(path);
    TMemIniFile mem(path);
    // A value loses its outer spaces but keeps inner ones, so Espacios reads "a  b", and Formula
    // is split at its first equals sign only. A line without an equals sign is no key, and a
    // commented key is not found even when asked for with its semicolon.
    struct Case {
        const char* section;
        const char* key;
        // TIniFile takes off one pair of enclosing quotes, single or double, while TMemIniFile
        // hands the value back as it stands in the file.
        const char* iniValue;  // TIniFile
        const char* memValue;  // TMemIniFile
    } cases[] = {
        {"FormatoFechaServidor", "Formato", "yyyy-mm-dd", "yyyy-mm-dd"},
        {"FORMATOFECHASERVIDOR", "formato", "yyyy-mm-dd", "yyyy-mm-dd"},
        {"monto", "uni_dade", "peso, pesos", "peso, pesos"},
        {"MONTO", "Cita", "entre comillas", "\"entre comillas\""},
        {"MONTO", "Simple", "x", "'x'"},
        {"MONTO", "espacios", "a  b", "a  b"},
        {"MONTO", "Formula", "a=b", "a=b"},
        {"MONTO", "sin igual", "<default>", "<default>"},
        {"MONTO", "Comentada", "<default>", "<default>"},
        {"MONTO", ";Comentada", "<default>", "<default>"},
        {"MONTO", "MSSQL", "<default>", "<default>"},
        {"VERSION", "MSSQL", "2008", "2008"},
        {"NoHay", "Formato", "<default>", "<default>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), QString::fromUtf8(c.iniValue))
            << c.section << "/" << c.key;
        EXPECT_EQ(mem.ReadString(c.section, c.key, "<default>"), QString::fromUtf8(c.memValue))
            << c.section << "/" << c.key;
    }
}

TEST_F(IniTest, TypedValuesFollowThePlatformConversions)
{
    const QString path = Path("typed.ini");
    WriteAll(path,
             "[T]\r\ndec=12\r\nneg=-5\r\nhex=0x1F\r\ndollar=$1f\r\ntext=abc\r\nmixed=12abc\r\nempty=\r\n"
             "two=2\r\nzero=0\r\ntrue=true\r\nfloat=1.5\r\ncomma=1,5\r\n");
    TIniFile ini(path);
    struct IntCase {
        const char* key;
        // 77 appears nowhere in the file, so it always means the default. Text that is a number
        // only at its start, such as 12abc, gives the default and not 12, while 0x1F and $1f both
        // read as 31.
        int expected;
    } ints[] = {{"dec", 12},   {"neg", -5},   {"hex", 31},  {"dollar", 31}, {"text", 77},
                {"mixed", 77}, {"empty", 77}, {"none", 77}, {"two", 2},     {"zero", 0}};
    for (const IntCase& c : ints)
        EXPECT_EQ(ini.ReadInteger("t", c.key, 77), c.expected) << c.key;

    struct BoolCase {
        const char* key;
        bool withFalseDefault;
        // Equal columns mean the value was read, different ones that the default came back. Any
        // number other than zero counts as true, and the word "true" is no number, so it gives the
        // default.
        bool withTrueDefault;
    } bools[] = {{"zero", false, false}, {"dec", true, true},   {"two", true, true},
                 {"true", false, true},  {"text", false, true}, {"none", false, true}};
    for (const BoolCase& c : bools) {
        EXPECT_EQ(ini.ReadBool("T", c.key, false), c.withFalseDefault) << c.key;
        EXPECT_EQ(ini.ReadBool("T", c.key, true), c.withTrueDefault) << c.key;
    }

    EXPECT_DOUBLE_EQ(ini.ReadFloat("T", "float", 9), 1.5);
    // With these settings the comma is no decimal sign, so 1,5 is not a number and gives the
    // default, not 1.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("T", "comma", 9), 9);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("T", "none", 9), 9);

    ini.WriteInteger("W", "int", -42);
    ini.WriteBool("W", "yes", true);
    ini.WriteBool("W", "no", false);
    // The sum is slightly more than 0.3 as a double. The file gets "0.3", so the writer rounds
    // instead of giving every digit.
    ini.WriteFloat("W", "float", 0.1 + 0.2);
    ini.WriteDate("W", "date", EncodeDate(2024, 3, 5));
    // Date-times are doubles, whole days plus a fraction for the time, so a date and a time can
    // simply be added.
    ini.WriteDateTime("W", "stamp", EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0));
    ini.WriteTime("W", "time", EncodeTime(8, 30, 0, 0));
    TStringList values;
    ini.ReadSectionValues("W", values);
    // The default format puts the day first: 05/03/2024 is 5 March.
    EXPECT_EQ(values.ToStringList(), QStringList({"int=-42", "yes=1", "no=0", "float=0.3", "date=05/03/2024",
                                                  "stamp=05/03/2024 14:07:09", "time=08:30:00"}));

    EXPECT_DOUBLE_EQ(ini.ReadDate("W", "date", 0), EncodeDate(2024, 3, 5));
    EXPECT_DOUBLE_EQ(ini.ReadDateTime("W", "stamp", 0), EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0));
    EXPECT_DOUBLE_EQ(ini.ReadTime("W", "time", 0), EncodeTime(8, 30, 0, 0));
    // The value -42 is there but is no date, so the default comes back just as for a missing key.
    EXPECT_DOUBLE_EQ(ini.ReadDate("W", "int", 123), 123);
    EXPECT_DOUBLE_EQ(ini.ReadDate("W", "none", 123), 123);

    // The short date format in force decides how dates are read and written.
    FormatSettings.ShortDateFormat = "yyyy-mm-dd";
    FormatSettings.DateSeparator = '-';
    // The stored 05/03/2024 does not fit the new format and gives the default. Only the value
    // written next, 2024-03-05, follows it.
    EXPECT_DOUBLE_EQ(ini.ReadDate("W", "date", 123), 123);
    ini.WriteDate("W", "date", EncodeDate(2024, 3, 5));
    EXPECT_EQ(ini.ReadString("W", "date", ""), QString("2024-03-05"));
    // Later test classes in the same program share these settings and may not reset them.
    ResetFormatSettings();
}

TEST_F(IniTest, SectionListsErasingAndExistence)
{
    const QString path = Path("lists.ini");
    // Adds a second section with the name of an existing one in other case, and one without keys.
    WriteAll(path, kTextos + "[monto]\r\nOtra=1\r\n[Vacia]\r\n");
    TIniFile ini(path);
    TStringList list;
    ini.ReadSections(list);
    // Names that differ only in case are listed once, in the first spelling, and a section without
    // keys is listed too.
    EXPECT_EQ(list.ToStringList(), QStringList({"FormatoFechaServidor", "MONTO", "VERSION", "Vacia"}));
    ini.ReadSection("monto", list);
    // Otra is absent because reading a section stops at the first one of that name. The line
    // without an equals sign and the commented key are left out as well.
    EXPECT_EQ(list.ToStringList(), QStringList({"UNI_DADE", "Cita", "Simple", "Hex", "Espacios", "Formula"}));
    ini.ReadSectionValues("Monto", list);
    EXPECT_EQ(list.ToStringList(), QStringList({"UNI_DADE=peso, pesos", "Cita=entre comillas", "Simple=x",
                                                "Hex=0x1F", "Espacios=a  b", "Formula=a=b"}));
    // The list still holds the previous result, so a section that is not found has to empty it.
    ini.ReadSection("nohay", list);
    EXPECT_EQ(list.Count(), 0);

    EXPECT_TRUE(ini.SectionExists("version"));
    EXPECT_FALSE(ini.SectionExists("Vacia"));  // a section without keys does not count
    EXPECT_FALSE(ini.SectionExists("nohay"));
    EXPECT_TRUE(ini.ValueExists("MONTO", "hex"));
    EXPECT_FALSE(ini.ValueExists("MONTO", "sin igual"));
    EXPECT_FALSE(ini.ValueExists("nohay", "hex"));

    ini.DeleteKey("monto", "HEX");
    EXPECT_FALSE(ini.ValueExists("MONTO", "hex"));
    const QByteArray afterDelete = ReadAll(path);
    // One line is gone and every other byte stays, the second [monto] included.
    EXPECT_EQ(afterDelete,
              QByteArray(kTextos).replace("Hex=0x1F\r\n", "") + "[monto]\r\nOtra=1\r\n[Vacia]\r\n");
    ini.DeleteKey("monto", "nohay");
    // Deleting a key that does not exist leaves the file as it was.
    EXPECT_EQ(ReadAll(path), afterDelete);

    // Every section of the name goes, with its comments and blank lines.
    ini.EraseSection("MONTO");
    // Unlike reading, erasing takes both [MONTO] and [monto]. The comment about the format stays
    // because it stands under the section before them.
    EXPECT_EQ(ReadAll(path), QByteArray("; Configuraci\xC3\xB3n de Ostrak\r\n\r\n[FormatoFechaServidor]\r\n"
                                        "Formato = yyyy-mm-dd\r\n; el motor lee este formato\r\n\r\n"
                                        "[VERSION]\r\nMSSQL=2008\r\n[Vacia]\r\n"));
    ini.ReadSections(list);
    EXPECT_EQ(list.ToStringList(), QStringList({"FormatoFechaServidor", "VERSION", "Vacia"}));
}

TEST_F(IniTest, MissingFileReadsEmptyAndIsCreatedOnFirstWrite)
{
    const QString path = Path("nuevo.ini");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("A", "k", "def"), QString("def"));
    EXPECT_EQ(ini.ReadInteger("A", "k", 5), 5);
    TStringList sections;
    ini.ReadSections(sections);
    EXPECT_EQ(sections.Count(), 0);
    EXPECT_FALSE(QFile::exists(path));
    // Erasing from a file that does not exist has nothing to do, and must not create it.
    ini.EraseSection("A");
    ini.DeleteKey("A", "k");
    EXPECT_FALSE(QFile::exists(path));
    ini.WriteString("A", "k", "v");
    // There are no line breaks to follow in a new file, so it gets CR LF.
    EXPECT_EQ(ReadAll(path), QByteArray("[A]\r\nk=v\r\n"));

    TMemIniFile mem(Path("otro.ini"));
    mem.WriteString("B", "x", "1");
    EXPECT_FALSE(QFile::exists(Path("otro.ini")));
    mem.UpdateFile();
    EXPECT_EQ(ReadAll(Path("otro.ini")), QByteArray("[B]\r\nx=1\r\n"));
}

TEST_F(IniTest, FailedWritesRaiseAndKeepTheFile)
{
    const QString inMissingFolder = Path("no/such/folder/x.ini");
    TIniFile ini(inMissingFolder);
    // Caught by hand instead of with EXPECT_THROW because the message is checked too.
    try {
        ini.WriteString("A", "k", "v");
        ADD_FAILURE() << "no error";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), QString("Unable to write to %1").arg(inMissingFolder));
    }
    ini.EraseSection("A");  // nothing to erase: no error
    ini.DeleteKey("A", "k");
    // The failed write must not have created the missing folders on its way.
    EXPECT_FALSE(QFileInfo::exists(Path("no")));

    TMemIniFile mem(inMissingFolder);
    mem.WriteString("A", "k", "v");
    // The in-memory variant accepts the value and fails only when saving, with another exception
    // class than TIniFile.
    EXPECT_THROW(mem.UpdateFile(), EFCreateError);

    const QString path = Path("keep.ini");
    WriteAll(path, "[A]\r\nk=1\r\n");
    TIniFile keep(path);
    // With a line break inside, "lines" would become a line of its own in the file. Such values
    // and keys are refused before anything is written.
    EXPECT_THROW(keep.WriteString("A", "k", "two\r\nlines"), EIniFileException);
    EXPECT_THROW(keep.WriteString("A", "bad\nkey", "x"), EIniFileException);
    EXPECT_EQ(ReadAll(path), QByteArray("[A]\r\nk=1\r\n"));
}

TEST_F(IniTest, TIniFileSharesTheFileAndTMemIniFileKeepsItsCopy)
{
    const QString path = Path("shared.ini");
    TIniFile first(path);
    TIniFile second(path);
    first.WriteString("S", "a", "1");
    // Neither object keeps values of its own: what one writes, the other reads from the file
    // straight away.
    EXPECT_EQ(second.ReadString("s", "A", ""), QString("1"));
    second.WriteString("S", "a", "2");
    EXPECT_EQ(first.ReadString("S", "a", ""), QString("2"));

    TMemIniFile mem(path);
    first.WriteString("S", "a", "3");
    EXPECT_EQ(mem.ReadString("S", "a", ""), QString("2"));  // loaded once
    mem.WriteString("S", "b", "x");
    EXPECT_FALSE(first.ValueExists("S", "b"));
    mem.UpdateFile();
    // UpdateFile writes the whole copy, not only what changed in it. The copy was loaded with a=2,
    // so the 3 that was written to the file meanwhile is lost.
    EXPECT_EQ(first.ReadString("S", "a", ""), QString("2"));
    EXPECT_EQ(first.ReadString("S", "b", ""), QString("x"));

    mem.Rename(path, true);
    mem.EraseSection("s");
    TStringList lines;
    mem.GetStrings(lines);
    // S was the only section, so no line remains in the copy. UpdateFile is not called again, so
    // the file on disk keeps its contents.
    EXPECT_EQ(lines.Count(), 0);
    lines.SetText("[N]\nk=v\n");
    mem.SetStrings(lines);
    // SetStrings replaces the copy by the given lines, and they are searched without case like
    // those from a file.
    EXPECT_EQ(mem.ReadString("n", "K", ""), QString("v"));
    mem.Clear();
    EXPECT_EQ(mem.ReadString("n", "K", "gone"), QString("gone"));
}

TEST_F(IniTest, WindowsNamesAreMappedWithoutCase)
{
    const QString root = qEnvironmentVariable("OSTRAK_HOME");
    QDir().mkpath(root + "/c/Ostrak/Version");
    WriteAll(root + "/c/Ostrak/Version/TEXTOS.INI", "[VERSION]\r\nMSSQL=2012\r\n");
    TIniFile ini("c:\\ostrak\\version\\textos.ini");
    EXPECT_EQ(ini.ReadString("VERSION", "MSSQL", "65"), QString("2012"));
    // The object reports the name as it was given; LocalFileName below gives the mapped path.
    EXPECT_EQ(ini.FileName(), QString("c:\\ostrak\\version\\textos.ini"));
    ini.WriteString("RUTA", "WINWORD", "C:\\Office\\winword.exe");
    // The write goes into the existing TEXTOS.INI and does not create a second file in lower case.
    // The backslashes are stored as they are.
    EXPECT_EQ(ReadAll(root + "/c/Ostrak/Version/TEXTOS.INI"),
              QByteArray("[VERSION]\r\nMSSQL=2012\r\n[RUTA]\r\nWINWORD=C:\\Office\\winword.exe\r\n"));

    // A bare name lives in the Windows folder.
    QDir().mkpath(root + "/c/Windows");
    // The Windows folder is made beforehand because writing does not create missing folders.
    TIniFile bare("win.ini");
    bare.WriteString("A", "k", "v");
    EXPECT_EQ(bare.LocalFileName(), root + "/c/Windows/win.ini");
    EXPECT_EQ(ReadAll(root + "/c/Windows/win.ini"), QByteArray("[A]\r\nk=v\r\n"));
    // A name that climbs above the drive's root is refused. The expression covers both the
    // constructor and the read, so either may raise the error.
    EXPECT_THROW(TIniFile("C:\\..\\x.ini").ReadString("A", "k", ""), EInOutError);
}
