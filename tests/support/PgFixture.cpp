/*
 * The first call that needs a database finds or starts a server, reads how to reach it and copies
 * a database from ostrak_template; later calls reuse that state, held in g_cluster. The query
 * helpers go through pgDatabase(), which takes its settings from there and keeps one open
 * connection per name. Setup problems throw, while a failing statement only marks the running test
 * as failed. pgShutdown() undoes the steps in reverse: connections, database, then the server if
 * it was started here.
 */
#include "support/PgFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace ostrak::test {
namespace {

struct Cluster {
    QString dir;       // folder holding conninfo
    bool own = false;  // started by this program
    PgConnInfo info;
    // true once the copy succeeded; only then is there a database to drop
    bool dbCreated = false;
};

Cluster* g_cluster = nullptr;

QString scriptPath()
{
    QString src = qEnvironmentVariable("OSTRAK_SOURCE_DIR");
    if (src.isEmpty())
        src = QStringLiteral(OSTRAK_SOURCE_DIR);
    return src + QStringLiteral("/scripts/pg.sh");
}

[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(("PostgreSQL fixture: " + what).toStdString());
}

// Connects to the postgres database, because PostgreSQL cannot drop the database a session is in,
// nor copy a template that has other sessions.
QSqlDatabase adminConnection(const Cluster& c)
{
    const QString name = QStringLiteral("ostrak_test_admin");
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase("QPSQL", name);
    db.setHostName(c.info.host);
    db.setPort(c.info.port);
    db.setUserName(c.info.user);
    db.setDatabaseName(QStringLiteral("postgres"));
    if (!db.isOpen() && !db.open())
        fail("cannot connect: " + db.lastError().text());
    return db;
}

Cluster& cluster()
{
    if (g_cluster && g_cluster->dbCreated)
        return *g_cluster;
    if (!g_cluster) {
        g_cluster = new Cluster;
        QString dir = qEnvironmentVariable("OSTRAK_PG_DIR");
        // A folder without conninfo counts as no folder: the program then starts its own cluster.
        if (dir.isEmpty() || !QFileInfo::exists(dir + "/conninfo")) {
            // Static, because the server's files must outlast this call, until pgShutdown() stops
            // it.
            static QTemporaryDir tmp;
            dir = tmp.path() + "/pg";
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.start("bash", {scriptPath(), "start", dir, QString::number(::getpid())});
            if (!p.waitForFinished(120000) || p.exitCode() != 0)
                fail("cannot start a cluster with " + scriptPath());
            g_cluster->own = true;
        }
        g_cluster->dir = dir;
        QFile f(dir + "/conninfo");
        if (!f.open(QIODevice::ReadOnly))
            fail("no conninfo in " + dir);
        const QStringList parts =
            QString::fromUtf8(f.readAll()).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        // Host, port and user come first; a fourth field must be there but is not read here.
        if (parts.size() < 4)
            fail("bad conninfo in " + dir);
        g_cluster->info.host = parts[0];
        g_cluster->info.port = parts[1].toInt();
        g_cluster->info.user = parts[2];
    }
    const QString app = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLower();
    // The name needs no quotes in SQL: "Test-Db" with process id 4321 gives t_test_db_4321. The
    // cut at 40 characters keeps it within PostgreSQL's 63 bytes, and the process id keeps
    // programs running side by side apart.
    QString name = "t_" + QString(app).replace(QRegularExpression("[^a-z0-9_]"), "_").left(40) + "_" +
                   QString::number(::getpid());
    QSqlDatabase admin = adminConnection(*g_cluster);
    QString err;
    // Any error is retried, with pauses growing from 100 to 1050 ms, 11.5 s in all; the last error
    // is the one reported.
    for (int attempt = 0; attempt < 20; ++attempt) {
        QSqlQuery q(admin);
        if (q.exec("CREATE DATABASE " + name + " TEMPLATE ostrak_template")) {
            err.clear();
            break;
        }
        err = q.lastError().text();
        QThread::msleep(100 + attempt * 50);  // the template is busy with another copy
    }
    if (!err.isEmpty())
        fail("cannot create database " + name + ": " + err);
    g_cluster->info.database = name;
    g_cluster->dbCreated = true;
    return *g_cluster;
}

}  // namespace

const PgConnInfo& pgInfo()
{
    return cluster().info;
}

QSqlDatabase pgDatabase(const QString& connectionName)
{
    const PgConnInfo& info = pgInfo();
    // database() tries to reopen a closed connection; if it stays closed, addDatabase() below
    // replaces it under the same name.
    if (QSqlDatabase::contains(connectionName)) {
        QSqlDatabase db = QSqlDatabase::database(connectionName);
        if (db.isOpen())
            return db;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", connectionName);
    db.setHostName(info.host);
    db.setPort(info.port);
    db.setUserName(info.user);
    db.setDatabaseName(info.database);
    if (!db.open())
        fail("cannot open " + info.database + ": " + db.lastError().text());
    return db;
}

void pgExec(const QString& sql)
{
    QSqlQuery q(pgDatabase());
    if (!q.exec(sql))
        ADD_FAILURE() << "SQL failed: " << sql.toStdString() << "\n" << q.lastError().text().toStdString();
}

// A failed statement returns an invalid QVariant too, but also fails the test.
QVariant pgScalar(const QString& sql)
{
    QSqlQuery q(pgDatabase());
    if (!q.exec(sql)) {
        ADD_FAILURE() << "SQL failed: " << sql.toStdString() << "\n" << q.lastError().text().toStdString();
        return {};
    }
    return q.next() ? q.value(0) : QVariant();
}

// A NULL becomes an empty string, so the list keeps one entry per row.
QStringList pgColumn(const QString& sql)
{
    QStringList values;
    QSqlQuery q(pgDatabase());
    if (!q.exec(sql)) {
        ADD_FAILURE() << "SQL failed: " << sql.toStdString() << "\n" << q.lastError().text().toStdString();
        return values;
    }
    while (q.next())
        values << q.value(0).toString();
    return values;
}

void pgShutdown()
{
    if (!g_cluster)
        return;
    const QString dbName = g_cluster->info.database;
    // The admin connection is left for last, since the DROP below runs on it.
    for (const QString& name : QSqlDatabase::connectionNames()) {
        if (name == QLatin1String("ostrak_test_admin"))
            continue;
        {
            // The handle must be gone before removeDatabase(), hence the inner block; false avoids
            // reopening a connection just to close it.
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    if (g_cluster->dbCreated) {
        QSqlDatabase admin = adminConnection(*g_cluster);
        QSqlQuery q(admin);
        // FORCE ends sessions still attached, which would otherwise make the DROP fail.
        q.exec("DROP DATABASE IF EXISTS " + dbName + " WITH (FORCE)");
    }
    {
        QSqlDatabase admin = QSqlDatabase::database("ostrak_test_admin", false);
        admin.close();
    }
    QSqlDatabase::removeDatabase("ostrak_test_admin");
    // A cluster found through OSTRAK_PG_DIR keeps running.
    if (g_cluster->own) {
        QProcess p;
        p.start("bash", {scriptPath(), "stop", g_cluster->dir});
        p.waitForFinished(60000);
    }
    delete g_cluster;
    g_cluster = nullptr;
}

}  // namespace ostrak::test
