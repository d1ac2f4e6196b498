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
#include <vector>

class TSoapDocument;

// An answer taken in as it arrives. A long run of base64 that opens an
// element's text is decoded on the way in and kept apart from the rest,
// so a large file inside an answer is neither held as text nor read twice;
// everything else is kept as it came. A TSoapDocument made from the stream
// reads exactly as one made from the whole answer: Text() gives such a run
// back as the base64 it was, Bytes() gives the bytes without decoding
// again, and a malformed answer is refused with the same message. An
// answer that does not start with markup (a multipart one) passes whole.
class TSoapAnswerStream {
public:
    // The answer's Content-Length, or -1: room for the decoded bytes is
    // made from it once an eighth of it has arrived.
    void SetClaimedLength(qint64 length) { m_claimed = length; }
    void Append(const char* data, qsizetype length);
    // The answer is complete.
    void Finish();

    // The answer without the runs taken out.
    const QByteArray& Xml() const { return m_xml; }
    // The answer as it came.
    QByteArray Original() const;

    struct Run {
        qsizetype xmlAt = 0;   // where its text stood in Xml()
        QByteArray bytes;      // the decoded groups, then the rest of the text decoded
        qsizetype groupBytes = 0;  // bytes decoded from whole groups taken out of the text
        bool tailKnown = false;    // bytes holds the rest of the element's text decoded
    };
    const std::vector<Run>& Runs() const { return m_runs; }

private:
    enum class State { Content, TagOpen, Tag, Quote, Comment, CData, Pi };
    void Content(const char*& p, const char* end);
    void Markup(const char*& p, const char* end);
    void StartRun();
    void Divert(const char*& p, const char* end);
    void EndRun();
    void EndContent();
    void MakeRoom(qsizetype bytes);
    void GrowXml(qsizetype more);

    QByteArray m_xml;
    std::vector<Run> m_runs;
    State m_state = State::Content;
    qint64 m_claimed = -1;
    qint64 m_received = 0;
    bool m_started = false;
    bool m_passThrough = false;
    bool m_candidate = false;   // at the start of an element's text, all base64 so far
    qsizetype m_candidateAt = 0;
    bool m_diverting = false;
    char m_carry[4] = {};
    int m_carried = 0;
    bool m_awaitTail = false;   // the last run's element text goes on until '<'
    qsizetype m_tailAt = 0;
    QByteArray m_open;          // what follows '<' until the kind of markup is known
    char m_quote = 0;
    int m_closeMatch = 0;       // characters of the closing sequence seen
};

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
    // A run of the document's stream that opens the text, before the slice.
    qsizetype m_run = -1;

    QByteArray RawText() const;
};

class TSoapDocument {
public:
    // `buffer` is kept; `xml` may be a slice of it (QByteArray::fromRawData).
    // `parts` maps MTOM content ids to slices of `buffer`.
    TSoapDocument(const QByteArray& buffer, const QByteArray& xml,
                  const QHash<QByteArray, QByteArray>& parts = {});
    // An answer taken in by a stream (finished).
    explicit TSoapDocument(const TSoapAnswerStream& stream);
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
    std::vector<TSoapAnswerStream::Run> m_runs;
    std::deque<TSoapNode> m_nodes;
};
