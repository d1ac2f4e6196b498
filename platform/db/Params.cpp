/*
 * Holds the named parameters of a statement and finds their places in its SQL text. A scanner
 * walks the text once, stepping over literals, comments and casts, and yields a list of
 * occurrences; the name list and the rewriting are both built on that list, so they agree on what
 * a parameter is. ParseSQL joins the two halves, refilling the parameter list from the names and
 * returning the text with markers. The list owns its parameters, and each one points back to its
 * list without owning it.
 */
#include "platform/db/Params.h"

#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"

#include <QHash>

TParam::TParam(TParams* collection, const QString& name, TParamType paramType)
    : m_collection(collection), m_name(name), m_paramType(paramType)
{
}

void TParam::SetDataType(TFieldType type)
{
    m_dataType = type;
}

// Only the first value that has a recognisable kind decides the type. After SetValue(5) the type
// is ftInteger, and a later SetValue of a string stores the string but keeps ftInteger.
void TParam::SetValue(const QVariant& value)
{
    if (m_dataType == ftUnknown)
        m_dataType = VarTypeToDataType(value);
    m_value = value;
    m_bound = true;
}

// Unlike SetValue, this replaces whatever type was there, so calling a typed setter on a parameter
// prepared with another type changes how it is described.
void TParam::SetTyped(TFieldType type, const QVariant& value)
{
    m_dataType = type;
    m_value = value;
    m_bound = true;
}

QString TParam::AsString() const
{
    return VarToStr(m_value);
}

void TParam::SetAsString(const QString& value)
{
    SetTyped(ftString, value);
}

void TParam::SetAsWideString(const QString& value)
{
    SetTyped(ftWideString, value);
}

void TParam::SetAsMemo(const QString& value)
{
    SetTyped(ftMemo, value);
}

int TParam::AsInteger() const
{
    return IsNull() ? 0 : VarToInt(m_value);
}

void TParam::SetAsInteger(int value)
{
    SetTyped(ftInteger, value);
}

void TParam::SetAsSmallInt(int value)
{
    SetTyped(ftSmallint, value);
}

void TParam::SetAsWord(int value)
{
    SetTyped(ftWord, value);
}

qint64 TParam::AsLargeInt() const
{
    return IsNull() ? 0 : VarToInt64(m_value);
}

void TParam::SetAsLargeInt(qint64 value)
{
    SetTyped(ftLargeint, QVariant::fromValue<qlonglong>(value));
}

double TParam::AsFloat() const
{
    return IsNull() ? 0.0 : VarToDouble(m_value);
}

void TParam::SetAsFloat(double value)
{
    SetTyped(ftFloat, value);
}

void TParam::SetAsCurrency(double value)
{
    SetTyped(ftCurrency, value);
}

void TParam::SetAsBCD(double value)
{
    SetTyped(ftBCD, value);
}

bool TParam::AsBoolean() const
{
    return IsNull() ? false : VarToBool(m_value);
}

void TParam::SetAsBoolean(bool value)
{
    SetTyped(ftBoolean, value);
}

TDateTime TParam::AsDateTime() const
{
    return IsNull() ? 0.0 : VarToDateTime(m_value);
}

void TParam::SetAsDateTime(TDateTime value)
{
    SetTyped(ftDateTime, VarFromDateTime(value));
}

void TParam::SetAsDate(TDateTime value)
{
    SetTyped(ftDate, VarFromDateTime(DateOf(value)));
}

void TParam::SetAsTime(TDateTime value)
{
    SetTyped(ftTime, VarFromDateTime(TimeOf(value)));
}

// Text is handed out as its UTF-8 bytes, so "é" gives two bytes; a value already held as bytes is
// returned unconverted.
QByteArray TParam::AsBlob() const
{
    if (IsNull())
        return QByteArray();
    if (m_value.typeId() == QMetaType::QByteArray)
        return m_value.toByteArray();
    return VarToStr(m_value).toUtf8();
}

