#pragma once
// The life of a loopback peer's HTTP server: a cpp-httplib server (HTTPS
// when a certificate and key are given) on 127.0.0.1 and an ephemeral port,
// listening on a thread of its own. The peer adds its handlers to Http()
// and calls Listen(); Stop() (also run by the destructor) wakes every
// handler waiting in Delay() and joins the thread. A server that cannot be
// set up or cannot listen throws std::runtime_error naming the peer.

#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

class TLoopbackServer {
public:
    TLoopbackServer(const std::string& peerName, const QString& certFile, const QString& keyFile,
                    size_t maxPayload);
    ~TLoopbackServer();
    TLoopbackServer(const TLoopbackServer&) = delete;
    TLoopbackServer& operator=(const TLoopbackServer&) = delete;

    httplib::Server& Http() { return *m_server; }
    void Listen();
    void Stop();

    int Port() const { return m_port; }
    bool Https() const { return m_https; }
    QString Url(const QString& path) const;

    // Waits ms milliseconds, or until the server stops.
    void Delay(int ms);

private:
    std::string m_name;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    bool m_https = false;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopping = false;
};
