// The field change log on the PostgreSQL fixture through the local
// application server, logging a client dataset on the employees: one GN_LOGCA
// row per changed field, the alert rules of GN_PRONC and the alert notes of
// every active user of type "D" (numbered one by one), deletes, the
// table-name rule, the checks, and what a refused row does to the user's
// post or delete.
#include <gtest/gtest.h>

#include <QStringList>

#include "content/UNotas.h"
#include "content/ZLogCampo.h"
#include "controls/UZNavegador.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/core/Exceptions.h"
#include "platform/db/DBClient.h"
#include "platform/ui/Dialogs.h"
#include "support/PgFixture.h"
#include "support/ServerSpy.h"

using namespace ostrak::test;

namespace {

// The column order matters to the tests: a delete's text lists the fields in this order, its log
// row names the first one, and the checks test edits the field at index 2, NOM_EMPL. The single
// space after FROM is what lets the logger read BI_EMPLE as the table name.
const QString kEmpleados = QStringLiteral(
    "SELECT COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL, BOX_MAIL, ACT_USUA, ACT_HORA, ACT_ESTA FROM BI_EMPLE "
    "WHERE COD_EMPR = 1 ORDER BY COD_EMPL");

// Each test starts from emptied log, rule and note tables, with a logger attached to an open
// employee dataset. Posting or deleting on emp makes the logger write its rows through conn, and
// the tests then read the tables directly with pgScalar, so they see what reached the database and
// not what the client holds.
class LogCampoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server has to be registered before the connection opens, since the connection finds
        // it by the name set below.
        RegisterLocalAppServer();
        conn.TDispatchConnection::SetServerName(OstrakAppServerProgID);
        conn.Open();
        // A run cut short may leave this constraint behind, and it would then refuse log rows in
        // the other tests.
        pgExec("ALTER TABLE GN_LOGCA DROP CONSTRAINT IF EXISTS chk_logcampo_prueba");
        pgExec("DELETE FROM GN_LOGCA");
        pgExec("DELETE FROM GN_PRONC");
        pgExec("DELETE FROM GN_NFILE");
        pgExec("DELETE FROM GN_CONOT");
        // The expected note numbers 1 and 2 hold only if no earlier note exists.
        pgExec("DELETE FROM GN_NOTAS");
        pgExec("DELETE FROM GN_USUAR WHERE COD_USUA IN ('LCJEFE', 'LCINACT', 'LCUSU')");
        // TearDown leaves employee 1099 in place, so a row from the previous test has to go before
        // the insert below.
        pgExec("DELETE FROM BI_EMPLE WHERE COD_EMPL = 1099");
        // Recipients: ADMIN (demo) and LCJEFE; an inactive "D" and a "U" are not.
        pgExec("INSERT INTO GN_USUAR (COD_USUA, NOM_USUA, TIP_USUA, EST_USUA) VALUES "
               "('LCJEFE', 'JEFE', 'D', 'A'), ('LCINACT', 'INACTIVO', 'D', 'I'), ('LCUSU', 'USUARIO', 'U', 'A')");
        // A spare employee, so that the delete tests do not use up one of the demo rows.
        pgExec("INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL) VALUES (1, 1099, 'TEMPORAL', 'PRUEBA')");
        emp = new SClientDataSet(nullptr);
        emp->SetName("CdsEmpleados");
        emp->SetRemoteServer(&conn);
        emp->SetProviderName("DtsPTemporal");
        emp->SetCommandText(kEmpleados);
        emp->Open();
        log = new TZLogCampo(nullptr);
        log->SetRemoteServer(&conn);
        log->SetUsuario("ADMIN");
        log->SetPrograma("NMEMPLE");
        log->SetDataSet(emp);
    }
    void TearDown() override
    {
        // The logger goes first because on its end it gives the dataset its own handlers back,
        // which needs a live dataset. The connection is a member and outlives both.
        delete log;
        delete emp;
        pgExec("ALTER TABLE GN_LOGCA DROP CONSTRAINT IF EXISTS chk_logcampo_prueba");
        pgExec("DELETE FROM GN_USUAR WHERE COD_USUA IN ('LCJEFE', 'LCINACT', 'LCUSU')");
        // The dialog service is a shared instance, so its expectations are settled here and do not
        // carry over into the next test.
        TDialogService::Instance().CheckAndReset();
    }

    // The values go into the SQL by position and without escaping, so the arguments must not
    // contain quotes.
    static void regla(const QString& usuario, const QString& programa, const QString& campo)
    {
        pgExec(QStringLiteral("INSERT INTO GN_PRONC VALUES ('%1', '%2', '%3')").arg(usuario, programa, campo));
    }

    // The GN_LOGCA rows as text, in the order written (date and time left out).
    static QStringList filas()
    {
        // concat_ws leaves out NULL columns, separator included, so an unexpected NULL shortens
        // the row and the comparison fails. The closing date check prints as "t" when the date is
        // set.
        const QString t = pgScalar("SELECT string_agg(concat_ws('|', LOG_TIPO, LOG_USUA, LOG_TABL, LOG_REGI, "
                                   "LOG_IPDI, LOG_TERM, LOG_EMPL, TIP_IMPA, LOG_CAMP, VAL_INIC, VAL_FINA, "
                                   "(LOG_FECH IS NOT NULL)), '#' ORDER BY LOG_CONT) FROM GN_LOGCA")
                              .toString();
        // With no rows string_agg gives NULL, which arrives as an empty text; splitting that would
        // give a list of one empty entry instead of an empty list.
        return t.isEmpty() ? QStringList() : t.split('#');
    }

    // Builds the expected row in the column order of filas(). Address and machine name come from
    // the logger itself because they depend on where the test runs. The employee number prints as
    // "1002" for 1002.0.
    QString fila(const QString& tipo, const QString& regi, double empleado, const QString& impa,
                 const QString& campo, const QString& antes, const QString& ahora) const
    {
        return QStringList({tipo, "ADMIN", "BI_EMPLE", regi, log->IPAddress(), log->MachineName(),
                            QString::number(empleado), impa, campo, antes, ahora, "t"})
            .join('|');
    }

    // The alert notes: number, recipient and their texts.
    static QStringList notas()
    {
        // DES_NOT2 is coalesced so that its place stays visible as "||" in a delete note, where
        // concat_ws would drop a NULL. The seven one-letter columns are joined with ||, so SUN1NSA
        // reads ALE_NOTA S, TIP_ALER U, CUM_ALER N, PRI_ALER 1, COR_ALER N, MOS_NOTA S, ACT_ESTA
        // A; a NULL in one of them would remove the whole group.
        const QString t =
            pgScalar("SELECT string_agg(concat_ws('|', RTRIM(FOR_NOTA), RMT_NOTA, RTRIM(USU_NOTA), RTRIM(USU_ALTE), "
                     "RTRIM(CON_CAMP), RTRIM(TEM_NOTA), RTRIM(DES_NOT1), COALESCE(RTRIM(DES_NOT2), ''), "
                     "ALE_NOTA || TIP_ALER || CUM_ALER || PRI_ALER || COR_ALER || MOS_NOTA || ACT_ESTA, "
                     "RTRIM(ACT_USUA), (FEC_ALER IS NOT NULL AND FEC_NOTA IS NOT NULL AND ACT_HORA IS NOT NULL)), "
                     "'#' ORDER BY RMT_NOTA) FROM GN_NOTAS")
                .toString();
        return t.isEmpty() ? QStringList() : t.split('#');
    }

    static QString textoNotas()
    {
        return pgScalar("SELECT string_agg(LIT_NOTA, '#' ORDER BY RMT_NOTA) FROM GN_NOTAS").toString();
    }

    // Sets all values within one Edit and Post, so the logger sees them as a single change. A
    // failed Locate ends only this helper, not the calling test, and an exception from Post passes
    // through to the caller.
    void editar(double empleado, const QList<std::pair<const char*, QString>>& valores)
    {
        ASSERT_TRUE(emp->Locate("COD_EMPL", empleado));
        emp->Edit();
        for (const auto& [campo, valor] : valores)
            emp->FieldByName(campo)->SetAsString(valor);
        emp->Post();
    }

    SDCOMConnection conn;
    SClientDataSet* emp = nullptr;
    TZLogCampo* log = nullptr;
};

