#pragma once
// String lists: TStrings, the abstract list of strings with an object pointer
// per item, and TStringList, the list that keeps them in memory.
//
// TStrings gives every list the same text forms and look-ups, built on a
// handful of virtual primitives (Get, Put, GetObject, PutObject, Count,
// InsertObject, Delete, Clear), so a control that shows its items in a widget
// can be a TStrings too:
//   - Text joins the lines with CR LF and ends with CR LF ("" for an empty
//     list); setting it splits on CR, LF and CR LF, and a final line break adds
//     no empty line.
//   - Names/Values/ValueFromIndex read "name=value" lines (NameValueSeparator);
//     IndexOf and IndexOfName compare without case unless a TStringList has
//     CaseSensitive set. Setting a value to "" deletes its line.
//   - CommaText and DelimitedText quote an item holding blanks (any code up to
//     32), the delimiter or the quote character, doubling the quotes inside;
//     reading splits on the delimiter and, unless StrictDelimiter is set, on
//     blanks outside quotes. CommaText reads with ',' and '"' and keeps the
//     list's own delimiter and quote; setting it makes ',' and '"' the list's
//     delimiter and quote from then on. Both follow StrictDelimiter, so
//     "StrictDelimiter on, then CommaText := 'a b,c'" gives "a b" and "c".
//   - LoadFromFile reads UTF-8 (a byte-order mark is skipped; a file that is
//     not valid UTF-8 is read as Latin-1; a UTF-16 byte-order mark selects UTF-16); SaveToFile writes UTF-8
//     without a mark and with CR LF. File names may be Windows paths (see WinPaths.h). Failures raise
//     EFOpenError / EFCreateError and leave the list as it was.
//   - Objects are untyped pointers that the list never owns or frees; a Part
//     that keeps a number in an object slot casts through intptr_t.
//   - The lists are not copyable; Assign copies the strings, the objects and
//     the delimiter settings.
//
// TStringList adds the change events, sorting and duplicates:
//   - OnChanging runs before and OnChange after every change: Add, Insert,
//     Delete, Put, PutObject, Exchange, Clear of a non-empty list, Sort of an
//     unsorted list of two or more items. Compound operations (Text, CommaText,
//     DelimitedText, Assign, AddStrings, Move, LoadFromFile) run inside
//     BeginUpdate/EndUpdate and so fire exactly one OnChanging and one OnChange.
//   - BeginUpdate/EndUpdate nest. While the count is above zero no event runs;
//     the outermost BeginUpdate fires OnChanging and the outermost EndUpdate
//     fires OnChange, whether or not anything changed in between.
//   - Sorted keeps the list in order (setting it sorts); Add then inserts in
//     place and returns the index, Find searches by halves, and Insert, Put,
//     Move raise EStringListError "Operation not allowed on sorted list".
//     Duplicates applies to sorted lists: dupIgnore drops the new item (Add
//     returns the index of the one found), dupAccept keeps both, dupError
//     raises "String list does not allow duplicates".
//   - An index out of range raises EStringListError "List index out of bounds (N)".
//   - The event Sender is null: a string list is not a component, so a
//     handler that needs the list captures it.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Exceptions.h"

OSTRAK_EXCEPTION(EStreamError, Exception);
OSTRAK_EXCEPTION(EFileStreamError, EStreamError);
OSTRAK_EXCEPTION(EFOpenError, EFileStreamError);
OSTRAK_EXCEPTION(EFCreateError, EFileStreamError);

enum class TDuplicates { dupIgnore, dupAccept, dupError };
inline constexpr TDuplicates dupIgnore = TDuplicates::dupIgnore;
inline constexpr TDuplicates dupAccept = TDuplicates::dupAccept;
inline constexpr TDuplicates dupError = TDuplicates::dupError;

class TStrings {
public:
    TStrings() = default;
    TStrings(const TStrings&) = delete;
    TStrings& operator=(const TStrings&) = delete;
    virtual ~TStrings();

    // The primitives a descendant provides.
    virtual int Count() const = 0;
    virtual QString Get(int index) const = 0;
    virtual void Put(int index, const QString& s);
    virtual void* GetObject(int index) const;
    virtual void PutObject(int index, void* object);
    virtual void InsertObject(int index, const QString& s, void* object) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;

    virtual int Add(const QString& s);
    virtual int AddObject(const QString& s, void* object);
    void Insert(int index, const QString& s) { InsertObject(index, s, nullptr); }
    // Adds "name=value" (with NameValueSeparator) and returns its index.
    int AddPair(const QString& name, const QString& value, void* object = nullptr)
    {
        return AddObject(name + m_nameValueSeparator + value, object);
    }
    void Append(const QString& s) { Add(s); }
    void AddStrings(const TStrings& strings);
    void AddStrings(const QStringList& strings);
    // Replaces the strings, the objects and the delimiter settings.
    virtual void Assign(const TStrings& source);
    void Assign(const QStringList& source);
    virtual void Exchange(int index1, int index2);
    virtual void Move(int curIndex, int newIndex);
    bool Equals(const TStrings& other) const;

