/*
 * Writes text through a raw POSIX descriptor and turns failed system calls into numbered
 * exceptions. AssignFile only records a name; Rewrite and Append map and open it, after which
 * Write and WriteLn encode text to ANSI bytes and pass them to one write loop until CloseFile. The
 * descriptor, -1 while closed, is the open state that these calls test. The shared lock tried at
 * opening is what FileInExclusiveUse runs into when it asks for an exclusive one.
 */
#include "platform/core/TextFile.h"

#include "platform/core/AnsiText.h"
#include "platform/core/Exceptions.h"
#include "platform/core/WinPaths.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr int kFileNotOpen = 103;

// Errno to the platform's numbering for the failures callers meet.
int CodeFromErrno(int err)
{
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            return 3;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return 5;
        case EMFILE:
        case ENFILE:
            return 4;
        case ENOSPC:
            return 101;
        default:
            return err;
    }
}

QString LocalName(const QString& fileName)
{
    return MapWindowsPath(fileName);
}

}  // namespace

QString InOutErrorMessage(int code)
{
    switch (code) {
        case 2:
            return QStringLiteral("File not found");
        case 3:
            return QStringLiteral("Invalid filename");
        case 4:
            return QStringLiteral("Too many open files");
        case 5:
            return QStringLiteral("File access denied");
        case 100:
            return QStringLiteral("Read beyond end of file");
        case 101:
            return QStringLiteral("Disk full");
        case 106:
            return QStringLiteral("Invalid numeric input");
        default:
            return QStringLiteral("I/O error %1").arg(code);
    }
}

void RaiseInOutError(int code)
{
    throw EInOutError(InOutErrorMessage(code), code);
}

// Closes without checking the result, since an exception leaving a destructor would end the
// program; only CloseFile reports a failed close.
TTextFile::~TTextFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void TTextFile::AssignFile(const QString& fileName)
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_fileName = fileName;
    m_localPath.clear();
}

void TTextFile::open(bool append)
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // A path that leaves the mapped root is refused by the mapper itself.
    m_localPath = LocalName(m_fileName);
    // An empty mapped path is reported as code 2 before any system call, whereas a missing folder
    // reaches the caller as 3 through errno.
    if (m_localPath.isEmpty())
        RaiseInOutError(2);
    const QByteArray path = QFile::encodeName(m_localPath);
    // O_CLOEXEC keeps programs started by exec from inheriting the descriptor, which would hold
    // the lock on after this object closed its own.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    const int fd = ::open(path.constData(), flags, 0644);
    if (fd < 0)
        RaiseInOutError(CodeFromErrno(errno));
    // Best effort: a file another handle holds exclusively is still written,
    // as the platform's text files share for reading and writing.
    ::flock(fd, LOCK_SH | LOCK_NB);
    // Stored only once opening has succeeded, so an exception above leaves the object closed.
    m_fd = fd;
}

void TTextFile::Rewrite()
{
    open(false);
}

void TTextFile::Append()
{
    open(true);
}

void TTextFile::writeBytes(const QByteArray& bytes)
{
    if (m_fd < 0)
        RaiseInOutError(kFileNotOpen);
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    // A write may take fewer bytes than asked: with 10 left and 4 taken, p moves on by 4 and 6
    // remain. A call interrupted by a signal is repeated. After a real failure, the bytes already
    // taken stay in the file.
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            RaiseInOutError(CodeFromErrno(errno));
        }
        p += n;
        left -= n;
    }
}

void TTextFile::Write(const QString& text)
{
    writeBytes(StringToAnsi(text));
}

void TTextFile::WriteLn(const QString& text)
{
    QByteArray bytes = StringToAnsi(text);
    bytes.append("\r\n", 2);
    writeBytes(bytes);
}

void TTextFile::CloseFile()
{
    if (m_fd < 0)
        RaiseInOutError(kFileNotOpen);
    // The member is cleared first because Linux gives up the descriptor even when close reports an
    // error, and a second close could hit a number already reused.
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        RaiseInOutError(CodeFromErrno(errno));
}

bool FileInExclusiveUse(const QString& fileName)
{
    const QString local = LocalName(fileName);
    if (local.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(local);
    if (::access(path.constData(), F_OK) != 0)
        return false;
    // Asking for write access means a file that may only be read also counts as in use.
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return true;
    // LOCK_NB fails at once where it would otherwise wait. The lock belongs to the opened file,
    // not to the process, so a TTextFile open in this same process conflicts too.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!locked)
        ::flock(fd, LOCK_UN);
    ::close(fd);
    return locked;
}