void TParam::SetAsBlob(const QByteArray& value)
{
    SetTyped(ftBlob, value);
}

void TParam::SetAsBytes(const QByteArray& value)
{
    SetTyped(ftVarBytes, value);
}

bool TParam::IsNull() const
{
    return VarIsEmptyOrNull(m_value);
}

void TParam::Clear()
{
    // A cleared parameter counts as bound, which sets a deliberate Null apart from a parameter
    // nobody has assigned.
    m_value = Null();
    m_bound = true;
}

// The collection pointer is left alone, so the copy stays a member of its own list and Index keeps
// working.
void TParam::Assign(const TParam& source)
{
    if (&source == this)
        return;
    m_name = source.m_name;
    m_dataType = source.m_dataType;
    m_paramType = source.m_paramType;
    m_size = source.m_size;
    m_precision = source.m_precision;
    m_numericScale = source.m_numericScale;
    m_bound = source.m_bound;
    m_value = source.m_value;
}

int TParam::Index() const
{
    if (!m_collection)
        return -1;
    // Looks for this very object rather than its name, so duplicate names still give the right
    // position.
    for (int i = 0; i < m_collection->Count(); ++i)
        if (m_collection->Items(i) == this)
            return i;
    return -1;
}

// ---- TParams ----

TParams::~TParams() = default;

TParam* TParams::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_items[size_t(index)].get();
}

int TParams::IndexOf(const QString& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_items[size_t(i)]->m_name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TParam* TParams::FindParam(const QString& name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : m_items[size_t(i)].get();
}

TParam* TParams::ParamByName(const QString& name) const
{
    TParam* p = FindParam(name);
    if (!p)
        throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
    return p;
}

TParam* TParams::Add()
{
    // Each parameter lives in its own allocation, so pointers handed out earlier stay valid when
    // the vector grows. They die with RemoveParam, Clear, Assign or a ParseSQL that recreates the
    // list.
    m_items.push_back(std::make_unique<TParam>(this));
    return m_items.back().get();
}

TParam* TParams::CreateParam(TFieldType type, const QString& name, TParamType paramType)
{
    TParam* p = Add();
    p->m_name = name;
    p->m_dataType = type;
    p->m_paramType = paramType;
    return p;
}

// Takes ownership and must be given a non-null parameter. The back pointer is set here because the
// object may have been built without a list; duplicate names are not checked, and lookups find the
// first.
void TParams::AddParam(std::unique_ptr<TParam> param)
{
    param->m_collection = this;
    m_items.push_back(std::move(param));
}

void TParams::RemoveParam(TParam* param)
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it)
        if (it->get() == param) {
            // Erasing destroys the parameter, so the caller's pointer is dead afterwards. The loop
            // must end here because the erase invalidates the iterator; a parameter not in the
            // list is ignored.
            m_items.erase(it);
            return;
        }
}

void TParams::Clear()
{
    m_items.clear();
}

void TParams::Assign(const TParams& source)
{
    // Without this test, assigning a list to itself would clear the source before it was copied.
    if (&source == this)
        return;
    m_items.clear();
    for (const auto& p : source.m_items)
        Add()->Assign(*p);
}

// The direction (ParamType) and the name's spelling stay those of the target. If the source
// repeats a name, its last entry wins, since each one is written to the same first match.
void TParams::AssignValues(const TParams& source)
{
    for (const auto& src : source.m_items) {
        TParam* dst = FindParam(src->m_name);
        if (!dst)
            continue;
        dst->m_value = src->m_value;
        dst->m_dataType = src->m_dataType;
        dst->m_bound = src->m_bound;
        dst->m_size = src->m_size;
    }
}

