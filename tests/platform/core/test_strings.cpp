// String lists: text forms, change events, sorting and duplicates, names and
// values, delimited text and files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>

#include "platform/core/Classes.h"
#include "support/QtPrinters.h"

namespace {

QStringList Items(const TStrings& list)
{
    return list.ToStringList();
}

// Goes through Add, so a sorted list places the items itself and a watched list fires for them;
// attach a counter after filling if only later changes should count.
void Fill(TStrings& list, const QStringList& items)
{
    for (const QString& s : items)
        list.Add(s);
}

// The marker text keeps a file that cannot be opened apart from an empty one.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The file is closed on return, so the bytes are on disk before a test loads them.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Counts the events of a list.
struct EventCounter {
    // Takes over both events of the list. The handlers keep this object's address, so it must
    // neither move nor go away while the list can still change.
    explicit EventCounter(TStringList& list)
    {
        list.OnChanging = [this](TComponent* sender) {
            // The sender is null, so a handler cannot learn from it which list is changing.
            EXPECT_EQ(sender, nullptr);
            ++changing;
        };
        list.OnChange = [this](TComponent*) { ++changed; };
    }
    int changing = 0;
    int changed = 0;
};

}  // namespace

TEST(StringListText, SplitsOnEveryLineBreakAndJoinsWithCrLf)
{
    // CR LF, a lone CR and a lone LF end one line each, so LF followed by CR is two breaks and
    // "a\n\r" gives "a" and "". A break at the very end closes the last line without opening
    // another.
    struct Case {
        const char* text;
        QStringList items;
        const char* joined;
    } cases[] = {
        {"", {}, ""},
        {"a", {"a"}, "a\r\n"},
        {"a\r\n", {"a"}, "a\r\n"},
        {"a\nb", {"a", "b"}, "a\r\nb\r\n"},
        {"a\rb\r\n\r\nc", {"a", "b", "", "c"}, "a\r\nb\r\n\r\nc\r\n"},
        {"a\n\r", {"a", ""}, "a\r\n\r\n"},
        {"\r\n", {""}, "\r\n"},
        {"x\r\n\r\n", {"x", ""}, "x\r\n\r\n"},
        {"  padded  \ttab\n", {"  padded  \ttab"}, "  padded  \ttab\r\n"},
    };
    for (const Case& c : cases) {
        TStringList list;
        list.SetText(c.text);
        EXPECT_EQ(Items(list), c.items) << c.text;
        EXPECT_EQ(list.Text(), QString(c.joined)) << c.text;
        TStringList again;
        // Joining ends the last line too, which keeps the round trip exact: one empty item becomes
        // a single CR LF and reads back as one item, while an empty list becomes no text at all.
        again.SetText(list.Text());
        EXPECT_EQ(Items(again), c.items) << c.text;
    }
}

