/*
 * Ties a Qt combo box and an optional list view to a dataset field that stores codes while the
 * user sees descriptions. Data flows in through MostrarCampo, which turns the field's text into a
 * row, and out through the link's update event, which writes Codigo() to the field. User actions
 * first ask the link for edit state and then mark the record modified; the field itself is written
 * later, when the link updates the record. Combo and list share one model, so a row number means
 * the same item in both.
 */
#include "data/Zdbcmcod.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "platform/db/DB.h"
#include "platform/db/DataSource.h"
#include "platform/ui/Forms.h"

// The combo of the box: opening the list goes through the box first, the
// simple style never drops a list down, and closing it lets the box show the
// field's value again.
class TCodigoCombo : public QComboBox {
public:
    explicit TCodigoCombo(TDBCmbCodigoBox* box) : m_box(box) {}

    void showPopup() override
    {
        if (m_box->FStyle == TComboBoxStyle::csSimple)
            return;
        // Entering edit state can show the stored value again, so it is done before the list
        // appears and not while it is open.
        SafeCall([this] { m_box->AbrirLista(); }, m_box);
        QComboBox::showPopup();
    }
    void hidePopup() override
    {
        QComboBox::hidePopup();
        SafeCall([this] { m_box->ListaCerrada(); }, m_box);
    }

private:
    TDBCmbCodigoBox* m_box;
};

TDBCmbCodigoBox::TDBCmbCodigoBox(TComponent* AOwner)
    : TWinControl(AOwner, new QWidget),
      m_combo(new TCodigoCombo(this)),
      m_lista(new QListView),
      m_link(std::make_unique<TFieldDataLink>()),
      m_items(std::make_unique<TComboBoxStrings>(m_combo))
{
    // New items may now hold the field's code; an unbound box keeps its pick.
    m_items->OnChanged = [this] {
        if (m_link->Field())
            MostrarCampo();
    };
    auto* layout = new QVBoxLayout(Widget());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_combo);
    layout->addWidget(m_lista);
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    // The list view shows the combo's own model, so items are never copied between the two.
    m_lista->setModel(m_combo->model());
    m_lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The list part belongs to the control: clicking it is not leaving it.
    m_lista->setFocusPolicy(Qt::NoFocus);
    m_lista->hide();
    // A new QComboBox has no edit part, so this call is needed even though FStyle already holds
    // csDropDown. It uses the link and the list view, which must exist by now.
    SetStyle(TComboBoxStyle::csDropDown);

    m_link->SetControl(this);
    m_link->OnDataChange = [this](TFieldDataLink*) { MostrarCampo(); };
    // Runs when the link updates the record, for example from DoExit. Text that matches no item
    // gives an empty code, and that is what the field receives.
    m_link->OnUpdateData = [this](TFieldDataLink*) {
        if (TField* f = m_link->Field())
            f->SetText(Codigo());
    };
    m_link->OnEditingChange = [this](TFieldDataLink*) { EdicionCambiada(); };
    m_link->OnFocusControl = [this](TField*) { m_combo->setFocus(); };

    m_combo->installEventFilter(this);
    m_lista->viewport()->installEventFilter(this);
    // Qt emits activated for user choices only, so selecting a row in code never reaches Elegido.
    QObject::connect(m_combo, &QComboBox::activated, this,
                     [this](int index) { SafeCall([this, index] { Elegido(index); }, this); });
    // Keeps the list view on the combo's row. MostrarCampo and SetItemIndex block the combo's
    // signals, so they move the list themselves.
    QObject::connect(m_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QSignalBlocker block(m_lista->selectionModel());
        m_lista->setCurrentIndex(m_combo->model()->index(index, 0));
    });
    QObject::connect(m_lista, &QListView::clicked, this, [this](const QModelIndex& index) {
        SafeCall(
            [this, index] {
                // Setting the index in code emits no activated signal, so Elegido is called by
                // hand.
                m_combo->setCurrentIndex(index.row());
                Elegido(index.row());
            },
            this);
    });
}

TDBCmbCodigoBox::~TDBCmbCodigoBox()
{
    // The widgets outlive this part of the box; their events must not reach it.
    if (Widget()) {
        m_combo->removeEventFilter(this);
        if (QLineEdit* e = m_combo->lineEdit())
            e->removeEventFilter(this);
        m_lista->viewport()->removeEventFilter(this);
    }
    // Cleared before the source is detached, so that a change reported by the link cannot run
    // MostrarCampo or EdicionCambiada during destruction.
    m_link->OnDataChange = nullptr;
    m_link->OnEditingChange = nullptr;
    SetDataSource(nullptr);
}

