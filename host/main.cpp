// Stand-in host program: the suite's launcher. Without --host it starts a
// throwaway PostgreSQL cluster with the suite schema and demo rows
// (scripts/pg.sh) and stops it on exit; --host HOST uses that server instead,
// on --port or libpq's default port (PGPORT, else 5432), as --user to
// --database. --port, --user and --database without --host, or a port that
// is not one, end the host with one line and status 2.
//
// On that database it registers the local application server, loads
// MasterComp by name and opens the demo employee screen through it as the
// suite's menu does (Launcher.h): --login and --password are the suite's user
// and password, their defaults from the settings file (ostrak_host.ini next
// to the program, or OSTRAK_HOST_INI), never from the code. --bare opens a
// bare master form through PFormCreate instead. --png FILE renders the screen
// after its start-up and a query by example of the company's rows, and exits.
// A failure (database, library, login) is one line on stderr and status 1.
//
// SIGINT and SIGTERM end the host cleanly: it leaves its event loop (or skips
// the window when the signal came during the start), stops the cluster with a
// fast shutdown and exits with 128 + the signal's number. The cluster script
// runs in a process group of its own so that a Ctrl+C meant for the host does
// not cut a start or a stop short; its watchdog covers the host being killed.

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSocketNotifier>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "Launcher.h"
#include "platform/core/IniFiles.h"
#include "platform/ui/Forms.h"

