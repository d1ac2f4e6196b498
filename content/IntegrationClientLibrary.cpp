/*
 * Calls the integration SOAP service for several document systems. Header records turn their
 * fields into name and value pairs, and a client object attaches one of them to a proxy made for
 * that single call. Operations that answer with a code and a description go through Run, which
 * turns a failed call into an ordinary result with code -1 and can copy the outcome into the
 * object's SALIDA. The few operations that answer with a file, a name or a number handle their own
 * exceptions and return a fallback value. A caller therefore checks the returned value rather than
 * catching errors from the service.
 */
#include "content/IntegrationClientLibrary.h"

#include "content/MTOMClientLibrary.h"

using namespace SHTTPRIOServiceManager;

// Defines Elements for one header type from pairs of element name and member pointer. The pairs
// come in as variadic arguments because the preprocessor splits at commas inside braces, and
// __VA_ARGS__ joins them again. The table is static, so it is built on the first call and shared
// by all objects of the type; it holds member pointers, not values, so each call still reads the
// current object.
#define HEADER_TABLE(T, ...)                                          \
    QList<QPair<QString, QString>> T::Elements() const                \
    {                                                                 \
        static const std::vector<THeaderField<T>> table{__VA_ARGS__}; \
        return RenderHeader(*this, table);                            \
    }

using H = T_KEY_HEADER;
HEADER_TABLE(T_KEY_HEADER, {"EMPRESA", &H::EMPRESA}, {"EMPLEADO", &H::EMPLEADO}, {"REGISTRO", &H::REGISTRO},
             {"PROGRAMA", &H::PROGRAMA}, {"TIPOLOGIA", &H::TIPOLOGIA}, {"PID", &H::PID},
             {"USUARIO", &H::USUARIO}, {"PASSWORD", &H::PASSWORD})

using E = T_KEY_EvolutionEPX;
// The element names are written out as strings, separate from the members' mixed-case spelling, so
// renaming a member leaves the name in the header unchanged.
HEADER_TABLE(T_KEY_EvolutionEPX, {"EMPRESA", &E::Empresa}, {"SECUENCIA", &E::Secuencia},
             {"PLANTILLA", &E::Plantilla}, {"DOCUMENTO", &E::Documento}, {"SUBSERIE", &E::SubSerie},
             {"SERIE", &E::Serie}, {"USUARIO", &E::Usuario}, {"TIPO", &E::Tipo})

using D = T_KEY_DocuWare;
HEADER_TABLE(T_KEY_DocuWare, {"EMPRESA", &D::Empresa}, {"USUARIO", &D::Usuario}, {"DOCUMENTO", &D::Documento},
             {"GUID", &D::GUID}, {"FLUJO", &D::Flujo}, {"NOMBRE", &D::Nombre}, {"TIPO", &D::Tipo})

using O = T_KEY_ORFEO;
// Two pairs are easy to confuse: NOMBRE carries FileName, while the member Nombre goes out as
// ENOMBRE. DOCUMENTO is filled from Identificacion.
HEADER_TABLE(T_KEY_ORFEO, {"EMPRESA", &O::Empresa}, {"USUARIO", &O::Usuario},
             {"DOCUMENTO", &O::Identificacion}, {"GUID", &O::GUID}, {"FLUJO", &O::Flujo},
             {"NOMBRE", &O::FileName}, {"TIPO", &O::Tipo}, {"DEPENDENCIA", &O::Dependencia},
             {"SERIE", &O::Serie}, {"SUBSERIE", &O::SubSerie}, {"CONTINENTE", &O::Continente},
             {"PAIS", &O::Pais}, {"DEPARTAMENTO", &O::Departamento}, {"MUNICIPIO", &O::Municipio},
             {"DIRECCION", &O::Direccion}, {"TELEFONO", &O::Telefono}, {"MAIL", &O::Mail},
             {"APELLIDO", &O::Apellido}, {"TIPORADICADO", &O::TipoRadicado}, {"ENOMBRE", &O::Nombre},
             {"ASUNTO", &O::Asunto}, {"RESPONSABLE", &O::Responsable}, {"RADICADO", &O::Radicado},
             {"CUENTA", &O::Cuenta})

using SO = T_KEY_SEARCH_ORFEO;
HEADER_TABLE(T_KEY_SEARCH_ORFEO, {"RADICADO", &SO::Radicado}, {"EXPEDIENTE", &SO::Expediente},
             {"IDENTIFICADOR", &SO::Identificador})

