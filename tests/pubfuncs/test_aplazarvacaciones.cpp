// Vacation postponement through the export AplazarVacacXAusentismo: the rows
// of NM_DIASN, NM_AUSEN, NM_NOVED and NM_APLVA after each call, by calendar
// days and by working days, with the calendar helpers on their own.
// Company 1 has vacation concept 100, work group 1 with 2026's calendars
// (weekends off) and contract 1 of employee 1001 paid by the day ("C": 8
// hours a working day). 2 March 2026 is a Monday.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <dlfcn.h>

#include "data/USQuery.h"
#include "formsvc/UGnLibre.h"
#include "platform/core/DateUtils.h"
#include "pubfuncs/DGnFupub.h"
#include "pubfuncs/PubFuncs.h"
#include "support/PgFixture.h"

using namespace ostrak::test;

namespace {

using FnAplazar = int (*)(char**, void*, int, double, const char*, const char*, double, double, int,
                          const char*, int, const char*, double, double, const char*);
using FnLiberar = void (*)(char*);

double Ole(const char* iso)
{
    return QDateToDateTime(QDate::fromString(QString::fromLatin1(iso), Qt::ISODate));
}

QStringList Diasn()
{
    return pgColumn(
        "SELECT rmt_dias || '|' || fec_desd || '|' || fec_hast || '|' || num_dias::float8 || '|' || "
        "dia_real::float8 || '|' || num_hora::float8 || '|' || cod_conc || '|' || coalesce(apl_vaca, '-') "
        "|| '|' || coalesce(cas_cont::text, '-') FROM nm_diasn WHERE cod_empr = 1 ORDER BY fec_desd, "
        "rmt_dias");
}

QStringList Ausen()
{
    return pgColumn(
        "SELECT rmt_ause || '|' || coalesce(rmt_dias::text, '-') || '|' || fec_desd || '|' || fec_hast || "
        "'|' || coalesce(can_ause::float8::text, '-') || '|' || tip_ause || '|' || coalesce(obs_erva, '-') "
        "|| '|' || coalesce(num_reso, '-') || '|' || coalesce(fec_reso::text, '-') || '|' || "
        "coalesce(dia_atra::float8::text, '-') FROM nm_ausen WHERE cod_empr = 1 ORDER BY fec_desd, rmt_ause");
}

QStringList Noved()
{
    return pgColumn(
        "SELECT cod_conc || '|' || sec_conc || '|' || fec_pago || '|' || fec_real FROM nm_noved "
        "WHERE cod_empr = 1 ORDER BY cod_conc, sec_conc");
}

QStringList Aplva()
{
    return pgColumn(
        "SELECT sec_apla || '|' || sec_empl || '|' || cod_conc || '|' || tip_inte || '|' || "
        "coalesce(nullif(trim(ind_rean), ''), '_') || '|' || dia_apla::float8 || '|' || dia_toma::float8 || "
        "'|' || fec_apla || '|' || coalesce(fec_disd::text, '-') || '|' || coalesce(fec_dish::text, '-') || "
        "'|' || fec_inid || '|' || fec_find || '|' || coalesce(cod_resp::text, '-') || '|' || "
        "coalesce(cas_cont::text, '-') || '|' || obs_erva FROM nm_aplva WHERE cod_empr = 1 ORDER BY "
        "sec_apla");
}

struct Volcado {
    QStringList diasn, ausen, noved, aplva;
    bool operator==(const Volcado&) const = default;
};

Volcado Volcar()
{
    return {Diasn(), Ausen(), Noved(), Aplva()};
}

void PrintTo(const Volcado& v, std::ostream* os)
{
    *os << "\nNM_DIASN:\n  " << v.diasn.join("\n  ").toStdString() << "\nNM_AUSEN:\n  "
        << v.ausen.join("\n  ").toStdString() << "\nNM_NOVED:\n  " << v.noved.join("\n  ").toStdString()
        << "\nNM_APLVA:\n  " << v.aplva.join("\n  ").toStdString() << "\n";
}

const QString kObsInc = QStringLiteral("INTERRUPCION DE VACACIONES POR INCAPACIDAD N.");

class AplazarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("OSTRAK_LIB_PATH", vacia.path().toUtf8());
        const PgConnInfo& info = pgInfo();
        host.Params()->SetValue("Server", info.host);
        host.Params()->SetValue("Port", QString::number(info.port));
        host.Params()->SetValue("Database", info.database);
        host.Params()->SetValue("User_Name", info.user);
        host.Open();
        for (const char* t : {"NM_APLVA", "NM_VACAC", "NM_AUSEN", "NM_NOVED", "NM_DIASN", "NM_PROTO"})
            pgExec(QStringLiteral("DELETE FROM %1 WHERE COD_EMPR = 1").arg(QString::fromLatin1(t)));
        pgExec("DELETE FROM GN_CALEN WHERE FEC_CALE > DATE '2026-12-31'");
        // Rows the calls add are numbered from 700 on.
        pgExec("ALTER TABLE NM_DIASN ALTER COLUMN RMT_DIAS RESTART WITH 700");
        pgExec("DELETE FROM GN_PLEXF WHERE COD_VARI IN ('Z0000332', 'Z0000427') AND EMP_VARI = 1");
        pgExec("UPDATE NM_PAVAC SET TOM_DAVA = 'N' WHERE COD_EMPR = 1");
        pgExec("UPDATE NM_CONTR SET TIP_REMU = 'C', COD_FREP = 1002 WHERE COD_EMPR = 1 AND COD_EMPL = 1001");
        // The incapacity of the calls, as the host recorded it.
        aplazar = &AplazarVacacXAusentismo;
        liberar = &PubFuncsFreeString;
    }
    void TearDown() override
    {
        if (biblioteca)
            dlclose(biblioteca);
    }

    void PorDiasHabiles()
    {
        pgExec(
            "INSERT INTO GN_PLEXF (COD_VARI, VAL_VARI, EMP_VARI, PAI_VARI) VALUES ('Z0000332', 'S', 1, 0)");
    }

    void Vacacion(int rmt, const char* desde, const char* hasta, int dias, int reales, int concepto = 100)
    {
        pgExec(QStringLiteral(
                   "INSERT INTO NM_DIASN (COD_EMPR, RMT_DIAS, COD_EMPL, NRO_CONT, COD_CONC, FEC_DESD, "
                   "FEC_HAST, NUM_DIAS, UNI_AUSE, DIA_REAL, NUM_HORA, APL_VACA) VALUES (1, %1, 1001, 1, %2, "
                   "'%3', '%4', %5, 'D', %6, %7, 'N')")
                   .arg(rmt)
                   .arg(concepto)
                   .arg(QString::fromLatin1(desde), QString::fromLatin1(hasta))
                   .arg(dias)
                   .arg(reales)
                   .arg(reales * 8));
    }
    void AusenciaDe(int rmtAuse, int rmtDias, const char* desde, const char* hasta, int dias,
                    int concepto = 100)
    {
        pgExec(QStringLiteral(
                   "INSERT INTO NM_AUSEN (COD_EMPR, RMT_AUSE, RMT_DIAS, COD_EMPL, NRO_CONT, COD_CONC, "
                   "TIP_AUSE, FEC_DESD, FEC_HAST, CAN_AUSE, OBS_ERVA) VALUES (1, %1, %2, 1001, 1, %3, "
                   "'V', '%4', '%5', %6, 'ORIGINAL')")
                   .arg(rmtAuse)
                   .arg(rmtDias > 0 ? QString::number(rmtDias) : QStringLiteral("NULL"))
                   .arg(concepto)
                   .arg(QString::fromLatin1(desde), QString::fromLatin1(hasta))
                   .arg(dias));
    }
    void Periodo(int sec, const char* disfrute1, const char* disfrute2)
    {
        pgExec(QStringLiteral(
                   "INSERT INTO NM_VACAC (COD_EMPR, COD_EMPL, NRO_CONT, SEC_EMPL, FEC_CAU1, FEC_CAU2, "
                   "FEC_DIS1, FEC_DIS2) VALUES (1, 1001, 1, %1, '2025-01-01', '2025-12-31', '%2', '%3')")
                   .arg(sec)
                   .arg(QString::fromLatin1(disfrute1), QString::fromLatin1(disfrute2)));
    }

    // Calls the export for employee 1001's contract 1; returns the result
    // and the error text.
    std::pair<int, QString> Aplazar(const char* desde, const char* hasta, int dias, const char* tipo = "I",
                                    int casCont = 0)
    {
        char* error = nullptr;
        const int r = aplazar(&error, host.CliHandle(), 1, 1001, "1", tipo, Ole(desde), Ole(hasta), dias,
                              "77", casCont, "", 0, 0, "NOMINA");
        const QString texto = error ? QString::fromUtf8(error) : QString();
        liberar(error);
        return {r, texto};
    }

    void PorBiblioteca()
    {
        biblioteca = dlopen(OSTRAK_PUBFUNCS_PRUEBA, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(biblioteca, nullptr) << dlerror();
        aplazar = reinterpret_cast<FnAplazar>(dlsym(biblioteca, "AplazarVacacXAusentismo"));
        liberar = reinterpret_cast<FnLiberar>(dlsym(biblioteca, "PubFuncsFreeString"));
        ASSERT_TRUE(aplazar && liberar);
    }

    QTemporaryDir vacia;
    TADConnection host;
    FnAplazar aplazar = nullptr;
    FnLiberar liberar = nullptr;
    void* biblioteca = nullptr;
};

