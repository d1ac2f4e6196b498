/*
 * Turns table-described records and operations into SOAP calls and reads the answers back. A
 * record holds one slot per member of its type, and the type's table drives both writing and
 * reading. TServiceProxy finds the operation in its contract, settles the endpoint, builds the
 * envelope, sends it through the SOAP client and converts the reply to a record, bytes, an integer
 * or an updated message. A process-wide registry, guarded by one mutex, counts contract
 * registrations and finds contracts and record types by name.
 */
#include "content/SoapContract.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <utility>
#include <vector>

// The index found here also addresses the record's slots, which run parallel to Members. The
// comparison is case-sensitive.
int TRecordType::IndexOf(const QString& member) const
{
    for (int i = 0; i < Members.size(); ++i)
        if (Members[i].Name == member)
            return i;
    return -1;
}

// Sizes the slots once, so the type must outlive the record and its member list must not change
// while records of it exist.
TContractRecord::TContractRecord(const TRecordType& type) : m_type(&type), m_slots(type.Members.size()) {}

TContractRecord::~TContractRecord() = default;

// A misspelt member name raises here instead of reading as empty, so callers may use the name
// again without checking it.
const TContractRecord::Slot& TContractRecord::At(const QString& member) const
{
    const int i = m_type->IndexOf(member);
    if (i < 0)
        throw Exception(QStringLiteral("%1 has no member %2").arg(m_type->ClassName, member));
    return m_slots[size_t(i)];
}

TContractRecord::Slot& TContractRecord::At(const QString& member)
{
    // Casting const away is allowed because this overload runs only on a non-const record.
    return const_cast<Slot&>(static_cast<const TContractRecord*>(this)->At(member));
}

bool TContractRecord::IsSpecified(const QString& member) const
{
    return At(member).Specified;
}

// The value is stored as given and converted only when written, so a wrong type does not show
// here. Setting 0 or an empty text also marks the member as specified, and it will be sent.
void TContractRecord::SetValue(const QString& member, const QVariant& value)
{
    Slot& s = At(member);
    s.Value = value;
    s.Specified = true;
}

QVariant TContractRecord::Value(const QString& member) const
{
    const Slot& s = At(member);
    // An unset member reads as the zero of its kind, but stays unspecified and is not sent. An
    // unset enum thus reads as its first value; IsSpecified tells the two cases apart.
    if (s.Value.isValid())
        return s.Value;
    switch (m_type->Members[m_type->IndexOf(member)].Kind) {
        case TMemberKind::Int:
        case TMemberKind::Enum:
            return 0;
        case TMemberKind::Long:
            return qint64(0);
        case TMemberKind::Bytes:
            return QByteArray();
        default:
            return QString();
    }
}

// Takes ownership and frees the record held before, so pointers obtained earlier from Record
// become invalid. Passing null still marks the member as specified, which sends it as nil.
void TContractRecord::SetRecord(const QString& member, std::unique_ptr<TContractRecord> record)
{
    Slot& s = At(member);
    s.Nested = std::move(record);
    s.Specified = true;
}

// The record keeps ownership of what it returns. Null means the member was never set, was set to
// null, or is not a record member.
TContractRecord* TContractRecord::Record(const QString& member) const
{
    return At(member).Nested.get();
}

// The namespace and name given apply only to the enclosing element; the members inside use the
// namespace of their own type.
void TContractRecord::WriteTo(TSoapElement& parent, const QString& ns, const QString& element) const
{
    WriteMembers(parent.Add(ns, element));
}

void TContractRecord::WriteMembers(TSoapElement& element) const
{
    for (int i = 0; i < m_type->Members.size(); ++i) {
        const TMemberInfo& m = m_type->Members[i];
        const Slot& s = m_slots[size_t(i)];
        // Leaves the element out altogether, so the service can tell "not given" from 0 or an
        // empty text.
        if (!s.Specified)
            continue;
        if (m.Kind == TMemberKind::Record) {
            // A nested record's element goes out in the namespace of the nested type, unlike the
            // plain members below, which use that of the enclosing type.
            const TRecordType* nested = m.Nested();
            if (!s.Nested)
                element.Add(nested->Namespace, m.Element).SetNil();
            else
                s.Nested->WriteTo(element, nested->Namespace, m.Element);
            continue;
        }
        TSoapElement& e = element.Add(m_type->Namespace, m.Element);
        switch (m.Kind) {
            case TMemberKind::Int:
                e.SetText(QString::number(s.Value.toInt()));
                break;
            case TMemberKind::Long:
                e.SetText(QString::number(s.Value.toLongLong()));
                break;
            case TMemberKind::Bytes:
                e.SetBytes(s.Value.toByteArray());
                break;
            case TMemberKind::Enum: {
                const int v = s.Value.toInt();
                // With seven values, 0 to 6 pass and 7 raises. The envelope is still being built
                // at this point, so the operation is not sent.
                if (v < 0 || v >= m.EnumValues.size())
                    throw Exception(QStringLiteral("%1 is not a value of %2").arg(v).arg(m.Name));
                e.SetText(m.EnumValues[v]);
                break;
            }
            default:
                e.SetText(s.Value.toString());
        }
    }
}

