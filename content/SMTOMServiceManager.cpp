/*
 * Maps the typed calls of IMTOMServiceManager onto the generic SOAP proxy by means of static
 * tables. The record descriptions say how members are named and encoded, and Contract gathers them
 * with the operation table into one object that lives as long as the process. A proxy method
 * passes its own name as text to TServiceProxy, which looks it up in that table to learn the
 * parameters, result kind and reply type. Table and methods must therefore agree in name, kind and
 * argument order. GetIMTOMServiceManager registers the contract before it builds a proxy on it.
 */
#include "content/SMTOMServiceManager.h"

namespace SMTOMServiceManager {

namespace {

TMemberInfo I(const char* n)
{
    return {QLatin1String(n), QLatin1String(n), TMemberKind::Int, nullptr, {}};
}
// Kept apart from Int because the reply is parsed with toLongLong: 3000000000 is accepted here,
// while toInt would fail on it and the whole answer would be refused.
TMemberInfo L(const char* n)
{
    return {QLatin1String(n), QLatin1String(n), TMemberKind::Long, nullptr, {}};
}
TMemberInfo S(const char* n)
{
    return {QLatin1String(n), QLatin1String(n), TMemberKind::String, nullptr, {}};
}
TMemberInfo B(const char* n)
{
    return {QLatin1String(n), QLatin1String(n), TMemberKind::Bytes, nullptr, {}};
}
// Takes the nested type's function, not its result, so the nested description is looked up only
// when something needs it, such as WriteMembers or ReadFrom.
TMemberInfo R(const char* n, const TRecordType* (*t)())
{
    return {QLatin1String(n), QLatin1String(n), TMemberKind::Record, t, {}};
}

// The stored lambda is what Make runs to create an empty T. T's constructor calls back into its
// own _Type function, so the lambda must not run while that function's static is still being
// initialised; here it is only stored.
template <class T>
TRecordType Type(const char* cls, const char* wire, const QString& ns, QList<TMemberInfo> members)
{
    return {QLatin1String(cls), QLatin1String(wire), ns, std::move(members),
            [] { return std::unique_ptr<TContractRecord>(new T); }};
}

}  // namespace

const TRecordType* T_SALIDA_Type()
{
    static const TRecordType t = Type<T_SALIDA2>("T_SALIDA2", "T_SALIDA", DataContractNs,
                                                 {I("CODIGO_SALIDA"), S("DESCRIPCION_SALIDA")});
    return &t;
}
const TRecordType* T_KEY_HEADER_ATACHMENT_Type()
{
    // The first name is the C++ class, used in the error for an unknown member; the second,
    // without the 2, is the wire name under which the type is registered.
    static const TRecordType t = Type<T_KEY_HEADER_ATACHMENT2>(
        "T_KEY_HEADER_ATACHMENT2", "T_KEY_HEADER_ATACHMENT", DataContractNs, {I("EMPRESA"), S("GUID")});
    return &t;
}
const TRecordType* T_KEY_DETAIL_ATACHMENT_Type()
{
    static const TRecordType t =
        Type<T_KEY_DETAIL_ATACHMENT2>("T_KEY_DETAIL_ATACHMENT2", "T_KEY_DETAIL_ATACHMENT", DataContractNs,
                                      {I("DETAIL"), I("EMPRESA"), I("HEADER")});
    return &t;
}
const TRecordType* T_KEY_COPY_ATACHMENT_Type()
{
    static const TRecordType t =
        Type<T_KEY_COPY_ATACHMENT2>("T_KEY_COPY_ATACHMENT2", "T_KEY_COPY_ATACHMENT", DataContractNs,
                                    {S("ANEXO"), I("EMPRESA"), S("PARENT")});
    return &t;
}
const TRecordType* T_FILE_DATABASE_Type()
{
    static const TRecordType t = [] {
        // Name and Element differ for this member: code sets and reads it as FILE_, while
        // WriteMembers and ReadFrom use the element FILE. Renaming Name would break lookups by
        // member name, renaming Element the exchange with the service.
        TMemberInfo file = S("FILE_");
        file.Element = QStringLiteral("FILE");
        return Type<T_FILE_DATABASE2>(
            "T_FILE_DATABASE2", "T_FILE_DATABASE", DataContractNs,
            {I("EMPRESA"), file, S("GUID"), S("LLAVE"), S("PROGRAMA"), S("TABLA"), I("Tipo")});
    }();
    return &t;
}
const TRecordType* T_KEY_FILE_Type()
{
    static const TRecordType t = Type<T_KEY_FILE2>(
        "T_KEY_FILE2", "T_KEY_FILE", DataContractNs,
        {I("CODIGO_EMPLEADO"), I("CODIGO_EMPRESA"), S("CODIGO_PROGRAMA"), I("IDFLUJO"), I("REGISTRO")});
    return &t;
}
const TRecordType* T_INFO_SIGNER_Type()
{
    // All the members are text, so leading zeros survive: a numeroDocumento of "00123" travels
    // unchanged, where an Int member would send 123.
    static const TRecordType t =
        Type<T_INFO_SIGNER2>("T_INFO_SIGNER2", "T_INFO_SIGNER", DataContractNs,
                             {S("apellidos"), S("celular"), S("correo"), S("nombredocumento"), S("nombres"),
                              S("numeroDocumento"), S("otp"), S("tipoDocumento")});
    return &t;
}
const TRecordType* T_INFO_FILE_Type()
{
    // IDENTIFICACION_EMPLEADO is the one Long, as its value may exceed 2147483647. The two FECHA
    // members are plain text: nothing here parses or checks them as dates.
    static const TRecordType t =
        Type<T_INFO_FILE2>("T_INFO_FILE2", "T_INFO_FILE", DataContractNs,
                           {I("CODIGO_EMPRESA"), S("CODIGO_MODULO"), S("CODIGO_PROGRAMA"), S("EXTENSION"),
                            S("FECHA_DIGITALIZACION"), S("FECHA_PRODUCCION"), L("IDENTIFICACION_EMPLEADO"),
                            S("IP"), S("MAQUINA"), S("NOMBRE_ARCHIVO"), S("NOMBRE_PRESENTACION"),
                            I("NUMERO_FOLIOS"), I("REGISTRO"), I("TIPO_DOCUMENTO"), S("USUARIO")});
    return &t;
}
const TRecordType* ObjectFileMTOM_Type()
{
    // The record itself is in the service namespace, but its nested records bring their own:
    // WriteMembers takes the namespace of InfoFile and InfoMessage from the nested type.
    static const TRecordType t = Type<ObjectFileMTOM>(
        "ObjectFileMTOM", "ObjectFileMTOM", ServiceNs,
        {R("InfoFile", T_FILE_DATABASE_Type), R("InfoMessage", T_SALIDA_Type), B("ObjectFile")});
    return &t;
}
const TRecordType* SignFileMTOM_Type()
{
    static const TRecordType t =
        Type<SignFileMTOM>("SignFileMTOM", "SignFileMTOM", ServiceNs,
                           {R("InfoFile", T_FILE_DATABASE_Type), R("InfoMessage", T_SALIDA_Type),
                            R("InfoSigner", T_INFO_SIGNER_Type), B("ObjectFile")});
    return &t;
}
const TRecordType* ObjectFileSOAP_Type()
{
    static const TRecordType t = [] {
        // An enum is stored as its position in this list, so the order must stay that of
        // T_OPTIONS. SaveToFile is 4 there and entry 4 here; a value inserted in only one of the
        // two would shift the later ones without any error.
        TMemberInfo options{
            QStringLiteral("OptionsFile"),
            QStringLiteral("OptionsFile"),
            TMemberKind::Enum,
            nullptr,
            {QStringLiteral("SaveAll"), QStringLiteral("SaveToData"), QStringLiteral("SaveToDataFile"),
             QStringLiteral("SaveToDataService"), QStringLiteral("SaveToFile"),
             QStringLiteral("SaveToFileService"), QStringLiteral("SaveToService")}};
        // InfoFile is a T_INFO_FILE here, not the T_FILE_DATABASE that the two MTOM records carry
        // under the same member name.
        return Type<ObjectFileSOAP>(
            "ObjectFileSOAP", "ObjectFileSOAP", ServiceNs,
            {R("InfoFile", T_INFO_FILE_Type), R("InfoMessage", T_SALIDA_Type), B("ObjectFile"), options});
    }();
    return &t;
}

namespace {

// The Bytes kind makes Send choose the transfer time-out even when the operation returns only a
// record.
TParamInfo Bytes(const char* e)
{
    return {QLatin1String(e), TParamKind::Bytes, true, false};
}
TParamInfo Text(const char* e)
{
    return {QLatin1String(e), TParamKind::String, true, false};
}
// Only the element name is fixed here, not the record type. P_KEY_FILE carries a
// T_KEY_HEADER_ATACHMENT2 in GetFileNameFromGuidW and a T_KEY_FILE2 in GetFileNameFromDataBaseW;
// the method signatures decide which.
TParamInfo Rec(const char* e)
{
    return {QLatin1String(e), TParamKind::Record, true, true};
}

TOperationInfo Op(const char* name, QList<TParamInfo> params, TResultKind kind)
{
    TOperationInfo op;
    op.Name = QLatin1String(name);
    op.Params = std::move(params);
    op.Result = kind;
    // The reply wraps its value in an element named after the operation: IsServiceOnline answers
    // in IsServiceOnlineResult, which ResultNode looks for. Message operations get none, because
    // CallMessage goes by the record's wire name.
    if (kind == TResultKind::Record || kind == TResultKind::Bytes || kind == TResultKind::Int)
        op.ResultElement = op.Name + QStringLiteral("Result");
    // Every Record operation of this contract answers with a T_SALIDA. IMTOMServiceManager::Rec
    // casts on that basis, so another type here would make its cast wrong.
    if (kind == TResultKind::Record)
        op.ResultType = T_SALIDA_Type;
    return op;
}
// The parameter list stays empty because the message record is the whole request body.
TOperationInfo Msg(const char* name, const TRecordType* (*t)())
{
    TOperationInfo op = Op(name, {}, TResultKind::Message);
    op.ResultType = t;
    return op;
}

constexpr TResultKind Salida = TResultKind::Record;
constexpr TResultKind Raw = TResultKind::Bytes;

}  // namespace

// Built once, on first use. The registry and the proxies hold pointers to this object, so it must
// neither move nor change afterwards.
const TServiceContract& Contract()
{
    static const TServiceContract c = [] {
        TServiceContract s;
        s.Interface = QStringLiteral("IMTOMServiceManager");
        s.Guid = QLatin1String(IMTOMServiceManager::IID);
        s.Namespace = ServiceNs;
        // Action puts the operation name in place of the marker, so Version becomes
        // "Vantrel.MTOM.Documentation/IMTOMServiceManager/Version".
        s.ActionPattern = QStringLiteral("Vantrel.MTOM.Documentation/IMTOMServiceManager/%operationName%");
        s.DataContractNs = DataContractNs;
        s.Encoding = QStringLiteral("utf-8");
        // Service and port name are compared with the name attributes in the WSDL; if either
        // differs, Resolve finds no address and raises.
        s.ServiceName = QStringLiteral("SMTOMServiceManager");
        s.PortName = QStringLiteral("BasicHttpBinding_IMTOMServiceManager");
        // Used only when the caller gives no address. The leading slash is needed, because the
        // base it is appended to has its trailing slashes removed.
        s.DefaultPath = QStringLiteral("/MTOMServiceManager/SMTOMServiceManager.svc");
        s.WsdlQuery = QStringLiteral("?singleWsdl");
        // Lookup is by name, so the order of the rows is free. Within a row the parameter order is
        // binding, since Send pairs arguments with parameters by position.
        s.Operations = {
            Op("CreateTemplateOnProvider", {Rec("_infoFile")}, Salida),
            Op("CreateSecureTemplateLumeria", {}, Salida),
            Op("TaskAfterSignOnProvider", {}, Salida),
            Op("IsSignatureActive", {}, Salida),
            Op("GetSignerFromWebServer", {}, Salida),
            Op("GetSecureDocumentLumeria", {Bytes("P_ObjectFileSOAP")}, Salida),
            Msg("GetSecureDocumentFromProvider", ObjectFileMTOM_Type),
            Op("GetTokenSignFromProvider", {Rec("P_INFO_SIGNER")}, Salida),
            Msg("ElectronicSignBinaryOnProvider", SignFileMTOM_Type),
            Msg("StampBinaryOnProvider", ObjectFileMTOM_Type),
            Msg("SignDigitalBinaryOnProvider", ObjectFileMTOM_Type),
            Msg("LoadFileOnNativeStorage", ObjectFileMTOM_Type),
            Op("LoadFileOnNativeStorageLumeria", {Bytes("P_ObjectFileSOAP")}, Salida),
            Op("MigrateFileOnNativeStorage", {Bytes("P_ObjectFileSOAP")}, Salida),
            Op("CopyFileOnNativeStorage", {Rec("P_KEY_COPY")}, Salida),
            Op("ViewListOfAttachments", {}, Salida),
            Op("GetFileFromNativeStorage", {}, Raw),
            Op("DropFileOnNativeStorage", {}, Salida),
            Op("DropAllFilesOnNativeStorage", {}, Salida),
            Op("CreateItemsAppSettings", {}, Salida),
            Op("SetDBConnectionAppSettings", {Text("CONN"), Text("PROVIDER")}, Salida),
            Op("SetImpersonationAppSettings", {Text("USER"), Text("PASSWORD"), Text("DOMAIN")}, Salida),
            Op("IsServiceOnline", {}, Salida),
            Op("VerifyConfigurationSettings", {}, Salida),
            Msg("LoadFileInServer", ObjectFileSOAP_Type),
            Op("GetFileUploadFromDataBase", {}, Raw),
            Op("DeleteFileOnDataBase", {}, Salida),
            Op("DeleteAllFileOnDataBase", {}, Salida),
            Op("GetFileNameFromDataBase", {}, Salida),
            Op("GetFileNameFromGuidW", {Rec("P_KEY_FILE")}, Salida),
            Op("GetFileNameFromDataBaseW", {Rec("P_KEY_FILE")}, Salida),
            Op("GetFileUploadFromDataBaseW", {Rec("P_KEY_FILE")}, Raw),
            Op("DeleteFileOnDataBaseW", {Rec("P_KEY_FILE")}, Salida),
            Op("DropFileFromStorageGUID", {Rec("P_KEY_FILE")}, Salida),
            Op("DropFileOnNativeStorageW", {Rec("P_KEY_FILE")}, Salida),
            Op("DropAllFilesOnNativeStorageW", {Rec("P_KEY_FILE")}, Salida),
            Op("GetFileFromNativeStorageW", {Rec("P_KEY_FILE")}, Raw),
            Op("GetFileFromStorageGUID", {Rec("P_KEY_FILE")}, Raw),
            Op("ViewListOfAttachmentsW", {Rec("P_KEY_FILE")}, Salida),
            Op("Version", {}, Salida),
        };
        // Lists the functions that RegisterContract calls to file each type by namespace and wire
        // name. A type left out could still be sent, but RegisteredRecordType would not find it.
        s.Records = {T_SALIDA_Type,
                     T_KEY_HEADER_ATACHMENT_Type,
                     T_KEY_DETAIL_ATACHMENT_Type,
                     T_KEY_COPY_ATACHMENT_Type,
                     T_FILE_DATABASE_Type,
                     T_KEY_FILE_Type,
                     T_INFO_SIGNER_Type,
                     T_INFO_FILE_Type,
                     ObjectFileMTOM_Type,
                     SignFileMTOM_Type,
                     ObjectFileSOAP_Type};
        return s;
    }();
    return c;
}

void RegisterService()
{
    RegisterContract(Contract());
}

// The downcast holds because CallRecord creates its result from the ResultType that Op set, whose
// factory makes a T_SALIDA2. A null result passes through as an empty PSalida.
PSalida IMTOMServiceManager::Rec(const QString& op, const QList<TSoapArg>& args)
{
    return PSalida(static_cast<T_SALIDA2*>(m_proxy->CallRecord(op, args).release()));
}

// The method name doubles as the operation name through #N, so renaming a method also changes what
// is looked up. A name missing from the table is noticed only when the call is made, as an
// exception.
#define OP0(N)                          \
    PSalida IMTOMServiceManager::N()    \
    {                                   \
        return Rec(QStringLiteral(#N)); \
    }
#define OPB(N)                                      \
    PSalida IMTOMServiceManager::N(const TBytes& b) \
    {                                               \
        return Rec(QStringLiteral(#N), {b});        \
    }
// The cast to the base pointer selects the record alternative of TSoapArg. A null r stays null and
// is sent as a nil element, not left out.
#define OPR(N, T)                                                                 \
    PSalida IMTOMServiceManager::N(const T* r)                                    \
    {                                                                             \
        return Rec(QStringLiteral(#N), {static_cast<const TContractRecord*>(r)}); \
    }
// Skips Rec because the operation is declared Raw; CallRecord would reject it for its result kind.
#define OPRAW0(N)                                      \
    TBytes IMTOMServiceManager::N()                    \
    {                                                  \
        return m_proxy->CallBytes(QStringLiteral(#N)); \
    }
#define OPRAWR(N, T)                                                                             \
    TBytes IMTOMServiceManager::N(const T* r)                                                    \
    {                                                                                            \
        return m_proxy->CallBytes(QStringLiteral(#N), {static_cast<const TContractRecord*>(r)}); \
    }
// The record is both request and reply: after the call m holds what the service returned, and
// members missing from the reply keep the values that were sent.
#define OPMSG(N, T)                                  \
    void IMTOMServiceManager::N(T& m)                \
    {                                                \
        m_proxy->CallMessage(QStringLiteral(#N), m); \
    }

// The type named here must equal the one in the class declaration, or the definition does not
// compile. The two operations with text arguments fit none of these macros and are written out
// below.
OPR(CreateTemplateOnProvider, T_FILE_DATABASE2)
OP0(CreateSecureTemplateLumeria)
OP0(TaskAfterSignOnProvider)
OP0(IsSignatureActive)
OP0(GetSignerFromWebServer)
OPB(GetSecureDocumentLumeria)
OPMSG(GetSecureDocumentFromProvider, ObjectFileMTOM)
OPR(GetTokenSignFromProvider, T_INFO_SIGNER2)
OPMSG(ElectronicSignBinaryOnProvider, SignFileMTOM)
OPMSG(StampBinaryOnProvider, ObjectFileMTOM)
OPMSG(SignDigitalBinaryOnProvider, ObjectFileMTOM)
OPMSG(LoadFileOnNativeStorage, ObjectFileMTOM)
OPB(LoadFileOnNativeStorageLumeria)
OPB(MigrateFileOnNativeStorage)
OPR(CopyFileOnNativeStorage, T_KEY_COPY_ATACHMENT2)
OP0(ViewListOfAttachments)
OPRAW0(GetFileFromNativeStorage)
OP0(DropFileOnNativeStorage)
OP0(DropAllFilesOnNativeStorage)
OP0(CreateItemsAppSettings)
OP0(IsServiceOnline)
OP0(VerifyConfigurationSettings)
OPMSG(LoadFileInServer, ObjectFileSOAP)
OPRAW0(GetFileUploadFromDataBase)
OP0(DeleteFileOnDataBase)
OP0(DeleteAllFileOnDataBase)
OP0(GetFileNameFromDataBase)
OPR(GetFileNameFromGuidW, T_KEY_HEADER_ATACHMENT2)
OPR(GetFileNameFromDataBaseW, T_KEY_FILE2)
OPRAWR(GetFileUploadFromDataBaseW, T_KEY_FILE2)
OPR(DeleteFileOnDataBaseW, T_KEY_FILE2)
OPR(DropFileFromStorageGUID, T_KEY_HEADER_ATACHMENT2)
OPR(DropFileOnNativeStorageW, T_KEY_DETAIL_ATACHMENT2)
OPR(DropAllFilesOnNativeStorageW, T_KEY_DETAIL_ATACHMENT2)
OPRAWR(GetFileFromNativeStorageW, T_KEY_DETAIL_ATACHMENT2)
OPRAWR(GetFileFromStorageGUID, T_KEY_HEADER_ATACHMENT2)
OPR(ViewListOfAttachmentsW, T_KEY_HEADER_ATACHMENT2)
OP0(Version)
#undef OP0
#undef OPB
#undef OPR
#undef OPRAW0
#undef OPRAWR
#undef OPMSG

PSalida IMTOMServiceManager::SetDBConnectionAppSettings(const QString& CONN, const QString& PROVIDER)
{
    // Both arguments are text, so swapping them would go unnoticed: Send checks only that there
    // are two.
    return Rec(QStringLiteral("SetDBConnectionAppSettings"), {CONN, PROVIDER});
}

PSalida IMTOMServiceManager::SetImpersonationAppSettings(const QString& USER, const QString& PASSWORD,
                                                         const QString& DOMAIN)
{
    // Position decides the element: the second value goes out as PASSWORD, the third as DOMAIN,
    // following the table row.
    return Rec(QStringLiteral("SetImpersonationAppSettings"), {USER, PASSWORD, DOMAIN});
}

// Each call adds one to the load count, even though only the first binds the contract. The proxy
// keeps a pointer to the contract, which is why it is given the static one.
std::unique_ptr<IMTOMServiceManager> GetIMTOMServiceManager(bool useWSDL, const QString& address,
                                                            std::shared_ptr<TSoapClient> client)
{
    RegisterService();
    return std::make_unique<IMTOMServiceManager>(
        std::make_unique<TServiceProxy>(Contract(), useWSDL, address, std::move(client)));
}

}  // namespace SMTOMServiceManager