    QString operator[](int index) const { return Get(index); }
    QString Strings(int index) const { return Get(index); }
    void* Objects(int index) const { return GetObject(index); }

    virtual int IndexOf(const QString& s) const;
    int IndexOfName(const QString& name) const;
    int IndexOfObject(const void* object) const;

    QString Names(int index) const;
    QString Values(const QString& name) const;
    void SetValue(const QString& name, const QString& value);
    QString ValueFromIndex(int index) const;
    void SetValueFromIndex(int index, const QString& value);

    QString Text() const;
    virtual void SetText(const QString& text);
    QString CommaText() const;
    void SetCommaText(const QString& text);
    QString DelimitedText() const;
    void SetDelimitedText(const QString& text);

    QChar Delimiter() const { return m_delimiter; }
    void SetDelimiter(QChar c) { m_delimiter = c; }
    QChar QuoteChar() const { return m_quoteChar; }
    void SetQuoteChar(QChar c) { m_quoteChar = c; }
    QChar NameValueSeparator() const { return m_nameValueSeparator; }
    void SetNameValueSeparator(QChar c) { m_nameValueSeparator = c; }
    bool StrictDelimiter() const { return m_strictDelimiter; }
    void SetStrictDelimiter(bool strict) { m_strictDelimiter = strict; }

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return m_updateCount; }

    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName) const;

    QStringList ToStringList() const;

    // Range-for over the strings.
    class const_iterator {
    public:
        const_iterator(const TStrings* list, int index) : m_list(list), m_index(index) {}
        QString operator*() const { return m_list->Get(m_index); }
        const_iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        bool operator==(const const_iterator& other) const = default;

    private:
        const TStrings* m_list;
        int m_index;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, Count()); }

protected:
    // < 0, 0, > 0; without case here, by CaseSensitive in TStringList.
    virtual int CompareStrings(const QString& a, const QString& b) const;
    // Runs with true at the outermost BeginUpdate and false at the outermost EndUpdate.
    virtual void SetUpdateState(bool updating);
    [[noreturn]] static void Error(const QString& message, int data);

private:
    QString DelimitedTextWith(QChar delimiter, QChar quote, bool strict) const;
    void SetDelimitedTextWith(const QString& text, QChar delimiter, QChar quote, bool strict);

    int m_updateCount = 0;
    QChar m_delimiter = QLatin1Char(',');
    QChar m_quoteChar = QLatin1Char('"');
    QChar m_nameValueSeparator = QLatin1Char('=');
    bool m_strictDelimiter = false;
};

class TStringList;
// < 0 when the item at index1 goes before the one at index2.
using TStringListSortCompare = std::function<int(TStringList* list, int index1, int index2)>;

class TStringList : public TStrings {
public:
    TStringList() = default;
    ~TStringList() override;

    int Count() const override { return int(m_items.size()); }
    QString Get(int index) const override;
    void Put(int index, const QString& s) override;
    void* GetObject(int index) const override;
    void PutObject(int index, void* object) override;
    int AddObject(const QString& s, void* object) override;
    void InsertObject(int index, const QString& s, void* object) override;
    void Delete(int index) override;
    void Clear() override;
    void Exchange(int index1, int index2) override;
    void Move(int curIndex, int newIndex) override;
    int IndexOf(const QString& s) const override;

    // Binary search of a sorted list: true when found; index is where the
    // string is or would go.
    virtual bool Find(const QString& s, int& index) const;
    virtual void Sort();
    virtual void CustomSort(const TStringListSortCompare& compare);

    bool Sorted() const { return m_sorted; }
    void SetSorted(bool sorted);
    TDuplicates Duplicates() const { return m_duplicates; }
    void SetDuplicates(TDuplicates duplicates) { m_duplicates = duplicates; }
    bool CaseSensitive() const { return m_caseSensitive; }
    void SetCaseSensitive(bool caseSensitive);

    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    int CompareStrings(const QString& a, const QString& b) const override;
    void SetUpdateState(bool updating) override;
    virtual void Changing();
    virtual void Changed();

private:
    struct Item {
        QString string;
        void* object = nullptr;
    };
    void CheckIndex(int index) const;
    void InsertItem(int index, const QString& s, void* object);
    void QuickSort(int left, int right, const TStringListSortCompare& compare);

    std::vector<Item> m_items;
    bool m_sorted = false;
    bool m_caseSensitive = false;
    TDuplicates m_duplicates = dupIgnore;
};
