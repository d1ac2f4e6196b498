// Stand-in host program. Without connection options it starts a throwaway
// PostgreSQL cluster with the suite schema and demo rows (scripts/pg.sh) and
// stops it on exit. --png FILE renders the main window to a PNG and exits.

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

#include "HostWindow.h"

namespace {
QString sourceDir()
{
    const QString env = qEnvironmentVariable("OSTRAK_SOURCE_DIR");
    return env.isEmpty() ? QStringLiteral(OSTRAK_SOURCE_DIR) : env;
}
}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ostrak"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Ostrak stand-in host"));
    cli.addHelpOption();
    QCommandLineOption png(QStringLiteral("png"), QStringLiteral("Render the window to FILE and exit."),
                           QStringLiteral("FILE"));
    QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Database host."), QStringLiteral("HOST"));
    QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Database port."), QStringLiteral("PORT"));
    QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Database user."), QStringLiteral("USER"),
                            QStringLiteral("postgres"));
    QCommandLineOption database(QStringLiteral("database"), QStringLiteral("Database name."),
                                QStringLiteral("NAME"));
    cli.addOptions({png, host, port, user, database});
    cli.process(app);

    QTemporaryDir tmp;
    QString clusterDir;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"));
    if (cli.isSet(host)) {
        db.setHostName(cli.value(host));
        db.setPort(cli.value(port).toInt());
        db.setUserName(cli.value(user));
        db.setDatabaseName(cli.value(database));
    } else {
        clusterDir = tmp.path() + QStringLiteral("/pg");
        QProcess pg;
        pg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        pg.start(QStringLiteral("bash"), {sourceDir() + QStringLiteral("/scripts/pg.sh"), QStringLiteral("start"),
                                          clusterDir, QString::number(::getpid())});
        if (!pg.waitForFinished(120000) || pg.exitCode() != 0) {
            std::fprintf(stderr, "could not start the demo database\n");
            return 1;
        }
        QFile info(clusterDir + QStringLiteral("/conninfo"));
        info.open(QIODevice::ReadOnly);
        const QStringList parts = QString::fromUtf8(info.readAll()).simplified().split(QLatin1Char(' '));
        {
            QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("admin"));
            admin.setHostName(parts.value(0));
            admin.setPort(parts.value(1).toInt());
            admin.setUserName(parts.value(2));
            admin.setDatabaseName(QStringLiteral("postgres"));
            if (admin.open())
                QSqlQuery(admin).exec(QStringLiteral("CREATE DATABASE ostrak_demo TEMPLATE ostrak_template"));
            admin.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("admin"));
        db.setHostName(parts.value(0));
        db.setPort(parts.value(1).toInt());
        db.setUserName(parts.value(2));
        db.setDatabaseName(QStringLiteral("ostrak_demo"));
    }
    if (!db.open()) {
        std::fprintf(stderr, "could not open the database: %s\n", qPrintable(db.lastError().text()));
        return 1;
    }

    int rc = 0;
    {
        HostWindow window(db);
        if (cli.isSet(png)) {
            window.show();
            QApplication::processEvents();
            if (!window.grab().save(cli.value(png))) {
                std::fprintf(stderr, "could not write %s\n", qPrintable(cli.value(png)));
                rc = 1;
            } else {
                std::printf("wrote %s\n", qPrintable(cli.value(png)));
            }
        } else {
            window.show();
            rc = app.exec();
        }
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
    if (!clusterDir.isEmpty()) {
        QProcess stop;
        stop.start(QStringLiteral("bash"), {sourceDir() + QStringLiteral("/scripts/pg.sh"), QStringLiteral("stop"),
                                            clusterDir});
        stop.waitForFinished(60000);
    }
    return rc;
}
