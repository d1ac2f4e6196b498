// Vacation postponement by working days through the export
// AplazarVacacXAusentismo: 50 vacation rows chained week after week
// (Monday to Sunday, 5 working days each, each with its NM_AUSEN record and
// one vacation period), interrupted by a 2-day absence on the first two
// days, so that all 50 rows move; run on the host's session inside the
// host's transaction, rolled back after each iteration.
//
// Baseline, in the same run and on the same session: the minimum the
// algorithm needs. One read of the rows, one of their absence records, one
// of the vacation period, one collision check, one calendar read for the
// whole range, and the rows the call actually wrote (taken from a call made
// once at start) written back as plain statements (one UPDATE or INSERT per
// changed row of NM_DIASN and NM_AUSEN, one INSERT per NM_APLVA row), inside
// a nested level of its own like the call's.
//
// Statements are counted on the session (libpq's protocol trace: each Bind
// or simple Query the client sends is one statement) in an untraced-timing
// pass at start; time is measured with the trace off. Counters: "stmts"
// and "base_stmts" (statements per call), "stmt_ratio", "base_ms" (the
// baseline's mean time) and "time_ratio" (call / baseline). Target: both
// ratios at most 2.
//
// Figures (Release, taskset -c 2-7 on the shared 8-core machine under a
// load average of 13-30, medians of 3 repetitions, 18 December 2026):
//   as first built:   call 246 ms, 1145 statements (about 23 a row);
//                     baseline 15.6 ms, 108 statements;
//                     time ratio 16.7, statement ratio 10.6.
//   live queries keeping their table's description within a definition
//   epoch of the session (777 of the 1145 were catalog reads, 3 per open):
//                     call 104 ms, 404 statements (about 8 a row);
//                     baseline 12.7 ms, 108 statements;
//                     time ratio 8.2, statement ratio 3.7.
// The target (2) is missed. What is left per row: one calendar read from
// the row's start on, one read and one write of the NM_DIASN row, one read
// and one write of its NM_AUSEN record, and two period look-ups (NM_APLVA,
// then NM_VACAC) by the row's original start.
//   one calendar read per calendar and call (from the earliest date asked
//   for to the calendar's end), the periods of NM_APLVA and NM_VACAC and
//   the last SEC_APLA read once per call, the call's own NM_APLVA inserts
//   added to what later look-ups see (RelWithDebInfo, same machine under a
//   load average of about 40, the two runs back to back, medians of 3
//   repetitions):
//     before:        call 115 ms, 404 statements; baseline 14.1 ms, 108;
//                    time ratio 8.2, statement ratio 3.7.
//     after:         call 64.3 ms, 259 statements; baseline 16.8 ms, 108;
//                    time ratio 3.9, statement ratio 2.4.
// Still missed. What is left per row: one read and one write of the
// NM_DIASN row and one read and one write of its NM_AUSEN record (the
// baseline reads each table once for all rows).
//   the NM_DIASN rows the pieces rewrite and their NM_AUSEN records read
//   once per block (two statements), the records with only the columns an
//   edit changes; the queries the call only reads opened without describing
//   their table (30 catalog reads fewer); each calendar read with the two
//   columns used; fields found once, not per row (Release, bench preset,
//   taskset -c 2 on the shared machine under a load average of about 19,
//   the two builds run alternately in one session, medians of 3 runs,
//   18 December 2026):
//     before:        call 44.1 ms, 259 statements; baseline 11.2 ms, 108;
//                    time ratio 3.79, statement ratio 2.40.
//     after:         call 19.0 ms, 128 statements; baseline 10.5 ms, 108;
//                    time ratio 1.87, statement ratio 1.19.
// Target met. Per row the call now sends what the baseline sends: one
// UPDATE of the NM_DIASN row and one of its NM_AUSEN record (live edits
// that read the row back). The rest of the time is the client's work per
// posted edit and the module's set-up.
//
// It runs on a PostgreSQL cluster of its own (the tests' fixture).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSqlDriver>
#include <QStringList>

#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/core/DateUtils.h"
#include "platform/db/ADConnection.h"
#include "pubfuncs/PubFuncs.h"
#include "support/PgFixture.h"