TEST_F(LogCampoTest, AnEditWritesOneRowPerChangedFieldAndAlertsTheActiveDirectors)
{
    // The only rule of the four that matches user, program and field exactly; hence "S" for
    // NOM_EMPL and "N" for BOX_MAIL below.
    regla("ADMIN", "NMEMPLE", "NOM_EMPL");
    regla("ADMIN", "OTRO", "BOX_MAIL");   // another program
    regla("admin", "NMEMPLE", "BOX_MAIL");  // another user: rules match with case
    regla("ADMIN", "NMEMPLE", "nom_empl");  // the field as the dataset spells it only
    ASSERT_TRUE(emp->Locate("COD_EMPL", 1002));
    // Both times are read back as the field's own text, so the expected message does not depend on
    // the date format.
    const QString horaAntes = emp->FieldByName("ACT_HORA")->AsString();
    emp->Edit();
    emp->FieldByName("NOM_EMPL")->SetAsString("CARLOS ALBERTO");
    emp->FieldByName("BOX_MAIL")->SetAsString("carlos@ostrak.test");
    emp->FieldByName("ACT_HORA")->SetAsDateTime(EncodeDateTime(2026, 5, 4, 3, 2, 1, 0));
    const QString horaAhora = emp->FieldByName("ACT_HORA")->AsString();
    emp->Post();
    // The text lists the changed fields in dataset order and includes ACT_HORA, although that
    // audit column gets no row of its own.
    const QString regi = "NOM_EMPL: Anterior = CARLOS, Actual = CARLOS ALBERTO\r\n"
                         "BOX_MAIL: Anterior = carlos.martinez@ostrak.test, Actual = carlos@ostrak.test\r\n"
                         "ACT_HORA: Anterior = " + horaAntes + ", Actual = " + horaAhora + "\r\n";
    // Both rows carry the same full text; only the field, its two values and the alert mark
    // differ.
    EXPECT_EQ(filas(), QStringList({fila("E", regi, 1002, "S", "NOM_EMPL", "CARLOS", "CARLOS ALBERTO"),
                                    fila("E", regi, 1002, "N", "BOX_MAIL", "carlos.martinez@ostrak.test",
                                         "carlos@ostrak.test")}));
    EXPECT_EQ(log->TableName(), "BI_EMPLE");
    EXPECT_FALSE(log->IPAddress().isEmpty());
    // One note per active user of type "D", each numbered on its own.
    EXPECT_EQ(notas(), QStringList({"FrmMEMPLE|1|ADMIN|ADMIN|Actualización|Actualización de Registro|Usuario que "
                                    "Actualiza ADMIN|Campo Actualizado NOM_EMPL|SUN1NSA|ADMIN|t",
                                    "FrmMEMPLE|2|LCJEFE|LCJEFE|Actualización|Actualización de Registro|Usuario que "
                                    "Actualiza ADMIN|Campo Actualizado NOM_EMPL|SUN1NSA|ADMIN|t"}));
    // Each recipient gets the text of the whole change, including the fields that have no rule.
    EXPECT_EQ(textoNotas(), regi + "#" + regi);
    EXPECT_EQ(pgScalar("SELECT NOM_EMPL FROM BI_EMPLE WHERE COD_EMPL = 1002").toString(), "CARLOS ALBERTO");

    // An edit that changes nothing, or one of the audit columns only, writes nothing.
    pgExec("DELETE FROM GN_LOGCA");
    // The field is assigned but keeps its value, so the logger must compare contents and not
    // merely notice an assignment.
    editar(1002, {{"NOM_EMPL", "CARLOS ALBERTO"}});
    editar(1002, {{"ACT_USUA", "OTRO"}, {"ACT_ESTA", "M"}});
    EXPECT_EQ(filas(), QStringList());
    // Switched off: nothing either.
    log->SetEnabled(false);
    editar(1002, {{"NOM_EMPL", "CARLOS"}});
    EXPECT_EQ(filas(), QStringList());
    // These are the two notes of the first edit; the three later edits added none.
    EXPECT_EQ(notas().size(), 2);
}

