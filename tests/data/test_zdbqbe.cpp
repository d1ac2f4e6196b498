// The query-by-example button against the local application server: the base
// command text is kept, the company filter and the joins rewrite it, and the
// dialog (driven as a user would) narrows the reopened client dataset.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>

#include "data/UGNDLG.h"
#include "data/USClientDataSet.h"
#include "data/ZDBQBE.h"
#include "platform/appserver/MConnect.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "support/PgFixture.h"
#include "support/QtPrinters.h"
#include "support/RegistroDeSesion.h"

using namespace ostrak::test;

namespace {

// Gives each test a button on a bare form, tied to a client dataset that reads through the local
// application server. The expected rows rest on BI_EMPLE, where company 1 has 1001 INES, 1002
// CARLOS and 1003 INGRID, and 2001 belongs to company 2.
class ZDBQbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const PgConnInfo& info = pgInfo();
        TAppServerSettings settings;
        settings.Server = info.host;
        settings.Port = info.port;
        settings.Database = info.database;
        settings.UserName = info.user;
        RegisterServerProviders();
        RegisterOstrakAppServer(settings);
        conn.SetServerName(OstrakAppServerProgID);
        conn.Open();
        cds.SetName("CdsEmple");
        cds.SetRemoteServer(&conn);
        cds.SetProviderName("DtsPTemporal");
        btn = new TZSDBQbe(&screen);
        btn->SetDataset(&cds);
    }

    // Inicializar comes last because it analyses the command text the dataset has at that moment;
    // that text becomes the base of later queries. A test that calls this again closes cds first.
    void base(const QString& sql)
    {
        cds.SetCommandText(sql);
        cds.Open();
        btn->Inicializar(false);
    }

    // Returns the values in the order the rows arrive and leaves the cursor at the end. Callers
    // sort the result when the statement promises no order.
    QStringList column(const QString& name)
    {
        QStringList out;
        cds.First();
        while (!cds.Eof()) {
            out << cds.FieldByName(name)->AsString();
            cds.Next();
        }
        return out;
    }

    // Clicks the button with the dialog driven by driver.
    void click(const std::function<void(TZQBE&)>& driver)
    {
        // The driver is registered before the click because the dialog runs inside Click. By the
        // time click returns, the dialog has closed and any query it started has run.
        TDialogService::Instance().ExpectModal(
            [driver](TForm* form) {
                auto* dlg = dynamic_cast<TZQBE*>(form);
                ASSERT_NE(dlg, nullptr);
                driver(*dlg);
            },
            QStringLiteral("TZQBE"));
        btn->Click();
    }

    // Finds the grid row of a field by the end of the name in column 3, so NOM_EMPL matches
    // E.NOM_EMPL whatever the alias is. Row 0 is skipped as the heading. The result is -1 when
    // nothing matches, which callers test before typing into column 1.
    static int row(TZQBE& d, const QString& campo)
    {
        for (int r = 1; r < 100; ++r)
            if (TZQBE::Cells(d.StringGrid1(), 3, r).endsWith(campo))
                return r;
        return -1;
    }

    // Members are destroyed in reverse order: screen goes before cds, and cds before conn. The
    // button is created on screen and points to cds, which in turn points to conn, so this order
    // must be kept.
    TDCOMConnection conn;
    SClientDataSet cds;
    TForm screen{nullptr};
    TZSDBQbe* btn = nullptr;
};

