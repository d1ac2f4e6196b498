// The filtering SQuery on the PostgreSQL fixture. Every restricted statement
// must return exactly the rows of the statement as written that pass the
// profiles, computed here from the rows themselves; the rewritten texts are
// pinned; errors of the open keep their class and kind; a rewritten text
// comes back out when a list is assigned; the cache spares parses and
// dictionary reads; and what the rewriting can not reach is not run.
#include <gtest/gtest.h>

#include "data/USDatabase.h"
#include "data/USQuery.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/ADConnection.h"
#include "sqlrewrite/Ostrak.DBStruct.h"
#include "sqlrewrite/Ostrak.PacdaInfo.h"
#include "sqlrewrite/Ostrak.PacdaQuery.h"
#include "support/PgFixture.h"
#include "support/QtPrinters.h"

#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <functional>
#include <map>
#include <stdexcept>

using namespace ostrak::test;

namespace {

// Text() of a string list ends each line with this pair, the last one too, so a one-line statement
// read back is the statement plus CRLF.
const QString CRLF = QStringLiteral("\r\n");
const QString M = PacdaTableMarker();

// Test tables beside the suite's NM_CONTR: plants with field filters,
// movements restricted through their plant, two tables whose relation
// filters point at each other, and a function that leaves a trace.
void CreateTables()
{
    // SetUp calls this before each test, while the tables live on in the database for the whole
    // run, so the work is done on the first call. The flag is set before the statements: if one of
    // them throws, later tests do not try to create tables that already exist.
    static bool done = false;
    if (done)
        return;
    done = true;
    pgExec(
        "CREATE TABLE PD_PLANT (COD_EMPR smallint NOT NULL, COD_PLAN integer NOT NULL, NOM_PLAN varchar(30), "
        "COD_CCOS integer, TIP_CONT varchar(3), PRIMARY KEY (COD_EMPR, COD_PLAN))");
    // Cost centre goes by I % 4 and contract type by I % 3, so the 60 plants hold each of the
    // twelve mixes five times, nulls included. Plant 24 is company 1, centre 100, type IND; plant
    // 11 has neither centre nor type.
    pgExec(
        "INSERT INTO PD_PLANT SELECT 1 + I % 3, I, 'PLANTA ' || I, "
        "CASE I % 4 WHEN 0 THEN 100 WHEN 1 THEN 200 WHEN 2 THEN 300 END, "
        "CASE I % 3 WHEN 0 THEN 'IND' WHEN 1 THEN 'FIJ' END FROM generate_series(1, 60) I");
    pgExec(
        "CREATE TABLE PD_MOVIM (COD_EMPR smallint NOT NULL, NRO_MOVI integer PRIMARY KEY, COD_PLAN integer, "
        "VAL_MOVI integer)");
    // Movements 1 to 60 meet a plant of their own company. From 70 on the plant number starts over
    // while the company goes on: movement 71 is company 3 with plant 1, which belongs to company
    // 2. Such rows, and those with plant 0 or 61 to 69, must not pass a relation filter, so a
    // sub-select that compared the plant without the company would be caught.
    pgExec("INSERT INTO PD_MOVIM SELECT 1 + I % 3, I, I % 70, I % 5 - 1 FROM generate_series(1, 150) I");
    pgExec(
        "CREATE TABLE PD_ASIGN (COD_EMPR smallint NOT NULL, NRO_ASIG integer PRIMARY KEY, COD_EMPL "
        "numeric(15))");
    pgExec("INSERT INTO PD_ASIGN SELECT 1 + I % 3, I, 5000 + I % 45 FROM generate_series(1, 120) I");
    pgExec("CREATE TABLE PD_PLANTX (COD_PLAN integer)");
    // The name is PD_PLANT with one letter more, which makes it no suite name of two and five
    // characters: it stays unrestricted, yet shares its letters with 'PD_PLANT X', a table and its
    // alias.
    pgExec("INSERT INTO PD_PLANTX SELECT generate_series(1, 60)");
    pgExec("CREATE TABLE PD_CICLA (COD_EMPR smallint, COD_CICB integer)");
    pgExec("CREATE TABLE PD_CICLB (COD_EMPR smallint, COD_CICA integer, COD_CICB integer)");
    // Stays empty as long as PD_TOUCH is not run; tests that expect a refusal count its rows to
    // show that the statement was stopped before it ran.
    pgExec("CREATE TABLE PD_TRAZA (N integer)");
    // An alias that is also one of its table's columns (N.N).
    pgExec("CREATE TABLE PD_NUMER (COD_EMPR smallint, N integer)");
    pgExec("INSERT INTO PD_NUMER SELECT 1 + I % 3, I FROM generate_series(1, 70) I");
    pgExec(
        "CREATE FUNCTION PD_TOUCH() RETURNS integer LANGUAGE sql AS "
        "'INSERT INTO PD_TRAZA VALUES (1) RETURNING N'");
    // More contracts: cost centre, contract type and area in every mix, nulls too.
    pgExec(
        "INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL, SEX_EMPL) SELECT 1 + I % 3, 5000 + I, "
        "'EMPLEADO ' || I, 'APELLIDO', CASE I % 2 WHEN 0 THEN 'F' ELSE 'M' END FROM generate_series(1, 40) "
        "I");
    pgExec(
        "INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT, FEC_INGR, COD_CCOS, TIP_CONT, COD_AREA) "
        "SELECT 1 + I % 3, 5000 + I, N, DATE '2020-01-01' + I, "
        "CASE (I + N) % 4 WHEN 0 THEN 100 WHEN 1 THEN 200 WHEN 2 THEN 300 END, "
        "CASE (I * N) % 3 WHEN 0 THEN 'IND' WHEN 1 THEN 'FIJ' END, (I % 2)::smallint "
        "FROM generate_series(1, 40) I, generate_series(1, 2) N WHERE N = 1 OR I % 5 = 0");
}

// Rows of a statement as texts, sorted.
QStringList Rows(const QString& sql)
{
    // Runs on the plain Qt connection, past SQuery and its rewriting, so what comes back is what
    // the server gives for exactly this text. Sorting makes results comparable whatever their
    // order, which also means that ORDER BY is not checked by these comparisons.
    QSqlQuery q(pgDatabase());
    if (!q.exec(sql))
        throw std::runtime_error((q.lastError().text() + "\n" + sql).toStdString());
    QStringList rows;
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i)
            values << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
        rows << values.join(QLatin1Char('|'));
    }
    rows.sort();
    return rows;
}

// Column values by key ("1|5003|1"), from a statement whose first columns
// are the key.
using Values = QMap<QString, QVariant>;
std::map<QString, Values> Keyed(const QString& sql, int keyColumns)
{
    QSqlQuery q(pgDatabase());
    if (!q.exec(sql))
        throw std::runtime_error(q.lastError().text().toStdString());
    std::map<QString, Values> out;
    while (q.next()) {
        QStringList key;
        for (int i = 0; i < keyColumns; ++i)
            key << q.value(i).toString();
        Values v;
        // PostgreSQL reports unquoted names in lower case and the filters write them in upper
        // case, hence toUpper. Nulls are stored in the form VarIsNull recognises, because Passes
        // depends on telling them apart from values.
        for (int i = keyColumns; i < q.record().count(); ++i)
            v.insert(q.record().fieldName(i).toUpper(),
                     q.value(i).isNull() ? QVariant::fromValue(nullptr) : q.value(i));
        out[key.join('|')] = v;
    }
    return out;
}

// One profile filter as the tests write it.
struct F {
    int item;  // 0-based profile item
    int perfil;
    const char* column;
    QVariant value;
    bool excluir = false;
};

