// A statement that repeats column names (SELECT * over a join, the same
// expression twice) still opens: each repeat gets the first free numbered
// suffix, and every field reads its own column.
#include <gtest/gtest.h>

#include "platform/db/ADQuery.h"
#include "support/PgFixture.h"
#include "support/QtPrinters.h"

using namespace ostrak::test;

namespace {

TEST(ADQueryColumns, RepeatedNamesGetNumberedSuffixes)
{
    const PgConnInfo& info = pgInfo();
    TADConnection conn;
    conn.Params()->SetValue("Server", info.host);
    conn.Params()->SetValue("Port", QString::number(info.port));
    conn.Params()->SetValue("Database", info.database);
    conn.Params()->SetValue("User_Name", info.user);
    conn.Open();
    TADQuery query;
    query.SetConnection(&conn);
    const struct {
        const char* sql;
        QStringList nombres;
        QVariantList valores;
    } casos[] = {
        {"SELECT 1 AS cod, 2 AS cod, 3 AS cod", {"COD", "COD_1", "COD_2"}, {1, 2, 3}},
        // A name already taken by the statement is skipped.
        {"SELECT 1 AS cod, 2 AS cod_1, 3 AS cod", {"COD", "COD_1", "COD_2"}, {1, 2, 3}},
        {"SELECT 'a' AS x, 'b' AS X", {"X", "X_1"}, {"a", "b"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.sql);
        query.Close();
        query.SQL()->Clear();
        query.SQL()->Add(c.sql);
        query.Open();
        QStringList nombres;
        QVariantList valores;
        for (int i = 0; i < query.FieldCount(); ++i) {
            nombres << query.FieldByNumber(i + 1)->FieldName();
            valores << query.FieldByNumber(i + 1)->Value();
        }
        EXPECT_EQ(nombres, c.nombres);
        EXPECT_EQ(valores, c.valores);
    }

    // The join the suite writes with "*": both tables' columns are there.
    query.Close();
    query.SQL()->Clear();
    query.SQL()->Add(
        "SELECT * FROM NM_CONTR A, BI_EMPLE B WHERE A.COD_EMPR = B.COD_EMPR AND A.COD_EMPL = B.COD_EMPL "
        "AND A.COD_EMPL = 1001");
    query.Open();
    EXPECT_EQ(query.RecordCount(), 1);
    EXPECT_EQ(query.FieldByName("COD_EMPL")->AsInteger(), 1001);
    EXPECT_EQ(query.FieldByName("COD_EMPL_1")->AsInteger(), 1001);
    EXPECT_EQ(query.FieldByName("ACT_USUA_1")->FieldName(), "ACT_USUA_1");
}

}  // namespace
