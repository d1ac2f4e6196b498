/*
 * Keeps a dataset's records in m_store and shows them through m_view, a list of record ids that
 * are filtered and sorted, with m_cursor as the position in it. Opening binds the fields to
 * columns, resolves the sort, compiles the filter and then builds the view, in that order, since
 * each step uses the one before. Field reads go to a peeked record first, then to the edit buffer,
 * then to the current record; writes go to the buffer until Post hands it to the store and places
 * the id in the view again. Code that changes the current record, the buffer or the view sets
 * m_calcFor to -2, so that calculated values are computed again on the next read. Attached data
 * sources hear of changes through DataEvent, which holds events back while controls are disabled.
 */
#include "platform/db/DB.h"

#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/DBFilter.h"
#include "platform/db/DataSource.h"

#include <QDataStream>
#include <QIODevice>

#include <algorithm>
#include <numeric>

namespace {
// An invalid variant, the native form of Null. FieldNative returns a reference, so the Null it
// gives when there is no record must be an object that outlives the call.
const QVariant kDbNull;
}  // namespace

// Both paths throw, and callers count on that: they go on to use an index or pointer right after
// the call without testing it again. A named component is put in front of the message, as in
// "Orders: Field 'ID' not found"; an unnamed or null one leaves the message alone.
void DatabaseError(const QString& message, const TComponent* component)
{
    if (component && !component->Name().isEmpty())
        throw EDatabaseError(component->Name() + QStringLiteral(": ") + message);
    throw EDatabaseError(message);
}

// Blanks around a name and empty parts are dropped, so "ID; NAME;;" gives ID and NAME, and an
// empty text gives an empty list. The order of the names is kept, which matters to callers that
// pair names with values by position.
QStringList SplitFieldNames(const QString& names)
{
    QStringList out;
    for (const QString& part : names.split(u';'))
        if (!part.trimmed().isEmpty())
            out << part.trimmed();
    return out;
}

// ---------------------------------------------------------------------------
// TFieldDef / TFieldDefs

TFieldDef::TFieldDef(TFieldDefs* owner, const QString& name, TFieldType type, int size, bool required)
    : m_owner(owner), m_name(name), m_dataType(type), m_size(size)
{
    // Required has no member of its own: it is held as faRequired in the attributes, so it goes
    // through the setter.
    SetRequired(required);
}

void TFieldDef::SetRequired(bool required)
{
    if (required)
        m_attributes.Include(faRequired);
    else
        m_attributes.Exclude(faRequired);
}

// Numbers start at 1 and follow the position in the owner, so they shift when definitions are
// added or removed in front. 0 means that the owner does not hold this definition.
int TFieldDef::FieldNo() const
{
    for (int i = 0; i < m_owner->Count(); ++i)
        if (m_owner->Items(i) == this)
            return i + 1;
    return 0;
}

// The class is known only from a field made for the type, so one is created without an owner,
// asked and destroyed again when the function returns.
QString TFieldDef::FieldClassName() const
{
    std::unique_ptr<TField> probe(CreateFieldOfType(m_dataType, nullptr, m_name));
    return probe->ClassName();
}

// The settings are made first and the field joins the dataset last. If a step raises, the field is
// deleted here before the exception goes on, because the caller has no pointer to it yet.
TField* TFieldDef::CreateField(TComponent* owner)
{
    TField* f = CreateFieldOfType(m_dataType, owner, m_name);
    try {
        // A string field is given its size even when that is 0; other types keep the size they
        // were created with unless the definition has a positive one.
        if (m_size > 0 || IsStringType(m_dataType))
            f->SetSize(m_size);
        if (auto* ff = qobject_cast<TFloatField*>(f); ff && m_precision > 0)
            ff->SetPrecision(m_precision);
        f->SetRequired(Required());
        f->SetReadOnly(m_attributes.Contains(faReadonly));
        if (m_attributes.Contains(faHiddenCol))
            f->SetVisible(false);
        if (m_owner->DataSet())
            f->SetDataSet(m_owner->DataSet());
    } catch (...) {
        delete f;
        throw;
    }
    return f;
}

TFieldDef* TFieldDefs::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_items[size_t(index)].get();
}

// Names are unique without regard to case, so "Id" is refused when "ID" exists. A negative size is
// refused for strings that are not blobs, while 0 passes. The returned pointer stays good as the
// list grows, since the vector moves its unique_ptrs and not the definitions they own.
TFieldDef* TFieldDefs::Add(const QString& name, TFieldType type, int size, bool required)
{
    if (name.isEmpty())
        DatabaseError(QStringLiteral("Field name missing"), m_dataSet);
    if (IndexOf(name) >= 0)
        DatabaseError(QStringLiteral("Duplicate field name '%1'").arg(name), m_dataSet);
    if (IsStringType(type) && !IsBlobType(type) && size < 0)
        DatabaseError(QStringLiteral("Invalid field size"), m_dataSet);
    m_items.push_back(std::make_unique<TFieldDef>(this, name, type, size, required));
    return m_items.back().get();
}

// Gives an unnamed definition of type ftUnknown for the caller to fill in. It skips the checks of
// Add, which would refuse the empty name.
TFieldDef* TFieldDefs::AddFieldDef()
{
    m_items.push_back(std::make_unique<TFieldDef>(this, QString(), ftUnknown, 0, false));
    return m_items.back().get();
}

int TFieldDefs::IndexOf(const QString& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_items[size_t(i)]->Name().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TFieldDef* TFieldDefs::Find(const QString& name) const
{
    const int i = IndexOf(name);
    if (i < 0)
        DatabaseError(QStringLiteral("Field '%1' not found").arg(name), m_dataSet);
    return m_items[size_t(i)].get();
}

// Dropping m_updated makes the next Update ask the dataset for its definitions again.
void TFieldDefs::Clear()
{
    m_items.clear();
    m_updated = false;
}

// Assigning a list to itself must stop here, as clearing the target would destroy the source.
// Required is passed as false because the attributes copied afterwards carry faRequired with the
// rest. The copies belong to this list, so their FieldNo counts here.
void TFieldDefs::Assign(const TFieldDefs& source)
{
    if (&source == this)
        return;
    m_items.clear();
    for (const auto& d : source.m_items) {
        auto copy = std::make_unique<TFieldDef>(this, d->Name(), d->DataType(), d->Size(), false);
        copy->SetPrecision(d->Precision());
        copy->SetAttributes(d->Attributes());
        m_items.push_back(std::move(copy));
    }
}

// The flag is set only after InternalInitFieldDefs has returned, so a call that raises leaves the
// definitions due and the next Update tries again. Without a dataset nothing happens.
void TFieldDefs::Update()
{
    if (!m_updated && m_dataSet) {
        m_dataSet->InternalInitFieldDefs();
        m_updated = true;
    }
}

// ---------------------------------------------------------------------------
// TIndexDefs

TIndexDef* TIndexDefs::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_items[size_t(index)].get();
}

TIndexDef* TIndexDefs::Add(const QString& name, const QString& fields, TIndexOptions options)
{
    if (IndexOf(name) >= 0)
        DatabaseError(QStringLiteral("Duplicate index name '%1'").arg(name), m_dataSet);
    m_items.push_back(std::make_unique<TIndexDef>(name, fields, options));
    return m_items.back().get();
}

// Like AddFieldDef, this adds an unnamed entry without the duplicate check, for the caller to fill
// in.
TIndexDef* TIndexDefs::AddIndexDef()
{
    m_items.push_back(std::make_unique<TIndexDef>(QString(), QString(), TIndexOptions{}));
    return m_items.back().get();
}

