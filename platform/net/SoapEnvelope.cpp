/*
 * Builds a tree of elements in memory and serialises it as a SOAP 1.1 message. Write and WriteMtom
 * each make a fresh TSoapWriter, which estimates the output size and then walks the headers and
 * the body depth first, appending to one buffer. In MTOM mode the writer sets byte values aside as
 * parts and leaves references in the text, and WriteMtom then frames the text and the parts with a
 * boundary. Writing leaves the tree as it was, so an envelope can be written again.
 */
#include "platform/net/SoapEnvelope.h"

#include <QHash>
#include <QRandomGenerator>

#include <functional>

#include "platform/net/NetSettings.h"

namespace {

// Works on UTF-8 bytes, so characters outside ASCII pass through the default case untouched. For
// example a<"b" becomes a&lt;&quot;b&quot; in an attribute and a&lt;"b" in text, where quotes need
// no escape.
void AppendEscaped(QByteArray& out, const QString& text, bool attribute)
{
    const QByteArray utf8 = text.toUtf8();
    for (char ch : utf8) {
        // Unsigned on purpose: where char is signed, the bytes of a multi-byte character would be
        // negative and would fail the control character test below.
        const uchar c = uchar(ch);
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                // Escaping this too keeps the sequence ]]> out of text, where XML does not allow
                // it.
                out += "&gt;";
                break;
            case '"':
                if (attribute)
                    out += "&quot;";
                else
                    out += ch;
                break;
            case '\r':
                // A bare CR would be read back as LF.
                out += "&#13;";
                break;
            case '\n':
            case '\t':
                // A reader turns a plain line break or tab in an attribute into a space; a
                // character reference survives.
                if (attribute)
                    out += c == '\n' ? "&#10;" : "&#9;";
                else
                    out += ch;
                break;
            default:
                if (c < 0x20)
                    throw ENetError(TNetErrorKind::Protocol,
                                    QStringLiteral("The SOAP message holds a control character (code %1) "
                                                   "that XML cannot carry")
                                        .arg(int(c)));
                out += ch;
        }
    }
}

void AppendBase64(QByteArray& out, const QByteArray& bytes)
{
    // Straight into the output: no second full-size copy of a large value.
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const qsizetype n = bytes.size();
    const qsizetype at = out.size();
    // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    // The write pointer is taken after the resize, which may move the buffer.
    out.resize(at + (n + 2) / 3 * 4);
    char* o = out.data() + at;
    const auto* in = reinterpret_cast<const uchar*>(bytes.constData());
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const quint32 v = (quint32(in[i]) << 16) | (quint32(in[i + 1]) << 8) | in[i + 2];
        *o++ = kDigits[v >> 18];
        *o++ = kDigits[(v >> 12) & 63];
        *o++ = kDigits[(v >> 6) & 63];
        *o++ = kDigits[v & 63];
    }
    // One byte left over gives two digits and "==", two give three digits and "=". A single 0xFF
    // becomes "/w==".
    if (i < n) {
        const quint32 v = (quint32(in[i]) << 16) | (i + 1 < n ? quint32(in[i + 1]) << 8 : 0);
        *o++ = kDigits[v >> 18];
        *o++ = kDigits[(v >> 12) & 63];
        *o++ = i + 1 < n ? kDigits[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
}

}  // namespace

TSoapElement::TSoapElement(const QString& ns, const QString& name) : m_ns(ns), m_name(name) {}

TSoapElement& TSoapElement::Add(const QString& ns, const QString& name)
{
    return m_children.emplace_back(ns, name);
}

// Copies the child with its whole subtree; later changes go through the returned reference, not
// through the argument.
TSoapElement& TSoapElement::Add(const TSoapElement& child)
{
    return m_children.emplace_back(child);
}

// Returns the new child and not this element, so a chained call acts on the child.
TSoapElement& TSoapElement::AddText(const QString& name, const QString& text)
{
    return Add(m_ns, name).SetText(text);
}

TSoapElement& TSoapElement::SetText(const QString& text)
{
    // The setters overrule one another and the last call wins. Bytes set earlier stay in m_bytes,
    // but the cleared flag keeps them from being written.
    m_text = text;
    m_hasBytes = false;
    m_nil = false;
    return *this;
}

