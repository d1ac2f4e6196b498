/*
 * Finds version strings stored in a named section of a 64-bit little-endian ELF file and offers
 * them through calls shaped like the Windows version API. ReadVersionSection locates and loads the
 * raw block, and Entries checks and splits it into path and value pairs. The public calls report
 * failure by their return value and leave an errno code in a per-thread variable.
 * GetEXEVersionData chains them, turning failures to get the block or its translation into
 * exceptions.
 */
#include "formsvc/VersionInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/core/DateUtils.h"
#include "platform/core/SysUtils.h"

namespace {

// Kept per thread, so a failure in one thread does not overwrite the code another is about to
// read.
thread_local int t_lastError = 0;

const QByteArray kSection = QByteArrayLiteral(".ostrak_version");
// The explicit length of 11 keeps the closing NUL as part of the marker; without it the
// constructor would stop after 10 characters.
const QByteArray kMagic("OSTRAKVER1\0", 11);

// Sizes past these are not a version block or a sane header table.
constexpr quint64 kMaxBlock = 1u << 20;
// Also limits the section table: with 64-byte entries at most 262,144 sections are accepted.
constexpr quint64 kMaxNames = 16u << 20;

constexpr quint16 kShnLoReserve = 0xff00;
constexpr quint16 kShnXIndex = 0xffff;
// Such a section takes up no space in the file, so its offset and size cannot be used for reading.
constexpr quint32 kShtNoBits = 8;

// Returns false so that callers can set the code and leave in one statement.
bool Fail(int error)
{
    t_lastError = error;
    return false;
}

quint16 U16(const char* p)
{
    // The casts to quint8 matter where char is signed: a byte of 0xff would otherwise widen to -1.
    // Bytes 34 12 (hex) give 0x1234 on a host of either byte order.
    return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}

quint32 U32(const char* p)
{
    return quint32(U16(p)) | quint32(U16(p + 2)) << 16;
}

quint64 U64(const char* p)
{
    return quint64(U32(p)) | quint64(U32(p + 4)) << 32;
}

// Reads exactly size bytes at offset, refusing anything that leaves the file.
bool ReadAt(QFile& file, quint64 offset, quint64 size, QByteArray& out)
{
    const quint64 total = quint64(file.size());
    // Subtracting instead of adding avoids overflow for huge values. With 100 bytes in the file,
    // offset 90 and size 20 fail because 20 > 10.
    if (offset > total || size > total - offset)
        return Fail(ENOEXEC);
    out.resize(qsizetype(size));
    if (size == 0)
        return true;
    if (!file.seek(qint64(offset)) || file.read(out.data(), qint64(size)) != qint64(size))
        return Fail(EIO);
    return true;
}

struct TSectionHeader {
    quint32 Name = 0;
    quint32 Type = 0;
    quint64 Offset = 0;
    quint64 Size = 0;
    quint32 Link = 0;
};

TSectionHeader SectionAt(const QByteArray& table, quint64 index, quint64 entrySize)
{
    // Reads up to byte 44 of the entry, so the caller must ensure entrySize is at least 64 and
    // index lies inside the table. Stepping by entrySize also copes with longer entries.
    const char* p = table.constData() + index * entrySize;
    TSectionHeader h;
    h.Name = U32(p);
    h.Type = U32(p + 4);
    h.Offset = U64(p + 24);
    h.Size = U64(p + 32);
    h.Link = U32(p + 40);
    return h;
}

// The contents of the file's version section.
bool ReadVersionSection(const QString& fileName, QByteArray& out)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        // Only after a failed open is the reason worked out: missing, a directory, or otherwise
        // not readable.
        const QFileInfo info(fileName);
        return Fail(!info.exists() ? ENOENT : info.isDir() ? EISDIR : EACCES);
    }
    QByteArray header;
    if (quint64(file.size()) < 64 || !ReadAt(file, 0, 64, header))
        return Fail(ENOEXEC);
    const char* h = header.constData();
    // The literal is split because "E" is a hex digit and would be taken into the \x7f escape.
    // Byte 4 must say 64-bit and byte 5 little-endian, which the offsets and readers here assume.
    if (std::memcmp(h,
                    "\x7f"
                    "ELF",
                    4) != 0 ||
        h[4] != 2 || h[5] != 1)
        return Fail(ENOEXEC);
    const quint64 shoff = U64(h + 0x28);
    const quint64 entrySize = U16(h + 0x3a);
    quint64 count = U16(h + 0x3c);
    quint64 namesIndex = U16(h + 0x3e);
    // A zero offset means the file has no section table.
    if (shoff == 0 || entrySize < 64)
        return Fail(ENOEXEC);
    if (count == 0 || namesIndex == kShnXIndex) {
        // Many sections: the real count and index sit in section 0.
        QByteArray first;
        if (!ReadAt(file, shoff, entrySize, first))
            return false;
        const TSectionHeader zero = SectionAt(first, 0, entrySize);
        if (count == 0)
            count = zero.Size;
        if (namesIndex == kShnXIndex)
            namesIndex = zero.Link;
    } else if (namesIndex >= kShnLoReserve) {
        return Fail(ENOEXEC);
    }
    // Dividing the limit bounds count before count * entrySize is computed, so the product cannot
    // overflow.
    if (count == 0 || count > kMaxNames / entrySize || namesIndex >= count)
        return Fail(ENOEXEC);
    QByteArray table;
    if (!ReadAt(file, shoff, count * entrySize, table))
        return false;
    const TSectionHeader namesHeader = SectionAt(table, namesIndex, entrySize);
    if (namesHeader.Type == kShtNoBits || namesHeader.Size > kMaxNames)
        return Fail(ENOEXEC);
    QByteArray names;
    if (!ReadAt(file, namesHeader.Offset, namesHeader.Size, names))
        return false;
    for (quint64 i = 0; i < count; ++i) {
        const TSectionHeader s = SectionAt(table, i, entrySize);
        if (s.Name >= quint64(names.size()))
            continue;
        const char* name = names.constData() + s.Name;
        const qsizetype room = names.size() - qsizetype(s.Name);
        // The search for the closing NUL stops at the end of the name table, so an unterminated
        // last name is skipped, not read past.
        const void* end = std::memchr(name, 0, size_t(room));
        if (!end || QByteArray(name, static_cast<const char*>(end) - name) != kSection)
            continue;
        // The first section with the right name decides: if it is unusable the search ends with
        // EBADMSG, whereas ENODATA means no such section was found.
        if (s.Type == kShtNoBits || s.Size > kMaxBlock)
            return Fail(EBADMSG);
        return ReadAt(file, s.Offset, s.Size, out);
    }
    return Fail(ENODATA);
}

