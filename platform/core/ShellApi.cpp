/*
 * Turns command texts and argument lists into started processes and keeps a bounded log of the
 * requests. WinExec and ShellExecute end in StartDetached, which looks the program up through
 * Resolve and hands an argument vector to QProcess; RunAndWait uses the same lookup but blocks
 * until the program exits. Each path out of these calls passes through Log, which returns the
 * result it stores, so a new early return must do the same or the call goes unrecorded. The log is
 * the one shared state and has its own mutex; the program map is read again at each lookup.
 */
#include "platform/core/ShellApi.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "platform/core/IniFiles.h"
#include "platform/core/WinPaths.h"

namespace {

Q_LOGGING_CATEGORY(lcShell, "ostrak.shell")

constexpr int kStarted = 33;
constexpr int kLogLimit = 1000;

// calls may be touched only while mutex is held.
struct ShellRecord {
    QMutex mutex;
    QList<TShellCall> calls;
};

ShellRecord& Record()
{
    // Built at first use, so calls made during static initialisation find it ready.
    static ShellRecord record;
    return record;
}

int Log(const QString& call, const QStringList& argv, int result)
{
    // Written before the lock is taken: a message handler that asks for ShellLog would otherwise
    // block on a mutex this thread holds.
    qCInfo(lcShell).noquote() << call << "->" << result << argv;
    ShellRecord& r = Record();
    QMutexLocker lock(&r.mutex);
    r.calls.append({call, argv, result});
    while (r.calls.size() > kLogLimit)
        r.calls.removeFirst();
    return result;
}

// For the log text only; the result is not fed back to SplitCommandLine.
QString Quoted(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// The command the program map gives for a Windows program's file name, or
// an empty list.
QStringList MappedCommand(const QString& program)
{
    const QString name = ExtractFileName(program).trimmed();
    if (name.isEmpty())
        return {};
    QString command;
    const QString file = ProgramMapFile();
    if (QFileInfo::exists(file)) {
        TIniFile ini(file);
        command = ini.ReadString(QStringLiteral("Programs"), name, QString());
    }
    // A blank entry counts as no entry, so "calc.exe=" in the map still gives the built-in
    // gnome-calculator.
    if (command.trimmed().isEmpty()) {
        static const struct {
            const char* name;
            const char* command;
        } defaults[] = {
            {"iexplore.exe", "xdg-open"},
            {"msedge.exe", "xdg-open"},
            {"calc.exe", "gnome-calculator"},
        };
        for (const auto& d : defaults) {
            if (name.compare(QLatin1String(d.name), Qt::CaseInsensitive) == 0)
                command = QString::fromLatin1(d.command);
        }
    }
    // An empty command splits into an empty list, which callers read as "not in the map".
    return SplitCommandLine(command);
}

bool IsRunnable(const QString& path)
{
    const QFileInfo info(path);
    // Folders usually carry the execute bit too, hence the isFile test.
    return info.isFile() && info.isExecutable();
}

// The local program file for a program name, or empty when there is none.
QString FindProgram(const QString& program)
{
    if (program.isEmpty())
        return {};
    QString local = program;
    if (IsWindowsPath(program)) {
        try {
            local = MapWindowsPath(program);
        } catch (const Exception&) {
            return {};
        }
    } else if (!program.contains(QLatin1Char('/'))) {
        return QStandardPaths::findExecutable(program);
    }
    // Made absolute now, against this process's folder, because the child may be started in
    // another one.
    return IsRunnable(local) ? QFileInfo(local).absoluteFilePath() : QString();
}

// argv with its program resolved: the program map first, then the file
// itself. Empty when not found.
QStringList Resolve(const QStringList& argv)
{
    if (argv.isEmpty())
        return {};
    // A mapped command may bring its own arguments, which go before the caller's: with
    // "tool.exe=runner -q", {"tool.exe", "a"} becomes {path of runner, "-q", "a"}. The mapped
    // program is not looked up in the map again.
    QStringList head = MappedCommand(argv.first());
    if (head.isEmpty())
        head = {argv.first()};
    const QString program = FindProgram(head.first());
    if (program.isEmpty())
        return {};
    head[0] = program;
    return head + argv.mid(1);
}

// An empty result makes QProcess use the current folder, so a directory that can't be mapped does
// not stop the start.
QString LocalDirectory(const QString& directory)
{
    if (directory.isEmpty())
        return {};
    try {
        return MapWindowsPath(directory);
    } catch (const Exception&) {
        return {};
    }
}

int StartDetached(const QString& call, const QStringList& argv, const QString& directory)
{
    const QStringList resolved = Resolve(argv);
    if (resolved.isEmpty())
        return Log(call, {}, ERROR_FILE_NOT_FOUND);
    qint64 pid = 0;
    if (!QProcess::startDetached(resolved.first(), resolved.mid(1), LocalDirectory(directory), &pid))
        return Log(call, {}, SE_ERR_ACCESSDENIED);
    return Log(call, resolved, kStarted);
}

bool IsUrl(const QString& file)
{
    // The scheme needs two characters or more before the colon, so "mailto:x" matches and the
    // drive in "C:\x" does not.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return file.contains(QLatin1String("://")) || (scheme.match(file).hasMatch() && !IsWindowsPath(file));
}

}  // namespace

QStringList SplitCommandLine(const QString& commandLine)
{
    QStringList args;
    const QString& s = commandLine;
    int i = 0;
    const int n = int(s.size());
    auto isBlank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };

