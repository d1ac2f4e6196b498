/*
 * Reads a SOAP answer into a tree of nodes while holding large base64 values only in decoded form.
 * TSoapAnswerStream takes the body in pieces of arbitrary size, moves long base64 text out of the
 * XML into runs and remembers where each one stood. TSoapParser then makes one pass over the
 * remaining XML and ties each run back to its element by that position. Nodes keep offsets into
 * the document's text, not copies, and work out text or bytes when asked, so they are usable only
 * while the document lives. The stream must be finished before a document is built from it.
 */
#include "platform/net/SoapReader.h"

#include <algorithm>
#include <cstring>

#include "platform/core/Base64.h"

#include <QSet>
#include <QUrl>

#include "platform/net/NetSettings.h"
#include "platform/net/SoapEnvelope.h"

namespace {

[[noreturn]] void Malformed(const QString& why, qsizetype at)
{
    throw ENetError(TNetErrorKind::Protocol,
                    QStringLiteral("The answer is not well-formed XML (%1 at byte %2)").arg(why).arg(at));
}

// Decode has already refused zero, surrogates and values above 0x10FFFF. As an example, 0x20AC
// takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(QByteArray& out, uint cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Decodes the five predefined entities and character references.
QByteArray Decode(const char* p, qsizetype n, qsizetype at, bool attribute)
{
    QByteArray out;
    // A reference is at least as long as the bytes it stands for, so the result never outgrows n.
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        const char c = p[i];
        if (c != '&') {
            // Only blanks written plainly become spaces; a line break given as &#10; is kept,
            // which matches what AppendEscaped writes for attributes.
            out += (attribute && (c == '\t' || c == '\n' || c == '\r')) ? ' ' : c;
            continue;
        }
        const qsizetype semi = QByteArray::fromRawData(p, n).indexOf(';', i);
        // The longest reference without leading zeros, &#x10FFFF;, has its semicolon 9 places
        // after the ampersand, so a distance of 12 leaves room for a few zeros and still stops a
        // stray ampersand early.
        if (semi < 0 || semi - i > 12)
            Malformed(QStringLiteral("unterminated entity"), at + i);
        const QByteArray name(p + i + 1, semi - i - 1);
        if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "amp")
            out += '&';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.startsWith('#')) {
            bool ok = false;
            const uint cp = name.startsWith("#x") ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            if (!ok || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                Malformed(QStringLiteral("bad character reference"), at + i);
            AppendUtf8(out, cp);
        } else {
            Malformed(QStringLiteral("unknown entity &%1;").arg(QString::fromLatin1(name)), at + i);
        }
        // The loop's own increment then steps past the semicolon.
        i = semi;
    }
    return out;
}

// Up to this many attributes an element is searched directly.
constexpr qsizetype kFewAttributes = 8;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

// Keeps the open elements on its own stack instead of recursing, so deep nesting does not use up
// the call stack. It reads through a raw pointer into m_xml, which must not change while Run is
// working.
class TSoapParser {
public:
    TSoapParser(TSoapDocument& doc) : m_doc(doc), m_p(doc.m_xml.constData()), m_n(doc.m_xml.size()) {}