void TContractRecord::ReadFrom(const TSoapNode& node)
{
    // Every member is read aside first: an answer refused half-way (a value
    // the contract does not list, a number that is none) leaves the record
    // as the caller had it, not partly overwritten.
    std::vector<std::pair<size_t, Slot>> read;
    for (int i = 0; i < m_type->Members.size(); ++i) {
        const TMemberInfo& m = m_type->Members[i];
        const TSoapNode* c = node.Child(m.Element);
        // A member missing from the answer keeps its present value. This matters for messages,
        // where the record already holds what was sent.
        if (!c)
            continue;
        Slot s;
        s.Specified = true;
        // Numbers and enum values are matched without surrounding blanks, so " 12 " reads as 12;
        // text members take the untrimmed text below.
        const QString text = c->Text().trimmed();
        bool ok = true;
        switch (m.Kind) {
            case TMemberKind::Int:
                // A nil number becomes 0 and counts as specified, so sending the record again
                // would write 0, not nil.
                s.Value = c->IsNil() ? 0 : text.toInt(&ok);
                break;
            case TMemberKind::Long:
                s.Value = c->IsNil() ? qint64(0) : text.toLongLong(&ok);
                break;
            case TMemberKind::Bytes:
                s.Value = c->Bytes();
                break;
            case TMemberKind::Enum: {
                const qsizetype ordinal = m.EnumValues.indexOf(text);
                // A name outside the list gives -1, which is refused below before anything is
                // stored.
                ok = ordinal >= 0;
                s.Value = int(ordinal);
                break;
            }
            case TMemberKind::Record:
                // For a nil record the slot stays without a nested one, and storing it drops the
                // record the member held before.
                if (!c->IsNil()) {
                    s.Nested = m.Nested()->Make();
                    // The answer goes into a fresh record, not the old nested one, so nothing of
                    // the old one is mixed in. If this inner read raises, the outer record is
                    // still untouched.
                    s.Nested->ReadFrom(*c);
                }
                break;
            default:
                s.Value = c->Text();
        }
        if (!ok)
            throw ENetError(
                TNetErrorKind::Protocol,
                QStringLiteral("The answer's %1 \"%2\" is not a valid value").arg(m.Element, text));
        read.emplace_back(size_t(i), std::move(s));
    }
    // Nothing is refused any more from here on. Replaced nested records are freed, so the caller
    // must fetch pointers to them again.
    for (auto& [index, slot] : read)
        m_slots[index] = std::move(slot);
}

const TOperationInfo* TServiceContract::Find(const QString& operation) const
{
    // The result points into Operations and stays valid only while that list is left alone.
    for (const TOperationInfo& op : Operations)
        if (op.Name == operation)
            return &op;
    return nullptr;
}

QString TServiceContract::Action(const QString& operation) const
{
    // Works on a copy because QString::replace changes the string it is called on.
    QString a = ActionPattern;
    return a.replace(QLatin1String("%operationName%"), operation);
}

namespace {

// Holds plain pointers and owns none of them, so registered contracts and types must live as long
// as the process. Lock guards all three tables.
struct TRegistry {
    QMutex Lock;
    QHash<QString, int> Counts;
    QHash<QString, const TServiceContract*> Contracts;
    QHash<QString, const TRecordType*> Types;  // "ns|wire"
};

TRegistry& Registry()
{
    static TRegistry r;
    return r;
}

}  // namespace

bool RegisterContract(const TServiceContract& contract)
{
    TRegistry& r = Registry();
    QMutexLocker lock(&r.Lock);
    // Indexing creates a missing entry as 0, so the first registration reaches 1 and goes on to
    // bind. Contracts are told apart by interface name only: a second one under the same name is
    // counted but not stored.
    int& count = r.Counts[contract.Interface];
    ++count;
    if (count > 1)
        return false;
    r.Contracts.insert(contract.Interface, &contract);
    for (auto type : contract.Records) {
        const TRecordType* t = type();
        // The namespace is part of the key because services reuse wire names: T_SALIDA exists in
        // both the MTOM and the HTTPRIO namespace.
        r.Types.insert(t->Namespace + QLatin1Char('|') + t->WireName, t);
    }
    return true;
}

int ContractLoadCount(const QString& interfaceName)
{
    TRegistry& r = Registry();
    QMutexLocker lock(&r.Lock);
    // Gives 0 for an unknown name without adding an entry.
    return r.Counts.value(interfaceName);
}

