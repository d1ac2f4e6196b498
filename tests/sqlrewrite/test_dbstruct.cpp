// The data dictionary cache on the PostgreSQL fixture (metadata, keys, the
// "RMT" column, the empty-result statement and its name check) and through
// the local application server's generic functions.
#include <gtest/gtest.h>

#include "data/USDCOMConnection.h"
#include "data/USDatabase.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/ADMetadata.h"
#include "sqlrewrite/Ostrak.DBStruct.h"
#include "support/PgFixture.h"
#include "support/QtPrinters.h"

#include <QMap>

#include <memory>
#include <stdexcept>

using namespace ostrak::test;

namespace {

// The real metadata, counting the column reads per table and answering no
// columns for the tables it is told to hide.
class CountingMetadata : public TZDiccADMetadata {
public:
    using TZDiccADMetadata::TZDiccADMetadata;
    // Overrides the column read so that a test can see how often the cache goes to the metadata
    // and can force an empty answer. The count goes up before the hidden check, so a hidden table
    // still counts as read.
    TZDiccMetaColumns Columns(const QString& Schema, const QString& Table) override
    {
        // The key is upper-cased but not trimmed, so a name passed on with blanks around it would
        // be counted under a key of its own. A missing entry starts at 0, which makes the first
        // read 1.
        ++reads[Table.toUpper()];
        // Only the requested name is normalised here. Entries put in hidden must already be
        // trimmed and in upper case, or they never match.
        if (hidden.contains(Table.trimmed().toUpper()))
            return {};
        return TZDiccADMetadata::Columns(Schema, Table);
    }
    QMap<QString, int> reads;
    QStringList hidden;
};

// Returns the stored values, not the lookup keys, in list order. Comparing the result with a
// QStringList therefore checks both the spelling and the column order.
QStringList Names(const TZDiccTablePairStrList& list)
{
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << list.Items(i).Value;
    return names;
}

// Every test gets a fresh connection, fresh tables and an empty cache. The cache is given both the
// connection and the counting metadata; the test keeps its own shared pointer to the metadata, to
// read the counts and change what is hidden while the cache is using it.
class DiccDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const PgConnInfo& info = pgInfo();
        db.Params()->SetValue("Server", info.host);
        db.Params()->SetValue("Port", QString::number(info.port));
        db.Params()->SetValue("Database", info.database);
        db.Params()->SetValue("User_Name", info.user);
        db.SetConnected(true);
        // The view goes first because it depends on T_HIJO, and PostgreSQL refuses to drop a table
        // that a view still needs unless CASCADE is given. The two tables tied by the foreign key
        // can go in one statement.
        db.ExecSQL("DROP VIEW IF EXISTS V_HIJOS");
        db.ExecSQL("DROP TABLE IF EXISTS T_HIJO, T_PADRE, T_SOLO, T_SINPK");
        // PostgreSQL folds these unquoted names to lower case. The upper-case names the tests
        // expect back are therefore the metadata's spelling, not the catalog's.
        db.ExecSQL(
            "CREATE TABLE T_PADRE (COD_EMPR smallint, RMT_PADR integer, NOM_PADR varchar(20), "
            "PRIMARY KEY (COD_EMPR, RMT_PADR))");
        // The foreign key names no referenced columns, so it takes the primary key of T_PADRE,
        // which must exist by now. RMT_PADR belongs to both keys of this table, and the choice of
        // the RMT column turns on that.
        db.ExecSQL(
            "CREATE TABLE T_HIJO (COD_EMPR smallint, RMT_PADR integer, RMT_HIJO integer, "
            "NOM_HIJO varchar(20), PRIMARY KEY (COD_EMPR, RMT_PADR, RMT_HIJO), "
            "CONSTRAINT FK_HIJO_PADRE FOREIGN KEY (COD_EMPR, RMT_PADR) REFERENCES T_PADRE)");
        db.ExecSQL("CREATE TABLE T_SOLO (RMT_SOLO integer PRIMARY KEY, X_SOLO integer)");
        // With no primary key and two RMT columns, this table shows that the choice falls on the
        // first in column order.
        db.ExecSQL("CREATE TABLE T_SINPK (ID_SINP integer, RMT_LIBR integer, RMT_OTRO integer)");
        db.ExecSQL("CREATE VIEW V_HIJOS AS SELECT COD_EMPR, NOM_HIJO FROM T_HIJO");
        meta = std::make_shared<CountingMetadata>(db);
        dicc.SetConnection(&db);
        dicc.SetMetadata(meta);
    }

    // Members are destroyed in reverse order, so the cache and the metadata go before the
    // connection they were given. Keep db declared first.
    SDatabase db;
    std::shared_ptr<CountingMetadata> meta;
    TZDiccTables dicc;
};

}  // namespace

