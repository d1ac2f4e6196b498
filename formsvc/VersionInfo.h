#pragma once
// VersionInfo: a file's version information and date.
//
// The suite's libraries carry their version information in an ELF section of
// their own, ".ostrak_version", written at build time (cmake/OstrakVersion.cmake):
// the text "OSTRAKVER1" and a NUL, then entries "<path>=<value>" each ended
// by a NUL. The paths are the ones the version-resource queries use:
// "\VarFileInfo\Translation" (language and code page, four hexadecimal digits
// each, separated by a blank) and "\StringFileInfo\<key>\<Name>".
//
// GetFileVersionInfoSize, GetFileVersionInfo and VerQueryValue read the block
// the way the platform's version-resource calls do: a failure gives 0 or
// false and leaves its reason in VersionLastError() (an errno value of this
// thread): ENOENT and the like when the file cannot be opened, ENOEXEC when
// it is not a 64-bit little-endian ELF file or its headers point outside it
// (a truncated or damaged file is refused, never read out of bounds), ENODATA
// when it has no version block or the queried value is missing, EBADMSG when
// the block is malformed.
//
// GetEXEVersionData reads the block, builds the "%.4x%.4x" key from the first
// translation and reads the twelve values (a missing one stays empty);
// DateModified is the file's last-write time as "DD/MM/YYYY HH:NN:SS:ZZZ".
// A file without a block, or whose block has no translation, raises EOSError
// with the system's text for the error: "System Error.  Code: 61." CR LF
// "No data available".

#include <QByteArray>
#include <QString>

#include "platform/core/Exceptions.h"

struct TEXEVersionData {
    QString CompanyName;
    QString FileDescription;
    QString FileVersion;
    QString InternalName;
    QString LegalCopyright;
    QString LegalTrademarks;
    QString OriginalFileName;
    QString ProductName;
    QString ProductVersion;
    QString Comments;
    QString PrivateBuild;
    QString SpecialBuild;
    QString DateModified;
};

TEXEVersionData GetEXEVersionData(const QString& FileName);

// The size of the file's version block; 0 on failure.
unsigned GetFileVersionInfoSize(const QString& FileName);
// The block itself; false on failure.
bool GetFileVersionInfo(const QString& FileName, QByteArray& Block);
// The value under SubBlock (compared without case; trailing separators are
// ignored); false, with ENODATA, when the block has none.
bool VerQueryValue(const QByteArray& Block, const QString& SubBlock, QString& Value);
int VersionLastError();

// EOSError for an errno value: "System Error.  Code: <n>." CR LF and the
// system's message.
[[noreturn]] void RaiseLastOSError(int ErrorCode);
