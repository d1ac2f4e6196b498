// The group update on the PostgreSQL fixture through the local application
// server: the updatable columns of a two-table query, the statements for one
// table and for a join (drivers "PG" and "MSSQL") as text, every "PG"
// statement sent through EjecutarSQL changing exactly the selected rows and
// their audit columns, the form driven headless (grid, search, "Si"/"No"),
// the refusals, the by-record pairs, and the group update's field list
// beside query by example's in one unit.
#include <gtest/gtest.h>

#include <QPushButton>

#include "data/Gn_globa.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "formsvc/UGnUpdate.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/core/DateUtils.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/ui/Dialogs.h"
#include "support/PgFixture.h"
#include "support/ServerSpy.h"
#include "support/QtPrinters.h"

using namespace ostrak::test;

namespace {

// The two tables are joined on the composite key COD_EMPR and COD_EMPL, and :PCOD_EMPR stays an
// open parameter. Both E and C columns are selected, so the tests can tell which belong to the
// updated table. The ORDER BY is there to be dropped, since an UPDATE cannot carry it.
const QString kJoin = QStringLiteral(
    "SELECT E.COD_EMPR, E.COD_EMPL, E.NOM_EMPL, E.APE_EMPL, E.FEC_NACI, E.BOX_MAIL, E.ACT_USUA, C.NRO_CONT, "
    "C.FEC_INGR\r\nFROM BI_EMPLE E, NM_CONTR C\r\nWHERE E.COD_EMPR = C.COD_EMPR AND E.COD_EMPL = C.COD_EMPL "
    "AND C.COD_CARG = 'ANA' AND E.COD_EMPR = :PCOD_EMPR\r\nORDER BY E.COD_EMPL");
// This is the WHERE clause of kJoin, without its ORDER BY. The expected statements embed it
// character for character, so a change to the condition in kJoin must be repeated here.
const QString kJoinCondition = QStringLiteral(
    "WHERE E.COD_EMPR = C.COD_EMPR AND E.COD_EMPL = C.COD_EMPL AND C.COD_CARG = 'ANA' AND E.COD_EMPR = "
    ":PCOD_EMPR");
// Only the second and third columns carry the %1 marker; Audit puts the prefix of the first one in
// front of the whole text.
const QString kAudit = QStringLiteral(
    "ACT_USUA = :PST_COD_USUA,\r\n%1ACT_HORA = :PDT_ACT_HORA,\r\n%1ACT_ESTA = "
    ":PST_ACT_ESTA");

// Audit("MNTB.") gives MNTB.ACT_USUA, MNTB.ACT_HORA and MNTB.ACT_ESTA, because arg() replaces both
// %1 markers at once. Audit("") leaves the three names bare.
QString Audit(const QString& prefix)
{
    return prefix + kAudit.arg(prefix);
}

// GoogleTest builds a new fixture object for each test, so form, dataset and field list start
// fresh. The database and FormatSettings outlive a test, which is why SetUp puts them back itself.
class GnUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterLocalAppServer();
        conn.SetServerName(OstrakAppServerProgID);
        // The qualified call runs the base class's setter directly, whatever SDCOMConnection puts
        // over it. Both calls come before the connection is opened.
        conn.TDispatchConnection::SetServerName(OstrakAppServerProgID);
        conn.SetConnected(true);
        // Contracts go before employees, so no contract is left pointing to a deleted employee
        // between the two statements.
        pgExec("DELETE FROM NM_CONTR WHERE COD_EMPL >= 5000");
        pgExec("DELETE FROM BI_EMPLE WHERE COD_EMPL >= 5000");
        // The tests recognise changed rows by ACT_ESTA and ACT_USUA. A mark left by an earlier
        // test would be counted as a change of the current one.
        pgExec("UPDATE BI_EMPLE SET ACT_USUA = NULL, ACT_ESTA = NULL, ACT_HORA = NULL");
        ResetFormatSettings();
        form = TForm::Create<TFrmGnUpdate>(nullptr);
        // Statements built through the form are sent to PostgreSQL. Those for other drivers are
        // built through the static ConstruirUpdate and only compared as text.
        form->SetDriverDB(QStringLiteral("PG"));
    }
    void TearDown() override
    {
        // The list holds raw pointers, so its records need this explicit release. The dataset
        // refers to conn, which as a member is destroyed only after TearDown has deleted the
        // dataset.
        TFrmGnUpdate::PLsGn_LiberarEstructura(campos);
        delete form;
        delete cds;
        // Tests change the global date format and decimal separator; without this reset the change
        // would reach whatever test runs next in the process.
        ResetFormatSettings();
    }

    SClientDataSet* Master(const QString& sql, const QString& mainTable, int company = 1)
    {
        // A second call in the same test destroys the first dataset, so pointers to it or to its
        // fields must not be kept across calls.
        delete cds;
        cds = new SClientDataSet(nullptr);
        cds->SetName(QStringLiteral("CdsMaestro"));
        cds->SetRemoteServer(&conn);
        cds->SetProviderName(QStringLiteral("DtsPTemporal"));
        cds->SetCommandText(sql);
        cds->SetSMainTable(mainTable);
        // A query without :PCOD_EMPR finds no parameter and skips this step. Where there is one,
        // it must have its value before Open sends the query.
        if (TParam* p = cds->Params().FindParam(QStringLiteral("PCOD_EMPR")))
            p->SetValue(company);
        cds->Open();
        return cds;
    }

    // The local server marks the key of one-table statements only; a join's
    // key fields are marked here as the suite's providers mark them.
    void MarkKeys()
    {
        // The call sets the whole set of flags, so pfInUpdate and pfInWhere are named again beside
        // pfInKey. Both columns are needed, as an employee number alone does not name a company's
        // row.
        for (const char* k : {"COD_EMPR", "COD_EMPL"})
            cds->FieldByName(QString::fromLatin1(k))->SetProviderFlags({pfInUpdate, pfInWhere, pfInKey});
    }

    // Runs the statement as the master form does: values by parameter name,
    // in the order the statement names them.
    void Ejecutar(const QString& sql, const TParametrosUpdate& bound, const QVariantMap& master = {})
    {
        // Later inserts replace earlier ones under the same name: a value in bound wins over the
        // audit values, and those win over master. Lookups use the upper-case name, so the keys
        // put in here must already be in upper case.
        QVariantMap byName = master;
        byName.insert("PST_COD_USUA", "ADMIN");
        byName.insert("PDT_ACT_HORA", QDateTime(QDate(2026, 5, 4), QTime(8, 9, 10), Qt::UTC));
        byName.insert("PST_ACT_ESTA", "M");
        for (const auto& [name, value] : bound)
            byName.insert(name, value);
        // The first element is the statement itself; the parameter values follow it by position.
        QVariantList params{sql};
        // For the join with a date typed, the order is PUPD_FEC_NACI, the three audit parameters,
        // then PCOD_EMPR from the WHERE. A name without a value ends this helper before anything
        // is sent, but ASSERT_TRUE returns only from here and not from the calling test.
        for (const QString& name : TFrmGnUpdate::ParametrosEnOrden(sql)) {
            ASSERT_TRUE(byName.contains(name.toUpper())) << name.toStdString();
            params << byName.value(name.toUpper());
        }
        // The third argument goes in empty and is read after the call as the error text, so the
        // list has to be a variable and not a temporary.
        QVariantList args{QVariant(params), QVariant(QVariantList()), QVariant(QString())};
        const int result = conn.AppServer()->Call("EjecutarSQL", args).toInt();
        ASSERT_EQ(result, 0) << args[2].toString().toStdString() << "\n" << sql.toStdString();
    }

    // Drives the shown form: values typed by column name, then "Si".
    static std::function<void(TForm*)> Typing(QMap<QString, QString> values)
    {
        // The values are captured by copy because the function runs later, when the form is shown
        // and the caller's temporary map may be gone.
        return [values](TForm* f) {
            auto* u = static_cast<TFrmGnUpdate*>(f);
            TStringGrid* g = u->StrngGrdUpdate;
            // Row 0 holds the titles. Column 1 is the field name and column 3 the value; rows
            // whose field is not in the map keep what they had.
            for (int row = 1; row < g->RowCount(); ++row)
                if (values.contains(g->Cells(1, row)))
                    g->SetCells(3, row, values.value(g->Cells(1, row)));
            u->BtnSi->Button()->click();
        };
    }

    SDCOMConnection conn;
    SClientDataSet* cds = nullptr;
    TFrmGnUpdate* form = nullptr;
    // The list owns its records through raw pointers, also those a test appends with new; TearDown
    // frees them.
    UGnUpdate::TListaCampos campos;
};

