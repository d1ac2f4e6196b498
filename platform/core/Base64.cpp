#include "platform/core/Base64.h"

#include <array>
#include <cstdint>

namespace {

// 0..63 for the standard alphabet, 0xFF for everything else.
constexpr std::array<uint8_t, 256> MakeBase64DecodeTable()
{
    std::array<uint8_t, 256> t{};
    for (auto& v : t)
        v = 0xFF;
    for (int c = 'A'; c <= 'Z'; ++c)
        t[size_t(c)] = uint8_t(c - 'A');
    for (int c = 'a'; c <= 'z'; ++c)
        t[size_t(c)] = uint8_t(c - 'a' + 26);
    for (int c = '0'; c <= '9'; ++c)
        t[size_t(c)] = uint8_t(c - '0' + 52);
    t[size_t('+')] = 62;
    t[size_t('/')] = 63;
    return t;
}

constexpr std::array<uint8_t, 256> kBase64DecodeTable = MakeBase64DecodeTable();

}  // namespace

QByteArray Base64Decode(QByteArrayView text)
{
    const auto* in = reinterpret_cast<const uint8_t*>(text.data());
    const qsizetype n = text.size();
    QByteArray out(n / 4 * 3 + 3, Qt::Uninitialized);
    auto* o = reinterpret_cast<uint8_t*>(out.data());
    const uint8_t* const start = o;
    const uint8_t* t = kBase64DecodeTable.data();

    uint32_t bits = 0;  // pending bits, fewer than 8 between characters
    int nbits = 0;
    qsizetype i = 0;
    while (i < n) {
        if (nbits == 0) {
            // Whole groups of four alphabet characters.
            while (i + 4 <= n) {
                const uint32_t a = t[in[i]], b = t[in[i + 1]], c = t[in[i + 2]], d = t[in[i + 3]];
                if ((a | b | c | d) & 0x80)
                    break;
                const uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
                o[0] = uint8_t(v >> 16);
                o[1] = uint8_t(v >> 8);
                o[2] = uint8_t(v);
                o += 3;
                i += 4;
            }
            if (i >= n)
                break;
        }
        // One character at a time: a skipped character, or the group that
        // follows one until the stream is aligned again.
        const uint32_t v = t[in[i++]];
        if (v & 0x80)
            continue;
        bits = (bits << 6) | v;
        nbits += 6;
        if (nbits >= 8) {
            nbits -= 8;
            *o++ = uint8_t(bits >> nbits);
            bits &= (1u << nbits) - 1;
        }
    }
    out.truncate(qsizetype(o - start));
    return out;
}
