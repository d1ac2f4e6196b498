// Speed of the rewriting of PostgreSQL's own view statements: the whole
// rewrite (parse, qualify every column against a warm dictionary, add one
// join and one condition, normalise) in statements per second, beside parsing
// the same statements into statements and rendering them back (the
// baseline). The rewrite parses each statement three times by design (its
// own parse, one for the added join, one for the added condition), so it
// should stay within about four times the baseline.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "data/USDCOMConnection.h"
#include "platform/db/ADConnection.h"
#include "sqlparser/qpBasicSQLParser.h"
#include "sqlparser/qpSelectStm.h"
#include "sqlrewrite/Ostrak.DBStruct.h"
#include "sqlrewrite/Ostrak.SQLParser.h"

namespace {

QString ShareDir()
{
    QProcess p;
    p.start(QStringLiteral("pg_config"), {QStringLiteral("--sharedir")});
    if (p.waitForFinished(10000) && p.exitCode() == 0) {
        const QString dir = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
        if (QDir(dir).exists(QStringLiteral("system_views.sql")))
            return dir;
    }
    return QStringLiteral("/usr/share/postgresql/15");
}

// The view bodies of both files, as written.
const QStringList& ViewBodies()
{
    static const QStringList bodies = [] {
        static const QRegularExpression header(
            QStringLiteral("CREATE\\s+(?:OR\\s+REPLACE\\s+)?VIEW\\s+[\\w.]+\\s*(?:\\([^)]*\\))?\\s*"
                           "(?:WITH\\s*\\([^)]*\\)\\s*)?AS\\s"),
            QRegularExpression::CaseInsensitiveOption);
        QStringList out;
        for (const QString& file :
             {QStringLiteral("system_views.sql"), QStringLiteral("information_schema.sql")}) {
            QFile f(QDir(ShareDir()).filePath(file));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString sql = QString::fromUtf8(f.readAll());
            auto it = header.globalMatch(sql);
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                qsizetype i = m.capturedEnd();
                QChar quote;
                while (i < sql.size() && (!quote.isNull() || sql.at(i) != QLatin1Char(';'))) {
                    const QChar c = sql.at(i);
                    if (!quote.isNull() && c == quote)
                        quote = QChar();
                    else if (quote.isNull() && (c == QLatin1Char('\'') || c == QLatin1Char('"')))
                        quote = c;
                    else if (quote.isNull() && c == QLatin1Char('-') && sql.mid(i, 2) == QLatin1String("--"))
                        i = sql.indexOf(QLatin1Char('\n'), i) - 1;
                    ++i;
                }
                out.append(sql.mid(m.capturedEnd(), i - m.capturedEnd()));
            }
        }
        return out;
    }();
    return bodies;
}

struct Statement {
    QString text;
    QString mainTable;
};

// The bodies the rewriting parser reads, with their main tables, and a
// dictionary that knows every table of them with the statement's columns.
struct Corpus {
    std::vector<Statement> statements;
    TZDiccTables dicc;
};

Corpus& TheCorpus()
{
    static Corpus corpus;
    static const bool loaded = [] {
        Corpus& c = corpus;
        for (const QString& body : ViewBodies()) {
            TZSQLParser p(nullptr, true);
            p.SetText(body);
            try {
                p.LastToken();
            } catch (const Exception&) {
                continue;
            }
            if (!p.SelectStatement() || p.MainTable().isEmpty())
                continue;
            const auto tables = p.Tablas();
            for (int i = 0; i < tables->Count(); ++i)
                for (const QString& f : p.FieldNames())
                    c.dicc.Add(tables->Items(i).TableName, f.mid(f.lastIndexOf('.') + 1));
            c.statements.push_back({body, p.MainTable()});
        }
        return true;
    }();
    (void)loaded;
    return corpus;
}

void BM_ParseAndRender(benchmark::State& state)
{
    const Corpus& c = TheCorpus();
    for (auto _ : state) {
        for (const Statement& s : c.statements) {
            TqpAdvancedSQLParser parser(nullptr, true);
            parser.SetText(s.text);
            parser.Reset();
            while (parser.TokenType() != stEnd)
                parser.NextToken();
            benchmark::DoNotOptimize(parser.CurrentStatement()->AsString());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(c.statements.size()));
}
BENCHMARK(BM_ParseAndRender)->Unit(benchmark::kMillisecond);

void BM_GenerateSQLParsed(benchmark::State& state)
{
    Corpus& c = TheCorpus();
    int64_t failed = 0;
    for (auto _ : state) {
        for (const Statement& s : c.statements) {
            TZSQLParser parser(nullptr, &c.dicc, true);
            parser.SetCompleteFieldNames(true);
            TZSPInjectJoin& j = parser.Joins().Items(parser.Joins().Add("NM_CONTR", "ZSP_C", zspJTInner));
            j.Parts().Add(s.mainTable + ".OID", "COD_EMPL");
            TZSPInjectWhere& w = parser.Wheres().Items(parser.Wheres().Add("ZSP_C"));
            w.Parts().Add("COD_EMPR", ftSmallint, 1, 1, 1, zspOCAnd, zspOFEEqual);
            parser.SetText(s.text);
            try {
                parser.LastToken();
                benchmark::DoNotOptimize(parser.SQLParsed());
            } catch (const Exception& e) {
                ++failed;
                if (qEnvironmentVariableIsSet("BENCH_SHOW"))
                    fprintf(stderr, "%s\n-- %s\n", qPrintable(s.text), qPrintable(e.Message()));
            }
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(c.statements.size()));
    state.counters["refused"] = benchmark::Counter(double(failed) / double(state.iterations()));
}
BENCHMARK(BM_GenerateSQLParsed)->Unit(benchmark::kMillisecond);

}  // namespace