// By calendar days, an absence in the middle of a vacation: the part
// enjoyed before it stays as a new row, the rest (only the days not yet
// enjoyed) starts the day after the absence; both pieces are "I".
TEST_F(AplazarTest, CalendarDaysKeepTheEnjoyedPartAndMoveOnlyTheRest)
{
    Vacacion(500, "2026-03-02", "2026-03-16", 15, 11);
    AusenciaDe(900, 500, "2026-03-02", "2026-03-16", 15);
    AusenciaDe(901, 0, "2026-03-09", "2026-03-11", 3, 200);
    Periodo(1, "2026-03-02", "2026-03-16");
    auto [r, error] = Aplazar("2026-03-09", "2026-03-11", 3, "I", 12);
    ASSERT_EQ(r, 0) << error.toStdString();
    EXPECT_EQ(error, QString());
    const Volcado esperado{
        {"700|2026-03-02|2026-03-08|7|5|40|100|S|12", "500|2026-03-12|2026-03-19|8|6|48|100|S|12"},
        {"902|700|2026-03-02|2026-03-08|7|R|REGISTRO VACACIONES|-|-|-",
         "901|-|2026-03-09|2026-03-11|3|V|ORIGINAL|-|-|-",
         "900|500|2026-03-12|2026-03-19|8|V|ORIGINAL|-|-|-"},
        {},
        {"1|1|100|I|_|8|0|2026-03-09|-|-|2026-03-02|2026-03-16|1002|12|" + kObsInc,
         "2|1|100|I|S|8|8|2026-03-09|2026-03-12|2026-03-19|2026-03-02|2026-03-16|1002|12|" + kObsInc}};
    EXPECT_EQ(Volcar(), esperado);
}

