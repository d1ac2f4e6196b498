/*
 * Keeps one process-wide list of creatable classes and turns a ProgID or class identifier into a
 * new server object. Registration and removal edit the list under a mutex, and lookups scan it
 * under the same mutex. The raising lookups wrap the Try forms, and creation by ProgID resolves
 * the name first, then goes through creation by identifier.
 */
#include "platform/appserver/ComObj.h"

#include <QMutex>
#include <QMutexLocker>

#include <vector>

bool EOleSysError::InheritsFrom(const QString& className) const
{
    return className.compare(QLatin1String("EOleSysError"), Qt::CaseInsensitive) == 0 ||
           EOleError::InheritsFrom(className);
}

namespace {

struct TComClass {
    QString ProgID;
    TGUID ClassID;
    TComServerFactory Factory;
};

// Registration happens at start-up and in tests, lookups on every connect;
// a mutex keeps the list whole if a library registers from another thread.
QMutex g_comMutex;

// Built on the first call, so a registration made during static initialisation finds a constructed
// list. Callers hold g_comMutex.
std::vector<TComClass>& classes()
{
    static std::vector<TComClass> list;
    return list;
}

// The pointer leads into the vector, where a registration or removal can move or destroy the
// entry: use it only while g_comMutex is held, and copy out what must outlive the lock.
const TComClass* findById(const TGUID& id)
{
    for (const TComClass& c : classes())
        if (c.ClassID == id)
            return &c;
    return nullptr;
}

const TComClass* findByProgId(const QString& progId)
{
    // Stored ProgIDs are already trimmed, so trimming the key is enough: " ostrakserver.appserver
    // " finds "OstrakServer.AppServer".
    const QString key = progId.trimmed();
    for (const TComClass& c : classes())
        if (c.ProgID.compare(key, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

[[noreturn]] void classNotRegistered()
{
    throw EOleSysError(QStringLiteral("Class not registered"), REGDB_E_CLASSNOTREG);
}

}  // namespace

void RegisterComServer(const QString& progId, const QString& classId, TComServerFactory factory)
{
    if (progId.trimmed().isEmpty())
        throw EOleError(QStringLiteral("A COM class needs a ProgID"));
    if (!factory)
        throw EOleError(QStringLiteral("A COM class needs a factory"));
    // All checks run before the list is touched, so a refused registration leaves the earlier ones
    // in place.
    const TGUID id = StringToGUID(classId);
    if (IsNullGUID(id))
        throw EOleError(QStringLiteral("GUID_NULL is not a class identifier"));
    QMutexLocker lock(&g_comMutex);
    auto& list = classes();
    // A new registration of the same ProgID or class replaces the old one, as
    // a second regsvr32 of a server does.
    std::erase_if(list, [&](const TComClass& c) {
        // Either match removes an entry, so one call can drop two: with A/1 and B/2 listed,
        // registering A/2 leaves only A/2. This keeps both keys unique, and the first match of a
        // lookup is the only one.
        return c.ClassID == id || c.ProgID.compare(progId.trimmed(), Qt::CaseInsensitive) == 0;
    });
    list.push_back({progId.trimmed(), id, std::move(factory)});
}

void UnregisterComServer(const QString& classId)
{
    const TGUID id = StringToGUID(classId);
    QMutexLocker lock(&g_comMutex);
    std::erase_if(classes(), [&](const TComClass& c) { return c.ClassID == id; });
}

bool IsComServerRegistered(const TGUID& classId)
{
    QMutexLocker lock(&g_comMutex);
    return findById(classId) != nullptr;
}

bool TryProgIDFromCLSID(const TGUID& classId, QString& progId)
{
    QMutexLocker lock(&g_comMutex);
    const TComClass* c = findById(classId);
    if (!c)
        return false;
    progId = c->ProgID;
    return true;
}

bool TryCLSIDFromProgID(const QString& progId, TGUID& classId)
{
    QMutexLocker lock(&g_comMutex);
    const TComClass* c = findByProgId(progId);
    if (!c)
        return false;
    classId = c->ClassID;
    return true;
}

TGUID CLSIDFromProgID(const QString& progId)
{
    TGUID id;
    if (!TryCLSIDFromProgID(progId, id))
        throw EOleSysError(QStringLiteral("Invalid class string"), CO_E_CLASSSTRING);
    return id;
}

QString ProgIDFromCLSID(const TGUID& classId)
{
    QString progId;
    if (!TryProgIDFromCLSID(classId, progId))
        classNotRegistered();
    return progId;
}

bool IsNullGUID(const TGUID& guid)
{
    return guid == TGUID{};
}

std::shared_ptr<IAppServer> CreateComObject(const TGUID& classId)
{
    // A copy, so the call below still works if the entry is replaced or removed once the lock is
    // released.
    TComServerFactory factory;
    {
        QMutexLocker lock(&g_comMutex);
        const TComClass* c = findById(classId);
        if (!c)
            classNotRegistered();
        factory = c->Factory;
    }
    // The factory runs unlocked: a server may open its database connection
    // and register further classes while it starts.
    std::shared_ptr<IAppServer> server = factory();
    if (!server)
        throw EOleSysError(QStringLiteral("Server execution failed"), E_FAIL);
    return server;
}

std::shared_ptr<IAppServer> CreateOleObject(const QString& progId)
{
    // The lock is taken twice; a class removed between the two steps raises "Class not registered"
    // instead of "Invalid class string".
    return CreateComObject(CLSIDFromProgID(progId));
}
