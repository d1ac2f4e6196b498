/*
 * Collects paragraphs and tables in memory and writes them as a WordprocessingML package, a zip of
 * XML parts. Each add call appends one block to m_blocks, and the order of the blocks is the order
 * in the document. Nothing touches the disk until SaveToFile, which has DocumentXml turn the
 * blocks into the main part, zips it with the parts that describe the package, and commits the
 * result last. Callers give lengths in millimetres and font sizes in points; they become twips and
 * half-points only while the XML is written. Paragraph text and font names pass through
 * XmlSafeText on the way.
 */
#include "platform/office/DocxDocument.h"

#include "platform/core/Exceptions.h"
#include "platform/office/SafeSave.h"

#include <QFile>
#include <QXmlStreamWriter>

#include <minizip/zip.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace {

const char* const kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char* const kRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";

// Each part needs a content type: the Default entries go by file extension, the Override entries
// by part name. withStyles must agree with what SaveToFile puts in the zip, so that the styles
// part is declared exactly when it is written.
QByteArray ContentTypes(bool withStyles)
{
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>";
    if (withStyles)
        xml +=
            "<Override PartName=\"/word/styles.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>";
    xml += "</Types>";
    return xml;
}

// The relationship from the package root, by which a reader finds the main document; its Target is
// relative to the root of the zip.
QByteArray PackageRels()
{
    return QByteArray(
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships xmlns=\"") +
           kRelNs +
           "\"><Relationship Id=\"rId1\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
           "Target=\"word/document.xml\"/></Relationships>";
}

// Links the document to its styles. The Target is relative to the folder of word/document.xml, so
// "styles.xml" means word/styles.xml.
QByteArray DocumentRels()
{
    return QByteArray(
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships xmlns=\"") +
           kRelNs +
           "\"><Relationship Id=\"rId1\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
           "Target=\"styles.xml\"/></Relationships>";
}

// w:sz counts half-points, so 10.5 pt becomes 21; a size such as 10.3 is rounded to the nearest
// half-point, also 21.
int HalfPoints(double pt)
{
    return int(std::lround(pt * 2));
}

// An empty name or a size of 0 leaves that property out, so the text inherits it. WriteParagraph
// relies on this to call the function twice, once for the face and once for the size. The name is
// expected to have passed XmlSafeText already.
void WriteFont(QXmlStreamWriter& w, const QString& name, double size)
{
    if (!name.isEmpty()) {
        w.writeEmptyElement(QStringLiteral("w:rFonts"));
        w.writeAttribute(QStringLiteral("w:ascii"), name);
        w.writeAttribute(QStringLiteral("w:hAnsi"), name);
        w.writeAttribute(QStringLiteral("w:cs"), name);
    }
    if (size > 0) {
        w.writeEmptyElement(QStringLiteral("w:sz"));
        w.writeAttribute(QStringLiteral("w:val"), QString::number(HalfPoints(size)));
    }
}

// Writes a styles part that holds nothing but the document defaults, which apply to runs that set
// no font or size of their own.
QByteArray StylesXml(const QString& fontName, double fontSize)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    // Declared before the root element is started, so the prefix is bound on the root; the
    // elements below spell the "w:" prefix out as plain text and depend on that binding.
    w.writeNamespace(QString::fromLatin1(kWordNs), QStringLiteral("w"));
    w.writeStartElement(QString::fromLatin1(kWordNs), QStringLiteral("styles"));
    w.writeStartElement(QStringLiteral("w:docDefaults"));
    w.writeStartElement(QStringLiteral("w:rPrDefault"));
    w.writeStartElement(QStringLiteral("w:rPr"));
    WriteFont(w, XmlSafeText(fontName), fontSize);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Adds one complete part, deflated and stamped with the local time. It throws on failure but
