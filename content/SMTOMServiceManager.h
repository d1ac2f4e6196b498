#pragma once
// The document storage service contract: the records that travel in its
// bodies, the operation table and the typed proxy IMTOMServiceManager.
//
// Records come in pairs: the class ending in 2 holds the members (and is what
// code works with); the derived plain-named class stands for the top-level
// element and is what the clients keep as their last result. Record types
// live in the data-contract namespace
// "http://schemas.datacontract.org/2004/07/MTOMServiceManager"; the three
// message records (ObjectFileMTOM, SignFileMTOM, ObjectFileSOAP) in the
// service namespace, where each is sent alone as the body and its reply is
// read back into it. Proxy calls raise ENetError for transport, HTTP and
// fault errors; a nil or absent record result comes back as nullptr, a nil
// or absent byte result as an empty array.

#include "content/SoapContract.h"

namespace SMTOMServiceManager {

inline const QString ServiceNs = QStringLiteral("Vantrel.MTOM.Documentation");
inline const QString DataContractNs =
    QStringLiteral("http://schemas.datacontract.org/2004/07/MTOMServiceManager");

const TServiceContract& Contract();
// Registers the contract; the first run per process binds it, later runs
// only count.
void RegisterService();

const TRecordType* T_SALIDA_Type();
const TRecordType* T_KEY_HEADER_ATACHMENT_Type();
const TRecordType* T_KEY_DETAIL_ATACHMENT_Type();
const TRecordType* T_KEY_COPY_ATACHMENT_Type();
const TRecordType* T_FILE_DATABASE_Type();
const TRecordType* T_KEY_FILE_Type();
const TRecordType* T_INFO_SIGNER_Type();
const TRecordType* T_INFO_FILE_Type();
const TRecordType* ObjectFileMTOM_Type();
const TRecordType* SignFileMTOM_Type();
const TRecordType* ObjectFileSOAP_Type();

enum class T_OPTIONS {
    SaveAll,
    SaveToData,
    SaveToDataFile,
    SaveToDataService,
    SaveToFile,
    SaveToFileService,
    SaveToService
};

class T_SALIDA2 : public TContractRecord {
public:
    T_SALIDA2() : TContractRecord(*T_SALIDA_Type()) {}
    OSTRAK_CONTRACT_INT(CODIGO_SALIDA)
    OSTRAK_CONTRACT_TEXT(DESCRIPCION_SALIDA)
};
class T_SALIDA : public T_SALIDA2 {};

class T_KEY_HEADER_ATACHMENT2 : public TContractRecord {
public:
    T_KEY_HEADER_ATACHMENT2() : TContractRecord(*T_KEY_HEADER_ATACHMENT_Type()) {}
    OSTRAK_CONTRACT_INT(EMPRESA)
    OSTRAK_CONTRACT_TEXT(GUID)
};
class T_KEY_HEADER_ATACHMENT : public T_KEY_HEADER_ATACHMENT2 {};

class T_KEY_DETAIL_ATACHMENT2 : public TContractRecord {
public:
    T_KEY_DETAIL_ATACHMENT2() : TContractRecord(*T_KEY_DETAIL_ATACHMENT_Type()) {}
    OSTRAK_CONTRACT_INT(DETAIL)
    OSTRAK_CONTRACT_INT(EMPRESA)
    OSTRAK_CONTRACT_INT(HEADER)
};
class T_KEY_DETAIL_ATACHMENT : public T_KEY_DETAIL_ATACHMENT2 {};

class T_KEY_COPY_ATACHMENT2 : public TContractRecord {
public:
    T_KEY_COPY_ATACHMENT2() : TContractRecord(*T_KEY_COPY_ATACHMENT_Type()) {}
    OSTRAK_CONTRACT_TEXT(ANEXO)
    OSTRAK_CONTRACT_INT(EMPRESA)
    OSTRAK_CONTRACT_TEXT(PARENT)
};
class T_KEY_COPY_ATACHMENT : public T_KEY_COPY_ATACHMENT2 {};

class T_FILE_DATABASE2 : public TContractRecord {
public:
    T_FILE_DATABASE2() : TContractRecord(*T_FILE_DATABASE_Type()) {}
    OSTRAK_CONTRACT_INT(EMPRESA)
    OSTRAK_CONTRACT_TEXT(FILE_)  // travels as "FILE"
    OSTRAK_CONTRACT_TEXT(GUID)
    OSTRAK_CONTRACT_TEXT(LLAVE)
    OSTRAK_CONTRACT_TEXT(PROGRAMA)
    OSTRAK_CONTRACT_TEXT(TABLA)
    OSTRAK_CONTRACT_INT(Tipo)
};
class T_FILE_DATABASE : public T_FILE_DATABASE2 {};

class T_KEY_FILE2 : public TContractRecord {
public:
    T_KEY_FILE2() : TContractRecord(*T_KEY_FILE_Type()) {}
    OSTRAK_CONTRACT_INT(CODIGO_EMPLEADO)
    OSTRAK_CONTRACT_INT(CODIGO_EMPRESA)
    OSTRAK_CONTRACT_TEXT(CODIGO_PROGRAMA)
    OSTRAK_CONTRACT_INT(IDFLUJO)
    OSTRAK_CONTRACT_INT(REGISTRO)
};
class T_KEY_FILE : public T_KEY_FILE2 {};

class T_INFO_SIGNER2 : public TContractRecord {
public:
    T_INFO_SIGNER2() : TContractRecord(*T_INFO_SIGNER_Type()) {}
    OSTRAK_CONTRACT_TEXT(apellidos)
    OSTRAK_CONTRACT_TEXT(celular)
    OSTRAK_CONTRACT_TEXT(correo)
    OSTRAK_CONTRACT_TEXT(nombredocumento)
    OSTRAK_CONTRACT_TEXT(nombres)
    OSTRAK_CONTRACT_TEXT(numeroDocumento)
    OSTRAK_CONTRACT_TEXT(otp)
    OSTRAK_CONTRACT_TEXT(tipoDocumento)
};
class T_INFO_SIGNER : public T_INFO_SIGNER2 {};

class T_INFO_FILE2 : public TContractRecord {
public:
    T_INFO_FILE2() : TContractRecord(*T_INFO_FILE_Type()) {}
    OSTRAK_CONTRACT_INT(CODIGO_EMPRESA)
    OSTRAK_CONTRACT_TEXT(CODIGO_MODULO)
    OSTRAK_CONTRACT_TEXT(CODIGO_PROGRAMA)
    OSTRAK_CONTRACT_TEXT(EXTENSION)
    OSTRAK_CONTRACT_TEXT(FECHA_DIGITALIZACION)
    OSTRAK_CONTRACT_TEXT(FECHA_PRODUCCION)
    OSTRAK_CONTRACT_LONG(IDENTIFICACION_EMPLEADO)
    OSTRAK_CONTRACT_TEXT(IP)
    OSTRAK_CONTRACT_TEXT(MAQUINA)
    OSTRAK_CONTRACT_TEXT(NOMBRE_ARCHIVO)
    OSTRAK_CONTRACT_TEXT(NOMBRE_PRESENTACION)
    OSTRAK_CONTRACT_INT(NUMERO_FOLIOS)
    OSTRAK_CONTRACT_INT(REGISTRO)
    OSTRAK_CONTRACT_INT(TIPO_DOCUMENTO)
    OSTRAK_CONTRACT_TEXT(USUARIO)
};
class T_INFO_FILE : public T_INFO_FILE2 {};

// Message records: each owns its nested records.
class ObjectFileMTOM : public TContractRecord {
public:
    ObjectFileMTOM() : TContractRecord(*ObjectFileMTOM_Type()) {}
    OSTRAK_CONTRACT_RECORD(T_FILE_DATABASE2, InfoFile)
    OSTRAK_CONTRACT_RECORD(T_SALIDA2, InfoMessage)
    OSTRAK_CONTRACT_BYTES(ObjectFile)
};

class SignFileMTOM : public TContractRecord {
public:
    SignFileMTOM() : TContractRecord(*SignFileMTOM_Type()) {}
    OSTRAK_CONTRACT_RECORD(T_FILE_DATABASE2, InfoFile)
    OSTRAK_CONTRACT_RECORD(T_SALIDA2, InfoMessage)
    OSTRAK_CONTRACT_RECORD(T_INFO_SIGNER2, InfoSigner)
    OSTRAK_CONTRACT_BYTES(ObjectFile)
};

class ObjectFileSOAP : public TContractRecord {
public:
    ObjectFileSOAP() : TContractRecord(*ObjectFileSOAP_Type()) {}
    OSTRAK_CONTRACT_RECORD(T_INFO_FILE2, InfoFile)
    OSTRAK_CONTRACT_RECORD(T_SALIDA2, InfoMessage)
    OSTRAK_CONTRACT_BYTES(ObjectFile)
    T_OPTIONS OptionsFile() const { return T_OPTIONS(IntOf("OptionsFile")); }
    void SetOptionsFile(T_OPTIONS v) { SetValue(QStringLiteral("OptionsFile"), int(v)); }
};

using TBytes = QByteArray;
using PSalida = std::unique_ptr<T_SALIDA2>;

// The typed proxy: one method per operation, in declaration order.
class IMTOMServiceManager {
public:
    static constexpr const char* IID = "{2E7578E5-D34D-D431-3269-6611298C3921}";
    explicit IMTOMServiceManager(std::unique_ptr<TServiceProxy> proxy) : m_proxy(std::move(proxy)) {}
    TServiceProxy& Proxy() { return *m_proxy; }