int TIndexDefs::IndexOf(const QString& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_items[size_t(i)]->Name().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TIndexDef* TIndexDefs::FindIndex(const QString& name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : m_items[size_t(i)].get();
}

TIndexDef* TIndexDefs::Find(const QString& name) const
{
    TIndexDef* def = FindIndex(name);
    if (!def)
        DatabaseError(QStringLiteral("Index '%1' not found").arg(name), m_dataSet);
    return def;
}

// An index serves when its leading fields are the wanted ones in the same order: "A;B" is met by
// an index on "A;B;C" but not by one on "B;A". Its case option must equal the one asked for, and
// the first match in the list wins. An empty field list matches the first index with the right
// case option.
TIndexDef* TIndexDefs::GetIndexForFields(const QString& fields, bool caseInsensitive) const
{
    const QStringList wanted = SplitFieldNames(fields);
    for (const auto& def : m_items) {
        if (caseInsensitive != def->Options().Contains(ixCaseInsensitive))
            continue;
        const QStringList have = SplitFieldNames(def->Fields());
        if (have.size() < wanted.size())
            continue;
        bool match = true;
        for (int i = 0; i < wanted.size() && match; ++i)
            match = have[i].compare(wanted[i], Qt::CaseInsensitive) == 0;
        if (match)
            return def.get();
    }
    return nullptr;
}

void TIndexDefs::Clear()
{
    m_items.clear();
}

// The descending and case-insensitive field lists are no constructor arguments, so they are copied
// one by one; without them a copied index would sort such columns ascending and by case.
void TIndexDefs::Assign(const TIndexDefs& source)
{
    if (&source == this)
        return;
    m_items.clear();
    for (const auto& d : source.m_items) {
        auto copy = std::make_unique<TIndexDef>(d->Name(), d->Fields(), d->Options());
        copy->SetDescFields(d->DescFields());
        copy->SetCaseInsFields(d->CaseInsFields());
        m_items.push_back(std::move(copy));
    }
}

// ---------------------------------------------------------------------------
// TFields

TField* TFields::Fields(int index) const
{
    if (index < 0 || index >= Count())
        DatabaseError(QStringLiteral("Field index out of range"), m_dataSet);
    return m_items[size_t(index)];
}

TField* TFields::FindField(const QString& name) const
{
    for (TField* f : m_items)
        if (f->m_fieldName.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

TField* TFields::FieldByName(const QString& name) const
{
    TField* f = FindField(name);
    if (!f)
        DatabaseError(QStringLiteral("Field '%1' not found").arg(name), m_dataSet);
    return f;
}

// A number of 0 or less finds nothing, even when a field reports such a number itself.
TField* TFields::FieldByNumber(int fieldNo) const
{
    for (TField* f : m_items)
        if (f->FieldNo() == fieldNo && fieldNo > 0)
            return f;
    return nullptr;
}

int TFields::IndexOf(const TField* field) const
{
    auto it = std::find(m_items.begin(), m_items.end(), field);
    return it == m_items.end() ? -1 : int(it - m_items.begin());
}

void TFields::GetFieldNames(QStringList& list) const
{
    list.clear();
    for (TField* f : m_items)
        list << f->FieldName();
}

void TFields::Add(TField* field)
{
    m_items.push_back(field);
}

void TFields::Remove(TField* field)
{
    auto it = std::find(m_items.begin(), m_items.end(), field);
    if (it != m_items.end())
        m_items.erase(it);
}

// The new index counts in the list after the field was taken out. Moving A to 2 in A B C D leaves
// B C D and then gives B C A D. The index is clamped to the valid range, and a field that is not
// in the list is ignored.
void TFields::Move(TField* field, int newIndex)
{
    const int old = IndexOf(field);
    if (old < 0)
        return;
    newIndex = std::clamp(newIndex, 0, Count() - 1);
    m_items.erase(m_items.begin() + old);
    m_items.insert(m_items.begin() + newIndex, field);
}

// ---------------------------------------------------------------------------
// TDataSet

TDataSet::TDataSet(TComponent* AOwner)
    : TComponent(AOwner),
      m_fields(std::make_unique<TFields>(this)),
      m_fieldDefs(std::make_unique<TFieldDefs>(this)),
      m_indexDefs(std::make_unique<TIndexDefs>(this))
{
}

TDataSet::~TDataSet()
{
    // Descendants close themselves in their own destructors; what is left
    // here is only to let go of everything that points at this dataset.
    m_state = dsInactive;
    // A copy of the list is walked, because a source that detaches itself removes its entry from
    // m_dataSources during the loop.
    for (TDataSource* source : QList<TDataSource*>(m_dataSources))
        source->SetDataSet(nullptr);
    while (!m_fields->m_items.empty()) {
        TField* f = m_fields->m_items.back();
        m_fields->m_items.pop_back();
        // The field is taken off the list and its dataset pointer cleared before the delete, so
        // its destructor finds no link back to a dataset that is itself going away.
        f->m_dataSet = nullptr;
        delete f;
    }
}

// A lookup field points at another dataset. When that one is removed the pointer is cleared, and
// ComputeCalcFields then skips the field instead of following a dead pointer.
void TDataSet::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == opRemove)
        for (TField* f : m_fields->m_items)
            if (f->m_lookupDataSet == component)
                f->m_lookupDataSet = nullptr;
}

void TDataSet::AddField(TField* field)
{
    m_fields->Add(field);
    field->m_dataSet = this;
    DataEvent(deFieldListChange, 0);
}

void TDataSet::RemoveField(TField* field)
{
    m_fields->Remove(field);
    field->m_dataSet = nullptr;
    DataEvent(deFieldListChange, 0);
}

// Default fields are told from others by their owner, since InitFields creates them with the
// dataset as owner. They are collected first because deleting a field can change the list being
// walked. Callers ask m_defaultFields first, so fields that were there before the open are kept.
void TDataSet::DestroyDefaultFields()
{
    std::vector<TField*> doomed;
    for (TField* f : m_fields->m_items)
        if (f->Owner() == this)
            doomed.push_back(f);
    for (TField* f : doomed)
        delete f;
    m_defaultFields = false;
}

void TDataSet::CallEvent(const TDataSetNotifyEvent& event)
{
    if (event)
        event(this);
}

void TDataSet::CheckActive() const
{
    if (!Active())
        DatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"), this);
}

void TDataSet::CheckInactive() const
{
    if (Active())
        DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"), this);
}

void TDataSet::CheckEditing() const
{
    if (m_state != dsEdit && m_state != dsInsert)
        DatabaseError(QStringLiteral("Dataset not in edit or insert mode"), this);
}

void TDataSet::CheckCanModify() const
{
    if (!GetCanModify())
        DatabaseError(QStringLiteral("Cannot modify a read-only dataset"), this);
}

// Each real change of state clears m_modified, so an edit or insert starts out unmodified. Setting
// the present state again does nothing and sends no event.
void TDataSet::SetState(TDataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    m_modified = false;
    DataEvent(deUpdateState, 0);
}

// Runs op until it succeeds or the error handler gives up. Without a handler, or with daFail (the
// preset action), the original exception goes on to the caller; daAbort leaves through Abort; any
// other action runs op again, so op must bear being repeated after a failure. Exceptions other
// than EDatabaseError pass straight through.
void TDataSet::CheckOperation(const std::function<void()>& op, const TDataSetErrorEvent& errorEvent)
{
    for (;;) {
        try {
            op();
            return;
        } catch (EDatabaseError& e) {
            if (!errorEvent)
                throw;
            TDataAction action = daFail;
            errorEvent(this, e, action);
            if (action == daFail)
                throw;
            if (action == daAbort)
                Abort();
        }
    }
}

// ---- open / close ----

void TDataSet::SetActive(bool active)
{
    if (active == Active())
        return;
    if (active)
        DoOpen();
    else
        DoClose();
}

// Builds the definitions from the fields already present, taking data fields only, since
// calculated and lookup fields have no column in the store. Marking the list as updated keeps a
// later Update from asking the dataset for definitions.
void TDataSet::InitFieldDefsFromFields()
{
    m_fieldDefs->Clear();
    for (TField* f : m_fields->m_items) {
        if (f->m_fieldKind != fkData)
            continue;
        TFieldDef* def = m_fieldDefs->Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
        if (auto* ff = qobject_cast<TFloatField*>(f))
            def->SetPrecision(ff->Precision());
    }
    m_fieldDefs->SetUpdated(true);
}

// Binds every field to where its value lives: m_col is the column of a data field, m_calcSlot the
// place of any other in m_calcValues, and the unused one stays -1. With definitions ID, NAME and
// fields NAME, TOTAL (calculated), ID, the columns are 1, -1, 0 and TOTAL gets slot 0. The store
// is reset to the column count at the end, so records must be loaded after this call.
void TDataSet::InitFields()
{
    if (m_fields->Count() == 0) {
        for (int i = 0; i < m_fieldDefs->Count(); ++i)
            m_fieldDefs->Items(i)->CreateField(this);
        m_defaultFields = true;
    } else {
        m_defaultFields = false;
    }
    int calcSlots = 0;
    for (TField* f : m_fields->m_items) {
        f->m_col = -1;
        f->m_calcSlot = -1;
        if (f->m_fieldKind == fkData) {
            const int i = m_fieldDefs->IndexOf(f->FieldName());
            if (i < 0)
                DatabaseError(QStringLiteral("Field '%1' not found").arg(f->FieldName()), this);
            f->m_col = i;
        } else {
            f->m_calcSlot = calcSlots++;
        }
    }
    m_calcCount = calcSlots;
    m_calcValues.assign(size_t(calcSlots), QVariant());
    m_calcFor = -2;
    m_store.Reset(m_fieldDefs->Count());
}

// State is assigned directly while opening, so data sources hear nothing until SetState(dsBrowse)
// at the end. The sort and the filter are settled after InternalOpen, as both refer to fields that
// must exist and be bound by then.
void TDataSet::DoOpen()
{
    CallEvent(BeforeOpen);
    m_state = dsOpening;
    try {
        InternalOpen();
        m_sort = ResolveSort();
        m_filter.reset();
        if (m_filtered && !m_filterText.trimmed().isEmpty())
            m_filter = TFilterExpression::Compile(this, m_filterText, m_filterOptions);
        BuildView(-1);
    } catch (...) {
        m_state = dsInactive;
        // An error while cleaning up is swallowed, so that the caller gets the exception that made
        // the open fail.
        try {
            InternalClose();
        } catch (...) {
        }
        if (m_defaultFields)
            DestroyDefaultFields();
        m_view.clear();
        m_viewLayout = -1;
        m_cursor = -1;
        throw;
    }
    m_state = dsInactive;
    m_bof = true;
    // A fresh open stands on the first record with BOF set; an empty dataset has both BOF and EOF
    // set, so a loop that tests either one ends at once.
    m_eof = m_view.empty();
    SetState(dsBrowse);
    CallEvent(AfterOpen);
    if (!IsEmpty())
        DoAfterScroll();
}

// A pending edit is dropped here, not posted. The state turns inactive before the records go, so
// data sources are told of the close while the store is still filled. Fields are then unbound,
// which makes FieldNative answer Null for those that outlive the close, and default fields are
// deleted before AfterClose runs.
void TDataSet::DoClose()
{
    CallEvent(BeforeClose);
    FreeEditBuffer();
    SetState(dsInactive);
    InternalClose();
    m_view.clear();
    m_viewLayout = -1;
    m_cursor = -1;
    m_bof = m_eof = true;
    m_filter.reset();
    for (TField* f : m_fields->m_items) {
        f->m_col = -1;
        f->m_calcSlot = -1;
    }
    m_calcValues.clear();
    m_calcFor = -2;
    if (m_defaultFields)
        DestroyDefaultFields();
    CallEvent(AfterClose);
}

void TDataSet::InternalClose()
{
    m_store.Reset(0);
}

// ---- view ----

namespace {
// The forms in which native values are held. Field types that share a form are compared by the
// same code.
enum class NativeKind { String, Int, Int64, Double, Bool, Bytes, Other };

// Strings are asked first, so a type that counts as both string and blob is compared as text.
// ftLongWord goes with the 64-bit kind because an unsigned 32-bit value such as 4294967295 does
// not fit an int. Dates and times are held as doubles and so fall in with the floating types.
NativeKind NativeKindOf(TFieldType type)
{
    if (IsStringType(type))
        return NativeKind::String;
    switch (type) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftShortint:
        case ftByte:
            return NativeKind::Int;
        case ftLargeint:
        case ftLongWord:
            return NativeKind::Int64;
        case ftBoolean:
            return NativeKind::Bool;
        default:
            break;
    }
    if (IsFloatType(type) || IsDateTimeType(type))
        return NativeKind::Double;
    if (IsBinaryType(type))
        return NativeKind::Bytes;
    return NativeKind::Other;
}

// Reads the value in place when the variant holds exactly a T and converts otherwise. A value that
// cannot be converted comes out as a default T, so callers test for Null before they get here.
template <class T>
T DbNativeAs(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<T>())
        return *static_cast<const T*>(v.constData());
    return v.value<T>();
}