TEST_F(DiccDatabaseTest, OneTableWhateverItsSpellingReadOnce)
{
    // The four spellings differ in case, blanks, a tab and a line break, but share one key. The
    // first Add reads the columns and the other three must find the entry, hence one read and one
    // table.
    for (const char* name : {" t_hijo ", "T_HIJO", "t_Hijo", "\tT_HIJO\n"})
        dicc.Add(name);
    EXPECT_EQ(meta->reads.value("T_HIJO"), 1);
    EXPECT_EQ(dicc.Count(), 1);
    ASSERT_TRUE(dicc.ContainsKey("  t_hijo"));
    const TZDiccTableItem& item = dicc.Items("t_hijo");
    EXPECT_EQ(item.TableName, "T_HIJO");
    EXPECT_EQ(item.TableNameDB, "T_HIJO");
    // The columns keep the order of the CREATE TABLE, not an alphabetical one.
    EXPECT_EQ(Names(item.TableFieldNames), QStringList({"COD_EMPR", "RMT_PADR", "RMT_HIJO", "NOM_HIJO"}));
    EXPECT_TRUE(item.isValid());
    EXPECT_TRUE(item.ContainsFieldName(" nom_hijo "));
    // Only the columns by default: no keys, no RMT column.
    EXPECT_EQ(item.TablePK.Fields.Count(), 0);
    EXPECT_EQ(item.TableFKList.Count(), 0);
    EXPECT_EQ(item.TableFieldRMT, "");

    EXPECT_TRUE(dicc.ContainsKeyValue("T_HIJO", "nom_hijo"));
    // NOM_PADR is a real column, but of T_PADRE: the lookup is confined to the table named.
    EXPECT_FALSE(dicc.ContainsKeyValue("T_HIJO", "NOM_PADR"));
    // The column comes back as the caller wrote it once it is known to exist, while the table
    // prefix uses the cached upper-case name. "Nom_Hijo" thus gives "T_HIJO.Nom_Hijo", and an
    // unknown column gives an empty text even when the prefix is asked for.
    EXPECT_EQ(dicc.getTableFieldName("t_hijo", "Nom_Hijo", false), "Nom_Hijo");
    EXPECT_EQ(dicc.getTableFieldName("t_hijo", "Nom_Hijo", true), "T_HIJO.Nom_Hijo");
    EXPECT_EQ(dicc.getTableFieldName("t_hijo", "NADA", true), "");
    // T_PADRE exists in the database but was never added. Items does not fetch on demand, so
    // callers must Add first or ask ContainsKey.
    EXPECT_THROW(dicc.Items("T_PADRE"), EListError);

    // A name that is blank once trimmed is ignored without an exception, and no entry with an
    // empty key appears.
    dicc.Add("   ");
    EXPECT_EQ(dicc.Count(), 1);
}

