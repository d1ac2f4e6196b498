#pragma once
// Counts the exchanges a TADConnection has with PostgreSQL: libpq's protocol
// trace of the component's session, read back for the Sync messages the
// client sent (each one closes a group of commands that goes to the server
// and waits for its answers: one round trip). libpq's trace functions are
// taken from the library the platform already loaded.
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <postgresql/libpq-fe.h>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <stdexcept>

#include "platform/db/ADConnection.h"

namespace ostrak::test {

class PgExchangeCounter {
public:
    // Starts tracing the connection's session (it must be open).
    explicit PgExchangeCounter(TADConnection& connection)
    {
        void* lib = dlopen("libpq.so.5", RTLD_NOW | RTLD_NOLOAD);
        if (!lib)
            throw std::runtime_error("libpq is not loaded");
        m_trace = reinterpret_cast<decltype(&PQtrace)>(dlsym(lib, "PQtrace"));
        m_untrace = reinterpret_cast<decltype(&PQuntrace)>(dlsym(lib, "PQuntrace"));
        m_flags = reinterpret_cast<decltype(&PQsetTraceFlags)>(dlsym(lib, "PQsetTraceFlags"));
        if (!m_trace || !m_untrace || !m_flags)
            throw std::runtime_error("libpq has no protocol trace");
        const QVariant h = connection.Database().driver()->handle();
        m_conn = *static_cast<PGconn* const*>(h.constData());
        m_file = std::tmpfile();
        m_trace(m_conn, m_file);
        m_flags(m_conn, PQTRACE_SUPPRESS_TIMESTAMPS);
    }
    ~PgExchangeCounter()
    {
        Stop();
        if (m_file)
            std::fclose(m_file);
    }
    PgExchangeCounter(const PgExchangeCounter&) = delete;
    PgExchangeCounter& operator=(const PgExchangeCounter&) = delete;

    // Ends the trace; the round trips the client started since it began.
    int Stop()
    {
        if (m_tracing) {
            m_untrace(m_conn);
            m_tracing = false;
            std::fflush(m_file);
            std::rewind(m_file);
            char line[8192];
            bool start = true;
            while (std::fgets(line, sizeof line, m_file)) {
                if (start && std::strncmp(line, "F\t", 2) == 0 && std::strstr(line, "\tSync"))
                    ++m_syncs;
                start = std::strchr(line, '\n') != nullptr;
            }
        }
        return m_syncs;
    }

private:
    decltype(&PQtrace) m_trace = nullptr;
    decltype(&PQuntrace) m_untrace = nullptr;
    decltype(&PQsetTraceFlags) m_flags = nullptr;
    PGconn* m_conn = nullptr;
    std::FILE* m_file = nullptr;
    bool m_tracing = true;
    int m_syncs = 0;
};

}  // namespace ostrak::test
