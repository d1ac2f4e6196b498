// Field kinds: conversions between the native value each kind keeps and the
// platform's typed accessors and texts.
#include "platform/db/DB.h"

#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"

#include <QFile>

#include <cmath>
#include <limits>

namespace {
// The one null that SlowNativeValue hands out by reference for a field without a dataset. It has
// to outlive the call, so it is an object of this file and not a temporary.
const QVariant kNull;

// Empty and null variants count as the same thing here. The ToNative methods turn both into an
// invalid QVariant, the single form of null that IsNull and the typed readers test for.
bool IsNullish(const QVariant& v)
{
    return VarIsEmptyOrNull(v);
}

// Reads a native value without a conversion when the variant holds exactly T, which is the usual
// case because each ToNative stores one fixed type. Any other content goes through QVariant's own
// conversion, which yields a default T if it cannot convert. Callers test isValid() first, so a
// null is not mistaken for a zero.
template <class T>
T NativeAs(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<T>())
        return *static_cast<const T*>(v.constData());
    return v.value<T>();
}
}  // namespace

// ---------------------------------------------------------------------------
// TField

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

// The dataset must drop its pointer to this field before the memory goes, or its field list would
// point at a dead object.
TField::~TField()
{
    if (m_dataSet)
        m_dataSet->RemoveField(this);
}

void TField::SetDataSet(TDataSet* dataSet)
{
    // Setting the same dataset again has to stop here: further down it would demand a closed
    // dataset and take the field out only to put it back.
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet) {
        m_dataSet->CheckInactive();
        m_dataSet->RemoveField(this);
    }
    // The name is checked before AddField, so a duplicate never enters the list. A field without a
    // name skips the check, which lets it be attached first and named later; SetFieldName then
    // does the checking.
    if (dataSet) {
        dataSet->CheckInactive();
        if (!m_fieldName.isEmpty() && dataSet->FindField(m_fieldName))
            DatabaseError(QStringLiteral("Duplicate field name '%1'").arg(m_fieldName), dataSet);
        dataSet->AddField(this);
    }
}

void TField::SetFieldName(const QString& name)
{
    // A change of case alone, such as "Name" to "NAME", skips both checks and so is allowed on an
    // open dataset. Any other new name needs a closed dataset and must not be taken by another
    // field there.
    if (m_dataSet && name.compare(m_fieldName, Qt::CaseInsensitive) != 0) {
        m_dataSet->CheckInactive();
        if (m_dataSet->FindField(name))
            DatabaseError(QStringLiteral("Duplicate field name '%1'").arg(name), m_dataSet);
    }
    m_fieldName = name;
}

int TField::Index() const
{
    return m_dataSet ? m_dataSet->Fields().IndexOf(this) : -1;
}

// The position belongs to the dataset's field list, so without a dataset the call does nothing,
// and Index() answers -1.
void TField::SetIndex(int index)
{
    if (m_dataSet) {
        m_dataSet->Fields().Move(this, index);
        // Sent after the move, so that whoever handles the event already finds the new order.
        m_dataSet->DataEvent(deLayoutChange, 0);
    }
}

void TField::SetFieldKind(TFieldKind kind)
{
    if (m_dataSet)
        m_dataSet->CheckInactive();
    m_fieldKind = kind;
}

void TField::SetSize(int size)
{
    if (m_dataSet)
        m_dataSet->CheckInactive();
    if (size < 0)
        DatabaseError(QStringLiteral("Invalid field size"));
    m_size = size;
}

// Unlike kind and size, visibility may change while the dataset is open, since it touches only the
// layout. An unchanged value sends no event.
void TField::SetVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    if (m_dataSet)
        m_dataSet->DataEvent(deLayoutChange, 0);
}

// The field's own read-only flag wins over everything, and a field without a dataset cannot be
// edited. A field of a kind other than fkData is writable only while the dataset is in
// dsCalcFields; a data field follows the dataset's own CanModify.
bool TField::CanModify() const
{
    if (m_readOnly || !m_dataSet)
        return false;
    if (m_fieldKind != fkData)
        return m_dataSet->State() == dsCalcFields;
    return m_dataSet->CanModify();
}

void TField::SetLookupDataSet(TDataSet* dataSet)
{
    if (dataSet == m_lookupDataSet)
        return;
    // The notification is withdrawn from the old dataset before the pointer changes, and requested
    // from the new one after. This pairing is what lets Notification clear the pointer when the
    // lookup dataset is destroyed.
    if (m_lookupDataSet)
        m_lookupDataSet->RemoveFreeNotification(this);
    m_lookupDataSet = dataSet;
    if (m_lookupDataSet)
        m_lookupDataSet->FreeNotification(this);
}

void TField::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    // Without this reset, m_lookupDataSet would keep pointing at a destroyed component.
    if (operation == opRemove && component == m_lookupDataSet)
        m_lookupDataSet = nullptr;
}

// Finds the value in a fixed order: a value under validation first, then null for a field without
// a dataset, then the dataset's record. The first step lets code that runs during validation read
// the pending value through the ordinary accessors. The result is a reference into storage owned
// elsewhere, so it should be used at once and not kept.
const QVariant& TField::SlowNativeValue() const
{
    if (m_validating)
        return *m_validating;
    if (!m_dataSet)
        return kNull;
    return m_dataSet->FieldNative(this);
}

