// The master form's group commands, exports and column sum on the
// PostgreSQL fixture through the local application server, with a screen of
// its own tables: the delete statement as a table, the group delete and
// update general with their general-log row (and none left when the server
// refuses, nothing run when the row cannot be stored), record by record with
// a comma in a value and the descendant's handler, the rights warnings, the
// text and XML exports and the column sum.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTableView>
#include <QPushButton>

#include "ancestors/MakerLibraries.h"
#include "ancestors/Ugnnorma.h"
#include "content/ZNotas.h"
#include "controls/UOstrakDBgrid.h"
#include "data/USClientDataSet.h"
#include "data/ZDBQBE.h"
#include "formsvc/UCliAncestro.h"
#include "formsvc/UGnUpdate.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/DBClient.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StringGrid.h"
#include "platform/ui/StdCtrls.h"
#include "AncestorsFixture.h"
#include "support/PgFixture.h"
#include "support/ServerSpy.h"

using namespace ostrak::test;

namespace {

// The query has no WHERE of its own. The tests add conditions starting with " AND", and the
// restriction to company 1 is joined to them outside this text, which is why selecting surname
// BORRAR yields two rows although three carry it.
const char* kGrupoSql =
    "SELECT E.COD_EMPR, E.COD_EMPL, E.NOM_EMPL, E.APE_EMPL, E.SUELDO, E.ACT_USUA, E.ACT_HORA, E.ACT_ESTA "
    "FROM GRP_EMPLE83 E";

// Smallest possible descendant of the master form: one client dataset on the fixture table, wired
// to both the data source and the query button so that the inherited commands find their
// selection.
class TFrmGrupo : public TfrmFormaMaestro {
public:
    TFrmGrupo(TComponent* owner, SDCOMConnection* conexion) : TfrmFormaMaestro(owner, conexion)
    {
        NotasOstrak->SetTituloForma(QStringLiteral("Grupo"));
        Maestro = new SClientDataSet(this);
        Maestro->SetName(QStringLiteral("CdsGrupo"));
        Maestro->SetRemoteServer(DCOMCnction);
        Maestro->SetProviderName(QStringLiteral("DtsPTemporal"));
        Maestro->SetSMainTable(QStringLiteral("GRP_EMPLE83"));
        Maestro->SetCommandText(QString::fromUtf8(kGrupoSql));
        // Installed in the constructor, so it is in place before the form starts up. It stands for
        // the handler a real screen would have and only counts, which lets a test check how many
        // records the record by record delete passed through it.
        Maestro->BeforeDelete = [this](TDataSet*) { ++borradosPropios; };
        dtsFrm->SetDataSet(Maestro);
        DBQbe1->SetDataset(Maestro);
    }
    SClientDataSet* Maestro = nullptr;
    int borradosPropios = 0;
};

// Rebuilds its tables and empties the general log for each test, so expected counts are absolute.
// Statements are checked from two sides: the rows left in the database, and the calls the spy saw
// on their way to the server.
class MasterGroupTest : public TAncestorFormTest<TFrmGrupo> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TAncestorFormTest::SetUp());
        pgExec("DELETE FROM AS_SESIO");
        // The child table goes first: it may hold a foreign key to GRP_EMPLE83, and PostgreSQL
        // refuses to drop a referenced table without CASCADE.
        pgExec("DROP TABLE IF EXISTS GRP_HIJO83");
        pgExec("DROP TABLE IF EXISTS GRP_CONTR83");
        pgExec("DROP TABLE IF EXISTS GRP_EMPLE83");
        // The CHECK on SUELDO is there to be broken: the update test writes 5000000 to get a
        // refusal from the server. The composite key also matters, since the join deletes match on
        // both of its columns.
        pgExec("CREATE TABLE GRP_EMPLE83 (COD_EMPR smallint NOT NULL, COD_EMPL integer NOT NULL, "
               "NOM_EMPL varchar(40), APE_EMPL varchar(40), SUELDO integer CHECK (SUELDO < 1000000), "
               "ACT_USUA varchar(8), ACT_HORA timestamp, ACT_ESTA char(1), PRIMARY KEY (COD_EMPR, COD_EMPL))");
        pgExec("CREATE TABLE GRP_CONTR83 (COD_EMPR smallint NOT NULL, COD_EMPL integer NOT NULL, "
               "NRO_CONT integer NOT NULL, COD_CARG varchar(10), PRIMARY KEY (COD_EMPR, COD_EMPL, NRO_CONT))");
        // Each row has a role. The null name of record 2 tests empty export values, EVA is the row
        // of company 1 outside the selection, and company 2 repeats the surname BORRAR, so that a
        // statement losing its company condition shows up as a missing or changed row.
        pgExec("INSERT INTO GRP_EMPLE83 VALUES (1, 1, 'ANA', 'BORRAR', 100, 'X', now(), 'A'), "
               "(1, 2, NULL, 'BORRAR', 250, 'X', now(), 'A'), (1, 3, 'EVA', 'QUEDA', 400, 'X', now(), 'A'), "
               "(2, 1, 'OTRA', 'BORRAR', 700, 'X', now(), 'A')");
        // In company 1 the JEFE contracts belong to records 1 and 3, while record 2 has AUX. A
        // join on JEFE therefore picks different rows than the surname does.
        pgExec("INSERT INTO GRP_CONTR83 VALUES (1, 1, 1, 'JEFE'), (1, 2, 1, 'AUX'), (1, 3, 1, 'JEFE'), "
               "(2, 1, 1, 'JEFE')");
        pgExec("DELETE FROM GN_LOGBO");
        AssignHandOver(unit, "BIEMPLE", "1CSSSSSSSSS");
        Dialogs().SetTestMode(true);
        Dialogs().CheckAndReset();
    }
    // The form is freed before the base class tears down and before its tables are dropped. The
    // log constraint is dropped here as well as in its test, because a test that stops early would
    // otherwise leave it on the shared log table and make later log rows fail.
    void TearDown() override
    {
        FreeForm();
        Dialogs().CheckAndReset();
        TAncestorFormTest::TearDown();
        pgExec("DROP TABLE IF EXISTS GRP_HIJO83");
        pgExec("DROP TABLE IF EXISTS GRP_CONTR83");
        pgExec("DROP TABLE IF EXISTS GRP_EMPLE83");
        pgExec("ALTER TABLE GN_LOGBO DROP CONSTRAINT IF EXISTS GRP83_SIN_LOG");
        pgExec("DELETE FROM GN_LOGBO");
    }
    // The screen started, its selection the rows of company 1 whose
    // surname is BORRAR.
    void Iniciar()
    {
        // The form must exist and have run its start-up before the query button can select. A
        // fatal failure inside these helpers returns from the helper only; the test is marked
        // failed but its body goes on.
        CreateForm();
        form->FormCreate(form);
        Seleccionar(" AND E.APE_EMPL = 'BORRAR'");
    }
    void Seleccionar(const char* condicion)
    {
        form->DBQbe1->Kquery(QString::fromUtf8(condicion));
        ASSERT_TRUE(form->Maestro->Active());
    }
    // Takes a bare SQL condition and counts over both companies unless the condition names one:
    // APE_EMPL = 'BORRAR' gives 3 on fresh data, and 2 once COD_EMPR = 1 is added.
    static int Filas(const char* donde)
    {
        return pgScalar(QStringLiteral("SELECT COUNT(*) FROM GRP_EMPLE83 WHERE ") + donde).toInt();
    }
    static int FilasLog() { return pgScalar("SELECT COUNT(*) FROM GN_LOGBO").toInt(); }
    // Searches the recorded calls from the newest back and returns the first argument, a list with
    // the statement at index 0 followed by its parameters. With no such call the list is empty, so
    // callers assert its size before indexing.
    QVariantList UltimoEjecutarSQL() const
    {
        for (auto it = spy->calls.crbegin(); it != spy->calls.crend(); ++it)
            if (it->method == "EjecutarSQL")
                return it->args[0].toList();
        return {};
    }
    // Used as a before and after pair: an unchanged count proves that no statement left the
    // client, which the table contents alone could not show.
    int LlamadasEjecutarSQL() const
    {
        int n = 0;
        for (const TSeenCall& c : spy->calls)
            n += c.method == "EjecutarSQL" ? 1 : 0;
        return n;
    }
    // Builds the answer to the modal update form. The map is captured by value because the handler
    // runs later, when the command opens the form. Row 0 is skipped as the heading; column 1 holds
    // the field name and column 3 takes the new value. A name the grid doesn't hold is ignored
    // silently, so a misspelt field shows up only in the later checks. The cast assumes that the
    // modal form shown is the update form.
    static std::function<void(TForm*)> Escribir(QMap<QString, QString> valores)
    {
        return [valores](TForm* f) {
            auto* u = static_cast<TFrmGnUpdate*>(f);
            TStringGrid* g = u->StrngGrdUpdate;
            for (int row = 1; row < g->RowCount(); ++row)
                if (valores.contains(g->Cells(1, row)))
                    g->SetCells(3, row, valores.value(g->Cells(1, row)));
            u->BtnSi->Button()->click();
        };
    }
};

