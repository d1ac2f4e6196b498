// Stand-in of the maker's general-functions library: unpacking and
// unscrambling of stored mailbox passwords (the packing is in SundryLib.h).
#include "standins/SundryLib/SundryLib.h"

#include <QByteArray>

#include "standins/StandinJournal.h"

namespace {

// Owns the characters behind each returned pointer; one per thread, so calls on other threads
// don't overwrite it.
thread_local std::string gSundryResult;

const char* SundryAnswer(std::string text)
{
    gSundryResult = std::move(text);
    return gSundryResult.c_str();
}

// Lower case is accepted too, though SundryScramble writes upper; -1 marks a non-hex character.
int SundryHexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

STANDIN_EXPORT const char* FstGn_Desempaquetar(const char* stored)
{
    standin::Journal("SundryLib", "FstGn_Desempaquetar", {});
    if (!stored || stored[0] != '`')
        return SundryAnswer(std::string());
    // Strict decoding: a bad character fails the whole text instead of being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray(stored + 1),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // The empty check must precede the [0] read: "`" alone decodes to nothing.
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded[0] != '~')
        return SundryAnswer(std::string());
    return SundryAnswer(decoded.decoded.toStdString());
}

STANDIN_EXPORT const char* FStGn_DesencriptaClave(const char* scrambled)
{
    standin::Journal("SundryLib", "FStGn_DesencriptaClave", {});
    // Copied first because scrambled may point into gSundryResult, which SundryAnswer overwrites;
    // null becomes empty and yields an empty password.
    const std::string hex = scrambled ? scrambled : "";
    if (hex.size() % 2 != 0)
        return SundryAnswer(std::string());
    std::string password;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = SundryHexDigit(hex[i]);
        const int lo = SundryHexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return SundryAnswer(std::string());
        // Two digits make one byte, hence i / 2: "1B" at i = 0 gives 0x1B ^ 0x5A = 0x41, "A".
        password += static_cast<char>((hi << 4 | lo) ^ sundry::SundryKeyByte(i / 2));
    }
    return SundryAnswer(password);
}
