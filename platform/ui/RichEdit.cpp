/*
 * Wraps a QTextEdit as a rich text control whose document is the only store of the text. The list
 * in m_lines works straight on the document's paragraphs, and the text, selection and file calls
 * go through the same document, so a change by one is seen by the others. Selection positions
 * count characters from 0, with one for the break between paragraphs. Loading picks RTF or plain
 * text by the file's content, while saving picks by m_plainText.
 */
#include "platform/ui/RichEdit.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "platform/core/AnsiText.h"
#include "platform/ui/Rtf.h"

namespace {

// The paragraphs of the document as a string list.
class TRichEditStrings : public TStrings {
public:
    explicit TRichEditStrings(TRichEdit* edit) : m_edit(edit) {}

    int Count() const override
    {
        const QTextDocument* doc = m_edit->Document();
        // An empty last paragraph is what follows a final line break and is not a line of its own:
        // "a\nb" and "a\nb\n" both count 2, an empty document 0.
        int n = doc->blockCount();
        if (doc->lastBlock().text().isEmpty())
            --n;
        return n;
    }
    QString Get(int index) const override
    {
        CheckIndex(index);
        return m_edit->Document()->findBlockByNumber(index).text();
    }
    void Put(int index, const QString& s) override
    {
        CheckIndex(index);
        const QTextBlock b = m_edit->Document()->findBlockByNumber(index);
        m_edit->SetSelStart(b.position());
        // A block's length includes its paragraph separator; leaving that out keeps the next
        // paragraph from being joined on. The replacement goes through the selection, so the
        // user's cursor moves.
        m_edit->SetSelLength(b.length() - 1);
        m_edit->SetSelText(s);
    }
    void InsertObject(int index, const QString& s, void*) override
    {
        const int count = Count();
        if (index < 0 || index > count)
            Error(QStringLiteral("List index out of bounds (%d)"), index);
        QTextDocument* doc = m_edit->Document();
        QTextCursor c(doc);
        if (index < count) {
            c.setPosition(doc->findBlockByNumber(index).position());
            c.insertText(s + QLatin1Char('\n'));
        } else if (doc->lastBlock().text().isEmpty()) {
            c.movePosition(QTextCursor::End);
            c.insertText(s);
            // Keeps a trailing break: "a\n" plus "b" becomes "a\nb\n". In an empty document the
            // first line goes in without one.
            if (doc->blockCount() > 1 || index > 0)
                c.insertText(QStringLiteral("\n"));
        } else {
            c.movePosition(QTextCursor::End);
            c.insertText(QLatin1Char('\n') + s);
        }
    }
    void Delete(int index) override
    {
        CheckIndex(index);
        QTextDocument* doc = m_edit->Document();
        const QTextBlock b = doc->findBlockByNumber(index);
        QTextCursor c(doc);
        c.setPosition(b.position());
        // Reaching to the start of the next paragraph takes the separator along: in "a\nb\nc",
        // index 1 selects from position 2 to 4 and leaves "a\nc".
        if (b.next().isValid())
            c.setPosition(b.next().position(), QTextCursor::KeepAnchor);
        else {
            c.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
            if (b.previous().isValid())
                c.setPosition(b.previous().position() + b.previous().length() - 1);
        }
        c.removeSelectedText();
    }
    void Clear() override { m_edit->Clear(); }
    void SetText(const QString& text) override { m_edit->SetText(text); }

private:
    void CheckIndex(int index) const
    {
        if (index < 0 || index >= Count())
            Error(QStringLiteral("List index out of bounds (%d)"), index);
    }
    TRichEdit* m_edit;
};

QString DecodePlain(const QByteArray& bytes)
{
    // Bytes that are not valid UTF-8 are read as code page 1252. Stateless makes a sequence cut
    // off at the end count as an error too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = AnsiToString(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Pairs go first; otherwise "\r\n" would turn into two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

}  // namespace

TRichEdit::TRichEdit(TComponent* AOwner) : TWinControl(AOwner, new QTextEdit)
{
    Editor()->setAcceptRichText(true);
    m_lines = std::make_unique<TRichEditStrings>(this);
}

TRichEdit::~TRichEdit() = default;

QTextEdit* TRichEdit::Editor() const
{
    auto* edit = qobject_cast<QTextEdit*>(Widget());
    if (!edit)
        throw EInvalidOperation(QStringLiteral("The rich edit control has no editor"));
    return edit;
}

QTextDocument* TRichEdit::Document() const
{
    return Editor()->document();
}

void TRichEdit::SetLines(TStrings* lines)
{
    // Assigning the control's own list would only flatten its formatting, as SetText inserts plain
    // text.
    if (lines && lines != m_lines.get())
        SetText(lines->Text());
}

QString TRichEdit::Text() const
{
    // toRawText keeps characters such as the no-break space, which toPlainText would change; only
    // the paragraph separators become line breaks.
    QString text = Document()->toRawText();
    text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    return text;
}

void TRichEdit::SetText(const QString& text)
{
    Clear();
    // Plain text takes the control's own font: whatever the document held
    // before must not carry over.
    QTextCharFormat plain;
    plain.setFont(Document()->defaultFont());
    QTextCursor c(Document());
    c.setBlockCharFormat(plain);
    c.insertText(text, plain);
    Editor()->setTextCursor(QTextCursor(Document()));
}

void TRichEdit::Clear()
{
    Editor()->clear();
    // Qt's clear can leave the current format in place when the cursor is already at the start, so
    // it is reset here.
    Editor()->setCurrentCharFormat(QTextCharFormat());
}

int TRichEdit::SelStart() const
{
    return Editor()->textCursor().selectionStart();
}

void TRichEdit::SetSelStart(int start)
{
    QTextCursor c = Editor()->textCursor();
    // characterCount includes the final paragraph separator, so the last cursor position is one
    // less, 0 in an empty document. A selection collapses here, so the start must be set before
    // the length.
    c.setPosition(qBound(0, start, Document()->characterCount() - 1));
    Editor()->setTextCursor(c);
}

int TRichEdit::SelLength() const
{
    const QTextCursor c = Editor()->textCursor();
    return c.selectionEnd() - c.selectionStart();
}

void TRichEdit::SetSelLength(int length)
{
    QTextCursor c = Editor()->textCursor();
    const int start = c.selectionStart();
    c.setPosition(start);
    // With "hello" (count 6) and start 3, a length of 10 is cut to position 5 and selects 2
    // characters; a negative length selects none.
    c.setPosition(qBound(start, start + qMax(0, length), Document()->characterCount() - 1),
                  QTextCursor::KeepAnchor);
    Editor()->setTextCursor(c);
}

QString TRichEdit::SelText() const
{
    QString s = Editor()->textCursor().selectedText();
    s.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    return s;
}

void TRichEdit::SetSelText(const QString& text)
{
    QTextCursor c = Editor()->textCursor();
    const int start = c.selectionStart();
    // The format of the first selected character is the one the cursor
    // reports just after it.
    QTextCursor probe(Document());
    probe.setPosition(c.hasSelection() ? start + 1 : start);
    const QTextCharFormat format = probe.charFormat();
    // One edit block makes the removal and the insertion a single undo step.
    c.beginEditBlock();
    c.removeSelectedText();
    c.insertText(text, format);
    c.endEditBlock();
    Editor()->setTextCursor(c);
}

void TRichEdit::SelectAll()
{
    Editor()->selectAll();
}

void TRichEdit::SetFocus()
{
    Editor()->setFocus(Qt::OtherFocusReason);
}

bool TRichEdit::Focused() const
{
    return Editor()->hasFocus();
}

bool TRichEdit::ReadOnly() const
{
    return Editor()->isReadOnly();
}

void TRichEdit::SetReadOnly(bool readOnly)
{
    Editor()->setReadOnly(readOnly);
}

void TRichEdit::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (IsRtf(bytes)) {
        QTextDocument loaded;
        loaded.setDefaultFont(Document()->defaultFont());
        ReadRtf(bytes, &loaded);  // bad RTF raises before the control changes
        ReadRtf(bytes, Document());
    } else {
        SetText(DecodePlain(bytes));
    }
    QTextCursor c(Document());
    Editor()->setTextCursor(c);
}

void TRichEdit::SaveToFile(const QString& fileName) const
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    // The old file stays until commit succeeds; commit also reports a failed write, so the result
    // of write is not tested here. Plain text is saved as UTF-8, which DecodePlain tries first.
    file.write(m_plainText ? Text().toUtf8() : WriteRtf(Document()));
    if (!file.commit())
        throw EFCreateError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
}
