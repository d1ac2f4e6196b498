/*
 * Finds the names and IPv4 addresses of the machine and its user through system calls and
 * environment variables, treating a source that fails as one that gave nothing. Nothing is cached,
 * so a later call sees later changes. HostName feeds both ComputerName and the look-up in
 * HostIPv4Addresses, and LocalIPAddress chooses from the look-up and the interface list.
 */
#include "platform/core/HostInfo.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <vector>

namespace {

QString DottedQuad(const in_addr& address)
{
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &address, text, sizeof(text)))
        return QString();
    return QString::fromLatin1(text).trimmed();
}

bool IsLoopback(const QString& address)
{
    return address.startsWith(QLatin1String("127."));
}

}  // namespace

QString HostName()
{
    // A name that is cut short may come without a closing zero; passing one byte less than the
    // size keeps the last zero in place.
    std::vector<char> buffer(256, '\0');
    if (gethostname(buffer.data(), buffer.size() - 1) != 0)
        return QString();
    return QString::fromLocal8Bit(buffer.data());
}

QString ComputerName()
{
    const QString fromEnvironment = qEnvironmentVariable("COMPUTERNAME");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    // A host called "srv1.lan" gives "SRV1".
    return HostName().section(QLatin1Char('.'), 0, 0).toUpper();
}

QString UserName()
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives result 0 with found still null, so both are tested. pw_name
    // points into buffer and must be copied before returning.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
        *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    for (const char* variable : {"USER", "LOGNAME", "USERNAME"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

QStringList HostIPv4Addresses()
{
    QStringList addresses;
    const QByteArray host = HostName().toLocal8Bit();
    if (host.isEmpty())
        return addresses;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // With no socket type set, the look-up would repeat an address for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.constData(), nullptr, &hints, &result) != 0)
        return addresses;
    for (addrinfo* p = result; p; p = p->ai_next) {
        if (p->ai_family != AF_INET || !p->ai_addr)
            continue;
        const QString text = DottedQuad(reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr);
        if (!text.isEmpty() && !addresses.contains(text))
            addresses.append(text);
    }
    freeaddrinfo(result);
    return addresses;
}

QStringList InterfaceIPv4Addresses()
{
    QStringList addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return addresses;
    for (ifaddrs* p = list; p; p = p->ifa_next) {
        // An interface without an address is listed with a null ifa_addr.
        if (!p->ifa_addr || p->ifa_addr->sa_family != AF_INET || !(p->ifa_flags & IFF_UP))
            continue;
        const QString text = DottedQuad(reinterpret_cast<sockaddr_in*>(p->ifa_addr)->sin_addr);
        if (!text.isEmpty() && !addresses.contains(text))
            addresses.append(text);
    }
    freeifaddrs(list);
    return addresses;
}

QString LocalIPAddress()
{
    const QStringList looked = HostIPv4Addresses();
    for (const QString& a : looked) {
        if (!IsLoopback(a))
            return a;
    }
    for (const QString& a : InterfaceIPv4Addresses()) {
        if (!IsLoopback(a))
            return a;
    }
    if (!looked.isEmpty())
        return looked.first();
    return QStringLiteral("127.0.0.1");
}
