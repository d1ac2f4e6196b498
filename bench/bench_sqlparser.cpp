// Speed of the SQL tokenizer and the normalisation on a 1 MB script made of
// PostgreSQL's own view definitions, in MB/s beside a plain pass over the
// same text that only counts quotes and parentheses (the lower bound); and
// of the statement parser on 10,000 of those view statements, parsed into
// statements and rendered back, in statements per second beside tokenizing
// the same statements alone (the lower bound for a parser that must see
// every token).
//
// Each statement stage also gives its time as a ratio to tokenizing alone,
// measured in the same run ("x_tokenize"). On the 8-core development
// machine (Release, medians of 5, three runs), statements/s and that ratio:
//   tokenizing the normalised statements      about 139,000  (the baseline)
//   normalising alone                         about 81,000   1.7x
//   normalising + tokenizing                  about 48,000   2.84-2.87x
//   parsing + rendering normalised text       about 13,400   10.2-10.7x
//   normalising + parsing + rendering         about 11,000   12.5-12.6x
// (before the normaliser's last round of work, in the same runs: 66,000,
// 42,600 at 3.25-3.27x, 13,000 and 10,500 at 13.1-13.6x). The statement
// model (a part is a mirror list over the statement's token chain, a token
// passes through every open part, about 3.5 of them) keeps the parser well
// above the tokenizer.
//
// Where one pass of parsing + rendering the normalised statements goes, in
// instructions (callgrind, same build), as multiples of tokenizing them
// (about 0.80G instructions):
//   scanning the tokens                                  1.0x
//   appending each token to the statement's chain        0.8x
//   handing the tokens through the statement's parts     5.1x
//   raising the refusals (the "raised" counter, about
//     29,500 from 1,210 refused statements, which go on
//     refusing most tokens read after the first)         1.2x
//   tearing the statement down                           0.85x
//   rendering                                            0.2x
// Normalising adds 1.2x (1.7x by the clock). Without the 5.1x of handing
// the tokens through the parts, the rest of the whole pipeline already adds
// up to more than 5x.
//
// 2026-12-18, on the loaded machine (cores 0-1, five runs interleaved with a
// build whose sqlparser/ is that of commit 49d2151, medians, CPU ms for the
// 10,000 statements): tokenizing 121.8 -> 123.1, normalising 172.9 ->
// 173.6, parsing + rendering normalised text 1492 -> 1572, normalising +
// parsing + rendering 1818 -> 1884. The 4-5% on parsing lies in the parser
// changes since 49d2151 (LEFT/RIGHT as functions, HAVING without GROUP BY,
// a comma entry after a join) or in that build compiling sqlparser/ file by
// file rather than in units; the two were not measured apart. The one change
// of today only leaves out work: a parser builds its collated operator list
// when a token first needs it, no longer on construction.
// Later that day the rewriting's changes left the parser's path as it was:
// BM_ParseAndRenderStatements runs 13,787.8M instructions (callgrind, one
// pass) before and after them; on the loaded machine the clock scattered by
// a third between runs of the same program (1,097-1,613 ms CPU), too much to
// read a few percent from, so the cause of the 4-5% beside 49d2151 was not
// looked for further.
#include "tests/support/PgViewCorpus.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "sqlparser/qpBasicSQLParser.h"
#include "sqlparser/qpSelectStm.h"

