// Our RTF reader and writer on real documents: what the templates use reads
// with its text and formats, unknown and skipped parts leave nothing behind,
// and what we write reads back the same.
#include <gtest/gtest.h>

#include <QFile>
#include <QFont>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/core/AnsiText.h"
#include "platform/ui/Rtf.h"

namespace {

// Reads RTF into a QTextDocument, or writes one out and reads it back, and compares text and
// formats. The helpers turn a document into short strings, so expected values can be written by
// hand and a mismatch shows in the output; Describe builds on FormatAt and Family. A formats
// comparison goes index by index, so the tests first make sure that the texts agree. The last test
// lets LibreOffice read our output, since a mistake shared by our reader and writer would cancel
// out in a round trip.
QTextCharFormat FormatAt(QTextDocument& doc, int position)
{
    QTextCursor c(&doc);
    // charFormat() looks at the character before the cursor, hence the + 1.
    c.setPosition(position + 1);
    return c.charFormat();
}

QString Family(const QTextCharFormat& f)
{
    // The property is empty when no family was set, which gives an empty name.
    const QStringList families = f.fontFamilies().toStringList();
    return families.isEmpty() ? QString() : families.first();
}

// A compact description of one character's format.
QString Describe(QTextDocument& doc, int position)
{
    const QTextCharFormat f = FormatAt(doc, position);
    QString s;
    if (f.fontWeight() >= QFont::DemiBold)
        s += "b";
    if (f.fontItalic())
        s += "i";
    if (f.fontUnderline())
        s += "u";
    s += QString::number(f.fontPointSize());
    // The colour is named only where one was set, so default text reads "12/Times New Roman" and
    // coloured text "16/#0000ff/Arial".
    if (f.hasProperty(QTextFormat::ForegroundBrush))
        s += "/" + f.foreground().color().name();
    s += "/" + Family(f);
    return s;
}

// The text with paragraphs as "\n" and line breaks as U+2028.
QString Text(const QTextDocument& doc)
{
    QString text = doc.toRawText();
    // Only the paragraph separator is replaced. toPlainText() would turn line breaks into "\n"
    // too, and \line could no longer be told from \par.
    text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    return text;
}

// The expected text is in the form Text returns.
struct ReadCase {
    const char* name;
    QByteArray rtf;
    QString text;
};

}  // namespace

TEST(Rtf, ReadsTheTextOfWhatTemplatesUse)
{
    const QList<ReadCase> cases = {
        {"paragraphs and escapes", R"({\rtf1\ansi a\par b\{c\}\\d\par})", "a\nb{c}\\d\n"},
        {"line and tab", R"({\rtf1 one\line two\tab three})", QString("one") + QChar(0x2028) + "two\tthree"},
        {"hex in code page 1252", R"({\rtf1\ansi\ansicpg1252 Se\'f1or \'80 \'93x\'94})",
         QString::fromUtf8("Señor € “x”")},
        {"unicode with its fallback", R"({\rtf1\uc1 a\u8364?b\u-3\'3fc\uc2 \u1046xyd})",
         QString("a") + QChar(0x20AC) + "b" + QChar(0xFFFD) + "c" + QChar(0x0416) + "d"},
        {"starred destinations and info skipped",
         R"({\rtf1{\*\generator Writer;}{\info{\title T}{\author A}}{\stylesheet{\s0 Normal;}}x{\*\unknown y}z})",
         "xz"},
        {"unknown words ignored, their text kept", R"({\rtf1\pard\qj\sa200\widctlpar hello {\foo world}})",
         "hello world"},
        {"blank after a word is its delimiter", R"({\rtf1\b bold\b0  plain})", "bold plain"},
        {"raw line ends are not text", "{\\rtf1 ab\r\ncd\n}", "abcd"},
        {"backslash before a line end is a paragraph", "{\\rtf1 ab\\\ncd}", "ab\ncd"},
        {"font and colour tables leave no text",
         R"({\rtf1{\fonttbl{\f0\fswiss Arial;}{\f1 Courier New;}}{\colortbl;\red255\green0\blue0;}\f1 x})",
         "x"},
    };
    for (const ReadCase& c : cases) {
        QTextDocument doc;
        ReadRtf(c.rtf, &doc);
        EXPECT_EQ(Text(doc), c.text) << c.name;
    }
}

