/*
 * Keeps an ordered list of strings, each paired with an untyped object pointer that the list
 * stores but never frees. TStrings builds lookup, name and value pairs, text parsing and file
 * access out of a few primitives such as Get, Delete and InsertObject; TStringList supplies these
 * over m_items and adds sorting, duplicate handling and change events. Compound edits run between
 * BeginUpdate and EndUpdate, which nest through m_updateCount so that a whole edit raises one pair
 * of events. While a TStringList is sorted, strings enter through AddObject, which finds their
 * place; Put and InsertObject throw.
 */
#include "platform/core/Classes.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <cerrno>
#include <utility>

#include "platform/core/SysUtils.h"
#include "platform/core/WinPaths.h"

namespace {

const QString kListIndexError = QStringLiteral("List index out of bounds (%1)");
const QString kSortedListError = QStringLiteral("Operation not allowed on sorted list");
const QString kDuplicateString = QStringLiteral("String list does not allow duplicates");

// Space and the control characters below it, without NUL, which DelimitedTextWith tests
// separately.
bool IsBlank(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= 32;
}

// Runs body between BeginUpdate and EndUpdate, ending the update on every path.
template <typename Body>
void WithUpdate(TStrings& list, Body body)
{
    list.BeginUpdate();
    try {
        body();
    } catch (...) {
        list.EndUpdate();
        throw;
    }
    list.EndUpdate();
}

// Codes not listed fall back to the text Qt supplied. LoadFromFile and SaveToFile also pass in
// EISDIR and ENOTDIR that they have worked out themselves.
QString SystemErrorText(int error, const QString& fallback)
{
    switch (error) {
        case ENOENT:
            return QStringLiteral("The system cannot find the file specified");
        case ENOTDIR:
            return QStringLiteral("The system cannot find the path specified");
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
            return QStringLiteral("Access is denied");
        default:
            return fallback;
    }
}

// Goes by the byte order mark and, without one, tries UTF-8. Latin-1 comes last because it accepts
// any bytes: 0xE9 followed by an ASCII letter is invalid UTF-8 and so reads as U+00E9.
QString DecodeText(const QByteArray& bytes)
{
    QByteArrayView data(bytes);
    if (data.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE).decode(data.sliced(2));
    if (data.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE).decode(data.sliced(2));
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    // Stateless makes a sequence cut off at the end of the data count as an error instead of being
    // held over for a next call.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // decode returns a lazy result; converting it to QString runs the decoder, so hasError is
    // meaningful only after this line.
    QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(data.data(), data.size());
}

}  // namespace

// ---- TStrings ----

TStrings::~TStrings() = default;

void TStrings::Error(const QString& message, int data)
{
    // The sorted-list and duplicate messages hold no "%1", and arg would make Qt print a warning
    // for them. Callers rely on this never returning.
    throw EStringListError(message.contains(QLatin1String("%1")) ? message.arg(data) : message);
}

void TStrings::Put(int index, const QString& s)
{
    // Delete drops the object with the string, so it is fetched first and goes back in with the
    // new text.
    void* object = GetObject(index);
    WithUpdate(*this, [&] {
        Delete(index);
        InsertObject(index, s, object);
    });
}

void* TStrings::GetObject(int) const
{
    return nullptr;
}

void TStrings::PutObject(int, void*) {}

int TStrings::Add(const QString& s)
{
    return AddObject(s, nullptr);
}

int TStrings::AddObject(const QString& s, void* object)
{
    const int index = Count();
    InsertObject(index, s, object);
    return index;
}

void TStrings::AddStrings(const TStrings& strings)
{
    // Counted first, so that adding a list to itself ends.
    const int count = strings.Count();
    WithUpdate(*this, [&] {
        for (int i = 0; i < count; ++i)
            AddObject(strings.Get(i), strings.GetObject(i));
    });
}

void TStrings::AddStrings(const QStringList& strings)
{
    WithUpdate(*this, [&] {
        for (const QString& s : strings)
            Add(s);
    });
}

void TStrings::Assign(const TStrings& source)
{
    // Clear would empty the source as well, leaving nothing to copy.
    if (&source == this)
        return;
    WithUpdate(*this, [&] {
        Clear();
        m_delimiter = source.m_delimiter;
        m_quoteChar = source.m_quoteChar;
        m_nameValueSeparator = source.m_nameValueSeparator;
        m_strictDelimiter = source.m_strictDelimiter;
        AddStrings(source);
    });
}

