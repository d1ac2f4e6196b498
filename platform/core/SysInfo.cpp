/*
 * Reads memory, disk and program-path figures from the system. GlobalMemoryStatus only fetches the
 * text and leaves the arithmetic to ParseMemInfo, which skips lines without a number; an
 * unreadable file gives the same zeros as a text without a total.
 */
#include "platform/core/SysInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStorageInfo>

#include <algorithm>

TMemoryStatus ParseMemInfo(const QByteArray& meminfo)
{
    quint64 total = 0;
    quint64 available = 0;
    quint64 free = 0;
    // A separate flag, since a reported 0 must count as 0 and not fall back to MemFree.
    bool haveAvailable = false;
    for (const QByteArray& raw : meminfo.split('\n')) {
        const int colon = raw.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray key = raw.left(colon).trimmed();
        QList<QByteArray> parts = raw.mid(colon + 1).simplified().split(' ');
        bool ok = false;
        quint64 value = parts.value(0).toULongLong(&ok);
        if (!ok)
            continue;
        const QByteArray unit = parts.value(1).toLower();
        if (unit == "kb")
            value *= 1024;
        else if (unit == "mb")
            value *= 1024 * 1024;
        if (key == "MemTotal")
            total = value;
        else if (key == "MemAvailable") {
            available = value;
            haveAvailable = true;
        } else if (key == "MemFree")
            free = value;
    }
    TMemoryStatus status;
    if (total == 0)
        return status;
    status.TotalPhys = total;
    // Capped at total so that the unsigned subtraction below can't wrap.
    status.AvailPhys = std::min(total, haveAvailable ? available : free);
    status.MemoryLoad = int((total - status.AvailPhys) * 100 / total);
    return status;
}

TMemoryStatus GlobalMemoryStatus()
{
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ParseMemInfo(file.readAll());
}

qint64 DiskFreeCurrentFolder()
{
    const QStorageInfo storage(QDir::currentPath());
    if (!storage.isValid())
        return -1;
    return storage.bytesAvailable();
}

QString ProgramPath()
{
    // applicationFilePath needs the application object; before it exists the link in /proc gives
    // the path.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}
