/*
 * Turns RTF bytes into the content of a QTextDocument and back. Reading goes through Reader::Run,
 * which walks the bytes once, hands backslash sequences to ReadControl and Word, and sends
 * characters to AddChar; these wait in a pending run until Flush inserts it with one format. A
 * stack of State copies gives groups their scope, so a closing brace restores formatting,
 * destination and skipping together. Writing walks the document twice: the first pass collects
 * fonts and colours, because the tables stand ahead of the text, and the second emits paragraphs
 * whose \f and \cf numbers index those tables.
 */
#include "platform/ui/Rtf.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/core/AnsiText.h"

namespace {

// U+2028 splits a line without ending the QTextBlock, so \line stays inside its paragraph and
// shares its block format.
constexpr QChar kLineBreak(0x2028);

// What an opening brace saves and the matching closing brace puts back. The defaults hold for text
// before any control word: 24 half points are 12 points, and font -1 means none chosen, so Format
// falls back to the \deff font.
struct State {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int halfPoints = 24;
    int font = -1;
    int color = 0;
    int ucSkip = 1;
    // Paragraph properties, kept until \pard: alignment and, in twips, the
    // left, right and first-line indents and the space before and after.
    Qt::Alignment align = Qt::AlignLeft;
    int leftIndent = 0, rightIndent = 0, firstIndent = 0, spaceBefore = 0, spaceAfter = 0;
    bool skip = false;  // a destination whose content is dropped
    enum Dest { Text, FontTable, ColorTable } dest = Text;
};

// Tells whether a control word opens content that must not reach the document. The whole word is
// compared, so variants such as headerl and footerf need entries of their own.
bool IsSkippedDestination(const QByteArray& word)
{
    static const char* const kWords[] = {
        "info",         "stylesheet", "pict",      "object",     "header",
        "headerl",      "headerr",    "headerf",   "footer",     "footerl",
        "footerr",      "footerf",    "footnote",  "listtable",  "listoverridetable",
        "revtbl",       "rsidtbl",    "generator", "themedata",  "colorschememapping",
        "latentstyles", "datastore",  "xmlnstbl",  "filetbl",    "fldinst",
        "bkmkstart",    "bkmkend",    "comment",   "annotation", "private",
        "nonshppict",   "shppict",    "atnid",     "atnauthor",  "userprops",
        "docvar",
    };
    for (const char* w : kWords)
        if (word == w)
            return true;
    return false;
}

class Reader {
public:
    Reader(const QByteArray& in, QTextDocument* doc) : m_in(in), m_doc(doc), m_cursor(doc) {}

    void Run()
    {
        // The old content goes before the first byte is parsed, so an ERtfError thrown further on
        // leaves the document with what was read up to then. A caller that wants to keep the old
        // text must read into another document.
        m_doc->clear();
        m_cursor = QTextCursor(m_doc);
        m_cursor.setBlockFormat(QTextBlockFormat());
        m_cursor.setCharFormat(QTextCharFormat());
        int depth = 0;
        bool started = false;
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos];
            if (c == '{') {
                ++m_pos;
                // Nested groups start from a copy, so a font entry in braces inside \fonttbl still
                // has the FontTable destination.
                m_stack.append(m_state);
                ++depth;
                started = true;
                m_afterGroupOpen = true;
                continue;
            }
            if (c == '}') {
                ++m_pos;
                // Pending text belongs to the closing group, so it is flushed, and a font name
                // completed, before the state is popped; afterwards BlockFormat would see the
                // outer paragraph properties.
                Flush();
                if (m_stack.isEmpty())
                    throw ERtfError(
                        QStringLiteral("RTF text closes a group it never opened (byte %1)").arg(m_pos));
                EndDestination();
                m_state = m_stack.takeLast();
                --depth;
                m_afterGroupOpen = false;
                // The end of the outermost group ends the text. Input that stops with groups still
                // open is accepted: the loop runs out and the last run is flushed.
                if (depth == 0 && started)
                    break;
                continue;
            }
            if (c == '\\') {
                ReadControl();
                // Cleared after ReadControl, not before, because Word still has to know whether
                // the control word came directly after the brace.
                m_afterGroupOpen = false;
                continue;
            }
            ++m_pos;
            m_afterGroupOpen = false;
            if (c == '\r' || c == '\n')
                continue;
            AddChar(AnsiByteToChar(static_cast<unsigned char>(c)));
        }
        Flush();
        // A closing brace anywhere after the outermost group counts as one too many; other
        // trailing bytes are ignored.
        if (m_in.indexOf('}', m_pos) >= 0)
            throw ERtfError(QStringLiteral("RTF text closes a group it never opened (byte %1)")
                                .arg(m_in.indexOf('}', m_pos) + 1));
    }