TEST_F(MasterGroupTest, DeleteStatementAsTable)
{
    Iniciar();
    const QString crlf = "\r\n";
    const QString sangria = "             ";
    const QString joinSql =
        "SELECT E.COD_EMPR, E.COD_EMPL, C.NRO_CONT, E.ACT_USUA, E.ACT_HORA, E.ACT_ESTA FROM GRP_EMPLE83 E, GRP_CONTR83 C "
        "WHERE E.COD_EMPL = C.COD_EMPL AND E.COD_EMPR = C.COD_EMPR AND C.COD_CARG = 'JEFE' ORDER BY 2";
    const QString joinWhere = "WHERE E.COD_EMPL = C.COD_EMPL AND E.COD_EMPR = C.COD_EMPR AND C.COD_CARG = 'JEFE'";
    // The tail shared by both drivers' join deletes, which differ only in their first lines. MNTB
    // is the table being deleted from, tied to the subquery by one comparison for each key field.
    // The ORDER BY of the selection must not reach the subquery.
    const QString joinCola = crlf + "WHERE EXISTS(SELECT E.COD_EMPR,E.COD_EMPL" + crlf + sangria +
                             "FROM GRP_EMPLE83 E, GRP_CONTR83 C" + crlf + sangria + joinWhere +
                             "\r\rAND MNTB.COD_EMPR = E.COD_EMPR\r\rAND MNTB.COD_EMPL = E.COD_EMPL)";
    // The single-table cases fix how the alias is removed: "A.COD_EMPR" becomes "COD_EMPR", but
    // 'jose.%' and 'EMP.Y' stay whole inside their quotes, and SEMP.X keeps its prefix although it
    // ends in the alias EMP. Text outside quotes is upper-cased and ORDER BY is cut off. The PG
    // driver adds FROM before the table, the others leave it out.
    const struct {
        QString sql, principal, driver;
        bool llaves;  // open the statement and mark its key fields by hand
        QString esperado;  // "!" + the start of the refusal
    } casos[] = {
        {"SELECT * FROM GN_EMPLE A WHERE A.COD_EMPR = 1", "GN_EMPLE", "", false,
         "DELETE" + crlf + "GN_EMPLE WHERE COD_EMPR = 1"},
        {"SELECT * FROM GN_EMPLE A WHERE A.COD_EMPR = 1", "GN_EMPLE", "PG", false,
         "DELETE" + crlf + "FROM GN_EMPLE WHERE COD_EMPR = 1"},
        {"select * from gn_emple a where a.nom_empl like 'jose.%' and a.cod_empr = 1 order by a.nom_empl",
         "GN_EMPLE", "MSSQL", false, "DELETE" + crlf + "GN_EMPLE WHERE NOM_EMPL LIKE 'jose.%' AND COD_EMPR = 1"},
        {"SELECT * FROM GN_EMPLE A WHERE A.COD_EMPL IN (SELECT B.COD_EMPL FROM X B)", "GN_EMPLE", "", false,
         "DELETE" + crlf + "GN_EMPLE WHERE A.COD_EMPL IN (SELECT B.COD_EMPL FROM X B)"},
        {"SELECT * FROM GRP_EMPLE83 EMP WHERE EMP.COD_EMPR = 1 AND SEMP.X = 'EMP.Y'", "GRP_EMPLE83", "", false,
         "DELETE" + crlf + "GRP_EMPLE83 WHERE COD_EMPR = 1 AND SEMP.X = 'EMP.Y'"},
        {"SELECT * FROM GN_EMPLE", "", "", false, "!No se ha asignado la tabla principal"},
        {joinSql, "GRP_EMPLE83", "MSSQL", true, "DELETE MNTB" + crlf + "FROM GRP_EMPLE83 MNTB" + joinCola},
        {joinSql, "GRP_EMPLE83", "PG", true, "DELETE" + crlf + "FROM GRP_EMPLE83 MNTB" + joinCola},
        {joinSql, "GRP_EMPLE83", "PG", false, "!No se puede borrar en grupo"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.sql.toStdString() + " / " + caso.driver.toStdString());
        // The dataset stays open from Iniciar or from the previous join case, so it is closed
        // before its command text is replaced.
        form->Maestro->Close();
        form->Maestro->SetCommandText(caso.sql);
        form->Maestro->SetSMainTable(caso.principal);
        Ugnnorma::gStDriver = caso.driver;
        // Only the join cases are opened, because their key marks live on the fields, which need
        // an open dataset. The others are rewritten as text alone, so their tables need not match
        // anything the fixture creates.
        if (caso.sql == joinSql) {
            form->Maestro->Open();
            for (int i = 0; i < form->Maestro->FieldCount(); ++i) {
                TField* f = form->Maestro->Fields()[i];
                TProviderFlags flags = f->ProviderFlags();
                // The key mark is removed from each field first, so what the server marked can't
                // influence the case. With llaves false no key is left and the join must be
                // refused; with it true just the two keys of the main table are marked, not
                // NRO_CONT of the contracts.
                flags.Exclude(pfInKey);
                if (caso.llaves && (f->FieldName() == "COD_EMPR" || f->FieldName() == "COD_EMPL"))
                    flags.Include(pfInKey);
                f->SetProviderFlags(flags);
            }
        }
        TStringList lista;
        try {
            form->GenerarSqlBorrado(&lista);
            EXPECT_EQ(Trim(lista.Text()), caso.esperado);
        } catch (const Exception& e) {
            // The "!" works both ways: an exception in a case that expects a statement fails here,
            // and a case that expects a refusal but gets a statement fails the comparison above,
            // since no statement starts with "!".
            EXPECT_TRUE(caso.esperado.startsWith("!") && e.Message().startsWith(caso.esperado.mid(1)))
                << e.Message().toStdString();
        }
    }
}