namespace {

// The view bodies, each ended by ";" and a line break, repeated until the
// script holds at least a megabyte.
const QString& Script()
{
    static const QString script = [] {
        QStringList bodies;
        for (const QString& body : ostrak::test::PgViewBodies())
            bodies.append(body + QStringLiteral(";\r\n"));
        QString s;
        if (bodies.isEmpty())
            return s;
        while (s.toUtf8().size() < 1024 * 1024)
            s += bodies.join(QString());
        return s;
    }();
    return script;
}

int64_t ScriptBytes()
{
    static const int64_t bytes = Script().toUtf8().size();
    return bytes;
}

void BM_CountQuotesAndParentheses(benchmark::State& state)
{
    const QString& s = Script();
    for (auto _ : state) {
        int64_t quotes = 0;
        int64_t parens = 0;
        for (QChar c : s) {
            const ushort u = c.unicode();
            quotes += u == '\'' || u == '"';
            parens += u == '(' || u == ')';
        }
        benchmark::DoNotOptimize(quotes);
        benchmark::DoNotOptimize(parens);
    }
    state.SetBytesProcessed(state.iterations() * ScriptBytes());
}
BENCHMARK(BM_CountQuotesAndParentheses)->Unit(benchmark::kMillisecond);

void BM_ScanTokens(benchmark::State& state)
{
    TqpBasicSQLParser parser(nullptr, false);
    int64_t tokens = 0;
    for (auto _ : state) {
        parser.ScanRawText(QString());
        parser.ScanRawText(Script());
        while (parser.TokenType() != stEnd) {
            parser.NextToken();
            ++tokens;
        }
    }
    state.SetBytesProcessed(state.iterations() * ScriptBytes());
    state.counters["tokens"] = benchmark::Counter(double(tokens) / double(state.iterations()));
}
BENCHMARK(BM_ScanTokens)->Unit(benchmark::kMillisecond);

void BM_TokenList(benchmark::State& state)
{
    for (auto _ : state) {
        TqpTokens tokens(Script());
        benchmark::DoNotOptimize(tokens.Count());
    }
    state.SetBytesProcessed(state.iterations() * ScriptBytes());
}
BENCHMARK(BM_TokenList)->Unit(benchmark::kMillisecond);

void BM_FixSQLtext(benchmark::State& state)
{
    for (auto _ : state) {
        QString fixed = TqpBasicSQLParser::FixSQLtext(Script());
        benchmark::DoNotOptimize(fixed);
    }
    state.SetBytesProcessed(state.iterations() * ScriptBytes());
}
BENCHMARK(BM_FixSQLtext)->Unit(benchmark::kMillisecond);

// What a caller pays: set the text (normalised) and read every token.
void BM_NormaliseAndScan(benchmark::State& state)
{
    for (auto _ : state) {
        TqpBasicSQLParser parser(nullptr, false);
        parser.SetText(Script());
        while (parser.TokenType() != stEnd)
            parser.NextToken();
    }
    state.SetBytesProcessed(state.iterations() * ScriptBytes());
}
BENCHMARK(BM_NormaliseAndScan)->Unit(benchmark::kMillisecond);

// 10,000 statements: the view bodies over and over.
constexpr int kStatements = 10000;

const QStringList& Statements()
{
    static const QStringList statements = [] {
        QStringList out;
        const QStringList& bodies = ostrak::test::PgViewBodies();
        for (int i = 0; !bodies.isEmpty() && i < kStatements; ++i)
            out.append(bodies.at(i % bodies.size()));
        return out;
    }();
    return statements;
}

const QStringList& NormalisedStatements()
{
    static const QStringList statements = [] {
        QStringList out;
        for (const QString& s : Statements())
            out.append(TqpBasicSQLParser::FixSQLtext(s));
        return out;
    }();
    return statements;
}

// Scans every normalised statement without building anything; the number
// of tokens.
int64_t TokenizeAll(TqpBasicSQLParser& parser, const QStringList& statements)
{
    int64_t tokens = 0;
    for (const QString& sql : statements) {
        parser.ScanRawText(sql);
        while (parser.TokenType() != stEnd) {
            parser.NextToken();
            ++tokens;
        }
    }
    return tokens;
}

// The seconds a statement takes to be tokenized alone: the baseline that
// every statement stage gives its ratio to (the "x_tokenize" counter).
// Measured once in each run of the program, the median of five passes.
double TokenizeSecondsPerStatement()
{
    static const double seconds = [] {
        const QStringList& statements = NormalisedStatements();
        TqpBasicSQLParser parser(nullptr, false);
        std::vector<double> passes;
        for (int i = 0; i < 5; ++i) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(TokenizeAll(parser, statements));
            passes.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(passes.begin(), passes.end());
        return passes[2] / double(std::max<qsizetype>(1, statements.size()));
    }();
    return seconds;
}

// Times a statement stage's loop and gives it as a ratio to the baseline:
// made just before the loop, Report just after it.
class StageTimer {
public:
    StageTimer() : m_baseline(TokenizeSecondsPerStatement()), m_start(std::chrono::steady_clock::now()) {}

