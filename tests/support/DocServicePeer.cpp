/*
 * Plays a SOAP document service for tests: a GET on any path returns a WSDL, and a POST is parsed
 * into a request, recorded and answered. Handle picks a scripted reply if there is one, otherwise
 * it acts on an in-memory file store, which is mirrored to database tables once a host has been
 * set. Build then turns the chosen reply into an envelope, a fault, a raw body or a multipart
 * message. The HTTP handlers and the test's own calls share the scripts, requests, files and
 * settings, so m_lock guards them.
 */
#include "support/DocServicePeer.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <QUuid>
#include <QXmlStreamReader>

#include <httplib.h>

#include <stdexcept>

namespace {

const QString kEnvelope = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString kXsi = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");

// Expects the reader to stand on a start element and consumes up to its matching end. Each child
// is read by a recursive call that swallows its own end tag, so the first end seen in this loop
// belongs to this element. False means the input ended or broke off first.
bool ReadTree(QXmlStreamReader& r, TDocXml& out)
{
    out.Ns = r.namespaceUri().toString();
    out.Name = r.name().toString();
    out.Nil = r.attributes().value(kXsi, QStringLiteral("nil")) == QLatin1String("true");
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            TDocXml child;
            ReadTree(r, child);
            out.Children.append(child);
        } else if (r.isCharacters()) {
            // Adds up only the element's direct text, whitespace included: with x before a child
            // and z after it, Text becomes "xz", and the child's text stays in the child.
            out.Text += r.text().toString();
        } else if (r.isEndElement()) {
            return true;
        }
    }
    return false;
}

// Skips the prolog and reads the first element. Empty input gives a default node, and broken XML
// gives whatever was read up to the error, so callers must expect missing children.
TDocXml ParseDocument(const QByteArray& xml)
{
    QXmlStreamReader r(xml);
    TDocXml root;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ReadTree(r, root);
            break;
        }
    }
    return root;
}

QString Esc(const QString& s)
{
    return s.toHtmlEscaped();
}

// Compares local names only, whatever the namespace, and the first match wins. A missing header
// gives a null string, which the toInt calls in Handle turn into 0.
QString HeaderText(const TDocRequest& r, const QString& name)
{
    for (const TDocXml& h : r.Headers)
        if (h.Name == name)
            return h.Text;
    return QString();
}

}  // namespace

// Looks at direct children only. The pointer refers into Children, so it is valid only while this
// node lives and its list is unchanged.
const TDocXml* TDocXml::Child(const QString& name) const
{
    for (const TDocXml& c : Children)
        if (c.Name == name)
            return &c;
    return nullptr;
}

QStringList TDocXml::ChildNames() const
{
    QStringList names;
    for (const TDocXml& c : Children)
        names << c.Name;
    return names;
}

