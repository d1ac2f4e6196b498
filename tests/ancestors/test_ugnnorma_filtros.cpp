// The master form's start on hyperlink conditions and the clause positions
// of its master query, on the PostgreSQL fixture through the local
// application server: the given rows opened, a filled record appended when
// none matches (a value with blanks, a field whose name holds AND), bad
// conditions refused before anything runs, the alias and the one-table rule
// as a table of statements.
#include <gtest/gtest.h>

#include "ancestors/MakerLibraries.h"
#include "ancestors/Ugnnorma.h"
#include "controls/ZsCmCod.h"
#include "data/USClientDataSet.h"
#include "data/ZDBQBE.h"
#include "formsvc/UCliAncestro.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "AncestorsFixture.h"
#include "support/PgFixture.h"
#include "support/ServerSpy.h"

#include <QDir>
#include <QFile>

using namespace ostrak::test;

namespace {

// A screen over a table of its own whose columns hold the letters AND.
class TFrmBandas : public TfrmFormaMaestro {
public:
    TFrmBandas(TComponent* owner, SDCOMConnection* conexion) : TfrmFormaMaestro(owner, conexion)
    {
        Maestro = new SClientDataSet(this);
        Maestro->SetName(QStringLiteral("CdsBandas"));
        Maestro->SetRemoteServer(DCOMCnction);
        Maestro->SetProviderName(QStringLiteral("DtsPTemporal"));
        Maestro->SetSMainTable(QStringLiteral("HPV_BANDA83"));
        // No WHERE of its own, so the company condition and the hyperlink conditions seen in the
        // tests are added by the form, with alias B in front of the columns.
        Maestro->SetCommandText(QStringLiteral(
            "SELECT B.COD_EMPR, B.COD_BANDA, B.NOM_BANDA, B.ACT_USUA, B.ACT_HORA, B.ACT_ESTA FROM HPV_BANDA83 B"));
        dtsFrm->SetDataSet(Maestro);
        DBQbe1->SetDataset(Maestro);
    }
    SClientDataSet* Maestro = nullptr;
};

// Creates the table of the screen for each test and drops it afterwards. The form is built by the
// tests themselves, because some of them must set a global or the statement before the start-up.
class MasterFiltersTest : public TAncestorFormTest<TFrmBandas> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TAncestorFormTest::SetUp());
        pgExec("DELETE FROM AS_SESIO");
        pgExec("DROP TABLE IF EXISTS HPV_BANDA83");
        pgExec("CREATE TABLE HPV_BANDA83 (COD_EMPR smallint NOT NULL, COD_BANDA integer NOT NULL, "
               "NOM_BANDA varchar(40), ACT_USUA varchar(8), ACT_HORA timestamp, ACT_ESTA char(1), "
               "PRIMARY KEY (COD_EMPR, COD_BANDA))");
        // Code 10 exists in companies 1 and 2, so a start that lost the company condition would
        // find two rows where one is expected. ROCK AND ROLL has the word AND inside a value.
        pgExec("INSERT INTO HPV_BANDA83 VALUES (1, 10, 'LOS DE LA CALLE', 'ADMIN', now(), 'A'), "
               "(1, 11, 'ROCK AND ROLL', 'ADMIN', now(), 'A'), (2, 10, 'OTRA EMPRESA', 'ADMIN', now(), 'A')");
        AssignHandOver(unit, "BIEMPLE", "1DSSSSSSSSS");
    }
    void TearDown() override
    {
        TAncestorFormTest::TearDown();
        pgExec("DROP TABLE IF EXISTS HPV_BANDA83");
    }
    // Builds the form without starting it; a test calls FormCreate itself once the conditions or
    // the statement are in place.
    TFrmBandas* Crear() { return CreateForm(); }
};