TEST_F(GnUpdate, UpdatableColumnsOfATwoTableQuery)
{
    // Blanks and lower case around the main table's name must make no difference, and an empty
    // name must lead to the same columns for this query.
    for (const QString& main : {QStringLiteral(" bi_emple "), QString()}) {
        SCOPED_TRACE(main.toStdString());
        Master(kJoin, main);
        // BOX_MAIL belongs to BI_EMPLE, but a hidden field is expected to stay out of the list.
        cds->FieldByName("BOX_MAIL")->SetVisible(false);
        // The second pass fills the same list again, so the records of the first pass are released
        // beforehand.
        TFrmGnUpdate::PLsGn_LiberarEstructura(campos);
        form->PLsGn_GenerarEstructura(cds, campos, false);
        QStringList got;
        // The last part is the value, still empty at this point, hence the closing colon in each
        // expected text.
        for (const UGnUpdate::PtrCampos c : campos)
            got << c->lStNombCampo + ":" + c->lStTipoCampo + ":" + c->lStDescCampo + ":" + c->lStValoCampo;
        // Company and audit columns never; the contract's columns are not
        // BI_EMPLE's; a numeric key arrives as a float ("N"), a date as "D".
        EXPECT_EQ(got, (QStringList{"COD_EMPL:N:COD_EMPL:", "NOM_EMPL:S:NOM_EMPL:", "APE_EMPL:S:APE_EMPL:",
                                    "FEC_NACI:D:FEC_NACI:"}));
    }
    TFrmGnUpdate::PLsGn_LiberarEstructura(campos);
    // The release also empties the list, so TearDown can call it again without freeing a record
    // twice.
    EXPECT_TRUE(campos.isEmpty());
}