// The entries of a block, or nothing when it is not one.
std::optional<QList<QPair<QString, QString>>> Entries(const QByteArray& block)
{
    if (!block.startsWith(kMagic))
        return std::nullopt;
    QList<QPair<QString, QString>> entries;
    qsizetype at = kMagic.size();
    while (at < block.size()) {
        // The last entry may lack its closing NUL; it then runs to the end of the block.
        qsizetype end = block.indexOf('\0', at);
        if (end < 0)
            end = block.size();
        const QByteArray entry = block.mid(at, end - at);
        at = end + 1;
        if (entry.isEmpty())
            continue;  // padding
        // Splits at the first '=', so "a=b=c" gives "a" and "b=c". An entry with no '=' or an
        // empty path rejects the whole block.
        const qsizetype eq = entry.indexOf('=');
        if (eq <= 0)
            return std::nullopt;
        entries.append({QString::fromUtf8(entry.left(eq)), QString::fromUtf8(entry.mid(eq + 1))});
    }
    return entries;
}

QString CleanPath(QString path)
{
    while (path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    return path;
}

}  // namespace

int VersionLastError()
{
    return t_lastError;
}

// A valid block holds at least the 11-byte marker, so 0 can only mean failure, with the reason in
// VersionLastError.
unsigned GetFileVersionInfoSize(const QString& FileName)
{
    QByteArray block;
    if (!ReadVersionSection(FileName, block))
        return 0;
    if (!Entries(block)) {
        Fail(EBADMSG);
        return 0;
    }
    t_lastError = 0;
    return unsigned(block.size());
}

