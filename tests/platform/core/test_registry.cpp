// The current user's registry store: keys and values without case, the
// platform's read and write errors, and persistence across objects.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include "platform/core/Registry.h"
#include "support/QtPrinters.h"

namespace {

// Each test gets its own temporary home and so starts with no registry store. The objects in a
// test share nothing but the file under that home, which is how one sees what another wrote.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldHome = qgetenv("OSTRAK_HOME");
        qputenv("OSTRAK_HOME", m_dir.path().toUtf8());
    }
    void TearDown() override { qputenv("OSTRAK_HOME", m_oldHome); }

    QString Root() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
};

// Turns a registry error into its message so that tables can compare text. Exceptions of other
// types pass through and fail the test.
QString ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ERegistryException& e) {
        return e.Message();
    }
    return "<no error>";
}

}  // namespace

TEST_F(RegistryTest, ValuesPersistAcrossObjectsAndNamesIgnoreCase)
{
    {
        // The block ends this object's life before the next one opens the key, so the values read
        // afterwards must come from the file.
        TRegistry reg;
        EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\OSTRAK", true));
        // The path is reported from the root without the leading backslash.
        EXPECT_EQ(reg.CurrentPath(), QString("SOFTWARE\\OSTRAK"));
        reg.WriteString("VINCULOS", "C:\\Ostrak\\vinculos.xml");
        reg.WriteString("LogFile", "c:\\ostrak\\sql.log");
        reg.WriteInteger("Veces", 3);
        reg.WriteBool("Activo", true);
        reg.CloseKey();
    }
    EXPECT_TRUE(QFile::exists(Root() + "/registry/HKEY_CURRENT_USER.json"));

    TRegistry reg;
    EXPECT_FALSE(reg.KeyIsOpen());
    // Both the key and the values are looked up in a different case from the one they were written
    // in.
    ASSERT_TRUE(reg.OpenKey("\\software\\ostrak", false));
    EXPECT_EQ(reg.ReadString("vinculos"), QString("C:\\Ostrak\\vinculos.xml"));
    EXPECT_EQ(reg.ReadString("LOGFILE"), QString("c:\\ostrak\\sql.log"));
    EXPECT_EQ(reg.ReadInteger("veces"), 3);
    EXPECT_TRUE(reg.ReadBool("ACTIVO"));
    EXPECT_TRUE(reg.ValueExists("Veces"));

    // Rewriting under another spelling keeps the first spelling and the order.
    reg.WriteString("vinculos", "otro");
    TStringList names;
    reg.GetValueNames(names);
    // A rewrite replaces the data in place: VINCULOS stays first and keeps its capitals although
    // it was written again as vinculos.
    EXPECT_EQ(names.ToStringList(), QStringList({"VINCULOS", "LogFile", "Veces", "Activo"}));
    EXPECT_EQ(reg.ReadString("Vinculos"), QString("otro"));

    // The first object still has the key open, so the write cannot have waited for CloseKey.
    TRegistry other;
    ASSERT_TRUE(other.OpenKey("\\Software\\Ostrak", false));
    EXPECT_EQ(other.ReadString("VINCULOS"), QString("otro"));  // sees the write at once
}

