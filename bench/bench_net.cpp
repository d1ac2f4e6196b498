// The network layer beside bare libcurl on the same loopback peers, in the
// same run: 32 MB up and down through SOAP (base64 inline and MTOM) beside a
// plain POST and GET of the same bytes, and 64 MB put and get through the FTP
// session beside a plain libcurl FTP transfer. Targets: base64 within 2x the
// bare transfer, MTOM and FTP within 1.2x; peak memory under 3x the payload.
//
// The HTTP peer runs in a child process (cpp-httplib) so that its buffers do
// not count in this process's memory; the FTP peer is the tests' pyftpdlib
// script. Each benchmark reports peak_x: the highest resident memory reached
// during its iterations above what the process held before, plus the
// payload when the caller holds it beforehand, divided by the payload.
//
// On the shared 8-core development machine (load average about 24, Release,
// 8 iterations; figures move by tens of percent between runs):
//   32 MB up: bare POST 471 ms; SOAP base64 944 ms (2.0x, 43 MB of base64 to
//     send and for the peer to read; peak 2.3x); MTOM 543-743 ms (1.2-1.6x,
//     peak 1.0x: the parts share the caller's bytes).
//   32 MB down: bare GET 680-758 ms (peak 3.0x, string growth); SOAP base64
//     829-1252 ms (1.2-1.7x, peak 2.3x: the answer plus the decoded bytes);
//     MTOM 531-666 ms (0.8-0.9x, peak 2.0x).
//   32 MB down after decoding base64 a group at a time, finding the text
//     with memchr and sizing the answer from its Content-Length once an
//     eighth has arrived (load average 26-38, medians of 3, interleaved):
//     bare GET 697-1133 ms wall, 243-342 ms CPU; SOAP base64 1420-1931 ms
//     wall, 464-673 ms CPU (1.3-2.2x wall, 1.3-2.0x CPU: the base64 text is
//     4/3 of the bytes to receive). Decoding alone takes 313M instructions
//     for the 43 MB of text where QByteArray::fromBase64 took 1,012M.
//   32 MB down with the base64 text decoded as it arrives (the answer is
//     never held as text; TSoapAnswerStream) and 32 characters at a time
//     (AVX2), core 1, load average 21-23, medians of 3, interleaved, each
//     with its baseline in one run:
//     before: bare GET 584 ms wall, 295 ms CPU; SOAP base64 956 ms wall,
//       530 ms CPU (1.64x wall, 1.80x CPU; peak 2.6x);
//     after: bare GET 843 ms wall, 421 ms CPU; SOAP base64 883 ms wall,
//       319 ms CPU (1.05x wall, 0.76x CPU; peak 1.1x: the decoded bytes).
//   64 MB FTP, each alone (the disk's write-back otherwise decides):
//     put 122-390 ms beside 150-250 ms bare; get 385-843 ms beside
//     338-753 ms bare (1.1x); peak memory below 1 MB (files stream).
#include <benchmark/benchmark.h>

#include <curl/curl.h>
#include <httplib.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <malloc.h>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/net/FtpSession.h"
#include "platform/net/SoapClient.h"
#include "support/NetPeers.h"

namespace {

constexpr qsizetype kSoapBytes = qsizetype(32) << 20;
constexpr qsizetype kFtpBytes = qsizetype(64) << 20;
const QString kNs = QStringLiteral("Vantrel.MTOM.Documentation");

QByteArray Payload(qsizetype size)
{
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = char(x);
    }
    return b;
}

long ProcStatusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    return 0;
}

// Resets the peak resident size to the current one and reports the peak
// reached until Report().
class PeakMemory {
public:
    PeakMemory()
    {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        m_base = ProcStatusKb("VmRSS");
    }
    void Report(benchmark::State& state, qsizetype payload, bool heldBefore)
    {
        const double extra = double(ProcStatusKb("VmHWM") - m_base) * 1024.0;
        state.counters["peak_MB"] = (extra + (heldBefore ? double(payload) : 0.0)) / (1 << 20);
        state.counters["peak_x"] = (extra + (heldBefore ? double(payload) : 0.0)) / double(payload);
    }

private:
    long m_base;
};

