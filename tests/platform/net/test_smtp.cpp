// SMTP against an aiosmtpd peer on loopback: STARTTLS before login, the
// allowed login mechanisms, refusals before anything is sent, and the mail
// as it arrives (encoded headers, CR LF lines, a leading dot, attachments).
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>

#include <functional>

#include "platform/net/SmtpClient.h"
#include "support/NetPeers.h"

namespace {

const QString kUser = QStringLiteral("ana@empresa.co");
const QString kPassword = QStringLiteral("cl4ve-secreta");

TNetSettings Quick()
{
    TNetSettings s;
    s.ConnectTimeoutMs = 3000;
    s.TotalTimeoutMs = 15000;
    s.CAFile = TTlsMaterial::Get().CAFile;
    return s;
}

QStringList PeerArgs(bool tls, bool otherCA = false,
                     const QString& mechanisms = QStringLiteral("LOGIN,PLAIN,CRAM-MD5"))
{
    QStringList a{"--user", kUser, "--password", kPassword, "--mechanisms", mechanisms};
    if (tls) {
        const TTlsMaterial& m = TTlsMaterial::Get();
        a << "--cert" << (otherCA ? m.OtherCertFile : m.CertFile) << "--key"
          << (otherCA ? m.OtherKeyFile : m.KeyFile);
    } else {
        a << "--auth-without-tls";
    }
    return a;
}

TSmtpClient Client(const TPythonPeer& peer, TSmtpStartTls tls)
{
    TSmtpClient c(Quick());
    c.Host = QStringLiteral("127.0.0.1");
    c.Port = peer.Port();
    c.StartTls = tls;
    c.UserName = kUser;
    c.Password = kPassword;
    return c;
}

TMimeMessage Simple()
{
    TMimeMessage m;
    m.From = {QStringLiteral("Ana"), kUser};
    m.To = {{QString(), QStringLiteral("luis@empresa.co")}};
    m.Subject = QStringLiteral("Alerta");
    m.Body = QStringLiteral("Hola");
    return m;
}

QStringList EventNames(const TPythonPeer& peer)
{
    QStringList names;
    for (const QJsonObject& e : peer.Events())
        names << e.value("event").toString();
    return names;
}

ENetError SendFails(const std::function<void()>& send)
{
    try {
        send();
    } catch (const ENetError& e) {
        return e;
    }
    ADD_FAILURE() << "the mail was sent";
    return ENetError(TNetErrorKind::Protocol, QString());
}

// A received message: unfolded headers and the body.
struct Part {
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return QByteArray();
    }
};

Part ParsePart(const QByteArray& raw)
{
    Part p;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    const QByteArray head = raw.left(end);
    p.body = raw.mid(end + 4);
    for (const QByteArray& line : head.split('\n')) {
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        if ((l.startsWith(' ') || l.startsWith('\t')) && !p.headers.isEmpty())
            p.headers.last().second += l;  // unfolded
        else if (l.contains(':'))
            p.headers.append({l.left(l.indexOf(':')), l.mid(l.indexOf(':') + 1).trimmed()});
    }
    return p;
}

QList<Part> SplitParts(const Part& message)
{
    const QByteArray type = message.header("Content-Type");
    const QByteArray boundary = QRegularExpression(QStringLiteral("boundary=\"([^\"]+)\""))
                                    .match(QString::fromLatin1(type))
                                    .captured(1)
                                    .toLatin1();
    QList<Part> parts;
    const QByteArray delimiter = "\r\n--" + boundary;
    const QByteArray all = "\r\n" + message.body;
    qsizetype at = all.indexOf(delimiter);
    while (at >= 0) {
        at += delimiter.size();
        if (all.mid(at, 2) == "--")
            break;
        const qsizetype next = all.indexOf(delimiter, at);
        parts.append(ParsePart(all.mid(at + 2, next - at - 2)));
        at = next;
    }
    return parts;
}

QString DecodeWords(const QByteArray& value)
{
    QString out;
    const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([^?]*)\\?="));
    QByteArray bytes;
    auto it = word.globalMatch(QString::fromLatin1(value));
    while (it.hasNext())
        bytes += QByteArray::fromBase64(it.next().captured(1).toLatin1());
    return QString::fromUtf8(bytes);
}

