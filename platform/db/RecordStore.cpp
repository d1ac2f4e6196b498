/*
 * Keeps a dataset's records in memory together with a log of what changed since they were loaded
 * or last merged. The values lie in one flat list and a record's id is its index in m_info, so ids
 * stay fixed while m_order carries the sequence. A purged record leaves m_order but keeps its slot
 * until Reset. Methods that change one record's status note its changed and live flags first and
 * end in Retrack, which keeps m_changed and m_live in step; MergeChanges rebuilds both for the
 * whole store.
 */
#include "platform/db/DB.h"

#include <algorithm>

// Ids start from 0 again after this, so an id taken earlier no longer names the same record.
void TRecordStore::Reset(int columnCount)
{
    m_values.clear();
    m_info.clear();
    m_originals.clear();
    m_order.clear();
    m_changed.clear();
    m_live = 0;
    ++m_layout;
    m_columns = columnCount;
    ++m_generation;
}

// The caller passes the flags as they were before it touched the record; taken afterwards they
// would equal the new ones and neither the list nor the count would move.
void TRecordStore::Retrack(RecordId id, bool wasChanged, bool wasLive)
{
    Info& info = m_info[size_t(id)];
    const bool changed = InfoChanged(info);
    if (changed != wasChanged) {
        if (changed) {
            info.changedAt = int(m_changed.size());
            m_changed.push_back(id);
        } else {
            // The last one takes the leaving one's place.
            const RecordId last = m_changed.back();
            // Removal takes constant time but loses the order: with m_changed {3, 5, 8}, record 3
            // leaving gives {8, 5}, and record 8 now has changedAt 0.
            m_changed[size_t(info.changedAt)] = last;
            m_info[size_t(last)].changedAt = info.changedAt;
            m_changed.pop_back();
            // Must come after the write through last: when the leaving record is itself the last
            // one, that write sets its own changedAt.
            info.changedAt = -1;
        }
    }
    m_live += int(InfoLive(info)) - int(wasLive);
}

// The count comes on top of the records already held, and a negative one adds nothing. With 10
// records of 5 columns, Reserve(20) makes room for 30 records and 150 values.
void TRecordStore::Reserve(int records)
{
    const size_t total = m_info.size() + size_t(std::max(records, 0));
    m_values.reserve(qsizetype(total * size_t(m_columns)));
    m_info.reserve(total);
    m_order.reserve(total);
}

// Room for one more record at the end of the values: the list grows in
// place, the new row holds Empty values.
static QVariant* RecordStoreNewRow(QList<QVariant>& values, int columns)
{
    const qsizetype at = values.size();
    values.resize(at + columns);
    return values.data() + at;
}

// A loaded record is unmodified, so it counts as live without entering the change list. The source
// must lie outside the store, because growing m_values can move its rows.
TRecordStore::RecordId TRecordStore::Load(const QVariant* values)
{
    const RecordId id = RecordId(m_info.size());
    std::copy(values, values + m_columns, RecordStoreNewRow(m_values, m_columns));
    m_info.push_back(Info{});
    m_order.push_back(id);
    ++m_live;
    ++m_layout;
    return id;
}

TRecordStore::RecordId TRecordStore::LoadMoving(QVariant* values)
{
    const RecordId id = RecordId(m_info.size());
    std::move(values, values + m_columns, RecordStoreNewRow(m_values, m_columns));
    m_info.push_back(Info{});
    m_order.push_back(id);
    ++m_live;
    ++m_layout;
    return id;
}

TRecordStore::RecordId TRecordStore::Load(std::vector<QVariant>&& values)
{
    // Fits the row to the column count, since LoadMoving reads exactly m_columns values: a short
    // row is filled with empty variants, a long one is cut.
    values.resize(size_t(m_columns));
    return LoadMoving(values.data());
}

// A negative id appends, and so does an id that is not in the order, as the search then ends at
// end(). The values still go to the end of m_values; only m_order places the record.
TRecordStore::RecordId TRecordStore::InsertBeforeMoving(RecordId before, QVariant* values)
{
    const RecordId id = RecordId(m_info.size());
    std::move(values, values + m_columns, RecordStoreNewRow(m_values, m_columns));
    Info info;
    info.status = usInserted;
    m_info.push_back(info);
    auto it = before < 0 ? m_order.end() : std::find(m_order.begin(), m_order.end(), before);
    m_order.insert(it, id);
    ++m_layout;
    Retrack(id, false, false);
    return id;
}

