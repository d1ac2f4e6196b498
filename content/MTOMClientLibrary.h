#pragma once
// The document storage clients. A client owns its header records and its
// RESULT and SALIDA records; each operation opens a fresh proxy on URL (empty:
// the loopback development default), hands over the header record its row
// names, makes one call with the process-wide network settings and turns
// every failure (transport, time-out, HTTP, SOAP fault, a missing result)
// into a result record with CODIGO_SALIDA -1 and the error's message. Byte
// operations give an empty array and text operations an empty text instead.
// No service call raises; FileToByteArray and ByteArrayToFile raise
// EInOutError.
//
// TSOAPAttachmentMTOM writes an attachment element whose bytes the network
// layer's MTOM writer turns into an xop:Include child naming its part.

#include <QByteArray>
#include <QString>

#include <memory>

#include "content/SMTOMServiceManager.h"
#include "content/SoapHeaderRecord.h"

class THTTPrioClientObject;

namespace MTOMClientLibrary {

using SMTOMServiceManager::T_SALIDA;
using SMTOMServiceManager::T_SALIDA2;
using PSalida = std::unique_ptr<T_SALIDA2>;

class T_KEY_HEADER_ATACHMENT : public THeaderRecord {
public:
    int EMPRESA = 0;
    QString GUID;
    QList<QPair<QString, QString>> Elements() const override;
};

class T_KEY_DETAIL_ATACHMENT : public THeaderRecord {
public:
    int EMPRESA = 0;
    int KEY = 0;
    int CURRENT = 0;  // written unsigned
    QList<QPair<QString, QString>> Elements() const override;
};

class T_KEY_ATACHINFO : public THeaderRecord {
public:
    int EMPRESA = 0;
    QString PROGRAMA, TABLA, LLAVE, ARCHIVO, GUID;
    int TIPO = 0;
    QList<QPair<QString, QString>> Elements() const override;
};

class T_KEY_ATACHED : public THeaderRecord {
public:
    int EMPRESA = 0;
    int ADJUNTO = 0;
    int REGISTRO = 0;
    QList<QPair<QString, QString>> Elements() const override;
};

class TSOAPAttachmentMTOM {
public:
    QByteArray Data;
    // Adds <name> in `ns` carrying the bytes; written with
    // TSoapEnvelope::WriteMtom it holds one xop:Include and no href attribute.
    TSoapElement& WriteTo(TSoapElement& parent, const QString& ns, const QString& name) const;
};

struct TInfoFile {
    double CodEmpl = 0;
    QString RadTabl;
    int CodEmpr = 0, RadCont = 0, AdjCont = 0, TipDocu = 0;
    QString AdjNomb, AdjGUID, CodUsua;
    bool LBoGUID = false;
};

class TMTOMCustomObject {
public:
    TMTOMCustomObject();
    virtual ~TMTOMCustomObject();
    TMTOMCustomObject(const TMTOMCustomObject&) = delete;
    TMTOMCustomObject& operator=(const TMTOMCustomObject&) = delete;

    T_SALIDA2& RESULT() { return *m_result; }
    T_SALIDA& SALIDA() { return *m_salida; }
    QString URL;

    virtual void RegisterInterfaceService();
    virtual QByteArray FileToByteArray(const QString& FileName);
    virtual void ByteArrayToFile(const QByteArray& ByteArray, const QString& FileName);

protected:
    enum class TSalidaRule { No, Yes, UnlessFailed };
    using TCall = std::function<PSalida(SMTOMServiceManager::IMTOMServiceManager&)>;
    PSalida Run(const char* operation, const TSoapHeader* header, TSalidaRule rule, const TCall& call);
    QByteArray RunBytes(const TSoapHeader* header,
                        const std::function<QByteArray(SMTOMServiceManager::IMTOMServiceManager&)>& call);

private:
    std::unique_ptr<T_SALIDA2> m_result;
    std::unique_ptr<T_SALIDA> m_salida;
};

class TMTOMDBStoreNativeObject : public TMTOMCustomObject {
public:
    TMTOMDBStoreNativeObject();
    T_KEY_HEADER_ATACHMENT KEY;
    T_KEY_DETAIL_ATACHMENT INFO;
    T_KEY_ATACHINFO DATA;

    PSalida LoadFileOnNativeStorage(const QByteArray& ByteDyArray);
    PSalida MigrateFileOnNativeStorage(const QByteArray& ByteDyArray);
    PSalida GetSecureDocumentLumeria(const QByteArray& ByteDyArray);
    PSalida ViewListOfAttachments();
    PSalida DropFileOnNativeStorage();
    PSalida DropAllFilesOnNativeStorage();
    QByteArray GetFileFromNativeStorage();
    PSalida IsServiceOnline();
    PSalida GetSignerFromWebServer();
    PSalida TaskAfterSignOnProvider();
    PSalida CreateTemplateOnProvider();
};

class TMTOMDBStorageObject : public TMTOMCustomObject {
public:
    TMTOMDBStorageObject();
    T_KEY_ATACHED KEY;
    T_KEY_ATACHINFO INFO;

    PSalida LoadFileInDataBaseServer(const QByteArray& ByteDyArray);
    PSalida DeleteFileOnDataBase();
    PSalida DeleteAllFileOnDataBase();
    QString GetFileNameFromDataBase();
    QByteArray GetFileUploadFromDataBase();
};

// For hosts: a new integration client owned by the caller, and the
// integration contract's registration.
std::unique_ptr<THTTPrioClientObject> GetHTTPrioClientObject();
void RegisterInterfaceService();

// The message of any error caught by a client.
QString ErrorText(std::exception_ptr error);

}  // namespace MTOMClientLibrary
