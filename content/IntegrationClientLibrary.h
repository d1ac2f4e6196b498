/*
 * Pairs plain value records with client classes that send them to SOAP services as headers. A
 * caller fills the public fields of a client's key record, calls an operation and reads the
 * returned record; SALIDA is a second place for the outcome, owned by the client itself. Records
 * only have to supply Elements(), while clients share the protected Run declared in their common
 * base. Clients differ in where the address comes from: some operations take it as an argument,
 * the ORFEO ones have only the inherited URL member, which must be set before the call.
 */
#pragma once
// The integration clients and the header records of the outside document
// systems (ORFEO, DocuWare, SADDA, SGDA, ENTERONLINE, Evolution ePx). Each
// header record is a table of (element, property) rows written in the row
// order (see SoapHeaderRecord.h for the value formats). Calls go to the
// integration service with the process-wide network settings; no call
// raises: failures give CODIGO_SALIDA -1 with the error's message, an empty
// text, an empty byte array or -1, as each method says. The T_KEY_HEADER
// password travels only in its header element: certificate checks stay on
// for https, and it never reaches a log or an error text.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

#include "content/SHTTPRIOServiceManager.h"
#include "content/SoapHeaderRecord.h"

// Declares the one override that each record below needs. It is undefined after the last record,
// so the macro does not leak into including files.
#define OSTRAK_HEADER_ELEMENTS QList<QPair<QString, QString>> Elements() const override;

// The in-class initialisers give a fresh record defined values: numbers are 0 and texts are null
// strings. A field the caller forgets is therefore 0 or empty, never indeterminate.
class T_KEY_HEADER : public THeaderRecord {
public:
    int EMPRESA = 0, EMPLEADO = 0, REGISTRO = 0;
    QString PROGRAMA;
    int TIPOLOGIA = 0, PID = 0;
    QString USUARIO, PASSWORD;
    OSTRAK_HEADER_ELEMENTS
};

class T_KEY_EvolutionEPX : public THeaderRecord {
public:
    int Empresa = 0, Plantilla = 0, Secuencia = 0, Documento = 0;
    // Held as double although its neighbours are int: whole numbers stay exact up to 2^53, while
    // an int ends at 2147483647. A value such as 3000000000 fits here but would overflow an int.
    // T_KEY_DocuWare has a text under the same name, so the two are not interchangeable.
    double Usuario = 0;
    int Serie = 0, SubSerie = 0, Tipo = 0;
    OSTRAK_HEADER_ELEMENTS
};

class T_KEY_DocuWare : public THeaderRecord {
public:
    int Empresa = 0;
    double Documento = 0;
    QString Usuario;
    int Flujo = 0;
    QString GUID, Nombre;
    int Tipo = 0;
    OSTRAK_HEADER_ELEMENTS
};

class T_KEY_ORFEO : public THeaderRecord {
public:
    int Empresa = 0;
    double Identificacion = 0;
    QString Usuario;
    int Flujo = 0;
    QString GUID, FileName;
    int Tipo = 0, Serie = 0, SubSerie = 0, Dependencia = 0, Continente = 0, Pais = 0, Departamento = 0,
        Municipio = 0, Medio = 0, TipoRadicado = 0;
    QString Nombre, Direccion, Telefono, Mail, Apellido, Asunto;
    // Numeric here, but T_ORFEO_SERIAL declares Radicado as text. Converting between them loses
    // leading zeros: "0012" becomes 12.
    double Responsable = 0, Radicado = 0;
    QString Cuenta;
    OSTRAK_HEADER_ELEMENTS
};

// Shared by two clients, THTTPrioOrfeoClientObject and THTTPrioOrfeoBrowseObject, each holding its
// own copy as SKEY. Filling one does not fill the other.
class T_KEY_SEARCH_ORFEO : public THeaderRecord {
public:
    double Radicado = 0;
    QString Expediente, Identificador;
    OSTRAK_HEADER_ELEMENTS
};

class T_ORFEO_SERIAL : public THeaderRecord {
public:
    int Empresa = 0;
    QString Usuario;
    double Identificacion = 0;
    int Tipo = 0;
    QString FileName, Guid;
    int Flujo = 0;
    QString Radicado, Expediente, Asunto;
    OSTRAK_HEADER_ELEMENTS
};

class T_SEARCH_SERIAL_ORFEO : public THeaderRecord {
public:
    // Both are plain texts, so the type checks neither their form nor their order; the caller has
    // to supply them as the service expects.
    QString Inicio, Fin;
    int Dependencia = 0, Tipo = 0, TipoRadicado = 0, Serie = 0, SubSerie = 0;
    OSTRAK_HEADER_ELEMENTS
};

class T_KEY_SADDA : public THeaderRecord {
public:
    int Empresa = 0;
    double Identificacion = 0;
    QString Usuario;
    int Flujo = 0;
    QString GUID, FileName;
    int Tipo = 0, Serie = 0, SubSerie = 0, Departamento = 0;
    QString Nombre, Apellido, Vencimiento;
    OSTRAK_HEADER_ELEMENTS
};

class T_KEY_SEARCH_SADDA : public THeaderRecord {
public:
    double Documento = 0;
    QString FileName;
    int Serie = 0, SubSerie = 0, Departamento = 0;
    OSTRAK_HEADER_ELEMENTS
};

