#pragma once
// Who and where the program runs: the names and address the suite records in
// its change logs (computer name, IP address) and hands to the application
// server.
//
//   - ComputerName() is the environment variable COMPUTERNAME when it is set
//     (the suite's change logger reads exactly that variable on the platform),
//     otherwise the host name up to its first dot, upper-cased as the platform
//     reports computer names.
//   - UserName() is the login name of the user running the program (the
//     password database first, then USER, LOGNAME and USERNAME).
//   - HostName() is the host name as the system gives it.
//   - LocalIPAddress() is the first IPv4 address of the host: the addresses a
//     look-up of the host name gives, in the order given, preferring one that
//     is not a loopback address; when the look-up gives only loopback or
//     nothing, the first IPv4 address of an interface that is up; and
//     "127.0.0.1" when there is none at all. Nothing here raises.

#include <QString>
#include <QStringList>

QString ComputerName();
QString UserName();
QString HostName();
QString LocalIPAddress();
// The IPv4 addresses a look-up of the host name gives, in its order, each once.
QStringList HostIPv4Addresses();
// The IPv4 addresses of the interfaces that are up, loopback included.
QStringList InterfaceIPv4Addresses();
