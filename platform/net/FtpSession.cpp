/*
 * Keeps an FTP login alive across separate calls by reusing one libcurl handle and the connection
 * cached in it. Connect() makes the handle and logs in; the operations after it call Begin() for
 * fresh options, set the address and their own options, and then perform the transfer. The current
 * folder lives in m_folder and is built into each address, so it does not depend on where the
 * server was left. The server's reply is copied to m_lastReply after success and after a network
 * failure alike. Disconnect() drops the handle and with it the connection.
 */
#include "platform/net/FtpSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include "platform/net/CurlEasy.h"

namespace {

// The name ends up both in an address and, for Delete(), in a raw command line, where a line break
// would start a second command. Two dots are refused anywhere, so "a..b" fails as well.
void CheckName(const QString& name, const QString& what)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1String("..")) || name.contains(QLatin1Char('\r')) ||
        name.contains(QLatin1Char('\n')) || name.contains(QChar(0)))
        throw ENetError(
            TNetErrorKind::Refused,
            what + QStringLiteral(": the file name \"%1\" is not a plain name").arg(name.left(200)));
}

// A result of 0 at the end of the file tells libcurl the upload is complete. The pointer must have
// been stored as a QIODevice*, since a void* can only be cast back to the type it came from; the
// callers cast for that reason.
size_t ReadFile(char* buffer, size_t size, size_t count, void* file)
{
    const qint64 n = static_cast<QIODevice*>(file)->read(buffer, qint64(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

// A count smaller than what was offered makes libcurl stop, so a full disk ends the download with
// an error.
size_t WriteFile(char* data, size_t size, size_t count, void* file)
{
    const qint64 n = static_cast<QIODevice*>(file)->write(data, qint64(size * count));
    return n < 0 ? 0 : size_t(n);
}

}  // namespace

TFtpSession::TFtpSession(const TNetSettings& settings) : m_settings(settings) {}

TFtpSession::~TFtpSession()
{
    Disconnect();
}

// This copy outlives the handle, so the reply to a failed login can still be read after Connect()
// has dropped m_curl.
QString TFtpSession::LastReply() const
{
    return m_lastReply;
}

// Folder "/pub/a b" with name "x.txt" gives the path "%2Fpub/a%20b/x.txt". Without a name the
// address ends in a slash, which libcurl takes as a folder.
QByteArray TFtpSession::Url(const QString& folder, const QString& name) const
{
    QString host = Host;
    // An IPv6 address needs brackets, or its colons would be confused with the one before the
    // port.
    if (host.contains(QLatin1Char(':')) && !host.startsWith(QLatin1Char('[')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    QByteArray url = "ftp://" + QUrl::toPercentEncoding(host, "[]:") + ':' + QByteArray::number(Port) + '/';
    // A leading "%2F" makes libcurl change to the folder from the root.
    if (folder.startsWith(QLatin1Char('/')))
        url += "%2F";
    // Doubled and trailing slashes vanish here: "a//b/" yields just "a" and "b".
    for (const QString& element : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        url += UrlPathElement(element) + '/';
    url += UrlPathElement(name);
    return url;
}

// Must run before an operation sets its address or options, because Prepare() resets them. The
// login is set again each time for the same reason, and libcurl reuses the cached connection only
// when the login matches.
void TFtpSession::Begin(const QString& what, TNetCall call)
{
    if (!m_connected || !m_curl)
        throw ENetError(TNetErrorKind::Protocol, what + QStringLiteral(": not connected"));
    m_curl->Prepare(TCurlProtocol::Ftp, CallSettings(), call);
    CURL* c = m_curl->Handle();
    curl_easy_setopt(c, CURLOPT_USERNAME, m_user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, m_password.constData());
    // Sends the whole path in one change-folder command instead of one for each element.
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    // A missing remote folder is an error and is not created.
    curl_easy_setopt(c, CURLOPT_FTP_CREATE_MISSING_DIRS, 0L);
    // With Required, a server that offers no TLS fails the call with an error of kind TLS;
    // WhenOffered carries on without it.
    curl_easy_setopt(c, CURLOPT_USE_SSL,
                     Tls == TFtpTls::Off           ? long(CURLUSESSL_NONE)
                     : Tls == TFtpTls::WhenOffered ? long(CURLUSESSL_TRY)
                                                   : long(CURLUSESSL_ALL));
}

void TFtpSession::Connect()
{
    const QString what = QStringLiteral("FTP %1:%2").arg(Host).arg(Port);
    // A slash or "@" would move the point where the host begins or ends in the address.
    if (Host.isEmpty() || Host.contains(QLatin1Char('/')) || Host.contains(QLatin1Char('@')) || Port <= 0 ||
        Port > 65535)
        throw ENetError(TNetErrorKind::Protocol, what + QStringLiteral(": invalid server address"));
    Disconnect();
    m_curl = std::make_unique<TCurlEasy>();
    // The login is fixed here: a later change to UserName or Password waits for the next
    // Connect(), while Host, Port and Tls are read again by every operation.
    m_user = UserName.toUtf8();
    m_password = Password.toUtf8();
    // Begin() refuses to work while this is false, so it is set ahead of the login and taken back
    // if that fails.
    m_connected = true;
    m_folder.clear();
    try {
        Begin(what);
        m_curl->SetUrl(Url(QString(), QString()));
        // With no body requested, libcurl connects and logs in but fetches no listing.
        curl_easy_setopt(m_curl->Handle(), CURLOPT_NOBODY, 1L);
        m_curl->Perform(what);
        m_lastReply = m_curl->LastReply();
    } catch (const ENetError& e) {
        m_lastReply = e.ServerReply();
        m_connected = false;
        m_curl.reset();
        throw;
    }
}

void TFtpSession::ChangeDir(const QString& folder)
{
    const QString what = QStringLiteral("FTP change folder \"%1\"").arg(folder.left(200));
    if (folder.contains(QLatin1Char('\r')) || folder.contains(QLatin1Char('\n')) || folder.contains(QChar(0)))
        throw ENetError(TNetErrorKind::Refused,
                        what + QStringLiteral(": the folder name holds a line break"));
    QString target = folder;
    target.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // With "/pub" as the current folder, "in" becomes "/pub/in". Before any change of folder a
    // relative name stays relative to the login folder.
    if (!target.startsWith(QLatin1Char('/')) && !m_folder.isEmpty())
        target = m_folder + QLatin1Char('/') + target;
    Begin(what);
    m_curl->SetUrl(Url(target, QString()));
    curl_easy_setopt(m_curl->Handle(), CURLOPT_NOBODY, 1L);
    try {
        m_curl->Perform(what);
    } catch (const ENetError& e) {
        m_lastReply = e.ServerReply();
        throw;
    }
    m_lastReply = m_curl->LastReply();
    // Set only after the server accepted the folder, so a failed change leaves the current one in
    // place.
    m_folder = target;
}

void TFtpSession::Put(const QString& localPath, const QString& remoteName)
{
    const QString what = QStringLiteral("FTP put \"%1\"").arg(remoteName.left(200));
    CheckName(remoteName, what);
    QFile file(localPath);
    // Opened before Begin(), so an unreadable local file raises its error without touching the
    // server.
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(localPath, file.errorString()));
    Begin(what, TNetCall::Transfer);
    CURL* c = m_curl->Handle();
    m_curl->SetUrl(Url(m_folder, remoteName));
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_APPEND, 0L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadFile);
    curl_easy_setopt(c, CURLOPT_READDATA, static_cast<QIODevice*>(&file));
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
    try {
        m_curl->Perform(what);
    } catch (const ENetError& e) {
        m_lastReply = e.ServerReply();
        throw;
    }
    m_lastReply = m_curl->LastReply();
}

void TFtpSession::Get(const QString& remoteName, const QString& localPath, bool overwrite, bool resume)
{
    const QString what = QStringLiteral("FTP get \"%1\"").arg(remoteName.left(200));
    CheckName(remoteName, what);
    const QFileInfo local(localPath);
    const bool exists = local.exists();
    // Overwrite wins when both flags are set, since the resume branch below needs it to be off.
    if (exists && !overwrite && !resume)
        throw EInOutError(QStringLiteral("The file \"%1\" already exists").arg(localPath));

    Begin(what, TNetCall::Transfer);
    CURL* c = m_curl->Handle();
    m_curl->SetUrl(Url(m_folder, remoteName));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteFile);

    // Both branches below run the transfer through this, so the reply is kept either way.
    auto perform = [&] {
        try {
            m_curl->Perform(what);
        } catch (const ENetError& e) {
            m_lastReply = e.ServerReply();
            throw;
        }
        m_lastReply = m_curl->LastReply();
    };

    if (exists && !overwrite) {
        // Resume: the local copy is kept and completed from its end.
        QFile file(localPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            throw EInOutError(
                QStringLiteral("Cannot open file \"%1\". %2").arg(localPath, file.errorString()));
        curl_easy_setopt(c, CURLOPT_WRITEDATA, static_cast<QIODevice*>(&file));
        // With 1000 bytes present, the server is asked to start at offset 1000 and the data is
        // appended. If the transfer breaks, the new bytes stay and a later resume goes on from
        // there.
        curl_easy_setopt(c, CURLOPT_RESUME_FROM_LARGE, curl_off_t(file.size()));
        perform();
        // QFile buffers its writes, so a write error may show up only here.
        if (!file.flush())
            throw EInOutError(
                QStringLiteral("Cannot write file \"%1\". %2").arg(localPath, file.errorString()));
        return;
    }

    // A whole new copy replaces the local file only once it is complete.
    QSaveFile file(localPath);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(localPath, file.errorString()));
    curl_easy_setopt(c, CURLOPT_WRITEDATA, static_cast<QIODevice*>(&file));
    try {
        perform();
    } catch (...) {
        // The unfinished copy is thrown away and an existing local file stays as it was.
        file.cancelWriting();
        throw;
    }
    if (!file.commit())
        throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(localPath, file.errorString()));
}

void TFtpSession::Delete(const QString& remoteName)
{
    const QString what = QStringLiteral("FTP delete \"%1\"").arg(remoteName.left(200));
    CheckName(remoteName, what);
    Begin(what);
    CURL* c = m_curl->Handle();
    m_curl->SetUrl(Url(m_folder, QString()));
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    // libcurl does not copy the list, so it must live until Perform() is over; the guard below
    // frees it on the error path too. A refused DELE comes back as a quote error, which has kind
    // Refused.
    curl_slist* commands = curl_slist_append(nullptr, ("DELE " + remoteName.toUtf8()).constData());
    struct Free {
        curl_slist* l;
        ~Free() { curl_slist_free_all(l); }
    } freeCommands{commands};
    // After the change to the folder, not before it.
    curl_easy_setopt(c, CURLOPT_POSTQUOTE, commands);
    try {
        m_curl->Perform(what);
    } catch (const ENetError& e) {
        m_lastReply = e.ServerReply();
        throw;
    }
    m_lastReply = m_curl->LastReply();
}

void TFtpSession::Disconnect()
{
    // Cleaning the handle up sends QUIT on the cached connection.
    m_curl.reset();
    // Can be called without a session, as Connect() does first. The last reply is left readable.
    m_connected = false;
    m_folder.clear();
}