// Whether a row with these column values passes the profiles: every item
// holds (AND); an item holds when one of its profiles (OR) holds; a profile
// holds when each of its columns does: equal to one of its values, or, for
// excluded values, different from all of them; null never holds. Only the
// columns the row has take part.
bool Passes(const std::vector<F>& filters, const Values& row)
{
    // Item, then profile, then column with its exclusion flag, then values. The flag is part of
    // the key, so equal and excluded values on one column are two separate conditions that must
    // both hold.
    std::map<int, std::map<int, std::map<std::pair<QString, bool>, QList<QVariant>>>> items;
    for (const F& f : filters) {
        // A filter left out here creates no item or profile entry, so it restricts nothing instead
        // of failing the row. With a null as the only value the map stays empty and the row
        // passes; a profile on a column the table lacks drops out and leaves the decision to the
        // other profiles.
        if (VarIsEmpty(f.value) || VarIsNull(f.value) || !row.contains(f.column))
            continue;
        items[f.item][f.perfil][{f.column, f.excluir}] << f.value;
    }
    for (const auto& [item, perfiles] : items) {
        bool any = false;
        for (const auto& [perfil, parts] : perfiles) {
            bool all = true;
            for (const auto& [part, values] : parts) {
                const QVariant v = row.value(part.first);
                // SQL gives neither true nor false for a comparison with null, = and <> alike, so
                // a null column fails the profile even when the value is an excluded one.
                if (VarIsNull(v)) {
                    all = false;
                    continue;
                }
                bool in = false;
                for (const QVariant& w : values)
                    in = in || v.toString() == w.toString();
                all = all && (part.second ? !in : in);
            }
            any = any || all;
        }
        if (!any)
            return false;
    }
    return true;
}

// Counts the dictionary's column reads on the real metadata.
class CountingMetadata : public IZDiccMetadata {
public:
    explicit CountingMetadata(TADConnection& c) : real(c) {}
    QStringList TableNames(const QString& a, const QString& b) override { return real.TableNames(a, b); }
    QStringList CatalogNames() override { return real.CatalogNames(); }
    TZDiccMetaColumns Columns(const QString& s, const QString& t) override
    {
        ++reads;
        return real.Columns(s, t);
    }
    // Key and name lookups go through uncounted: reads stands for column reads alone.
    TZDiccMetaKey PrimaryKey(const QString& s, const QString& t) override { return real.PrimaryKey(s, t); }
    QList<TZDiccMetaKey> ForeignKeys(const QString& s, const QString& t) override
    {
        return real.ForeignKeys(s, t);
    }
    int reads = 0;

private:
    TZDiccADMetadata real;
};

class PacdaQueryPg : public ::testing::Test {
protected:
    void SetUp() override
    {
        const PgConnInfo& info = pgInfo();
        db.Params()->SetValue("Server", info.host);
        db.Params()->SetValue("Port", QString::number(info.port));
        db.Params()->SetValue("Database", info.database);
        db.Params()->SetValue("User_Name", info.user);
        db.SetConnected(true);
        CreateTables();
        NewList({});
    }

    // A fresh list with these filters; PD_PLANT has field filters, PD_MOVIM
    // a relation to PD_PLANT by COD_PLAN, PD_ASIGN one to the contracts by
    // employee.
    void NewList(const std::vector<F>& filters)
    {
        // The former list goes away with its cached parses, dictionary and filters, so each case
        // starts cold.
        list = std::make_unique<TZPacdaInfoList>(nullptr, nullptr);
        // The filterable columns come first because each value below looks its column up with
        // Find, which answers null for one that was not added.
        list->OrigenFiltros().Add("COD_CCOS", ftInteger);
        list->OrigenFiltros().Add("TIP_CONT", ftString);
        list->OrigenFiltros().Add("COD_AREA", ftSmallint);
        list->FiltrosCampo().Add("PD_PLANT", M);
        TZPacdaInfoFiltroRelacion& r =
            list->FiltrosRelacion().Items(list->FiltrosRelacion().Add("PD_MOVIM", "COD_PLAN"));
        r.TableRela = "PD_PLANT";
        r.FieldRela = "COD_PLAN";
        TZPacdaInfoFiltroRelacion& c =
            list->FiltrosRelacion().Items(list->FiltrosRelacion().Add("PD_ASIGN", "COD_EMPL"));
        c.TableRela = "NM_CONTR";
        c.FieldRela = "COD_EMPL";
        for (const F& f : filters) {
            // Fills the gap up to the wanted item. The module name changes with the count because
            // Add returns the existing item for a known module, company and user; with a fixed
            // name the count would stop growing and the loop would not end.
            while (list->Count() <= f.item)
                list->Add(QStringLiteral("M%1").arg(list->Count()), 1, "ADMIN");
            TZPacdaInfoFiltro v;
            v.OrdPerf = f.perfil;
            v.NomPerf = QStringLiteral("PERFIL %1").arg(f.perfil);
            v.OrdFilt = int(list->Items(f.item).Filtros.size()) + 1;
            v.OrgFilt = list->OrigenFiltros().Find(f.column);
            v.ValFilt = f.value;
            v.ExcLuir = f.excluir;
            list->Items(f.item).Filtros.push_back(v);
        }
    }

    std::unique_ptr<SQuery> Query(const QString& sql, bool withList = true)
    {
        auto q = std::make_unique<SQuery>();
        q->SetName("QryPrueba");
        q->SetConnection(&db);
        // This hook is what turns a plain SQuery into a filtering one. The list is assigned before
        // the text because assigning it takes marked blocks out of the lines, and some tests pass
        // a text with marks of its own. The query gets a bare pointer; the fixture keeps owning
        // the list.
        UsePacdaFilter(*q);
        if (withList)
            q->SetSPacdaInfo(list.get());
        q->SQL()->SetText(sql);
        return q;
    }

    // Declared before the list and so destroyed after it: the list's dictionary can hold the
    // address of this connection.
    SDatabase db;
    std::unique_ptr<TZPacdaInfoList> list;
};

// An SQL null as opposed to QVariant(), which is empty; the profiles must ignore both.
const QVariant Null = QVariant::fromValue(nullptr);

struct ProfileCase {
    const char* name;
    std::vector<F> filters;
};

const std::vector<ProfileCase>& Profiles()
{
    // Each filter reads item, profile, column, value and exclusion. In 'two items' the cost centre
    // must be 200 and the type must differ from FIJ: plant 9 has 200 and IND and passes, plant 5
    // has 200 and no type and fails, because null does not count as different.
    static const std::vector<ProfileCase> cases = {
        {"one value", {{0, 1, "COD_CCOS", 100}}},
        {"two values of one profile on one column", {{0, 1, "COD_CCOS", 100}, {0, 1, "COD_CCOS", 300}}},
        {"two columns of one profile", {{0, 1, "COD_CCOS", 200}, {0, 1, "TIP_CONT", "IND"}}},
        {"two profiles", {{0, 1, "COD_CCOS", 100}, {0, 2, "TIP_CONT", "FIJ"}}},
        {"two items", {{0, 1, "COD_CCOS", 200}, {1, 1, "TIP_CONT", "FIJ", true}}},
        {"excluded values", {{0, 1, "COD_CCOS", 100, true}, {0, 1, "COD_CCOS", 200, true}}},
        {"empty and null values add nothing",
         {{0, 1, "COD_CCOS", QVariant()}, {0, 1, "TIP_CONT", Null}, {0, 2, "COD_CCOS", 300}}},
        {"a profile on a column the table lacks", {{0, 1, "COD_AREA", 1}, {0, 2, "COD_CCOS", 100}}},
        {"every value null", {{0, 1, "COD_CCOS", Null}}},
    };
    return cases;
}

// Says which rows decide for a result row: the contract or plant with its key, the plant a
// movement points at, or, for RelationToContract, any contract of the employee.
enum class Kind { Contract, Field, Relation, RelationToContract };