bool TParams::IsEqual(const TParams& other) const
{
    if (Count() != other.Count())
        return false;
    for (int i = 0; i < Count(); ++i) {
        const TParam& a = *m_items[size_t(i)];
        const TParam& b = *other.m_items[size_t(i)];
        // Names are compared exactly here, case included, unlike the lookups by name: "Id" and
        // "ID" make two lists unequal.
        if (a.m_name != b.m_name || a.m_dataType != b.m_dataType || a.m_paramType != b.m_paramType)
            return false;
        if (a.IsNull() != b.IsNull())
            return false;
        if (!a.IsNull() && !VarSameValue(a.m_value, b.m_value))
            return false;
    }
    return true;
}

namespace {
// Blank parts are dropped, so "A; B;" gives A and B.
QStringList SplitNames(const QString& names)
{
    QStringList out;
    for (const QString& part : names.split(u';'))
        if (!part.trimmed().isEmpty())
            out << part.trimmed();
    return out;
}
}  // namespace

QVariant TParams::ParamValues(const QString& names) const
{
    const QStringList list = SplitNames(names);
    if (list.size() == 1)
        return ParamByName(list.first())->Value();
    QVariantList values;
    for (const QString& n : list)
        values << ParamByName(n)->Value();
    return VarArrayOf(values);
}

void TParams::SetParamValues(const QString& names, const QVariant& values)
{
    const QStringList list = SplitNames(names);
    // One name takes a plain value directly; an array goes through the element loop even for one
    // name, which then receives its first element.
    if (list.size() == 1 && !VarIsArray(values)) {
        ParamByName(list.first())->SetValue(values);
        return;
    }
    const QVariantList elements = VarArrayElements(values);
    // Missing elements become Null and surplus ones are ignored: "A;B;C" with [1, 2] sets A to 1,
    // B to 2 and C to Null. An unknown name raises at its turn, with the earlier parameters
    // already changed.
    for (int i = 0; i < list.size(); ++i)
        ParamByName(list[i])->SetValue(i < elements.size() ? elements[i] : Null());
}

// The list gets one parameter per distinct name but the text one marker per occurrence: "X = :id
// OR Y = :ID" creates only id and returns "X = ? OR Y = ?". Without doCreate the list is not
// touched.
QString TParams::ParseSQL(const QString& sql, bool doCreate)
{
    if (doCreate) {
        // Values already given survive a re-parse of the same names.
        TParams old;
        // Clear destroys the parameters, so their values must be copied out before it runs.
        old.Assign(*this);
        Clear();
        for (const QString& name : ParseSQLParamNames(sql)) {
            TParam* p = CreateParam(ftUnknown, name, ptInput);
            if (TParam* prev = old.FindParam(name)) {
                p->m_dataType = prev->m_dataType;
                p->m_value = prev->m_value;
                p->m_bound = prev->m_bound;
                p->m_paramType = prev->m_paramType == ptUnknown ? ptInput : prev->m_paramType;
            }
        }
    }
    return RewriteSQLParams(sql, [](const TSQLParamRef&, int) { return QStringLiteral("?"); });
}

// ---- SQL parameter parser ----