TRecordStore::RecordId TRecordStore::InsertBefore(RecordId before, const QVariant* values)
{
    const RecordId id = RecordId(m_info.size());
    std::copy(values, values + m_columns, RecordStoreNewRow(m_values, m_columns));
    Info info;
    info.status = usInserted;
    m_info.push_back(info);
    auto it = before < 0 ? m_order.end() : std::find(m_order.begin(), m_order.end(), before);
    m_order.insert(it, id);
    ++m_layout;
    // A new record was neither changed nor live before, so this call enters it in the change list
    // and counts it.
    Retrack(id, false, false);
    return id;
}

// Saves the values once, on the first change after a load or merge. Later updates find another
// status and return, so the original remains the loaded row; an inserted record has none to save.
void TRecordStore::KeepOriginal(RecordId id)
{
    Info& info = m_info[size_t(id)];
    if (info.status != usUnmodified)
        return;
    // The values are about to be replaced, so the originals can take them
    // over rather than copy them.
    QVariant* row = MutableRow(id);
    info.original = int(m_originals.size());
    m_originals.emplace_back(std::make_move_iterator(row), std::make_move_iterator(row + m_columns));
    const bool wasChanged = InfoChanged(info);
    const bool wasLive = InfoLive(info);
    info.status = usModified;
    Retrack(id, wasChanged, wasLive);
}

// The new values must not point at the record's own row: KeepOriginal may just have moved that
// row's contents away.
void TRecordStore::Update(RecordId id, const QVariant* values)
{
    KeepOriginal(id);
    std::copy(values, values + m_columns, MutableRow(id));
}

void TRecordStore::UpdateMoving(RecordId id, QVariant* values)
{
    KeepOriginal(id);
    std::move(values, values + m_columns, MutableRow(id));
}

// An inserted record disappears at once, since there is nothing to report about it. Another one
// stays in m_order as usDeleted until the change is merged, committed or reverted.
void TRecordStore::Remove(RecordId id)
{
    Info& info = m_info[size_t(id)];
    const bool wasChanged = InfoChanged(info);
    const bool wasLive = InfoLive(info);
    if (info.status == usInserted) {
        info.purged = true;
        m_order.erase(std::find(m_order.begin(), m_order.end(), id));
        Retrack(id, wasChanged, wasLive);
        return;
    }
    // A modified record already holds its original from the first update. Here the values are
    // copied, not moved, so the deleted record's row stays readable.
    if (info.status == usUnmodified) {
        info.original = int(m_originals.size());
        const QVariant* row = Row(id);
        m_originals.emplace_back(row, row + m_columns);
    }
    info.status = usDeleted;
    Retrack(id, wasChanged, wasLive);
}

// Null for a record without a kept original, such as an unmodified or inserted one. The pointer
// holds until MergeChanges or Reset clears the originals.
const QVariant* TRecordStore::OriginalRow(RecordId id) const
{
    const Info& info = m_info[size_t(id)];
    return info.original < 0 ? nullptr : m_originals[size_t(info.original)].data();
}

// Accepts all changes in one pass: deleted records leave the order, the rest become unmodified.
// With order {0, 1, 2} and record 1 deleted, the order becomes {0, 2} and m_live 2.
void TRecordStore::MergeChanges()
{
    std::vector<RecordId> order;
    order.reserve(m_order.size());
    for (RecordId id : m_order) {
        Info& info = m_info[size_t(id)];
        info.changedAt = -1;
        if (info.status == usDeleted) {
            info.purged = true;
            continue;
        }
        info.status = usUnmodified;
        info.original = -1;
        order.push_back(id);
    }
    m_order.swap(order);
    m_originals.clear();
    m_changed.clear();
    m_live = int(m_order.size());
}

// Undoes one record's change: an insertion is purged, while a modified or deleted record gets its
// original values back.
void TRecordStore::Revert(RecordId id)
{
    if (!Exists(id))
        return;
    Info& info = m_info[size_t(id)];
    const bool wasChanged = InfoChanged(info);
    const bool wasLive = InfoLive(info);
    switch (info.status) {
        case usUnmodified:
            return;
        case usInserted:
            info.purged = true;
            m_order.erase(std::find(m_order.begin(), m_order.end(), id));
            break;
        case usModified:
        case usDeleted: {
            const std::vector<QVariant>& original = m_originals[size_t(info.original)];
            std::copy(original.begin(), original.end(), MutableRow(id));
            info.status = usUnmodified;
            info.original = -1;  // the copy stays unused until the log is merged
            break;
        }
    }
    ++m_layout;
    Retrack(id, wasChanged, wasLive);
}