// Compares strings in place when both hold one (the usual case), without
// touching reference counts.
int CompareStrings(const QVariant& a, const QVariant& b, Qt::CaseSensitivity cs)
{
    const QMetaType string = QMetaType::fromType<QString>();
    if (a.metaType() == string && b.metaType() == string)
        return QString::compare(*static_cast<const QString*>(a.constData()),
                                *static_cast<const QString*>(b.constData()), cs);
    return QString::compare(a.toString(), b.toString(), cs);
}

// Compares instead of subtracting, since the difference of two far apart integers, such as
// -2147483648 and 1, overflows.
template <class T>
int Cmp(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}
}  // namespace

// Gives -1, 0 or 1. Null is lower than any value and equal to Null, which puts it first in an
// ascending sort. caseInsensitive affects strings only. Kinds without a native form go through
// VarCompareValue, where a result that is neither less nor greater counts as equal.
int CompareNativeValues(const QVariant& a, const QVariant& b, TFieldType type, bool caseInsensitive)
{
    const bool an = !a.isValid(), bn = !b.isValid();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    switch (NativeKindOf(type)) {
        case NativeKind::String:
            return QString::compare(DbNativeAs<QString>(a), DbNativeAs<QString>(b),
                                    caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
        case NativeKind::Int:
            return Cmp(DbNativeAs<int>(a), DbNativeAs<int>(b));
        case NativeKind::Int64:
            return Cmp(DbNativeAs<qlonglong>(a), DbNativeAs<qlonglong>(b));
        case NativeKind::Double:
            return Cmp(DbNativeAs<double>(a), DbNativeAs<double>(b));
        case NativeKind::Bool:
            return Cmp(int(DbNativeAs<bool>(a)), int(DbNativeAs<bool>(b)));
        case NativeKind::Bytes: {
            const int c = DbNativeAs<QByteArray>(a).compare(DbNativeAs<QByteArray>(b));
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        case NativeKind::Other:
            break;
    }
    switch (VarCompareValue(a, b)) {
        case vrLessThan:
            return -1;
        case vrGreaterThan:
            return 1;
        default:
            return 0;
    }
}

namespace {
// Typed comparisons for the sort keys: the kind is known once per sort, so
// each comparison reads the values in place.
template <class T>
int CompareTyped(const QVariant& a, const QVariant& b, bool)
{
    const bool an = !a.isValid(), bn = !b.isValid();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    const QMetaType type = QMetaType::fromType<T>();
    if (a.metaType() == type && b.metaType() == type) {
        const T& x = *static_cast<const T*>(a.constData());
        const T& y = *static_cast<const T*>(b.constData());
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    const T x = a.value<T>(), y = b.value<T>();
    return x < y ? -1 : (y < x ? 1 : 0);
}

int CompareStringKeys(const QVariant& a, const QVariant& b, bool caseInsensitive)
{
    const bool an = !a.isValid(), bn = !b.isValid();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    return CompareStrings(a, b, caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

// Fixing the type as a template argument gives CompareNativeValues the three-argument form that a
// sort key's function pointer needs.
template <TFieldType Type>
int CompareGeneric(const QVariant& a, const QVariant& b, bool caseInsensitive)
{
    return CompareNativeValues(a, b, Type, caseInsensitive);
}

// The general comparison only looks at the kind of a type, so one blob type stands for all binary
// ones and ftUnknown for everything left over.
auto CompareFor(TFieldType type) -> int (*)(const QVariant&, const QVariant&, bool)
{
    switch (NativeKindOf(type)) {
        case NativeKind::String:
            return &CompareStringKeys;
        case NativeKind::Int:
            return &CompareTyped<int>;
        case NativeKind::Int64:
            return &CompareTyped<qlonglong>;
        case NativeKind::Double:
            return &CompareTyped<double>;
        case NativeKind::Bool:
            return &CompareTyped<bool>;
        case NativeKind::Bytes:
            return &CompareGeneric<ftBlob>;
        case NativeKind::Other:
            break;
    }
    return &CompareGeneric<ftUnknown>;
}
}  // namespace

// Field names take precedence over an index name and sort ascending by case; an index adds its own
// directions. With Fields "A;B" and DescFields "B", A ascends and B descends, while ixDescending
// turns all keys round. With neither name set the result is empty, and the view keeps the store's
// order. An unknown index or field raises, so a caller's m_sort is left as it was.
std::vector<TDataSet::SortKey> TDataSet::ResolveSort() const
{
    std::vector<SortKey> keys;
    QStringList names;
    QStringList desc, caseIns;
    bool allDesc = false, allCaseIns = false;
    if (!m_indexFieldNames.isEmpty()) {
        names = SplitFieldNames(m_indexFieldNames);
    } else if (!m_indexName.isEmpty()) {
        const TIndexDef* def = m_indexDefs->Find(m_indexName);
        names = SplitFieldNames(def->Fields());
        desc = SplitFieldNames(def->DescFields());
        caseIns = SplitFieldNames(def->CaseInsFields());
        allDesc = def->Options().Contains(ixDescending);
        allCaseIns = def->Options().Contains(ixCaseInsensitive);
    }
    for (const QString& name : names) {
        const TField* f = FieldByName(name);
        // Sorting reads the rows of the store directly, where a calculated or lookup field has no
        // column.
        if (f->m_col < 0)
            DatabaseError(QStringLiteral("Cannot access index field '%1'").arg(f->FieldName()), this);
        keys.push_back(SortKey{f->m_col, f->DataType(), allDesc || desc.contains(name, Qt::CaseInsensitive),
                               allCaseIns || caseIns.contains(name, Qt::CaseInsensitive),
                               CompareFor(f->DataType())});
    }
    return keys;
}

// Decides on the first key that differs and gives false for equal records, as the binary search in
// PlaceAfterPost requires. It must order records just as SortColumn does, or a posted record would
// be put in the wrong place of a view sorted by SortView.
bool TDataSet::RecordLess(int a, int b) const
{
    const QVariant* ra = m_store.Row(a);
    const QVariant* rb = m_store.Row(b);
    for (const SortKey& k : m_sort) {
        const int c = k.compare(ra[k.col], rb[k.col], k.caseInsensitive);
        if (c != 0)
            return k.descending ? c > 0 : c < 0;
    }
    return false;
}

// Evaluates the filter on a record that need not be current: m_peek makes field reads come from
// it, and dsFilter marks the state without telling data sources. The expression is asked first and
// OnFilterRecord only when it accepted. State and peek are put back on both ways out, so calls may
// nest, and calculated values are dropped because they may now be those of the tested record.
bool TDataSet::AcceptRecord(int id)
{
    if (!m_filtered)
        return true;
    if (!m_filter && !OnFilterRecord)
        return true;
    const int previousPeek = m_peek;
    const TDataSetState previousState = m_state;
    m_peek = id;
    m_state = dsFilter;
    bool accept = true;
    try {
        if (m_filter)
            accept = m_filter->Evaluate();
        if (accept && OnFilterRecord)
            OnFilterRecord(this, accept);
    } catch (...) {
        m_peek = previousPeek;
        m_state = previousState;
        m_calcFor = -2;
        throw;
    }
    m_peek = previousPeek;
    m_state = previousState;
    m_calcFor = -2;
    return accept;
}

namespace {
// One sort key read out of every record of the view before sorting, so that
// the comparisons run over contiguous typed values instead of going through
// the variants of scattered rows. The values compare exactly as the
// per-record comparison functions would compare them.
class SortColumn {
public:
    using CompareFn = int (*)(const QVariant&, const QVariant&, bool);

    // The column is indexed by position in the view, not by record id. It keeps references to the
    // store and the view and pointers to strings inside the store, so neither may change while the
    // column is in use.
    SortColumn(const TRecordStore& store, const std::vector<int>& view, int col, TFieldType type,
               bool descending, bool caseInsensitive, CompareFn compare)
        : m_kind(NativeKindOf(type)),
          m_descending(descending),
          m_cs(caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive),
          m_col(col),
          m_caseInsensitive(caseInsensitive),
          m_compare(compare),
          m_store(store),
          m_view(view)
    {
        const size_t n = view.size();
        m_null.resize(n);
        switch (m_kind) {
            case NativeKind::String: {
                m_strings.resize(n, nullptr);
                // Counts the values that are not held as QString and need a converted copy.
                size_t converted = 0;
                for (size_t i = 0; i < n; ++i) {
                    const QVariant& v = store.Row(view[i])[m_col];
                    if (v.isValid() && v.metaType() != QMetaType::fromType<QString>())
                        ++converted;
                }
                // Reserved up front: the pointers into it must not move.
                m_converted.reserve(converted);
                for (size_t i = 0; i < n; ++i) {
                    const QVariant& v = store.Row(view[i])[m_col];
                    m_null[i] = !v.isValid();
                    if (m_null[i])
                        continue;
                    if (v.metaType() == QMetaType::fromType<QString>()) {
                        m_strings[i] = static_cast<const QString*>(v.constData());
                    } else {
                        m_converted.push_back(v.toString());
                        m_strings[i] = &m_converted.back();
                    }
                }
                break;
            }
            case NativeKind::Int:
                Extract<int>();
                break;
            case NativeKind::Int64:
                Extract<qlonglong>();
                break;
            case NativeKind::Bool:
                Extract<bool>();
                break;
            case NativeKind::Double:
                m_doubles.resize(n);
                for (size_t i = 0; i < n; ++i) {
                    const QVariant& v = store.Row(view[i])[m_col];
                    m_null[i] = !v.isValid();
                    if (!m_null[i])
                        m_doubles[i] = DbNativeAs<double>(v);
                }
                break;
            case NativeKind::Bytes:
            case NativeKind::Other:
                break;
        }
    }

    bool Descending() const { return m_descending; }

    // Compares the values at two positions of the view.
    int Compare(int a, int b) const
    {
        switch (m_kind) {
            case NativeKind::String: {
                if (const int c = CompareNulls(a, b); c != 2)
                    return c;
                return QString::compare(*m_strings[size_t(a)], *m_strings[size_t(b)], m_cs);
            }
            case NativeKind::Int:
            case NativeKind::Int64:
            case NativeKind::Bool: {
                if (const int c = CompareNulls(a, b); c != 2)
                    return c;
                return Cmp(m_ints[size_t(a)], m_ints[size_t(b)]);
            }
            case NativeKind::Double: {
                if (const int c = CompareNulls(a, b); c != 2)
                    return c;
                return Cmp(m_doubles[size_t(a)], m_doubles[size_t(b)]);
            }
            case NativeKind::Bytes:
            case NativeKind::Other:
                break;
        }
        // Binary and other values are not extracted; they are read from their rows and compared by
        // the key's own function, which handles Null itself.
        return m_compare(m_store.Row(m_view[size_t(a)])[m_col], m_store.Row(m_view[size_t(b)])[m_col],
                         m_caseInsensitive);
    }

private:
    // -1/0/1 when either value is null, 2 when both hold a value.
    int CompareNulls(int a, int b) const
    {
        const bool an = m_null[size_t(a)], bn = m_null[size_t(b)];
        if (an || bn)
            return an == bn ? 0 : (an ? -1 : 1);
        return 2;
    }

    // Integers of every width (and booleans) keep their order as 64-bit values.
    template <class T>
    void Extract()
    {
        const size_t n = m_view.size();
        m_ints.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const QVariant& v = m_store.Row(m_view[i])[m_col];
            m_null[i] = !v.isValid();
            if (!m_null[i])
                m_ints[i] = qlonglong(DbNativeAs<T>(v));
        }
    }

    NativeKind m_kind;
    bool m_descending;
    Qt::CaseSensitivity m_cs;
    int m_col;
    bool m_caseInsensitive;
    CompareFn m_compare;
    const TRecordStore& m_store;
    const std::vector<int>& m_view;
    std::vector<char> m_null;
    // Each entry points into a record's variant or into m_converted. It stays nullptr for Null,
    // which CompareNulls catches before the pointer is used.
    std::vector<const QString*> m_strings;
    std::vector<QString> m_converted;
    std::vector<qlonglong> m_ints;
    std::vector<double> m_doubles;
};
}  // namespace

// Sorts positions and only then maps them to ids, because the columns are indexed by the old view.
// With view 7, 3, 9 and keys b, a, b the positions become 1, 0, 2 and the view 3, 7, 9. The sort
// is stable, so records with equal keys keep the order of the store, as 7 and 9 do here. The view
// is swapped last, when no comparison needs the old one.
void TDataSet::SortView()
{
    std::vector<SortColumn> columns;
    columns.reserve(m_sort.size());
    for (const SortKey& k : m_sort)
        columns.emplace_back(m_store, m_view, k.col, k.type, k.descending, k.caseInsensitive, k.compare);
    std::vector<int> positions(m_view.size());
    std::iota(positions.begin(), positions.end(), 0);
    std::stable_sort(positions.begin(), positions.end(), [&columns](int a, int b) {
        for (const SortColumn& c : columns) {
            const int r = c.Compare(a, b);
            if (r != 0)
                return c.Descending() ? r > 0 : r < 0;
        }
        return false;
    });
    std::vector<int> sorted;
    sorted.reserve(m_view.size());
    for (int p : positions)
        sorted.push_back(m_view[size_t(p)]);
    m_view.swap(sorted);
}

// Makes the view anew from the live records of the store and puts the cursor on keepRecord, or on
// the first record when that one is -1 or no longer in the view. BOF, EOF and the events are left
// to the caller.
void TDataSet::BuildView(int keepRecord)
{
    m_view.clear();
    m_view.reserve(m_store.Order().size());
    // Without a filter to ask, every live record is in the view.
    const bool everyRecord = !m_filtered || (!m_filter && !OnFilterRecord);
    // The filter can run while the view is half built, because a peeked record is read from the
    // store by its id and not through the view.
    for (int id : m_store.Order())
        if (m_store.IsLive(id) && (everyRecord || AcceptRecord(id)))
            m_view.push_back(id);
    if (!m_sort.empty())
        SortView();
    // Remembers the layout of the store only for a view that is all live records in store order.
    // -1 says the view is filtered or sorted, so the shortcuts of ViewHoldsOnlyLive and
    // ResyncAfterRemoval do not apply.
    m_viewLayout = everyRecord && m_sort.empty() ? m_store.Layout() : -1;
    m_cursor = keepRecord >= 0 ? ViewIndexOf(keepRecord) : -1;
    if (m_cursor < 0)
        m_cursor = m_view.empty() ? -1 : 0;
    m_calcFor = -2;
}

int TDataSet::ViewIndexOf(int id) const
{
    auto it = std::find(m_view.begin(), m_view.end(), id);
    return it == m_view.end() ? -1 : int(it - m_view.begin());
}

// The current record is looked up before the rebuild clears the view and stays current when the
// filter still accepts it; otherwise the first record takes over.
void TDataSet::Resync()
{
    if (!Active())
        return;
    BuildView(CurrentRecordId());
    if (m_view.empty())
        m_bof = m_eof = true;
    DataEvent(deDataSetChange, 0);
}

// Tells without a search that no removed record is left in the view. It was built from all live
// records under the present layout, so when its size still equals the live count nothing in it has
// gone.
bool TDataSet::ViewHoldsOnlyLive() const
{
    const bool everyRecord = !m_filtered || (!m_filter && !OnFilterRecord);
    return m_viewLayout >= 0 && m_viewLayout == m_store.Layout() && everyRecord && m_sort.empty() &&
           int(m_view.size()) == m_store.LiveCount();
}

// Spares the rebuild when a removal left the view nearly right. With 5 ids in the view and 4 live
// records one id is stale; if it is the current one, it is erased and the cursor goes to the first
// record. With 5 and 5 the view stays. Any other difference, a filter, a sort or a changed layout
// leads to a full Resync.
void TDataSet::ResyncAfterRemoval()
{
    if (!Active())
        return;
    const bool everyRecord = !m_filtered || (!m_filter && !OnFilterRecord);
    const bool asBuilt = m_viewLayout >= 0 && m_viewLayout == m_store.Layout() && everyRecord && m_sort.empty();
    // As built, the view is the live records plus those that left the store
    // since and are still in it: at most the current one (a delete takes its
    // record out of the view after its apply) is taken out here; more, or
    // any other, and the view is built again.
    const int stale = int(m_view.size()) - m_store.LiveCount();
    const int current = CurrentRecordId();
    if (!asBuilt || stale < 0 || stale > 1 || (stale == 1 && (current < 0 || m_store.IsLive(current)))) {
        Resync();
        return;
    }
    // What BuildView(current) leaves: the current record kept where it is
    // when live, else the first record (none when the view is empty).
    if (stale == 1) {
        m_view.erase(m_view.begin() + m_cursor);
        m_cursor = m_view.empty() ? -1 : 0;
    } else if (current < 0) {
        m_cursor = m_view.empty() ? -1 : 0;
    }
    m_calcFor = -2;
    if (m_view.empty())
        m_bof = m_eof = true;
    DataEvent(deDataSetChange, 0);
}

// False means the record is not in the view, and the cursor stays. A record that is already
// current sends no events and fires no scroll handlers.
bool TDataSet::GotoRecordId(int id)
{
    const int at = ViewIndexOf(id);
    if (at < 0)
        return false;
    if (at != m_cursor) {
        DoBeforeScroll();
        m_cursor = at;
        m_bof = m_eof = false;
        m_calcFor = -2;
        DataEvent(deDataSetChange, 0);
        DoAfterScroll();
    }
    return true;
}

// -1 stands for no current record. The upper bound is tested as well, because the view can shrink
// before the cursor is corrected.
int TDataSet::CurrentRecordId() const
{
    if (m_cursor < 0 || m_cursor >= int(m_view.size()))
        return -1;
    return m_view[size_t(m_cursor)];
}

// Puts a posted record where it now belongs. Its old entry goes first, since the binary search
// needs the rest of the view in order and the changed values may no longer fit the old place. In a
// sorted view the record lands after those with equal keys. Unsorted, an edited record returns to
// its place and a new one goes to its insert position: id 9 inserted at index 1 of 4, 8, 6 gives
// 4, 9, 8, 6.
void TDataSet::PlaceAfterPost(int id, bool wasVisible, int oldViewIndex)
{
    if (wasVisible && oldViewIndex >= 0 && oldViewIndex < int(m_view.size()) &&
        m_view[size_t(oldViewIndex)] == id)
        m_view.erase(m_view.begin() + oldViewIndex);
    if (id >= 0 && m_store.IsLive(id) && AcceptRecord(id)) {
        int pos;
        if (!m_sort.empty())
            pos = int(std::upper_bound(m_view.begin(), m_view.end(), id,
                                       [this](int a, int b) { return RecordLess(a, b); }) -
                      m_view.begin());
        else if (wasVisible)
            pos = oldViewIndex;
        else
            pos = m_insertAppend ? int(m_view.size()) : m_insertViewIndex;
        pos = std::clamp(pos, 0, int(m_view.size()));
        m_view.insert(m_view.begin() + pos, id);
        m_cursor = pos;
    } else {
        // The filter no longer accepts the record, so the cursor goes to the one that moved into
        // its place, or to the last. With old index 2 and 2 records left it becomes 1; an empty
        // view gives -1.
        m_cursor = std::min(std::max(oldViewIndex, 0), int(m_view.size()) - 1);
    }
    m_bof = m_eof = m_view.empty();
    m_calcFor = -2;
    // The view was changed by hand, so it no longer counts as built from the store's layout.
    m_viewLayout = -1;
}

// ---- navigation ----

bool TDataSet::IsEmpty() const
{
    CheckActive();
    // A record being inserted counts, though it is not in the view until it is posted.
    return m_view.empty() && m_state != dsInsert;
}

int TDataSet::RecordCount() const
{
    CheckActive();
    return int(m_view.size());
}

int TDataSet::RecNo() const
{
    CheckActive();
    if (m_state == dsInsert)
        return -1;
    // Record numbers start at 1, and the cursor's -1 for an empty view comes out as 0.
    return m_cursor + 1;
}

// Pending changes are settled first because a post can move records or drop them from the view,
// and the range must be taken from the view as it is afterwards. Numbers outside the range go to
// the first or last record.
void TDataSet::SetRecNo(int recNo)
{
    CheckBrowseMode();
    if (m_view.empty())
        return;
    recNo = std::clamp(recNo, 1, int(m_view.size()));
    if (recNo - 1 == m_cursor)
        return;
    DoBeforeScroll();
    ScrollTo(recNo - 1);
    DoAfterScroll();
}

void TDataSet::ScrollTo(int viewIndex)
{
    const int distance = viewIndex - m_cursor;
    m_cursor = viewIndex;
    m_bof = m_eof = false;
    m_calcFor = -2;
    DataEvent(deDataSetScroll, distance);
}

// Scroll handlers run even when the cursor is already on the first record or the view is empty.
// BOF is set here although MoveBy sets it only on an attempt to go past the start.
void TDataSet::First()
{
    CheckBrowseMode();
    DoBeforeScroll();
    m_cursor = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
    m_calcFor = -2;
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
}

void TDataSet::Last()
{
    CheckBrowseMode();
    DoBeforeScroll();
    m_cursor = int(m_view.size()) - 1;
    m_eof = true;
    m_bof = m_view.empty();
    m_calcFor = -2;
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
}

// Returns how far the cursor really went. From index 3 of 5 records a distance of 3 aims at 6,
// stops at 4, sets EOF and returns 1. On the last record a step of 1 moves nothing but sets EOF,
// which is what ends a loop that runs until EOF. With the flag for that direction already set,
// only the scroll handlers run.
int TDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    int moved = 0;
    DoBeforeScroll();
    if ((distance > 0 && !m_eof) || (distance < 0 && !m_bof)) {
        m_bof = m_eof = false;
        const int size = int(m_view.size());
        int target = m_cursor + distance;
        if (target >= size) {
            target = size - 1;
            m_eof = true;
        }
        if (target < 0) {
            target = size > 0 ? 0 : -1;
            m_bof = true;
        }
        moved = target - m_cursor;
        m_cursor = target;
        m_calcFor = -2;
        if (moved != 0 && m_disableCount == 0 && !m_dataSources.isEmpty())
            DataEvent(deDataSetScroll, moved);
    }
    DoAfterScroll();
    return moved;
}

// ---- editing ----

void TDataSet::FreeEditBuffer()
{
    // An empty buffer is how FieldNative and EnsureCalc know that no edit is under way, so it must
    // be cleared whenever an edit ends.
    m_editBuffer.clear();
    m_editRecord = -1;
    m_calcFor = -2;
}

// On an empty dataset this starts an insert instead. The current record is looked up after
// BeforeEdit, as its handler may have moved the cursor. The row is copied before InternalEdit
// runs; if that raises, the buffer is dropped again and the state is still dsBrowse.
void TDataSet::Edit()
{
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    CheckActive();
    if (m_view.empty()) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    CallEvent(BeforeEdit);
    const int id = CurrentRecordId();
    const QVariant* row = m_store.Row(id);
    m_editBuffer.assign(row, row + m_store.ColumnCount());
    m_editRecord = id;
    m_calcFor = -2;
    try {
        CheckOperation([this] { InternalEdit(); }, OnEditError);
    } catch (...) {
        FreeEditBuffer();
        throw;
    }
    SetState(dsEdit);
    DataEvent(deRecordChange, 0);
    CallEvent(AfterEdit);
}

// First half of Insert and Append: prepares a row of Nulls and notes where it is to go. The place
// is kept twice, as a record id for the store and as an index for the view, because a filter or a
// sort makes their orders differ. -1 as the id means the end of the store. An empty view turns an
// insert into an append.
void TDataSet::BeginInsertAppend(bool append)
{
    CheckActive();
    CheckBrowseMode();
    CheckCanModify();
    CallEvent(BeforeInsert);
    DoBeforeScroll();
    m_insertAppend = append || m_view.empty();
    m_insertBefore = m_insertAppend ? -1 : CurrentRecordId();
    m_insertViewIndex = m_insertAppend ? int(m_view.size()) : std::max(m_cursor, 0);
    m_editBuffer.assign(size_t(m_store.ColumnCount()), QVariant());
    m_editRecord = -1;
    m_calcFor = -2;
    try {
        InternalInsert();
    } catch (...) {
        FreeEditBuffer();
        throw;
    }
}

// The state changes before the defaults and OnNewRecord run, since a field can only be assigned in
// an editing state. If they raise, the dataset is back in browse mode with the buffer gone.
void TDataSet::EndInsertAppend()
{
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        FreeEditBuffer();
        SetState(dsBrowse);
        DataEvent(deDataSetChange, 0);
        throw;
    }
    // Values set by default or by OnNewRecord do not count as changes, so leaving a new record
    // untouched cancels it in CheckBrowseMode instead of posting it.
    m_modified = false;
    DataEvent(deDataSetChange, 0);
    CallEvent(AfterInsert);
    DoAfterScroll();
}

void TDataSet::Insert()
{
    BeginInsertAppend(false);
    EndInsertAppend();
}

void TDataSet::Append()
{
    BeginInsertAppend(true);
    EndInsertAppend();
}

// Defaults go straight into the buffer, past OnValidate, OnChange and the read-only check.
// OnNewRecord comes after them, so its handler sees the defaults and can replace them.
void TDataSet::DoOnNewRecord()
{
    for (TField* f : m_fields->m_items)
        if (f->m_col >= 0 && !f->DefaultExpression().isEmpty())
            m_editBuffer[size_t(f->m_col)] = f->ToNative(DequotedStr(f->DefaultExpression()));
    CallEvent(OnNewRecord);
}

// Read-only fields are passed over, as the user could not fill them, and so are fields without a
// column. The control gets the focus before the error, because DatabaseError does not return.
void TDataSet::CheckRequiredFields()
{
    for (TField* f : m_fields->m_items)
        if (f->Required() && !f->ReadOnly() && f->m_fieldKind == fkData && f->IsNull()) {
            f->FocusControl();
            DatabaseError(QStringLiteral("Field '%1' must have a value").arg(f->DisplayName()));
        }
}

// An insert leaves the id of the new record in m_editRecord, where Post picks it up; an override
// has to do the same for the record to appear in the view.
void TDataSet::InternalPost()
{
    CheckRequiredFields();
    if (m_state == dsInsert)
        // The edit buffer is dropped after the post, so its values move.
        m_editRecord = m_store.InsertBeforeMoving(m_insertAppend ? -1 : m_insertBefore, m_editBuffer.data());
    else
        m_store.Update(m_editRecord, m_editBuffer.data());
}

// Data sources first hand over what their controls still hold, and UpdateRecord raises when
// nothing is being edited. BeforePost can still change values, as the buffer is written only
// afterwards. When the store or a handler refuses the post, the exception leaves buffer and state
// untouched, so the user can correct the record or cancel.
void TDataSet::Post()
{
    UpdateRecord();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    DataEvent(deCheckBrowseMode, 0);
    CallEvent(BeforePost);
    const bool inserting = m_state == dsInsert;
    const int oldIndex = inserting ? m_insertViewIndex : m_cursor;
    CheckOperation([this] { InternalPost(); }, OnPostError);
    // Read before FreeEditBuffer, which sets m_editRecord to -1.
    const int id = m_editRecord;
    FreeEditBuffer();
    PlaceAfterPost(id, !inserting, oldIndex);
    SetState(dsBrowse);
    DataEvent(deDataSetChange, 0);
    CallEvent(AfterPost);
}

// The view needs no repair, since a record being inserted was not in it yet. Dropping the buffer
// is enough to make the fields read the record under the cursor again. Scroll handlers run for an
// insert only, because just there the current record changes.
void TDataSet::Cancel()
{
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    DataEvent(deCheckBrowseMode, 0);
    CallEvent(BeforeCancel);
    const bool inserting = m_state == dsInsert;
    if (inserting)
        DoBeforeScroll();
    InternalCancel();
    FreeEditBuffer();
    SetState(dsBrowse);
    DataEvent(deDataSetChange, 0);
    CallEvent(AfterCancel);
    if (inserting)
        DoAfterScroll();
}

void TDataSet::InternalDelete()
{
    const int id = CurrentRecordId();
    if (id >= 0)
        m_store.Remove(id);
}

// While inserting, a delete means giving up the new record. Otherwise pending edits are dropped
// once the delete went through. The cursor keeps its index, so the next record becomes current;
// after deleting the last of 3 it falls back from 2 to 1.
void TDataSet::Delete()
{
    CheckActive();
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (m_view.empty())
        DatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"), this);
    DataEvent(deCheckBrowseMode, 0);
    CallEvent(BeforeDelete);
    DoBeforeScroll();
    // Kept for the search below: once the record is gone from the store, the cursor may stand on
    // another one.
    const int id = CurrentRecordId();
    CheckOperation([this] { InternalDelete(); }, OnDeleteError);
    FreeEditBuffer();
    // An apply inside the delete may have taken the record out of the view
    // already; a view of live records only need not be searched.
    if (!m_store.IsLive(id) && !ViewHoldsOnlyLive()) {
        const int at = ViewIndexOf(id);
        if (at >= 0) {
            m_view.erase(m_view.begin() + at);
            if (m_cursor >= int(m_view.size()))
                m_cursor = int(m_view.size()) - 1;
        }
    }
    m_bof = m_eof = m_view.empty();
    SetState(dsBrowse);
    DataEvent(deDataSetChange, 0);
    CallEvent(AfterDelete);
    DoAfterScroll();
}

// Settles a pending edit before an operation that needs browse mode. Controls hand over their text
// first, since that may be what sets m_modified; a changed record is then posted and an untouched
// one cancelled. A failing post raises, which stops the operation that called this.
void TDataSet::CheckBrowseMode()
{
    CheckActive();
    DataEvent(deCheckBrowseMode, 0);
    if (m_state == dsEdit || m_state == dsInsert) {
        UpdateRecord();
        if (m_modified)
            Post();
        else
            Cancel();
    }
}

void TDataSet::UpdateRecord()
{
    CheckEditing();
    DataEvent(deUpdateRecord, 0);
}

// The sort is resolved again because its keys hold column numbers and types that the reload may
// have changed. The record that was current stays so if its id is still live; otherwise the first
// one takes over.
void TDataSet::Refresh()
{
    CheckBrowseMode();
    CallEvent(BeforeRefresh);
    const int keep = CurrentRecordId();
    InternalRefresh();
    m_sort = ResolveSort();
    BuildView(m_store.IsLive(keep) ? keep : -1);
    m_bof = m_eof = m_view.empty();
    DataEvent(deDataSetChange, 0);
    CallEvent(AfterRefresh);
}

// Values go to the fields by position, and an Empty element leaves its field alone: 1, Empty, "x"
// sets the first and third. Surplus values are ignored.
void TDataSet::SetFields(const QVariantList& values)
{
    const int n = std::min(int(values.size()), m_fields->Count());
    for (int i = 0; i < n; ++i)
        if (!VarIsEmpty(values[i]))
            m_fields->Fields(i)->SetValue(values[i]);
}

void TDataSet::InsertRecord(const QVariantList& values)
{
    Insert();
    SetFields(values);
    Post();
}

void TDataSet::AppendRecord(const QVariantList& values)
{
    Append();
    SetFields(values);
    Post();
}

void TDataSet::ClearFields()
{
    CheckEditing();
    for (TField* f : m_fields->m_items)
        if (f->m_col >= 0)
            m_editBuffer[size_t(f->m_col)] = QVariant();
    m_calcFor = -2;
    DataEvent(deRecordChange, 0);
}

// A peeked record comes before the current one, so a filter handler that asks for the status gets
// that of the record being tested.
TUpdateStatus TDataSet::UpdateStatus() const
{
    if (m_state == dsInsert)
        return usInserted;
    const int id = m_peek >= 0 ? m_peek : CurrentRecordId();
    return id >= 0 ? m_store.Status(id) : usUnmodified;
}

// ---- field values ----

const QVariant& TDataSet::FieldNative(const TField* field) const
{
    // A peeked record wins over the edit buffer, so a filter or search sees stored values even
    // during an edit. The buffer wins over the current row, which makes unposted changes visible.
    // The result refers into the store, the buffer or the calculated values, so it must be used
    // before any of them changes.
    if (field->m_col >= 0) {
        if (m_peek >= 0)
            return m_store.Row(m_peek)[field->m_col];
        if (!m_editBuffer.empty())
            return m_editBuffer[size_t(field->m_col)];
        const int id = CurrentRecordId();
        if (id < 0)
            return kDbNull;
        return m_store.Row(id)[field->m_col];
    }
    // Calculated values are computed on the first read after the record changed, not when the
    // cursor moves.
    if (field->m_calcSlot >= 0 && size_t(field->m_calcSlot) < m_calcValues.size()) {
        EnsureCalc();
        return m_calcValues[size_t(field->m_calcSlot)];
    }
    return kDbNull;
}

// m_calcFor names what the values belong to: a record id, -1 for the edit buffer, -3 for no
// record, and -2, which matches no key, for values that are out of date. While a calculation runs
// the call returns at once, so a handler that reads a calculated field gets what has been computed
// so far instead of starting over.
void TDataSet::EnsureCalc() const
{
    if (m_calculating)
        return;
    int key = m_peek >= 0 ? m_peek : (!m_editBuffer.empty() ? -1 : CurrentRecordId());
    if (key == -1 && m_editBuffer.empty())
        key = -3;  // no record at all
    if (key == m_calcFor)
        return;
    m_calcFor = key;
    ComputeCalcFields();
}

// All values start as Null, then the lookups are filled in field order and OnCalcFields runs last,
// so its handler can use the lookup results. dsCalcFields is what lets SetFieldNative write to the
// calculated values meanwhile. State and flag are restored on both ways out.
void TDataSet::ComputeCalcFields() const
{
    auto* self = const_cast<TDataSet*>(this);
    std::fill(m_calcValues.begin(), m_calcValues.end(), QVariant());
    if (CurrentRecordId() < 0 && m_peek < 0 && m_editBuffer.empty())
        return;
    m_calculating = true;
    const TDataSetState previous = m_state;
    self->m_state = dsCalcFields;
    try {
        for (TField* f : m_fields->m_items) {
            if (f->m_fieldKind != fkLookup || !f->m_lookupDataSet || f->m_calcSlot < 0)
                continue;
            // A closed lookup dataset would make Lookup raise, so the field just stays Null.
            if (!f->m_lookupDataSet->Active())
                continue;
            const QVariant keys = FieldValues(f->KeyFields());
            bool anyNull = false;
            // Several key fields come as an array and a single one as a plain value, so the single
            // one is wrapped in a list. One Null or Empty part is enough to skip the search and
            // leave the field Null.
            for (const QVariant& k : VarIsArray(keys) ? VarArrayElements(keys) : QVariantList{keys})
                anyNull = anyNull || VarIsEmptyOrNull(k);
            if (anyNull)
                continue;
            const QVariant result =
                f->m_lookupDataSet->Lookup(f->LookupKeyFields(), keys, f->LookupResultField());
            m_calcValues[size_t(f->m_calcSlot)] = f->ToNative(result);
        }
        if (m_autoCalcFields && OnCalcFields)
            OnCalcFields(self);
    } catch (...) {
        self->m_state = previous;
        m_calculating = false;
        throw;
    }
    self->m_state = previous;
    m_calculating = false;
}

void TDataSet::SetFieldNative(TField* field, QVariant&& native)
{
    // During a calculation only fields with a calculated slot can be written, and neither
    // validation nor change events take place.
    if (m_state == dsCalcFields || m_state == dsInternalCalc) {
        if (field->m_calcSlot < 0)
            DatabaseError(QStringLiteral("Dataset not in edit or insert mode"), this);
        m_calcValues[size_t(field->m_calcSlot)] = native;
        return;
    }
    // Writing is also refused while another record is peeked, since reads then come from that
    // record and not from the buffer the value would go to.
    if ((m_state != dsEdit && m_state != dsInsert) || m_peek >= 0)
        DatabaseError(QStringLiteral("Dataset not in edit or insert mode"), this);
    if (field->m_readOnly)
        DatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(field->DisplayName()));
    if (field->m_col < 0 && field->m_calcSlot < 0)
        DatabaseError(QStringLiteral("Field '%1' not found").arg(field->FieldName()), this);
    // While OnValidate runs, m_validating points at the candidate value, which is not stored yet.
    // An exception from the handler therefore rejects the value with the buffer unchanged.
    if (field->OnValidate) {
        const QVariant* previous = field->m_validating;
        field->m_validating = &native;
        try {
            field->OnValidate(field);
        } catch (...) {
            field->m_validating = previous;
            throw;
        }
        field->m_validating = previous;
    }
    if (field->m_col >= 0) {
        m_editBuffer[size_t(field->m_col)] = std::move(native);
        m_modified = true;
        m_calcFor = -2;
    } else {
        // Pending calculations are done first, as one that ran later would overwrite the assigned
        // value.
        EnsureCalc();
        m_calcValues[size_t(field->m_calcSlot)] = std::move(native);
    }
    // An assignment nested in an outer OnValidate: from here on the field
    // reads what was stored, not the outer candidate value.
    const QVariant* outer = field->m_validating;
    field->m_validating = nullptr;
    try {
        if (field->OnChange)
            field->OnChange(field);
        // The event carries the field's address as its number, so data sources can tell which
        // field changed.
        DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
    } catch (...) {
        field->m_validating = outer;
        throw;
    }
    field->m_validating = outer;
}

QVariant TDataSet::GetStateFieldValue(TDataSetState state, const TField* field) const
{
    if (field->m_col < 0 || !Active())
        return field->Value();
    const int id = m_peek >= 0 ? m_peek : (m_state == dsInsert ? -1 : CurrentRecordId());
    const QVariant* native = nullptr;
    switch (state) {
        // The old value is the row as it was before unapplied changes, or the present row when no
        // original is kept. A record that was inserted has none and gives Null.
        case dsOldValue:
            if (id < 0 || m_store.Status(id) == usInserted)
                return Null();
            native = m_store.OriginalRow(id) ? &m_store.OriginalRow(id)[field->m_col]
                                             : &m_store.Row(id)[field->m_col];
            break;
        // The current value is what the store holds now, without the unposted contents of the edit
        // buffer.
        case dsCurValue:
            if (id < 0)
                return Null();
            native = &m_store.Row(id)[field->m_col];
            break;
        default:
            return field->Value();
    }
    if (!native->isValid())
        return Null();
    return field->FromNative(*native);
}

// One name gives the plain value, while several give an array in the order of the names.
// ComputeCalcFields and Lookup depend on this shape for their keys and results.
QVariant TDataSet::FieldValues(const QString& names) const
{
    const QStringList list = SplitFieldNames(names);
    if (list.size() == 1)
        return FieldByName(list.first())->Value();
    QVariantList values;
    for (const QString& n : list)
        values << FieldByName(n)->Value();
    return VarArrayOf(values);
}

// Elements are paired with names by position. Missing ones become Null and surplus ones are
// ignored: "A;B;C" with 1, 2 sets C to Null. A single name with a plain value is assigned
// directly.
void TDataSet::SetFieldValues(const QString& names, const QVariant& values)
{
    const QStringList list = SplitFieldNames(names);
    if (list.size() == 1 && !VarIsArray(values)) {
        FieldByName(list.first())->SetValue(values);
        return;
    }
    const QVariantList elements = VarArrayElements(values);
    for (int i = 0; i < list.size(); ++i)
        FieldByName(list[i])->SetValue(i < elements.size() ? elements[i] : Null());
}

// ---- sort and filter settings ----

void TDataSet::SetIndexFieldNames(const QString& names)
{
    if (names == m_indexFieldNames && m_indexName.isEmpty())
        return;
    // Field names and an index name exclude each other, so both are saved and put back if the new
    // sort cannot be resolved. On a closed dataset the names are stored unchecked, and a wrong one
    // shows when it is opened.
    const QString previousNames = m_indexFieldNames;
    const QString previousIndex = m_indexName;
    m_indexFieldNames = names;
    m_indexName.clear();
    if (!Active())
        return;
    CheckBrowseMode();
    try {
        m_sort = ResolveSort();
    } catch (...) {
        m_indexFieldNames = previousNames;
        m_indexName = previousIndex;
        throw;
    }
    Resync();
}

// Unlike SetIndexFieldNames this has no early return for an unchanged name, so setting the same
// index again resolves it anew and picks up a changed definition.
void TDataSet::SetIndexName(const QString& name)
{
    const QString previousNames = m_indexFieldNames;
    const QString previousIndex = m_indexName;
    m_indexName = name;
    m_indexFieldNames.clear();
    if (!Active())
        return;
    CheckBrowseMode();
    try {
        m_sort = ResolveSort();
    } catch (...) {
        m_indexFieldNames = previousNames;
        m_indexName = previousIndex;
        throw;
    }
    Resync();
}

void TDataSet::SetFilter(const QString& text)
{
    if (Active() && m_filtered) {
        CheckBrowseMode();
        // Compiled into a local first, so an expression with an error raises before the present
        // text and filter are touched.
        std::shared_ptr<TFilterExpression> compiled;
        if (!text.trimmed().isEmpty())
            compiled = TFilterExpression::Compile(this, text, m_filterOptions);
        m_filterText = text;
        m_filter = compiled;
        Resync();
        First();
        return;
    }
    // With the dataset closed or the filter off the text is only kept; it is compiled when
    // filtering is switched on or the dataset opens.
    m_filterText = text;
}

// Switching on compiles the stored text before anything is changed, and switching off drops the
// compiled filter. On an open dataset the view is rebuilt and the cursor goes to the first record
// either way.
void TDataSet::SetFiltered(bool filtered)
{
    if (filtered == m_filtered)
        return;
    if (!Active()) {
        m_filtered = filtered;
        return;
    }
    CheckBrowseMode();
    std::shared_ptr<TFilterExpression> compiled;
    if (filtered && !m_filterText.trimmed().isEmpty())
        compiled = TFilterExpression::Compile(this, m_filterText, m_filterOptions);
    m_filtered = filtered;
    m_filter = compiled;
    Resync();
    First();
}

void TDataSet::SetFilterOptions(TFilterOptions options)
{
    m_filterOptions = options;
    if (Active() && m_filtered) {
        CheckBrowseMode();
        // The options are built into the compiled expression, so a change needs a new one and a
        // new view.
        m_filter = m_filterText.trimmed().isEmpty()
                       ? nullptr
                       : TFilterExpression::Compile(this, m_filterText, m_filterOptions);
        Resync();
        First();
    }
}

// ---- locate / lookup ----

namespace {
// One key of a Locate, with how it compares settled once rather than for
// every record read.
struct TLocateKey {
    TField* field;
    QVariant native;
    TFieldType type;
    // Set only when native holds a QString, which lets Matches read the key in place without a
    // type test.
    bool text;
    bool partial;
    Qt::CaseSensitivity cs;
    bool nullKey;

    // A Null key matches Null values only, and other keys never match Null. With partial set, a
    // text key matches any text that starts with it, so "Ann" finds "Anna"; for other types
    // partial has no effect.
    bool Matches(const QVariant& value) const
    {
        if (nullKey)
            return !value.isValid();
        // Read for every record: the type test is inline, isValid is not.
        if (text && value.metaType() == QMetaType::fromType<QString>()) {
            const QString& s = *static_cast<const QString*>(value.constData());
            const QString& k = *static_cast<const QString*>(native.constData());
            if (partial)
                return s.startsWith(k, cs);
            // Texts compare code unit by code unit, folded or not, so texts
            // of different lengths never match; most records fail on that.
            return s.size() == k.size() && (cs == Qt::CaseSensitive ? s == k : s.compare(k, cs) == 0);
        }
        if (!value.isValid())
            return false;
        return CompareNativeValues(value, native, type, false) == 0;
    }
};
}  // namespace

// Returns the view index of the first match from the top, or -1, without moving the cursor.
// Pending changes are posted or cancelled first. There must be as many values as names; for a
// single name an array of one element is unwrapped.
int TDataSet::LocateRecord(const QString& keyFields, const QVariant& keyValues, TLocateOptions options)
{
    CheckBrowseMode();
    const QStringList names = SplitFieldNames(keyFields);
    if (names.isEmpty())
        DatabaseError(QStringLiteral("Field name missing"), this);
    QVariantList values;
    if (names.size() == 1)
        values << (VarIsArray(keyValues) && VarArrayElements(keyValues).size() == 1
                       ? VarArrayElements(keyValues)[0]
                       : keyValues);
    else
        values = VarArrayElements(keyValues);
    if (values.size() != names.size())
        DatabaseError(QStringLiteral("Type mismatch in expression"), this);

    const Qt::CaseSensitivity cs =
        options.Contains(loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    std::vector<TLocateKey> keys;
    bool needsPeek = false;
    for (int i = 0; i < names.size(); ++i) {
        TField* f = FieldByName(names[i]);
        const bool text = IsStringType(f->DataType());
        QVariant native;
        if (text && !VarIsEmptyOrNull(values[i]))
            native = VarToStr(values[i]);  // partial keys are never cut to the field size
        else
            native = f->ToNative(values[i]);
        const bool nullKey = !native.isValid();
        keys.push_back(TLocateKey{f, native, f->DataType(), text && !nullKey, options.Contains(loPartialKey),
                                  cs, nullKey});
        // A key without a column has to be computed for each record, which takes a peek. If all
        // keys are columns, the faster loop reads the rows directly.
        needsPeek = needsPeek || f->m_col < 0;
    }
    for (int i = 0; i < int(m_view.size()); ++i) {
        const int id = m_view[size_t(i)];
        bool match = true;
        if (needsPeek) {
            TRecordPeek peek(this, i);
            for (const TLocateKey& k : keys)
                if (!k.Matches(k.field->NativeValue())) {
                    match = false;
                    break;
                }
        } else {
            const QVariant* row = m_store.Row(id);
            for (const TLocateKey& k : keys)
                if (!k.Matches(row[k.field->m_col])) {
                    match = false;
                    break;
                }
        }
        if (match)
            return i;
    }
    return -1;
}

// BeforeScroll runs before the search, so it also fires when nothing is found; the cursor then
// stays where it is and AfterScroll does not run.
bool TDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options)
{
    CheckActive();
    DoBeforeScroll();
    const int at = LocateRecord(keyFields, keyValues, options);
    if (at < 0)
        return false;
    m_cursor = at;
    m_bof = m_eof = false;
    m_calcFor = -2;
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
    return true;
}

// Reads the found record through a peek, so the cursor does not move and no scroll handlers run. A
// pending edit of this dataset is still settled first, by LocateRecord. Null means that nothing
// was found.
QVariant TDataSet::Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields)
{
    CheckActive();
    const int at = LocateRecord(keyFields, keyValues, {});
    if (at < 0)
        return Null();
    TRecordPeek peek(this, at);
    return FieldValues(resultFields);
}