struct StatementCase {
    Kind kind;
    const char* sql;
    int keyColumns;  // the leading columns that locate the row the profiles test
};

// The key columns must lead the select list in the order used by Keyed. NM_CONTR needs three,
// PD_PLANT two; a movement is located by its company and plant, not by its own number.
const StatementCase kStatements[] = {
    {Kind::Contract, "SELECT COD_EMPR, COD_EMPL, NRO_CONT, FEC_INGR FROM NM_CONTR", 3},
    {Kind::Contract,
     "SELECT E.COD_EMPR, E.COD_EMPL, C.NRO_CONT, E.NOM_EMPL FROM BI_EMPLE E INNER JOIN NM_CONTR C ON "
     "C.COD_EMPR = "
     "E.COD_EMPR AND C.COD_EMPL = E.COD_EMPL WHERE E.SEX_EMPL = 'F' ORDER BY E.NOM_EMPL",
     3},
    {Kind::Field, "SELECT COD_EMPR, COD_PLAN, NOM_PLAN FROM PD_PLANT", 2},
    {Kind::Field, "SELECT P.COD_EMPR, P.COD_PLAN, P.NOM_PLAN FROM PD_PLANT P WHERE P.COD_PLAN > 5 ORDER BY 2",
     2},
    {Kind::Relation, "SELECT COD_EMPR, COD_PLAN, NRO_MOVI FROM PD_MOVIM", 2},
    {Kind::Relation, "SELECT M.COD_EMPR, M.COD_PLAN, M.NRO_MOVI FROM PD_MOVIM M WHERE M.VAL_MOVI > 0", 2},
    {Kind::RelationToContract, "SELECT COD_EMPR, COD_EMPL, NRO_ASIG FROM PD_ASIGN A WHERE NRO_ASIG > 10", 2},
};

}  // namespace

// Works out the expected rows without SQL conditions: the tables are read whole, Passes decides
// row by row, and the rewritten text has to return the same. Nine profiles meet seven statements
// here, each pair with a fresh list and query.
TEST_F(PacdaQueryPg, RestrictedStatementsReturnExactlyTheRowsThatPassTheProfiles)
{
    const auto contracts =
        Keyed("SELECT COD_EMPR, COD_EMPL, NRO_CONT, COD_CCOS, TIP_CONT, COD_AREA FROM NM_CONTR", 3);
    const auto plants = Keyed("SELECT COD_EMPR, COD_PLAN, COD_CCOS, TIP_CONT FROM PD_PLANT", 2);
    int narrowed = 0;
    for (const ProfileCase& profile : Profiles()) {
        for (const StatementCase& s : kStatements) {
            SCOPED_TRACE(std::string(profile.name) + " / " + s.sql);
            NewList(profile.filters);
            auto q = Query(s.sql);
            q->Open();
            // After Open the query's own lines hold the rewritten text, and OriginalSQL keeps the
            // caller's. The two must differ even in the case where the only value is null and adds
            // no condition.
            const QString rewritten = q->SQL()->Text();
            EXPECT_NE(Trim(rewritten), Trim(QString(s.sql)));
            EXPECT_EQ(q->OriginalSQL(), QString(s.sql) + CRLF);

            QStringList expected;
            for (const QString& row : Rows(s.sql)) {
                const QString key = row.section('|', 0, s.keyColumns - 1);
                bool passes = false;
                // The bar after the key is needed: '3|5005|' finds contracts 1 and 2 of employee
                // 5005, while a bare prefix would also find an employee whose number merely starts
                // with 5005.
                if (s.kind == Kind::RelationToContract) {
                    // Any contract of the employee.
                    for (const auto& [contract, values] : contracts)
                        passes =
                            passes || (contract.startsWith(key + '|') && Passes(profile.filters, values));
                } else {
                    const auto& table = s.kind == Kind::Contract ? contracts : plants;
                    const auto found = table.find(key);
                    // A key without a row fails, as it does for a movement whose plant is missing
                    // or belongs to another company.
                    passes = found != table.end() && Passes(profile.filters, found->second);
                }
                if (passes)
                    expected << row;
            }
            EXPECT_EQ(Rows(rewritten), expected) << rewritten.toStdString();
            EXPECT_EQ(q->RecordCount(), expected.size());
            // Counts the pairs in which some rows pass and others do not. Without the demand for
            // at least 40 of the 63 below, the comparisons could agree on nothing but full or
            // empty results.
            if (!expected.isEmpty() && expected.size() < Rows(s.sql).size())
                ++narrowed;
        }
    }
    EXPECT_GE(narrowed, 40);
}

TEST_F(PacdaQueryPg, RewrittenTextsHaveTheirDocumentedShape)
{
    // Two items, the first with two profiles, so the texts show all three levels: values of a
    // column joined by OR, profiles by OR inside the item's parentheses, items by AND.
    NewList({{0, 1, "COD_CCOS", 100},
             {0, 1, "COD_CCOS", 200},
             {0, 2, "TIP_CONT", "IND", true},
             {1, 1, "COD_CCOS", 300}});
    struct Shape {
        const char* sql;
        QString text;
    };
    // NM_CONTR is joined to itself on the contract key, and the conditions sit in that ON.
    // PD_PLANT gets them in its WHERE, whose own condition goes into parentheses first; without a
    // WHERE the block opens one itself, so taking the block out removes the keyword as well.
    // PD_MOVIM is limited by a sub-select on PD_PLANT whose inner block carries the plant's
    // conditions.
    const Shape shapes[] = {
        {"SELECT COD_EMPL, FEC_INGR FROM NM_CONTR C WHERE COD_EMPR = 1 ORDER BY COD_EMPL",
         "SELECT C.COD_EMPL, C.FEC_INGR\r\nFROM NM_CONTR C\r\n/*PAD-JON-IN*/\r\nINNER JOIN NM_CONTR "
         "PAD_JN01\r\n"
         "  ON  C.COD_EMPR = PAD_JN01.COD_EMPR\r\n  AND C.COD_EMPL = PAD_JN01.COD_EMPL\r\n"
         "  AND C.NRO_CONT = PAD_JN01.NRO_CONT\r\n"
         "  AND (((PAD_JN01.COD_CCOS = 100 OR PAD_JN01.COD_CCOS = 200) )\r\n       OR (PAD_JN01.TIP_CONT <> "
         "'IND') )\r\n"
         "  AND ((PAD_JN01.COD_CCOS = 300) )\r\n/*PAD-JON-FN*/\r\nWHERE C.COD_EMPR = 1\r\nORDER BY "
         "C.COD_EMPL"},
        {"SELECT COD_PLAN, NOM_PLAN FROM PD_PLANT WHERE COD_PLAN > 5",
         "SELECT PD_PLANT.COD_PLAN, PD_PLANT.NOM_PLAN\r\nFROM PD_PLANT\r\nWHERE (PD_PLANT.COD_PLAN > 5)\r\n"
         "/*PAD-WHR-IN*/\r\n  AND (((PD_PLANT.COD_CCOS = 100 OR PD_PLANT.COD_CCOS = 200) )\r\n"
         "       OR (PD_PLANT.TIP_CONT <> 'IND') )\r\n  AND ((PD_PLANT.COD_CCOS = 300) )\r\n/*PAD-WHR-FN*/"},
        {"SELECT P.COD_PLAN FROM PD_PLANT P ORDER BY P.COD_PLAN",
         "SELECT P.COD_PLAN\r\nFROM PD_PLANT P\r\n/*PAD-WHR-IN*/\r\nWHERE (((P.COD_CCOS = 100 OR P.COD_CCOS "
         "= 200) )\r\n"
         "       OR (P.TIP_CONT <> 'IND') )\r\n  AND ((P.COD_CCOS = 300) )\r\n/*PAD-WHR-FN*/\r\nORDER BY "
         "P.COD_PLAN"},
        {"SELECT NRO_MOVI FROM PD_MOVIM M",
         "SELECT M.NRO_MOVI\r\nFROM PD_MOVIM M\r\n/*PAD-WHR-IN*/\r\nWHERE M.COD_PLAN IN (SELECT DISTINCT "
         "PAD_WH01.COD_PLAN\r\nFROM PD_PLANT PAD_WH01\r\n/*REL-WHR-IN*/\r\nWHERE PAD_WH01.COD_EMPR = "
         "M.COD_EMPR\r\n"
         "  AND PAD_WH01.COD_PLAN = M.COD_PLAN\r\n/*REL-WHR-FN*/\r\n/*PAD-WHR-IN*/\r\n"
         "  AND (((PAD_WH01.COD_CCOS = 100 OR PAD_WH01.COD_CCOS = 200) )\r\n       OR (PAD_WH01.TIP_CONT <> "
         "'IND') )\r\n"
         "  AND ((PAD_WH01.COD_CCOS = 300) )\r\n/*PAD-WHR-FN*/)\r\n/*PAD-WHR-FN*/"},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.sql);
        auto q = Query(s.sql);
        q->Open();
        EXPECT_EQ(Trim(q->SQL()->Text()), s.text);
        EXPECT_EQ(q->LastRewrittenSQL(), s.text);
    }
}

