/*
 * Runs transfers on one libcurl easy handle and turns libcurl's failures into ENetError. A client
 * calls Prepare(), which wipes the previous call's options and sets the common rules, then adds
 * its own options through Handle() and runs Perform(). While the transfer runs, HeaderCallback()
 * keeps the FTP or SMTP reply lines and passes each line on to the client's handler. If it fails,
 * Fail() joins libcurl's text with the kept reply, and KindOf() picks the error kind from both.
 * Options set before Prepare() are lost, so that order must be kept.
 */
#include "platform/net/CurlEasy.h"

#include <QUrl>

#include <cctype>
#include <mutex>

namespace {

void GlobalInitOnce()
{
    // curl_global_init has to run before the first handle is made, and only once per process.
    // call_once also makes constructors on other threads wait until it has finished.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Gives the lower half of the value for CURLOPT_SSLVERSION. libcurl keeps the minimum in the low
// 16 bits and the maximum in the high 16 bits, so the two results can be joined with a bitwise or.
long TlsMinValue(TTlsVersion v)
{
    switch (v) {
        case TTlsVersion::Default:
            return CURL_SSLVERSION_DEFAULT;
        case TTlsVersion::Tls10:
            return CURL_SSLVERSION_TLSv1_0;
        case TTlsVersion::Tls11:
            return CURL_SSLVERSION_TLSv1_1;
        case TTlsVersion::Tls12:
            return CURL_SSLVERSION_TLSv1_2;
        case TTlsVersion::Tls13:
            return CURL_SSLVERSION_TLSv1_3;
    }
    return CURL_SSLVERSION_DEFAULT;
}

long TlsMaxValue(TTlsVersion v)
{
    switch (v) {
        case TTlsVersion::Default:
            return CURL_SSLVERSION_MAX_DEFAULT;
        case TTlsVersion::Tls10:
            return CURL_SSLVERSION_MAX_TLSv1_0;
        case TTlsVersion::Tls11:
            return CURL_SSLVERSION_MAX_TLSv1_1;
        case TTlsVersion::Tls12:
            return CURL_SSLVERSION_MAX_TLSv1_2;
        case TTlsVersion::Tls13:
            return CURL_SSLVERSION_MAX_TLSv1_3;
    }
    return CURL_SSLVERSION_MAX_DEFAULT;
}

// Codes with a clear meaning are decided first, so a time-out stays TimeOut even after a 5xx
// reply. Only the vague codes look at the reply: CURLE_SEND_ERROR with reply 550 gives Refused,
// but with reply code 0 it gives Connect.
TNetErrorKind KindOf(CURLcode code, int replyCode)
{
    switch (code) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_GOT_NOTHING:
            return TNetErrorKind::Connect;
        case CURLE_OPERATION_TIMEDOUT:
            return TNetErrorKind::TimeOut;
        case CURLE_FILESIZE_EXCEEDED:
            return TNetErrorKind::TooLarge;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CLIENTCERT:
        case CURLE_USE_SSL_FAILED:
            return TNetErrorKind::TLS;
        case CURLE_LOGIN_DENIED:
            return TNetErrorKind::Login;
        case CURLE_REMOTE_ACCESS_DENIED:
        case CURLE_REMOTE_FILE_NOT_FOUND:
        case CURLE_UPLOAD_FAILED:
        case CURLE_QUOTE_ERROR:
        case CURLE_REMOTE_DISK_FULL:
        case CURLE_REMOTE_FILE_EXISTS:
        case CURLE_BAD_DOWNLOAD_RESUME:
            return TNetErrorKind::Refused;
        default:
            break;
    }
    // A server that answered a command with a 4xx or 5xx reply refused it,
    // whatever libcurl calls the outcome (a refused SMTP recipient comes back
    // as a send error).
    if (replyCode >= 400 && replyCode < 600)
        return TNetErrorKind::Refused;
    if (code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR)
        return TNetErrorKind::Connect;
    return TNetErrorKind::Protocol;
}

}  // namespace

TCurlEasy::TCurlEasy()
{
    GlobalInitOnce();
    m_curl = curl_easy_init();
    // The destructor does not run when a constructor throws, which is fine here because there is
    // no handle to free.
    if (!m_curl)
        throw ENetError(TNetErrorKind::Protocol, QStringLiteral("The network library could not start"));
    m_errorBuffer[0] = 0;
}

TCurlEasy::~TCurlEasy()
{
    curl_easy_cleanup(m_curl);
}

