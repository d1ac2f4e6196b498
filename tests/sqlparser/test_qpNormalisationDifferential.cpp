// The production FixSQLtext against the reference normalisation
// (ReferenceFixSQLtext.h, the normalisation as it was before it was made
// fast): both give the same text for every statement of the view corpus in
// all its forms, for a table of awkward texts and for thousands of texts
// put together from SQL pieces at random (a fixed seed). The normalised text
// of each then parses back to itself, or the parser refuses it with its own
// exception: never an assertion or a list error.
#include <gtest/gtest.h>

#include <random>

#include "sqlparser/qpAdvancedSQLParser.h"
#include "support/QtPrinters.h"
#include "tests/sqlparser/ReferenceFixSQLtext.h"
#include "tests/sqlparser/SqlCorpusSnapshot.h"

namespace {

// Empty when the text parses to the end and renders itself, else why not.
QString ParseProblem(const QString& normalised)
{
    TqpAdvancedSQLParser parser(nullptr, true);
    try {
        parser.ScanRawText(normalised);
    } catch (const EqpSQLParserException&) {
    } catch (const Exception& e) {
        if (dynamic_cast<const EAssertionFailed*>(&e) || dynamic_cast<const EListError*>(&e) ||
            dynamic_cast<const EqpLinkListError*>(&e))
            return e.ClassName() + QStringLiteral(": ") + e.Message();
        return QString();  // the scanner's own refusal (an unclosed quote)
    }
    const int limit = int(normalised.size()) + 10;
    for (int n = 0; parser.TokenType() != stEnd; ++n) {
        if (n > limit)
            return QStringLiteral("the parser does not reach the end");
        try {
            parser.NextToken();
        } catch (const EqpSQLParserException&) {
        } catch (const Exception& e) {
            if (dynamic_cast<const EAssertionFailed*>(&e) || dynamic_cast<const EListError*>(&e) ||
                dynamic_cast<const EqpLinkListError*>(&e) || dynamic_cast<const EqpListBookmarkError*>(&e))
                return e.ClassName() + QStringLiteral(": ") + e.Message();
            return QString();
        }
    }
    const QString scanned = normalised.left(normalised.indexOf(QChar(0)));
    if (parser.CurrentStatement()->AsString() != scanned)
        return QStringLiteral("renders another text");
    return QString();
}

void CheckSame(const QString& text)
{
    const QString expected = reference_fix::FixSQLtext(text);
    const QString actual = TqpBasicSQLParser::FixSQLtext(text);
    ASSERT_EQ(actual, expected) << "input: " << text.toStdString();
    const QString problem = ParseProblem(actual);
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString() << "\ninput: " << text.toStdString();
}

TEST(NormalisationDifferential, CorpusInEveryForm)
{
    corpus_snapshot::Snapshot snapshot;
    ASSERT_TRUE(corpus_snapshot::Read(corpus_snapshot::SnapshotPath(), snapshot));
    ASSERT_GT(snapshot.inputs.size(), 100u);
    for (const corpus_snapshot::Input& in : snapshot.inputs)
        for (const QString& form : corpus_snapshot::FormNames())
            CheckSame(corpus_snapshot::Form(in.body, form));
}

TEST(NormalisationDifferential, AwkwardTexts)
{
    const char* texts[] = {
        "",
        "   \r\n\t ",
        "select a.x ,b from t1 a inner join t2 b on a.id=b.id where a.x=1 order by a.x",
        "select count(*) as n from nm_contr c -- total, (all)\r\nwhere c.cod_empr=:emp and x<>1",
        "select case when a=1 then 'x' else 'y' end as k from t",
        "SELECT 'it''s -- not a comment', \"q\"\"x\" FROM t /* a, (b) */ WHERE a >= 1 AND b<=2 AND c!=3",
        "select a\n\n\n   from t\r\r\rwhere\tb =  1\n\r\n\rorder   by  c",
        "select {fn now()}, {IF MSSQL} top 1 {FI} a . b . c from s . t",
        "select x::int, y := 1, z => 2 from t where a=-1 and b = - 2",
        "select ( ( a ) ) ,( b) from t group  by a , b having count( * )>1",
        "select 'unclosed",
        "select \"unclosed",
        "-- only a comment, (x)",
        "/* unclosed block",
        "SELECT CASE CASE WHEN a THEN b END WHEN c THEN (CASE d END) END FROM t",
        "select endcase, casey, the_end from t where (case when a then b end)",
        "select a\u00e9b, \u00fcber from t where x = '\u00e4'",
        "select \ue000\ue101\ue102 from t",
        "SELECT a FROM t WHERE b IN (SELECT c FROM d WHERE e = 'f') ORDER BY 1 DESC NULLS LAST",
        "insert into t(a,b) values(1,'x')",
        "update t set a=1,b = 'y' where c=2",
        "delete from t where a in(1,2,3)",
        // Brackets closed as the rewriting's conditions close them: ") )"
        // kept, and the pairs the two ")" rules change after all.
        "where ((a = 1 or a = 2) )\r\n  or (b = 'x') )\r\n  and ((c <> 'y') )",
        ") )", "x) )", "x) )y", "x)) )", "x) ) )", "x ) )", "x)\t)", "x)  )", "x) )\r\n)",
        "x\r\n) )", "(x) ) )z", "f(a) ) , b", "x) ).y", "x) ) -- c\r\n)",
    };
    for (const char* text : texts)
        CheckSame(QString::fromUtf8(text));
}

TEST(NormalisationDifferential, RandomTextsOfSqlPieces)
{
    const QStringList pieces = {
        QStringLiteral("select"), QStringLiteral("SELECT"), QStringLiteral("from"),    QStringLiteral("FROM"),
        QStringLiteral("where"),  QStringLiteral("inner"),  QStringLiteral("join"),    QStringLiteral("left"),
        QStringLiteral("right"),  QStringLiteral("order"),  QStringLiteral("group"),   QStringLiteral("by"),
        QStringLiteral("having"), QStringLiteral("case"),   QStringLiteral("when"),    QStringLiteral("then"),
        QStringLiteral("end"),    QStringLiteral("as"),     QStringLiteral("and"),     QStringLiteral("or"),
        QStringLiteral("a"),      QStringLiteral("t.x"),    QStringLiteral("1"),       QStringLiteral("'s'"),
        QStringLiteral("\"Q\""),  QStringLiteral("("),      QStringLiteral(")"),       QStringLiteral(","),
        QStringLiteral("."),      QStringLiteral("="),      QStringLiteral("<>"),      QStringLiteral("<="),
        QStringLiteral(">="),     QStringLiteral("!="),     QStringLiteral(":p"),      QStringLiteral("::"),
        QStringLiteral("{"),      QStringLiteral("}"),      QStringLiteral("{IF X}"),  QStringLiteral("{FI}"),
        QStringLiteral("--"),     QStringLiteral("/*"),     QStringLiteral("*/"),      QStringLiteral("'"),
        QStringLiteral("\""),     QStringLiteral(" "),      QStringLiteral("   "),     QStringLiteral("\t"),
        QStringLiteral("\r\n"),   QStringLiteral("\n"),     QStringLiteral("\r"),      QStringLiteral("||"),
        QStringLiteral("*"),      QStringLiteral("-"),      QStringLiteral("fromage"), QStringLiteral("endx"),
    };
    std::mt19937 random(20261217);
    for (int n = 0; n < 3000; ++n) {
        const int count = 1 + int(random() % 40);
        QString text;
        for (int i = 0; i < count; ++i) {
            text += pieces.at(int(random() % pieces.size()));
            if (random() % 3 == 0)
                text += QLatin1Char(' ');
        }
        CheckSame(text);
        if (HasFatalFailure())
            return;
    }
}

// The places where a rule starts or stops applying, one table row each:
// blanks before a line-break keyword at the start of a line and right after
// another, keywords as the start of longer words, every kind of line break,
// blank lines, dots and commas with white space around, operators with "=",
// CASE and END nesting, and characters beyond ASCII next to keywords (the
// case-insensitive rules fold some of them onto ASCII letters).
TEST(NormalisationDifferential, RuleBoundaries)
{
    const char* texts[] = {
        "x FROM FROM y",
        "x FROM  FROM y",
        "x FROM\tFROM y",
        "  FROM t",
        " FROM t",
        "a\r\n  FROM t",
        "a\r\n FROM t",
        "a\n\t\tWHERE b",
        "a\r\n\t WHERE b\r\n\t\t\tORDER BY c",
        "a  FROM b  FROM c  LEFT d  INNER e  RIGHT f  WHERE g  ORDER h  GROUP i  HAVING j",
        "select fromage, innerx, leftover, rightmost, whereas, ordered, groups, havingx from t",
        "select a -- from x where\r\n  from t",
        "select a --x\r\nfrom t",
        "select a ' from ' from t where b = ' where '",
        "select 'x' from t -- c, (d)\r\n, e",
        "select a /* c */\r\n, b from t",
        "select a\r\n-- c\r\n, b from t",
        "a\r\rb\n\nc\r\n\r\nd\n\re\r\n \r\n\tf",
        "a \r\n \r\n \r\n b",
        "a    b\t\t\tc \t d",
        "a.b . c .d. e",
        "a . 1, 1.5, .5, a.\"b\", \"a\".b, a. (b)",
        "a ,b , c,  d,\te,\r\n f ,\r\ng",
        "a,,b, ,c,  ,d",
        "a=b, a==b, a= =b, a>=b, a<=b, a!=b, a:=b, a=>b, a=-1, a=+1, a=*b, a<>b, a< >b, a<<>b, a<>>b",
        "{fn x}{y}a{b}c {d} }e{",
        "( a ) (\tb\t) (\r\n c \r\n) ((d))",
        "case case when a then b end end",
        "CASE x END, (CASE y END), ( CASE z END ), (\r\nCASE w END\r\n)",
        "end case end case",
        "select casex, xcase, endx, xend, case_, _end from t",
        "case when a then (case when b then c end) else d end",
        "order by, order  by, group by, ORDER BY, Order By, order byx, xorder by, order\tby",
        "select distinct as coalesce sum max count from inner left right outer join on where and or between "
        "asc desc",
        "select \u017Fum, \u212Aey, \u017Felect from t where x = 1",
        "select a from t\u00A0where b = 1",
        "select a\u2000from t\u3000where b=1",
        "select a\u0085from t\u000Bwhere b\u000C= 1",
        "select \u00e9 from \u00fcber where caf\u00e9=1",
        "select a from t \U0001F600 where b=1",
        "SELECT a\r\nFROM t\r\nWHERE b = 1\r\nORDER BY c",
    };
    for (const char* text : texts)
        CheckSame(QString::fromUtf8(text));
    // Lone surrogates and private-use characters outside quotes.
    CheckSame(QStringLiteral("select a") + QChar(0xD800) + QStringLiteral(" from t where b=1"));
    CheckSame(QStringLiteral("select a from t") + QChar(0xDC00) + QStringLiteral("where b=1"));
    CheckSame(QStringLiteral("select ") + QChar(0xE000) + QChar(0xE101) + QChar(0xE102) +
              QStringLiteral(" ,a from t"));
    CheckSame(QStringLiteral("select a") + QChar(0xF8FF) + QStringLiteral("from t"));
    CheckSame(QStringLiteral("select a") + QChar(0) + QStringLiteral(" from t where b=1"));
}

// The searches look at a text sixteen and sixty-four places at a time: blank
// lines, long runs of white space, keyword line breaks and CASE put at every
// place across those steps, near the end of the text as well as inside it.
TEST(NormalisationDifferential, PiecesAtEveryPlace)
{
    const char* pieces[] = {
        "\r\n\r\n", "\r\n  \r\n", "\n \n\t\n", "\r\n\t\r\n\r\n x", "   ",      " \r\n  ",
        "  from x", "\t where",   ") ) ,",     " case a end ",     "\r\n)  ,", " . ",
    };
    for (const char* piece : pieces) {
        for (int pad = 0; pad <= 140; ++pad) {
            const QString lead = QStringLiteral("select ") + QString(pad, QLatin1Char('a'));
            const QString middle = QString::fromUtf8(piece);
            CheckSame(lead + middle + QStringLiteral("b from t where c = 1"));
            CheckSame(lead + middle);
        }
    }
}

// Texts made of white space, keywords in every case, punctuation and a few
// characters beyond ASCII, put together at random (a fixed seed), each also
// normalised a second time: a normalised text must come back unchanged from
// both.
TEST(NormalisationDifferential, RandomTextsAtRuleBoundaries)
{
    const QStringList pieces = {
        QStringLiteral(" "),      QStringLiteral("  "),     QStringLiteral("   "),
        QStringLiteral("\t"),     QStringLiteral("\r"),     QStringLiteral("\n"),
        QStringLiteral("\r\n"),   QStringLiteral("\n\r"),   QStringLiteral("From"),
        QStringLiteral("fROM"),   QStringLiteral("INNER"),  QStringLiteral("left"),
        QStringLiteral("Right"),  QStringLiteral("WHERE"),  QStringLiteral("order"),
        QStringLiteral("GROUP"),  QStringLiteral("having"), QStringLiteral("by"),
        QStringLiteral("BY"),     QStringLiteral("case"),   QStringLiteral("CASE"),
        QStringLiteral("end"),    QStringLiteral("End"),    QStringLiteral("as"),
        QStringLiteral("asc"),    QStringLiteral("on"),     QStringLiteral("or"),
        QStringLiteral("select"), QStringLiteral("x"),      QStringLiteral("_"),
        QStringLiteral("9"),      QStringLiteral("."),      QStringLiteral(","),
        QStringLiteral("("),      QStringLiteral(")"),      QStringLiteral("{"),
        QStringLiteral("}"),      QStringLiteral("="),      QStringLiteral("<"),
        QStringLiteral(">"),      QStringLiteral("!"),      QStringLiteral(":"),
        QStringLiteral("-"),      QStringLiteral("--"),     QStringLiteral("/*"),
        QStringLiteral("*/"),     QStringLiteral("'"),      QStringLiteral("\""),
        QStringLiteral("'a, b'"), QStringLiteral("\u00e9"), QStringLiteral("\u017F"),
        QStringLiteral("\u212A"), QStringLiteral("\u00A0"), QStringLiteral("\u000B"),
        QStringLiteral("\u000C"), QStringLiteral("\u0085"), QStringLiteral("\uE000"),
        QStringLiteral("\u0001"), QStringLiteral("\u007F"), QStringLiteral("fromx"),
    };
    std::mt19937 random(17122026);
    for (int n = 0; n < 3000; ++n) {
        const int count = 1 + int(random() % 30);
        QString text;
        for (int i = 0; i < count; ++i)
            text += pieces.at(int(random() % pieces.size()));
        CheckSame(text);
        CheckSame(TqpBasicSQLParser::FixSQLtext(text));
        if (HasFatalFailure())
            return;
    }
}

// Corpus statements with a few characters changed, put in or taken out at
// random (a fixed seed). Only the normalisation is compared: a statement
// broken at random is the parser's own matter.
TEST(NormalisationDifferential, MutatedCorpus)
{
    corpus_snapshot::Snapshot snapshot;
    ASSERT_TRUE(corpus_snapshot::Read(corpus_snapshot::SnapshotPath(), snapshot));
    ASSERT_GT(snapshot.inputs.size(), 100u);
    const QString alphabet = QStringLiteral(" \t\r\n,.()=<>{}-/*'\"aAeEsS_9\u00e9\u017F\u00A0");
    std::mt19937 random(20261218);
    for (int n = 0; n < 600; ++n) {
        QString text = snapshot.inputs.at(random() % snapshot.inputs.size()).body;
        const int edits = 1 + int(random() % 6);
        for (int e = 0; e < edits && !text.isEmpty(); ++e) {
            const qsizetype at = qsizetype(random() % text.size());
            switch (random() % 3) {
                case 0:
                    text.insert(at, alphabet.at(random() % alphabet.size()));
                    break;
                case 1:
                    text.remove(at, 1 + qsizetype(random() % 3));
                    break;
                default:
                    text[at] = alphabet.at(random() % alphabet.size());
                    break;
            }
        }
        ASSERT_EQ(TqpBasicSQLParser::FixSQLtext(text), reference_fix::FixSQLtext(text))
            << "input: " << text.toStdString();
    }
}

// The whole corpus as one script, several times over: a text far larger
// than a statement, normalised twice in a row.
TEST(NormalisationDifferential, CorpusAsOneScript)
{
    corpus_snapshot::Snapshot snapshot;
    ASSERT_TRUE(corpus_snapshot::Read(corpus_snapshot::SnapshotPath(), snapshot));
    QString script;
    for (int round = 0; round < 3; ++round) {
        for (const corpus_snapshot::Input& in : snapshot.inputs)
            script += in.body + QStringLiteral(";\r\n");
    }
    ASSERT_GT(script.size(), 300000);
    const QString expected = reference_fix::FixSQLtext(script);
    ASSERT_EQ(TqpBasicSQLParser::FixSQLtext(script), expected);
    ASSERT_EQ(TqpBasicSQLParser::FixSQLtext(script), expected);
    ASSERT_EQ(TqpBasicSQLParser::FixSQLtext(QStringLiteral("select a ,b from t")),
              reference_fix::FixSQLtext(QStringLiteral("select a ,b from t")));
}

// Quote kinds other than the defaults: brackets, backticks, a quote beyond
// ASCII and more quotes than the masking looks for at once.
TEST(NormalisationDifferential, OtherQuoteKinds)
{
    auto quotes = [](const QList<QPair<QChar, QChar>>& kinds) {
        auto collection = std::make_unique<TqpSQLQuoteInfoCollection>();
        for (const auto& kind : kinds) {
            TqpSQLQuoteInfoItem* item = collection->Add();
            item->StartDelimitier = kind.first;
            item->EndDelimitier = kind.second;
            item->QuotedIdentifierType = qtSymbol;
        }
        return collection;
    };
    std::vector<std::unique_ptr<TqpSQLQuoteInfoCollection>> kinds;
    kinds.push_back(quotes({{QLatin1Char('['), QLatin1Char(']')}, {QLatin1Char('\''), QLatin1Char('\'')}}));
    kinds.push_back(quotes({{QLatin1Char('`'), QLatin1Char('`')}, {QLatin1Char('-'), QLatin1Char('-')}}));
    kinds.push_back(quotes({{QChar(0x00AB), QChar(0x00BB)}, {QLatin1Char('"'), QChar(0x2019)}}));
    kinds.push_back(quotes({{QLatin1Char('['), QLatin1Char(']')},
                            {QLatin1Char('`'), QLatin1Char('`')},
                            {QLatin1Char('\''), QLatin1Char('\'')},
                            {QLatin1Char('"'), QLatin1Char('"')},
                            {QLatin1Char('#'), QLatin1Char('#')}}));
    kinds.push_back(quotes({{QChar(0xE000), QChar(0xE001)}, {QLatin1Char('\''), QLatin1Char('\'')}}));
    kinds.push_back(quotes({}));
    const char* texts[] = {
        "select [a, b] ,`c d`, 'e  f' from t where [x]=1 order by `y`",
        "select -a b- from t where c = -d- -- note, (x)\r\nand e",
        "select \u00aba, b\u00bb from \"t\u2019 where x=1",
        "select #a, b# from t where [c]=`d` and 'e'=\"f\"",
        "select \ue000a, b\ue001 from t where c\ue000 =1",
        "select [unclosed from t",
        "select a from t where b in [1 ,2]",
    };
    for (const auto& collection : kinds) {
        for (const char* raw : texts) {
            const QString text = QString::fromUtf8(raw);
            const QString expected = reference_fix::FixSQLtext(text, collection.get());
            ASSERT_EQ(TqpBasicSQLParser::FixSQLtext(text, collection.get()), expected) << "input: " << raw;
        }
    }
    // No collection at all: nothing is quoted.
    for (const char* raw : texts) {
        const QString text = QString::fromUtf8(raw);
        ASSERT_EQ(TqpBasicSQLParser::FixSQLtext(text, nullptr), reference_fix::FixSQLtext(text, nullptr))
            << "input: " << raw;
    }
}

}  // namespace
