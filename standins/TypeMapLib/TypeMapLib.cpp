// Stand-in of the maker's type-mapping library. AsignarMapeo installs the
// data-type map rules of a driver on the connection it is handed (through
// the C table of platform/db/TypeMapAbi.h) and records the call: in memory,
// readable through TypeMapLibLlamadas/TypeMapLibUltimoDriver by whoever
// holds the library loaded, and in the stand-in journal. A driver it does
// not know gets the connection's own rules switched on and no rule.
#include <QByteArray>
#include <QString>

#include <mutex>

#include "platform/db/TypeMapAbi.h"
#include "standins/StandinJournal.h"

namespace {

struct TypeMapRegla {
    int source, target, precMin, precMax, scaleMin, scaleMax;
};

std::mutex g_typeMapMutex;
int g_typeMapLlamadas = 0;
QByteArray g_typeMapUltimoDriver;

void TypeMapAgregar(TADMapConnectionC* c, const TypeMapRegla& r)
{
    c->AddRule(c->context, r.source, r.target, r.precMin, r.precMax, r.scaleMin, r.scaleMax, -1, -1);
}

}  // namespace

STANDIN_EXPORT void AsignarMapeo(TADMapConnectionC* connection, const char* driverName)
{
    const QByteArray driver = driverName ? QByteArray(driverName) : QByteArray();
    {
        std::lock_guard<std::mutex> lock(g_typeMapMutex);
        ++g_typeMapLlamadas;
        g_typeMapUltimoDriver = driver;
    }
    standin::Journal("TypeMapLib", "AsignarMapeo", {QString::fromUtf8(driver)});
    if (!connection)
        return;
    connection->SetOwnMapRules(connection->context, 1);
    // Money and every exact numeric come back as doubles, time stamps as
    // date-times and national strings as plain strings, on each engine.
    if (driver == "PG") {
        for (const TypeMapRegla& r : {TypeMapRegla{AD_DT_BCD, AD_DT_DOUBLE, -1, -1, -1, -1},
                                      TypeMapRegla{AD_DT_FMTBCD, AD_DT_DOUBLE, -1, -1, -1, -1},
                                      TypeMapRegla{AD_DT_CURRENCY, AD_DT_DOUBLE, -1, -1, -1, -1},
                                      TypeMapRegla{AD_DT_DATETIMESTAMP, AD_DT_DATETIME, -1, -1, -1, -1},
                                      TypeMapRegla{AD_DT_WIDESTRING, AD_DT_ANSISTRING, -1, -1, -1, -1}})
            TypeMapAgregar(connection, r);
    } else if (driver == "MSSQL") {
        for (const TypeMapRegla& r : {TypeMapRegla{AD_DT_BCD, AD_DT_DOUBLE, -1, -1, -1, -1},
                                      TypeMapRegla{AD_DT_FMTBCD, AD_DT_DOUBLE, -1, -1, -1, -1},
                                      TypeMapRegla{AD_DT_CURRENCY, AD_DT_DOUBLE, -1, -1, -1, -1},
                                      TypeMapRegla{AD_DT_DATETIMESTAMP, AD_DT_DATETIME, -1, -1, -1, -1}})
            TypeMapAgregar(connection, r);
    } else if (driver == "ORA") {
        for (const TypeMapRegla& r : {TypeMapRegla{AD_DT_BCD, AD_DT_INT32, 1, 10, 0, 0},
                                      TypeMapRegla{AD_DT_BCD, AD_DT_DOUBLE, 1, 38, 0, 38},
                                      TypeMapRegla{AD_DT_FMTBCD, AD_DT_DOUBLE, -1, -1, -1, -1}})
            TypeMapAgregar(connection, r);
    }
}

STANDIN_EXPORT int TypeMapLibLlamadas()
{
    std::lock_guard<std::mutex> lock(g_typeMapMutex);
    return g_typeMapLlamadas;
}

// The driver name of the last call; the text lives until the next call.
STANDIN_EXPORT const char* TypeMapLibUltimoDriver()
{
    std::lock_guard<std::mutex> lock(g_typeMapMutex);
    return g_typeMapUltimoDriver.constData();
}

STANDIN_EXPORT void TypeMapLibReiniciar()
{
    std::lock_guard<std::mutex> lock(g_typeMapMutex);
    g_typeMapLlamadas = 0;
    g_typeMapUltimoDriver.clear();
}