TEST(Rtf, ReadsFormatsFromGroupsTablesAndSwitches)
{
    QTextDocument doc;
    // Sizes are half points, so \fs20 is 10 and \fs32 is 16. The empty first entry of the colour
    // table is number 0, the automatic colour, which makes red 1 and blue 2. Closing a group
    // brings back the format from before it, and \plain returns to 12 points, the \deff0 font and
    // no colour.
    ReadRtf(R"({\rtf1\ansi\deff0{\fonttbl{\f0\froman Times New Roman;}{\f1\fswiss Arial;}})"
            R"({\colortbl ;\red255\green0\blue0;\red0\green0\blue255;})"
            R"(\fs20 A{\b B{\i C}\ul D\ulnone E}\f1\fs32\cf2 F\b G\b0\cf1 H\plain I\cf0 J})",
            &doc);
    // The formats below are looked up by index, so they mean nothing unless the text is right.
    ASSERT_EQ(doc.toPlainText(), "ABCDEFGHIJ");
    const QStringList expected = {"10/Times New Roman",   "b10/Times New Roman", "bi10/Times New Roman",
                                  "bu10/Times New Roman", "b10/Times New Roman", "16/#0000ff/Arial",
                                  "b16/#0000ff/Arial",    "16/#ff0000/Arial",    "12/Times New Roman",
                                  "12/Times New Roman"};
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Describe(doc, i), expected[i]) << "character " << i;
}

TEST(Rtf, RefusesWhatIsNotRtf)
{
    EXPECT_TRUE(IsRtf("{\\rtf1 x}"));
    EXPECT_TRUE(IsRtf("\r\n {\\rtf1 x}"));
    EXPECT_FALSE(IsRtf("plain [NOMBRE]"));
    EXPECT_FALSE(IsRtf("{\\rt"));
    QTextDocument doc;
    doc.setPlainText("kept");
    EXPECT_THROW(ReadRtf("plain text", &doc), ERtfError);
    // The input is refused before the document is touched.
    EXPECT_EQ(doc.toPlainText(), "kept");
    EXPECT_THROW(ReadRtf("{\\rtf1 a}}}", &doc), ERtfError) << "the first group closes the document";
    // A document cut short keeps what it had.
    ReadRtf("{\\rtf1 a\\par {\\b b", &doc);
    // Two groups are still open at the end of the input; that is accepted, unlike a brace too
    // many, and the old text is replaced.
    EXPECT_EQ(doc.toPlainText(), "a\nb");
}

TEST(Rtf, WhatWeWriteReadsBackWithTheSameTextAndFormats)
{
    QTextDocument source;
    QTextCursor c(&source);
    QTextCharFormat plain;
    // Size and family are set on every run, so Describe has definite values to compare on both
    // sides.
    plain.setFontPointSize(11);
    plain.setFontFamilies({"Arial"});
    QTextCharFormat bold = plain;
    bold.setFontWeight(QFont::Bold);
    QTextCharFormat italicRed = plain;
    italicRed.setFontItalic(true);
    italicRed.setForeground(QColor(200, 10, 20));
    QTextCharFormat under = plain;
    under.setFontUnderline(true);
    under.setFontPointSize(16);
    under.setFontFamilies({"Courier New"});
    c.insertText("Señor ", plain);
    c.insertText("PEREZ", bold);
    // Braces and the backslash need escapes because they are RTF syntax, and the euro sign because
    // it is not ASCII; the next paragraph adds a letter that code page 1252 lacks.
    c.insertText(" {x} [y] \\z\t€", italicRed);
    c.insertBlock();
    c.insertText(QString("Ж line") + QChar(0x2028) + "next", under);
    c.insertBlock();
    // The second break in a row leaves an empty paragraph, which has to survive as well.
    c.insertBlock();
    c.insertText("end @", plain);

    const QByteArray rtf = WriteRtf(&source);
    EXPECT_TRUE(IsRtf(rtf));
    // Where char is signed, bytes from 0x80 up are negative and would pass, hence the cast.
    for (char ch : rtf)
        EXPECT_LT(static_cast<unsigned char>(ch), 0x80) << "RTF is 7-bit text";

    QTextDocument back;
    ReadRtf(rtf, &back);
    ASSERT_EQ(Text(back), Text(source));
    const QString text = Text(source);
    for (int i = 0; i < text.size(); ++i) {
        // A paragraph break is no character of a run, so its format is not compared.
        if (text[i] == '\n')
            continue;
        EXPECT_EQ(Describe(back, i), Describe(source, i))
            << "character " << i << " '" << int(text[i].unicode()) << "'";
    }
}