// Base rule for what may be stored: null becomes an invalid variant and everything else passes
// unchanged. Field kinds override it to convert, check and narrow, so that their readers can rely
// on one native type.
QVariant TField::ToNative(const QVariant& value) const
{
    if (IsNullish(value))
        return QVariant();
    return value;
}

QVariant TField::FromNative(const QVariant& native) const
{
    return native;
}

// An invalid native value is turned into Null() here, so callers outside see a database null and
// not an unset variant. FromNative therefore gets valid values only.
QVariant TField::Value() const
{
    const QVariant& native = NativeValue();
    if (!native.isValid())
        return Null();
    return FromNative(native);
}

void TField::SetValue(const QVariant& value)
{
    SetNative(ToNative(value));
}

// Copies the value and passes it to the overload below, which does the actual store.
void TField::SetNative(const QVariant& native)
{
    SetNative(QVariant(native));
}

void TField::SetNative(QVariant&& native)
{
    // Writing needs a dataset because the value lives in its record and not in the field. Reading
    // is more lenient: a detached field just reads as null.
    if (!m_dataSet)
        DatabaseError(QStringLiteral("Field '%1' has no dataset").arg(DisplayName()));
    m_dataSet->SetFieldNative(this, std::move(native));
}

bool TField::IsNull() const
{
    return !NativeValue().isValid();
}

void TField::Clear()
{
    // Goes straight to SetNative, as an invalid variant already is the native form of null.
    SetNative(QVariant());
}

// Has to end in an exception. The typed getters below have a return type but no return statement
// after calling it, so coming back from here would be undefined behaviour.
void TField::AccessError(const QString& typeName) const
{
    DatabaseError(QStringLiteral("Cannot access field '%1' as type %2").arg(DisplayName(), typeName));
}

void TField::ConvertError(const QString& messagePattern, const QString& value) const
{
    throw EConvertError(messagePattern.arg(value, DisplayName()));
}

// Null and an empty text both read as an empty string; IsNull tells them apart.
QString TField::AsString() const
{
    const QVariant& v = NativeValue();
    return v.isValid() ? VarToStr(FromNative(v)) : QString();
}

void TField::SetAsString(const QString& value)
{
    SetValue(value);
}

int TField::AsInteger() const
{
    // The typed accessors of the base class refuse by default. A field kind overrides just those
    // conversions that make sense for it, and the others raise an error naming the field and the
    // type asked for.
    AccessError(QStringLiteral("Integer"));
}

void TField::SetAsInteger(int)
{
    AccessError(QStringLiteral("Integer"));
}

qint64 TField::AsLargeInt() const
{
    AccessError(QStringLiteral("LargeInt"));
}

void TField::SetAsLargeInt(qint64)
{
    AccessError(QStringLiteral("LargeInt"));
}

double TField::AsFloat() const
{
    AccessError(QStringLiteral("Float"));
}

void TField::SetAsFloat(double)
{
    AccessError(QStringLiteral("Float"));
}

TDateTime TField::AsDateTime() const
{
    AccessError(QStringLiteral("DateTime"));
}

void TField::SetAsDateTime(TDateTime)
{
    AccessError(QStringLiteral("DateTime"));
}

bool TField::AsBoolean() const
{
    AccessError(QStringLiteral("Boolean"));
}

void TField::SetAsBoolean(bool)
{
    AccessError(QStringLiteral("Boolean"));
}

QByteArray TField::AsBytes() const
{
    // Text fields exchange bytes as UTF-8, in both directions. Binary and blob fields override
    // this pair.
    return AsString().toUtf8();
}

void TField::SetAsBytes(const QByteArray& value)
{
    SetAsString(QString::fromUtf8(value));
}

QString TField::GetText(bool) const
{
    return AsString();
}

void TField::SetTextValue(const QString& text)
{
    SetAsString(text);
}

QString TField::Text() const
{
    // A handler replaces GetText completely. The text it gets starts empty, so a handler that
    // leaves it alone produces an empty text. The last argument is false for the text to edit and
    // true in DisplayText.
    if (OnGetText) {
        QString text;
        OnGetText(const_cast<TField*>(this), text, false);
        return text;
    }
    return GetText(false);
}

QString TField::DisplayText() const
{
    if (OnGetText) {
        QString text;
        OnGetText(const_cast<TField*>(this), text, true);
        return text;
    }
    return GetText(true);
}

void TField::SetText(const QString& text)
{
    // With a handler assigned, the field stores nothing itself; the handler has to write the
    // value.
    if (OnSetText)
        OnSetText(this, text);
    else
        SetTextValue(text);
}

QVariant TField::OldValue() const
{
    if (!m_dataSet)
        return Null();
    return m_dataSet->GetStateFieldValue(dsOldValue, this);
}

QVariant TField::NewValue() const
{
    if (!m_dataSet)
        return Null();
    return m_dataSet->GetStateFieldValue(dsNewValue, this);
}

void TField::SetNewValue(const QVariant& value)
{
    SetValue(value);
}

QVariant TField::CurValue() const
{
    if (!m_dataSet)
        return Null();
    return m_dataSet->GetStateFieldValue(dsCurValue, this);
}

bool TField::IsValidChar(QChar) const
{
    return true;
}