// Rows chained day after day move together, across the month's end; a row
// after a gap stays. Without a vacation period no NM_APLVA row is written.
TEST_F(AplazarTest, ContiguousRowsMoveTogetherAndARowAfterAGapStays)
{
    Vacacion(510, "2026-03-25", "2026-03-31", 7, 5);
    Vacacion(511, "2026-04-01", "2026-04-03", 3, 3);
    Vacacion(512, "2026-04-13", "2026-04-17", 5, 5);
    AusenciaDe(910, 510, "2026-03-25", "2026-03-31", 7);
    const QString texto = QStringLiteral("Filing");
    char* error = nullptr;
    const int r = aplazar(&error, host.CliHandle(), 1, 1001, "1", "A", Ole("2026-03-25"), Ole("2026-03-27"),
                          3, "", 0, "RAD-9", Ole("2026-03-28"), 2.5, "NOMINA");
    ASSERT_EQ(r, 0) << (error ? error : "");
    liberar(error);
    (void)texto;
    const Volcado esperado{
        {"510|2026-03-28|2026-04-03|7|5|40|100|S|-", "511|2026-04-04|2026-04-06|3|1|8|100|S|-",
         "512|2026-04-13|2026-04-17|5|5|40|100|N|-"},
        {"910|510|2026-03-28|2026-04-03|7|V|ORIGINAL|-|-|-",
         "911|511|2026-04-04|2026-04-06|3|R|REGISTRO VACACIONES|RAD-9|2026-03-28|2.5"},
        {},
        {}};
    EXPECT_EQ(Volcar(), esperado);
}

