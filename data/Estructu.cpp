/*
 * Company and collection point at each other, and both ends change together: the constructor
 * enters the company in the list, the destructor takes it out, and the collection deletes whatever
 * is still listed.
 */
#include "data/Estructu.h"

#include "platform/core/Exceptions.h"

namespace Estructu {

TPrograma::TPrograma(const char16_t* pPath, const QString& pStDllName, const QString& pStCodProg, WId pHandle,
                     WId pFormaH)
    : PatProg(pPath ? QString::fromUtf16(pPath) : QString()),
      NomProg(pStDllName),
      CodProg(pStCodProg),
      Handle(pHandle),
      FormaH(pFormaH)
{
}

TEmpresa::TEmpresa(TEmpresas* Collection)
{
    if (Collection) {
        m_collection = Collection;
        Collection->m_items.append(this);
    }
}

TEmpresa::~TEmpresa()
{
    if (m_collection)
        m_collection->m_items.removeOne(this);
}

void TEmpresa::Assign(const QObject* Source)
{
    if (auto* other = qobject_cast<const TEmpresa*>(Source)) {
        SetLogo(other->Logo());
        return;
    }
    // A null Source also arrives here, since qobject_cast returns null for it.
    const QString sourceName = Source ? QString::fromLatin1(Source->metaObject()->className()) : "nil";
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a TEmpresa").arg(sourceName));
}

void TEmpresa::SetLogo(const QImage& Value)
{
    // A deep copy: the caller may go on drawing on its own image.
    m_logo = Value.copy();
}

int TEmpresa::Index() const
{
    // The cast only matches the list's pointer type; indexOf compares addresses and changes
    // nothing.
    return m_collection ? int(m_collection->m_items.indexOf(const_cast<TEmpresa*>(this))) : -1;
}

TEmpresas::TEmpresas(QObject* Owner) : m_owner(Owner) {}

TEmpresas::~TEmpresas()
{
    Clear();
}

TEmpresa* TEmpresas::Add()
{
    // The constructor already appends; a second append here would make Clear delete the company
    // twice.
    return new TEmpresa(this);
}

void TEmpresas::CheckIndex(int Index) const
{
    // With three companies, 2 passes while 3 and -1 raise.
    if (Index < 0 || Index >= m_items.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

TEmpresa* TEmpresas::GetItem(int Index) const
{
    CheckIndex(Index);
    return m_items[Index];
}

void TEmpresas::SetItem(int Index, const TEmpresa* Value)
{
    CheckIndex(Index);
    m_items[Index]->Assign(Value);
}

void TEmpresas::Clear()
{
    while (!m_items.isEmpty()) {
        TEmpresa* last = m_items.takeLast();
        // Unlinked first, so the destructor does not search the list for an entry already taken
        // out.
        last->m_collection = nullptr;
        delete last;
    }
}

}  // namespace Estructu
