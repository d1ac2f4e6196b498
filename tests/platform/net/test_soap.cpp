// SOAP 1.1 over a loopback peer: the envelope as the service receives it,
// answers read whatever prefixes they use, faults and bad answers, and MTOM
// parts that read the same as inline base64.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <functional>
#include <memory>

#include "platform/net/SoapClient.h"
#include "support/NetPeers.h"

namespace {

// Used as the namespace of header entries and operation elements here, and as the wrapper
// namespace in the canned answers.
const QString kService = QStringLiteral("Vantrel.MTOM.Documentation");
// The second namespace that request records use, so one message has to mix namespaces in its body.
const QString kContract = QStringLiteral("http://schemas.datacontract.org/2004/07/MTOMServiceManager");
const QString kAction =
    QStringLiteral("Vantrel.MTOM.Documentation/IMTOMServiceManager/LoadFileOnNativeStorageLumeria");

// Bounds each call, so a peer that doesn't answer ends in an error after at most 20 seconds
// instead of hanging the run.
TNetSettings Quick()
{
    TNetSettings s;
    s.ConnectTimeoutMs = 3000;
    s.TotalTimeoutMs = 20000;
    return s;
}

// Returns copies times the values 0 to 255 in order, so NUL, CR, LF and bytes above 127 all pass
// through the code under test. The size also decides the base64 padding: AllBytes(300) is 76,800
// bytes, a multiple of three, while AllBytes(301) is 77,056, one byte over a multiple of three.
QByteArray AllBytes(int copies = 1)
{
    QByteArray b;
    for (int c = 0; c < copies; ++c)
        for (int i = 0; i < 256; ++i)
            b += char(i);
    return b;
}

// The received document as Qt's own XML reader sees it.
struct XNode {
    // The text joins the character data found directly inside the element; text of its children
    // stays with the children.
    QString ns, name, text;
    // Attributes without a prefix have no namespace, so they are looked up as "{}href".
    QMap<QString, QString> attrs;  // "{ns}name"
    QList<std::shared_ptr<XNode>> children;
    // An index past the end gives null instead of failing, because value() then returns an empty
    // pointer.
    const XNode* at(int i) const { return children.value(i).get(); }
};

// Builds the tree with a stack of the elements still open. It reads with Qt rather than with the
// client's own parser, so a mistake shared by the client's writer and reader can't hide.
std::shared_ptr<XNode> ReadXml(const QByteArray& xml)
{
    QXmlStreamReader r(xml);
    std::shared_ptr<XNode> root;
    // Plain pointers are enough here: each element on the stack is kept alive by its parent's
    // children list, or by root.
    QList<XNode*> stack;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            auto n = std::make_shared<XNode>();
            n->ns = r.namespaceUri().toString();
            n->name = r.name().toString();
            for (const auto& a : r.attributes())
                n->attrs.insert(
                    QLatin1Char('{') + a.namespaceUri().toString() + QLatin1Char('}') + a.name().toString(),
                    a.value().toString());
            // The element is attached to its parent before it is pushed, so something owns it once
            // n goes out of scope.
            if (stack.isEmpty())
                root = n;
            else
                stack.last()->children.append(n);
            stack.append(n.get());
        } else if (r.isCharacters()) {
            // Characters outside the root element have no open element to belong to and are
            // dropped.
            if (!stack.isEmpty())
                stack.last()->text += r.text().toString();
        } else if (r.isEndElement()) {
            // The reader reports an end only for an element it has opened, otherwise it stops with
            // an error, so the stack has an entry here.
            stack.removeLast();
        }
    }
    // A malformed document marks the test as failed but still returns what was read, or null when
    // no element was found, so callers assert on the pointer before using it.
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return root;
}

// The body goes in as raw markup, without escaping, so tests can pass broken XML on purpose. The
// prefix is declared on the envelope, so the body may use it too, as a fault written as s:Fault
// does.
QByteArray Envelope11(const QByteArray& body, const QByteArray& prefix = "s")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + prefix + ":Envelope xmlns:" + prefix +
           "=\"http://schemas.xmlsoap.org/soap/envelope/\"><" + prefix + ":Body>" + body + "</" + prefix +
           ":Body></" + prefix + ":Envelope>";
}

