/*
 * Wraps Qt widgets as form controls: a constructor hands a new widget to the base class, and an
 * accessor such as Edit() casts Widget() back to its type. Text and check states live in the Qt
 * widget, while captions, colours and the like sit in members and are pushed out by a Show or
 * Apply method. Widget() can be null later on, hence the tests around its uses. Qt signals reach
 * OnChange and Click through SafeCall, which stands between Qt and the handlers. Helpers that hold
 * a callback into their control are detached in its destructor.
 */
#include "platform/ui/StdControls.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/ui/Forms.h"

// ---- TStdControl ----

TStdControl::TStdControl(TComponent* AOwner, QWidget* widget, TColor color)
    : TWinControl(AOwner, widget), m_font(std::make_unique<TFont>()), m_color(color)
{
    m_font->OnChange = [this] { ApplyFont(); };
    ApplyFont();
    ApplyColor();
}

TStdControl::~TStdControl()
{
    // A change during the rest of the destruction must not call into a control that is half gone.
    m_font->OnChange = nullptr;
}

void TStdControl::SetCaption(const QString& caption)
{
    m_caption = caption;
    ShowCaption();
}

void TStdControl::SetColor(TColor color)
{
    m_color = color;
    ApplyColor();
}

void TStdControl::ApplyColor()
{
    QWidget* w = Widget();
    if (!w)
        return;
    // Starts from the current palette and touches background roles only; ApplyFont does the same
    // with the text roles, so neither undoes the other.
    QPalette pal = w->palette();
    if (m_color == clNone || m_color == clDefault) {
        w->setAutoFillBackground(false);
        // Without a colour of its own the widget borrows the parent's, copied as it is now, or the
        // default palette's when it has no parent.
        const QPalette base = w->parentWidget() ? w->parentWidget()->palette() : QPalette();
        pal.setColor(QPalette::Window, base.color(QPalette::Window));
        pal.setColor(QPalette::Base, base.color(QPalette::Base));
    } else {
        const QColor c = ColorToQColor(m_color);
        pal.setColor(QPalette::Window, c);
        pal.setColor(QPalette::Base, c);
        pal.setColor(QPalette::Button, c);
        w->setAutoFillBackground(true);
    }
    w->setPalette(pal);
}

void TStdControl::ApplyFont()
{
    QWidget* w = Widget();
    if (!w)
        return;
    w->setFont(m_font->ToQFont());
    QPalette pal = w->palette();
    const QColor text = ColorToQColor(m_font->Color());
    if (text.isValid()) {
        pal.setColor(QPalette::WindowText, text);
        pal.setColor(QPalette::Text, text);
        pal.setColor(QPalette::ButtonText, text);
    }
    w->setPalette(pal);
}

// The parent's standard controls, this one included, in tab order. The sort is stable, so controls
// with equal numbers keep the order in which the parent lists them.
QList<TStdControl*> TStdControl::TabSiblings() const
{
    QList<TStdControl*> list;
    if (!Parent())
        return list;
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
        if (auto* c = qobject_cast<TStdControl*>(Parent()->Controls(i)))
            list.append(c);
    }
    std::stable_sort(list.begin(), list.end(), [](const TStdControl* a, const TStdControl* b) {
        return a->m_tabOrder < b->m_tabOrder;
    });
    return list;
}

// Makes the numbers run 0, 1, 2 without gaps and links the widgets pairwise, since setTabOrder
// just places its second widget after its first. The list must be in the wanted order already.
void TStdControl::Renumber(QList<TStdControl*>& list)
{
    for (int i = 0; i < list.size(); ++i)
        list[i]->m_tabOrder = i;
    for (int i = 1; i < list.size(); ++i) {
        if (list[i - 1]->Widget() && list[i]->Widget())
            QWidget::setTabOrder(list[i - 1]->Widget(), list[i]->Widget());
    }
}

void TStdControl::SetParent(TWinControl* parent)
{
    if (parent == Parent())
        return;
    if (Parent()) {
        // Taken before the move, because TabSiblings goes by the present parent. If B leaves A 0,
        // B 1, C 2, the old parent is left with A 0, C 1.
        QList<TStdControl*> old = TabSiblings();
        old.removeOne(this);
        TWinControl::SetParent(parent);
        Renumber(old);
    } else {
        TWinControl::SetParent(parent);
    }
    m_tabOrder = -1;
    if (Parent()) {
        QList<TStdControl*> list = TabSiblings();
        // The -1 would sort this control first, so it is taken out and added at the end: under a
        // parent that already has two standard controls it gets 2.
        list.removeOne(this);
        list.append(this);
        Renumber(list);
    }
}