TEST_F(DiccDatabaseTest, KeysAndTheRmtColumnOfAPrimaryKey)
{
    // The set replaces the default one, so zdFaoFields has to be repeated next to the keys. The
    // RMT column is filled in only with this wider set; the previous test sees it empty with
    // columns alone.
    dicc.SetFetchOnAddOptions({zdFaoFields, zdFaoKeyFields});
    struct Case {
        const char* table;
        const char* pk;
        QStringList fks;
        const char* rmt;
    };
    // For T_HIJO the primary key is read in order: COD_EMPR is no RMT column, RMT_PADR is passed
    // over and RMT_HIJO is taken. In T_PADRE the same RMT_PADR is taken, because there it is in no
    // foreign key. The view has neither keys nor RMT columns and still counts as valid.
    const Case cases[] = {
        // RMT_PADR is part of the foreign key: the next RMT column counts.
        {"T_HIJO", "COD_EMPR;RMT_PADR;RMT_HIJO", {"FK_HIJO_PADRE"}, "RMT_HIJO"},
        {"t_padre", "COD_EMPR;RMT_PADR", {}, "RMT_PADR"},
        {"T_SOLO", "RMT_SOLO", {}, "RMT_SOLO"},
        // Without a primary key, the first RMT column of the table.
        {"T_SINPK", "", {}, "RMT_LIBR"},
        {"V_HIJOS", "", {}, ""},
    };
    for (const Case& c : cases) {
        dicc.Add(c.table);
        const TZDiccTableItem& item = dicc.Items(c.table);
        EXPECT_EQ(item.TablePK.AsString(), c.pk) << c.table;
        // The primary key carries only its fields. Its constraint name stays empty even for tables
        // where PostgreSQL has given it one.
        EXPECT_EQ(item.TablePK.ConstraintName, "") << c.table;
        EXPECT_EQ(item.TableFKList.Keys(), c.fks) << c.table;
        EXPECT_EQ(item.TableFieldRMT, c.rmt) << c.table;
        EXPECT_TRUE(item.isValid()) << c.table;
    }
    // Find ignores case and answers a pointer, null when there is no such key. The ASSERT ends the
    // test before a null could be dereferenced below.
    const TZDiccTableConstraintItem* fk = dicc.Items("T_HIJO").TableFKList.Find("fk_hijo_padre");
    ASSERT_NE(fk, nullptr);
    EXPECT_EQ(fk->ReferenceTable, "T_PADRE");
    EXPECT_EQ(fk->AsString(), "COD_EMPR;RMT_PADR");
    // The search runs over the fields of the foreign keys only. RMT_HIJO is in the primary key of
    // the same table and must not be found.
    EXPECT_TRUE(dicc.Items("T_HIJO").TableFKList.ContainsKeyWithField(" rmt_padr"));
    EXPECT_FALSE(dicc.Items("T_HIJO").TableFKList.ContainsKeyWithField("RMT_HIJO"));
}

TEST_F(DiccDatabaseTest, ATableTheMetadataDoesNotDescribeGetsTheColumnsOfAnEmptyResult)
{
    dicc.SetFetchOnAddOptions({zdFaoFields, zdFaoKeyFields});
    // With no columns from the metadata, the cache has to run a statement that returns no rows and
    // take the column names from its result. NO_EXISTE is hidden too and has no table behind it,
    // so that statement is the one that fails.
    meta->hidden = {"T_SINPK", "V_HIJOS", "NO_EXISTE"};
    dicc.Add("t_sinpk");
    const TZDiccTableItem& sinpk = dicc.Items("T_SINPK");
    EXPECT_EQ(Names(sinpk.TableFieldNames), QStringList({"ID_SINP", "RMT_LIBR", "RMT_OTRO"}));
    // The RMT column is worked out from the columns of the empty result just as from those of the
    // metadata.
    EXPECT_EQ(sinpk.TableFieldRMT, "RMT_LIBR");
    dicc.Add("V_HIJOS");
    EXPECT_EQ(Names(dicc.Items("V_HIJOS").TableFieldNames), QStringList({"COD_EMPR", "NOM_HIJO"}));

    // The engine's refusal reaches the caller and nothing is cached.
    EXPECT_THROW(dicc.Add("NO_EXISTE"), EDatabaseError);
    // The entry must not outlive the exception, or later calls would find a table without columns
    // instead of the error.
    EXPECT_FALSE(dicc.ContainsKey("NO_EXISTE"));
}

