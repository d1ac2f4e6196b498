#pragma once
// The dataset and field model: TDataSet with its TFields, field definitions,
// index definitions, bookmarks, filters, Locate and Lookup, and the field
// kinds (string, numeric, boolean, date-time, blob ...).
//
// TDataSet is abstract over where its records come from. A descendant fills
// FieldDefs and the record store in InternalOpen and may act around every
// change through the virtual steps InternalEdit, InternalInsert,
// InternalPost, InternalDelete, InternalCancel and InternalClose; Post and
// Delete are virtual too, so a descendant can act after the whole operation
// (a client dataset applies its changes there). A descendant's InternalOpen
// fills FieldDefs, calls InitFields (default or persistent fields bound to
// the definitions) and then Store().Load(row) per record, values in the
// native form of each field kind. A descendant closes itself in its own
// destructor (the base cannot reach the descendant's InternalClose there).
// Errors a dataset raises carry its Name as a prefix ("CdsEmple: Field 'X'
// not found") when it has one, as the platform's DatabaseError does.
// The store keeps every record
// with its update status (usUnmodified, usModified, usInserted, usDeleted)
// and, once it is changed, its original values: TField::OldValue reads them,
// and a change log (MergeChangeLog, RevertRecord ...) works on them.
//
// The dataset shows the store through a view: the live records in natural
// order, or sorted by IndexFieldNames / IndexName, and narrowed by Filter
// (when Filtered) and OnFilterRecord. RecNo, RecordCount, First/Next ...
// work on the view; a bookmark names a record and stays valid across sorts
// and filters for as long as the record exists.
//
// Event order (every event is a std::function that may be read, replaced and
// restored; a handler that raises in a Before event aborts the operation and
// leaves the state as it was, EAbort silently):
//   Open:   BeforeOpen, (records loaded), state Browse, AfterOpen, AfterScroll
//           (when not empty). Close: BeforeClose, state Inactive, AfterClose;
//           pending edits are dropped without Cancel events.
//   Edit:   BeforeEdit, state Edit, AfterEdit (on an empty dataset: Insert).
//   Insert/Append: BeforeInsert, BeforeScroll, state Insert, OnNewRecord,
//           AfterInsert, AfterScroll; Modified is false afterwards.
//   Post:   BeforePost (state still Edit/Insert), InternalPost (required
//           fields checked: "Field 'X' must have a value"), state Browse,
//           AfterPost.
//   Cancel: BeforeCancel, (BeforeScroll when inserting), state Browse,
//           AfterCancel, (AfterScroll when inserting).
//   Delete: in Insert state it cancels; otherwise BeforeDelete, BeforeScroll,
//           InternalDelete, state Browse, AfterDelete, AfterScroll.
//   Scrolling (First, Next, Prior, Last, MoveBy, RecNo, GotoBookmark):
//           CheckBrowseMode (posts a modified record, cancels an unmodified
//           one), BeforeScroll, move, AfterScroll. Locate fires BeforeScroll,
//           and AfterScroll only when found.
//
// Assigning a field: the dataset must be in Edit or Insert ("Dataset not in
// edit or insert mode"); the value is converted to the field's kind (errors
// raise EDatabaseError / EConvertError and change nothing); OnValidate runs
// while Value already reads the new value (raising cancels the assignment);
// the value is stored; Modified is set; OnChange runs; data sources hear of
// it. An assignment made from inside OnValidate is complete when it returns,
// so it stays even when the outer one is then aborted.
//
// Field AsString: dates by ShortDateFormat, times by LongTimeFormat,
// date-times both (no time at midnight), floats by FloatToStr, booleans
// "True"/"False", Null as "". DisplayText uses DisplayFormat (numbers and
// dates) and OnGetText; Text is the edit text (EditFormat).

#include "platform/core/Component.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FlagSet.h"
#include "platform/db/FieldTypes.h"
#include "platform/db/Params.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class TDataSet;
class TDataSource;
class TField;
class TFieldDefs;
class TFilterExpression;

enum class TDataSetState {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
    dsBlockRead,
    dsInternalCalc,
    dsOpening,
};
using enum TDataSetState;

enum class TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };
using enum TFieldKind;

enum class TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };
using enum TUpdateStatus;

enum class TProviderFlag { pfInUpdate, pfInWhere, pfInKey, pfHidden };
using enum TProviderFlag;
using TProviderFlags = TFlagSet<TProviderFlag>;

// Which original values an update or delete compares to find its row: every
// field marked pfInWhere, the changed ones only, or the key alone.
enum class TUpdateMode { upWhereAll, upWhereChanged, upWhereKeyOnly };
using enum TUpdateMode;

enum class TLocateOption { loCaseInsensitive, loPartialKey };
using enum TLocateOption;
using TLocateOptions = TFlagSet<TLocateOption>;

enum class TFilterOption { foCaseInsensitive, foNoPartialCompare };
using enum TFilterOption;
using TFilterOptions = TFlagSet<TFilterOption>;

enum class TIndexOption {
    ixPrimary,
    ixUnique,
    ixDescending,
    ixCaseInsensitive,
    ixExpression,
    ixNonMaintained
};
using enum TIndexOption;
using TIndexOptions = TFlagSet<TIndexOption>;

enum class TFieldAttribute { faHiddenCol, faReadonly, faRequired, faLink, faUnNamed, faFixed };
using enum TFieldAttribute;
using TFieldAttributes = TFlagSet<TFieldAttribute>;

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
using enum TAlignment;

enum class TDataEvent {
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode,
    dePropertyChange,
    deFieldListChange,
    deFocusControl,
    deParentScroll,
    deConnectChange,
    deReconcileError,
    deDisabledStateChange,
};
using enum TDataEvent;

enum class TDataAction { daFail, daAbort, daRetry };
using enum TDataAction;

using TDataSetNotifyEvent = std::function<void(TDataSet* DataSet)>;
using TFieldNotifyEvent = std::function<void(TField* Sender)>;
using TFieldGetTextEvent = std::function<void(TField* Sender, QString& Text, bool DisplayText)>;
using TFieldSetTextEvent = std::function<void(TField* Sender, const QString& Text)>;
using TFilterRecordEvent = std::function<void(TDataSet* DataSet, bool& Accept)>;
using TDataSetErrorEvent = std::function<void(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action)>;