void TField::FocusControl()
{
    // The event carries a plain integer, so the field's address travels in it and the receiver has
    // to cast it back.
    if (m_dataSet)
        m_dataSet->DataEvent(deFocusControl, reinterpret_cast<std::intptr_t>(this));
}

// ---------------------------------------------------------------------------
// Strings

TStringField::TStringField(TComponent* AOwner) : TField(AOwner)
{
    SetDataType(ftString);
    SetSize(20);
}

// Longer text is cut without an error: with the default size of 20, a text of 25 characters keeps
// its first 20. A size of 0 turns the limit off.
QVariant TStringField::ToNative(const QVariant& value) const
{
    if (IsNullish(value))
        return QVariant();
    QString s = value.typeId() == QMetaType::QString ? value.toString() : VarToStr(value);
    if (Size() > 0 && s.size() > Size())
        s.truncate(Size());
    return s;
}

QString TStringField::AsString() const
{
    const QVariant& v = NativeValue();
    if (!v.isValid())
        return QString();
    QString s = NativeAs<QString>(v);
    // Padding is removed on reading only; the stored value keeps its trailing blanks, so the
    // native value and AsString can differ for a fixed-length field.
    if (m_fixedChar)
        return TrimRight(s);
    return s;
}

void TStringField::SetAsString(const QString& value)
{
    // What ToNative makes of a text, without wrapping it in a variant and
    // converting it back first.
    SetNative(QVariant(Size() > 0 && value.size() > Size() ? value.left(Size()) : value));
}

int TStringField::AsInteger() const
{
    const QString s = AsString();
    // Only null reads as 0. An empty text that is not null still goes to StrToInt, as does text
    // that is not a number. The other numeric getters and AsDateTime follow the same rule.
    return s.isEmpty() && IsNull() ? 0 : StrToInt(s);
}

void TStringField::SetAsInteger(int value)
{
    SetAsString(IntToStr(value));
}

qint64 TStringField::AsLargeInt() const
{
    const QString s = AsString();
    return s.isEmpty() && IsNull() ? 0 : StrToInt64(s);
}

void TStringField::SetAsLargeInt(qint64 value)
{
    SetAsString(IntToStr(value));
}

double TStringField::AsFloat() const
{
    const QString s = AsString();
    return s.isEmpty() && IsNull() ? 0.0 : StrToFloat(s);
}

void TStringField::SetAsFloat(double value)
{
    SetAsString(FloatToStr(value));
}

TDateTime TStringField::AsDateTime() const
{
    const QString s = AsString();
    return s.isEmpty() && IsNull() ? 0.0 : StrToDateTime(s);
}

void TStringField::SetAsDateTime(TDateTime value)
{
    SetAsString(DateTimeToStr(value));
}

bool TStringField::AsBoolean() const
{
    const QString s = AsString();
    if (s.isEmpty())
        return false;
    // The first character alone decides, in either case: "yes", "True" and "1" are true, while
    // "no", "0" and any other text are false. Nothing raises an error here.
    const QChar c = s[0].toUpper();
    return c == u'Y' || c == u'T' || c == u'1';
}

void TStringField::SetAsBoolean(bool value)
{
    // A single letter fits even a field of size 1, and AsBoolean reads it back correctly.
    SetAsString(value ? QStringLiteral("T") : QStringLiteral("F"));
}

TWideStringField::TWideStringField(TComponent* AOwner) : TStringField(AOwner)
{
    // The base constructor has already set ftString and a size of 20. The type is replaced here
    // and the size stays.
    SetDataType(ftWideString);
}

TGuidField::TGuidField(TComponent* AOwner) : TStringField(AOwner)
{
    SetDataType(ftGuid);
    SetSize(38);
}

// ---------------------------------------------------------------------------
// Numbers

TNumericField::TNumericField(TComponent* AOwner) : TField(AOwner)
{
    SetAlignment(taRightJustify);
}

namespace {
// Screens single characters only. A text such as "1-2" passes character by character and is
// refused later, when ToNative parses the whole of it.
bool IsNumberChar(QChar c)
{
    return c.isDigit() || c == u'+' || c == u'-';
}
}  // namespace

TIntegerField::TIntegerField(TComponent* AOwner)
    : TIntegerField(AOwner, ftInteger, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())
{
}

// The limits of the concrete type are fixed here, so the smaller integer kinds need no conversion
// code of their own: CheckRange applies the limits they pass in.
TIntegerField::TIntegerField(TComponent* AOwner, TFieldType type, qint64 low, qint64 high)
    : TNumericField(AOwner), m_low(low), m_high(high)
{
    SetDataType(type);
}

qint64 TIntegerField::CheckRange(qint64 value) const
{
    qint64 low = m_low, high = m_high;
    // Zero in both bounds means that no range was set, and the limits of the type apply. As soon
    // as one is non-zero, the pair replaces those limits: with a maximum of 100 and the minimum
    // left at 0, the values 0 to 100 pass and 101 is refused.
    if (m_minValue != 0 || m_maxValue != 0) {
        low = m_minValue;
        high = m_maxValue;
    }
    if (value < low || value > high)
        DatabaseError(QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                          .arg(value)
                          .arg(DisplayName())
                          .arg(low)
                          .arg(high));
    return value;
}

