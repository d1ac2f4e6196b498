// The rich-edit control on a real QTextEdit and real files: rich and plain
// loading, lines, selection and replacement that keeps the first selected
// character's format, focus, saving.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "platform/ui/RichEdit.h"
#include "platform/ui/Rtf.h"

namespace {

// Drives one TRichEdit per test and checks its text, the character formats in its document and the
// files it saves. Write stores input bytes in a temporary folder and returns the path for
// LoadFromFile, and FormatAt then looks up a format by zero-based character index. Selection
// offsets use the same indexes as Text, where a paragraph break counts as one character, so
// expected positions can be counted off the string.
class RichEditTest : public ::testing::Test {
protected:
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        // ASSERT_TRUE cannot be used in a function that returns a value.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // The file is closed as f goes out of scope, so the bytes are on disk before the caller
        // loads them.
        return path;
    }
    QTextCharFormat FormatAt(int position)
    {
        QTextCursor c(m_edit.Document());
        // A cursor reports the format of the character before it, so index 0 is read from position
        // 1.
        c.setPosition(position + 1);
        return c.charFormat();
    }

    QTemporaryDir m_dir;
    TRichEdit m_edit{nullptr};
};

}  // namespace

TEST_F(RichEditTest, LoadsRichOrPlainTextByTheFileItself)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
        bool bold;
    };
    // Every file is named .txt, so the content alone decides. In the third case 0xF1 followed by
    // "o" is not valid UTF-8, which leads to code page 1252; in the fourth the RTF mark is not at
    // the start, so the text stays plain.
    const QList<Case> cases = {
        {"rtf", R"({\rtf1\ansi {\b Se\'f1or}\par [NOMBRE]})", QString::fromUtf8("Señor\n[NOMBRE]"), true},
        {"utf8", QString::fromUtf8("Señor\r\n[NOMBRE]").toUtf8(), QString::fromUtf8("Señor\n[NOMBRE]"),
         false},
        {"cp1252", QByteArray("Se\xf1or\n[NOMBRE]"), QString::fromUtf8("Señor\n[NOMBRE]"), false},
        {"looks like rtf later", QByteArray("x {\\rtf1 y}\n[NOMBRE]"), "x {\\rtf1 y}\n[NOMBRE]", false},
    };
    for (const Case& c : cases) {
        m_edit.LoadFromFile(Write(QString(c.name) + ".txt", c.bytes));
        EXPECT_EQ(m_edit.Text(), c.text) << c.name;
        EXPECT_EQ(FormatAt(0).fontWeight() >= QFont::Bold, c.bold) << c.name;
        // The CR LF pair of the second case counts as one break, not two.
        EXPECT_EQ(m_edit.Lines()->Count(), 2) << c.name;
        EXPECT_EQ(m_edit.Lines()->Get(1), "[NOMBRE]") << c.name;
    }
}

TEST_F(RichEditTest, AFailedLoadRaisesAndKeepsTheText)
{
    m_edit.SetText("kept");
    EXPECT_THROW(m_edit.LoadFromFile(m_dir.filePath("missing.rtf")), EFOpenError);
    // The extra brace comes after "a" has been read, so the old text survives only if nothing
    // reaches the control before the whole file is accepted.
    EXPECT_THROW(m_edit.LoadFromFile(Write("bad.rtf", "{\\rtf1 a}}")), ERtfError);
    EXPECT_EQ(m_edit.Text(), "kept");
}