TDocServicePeer::TDocServicePeer(Role role, const QString& certFile, const QString& keyFile)
    : m_role(role), m_http("document service peer", certFile, keyFile, size_t(1) << 30)
{
    // The WSDL holds decoys: a service named Other has the wanted port name, and the wanted
    // service lists OtherPort first, both pointing to the wrong address. A client gets the right
    // location only by matching service and port together.
    m_http.Http().Get(".*", [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(m_lock);
        const QString wsdl =
            QStringLiteral(
                "<?xml version=\"1.0\"?><wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
                "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\">"
                "<wsdl:service name=\"Other\"><wsdl:port name=\"%2\"><soap:address location=\"%4\"/>"
                "</wsdl:port></wsdl:service>"
                "<wsdl:service name=\"%1\"><wsdl:port name=\"OtherPort\"><soap:address location=\"%4\"/>"
                "</wsdl:port><wsdl:port name=\"%2\"><soap:address location=\"%3\"/></wsdl:port>"
                "</wsdl:service></wsdl:definitions>")
                .arg(m_wsdlService, m_wsdlPort, m_wsdlLocation, QStringLiteral("http://wrong.invalid/"));
        res.set_content(wsdl.toStdString(), "text/xml; charset=utf-8");
    });
    m_http.Http().Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
        TDocRequest r;
        r.Method = QByteArray::fromStdString(req.method);
        r.Path = QByteArray::fromStdString(req.target);
        r.Action = QByteArray::fromStdString(req.get_header_value("SOAPAction"));
        // SOAPAction usually arrives in double quotes; they are removed so that the operation name
        // does not end in one.
        if (r.Action.size() >= 2 && r.Action.startsWith('"') && r.Action.endsWith('"'))
            r.Action = r.Action.mid(1, r.Action.size() - 2);
        // Takes what follows the last slash, so an action ending in "/IsServiceOnline" gives
        // IsServiceOnline. Without a slash lastIndexOf is -1, and the whole action is the name.
        r.Operation = QString::fromUtf8(r.Action.mid(r.Action.lastIndexOf('/') + 1));
        r.ContentType = QByteArray::fromStdString(req.get_header_value("Content-Type"));
        r.Body = QByteArray(req.body.data(), qsizetype(req.body.size()));
        const TDocXml env = ParseDocument(r.Body);
        if (const TDocXml* h = env.Child(QStringLiteral("Header")))
            r.Headers = h->Children;
        // Only the first element in the body is kept, as the call's own element; an empty body
        // leaves BodyElement at its default.
        if (const TDocXml* b = env.Child(QStringLiteral("Body")); b && !b->Children.isEmpty())
            r.BodyElement = b->Children.first();
        int delay = 0;
        // Handle takes and releases m_lock itself, so the delay below is applied without holding
        // it and other threads can still read the requests meanwhile.
        const Answer a = Handle(r, &delay);
        m_http.Delay(delay);
        res.status = a.Status;
        // The explicit length keeps zero bytes in the body, which binary attachment parts can
        // contain.
        res.set_content(std::string(a.Body.constData(), size_t(a.Body.size())), a.ContentType.toStdString());
    });
    // Listening starts only after both handlers are registered.
    m_http.Listen();
}

TDocServicePeer::~TDocServicePeer()
{
    // The handlers capture this, so the server has to stop before the members they use are
    // destroyed.
    Stop();
}

void TDocServicePeer::Stop()
{
    m_http.Stop();
}

QString TDocServicePeer::ServiceNs() const
{
    return m_role == Storage ? QStringLiteral("Vantrel.MTOM.Documentation")
                             : QStringLiteral("Vantrel.HTTPRIO.Documentation");
}

QString TDocServicePeer::DataContractNs() const
{
    return m_role == Storage
               ? QStringLiteral("http://schemas.datacontract.org/2004/07/MTOMServiceManager")
               : QStringLiteral("http://schemas.datacontract.org/2004/07/HTTPRIOServiceManager");
}

// A second script for the same operation replaces the first. A script is not used up by a request
// but stays until ClearScripts, and an empty operation name serves as the fallback for operations
// without one of their own.
void TDocServicePeer::Script(const QString& operation, const TDocReply& reply)
{
    std::lock_guard lock(m_lock);
    m_scripts.insert(operation, reply);
}

void TDocServicePeer::ClearScripts()
{
    std::lock_guard lock(m_lock);
    m_scripts.clear();
}

void TDocServicePeer::SetWsdl(const QString& service, const QString& port, const QString& location)
{
    std::lock_guard lock(m_lock);
    m_wsdlService = service;
    m_wsdlPort = port;
    m_wsdlLocation = location;
}

// Returns a copy made under the lock, so the caller can walk through it while new requests keep
// arriving.
QList<TDocRequest> TDocServicePeer::Requests() const
{
    std::lock_guard lock(m_lock);
    return m_requests;
}

TDocRequest TDocServicePeer::LastRequest() const
{
    std::lock_guard lock(m_lock);
    return m_requests.isEmpty() ? TDocRequest() : m_requests.last();
}

void TDocServicePeer::ClearRequests()
{
    std::lock_guard lock(m_lock);
    m_requests.clear();
}

// A non-empty host is what switches Handle to the database. Nothing is opened here; DbExec
// connects on the first statement.
void TDocServicePeer::SetDatabase(const QString& host, int port, const QString& database, const QString& user)
{
    std::lock_guard lock(m_lock);
    m_dbHost = host;
    m_dbPort = port;
    m_dbName = database;
    m_dbUser = user;
}