// Names a record of one open dataset; empty when there is none.
using TBookmark = QByteArray;

// Splits "A;B;C" into trimmed, non-empty names.
QStringList SplitFieldNames(const QString& names);

// Orders two native field values of one kind (Null first): < 0, 0, > 0.
int CompareNativeValues(const QVariant& a, const QVariant& b, TFieldType type, bool caseInsensitive);

// ---------------------------------------------------------------------------
// The record store: rows of native values (one column per field definition),
// each with its update status and, once changed, its original values. Record
// ids are stable while the dataset is open. Deleted records stay, marked
// usDeleted, until the change log is merged, so that they can be reverted
// and sent to a server; an inserted record that is deleted leaves no trace.
class TRecordStore {
public:
    using RecordId = int;

    void Reset(int columnCount);
    // Room for that many more records, so that a bulk load does not regrow.
    void Reserve(int records);
    int ColumnCount() const { return m_columns; }
    // Records ever added (ids run 0..Capacity-1, some of them purged).
    int Capacity() const { return int(m_info.size()); }
    int Generation() const { return m_generation; }

    // Adds a record as loaded from the source (usUnmodified) at the end of the
    // natural order. values has ColumnCount entries, Null as invalid QVariant.
    RecordId Load(const QVariant* values);
    // The same, taking the values over (they are left Empty): a source that
    // is thrown away after loading saves copying every value.
    RecordId LoadMoving(QVariant* values);
    RecordId Load(std::vector<QVariant>&& values);
    // Adds a new record (usInserted) before another one (or at the end).
    RecordId InsertBefore(RecordId before, const QVariant* values);
    // The same, taking the values over (they are left empty).
    RecordId InsertBeforeMoving(RecordId before, QVariant* values);
    // Replaces the values; the first change keeps the originals. values must
    // not point into the store.
    void Update(RecordId id, const QVariant* values);
    // The same, taking the values over (they are left Empty).
    void UpdateMoving(RecordId id, QVariant* values);
    // Marks deleted (or purges an inserted record).
    void Remove(RecordId id);

    const QVariant* Row(RecordId id) const { return m_values.constData() + size_t(id) * size_t(m_columns); }
    QVariant* MutableRow(RecordId id) { return m_values.data() + size_t(id) * size_t(m_columns); }
    // Values as loaded or last merged; null for an inserted record and for
    // a record not changed since.
    const QVariant* OriginalRow(RecordId id) const;
    TUpdateStatus Status(RecordId id) const { return m_info[size_t(id)].status; }
    // Inline: the view asks this of every record each time it is rebuilt.
    bool Exists(RecordId id) const
    {
        return id >= 0 && id < RecordId(m_info.size()) && !m_info[size_t(id)].purged;
    }
    // Exists and is not deleted.
    bool IsLive(RecordId id) const { return Exists(id) && m_info[size_t(id)].status != usDeleted; }
    // Records in natural order, deleted ones included.
    const std::vector<RecordId>& Order() const { return m_order; }

    // Forgets originals and deleted records: every record becomes usUnmodified.
    void MergeChanges();
    // Accepts the change of one record (as MergeChanges does for all).
    void Commit(RecordId id);
    // Brings a changed record back to its original state: a modified one gets
    // its original values, a deleted one comes back, an inserted one goes.
    void Revert(RecordId id);
    // Puts a record back exactly as a snapshot had it (used by undo).
    // A change log holds one per change, so it is kept small: one vector
    // with the record's values followed, when hasOriginal, by its originals;
    // empty for a record that did not exist yet.
    struct Snapshot {
        RecordId id = -1;
        TUpdateStatus status = usUnmodified;
        int orderIndex = -1;
        bool existed = false;
        bool hasOriginal = false;
        std::vector<QVariant> values;
    };
    Snapshot TakeSnapshot(RecordId id) const;
    void RestoreSnapshot(const Snapshot& snapshot);
    // Records that exist and differ from the source (status other than
    // usUnmodified): kept as records change state, so asking costs nothing.
    int ChangeCount() const { return int(m_changed.size()); }
    // The same, counted over every record (what the kept count must equal).
    int CountChanges() const;
    // The changed records in natural order.
    std::vector<RecordId> ChangedRecords() const;
    // Records that exist and are not deleted.
    int LiveCount() const { return m_live; }
    // Moves on whenever a record may have become live or taken a new place
    // in the natural order (loaded, inserted, reverted, restored, reset);
    // records leaving (deleted, purged, committed) and new values leave it.
    int Layout() const { return m_layout; }

private:
    // Before the first change of a record: its values become its originals.
    void KeepOriginal(RecordId id);
    // After a record's status or purged mark changed: brings the kept change
    // list and live count up to date.
    void Retrack(RecordId id, bool wasChanged, bool wasLive);

    struct Info {
        TUpdateStatus status = usUnmodified;
        bool purged = false;
        int original = -1;   // index into m_originals
        int changedAt = -1;  // index into m_changed
    };
    bool InfoChanged(const Info& info) const { return !info.purged && info.status != usUnmodified; }
    bool InfoLive(const Info& info) const { return !info.purged && info.status != usDeleted; }
    // One contiguous run of ColumnCount values per record; pointers to a row
    // are valid until the next record is added. A QList grows in place
    // (realloc: QVariant is relocatable), so adding records one by one never
    // copies the rows already there into fresh memory.
    QList<QVariant> m_values;
    std::vector<Info> m_info;
    std::vector<std::vector<QVariant>> m_originals;
    std::vector<RecordId> m_order;
    // The changed records, in no order (each Info knows its place).
    std::vector<RecordId> m_changed;
    int m_live = 0;
    int m_layout = 0;
    int m_columns = 0;
    int m_generation = 0;
};