void TStrings::Assign(const QStringList& source)
{
    WithUpdate(*this, [&] {
        Clear();
        AddStrings(source);
    });
}

void TStrings::Exchange(int index1, int index2)
{
    WithUpdate(*this, [&] {
        const QString s = Get(index1);
        void* object = GetObject(index1);
        // Put in this class keeps the object already at the index, so strings and objects are
        // swapped separately. The first item's values were saved above because these two lines
        // overwrite them.
        Put(index1, Get(index2));
        PutObject(index1, GetObject(index2));
        Put(index2, s);
        PutObject(index2, object);
    });
}

void TStrings::Move(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    // Both indexes are checked first so that a bad one loses no item.
    if (curIndex < 0 || curIndex >= Count())
        Error(kListIndexError, curIndex);
    if (newIndex < 0 || newIndex >= Count())
        Error(kListIndexError, newIndex);
    // newIndex is the position after the removal: moving 0 to 2 in a, b, c leaves b, c and inserts
    // a at 2, giving b, c, a.
    WithUpdate(*this, [&] {
        const QString s = Get(curIndex);
        void* object = GetObject(curIndex);
        Delete(curIndex);
        InsertObject(newIndex, s, object);
    });
}

// Case always counts here, whatever CompareStrings does, and objects are not compared.
bool TStrings::Equals(const TStrings& other) const
{
    if (Count() != other.Count())
        return false;
    for (int i = 0; i < Count(); ++i) {
        if (Get(i) != other.Get(i))
            return false;
    }
    return true;
}

int TStrings::IndexOf(const QString& s) const
{
    for (int i = 0; i < Count(); ++i) {
        if (CompareStrings(Get(i), s) == 0)
            return i;
    }
    return -1;
}

// Splits at the first separator, so with "=" the entry "a=b=c" has the name a and the value "b=c".
// Entries without a separator match no name, and the first match wins.
int TStrings::IndexOfName(const QString& name) const
{
    for (int i = 0; i < Count(); ++i) {
        const QString s = Get(i);
        const qsizetype p = s.indexOf(m_nameValueSeparator);
        if (p >= 0 && CompareStrings(s.left(p), name) == 0)
            return i;
    }
    return -1;
}

int TStrings::IndexOfObject(const void* object) const
{
    for (int i = 0; i < Count(); ++i) {
        if (GetObject(i) == object)
            return i;
    }
    return -1;
}

QString TStrings::Names(int index) const
{
    const QString s = Get(index);
    const qsizetype p = s.indexOf(m_nameValueSeparator);
    return p >= 0 ? s.left(p) : QString();
}

QString TStrings::Values(const QString& name) const
{
    const int i = IndexOfName(name);
    if (i < 0)
        return QString();
    // IndexOfName returns only entries that hold a separator, so indexOf cannot give -1 here. A
    // missing name and an empty value both read as empty.
    const QString s = Get(i);
    return s.mid(s.indexOf(m_nameValueSeparator) + 1);
}

// An empty value removes the entry: with "=", setting a to 1 stores "a=1" and setting a to an
// empty string deletes it. A new name first gets an empty entry, so that one Put serves both
// cases.
void TStrings::SetValue(const QString& name, const QString& value)
{
    int i = IndexOfName(name);
    if (!value.isEmpty()) {
        if (i < 0)
            i = Add(QString());
        Put(i, name + m_nameValueSeparator + value);
    } else if (i >= 0) {
        Delete(i);
    }
}

QString TStrings::ValueFromIndex(int index) const
{
    // A negative index, as IndexOfName gives for a missing name, reads as empty; one past the end
    // is left to Get.
    if (index < 0)
        return QString();
    const QString s = Get(index);
    const qsizetype p = s.indexOf(m_nameValueSeparator);
    return p >= 0 ? s.mid(p + 1) : QString();
}

void TStrings::SetValueFromIndex(int index, const QString& value)
{
    if (!value.isEmpty()) {
        // The added entry has no name, so what gets stored is the separator followed by the value.
        if (index < 0)
            index = Add(QString());
        Put(index, Names(index) + m_nameValueSeparator + value);
    } else if (index >= 0) {
        Delete(index);
    }
}

// The last line gets a break too. That keeps an empty list, which gives an empty text, distinct
// from a list of one empty string, which gives a lone line break.
QString TStrings::Text() const
{
    QString text;
    for (int i = 0; i < Count(); ++i) {
        text += Get(i);
        text += QLatin1String("\r\n");
    }
    return text;
}

