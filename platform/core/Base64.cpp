#include "platform/core/Base64.h"

#include <array>
#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define OSTRAK_BASE64_AVX2 1
#endif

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

#ifdef OSTRAK_BASE64_AVX2
// Decodes 32 characters at a time while all of them are in the alphabet;
// stops before the first block holding anything else and returns how many
// characters it consumed (a multiple of 32). Writes 32 bytes for every 24
// it keeps, so out needs 8 bytes of room past the decoded ones.
__attribute__((target("avx2"))) qsizetype Base64DecodeBlocksAvx2(const uint8_t* in, qsizetype n, uint8_t*& out)
{
    // The sextet of a character is the character plus an offset that
    // depends on its range: 'A'..'Z' -65, 'a'..'z' -71, '0'..'9' +4,
    // '+' +19, '/' +16. Bytes of 128 and more compare as negative and fall
    // in no range.
    const __m256i below_A = _mm256_set1_epi8('A' - 1), past_Z = _mm256_set1_epi8('Z' + 1);
    const __m256i below_a = _mm256_set1_epi8('a' - 1), past_z = _mm256_set1_epi8('z' + 1);
    const __m256i below_0 = _mm256_set1_epi8('0' - 1), past_9 = _mm256_set1_epi8('9' + 1);
    const __m256i plus = _mm256_set1_epi8('+'), slash = _mm256_set1_epi8('/');
    const __m256i offUpper = _mm256_set1_epi8(-65), offLower = _mm256_set1_epi8(-71);
    const __m256i offDigit = _mm256_set1_epi8(4), offPlus = _mm256_set1_epi8(19);
    const __m256i offSlash = _mm256_set1_epi8(16);
    // Four sextets a, b, c, d of a 32-bit lane: a*64+b and c*64+d in 16
    // bits, then (a*64+b)*4096 + c*64+d in 32 bits, little-endian.
    const __m256i pairs = _mm256_set1_epi32(0x01400140);
    const __m256i quads = _mm256_set1_epi32(0x00011000);
    // The three bytes of each lane, most significant first, 12 to a half.
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5,
                                           4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i halves = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);

    qsizetype i = 0;
    while (i + 32 <= n) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i upper = _mm256_and_si256(_mm256_cmpgt_epi8(c, below_A), _mm256_cmpgt_epi8(past_Z, c));
        const __m256i lower = _mm256_and_si256(_mm256_cmpgt_epi8(c, below_a), _mm256_cmpgt_epi8(past_z, c));
        const __m256i digit = _mm256_and_si256(_mm256_cmpgt_epi8(c, below_0), _mm256_cmpgt_epi8(past_9, c));
        const __m256i isPlus = _mm256_cmpeq_epi8(c, plus);
        const __m256i isSlash = _mm256_cmpeq_epi8(c, slash);
        const __m256i valid = _mm256_or_si256(_mm256_or_si256(upper, lower),
                                              _mm256_or_si256(digit, _mm256_or_si256(isPlus, isSlash)));
        if (_mm256_movemask_epi8(valid) != -1)
            break;
        __m256i offset = _mm256_and_si256(upper, offUpper);
        offset = _mm256_or_si256(offset, _mm256_and_si256(lower, offLower));
        offset = _mm256_or_si256(offset, _mm256_and_si256(digit, offDigit));
        offset = _mm256_or_si256(offset, _mm256_and_si256(isPlus, offPlus));
        offset = _mm256_or_si256(offset, _mm256_and_si256(isSlash, offSlash));
        const __m256i sextets = _mm256_add_epi8(c, offset);
        const __m256i merged = _mm256_madd_epi16(_mm256_maddubs_epi16(sextets, pairs), quads);
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(merged, order), halves);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
        out += 24;
        i += 32;
    }
    return i;
}

bool Base64HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

QByteArray Base64Decode(QByteArrayView text)
{
    const auto* in = reinterpret_cast<const uint8_t*>(text.data());
    const qsizetype n = text.size();
    // Room for the wide stores of the block decoder past the last byte.
    QByteArray out(n / 4 * 3 + 3 + 8, Qt::Uninitialized);
    auto* o = reinterpret_cast<uint8_t*>(out.data());
    const uint8_t* const start = o;
    const uint8_t* t = kBase64DecodeTable.data();
#ifdef OSTRAK_BASE64_AVX2
    const bool wide = Base64HasAvx2();
#endif

    uint32_t bits = 0;  // pending bits, fewer than 8 between characters
    int nbits = 0;
    qsizetype i = 0;
    while (i < n) {
        if (nbits == 0) {
#ifdef OSTRAK_BASE64_AVX2
            if (wide)
                i += Base64DecodeBlocksAvx2(in + i, n - i, o);
#endif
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

qsizetype Base64DecodeGroups(const char* text, qsizetype length, char* out, qsizetype& consumed)
{
    const auto* in = reinterpret_cast<const uint8_t*>(text);
    auto* o = reinterpret_cast<uint8_t*>(out);
    const uint8_t* t = kBase64DecodeTable.data();
    qsizetype i = 0;
#ifdef OSTRAK_BASE64_AVX2
    if (Base64HasAvx2())
        i = Base64DecodeBlocksAvx2(in, length, o);
#endif
    while (i + 4 <= length) {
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
    consumed = i;
    return qsizetype(o - reinterpret_cast<uint8_t*>(out));
}

#undef OSTRAK_BASE64_AVX2