TEST(StringListEvents, EveryOperationFiresOneChangingAndOneChange)
{
    struct Case {
        const char* operation;
        std::function<void(TStringList&)> run;
        // One number serves both counters, because an announced change must be followed by its
        // OnChange, and a change that fails must not be announced.
        int events;  // OnChanging and OnChange each
    } cases[] = {
        {"Add", [](TStringList& l) { l.Add("d"); }, 1},
        {"Insert", [](TStringList& l) { l.Insert(0, "d"); }, 1},
        {"Delete", [](TStringList& l) { l.Delete(1); }, 1},
        {"Put", [](TStringList& l) { l.Put(0, "z"); }, 1},
        {"PutObject", [](TStringList& l) { l.PutObject(0, &l); }, 1},
        {"Clear", [](TStringList& l) { l.Clear(); }, 1},
        {"Clear of an empty list",
         [](TStringList& l) {
             TStringList empty;
             // Clearing a list that has nothing in it fires no OnChange; the Clear of the filled
             // list below supplies the one event the table expects.
             EventCounter counter(empty);
             empty.Clear();
             EXPECT_EQ(counter.changed, 0);
             l.Clear();
         },
         1},
        {"Text", [](TStringList& l) { l.SetText("x\r\ny\r\nz"); }, 1},
        {"CommaText", [](TStringList& l) { l.SetCommaText("x,y"); }, 1},
        {"DelimitedText", [](TStringList& l) { l.SetDelimitedText("x,y"); }, 1},
        {"Assign",
         [](TStringList& l) {
             TStringList other;
             other.Add("q");
             l.Assign(other);
         },
         1},
        {"AddStrings",
         [](TStringList& l) {
             l.AddStrings(QStringList{"x", "y", "z"});
         },
         1},
        {"Exchange", [](TStringList& l) { l.Exchange(0, 2); }, 1},
        {"Move", [](TStringList& l) { l.Move(0, 2); }, 1},
        {"Sort", [](TStringList& l) { l.Sort(); }, 1},
        {"Sorted", [](TStringList& l) { l.SetSorted(true); }, 1},
        {"Values of a new name (adds, then writes)", [](TStringList& l) { l.SetValue("k", "v"); }, 2},
        {"Values of an existing name", [](TStringList& l) { l.SetValue("b", "v"); }, 2},
        {"BeginUpdate/EndUpdate around nothing",
         [](TStringList& l) {
             // The pair fires for the update itself, whether or not anything changed inside it.
             l.BeginUpdate();
             l.EndUpdate();
         },
         1},
        {"nested updates around several changes",
         [](TStringList& l) {
             l.BeginUpdate();
             l.Add("x");
             l.BeginUpdate();
             // The two changes here and the adds around them stay silent; together they give one
             // pair of events for the outermost update.
             l.Delete(0);
             l.Put(0, "y");
             l.EndUpdate();
             // Ending the inner update only lowers the count from 2 to 1, so the next Add is still
             // part of the outer one.
             EXPECT_EQ(l.UpdateCount(), 1);
             l.Add("z");
             l.EndUpdate();
         },
         1},
        {"unbalanced EndUpdate", [](TStringList& l) { l.EndUpdate(); }, 0},
        {"Get", [](TStringList& l) { (void)l.Get(0); }, 0},
        {"IndexOf", [](TStringList& l) { (void)l.IndexOf("a"); }, 0},
        {"Sort of a sorted list",
         [](TStringList& l) {
             // Detaches the outer counter, so that switching sorting on is not counted and its
             // expected zero holds. The second counter then watches Sort alone, which has nothing
             // to do on a sorted list.
             l.OnChange = nullptr;
             l.OnChanging = nullptr;
             l.SetSorted(true);
             EventCounter again(l);
             l.Sort();
             EXPECT_EQ(again.changed, 0);
         },
         0},
        {"failed Delete", [](TStringList& l) { EXPECT_THROW(l.Delete(7), EStringListError); }, 0},
    };
    for (const Case& c : cases) {
        TStringList list;
        // Filled before the counter is attached, so these three adds are not counted. The order is
        // unsorted on purpose, and index 2 exists for Exchange and Move.
        Fill(list, {"b", "c", "a"});
        EventCounter counter(list);
        c.run(list);
        // For the failed Delete this also shows that the index is checked before OnChanging fires.
        EXPECT_EQ(counter.changing, c.events) << c.operation;
        EXPECT_EQ(counter.changed, c.events) << c.operation;
    }
}

TEST(StringListEvents, OnChangeSeesTheListAfterTheChange)
{
    TStringList list;
    QStringList seenBefore;
    QStringList seenAfter;
    // Handlers may read the list. Here the old content is still in place; had the event come after
    // the change, this would hold "a" and "b".
    list.OnChanging = [&](TComponent*) { seenBefore = Items(list); };
    list.OnChange = [&](TComponent*) { seenAfter = Items(list); };
    list.SetText("a\nb");
    EXPECT_EQ(seenBefore, QStringList());
    EXPECT_EQ(seenAfter, QStringList({"a", "b"}));
}