// The HTTP peer: a child process answering from payloads made once.
struct HttpChild {
    pid_t pid = 0;
    int port = 0;

    HttpChild()
    {
        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe");
        const pid_t parent = getpid();
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit(0);
            close(fds[0]);
            Serve(fds[1]);
            _exit(0);
        }
        close(fds[1]);
        if (read(fds[0], &port, sizeof port) != sizeof port)
            throw std::runtime_error("the HTTP peer did not start");
        close(fds[0]);
    }
    ~HttpChild()
    {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }

    static void Serve(int portPipe)
    {
        const QByteArray payload = Payload(kSoapBytes);
        const std::string raw(payload.constData(), size_t(payload.size()));
        const std::string ok =
            "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><OpResponse "
            "xmlns=\"Vantrel.MTOM.Documentation\"><OpResult>0</OpResult></OpResponse></s:Body></s:Envelope>";
        const std::string head =
            "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><OpResponse "
            "xmlns=\"Vantrel.MTOM.Documentation\"><OpResult>";
        const std::string tail = "</OpResult></OpResponse></s:Body></s:Envelope>";
        const std::string base64 = head + payload.toBase64().toStdString() + tail;
        const std::string boundary = "uuid:0b1d4b7c+id=1";
        const std::string mtom =
            "--" + boundary +
            "\r\nContent-ID: <root>\r\nContent-Type: "
            "application/xop+xml;charset=utf-8;type=\"text/xml\"\r\n\r\n" +
            head + "<xop:Include href=\"cid:part1\" xmlns:xop=\"http://www.w3.org/2004/08/xop/include\"/>" +
            tail + "\r\n--" + boundary +
            "\r\nContent-ID: <part1>\r\nContent-Type: application/octet-stream\r\n\r\n" + raw + "\r\n--" +
            boundary + "--\r\n";
        const std::string mtomType =
            "multipart/related; type=\"application/xop+xml\"; start=\"<root>\"; boundary=\"" + boundary +
            "\"; start-info=\"text/xml\"";

        httplib::Server server;
        server.set_payload_max_length(size_t(1) << 31);
        server.Post(
            "/up", [&](const httplib::Request&, httplib::Response& res) { res.set_content(ok, "text/xml"); });
        server.Get("/down/raw", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(raw, "application/octet-stream");
        });
        server.Post("/down/base64", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(base64, "text/xml");
        });
        server.Post("/down/mtom", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(mtom, mtomType.c_str());
        });
        const int port = server.bind_to_any_port("127.0.0.1");
        if (write(portPipe, &port, sizeof port) != sizeof port)
            _exit(1);
        close(portPipe);
        server.listen_after_bind();
    }

    QString Url(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
    }
};

HttpChild& Http()
{
    static HttpChild child;
    return child;
}

const QByteArray& SoapPayload()
{
    static const QByteArray p = Payload(kSoapBytes);
    return p;
}

TNetSettings Settings()
{
    TNetSettings s;
    s.TotalTimeoutMs = 120000;
    return s;
}

void SoapUp(benchmark::State& state, TSoapEncoding encoding)
{
    const QByteArray& payload = SoapPayload();
    TSoapClient soap(Http().Url("/up"), Settings());
    PeakMemory peak;
    for (auto _ : state) {
        TSoapEnvelope env;
        env.AddHeader(kNs, QStringLiteral("EMPRESA"), QStringLiteral("1"));
        env.AddBody(kNs, QStringLiteral("Op")).Add(kNs, QStringLiteral("P_ObjectFileSOAP")).SetBytes(payload);
        const TSoapResponse r = soap.Call(QStringLiteral("Op"), env, encoding);
        benchmark::DoNotOptimize(r.Result());
    }
    peak.Report(state, kSoapBytes, true);
    state.SetBytesProcessed(state.iterations() * kSoapBytes);
}