TEST_F(MasterGroupTest, DeleteGeneralRemovesTheSelectionAndLogsTheStatement)
{
    Iniciar();
    ASSERT_EQ(form->Maestro->RecordCount(), 2);
    Dialogs().ExpectMessage(mrYes, "Realmente Desea Borrar Toda La Selección?");
    form->LogGeneral1Click(form);
    // A finished group command leaves the dataset closed. Tests that go on must select again or
    // open it themselves.
    EXPECT_FALSE(form->Maestro->Active());
    EXPECT_EQ(Filas("COD_EMPR = 1 AND APE_EMPL = 'BORRAR'"), 0);
    EXPECT_EQ(Filas("COD_EMPR = 1 AND APE_EMPL = 'QUEDA'"), 1);
    EXPECT_EQ(Filas("COD_EMPR = 2"), 1);
    const QVariantList arreglo = UltimoEjecutarSQL();
    // A single element means that the delete travels without parameters: its conditions are all in
    // the text.
    ASSERT_EQ(arreglo.size(), 1);
    const QString sentencia = arreglo[0].toString();
    EXPECT_TRUE(sentencia.startsWith("DELETE\r\nFROM GRP_EMPLE83 WHERE ")) << sentencia.toStdString();
    // The general-log row: its columns as written.
    ASSERT_EQ(FilasLog(), 1);
    // COALESCE is needed because in PostgreSQL a null operand makes the whole concatenation null,
    // which would hide the other columns.
    EXPECT_EQ(pgScalar("SELECT LOG_TIPO || '|' || LOG_USUA || '|' || LOG_TABL || '|' || COALESCE(LOG_IPDI, '') "
                       "|| '|' || COALESCE(LOG_TERM, '') FROM GN_LOGBO")
                  .toString(),
              "D|ADMIN|GRP_EMPLE83|" + Ugnnorma::gStDirIP + "|" + form->gStMaquina);
    // The log must hold exactly the text the server was sent, line breaks included.
    EXPECT_EQ(pgScalar("SELECT LOG_REGI FROM GN_LOGBO").toString(), sentencia);
    EXPECT_TRUE(pgScalar("SELECT LOG_FECH > now() - interval '1 minute' FROM GN_LOGBO").toBool());

    // A join selection: only the main table's rows it holds go.
    pgExec("INSERT INTO GRP_EMPLE83 VALUES (1, 4, 'LIA', 'BORRAR', 1, 'X', now(), 'A')");
    // Record 4 has an AUX contract, so it is in the main table but outside the JEFE selection.
    // Records 1 and 2 are already gone, which leaves record 3 as the only row the join picks in
    // company 1.
    pgExec("INSERT INTO GRP_CONTR83 VALUES (1, 4, 1, 'AUX')");
    form->Maestro->SetCommandText(
        "SELECT E.COD_EMPR, E.COD_EMPL, C.NRO_CONT, E.ACT_USUA, E.ACT_HORA, E.ACT_ESTA FROM GRP_EMPLE83 E, GRP_CONTR83 C "
        "WHERE E.COD_EMPL = C.COD_EMPL AND E.COD_EMPR = C.COD_EMPR AND E.COD_EMPR = 1 AND C.COD_CARG = 'JEFE'");
    form->Maestro->Open();
    // The join delete needs the main table's key fields marked to tie the subquery to the rows;
    // without any marked the command refuses, as the statement table shows.
    for (const char* llave : {"COD_EMPR", "COD_EMPL"}) {
        TField* f = form->Maestro->FieldByName(llave);
        TProviderFlags flags = f->ProviderFlags();
        flags.Include(pfInKey);
        f->SetProviderFlags(flags);
    }
    Dialogs().ExpectMessage(mrYes, "Realmente Desea Borrar Toda La Selección?");
    form->LogGeneral1Click(form);
    EXPECT_EQ(Filas("COD_EMPR = 1 AND COD_EMPL = 3"), 0);
    EXPECT_EQ(Filas("COD_EMPR = 1 AND COD_EMPL = 4"), 1);
    // This row also has a JEFE contract, so only the COD_EMPR = 1 condition carried into the
    // subquery keeps it.
    EXPECT_EQ(Filas("COD_EMPR = 2"), 1);
    EXPECT_EQ(FilasLog(), 2);
}

