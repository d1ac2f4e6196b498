// The DOCX writer, unzipped and parsed: the package parts, page size and
// margins in twips, paragraph runs (bold, size, escaping, dropped
// characters) and the temp-then-rename save.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "platform/core/Exceptions.h"
#include "platform/office/DocxDocument.h"
#include "support/QtPrinters.h"
#include "ZipRead.h"

using office_test::ReadZip;
using office_test::WellFormed;
using office_test::ZipOrder;

namespace {

struct Run {
    QString text;  // tabs as \t, breaks as \n
    bool bold = false;
    // WordprocessingML gives font sizes in half points, so 14 pt reads as 28. It stays 0 when the
    // run sets no size of its own.
    int halfPoints = 0;
};

// The three lists grow together, one entry for each paragraph element, so one index addresses the
// same paragraph in all of them.
struct ParsedDoc {
    QMap<QString, QString> pgSz, pgMar;
    QList<QList<Run>> paragraphs;
    QStringList justification;  // per paragraph, "" when none
    QList<bool> pageBreak;
};

// The keys keep their prefix, as in "w:val", because the lookups use the qualified name.
QMap<QString, QString> Attrs(const QXmlStreamReader& r)
{
    QMap<QString, QString> out;
    for (const auto& a : r.attributes())
        out.insert(a.qualifiedName().toString(), a.value().toString());
    return out;
}

// Walks the start tags in document order without tracking nesting: a property goes to the
// paragraph or run opened last. That is enough because a property element stands inside its owner
// and so comes after its start tag.
ParsedDoc Parse(const QByteArray& xml)
{
    ParsedDoc doc;
    QXmlStreamReader r(xml);
    Run* run = nullptr;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        const QString n = r.qualifiedName().toString();
        if (n == "w:pgSz")
            doc.pgSz = Attrs(r);
        else if (n == "w:pgMar")
            doc.pgMar = Attrs(r);
        else if (n == "w:p") {
            doc.paragraphs.append(QList<Run>());
            doc.justification << QString();
            doc.pageBreak << false;
        } else if (n == "w:jc")
            doc.justification.last() = Attrs(r).value("w:val");
        else if (n == "w:pageBreakBefore")
            doc.pageBreak.last() = true;
        else if (n == "w:r") {
            doc.paragraphs.last().append(Run());
            // Taken after the append, since growing the list can move the runs in memory.
            run = &doc.paragraphs.last().last();
        } else if (n == "w:b" && run)
            run->bold = true;
        else if (n == "w:sz" && run)
            run->halfPoints = Attrs(r).value("w:val").toInt();
        else if (n == "w:t" && run)
            run->text += r.readElementText();
        else if (n == "w:tab" && run)
            run->text += '\t';
        else if (n == "w:br" && run)
            run->text += '\n';
    }
    // The reader also reports its end after an error, so broken XML ends the loop and is noticed
    // only here.
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return doc;
}

class DocxTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

