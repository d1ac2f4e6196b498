/*
 * Turns Windows-style file names into paths under one root folder on a case-sensitive disk, and
 * runs file operations on the result. MapWindowsPath does the central work: it splits the text
 * into elements, folds "." and ".." on the text alone, matches the elements against the disk and,
 * for rooted names, checks the real location through IsUnderRoot. The file operations map their
 * names before they touch the disk, so an EInOutError from the mapping passes through even those
 * that report failure as false. A search keeps its state in the caller's TSearchRec, filled by
 * FindFirst and drained by FindNext.
 */
#include "platform/core/WinPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsPathDelimiter(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

bool IsNameDelimiter(QChar c)
{
    return IsPathDelimiter(c) || c == QLatin1Char(':');
}

// Index of the last delimiter, or -1, which callers turn into 0 by adding one. With withDot,
// whichever comes last wins: "a.b\c" gives 3, the backslash, so a dot in a folder name is not
// mistaken for an extension.
int LastNameDelimiter(const QString& text, bool withDot)
{
    for (int i = int(text.size()) - 1; i >= 0; --i) {
        const QChar c = text[i];
        if (IsNameDelimiter(c) || (withDot && c == QLatin1Char('.')))
            return i;
    }
    return -1;
}

// The limit of 128 keeps the drive to ASCII, since isLetter() alone also accepts accented and
// non-Latin letters.
bool HasDriveLetter(const QString& path)
{
    return path.size() >= 2 && path[1] == QLatin1Char(':') && path[0].unicode() < 128 && path[0].isLetter();
}

// The exact comparison breaks ties between names that differ in case only. Without it their order
// would be left to std::sort, which is not stable.
bool CaseInsensitiveLess(const QString& a, const QString& b)
{
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

// The entry of folder whose name equals element without case, preferring the
// exact spelling; the element itself when the folder holds no such entry.
QString ResolveElement(const QString& folder, const QString& element, bool& found)
{
    const QString exact = folder + QLatin1Char('/') + element;
    // exists() follows links and is false for a dangling one. The isSymLink() test counts such a
    // link as present, so the exact name still wins over one that differs in case.
    if (QFileInfo::exists(exact) || QFileInfo(exact).isSymLink()) {
        found = true;
        return element;
    }
    QDir dir(folder);
    QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    // Sorting makes the choice repeatable when several entries differ in case only: for "readme"
    // with "Readme" and "README" on disk, "README" comes first and is taken.
    std::sort(entries.begin(), entries.end(), CaseInsensitiveLess);
    for (const QString& entry : entries) {
        if (entry.compare(element, Qt::CaseInsensitive) == 0) {
            found = true;
            return entry;
        }
    }
    found = false;
    return element;
}

// Applies "." and ".." to the elements; false when ".." climbs above them.
bool Normalize(const QStringList& elements, QStringList& out, bool allowClimbOut)
{
    for (const QString& e : elements) {
        if (e.isEmpty() || e == QLatin1String("."))
            continue;
        if (e == QLatin1String("..")) {
            // Only a real name can be cancelled. A ".." that was kept must stay, so the relative
            // "a\..\..\..\b" becomes "..", "..", "b"; a rooted path fails at the second "..".
            if (!out.isEmpty() && out.last() != QLatin1String("..")) {
                out.removeLast();
                continue;
            }
            if (!allowClimbOut)
                return false;
        }
        out.append(e);
    }
    return true;
}

// Walks down from base, correcting the case of one element at a time. ResolveElement clears exists
// at the first missing element, and from there the rest is appended as written without further
// lookups: with only OSTRAK on disk, "ostrak", "new", "x.txt" become "OSTRAK/new/x.txt". An empty
// base stands for the current folder, which is searched as "." but not written into the result.
QString Resolve(const QString& base, const QStringList& elements)
{
    QString current = base;
    bool exists = base.isEmpty() || QFileInfo(base).isDir();
    for (const QString& e : elements) {
        QString name = e;
        if (exists && e != QLatin1String(".."))
            name = ResolveElement(current.isEmpty() ? QStringLiteral(".") : current, e, exists);
        current = current.isEmpty() ? name : current + QLatin1Char('/') + name;
    }
    return current;
}

// The kernel gives up after 40 links on one path; so do we.
constexpr int kMaxLinks = 40;

// Server and share are not passed through Normalize, so "." and ".." have to be refused here;
// otherwise a share named ".." would step out of its server folder.
bool IsBadShareElement(const QString& element)
{
    return element.isEmpty() || element == QLatin1String(".") || element == QLatin1String("..");
}

[[noreturn]] void LeavesRoot(const QString& path)
{
    throw EInOutError(QStringLiteral("The path \"%1\" leaves its root folder").arg(path), 161);
}

}  // namespace

