/*
 * Holds the process-wide network defaults and the small functions around settings and errors. The
 * defaults are created on first use and reached only under one mutex; callers get and give whole
 * copies, so changing the defaults leaves copies already taken as they were.
 */
#include "platform/net/NetSettings.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex g_defaultsLock;

// Call it only with g_defaultsLock held: the language guards the first initialisation, but not
// later reads and writes through the reference. The environment variable is read once, at that
// first use.
TNetSettings& Defaults()
{
    static TNetSettings settings = [] {
        TNetSettings s;
        s.CAFile = qEnvironmentVariable("OSTRAK_CA_FILE");
        return s;
    }();
    return settings;
}

}  // namespace

int NetCallTimeoutMs(const TNetSettings& settings, TNetCall call)
{
    // A negative setting becomes 0, which means no limit: -5 acts like 0.
    return std::max(0, call == TNetCall::Transfer ? settings.TransferTimeoutMs : settings.TotalTimeoutMs);
}

TNetSettings DefaultNetSettings()
{
    std::lock_guard lock(g_defaultsLock);
    // The copy is made before the lock is released.
    return Defaults();
}

void SetDefaultNetSettings(const TNetSettings& settings)
{
    std::lock_guard lock(g_defaultsLock);
    Defaults() = settings;
}

QString NetErrorKindName(TNetErrorKind kind)
{
    switch (kind) {
        case TNetErrorKind::Connect:
            return QStringLiteral("connect");
        case TNetErrorKind::TLS:
            return QStringLiteral("TLS");
        case TNetErrorKind::Login:
            return QStringLiteral("login");
        case TNetErrorKind::Refused:
            return QStringLiteral("refused");
        case TNetErrorKind::TimeOut:
            return QStringLiteral("time-out");
        case TNetErrorKind::Protocol:
            return QStringLiteral("protocol");
        case TNetErrorKind::Fault:
            return QStringLiteral("fault");
        case TNetErrorKind::TooLarge:
            return QStringLiteral("too large");
    }
    // Reached only by a value outside the enumeration.
    return QString();
}

ENetError::ENetError(TNetErrorKind kind, const QString& message, const QString& libraryText, int httpStatus,
                     const QString& serverReply, const QString& faultCode)
    : Exception(message),
      m_kind(kind),
      m_libraryText(libraryText),
      m_httpStatus(httpStatus),
      m_serverReply(serverReply),
      m_faultCode(faultCode)
{
}

bool ENetError::InheritsFrom(const QString& className) const
{
    return className.compare(QLatin1String("ENetError"), Qt::CaseInsensitive) == 0 ||
           Exception::InheritsFrom(className);
}