using OS = T_ORFEO_SERIAL;
// Here Identificacion goes out as IDENTIFICACION, not as DOCUMENTO as in T_KEY_ORFEO, so the two
// tables can't be swapped.
HEADER_TABLE(T_ORFEO_SERIAL, {"RADICADO", &OS::Radicado}, {"EXPEDIENTE", &OS::Expediente},
             {"IDENTIFICACION", &OS::Identificacion}, {"USUARIO", &OS::Usuario}, {"EMPRESA", &OS::Empresa},
             {"TIPO", &OS::Tipo}, {"FLUJO", &OS::Flujo}, {"GUID", &OS::Guid}, {"NOMBRE", &OS::FileName},
             {"ASUNTO", &OS::Asunto})

using SS = T_SEARCH_SERIAL_ORFEO;
// The element FINAL is read from the member Fin.
HEADER_TABLE(T_SEARCH_SERIAL_ORFEO, {"TIPORADICADO", &SS::TipoRadicado}, {"TIPO", &SS::Tipo},
             {"INICIO", &SS::Inicio}, {"FINAL", &SS::Fin}, {"DEPENDENCIA", &SS::Dependencia},
             {"SUBSERIE", &SS::SubSerie}, {"SERIE", &SS::Serie})

using SA = T_KEY_SADDA;
// Follows T_KEY_ORFEO in sending FileName as NOMBRE, Nombre as ENOMBRE and Identificacion as
// DOCUMENTO.
HEADER_TABLE(T_KEY_SADDA, {"EMPRESA", &SA::Empresa}, {"USUARIO", &SA::Usuario},
             {"DOCUMENTO", &SA::Identificacion}, {"GUID", &SA::GUID}, {"FLUJO", &SA::Flujo},
             {"NOMBRE", &SA::FileName}, {"TIPO", &SA::Tipo}, {"DEPARTAMENTO", &SA::Departamento},
             {"SERIE", &SA::Serie}, {"SUBSERIE", &SA::SubSerie}, {"APELLIDO", &SA::Apellido},
             {"ENOMBRE", &SA::Nombre}, {"VENCIMIENTO", &SA::Vencimiento})

using SSA = T_KEY_SEARCH_SADDA;
HEADER_TABLE(T_KEY_SEARCH_SADDA, {"DOCUMENTO", &SSA::Documento}, {"NOMBRE", &SSA::FileName},
             {"DEPARTAMENTO", &SSA::Departamento}, {"SERIE", &SSA::Serie}, {"SUBSERIE", &SSA::SubSerie})

using EO = T_KEY_ENTERONLINE;
// NOMBRE and DOCNAME are separate values here, from FileName and DocName; in T_KEY_SGDA, DOCNAME
// is the one filled from FileName.
HEADER_TABLE(T_KEY_ENTERONLINE, {"EMPRESA", &EO::Empresa}, {"DOCUMENTO", &EO::Identificacion},
             {"USUARIO", &EO::Usuario}, {"FLUJO", &EO::Flujo}, {"IDTIPO", &EO::IdTipo}, {"TIPO", &EO::Tipo},
             {"NOMBRE", &EO::FileName}, {"CODIGO", &EO::Codigo}, {"GUID", &EO::GUID},
             {"TRANSACTION", &EO::Transaction}, {"CONTAINER", &EO::Container}, {"NEGOCIO", &EO::Negocio},
             {"EVENTO", &EO::Evento}, {"DOCNAME", &EO::DocName}, {"DOCTYPE", &EO::DocType},
             {"COLABORADOR", &EO::Colaborador})

using SG = T_KEY_SGDA;
HEADER_TABLE(T_KEY_SGDA, {"EMPRESA", &SG::Empresa}, {"DOCUMENTO", &SG::Identificacion}, {"GUID", &SG::GUID},
             {"PERSONA", &SG::Persona}, {"MODULE", &SG::Modulo}, {"DOCTYPE", &SG::DocType},
             {"DOCNAME", &SG::FileName})
#undef HEADER_TABLE

void TIntegrationClientCustomObject::ByteArrayToFile(const QByteArray& ByteArray, const QString& FileName)
{
    WriteWholeFile(ByteArray, FileName);
}

QByteArray TIntegrationClientCustomObject::FileToByteArray(const QString& FileName)
{
    return ReadFileInBlocks(FileName);
}

// The base version only throws; THTTPrioClientObject and THTTPrioCustomObject have their own
// versions that register the service.
void TIntegrationClientCustomObject::RegisterInterfaceService()
{
    throw EInvalidOperation(QStringLiteral("Abstract Error"));
}

