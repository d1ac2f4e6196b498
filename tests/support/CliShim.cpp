// The C shim over TADConnection (CliShim.h).
#include "support/CliShim.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "platform/core/Exceptions.h"
#include "platform/db/ADConnection.h"

namespace {

// Owns the open connections, keyed by the handle given to the caller; erasing an entry destroys
// its connection.
std::map<void*, std::unique_ptr<TADConnection>>& CliShimConnections()
{
    static std::map<void*, std::unique_ptr<TADConnection>> connections;
    return connections;
}

// Allocates with malloc because OstrakCliShimFreeString releases with free. The extra byte copies
// the terminating zero QByteArray keeps, and a failed allocation gives null.
char* CliShimCopy(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    char* out = static_cast<char*>(std::malloc(size_t(bytes.size()) + 1));
    if (out)
        std::memcpy(out, bytes.constData(), size_t(bytes.size()) + 1);
    return out;
}

// QCoreApplication keeps references to argc and argv, so they need static storage rather than
// locals of the open call.
int g_cliShimArgc = 1;
char g_cliShimName[] = "ostrak-clishim";
char* g_cliShimArgv[] = {g_cliShimName, nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) void* OstrakCliShimOpen(const char* connection, char** error)
{
    if (error)
        *error = nullptr;
    // Failures become a null result plus a text, since no exception may cross into a C caller.
    try {
        std::unique_ptr<QCoreApplication> app;
        if (!QCoreApplication::instance())
            app = std::make_unique<QCoreApplication>(g_cliShimArgc, g_cliShimArgv);
        auto con = std::make_unique<TADConnection>();
        const QStringList pairs = QString::fromUtf8(connection ? connection : "").split(QLatin1Char(';'),
                                                                                         Qt::SkipEmptyParts);
        for (const QString& pair : pairs) {
            // Rejects both "Server" (-1) and "=x" (0). Only the first equals sign splits, so a
            // value may contain others, and only the name is trimmed.
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            if (eq <= 0)
                throw Exception(QStringLiteral("Parámetro de conexión sin nombre o sin \"=\": %1").arg(pair));
            con->Params()->SetValue(pair.left(eq).trimmed(), pair.mid(eq + 1));
        }
        con->Open();
        void* handle = con->CliHandle();
        if (!handle)
            throw Exception(QStringLiteral("La conexión no entregó un handle de sesión"));
        // Ownership moves to the map last; on any earlier failure the unique_ptr destroys the
        // connection.
        CliShimConnections()[handle] = std::move(con);
        return handle;
    } catch (const std::exception& e) {
        if (error)
            *error = CliShimCopy(QString::fromUtf8(e.what()));
    } catch (...) {
        if (error)
            *error = CliShimCopy(QStringLiteral("error desconocido"));
    }
    return nullptr;
}

extern "C" __attribute__((visibility("default"))) void OstrakCliShimClose(void* handle)
{
    // Erasing runs the connection's destructor, and whatever it throws must also stay on this
    // side.
    try {
        auto& connections = CliShimConnections();
        const auto it = connections.find(handle);
        if (it != connections.end())
            connections.erase(it);
    } catch (...) {
    }
}

extern "C" __attribute__((visibility("default"))) void OstrakCliShimFreeString(char* text)
{
    std::free(text);
}
