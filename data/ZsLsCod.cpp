#include "data/ZsLsCod.h"

#include <QListWidget>

TZsListCodigo::TZsListCodigo(TComponent* AOwner)
    : TWinControl(AOwner, new QListWidget), m_list(static_cast<QListWidget*>(Widget()))
{
}

TZsListCodigo::~TZsListCodigo() = default;

QStringList TZsListCodigo::Items() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i)
        out << m_list->item(i)->text();
    return out;
}

void TZsListCodigo::SetItems(const QStringList& items)
{
    m_list->clear();
    m_list->addItems(items);
}

QString TZsListCodigo::Codigo() const
{
    const int i = m_list->currentRow();
    return i >= 0 ? FCodigos.value(i) : QString();
}
