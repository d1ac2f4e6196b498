// What a hostile or broken HTTP peer can cost: an answer without end, a
// Content-Length claim far beyond what arrives, a peer that trickles. Each
// peer is a raw socket on loopback, so the test decides every byte.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include <atomic>
#include <functional>
#include <thread>

#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/HttpClient.h"
#include "platform/net/SoapClient.h"

namespace {

constexpr qint64 MiB = qint64(1) << 20;

// A one-connection-at-a-time HTTP peer: reads a request's head, then hands
// the socket to `talk`, which writes whatever it likes until it returns or
// the peer stops.
class TRawPeer {
public:
    explicit TRawPeer(std::function<void(int fd, const std::atomic<bool>& stop)> talk) : m_talk(std::move(talk))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(m_listen, 4) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("raw peer cannot listen");
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~TRawPeer()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/svc").arg(m_port); }

private:
    void Run()
    {
        while (!m_stop) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            QByteArray head;
            char buf[4096];
            while (!head.contains("\r\n\r\n")) {
                const ssize_t n = ::read(fd, buf, sizeof(buf));
                if (n <= 0)
                    break;
                head.append(buf, qsizetype(n));
            }
            // A POST body (a SOAP envelope) is small here: take what came.
            timeval tv{0, 200000};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
            while (::read(fd, buf, sizeof(buf)) > 0) {
            }
            m_talk(fd, m_stop);
            ::close(fd);
        }
    }

    std::function<void(int, const std::atomic<bool>&)> m_talk;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

bool WriteAll(int fd, const QByteArray& bytes)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        at += n;
    }
    return true;
}

qint64 StatusKiB(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(strlen(key))).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Starts a new peak of the resident set (VmHWM) from what is resident now.
void ResetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("5");
}

ENetError CallError(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ENetError& e) {
        return e;
    }
    ADD_FAILURE() << "no ENetError raised";
    return ENetError(TNetErrorKind::Protocol, QString());
}

TNetSettings Quick()
{
    TNetSettings s;
    s.ConnectTimeoutMs = 3000;
    s.TotalTimeoutMs = 30000;
    return s;
}

// A peer that streams 'x' until the client goes, or until it has sent
// `cap` bytes, so that a client without a limit fails the test instead of
// taking the machine's memory.
std::function<void(int, const std::atomic<bool>&)> Endless(const QByteArray& head, bool chunked, qint64 cap)
{
    return [head, chunked, cap](int fd, const std::atomic<bool>& stop) {
        if (!WriteAll(fd, head))
            return;
        QByteArray chunk(256 * 1024, 'x');
        const qint64 payload = chunk.size();
        if (chunked)
            chunk = "40000\r\n" + chunk + "\r\n";
        for (qint64 sent = 0; sent < cap && !stop; sent += payload)
            if (!WriteAll(fd, chunk))
                return;
    };
}

struct EndlessCase {
    const char* name;
    QByteArray head;
    bool chunked;
};

class EndlessAnswer : public ::testing::TestWithParam<EndlessCase> {};

TEST_P(EndlessAnswer, EndsWithTheSizeErrorAndMemoryStaysWithinTheLimit)
{
    const qint64 limit = 64 * MiB;
    TRawPeer peer(Endless(GetParam().head, GetParam().chunked, 4 * limit));
    TNetSettings s = Quick();
    s.MaxAnswerBytes = limit;
    THttpClient http(s);

    ResetPeak();
    const qint64 before = StatusKiB("VmRSS:");
    const ENetError e = CallError([&] { http.Get(peer.Url()); });
    const qint64 peak = StatusKiB("VmHWM:");
    EXPECT_EQ(e.Kind(), TNetErrorKind::TooLarge);
    EXPECT_TRUE(e.Message().contains(QStringLiteral("too large"))) << e.Message().toStdString();
    EXPECT_TRUE(e.Message().contains(QString::number(limit))) << e.Message().toStdString();
    // The body never outgrows the limit; 16 MiB covers the peer's own
    // buffers and the library's.
    EXPECT_LT((peak - before) * 1024, limit + 16 * MiB) << "grew by " << (peak - before) / 1024 << " MiB";
}

