#pragma once
// What the database benchmarks share: the settings of the database libpq's
// environment names (PGHOST, PGPORT, PGDATABASE, PGUSER, PGPASSWORD;
// scripts/pg.sh starts a throwaway cluster), the plain QtSql connection the
// lower bounds run on, and one connection to the local application server.
#include <benchmark/benchmark.h>

#include "platform/appserver/MConnect.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"

#include <QApplication>
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>

#include <cstdlib>
#include <functional>

inline QString BenchEnv(const char* name, const char* fallback)
{
    const char* v = std::getenv(name);
    return QString::fromLocal8Bit(v && *v ? v : fallback);
}

inline TAppServerSettings BenchSettings()
{
    TAppServerSettings s;
    s.Server = BenchEnv("PGHOST", "localhost");
    s.Port = BenchEnv("PGPORT", "5432").toInt();
    s.Database = BenchEnv("PGDATABASE", "postgres");
    s.UserName = BenchEnv("PGUSER", "postgres");
    s.Password = BenchEnv("PGPASSWORD", "");
    return s;
}

// Makes the program's application object once: a widget application
// (offscreen unless QT_QPA_PLATFORM says otherwise) when gui is set.
inline void BenchApplication(bool gui)
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "ostrak_bench";
    static char* argv[] = {name, nullptr};
    if (gui) {
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static QApplication app(argc, argv);
    } else {
        static QCoreApplication app(argc, argv);
    }
}

// The plain connection of the lower bound, opened once; prepare runs once,
// on the open connection, to make the benchmark's tables.
inline QSqlDatabase& BenchPlain(bool gui = false, const std::function<void(QSqlDatabase&)>& prepare = {})
{
    static QSqlDatabase db = [&] {
        BenchApplication(gui);
        const TAppServerSettings s = BenchSettings();
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench_plain"));
        d.setHostName(s.Server);
        d.setPort(s.Port);
        d.setDatabaseName(s.Database);
        d.setUserName(s.UserName);
        d.setPassword(s.Password);
        if (d.open() && prepare)
            prepare(d);
        return d;
    }();
    return db;
}

// False, with the benchmark skipped and the reason given, when the database
// cannot be reached.
inline bool BenchReady(benchmark::State& state, const QSqlDatabase& plain)
{
    if (!plain.isOpen()) {
        state.SkipWithError(("no database: " + plain.lastError().text()).toStdString().c_str());
        return false;
    }
    return true;
}

// One open connection to the local application server for the program.
inline TDCOMConnection& BenchRemote()
{
    struct Remote {
        Remote()
        {
            RegisterServerProviders();
            RegisterOstrakAppServer(BenchSettings());
            conn.SetServerName(OstrakAppServerProgID);
            conn.Open();
        }
        TDCOMConnection conn;
    };
    static Remote r;
    return r.conn;
}