TEST_F(MasterGroupTest, NoStatementWithoutItsLogRowAndNoLogRowForARefusedStatement)
{
    Iniciar();
    // The server refuses the delete (a row elsewhere refers to one of them):
    // its message, the rows kept, no log row left.
    pgExec("CREATE TABLE GRP_HIJO83 (COD_EMPR smallint, COD_EMPL integer, "
           "FOREIGN KEY (COD_EMPR, COD_EMPL) REFERENCES GRP_EMPLE83 (COD_EMPR, COD_EMPL))");
    // One reference is enough: the delete is a single statement, so the refusal for record 2 also
    // keeps record 1.
    pgExec("INSERT INTO GRP_HIJO83 VALUES (1, 2)");
    Dialogs().ExpectMessage(mrYes, "Realmente Desea Borrar Toda La Selección?");
    try {
        form->LogGeneral1Click(form);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith("Error al borrar los Registros seleccionados: \r")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("grp_hijo83", Qt::CaseInsensitive)) << e.Message().toStdString();
    }
    // Three rows: the two selected ones and the one of company 2 with the same surname.
    EXPECT_EQ(Filas("APE_EMPL = 'BORRAR'"), 3);
    EXPECT_EQ(FilasLog(), 0);

    // The log row cannot be stored (the server refuses it): a clear message
    // and no statement sent.
    pgExec("DELETE FROM GRP_HIJO83");
    // The constraint refuses log rows for this table alone. PostgreSQL checks existing rows when
    // adding it, so the log must hold none for GRP_EMPLE83 at this point. The child rows were
    // deleted just before, so that the log is the only thing left to stop the command.
    pgExec("ALTER TABLE GN_LOGBO ADD CONSTRAINT GRP83_SIN_LOG CHECK (LOG_TABL <> 'GRP_EMPLE83')");
    Seleccionar(" AND E.APE_EMPL = 'BORRAR'");
    // Taken after the new selection and compared after the failure; the earlier refused delete is
    // already in the count.
    const int antes = LlamadasEjecutarSQL();
    Dialogs().ExpectMessage(mrYes, "Realmente Desea Borrar Toda La Selección?");
    try {
        form->LogGeneral1Click(form);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith("No fue posible grabar el log general")) << e.Message().toStdString();
    }
    pgExec("ALTER TABLE GN_LOGBO DROP CONSTRAINT IF EXISTS GRP83_SIN_LOG");
    EXPECT_EQ(LlamadasEjecutarSQL(), antes);
    EXPECT_EQ(Filas("APE_EMPL = 'BORRAR'"), 3);
    EXPECT_EQ(FilasLog(), 0);
}