TEST(SmtpClient, StartTlsComesBeforeLoginAndTheMailArrivesWhole)
{
    TPythonPeer peer(QStringLiteral("smtp_peer.py"), PeerArgs(true));
    QTemporaryDir dir;
    const QByteArray pdf = [] {
        QByteArray b;
        for (int i = 0; i < 2560; ++i)
            b += char(i % 256);
        return b;
    }();
    const QByteArray text = "uno\r\ndos\n";
    {
        QFile f(dir.filePath("informe.pdf"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pdf);
        QFile g(dir.filePath(QStringLiteral("datos año.txt")));
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(text);
    }

    TMimeMessage m;
    m.From = {QStringLiteral("José Pérez\r\nBcc: x@y.co"), kUser};
    m.To = {{QStringLiteral("Luis"), QStringLiteral("luis@empresa.co")}};
    m.Cc = {{QString(), QStringLiteral("copia@empresa.co")}};
    m.Bcc = {{QString(), QStringLiteral("oculta@empresa.co")}};
    m.Subject = QStringLiteral("Nota: revisión\r\nBcc: intruso@otro.co");
    m.Body = QStringLiteral("Línea 1\nLínea 2\r\n.punto al inicio\r..dos puntos\núltima");
    m.AttachFile(dir.filePath("informe.pdf"));
    m.AttachFile(dir.filePath(QStringLiteral("datos año.txt")));

    TSmtpClient c = Client(peer, TSmtpStartTls::WhenOffered);
    c.Mechanisms = {TSaslMechanism::Login};
    c.Send(m);

    const QStringList events = EventNames(peer);
    EXPECT_EQ(events, (QStringList{"ehlo", "starttls", "ehlo", "auth-command", "auth", "mail", "rcpt", "rcpt",
                                   "rcpt", "data"}));
    for (const QJsonObject& e : peer.Events()) {
        if (e.value("event") == QLatin1String("auth")) {
            EXPECT_EQ(e.value("mechanism").toString(), QStringLiteral("LOGIN"));
            EXPECT_EQ(e.value("user").toString(), kUser);
            EXPECT_TRUE(e.value("tls").toBool());
            EXPECT_TRUE(e.value("ok").toBool());
        }
        if (e.value("event") == QLatin1String("ehlo")) {
            EXPECT_EQ(e.value("name").toString(), QSysInfo::machineHostName());
        }
        if (e.value("event") == QLatin1String("data")) {
            EXPECT_EQ(e.value("rcpt").toArray().size(), 3);
            EXPECT_TRUE(e.value("tls").toBool());
        }
    }

    QFile f(peer.RecordDir() + "/msg-1.eml");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    EXPECT_FALSE(QByteArray(raw).replace("\r\n", "").contains('\n'));
    EXPECT_FALSE(QByteArray(raw).replace("\r\n", "").contains('\r'));

    const Part message = ParsePart(raw);
    QStringList names;
    for (const auto& h : message.headers)
        names << QString::fromLatin1(h.first).toLower();
    EXPECT_FALSE(names.contains("bcc"));
    for (const char* required : {"date", "message-id", "from", "to", "cc", "subject", "mime-version"})
        EXPECT_TRUE(names.contains(QLatin1String(required))) << required;
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^[A-Z][a-z]{2}, \\d{1,2} [A-Z][a-z]{2} \\d{4} \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}$"))
            .match(QString::fromLatin1(message.header("Date")))
            .hasMatch())
        << message.header("Date").constData();
    EXPECT_TRUE(message.header("Message-ID").startsWith('<') &&
                message.header("Message-ID").endsWith("@empresa.co>"));
    EXPECT_EQ(DecodeWords(message.header("Subject")), QStringLiteral("Nota: revisiónBcc: intruso@otro.co"));
    EXPECT_EQ(DecodeWords(message.header("From")), QStringLiteral("José PérezBcc: x@y.co"));
    EXPECT_TRUE(message.header("From").endsWith("<ana@empresa.co>"));

    const QList<Part> parts = SplitParts(message);
    ASSERT_EQ(parts.size(), 3);
    EXPECT_TRUE(parts[0].header("Content-Type").startsWith("text/plain; charset=utf-8"));
    EXPECT_EQ(
        parts[0].body,
        QStringLiteral("Línea 1\r\nLínea 2\r\n.punto al inicio\r\n..dos puntos\r\núltima\r\n").toUtf8());
    EXPECT_TRUE(parts[1].header("Content-Disposition").contains("filename=\"informe.pdf\""));
    EXPECT_EQ(parts[1].header("Content-Type"), "application/pdf");
    EXPECT_EQ(QByteArray::fromBase64(parts[1].body), pdf);
    EXPECT_TRUE(parts[2].header("Content-Disposition").contains("filename*=UTF-8''datos%20a%C3%B1o.txt"))
        << parts[2].header("Content-Disposition").constData();
    EXPECT_EQ(QByteArray::fromBase64(parts[2].body), text);
}

struct MechanismCase {
    QList<TSaslMechanism> allowed;
    QString offered;
    QString used;  // empty: the login must fail
};