TEST_F(DiccDatabaseTest, OnlyPlainNamesGoIntoTheEmptyResultStatement)
{
    // Each entry breaks the plain form in its own way: a second statement, a trailing condition,
    // quotes, an inner blank, a doubled dot, a subquery and a comment.
    const QStringList bad = {"T_SOLO; DROP TABLE T_PADRE",
                             "T_SOLO WHERE 1=1 --",
                             "\"T_SOLO\"",
                             "T SOLO",
                             "T_SOLO..X",
                             "(SELECT 1) T",
                             "T_SOLO/**/"};
    for (const QString& name : bad) {
        // The name has to be hidden before it is added. Otherwise the metadata could answer first
        // and the name check before the statement would not be reached.
        meta->hidden = {name.trimmed().toUpper()};
        try {
            dicc.Add(name);
            ADD_FAILURE() << name.toStdString() << " accepted";
        } catch (const EDatabaseError& e) {
            // The message has to carry the refused name. An exception of another class is not
            // caught here and fails the test.
            EXPECT_TRUE(e.Message().contains(name.trimmed())) << e.Message().toStdString();
        }
        EXPECT_FALSE(dicc.ContainsKey(name)) << name.toStdString();
    }
    // The query proves two things: it would raise if the table were gone, and the count is 0
    // because nothing was inserted. PostgreSQL counts in a 64-bit integer, hence the qint64.
    EXPECT_EQ(db.ExecSQLScalar("SELECT count(*) FROM T_PADRE"), QVariant(qint64(0)))
        << "T_PADRE is still there";

    // A schema-qualified plain name passes.
    meta->hidden = {"PUBLIC.T_SOLO"};
    dicc.Add("public.t_solo");
    EXPECT_EQ(Names(dicc.Items("PUBLIC.T_SOLO").TableFieldNames), QStringList({"RMT_SOLO", "X_SOLO"}));
}

TEST_F(DiccDatabaseTest, SchemaCatalogAndTableListComeFromTheDatabase)
{
    EXPECT_EQ(dicc.SchemaName(), "public");
    EXPECT_EQ(dicc.CatalogName(), pgInfo().database);
    // The list holds views as well as tables, in upper case. The two GN_ names are not made by
    // SetUp; they come with the fixture database.
    const QStringList tables = dicc.DBTables();
    for (const char* t : {"T_HIJO", "V_HIJOS", "GN_EMPRE", "GN_PSEGU"})
        EXPECT_TRUE(tables.contains(t)) << t;

    // The list is read once: a table made later is not in it.
    db.ExecSQL("CREATE TABLE IF NOT EXISTS T_TARDIA (ID integer)");
    EXPECT_FALSE(dicc.DBTables().contains("T_TARDIA"));
    // A table missing from the list read earlier can still be added, so Add does not depend on
    // that list.
    dicc.Add("t_tardia");
    EXPECT_EQ(dicc.Items("T_TARDIA").TableNameDB, "T_TARDIA") << "the metadata's own spelling";

    // A blank schema is asked again; a closed connection reads nothing.
    TZDiccTables other;
    // Without a connection the schema is an empty text, not an exception, and the same holds for
    // the closed database below. Neither answer is kept: the same object finds the schema once it
    // has an open connection.
    EXPECT_EQ(other.SchemaName(), "");
    SDatabase closed;
    other.SetConnection(&closed);
    EXPECT_EQ(other.SchemaName(), "");
    EXPECT_TRUE(other.DBTables().isEmpty());
    // The schema name is read from this table. A value of blanks counts as no schema and is not
    // kept, so the next call asks again. The second UPDATE restores the value the first assertion
    // of this test relies on; the EXPECT between them does not stop the test, so it is reached.
    db.ExecSQL("UPDATE GN_PSEGU SET NOM_SQUE = '  '");
    other.SetConnection(&db);
    EXPECT_EQ(other.SchemaName(), "");
    db.ExecSQL("UPDATE GN_PSEGU SET NOM_SQUE = 'public'");
    EXPECT_EQ(other.SchemaName(), "public");
}