TEST_F(RichEditTest, SelTextTakesTheFormatOfTheFirstSelectedCharacter)
{
    // The placeholder is split over two formats: "[N" is bold and red, "AME]" is italic. The
    // replacement must follow the first part alone.
    m_edit.LoadFromFile(Write("t.rtf", R"({\rtf1{\colortbl;\red255\green0\blue0;}A{\b\cf1 [N}{\i AME]} Z})"));
    ASSERT_EQ(m_edit.Text(), "A[NAME] Z");
    m_edit.SetSelStart(1);
    m_edit.SetSelLength(6);
    EXPECT_EQ(m_edit.SelText(), "[NAME]");
    m_edit.SetSelText("PEREZ");
    EXPECT_EQ(m_edit.Text(),
              "A"
              "PEREZ Z");
    // Start 1 plus the five characters of PEREZ gives 6.
    EXPECT_EQ(m_edit.SelStart(), 6) << "the caret after the inserted text";
    EXPECT_EQ(m_edit.SelLength(), 0);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_GE(FormatAt(i).fontWeight(), QFont::Bold) << i;
        EXPECT_FALSE(FormatAt(i).fontItalic()) << i;
        EXPECT_EQ(FormatAt(i).foreground().color(), QColor(255, 0, 0)) << i;
    }
    // The neighbours on both sides, "A" and the blank, keep their plain format.
    EXPECT_LT(FormatAt(0).fontWeight(), QFont::Bold);
    EXPECT_LT(FormatAt(6).fontWeight(), QFont::Bold);

    // Out-of-range positions are held to the text.
    m_edit.SetSelStart(100);
    EXPECT_EQ(m_edit.SelStart(), m_edit.Text().size());
    m_edit.SetSelStart(2);
    // From 2 in the eight characters of "APEREZ Z" only six are left, so the length of 100 is cut
    // to 6.
    m_edit.SetSelLength(100);
    EXPECT_EQ(m_edit.SelText(), "EREZ Z");
    m_edit.SetSelText("x\ny");
    EXPECT_EQ(m_edit.Text(), "APx\ny");
    EXPECT_EQ(m_edit.Lines()->Count(), 2);
}

TEST_F(RichEditTest, LinesChangeTheDocument)
{
    m_edit.SetText("one\ntwo\n");
    TStrings* lines = m_edit.Lines();
    EXPECT_EQ(lines->Count(), 2) << "a final line break makes no empty line";
    lines->Put(0, "uno");
    lines->Insert(1, "medio");
    // Add puts its line after "two" and keeps the final break, so the text still ends with one.
    lines->Add("tres");
    EXPECT_EQ(m_edit.Text(), "uno\nmedio\ntwo\ntres\n");
    EXPECT_EQ(lines->ToStringList(), QStringList({"uno", "medio", "two", "tres"}));
    lines->Delete(1);
    // Indexes move up after each removal: with "medio" gone, 2 means "tres".
    lines->Delete(2);
    EXPECT_EQ(m_edit.Text(), "uno\ntwo\n");
    EXPECT_THROW(lines->Get(2), EStringListError);
    lines->Clear();
    EXPECT_EQ(lines->Count(), 0);
    // An emptied document has no final break to keep, so the added line stands without one.
    lines->Add("solo");
    EXPECT_EQ(m_edit.Text(), "solo");
}

TEST_F(RichEditTest, SavesRtfOrPlainTextThatLoadsBack)
{
    m_edit.LoadFromFile(
        Write("in.rtf", R"({\rtf1{\fonttbl{\f0 Arial;}}\f0\fs28 Se\'f1or {\b\ul PEREZ}\par\tab fin})"));
    const QString rtfOut = m_dir.filePath("out.rtf");
    m_edit.SaveToFile(rtfOut);
    TRichEdit other(nullptr);
    other.LoadFromFile(rtfOut);
    EXPECT_EQ(other.Text(), QString::fromUtf8("Señor PEREZ\n\tfin"));
    QTextCursor c(other.Document());
    // Position 8 describes the character at index 7, the "E" of PEREZ.
    c.setPosition(8);
    EXPECT_GE(c.charFormat().fontWeight(), QFont::Bold);
    EXPECT_TRUE(c.charFormat().fontUnderline());
    // RTF gives sizes in half points, so \fs28 is 14 points.
    EXPECT_EQ(c.charFormat().fontPointSize(), 14);

    // From here on the control saves bare UTF-8 text in place of RTF.
    m_edit.SetPlainText(true);
    const QString txtOut = m_dir.filePath("out.txt");
    m_edit.SaveToFile(txtOut);
    QFile f(txtOut);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QString::fromUtf8("Señor PEREZ\n\tfin"));
    EXPECT_THROW(m_edit.SaveToFile(m_dir.filePath("no/such/folder/x.rtf")), EFCreateError);
}

TEST_F(RichEditTest, SetFocusGivesTheControlTheKeyboardFocus)
{
    QWidget window;
    QTextEdit elsewhere(&window);
    m_edit.Widget()->setParent(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    // Another widget takes the focus first, so a later change can only come from SetFocus.
    elsewhere.setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(m_edit.Focused());
    m_edit.SetFocus();
    QApplication::processEvents();
    EXPECT_TRUE(m_edit.Focused());
    // A widget deletes its children, so the control is taken out before window is destroyed;
    // otherwise m_edit would be left with a deleted widget.
    m_edit.Widget()->setParent(nullptr);
}
