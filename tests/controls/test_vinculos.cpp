// The link-parameter scramble, the web link rebuilt for a company and a
// condition, the program command line, and the parameter library told the
// product banner (the stand-in ParamStore, loaded by name).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "controls/UVinculos.h"
#include "controls/LinkPeers.h"
#include "platform/core/DynLibs.h"
#include "platform/core/ShellApi.h"
#include "support/QtPrinters.h"

namespace {

// The result has 95 characters, codes 32 to 126. That odd length, and the even one of its first
// 94, let the round trip below cover both shapes of the scramble's layout.
QString Printables()
{
    QString s;
    for (int c = 32; c <= 126; ++c)
        s += QChar(c);
    return s;
}

// What a rebuilt link carries, unscrambled.
QString Carried(const QString& link)
{
    // The match ignores case, so "k=" is found as well. The link must contain the mark: without it
    // indexOf gives -1 and the text would be cut at position 1 instead of after the mark.
    const int k = int(link.indexOf("K=", 0, Qt::CaseInsensitive));
    return DesencriptarURL(link.mid(k + 2));
}

}  // namespace

TEST(Scramble, KnownTextsComeOutAsTheLayoutSays)
{
    // a=97, b=98, c=99, d=100, plus 137; even positions first, then the odd
    // ones from the back.
    EXPECT_EQ(EncriptarUrl("abc"), "235236234");
    EXPECT_EQ(EncriptarUrl("abcd"), "235237236234");
    // The two ends of the printable range: "~" is 126+137=263 and goes first as the second
    // character, the blank is 32+137=169. Both still take three digits, which the decoder relies
    // on to cut the text into groups.
    EXPECT_EQ(EncriptarUrl(" ~"), QString("263169"));
    EXPECT_EQ(EncriptarUrl(""), "");
    EXPECT_EQ(DesencriptarURL("235237236234"), "abcd");
}

TEST(Scramble, RoundTripsPrintableTextsWhole)
{
    const QString printables = Printables();
    // Odd and even lengths, texts made of "^" or ending in it, accented letters above code 127,
    // and 254 characters, the longest text accepted here.
    const QString cases[] = {
        "",
        "a",
        "ab",
        "abc",
        printables,
        printables.left(94),
        "x^y",
        "^^^",
        "filler at the end^",
        "ñandú ÁÉÍÓÚ ç",
        QString(254, QChar('z')),
        "1&2&07&d&e",
    };
    for (const QString& text : cases) {
        SCOPED_TRACE(text.toStdString());
        const QString digits = EncriptarUrl(text);
        EXPECT_EQ(digits.size(), text.size() * 3);
        // The assertion ends the test at the first non-digit, so the decoder below is not handed
        // digits already known to be wrong.
        for (QChar d : digits)
            ASSERT_TRUE(d.isDigit());
        EXPECT_EQ(DesencriptarURL(digits), text);
    }
}

TEST(Scramble, RefusesWhatCannotRoundTrip)
{
    // One character more than the accepted 254, and two texts with characters beyond code 255
    // (0x0400 and 0x20AC).
    const QString toScramble[] = {QString(255, QChar('z')), QString("a") + QChar(0x0400),
                                  QString(QChar(0x20AC))};
    for (const QString& text : toScramble) {
        SCOPED_TRACE(text.size());
        EXPECT_THROW(EncriptarUrl(text), EVinculoInvalido);
    }
    // The first two are not a multiple of three long, the next two hold a character that is no
    // digit, and 000, 099 and 136 lie below 137, so they would give a negative code (136-137=-1).
    // The last is made of good groups, 222-137=85, and is refused for its 255 characters alone.
    const QString toUnscramble[] = {"23",  "2352", "235a36", "235 36",
                                    "000", "099",  "136",    QString(255 * 3, '2')};
    for (const QString& digits : toUnscramble) {
        SCOPED_TRACE(digits.left(12).toStdString());
        EXPECT_THROW(DesencriptarURL(digits), EVinculoInvalido);
    }
}