    void Run()
    {
        qsizetype i = 0;
        // A UTF-8 byte-order mark is skipped but still counted in the reported positions.
        if (m_n >= 3 && uchar(m_p[0]) == 0xEF && uchar(m_p[1]) == 0xBB && uchar(m_p[2]) == 0xBF)
            i = 3;
        bool rootDone = false;
        const std::vector<TSoapAnswerStream::Run>& runs = m_doc.m_runs;
        size_t nextRun = 0;
        while (i < m_n) {
            // A run begins right after the end of a tag, so i lands exactly on its position at the
            // top of a round. The run is attached before the text at the same place, because that
            // text is the tail of the same base64 value.
            if (nextRun < runs.size() && runs[nextRun].xmlAt == i) {
                // Text taken out of the answer on its way in stands here.
                if (m_stack.empty())
                    Malformed(QStringLiteral("text outside the root element"), i);
                AddRun(qsizetype(nextRun++));
            }
            if (m_p[i] != '<') {
                const qsizetype start = i;
                const void* lt = memchr(m_p + i, '<', size_t(m_n - i));
                i = lt ? qsizetype(static_cast<const char*>(lt) - m_p) : m_n;
                // Outside the root only blanks may stand.
                if (m_stack.empty()) {
                    for (qsizetype k = start; k < i; ++k)
                        if (!IsSpace(m_p[k]))
                            Malformed(QStringLiteral("text outside the root element"), k);
                } else {
                    // Whether an ampersand occurs decides if the text can stay a slice of the
                    // buffer or must be decoded into a copy.
                    AddText(start, i - start, QByteArray::fromRawData(m_p + start, i - start).contains('&'));
                }
                continue;
            }
            // The order of these tests matters: comments and CDATA also begin with "<!", so they
            // must be recognised before the test that refuses everything else of that form.
            if (StartsWith(i, "<?")) {
                i = Skip(i, "?>");
            } else if (StartsWith(i, "<!--")) {
                i = Skip(i, "-->");
            } else if (StartsWith(i, "<![CDATA[")) {
                if (m_stack.empty())
                    Malformed(QStringLiteral("character data outside the root element"), i);
                const qsizetype start = i + 9;
                const qsizetype end = Find(start, "]]>");
                // Ampersands in CDATA are plain characters, so no entity decoding is asked for.
                AddText(start, end - start, false);
                i = end + 3;
            } else if (StartsWith(i, "<!")) {
                Malformed(QStringLiteral("document type declarations are not accepted"), i);
            } else if (StartsWith(i, "</")) {
                i = EndTag(i);
                if (m_stack.empty())
                    rootDone = true;
            } else {
                if (rootDone)
                    Malformed(QStringLiteral("a second root element"), i);
                i = StartTag(i);
                // A root written as an empty element never enters the stack, so its end has to be
                // noticed here and not at an end tag.
                if (m_stack.empty())
                    rootDone = true;
            }
        }
        if (!m_stack.empty())
            Malformed(QStringLiteral("unclosed element <%1>").arg(m_stack.back().qname), m_n);
        if (!rootDone)
            Malformed(QStringLiteral("no root element"), m_n);
        // A run left over stood at the very end of the text, where no round of the loop could
        // reach it.
        if (nextRun < runs.size())
            Malformed(QStringLiteral("text outside the root element"), m_n);
    }

private:
    struct Open {
        TSoapNode* node;
        QString qname;
        int scopes;  // namespace declarations made here
    };

    bool StartsWith(qsizetype i, const char* s) const
    {
        const qsizetype len = qsizetype(strlen(s));
        return i + len <= m_n && memcmp(m_p + i, s, size_t(len)) == 0;
    }
    // Raises when the mark is absent, so callers use the result without a test.
    qsizetype Find(qsizetype from, const char* s) const
    {
        const qsizetype at = QByteArray::fromRawData(m_p, m_n).indexOf(s, from);
        if (at < 0)
            Malformed(QStringLiteral("unterminated markup"), from);
        return at;
    }
    qsizetype Skip(qsizetype i, const char* end) const { return Find(i + 2, end) + qsizetype(strlen(end)); }

    qsizetype Name(qsizetype i, QString& out) const
    {
        // A name is whatever stands before a blank or one of the delimiters; the only demand is
        // that it is not empty.
        const qsizetype start = i;
        while (i < m_n && !IsSpace(m_p[i]) && m_p[i] != '/' && m_p[i] != '>' && m_p[i] != '=' &&
               m_p[i] != '<')
            ++i;
        if (i == start)
            Malformed(QStringLiteral("a name was expected"), i);
        out = QString::fromUtf8(m_p + start, i - start);
        return i;
    }
    qsizetype Spaces(qsizetype i) const
    {
        while (i < m_n && IsSpace(m_p[i]))
            ++i;
        return i;
    }

    QString Resolve(const QString& prefix, qsizetype at) const
    {
        // The xml prefix is bound by the XML namespaces standard and needs no declaration.
        if (prefix == QLatin1String("xml"))
            return QStringLiteral("http://www.w3.org/XML/1998/namespace");
        auto it = m_scopes.constFind(prefix);
        if (it != m_scopes.constEnd())
            return it->back();
        // No default namespace in force means no namespace, whereas any other prefix without a
        // declaration is an error.
        if (prefix.isEmpty())
            return QString();
        Malformed(QStringLiteral("undeclared prefix %1").arg(prefix), at);
    }

