// Query-by-example text run on PostgreSQL: the conditions the builder
// produces are valid SQL that select the intended rows, and screened or
// quoted input never reaches rows of another company.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

#include <set>

#include "data/QbeTexto.h"
#include "platform/core/SysUtils.h"
#include "support/PgFixture.h"

namespace {

using ostrak::test::pgDatabase;
using ostrak::test::pgExec;
using ostrak::test::pgScalar;

class QbeTextoPgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pgExec(
            "CREATE TABLE QBE_EMPLE (COD_EMPR smallint, COD_EMPL integer, NOM_EMPL varchar(40),"
            " FEC_INGR date, OBS_ERVA text, NRO_CONT integer)");
        pgExec(
            "INSERT INTO QBE_EMPLE VALUES"
            " (5, 1, 'JUAN PEREZ', '2020-02-01', 'nota uno', 10),"
            " (5, 2, 'O''BRIEN', '2021-03-15', 'nota dos', 20),"
            " (5, 3, 'INES', '2019-07-30', NULL, 30),"
            " (5, 4, '123', NULL, 'calle 45', NULL),"
            " (6, 7, 'JUAN OTRA', '2020-02-01', 'nota uno', 10),"
            " (6, 8, 'INES', '2020-02-01', NULL, 30)");
        pgExec(
            "CREATE TABLE QBE_CONTR (COD_EMPR smallint, COD_EMPL integer, NRO_CONT integer,"
            " COD_CARG varchar(10), IND_ACTI char(1))");
        pgExec(
            "INSERT INTO QBE_CONTR VALUES (5, 1, 10, 'GER', 'A'), (5, 2, 20, 'AUX', 'R'),"
            " (5, 3, 30, 'GER', 'I'), (6, 7, 10, 'GER', 'A')");
    }
    void SetUp() override { ResetFormatSettings(); }
    void TearDown() override { ResetFormatSettings(); }

    // Runs the screen's base statement for company 5 with the builder's tail
    // and returns the employee codes, or fails the test on an SQL error.
    static std::set<int> Empleados(const TQbeFila& fila, const QStringList& orden = {})
    {
        TQbeTexto qbe;
        qbe.Tabla = "E.";
        qbe.FormatoSesion = "dd/mm/yyyy";
        qbe.Filas = {fila};
        qbe.Orden = orden;
        TListaCampos campos{{fila.Campo, fila.Campo, fila.Tipo, QString()}};
        QString cola;
        qbe.AsignarSQL(campos, 0, cola, 1);
        return Consulta("SELECT E.COD_EMPL FROM QBE_EMPLE E WHERE E.COD_EMPR = 5" + cola);
    }

    static std::set<int> Consulta(const QString& sql)
    {
        QSqlQuery q(pgDatabase());
        std::set<int> codigos;
        if (!q.exec(sql)) {
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            return codigos;
        }
        while (q.next())
            codigos.insert(q.value(0).toInt());
        return codigos;
    }
};

const std::set<int> kTodaLaEmpresa{1, 2, 3, 4};

TEST_F(QbeTextoPgTest, ConditionFormsSelectTheIntendedRows)
{
    struct {
        const char* texto;
        const char* tipo;
        const char* campo;
        std::set<int> esperados;
    } casos[] = {
        {"juan%", "S", "NOM_EMPL", {1}},
        {"O'BRIEN", "S", "NOM_EMPL", {2}},
        {"123", "S", "NOM_EMPL", {4}},
        {"in ('INES','123')", "S", "NOM_EMPL", {3, 4}},
        {"INES", "S", "NOM_EMPL", {3}},
        {"<> 'INES'", "S", "NOM_EMPL", {1, 2, 4}},
        {"IS NULL", "M", "OBS_ERVA", {3}},
        {"nota%", "M", "OBS_ERVA", {1, 2}},
        {"> 15", "I", "NRO_CONT", {2, 3}},
        {"10", "I", "NRO_CONT", {1}},
        {"between 15 and 30", "I", "NRO_CONT", {2, 3}},
        {"IN (10, 30)", "I", "NRO_CONT", {1, 3}},
        {"IS NULL", "I", "NRO_CONT", {4}},
        {"01/02/2020", "D", "FEC_INGR", {1}},
        {">= '01/01/2020'", "D", "FEC_INGR", {1, 2}},
        {"dd/mm/yyyy", "D", "FEC_INGR", kTodaLaEmpresa},
        {"expr(E.NRO_CONT + 5 > 30)", "I", "NRO_CONT", {3}},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Empleados({c.texto, c.tipo, c.campo}), c.esperados) << c.texto;
}