TEST(WebLink, CompanyGoesIntoTheLeadingDigitsOfTheThirdItemAndTheConditionIsPlaced)
{
    struct Case {
        QString params;
        QString expected;
    } cases[] = {
        // 5 items: the condition becomes a sixth one.
        {"usr&pag&1&x&y", "usr&pag&25&x&y&\"AND A=1\""},
        // 6 items (five "&"): still a new item.
        {"usr&pag&1&x&y&z", "usr&pag&25&x&y&z&\"AND A=1\""},
        // 7 items: the condition joins the last item after a blank.
        {"usr&pag&1&x&y&z&w", "usr&pag&25&x&y&z&w \"AND A=1\""},
        // only the leading digit run is the company
        {"usr&pag&11x11&x", "usr&pag&25x11&x&\"AND A=1\""},
        {"usr&pag&x1&x", "usr&pag&x1&x&\"AND A=1\""},
        // an empty last item goes away
        {"usr&pag&7&", "usr&pag&25&\"AND A=1\""},
        // the filler is an ordinary character
        {"u^r&p^g&3^", "u^r&p^g&25^&\"AND A=1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params.toStdString());
        // The table keeps its parameters in clear text. They are scrambled here and read back
        // through Carried, so a failure shows the items and not digits.
        const QString path = "http://intranet/ostrak/ayuda.aspx?K=" + EncriptarUrl(c.params);
        const QString link = ArmarVinculoWeb(path, 25, "AND A=1");
        EXPECT_TRUE(link.startsWith("http://intranet/ostrak/ayuda.aspx?K="));
        EXPECT_EQ(Carried(link), c.expected);
    }
    // "k=" as written is found too, and the address before it is kept.
    const QString lower = "HTTP://x/p?k=" + EncriptarUrl("a&b&9&c");
    EXPECT_EQ(ArmarVinculoWeb(lower, 3, "").left(13), "HTTP://x/p?k=");
    // An empty condition still takes its place in the link, as an item made of two quotes.
    EXPECT_EQ(Carried(ArmarVinculoWeb(lower, 3, "")), "a&b&3&c&\"\"");
}

// The test is for "http" in whatever case and position, not for a prefix: a program whose folder
// is called HttpTools counts as a web link too.
TEST(WebLink, HttpAnywhereMakesAWebLink)
{
    EXPECT_TRUE(EsVinculoWeb("http://intranet/x?K=1"));
    EXPECT_TRUE(EsVinculoWeb("C:\\HttpTools\\Consulta.exe"));
    EXPECT_TRUE(EsVinculoWeb("HTTPS://x"));
    EXPECT_FALSE(EsVinculoWeb("C:\\OSTRAK\\BIN\\Consulta.exe uno"));
}

TEST(WebLink, RefusedLinksRaiseAClearError)
{
    // The last row is 249 characters before the rebuild, which can be scrambled. The separator,
    // the two quotes and the seven characters of the condition bring it to 259, over the limit of
    // 254, so the refusal has to come after the condition is placed.
    const QString cases[] = {
        "http://intranet/ayuda.aspx?P=" + EncriptarUrl("a&b&1"),         // no K=
        "http://intranet/ayuda.aspx?K=" + EncriptarUrl("a&b&1") + "&x",  // not whole digit groups
        "http://intranet/ayuda.aspx?K=" + EncriptarUrl("a&b"),           // two items
        "http://intranet/ayuda.aspx?K=",                                 // none
        "http://intranet/ayuda.aspx?K=" +
            EncriptarUrl(QString(245, 'p') + "&b&1"),  // too long with the condition
    };
    for (const QString& path : cases) {
        SCOPED_TRACE(path.left(60).toStdString());
        EXPECT_THROW(ArmarVinculoWeb(path, 1, "AND A=1"), EVinculoInvalido);
    }
}

TEST(ProgramLink, TheConditionReachesTheProgramAsOneArgument)
{
    // Blanks, an empty text, shell characters and a final backslash, which stands right before the
    // closing quote and could be taken as escaping it.
    const QString conditions[] = {"AND UPPER(NOM) = UPPER (ANA)", "", "AND COD=12", "AND X = 'a;b' $(id)",
                                  "AND NOTA = C:\\dir\\"};
    for (const QString& c : conditions) {
        SCOPED_TRACE(c.toStdString());
        const QString line = LineaComandoVinculo("C:\\OSTRAK\\BIN\\Consulta.exe", c);
        // Splitting the line again must give exactly two items, so an empty condition has to
        // survive as an empty argument instead of vanishing.
        EXPECT_EQ(SplitCommandLine(line), (QStringList{"C:\\OSTRAK\\BIN\\Consulta.exe", c}));
    }
    // Arguments already in the link stay as they are. The condition is quoted and goes last.
    EXPECT_EQ(LineaComandoVinculo("C:\\P.exe uno", "AND A=1"), "C:\\P.exe uno \"AND A=1\"");
}

TEST(ValueChecks, RefuseTheCharactersThatWouldBreakACondition)
{
    // The flag string tells whether the value is compared as text, and grid is the answer
    // expected. Text may hold blanks but no quotes, "&", ";" or parentheses; a value that is not
    // text may not even hold a blank.
    struct Case {
        QString text;
        bool string;
        bool grid;
    } cases[] = {
        {"ANA", true, true},     {"ANA MARIA", true, true}, {"12", false, true},  {"1 2", false, false},
        {"O'HARA", true, false}, {"A\"B", true, false},     {"A&B", true, false}, {"A;B", true, false},
        {"F(X)", true, false},   {"X)", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ValorValidoGrid(c.text, c.string), c.grid);
    }
    // The label check is looser than the grid one: it lets the apostrophe, ";" and parentheses
    // pass, and refuses the double quote and "&", which delimit the condition and the items of a
    // web link.
    EXPECT_TRUE(ValorValidoEtiqueta("O'HARA; (x)"));
    EXPECT_FALSE(ValorValidoEtiqueta("A\"B"));
    EXPECT_FALSE(ValorValidoEtiqueta("A&B"));
    EXPECT_EQ(ComillasSql("O'HARA"), "'O''HARA'");
}

TEST(ParamStoreLibrary, IsToldTheBannerAndKeepsTheHandOffPerUser)
{
    linkpeers::Peers peers;
    AvisarParamStore();
    EXPECT_EQ(peers.Journal(), QStringList{"ParamStore.SetParams(Ostrak by Lumeria V14.0)"});

    const HMODULE h = LoadLibrary("ParamStore.dll");
    ASSERT_NE(h, 0u);
    // The signatures are taken on trust from the export names, since the compiler cannot compare
    // them with the library. Both pointers are checked for null before they are called.
    auto getParams = GetProcAddressAs<void (*)(QString&)>(h, "GetParams");
    auto setParams = GetProcAddressAs<void (*)(const QString&)>(h, "SetParams");
    ASSERT_TRUE(getParams && setParams);
    // USER selects whose parameters are read and written, so it is put back at the end. The checks
    // in between are EXPECTs, which do not leave the test before that happens.
    const QByteArray oldUser = qgetenv("USER");
    qputenv("USER", "ana");
    setParams("usuario=ANA;empresa=1");
    qputenv("USER", "luis");
    // The old text shows that a user with nothing stored gets an empty string, and not an
    // untouched variable.
    QString text = "stale";
    getParams(text);
    EXPECT_EQ(text, "");
    qputenv("USER", "ana");
    getParams(text);
    EXPECT_EQ(text, "usuario=ANA;empresa=1");
    EXPECT_TRUE(QFile::exists(peers.home.path() + "/ParamStore/ana.txt"));
    // Storing an empty text deletes the user's file instead of leaving an empty one behind.
    setParams("");
    getParams(text);
    EXPECT_EQ(text, "");
    EXPECT_FALSE(QFile::exists(peers.home.path() + "/ParamStore/ana.txt"));
    qputenv("USER", oldUser);
    // Unloading comes last because both function pointers point into the library.
    FreeLibrary(h);
}

TEST(ParamStoreLibrary, MissingOrWithoutSetParamsRaisesTheMessage)
{
    linkpeers::Peers peers;
    const QString message =
        "No ha sido posible encontrar la librería de parámetros Ostrak Lumeria: ParamStore.dll\r"
        "Verifique con el administrador del sistema por favor.";
    // The directory is removed when this object goes, so it has to outlive the loop that searches
    // it.
    QTemporaryDir empty;
    const QByteArray dirs[] = {empty.path().toLocal8Bit(), OSTRAK_PARAMSTORE_SIN_SET_DIR};
    for (const QByteArray& dir : dirs) {
        SCOPED_TRACE(dir.toStdString());
        peers.LibraryPath(dir);
        // EXPECT_THROW would check just the type; the catch also compares the text, which has to
        // be the same for a library not found and for one without SetParams.
        try {
            AvisarParamStore();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
    EXPECT_TRUE(peers.Journal().isEmpty());
}