QString TDBCmbCodigoBox::DataField() const
{
    return m_link->FieldName();
}
void TDBCmbCodigoBox::SetDataField(const QString& name)
{
    m_link->SetFieldName(name);
}
TDataSource* TDBCmbCodigoBox::DataSource() const
{
    return m_link->DataSource();
}
// The notification request moves from the old source to the new one, so Notification hears when
// the current source is freed and no former source keeps a reference to the box.
void TDBCmbCodigoBox::SetDataSource(TDataSource* source)
{
    if (TDataSource* old = m_link->DataSource())
        old->RemoveFreeNotification(this);
    m_link->SetDataSource(source);
    if (source)
        source->FreeNotification(this);
}
TField* TDBCmbCodigoBox::Field() const
{
    return m_link->Field();
}
bool TDBCmbCodigoBox::ReadOnly() const
{
    return m_link->ReadOnly();
}
void TDBCmbCodigoBox::SetReadOnly(bool readOnly)
{
    m_link->SetReadOnly(readOnly);
}

void TDBCmbCodigoBox::Notification(TComponent* component, TOperation operation)
{
    TWinControl::Notification(component, operation);
    if (operation == opRemove && m_link && component == m_link->DataSource())
        m_link->SetDataSource(nullptr);
}

void TDBCmbCodigoBox::SetStyle(TComboBoxStyle style)
{
    // A control grid paints every row from one data source; the simple
    // style's list part cannot be replicated there.
    if (style == TComboBoxStyle::csSimple && FDataSourceFixed)
        throw EDatabaseError(QStringLiteral("Valor no asignado"));
    FStyle = style;
    const bool conEdicion = style == TComboBoxStyle::csDropDown || style == TComboBoxStyle::csSimple;
    // Turning editing on creates a new line edit and turning it off deletes it, so the filter and
    // the signal are attached on each such change. Going from csDropDown to csSimple keeps the
    // same line edit and must not connect it twice.
    if (m_combo->isEditable() != conEdicion) {
        const QSignalBlocker block(m_combo);
        m_combo->setEditable(conEdicion);
        if (conEdicion) {
            QLineEdit* e = m_combo->lineEdit();
            e->installEventFilter(this);
            QObject::connect(e, &QLineEdit::textEdited, this,
                             [this] { SafeCall([this] { Cambio(); }, this); });
        }
    }
    m_lista->setVisible(style == TComboBoxStyle::csSimple);
    // A new line edit starts writable and without the field's value; these two calls bring it in
    // line with the link.
    EdicionCambiada();
    MostrarCampo();
}

void TDBCmbCodigoBox::SetItems(TStrings* items)
{
    m_items->Assign(*items);
}

void TDBCmbCodigoBox::SetItems(const QStringList& items)
{
    m_items->Assign(items);
}

// Codes may arrive after the field has its value, so the matching row is looked up again. On a box
// without a field this clears the selection.
void TDBCmbCodigoBox::SetCodigos(const QStringList& codigos)
{
    FCodigos = codigos;
    MostrarCampo();
}

