#pragma once
// The per-user registry of running applications' main windows: what a
// program asks when it wants to know whether other copies of itself run
// (class name and title of their windows) and how it asks one of them to
// come to the front.
//
// The registry is a folder of its own: $XDG_RUNTIME_DIR/ostrak-windows, or
// <OSTRAK_HOME>/run/windows when XDG_RUNTIME_DIR is unset. It is made with
// mode 0700 when missing, and used only as such a folder: one that is a
// symbolic link, belongs to another user or has any other mode is refused
// (the registration stays inactive, LiveWindows is empty, and a warning
// says why, once per folder and reason). Each registration is three files named after the process and a
// sequence number: "<id>.lock", which the process holds an exclusive flock
// on while it lives, "<id>.win", a small JSON object with the class name and
// the title, and "<id>.sock", a Unix-domain socket on which it listens.
// The kernel drops the lock when the process ends in any way, so an entry
// whose lock can be taken belongs to a dead process: LiveWindows removes it
// and does not report it (that is how an entry is gone after a crash).
//
// A request on the socket is one line, "raise"; the owning registration
// runs its raise handler from the Qt event loop of its thread. Nothing here
// raises: a registry that cannot be made leaves the registration inactive
// (Active() false) and LiveWindows empty.

#include <QList>
#include <QString>

#include <functional>
#include <memory>

struct TWindowEntry {
    QString Id;  // "<pid>-<sequence>", unique per registration
    qint64 Pid = 0;
    QString ClassName;
    QString Title;
    QString SocketPath;
};

class TWindowRegistration {
public:
    TWindowRegistration(const QString& className, const QString& title, std::function<void()> onRaise);
    ~TWindowRegistration();
    TWindowRegistration(const TWindowRegistration&) = delete;
    TWindowRegistration& operator=(const TWindowRegistration&) = delete;

    bool Active() const;
    QString Id() const;
    // Rewrites the entry (atomically) with a new title.
    void SetTitle(const QString& title);
    QString Title() const;
    QString ClassName() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The registry folder for the current environment (not created).
QString WindowRegistryFolder();
// Why that folder is refused (a link, another owner, a mode other than
// 0700), or empty when it is sound or does not exist yet.
QString WindowRegistryProblem();
// The live registrations of the current user, oldest first; entries of dead
// processes are removed on the way.
QList<TWindowEntry> LiveWindows();
// Asks the registration behind entry to bring its window to the front.
// True when the request was delivered.
bool RequestRaise(const TWindowEntry& entry);
