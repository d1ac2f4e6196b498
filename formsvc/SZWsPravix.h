#pragma once
// The proxy of the translation and dictionary service (interface IZWsPravix).
//
// Wire contract (SOAP 1.1, document/literal, wrapped, UTF-8): the body holds
// the request type as the operation's wrapper element in the service's
// target namespace, one child per member that was set; the answer's body
// holds the response wrapper. The SOAP action of an operation is the target
// namespace, "IZWsPravix/" and the operation's name. TServiceResponse2 is
// exchanged as "TServiceResponse" with its members in the framework's
// data-contract namespace of the common types. An ArrayOfanyType travels as
// "anyType" items in the serialization-arrays namespace, each with the
// xsi:type of its value: int, long, string, boolean, double, dateTime, or
// xsi:nil for Null and Empty. Reading takes any prefix and the numeric and
// text types of XML Schema; an item without xsi:type reads as text.
// A value the array cannot carry (a nested array, bytes, an object) or an
// item whose text does not fit its type raises EPravixWireError.
//
// Every element is optional: it is written only when it was set (setters
// mark it), and reading leaves absent elements unset. Strings and arrays may
// be nil. Each type owns what it holds.
//
// The wire registration is a table in the .cpp, entered into a process-wide
// registry when the library loads and again whenever RegisterSZWsPravix()
// runs; registering again replaces the entries with the same values. The
// proxy writes and reads through that registry.
//
// A proxy makes its calls through one TSoapClient with the process-wide
// network settings of the moment it was made (connect and low-speed
// time-outs, certificate checks); every failure reaches the caller as an
// exception: ENetError for transport, HTTP and SOAP faults, EPravixWireError
// for an answer that lacks the response wrapper or carries a bad value.

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <vector>

#include "platform/core/Exceptions.h"

class TSoapClient;
class TSoapElement;
class TSoapNode;

OSTRAK_EXCEPTION(EPravixWireError, Exception);

// The namespaces the service's framework dictates.
namespace PravixNs {
inline const QString Target = QStringLiteral("http://tempuri.org/");
inline const QString Arrays = QStringLiteral("http://schemas.microsoft.com/2003/10/Serialization/Arrays");
inline const QString Common = QStringLiteral("http://schemas.datacontract.org/2004/07/Lumeria.Pravix.Common");
}  // namespace PravixNs

namespace SZWsPravix {

// The address used when none is given: the service on this machine.
inline const QString DevelopmentAddress = QStringLiteral("http://127.0.0.1:8733/Pravix/SZWsPravix.svc");
inline const QString ServiceName = QStringLiteral("SZWsPravix");
inline const QString PortName = QStringLiteral("BasicHttpBinding_IZWsPravix");

using ArrayOfanyType = QVariantList;

enum class TPravixMemberKind { Int, String, AnyArray, Response };

struct TPravixMember {
    QString Name;
    TPravixMemberKind Kind;
};

// What the registry holds for one remotable class.
struct TRemotableRegistration {
    QString ClassName;
    QString Namespace;
    QString XmlName;
    bool LiteralWrapper = false;             // written as the operation's wrapper element
    QHash<QString, QString> ArrayItemNames;  // array member -> item element
};

struct TInvokableRegistration {
    QString Interface;
    QString Namespace;
    QString Encoding;
    bool DocumentStyle = false;
    bool LiteralUse = false;
    QString SoapAction(const QString& operation) const { return Namespace + Interface + '/' + operation; }
};

// Enters the wire table into the registry (again); returns how many times it ran.
int RegisterSZWsPravix();
const TInvokableRegistration& InvokableRegistration();
// Null when the class is not registered.
const TRemotableRegistration* RemotableRegistration(const QString& className);
int RemotableRegistrationCount();

// Reading and writing one "anyType" item.
void WriteAnyType(TSoapElement& item, const QVariant& value);
QVariant ReadAnyType(const TSoapNode& item);

// The common base of the request and response types: members in wire
// order, each with its "specified" and nil flags.
class TPravixRemotable {
public:
    virtual ~TPravixRemotable();
    TPravixRemotable(const TPravixRemotable&) = delete;
    TPravixRemotable& operator=(const TPravixRemotable&) = delete;

    QString ClassName() const { return m_className; }
    bool IsSpecified(const QString& member) const;
    bool IsNil(const QString& member) const;
    // String and array members only.
    void SetNil(const QString& member);

    // The specified members as children of `element`.
    void WriteMembers(TSoapElement& element) const;
    // Takes every member present under `node`.
    void ReadMembers(const TSoapNode& node);

protected:
    TPravixRemotable(const QString& className, const std::vector<TPravixMember>& members);