namespace {

constexpr int kFilasVaca = 50;
const QDate kPrimerLunes(2026, 1, 5);

double OleDe(const QDate& d)
{
    return QDateToDateTime(d);
}

// One table's rows by key as JSON texts.
using FilasJson = QMap<QString, QString>;

struct EscrituraBase {
    QString sql;
    QVariantList valores;
};

struct AplazarSetup {
    TADConnection host;
    QList<EscrituraBase> escrituras;
    QDate ultimaFecha;
    long long sentenciasLlamada = 0;
    long long sentenciasBase = 0;

    AplazarSetup()
    {
        using namespace ostrak::test;
        const PgConnInfo& info = pgInfo();
        // Working-day schedule; the vacation calendar runs on into 2027.
        pgExec("INSERT INTO GN_PLEXF (COD_VARI, VAL_VARI, EMP_VARI, PAI_VARI) VALUES ('Z0000332', 'S', 1, 0)");
        pgExec(
            "INSERT INTO GN_CALEN (COD_EMPR, COD_TIPC, INI_TIPC, FEC_CALE, IND_LABO, TIP_DIAS) "
            "SELECT 1, t.tipo, 'GEN', d::date, CASE WHEN EXTRACT(ISODOW FROM d) >= 6 THEN 'N' ELSE 'S' END, "
            "CASE WHEN EXTRACT(ISODOW FROM d) >= 6 THEN 'N' ELSE 'H' END FROM generate_series(DATE "
            "'2027-01-01', DATE '2027-12-31', INTERVAL '1 day') AS d, (VALUES (1), (2)) AS t(tipo)");
        pgExec("UPDATE NM_CONTR SET TIP_REMU = 'C', COD_FREP = 1002 WHERE COD_EMPR = 1 AND COD_EMPL = 1001");
        host.Params()->SetValue("Server", info.host);
        host.Params()->SetValue("Port", QString::number(info.port));
        host.Params()->SetValue("Database", info.database);
        host.Params()->SetValue("User_Name", info.user);
        host.Open();

        // The rows the call writes, from one call at start.
        host.StartTransaction();
        Sembrar();
        const FilasJson diasnAntes = Filas("NM_DIASN", "RMT_DIAS");
        const FilasJson ausenAntes = Filas("NM_AUSEN", "RMT_AUSE");
        IniciarTraza();
        const int r = Llamar();
        sentenciasLlamada = TerminarTraza();
        if (r != 0)
            return;
        const FilasJson diasnDespues = Filas("NM_DIASN", "RMT_DIAS");
        const FilasJson ausenDespues = Filas("NM_AUSEN", "RMT_AUSE");
        const FilasJson aplva = Filas("NM_APLVA", "SEC_APLA");
        ultimaFecha = host.ExecSQLScalar("SELECT MAX(FEC_HAST) FROM NM_DIASN WHERE COD_EMPR = 1").toDate();
        host.Rollback();

        Escrituras("NM_DIASN", "RMT_DIAS", diasnAntes, diasnDespues);
        Escrituras("NM_AUSEN", "RMT_AUSE", ausenAntes, ausenDespues);
        Escrituras("NM_APLVA", "SEC_APLA", {}, aplva);

        host.StartTransaction();
        Sembrar();
        IniciarTraza();
        Base();
        sentenciasBase = TerminarTraza();
        host.Rollback();
    }

