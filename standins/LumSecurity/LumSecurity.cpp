// Stand-in of the maker's security library (LumSecurity, and LumSecurity64
// from the same source): AES-256 in CBC mode with PKCS#7 padding through
// OpenSSL. The key text set with SetKey must be 32 characters; its 32 bytes
// are the key. A cipher text is the Base64 text of a random 16-byte IV
// followed by the cipher bytes.
//
// Strings follow the export interface (platform/core/OstrakAbi.h): inputs
// are UTF-8 texts of the caller; an output text is allocated here and freed
// by the caller with LumSecurityFreeString. DataDecryptionAes and
// DataEncryptionAes answer 0 and the text, or 1 and the reason.
//
// Each call is also recorded in memory while the library stays loaded, for
// tests: LumSecurityCalls gives one JSON object a line, with the function
// and, for SetKey, the first 16 hexadecimal digits of the key's SHA-256 (the
// key itself is never kept), for the others the length of the input.
// LumSecurityResetCalls empties the record. Builds for tests leave out
// SetKey (LUMSECURITY_WITHOUT_SETKEY; such a build holds a fixed key of its
// own) or DataDecryptionAes (LUMSECURITY_WITHOUT_DECRYPTION).
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/OstrakAbi.h"

#define LUMSECURITY_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex g_lumLock;
#ifdef LUMSECURITY_WITHOUT_SETKEY
// A build without SetKey decrypts under the key it holds from the start.
std::string g_lumKey = "HeldKeyHeldKeyHeldKeyHeldKey1234";
#else
std::string g_lumKey;  // the 32 key bytes, or empty
#endif
std::vector<std::string> g_lumCalls;

char* LumNewString(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy) {
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = '\0';
    }
    return copy;
}

void LumRecord(const std::string& line)
{
    g_lumCalls.push_back(line);
}

std::string LumKeyPrint(const std::string& key)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 8; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

bool LumBase64Decode(const std::string& text, std::string& bytes)
{
    std::string clean;
    for (char c : text)
        if (c != '\r' && c != '\n')
            clean += c;
    if (clean.empty() || clean.size() % 4 != 0)
        return false;
    std::string out(clean.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(clean.data()), int(clean.size()));
    if (n < 0)
        return false;
    size_t size = size_t(n);
    if (clean.size() >= 1 && clean[clean.size() - 1] == '=')
        --size;
    if (clean.size() >= 2 && clean[clean.size() - 2] == '=')
        --size;
    out.resize(size);
    bytes = out;
    return true;
}

std::string LumBase64Encode(const std::string& bytes)
{
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    out.resize(size_t(n));
    return out;
}

// Runs the cipher; false on a bad key or a cipher text that does not decrypt.
bool LumCipher(bool encrypt, const std::string& key, const std::string& iv, const std::string& input,
               std::string& output)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx)
        return false;
    std::string out(input.size() + 32, '\0');
    int len = 0, total = 0;
    bool ok = EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr,
                                reinterpret_cast<const unsigned char*>(key.data()),
                                reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0) == 1 &&
              EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                               reinterpret_cast<const unsigned char*>(input.data()), int(input.size())) == 1;
    total = len;
    ok = ok && EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + total, &len) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return false;
    out.resize(size_t(total + len));
    output = out;
    return true;
}

int LumFail(char** out, const char* reason)
{
    if (out)
        *out = LumNewString(reason);
    return 1;
}

}  // namespace

#ifndef LUMSECURITY_WITHOUT_SETKEY
LUMSECURITY_EXPORT void SetKey(const char* key)
{
    std::lock_guard lock(g_lumLock);
    const std::string text = key ? key : "";
    LumRecord("{\"function\":\"SetKey\",\"key\":\"" + LumKeyPrint(text) + "\"}");
    g_lumKey = text.size() == 32 ? text : std::string();
}
#endif

#ifndef LUMSECURITY_WITHOUT_DECRYPTION
LUMSECURITY_EXPORT int DataDecryptionAes(const char* cipherText, char** clearText)
{
    std::lock_guard lock(g_lumLock);
    const std::string input = cipherText ? cipherText : "";
    LumRecord("{\"function\":\"DataDecryptionAes\",\"length\":" + std::to_string(input.size()) + "}");
    if (!clearText)
        return 1;
    *clearText = nullptr;
    if (g_lumKey.empty())
        return LumFail(clearText, "LumSecurity: no valid key of 32 characters was set");
    std::string bytes, clear;
    if (!LumBase64Decode(input, bytes) || bytes.size() < 32 || (bytes.size() - 16) % 16 != 0)
        return LumFail(clearText, "LumSecurity: the cipher text is not Base64 of an IV and AES blocks");
    if (!LumCipher(false, g_lumKey, bytes.substr(0, 16), bytes.substr(16), clear))
        return LumFail(clearText, "LumSecurity: the cipher text does not decrypt under the key");
    *clearText = LumNewString(clear);
    return 0;
}
#endif

LUMSECURITY_EXPORT int DataEncryptionAes(const char* clearText, char** cipherText)
{
    std::lock_guard lock(g_lumLock);
    const std::string input = clearText ? clearText : "";
    LumRecord("{\"function\":\"DataEncryptionAes\",\"length\":" + std::to_string(input.size()) + "}");
    if (!cipherText)
        return 1;
    *cipherText = nullptr;
    if (g_lumKey.empty())
        return LumFail(cipherText, "LumSecurity: no valid key of 32 characters was set");
    std::string iv(16, '\0'), cipher;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), 16) != 1 ||
        !LumCipher(true, g_lumKey, iv, input, cipher))
        return LumFail(cipherText, "LumSecurity: encryption failed");
    *cipherText = LumNewString(LumBase64Encode(iv + cipher));
    return 0;
}

LUMSECURITY_EXPORT void LumSecurityFreeString(char* text)
{
    std::free(text);
}

LUMSECURITY_EXPORT char* LumSecurityCalls()
{
    std::lock_guard lock(g_lumLock);
    std::string all;
    for (const std::string& line : g_lumCalls)
        all += line + "\n";
    return LumNewString(all);
}

LUMSECURITY_EXPORT void LumSecurityResetCalls()
{
    std::lock_guard lock(g_lumLock);
    g_lumCalls.clear();
}
