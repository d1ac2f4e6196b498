#pragma once
// One libcurl easy handle with the rules every client of this folder keeps;
// used by the clients here, not by their callers.
//
// Prepare() resets the handle (a live connection stays cached in it, so an
// FTP session keeps its login between calls) and sets: the protocols this
// client may use and nothing else, the time-outs, TLS verification with the
// CA file, the TLS version range, no proxy for FTP, SMTP and loopback HTTP,
// no signals. Perform() runs the transfer and turns a failure into ENetError
// with a kind, libcurl's text and the server's last reply line, which the
// header callback keeps (FTP and SMTP send their replies through it).

#include <curl/curl.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

#include "platform/net/NetSettings.h"

enum class TCurlProtocol { Http, Ftp, Smtp };

class TCurlEasy {
public:
    TCurlEasy();
    ~TCurlEasy();
    TCurlEasy(const TCurlEasy&) = delete;
    TCurlEasy& operator=(const TCurlEasy&) = delete;

    CURL* Handle() const { return m_curl; }

    // `call` picks the total time-out of the settings (NetCallTimeoutMs).
    void Prepare(TCurlProtocol protocol, const TNetSettings& settings, TNetCall call = TNetCall::Plain);
    void SetUrl(const QByteArray& url);
    // Called with every header or reply line (without its line end).
    void OnHeaderLine(std::function<void(const QByteArray&)> handler) { m_onHeader = std::move(handler); }

    // Runs the transfer; raises ENetError on failure. `what` opens the message.
    void Perform(const QString& what);

    QString LastReply() const { return QString::fromUtf8(m_lastReply); }
    // The numeric code of the last refusal (4xx, 5xx) of this call, or else
    // of the last reply line; 0 when there was none.
    int LastReplyCode() const;

    // Raises ENetError with the kind libcurl's code maps to.
    [[noreturn]] void Fail(CURLcode code, const QString& what) const;

private:
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* self);

    CURL* m_curl;
    TCurlProtocol m_protocol = TCurlProtocol::Http;
    char m_errorBuffer[CURL_ERROR_SIZE];
    QByteArray m_lastReply;
    QByteArray m_lastRefusal;
    QByteArray m_caFile;
    QByteArray m_noProxy;
    std::function<void(const QByteArray&)> m_onHeader;
};

// Percent-encodes one element of a URL path.
QByteArray UrlPathElement(const QString& element);
// The address with any user and password part removed, for messages.
QString UrlForMessage(const QString& url);