    // Namespace declarations: each prefix maps to the stack of its
    // declarations in force, innermost last, so a look-up costs the same
    // however many declarations the answer makes.
    void Declare(const QString& prefix, const QString& uri)
    {
        m_scopes[prefix].push_back(uri);
        m_declared.push_back(prefix);
    }
    void Undeclare(int count)
    {
        // Takes back the latest declarations in reverse order; an element with two xmlns
        // attributes passes 2. A prefix with nothing left is erased, because Resolve reads the
        // last entry without testing for an empty stack.
        for (; count > 0; --count) {
            auto it = m_scopes.find(m_declared.back());
            it->pop_back();
            if (it->empty())
                m_scopes.erase(it);
            m_declared.pop_back();
        }
    }

    static void Split(const QString& qname, QString& prefix, QString& local)
    {
        const qsizetype colon = qname.indexOf(QLatin1Char(':'));
        prefix = colon < 0 ? QString() : qname.left(colon);
        local = colon < 0 ? qname : qname.mid(colon + 1);
    }

    // The whole tag is read before a name is resolved, since an xmlns attribute may come after the
    // prefixes that depend on it.
    qsizetype StartTag(qsizetype i)
    {
        const qsizetype tagAt = i;
        QString qname;
        i = Name(i + 1, qname);
        struct RawAttr {
            QString qname;
            QString value;
        };
        QList<RawAttr> raw;
        QSet<QString> seen;
        int scopes = 0;
        bool empty = false;
        for (;;) {
            i = Spaces(i);
            if (i >= m_n)
                Malformed(QStringLiteral("unterminated tag"), tagAt);
            if (m_p[i] == '>') {
                ++i;
                break;
            }
            if (m_p[i] == '/') {
                if (i + 1 >= m_n || m_p[i + 1] != '>')
                    Malformed(QStringLiteral("'>' expected"), i);
                i += 2;
                empty = true;
                break;
            }
            QString an;
            i = Spaces(Name(i, an));
            if (i >= m_n || m_p[i] != '=')
                Malformed(QStringLiteral("'=' expected"), i);
            i = Spaces(i + 1);
            if (i >= m_n || (m_p[i] != '"' && m_p[i] != '\''))
                Malformed(QStringLiteral("quoted value expected"), i);
            const char quote = m_p[i];
            const qsizetype vs = i + 1;
            qsizetype ve = vs;
            // Only the quote that opened the value ends it, so the other kind may occur inside.
            while (ve < m_n && m_p[ve] != quote) {
                if (m_p[ve] == '<')
                    Malformed(QStringLiteral("'<' in an attribute value"), ve);
                ++ve;
            }
            if (ve >= m_n)
                Malformed(QStringLiteral("unterminated attribute value"), vs);
            const QString value = QString::fromUtf8(Decode(m_p + vs, ve - vs, vs, true));
            i = ve + 1;
            // Declarations go into the scopes and are not listed among the node's attributes.
            if (an == QLatin1String("xmlns")) {
                Declare(QString(), value);
                ++scopes;
            } else if (an.startsWith(QLatin1String("xmlns:"))) {
                Declare(an.mid(6), value);
                ++scopes;
            } else {
                // A few attributes are compared directly; past that a set
                // keeps the check from growing with the square of their number.
                if (raw.size() < kFewAttributes) {
                    for (const RawAttr& r : raw)
                        if (r.qname == an)
                            Malformed(QStringLiteral("attribute %1 repeated").arg(an), vs);
                } else {
                    // The ninth attribute is the first to get here, and it brings the earlier
                    // eight into the set.
                    if (seen.isEmpty())
                        for (const RawAttr& r : raw)
                            seen.insert(r.qname);
                    if (seen.contains(an))
                        Malformed(QStringLiteral("attribute %1 repeated").arg(an), vs);
                    seen.insert(an);
                }
                raw.append({an, value});
            }
        }

        // The parent and the stack keep this node's address, so m_nodes must not move its elements
        // as it grows.
        TSoapNode& node = m_doc.m_nodes.emplace_back();
        node.m_doc = &m_doc;
        QString prefix;
        Split(qname, prefix, node.m_name);
        node.m_ns = Resolve(prefix, tagAt);
        for (const RawAttr& r : raw) {
            TSoapNode::Attr a;
            QString ap;
            Split(r.qname, ap, a.name);
            // The default namespace does not apply to attributes, so one without a prefix has
            // none.
            a.ns = ap.isEmpty() ? QString() : Resolve(ap, tagAt);
            a.value = r.value;
            if (a.ns == SoapNs::Xsi && a.name == QLatin1String("nil"))
                node.m_nil =
                    a.value.trimmed() == QLatin1String("true") || a.value.trimmed() == QLatin1String("1");
            node.m_attributes.append(a);
        }
        if (node.m_attributes.size() > kFewAttributes) {
            node.m_attributeIndex = std::make_unique<QHash<QString, qsizetype>>();
            node.m_attributeIndex->reserve(node.m_attributes.size());
            for (qsizetype k = 0; k < node.m_attributes.size(); ++k)
                if (!node.m_attributeIndex->contains(node.m_attributes[k].name))
                    node.m_attributeIndex->insert(node.m_attributes[k].name, k);
        }
        if (!m_stack.empty())
            m_stack.back().node->m_children.append(&node);
        if (empty) {
            // An element without content ends here, so its declarations are taken back at once,
            // after its names have been resolved.
            Undeclare(scopes);
        } else {
            m_stack.push_back({&node, qname, scopes});
        }
        return i;
    }

