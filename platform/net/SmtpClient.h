#pragma once
// Sending mail over SMTP.
//
// Send() connects, says EHLO, starts TLS as StartTls says, logs in when a
// user name is set (with one of the allowed SASL mechanisms that the server
// announces), sends the message to every recipient of its envelope and
// quits. With StartTls Required and a server that does not offer STARTTLS
// the call fails (kind TLS) before any password is sent. A message without
// recipients is refused (kind Refused) before any connection is opened.
// Every failure raises ENetError carrying the server's last reply line.

#include <QList>
#include <QString>

#include <optional>

#include "platform/net/MimeMessage.h"
#include "platform/net/NetSettings.h"

enum class TSmtpStartTls { Off, WhenOffered, Required };

enum class TSaslMechanism { Login, Plain, CramMD5, DigestMD5 };

class TSmtpClient {
public:
    explicit TSmtpClient(const TNetSettings& settings = DefaultNetSettings());

    QString Host;
    int Port = 25;
    // TLS from the first byte (SMTPS, usually port 465) instead of STARTTLS.
    bool ImplicitTls = false;
    TSmtpStartTls StartTls = TSmtpStartTls::WhenOffered;
    QString UserName;  // empty: no login
    QString Password;
    QList<TSaslMechanism> Mechanisms;  // empty: any of the four

    const TNetSettings& Settings() const { return m_settings; }
    void SetSettings(const TNetSettings& settings) { m_settings = settings; }

    void Send(const TMimeMessage& message, const std::optional<TNetSettings>& settings = std::nullopt);

private:
    TNetSettings m_settings;
};