private:
    // Reads one backslash sequence from m_pos and leaves m_pos after it. A non-letter makes a
    // control symbol of one character; letters make a control word with an optional signed number,
    // which goes to Word.
    void ReadControl()
    {
        ++m_pos;  // the backslash
        if (m_pos >= m_in.size())
            return;
        const char c = m_in[m_pos];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++m_pos;
            switch (c) {
                case '\\':
                case '{':
                case '}':
                    AddChar(QLatin1Char(c));
                    break;
                case '~':
                    AddChar(QChar(0x00A0));
                    break;
                case '_':
                    AddChar(QChar(0x2011));
                    break;
                case '-':
                    break;  // optional hyphen
                case '\r':
                case '\n':
                    Paragraph();
                    break;
                case '*':
                    m_state.skip = true;
                    break;
                case '\'': {
                    // Two hex digits give one byte, so \'e9 is 0xE9 and adds U+00E9. Digits that
                    // do not parse are consumed and add nothing.
                    const QByteArray hex = m_in.mid(m_pos, 2);
                    m_pos += int(hex.size());
                    bool ok = false;
                    const int b = hex.toInt(&ok, 16);
                    if (ok)
                        AddChar(AnsiByteToChar(static_cast<unsigned char>(b)));
                    break;
                }
                default:
                    break;
            }
            return;
        }
        const int start = m_pos;
        while (m_pos < m_in.size() && std::isalpha(static_cast<unsigned char>(m_in[m_pos])))
            ++m_pos;
        const QByteArray word = m_in.mid(start, m_pos - start);
        bool hasParam = false;
        int param = 0;
        const int numStart = m_pos;
        // A minus is part of the number just when a digit follows: \li-720 gives -720, while in
        // \b-x the position goes back to the minus and "-x" is text.
        if (m_pos < m_in.size() && m_in[m_pos] == '-')
            ++m_pos;
        while (m_pos < m_in.size() && std::isdigit(static_cast<unsigned char>(m_in[m_pos])))
            ++m_pos;
        if (m_pos > numStart && !(m_pos == numStart + 1 && m_in[numStart] == '-')) {
            hasParam = true;
            param = m_in.mid(numStart, m_pos - numStart).toInt();
        } else {
            m_pos = numStart;
        }
        // One space ends the word and belongs to it; a second one is text.
        if (m_pos < m_in.size() && m_in[m_pos] == ' ')
            ++m_pos;
        Word(word, hasParam, param);
    }

    // Applies one control word to m_state or to the text. The tests run in order: words that
    // choose a destination, then words meant for the colour or font table, then the skip test, so
    // that formatting words in a table or a dropped group change nothing.
    void Word(const QByteArray& w, bool hasParam, int param)
    {
        const bool destinationWord = m_afterGroupOpen;
        if (destinationWord && (w == "fonttbl")) {
            m_state.dest = State::FontTable;
            return;
        }
        if (destinationWord && w == "colortbl") {
            m_state.dest = State::ColorTable;
            m_colors.clear();
            m_red = m_green = m_blue = 0;
            m_colorSet = false;
            return;
        }
        if (IsSkippedDestination(w)) {
            m_state.skip = true;
            return;
        }
        if (m_state.dest == State::ColorTable) {
            // The components are kept until AddChar meets the semicolon. m_colorSet records that
            // at least one was given, which separates black (\red0\green0\blue0;) from an empty
            // entry.
            if (w == "red")
                m_red = param, m_colorSet = true;
            else if (w == "green")
                m_green = param, m_colorSet = true;
            else if (w == "blue")
                m_blue = param, m_colorSet = true;
            return;
        }
        if (m_state.dest == State::FontTable) {
            if (w == "f" && hasParam) {
                m_fontIndex = param;
                m_fontName.clear();
            }
            return;
        }
        if (m_state.skip)
            return;
        const bool on = !hasParam || param != 0;
        if (w == "par") {
            Paragraph();
        } else if (w == "line") {
            AddChar(kLineBreak);
        } else if (w == "tab") {
            AddChar(QLatin1Char('\t'));
        } else if (w == "b") {
            m_state.bold = on;
        } else if (w == "i") {
            m_state.italic = on;
        } else if (w == "ul") {
            m_state.underline = on;
        } else if (w == "ulnone") {
            m_state.underline = false;
        } else if (w == "fs" && hasParam) {
            m_state.halfPoints = param > 0 ? param : 24;
        } else if (w == "f" && hasParam) {
            m_state.font = param;
        } else if (w == "deff" && hasParam) {
            m_defaultFont = param;
        } else if (w == "cf" && hasParam) {
            m_state.color = param;
        } else if (w == "pard") {
            m_state.align = Qt::AlignLeft;
            m_state.leftIndent = m_state.rightIndent = m_state.firstIndent = 0;
            m_state.spaceBefore = m_state.spaceAfter = 0;
        } else if (w == "ql") {
            m_state.align = Qt::AlignLeft;
        } else if (w == "qc") {
            m_state.align = Qt::AlignHCenter;
        } else if (w == "qr") {
            m_state.align = Qt::AlignRight;
        } else if (w == "qj") {
            m_state.align = Qt::AlignJustify;
        } else if (w == "li" && hasParam) {
            m_state.leftIndent = param;
        } else if (w == "ri" && hasParam) {
            m_state.rightIndent = param;
        } else if (w == "fi" && hasParam) {
            m_state.firstIndent = param;
        } else if (w == "sb" && hasParam) {
            m_state.spaceBefore = param;
        } else if (w == "sa" && hasParam) {
            m_state.spaceAfter = param;
        } else if (w == "plain") {
            const int uc = m_state.ucSkip;
            const bool skip = m_state.skip;
            const auto dest = m_state.dest;
            m_state = State();
            m_state.ucSkip = uc;
            m_state.skip = skip;
            m_state.dest = dest;
        } else if (w == "uc" && hasParam) {
            m_state.ucSkip = qMax(0, param);
        } else if (w == "u" && hasParam) {
            AddChar(QChar(char16_t(param < 0 ? param + 65536 : param)));
            SkipFallback(m_state.ucSkip);
        } else if (w == "emdash") {
            AddChar(QChar(0x2014));
        } else if (w == "endash") {
            AddChar(QChar(0x2013));
        } else if (w == "bullet") {
            AddChar(QChar(0x2022));
        } else if (w == "lquote") {
            AddChar(QChar(0x2018));
        } else if (w == "rquote") {
            AddChar(QChar(0x2019));
        } else if (w == "ldblquote") {
            AddChar(QChar(0x201C));
        } else if (w == "rdblquote") {
            AddChar(QChar(0x201D));
        }
    }

    // Skips the fallback of a \u: count characters, a \'hh counting as one;
    // a group or a brace ends it early.
    void SkipFallback(int count)
    {
        while (count > 0 && m_pos < m_in.size()) {
            const char c = m_in[m_pos];
            if (c == '{' || c == '}')
                return;
            if (c == '\\') {
                if (m_pos + 1 < m_in.size() && m_in[m_pos + 1] == '\'') {
                    m_pos += 4;
                } else if (m_pos + 1 < m_in.size() &&
                           std::isalpha(static_cast<unsigned char>(m_in[m_pos + 1]))) {
                    // a control word counts as one character
                    ++m_pos;
                    while (m_pos < m_in.size() &&
                           (std::isalnum(static_cast<unsigned char>(m_in[m_pos])) || m_in[m_pos] == '-'))
                        ++m_pos;
                    if (m_pos < m_in.size() && m_in[m_pos] == ' ')
                        ++m_pos;
                } else {
                    m_pos += 2;
                }
            } else if (c == '\r' || c == '\n') {
                ++m_pos;
                continue;
            } else {
                ++m_pos;
            }
            --count;
        }
    }

    // Sends one character to the current destination. In a table it builds an entry; in the text
    // it joins the pending run as long as its format equals the run's, so a stretch of equal
    // formatting is inserted in one call instead of one per character.
    void AddChar(QChar c)
    {
        if (m_state.dest == State::FontTable) {
            if (c == QLatin1Char(';')) {
                if (m_fontIndex >= 0)
                    m_fonts.insert(m_fontIndex, m_fontName.trimmed());
                m_fontName.clear();
            } else {
                m_fontName.append(c);
            }
            return;
        }
        if (m_state.dest == State::ColorTable) {
            if (c == QLatin1Char(';')) {
                // For \colortbl ;\red255\green0\blue0; the first semicolon appends an invalid
                // colour as entry 0, and the second appends red, so \cf1 is red.
                m_colors.append(m_colorSet ? QColor(m_red, m_green, m_blue) : QColor());
                m_red = m_green = m_blue = 0;
                m_colorSet = false;
            }
            return;
        }
        if (m_state.skip)
            return;
        const QTextCharFormat f = Format();
        if (!m_pending.isEmpty() && !(f == m_pendingFormat))
            Flush();
        m_pendingFormat = f;
        m_pending.append(c);
    }

    // Files a font name whose entry ended at the brace without a semicolon. The empty-name test
    // matters for an entry such as "Arial;}", where AddChar has stored and cleared the name
    // already: storing again would overwrite it with nothing.
    void EndDestination()
    {
        if (m_state.dest == State::FontTable && m_fontIndex >= 0 && !m_fontName.trimmed().isEmpty())
            m_fonts.insert(m_fontIndex, m_fontName.trimmed());
        if (m_state.dest == State::FontTable)
            m_fontName.clear();
    }

    QTextCharFormat Format() const
    {
        QTextCharFormat f;
        f.setFontWeight(m_state.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(m_state.italic);
        f.setFontUnderline(m_state.underline);
        // Dividing by 2.0 keeps half sizes: 21 half points are 10.5.
        f.setFontPointSize(m_state.halfPoints / 2.0);
        const int font = m_state.font >= 0 ? m_state.font : m_defaultFont;
        if (m_fonts.contains(font))
            f.setFontFamilies({m_fonts.value(font)});
        // Colour 0, a number outside the table and an empty entry all leave the foreground unset,
        // so the text keeps the default colour.
        if (m_state.color > 0 && m_state.color < m_colors.size() && m_colors[m_state.color].isValid())
            f.setForeground(m_colors[m_state.color]);
        return f;
    }

    // The paragraph properties in force, in the document's points.
    QTextBlockFormat BlockFormat() const
    {
        // 20 twips make a point, so \li720 is a left margin of 36.
        QTextBlockFormat f;
        f.setAlignment(m_state.align);
        f.setLeftMargin(m_state.leftIndent / 20.0);
        f.setRightMargin(m_state.rightIndent / 20.0);
        f.setTextIndent(m_state.firstIndent / 20.0);
        f.setTopMargin(m_state.spaceBefore / 20.0);
        f.setBottomMargin(m_state.spaceAfter / 20.0);
        return f;
    }

    // A paragraph takes the properties in force when its text is read, and
    // finally those in force at its \par.
    void Flush()
    {
        if (m_pending.isEmpty())
            return;
        m_cursor.setBlockFormat(BlockFormat());
        m_cursor.insertText(m_pending, m_pendingFormat);
        m_pending.clear();
    }

    // Ends the paragraph and opens the next one with the properties and character format now in
    // force. Inside a table or a dropped group it does nothing.
    void Paragraph()
    {
        if (m_state.skip || m_state.dest != State::Text)
            return;
        Flush();
        // Needed besides the one in Flush, which returns early with nothing pending: an empty
        // paragraph, or one whose alignment changed after its last run was inserted, gets its
        // properties here.
        m_cursor.setBlockFormat(BlockFormat());
        m_cursor.insertBlock(BlockFormat(), Format());
    }

    const QByteArray& m_in;
    QTextDocument* m_doc;
    QTextCursor m_cursor;
    int m_pos = 0;
    State m_state;
    QList<State> m_stack;
    bool m_afterGroupOpen = false;
    QHash<int, QString> m_fonts;
    int m_fontIndex = -1;
    QString m_fontName;
    int m_defaultFont = 0;
    QList<QColor> m_colors;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorSet = false;
    QString m_pending;
    QTextCharFormat m_pendingFormat;
};