    PSalida CreateTemplateOnProvider(const T_FILE_DATABASE2* _infoFile);
    PSalida CreateSecureTemplateLumeria();
    PSalida TaskAfterSignOnProvider();
    PSalida IsSignatureActive();
    PSalida GetSignerFromWebServer();
    PSalida GetSecureDocumentLumeria(const TBytes& P_ObjectFileSOAP);
    void GetSecureDocumentFromProvider(ObjectFileMTOM& message);
    PSalida GetTokenSignFromProvider(const T_INFO_SIGNER2* P_INFO_SIGNER);
    void ElectronicSignBinaryOnProvider(SignFileMTOM& message);
    void StampBinaryOnProvider(ObjectFileMTOM& message);
    void SignDigitalBinaryOnProvider(ObjectFileMTOM& message);
    void LoadFileOnNativeStorage(ObjectFileMTOM& message);
    PSalida LoadFileOnNativeStorageLumeria(const TBytes& P_ObjectFileSOAP);
    PSalida MigrateFileOnNativeStorage(const TBytes& P_ObjectFileSOAP);
    PSalida CopyFileOnNativeStorage(const T_KEY_COPY_ATACHMENT2* P_KEY_COPY);
    PSalida ViewListOfAttachments();
    TBytes GetFileFromNativeStorage();
    PSalida DropFileOnNativeStorage();
    PSalida DropAllFilesOnNativeStorage();
    PSalida CreateItemsAppSettings();
    PSalida SetDBConnectionAppSettings(const QString& CONN, const QString& PROVIDER);
    PSalida SetImpersonationAppSettings(const QString& USER, const QString& PASSWORD, const QString& DOMAIN);
    PSalida IsServiceOnline();
    PSalida VerifyConfigurationSettings();
    void LoadFileInServer(ObjectFileSOAP& message);
    TBytes GetFileUploadFromDataBase();
    PSalida DeleteFileOnDataBase();
    PSalida DeleteAllFileOnDataBase();
    PSalida GetFileNameFromDataBase();
    PSalida GetFileNameFromGuidW(const T_KEY_HEADER_ATACHMENT2* P_KEY_FILE);
    PSalida GetFileNameFromDataBaseW(const T_KEY_FILE2* P_KEY_FILE);
    TBytes GetFileUploadFromDataBaseW(const T_KEY_FILE2* P_KEY_FILE);
    PSalida DeleteFileOnDataBaseW(const T_KEY_FILE2* P_KEY_FILE);
    PSalida DropFileFromStorageGUID(const T_KEY_HEADER_ATACHMENT2* P_KEY_FILE);
    PSalida DropFileOnNativeStorageW(const T_KEY_DETAIL_ATACHMENT2* P_KEY_FILE);
    PSalida DropAllFilesOnNativeStorageW(const T_KEY_DETAIL_ATACHMENT2* P_KEY_FILE);
    TBytes GetFileFromNativeStorageW(const T_KEY_DETAIL_ATACHMENT2* P_KEY_FILE);
    TBytes GetFileFromStorageGUID(const T_KEY_HEADER_ATACHMENT2* P_KEY_FILE);
    PSalida ViewListOfAttachmentsW(const T_KEY_HEADER_ATACHMENT2* P_KEY_FILE);
    PSalida Version();

private:
    std::unique_ptr<TServiceProxy> m_proxy;
    PSalida Rec(const QString& op, const QList<TSoapArg>& args = {});
};

// A proxy on `address` (empty: the development default). Calls go through
// `client` when given (the proxy shares it and never frees it), otherwise
// through a new SOAP client of the proxy's own.
std::unique_ptr<IMTOMServiceManager> GetIMTOMServiceManager(bool useWSDL = false,
                                                            const QString& address = QString(),
                                                            std::shared_ptr<TSoapClient> client = nullptr);

}  // namespace SMTOMServiceManager