TEST_F(RegistryTest, ReadsAndWritesFailAsOnThePlatform)
{
    TRegistry reg;
    struct Case {
        const char* what;
        std::function<void()> action;
        const char* message;
    } noKey[] = {
        {"ReadInteger with no key", [&] { reg.ReadInteger("X"); }, "Failed to get data for 'X'"},
        {"WriteString with no key", [&] { reg.WriteString("X", "v"); }, "Failed to set data for 'X'"},
        {"ReadBool with no key", [&] { reg.ReadBool("B"); }, "Failed to get data for 'B'"},
    };
    // With no key open, typed reads and writes raise an error that quotes the value's name.
    // ReadString is the exception and answers an empty string, as the line after the loop checks.
    for (const Case& c : noKey)
        EXPECT_EQ(ErrorOf(c.action), QString(c.message)) << c.what;
    EXPECT_EQ(reg.ReadString("X"), QString());

    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\OSTRAK", true));
    reg.WriteString("Texto", "abc");
    reg.WriteInteger("Numero", 7);
    // A missing value and a value of the wrong type give different messages. The name is quoted as
    // the caller wrote it, so the stored Texto is reported as 'texto' when asked for that way.
    Case withKey[] = {
        {"ReadInteger of a missing value", [&] { reg.ReadInteger("Falta"); },
         "Failed to get data for 'Falta'"},
        {"ReadInteger of a text", [&] { reg.ReadInteger("Texto"); }, "Invalid data type for 'Texto'"},
        {"ReadBool of a text", [&] { reg.ReadBool("texto"); }, "Invalid data type for 'texto'"},
        {"ReadString of a number", [&] { reg.ReadString("Numero"); }, "Invalid data type for 'Numero'"},
        {"ReadFloat of a number", [&] { reg.ReadFloat("Numero"); }, "Invalid data type for 'Numero'"},
    };
    for (const Case& c : withKey)
        EXPECT_EQ(ErrorOf(c.action), QString(c.message)) << c.what;
    EXPECT_EQ(reg.ReadString("Falta"), QString());
    // The size and type queries report a missing value through their results, without an
    // exception.
    EXPECT_EQ(reg.GetDataSize("Falta"), -1);
    EXPECT_EQ(reg.GetDataType("Falta"), rdUnknown);
    EXPECT_EQ(reg.GetDataType("texto"), rdString);
    // Three letters and a terminator make four UTF-16 units of two bytes each.
    EXPECT_EQ(reg.GetDataSize("texto"), 8);
    EXPECT_EQ(reg.GetDataType("NUMERO"), rdInteger);
    EXPECT_EQ(reg.GetDataSize("NUMERO"), 4);

    // A key deleted by someone else refuses writes to the object that had it open.
    TRegistry other;
    // The first object still has this key open. Its next write must fail and not bring the key
    // back, and its read falls back to the empty string.
    EXPECT_TRUE(other.DeleteKey("\\SOFTWARE\\OSTRAK"));
    EXPECT_EQ(ErrorOf([&] { reg.WriteString("Texto", "x"); }), QString("Failed to set data for 'Texto'"));
    EXPECT_EQ(reg.ReadString("Texto"), QString());
}

TEST_F(RegistryTest, AccessRightsDecideWhetherWritesGoThrough)
{
    {
        // The key and value are made with full access first, so that the read-only rows have
        // something to open.
        TRegistry setup;
        ASSERT_TRUE(setup.OpenKey("\\ZiRadIrirIdi", true));
        setup.WriteString("CusVerK", "marca");
    }
    struct Case {
        // The rights asked for, whether the key is opened read-only, and whether a write should
        // then succeed.
        unsigned access;
        bool readOnlyOpen;
        bool writes;
    } cases[] = {
        {KEY_ALL_ACCESS, false, true}, {0x000F013F, false, true},  // full access in the 64-bit view
        {KEY_WRITE, false, true},      {KEY_READ, false, false},  {KEY_ALL_ACCESS, true, false},
    };
    // Reading works in each row, even with KEY_WRITE alone. Writing needs the right in the
    // constructor and an ordinary open: OpenKeyReadOnly takes it away from an object that asked
    // for full access.
    for (const Case& c : cases) {
        TRegistry reg(c.access);
        ASSERT_TRUE(c.readOnlyOpen ? reg.OpenKeyReadOnly("ZiRadIrirIdi")
                                   : reg.OpenKey("ZiRadIrirIdi", false));
        EXPECT_EQ(reg.ReadString("cusverk"), QString("marca"));
        // Writes the value the key already holds, so a row that may write leaves the data
        // unchanged for the next one.
        const QString error = ErrorOf([&] { reg.WriteString("CusVerK", "marca"); });
        EXPECT_EQ(error == "<no error>", c.writes) << std::hex << c.access << " " << error.toStdString();
        // Deleting a value that does not exist answers false in each row, whether or not it may
        // write.
        EXPECT_EQ(reg.DeleteValue("nada"), false);
    }
    TRegistry reader(KEY_READ);
    // Without the right to write, creating a key answers false, where writing a value raises an
    // error. KeyExists then confirms that nothing was made.
    EXPECT_FALSE(reader.OpenKey("\\SOFTWARE\\Nueva", true));
    EXPECT_FALSE(reader.CreateKey("\\SOFTWARE\\Nueva"));
    EXPECT_FALSE(reader.KeyExists("\\SOFTWARE\\Nueva"));

    TRegistry reg(0x000F013F);
    ASSERT_TRUE(reg.OpenKey("ZiRadIrirIdi", false));
    // An empty text is still a stored value. ReadString answers the same for it as for a missing
    // one, so only ValueExists tells them apart.
    reg.WriteString("CusVerK", "");
    EXPECT_TRUE(reg.ValueExists("CusVerK"));
    EXPECT_EQ(reg.ReadString("CusVerK"), QString());
}