TEST(SmtpClient, LoginUsesOnlyTheAllowedMechanisms)
{
    const QList<MechanismCase> cases = {
        {{TSaslMechanism::Plain}, "LOGIN,PLAIN,CRAM-MD5", "PLAIN"},
        {{TSaslMechanism::Login}, "LOGIN,PLAIN,CRAM-MD5", "LOGIN"},
        {{TSaslMechanism::CramMD5}, "LOGIN,PLAIN,CRAM-MD5", "CRAM-MD5"},
        {{TSaslMechanism::Login, TSaslMechanism::Plain}, "PLAIN", "PLAIN"},
        {{TSaslMechanism::CramMD5, TSaslMechanism::DigestMD5}, "LOGIN,PLAIN", ""},
    };
    for (const MechanismCase& c : cases) {
        TPythonPeer peer(QStringLiteral("smtp_peer.py"), PeerArgs(false, false, c.offered));
        TSmtpClient client = Client(peer, TSmtpStartTls::Off);
        client.Mechanisms = c.allowed;
        if (c.used.isEmpty()) {
            EXPECT_EQ(SendFails([&] { client.Send(Simple()); }).Kind(), TNetErrorKind::Login)
                << c.offered.toStdString();
            EXPECT_FALSE(EventNames(peer).contains("auth-command"));
            EXPECT_FALSE(EventNames(peer).contains("data"));
            continue;
        }
        client.Send(Simple());
        QStringList used;
        for (const QJsonObject& e : peer.Events())
            if (e.value("event") == QLatin1String("auth-command"))
                used << e.value("mechanism").toString();
        EXPECT_EQ(used, QStringList{c.used}) << c.offered.toStdString();
        EXPECT_TRUE(EventNames(peer).contains("data"));
    }
}

TEST(SmtpClient, StartTlsModes)
{
    // Off: no STARTTLS although offered; the login goes in clear.
    {
        TPythonPeer peer(QStringLiteral("smtp_peer.py"), PeerArgs(true) << "--auth-without-tls");
        Client(peer, TSmtpStartTls::Off).Send(Simple());
        EXPECT_FALSE(EventNames(peer).contains("starttls"));
        EXPECT_TRUE(EventNames(peer).contains("data"));
    }
    // Required against a server without STARTTLS: nothing of the login is sent.
    {
        TPythonPeer peer(QStringLiteral("smtp_peer.py"), PeerArgs(false));
        TSmtpClient c = Client(peer, TSmtpStartTls::Required);
        const ENetError e = SendFails([&] { c.Send(Simple()); });
        EXPECT_EQ(e.Kind(), TNetErrorKind::TLS) << e.Message().toStdString();
        EXPECT_EQ(EventNames(peer), QStringList{"ehlo"});
    }
    // When offered, against a server without it: sent in clear.
    {
        TPythonPeer peer(QStringLiteral("smtp_peer.py"), PeerArgs(false));
        Client(peer, TSmtpStartTls::WhenOffered).Send(Simple());
        EXPECT_TRUE(EventNames(peer).contains("data"));
    }
    // A certificate of the second CA is refused before the login.
    {
        TPythonPeer peer(QStringLiteral("smtp_peer.py"), PeerArgs(true, true));
        TSmtpClient c = Client(peer, TSmtpStartTls::Required);
        const ENetError e = SendFails([&] { c.Send(Simple()); });
        EXPECT_EQ(e.Kind(), TNetErrorKind::TLS) << e.Message().toStdString();
        EXPECT_FALSE(EventNames(peer).contains("auth-command"));
    }
}

TEST(SmtpClient, RefusalsAreToldApart)
{
    TPythonPeer peer(QStringLiteral("smtp_peer.py"), PeerArgs(false) << "--refuse-rcpt"
                                                                     << "nadie@empresa.co");

    TSmtpClient wrong = Client(peer, TSmtpStartTls::Off);
    wrong.Password = QStringLiteral("otra-clave");
    const ENetError login = SendFails([&] { wrong.Send(Simple()); });
    EXPECT_EQ(login.Kind(), TNetErrorKind::Login) << login.Message().toStdString();
    EXPECT_FALSE(login.Message().contains("otra-clave"));

    TMimeMessage toNobody = Simple();
    toNobody.To = {{QString(), QStringLiteral("nadie@empresa.co")}};
    const ENetError rcpt = SendFails([&] { Client(peer, TSmtpStartTls::Off).Send(toNobody); });
    EXPECT_EQ(rcpt.Kind(), TNetErrorKind::Refused) << rcpt.Message().toStdString();
    EXPECT_TRUE(rcpt.ServerReply().startsWith("550")) << rcpt.ServerReply().toStdString();

    TSmtpClient closed = Client(peer, TSmtpStartTls::Off);
    closed.Port = ClosedPort();
    EXPECT_EQ(SendFails([&] { closed.Send(Simple()); }).Kind(), TNetErrorKind::Connect);
    EXPECT_FALSE(EventNames(peer).contains("data"));
}

TEST(SmtpClient, BadEnvelopesAreRefusedBeforeConnecting)
{
    TPythonPeer peer(QStringLiteral("smtp_peer.py"), PeerArgs(false));
    TMimeMessage none = Simple();
    none.To.clear();
    TMimeMessage injected = Simple();
    injected.To = {{QString(), QStringLiteral("luis@empresa.co>\r\nRCPT TO:<otro@empresa.co")}};
    TMimeMessage badFrom = Simple();
    badFrom.From.Address = QStringLiteral("sin-arroba");
    for (const TMimeMessage& m : {none, injected, badFrom}) {
        const ENetError e = SendFails([&] { Client(peer, TSmtpStartTls::Off).Send(m); });
        EXPECT_EQ(e.Kind(), TNetErrorKind::Refused) << e.Message().toStdString();
    }
    EXPECT_TRUE(peer.Events().isEmpty());
}

}  // namespace
