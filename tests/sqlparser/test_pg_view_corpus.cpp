// The tokenizer, the normalisation and the statement parser against SQL that
// nobody on the project wrote: the view bodies of PostgreSQL's own
// system_views.sql and information_schema.sql. For every body the raw tokens
// give the text back, normalising is idempotent and keeps parentheses,
// literals and quoted names, PostgreSQL reads the normalised view exactly as
// the original one, and every SELECT is read by the SELECT statement to its
// end, rendering its normalised text, or is refused with the parser's own
// error; a body that starts with another keyword is an unknown statement.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>
#include <vector>

#include "sqlparser/qpAdvancedSQLParser.h"
#include "sqlparser/qpBasicSQLParser.h"
#include "sqlparser/qpSelectStm.h"
#include "support/PgFixture.h"
#include "support/QtPrinters.h"

namespace {

struct ViewBody {
    QString file;
    QString name;
    QString columns;  // "(a, b)" or empty
    QString body;
};

QString PgShareDir()
{
    QProcess p;
    p.start(QStringLiteral("pg_config"), {QStringLiteral("--sharedir")});
    if (p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) {
        const QString dir = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
        if (QDir(dir).exists(QStringLiteral("system_views.sql")))
            return dir;
    }
    return QStringLiteral("/usr/share/postgresql/15");
}

// For each character of sql: true when it is code, false inside a string
// literal, a quoted name or a comment (PostgreSQL's lexical rules, with ''
// and "" as escapes and nested block comments).
std::vector<bool> CodeMask(const QString& sql)
{
    std::vector<bool> code(size_t(sql.size()), true);
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < n ? sql.at(i + 1) : QChar();
        qsizetype end = i;
        if (c == '-' && next == '-') {
            end = i;
            while (end < n && sql.at(end) != '\n' && sql.at(end) != '\r')
                ++end;
        } else if (c == '/' && next == '*') {
            int depth = 0;
            end = i;
            while (end < n) {
                if (sql.mid(end, 2) == "/*") {
                    ++depth;
                    end += 2;
                } else if (sql.mid(end, 2) == "*/") {
                    --depth;
                    end += 2;
                    if (depth == 0)
                        break;
                } else {
                    ++end;
                }
            }
        } else if (c == '\'' || c == '"') {
            end = i + 1;
            while (end < n) {
                if (sql.at(end) == c) {
                    if (end + 1 < n && sql.at(end + 1) == c) {
                        end += 2;
                        continue;
                    }
                    ++end;
                    break;
                }
                ++end;
            }
        } else {
            ++i;
            continue;
        }
        for (qsizetype k = i; k < end && k < n; ++k)
            code[size_t(k)] = false;
        i = end;
    }
    return code;
}

// Literals and quoted names, in order, with their quotes.
QStringList QuotedTexts(const QString& sql)
{
    const std::vector<bool> code = CodeMask(sql);
    QStringList out;
    qsizetype i = 0;
    while (i < sql.size()) {
        if (!code[size_t(i)] && (sql.at(i) == '\'' || sql.at(i) == '"')) {
            qsizetype j = i;
            while (j < sql.size() && !code[size_t(j)])
                ++j;
            out.append(sql.mid(i, j - i));
            i = j;
        } else {
            ++i;
        }
    }
    return out;
}

// Depth of parentheses in code never below zero and zero at the end.
bool ParenthesesBalanced(const QString& sql)
{
    const std::vector<bool> code = CodeMask(sql);
    int depth = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        if (!code[size_t(i)])
            continue;
        if (sql.at(i) == '(')
            ++depth;
        else if (sql.at(i) == ')' && --depth < 0)
            return false;
    }
    return depth == 0;
}

std::vector<ViewBody> LoadBodies()
{
    static const QRegularExpression header(
        QStringLiteral("CREATE\\s+(?:OR\\s+REPLACE\\s+)?VIEW\\s+([\\w.]+)\\s*(\\([^)]*\\))?\\s*"
                       "(?:WITH\\s*\\([^)]*\\)\\s*)?AS\\s"),
        QRegularExpression::CaseInsensitiveOption);
    std::vector<ViewBody> bodies;
    const QString dir = PgShareDir();
    for (const QString& file :
         {QStringLiteral("system_views.sql"), QStringLiteral("information_schema.sql")}) {
        QFile f(QDir(dir).filePath(file));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString sql = QString::fromUtf8(f.readAll());
        const std::vector<bool> code = CodeMask(sql);
        auto it = header.globalMatch(sql);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            if (!code[size_t(m.capturedStart())])
                continue;
            qsizetype end = m.capturedEnd();
            while (end < sql.size() && !(code[size_t(end)] && sql.at(end) == ';'))
                ++end;
            bodies.push_back(
                {file, m.captured(1), m.captured(2), sql.mid(m.capturedEnd(), end - m.capturedEnd())});
        }
    }
    return bodies;
}