TEST(StringListSorting, SortedAddKeepsOrderAndDuplicatesFollowTheMode)
{
    // Items are compared without case, so "B" is a duplicate of "b". dupIgnore drops it and keeps
    // the first spelling; dupAccept puts it at the first equal place, in front of "b", giving a,
    // B, b, c; dupError raises and leaves the list as it was.
    struct Case {
        TDuplicates mode;
        QStringList adds;
        QStringList expected;
        bool raises;
    } cases[] = {
        {dupIgnore, {"b", "a", "B", "c"}, {"a", "b", "c"}, false},
        {dupAccept, {"b", "a", "B", "c"}, {"a", "B", "b", "c"}, false},
        {dupError, {"b", "a", "B"}, {"a", "b"}, true},
    };
    for (const Case& c : cases) {
        TStringList list;
        list.SetSorted(true);
        list.SetDuplicates(c.mode);
        bool raised = false;
        for (const QString& s : c.adds) {
            // Caught for one item at a time, so a refused string does not stop the adds after it.
            try {
                list.Add(s);
            } catch (const EStringListError& e) {
                raised = true;
                EXPECT_EQ(e.Message(), QString("String list does not allow duplicates"));
            }
        }
        EXPECT_EQ(raised, c.raises);
        EXPECT_EQ(Items(list), c.expected) << int(c.mode);
    }

    TStringList list;
    list.SetSorted(true);
    // Add returns the place the item was sorted into and not the end: "a" lands at 0 and moves "m"
    // to 1 and "z" to 2.
    EXPECT_EQ(list.Add("m"), 0);
    EXPECT_EQ(list.Add("z"), 1);
    EXPECT_EQ(list.Add("a"), 0);
    EXPECT_EQ(list.Add("M"), 1);  // dupIgnore: the index of the one found
    int index = -1;
    EXPECT_TRUE(list.Find("Z", index));
    EXPECT_EQ(index, 2);
    // On a miss Find still sets the index, to the place where the string would go: "n" belongs
    // between "m" at 1 and "z" at 2, so 2. IndexOf gives -1 instead.
    EXPECT_FALSE(list.Find("n", index));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(list.IndexOf("q"), -1);
    // These three put an item at an index chosen by the caller, which could break the order. They
    // are refused outright, before anything changes, as the final comparison shows.
    for (auto op : {std::function<void()>([&] { list.Insert(0, "x"); }),
                    std::function<void()>([&] { list.Put(0, "x"); }),
                    std::function<void()>([&] { list.Move(0, 1); })}) {
        try {
            op();
            ADD_FAILURE() << "no error on a sorted list";
        } catch (const EStringListError& e) {
            EXPECT_EQ(e.Message(), QString("Operation not allowed on sorted list"));
        }
    }
    EXPECT_EQ(Items(list), QStringList({"a", "m", "z"}));
}

TEST(StringListSorting, OrderIsTheLanguageOrderAndCaseSensitivityCounts)
{
    TStringList list;
    Fill(list, {"zeta", "oso", "ñu", "abeja", "nube", "Ábaco", "b", "á", "a"});
    list.Sort();
    // Accents decide only between words with the same letters: "á" follows "a", but "Ábaco" comes
    // before "abeja" because c is less than e. The ñ is a letter of its own after n; as an
    // accented n it would put "ñu" before "nube".
    EXPECT_EQ(Items(list), QStringList({"a", "á", "Ábaco", "abeja", "b", "nube", "ñu", "oso", "zeta"}));

    TStringList names;
    Fill(names, {"Alfa", "beta"});
    EXPECT_EQ(names.IndexOf("ALFA"), 0);
    // The setting affects lookups as well as sorting: the same search that gave 0 now finds
    // nothing.
    names.SetCaseSensitive(true);
    EXPECT_EQ(names.IndexOf("ALFA"), -1);
    EXPECT_EQ(names.IndexOf("Alfa"), 0);

    TStringList sorted;
    sorted.SetSorted(true);
    // Needed to keep both spellings, since "B" would otherwise be dropped as a duplicate of "b"
    // while case does not count.
    sorted.SetDuplicates(dupAccept);
    Fill(sorted, {"b", "B", "a"});
    // Changing the setting sorts the list again. Without case the adds gave a, B, b; with case the
    // small letter goes first.
    sorted.SetCaseSensitive(true);
    EXPECT_EQ(Items(sorted), QStringList({"a", "b", "B"}));
}