void TStdControl::SetTabOrder(int order)
{
    if (!Parent()) {
        m_tabOrder = order;
        return;
    }
    QList<TStdControl*> list = TabSiblings();
    list.removeOne(this);
    // The list no longer holds this control, so its size is the last valid place. With A 0, B 1, C
    // 2, giving A order 5 clamps to 2 and yields B 0, C 1, A 2; a negative order means first.
    list.insert(std::clamp(order, 0, int(list.size())), this);
    Renumber(list);
}

// ---- TEdit ----

TEdit::TEdit(TComponent* AOwner) : TStdControl(AOwner, new QLineEdit, clWindow)
{
    SetBounds(0, 0, 121, 21);
    Edit()->installEventFilter(this);
    // textChanged also fires when code changes the text, so SetText with a different text runs
    // OnChange.
    connect(Edit(), &QLineEdit::textChanged, this, [this] {
        SafeCall(
            [this] {
                if (OnChange)
                    OnChange(this);
            },
            this);
    });
}

TEdit::~TEdit() = default;

// Lets OnKeyPress see, replace or swallow a typed character and turns a lost focus into OnExit.
// Returning true keeps the event from the edit.
bool TEdit::eventFilter(QObject* watched, QEvent* event)
{
    // The replacement sent below passes through this filter again; the flag keeps it from reaching
    // OnKeyPress a second time.
    if (watched == Edit() && !m_reenviando) {
        if (event->type() == QEvent::KeyPress && OnKeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            const QString texto = k->text();
            if (!texto.isEmpty()) {
                const QChar original = texto.at(0);
                QChar ch = original;
                const bool ok = SafeCall([&] { OnKeyPress(this, ch); }, this);
                // A handler that fails or sets the character to null cancels the key.
                if (!ok || ch.isNull())
                    return true;
                // A handler that turns "," into "." makes the edit receive a second event with the
                // text ".", and the original is swallowed.
                if (ch != original) {
                    // The replacement is typed in place of the key.
                    QKeyEvent otra(k->type(), k->key(), k->modifiers(), QString(ch),
                                   k->isAutoRepeat(), k->count());
                    m_reenviando = true;
                    QCoreApplication::sendEvent(Edit(), &otra);
                    m_reenviando = false;
                    return true;
                }
            }
        } else if (event->type() == QEvent::FocusOut && OnExit) {
            const Qt::FocusReason motivo = static_cast<QFocusEvent*>(event)->reason();
            // Switching to another window or opening a popup such as the context menu takes the
            // focus for a while and does not count as leaving the edit.
            if (motivo != Qt::ActiveWindowFocusReason && motivo != Qt::PopupFocusReason)
                SafeCall([this] { OnExit(this); }, this);
        }
    }
    return TStdControl::eventFilter(watched, event);
}

QLineEdit* TEdit::Edit() const
{
    return static_cast<QLineEdit*>(Widget());
}

QString TEdit::Text() const
{
    return Edit() ? Edit()->text() : QString();
}

void TEdit::SetText(const QString& text)
{
    if (Edit())
        Edit()->setText(text);
}

bool TEdit::ReadOnly() const
{
    return Edit() && Edit()->isReadOnly();
}

void TEdit::SetReadOnly(bool readOnly)
{
    if (Edit())
        Edit()->setReadOnly(readOnly);
}

void TEdit::SetMaxLength(int maxLength)
{
    m_maxLength = std::max(0, maxLength);
    // 0, and a negative value, which is stored as 0, mean no limit of the control's own; 32767 is
    // QLineEdit's default. A text longer than the new limit is cut by Qt.
    if (Edit())
        Edit()->setMaxLength(m_maxLength > 0 ? m_maxLength : 32767);
}

// ---- TMemo ----

namespace {

// The lines of a plain-text edit, one block a line.
class TMemoStrings : public TItemStrings {
public:
    explicit TMemoStrings(QPlainTextEdit* edit) : m_edit(edit) {}

