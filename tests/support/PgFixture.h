#pragma once
// PostgreSQL for tests. The run's cluster is started once by the CTest fixture
// (scripts/pg.sh) and found through OSTRAK_PG_DIR; a test program started by
// hand starts a cluster of its own and stops it when it exits. Each test
// program gets a fresh database copied from the template that holds schema/,
// created on first use and dropped at the end of the program.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "support/QtPrinters.h"

namespace ostrak::test {

struct PgConnInfo {
    QString host;
    int port = 0;
    QString user;
    QString database;
};

// Connection data of this program's own database (created on first call).
const PgConnInfo& pgInfo();

// A Qt SQL connection to this program's database, opened, under the given
// connection name (made on first call, reused afterwards).
QSqlDatabase pgDatabase(const QString& connectionName = QStringLiteral("ostrak_test"));

// Runs one statement on this program's database; a failure fails the test.
void pgExec(const QString& sql);

// Scalar result of a query (first column of the first row), or an invalid
// QVariant when there is no row.
QVariant pgScalar(const QString& sql);

// The first column of every row of a query, as text; a failing query fails
// the test.
QStringList pgColumn(const QString& sql);

// Drops this program's database; called once when the program ends.
void pgShutdown();

}  // namespace ostrak::test