    void Report(benchmark::State& state, qsizetype statements) const
    {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        const double perStatement = seconds / double(std::max<int64_t>(1, state.iterations() * statements));
        state.counters["x_tokenize"] = benchmark::Counter(perStatement / m_baseline);
    }

private:
    double m_baseline;
    std::chrono::steady_clock::time_point m_start;
};

// The lower bound of a parser that must see every token: scanning the
// normalised statements without building anything.
void BM_TokenizeStatements(benchmark::State& state)
{
    const QStringList& statements = NormalisedStatements();
    TqpBasicSQLParser parser(nullptr, false);
    int64_t tokens = 0;
    const StageTimer timer;
    for (auto _ : state)
        tokens += TokenizeAll(parser, statements);
    timer.Report(state, statements.size());
    state.SetItemsProcessed(state.iterations() * statements.size());
    state.counters["tokens_per_statement"] =
        benchmark::Counter(double(tokens) / double(state.iterations() * statements.size()));
}
BENCHMARK(BM_TokenizeStatements)->Unit(benchmark::kMillisecond);

// The same with the normalisation that every text given to a parser gets.
void BM_NormaliseAndTokenizeStatements(benchmark::State& state)
{
    const QStringList& statements = Statements();
    TqpBasicSQLParser parser(nullptr, false);
    const StageTimer timer;
    for (auto _ : state) {
        for (const QString& sql : statements) {
            parser.SetText(sql);
            while (parser.TokenType() != stEnd)
                parser.NextToken();
        }
    }
    timer.Report(state, statements.size());
    state.SetItemsProcessed(state.iterations() * statements.size());
}
BENCHMARK(BM_NormaliseAndTokenizeStatements)->Unit(benchmark::kMillisecond);

// The normalisation alone, statement by statement.
void BM_NormaliseStatements(benchmark::State& state)
{
    const QStringList& statements = Statements();
    const StageTimer timer;
    for (auto _ : state) {
        for (const QString& sql : statements)
            benchmark::DoNotOptimize(TqpBasicSQLParser::FixSQLtext(sql));
    }
    timer.Report(state, statements.size());
    state.SetItemsProcessed(state.iterations() * statements.size());
}
BENCHMARK(BM_NormaliseStatements)->Unit(benchmark::kMillisecond);

// Parse into statements (the SELECT state machine with all its parts) and
// render each one back from its tokens. Statements that the parser refuses
// are counted; they are recorded to the end all the same.
void ParseAndRender(benchmark::State& state, const QStringList& statements, bool normalise)
{
    TqpAdvancedSQLParser parser(nullptr, true);
    int64_t refused = 0;
    // Every exception the reading raises: a refused statement's first, and
    // one for each token read after it that the statement refuses too.
    int64_t raised = 0;
    int64_t chars = 0;
    const StageTimer timer;
    for (auto _ : state) {
        for (const QString& sql : statements) {
            if (normalise)
                parser.SetText(sql);
            try {
                if (normalise)
                    parser.Reset();
                else
                    parser.ScanRawText(sql);
                while (parser.TokenType() != stEnd)
                    parser.NextToken();
            } catch (const Exception&) {
                ++refused;
                ++raised;
                while (parser.TokenType() != stEnd) {
                    try {
                        parser.NextToken();
                    } catch (const Exception&) {
                        ++raised;
                    }
                }
            }
            chars += parser.CurrentStatement()->AsString().size();
        }
    }
    timer.Report(state, statements.size());
    benchmark::DoNotOptimize(chars);
    state.SetItemsProcessed(state.iterations() * statements.size());
    state.counters["refused"] = benchmark::Counter(double(refused) / double(state.iterations()));
    state.counters["raised"] = benchmark::Counter(double(raised) / double(state.iterations()));
}

void BM_ParseAndRenderStatements(benchmark::State& state)
{
    ParseAndRender(state, Statements(), true);
}
BENCHMARK(BM_ParseAndRenderStatements)->Unit(benchmark::kMillisecond);

// Without the normalisation: the parser's own share beside tokenizing.
void BM_ParseAndRenderNormalisedStatements(benchmark::State& state)
{
    ParseAndRender(state, NormalisedStatements(), false);
}
BENCHMARK(BM_ParseAndRenderNormalisedStatements)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
