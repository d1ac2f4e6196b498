#pragma once
// Loopback peers for the network tests and benchmarks.
//
// TTlsMaterial makes, once per run, with the openssl tool: a CA with a
// certificate for 127.0.0.1, and a second CA with its own certificate for
// 127.0.0.1. THttpPeer is an HTTP or HTTPS server on 127.0.0.1 (an ephemeral
// port) that records every request and answers from a script of answers
// (status, headers, body, delay before answering). TPythonPeer runs an SMTP
// or FTP peer script with /usr/bin/python3, waits for its port and stops it by
// its process id; the script exits by itself when this program dies. A peer
// that cannot start throws std::runtime_error, which fails the test.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <mutex>

#include "support/LoopbackServer.h"

struct TTlsMaterial {
    QString CAFile;    // the first CA
    QString CertFile;  // 127.0.0.1, issued by the first CA
    QString KeyFile;
    QString OtherCAFile;    // the second CA
    QString OtherCertFile;  // 127.0.0.1, issued by the second CA
    QString OtherKeyFile;

    static const TTlsMaterial& Get();
};

struct TPeerRequest {
    QByteArray Method;
    QByteArray Path;
    QMap<QByteArray, QByteArray> Headers;  // names in lower case
    QByteArray Body;
};

struct TPeerAnswer {
    int Status = 200;
    QByteArray ContentType = "text/xml; charset=utf-8";
    QByteArray Body;
    int DelayMs = 0;
    QList<QPair<QByteArray, QByteArray>> Headers;
};

class THttpPeer {
public:
    // With certFile and keyFile: HTTPS.
    explicit THttpPeer(const QString& certFile = QString(), const QString& keyFile = QString());
    ~THttpPeer();

    int Port() const { return m_http.Port(); }
    QString Url(const QString& path = QStringLiteral("/")) const { return m_http.Url(path); }

    // Answers are used in order; the last one is repeated when the script ends.
    void Answer(const TPeerAnswer& answer);
    void Answer(int status, const QByteArray& body,
                const QByteArray& contentType = "text/xml; charset=utf-8");
    // A script of its own for one path (the request's path without its
    // query), so that one peer answers as several services do; requests to
    // other paths use the script above. Its last answer is repeated too.
    void AnswerPath(const QByteArray& path, const TPeerAnswer& answer);
    void AnswerPath(const QByteArray& path, int status, const QByteArray& body,
                    const QByteArray& contentType = "application/json");
    QList<TPeerRequest> Requests() const;
    void Stop();

private:
    TLoopbackServer m_http;
    mutable std::mutex m_lock;
    std::deque<TPeerAnswer> m_script;
    TPeerAnswer m_last;
    struct PathScript {
        std::deque<TPeerAnswer> Script;
        TPeerAnswer Last;
    };
    QMap<QByteArray, PathScript> m_pathScripts;
    QList<TPeerRequest> m_requests;
};

class TPythonPeer {
public:
    // Runs tests/support/<script> with the arguments and "--record <dir>".
    TPythonPeer(const QString& script, const QStringList& arguments);
    ~TPythonPeer();

    int Port() const { return m_port; }
    QString RecordDir() const { return m_record.path(); }
    // The recorded events (events.log), one JSON object or text line each.
    QList<QJsonObject> Events() const;
    QStringList Lines() const;
    void Stop();

private:
    QTemporaryDir m_record;
    QProcess m_process;
    int m_port = 0;
};

// The folder of the peer scripts: OSTRAK_SOURCE_DIR/tests/support.
QString PeerScriptDir();
// A port on 127.0.0.1 that nothing listens on (bound, then released).
int ClosedPort();
