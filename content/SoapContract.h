#pragma once
// The table-driven SOAP contract runtime behind the two document services.
//
// A service contract is data: its namespace, SOAP action pattern, the
// data-contract namespace of its records, and one row per operation (wire
// name, parameters, result element and kind). Records are data too: a
// TRecordType lists the members in wire order with their element names and
// kinds, and a TContractRecord holds one value per member plus the member's
// "specified" flag. A member is written only when specified; every setter
// specifies. The typed record classes of the service units are thin
// accessors over that storage.
//
// Wire form (SOAP 1.1, document/literal, wrapped): the body holds one element
// named after the operation in the service namespace, with one child per
// parameter. Byte arrays travel inline as base64Binary. A record-typed
// parameter or result is an element in the data-contract namespace and so
// are its members. The reader matches local names only, so an answer may use
// any prefixes. Data-contract namespaces are
// "http://schemas.datacontract.org/2004/07/" followed by the service's path.
//
// TServiceProxy is the callable proxy a factory hands out. It owns its SOAP
// client unless one was given, sends every call with the process-wide
// network settings (connect and low-speed time-outs, certificate checks) and
// lets every failure through as an exception. With the WSDL flag, the first
// call fetches the WSDL and takes the address of the named service and port.
// An empty address means the development default: the base from the
// environment variable OSTRAK_DOC_SERVICE_DEV_BASE (default
// "http://127.0.0.1", this machine) followed by the service's path, so an
// unconfigured client never sends files to another machine.
//
// Headers: a TSoapHeader writes its own elements directly under the SOAP
// Header element; the proxy writes the headers it was handed, in order.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <variant>
#include <vector>

#include "platform/net/SoapClient.h"

class TContractRecord;

enum class TMemberKind { Int, Long, String, Bytes, Enum, Record };

struct TRecordType;

struct TMemberInfo {
    QString Name;     // the member (property) name
    QString Element;  // the wire element, usually the same
    TMemberKind Kind = TMemberKind::String;
    const TRecordType* (*Nested)() = nullptr;  // Record members
    QStringList EnumValues;                    // Enum members, by ordinal
};

struct TRecordType {
    QString ClassName;  // e.g. "T_SALIDA2"
    QString WireName;   // e.g. "T_SALIDA"
    QString Namespace;  // data-contract or service namespace
    QList<TMemberInfo> Members;
    std::function<std::unique_ptr<TContractRecord>()> Make;

    int IndexOf(const QString& member) const;
};

// One record value. Copying is not offered: records are owned by one holder.
class TContractRecord {
public:
    explicit TContractRecord(const TRecordType& type);
    virtual ~TContractRecord();
    TContractRecord(const TContractRecord&) = delete;
    TContractRecord& operator=(const TContractRecord&) = delete;

    const TRecordType& Type() const { return *m_type; }
    bool IsSpecified(const QString& member) const;

    void SetValue(const QString& member, const QVariant& value);
    QVariant Value(const QString& member) const;
    void SetRecord(const QString& member, std::unique_ptr<TContractRecord> record);
    TContractRecord* Record(const QString& member) const;

    // Writes <element> in `ns` with the specified members as children.
    void WriteTo(TSoapElement& parent, const QString& ns, const QString& element) const;
    void WriteMembers(TSoapElement& element) const;
    // Takes every member present under `node`; absent members stay as they
    // were. A value the member cannot hold (an enumeration name the contract
    // does not list, an ordinal, a number that is none) raises ENetError of
    // kind Protocol naming the element and the text, and the record keeps
    // every value it had.
    void ReadFrom(const TSoapNode& node);

protected:
    int IntOf(const char* member) const { return Value(QLatin1String(member)).toInt(); }
    qint64 LongOf(const char* member) const { return Value(QLatin1String(member)).toLongLong(); }
    QString TextOf(const char* member) const { return Value(QLatin1String(member)).toString(); }
    QByteArray BytesOf(const char* member) const { return Value(QLatin1String(member)).toByteArray(); }

private:
    struct Slot {
        bool Specified = false;
        QVariant Value;
        std::unique_ptr<TContractRecord> Nested;
    };
    const TRecordType* m_type;
    std::vector<Slot> m_slots;
    const Slot& At(const QString& member) const;
    Slot& At(const QString& member);
};