void TStrings::SetText(const QString& text)
{
    WithUpdate(*this, [&] {
        Clear();
        const qsizetype n = text.size();
        qsizetype i = 0;
        while (i < n) {
            const qsizetype start = i;
            while (i < n && text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n'))
                ++i;
            Add(text.mid(start, i - start));
            // Taking a CR and then an LF right after it makes CR LF, CR and LF each end one line.
            // The text "a\r\n\nb" gives a, an empty line and b; a break at the very end adds no
            // further line.
            if (i < n && text[i] == QLatin1Char('\r'))
                ++i;
            if (i < n && text[i] == QLatin1Char('\n'))
                ++i;
        }
    });
}

QString TStrings::DelimitedTextWith(QChar delimiter, QChar quote, bool strict) const
{
    // An empty list already gives an empty text, so a single empty string is written as a pair of
    // quotes.
    if (Count() == 1 && Get(0).isEmpty())
        return QString(quote) + quote;
    QString result;
    for (int i = 0; i < Count(); ++i) {
        QString s = Get(i);
        bool needsQuotes = false;
        for (const QChar c : s) {
            // Quotes are needed for characters that SetDelimitedTextWith would split at or take
            // for a quote. An inner quote is then doubled: a"b becomes "a""b".
            if (c.unicode() == 0 || c == quote || c == delimiter || (!strict && IsBlank(c))) {
                needsQuotes = true;
                break;
            }
        }
        if (needsQuotes) {
            s.replace(quote, QString(quote) + quote);
            s = quote + s + quote;
        }
        if (i > 0)
            result += delimiter;
        result += s;
    }
    return result;
}

void TStrings::SetDelimitedTextWith(const QString& text, QChar delimiter, QChar quote, bool strict)
{
    WithUpdate(*this, [&] {
        Clear();
        const qsizetype n = text.size();
        qsizetype i = 0;
        // When not strict, blanks outside quotes are dropped and also separate items: "a b, c"
        // gives a, b and c. When strict, blanks are ordinary text.
        auto skipBlanks = [&] {
            if (!strict) {
                while (i < n && IsBlank(text[i]))
                    ++i;
            }
        };
        skipBlanks();
        while (i < n) {
            QString s;
            if (text[i] == quote) {
                // Quoted item: doubled quotes stand for one; a missing closing
                // quote takes the rest of the text.
                ++i;
                while (i < n) {
                    if (text[i] == quote) {
                        if (i + 1 < n && text[i + 1] == quote) {
                            s += quote;
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    s += text[i++];
                }
            } else {
                const qsizetype start = i;
                while (i < n && text[i] != delimiter && (strict || text[i].unicode() > 32))
                    ++i;
                s = text.mid(start, i - start);
            }
            Add(s);
            skipBlanks();
            if (i < n && text[i] == delimiter) {
                // A delimiter at the very end stands for one more, empty item that the loop would
                // not reach: "a," gives a and an empty string.
                if (i + 1 == n)
                    Add(QString());
                ++i;
                skipBlanks();
            }
        }
    });
}

QString TStrings::CommaText() const
{
    return DelimitedTextWith(QLatin1Char(','), QLatin1Char('"'), m_strictDelimiter);
}

void TStrings::SetCommaText(const QString& text)
{
    // These stay set on the list, so DelimitedText uses the comma and double quote from now on.
    // CommaText, in contrast, leaves the stored characters alone.
    m_delimiter = QLatin1Char(',');
    m_quoteChar = QLatin1Char('"');
    SetDelimitedTextWith(text, m_delimiter, m_quoteChar, m_strictDelimiter);
}

QString TStrings::DelimitedText() const
{
    return DelimitedTextWith(m_delimiter, m_quoteChar, m_strictDelimiter);
}

void TStrings::SetDelimitedText(const QString& text)
{
    SetDelimitedTextWith(text, m_delimiter, m_quoteChar, m_strictDelimiter);
}

void TStrings::BeginUpdate()
{
    // Runs before the count goes up, so that TStringList::Changing still sees zero and raises
    // OnChanging for the outermost update.
    if (m_updateCount == 0)
        SetUpdateState(true);
    ++m_updateCount;
}

void TStrings::EndUpdate()
{
    // An EndUpdate without its BeginUpdate is ignored, which keeps the count from going negative.
    if (m_updateCount <= 0)
        return;
    // Lowered first, so that TStringList::Changed sees zero when the outermost update ends.
    if (--m_updateCount == 0)
        SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

int TStrings::CompareStrings(const QString& a, const QString& b) const
{
    return AnsiCompareText(a, b);
}

void TStrings::LoadFromFile(const QString& fileName)
{
    const QString local = MapWindowsPath(fileName);
    QFile file(local);
    if (QFileInfo(local).isDir() || !file.open(QIODevice::ReadOnly)) {
        const int error = QFileInfo(local).isDir() ? EISDIR : errno;
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(fileName, SystemErrorText(error, file.errorString())));
    }
    // The file is read in full before SetText clears the list, so a failed read leaves the old
    // lines in place.
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    SetText(DecodeText(bytes));
}

void TStrings::SaveToFile(const QString& fileName) const
{
    const QString local = MapWindowsPath(fileName);
    // QSaveFile writes to a temporary file and moves it into place at commit, so a failed save
    // leaves an existing file as it was. commit also fails after a failed write, which is why
    // write is not checked.
    QSaveFile file(local);
    bool ok = file.open(QIODevice::WriteOnly);
    const int error = errno;
    if (ok) {
        file.write(Text().toUtf8());
        ok = file.commit();
    }
    if (!ok) {
        const QFileInfo info(local);
        // Looks for a plain cause first: a directory of that name reports access denied, and a
        // missing parent directory reports a missing path.
        const int reason =
            info.isDir() ? EISDIR : (!QFileInfo(info.absolutePath()).isDir() ? ENOTDIR : error);
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(fileName, SystemErrorText(reason, file.errorString())));
    }
}

// Copies the strings only; the objects are not carried over.
QStringList TStrings::ToStringList() const
{
    QStringList list;
    list.reserve(Count());
    for (int i = 0; i < Count(); ++i)
        list.append(Get(i));
    return list;
}

// ---- TStringList ----

TStringList::~TStringList() = default;

void TStringList::CheckIndex(int index) const
{
    if (index < 0 || index >= Count())
        Error(kListIndexError, index);
}

QString TStringList::Get(int index) const
{
    CheckIndex(index);
    return m_items[size_t(index)].string;
}

void TStringList::Put(int index, const QString& s)
{
    // New text could break the order that Find relies on. PutObject has no such check because
    // objects play no part in the order.
    if (m_sorted)
        Error(kSortedListError, 0);
    CheckIndex(index);
    Changing();
    m_items[size_t(index)].string = s;
    Changed();
}

void* TStringList::GetObject(int index) const
{
    CheckIndex(index);
    return m_items[size_t(index)].object;
}

void TStringList::PutObject(int index, void* object)
{
    CheckIndex(index);
    Changing();
    m_items[size_t(index)].object = object;
    Changed();
}

int TStringList::AddObject(const QString& s, void* object)
{
    int index = Count();
    // On a sorted list Find replaces index with the place that keeps the order, whether or not s
    // is present. An unsorted list skips the search, so it appends and never looks at
    // m_duplicates.
    if (m_sorted && Find(s, index)) {
        switch (m_duplicates) {
            case dupIgnore:
                // The existing entry stays as it is, and the object passed in is not stored.
                return index;
            case dupError:
                // Error throws, so control does not run on into dupAccept.
                Error(kDuplicateString, 0);
            case dupAccept:
                break;
        }
    }
    InsertItem(index, s, object);
    return index;
}

void TStringList::InsertObject(int index, const QString& s, void* object)
{
    if (m_sorted)
        Error(kSortedListError, 0);
    // An index equal to Count() is allowed and appends.
    if (index < 0 || index > Count())
        Error(kListIndexError, index);
    InsertItem(index, s, object);
}

// Leaves all checks to its callers. AddObject comes here directly because InsertObject refuses a
// sorted list.
void TStringList::InsertItem(int index, const QString& s, void* object)
{
    Changing();
    m_items.insert(m_items.begin() + index, Item{s, object});
    Changed();
}

void TStringList::Delete(int index)
{
    CheckIndex(index);
    Changing();
    m_items.erase(m_items.begin() + index);
    Changed();
}

void TStringList::Clear()
{
    if (m_items.empty())
        return;
    Changing();
    m_items.clear();
    Changed();
}

void TStringList::Exchange(int index1, int index2)
{
    CheckIndex(index1);
    CheckIndex(index2);
    Changing();
    std::swap(m_items[size_t(index1)], m_items[size_t(index2)]);
    Changed();
}

void TStringList::Move(int curIndex, int newIndex)
{
    // A move to the same index is let through, as TStrings::Move then returns without a change.
    if (m_sorted && curIndex != newIndex)
        Error(kSortedListError, 0);
    TStrings::Move(curIndex, newIndex);
}

int TStringList::IndexOf(const QString& s) const
{
    if (!m_sorted)
        return TStrings::IndexOf(s);
    int index = -1;
    return Find(s, index) ? index : -1;
}

// Binary search; the items must be in CompareStrings order. index is set on failure too, as the
// place to insert: looking for b in a, c ends with low = 1, between the two.
bool TStringList::Find(const QString& s, int& index) const
{
    bool found = false;
    int low = 0;
    int high = Count() - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        const int c = CompareStrings(m_items[size_t(mid)].string, s);
        if (c < 0) {
            low = mid + 1;
        } else {
            // Looking for b in a, b, b, c with duplicates accepted hits at 1, sets high to 0,
            // steps past a and ends with index 1, the first b. In the other modes low = mid
            // exceeds high and ends the loop at once.
            high = mid - 1;
            if (c == 0) {
                found = true;
                // With duplicates accepted the search goes on to the first of them.
                if (m_duplicates != dupAccept)
                    low = mid;
            }
        }
    }
    index = low;
    return found;
}

void TStringList::Sort()
{
    CustomSort([](TStringList* list, int a, int b) {
        return list->CompareStrings(list->m_items[size_t(a)].string, list->m_items[size_t(b)].string);
    });
}

void TStringList::CustomSort(const TStringListSortCompare& compare)
{
    // A sorted list is left alone, since a caller's own order would break Find.
    if (m_sorted || Count() < 2)
        return;
    Changing();
    QuickSort(0, Count() - 1, compare);
    Changed();
}

// Sorts in place and does not keep equal items in their earlier order. compare receives positions,
// not strings, so the pivot is tracked by index: in c, a, b the pivot a sits at 1, the first swap
// gives a, c, b and the pivot index becomes 0. The scans have no bounds check, so compare must be
// consistent and return 0 for an item against itself.
void TStringList::QuickSort(int left, int right, const TStringListSortCompare& compare)
{
    while (left < right) {
        int i = left;
        int j = right;
        int pivot = (left + right) / 2;
        do {
            while (compare(this, i, pivot) < 0)
                ++i;
            while (compare(this, j, pivot) > 0)
                --j;
            if (i <= j) {
                if (i != j)
                    std::swap(m_items[size_t(i)], m_items[size_t(j)]);
                // The pivot item moved with the swap.
                if (pivot == i)
                    pivot = j;
                else if (pivot == j)
                    pivot = i;
                ++i;
                --j;
            }
        } while (i <= j);
        // Recursing into the smaller part and looping on the larger keeps the call depth
        // logarithmic even when the splits are uneven.
        if (j - left < right - i) {
            if (left < j)
                QuickSort(left, j, compare);
            left = i;
        } else {
            if (i < right)
                QuickSort(i, right, compare);
            right = j;
        }
    }
}

void TStringList::SetSorted(bool sorted)
{
    if (sorted == m_sorted)
        return;
    // Must run before the flag is set, because CustomSort returns at once on a sorted list.
    // Switching sorting off keeps the items in their current order.
    if (sorted)
        Sort();
    m_sorted = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive)
{
    if (caseSensitive == m_caseSensitive)
        return;
    m_caseSensitive = caseSensitive;
    // SetSorted(true) alone would return at once, so the list is marked unsorted before it is
    // sorted by the new comparison.
    if (m_sorted) {
        // Another order: sort again.
        SetSorted(false);
        SetSorted(true);
    }
}

int TStringList::CompareStrings(const QString& a, const QString& b) const
{
    return m_caseSensitive ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

void TStringList::SetUpdateState(bool updating)
{
    if (updating)
        Changing();
    else
        Changed();
}

void TStringList::Changing()
{
    // Within an update the count is above zero and single edits stay silent. Handlers receive a
    // null sender.
    if (UpdateCount() == 0 && OnChanging)
        OnChanging(nullptr);
}

void TStringList::Changed()
{
    if (UpdateCount() == 0 && OnChange)
        OnChange(nullptr);
}