// ---------------------------------------------------------------------------
class TFieldDef {
public:
    TFieldDef(TFieldDefs* owner, const QString& name, TFieldType type, int size, bool required);

    QString Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    TFieldType DataType() const { return m_dataType; }
    void SetDataType(TFieldType type) { m_dataType = type; }
    int Size() const { return m_size; }
    void SetSize(int size) { m_size = size; }
    int Precision() const { return m_precision; }
    void SetPrecision(int precision) { m_precision = precision; }
    bool Required() const { return m_attributes.Contains(faRequired); }
    void SetRequired(bool required);
    TFieldAttributes Attributes() const { return m_attributes; }
    void SetAttributes(TFieldAttributes attributes) { m_attributes = attributes; }
    // 1-based position among the definitions.
    int FieldNo() const;
    // The field kind a field for this definition is made of.
    QString FieldClassName() const;
    // Makes a field of the right kind for this definition, owned by owner,
    // attached to the definitions' dataset.
    TField* CreateField(TComponent* owner);

private:
    TFieldDefs* m_owner;
    QString m_name;
    TFieldType m_dataType;
    int m_size;
    int m_precision = 0;
    TFieldAttributes m_attributes;
};

class TFieldDefs {
public:
    explicit TFieldDefs(TDataSet* dataSet) : m_dataSet(dataSet) {}
    TFieldDefs(const TFieldDefs&) = delete;
    TFieldDefs& operator=(const TFieldDefs&) = delete;

    TDataSet* DataSet() const { return m_dataSet; }
    int Count() const { return int(m_items.size()); }
    TFieldDef* Items(int index) const;
    TFieldDef* operator[](int index) const { return Items(index); }
    // Raises EDatabaseError "Duplicate field name 'X'" for a name already there.
    TFieldDef* Add(const QString& name, TFieldType type, int size = 0, bool required = false);
    TFieldDef* AddFieldDef();
    int IndexOf(const QString& name) const;
    TFieldDef* Find(const QString& name) const;  // "Field 'X' not found"
    void Clear();
    void Assign(const TFieldDefs& source);
    bool Updated() const { return m_updated; }
    void SetUpdated(bool updated) { m_updated = updated; }
    // Asks the dataset to fill the definitions when they are not up to date.
    void Update();

private:
    TDataSet* m_dataSet;
    std::vector<std::unique_ptr<TFieldDef>> m_items;
    bool m_updated = false;
};

class TIndexDef {
public:
    TIndexDef(const QString& name, const QString& fields, TIndexOptions options)
        : m_name(name), m_fields(fields), m_options(options)
    {
    }
    QString Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    QString Fields() const { return m_fields; }
    void SetFields(const QString& fields) { m_fields = fields; }
    TIndexOptions Options() const { return m_options; }
    void SetOptions(TIndexOptions options) { m_options = options; }
    // Fields sorted descending / compared without case ("A;B"); with
    // ixDescending / ixCaseInsensitive in Options every field is.
    QString DescFields() const { return m_descFields; }
    void SetDescFields(const QString& fields) { m_descFields = fields; }
    QString CaseInsFields() const { return m_caseInsFields; }
    void SetCaseInsFields(const QString& fields) { m_caseInsFields = fields; }

private:
    QString m_name;
    QString m_fields;
    TIndexOptions m_options;
    QString m_descFields;
    QString m_caseInsFields;
};

class TIndexDefs {
public:
    explicit TIndexDefs(TDataSet* dataSet) : m_dataSet(dataSet) {}
    TIndexDefs(const TIndexDefs&) = delete;
    TIndexDefs& operator=(const TIndexDefs&) = delete;

    int Count() const { return int(m_items.size()); }
    TIndexDef* Items(int index) const;
    TIndexDef* operator[](int index) const { return Items(index); }
    TIndexDef* Add(const QString& name, const QString& fields, TIndexOptions options = {});
    TIndexDef* AddIndexDef();
    int IndexOf(const QString& name) const;
    TIndexDef* FindIndex(const QString& name) const;
    // Raises EDatabaseError "Index 'X' not found".
    TIndexDef* Find(const QString& name) const;
    // The first index whose leading fields are fields (without case), or null.
    TIndexDef* GetIndexForFields(const QString& fields, bool caseInsensitive) const;
    void Clear();
    void Assign(const TIndexDefs& source);
    bool Updated() const { return m_updated; }
    void SetUpdated(bool updated) { m_updated = updated; }

private:
    TDataSet* m_dataSet;
    std::vector<std::unique_ptr<TIndexDef>> m_items;
    bool m_updated = false;
};

// The fields of a dataset, in order. Not owning: persistent fields belong to
// their owner component, default fields to the dataset.
class TFields {
public:
    explicit TFields(TDataSet* dataSet) : m_dataSet(dataSet) {}
    TFields(const TFields&) = delete;
    TFields& operator=(const TFields&) = delete;

    TDataSet* DataSet() const { return m_dataSet; }
    int Count() const { return int(m_items.size()); }
    // Raises EDatabaseError "Field index out of range".
    TField* Fields(int index) const;
    TField* operator[](int index) const { return Fields(index); }
    TField* FindField(const QString& name) const;
    TField* FieldByName(const QString& name) const;
    // By 1-based FieldNo, or null.
    TField* FieldByNumber(int fieldNo) const;
    int IndexOf(const TField* field) const;
    void GetFieldNames(QStringList& list) const;
    const std::vector<TField*>& List() const { return m_items; }

private:
    friend class TDataSet;
    friend class TField;
    void Add(TField* field);
    void Remove(TField* field);
    void Move(TField* field, int newIndex);

    TDataSet* m_dataSet;
    std::vector<TField*> m_items;
};

// ---------------------------------------------------------------------------
// The base of every field kind. A field reads and writes the value of one
// column of its dataset's current record (or of the edit buffer while the
// dataset is in Edit or Insert). The value is kept natively (QString, int,
// qint64, double for numbers and date-times, bool, QByteArray); Value gives
// it under the variant convention (dates as QDateTime, Null when empty).
class TField : public TComponent {
    Q_OBJECT
public:
    explicit TField(TComponent* AOwner = nullptr);
    ~TField() override;

