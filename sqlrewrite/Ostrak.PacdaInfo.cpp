/*
 * Keeps filter entries by table and column, and one item per combination of IniModu, CodEmpr and
 * CodUsua. Names are compared through PacdaKey, and a special marker in place of a column stands
 * for the whole table. Searching with the marker matches whichever column comes first, while
 * adding compares exactly, so the two must not be interchanged. Entries are held by unique_ptr:
 * pointers to them survive additions but not removal, and indexes shift when an earlier entry is
 * erased. Items made by the list share its one table dictionary.
 */
#include "sqlrewrite/Ostrak.PacdaInfo.h"

#include "platform/db/ADConnection.h"

// A string of one null character, with length 1, so it differs from an empty or blank column name,
// whose key is "".
QString PacdaTableMarker()
{
    return QString(QChar(0));
}

// Leaves the marker unchanged. Unlike ZDiccKey, trimmed() cuts only whitespace at the ends, not
// other control characters.
QString PacdaKey(const QString& Name)
{
    if (Name == PacdaTableMarker())
        return Name;
    return Name.trimmed().toUpper();
}

namespace {

bool IsMarker(const QString& FieldName)
{
    return FieldName == PacdaTableMarker();
}

}  // namespace

// ---- TZPacdaInfoOrigFiltDicc ----

TZPacdaInfoOrigFilt& TZPacdaInfoOrigFiltDicc::Add(const QString& FieldName, TFieldType FieldType)
{
    const QString key = PacdaKey(FieldName);
    // A field that is already present is returned with its first FieldType; the type passed now is
    // ignored.
    const auto found = m_index.constFind(key);
    if (found != m_index.constEnd())
        return *m_items[size_t(found.value())];
    auto entry = std::make_unique<TZPacdaInfoOrigFilt>();
    entry->FieldName = key;
    entry->FieldType = FieldType;
    // The index is taken before push_back, when the size equals the position the entry is about to
    // get.
    m_index.insert(key, int(m_items.size()));
    m_items.push_back(std::move(entry));
    return *m_items.back();
}

bool TZPacdaInfoOrigFiltDicc::ContainsKey(const QString& FieldName) const
{
    return m_index.contains(PacdaKey(FieldName));
}

TZPacdaInfoOrigFilt* TZPacdaInfoOrigFiltDicc::Find(const QString& FieldName) const
{
    const auto found = m_index.constFind(PacdaKey(FieldName));
    return found == m_index.constEnd() ? nullptr : m_items[size_t(found.value())].get();
}

void TZPacdaInfoOrigFiltDicc::Clear()
{
    // Both containers go together, since m_index holds positions in m_items. Pointers from Find
    // and references from Add end here.
    m_index.clear();
    m_items.clear();
}

// ---- TZPacdaInfoItem ----

TZPacdaInfoItem::TZPacdaInfoItem(QObject* AOwner, TZDiccTables* ADiccTablas) : m_owner(AOwner)
{
    // Without a dictionary from the caller the item makes and owns one. A dictionary passed in is
    // only pointed to and must outlive the item's use of it.
    if (!ADiccTablas) {
        m_ownDicc = std::make_unique<TZDiccTables>(AOwner);
        ADiccTablas = m_ownDicc.get();
    }
    m_dicc = ADiccTablas;
}

TZPacdaInfoItem::~TZPacdaInfoItem() = default;

// ---- TZPacdaInfoFiltrosCampo ----

int TZPacdaInfoFiltrosCampo::IndexOf(const QString& TableName, const QString& FieldName) const
{
    const QString table = PacdaKey(TableName);
    const QString field = PacdaKey(FieldName);
    // The wildcard works one way: searching T with the marker finds T.A, but searching T.A does
    // not find an entry stored with the marker.
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->TableName == table && (IsMarker(field) || m_items[i]->FieldName == field))
            return int(i);
    return -1;
}

int TZPacdaInfoFiltrosCampo::IndexOf(const QString& TableName) const
{
    return IndexOf(TableName, PacdaTableMarker());
}

bool TZPacdaInfoFiltrosCampo::Contains(const QString& TableName, const QString& FieldName) const
{
    return IndexOf(TableName, FieldName) >= 0;
}

int TZPacdaInfoFiltrosCampo::Add(const QString& TableName, const QString& FieldName)
{
    const QString table = PacdaKey(TableName);
    const QString field = PacdaKey(FieldName);
    // Compares exactly instead of calling IndexOf, which would take any column of the table as a
    // match for the marker.
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->TableName == table && m_items[i]->FieldName == field)
            return int(i);
    // A specific column replaces the whole-table entry: adding T with the marker and then T.A
    // leaves only T.A. In the other order the marker is appended beside the column.
    if (!IsMarker(field)) {
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (m_items[i]->TableName == table && IsMarker(m_items[i]->FieldName)) {
                m_items.erase(m_items.begin() + std::ptrdiff_t(i));
                // The exact comparison above allows at most one marker entry per table, so the
                // search can stop, and the loop does not go on over the vector it has just
                // changed.
                break;
            }
        }
    }
    auto entry = std::make_unique<TZPacdaInfoFiltroCampo>();
    entry->TableName = table;
    entry->FieldName = field;
    m_items.push_back(std::move(entry));
    return int(m_items.size()) - 1;
}

TZPacdaInfoFiltroCampo* TZPacdaInfoFiltrosCampo::ItemByKey(const QString& TableName, const QString& FieldName)
{
    const int i = IndexOf(TableName, FieldName);
    return i < 0 ? nullptr : m_items[size_t(i)].get();
}