// Sends one envelope that mixes namespaces, types, nil, empty values and characters needing
// escape, then reads the recorded request back with ReadXml. Checks go by namespace and local
// name, so the writer may choose its own element prefixes.
TEST(SoapClient, EnvelopeAsTheServiceReceivesIt)
{
    THttpPeer peer;
    peer.Answer(200,
                Envelope11("<LoadFileOnNativeStorageLumeriaResponse xmlns=\"Vantrel.MTOM.Documentation\"/>"));

    TSoapEnvelope env;
    env.AddHeader(kService, QStringLiteral("EMPRESA"), QStringLiteral("1"));
    // A null string must still give an element: empty, and without a nil attribute, as the checks
    // on the second header entry show.
    env.AddHeader(kService, QStringLiteral("GUID"), QString());
    env.AddHeader(QStringLiteral("urn:other"), QStringLiteral("CURRENT"), QStringLiteral("4294967295"));
    // The reference points at the element held by the envelope, so what is added to op afterwards
    // becomes part of the message.
    TSoapElement& op = env.AddBody(kService, QStringLiteral("LoadFileOnNativeStorageLumeria"));
    op.Add(kService, QStringLiteral("P_ObjectFileSOAP")).SetBytes(AllBytes(3));
    TSoapElement& record = op.Add(kContract, QStringLiteral("_infoFile"));
    // AddText takes no namespace; the checks below expect the child in its parent's, here
    // kContract. The type "int" is expected on the wire as "xsd:int".
    record.AddText(QStringLiteral("EMPRESA"), QStringLiteral("7")).SetType(QStringLiteral("int"));
    // An XML parser turns a literal CR LF into a single LF, so this text comes back unchanged only
    // if the carriage return is written as a character reference.
    record.AddText(QStringLiteral("FILE"), QStringLiteral("Año <1> & \"2\"\r\nfin"));
    record.Add(kContract, QStringLiteral("GUID")).SetNil();
    // An element in no namespace below one that has a namespace: a default namespace in force at
    // this point would wrongly take it in.
    record.Add(QString(), QStringLiteral("Plain")).SetText(QStringLiteral("x"));
    op.Add(kService, QStringLiteral("Empty")).SetBytes(QByteArray());

    TSoapClient soap(peer.Url(QStringLiteral("/MTOMServiceManager/SMTOMServiceManager.svc")), Quick());
    const TSoapResponse r = soap.Call(kAction, env);
    // The answer's wrapper element is empty, yet it must still count as a result.
    ASSERT_NE(r.Result(), nullptr);
    EXPECT_EQ(r.Result()->Name(), QStringLiteral("LoadFileOnNativeStorageLumeriaResponse"));

    ASSERT_EQ(peer.Requests().size(), 1);
    const TPeerRequest req = peer.Requests()[0];
    EXPECT_EQ(req.Path, "/MTOMServiceManager/SMTOMServiceManager.svc");
    EXPECT_EQ(req.Headers.value("content-type"), "text/xml; charset=utf-8");
    // SOAP 1.1 sends the action as a quoted string, so the quotes are part of the expected header
    // value.
    EXPECT_EQ(req.Headers.value("soapaction"), '"' + kAction.toUtf8() + '"');

    const auto doc = ReadXml(req.Body);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->ns, SoapNs::Envelope);
    EXPECT_EQ(doc->name, QStringLiteral("Envelope"));
    // Exactly two children, the header first; the index lookups that follow depend on this.
    ASSERT_EQ(doc->children.size(), 2);
    const XNode* header = doc->at(0);
    EXPECT_EQ(header->name, QStringLiteral("Header"));
    ASSERT_EQ(header->children.size(), 3);
    EXPECT_EQ(header->at(0)->ns, kService);
    EXPECT_EQ(header->at(0)->name, QStringLiteral("EMPRESA"));
    EXPECT_EQ(header->at(0)->text, QStringLiteral("1"));
    EXPECT_EQ(header->at(1)->name, QStringLiteral("GUID"));
    EXPECT_TRUE(header->at(1)->text.isEmpty());
    EXPECT_TRUE(header->at(1)->attrs.isEmpty());
    EXPECT_EQ(header->at(2)->ns, QStringLiteral("urn:other"));
    EXPECT_EQ(header->at(2)->text, QStringLiteral("4294967295"));

    const XNode* body = doc->at(1);
    ASSERT_EQ(body->children.size(), 1);
    const XNode* wrapper = body->at(0);
    EXPECT_EQ(wrapper->ns, kService);
    ASSERT_EQ(wrapper->children.size(), 3);
    EXPECT_EQ(wrapper->at(0)->ns, kService);
    // The 768 bytes travel as 1,024 base64 characters. The comparison is made on the decoded
    // bytes, so it doesn't depend on how the text is laid out.
    EXPECT_EQ(QByteArray::fromBase64(wrapper->at(0)->text.toLatin1()), AllBytes(3));
    const XNode* rec = wrapper->at(1);
    EXPECT_EQ(rec->ns, kContract);
    ASSERT_EQ(rec->children.size(), 4);
    EXPECT_EQ(rec->at(0)->ns, kContract);
    EXPECT_EQ(rec->at(0)->text, QStringLiteral("7"));
    // The attribute is found by namespace, whatever its prefix, but its value is plain text to the
    // reader, so the prefix xsd inside it is compared literally.
    EXPECT_EQ(rec->at(0)->attrs.value(QLatin1Char('{') + SoapNs::Xsi + QStringLiteral("}type")),
              QStringLiteral("xsd:int"));
    EXPECT_EQ(rec->at(1)->text, QStringLiteral("Año <1> & \"2\"\r\nfin"));
    EXPECT_EQ(rec->at(2)->attrs.value(QLatin1Char('{') + SoapNs::Xsi + QStringLiteral("}nil")),
              QStringLiteral("true"));
    EXPECT_TRUE(rec->at(2)->text.isEmpty());
    // QString treats null and empty as equal, so this holds when the reader reports no namespace.
    EXPECT_EQ(rec->at(3)->ns, QString());
    EXPECT_EQ(rec->at(3)->name, QStringLiteral("Plain"));
    EXPECT_TRUE(wrapper->at(2)->text.isEmpty());
}

