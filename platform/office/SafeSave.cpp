/*
 * Works out a temporary path beside a target file, then either renames that file over the target
 * or deletes it. The constructor only checks names and computes paths; the caller writes to the
 * temporary path and calls Commit once the file is complete. Until Commit sets its flag,
 * destruction deletes the temporary file, so an exception on the way leaves no partial file
 * behind.
 */
#include "platform/office/SafeSave.h"

#include "platform/core/Exceptions.h"
#include "platform/core/WinPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

TSafeSave::TSafeSave(const QString& fileName) : m_fileName(fileName)
{
    if (fileName.trimmed().isEmpty())
        throw EInOutError(QStringLiteral("No file name was given for the file to write"));
    m_target = MapWindowsPath(fileName);
    const QFileInfo info(m_target);
    if (info.fileName().isEmpty() || info.isDir())
        throw EInOutError(QStringLiteral("\"%1\" names a folder, not a file").arg(fileName));
    // A dot-name in the same folder: the rename stays on one file system, and
    // a folder listing does not show the half-written file as a document.
    const QString stem = QStringLiteral(".~%1.%2.tmp")
                             .arg(info.fileName())
                             .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    m_temp = QDir(info.path()).filePath(stem);
}

TSafeSave::~TSafeSave()
{
    if (!m_committed)
        Discard();
}

void TSafeSave::RefuseExisting() const
{
    if (QFileInfo::exists(m_target))
        throw EInOutError(QStringLiteral("The file \"%1\" already exists").arg(m_fileName), EEXIST);
}

void TSafeSave::Commit()
{
    const QByteArray from = QFile::encodeName(m_temp);
    const QByteArray to = QFile::encodeName(m_target);
    if (std::rename(from.constData(), to.constData()) != 0) {
        // Saved before Discard, whose file removal may overwrite errno and so lose the reason the
        // rename failed.
        const int err = errno;
        Discard();
        throw EInOutError(QStringLiteral("Cannot write \"%1\": %2")
                              .arg(m_fileName, QString::fromLocal8Bit(std::strerror(err))),
                          err);
    }
    // Reached only after a successful rename; from here on the destructor no longer tries to
    // remove the temporary path.
    m_committed = true;
}

void TSafeSave::Discard()
{
    if (!m_temp.isEmpty())
        QFile::remove(m_temp);
}