    int Count() const override
    {
        // A document has at least one block even with no text, so without the isEmpty test an
        // empty memo would report one line. The text "a" plus a line break has two blocks and
        // counts as 2.
        if (!m_edit || m_edit->document()->isEmpty())
            return 0;
        return m_edit->document()->blockCount();
    }
    QString Get(int index) const override
    {
        CheckIndex(index, Count());
        return m_edit->document()->findBlockByNumber(index).text();
    }
    void Put(int index, const QString& s) override
    {
        // Changes work on a copy of the lines that SetAll writes back whole, which takes time in
        // proportion to the text and, through setPlainText, clears the undo history. A line break
        // inside s yields further lines.
        QStringList lines = All();
        CheckIndex(index, int(lines.size()));
        lines[index] = s;
        SetAll(lines);
    }
    void InsertObject(int index, const QString& s, void*) override
    {
        QStringList lines = All();
        // One more than the line count is passed because an index equal to it appends. The object
        // pointer is not kept.
        CheckIndex(index, int(lines.size()) + 1);
        lines.insert(index, s);
        SetAll(lines);
    }
    void Delete(int index) override
    {
        QStringList lines = All();
        CheckIndex(index, int(lines.size()));
        lines.removeAt(index);
        SetAll(lines);
    }
    void Clear() override { SetAll({}); }

private:
    QStringList All() const
    {
        QStringList lines;
        for (int i = 0; i < Count(); ++i)
            lines.append(m_edit->document()->findBlockByNumber(i).text());
        return lines;
    }
    void SetAll(const QStringList& lines)
    {
        if (!m_edit)
            throw EInvalidOperation(QStringLiteral("The memo is gone"));
        m_edit->setPlainText(lines.join(QLatin1Char('\n')));
        Changed();
    }
    QPointer<QPlainTextEdit> m_edit;
};

}  // namespace

TMemo::TMemo(TComponent* AOwner) : TStdControl(AOwner, new QPlainTextEdit, clWindow)
{
    m_lines = std::make_unique<TMemoStrings>(Memo());
    SetBounds(0, 0, 185, 89);
    connect(Memo(), &QPlainTextEdit::textChanged, this, [this] {
        SafeCall(
            [this] {
                if (OnChange)
                    OnChange(this);
            },
            this);
    });
}

TMemo::~TMemo() = default;

QPlainTextEdit* TMemo::Memo() const
{
    return static_cast<QPlainTextEdit*>(Widget());
}

QString TMemo::Text() const
{
    return Memo() ? Memo()->toPlainText() : QString();
}

