/*
 * Loads and stores whole files as byte arrays. A failed open, read, write or flush raises
 * EInOutError with the file name and the error text, and the local QFile closes on return or
 * throw.
 */
#include "content/SoapHeaderRecord.h"

#include <QFile>

QByteArray ReadFileInBlocks(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()),
                          int(f.error()));
    const qint64 size = f.size();
    QByteArray result(qsizetype(size), Qt::Uninitialized);
    qint64 at = 0;
    // For 2500 bytes the reads give 1024, 1024 and 452, and the short one ends the loop; for 2048
    // a third round wants 0 and ends it. Bytes appended after the size was taken are left out.
    for (;;) {
        const qint64 want = qMin<qint64>(1024, size - at);
        const qint64 got = want > 0 ? f.read(result.data() + at, want) : 0;
        if (got < 0)
            throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, f.errorString()),
                              int(f.error()));
        if (got < 1024) {
            at += got;
            break;
        }
        at += 1024;
    }
    // A file that shrank while being read gives what it held.
    result.truncate(qsizetype(at));
    return result;
}

void WriteWholeFile(const QByteArray& bytes, const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, f.errorString()),
                          int(f.error()));
    if (f.write(bytes) != bytes.size())
        throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, f.errorString()),
                          int(f.error()));
    // Flushed here because the close in the destructor could not report a failed write of buffered
    // data.
    if (!f.flush())
        throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, f.errorString()),
                          int(f.error()));
}
