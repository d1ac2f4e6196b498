// Speed of the filtering SQuery: opening 1,000 different SELECTs that the
// access profiles restrict (half on a table with field filters, half with
// the contract key), each query with the profile list and a warm
// dictionary, beside opening the same rewritten texts with no list (the
// baseline, measured in the same run). The rewriting should cost at most a
// fifth of the baseline on top of it (ratio within 1.2).
//
// It runs on a PostgreSQL cluster of its own (the tests' fixture).
//
// Figures of 2026-12-18 (Release, bench preset, cores 0-1 of the loaded
// 8-core development machine, CPU ms per 1,000 statements). Rewriting,
// five runs interleaved with a build whose sqlparser/ and sqlrewrite/ are
// those of commit 49d2151 (before the rewriting read every use of a
// restricted table), medians:
//   BM_RewriteOnly           74.8 (49d2151)  ->  48.0 today
//   BM_ParseOnly             14.0 (49d2151)  ->  10.5 today
//   BM_ParseAndRenderSame                         9.3 today
//   rewrite / parse + render of the same statements: 5.2x (the goal is 3x)
// Opening, three runs interleaved the same way, medians (wall / CPU ms):
//   BM_OpenRewrittenTextsWithoutList   799 / 249 (49d2151)   742 / 242 today
//   BM_OpenRestrictedWithProfiles     1085 / 441 (49d2151)   979 / 394 today
//   ratio                             1.36x / 1.77x         1.32x / 1.63x
// The rewrite no longer parses its completed text a second time; what is
// left: the parse itself (about a quarter), normalising the result
// (FixSQLtext, about a fifth), the scan of the final text for other uses of
// restricted tables (about a tenth), the condition texts, and setting the
// query's text twice (its parameters are read each time).
//
// Later on 2026-12-18 (same machine, loaded by seven builds; core 0),
// the build of that day ("before") against one whose rewriting appends its
// condition texts, compares names by an ASCII case fold, takes ASCII key
// forms as they are and checks its statement patterns and profile marks
// without the regular expression engine ("after"). Three runs, each the two
// programs one after the other, medians of 3 repetitions (random
// interleaving), CPU ms per 1,000 statements; the ratio is taken within
// each program's own run:
//   BM_RewriteOnly / BM_ParseAndRenderSame
//     before   79.4 / 14.7 = 5.4x    74.3 / 14.2 = 5.2x    72.8 / 14.5 = 5.0x
//     after    63.3 / 13.9 = 4.6x    63.3 / 14.1 = 4.5x    41.3 /  9.2 = 4.5x
//   BM_OpenRestrictedWithProfiles / BM_OpenRewrittenTextsWithoutList
//   (wall, CPU; the cluster runs on the same core, and the load moved the
//   wall figures by a third from run to run)
//     before   1.18x, 1.48x          1.15x, 1.46x          1.23x, 1.56x
//     after    1.22x, 1.58x          1.24x, 1.53x          0.97x, 1.22x
// Instructions (callgrind, one pass over the 1,000 statements, the same
// two builds): rewrite 452.9M -> 400.7M, parse + render 99.0M in both:
// 4.57x -> 4.05x. Of the 400.7M: the parse 94M, normalising the result
// 44M, the scan of the final text 44M, the condition texts 26M, setting the
// query's text with its parameters (platform/db, read twice per text) 33M,
// tearing the parser down 20M. Beside the rewrite itself, an open of a
// restricted query spends about a quarter more in the open of the same text
// (the catalog description and the result) than an open without a list:
// the allocator and caches after the rewrite's many small strings.
//
// 2026-12-18, afternoon (core 0, the machine loaded by other builds and
// benchmarks): the build of the morning's end ("before", commit b382154)
// against one whose profile scan lexes the final text without a string per
// name, whose rewriting cuts the clauses without a hash of the tokens,
// completes names over short lists instead of hashes, writes whole numbers
// and quoted values straight, expands number placeholders and tells
// restrictable table names without the regular expression engine, reserves
// its texts and makes no dictionary of its own for a parser given one
// ("after"). One run of each program, medians of 3 repetitions (random
// interleaving), CPU ms (wall ms) per 1,000 statements:
//   BM_RewriteOnly           41.1 (43.4) before   32.1 (34.8) after
//   BM_ParseAndRenderSame     9.02 (9.53) before   8.95 (10.1) after
//   BM_ParseOnly              9.69 (10.5) before   9.25 (9.79) after
//   rewrite / parse + render  4.56x (4.55x)        3.59x (3.45x)
// Two later pairs of runs, under more load: 4.55x -> 3.72x and 4.68x ->
// 3.84x CPU. The goal (3x) is not reached yet.
// Instructions (callgrind, one pass over the 1,000 statements): rewrite
// 400.0M -> 336.7M, parse + render 99.1M -> 99.3M: 4.04x -> 3.39x. Of the
// 336.7M (before in brackets): the parse 87.5M (92.9M), normalising the
// result (FixSQLtext) 43.8M (43.8M), the scan of the final text 25.4M
// (43.8M), the condition texts 21.1M (29.7M), completing the names and
// cutting the clauses 65.3M (87.3M), setting the query's text once with its
// parameters (platform/db, SQLChanged: parameter names and the "?" text,
// which it does not use) 30.8M (32.8M), tearing the parser down 19.7M
// (19.8M). The parser's own BM_ParseAndRenderStatements (bench_sqlparser)
// runs 13,787.4M instructions before and after.
//
// 2026-12-18, end of the afternoon (core 0, the machine loaded by other
// builds): the build of commit 7dd50e1 ("before") against one whose
// normalising takes a finished ") )" pair as the two ")" rules leave it
// (the rewritten text's second pass no longer goes through every spacing
// rule), makes the default quote kinds once, and whose rewriting parses a
// statement with the one reset that setting its text makes ("after"). One
// run of each program, medians of 3 repetitions (random interleaving), CPU
// ms (wall ms) per 1,000 statements:
//   BM_RewriteOnly          40.1 (41.6) before   30.0 (30.7) after
//   BM_ParseAndRenderSame    9.77 (10.6) before   8.41 (8.79) after
//   rewrite / parse + render 4.10x (3.92x)        3.57x (3.49x)
// A second pair, the other way round: 3.67x (3.69x) before, 3.48x (3.56x)
// after. Instructions (callgrind, as above): rewrite 336.75M -> 321.04M,
// parse + render 99.30M in both: 3.39x -> 3.23x; the goal (3x) is not
// reached yet. Of the 321.0M (before in brackets): the parse 80.0M (87.4M),
// normalising the result 36.2M (43.8M), the scan of the final text 25.2M
// (25.8M), setting the query's text (platform/db) 29.8M (29.9M), tearing
// the parser down 19.5M (19.6M). BM_ParseAndRenderStatements
// (bench_sqlparser): 13,787.2M -> 13,788.1M instructions (normalising the
// same in both; the rest within a thousandth of a percent).
//
// 2026-12-18, evening, with the query keeping its joined text and reading
// its parameters once per change (platform/db) as well: one run of the
// bench preset on a quiet machine (load 1.8; this program, its cluster and
// the other four programs of the speed table on cores 0-1), medians of 3
// interleaved repetitions, wall / CPU ms per 1,000 statements:
//   BM_RewriteOnly 25.7 / 25.7   BM_ParseAndRenderSame 7.51 / 7.51
//     3.43x / 3.43x (the goal of 3x is not reached; instructions,
//     callgrind: 298.9M against 99.1M, 3.02x)
//   BM_OpenRestrictedWithProfiles 531 / 201   BM_OpenRewrittenTextsWithoutList
//     581 / 189: 0.91x / 1.06x (within 1.2x)
// Opening alone (BM_OpenAloneAfterRewrite / BM_OpenAloneWithoutList, the
// rewrite outside the clock), loaded machine, core 1: the open of the same
// text runs the same instructions in both paths (205k a statement) and 9-23%
// more CPU time right after a rewrite.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "data/USDatabase.h"
#include "data/USQuery.h"
#include "sqlparser/qpAdvancedSQLParser.h"
#include "sqlrewrite/Ostrak.PacdaInfo.h"
#include "sqlrewrite/Ostrak.PacdaQuery.h"
#include "support/PgFixture.h"