    TDataSet* DataSet() const { return m_dataSet; }
    // Attaches the field to a closed dataset (appended to its Fields).
    void SetDataSet(TDataSet* dataSet);

    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString& name);
    QString FullName() const { return m_fieldName; }
    // 1-based number of the field definition it reads, 0 for calculated and
    // lookup fields (and before the dataset opens).
    int FieldNo() const { return m_col + 1; }
    int Index() const;
    void SetIndex(int index);
    TFieldType DataType() const { return m_dataType; }
    TFieldKind FieldKind() const { return m_fieldKind; }
    void SetFieldKind(TFieldKind kind);
    bool Calculated() const { return m_fieldKind == fkCalculated; }
    bool Lookup() const { return m_fieldKind == fkLookup; }
    int Size() const { return m_size; }
    void SetSize(int size);

    QString DisplayLabel() const { return m_displayLabel.isEmpty() ? m_fieldName : m_displayLabel; }
    void SetDisplayLabel(const QString& label) { m_displayLabel = label; }
    QString DisplayName() const { return DisplayLabel(); }
    int DisplayWidth() const { return m_displayWidth > 0 ? m_displayWidth : DefaultWidth(); }
    void SetDisplayWidth(int width) { m_displayWidth = width; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool Required() const { return m_required; }
    void SetRequired(bool required) { m_required = required; }
    TProviderFlags ProviderFlags() const { return m_providerFlags; }
    void SetProviderFlags(TProviderFlags flags) { m_providerFlags = flags; }
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment) { m_alignment = alignment; }
    QString EditMask() const { return m_editMask; }
    void SetEditMask(const QString& mask) { m_editMask = mask; }
    QString Origin() const { return m_origin; }
    void SetOrigin(const QString& origin) { m_origin = origin; }
    QString DefaultExpression() const { return m_defaultExpression; }
    void SetDefaultExpression(const QString& expression) { m_defaultExpression = expression; }
    virtual bool IsBlob() const { return false; }
    // Not read-only, the dataset can be modified, and a data field (or the
    // dataset is computing calculated fields).
    bool CanModify() const;

    // Lookup fields: the value of LookupResultField of the LookupDataSet
    // record whose LookupKeyFields equal this dataset's KeyFields.
    TDataSet* LookupDataSet() const { return m_lookupDataSet; }
    // The lookup dataset is watched: when it goes away the field forgets it.
    void SetLookupDataSet(TDataSet* dataSet);
    QString KeyFields() const { return m_keyFields; }
    void SetKeyFields(const QString& fields) { m_keyFields = fields; }
    QString LookupKeyFields() const { return m_lookupKeyFields; }
    void SetLookupKeyFields(const QString& fields) { m_lookupKeyFields = fields; }
    QString LookupResultField() const { return m_lookupResultField; }
    void SetLookupResultField(const QString& field) { m_lookupResultField = field; }

    QVariant Value() const;
    void SetValue(const QVariant& value);
    QVariant AsVariant() const { return Value(); }
    void SetAsVariant(const QVariant& value) { SetValue(value); }
    virtual QString AsString() const;
    virtual void SetAsString(const QString& value);
    QString AsWideString() const { return AsString(); }
    void SetAsWideString(const QString& value) { SetAsString(value); }
    virtual int AsInteger() const;
    virtual void SetAsInteger(int value);
    virtual qint64 AsLargeInt() const;
    virtual void SetAsLargeInt(qint64 value);
    virtual double AsFloat() const;
    virtual void SetAsFloat(double value);
    double AsCurrency() const { return AsFloat(); }
    void SetAsCurrency(double value) { SetAsFloat(value); }
    double AsExtended() const { return AsFloat(); }
    void SetAsExtended(double value) { SetAsFloat(value); }
    virtual TDateTime AsDateTime() const;
    virtual void SetAsDateTime(TDateTime value);
    virtual bool AsBoolean() const;
    virtual void SetAsBoolean(bool value);
    virtual QByteArray AsBytes() const;
    virtual void SetAsBytes(const QByteArray& value);

    bool IsNull() const;
    void Clear();

    // Edit text and display text, through OnGetText when assigned.
    QString Text() const;
    void SetText(const QString& text);
    QString DisplayText() const;

    // The value as loaded (or last merged) for the current record; Null for
    // an inserted record.
    QVariant OldValue() const;
    QVariant NewValue() const;
    void SetNewValue(const QVariant& value);
    QVariant CurValue() const;

    virtual bool IsValidChar(QChar c) const;
    // Asks the data sources to focus the control showing this field.
    void FocusControl();

    // The native value of the current record (invalid QVariant when Null).
    const QVariant& NativeValue() const
    {
        if (!m_validating && m_col >= 0 && m_dataSet)
            return DataFieldNative();
        return SlowNativeValue();
    }

    TFieldNotifyEvent OnChange;
    TFieldNotifyEvent OnValidate;
    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

protected:
    void SetDataType(TFieldType type) { m_dataType = type; }
    // Turns an incoming value into the native form; Null/Empty give an
    // invalid QVariant. Raises when it cannot convert.
    virtual QVariant ToNative(const QVariant& value) const;
    // The native value under the variant convention.
    virtual QVariant FromNative(const QVariant& native) const;
    virtual QString GetText(bool displayText) const;
    virtual void SetTextValue(const QString& text);
    virtual int DefaultWidth() const { return 10; }
    // Stores a native value through the dataset (the whole assignment rule).
    void SetNative(const QVariant& native);
    void SetNative(QVariant&& native);
    void Notification(TComponent* component, TOperation operation) override;
    [[noreturn]] void AccessError(const QString& typeName) const;
    [[noreturn]] void ConvertError(const QString& messagePattern, const QString& value) const;