// Starts a new form for each condition and compares the end of the statement sent, the state of
// the dataset and the values of the current record.
TEST_F(MasterFiltersTest, HyperlinkStartOpensTheGivenRowsOrAppendsAFilledRecord)
{
    // Columns get the alias and capitals, and values are sent in capitals, but an appended record
    // keeps them as given: " Sol y  Luna " is searched as ' SOL Y  LUNA ' and filled in with its
    // own letters and blanks. A doubled quote stays doubled in the statement and becomes a single
    // one in the field. An AND inside quotes does not split a condition.
    const struct {
        const char* condiciones;
        int filas;           // rows found; 0: a record appended
        const char* banda;   // COD_BANDA of the (appended) record
        const char* nombre;  // NOM_BANDA of the (appended) record
        const char* emitido; // the tail of the statement sent
    } casos[] = {
        {"COD_BANDA = 10", 1, "10", "LOS DE LA CALLE", "WHERE B.COD_EMPR = 1  AND B.COD_BANDA = 10"},
        {"nom_banda = 'ROCK AND ROLL'", 1, "11", "ROCK AND ROLL", " AND B.NOM_BANDA = 'ROCK AND ROLL'"},
        {"UPPER(NOM_BANDA) = 'los de la calle' AND COD_BANDA = 10", 1, "10", "LOS DE LA CALLE",
         " AND UPPER(B.NOM_BANDA) = 'LOS DE LA CALLE' AND B.COD_BANDA = 10"},
        {"COD_BANDA = 77 AND NOM_BANDA = ' Sol y  Luna '", 0, "77", " Sol y  Luna ",
         " AND B.COD_BANDA = 77 AND B.NOM_BANDA = ' SOL Y  LUNA '"},
        {"NOM_BANDA = 'O''Brien AND Co' AND COD_BANDA = 78", 0, "78", "O'Brien AND Co",
         " AND B.NOM_BANDA = 'O''BRIEN AND CO' AND B.COD_BANDA = 78"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.condiciones);
        // Set before FormCreate, because the start-up reads the conditions from this global.
        Ugnnorma::gStParHpv = QString::fromUtf8(caso.condiciones);
        Crear();
        form->FormCreate(form);
        ASSERT_TRUE(form->Maestro->Active());
        EXPECT_FALSE(Ugnnorma::gBoParametro);
        EXPECT_TRUE(form->Maestro->CommandText().trimmed().endsWith(QString::fromUtf8(caso.emitido)))
            << form->Maestro->CommandText().toStdString();
        if (caso.filas > 0) {
            EXPECT_EQ(form->Maestro->RecordCount(), caso.filas);
            EXPECT_EQ(form->Maestro->State(), dsBrowse);
        } else {
            // With no row found the form is left inserting, so the values below belong to a record
            // that is not yet in the table.
            EXPECT_EQ(form->Maestro->State(), dsInsert);
        }
        EXPECT_EQ(form->Maestro->FieldByName("COD_BANDA")->AsString(), QString::fromUtf8(caso.banda));
        EXPECT_EQ(form->Maestro->FieldByName("NOM_BANDA")->AsString(), QString::fromUtf8(caso.nombre));
        // The appended record takes just the fields named in the conditions; its company is still
        // empty and reads as 0.
        EXPECT_EQ(form->Maestro->FieldByName("COD_EMPR")->AsInteger(), caso.filas > 0 ? 1 : 0);
        // Drops an appended record before the form goes, so the next case meets the same three
        // rows.
        form->Maestro->Cancel();
        form->Free();
        // Cleared because the form is already freed; the next case puts a new one here.
        form = nullptr;
    }
}

