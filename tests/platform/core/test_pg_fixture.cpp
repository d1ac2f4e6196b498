// The PostgreSQL fixture: each test program works in a database of its own,
// copied from the template that holds the suite schema and demo rows.
#include <gtest/gtest.h>

#include <QDate>
#include <QSqlQuery>

#include "support/PgFixture.h"

using namespace ostrak::test;

TEST(PgFixture, DatabaseIsFreshCopyOfTemplate)
{
    EXPECT_EQ(pgScalar("SELECT count(*) FROM GN_EMPRE").toInt(), 3);
    EXPECT_EQ(pgScalar("SELECT current_database()").toString(), pgInfo().database);
    EXPECT_NE(pgInfo().database, QString("ostrak_template"));
}

TEST(PgFixture, SessionUsesDayMonthDateStyleAndUtf8)
{
    EXPECT_EQ(pgScalar("SHOW DateStyle").toString(), QString("ISO, DMY"));
    EXPECT_EQ(pgScalar("SHOW server_encoding").toString(), QString("UTF8"));
    EXPECT_EQ(pgScalar("SELECT convert_to(chr(241), pg_client_encoding())").toByteArray(), QByteArray("\xc3\xb1"));
    EXPECT_EQ(pgScalar("SELECT '03/04/2020'::date").toDate(), QDate(2020, 4, 3));
}

TEST(PgFixture, ChangesStayInThisProgramsDatabase)
{
    pgExec("INSERT INTO GN_EMPRE (COD_EMPR, NOM_EMPR) VALUES (99, 'ONLY HERE')");
    EXPECT_EQ(pgScalar("SELECT NOM_EMPR FROM GN_EMPRE WHERE COD_EMPR = 99").toString(),
              QString("ONLY HERE"));
    // The template the next program copies is untouched.
    QSqlQuery q(pgDatabase());
    ASSERT_TRUE(q.exec("SELECT datname FROM pg_database WHERE datistemplate AND datname = 'ostrak_template'"));
    EXPECT_TRUE(q.next());
}