// In an editable combo the text can differ from the current row, so the text decides. The current
// row is tried first because descriptions may repeat: with "Otros" in rows 1 and 3 and row 3
// current, the answer is 3, while findText alone would give 1.
int TDBCmbCodigoBox::ItemIndex() const
{
    const int i = m_combo->currentIndex();
    if (!m_combo->isEditable())
        return i;
    const QString texto = m_combo->currentText();
    if (i >= 0 && m_combo->itemText(i) == texto)
        return i;
    return m_combo->findText(texto, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void TDBCmbCodigoBox::SetItemIndex(int index)
{
    const QSignalBlocker block(m_combo);
    // An index outside the list becomes -1, which clears the selection in both widgets.
    m_combo->setCurrentIndex(index >= 0 && index < m_combo->count() ? index : -1);
    const QSignalBlocker blockList(m_lista->selectionModel());
    m_lista->setCurrentIndex(m_combo->model()->index(m_combo->currentIndex(), 0));
}

QString TDBCmbCodigoBox::Text() const
{
    return m_combo->currentText();
}

// With Items "Activo", "Baja" and Codigos "A", "B", the text "Baja" gives row 1 and code "B",
// while "baja" matches nothing and gives an empty text. A row beyond the end of Codigos also gives
// an empty text.
QString TDBCmbCodigoBox::Codigo() const
{
    const int i = ItemIndex();
    return i >= 0 ? FCodigos.value(i) : QString();
}

void TDBCmbCodigoBox::SelectAll()
{
    if (QLineEdit* e = m_combo->lineEdit())
        e->selectAll();
}

void TDBCmbCodigoBox::MostrarCampo()
{
    TField* f = m_link->Field();
    if (!f) {
        const QSignalBlocker block(m_combo);
        m_combo->setCurrentIndex(-1);
        if (QLineEdit* e = m_combo->lineEdit())
            e->setText(ComponentState().Contains(csDesigning) ? Name() : QString());
        return;
    }
    const QString texto = f->Text();
    // Leaves the selection alone if it already stands for the field's code, which keeps the chosen
    // row when two rows share a code. An empty field must not take this exit: unmatched typed text
    // has an empty code too, and it has to be cleared below.
    if (!texto.isEmpty() && Codigo() == texto)
        return;
    // With codes "A" and "B", the text "B" gives row 1. An unknown code gives -1, for which
    // itemText is empty, so the edit part is blanked as well.
    const int i = texto.isEmpty() ? -1 : int(FCodigos.indexOf(texto));
    // The drop-down styles repaint once, after the change.
    const bool suspender = FStyle != TComboBoxStyle::csSimple;
    if (suspender)
        m_combo->setUpdatesEnabled(false);
    {
        const QSignalBlocker block(m_combo);
        m_combo->setCurrentIndex(i);
        if (QLineEdit* e = m_combo->lineEdit())
            e->setText(m_combo->itemText(i));
    }
    {
        const QSignalBlocker block(m_lista->selectionModel());
        m_lista->setCurrentIndex(m_combo->model()->index(i, 0));
    }
    if (suspender)
        m_combo->setUpdatesEnabled(true);
}

// The event filter sees a key before the line edit does. When Tecla enters edit state, this lifts
// the read-only flag in time for that same key to be typed.
void TDBCmbCodigoBox::EdicionCambiada()
{
    if (QLineEdit* e = m_combo->lineEdit())
        e->setReadOnly(!m_link->Editing());
}

void TDBCmbCodigoBox::Elegido(int index)
{
    if (!m_link->Edit()) {
        // The dataset cannot take the pick: the list closes and the field's
        // value is shown again.
        m_combo->hidePopup();
        MostrarCampo();
        return;
    }
    // Entering edit state shows the stored value again; the pick stands.
    {
        const QSignalBlocker block(m_combo);
        m_combo->setCurrentIndex(index);
    }
    // Click handlers already see the pick through ItemIndex() and Codigo(), but this method has
    // not written it to the field.
    TControl::Click();
    m_link->Modified();
}

// Connected to textEdited, which Qt emits for user edits and not for setText, so showing a value
// does not count as a change. For typed keys Tecla has already asked for edit state.
void TDBCmbCodigoBox::Cambio()
{
    m_link->Edit();
    if (OnChange)
        OnChange(this);
    m_link->Modified();
}

void TDBCmbCodigoBox::AbrirLista()
{
    m_link->Edit();
}

// While the dataset is being edited the selection stands; otherwise a row left selected without
// edit state is replaced by the field's value.
void TDBCmbCodigoBox::ListaCerrada()
{
    if (!m_link->Editing())
        MostrarCampo();
}

bool TDBCmbCodigoBox::Tecla(int key, Qt::KeyboardModifiers mods, const QString& text)
{
    TField* f = m_link->Field();
    const bool control = mods.testFlag(Qt::ControlModifier);
    // Only a single character can count as printable; longer or empty key text leaves c null.
    const QChar c = text.size() == 1 ? text.at(0) : QChar();
    const bool imprimible = !control && !c.isNull() && c.isPrint();
    if (imprimible && f && !f->IsValidChar(c)) {
        QApplication::beep();
        return false;
    }
    if (key == Qt::Key_Escape) {
        m_link->Reset();
        SelectAll();
        return false;
    }
    // These keys would move the selection, so they pass only if the dataset can be edited.
    if (key == Qt::Key_Up || key == Qt::Key_Down)
        return m_link->Edit();
    // The result of Edit() is not needed: if it fails, the edit part stays read-only and the key
    // changes nothing there.
    if (imprimible || key == Qt::Key_Backspace || (control && (key == Qt::Key_V || key == Qt::Key_X)))
        m_link->Edit();
    return true;
}

// Returning true swallows the event, so the results of Edit() and Tecla are negated before they
// are returned.
bool TDBCmbCodigoBox::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type t = event->type();
    if (watched == m_lista->viewport()) {
        // With the dataset not editable the list part ignores the click.
        if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick) {
            bool editable = true;
            SafeCall([this, &editable] { editable = m_link->Edit(); }, this);
            return !editable;
        }
        return false;
    }
    if (watched != m_combo && watched != m_combo->lineEdit())
        return false;
    if (t == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        bool pasa = true;
        SafeCall([&] { pasa = Tecla(k->key(), k->modifiers(), k->text()); }, this);
        return !pasa;
    }
    // Opening the list or another window is not leaving the control.
    if (t == QEvent::FocusOut && watched == m_combo) {
        const Qt::FocusReason r = static_cast<QFocusEvent*>(event)->reason();
        if (r != Qt::PopupFocusReason && r != Qt::ActiveWindowFocusReason)
            SafeCall([this] { DoExit(); }, this);
    }
    return false;
}

void TDBCmbCodigoBox::DoExit()
{
    try {
        // Makes the link call OnUpdateData, which writes the code of the selected item to the
        // field.
        m_link->UpdateRecord();
    } catch (...) {
        SelectAll();
        m_combo->setFocus();
        throw;
    }
}