private:
    friend class TDataSet;
    friend class TFields;
    friend class TFilterExpression;
    friend TField* CreateFieldOfType(TFieldType type, TComponent* owner, const QString& fieldName);

    inline const QVariant& DataFieldNative() const;
    const QVariant& SlowNativeValue() const;

    TDataSet* m_dataSet = nullptr;
    QString m_fieldName;
    TFieldType m_dataType = ftUnknown;
    TFieldKind m_fieldKind = fkData;
    int m_size = 0;
    QString m_displayLabel;
    int m_displayWidth = 0;
    bool m_visible = true;
    bool m_readOnly = false;
    bool m_required = false;
    TProviderFlags m_providerFlags{pfInUpdate, pfInWhere};
    TAlignment m_alignment = taLeftJustify;
    QString m_editMask;
    QString m_origin;
    QString m_defaultExpression;
    TDataSet* m_lookupDataSet = nullptr;
    QString m_keyFields;
    QString m_lookupKeyFields;
    QString m_lookupResultField;

    int m_col = -1;       // store column for data fields
    int m_calcSlot = -1;  // calculated-value slot for other kinds
    const QVariant* m_validating = nullptr;
};

class TStringField : public TField {
    Q_OBJECT
public:
    explicit TStringField(TComponent* AOwner = nullptr);
    bool FixedChar() const { return m_fixedChar; }
    void SetFixedChar(bool fixedChar) { m_fixedChar = fixedChar; }
    QString AsString() const override;
    void SetAsString(const QString& value) override;
    int AsInteger() const override;
    void SetAsInteger(int value) override;
    qint64 AsLargeInt() const override;
    void SetAsLargeInt(qint64 value) override;
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    TDateTime AsDateTime() const override;
    void SetAsDateTime(TDateTime value) override;
    bool AsBoolean() const override;
    void SetAsBoolean(bool value) override;

protected:
    QVariant ToNative(const QVariant& value) const override;
    int DefaultWidth() const override { return Size() > 0 ? Size() : 20; }

private:
    bool m_fixedChar = false;
};

class TWideStringField : public TStringField {
    Q_OBJECT
public:
    explicit TWideStringField(TComponent* AOwner = nullptr);
};

class TGuidField : public TStringField {
    Q_OBJECT
public:
    explicit TGuidField(TComponent* AOwner = nullptr);
};

// Numbers: right-aligned, with DisplayFormat (FormatFloat picture for the
// display text) and EditFormat (for the edit text).
class TNumericField : public TField {
    Q_OBJECT
public:
    explicit TNumericField(TComponent* AOwner = nullptr);
    QString DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const QString& format) { m_displayFormat = format; }
    QString EditFormat() const { return m_editFormat; }
    void SetEditFormat(const QString& format) { m_editFormat = format; }

private:
    QString m_displayFormat;
    QString m_editFormat;
};

// Integer kinds keep an int and check MinValue..MaxValue (both 0: the kind's
// own range): "N is not a valid value for field 'X'. The allowed range is A
// to B".
class TIntegerField : public TNumericField {
    Q_OBJECT
public:
    explicit TIntegerField(TComponent* AOwner = nullptr);
    qint64 MinValue() const { return m_minValue; }
    void SetMinValue(qint64 value) { m_minValue = value; }
    qint64 MaxValue() const { return m_maxValue; }
    void SetMaxValue(qint64 value) { m_maxValue = value; }
    QString AsString() const override;
    void SetAsString(const QString& value) override;
    int AsInteger() const override;
    void SetAsInteger(int value) override;
    qint64 AsLargeInt() const override;
    void SetAsLargeInt(qint64 value) override;
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    bool AsBoolean() const override;
    void SetAsBoolean(bool value) override;
    bool IsValidChar(QChar c) const override;

protected:
    TIntegerField(TComponent* AOwner, TFieldType type, qint64 low, qint64 high);
    QVariant ToNative(const QVariant& value) const override;
    QString GetText(bool displayText) const override;
    int DefaultWidth() const override { return 11; }
    qint64 CheckRange(qint64 value) const;

private:
    qint64 m_minValue = 0;
    qint64 m_maxValue = 0;
    qint64 m_low;
    qint64 m_high;
};

class TSmallintField : public TIntegerField {
    Q_OBJECT
public:
    explicit TSmallintField(TComponent* AOwner = nullptr);

protected:
    int DefaultWidth() const override { return 6; }
};

class TShortintField : public TIntegerField {
    Q_OBJECT
public:
    explicit TShortintField(TComponent* AOwner = nullptr);
};

class TByteField : public TIntegerField {
    Q_OBJECT
public:
    explicit TByteField(TComponent* AOwner = nullptr);
};

class TWordField : public TIntegerField {
    Q_OBJECT
public:
    explicit TWordField(TComponent* AOwner = nullptr);

protected:
    int DefaultWidth() const override { return 5; }
};

class TAutoIncField : public TIntegerField {
    Q_OBJECT
public:
    explicit TAutoIncField(TComponent* AOwner = nullptr);
};

// 64-bit integers (largeint, long word).
class TLargeintField : public TNumericField {
    Q_OBJECT
public:
    explicit TLargeintField(TComponent* AOwner = nullptr);
    QString AsString() const override;
    void SetAsString(const QString& value) override;
    int AsInteger() const override;
    void SetAsInteger(int value) override;
    qint64 AsLargeInt() const override;
    void SetAsLargeInt(qint64 value) override;
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    bool IsValidChar(QChar c) const override;

protected:
    QVariant ToNative(const QVariant& value) const override;
    QString GetText(bool displayText) const override;
    int DefaultWidth() const override { return 15; }
};

class TLongWordField : public TLargeintField {
    Q_OBJECT
public:
    explicit TLongWordField(TComponent* AOwner = nullptr);
};

