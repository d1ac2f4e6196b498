/*
 * Ties the current row of a list widget to a separate list of codes by index.
 */
#include "data/ZsLsCod.h"

#include <QListWidget>

TZsListCodigo::TZsListCodigo(TComponent* AOwner)
    : TWinControl(AOwner, new QListWidget),
      m_list(static_cast<QListWidget*>(Widget())),
      m_items(std::make_unique<TListWidgetStrings>(m_list))
{
}

TZsListCodigo::~TZsListCodigo() = default;

int TZsListCodigo::ItemIndex() const
{
    return m_list->currentRow();
}

void TZsListCodigo::SetItemIndex(int index)
{
    // An index outside the rows clears the selection: with 3 rows, 3 and -5 both become -1.
    m_list->setCurrentRow(index >= 0 && index < m_list->count() ? index : -1);
}

QString TZsListCodigo::Codigo() const
{
    const int i = m_list->currentRow();
    return i >= 0 ? FCodigos.value(i) : QString();
}
