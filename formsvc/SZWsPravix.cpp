/*
 * Carries typed requests to the service as SOAP envelopes and builds typed responses from the
 * answers. A request keeps its members in slots; the proxy's Invoke finds the class in the shared
 * registry, has WriteMembers turn the slots into elements, makes the call and lets ReadMembers
 * fill a new response from the wrapper element. WriteAnyType and ReadAnyType convert the array
 * items on that path. The registry must be filled before a proxy is used, because a class it does
 * not hold raises EPravixWireError.
 */
#include "formsvc/SZWsPravix.h"

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>
#include <limits>

#include "platform/core/Variants.h"
#include "platform/net/NetSettings.h"
#include "platform/net/SoapClient.h"

namespace SZWsPravix {

namespace {

using K = TPravixMemberKind;

// The wire table: one row per remotable class.
struct TWireRow {
    const char* ClassName;
    // A pointer, so the table needs only the string's address; the text itself is read when
    // RegisterSZWsPravix copies the row.
    const QString* Namespace;
    // The element name on the wire, which can differ from ClassName: the first two rows of the
    // table share one.
    const char* XmlName;
    bool LiteralWrapper;
    bool HasArrays;
};

// ClassName must match the name each constructor passes to TPravixRemotable, because
// RegistrationOf searches by it. A new remotable type needs a row here, or its first write or read
// throws.
const TWireRow kWireTable[] = {
    {"TServiceResponse2", &PravixNs::Common, "TServiceResponse", false, false},
    {"TServiceResponse", &PravixNs::Common, "TServiceResponse", false, false},
    {"Translate", &PravixNs::Target, "Translate", true, true},
    {"TranslateResponse", &PravixNs::Target, "TranslateResponse", true, true},
    {"Diccionario", &PravixNs::Target, "Diccionario", true, true},
    {"DiccionarioResponse", &PravixNs::Target, "DiccionarioResponse", true, true},
    {"GetEspecificactionByLenguage", &PravixNs::Target, "GetEspecificactionByLenguage", true, false},
    {"GetEspecificactionByLenguageResponse", &PravixNs::Target, "GetEspecificactionByLenguageResponse", true,
     false},
    {"TranslateByAPI", &PravixNs::Target, "TranslateByAPI", true, false},
    {"TranslateByAPIResponse", &PravixNs::Target, "TranslateByAPIResponse", true, false},
};

// Both strings must stay above kLoaded: its initializer runs the registration, which reads them,
// and namespace-scope objects in one source file are initialized in order of definition.
const QString kArrayOfAnyType = QStringLiteral("ArrayOfanyType");
const QString kAnyType = QStringLiteral("anyType");

// Lock guards the filling of the registry and the lookups in Remotables.
struct TRegistry {
    QMutex Lock;
    int Runs = 0;
    TInvokableRegistration Invokable;
    QHash<QString, TRemotableRegistration> Remotables;
    // The array type: namespace and XML name.
    QString ArrayNamespace;
    QString ArrayXmlName;
};

TRegistry& Registry()
{
    // A function-local static is built on first use, so the registration that runs during library
    // load finds a constructed registry.
    static TRegistry registry;
    return registry;
}

// Made when the library loads, as the service unit's initialization does.
[[maybe_unused]] const int kLoaded = RegisterSZWsPravix();

}  // namespace

// Fills the registry from the table under the lock. The returned count includes the run made at
// load, so the first explicit call after it normally gives 2.
int RegisterSZWsPravix()
{
    TRegistry& r = Registry();
    QMutexLocker lock(&r.Lock);
    r.Invokable = TInvokableRegistration{QStringLiteral("IZWsPravix"), PravixNs::Target,
                                         QStringLiteral("utf-8"), true, true};
    r.ArrayNamespace = PravixNs::Arrays;
    r.ArrayXmlName = kArrayOfAnyType;
    for (const TWireRow& row : kWireTable) {
        TRemotableRegistration reg;
        reg.ClassName = QString::fromLatin1(row.ClassName);
        reg.Namespace = *row.Namespace;
        reg.XmlName = QString::fromLatin1(row.XmlName);
        reg.LiteralWrapper = row.LiteralWrapper;
        // Both names are entered for every class with arrays, though a request has only pDataIN.
        // The lookup goes by member name, so the entry for a member the class lacks is not
        // consulted.
        if (row.HasArrays) {
            reg.ArrayItemNames.insert(QStringLiteral("pDataIN"), kAnyType);
            reg.ArrayItemNames.insert(QStringLiteral("pDataOUT"), kAnyType);
        }
        // insert replaces an entry with the same key, so repeated runs leave the number of
        // registrations at ten.
        r.Remotables.insert(reg.ClassName, reg);
    }
    return ++r.Runs;
}

const TInvokableRegistration& InvokableRegistration()
{
    return Registry().Invokable;
}

const TRemotableRegistration* RemotableRegistration(const QString& className)
{
    TRegistry& r = Registry();
    QMutexLocker lock(&r.Lock);
    auto it = r.Remotables.constFind(className);
    return it == r.Remotables.cend() ? nullptr : &it.value();
}

int RemotableRegistrationCount()
{
    TRegistry& r = Registry();
    QMutexLocker lock(&r.Lock);
    return int(r.Remotables.size());
}

namespace {

// The throwing form of RemotableRegistration, used where reading or writing cannot go on without
// the namespace and element names.
const TRemotableRegistration& RegistrationOf(const QString& className)
{
    const TRemotableRegistration* reg = RemotableRegistration(className);
    if (!reg)
        throw EPravixWireError(
            QStringLiteral("El tipo '%1' no está registrado para el servicio").arg(className));
    return *reg;
}

// XML Schema spells the special values NaN, INF and -INF, which differs from what QString::number
// gives, so they are handled first.
QString DoubleText(double d)
{
    if (std::isnan(d))
        return QStringLiteral("NaN");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // 17 significant digits are enough to get the same double back; 0.1 is written as
    // 0.10000000000000001.
    return QString::number(d, 'g', 17);
}

// Drops the namespace prefix, which the sender may choose freely: "xsd:int" and "int" both give
// "int".
QString LocalType(const QString& qname)
{
    const qsizetype colon = qname.indexOf(':');
    return colon < 0 ? qname : qname.mid(colon + 1);
}

[[noreturn]] void BadItem(const QString& type, const QString& text)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the quoted text is
    // left alone. The text is cut to 60 characters to keep the message short.
    throw EPravixWireError(QStringLiteral("Valor '%1' no válido para el tipo %2").arg(text.left(60), type));
}

}  // namespace

