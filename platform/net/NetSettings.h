#pragma once
// What every network client of the layer shares: the settings of a call
// (time-outs, certificate authorities, TLS versions) and the one exception
// class they raise.
//
// TNetSettings is a plain value. A client copies the process-wide defaults
// when it is made and may be given other settings; a single call may carry
// its own (every client has a per-call form). No call runs for ever: a
// plain call (an HTTP request, a SOAP call) ends after TotalTimeoutMs, one
// that moves a file (FTP put and get, a mail, a SOAP call that sends or
// fetches a file or goes as MTOM) after TransferTimeoutMs, both with an
// ENetError of kind TimeOut; 0 lifts the limit for a caller that asks so.
// No answer is taken past MaxAnswerBytes: the call ends with an ENetError of
// kind TooLarge and nothing of the answer is handed on. TLS peers are always verified:
// with CAFile empty the system store decides, otherwise only the authorities
// in that file do. The process-wide CA file starts from OSTRAK_CA_FILE when
// that variable is set.
//
// ENetError carries a kind, so that callers can tell a closed port from a
// refused login or a missing folder, the library's own text, the HTTP status
// when there was one and the server's last reply line (FTP, SMTP). Passwords,
// Authorization values and SOAP header values never reach its message.

#include <QString>

#include "platform/core/Exceptions.h"

enum class TTlsVersion { Default, Tls10, Tls11, Tls12, Tls13 };

struct TNetSettings {
    int ConnectTimeoutMs = 30000;
    // A transfer slower than LowSpeedBytesPerSec for LowSpeedTimeSec seconds
    // is abandoned as a time-out.
    int LowSpeedBytesPerSec = 1024;
    int LowSpeedTimeSec = 60;
    // The whole of a plain call, connecting and reading included; 0: none.
    int TotalTimeoutMs = 2 * 60 * 1000;
    // The whole of a call that moves a file; 0: none.
    int TransferTimeoutMs = 10 * 60 * 1000;
    // The largest answer body a call takes in memory.
    qint64 MaxAnswerBytes = qint64(256) << 20;
    QString CAFile;          // empty: the system's certificate store
    TTlsVersion TlsMin = TTlsVersion::Default;
    TTlsVersion TlsMax = TTlsVersion::Default;
};

// Whether a call moves a file, which decides its total time-out.
enum class TNetCall { Plain, Transfer };

// The total time-out in milliseconds that settings give a call of that kind.
int NetCallTimeoutMs(const TNetSettings& settings, TNetCall call);

TNetSettings DefaultNetSettings();
void SetDefaultNetSettings(const TNetSettings& settings);

enum class TNetErrorKind {
    Connect,   // no connection: closed port, unknown host, dropped link
    TLS,       // handshake, certificate or a required TLS the peer lacks
    Login,     // the server refused the credentials or every mechanism
    Refused,   // the server refused a command (missing folder or file, recipient)
    TimeOut,   // connect, low-speed or total time-out
    Protocol,  // an unusable answer, a refused address or scheme, an HTTP error
    Fault,     // a SOAP Fault: the message is its faultstring
    TooLarge   // the answer passed MaxAnswerBytes
};

QString NetErrorKindName(TNetErrorKind kind);

class ENetError : public Exception {
public:
    ENetError(TNetErrorKind kind, const QString& message, const QString& libraryText = QString(),
              int httpStatus = 0, const QString& serverReply = QString(),
              const QString& faultCode = QString());

    TNetErrorKind Kind() const { return m_kind; }
    QString LibraryText() const { return m_libraryText; }
    int HttpStatus() const { return m_httpStatus; }
    // The last line the FTP or SMTP server sent, such as "550 No such file".
    QString ServerReply() const { return m_serverReply; }
    QString FaultCode() const { return m_faultCode; }

    QString ClassName() const override { return QStringLiteral("ENetError"); }
    bool InheritsFrom(const QString& className) const override;
    std::unique_ptr<Exception> Clone() const override { return std::make_unique<ENetError>(*this); }
    [[noreturn]] void Raise() const override { throw ENetError(*this); }

private:
    TNetErrorKind m_kind;
    QString m_libraryText;
    int m_httpStatus;
    QString m_serverReply;
    QString m_faultCode;
};
