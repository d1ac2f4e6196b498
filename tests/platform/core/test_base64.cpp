// The large-payload base64 decoder gives what QByteArray::fromBase64 gives
// with its lenient defaults, over aligned, broken, padded and damaged text.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QRandomGenerator>

#include "platform/core/Base64.h"

namespace {

QByteArray RandomBytes(qsizetype n, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char(gen.bounded(256));
    return b;
}

// Base64 broken into lines of `width` characters with `sep` between them.
QByteArray Lines(const QByteArray& b64, int width, const QByteArray& sep)
{
    QByteArray out;
    for (qsizetype i = 0; i < b64.size(); i += width) {
        if (i)
            out += sep;
        out += b64.mid(i, width);
    }
    return out;
}

TEST(Base64Decode, AgreesWithQtOnTextOfEveryShape)
{
    const QByteArray data = RandomBytes(1000, 7);
    const QByteArray b64 = data.toBase64();
    const struct {
        const char* what;
        QByteArray text;
    } cases[] = {
        {"empty", ""},
        {"one group", "QUJD"},
        {"padded one byte", "QQ=="},
        {"padded two bytes", "QUI="},
        {"unpadded tail", "QUJDRA"},
        {"lone character", "Q"},
        {"only junk", "\r\n =*!"},
        {"padding in the middle", "QQ==QUI=QUJD"},
        {"blanks inside groups", "Q U\tJ\nD RE VG"},
        {"non-ASCII bytes", "QU\xc3\xa9JD\xff"},
        {"url-safe characters skipped", "QU-_JD"},
        {"aligned payload", b64},
        {"76-character CRLF lines", Lines(b64, 76, "\r\n")},
        {"odd line width", Lines(b64, 61, "\n")},
        {"blank-separated groups", Lines(b64, 4, " ")},
        {"leading and trailing space", "\n  " + b64 + "  \n"},
        {"truncated payload", b64.left(b64.size() - 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base64Decode(c.text), QByteArray::fromBase64(c.text)) << c.what;
    }
    EXPECT_EQ(Base64Decode(b64), data);
    EXPECT_EQ(Base64Decode(Lines(b64, 76, "\r\n")), data);
}

TEST(Base64Decode, AgreesWithQtOnRandomDamage)
{
    // Random base64 with random junk characters put in at random places.
    QRandomGenerator gen(42);
    const QByteArray junk = " \r\n\t=*-_.\x80\xff";
    for (int round = 0; round < 300; ++round) {
        QByteArray text = RandomBytes(gen.bounded(200), quint32(round)).toBase64();
        const int insertions = gen.bounded(12);
        for (int k = 0; k < insertions; ++k)
            text.insert(gen.bounded(int(text.size()) + 1), junk[gen.bounded(int(junk.size()))]);
        ASSERT_EQ(Base64Decode(text), QByteArray::fromBase64(text)) << text.constData();
    }
}

TEST(Base64Decode, AgreesWithQtOnEveryByteAtEveryPlaceOfABlock)
{
    // Long runs are decoded 32 characters at a time where the processor
    // allows: each byte value, at each place of such a block, must be
    // taken or skipped exactly as Qt does.
    const QByteArray base = RandomBytes(72, 3).toBase64();  // 96 characters
    ASSERT_EQ(base.size(), 96);
    for (int place : {0, 1, 15, 16, 17, 30, 31, 32, 33, 63, 64, 95}) {
        for (int value = 0; value < 256; ++value) {
            QByteArray text = base;
            text[place] = char(value);
            ASSERT_EQ(Base64Decode(text), QByteArray::fromBase64(text)) << "byte " << value << " at " << place;
        }
    }
}

}  // namespace