void TMemo::SetText(const QString& text)
{
    if (Memo())
        Memo()->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void TMemo::SetLines(TStrings* lines)
{
    if (lines && lines != m_lines.get())
        m_lines->Assign(*lines);
}

bool TMemo::ReadOnly() const
{
    return Memo() && Memo()->isReadOnly();
}

void TMemo::SetReadOnly(bool readOnly)
{
    if (Memo())
        Memo()->setReadOnly(readOnly);
}

bool TMemo::WordWrap() const
{
    return Memo() && Memo()->lineWrapMode() != QPlainTextEdit::NoWrap;
}

void TMemo::SetWordWrap(bool wordWrap)
{
    if (Memo())
        Memo()->setLineWrapMode(wordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

// ---- TButton ----

TButton::TButton(TComponent* AOwner) : TStdControl(AOwner, new QPushButton, clBtnFace)
{
    SetBounds(0, 0, 75, 25);
    // Qt makes an auto-default button in a dialog the default when it gets the focus; switched
    // off, the choice stays with SetDefault.
    Button()->setAutoDefault(false);
    connect(Button(), &QPushButton::clicked, this, [this] { SafeCall([this] { Click(); }, this); });
}

TButton::~TButton() = default;

QPushButton* TButton::Button() const
{
    return static_cast<QPushButton*>(Widget());
}

void TButton::ShowCaption()
{
    if (Button())
        Button()->setText(m_caption);
}

void TButton::SetDefault(bool value)
{
    m_default = value;
    if (Button())
        Button()->setDefault(value);
}

void TButton::SetCancel(bool value)
{
    m_cancel = value;
}

// Offers a key to the button: 13 clicks the default button, 27 the cancel button, and true tells
// the caller it was used. A disabled or hidden button declines.
bool TButton::DialogKey(int key)
{
    if (!Enabled() || !Visible())
        return false;
    if ((key == 13 && m_default) || (key == 27 && m_cancel)) {
        Click();
        return true;
    }
    return false;
}

bool TButton::DialogChar(QChar ch)
{
    if (!Enabled() || !Visible() || !IsAccel(ch, m_caption))
        return false;
    Click();
    return true;
}

// The form gets its modal result before the inherited Click runs, so code run from there finds it
// set and can still change it. mrNone leaves the form's result alone.
void TButton::Click()
{
    if (m_modalResult != mrNone) {
        if (TForm* form = GetParentForm(this))
            form->SetModalResult(m_modalResult);
    }
    TStdControl::Click();
}

// ---- TBitBtn ----

TBitBtn::TBitBtn(TComponent* AOwner) : TButton(AOwner), m_glyph(std::make_unique<TBitmap>())
{
    m_glyph->OnChange = [this] { ShowGlyph(); };
}

TBitBtn::~TBitBtn()
{
    m_glyph->OnChange = nullptr;
}

void TBitBtn::SetKindValue(int kind)
{
    if (kind < int(bkCustom) || kind > int(bkAll))
        throw EInvalidOperation(QStringLiteral("Invalid button kind %1").arg(kind));
    SetKind(TBitBtnKind(kind));
}

// Choosing a listed kind overwrites caption, modal result, default and cancel: bkYes gives "&Yes",
// mrYes, default on, cancel off. A caption of one's own must therefore be set afterwards. bkCustom
// has no row, so it changes none of these.
void TBitBtn::SetKind(TBitBtnKind kind)
{
    m_kind = kind;
    struct TKindInfo {
        TBitBtnKind kind;
        const char* caption;
        TModalResult result;
    };
    static const TKindInfo kinds[] = {
        {bkOK, "OK", mrOk},
        {bkCancel, "Cancel", mrCancel},
        {bkHelp, "&Help", mrNone},
        {bkYes, "&Yes", mrYes},
        {bkNo, "&No", mrNo},
        {bkClose, "&Close", mrClose},
        {bkAbort, "Abort", mrAbort},
        {bkRetry, "&Retry", mrRetry},
        {bkIgnore, "&Ignore", mrIgnore},
        {bkAll, "&All", mrAll},
    };
    for (const TKindInfo& k : kinds) {
        if (k.kind != kind)
            continue;
        SetCaption(QString::fromLatin1(k.caption));
        SetModalResult(k.result);
        SetDefault(kind == bkOK || kind == bkYes);
        SetCancel(kind == bkCancel || kind == bkNo);
    }
}

void TBitBtn::ShowGlyph()
{
    if (!Button())
        return;
    if (m_glyph->Empty()) {
        Button()->setIcon(QIcon());
        return;
    }
    const QImage image = m_glyph->ToImage();
    Button()->setIcon(QIcon(QPixmap::fromImage(MaskColor(image, GlyphMaskColor(image)))));
}

// ---- TCheckBox ----

TCheckBox::TCheckBox(TComponent* AOwner) : TStdControl(AOwner, new QCheckBox, clBtnFace)
{
    SetBounds(0, 0, 97, 17);
    // stateChanged comes from code as well as from the user, so SetChecked runs Click when it
    // alters the state.
    connect(CheckBox(), &QCheckBox::stateChanged, this, [this] { SafeCall([this] { Click(); }, this); });
}

TCheckBox::~TCheckBox() = default;

QCheckBox* TCheckBox::CheckBox() const
{
    return static_cast<QCheckBox*>(Widget());
}

void TCheckBox::ShowCaption()
{
    if (CheckBox())
        CheckBox()->setText(m_caption);
}

bool TCheckBox::Checked() const
{
    return State() == cbChecked;
}

void TCheckBox::SetChecked(bool checked)
{
    SetState(checked ? cbChecked : cbUnchecked);
}

TCheckBoxState TCheckBox::State() const
{
    if (!CheckBox())
        return cbUnchecked;
    switch (CheckBox()->checkState()) {
        case Qt::Checked:
            return cbChecked;
        case Qt::PartiallyChecked:
            return cbGrayed;
        default:
            return cbUnchecked;
    }
}

void TCheckBox::SetState(TCheckBoxState state)
{
    // Checked first because QCheckBox turns tristate on by itself when it is given
    // PartiallyChecked, and AllowGrayed reads that flag.
    if (state == cbGrayed && !AllowGrayed())
        throw EInvalidOperation(QStringLiteral("A check box without AllowGrayed cannot be grayed"));
    if (CheckBox())
        CheckBox()->setCheckState(state == cbChecked  ? Qt::Checked
                                  : state == cbGrayed ? Qt::PartiallyChecked
                                                      : Qt::Unchecked);
}

bool TCheckBox::AllowGrayed() const
{
    return CheckBox() && CheckBox()->isTristate();
}

void TCheckBox::SetAllowGrayed(bool allow)
{
    if (!CheckBox())
        return;
    // A grayed box is cleared before the third state goes, so none is left gray without
    // permission; this passes through stateChanged and so runs Click.
    if (!allow && State() == cbGrayed)
        SetState(cbUnchecked);
    CheckBox()->setTristate(allow);
}

// ---- TRadioGroup ----

TRadioGroup::TRadioGroup(TComponent* AOwner) : TStdControl(AOwner, new QGroupBox, clBtnFace)
{
    m_items = std::make_unique<TStringListRef>(m_list);
    m_items->OnChanged = [this] { Rebuild(); };
    m_group = new QButtonGroup(GroupBox());
    // An exclusive group refuses to have its ticked button cleared, which an item index of -1
    // needs. m_itemIndex decides instead, and ShowItemIndex sets the ticks to match.
    m_group->setExclusive(false);
    new QVBoxLayout(GroupBox());
    SetBounds(0, 0, 185, 105);
    // idClicked comes from a click and not from setChecked, so SetItemIndex called by code runs no
    // Click. Qt unticks the chosen button when it is clicked again; SetItemIndex ticks it back.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        SafeCall(
            [this, id] {
                SetItemIndex(id);
                Click();
            },
            this);
    });
}