    qsizetype EndTag(qsizetype i)
    {
        const qsizetype at = i;
        QString qname;
        i = Spaces(Name(i + 2, qname));
        if (i >= m_n || m_p[i] != '>')
            Malformed(QStringLiteral("'>' expected"), i);
        // The names are compared as written, prefix included; two prefixes for one namespace do
        // not match.
        if (m_stack.empty() || m_stack.back().qname != qname)
            Malformed(QStringLiteral("mismatched end tag </%1>").arg(qname), at);
        // The count is read from the stack entry, so this has to precede the pop.
        Undeclare(m_stack.back().scopes);
        m_stack.pop_back();
        return i + 1;
    }

    void AddText(qsizetype start, qsizetype length, bool entities)
    {
        if (length == 0)
            return;
        // The first plain piece is kept as a position and a length only. A further piece, as in
        // x<!-- -->y, makes the node own its text: "x" is fetched and "y" appended, giving "xy".
        TSoapNode* node = m_stack.back().node;
        // After a run, only the text that goes on from where it stood.
        if (!node->m_owned && node->m_sliceStart < 0 && !entities &&
            (node->m_run < 0 || m_doc.m_runs[size_t(node->m_run)].xmlAt == start)) {
            node->m_sliceStart = start;
            node->m_sliceLength = length;
            return;
        }
        if (!node->m_owned) {
            // RawText looks at the flag and the run, so it must be called before they are changed.
            node->m_text = node->RawText();
            node->m_owned = true;
            node->m_run = -1;
        }
        node->m_text +=
            entities ? Decode(m_p + start, length, start, false) : QByteArray(m_p + start, length);
    }

    // A run opens the text of the element; text already there (a rare
    // shape) makes the element's text its own, with the run as base64.
    void AddRun(qsizetype run)
    {
        TSoapNode* node = m_stack.back().node;
        if (!node->m_owned && node->m_sliceStart < 0 && node->m_run < 0) {
            node->m_run = run;
            return;
        }
        if (!node->m_owned) {
            node->m_text = node->RawText();
            node->m_owned = true;
            node->m_run = -1;
        }
        const TSoapAnswerStream::Run& r = m_doc.m_runs[size_t(run)];
        // Only groupBytes are encoded: bytes beyond them come from the tail, whose characters are
        // still in the XML and will be added as text.
        node->m_text += QByteArray::fromRawData(r.bytes.constData(), r.groupBytes).toBase64();
    }

    TSoapDocument& m_doc;
    const char* m_p;
    qsizetype m_n;
    std::vector<Open> m_stack;
    QHash<QString, std::vector<QString>> m_scopes;
    std::vector<QString> m_declared;  // prefixes in the order declared
};