// The control character U+0001 isn't allowed in XML 1.0, not even as a character reference, so no
// escaping could save this text.
TEST(SoapClient, TextXmlCannotCarryIsRefusedBeforeSending)
{
    THttpPeer peer;
    TSoapEnvelope env;
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows:
    // written together, \x01b would be the single character 0x1B.
    env.AddBody(kService, QStringLiteral("Op"))
        .AddText(QStringLiteral("X"), QStringLiteral("a\x01"
                                                     "b"));
    TSoapClient soap(peer.Url(), Quick());
    EXPECT_THROW(soap.Call(QStringLiteral("a"), env), ENetError);
    // The error has to come from building the message; a request recorded here would mean that
    // part of it had already left.
    EXPECT_TRUE(peer.Requests().isEmpty());
}

// The result's children sit in the contract namespace, in none and in the service namespace in
// turn, so only a lookup by local name finds them all. The answers also vary how text is escaped,
// how nil is spelled ("true" or '1'), the form of empty elements, a leading byte order mark and
// blanks between elements.
TEST(SoapClient, AnswersAreReadByLocalNameWithAnyPrefix)
{
    // The same result as a WCF service, another toolkit and a default
    // namespace writer would send it.
    const QList<QByteArray> answers = {
        Envelope11(
            "<IsServiceOnlineResponse xmlns=\"Vantrel.MTOM.Documentation\"><IsServiceOnlineResult "
            "xmlns:a=\"http://schemas.datacontract.org/2004/07/MTOMServiceManager\" "
            "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\"><a:CODIGO_SALIDA>0</a:CODIGO_SALIDA>"
            "<a:DESCRIPCION_SALIDA>&lt;lista&gt; &amp; &#xF1;<![CDATA[<x>]]></a:DESCRIPCION_SALIDA>"
            "<a:NADA i:nil=\"true\"/><a:VACIO/></IsServiceOnlineResult></IsServiceOnlineResponse>"),
        Envelope11(
            "<ns1:IsServiceOnlineResponse "
            "xmlns:ns1=\"Vantrel.MTOM.Documentation\"><ns1:IsServiceOnlineResult>"
            "<CODIGO_SALIDA>0</CODIGO_SALIDA><!-- note --><DESCRIPCION_SALIDA>&lt;lista&gt; &amp; "
            "\xC3\xB1<x></DESCRIPCION_SALIDA><NADA xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xsi:nil='1'></NADA><VACIO></VACIO></ns1:IsServiceOnlineResult></ns1:IsServiceOnlineResponse>",
            "SOAP-ENV")
            .replace("<x></DESC", "&lt;x></DESC"),
        "\xEF\xBB\xBF<Envelope xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\">\n  <Header/>\n  <Body>\n"
        "    <IsServiceOnlineResponse xmlns=\"Vantrel.MTOM.Documentation\">\n      <IsServiceOnlineResult>"
        "<CODIGO_SALIDA>0</CODIGO_SALIDA><DESCRIPCION_SALIDA><![CDATA[<lista> & "
        "\xC3\xB1<x>]]></DESCRIPCION_SALIDA>"
        "<NADA p:nil=\"true\" "
        "xmlns:p=\"http://www.w3.org/2001/XMLSchema-instance\"/><VACIO/></IsServiceOnlineResult>"
        "\n    </IsServiceOnlineResponse>\n  </Body>\n</Envelope>\n",
    };
    for (const QByteArray& answer : answers) {
        THttpPeer peer;
        peer.Answer(200, answer);
        TSoapClient soap(peer.Url(), Quick());
        // The peer's answer is fixed in advance, so an empty envelope is enough to get it.
        const TSoapResponse r = soap.Call(QStringLiteral("x"), TSoapEnvelope());
        const TSoapNode* result =
            r.Result() ? r.Result()->Child(QStringLiteral("IsServiceOnlineResult")) : nullptr;
        ASSERT_NE(result, nullptr) << answer.constData();
        EXPECT_EQ(result->Child(QStringLiteral("CODIGO_SALIDA"))->Text().toInt(), 0);
        // One value put together from entities, a character reference, CDATA and raw UTF-8,
        // depending on the answer; the pieces must join without gaps.
        EXPECT_EQ(result->Child(QStringLiteral("DESCRIPCION_SALIDA"))->Text(),
                  QStringLiteral("<lista> & ñ<x>"))
            << answer.constData();
        // Nil and empty are told apart: NADA and VACIO both read as empty text, but only NADA
        // reports nil.
        const TSoapNode* nil = result->Child(QStringLiteral("NADA"));
        ASSERT_NE(nil, nullptr);
        EXPECT_TRUE(nil->IsNil());
        EXPECT_TRUE(nil->Text().isEmpty());
        EXPECT_TRUE(nil->Bytes().isEmpty());
        const TSoapNode* empty = result->Child(QStringLiteral("VACIO"));
        ASSERT_NE(empty, nullptr);
        EXPECT_FALSE(empty->IsNil());
        EXPECT_TRUE(empty->Text().isEmpty());
        // A missing child gives null, which differs from a child that is present but nil or empty.
        EXPECT_EQ(result->Child(QStringLiteral("AUSENTE")), nullptr);
    }
}