TRadioGroup::~TRadioGroup()
{
    m_items->OnChanged = nullptr;
}

QGroupBox* TRadioGroup::GroupBox() const
{
    return static_cast<QGroupBox*>(Widget());
}

void TRadioGroup::ShowCaption()
{
    if (GroupBox())
        GroupBox()->setTitle(m_caption);
}

void TRadioGroup::SetItems(TStrings* items)
{
    if (items && items != m_items.get())
        m_items->Assign(*items);
}

QWidget* TRadioGroup::Button(int index) const
{
    return m_group ? m_group->button(index) : nullptr;
}

// Replaces the buttons after a change of the list, with button id equal to item index. A choice
// beyond the new end becomes -1: with index 3 chosen, shrinking the list to 3 entries leaves none.
void TRadioGroup::Rebuild()
{
    if (!GroupBox())
        return;
    for (QAbstractButton* b : m_group->buttons()) {
        m_group->removeButton(b);
        delete b;
    }
    for (int i = 0; i < m_list.size(); ++i) {
        auto* b = new QRadioButton(m_list[i], GroupBox());
        b->setAutoExclusive(false);
        m_group->addButton(b, i);
        GroupBox()->layout()->addWidget(b);
    }
    if (m_itemIndex >= m_list.size())
        m_itemIndex = -1;
    ShowItemIndex();
}

void TRadioGroup::SetItemIndex(int index)
{
    m_itemIndex = (index >= 0 && index < m_list.size()) ? index : -1;
    ShowItemIndex();
}

void TRadioGroup::ShowItemIndex()
{
    if (!m_group)
        return;
    for (QAbstractButton* b : m_group->buttons())
        b->setChecked(m_group->id(b) == m_itemIndex);
}

// ---- TGroupBox ----

TGroupBox::TGroupBox(TComponent* AOwner) : TStdControl(AOwner, new QGroupBox, clBtnFace)
{
    SetBounds(0, 0, 185, 105);
}

TGroupBox::~TGroupBox() = default;

QGroupBox* TGroupBox::GroupBox() const
{
    return static_cast<QGroupBox*>(Widget());
}

void TGroupBox::ShowCaption()
{
    if (GroupBox())
        GroupBox()->setTitle(m_caption);
}

