/*
 * Encrypts and decrypts text through an external security library that is loaded and released
 * within each call. Encode and Decode hand AesCall a function name and a message prefix; AesCall
 * leaves the work to AesRun and puts the prefix before the text of an error. AesRun chooses the
 * key, passes it to the library before running the cipher, and unloads the library on success and
 * failure alike.
 */
#include "authmail/Ostrak.AesCrypt.h"

#include <QByteArray>

#include "data/USDatabase.h"
#include "platform/core/DynLibs.h"
#include "platform/core/ExportAbi.h"
#include "platform/core/Exceptions.h"

namespace {

using TLumSetKey = void (*)(const char*);
using TLumCipher = int (*)(const char*, char**);
using TLumFree = void (*)(char*);

// The key the suite's administration stores client secrets under.
constexpr const char* kAesShippedKey = "Wk7rQpL3vNx8HbT2mYc5JdF9gAe4sRu1";

bool AesIsBase64Key(const QString& key)
{
    // Every accepted character is ASCII, so 32 characters also make 32 bytes in UTF-8, the length
    // of an AES-256 key.
    if (key.size() != 32)
        return false;
    for (QChar c : key) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' ||
                        u == '/' || u == '=';
        if (!ok)
            return false;
    }
    return true;
}

// One call of the security library: load, set the key, run the cipher
// function when exported, free; the library's own text on failure.
QString AesRun(const char* function, const QString& Str, const QString& Password)
{
    // Trimming serves only the blank test: a password " abc " is used with its blanks.
    QString key = Password.trimmed().isEmpty() ? AesDefaultKey() : Password;
    QByteArray keyBytes = key.toUtf8();
    WipeSecret(key);
    const HMODULE lib = LoadLibrary(LumSecurityLibraryName());
    if (!lib) {
        // This exit lies outside the try block, so it wipes the key bytes itself.
        keyBytes.fill('\0');
        throw Exception(QStringLiteral("No se ha cargado la DLL ") + LumSecurityLibraryName());
    }
    QString result;
    try {
        if (auto setKey = GetProcAddressAs<TLumSetKey>(lib, "SetKey"))
            setKey(keyBytes.constData());
        keyBytes.fill('\0');
        if (auto cipher = GetProcAddressAs<TLumCipher>(lib, function)) {
            auto freeText = GetProcAddressAs<TLumFree>(lib, "LumSecurityFreeString");
            char* out = nullptr;
            const int rc = cipher(Str.toUtf8().constData(), &out);
            // The same buffer carries the result or the error text, so it is read before the
            // return code is checked and before it is freed.
            const QString text = OstrakAbiReadString(out);
            if (out) {
                // The library's own release function is preferred, as memory should go back to the
                // allocator it came from.
                if (freeText)
                    freeText(out);
                else
                    OstrakAbiFreeString(out);
            }
            // Without a text from the library the message names the function, as in
            // "DataDecryptionAes failed".
            if (rc != 0)
                throw Exception(text.isEmpty() ? QStringLiteral("%1 failed").arg(QLatin1String(function)) : text);
            result = text;
        }
    } catch (...) {
        // Needed when SetKey itself throws, before the wipe that follows it.
        keyBytes.fill('\0');
        FreeLibrary(lib);
        throw;
    }
    FreeLibrary(lib);
    return result;
}

QString AesCall(const char* function, const QString& prefix, const QString& Str, const QString& Password)
{
    try {
        return AesRun(function, Str, Password);
    } catch (const Exception& e) {
        RaiseWithMessage(e, prefix + e.Message());
    } catch (const std::exception& e) {
        throw Exception(prefix + ExceptionMessage(e));
    }
}

}  // namespace

QString LumSecurityLibraryName()
{
#ifdef OSTRAK_AUTHMAIL64
    return QStringLiteral("LumSecurity64.dll");
#else
    return QStringLiteral("LumSecurity.dll");
#endif
}

QString AesDefaultKey()
{
    const QString configured = qEnvironmentVariable("OSTRAK_AUTHMAIL_AES_KEY");
    // A variable holding only blanks is not empty, so it fails the check below instead of falling
    // back to the built-in key.
    const QString key = configured.isEmpty() ? QString::fromLatin1(kAesShippedKey) : configured;
    if (!AesIsBase64Key(key))
        throw Exception(QStringLiteral("The default AES key set in OSTRAK_AUTHMAIL_AES_KEY is not 32 characters "
                                       "of the Base64 alphabet"));
    return key;
}

QString TZAESCrypt::Decode(const QString& Str, const QString& Password)
{
    return AesCall("DataDecryptionAes", QStringLiteral("Error al de-cifrar en AES256. Error: "), Str, Password);
}

QString TZAESCrypt::Encode(const QString& Str, const QString& Password)
{
    return AesCall("DataEncryptionAes", QStringLiteral("Error al cifrar en AES256. Error: "), Str, Password);
}