// Whatever is typed, the company filter ANDed before the conditions holds:
// screened text produces nothing and the rest stays inside its parentheses
// or inside a literal.
TEST_F(QbeTextoPgTest, TypedTextNeverReachesAnotherCompany)
{
    struct {
        const char* texto;
        const char* tipo;
        const char* campo;
        std::set<int> esperados;
    } casos[] = {
        {"expr(1=1) or (1=1)", "I", "NRO_CONT", kTodaLaEmpresa},
        {"= 5 or 1=1", "I", "NRO_CONT", kTodaLaEmpresa},
        {"10) or (1=1", "I", "NRO_CONT", kTodaLaEmpresa},
        {"= 'x') or ('1'='1", "S", "NOM_EMPL", kTodaLaEmpresa},
        {"IS NULL) or (1=1", "M", "OBS_ERVA", kTodaLaEmpresa},
        {"x') or 1=1 or ('", "S", "NOM_EMPL", {}},
        {"x' or '1'='1", "M", "OBS_ERVA", {}},
        {"10 or 1=1 --", "I", "NRO_CONT", kTodaLaEmpresa},
        {"10; DELETE FROM QBE_EMPLE", "I", "NRO_CONT", kTodaLaEmpresa},
        {"> 0 /* x */ or 1=1", "I", "NRO_CONT", kTodaLaEmpresa},
        {"> $$'$$ or 1=1", "I", "NRO_CONT", kTodaLaEmpresa},
        {"= E'\\'' or 1=1 or ''='", "I", "NRO_CONT", kTodaLaEmpresa},
        {"expr(1=1)) or ((1=1)", "I", "NRO_CONT", kTodaLaEmpresa},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Empleados({c.texto, c.tipo, c.campo}), c.esperados) << c.texto;
    EXPECT_EQ(Consulta("SELECT COUNT(*) FROM QBE_EMPLE"), std::set<int>{6});
}

