/*
 * Turns each storage operation into one guarded SOAP exchange. A public method picks an operation,
 * a header record and a rule for SALIDA, then passes them with a small lambda to Run, or to
 * RunBytes when the answer is a file. Those helpers open the proxy, attach the header, invoke the
 * lambda and convert exceptions into return values. Header records must be filled before the call,
 * since their fields are read from the client object itself. SALIDA is state shared between calls
 * on one client: a later call may overwrite it or leave it as it was.
 */
#include "content/MTOMClientLibrary.h"

#include "content/IntegrationClientLibrary.h"
#include "content/SHTTPRIOServiceManager.h"

namespace MTOMClientLibrary {

using namespace SMTOMServiceManager;

QList<QPair<QString, QString>> T_KEY_HEADER_ATACHMENT::Elements() const
{
    using T = T_KEY_HEADER_ATACHMENT;
    // Built once, on the first call. It stores member pointers rather than values, so the same
    // table serves every instance and still reads the current fields.
    static const std::vector<THeaderField<T>> table{{"EMPRESA", &T::EMPRESA}, {"GUID", &T::GUID}};
    return RenderHeader(*this, table);
}

QList<QPair<QString, QString>> T_KEY_DETAIL_ATACHMENT::Elements() const
{
    using T = T_KEY_DETAIL_ATACHMENT;
    // The third value in the CURRENT row marks it as unsigned, so a negative value is not written
    // with a minus sign. The other rows leave the flag at its default.
    static const std::vector<THeaderField<T>> table{
        {"EMPRESA", &T::EMPRESA}, {"KEY", &T::KEY}, {"CURRENT", &T::CURRENT, true}};
    return RenderHeader(*this, table);
}

QList<QPair<QString, QString>> T_KEY_ATACHINFO::Elements() const
{
    using T = T_KEY_ATACHINFO;
    // The row order and names here decide the message, not the class declaration: TABLA goes
    // before PROGRAMA although it is declared after it, and the member ARCHIVO is written as
    // element FILE. Reordering rows changes what the service receives.
    static const std::vector<THeaderField<T>> table{
        {"EMPRESA", &T::EMPRESA}, {"TABLA", &T::TABLA}, {"PROGRAMA", &T::PROGRAMA}, {"LLAVE", &T::LLAVE},
        {"FILE", &T::ARCHIVO},    {"TIPO", &T::TIPO},   {"GUID", &T::GUID}};
    return RenderHeader(*this, table);
}

QList<QPair<QString, QString>> T_KEY_ATACHED::Elements() const
{
    using T = T_KEY_ATACHED;
    // This record identifies one attachment for DeleteFileOnDataBase, GetFileNameFromDataBase and
    // GetFileUploadFromDataBase; the other operations of that client send T_KEY_ATACHINFO.
    static const std::vector<THeaderField<T>> table{
        {"EMPRESA", &T::EMPRESA}, {"ADJUNTO", &T::ADJUNTO}, {"REGISTRO", &T::REGISTRO}};
    return RenderHeader(*this, table);
}

TSoapElement& TSOAPAttachmentMTOM::WriteTo(TSoapElement& parent, const QString& ns, const QString& name) const
{
    return parent.Add(ns, name).SetBytes(Data);
}

// Rethrows the stored exception so that the handlers can sort it by type. The pointer must not be
// null, because rethrowing a null exception_ptr is undefined behaviour.
QString ErrorText(std::exception_ptr error)
{
    try {
        // The first matching handler wins, so the specific Exception type comes before
        // std::exception; its message is already a QString and needs no conversion from local
        // 8-bit text.
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// Both records exist before the body runs, so RESULT() and SALIDA() can dereference their pointers
// from the start, even before any call.
TMTOMCustomObject::TMTOMCustomObject()
    : m_result(std::make_unique<T_SALIDA2>()), m_salida(std::make_unique<T_SALIDA>())
{
    // A virtual call in a constructor does not reach an override in a derived class. The qualified
    // name makes that plain: the storage contract is registered here whatever a subclass
    // overrides.
    TMTOMCustomObject::RegisterInterfaceService();
}

TMTOMCustomObject::~TMTOMCustomObject() = default;

void TMTOMCustomObject::RegisterInterfaceService()
{
    SMTOMServiceManager::RegisterService();
}

QByteArray TMTOMCustomObject::FileToByteArray(const QString& FileName)
{
    return ReadFileInBlocks(FileName);
}

void TMTOMCustomObject::ByteArrayToFile(const QByteArray& ByteArray, const QString& FileName)
{
    WriteWholeFile(ByteArray, FileName);
}

// Runs one operation and always returns a record, never null. Failures become a new record with
// code -1; an answer from the service is passed on unchanged, including one whose own code reports
// an error.
PSalida TMTOMCustomObject::Run(const char* operation, const TSoapHeader* header, TSalidaRule rule,
                               const TCall& call)
{
    PSalida result;
    // Kept apart from the result code because the service may itself answer -1. Under UnlessFailed
    // such an answer is still copied to SALIDA, while a -1 made up by the handler below is not.
    bool failed = false;
    try {
        // A new proxy for each call means that no header from an earlier operation can be sent
        // again. The null last argument passes no client of the caller's own.
        auto proxy = GetIMTOMServiceManager(false, URL, nullptr);
        // Operations such as IsServiceOnline pass null and send no header. Otherwise the pointer
        // refers to a member of this client, which outlives the local proxy.
        if (header)
            proxy->Proxy().AddHeader(header);
        result = call(*proxy);
        // A nil or absent result is no success.
        if (!result)
            throw ENetError(TNetErrorKind::Protocol,
                            QStringLiteral("The service sent no %1Result").arg(QLatin1String(operation)));
    } catch (...) {
        failed = true;
        // The result may still be null when the exception arrives, for instance if opening the
        // proxy failed, so a new record is created before its fields are set.
        result = std::make_unique<T_SALIDA2>();
        result->SetCODIGO_SALIDA(-1);
        result->SetDESCRIPCION_SALIDA(ErrorText(std::current_exception()));
    }
    // With Yes the outcome is always copied, with No never, and with UnlessFailed only if nothing
    // was thrown. When nothing is copied, SALIDA keeps the values of an earlier call.
    if (rule == TSalidaRule::Yes || (rule == TSalidaRule::UnlessFailed && !failed)) {
        m_salida->SetCODIGO_SALIDA(result->CODIGO_SALIDA());
        m_salida->SetDESCRIPCION_SALIDA(result->DESCRIPCION_SALIDA());
    }
    return result;
}

// Swallows every exception and does not touch SALIDA. An empty array can thus mean a failure or a
// file without content, and the caller gets no error text to tell them apart.
QByteArray TMTOMCustomObject::RunBytes(const TSoapHeader* header,
                                       const std::function<QByteArray(IMTOMServiceManager&)>& call)
{
    try {
        auto proxy = GetIMTOMServiceManager(false, URL, nullptr);
        if (header)
            proxy->Proxy().AddHeader(header);
        return call(*proxy);
    } catch (...) {
        return QByteArray();
    }
}

TMTOMDBStoreNativeObject::TMTOMDBStoreNativeObject() = default;

// The method table: operation, header, argument and SALIDA rule per row.
PSalida TMTOMDBStoreNativeObject::LoadFileOnNativeStorage(const QByteArray& b)
{
    // The public name and the operation differ: the call goes to LoadFileOnNativeStorageLumeria.
    // The string passed first serves only the error text for a missing result. Capturing b by
    // reference is sound because Run invokes the lambda before it returns.
    return Run("LoadFileOnNativeStorageLumeria", &DATA, TSalidaRule::Yes,
               [&](IMTOMServiceManager& p) { return p.LoadFileOnNativeStorageLumeria(b); });
}
PSalida TMTOMDBStoreNativeObject::MigrateFileOnNativeStorage(const QByteArray& b)
{
    return Run("MigrateFileOnNativeStorage", &DATA, TSalidaRule::Yes,
               [&](IMTOMServiceManager& p) { return p.MigrateFileOnNativeStorage(b); });
}
PSalida TMTOMDBStoreNativeObject::GetSecureDocumentLumeria(const QByteArray& b)
{
    return Run("GetSecureDocumentLumeria", &DATA, TSalidaRule::Yes,
               [&](IMTOMServiceManager& p) { return p.GetSecureDocumentLumeria(b); });
}
PSalida TMTOMDBStoreNativeObject::ViewListOfAttachments()
{
    // The list is selected by KEY, which holds only EMPRESA and GUID, whereas the upload
    // operations above send DATA.
    return Run("ViewListOfAttachments", &KEY, TSalidaRule::Yes,
               [](IMTOMServiceManager& p) { return p.ViewListOfAttachments(); });
}
PSalida TMTOMDBStoreNativeObject::DropFileOnNativeStorage()
{
    return Run("DropFileOnNativeStorage", &INFO, TSalidaRule::Yes,
               [](IMTOMServiceManager& p) { return p.DropFileOnNativeStorage(); });
}
PSalida TMTOMDBStoreNativeObject::DropAllFilesOnNativeStorage()
{
    // Sends the same INFO record as DropFileOnNativeStorage, so the operation name alone separates
    // dropping one file from dropping all of them.
    return Run("DropAllFilesOnNativeStorage", &INFO, TSalidaRule::Yes,
               [](IMTOMServiceManager& p) { return p.DropAllFilesOnNativeStorage(); });
}
QByteArray TMTOMDBStoreNativeObject::GetFileFromNativeStorage()
{
    return RunBytes(&INFO, [](IMTOMServiceManager& p) { return p.GetFileFromNativeStorage(); });
}
PSalida TMTOMDBStoreNativeObject::IsServiceOnline()
{
    return Run("IsServiceOnline", nullptr, TSalidaRule::Yes,
               [](IMTOMServiceManager& p) { return p.IsServiceOnline(); });
}
PSalida TMTOMDBStoreNativeObject::GetSignerFromWebServer()
{
    return Run("GetSignerFromWebServer", nullptr, TSalidaRule::Yes,
               [](IMTOMServiceManager& p) { return p.GetSignerFromWebServer(); });
}
PSalida TMTOMDBStoreNativeObject::TaskAfterSignOnProvider()
{
    return Run("TaskAfterSignOnProvider", &DATA, TSalidaRule::Yes,
               [](IMTOMServiceManager& p) { return p.TaskAfterSignOnProvider(); });
}
PSalida TMTOMDBStoreNativeObject::CreateTemplateOnProvider()
{
    // Another method whose name differs from its operation, CreateSecureTemplateLumeria. It sends
    // DATA as its header and no bytes.
    return Run("CreateSecureTemplateLumeria", &DATA, TSalidaRule::Yes,
               [](IMTOMServiceManager& p) { return p.CreateSecureTemplateLumeria(); });
}

TMTOMDBStorageObject::TMTOMDBStorageObject() = default;

PSalida TMTOMDBStorageObject::LoadFileInDataBaseServer(const QByteArray& b)
{
    // Shares its operation with TMTOMDBStoreNativeObject::LoadFileOnNativeStorage but takes the
    // header from INFO. After a time-out SALIDA still shows the previous outcome, so judge success
    // by the returned record.
    return Run("LoadFileOnNativeStorageLumeria", &INFO, TSalidaRule::UnlessFailed,
               [&](IMTOMServiceManager& p) { return p.LoadFileOnNativeStorageLumeria(b); });
}
PSalida TMTOMDBStorageObject::DeleteFileOnDataBase()
{
    return Run("DeleteFileOnDataBase", &KEY, TSalidaRule::UnlessFailed,
               [](IMTOMServiceManager& p) { return p.DeleteFileOnDataBase(); });
}
PSalida TMTOMDBStorageObject::DeleteAllFileOnDataBase()
{
    // Leaves SALIDA alone in every case. If DeleteFileOnDataBase gave 0 before and this call
    // returns 5, SALIDA() still says 0; only the returned record holds the 5.
    return Run("DeleteAllFileOnDataBase", &INFO, TSalidaRule::No,
               [](IMTOMServiceManager& p) { return p.DeleteAllFileOnDataBase(); });
}
QString TMTOMDBStorageObject::GetFileNameFromDataBase()
{
    try {
        auto proxy = GetIMTOMServiceManager(false, URL, nullptr);
        proxy->Proxy().AddHeader(&KEY);
        const PSalida r = proxy->GetFileNameFromDataBase();
        // The service delivers the name in the description field. Code 0 with "a.pdf" returns
        // "a.pdf"; with any other code the description is dropped and an empty text returned, so
        // an error message is never mistaken for a file name.
        return r && r->CODIGO_SALIDA() == 0 ? r->DESCRIPCION_SALIDA() : QString();
    } catch (...) {
        return QString();
    }
}
QByteArray TMTOMDBStorageObject::GetFileUploadFromDataBase()
{
    return RunBytes(&KEY, [](IMTOMServiceManager& p) { return p.GetFileUploadFromDataBase(); });
}

std::unique_ptr<THTTPrioClientObject> GetHTTPrioClientObject()
{
    return std::make_unique<THTTPrioClientObject>();
}

// Registers the integration contract, not the storage contract that
// TMTOMCustomObject::RegisterInterfaceService handles, despite the shared name.
void RegisterInterfaceService()
{
    SHTTPRIOServiceManager::RegisterService();
}

}  // namespace MTOMClientLibrary