// Accepts text, floating point and other variants, and brings them all to a 64-bit number before
// the range check. Blank text becomes null and not zero; text that does not parse raises an error.
QVariant TIntegerField::ToNative(const QVariant& value) const
{
    if (IsNullish(value))
        return QVariant();
    qint64 n = 0;
    if (value.typeId() == QMetaType::QString) {
        const QString s = Trim(value.toString());
        if (s.isEmpty())
            return QVariant();
        if (!TryStrToInt64(s, n))
            DatabaseError(
                QStringLiteral("'%1' is not a valid integer value for field '%2'").arg(s, DisplayName()));
    } else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        // Fractions are rounded, not cut off, so 2.7 becomes 3.
        n = Round(value.toDouble());
    } else {
        n = VarToInt64(value);
    }
    // The check runs on the 64-bit value before it is narrowed. With the default limits,
    // 3000000000 is therefore refused instead of wrapping to a negative int. Storing an int is
    // what lets NativeAs<int> read it directly.
    return int(CheckRange(n));
}

QString TIntegerField::AsString() const
{
    const QVariant& v = NativeValue();
    return v.isValid() ? IntToStr(NativeAs<int>(v)) : QString();
}

void TIntegerField::SetAsString(const QString& value)
{
    SetNative(ToNative(value));
}

int TIntegerField::AsInteger() const
{
    const QVariant& v = NativeValue();
    return v.isValid() ? NativeAs<int>(v) : 0;
}

void TIntegerField::SetAsInteger(int value)
{
    // An int can still be too large for a smaller kind: 300 in a TByteField fails against its
    // range of 0 to 255.
    SetNative(int(CheckRange(value)));
}

qint64 TIntegerField::AsLargeInt() const
{
    return AsInteger();
}

void TIntegerField::SetAsLargeInt(qint64 value)
{
    SetNative(int(CheckRange(value)));
}

double TIntegerField::AsFloat() const
{
    return AsInteger();
}

void TIntegerField::SetAsFloat(double value)
{
    SetNative(int(CheckRange(Round(value))));
}

bool TIntegerField::AsBoolean() const
{
    return AsInteger() != 0;
}

void TIntegerField::SetAsBoolean(bool value)
{
    SetAsInteger(value ? 1 : 0);
}

bool TIntegerField::IsValidChar(QChar c) const
{
    return IsNumberChar(c);
}

QString TIntegerField::GetText(bool displayText) const
{
    const QVariant& v = NativeValue();
    if (!v.isValid())
        return QString();
    // Text for editing uses the edit format if there is one and otherwise falls back to the
    // display format. Text for display never looks at the edit format.
    const QString format = (displayText || EditFormat().isEmpty()) ? DisplayFormat() : EditFormat();
    if (format.isEmpty())
        return IntToStr(NativeAs<int>(v));
    return FormatFloat(format, NativeAs<int>(v));
}

TSmallintField::TSmallintField(TComponent* AOwner) : TIntegerField(AOwner, ftSmallint, -32768, 32767) {}
TShortintField::TShortintField(TComponent* AOwner) : TIntegerField(AOwner, ftShortint, -128, 127) {}
TByteField::TByteField(TComponent* AOwner) : TIntegerField(AOwner, ftByte, 0, 255) {}
TWordField::TWordField(TComponent* AOwner) : TIntegerField(AOwner, ftWord, 0, 65535) {}
TAutoIncField::TAutoIncField(TComponent* AOwner)
    : TIntegerField(AOwner, ftAutoInc, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())
{
}

TLargeintField::TLargeintField(TComponent* AOwner) : TNumericField(AOwner)
{
    SetDataType(ftLargeint);
}

// The base constructor sets ftLargeint first and this replaces it. Sharing the 64-bit storage
// gives room for the upper half of the unsigned 32-bit range, which an int could not hold.
TLongWordField::TLongWordField(TComponent* AOwner) : TLargeintField(AOwner)
{
    SetDataType(ftLongWord);
}

QVariant TLargeintField::ToNative(const QVariant& value) const
{
    if (IsNullish(value))
        return QVariant();
    qint64 n = 0;
    if (value.typeId() == QMetaType::QString) {
        const QString s = Trim(value.toString());
        if (s.isEmpty())
            return QVariant();
        if (!TryStrToInt64(s, n))
            DatabaseError(
                QStringLiteral("'%1' is not a valid integer value for field '%2'").arg(s, DisplayName()));
    } else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        n = Round(value.toDouble());
    } else {
        n = VarToInt64(value);
    }
    // Stored as qlonglong even if the source was an int, because the getters ask NativeAs for
    // exactly that type.
    return QVariant::fromValue<qlonglong>(n);
}

QString TLargeintField::AsString() const
{
    const QVariant& v = NativeValue();
    return v.isValid() ? IntToStr(qint64(NativeAs<qlonglong>(v))) : QString();
}

void TLargeintField::SetAsString(const QString& value)
{
    SetNative(ToNative(value));
}

int TLargeintField::AsInteger() const
{
    return int(AsLargeInt());
}

void TLargeintField::SetAsInteger(int value)
{
    // The int is widened before it is stored, so the record holds the same native type whichever
    // setter was used.
    SetNative(QVariant::fromValue<qlonglong>(value));
}

qint64 TLargeintField::AsLargeInt() const
{
    const QVariant& v = NativeValue();
    return v.isValid() ? NativeAs<qlonglong>(v) : 0;
}

