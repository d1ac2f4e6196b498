/*
 * Describes the integration service as data and provides the typed proxy that calls it. Contract()
 * lists the operations with their parameters and result kinds, and T_SALIDA_Type() describes the
 * record most of them return. Each proxy method passes its own name to the generic TServiceProxy,
 * which was built on that contract, and converts the answer to the declared type. The factory at
 * the end registers the contract before it creates a proxy, so callers need no separate step.
 */
#include "content/SHTTPRIOServiceManager.h"

namespace SHTTPRIOServiceManager {

// The factory in the last member creates a T_SALIDA2, which is what makes the unchecked cast in
// Rec valid; change the two together. The static local keeps the returned pointer valid for the
// rest of the program.
const TRecordType* T_SALIDA_Type()
{
    static const TRecordType t{
        QStringLiteral("T_SALIDA2"),
        QStringLiteral("T_SALIDA"),
        DataContractNs,
        {{QStringLiteral("CODIGO_SALIDA"), QStringLiteral("CODIGO_SALIDA"), TMemberKind::Int, nullptr, {}},
         {QStringLiteral("DESCRIPCION_SALIDA"),
          QStringLiteral("DESCRIPCION_SALIDA"),
          TMemberKind::String,
          nullptr,
          {}}},
        [] { return std::unique_ptr<TContractRecord>(new T_SALIDA2); }};
    return &t;
}

namespace {

// Builds one row of the operation table. The result element is the name plus "Result":
// IsServiceOnline gives IsServiceOnlineResult. Only Record rows get a result type; Bytes and Int
// rows leave it at its default.
TOperationInfo HttpOp(const char* name, TResultKind kind, bool bytesParam = false)
{
    TOperationInfo op;
    op.Name = QLatin1String(name);
    if (bytesParam)
        op.Params = {{QStringLiteral("P_ObjectFileSOAP"), TParamKind::Bytes, true, false}};
    op.Result = kind;
    op.ResultElement = op.Name + QStringLiteral("Result");
    if (kind == TResultKind::Record)
        op.ResultType = T_SALIDA_Type;
    return op;
}

constexpr TResultKind HttpSalida = TResultKind::Record;

}  // namespace

const TServiceContract& Contract()
{
    // The lambda fills the contract once, on first use, and later calls return the same constant
    // object. Proxies can therefore be built on it without assembling the table again.
    static const TServiceContract c = [] {
        TServiceContract s;
        s.Interface = QStringLiteral("IHTTPRIOServiceManager");
        s.Guid = QLatin1String(IHTTPRIOServiceManager::IID);
        s.Namespace = ServiceNs;
        s.ActionPattern =
            QStringLiteral("Vantrel.HTTPRIO.Documentation/IHTTPRIOServiceManager/%operationName%");
        s.DataContractNs = DataContractNs;
        s.Encoding = QStringLiteral("utf-8");
        s.ServiceName = QStringLiteral("SHTTPRIOServiceManager");
        s.PortName = QStringLiteral("BasicHttpBinding_IHTTPRIOServiceManager");
        s.DefaultPath = QStringLiteral("/SHTTPRIOServiceManager.svc");
        s.WsdlQuery = QStringLiteral("?wsdl");
        // The names must match those of the proxy methods below, which send their own name as the
        // operation. Only the two rows with true take the byte parameter, and these are the two
        // methods defined with OPB.
        s.Operations = {
            HttpOp("DeleteFileByKey", HttpSalida),
            HttpOp("GetFileNameByKey", HttpSalida),
            HttpOp("GetFileUploadByKey", TResultKind::Bytes),
            HttpOp("LoadInSGDServerWithSerial", HttpSalida, true),
            HttpOp("LoadInIntegrationServer", HttpSalida, true),
            HttpOp("GetInfoSerialToUploadFile", HttpSalida),
            HttpOp("GetInterfaceInstalledOnServer", TResultKind::Int),
            HttpOp("GetURLDocumentViewerOnServer", HttpSalida),
            HttpOp("IsServiceOnline", HttpSalida),
            HttpOp("ViewListSerialsBySerie", HttpSalida),
            HttpOp("ViewListSerialsByDependency", HttpSalida),
            HttpOp("GetInfoDocumentBySerie", HttpSalida),
            HttpOp("GetInfoExpedienteBySerie", HttpSalida),
        };
        s.Records = {T_SALIDA_Type};
        return s;
    }();
    return c;
}

void RegisterService()
{
    RegisterContract(Contract());
}

// release() hands ownership from the generic record pointer to the typed one, so the record is
// freed exactly once. A null record stays null here, and the caller has to check for it.
PSalida IHTTPRIOServiceManager::Rec(const QString& op, const QList<TSoapArg>& args)
{
    return PSalida(static_cast<T_SALIDA2*>(m_proxy->CallRecord(op, args).release()));
}

// #N turns the method name into the operation text, so OP0(IsServiceOnline) calls
// "IsServiceOnline". Renaming a method therefore also changes the operation requested.
#define OP0(N)                          \
    PSalida IHTTPRIOServiceManager::N() \
    {                                   \
        return Rec(QStringLiteral(#N)); \
    }
// The braces make a list of one argument, matching the single P_ObjectFileSOAP parameter that the
// contract declares for these operations.
#define OPB(N)                                             \
    PSalida IHTTPRIOServiceManager::N(const QByteArray& b) \
    {                                                      \
        return Rec(QStringLiteral(#N), {b});               \
    }

OP0(DeleteFileByKey)
OP0(GetFileNameByKey)
OPB(LoadInSGDServerWithSerial)
OPB(LoadInIntegrationServer)
OP0(GetInfoSerialToUploadFile)
OP0(GetURLDocumentViewerOnServer)
OP0(IsServiceOnline)
OP0(ViewListSerialsBySerie)
OP0(ViewListSerialsByDependency)
OP0(GetInfoDocumentBySerie)
OP0(GetInfoExpedienteBySerie)
#undef OP0
#undef OPB

QByteArray IHTTPRIOServiceManager::GetFileUploadByKey()
{
    // Bypasses Rec because the contract gives this operation a Bytes result, with no record to
    // cast.
    return m_proxy->CallBytes(QStringLiteral("GetFileUploadByKey"));
}

int IHTTPRIOServiceManager::GetInterfaceInstalledOnServer()
{
    // The contract declares this result as Int, so the number comes back directly, without a code
    // or description beside it.
    return m_proxy->CallInt(QStringLiteral("GetInterfaceInstalledOnServer"));
}

// Returns a new proxy owned by the caller. The shared client is moved on into the TServiceProxy,
// which avoids an extra reference count change.
std::unique_ptr<IHTTPRIOServiceManager> GetIHTTPRIOServiceManager(bool useWSDL, const QString& address,
                                                                  std::shared_ptr<TSoapClient> client)
{
    // Runs on every call, so RegisterContract has to accept the same contract repeatedly.
    RegisterService();
    return std::make_unique<IHTTPRIOServiceManager>(
        std::make_unique<TServiceProxy>(Contract(), useWSDL, address, std::move(client)));
}

}  // namespace SHTTPRIOServiceManager