// Copies the originals instead of noting their index, so the snapshot still works after
// MergeChanges has emptied m_originals. An id outside the store gives a snapshot that
// RestoreSnapshot ignores.
TRecordStore::Snapshot TRecordStore::TakeSnapshot(RecordId id) const
{
    Snapshot s;
    s.id = id;
    s.existed = Exists(id);
    if (id < 0 || id >= RecordId(m_info.size()))
        return s;
    const Info& info = m_info[size_t(id)];
    s.status = info.status;
    const QVariant* row = Row(id);
    if (info.original >= 0) {
        const std::vector<QVariant>& original = m_originals[size_t(info.original)];
        s.values.reserve(size_t(m_columns) + original.size());
        s.values.assign(row, row + m_columns);
        // Current values come first, originals after them: with 3 columns, entries 0 to 2 are the
        // row and 3 to 5 the original.
        s.values.insert(s.values.end(), original.begin(), original.end());
        s.hasOriginal = true;
    } else {
        s.values.assign(row, row + m_columns);
    }
    auto it = std::find(m_order.begin(), m_order.end(), id);
    s.orderIndex = it == m_order.end() ? -1 : int(it - m_order.begin());
    return s;
}

void TRecordStore::RestoreSnapshot(const Snapshot& s)
{
    if (s.id < 0 || s.id >= RecordId(m_info.size()))
        return;
    Info& info = m_info[size_t(s.id)];
    const bool wasChanged = InfoChanged(info);
    const bool wasLive = InfoLive(info);
    auto it = std::find(m_order.begin(), m_order.end(), s.id);
    // Taken out before it is put back, so it cannot appear twice and orderIndex fits again: {4, 7,
    // 9} with record 7 at index 1 becomes {4, 9}, then {4, 7, 9}.
    if (it != m_order.end())
        m_order.erase(it);
    info.purged = !s.existed;
    info.status = s.status;
    const size_t columns = std::min(s.values.size(), size_t(m_columns));
    std::copy(s.values.begin(), s.values.begin() + qsizetype(columns), MutableRow(s.id));
    if (s.hasOriginal) {
        info.original = int(m_originals.size());
        m_originals.emplace_back(s.values.begin() + qsizetype(columns), s.values.end());
    } else {
        info.original = -1;
    }
    if (s.existed) {
        // The order may have become shorter since the snapshot, so the index is clamped: 5 in an
        // order of 3 appends.
        const int at =
            std::clamp(s.orderIndex < 0 ? int(m_order.size()) : s.orderIndex, 0, int(m_order.size()));
        m_order.insert(m_order.begin() + at, s.id);
    }
    ++m_layout;
    Retrack(s.id, wasChanged, wasLive);
}

int TRecordStore::CountChanges() const
{
    // The records in the natural order are exactly those not purged: one
    // pass over the infos, in memory order, counts the same.
    int n = 0;
    for (const Info& info : m_info)
        n += int(!info.purged && info.status != usUnmodified);
    return n;
}

// Merges a single record's change. Its entry in m_originals stays, because erasing it would shift
// the indexes other records hold.
void TRecordStore::Commit(RecordId id)
{
    if (!Exists(id))
        return;
    Info& info = m_info[size_t(id)];
    const bool wasChanged = InfoChanged(info);
    const bool wasLive = InfoLive(info);
    if (info.status == usDeleted) {
        info.purged = true;
        m_order.erase(std::find(m_order.begin(), m_order.end(), id));
    }
    info.status = usUnmodified;
    info.original = -1;
    Retrack(id, wasChanged, wasLive);
}

// Retrack's removals leave m_changed out of sequence, so with several changes the result is
// gathered from m_order. With records 2 and 5 changed in order 0 to 9, the walk stops at 5.
std::vector<TRecordStore::RecordId> TRecordStore::ChangedRecords() const
{
    std::vector<RecordId> out;
    if (m_changed.size() <= 1) {
        out = m_changed;
        return out;
    }
    // Several: the natural order, walked until all of them are found.
    out.reserve(m_changed.size());
    for (RecordId id : m_order) {
        if (InfoChanged(m_info[size_t(id)])) {
            out.push_back(id);
            if (out.size() == m_changed.size())
                break;
        }
    }
    return out;
}