struct BadAnswer {
    // Names the case in failure messages, since all cases run in one loop.
    const char* what;
    int status;
    QByteArray contentType;
    QByteArray body;
    TNetErrorKind kind;
    // For a fault this is the whole message; for other kinds it is a part the message must
    // contain.
    QString messagePart;
};

// Each case sets one status and body and checks the error's kind, HTTP status and text. A fault
// counts as a fault under status 200 as well as 500, while an answer without a usable envelope is
// a protocol error even under 200.
TEST(SoapClient, FaultsAndUnusableAnswersRaiseWithTheirText)
{
    // The literal breaks after \xB3 because the next letter, d, is a hex digit and would be read
    // as part of the escape.
    const QByteArray fault11 = Envelope11(
        "<s:Fault><faultcode>s:Server</faultcode><faultstring xml:lang=\"es-CO\">Objeto no encontrado &amp; "
        "c\xC3\xB3"
        "digo 7</faultstring></s:Fault>");
    // SOAP 1.2 keeps the text in Reason/Text rather than faultstring, and its envelope has another
    // namespace; the client asks in 1.1 but must still find the text.
    const QByteArray fault12 =
        "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\"><env:Body><env:Fault><env:Code>"
        "<env:Value>env:Receiver</env:Value></env:Code><env:Reason><env:Text xml:lang=\"en\">Disk "
        "full</env:Text>"
        "</env:Reason></env:Fault></env:Body></env:Envelope>";
    // In the "cut short" case the XML declaration takes 38 of the 60 characters kept, so the
    // answer stops just inside the envelope's namespace value. The document type case is refused
    // for the declaration itself, although its entity would be well-formed.
    const QList<BadAnswer> cases = {
        {"fault with 500", 500, "text/xml", fault11, TNetErrorKind::Fault,
         QStringLiteral("Objeto no encontrado & código 7")},
        {"fault with 200", 200, "text/xml", fault11, TNetErrorKind::Fault,
         QStringLiteral("Objeto no encontrado & código 7")},
        {"SOAP 1.2 fault", 500, "application/soap+xml", fault12, TNetErrorKind::Fault,
         QStringLiteral("Disk full")},
        {"HTML error page", 404, "text/html", "<html><body>Not Found here</body></html>",
         TNetErrorKind::Protocol, QStringLiteral("HTTP 404: <html><body>Not Found here")},
        {"server error without envelope", 500, "text/plain", "Internal error", TNetErrorKind::Protocol,
         QStringLiteral("HTTP 500: Internal error")},
        {"success status with plain text", 200, "text/plain", "all fine", TNetErrorKind::Protocol,
         QStringLiteral("all fine")},
        {"XML that is no envelope", 200, "text/xml", "<result>0</result>", TNetErrorKind::Protocol,
         QStringLiteral("not a SOAP envelope")},
        {"empty answer", 200, "text/xml", "", TNetErrorKind::Protocol, QStringLiteral("HTTP 200")},
        {"document type", 200, "text/xml", "<!DOCTYPE s [<!ENTITY a \"aaaa\">]>" + Envelope11("<r>&a;</r>"),
         TNetErrorKind::Protocol, QStringLiteral("document type")},
        {"mismatched end tag", 200, "text/xml", Envelope11("<a><b></a></b>"), TNetErrorKind::Protocol,
         QStringLiteral("mismatched")},
        {"undeclared prefix", 200, "text/xml", Envelope11("<q:a/>"), TNetErrorKind::Protocol,
         QStringLiteral("undeclared prefix q")},
        {"unknown entity", 200, "text/xml", Envelope11("<a>&nbsp;</a>"), TNetErrorKind::Protocol,
         QStringLiteral("unknown entity")},
        {"cut short", 200, "text/xml", Envelope11("<a>x</a>").left(60), TNetErrorKind::Protocol,
         QStringLiteral("not well-formed")},
        {"text after the root", 200, "text/xml", Envelope11("<a/>") + "tail", TNetErrorKind::Protocol,
         QStringLiteral("outside the root")},
    };
    for (const BadAnswer& c : cases) {
        THttpPeer peer;
        peer.Answer(c.status, c.body, c.contentType);
        TSoapClient soap(peer.Url(), Quick());
        try {
            soap.Call(QStringLiteral("x"), TSoapEnvelope());
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ENetError& e) {
            EXPECT_EQ(e.Kind(), c.kind) << c.what << ": " << e.Message().toStdString();
            // The status is kept even when it is 200, so a caller can see that HTTP succeeded and
            // the content did not.
            EXPECT_EQ(e.HttpStatus(), c.status) << c.what;
            if (c.kind == TNetErrorKind::Fault) {
                EXPECT_EQ(e.Message(), c.messagePart) << c.what;
            } else {
                EXPECT_TRUE(e.Message().contains(c.messagePart))
                    << c.what << ": " << e.Message().toStdString();
            }
        }
    }
}