TEST(DiccWithoutSources, TablesAreCachedWithoutColumnsAndColumnsCanBeAddedByHand)
{
    TZDiccTables dicc;
    EXPECT_EQ(dicc.FetchOnAddOptions(), TZDiccFetchOnAddOptionsSet({zdFaoFields}));
    // With no connection to read from, the table is cached anyway, and isValid tells that it has
    // no columns. Callers cannot take ContainsKey as proof that the columns are known.
    dicc.Add(" bi_emple ");
    ASSERT_TRUE(dicc.ContainsKey("BI_EMPLE"));
    EXPECT_FALSE(dicc.Items("BI_EMPLE").isValid());
    EXPECT_EQ(dicc.Items("BI_EMPLE").TableNameDB, " bi_emple ") << "the name as asked for";

    // Giving a column makes the entry by hand. The table name and column are then stored trimmed
    // and in upper case, unlike the one-argument Add above, which keeps the name as asked for.
    dicc.Add(" nm_contr ", " cod_empl ");
    // The column is already there under the same key, so the list stays at one entry. The next
    // call adds a second column to the same table despite the lower-case name.
    dicc.AddOrSetValue("NM_CONTR", "COD_EMPL");
    dicc.AddOrSetValue("nm_contr", "nro_cont");
    const TZDiccTableItem& contr = dicc.Items("NM_CONTR");
    EXPECT_EQ(contr.TableNameDB, "NM_CONTR");
    EXPECT_EQ(Names(contr.TableFieldNames), QStringList({"COD_EMPL", "NRO_CONT"}));
    EXPECT_EQ(dicc.getTableFieldName("nm_contr", "cod_empl", true), "NM_CONTR.cod_empl");

    TZDiccTablePairStrList pairs;
    // Add answers the new position, or -1 when the key is already present. The duplicate changes
    // nothing: the value stays " Cod_Empr ", blanks included, although lookups ignore blanks and
    // case.
    EXPECT_EQ(pairs.Add(" Cod_Empr "), 0);
    EXPECT_EQ(pairs.Add("COD_EMPR"), -1);
    EXPECT_EQ(pairs.Value("cod_empr"), " Cod_Empr ");
    EXPECT_EQ(pairs.Value("NADA"), "");
    TZDiccTableConstraintItem empty;
    EXPECT_EQ(empty.AsString(), "");
    // The default separator is the semicolon seen in the key texts of the other tests. Fields are
    // trimmed as they are joined, so " A " and "B" give "A,B".
    empty.FieldsSeparator = u',';
    empty.Fields.Add(" A ");
    empty.Fields.Add("B");
    EXPECT_EQ(empty.AsString(), "A,B");
}

// The key form of a name is the name trimmed and upper-cased, whichever
// way it is written: plain ASCII, blanks and control characters around it,
// letters beyond ASCII (whose upper case may even be longer).
TEST(DiccWithoutSources, KeyFormOfNames)
{
    struct Case {
        QString name;
        QString key;
    };
    const Case cases[] = {
        {"NM_CONTR", "NM_CONTR"},
        {"nm_Contr", "NM_CONTR"},
        {" cod_empl\t", "COD_EMPL"},
        {"\r\nCOD_EMPL ", "COD_EMPL"},
        {"A.cod_2", "A.COD_2"},
        {QString::fromUtf8("año_ñ"), QString::fromUtf8("AÑO_Ñ")},
        {QString::fromUtf8("straße"), QString::fromUtf8("STRASSE")},
        {"", ""},
        {"   ", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZDiccKey(c.name), c.key) << c.name.toStdString();
        // Compares the key with its plain definition, so a quicker route for simple names cannot
        // drift from the general one. "straße" has six letters and its key seven, which rules out
        // converting in place at a fixed length.
        EXPECT_EQ(ZDiccKey(c.name), Trim(c.name).toUpper()) << c.name.toStdString();
    }
    TZDiccTables dicc;
    dicc.Add(QString::fromUtf8("pd_añoss"), QString::fromUtf8("cod_ñ"));
    EXPECT_TRUE(dicc.ContainsKeyValue(QString::fromUtf8(" PD_AÑOSS"), QString::fromUtf8("COD_Ñ ")));
    // Accented letters are not reduced to their base letter: "COD_Ñ" and "COD_N" are two different
    // columns.
    EXPECT_FALSE(dicc.ContainsKeyValue(QString::fromUtf8("PD_AÑOSS"), QString::fromUtf8("COD_N")));
}