TEST(StringListSorting, CustomSortComparesByIndex)
{
    TStringList list;
    Fill(list, {"ccc", "a", "bb", "dddd", ""});
    // The callback gets positions and reads the strings through the list, so they must be valid
    // whenever it is called. A negative result puts i first: for "ccc" and "a" it is 1 - 3 = -2,
    // so longer strings lead.
    list.CustomSort([](TStringList* l, int i, int j) { return int(l->Get(j).size() - l->Get(i).size()); });
    EXPECT_EQ(Items(list), QStringList({"dddd", "ccc", "bb", "a", ""}));
}

TEST(StringListDelimited, CommaTextQuotesWhatNeedsIt)
{
    // A lone empty item has to be written as a pair of quotes, or it would read back as an empty
    // list; two of them need only the comma. Blanks and tabs call for quotes because reading
    // splits on them, and a quote inside an item is doubled: f"g becomes "f""g".
    struct Case {
        QStringList items;
        const char* commaText;
    } cases[] = {
        {{}, ""},
        {{""}, "\"\""},
        {{"", ""}, ","},
        {{"a", "b"}, "a,b"},
        {{"a", "b c", "d,e", "f\"g", ""}, "a,\"b c\",\"d,e\",\"f\"\"g\","},
        {{"tab\there"}, "\"tab\there\""},
        {{"ñandú", "x=1"}, "ñandú,x=1"},
    };
    for (const Case& c : cases) {
        TStringList list;
        Fill(list, c.items);
        EXPECT_EQ(list.CommaText(), QString(c.commaText)) << c.commaText;
        TStringList back;
        back.SetCommaText(c.commaText);
        EXPECT_EQ(Items(back), c.items) << c.commaText;
    }
}

TEST(StringListDelimited, ReadingSplitsOnDelimitersAndBlanksOutsideQuotes)
{
    // Without strict mode blanks separate items too, but those around a delimiter belong to it: "a
    // ,  b" is two items. A delimiter at either end adds an empty item. A closing quote ends its
    // item, so "a b"c gives two, and an unclosed quote runs to the end of the text. Strict mode
    // splits on the delimiter alone and keeps the blanks.
    struct Case {
        const char* text;
        QChar delimiter;
        QChar quote;
        bool strict;
        QStringList items;
    } cases[] = {
        {"a,b c,\"d,e\"", ',', '"', false, {"a", "b", "c", "d,e"}},
        {"  a , b  ", ',', '"', false, {"a", "b"}},
        {"a,", ',', '"', false, {"a", ""}},
        {",a", ',', '"', false, {"", "a"}},
        {",", ',', '"', false, {"", ""}},
        {"a,,b", ',', '"', false, {"a", "", "b"}},
        {"a, ,b", ',', '"', false, {"a", "", "b"}},
        {"a ,  b", ',', '"', false, {"a", "b"}},
        {"\"x\"\"y\",z", ',', '"', false, {"x\"y", "z"}},
        {"\"abc", ',', '"', false, {"abc"}},
        {"\"a b\"c", ',', '"', false, {"a b", "c"}},
        {"\"\"", ',', '"', false, {""}},
        {"a b;c;\"d;e\"", ';', '"', true, {"a b", "c", "d;e"}},
        {" a ; b", ';', '"', true, {" a ", " b"}},
        {"a b;c", ';', '"', false, {"a", "b", "c"}},
        {"'a;b';c", ';', '\'', false, {"a;b", "c"}},
        {"COD_EMPR|COD_EMPL", '|', '"', true, {"COD_EMPR", "COD_EMPL"}},
    };
    for (const Case& c : cases) {
        TStringList list;
        // The options come before the text, because the text is split once, as it is set, and only
        // the resulting items are kept.
        list.SetDelimiter(c.delimiter);
        list.SetQuoteChar(c.quote);
        list.SetStrictDelimiter(c.strict);
        list.SetDelimitedText(c.text);
        EXPECT_EQ(Items(list), c.items) << c.text;
    }
}