void SoapDown(benchmark::State& state, const char* path)
{
    TSoapClient soap(Http().Url(path), Settings());
    PeakMemory peak;
    for (auto _ : state) {
        const TSoapResponse r = soap.Call(QStringLiteral("Op"), TSoapEnvelope());
        const QByteArray bytes = r.Result()->Child(QStringLiteral("OpResult"))->Bytes();
        if (bytes.size() != kSoapBytes)
            state.SkipWithError("wrong size");
    }
    peak.Report(state, kSoapBytes, false);
    state.SetBytesProcessed(state.iterations() * kSoapBytes);
}

void BM_SoapBase64Up(benchmark::State& state)
{
    SoapUp(state, TSoapEncoding::Inline);
}
void BM_SoapMtomUp(benchmark::State& state)
{
    SoapUp(state, TSoapEncoding::Mtom);
}
void BM_SoapBase64Down(benchmark::State& state)
{
    SoapDown(state, "/down/base64");
}
void BM_SoapMtomDown(benchmark::State& state)
{
    SoapDown(state, "/down/mtom");
}

size_t ToString(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

void BM_BareCurlPostUp(benchmark::State& state)
{
    const QByteArray& payload = SoapPayload();
    const QByteArray url = Http().Url("/up").toUtf8();
    CURL* c = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
    PeakMemory peak;
    for (auto _ : state) {
        std::string answer;
        curl_easy_setopt(c, CURLOPT_URL, url.constData());
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, payload.constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(payload.size()));
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &ToString);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
        if (curl_easy_perform(c) != CURLE_OK)
            state.SkipWithError("POST failed");
    }
    peak.Report(state, kSoapBytes, true);
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    state.SetBytesProcessed(state.iterations() * kSoapBytes);
}

void BM_BareCurlGetDown(benchmark::State& state)
{
    const QByteArray url = Http().Url("/down/raw").toUtf8();
    CURL* c = curl_easy_init();
    PeakMemory peak;
    for (auto _ : state) {
        std::string answer;
        curl_easy_setopt(c, CURLOPT_URL, url.constData());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &ToString);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
        if (curl_easy_perform(c) != CURLE_OK || qsizetype(answer.size()) != kSoapBytes)
            state.SkipWithError("GET failed");
    }
    peak.Report(state, kSoapBytes, false);
    curl_easy_cleanup(c);
    state.SetBytesProcessed(state.iterations() * kSoapBytes);
}

// The FTP peer and the files it moves.
// On /dev/shm when there is one, so that the disk's write-back of earlier
// runs does not decide the figures.
QString ScratchTemplate()
{
    return QDir(QStringLiteral("/dev/shm")).exists()
               ? QStringLiteral("/dev/shm/ostrak-bench-XXXXXX")
               : QDir::tempPath() + QStringLiteral("/ostrak-bench-XXXXXX");
}

struct FtpSide {
    QTemporaryDir root{ScratchTemplate()};
    QTemporaryDir local{ScratchTemplate()};
    std::unique_ptr<TPythonPeer> peer;
    QString source;

    FtpSide()
    {
        source = local.filePath("source.bin");
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly) || f.write(Payload(kFtpBytes)) != kFtpBytes)
            throw std::runtime_error("cannot write the FTP payload");
        f.close();
        QFile::copy(source, root.filePath("remote.bin"));
        peer = std::make_unique<TPythonPeer>(
            QStringLiteral("ftp_peer.py"),
            QStringList{"--root", root.path(), "--user", "bench", "--password", "bench"});
    }
    QByteArray Url(const char* name) const
    {
        return QStringLiteral("ftp://127.0.0.1:%1/%2").arg(peer->Port()).arg(name).toUtf8();
    }
};

FtpSide& Ftp()
{
    static FtpSide side;
    return side;
}

