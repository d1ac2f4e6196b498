#pragma once
// TDBCmbCodigoBox: a data-aware combo box that shows descriptions (Items) and
// keeps codes (Codigos, parallel to Items) in its field. The text exchanged
// with the field is a code: showing the field selects the item whose code
// equals the field's text (no selection when the code is absent or empty);
// writing puts the code of the selected item, or an empty text, back as the
// field's text. The box owns its data link and both lists; assigning a list
// copies it and shows the field's value again. Items is the combo's own item
// list: changing item i changes what the combo shows. Setting ItemIndex in
// code selects an item without touching the field.
//
// Editing follows the dataset: a pick, a typed change or an opened list first
// puts the dataset into edit state (through the data source's AutoEdit) and
// then marks the record modified; the field is written when the control is
// left (DoExit) or when the dataset asks its links before a post. When the
// dataset cannot be edited a pick is not taken and the field's value is
// shown again, a click on the list part of the simple style is ignored and
// the up and down keys do nothing. The edit part of the styles that have one
// is read-only unless the dataset is being edited. Keys: a printable
// character the field does not accept beeps and is dropped; backspace,
// Ctrl+V, Ctrl+X and printable characters put the dataset into edit state;
// Escape shows the field's value again, selects the whole text and is
// dropped. A failed write on leaving selects the text, takes the focus back
// and raises the error again (from the focus event it goes to the
// application's exception handler).
//
// Style csSimple shows the list under the edit part instead of a drop-down;
// choosing it while the data source is fixed (the box is replicated by a
// control grid) raises EDatabaseError "Valor no asignado" and keeps the style.
// Freeing the data source clears DataSource.

#include <QStringList>

#include <memory>

#include "platform/ui/Controls.h"
#include "platform/ui/StdControls.h"  // TComboBoxStyle
#include "platform/ui/ItemStrings.h"

class QComboBox;
class QListView;
class TDataSource;
class TField;
class TFieldDataLink;


class TDBCmbCodigoBox : public TWinControl {
    Q_OBJECT
    Q_MOC_INCLUDE("platform/db/DataSource.h")
    Q_PROPERTY(TDataSource* DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(TStrings* Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(QStringList Codigos READ Codigos WRITE SetCodigos)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
public:
    explicit TDBCmbCodigoBox(TComponent* AOwner);
    ~TDBCmbCodigoBox() override;

    QString DataField() const;
    void SetDataField(const QString& name);
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    TField* Field() const;
    TStrings* Items() const { return m_items.get(); }
    void SetItems(TStrings* items);
    void SetItems(const QStringList& items);
    QStringList Codigos() const { return FCodigos; }
    void SetCodigos(const QStringList& codigos);
    bool ReadOnly() const;
    void SetReadOnly(bool readOnly);
    TComboBoxStyle Style() const { return FStyle; }
    void SetStyle(TComboBoxStyle style);
    // Set by a control grid whose rows share one data source.
    bool DataSourceFixed() const { return FDataSourceFixed; }
    void SetDataSourceFixed(bool fixed) { FDataSourceFixed = fixed; }
    // The link a control grid asks for when it replicates the box.
    TFieldDataLink* DataLink() const { return m_link.get(); }

    // The selected item: for the styles with an edit part, the item whose
    // text equals the edit text; -1 when none.
    int ItemIndex() const;
    void SetItemIndex(int index);
    QString Text() const;
    // The code of the selected item; empty when nothing is selected.
    QString Codigo() const;
    QComboBox* Combo() const { return m_combo; }
    // The list part shown by the simple style.
    QListView* Lista() const { return m_lista; }

    // Writes the record as leaving the control does.
    void DoExit();
    // Selects the whole text of the edit part.
    void SelectAll();

    TNotifyEvent OnChange;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TCodigoCombo;
    void MostrarCampo();
    void Elegido(int index);
    void Cambio();
    void AbrirLista();
    void ListaCerrada();
    void EdicionCambiada();
    // False when the key must be dropped.
    bool Tecla(int key, Qt::KeyboardModifiers mods, const QString& text);

    QComboBox* m_combo;
    QListView* m_lista;
    std::unique_ptr<TFieldDataLink> m_link;
    std::unique_ptr<TComboBoxStrings> m_items;
    QStringList FCodigos;
    TComboBoxStyle FStyle = TComboBoxStyle::csDropDown;
    bool FDataSourceFixed = false;
};