TEST(StringListDelimited, WritingWithOwnDelimiterAndStrictMode)
{
    TStringList list;
    Fill(list, {"a b", "c;d", "e"});
    list.SetDelimiter(';');
    EXPECT_EQ(list.DelimitedText(), QString("\"a b\";\"c;d\";e"));
    // In strict mode blanks no longer separate, so "a b" loses its quotes, while "c;d" keeps them
    // because it contains the delimiter.
    list.SetStrictDelimiter(true);
    EXPECT_EQ(list.DelimitedText(), QString("a b;\"c;d\";e"));
    // CommaText reads with ',' and '"' but follows StrictDelimiter ...
    EXPECT_EQ(list.CommaText(), QString("a b,c;d,e"));
    // Reading CommaText used a comma only for that call; the list's own delimiter is unchanged.
    EXPECT_EQ(list.Delimiter(), QChar(';'));
    // Strict mode is still on, so the blank in "x y" does not split it.
    list.SetCommaText("x y,\"z,w\"");
    EXPECT_EQ(Items(list), QStringList({"x y", "z,w"}));
    // ... and setting it leaves ',' as the list's delimiter.
    EXPECT_EQ(list.Delimiter(), QChar(','));
    EXPECT_EQ(list.DelimitedText(), QString("x y,\"z,w\""));
    // The items stay as they are; only the writing changes, and "x y" needs quotes again.
    list.SetStrictDelimiter(false);
    EXPECT_EQ(list.CommaText(), QString("\"x y\",\"z,w\""));
    list.SetCommaText("x y");
    EXPECT_EQ(Items(list), QStringList({"x", "y"}));
}

TEST(StringListValues, NamesAndValuesWithoutCase)
{
    TStringList list;
    // Covers a normal pair, a line without a separator, a value that contains the separator, and
    // an empty name.
    Fill(list, {"Nombre=Juan", "EDAD=30", "sin igual", "x=1=2", "=vacío"});
    EXPECT_EQ(list.Values("nombre"), QString("Juan"));
    EXPECT_EQ(list.Values("Edad"), QString("30"));
    EXPECT_EQ(list.Values("falta"), QString());
    // The line is cut at its first separator, so later ones stay in the value.
    EXPECT_EQ(list.Values("x"), QString("1=2"));
    // The search passes over "sin igual" at index 2: a line without a separator has no name, which
    // is different from having an empty one.
    EXPECT_EQ(list.Values(""), QString("vacío"));
    EXPECT_EQ(list.Names(0), QString("Nombre"));
    EXPECT_EQ(list.Names(2), QString());
    EXPECT_EQ(list.ValueFromIndex(3), QString("1=2"));
    EXPECT_EQ(list.ValueFromIndex(2), QString());
    // An index below zero gives an empty string here, whereas Get raises an error for it.
    EXPECT_EQ(list.ValueFromIndex(-1), QString());
    EXPECT_EQ(list.IndexOfName("edad"), 1);
    EXPECT_EQ(list.IndexOfName("sin igual"), -1);

    // The whole line is written anew with the caller's spelling of the name, so "EDAD=30" becomes
    // "edad=31" in its old place.
    list.SetValue("edad", "31");
    EXPECT_EQ(list.Get(1), QString("edad=31"));
    list.SetValue("Nuevo", "v");
    EXPECT_EQ(list.Get(list.Count() - 1), QString("Nuevo=v"));
    // Setting an empty value deletes the line. The later ones move up, which is why "edad" is at
    // index 0 below.
    list.SetValue("NOMBRE", "");
    EXPECT_EQ(list.IndexOfName("nombre"), -1);
    // An empty value for an unknown name adds nothing, as the full comparison below shows.
    list.SetValue("nada", "");
    // Addresses the line by position and keeps the name it already has.
    list.SetValueFromIndex(0, "32");
    EXPECT_EQ(list.Get(0), QString("edad=32"));
    EXPECT_EQ(Items(list), QStringList({"edad=32", "sin igual", "x=1=2", "=vacío", "Nuevo=v"}));

    TStringList colon;
    colon.SetNameValueSeparator(':');
    colon.Add("Host: example");
    // The value starts right after the separator, and its leading blank is kept.
    EXPECT_EQ(colon.Values("host"), QString(" example"));
}

