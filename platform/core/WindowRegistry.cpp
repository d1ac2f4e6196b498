/*
 * Lets the programs of one user find each other's windows through files in a shared folder and ask
 * one to come forward. A registration writes a JSON entry, listens on a local socket and holds a
 * file lock; the lock, not the presence of files, marks it as alive, since the kernel drops it
 * however the process ends. LiveWindows probes the locks, clears away what dead processes left and
 * returns the rest. RequestRaise then sends one line to a chosen entry's socket, and serve() in
 * the owning process turns it into the callback. Registering and listing both check the folder
 * with folderProblem first.
 */
#include "platform/core/WindowRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSaveFile>
#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include "platform/core/WinPaths.h"

namespace {

// Shared by all registrations of the process, so two windows get different ids even when the clock
// gives them the same time.
std::atomic<int> g_sequence{0};

bool fillAddress(const QString& path, sockaddr_un& addr)
{
    const QByteArray local = QFile::encodeName(path);
    // sun_path is a short fixed array. A path of exactly its size is refused too, because the
    // terminating null, supplied by the memset below, needs the last byte.
    if (local.size() >= int(sizeof(addr.sun_path)))
        return false;
    std::memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, local.constData(), size_t(local.size()));
    return true;
}

// Why the folder cannot hold the registry, or empty when it can. Entries
// are only written to, read from and raised through a folder that this user
// alone controls: a real folder (not a link), owned by this user, mode 0700.
QString folderProblem(const QString& folder, bool create)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat st {};
    // lstat() looks at a link itself; stat() would describe its target and hide the link from the
    // check below.
    if (::lstat(path.constData(), &st) != 0) {
        if (errno != ENOENT)
            return QStringLiteral("cannot be examined (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        if (!create)
            return QStringLiteral("does not exist");
        // Only the parents are made this way. The folder itself needs mkdir() so that it has mode
        // 0700 from the start.
        if (!QDir().mkpath(QFileInfo(folder).absolutePath()))
            return QStringLiteral("cannot be made: its parent folder cannot be made");
        // EEXIST is accepted because another program may have made the folder in the meantime; the
        // checks below then judge what is there.
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
            return QStringLiteral("cannot be made (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        if (::lstat(path.constData(), &st) != 0)
            return QStringLiteral("cannot be examined (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("is a symbolic link");
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("is not a folder");
    if (st.st_uid != ::geteuid())
        return QStringLiteral("belongs to another user (uid %1)").arg(st.st_uid);
    // The comparison is exact and includes the set-id and sticky bits, so a stricter mode such as
    // 0500 is refused as well.
    if ((st.st_mode & 07777) != 0700)
        return QStringLiteral("has mode %1, not 0700").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return QString();
}

// Only ENOENT counts as absent. Other errors are left for folderProblem to describe, while a
// registry that nobody has made yet is no problem.
bool folderAbsent(const QString& folder)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(folder).constData(), &st) != 0 && errno == ENOENT;
}

// Says once per folder and reason why the registry is not used.
void reportProblem(const QString& folder, const QString& why)
{
    static std::mutex lock;
    static QSet<QString> said;
    const QString text = QStringLiteral("The window registry is not used: the folder \"%1\" %2").arg(folder, why);
    std::lock_guard guard(lock);
    // The full text is the key, so the same folder is reported again when the reason changes.
    if (said.contains(text))
        return;
    said.insert(text);
    qWarning("%s", qPrintable(text));
}

bool writeEntry(const QString& path, const QString& className, const QString& title)
{
    QJsonObject o;
    o.insert(QStringLiteral("class"), className);
    o.insert(QStringLiteral("title"), title);
    // QSaveFile writes to a temporary file and renames it on commit, so a reader finds either the
    // old entry or the new one, not half of it.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
    return file.commit();
}

// Entry files are named "<pid>-<sequence>-<nanoseconds>"; the time orders
// them oldest first.
qint64 stampOf(const QString& id)
{
    // "4120-2-1700000000000000000" gives the third part. A name without a number there gives 0 and
    // so sorts before real times.
    return id.section(QLatin1Char('-'), 2, 2).toLongLong();
}

}  // namespace

// Programs see each other only when they arrive at the same folder, so they need the same
// environment.
QString WindowRegistryFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/ostrak-windows");
    return OstrakHome() + QStringLiteral("/run/windows");
}