TEST_F(DocxTest, PageSizeAndMarginsAreWrittenInTwips)
{
    struct Case {
        double w, h, l, t, r, b;
        const char *W, *H, *L, *T, *R, *B;
        bool landscape;
    };
    // Sizes go in as millimetres and come out as twips, 1440 to the inch of 25.4 mm. 215.9 mm is
    // 8.5 inches, exactly 12240; 30 mm is 1700.8, rounded to 1701; 25 mm is 1417.3, rounded to
    // 1417.
    const QList<Case> cases = {
        // Letter with 30 mm sides and 25 mm top and bottom.
        {215.9, 279.4, 30, 25, 30, 25, "12240", "15840", "1701", "1417", "1701", "1417", false},
        {297, 210, 10, 10, 10, 10, "16838", "11906", "567", "567", "567", "567", true},
        {210, 297, 0, 0, 0, 0, "11906", "16838", "0", "0", "0", "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.W);
        TDocxDocument doc;
        doc.SetPageSize(c.w, c.h);
        doc.SetMargins(c.l, c.t, c.r, c.b);
        const QString file = Path(QStringLiteral("page.docx"));
        doc.SaveToFile(file);
        const auto parts = ReadZip(file);
        const ParsedDoc p = Parse(parts.value("word/document.xml"));
        EXPECT_EQ(p.pgSz.value("w:w"), c.W);
        EXPECT_EQ(p.pgSz.value("w:h"), c.H);
        // Compares two truth values, so a portrait page passes whether the attribute is absent or
        // says something else.
        EXPECT_EQ(p.pgSz.value("w:orient") == "landscape", c.landscape);
        EXPECT_EQ(p.pgMar.value("w:left"), c.L);
        EXPECT_EQ(p.pgMar.value("w:top"), c.T);
        EXPECT_EQ(p.pgMar.value("w:right"), c.R);
        EXPECT_EQ(p.pgMar.value("w:bottom"), c.B);
    }
}

TEST_F(DocxTest, AnEmptyDocumentIsACompletePackage)
{
    const QString file = Path(QStringLiteral("vacio.docx"));
    TDocxDocument().SaveToFile(file);
    const QStringList order = ZipOrder(file);
    ASSERT_FALSE(order.isEmpty());
    // The content types part is expected at the head of the archive, ahead of the parts it
    // describes.
    EXPECT_EQ(order.first(), "[Content_Types].xml");
    EXPECT_TRUE(order.contains("_rels/.rels"));
    EXPECT_TRUE(order.contains("word/document.xml"));
    const auto parts = ReadZip(file);
    // Every part of the package is XML, the relationship parts included, so all of them go through
    // the same check.
    for (auto it = parts.begin(); it != parts.end(); ++it) {
        QString error;
        EXPECT_TRUE(WellFormed(it.value(), &error)) << it.key().toStdString() << ": " << error.toStdString();
    }
    EXPECT_TRUE(parts.value("[Content_Types].xml").contains("/word/document.xml"));
    // A reader finds the main document through this relationship and not by a fixed path, so the
    // target must match the part's real name.
    EXPECT_TRUE(parts.value("_rels/.rels").contains("Target=\"word/document.xml\""));
    const ParsedDoc p = Parse(parts.value("word/document.xml"));
    EXPECT_TRUE(p.paragraphs.isEmpty());
    // With no size set, the page is Letter width: 8.5 inches times 1440.
    EXPECT_EQ(p.pgSz.value("w:w"), "12240");
}

TEST_F(DocxTest, ParagraphTextIsEscapedAndForbiddenCharactersDropped)
{
    struct Case {
        QString in, out;
    };
    // Markup characters must survive escaping, and a CR LF pair must give one break, not two.
    // U+0001, U+001F and U+FFFE are not allowed in XML 1.0 and vanish, as does a lone surrogate,
    // while a real pair stays. That surrogate is added as a QChar because a string literal cannot
    // spell one.
    const QList<Case> cases = {
        {QStringLiteral("a < b & \"c\" > 'd'"), QStringLiteral("a < b & \"c\" > 'd'")},
        {QStringLiteral("uno\tdos\ntres\r\ncuatro"), QStringLiteral("uno\tdos\ntres\ncuatro")},
        {QString::fromUtf16(u"x\u0001y\u001Fz\uFFFEw"), QStringLiteral("xyzw")},
        {QString::fromUtf16(u"ok \U0001F600 ") + QChar(0xD800) + QStringLiteral("fin"),
         QString::fromUtf16(u"ok \U0001F600 fin")},
        {QStringLiteral("  blancos  "), QStringLiteral("  blancos  ")},
        {QStringLiteral("]]> <![CDATA["), QStringLiteral("]]> <![CDATA[")},
    };
    TDocxDocument doc;
    for (const Case& c : cases)
        doc.AddParagraph(c.in);
    const QString file = Path(QStringLiteral("texto.docx"));
    doc.SaveToFile(file);
    const QByteArray xml = ReadZip(file).value("word/document.xml");
    ASSERT_TRUE(WellFormed(xml));
    const ParsedDoc p = Parse(xml);
    ASSERT_EQ(p.paragraphs.size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        // Tabs and breaks must stay inside a single run, so the text is not split around them. The
        // check is fatal because the next line indexes that run.
        ASSERT_EQ(p.paragraphs[i].size(), 1);
        EXPECT_EQ(p.paragraphs[i][0].text, cases[i].out);
    }
}

TEST_F(DocxTest, RunsKeepBoldSizeAlignmentAndPageBreaks)
{
    TDocxDocument doc;
    // The size of 10 points is looked for below as "20" in the styles part, again in half points.
    doc.SetDefaultFont(QStringLiteral("Arial"), 10);
    doc.AddParagraph(QStringLiteral("Título"), true, 14);
    TDocxParagraph right;
    right.Text = QStringLiteral("derecha");
    right.Alignment = TDocxAlignment::Right;
    right.PageBreakBefore = true;
    doc.AddParagraph(right);
    // An empty text must still give a paragraph, but one without a run.
    doc.AddParagraph(QString());
    const QString file = Path(QStringLiteral("runs.docx"));
    doc.SaveToFile(file);
    const auto parts = ReadZip(file);
    const ParsedDoc p = Parse(parts.value("word/document.xml"));
    ASSERT_EQ(p.paragraphs.size(), 3);
    EXPECT_TRUE(p.paragraphs[0][0].bold);
    EXPECT_EQ(p.paragraphs[0][0].halfPoints, 28);
    // Bold belongs to the paragraph that asked for it and must not carry over to the next.
    EXPECT_FALSE(p.paragraphs[1][0].bold);
    EXPECT_EQ(p.justification[1], "right");
    EXPECT_EQ(p.pageBreak, (QList<bool>{false, true, false}));
    EXPECT_TRUE(p.paragraphs[2].isEmpty());
    // The default font is a style the document points to.
    ASSERT_TRUE(parts.contains("word/styles.xml"));
    EXPECT_TRUE(WellFormed(parts.value("word/styles.xml")));
    EXPECT_TRUE(parts.value("word/styles.xml").contains("w:ascii=\"Arial\""));
    EXPECT_TRUE(parts.value("word/styles.xml").contains("w:val=\"20\""));
    // The styles part takes effect only when the document's relationships point to it and the
    // content types list it, so both are checked.
    EXPECT_TRUE(parts.value("word/_rels/document.xml.rels").contains("styles.xml"));
    EXPECT_TRUE(parts.value("[Content_Types].xml").contains("/word/styles.xml"));
}

TEST_F(DocxTest, SavingReplacesWholeFilesAndRefusesBadTargets)
{
    // The target already exists with content that is no archive, which shows that saving replaces
    // the file whole and does not try to read or extend it.
    const QString file = Path(QStringLiteral("plantilla.docx"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a zip");
    }
    TDocxDocument doc;
    doc.AddParagraph(QStringLiteral("nuevo"));
    doc.SaveToFile(file);
    EXPECT_EQ(Parse(ReadZip(file).value("word/document.xml")).paragraphs[0][0].text, "nuevo");

    // An empty name, a folder that does not exist, a path that is itself a folder, and /proc,
    // where ordinary files cannot be created.
    const QStringList bad = {QString(), Path(QStringLiteral("falta/x.docx")), m_dir.path(),
                             QStringLiteral("/proc/ostrak.docx")};
    for (const QString& name : bad) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_THROW(doc.SaveToFile(name), EInOutError);
    }
    // After four failed saves only the first file may remain, so a failed save has to remove its
    // temporary file.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"plantilla.docx"});
    // Sides of 120 mm each need 240 mm, more than the default page width of 215.9 mm, so no room
    // for text would be left.
    EXPECT_THROW(doc.SetMargins(120, 10, 120, 10), EInOutError);
    EXPECT_THROW(doc.SetPageSize(0, 100), EInOutError);
}

}  // namespace
