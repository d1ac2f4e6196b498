/*
 * Sends one built mail through libcurl. Send() checks recipients and server address, builds the
 * whole text in memory, sets up a curl handle with address, TLS mode, login and envelope, and lets
 * libcurl pull the text through ReadMessage. Buffers and lists handed to curl are locals of Send()
 * that live until the transfer has ended. The envelope comes from the message's address fields,
 * not from the built headers, which is how Bcc recipients are reached.
 */
#include "platform/net/SmtpClient.h"

#include <QSysInfo>
#include <QUrl>

#include <cstring>

#include "platform/net/CurlEasy.h"

namespace {

// The read position in a message; it borrows the bytes, which must outlive the transfer.
struct Source {
    const QByteArray* data;
    qsizetype at = 0;
};

// Called by libcurl until it returns 0, the end of the upload. With a 16384-byte buffer, a
// 40000-byte message goes as 16384, 16384 and 7232 bytes, then 0.
size_t ReadMessage(char* buffer, size_t size, size_t count, void* p)
{
    auto* src = static_cast<Source*>(p);
    const size_t n = std::min(size * count, size_t(src->data->size() - src->at));
    std::memcpy(buffer, src->data->constData() + src->at, n);
    src->at += qsizetype(n);
    return n;
}

QByteArray MechanismName(TSaslMechanism m)
{
    switch (m) {
        case TSaslMechanism::Login:
            return "LOGIN";
        case TSaslMechanism::Plain:
            return "PLAIN";
        case TSaslMechanism::CramMD5:
            return "CRAM-MD5";
        case TSaslMechanism::DigestMD5:
            return "DIGEST-MD5";
    }
    return QByteArray();
}

}  // namespace

TSmtpClient::TSmtpClient(const TNetSettings& settings) : m_settings(settings) {}

void TSmtpClient::Send(const TMimeMessage& message, const std::optional<TNetSettings>& settings)
{
    const QString what = QStringLiteral("SMTP %1:%2").arg(Host).arg(Port);
    const QList<QString> recipients = message.Recipients();
    if (recipients.isEmpty())
        throw ENetError(TNetErrorKind::Refused, what + QStringLiteral(": the message has no recipient"));
    for (const QString& r : recipients)
        CheckMailAddress(r);
    // A slash or "@" in the host would change how the address built below is split into its parts.
    if (Host.isEmpty() || Host.contains(QLatin1Char('/')) || Host.contains(QLatin1Char('@')) || Port <= 0 ||
        Port > 65535)
        throw ENetError(TNetErrorKind::Protocol, what + QStringLiteral(": invalid server address"));
    // Build() also checks the sender's address, so it must run before that address is put into the
    // envelope below.
    const QByteArray body = message.Build();

    // Settings given for this call replace the client's entirely; the two are not merged.
    TCurlEasy curl;
    // A mail may carry attachments: it gets the time of a transfer.
    curl.Prepare(TCurlProtocol::Smtp, settings ? *settings : m_settings, TNetCall::Transfer);
    CURL* c = curl.Handle();
    // A bare IPv6 address needs brackets, or its colons would be taken for the port separator:
    // "::1" becomes "[::1]".
    QString host = Host;
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    // The path of an SMTP address is the name this side gives in EHLO.
    QString ehlo = QSysInfo::machineHostName();
    if (ehlo.isEmpty())
        ehlo = QStringLiteral("localhost");
    const QByteArray url = (ImplicitTls ? "smtps://" : "smtp://") + QUrl::toPercentEncoding(host, "[]:") +
                           ':' + QByteArray::number(Port) + '/' + QUrl::toPercentEncoding(ehlo);
    curl.SetUrl(url);
    // With implicit TLS the connection is encrypted from the start, so StartTls has no effect.
    // Otherwise TRY goes on in plain text when the server lacks STARTTLS, while ALL fails.
    if (!ImplicitTls)
        curl_easy_setopt(c, CURLOPT_USE_SSL,
                         StartTls == TSmtpStartTls::Off           ? long(CURLUSESSL_NONE)
                         : StartTls == TSmtpStartTls::WhenOffered ? long(CURLUSESSL_TRY)
                                                                  : long(CURLUSESSL_ALL));

    const QByteArray user = UserName.toUtf8();
    const QByteArray password = Password.toUtf8();
    QByteArray options;
    // Without a user name the password is ignored. The options limit which mechanisms libcurl may
    // choose, for instance "AUTH=PLAIN;AUTH=LOGIN".
    if (!UserName.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
        const QList<TSaslMechanism> allowed =
            Mechanisms.isEmpty() ? QList<TSaslMechanism>{TSaslMechanism::CramMD5, TSaslMechanism::DigestMD5,
                                                         TSaslMechanism::Plain, TSaslMechanism::Login}
                                 : Mechanisms;
        for (TSaslMechanism m : allowed)
            options += (options.isEmpty() ? "AUTH=" : ";AUTH=") + MechanismName(m);
        curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, options.constData());
    }

    const QByteArray from = '<' + message.From.Address.toUtf8() + '>';
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    // curl_slist_append copies each string, so the temporaries may go, but MAIL_RCPT keeps only
    // the list's pointer. The guard therefore frees the list at the end of Send(), also when an
    // exception leaves it.
    curl_slist* rcpt = nullptr;
    for (const QString& r : recipients)
        rcpt = curl_slist_append(rcpt, ('<' + r.toUtf8() + '>').constData());
    struct Free {
        curl_slist* l;
        ~Free() { curl_slist_free_all(l); }
    } freeRcpt{rcpt};
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);

    Source src{&body};
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadMessage);
    curl_easy_setopt(c, CURLOPT_READDATA, &src);
    // The announced size must equal what ReadMessage delivers, so both come from the same body.
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(body.size()));

    curl.Perform(what);
}