// leaves zf open, so closing the archive stays with the caller.
void AddEntry(zipFile zf, const char* name, const QByteArray& data, const QString& fileName)
{
    zip_fileinfo info{};
    const std::time_t now = std::time(nullptr);
    std::tm tmNow{};
    localtime_r(&now, &tmNow);
    info.tmz_date.tm_sec = uInt(tmNow.tm_sec);
    info.tmz_date.tm_min = uInt(tmNow.tm_min);
    info.tmz_date.tm_hour = uInt(tmNow.tm_hour);
    info.tmz_date.tm_mday = uInt(tmNow.tm_mday);
    info.tmz_date.tm_mon = uInt(tmNow.tm_mon);
    // struct tm counts years from 1900, while the zip field is given the full year: 125 becomes
    // 2025. The month stays 0 to 11 in both.
    info.tmz_date.tm_year = uInt(tmNow.tm_year + 1900);
    int rc = zipOpenNewFileInZip(zf, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                 Z_DEFAULT_COMPRESSION);
    if (rc == ZIP_OK)
        rc = zipWriteInFileInZip(zf, data.constData(), unsigned(data.size()));
    // The entry is closed even after a failed write, but the first error is the one reported; the
    // result of the close counts only when everything before it succeeded.
    const int closeRc = zipCloseFileInZip(zf);
    if (rc == ZIP_OK)
        rc = closeRc;
    if (rc != ZIP_OK)
        throw EInOutError(QStringLiteral("Cannot write the part %1 of \"%2\" (zip error %3)")
                              .arg(QString::fromLatin1(name), fileName)
                              .arg(rc),
                          rc);
}

// Writes one w:p. Empty text still gives a paragraph, without a run, which is what makes blank
// lines and empty table cells work.
void WriteParagraph(QXmlStreamWriter& w, const TDocxParagraph& p)
{
    w.writeStartElement(QStringLiteral("w:p"));
    if (p.PageBreakBefore || p.Alignment != TDocxAlignment::Left) {
        w.writeStartElement(QStringLiteral("w:pPr"));
        if (p.PageBreakBefore)
            w.writeEmptyElement(QStringLiteral("w:pageBreakBefore"));
        if (p.Alignment != TDocxAlignment::Left) {
            // Indexed by the enum value, so the order here must match that of TDocxAlignment;
            // "both" is the WordprocessingML word for justified text.
            static const char* const kJc[] = {"left", "center", "right", "both"};
            w.writeEmptyElement(QStringLiteral("w:jc"));
            w.writeAttribute(QStringLiteral("w:val"), QString::fromLatin1(kJc[int(p.Alignment)]));
        }
        w.writeEndElement();
    }
    const QString text = XmlSafeText(p.Text);
    if (!text.isEmpty()) {
        w.writeStartElement(QStringLiteral("w:r"));
        if (p.Bold || p.Italic || p.Underline || p.FontSize > 0 || !p.FontName.isEmpty()) {
            w.writeStartElement(QStringLiteral("w:rPr"));
            WriteFont(w, XmlSafeText(p.FontName), 0);
            if (p.Bold)
                w.writeEmptyElement(QStringLiteral("w:b"));
            if (p.Italic)
                w.writeEmptyElement(QStringLiteral("w:i"));
            if (p.Underline) {
                w.writeEmptyElement(QStringLiteral("w:u"));
                w.writeAttribute(QStringLiteral("w:val"), QStringLiteral("single"));
            }
            WriteFont(w, QString(), p.FontSize);
            w.writeEndElement();
        }
        QString run;
        // Writes the characters gathered so far as one w:t and empties the buffer; with nothing
        // gathered it writes no element. Without xml:space="preserve", blanks at the start or end
        // of the piece could be lost.
        auto flush = [&] {
            if (run.isEmpty())
                return;
            w.writeStartElement(QStringLiteral("w:t"));
            w.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
            w.writeCharacters(run);
            w.writeEndElement();
            run.clear();
        };
        // Tabs and line breaks are elements of their own in a run, so the text is cut at them.
        // "a", tab, "b", CR LF, "c" gives w:t a, w:tab, w:t b, w:br, w:t c.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar ch = text[i];
            if (ch == QLatin1Char('\t')) {
                flush();
                w.writeEmptyElement(QStringLiteral("w:tab"));
            } else if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r')) {
                // Skips the LF of a CR LF pair so that it gives one break; a lone CR or a lone LF
                // gives one as well.
                if (ch == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                    ++i;
                flush();
                w.writeEmptyElement(QStringLiteral("w:br"));
            } else {
                run += ch;
            }
        }
        flush();
        w.writeEndElement();  // w:r
    }
    w.writeEndElement();  // w:p
}