std::unique_ptr<TFtpSession> FtpSession()
{
    auto s = std::make_unique<TFtpSession>(Settings());
    s->Host = QStringLiteral("127.0.0.1");
    s->Port = Ftp().peer->Port();
    s->UserName = QStringLiteral("bench");
    s->Password = QStringLiteral("bench");
    s->Connect();
    return s;
}

void BM_FtpPut(benchmark::State& state)
{
    auto ftp = FtpSession();
    PeakMemory peak;
    for (auto _ : state)
        ftp->Put(Ftp().source, QStringLiteral("put.bin"));
    peak.Report(state, kFtpBytes, false);
    state.SetBytesProcessed(state.iterations() * kFtpBytes);
}

void BM_FtpGet(benchmark::State& state)
{
    auto ftp = FtpSession();
    const QString target = Ftp().local.filePath("got.bin");
    PeakMemory peak;
    for (auto _ : state)
        ftp->Get(QStringLiteral("remote.bin"), target, true, false);
    peak.Report(state, kFtpBytes, false);
    state.SetBytesProcessed(state.iterations() * kFtpBytes);
}

size_t FromFile(char* buffer, size_t size, size_t count, void* f)
{
    return fread(buffer, size, count, static_cast<FILE*>(f));
}

size_t ToFile(char* data, size_t size, size_t count, void* f)
{
    return fwrite(data, size, count, static_cast<FILE*>(f));
}

void BM_BareCurlFtpPut(benchmark::State& state)
{
    CURL* c = curl_easy_init();
    const QByteArray url = Ftp().Url("bare-put.bin");
    const QByteArray source = Ftp().source.toLocal8Bit();
    PeakMemory peak;
    for (auto _ : state) {
        FILE* f = fopen(source.constData(), "rb");
        curl_easy_setopt(c, CURLOPT_URL, url.constData());
        curl_easy_setopt(c, CURLOPT_USERPWD, "bench:bench");
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, &FromFile);
        curl_easy_setopt(c, CURLOPT_READDATA, f);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(kFtpBytes));
        if (curl_easy_perform(c) != CURLE_OK)
            state.SkipWithError("FTP put failed");
        fclose(f);
    }
    peak.Report(state, kFtpBytes, false);
    curl_easy_cleanup(c);
    state.SetBytesProcessed(state.iterations() * kFtpBytes);
}

void BM_BareCurlFtpGet(benchmark::State& state)
{
    CURL* c = curl_easy_init();
    const QByteArray url = Ftp().Url("remote.bin");
    const QByteArray target = Ftp().local.filePath("bare-got.bin").toLocal8Bit();
    PeakMemory peak;
    for (auto _ : state) {
        FILE* f = fopen(target.constData(), "wb");
        curl_easy_setopt(c, CURLOPT_URL, url.constData());
        curl_easy_setopt(c, CURLOPT_USERPWD, "bench:bench");
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &ToFile);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, f);
        if (curl_easy_perform(c) != CURLE_OK)
            state.SkipWithError("FTP get failed");
        fclose(f);
    }
    peak.Report(state, kFtpBytes, false);
    curl_easy_cleanup(c);
    state.SetBytesProcessed(state.iterations() * kFtpBytes);
}

}  // namespace

#define NET_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8)

NET_BENCH(BM_BareCurlPostUp);
NET_BENCH(BM_SoapBase64Up);
NET_BENCH(BM_SoapMtomUp);
NET_BENCH(BM_BareCurlGetDown);
NET_BENCH(BM_SoapBase64Down);
NET_BENCH(BM_SoapMtomDown);
NET_BENCH(BM_BareCurlFtpPut);
NET_BENCH(BM_FtpPut);
NET_BENCH(BM_BareCurlFtpGet);
NET_BENCH(BM_FtpGet);

int main(int argc, char** argv)
{
    // The HTTP peer is forked before any thread of this process starts.
    Http();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
