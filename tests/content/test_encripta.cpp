// The password scramble (encripta/desencripta and its helpers) and the AES
// helpers: known outputs, round trips, the documented edge cases and the
// errors for input that is not what a writer produced.
#include <gtest/gtest.h>

#include <QByteArray>

#include "content/UGWEncripta.h"
#include "platform/core/Exceptions.h"
#include "support/QtPrinters.h"

namespace {

// Sets the scramble-table setting for one test and restores it after.
class ScrambleTableSetting {
public:
    // Presence is recorded apart from the value because qgetenv returns an empty array both for an
    // unset variable and for one set to empty. Both members are filled before the body overwrites
    // the variable.
    explicit ScrambleTableSetting(const char* value)
        : m_had(qEnvironmentVariableIsSet("OSTRAK_SCRAMBLE_TABLE")), m_old(qgetenv("OSTRAK_SCRAMBLE_TABLE"))
    {
        qputenv("OSTRAK_SCRAMBLE_TABLE", value);
    }
    ~ScrambleTableSetting()
    {
        // Writing m_old back when nothing was set would leave an empty variable behind, which is
        // not the same as an unset one.
        if (m_had)
            qputenv("OSTRAK_SCRAMBLE_TABLE", m_old);
        else
            qunsetenv("OSTRAK_SCRAMBLE_TABLE");
    }

private:
    bool m_had;
    QByteArray m_old;
};

// The last reversal runs over the whole string, so the groups come out last character first. "AB"
// gives "439" and "339", joined "439339", reversed "933934". "a1" is 097 and 049: "209" and "059",
// joined "209059", reversed "950902".
TEST(Encripta, WritesThreeSubstitutedDigitsPerCharacterReversed)
{
    // 'A' is 65: "065", reversed "560", complemented "439", reversed "934".
    const struct {
        QString clear, scrambled;
    } cases[] = {
        {"", ""},         {"A", "934"}, {"AB", "933934"},
        {"a1", "950902"}, {" ", "967"}, {QString(QChar(0x00F1)), "758"},  // ñ, 241
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encripta(c.clear), c.scrambled) << c.clear.toStdString();
        EXPECT_EQ(desencripta(c.scrambled), c.clear) << c.scrambled.toStdString();
    }
}

TEST(Encripta, RoundTripsEveryCodeBelowAThousand)
{
    QString all;
    // The range starts at code 0, so the text holds an embedded NUL and every length must come
    // from size(), not from a terminator. 999 is the last code that three digits can carry.
    for (char16_t code = 0; code < 1000; ++code)
        all += QChar(code);
    const QString scrambled = encripta(all);
    EXPECT_EQ(scrambled.size(), 3 * all.size());
    EXPECT_EQ(desencripta(scrambled), all);
    for (const QString& s :
         {QStringLiteral("clave123"), QStringLiteral("Contraseña del FTP"), QStringLiteral("x")}) {
        EXPECT_EQ(encripta(s).size(), 3 * s.size());
        EXPECT_EQ(desencripta(encripta(s)), s);
    }
}

TEST(Encripta, CodesOfAThousandOrMoreComeBackAsAnotherCharacter)
{
    // '€' is 8364: its first three digits, 836, survive.
    EXPECT_EQ(desencripta(encripta(QStringLiteral("€"))), QString(QChar(836)));
    // The cut code still fills exactly three digits, so the groups of the neighbours stay aligned
    // and "a" and "b" come back intact.
    EXPECT_EQ(desencripta(encripta(QStringLiteral("a€b"))), QStringLiteral("a") + QChar(836) + u'b');
}

TEST(Encripta, NonDigitsRaiseTheIntegerConversionError)
{
    EXPECT_THROW(desencripta(QStringLiteral("93a")), EConvertError);
    EXPECT_THROW(desencripta(QStringLiteral("clave")), EConvertError);
    EXPECT_THROW(cadena9(QStringLiteral("12 3")), EConvertError);
    EXPECT_THROW(asciiCadena(QStringLiteral("5-0")), EConvertError);
    try {
        cadena9(QStringLiteral("1x"));
        FAIL();
    } catch (const EConvertError& e) {
        // The message quotes only the 'x' of "1x": digits are converted one at a time, and the '1'
        // before it passes.
        EXPECT_EQ(e.Message(), QStringLiteral("'x' is not a valid integer value"));
    }
}

