#pragma once
// Windows paths on a Linux disk. The suite names its files the Windows way
// ("C:\OSTRAK\VERSION\textos.ini", "c:\Ostrak\Consultas\", "\\server\share\x");
// MapWindowsPath turns such a name into a path under one root folder, the
// environment variable OSTRAK_HOME or ~/.ostrak when it is unset:
//
//   C:\OSTRAK\VERSION\textos.ini   ->  <root>/c/OSTRAK/VERSION/textos.ini
//   \OSTRAK\x (no drive)           ->  <root>/c/OSTRAK/x
//   \\server\share\dir\x           ->  <root>/unc/server/share/dir/x
//   sub\file.txt (relative)        ->  sub/file.txt (relative to the current folder)
//
// The drive letter is lower-cased; every later element is matched without
// case against the entries that exist on disk, so "c:\Ostrak" and
// "C:\OSTRAK" reach the same folder, and an element that does not exist is
// kept as written (a write then creates it so). "." elements are dropped and
// ".." goes up one element; a ".." that would climb above the drive (or above
// the share of a UNC path) raises EInOutError and nothing is touched. So does
// a UNC path whose server or share is missing, empty, "." or "..", and a path
// whose real location lies outside the root once every symbolic link on it is
// followed (a link whose target does not exist yet too, since a write would
// create the target). Links that stay inside the root are followed freely. A
// trailing separator is kept. A path with no backslash and no drive letter is
// a local path already and comes back untouched, so mapping is idempotent.
//
// The file functions below take either kind of path and map it first. The
// name functions (ExtractFileName, ChangeFileExt ...) work on the text only,
// accept "\" and "/" alike, and never touch the disk.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "platform/core/Exceptions.h"

// The root folder that Windows drives and shares are mapped into, without a
// trailing separator.
QString OstrakHome();

// True when the text is written the Windows way: a drive letter ("c:"), a
// backslash, or a UNC share.
bool IsWindowsPath(const QString& path);

// The local path for a Windows path (see above); local paths come back as
// they are. Raises EInOutError for a path that would leave its root.
QString MapWindowsPath(const QString& path);

// The absolute path with every symbolic link on it followed, as the system
// would follow it on open; elements from the first missing one on are taken
// as written. Empty when the links loop.
QString RealLocation(const QString& path);

// True when the real location of the local path lies inside the real
// location of OstrakHome() (or is the root itself).
bool IsUnderRoot(const QString& localPath);

bool FileExists(const QString& fileName);
bool DirectoryExists(const QString& directory);
// Creates the folder and every missing parent; true when it exists afterwards.
// An empty name raises EInOutError "Unable to create directory".
bool ForceDirectories(const QString& directory);
bool CreateDir(const QString& directory);
bool RemoveDir(const QString& directory);
// False (and nothing changed) when the file is missing or cannot be removed.
bool DeleteFile(const QString& fileName);
// Fails, as the platform's rename does, when the new name already exists.
bool RenameFile(const QString& oldName, const QString& newName);
// Overwrites the target only when failIfExists is false.
bool CopyFile(const QString& existingName, const QString& newName, bool failIfExists);
// Size in bytes, or -1 when the file does not exist.
qint64 FileSize(const QString& fileName);
// Last write time, invalid when the file does not exist.
QDateTime FileModified(const QString& fileName);

// Name parts. The path delimiters are "\" and "/", the drive delimiter ":".
QString ExtractFileName(const QString& fileName);
QString ExtractFilePath(const QString& fileName);   // with its trailing delimiter
QString ExtractFileDir(const QString& fileName);    // without it (but "C:\" stays)
QString ExtractFileDrive(const QString& fileName);  // "C:" or "\\server\share"
QString ExtractFileExt(const QString& fileName);    // with the dot, or ""
QString ChangeFileExt(const QString& fileName, const QString& extension);
// Adds a delimiter when the text does not end with one: "\" for Windows-style
// and empty text, "/" otherwise.
QString IncludeTrailingPathDelimiter(const QString& path);
QString IncludeTrailingBackslash(const QString& path);
QString ExcludeTrailingPathDelimiter(const QString& path);
QString ExcludeTrailingBackslash(const QString& path);

// True when the name matches the Windows wildcard mask without regard to
// case: "*" any run, "?" one character, and a mask ending in ".*" also
// matches names without an extension ("*.*" matches everything).
bool MatchesMask(const QString& fileName, const QString& mask);

enum class TFileListKind { Files, Directories, Both };

// Names (not paths) of the entries of a folder that match the mask, sorted
// without regard to case; "." and ".." are never listed. A missing folder
// lists nothing.
QStringList ListDirectory(const QString& directory, const QString& mask = QStringLiteral("*"),
                          TFileListKind kind = TFileListKind::Files);

// The platform's search loop over ListDirectory:
//   TSearchRec sr;
//   if (FindFirst("c:\\Ostrak\\Consultas\\*.zqb", faAnyFile, sr) == 0) {
//       do { ... sr.Name ... } while (FindNext(sr) == 0);
//       FindClose(sr);
//   }
// Attr selects what is listed: without faDirectory only files are found.
// The result is 0 when an entry was found; otherwise the platform's error
// code: 2 nothing matches, 3 the folder is missing, 18 no more entries.
inline constexpr int faReadOnly = 0x01;
inline constexpr int faHidden = 0x02;
inline constexpr int faDirectory = 0x10;
inline constexpr int faArchive = 0x20;
inline constexpr int faAnyFile = 0x3F;

struct TSearchRec {
    QString Name;
    qint64 Size = 0;
    int Attr = 0;
    QDateTime TimeStamp;
    // Search state.
    QString Folder;
    QStringList Pending;
};

int FindFirst(const QString& pathMask, int attr, TSearchRec& rec);
int FindNext(TSearchRec& rec);
void FindClose(TSearchRec& rec);