// By working days the last row's new schedule is split at the weekend into
// two written runs; the weekend itself is not written.
TEST_F(AplazarTest, WorkingDaysSplitTheScheduleAtTheWeekend)
{
    PorDiasHabiles();
    Vacacion(520, "2026-03-02", "2026-03-06", 5, 5);
    Periodo(1, "2026-03-02", "2026-03-06");
    auto [r, error] = Aplazar("2026-03-02", "2026-03-03", 2);
    ASSERT_EQ(r, 0) << error.toStdString();
    const Volcado esperado{
        {"700|2026-03-04|2026-03-06|3|3|24|100|S|-", "520|2026-03-09|2026-03-10|2|2|16|100|S|-"},
        {"1|700|2026-03-04|2026-03-06|3|R|REGISTRO VACACIONES|-|-|-",
         "2|520|2026-03-09|2026-03-10|2|R|REGISTRO VACACIONES|-|-|-"},
        {},
        {"1|1|100|A|_|3|0|2026-03-02|-|-|2026-03-02|2026-03-06|1002|-|" + kObsInc,
         "2|1|100|A|S|3|3|2026-03-02|2026-03-04|2026-03-06|2026-03-02|2026-03-06|1002|-|" + kObsInc,
         "3|1|100|A|_|2|0|2026-03-02|-|-|2026-03-02|2026-03-06|1002|-|" + kObsInc,
         "4|1|100|A|S|2|2|2026-03-02|2026-03-09|2026-03-10|2026-03-02|2026-03-06|1002|-|" + kObsInc}};
    EXPECT_EQ(Volcar(), esperado);
}

// The period of a moved row is found also through the postponement record
// the same call wrote for the row before it: the second row's original
// start is the first row's new start, which only that record holds.
TEST_F(AplazarTest, APeriodLookUpSeesTheRecordsTheCallWrote)
{
    Vacacion(525, "2026-03-02", "2026-03-03", 2, 2);
    Vacacion(526, "2026-03-04", "2026-03-08", 5, 3);
    Periodo(1, "2026-03-02", "2026-03-08");
    auto [r, error] = Aplazar("2026-03-02", "2026-03-03", 2);
    ASSERT_EQ(r, 0) << error.toStdString();
    EXPECT_EQ(Diasn(), (QStringList{"525|2026-03-04|2026-03-05|2|2|16|100|S|-",
                                    "526|2026-03-06|2026-03-10|5|3|24|100|S|-"}));
    // Rows 3 and 4: the second row's, its period found through row 2.
    EXPECT_EQ(Aplva(),
              (QStringList{"1|1|100|A|_|2|0|2026-03-02|-|-|2026-03-02|2026-03-08|1002|-|" + kObsInc,
                           "2|1|100|A|S|2|2|2026-03-02|2026-03-04|2026-03-05|2026-03-02|2026-03-08|1002|-|" + kObsInc,
                           "3|1|100|A|_|5|0|2026-03-04|-|-|2026-03-02|2026-03-08|1002|-|" + kObsInc,
                           "4|1|100|A|S|5|5|2026-03-04|2026-03-06|2026-03-10|2026-03-02|2026-03-08|1002|-|" + kObsInc}));
}

