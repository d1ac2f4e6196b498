#pragma once
// Writing SOAP 1.1 document/literal requests.
//
// TSoapElement is one element to write: namespace, local name, attributes,
// and either text, bytes (base64Binary), nil or child elements. TSoapEnvelope
// holds the header elements (each written directly under Header with its own
// namespace as the default namespace) and the body elements (normally one
// wrapper named after the operation). Children inherit their parent's
// default namespace; a child in another namespace (or none) declares its own.
//
// Write() gives the envelope as one UTF-8 text with bytes inline as base64.
// WriteMtom() gives an MTOM/XOP multipart/related message: every non-empty
// byte element becomes an xop:Include whose part carries the raw bytes; the
// parts share the caller's byte arrays instead of copying them. Text that
// XML 1.0 cannot carry (control characters other than tab, CR and LF) is
// refused with ENetError.

#include <QByteArray>
#include <QList>
#include <QString>

#include <list>

namespace SoapNs {
inline const QString Envelope = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
inline const QString Envelope12 = QStringLiteral("http://www.w3.org/2003/05/soap-envelope");
inline const QString Xsi = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
inline const QString Xsd = QStringLiteral("http://www.w3.org/2001/XMLSchema");
inline const QString Xop = QStringLiteral("http://www.w3.org/2004/08/xop/include");
}  // namespace SoapNs

class TSoapElement {
public:
    TSoapElement(const QString& ns, const QString& name);

    // A new last child; the reference stays valid while this element lives.
    TSoapElement& Add(const QString& ns, const QString& name);
    TSoapElement& Add(const TSoapElement& child);
    // A new last child in this element's namespace holding the text.
    TSoapElement& AddText(const QString& name, const QString& text);

    TSoapElement& SetText(const QString& text);
    TSoapElement& SetBytes(const QByteArray& bytes);
    // xsi:nil="true"; the element is written empty.
    TSoapElement& SetNil();
    TSoapElement& SetAttribute(const QString& ns, const QString& name, const QString& value);
    // xsi:type="xsd:<schemaType>", for example "string" or "int".
    TSoapElement& SetType(const QString& schemaType);

    QString Namespace() const { return m_ns; }
    QString Name() const { return m_name; }

private:
    friend class TSoapWriter;
    struct Attribute {
        QString ns, name, value;
    };
    QString m_ns;
    QString m_name;
    QString m_text;
    QByteArray m_bytes;
    bool m_hasBytes = false;
    bool m_nil = false;
    QList<Attribute> m_attributes;
    std::list<TSoapElement> m_children;
};

struct TSoapMessage {
    QByteArray ContentType;
    QList<QByteArray> Parts;  // the HTTP body is their concatenation
    QByteArray Joined() const;
};

class TSoapEnvelope {
public:
    TSoapElement& AddHeader(const QString& ns, const QString& name, const QString& text = QString());
    TSoapElement& AddBody(const QString& ns, const QString& name);

    QByteArray Write() const;
    TSoapMessage WriteMtom() const;

private:
    std::list<TSoapElement> m_headers;
    std::list<TSoapElement> m_body;
};
