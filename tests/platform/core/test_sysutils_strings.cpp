// String functions with the platform's rules: 1-based positions, trimming of
// every control character, ASCII-only case changes, replacement flags, quoted
// text, comparison and GUID text.
#include "platform/core/SysUtils.h"

#include "support/QtPrinters.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// These functions strip by character code, not by the Unicode idea of white space. Codes 0, 1 and
// 31 go along with blanks and line ends, but the no-break space, code 160, stays. Text inside the
// string is not touched, and a string of blanks alone becomes empty.
TEST(Strings, TrimRemovesEveryCodeUpTo32)
{
    const struct {
        QString text, both, left, right;
    } cases[] = {
        {u"  a b  "_qs, u"a b"_qs, u"a b  "_qs, u"  a b"_qs},
        {u"\t\r\na\r\n"_qs, u"a"_qs, u"a\r\n"_qs, u"\t\r\na"_qs},
        {QString(QChar(1)) + u"a"_qs + QChar(31), u"a"_qs, u"a"_qs + QChar(31), QString(QChar(1)) + u"a"_qs},
        {QString(QChar(0)) + u"a"_qs, u"a"_qs, u"a"_qs, QString(QChar(0)) + u"a"_qs},
        {u"\u00A0a\u00A0"_qs, u"\u00A0a\u00A0"_qs, u"\u00A0a\u00A0"_qs, u"\u00A0a\u00A0"_qs},
        {u"   "_qs, QString(), QString(), QString()},
        {QString(), QString(), QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Trim(c.text), c.both);
        EXPECT_EQ(TrimLeft(c.text), c.left);
        EXPECT_EQ(TrimRight(c.text), c.right);
    }
}

// The plain functions change only A to Z and leave ñ and ú as they are, which gives the mixed
// "AñO"; the Ansi versions convert accented letters too.
TEST(Strings, CaseChanges)
{
    EXPECT_EQ(UpperCase(u"año ñandú abc"_qs), u"AñO ñANDú ABC"_qs);
    EXPECT_EQ(LowerCase(u"AÑO ABC"_qs), u"aÑo abc"_qs);
    EXPECT_EQ(AnsiUpperCase(u"año ñandú"_qs), u"AÑO ÑANDÚ"_qs);
    EXPECT_EQ(AnsiLowerCase(u"AÑO ÑANDÚ"_qs), u"año ñandú"_qs);
}

// A result of 0 means not found, so it also serves for an empty search text and for a start below
// 1 or past the last match. The start only says where to begin; the position is still counted from
// the beginning of the text: "na" in "banana" from 4 is found at 5.
TEST(Strings, PositionsAreOneBased)
{
    const struct {
        QString sub, text;
        int offset, pos;
    } cases[] = {
        {u"b"_qs, u"abc"_qs, 1, 2},    {u"x"_qs, u"abc"_qs, 1, 0},     {QString(), u"abc"_qs, 1, 0},
        {u"abc"_qs, u"abc"_qs, 1, 1},  {u"c"_qs, QString(), 1, 0},     {u"abcd"_qs, u"abc"_qs, 1, 0},
        {u"a"_qs, u"banana"_qs, 3, 4}, {u"a"_qs, u"banana"_qs, 6, 6},  {u"a"_qs, u"banana"_qs, 7, 0},
        {u"a"_qs, u"banana"_qs, 0, 0}, {u"na"_qs, u"banana"_qs, 4, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.sub + u" in "_qs + c.text).toStdString());
        EXPECT_EQ(PosEx(c.sub, c.text, c.offset), c.pos);
        // Pos has no start argument, so it can only be compared with the rows that begin at 1.
        if (c.offset == 1) {
            EXPECT_EQ(Pos(c.sub, c.text), c.pos);
        }
    }
    EXPECT_EQ(Pos(QChar(u'n'), u"banana"_qs), 3);
    // The first argument is a set of characters, not a text to find: the last backslash is at 7
    // and the point at 12, so the point wins.
    EXPECT_EQ(LastDelimiter(u"\\."_qs, u"c:\\dir\\file.txt"_qs), 12);
    EXPECT_EQ(LastDelimiter(u"/"_qs, u"abc"_qs), 0);
}