// Makes field reads come from one record of the view for as long as the object lives. The index is
// tested before m_peek is changed, because the destructor does not run when a constructor throws.
TDataSet::TRecordPeek::TRecordPeek(TDataSet* dataSet, int viewIndex)
    : m_dataSet(dataSet), m_previous(dataSet->m_peek), m_previousCalc(dataSet->m_calcFor)
{
    if (viewIndex < 0 || viewIndex >= int(dataSet->m_view.size()))
        DatabaseError(QStringLiteral("Record not found"), dataSet);
    dataSet->m_peek = dataSet->m_view[size_t(viewIndex)];
}

// Restoring the previous peek lets peeks nest. Calculated values are marked out of date, as they
// may belong to the record peeked at.
TDataSet::TRecordPeek::~TRecordPeek()
{
    m_dataSet->m_peek = m_previous;
    m_dataSet->m_calcFor = -2;
    (void)m_previousCalc;
}

// ---- bookmarks ----

TBookmark TDataSet::GetBookmark() const
{
    if (!Active() || m_state == dsInsert)
        return TBookmark();
    const int id = CurrentRecordId();
    if (id < 0)
        return TBookmark();
    TBookmark bookmark;
    QDataStream out(&bookmark, QIODevice::WriteOnly);
    // A bookmark is 8 bytes: the store's generation and the record id. A record that is still
    // being inserted has no id yet, so it gets an empty bookmark.
    out << qint32(m_store.Generation()) << qint32(id);
    return bookmark;
}