TEST_F(RegistryTest, KeysOpenRelativeToTheOpenKeyAndListSorted)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software", true));
    // No leading backslash, so the path continues from the open key Software, and the missing
    // levels in between are created.
    ASSERT_TRUE(reg.OpenKey("Microsoft\\Office\\14.0\\Excel", true));
    EXPECT_EQ(reg.CurrentPath(), QString("Software\\Microsoft\\Office\\14.0\\Excel"));
    // A failed open leaves the earlier key open, so later calls still act on it.
    EXPECT_FALSE(reg.OpenKey("NoExiste", false));
    EXPECT_EQ(reg.CurrentPath(), QString("Software\\Microsoft\\Office\\14.0\\Excel"));  // still open
    // The leading backslash starts again from the root; without it the path would be sought below
    // Excel.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Microsoft\\Office", false));
    // Makes 9.0 below the open Office key without opening it; the listing that follows still shows
    // the children of Office.
    EXPECT_TRUE(reg.CreateKey("9.0"));
    // Another spelling of the same path joins the existing Office key and creates 12.0 on the way
    // to Word.
    EXPECT_TRUE(reg.CreateKey("\\SOFTWARE\\MICROSOFT\\office\\12.0\\Word"));
    TStringList keys;
    reg.GetKeyNames(keys);
    // The order is by characters, not by number, which puts 9.0 after 14.0.
    EXPECT_EQ(keys.ToStringList(), QStringList({"12.0", "14.0", "9.0"}));
    EXPECT_TRUE(reg.HasSubKeys());

    // The export picks the first Excel version whose key opens.
    auto excelVersion = [] {
        // A new object on each call, so the answer reflects the store as it is at that moment.
        TRegistry r;
        const struct {
            const char* key;
            int version;
        } versions[] = {{"\\Software\\Microsoft\\Office\\16.0\\Excel", 16},
                        {"\\Software\\Microsoft\\Office\\15.0\\Excel", 15},
                        {"\\Software\\Microsoft\\Office\\14.0\\Excel", 14},
                        {"\\Software\\Microsoft\\Office\\12.0\\Excel", 12}};
        // Goes from newest to oldest and stops at the first that opens: 16 and 15 fail, so 14 is
        // returned. When none opens the answer is 99.
        for (const auto& v : versions) {
            if (r.OpenKey(v.key, false))
                return v.version;
        }
        return 99;
    };
    EXPECT_EQ(excelVersion(), 14);

    TRegistry remover;
    EXPECT_TRUE(remover.KeyExists("\\software\\microsoft\\OFFICE\\14.0\\excel"));
    // Takes the subkeys with it, so Excel is gone as well; deleting the key again answers false.
    EXPECT_TRUE(remover.DeleteKey("\\Software\\Microsoft\\Office\\14.0"));
    EXPECT_FALSE(remover.KeyExists("\\Software\\Microsoft\\Office\\14.0\\Excel"));
    EXPECT_FALSE(remover.DeleteKey("\\Software\\Microsoft\\Office\\14.0"));
    // The 12.0 key remains but holds only Word, so no Excel key opens.
    EXPECT_EQ(excelVersion(), 99);
    EXPECT_TRUE(remover.KeyExists("\\Software\\Microsoft\\Office\\12.0\\Word"));
}

