#pragma once
// TRichEdit: a rich-text editing control over QTextEdit.
//
// Positions (SelStart, SelLength) count the characters of Text, in which
// every paragraph break is one "\n" and a line break inside a paragraph is
// U+2028. Lines are the paragraphs; a final empty paragraph (a text ending in
// a line break) is not a line, as in a string list.
//
// LoadFromFile reads rich text when the file opens with "{\rtf" and plain
// text otherwise (UTF-8 when it is valid UTF-8, else code page 1252); a
// missing or unreadable file raises EFOpenError, bad RTF ERtfError, and the
// control keeps what it held. SaveToFile writes RTF, or plain UTF-8 text with
// PlainText set. Assigning SelText replaces the selection with text in the
// format of the first selected character (of the character before the caret
// when nothing is selected) and leaves the caret after it.

#include <QString>

#include <memory>

#include "platform/core/Classes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ItemStrings.h"

class QTextEdit;
class QTextDocument;

class TRichEdit : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(TStrings* Lines READ Lines WRITE SetLines)
    Q_PROPERTY(bool PlainText READ PlainText WRITE SetPlainText)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
public:
    explicit TRichEdit(TComponent* AOwner);
    ~TRichEdit() override;

    QTextEdit* Editor() const;
    QTextDocument* Document() const;

    TStrings* Lines() const { return m_lines.get(); }
    void SetLines(TStrings* lines);

    QString Text() const;
    void SetText(const QString& text);
    void Clear();

    int SelStart() const;
    void SetSelStart(int start);
    int SelLength() const;
    void SetSelLength(int length);
    QString SelText() const;
    void SetSelText(const QString& text);
    void SelectAll();

    // Gives the control the keyboard focus; Focused tells whether it has it.
    void SetFocus();
    bool Focused() const;

    bool PlainText() const { return m_plainText; }
    void SetPlainText(bool plain) { m_plainText = plain; }
    bool ReadOnly() const;
    void SetReadOnly(bool readOnly);

    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName) const;

private:
    std::unique_ptr<TStrings> m_lines;
    bool m_plainText = false;
};