TEST_F(LogCampoTest, TwoAlertingFieldsGiveEachRecipientTwoNotesAndEachNoteIsItsOwn)
{
    regla("ADMIN", "NMEMPLE", "NOM_EMPL");
    regla("ADMIN", "NMEMPLE", "APE_EMPL");
    // A note of the screen already there: the alerts come after it.
    pgExec("INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, TEM_NOTA, USU_NOTA, TIP_ALER) "
           "VALUES ('FrmMEMPLE', 5, 'Anterior', 'NOMINA', 'U')");
    // The numbers as the logger posts them, before any server sees them.
    QList<int> enviados;
    // The hook reads each number on the client just before its post, which shows that the logger
    // numbers the notes itself and does not leave it to the server.
    log->NoteWriter()->BeforePost = [&enviados](TDataSet* d) {
        enviados << d->FieldByName("RMT_NOTA")->AsInteger();
    };
    editar(1003, {{"NOM_EMPL", "INGRID MARIA"}, {"APE_EMPL", "ONEIL"}});
    // Numbering goes on from the existing 5, field by field and within each field recipient by
    // recipient: NOM_EMPL takes 6 and 7, APE_EMPL takes 8 and 9.
    EXPECT_EQ(enviados, QList<int>({6, 7, 8, 9}));
    const QString numeros =
        pgScalar("SELECT string_agg(RMT_NOTA || ':' || RTRIM(USU_NOTA) || ':' || COALESCE(RTRIM(DES_NOT2), ''), ',' "
                 "ORDER BY RMT_NOTA) FROM GN_NOTAS")
            .toString();
    EXPECT_EQ(numeros,
              "5:NOMINA:,6:ADMIN:Campo Actualizado NOM_EMPL,7:LCJEFE:Campo Actualizado NOM_EMPL,"
              "8:ADMIN:Campo Actualizado APE_EMPL,9:LCJEFE:Campo Actualizado APE_EMPL");
    EXPECT_EQ(pgScalar("SELECT string_agg(TIP_IMPA, '' ORDER BY LOG_CONT) FROM GN_LOGCA").toString(), "SS");

    // One recipient deletes one of his notes in the notes window: the others stay.
    TDialogService::Instance().ExpectModal(
        [](TForm* f) {
            auto* n = qobject_cast<TFrmNotas*>(f);
            ASSERT_NE(n, nullptr);
            // Of the five notes in the table, the window shows LCJEFE only 7 and 9.
            ASSERT_EQ(n->QryGnNotas->RecordCount(), 2);  // his two, not the others'
            ASSERT_TRUE(n->QryGnNotas->Locate("RMT_NOTA", 7));
            n->DBNvgNotas->BtnClick(nbDelete);
            n->Close();
        },
        "TFrmNotas");
    // The answer to the delete question must be queued before the window opens, because the
    // question comes up while the window is still running.
    TDialogService::Instance().ExpectMessage(IDYES);
    {
        TFrmNotas f(nullptr);
        f.PGenerarNotas(nullptr, &conn, "LCJEFE", "FrmMEMPLE", "Empleados", "", "", "");
    }
    EXPECT_EQ(pgScalar("SELECT string_agg(RMT_NOTA::text, ',' ORDER BY RMT_NOTA) FROM GN_NOTAS").toString(),
              "5,6,8,9");
}