TEST_F(MasterGroupTest, RightsWarningsChangeNothing)
{
    Iniciar();
    Ugnnorma::gpStPerBor = "N";
    Ugnnorma::gpStPerMod = "N";
    // Queues one expected message for each of the four commands. The text is the part common to
    // both warnings; the full texts and their order are compared afterwards.
    for (int i = 0; i < 4; ++i)
        Dialogs().ExpectMessage(mrOk, "Usuario No Tiene Permiso");
    // The commands are called through pointers to members of the base form, deletes first and
    // updates second, which is the order of the expected list.
    for (auto comando : {&TfrmFormaMaestro::LogGeneral1Click, &TfrmFormaMaestro::LogRegistro1Click})
        (form->*comando)(form);
    for (auto comando : {&TfrmFormaMaestro::LogGeneral2Click, &TfrmFormaMaestro::LogRegistro2Click})
        (form->*comando)(form);
    QStringList textos;
    for (const TDialogRequest& r : Dialogs().Shown(TDialogKind::Message))
        textos << r.Caption + "|" + r.Text;
    EXPECT_EQ(textos, (QStringList{"Grupo|Usuario No Tiene Permiso De Borrado", "Grupo|Usuario No Tiene Permiso De Borrado",
                                   "Grupo|Usuario No Tiene Permiso De Actualización en Grupo",
                                   "Grupo|Usuario No Tiene Permiso De Actualización en Grupo"}));
    EXPECT_EQ(Filas("APE_EMPL = 'BORRAR'"), 3);
    // A refused right returns before the command touches the selection, so the dataset remains
    // open, unlike after a completed command.
    EXPECT_TRUE(form->Maestro->Active());
}

