/*
 * Moves values between dataset fields and widgets through each control's field data link. Inwards,
 * link events call ShowField, which redraws from the field. Outwards, a user's change first asks
 * the link to go into edit; the edit and the memo then mark it modified and write in OnUpdateData,
 * while the radio group and the check box write at once. Going into edit can itself trigger
 * ShowField, so handlers save the user's input beforehand, and m_showing keeps a redraw from being
 * taken for input.
 */
#include "platform/dbctrls/DBCtrls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QCheckBox>
#include <QSignalBlocker>

#include <algorithm>

#include "platform/db/DB.h"
#include "platform/ui/Forms.h"

// The old source is released before the link forgets it. A null source just unbinds, and binding
// the same source again removes the notification and adds it back.
void BindDBControlDataSource(TComponent* self, TFieldDataLink& link, TDataSource* source)
{
    if (TDataSource* old = link.DataSource())
        old->RemoveFreeNotification(self);
    link.SetDataSource(source);
    if (source)
        source->FreeNotification(self);
}

namespace {

void ApplyFont(QWidget* w, const TFont& font)
{
    if (!w)
        return;
    w->setFont(font.ToQFont());
    // A QFont carries no colour, so it goes through the palette: Text serves the edit, WindowText
    // the label. An invalid colour leaves the palette alone.
    const QColor c = ColorToQColor(font.Color());
    if (c.isValid()) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Text, c);
        pal.setColor(QPalette::WindowText, c);
        w->setPalette(pal);
    }
}

}  // namespace

// ---- TDBEdit ----

TDBEdit::TDBEdit(TComponent* AOwner)
    : TDBFieldControl(AOwner, new QLineEdit), m_font(std::make_unique<TFont>())
{
    QLineEdit* e = Edit();
    SetBounds(0, 0, 121, 21);
    // Entering or leaving edit swaps the field's Text and DisplayText, so the edit must be
    // redrawn.
    m_link->OnEditingChange = [this](TFieldDataLink*) { ShowField(); };
    m_link->OnUpdateData = [this](TFieldDataLink*) {
        if (TField* f = m_link->Field())
            f->SetText(Edit() ? Edit()->text() : QString());
    };
    m_link->OnFocusControl = [this](TField*) {
        if (Edit())
            Edit()->setFocus();
    };
    e->installEventFilter(this);
    // textEdited fires for the user's typing but not for setText, so a redraw does not come back
    // here.
    connect(e, &QLineEdit::textEdited, this, [this] { SafeCall([this] { Typed(); }, this); });
    m_font->OnChange = [this] { ApplyFont(Widget(), *m_font); };
    // The base constructor cannot show the field, as ShowField is still pure virtual there.
    ShowField();
}

TDBEdit::~TDBEdit()
{
    if (Edit())
        Edit()->removeEventFilter(this);
    m_font->OnChange = nullptr;
}

QLineEdit* TDBEdit::Edit() const
{
    return static_cast<QLineEdit*>(Widget());
}

bool TDBEdit::ReadOnly() const
{
    return m_link->ReadOnly();
}

void TDBEdit::SetReadOnly(bool readOnly)
{
    m_link->SetReadOnly(readOnly);
    ShowField();
}

QString TDBEdit::Text() const
{
    return Edit() ? Edit()->text() : QString();
}

// setText does not emit textEdited, so Typed is called by hand to put the dataset into edit.
void TDBEdit::SetText(const QString& text)
{
    if (!Edit())
        return;
    Edit()->setText(text);
    Typed();
}

int TDBEdit::MaxLength() const
{
    return m_maxLength;
}

void TDBEdit::SetMaxLength(int length)
{
    m_maxLength = std::max(0, length);
    ShowField();
}

// Does nothing when called again during its own run, which m_showing detects.
void TDBEdit::ShowField()
{
    QLineEdit* e = Edit();
    if (!e || m_showing)
        return;
    m_showing = true;
    TField* f = m_link->Field();
    QString text;
    if (f)
        text = m_link->Editing() ? f->Text() : f->DisplayText();
    {
        const QSignalBlocker block(e);
        e->setText(text);
    }
    e->setReadOnly(!f || !m_link->CanModify() || m_link->ReadOnly());
    // Without a length of its own the edit takes a text field's size.
    int length = m_maxLength;
    // With no limit set, a string field of Size 20 gives 20 and an integer field falls through to
    // 32767; a limit of 5 wins over both.
    if (length == 0 && f && f->Size() > 0 && (f->DataType() == ftString || f->DataType() == ftWideString))
        length = f->Size();
    e->setMaxLength(length > 0 ? length : 32767);
    m_showing = false;
}