TEST_F(LogCampoTest, ADeleteWritesOneRowAndAlertsForAnyRuleOfTheUserAndProgram)
{
    // No field has this name: for a delete, the logger looks only at user and program.
    regla("ADMIN", "NMEMPLE", "CUALQUIERA");
    ASSERT_TRUE(emp->Locate("COD_EMPL", 1099));
    // A delete lists all the fields of the dataset, with nothing after the equals sign for the
    // empty ones.
    const QString regi = "COD_EMPR = 1\r\nCOD_EMPL = 1099\r\nNOM_EMPL = TEMPORAL\r\nAPE_EMPL = PRUEBA\r\n"
                         "BOX_MAIL = \r\nACT_USUA = \r\nACT_HORA = \r\nACT_ESTA = \r\n";
    emp->Delete();
    // The single row names the dataset's first field, COD_EMPR, with its value 1 as the old value
    // and "0" as the new one.
    EXPECT_EQ(filas(), QStringList({fila("D", regi, 1099, "S", "COD_EMPR", "1", "0")}));
    EXPECT_EQ(notas(), QStringList({"FrmMEMPLE|1|ADMIN|ADMIN|Borrado|Borrado de Registro|Usuario que borro "
                                    "ADMIN||SUN1NSA|ADMIN|t",
                                    "FrmMEMPLE|2|LCJEFE|LCJEFE|Borrado|Borrado de Registro|Usuario que borro "
                                    "ADMIN||SUN1NSA|ADMIN|t"}));
    EXPECT_EQ(textoNotas(), regi + "#" + regi);
    EXPECT_EQ(pgScalar("SELECT COUNT(*) FROM BI_EMPLE WHERE COD_EMPL = 1099").toInt(), 0);
    // Another program: no rule, "N" and no note.
    pgExec("DELETE FROM GN_LOGCA");
    pgExec("INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL) VALUES (1, 1099, 'TEMPORAL', 'PRUEBA')");
    // The row was put back behind the dataset's back, so it has to be fetched again before Locate
    // can find it.
    emp->Close();
    emp->Open();
    log->SetPrograma("NMCONTR");
    ASSERT_TRUE(emp->Locate("COD_EMPL", 1099));
    emp->Delete();
    EXPECT_EQ(filas(), QStringList({fila("D", regi, 1099, "N", "COD_EMPR", "1", "0")}));
    EXPECT_EQ(notas().size(), 2);
}