TEST_F(PacdaQueryPg, ErrorsOfTheOpenKeepTheirClassKindAndObject)
{
    // The server's message as the base query reports it, so that the wrapped text can be checked
    // without spelling out wording that depends on the server. An empty result means that the
    // statement opened.
    auto plainMessage = [&](const QString& sql) {
        TADQuery plain;
        plain.SetConnection(&db);
        plain.SQL()->SetText(sql);
        try {
            plain.Open();
        } catch (const Exception& e) {
            return e.Message();
        }
        return QString();
    };

    {
        const QString sql = "SELECT COD_PLAN FROM PD_NOHAY";
        const QString engine = plainMessage(sql);
        ASSERT_FALSE(engine.isEmpty());
        // The wrapping belongs to the hook and not to the list, so it has to be the same with and
        // without one.
        for (bool withList : {false, true}) {
            auto q = Query(sql, withList);
            try {
                q->Open();
                ADD_FAILURE() << "opened";
            } catch (const EADDBEngineException& e) {
                EXPECT_EQ(e.ClassName(), "EADDBEngineException");
                EXPECT_EQ(e.Kind(), ekObjNotExists);
                EXPECT_EQ(e.ObjName(), "PD_NOHAY");
                EXPECT_EQ(e.Message(), "Objeto no Encontrato: PD_NOHAY " + sql + CRLF + " " + engine);
            }
            EXPECT_FALSE(q->Active());
        }
    }
    {
        const QString sql = "SELECT 1 / 0 AS X FROM GN_EMPRE";
        const QString engine = plainMessage(sql);
        auto q = Query(sql);
        // A second line shows that the message quotes the whole text with its line breaks. The
        // engine's part can still come from the one-line statement, since a division by zero is
        // reported without quoting the SQL.
        q->SQL()->Add("WHERE COD_EMPR = 1");
        try {
            q->Open();
            ADD_FAILURE() << "opened";
        } catch (const EADDBEngineException& e) {
            EXPECT_NE(e.Kind(), ekObjNotExists);
            EXPECT_EQ(e.Message(), "Error de Base de Datos: " + e.ObjName() + " " + sql + CRLF +
                                       "WHERE COD_EMPR = 1" + CRLF + " " + engine);
        }
    }
    {
        // A persistent field the statement does not return.
        auto q = Query("SELECT COD_EMPR FROM GN_EMPRE");
        // The statement itself is valid; the failure comes from the field that finds no column.
        // Such errors are no engine errors and get the prefix with the query's name, with the
        // class left as it was.
        auto* f = new TIntegerField(q.get());
        f->SetFieldName("NO_ESTA");
        f->SetDataSet(q.get());
        try {
            q->Open();
            ADD_FAILURE() << "opened";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.ClassName(), "EDatabaseError");
            EXPECT_TRUE(e.Message().startsWith("Error aplicando abriendo consulta: QryPrueba "))
                << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains("NO_ESTA"));
        }
    }
    {
        // Closing wraps as well; a raised object that is no Exception passes as it is.
        auto q = Query("SELECT COD_EMPR FROM GN_EMPRE");
        q->Open();
        q->BeforeClose = [](TDataSet*) { throw EAbort("cerrando"); };
        try {
            q->Close();
            ADD_FAILURE() << "closed";
        } catch (const EAbort& e) {
            EXPECT_EQ(e.Message(), "Error aplicando abriendo consulta: QryPrueba cerrando");
        }
        // The handler would throw again, so it has to go before the second Close. Once closed, the
        // query runs BeforeOpen on the next Open.
        q->BeforeClose = nullptr;
        q->Close();
        q->BeforeOpen = [](TDataSet*) { throw std::runtime_error("sin envoltura"); };
        EXPECT_THROW(q->Open(), std::runtime_error);
    }
    {
        // A query without the hook reports as the base query does.
        SQuery q;
        q.SetConnection(&db);
        q.SQL()->SetText("SELECT COD_PLAN FROM PD_NOHAY");
        try {
            q.Open();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), plainMessage("SELECT COD_PLAN FROM PD_NOHAY"));
        }
    }
}

TEST_F(PacdaQueryPg, RewritingErrorsPutTheLinesBackAndOpenNothing)
{
    NewList({{0, 1, "COD_CCOS", 100}});
    // A relation to a table that is not there: the dictionary read fails.
    TZPacdaInfoFiltroRelacion& r =
        list->FiltrosRelacion().Items(list->FiltrosRelacion().Add("PD_CICLA", "COD_CICB"));
    r.TableRela = "PD_NOHAY";
    r.FieldRela = "COD_CICB";
    // Only the related table is missing; PD_CICLA itself exists, so the statement would open as
    // written. It must not: the error comes up while rewriting, after which the caller's two lines
    // are back and no rewritten text is remembered.
    auto q = Query("SELECT COD_CICB\nFROM PD_CICLA");
    EXPECT_ANY_THROW(q->Open());
    EXPECT_FALSE(q->Active());
    EXPECT_EQ(q->SQL()->Text(), "SELECT COD_CICB\r\nFROM PD_CICLA\r\n");
    EXPECT_EQ(q->LastRewrittenSQL(), "");
}

TEST_F(PacdaQueryPg, RelationFiltersThatLeadBackFailTheOpen)
{
    NewList({{0, 1, "COD_CCOS", 100}});
    // The two relations form a ring. Following it would nest one sub-select in another without
    // end, so the open has to fail when a table comes up again, with the path taken so far in the
    // message.
    TZPacdaInfoFiltroRelacion& a =
        list->FiltrosRelacion().Items(list->FiltrosRelacion().Add("PD_CICLA", "COD_CICB"));
    a.TableRela = "PD_CICLB";
    a.FieldRela = "COD_CICB";
    TZPacdaInfoFiltroRelacion& b =
        list->FiltrosRelacion().Items(list->FiltrosRelacion().Add("PD_CICLB", "COD_CICA"));
    b.TableRela = "PD_CICLA";
    b.FieldRela = "COD_EMPR";
    auto q = Query("SELECT COD_CICB FROM PD_CICLA");
    try {
        q->Open();
        ADD_FAILURE() << "opened";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains("lead back to table PD_CICLA (PD_CICLA -> PD_CICLB -> PD_CICLA)"))
            << e.Message().toStdString();
    }
    EXPECT_FALSE(q->Active());
    EXPECT_EQ(Trim(q->SQL()->Text()), "SELECT COD_CICB FROM PD_CICLA");
}