TSoapElement& TSoapElement::SetBytes(const QByteArray& bytes)
{
    m_bytes = bytes;
    // The flag, not the size, marks a byte value, so an empty array still counts as one.
    m_hasBytes = true;
    m_nil = false;
    return *this;
}

TSoapElement& TSoapElement::SetNil()
{
    // Children added before or after stay in the tree but are not written while the element is
    // nil.
    m_nil = true;
    m_text.clear();
    m_bytes.clear();
    m_hasBytes = false;
    return *this;
}

TSoapElement& TSoapElement::SetAttribute(const QString& ns, const QString& name, const QString& value)
{
    // Setting the same attribute again replaces its value, since a repeated attribute would make
    // the XML malformed.
    for (Attribute& a : m_attributes)
        if (a.ns == ns && a.name == name) {
            a.value = value;
            return *this;
        }
    m_attributes.append({ns, name, value});
    return *this;
}

TSoapElement& TSoapElement::SetType(const QString& schemaType)
{
    // The value uses the xsd prefix, which resolves because the Envelope element declares it.
    return SetAttribute(SoapNs::Xsi, QStringLiteral("type"), QStringLiteral("xsd:") + schemaType);
}

// Serves one message: the output and the parts only grow, so a second Envelope call would append
// to the first.
class TSoapWriter {
public:
    explicit TSoapWriter(bool mtom) : m_mtom(mtom) {}

    QByteArray m_out;
    QList<QPair<QByteArray, QByteArray>> m_parts;  // content id, bytes

    void Reserve(const std::list<TSoapElement>& headers, const std::list<TSoapElement>& body)
    {
        // Only inline base64 is counted, as it can dwarf the rest. The 4096 bytes are an allowance
        // for tags and text, not a limit; the buffer grows when they are exceeded.
        qsizetype bytes = 0;
        std::function<void(const TSoapElement&)> count = [&](const TSoapElement& e) {
            if (e.m_hasBytes && !m_mtom)
                bytes += (e.m_bytes.size() + 2) / 3 * 4;
            for (const TSoapElement& c : e.m_children)
                count(c);
        };
        for (const TSoapElement& e : headers)
            count(e);
        for (const TSoapElement& e : body)
            count(e);
        m_out.reserve(bytes + 4096);
    }