namespace {
// Gives -1 for a bookmark of another length or one written under another generation, whose id
// could now belong to a different record.
int BookmarkRecord(const TBookmark& bookmark, int generation)
{
    if (bookmark.size() != 8)
        return -1;
    QDataStream in(bookmark);
    qint32 gen = 0, id = -1;
    in >> gen >> id;
    return gen == generation ? id : -1;
}
}  // namespace

// A live record that the filter hides is not valid either, since GotoBookmark could not put the
// cursor on it.
bool TDataSet::BookmarkValid(const TBookmark& bookmark) const
{
    if (!Active())
        return false;
    const int id = BookmarkRecord(bookmark, m_store.Generation());
    return id >= 0 && m_store.IsLive(id) && ViewIndexOf(id) >= 0;
}

// The cursor is changed only after the bookmark was found in the view, so the error leaves the
// dataset on its present record.
void TDataSet::GotoBookmark(const TBookmark& bookmark)
{
    CheckBrowseMode();
    DoBeforeScroll();
    const int id = BookmarkRecord(bookmark, m_store.Generation());
    const int at = id >= 0 && m_store.IsLive(id) ? ViewIndexOf(id) : -1;
    if (at < 0)
        DatabaseError(QStringLiteral("Record not found"), this);
    m_cursor = at;
    m_bof = m_eof = false;
    m_calcFor = -2;
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
}