// Picks the xsi:type from the type held by the variant, not from what its text looks like: a
// string "12" travels as string, an integer 12 as int.
void WriteAnyType(TSoapElement& item, const QVariant& value)
{
    // Empty and Null become the same nil item, and ReadAnyType gives Null for it, so the
    // difference does not survive a round trip.
    if (VarIsEmptyOrNull(value)) {
        item.SetNil();
        return;
    }
    switch (value.typeId()) {
        case QMetaType::Bool:
            item.SetType(QStringLiteral("boolean")).SetText(value.toBool() ? "true" : "false");
            return;
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Char:
            item.SetType(QStringLiteral("int")).SetText(QString::number(value.toInt()));
            return;
        // These types may exceed 32 bits, so the value decides: 5 is written as int, 3000000000 as
        // long.
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULong: {
            const qint64 v = value.toLongLong();
            if (v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max())
                item.SetType(QStringLiteral("int")).SetText(QString::number(v));
            else
                item.SetType(QStringLiteral("long")).SetText(QString::number(v));
            return;
        }
        case QMetaType::Float:
        case QMetaType::Double:
            item.SetType(QStringLiteral("double")).SetText(DoubleText(value.toDouble()));
            return;
        case QMetaType::QString:
        case QMetaType::QChar:
            item.SetType(QStringLiteral("string")).SetText(value.toString());
            return;
        case QMetaType::QDateTime:
        case QMetaType::QDate: {
            const TDateTime when = VarToDateTime(value);
            const QDateTime dt = VarFromDateTime(when).toDateTime();
            // The milliseconds are always written and no offset is added, giving for example
            // 2024-03-05T14:07:09.250.
            item.SetType(QStringLiteral("dateTime"))
                .SetText(dt.date().toString(Qt::ISODate) + 'T' +
                         dt.time().toString(QStringLiteral("HH:mm:ss.zzz")));
            return;
        }
        default:
            break;
    }
    throw EPravixWireError(
        QStringLiteral("Un arreglo del servicio no admite valores de tipo %1")
            .arg(QString::fromLatin1(value.typeName() ? value.typeName() : "desconocido")));
}