// A bad condition must end the start with its message, leave the master closed and send none of
// its text to the server.
TEST_F(MasterFiltersTest, BadHyperlinkConditionsStopTheStartWithNothingRun)
{
    // In turn: an OR, a second statement, an expression with a subquery, a column that the query
    // does not have, and a quote that is never closed.
    for (const char* malas : {"COD_BANDA = 10 OR 1=1", "COD_BANDA = 10; DELETE FROM HPV_BANDA83",
                              "NOM_BANDA = 'X' || (SELECT 'Y')", "CLAVE = 1", "NOM_BANDA = 'sin cerrar"}) {
        SCOPED_TRACE(malas);
        Ugnnorma::gStParHpv = QString::fromUtf8(malas);
        Crear();
        try {
            form->FormCreate(form);
            ADD_FAILURE() << "started";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Condición de hipervínculo no válida")))
                << e.Message().toStdString();
        }
        EXPECT_FALSE(form->Maestro->Active());
        // The start-up may send statements of its own, so the list is not expected to be empty; it
        // is searched for pieces of the bad conditions.
        for (const TSeenStatement& s : spy->seen)
            EXPECT_FALSE(s.text.contains("OR 1=1") || s.text.contains("DELETE") || s.text.contains("'Y'"))
                << s.text.toStdString();
        form->Free();
        form = nullptr;
    }
    EXPECT_EQ(pgScalar("SELECT COUNT(*) FROM HPV_BANDA83").toInt(), 3);
}

// Both answers come from reading the statement's text, so the form is not started and the tables
// need not exist.
TEST_F(MasterFiltersTest, TableAliasAndOneTableRuleAsTable)
{
    // The alias is returned in capitals, with or without AS. Commas and the word JOIN count as a
    // second table only in the outer FROM, not inside a subquery or a quoted text. BI_EMPLE must
    // match as a whole name, so BI_EMPLE_HIST H does not lend it the alias H.
    const struct {
        const char* sql;
        const char* principal;
        const char* alias;
        bool unaTabla;
    } casos[] = {
        {"SELECT * FROM GN_EMPLE A WHERE A.COD_EMPR = 1", "GN_EMPLE", "A", true},
        {"select * from gn_emple as x order by 1", "GN_EMPLE", "X", true},
        {"SELECT * FROM GN_EMPLE", "GN_EMPLE", "", true},
        {"SELECT E.*, C.NRO_CONT FROM NM_CONTR C, BI_EMPLE E WHERE E.COD_EMPL = C.COD_EMPL", "BI_EMPLE", "E",
         false},
        {"SELECT * FROM BI_EMPLE E INNER JOIN NM_CONTR C ON C.COD_EMPL = E.COD_EMPL", "BI_EMPLE", "E", false},
        {"SELECT * FROM BI_EMPLE INNER JOIN NM_CONTR C ON 1=1", "BI_EMPLE", "", false},
        {"SELECT (SELECT MAX(X) FROM T, U) M FROM BI_EMPLE E WHERE E.N = 'A, B JOIN'", "BI_EMPLE", "E", true},
        {"SELECT * FROM BI_EMPLE_HIST H, BI_EMPLE E", "BI_EMPLE", "E", false},
        {"SELECT * FROM GN_EMPLE A", "", "", true},
    };
    Crear();
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.sql);
        form->Maestro->SetCommandText(QString::fromUtf8(caso.sql));
        form->Maestro->SetSMainTable(QString::fromUtf8(caso.principal));
        EXPECT_EQ(form->GetTableAlias(), QString::fromUtf8(caso.alias));
        EXPECT_EQ(form->ValidarTabla(), caso.unaTabla);
    }
}

