#pragma once
// TZsListCodigo: a list box that shows names while a parallel list of codes
// (Codigos, owned; its writer copies the given list) holds what each line
// stands for. Line i of the box goes with entry i of Codigos; the caller
// keeps the two lists in step. Codigo() gives the code of the selected line,
// empty when no line is selected or Codigos has no entry for it. Items is
// the list box's own lines (changing item i changes the line shown);
// ItemIndex the selected line, -1 for none.

#include <QStringList>

#include <memory>

#include "platform/ui/Controls.h"
#include "platform/ui/ItemStrings.h"

class QListWidget;

class TZsListCodigo : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(TStrings* Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(QStringList Codigos READ Codigos WRITE SetCodigos)
public:
    explicit TZsListCodigo(TComponent* AOwner);
    ~TZsListCodigo() override;
    TStrings* Items() const { return m_items.get(); }
    void SetItems(TStrings* items) { m_items->Assign(*items); }
    void SetItems(const QStringList& items) { m_items->Assign(items); }
    int ItemIndex() const;
    void SetItemIndex(int index);
    QStringList Codigos() const { return FCodigos; }
    void SetCodigos(const QStringList& codigos) { FCodigos = codigos; }
    QListWidget* List() const { return m_list; }
    QString Codigo() const;

private:
    QListWidget* m_list;
    std::unique_ptr<TListWidgetStrings> m_items;
    QStringList FCodigos;
};