// The XML may be a view into the buffer, as with a multipart root, so the buffer is held next to
// it. Parsing happens here, and a malformed answer leaves no document behind.
TSoapDocument::TSoapDocument(const QByteArray& buffer, const QByteArray& xml,
                             const QHash<QByteArray, QByteArray>& parts)
    : m_buffer(buffer), m_xml(xml), m_parts(parts)
{
    TSoapParser(*this).Run();
}

QByteArray TSoapDocument::Part(const QString& href) const
{
    QString id = href;
    // The scheme is optional and may be in either case. The id can be percent-encoded, so
    // cid:1.a%40b finds the part 1.a@b.
    if (id.startsWith(QLatin1String("cid:"), Qt::CaseInsensitive))
        id = id.mid(4);
    const QByteArray key = QByteArray::fromPercentEncoding(id.toUtf8());
    auto it = m_parts.constFind(key);
    if (it == m_parts.constEnd())
        throw ENetError(TNetErrorKind::Protocol,
                        QStringLiteral("The answer refers to an attachment it does not carry: ") + href);
    // A real copy, because a part may be a view into the buffer and the caller may keep the result
    // longer than the document.
    return QByteArray(it->constData(), it->size());
}

TSoapDocument::TSoapDocument(const TSoapAnswerStream& stream)
    : m_buffer(stream.Xml()), m_xml(stream.Xml()), m_runs(stream.Runs())
{
    try {
        TSoapParser(*this).Run();
    } catch (const ENetError&) {
        // Without runs the text parsed was already the original, so the positions in the error are
        // right.
        if (m_runs.empty())
            throw;
        // Said of the answer as it came, at the place it came.
        m_nodes.clear();
        m_runs.clear();
        // The half-built nodes and the runs are gone by now, so the second pass sees plain XML
        // only. Normally it raises the same complaint with a position in the full answer; if it
        // succeeds, its tree stands.
        m_buffer = m_xml = stream.Original();
        TSoapParser(*this).Run();
    }
}

// The result can be a view into the document's XML, so it must not outlive the document; Text and
// Bytes turn it into data of their own.
QByteArray TSoapNode::RawText() const
{
    if (m_owned)
        return m_text;
    const QByteArray slice =
        m_sliceStart < 0 ? QByteArray()
                         : QByteArray::fromRawData(m_doc->m_xml.constData() + m_sliceStart, m_sliceLength);
    if (m_run < 0)
        return slice;
    const TSoapAnswerStream::Run& r = m_doc->m_runs[size_t(m_run)];
    // The run holds whole groups of three bytes, so its base64 has no padding and the tail, for
    // instance QQ==, joins on directly.
    return QByteArray::fromRawData(r.bytes.constData(), r.groupBytes).toBase64() + slice;
}

QString TSoapNode::Text() const
{
    if (m_nil)
        return QString();
    // Decoded again on every call; a caller that needs a long text repeatedly should keep the
    // result.
    return QString::fromUtf8(RawText());
}

QByteArray TSoapNode::Bytes() const
{
    if (m_nil)
        return QByteArray();
    // An xop:Include child takes precedence over text in the element, and its bytes come from the
    // part it names.
    for (const TSoapNode* c : m_children)
        if (c->m_name == QLatin1String("Include") && c->m_ns == SoapNs::Xop)
            return m_doc->Part(c->Attribute(QStringLiteral("href")));
    // With the tail decoded, the run already holds the complete value and is returned without a
    // detour through base64. Otherwise the text is put together and decoded as a whole.
    if (m_run >= 0 && !m_owned && m_doc->m_runs[size_t(m_run)].tailKnown)
        return m_doc->m_runs[size_t(m_run)].bytes;
    const QByteArray raw = RawText();
    return Base64Decode(raw);
}

// Looks at direct children only and ignores their namespace; the first match is returned.
const TSoapNode* TSoapNode::Child(const QString& localName) const
{
    for (const TSoapNode* c : m_children)
        if (c->m_name == localName)
            return c;
    return nullptr;
}

QList<const TSoapNode*> TSoapNode::Children(const QString& localName) const
{
    // An empty name stands for all children.
    if (localName.isEmpty())
        return m_children;
    QList<const TSoapNode*> out;
    for (const TSoapNode* c : m_children)
        if (c->m_name == localName)
            out.append(c);
    return out;
}