// Floating kinds (float, currency, BCD, FMTBCD, extended, single) keep a
// double. Currency shows with the currency format when no DisplayFormat is
// set.
class TFloatField : public TNumericField {
    Q_OBJECT
public:
    explicit TFloatField(TComponent* AOwner = nullptr);
    bool Currency() const { return m_currency; }
    void SetCurrency(bool currency) { m_currency = currency; }
    int Precision() const { return m_precision; }
    void SetPrecision(int precision) { m_precision = precision; }
    double MinValue() const { return m_minValue; }
    void SetMinValue(double value) { m_minValue = value; }
    double MaxValue() const { return m_maxValue; }
    void SetMaxValue(double value) { m_maxValue = value; }
    QString AsString() const override;
    void SetAsString(const QString& value) override;
    int AsInteger() const override;
    void SetAsInteger(int value) override;
    qint64 AsLargeInt() const override;
    void SetAsLargeInt(qint64 value) override;
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    bool IsValidChar(QChar c) const override;

protected:
    TFloatField(TComponent* AOwner, TFieldType type);
    QVariant ToNative(const QVariant& value) const override;
    QString GetText(bool displayText) const override;
    int DefaultWidth() const override { return 10; }

private:
    bool m_currency = false;
    int m_precision = 15;
    double m_minValue = 0;
    double m_maxValue = 0;
};

class TCurrencyField : public TFloatField {
    Q_OBJECT
public:
    explicit TCurrencyField(TComponent* AOwner = nullptr);
};

class TSingleField : public TFloatField {
    Q_OBJECT
public:
    explicit TSingleField(TComponent* AOwner = nullptr);
};

class TExtendedField : public TFloatField {
    Q_OBJECT
public:
    explicit TExtendedField(TComponent* AOwner = nullptr);
};

// Scaled decimals kept as a double; Size is the scale.
class TBCDField : public TFloatField {
    Q_OBJECT
public:
    explicit TBCDField(TComponent* AOwner = nullptr);

protected:
    TBCDField(TComponent* AOwner, TFieldType type);
};

class TFMTBCDField : public TBCDField {
    Q_OBJECT
public:
    explicit TFMTBCDField(TComponent* AOwner = nullptr);
};

// Booleans: texts from DisplayValues ("True;False" by default); setting a text
// accepts any leading part of either, without case.
class TBooleanField : public TField {
    Q_OBJECT
public:
    explicit TBooleanField(TComponent* AOwner = nullptr);
    QString DisplayValues() const { return m_displayValues; }
    void SetDisplayValues(const QString& values);
    QString AsString() const override;
    void SetAsString(const QString& value) override;
    bool AsBoolean() const override;
    void SetAsBoolean(bool value) override;
    int AsInteger() const override;
    void SetAsInteger(int value) override;

protected:
    QVariant ToNative(const QVariant& value) const override;
    int DefaultWidth() const override { return 5; }

private:
    QString m_displayValues = QStringLiteral("True;False");
    QString m_trueText = QStringLiteral("True");
    QString m_falseText = QStringLiteral("False");
};

// Date-time kinds keep a TDateTime; a date field drops the time and a time
// field drops the date. Value gives a QDateTime.
class TDateTimeField : public TField {
    Q_OBJECT
public:
    explicit TDateTimeField(TComponent* AOwner = nullptr);
    QString DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const QString& format) { m_displayFormat = format; }
    QString AsString() const override;
    void SetAsString(const QString& value) override;
    TDateTime AsDateTime() const override;
    void SetAsDateTime(TDateTime value) override;
    double AsFloat() const override;
    void SetAsFloat(double value) override;

protected:
    TDateTimeField(TComponent* AOwner, TFieldType type);
    QVariant ToNative(const QVariant& value) const override;
    QVariant FromNative(const QVariant& native) const override;
    QString GetText(bool displayText) const override;
    int DefaultWidth() const override;

private:
    QString m_displayFormat;
};

class TDateField : public TDateTimeField {
    Q_OBJECT
public:
    explicit TDateField(TComponent* AOwner = nullptr);
};

class TTimeField : public TDateTimeField {
    Q_OBJECT
public:
    explicit TTimeField(TComponent* AOwner = nullptr);
};

class TSQLTimeStampField : public TDateTimeField {
    Q_OBJECT
public:
    explicit TSQLTimeStampField(TComponent* AOwner = nullptr);
};

// Fixed and variable byte strings.
class TBinaryField : public TField {
    Q_OBJECT
public:
    explicit TBinaryField(TComponent* AOwner = nullptr);
    QString AsString() const override;
    void SetAsString(const QString& value) override;
    QByteArray AsBytes() const override;
    void SetAsBytes(const QByteArray& value) override;

protected:
    TBinaryField(TComponent* AOwner, TFieldType type);
    QVariant ToNative(const QVariant& value) const override;
    QString GetText(bool displayText) const override;
};

class TBytesField : public TBinaryField {
    Q_OBJECT
public:
    explicit TBytesField(TComponent* AOwner = nullptr);
};

class TVarBytesField : public TBinaryField {
    Q_OBJECT
public:
    explicit TVarBytesField(TComponent* AOwner = nullptr);
};

// Large objects. A blob keeps bytes (AsString maps each byte to one
// character); memo kinds keep text. DisplayText shows "(BLOB)", "(MEMO)",
// "(GRAPHIC)" ... in capitals when there is data and as "(Blob)" when empty.
class TBlobField : public TField {
    Q_OBJECT
public:
    explicit TBlobField(TComponent* AOwner = nullptr);
    bool IsBlob() const override { return true; }
    int BlobSize() const;
    bool Modified() const { return m_modified; }
    QString AsString() const override;
    void SetAsString(const QString& value) override;
    QByteArray AsBytes() const override;
    void SetAsBytes(const QByteArray& value) override;
    // Raise EInOutError when the file cannot be read or written.
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName) const;

protected:
    TBlobField(TComponent* AOwner, TFieldType type);
    QVariant ToNative(const QVariant& value) const override;
    QString GetText(bool displayText) const override;

private:
    bool m_modified = false;
};

class TMemoField : public TBlobField {
    Q_OBJECT
public:
    explicit TMemoField(TComponent* AOwner = nullptr);

protected:
    TMemoField(TComponent* AOwner, TFieldType type);
};

class TWideMemoField : public TMemoField {
    Q_OBJECT
public:
    explicit TWideMemoField(TComponent* AOwner = nullptr);
};

class TGraphicField : public TBlobField {
    Q_OBJECT
public:
    explicit TGraphicField(TComponent* AOwner = nullptr);
};