const std::vector<ViewBody>& Bodies()
{
    static const std::vector<ViewBody> bodies = LoadBodies();
    return bodies;
}

// What a token stands for in the text: quoted tokens with their quotes,
// parameters with their colon.
QString TokenText(const TqpBasicSQLParser& p)
{
    QString s = p.TokenString();
    if (p.TokenQuoted())
        s = p.StartQuote() + s + p.EndQuote();
    if (p.TokenType() == stParameter)
        s.prepend(':');
    return s;
}

}  // namespace

TEST(PgViewCorpus, BothFilesYieldViewBodies)
{
    ASSERT_GE(Bodies().size(), 120u) << "view bodies found in " << PgShareDir().toStdString();
}

TEST(PgViewCorpus, RawTokensConcatenateBackToTheBody)
{
    for (const ViewBody& v : Bodies()) {
        SCOPED_TRACE(v.name.toStdString());
        TqpBasicSQLParser p(nullptr, false);
        p.ScanRawText(v.body);
        QString rebuilt;
        while (p.TokenType() != stEnd) {
            rebuilt += TokenText(p);
            p.NextToken();
        }
        EXPECT_EQ(rebuilt, v.body);
        TqpTokens tokens(v.body);
        QString listed;
        for (int i = 0; i < tokens.Count(); ++i)
            listed += tokens[i]->Value;
        EXPECT_EQ(listed, v.body);
    }
}

TEST(PgViewCorpus, NormalisationIsIdempotentAndKeepsLiteralsAndParentheses)
{
    for (const ViewBody& v : Bodies()) {
        SCOPED_TRACE(v.name.toStdString());
        const QString once = TqpBasicSQLParser::FixSQLtext(v.body);
        EXPECT_EQ(TqpBasicSQLParser::FixSQLtext(once), once);
        EXPECT_TRUE(ParenthesesBalanced(once)) << once.toStdString();
        EXPECT_EQ(QuotedTexts(once), QuotedTexts(v.body));
        // The normalised text scans as it reads, too.
        TqpBasicSQLParser p(nullptr, false);
        p.SetText(v.body);
        EXPECT_EQ(p.Text(), once);
        QString rebuilt;
        while (p.TokenType() != stEnd) {
            rebuilt += TokenText(p);
            p.NextToken();
        }
        EXPECT_EQ(rebuilt, once);
    }
}

TEST(PgViewCorpus, EveryStatementRendersItsNormalisedText)
{
    for (const ViewBody& v : Bodies()) {
        SCOPED_TRACE(v.name.toStdString());
        TqpAdvancedSQLParser parser(nullptr, true);
        parser.SetText(v.body);
        parser.Reset();
        const bool startsWithSymbol = parser.TokenType() == stSymbol;
        const TqpSQLSTatementClass registered =
            startsWithSymbol ? TqpAdvancedSQLParser::GetStatementClassForToken(parser.TokenString())
                             : nullptr;
        // A statement that refuses the text still records every token.
        while (parser.TokenType() != stEnd) {
            try {
                parser.NextToken();
            } catch (const Exception&) {
            }
        }
        TqpCustomSQLStatement* stm = parser.CurrentStatement();
        const QString normalised = TqpBasicSQLParser::FixSQLtext(v.body);
        EXPECT_EQ(stm->AsString(), normalised);
        EXPECT_EQ(stm->OriginalSQL()->AsString(), normalised);
        EXPECT_EQ(stm->CurrentSQL()->LastToken()->TokenType(), stEnd);
        if (registered) {
            EXPECT_EQ(qp_detail::DemangledName(typeid(*stm).name()), registered->ClassName());
        }
    }
}