// Two chained rows of equal length and an absence as long: the first row
// moves onto the second row's original dates. The second piece still
// rewrites its own row (and its absence record), not the first one again.
TEST_F(AplazarTest, ARowMovedOntoTheNextRowsDatesIsNotRewrittenAgain)
{
    Vacacion(600, "2026-03-02", "2026-03-06", 5, 5);
    Vacacion(601, "2026-03-07", "2026-03-11", 5, 3);
    AusenciaDe(960, 600, "2026-03-02", "2026-03-06", 5);
    AusenciaDe(961, 601, "2026-03-07", "2026-03-11", 5);
    auto [r, error] = Aplazar("2026-03-02", "2026-03-06", 5);
    ASSERT_EQ(r, 0) << error.toStdString();
    EXPECT_EQ(Diasn(), (QStringList{"600|2026-03-07|2026-03-11|5|3|24|100|S|-",
                                    "601|2026-03-12|2026-03-16|5|3|24|100|S|-"}));
    EXPECT_EQ(Ausen(), (QStringList{"960|600|2026-03-07|2026-03-11|5|V|ORIGINAL|-|-|-",
                                    "961|601|2026-03-12|2026-03-16|5|V|ORIGINAL|-|-|-"}));
}

// By working days, a vacation that had begun: its working days already
// enjoyed are not moved again.
TEST_F(AplazarTest, WorkingDaysSubtractTheDaysEnjoyed)
{
    PorDiasHabiles();
    Vacacion(530, "2026-03-02", "2026-03-13", 12, 10);
    auto [r, error] = Aplazar("2026-03-05", "2026-03-06", 2);
    ASSERT_EQ(r, 0) << error.toStdString();
    // Mon-Wed enjoyed; 7 working days left from Sat 7: the run up to Friday
    // 13 is one row, the weekend after it is left out, 16-17 keep the row.
    EXPECT_EQ(Diasn(), (QStringList{"700|2026-03-02|2026-03-04|3|3|24|100|S|-",
                                    "701|2026-03-07|2026-03-13|7|5|40|100|S|-",
                                    "530|2026-03-16|2026-03-17|2|2|16|100|S|-"}));
}

// A block that begins after the absence is not touched by it.
TEST_F(AplazarTest, ARowAfterTheAbsenceIsLeftAlone)
{
    Vacacion(540, "2026-03-16", "2026-03-20", 5, 5);
    Vacacion(541, "2026-03-21", "2026-03-22", 2, 0);
    Periodo(1, "2026-03-16", "2026-03-22");
    const Volcado antes = Volcar();
    auto [r, error] = Aplazar("2026-03-09", "2026-03-11", 3);
    ASSERT_EQ(r, 0) << error.toStdString();
    EXPECT_EQ(Volcar(), antes);
}