// Makes a field of the class the platform uses for that type (TStringField
// for ftString ...); EDatabaseError "Field 'X' is of an unknown type" for a
// type without one.
TField* CreateFieldOfType(TFieldType type, TComponent* owner, const QString& fieldName);

// ---------------------------------------------------------------------------
class TDataSet : public TComponent {
    Q_OBJECT
public:
    explicit TDataSet(TComponent* AOwner = nullptr);
    ~TDataSet() override;

    bool Active() const { return m_state != dsInactive && m_state != dsOpening; }
    // Every open and close goes through here, so a descendant can act around
    // both (set its statement before the open, say) while still inactive.
    virtual void SetActive(bool active);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return m_state; }

    bool IsEmpty() const;
    int RecordCount() const;
    // 1-based position in the view; 0 when empty, -1 while inserting.
    int RecNo() const;
    void SetRecNo(int recNo);
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    int MoveBy(int distance);

    void Edit();
    void Insert();
    void Append();
    virtual void Post();
    void Cancel();
    virtual void Delete();
    void CheckBrowseMode();
    bool Modified() const { return m_modified; }
    // Lets the data links write their pending edits into the fields.
    void UpdateRecord();
    // Reloads the records (InternalRefresh) keeping the current one when it
    // is still there.
    void Refresh();
    bool CanModify() const { return GetCanModify(); }
    void InsertRecord(const QVariantList& values);
    void AppendRecord(const QVariantList& values);
    // Assigns the values to the fields in order (Empty skips a field).
    void SetFields(const QVariantList& values);
    void ClearFields();
    TUpdateStatus UpdateStatus() const;

    TFields& Fields() const { return *m_fields; }
    int FieldCount() const { return m_fields->Count(); }
    TField* FindField(const QString& name) const { return m_fields->FindField(name); }
    TField* FieldByName(const QString& name) const { return m_fields->FieldByName(name); }
    TField* FieldByNumber(int fieldNo) const { return m_fields->FieldByNumber(fieldNo); }
    void GetFieldNames(QStringList& list) const { m_fields->GetFieldNames(list); }
    // One field: its value; "A;B": a variant array.
    QVariant FieldValues(const QString& names) const;
    void SetFieldValues(const QString& names, const QVariant& values);
    TFieldDefs& FieldDefs() const { return *m_fieldDefs; }
    TIndexDefs& IndexDefs() const { return *m_indexDefs; }
    // True when the fields were made from FieldDefs at open (no persistent
    // fields).
    bool DefaultFields() const { return m_defaultFields; }

    // Sort by fields ("A;B") or by a named index of IndexDefs; setting one
    // clears the other.
    QString IndexFieldNames() const { return m_indexFieldNames; }
    void SetIndexFieldNames(const QString& names);
    QString IndexName() const { return m_indexName; }
    void SetIndexName(const QString& name);

    bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options = {});
    QVariant Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields);

    TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark& bookmark);
    bool BookmarkValid(const TBookmark& bookmark) const;
    void FreeBookmark(TBookmark& bookmark) const { bookmark.clear(); }
    // < 0, 0, > 0 by position in the view (empty bookmarks first).
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) const;
    // The record number (1-based in the view) a bookmark names, without
    // moving; 0 when it names no visible record.
    int BookmarkRecNo(const TBookmark& bookmark) const;
    TBookmark Bookmark() const { return GetBookmark(); }
    void SetBookmark(const TBookmark& bookmark) { GotoBookmark(bookmark); }

    // Filter text: comparisons (= <> < > <= >=, LIKE, IN (...), IS [NOT]
    // NULL) of fields and literals joined by AND, OR, NOT and parentheses;
    // a string literal ending in '*' matches by prefix unless
    // foNoPartialCompare. Raises EDatabaseError for a malformed text.
    QString Filter() const { return m_filterText; }
    void SetFilter(const QString& text);
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool filtered);
    TFilterOptions FilterOptions() const { return m_filterOptions; }
    void SetFilterOptions(TFilterOptions options);

    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }
    bool AutoCalcFields() const { return m_autoCalcFields; }
    void SetAutoCalcFields(bool value) { m_autoCalcFields = value; }

    // Data sources attached to this dataset (for data links).
    const QList<TDataSource*>& DataSources() const { return m_dataSources; }

    // Reads fields as they are on another record of the view (0-based)
    // without moving the cursor or firing events; grids paint with it.
    class TRecordPeek {
    public:
        TRecordPeek(TDataSet* dataSet, int viewIndex);
        ~TRecordPeek();
        TRecordPeek(const TRecordPeek&) = delete;
        TRecordPeek& operator=(const TRecordPeek&) = delete;

    private:
        TDataSet* m_dataSet;
        int m_previous;
        int m_previousCalc;
    };

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
    TDataSetNotifyEvent OnCalcFields, OnNewRecord;
    TFilterRecordEvent OnFilterRecord;
    TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;

