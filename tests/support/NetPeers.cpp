/*
 * Gives network tests their other end: throwaway TLS certificates, a scripted HTTP peer, a Python
 * peer in a child process and a port with no listener. The HTTP peer records requests and takes
 * its answers from queues that the test fills, under one lock because handlers run on server
 * threads. The Python peer reports its port on standard output and its events through a file in a
 * temporary folder. Setup failures throw std::runtime_error.
 */
#include "support/NetPeers.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <csignal>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Runs openssl inside dir, so the callers can pass bare file names. A failed start, a timeout
// after 30 seconds, a crash and a non-zero exit code all throw, with the tool's error output in
// the message.
void Run(const QString& dir, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("openssl " + args.join(' ').toStdString() +
                                 " failed: " + p.readAllStandardError().toStdString());
}

void WriteText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

void MakeCA(const QString& dir, const QString& name)
{
    Run(dir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
              "/CN=Ostrak test " + name, "-keyout", name + ".key", "-out", name + ".pem", "-addext",
              "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
}

void MakeServer(const QString& dir, const QString& ca, const QString& name)
{
    WriteText(dir + "/" + name + ".ext",
              "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
              "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1\n");
    Run(dir, {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", name + ".key",
              "-out", name + ".csr"});
    Run(dir, {"x509", "-req", "-in", name + ".csr", "-CA", ca + ".pem", "-CAkey", ca + ".key",
              "-CAcreateserial", "-days", "2", "-extfile", name + ".ext", "-out", name + ".pem"});
}

}  // namespace

const TTlsMaterial& TTlsMaterial::Get()
{
    // Declared before the material so that the folder exists when the files are generated. Both
    // are static: the keys are made once per process, on first use, and the folder is removed at
    // exit.
    static QTemporaryDir dir;
    static const TTlsMaterial material = [] {
        if (!dir.isValid())
            throw std::runtime_error("no temporary folder for TLS material");
        const QString d = dir.path();
        MakeCA(d, "ca");
        MakeServer(d, "ca", "server");
        // The second authority is unrelated to the first, so server2.pem does not verify against
        // ca.pem; that gives tests an untrusted but otherwise well-formed server.
        MakeCA(d, "ca2");
        MakeServer(d, "ca2", "server2");
        TTlsMaterial m;
        m.CAFile = d + "/ca.pem";
        m.CertFile = d + "/server.pem";
        m.KeyFile = d + "/server.key";
        m.OtherCAFile = d + "/ca2.pem";
        m.OtherCertFile = d + "/server2.pem";
        m.OtherKeyFile = d + "/server2.key";
        return m;
    }();
    return material;
}

THttpPeer::THttpPeer(const QString& certFile, const QString& keyFile)
    : m_http("HTTP peer", certFile, keyFile, size_t(1) << 31)
{
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        TPeerRequest r;
        r.Method = QByteArray::fromStdString(req.method);
        // The target keeps the query string, while req.path used for the lookup below does not:
        // "/a?x=1" is recorded whole but matched as "/a".
        r.Path = QByteArray::fromStdString(req.target);
        for (const auto& [name, value] : req.headers)
            r.Headers.insert(QByteArray::fromStdString(name).toLower(), QByteArray::fromStdString(value));
        r.Body = QByteArray(req.body.data(), qsizetype(req.body.size()));
        TPeerAnswer a;
        {
            std::lock_guard lock(m_lock);
            m_requests.append(r);
            const QByteArray path = QByteArray::fromStdString(req.path);
            const auto own = m_pathScripts.find(path);
            if (own != m_pathScripts.end()) {
                // The last answer taken from a queue repeats once the queue is empty. With 500 and
                // then 200 queued, the first request gets 500 and every later one 200, until more
                // is queued.
                if (!own->Script.empty()) {
                    own->Last = own->Script.front();
                    own->Script.pop_front();
                }
                a = own->Last;
            } else {
                if (!m_script.empty()) {
                    m_last = m_script.front();
                    m_script.pop_front();
                }
                a = m_last;
            }
        }
        // Waits outside the lock, so a delayed answer holds up neither other requests nor a test
        // calling Requests() or Answer().
        m_http.Delay(a.DelayMs);
        res.status = a.Status;
        for (const auto& h : a.Headers)
            res.set_header(h.first.toStdString(), h.second.toStdString());
        // Built from pointer and size, so a body with zero bytes is sent whole.
        res.set_content(std::string(a.Body.constData(), size_t(a.Body.size())), a.ContentType.toStdString());
    };
    // Handlers are in place before Listen(), so no request can arrive without one.
    m_http.Http().Get(".*", handler);
    m_http.Http().Post(".*", handler);
    m_http.Listen();
}