// ---- TPanel ----

TPanel::TPanel(TComponent* AOwner) : TStdControl(AOwner, new QFrame, clBtnFace)
{
    auto* frame = static_cast<QFrame*>(Widget());
    frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    frame->setFocusPolicy(Qt::NoFocus);
    m_label = new QLabel(frame);
    m_label->setAlignment(Qt::AlignCenter);
    // Mouse events fall through the caption to the frame, so the panel gets clicks on its text
    // too.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(frame);
    layout->addWidget(m_label);
    SetBounds(0, 0, 185, 41);
}

TPanel::~TPanel() = default;

void TPanel::ShowCaption()
{
    if (Widget())
        m_label->setText(m_caption);
}

// ---- TListBox ----

TListBox::TListBox(TComponent* AOwner) : TStdControl(AOwner, new QListWidget, clWindow)
{
    m_items = std::make_unique<TListWidgetStrings>(List());
    SetBounds(0, 0, 121, 97);
    // itemClicked is not sent by setCurrentRow, so SetItemIndex runs no Click.
    connect(List(), &QListWidget::itemClicked, this, [this] { SafeCall([this] { Click(); }, this); });
}

TListBox::~TListBox() = default;

QListWidget* TListBox::List() const
{
    return static_cast<QListWidget*>(Widget());
}

void TListBox::SetItems(TStrings* items)
{
    if (items && items != m_items.get())
        m_items->Assign(*items);
}

int TListBox::ItemIndex() const
{
    return List() ? List()->currentRow() : -1;
}

void TListBox::SetItemIndex(int index)
{
    if (!List())
        return;
    if (index < 0 || index >= List()->count()) {
        List()->setCurrentRow(-1);
        List()->clearSelection();
        return;
    }
    List()->setCurrentRow(index);
}

// ---- TComboBox ----

TComboBox::TComboBox(TComponent* AOwner) : TStdControl(AOwner, new QComboBox, clWindow)
{
    m_items = std::make_unique<TComboBoxStrings>(Combo());
    Combo()->setEditable(true);
    Combo()->setInsertPolicy(QComboBox::NoInsert);
    SetBounds(0, 0, 145, 21);
    auto change = [this] {
        SafeCall(
            [this] {
                if (OnChange)
                    OnChange(this);
            },
            this);
    };
    connect(Combo(), &QComboBox::activated, this, change);
    connect(Combo(), &QComboBox::editTextChanged, this, [this, change] {
        // isModified is true for typing and false after the text was set by code or by a choice
        // from the list. Typing thus reports here, a choice reports through activated, and SetText
        // reports nothing.
        if (Combo() && Combo()->lineEdit() && Combo()->lineEdit()->isModified())
            change();
    });
}

TComboBox::~TComboBox() = default;

QComboBox* TComboBox::Combo() const
{
    return static_cast<QComboBox*>(Widget());
}

void TComboBox::SetItems(TStrings* items)
{
    if (items && items != m_items.get())
        m_items->Assign(*items);
}

int TComboBox::ItemIndex() const
{
    return Combo() ? Combo()->currentIndex() : -1;
}

void TComboBox::SetItemIndex(int index)
{
    if (!Combo())
        return;
    Combo()->setCurrentIndex(index >= 0 && index < Combo()->count() ? index : -1);
}

QString TComboBox::Text() const
{
    return Combo() ? Combo()->currentText() : QString();
}

void TComboBox::SetText(const QString& text)
{
    if (!Combo())
        return;
    const int at = Combo()->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (Combo()->isEditable()) {
        // The order matters: setCurrentIndex rewrites the edit with the item's text, or empties it
        // at -1, so the wanted text is set last.
        Combo()->setCurrentIndex(at);
        Combo()->setEditText(text);
    } else {
        Combo()->setCurrentIndex(at);
    }
}

void TComboBox::SetStyle(TComboBoxStyle style)
{
    m_style = style;
    if (Combo())
        Combo()->setEditable(style == csDropDown || style == csSimple);
    if (Combo() && Combo()->isEditable())
        Combo()->setInsertPolicy(QComboBox::NoInsert);
}

// ---- TTabSheet ----