// Writes text so that none of it reads as RTF syntax. Characters below 0x20 other than the tab are
// dropped.
QByteArray EscapeText(const QString& text)
{
    QByteArray out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\t') {
            // The trailing space ends the control word, and ReadControl consumes it; without it, a
            // following "b" would make the word tabb.
            out += "\\tab ";
        } else if (c == kLineBreak) {
            out += "\\line ";
        } else if (u == 0x00A0) {
            out += "\\~";
        } else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else if (u < 0x20) {
            continue;
        } else {
            const int b = CharToAnsiByte(c);
            if (b >= 0x80) {
                out += "\\'" + QByteArray::number(b, 16).rightJustified(2, '0');
            } else {
                out += "\\u" + QByteArray::number(qint16(u)) + '?';
            }
        }
    }
    return out;
}

// \pard and the paragraph's own properties: alignment, indents and spacing
// in twips (the document keeps them in points).
QByteArray ParagraphProperties(const QTextBlockFormat& f)
{
    // \pard clears what the paragraph before it set, which is why zero values and left alignment
    // need not be written.
    QByteArray out = "\\pard";
    const Qt::Alignment h = f.alignment() & Qt::AlignHorizontal_Mask;
    if (h & Qt::AlignHCenter)
        out += "\\qc";
    else if (h & Qt::AlignJustify)
        out += "\\qj";
    else if (h & Qt::AlignRight)
        out += "\\qr";
    auto twips = [&](const char* word, double points) {
        const int v = qRound(points * 20);
        if (v != 0)
            out += "\\" + QByteArray(word) + QByteArray::number(v);
    };
    twips("li", f.leftMargin());
    twips("ri", f.rightMargin());
    twips("fi", f.textIndent());
    twips("sb", f.topMargin());
    twips("sa", f.bottomMargin());
    return out + ' ';
}