void TLargeintField::SetAsLargeInt(qint64 value)
{
    SetNative(QVariant::fromValue<qlonglong>(value));
}

double TLargeintField::AsFloat() const
{
    return double(AsLargeInt());
}

void TLargeintField::SetAsFloat(double value)
{
    SetNative(QVariant::fromValue<qlonglong>(Round(value)));
}

bool TLargeintField::IsValidChar(QChar c) const
{
    return IsNumberChar(c);
}

QString TLargeintField::GetText(bool displayText) const
{
    const QVariant& v = NativeValue();
    if (!v.isValid())
        return QString();
    const QString format = (displayText || EditFormat().isEmpty()) ? DisplayFormat() : EditFormat();
    if (format.isEmpty())
        return IntToStr(qint64(NativeAs<qlonglong>(v)));
    return FormatFloat(format, double(NativeAs<qlonglong>(v)));
}

TFloatField::TFloatField(TComponent* AOwner) : TFloatField(AOwner, ftFloat) {}

TFloatField::TFloatField(TComponent* AOwner, TFieldType type) : TNumericField(AOwner)
{
    SetDataType(type);
}

// Blank text is null and text that does not parse is an error, as for the integers. The range uses
// the same convention: zero in both bounds means unlimited, and otherwise both bounds apply, with
// the limits themselves allowed.
QVariant TFloatField::ToNative(const QVariant& value) const
{
    if (IsNullish(value))
        return QVariant();
    double d = 0;
    if (value.typeId() == QMetaType::QString) {
        const QString s = Trim(value.toString());
        if (s.isEmpty())
            return QVariant();
        if (!TryStrToFloat(s, d))
            DatabaseError(QStringLiteral("'%1' is not a valid floating point value for field '%2'")
                              .arg(s, DisplayName()));
    } else {
        d = VarToDouble(value);
    }
    if ((m_minValue != 0 || m_maxValue != 0) && (d < m_minValue || d > m_maxValue))
        DatabaseError(QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                          .arg(FloatToStr(d), DisplayName(), FloatToStr(m_minValue), FloatToStr(m_maxValue)));
    return d;
}

QString TFloatField::AsString() const
{
    const QVariant& v = NativeValue();
    return v.isValid() ? FloatToStr(NativeAs<double>(v)) : QString();
}

void TFloatField::SetAsString(const QString& value)
{
    SetNative(ToNative(value));
}

int TFloatField::AsInteger() const
{
    // Rounds to the nearest whole number, so 2.7 reads as 3; null arrives from AsFloat as 0.
    return int(Round(AsFloat()));
}

void TFloatField::SetAsInteger(int value)
{
    // Passes through ToNative so that the range check also covers whole numbers.
    SetNative(ToNative(double(value)));
}

qint64 TFloatField::AsLargeInt() const
{
    return Round(AsFloat());
}

void TFloatField::SetAsLargeInt(qint64 value)
{
    SetNative(ToNative(double(value)));
}

double TFloatField::AsFloat() const
{
    const QVariant& v = NativeValue();
    return v.isValid() ? NativeAs<double>(v) : 0.0;
}

void TFloatField::SetAsFloat(double value)
{
    if (m_minValue == 0 && m_maxValue == 0) {
        SetNative(QVariant(value));  // no range to check: what ToNative gives
        return;
    }
    SetNative(ToNative(value));
}

bool TFloatField::IsValidChar(QChar c) const
{
    // Allows what a number in the current locale may contain: its own decimal separator and the
    // exponent letter in either case.
    return IsNumberChar(c) || c == FormatSettings.DecimalSeparator || c == u'E' || c == u'e';
}

QString TFloatField::GetText(bool displayText) const
{
    const QVariant& v = NativeValue();
    if (!v.isValid())
        return QString();
    const double d = NativeAs<double>(v);
    const QString format = (displayText || EditFormat().isEmpty()) ? DisplayFormat() : EditFormat();
    // An explicit format wins over the currency flag. Without one, a currency field shows its
    // currency style for display and plain fixed decimals for editing, so that the text being
    // edited carries no currency symbol. Other fields use the general form, limited by
    // m_precision.
    if (!format.isEmpty())
        return FormatFloat(format, d);
    if (m_currency)
        return FloatToStrF(d, displayText ? ffCurrency : ffFixed, m_precision,
                           FormatSettings.CurrencyDecimals);
    return FloatToStrF(d, ffGeneral, m_precision, 0);
}

TCurrencyField::TCurrencyField(TComponent* AOwner) : TFloatField(AOwner, ftCurrency)
{
    SetCurrency(true);
}

TSingleField::TSingleField(TComponent* AOwner) : TFloatField(AOwner, ftSingle)
{
    // Single precision carries about seven significant decimal digits; showing more would expose
    // rounding noise.
    SetPrecision(7);
}

TExtendedField::TExtendedField(TComponent* AOwner) : TFloatField(AOwner, ftExtended) {}

TBCDField::TBCDField(TComponent* AOwner) : TBCDField(AOwner, ftBCD) {}

TBCDField::TBCDField(TComponent* AOwner, TFieldType type) : TFloatField(AOwner, type)
{
    SetSize(4);
}