// Writes a width element in twips ("dxa"). withType is false for w:gridCol, which takes a bare
// width.
void WriteTwips(QXmlStreamWriter& w, const QString& element, double mm, bool withType = true)
{
    w.writeEmptyElement(element);
    w.writeAttribute(QStringLiteral("w:w"), QString::number(MmToTwips(mm)));
    if (withType)
        w.writeAttribute(QStringLiteral("w:type"), QStringLiteral("dxa"));
}

// Relies on the checks of AddTable: at least one column, positive widths and no row longer than
// the column list.
void WriteTable(QXmlStreamWriter& w, const TDocxTable& t)
{
    w.writeStartElement(QStringLiteral("w:tbl"));
    w.writeStartElement(QStringLiteral("w:tblPr"));
    // The total is rounded once and each column separately, so they can differ by a few twips:
    // three columns of 5 mm are 283 each, 849 together, while the table width of 15 mm becomes
    // 850.
    double total = 0;
    for (double c : t.ColumnWidths)
        total += c;
    WriteTwips(w, QStringLiteral("w:tblW"), total);
    if (t.Indent > 0)
        WriteTwips(w, QStringLiteral("w:tblInd"), t.Indent);
    // Fixed layout keeps the given column widths instead of letting the cell contents resize them.
    w.writeEmptyElement(QStringLiteral("w:tblLayout"));
    w.writeAttribute(QStringLiteral("w:type"), QStringLiteral("fixed"));
    w.writeStartElement(QStringLiteral("w:tblCellMar"));
    WriteTwips(w, QStringLiteral("w:left"), t.CellGap);
    WriteTwips(w, QStringLiteral("w:right"), t.CellGap);
    w.writeEndElement();  // w:tblCellMar
    w.writeEndElement();  // w:tblPr
    w.writeStartElement(QStringLiteral("w:tblGrid"));
    for (double c : t.ColumnWidths)
        WriteTwips(w, QStringLiteral("w:gridCol"), c, false);
    w.writeEndElement();
    for (const auto& row : t.Rows) {
        w.writeStartElement(QStringLiteral("w:tr"));
        for (int i = 0; i < t.ColumnWidths.size(); ++i) {
            w.writeStartElement(QStringLiteral("w:tc"));
            w.writeStartElement(QStringLiteral("w:tcPr"));
            WriteTwips(w, QStringLiteral("w:tcW"), t.ColumnWidths[i]);
            w.writeEndElement();
            // A short row is filled up with empty cells. Each cell gets a paragraph, because a
            // w:tc without one is not valid.
            WriteParagraph(w, i < row.size() ? row[i] : TDocxParagraph());
            w.writeEndElement();  // w:tc
        }
        w.writeEndElement();  // w:tr
    }
    w.writeEndElement();  // w:tbl
}

}  // namespace

// A twip is 1/1440 inch, so 25.4 mm gives 1440 and 210 mm gives 11906, rounded to the nearest.
int MmToTwips(double mm)
{
    return int(std::lround(mm * 1440.0 / 25.4));
}

// Drops what XML 1.0 does not allow in a document and keeps the rest in order, so the result may
// be shorter, or empty, but never longer than the input.
QString XmlSafeText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        const char16_t u = ch.unicode();
        // A surrogate pair is copied whole and the index moves past its second half; a high half
        // without its partner is dropped. A low half that reaches the next test is therefore
        // unpaired too.
        if (ch.isHighSurrogate()) {
            if (i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                out += ch;
                out += text[++i];
            }
            continue;
        }
        if (ch.isLowSurrogate())
            continue;
        // Of the control characters below 0x20, tab, LF and CR stay; WriteParagraph turns them
        // into elements.
        if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D)
            continue;
        if (u == 0xFFFE || u == 0xFFFF)
            continue;
        out += ch;
    }
    return out;
}