// Copy and Delete treat an index below 1 differently. Copy starts at the first character and keeps
// the full count, so (0, 2) gives "ab", while Delete does nothing. Both stop at the end of the
// text when the count is too large, and a count of zero or less selects nothing.
TEST(Strings, CopyDeleteInsertClampLikeThePlatform)
{
    const QString s = u"abcdef"_qs;
    const struct {
        int index, count;
        const char* copy;
        const char* afterDelete;
    } cases[] = {
        {2, 3, "bcd", "aef"},  {1, 6, "abcdef", ""}, {0, 2, "ab", "abcdef"}, {-3, 2, "ab", "abcdef"},
        {5, 10, "ef", "abcd"}, {7, 1, "", "abcdef"}, {2, 0, "", "abcdef"},   {2, -1, "", "abcdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.index).arg(c.count).toStdString());
        EXPECT_EQ(Copy(s, c.index, c.count), QString::fromLatin1(c.copy));
        // Delete changes its argument in place, so each row works on its own copy.
        QString d = s;
        Delete(d, c.index, c.count);
        EXPECT_EQ(d, QString::fromLatin1(c.afterDelete));
    }
    EXPECT_EQ(Copy(s, 3), u"cdef"_qs);
    QString t = u"ad"_qs;
    Insert(u"bc"_qs, t, 2);
    EXPECT_EQ(t, u"abcd"_qs);
    // A position past the end appends.
    Insert(u"e"_qs, t, 99);
    EXPECT_EQ(t, u"abcde"_qs);
    EXPECT_EQ(LeftStr(s, 2), u"ab"_qs);
    EXPECT_EQ(RightStr(s, 2), u"ef"_qs);
    EXPECT_EQ(MidStr(s, 2, 2), u"bc"_qs);
    EXPECT_EQ(StringOfChar(u'-', 3), u"---"_qs);
    EXPECT_EQ(StringOfChar(u'-', 0), QString());
    EXPECT_EQ(DupeString(u"ab"_qs, 3), u"ababab"_qs);
    EXPECT_EQ(ReverseString(u"abc"_qs), u"cba"_qs);
}

TEST(Strings, QuotedText)
{
    EXPECT_EQ(QuotedStr(u"O'Brien"_qs), u"'O''Brien'"_qs);
    EXPECT_EQ(QuotedStr(QString()), u"''"_qs);
    // Each of the two quotes is doubled and the pair around them is added, six in all.
    EXPECT_EQ(QuotedStr(u"''"_qs), u"''''''"_qs);
    EXPECT_EQ(AnsiQuotedStr(u"say \"hi\""_qs, u'"'), u"\"say \"\"hi\"\"\""_qs);
    EXPECT_EQ(AnsiDequotedStr(u"'O''Brien'"_qs, u'\''), u"O'Brien"_qs);
    // Reading stops at the closing quote and drops what follows.
    EXPECT_EQ(AnsiDequotedStr(u"'abc' rest"_qs, u'\''), u"abc"_qs);
    EXPECT_EQ(AnsiDequotedStr(u"abc"_qs, u'\''), u"abc"_qs);
    // Without a closing quote the text comes back unchanged, with its opening quote.
    EXPECT_EQ(AnsiDequotedStr(u"'abc"_qs, u'\''), u"'abc"_qs);
    EXPECT_EQ(DequotedStr(QuotedStr(u"a'b'c"_qs)), u"a'b'c"_qs);
}

// Ignoring case does not imply replacing all: rfIgnoreCase alone still changes just the first
// match. Text already inserted is not searched again, so replacing "a" with "aa" ends with "aaaa"
// instead of running on. An empty search text changes nothing.
TEST(Strings, StringReplaceFlags)
{
    const struct {
        const char* text;
        const char* from;
        const char* to;
        TReplaceFlags flags;
        const char* result;
    } cases[] = {
        {"aAbBaA", "a", "x", {}, "xAbBaA"},
        {"aAbBaA", "a", "x", {rfReplaceAll}, "xAbBxA"},
        {"aAbBaA", "a", "x", {rfIgnoreCase}, "xAbBaA"},
        {"aAbBaA", "a", "x", {rfReplaceAll, rfIgnoreCase}, "xxbBxx"},
        {"AaAa", "a", "", rfReplaceAll | rfIgnoreCase, ""},
        {"aa", "a", "aa", {rfReplaceAll}, "aaaa"},
        {"abc", "", "x", {rfReplaceAll}, "abc"},
        {"abc", "z", "x", {rfReplaceAll}, "abc"},
        {"a,b,,c", ",", ";", {rfReplaceAll}, "a;b;;c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + c.from + " " + c.to);
        EXPECT_EQ(StringReplace(QString::fromLatin1(c.text), QString::fromLatin1(c.from),
                                QString::fromLatin1(c.to), c.flags),
                  QString::fromLatin1(c.result));
    }
    // ReplaceText ignores case for accented letters too and replaces all matches without being
    // given flags.
    EXPECT_EQ(ReplaceText(u"ÁbÁ"_qs, u"á"_qs, u"a"_qs), u"aba"_qs);
    EXPECT_EQ(ReplaceStr(u"ab ab"_qs, u"ab"_qs, u"x"_qs), u"x x"_qs);
}

// CompareText folds only ASCII letters. "_" is 95, above "A" at 65 but below "a" at 97, so its
// order against "a" differs between the two functions. É and é stay different in both.
TEST(Strings, Comparison)
{
    const struct {
        QString a, b;
        int text;  // sign of CompareText (letters are compared upper-cased, so "_" > "a")
        int str;   // sign of CompareStr
    } cases[] = {
        {u"abc"_qs, u"ABC"_qs, 0, 1},  {u"a"_qs, u"b"_qs, -1, -1},   {u"b"_qs, u"A"_qs, 1, 1},
        {u"ab"_qs, u"abc"_qs, -1, -1}, {QString(), QString(), 0, 0}, {u"_"_qs, u"a"_qs, 1, -1},
        {u"É"_qs, u"é"_qs, -1, -1},
    };
    // Reduces a result to its sign, because the table promises the direction and not the size of
    // the difference.
    auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.a + u" / "_qs + c.b).toStdString());
        EXPECT_EQ(sign(CompareText(c.a, c.b)), c.text);
        EXPECT_EQ(SameText(c.a, c.b), c.text == 0);
        EXPECT_EQ(sign(CompareStr(c.a, c.b)), c.str);
    }
    EXPECT_TRUE(AnsiSameText(u"Ñandú"_qs, u"ñANDÚ"_qs));
    // The Ansi functions follow the alphabet, not the codes: ñ sorts between n and o, and á before
    // b. Case is ignored, but an accent still makes a difference.
    EXPECT_EQ(AnsiCompareText(u"ñ"_qs, u"o"_qs), -1);
    EXPECT_EQ(AnsiCompareText(u"ñ"_qs, u"n"_qs), 1);
    EXPECT_EQ(AnsiCompareText(u"ÁBACO"_qs, u"ábaco"_qs), 0);
    EXPECT_NE(AnsiCompareText(u"Ábaco"_qs, u"abaco"_qs), 0);
    EXPECT_EQ(AnsiCompareText(u"árbol"_qs, u"barco"_qs), -1);
    EXPECT_NE(AnsiCompareStr(u"a"_qs, u"A"_qs), 0);
    // The Starts and Ends functions take the part first; the Contains functions take the full text
    // first.
    EXPECT_TRUE(StartsText(u"ab"_qs, u"ABC"_qs));
    EXPECT_FALSE(StartsStr(u"ab"_qs, u"ABC"_qs));
    EXPECT_TRUE(EndsText(u"BC"_qs, u"abc"_qs));
    EXPECT_TRUE(ContainsText(u"abc"_qs, u"B"_qs));
    EXPECT_TRUE(AnsiContainsText(u"camión"_qs, u"IÓN"_qs));
    EXPECT_EQ(IfThen(true, u"a"_qs, u"b"_qs), u"a"_qs);
    EXPECT_EQ(IfThen(false, u"a"_qs), QString());
}

