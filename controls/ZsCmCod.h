#pragma once
// TZsCmbCodigo: a combo box that keeps a list of codes parallel to its items:
// entry i of Codigos is the code of item i. The query-by-example dialog reads
// the code of the chosen operator from it; the master form chooses its
// company with one. Assigning Codigos copies the given lines; the combo owns
// its list. OnChange fires (through SafeCall) when the user picks an item;
// setting ItemIndex in code does not fire it. Items is the combo's own item
// list: changing item i changes what the combo shows.

#include <QString>
#include <QStringList>

#include <memory>

#include "platform/core/Classes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ItemStrings.h"

class QComboBox;

class TZsCmbCodigo : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(TStrings* Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
public:
    explicit TZsCmbCodigo(TComponent* AOwner);
    ~TZsCmbCodigo() override;

    TStringList* Codigos() const { return m_codigos.get(); }
    void SetCodigos(const TStrings& codigos) { m_codigos->Assign(codigos); }
    void SetCodigos(const QStringList& codigos) { m_codigos->Assign(codigos); }

    TStrings* Items() const { return m_items.get(); }
    void SetItems(TStrings* items);
    // Replaces the items; nothing is selected afterwards.
    void SetItems(const QStringList& items);
    int ItemIndex() const;
    void SetItemIndex(int index);
    QString Text() const;
    // The code of the chosen item; empty without choice or without code.
    QString CodigoActual() const;

    // Picks an item as the user would: sets ItemIndex and fires OnChange.
    void Elegir(int index);

    QComboBox* Combo() const { return m_combo; }

    TNotifyEvent OnChange;

private:
    QComboBox* m_combo;
    std::unique_ptr<TStringList> m_codigos;
    std::unique_ptr<TComboBoxStrings> m_items;
};
