/*
 * Finds, opens and closes shared libraries through dlopen while answering with the platform's
 * handles and error codes. LoadLibrary() asks Locate() for a file, opens it and counts the handle
 * in g_loaded; GetProcAddress() and FreeLibrary() accept only handles counted there, so an unknown
 * value does not reach dlsym or dlclose. One mutex guards that map, while the last error is
 * thread-local and needs no lock. Those three calls set the error on success as well as on
 * failure, so it must be read before the next of them.
 */
#include "platform/core/DynLibs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "platform/core/WinPaths.h"

namespace {

constexpr unsigned kInvalidHandle = 6;
constexpr unsigned kModNotFound = 126;
constexpr unsigned kProcNotFound = 127;
constexpr unsigned kBadExeFormat = 193;

thread_local unsigned t_lastError = 0;
thread_local QString t_lastErrorText;

void SetLastError(unsigned code, const QString& text)
{
    t_lastError = code;
    t_lastErrorText = text;
}

struct Loaded {
    QString path;
    int count = 0;
};

// Handles handed out and not yet freed as often as they were loaded.
std::mutex g_mutex;
// Every access holds g_mutex. An entry exists only while its count is above 0.
std::map<HMODULE, Loaded> g_loaded;

QString ExecutableFolder()
{
    char buffer[4096];
    // readlink writes no terminating zero, so the length n has to be passed on when the name is
    // built.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return QString();
    return QFileInfo(QFile::decodeName(QByteArray(buffer, int(n)))).absolutePath();
}

QString ExecutablePath()
{
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return n > 0 ? QFile::decodeName(QByteArray(buffer, int(n))) : QString();
}

// The file of folder named candidate, matched without case.
QString FindInFolder(const QString& folder, const QString& candidate)
{
    const QString exact = folder + QLatin1Char('/') + candidate;
    if (QFileInfo(exact).isFile())
        return exact;
    // Sorted by name, so that the same file is picked each time when several entries differ only
    // in case.
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.compare(candidate, Qt::CaseInsensitive) == 0)
            return folder + QLatin1Char('/') + entry;
    }
    return QString();
}

// "ParamStore.dll" gives libParamStore.so, then ParamStore.so; "libX.so.1" is kept as it is.
QStringList Candidates(const QString& fileName)
{
    if (fileName.endsWith(QLatin1String(".so"), Qt::CaseInsensitive) ||
        fileName.contains(QLatin1String(".so."), Qt::CaseInsensitive))
        return {fileName};
    QString base = fileName;
    if (base.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive))
        base.chop(4);
    return {QStringLiteral("lib") + base + QStringLiteral(".so"), base + QStringLiteral(".so")};
}

QString Locate(const QString& name, QStringList* searched)
{
    if (name.trimmed().isEmpty())
        return QString();
    QStringList folders;
    const QString folder = ExtractFilePath(name);
    if (!folder.isEmpty()) {
        try {
            folders << MapWindowsPath(folder);
        } catch (const EInOutError&) {
            // A folder that leaves its root is not searched; the search path still is.
        }
    }
    folders << LibrarySearchPath();
    const QStringList candidates = Candidates(ExtractFileName(name));
    // The folder outranks the form of the name: <Name>.so in an earlier folder wins over
    // lib<Name>.so in a later one. Each folder is noted before it is searched, so the error text
    // of a failed load lists them all.
    for (const QString& dir : folders) {
        if (searched)
            searched->append(dir);
        for (const QString& candidate : candidates) {
            const QString found = FindInFolder(dir, candidate);
            if (!found.isEmpty())
                return QFileInfo(found).absoluteFilePath();
        }
    }
    return QString();
}

}  // namespace