// Runs on the server's thread: one connection per thread and database.
// A connection name of the calling thread's own (a new thread may reuse an
// ended one's id, never its thread-local storage).
static QString DocPeerConnectionName(const void* peer, const QString& database)
{
    static std::atomic<int> next{0};
    // Evaluated once per thread: the first thread to come here gets 1, the next 2, and each keeps
    // its number for life. Qt's SQL connections may be used only from the thread that created
    // them.
    thread_local const int mine = ++next;
    return QStringLiteral("docpeer_%1_%2_%3").arg(quintptr(peer)).arg(mine).arg(database);
}

// Reads the connection settings without locking because Handle, from which it is reached, already
// holds m_lock. An error is thrown, so Handle is left at once and no normal answer is built.
void TDocServicePeer::DbExec(const QString& sql, const QVariantList& values)
{
    const QString name = DocPeerConnectionName(this, m_dbName);
    // The contains check matters because addDatabase with a name already in use would replace the
    // existing connection.
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name)
                                                   : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    if (!db.isOpen()) {
        db.setHostName(m_dbHost);
        db.setPort(m_dbPort);
        db.setDatabaseName(m_dbName);
        db.setUserName(m_dbUser);
        if (!db.open())
            throw std::runtime_error("DocServicePeer: " + db.lastError().text().toStdString());
    }
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw std::runtime_error("DocServicePeer: " + q.lastError().text().toStdString());
}

int TDocServicePeer::NextRadFromDb(int empresa)
{
    const QString name = DocPeerConnectionName(this, m_dbName);
    // Run only for its side effect: DbExec creates and opens this thread's connection, which the
    // query below then looks up by name.
    DbExec(QStringLiteral("SELECT 1"), {});
    QSqlQuery q(QSqlDatabase::database(name));
    // COALESCE covers a company with no rows yet, where MAX is NULL: the first number is 1, and
    // after a highest number of 41 it is 42.
    q.prepare(QStringLiteral("SELECT COALESCE(MAX(RAD_CONT), 0) + 1 FROM GN_RADJU WHERE COD_EMPR = ?"));
    q.addBindValue(empresa);
    if (!q.exec() || !q.next())
        throw std::runtime_error("DocServicePeer: " + q.lastError().text().toStdString());
    return q.value(0).toInt();
}

QMap<QString, QList<TDocFile>> TDocServicePeer::Files() const
{
    std::lock_guard lock(m_lock);
    return m_files;
}