// The reverse of WriteAnyType, accepting more type names than it writes. The xsi:type alone
// selects the conversion; text that does not fit it raises EPravixWireError instead of falling
// back to a string.
QVariant ReadAnyType(const TSoapNode& item)
{
    if (item.IsNil())
        return Null();
    const QString type = LocalType(item.Attribute(QStringLiteral("type")));
    const QString text = item.Text();
    // Text types return the content untouched, with its surrounding spaces; the types below are
    // parsed from the trimmed copy.
    if (type.isEmpty() || type == "string" || type == "anyURI" || type == "QName" || type == "guid" ||
        type == "char" || type == "normalizedString" || type == "token")
        return text;
    const QString t = text.trimmed();
    bool ok = false;
    if (type == "int" || type == "short" || type == "byte" || type == "unsignedShort" ||
        type == "unsignedByte") {
        // toInt reports failure for empty text and for numbers beyond 32 bits, so neither turns
        // into a silent 0.
        const int v = t.toInt(&ok);
        if (!ok)
            BadItem(type, text);
        return v;
    }
    // unsignedInt reaches 4294967295, which does not fit an int, so this group is returned as
    // qint64 even for small values.
    if (type == "long" || type == "unsignedInt" || type == "integer") {
        const qint64 v = t.toLongLong(&ok);
        if (!ok)
            BadItem(type, text);
        return v;
    }
    if (type == "boolean") {
        if (t == "true" || t == "1")
            return true;
        if (t == "false" || t == "0")
            return false;
        // BadItem does not return, so a text such as "yes" cannot fall through to the tests below.
        BadItem(type, text);
    }
    if (type == "double" || type == "float" || type == "decimal") {
        if (t == "INF")
            return std::numeric_limits<double>::infinity();
        if (t == "-INF")
            return -std::numeric_limits<double>::infinity();
        if (t == "NaN")
            return std::numeric_limits<double>::quiet_NaN();
        const double v = t.toDouble(&ok);
        if (!ok)
            BadItem(type, text);
        return v;
    }
    if (type == "dateTime" || type == "date") {
        // The wall clock as written; an offset or "Z" after it is not applied.
        static const QRegularExpression re(QStringLiteral(
            R"(^(\d{4}-\d{2}-\d{2})(?:T(\d{2}:\d{2}:\d{2})(?:\.(\d{1,7}))?)?(Z|[+-]\d{2}:\d{2})?$)"));
        // Groups: 1 is the date, 2 the time, 3 the fraction of a second, 4 the offset. Time,
        // fraction and offset may each be missing, and the type name is not held against the form,
        // so a dateTime without a time is accepted as midnight.
        const QRegularExpressionMatch m = re.match(t);
        if (!m.hasMatch())
            BadItem(type, text);
        const QDate date = QDate::fromString(m.captured(1), Qt::ISODate);
        QTime time(0, 0);
        if (m.capturedLength(2)) {
            time = QTime::fromString(m.captured(2), QStringLiteral("HH:mm:ss"));
            // Padding with zeros and keeping three digits turns the fraction into milliseconds:
            // "5" becomes "500", and "1234567" is cut to 123, not rounded.
            if (m.capturedLength(3))
                time = time.addMSecs((m.captured(3) + QStringLiteral("00")).left(3).toInt());
        }
        // The expression checks only the digit pattern; this catches values such as month 13 or
        // hour 25.
        if (!date.isValid() || !time.isValid())
            BadItem(type, text);
        // UTC has no daylight-saving gaps, so each wall-clock time stays as it was read.
        return QDateTime(date, time, Qt::UTC);
    }
    throw EPravixWireError(QStringLiteral("Tipo '%1' no admitido en un arreglo del servicio").arg(type));
}

// ---------------------------------------------------------------------------
// Remotable types

