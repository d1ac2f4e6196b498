#pragma once
// Reading SOAP answers: a small XML reader made for envelopes.
//
// TSoapDocument parses a whole UTF-8 document into elements; names are
// matched by local name whatever prefix the sender chose, and each element
// knows its resolved namespace. Text stays a slice of the received buffer
// until asked for, so a large base64 value is decoded straight from the
// answer without an intermediate copy. An element marked xsi:nil reads as
// empty text and empty bytes; an absent element is a null pointer. Bytes()
// reads base64 text or, for an element holding an xop:Include, the MTOM part
// it names. Document type declarations are refused, as are malformed
// documents (ENetError of kind Protocol). Reading takes time in proportion
// to the answer's size: namespace prefixes and repeated attributes are
// looked up by hash, whatever the number of declarations or attributes.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <deque>
#include <memory>

class TSoapDocument;

class TSoapNode {
public:
    QString Name() const { return m_name; }
    QString Namespace() const { return m_ns; }
    bool IsNil() const { return m_nil; }
    QString Text() const;
    QByteArray Bytes() const;

    // The first child element of that local name, nullptr when there is none.
    const TSoapNode* Child(const QString& localName) const;
    // The child elements, all of them or those of one local name.
    QList<const TSoapNode*> Children(const QString& localName = QString()) const;
    // The first child element, whatever its name.
    const TSoapNode* FirstChild() const { return m_children.isEmpty() ? nullptr : m_children.first(); }

    bool HasAttribute(const QString& localName) const;
    QString Attribute(const QString& localName) const;

private:
    friend class TSoapDocument;
    friend class TSoapParser;
    struct Attr {
        QString ns, name, value;
    };
    const TSoapDocument* m_doc = nullptr;
    QString m_ns;
    QString m_name;
    QList<Attr> m_attributes;
    // First attribute of each local name, for an element with many.
    std::unique_ptr<QHash<QString, qsizetype>> m_attributeIndex;
    QList<const TSoapNode*> m_children;
    bool m_nil = false;
    // Text: a slice of the document buffer, or owned when it had to be
    // decoded or joined.
    qsizetype m_sliceStart = -1;
    qsizetype m_sliceLength = 0;
    bool m_owned = false;
    QByteArray m_text;

    QByteArray RawText() const;
};

class TSoapDocument {
public:
    // `buffer` is kept; `xml` may be a slice of it (QByteArray::fromRawData).
    // `parts` maps MTOM content ids to slices of `buffer`.
    TSoapDocument(const QByteArray& buffer, const QByteArray& xml,
                  const QHash<QByteArray, QByteArray>& parts = {});
    TSoapDocument(const TSoapDocument&) = delete;
    TSoapDocument& operator=(const TSoapDocument&) = delete;

    const TSoapNode* Root() const { return m_nodes.empty() ? nullptr : &m_nodes.front(); }
    // The part an xop:Include href ("cid:...") names; raises when missing.
    QByteArray Part(const QString& href) const;

private:
    friend class TSoapNode;
    friend class TSoapParser;
    QByteArray m_buffer;
    QByteArray m_xml;
    QHash<QByteArray, QByteArray> m_parts;
    std::deque<TSoapNode> m_nodes;
};