TEST(StringListItems, ObjectsAssignMoveExchange)
{
    // The list holds only the addresses. These are local variables, so it must not free them.
    int a = 1;
    int b = 2;
    TStringList list;
    list.AddObject("uno", &a);
    list.AddObject("dos", &b);
    // A number stored in the pointer's place: it has to come back unchanged and must not be
    // followed.
    list.AddObject("tres", reinterpret_cast<void*>(std::intptr_t(42)));
    EXPECT_EQ(list.Objects(0), &a);
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(list.Objects(2)), 42);
    EXPECT_EQ(list.IndexOfObject(&b), 1);
    EXPECT_EQ(list.IndexOfObject(nullptr), -1);

    TStringList copy;
    copy.Add("old");
    list.SetDelimiter(';');
    // Replaces the content, so "old" is gone, and brings along the objects and the delimiter as
    // well as the strings.
    copy.Assign(list);
    EXPECT_EQ(Items(copy), QStringList({"uno", "dos", "tres"}));
    EXPECT_EQ(copy.Objects(1), &b);
    EXPECT_EQ(copy.Delimiter(), QChar(';'));
    EXPECT_TRUE(copy.Equals(list));

    // Objects travel with their strings: &a was at 0 beside "uno" and is now at 2.
    copy.Exchange(0, 2);
    EXPECT_EQ(Items(copy), QStringList({"tres", "dos", "uno"}));
    EXPECT_EQ(copy.Objects(2), &a);
    // Takes "uno" out and puts it in front, so the two others move down one place, unlike an
    // exchange, which would leave "dos" in the middle.
    copy.Move(2, 0);
    EXPECT_EQ(Items(copy), QStringList({"uno", "tres", "dos"}));
    EXPECT_EQ(copy.Objects(0), &a);
    EXPECT_FALSE(copy.Equals(list));

    // The list is both source and target, so the number of items to add must be settled first, or
    // the loop would chase its own growing end. Three and three make six, and the objects are
    // copied too.
    copy.AddStrings(copy);
    EXPECT_EQ(copy.Count(), 6);
    EXPECT_EQ(copy.Objects(3), &a);

    QStringList seen;
    for (const QString& s : list)
        seen << s;
    EXPECT_EQ(seen, QStringList({"uno", "dos", "tres"}));
    EXPECT_EQ(list[1], QString("dos"));
}

TEST(StringListItems, IndexesOutOfRangeRaiseAndLoseNothing)
{
    // The message names the index at fault, whichever of two arguments it was: Exchange(0, 3)
    // reports 3 and Move(-2, 0) reports -2. With three items Insert still accepts 3, so its case
    // uses 4.
    struct Case {
        const char* operation;
        std::function<void(TStringList&)> run;
        const char* message;
    } cases[] = {
        {"Get", [](TStringList& l) { (void)l.Get(3); }, "List index out of bounds (3)"},
        {"Get negative", [](TStringList& l) { (void)l.Get(-1); }, "List index out of bounds (-1)"},
        {"Put", [](TStringList& l) { l.Put(5, "x"); }, "List index out of bounds (5)"},
        {"Delete", [](TStringList& l) { l.Delete(3); }, "List index out of bounds (3)"},
        {"Insert past the end", [](TStringList& l) { l.Insert(4, "x"); }, "List index out of bounds (4)"},
        {"Objects", [](TStringList& l) { (void)l.Objects(9); }, "List index out of bounds (9)"},
        {"Exchange", [](TStringList& l) { l.Exchange(0, 3); }, "List index out of bounds (3)"},
        {"Move to a bad index", [](TStringList& l) { l.Move(0, 3); }, "List index out of bounds (3)"},
        {"Move from a bad index", [](TStringList& l) { l.Move(-2, 0); }, "List index out of bounds (-2)"},
    };
    for (const Case& c : cases) {
        TStringList list;
        Fill(list, {"a", "b", "c"});
        try {
            c.run(list);
            ADD_FAILURE() << c.operation << " raised nothing";
        } catch (const EStringListError& e) {
            EXPECT_EQ(e.Message(), QString(c.message)) << c.operation;
            // The ancestor is looked up by its class name given as text.
            EXPECT_TRUE(e.InheritsFrom("Exception"));
        }
        // Indexes are checked before anything is touched; a Move that took the item out first
        // would lose it when the target proved bad.
        EXPECT_EQ(Items(list), QStringList({"a", "b", "c"})) << c.operation;
    }
    TStringList list;
    list.Insert(0, "first");  // inserting at Count is adding
    list.Insert(1, "last");
    EXPECT_EQ(Items(list), QStringList({"first", "last"}));
}