TEST(Encripta, Helpers)
{
    // cadenaAscii stops before the substitution: 65 is padded to "065" and reversed to "560". 7
    // becomes "007", then "700"; 1234 is cut to "123", then "321".
    EXPECT_EQ(cadenaAscii(QStringLiteral("A")), QStringLiteral("560"));
    EXPECT_EQ(cadenaAscii(QStringLiteral("\x07")), QStringLiteral("700"));
    EXPECT_EQ(cadenaAscii(QString(QChar(1234))), QStringLiteral("321"));
    EXPECT_EQ(cadena9(QStringLiteral("0123456789")), QStringLiteral("9876543210"));
    EXPECT_EQ(cadena9(QString()), QString());
    EXPECT_EQ(invertir(QStringLiteral("abc")), QStringLiteral("cba"));
    EXPECT_EQ(invertir(QString()), QString());

    // Groups start at 1, 4, 7 ... while the start lies before the last character.
    const struct {
        // In "5606" the second group would start at 4, the last character, so it is dropped. In
        // "56066" it starts at 4 of 5 and the short group "66" is still read as 'B'. "56" reverses
        // to 65, 'A', while "5" has no start before its last character.
        QString digits, text;
    } groups[] = {
        {"560", "A"}, {"5606", "A"}, {"56066", "AB"}, {"560660", "AB"}, {"5", ""}, {"", ""}, {"56", "A"},
    };
    for (const auto& g : groups)
        EXPECT_EQ(asciiCadena(g.digits), g.text) << g.digits.toStdString();
}

