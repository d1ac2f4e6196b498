// HTTP over loopback peers: what goes on the wire, what comes back, and how
// each way of failing is told apart.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <functional>

#include "platform/net/HttpClient.h"
#include "support/NetPeers.h"

namespace {

TNetSettings Quick()
{
    TNetSettings s;
    s.ConnectTimeoutMs = 3000;
    s.TotalTimeoutMs = 10000;
    return s;
}

TNetErrorKind KindOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ENetError& e) {
        return e.Kind();
    }
    ADD_FAILURE() << "no ENetError raised";
    return TNetErrorKind::Protocol;
}

TEST(HttpClient, PostSendsBodyAndHeadersAndReturnsTheAnswer)
{
    THttpPeer peer;
    TPeerAnswer a;
    a.Status = 201;
    a.Body = "{\"ok\":true}";
    a.ContentType = "application/json";
    a.Headers = {{"X-Trace", "abc"}};
    peer.Answer(a);

    THttpClient http(Quick());
    const QByteArray body(100000, 'z');
    const THttpResponse r =
        http.Post(peer.Url("/mail/sendMail?x=1"), body,
                  {{"Authorization", "Bearer t0ken"}, {"Content-Type", "application/json"}});
    EXPECT_EQ(r.Status, 201);
    EXPECT_EQ(r.Body, "{\"ok\":true}");
    EXPECT_EQ(r.Header("x-trace"), "abc");
    EXPECT_EQ(r.Header("CONTENT-TYPE"), "application/json");

    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].Method, "POST");
    EXPECT_EQ(requests[0].Path, "/mail/sendMail?x=1");
    EXPECT_EQ(requests[0].Body, body);
    EXPECT_EQ(requests[0].Headers.value("authorization"), "Bearer t0ken");
    EXPECT_EQ(requests[0].Headers.value("content-type"), "application/json");
    EXPECT_FALSE(requests[0].Headers.contains("expect"));
}

TEST(HttpClient, ErrorStatusesAndRedirectsAreAnswersNotFailures)
{
    THttpPeer peer;
    TPeerAnswer moved;
    moved.Status = 302;
    moved.Headers = {{"Location", "/elsewhere"}};
    peer.Answer(moved);
    peer.Answer(401, "denied", "text/plain");

    THttpClient http(Quick());
    const THttpResponse first = http.Get(peer.Url("/start"));
    EXPECT_EQ(first.Status, 302);
    EXPECT_EQ(first.Header("Location"), "/elsewhere");
    const THttpResponse second = http.Get(peer.Url("/x"));
    EXPECT_EQ(second.Status, 401);
    EXPECT_EQ(second.Body, "denied");
    ASSERT_EQ(peer.Requests().size(), 2);  // the redirect was not followed
    EXPECT_EQ(peer.Requests()[1].Path, "/x");
}

TEST(HttpClient, HeaderWithLineBreakIsRefusedBeforeSending)
{
    THttpPeer peer;
    THttpClient http(Quick());
    for (const QPair<QByteArray, QByteArray>& h : QList<QPair<QByteArray, QByteArray>>{
             {"X-A", "1\r\nX-Injected: 2"}, {"X-B\nX-C", "1"}, {"Bad:Name", "1"}}) {
        EXPECT_EQ(KindOf([&] { http.Get(peer.Url(), {h}); }), TNetErrorKind::Protocol) << h.first.constData();
    }
    EXPECT_TRUE(peer.Requests().isEmpty());
}

TEST(HttpClient, DelayedAnswerEndsAtItsTimeOut)
{
    THttpPeer peer;
    TPeerAnswer slow;
    slow.DelayMs = 5000;
    peer.Answer(slow);
    THttpClient http(Quick());
    THttpRequest r;
    r.Url = peer.Url();
    TNetSettings s = Quick();
    s.TotalTimeoutMs = 300;
    r.Settings = s;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(KindOf([&] { http.Send(r); }), TNetErrorKind::TimeOut);
    EXPECT_LT(timer.elapsed(), 3000);
    peer.Stop();
}

TEST(HttpClient, AddressesOutsideHttpAreRefused)
{
    THttpClient http(Quick());
    for (const char* url :
         {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "dict://127.0.0.1/"}) {
        try {
            http.Get(QString::fromLatin1(url));
            ADD_FAILURE() << url << " was fetched";
        } catch (const ENetError& e) {
            EXPECT_EQ(e.Kind(), TNetErrorKind::Protocol) << url;
        }
    }
}

TEST(HttpClient, ClosedPortIsAConnectFailure)
{
    THttpClient http(Quick());
    EXPECT_EQ(KindOf([&] { http.Get(QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort())); }),
              TNetErrorKind::Connect);
}

TEST(HttpClient, HttpsTrustsOnlyTheConfiguredAuthority)
{
    const TTlsMaterial& tls = TTlsMaterial::Get();
    THttpPeer good(tls.CertFile, tls.KeyFile);
    THttpPeer other(tls.OtherCertFile, tls.OtherKeyFile);
    good.Answer(200, "secure", "text/plain");
    other.Answer(200, "other", "text/plain");

    TNetSettings s = Quick();
    s.CAFile = tls.CAFile;
    THttpClient http(s);
    EXPECT_EQ(http.Get(good.Url()).Body, "secure");
    EXPECT_EQ(KindOf([&] { http.Get(other.Url()); }), TNetErrorKind::TLS);
    EXPECT_TRUE(other.Requests().isEmpty());

    // Without a CA file the system store decides, and it knows neither test CA.
    THttpClient system(Quick());
    EXPECT_EQ(KindOf([&] { system.Get(good.Url()); }), TNetErrorKind::TLS);

    // A per-call setting wins over the client's.
    THttpRequest r;
    r.Url = other.Url();
    TNetSettings trustOther = s;
    trustOther.CAFile = tls.OtherCAFile;
    r.Settings = trustOther;
    EXPECT_EQ(http.Send(r).Body, "other");
}

TEST(HttpClient, LoopbackNeverGoesThroughAProxy)
{
    THttpPeer peer;
    peer.Answer(200, "direct", "text/plain");
    const QString deadProxy = QStringLiteral("http://127.0.0.1:%1").arg(ClosedPort());
    qputenv("http_proxy", deadProxy.toLatin1());
    qputenv("HTTPS_PROXY", deadProxy.toLatin1());
    qputenv("no_proxy", "example.invalid");
    THttpClient http(Quick());
    const THttpResponse r = http.Get(peer.Url());
    qunsetenv("http_proxy");
    qunsetenv("HTTPS_PROXY");
    qunsetenv("no_proxy");
    EXPECT_EQ(r.Body, "direct");
    EXPECT_EQ(peer.Requests().size(), 1);
}

TEST(HttpClient, MessagesCarryNoCredentials)
{
    THttpClient http(Quick());
    try {
        http.Get(QStringLiteral("http://user:s3cret@127.0.0.1:%1/path?token=abc").arg(ClosedPort()),
                 {{"Authorization", "Basic c2VjcmV0"}});
        FAIL() << "no error";
    } catch (const ENetError& e) {
        EXPECT_FALSE(e.Message().contains("s3cret"));
        EXPECT_FALSE(e.Message().contains("c2VjcmV0"));
        EXPECT_FALSE(e.Message().contains("token=abc"));
        EXPECT_TRUE(e.Message().contains("127.0.0.1")) << e.Message().toStdString();
    }
}

}  // namespace