TEST_F(PacdaQueryPg, RowsTheRewritingCannotReachAreNotRun)
{
    NewList({{0, 1, "COD_CCOS", 100}});
    // Each pair is a statement and the words its message must contain. PD_TOUCH is called in all
    // four, so running one of them could leave a row in PD_TRAZA.
    const char* refused[][2] = {
        {"SELECT PD_TOUCH() AS T, COD_PLAN FROM PD_PLANT UNION SELECT 1, COD_EMPR FROM GN_EMPRE",
         "in a UNION branch"},
        {"SELECT COD_EMPR FROM GN_EMPRE UNION ALL (SELECT COD_EMPR FROM PD_PLANT WHERE PD_TOUCH() = 1)",
         "in a UNION branch"},
        {"SELECT PD_TOUCH(), X.COD_PLAN FROM (SELECT COD_PLAN FROM PD_PLANT) X",
         "through a sub-select in FROM"},
        {"SELECT PD_TOUCH(), X.NRO_CONT FROM (SELECT * FROM NM_CONTR WHERE COD_EMPR = 1) AS X",
         "through a sub-select in FROM"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c[0]);
        auto q = Query(c[0]);
        try {
            q->Open();
            ADD_FAILURE() << "opened";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.ClassName(), "EDatabaseError");
            EXPECT_TRUE(e.Message().contains(c[1])) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains("PD_PLANT") || e.Message().contains("NM_CONTR"))
                << e.Message().toStdString();
        }
        EXPECT_EQ(Trim(q->SQL()->Text()), c[0]);
    }
    // A refusal raised after the server had run the statement would look the same in the checks
    // above; the empty trace table tells them apart.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM PD_TRAZA"), QStringList{"0"});

    // Unrestricted tables open as written.
    const char* open[] = {
        "SELECT COD_EMPR FROM GN_EMPRE UNION SELECT COD_EMPR FROM GN_EMPRE",
        "SELECT X.COD_EMPR FROM (SELECT COD_EMPR FROM GN_EMPRE) X",
        "SELECT COD_PLAN FROM PD_PLANTX UNION SELECT COD_EMPR FROM GN_EMPRE",
    };
    for (const char* sql : open) {
        SCOPED_TRACE(sql);
        auto q = Query(sql);
        q->Open();
        EXPECT_EQ(q->RecordCount(), Rows(sql).size());
        EXPECT_EQ(Trim(q->SQL()->Text()), sql);
    }
}

TEST_F(PacdaQueryPg, AssigningTheListTakesTheMarksOutAndTheNextOpenRewritesAgain)
{
    NewList({{0, 1, "COD_CCOS", 200}, {0, 2, "TIP_CONT", "IND"}});
    for (const char* sql :
         {"SELECT NRO_MOVI, COD_PLAN FROM PD_MOVIM WHERE VAL_MOVI >= 0",
          "SELECT COD_EMPL, NRO_CONT FROM NM_CONTR ORDER BY COD_EMPL", "SELECT COD_PLAN FROM PD_PLANT P"}) {
        SCOPED_TRACE(sql);
        auto q = Query(sql);
        q->Open();
        const QString rewritten = q->SQL()->Text();
        const QStringList rows = Rows(rewritten);
        EXPECT_TRUE(rewritten.contains("/*PAD-"));

        // Assigning even the same list counts: the marked blocks leave the lines, aliases such as
        // PAD_WH01 with them, and the remembered rewritten text is cleared so that the next Open
        // starts over.
        q->SetSPacdaInfo(list.get());
        const QString plain = q->SQL()->Text();
        EXPECT_FALSE(plain.contains("PAD")) << plain.toStdString();
        EXPECT_EQ(q->LastRewrittenSQL(), "");
        EXPECT_EQ(Rows(plain), Rows(sql));

        q->Open();
        // The plain text goes through the same rewriting again and must give the identical text,
        // not a second set of blocks around the first.
        EXPECT_EQ(q->SQL()->Text(), rewritten);
        EXPECT_EQ(q->OriginalSQL(), plain);
        EXPECT_EQ(Rows(q->SQL()->Text()), rows);
        // The text before the rewrite comes back whole, nested blocks and all.
        q->SetSPacdaInfo(list.get());
        EXPECT_EQ(q->SQL()->Text(), plain);
    }
}

TEST_F(PacdaQueryPg, OpeningKeepsParameterValuesAndOpensOnce)
{
    NewList({{0, 1, "COD_CCOS", 100}});
    auto q = Query("SELECT COD_PLAN FROM PD_PLANT WHERE COD_PLAN > :DESDE AND NOM_PLAN <> :NOMBRE");
    // Values are set before Open, and Open replaces the SQL text with the restricted one. They
    // must still be there afterwards.
    q->ParamByName("DESDE")->SetValue(20);
    q->ParamByName("NOMBRE")->SetValue("PLANTA 24");
    int opens = 0;
    int closes = 0;
    // A rewriting that opened the original first and then the restricted text would show as two
    // opens and one close.
    q->AfterOpen = [&](TDataSet*) { ++opens; };
    q->AfterClose = [&](TDataSet*) { ++closes; };
    q->Open();
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(q->SQL()->Text().contains("PAD-WHR-IN"));
    EXPECT_EQ(q->ParamByName("DESDE")->Value().toInt(), 20);
    QStringList got;
    for (q->First(); !q->Eof(); q->Next())
        got << q->FieldByName("COD_PLAN")->AsString();
    got.sort();
    // Plant 24 has centre 100 and would be in the result but for :NOMBRE, so both parameters have
    // to arrive. What remains are the nine multiples of 4 from 28 to 60.
    EXPECT_EQ(got,
              Rows("SELECT COD_PLAN::text FROM PD_PLANT WHERE COD_PLAN > 20 AND NOM_PLAN <> 'PLANTA 24' AND "
                   "COD_CCOS = 100"));
}

TEST_F(PacdaQueryPg, CachedStatementsRunAsWrittenWithoutAnotherParseOrRead)
{
    NewList({{0, 1, "COD_CCOS", 100}});
    auto counting = std::make_shared<CountingMetadata>(db);
    // The counter goes into the list's dictionary before the first statement is opened, so reads
    // covers the column reads of the whole test.
    list->DiccTablas()->SetConnection(&db);
    list->DiccTablas()->SetMetadata(counting);

    // Two statements that differ only inside a literal: each its own rows.
    auto a = Query("SELECT 'A B' AS V, COD_EMPR FROM GN_EMPRE");
    a->Open();
    const int parses = list->ParseCount();
    const int reads = counting->reads;
    EXPECT_EQ(parses, 1);
    EXPECT_EQ(list->SQLParsedList().Count(), 1);
    // Without blanks both statements have the same key, so this one uses the entry made by the
    // first and needs no parse. The entry may decide whether to restrict, but the text that runs
    // must be the query's own, or V would come back as 'A B'.
    auto b = Query("SELECT 'AB' AS V, COD_EMPR FROM GN_EMPRE");
    b->Open();
    EXPECT_EQ(b->FieldByName("V")->AsString(), "AB");
    EXPECT_EQ(Trim(b->SQL()->Text()), "SELECT 'AB' AS V, COD_EMPR FROM GN_EMPRE");
    EXPECT_EQ(list->ParseCount(), parses);
    EXPECT_EQ(counting->reads, reads);
    b->Close();
    b->Open();
    EXPECT_EQ(list->ParseCount(), parses);

    // The key drops blanks: an unrestricted table's entry must not let a
    // restricted statement with the same letters through.
    auto plain = Query("SELECT COD_PLAN FROM PD_PLANTX");
    plain->Open();
    EXPECT_EQ(plain->RecordCount(), 60);
    // Without blanks this has the same letters as the statement before it. Taking over that entry
    // would return all 60 plants; the 15 with centre 100 are expected.
    auto restricted = Query("SELECT COD_PLAN FROM PD_PLANT X");
    restricted->Open();
    EXPECT_EQ(restricted->RecordCount(), Rows("SELECT 1 FROM PD_PLANT WHERE COD_CCOS = 100").size());

    // A warm dictionary: other statements on the same tables read nothing more.
    const int warm = counting->reads;
    const int before = list->ParseCount();
    auto c = Query("SELECT COD_PLAN, NOM_PLAN FROM PD_PLANT WHERE COD_PLAN < 30");
    c->Open();
    EXPECT_EQ(counting->reads, warm);
    EXPECT_EQ(list->ParseCount(), before + 1);
    c->Close();
    // The lines still hold the rewritten text from the first Open; the query recognises it and
    // opens it as it stands.
    c->Open();  // its rewritten text is not rewritten again
    EXPECT_EQ(list->ParseCount(), before + 1);
}