// The additional-vacation days of the protocol move after the vacation,
// and exactly one of their events with them.
TEST_F(AplazarTest, AdditionalVacationDaysMoveWithExactlyOneEvent)
{
    pgExec("UPDATE NM_PAVAC SET TOM_DAVA = 'S' WHERE COD_EMPR = 1");
    pgExec("INSERT INTO GN_PLEXF (COD_VARI, VAL_VARI, EMP_VARI, PAI_VARI) VALUES ('Z0000427', '7', 1, 0)");
    pgExec("INSERT INTO NM_PROTO (COD_EMPR, COD_PROT, COD_CONC) VALUES (1, 7, 150)");
    Vacacion(550, "2026-03-02", "2026-03-06", 5, 5);
    Vacacion(551, "2026-03-09", "2026-03-10", 2, 2, 150);
    AusenciaDe(951, 551, "2026-03-09", "2026-03-10", 2, 150);
    pgExec(
        "INSERT INTO NM_NOVED (COD_EMPR, COD_EMPL, NRO_CONT, COD_CONC, SEC_CONC, FEC_PAGO, FEC_REAL) VALUES "
        "(1, 1001, 1, 150, 1, '2026-03-09', '2026-03-09'), (1, 1001, 1, 150, 2, '2026-03-09', '2026-03-09'), "
        "(1, 1001, 1, 150, 3, '2026-03-10', '2026-03-10')");
    auto [r, error] = Aplazar("2026-03-02", "2026-03-06", 5);
    ASSERT_EQ(r, 0) << error.toStdString();
    EXPECT_EQ(Diasn(), (QStringList{"550|2026-03-07|2026-03-11|5|3|24|100|S|-",
                                    "551|2026-03-12|2026-03-13|2|2|16|150|S|-"}));
    EXPECT_EQ(Noved(), (QStringList{"150|1|2026-03-12|2026-03-12", "150|2|2026-03-09|2026-03-09",
                                    "150|3|2026-03-10|2026-03-10"}));
    EXPECT_EQ(Ausen(), (QStringList{"952|550|2026-03-07|2026-03-11|5|R|REGISTRO VACACIONES|-|-|-",
                                    "951|551|2026-03-12|2026-03-13|2|V|ORIGINAL|-|-|-"}));
}

// Another absence in the new range refuses the move and writes nothing;
// the call's own absence, even where the moved days overlap it, is none.
TEST_F(AplazarTest, ACollidingAbsenceLeavesTheDatabaseUntouched)
{
    Vacacion(560, "2026-03-02", "2026-03-13", 12, 10);
    Periodo(1, "2026-03-02", "2026-03-13");
    // The call's own incapacity runs to the 13th though it counts 3 days.
    AusenciaDe(960, 0, "2026-03-04", "2026-03-13", 10, 200);
    const Volcado antes = Volcar();
    auto [r, error] = Aplazar("2026-03-04", "2026-03-13", 3);
    ASSERT_EQ(r, 0) << error.toStdString();
    EXPECT_EQ(Diasn(), (QStringList{"700|2026-03-02|2026-03-03|2|2|16|100|S|-",
                                    "560|2026-03-07|2026-03-16|10|6|48|100|S|-"}));

    // A leave of another concept inside the new range.
    pgExec("DELETE FROM NM_APLVA WHERE COD_EMPR = 1");
    pgExec("DELETE FROM NM_AUSEN WHERE COD_EMPR = 1");
    pgExec("DELETE FROM NM_DIASN WHERE COD_EMPR = 1");
    Vacacion(560, "2026-03-02", "2026-03-13", 12, 10);
    AusenciaDe(960, 0, "2026-03-04", "2026-03-06", 3, 200);
    AusenciaDe(961, 0, "2026-03-15", "2026-03-15", 1, 300);
    const Volcado conLicencia = Volcar();
    std::tie(r, error) = Aplazar("2026-03-04", "2026-03-06", 3);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(error,
              "Error aplazando vacaciones Existen ausentismos en el rango del desplazamiento. Revise.");
    EXPECT_EQ(Volcar(), conLicencia);
    (void)antes;
}