#define OSTRAK_CONTRACT_INT(N)           \
    int N() const                        \
    {                                    \
        return IntOf(#N);                \
    }                                    \
    void Set##N(int v)                   \
    {                                    \
        SetValue(QStringLiteral(#N), v); \
    }
#define OSTRAK_CONTRACT_LONG(N)          \
    qint64 N() const                     \
    {                                    \
        return LongOf(#N);               \
    }                                    \
    void Set##N(qint64 v)                \
    {                                    \
        SetValue(QStringLiteral(#N), v); \
    }
#define OSTRAK_CONTRACT_TEXT(N)          \
    QString N() const                    \
    {                                    \
        return TextOf(#N);               \
    }                                    \
    void Set##N(const QString& v)        \
    {                                    \
        SetValue(QStringLiteral(#N), v); \
    }
#define OSTRAK_CONTRACT_BYTES(N)         \
    QByteArray N() const                 \
    {                                    \
        return BytesOf(#N);              \
    }                                    \
    void Set##N(const QByteArray& v)     \
    {                                    \
        SetValue(QStringLiteral(#N), v); \
    }
#define OSTRAK_CONTRACT_RECORD(T, N)                        \
    T* N() const                                            \
    {                                                       \
        return static_cast<T*>(Record(QStringLiteral(#N))); \
    }                                                       \
    void Set##N(std::unique_ptr<T> v)                       \
    {                                                       \
        SetRecord(QStringLiteral(#N), std::move(v));        \
    }

// Something written under the SOAP Header element.
class TSoapHeader {
public:
    virtual ~TSoapHeader() = default;
    virtual void WriteHeader(TSoapEnvelope& envelope) const = 0;
};

enum class TParamKind { Bytes, String, Record };
enum class TResultKind { None, Record, Bytes, Int, Message };

struct TParamInfo {
    QString Element;
    TParamKind Kind = TParamKind::Bytes;
    bool Nillable = true;
    bool DataContract = false;  // the element carries the data-contract namespace
};

struct TOperationInfo {
    QString Name;
    QList<TParamInfo> Params;
    QString ResultElement;
    TResultKind Result = TResultKind::None;
    const TRecordType* (*ResultType)() = nullptr;  // Record results and Message records
};

struct TServiceContract {
    QString Interface;       // "IMTOMServiceManager"
    QString Guid;            // the interface identifier
    QString Namespace;       // the service namespace
    QString ActionPattern;   // with "%operationName%"
    QString DataContractNs;  // of the records
    QString Encoding;        // "utf-8"
    QString ServiceName;     // WSDL service
    QString PortName;        // WSDL port
    QString DefaultPath;     // development default path
    QString WsdlQuery;       // "?singleWsdl" or "?wsdl"
    QList<TOperationInfo> Operations;
    QList<const TRecordType* (*)()> Records;

    const TOperationInfo* Find(const QString& operation) const;
    QString Action(const QString& operation) const;
};

// Registration: one run per service, guarded by a load counter. Repeating it
// changes nothing but the counter.
bool RegisterContract(const TServiceContract& contract);  // true on the first run
int ContractLoadCount(const QString& interfaceName);
const TServiceContract* RegisteredContract(const QString& interfaceName);
// The registered record type of a wire name within a namespace.
const TRecordType* RegisteredRecordType(const QString& ns, const QString& wireName);

// The development default base address (scheme, host and port).
QString DocServiceDevelopmentBase();

using TSoapArg = std::variant<QByteArray, QString, const TContractRecord*>;

class TServiceProxy {
public:
    TServiceProxy(const TServiceContract& contract, bool wsdl, const QString& address,
                  std::shared_ptr<TSoapClient> client);

    const TServiceContract& Contract() const { return *m_contract; }
    // The address the calls go to (after the WSDL was read, with the flag).
    QString Url() const;
    TSoapClient& Client() { return *m_client; }
    const std::shared_ptr<TSoapClient>& SharedClient() const { return m_client; }

    // Outgoing headers of the following calls; the proxy does not own them.
    void AddHeader(const TSoapHeader* header) { m_headers.append(header); }
    void ClearHeaders() { m_headers.clear(); }

    std::unique_ptr<TContractRecord> CallRecord(const QString& operation, const QList<TSoapArg>& args = {});
    QByteArray CallBytes(const QString& operation, const QList<TSoapArg>& args = {});
    int CallInt(const QString& operation, const QList<TSoapArg>& args = {});
    // The record is the whole body; the reply is read back into it.
    void CallMessage(const QString& operation, TContractRecord& message);

private:
    const TServiceContract* m_contract;
    bool m_wsdl;
    QString m_address;
    bool m_resolved = false;
    std::shared_ptr<TSoapClient> m_client;
    QList<const TSoapHeader*> m_headers;

    TSoapResponse Send(const TOperationInfo& op, const QList<TSoapArg>& args, const TContractRecord* message);
    const TSoapNode* ResultNode(const TSoapResponse& response, const TOperationInfo& op) const;
    void Resolve();
};