int TDataSet::BookmarkRecNo(const TBookmark& bookmark) const
{
    if (bookmark.isEmpty() || !Active())
        return 0;
    const int id = BookmarkRecord(bookmark, m_store.Generation());
    const int index = id >= 0 && m_store.IsLive(id) ? ViewIndexOf(id) : -1;
    return index < 0 ? 0 : index + 1;
}

// Orders by position in the view, so the result follows the present sort. A bookmark that is empty
// or not in the view counts as -1 and comes before those that are; two such bookmarks are equal.
int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const
{
    const int ia = a.isEmpty() ? -1 : ViewIndexOf(BookmarkRecord(a, m_store.Generation()));
    const int ib = b.isEmpty() ? -1 : ViewIndexOf(BookmarkRecord(b, m_store.Generation()));
    return ia < ib ? -1 : (ia > ib ? 1 : 0);
}

// ---- controls and data events ----

void TDataSet::DisableControls()
{
    // Calls nest, and only the outermost one notes the state that EnableControls compares with at
    // the end.
    if (m_disableCount == 0) {
        m_disableState = m_state;
        m_enableEvent = deDataSetChange;
    }
    ++m_disableCount;
}

// The last of the nested calls makes up for the events held back, with at most a state event and
// one refresh. If the dataset was closed and reopened meanwhile, the state is the same as before,
// but DataEvent has noted deLayoutChange, so controls still learn that their fields may be new.
void TDataSet::EnableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0) {
        if (m_disableState != m_state)
            DataEvent(deUpdateState, 0);
        if (m_disableState != dsInactive && m_state != dsInactive)
            DataEvent(m_enableEvent, 0);
    }
}

