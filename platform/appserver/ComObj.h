#pragma once
// The process-wide COM class registry and the automation errors.
//
// There is no Windows class registry on this platform, so the classes that
// a client may create by ProgID or class identifier (the application
// servers) register themselves here: a ProgID ("OstrakServer.AppServer"),
// a class identifier in registry form ("{8-4-4-4-12}") and a factory that
// creates a new server object in-process. ProgIDs compare without case, as
// the Windows registry does; class identifiers compare by value.
//
// Lookups that find nothing raise EOleSysError with the system's text and
// code: "Class not registered" (REGDB_E_CLASSNOTREG) when creating an
// unknown class, "Invalid class string" (CO_E_CLASSSTRING) from
// CLSIDFromProgID. ProgIDFromCLSID and the Try forms only answer.
//
// Late-bound calls that fail raise EOleError ("Method 'X' not supported by
// automation object" for a name the object does not know) or EOleSysError
// with the dispatch error code (a wrong argument count).

#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class IAppServer;

OSTRAK_EXCEPTION(EOleError, Exception);

// An automation error with the HRESULT the system gave.
class EOleSysError : public EOleError {
public:
    explicit EOleSysError(const QString& message = QString(), qint32 errorCode = 0)
        : EOleError(message), m_errorCode(errorCode)
    {
    }
    qint32 ErrorCode() const { return m_errorCode; }
    QString ClassName() const override { return QStringLiteral("EOleSysError"); }
    bool InheritsFrom(const QString& className) const override;
    std::unique_ptr<Exception> Clone() const override { return std::make_unique<EOleSysError>(*this); }
    [[noreturn]] void Raise() const override { throw EOleSysError(*this); }

private:
    qint32 m_errorCode;
};

// HRESULTs the registry and the dispatch layer raise.
inline constexpr qint32 REGDB_E_CLASSNOTREG = qint32(0x80040154);
inline constexpr qint32 CO_E_CLASSSTRING = qint32(0x800401F3);
inline constexpr qint32 DISP_E_UNKNOWNNAME = qint32(0x80020006);
inline constexpr qint32 DISP_E_BADPARAMCOUNT = qint32(0x8002000E);
inline constexpr qint32 E_FAIL = qint32(0x80004005);

// Creates one server object; every connect gets a new one.
using TComServerFactory = std::function<std::shared_ptr<IAppServer>()>;

// Registers (or replaces) a class. An invalid class identifier text raises
// EConvertError; an empty ProgID raises EOleError.
void RegisterComServer(const QString& progId, const QString& classId, TComServerFactory factory);
// Removes the class registered under that class identifier, if any.
void UnregisterComServer(const QString& classId);
bool IsComServerRegistered(const TGUID& classId);

// The ProgID of a registered class identifier; false when unknown.
bool TryProgIDFromCLSID(const TGUID& classId, QString& progId);
// The class identifier of a registered ProgID; false when unknown.
bool TryCLSIDFromProgID(const QString& progId, TGUID& classId);
// Raises EOleSysError "Invalid class string" for an unknown ProgID.
TGUID CLSIDFromProgID(const QString& progId);
// Raises EOleSysError "Class not registered" for an unknown class identifier.
QString ProgIDFromCLSID(const TGUID& classId);

// True for GUID_NULL (all zeros), the identifier of no class.
bool IsNullGUID(const TGUID& guid);

// A new server object of the class; "Class not registered" when unknown.
std::shared_ptr<IAppServer> CreateComObject(const TGUID& classId);
// The same by ProgID; "Invalid class string" when the name is unknown.
std::shared_ptr<IAppServer> CreateOleObject(const QString& progId);