namespace {

// "CamposTabla" as the test wants it to answer, by table; any other table
// gets the server's real columns.
QMap<QString, int> gServerCalls;

// A generic function receives out with one element already in it, the error text at position 0,
// and appends its values after it. The branches below cover an emptied list, success without
// values, a reported error and an exception.
int CamposTablaDePrueba(TOstrakAppServer& server, const QVariantList& args, QVariantList& out)
{
    const QString table = VarToStr(args.value(0)).trimmed().toUpper();
    // Counted before any branch, so calls that fail or throw are included.
    ++gServerCalls[table];
    if (table == "T_VACIA") {
        out.clear();
        return 0;
    }
    if (table == "T_UNO")
        return 0;  // only the empty error text
    if (table == "T_FALLA") {
        out[0] = QStringLiteral("la tabla no se puede leer");
        return 1;
    }
    if (table == "T_EXCEPCION")
        throw std::runtime_error("falla interna del servidor");
    QVariantList names;
    for (const QString& n : TADMetadata(server.Connection()).GetFieldNames(table))
        names << n;
    // The names travel as one value holding a list. Without the QVariant around it, the operator
    // would append each name as an element of its own.
    out << QVariant(names);
    return 0;
}

// Registers a local server over the fixture database with small functions, each giving one shape
// of answer, and opens a connection to it.
class DiccServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const PgConnInfo& info = pgInfo();
        TAppServerSettings settings;
        settings.Server = info.host;
        settings.Port = info.port;
        settings.Database = info.database;
        settings.UserName = info.user;
        RegisterOstrakAppServer(settings);
        TOstrakAppServer::RegisterGenericFunction(
            "PruebaEco", [](TOstrakAppServer&, const QVariantList& args, QVariantList& out) {
                // Appends the elements of args one by one, after the error text already in out.
                out << args;
                return 0;
            });
        TOstrakAppServer::RegisterGenericFunction(
            "PruebaError", [](TOstrakAppServer&, const QVariantList&, QVariantList& out) {
                out[0] = QStringLiteral("sin datos para 'X'");
                out << 7;
                return 1;
            });
        // The lambda only throws, so its return type would be deduced as void. The explicit int
        // lets it fit the signature of the others.
        TOstrakAppServer::RegisterGenericFunction(
            "PruebaLanza", [](TOstrakAppServer&, const QVariantList&, QVariantList&) -> int {
                throw std::runtime_error("división por cero");
            });
        TOstrakAppServer::RegisterGenericFunction(
            "PruebaVacia", [](TOstrakAppServer&, const QVariantList&, QVariantList& out) {
                out.clear();
                return 0;
            });
        TOstrakAppServer::RegisterGenericFunction(
            "PruebaUno", [](TOstrakAppServer&, const QVariantList&, QVariantList& out) {
                out[0] = QStringLiteral("aviso");
                return 0;
            });
        conn.SetServerName(OstrakAppServerProgID);
        // Naming TDispatchConnection picks that class's own setter, whatever the derived class
        // declares under the same name. Both calls come before the connection is opened.
        conn.TDispatchConnection::SetServerName(OstrakAppServerProgID);
        conn.SetConnected(true);
        // The counter is global and outlives a test, so it is emptied for each one.
        gServerCalls.clear();
    }
    SDCOMConnection conn;
};

}  // namespace

