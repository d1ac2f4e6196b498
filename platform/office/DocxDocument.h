#pragma once
// TDocxDocument: a word-processor document (.docx, Office Open XML) written
// with minizip. It is what the Word template and the report engine's DOCX
// export produce: one section with a page size and margins, and paragraphs of
// text and tables, in the order added.
//
// The package holds "[Content_Types].xml", "_rels/.rels", "word/document.xml"
// and, when a default font is set, "word/styles.xml" with its relationship.
// Sizes are given in millimetres and written in twips (1/1440 inch, rounded);
// a page wider than high is marked landscape. A paragraph's text is
// XML-escaped; a tab becomes a tab, a line feed a line break, and characters
// XML cannot carry (other control characters, lone surrogates, U+FFFE and
// U+FFFF) are dropped. A document without paragraphs is valid (Word shows one
// empty page).
//
// A table has fixed column widths (millimetres), an indent from the left
// margin, and rows of cells, each cell one paragraph (its line feeds are line
// breaks); a row with fewer cells than columns gets empty ones. Cells keep a
// small inner gap left and right and have no borders, so a table lays text
// out in columns as a report page shows it. A body that would end with a
// table gets an empty paragraph after it, as the word processor expects.
//
// SaveToFile writes a temporary file in the target folder and renames it
// over the target on success (see SafeSave.h for the name rules); a failure
// raises EInOutError and leaves the target as it was.

#include <QList>
#include <QString>

enum class TDocxAlignment { Left, Center, Right, Justify };

struct TDocxParagraph {
    QString Text;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    double FontSize = 0;  // points; 0 = the document's default
    QString FontName;     // empty = the document's default
    TDocxAlignment Alignment = TDocxAlignment::Left;
    bool PageBreakBefore = false;
};

struct TDocxTable {
    QList<double> ColumnWidths;  // millimetres, one per column
    double Indent = 0;           // from the left margin, millimetres
    double CellGap = 0.5;        // left and right inside every cell, millimetres
    QList<QList<TDocxParagraph>> Rows;
};

class TDocxDocument {
public:
    // Letter paper with 25.4 mm margins until told otherwise.
    TDocxDocument();

    void SetPageSize(double widthMm, double heightMm);
    void SetMargins(double leftMm, double topMm, double rightMm, double bottomMm);
    // The default font of every paragraph (written as the document's style).
    void SetDefaultFont(const QString& name, double sizePt);

    void AddParagraph(const TDocxParagraph& paragraph);
    void AddParagraph(const QString& text, bool bold = false, double fontSize = 0);
    int ParagraphCount() const;
    // Raises EInOutError for a table without columns or with a row wider
    // than its columns.
    void AddTable(const TDocxTable& table);
    int TableCount() const;

    // The XML of word/document.xml as it will be written.
    QByteArray DocumentXml() const;
    void SaveToFile(const QString& fileName) const;

private:
    double m_pageWidth, m_pageHeight;
    double m_left, m_top, m_right, m_bottom;
    QString m_fontName;
    double m_fontSize = 0;
    struct Block {
        bool IsTable = false;
        TDocxParagraph Paragraph;
        TDocxTable Table;
    };
    QList<Block> m_blocks;
};

// Millimetres to twips, rounded to the nearest twip.
int MmToTwips(double mm);
// The text without the characters XML 1.0 cannot carry.
QString XmlSafeText(const QString& text);