TEST(StringListFiles, SaveWritesUtf8WithCrLfAndLoadReadsAnyLineEnd)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("lines.txt");

    TStringList list;
    Fill(list, {"Año", "", "línea 3"});
    list.SaveToFile(path);
    // No byte order mark is written, ñ and í take two bytes each, and the empty item leaves a bare
    // CR LF between its neighbours.
    EXPECT_EQ(ReadAll(path), QByteArray("A\xC3\xB1o\r\n\r\nl\xC3\xADnea 3\r\n"));

    struct Case {
        // The two UTF-16 samples contain NUL bytes, so their lengths are given; a plain literal
        // would end at the first NUL. Other literals are cut in two after a hex escape, because a
        // following letter such as a or c would be read as one more hex digit.
        QByteArray bytes;
        QStringList items;
    } cases[] = {
        {"uno\ndos\n", {"uno", "dos"}},
        {"uno\r\ndos", {"uno", "dos"}},
        {"\xEF\xBB\xBF"
         "con marca\r\n",
         {"con marca"}},
        {"Espa\xF1"
         "a\n",
         {"España"}},  // not UTF-8: read as Latin-1
        {"", {}},
        {QByteArray("\xFF\xFEn\0\xF1\0\n\0", 8), {"nñ"}},
        {QByteArray("\xFE\xFF\0n\0\xF1", 6), {"nñ"}},
    };
    for (const Case& c : cases) {
        WriteAll(path, c.bytes);
        TStringList loaded;
        EventCounter counter(loaded);
        loaded.LoadFromFile(path);
        EXPECT_EQ(Items(loaded), c.items) << c.bytes.toStdString();
        // Loading counts as one change however many lines there are, and an empty file fires it
        // too.
        EXPECT_EQ(counter.changed, 1);
    }
}

TEST(StringListFiles, FailuresRaiseAndKeepTheList)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TStringList list;
    Fill(list, {"keep"});
    const QString missing = dir.filePath("none.txt");
    try {
        // The file must be opened before the old content is dropped, or this failure would empty
        // the list.
        list.LoadFromFile(missing);
        ADD_FAILURE() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(),
                  QString("Cannot open file \"%1\". The system cannot find the file specified").arg(missing));
    }
    // The parent folders do not exist, and saving does not create them.
    const QString badFolder = dir.filePath("no/such/folder/x.txt");
    try {
        list.SaveToFile(badFolder);
        ADD_FAILURE() << "no error";
    } catch (const EFCreateError& e) {
        // Only the start is compared; the reason after it is left open.
        EXPECT_TRUE(e.Message().startsWith(QString("Cannot create file \"%1\". ").arg(badFolder)));
        EXPECT_TRUE(e.InheritsFrom("EStreamError"));
    }
    EXPECT_EQ(Items(list), QStringList({"keep"}));
}