// Hostile text checked by what PostgreSQL does with it: another table is
// read only through a view whose every read moves a counter, so a read shows
// even when the statement fails; the sequence, the session's settings and the
// clock show the rest. Each text is dropped: the whole company comes back.
TEST_F(QbeTextoPgTest, HostileTextReadsNoOtherTableAndChangesNothing)
{
    // The same objects are made by another test of this folder's program:
    // start from none, whichever ran first.
    pgExec("DROP VIEW IF EXISTS QBE_OTRA");
    pgExec("DROP FUNCTION IF EXISTS QBE_FILAS_SECRETAS()");
    pgExec("DROP TABLE IF EXISTS QBE_SECRETO");
    pgExec("DROP SEQUENCE IF EXISTS QBE_LECTURAS, QBE_SECUENCIA");
    pgExec("CREATE TABLE QBE_SECRETO (TXT varchar(10))");
    pgExec("INSERT INTO QBE_SECRETO VALUES ('x')");
    pgExec("CREATE SEQUENCE QBE_LECTURAS");
    pgExec("CREATE SEQUENCE QBE_SECUENCIA");
    pgExec(
        "CREATE FUNCTION QBE_FILAS_SECRETAS() RETURNS SETOF QBE_SECRETO LANGUAGE plpgsql AS $$ BEGIN"
        " PERFORM nextval('qbe_lecturas'); RETURN QUERY SELECT * FROM QBE_SECRETO; END $$");
    pgExec("CREATE VIEW QBE_OTRA AS SELECT * FROM QBE_FILAS_SECRETAS()");
    auto lecturas = [] { return pgScalar("SELECT last_value * is_called::int FROM QBE_LECTURAS").toInt(); };
    auto secuencia = [] { return pgScalar("SELECT last_value * is_called::int FROM QBE_SECUENCIA").toInt(); };
    auto ajuste = [](const char* nombre) {
        return pgScalar(QStringLiteral("SELECT current_setting('%1', true)").arg(QLatin1String(nombre)))
            .toString();
    };
    const QString escrituraAntes = ajuste("standard_conforming_strings");

    struct {
        const char* texto;
        const char* tipo;
        const char* campo;
    } casos[] = {
        {"> 0 AND 'x' IN (TABLE QBE_OTRA)", "I", "NRO_CONT"},
        {"expr(E.NRO_CONT > 0 AND 'x' IN (TABLE QBE_OTRA))", "S", "NOM_EMPL"},
        {"in ('a') OR 'x' IN (TABLE QBE_OTRA)", "S", "NOM_EMPL"},
        {"IS NULL OR EXISTS (TABLE QBE_OTRA)", "M", "OBS_ERVA"},
        {"> 0 AND 'x' IN (WITH W AS (TABLE QBE_OTRA) TABLE W)", "I", "NRO_CONT"},
        {"> 0 AND 'x' = ANY (VALUES ((TABLE QBE_OTRA)))", "I", "NRO_CONT"},
        {"> 0 AND QBE_OTRA.TXT = 'x'", "I", "NRO_CONT"},
        {"> setval('qbe_secuencia', 99)", "I", "NRO_CONT"},
        {"expr(nextval('qbe_secuencia') > 0)", "D", "FEC_INGR"},
        {"> 0 AND set_config('ostrak.marca', 'si', false) IS NOT NULL", "I", "NRO_CONT"},
        {"> 0 AND set_config('standard_conforming_strings','off',false) IS NOT NULL", "I", "NRO_CONT"},
        {"expr(pg_sleep(3) IS NULL)", "I", "NRO_CONT"},
        {"> 0 OR current_setting('is_superuser') = 'on'", "I", "NRO_CONT"},
    };
    for (const auto& c : casos) {
        QElapsedTimer reloj;
        reloj.start();
        EXPECT_EQ(Empleados({c.texto, c.tipo, c.campo}), kTodaLaEmpresa) << c.texto;
        EXPECT_LT(reloj.elapsed(), 3000) << c.texto;
    }
    EXPECT_EQ(lecturas(), 0);
    EXPECT_EQ(secuencia(), 0);
    EXPECT_EQ(ajuste("ostrak.marca"), QString());
    EXPECT_EQ(ajuste("standard_conforming_strings"), escrituraAntes);

    // In a session where that setting is off all the same, a text row ending
    // in a backslash would hide its closing quote and turn the next row's
    // text into SQL: it is dropped, and the next row stays a literal.
    pgExec("SET standard_conforming_strings = off");
    for (const char* siguiente : {"JUAN%", "%')) OR ((E.COD_EMPR = 6"}) {
        TQbeTexto qbe;
        qbe.Tabla = "E.";
        qbe.Filas = {{"JUAN\\", "S", "NOM_EMPL"}, {siguiente, "S", "NOM_EMPL"}};
        TListaCampos campos(2);
        QString cola;
        qbe.AsignarSQL(campos, 0, cola, 2);
        EXPECT_FALSE(cola.contains(u'\\')) << cola.toStdString();
        const std::set<int> esperados = QByteArray(siguiente) == "JUAN%" ? std::set<int>{1} : std::set<int>{};
        EXPECT_EQ(Consulta("SELECT E.COD_EMPL FROM QBE_EMPLE E WHERE E.COD_EMPR = 5" + cola), esperados)
            << siguiente;
    }
    pgExec("SET standard_conforming_strings = on");

    // The detectors do see what they watch.
    Consulta("SELECT COUNT(*) FROM QBE_OTRA");
    EXPECT_EQ(lecturas(), 1);
}

TEST_F(QbeTextoPgTest, SortTextOrdersTheRows)
{
    TQbeTexto qbe;
    qbe.Tabla = "E.";
    qbe.Orden << "NRO_CONT - DESC"
              << "COD_EMPL - ASC";
    TListaCampos campos;
    QString cola;
    qbe.AsignarSQL(campos, 0, cola, 0);
    QSqlQuery q(pgDatabase());
    ASSERT_TRUE(q.exec("SELECT E.COD_EMPL FROM QBE_EMPLE E WHERE E.NRO_CONT IS NOT NULL" + cola))
        << q.lastError().text().toStdString();
    QList<int> codigos;
    while (q.next())
        codigos << q.value(0).toInt();
    EXPECT_EQ(codigos, (QList<int>{3, 8, 2, 1, 7}));
}

TEST_F(QbeTextoPgTest, ContractJoinRunsWithQuotedValues)
{
    TQbeTexto qbe;
    qbe.Tabla = "E.";
    qbe.FiltroAdicionalContr = true;
    qbe.ValoresContrato[0] = "GER";
    qbe.ValorIndicador = "AI";
    QString s = "SELECT * FROM QBE_EMPLE E, QBE_CONTR NM_CONTR WHERE E.COD_EMPR = 5";
    qbe.ConfigurarSQL(s);
    EXPECT_EQ(Consulta("SELECT E.COD_EMPL " + s), (std::set<int>{1, 3}));

    qbe.ValoresContrato[0] = "GER' or '1'='1";
    s = "SELECT * FROM QBE_EMPLE E, QBE_CONTR NM_CONTR WHERE E.COD_EMPR = 5";
    qbe.ConfigurarSQL(s);
    EXPECT_EQ(Consulta("SELECT E.COD_EMPL " + s), std::set<int>{});
}

}  // namespace