void TCurlEasy::Prepare(TCurlProtocol protocol, const TNetSettings& settings, TNetCall call)
{
    // The options of the last call may point at that call's local buffers and lists, so they must
    // go before the handle is used again.
    curl_easy_reset(m_curl);
    m_protocol = protocol;
    m_errorBuffer[0] = 0;
    m_lastReply.clear();
    m_lastRefusal.clear();
    // The old handler may hold references to locals of a finished call, as the one from
    // THttpClient::Send() does, so it must not see the next call's lines.
    m_onHeader = nullptr;

    CURL* c = m_curl;
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, m_errorBuffer);
    const char* protocols = protocol == TCurlProtocol::Http  ? "http,https"
                            : protocol == TCurlProtocol::Ftp ? "ftp,ftps"
                                                             : "smtp,smtps";
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    // A redirect comes back to the caller as the answer itself.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);

    // curl_easy_setopt takes variable arguments and reads a long for these options, so the casts
    // are needed where long is wider than int. A transfer slower than the low speed limit for the
    // given seconds ends as a time-out too.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(settings.ConnectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, long(settings.LowSpeedBytesPerSec));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(settings.LowSpeedTimeSec));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(NetCallTimeoutMs(settings, call)));

    // The first option checks the certificate chain, the second that the certificate was issued
    // for the host being called.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.CAFile.isEmpty()) {
        // Only the named authorities count: the built-in folder is dropped.
        m_caFile = settings.CAFile.toLocal8Bit();
        curl_easy_setopt(c, CURLOPT_CAINFO, m_caFile.constData());
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
    }
    // With a range of Tls12 to Tls13 this is 6 | (7 << 16), which is 458758.
    curl_easy_setopt(c, CURLOPT_SSLVERSION, TlsMinValue(settings.TlsMin) | TlsMaxValue(settings.TlsMax));

    if (protocol == TCurlProtocol::Http) {
        // Loopback never goes through a proxy; other hosts follow the
        // environment's proxy and no_proxy settings.
        m_noProxy = "localhost,127.0.0.1,::1";
        // Setting CURLOPT_NOPROXY makes libcurl ignore the environment's own list, so its entries
        // are added here behind the loopback names.
        for (const char* name : {"no_proxy", "NO_PROXY"}) {
            const QByteArray extra = qgetenv(name);
            if (!extra.isEmpty())
                m_noProxy += ',' + extra;
        }
        curl_easy_setopt(c, CURLOPT_NOPROXY, m_noProxy.constData());
    } else {
        curl_easy_setopt(c, CURLOPT_PROXY, "");
    }
    if (protocol == TCurlProtocol::Ftp)
        curl_easy_setopt(c, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);

    // libcurl calls a plain function, so the object travels as the data pointer and must stay at
    // its address while the handle is in use.
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &TCurlEasy::HeaderCallback);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
}

void TCurlEasy::SetUrl(const QByteArray& url)
{
    // libcurl copies the string, so a temporary may be passed.
    curl_easy_setopt(m_curl, CURLOPT_URL, url.constData());
}

// The data has no terminating zero, so the line is built from its length. An HTTP client's handler
// also gets the status lines and the empty line that ends the headers.
size_t TCurlEasy::HeaderCallback(char* data, size_t size, size_t count, void* self)
{
    auto* me = static_cast<TCurlEasy*>(self);
    QByteArray line(data, qsizetype(size * count));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    // FTP and SMTP replies open with a three-digit code; libcurl also hands
    // over header lines of its own making (sizes, dates), which are no reply.
    if (me->m_protocol != TCurlProtocol::Http && line.size() >= 3 && std::isdigit(uchar(line[0])) &&
        std::isdigit(uchar(line[1])) && std::isdigit(uchar(line[2]))) {
        // Each coded line of a multi-line reply replaces the one before, so the last one stays.
        me->m_lastReply = line;
        // What a failed call reports is the refusal, not the goodbye to QUIT
        // that may follow it.
        if (line[0] == '4' || line[0] == '5')
            me->m_lastRefusal = line;
    }
    if (me->m_onHeader)
        me->m_onHeader(line);
    // Any other count would make libcurl end the transfer with an error.
    return size * count;
}

int TCurlEasy::LastReplyCode() const
{
    // After "550 No such file" and then "221 Goodbye" this gives 550. A call with no reply line,
    // as with HTTP, gives 0.
    const QByteArray& reply = m_lastRefusal.isEmpty() ? m_lastReply : m_lastRefusal;
    if (reply.size() < 3)
        return 0;
    bool ok = false;
    const int code = reply.left(3).toInt(&ok);
    return ok ? code : 0;
}

void TCurlEasy::Perform(const QString& what)
{
    m_errorBuffer[0] = 0;
    m_lastRefusal.clear();
    const CURLcode code = curl_easy_perform(m_curl);
    if (code != CURLE_OK)
        Fail(code, what);
}

void TCurlEasy::Fail(CURLcode code, const QString& what) const
{
    // libcurl does not fill the buffer for every error, so its general text for the code stands in
    // when the buffer is empty.
    const QString libraryText =
        QString::fromUtf8(m_errorBuffer[0] ? m_errorBuffer : curl_easy_strerror(code)).trimmed();
    const QString reply = QString::fromUtf8(m_lastRefusal.isEmpty() ? m_lastReply : m_lastRefusal);
    QString message = what.isEmpty() ? libraryText : what + QStringLiteral(": ") + libraryText;
    // The reply is added only when libcurl's text does not already quote it.
    if (!reply.isEmpty() && !libraryText.contains(reply))
        message += QStringLiteral(" (") + reply + QLatin1Char(')');
    throw ENetError(KindOf(code, LastReplyCode()), message, libraryText, 0, reply);
}

QByteArray UrlPathElement(const QString& element)
{
    // A slash is encoded as well, so "a b/c" becomes "a%20b%2Fc" and stays one element.
    return QUrl::toPercentEncoding(element);
}

// The query and fragment go too, as they can carry private values. An address that cannot be
// parsed is replaced by a fixed text, because its user part could not be found and removed.
QString UrlForMessage(const QString& url)
{
    QUrl u(url);
    if (!u.isValid())
        return QStringLiteral("<invalid address>");
    return u.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}