TEST_F(MasterGroupTest, UpdateGeneralSendsItsArrayAndWrapsTheServerMessage)
{
    Iniciar();
    // Both answers are queued before the click because the command doesn't return until its
    // dialogs are closed: first the form with the new values, then the question. The comma in the
    // name checks that the value isn't split.
    Dialogs().ExpectModal(Escribir({{"NOM_EMPL", "NUEVO, NOMBRE"}, {"SUELDO", "300"}}));
    Dialogs().ExpectMessage(mrYes, "Realmente Desea Actualizar Toda La Selección?");
    form->LogGeneral2Click(form);
    EXPECT_FALSE(form->Maestro->Active());
    EXPECT_EQ(Filas("COD_EMPR = 1 AND NOM_EMPL = 'NUEVO, NOMBRE' AND SUELDO = 300 AND ACT_ESTA = 'M' "
                    "AND ACT_USUA = 'ADMIN'"),
              2);
    EXPECT_EQ(Filas("NOM_EMPL = 'EVA' AND SUELDO = 400"), 1);
    EXPECT_EQ(Filas("COD_EMPR = 2 AND NOM_EMPL = 'OTRA'"), 1);
    const QVariantList arreglo = UltimoEjecutarSQL();
    // One statement and three parameters: user, time and state for the audit columns. The values
    // typed in the form are not among them, so they travel inside the statement text.
    ASSERT_EQ(arreglo.size(), 4);
    EXPECT_TRUE(arreglo[0].toString().startsWith("UPDATE GRP_EMPLE83")) << arreglo[0].toString().toStdString();
    EXPECT_EQ(arreglo[1].toString(), "ADMIN");
    EXPECT_FALSE(arreglo[2].isNull());
    EXPECT_EQ(arreglo[3].toString(), "M");
    // The update is logged with type E, while the rows themselves get state M.
    EXPECT_EQ(pgScalar("SELECT LOG_TIPO || '|' || LOG_TABL FROM GN_LOGBO").toString(), "E|GRP_EMPLE83");

    // The server refuses the value: both messages, no log row left.
    pgExec("DELETE FROM GN_LOGBO");
    // The first update changed names and salaries but not surnames, so the same condition finds
    // the same two rows again.
    Seleccionar(" AND E.APE_EMPL = 'BORRAR'");
    Dialogs().ExpectModal(Escribir({{"SUELDO", "5000000"}}));
    Dialogs().ExpectMessage(mrYes, "Realmente Desea Actualizar Toda La Selección?");
    try {
        form->LogGeneral2Click(form);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        // The message nests two wrappers separated by carriage returns: outer heading, server
        // text, inner heading, server text again. The size is asserted first so that the indexing
        // below can't run past the end.
        const QStringList partes = e.Message().split('\r');
        ASSERT_GE(partes.size(), 4) << e.Message().toStdString();
        EXPECT_EQ(partes[0], "No fue posible actualizar la selección: ");
        EXPECT_TRUE(partes[1].contains("check", Qt::CaseInsensitive)) << e.Message().toStdString();
        EXPECT_EQ(partes[2], "Error al actualizar los Registros seleccionados: ");
        EXPECT_EQ(partes[3], partes[1]);
    }
    EXPECT_EQ(FilasLog(), 0);
    // The salary of 300 comes from the first update and shows that the refused one changed
    // nothing.
    EXPECT_EQ(Filas("SUELDO = 300"), 2);
}

TEST_F(MasterGroupTest, RecordByRecordCommands)
{
    Iniciar();
    // Update: a value holding a comma stays whole on every selected record.
    Dialogs().ExpectModal(Escribir({{"APE_EMPL", "GARCIA, LOPEZ"}}));
    Dialogs().ExpectMessage(mrYes, "Realmente Desea Actualizar Toda La Selección?");
    form->LogRegistro2Click(form);
    EXPECT_FALSE(form->Maestro->Active());
    EXPECT_EQ(Filas("COD_EMPR = 1 AND APE_EMPL = 'GARCIA, LOPEZ'"), 2);
    EXPECT_EQ(Filas("APE_EMPL = 'QUEDA'"), 1);

    // Delete: a failure part-way keeps the rows before it, restores the
    // handler put aside (the form's question runs again afterwards).
    pgExec("CREATE TABLE GRP_HIJO83 (COD_EMPR smallint, COD_EMPL integer, "
           "FOREIGN KEY (COD_EMPR, COD_EMPL) REFERENCES GRP_EMPLE83 (COD_EMPR, COD_EMPL))");
    pgExec("INSERT INTO GRP_HIJO83 VALUES (1, 2)");
    // The order is part of the test: record 1 must be deleted before record 2 hits the foreign
    // key, otherwise there would be no earlier row to check.
    Seleccionar(" AND E.APE_EMPL = 'GARCIA, LOPEZ' ORDER BY E.COD_EMPL");
    form->borradosPropios = 0;
    // Expected texts are patterns, so the question mark is escaped; left bare it would only make
    // the space before it optional.
    Dialogs().ExpectMessage(mrYes, "Realmente Desea Borrar Toda La Selección \\?");
    Dialogs().ExpectMessage(mrOk);  // the server's refusal, shown by the client dataset
    EXPECT_ANY_THROW(form->LogRegistro1Click(form));
    Dialogs().CheckAndReset();
    EXPECT_FALSE(form->Maestro->Active());
    // Each record is deleted on the server by itself, so the failure on record 2 doesn't bring
    // record 1 back. This differs from the general delete, which removes the whole selection or
    // nothing.
    EXPECT_EQ(Filas("COD_EMPR = 1 AND COD_EMPL = 1"), 0);
    EXPECT_EQ(Filas("COD_EMPR = 1 AND COD_EMPL = 2"), 1);
    EXPECT_GE(form->borradosPropios, 1);
    Seleccionar(" AND E.COD_EMPL = 3");
    // The form's own question is silent during the group command. Seeing it on a plain Delete
    // proves that its handler was put back even though the command ended in an exception;
    // answering no aborts with EAbort and keeps the row.
    Dialogs().ExpectMessage(mrNo, "Eliminar Registro \\?");
    EXPECT_THROW(form->Maestro->Delete(), EAbort);
    EXPECT_EQ(Filas("COD_EMPR = 1 AND COD_EMPL = 3"), 1);

    // Without the failure the selection empties, the descendant's handler
    // called for each record and no question asked.
    pgExec("DELETE FROM GRP_HIJO83");
    // Two records remain in company 1, number 2 with the new surname and number 3 with QUEDA,
    // hence the two handler calls expected below.
    Seleccionar(" AND E.APE_EMPL IN ('GARCIA, LOPEZ', 'QUEDA')");
    form->borradosPropios = 0;
    Dialogs().ExpectMessage(mrYes, "Realmente Desea Borrar Toda La Selección \\?");
    form->LogRegistro1Click(form);
    EXPECT_EQ(form->borradosPropios, 2);
    EXPECT_EQ(Filas("COD_EMPR = 1"), 0);
    EXPECT_EQ(Filas("COD_EMPR = 2"), 1);
}