// A failure below SOAP must come through as ENetError with its own kind, not be turned into a
// protocol error or a fault.
TEST(SoapClient, TransportFailuresKeepTheirKinds)
{
    TSoapClient closed(QStringLiteral("http://127.0.0.1:%1/svc").arg(ClosedPort()), Quick());
    try {
        closed.Call(QStringLiteral("x"), TSoapEnvelope());
        FAIL() << "no error";
    } catch (const ENetError& e) {
        EXPECT_EQ(e.Kind(), TNetErrorKind::Connect);
    }
    // A file address must be refused, not read as if it were an answer; only the exception type is
    // checked.
    TSoapClient file(QStringLiteral("file:///etc/hostname"), Quick());
    EXPECT_THROW(file.Call(QStringLiteral("x"), TSoapEnvelope()), ENetError);
}

// The parts of a multipart body, by Content-ID, with the root first.
struct Multipart {
    QByteArray rootContentType;
    QByteArray root;
    // Keyed by the Content-ID without its angle brackets, the form a cid reference uses. The root
    // part is not in this map.
    QMap<QByteArray, QByteArray> parts;
};

// Cuts the body at each delimiter, takes the first part as the root and files the others by
// Content-ID. The scan ends at the closing delimiter, or when no further delimiter is found.
Multipart SplitMultipart(const QByteArray& body, const QByteArray& boundary)
{
    Multipart m;
    // The line break before a delimiter belongs to the delimiter, not to the part. Including it
    // here keeps the content exact to the last byte, which matters for binary parts.
    const QByteArray delimiter = "\r\n--" + boundary;
    // The first delimiter may stand at the very start of the body with no line break before it;
    // adding one lets the same search find it.
    const QByteArray all = "\r\n" + body;
    qsizetype at = all.indexOf(delimiter);
    bool first = true;
    while (at >= 0) {
        at += delimiter.size();
        // Two hyphens right after the boundary mark the end of the last part.
        if (all.mid(at, 2) == "--")
            break;
        const qsizetype headersEnd = all.indexOf("\r\n\r\n", at);
        const qsizetype next = all.indexOf(delimiter, headersEnd);
        const QByteArray headers = all.mid(at, headersEnd - at);
        // Skips the four characters of the blank line that ends the headers and stops right before
        // the next delimiter's line break.
        const QByteArray content = all.mid(headersEnd + 4, next - headersEnd - 4);
        // Header names are case-insensitive in MIME. Latin-1 maps each byte to one character, so
        // converting there and back changes nothing.
        const QRegularExpression idRe(QStringLiteral("Content-ID: <([^>]*)>"),
                                      QRegularExpression::CaseInsensitiveOption);
        const QByteArray id = idRe.match(QString::fromLatin1(headers)).captured(1).toLatin1();
        if (first) {
            m.root = content;
            const QRegularExpression typeRe(QStringLiteral("Content-Type: ([^\r\n]*)"),
                                            QRegularExpression::CaseInsensitiveOption);
            m.rootContentType = typeRe.match(QString::fromLatin1(headers)).captured(1).toLatin1();
            first = false;
        } else {
            m.parts.insert(id, content);
        }
        at = next;
    }
    return m;
}