void TDBEdit::Typed()
{
    TField* f = m_link->Field();
    if (!f)
        return;
    // Copied now because Edit() can run ShowField. If the field holds "Ana" and the user types
    // "Anab", the edit may show "Ana" again, and "Anab" is put back below.
    const QString typed = Edit()->text();
    // Going into edit shows the field's value again; the typed text wins.
    if (!m_link->Edit()) {
        ShowField();
        return;
    }
    if (Edit()->text() != typed) {
        const QSignalBlocker block(Edit());
        Edit()->setText(typed);
    }
    m_link->Modified();
    if (OnChange)
        OnChange(this);
}

void TDBEdit::UpdateRecord()
{
    m_link->UpdateRecord();
}

// Writes the pending text before OnExit. If the write fails, OnExit does not fire, the focus
// returns with the text selected, and the exception travels on to SafeCall in eventFilter.
void TDBEdit::Leave()
{
    try {
        UpdateRecord();
    } catch (...) {
        if (Edit()) {
            Edit()->selectAll();
            Edit()->setFocus();
        }
        throw;
    }
    if (OnExit)
        OnExit(this);
}

bool TDBEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit()) {
        if (event->type() == QEvent::FocusOut) {
            SafeCall([this] { Leave(); }, this);
        } else if (event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            if (k->key() == Qt::Key_Escape && m_link->Field()) {
                m_link->Reset();
                Edit()->selectAll();
                // Escape is consumed when a field is bound, so it does not also reach the form;
                // focus changes still go on to the widget.
                return true;
            }
        }
    }
    return TWinControl::eventFilter(watched, event);
}

// ---- TDBText ----

TDBText::TDBText(TComponent* AOwner) : TDBFieldControl(AOwner, new QLabel), m_font(std::make_unique<TFont>())
{
    // Keeps field data that looks like markup from being drawn as rich text.
    Label()->setTextFormat(Qt::PlainText);
    SetBounds(0, 0, 65, 17);
    m_font->OnChange = [this] { ApplyFont(Widget(), *m_font); };
}

TDBText::~TDBText()
{
    m_font->OnChange = nullptr;
}

QLabel* TDBText::Label() const
{
    return static_cast<QLabel*>(Widget());
}

QString TDBText::Caption() const
{
    return Label() ? Label()->text() : QString();
}

void TDBText::ShowField()
{
    if (!Label())
        return;
    TField* f = m_link->Field();
    // Without data the label shows its name, as it does at design time.
    Label()->setText(f ? f->DisplayText() : (m_link->Active() ? QString() : Name()));
}

// ---- TDBRadioGroup ----

TDBRadioGroup::TDBRadioGroup(TComponent* AOwner) : TDBFieldControl(AOwner) {}

TDBRadioGroup::~TDBRadioGroup() = default;

void TDBRadioGroup::SetValues(const QStringList& values)
{
    m_values = values;
    ShowField();
}

QString TDBRadioGroup::ItemValue(int index) const
{
    // An index of -1, meaning no checked item, ends here, so Value() is then empty.
    if (index < 0 || index >= Items()->Count())
        return QString();
    return index < m_values.size() ? m_values[index] : Items()->Strings(index);
}

QString TDBRadioGroup::Value() const
{
    return ItemValue(ItemIndex());
}

void TDBRadioGroup::ShowField()
{
    TField* f = m_link->Field();
    int found = -1;
    if (f && !f->IsNull()) {
        const QString text = f->AsString().trimmed();
        for (int i = 0; i < Items()->Count(); ++i) {
            // The first match wins when two items share a value. Case counts here, unlike in the
            // check box.
            if (ItemValue(i).trimmed() == text) {
                found = i;
                break;
            }
        }
    }
    SetItemIndex(found);
}

bool TDBRadioGroup::ChooseItem(int index)
{
    TField* f = m_link->Field();
    // Edit() is asked last, so a refused choice does not put the dataset into edit. Redrawing
    // returns the mark to the item that matches the field.
    if (!f || !Enabled() || m_readOnly || index < 0 || index >= Items()->Count() || !m_link->Edit()) {
        ShowField();
        return false;
    }
    f->SetAsString(ItemValue(index));
    ShowField();
    return true;
}

// ---- TDBCheckBox ----

TDBCheckBox::TDBCheckBox(TComponent* AOwner) : TDBFieldControl(AOwner)
{
    ShowField();
}

TDBCheckBox::~TDBCheckBox() = default;

void TDBCheckBox::SetValueChecked(const QString& value)
{
    m_valueChecked = value;
    ShowField();
}

void TDBCheckBox::SetValueUnchecked(const QString& value)
{
    m_valueUnchecked = value;
    ShowField();
}