TEST_F(LogCampoTest, ARefusedRowFailsTheEditButNeverTheDelete)
{
    regla("ADMIN", "NMEMPLE", "NOM_EMPL");
    // The server refuses the row of APE_EMPL and every delete row.
    pgExec("ALTER TABLE GN_LOGCA ADD CONSTRAINT chk_logcampo_prueba CHECK (LOG_CAMP <> 'APE_EMPL' AND "
           "LOG_TIPO <> 'D')");
    // The fields are logged in dataset order, so NOM_EMPL goes out and is accepted before APE_EMPL
    // is refused.
    ASSERT_TRUE(emp->Locate("COD_EMPL", 1001));
    emp->Edit();
    emp->FieldByName("NOM_EMPL")->SetAsString("INES MARIA");
    emp->FieldByName("APE_EMPL")->SetAsString("GARCIA");
    try {
        emp->Post();
        ADD_FAILURE() << "posted";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains("chk_logcampo_prueba")) << e.Message().toStdString();
    }
    // The refusal comes before the post is carried out, so the user's edit stays open with its
    // values until it is cancelled.
    EXPECT_EQ(emp->State(), dsEdit);
    emp->Cancel();
    EXPECT_EQ(pgScalar("SELECT NOM_EMPL FROM BI_EMPLE WHERE COD_EMPL = 1001").toString(), "INES");
    // What went out for the earlier field stays: its row and its notes.
    EXPECT_EQ(pgScalar("SELECT string_agg(LOG_CAMP, ',') FROM GN_LOGCA").toString(), "NOM_EMPL");
    EXPECT_EQ(notas().size(), 2);
    // The delete goes on without its row.
    ASSERT_TRUE(emp->Locate("COD_EMPL", 1099));
    // The constraint refuses the "D" row too, but here the logger lets the error pass and the
    // employee is still deleted.
    emp->Delete();
    EXPECT_EQ(pgScalar("SELECT COUNT(*) FROM BI_EMPLE WHERE COD_EMPL = 1099").toInt(), 0);
    EXPECT_EQ(pgScalar("SELECT COUNT(*) FROM GN_LOGCA WHERE LOG_TIPO = 'D'").toInt(), 0);
    // Nothing of the refused rows waits to go out with the next one.
    pgExec("ALTER TABLE GN_LOGCA DROP CONSTRAINT chk_logcampo_prueba");
    // With the constraint gone, a leftover APE_EMPL or delete row would now be accepted and show
    // up in the list below.
    editar(1001, {{"BOX_MAIL", "ines@ostrak.test"}});
    EXPECT_EQ(pgScalar("SELECT string_agg(LOG_CAMP, ',' ORDER BY LOG_CONT) FROM GN_LOGCA").toString(),
              "NOM_EMPL,BOX_MAIL");
}