// Checks the wire form of an MTOM request: the root part holds the envelope, each non-empty byte
// value is replaced by a xop:Include, and the raw bytes travel in the part it names.
TEST(SoapClient, MtomRequestCarriesRawBytesInXopParts)
{
    THttpPeer peer;
    peer.Answer(200, Envelope11("<OpResponse/>"));
    // The tail looks like a multipart delimiter, so the bytes survive only if the real boundary
    // doesn't occur in the data and the part isn't cut at a lookalike.
    const QByteArray payload = AllBytes(400) + "\r\n--MIMEBoundary_fake\r\n";
    TSoapEnvelope env;
    env.AddHeader(kService, QStringLiteral("EMPRESA"), QStringLiteral("3"));
    TSoapElement& op = env.AddBody(kService, QStringLiteral("Op"));
    op.Add(kService, QStringLiteral("P_ObjectFileSOAP")).SetBytes(payload);
    // Four bytes must still get a part of their own: small values are not left inline.
    op.Add(kService, QStringLiteral("Second")).SetBytes(QByteArray("tiny"));
    // Empty bytes get neither a part nor an include; the element stays empty.
    op.Add(kService, QStringLiteral("None")).SetBytes(QByteArray());

    TSoapClient soap(peer.Url(), Quick());
    soap.Call(QStringLiteral("act"), env, TSoapEncoding::Mtom);
    ASSERT_EQ(peer.Requests().size(), 1);
    const TPeerRequest req = peer.Requests()[0];
    const QString type = QString::fromLatin1(req.Headers.value("content-type"));
    EXPECT_TRUE(type.startsWith(QStringLiteral("multipart/related;"))) << type.toStdString();
    EXPECT_TRUE(type.contains(QStringLiteral("type=\"application/xop+xml\""))) << type.toStdString();
    EXPECT_TRUE(type.contains(QStringLiteral("start-info=\"text/xml\""))) << type.toStdString();
    EXPECT_EQ(req.Headers.value("soapaction"), "\"act\"");
    // The boundary is taken from the request's own header, as a receiver would do, since the
    // client chooses it.
    const QByteArray boundary =
        QRegularExpression(QStringLiteral("boundary=\"([^\"]+)\"")).match(type).captured(1).toLatin1();
    ASSERT_FALSE(boundary.isEmpty());

    const Multipart m = SplitMultipart(req.Body, boundary);
    EXPECT_TRUE(m.rootContentType.startsWith("application/xop+xml")) << m.rootContentType.constData();
    const auto doc = ReadXml(m.root);
    ASSERT_TRUE(doc);
    // The envelope has a header entry, so child 1 is the body and its first child is the
    // operation.
    const XNode* wrapper = doc->at(1)->at(0);
    ASSERT_EQ(wrapper->children.size(), 3);
    QList<QByteArray> sent;
    for (int i = 0; i < 2; ++i) {
        // Null when the bytes were written inline, because text adds no child element.
        const XNode* include = wrapper->at(i)->at(0);
        ASSERT_NE(include, nullptr);
        EXPECT_EQ(include->ns, SoapNs::Xop);
        EXPECT_EQ(include->name, QStringLiteral("Include"));
        const QString href = include->attrs.value(QStringLiteral("{}href"));
        ASSERT_TRUE(href.startsWith(QStringLiteral("cid:")));
        // The reference after "cid:" is looked up without percent-decoding, so the client must use
        // IDs that read the same in both places.
        ASSERT_TRUE(m.parts.contains(href.mid(4).toLatin1())) << href.toStdString();
        sent.append(m.parts.value(href.mid(4).toLatin1()));
    }
    // Compares the values in document order, so swapped references fail even though both parts
    // arrived.
    EXPECT_EQ(sent, (QList<QByteArray>{payload, "tiny"}));
    EXPECT_TRUE(wrapper->at(2)->children.isEmpty());
    EXPECT_TRUE(wrapper->at(2)->text.isEmpty());
}

