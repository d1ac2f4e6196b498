/*
 * Turns short secrets into digit strings and back, and ciphers text with a password through
 * OpenSSL. Scrambling runs cadenaAscii, cadena9 and invertir in that order, and reading back runs
 * the inverse steps in the opposite order, so a change to one step needs the matching change in
 * its partner. The AES pair checks its input, works on UTF-16LE bytes and hands them to RunCipher,
 * which serves both directions. Malformed text leaves as EConvertError, a cipher failure as
 * EOSError.
 */
#include "content/UGWEncripta.h"

#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"

#include <QByteArray>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>
#include <memory>

namespace {

constexpr char kDefaultTable[] = "9876543210";
constexpr int kNteBadLen = -2146893820;   // 0x80090004
constexpr int kNteBadData = -2146893819;  // 0x80090005
constexpr int kAesKeyBytes = 16;
constexpr int kAesBlock = 16;

[[noreturn]] void RaiseInteger(const QString& s)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
}

[[noreturn]] void RaiseOSError(int code, const QString& message)
{
    throw EOSError(QStringLiteral("System Error.  Code: %1.\r\n%2").arg(code).arg(message));
}

// Reports the oldest entry of OpenSSL's error queue and clears the rest, so a later failure cannot
// pick up a leftover reason.
[[noreturn]] void RaiseCryptoError(const char* call)
{
    char reason[256] = {};
    ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
    ERR_clear_error();
    RaiseOSError(kNteBadData, QStringLiteral("%1: %2").arg(QLatin1String(call), QLatin1String(reason)));
}

std::array<int, 10> SubstitutionTable()
{
    const QString setting = qEnvironmentVariable("OSTRAK_SCRAMBLE_TABLE", QLatin1String(kDefaultTable));
    std::array<int, 10> table{};
    bool valid = setting.size() == 10;
    for (int k = 0; valid && k < 10; ++k) {
        const QChar c = setting.at(k);
        valid = c >= u'0' && c <= u'9';
        table[k] = c.unicode() - '0';
    }
    // Runs only once all ten characters proved to be digits, so table[k] is a valid index. Two
    // substitutions must lead back to the start: with the default table 2 gives 7 and 7 gives 2.
    for (int k = 0; valid && k < 10; ++k)
        valid = table[table[k]] == k;
    if (!valid)
        throw EConvertError(
            QStringLiteral("OSTRAK_SCRAMBLE_TABLE '%1' is not a self-inverse table of ten digits")
                .arg(setting));
    return table;
}

// Accepts ASCII digits only, which keeps the result between 0 and 9, the index range of the table
// in cadena9.
int DigitValue(QChar c)
{
    if (c < u'0' || c > u'9')
        RaiseInteger(QString(c));
    return c.unicode() - '0';
}

// Writes the low byte first whatever the byte order of the host: "A" (0x0041) becomes 0x41, 0x00.
QByteArray Utf16LE(const QString& s)
{
    QByteArray bytes;
    bytes.reserve(s.size() * 2);
    for (const QChar c : s) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

QString FromUtf16LE(const QByteArray& bytes)
{
    QString s;
    s.reserve(bytes.size() / 2);
    // The quint8 casts stop a byte of 0x80 or more from being sign-extended into the other half of
    // the character. An odd last byte is dropped.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        s.append(QChar(char16_t(quint8(bytes[i]) | (quint8(bytes[i + 1]) << 8))));
    return s;
}

std::array<unsigned char, kAesKeyBytes> DeriveKey(const QString& clave)
{
    const QByteArray data = Utf16LE(clave);
    // The digest writes all 32 bytes, so the buffer needs the full size although only the first 16
    // become the key.
    std::array<unsigned char, SHA256_DIGEST_LENGTH> hash{};
    unsigned int hashLen = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), hash.data(), &hashLen, EVP_sha256(), nullptr) != 1)
        RaiseCryptoError("EVP_Digest");
    std::array<unsigned char, kAesKeyBytes> key{};
    std::copy_n(hash.begin(), kAesKeyBytes, key.begin());
    return key;
}

// Frees the context on every way out of RunCipher, the exceptions included.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