// A calendar that ends inside the new schedule fails the call with the
// calendar's text and writes nothing; with January 2027 in it the block
// moves across the year's end.
TEST_F(AplazarTest, CalendarTooShortFailsAndTheYearEndIsCrossedWhenItIsThere)
{
    Vacacion(570, "2026-12-21", "2026-12-31", 11, 9);
    Periodo(1, "2026-12-21", "2026-12-31");
    const Volcado antes = Volcar();
    auto [r, error] = Aplazar("2026-12-21", "2026-12-23", 3);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(error, QString::fromUtf8(
                         "Error aplazando vacaciones No Existe Calendario Definido para Calculo de Días "
                         "Habiles!!!"));
    EXPECT_EQ(Volcar(), antes);

    PorDiasHabiles();
    std::tie(r, error) = Aplazar("2026-12-21", "2026-12-23", 3);
    EXPECT_EQ(r, 1);
    EXPECT_TRUE(
        error.startsWith(QString::fromUtf8("Error aplazando vacaciones No Existe Calendario Definido para "
                                           "Calculo de Días Habiles  a Partir de la Fecha ")))
        << error.toStdString();
    EXPECT_TRUE(error.endsWith("!!!"));
    EXPECT_EQ(Volcar(), antes);

    pgExec(
        "INSERT INTO GN_CALEN (COD_EMPR, COD_TIPC, INI_TIPC, FEC_CALE, IND_LABO, TIP_DIAS) "
        "SELECT 1, t, 'GEN', d::date, CASE WHEN EXTRACT(ISODOW FROM d) >= 6 THEN 'N' ELSE 'S' END, 'H' "
        "FROM generate_series(DATE '2027-01-01', DATE '2027-01-31', INTERVAL '1 day') d, (VALUES (1), (2)) "
        "v(t)");
    pgExec("DELETE FROM GN_PLEXF WHERE COD_VARI = 'Z0000332' AND EMP_VARI = 1");
    std::tie(r, error) = Aplazar("2026-12-21", "2026-12-23", 3);
    ASSERT_EQ(r, 0) << error.toStdString();
    EXPECT_EQ(Diasn(), (QStringList{"570|2026-12-24|2027-01-03|11|7|56|100|S|-"}));
    EXPECT_EQ(Aplva().size(), 2);
}

// The same postponement through the test copy of the library, inside the
// host's transaction: rolled back with it.
TEST_F(AplazarTest, ThroughTheLoadedLibraryInsideTheHostTransaction)
{
    PorBiblioteca();
    Vacacion(580, "2026-03-02", "2026-03-06", 5, 5);
    host.StartTransaction();
    auto [r, error] = Aplazar("2026-03-02", "2026-03-03", 2);
    ASSERT_EQ(r, 0) << error.toStdString();
    EXPECT_EQ(host.ExecSQLScalar("SELECT fec_desd::text FROM nm_diasn WHERE rmt_dias = 580").toString(),
              "2026-03-04");
    EXPECT_EQ(Diasn(), (QStringList{"580|2026-03-02|2026-03-06|5|5|40|100|N|-"}));
    host.Rollback();
    EXPECT_EQ(host.ExecSQLScalar("SELECT fec_desd::text FROM nm_diasn WHERE rmt_dias = 580").toString(),
              "2026-03-02");

    std::tie(r, error) = Aplazar("2026-03-02", "2026-03-03", 2);
    ASSERT_EQ(r, 0) << error.toStdString();
    EXPECT_EQ(Diasn(), (QStringList{"580|2026-03-04|2026-03-08|5|3|24|100|S|-"}));
}

TEST_F(AplazarTest, BadArgumentsAnswerOneAndWriteNothing)
{
    Vacacion(590, "2026-03-02", "2026-03-06", 5, 5);
    const Volcado antes = Volcar();
    struct Caso {
        double desde, hasta;
        const char* contrato;
        QString error;
    };
    struct CasoDias {
        int dias;
        QString error;
    };
    for (const CasoDias& c :
         {CasoDias{-1, "Error aplazando vacaciones los días del ausentismo (-1) no son válidos"},
          CasoDias{40000, "Error aplazando vacaciones los días del ausentismo (40000) no son válidos"}}) {
        char* error = nullptr;
        EXPECT_EQ(aplazar(&error, host.CliHandle(), 1, 1001, "1", "I", Ole("2026-03-02"), Ole("2026-03-03"),
                          c.dias, "", 0, "", 0, 0, "NOMINA"),
                  1);
        EXPECT_EQ(QString::fromUtf8(error), c.error);
        liberar(error);
    }
    const Caso casos[] = {
        {0, Ole("2026-03-03"), "1", "Error aplazando vacaciones las fechas del ausentismo no son válidas"},
        {Ole("2026-03-05"), Ole("2026-03-03"), "1",
         "Error aplazando vacaciones las fechas del ausentismo no son válidas"},
        {Ole("2026-03-02"), Ole("2026-03-03"), "7",
         "Error aplazando vacaciones No existe el contrato 7 del empleado 1001 en la compañía 1"},
    };
    for (const Caso& c : casos) {
        char* error = nullptr;
        const int r = aplazar(&error, host.CliHandle(), 1, 1001, c.contrato, "I", c.desde, c.hasta, 2, "", 0,
                              "", 0, 0, "NOMINA");
        EXPECT_EQ(r, 1);
        EXPECT_EQ(QString::fromUtf8(error), QString::fromUtf8(c.error.toUtf8()));
        liberar(error);
    }
    EXPECT_EQ(Volcar(), antes);
}

