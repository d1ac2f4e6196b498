// A second program inserts the same key as the core fixture test: were the two
// programs sharing a database, one of them would hit a duplicate key.
#include <gtest/gtest.h>

#include "support/PgFixture.h"

using namespace ostrak::test;

TEST(PgIsolation, SameKeyInsertedByAnotherProgramIsNotSeen)
{
    EXPECT_EQ(pgScalar("SELECT count(*) FROM GN_EMPRE WHERE COD_EMPR = 99").toInt(), 0);
    pgExec("INSERT INTO GN_EMPRE (COD_EMPR, NOM_EMPR) VALUES (99, 'OTHER PROGRAM')");
    EXPECT_EQ(pgScalar("SELECT count(*) FROM GN_EMPRE").toInt(), 4);
}