TDocServicePeer::Answer TDocServicePeer::Handle(const TDocRequest& r, int* delayMs)
{
    std::lock_guard lock(m_lock);
    // Recorded before anything can fail, so a request whose handling throws still shows up in
    // Requests.
    m_requests.append(r);
    const QString op = r.Operation;
    // An exact script comes first, then the one stored under the empty name, and the built-in
    // behaviour last. A scripted answer returns early, so a scripted upload or drop leaves the
    // file store untouched.
    auto scripted = m_scripts.find(op);
    if (scripted == m_scripts.end())
        scripted = m_scripts.find(QString());
    if (scripted != m_scripts.end()) {
        *delayMs = scripted->DelayMs;
        return Build(op, *scripted);
    }
    TDocReply reply;
    // Operations without a branch below answer with their own name, so a test can tell which one
    // was called.
    reply.Text = op;
    const int empresa = HeaderText(r, QStringLiteral("EMPRESA")).toInt();
    // Searches all GUIDs for the file with the request's company, KEY and CURRENT. It returns the
    // index within the list and sets guid to its key; on -1 guid is left as it was.
    auto findFile = [&](QString* guid) -> int {
        const int rad = HeaderText(r, QStringLiteral("KEY")).toInt();
        // Read as unsigned and then converted, so 4294967295 becomes -1, which matches no file
        // because numbering starts at 1.
        const int adj = int(HeaderText(r, QStringLiteral("CURRENT")).toUInt());
        for (auto it = m_files.begin(); it != m_files.end(); ++it)
            for (int i = 0; i < it->size(); ++i) {
                const TDocFile& f = it->at(i);
                if (f.Empresa == empresa && f.RadCont == rad && f.AdjCont == adj) {
                    *guid = it.key();
                    return i;
                }
            }
        return -1;
    };
    if (op == QLatin1String("IsServiceOnline")) {
        reply.Text = QStringLiteral("Servicio en Linea");
    } else if (m_role == Integration) {
        // In the Integration role the chain ends here: the storage operations further down are not
        // reached, and their names get the default reply.
        if (op == QLatin1String("GetFileUploadByKey")) {
            reply.What = TDocReply::Bytes;
            reply.Data = op.toUtf8();
        } else if (op == QLatin1String("GetInterfaceInstalledOnServer")) {
            reply.What = TDocReply::Int;
            reply.IntValue = 7;
        }
    } else if (op == QLatin1String("LoadFileOnNativeStorageLumeria")) {
        QString guid = HeaderText(r, QStringLiteral("GUID"));
        // An upload without a GUID starts a new group under a fresh one, which the reply returns
        // so that later uploads can join the group.
        if (guid.isEmpty())
            guid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        // A reference into the map, created empty if the GUID is new; the append at the end of
        // this branch stores the file through it.
        QList<TDocFile>& files = m_files[guid];
        TDocFile f;
        f.Empresa = empresa;
        const bool usaBase = !m_dbHost.isEmpty();
        // Files under one GUID share one RadCont. Only the first file takes a new number, from the
        // database if one is set, otherwise from the counter. A GUID whose files were all dropped
        // counts as new again.
        f.RadCont = !files.isEmpty() ? files.first().RadCont : usaBase ? NextRadFromDb(empresa) : m_nextRad++;
        f.AdjCont = 1;
        // One above the highest number present, not the count: with files 1 and 3 left the next is
        // 4, where counting would give 3 a second time.
        for (const TDocFile& o : files)
            f.AdjCont = qMax(f.AdjCont, o.AdjCont + 1);
        f.Name = HeaderText(r, QStringLiteral("FILE"));
        f.Tipo = HeaderText(r, QStringLiteral("TIPO")).toInt();
        if (const TDocXml* p = r.BodyElement.Child(QStringLiteral("P_ObjectFileSOAP")))
            f.Bytes = QByteArray::fromBase64(p->Text.toLatin1());
        if (usaBase) {
            // The GN_RADJU row is written once per group, with its first file, while each file
            // gets a GN_ADJUN row. Both come before the append, so a failed insert throws before
            // the file enters the in-memory list.
            if (files.isEmpty())
                DbExec(QStringLiteral("INSERT INTO GN_RADJU (COD_EMPR, RAD_CONT, RAD_TABL, PRO_CODI, RAD_LLAV, "
                                      "ADJ_GUID, ACT_ESTA) VALUES (?, ?, ?, ?, ?, ?, 'A')"),
                       {empresa, f.RadCont, HeaderText(r, QStringLiteral("TABLA")),
                        HeaderText(r, QStringLiteral("PROGRAMA")), HeaderText(r, QStringLiteral("LLAVE")), guid});
            DbExec(QStringLiteral("INSERT INTO GN_ADJUN (COD_EMPR, RAD_CONT, ADJ_CONT, ADJ_NOMB, ACT_ESTA, TIP_DOCU, "
                                  "ADJ_GUID, UPL_INTF) VALUES (?, ?, ?, ?, 'A', ?, ?, ?)"),
                   {empresa, f.RadCont, f.AdjCont, f.Name, f.Tipo, guid,
                    f.FromInterface ? QStringLiteral("S") : QStringLiteral("N")});
        }
        files.append(f);
        reply.Text = guid;
    } else if (op == QLatin1String("ViewListOfAttachments")) {
        const QString guid = HeaderText(r, QStringLiteral("GUID"));
        // value() returns a copy and adds no entry for an unknown GUID. With no files the text
        // stays empty, without even the outer ADJUNTOS element.
        const QList<TDocFile> files = m_files.value(guid);
        QString xml;
        if (!files.isEmpty()) {
            xml = QStringLiteral("<ADJUNTOS>");
            for (const TDocFile& f : files)
                xml += QStringLiteral(
                           "<ADJUNTO><COD_EMPR>%1</COD_EMPR><RAD_CONT>%2</RAD_CONT><ADJ_CONT>%3</ADJ_CONT>"
                           "<ADJ_NOMB>%4</ADJ_NOMB><TIP_DOCU>%5</TIP_DOCU><ADJ_GUID>%6</ADJ_GUID>"
                           "<UPL_INTF>%7</UPL_INTF></ADJUNTO>")
                           .arg(f.Empresa)
                           .arg(f.RadCont)
                           .arg(f.AdjCont)
                           .arg(Esc(f.Name))
                           .arg(f.Tipo)
                           .arg(guid, f.FromInterface ? QStringLiteral("S") : QStringLiteral("N"));
            xml += QStringLiteral("</ADJUNTOS>");
        }
        // The list travels as text inside the result, so Build escapes it as a whole. File names
        // are thus escaped twice, and the client has to parse the unescaped text as a second
        // document.
        reply.Text = xml;
    } else if (op == QLatin1String("GetFileFromNativeStorage")) {
        QString guid;
        const int i = findFile(&guid);
        // A file that is not found is answered with a nil result, not with a fault or an error
        // code.
        reply.What = i < 0 ? TDocReply::NilResult : TDocReply::Bytes;
        if (i >= 0)
            reply.Data = m_files[guid][i].Bytes;
    } else if (op == QLatin1String("DropFileOnNativeStorage")) {
        QString guid;
        const int i = findFile(&guid);
        if (i < 0) {
            reply.Code = 1;
            reply.Text = QStringLiteral("No existe el archivo");
        } else {
            // Taken by value because the entry leaves the list here, while its numbers are still
            // needed for the DELETE. The GUID stays in the map, possibly with an empty list.
            const TDocFile f = m_files[guid].takeAt(i);
            if (!m_dbHost.isEmpty())
                DbExec(QStringLiteral("DELETE FROM GN_ADJUN WHERE COD_EMPR = ? AND RAD_CONT = ? AND ADJ_CONT = ?"),
                       {f.Empresa, f.RadCont, f.AdjCont});
            reply.Text = QStringLiteral("Archivo eliminado");
        }
    } else if (op == QLatin1String("DropAllFilesOnNativeStorage")) {
        const int rad = HeaderText(r, QStringLiteral("KEY")).toInt();
        int dropped = 0;
        // The same company and number are removed under every GUID, and the total decides both
        // whether the table is touched and whether the code is 0 or 1.
        for (auto it = m_files.begin(); it != m_files.end(); ++it)
            dropped += int(
                it->removeIf([&](const TDocFile& f) { return f.Empresa == empresa && f.RadCont == rad; }));
        if (dropped && !m_dbHost.isEmpty())
            DbExec(QStringLiteral("DELETE FROM GN_ADJUN WHERE COD_EMPR = ? AND RAD_CONT = ?"), {empresa, rad});
        reply.Code = dropped ? 0 : 1;
        reply.Text = dropped ? QStringLiteral("%1 archivos eliminados").arg(dropped)
                             : QStringLiteral("No existen archivos");
    } else if (op.startsWith(QLatin1String("GetFileUpload")) || op.startsWith(QLatin1String("GetFileFrom"))) {
        // Catches the other download operations by prefix; GetFileFromNativeStorage has its own
        // branch above, so this one must stay behind it. The operation's name serves as the
        // content.
        reply.What = TDocReply::Bytes;
        reply.Data = op.toUtf8();
    }
    return Build(op, reply);
}