    while (i < n && isBlank(s[i]))
        ++i;
    if (i >= n)
        return args;

    // The program: quotes group, backslashes are plain characters.
    {
        QString arg;
        bool quoted = false;
        // An unclosed quote runs to the end of the text.
        while (i < n && (quoted || !isBlank(s[i]))) {
            if (s[i] == QLatin1Char('"'))
                quoted = !quoted;
            else
                arg += s[i];
            ++i;
        }
        args << arg;
    }

    for (;;) {
        while (i < n && isBlank(s[i]))
            ++i;
        if (i >= n)
            break;
        QString arg;
        bool quoted = false;
        while (i < n && (quoted || !isBlank(s[i]))) {
            if (s[i] == QLatin1Char('\\')) {
                int slashes = 0;
                while (i < n && s[i] == QLatin1Char('\\')) {
                    ++slashes;
                    ++i;
                }
                // Two backslashes and a quote give one backslash, and the quote is left for the
                // next round to open or close a group. Three give one backslash and a literal
                // quote, which is consumed here.
                if (i < n && s[i] == QLatin1Char('"')) {
                    arg += QString(slashes / 2, QLatin1Char('\\'));
                    if (slashes % 2 == 1) {
                        arg += QLatin1Char('"');
                        ++i;
                    }
                } else {
                    arg += QString(slashes, QLatin1Char('\\'));
                }
                continue;
            }
            if (s[i] == QLatin1Char('"')) {
                // Inside a group, "a""b" yields a"b and the group stays open.
                if (quoted && i + 1 < n && s[i + 1] == QLatin1Char('"')) {
                    arg += QLatin1Char('"');
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += s[i];
            ++i;
        }
        // Added even when empty, so "" passes an empty argument.
        args << arg;
    }
    return args;
}

// cmdShow is only recorded; it has no effect on the start.
int WinExec(const QString& commandLine, int cmdShow)
{
    const QString call = QStringLiteral("WinExec(%1, %2)").arg(Quoted(commandLine)).arg(cmdShow);
    return StartDetached(call, SplitCommandLine(commandLine), QString());
}

int ShellExecute(const QString& verb, const QString& file, const QString& params, const QString& directory,
                 int showCmd)
{
    const QString call = QStringLiteral("ShellExecute(%1, %2, %3, %4, %5)")
                             .arg(Quoted(verb), Quoted(file), Quoted(params), Quoted(directory))
                             .arg(showCmd);
    const QString v = verb.trimmed().toLower();
    if (!v.isEmpty() && v != QLatin1String("open") && v != QLatin1String("explore"))
        return Log(call, {}, SE_ERR_NOASSOC);
    const QStringList extra = SplitCommandLine(params);

    // A program the map knows, or a program file.
    if (IsUrl(file))
        return StartDetached(call, {QStringLiteral("xdg-open"), file}, directory);
    // Asked before the file system, so a mapped name need not exist as a file.
    if (!MappedCommand(file).isEmpty())
        return StartDetached(call, QStringList{file} + extra, directory);

    QString local = file;
    if (IsWindowsPath(file)) {
        try {
            local = MapWindowsPath(file);
        } catch (const Exception&) {
            return Log(call, {}, ERROR_FILE_NOT_FOUND);
        }
    } else if (!file.contains(QLatin1Char('/'))) {
        // A bare name is tried on PATH first, then in the given directory, then in the current
        // folder if no directory is usable.
        if (!QStandardPaths::findExecutable(file).isEmpty())
            return StartDetached(call, QStringList{file} + extra, directory);
        local =
            LocalDirectory(directory).isEmpty() ? file : LocalDirectory(directory) + QLatin1Char('/') + file;
    }
    const QFileInfo info(local);
    if (!info.exists())
        return Log(call, {}, ERROR_FILE_NOT_FOUND);
    // params reach programs only; the document and URL branches drop them.
    if (IsRunnable(local))
        return StartDetached(call, QStringList{info.absoluteFilePath()} + extra, directory);
    // A document or a folder: the desktop's opener decides.
    return StartDetached(call, {QStringLiteral("xdg-open"), info.absoluteFilePath()}, directory);
}

int RunAndWait(const QStringList& argv, const QString& directory)
{
    QStringList shown;
    for (const QString& a : argv)
        shown << Quoted(a);
    const QString call = QStringLiteral("RunAndWait([%1])").arg(shown.join(QLatin1String(", ")));
    const QStringList resolved = Resolve(argv);
    if (resolved.isEmpty())
        return Log(call, {}, ERROR_FILE_NOT_FOUND);
    QProcess process;
    process.setProgram(resolved.first());
    process.setArguments(resolved.mid(1));
    process.setWorkingDirectory(LocalDirectory(directory));
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    // -1 waits without a time limit; false means the program could not be started.
    if (!process.waitForStarted(-1))
        return Log(call, {}, SE_ERR_ACCESSDENIED);
    process.waitForFinished(-1);
    // A program's own exit code may also be 2 or 5; the empty argv in the log marks the calls
    // where nothing ran.
    const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return Log(call, resolved, code);
}

QList<TShellCall> ShellLog()
{
    ShellRecord& r = Record();
    QMutexLocker lock(&r.mutex);
    // The copy is made before the lock is released, so the caller can read it freely.
    return r.calls;
}

void ClearShellLog()
{
    ShellRecord& r = Record();
    QMutexLocker lock(&r.mutex);
    r.calls.clear();
}

QString ProgramMapFile()
{
    return OstrakHome() + QStringLiteral("/programs.ini");
}