// Common path of the calls that answer with a PSalida: make a proxy, attach the header if there is
// one, run the callback, then settle the outcome. The returned pointer is not null, since a
// missing answer and an exception are both replaced by a result with code -1.
TIntegrationClientCustomObject::PSalida TIntegrationClientCustomObject::Run(
    const char* operation, const QString& url, const TSoapHeader* header, TSalidaRule rule, T_SALIDA* salida,
    const std::function<PSalida(TProxy&)>& call)
{
    // Declared outside the try block so that the handler can replace it and the copy below can
    // read it.
    PSalida result;
    try {
        auto proxy = GetIHTTPRIOServiceManager(false, url, nullptr);
        if (header)
            proxy->Proxy().AddHeader(header);
        result = call(*proxy);
        // An empty answer is thrown as an error so that it takes the same way out as a failed
        // call. For IsServiceOnline the text reads "The service sent no IsServiceOnlineResult".
        if (!result)
            throw ENetError(TNetErrorKind::Protocol,
                            QStringLiteral("The service sent no %1Result").arg(QLatin1String(operation)));
    } catch (...) {
        // A fresh object is needed because result may still be null here. The error text has to be
        // taken inside the handler, where current_exception still refers to the caught exception.
        result = std::make_unique<T_SALIDA2>();
        result->SetCODIGO_SALIDA(-1);
        result->SetDESCRIPCION_SALIDA(MTOMClientLibrary::ErrorText(std::current_exception()));
    }
    // Runs after success and failure alike, so with Yes a failed call leaves -1 and its text both
    // in the returned object and in salida. With No, salida stays as it was even though a pointer
    // was passed.
    if (rule == TSalidaRule::Yes && salida) {
        salida->SetCODIGO_SALIDA(result->CODIGO_SALIDA());
        salida->SetDESCRIPCION_SALIDA(result->DESCRIPCION_SALIDA());
    }
    return result;
}

THTTPrioClientObject::THTTPrioClientObject() = default;

void THTTPrioClientObject::ByteArrayToFile(const QByteArray& ByteArray, const QString& FileName)
{
    TIntegrationClientCustomObject::ByteArrayToFile(ByteArray, FileName);
}

QByteArray THTTPrioClientObject::FileToByteArray(const QString& FileName)
{
    return TIntegrationClientCustomObject::FileToByteArray(FileName);
}

void THTTPrioClientObject::RegisterInterfaceService()
{
    SHTTPRIOServiceManager::RegisterService();
}

// SALIDA is not updated under rule No, so the outcome has to be read from the returned object.
THTTPrioClientObject::PSalida THTTPrioClientObject::DeleteFileByKey(const QString& url)
{
    return Run("DeleteFileByKey", url, &KEY, TSalidaRule::No, &SALIDA,
               [](TProxy& p) { return p.DeleteFileByKey(); });
}

QString THTTPrioClientObject::GetFileNameByKey(const QString& url)
{
    try {
        auto proxy = GetIHTTPRIOServiceManager(false, url, nullptr);
        proxy->Proxy().AddHeader(&KEY);
        const PSalida r = proxy->GetFileNameByKey();
        // The description holds the file name only when the code is 0. A null answer, another code
        // and an exception all give an empty string, so the caller can't tell them apart.
        return r && r->CODIGO_SALIDA() == 0 ? r->DESCRIPCION_SALIDA() : QString();
    } catch (...) {
        return QString();
    }
}

// A failure gives an empty array and leaves no error text behind, so it looks the same as an empty
// file.
QByteArray THTTPrioClientObject::GetFileUploadByKey(const QString& url)
{
    try {
        auto proxy = GetIHTTPRIOServiceManager(false, url, nullptr);
        proxy->Proxy().AddHeader(&KEY);
        return proxy->GetFileUploadByKey();
    } catch (...) {
        return QByteArray();
    }
}

// The lambda may hold b by reference because Run calls it before returning and does not keep it.
THTTPrioClientObject::PSalida THTTPrioClientObject::LoadInIntegrationServer(const QByteArray& b,
                                                                            const QString& url)
{
    return Run("LoadInIntegrationServer", url, &KEY, TSalidaRule::No, &SALIDA,
               [&](TProxy& p) { return p.LoadInIntegrationServer(b); });
}

int THTTPrioClientObject::GetInterfaceInstalledOnServer(const QString& url)
{
    try {
        auto proxy = GetIHTTPRIOServiceManager(false, url, nullptr);
        proxy->Proxy().AddHeader(&KEY);
        return proxy->GetInterfaceInstalledOnServer();
    } catch (...) {
        // -1 stands for a call that threw; otherwise the proxy's number is passed on unchanged.
        return -1;
    }
}

// Sends no header, so KEY need not be filled in, but does record the outcome in SALIDA.
THTTPrioClientObject::PSalida THTTPrioClientObject::GetURLDocumentViewerOnServer(const QString& url)
{
    return Run("GetURLDocumentViewerOnServer", url, nullptr, TSalidaRule::Yes, &SALIDA,
               [](TProxy& p) { return p.GetURLDocumentViewerOnServer(); });
}