TEST_F(GnUpdate, StatementsAsText)
{
    // The alias appears as both "a" and "A", inside a quoted text, and as the tail of XA. Only
    // real prefixes may go: A.APE_EMPL becomes APE_EMPL, while 'A.B a.c' and XA.Y stay as they
    // are.
    const QString one = QStringLiteral(
        "SELECT A.COD_EMPL, A.NOM_EMPL FROM BI_EMPLE a WHERE a.COD_EMPR = 1 AND A.APE_EMPL <> 'A.B a.c' "
        "AND XA.Y = 1 ORDER BY A.NOM_EMPL");
    struct Case {
        const char* name;
        // In the cases below, its members are the query, the main table, the driver and the key
        // fields, in that order.
        TOrigenUpdate origen;
        QList<TValorUpdate> valores;
        QString sql;
    };
    // The name loses its outer blanks and has its quote doubled, giving 'O''Brien, A.'. The empty
    // date takes no part, so FEC_NACI must not appear in the SET list.
    const QList<TValorUpdate> nombre = {{"NOM_EMPL", "S", " O'Brien, A. "}, {"FEC_NACI", "D", ""}};
    const QStringList keys = {"COD_EMPR", "COD_EMPL"};
    // The subquery repeats the original join and ties it to the updated row, MNTB, by each key
    // field. Line ends, "\r\r" included, are compared exactly.
    const QString exists = QStringLiteral(
                               "WHERE EXISTS(SELECT E.COD_EMPR,E.COD_EMPL\r\n             FROM BI_EMPLE "
                               "E, NM_CONTR C\r\n             ") +
                           kJoinCondition +
                           "\r\rAND MNTB.COD_EMPR = E.COD_EMPR\r\rAND MNTB.COD_EMPL = E.COD_EMPL)";
    // Drivers differ in the join form. PG names the alias after the table but leaves SET columns
    // bare, as PostgreSQL takes no alias there; MSSQL updates the alias and adds a FROM; another
    // driver gets the alias in both places. With no main table given, the name comes from the
    // FROM. Without a WHERE in the join, the first key comparison follows WHERE directly, with no
    // AND before it.
    const QList<Case> cases = {
        {"one table with alias",
         {one, "BI_EMPLE", "PG", {}},
         nombre,
         "UPDATE BI_EMPLE\r\nSET NOM_EMPL = 'O''Brien, A.', \r\n" + Audit("") +
             "\r\nWHERE COD_EMPR = 1 AND APE_EMPL <> 'A.B a.c' AND XA.Y = 1"},
        {"one table, MSSQL",
         {one, "BI_EMPLE", "MSSQL", {}},
         nombre,
         "UPDATE BI_EMPLE\r\nSET NOM_EMPL = 'O''Brien, A.', \r\n" + Audit("") +
             "\r\nWHERE COD_EMPR = 1 AND APE_EMPL <> 'A.B a.c' AND XA.Y = 1"},
        {"one table without WHERE",
         {"SELECT * FROM BI_EMPLE", "", "PG", {}},
         {{"NUM", "N", "-12.50"}},
         "UPDATE BI_EMPLE\r\nSET NUM = -12.50, \r\n" + Audit("") + "\r\n"},
        {"join, PG",
         {kJoin, "BI_EMPLE", "PG", keys},
         {{"NOM_EMPL", "S", "X"}, {"COD_EMPL", "N", "7"}},
         "UPDATE BI_EMPLE MNTB\r\nSET NOM_EMPL = 'X', \r\nCOD_EMPL = 7, \r\n" + Audit("") + "\r\n" + exists},
        {"join, MSSQL",
         {kJoin, "BI_EMPLE", "MSSQL", keys},
         {{"NOM_EMPL", "S", "X"}},
         "UPDATE MNTB\r\nSET MNTB.NOM_EMPL = 'X', \r\n" + Audit("MNTB.") + "\r\nFROM BI_EMPLE MNTB\r\n" +
             exists},
        {"join, other driver",
         {kJoin, "BI_EMPLE", "ORACLE", keys},
         {{"NOM_EMPL", "S", "X"}},
         "UPDATE BI_EMPLE MNTB\r\nSET MNTB.NOM_EMPL = 'X', \r\n" + Audit("MNTB.") + "\r\n" + exists},
        {"join without WHERE",
         {"SELECT * FROM BI_EMPLE E, NM_CONTR C", "BI_EMPLE", "PG", keys},
         {{"NOM_EMPL", "S", "X"}},
         "UPDATE BI_EMPLE MNTB\r\nSET NOM_EMPL = 'X', \r\n" + Audit("") +
             "\r\nWHERE EXISTS(SELECT E.COD_EMPR,E.COD_EMPL\r\n             FROM BI_EMPLE E, NM_CONTR C\r\n"
             "             WHERE MNTB.COD_EMPR = E.COD_EMPR\r\rAND MNTB.COD_EMPL = E.COD_EMPL)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TResultadoUpdate r = TFrmGnUpdate::ConstruirUpdate(c.origen, c.valores);
        EXPECT_TRUE(r.Construido);
        EXPECT_EQ(r.SQL, c.sql);
    }
}

TEST_F(GnUpdate, ValuesTakePartByTypeAndNothingIsFilteredByWords)
{
    const TOrigenUpdate origen{"SELECT * FROM BI_EMPLE", "BI_EMPLE", "PG", {}};
    // Keywords inside values are plain text now.
    TResultadoUpdate r =
        TFrmGnUpdate::ConstruirUpdate(origen, {{"NOM_EMPL", "S", "SELECTO DROPPED; DELETE"}, {"X", "", "1"}});
    // The column X has an empty type, so it is left out although it has a value.
    EXPECT_EQ(r.SQL,
              "UPDATE BI_EMPLE\r\nSET NOM_EMPL = 'SELECTO DROPPED; DELETE', \r\n" + Audit("") + "\r\n");

    // Only blanks or columns of no type: no statement.
    r = TFrmGnUpdate::ConstruirUpdate(origen, {{"NOM_EMPL", "S", "   "}, {"FOTO", "", "x"}});
    EXPECT_FALSE(r.Construido);
    EXPECT_TRUE(r.SQL.isEmpty());

    // A date is read with the short date format and bound as a date.
    FormatSettings.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    // Read as day first, 05/06/1990 is 5 June. The statement carries a parameter named PUPD_ plus
    // the column, so the server never has to interpret a date written in the user's format.
    r = TFrmGnUpdate::ConstruirUpdate(origen, {{"FEC_NACI", "D", "05/06/1990"}});
    EXPECT_EQ(r.SQL, "UPDATE BI_EMPLE\r\nSET FEC_NACI = :PUPD_FEC_NACI, \r\n" + Audit("") + "\r\n");
    ASSERT_EQ(r.Parametros.size(), 1);
    EXPECT_EQ(r.Parametros[0].first, QStringLiteral("PUPD_FEC_NACI"));
    EXPECT_EQ(r.Parametros[0].second, QVariant(QDate(1990, 6, 5)));

    // A regional decimal comma reads as a number.
    FormatSettings.DecimalSeparator = u',';
    // The typed comma becomes a point in the statement, because a comma in SQL would separate two
    // items.
    r = TFrmGnUpdate::ConstruirUpdate(origen, {{"SAL", "N", "1,5"}});
    EXPECT_TRUE(r.SQL.contains(QStringLiteral("SET SAL = 1.5, ")));

    struct Refused {
        TValorUpdate valor;
        QString message;
    };
    // The day-first format and decimal comma set above still apply. 31/02/2020 fits the pattern
    // but is no calendar day, and 2020-01-05 is a real date in the wrong format.
    const QList<Refused> refused = {
        {{"SAL", "N", "12abc"}, "El valor [12abc] del campo [SAL] no es un número."},
        {{"SAL", "N", "1 OR 1=1"}, "El valor [1 OR 1=1] del campo [SAL] no es un número."},
        {{"FEC_NACI", "D", "31/02/2020"},
         "El valor [31/02/2020] del campo [FEC_NACI] no es una fecha con el formato "
         "dd/mm/yyyy."},
        {{"FEC_NACI", "D", "2020-01-05"},
         "El valor [2020-01-05] del campo [FEC_NACI] no es una fecha con el formato "
         "dd/mm/yyyy."},
    };
    // The same value is refused in two ways: ValidarValor returns false with the message, while
    // ConstruirUpdate throws for callers that did not validate first.
    for (const Refused& c : refused) {
        QString why;
        EXPECT_FALSE(TFrmGnUpdate::ValidarValor(c.valor, &why));
        EXPECT_EQ(why, c.message);
        EXPECT_THROW(TFrmGnUpdate::ConstruirUpdate(origen, {c.valor}), EConvertError);
    }
}

TEST_F(GnUpdate, JoinWithoutKeysBuildsNothingAndSaysWhy)
{
    // Without key fields nothing could tie the subquery to the updated row. EXISTS would then be
    // true for the whole table as soon as the join returned one row.
    const TResultadoUpdate r =
        TFrmGnUpdate::ConstruirUpdate({kJoin, "BI_EMPLE", "PG", {}}, {{"NOM_EMPL", "S", "X"}});
    EXPECT_FALSE(r.Construido);
    EXPECT_FALSE(r.Motivo.isEmpty());

    Master(kJoin, "BI_EMPLE");
    // Setting the flags without pfInKey on each field leaves the dataset with no key, whatever the
    // provider had marked.
    for (int i = 0; i < cds->FieldCount(); ++i)
        cds->Fields()[i]->SetProviderFlags({pfInUpdate, pfInWhere});
    form->PLsGn_GenerarEstructura(cds, campos, false);
    TDialogService::Instance().ExpectMessage(mrOk, QStringLiteral("campos llave"));
    // The text starts non-empty so that the check below proves a refusal clears it.
    QString sql = "x";
    TParametrosUpdate params;
    EXPECT_FALSE(form->FboGn_EstructurarUpdate(campos, {}, cds, sql, params, "ADMIN", false));
    EXPECT_TRUE(sql.isEmpty());
    EXPECT_EQ(pgScalar("SELECT count(*) FROM BI_EMPLE WHERE ACT_ESTA IS NOT NULL").toInt(), 0);
}

TEST_F(GnUpdate, JoinStatementChangesExactlyTheSelectedRows)
{
    Master(kJoin, "BI_EMPLE");
    MarkKeys();
    form->PLsGn_GenerarEstructura(cds, campos, false);

    // The value holds the alias, a comma, a quote and a piece of SQL. It has to reach the column
    // unchanged, so nothing may split it, strip "E." from it or cut it at the semicolon.
    const QString name = QStringLiteral("E.NOM_EMPL, O'NEIL; SELECT 1");
    // The answer is queued before the call, because FboGn_EstructurarUpdate shows the form and
    // returns only once it is closed.
    TDialogService::Instance().ExpectModal(
        Typing({{"NOM_EMPL", name}, {"APE_EMPL", "DROPPED, SELECTED"}, {"FEC_NACI", "05/06/1990"}}),
        QStringLiteral("TFrmGnUpdate"));
    QString sql;
    TParametrosUpdate params;
    ASSERT_TRUE(form->FboGn_EstructurarUpdate(campos, {}, cds, sql, params, "ADMIN", false));
    EXPECT_TRUE(sql.startsWith(
        QStringLiteral("UPDATE BI_EMPLE MNTB\r\nSET NOM_EMPL = 'E.NOM_EMPL, O''NEIL; SELECT 1', "
                       "\r\nAPE_EMPL = 'DROPPED, SELECTED', \r\nFEC_NACI = :PUPD_FEC_NACI, ")))
        << sql.toStdString();
    // The original condition lives on inside the EXISTS, so its :PCOD_EMPR still needs the
    // master's value.
    Ejecutar(sql, params, {{"PCOD_EMPR", 1}});

    // Company 1's "ANA" is 1002 alone; company 2's "ANA" (2001) stays.
    EXPECT_EQ(
        pgScalar(
            "SELECT string_agg(COD_EMPL::text, ',' ORDER BY COD_EMPL) FROM BI_EMPLE WHERE ACT_ESTA = 'M'")
            .toString(),
        QStringLiteral("1002"));
    // One text covers five columns, and in SQL a NULL in any of them would make the whole result
    // NULL, so a missing audit value fails too.
    EXPECT_EQ(
        pgScalar(
            "SELECT NOM_EMPL || '|' || APE_EMPL || '|' || FEC_NACI || '|' || ACT_USUA || '|' || ACT_HORA "
            "FROM BI_EMPLE WHERE COD_EMPL = 1002")
            .toString(),
        name + "|DROPPED, SELECTED|1990-06-05|ADMIN|2026-05-04 08:09:10");
    EXPECT_EQ(pgScalar("SELECT NOM_EMPL FROM BI_EMPLE WHERE COD_EMPL = 2001").toString(),
              QStringLiteral("ANDRES"));
}

TEST_F(GnUpdate, OneTableStatementWithAliasChangesTheCompanysRows)
{
    // The query ends its WHERE with a line comment that holds an alias and quotes. That comment
    // must come through untouched, while the ORDER BY on the next line is dropped.
    const QString sql0 = QStringLiteral(
        "SELECT A.COD_EMPR, A.COD_EMPL, A.NOM_EMPL, A.APE_EMPL, A.FEC_NACI FROM BI_EMPLE A "
        "WHERE A.COD_EMPR = :PCOD_EMPR AND A.APE_EMPL <> 'A.B' -- a.x, 'y'\r\nORDER BY A.COD_EMPL");
    Master(sql0, "BI_EMPLE");
    form->PLsGn_GenerarEstructura(cds, campos, false);
    // With the month first, 12/31/1999 is valid; read day first it would have month 31 and be
    // refused.
    FormatSettings.ShortDateFormat = QStringLiteral("mm/dd/yyyy");
    TDialogService::Instance().ExpectModal(Typing({{"APE_EMPL", "A.B"}, {"FEC_NACI", "12/31/1999"}}));
    QString sql;
    TParametrosUpdate params;
    ASSERT_TRUE(form->FboGn_EstructurarUpdate(campos, {}, cds, sql, params, "ADMIN", false));
    // The WHERE tests APE_EMPL against the very value being set. That works because the condition
    // is evaluated on the row's old values.
    EXPECT_EQ(sql, "UPDATE BI_EMPLE\r\nSET APE_EMPL = 'A.B', \r\nFEC_NACI = :PUPD_FEC_NACI, \r\n" +
                       Audit("") + "\r\nWHERE COD_EMPR = :PCOD_EMPR AND APE_EMPL <> 'A.B' -- a.x, 'y'");
    Ejecutar(sql, params, {{"PCOD_EMPR", 1}});
    EXPECT_EQ(
        pgScalar("SELECT string_agg(COD_EMPL || ':' || APE_EMPL || ':' || FEC_NACI, ',' ORDER BY COD_EMPL) "
                 "FROM BI_EMPLE WHERE ACT_USUA = 'ADMIN' AND ACT_ESTA = 'M'")
            .toString(),
        QStringLiteral("1001:A.B:1999-12-31,1002:A.B:1999-12-31,1003:A.B:1999-12-31"));
    // This counts over all companies, so it would exceed 3 if the update had left company 1.
    EXPECT_EQ(pgScalar("SELECT count(*) FROM BI_EMPLE WHERE APE_EMPL = 'A.B'").toInt(), 3);
}

TEST_F(GnUpdate, FormRefusesAndStaysOpenThenNoCancels)
{
    Master(kJoin, "BI_EMPLE");
    MarkKeys();
    form->PLsGn_GenerarEstructura(cds, campos, false);
    auto& service = TDialogService::Instance();
    // Both start at -1 and not at mrNone, so the checks below pass only if the function ran and
    // read the form's result.
    TModalResult afterEmpty = -1, afterBad = -1;
    QString caption, question;
    QStringList titles;
    QList<int> widths;
    bool campoSelectable = true, tipoSelectable = true;
    // Captures by reference are valid here because the form is shown and closed within the
    // FboGn_EstructurarUpdate call below. Typing does not fit, since it presses "Si" just once.
    service.ExpectModal([&](TForm* f) {
        auto* u = static_cast<TFrmGnUpdate*>(f);
        caption = u->Caption();
        question = u->LblPregunta->Caption();
        for (int c = 0; c < 4; ++c) {
            titles << u->StrngGrdUpdate->Cells(c, 0);
            widths << u->StrngGrdUpdate->ColWidths(c);
        }
        // SelectCell takes the column first: these ask for the name and type cells of the first
        // field, which the user may not enter.
        campoSelectable = u->StrngGrdUpdate->SelectCell(1, 1);
        tipoSelectable = u->StrngGrdUpdate->SelectCell(2, 1);
        // With nothing typed, "Si" must show a message and leave the result at mrNone, which keeps
        // a modal form open.
        u->BtnSi->Button()->click();
        afterEmpty = u->ModalResult();
        u->StrngGrdUpdate->SetCells(3, 1, "12x");  // COD_EMPL is "N"
        u->BtnSi->Button()->click();
        afterBad = u->ModalResult();
        u->BtnNo->Button()->click();
    });
    // The two messages are queued in the order of the two presses of "Si". The texts are patterns,
    // so the brackets of the second one are escaped.
    service.ExpectMessage(mrOk, QStringLiteral("^No Existen Modificaciones Para Actualizar!!!"));
    service.ExpectMessage(mrOk, QStringLiteral("\\[12x\\] del campo \\[COD_EMPL\\]"));
    QString sql = "x";
    TParametrosUpdate params;
    EXPECT_FALSE(form->FboGn_EstructurarUpdate(campos, {}, cds, sql, params, "ADMIN", false));
    EXPECT_TRUE(sql.isEmpty());
    EXPECT_EQ(afterEmpty, mrNone);
    EXPECT_EQ(afterBad, mrNone);
    EXPECT_EQ(caption,
              QStringLiteral("Ostrak %1 - Actualización en Grupo.").arg(QDate::currentDate().year()));
    EXPECT_EQ(question, QStringLiteral("Desea Continuar con La Actualización en  Grupo"));
    EXPECT_EQ(titles, (QStringList{"DESCRIPCION", "CAMPO", "TIPO", "VALOR"}));
    EXPECT_EQ(widths, (QList<int>{226, 127, 42, 178}));
    EXPECT_FALSE(campoSelectable);
    EXPECT_FALSE(tipoSelectable);
}

TEST_F(GnUpdate, ByRecordPairsKeepCommasAndGridOrder)
{
    // The keys are not marked here: pairs are built from the field list alone and need no join
    // condition.
    Master(kJoin, "BI_EMPLE");
    form->PLsGn_GenerarEstructura(cds, campos, false);
    TDialogService::Instance().ExpectModal(
        Typing({{"APE_EMPL", "  GARCIA, LOPEZ "}, {"NOM_EMPL", "ANA"}, {"COD_EMPL", " "}}));
    TCambiosCampos pares;
    ASSERT_TRUE(form->FboGn_EstructurarCambios(campos, pares, false));
    // The order is the grid's, not that of the typed map, which QMap sorts with APE_EMPL first.
    // Outer blanks are trimmed, the inner comma stays, and COD_EMPL with only a blank gives no
    // pair.
    EXPECT_EQ(pares, (TCambiosCampos{{"NOM_EMPL", "ANA"}, {"APE_EMPL", "GARCIA, LOPEZ"}}));
    // The form keeps the accepted pairs as well, for reading after it has closed.
    EXPECT_EQ(form->CamposBloqueo(), pares);

    TDialogService::Instance().ExpectModalResult(mrCancel, QStringLiteral("TFrmGnUpdate"));
    EXPECT_FALSE(form->FboGn_EstructurarCambios(campos, pares, false));
}

TEST_F(GnUpdate, SearchScrollsTheFoundRowToTheTop)
{
    // Forty rows leave room to scroll. With the titles in row 0, field number i stands in row i.
    for (int i = 1; i <= 40; ++i)
        campos.append(new TArregloCampos{QStringLiteral("C%1").arg(i),
                                         QStringLiteral("Campo número %1").arg(i), "S", QString()});
    int top = 0, row = 0, col = 0, topAfterMiss = 0;
    TDialogService::Instance().ExpectModal([&](TForm* f) {
        auto* u = static_cast<TFrmGnUpdate*>(f);
        // Setting the text is enough to start the search. The capitals, accented Ú included, must
        // match "Campo número 12" regardless of case.
        u->EdtCampos->SetText(QStringLiteral("CAMPO NÚMERO 12"));
        top = u->StrngGrdUpdate->TopRow();
        row = u->StrngGrdUpdate->Row();
        col = u->StrngGrdUpdate->Col();
        u->EdtCampos->SetText(QStringLiteral("no existe"));
        topAfterMiss = u->StrngGrdUpdate->TopRow();
        u->BtnNo->Button()->click();
    });
    TCambiosCampos pares;
    EXPECT_FALSE(form->FboGn_EstructurarCambios(campos, pares, false));
    EXPECT_EQ(top, 12);
    EXPECT_EQ(row, 12);
    // The cursor lands in the value column, ready for typing.
    EXPECT_EQ(col, 3);
    // A search without a match leaves the grid where the last one put it.
    EXPECT_EQ(topAfterMiss, 12);
}

}  // namespace