QString FamilyOf(const QTextCharFormat& f)
{
    const QStringList families = f.fontFamilies().toStringList();
    return families.isEmpty() ? QString() : families.first();
}

}  // namespace

bool IsRtf(const QByteArray& bytes)
{
    int i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    return bytes.mid(i, 5) == "{\\rtf";
}

void ReadRtf(const QByteArray& rtf, QTextDocument* document)
{
    if (!IsRtf(rtf))
        throw ERtfError(QStringLiteral("The text is not RTF: it does not open with \"{\\rtf\""));
    Reader(rtf, document).Run();
}

QByteArray WriteRtf(const QTextDocument* document)
{
    // Font 0 is the document's default family, matching \deff0, and runs without a family of their
    // own refer to it.
    const QString defaultFamily = document->defaultFont().family();
    // The tables by hash, so that the write stays linear however many fonts
    // and colours the document uses.
    QStringList fonts{defaultFamily};
    QHash<QString, int> fontIndex{{defaultFamily, 0}};
    QList<QColor> colors;
    QHash<QRgb, int> colorIndex;
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            const QString family = FamilyOf(f);
            if (!family.isEmpty() && !fontIndex.contains(family)) {
                fontIndex.insert(family, int(fonts.size()));
                fonts.append(family);
            }
            if (f.hasProperty(QTextFormat::ForegroundBrush)) {
                const QColor c = f.foreground().color();
                if (!colorIndex.contains(c.rgba())) {
                    colorIndex.insert(c.rgba(), int(colors.size()));
                    colors.append(c);
                }
            }
        }
    }
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (int i = 0; i < fonts.size(); ++i)
        out += "{\\f" + QByteArray::number(i) + "\\fnil " + EscapeText(fonts[i]) + ";}";
    // The lone semicolon is entry 0, the default colour, so colors[0] has number 1 in the text,
    // hence the + 1 at \cf.
    out += "}\n{\\colortbl ;";
    for (const QColor& c : colors)
        out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
               QByteArray::number(c.blue()) + ";";
    out += "}\n";
    const int defaultHalfPoints =
        document->defaultFont().pointSizeF() > 0 ? qRound(document->defaultFont().pointSizeF() * 2) : 24;
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
        out += ParagraphProperties(b.blockFormat());
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            const QTextCharFormat f = frag.charFormat();
            const QString family = FamilyOf(f);
            const int font = family.isEmpty() ? 0 : fontIndex.value(family);
            const int halfPoints = f.fontPointSize() > 0 ? qRound(f.fontPointSize() * 2) : defaultHalfPoints;
            // The braces confine the run's words, so \b or \cf cannot leak into the next run and
            // no \b0 is needed.
            out += "{\\f" + QByteArray::number(font) + "\\fs" + QByteArray::number(halfPoints);
            if (f.fontWeight() >= QFont::DemiBold)
                out += "\\b";
            if (f.fontItalic())
                out += "\\i";
            if (f.fontUnderline())
                out += "\\ul";
            if (f.hasProperty(QTextFormat::ForegroundBrush))
                out += "\\cf" + QByteArray::number(colorIndex.value(f.foreground().color().rgba()) + 1);
            out += ' ' + EscapeText(frag.text()) + '}';
        }
        // \par separates paragraphs instead of closing them: one after the last would be read back
        // as an extra empty paragraph.
        if (b.next().isValid())
            out += "\\par\n";
    }
    out += "}\n";
    return out;
}