TFMTBCDField::TFMTBCDField(TComponent* AOwner) : TBCDField(AOwner, ftFMTBcd)
{
    // Replaces the 4 that the TBCDField constructor has just set.
    SetSize(8);
}

// ---------------------------------------------------------------------------
// Booleans

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner)
{
    SetDataType(ftBoolean);
}

void TBooleanField::SetDisplayValues(const QString& values)
{
    // Splits at the first semicolon: "Yes;No" gives "Yes" for true and "No" for false. The check
    // comes before any assignment, so a refused text leaves the old pair in place. Both halves
    // serve for output in AsString and for input in ToNative.
    const int sep = int(values.indexOf(u';'));
    if (sep < 0)
        DatabaseError(QStringLiteral("Invalid format for boolean display values '%1'").arg(values));
    m_displayValues = values;
    m_trueText = values.left(sep);
    m_falseText = values.mid(sep + 1);
}

QVariant TBooleanField::ToNative(const QVariant& value) const
{
    if (IsNullish(value))
        return QVariant();
    if (value.typeId() == QMetaType::QString) {
        const QString s = value.toString();
        if (s.isEmpty())
            return QVariant();
        const int n = int(s.size());
        // Any leading part of a display text is enough, ignoring case: with "Yes;No", "y" is true
        // and "n" is false. The true text is tried first and wins if both begin alike. Input
        // longer than the display text does not match.
        if (s.compare(m_trueText.left(n), Qt::CaseInsensitive) == 0 && n <= m_trueText.size())
            return true;
        if (s.compare(m_falseText.left(n), Qt::CaseInsensitive) == 0 && n <= m_falseText.size())
            return false;
        DatabaseError(
            QStringLiteral("'%1' is not a valid boolean value for field '%2'").arg(s, DisplayName()));
    }
    return VarToBool(value);
}

QString TBooleanField::AsString() const
{
    const QVariant& v = NativeValue();
    if (!v.isValid())
        return QString();
    return NativeAs<bool>(v) ? m_trueText : m_falseText;
}

void TBooleanField::SetAsString(const QString& value)
{
    SetNative(ToNative(value));
}

bool TBooleanField::AsBoolean() const
{
    const QVariant& v = NativeValue();
    return v.isValid() && NativeAs<bool>(v);
}

void TBooleanField::SetAsBoolean(bool value)
{
    SetNative(value);
}

int TBooleanField::AsInteger() const
{
    return AsBoolean() ? 1 : 0;
}

void TBooleanField::SetAsInteger(int value)
{
    SetNative(value != 0);
}

// ---------------------------------------------------------------------------
// Dates and times

TDateTimeField::TDateTimeField(TComponent* AOwner) : TDateTimeField(AOwner, ftDateTime) {}

// One class serves dates, times and timestamps. The type set here steers parsing, trimming and
// formatting in the methods below.
TDateTimeField::TDateTimeField(TComponent* AOwner, TFieldType type) : TField(AOwner)
{
    SetDataType(type);
}

TDateField::TDateField(TComponent* AOwner) : TDateTimeField(AOwner, ftDate) {}
TTimeField::TTimeField(TComponent* AOwner) : TDateTimeField(AOwner, ftTime) {}
TSQLTimeStampField::TSQLTimeStampField(TComponent* AOwner) : TDateTimeField(AOwner, ftTimeStamp) {}

QVariant TDateTimeField::ToNative(const QVariant& value) const
{
    if (IsNullish(value))
        return QVariant();
    TDateTime d = 0;
    if (value.typeId() == QMetaType::QString) {
        const QString s = Trim(value.toString());
        if (s.isEmpty())
            return QVariant();
        // The field's type decides which parser reads the text, so a time field accepts a time
        // without a date.
        switch (DataType()) {
            case ftDate:
                d = StrToDate(s);
                break;
            case ftTime:
                d = StrToTime(s);
                break;
            default:
                d = StrToDateTime(s);
                break;
        }
    } else if (value.typeId() == QMetaType::Double) {
        d = value.toDouble();
    } else {
        d = VarToDateTime(value);
    }
    // Drops the part the type does not keep. A date-time counts days, with the time as the
    // fraction: 45000.75 is stored as 45000 in a date field and as 0.75 in a time field. Equal
    // dates therefore compare equal whatever time came with them.
    if (DataType() == ftDate)
        d = DateOf(d);
    else if (DataType() == ftTime)
        d = TimeOf(d);
    return d;
}

QVariant TDateTimeField::FromNative(const QVariant& native) const
{
    // The record holds a plain double. Wrapping it here lets readers of Value recognise a date
    // instead of seeing a bare number.
    return VarFromDateTime(NativeAs<double>(native));
}

QString TDateTimeField::AsString() const
{
    // Uses the editing form on purpose: a display format may leave out parts of the value, and
    // this text should not depend on it.
    return GetText(false);
}

void TDateTimeField::SetAsString(const QString& value)
{
    SetNative(ToNative(value));
}

TDateTime TDateTimeField::AsDateTime() const
{
    const QVariant& v = NativeValue();
    return v.isValid() ? NativeAs<double>(v) : 0.0;
}

void TDateTimeField::SetAsDateTime(TDateTime value)
{
    // What ToNative makes of a number, without the variant round trip.
    if (DataType() == ftDate)
        value = DateOf(value);
    else if (DataType() == ftTime)
        value = TimeOf(value);
    SetNative(QVariant(value));
}

