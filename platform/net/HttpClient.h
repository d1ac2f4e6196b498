#pragma once
// HTTP and HTTPS requests over libcurl.
//
// A call sends one request and gives back the status, the headers and the
// body of the answer; any status is an answer (callers decide what 401 or 500
// means). Transport failures raise ENetError. Only http and https addresses
// are taken; redirects are not followed and "Expect: 100-continue" is never
// sent. A header name or value holding a line break is refused before
// anything is sent. A request body may be given in several parts, which are
// sent one after the other without being joined in memory.
//
// The answer's body is held in memory up to the settings' MaxAnswerBytes: a
// longer one (or one whose Content-Length claims more) ends the call with
// ENetError of kind TooLarge and no response. Memory grows with what has
// arrived, never with what the peer claims it will send. A call ends after
// the total time-out of its kind (TNetSettings, THttpRequest::Call).

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

#include "platform/net/NetSettings.h"

using THttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct THttpRequest {
    QByteArray Method = "GET";
    QString Url;
    THttpHeaders Headers;
    QList<QByteArray> BodyParts;           // sent in order; their sizes give Content-Length
    std::optional<TNetSettings> Settings;  // this call only
    TNetCall Call = TNetCall::Plain;       // Transfer when it moves a file
    // When set, the answer's body goes here piece by piece as it arrives
    // (with the Content-Length it claimed, or -1) instead of into
    // THttpResponse::Body; the size limits hold the same. It must not throw.
    std::function<void(const char* data, qsizetype length, qint64 claimed)> BodySink;
};

struct THttpResponse {
    int Status = 0;
    THttpHeaders Headers;  // of the final answer, in the order received
    QByteArray Body;
    // The first header of that name (without case), empty when absent.
    QByteArray Header(const QByteArray& name) const;
};

class THttpClient {
public:
    explicit THttpClient(const TNetSettings& settings = DefaultNetSettings());
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    const TNetSettings& Settings() const { return m_settings; }
    void SetSettings(const TNetSettings& settings) { m_settings = settings; }

    THttpResponse Get(const QString& url, const THttpHeaders& headers = {});
    THttpResponse Post(const QString& url, const QByteArray& body, const THttpHeaders& headers = {});
    THttpResponse Send(const THttpRequest& request);

private:
    TNetSettings m_settings;
    struct Private;
    Private* d;
};
