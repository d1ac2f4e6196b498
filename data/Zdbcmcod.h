#pragma once
// TDBCmbCodigoBox: a data-aware combo box that shows descriptions (Items) and
// keeps codes (Codigos, parallel to Items) in its field. Showing the field
// selects the item whose code equals the field's text (no selection when the
// code is absent or empty); picking an item puts the dataset into edit state
// and writes that item's code into the field. When the dataset cannot be
// edited a pick is not taken and the field's value is shown again. The box
// owns its data link and both lists; assigning a list copies it.
//
// TZsListCodigo: a list box with a parallel list of codes (Codigos), owned.

#include <QStringList>

#include <memory>

#include "platform/ui/Controls.h"

class QComboBox;
class QListWidget;
class TDataSource;
class TField;
class TFieldDataLink;

class TDBCmbCodigoBox : public TWinControl {
    Q_OBJECT
public:
    explicit TDBCmbCodigoBox(TComponent* AOwner);
    ~TDBCmbCodigoBox() override;

    QString DataField() const;
    void SetDataField(const QString& name);
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    TField* Field() const;
    QStringList Items() const { return FItems; }
    void SetItems(const QStringList& items);
    QStringList Codigos() const { return FCodigos; }
    void SetCodigos(const QStringList& codigos);
    int ItemIndex() const;
    QString Text() const;
    QComboBox* Combo() const { return m_combo; }
    // The code of the selected item; empty when nothing is selected.
    QString Codigo() const;

private:
    void MostrarCampo();
    void Elegido(int index);

    QComboBox* m_combo;
    std::unique_ptr<TFieldDataLink> m_link;
    QStringList FItems;
    QStringList FCodigos;
};

class TZsListCodigo : public TWinControl {
    Q_OBJECT
public:
    explicit TZsListCodigo(TComponent* AOwner);
    ~TZsListCodigo() override;
    QStringList Items() const;
    void SetItems(const QStringList& items);
    QStringList Codigos() const { return FCodigos; }
    void SetCodigos(const QStringList& codigos) { FCodigos = codigos; }
    QListWidget* List() const { return m_list; }
    // The code of the selected line; empty when nothing is selected.
    QString Codigo() const;

private:
    QListWidget* m_list;
    QStringList FCodigos;
};