// The default page is 8.5 by 11 inches with margins of one inch, given in millimetres.
TDocxDocument::TDocxDocument()
    : m_pageWidth(215.9), m_pageHeight(279.4), m_left(25.4), m_top(25.4), m_right(25.4), m_bottom(25.4)
{
}

void TDocxDocument::SetPageSize(double widthMm, double heightMm)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!(widthMm > 0) || !(heightMm > 0))
        throw EInOutError(QStringLiteral("Invalid page size %1 x %2 mm").arg(widthMm).arg(heightMm));
    m_pageWidth = widthMm;
    m_pageHeight = heightMm;
}

// The margins are checked against the page size in force at the time of the call, so set the page
// size first. Some room must be left between them: on the default width of 215.9 mm, 110 left and
// 110 right are refused. A refused call changes nothing.
void TDocxDocument::SetMargins(double leftMm, double topMm, double rightMm, double bottomMm)
{
    if (leftMm < 0 || topMm < 0 || rightMm < 0 || bottomMm < 0 || leftMm + rightMm >= m_pageWidth ||
        topMm + bottomMm >= m_pageHeight)
        throw EInOutError(QStringLiteral("Invalid margins %1, %2, %3, %4 mm")
                              .arg(leftMm)
                              .arg(topMm)
                              .arg(rightMm)
                              .arg(bottomMm));
    m_left = leftMm;
    m_top = topMm;
    m_right = rightMm;
    m_bottom = bottomMm;
}

// Takes effect at SaveToFile; an empty name together with a size of 0 means that no styles part is
// written.
void TDocxDocument::SetDefaultFont(const QString& name, double sizePt)
{
    m_fontName = name;
    m_fontSize = sizePt;
}

void TDocxDocument::AddParagraph(const TDocxParagraph& paragraph)
{
    Block b;
    b.Paragraph = paragraph;
    m_blocks.append(b);
}

void TDocxDocument::AddParagraph(const QString& text, bool bold, double fontSize)
{
    TDocxParagraph p;
    p.Text = text;
    p.Bold = bold;
    p.FontSize = fontSize;
    AddParagraph(p);
}

int TDocxDocument::ParagraphCount() const
{
    return int(std::count_if(m_blocks.begin(), m_blocks.end(), [](const Block& b) { return !b.IsTable; }));
}

// Checks everything before appending, so a refused table leaves the document as it was. With three
// columns, a row of four cells is refused, while a row of two is accepted and filled up when
// written.
void TDocxDocument::AddTable(const TDocxTable& table)
{
    if (table.ColumnWidths.isEmpty())
        throw EInOutError(QStringLiteral("A table needs at least one column"));
    for (double w : table.ColumnWidths)
        if (!(w > 0))
            throw EInOutError(QStringLiteral("Invalid column width %1 mm").arg(w));
    for (const auto& row : table.Rows)
        if (row.size() > table.ColumnWidths.size())
            throw EInOutError(QStringLiteral("A row of %1 cells in a table of %2 columns")
                                  .arg(row.size())
                                  .arg(table.ColumnWidths.size()));
    Block b;
    b.IsTable = true;
    b.Table = table;
    m_blocks.append(b);
}

int TDocxDocument::TableCount() const
{
    return int(std::count_if(m_blocks.begin(), m_blocks.end(), [](const Block& b) { return b.IsTable; }));
}