TEST_F(MasterGroupTest, TextAndXmlExports)
{
    Iniciar();
    // No condition, only an order: all three rows of company 1 in a fixed sequence, which the
    // exact text comparison needs.
    Seleccionar(" ORDER BY E.COD_EMPL");
    const QString archivo = home.filePath("exp.txt");
    // Reads the file anew on each call, since every text export writes to the same path. It uses
    // EXPECT because a fatal assertion can't be used in a function that returns a value.
    auto lineas = [&]() {
        QFile f(archivo);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromUtf8(f.readAll());
    };
    // Not an auditor: the audit columns left out; an empty first value
    // still writes its tab; CR LF, no title line. The audit names are
    // compared exactly, in upper case when the button upper-cases: first
    // with the button set to the case the server gives the names.
    const bool mayusculas = form->Maestro->FieldByName("ACT_USUA")->FieldName() == "ACT_USUA";
    form->DBQbe1->SQLUpperCase = mayusculas;
    form->ExportarCDS(1, archivo);
    // Record 2 has a null name, which shows as two tabs in a row, so later columns keep their
    // position.
    EXPECT_EQ(lineas(), "1\t1\tANA\tBORRAR\t100\r\n1\t2\t\tBORRAR\t250\r\n1\t3\tEVA\tQUEDA\t400\r\n");
    // With the opposite case setting the audit names no longer match the fields, so the columns
    // are exported. Only the start of the text is compared because ACT_HORA holds the time of the
    // insert.
    form->DBQbe1->SQLUpperCase = !mayusculas;
    form->ExportarCDS(1, archivo);
    EXPECT_TRUE(lineas().startsWith("1\t1\tANA\tBORRAR\t100\tX\t")) << lineas().toStdString();
    form->DBQbe1->SQLUpperCase = mayusculas;
    // The case setting is back to the matching one, so here it is the auditor flag alone that lets
    // the audit columns through.
    Ugnnorma::gBoUsuaAudi = true;
    form->ExportarCDS(1, archivo);
    EXPECT_TRUE(lineas().startsWith("1\t1\tANA\tBORRAR\t100\tX\t")) << lineas().toStdString();
    Ugnnorma::gBoUsuaAudi = false;
    // The XML packet loads back.
    const QString xml = home.filePath("exp.xml");
    form->ExportarCDS(2, xml);
    // A plain dataset with no connection or provider: whatever it shows must come from the file.
    TClientDataSet copia(nullptr);
    copia.LoadFromFile(xml);
    EXPECT_EQ(copia.RecordCount(), 3);
    EXPECT_EQ(copia.FieldByName("NOM_EMPL")->AsString(), "ANA");
}

TEST_F(MasterGroupTest, ColumnSumOnTheServer)
{
    Iniciar();
    form->DBGFrm->SetSelectedField(form->Maestro->FieldByName("SUELDO"));
    Dialogs().ExpectMessage(mrOk, "(?i)sueldo : ");
    form->SumatoriaColumna(form);
    auto mensajes = Dialogs().Shown(TDialogKind::Message);
    ASSERT_EQ(mensajes.size(), 1);
    // 100 + 250 for the two selected rows. Without the company condition the 700 of company 2
    // would make it 1050. The text is upper-cased because the case of the field name isn't fixed.
    EXPECT_EQ(mensajes[0].Text.toUpper(), "SUELDO : 350");
    Dialogs().CheckAndReset();
    // A literal keeps its case: the sum reads the same rows the grid holds.
    pgExec("UPDATE GRP_EMPLE83 SET NOM_EMPL = 'eva' WHERE COD_EMPL = 3");
    // Gives 100 + 400 = 500. If the statement were upper-cased as a whole, 'EVA' would no longer
    // match the stored 'eva' and the sum would be 100.
    Seleccionar(" AND E.NOM_EMPL IN ('ANA', 'eva')");
    form->DBGFrm->SetSelectedField(form->Maestro->FieldByName("SUELDO"));
    Dialogs().ExpectMessage(mrOk, "(?i)sueldo : ");
    form->SumatoriaColumna(form);
    mensajes = Dialogs().Shown(TDialogKind::Message);
    ASSERT_EQ(mensajes.size(), 1);
    EXPECT_EQ(mensajes[0].Text.toUpper(), "SUELDO : 500");
    Dialogs().CheckAndReset();
    // A text column is refused.
    form->DBGFrm->SetSelectedField(form->Maestro->FieldByName("NOM_EMPL"));
    try {
        form->SumatoriaColumna(form);
        ADD_FAILURE() << "summed";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Funcionalidad No Aplica Para Este Tipo de Dato!!!");
    }
    // The refusal comes as an exception alone; the list was reset before the attempt, so it would
    // show any message put up besides.
    EXPECT_TRUE(Dialogs().Shown(TDialogKind::Message).isEmpty());
}