TEST_F(LogCampoTest, TheTableNameRule)
{
    // The name starts one character after the first FROM, ends at a space, tab, comma or the end,
    // and comes back in capitals. With two spaces or a line break after FROM, the reading stops at
    // once and gives an empty name. In "SELECT FROM_DATE FROM X" the underscore is the skipped
    // character, which leaves DATE.
    const QList<std::pair<const char*, const char*>> casos = {
        {"SELECT * FROM GN_EMPRE WHERE COD_EMPR = 1", "GN_EMPRE"},
        {"select * from gn_empre,gn_usuar", "GN_EMPRE"},
        {"SELECT * FROM GN_EMPRE", "GN_EMPRE"},
        {"SELECT * FROM GN_EMPRE\tWHERE 1 = 1", "GN_EMPRE"},
        {"SELECT * FROM\r\nGN_EMPRE", ""},
        {"SELECT * FROM  GN_EMPRE", ""},
        {"SELECT 1", ""},
        {"SELECT FROM_DATE FROM X", "DATE"},  // the first "FROM" wherever it is
    };
    for (const auto& [sql, tabla] : casos)
        EXPECT_EQ(TZLogCampo::TableNameFromCommandText(sql), tabla) << sql;
    // Through the logger: no name, no post.
    log->SetDataSet(nullptr);
    emp->Close();
    emp->SetCommandText("SELECT COD_EMPR, COD_EMPL, NOM_EMPL FROM\r\nBI_EMPLE WHERE COD_EMPR = 1");
    emp->Open();
    TZLogCampo otro(nullptr);
    otro.SetRemoteServer(&conn);
    otro.SetUsuario("ADMIN");
    otro.SetDataSet(emp);
    emp->Edit();
    emp->FieldByName("NOM_EMPL")->SetAsString("X");
    try {
        emp->Post();
        ADD_FAILURE() << "posted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "No se encontró el nombre de la tabla");
    }
    emp->Cancel();
}

TEST_F(LogCampoTest, TheChecksAndTheDatasetsOwnHandlers)
{
    log->SetDataSet(nullptr);
    QStringList propios;
    auto* otroDs = new TClientDataSet(nullptr);
    otroDs->FieldDefs().Add("COD_EMPL", ftInteger);
    otroDs->CreateDataSet();
    otroDs->AppendRecord({1});
    auto* sinServidor = new SClientDataSet(nullptr);
    // The post after the logger's end must succeed although this dataset has no server.
    sinServidor->SetAutoApply(false);  // nowhere to apply to
    sinServidor->FieldDefs().Add("COD_EMPL", ftInteger);
    sinServidor->CreateDataSet();
    sinServidor->AppendRecord({1});
    struct Caso {
        TDataSet* ds;
        bool servidor;
        const char* mensaje;
    };
    // Each case lacks one condition: a server on the logger, a dataset of the supported class, a
    // server on the dataset.
    const Caso casos[] = {
        {emp, false, "La propiedad RemoteServer no ha sido asignada."},
        {otroDs, true, "El componente TClientDataSet no tiene programación"},
        {sinServidor, true, "El DataSet no tiene asignada la propiedad RemoteServer"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.mensaje);
        // The handlers are set before the logger is attached, so it finds them in place and has to
        // call them as well as its own check.
        c.ds->BeforePost = [&propios](TDataSet*) { propios << "post"; };
        c.ds->BeforeDelete = [&propios](TDataSet*) { propios << "delete"; };
        propios.clear();
        {
            TZLogCampo l(nullptr);
            l.SetUsuario("ADMIN");
            if (c.servidor)
                l.SetRemoteServer(&conn);
            l.SetDataSet(c.ds);
            c.ds->First();
            c.ds->Edit();
            // The employee dataset has eight fields, so this picks index 2, NOM_EMPL; the two
            // single-column datasets use index 0. The text "7" suits both a name and an integer.
            c.ds->Fields()[1 < c.ds->FieldCount() ? 2 : 0]->SetAsString("7");
            for (int paso = 0; paso < 2; ++paso) {
                try {
                    paso == 0 ? c.ds->Post() : c.ds->Delete();
                    ADD_FAILURE() << "carried out";
                } catch (const Exception& e) {
                    EXPECT_EQ(e.Message(), c.mensaje);
                }
                if (paso == 0) {
                    EXPECT_EQ(c.ds->State(), dsEdit);
                    // The refused post leaves the edit open; cancelling it lets the second pass
                    // delete from the browse state.
                    c.ds->Cancel();
                }
            }
            // The dataset's own handlers ran first.
            EXPECT_EQ(propios, QStringList({"post", "delete"}));
        }
        // The logger's end gives them back.
        propios.clear();
        c.ds->Edit();
        c.ds->Post();
        EXPECT_EQ(propios, QStringList({"post"}));
        // The handlers hold a reference to the local list, while emp lives on until TearDown, so
        // they must not stay attached.
        c.ds->BeforePost = nullptr;
        c.ds->BeforeDelete = nullptr;
    }
    delete sinServidor;
    delete otroDs;
    // Neither the refused posts and deletes nor the posts without a logger left a row.
    EXPECT_EQ(filas(), QStringList());
}

}  // namespace