// The calendar helpers on the vacation calendar (weekends off), with
// TIP_REMU deciding the hours.
TEST_F(AplazarTest, CalendarHelpers)
{
    auto* m = TDataModule::Create<TDtmGnFupub>(nullptr);
    m->gSmCodigoEmpresa = 1;
    m->EnlazarConexion(host.CliHandle());
    auto abrirContrato = [&] {
        m->QryNmContr->Close();
        m->FDtmGnLibre->ReConsultar(m->QryNmContr, {1, 1001.0, QStringLiteral("1")});
    };
    abrirContrato();
    auto d = [](const char* iso) { return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate); };
    struct Fin {
        int cuenta;
        const char* desde;
        const char* fin;
    };
    for (const Fin& c : {Fin{0, "2026-03-02", "2026-03-02"}, Fin{4, "2026-03-02", "2026-03-06"},
                         Fin{5, "2026-03-02", "2026-03-09"}, Fin{0, "2026-03-07", "2026-03-09"},
                         Fin{-1, "2026-03-04", "2026-03-03"}, Fin{2, "2026-03-31", "2026-04-02"}})
        EXPECT_EQ(m->FechaFinDiasHabiles(c.cuenta, true, d(c.desde)), d(c.fin)) << c.cuenta << " " << c.desde;
    struct Cuenta {
        const char* desde;
        const char* hasta;
        int dias;
    };
    for (const Cuenta& c : {Cuenta{"2026-03-02", "2026-03-08", 5}, Cuenta{"2026-03-07", "2026-03-08", 0},
                            Cuenta{"2026-03-06", "2026-03-09", 2}, Cuenta{"2026-03-09", "2026-03-08", 0}})
        EXPECT_EQ(m->ContarDiasHabiles(true, d(c.desde), d(c.hasta)), c.dias) << c.desde;
    struct Horas {
        const char* remu;
        double horas;
    };
    for (const Horas& c : {Horas{"'C'", 40}, Horas{"'M'", 20}, Horas{"'H'", 20}, Horas{"'7'", 35},
                           Horas{"'X'", 0}, Horas{"NULL", 0}}) {
        pgExec(QStringLiteral("UPDATE NM_CONTR SET TIP_REMU = %1 WHERE COD_EMPR = 1 AND COD_EMPL = 1001")
                   .arg(QString::fromLatin1(c.remu)));
        abrirContrato();
        double dias = 0, horas = 0;
        m->CalcularDiasHorasHabiles(d("2026-03-02"), d("2026-03-08"), dias, horas);
        EXPECT_EQ(dias, 5);
        EXPECT_EQ(horas, c.horas) << c.remu;
    }
    // The calendar must go on past the range counted.
    double dias = 0, horas = 0;
    EXPECT_THROW(m->CalcularDiasHorasHabiles(d("2026-12-28"), d("2026-12-31"), dias, horas), Exception);
    EXPECT_NO_THROW(m->CalcularDiasHorasHabiles(d("2026-12-28"), d("2026-12-30"), dias, horas));
    EXPECT_EQ(dias, 3);
    try {
        m->FechaFinDiasHabiles(0, true, d("2027-01-05"));
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "No Existe Calendario Definido para esta Empresa!!!");
    }
    m->Free();
}

}  // namespace