// Keeps two lists: pending holds elements still to walk, resolved the part already free of links.
// If /home/u/a links to "../v/b", then at "a" resolved is home, u and pending becomes "..", "v",
// "b", which ends as /home/v/b. An empty result stands for an empty path, too many links or a link
// that cannot be read in full.
QString RealLocation(const QString& path)
{
    if (path.isEmpty())
        return QString();
    const QString absolute =
        QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    QStringList pending = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList resolved;
    int links = 0;
    while (!pending.isEmpty()) {
        const QString element = pending.takeFirst();
        if (element == QLatin1String("."))
            continue;
        if (element == QLatin1String("..")) {
            // resolved holds no link, so its parent is the real parent.
            if (!resolved.isEmpty())
                resolved.removeLast();
            continue;
        }
        const QByteArray candidate =
            QFile::encodeName(QLatin1Char('/') + resolved.join(QLatin1Char('/')) +
                              (resolved.isEmpty() ? QString() : QStringLiteral("/")) + element);
        struct stat st {};
        if (::lstat(candidate.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
            // The count covers the whole walk, not one element, so a loop ends at the 41st link.
            if (++links > kMaxLinks)
                return QString();
            char buffer[PATH_MAX];
            const ssize_t n = ::readlink(candidate.constData(), buffer, sizeof buffer);
            // readlink() cuts a long target silently and adds no terminating null. A result that
            // fills the buffer may be cut, so it is refused, and n supplies the length below.
            if (n < 0 || n >= ssize_t(sizeof buffer))
                return QString();
            // The target may not exist yet: a write through the link would
            // create it there, so it is followed all the same.
            const QString target = QFile::decodeName(QByteArray(buffer, int(n)));
            // An absolute target starts again from "/". A relative one continues from the folder
            // that holds the link, which is what resolved contains at this point.
            if (target.startsWith(QLatin1Char('/')))
                resolved.clear();
            pending = target.split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
            continue;
        }
        // A missing element (and all below it) is taken as written.
        resolved.append(element);
    }
    return QLatin1Char('/') + resolved.join(QLatin1Char('/'));
}

// Both sides are resolved because the root may itself be reached through a link. A location that
// cannot be determined counts as outside.
bool IsUnderRoot(const QString& localPath)
{
    const QString root = RealLocation(OstrakHome());
    const QString real = RealLocation(localPath);
    if (root.isEmpty() || real.isEmpty())
        return false;
    // Adding a slash to this root would give "//", which no resolved path starts with.
    if (root == QLatin1String("/"))
        return true;
    // The added slash keeps a sibling such as "/home/u/.ostrak2" from passing as a part of
    // "/home/u/.ostrak".
    return real == root || real.startsWith(root + QLatin1Char('/'));
}

// Reads the environment on each call, so a changed variable takes effect at once. "/data//"
// becomes "/data", while a lone "/" is kept.
QString OstrakHome()
{
    QString root = qEnvironmentVariable("OSTRAK_HOME");
    if (root.isEmpty())
        root = QDir::homePath() + QStringLiteral("/.ostrak");
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root;
}

// "c:/x" counts as a Windows path, but "//server/share" has neither a drive nor a backslash and is
// taken as local.
bool IsWindowsPath(const QString& path)
{
    return HasDriveLetter(path) || path.contains(QLatin1Char('\\'));
}

QString MapWindowsPath(const QString& path)
{
    if (!IsWindowsPath(path))
        return path;
    // Noted from the original text, because Normalize drops the empty element that a trailing
    // delimiter leaves.
    const bool trailing = !path.isEmpty() && IsPathDelimiter(path.back());
    QString text = path;
    text.replace(QLatin1Char('/'), QLatin1Char('\\'));

    QString base;
    QStringList rootElements;  // elements that ".." may not climb above
    QString rest;
    bool rooted = true;
    // This test must come before the one for a single leading backslash, which a UNC path would
    // also pass.
    if (text.startsWith(QLatin1String("\\\\"))) {
        const QStringList parts = text.mid(2).split(QLatin1Char('\\'));
        if (parts.size() < 2 || IsBadShareElement(parts[0]) || IsBadShareElement(parts[1]))
            throw EInOutError(QStringLiteral("The path \"%1\" names no valid server and share").arg(path),
                              161);
        base = OstrakHome() + QStringLiteral("/unc");
        // "\\srv\data\x" gives srv and data here and leaves "x" in rest. Since only rest is
        // normalized, ".." cannot remove the server or the share.
        rootElements = parts.mid(0, 2);
        rest = parts.mid(2).join(QLatin1Char('\\'));
    } else if (HasDriveLetter(text)) {
        base = OstrakHome() + QLatin1Char('/') + text[0].toLower();
        // "C:file.txt" leaves "file.txt", so a name without a backslash after the drive is taken
        // from the root of that drive.
        rest = text.mid(2);
    } else if (text.startsWith(QLatin1Char('\\'))) {
        base = OstrakHome() + QStringLiteral("/c");
        rest = text;
    } else {
        rooted = false;
        rest = text;
    }

    QStringList elements;
    // "C:\a\..\..\x" is refused here, before its elements are looked up on disk. A relative name
    // may climb, as it has no root of its own.
    if (!Normalize(rest.split(QLatin1Char('\\')), elements, !rooted))
        LeavesRoot(path);

    QString result;
    if (rooted) {
        // The server and share are resolved first, so they too are matched without case before the
        // elements below them.
        const QString root = Resolve(base, rootElements);
        result = Resolve(root, elements);
        // A link inside the root may point anywhere; what counts is where the
        // file really is.
        if (!IsUnderRoot(result))
            LeavesRoot(path);
    } else {
        result = Resolve(QString(), elements);
    }
    if (trailing && !result.endsWith(QLatin1Char('/')))
        result += QLatin1Char('/');
    if (result.isEmpty() && !rooted)
        result = QStringLiteral(".");
    return result;
}

bool FileExists(const QString& fileName)
{
    if (fileName.isEmpty())
        return false;
    return QFileInfo(MapWindowsPath(fileName)).isFile();
}

bool DirectoryExists(const QString& directory)
{
    if (directory.isEmpty())
        return false;
    return QFileInfo(MapWindowsPath(directory)).isDir();
}

// Succeeds when the folder is already there, unlike CreateDir, which refuses a name that is taken.
bool ForceDirectories(const QString& directory)
{
    if (directory.isEmpty())
        throw EInOutError(QStringLiteral("Unable to create directory"));
    const QString local = MapWindowsPath(directory);
    if (QFileInfo(local).isDir())
        return true;
    return QDir().mkpath(local) && QFileInfo(local).isDir();
}

bool CreateDir(const QString& directory)
{
    if (directory.isEmpty())
        return false;
    const QString local = MapWindowsPath(directory);
    if (QFileInfo::exists(local))
        return false;
    // Makes one level only: mkdir() fails when the parent folder is missing.
    return QDir().mkdir(local);
}

bool RemoveDir(const QString& directory)
{
    if (directory.isEmpty())
        return false;
    // rmdir() removes empty folders only, so a folder with contents stays and the result is false.
    return QDir().rmdir(MapWindowsPath(directory));
}

bool DeleteFile(const QString& fileName)
{
    if (fileName.isEmpty())
        return false;
    const QString local = MapWindowsPath(fileName);
    const QFileInfo info(local);
    // A link to a folder counts as a folder and is refused. A dangling link fails exists() but
    // passes isSymLink(), so it can still be deleted; remove() takes away the link, not its
    // target.
    if (info.isDir() || (!info.exists() && !info.isSymLink()))
        return false;
    return QFile::remove(local);
}

bool RenameFile(const QString& oldName, const QString& newName)
{
    if (oldName.isEmpty() || newName.isEmpty())
        return false;
    const QString from = MapWindowsPath(oldName);
    const QString to = MapWindowsPath(newName);
    const QFileInfo target(to);
    // std::rename() would silently replace an existing file, so the target is tested first. A
    // dangling link there also counts as taken.
    if (target.exists() || target.isSymLink())
        return false;
    const QFileInfo source(from);
    if (!source.exists() && !source.isSymLink())
        return false;
    // The C call moves files, folders and links themselves. It fails across file systems instead
    // of falling back to a copy.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool CopyFile(const QString& existingName, const QString& newName, bool failIfExists)
{
    if (existingName.isEmpty() || newName.isEmpty())
        return false;
    const QString from = MapWindowsPath(existingName);
    const QString to = MapWindowsPath(newName);
    if (!QFileInfo(from).isFile())
        return false;
    if (QFileInfo::exists(to)) {
        if (failIfExists || QFileInfo(to).isDir())
            return false;
        // Copy beside the target first so that a failed copy leaves it intact.
        const QString temp = to + QStringLiteral(".~copy");
        // QFile::copy() never overwrites, so a leftover from an interrupted copy would block this
        // one.
        QFile::remove(temp);
        if (!QFile::copy(from, temp))
            return false;
        // QFile::rename() refuses an existing target, so the old file has to go before the
        // finished copy takes its name.
        if (!QFile::remove(to)) {
            QFile::remove(temp);
            return false;
        }
        return QFile::rename(temp, to);
    }
    return QFile::copy(from, to);
}

qint64 FileSize(const QString& fileName)
{
    const QFileInfo info(MapWindowsPath(fileName));
    // A folder gives -1 as well; FileModified, in contrast, also answers for folders.
    return info.isFile() ? info.size() : -1;
}

QDateTime FileModified(const QString& fileName)
{
    const QFileInfo info(MapWindowsPath(fileName));
    return info.exists() ? info.lastModified() : QDateTime();
}

QString ExtractFileName(const QString& fileName)
{
    // With no delimiter the index is -1 and the whole text is the name. ExtractFilePath cuts at
    // the same point, so path plus name gives back the original text.
    return fileName.mid(LastNameDelimiter(fileName, false) + 1);
}

QString ExtractFilePath(const QString& fileName)
{
    return fileName.left(LastNameDelimiter(fileName, false) + 1);
}

QString ExtractFileDir(const QString& fileName)
{
    const int i = LastNameDelimiter(fileName, false);
    // The delimiter is dropped only after an ordinary character: "C:\a\b" gives "C:\a", but "C:\x"
    // keeps "C:\", because without the backslash it would no longer name the drive's root.
    if (i > 0 && IsPathDelimiter(fileName[i]) && !IsNameDelimiter(fileName[i - 1]))
        return fileName.left(i);
    return fileName.left(i + 1);
}

QString ExtractFileDrive(const QString& fileName)
{
    if (HasDriveLetter(fileName))
        return fileName.left(2);
    if (fileName.size() >= 2 && IsPathDelimiter(fileName[0]) && IsPathDelimiter(fileName[1])) {
        // "\\server\share": up to the delimiter after the share name.
        int delimiters = 0;
        // In "\\srv\data\x" the first delimiter found ends the server and the second ends the
        // share, giving "\\srv\data". With fewer than two, the whole text is returned.
        for (int i = 2; i < fileName.size(); ++i) {
            if (IsPathDelimiter(fileName[i]) && ++delimiters == 2)
                return fileName.left(i);
        }
        return fileName;
    }
    return QString();
}

QString ExtractFileExt(const QString& fileName)
{
    // The last dot counts, so "x.tar.gz" gives ".gz", and ".profile" is all extension.
    const int i = LastNameDelimiter(fileName, true);
    if (i >= 0 && fileName[i] == QLatin1Char('.'))
        return fileName.mid(i);
    return QString();
}

QString ChangeFileExt(const QString& fileName, const QString& extension)
{
    // Without an extension the new one goes at the end: "a.b\c" with ".bak" becomes "a.b\c.bak".
    // The extension must bring its own dot, and an empty one strips the old.
    int i = LastNameDelimiter(fileName, true);
    if (i < 0 || fileName[i] != QLatin1Char('.'))
        i = int(fileName.size());
    return fileName.left(i) + extension;
}

QString IncludeTrailingPathDelimiter(const QString& path)
{
    if (!path.isEmpty() && IsPathDelimiter(path.back()))
        return path;
    // An empty text is the current drive's root on the platform: "\".
    return path + (path.isEmpty() || IsWindowsPath(path) ? QLatin1Char('\\') : QLatin1Char('/'));
}

QString IncludeTrailingBackslash(const QString& path)
{
    return IncludeTrailingPathDelimiter(path);
}

QString ExcludeTrailingPathDelimiter(const QString& path)
{
    // Takes off one delimiter at most, so "C:\" becomes "C:", which ExtractFileDir avoids.
    if (!path.isEmpty() && IsPathDelimiter(path.back()))
        return path.left(path.size() - 1);
    return path;
}

QString ExcludeTrailingBackslash(const QString& path)
{
    return ExcludeTrailingPathDelimiter(path);
}

bool MatchesMask(const QString& fileName, const QString& mask)
{
    // Translates the mask into a regular expression for the whole name: "*.t?t" becomes ".*\.t.t".
    // Other characters are escaped so that a dot or bracket in a mask stands for itself.
    auto matches = [](const QString& name, const QString& pattern) {
        QString rx;
        rx.reserve(pattern.size() * 2 + 4);
        for (const QChar c : pattern) {
            if (c == QLatin1Char('*'))
                rx += QLatin1String(".*");
            else if (c == QLatin1Char('?'))
                rx += QLatin1Char('.');
            else
                rx += QRegularExpression::escape(QString(c));
        }
        const QRegularExpression re(
            QRegularExpression::anchoredPattern(rx),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        return re.match(name).hasMatch();
    };
    if (matches(fileName, mask))
        return true;
    // The old 8.3 rule: "NAME.*" also finds "NAME" without an extension.
    if (mask.endsWith(QLatin1String(".*")) && !fileName.contains(QLatin1Char('.')))
        return matches(fileName, mask.left(mask.size() - 2));
    return false;
}

QStringList ListDirectory(const QString& directory, const QString& mask, TFileListKind kind)
{
    const QString local = directory.isEmpty() ? QStringLiteral(".") : MapWindowsPath(directory);
    QDir::Filters filters = QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    if (kind != TFileListKind::Directories)
        filters |= QDir::Files;
    if (kind != TFileListKind::Files)
        filters |= QDir::Dirs;
    QStringList names;
    // The names are filtered here and not by QDir, so that the rules of MatchesMask apply,
    // including the one for names without an extension.
    for (const QString& entry : QDir(local).entryList(filters, QDir::NoSort)) {
        if (MatchesMask(entry, mask))
            names.append(entry);
    }
    std::sort(names.begin(), names.end(), CaseInsensitiveLess);
    return names;
}

namespace {

constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kNoMoreFiles = 18;

// Moves the next name out of Pending, which must not be empty; both callers check that. The
// details are read now, not when the folder was listed, so a file deleted in between is still
// reported, with size 0.
void FillSearchRec(TSearchRec& rec)
{
    rec.Name = rec.Pending.takeFirst();
    const QFileInfo info(rec.Folder + QLatin1Char('/') + rec.Name);
    rec.Size = info.isFile() ? info.size() : 0;
    rec.TimeStamp = info.lastModified();
    rec.Attr = info.isDir() ? faDirectory : faArchive;
    if (!info.isWritable())
        rec.Attr |= faReadOnly;
    if (rec.Name.startsWith(QLatin1Char('.')))
        rec.Attr |= faHidden;
}

}  // namespace

int FindFirst(const QString& pathMask, int attr, TSearchRec& rec)
{
    // Clears a reused record, so a failed search leaves no names from an earlier one for FindNext.
    rec = TSearchRec();
    const QString folder = ExtractFilePath(pathMask);
    const QString mask = ExtractFileName(pathMask);
    rec.Folder = folder.isEmpty() ? QStringLiteral(".") : MapWindowsPath(folder);
    if (!QFileInfo(rec.Folder).isDir())
        return kPathNotFound;
    if (mask.isEmpty())
        return kFileNotFound;
    // The folder is already local, so mapping it again leaves it alone. Of attr only faDirectory
    // matters here: hidden and read-only files are listed whatever it says.
    rec.Pending =
        ListDirectory(rec.Folder, mask, (attr & faDirectory) ? TFileListKind::Both : TFileListKind::Files);
    if (rec.Pending.isEmpty())
        return kFileNotFound;
    FillSearchRec(rec);
    return 0;
}

// Continues through the names FindFirst collected, so files created during the loop are not seen.
int FindNext(TSearchRec& rec)
{
    if (rec.Pending.isEmpty())
        return kNoMoreFiles;
    FillSearchRec(rec);
    return 0;
}

void FindClose(TSearchRec& rec)
{
    // No system handle is open; dropping the names makes a later FindNext report the end.
    rec.Pending.clear();
}