// Builds the main part from the blocks without changing them, so it can be called repeatedly and
// between additions.
QByteArray TDocxDocument::DocumentXml() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeNamespace(QString::fromLatin1(kWordNs), QStringLiteral("w"));
    w.writeStartElement(QString::fromLatin1(kWordNs), QStringLiteral("document"));
    w.writeStartElement(QStringLiteral("w:body"));
    for (const Block& b : m_blocks) {
        if (b.IsTable)
            WriteTable(w, b.Table);
        else
            WriteParagraph(w, b.Paragraph);
    }
    // A table at the very end is followed by an empty paragraph, as Word expects one there. It
    // exists only in the XML and does not show in ParagraphCount.
    if (!m_blocks.isEmpty() && m_blocks.last().IsTable)
        WriteParagraph(w, TDocxParagraph());
    // The section properties must be the last child of w:body, hence after all blocks.
    w.writeStartElement(QStringLiteral("w:sectPr"));
    w.writeEmptyElement(QStringLiteral("w:pgSz"));
    w.writeAttribute(QStringLiteral("w:w"), QString::number(MmToTwips(m_pageWidth)));
    w.writeAttribute(QStringLiteral("w:h"), QString::number(MmToTwips(m_pageHeight)));
    // The flag only records the orientation; width and height are written as they were set, not
    // swapped. A page of 297 x 210 mm gives 16838 x 11906 and landscape.
    if (m_pageWidth > m_pageHeight)
        w.writeAttribute(QStringLiteral("w:orient"), QStringLiteral("landscape"));
    w.writeEmptyElement(QStringLiteral("w:pgMar"));
    w.writeAttribute(QStringLiteral("w:top"), QString::number(MmToTwips(m_top)));
    w.writeAttribute(QStringLiteral("w:right"), QString::number(MmToTwips(m_right)));
    w.writeAttribute(QStringLiteral("w:bottom"), QString::number(MmToTwips(m_bottom)));
    w.writeAttribute(QStringLiteral("w:left"), QString::number(MmToTwips(m_left)));
    w.writeAttribute(QStringLiteral("w:header"), QStringLiteral("708"));
    w.writeAttribute(QStringLiteral("w:footer"), QStringLiteral("708"));
    w.writeAttribute(QStringLiteral("w:gutter"), QStringLiteral("0"));
    w.writeEndElement();  // w:sectPr
    w.writeEndElement();  // w:body
    w.writeEndElement();  // w:document
    w.writeEndDocument();
    return out;
}

// The archive is built under the temporary path of the TSafeSave and Commit is the last step, so
// any exception on the way skips it. Error messages name the file the caller asked for, not the
// temporary one.
void TDocxDocument::SaveToFile(const QString& fileName) const
{
    TSafeSave target(fileName);
    // One flag decides the content type, the relationship and the styles part together; if they
    // disagreed, the package would point to a missing part or hold an undeclared one.
    const bool withStyles = !m_fontName.isEmpty() || m_fontSize > 0;
    const QByteArray document = DocumentXml();
    zipFile zf = zipOpen64(QFile::encodeName(target.TempPath()).constData(), APPEND_STATUS_CREATE);
    if (!zf)
        throw EInOutError(QStringLiteral("Cannot create the file \"%1\"").arg(fileName));
    try {
        AddEntry(zf, "[Content_Types].xml", ContentTypes(withStyles), fileName);
        AddEntry(zf, "_rels/.rels", PackageRels(), fileName);
        AddEntry(zf, "word/document.xml", document, fileName);
        if (withStyles) {
            AddEntry(zf, "word/_rels/document.xml.rels", DocumentRels(), fileName);
            AddEntry(zf, "word/styles.xml", StylesXml(m_fontName, m_fontSize), fileName);
        }
    } catch (...) {
        // Releases the archive handle before the error travels on; the result is ignored because
        // the first error matters more.
        zipClose(zf, nullptr);
        throw;
    }
    // Closing writes the zip's central directory, without which the archive cannot be read, so a
    // failure here must stop the commit.
    if (zipClose(zf, nullptr) != ZIP_OK)
        throw EInOutError(QStringLiteral("Cannot finish the file \"%1\"").arg(fileName));
    target.Commit();
}