// The caller of Bytes() must not notice whether the service sent base64 text or a separate part,
// so the same payload is served both ways and read with the same code.
TEST(SoapClient, MtomAndBase64AnswersGiveTheSameBytes)
{
    const QByteArray payload = AllBytes(300);
    const QByteArray inlineAnswer = Envelope11(
        "<GetFileFromNativeStorageResponse "
        "xmlns=\"Vantrel.MTOM.Documentation\"><GetFileFromNativeStorageResult>" +
        payload.toBase64(QByteArray::Base64Encoding) +
        "</GetFileFromNativeStorageResult>"
        "</GetFileFromNativeStorageResponse>");
    // As a WCF service sends it: a uuid boundary and a percent-encoded cid.
    const QByteArray boundary = "uuid:7f3a1c2e-0b1d-4b7c-9d1e-5a6b7c8d9e0f+id=12";
    const QByteArray mtomAnswer =
        "--" + boundary +
        "\r\nContent-ID: <http://tempuri.org/0>\r\nContent-Transfer-Encoding: 8bit\r\n"
        "Content-Type: application/xop+xml;charset=utf-8;type=\"text/xml\"\r\n\r\n" +
        Envelope11(
            "<GetFileFromNativeStorageResponse "
            "xmlns=\"Vantrel.MTOM.Documentation\"><GetFileFromNativeStorageResult>"
            "<xop:Include href=\"cid:http%3A%2F%2Ftempuri.org%2F1%2F636\" "
            "xmlns:xop=\"http://www.w3.org/2004/08/xop/include\"/></GetFileFromNativeStorageResult>"
            "</GetFileFromNativeStorageResponse>") +
        "\r\n--" + boundary +
        "\r\nContent-ID: <http://tempuri.org/1/636>\r\nContent-Transfer-Encoding: binary\r\n"
        "Content-Type: application/octet-stream\r\n\r\n" +
        payload + "\r\n--" + boundary + "--\r\n";
    // The boundary contains a colon and an equals sign, so the parameter has to be quoted and must
    // be parsed as a quoted string.
    const QByteArray mtomType =
        "multipart/related; type=\"application/xop+xml\"; start=\"<http://tempuri.org/0>\"; "
        "boundary=\"" +
        boundary + "\"; start-info=\"text/xml\"";

    QList<QByteArray> read;
    for (const auto& [body, type] : QList<QPair<QByteArray, QByteArray>>{
             {inlineAnswer, "text/xml; charset=utf-8"}, {mtomAnswer, mtomType}}) {
        THttpPeer peer;
        peer.Answer(200, body, type);
        TSoapClient soap(peer.Url(), Quick());
        const TSoapResponse r = soap.Call(QStringLiteral("x"), TSoapEnvelope());
        const TSoapNode* result = r.Result()->Child(QStringLiteral("GetFileFromNativeStorageResult"));
        ASSERT_NE(result, nullptr);
        read.append(result->Bytes());
    }
    // Stops here if a value is missing, because the next two lines index the list.
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0], payload);
    EXPECT_EQ(read[1], payload);

    // A reference to a part the answer does not carry is an unusable answer.
    THttpPeer peer;
    // Only the reference changes; the part is still sent, under an ID that nothing refers to.
    QByteArray missing = mtomAnswer;
    missing.replace("cid:http%3A%2F%2Ftempuri.org%2F1%2F636", "cid:nowhere");
    peer.Answer(200, missing, mtomType);
    TSoapClient soap(peer.Url(), Quick());
    // The call itself succeeds, since the envelope is sound; the error appears when Bytes() looks
    // for the part.
    const TSoapResponse r = soap.Call(QStringLiteral("x"), TSoapEnvelope());
    EXPECT_THROW(r.Result()->Child(QStringLiteral("GetFileFromNativeStorageResult"))->Bytes(), ENetError);
}

// Two readings of one answer agree element by element.
void ExpectSameTree(const TSoapNode* a, const TSoapNode* b, const std::string& path)
{
    // Either both are null or neither is, so after the check on a below, b can be used as well.
    ASSERT_EQ(a == nullptr, b == nullptr) << path;
    if (!a)
        return;
    // The path grows with each level, so a failure names the element, for example /r/a.
    const std::string here = path + "/" + a->Name().toStdString();
    EXPECT_EQ(a->Name(), b->Name()) << here;
    EXPECT_EQ(a->Namespace(), b->Namespace()) << here;
    EXPECT_EQ(a->IsNil(), b->IsNil()) << here;
    EXPECT_EQ(a->Text(), b->Text()) << here;
    EXPECT_EQ(a->Bytes(), b->Bytes()) << here;
    // These are the two attribute names that occur in the answers compared here; a case with
    // another attribute needs its name added.
    for (const char* attribute : {"x", "t"})
        EXPECT_EQ(a->Attribute(attribute), b->Attribute(attribute)) << here;
    const QList<const TSoapNode*> ca = a->Children(), cb = b->Children();
    // Must stop on a difference, because the loop below indexes both lists by the size of the
    // first.
    ASSERT_EQ(ca.size(), cb.size()) << here;
    for (qsizetype i = 0; i < ca.size(); ++i)
        ExpectSameTree(ca[i], cb[i], here);
}