void TDataSet::DataEvent(TDataEvent event, std::intptr_t info)
{
    if (m_dataSources.isEmpty())
        return;
    if (m_disableCount == 0) {
        // A copy is walked because a source can attach or detach while it handles the event.
        for (TDataSource* source : QList<TDataSource*>(m_dataSources))
            source->DataEvent(event, info);
    } else if ((event == deUpdateState && m_state == dsInactive) || event == deLayoutChange) {
        m_enableEvent = deLayoutChange;
    }
}

void TDataSet::AttachDataSource(TDataSource* source)
{
    // A source listed twice would get each event twice.
    if (!m_dataSources.contains(source))
        m_dataSources.append(source);
}

void TDataSet::DetachDataSource(TDataSource* source)
{
    m_dataSources.removeAll(source);
}

// ---------------------------------------------------------------------------
// Parameters from fields

void TParam::AssignField(const TField* field)
{
    if (!field)
        return;
    m_name = field->FieldName();
    m_size = field->Size();
    AssignFieldValue(field, field->Value());
}

// Takes over type and value but leaves the name and size as they are, which AssignField sets
// itself. Empty is stored as Null, so the parameter counts as bound and has a value to send.
void TParam::AssignFieldValue(const TField* field, const QVariant& value)
{
    if (!field)
        return;
    // An auto-increment value is sent back as a plain integer.
    m_dataType = field->DataType() == ftAutoInc ? ftInteger : field->DataType();
    m_value = VarIsEmpty(value) ? Null() : value;
    m_bound = true;
}