THttpPeer::~THttpPeer()
{
    // Joins the server thread while the queues and the request list still exist, as the handlers
    // use them through this.
    Stop();
}

void THttpPeer::Stop()
{
    m_http.Stop();
}

void THttpPeer::Answer(const TPeerAnswer& answer)
{
    std::lock_guard lock(m_lock);
    m_script.push_back(answer);
}

void THttpPeer::Answer(int status, const QByteArray& body, const QByteArray& contentType)
{
    TPeerAnswer a;
    a.Status = status;
    a.Body = body;
    a.ContentType = contentType;
    Answer(a);
}

void THttpPeer::AnswerPath(const QByteArray& path, const TPeerAnswer& answer)
{
    std::lock_guard lock(m_lock);
    // The first call creates the path's entry, and from then on requests for that path no longer
    // draw from the general queue.
    m_pathScripts[path].Script.push_back(answer);
}

void THttpPeer::AnswerPath(const QByteArray& path, int status, const QByteArray& body,
                           const QByteArray& contentType)
{
    TPeerAnswer a;
    a.Status = status;
    a.Body = body;
    a.ContentType = contentType;
    AnswerPath(path, a);
}

QList<TPeerRequest> THttpPeer::Requests() const
{
    std::lock_guard lock(m_lock);
    return m_requests;
}

QString PeerScriptDir()
{
    // The environment variable wins over the folder compiled in, so a build can be run against
    // sources elsewhere.
    QString source = qEnvironmentVariable("OSTRAK_SOURCE_DIR");
#ifdef OSTRAK_PEER_SOURCE_DIR
    if (source.isEmpty())
        source = QStringLiteral(OSTRAK_PEER_SOURCE_DIR);
#endif
    return source + QStringLiteral("/tests/support");
}

TPythonPeer::TPythonPeer(const QString& script, const QStringList& arguments)
{
    if (!m_record.isValid())
        throw std::runtime_error("no temporary folder for the peer's record");
    // Keeps error output apart from standard output, where it could be mistaken for the port line.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{PeerScriptDir() + QLatin1Char('/') + script} + arguments +
                        QStringList{QStringLiteral("--record"), m_record.path()});
    if (!m_process.waitForStarted(10000))
        throw std::runtime_error("cannot run /usr/bin/python3 " + script.toStdString());
    QByteArray out;
    // Output may come in pieces, so it is gathered up to the first line end. The 15 seconds apply
    // to each wait, not to the whole start.
    while (!out.contains('\n')) {
        if (!m_process.waitForReadyRead(15000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
            throw std::runtime_error("the peer " + script.toStdString() + " did not start: " +
                                     (out + m_process.readAllStandardError()).toStdString());
        }
        out += m_process.readAllStandardOutput();
    }
    const QByteArray line = out.left(out.indexOf('\n')).trimmed();
    // A line "PORT 4021" gives 4021; text that is not a number converts to 0 and is refused like a
    // missing prefix.
    if (!line.startsWith("PORT ") || (m_port = line.mid(5).toInt()) <= 0)
        throw std::runtime_error("the peer " + script.toStdString() + " said: " + line.toStdString());
}

TPythonPeer::~TPythonPeer()
{
    Stop();
}

void TPythonPeer::Stop()
{
    // SIGTERM lets the script end by itself; SIGKILL follows only if it is still running after 5
    // seconds. A process that has already ended is left alone, so repeated calls do no harm.
    const qint64 pid = m_process.processId();
    if (pid > 0 && m_process.state() != QProcess::NotRunning) {
        ::kill(pid_t(pid), SIGTERM);
        if (!m_process.waitForFinished(5000)) {
            ::kill(pid_t(pid), SIGKILL);
            m_process.waitForFinished(5000);
        }
    }
}

QStringList TPythonPeer::Lines() const
{
    QFile f(m_record.path() + QStringLiteral("/events.log"));
    // A record file that does not exist yet counts as no events, not as an error.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QList<QJsonObject> TPythonPeer::Events() const
{
    QList<QJsonObject> out;
    for (const QString& line : Lines())
        out.append(QJsonDocument::fromJson(line.toUtf8()).object());
    return out;
}

int ClosedPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes the kernel choose a free port, which getsockname() reads back. The socket never
    // listens and is closed before returning, so a connection to that port finds nobody there.
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("cannot find a free port");
    ::close(s);
    return ntohs(a.sin_port);
}