namespace {
bool IsIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Index just past the literal or comment that starts at i, or i when none does.
int SkipNonCode(const QString& s, int i)
{
    const int n = int(s.size());
    const QChar c = s[i];
    // The E is a prefix only when it stands alone: in TYPE'...' it ends a word, so a backslash
    // there is an ordinary character.
    if (c == u'\'' || c == u'"') {
        // E'...' strings take backslash escapes; others only doubled quotes.
        const bool escapes = c == u'\'' && i > 0 && (s[i - 1] == u'E' || s[i - 1] == u'e') &&
                             (i < 2 || !IsIdentChar(s[i - 2]));
        int j = i + 1;
        while (j < n) {
            if (escapes && s[j] == u'\\') {
                j += 2;
                continue;
            }
            if (s[j] == c) {
                // A doubled quote is content, not the end: for 'it''s' starting at 0, the pair at
                // 3 and 4 is stepped over and the result is 7.
                if (j + 1 < n && s[j + 1] == c) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        // An unterminated literal swallows the rest of the text, so no parameter is found in it.
        return n;
    }
    if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
        int j = i + 2;
        while (j < n && s[j] != u'\n')
            ++j;
        return j;
    }
    if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
        const int end = int(s.indexOf(QLatin1String("*/"), i + 2));
        return end < 0 ? n : end + 2;
    }
    // A tag may be empty but cannot start with a digit, so "$$" opens a body while "$1" is left as
    // ordinary text. After an identifier character the dollar is taken as part of the word.
    if (c == u'$' && (i == 0 || !IsIdentChar(s[i - 1]))) {
        int j = i + 1;
        while (j < n && (s[j].isLetter() || s[j] == u'_' || (j > i + 1 && s[j].isDigit())))
            ++j;
        if (j < n && s[j] == u'$') {
            // The tag keeps both dollars, so a body opened by $fn$ runs past any $$ inside it and
            // ends at the next $fn$.
            const QString tag = s.mid(i, j - i + 1);
            const int end = int(s.indexOf(tag, j + 1));
            return end < 0 ? n : end + int(tag.size());
        }
    }
    return i;
}
}  // namespace

QList<TSQLParamRef> ParseSQLParams(const QString& sql)
{
    QList<TSQLParamRef> refs;
    // Most statements name no parameter: without a colon there is none to
    // find, whatever the literals and comments hold.
    if (!sql.contains(u':'))
        return refs;
    const int n = int(sql.size());
    int i = 0;
    while (i < n) {
        // This must come before the colon test, or a colon inside a literal or comment would be
        // taken for a parameter.
        const int skipped = SkipNonCode(sql, i);
        if (skipped != i) {
            i = skipped;
            continue;
        }
        if (sql[i] == u':') {
            if (i + 1 < n && sql[i + 1] == u':') {
                // A cast: step over every colon of the run.
                while (i < n && sql[i] == u':')
                    ++i;
                continue;
            }
            int j = i + 1;
            while (j < n && IsIdentChar(sql[j]))
                ++j;
            // In "a=:ID" the colon is at 2, giving Name "ID", Position 2 and Length 3. A lone
            // colon adds nothing, but j is already past it, so the scan still advances.
            if (j > i + 1)
                refs.append(TSQLParamRef{sql.mid(i + 1, j - i - 1), i, j - i});
            i = j;
            continue;
        }
        ++i;
    }
    return refs;
}

QStringList ParseSQLParamNames(const QString& sql)
{
    QStringList names;
    QHash<QString, int> seen;
    for (const TSQLParamRef& ref : ParseSQLParams(sql)) {
        const QString key = ref.Name.toUpper();
        if (!seen.contains(key)) {
            seen.insert(key, int(names.size()));
            names << ref.Name;
        }
    }
    return names;
}

QString RewriteSQLParams(
    const QString& sql, const std::function<QString(const TSQLParamRef& ref, int distinctIndex)>& placeholder)
{
    const QList<TSQLParamRef> refs = ParseSQLParams(sql);
    if (refs.isEmpty())
        return sql;
    QString out;
    out.reserve(sql.size());
    QHash<QString, int> distinct;
    int last = 0;
    for (const TSQLParamRef& ref : refs) {
        const QString key = ref.Name.toUpper();
        // The number for a new name is the map's size before it is inserted, so names count from 0
        // in order of appearance: ":a, :b, :A" passes 0, 1, 0 to the callback, which can then
        // write "$1, $2, $1".
        auto it = distinct.find(key);
        if (it == distinct.end())
            it = distinct.insert(key, int(distinct.size()));
        out += QStringView(sql).mid(last, ref.Position - last);
        out += placeholder(ref, it.value());
        last = ref.Position + ref.Length;
    }
    // Copies the tail after the last parameter, which the loop never reaches.
    out += QStringView(sql).mid(last);
    return out;
}