bool TSoapNode::HasAttribute(const QString& localName) const
{
    if (m_attributeIndex)
        return m_attributeIndex->contains(localName);
    for (const Attr& a : m_attributes)
        if (a.name == localName)
            return true;
    return false;
}

QString TSoapNode::Attribute(const QString& localName) const
{
    if (m_attributeIndex) {
        auto it = m_attributeIndex->constFind(localName);
        // An absent attribute gives a null string; HasAttribute tells it apart from one that is
        // present but empty.
        return it == m_attributeIndex->constEnd() ? QString() : m_attributes[*it].value;
    }
    for (const Attr& a : m_attributes)
        if (a.name == localName)
            return a.value;
    return QString();
}

// ---- TSoapAnswerStream ----

namespace {

// A run of base64 shorter than this stays in the text as it came.
constexpr qsizetype kSoapRunThreshold = 64 * 1024;

bool SoapIsBase64Char(uchar c)
{
    // The padding sign is left out on purpose: it ends a run and is handled with the tail.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

// A piece may end anywhere, even inside a tag or a base64 group, so whatever is half read is kept
// in members until the next call.
void TSoapAnswerStream::Append(const char* data, qsizetype length)
{
    m_received += length;
    const char* p = data;
    const char* const end = data + length;
    // An answer that does not open with markup (after a byte-order mark or
    // blanks) is not an XML document: kept whole.
    while (!m_started && p < end) {
        const uchar c = uchar(*p);
        if (c == 0xEF || c == 0xBB || c == 0xBF || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            m_xml += char(c);
            ++p;
            continue;
        }
        m_started = true;
        // Decided once, by the first byte that is neither blank nor part of a byte-order mark. A
        // multipart answer opens with dashes and so passes through unchanged. The byte itself is
        // not consumed here.
        m_passThrough = c != '<';
    }
    if (m_passThrough) {
        GrowXml(end - p);
        m_xml.append(p, end - p);
        return;
    }
    // Every call either moves p forward or changes the mode, so the loop comes to an end.
    while (p < end) {
        if (m_state == State::Content)
            Content(p, end);
        else
            Markup(p, end);
    }
}

void TSoapAnswerStream::Content(const char*& p, const char* end)
{
    if (m_diverting) {
        Divert(p, end);
        return;
    }
    // Text right after a tag is a candidate while it consists of base64 characters alone. It is
    // stored as usual until it reaches the threshold, which is measured across pieces; a blank or
    // another character before that makes it ordinary text.
    if (m_candidate) {
        const char* q = p;
        while (q < end && SoapIsBase64Char(uchar(*q)))
            ++q;
        m_xml.append(p, q - p);
        p = q;
        if (m_xml.size() - m_candidateAt >= kSoapRunThreshold)
            StartRun();
        else if (p < end)
            m_candidate = false;  // something else came first: ordinary text
        return;
    }
    const void* lt = memchr(p, '<', size_t(end - p));
    const char* stop = lt ? static_cast<const char*>(lt) : end;
    // One more than the text, for the '<' that follows it.
    GrowXml(stop - p + 1);
    m_xml.append(p, stop - p);
    p = stop;
    if (lt) {
        // Must precede the '<', because the tail of a run is taken to be everything up to the end
        // of m_xml.
        EndContent();
        m_xml += '<';
        ++p;
        m_open.clear();
        m_state = State::TagOpen;
    }
}

void TSoapAnswerStream::Markup(const char*& p, const char* end)
{
    auto toContent = [this](bool elementText) {
        m_state = State::Content;
        m_candidate = elementText;
        // Taken after the closing character was stored, so it marks the first byte of the content.
        m_candidateAt = m_xml.size();
    };
    while (p < end) {
        switch (m_state) {
            case State::TagOpen: {
                const char c = *p;
                // Collects what follows '<' until its kind is clear. "!" and "!-" could still open
                // a comment, so they wait; "!D" fits no opening and is treated as a tag.
                m_open += c;
                if (m_open == "?" || m_open == "!--" || m_open == "![CDATA[") {
                    m_xml += c;
                    ++p;
                    m_state = m_open == "?" ? State::Pi : m_open == "!--" ? State::Comment : State::CData;
                    m_closeMatch = 0;
                } else if (QByteArrayView("!--").startsWith(m_open) || QByteArrayView("![CDATA[").startsWith(m_open)) {
                    m_xml += c;
                    ++p;
                } else {
                    m_state = State::Tag;  // this character belongs to the tag
                }
                break;
            }
            case State::Tag: {
                const char* q = p;
                // Quotes are tracked because '>' is allowed inside an attribute value and must not
                // end the tag there.
                while (q < end && *q != '>' && *q != '"' && *q != '\'')
                    ++q;
                m_xml.append(p, q - p);
                p = q;
                if (p == end)
                    return;
                m_xml += *p;
                if (*p++ == '>') {
                    toContent(true);
                    return;
                }
                m_quote = p[-1];
                m_state = State::Quote;
                break;
            }
            case State::Quote: {
                const void* q = memchr(p, m_quote, size_t(end - p));
                const char* stop = q ? static_cast<const char*>(q) + 1 : end;
                m_xml.append(p, stop - p);
                p = stop;
                if (q)
                    m_state = State::Tag;
                break;
            }
            case State::Comment:
            case State::CData:
            case State::Pi: {
                const char* close = m_state == State::Comment ? "-->" : m_state == State::CData ? "]]>" : "?>";
                const int closeLength = m_state == State::Pi ? 2 : 3;
                // Matched byte by byte, since the closing mark may be split between two pieces.
                const char c = *p++;
                m_xml += c;
                if (c == close[m_closeMatch])
                    ++m_closeMatch;
                else if (m_closeMatch == 2 && c == close[0] && close[1] == close[0])
                    m_closeMatch = 2;  // "--->": the last two still count
                else
                    m_closeMatch = c == close[0] ? 1 : 0;
                if (m_closeMatch == closeLength) {
                    // Text after these is not made a candidate; only text directly after a tag can
                    // become a run.
                    toContent(false);
                    return;
                }
                break;
            }
            case State::Content:
                return;
        }
    }
}

void TSoapAnswerStream::StartRun()
{
    Run run;
    // Once the characters are cut out below, this is the position in the shortened XML at which
    // they belong.
    run.xmlAt = m_candidateAt;
    m_runs.push_back(std::move(run));
    const qsizetype length = m_xml.size() - m_candidateAt;
    MakeRoom(length / 4 * 3 + 8);
    QByteArray& bytes = m_runs.back().bytes;
    qsizetype consumed = 0;
    bytes.resize(length / 4 * 3 + 8);
    // The array is sized for the largest possible result and then cut to what was written. For
    // 65537 characters, 16384 groups give 49152 bytes and one character is carried over.
    bytes.resize(Base64DecodeGroups(m_xml.constData() + m_candidateAt, length, bytes.data(), consumed));
    m_carried = int(length - consumed);
    // The rest, fewer than four characters, is saved before the truncation drops it from the text.
    memcpy(m_carry, m_xml.constData() + m_candidateAt + consumed, size_t(m_carried));
    m_xml.truncate(m_candidateAt);
    m_candidate = false;
    m_diverting = true;
}

// Between calls zero to three characters are carried. Each call first completes that group, then
// decodes whole groups straight from the piece, and finally carries what is left.
void TSoapAnswerStream::Divert(const char*& p, const char* end)
{
    QByteArray& bytes = m_runs.back().bytes;
    // A group begun in the last piece is completed first.
    while (m_carried > 0 && m_carried < 4 && p < end) {
        if (!SoapIsBase64Char(uchar(*p))) {
            // The carried characters do not form a group after all; EndRun returns them to the
            // text.
            EndRun();
            return;
        }
        m_carry[m_carried++] = *p++;
    }
    if (m_carried == 4) {
        char group[3 + 8];
        qsizetype consumed = 0;
        MakeRoom(3);
        bytes.append(group, Base64DecodeGroups(m_carry, 4, group, consumed));
        m_carried = 0;
    }
    if (m_carried > 0)
        return;  // the piece ended inside the group
    // With 10 characters there is room for two groups, 6 bytes, and the other 2 characters are
    // carried.
    const qsizetype n = end - p;
    MakeRoom(n / 4 * 3 + 8);
    const qsizetype at = bytes.size();
    qsizetype consumed = 0;
    bytes.resize(at + n / 4 * 3 + 8);
    bytes.resize(at + Base64DecodeGroups(p, n, bytes.data() + at, consumed));
    p += consumed;
    // Fewer than four characters left, or a group holding something else.
    while (p < end) {
        if (!SoapIsBase64Char(uchar(*p))) {
            EndRun();
            return;
        }
        m_carry[m_carried++] = *p++;
    }
}

void TSoapAnswerStream::EndRun()
{
    Run& run = m_runs.back();
    // Fixed before the tail is decoded, since EndContent appends to the same bytes. Re-encoding
    // must stop here or the tail would appear twice.
    run.groupBytes = run.bytes.size();
    m_diverting = false;
    // The characters of an unfinished group stay in the text, where the
    // run stood, with whatever follows them.
    m_tailAt = m_xml.size();
    // Nothing was stored in the XML while the run was taken out, so the tail begins exactly at the
    // run's xmlAt. AddText recognises it by that.
    m_xml.append(m_carry, m_carried);
    m_carried = 0;
    m_awaitTail = true;
}

void TSoapAnswerStream::EndContent()
{
    if (!m_awaitTail)
        return;
    m_awaitTail = false;
    Run& run = m_runs.back();
    const char* tail = m_xml.constData() + m_tailAt;
    const qsizetype length = m_xml.size() - m_tailAt;
    // Entities read otherwise than they are written: left to Bytes().
    if (memchr(tail, '&', size_t(length)))
        return;
    // Runs stop on a group boundary, so the tail can be decoded by itself; QQ== adds the one byte
    // 0x41.
    run.bytes += Base64Decode(QByteArrayView(tail, length));
    run.tailKnown = true;
}

void TSoapAnswerStream::MakeRoom(qsizetype bytes)
{
    QByteArray& b = m_runs.back().bytes;
    const qsizetype need = b.size() + bytes;
    if (need <= b.capacity())
        return;
    // Doubling keeps the number of moves small while a value grows piece by piece.
    qsizetype grown = std::max<qsizetype>(need, std::max<qsizetype>(b.capacity() * 2, 256 * 1024));
    // Once an eighth of a claimed length has arrived, room for what the
    // rest of it can decode to.
    if (m_claimed > m_received && m_received * 8 >= m_claimed)
        grown = std::max<qsizetype>(grown, need + qsizetype((m_claimed - m_received) / 4 * 3) + 16);
    b.reserve(grown);
}

// The counterpart of MakeRoom for the XML text, which is stored undecoded, so the whole remaining
// length is counted.
void TSoapAnswerStream::GrowXml(qsizetype more)
{
    const qsizetype need = m_xml.size() + more;
    if (need <= m_xml.capacity())
        return;
    qsizetype grown = std::max<qsizetype>(need, std::max<qsizetype>(m_xml.capacity() * 2, 64 * 1024));
    // Once an eighth of a claimed length has arrived, room for all of it.
    if (m_claimed > m_received && m_received * 8 >= m_claimed)
        grown = std::max<qsizetype>(grown, need + qsizetype(m_claimed - m_received));
    m_xml.reserve(grown);
}

// Call it once, after the last Append. Closing the open run sets its groupBytes and puts the
// carried characters back into the text.
void TSoapAnswerStream::Finish()
{
    if (m_diverting)
        EndRun();
    // An element left open: its text never ended, Bytes() decodes it.
    m_awaitTail = false;
}

QByteArray TSoapAnswerStream::Original() const
{
    if (m_runs.empty())
        return m_xml;
    QByteArray out;
    qsizetype at = 0;
    for (const Run& run : m_runs) {
        // Runs are in the order they were found, so their positions rise. The copy resumes at the
        // same xmlAt because the tail is still in the XML: from <a>QQ==</a> with a run at 3 come
        // <a>, the encoded run, then QQ==</a>.
        out.append(m_xml.constData() + at, run.xmlAt - at);
        out += QByteArray::fromRawData(run.bytes.constData(), run.groupBytes).toBase64();
        at = run.xmlAt;
    }
    out.append(m_xml.constData() + at, m_xml.size() - at);
    return out;
}