TEST_F(RegistryTest, OtherValueKindsAndDeletion)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\OSTRAK\\Tipos", true));
    reg.WriteFloat("Real", 2.75);
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end.
    reg.WriteBinaryData("Bytes", QByteArray("\x00\x01\xFF", 3));
    reg.WriteExpandString("Ruta", "%TEMP%\\x");
    reg.WriteBool("No", false);
    reg.WriteDateTime("Cuando", 45356.75);
    // A date is kept as binary data and comes back exactly; 45356.75 has an exact binary form, so
    // no rounding is involved.
    EXPECT_DOUBLE_EQ(reg.ReadDateTime("cuando"), 45356.75);
    EXPECT_EQ(reg.GetDataType("Cuando"), rdBinary);
    // Removed at once, so that it does not appear in the list of names at the end.
    EXPECT_TRUE(reg.DeleteValue("Cuando"));
    EXPECT_DOUBLE_EQ(reg.ReadFloat("real"), 2.75);
    EXPECT_EQ(reg.ReadBinaryData("bytes"), QByteArray("\x00\x01\xFF", 3));
    // Read back as written: the variable between percent signs is not expanded, and only the type
    // records that it could be.
    EXPECT_EQ(reg.ReadString("ruta"), QString("%TEMP%\\x"));
    EXPECT_EQ(reg.GetDataType("Ruta"), rdExpandString);
    EXPECT_FALSE(reg.ReadBool("no"));
    // The data moves with the new name, and the old name no longer exists.
    reg.RenameValue("No", "Falso");
    EXPECT_FALSE(reg.ValueExists("No"));
    EXPECT_FALSE(reg.ReadBool("Falso"));

    EXPECT_TRUE(reg.DeleteValue("REAL"));
    // The second call finds nothing and answers false.
    EXPECT_FALSE(reg.DeleteValue("REAL"));
    EXPECT_FALSE(reg.ValueExists("Real"));
    TStringList names;
    reg.GetValueNames(names);
    EXPECT_EQ(names.ToStringList(), QStringList({"Bytes", "Ruta", "Falso"}));
}

TEST_F(RegistryTest, OnlyTheCurrentUserIsStored)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // Under another root key even a request to create fails, and it does so through the result,
    // not an exception.
    EXPECT_FALSE(reg.OpenKey("\\SOFTWARE\\OSTRAK", true));
    EXPECT_FALSE(reg.KeyExists("\\SOFTWARE"));
    EXPECT_TRUE(reg.StoreFileName().isEmpty());
    // The empty path opens the root even here, which gives reads an open key with no content; a
    // write to it must still fail.
    ASSERT_TRUE(reg.OpenKey("", false));  // the root itself, empty
    TStringList keys;
    reg.GetKeyNames(keys);
    EXPECT_EQ(keys.Count(), 0);
    EXPECT_EQ(reg.ReadString("x"), QString());
    EXPECT_EQ(ErrorOf([&] { reg.WriteString("x", "y"); }), QString("Failed to set data for 'x'"));
    // Not even the folder may appear, so a refused write leaves no trace under the home.
    EXPECT_FALSE(QFile::exists(Root() + "/registry"));
}