    // 50 weekly rows from Monday 5 January 2026, their absence records and
    // the vacation period.
    void Sembrar()
    {
        host.ExecSQL(
            "INSERT INTO NM_DIASN (COD_EMPR, RMT_DIAS, COD_EMPL, NRO_CONT, COD_CONC, FEC_DESD, FEC_HAST, "
            "NUM_DIAS, UNI_AUSE, DIA_REAL, NUM_HORA, APL_VACA) SELECT 1, 5000 + i, 1001, 1, 100, "
            "DATE '2026-01-05' + 7 * i, DATE '2026-01-05' + 7 * i + 6, 7, 'D', 5, 40, 'N' "
            "FROM generate_series(0, :N - 1) AS i",
            {kFilasVaca});
        host.ExecSQL(
            "INSERT INTO NM_AUSEN (COD_EMPR, RMT_AUSE, RMT_DIAS, COD_EMPL, NRO_CONT, COD_CONC, TIP_AUSE, "
            "FEC_DESD, FEC_HAST, CAN_AUSE, OBS_ERVA) SELECT 1, 5000 + i, 5000 + i, 1001, 1, 100, 'V', "
            "DATE '2026-01-05' + 7 * i, DATE '2026-01-05' + 7 * i + 6, 7, 'ORIGINAL' "
            "FROM generate_series(0, :N - 1) AS i",
            {kFilasVaca});
        host.ExecSQL(
            "INSERT INTO NM_VACAC (COD_EMPR, COD_EMPL, NRO_CONT, SEC_EMPL, FEC_CAU1, FEC_CAU2, FEC_DIS1, "
            "FEC_DIS2) VALUES (1, 1001, 1, 1, DATE '2025-01-01', DATE '2025-12-31', DATE '2026-01-05', "
            ":H)",
            {kPrimerLunes.addDays(7 * kFilasVaca - 1)});
    }

    int Llamar()
    {
        char* error = nullptr;
        const int r = AplazarVacacXAusentismo(&error, host.CliHandle(), 1, 1001, "1", "I", OleDe(kPrimerLunes),
                                              OleDe(kPrimerLunes.addDays(1)), 2, "77", 0, "", 0, 0, "NOMINA");
        if (r != 0)
            std::fprintf(stderr, "AplazarVacacXAusentismo: %s\n", error ? error : "");
        PubFuncsFreeString(error);
        return r;
    }

    void Base()
    {
        host.StartTransaction();
        host.OpenSQL(
            "SELECT * FROM NM_DIASN WHERE COD_EMPR = 1 AND COD_EMPL = 1001 AND NRO_CONT = 1 AND "
            "FEC_HAST >= :D ORDER BY FEC_DESD",
            {kPrimerLunes});
        host.OpenSQL(
            "SELECT A.* FROM NM_AUSEN A JOIN NM_DIASN D ON D.RMT_DIAS = A.RMT_DIAS WHERE D.COD_EMPR = 1 "
            "AND D.COD_EMPL = 1001 AND D.NRO_CONT = 1 AND D.FEC_HAST >= :D",
            {kPrimerLunes});
        host.OpenSQL(
            "SELECT * FROM NM_VACAC WHERE COD_EMPR = 1 AND COD_EMPL = 1001 AND NRO_CONT = 1 AND "
            ":D BETWEEN FEC_DIS1 AND FEC_DIS2",
            {kPrimerLunes});
        host.OpenSQL(
            "SELECT 1 FROM NM_AUSEN WHERE COD_EMPR = 1 AND COD_EMPL = 1001 AND NRO_CONT = 1 AND "
            "COD_CONC <> 100 AND FEC_DESD <= :H AND FEC_HAST >= :D LIMIT 1",
            {ultimaFecha, kPrimerLunes});
        host.OpenSQL(
            "SELECT FEC_CALE, IND_LABO FROM GN_CALEN WHERE COD_EMPR = 1 AND COD_TIPC = 2 AND "
            "INI_TIPC = 'GEN' AND FEC_CALE BETWEEN :D AND :H ORDER BY FEC_CALE",
            {kPrimerLunes, ultimaFecha});
        for (const EscrituraBase& e : escrituras)
            host.ExecSQL(e.sql, e.valores);
        host.Commit();
    }

    FilasJson Filas(const QString& tabla, const QString& clave)
    {
        FilasJson out;
        const TADRowSet rs = host.OpenSQL(
            QStringLiteral("SELECT %2::text, row_to_json(t)::text FROM %1 t WHERE COD_EMPR = 1").arg(tabla, clave));
        for (const QVariantList& fila : rs.Rows)
            out.insert(fila.at(0).toString(), fila.at(1).toString());
        return out;
    }