struct TWindowRegistration::Private {
    QString folder;
    QString id;
    QString className;
    QString title;
    // A value of 0 or more means the window is registered, and the lock lasts as long as this
    // descriptor stays open.
    int lockFd = -1;
    // May stay -1 in an active registration, which is then listed but cannot be raised.
    int listenFd = -1;
    QSocketNotifier* notifier = nullptr;
    std::function<void()> onRaise;

    QString path(const char* suffix) const { return folder + QLatin1Char('/') + id + QLatin1String(suffix); }

    void serve()
    {
        // The listening socket does not block, so if the peer has already gone this returns at
        // once instead of waiting for the next one.
        const int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        // A peer that connects and says nothing must not hold the program.
        timeval tv{1, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        char buf[64];
        QByteArray line;
        // A stream may deliver the request in pieces, so reading goes on until a newline, 64
        // bytes, the end of the stream or the timeout.
        while (line.size() < 64 && !line.contains('\n')) {
            const ssize_t n = ::read(client, buf, sizeof(buf));
            if (n <= 0)
                break;
            line.append(buf, int(n));
        }
        ::close(client);
        if (line.trimmed() == "raise" && onRaise)
            onRaise();
    }
};

// The order matters: the lock is taken first, then the entry and socket are made, and the final
// lock name comes last, so LiveWindows does not list a window before its entry is written. When a
// step other than the socket fails, the constructor returns without an exception and Active()
// stays false.
TWindowRegistration::TWindowRegistration(const QString& className, const QString& title,
                                         std::function<void()> onRaise)
    : d(std::make_unique<Private>())
{
    d->folder = WindowRegistryFolder();
    d->className = className;
    d->title = title;
    d->onRaise = std::move(onRaise);
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    const qint64 stamp = qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    d->id = QStringLiteral("%1-%2-%3").arg(::getpid()).arg(++g_sequence).arg(stamp);
    if (const QString why = folderProblem(d->folder, true); !why.isEmpty()) {
        reportProblem(d->folder, why);
        return;
    }

    // The lock is taken under a temporary name and then renamed, so nobody
    // ever sees the final name unlocked while this process lives.
    const QString tmpLock = d->path(".lock.tmp");
    // O_CLOEXEC matters for more than tidiness: a started program that inherited the descriptor
    // would keep the lock, and the window would seem alive after this process had ended.
    const int fd = ::open(QFile::encodeName(tmpLock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // Does not wait, since a LiveWindows call elsewhere may be holding the file for its probe; the
    // window then goes unregistered.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    if (!writeEntry(d->path(".win"), className, title)) {
        ::close(fd);
        ::unlink(QFile::encodeName(tmpLock).constData());
        return;
    }

    sockaddr_un addr;
    const QString sockPath = d->path(".sock");
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // A missing socket is not fatal, for instance when the path is too long for an address. A
    // leftover socket file is removed because bind() fails on an existing name.
    if (s >= 0 && fillAddress(sockPath, addr)) {
        ::unlink(addr.sun_path);
        if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && ::listen(s, 4) == 0) {
            d->listenFd = s;
            // The notifier needs Qt's event loop. Without an application object the socket
            // listens, but serve() is not called.
            if (QCoreApplication::instance()) {
                d->notifier = new QSocketNotifier(s, QSocketNotifier::Read);
                // The raw pointer is good for as long as the notifier lives, because the
                // destructor deletes the notifier before Private goes.
                Private* p = d.get();
                QObject::connect(d->notifier, &QSocketNotifier::activated, d->notifier, [p] { p->serve(); });
            }
        }
    }
    if (d->listenFd < 0 && s >= 0)
        ::close(s);

    // The lock belongs to the open file and not to its name, so it is still held after the rename.
    if (::rename(QFile::encodeName(tmpLock).constData(), QFile::encodeName(d->path(".lock")).constData()) !=
        0) {
        ::close(fd);
        ::unlink(QFile::encodeName(tmpLock).constData());
        return;
    }
    d->lockFd = fd;
}

TWindowRegistration::~TWindowRegistration()
{
    // Goes before the descriptor is closed, so that it never watches a closed or reused number.
    delete d->notifier;
    if (d->listenFd >= 0)
        ::close(d->listenFd);
    // The files are removed only under the held lock, so an inactive object does not touch the
    // final names.
    if (d->lockFd >= 0) {
        QFile::remove(d->path(".sock"));
        QFile::remove(d->path(".win"));
        // The lock file goes last, while it is still held.
        QFile::remove(d->path(".lock"));
        ::close(d->lockFd);
    }
}

bool TWindowRegistration::Active() const
{
    return d->lockFd >= 0;
}

QString TWindowRegistration::Id() const
{
    return d->id;
}

QString TWindowRegistration::Title() const
{
    return d->title;
}

QString TWindowRegistration::ClassName() const
{
    return d->className;
}

// The new title is remembered even when inactive. The id stays the same, so the window keeps its
// place in the list.
void TWindowRegistration::SetTitle(const QString& title)
{
    d->title = title;
    if (Active())
        writeEntry(d->path(".win"), d->className, title);
}

QString WindowRegistryProblem()
{
    const QString folder = WindowRegistryFolder();
    // Passing false keeps this query from making the folder.
    return folderAbsent(folder) ? QString() : folderProblem(folder, false);
}

QList<TWindowEntry> LiveWindows()
{
    QList<TWindowEntry> result;
    const QString folder = WindowRegistryFolder();
    // Entries in a folder that others control could be anybody's.
    if (folderAbsent(folder))
        return result;
    if (const QString why = folderProblem(folder, false); !why.isEmpty()) {
        reportProblem(folder, why);
        return result;
    }
    const QDir dir(folder);
    // A process that died while registering leaves its lock under the
    // temporary name; nobody holds it any more.
    for (const QString& tmpName : dir.entryList({QStringLiteral("*.lock.tmp")}, QDir::Files)) {
        // 9 is the length of ".lock.tmp"; what remains is the path shared by the files of one
        // entry.
        const QString base = folder + QLatin1Char('/') + tmpName.chopped(9);
        const int fd =
            ::open(QFile::encodeName(base + QStringLiteral(".lock.tmp")).constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A refused lock means that a registration is still in progress, so its files are left
        // alone.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            QFile::remove(base + QStringLiteral(".sock"));
            QFile::remove(base + QStringLiteral(".win"));
            QFile::remove(base + QStringLiteral(".lock.tmp"));
        }
        ::close(fd);
    }
    const QStringList locks = dir.entryList({QStringLiteral("*.lock")}, QDir::Files);
    for (const QString& lockName : locks) {
        const QString id = lockName.chopped(5);
        const QString base = folder + QLatin1Char('/') + id;
        const int fd =
            ::open(QFile::encodeName(base + QStringLiteral(".lock")).constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Locks from separate open() calls conflict even inside one process, so the caller's own
        // windows are refused here too and are listed as alive.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Nobody holds it: the process is gone.
            QFile::remove(base + QStringLiteral(".sock"));
            QFile::remove(base + QStringLiteral(".win"));
            // Removed last, so that if the cleanup is interrupted a later call still finds the
            // entry by its lock.
            QFile::remove(base + QStringLiteral(".lock"));
            ::close(fd);
            continue;
        }
        ::close(fd);
        QFile win(base + QStringLiteral(".win"));
        // The owner may have closed its window since the probe, in which case the entry is
        // skipped.
        if (!win.open(QIODevice::ReadOnly))
            continue;
        // Reads at most 64 KiB. Text that is not valid JSON gives an empty object, so the window
        // is listed with an empty class and title.
        const QJsonObject o = QJsonDocument::fromJson(win.read(64 * 1024)).object();
        TWindowEntry e;
        e.Id = id;
        e.Pid = id.section(QLatin1Char('-'), 0, 0).toLongLong();
        e.ClassName = o.value(QStringLiteral("class")).toString();
        e.Title = o.value(QStringLiteral("title")).toString();
        e.SocketPath = base + QStringLiteral(".sock");
        result.append(e);
    }
    // The times are compared as numbers, because the names begin with the process id and their
    // text order says nothing about age.
    std::stable_sort(result.begin(), result.end(), [](const TWindowEntry& a, const TWindowEntry& b) {
        return stampOf(a.Id) < stampOf(b.Id);
    });
    return result;
}

// True means that the request was handed to the socket, not that the window came forward. A socket
// file whose owner has died refuses the connection and gives false.
bool RequestRaise(const TWindowEntry& entry)
{
    sockaddr_un addr;
    if (!fillAddress(entry.SocketPath, addr))
        return false;
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    if (ok) {
        static const char request[] = "raise\n";
        // The array is 7 bytes with its terminating null; 6 are sent, ending in the newline that
        // serve() waits for.
        ok = ::write(s, request, sizeof(request) - 1) == ssize_t(sizeof(request) - 1);
    }
    ::close(s);
    return ok;
}