TEST_F(MasterGroupTest, PasteWithAndWithoutCopyTakesTheServerClock)
{
    Iniciar();
    // Without a copy: only the audit columns are set.
    form->SpeedButton4Click(form);
    ASSERT_EQ(form->Maestro->State(), dsInsert);
    EXPECT_TRUE(form->Maestro->FieldByName("NOM_EMPL")->IsNull());
    EXPECT_EQ(form->Maestro->FieldByName("ACT_USUA")->AsString(), "ADMIN");
    EXPECT_EQ(form->Maestro->FieldByName("ACT_ESTA")->AsString(), "A");
    EXPECT_FALSE(form->Maestro->FieldByName("ACT_HORA")->IsNull());
    // The dataset is left in insert state by the paste, so the unposted record is discarded before
    // the next selection.
    form->Maestro->Cancel();
    // A copy of the first record, pasted and posted as a new one.
    Seleccionar(" AND E.COD_EMPL = 1");
    form->SpeedButton2Click(form);
    EXPECT_TRUE(form->gBoCopyPaste);
    form->SpeedButton4Click(form);
    ASSERT_EQ(form->Maestro->State(), dsInsert);
    EXPECT_EQ(form->Maestro->FieldByName("NOM_EMPL")->AsString(), "ANA");
    EXPECT_EQ(form->Maestro->FieldByName("SUELDO")->AsInteger(), 100);
    // The copied row has X as its user, so ADMIN here shows that the audit columns are set anew
    // rather than copied with the rest.
    EXPECT_EQ(form->Maestro->FieldByName("ACT_USUA")->AsString(), "ADMIN");
    // The pasted record carries the key of its source, and posting it unchanged would violate the
    // primary key (COD_EMPR, COD_EMPL).
    form->Maestro->FieldByName("COD_EMPL")->SetAsInteger(9);
    form->Maestro->Post();
    EXPECT_EQ(Filas("COD_EMPR = 1 AND COD_EMPL = 9 AND NOM_EMPL = 'ANA' AND ACT_USUA = 'ADMIN' AND ACT_ESTA = 'A' "
                    "AND ACT_HORA > now() - interval '1 minute'"),
              1);
}

TEST_F(MasterGroupTest, InsertRightNoKeepsDownAndTabFromAppending)
{
    Iniciar();
    // Showing runs the start-up again: the selection comes after it.
    form->Show();
    Seleccionar(" AND E.APE_EMPL = 'BORRAR'");
    // Sends the key straight to the grid's view, so it doesn't depend on which widget has the
    // focus, and then runs pending events so that their effects are complete before the state is
    // read.
    auto tecla = [&](Qt::Key k) {
        QKeyEvent ev(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(form->DBGFrm->View(), &ev);
        QApplication::processEvents();
    };
    // Tab is tried from the last column, where there is no further column to move to and the grid
    // would go on to a new record.
    const int ultima = form->DBGFrm->Columns()->Count() - 1;
    const struct {
        const char* insertar;
        Qt::Key k;
        bool ultimaColumna;
        TDataSetState estado;
    } casos[] = {
        {"N", Qt::Key_Down, false, dsBrowse},
        {"N", Qt::Key_Tab, true, dsBrowse},
        {"N", Qt::Key_Insert, false, dsBrowse},
        {"S", Qt::Key_Down, false, dsInsert},
        {"S", Qt::Key_Tab, true, dsInsert},
        {"S", Qt::Key_Insert, false, dsInsert},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::string(caso.insertar) + " " + std::to_string(int(caso.k)));
        // The right is changed while the form is open, so the grid must consult it at each key and
        // not just at start-up.
        Ugnnorma::gpStPerIns = caso.insertar;
        // Down and Tab can append only from the last record; from an earlier one they would just
        // move.
        form->Maestro->Last();
        form->DBGFrm->SetSelectedIndex(caso.ultimaColumna ? ultima : 0);
        tecla(caso.k);
        EXPECT_EQ(form->Maestro->State(), caso.estado);
        if (form->Maestro->State() == dsInsert)
            form->Maestro->Cancel();
        // The same two rows in every case: a refused key adds nothing, and a begun insert leaves
        // nothing once cancelled.
        EXPECT_EQ(form->Maestro->RecordCount(), 2);
    }
}

}  // namespace