TEST_F(RegistryTest, ADamagedFileReadsEmptyAndRefusesWrites)
{
    TRegistry reg;
    // Creates the store file, whose name is then asked for, and keeps a key open across the damage
    // that follows.
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\OSTRAK", true));
    const QString file = reg.StoreFileName();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{ not json");
    // Closing pushes the buffered text to disk; until then the registry could still find other
    // content there.
    f.close();

    // The key was opened while the file was whole, yet the read gives nothing, so the object does
    // not answer from what it loaded earlier.
    EXPECT_EQ(reg.ReadString("VINCULOS"), QString());
    TRegistry fresh;
    EXPECT_FALSE(fresh.OpenKey("\\SOFTWARE\\OSTRAK", false));
    // Saving over an unreadable file would destroy what is left of it, so writes are refused,
    // whether the key was opened before the damage or is being created now.
    EXPECT_TRUE(ErrorOf([&] { reg.WriteString("VINCULOS", "x"); }).contains("damaged"));
    EXPECT_TRUE(ErrorOf([&] { fresh.OpenKey("\\Nueva", true); }).contains("damaged"));
    QFile check(file);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    // The refused writes must leave the damaged bytes exactly as they were.
    EXPECT_EQ(check.readAll(), QByteArray("{ not json"));
}

TEST_F(RegistryTest, AFileOfAnotherShapeIsDamagedEvenWhenItIsValidJson)
{
    // The store's own shape, written by hand, reads back: the checks below
    // refuse shapes, not stores.
    const QByteArray good =
        R"({"name":"","values":[],"keys":[{"name":"SOFTWARE","values":[)"
        R"({"name":"S","type":"string","data":"texto"},{"name":"E","type":"expandstring","data":"%TEMP%"},)"
        R"({"name":"I","type":"integer","data":-2147483648},{"name":"B","type":"binary","data":"AAEC"}],)"
        R"("keys":[{"name":"OSTRAK","values":[],"keys":[]}]}]})";
    const QString file = Root() + "/registry/HKEY_CURRENT_USER.json";
    QDir().mkpath(Root() + "/registry");
    // The file object closes when the lambda returns, so the bytes are on disk before a registry
    // object looks at them.
    auto put = [&](const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    put(good);
    {
        // Reads one value of each stored type and finds the nested key, which shows that a store
        // written by hand in this shape is accepted.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software", false));
        EXPECT_EQ(reg.ReadString("s"), QString("texto"));
        EXPECT_EQ(reg.ReadString("E"), QString("%TEMP%"));
        // Written as a subtraction because 2147483648 does not fit an int, so negating that
        // literal would give a wider type.
        EXPECT_EQ(reg.ReadInteger("I"), -2147483647 - 1);
        EXPECT_EQ(reg.ReadBinaryData("B"), QByteArray("\x00\x01\x02", 3));
        EXPECT_TRUE(reg.KeyExists("\\SOFTWARE\\OSTRAK"));
    }

    // A store is an object with exactly name, values and keys, in the right types, at each level.
    // Integers must be whole and fit 32 bits, so 2147483648 is one too many. Names that differ
    // only in case, such as S and s, count as duplicates because lookups ignore case. A key below
    // the root needs a name, and it may not contain the backslash that separates path elements.
    const char* const damaged[] = {
        "",
        "[]",
        "[{\"name\":\"\",\"values\":[],\"keys\":[]}]",
        "42",
        "\"SOFTWARE\"",
        "null",
        "true",
        "{}",
        R"({"name":"","values":[]})",
        R"({"name":"","keys":[]})",
        R"({"name":7,"values":[],"keys":[]})",
        R"({"name":"","values":{},"keys":[]})",
        R"({"name":"","values":[],"keys":{}})",
        R"({"name":"","values":[],"keys":"SOFTWARE"})",
        R"({"name":"","values":[],"keys":[],"extra":1})",
        R"({"name":"","values":[1],"keys":[]})",
        R"({"name":"","values":[{"name":"S","type":"string"}],"keys":[]})",
        R"({"name":"","values":[{"type":"string","data":"x"}],"keys":[]})",
        R"({"name":"","values":[{"name":"S","type":"dword","data":1}],"keys":[]})",
        R"({"name":"","values":[{"name":"S","type":1,"data":1}],"keys":[]})",
        R"({"name":"","values":[{"name":"S","type":"string","data":5}],"keys":[]})",
        R"({"name":"","values":[{"name":"S","type":"string","data":null}],"keys":[]})",
        R"({"name":"","values":[{"name":"I","type":"integer","data":"3"}],"keys":[]})",
        R"({"name":"","values":[{"name":"I","type":"integer","data":1.5}],"keys":[]})",
        R"({"name":"","values":[{"name":"I","type":"integer","data":2147483648}],"keys":[]})",
        R"({"name":"","values":[{"name":"B","type":"binary","data":"no base64!"}],"keys":[]})",
        R"({"name":"","values":[{"name":"B","type":"binary","data":[0,1]}],"keys":[]})",
        R"({"name":"","values":[{"name":"S","type":"string","data":"a"},{"name":"s","type":"string","data":"b"}],"keys":[]})",
        R"({"name":"","values":[],"keys":["SOFTWARE"]})",
        R"({"name":"","values":[],"keys":[{"name":"","values":[],"keys":[]}]})",
        R"({"name":"","values":[],"keys":[{"name":"A\\B","values":[],"keys":[]}]})",
        R"({"name":"","values":[],"keys":[{"name":"SOFTWARE","values":[],"keys":[]},{"name":"software","values":[],"keys":[]}]})",
        // Wrong shapes deep down, under a well-formed key.
        R"({"name":"","values":[],"keys":[{"name":"SOFTWARE","values":[],"keys":[{"name":"OSTRAK","values":[],"keys":[[]]}]}]})",
        R"({"name":"","values":[],"keys":[{"name":"SOFTWARE","values":[],"keys":[{"name":"OSTRAK","values":[{"name":"V","type":"integer","data":true}],"keys":[]}]}]})",
        R"({"name":"","values":[],"keys":[{"name":"SOFTWARE","values":[],"keys":[{"name":"OSTRAK","values":"V","keys":[]}]}]})",
    };
    for (const char* text : damaged) {
        // The first row gives an empty file, which counts as damaged and not as a store yet to be
        // filled.
        const QByteArray bytes(text);
        // A key opened while the store was whole, then the file replaced.
        put(good);
        // This object has opened its key in a good store, while the one made after the file is
        // replaced meets only the damage. Both must behave alike.
        TRegistry open;
        ASSERT_TRUE(open.OpenKey("\\SOFTWARE", false));
        put(bytes);

        TRegistry reg;
        EXPECT_FALSE(reg.OpenKey("\\SOFTWARE", false)) << text;
        EXPECT_FALSE(reg.KeyExists("\\SOFTWARE")) << text;
        // SOFTWARE holds S in the good store, so an empty answer shows that the file was consulted
        // again.
        EXPECT_EQ(open.ReadString("S"), QString()) << text;
        EXPECT_FALSE(open.ValueExists("S")) << text;

        // The first four act on the key opened earlier, the last three on an object with no open
        // key. Deleting or renaming a value must raise an error too: answering that S is missing
        // would hide the damage.
        const std::function<void()> writes[] = {
            [&] { open.WriteString("S", "nuevo"); },
            [&] { open.WriteInteger("N", 1); },
            [&] { open.DeleteValue("S"); },
            [&] { open.RenameValue("S", "T"); },
            [&] { reg.OpenKey("\\SOFTWARE\\Nueva", true); },
            [&] { reg.CreateKey("\\Otra"); },
            [&] { reg.DeleteKey("\\SOFTWARE"); },
        };
        // The lambdas run only here, one after another against the same damaged file, so no write
        // may repair or replace it for the next.
        for (const auto& write : writes)
            EXPECT_TRUE(ErrorOf(write).contains("damaged")) << text;
        QFile check(file);
        ASSERT_TRUE(check.open(QIODevice::ReadOnly));
        // Compared after all the attempts, so one check covers each kind of write.
        EXPECT_EQ(check.readAll(), bytes) << text;
    }
}