QStringList LibrarySearchPath()
{
    QStringList folders;
    // Read afresh on each call, so a changed variable counts from the next load; empty entries are
    // skipped.
    for (const QString& dir :
         qEnvironmentVariable("OSTRAK_LIB_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << dir;
    const QString exe = ExecutableFolder();
    if (!exe.isEmpty())
        folders << exe;
    return folders;
}

QString FindLibraryFile(const QString& name)
{
    return Locate(name, nullptr);
}

HMODULE LoadLibrary(const QString& name)
{
    QStringList searched;
    const QString path = Locate(name, &searched);
    if (path.isEmpty()) {
        SetLastError(kModNotFound, QStringLiteral("The specified module could not be found: %1 (searched %2)")
                                       .arg(name, searched.join(QStringLiteral(", "))));
        return 0;
    }
    // The path holds a slash, so dlopen opens just this file and does not search the system's own
    // folders for it.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror() hands out its message once and then clears it, so it is kept in a variable
        // before the test for null. Code 193 covers every dlopen failure, a missing dependency
        // included; the text tells them apart.
        const char* reason = dlerror();
        SetLastError(kBadExeFormat,
                     QStringLiteral("%1 could not be loaded from %2: %3")
                         .arg(name, path, QString::fromLocal8Bit(reason ? reason : "unknown error")));
        return 0;
    }
    const HMODULE module = reinterpret_cast<HMODULE>(handle);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The first load creates the entry with count 0. dlopen returns the same handle for a
        // library already open, so a second load raises the count to 2.
        Loaded& entry = g_loaded[module];
        entry.path = path;
        ++entry.count;
    }
    SetLastError(0, QString());
    return module;
}

HMODULE SafeLoadLibrary(const QString& name)
{
    return LoadLibrary(name);
}

FARPROC GetProcAddress(HMODULE module, const char* procName)
{
    QString library;
    {
        // The path is copied under the lock, because another thread may erase the entry as soon as
        // the lock is released.
        std::lock_guard<std::mutex> lock(g_mutex);
        const auto it = g_loaded.find(module);
        if (it == g_loaded.end()) {
            SetLastError(kInvalidHandle, QStringLiteral("The handle is invalid"));
            return nullptr;
        }
        library = it->second.path;
    }
    if (!procName || !*procName) {
        SetLastError(kProcNotFound,
                     QStringLiteral("The specified procedure could not be found in %1").arg(library));
        return nullptr;
    }
    dlerror();
    void* address = dlsym(reinterpret_cast<void*>(module), procName);
    // An export whose address is null counts as not found.
    if (!address) {
        SetLastError(kProcNotFound, QStringLiteral("The specified procedure could not be found: %1 in %2")
                                        .arg(QString::fromUtf8(procName), library));
        return nullptr;
    }
    SetLastError(0, QString());
    return address;
}

FARPROC GetProcAddress(HMODULE module, const QString& procName)
{
    // The temporary UTF-8 bytes live until the call returns, so the pointer stays valid
    // throughout.
    return GetProcAddress(module, procName.toUtf8().constData());
}

bool FreeLibrary(HMODULE module)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const auto it = g_loaded.find(module);
        if (it == g_loaded.end()) {
            SetLastError(kInvalidHandle, QStringLiteral("The handle is invalid"));
            return false;
        }
        // Erased before dlclose, so that another thread's load that gets the same handle value
        // starts a fresh entry and does not lose it here.
        if (--it->second.count == 0)
            g_loaded.erase(it);
    }
    if (dlclose(reinterpret_cast<void*>(module)) != 0) {
        const char* reason = dlerror();
        SetLastError(kInvalidHandle, QString::fromLocal8Bit(reason ? reason : "dlclose failed"));
        return false;
    }
    SetLastError(0, QString());
    return true;
}

QString GetModuleFileName(HMODULE module)
{
    // Handle 0 stands for the program itself and is not looked up in the map.
    if (module == 0)
        return ExecutablePath();
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto it = g_loaded.find(module);
    return it == g_loaded.end() ? QString() : it->second.path;
}

unsigned LibraryLastError()
{
    return t_lastError;
}

QString LibraryLastErrorText()
{
    return t_lastErrorText;
}