// Needs no header either. An unreachable service shows up as code -1 in the returned object, not
// as an exception, and SALIDA is left alone.
THTTPrioClientObject::PSalida THTTPrioClientObject::IsServiceOnline(const QString& url)
{
    return Run("IsServiceOnline", url, nullptr, TSalidaRule::No, &SALIDA,
               [](TProxy& p) { return p.IsServiceOnline(); });
}

THTTPrioCustomObject::THTTPrioCustomObject() = default;

void THTTPrioCustomObject::ByteArrayToFile(const QByteArray& ByteArray, const QString& FileName)
{
    TIntegrationClientCustomObject::ByteArrayToFile(ByteArray, FileName);
}

QByteArray THTTPrioCustomObject::FileToByteArray(const QString& FileName)
{
    return TIntegrationClientCustomObject::FileToByteArray(FileName);
}

void THTTPrioCustomObject::RegisterInterfaceService()
{
    SHTTPRIOServiceManager::RegisterService();
}

// Unlike the THTTPrioClientObject method of the same name, this one also copies the outcome into
// SALIDA.
TMTOMePxClientObject::PSalida TMTOMePxClientObject::LoadInIntegrationServer(const QByteArray& b,
                                                                            const QString& url)
{
    return Run("LoadInIntegrationServer", url, &KEY, TSalidaRule::Yes, &SALIDA,
               [&](TProxy& p) { return p.LoadInIntegrationServer(b); });
}

THTTPrioDocuWareClientObject::PSalida THTTPrioDocuWareClientObject::LoadInIntegrationServer(
    const QByteArray& b, const QString& url)
{
    return Run("LoadInIntegrationServer", url, &KEY, TSalidaRule::Yes, &SALIDA,
               [&](TProxy& p) { return p.LoadInIntegrationServer(b); });
}

// The address comes from the object's URL, which must be set before the call, as for the other
// methods of this class.
THTTPrioOrfeoClientObject::PSalida THTTPrioOrfeoClientObject::LoadInIntegrationServer(const QByteArray& b)
{
    return Run("LoadInIntegrationServer", URL, &KEY, TSalidaRule::Yes, &SALIDA,
               [&](TProxy& p) { return p.LoadInIntegrationServer(b); });
}

// Identifies the document with SERIAL, so that record has to be filled in rather than KEY.
THTTPrioOrfeoClientObject::PSalida THTTPrioOrfeoClientObject::LoadInSGDServerWithSerial(const QByteArray& b)
{
    return Run("LoadInSGDServerWithSerial", URL, &SERIAL, TSalidaRule::Yes, &SALIDA,
               [&](TProxy& p) { return p.LoadInSGDServerWithSerial(b); });
}

THTTPrioOrfeoClientObject::PSalida THTTPrioOrfeoClientObject::GetInfoSerialToUploadFile()
{
    return Run("GetInfoSerialToUploadFile", URL, &KEY, TSalidaRule::Yes, &SALIDA,
               [](TProxy& p) { return p.GetInfoSerialToUploadFile(); });
}

// Sends SKEY, not KEY. The bytes leave no room for an error, so a failure is written to SALIDA
// with code -1 and an empty array is returned; SALIDA is written only in that case.
QByteArray THTTPrioOrfeoClientObject::GetFileUploadByKey()
{
    try {
        auto proxy = GetIHTTPRIOServiceManager(false, URL, nullptr);
        proxy->Proxy().AddHeader(&SKEY);
        return proxy->GetFileUploadByKey();
    } catch (...) {
        SALIDA.SetCODIGO_SALIDA(-1);
        SALIDA.SetDESCRIPCION_SALIDA(MTOMClientLibrary::ErrorText(std::current_exception()));
        return QByteArray();
    }
}

// Builds a browse method from one name, used as the method, the proxy operation and, through #N,
// the text in error messages, so the three can't drift apart. HDR names the member sent as the
// header.
#define BROWSE(N, HDR)                                                                         \
    THTTPrioOrfeoBrowseObject::PSalida THTTPrioOrfeoBrowseObject::N()                          \
    {                                                                                          \
        return Run(#N, URL, &HDR, TSalidaRule::Yes, &SALIDA, [](TProxy& p) { return p.N(); }); \
    }

// The two serial lists are asked for with KEY, the two information calls with SKEY; the matching
// record must be filled in first.
BROWSE(ViewListSerialsBySerie, KEY)
BROWSE(ViewListSerialsByDependency, KEY)
BROWSE(GetInfoDocumentBySerie, SKEY)
BROWSE(GetInfoExpedienteBySerie, SKEY)
#undef BROWSE