#include <memory>
#include <vector>

namespace {

constexpr int kStatements = 1000;

struct Setup {
    SDatabase db;
    std::unique_ptr<TZPacdaInfoList> list;
    QStringList statements;
    QStringList rewritten;

    Setup()
    {
        using namespace ostrak::test;
        const PgConnInfo& info = pgInfo();
        db.Params()->SetValue("Server", info.host);
        db.Params()->SetValue("Port", QString::number(info.port));
        db.Params()->SetValue("Database", info.database);
        db.Params()->SetValue("User_Name", info.user);
        db.SetConnected(true);
        pgExec(
            "CREATE TABLE PD_PLANT (COD_EMPR smallint NOT NULL, COD_PLAN integer NOT NULL, "
            "NOM_PLAN varchar(30), COD_CCOS integer, TIP_CONT varchar(3), PRIMARY KEY (COD_EMPR, COD_PLAN))");
        pgExec(
            "INSERT INTO PD_PLANT SELECT 1 + I % 3, I, 'PLANTA ' || I, (1 + I % 4) * 100, "
            "CASE I % 3 WHEN 0 THEN 'IND' WHEN 1 THEN 'FIJ' END FROM generate_series(1, 200) I");

        list = std::make_unique<TZPacdaInfoList>(nullptr, &db);
        TZPacdaInfoOrigFilt& ccos = list->OrigenFiltros().Add("COD_CCOS", ftInteger);
        TZPacdaInfoOrigFilt& tipo = list->OrigenFiltros().Add("TIP_CONT", ftString);
        list->FiltrosCampo().Add("PD_PLANT", PacdaTableMarker());
        TZPacdaInfoItem& nomina = list->Items(list->Add("NM", 1, "ADMIN"));
        nomina.Filtros.push_back({1, "P1", 1, &ccos, 100, "", false});
        nomina.Filtros.push_back({1, "P1", 2, &ccos, 200, "", false});
        nomina.Filtros.push_back({2, "P2", 1, &tipo, "IND", "", false});
        TZPacdaInfoItem& bienestar = list->Items(list->Add("BI", 1, "ADMIN"));
        bienestar.Filtros.push_back({1, "P1", 1, &tipo, "FIJ", "", true});

        for (int i = 0; i < kStatements; ++i) {
            statements << (i % 2 == 0 ? QStringLiteral("SELECT COD_PLAN, NOM_PLAN FROM PD_PLANT P "
                                                       "WHERE P.COD_PLAN <> %1 ORDER BY NOM_PLAN")
                                      : QStringLiteral("SELECT COD_EMPL, NRO_CONT, FEC_INGR FROM NM_CONTR "
                                                       "WHERE COD_EMPL <> %1"))
                              .arg(i);
        }
        // Warm dictionary; and the texts the rewriting gives.
        for (const QString& sql : statements) {
            SQuery q;
            q.SetConnection(&db);
            UsePacdaFilter(q);
            q.SetSPacdaInfo(list.get());
            q.SQL()->SetText(sql);
            q.Open();
            rewritten << q.SQL()->Text();
        }
    }
};

Setup& TheSetup()
{
    static Setup setup;
    return setup;
}

void Open(const QStringList& texts, TZPacdaInfoList* list, benchmark::State& state)
{
    Setup& s = TheSetup();
    for (auto _ : state) {
        for (const QString& sql : texts) {
            SQuery q;
            q.SetConnection(&s.db);
            UsePacdaFilter(q);
            if (list)
                q.SetSPacdaInfo(list);
            q.SQL()->SetText(sql);
            q.Open();
            benchmark::DoNotOptimize(q.RecordCount());
        }
    }
    state.SetItemsProcessed(state.iterations() * texts.size());
}

void BM_OpenRestrictedWithProfiles(benchmark::State& state)
{
    Open(TheSetup().statements, TheSetup().list.get(), state);
}

void BM_OpenRewrittenTextsWithoutList(benchmark::State& state)
{
    Open(TheSetup().rewritten, nullptr, state);
}

// The rewriting alone, nothing opened: where the difference goes.
void BM_RewriteOnly(benchmark::State& state)
{
    Setup& s = TheSetup();
    for (auto _ : state) {
        for (const QString& sql : s.statements) {
            SQuery q;
            q.SetConnection(&s.db);
            UsePacdaFilter(q);
            q.SetSPacdaInfo(s.list.get());
            q.SQL()->SetText(sql);
            AplicarFiltrosPacda(q);
            benchmark::DoNotOptimize(q.SQL()->Count());
        }
    }
    state.SetItemsProcessed(state.iterations() * s.statements.size());
}

// The floor of the rewriting: the statement parser reads the very same
// statements and renders them back, nothing added.
void BM_ParseAndRenderSame(benchmark::State& state)
{
    Setup& s = TheSetup();
    for (auto _ : state) {
        for (const QString& sql : s.statements) {
            TqpAdvancedSQLParser parser(nullptr, true);
            parser.SetText(sql);
            parser.Reset();
            while (parser.TokenType() != stEnd)
                parser.NextToken();
            benchmark::DoNotOptimize(parser.CurrentStatement()->AsString());
        }
    }
    state.SetItemsProcessed(state.iterations() * s.statements.size());
}

// One parse of each statement by the rewriting parser, for scale.
void BM_ParseOnly(benchmark::State& state)
{
    Setup& s = TheSetup();
    for (auto _ : state) {
        for (const QString& sql : s.statements) {
            TZSQLParser p(nullptr, s.list->DiccTablas(), true);
            p.SetText(sql);
            p.LastToken();
            benchmark::DoNotOptimize(p.MainTableName());
        }
    }
    state.SetItemsProcessed(state.iterations() * s.statements.size());
}


// The open alone, timed apart from everything before it: the statement run,
// the table's description from the catalog and the rows buffered. The same
// rewritten texts are opened once right after their rewrite (the rewriting
// runs with the clock stopped) and once with no list. Beside each other
// they show whether the open itself costs more after a rewrite;
// BM_OpenRestrictedWithProfiles minus BM_OpenAloneAfterRewrite is the
// rewriting as it runs between opens.
void OpenAlone(const QStringList& texts, TZPacdaInfoList* list, benchmark::State& state)
{
    Setup& s = TheSetup();
    for (auto _ : state) {
        for (const QString& sql : texts) {
            state.PauseTiming();
            {
                SQuery q;
                q.SetConnection(&s.db);
                UsePacdaFilter(q);
                if (list) {
                    q.SetSPacdaInfo(list);
                    q.SQL()->SetText(sql);
                    AplicarFiltrosPacda(q);
                } else {
                    q.SQL()->SetText(sql);
                }
                state.ResumeTiming();
                q.Open();
                benchmark::DoNotOptimize(q.RecordCount());
                q.Close();
                state.PauseTiming();
            }
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * texts.size());
}

void BM_OpenAloneAfterRewrite(benchmark::State& state)
{
    OpenAlone(TheSetup().statements, TheSetup().list.get(), state);
}

void BM_OpenAloneWithoutList(benchmark::State& state)
{
    OpenAlone(TheSetup().rewritten, nullptr, state);
}

}  // namespace

BENCHMARK(BM_RewriteOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndRenderSame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenRewrittenTextsWithoutList)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_OpenRestrictedWithProfiles)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_OpenAloneWithoutList)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_OpenAloneAfterRewrite)->Unit(benchmark::kMillisecond)->MinTime(3.0);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TheSetup();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ostrak::test::pgShutdown();
    return 0;
}
