#pragma once
// A stand-in for the maker's document services on 127.0.0.1: a SOAP 1.1
// server that dispatches on the SOAPAction header, records every request raw
// and parsed, and answers the way the services do.
//
// In the storage role it is a real store: LoadFileOnNativeStorageLumeria
// keeps the uploaded bytes under the header's GUID (a new GUID when it is
// empty), numbering RAD_CONT once per GUID and ADJ_CONT per file;
// ViewListOfAttachments answers the XML list of a GUID; GetFileFromNativeStorage,
// DropFileOnNativeStorage and DropAllFilesOnNativeStorage work on the files
// named by EMPRESA, KEY (RAD_CONT) and CURRENT (ADJ_CONT); IsServiceOnline
// answers code 0. Every other operation answers from its script, or with
// code 0 and the operation's name (bytes: the name's UTF-8; integers: 7).
//
// Given a database (SetDatabase), the store also keeps the GN_RADJU and
// GN_ADJUN rows of what it stores and drops, as the real service does: one
// header per GUID (RAD_CONT after that company's highest, ADJ_GUID, the
// upload's table, program and key) and one row per file (with ADJ_GUID,
// TIP_DOCU and UPL_INTF), deleted again when the file is dropped.
//
// A script entry can also inject a failure: an HTTP 500 with a SOAP Fault, a
// non-zero code, a nil or absent result, an MTOM answer, a delay. A GET with
// a query answers a WSDL naming the given service, port and address.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <mutex>

#include "support/LoopbackServer.h"

struct TDocXml {
    QString Ns, Name, Text;
    bool Nil = false;
    QList<TDocXml> Children;
    const TDocXml* Child(const QString& name) const;
    QStringList ChildNames() const;
};

struct TDocRequest {
    QByteArray Method;
    QByteArray Path;
    QByteArray Action;  // the SOAPAction header without quotes
    QString Operation;  // the action's last segment
    QByteArray ContentType;
    QByteArray Body;
    QList<TDocXml> Headers;  // the elements under SOAP Header, in order
    TDocXml BodyElement;     // the first element under Body
};

struct TDocReply {
    enum Kind { Salida, Bytes, Int, NilResult, AbsentResult, Fault, Raw };
    Kind What = Salida;
    int Code = 0;
    QString Text;
    bool OmitText = false;  // no DESCRIPCION_SALIDA element
    QByteArray Data;        // Bytes answers
    int IntValue = 0;
    bool Mtom = false;  // bytes as an XOP part of a multipart/related answer
    int DelayMs = 0;
    int HttpStatus = 0;  // 0: 200, or 500 for a Fault
    QByteArray RawBody;
};

struct TDocFile {
    int Empresa = 0;
    int RadCont = 0;
    int AdjCont = 0;
    QString Name;
    int Tipo = 0;
    QByteArray Bytes;
    bool FromInterface = false;
};

class TDocServicePeer {
public:
    enum Role { Storage, Integration };
    explicit TDocServicePeer(Role role = Storage, const QString& certFile = QString(),
                             const QString& keyFile = QString());
    ~TDocServicePeer();

    int Port() const { return m_http.Port(); }
    QString Url(const QString& path = QStringLiteral("/svc")) const { return m_http.Url(path); }
    QString ServiceNs() const;
    QString DataContractNs() const;

    // Overrides the operation's answer until cleared ("" = every operation).
    void Script(const QString& operation, const TDocReply& reply);
    void ClearScripts();
    void SetWsdl(const QString& service, const QString& port, const QString& location);

    QList<TDocRequest> Requests() const;
    TDocRequest LastRequest() const;
    void ClearRequests();
    QMap<QString, QList<TDocFile>> Files() const;  // by GUID
    // PostgreSQL on loopback for the attachment rows; empty host: none.
    void SetDatabase(const QString& host, int port, const QString& database, const QString& user);
    void Stop();

private:
    Role m_role;
    TLoopbackServer m_http;
    mutable std::mutex m_lock;
    QMap<QString, TDocReply> m_scripts;
    QString m_wsdlService, m_wsdlPort, m_wsdlLocation;
    QList<TDocRequest> m_requests;
    QMap<QString, QList<TDocFile>> m_files;
    int m_nextRad = 1;
    QString m_dbHost, m_dbName, m_dbUser;
    int m_dbPort = 0;
    int NextRadFromDb(int empresa);
    void DbExec(const QString& sql, const QVariantList& values);

    struct Answer {
        int Status = 200;
        QByteArray ContentType;
        QByteArray Body;
    };
    Answer Handle(const TDocRequest& r, int* delayMs);
    Answer Build(const QString& op, const TDocReply& reply) const;
};