TEST_F(DiccServerTest, ExecRemoteFunctionTSMovesTheErrorTextOutAndRebasesTheValues)
{
    struct Case {
        const char* function;
        QVariant in;
        int result;
        QVariantList out;
        QString error;
    };
    // PruebaError returns position 0 as its text and 7 as its value; the caller gets the text
    // apart and an array of just 7, starting at 0. An input that is not an array counts as no
    // arguments. PruebaVacia removes even the error slot, which reads as no error and no values.
    const Case cases[] = {
        {"PruebaEco", QVariant(QVariantList{1, "a", 2.5}), 0, {1, "a", 2.5}, ""},
        {"PruebaEco", QVariant(), 0, {}, ""},
        {"PruebaEco", QVariant("no es arreglo"), 0, {}, ""},
        {"PruebaError", QVariant(QVariantList{1}), 1, {7}, "sin datos para 'X'"},
        {"PruebaUno", QVariant(), 0, {}, "aviso"},
        {"PruebaVacia", QVariant(), 0, {}, ""},
        {"PruebaLanza",
         QVariant(),
         1,
         {},
         "Error al llamar la función remota 'PruebaLanza'\r\nError: división por cero"},
        {"Prueba'Nada", QVariant(), 1, {}, "Generic: la función 'Prueba'Nada' no existe en el servidor"},
    };
    for (const Case& c : cases) {
        // Both outputs start with junk, so a path that forgets to set one of them shows up.
        QVariant out = "basura";
        QString error = "basura";
        EXPECT_EQ(TZDiccTables::ExecRemoteFunctionTS(&conn, c.function, c.in, out, error), c.result)
            << c.function;
        EXPECT_EQ(error, c.error) << c.function;
        // The QString makes this a comparison of texts; two const char pointers would compare
        // addresses.
        if (c.function == QString("PruebaLanza")) {
            EXPECT_FALSE(out.isValid()) << "cleared before the call";
            continue;
        }
        ASSERT_TRUE(VarIsArray(out)) << c.function;
        EXPECT_EQ(VarArrayLowBound(out), 0);
        EXPECT_EQ(VarArrayElements(out), c.out) << c.function;
    }

    QVariant out;
    QString error;
    SDCOMConnection closed;
    // A connection that was never opened gives result 1 and a message, not an exception. The quote
    // in the function name is doubled in this text, while the server's own message for
    // "Prueba'Nada" leaves it single.
    EXPECT_EQ(TZDiccTables::ExecRemoteFunctionTS(&closed, "O'Hara", QVariant(), out, error), 1);
    EXPECT_TRUE(error.startsWith("Error al llamar la función remota 'O''Hara'\r\nError: "))
        << error.toStdString();
}

TEST_F(DiccServerTest, ColumnsThroughTheServerAndWhatIsCachedWhenItAnswersNothing)
{
    TOstrakAppServer::RegisterGenericFunction("CamposTabla", CamposTablaDePrueba);
    TZDiccTables dicc;
    dicc.SetDCOMConnection(&conn);
    struct Case {
        const char* table;
        bool cached;
        QStringList columns;
    };
    // A successful answer without columns leaves no entry, whereas a reported error or an
    // exception leaves one without columns.
    const Case cases[] = {
        {"gn_usuar ", true, {}},  // filled from the real columns below
        {"T_VACIA", false, {}},  {"T_UNO", false, {}}, {"T_FALLA", true, {}}, {"T_EXCEPCION", true, {}},
    };
    for (const Case& c : cases) {
        // Added twice on purpose: a cached table makes one call to the server, and one that was
        // not cached makes two.
        dicc.Add(c.table);
        dicc.Add(c.table);
        const QString key = QString(c.table).trimmed().toUpper();
        EXPECT_EQ(dicc.ContainsKey(c.table), c.cached) << c.table;
        // Uncached tables are asked for again; cached ones once.
        EXPECT_EQ(gServerCalls.value(key), c.cached ? 1 : 2) << c.table;
        if (c.cached && key != "GN_USUAR")
            EXPECT_FALSE(dicc.Items(c.table).isValid()) << c.table;
    }
    const TZDiccTableItem& usuarios = dicc.Items("GN_USUAR");
    EXPECT_TRUE(usuarios.isValid());
    EXPECT_EQ(usuarios.TableFieldNames.Items(0).Value, "COD_USUA");
    EXPECT_TRUE(usuarios.ContainsFieldName("nom_usua"));

    // A database connection, when open, goes first.
    SDatabase db;
    const PgConnInfo& info = pgInfo();
    db.Params()->SetValue("Server", info.host);
    db.Params()->SetValue("Port", QString::number(info.port));
    db.Params()->SetValue("Database", info.database);
    db.Params()->SetValue("User_Name", info.user);
    db.SetConnected(true);
    dicc.SetConnection(&db);
    dicc.Add("GN_EMPRE");
    // The value is 0 because the open database answered and the function was never called for this
    // table.
    EXPECT_EQ(gServerCalls.value("GN_EMPRE"), 0);
    EXPECT_TRUE(dicc.Items("GN_EMPRE").ContainsFieldName("NOM_EMPR"));
}