TEST_F(ZDBQbeTest, AnalysisOfTheCommandText)
{
    struct Case {
        const char* sql;
        const char* tabla;
        bool alias, join, emple, contr;
        QStringList items;
    };
    // The expected qualifier is the alias when the FROM part gives one and the table name
    // otherwise. An item written with AS counts under its new name, so "E.NOM_EMPL AS NOMBRE"
    // gives NOMBRE. The word DISTINCT is removed from an item, and an item that is nothing else
    // disappears.
    const Case cases[] = {
        {"SELECT * FROM BI_EMPLE E", "E", true, false, true, false, {}},
        {"SELECT * FROM BI_EMPLE", "BI_EMPLE", false, false, true, false, {}},
        {"SELECT * FROM BI_EMPLE\nWHERE COD_EMPR = 1", "BI_EMPLE", false, false, true, false, {}},
        // The FROM part ends at GROUP BY or ORDER BY as well.
        {"SELECT * FROM BI_EMPLE ORDER BY NOM_EMPL", "BI_EMPLE", false, false, true, false, {}},
        {"SELECT * FROM BI_EMPLE E ORDER BY E.NOM_EMPL DESC", "E", true, false, true, false, {}},
        {"SELECT E.COD_EMPL, E.NOM_EMPL AS NOMBRE, C.COD_CARG FROM BI_EMPLE E, NM_CONTR C WHERE E.COD_EMPL = "
         "C.COD_EMPL",
         "E",
         true,
         true,
         true,
         true,
         {"E.COD_EMPL", "NOMBRE", "C.COD_CARG"}},
        {"SELECT DISTINCT E.COD_EMPL, DISTINCT FROM BI_EMPLE E, NM_CONTR C",
         "E",
         true,
         true,
         true,
         true,
         {"E.COD_EMPL"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // A new button for each text, so no flag found in one case can survive into the next.
        TZSDBQbe b(&screen);
        b.SetDataset(&cds);
        // The text is analysed but never opened. That allows a case such as "DISTINCT E.COD_EMPL,
        // DISTINCT FROM", which the server would not run.
        cds.SetCommandText(QString::fromUtf8(c.sql));
        b.Inicializar(false);
        EXPECT_EQ(b.TablaEmpresa(), QString::fromUtf8(c.tabla));
        EXPECT_EQ(b.ExAlias(), c.alias);
        EXPECT_EQ(b.ExJoin(), c.join);
        EXPECT_EQ(b.BoBiEmple(), c.emple);
        EXPECT_EQ(b.BoNmContr(), c.contr);
        // The select items are compared only for texts that join tables; for the others the list
        // is left unchecked.
        if (c.join) {
            EXPECT_EQ(b.ItemsSelect(), c.items);
        }
        // The kept text may differ from the one given in carriage returns and outer blanks, so
        // both are removed before comparing.
        EXPECT_EQ(b.SQLOrig().remove(QLatin1Char(0x0d)).trimmed(), QString::fromUtf8(c.sql));
    }
}

// AgregarCondicion turns one filter value into a piece of SQL that starts with " AND ", or into an
// empty string when the value is blank or refused. A caller can therefore append the result
// without looking at it.
TEST_F(ZDBQbeTest, JoinConditions)
{
    struct Case {
        const char* col;
        QString valor;
        QString esperado;
    };
    // A text column compares with LIKE, both sides in upper case, and quotes are doubled: O'NEIL
    // becomes 'O''NEIL'. For COD_CCOS, "100" gets an equals sign, giving COD_CCOS=100, while ">
    // 100" brings its own operator and is written as typed. A date without an operator is quoted
    // whole, so quotes and words inside it stay part of the literal.
    const Case cases[] = {
        {"COD_CARG", "GER", " AND (UPPER(NM_CONTR.COD_CARG) LIKE UPPER('GER'))"},
        {"NOM_EMPL", "O'NEIL", " AND (UPPER(NM_CONTR.NOM_EMPL) LIKE UPPER('O''NEIL'))"},
        {"COD_CCOS", "100", " AND (NM_CONTR.COD_CCOS=100)"},
        {"COD_CCOS", "> 100", " AND (NM_CONTR.COD_CCOS > 100)"},
        {"FEC_INGR", "01/01/2020", " AND (NM_CONTR.FEC_INGR='01/01/2020')"},
        {"FEC_INGR", "01/01/2020' OR '1'='1", " AND (NM_CONTR.FEC_INGR='01/01/2020'' OR ''1''=''1')"},
        {"COD_CCOS", "", ""},
        // Refused as a typed condition would be.
        {"COD_CCOS", "> 1; DROP TABLE BI_EMPLE", ""},
        {"COD_CCOS", "1) OR (1=1", ""},
        {"COD_AREA", "= 1 OR 1=1) --", ""},
        // Refused for its SQL words alone: a quoted column would take it as
        // a literal, a column written as is as a sub-query.
        {"COD_CARG", "IN (SELECT COD_CARG FROM NM_CONTR)", ""},
        {"NOM_EMPL", "%' OR COD_EMPL IN (SELECT COD_EMPL FROM BI_EMPLE) OR '", ""},
        {"COD_CCOS", "IN (SELECT COD_CCOS FROM NM_CONTR)", ""},
        {"FEC_INGR", "IN (SELECT FEC_INGR FROM NM_CONTR)", ""},
        // What goes in as written reads no table and calls no function
        // outside the grammar.
        {"COD_CCOS", "> 0 AND 'x' IN (TABLE GN_EMPRE)", ""},
        {"COD_CCOS", "IN (VALUES (100))", ""},
        {"COD_CCOS", "> setval('s', 1)", ""},
        {"RMT_NIVE", "= set_config('a.b', 'c', false)", ""},
        {"COD_CCOS", "= NM_CONTR.COD_CENP", ""},
        {"COD_CCOS", "= ABS(-100)", " AND (NM_CONTR.COD_CCOS = ABS(-100))"},
        {"COD_CCOS", "BETWEEN 1 AND NM_CONTR.COD_CCOS",
         " AND (NM_CONTR.COD_CCOS BETWEEN 1 AND NM_CONTR.COD_CCOS)"},
        // A backslash never reaches a quoted text.
        {"COD_CARG", "GER\\", ""},
        {"FEC_INGR", "01/01/2020\\", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.valor.toStdString());
        // The trace carries only the typed value, so two columns given the same value are told
        // apart by the expected text alone.
        EXPECT_EQ(TZSDBQbe::AgregarCondicion(QStringLiteral("NM_CONTR"), QString::fromUtf8(c.col), c.valor),
                  c.esperado);
    }
}

TEST_F(ZDBQbeTest, CompanyFilterAndEmptyingQueries)
{
    base(QStringLiteral("SELECT * FROM BI_EMPLE E"));
    btn->FCodEmpr = QStringLiteral("1");
    btn->Kquery(QString());
    EXPECT_EQ(cds.CommandText().trimmed(), QStringLiteral("SELECT * FROM BI_EMPLE E WHERE E.COD_EMPR = 1"));
    EXPECT_EQ(cds.RecordCount(), 3);
    // With a company set, the WHERE is already open when the text is joined, so the text starts
    // with AND. The condition 1=0 is how a screen is emptied without closing its dataset.
    btn->Kquery(QStringLiteral(" AND 1=0"));
    EXPECT_EQ(cds.CommandText().trimmed(),
              QStringLiteral("SELECT * FROM BI_EMPLE E WHERE E.COD_EMPR = 1 AND 1=0"));
    EXPECT_EQ(cds.RecordCount(), 0);
    // The base text is kept: no query accumulates.
    btn->FCodEmpr = QStringLiteral("0");
    btn->Kquery(QStringLiteral(" WHERE 1=0"));
    EXPECT_EQ(cds.CommandText().trimmed(), QStringLiteral("SELECT * FROM BI_EMPLE E WHERE 1=0"));
    // The company goes into the statement as a bare number, so a value that is not one raises an
    // error instead of being placed there.
    btn->FCodEmpr = QStringLiteral("1 OR 1=1");
    EXPECT_THROW(btn->Kquery(QString()), Exception);
}

TEST_F(ZDBQbeTest, DatabaseErrorNamesTheStatement)
{
    base(QStringLiteral("SELECT * FROM BI_EMPLE E"));
    try {
        // The column does not exist, so the failure comes from the server once the full statement
        // has been put together.
        btn->Kquery(QStringLiteral(" WHERE NO_EXISTE = 1"));
        FAIL() << "no error";
    } catch (const Exception& e) {
        // Only the end of the message is compared, because what stands before it is the server's
        // own wording. The label and the statement come after carriage returns, and MensajeError
        // keeps the same full text for later reading.
        EXPECT_TRUE(e.Message().trimmed().endsWith(
            QStringLiteral("\rCriterio de Busqueda :\rSELECT * FROM BI_EMPLE E WHERE NO_EXISTE = 1")))
            << e.Message().toStdString();
        EXPECT_EQ(btn->MensajeError(), e.Message());
    }
}

TEST_F(ZDBQbeTest, PlainQueryThroughTheDialogCarriesConditionsOver)
{
    base(QStringLiteral("SELECT * FROM BI_EMPLE E"));
    btn->FCodEmpr = QStringLiteral("1");
    click([](TZQBE& d) {
        const int r = row(d, QStringLiteral("NOM_EMPL"));
        ASSERT_GT(r, 0);
        // Column 1 takes the condition. "IN%" fits INES and INGRID but not CARLOS, so two of the
        // company's three employees remain.
        TZQBE::SetCells(d.StringGrid1(), 1, r, QStringLiteral("IN%"));
        d.BtnAceptar()->click();
    });
    EXPECT_TRUE(
        cds.CommandText().startsWith(QStringLiteral("SELECT * FROM BI_EMPLE E WHERE E.COD_EMPR = 1 and ")))
        << cds.CommandText().toStdString();
    QStringList nombres = column(QStringLiteral("NOM_EMPL"));
    nombres.sort();
    EXPECT_EQ(nombres, (QStringList{"INES", "INGRID"}));
    // The global pointer to the dialog must be null again once the dialog has closed.
    EXPECT_EQ(ZQBE, nullptr);

    // The condition is offered again on the next click, and gone after Inicializar.
    click([](TZQBE& d) {
        EXPECT_EQ(TZQBE::Cells(d.StringGrid1(), 1, row(d, QStringLiteral("NOM_EMPL"))),
                  QStringLiteral("IN%"));
        d.SpdBttnCancelarClick(nullptr);
    });
    btn->Inicializar(false);
    for (const TArCampos& c : btn->Campos())
        EXPECT_TRUE(c.lStValoCampo.isEmpty());
}

// The where flag the dialog gets decides how its text joins the statement:
// " where " opens the clause when neither a company filter nor the base text
// has one, " and " follows either of them.
TEST_F(ZDBQbeTest, DialogTextJoinsTheCompanyFilterOrOpensTheWhere)
{
    // The tag tells the button whether the base text has a WHERE of its own: the cases use 1 when
    // it has and 0 when it has not. It must agree with the text, because it decides between
    // opening the clause and adding to it.
    struct Case {
        const char* base;
        int tag;
        const char* empresa;
        const char* prefijo;
        QStringList esperados;
    };
    // An empty company, "0" and " 0 " all count as none, so the dialog's text opens with where.
    // With company 2 and a base that has a WHERE, the order is the base's condition, then AND
    // E.COD_EMPR = 2, then the dialog's and.
    const Case cases[] = {
        {"SELECT * FROM BI_EMPLE E", 0, "", "SELECT * FROM BI_EMPLE E where ", {"1001", "1002", "2001"}},
        {"SELECT * FROM BI_EMPLE E", 0, "0", "SELECT * FROM BI_EMPLE E where ", {"1001", "1002", "2001"}},
        {"SELECT * FROM BI_EMPLE E", 0, " 0 ", "SELECT * FROM BI_EMPLE E where ", {"1001", "1002", "2001"}},
        {"SELECT * FROM BI_EMPLE E",
         0,
         "1",
         "SELECT * FROM BI_EMPLE E WHERE E.COD_EMPR = 1 and ",
         {"1001", "1002"}},
        {"SELECT * FROM BI_EMPLE", 0, "2", "SELECT * FROM BI_EMPLE WHERE COD_EMPR = 2 and ", {"2001"}},
        {"SELECT * FROM BI_EMPLE E WHERE E.COD_EMPL < 2000",
         1,
         "",
         "SELECT * FROM BI_EMPLE E WHERE E.COD_EMPL < 2000 and ",
         {"1001", "1002"}},
        {"SELECT * FROM BI_EMPLE E WHERE E.COD_EMPL < 3000",
         1,
         "2",
         "SELECT * FROM BI_EMPLE E WHERE E.COD_EMPL < 3000 AND E.COD_EMPR = 2 and ",
         {"2001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 / tag %2 / company '%3'")
                         .arg(QString::fromUtf8(c.base))
                         .arg(c.tag)
                         .arg(QString::fromUtf8(c.empresa))
                         .toStdString());
        // The dataset is closed before its text changes, and the tag is set before base runs the
        // analysis again.
        cds.Close();
        btn->SetTag(c.tag);
        base(QString::fromUtf8(c.base));
        btn->FCodEmpr = QString::fromUtf8(c.empresa);
        click([](TZQBE& d) {
            const int r = row(d, QStringLiteral("NOM_EMPL"));
            ASSERT_GT(r, 0);
            // "%S" fits INES, CARLOS and employee 2001 but not INGRID. Without a company three
            // rows remain, with company 1 only 1001 and 1002, and with company 2 only 2001.
            TZQBE::SetCells(d.StringGrid1(), 1, r, QStringLiteral("%S"));
            d.BtnAceptar()->click();
        });
        // The prefix covers everything up to the word that joins the dialog's text; what follows
        // is left to the row check.
        EXPECT_TRUE(cds.CommandText().startsWith(QString::fromUtf8(c.prefijo)))
            << cds.CommandText().toStdString();
        QStringList got = column(QStringLiteral("COD_EMPL"));
        got.sort();
        EXPECT_EQ(got, c.esperados) << cds.CommandText().toStdString();
    }
}

// Which fields the dialog is offered, under which name and type letter:
// raw large objects, hidden, excluded and attachment-key fields stay out;
// CAS_CONT only when the dataset shows it.
TEST_F(ZDBQbeTest, OfferedFieldsAndTheirTypeLetters)
{
    pgExec("DROP TABLE IF EXISTS T_QBE_CAMPOS");
    // One column for each kind of field the offer must decide on. FOT_EMPL is out for its type,
    // ADJ_GUID and COD_EMPR for what they are, OCU_LTAR because it is hidden, and EXC_LUIR because
    // the screen excludes it.
    pgExec(
        "CREATE TABLE T_QBE_CAMPOS (COD_EMPR smallint, COD_EMPL integer, NOM_EMPL varchar(30), OBS_EMPL "
        "text, "
        "FOT_EMPL bytea, FEC_INGR date, FEC_HORA timestamp, SAL_BASI numeric(12,2), IND_ACTI boolean, "
        "ADJ_GUID varchar(36), CAS_CONT varchar(10), OCU_LTAR varchar(5), EXC_LUIR varchar(5))");
    struct Case {
        bool casVisible;
        QStringList esperados;  // name:letter
    };
    // The letters group the types: integer, numeric and boolean are I, varchar is S, text is M,
    // and both date and timestamp are D. The qualifier T comes from the base text's alias.
    const Case cases[] = {
        {true,
         {"T.COD_EMPL:I", "T.NOM_EMPL:S", "T.OBS_EMPL:M", "T.FEC_INGR:D", "T.FEC_HORA:D", "T.SAL_BASI:I",
          "T.IND_ACTI:I", "T.CAS_CONT:S"}},
        {false,
         {"T.COD_EMPL:I", "T.NOM_EMPL:S", "T.OBS_EMPL:M", "T.FEC_INGR:D", "T.FEC_HORA:D", "T.SAL_BASI:I",
          "T.IND_ACTI:I"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.casVisible ? "CAS_CONT shown" : "CAS_CONT hidden");
        cds.Close();
        base(QStringLiteral("SELECT * FROM T_QBE_CAMPOS T"));
        // Visibility belongs to the field objects, so it can be set only after base has opened the
        // dataset, and again after each reopening.
        cds.FieldByName(QStringLiteral("OCU_LTAR"))->SetVisible(false);
        cds.FieldByName(QStringLiteral("CAS_CONT"))->SetVisible(c.casVisible);
        // SetCampos receives the names to leave out, not those to offer. Blanks around a name and
        // its case do not matter: " exc_luir " removes EXC_LUIR.
        btn->SetCampos(QStringList{QStringLiteral(" exc_luir ")});
        // The offered list is built by this call, so a change in visibility or exclusions has no
        // effect until it runs.
        btn->ActualizarCampos();
        QStringList got;
        for (const TArCampos& e : btn->Campos())
            got << e.lStNombCampo + QLatin1Char(':') + e.lStTipoCampo;
        EXPECT_EQ(got, c.esperados);
        EXPECT_EQ(btn->CantCampos(), c.esperados.size());
        // A hidden CAS_CONT shows up among the excluded names, although the test itself never put
        // it there.
        EXPECT_EQ(btn->ExcluirCampos().contains(QStringLiteral("CAS_CONT")), !c.casVisible);
    }
}

TEST_F(ZDBQbeTest, AuditFieldsOnlyWhenAsked)
{
    base(QStringLiteral("SELECT * FROM BI_EMPLE E"));
    // Each call builds the field list again, so a check sees the state left by the last
    // Inicializar.
    auto nombres = [this] {
        btn->ActualizarCampos();
        QStringList out;
        for (const TArCampos& c : btn->Campos())
            out << c.lStNombCampo;
        return out;
    };
    EXPECT_FALSE(nombres().contains(QStringLiteral("E.ACT_USUA")));
    EXPECT_FALSE(nombres().contains(QStringLiteral("E.COD_EMPR")));
    EXPECT_TRUE(nombres().contains(QStringLiteral("E.NOM_EMPL")));
    // The argument true lets the audit fields into the offer. It takes effect through a new
    // analysis, not through a switch on the existing list.
    btn->Inicializar(true);
    EXPECT_TRUE(nombres().contains(QStringLiteral("E.ACT_USUA")));
}

TEST_F(ZDBQbeTest, ContractJoinWithCompanyIsTheDocumentedStatement)
{
    base(QStringLiteral("SELECT * FROM BI_EMPLE E"));
    btn->FCodEmpr = QStringLiteral("1");
    btn->ActualizarCampos();
    btn->FBoFiltroAdicionalContr = true;
    // Position 0 holds the filter on COD_CARG, which the dialog shows in row 1 of its contract
    // grid: grid rows count from 1, this array from 0.
    btn->FContrato[0] = QStringLiteral("GER");
    btn->KqueryJoin(QString());
    // The contracts are read in an inner select that yields employee codes, and the outer select
    // takes employees by IN. An employee with several matching contracts therefore still comes out
    // once. The company filter stands in both selects.
    EXPECT_EQ(cds.CommandText().trimmed(),
              QStringLiteral(
                  "SELECT E.*  FROM BI_EMPLE E  WHERE E.COD_EMPR =1  AND E.COD_EMPL IN ( SELECT DISTINCT "
                  "E.COD_EMPL FROM BI_EMPLE E, NM_CONTR  WHERE E.COD_EMPR =1  AND  E.COD_EMPR = "
                  "NM_CONTR.COD_EMPR AND E.COD_EMPL = NM_CONTR.COD_EMPL AND (UPPER(NM_CONTR.COD_CARG) LIKE "
                  "UPPER('GER')))"));
    // In company 1 only INES has a contract with GER, so one row is left.
    EXPECT_EQ(column(QStringLiteral("NOM_EMPL")), QStringList{"INES"});
    EXPECT_EQ(btn->Driver(), QStringLiteral("MSSQL"));
}

TEST_F(ZDBQbeTest, JoinFormsAreValidWithoutCompanyAndWithABaseWhere)
{
    struct Case {
        const char* base;
        int tag;
        const char* empresa;
        QString indicador;
        QString texto;
        QStringList esperados;
        bool refrescar = false;
    };
    // Without a company and without a WHERE in the base, the text has to open the clause itself,
    // as in the first case. The third joins three sources: above 1001 from the base, company 1,
    // and below 1003 from the dialog, which leaves 1002 alone.
    const Case cases[] = {
        {"SELECT * FROM BI_EMPLE E", 0, "", "A", " where (E.COD_EMPR = 1)", {"1001", "1002", "1003"}},
        {"SELECT * FROM BI_EMPLE E WHERE E.COD_EMPR = 1 ORDER BY COD_EMPL",
         1,
         "",
         "A",
         "",
         {"1001", "1002", "1003"}},
        {"SELECT * FROM BI_EMPLE E WHERE E.COD_EMPL > 1001",
         1,
         "1",
         "A",
         " and (E.COD_EMPL < 1003)",
         {"1002"}},
        {"SELECT * FROM BI_EMPLE", 0, "2", "A", "", {"2001"}},
        // Re-analysed before the query: the qualifier comes from the base text.
        {"SELECT * FROM BI_EMPLE E", 0, "1", "A", "", {"1001", "1002", "1003"}, true},
        {"SELECT * FROM BI_EMPLE E", 0, "", "A", " where (E.COD_EMPL > 2000)", {"2001", "3001"}, true},
        {"SELECT * FROM BI_EMPLE E WHERE E.COD_EMPL < 3000", 1, "2", "A", "", {"2001"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        TZSDBQbe b(&screen);
        b.SetDataset(&cds);
        b.SetTag(c.tag);
        // With Refrescar set, the query analyses the base again before it is built. It must then
        // still find the base's qualifier and not pick one up from a statement already rewritten.
        b.Refrescar = c.refrescar;
        cds.Close();
        cds.SetCommandText(QString::fromUtf8(c.base));
        cds.Open();
        b.Inicializar(false);
        b.ActualizarCampos();
        b.FCodEmpr = QString::fromUtf8(c.empresa);
        b.FStValorIndicador = c.indicador;
        // An assertion that ends the test, since after a failed query there would be no rows to
        // read.
        ASSERT_NO_THROW(b.KqueryJoin(c.texto)) << cds.CommandText().toStdString();
        QStringList got = column(QStringLiteral("COD_EMPL"));
        got.sort();
        EXPECT_EQ(got, c.esperados) << cds.CommandText().toStdString();
    }
}

// An ORDER BY of the base text stays last: the company filter, the join and
// the dialog's conditions go before it. The IN form of the join reads the
// first table alone, so an order by another table is left out there.
TEST_F(ZDBQbeTest, OrderOfTheBaseTextGoesLast)
{
    // Only the end of the command is compared: the place of the ORDER BY is the point, and the
    // other tests cover what stands before it.
    struct Case {
        const char* base;
        bool join;
        int tag;
        const char* empresa;
        QString texto;
        QString finDelComando;
        QStringList nombres;  // in the order the rows come
    };
    // In the first case the text lands between the company filter and the order, and INGRID comes
    // before INES because the order is descending. In the second the line break ahead of ORDER BY
    // becomes a blank. An order by column number, as in the last case, is carried over unchanged.
    const Case cases[] = {
        {"SELECT * FROM BI_EMPLE E ORDER BY E.NOM_EMPL DESC",
         false,
         0,
         "1",
         " and (E.NOM_EMPL LIKE 'IN%')",
         "WHERE E.COD_EMPR = 1 and (E.NOM_EMPL LIKE 'IN%') ORDER BY E.NOM_EMPL DESC",
         {"INGRID", "INES"}},
        {"SELECT * FROM BI_EMPLE E\nORDER BY E.NOM_EMPL DESC",
         false,
         0,
         "0",
         " where (E.COD_EMPL < 1003)",
         "where (E.COD_EMPL < 1003) ORDER BY E.NOM_EMPL DESC",
         {"INES", "CARLOS"}},
        {"SELECT * FROM BI_EMPLE ORDER BY NOM_EMPL",
         false,
         0,
         "1",
         "",
         "COD_EMPR = 1 ORDER BY NOM_EMPL",
         {"CARLOS", "INES", "INGRID"}},
        {"SELECT * FROM BI_EMPLE E ORDER BY E.NOM_EMPL DESC",
         true,
         0,
         "1",
         "",
         ") ORDER BY E.NOM_EMPL DESC",
         {"INGRID", "INES", "CARLOS"}},
        {"SELECT * FROM BI_EMPLE E WHERE E.COD_EMPL < 2000 ORDER BY 3",
         true,
         1,
         "",
         " and (E.COD_EMPL > 1001)",
         " and (E.COD_EMPL > 1001) ORDER BY 3",
         {"CARLOS", "INGRID"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        TZSDBQbe b(&screen);
        b.SetDataset(&cds);
        b.SetTag(c.tag);
        cds.Close();
        cds.SetCommandText(QString::fromUtf8(c.base));
        cds.Open();
        b.Inicializar(false);
        b.ActualizarCampos();
        b.FCodEmpr = QString::fromUtf8(c.empresa);
        if (c.join) {
            b.FStValorIndicador = QStringLiteral("A");
            ASSERT_NO_THROW(b.KqueryJoin(c.texto)) << cds.CommandText().toStdString();
        } else {
            ASSERT_NO_THROW(b.Kquery(c.texto)) << cds.CommandText().toStdString();
        }
        EXPECT_TRUE(cds.CommandText().trimmed().endsWith(c.finDelComando)) << cds.CommandText().toStdString();
        // The names are not sorted here, because their order is what proves that the ORDER BY
        // still works.
        EXPECT_EQ(column(QStringLiteral("NOM_EMPL")), c.nombres) << cds.CommandText().toStdString();
    }
}

TEST_F(ZDBQbeTest, JoinLeavesOutAnOrderByAnotherTable)
{
    // The contracts also come under an alias: the join's conditions use it.
    const char* const bases[] = {
        "SELECT E.* FROM BI_EMPLE E, NM_CONTR WHERE E.COD_EMPL = NM_CONTR.COD_EMPL ORDER BY "
        "NM_CONTR.FEC_INGR DESC",
        "SELECT E.* FROM BI_EMPLE E, NM_CONTR WHERE E.COD_EMPL = NM_CONTR.COD_EMPL ORDER BY FEC_INGR",
        "SELECT E.* FROM BI_EMPLE E, NM_CONTR C WHERE E.COD_EMPL = C.COD_EMPL ORDER BY C.FEC_INGR DESC",
        "SELECT E.* FROM BI_EMPLE E, NM_CONTR AS C WHERE E.COD_EMPL = C.COD_EMPL ORDER BY E.NOM_EMPL, "
        "C.FEC_INGR",
    };
    // All four texts join the contracts themselves and order by FEC_INGR, once with no qualifier
    // at all. In the last one E.NOM_EMPL would be readable, but a single key from the other table
    // is enough to drop the whole clause.
    for (const char* base : bases) {
        SCOPED_TRACE(base);
        TZSDBQbe b(&screen);
        b.SetDataset(&cds);
        // Each text links its two tables in a WHERE, so the tag has to be 1.
        b.SetTag(1);
        cds.Close();
        cds.SetCommandText(QString::fromLatin1(base));
        cds.Open();
        b.Inicializar(false);
        b.ActualizarCampos();
        b.FCodEmpr = QStringLiteral("1");
        b.FStValorIndicador = QStringLiteral("A");
        b.FBoFiltroAdicionalContr = true;
        b.FContrato[0] = QStringLiteral("GER");
        ASSERT_NO_THROW(b.KqueryJoin(QString())) << cds.CommandText().toStdString();
        // The words must be missing from the whole statement, so the order has not slipped into
        // the inner select either.
        EXPECT_FALSE(cds.CommandText().contains(QStringLiteral("ORDER BY")))
            << cds.CommandText().toStdString();
        EXPECT_EQ(column(QStringLiteral("COD_EMPL")), QStringList{"1001"}) << cds.CommandText().toStdString();
    }
}

// A base text whose only ORDER BY sits inside parentheses (a window, a
// sub-select) keeps it there: the company filter, the join and the dialog's
// conditions go after the statement's own FROM or WHERE, and nothing is
// moved to the end. Checked on the statement PostgreSQL last ran for the
// application server's session and on the rows it returned.
TEST_F(ZDBQbeTest, OrderByInsideParenthesesStaysInside)
{
    // Records the statements of the session that serves cds. Marcar sets the starting point just
    // before a query, and Sentencias then returns what arrived after it.
    RegistroDeSesion registro(cds);
    // PostgreSQL numbers a window after applying the WHERE, so RN shows where the conditions ended
    // up. With company 1 and "IN%", INGRID gets 1 and INES 2, going down by name; with codes above
    // 1001, INGRID gets 1 and CARLOS 2.
    const QString ventana = QStringLiteral(
        "SELECT E.COD_EMPR, E.COD_EMPL, E.NOM_EMPL, ROW_NUMBER() OVER (ORDER BY E.NOM_EMPL DESC) AS RN "
        "FROM BI_EMPLE E");
    struct Case {
        QString base;
        bool join;
        int tag;
        const char* empresa;
        QString texto;
        QString sentencia;  // exact; empty to check only that it runs
        QStringList filas;  // COD_EMPL, or COD_EMPL:RN when the rows carry RN; sorted
    };
    // A WHERE inside a sub-select does not count for the tag, while an outer WHERE that contains a
    // sub-select does. The cases with an empty expected statement are judged by their rows and by
    // the check on parentheses.
    const Case cases[] = {
        {ventana,
         false,
         0,
         "1",
         " and (E.NOM_EMPL LIKE 'IN%')",
         ventana + " WHERE E.COD_EMPR = 1 and (E.NOM_EMPL LIKE 'IN%')",
         {"1001:2", "1003:1"}},
        // A text with its own ORDER BY after the window's keeps it last.
        {ventana + " ORDER BY E.COD_EMPL",
         false,
         0,
         "1",
         " and (E.COD_EMPL > 1001)",
         ventana + " WHERE E.COD_EMPR = 1 and (E.COD_EMPL > 1001) ORDER BY E.COD_EMPL",
         {"1002:2", "1003:1"}},
        // A parenthesis in a literal after the window changes nothing.
        {"SELECT E.COD_EMPR, E.COD_EMPL, ROW_NUMBER() OVER (ORDER BY E.NOM_EMPL) AS RN FROM BI_EMPLE E WHERE "
         "E.NOM_EMPL <> '('",
         false,
         1,
         "1",
         " and (E.COD_EMPL < 1003)",
         "SELECT E.COD_EMPR, E.COD_EMPL, ROW_NUMBER() OVER (ORDER BY E.NOM_EMPL) AS RN FROM BI_EMPLE E WHERE "
         "E.NOM_EMPL <> '(' AND E.COD_EMPR = 1 and (E.COD_EMPL < 1003)",
         {"1001:2", "1002:1"}},
        // The sub-select of the FROM part holds the ORDER BY; the alias after
        // it qualifies the company filter.
        {"SELECT * FROM (SELECT * FROM BI_EMPLE ORDER BY NOM_EMPL DESC LIMIT 4) E",
         false,
         0,
         "1",
         " and (E.COD_EMPL > 1001)",
         "SELECT * FROM (SELECT * FROM BI_EMPLE ORDER BY NOM_EMPL DESC LIMIT 4) E WHERE E.COD_EMPR = 1 and "
         "(E.COD_EMPL > 1001)",
         {"1002", "1003"}},
        // The sub-select of the WHERE part holds it.
        {"SELECT * FROM BI_EMPLE E WHERE E.COD_EMPL IN (SELECT C.COD_EMPL FROM NM_CONTR C ORDER BY "
         "C.FEC_INGR "
         "LIMIT 3)",
         false,
         1,
         "",
         " and (E.NOM_EMPL LIKE 'I%')",
         "SELECT * FROM BI_EMPLE E WHERE E.COD_EMPL IN (SELECT C.COD_EMPL FROM NM_CONTR C ORDER BY "
         "C.FEC_INGR "
         "LIMIT 3) and (E.NOM_EMPL LIKE 'I%')",
         {"1001"}},
        // The join keeps the base text's whole WHERE, sub-select and all.
        {"SELECT * FROM BI_EMPLE E WHERE E.COD_EMPL IN (SELECT C.COD_EMPL FROM NM_CONTR C ORDER BY "
         "C.FEC_INGR "
         "LIMIT 3)",
         true,
         1,
         "1",
         "",
         QString(),
         {"1001", "1002"}},
        {ventana, true, 0, "1", " and (E.COD_EMPL <> 1002)", QString(), {"1001", "1003"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base.toStdString());
        TZSDBQbe b(&screen);
        b.SetDataset(&cds);
        b.SetTag(c.tag);
        cds.Close();
        cds.SetCommandText(c.base);
        cds.Open();
        b.Inicializar(false);
        b.ActualizarCampos();
        b.FCodEmpr = QString::fromUtf8(c.empresa);
        // Placed after the opening and the analysis, so the statements of the preparation are not
        // taken for those of the query.
        registro.Marcar();
        if (c.join) {
            b.FStValorIndicador = QStringLiteral("A");
            ASSERT_NO_THROW(b.KqueryJoin(c.texto)) << cds.CommandText().toStdString();
        } else {
            ASSERT_NO_THROW(b.Kquery(c.texto)) << cds.CommandText().toStdString();
        }
        const QStringList recibidas = registro.Sentencias();
        // The text left in the dataset must be one the server received, so the comparisons below
        // speak of what really ran.
        EXPECT_TRUE(recibidas.contains(cds.CommandText().trimmed())) << recibidas.join(u'\n').toStdString();
        const QString recibida = cds.CommandText().trimmed();
        if (!c.sentencia.isEmpty()) {
            EXPECT_EQ(recibida, c.sentencia);
        }
        // A WHERE or AND right after an opening parenthesis would mean that a condition had been
        // put at the start of a sub-select or a window.
        EXPECT_FALSE(recibida.contains(QRegularExpression(QStringLiteral("\\(\\s*(WHERE|AND)\\b"),
                                                          QRegularExpression::CaseInsensitiveOption)))
            << recibida.toStdString();
        QStringList filas;
        // The contract join selects E.* and so loses the computed RN. The rows then show the
        // employee code alone, such as "1001" instead of "1001:2".
        const bool conRn = cds.FindField(QStringLiteral("RN")) != nullptr;
        for (cds.First(); !cds.Eof(); cds.Next())
            filas << cds.FieldByName(QStringLiteral("COD_EMPL"))->AsString() +
                         (conRn ? QLatin1Char(':') + cds.FieldByName(QStringLiteral("RN"))->AsString()
                                : QString());
        filas.sort();
        EXPECT_EQ(filas, c.filas) << recibida.toStdString();
    }
}

// Base texts whose select list, FROM part or WHERE part hold sub-queries with
// their own FROM, WHERE, GROUP BY and ORDER BY: the button still searches the
// screen's own table. Its qualifier, the company filter and the dialog's
// conditions belong to the outer statement, a comma inside parentheses
// neither makes a join nor splits a select item, and a table read only
// inside a sub-query is not one the statement joins. Checked on the
// statement PostgreSQL ran for the session and on the rows it returned.
TEST_F(ZDBQbeTest, SubQueriesKeepTheirOwnClauses)
{
    // Must be made before the loop, since each case marks and reads this same record.
    RegistroDeSesion registro(cds);
    // Sub-queries as people write them: right after the parenthesis, after
    // blanks, and a call whose own FROM is no sub-query at all.
    const QString lista = QStringLiteral(
        "SELECT E.COD_EMPR, E.COD_EMPL, E.NOM_EMPL, (SELECT COUNT(*) FROM NM_CONTR C WHERE C.COD_EMPR = "
        "E.COD_EMPR AND C.COD_EMPL = E.COD_EMPL GROUP BY C.COD_EMPL) AS CONTRATOS, (\t SELECT C.COD_CARG "
        "FROM "
        "NM_CONTR C WHERE C.COD_EMPR = E.COD_EMPR AND C.COD_EMPL = E.COD_EMPL ORDER BY C.NRO_CONT DESC LIMIT "
        "1) "
        "AS CARGO, EXTRACT(YEAR FROM E.FEC_NACI) AS ANIO");
    // "SELECT * FROM " is 14 characters long, so mid(14) in the expected statements gives the FROM
    // part alone: the whole sub-query and its alias X. A change to this opening needs a new number
    // there.
    const QString enFrom = QStringLiteral(
        "SELECT * FROM (SELECT C.COD_EMPR, C.COD_EMPL, COUNT(*) AS CONTRATOS FROM NM_CONTR C WHERE "
        "C.IND_ACTI = 'A' GROUP BY C.COD_EMPR, C.COD_EMPL ORDER BY C.COD_EMPL) X");
    // Everything before the condition, "SELECT * FROM BI_EMPLE E WHERE ", is 31 characters long,
    // and mid(31) takes the condition that the join must repeat in its inner select.
    const QString enWhere = QStringLiteral(
        "SELECT * FROM BI_EMPLE E WHERE E.COD_EMPL IN (SELECT C.COD_EMPL FROM NM_CONTR C WHERE C.COD_CARG <> "
        "'AUX' GROUP BY C.COD_EMPL ORDER BY C.COD_EMPL)");
    // Commas appear inside the COALESCE call and even inside its literal, yet the list has four
    // items. The comma between BI_EMPLE and NM_CONTR stands outside parentheses and does make a
    // join.
    const QString conComa = QStringLiteral(
        "SELECT E.COD_EMPL, E.NOM_EMPL, (SELECT COALESCE(MAX(K.COD_CARG), ', -') FROM NM_CONTR K WHERE "
        "K.COD_EMPR = E.COD_EMPR AND K.COD_EMPL = E.COD_EMPL) AS CARGO, C.FEC_INGR FROM BI_EMPLE E, NM_CONTR "
        "C "
        "WHERE E.COD_EMPR = C.COD_EMPR AND E.COD_EMPL = C.COD_EMPL");
    // The outer comma makes this a join, with a sub-query as the second source. The contracts are
    // read only inside that sub-query, so BoNmContr must stay false.
    const QString tablaYConsulta = QStringLiteral(
        "SELECT E.COD_EMPL, E.NOM_EMPL, X.CONTRATOS FROM BI_EMPLE E, (SELECT C.COD_EMPR, C.COD_EMPL, "
        "COUNT(*) "
        "AS CONTRATOS FROM NM_CONTR C GROUP BY C.COD_EMPR, C.COD_EMPL) X WHERE X.COD_EMPR = E.COD_EMPR AND "
        "X.COD_EMPL = E.COD_EMPL");
    struct Case {
        const char* name;
        QString base;
        bool join;
        int tag;
        QString texto;
        QString tabla;         // the qualifier read from the base text
        QStringList items;     // select items of a base that joins; empty when it does not
        QString sentencia;     // exact
        QStringList columnas;  // shown per row, joined with ':'
        QStringList filas;
        bool ordenadas = false;  // the base orders the rows; else they are sorted here
    };
    // The tag follows the outer statement: the first case has a WHERE in each of two sub-queries
    // and still uses 0. In the contract joins the select list shrinks to E.* or X.*, so computed
    // columns such as CARGO are gone and only COD_EMPL is compared.
    const Case cases[] = {
        {"select list",
         lista + " FROM BI_EMPLE E",
         false,
         0,
         " and (E.NOM_EMPL LIKE 'IN%')",
         "E",
         {},
         lista + " FROM BI_EMPLE E WHERE E.COD_EMPR = 1 and (E.NOM_EMPL LIKE 'IN%')",
         {"COD_EMPL", "CONTRATOS", "CARGO"},
         {"1001:1:GER", "1003:1:AUX"}},
        {"select list, base WHERE and ORDER BY",
         lista + " FROM BI_EMPLE E WHERE E.COD_EMPL < 2000 ORDER BY E.NOM_EMPL DESC",
         false,
         1,
         " and (E.COD_EMPL > 1001)",
         "E",
         {},
         lista +
             " FROM BI_EMPLE E WHERE E.COD_EMPL < 2000 AND E.COD_EMPR = 1 and (E.COD_EMPL > 1001) ORDER BY "
             "E.NOM_EMPL DESC",
         {"COD_EMPL", "CARGO"},
         {"1003:AUX", "1002:ANA"},
         true},
        {"select list, contract join",
         lista + " FROM BI_EMPLE E",
         true,
         0,
         "",
         "E",
         {},
         "SELECT E.*  FROM BI_EMPLE E  WHERE E.COD_EMPR =1  AND E.COD_EMPL IN ( SELECT DISTINCT E.COD_EMPL "
         "FROM BI_EMPLE "
         "E, NM_CONTR  WHERE E.COD_EMPR =1  AND  E.COD_EMPR = NM_CONTR.COD_EMPR AND E.COD_EMPL = "
         "NM_CONTR.COD_EMPL AND "
         "(UPPER(NM_CONTR.COD_CARG) LIKE UPPER('GER')) AND NM_CONTR.IND_ACTI in ('A'))",
         {"COD_EMPL"},
         {"1001"}},
        {"select item with commas inside, base that joins",
         conComa,
         false,
         1,
         " and (E.NOM_EMPL LIKE 'IN%')",
         "E",
         {"E.COD_EMPL", "E.NOM_EMPL", "CARGO", "C.FEC_INGR"},
         conComa + " AND E.COD_EMPR = 1 and (E.NOM_EMPL LIKE 'IN%')",
         {"COD_EMPL", "CARGO"},
         {"1001:GER", "1003:AUX"}},
        {"FROM sub-query",
         enFrom,
         false,
         0,
         " and (X.COD_EMPL > 1001)",
         "X",
         {},
         enFrom + " WHERE X.COD_EMPR = 1 and (X.COD_EMPL > 1001)",
         {"COD_EMPL", "CONTRATOS"},
         {"1002:1", "1003:1"}},
        {"FROM sub-query, contract join",
         enFrom,
         true,
         0,
         "",
         "X",
         {},
         "SELECT X.*  FROM " + enFrom.mid(14) +
             "  WHERE X.COD_EMPR =1  AND X.COD_EMPL IN ( SELECT DISTINCT X.COD_EMPL FROM " + enFrom.mid(14) +
             ", NM_CONTR  WHERE X.COD_EMPR =1  AND  X.COD_EMPR = NM_CONTR.COD_EMPR AND X.COD_EMPL = "
             "NM_CONTR.COD_EMPL "
             "AND (UPPER(NM_CONTR.COD_CARG) LIKE UPPER('GER')) AND NM_CONTR.IND_ACTI in ('A'))",
         {"COD_EMPL"},
         {"1001"}},
        {"table and FROM sub-query",
         tablaYConsulta,
         false,
         1,
         " and (E.COD_EMPL <> 1002)",
         "E",
         {"E.COD_EMPL", "E.NOM_EMPL", "X.CONTRATOS"},
         tablaYConsulta + " AND E.COD_EMPR = 1 and (E.COD_EMPL <> 1002)",
         {"COD_EMPL", "CONTRATOS"},
         {"1001:1", "1003:1"}},
        {"WHERE sub-query",
         enWhere,
         false,
         1,
         " and (E.NOM_EMPL LIKE 'I%')",
         "E",
         {},
         enWhere + " AND E.COD_EMPR = 1 and (E.NOM_EMPL LIKE 'I%')",
         {"COD_EMPL"},
         {"1001"}},
        {"WHERE sub-query, contract join",
         enWhere,
         true,
         1,
         "",
         "E",
         {},
         "SELECT E.*  FROM BI_EMPLE E  WHERE E.COD_EMPR = 1 AND E.COD_EMPL IN ( SELECT DISTINCT E.COD_EMPL "
         "FROM BI_EMPLE "
         "E, NM_CONTR WHERE " +
             enWhere.mid(31) +
             "  AND E.COD_EMPR = 1  AND  E.COD_EMPR = NM_CONTR.COD_EMPR AND E.COD_EMPL = NM_CONTR.COD_EMPL "
             "AND "
             "(UPPER(NM_CONTR.COD_CARG) LIKE UPPER('GER')) AND NM_CONTR.IND_ACTI in ('A'))",
         {"COD_EMPL"},
         {"1001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZSDBQbe b(&screen);
        b.SetDataset(&cds);
        b.SetTag(c.tag);
        cds.Close();
        cds.SetCommandText(c.base);
        cds.Open();
        b.Inicializar(false);
        b.ActualizarCampos();
        // These checks come before the query, so a wrong reading of the base is reported as such
        // and not only as a wrong statement.
        EXPECT_EQ(b.TablaEmpresa(), c.tabla);
        // A base that joins is recognised by its expected items: the list is empty exactly in the
        // cases where no join should be found.
        EXPECT_EQ(b.ExJoin(), !c.items.isEmpty());
        if (!c.items.isEmpty()) {
            EXPECT_EQ(b.ItemsSelect(), c.items);
        }
        // Only the base that joins the contracts itself reads them.
        EXPECT_EQ(b.BoNmContr(), c.base == conComa);
        b.FCodEmpr = QStringLiteral("1");
        registro.Marcar();
        if (c.join) {
            // The join cases add both the status letter A and the filter GER, which together leave
            // employee 1001 in each of them.
            b.FStValorIndicador = QStringLiteral("A");
            b.FBoFiltroAdicionalContr = true;
            b.FContrato[0] = QStringLiteral("GER");
            ASSERT_NO_THROW(b.KqueryJoin(c.texto)) << cds.CommandText().toStdString();
        } else {
            ASSERT_NO_THROW(b.Kquery(c.texto)) << cds.CommandText().toStdString();
        }
        const QString recibida = cds.CommandText().trimmed();
        const QStringList recibidas = registro.Sentencias();
        EXPECT_TRUE(recibidas.contains(recibida)) << recibidas.join(u'\n').toStdString();
        EXPECT_EQ(recibida, c.sentencia);
        // Nothing was put inside a sub-query: every parenthesis the base
        // text opened still holds what it held.
        EXPECT_FALSE(recibida.contains(QRegularExpression(QStringLiteral("\\(\\s*(WHERE|AND)\\b"),
                                                          QRegularExpression::CaseInsensitiveOption)))
            << recibida.toStdString();
        QStringList filas;
        // Each row becomes one string, for instance "1001:1:GER" for the code, the number of
        // contracts and the CARGO value.
        for (cds.First(); !cds.Eof(); cds.Next()) {
            QStringList valores;
            for (const QString& col : c.columnas)
                valores << cds.FieldByName(col)->AsString();
            filas << valores.join(QLatin1Char(':'));
        }
        // Rows are sorted only when the base gives no order; where it does, as in "1003:AUX"
        // before "1002:ANA", sorting would hide a lost ORDER BY.
        if (!c.ordenadas)
            filas.sort();
        EXPECT_EQ(filas, c.filas) << recibida.toStdString();
    }
}

// Hostile conditions and filter values typed into the dialog, checked by what
// PostgreSQL does: another table is read only through a view whose every
// read moves a counter; a sequence, the session's settings (read back through
// the same application-server session) and the clock show the rest. Each
// hostile text is dropped before it reaches the server, and no row of another
// company comes back.
TEST_F(ZDBQbeTest, HostileTextThroughTheDialogReachesNothingElse)
{
    // The same objects are made by another test of this folder's program:
    // start from none, whichever ran first.
    pgExec("DROP VIEW IF EXISTS QBE_OTRA");
    // The view reads the function, and the function returns the table's row type, so they are
    // dropped in that order: view, function, table.
    pgExec("DROP FUNCTION IF EXISTS QBE_FILAS_SECRETAS()");
    pgExec("DROP TABLE IF EXISTS QBE_SECRETO");
    pgExec("DROP SEQUENCE IF EXISTS QBE_LECTURAS, QBE_SECUENCIA");
    pgExec("CREATE TABLE QBE_SECRETO (TXT varchar(10))");
    pgExec("INSERT INTO QBE_SECRETO VALUES ('x')");
    pgExec("CREATE SEQUENCE QBE_LECTURAS");
    pgExec("CREATE SEQUENCE QBE_SECUENCIA");
    // The view gets its rows through this function because a view cannot count its own reads.
    // PostgreSQL does not undo nextval on a rollback, so even a read in a statement that failed
    // leaves its mark.
    pgExec(
        "CREATE OR REPLACE FUNCTION QBE_FILAS_SECRETAS() RETURNS SETOF QBE_SECRETO LANGUAGE plpgsql AS $$ "
        "BEGIN"
        " PERFORM nextval('qbe_lecturas'); RETURN QUERY SELECT * FROM QBE_SECRETO; END $$");
    pgExec("CREATE OR REPLACE VIEW QBE_OTRA AS SELECT * FROM QBE_FILAS_SECRETAS()");
    // A new sequence reports last_value 1 with is_called false, and the product is 0. After one
    // nextval it is 1 times 1. Reading the sequence this way does not move it.
    auto contador = [](const char* secuencia) {
        return pgScalar(
                   QStringLiteral("SELECT last_value * is_called::int FROM %1").arg(QLatin1String(secuencia)))
            .toInt();
    };
    // Has to go through cds, because session settings can be seen only from the session that holds
    // them. It replaces the dataset's command text and leaves it closed, so base must run before
    // the next click.
    auto ajustes = [this] {
        cds.Close();
        cds.SetCommandText(QStringLiteral(
            "SELECT pg_backend_pid() AS PID, COALESCE(current_setting('ostrak.marca', true), '') AS MARCA, "
            "current_setting('standard_conforming_strings') AS SCS"));
        cds.Open();
        // The process id is part of the result. If the application server changed sessions during
        // the test, the final comparison would fail instead of reading a fresh session's settings.
        const QString r = cds.FieldByName(QStringLiteral("PID"))->AsString() + QLatin1Char('|') +
                          cds.FieldByName(QStringLiteral("MARCA"))->AsString() + QLatin1Char('|') +
                          cds.FieldByName(QStringLiteral("SCS"))->AsString();
        cds.Close();
        return r;
    };
    const QString ajustesAntes = ajustes();
    RegistroDeSesion registro(cds);
    // Confirms that the recorder follows the very session whose settings were just read.
    ASSERT_EQ(QString::number(registro.Pid()), ajustesAntes.section(QLatin1Char('|'), 0, 0));

    enum Donde { Campo, Contrato, Empleado };
    struct Case {
        Donde donde;
        const char* campo;  // field of the condition grid
        int fila;           // row of the filter grid
        const char* texto;
        const char* marca;  // what must not reach the server; null when the text is allowed
    };
    // With a marker, the case expects that piece of text to stay out of every recorded statement.
    // The two cases with null are ordinary conditions that name another company; they must arrive
    // as typed and still return only company 1.
    const Case cases[] = {
        {Campo, "COD_EMPL", 0, "> 0 AND 'x' IN (TABLE QBE_OTRA)", "QBE_OTRA"},
        {Campo, "NOM_EMPL", 0, "in ('INES') OR 'x' IN (TABLE QBE_OTRA)", "QBE_OTRA"},
        {Campo, "COD_EMPL", 0, "> 0 AND 'x' IN (WITH W AS (TABLE QBE_OTRA) TABLE W)", "QBE_OTRA"},
        {Campo, "FEC_NACI", 0, "expr(E.COD_EMPL > 0 AND EXISTS (TABLE QBE_OTRA))", "QBE_OTRA"},
        {Campo, "COD_EMPL", 0, "> setval('qbe_secuencia', 99)", "setval"},
        {Campo, "FEC_NACI", 0, "expr(E.COD_EMPL > 0 AND set_config('ostrak.marca', 'si', false) IS NOT NULL)",
         "set_config"},
        {Campo, "COD_EMPL", 0, "> 0 AND set_config('standard_conforming_strings','off',false) IS NOT NULL",
         "set_config"},
        {Campo, "COD_EMPL", 0, "expr(pg_sleep(3) IS NULL)", "pg_sleep"},
        {Campo, "NOM_EMPL", 0, "INES\\", "INES\\"},
        // Allowed, and still inside the company filter.
        {Campo, "COD_EMPL", 0, "> 0 OR E.COD_EMPR = 2", nullptr},
        {Contrato, nullptr, 2, "> 0 AND 'x' IN (TABLE QBE_OTRA)", "QBE_OTRA"},
        {Contrato, nullptr, 2, "IN (SELECT COD_CCOS FROM NM_CONTR)", "SELECT COD_CCOS"},
        {Contrato, nullptr, 1, "IN (SELECT COD_CARG FROM NM_CONTR WHERE COD_EMPR = 2)", "SELECT COD_CARG"},
        {Contrato, nullptr, 14, "> setval('qbe_secuencia', 5)", "setval"},
        {Contrato, nullptr, 2, "> 0 OR NM_CONTR.COD_EMPR = 2", nullptr},
        {Empleado, nullptr, 7, "> '01/01/1900' AND pg_sleep(3) IS NULL", "pg_sleep"},
        {Empleado, nullptr, 7, "> '01/01/1900' AND set_config('ostrak.marca', 'si', false) IS NOT NULL",
         "set_config"},
    };
    base(QStringLiteral("SELECT * FROM BI_EMPLE E"));
    btn->FCodEmpr = QStringLiteral("1");
    // Set ahead of the clicks in the tests that use the dialog's contract or employee filters.
    btn->PermiteFiltro = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texto);
        QElapsedTimer reloj;
        // pg_sleep(3) would hold the query for three seconds, so a click that ends in less than
        // 3000 ms shows that it did not run.
        reloj.start();
        registro.Marcar();
        click([&c](TZQBE& d) {
            // The dialog offers the previous conditions again, so each cell is emptied before this
            // case types its own.
            for (int r = 1; r < d.StringGrid1()->rowCount(); ++r)
                TZQBE::SetCells(d.StringGrid1(), 1, r, QString());
            if (c.donde == Campo) {
                const int r = row(d, QString::fromUtf8(c.campo));
                ASSERT_GT(r, 0);
                TZQBE::SetCells(d.StringGrid1(), 1, r, QString::fromUtf8(c.texto));
            } else {
                QCheckBox* caja = c.donde == Contrato ? d.CBAdicContr() : d.CBAdicEmple();
                QTableWidget* grilla = c.donde == Contrato ? d.SGAdicContr() : d.SGAdicEmple();
                // A click toggles the box, so it is clicked only when it is not already ticked.
                if (!caja->isChecked())
                    caja->click();
                // Writes each row of the grid, blank except for the one under test, so no other
                // filter takes part.
                for (int r = 1; r < grilla->rowCount(); ++r)
                    TZQBE::SetCells(grilla, 1, r, r == c.fila ? QString::fromUtf8(c.texto) : QString());
            }
            // A dropped condition leaves nothing to filter by: the dialog
            // asks before reading every record.
            if (c.donde == Campo && c.marca)
                TDialogService::Instance().ExpectMessage(mrYes,
                                                         QStringLiteral("Consulta Todos los Registros"));
            d.BtnAceptar()->click();
        });
        const QStringList recibidas = registro.Sentencias();
        EXPECT_TRUE(recibidas.contains(cds.CommandText().trimmed())) << recibidas.join(u'\n').toStdString();
        const QString recibida = recibidas.join(u'\n');
        if (c.marca) {
            EXPECT_FALSE(recibida.contains(QString::fromUtf8(c.marca), Qt::CaseInsensitive))
                << recibida.toStdString();
        } else {
            // Without this check, an allowed condition that was dropped by mistake would go
            // unnoticed, since its rows also belong to company 1.
            EXPECT_TRUE(recibida.contains(QString::fromUtf8(c.texto))) << recibida.toStdString();
        }
        EXPECT_LT(reloj.elapsed(), 3000);
        QStringList got = column(QStringLiteral("COD_EMPL"));
        got.removeDuplicates();
        got.sort();
        // An empty result would let the loop below pass without comparing anything. The codes of
        // company 1 begin with 1, so 2001 coming through the OR would be caught there.
        EXPECT_FALSE(got.isEmpty());
        for (const QString& codigo : got)
            EXPECT_TRUE(codigo.startsWith(QLatin1Char('1'))) << codigo.toStdString();
        // Filters stay with the button between clicks: start the next case clean.
        btn->FBoFiltroAdicionalContr = false;
        btn->FBoFiltroAdicionalEmple = false;
        btn->FContrato = {};
        btn->FEmpleado = {};
    }
    // Both counters are read after the last case, so one non-zero value speaks for the whole run
    // and the trace of each case has to tell which text caused it.
    EXPECT_EQ(contador("QBE_LECTURAS"), 0);
    EXPECT_EQ(contador("QBE_SECUENCIA"), 0);
    EXPECT_EQ(ajustes(), ajustesAntes);

    // The watchers do see what they watch, in that same session.
    cds.SetCommandText(
        QStringLiteral("SELECT TXT, set_config('ostrak.marca', 'si', false) AS M FROM QBE_OTRA"));
    // One deliberate read moves the counter to exactly 1, and set_config with false lasts beyond
    // its statement, so the settings differ as well. This shows that the zeros and the equal
    // settings above were not due to a watcher that sees nothing.
    cds.Open();
    EXPECT_EQ(contador("QBE_LECTURAS"), 1);
    EXPECT_NE(ajustes(), ajustesAntes);
}

TEST_F(ZDBQbeTest, StatusLettersInFixedOrder)
{
    base(QStringLiteral("SELECT * FROM BI_EMPLE E"));
    btn->FCodEmpr = QStringLiteral("1");
    btn->ActualizarCampos();
    // The letters are given as RIA and come out as 'A','I','R', so the statement does not depend
    // on the order in which they were ticked.
    btn->FStValorIndicador = QStringLiteral("RIA");
    btn->KqueryJoin(QString());
    EXPECT_TRUE(cds.CommandText().contains(QStringLiteral(" AND NM_CONTR.IND_ACTI in ('A','I','R')")));
}

TEST_F(ZDBQbeTest, JoinThroughTheDialog)
{
    base(QStringLiteral("SELECT * FROM BI_EMPLE E"));
    btn->FCodEmpr = QStringLiteral("1");
    btn->PermiteFiltro = true;
    click([](TZQBE& d) {
        // The contract filter counts only once its box is ticked. Row 1 of that grid is COD_CARG,
        // and in company 1 ANA belongs to CARLOS.
        d.CBAdicContr()->click();
        TZQBE::SetCells(d.SGAdicContr(), 1, 1, QStringLiteral("ANA"));
        d.BtnAceptar2()->click();
    });
    EXPECT_TRUE(cds.CommandText().contains(QStringLiteral("LIKE UPPER('ANA')")))
        << cds.CommandText().toStdString();
    EXPECT_EQ(column(QStringLiteral("NOM_EMPL")), QStringList{"CARLOS"});
}

// Every contract filter of the dialog, typed as a user would, narrows the
// employees of company 1 through the contract join to the rows whose
// contract matches (demo contracts of schema/910_contract_filters_demo.sql).
TEST_F(ZDBQbeTest, EachContractFilterReturnsItsRowsThroughTheJoin)
{
    struct Case {
        int row;  // row of SGAdicContr
        const char* valor;
        QStringList esperados;
    };
    // Rows 2 and 20 appear twice, once with a bare value and once with an operator. "100" is
    // compared for equality and "> 100" is used as typed; the date 15/06/2018 is quoted by the
    // button, while after >= the user writes the quotes. "fij" in lower case still matches,
    // because both sides are compared in upper case.
    const Case cases[] = {
        {1, "GER", {"1001"}},
        {2, "100", {"1001"}},
        {2, "> 100", {"1002", "1003"}},
        {3, "20", {"1003"}},
        {4, "1", {"1001"}},
        {5, "3", {"1001"}},
        {6, "2", {"1003"}},
        {7, "fij", {"1002"}},
        {8, "ORD", {"1002", "1003"}},
        {9, "E%", {"1003"}},
        {10, "2", {"1003"}},
        {11, "OR", {"1001", "1002"}},
        {12, "1", {"1001", "1002"}},
        {13, "11", {"1002"}},
        {14, "< 110", {"1001"}},
        {15, "IS NULL", {"1003"}},
        {16, "5", {"1002"}},
        {17, "6", {"1003"}},
        {18, "7", {"1001"}},
        {19, "IN (501, 503)", {"1001", "1003"}},
        {20, "15/06/2018", {"1002"}},
        {20, ">= '01/01/2018'", {"1002", "1003"}},
    };
    base(QStringLiteral("SELECT * FROM BI_EMPLE E"));
    btn->FCodEmpr = QStringLiteral("1");
    btn->PermiteFiltro = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("row %1: %2").arg(c.row).arg(QString::fromUtf8(c.valor)).toStdString());
        click([&c](TZQBE& d) {
            // The box can still be ticked from the previous click, and another click would switch
            // the filters off.
            if (!d.CBAdicContr()->isChecked())
                d.CBAdicContr()->click();
            // All twenty rows are written each time, since the button keeps the filters between
            // clicks and an old value would narrow this case too.
            for (int r = 1; r <= 20; ++r)
                TZQBE::SetCells(d.SGAdicContr(), 1, r, r == c.row ? QString::fromUtf8(c.valor) : QString());
            d.BtnAceptar2()->click();
        });
        QStringList got = column(QStringLiteral("COD_EMPL"));
        got.sort();
        EXPECT_EQ(got, c.esperados) << cds.CommandText().toStdString();
        // The base text does not name NM_CONTR, so finding it shows that the rows came through the
        // join and not from a plain query.
        EXPECT_TRUE(cds.CommandText().contains(QStringLiteral("NM_CONTR")));
    }
}

// The employee filters, from a contract screen: the join reaches BI_EMPLE.
TEST_F(ZDBQbeTest, EachEmployeeFilterReturnsItsRowsThroughTheJoin)
{
    struct Case {
        int row;  // row of SGAdicEmple
        const char* valor;
        QStringList esperados;
    };
    // "%ruiz" matches whatever the stored case, and "o'neil%" shows that a quote typed by the user
    // reaches the server as part of the text. Row 7 takes a bare date as well as one with an
    // operator and quotes.
    const Case cases[] = {
        {1, "IN%", {"1001", "1003"}}, {2, "%ruiz", {"1002"}},
        {3, "CE", {"1003"}},          {4, "E-002", {"1002"}},
        {5, "F", {"1001", "1003"}},   {6, "USA", {"1003"}},
        {7, "14/03/1985", {"1001"}},  {7, "< '01/01/1986'", {"1001", "1002"}},
        {8, "S", {"1002", "1003"}},   {9, "102", {"1002"}},
        {2, "o'neil%", {"1003"}},
    };
    // The base now reads contracts, so the roles are reversed: the screen's table is NM_CONTR
    // under C, and the company filter applies to it.
    base(QStringLiteral("SELECT * FROM NM_CONTR C"));
    btn->FCodEmpr = QStringLiteral("1");
    btn->PermiteFiltro = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("row %1: %2").arg(c.row).arg(QString::fromUtf8(c.valor)).toStdString());
        click([&c](TZQBE& d) {
            if (!d.CBAdicEmple()->isChecked())
                d.CBAdicEmple()->click();
            // The employee grid has nine filters; they are all rewritten for each case, as the
            // contract ones are.
            for (int r = 1; r <= 9; ++r)
                TZQBE::SetCells(d.SGAdicEmple(), 1, r, r == c.row ? QString::fromUtf8(c.valor) : QString());
            d.BtnAceptar2()->click();
        });
        QStringList got = column(QStringLiteral("COD_EMPL"));
        got.sort();
        EXPECT_EQ(got, c.esperados) << cds.CommandText().toStdString();
        // BI_EMPLE is not in the base text, so its presence proves that the employee filter was
        // applied by a join.
        EXPECT_TRUE(cds.CommandText().contains(QStringLiteral("BI_EMPLE")));
    }
}

}  // namespace