double TDateTimeField::AsFloat() const
{
    return AsDateTime();
}

void TDateTimeField::SetAsFloat(double value)
{
    // Takes the route through ToNative, so the same trimming to date or time applies to a bare
    // number.
    SetNative(ToNative(value));
}

QString TDateTimeField::GetText(bool displayText) const
{
    const QVariant& v = NativeValue();
    if (!v.isValid())
        return QString();
    const TDateTime d = NativeAs<double>(v);
    // The custom format applies to display only. Editing text uses the standard form of the type,
    // which follows the same type distinction as the parsers in ToNative.
    if (displayText && !m_displayFormat.isEmpty())
        return FormatDateTime(m_displayFormat, d);
    switch (DataType()) {
        case ftDate:
            return DateToStr(d);
        case ftTime:
            return TimeToStr(d);
        default:
            return DateTimeToStr(d);
    }
}

int TDateTimeField::DefaultWidth() const
{
    switch (DataType()) {
        case ftDate:
            return int(FormatSettings.ShortDateFormat.size());
        case ftTime:
            return int(FormatSettings.LongTimeFormat.size());
        default:
            // The width is estimated from the length of the format patterns, plus one for the
            // blank between date and time. With "dd.mm.yyyy" and "hh:nn:ss" that is 10 + 8 + 1 =
            // 19.
            return int(FormatSettings.ShortDateFormat.size() + FormatSettings.LongTimeFormat.size() + 1);
    }
}

// ---------------------------------------------------------------------------
// Bytes and large objects

TBinaryField::TBinaryField(TComponent* AOwner) : TBinaryField(AOwner, ftBytes) {}

TBinaryField::TBinaryField(TComponent* AOwner, TFieldType type) : TField(AOwner)
{
    SetDataType(type);
    SetSize(16);
}

TBytesField::TBytesField(TComponent* AOwner) : TBinaryField(AOwner, ftBytes) {}
TVarBytesField::TVarBytesField(TComponent* AOwner) : TBinaryField(AOwner, ftVarBytes) {}

namespace {
// Text becomes bytes as Latin-1, one byte per character, and AsString turns them back the same
// way. All 256 byte values survive that round trip, which decoding as UTF-8 would not guarantee.
QByteArray ToBytes(const QVariant& value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    return VarToStr(value).toLatin1();
}
}  // namespace

QVariant TBinaryField::ToNative(const QVariant& value) const
{
    if (IsNullish(value))
        return QVariant();
    return ToBytes(value);
}

QString TBinaryField::AsString() const
{
    const QVariant& v = NativeValue();
    return v.isValid() ? QString::fromLatin1(NativeAs<QByteArray>(v)) : QString();
}

void TBinaryField::SetAsString(const QString& value)
{
    // Empty text clears the field to null, whereas SetAsBytes stores an empty array as a value
    // that is not null.
    SetNative(value.isEmpty() ? QVariant() : QVariant(value.toLatin1()));
}

QByteArray TBinaryField::AsBytes() const
{
    const QVariant& v = NativeValue();
    return v.isValid() ? NativeAs<QByteArray>(v) : QByteArray();
}

void TBinaryField::SetAsBytes(const QByteArray& value)
{
    SetNative(value);
}

QString TBinaryField::GetText(bool) const
{
    // The contents are not shown. The text is the type name in brackets, without its first two
    // characters.
    return QStringLiteral("(%1)").arg(FieldTypeName(DataType()).mid(2));
}

TBlobField::TBlobField(TComponent* AOwner) : TBlobField(AOwner, ftBlob) {}

TBlobField::TBlobField(TComponent* AOwner, TFieldType type) : TField(AOwner)
{
    SetDataType(type);
}

TMemoField::TMemoField(TComponent* AOwner) : TMemoField(AOwner, ftMemo) {}
TMemoField::TMemoField(TComponent* AOwner, TFieldType type) : TBlobField(AOwner, type) {}
TWideMemoField::TWideMemoField(TComponent* AOwner) : TMemoField(AOwner, ftWideMemo) {}
TGraphicField::TGraphicField(TComponent* AOwner) : TBlobField(AOwner, ftGraphic) {}

// Memo types keep a QString and the other blob types a QByteArray. Bytes given to a memo are taken
// as UTF-8. The readers below look at the type of the stored value to tell which of the two they
// have.
QVariant TBlobField::ToNative(const QVariant& value) const
{
    if (IsNullish(value))
        return QVariant();
    if (IsMemoType(DataType())) {
        if (value.typeId() == QMetaType::QByteArray)
            return QString::fromUtf8(value.toByteArray());
        return VarToStr(value);
    }
    return ToBytes(value);
}

int TBlobField::BlobSize() const
{
    const QVariant& v = NativeValue();
    if (!v.isValid())
        return 0;
    // A memo is measured in UTF-8 bytes and not in characters, so "é" counts as 2. This matches
    // the length of AsBytes and of a saved file.
    if (v.typeId() == QMetaType::QString)
        return int(NativeAs<QString>(v).toUtf8().size());
    return int(NativeAs<QByteArray>(v).size());
}