namespace {
QString sourceDir()
{
    const QString env = qEnvironmentVariable("OSTRAK_SOURCE_DIR");
    return env.isEmpty() ? QStringLiteral(OSTRAK_SOURCE_DIR) : env;
}

// The signal handler only notes the signal and wakes the event loop through
// a pipe; everything else happens on the main thread.
volatile std::sig_atomic_t g_stopSignal = 0;
int g_signalPipe[2] = {-1, -1};

extern "C" void OnStopSignal(int signo)
{
    const int saved = errno;
    if (g_stopSignal == 0)
        g_stopSignal = signo;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

bool InstallStopHandlers()
{
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

// Runs scripts/pg.sh in a process group of its own, so that a Ctrl+C on the
// terminal reaches the host only.
bool RunClusterScript(const QStringList& arguments, int timeoutMs)
{
    QProcess pg;
    pg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    pg.setStandardOutputFile(QProcess::nullDevice());
    pg.setChildProcessModifier([] { ::setpgid(0, 0); });
    pg.start(QStringLiteral("bash"), QStringList{sourceDir() + QStringLiteral("/scripts/pg.sh")} + arguments);
    return pg.waitForFinished(timeoutMs) && pg.exitStatus() == QProcess::NormalExit && pg.exitCode() == 0;
}
}  // namespace

int main(int argc, char** argv)
{
    if (!InstallStopHandlers()) {
        std::fprintf(stderr, "could not install the signal handlers\n");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ostrak"));
    QSocketNotifier stopNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, [] {
        char buffer[16];
        while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        QApplication::exit(128 + int(g_stopSignal));
    });

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Ostrak stand-in host"));
    cli.addHelpOption();
    QCommandLineOption png(QStringLiteral("png"), QStringLiteral("Render the window to FILE and exit."),
                           QStringLiteral("FILE"));
    QCommandLineOption host(QStringLiteral("host"),
                            QStringLiteral("Database host; without it the demo database is started."),
                            QStringLiteral("HOST"));
    QCommandLineOption port(QStringLiteral("port"),
                            QStringLiteral("Database port (with --host; PostgreSQL's default when left out)."),
                            QStringLiteral("PORT"));
    QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Database user (with --host)."),
                            QStringLiteral("USER"), QStringLiteral("postgres"));
    QCommandLineOption database(QStringLiteral("database"), QStringLiteral("Database name (with --host)."),
                                QStringLiteral("NAME"));
    QCommandLineOption login(QStringLiteral("login"),
                             QStringLiteral("The suite's user (default: [Demo] Usuario of the settings file)."),
                             QStringLiteral("USER"));
    QCommandLineOption password(QStringLiteral("password"),
                                QStringLiteral("The suite user's password (default: [Demo] Clave of the settings "
                                               "file)."),
                                QStringLiteral("PASSWORD"));
    QCommandLineOption bare(QStringLiteral("bare"),
                            QStringLiteral("Open a bare master form through PFormCreate instead of the demo screen."));
    cli.addOptions({png, host, port, user, database, login, password, bare});
    cli.process(app);

    // The connection options name a server of the user's: without --host
    // the demo database is started instead, which they cannot change.
    if (!cli.isSet(host)) {
        for (const QCommandLineOption* option : {&port, &user, &database}) {
            if (cli.isSet(*option)) {
                std::fprintf(stderr, "--%s applies only with --host (without it the demo database is started)\n",
                             qPrintable(option->names().first()));
                return 2;
            }
        }
    }
    int portNumber = -1;  // -1: the driver leaves the port to libpq (PGPORT, else 5432)
    if (cli.isSet(port)) {
        bool ok = false;
        portNumber = cli.value(port).toInt(&ok);
        if (!ok || portNumber < 1 || portNumber > 65535) {
            std::fprintf(stderr, "--port must be a number from 1 to 65535, not \"%s\"\n",
                         qPrintable(cli.value(port)));
            return 2;
        }
    }

    QTemporaryDir tmp;
    QString clusterDir;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"));
    if (cli.isSet(host)) {
        db.setHostName(cli.value(host));
        db.setPort(portNumber);
        db.setUserName(cli.value(user));
        db.setDatabaseName(cli.value(database));
    } else {
        clusterDir = tmp.path() + QStringLiteral("/pg");
        if (!RunClusterScript({QStringLiteral("start"), clusterDir, QString::number(::getpid())}, 120000)) {
            if (!g_stopSignal)
                std::fprintf(stderr, "could not start the demo database\n");
            RunClusterScript({QStringLiteral("stop"), clusterDir}, 60000);
            return g_stopSignal ? 128 + int(g_stopSignal) : 1;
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
    int rc = 0;
    if (g_stopSignal) {
        // Ended during the start: no window, straight to the stop.
        rc = 128 + int(g_stopSignal);
    } else if (!db.open()) {
        std::fprintf(stderr, "could not open the database: %s\n", qPrintable(db.lastError().text().simplified()));
        rc = 1;
    } else {
        db.close();
        TIniFile ajustes(LaunchSettingsFile());
        TLaunchOptions launch;
        launch.DbHost = db.hostName();
        launch.DbPort = db.port() > 0 ? db.port() : 0;
        launch.DbName = db.databaseName();
        launch.DbUser = db.userName();
        launch.Usuario = cli.isSet(login) ? cli.value(login)
                                          : ajustes.ReadString(QStringLiteral("Demo"), QStringLiteral("Usuario"), {});
        launch.Clave = cli.isSet(password) ? cli.value(password)
                                           : ajustes.ReadString(QStringLiteral("Demo"), QStringLiteral("Clave"), {});
        launch.Empresa = ajustes.ReadString(QStringLiteral("Demo"), QStringLiteral("Empresa"), {});
        launch.Programa = ajustes.ReadString(QStringLiteral("Demo"), QStringLiteral("Programa"), {});
        launch.LibraryDirs = QString::fromUtf8(OSTRAK_LAUNCH_LIB_DIRS).split(QLatin1Char(':'), Qt::SkipEmptyParts);
        const QString exeDir = QCoreApplication::applicationDirPath();
        launch.LibraryDirs << exeDir + QStringLiteral("/../lib") << exeDir + QStringLiteral("/../lib/ostrak");
        launch.Bare = cli.isSet(bare);
        launch.Png = cli.value(png);
        launch.StopRequested = [] { return g_stopSignal != 0; };
        QString error;
        if (launch.Usuario.isEmpty() || launch.Empresa.isEmpty() || launch.Programa.isEmpty()) {
            error = QStringLiteral("no demo user, company or program: set --login or the [Demo] section of ") +
                    LaunchSettingsFile();
            rc = 1;
        } else {
            rc = RunLaunch(launch, error);
        }
        if (rc != 0 && !g_stopSignal) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            rc = 1;
        } else if (rc == 0 && cli.isSet(png)) {
            std::printf("wrote %s\n", qPrintable(cli.value(png)));
        }
        FreeApplication();
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
    if (g_stopSignal)
        std::fprintf(stderr, "%s: stopping on %s\n", qPrintable(QCoreApplication::applicationName()),
                     g_stopSignal == SIGINT ? "SIGINT" : "SIGTERM");
    if (!clusterDir.isEmpty())
        RunClusterScript({QStringLiteral("stop"), clusterDir}, 60000);
    if (g_stopSignal)
        rc = 128 + int(g_stopSignal);
    return rc;
}