TEST(StringListFiles, WindowsNamesGoUnderTheHome)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray oldHome = qgetenv("OSTRAK_HOME");
    qputenv("OSTRAK_HOME", dir.path().toUtf8());
    // Made beforehand, since saving creates the file but not its folder.
    QDir().mkpath(dir.path() + "/c/Ostrak");
    TStringList list;
    Fill(list, {"SELECT 1"});
    // OSTRAK is matched to the existing folder Ostrak regardless of case, while the new file keeps
    // the spelling given here.
    list.SaveToFile("C:\\OSTRAK\\consulta.sql");
    EXPECT_EQ(ReadAll(dir.path() + "/c/Ostrak/consulta.sql"), QByteArray("SELECT 1\r\n"));
    TStringList back;
    // The drive letter, the folder and the file name all differ in case from what is on disk and
    // are still found.
    back.LoadFromFile("c:\\ostrak\\CONSULTA.SQL");
    EXPECT_EQ(Items(back), QStringList({"SELECT 1"}));
    // The variable belongs to the process, so later tests would otherwise look under a folder that
    // is about to be deleted.
    qputenv("OSTRAK_HOME", oldHome);
}

namespace {

// A list that keeps only strings, with nothing but the primitives, as a
// control's item list would: the base class must supply everything else.
class PlainStrings : public TStrings {
public:
    int Count() const override { return int(m_items.size()); }
    // Holds the class's only range check. Delete calls it first and discards the string, so a bad
    // index raises before the removal.
    QString Get(int index) const override
    {
        if (index < 0 || index >= Count())
            throw EStringListError(QString("List index out of bounds (%1)").arg(index));
        return m_items[index];
    }
    // Drops the object, which is why the test below reads null back after setting one.
    void InsertObject(int index, const QString& s, void*) override { m_items.insert(index, s); }
    void Delete(int index) override
    {
        (void)Get(index);
        m_items.removeAt(index);
    }
    void Clear() override { m_items.clear(); }
    // Counts the updates opened; the call that closes one adds nothing.
    int updates = 0;

protected:
    void SetUpdateState(bool updating) override { updates += updating ? 1 : 0; }

private:
    QStringList m_items;
};

}  // namespace

TEST(StringsBase, EveryFormWorksOverThePrimitivesAlone)
{
    PlainStrings list;
    // The base class empties and refills the list inside one update, so the counter reads 1 and
    // not one for each line.
    list.SetText("uno\r\ndos=2\ntres");
    EXPECT_EQ(Items(list), QStringList({"uno", "dos=2", "tres"}));
    EXPECT_EQ(list.updates, 1);
    EXPECT_EQ(list.Values("DOS"), QString("2"));
    list.SetValue("dos", "3");  // Put is Delete + Insert here
    EXPECT_EQ(Items(list), QStringList({"uno", "dos=3", "tres"}));
    list.Exchange(0, 2);
    EXPECT_EQ(Items(list), QStringList({"tres", "dos=3", "uno"}));
    // Taking "tres" out moves the others up, and it then goes in at index 2 of the shortened list,
    // which is its end.
    list.Move(0, 2);
    EXPECT_EQ(Items(list), QStringList({"dos=3", "uno", "tres"}));
    EXPECT_EQ(list.IndexOf("UNO"), 1);
    // Returns the index of the new line, which is the old count.
    EXPECT_EQ(list.AddPair("k", "v"), 3);
    EXPECT_EQ(list.CommaText(), QString("dos=3,uno,tres,k=v"));
    // A list that does not keep objects answers null, so callers need not know which kind they
    // have.
    EXPECT_EQ(list.GetObject(0), nullptr);
    list.PutObject(0, &list);  // a list without objects ignores them
    EXPECT_EQ(list.GetObject(0), nullptr);

    TStringList source;
    source.SetCommaText("a,\"b c\"");
    // Works between different kinds of list, since it needs only what the base class offers.
    list.Assign(source);
    EXPECT_EQ(Items(list), QStringList({"a", "b c"}));
    EXPECT_TRUE(list.Equals(source));
    // This class has no Move of its own, so the base must check the target before it deletes; the
    // comparison after it shows that nothing was lost.
    EXPECT_THROW(list.Move(0, 5), EStringListError);
    EXPECT_EQ(Items(list), QStringList({"a", "b c"}));

    TStringList copy;
    // The opposite direction: a full string list can be filled from one that has only the
    // primitives.
    copy.Assign(list);
    EXPECT_EQ(copy.Text(), QString("a\r\nb c\r\n"));
}