TPravixRemotable::TPravixRemotable(const QString& className, const std::vector<TPravixMember>& members)
    : m_className(className)
{
    m_slots.reserve(members.size());
    for (const TPravixMember& m : members) {
        Slot s;
        s.Member = m;
        // A slot owns its nested object through a unique_ptr and so can be moved but not copied.
        // The list does not change size after construction, which keeps the references from At
        // valid for the object's life.
        m_slots.push_back(std::move(s));
    }
}

TPravixRemotable::~TPravixRemotable() = default;

// A linear search, fine for the three members a type has at most. An unknown name throws instead
// of adding a slot, so a getter or setter whose name differs from the constructor's list fails on
// its first use.
const TPravixRemotable::Slot& TPravixRemotable::At(const QString& member) const
{
    for (const Slot& s : m_slots)
        if (s.Member.Name == member)
            return s;
    throw EPravixWireError(QStringLiteral("%1 no tiene el miembro '%2'").arg(m_className, member));
}

TPravixRemotable::Slot& TPravixRemotable::At(const QString& member)
{
    // Reuses the const search; casting const away is allowed because this overload runs only on a
    // non-const object.
    return const_cast<Slot&>(std::as_const(*this).At(member));
}

bool TPravixRemotable::IsSpecified(const QString& member) const
{
    return At(member).Specified;
}

bool TPravixRemotable::IsNil(const QString& member) const
{
    return At(member).Nil;
}

void TPravixRemotable::SetNil(const QString& member)
{
    Slot& s = At(member);
    // The limit applies to callers only: ReadMembers accepts nil for a member of any kind.
    if (s.Member.Kind != K::String && s.Member.Kind != K::AnyArray)
        throw EPravixWireError(QStringLiteral("El miembro '%1' no admite nil").arg(member));
    s.Value = QVariant();
    s.Specified = true;
    s.Nil = true;
}

// An unset or nil member gives an invalid QVariant, which the typed getters turn into 0, an empty
// string or an empty list. IsSpecified and IsNil tell these apart from real values.
QVariant TPravixRemotable::Value(const QString& member) const
{
    return At(member).Value;
}

void TPravixRemotable::SetValue(const QString& member, const QVariant& value)
{
    Slot& s = At(member);
    s.Value = value;
    // Setting marks the member for writing even when the value is 0 or empty, and cancels an
    // earlier nil.
    s.Specified = true;
    s.Nil = false;
}

TServiceResponse2* TPravixRemotable::Response(const QString& member) const
{
    // The slot keeps ownership; the pointer ends with this object or when the member is set or
    // read again.
    return At(member).Nested.get();
}

void TPravixRemotable::SetResponse(const QString& member, std::unique_ptr<TServiceResponse2> value)
{
    Slot& s = At(member);
    s.Nested = std::move(value);
    // Passing null withdraws the member, so WriteMembers leaves it out instead of writing an empty
    // element.
    s.Specified = s.Nested != nullptr;
    s.Nil = false;
}

// Adds the members in slot order, which is the order of the constructor's list. Both the namespace
// and the array item names come from the registration of this object's own class.
void TPravixRemotable::WriteMembers(TSoapElement& element) const
{
    const TRemotableRegistration& reg = RegistrationOf(m_className);
    for (const Slot& s : m_slots) {
        // An array thus has three forms on the wire: unset writes nothing, nil writes an element
        // marked nil, and an empty list writes an element without items.
        if (!s.Specified)
            continue;
        TSoapElement& child = element.Add(reg.Namespace, s.Member.Name);
        if (s.Nil) {
            child.SetNil();
            continue;
        }
        switch (s.Member.Kind) {
            case K::Int:
                child.SetText(QString::number(s.Value.toInt()));
                break;
            case K::String:
                child.SetText(s.Value.toString());
                break;
            case K::AnyArray: {
                // The fallback is the same "anyType" name the registry holds, so an array member
                // without an entry is still written and read alike.
                const QString itemName = reg.ArrayItemNames.value(s.Member.Name, kAnyType);
                for (const QVariant& v : s.Value.toList())
                    WriteAnyType(child.Add(PravixNs::Arrays, itemName), v);
                break;
            }
            case K::Response:
                // The members carry the data-contract namespace of their type.
                if (s.Nested)
                    s.Nested->WriteMembers(child);
                break;
        }
    }
}