    // One plain statement per row that is new or changed.
    void Escrituras(const QString& tabla, const QString& clave, const FilasJson& antes, const FilasJson& despues)
    {
        for (auto it = despues.cbegin(); it != despues.cend(); ++it) {
            if (antes.value(it.key()) == it.value())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(it.value().toUtf8()).object();
            QStringList cols;
            for (auto c = o.begin(); c != o.end(); ++c)
                if (c.key().compare(clave, Qt::CaseInsensitive) != 0)
                    cols << c.key();
            QString sql;
            if (antes.contains(it.key())) {
                QStringList sets;
                for (const QString& c : cols)
                    sets << QStringLiteral("%1 = r.%1").arg(c);
                sql = QStringLiteral(
                          "UPDATE %1 t SET %2 FROM json_populate_record(NULL::%1, :J::json) r WHERE t.%3 = r.%3")
                          .arg(tabla.toLower(), sets.join(QStringLiteral(", ")), clave.toLower());
            } else {
                sql = QStringLiteral(
                          "INSERT INTO %1 OVERRIDING SYSTEM VALUE SELECT * FROM json_populate_record(NULL::%1, "
                          ":J::json)")
                          .arg(tabla.toLower());
            }
            escrituras.append({sql, {it.value()}});
        }
    }

    PGconn* Conexion() const
    {
        const QVariant h = host.Database().driver()->handle();
        return *static_cast<PGconn* const*>(h.constData());
    }

    std::FILE* traza = nullptr;
    void IniciarTraza()
    {
        traza = std::tmpfile();
        PQtrace(Conexion(), traza);
        PQsetTraceFlags(Conexion(), PQTRACE_SUPPRESS_TIMESTAMPS);
    }
    // Statements the client sent since IniciarTraza: each Bind (extended
    // protocol) or Query (simple protocol) message.
    long long TerminarTraza()
    {
        PQuntrace(Conexion());
        std::fflush(traza);
        std::rewind(traza);
        long long n = 0;
        char linea[8192];
        bool inicio = true;
        const char* volcar = std::getenv("OSTRAK_BENCH_TRAZA");
        while (std::fgets(linea, sizeof linea, traza)) {
            if (volcar && *volcar)
                std::fputs(linea, stderr);
            if (inicio && std::strncmp(linea, "F\t", 2) == 0 &&
                (std::strstr(linea, "\tBind\t") || std::strstr(linea, "\tQuery\t")))
                ++n;
            inicio = std::strchr(linea, '\n') != nullptr;
        }
        std::fclose(traza);
        traza = nullptr;
        return n;
    }
};

AplazarSetup& ElSetup()
{
    static AplazarSetup s;
    return s;
}

void BM_AplazarVacacDiasHabiles(benchmark::State& state)
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "bench_aplazar";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
    AplazarSetup& s = ElSetup();
    if (s.sentenciasLlamada == 0 || s.escrituras.isEmpty()) {
        state.SkipWithError("the first call failed");
        return;
    }
    double llamada = 0, base = 0;
    for (auto _ : state) {
        s.host.StartTransaction();
        s.Sembrar();
        auto t0 = std::chrono::steady_clock::now();
        const int r = s.Llamar();
        auto t1 = std::chrono::steady_clock::now();
        s.host.Rollback();
        if (r != 0) {
            state.SkipWithError("the call failed");
            break;
        }
        s.host.StartTransaction();
        s.Sembrar();
        auto t2 = std::chrono::steady_clock::now();
        s.Base();
        auto t3 = std::chrono::steady_clock::now();
        s.host.Rollback();
        const double a = std::chrono::duration<double>(t1 - t0).count();
        llamada += a;
        base += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(a);
    }
    const double n = double(state.iterations());
    state.counters["stmts"] = double(s.sentenciasLlamada);
    state.counters["base_stmts"] = double(s.sentenciasBase);
    state.counters["stmt_ratio"] = double(s.sentenciasLlamada) / double(s.sentenciasBase);
    state.counters["base_ms"] = n > 0 ? base * 1000.0 / n : 0;
    state.counters["time_ratio"] = base > 0 ? llamada / base : 0;
}

}  // namespace

BENCHMARK(BM_AplazarVacacDiasHabiles)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
