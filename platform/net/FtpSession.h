#pragma once
// An FTP session: log in once, then change folder, put, get and delete
// files on the same connection until Disconnect().
//
// Transfers are passive over IPv4. Put() stores the whole file under the
// name, replacing a file of that name (never appending). Get() fetches into
// a local file: with overwrite an existing local file is replaced (only once
// the whole file has arrived); otherwise with resume an existing local file
// is completed from its size; otherwise an existing local file raises
// EInOutError. A new local file appears only when complete.
//
// Remote names are plain file names: a name that is empty or holds "/", "\",
// "..", or a line break is refused (ENetError of kind Refused) before
// anything is sent. Every failure raises ENetError carrying the server's last
// reply line (such as "550 No such file or directory."), which callers may
// match. Passwords never appear in messages.

#include <QString>

#include <memory>
#include <optional>

#include "platform/net/NetSettings.h"

class TCurlEasy;

enum class TFtpTls { Off, WhenOffered, Required };

class TFtpSession {
public:
    explicit TFtpSession(const TNetSettings& settings = DefaultNetSettings());
    ~TFtpSession();
    TFtpSession(const TFtpSession&) = delete;
    TFtpSession& operator=(const TFtpSession&) = delete;

    QString Host;
    int Port = 21;
    QString UserName;
    QString Password;
    TFtpTls Tls = TFtpTls::Off;

    const TNetSettings& Settings() const { return m_settings; }
    void SetSettings(const TNetSettings& settings) { m_settings = settings; }
    // Settings for the next calls only, until cleared with std::nullopt.
    void SetCallSettings(const std::optional<TNetSettings>& settings) { m_callSettings = settings; }

    void Connect();
    bool Connected() const { return m_connected; }
    // Relative to the current folder, or absolute when it starts with "/".
    void ChangeDir(const QString& folder);
    QString CurrentDir() const { return m_folder; }
    void Put(const QString& localPath, const QString& remoteName);
    void Get(const QString& remoteName, const QString& localPath, bool overwrite, bool resume);
    void Delete(const QString& remoteName);
    void Disconnect();

    QString LastReply() const;

private:
    QByteArray Url(const QString& folder, const QString& name) const;
    void Begin(const QString& what, TNetCall call = TNetCall::Plain);
    const TNetSettings& CallSettings() const { return m_callSettings ? *m_callSettings : m_settings; }

    TNetSettings m_settings;
    std::optional<TNetSettings> m_callSettings;
    std::unique_ptr<TCurlEasy> m_curl;
    bool m_connected = false;
    QString m_folder;
    QString m_lastReply;
    QByteArray m_user;
    QByteArray m_password;
};