    QVariant Value(const QString& member) const;
    void SetValue(const QString& member, const QVariant& value);
    class TServiceResponse2* Response(const QString& member) const;
    void SetResponse(const QString& member, std::unique_ptr<TServiceResponse2> value);

private:
    struct Slot {
        TPravixMember Member;
        bool Specified = false;
        bool Nil = false;
        QVariant Value;
        std::unique_ptr<TServiceResponse2> Nested;
    };
    QString m_className;
    std::vector<Slot> m_slots;
    const Slot& At(const QString& member) const;
    Slot& At(const QString& member);
};

class TServiceResponse2 : public TPravixRemotable {
public:
    TServiceResponse2();
    QString Especification() const { return Value(QStringLiteral("Especification")).toString(); }
    void SetEspecification(const QString& v) { SetValue(QStringLiteral("Especification"), v); }
    int ExitCode() const { return Value(QStringLiteral("ExitCode")).toInt(); }
    void SetExitCode(int v) { SetValue(QStringLiteral("ExitCode"), v); }

protected:
    explicit TServiceResponse2(const QString& className);
};

// The name under which the result type is exchanged; adds nothing.
class TServiceResponse : public TServiceResponse2 {
public:
    TServiceResponse();
};

class Translate : public TPravixRemotable {
public:
    Translate();
    ArrayOfanyType pDataIN() const { return Value(QStringLiteral("pDataIN")).toList(); }
    void SetpDataIN(const ArrayOfanyType& v) { SetValue(QStringLiteral("pDataIN"), v); }
};

class TranslateResponse : public TPravixRemotable {
public:
    TranslateResponse();
    int TranslateResult() const { return Value(QStringLiteral("TranslateResult")).toInt(); }
    void SetTranslateResult(int v) { SetValue(QStringLiteral("TranslateResult"), v); }
    ArrayOfanyType pDataOUT() const { return Value(QStringLiteral("pDataOUT")).toList(); }
    void SetpDataOUT(const ArrayOfanyType& v) { SetValue(QStringLiteral("pDataOUT"), v); }
    QString pStError() const { return Value(QStringLiteral("pStError")).toString(); }
    void SetpStError(const QString& v) { SetValue(QStringLiteral("pStError"), v); }
};

class Diccionario : public TPravixRemotable {
public:
    Diccionario();
    ArrayOfanyType pDataIN() const { return Value(QStringLiteral("pDataIN")).toList(); }
    void SetpDataIN(const ArrayOfanyType& v) { SetValue(QStringLiteral("pDataIN"), v); }
};

class DiccionarioResponse : public TPravixRemotable {
public:
    DiccionarioResponse();
    int DiccionarioResult() const { return Value(QStringLiteral("DiccionarioResult")).toInt(); }
    void SetDiccionarioResult(int v) { SetValue(QStringLiteral("DiccionarioResult"), v); }
    ArrayOfanyType pDataOUT() const { return Value(QStringLiteral("pDataOUT")).toList(); }
    void SetpDataOUT(const ArrayOfanyType& v) { SetValue(QStringLiteral("pDataOUT"), v); }
    QString pStError() const { return Value(QStringLiteral("pStError")).toString(); }
    void SetpStError(const QString& v) { SetValue(QStringLiteral("pStError"), v); }
};

class GetEspecificactionByLenguage : public TPravixRemotable {
public:
    GetEspecificactionByLenguage();
    QString LangId() const { return Value(QStringLiteral("LangId")).toString(); }
    void SetLangId(const QString& v) { SetValue(QStringLiteral("LangId"), v); }
    QString ProgramId() const { return Value(QStringLiteral("ProgramId")).toString(); }
    void SetProgramId(const QString& v) { SetValue(QStringLiteral("ProgramId"), v); }
};

class GetEspecificactionByLenguageResponse : public TPravixRemotable {
public:
    GetEspecificactionByLenguageResponse();
    // Null when the answer carried no result.
    TServiceResponse2* GetEspecificactionByLenguageResult() const
    {
        return Response(QStringLiteral("GetEspecificactionByLenguageResult"));
    }
    void SetGetEspecificactionByLenguageResult(std::unique_ptr<TServiceResponse2> v)
    {
        SetResponse(QStringLiteral("GetEspecificactionByLenguageResult"), std::move(v));
    }
};

class TranslateByAPI : public TPravixRemotable {
public:
    TranslateByAPI();
    QString Text() const { return Value(QStringLiteral("Text")).toString(); }
    void SetText(const QString& v) { SetValue(QStringLiteral("Text"), v); }
    QString Source() const { return Value(QStringLiteral("Source")).toString(); }
    void SetSource(const QString& v) { SetValue(QStringLiteral("Source"), v); }
    QString Target() const { return Value(QStringLiteral("Target")).toString(); }
    void SetTarget(const QString& v) { SetValue(QStringLiteral("Target"), v); }
};

class TranslateByAPIResponse : public TPravixRemotable {
public:
    TranslateByAPIResponse();
    TServiceResponse2* TranslateByAPIResult() const
    {
        return Response(QStringLiteral("TranslateByAPIResult"));
    }
    void SetTranslateByAPIResult(std::unique_ptr<TServiceResponse2> v)
    {
        SetResponse(QStringLiteral("TranslateByAPIResult"), std::move(v));
    }
};

// The service's operations, in the interface's order. Each returns the
// response the caller then owns.
class IZWsPravix {
public:
    virtual ~IZWsPravix() = default;
    virtual std::unique_ptr<TranslateResponse> Translate(const SZWsPravix::Translate& parameters) = 0;
    virtual std::unique_ptr<DiccionarioResponse> Diccionario(const SZWsPravix::Diccionario& parameters) = 0;
    virtual std::unique_ptr<GetEspecificactionByLenguageResponse> GetEspecificactionByLenguage(
        const SZWsPravix::GetEspecificactionByLenguage& parameters) = 0;
    virtual std::unique_ptr<TranslateByAPIResponse> TranslateByAPI(
        const SZWsPravix::TranslateByAPI& parameters) = 0;
    // The endpoint the calls go to.
    virtual QString Url() const = 0;
};

// A proxy on Addr (empty: DevelopmentAddress). With UseWSDL the address is
// the service's description location; the endpoint is taken to be that
// address without its query. Calls go through HTTPRIO when given (shared,
// never freed by the proxy), otherwise through a SOAP client of its own.
std::shared_ptr<IZWsPravix> GetIZWsPravix(bool UseWSDL = false, const QString& Addr = QString(),
                                          std::shared_ptr<TSoapClient> HTTPRIO = nullptr);

}  // namespace SZWsPravix