    void Envelope(const std::list<TSoapElement>& headers, const std::list<TSoapElement>& body)
    {
        Reserve(headers, body);
        m_out += "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
        // The SOAP elements use a prefix, so no default namespace is in force below them. That is
        // why Element starts from an empty parent default.
        m_out += "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"";
        AppendEscaped(m_out, SoapNs::Envelope, true);
        m_out += "\" xmlns:xsd=\"";
        AppendEscaped(m_out, SoapNs::Xsd, true);
        m_out += "\" xmlns:xsi=\"";
        AppendEscaped(m_out, SoapNs::Xsi, true);
        m_out += "\">";
        if (!headers.empty()) {
            m_out += "<SOAP-ENV:Header>";
            for (const TSoapElement& e : headers)
                Element(e, QString());
            m_out += "</SOAP-ENV:Header>";
        }
        m_out += "<SOAP-ENV:Body>";
        for (const TSoapElement& e : body)
            Element(e, QString());
        m_out += "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    }

private:
    void Element(const TSoapElement& e, const QString& parentDefault)
    {
        const QByteArray name = e.m_name.toUtf8();
        m_out += '<';
        m_out += name;
        // A declaration is written only where the namespace changes. Below a parent in urn:a, a
        // child in urn:a writes none, and a child without a namespace writes xmlns="" to leave it.
        if (e.m_ns != parentDefault) {
            m_out += " xmlns=\"";
            AppendEscaped(m_out, e.m_ns, true);
            m_out += '"';
        }
        // An unprefixed attribute has no namespace, whatever the default is, so each attribute in
        // another namespace gets a prefix declared on the spot: ns1, ns2 and so on, counted afresh
        // for every element.
        int extra = 0;
        for (const auto& a : e.m_attributes) {
            m_out += ' ';
            if (a.ns == SoapNs::Xsi) {
                m_out += "xsi:";
            } else if (a.ns == SoapNs::Xsd) {
                m_out += "xsd:";
            } else if (!a.ns.isEmpty()) {
                const QByteArray prefix = "ns" + QByteArray::number(++extra);
                m_out += "xmlns:" + prefix + "=\"";
                AppendEscaped(m_out, a.ns, true);
                m_out += "\" " + prefix + ':';
            }
            m_out += a.name.toUtf8();
            m_out += "=\"";
            AppendEscaped(m_out, a.value, true);
            m_out += '"';
        }
        if (e.m_nil)
            m_out += " xsi:nil=\"true\"";
        if (e.m_nil) {
            m_out += "/>";
            return;
        }
        m_out += '>';
        if (e.m_hasBytes) {
            // An empty value needs no part; it falls to the inline branch and writes nothing.
            if (m_mtom && !e.m_bytes.isEmpty()) {
                // The running number makes the id unique within the message, and the random token
                // sets it apart from ids of other messages.
                const QByteArray id = QByteArray::number(m_parts.size() + 1) + '.' + m_token + "@ostrak";
                m_out += "<xop:Include xmlns:xop=\"";
                AppendEscaped(m_out, SoapNs::Xop, true);
                m_out += "\" href=\"cid:" + id + "\"/>";
                m_parts.append({id, e.m_bytes});
            } else {
                AppendBase64(m_out, e.m_bytes);
            }
        } else {
            AppendEscaped(m_out, e.m_text, false);
        }
        // Children come after the element's own text or bytes, with this element's namespace as
        // the default in force.
        for (const TSoapElement& c : e.m_children)
            Element(c, e.m_ns);
        m_out += "</";
        m_out += name;
        m_out += '>';
    }

public:
    bool m_mtom;
    QByteArray m_token = QByteArray::number(QRandomGenerator::global()->generate64(), 16) +
                         QByteArray::number(QRandomGenerator::global()->generate64(), 16);
};

QByteArray TSoapMessage::Joined() const
{
    QByteArray all;
    qsizetype n = 0;
    for (const QByteArray& p : Parts)
        n += p.size();
    // Summing the sizes first lets the joined body be allocated once.
    all.reserve(n);
    for (const QByteArray& p : Parts)
        all += p;
    return all;
}

TSoapElement& TSoapEnvelope::AddHeader(const QString& ns, const QString& name, const QString& text)
{
    return m_headers.emplace_back(ns, name).SetText(text);
}

TSoapElement& TSoapEnvelope::AddBody(const QString& ns, const QString& name)
{
    return m_body.emplace_back(ns, name);
}

QByteArray TSoapEnvelope::Write() const
{
    TSoapWriter w(false);
    w.Envelope(m_headers, m_body);
    return w.m_out;
}

TSoapMessage TSoapEnvelope::WriteMtom() const
{
    TSoapWriter w(true);
    w.Envelope(m_headers, m_body);

    // The boundary must not occur in any part; a random one almost never
    // does, and the check makes sure.
    QByteArray boundary;
    // Runs after the envelope is written, because the root text and all part bytes must be known
    // for the check.
    for (;;) {
        boundary = "MIMEBoundary_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) +
                   QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        bool clash = w.m_out.contains(boundary);
        for (const auto& p : w.m_parts)
            clash = clash || p.second.contains(boundary);
        if (!clash)
            break;
    }
    // Part ids begin with a number, so this one cannot equal any of them.
    const QByteArray rootId = "root." + w.m_token + "@ostrak";

    TSoapMessage m;
    m.ContentType = "multipart/related; type=\"application/xop+xml\"; start=\"<" + rootId +
                    ">\"; start-info=\"text/xml\"; boundary=\"" + boundary + '"';
    // The first delimiter opens the body without a line break; the later ones bring their own,
    // which is not part of the content before it.
    m.Parts.append("--" + boundary +
                   "\r\nContent-Type: application/xop+xml; charset=utf-8; type=\"text/xml\""
                   "\r\nContent-Transfer-Encoding: 8bit\r\nContent-ID: <" +
                   rootId + ">\r\n\r\n");
    m.Parts.append(w.m_out);
    for (const auto& p : w.m_parts) {
        m.Parts.append("\r\n--" + boundary +
                       "\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary"
                       "\r\nContent-ID: <" +
                       p.first + ">\r\n\r\n");
        // Added as an item of its own, so the caller's bytes are shared and not joined into a new
        // array.
        m.Parts.append(p.second);
    }
    m.Parts.append("\r\n--" + boundary + "--\r\n");
    return m;
}