// Looks members up by name, so their order in the answer does not matter and unknown elements are
// ignored. A member missing under node keeps the state it had, which is why Invoke reads into a
// newly made response.
void TPravixRemotable::ReadMembers(const TSoapNode& node)
{
    const TRemotableRegistration& reg = RegistrationOf(m_className);
    for (Slot& s : m_slots) {
        const TSoapNode* child = node.Child(s.Member.Name);
        if (!child)
            continue;
        s.Specified = true;
        s.Nil = child->IsNil();
        // The old content is dropped before parsing, so a nil element or a failed conversion does
        // not leave an earlier value behind.
        s.Value = QVariant();
        s.Nested.reset();
        if (s.Nil)
            continue;
        switch (s.Member.Kind) {
            case K::Int: {
                bool ok = false;
                // Empty or non-numeric text is an error, not 0, since 0 is the value that means
                // success to the callers.
                const int v = child->Text().trimmed().toInt(&ok);
                if (!ok)
                    throw EPravixWireError(
                        QStringLiteral("El elemento '%1' de la respuesta no es un entero: '%2'")
                            .arg(s.Member.Name, child->Text().left(60)));
                s.Value = v;
                break;
            }
            case K::String:
                s.Value = child->Text();
                break;
            case K::AnyArray: {
                const QString itemName = reg.ArrayItemNames.value(s.Member.Name, kAnyType);
                QVariantList items;
                // One bad item throws and abandons the whole array; the partly filled response is
                // then destroyed as the exception leaves Invoke.
                for (const TSoapNode* item : child->Children(itemName))
                    items.append(ReadAnyType(*item));
                s.Value = items;
                break;
            }
            case K::Response: {
                // The slot receives the nested object only after its own members were read, so a
                // failure inside it leaves the slot without one.
                auto nested = std::make_unique<TServiceResponse2>();
                nested->ReadMembers(*child);
                s.Nested = std::move(nested);
                break;
            }
        }
    }
}

TServiceResponse2::TServiceResponse2() : TServiceResponse2(QStringLiteral("TServiceResponse2")) {}

// Lets a derived class keep the same two members while registering under its own class name.
TServiceResponse2::TServiceResponse2(const QString& className)
    : TPravixRemotable(className,
                       {{QStringLiteral("Especification"), K::String}, {QStringLiteral("ExitCode"), K::Int}})
{
}

TServiceResponse::TServiceResponse() : TServiceResponse2(QStringLiteral("TServiceResponse")) {}

Translate::Translate()
    : TPravixRemotable(QStringLiteral("Translate"), {{QStringLiteral("pDataIN"), K::AnyArray}})
{
}

// This list fixes names, kinds and writing order at once; the names must equal those used by the
// getters in the header.
TranslateResponse::TranslateResponse()
    : TPravixRemotable(QStringLiteral("TranslateResponse"), {{QStringLiteral("TranslateResult"), K::Int},
                                                             {QStringLiteral("pDataOUT"), K::AnyArray},
                                                             {QStringLiteral("pStError"), K::String}})
{
}

Diccionario::Diccionario()
    : TPravixRemotable(QStringLiteral("Diccionario"), {{QStringLiteral("pDataIN"), K::AnyArray}})
{
}

DiccionarioResponse::DiccionarioResponse()
    : TPravixRemotable(QStringLiteral("DiccionarioResponse"), {{QStringLiteral("DiccionarioResult"), K::Int},
                                                               {QStringLiteral("pDataOUT"), K::AnyArray},
                                                               {QStringLiteral("pStError"), K::String}})
{
}

GetEspecificactionByLenguage::GetEspecificactionByLenguage()
    : TPravixRemotable(QStringLiteral("GetEspecificactionByLenguage"),
                       {{QStringLiteral("LangId"), K::String}, {QStringLiteral("ProgramId"), K::String}})
{
}

// The single member is a nested object. When the element is absent or nil, the getter returns
// null, which callers have to check.
GetEspecificactionByLenguageResponse::GetEspecificactionByLenguageResponse()
    : TPravixRemotable(QStringLiteral("GetEspecificactionByLenguageResponse"),
                       {{QStringLiteral("GetEspecificactionByLenguageResult"), K::Response}})
{
}

