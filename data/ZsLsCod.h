#pragma once
// TZsListCodigo: a list box that shows names while a parallel list of codes
// (Codigos, owned; its writer copies the given list) holds what each line
// stands for. Line i of the box goes with entry i of Codigos; the caller
// keeps the two lists in step. Codigo() gives the code of the selected line,
// empty when no line is selected or Codigos has no entry for it.

#include <QStringList>

#include "platform/ui/Controls.h"

class QListWidget;

class TZsListCodigo : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(QStringList Codigos READ Codigos WRITE SetCodigos)
public:
    explicit TZsListCodigo(TComponent* AOwner);
    ~TZsListCodigo() override;
    QStringList Items() const;
    void SetItems(const QStringList& items);
    QStringList Codigos() const { return FCodigos; }
    void SetCodigos(const QStringList& codigos) { FCodigos = codigos; }
    QListWidget* List() const { return m_list; }
    QString Codigo() const;

private:
    QListWidget* m_list;
    QStringList FCodigos;
};
