// Query-by-example text run on PostgreSQL: the conditions the builder
// produces are valid SQL that select the intended rows, and screened or
// quoted input never reaches rows of another company.
#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>

#include <set>

#include "data/QbeTexto.h"
#include "platform/core/SysUtils.h"
#include "support/PgFixture.h"

namespace {

using ostrak::test::pgDatabase;
using ostrak::test::pgExec;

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