protected:
    // ---- the virtual steps a descendant provides ----
    // Makes the fields (InitFields) and fills Store(); raises to refuse.
    virtual void InternalOpen() = 0;
    // Frees what InternalOpen made; the base empties the store.
    virtual void InternalClose();
    // Fills FieldDefs without opening (the base does nothing).
    virtual void InternalInitFieldDefs() {}
    virtual void InternalEdit() {}
    // The edit buffer is a blank record when this runs.
    virtual void InternalInsert() {}
    // Base: checks required fields, then writes the edit buffer to the store
    // (a new record, or the changed one); a descendant that sends the record
    // elsewhere does so before or after calling it.
    virtual void InternalPost();
    // Base: marks the current record deleted in the store.
    virtual void InternalDelete();
    virtual void InternalCancel() {}
    // Base: nothing; a descendant reloads Store() here.
    virtual void InternalRefresh() {}
    virtual bool GetCanModify() const { return true; }
    virtual void DoOnNewRecord();
    // OldValue/NewValue/CurValue of a field for the current record.
    virtual QVariant GetStateFieldValue(TDataSetState state, const TField* field) const;
    virtual void DataEvent(TDataEvent event, std::intptr_t info);
    virtual void Notification(TComponent* component, TOperation operation) override;

    // ---- helpers for descendants ----
    TRecordStore& Store() { return m_store; }
    const TRecordStore& Store() const { return m_store; }
    // Makes default fields from FieldDefs when there are no persistent ones,
    // binds data fields to their definitions (raising "Field 'X' not found"
    // for a persistent field without one) and sizes the store.
    void InitFields();
    // Field definitions from the persistent data fields (for datasets created
    // from fields alone).
    void InitFieldDefsFromFields();
    void CheckActive() const;
    void CheckInactive() const;
    void CheckEditing() const;
    void CheckCanModify() const;
    // Moves to the record with that store id (scroll events included) when
    // it is in the view; false otherwise.
    bool GotoRecordId(int id);
    void SetState(TDataSetState state);
    // The store id of the current record, or -1.
    int CurrentRecordId() const;
    // Builds the view again (after the store changed behind the dataset's
    // back), keeping the current record when it is still visible, and tells
    // the data sources.
    void Resync();
    // The same after the store only lost records (an apply that committed
    // deletes, or accepted changes without new values): when the view was
    // built with no filter or order to ask, the lost records are taken out of
    // it instead of building it again; the cursor and events are Resync's.
    void ResyncAfterRemoval();
    std::vector<QVariant>& EditBuffer() { return m_editBuffer; }
    // The store id of the record being edited; after InternalPost of an
    // insert, the id the new record got.
    int EditRecordId() const { return m_editRecord; }
    // Runs op; an EDatabaseError goes to the error event, which may retry.
    void CheckOperation(const std::function<void()>& op, const TDataSetErrorEvent& errorEvent);

private:
    friend class TField;
    friend class TFields;
    friend class TFieldDefs;
    friend class TDataSource;
    friend class TRecordPeek;
    friend class TFilterExpression;

    struct SortKey {
        int col;
        TFieldType type;
        bool descending;
        bool caseInsensitive;
        int (*compare)(const QVariant& a, const QVariant& b, bool caseInsensitive);
    };

    void DoOpen();
    void DoClose();
    void CallEvent(const TDataSetNotifyEvent& event);
    void DoBeforeScroll() { CallEvent(BeforeScroll); }
    void DoAfterScroll() { CallEvent(AfterScroll); }
    void BeginInsertAppend(bool append);
    void EndInsertAppend();
    void CheckRequiredFields();
    void FreeEditBuffer();
    void InvalidateCalc() { m_calcFor = -2; }
    void EnsureCalc() const;
    void ComputeCalcFields() const;
    const QVariant& FieldNative(const TField* field) const;
    // Takes the value over: the edit buffer keeps it without a copy.
    void SetFieldNative(TField* field, QVariant&& native);
    // view
    void BuildView(int keepRecord);
    bool AcceptRecord(int id);
    std::vector<SortKey> ResolveSort() const;
    bool RecordLess(int a, int b) const;
    // Orders m_view by m_sort (stable: ties keep the natural order).
    void SortView();
    int ViewIndexOf(int id) const;
    void PlaceAfterPost(int id, bool wasVisible, int oldViewIndex);
    // True when the view is every live record in natural order, built so and
    // since changed only by records leaving the store (none of them still in
    // the view): a record that is not live is then not in it.
    bool ViewHoldsOnlyLive() const;
    void ScrollTo(int viewIndex);
    void AttachDataSource(TDataSource* source);
    void DetachDataSource(TDataSource* source);
    void AddField(TField* field);
    void RemoveField(TField* field);
    void DestroyDefaultFields();
    int LocateRecord(const QString& keyFields, const QVariant& keyValues, TLocateOptions options);

    TDataSetState m_state = dsInactive;
    std::unique_ptr<TFields> m_fields;
    std::unique_ptr<TFieldDefs> m_fieldDefs;
    std::unique_ptr<TIndexDefs> m_indexDefs;
    TRecordStore m_store;
    std::vector<int> m_view;
    // The store's Layout when the view was built with no filter and no order,
    // -1 otherwise or once the view was changed in place.
    int m_viewLayout = -1;
    int m_cursor = -1;
    bool m_bof = true;
    bool m_eof = true;
    bool m_modified = false;
    bool m_defaultFields = false;
    bool m_autoCalcFields = true;
    std::vector<QVariant> m_editBuffer;
    int m_editRecord = -1;    // store id being edited
    int m_insertBefore = -1;  // store id the new record goes before, -1 at the end
    int m_insertViewIndex = -1;
    bool m_insertAppend = false;
    int m_peek = -1;  // store id read instead of the current record
    mutable std::vector<QVariant> m_calcValues;
    mutable int m_calcFor = -2;
    mutable bool m_calculating = false;
    int m_calcCount = 0;
    QString m_indexFieldNames;
    QString m_indexName;
    std::vector<SortKey> m_sort;
    QString m_filterText;
    bool m_filtered = false;
    TFilterOptions m_filterOptions;
    std::shared_ptr<TFilterExpression> m_filter;
    int m_disableCount = 0;
    TDataSetState m_disableState = dsInactive;
    TDataEvent m_enableEvent = deDataSetChange;
    QList<TDataSource*> m_dataSources;
};

// Raises EDatabaseError with the message; when component is given and has a
// name, the message is prefixed "Name: ".
[[noreturn]] void DatabaseError(const QString& message, const TComponent* component = nullptr);

// The hot path of reading a data field of the current record, kept inline
// because grids and loops read fields once per cell.
inline const QVariant& TField::DataFieldNative() const
{
    const TDataSet* ds = m_dataSet;
    if (ds->m_peek >= 0)
        return ds->m_store.Row(ds->m_peek)[m_col];
    if (!ds->m_editBuffer.empty())
        return ds->m_editBuffer[size_t(m_col)];
    if (ds->m_cursor < 0 || ds->m_cursor >= int(ds->m_view.size()))
        return ds->FieldNative(this);
    return ds->m_store.Row(ds->m_view[size_t(ds->m_cursor)])[m_col];
}