bool GetFileVersionInfo(const QString& FileName, QByteArray& Block)
{
    QByteArray block;
    if (!ReadVersionSection(FileName, block))
        return false;
    if (!Entries(block))
        return Fail(EBADMSG);
    // The caller's Block is assigned only after the check, so it is untouched on failure.
    Block = block;
    t_lastError = 0;
    return true;
}

bool VerQueryValue(const QByteArray& Block, const QString& SubBlock, QString& Value)
{
    const auto entries = Entries(Block);
    if (!entries)
        return Fail(EBADMSG);
    const QString wanted = CleanPath(SubBlock);
    for (const auto& [path, value] : *entries) {
        // Case and trailing backslashes are ignored on both sides, and the first match wins. Value
        // keeps its content when nothing matches.
        if (CleanPath(path).compare(wanted, Qt::CaseInsensitive) == 0) {
            Value = value;
            t_lastError = 0;
            return true;
        }
    }
    return Fail(ENODATA);
}

// Does not return: both paths throw.
void RaiseLastOSError(int ErrorCode)
{
    if (ErrorCode == 0)
        throw EOSError(QStringLiteral("A call to an OS function failed"));
    throw EOSError(QStringLiteral("System Error.  Code: %1.\r\n%2")
                       .arg(ErrorCode)
                       .arg(QString::fromLocal8Bit(std::strerror(ErrorCode))));
}

TEXEVersionData GetEXEVersionData(const QString& FileName)
{
    TEXEVersionData result;
    if (GetFileVersionInfoSize(FileName) == 0)
        RaiseLastOSError(VersionLastError());
    QByteArray block;
    if (!GetFileVersionInfo(FileName, block))
        RaiseLastOSError(VersionLastError());
    QString translation;
    if (!VerQueryValue(block, QStringLiteral("\\VarFileInfo\\Translation\\"), translation))
        RaiseLastOSError(VersionLastError());
    // Two hex numbers are expected, language then code page; "0409 04e4" gives the key "040904e4".
    // With a missing part value(1) is an empty string, which fails to convert, and pairs after the
    // first are ignored.
    const QStringList parts = translation.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool okLanguage = false, okPage = false;
    const uint language = parts.value(0).toUInt(&okLanguage, 16);
    const uint page = parts.value(1).toUInt(&okPage, 16);
    if (parts.size() < 2 || !okLanguage || !okPage || language > 0xffff || page > 0xffff)
        RaiseLastOSError(EBADMSG);
    const QString key = QString::asprintf("%.4x%.4x", language, page);
    const std::pair<const char*, QString TEXEVersionData::*> names[] = {
        {"CompanyName", &TEXEVersionData::CompanyName},
        {"FileDescription", &TEXEVersionData::FileDescription},
        {"FileVersion", &TEXEVersionData::FileVersion},
        {"InternalName", &TEXEVersionData::InternalName},
        {"LegalCopyright", &TEXEVersionData::LegalCopyright},
        {"LegalTrademarks", &TEXEVersionData::LegalTrademarks},
        {"OriginalFileName", &TEXEVersionData::OriginalFileName},
        {"ProductName", &TEXEVersionData::ProductName},
        {"ProductVersion", &TEXEVersionData::ProductVersion},
        {"Comments", &TEXEVersionData::Comments},
        {"PrivateBuild", &TEXEVersionData::PrivateBuild},
        {"SpecialBuild", &TEXEVersionData::SpecialBuild},
    };
    // A string absent from the block is no error; its field just keeps its default.
    for (const auto& [name, member] : names) {
        QString value;
        if (VerQueryValue(block, QStringLiteral("\\StringFileInfo\\%1\\%2").arg(key, QLatin1String(name)),
                          value))
            result.*member = value;
    }
    const QDateTime modified = QFileInfo(FileName).fileTime(QFileDevice::FileModificationTime);
    if (modified.isValid()) {
        // NN stands for minutes, as MM is the month. Setting both separators keeps the text
        // independent of the regional settings.
        TFormatSettings fs = TFormatSettings::Create();
        fs.DateSeparator = u'/';
        fs.TimeSeparator = u':';
        result.DateModified =
            FormatDateTime(QStringLiteral("DD/MM/YYYY HH:NN:SS:ZZZ"), QDateTimeToDateTime(modified), fs);
    }
    return result;
}