QByteArray RunCipher(const QByteArray& input, const QString& clave, bool encrypt)
{
    const auto key = DeriveKey(clave);
    const std::array<unsigned char, kAesBlock> iv{};
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        RaiseCryptoError("EVP_CIPHER_CTX_new");
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1)
        RaiseCryptoError("EVP_CipherInit_ex");

    // Padding can add up to one block: 10 bytes encrypt to 16, and 16 bytes encrypt to 32.
    QByteArray output(input.size() + kAesBlock, '\0');
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), out, &written, reinterpret_cast<const unsigned char*>(input.constData()),
                         int(input.size())) != 1)
        RaiseCryptoError("EVP_CipherUpdate");
    int last = 0;
    // When decrypting, this step checks the padding. The queue is cleared because the error raised
    // here has a fixed text and does not read it.
    if (EVP_CipherFinal_ex(ctx.get(), out + written, &last) != 1) {
        ERR_clear_error();
        RaiseOSError(kNteBadData, QStringLiteral("Bad Data."));
    }
    output.truncate(written + last);
    return output;
}

}  // namespace

QString CorregirLongitud(qint16 longitud, const QString& texto, QChar ladoCorte, QChar relleno,
                         QChar ladoRelleno)
{
    // A negative length counts as zero, so the result is then empty.
    const int n = qMax<int>(longitud, 0);
    const int len = int(texto.size());
    if (len == longitud)
        return texto;
    if (len > n) {
        if (ladoCorte == u'D')
            return texto.left(n);
        if (ladoCorte == u'I')
            return texto.right(n);
        return QString();
    }
    if (ladoRelleno == u'D')
        return QString(n - len, relleno) + texto;
    if (ladoRelleno == u'I')
        return texto + QString(n - len, relleno);
    return QString();
}

QString invertir(const QString& texto)
{
    QString r;
    r.reserve(texto.size());
    for (auto it = texto.crbegin(); it != texto.crend(); ++it)
        r.append(*it);
    return r;
}

QString cadenaAscii(const QString& texto)
{
    QString r;
    r.reserve(texto.size() * 3);
    // Worked through: "A" is 65, padded to "065" and reversed to "560". cadena9 makes that "439",
    // and the final reversal in encripta gives "934".
    for (const QChar c : texto)
        r += invertir(CorregirLongitud(3, QString::number(c.unicode()), u'D', u'0', u'D'));
    return r;
}

QString cadena9(const QString& texto)
{
    const auto table = SubstitutionTable();
    QString r;
    r.reserve(texto.size());
    for (const QChar c : texto)
        r += QChar(u'0' + table[DigitValue(c)]);
    return r;
}

QString asciiCadena(const QString& texto)
{
    QString r;
    for (qsizetype start = 0; start + 1 < texto.size(); start += 3) {
        const QString grupo = invertir(texto.mid(start, 3));
        int code = 0;
        for (const QChar c : grupo) {
            if (c < u'0' || c > u'9')
                RaiseInteger(grupo);
            code = code * 10 + (c.unicode() - '0');
        }
        r += QChar(char16_t(code));
    }
    return r;
}

QString encripta(const QString& texto)
{
    return invertir(cadena9(cadenaAscii(texto)));
}

QString desencripta(const QString& texto)
{
    return asciiCadena(cadena9(invertir(texto)));
}

QString AESEncrypt(const QString& texto, const QString& clave)
{
    // Trimming serves the blank test only; the text is ciphered with its outer spaces.
    if (Trim(texto).isEmpty() || Trim(clave).isEmpty())
        return QString();
    const QByteArray cipher = RunCipher(Utf16LE(texto), clave, true);
    return QString::fromLatin1(cipher.toBase64());
}

QString AESDecrypt(const QString& cifrado, const QString& clave)
{
    if (Trim(cifrado).isEmpty() || Trim(clave).isEmpty())
        return QString();
    const auto decoded =
        QByteArray::fromBase64Encoding(cifrado.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // toLatin1 replaces characters it cannot represent, so the original text is checked for
    // non-ASCII characters separately.
    bool latin = true;
    for (const QChar c : cifrado)
        latin = latin && c.unicode() < 0x80;
    if (!decoded || !latin)
        throw EConvertError(QStringLiteral("'%1' is not valid Base64 text").arg(cifrado));
    // Tested before the cipher runs, so a partial block is reported as a bad length and not as bad
    // data.
    if (decoded.decoded.isEmpty() || decoded.decoded.size() % kAesBlock != 0)
        RaiseOSError(kNteBadLen, QStringLiteral("Bad Length."));
    return FromUtf16LE(RunCipher(decoded.decoded, clave, false));
}