QString TBlobField::AsString() const
{
    const QVariant& v = NativeValue();
    if (!v.isValid())
        return QString();
    if (v.typeId() == QMetaType::QString)
        return NativeAs<QString>(v);
    return QString::fromLatin1(NativeAs<QByteArray>(v));
}

void TBlobField::SetAsString(const QString& value)
{
    // Unlike TBinaryField, empty text is stored as an empty value and does not become null.
    if (IsMemoType(DataType()))
        SetNative(QVariant(value));
    else
        SetNative(QVariant(value.toLatin1()));
    // Set after the store, so a write that throws does not mark the blob as modified.
    m_modified = true;
}

QByteArray TBlobField::AsBytes() const
{
    const QVariant& v = NativeValue();
    if (!v.isValid())
        return QByteArray();
    if (v.typeId() == QMetaType::QString)
        return NativeAs<QString>(v).toUtf8();
    return NativeAs<QByteArray>(v);
}

void TBlobField::SetAsBytes(const QByteArray& value)
{
    // ToNative decodes the bytes for a memo and keeps them as they are for other blobs, so the
    // stored type stays right for the field.
    SetNative(ToNative(value));
    m_modified = true;
}

void TBlobField::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()),
                          int(file.error()));
    // The whole file is held in memory. For a memo field its contents are read as UTF-8 text.
    SetAsBytes(file.readAll());
}

void TBlobField::SaveToFile(const QString& fileName) const
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()),
                          int(file.error()));
    // A null field gives no bytes, so saving it leaves an empty file. An existing file has already
    // been emptied by the open above.
    const QByteArray bytes = AsBytes();
    if (file.write(bytes) != bytes.size())
        throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()),
                          int(file.error()));
}

QString TBlobField::GetText(bool) const
{
    const QString name = FieldTypeName(DataType()).mid(2);
    // The case of the letters shows whether there is data: the name stays as it is for null and
    // turns to capitals when the field holds a value.
    return QStringLiteral("(%1)").arg(IsNull() ? name : name.toUpper());
}

// ---------------------------------------------------------------------------

TField* CreateFieldOfType(TFieldType type, TComponent* owner, const QString& fieldName)
{
    // Picks the class for a column type; several types share one class where their values are
    // handled alike. The new field belongs to the owner passed in and is not attached to any
    // dataset yet.
    TField* f = nullptr;
    switch (type) {
        case ftString:
        case ftFixedChar: {
            auto* s = new TStringField(owner);
            // Makes AsString trim the blanks that pad a fixed-length column.
            s->SetFixedChar(type == ftFixedChar);
            f = s;
            break;
        }
        case ftWideString:
        case ftFixedWideChar:
            f = new TWideStringField(owner);
            break;
        case ftGuid:
            f = new TGuidField(owner);
            break;
        case ftSmallint:
            f = new TSmallintField(owner);
            break;
        case ftShortint:
            f = new TShortintField(owner);
            break;
        case ftByte:
            f = new TByteField(owner);
            break;
        case ftInteger:
            f = new TIntegerField(owner);
            break;
        case ftWord:
            f = new TWordField(owner);
            break;
        case ftAutoInc:
            f = new TAutoIncField(owner);
            break;
        case ftLargeint:
            f = new TLargeintField(owner);
            break;
        case ftLongWord:
            f = new TLongWordField(owner);
            break;
        case ftFloat:
            f = new TFloatField(owner);
            break;
        case ftCurrency:
            f = new TCurrencyField(owner);
            break;
        case ftSingle:
            f = new TSingleField(owner);
            break;
        case ftExtended:
            f = new TExtendedField(owner);
            break;
        case ftBCD:
            f = new TBCDField(owner);
            break;
        case ftFMTBcd:
            f = new TFMTBCDField(owner);
            break;
        case ftBoolean:
            f = new TBooleanField(owner);
            break;
        case ftDate:
            f = new TDateField(owner);
            break;
        case ftTime:
            f = new TTimeField(owner);
            break;
        case ftDateTime:
            f = new TDateTimeField(owner);
            break;
        // These timestamp variants are all kept as one date-time number, so they share a class and
        // differ only in the type set at the end.
        case ftTimeStamp:
        case ftOraTimeStamp:
        case ftTimeStampOffset:
            f = new TSQLTimeStampField(owner);
            break;
        case ftBytes:
            f = new TBytesField(owner);
            break;
        case ftVarBytes:
            f = new TVarBytesField(owner);
            break;
        case ftBlob:
        case ftTypedBinary:
        case ftOraBlob:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftStream:
            f = new TBlobField(owner);
            break;
        case ftMemo:
        case ftFmtMemo:
        case ftOraClob:
            f = new TMemoField(owner);
            break;
        case ftWideMemo:
            f = new TWideMemoField(owner);
            break;
        case ftGraphic:
            f = new TGraphicField(owner);
            break;
        default:
            // Raises the error before f is used, so the calls after the switch have a real field
            // to work on.
            DatabaseError(QStringLiteral("Field '%1' is of an unknown type").arg(fieldName));
    }
    // The constructors set the main type of their class, so a field made for ftOraBlob says ftBlob
    // until this line puts the requested type back. TBlobField and TDateTimeField choose their
    // conversions by this type.
    f->SetDataType(type);
    // With no dataset attached, this cannot detect a duplicate name; SetDataSet does that when the
    // field joins one.
    f->SetFieldName(fieldName);
    return f;
}