TEST_F(PacdaQueryPg, UnusableRelationIsDroppedAndItsStatementRunsAsWritten)
{
    NewList({{0, 1, "COD_CCOS", 100}});
    TZPacdaInfoFiltroRelacion& r =
        list->FiltrosRelacion().Items(list->FiltrosRelacion().Add("PD_CICLA", "COD_CICB"));
    r.TableRela = "PD_PLANT";
    // The related table exists but lacks this column. Unlike a missing table this does not fail
    // the open: the relation is taken out of the list and the statement, left without filters, is
    // remembered as one that runs as written.
    r.FieldRela = "NO_EXISTE";
    const QString sql = "SELECT COD_CICB FROM PD_CICLA";
    auto q = Query(sql);
    q->Open();
    EXPECT_EQ(Trim(q->SQL()->Text()), sql);
    EXPECT_FALSE(list->FiltrosRelacion().Contains("PD_CICLA", M));
    EXPECT_TRUE(list->SQLParsedList().Contains(sql));
    EXPECT_TRUE(list->FiltrosRelacion().Contains("PD_MOVIM", M));

    // No list, or one without values: the text goes as written.
    NewList({});
    auto n = Query("SELECT COD_PLAN FROM PD_PLANT");
    n->Open();
    EXPECT_EQ(n->RecordCount(), 60);
    auto none = Query("SELECT COD_PLAN FROM PD_PLANT", false);
    none->Open();
    EXPECT_EQ(none->RecordCount(), 60);
}