TranslateByAPI::TranslateByAPI()
    : TPravixRemotable(QStringLiteral("TranslateByAPI"), {{QStringLiteral("Text"), K::String},
                                                          {QStringLiteral("Source"), K::String},
                                                          {QStringLiteral("Target"), K::String}})
{
}

TranslateByAPIResponse::TranslateByAPIResponse()
    : TPravixRemotable(QStringLiteral("TranslateByAPIResponse"),
                       {{QStringLiteral("TranslateByAPIResult"), K::Response}})
{
}

// ---------------------------------------------------------------------------
// The proxy

namespace {

// Each operation only names itself and its response type; Invoke does the work they have in
// common.
class TZWsPravixProxy : public IZWsPravix {
public:
    TZWsPravixProxy(const QString& url, std::shared_ptr<TSoapClient> client) : m_client(std::move(client))
    {
        // Without a client the proxy makes its own. A client that was passed in is pointed at url,
        // and since it is shared, its other holders see the new address too.
        if (!m_client)
            m_client = std::make_shared<TSoapClient>(url, DefaultNetSettings());
        else
            m_client->SetUrl(url);
    }

    // The parameter type needs its namespace because within this class Translate names the method.
    std::unique_ptr<TranslateResponse> Translate(const SZWsPravix::Translate& parameters) override
    {
        return Invoke<TranslateResponse>(QStringLiteral("Translate"), parameters);
    }
    std::unique_ptr<DiccionarioResponse> Diccionario(const SZWsPravix::Diccionario& parameters) override
    {
        return Invoke<DiccionarioResponse>(QStringLiteral("Diccionario"), parameters);
    }
    std::unique_ptr<GetEspecificactionByLenguageResponse> GetEspecificactionByLenguage(
        const SZWsPravix::GetEspecificactionByLenguage& parameters) override
    {
        return Invoke<GetEspecificactionByLenguageResponse>(QStringLiteral("GetEspecificactionByLenguage"),
                                                            parameters);
    }
    std::unique_ptr<TranslateByAPIResponse> TranslateByAPI(
        const SZWsPravix::TranslateByAPI& parameters) override
    {
        return Invoke<TranslateByAPIResponse>(QStringLiteral("TranslateByAPI"), parameters);
    }
    QString Url() const override { return m_client->Url(); }

private:
    std::shared_ptr<TSoapClient> m_client;

    // Throws on every failure, so a returned pointer is never null. TResponse must be
    // default-constructible, and its ClassName must be registered.
    template <class TResponse>
    std::unique_ptr<TResponse> Invoke(const QString& operation, const TPravixRemotable& request)
    {
        // The lookup comes before the call, so an unregistered request type fails without any
        // network traffic.
        const TRemotableRegistration& in = RegistrationOf(request.ClassName());
        TSoapEnvelope envelope;
        request.WriteMembers(envelope.AddBody(in.Namespace, in.XmlName));
        const TSoapResponse answer = m_client->Call(InvokableRegistration().SoapAction(operation), envelope);

        auto response = std::make_unique<TResponse>();
        const TRemotableRegistration& out = RegistrationOf(response->ClassName());
        const TSoapNode* wrapper = answer.Result();
        // Compares the wrapper's name with the registered one, so an answer to a different
        // operation is refused instead of being read as a response with all members unset.
        if (!wrapper || wrapper->Name() != out.XmlName)
            throw EPravixWireError(QStringLiteral("La respuesta del servicio a %1 no trae el elemento %2")
                                       .arg(operation, out.XmlName));
        response->ReadMembers(*wrapper);
        return response;
    }
};

}  // namespace

// UseWSDL changes only how the address is treated; no description is fetched. An address of blanks
// alone counts as empty.
std::shared_ptr<IZWsPravix> GetIZWsPravix(bool UseWSDL, const QString& Addr,
                                          std::shared_ptr<TSoapClient> HTTPRIO)
{
    QString url = Addr.trimmed().isEmpty() ? DevelopmentAddress : Addr.trimmed();
    if (UseWSDL) {
        QUrl location(url);
        // A null string removes the query together with its question mark: an address ending in
        // ".svc?wsdl" becomes one ending in ".svc".
        location.setQuery(QString());
        url = location.toString();
    }
    return std::make_shared<TZWsPravixProxy>(url, std::move(HTTPRIO));
}

}  // namespace SZWsPravix