INSTANTIATE_TEST_SUITE_P(
    Peers, EndlessAnswer,
    ::testing::Values(
        EndlessCase{"no_length", "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n", false},
        EndlessCase{"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", true},
        EndlessCase{"claim_beyond_the_limit", "HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpLimits, AClaimedLengthReservesNothingBeforeTheBytesArrive)
{
    // Under the default limit, so only the reservation could cost memory.
    const qint64 claim = 200 * MiB;
    std::atomic<qint64> mappedWhileWaiting{-1};
    std::atomic<qint64> mappedBefore{0};
    TRawPeer peer([&](int fd, const std::atomic<bool>&) {
        WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(claim) + "\r\n\r\n");
        WriteAll(fd, QByteArray(1000, 'x'));
        // The client has read the head and the first bytes by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        mappedWhileWaiting = qint64(mallinfo2().hblkhd);
    });
    THttpClient http(Quick());
    EXPECT_EQ(http.Settings().MaxAnswerBytes, 256 * MiB);
    mappedBefore = qint64(mallinfo2().hblkhd);
    CallError([&] { http.Get(peer.Url()); });  // the peer hangs up short of its claim
    ASSERT_GE(mappedWhileWaiting.load(), 0);
    EXPECT_LT(mappedWhileWaiting - mappedBefore, 8 * MiB)
        << "reserved " << (mappedWhileWaiting - mappedBefore) / MiB << " MiB on a claim";
}

TEST(HttpLimits, AnAnswerWithinTheLimitArrivesWhole)
{
    const QByteArray body(3 * MiB, 'q');
    TRawPeer peer([&](int fd, const std::atomic<bool>&) {
        WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    });
    THttpRequest r;
    r.Url = peer.Url();
    TNetSettings s = Quick();
    s.MaxAnswerBytes = body.size();  // exactly the limit is taken
    r.Settings = s;
    THttpClient http(Quick());
    EXPECT_EQ(http.Send(r).Body, body);
    s.MaxAnswerBytes = body.size() - 1;  // a per-call limit below it is not
    r.Settings = s;
    EXPECT_EQ(CallError([&] { http.Send(r); }).Kind(), TNetErrorKind::TooLarge);
}

// Sends the head and then one byte every 100 ms, never finishing.
std::function<void(int, const std::atomic<bool>&)> Trickle()
{
    return [](int fd, const std::atomic<bool>& stop) {
        if (!WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 100000\r\n\r\n"))
            return;
        while (!stop) {
            if (!WriteAll(fd, "<"))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    };
}

TEST(HttpLimits, TheDefaultTimeOutsAreFinite)
{
    const TNetSettings fresh;
    EXPECT_EQ(fresh.TotalTimeoutMs, 2 * 60 * 1000);
    EXPECT_EQ(fresh.TransferTimeoutMs, 10 * 60 * 1000);
    EXPECT_EQ(NetCallTimeoutMs(fresh, TNetCall::Plain), 2 * 60 * 1000);
    EXPECT_EQ(NetCallTimeoutMs(fresh, TNetCall::Transfer), 10 * 60 * 1000);
    EXPECT_EQ(DefaultNetSettings().TotalTimeoutMs, fresh.TotalTimeoutMs);
    EXPECT_EQ(DefaultNetSettings().TransferTimeoutMs, fresh.TransferTimeoutMs);
    EXPECT_EQ(DefaultNetSettings().MaxAnswerBytes, 256 * MiB);
}

struct TrickleCase {
    const char* name;
    bool soap;
    TNetCall call;
    int expectMs;  // the time-out that must end it
};

class TricklingPeer : public ::testing::TestWithParam<TrickleCase> {
protected:
    void SetUp() override { saved = DefaultNetSettings(); }
    void TearDown() override { SetDefaultNetSettings(saved); }
    TNetSettings saved;
};

TEST_P(TricklingPeer, EndsWithTheTimeOutErrorAtTheDefault)
{
    // The process-wide defaults, shortened so the test need not wait
    // minutes; the clients below are made with the defaults and nothing else.
    TNetSettings d = DefaultNetSettings();
    d.TotalTimeoutMs = 800;
    d.TransferTimeoutMs = 2000;
    d.LowSpeedTimeSec = 600;  // only the total time-out may end it
    SetDefaultNetSettings(d);
    const TrickleCase c = GetParam();
    TRawPeer peer(Trickle());

    QElapsedTimer timer;
    timer.start();
    ENetError e(TNetErrorKind::Protocol, QString());
    if (c.soap) {
        TSoapClient soap(peer.Url());
        TSoapEnvelope env;
        env.AddBody(QStringLiteral("urn:x"), QStringLiteral("Ping"));
        e = CallError([&] { soap.Call(QStringLiteral("urn:x/Ping"), env, TSoapEncoding::Inline, std::nullopt, c.call); });
    } else {
        THttpClient http;
        THttpRequest r;
        r.Url = peer.Url();
        r.Call = c.call;
        e = CallError([&] { http.Send(r); });
    }
    const qint64 took = timer.elapsed();
    EXPECT_EQ(e.Kind(), TNetErrorKind::TimeOut) << e.Message().toStdString();
    EXPECT_GE(took, c.expectMs - 50);
    EXPECT_LT(took, c.expectMs + 1500);
}

INSTANTIATE_TEST_SUITE_P(Calls, TricklingPeer,
                         ::testing::Values(TrickleCase{"http_plain", false, TNetCall::Plain, 800},
                                           TrickleCase{"http_transfer", false, TNetCall::Transfer, 2000},
                                           TrickleCase{"soap_plain", true, TNetCall::Plain, 800},
                                           TrickleCase{"soap_transfer", true, TNetCall::Transfer, 2000}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