TDocServicePeer::Answer TDocServicePeer::Build(const QString& op, const TDocReply& reply) const
{
    Answer a;
    a.ContentType = "text/xml; charset=utf-8";
    // A raw reply goes out as given, without an envelope. As in the other cases, an HttpStatus of
    // 0 means the default, here 200.
    if (reply.What == TDocReply::Raw) {
        a.Status = reply.HttpStatus ? reply.HttpStatus : 200;
        a.Body = reply.RawBody;
        return a;
    }
    QString inner;
    QList<QPair<QByteArray, QByteArray>> parts;  // content id, bytes
    const QString result = op + QStringLiteral("Result");
    switch (reply.What) {
        case TDocReply::Salida:
            inner = QStringLiteral("<%1 xmlns:a=\"%2\" xmlns:i=\"%3\"><a:CODIGO_SALIDA>%4</a:CODIGO_SALIDA>")
                        .arg(result, DataContractNs(), kXsi)
                        .arg(reply.Code);
            // Leaving the element out differs from sending it empty, so a client's handling of
            // both can be tested.
            if (!reply.OmitText)
                inner +=
                    QStringLiteral("<a:DESCRIPCION_SALIDA>%1</a:DESCRIPCION_SALIDA>").arg(Esc(reply.Text));
            inner += QStringLiteral("</%1>").arg(result);
            break;
        case TDocReply::Bytes:
            if (reply.Mtom) {
                // The content id must equal the one in the href after "cid:", because that is how
                // the client finds the bytes that belong to the Include element.
                parts.append({"file1@docservice", reply.Data});
                inner = QStringLiteral(
                            "<%1><xop:Include xmlns:xop=\"http://www.w3.org/2004/08/xop/include\" "
                            "href=\"cid:file1@docservice\"/></%1>")
                            .arg(result);
            } else {
                inner = QStringLiteral("<%1>%2</%1>").arg(result, QString::fromLatin1(reply.Data.toBase64()));
            }
            break;
        case TDocReply::Int:
            inner = QStringLiteral("<%1>%2</%1>").arg(result).arg(reply.IntValue);
            break;
        case TDocReply::NilResult:
            inner = QStringLiteral("<%1 i:nil=\"true\" xmlns:i=\"%2\"/>").arg(result, kXsi);
            break;
        // The response element is sent without any result element inside, unlike NilResult, which
        // sends one marked as nil.
        case TDocReply::AbsentResult:
            break;
        case TDocReply::Fault: {
            // Returns at once, so a fault stays plain XML even when Mtom is set; its default
            // status is 500.
            a.Status = reply.HttpStatus ? reply.HttpStatus : 500;
            a.Body = QStringLiteral(
                         "<s:Envelope xmlns:s=\"%1\"><s:Body><s:Fault><faultcode>s:Server</faultcode>"
                         "<faultstring xml:lang=\"es-CO\">%2</faultstring></s:Fault></s:Body></s:Envelope>")
                         .arg(kEnvelope, Esc(reply.Text))
                         .toUtf8();
            return a;
        }
        default:
            break;
    }
    // The response element declares the service namespace as the default, so the unprefixed result
    // element in inner belongs to it too. For IsServiceOnline the names are
    // IsServiceOnlineResponse and IsServiceOnlineResult.
    const QByteArray xml = QStringLiteral(
                               "<s:Envelope xmlns:s=\"%1\"><s:Body><%2Response xmlns=\"%3\">%4</%2Response>"
                               "</s:Body></s:Envelope>")
                               .arg(kEnvelope, op, ServiceNs(), inner)
                               .toUtf8();
    a.Status = reply.HttpStatus ? reply.HttpStatus : 200;
    if (!reply.Mtom) {
        a.Body = xml;
        return a;
    }
    const QByteArray boundary = "uuid:docservice-boundary";
    // The start parameter names the root part's content id, and the boundary has to match the
    // separators written below exactly.
    a.ContentType = "multipart/related; type=\"application/xop+xml\"; boundary=\"" + boundary +
                    "\"; start=\"<root@docservice>\"; start-info=\"text/xml\"";
    // The envelope goes first as the root part. A reply with Mtom set but no bytes is still
    // multipart, with this part alone.
    a.Body = "--" + boundary +
             "\r\nContent-ID: <root@docservice>\r\nContent-Transfer-Encoding: 8bit\r\n"
             "Content-Type: application/xop+xml; charset=utf-8; type=\"text/xml\"\r\n\r\n" +
             xml + "\r\n";
    for (const auto& p : parts)
        a.Body += "--" + boundary + "\r\nContent-ID: <" + p.first +
                  ">\r\nContent-Transfer-Encoding: binary\r\nContent-Type: application/octet-stream\r\n\r\n" +
                  p.second + "\r\n";
    // The two dashes after the boundary mark the end of the message; without them a reader would
    // wait for another part.
    a.Body += "--" + boundary + "--\r\n";
    return a;
}
