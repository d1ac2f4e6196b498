// Speed of the rewriting of PostgreSQL's own view statements: the whole
// rewrite (parse, qualify every column against a warm dictionary, add one
// join and one condition, normalise) in statements per second, beside parsing
// the same statements into statements and rendering them back (the
// baseline). The rewrite parses each statement twice: its own parse and,
// once the join is added, one for the added condition; the clauses it adds
// the join to are taken from the statement already parsed.
//
// Figures of 2026-12-18 (Release, bench preset, cores 0-1 of the loaded
// 8-core development machine), three runs interleaved with a build whose
// sqlparser/ and sqlrewrite/ are those of commit 49d2151, medians, CPU ms
// for the whole corpus:
//   BM_ParseAndRender       14.6 (49d2151)   13.8 today
//   BM_GenerateSQLParsed    75.9 (49d2151)   40.5 today
//   ratio                    5.2x             2.9x
// Later the same day on the more loaded machine (core 0), that build
// ("before") against one whose condition texts are appended and whose names
// compare by an ASCII case fold ("after"), two runs each, medians of 3:
//   before   36.5 / 10.0 = 3.7x   35.0 / 9.5 = 3.7x
//   after    34.4 / 10.1 = 3.4x   30.9 / 9.0 = 3.4x
// and in instructions (callgrind, one pass): BM_GenerateSQLParsed 367.5M
// -> 348.3M, BM_ParseAndRender 197.8M -> 195.4M (1.86x -> 1.78x).
#include "tests/support/PgViewCorpus.h"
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
        for (const QString& body : ostrak::test::PgViewBodies()) {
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
