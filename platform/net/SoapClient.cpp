/*
 * Posts an envelope and turns the HTTP answer into a parsed response or an ENetError. The answer
 * body is fed to a TSoapAnswerStream while it arrives; once that stream is finished, FromAnswer
 * picks the multipart reader or the plain XML reader by the Content-Type. The parsed document then
 * has to pass checks in a fixed order: envelope, Body, Fault, HTTP status. The nodes handed out
 * belong to the document that the response holds.
 */
#include "platform/net/SoapClient.h"

#include "platform/core/Base64.h"

namespace {

// The cut is made in bytes before decoding, and simplified() folds line breaks, so the excerpt
// fits on one line of a message. An ASCII body of 201 bytes gives at most 200 characters and the
// dots.
QString BodyStart(const QByteArray& body)
{
    QString s = QString::fromUtf8(body.left(200)).simplified();
    if (body.size() > 200)
        s += QStringLiteral("...");
    return s;
}

// The value of one parameter of a header such as Content-Type.
QByteArray HeaderParameter(const QByteArray& header, const QByteArray& name)
{
    // Item 0 is the media type itself, so the search starts at 1. The caller passes the name in
    // lower case, because only the header's side is lowered here. An absent parameter and an empty
    // one both give an empty array.
    const QList<QByteArray> items = header.split(';');
    for (qsizetype i = 1; i < items.size(); ++i) {
        const QByteArray item = items[i].trimmed();
        const qsizetype eq = item.indexOf('=');
        if (eq <= 0 || item.left(eq).trimmed().toLower() != name)
            continue;
        QByteArray value = item.mid(eq + 1).trimmed();
        // The size test keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return QByteArray();
}

// Content-ID and the start parameter carry the id in angle brackets, while a cid: reference
// carries it bare; ids are compared and stored in the bare form.
QByteArray StripAngles(QByteArray id)
{
    id = id.trimmed();
    if (id.startsWith('<') && id.endsWith('>'))
        id = id.mid(1, id.size() - 2);
    return id;
}

[[noreturn]] void BadMultipart(int status, const QString& why)
{
    throw ENetError(TNetErrorKind::Protocol,
                    QStringLiteral("HTTP %1: unreadable multipart answer: %2").arg(status).arg(why),
                    QString(), status);
}

// At the top of each round, at stands on the two dashes of a delimiter. The root and the other
// parts are views into body unless they were base64, so body goes into the document as the buffer
// that keeps them alive.
std::shared_ptr<TSoapDocument> ReadMultipart(const THttpResponse& http, const QByteArray& body,
                                             const QByteArray& contentType)
{
    const QByteArray boundary = HeaderParameter(contentType, "boundary");
    if (boundary.isEmpty())
        BadMultipart(http.Status, QStringLiteral("no boundary"));
    const QByteArray start = StripAngles(HeaderParameter(contentType, "start"));
    const QByteArray delimiter = "--" + boundary;

    // The first delimiter may open the body with no line break before it; otherwise a preamble is
    // skipped. With "hi" before the break the search gives 2, and the step over CR LF makes it 4,
    // the first dash.
    qsizetype at = body.startsWith(delimiter) ? 0 : body.indexOf("\r\n" + delimiter);
    if (at < 0)
        BadMultipart(http.Status, QStringLiteral("no first boundary"));
    if (at > 0)
        at += 2;
    QHash<QByteArray, QByteArray> parts;
    QByteArray root;
    bool rootFound = false;
    for (;;) {
        at += delimiter.size();
        // Two dashes right after the delimiter mark the closing one; what follows it is ignored.
        if (body.mid(at, 2) == "--")
            break;
        const qsizetype headersAt = body.indexOf("\r\n", at);
        if (headersAt < 0)
            BadMultipart(http.Status, QStringLiteral("unterminated boundary line"));
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", headersAt);
        if (headersEnd < 0)
            BadMultipart(http.Status, QStringLiteral("part without headers"));
        const qsizetype contentAt = headersEnd + 4;
        // The line break before a delimiter belongs to the delimiter, so binary content ends
        // exactly at next. The last part needs a delimiter too: a cut-off answer raises instead of
        // giving a short file.
        const qsizetype next = body.indexOf("\r\n" + delimiter, contentAt);
        if (next < 0)
            BadMultipart(http.Status, QStringLiteral("no closing boundary"));
        QByteArray id;
        QByteArray encoding;
        // Splitting at LF leaves a CR on the lines; the trimming of each value removes it.
        for (const QByteArray& line : body.mid(headersAt + 2, headersEnd - headersAt - 2).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            if (name == "content-id")
                id = StripAngles(line.mid(colon + 1));
            else if (name == "content-transfer-encoding")
                encoding = line.mid(colon + 1).trimmed().toLower();
        }
        // No copy is made here. Base64 content is replaced by its decoded bytes, and content under
        // other encodings is taken as it stands.
        QByteArray content = QByteArray::fromRawData(body.constData() + contentAt, next - contentAt);
        if (encoding == "base64")
            content = Base64Decode(content);
        // Without a start parameter the first part is the root. With one, parts ahead of the root
        // are kept like the rest, and of two parts with the same id the later replaces the
        // earlier.
        if (!rootFound && (start.isEmpty() || id == start)) {
            root = content;
            rootFound = true;
        } else {
            parts.insert(id, content);
        }
        at = next + 2;
    }
    if (!rootFound)
        BadMultipart(http.Status, QStringLiteral("no root part"));
    return std::make_shared<TSoapDocument>(body, root, parts);
}

bool IsEnvelope(const TSoapNode* root)
{
    return root && root->Name() == QLatin1String("Envelope") &&
           (root->Namespace() == SoapNs::Envelope || root->Namespace() == SoapNs::Envelope12);
}

// The Body must share the envelope's namespace, so a SOAP 1.2 Body inside a 1.1 envelope does not
// count. The envelope must not be null.
const TSoapNode* BodyOf(const TSoapNode* envelope)
{
    for (const TSoapNode* c : envelope->Children(QStringLiteral("Body")))
        if (c->Namespace() == envelope->Namespace())
            return c;
    return nullptr;
}

}  // namespace

TSoapResponse TSoapResponse::FromHttp(const THttpResponse& http)
{
    return FromAnswer(http, nullptr);
}

TSoapResponse TSoapResponse::FromAnswer(const THttpResponse& http, const TSoapAnswerStream* stream)
{
    const QByteArray contentType = http.Header("Content-Type");
    const bool ok = http.Status >= 200 && http.Status < 300;
    // The answer as it came, for the multipart reader and for messages.
    QByteArray whole;
    // Original() encodes the decoded runs again, so it is called only when the text is needed and
    // its result is kept for the next use.
    auto answerText = [&]() -> const QByteArray& {
        if (!stream)
            return http.Body;
        if (whole.isNull())
            whole = stream->Original();
        return whole;
    };
    TSoapResponse r;
    r.m_status = http.Status;
    try {
        // Boundaries and part headers can only be found in the full text, so a multipart answer is
        // read from the original and not from the stream's shortened XML.
        if (contentType.trimmed().toLower().startsWith("multipart/related"))
            r.m_doc = ReadMultipart(http, answerText(), contentType);
        else if (stream)
            r.m_doc = std::make_shared<TSoapDocument>(*stream);
        else
            r.m_doc = std::make_shared<TSoapDocument>(http.Body, http.Body);
    } catch (const ENetError& e) {
        // With a failing status, say 502 and an HTML page, the parser's complaint would only
        // mislead; the status and the start of the body are reported instead.
        if (!ok)
            throw ENetError(TNetErrorKind::Protocol,
                            QStringLiteral("HTTP %1: %2").arg(http.Status).arg(BodyStart(answerText())),
                            QString(), http.Status);
        // Both texts go in with one arg() call, so a percent sign and digit inside the first is
        // not taken for a placeholder.
        throw ENetError(
            TNetErrorKind::Protocol,
            QStringLiteral("HTTP %1: %2: %3").arg(http.Status).arg(e.Message(), BodyStart(answerText())),
            QString(), http.Status);
    }
    const TSoapNode* envelope = r.m_doc->Root();
    const TSoapNode* body = IsEnvelope(envelope) ? BodyOf(envelope) : nullptr;
    if (!body && !ok)
        throw ENetError(TNetErrorKind::Protocol,
                        QStringLiteral("HTTP %1: %2").arg(http.Status).arg(BodyStart(answerText())), QString(),
                        http.Status);
    if (!body)
        throw ENetError(
            TNetErrorKind::Protocol,
            QStringLiteral("HTTP %1: not a SOAP envelope: %2").arg(http.Status).arg(BodyStart(answerText())),
            QString(), http.Status);
    // The Fault is looked for before the status is judged, because a fault commonly comes with
    // HTTP 500 and would otherwise be reported as a mere protocol error. An empty Body leaves
    // first null, which is not a fault.
    const TSoapNode* first = body->FirstChild();
    if (first && first->Name() == QLatin1String("Fault") && first->Namespace() == envelope->Namespace()) {
        QString text;
        QString code;
        if (const TSoapNode* s = first->Child(QStringLiteral("faultstring"))) {
            text = s->Text();
            if (const TSoapNode* c = first->Child(QStringLiteral("faultcode")))
                code = c->Text().trimmed();
        } else {  // SOAP 1.2: Code/Value and Reason/Text
            if (const TSoapNode* reason = first->Child(QStringLiteral("Reason")))
                if (const TSoapNode* t = reason->Child(QStringLiteral("Text")))
                    text = t->Text();
            if (const TSoapNode* c = first->Child(QStringLiteral("Code")))
                if (const TSoapNode* v = c->Child(QStringLiteral("Value")))
                    code = v->Text().trimmed();
        }
        throw ENetError(TNetErrorKind::Fault, text, QString(), http.Status, QString(), code);
    }
    if (!ok)
        throw ENetError(TNetErrorKind::Protocol,
                        QStringLiteral("HTTP %1: %2").arg(http.Status).arg(BodyStart(answerText())), QString(),
                        http.Status);
    return r;
}

// The pointer stays valid while this response or a copy of it lives, since copies share the
// document. It is null when Body has no child element.
const TSoapNode* TSoapResponse::Result() const
{
    const TSoapNode* body = BodyOf(m_doc->Root());
    return body ? body->FirstChild() : nullptr;
}

const TSoapNode* TSoapResponse::Header(const QString& localName) const
{
    const TSoapNode* envelope = m_doc->Root();
    for (const TSoapNode* h : envelope->Children(QStringLiteral("Header")))
        if (const TSoapNode* c = h->Child(localName))
            return c;
    return nullptr;
}

TSoapClient::TSoapClient(const QString& url, const TNetSettings& settings) : m_url(url), m_http(settings) {}

TSoapResponse TSoapClient::Call(const QString& soapAction, const TSoapEnvelope& envelope,
                                TSoapEncoding encoding, const std::optional<TNetSettings>& settings,
                                TNetCall call)
{
    THttpRequest request;
    request.Method = "POST";
    request.Url = m_url;
    request.Settings = settings;
    request.Call = encoding == TSoapEncoding::Mtom ? TNetCall::Transfer : call;
    if (encoding == TSoapEncoding::Mtom) {
        TSoapMessage m = envelope.WriteMtom();
        request.Headers.append({"Content-Type", m.ContentType});
        request.BodyParts = std::move(m.Parts);
    } else {
        request.Headers.append({QByteArray("Content-Type"), QByteArray("text/xml; charset=utf-8")});
        request.BodyParts = {envelope.Write()};
    }
    // The quotes are written for an empty action as well, giving a header value of two quotes.
    request.Headers.append({QByteArray("SOAPAction"), '"' + soapAction.toUtf8() + '"'});
    // The answer is read as it arrives: a file inside it is decoded on the
    // way in, not held as text and decoded again.
    TSoapAnswerStream stream;
    // The sink refers to the local stream, which therefore has to outlive Send. The claimed length
    // is set first because Append sizes its buffers by it.
    request.BodySink = [&stream](const char* data, qsizetype length, qint64 claimed) {
        stream.SetClaimedLength(claimed);
        stream.Append(data, length);
    };
    const THttpResponse http = m_http.Send(request);
    // This has to come before the answer is read: it closes a base64 run still open at the end of
    // the body, and both the parser and Original() rely on closed runs.
    stream.Finish();
    return TSoapResponse::FromAnswer(http, &stream);
}
