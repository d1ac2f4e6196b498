// TADMetadata on the suite schema of the fixture: tables, columns, keys.
#include <gtest/gtest.h>

#include "platform/db/ADMetadata.h"
#include "support/PgFixture.h"

using namespace ostrak::test;

namespace {

// Reads the catalog through TADMetadata and compares the answers with known tables of the
// fixture's schema, which these tests do not change. SetUp only fills in the connection parameters
// and no test calls Open, so the first lookup or OpenSQL starts from an unopened connection.
// Expected names are upper case, whatever case the server stores.
class ADMetadataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const PgConnInfo& info = pgInfo();
        conn.Params()->SetValue("Server", info.host);
        conn.Params()->SetValue("Port", QString::number(info.port));
        conn.Params()->SetValue("Database", info.database);
        conn.Params()->SetValue("User_Name", info.user);
    }

    TADConnection conn;
    // Declared after conn because it is built from it; members are destroyed in reverse order, so
    // the connection outlives it.
    TADMetadata meta{conn};
};

TEST_F(ADMetadataTest, TablesAreListedUpperCased)
{
    const QStringList tables = meta.GetTableNames();
    for (const char* t : {"GN_EMPRE", "GN_USUAR", "BI_EMPLE", "NM_CONTR", "GN_LOGBO"})
        EXPECT_TRUE(tables.contains(t)) << t;
    // Both spellings are checked, so a system table is caught whether or not its name was
    // upper-cased.
    EXPECT_FALSE(tables.contains("pg_class"));
    EXPECT_FALSE(tables.contains("PG_CLASS"));
}

TEST_F(ADMetadataTest, ANameResolvesAsTheServerResolvesItInAStatement)
{
    for (const char* name : {"GN_EMPRE", "gn_empre", "public.GN_EMPRE"})
        EXPECT_TRUE(meta.TableExists(name)) << name;
    // The last name must be treated purely as a name. The check of GN_EMPRE after this loop shows
    // that the DROP inside it did not run.
    for (const char* name : {"NO_SUCH_TABLE", "", "x'; DROP TABLE GN_EMPRE; --"})
        EXPECT_FALSE(meta.TableExists(name)) << name;
    EXPECT_TRUE(meta.TableExists("GN_EMPRE"));
    // An unknown table gives empty results here, not an exception.
    EXPECT_TRUE(meta.GetColumns("NO_SUCH_TABLE").isEmpty());
    EXPECT_TRUE(meta.GetPrimaryKey("NO_SUCH_TABLE").Fields.isEmpty());
}

TEST_F(ADMetadataTest, ColumnsComeInTableOrderWithTypeSizeAndNullability)
{
    const QList<TADColumnInfo> cols = meta.GetColumns("BI_EMPLE");
    ASSERT_GE(cols.size(), 5);
    struct Case {
        int index;
        const char* name;
        TFieldType type;
        int size;
        bool nullable;
    };
    // Only the text columns carry a size; the others report 0.
    const Case cases[] = {
        {0, "COD_EMPR", ftSmallint, 0, false}, {1, "COD_EMPL", ftFloat, 0, false},
        {2, "NOM_EMPL", ftString, 40, false},  {6, "SEX_EMPL", ftString, 1, true},
        {8, "FEC_NACI", ftDate, 0, true},      {13, "ACT_HORA", ftDateTime, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TADColumnInfo& col = cols[c.index];
        EXPECT_EQ(col.Name, c.name);
        // Positions count from 1 while the list counts from 0, so SEX_EMPL at index 6 has position
        // 7.
        EXPECT_EQ(col.Position, c.index + 1);
        EXPECT_EQ(col.DataType, c.type);
        EXPECT_EQ(col.Size, c.size);
        EXPECT_EQ(col.Nullable, c.nullable);
    }
    // COD_EMPL is reported as ftFloat although it has 15 digits and no decimals, so only precision
    // and scale show that it holds whole numbers.
    EXPECT_EQ(cols[1].Precision, 15);
    EXPECT_EQ(cols[1].Scale, 0);
    EXPECT_EQ(meta.GetFieldNames("GN_USUAR").first(), "COD_USUA");
}

TEST_F(ADMetadataTest, ServerFilledColumnsAreMarked)
{
    // Without this flag the test would pass if LOG_CONT were missing, since the loop would simply
    // never check it.
    bool found = false;
    for (const TADColumnInfo& c : meta.GetColumns("GN_LOGBO")) {
        if (c.Name == "LOG_CONT") {
            found = true;
            EXPECT_TRUE(c.AutoInc);
            EXPECT_TRUE(c.HasDefault);
        } else if (c.Name == "LOG_EMPL") {
            EXPECT_FALSE(c.AutoInc);
            // A plain default must not be taken for a generated number: LOG_EMPL has the default
            // without AutoInc, LOG_CONT has both.
            EXPECT_TRUE(c.HasDefault);
        } else {
            EXPECT_FALSE(c.AutoInc) << c.Name.toStdString();
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(ADMetadataTest, PrimaryKeysListTheirFieldsInKeyOrder)
{
    struct Case {
        const char* table;
        QStringList fields;
    };
    const Case cases[] = {
        {"GN_EMPRE", {"COD_EMPR"}},
        {"BI_EMPLE", {"COD_EMPR", "COD_EMPL"}},
        {"NM_CONTR", {"COD_EMPR", "COD_EMPL", "NRO_CONT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const TADPrimaryKeyInfo key = meta.GetPrimaryKey(c.table);
        EXPECT_EQ(key.Fields, c.fields);
        // PostgreSQL names an unnamed primary key after its table with the suffix _pkey; the
        // upper-cased form is expected, as in GN_EMPRE_PKEY.
        EXPECT_EQ(key.Name, QString(c.table) + "_PKEY");
        EXPECT_EQ(meta.GetKeyFieldNames(c.table), c.fields);
    }
}

TEST_F(ADMetadataTest, ForeignKeysNameTheirFieldsAndTheReferencedTable)
{
    const QList<TADForeignKeyInfo> contr = meta.GetForeignKeys("NM_CONTR");
    ASSERT_EQ(contr.size(), 1);
    EXPECT_EQ(contr[0].RefTable, "BI_EMPLE");
    // The two lists run in parallel: the field at one index refers to the RefFields entry at the
    // same index.
    EXPECT_EQ(contr[0].Fields, QStringList({"COD_EMPR", "COD_EMPL"}));
    EXPECT_EQ(contr[0].RefFields, QStringList({"COD_EMPR", "COD_EMPL"}));

    const QList<TADForeignKeyInfo> emple = meta.GetForeignKeys("BI_EMPLE");
    ASSERT_EQ(emple.size(), 1);
    EXPECT_EQ(emple[0].RefTable, "GN_EMPRE");
    EXPECT_EQ(emple[0].Fields, QStringList({"COD_EMPR"}));

    EXPECT_TRUE(meta.GetForeignKeys("GN_EMPRE").isEmpty());
}

TEST_F(ADMetadataTest, AResultColumnNamesItsBaseTable)
{
    // The condition is never true, but a result without rows still describes its columns. The
    // first must lead to the real table rather than the alias E; the computed one belongs to no
    // table and gives an empty name.
    const TADRowSet rows = conn.OpenSQL("SELECT E.NOM_EMPL, 1 + 1 AS EXPR FROM BI_EMPLE E WHERE 1 = 0");
    EXPECT_EQ(meta.TableNameOfOid(rows.Columns[0].TableOid), "BI_EMPLE");
    EXPECT_EQ(meta.TableNameOfOid(rows.Columns[1].TableOid), "");
}

}  // namespace
