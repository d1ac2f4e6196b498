// Overdue payroll events through the export GenNovedAtrasadas: the rows of
// NM_MNOAT and NM_NOVED after each call, the weekend extension, Replace,
// earlier years, and the helpers (cut-off date from the observation text,
// the weekend after an absence, the amount's rounding).
// Company 1: protocol 1 (NM_EPARC.COD_PROA), monthly periods of 2025-2026,
// concept 1 (DIA_CONT 501, RAN_VARI 601) and concept 2 (RAN_VARI 0),
// contract 1 of employee 1001 with cost centre 100, days counted "A".
// 6 April 2026 is a Monday.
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

using FnNovedades = int (*)(char**, void*, int, double, const char*, const char*, double, double, double,
                            const char*, double, const char*, int, const char*, int, int, const char*);
using FnLiberar = void (*)(char*);

QDate Dia(const char* iso)
{
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// A null text becomes 0.0, the value the export receives as "no date". The cases with corte set to
// nullptr depend on this.
double Ole(const char* iso)
{
    return iso ? QDateToDateTime(Dia(iso)) : 0.0;
}

// Each row becomes one text, so that a whole table state is compared as a list. In SQL a null
// operand makes the entire concatenation null, so columns expected to be empty go through coalesce
// and show as "-". The order by dates makes the list stable.
QStringList Mnoat()
{
    return pgColumn(
        "SELECT tip_ause || '|' || fec_inic || '|' || fec_fina || '|' || coalesce(fec_fint::text, '-') "
        "|| '|' || dia_nove || '|' || coalesce(cas_cont::text, '-') || '|' || act_usua || '|' || "
        "act_esta FROM nm_mnoat WHERE cod_empr = 1 ORDER BY fec_inic, fec_fina");
}

// The cast to float8 prints a quantity as 5 instead of with trailing decimals, while val_cuot
// keeps its two, as in 500000.00. The read goes through the fixture's own connection and not
// through host, so it sees committed rows only; the transaction test relies on that.
QStringList Noved()
{
    return pgColumn(
        "SELECT cod_conc || '|' || sec_conc || '|' || fec_pago || '|' || fec_real || '|' || "
        "can_nove::float8 || '|' || val_cuot || '|' || coalesce(cod_ccos::text, '-') || '|' || "
        "est_nove || '|' || act_esta || '|' || coalesce(sec_apli::text, '-') || '|' || "
        "coalesce(abr_apli, '-') || '|' || coalesce(cas_cont::text, '-') FROM nm_noved "
        "WHERE cod_empr = 1 ORDER BY cod_conc, sec_conc");
}

// Arguments of one call, with defaults for a Monday to Friday absence of five days. Tests override
// single fields with designated initialisers, which must follow the declaration order, so a new
// field has to be placed with that in mind.
struct Llamada {
    const char* tipo = "I";
    const char* desde = "2026-04-06";
    const char* hasta = "2026-04-10";
    double dias = 5;
    const char* reemplazar = "N";
    const char* corte = "2026-04-30";
    int causa = 10;
    // An empty abbreviation and a zero sequence are stored as null: the dumps show "-" for both.
    const char* abrApli = "";
    int secApli = 0;
    // With an empty state the rows come out as "A"; a given one, such as "M", is written to the
    // register rows and to the events.
    const char* estado = "";
    int casCont = 0;
};

class NovedadesTest : public ::testing::Test {
protected:
    // Must be repeatable on the same object, since the table test calls it again for each case. It
    // therefore deletes before it inserts and puts back every setting that a case may have
    // changed.
    void SetUp() override
    {
        qputenv("OSTRAK_LIB_PATH", vacia.path().toUtf8());
        const PgConnInfo& info = pgInfo();
        host.Params()->SetValue("Server", info.host);
        host.Params()->SetValue("Port", QString::number(info.port));
        host.Params()->SetValue("Database", info.database);
        host.Params()->SetValue("User_Name", info.user);
        host.Open();
        for (const char* t : {"NM_MNOAT", "NM_NOVED", "NM_ACUMU", "NM_CNOAV", "NM_DIASN", "NM_PROTO"})
            pgExec(QStringLiteral("DELETE FROM %1 WHERE COD_EMPR = 1").arg(QString::fromLatin1(t)));
        pgExec("UPDATE NM_EPARC SET MAN_NATR = 'S' WHERE COD_EMPR = 1");
        pgExec("UPDATE NM_CONTR SET OBS_ERVA = NULL WHERE COD_EMPR = 1 AND COD_EMPL = 1001");
        pgExec("UPDATE NM_PARES SET DIA_TOMA = 'A' WHERE COD_EMPR = 1 AND COD_PARE = 1");
        // The weekend test turns this Wednesday into a holiday. Restoring it here keeps a run that
        // stopped halfway from altering the day counts of later tests.
        pgExec(
            "UPDATE GN_CALEN SET TIP_DIAS = 'H', IND_LABO = 'S' WHERE COD_EMPR = 1 AND FEC_CALE = "
            "'2026-04-08'");
        pgExec("DELETE FROM GN_PLEXF WHERE COD_VARI IN ('Z0000169', 'Z0000208') AND EMP_VARI = 1");
        pgExec(
            "INSERT INTO GN_PLEXF (COD_VARI, VAL_VARI, EMP_VARI, PAI_VARI) VALUES ('Z0000169', '5', 1, 0), "
            "('Z0000208', 'S', 1, 0)");
        // Concept 1 leads to 601, and the zero of concept 2 means that it has no range concept.
        // The third row belongs to protocol 5, which is not the company's, so concept 30 must not
        // show up in any result.
        pgExec(
            "INSERT INTO NM_PROTO (COD_EMPR, COD_PROT, COD_CONC, INC_VARI, RAN_VARI) VALUES "
            "(1, 1, 1, 'N', 601), (1, 1, 2, 'N', 0), (1, 5, 30, 'N', 0)");
        // A fixed time makes the dates and hours written by the export predictable; the clock test
        // compares them to the second.
        PubFuncsFijarReloj(QDateTime(QDate(2026, 5, 10), QTime(9, 30)));
        // The functions linked into the test are the default. The library test points both at the
        // loaded copy instead.
        novedades = &GenNovedAtrasadas;
        liberar = &PubFuncsFreeString;
    }
    void TearDown() override
    {
        PubFuncsFijarReloj(QDateTime());
        // An ASSERT that fails between StartTransaction and Commit leaves the transaction open, so
        // it is undone here before the library that worked on it is unloaded.
        if (host.Connected() && host.InTransaction())
            host.Rollback();
        if (biblioteca)
            dlclose(biblioteca);
    }

    // Stores the value and quantity that a day's worth is derived from: 3000000 over 30 gives
    // 100000 a day, so five days make 500000.00. The 'f' format keeps large values out of exponent
    // notation in the SQL.
    void Acumulado(int concepto, const char* fecha, double valor, double cantidad)
    {
        pgExec(QStringLiteral(
                   "INSERT INTO NM_ACUMU (COD_EMPR, COD_EMPL, NRO_CONT, COD_CONC, FEC_ACUM, VAL_ACUM, "
                   "CAN_ACUM) VALUES (1, 1001, 1, %1, '%2', %3, %4)")
                   .arg(concepto)
                   .arg(QString::fromLatin1(fecha))
                   .arg(valor, 0, 'f', 2)
                   .arg(cantidad, 0, 'f', 2));
    }

    // Runs the export for employee 1001 and returns its result code with the error text, empty
    // when there is none. Note that causa is passed after casCont, unlike the field order of
    // Llamada.
    std::pair<int, QString> Generar(const Llamada& c)
    {
        char* error = nullptr;
        const int r = novedades(&error, host.CliHandle(), 1, 1001, "1", c.tipo, Ole(c.desde), Ole(c.hasta),
                                c.dias, c.reemplazar, Ole(c.corte), c.abrApli, c.secApli, c.estado, c.casCont,
                                c.causa, "NOMINA");
        // The text is copied before the buffer is released. The release also runs after a
        // successful call, when the pointer may still be null.
        const QString texto = error ? QString::fromUtf8(error) : QString();
        liberar(error);
        return {r, texto};
    }

    QTemporaryDir vacia;
    TADConnection host;
    FnNovedades novedades = nullptr;
    FnLiberar liberar = nullptr;
    void* biblioteca = nullptr;
};

// The first arg fills the quantity and the second the amount. The payment date, 1 May, is the
// start of the period after the 30 April cut-off; the other date is the first day of the absence.
const QString kEvento601 = QStringLiteral("601|1|2026-05-01|2026-04-06|%1|%2|100|D|A|-|-|-");

// A table of calls on April's accumulated values: the register rows and
// the events each leaves.
TEST_F(NovedadesTest, EventsOfOneCallAsRowDumps)
{
    struct Caso {
        const char* nombre;
        std::function<void()> preparar;
        Llamada llamada;
        QStringList mnoat;
        QStringList noved;
    };
    const QString inc = QStringLiteral("I|2026-04-06|2026-04-10|2026-04-30|5|-|NOMINA|A");
    // Amounts follow from 100000 a day. For the absence with cause 30 the weekend adds a second
    // register row of 2 days but no second event: 5 + 2 = 7 days, 700000.00. Vacation lowers the
    // event's days, yet the register row keeps the 5 days of the call.
    const Caso casos[] = {
        {"switch off", [] { pgExec("UPDATE NM_EPARC SET MAN_NATR = 'N' WHERE COD_EMPR = 1"); }, {}, {}, {}},
        {"incapacity", [] {}, {}, {inc}, {kEvento601.arg(5).arg("500000.00")}},
        // Vacation inside the part (not holding an end) and a second one.
        {"incapacity over two vacation intervals",
         [] {
             // Three one-day rows fall inside the absence, but the expected count drops by two: 5
             // - 2 = 3 days, 300000.00.
             pgExec(
                 "INSERT INTO NM_DIASN (COD_EMPR, COD_EMPL, NRO_CONT, COD_CONC, FEC_DESD, FEC_HAST, "
                 "NUM_DIAS) "
                 "VALUES (1, 1001, 1, 100, '2026-04-07', '2026-04-07', 1), "
                 "(1, 1001, 1, 100, '2026-04-09', '2026-04-09', 1), "
                 "(1, 1001, 1, 200, '2026-04-08', '2026-04-08', 1)");
         },
         {},
         {inc},
         {kEvento601.arg(3).arg("300000.00")}},
        {"vacation over the whole part",
         [] {
             // The vacation covers all five days, so nothing is left to pay: the register row is
             // written and no event follows.
             pgExec(
                 "INSERT INTO NM_DIASN (COD_EMPR, COD_EMPL, NRO_CONT, COD_CONC, FEC_DESD, FEC_HAST, "
                 "NUM_DIAS) "
                 "VALUES (1, 1001, 1, 100, '2026-04-01', '2026-04-20', 20)");
         },
         {},
         {inc},
         {}},
        {"bereavement leave: vacation subtracted, no weekend",
         [] {
             // Only 10 April lies in both the vacation and the absence, hence 5 - 1 = 4 days and
             // 400000.00.
             pgExec(
                 "INSERT INTO NM_DIASN (COD_EMPR, COD_EMPL, NRO_CONT, COD_CONC, FEC_DESD, FEC_HAST, "
                 "NUM_DIAS) "
                 "VALUES (1, 1001, 1, 100, '2026-04-10', '2026-04-12', 3)");
         },
         {.tipo = "A", .causa = 20},
         {"A|2026-04-06|2026-04-10|2026-04-30|5|-|NOMINA|A"},
         {kEvento601.arg(4).arg("400000.00")}},
        {"other absence with the weekend",
         [] {},
         {.tipo = "A", .causa = 30, .casCont = 44},
         {"A|2026-04-06|2026-04-10|2026-04-30|5|44|NOMINA|A",
          "A|2026-04-11|2026-04-12|2026-04-30|2|44|NOMINA|A"},
         {"601|1|2026-05-01|2026-04-06|7|700000.00|100|D|A|-|-|44"}},
        {"other absence, extension switched off",
         [] { pgExec("UPDATE GN_PLEXF SET VAL_VARI = 'N' WHERE COD_VARI = 'Z0000208' AND EMP_VARI = 1"); },
         {.tipo = "A", .causa = 30, .estado = "M"},
         {"A|2026-04-06|2026-04-10|2026-04-30|5|-|NOMINA|M"},
         {"601|1|2026-05-01|2026-04-06|5|500000.00|100|D|M|-|-|-"}},
        {"one-day absence",
         [] {},
         {.hasta = "2026-04-06", .dias = 1, .abrApli = "NOM", .secApli = 9},
         {"I|2026-04-06|2026-04-06|2026-04-30|1|-|NOMINA|A"},
         {"601|1|2026-05-01|2026-04-06|1|100000.00|100|D|A|9|NOM|-"}},
        // A day-count mode that is empty or unknown counts no day.
        {"empty day-count mode",
         [] { pgExec("UPDATE NM_PARES SET DIA_TOMA = NULL WHERE COD_EMPR = 1 AND COD_PARE = 1"); },
         {},
         {inc},
         {}},
        {"unknown day-count mode",
         [] { pgExec("UPDATE NM_PARES SET DIA_TOMA = 'X' WHERE COD_EMPR = 1 AND COD_PARE = 1"); },
         {},
         {inc},
         {}},
        {"cut-off from the observation text",
         [] {
             // The leading digits give the same cut-off as the default call, so the result must
             // equal that of the plain incapacity.
             pgExec(
                 "UPDATE NM_CONTR SET OBS_ERVA = '20260430 CIERRE' WHERE COD_EMPR = 1 AND COD_EMPL = 1001");
         },
         {.corte = nullptr},
         {inc},
         {kEvento601.arg(5).arg("500000.00")}},
        // No cut-off: payment in the first period, April's values are of
        // another year than the cut-off's (none), so they need NM_CNOAV.
        {"observation text without a date",
         [] {
             pgExec(
                 "UPDATE NM_CONTR SET OBS_ERVA = 'CIERRE 20260430' WHERE COD_EMPR = 1 AND COD_EMPL = 1001");
             // Both concepts now have an earlier-year concept, so concept 2 yields an event too:
             // 100000 x 5 / 30 = 16666.67 under 702.
             pgExec("INSERT INTO NM_CNOAV (COD_EMPR, COD_CONC, COD_COVA) VALUES (1, 1, 701), (1, 2, 702)");
         },
         {.corte = nullptr},
         {"I|2026-04-06|2026-04-10|-|5|-|NOMINA|A"},
         {"701|1|2025-01-01|2026-04-06|5|500000.00|100|D|A|-|-|-",
          "702|1|2025-01-01|2026-04-06|5|16666.67|100|D|A|-|-|-"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The framework has already called SetUp once; calling it again gives each case a clean
        // state. The case's own preparation has to come after it, or its changes would be undone.
        SetUp();
        Acumulado(1, "2026-04-30", 3000000, 30);
        // Concept 2's month is not the payment's and it has no RAN_VARI: no
        // event, and never the concept of the row before it.
        Acumulado(2, "2026-04-30", 100000, 30);
        c.preparar();
        auto [r, error] = Generar(c.llamada);
        EXPECT_EQ(r, 0) << error.toStdString();
        EXPECT_EQ(error, QString());
        // These are EXPECT checks and not ASSERT, so a failing case still reaches TearDown and the
        // remaining cases run.
        EXPECT_EQ(Mnoat(), c.mnoat);
        EXPECT_EQ(Noved(), c.noved);
        TearDown();
    }
}

// A repeated call adds an event again without Replace (the weekend already
// registered adds nothing); with Replace it replaces the register rows and
// the events, weekend days included.
TEST_F(NovedadesTest, RepeatedCallWithAndWithoutReplace)
{
    Acumulado(1, "2026-04-30", 3000000, 30);
    const Llamada luto{.tipo = "A", .causa = 30};
    ASSERT_EQ(Generar(luto).first, 0);
    ASSERT_EQ(Generar(luto).first, 0);
    // The first call pays 5 + 2 = 7 days. The second finds the weekend registered and pays only 5,
    // as sequence 2 of the same concept.
    EXPECT_EQ(Noved(), (QStringList{"601|1|2026-05-01|2026-04-06|7|700000.00|100|D|A|-|-|-",
                                    "601|2|2026-05-01|2026-04-06|5|500000.00|100|D|A|-|-|-"}));
    EXPECT_EQ(Mnoat().size(), 2);
    Llamada reemplazo = luto;
    reemplazo.reemplazar = "S";
    // A case number that the earlier calls did not have shows that the rows were written anew and
    // not just left in place.
    reemplazo.casCont = 3;
    auto [r, error] = Generar(reemplazo);
    ASSERT_EQ(r, 0) << error.toStdString();
    // Seven days again, not five: the weekend's register row was removed before the weekend was
    // worked out.
    EXPECT_EQ(Noved(), (QStringList{"601|1|2026-05-01|2026-04-06|7|700000.00|100|D|A|-|-|3"}));
    EXPECT_EQ(Mnoat(), (QStringList{"A|2026-04-06|2026-04-10|2026-04-30|5|3|NOMINA|A",
                                    "A|2026-04-11|2026-04-12|2026-04-30|2|3|NOMINA|A"}));
    // Replace by application sequence removes only that sequence's events.
    pgExec("UPDATE NM_NOVED SET SEC_APLI = 4 WHERE COD_EMPR = 1");
    Llamada otra = reemplazo;
    otra.secApli = 5;
    ASSERT_EQ(Generar(otra).first, 0);
    // The event with sequence 4 stays and the new one takes sec_conc 2. Its 7 days show that the
    // register rows were replaced even though the old event was kept.
    EXPECT_EQ(Noved(), (QStringList{"601|1|2026-05-01|2026-04-06|7|700000.00|100|D|A|4|-|3",
                                    "601|2|2026-05-01|2026-04-06|7|700000.00|100|D|A|5|-|3"}));
}

// An absence over two periods of two years: December's value goes to the
// earlier year's concept, January's to the range concept.
TEST_F(NovedadesTest, AbsenceOverTwoPeriodsAndAnEarlierYear)
{
    // Both months are worth 100000 a day. 29 to 31 December makes 3 days, 300000.00, and 1 to 2
    // January makes 2 days, 200000.00.
    Acumulado(1, "2025-12-31", 3100000, 31);
    Acumulado(1, "2026-01-31", 3000000, 30);
    const Llamada c{.desde = "2025-12-29", .hasta = "2026-01-02", .dias = 5};
    auto [r, error] = Generar(c);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(
        error,
        "Error creando novedades atrasadas No se encuentra parametrizado concepto (ZNmCnoav), valide..");
    // January's part could have been paid, but the missing concept for December fails the call as
    // a whole, so neither table keeps a row.
    EXPECT_EQ(Mnoat(), QStringList());
    EXPECT_EQ(Noved(), QStringList());

    pgExec("INSERT INTO NM_CNOAV (COD_EMPR, COD_CONC, COD_COVA) VALUES (1, 1, 701)");
    std::tie(r, error) = Generar(c);
    ASSERT_EQ(r, 0) << error.toStdString();
    // Each event carries the first day of its own part as its real date, while both are paid in
    // the period after the cut-off.
    EXPECT_EQ(Noved(), (QStringList{"601|1|2026-05-01|2026-01-01|2|200000.00|100|D|A|-|-|-",
                                    "701|1|2026-05-01|2025-12-29|3|300000.00|100|D|A|-|-|-"}));
}

// A zero quantity fails the call with its own text and writes nothing.
TEST_F(NovedadesTest, ZeroQuantityFailsAndWritesNothing)
{
    Acumulado(1, "2026-04-15", 3000000, 0);
    auto [r, error] = Generar({});
    EXPECT_EQ(r, 1);
    EXPECT_EQ(error,
              "Error creando novedades atrasadas la cantidad acumulada (CAN_ACUM) del concepto 1 del "
              "2026-04-15 es 0: no se puede calcular el valor de la novedad");
    EXPECT_EQ(Mnoat(), QStringList());
    EXPECT_EQ(Noved(), QStringList());
}

// The clock of the writers, and the call through the loaded test copy of
// the library inside the host's transaction.
TEST_F(NovedadesTest, ClockAndTheLoadedLibraryInsideTheHostTransaction)
{
    Acumulado(1, "2026-04-30", 3000000, 30);
    ASSERT_EQ(Generar({}).first, 0);
    EXPECT_EQ(pgColumn("SELECT fec_nove || ' ' || act_hora FROM nm_mnoat WHERE cod_empr = 1"),
              QStringList{"2026-05-10 2026-05-10 09:30:00"});
    EXPECT_EQ(pgColumn("SELECT act_hora::text FROM nm_noved WHERE cod_empr = 1"),
              QStringList{"2026-05-10 09:30:00"});
    pgExec("DELETE FROM NM_MNOAT WHERE COD_EMPR = 1");
    pgExec("DELETE FROM NM_NOVED WHERE COD_EMPR = 1");

    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a call; RTLD_LOCAL
    // keeps the copy's symbols from serving other libraries.
    biblioteca = dlopen(OSTRAK_PUBFUNCS_PRUEBA, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(biblioteca, nullptr) << dlerror();
    novedades = reinterpret_cast<FnNovedades>(dlsym(biblioteca, "GenNovedAtrasadas"));
    // The release function is swapped together with the export, so that a text is freed by the
    // same copy that allocated it.
    liberar = reinterpret_cast<FnLiberar>(dlsym(biblioteca, "PubFuncsFreeString"));
    ASSERT_TRUE(novedades && liberar);
    host.StartTransaction();
    auto [r, error] = Generar({});
    ASSERT_EQ(r, 0) << error.toStdString();
    // The host sees the new event on its own connection while the other connection sees none: the
    // export worked inside the host's transaction and did not commit. The rollback below then has
    // to remove the row.
    EXPECT_EQ(host.ExecSQLScalar("SELECT COUNT(*) FROM nm_noved WHERE cod_empr = 1").toInt(), 1);
    EXPECT_EQ(Noved(), QStringList());
    host.Rollback();
    EXPECT_EQ(host.ExecSQLScalar("SELECT COUNT(*) FROM nm_noved WHERE cod_empr = 1").toInt(), 0);
    host.StartTransaction();
    ASSERT_EQ(Generar({}).first, 0);
    host.Commit();
    EXPECT_EQ(Noved(), QStringList{kEvento601.arg(5).arg("500000.00")});
}

TEST(NovedadesAyudas, CutOffDateFromTheObservationText)
{
    struct Caso {
        const char* texto;
        QDate fecha;
    };
    // The date must be the first eight characters, all digits, and exist in the calendar; text
    // after it is ignored. 2024 is a leap year and 2023 is not, so 29 February passes only for the
    // former. A leading blank or sign gives a null date.
    const Caso casos[] = {
        {"20240131", QDate(2024, 1, 31)},
        {"20240131 CIERRE", QDate(2024, 1, 31)},
        {"20240229", QDate(2024, 2, 29)},
        {"20230229", QDate()},
        {"20241301", QDate()},
        {"20240100", QDate()},
        {"2024013", QDate()},
        {"", QDate()},
        {"ABCD0131", QDate()},
        {"2024-01-31", QDate()},
        {" 20240131", QDate()},
        {"+0240131", QDate()},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(FechaDeObservacion(QString::fromLatin1(c.texto)), c.fecha) << c.texto;
}

TEST(NovedadesAyudas, AmountRoundsTiesToEvenOnTheDecimalValue)
{
    struct Caso {
        double valor, dias, cantidad, esperado;
    };
    // The result is value x days / quantity to two decimals. 1 x 5 / 8 = 0.625 goes down to 0.62
    // and 1 x 7 / 8 = 0.875 up to 0.88, both to the even digit. 2.675 is held in binary slightly
    // below its decimal value, so plain binary rounding would give 2.67 instead of 2.68.
    const Caso casos[] = {
        {0.125, 1, 1, 0.12},      {0.135, 1, 1, 0.14}, {2.675, 1, 1, 2.68},   {2.665, 1, 1, 2.66},
        {1, 5, 8, 0.62},          {1, 7, 8, 0.88},     {1000, 1, 3, 333.33},  {2000, 1, 3, 666.67},
        {0.005, 1, 1, 0},         {0.015, 1, 1, 0.02}, {-0.125, 1, 1, -0.12}, {-0.135, 1, 1, -0.14},
        {3000000, 7, 30, 700000}, {1.01, 0.5, 1, 0.5}, {1.03, 0.5, 1, 0.52},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(ValorNovedadAtrasada(c.valor, c.dias, c.cantidad), c.esperado)
            << c.valor << " x " << c.dias << " / " << c.cantidad;
    EXPECT_THROW(ValorNovedadAtrasada(1, 1, 0), Exception);
}

TEST_F(NovedadesTest, WeekendAfterAnAbsence)
{
    auto* m = TDataModule::Create<TDtmGnFupub>(nullptr);
    m->gSmCodigoEmpresa = 1;
    m->EnlazarConexion(host.CliHandle());
    // The contract has to be loaded, on the linked connection and for the chosen company, before
    // the weekend is calculated.
    m->FDtmGnLibre->ReConsultar(m->QryNmContr, {1, 1001.0, QStringLiteral("1")});
    struct Caso {
        const char* desde;
        const char* hasta;
        const char* semIni;
        const char* semFin;
    };
    // Both dates start out null for each case, so a null pair expected for "no weekend" cannot be
    // met by values left from the case before.
    auto probar = [&](const std::initializer_list<Caso>& casos) {
        for (const Caso& c : casos) {
            QDate ini, fin;
            m->CalcularFinDeSemana(Dia(c.desde), Dia(c.hasta), ini, fin);
            EXPECT_EQ(ini, c.semIni ? Dia(c.semIni) : QDate()) << c.desde << ".." << c.hasta;
            EXPECT_EQ(fin, c.semFin ? Dia(c.semFin) : QDate()) << c.desde << ".." << c.hasta;
        }
    };
    // Five business days in the absence's last week earn Saturday and Sunday; fewer earn only the
    // Sunday, as 8 to 10 April shows. An absence ending on Saturday the 11th gets just the Sunday,
    // and one ending on Sunday the 12th gets nothing.
    probar({{"2026-04-06", "2026-04-10", "2026-04-11", "2026-04-12"},
            {"2026-04-02", "2026-04-10", "2026-04-11", "2026-04-12"},
            {"2026-04-08", "2026-04-10", "2026-04-12", "2026-04-12"},
            {"2026-04-07", "2026-04-09", "2026-04-12", "2026-04-12"},
            {"2026-04-06", "2026-04-11", "2026-04-12", "2026-04-12"},
            {"2026-04-04", "2026-04-12", nullptr, nullptr},
            {"2026-04-13", "2026-04-13", "2026-04-19", "2026-04-19"}});
    // A holiday in the week: four business days, only the Sunday.
    pgExec(
        "UPDATE GN_CALEN SET TIP_DIAS = 'F', IND_LABO = 'N' WHERE COD_EMPR = 1 AND FEC_CALE = '2026-04-08'");
    probar({{"2026-04-06", "2026-04-10", "2026-04-12", "2026-04-12"}});
    pgExec(
        "UPDATE GN_CALEN SET TIP_DIAS = 'H', IND_LABO = 'S' WHERE COD_EMPR = 1 AND FEC_CALE = '2026-04-08'");
    // The module was created without an owner, so the test frees it itself, while the host
    // connection it uses still exists.
    m->Free();
}

}  // namespace
