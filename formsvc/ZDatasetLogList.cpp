/*
 * Keeps one logger per dataset through weak pointers, so a logger destroyed elsewhere leaves a
 * null entry instead of a dangling one. Lookups, counts and changes clear such entries first, so
 * an index is good only until a logger dies or an entry is removed.
 */
#include "formsvc/ZDatasetLogList.h"

#include "platform/ui/Forms.h"

TZDatasetLogList::TZDatasetLogList(TComponent* AOwner, const QString& AUsua)
    : m_owner(AOwner), m_codUsua(AUsua)
{
}

void TZDatasetLogList::Prune() const
{
    m_items.removeIf([](const QPointer<TZDatasetLog>& p) { return p.isNull(); });
}

int TZDatasetLogList::Count() const
{
    Prune();
    return int(m_items.size());
}

TZDatasetLog* TZDatasetLogList::Items(int index) const
{
    Prune();
    if (index < 0 || index >= m_items.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_items.at(index);
}

int TZDatasetLogList::IndexOf(TDataSet* Dataset) const
{
    Prune();
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->DataSet() == Dataset)
            return i;
    }
    return -1;
}

int TZDatasetLogList::Add(TDataSet* Dataset)
{
    const int at = IndexOf(Dataset);
    if (at >= 0) {
        m_items[at]->SetUsuario(m_codUsua);
        m_items[at]->SetEnabled(true);
        return at;
    }
    // The weak m_owner is null when none was given or when it has since been destroyed.
    if (!m_owner)
        m_owner = static_cast<TApplication*>(Application);
    auto* log = new TZDatasetLog(m_owner);
    log->SetUsuario(m_codUsua);
    log->SetEnabled(true);
    try {
        log->SetDataSet(Dataset);
    } catch (...) {
        // The logger is not in the list yet, so it is freed here before the error goes on.
        log->Free();
        throw;
    }
    m_items.append(log);
    return int(m_items.size()) - 1;
}

int TZDatasetLogList::Remove(TDataSet* Dataset)
{
    const int at = IndexOf(Dataset);
    if (at >= 0)
        m_items.removeAt(at);
    return at;
}

void TZDatasetLogList::SetUsua(const QString& pStCodUsua)
{
    // The loop dereferences each entry, so null ones must go first.
    Prune();
    for (const QPointer<TZDatasetLog>& log : m_items)
        log->SetUsuario(pStCodUsua);
}