TTabSheet::TTabSheet(TComponent* AOwner) : TStdControl(AOwner, new QWidget, clBtnFace) {}

TTabSheet::~TTabSheet()
{
    // Leaves the page control while this object is still a TTabSheet, so that its own SetParent
    // runs and reaches RemovePage.
    SetParent(nullptr);
}

TPageControl* TTabSheet::PageControl() const
{
    return qobject_cast<TPageControl*>(Parent());
}

void TTabSheet::SetPageControl(TPageControl* pageControl)
{
    SetParent(pageControl);
}

int TTabSheet::PageIndex() const
{
    TPageControl* pc = PageControl();
    return pc ? int(pc->m_pages.indexOf(const_cast<TTabSheet*>(this))) : -1;
}

void TTabSheet::SetParent(TWinControl* parent)
{
    if (parent == Parent())
        return;
    // PageControl() goes by the parent, so the old one must drop the page before the parent
    // changes, and the new one can take it only afterwards.
    if (TPageControl* old = PageControl())
        old->RemovePage(this);
    TStdControl::SetParent(parent);
    if (TPageControl* pc = PageControl())
        pc->InsertPage(this);
}

void TTabSheet::SetTabVisible(bool visible)
{
    m_tabVisible = visible;
    if (TPageControl* pc = PageControl())
        pc->ShowTabs();
}

void TTabSheet::ShowCaption()
{
    if (TPageControl* pc = PageControl())
        pc->ShowTabs();
}

// ---- TPageControl ----

TPageControl::TPageControl(TComponent* AOwner) : TStdControl(AOwner, new QWidget, clBtnFace)
{
    QWidget* w = Widget();
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tabBar = new QTabBar(w);
    m_tabBar->setDrawBase(true);
    m_stack = new QStackedWidget(w);
    layout->addWidget(m_tabBar);
    layout->addWidget(m_stack, 1);
    SetBounds(0, 0, 289, 193);
    // Acts on clicks instead of the current index, so OnChange follows a user's choice and
    // SetActivePage in code stays silent. A click beside the tabs gives -1 and is ignored.
    connect(m_tabBar, &QTabBar::tabBarClicked, this, [this](int index) {
        SafeCall(
            [this, index] {
                if (index < 0 || index >= m_pages.size() || m_pages[index] == m_active)
                    return;
                SetActivePageIndex(index);
                if (OnChange)
                    OnChange(this);
            },
            this);
    });
}

// The loop ends because each Free shortens m_pages: the sheet's destructor leaves its parent and
// so reaches RemovePage.
TPageControl::~TPageControl()
{
    // The sheets go with the control, as every child does, but while this
    // part of it is still whole.
    while (!m_pages.isEmpty())
        m_pages.last()->Free();
}