// First compares the statements built from filter files without running them, then refuses bad
// files, and at last chooses files from the menu as a user would.
TEST_F(MasterFiltersTest, SavedFiltersBuildTheStatementOrRefuseWithNothingRun)
{
    // This table belongs to this test alone and the fixture does not know it, so it is dropped
    // here and again at the end.
    pgExec("DROP TABLE IF EXISTS FIL_EMPLE83");
    pgExec("CREATE TABLE FIL_EMPLE83 (COD_EMPR smallint, COD_EMPL integer, NOM_EMPL varchar(40), FEC_INGR date, "
           "ACT_USUA varchar(8), ACT_HORA timestamp, ACT_ESTA char(1))");
    pgExec("INSERT INTO FIL_EMPLE83 (COD_EMPR, COD_EMPL, NOM_EMPL, FEC_INGR) VALUES (1, 3, 'JUANA', '2020-01-01'), "
           "(1, 7, 'JUAN PEREZ', '2020-01-01'), (1, 8, 'PEDRO', NULL), (2, 9, 'JUAN OTRO', NULL)");
    const QString sel =
        "SELECT A.COD_EMPR, A.COD_EMPL, A.NOM_EMPL, A.FEC_INGR, A.ACT_USUA, A.ACT_HORA, A.ACT_ESTA FROM FIL_EMPLE83 A";
    Crear();
    // The constructor set the statement and main table of the other screen; both are replaced
    // before the start-up, which opens the master with them.
    form->Maestro->SetCommandText(sel);
    form->Maestro->SetSMainTable("FIL_EMPLE83");
    form->FormCreate(form);
    ASSERT_TRUE(form->Maestro->Active());
    const QString carpeta = home.filePath("c/Ostrak/Consultas/T" + form->Name());
    ASSERT_TRUE(QDir().mkpath(carpeta));
    // Writes a filter file and returns its path. The file is closed when f goes out of scope, so
    // its text is complete before the form reads it.
    auto archivo = [&](const QString& nombre, const QString& texto) {
        QFile f(carpeta + "/" + nombre + ".zqb");
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(texto.toUtf8());
        return f.fileName();
    };
    // An entry is split at its first equals sign, so the value of the second is ">5" and brings
    // its own operator. The percent sign in JUAN% turns the comparison into like.
    const QString juan = archivo("Juan", "[SQL]\r\nA.NOM_EMPL=JUAN%\r\nA.COD_EMPL=>5\r\n[ORDER]\r\n0=NOM_EMPL - DESC\r\n");
    // The value is still the bare date mask, which counts as not filled in: no condition comes
    // from it and just the order remains.
    const QString fecha = archivo("Fecha", "[SQL]\r\nA.FEC_INGR=yyyy/mm/dd\r\n[ORDER]\r\n0=COD_EMPL - ASC\r\n");
    // The quote in O'NEIL is doubled inside the literal. EXPR(...) gives a whole condition, which
    // goes into the statement in brackets in place of a comparison with the column on the left.
    const QString comilla = archivo("Comilla", "[SQL]\r\nA.NOM_EMPL=O'NEIL\r\nCOD_EMPL=EXPR(A.COD_EMPL IN (1, 2))\r\n");
    // The brackets put round this value are essential. AND binds tighter than OR, so without them
    // "company = 3 AND code > 0 OR 1=1" would be true for the rows of all companies.
    const QString o = archivo("O", "[SQL]\r\nA.COD_EMPL=>0 OR 1=1\r\n");
    const struct {
        QString base;
        qint64 tag;
        QString archivo;
        QString esperado;
    } casos[] = {
        // the example: the base's WHERE starts with the company condition
        {sel + " WHERE A.COD_EMPR = 3 AND 1=0", 3, juan,
         sel + "  WHERE A.COD_EMPR = 3 AND A.NOM_EMPL like 'JUAN%' AND A.COD_EMPL>5 ORDER BY NOM_EMPL DESC"},
        {sel + " WHERE A.COD_EMPR =3 AND 1=0", 3, fecha, sel + "  WHERE A.COD_EMPR = 3 ORDER BY COD_EMPL ASC"},
        {sel + " WHERE A.COD_EMPR = 3 AND 1=0", 3, comilla,
         sel + "  WHERE A.COD_EMPR = 3 AND A.NOM_EMPL='O''NEIL' AND (A.COD_EMPL IN (1, 2)) "},
        {sel + " WHERE A.COD_EMPR = 3 AND 1=0", 3, o, sel + "  WHERE A.COD_EMPR = 3 AND (A.COD_EMPL>0 OR 1=1) "},
        // no company condition in the base: the screen's base with it
        {sel + " WHERE A.FEC_INGR IS NOT NULL", 3, juan,
         sel + " WHERE A.COD_EMPR = 3 AND A.NOM_EMPL like 'JUAN%' AND A.COD_EMPL>5 ORDER BY NOM_EMPL DESC"},
        // all companies: no company condition at all, never an empty head
        {sel + " WHERE 1=0", 0, juan, sel + " WHERE A.NOM_EMPL like 'JUAN%' AND A.COD_EMPL>5 ORDER BY NOM_EMPL DESC"},
        {sel + " WHERE 1=0", 0, fecha, sel + " ORDER BY COD_EMPL ASC"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.base.toStdString() + " / " + caso.archivo.toStdString());
        Ugnnorma::gStSqlOrig = caso.base;
        Application->SetTag(caso.tag);
        // This call returns the text and does not run it, so company 3 needs no rows in the table.
        EXPECT_EQ(form->SentenciaFiltroGuardado(caso.archivo), caso.esperado);
    }
    // Refused entries: a clear message naming the file.
    for (const char* malo : {"[SQL]\r\nA.NOM_EMPL=EXPR(SELECT CLAVE FROM GN_USUAR)\r\n",
                             "[SQL]\r\nA.COD_EMPL=>0 AND pg_sleep(1) IS NULL\r\n",
                             "[SQL]\r\nA.COD_EMPL=1; DELETE FROM FIL_EMPLE83\r\n",
                             "[SQL]\r\nA.COD_EMPL=1 -- x\r\n", "[SQL]\r\nCLAVE=1\r\n", "[SQL]\r\nX.COD_EMPL=1\r\n",
                             "[SQL]\r\nA.COD_EMPL=(1)); DROP TABLE X; --\r\n",
                             "[ORDER]\r\n0=COD_EMPL; DROP TABLE X - ASC\r\n", "[ORDER]\r\n0=COD_EMPL - SIDEWAYS\r\n",
                             "[ORDER]\r\n0=SUELDO - ASC\r\n"}) {
        SCOPED_TRACE(malo);
        try {
            // Each text overwrites the same Malo.zqb, which is why the menu further down shows a
            // single Malo.
            form->SentenciaFiltroGuardado(archivo("Malo", QString::fromUtf8(malo)));
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().startsWith("El filtro guardado Malo.zqb tiene una entrada no válida"))
                << e.Message().toStdString();
        }
    }

    // Chosen from the menu: the real base of company 1 and the given rows.
    form->cmbEmpresaChange(form->cmbEmpresa);
    form->TBtnFiltroClick(form);
    form->PpFiltroPopup(form);
    QStringList items;
    TMenuItem* elegido = nullptr;
    for (int i = 0; i < form->PpFiltro->Items()->Count(); ++i) {
        items << form->PpFiltro->Items()->Items(i)->Caption();
        if (items.last() == "Juan")
            elegido = form->PpFiltro->Items()->Items(i);
    }
    // Sorted because the order in which the files are listed is not part of what is checked.
    items.sort();
    EXPECT_EQ(items, (QStringList{"Comilla", "Fecha", "Juan", "Malo", "O"}));
    ASSERT_NE(elegido, nullptr);
    elegido->OnClick(elegido);
    ASSERT_TRUE(form->Maestro->Active());
    // JUANA has code 3, which is not above 5, PEDRO does not match JUAN%, and JUAN OTRO belongs to
    // company 2; JUAN PEREZ with code 7 is left.
    EXPECT_EQ(form->Maestro->RecordCount(), 1);
    EXPECT_EQ(form->Maestro->FieldByName("NOM_EMPL")->AsString(), "JUAN PEREZ");
    // A refused file: the dataset stays as it was, nothing sent.
    spy->seen.clear();
    // The last text written to this file had a bad order; now it gets a bad condition whose
    // pg_sleep can be recognised among the statements.
    archivo("Malo", "[SQL]\r\nA.COD_EMPL=>0 AND pg_sleep(1) IS NULL\r\n");
    for (int i = 0; i < form->PpFiltro->Items()->Count(); ++i) {
        TMenuItem* item = form->PpFiltro->Items()->Items(i);
        if (item->Caption() == "Malo") {
            EXPECT_THROW(item->OnClick(item), Exception);
        }
    }
    for (const TSeenStatement& st : spy->seen)
        EXPECT_FALSE(st.text.contains("pg_sleep")) << st.text.toStdString();
    pgExec("DROP TABLE IF EXISTS FIL_EMPLE83");
}

}  // namespace
