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

}  // namespace