// The checked value is tested first, so it wins if both values are equal. Case and outer blanks
// are ignored: "s " ticks a box whose ValueChecked is "S". Without a field the box is unticked,
// even with AllowGrayed.
void TDBCheckBox::ShowField()
{
    if (!CheckBox() || m_showing)
        return;
    m_showing = true;
    TField* f = m_link->Field();
    TCheckBoxState state = cbUnchecked;
    if (f) {
        const QString text = f->IsNull() ? QString() : f->AsString().trimmed();
        if (!f->IsNull() && text.compare(m_valueChecked.trimmed(), Qt::CaseInsensitive) == 0)
            state = cbChecked;
        else if (!f->IsNull() && text.compare(m_valueUnchecked.trimmed(), Qt::CaseInsensitive) == 0)
            state = cbUnchecked;
        else if (AllowGrayed())
            state = cbGrayed;
    }
    {
        const QSignalBlocker block(CheckBox());
        SetState(state);
    }
    m_showing = false;
}

void TDBCheckBox::Toggle()
{
    if (CheckBox())
        CheckBox()->click();
}

// Runs after the box has changed its own state. With "N" in the field, a click gives wanted =
// true; Edit() may untick the box again, then "S" is written and ShowField ticks it.
void TDBCheckBox::Click()
{
    if (m_showing)
        return;
    // The state the click asked for; going into edit shows the field again.
    const bool wanted = Checked();
    TField* f = m_link->Field();
    if (!f || m_readOnly || !Enabled() || !m_link->Edit()) {
        ShowField();
        return;
    }
    f->SetAsString(wanted ? m_valueChecked : m_valueUnchecked);
    ShowField();
    // Comes last, so an OnClick handler already finds the new value in the field.
    TCheckBox::Click();
}

// ---- TDBMemo ----

TDBMemo::TDBMemo(TComponent* AOwner) : TDBFieldControl(AOwner)
{
    m_link->OnEditingChange = [this](TFieldDataLink*) { ShowField(); };
    m_link->OnUpdateData = [this](TFieldDataLink*) {
        if (TField* f = m_link->Field())
            f->SetAsString(Text());
    };
    m_link->OnFocusControl = [this](TField*) {
        if (Memo())
            Memo()->setFocus();
    };
    if (Memo()) {
        Memo()->installEventFilter(this);
        // Unlike textEdited, textChanged also fires when code sets the text, hence the m_showing
        // test.
        connect(Memo(), &QPlainTextEdit::textChanged, this, [this] {
            if (!m_showing)
                SafeCall([this] { Typed(); }, this);
        });
    }
    ShowField();
}

TDBMemo::~TDBMemo()
{
    if (Memo())
        Memo()->removeEventFilter(this);
}

void TDBMemo::SetDBReadOnly(bool readOnly)
{
    m_link->SetReadOnly(readOnly);
    ShowField();
}

void TDBMemo::ShowField()
{
    if (!Memo() || m_showing)
        return;
    m_showing = true;
    TField* f = m_link->Field();
    const QString text = f && !f->IsNull() ? f->AsString() : QString();
    // The widget separates lines with "\n" alone, so a field holding "a\r\nb" equals a memo
    // showing "a\nb". Skipping the equal case keeps the cursor where it is.
    if (Text() != QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))) {
        const QSignalBlocker block(Memo());
        SetText(text);
    }
    Memo()->setReadOnly(!f || !m_link->CanModify() || m_link->ReadOnly());
    m_showing = false;
}

void TDBMemo::TypeText(const QString& text)
{
    if (!Memo() || Memo()->isReadOnly())
        return;
    // Emits textChanged, so the text takes the same path through Typed as the user's keys.
    Memo()->setPlainText(text);
}

// Works as TDBEdit::Typed does: the text is saved, the dataset put into edit, and the text
// restored if the redraw replaced it. A refusal shows the field's value again.
void TDBMemo::Typed()
{
    TField* f = m_link->Field();
    if (!f)
        return;
    const QString typed = Text();
    if (!m_link->Edit()) {
        ShowField();
        return;
    }
    if (Text() != typed) {
        m_showing = true;
        const QSignalBlocker block(Memo());
        SetText(typed);
        m_showing = false;
    }
    m_link->Modified();
}

void TDBMemo::UpdateRecord()
{
    m_link->UpdateRecord();
}

bool TDBMemo::eventFilter(QObject* watched, QEvent* event)
{
    // The event is not consumed, so the memo still handles losing the focus itself.
    if (watched == Memo() && event->type() == QEvent::FocusOut)
        SafeCall([this] { UpdateRecord(); }, this);
    return TMemo::eventFilter(watched, event);
}