TEST(SoapAnswerStream, ReadsEveryAnswerAsTheWholeAnswerReadsInAnyPieces)
{
    // Files inside answers are decoded as they arrive; whatever the shape
    // of the answer and wherever the pieces break, the document reads as
    // the answer read whole, and a bad answer is refused with the same text.
    const QByteArray b64 = AllBytes(300).toBase64();          // 102,400 characters, no padding
    // 77,056 bytes leave one over after the groups of three, which is what gives two padding
    // characters.
    const QByteArray padded = AllBytes(301).toBase64();  // ends in "=="
    // Line breaks every 76 characters, as MIME writers do: 1,347 full lines and a last one of 28
    // characters.
    QByteArray lines;
    for (qsizetype i = 0; i < b64.size(); i += 76)
        lines += b64.mid(i, 76) + "\r\n";
    // runsTaken is how many stretches of base64 the stream should lift out of the XML. One is
    // expected for long base64 directly after a tag, even outside the root or in an element never
    // closed; none in attributes, comments, CDATA, wrapped lines or after a blank. Where text
    // follows a run, both must join: "&#65;A==" adds the group "AA==", and QUJD adds the bytes
    // ABC.
    const struct {
        const char* what;
        QByteArray answer;
        int runsTaken;
    } cases[] = {
        {"a file as an element's text", "<a>" + b64 + "</a>", 1},
        {"padding and blanks after it", "<a>" + padded + " \n</a>", 1},
        {"an unfinished group", "<a>" + b64.left(b64.size() - 1) + "</a>", 1},
        {"an entity after it", "<a>" + b64 + "&#65;A==</a>", 1},
        {"a comment and more text after it", "<a>" + b64 + "<!--c-->QUJD</a>", 1},
        {"text of the parent after a child", "<r><a>" + b64 + "</a><b/>" + padded + "<c>x</c></r>", 2},
        {"a declaration and a quoted '>'", "<?xml version=\"1.0\"?><a t=\"x>y\">" + b64 + "</a>", 1},
        {"in an attribute", "<a x=\"" + b64 + "\">t</a>", 0},
        {"in a comment", "<a><!--" + b64 + "--></a>", 0},
        {"in character data", "<a><![CDATA[" + b64 + "]]></a>", 0},
        {"broken into lines", "<a>" + lines + "</a>", 0},
        {"after blanks", "<a> " + b64 + "</a>", 0},
        {"outside the root element", "<a/>" + b64, 1},
        {"in an element never closed", "<r><a>" + b64, 1},
        {"not markup at all", b64 + "<a/>", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Stays null when the whole answer is refused; wholeError then holds the text that the
        // streamed reading has to repeat.
        std::unique_ptr<TSoapDocument> whole;
        QString wholeError;
        try {
            whole = std::make_unique<TSoapDocument>(c.answer, c.answer);
        } catch (const ENetError& e) {
            wholeError = e.Message();
        }
        // Piece size 1 breaks at every position, so tags, entities and base64 groups are all
        // split; 3 and 4093 are not multiples of four, so the break moves within the groups; 16384
        // keeps them whole; the last size delivers everything at once.
        for (const qsizetype piece : {qsizetype(1), qsizetype(3), qsizetype(4093), qsizetype(16384), c.answer.size()}) {
            SCOPED_TRACE(piece);
            TSoapAnswerStream stream;
            stream.SetClaimedLength(c.answer.size());
            for (qsizetype at = 0; at < c.answer.size(); at += piece)
                stream.Append(c.answer.constData() + at, std::min(piece, c.answer.size() - at));
            stream.Finish();
            // The count must depend on the answer alone, not on where the pieces break.
            EXPECT_EQ(int(stream.Runs().size()), c.runsTaken);
            // With a run of over 100,000 characters taken out, what remains is only the markup and
            // short texts. A larger rest would mean the file was kept as text too.
            if (c.runsTaken > 0)
                EXPECT_LT(stream.Xml().size(), 200);
            // The original must be rebuilt to the byte from the decoded runs, including padding
            // and an unfinished last group.
            EXPECT_EQ(stream.Original(), c.answer);
            try {
                TSoapDocument streamed(stream);
                // Reaching this point means the streamed answer was accepted, so the whole one
                // must have been accepted too.
                ASSERT_TRUE(whole) << "the whole answer was refused: " << wholeError.toStdString();
                ExpectSameTree(streamed.Root(), whole->Root(), "");
            } catch (const ENetError& e) {
                // If only the streamed reading was refused, wholeError is still empty and the
                // comparison fails.
                EXPECT_EQ(e.Message(), wholeError);
            }
        }
    }
}

}  // namespace