// The eight trailing bytes are split in the text: the first two form the fourth group and the
// other six the last one. Small bytes such as 0x01 show that each keeps its leading zero. Reading
// accepts lower case, but writing uses upper case.
TEST(Strings, GuidText)
{
    const TGUID fixed{0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x02, 0xA3, 0x04, 0x05, 0x06, 0x07, 0xF8}};
    EXPECT_EQ(GUIDToString(fixed), u"{12345678-9ABC-DEF0-0102-A304050607F8}"_qs);
    EXPECT_EQ(StringToGUID(u"{12345678-9abc-def0-0102-a304050607f8}"_qs), fixed);

    TGUID a, b;
    // A return of 0 means success.
    EXPECT_EQ(CreateGUID(a), 0);
    EXPECT_EQ(CreateGUID(b), 0);
    EXPECT_FALSE(IsEqualGUID(a, b));
    const QRegularExpression form(u"^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"_qs);
    EXPECT_TRUE(form.match(GUIDToString(a)).hasMatch()) << GUIDToString(a).toStdString();
    EXPECT_EQ(StringToGUID(GUIDToString(a)), a);

    // The texts lack braces, have one digit too few, contain a letter that is not hexadecimal, or
    // have a dash in the wrong place. The last has the right length and number of digits, so the
    // position of each dash has to be checked.
    for (const char* bad :
         {"", "12345678-9ABC-DEF0-0102-A304050607F8", "{12345678-9ABC-DEF0-0102-A304050607F}",
          "{1234567G-9ABC-DEF0-0102-A304050607F8}", "{12345678-9ABC-DEF00102-A304050607F8-}"}) {
        SCOPED_TRACE(bad);
        try {
            StringToGUID(QString::fromLatin1(bad));
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid GUID value").arg(QLatin1String(bad)));
        }
    }
}

}  // namespace