// The pointers are in list order and still belong to this list; removing an entry invalidates its
// pointer.
QList<TZPacdaInfoFiltroCampo*> TZPacdaInfoFiltrosCampo::ItemsByTable(const QString& TableName)
{
    const QString table = PacdaKey(TableName);
    QList<TZPacdaInfoFiltroCampo*> found;
    for (const auto& item : m_items)
        if (item->TableName == table)
            found << item.get();
    return found;
}

// Erases one entry at most and returns the index it had, or -1. With the marker that is the first
// entry of the table.
int TZPacdaInfoFiltrosCampo::Remove(const QString& TableName, const QString& FieldName)
{
    const int i = IndexOf(TableName, FieldName);
    if (i >= 0)
        m_items.erase(m_items.begin() + i);
    return i;
}

// ---- TZPacdaInfoFiltrosRelacion ----

int TZPacdaInfoFiltrosRelacion::IndexOf(const QString& TableName, const QString& FieldName) const
{
    const QString table = PacdaKey(TableName);
    const QString field = PacdaKey(FieldName);
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->TableName == table && (IsMarker(field) || m_items[i]->FieldName == field))
            return int(i);
    return -1;
}

int TZPacdaInfoFiltrosRelacion::Add(const QString& TableName, const QString& FieldName)
{
    const QString table = PacdaKey(TableName);
    // The marker is stored as an empty column name, so the marker and a blank name lead to the
    // same entry.
    const QString field = IsMarker(FieldName) ? QString() : PacdaKey(FieldName);
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->TableName == table && m_items[i]->FieldName == field)
            return int(i);
    auto entry = std::make_unique<TZPacdaInfoFiltroRelacion>();
    // Index counts from 1 while the method returns a position from 0: the first entry has Index 1
    // and gives 0. Remove does not renumber the rest.
    entry->Index = int(m_items.size()) + 1;
    entry->TableName = table;
    entry->FieldName = field;
    m_items.push_back(std::move(entry));
    return int(m_items.size()) - 1;
}

TZPacdaInfoFiltroRelacion* TZPacdaInfoFiltrosRelacion::ItemByKey(const QString& TableName,
                                                                 const QString& FieldName)
{
    const int i = IndexOf(TableName, FieldName);
    return i < 0 ? nullptr : m_items[size_t(i)].get();
}

// A column removes one entry, the marker removes every entry of the table.
int TZPacdaInfoFiltrosRelacion::Remove(const QString& TableName, const QString& FieldName)
{
    if (!IsMarker(FieldName)) {
        const int i = IndexOf(TableName, FieldName);
        if (i >= 0)
            m_items.erase(m_items.begin() + i);
        return i;
    }
    int last = -1;
    // Searches again after each erase because positions move. With T.A, U.B, T.C it erases 0,
    // finds T.C now at 1, and returns 1, the last position erased.
    for (int i = IndexOf(TableName, FieldName); i >= 0; i = IndexOf(TableName, FieldName)) {
        m_items.erase(m_items.begin() + i);
        last = i;
    }
    return last;
}

// ---- TZPacdaInfoList ----

TZPacdaInfoList::TZPacdaInfoList(QObject* AOwner, TADConnection* AConnection)
    : m_owner(AOwner), m_dicc(std::make_unique<TZDiccTables>(AOwner))
{
    // Without a connection the dictionary still exists and simply has no database to read from.
    if (AConnection)
        m_dicc->SetConnection(AConnection);
}

TZPacdaInfoList::~TZPacdaInfoList() = default;

int TZPacdaInfoList::IndexOf(const QString& pIniModu, int pCodEmpr, const QString& pCodUsua) const
{
    const QString modu = PacdaKey(pIniModu);
    const QString usua = PacdaKey(pCodUsua);
    for (size_t i = 0; i < m_items.size(); ++i) {
        const TZPacdaInfoItem& item = *m_items[i];
        // The stored texts keep the caller's spelling, so both sides are converted on each
        // comparison; CodEmpr must be equal as a number.
        if (PacdaKey(item.IniModu) == modu && item.CodEmpr == pCodEmpr && PacdaKey(item.CodUsua) == usua)
            return int(i);
    }
    return -1;
}

int TZPacdaInfoList::Add(const QString& pIniModu, int pCodEmpr, const QString& pCodUsua)
{
    const int found = IndexOf(pIniModu, pCodEmpr, pCodUsua);
    if (found >= 0)
        return found;
    // Handing over the list's dictionary lets a table read for one item serve the others without
    // another read.
    auto item = std::make_unique<TZPacdaInfoItem>(m_owner, m_dicc.get());
    item->IniModu = pIniModu;
    item->CodEmpr = pCodEmpr;
    item->CodUsua = pCodUsua;
    m_items.push_back(std::move(item));
    return int(m_items.size()) - 1;
}

// Adds up the Filtros of the items only; the column and relation filters of the list itself are
// counted separately in AplicaFiltros.
int TZPacdaInfoList::FiltrosCount() const
{
    int count = 0;
    for (const auto& item : m_items)
        count += int(item->Filtros.size());
    return count;
}

// One entry in any of the three places is enough. Items without Filtros do not count.
bool TZPacdaInfoList::AplicaFiltros() const
{
    return FiltrosCount() > 0 || m_filtrosCampo.Count() > 0 || m_filtrosRelacion.Count() > 0;
}