TEST(PgViewCorpus, PostgresReadsTheNormalisedViewAsTheOriginal)
{
    QSqlDatabase db = ostrak::test::pgDatabase();
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("SET search_path = information_schema, pg_catalog, public"))
        << q.lastError().text().toStdString();
    int compared = 0;
    int n = 0;
    for (const ViewBody& v : Bodies()) {
        SCOPED_TRACE(v.name.toStdString());
        ++n;
        const QString original = QStringLiteral("corpus_o_%1").arg(n);
        const QString normalised = QStringLiteral("corpus_n_%1").arg(n);
        if (!q.exec(QStringLiteral("CREATE TEMPORARY VIEW %1 %2 AS %3").arg(original, v.columns, v.body)))
            continue;  // needs something a plain database lacks; nothing to compare
        const QString fixed = TqpBasicSQLParser::FixSQLtext(v.body);
        ASSERT_TRUE(
            q.exec(QStringLiteral("CREATE TEMPORARY VIEW %1 %2 AS %3").arg(normalised, v.columns, fixed)))
            << q.lastError().text().toStdString() << "\n"
            << fixed.toStdString();
        ASSERT_TRUE(
            q.exec(QStringLiteral("SELECT pg_get_viewdef('%1'::regclass), pg_get_viewdef('%2'::regclass)")
                       .arg(original, normalised)));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(1).toString(), q.value(0).toString());
        ++compared;
    }
    // Nearly every body of the two files builds in a fresh database.
    EXPECT_GE(compared, int(Bodies().size()) * 9 / 10);
}

namespace {

enum class Outcome { Parsed, Unknown, Refused };

struct BodyParse {
    Outcome outcome = Outcome::Parsed;
    QString errorClass;
    QString message;
    QString text;
    QStringList tables;
    int fields = 0;
};

BodyParse ParseBody(const QString& body)
{
    BodyParse r;
    TqpAdvancedSQLParser parser(nullptr, true);
    parser.SetText(body);
    try {
        parser.Reset();
        while (parser.TokenType() != stEnd)
            parser.NextToken();
    } catch (const Exception& e) {
        r.outcome = Outcome::Refused;
        r.errorClass = e.ClassName();
        r.message = e.Message();
        while (parser.TokenType() != stEnd) {
            try {
                parser.NextToken();
            } catch (const Exception&) {
            }
        }
    }
    TqpCustomSQLStatement* stm = parser.CurrentStatement();
    r.text = stm->AsString();
    if (r.outcome == Outcome::Parsed && !dynamic_cast<TqpSelectSQLStatement*>(stm))
        r.outcome = Outcome::Unknown;
    for (stm->AllTables()->First(); !stm->AllTables()->Eof(); stm->AllTables()->Next())
        r.tables << static_cast<TqpSQLTable*>(stm->AllTables()->CurrentList())->TableName();
    r.fields = stm->AllFields()->Count();
    return r;
}

}  // namespace

TEST(PgViewCorpus, EverySelectIsReadToItsEndOrRefusedWithTheParsersError)
{
    int parsed = 0;
    int unknown = 0;
    QStringList refused;
    for (const ViewBody& v : Bodies()) {
        SCOPED_TRACE(v.name.toStdString());
        const BodyParse r = ParseBody(v.body);
        EXPECT_EQ(r.text, TqpBasicSQLParser::FixSQLtext(v.body));
        switch (r.outcome) {
            case Outcome::Parsed:
                ++parsed;
                // Every view reads from at least one table and shows columns.
                EXPECT_FALSE(r.tables.isEmpty());
                EXPECT_GT(r.fields, 0);
                break;
            case Outcome::Unknown:
                ++unknown;
                EXPECT_FALSE(r.text.startsWith("SELECT")) << r.text.left(40).toStdString();
                break;
            case Outcome::Refused:
                // Refused by the grammar (parenthesised joins, a sub-select
                // or VALUES in a join, SELECT without FROM ...), never by
                // one of the parser's own consistency checks.
                EXPECT_NE(r.errorClass, "EAssertionFailed") << r.message.toStdString();
                refused << v.name + " -> " + r.errorClass + ": " + r.message.left(120);
                break;
        }
    }
    std::printf("view bodies: %d read by the SELECT statement, %d unknown statements, %d refused\n", parsed,
                unknown, int(refused.size()));
    for (const QString& line : refused)
        std::printf("  refused: %s\n", line.toLocal8Bit().constData());
    EXPECT_GE(parsed, int(Bodies().size()) * 85 / 100);
}