TTabSheet* TPageControl::Pages(int index) const
{
    if (index < 0 || index >= m_pages.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_pages.at(index);
}

// The tab must exist before SetActivePage, because ShowTabs goes through m_pages and addresses the
// tab of the same index. The first page, or one added while none is active, becomes the active
// one.
void TPageControl::InsertPage(TTabSheet* page)
{
    m_pages.append(page);
    if (page->Widget()) {
        m_stack->addWidget(page->Widget());
        page->Widget()->show();
    }
    m_tabBar->addTab(page->Caption());
    if (!m_active)
        SetActivePage(page);
    ShowTabs();
}

// Takes the page out of m_pages, tab bar and stack. With A, B, C and B active, removing B moves C
// to index 1 and leaves no active page, so ActivePageIndex gives -1.
void TPageControl::RemovePage(TTabSheet* page)
{
    const int at = int(m_pages.indexOf(page));
    if (at < 0)
        return;
    m_pages.removeAt(at);
    {
        const QSignalBlocker block(m_tabBar);
        m_tabBar->removeTab(at);
    }
    if (page->Widget())
        m_stack->removeWidget(page->Widget());
    if (m_active == page)
        SetActivePage(nullptr);
    ShowTabs();
}

void TPageControl::ShowTabs()
{
    const QSignalBlocker block(m_tabBar);
    for (int i = 0; i < m_pages.size(); ++i) {
        m_tabBar->setTabText(i, m_pages[i]->Caption());
        m_tabBar->setTabVisible(i, m_pages[i]->TabVisible());
    }
    const int active = ActivePageIndex();
    // Done after the visibility loop, as QTabBar may pick another current tab when the current one
    // is hidden. A page with a hidden tab can still be the active one.
    if (active >= 0)
        m_tabBar->setCurrentIndex(active);
    m_tabBar->setVisible(
        std::any_of(m_pages.begin(), m_pages.end(), [](const TTabSheet* p) { return p->TabVisible(); }));
}

void TPageControl::SetActivePage(TTabSheet* page)
{
    // Null is allowed and means no active page; a sheet of another control is refused before
    // anything changes.
    if (page && !m_pages.contains(page))
        throw EInvalidOperation(QStringLiteral("%1 is not a page of %2").arg(page->Name(), Name()));
    m_active = page;
    if (page && page->Widget())
        m_stack->setCurrentWidget(page->Widget());
    ShowTabs();
}

int TPageControl::ActivePageIndex() const
{
    return int(m_pages.indexOf(m_active));
}

void TPageControl::SetActivePageIndex(int index)
{
    SetActivePage(index >= 0 && index < m_pages.size() ? m_pages[index] : nullptr);
}

// ---- TBevel ----

namespace {

class TBevelWidget : public QWidget {
public:
    std::function<void(QPainter&)> OnPaint;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (OnPaint) {
            QPainter p(this);
            OnPaint(p);
        }
    }
};

}  // namespace

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner, new TBevelWidget)
{
    static_cast<TBevelWidget*>(Widget())->OnPaint = [this](QPainter& p) { Paint(p); };
    Widget()->setAttribute(Qt::WA_TransparentForMouseEvents);
    SetBounds(0, 0, 50, 50);
}

TBevel::~TBevel()
{
    // The callback holds a pointer to this control, so a later repaint of the widget must find it
    // empty.
    if (auto* w = static_cast<TBevelWidget*>(Widget()))
        w->OnPaint = nullptr;
}

void TBevel::SetShape(TBevelShape shape)
{
    m_shape = shape;
    if (Widget())
        Widget()->update();
}

void TBevel::SetStyle(TBevelStyle style)
{
    m_style = style;
    if (Widget())
        Widget()->update();
}

void TBevel::Paint(QPainter& p)
{
    const QColor shadow = ColorToQColor(clBtnShadow);
    const QColor light = ColorToQColor(clBtnHighlight);
    // Light comes from the top left: a lowered bevel has its dark edge there, a raised one its
    // bright edge.
    const QColor first = m_style == bsLowered ? shadow : light;
    const QColor second = m_style == bsLowered ? light : shadow;
    const int w = Widget()->width();
    const int h = Widget()->height();
    auto hline = [&](int y, const QColor& a, const QColor& b) {
        p.setPen(a);
        p.drawLine(0, y, w - 1, y);
        p.setPen(b);
        p.drawLine(0, y + 1, w - 1, y + 1);
    };
    auto vline = [&](int x, const QColor& a, const QColor& b) {
        p.setPen(a);
        p.drawLine(x, 0, x, h - 1);
        p.setPen(b);
        p.drawLine(x + 1, 0, x + 1, h - 1);
    };
    switch (m_shape) {
        case bsBox:
            p.setPen(first);
            p.drawLine(0, 0, w - 1, 0);
            p.drawLine(0, 0, 0, h - 1);
            p.setPen(second);
            p.drawLine(w - 1, 0, w - 1, h - 1);
            p.drawLine(0, h - 1, w - 1, h - 1);
            break;
        case bsFrame:
            p.setPen(first);
            // drawRect outlines one pixel more than the width it is given. At 50 wide the first
            // frame spans 0 to 48 and the second 1 to 49, which together look like a groove or a
            // ridge.
            p.drawRect(0, 0, w - 2, h - 2);
            p.setPen(second);
            p.drawRect(1, 1, w - 2, h - 2);
            break;
        case bsTopLine:
            hline(0, first, second);
            break;
        case bsBottomLine:
            // A line is two pixels thick, so it starts at h - 2: with a height of 50, rows 48 and
            // 49.
            hline(h - 2, first, second);
            break;
        case bsLeftLine:
            vline(0, first, second);
            break;
        case bsRightLine:
            vline(w - 2, first, second);
            break;
        case bsSpacer:
            break;
    }
}