// Paragraph properties: alignment, indents and spacing in twips read into the
// block formats (points), holding until \pard or the end of their group, and
// written back so the document reads the same.
TEST(Rtf, ParagraphFormatsReadAndWriteBack)
{
    // Per paragraph: alignment letter, left, right, first-line indent, space
    // before and after, in points.
    auto describe = [](const QTextDocument& doc) {
        QStringList out;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            const QTextBlockFormat f = b.blockFormat();
            // The value can carry vertical bits as well, so it is masked first. A paragraph with
            // no alignment set falls through to "l".
            const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
            const char* letter = (a & Qt::AlignHCenter)   ? "c"
                                 : (a & Qt::AlignJustify) ? "j"
                                 : (a & Qt::AlignRight)   ? "r"
                                                          : "l";
            out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                       .arg(QLatin1String(letter))
                       .arg(f.leftMargin())
                       .arg(f.rightMargin())
                       .arg(f.textIndent())
                       .arg(f.topMargin())
                       .arg(f.bottomMargin())
                       .arg(b.text());
        }
        return out;
    };
    struct Case {
        const char* name;
        QByteArray rtf;
        QStringList paragraphs;
    };
    // There are 20 twips to a point: \sb240 gives 12, \li720 gives 36, \fi-360 gives -18 and
    // \fi200 gives 10. In the second case \par starts a new paragraph with the same properties,
    // and only \pard clears them. In the third the group closes after \par, so "Dos" begins with
    // the defaults.
    const Case cases[] = {
        {"each kind",
         R"({\rtf1\ansi\pard\qc\sb240\sa120 Titulo\par\pard\qr Fecha\par\pard\li720\ri360\fi-360\qj Cuerpo\par\pard\ql Fin})",
         {"c 0 0 0 12 6 Titulo", "r 0 0 0 0 0 Fecha", "j 36 18 -18 0 0 Cuerpo", "l 0 0 0 0 0 Fin"}},
        {"held until pard",
         R"({\rtf1\ansi\pard\qc\li360 Uno\par Dos\par\pard Tres})",
         {"c 18 0 0 0 0 Uno", "c 18 0 0 0 0 Dos", "l 0 0 0 0 0 Tres"}},
        {"a group's properties end with it",
         R"({\rtf1\ansi{\pard\qr Uno\par}Dos})",
         {"r 0 0 0 0 0 Uno", "l 0 0 0 0 0 Dos"}},
        {"the last paragraph without par",
         R"({\rtf1\ansi Uno\par\pard\qc\fi200 Dos})",
         {"l 0 0 0 0 0 Uno", "c 0 0 10 0 0 Dos"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        ReadRtf(c.rtf, &doc);
        EXPECT_EQ(describe(doc), c.paragraphs);
        const QByteArray written = WriteRtf(&doc);
        QTextDocument back;
        ReadRtf(written, &back);
        // The same expectation serves twice, so the writer may choose other control words as long
        // as the paragraphs come out equal.
        EXPECT_EQ(describe(back), c.paragraphs) << written.toStdString();
    }
}

TEST(AnsiText, CodePage1252BothWays)
{
    const QByteArray bytes("\x80\x8a\x93\xf1\xd1\x41\x81", 7);
    const QString text = AnsiToString(bytes);
    // Code page 1252 has no character for 0x81; it becomes U+0081, so the way back gives the same
    // byte.
    EXPECT_EQ(text, QString::fromUtf8("€Š“ñÑA") + QChar(0x81));
    EXPECT_EQ(StringToAnsi(text), bytes);
    // A character outside the code page is lost and becomes "?".
    EXPECT_EQ(StringToAnsi(QString::fromUtf8("Ж")), QByteArray("?"));
}

TEST(Rtf, LibreOfficeReadsWhatWeWrite)
{
    const QString soffice = QStandardPaths::findExecutable("soffice");
    // scripts/install-deps.sh installs LibreOffice: a read-back that skipped
    // where it is missing would prove nothing.
    ASSERT_FALSE(soffice.isEmpty()) << "LibreOffice is not installed here";
    QTemporaryDir dir;
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.insertText(QString::fromUtf8("Señor "));
    c.insertText("PEREZ", bold);
    c.insertBlock();
    c.insertText(QString::fromUtf8("{x} [y] \\ € Ж"));
    QFile rtf(dir.filePath("doc.rtf"));
    ASSERT_TRUE(rtf.open(QIODevice::WriteOnly));
    rtf.write(WriteRtf(&doc));
    // Closing writes out what is still buffered, before the other process opens the file.
    rtf.close();
    QProcess p;
    // A profile of its own keeps the conversion apart from the user's settings and from a
    // LibreOffice that is already running. The result is named after the input, doc.txt.
    p.start(soffice, {"--headless", "-env:UserInstallation=file://" + dir.filePath("profile"), "--convert-to",
                      "txt:Text (encoded):UTF8", "--outdir", dir.path(), rtf.fileName()});
    ASSERT_TRUE(p.waitForFinished(120000));
    QFile txt(dir.filePath("doc.txt"));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(txt.readAll());
    // The exported text can start with a byte order mark, which is not part of the document.
    text.remove(QChar(0xFEFF));
    EXPECT_EQ(text.trimmed(), QString::fromUtf8("Señor PEREZ\n{x} [y] \\ € Ж"));
}