namespace {

// The rows a profile allows, as views of the same names in a schema of
// their own, written by hand from the profiles (not by the rewriting):
// a statement run with that schema first in the search path reads only
// allowed rows.
struct AllowedViews {
    const char* schema;
    // The filters and the condition say the same thing twice, once for the rewriting and once for
    // the views. They have to be changed together.
    std::vector<F> filters;
    const char* contract;  // the allowed rows of a table with contract or field filters
};

void CreateAllowedViews(const AllowedViews& v)
{
    // CREATE SCHEMA fails if the schema exists, so this can run once per database and schema name.
    // The source tables are written with public so that a view reads the real table whatever the
    // search path is.
    const QString s = v.schema;
    pgExec("CREATE SCHEMA " + s);
    pgExec("CREATE VIEW " + s + ".nm_contr AS SELECT * FROM public.nm_contr WHERE " + v.contract);
    pgExec("CREATE VIEW " + s + ".pd_plant AS SELECT * FROM public.pd_plant WHERE " + v.contract);
    // Built on the allowed plants of the same schema, not on the table, so a movement shows up
    // only if its plant does. The company is compared as well, as the rewriting does.
    pgExec("CREATE VIEW " + s + ".pd_movim AS SELECT * FROM public.pd_movim m WHERE EXISTS (SELECT 1 FROM " + s +
           ".pd_plant p WHERE p.cod_empr = m.cod_empr AND p.cod_plan = m.cod_plan)");
    pgExec("CREATE VIEW " + s + ".pd_asign AS SELECT * FROM public.pd_asign a WHERE EXISTS (SELECT 1 FROM " + s +
           ".nm_contr c WHERE c.cod_empr = a.cod_empr AND c.cod_empl = a.cod_empl)");
}

QStringList RowsOver(const QString& schema, const QString& sql)
{
    QSqlQuery set(pgDatabase());
    // Unqualified names find the views first, and public supplies the tables without a view. This
    // works because Rows uses the same connection; for that reason the path has to be reset on
    // both ways out, or later calls of Rows would read the views instead of the tables.
    if (!set.exec("SET search_path TO " + schema + ", public"))
        throw std::runtime_error(set.lastError().text().toStdString());
    QStringList rows;
    try {
        rows = Rows(sql);
    } catch (...) {
        set.exec("RESET search_path");
        throw;
    }
    set.exec("RESET search_path");
    return rows;
}

enum class Outcome { Filtered, Refused };

struct Route {
    const char* name;
    const char* sql;
    Outcome outcome;
    // Needed for a name such as public.PD_PLANT, which goes past the search path and would read
    // the whole table.
    const char* overViews = nullptr;  // the statement over the views, when it is not sql itself
};

// Each entry is a form of statement that reads a restricted table, resembles one that does, or
// cannot be analysed. Filtered entries must return what the views return, which is strict about
// outer joins: a LEFT JOIN has to keep its row with nulls when the joined plant is not allowed.
// Refused entries fail as a whole; some name no restricted table at all, such as VALUES (1),
// because there the form of the statement decides.
const Route kRoutes[] = {
    // The statement's own OR against the added condition.
    {"OR in a field-filtered WHERE", "SELECT COD_EMPR, COD_PLAN FROM PD_PLANT WHERE COD_PLAN < 10 OR COD_PLAN > 50",
     Outcome::Filtered},
    {"or with comments between the words",
     "select cod_plan from pd_plant where cod_plan < 10 /* a */ or -- b\n cod_plan > 50", Outcome::Filtered},
    {"OR with a comma-list contract join",
     "SELECT C.COD_EMPL, C.NRO_CONT, E.COD_EMPL FROM NM_CONTR C, BI_EMPLE E WHERE C.COD_EMPR = E.COD_EMPR AND "
     "C.COD_EMPL = E.COD_EMPL OR C.NRO_CONT = 2",
     Outcome::Filtered},
    {"OR in a relation-filtered WHERE", "SELECT NRO_MOVI FROM PD_MOVIM WHERE VAL_MOVI = 0 OR VAL_MOVI = 3",
     Outcome::Filtered},
    {"OR beside a relation to the contracts",
     "SELECT NRO_ASIG FROM PD_ASIGN WHERE NRO_ASIG < 5 OR NRO_ASIG > 100", Outcome::Filtered},
    // Statements the rewriting can not analyse.
    {"WITH", "WITH X AS (SELECT * FROM NM_CONTR) SELECT COD_EMPL FROM X", Outcome::Refused},
    {"with on an unrestricted table", "with x as (select 1 as a) select cod_plan from pd_plant, x", Outcome::Refused},
    {"TABLE", "TABLE PD_PLANT", Outcome::Refused},
    {"table in lower case", "table nm_contr", Outcome::Refused},
    {"TABLE as a FROM entry", "SELECT T.COD_PLAN FROM PD_PLANTX X, (TABLE PD_PLANT) T", Outcome::Refused},
    {"VALUES", "VALUES (1)", Outcome::Refused},
    {"EXPLAIN", "EXPLAIN SELECT * FROM PD_PLANT", Outcome::Refused},
    {"a second statement", "SELECT COD_EMPR FROM GN_EMPRE; SELECT COD_PLAN FROM PD_PLANT", Outcome::Refused},
    // Every other place a restricted table is read.
    {"second FROM entry",
     "SELECT E.NOM_EMPL, C.NRO_CONT FROM BI_EMPLE E, NM_CONTR C WHERE C.COD_EMPR = E.COD_EMPR AND C.COD_EMPL = "
     "E.COD_EMPL",
     Outcome::Filtered},
    {"JOIN", "SELECT X.COD_PLAN, P.NOM_PLAN FROM PD_PLANTX X JOIN PD_PLANT P ON P.COD_PLAN = X.COD_PLAN",
     Outcome::Filtered},
    {"LEFT JOIN keeps the unmatched rows",
     "SELECT X.COD_PLAN, P.NOM_PLAN FROM PD_PLANTX X LEFT OUTER JOIN PD_PLANT P ON P.COD_PLAN = X.COD_PLAN",
     Outcome::Filtered},
    {"IN sub-select",
     "SELECT COD_EMPR, NOM_EMPR FROM GN_EMPRE WHERE COD_EMPR IN (SELECT COD_EMPR FROM NM_CONTR WHERE COD_CCOS = 200)",
     Outcome::Filtered},
    {"EXISTS", "SELECT X.COD_PLAN FROM PD_PLANTX X WHERE EXISTS (SELECT 1 FROM PD_PLANT P WHERE P.COD_PLAN = X.COD_PLAN)",
     Outcome::Filtered},
    {"scalar sub-select in the select list",
     "SELECT X.COD_PLAN, (SELECT MAX(NOM_PLAN) FROM PD_PLANT P WHERE P.COD_PLAN = X.COD_PLAN) AS N FROM PD_PLANTX X",
     Outcome::Filtered},
    {"sub-select in CASE",
     "SELECT X.COD_PLAN, CASE WHEN X.COD_PLAN > 0 THEN (SELECT NOM_PLAN FROM PD_PLANT P WHERE P.COD_PLAN = "
     "X.COD_PLAN) END AS N FROM PD_PLANTX X",
     Outcome::Filtered},
    {"sub-select in HAVING without GROUP BY",
     "SELECT COUNT(*) FROM PD_PLANTX X HAVING COUNT(*) > (SELECT COUNT(*) FROM PD_PLANT) - 5", Outcome::Filtered},
    {"sub-select in ORDER BY (the statement parser reads none there)",
     "SELECT X.COD_PLAN FROM PD_PLANTX X ORDER BY (SELECT COUNT(*) FROM NM_CONTR C WHERE C.COD_EMPL = 5000 + "
     "X.COD_PLAN)",
     Outcome::Refused},
    {"later FROM entry of a UNION arm",
     "SELECT COD_EMPR FROM GN_EMPRE UNION SELECT C.COD_EMPL FROM GN_EMPRE G, NM_CONTR C WHERE C.COD_EMPR = "
     "G.COD_EMPR",
     Outcome::Filtered},
    {"nested sub-selects",
     "SELECT COD_EMPR FROM GN_EMPRE WHERE COD_EMPR IN (SELECT P.COD_EMPR FROM PD_PLANTX X, (SELECT COD_EMPR, "
     "COD_PLAN FROM PD_PLANT WHERE COD_PLAN IN (SELECT COD_EMPL - 5000 FROM NM_CONTR)) P WHERE P.COD_PLAN = X.COD_PLAN)",
     Outcome::Filtered},
    {"LATERAL",
     "SELECT X.COD_PLAN, L.NOM_PLAN FROM PD_PLANTX X, LATERAL (SELECT NOM_PLAN FROM PD_PLANT P WHERE P.COD_PLAN = "
     "X.COD_PLAN) L",
     Outcome::Filtered},
    {"the same table twice", "SELECT A.COD_PLAN, B.COD_PLAN FROM PD_PLANT A JOIN PD_PLANT B ON B.COD_PLAN = A.COD_PLAN + 1",
     Outcome::Filtered},
    {"a relation-filtered table joined",
     "SELECT X.COD_PLAN, M.NRO_MOVI FROM PD_PLANTX X JOIN PD_MOVIM M ON M.COD_PLAN = X.COD_PLAN", Outcome::Filtered},
    {"a restricted table beside a sub-select main table",
     "SELECT S.COD_EMPR, P.COD_PLAN FROM (SELECT COD_EMPR FROM GN_EMPRE) S, PD_PLANT P WHERE P.COD_EMPR = S.COD_EMPR",
     Outcome::Filtered},
    // Names written in other ways.
    {"quoted table name in lower case", "SELECT COD_PLAN FROM \"pd_plant\"", Outcome::Filtered},
    {"quoted joined table",
     "SELECT X.COD_PLAN FROM PD_PLANTX X JOIN \"pd_plant\" P ON P.COD_PLAN = X.COD_PLAN", Outcome::Filtered},
    {"schema-qualified main table", "SELECT COD_PLAN FROM public.PD_PLANT", Outcome::Filtered,
     "SELECT COD_PLAN FROM PD_PLANT"},
    {"schema-qualified joined table",
     "SELECT X.COD_PLAN FROM PD_PLANTX X JOIN public.pd_plant P ON P.COD_PLAN = X.COD_PLAN", Outcome::Filtered,
     "SELECT X.COD_PLAN FROM PD_PLANTX X JOIN pd_plant P ON P.COD_PLAN = X.COD_PLAN"},
    {"ONLY", "SELECT X.COD_PLAN FROM PD_PLANTX X, ONLY PD_PLANT P WHERE P.COD_PLAN = X.COD_PLAN", Outcome::Filtered},
    {"a restricted name as an alias", "SELECT NM_CONTR.COD_PLAN FROM PD_PLANTX NM_CONTR", Outcome::Refused},
    {"Unicode escapes", "SELECT COD_PLAN FROM U&\"pd_plan\\0074\"", Outcome::Refused},
    {"an escape string hiding a sub-select from the statement parser",
     "SELECT COD_EMPR FROM GN_EMPRE WHERE 'x' <> E'\\'' AND COD_EMPR IN (SELECT COD_EMPR FROM PD_PLANT) --'",
     Outcome::Filtered},
    {"a nested comment", "SELECT COD_EMPR FROM GN_EMPRE /* a /* b */ , PD_PLANT */", Outcome::Refused},
    {"profile marks written into the statement",
     "SELECT G.COD_EMPR, P.COD_PLAN FROM GN_EMPRE G /*PAD-WHR-IN*/, PD_PLANT P/*PAD-WHR-FN*/ WHERE P.COD_EMPR = "
     "G.COD_EMPR",
     Outcome::Refused},
    {"a profile mark written into the statement alone",
     "SELECT G.COD_EMPR, P.COD_PLAN FROM GN_EMPRE G /*PAD-WHR-IN*/, PD_PLANT P WHERE P.COD_EMPR = G.COD_EMPR",
     Outcome::Filtered},
    // Functions.
    {"a set-returning function of the database", "SELECT * FROM PD_TOUCH()", Outcome::Refused},
    {"generate_series (the statement parser reads no function in FROM)", "SELECT G FROM generate_series(1, 3) G",
     Outcome::Refused},
    {"SQL given as text", "SELECT query_to_xml('SELECT * FROM NM_CONTR', true, false, '')", Outcome::Refused},
    {"column statistics", "SELECT most_common_vals::text FROM pg_stats WHERE tablename = 'pd_plant'",
     Outcome::Refused},
    // The contract key of another table.
    {"contract key of a joined contract table",
     "SELECT E.COD_EMPR, E.COD_EMPL, C.NRO_CONT FROM BI_EMPLE E INNER JOIN NM_CONTR C ON C.COD_EMPR = E.COD_EMPR "
     "AND C.COD_EMPL = E.COD_EMPL",
     Outcome::Filtered},
    {"a field-filtered main table beside a contract table",
     "SELECT P.COD_PLAN, C.NRO_CONT FROM PD_PLANT P JOIN NM_CONTR C ON C.COD_EMPR = P.COD_EMPR AND C.COD_EMPL = "
     "P.COD_PLAN + 5000",
     Outcome::Filtered},
    // Availability.
    {"an alias that is also a column",
     "SELECT P.COD_PLAN, N.N FROM PD_PLANT P, PD_NUMER N WHERE N.N = P.COD_PLAN AND N.COD_EMPR = P.COD_EMPR",
     Outcome::Filtered},
    {"quoted alias", "SELECT \"P\".COD_PLAN FROM PD_PLANT \"P\" WHERE \"P\".COD_PLAN < 30", Outcome::Filtered},
    {"quoted alias with a blank", "SELECT \"Mi P\".cod_plan FROM pd_plant \"Mi P\"", Outcome::Filtered},
    {"quoted alias of a contract table", "SELECT \"c\".COD_EMPL FROM NM_CONTR \"c\"", Outcome::Filtered},
    {"LEFT and RIGHT as functions",
     "SELECT LEFT(NOM_PLAN, 6) AS N, COD_PLAN FROM PD_PLANT WHERE RIGHT(NOM_PLAN, 1) = '1'", Outcome::Filtered},
    {"LEFT in an ON predicate",
     "SELECT X.COD_PLAN FROM PD_PLANTX X JOIN PD_PLANT P ON LEFT(P.NOM_PLAN, 6) = 'PLANTA' AND P.COD_PLAN = "
     "X.COD_PLAN",
     Outcome::Filtered},
    {"HAVING without GROUP BY", "SELECT COUNT(*) FROM PD_PLANT HAVING COUNT(*) > 0", Outcome::Filtered},
    {"a comma entry after a JOIN clause",
     "SELECT X.COD_PLAN, E.COD_EMPR FROM PD_PLANTX X JOIN PD_PLANT P ON P.COD_PLAN = X.COD_PLAN, GN_EMPRE E WHERE "
     "E.COD_EMPR = P.COD_EMPR",
     Outcome::Filtered},
    {"a restricted comma entry after a JOIN clause",
     "SELECT P.COD_PLAN, C.NRO_CONT FROM PD_PLANTX X JOIN PD_PLANT P ON P.COD_PLAN = X.COD_PLAN, NM_CONTR C WHERE "
     "C.COD_EMPR = P.COD_EMPR AND C.COD_EMPL = 5000 + P.COD_PLAN",
     Outcome::Filtered},
    {"a last semicolon", "SELECT COD_PLAN FROM PD_PLANT WHERE COD_PLAN > 3;", Outcome::Filtered,
     "SELECT COD_PLAN FROM PD_PLANT WHERE COD_PLAN > 3"},
};

// The first set has two profiles in one item and so an OR, the second two items and so an AND with
// an exclusion. In both a null type does not satisfy the condition on the type.
const AllowedViews kViews[] = {
    {"pad_a", {{0, 1, "COD_CCOS", 100}, {0, 2, "TIP_CONT", "FIJ"}}, "(cod_ccos = 100 OR tip_cont = 'FIJ')"},
    {"pad_b", {{0, 1, "COD_CCOS", 300}, {1, 1, "TIP_CONT", "IND", true}}, "(cod_ccos = 300 AND tip_cont <> 'IND')"},
};

}  // namespace