class T_KEY_ENTERONLINE : public THeaderRecord {
public:
    int Empresa = 0;
    double Identificacion = 0;
    QString Usuario;
    int Flujo = 0;
    // Tipo is text in this record, unlike the int Tipo of T_KEY_ORFEO or T_KEY_SADDA; the integer
    // IdTipo is a separate field.
    QString GUID, FileName, Tipo, Codigo, Container, Transaction;
    int IdTipo = 0, DocType = 0;
    QString DocName, Negocio, Evento, Colaborador;
    OSTRAK_HEADER_ELEMENTS
};

class T_KEY_SGDA : public THeaderRecord {
public:
    int Empresa = 0;
    double Identificacion = 0;
    QString GUID, FileName, Persona, DocType, Modulo;
    OSTRAK_HEADER_ELEMENTS
};

#undef OSTRAK_HEADER_ELEMENTS

// Common base of the clients. The virtual destructor lets a client be deleted through a base
// pointer, and the deleted copy operations keep each client's records and address with one object.
class TIntegrationClientCustomObject {
public:
    TIntegrationClientCustomObject() = default;
    virtual ~TIntegrationClientCustomObject() = default;
    TIntegrationClientCustomObject(const TIntegrationClientCustomObject&) = delete;
    TIntegrationClientCustomObject& operator=(const TIntegrationClientCustomObject&) = delete;

    // The operations that take a parameter also called URL hide this member inside their bodies,
    // so there the unqualified name means the argument.
    QString URL;

    virtual void ByteArrayToFile(const QByteArray& ByteArray, const QString& FileName);
    virtual QByteArray FileToByteArray(const QString& FileName);
    // Abstract here: raises EInvalidOperation ("Abstract Error").
    virtual void RegisterInterfaceService();

protected:
    using PSalida = SHTTPRIOServiceManager::PSalida;
    using TProxy = SHTTPRIOServiceManager::IHTTPRIOServiceManager;
    enum class TSalidaRule { No, Yes };
    // The header and salida arguments are raw pointers: ownership stays with the caller, and both
    // must stay alive until Run returns. The address is a separate argument so that one routine
    // can serve operations with a URL parameter as well as those relying on the member.
    PSalida Run(const char* operation, const QString& url, const TSoapHeader* header, TSalidaRule rule,
                SHTTPRIOServiceManager::T_SALIDA* salida, const std::function<PSalida(TProxy&)>& call);
};

class THTTPrioClientObject : public TIntegrationClientCustomObject {
public:
    THTTPrioClientObject();
    T_KEY_HEADER KEY;
    SHTTPRIOServiceManager::T_SALIDA SALIDA;

    void ByteArrayToFile(const QByteArray& ByteArray, const QString& FileName) override;
    QByteArray FileToByteArray(const QString& FileName) override;
    void RegisterInterfaceService() override;

    PSalida DeleteFileByKey(const QString& URL);
    // The service contract declares this operation with a record result, so the text has to be
    // taken out of that record before it is returned.
    QString GetFileNameByKey(const QString& URL);
    QByteArray GetFileUploadByKey(const QString& URL);
    PSalida LoadInIntegrationServer(const QByteArray& ByteDyArray, const QString& URL);
    // The number itself carries the failure mark: test for -1 before using it.
    int GetInterfaceInstalledOnServer(const QString& URL);
    PSalida GetURLDocumentViewerOnServer(const QString& URL);
    PSalida IsServiceOnline(const QString& URL);
};

// Adds SALIDA but no KEY, because each derived client declares a KEY of its own record type.
class THTTPrioCustomObject : public TIntegrationClientCustomObject {
public:
    THTTPrioCustomObject();
    SHTTPRIOServiceManager::T_SALIDA SALIDA;

    void ByteArrayToFile(const QByteArray& ByteArray, const QString& FileName) override;
    QByteArray FileToByteArray(const QString& FileName) override;
    void RegisterInterfaceService() override;
};

class TMTOMePxClientObject : public THTTPrioCustomObject {
public:
    T_KEY_EvolutionEPX KEY;
    PSalida LoadInIntegrationServer(const QByteArray& ByteDyArray, const QString& URL);
};

class THTTPrioDocuWareClientObject : public THTTPrioCustomObject {
public:
    T_KEY_DocuWare KEY;
    PSalida LoadInIntegrationServer(const QByteArray& ByteDyArray, const QString& URL);
};

// Holds three separate header records because its operations identify documents in different ways.
// Fill the record that belongs to the operation before calling it; the byte argument carries only
// the file's content.
class THTTPrioOrfeoClientObject : public THTTPrioCustomObject {
public:
    T_KEY_ORFEO KEY;
    T_KEY_SEARCH_ORFEO SKEY;
    T_ORFEO_SERIAL SERIAL;
    PSalida LoadInIntegrationServer(const QByteArray& ByteDyArray);
    PSalida LoadInSGDServerWithSerial(const QByteArray& ByteDyArray);
    PSalida GetInfoSerialToUploadFile();
    QByteArray GetFileUploadByKey();
};

// KEY is a T_SEARCH_SERIAL_ORFEO here, not the T_KEY_ORFEO of the upload client, so code cannot
// pass one client's KEY to the other.
class THTTPrioOrfeoBrowseObject : public THTTPrioCustomObject {
public:
    T_SEARCH_SERIAL_ORFEO KEY;
    T_KEY_SEARCH_ORFEO SKEY;
    PSalida ViewListSerialsBySerie();
    PSalida ViewListSerialsByDependency();
    PSalida GetInfoDocumentBySerie();
    PSalida GetInfoExpedienteBySerie();
};
