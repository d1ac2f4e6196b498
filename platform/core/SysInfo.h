#pragma once
// System figures the about boxes show: the machine's memory from the
// kernel's /proc/meminfo, the free space of the current folder's file
// system, and the running program's own path.
//
// The memory load is the used share of the total, in whole percent:
// (MemTotal - MemAvailable) * 100 / MemTotal, rounded down, as the
// platform's memory status gives it. A meminfo text without MemTotal gives
// zeros; one without MemAvailable takes MemFree instead.

#include <QByteArray>
#include <QString>

struct TMemoryStatus {
    quint64 TotalPhys = 0;  // bytes
    quint64 AvailPhys = 0;  // bytes
    int MemoryLoad = 0;     // percent in use
};

// Reads the figures out of a meminfo text ("MemTotal:  16318036 kB" ...).
TMemoryStatus ParseMemInfo(const QByteArray& meminfo);
// The figures of this machine now.
TMemoryStatus GlobalMemoryStatus();
// Bytes free for this user on the file system of the current folder; -1
// when it cannot be read.
qint64 DiskFreeCurrentFolder();
// The running program's full path.
QString ProgramPath();