TEST_F(PacdaQueryPg, NoRouteReturnsARowTheProfilesExclude)
{
    for (const AllowedViews& views : kViews) {
        CreateAllowedViews(views);
        for (const Route& route : kRoutes) {
            SCOPED_TRACE(std::string(views.schema) + " / " + route.name + ": " + route.sql);
            // A fresh list for each route, so that no parse kept from an earlier statement can
            // decide this one.
            NewList(views.filters);
            auto q = Query(route.sql);
            QString refusal;
            try {
                q->Open();
            } catch (const Exception& e) {
                refusal = e.Message();
            }
            if (route.outcome == Outcome::Refused) {
                // An error of any kind will do here, from the rewriting or from the server. The
                // check on the lines below applies to refusals whose message starts with 'The
                // access profiles'.
                EXPECT_FALSE(refusal.isEmpty()) << "opened: " << q->SQL()->Text().toStdString();
                EXPECT_FALSE(q->Active());
                // Refused before the open: the lines are the caller's.
                if (refusal.startsWith("The access profiles"))
                    EXPECT_EQ(q->SQL()->Text(), QString(route.sql) + CRLF);
                continue;
            }
            EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
            if (!refusal.isEmpty())
                continue;
            // The same statement is read in two ways: rewritten over the real tables, and as
            // written over the views.
            const QString over = route.overViews ? route.overViews : route.sql;
            const QStringList allowed = RowsOver(views.schema, over);
            EXPECT_EQ(Rows(q->SQL()->Text()), allowed) << q->SQL()->Text().toStdString();
            EXPECT_EQ(q->RecordCount(), allowed.size());
        }
    }
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM PD_TRAZA"), QStringList{"0"});
}

TEST_F(PacdaQueryPg, AnEditedRewrittenTextIsRewrittenAgain)
{
    // An excluded value written in another case no longer excludes it.
    NewList({{0, 1, "TIP_CONT", "IND", true}});
    for (const char* sql : {"SELECT COD_PLAN, TIP_CONT FROM PD_PLANT", "SELECT COD_EMPL, TIP_CONT FROM NM_CONTR"}) {
        SCOPED_TRACE(sql);
        auto q = Query(sql);
        q->Open();
        const QString rewritten = q->SQL()->Text();
        ASSERT_TRUE(rewritten.contains("<> 'IND'"));
        q->Close();
        // The marks stay and the condition between them is changed: 'ind' matches no row, so a
        // query that went by the marks alone would let the IND rows through. The text is no longer
        // the one the query produced, and so it has to be rewritten again.
        QString edited = rewritten;
        edited.replace("<> 'IND'", "<> 'ind'");
        q->SQL()->SetText(edited);
        q->Open();
        for (q->First(); !q->Eof(); q->Next())
            EXPECT_NE(q->FieldByName("TIP_CONT")->AsString(), "IND");
        // Without rows the loop would pass without checking anything.
        EXPECT_GT(q->RecordCount(), 0);
    }
}

TEST_F(PacdaQueryPg, ATableReadThroughItsAllowedRowsComesBackAsWrittenWhenTheListIsAssigned)
{
    NewList({{0, 1, "COD_CCOS", 100}});
    const QString sql = "SELECT X.COD_PLAN FROM PD_PLANTX X JOIN PD_PLANT P ON P.COD_PLAN = X.COD_PLAN";
    auto q = Query(sql);
    q->Open();
    const QString rewritten = q->SQL()->Text();
    // A joined table is replaced in place by a sub-select of its allowed rows, opened by its own
    // mark, instead of getting a condition at the end of the statement. Each of the 15 plants with
    // centre 100 meets one row of PD_PLANTX.
    EXPECT_TRUE(rewritten.contains("/*PAD-SUB*/(")) << rewritten.toStdString();
    EXPECT_EQ(q->RecordCount(), Rows("SELECT 1 FROM PD_PLANT WHERE COD_CCOS = 100").size());
    q->SetSPacdaInfo(list.get());
    // This mark has to be undone too: the table name returns where the sub-select stood, and the
    // text matches the caller's to the letter.
    EXPECT_EQ(q->SQL()->Text(), sql + CRLF);
    q->Open();
    EXPECT_EQ(q->SQL()->Text(), rewritten);
}
