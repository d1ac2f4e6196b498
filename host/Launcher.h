#pragma once
// The launch of a screen as the suite's menu does it, for a host that links
// only the platform: the local application server is registered on the
// database, MasterComp is loaded by name (LoadLibrary), the hand-off text
// goes to ParamStore as the menu leaves it, the hand-over globals of the
// master form's unit are set by their exported names, and the demo employee
// screen (library BiEmple, built against MasterComp and RtComps) is opened:
// login, rights, company chooser, empty master. With Bare, MasterComp's
// PFormCreate makes a bare master form instead.
//
// With Png, after the start-up the screen queries by example the rows of the
// chosen company, is drawn into the file and the launch ends; message boxes
// cannot wait for a user then, and one that comes up fails the launch.
// Otherwise the screen stays up until the application's event loop ends.
//
// Failures (library, server, login, hand-over) come back as one line of text
// in Error and a non-zero result.

#include <QString>
#include <QStringList>

#include <functional>

struct TLaunchOptions {
    // The database the local server works on (Port 0: PostgreSQL's default).
    QString DbHost;
    int DbPort = 0;
    QString DbName;
    QString DbUser;
    // The suite's user and password, and the company value (code, user-type
    // letter, nine flags) and program code handed over.
    QString Usuario;
    QString Clave;
    QString Empresa;
    QString Programa;
    // Folders where the libraries are looked for before OSTRAK_LIB_PATH.
    QStringList LibraryDirs;
    bool Bare = false;
    QString Png;
    // Asked before the event loop starts: a stop (a signal) that came during
    // the start-up ends the launch there.
    std::function<bool()> StopRequested;
};

// Runs the launch; 0 on success (the event loop's code when it ran), else 1
// with Error set.
int RunLaunch(const TLaunchOptions& options, QString& Error);

// The demo settings file: OSTRAK_HOST_INI when set, else ostrak_host.ini
// next to the program.
QString LaunchSettingsFile();
