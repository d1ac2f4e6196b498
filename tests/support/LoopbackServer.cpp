/*
 * Runs an HTTP or HTTPS server on a loopback port from a background thread and ends it without
 * sitting out delayed answers. The constructor only prepares the server, so handlers can be added
 * before Listen() binds the port and starts the thread. Stop() and Delay() meet in one flag and
 * condition variable.
 */
#include "support/LoopbackServer.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

TLoopbackServer::TLoopbackServer(const std::string& peerName, const QString& certFile, const QString& keyFile,
                                 size_t maxPayload)
    : m_name(peerName)
{
    if (!certFile.isEmpty()) {
        m_server = std::make_unique<httplib::SSLServer>(certFile.toLocal8Bit().constData(),
                                                        keyFile.toLocal8Bit().constData());
        m_https = true;
    } else {
        m_server = std::make_unique<httplib::Server>();
    }
    if (!m_server->is_valid())
        throw std::runtime_error("the " + m_name + " could not be set up");
    m_server->set_payload_max_length(maxPayload);
}

TLoopbackServer::~TLoopbackServer()
{
    Stop();
}

void TLoopbackServer::Listen()
{
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("the " + m_name + " could not listen");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() does nothing to a server that is not running yet.
    for (int i = 0; i < 5000 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TLoopbackServer::Stop()
{
    {
        std::lock_guard lock(m_lock);
        // Set under the lock so that a handler about to wait in Delay() cannot miss the wake-up;
        // without it the join below could last the whole delay.
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

QString TLoopbackServer::Url(const QString& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(m_https ? "https" : "http").arg(m_port).arg(path);
}

void TLoopbackServer::Delay(int ms)
{
    if (ms <= 0)
        return;
    std::unique_lock lock(m_lock);
    // The flag is never reset, so a Delay() that begins after Stop() returns at once.
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
}
