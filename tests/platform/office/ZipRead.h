/*
 * Unpacks a zip package into memory and turns an .xlsx workbook into cells with their text, number
 * format and boldness resolved, so tests can compare plain values. XlsxReader loads all parts once
 * through ReadZip, then reads shared strings and styles before the sheets, because cells refer to
 * both by index. Nothing here throws on a bad file: missing parts read as empty, so tests should
 * check ok() before asking for cells. ZipOrder and WellFormed work on their own, for checks on the
 * package layout and on single XML parts.
 */
#pragma once
// Reading the office files back in tests: the entries of a zip package
// (minizip) and a small reader of the cells, formats and column widths of an
// .xlsx workbook (QXmlStreamReader), independent of the writer under test.
#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <minizip/unzip.h>

#include <optional>

namespace office_test {

// Every entry of the package by name; empty when the file is not a zip.
inline QMap<QString, QByteArray> ReadZip(const QString& path)
{
    // A failure at one entry ends the loop, and the entries read so far are still returned, so a
    // missing name can mean that an earlier entry could not be read.
    QMap<QString, QByteArray> out;
    unzFile zf = unzOpen64(path.toLocal8Bit().constData());
    if (!zf)
        return out;
    for (int rc = unzGoToFirstFile(zf); rc == UNZ_OK; rc = unzGoToNextFile(zf)) {
        char name[512];
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zf, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        if (unzOpenCurrentFile(zf) != UNZ_OK)
            break;
        // The buffer is sized from the length the directory declares, so the whole entry is
        // expected from a single read.
        QByteArray data(qsizetype(info.uncompressed_size), '\0');
        const int got = unzReadCurrentFile(zf, data.data(), unsigned(data.size()));
        unzCloseCurrentFile(zf);
        // A negative result is an error and a smaller one a short read; in both cases the entry is
        // left out rather than returned in part.
        if (got != data.size())
            break;
        out.insert(QString::fromUtf8(name), data);
    }
    unzClose(zf);
    return out;
}

// Entry names in package order (the order the writer put them in).
inline QStringList ZipOrder(const QString& path)
{
    // ReadZip can't answer this, because its map sorts the entries by name.
    QStringList out;
    unzFile zf = unzOpen64(path.toLocal8Bit().constData());
    if (!zf)
        return out;
    for (int rc = unzGoToFirstFile(zf); rc == UNZ_OK; rc = unzGoToNextFile(zf)) {
        char name[512];
        // Only the name is wanted, so the entry's details are not requested and its data is never
        // opened.
        if (unzGetCurrentFileInfo64(zf, nullptr, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        out << QString::fromUtf8(name);
    }
    unzClose(zf);
    return out;
}

// True when the XML parses to the end without an error.
inline bool WellFormed(const QByteArray& xml, QString* error = nullptr)
{
    QXmlStreamReader r(xml);
    // atEnd() also becomes true after an error, so the loop ends on broken input as well.
    while (!r.atEnd())
        r.readNext();
    // The text is written only on failure; a caller's string keeps its old value when the XML is
    // fine.
    if (r.hasError() && error)
        *error = r.errorString();
    return !r.hasError();
}

struct XCell {
    QString type;    // "n", "s" (shared text), "b", "str", "inlineStr"
    QString value;   // the text for shared strings, else <v> as written
    // An unknown format number also gives an empty text, so it looks the same as General.
    QString format;  // the number format code, "" for General
    bool bold = false;
};

struct XSheet {
    QString name;
    // Holds only the cells written in the sheet; a reference that is absent was never written,
    // which differs from a cell with an empty value.
    QHash<QString, XCell> cells;  // by reference, "A1"
    QMap<int, double> widths;     // column (1-based) -> width
};

class XlsxReader {
public:
    // Strings and styles must come first: ReadSheet looks up both while it reads each cell, and
    // would find empty lists otherwise.
    explicit XlsxReader(const QString& path) : m_parts(ReadZip(path))
    {
        if (m_parts.isEmpty())
            return;
        ReadStrings();
        ReadStyles();
        ReadSheets();
    }
    // False both for a file that isn't a zip and for a package whose workbook lists no sheets.
    bool ok() const { return !m_parts.isEmpty() && !m_sheets.isEmpty(); }
    const QList<XSheet>& sheets() const { return m_sheets; }
    // The sheet index counts from 0 in workbook order and must be in range, since at() does not
    // tolerate a bad index. An empty result means that the sheet has no such cell.
    std::optional<XCell> cell(int sheet, const QString& ref) const
    {
        const auto& cells = m_sheets.at(sheet).cells;
        auto it = cells.find(ref);
        if (it == cells.end())
            return std::nullopt;
        return *it;
    }

private:
    // Joins every t element up to the end of endName, so text split into formatted runs comes back
    // whole: runs "ab" and "c" give "abc". The reader must already stand inside the endName
    // element, and is left on its end tag.
    static QString Text(QXmlStreamReader& r, const QString& endName)
    {
        QString out;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement() && r.name() == u"t")
                out += r.readElementText();
            else if (r.isEndElement() && r.name() == endName)
                break;
        }
        return out;
    }
    // Each si adds exactly one entry, even when its text is empty, because cells refer to the
    // strings by position.
    void ReadStrings()
    {
        QXmlStreamReader r(m_parts.value(QStringLiteral("xl/sharedStrings.xml")));
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement() && r.name() == u"si")
                m_strings << Text(r, QStringLiteral("si"));
        }
    }
    void ReadStyles()
    {
        // The format defines these numbers itself and a workbook uses them without declaring them
        // in styles.xml, so they have to be known here.
        static const QHash<int, QString> builtin = {{0, QString()},
                                                    {1, QStringLiteral("0")},
                                                    {2, QStringLiteral("0.00")},
                                                    {3, QStringLiteral("#,##0")},
                                                    {4, QStringLiteral("#,##0.00")},
                                                    {9, QStringLiteral("0%")},
                                                    {10, QStringLiteral("0.00%")},
                                                    {14, QStringLiteral("m/d/yy")},
                                                    {22, QStringLiteral("m/d/yy h:mm")},
                                                    {49, QStringLiteral("@")}};
        // Formats declared in the workbook are added to this copy, leaving the shared static table
        // untouched.
        QHash<int, QString> fmts = builtin;
        // One entry per font in file order; a b element marks the font opened last. This works in
        // one pass because styles.xml puts number formats and fonts before cellXfs.
        QList<bool> fontBold;
        QXmlStreamReader r(m_parts.value(QStringLiteral("xl/styles.xml")));
        // The same element names occur elsewhere in the part: xf also in cellStyleXfs, and font in
        // differential formats. Counting those would shift the indexes that cells use.
        bool inFonts = false, inCellXfs = false;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement()) {
                const auto n = r.name();
                if (n == u"numFmt")
                    fmts.insert(r.attributes().value(QLatin1String("numFmtId")).toInt(),
                                r.attributes().value(QLatin1String("formatCode")).toString());
                else if (n == u"fonts")
                    inFonts = true;
                else if (n == u"cellXfs")
                    inCellXfs = true;
                else if (inFonts && n == u"font")
                    fontBold << false;
                else if (inFonts && n == u"b")
                    fontBold.last() = true;
                else if (inCellXfs && n == u"xf")
                    m_xfs << qMakePair(fmts.value(r.attributes().value(QLatin1String("numFmtId")).toInt()),
                                       fontBold.value(r.attributes().value(QLatin1String("fontId")).toInt()));
            } else if (r.isEndElement()) {
                if (r.name() == u"fonts")
                    inFonts = false;
                else if (r.name() == u"cellXfs")
                    inCellXfs = false;
            }
        }
    }
    void ReadSheets()
    {
        // The workbook names each sheet by a relationship ID, so the path of its XML has to be
        // found here first. Targets are taken as relative to xl: worksheets/sheet1.xml becomes
        // xl/worksheets/sheet1.xml.
        QHash<QString, QString> targets;  // rId -> part
        QXmlStreamReader rr(m_parts.value(QStringLiteral("xl/_rels/workbook.xml.rels")));
        while (!rr.atEnd()) {
            rr.readNext();
            if (rr.isStartElement() && rr.name() == u"Relationship")
                targets.insert(
                    rr.attributes().value(QLatin1String("Id")).toString(),
                    QStringLiteral("xl/") + rr.attributes().value(QLatin1String("Target")).toString());
        }
        QXmlStreamReader r(m_parts.value(QStringLiteral("xl/workbook.xml")));
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement() && r.name() == u"sheet") {
                XSheet s;
                s.name = r.attributes().value(QLatin1String("name")).toString();
                QString rid;
                // Compares the local name only, so the attribute is found whatever prefix the
                // writer chose for r:id; sheetId is a different name and doesn't match.
                for (const auto& a : r.attributes())
                    if (a.name() == u"id")
                        rid = a.value().toString();
                // An ID without a matching part gives empty XML, so the sheet still appears, with
                // its name but no cells.
                ReadSheet(m_parts.value(targets.value(rid)), s);
                m_sheets << s;
            }
        }
    }
    void ReadSheet(const QByteArray& xml, XSheet& s)
    {
        QXmlStreamReader r(xml);
        while (!r.atEnd()) {
            r.readNext();
            if (!r.isStartElement())
                continue;
            if (r.name() == u"col") {
                const int min = r.attributes().value(QLatin1String("min")).toInt();
                const int max = r.attributes().value(QLatin1String("max")).toInt();
                // One col element can cover several columns: min 2 and max 4 store the same width
                // for columns 2, 3 and 4.
                for (int c = min; c <= max; ++c)
                    s.widths.insert(c, r.attributes().value(QLatin1String("width")).toDouble());
            } else if (r.name() == u"c") {
                const QString ref = r.attributes().value(QLatin1String("r")).toString();
                XCell c;
                // The format lets writers leave the type out for numbers, so a missing attribute
                // means "n".
                c.type = r.attributes().hasAttribute(QLatin1String("t"))
                             ? r.attributes().value(QLatin1String("t")).toString()
                             : QStringLiteral("n");
                // A cell without a style reads as index 0, the first entry of cellXfs. An index
                // past the end gives an empty format and no bold.
                const auto xf = m_xfs.value(r.attributes().value(QLatin1String("s")).toInt());
                c.format = xf.first;
                c.bold = xf.second;
                // Reads on to the end of this cell, so the outer loop continues with the next one.
                // Other content, such as a formula, is passed over.
                while (!r.atEnd()) {
                    r.readNext();
                    if (r.isStartElement() && r.name() == u"v")
                        c.value = r.readElementText();
                    else if (r.isStartElement() && r.name() == u"is")
                        c.value = Text(r, QStringLiteral("is"));
                    else if (r.isEndElement() && r.name() == u"c")
                        break;
                }
                // For shared text the v element holds a position, not the text: "3" stands for the
                // fourth string. The type stays "s", so tests can still see how the cell was
                // stored.
                if (c.type == u"s")
                    c.value = m_strings.value(c.value.toInt());
                s.cells.insert(ref, c);
            }
        }
    }

    QMap<QString, QByteArray> m_parts;
    QStringList m_strings;
    // Number format and boldness of each cellXfs entry, in file order; the s attribute of a cell
    // is the index.
    QList<QPair<QString, bool>> m_xfs;
    QList<XSheet> m_sheets;
};

}  // namespace office_test