const TServiceContract* RegisteredContract(const QString& interfaceName)
{
    TRegistry& r = Registry();
    QMutexLocker lock(&r.Lock);
    return r.Contracts.value(interfaceName);
}

const TRecordType* RegisteredRecordType(const QString& ns, const QString& wireName)
{
    TRegistry& r = Registry();
    QMutexLocker lock(&r.Lock);
    return r.Types.value(ns + QLatin1Char('|') + wireName);
}

QString DocServiceDevelopmentBase()
{
    // Read on every call, so a changed variable takes effect with the next proxy built without an
    // address. A value of blanks counts as unset.
    const QString v = qEnvironmentVariable("OSTRAK_DOC_SERVICE_DEV_BASE").trimmed();
    QString base = v.isEmpty() ? QStringLiteral("http://127.0.0.1") : v;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

TServiceProxy::TServiceProxy(const TServiceContract& contract, bool wsdl, const QString& address,
                             std::shared_ptr<TSoapClient> client)
    : m_contract(&contract), m_wsdl(wsdl), m_address(address), m_client(std::move(client))
{
    if (m_address.trimmed().isEmpty())
        m_address =
            DocServiceDevelopmentBase() + contract.DefaultPath + (wsdl ? contract.WsdlQuery : QString());
    if (!m_client)
        m_client = std::make_shared<TSoapClient>();
    // Without WSDL the address is the endpoint itself. In WSDL mode the client's URL is left alone
    // until the first call resolves it, so construction does no network access.
    if (!m_wsdl) {
        m_client->SetUrl(m_address);
        m_resolved = true;
    }
}

QString TServiceProxy::Url() const
{
    // Before the WSDL has been read this is the address of the WSDL, afterwards the endpoint in
    // use.
    return m_resolved ? m_client->Url() : m_address;
}

namespace {

const TSoapNode* ChildNamed(const TSoapNode* node, const QString& name, const QString& attr,
                            const QString& value)
{
    // Accepting null lets Resolve chain its lookups: a missing service gives a missing port, and
    // one check at the end covers both.
    if (!node)
        return nullptr;
    for (const TSoapNode* c : node->Children(name))
        if (c->Attribute(attr) == value)
            return c;
    return nullptr;
}

}  // namespace

// Runs before each send but does its work once. A failure leaves m_resolved false, so the next
// call tries again.
void TServiceProxy::Resolve()
{
    if (m_resolved)
        return;
    // Uses the SOAP client's settings, so the WSDL is fetched under the same HTTP options as the
    // calls.
    THttpClient http(m_client->Settings());
    const THttpResponse answer = http.Get(m_address);
    if (answer.Status < 200 || answer.Status > 299)
        throw ENetError(
            TNetErrorKind::Protocol,
            QStringLiteral("HTTP %1 while reading the WSDL at %2").arg(answer.Status).arg(m_address),
            QString(), answer.Status);
    TSoapDocument doc(answer.Body, answer.Body);
    const TSoapNode* service =
        ChildNamed(doc.Root(), QStringLiteral("service"), QStringLiteral("name"), m_contract->ServiceName);
    const TSoapNode* port =
        ChildNamed(service, QStringLiteral("port"), QStringLiteral("name"), m_contract->PortName);
    const TSoapNode* address = port ? port->Child(QStringLiteral("address")) : nullptr;
    const QString location = address ? address->Attribute(QStringLiteral("location")) : QString();
    // Covers a missing service, port, address element or location attribute alike.
    if (location.isEmpty())
        throw ENetError(TNetErrorKind::Protocol,
                        QStringLiteral("The WSDL at %1 has no address for service %2, port %3")
                            .arg(m_address, m_contract->ServiceName, m_contract->PortName));
    m_client->SetUrl(location);
    m_resolved = true;
}

TSoapResponse TServiceProxy::Send(const TOperationInfo& op, const QList<TSoapArg>& args,
                                  const TContractRecord* message)
{
    Resolve();
    TSoapEnvelope env;
    for (const TSoapHeader* h : m_headers)
        h->WriteHeader(env);
    // A message record is the body itself, under its own name and namespace; the operation name
    // then appears only in the action.
    if (message) {
        TSoapElement& body = env.AddBody(message->Type().Namespace, message->Type().WireName);
        message->WriteMembers(body);
    } else {
        TSoapElement& body = env.AddBody(m_contract->Namespace, op.Name);
        // Arguments and parameters are paired by index below, so a differing count has to be
        // stopped first.
        if (args.size() != op.Params.size())
            throw Exception(QStringLiteral("%1 takes %2 arguments").arg(op.Name).arg(op.Params.size()));
        for (int i = 0; i < op.Params.size(); ++i) {
            const TParamInfo& p = op.Params[i];
            const QString ns = p.DataContract ? m_contract->DataContractNs : m_contract->Namespace;
            // The argument's own type decides how it is written, not p.Kind. A null record still
            // produces its element, marked nil, so the parameter is not missing from the request.
            if (const auto* r = std::get_if<const TContractRecord*>(&args[i])) {
                if (*r)
                    (*r)->WriteTo(body, ns, p.Element);
                else
                    body.Add(ns, p.Element).SetNil();
            } else if (const auto* b = std::get_if<QByteArray>(&args[i])) {
                body.Add(ns, p.Element).SetBytes(*b);
            } else {
                body.Add(ns, p.Element).SetText(std::get<QString>(args[i]));
            }
        }
    }
    // An operation that sends or returns a file gets the transfer time-out.
    bool moves = message != nullptr || op.Result == TResultKind::Bytes || op.Result == TResultKind::Message;
    // One Bytes parameter is enough: MigrateFileOnNativeStorage returns a record but uploads a
    // file, and so gets the longer-running Transfer call.
    for (const TParamInfo& p : op.Params)
        moves = moves || p.Kind == TParamKind::Bytes;
    return m_client->Call(m_contract->Action(op.Name), env, TSoapEncoding::Inline, std::nullopt,
                          moves ? TNetCall::Transfer : TNetCall::Plain);
}

// Folds three cases into null: no result wrapper, no result element, and a nil one. Callers cannot
// tell them apart.
const TSoapNode* TServiceProxy::ResultNode(const TSoapResponse& response, const TOperationInfo& op) const
{
    const TSoapNode* wrapper = response.Result();
    if (!wrapper)
        return nullptr;
    const TSoapNode* result = wrapper->Child(op.ResultElement);
    return result && !result->IsNil() ? result : nullptr;
}

namespace {

// Raises before anything is sent if the name is unknown or the table gives it another result kind
// than the calling method handles.
const TOperationInfo& Need(const TServiceContract& c, const QString& operation, TResultKind kind)
{
    const TOperationInfo* op = c.Find(operation);
    if (!op || op->Result != kind)
        throw Exception(QStringLiteral("%1 has no operation %2 of that kind").arg(c.Interface, operation));
    return *op;
}

}  // namespace

std::unique_ptr<TContractRecord> TServiceProxy::CallRecord(const QString& operation,
                                                           const QList<TSoapArg>& args)
{
    const TOperationInfo& op = Need(*m_contract, operation, TResultKind::Record);
    const TSoapResponse response = Send(op, args, nullptr);
    const TSoapNode* node = ResultNode(response, op);
    if (!node)
        return nullptr;
    // The type comes from the operation table, so the caller may cast the record only to the class
    // that type creates.
    auto record = op.ResultType()->Make();
    record->ReadFrom(*node);
    return record;
}

QByteArray TServiceProxy::CallBytes(const QString& operation, const QList<TSoapArg>& args)
{
    const TOperationInfo& op = Need(*m_contract, operation, TResultKind::Bytes);
    const TSoapResponse response = Send(op, args, nullptr);
    const TSoapNode* node = ResultNode(response, op);
    return node ? node->Bytes() : QByteArray();
}

int TServiceProxy::CallInt(const QString& operation, const QList<TSoapArg>& args)
{
    const TOperationInfo& op = Need(*m_contract, operation, TResultKind::Int);
    const TSoapResponse response = Send(op, args, nullptr);
    const TSoapNode* node = ResultNode(response, op);
    // Absent or nil reads as 0, but text that is no integer raises. A caller therefore cannot tell
    // a returned 0 from a missing result.
    if (!node)
        return 0;
    bool ok = false;
    const int v = node->Text().trimmed().toInt(&ok);
    if (!ok)
        throw ENetError(
            TNetErrorKind::Protocol,
            QStringLiteral("The answer's %1 \"%2\" is not an integer").arg(op.ResultElement, node->Text()));
    return v;
}

void TServiceProxy::CallMessage(const QString& operation, TContractRecord& message)
{
    const TOperationInfo& op = Need(*m_contract, operation, TResultKind::Message);
    // The envelope is complete before the reply is read, so using the same record for both
    // directions does not disturb the request.
    const TSoapResponse response = Send(op, {}, &message);
    const TSoapNode* wrapper = response.Result();
    if (!wrapper)
        return;
    // The reply is the record element itself, or the record inside a wrapper
    // named after the operation.
    if (wrapper->Name() != message.Type().WireName) {
        // If neither name matches, the wrapper itself is read, and members not found in it keep
        // their values.
        if (const TSoapNode* inner = wrapper->Child(message.Type().WireName))
            wrapper = inner;
    }
    message.ReadFrom(*wrapper);
}