// Cutting with 'D' drops characters on the right and with 'I' on the left, but padding with 'D'
// fills on the left and with 'I' on the right. The letters are case-sensitive. An unknown one
// gives an empty text only when its step is needed: "abc" at length 3 passes with 'X' for both. A
// length of zero or less gives an empty text.
TEST(Encripta, CorregirLongitud)
{
    const struct {
        int length;
        QString text;
        char cut, pad, padSide;
        QString result;
    } cases[] = {
        {3, "65", 'D', '0', 'D', "065"},   {3, "65", 'D', '0', 'I', "650"},
        {3, "8364", 'D', '0', 'D', "836"}, {3, "8364", 'I', '0', 'D', "364"},
        {3, "abc", 'X', '0', 'X', "abc"},  {3, "abcd", 'X', '0', 'D', ""},
        {3, "ab", 'D', '0', 'X', ""},      {3, "ab", 'D', '0', 'd', ""},
        {5, "", 'D', '*', 'I', "*****"},   {0, "abc", 'D', '0', 'D', ""},
        {0, "", 'X', '0', 'X', ""},        {-1, "abc", 'I', '0', 'D', ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CorregirLongitud(qint16(c.length), c.text, QChar(c.cut), QChar(c.pad), QChar(c.padSide)),
                  c.result)
            << c.length << " " << c.text.toStdString() << " " << c.cut << c.pad << c.padSide;
}

TEST(Encripta, TheSubstitutionTableIsASetting)
{
    {
        // This table swaps neighbouring digits, so applying it twice restores the input, which is
        // what lets desencripta use the same table. 'A' goes "065", "560", "471", "174".
        ScrambleTableSetting setting("1032547698");
        EXPECT_EQ(cadena9(QStringLiteral("0123456789")), QStringLiteral("1032547698"));
        EXPECT_EQ(encripta(QStringLiteral("A")), QStringLiteral("174"));
        EXPECT_EQ(desencripta(QStringLiteral("174")), QStringLiteral("A"));
    }
    // In order: nine digits, a repeated 0 with no 9, a permutation that is not its own inverse (1
    // becomes 2, but 2 becomes 3), and letters. Each must be refused before anything is scrambled.
    for (const char* bad : {"123456789", "0123456780", "1234567890", "abcdefghij"}) {
        ScrambleTableSetting setting(bad);
        EXPECT_THROW(encripta(QStringLiteral("A")), EConvertError) << bad;
    }
    // With the settings out of scope the nines' complement applies again, so the table from an
    // earlier call must not be kept.
    EXPECT_EQ(encripta(QStringLiteral("A")), QStringLiteral("934"));
}

TEST(AES, KnownCipherTexts)
{
    // Key: first 16 bytes of SHA-256 over the UTF-16LE password; AES-128-CBC,
    // zero IV, PKCS#5; computed independently with the openssl tool.
    EXPECT_EQ(AESEncrypt(QStringLiteral("Hola mundo"), QStringLiteral("clave")),
              QStringLiteral("uhrjhHYctZNOKahoSvNcbwB5Hu85l4MNhZY/mwSXlgw="));
    EXPECT_EQ(
        AESDecrypt(QStringLiteral("uhrjhHYctZNOKahoSvNcbwB5Hu85l4MNhZY/mwSXlgw="), QStringLiteral("clave")),
        QStringLiteral("Hola mundo"));
    // Eight characters are 16 bytes: two blocks, 44 Base64 characters.
    const QString eight = AESEncrypt(QStringLiteral("12345678"), QStringLiteral("clave"));
    // The text fills one block exactly, so PKCS#5 adds a whole block of padding. Without it the
    // reader could not tell padding from text.
    EXPECT_EQ(eight, QStringLiteral("2Lv4IzZP2FgmD1yUm1DZ5LQyU0pH7aMOmzQMr0INaLM="));
    EXPECT_EQ(eight.size(), 44);
}

TEST(AES, RoundTripsKeepingBlanksAndNonAsciiText)
{
    const QString texts[] = {
        QStringLiteral("a"),
        QStringLiteral("  dos blancos al final  "),
        QStringLiteral("Contraseña € 日本"),
        QString(1000, u'x'),
        QStringLiteral("1234567"),
    };
    for (const QString& t : texts) {
        const QString cipher = AESEncrypt(t, QStringLiteral(" clave con blancos "));
        // Two bytes per UTF-16 unit, then one to sixteen bytes of padding. Seven characters are 14
        // bytes and fit one block; 1000 characters are 2000 bytes, 125 full blocks plus one, 2016
        // bytes.
        EXPECT_EQ(QByteArray::fromBase64(cipher.toLatin1()).size(), (t.size() * 2 / 16 + 1) * 16);
        EXPECT_EQ(AESDecrypt(cipher, QStringLiteral(" clave con blancos ")), t);
    }
    // The password is taken untrimmed.
    EXPECT_NE(AESEncrypt(QStringLiteral("x"), QStringLiteral("clave ")),
              AESEncrypt(QStringLiteral("x"), QStringLiteral("clave")));
}

TEST(AES, BlankInputGivesAnEmptyText)
{
    EXPECT_EQ(AESEncrypt(QString(), QStringLiteral("clave")), QString());
    EXPECT_EQ(AESEncrypt(QStringLiteral(" \t "), QStringLiteral("clave")), QString());
    // A blank password yields an empty result instead of an error, so callers cannot tell it from
    // a blank text by the return value.
    EXPECT_EQ(AESEncrypt(QStringLiteral("texto"), QStringLiteral("   ")), QString());
    EXPECT_EQ(AESDecrypt(QStringLiteral("  "), QStringLiteral("clave")), QString());
    EXPECT_EQ(AESDecrypt(QStringLiteral("uhrjhHYctZNOKahoSvNcbwB5Hu85l4MNhZY/mwSXlgw="), QString()),
              QString());
}

TEST(AES, BadCipherTextsRaise)
{
    const QString cipher = QStringLiteral("uhrjhHYctZNOKahoSvNcbwB5Hu85l4MNhZY/mwSXlgw=");
    try {
        // A wrong key shows up only through the padding, since the format carries no checksum.
        // Another wrong password could by chance leave valid padding, so this pair of password and
        // cipher text should stay fixed.
        AESDecrypt(cipher, QStringLiteral("otra clave"));
        FAIL() << "a wrong password decrypted";
    } catch (const EOSError& e) {
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("Bad Data."))) << e.Message().toStdString();
    }
    EXPECT_THROW(AESDecrypt(QStringLiteral("no es base64!"), QStringLiteral("clave")), EConvertError);
    EXPECT_THROW(AESDecrypt(QStringLiteral("ñañañaña"), QStringLiteral("clave")), EConvertError);
    // Valid Base64, but not whole blocks.
    EXPECT_THROW(AESDecrypt(QStringLiteral("QUJD"), QStringLiteral("clave")), EOSError);
    // Twenty Base64 characters decode to 15 bytes, one short of a block.
    EXPECT_THROW(AESDecrypt(cipher.left(20), QStringLiteral("clave")), EOSError);
}

}  // namespace