// The master form holds both field lists; each keeps its own shape.
TEST(GnUpdateFieldList, SharesAUnitWithQueryByExamplesList)
{
    // Unqualified, TListaCampos is query by example's list, which holds its records by value; the
    // group update's list holds pointers.
    TListaCampos qbe{{"E.COD_EMPL", "Empleado", TipoOtro, "5"}};
    TArregloCampos registro{"NOM_EMPL", "Nombre", "S", ""};
    // The list points to a local record, so it must not be passed to PLsGn_LiberarEstructura,
    // which is for records made with new.
    UGnUpdate::TListaCampos grupo{&registro};
    // This compiles only while the form's nested name and the namespace's name mean compatible
    // list types.
    TFrmGnUpdate::TListaCampos mismo = grupo;
    // These checks run at compile time, so a mix-up of the two sets of names stops the build
    // instead of failing a test.
    static_assert(!std::is_same_v<TListaCampos, UGnUpdate::TListaCampos>);
    static_assert(std::is_same_v<TFrmGnUpdate::PtrCampos, TArregloCampos*>);
    static_assert(std::is_same_v<PtrCampos, TArCampos*>);
    EXPECT_EQ(qbe.first().lStValoCampo, "5");
    EXPECT_EQ(mismo.first()->lStNombCampo, "NOM_EMPL");
}
