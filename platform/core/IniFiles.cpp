/*
 * Reads and edits INI files as lists of lines, so that an edit leaves the other lines in their
 * order and the file in its encoding. IniDocument holds the lines and the search rules. TIniFile
 * loads a fresh document for each read, and for each change loads, edits and saves under a lock
 * file; TMemIniFile keeps one document and writes it only in UpdateFile. The typed reads and
 * writes of TCustomIniFile go through ReadString and WriteString, so both classes share them.
 */
#include "platform/core/IniFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStringDecoder>

#include "platform/core/SysUtils.h"
#include "platform/core/WinPaths.h"

// The lines of one INI file and the rules to find sections and keys in them.
// Edits touch single lines, so whatever is not edited is written back as read.
class IniDocument {
public:
    // A half-open range of indexes into lines. Inserting or removing a line makes spans taken
    // earlier invalid.
    struct Span {
        int header;  // index of the "[name]" line
        int end;     // one past the last line of the section
    };

    // The texts without their line breaks, which Serialize puts back.
    QStringList lines;
    // How the file was written, so that it is written back the same way.
    enum class Encoding { Utf8, Latin1, Utf16LE, Utf16BE };
    // These defaults also describe a file that does not exist yet: it is created as UTF-8 without
    // a byte order mark and with CRLF breaks.
    Encoding encoding = Encoding::Utf8;
    bool bom = false;
    bool crlf = true;
    bool finalBreak = true;

    void Parse(const QByteArray& bytes)
    {
        QByteArrayView data(bytes);
        QString text;
        // Holds for both UTF-16 forms, which are recognised only by their mark; the other branch
        // works it out again.
        bom = true;
        if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
            encoding = data.startsWith("\xFF\xFE") ? Encoding::Utf16LE : Encoding::Utf16BE;
            text = QStringDecoder(encoding == Encoding::Utf16LE ? QStringConverter::Utf16LE
                                                                : QStringConverter::Utf16BE)
                       .decode(data.sliced(2));
        } else {
            bom = data.startsWith("\xEF\xBB\xBF");
            if (bom)
                data = data.sliced(3);
            // Stateless makes a sequence cut off at the end of the data count as an error, where a
            // decoder with state would wait for more bytes.
            QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
            text = utf8.decode(data);
            encoding = Encoding::Utf8;
            if (utf8.hasError()) {
                // Latin-1 gives each byte a character of the same number, so this reading cannot
                // fail and unedited text goes back to the same bytes. A lone byte E9, for
                // instance, is not valid UTF-8 and reads as é.
                encoding = Encoding::Latin1;
                text = QString::fromLatin1(data.data(), data.size());
            }
        }
        // One CRLF anywhere selects CRLF for the whole file, and so does a text without any LF,
        // such as a single line or an empty file.
        crlf = text.contains(QLatin1String("\r\n")) || !text.contains(QLatin1Char('\n'));
        finalBreak = text.isEmpty() || text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'));
        lines.clear();
        const qsizetype n = text.size();
        qsizetype i = 0;
        while (i < n) {
            const qsizetype start = i;
            // Ends a line at CRLF, a lone LF or a lone CR. "a\r\n\r\nb" gives "a", "" and "b". A
            // break at the very end starts no further line, which is why finalBreak remembers it
            // separately.
            while (i < n && text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n'))
                ++i;
            lines.append(text.mid(start, i - start));
            if (i < n && text[i] == QLatin1Char('\r'))
                ++i;
            if (i < n && text[i] == QLatin1Char('\n'))
                ++i;
        }
    }

    QByteArray Serialize() const
    {
        const QLatin1String eol = crlf ? QLatin1String("\r\n") : QLatin1String("\n");
        QString text = lines.join(eol);
        // A document without lines stays empty instead of gaining a blank line.
        if (finalBreak && !lines.isEmpty())
            text += eol;
        switch (encoding) {
            case Encoding::Latin1:
                return text.toLatin1();
            case Encoding::Utf16LE:
                return QByteArray("\xFF\xFE") + QStringEncoder(QStringConverter::Utf16LE).encode(text);
            case Encoding::Utf16BE:
                return QByteArray("\xFE\xFF") + QStringEncoder(QStringConverter::Utf16BE).encode(text);
            case Encoding::Utf8:
                break;
        }
        return (bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
    }

    static bool IsHeader(const QString& line, QString* name = nullptr)
    {
        const QString t = Trim(line);
        if (!t.startsWith(QLatin1Char('[')))
            return false;
        if (name) {
            // Text after the bracket is ignored, and a missing bracket is tolerated: "[Main] x"
            // and "[Main" both give "Main".
            qsizetype close = t.indexOf(QLatin1Char(']'));
            if (close < 0)
                close = t.size();
            *name = Trim(t.mid(1, close - 1));
        }
        return true;
    }

    static bool IsKey(const QString& line, QString* key = nullptr, QString* value = nullptr)
    {
        const QString t = Trim(line);
        if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('[')))
            return false;
        // The first equals sign divides the line, so "a = b=c" has the key "a" and the value
        // "b=c". A line without one is no key and is passed over by the searches.
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        if (eq < 0)
            return false;
        if (key)
            *key = Trim(t.left(eq));
        if (value)
            *value = Trim(t.mid(eq + 1));
        return true;
    }

    static bool Same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

    // Lists the spans of all sections, or only of those named by only. A span ends at the next
    // header of whatever name: with the lines [A], x=1, [B], [a], asking for "A" gives 0 to 2 and
    // 3 to 4.
    QList<Span> Sections(const QString* only = nullptr) const
    {
        QList<Span> spans;
        QString name;
        bool open = false;  // the last span still runs to the next header
        for (int i = 0; i < lines.size(); ++i) {
            if (!IsHeader(lines[i], &name))
                continue;
            if (open)
                spans.last().end = i;
            open = !only || Same(name, *only);
            // The end is set to the last line for now and pulled back when another header follows.
            if (open)
                spans.append(Span{i, int(lines.size())});
        }
        return spans;
    }

    bool FindSection(const QString& section, Span& span) const
    {
        // Where a name occurs more than once, reads and writes use the first section only, while
        // EraseSection removes them all. On false, span is not set.
        const QList<Span> spans = Sections(&section);
        if (spans.isEmpty())
            return false;
        span = spans.first();
        return true;
    }

    int FindKey(const Span& span, const QString& ident, QString* value = nullptr) const
    {
        QString key;
        for (int i = span.header + 1; i < span.end; ++i) {
            // IsKey fills value for each key it passes, so after a result of -1 value may hold
            // another key's text and must not be used.
            if (IsKey(lines[i], &key, value) && Same(key, ident))
                return i;
        }
        return -1;
    }

    bool Read(const QString& section, const QString& ident, QString& value) const
    {
        Span span;
        return FindSection(section, span) && FindKey(span, ident, &value) >= 0;
    }

    void Write(const QString& section, const QString& ident, const QString& value)
    {
        Span span;
        if (FindSection(section, span)) {
            QString key;
            const int line = FindKey(span, ident);
            if (line >= 0) {
                // The key keeps the spelling it has in the file, but indentation and blanks around
                // the sign go: "  Name = old" becomes "Name=new".
                IsKey(lines[line], &key);
                lines[line] = key + QLatin1Char('=') + value;
                return;
            }
            // Steps back over the blank lines that close the section, so the new key joins the
            // others and the gap before the next header remains. With [A], x=1, a blank line and
            // [B], at goes from 3 to 2.
            int at = span.end;
            while (at > span.header + 1 && Trim(lines[at - 1]).isEmpty())
                --at;
            lines.insert(at, ident + QLatin1Char('=') + value);
            // The new line has become the last of the file, so it gets a break even if the old
            // last line had none.
            if (at == lines.size() - 1)
                finalBreak = true;
            return;
        }
        lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        lines.append(ident + QLatin1Char('=') + value);
        finalBreak = true;
    }

    bool DeleteKey(const QString& section, const QString& ident)
    {
        Span span;
        if (!FindSection(section, span))
            return false;
        const int line = FindKey(span, ident);
        if (line < 0)
            return false;
        lines.removeAt(line);
        return true;
    }

    bool EraseSection(const QString& section)
    {
        const QList<Span> spans = Sections(&section);
        // Works from the last span to the first, because a removal shifts the indexes of
        // everything after it. Comments and blank lines inside a span go with it.
        for (auto it = spans.crbegin(); it != spans.crend(); ++it)
            lines.remove(it->header, it->end - it->header);
        // False tells Modify that nothing changed and no write is needed.
        return !spans.isEmpty();
    }

    QStringList Keys(const QString& section) const
    {
        QStringList keys;
        Span span;
        if (!FindSection(section, span))
            return keys;
        QString key;
        // A key that occurs twice is listed twice, in file order and with the spelling of the
        // file.
        for (int i = span.header + 1; i < span.end; ++i) {
            if (IsKey(lines[i], &key))
                keys.append(key);
        }
        return keys;
    }

    QStringList SectionNames() const
    {
        QStringList names;
        QString name;
        for (const QString& line : lines) {
            if (!IsHeader(line, &name))
                continue;
            // Names that differ only in case count as one, and the first spelling is kept.
            bool seen = false;
            for (const QString& n : names)
                seen = seen || Same(n, name);
            if (!seen)
                names.append(name);
        }
        return names;
    }

    QStringList Values(const QString& section, bool unquote) const
    {
        QStringList values;
        Span span;
        if (!FindSection(section, span))
            return values;
        QString key;
        QString value;
        for (int i = span.header + 1; i < span.end; ++i) {
            // The pairs are rebuilt from trimmed parts: "name = 'x'" gives "name=x" with unquote
            // and "name='x'" without.
            if (IsKey(lines[i], &key, &value))
                values.append(key + QLatin1Char('=') + (unquote ? Unquoted(value) : value));
        }
        return values;
    }

    // The profile functions drop one pair of matching quotes around a value.
    static QString Unquoted(const QString& value)
    {
        // The length test matters for a value of one quote character, which is its own front and
        // back. Only the outer pair goes, and unequal quotes stay.
        if (value.size() >= 2 && value.front() == value.back() &&
            (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')))
            return value.mid(1, value.size() - 2);
        return value;
    }
};

namespace {

// A break inside any of these texts would become extra lines at the next load, where the rest
// could read as another key or section. Callers check before they touch the document.
void CheckValue(const QString& fileName, const QString& section, const QString& ident, const QString& value)
{
    for (const QString* text : {&section, &ident, &value}) {
        if (text->contains(QLatin1Char('\r')) || text->contains(QLatin1Char('\n')))
            throw EIniFileException(QStringLiteral("Unable to write to %1: [%2] %3 holds a line break")
                                        .arg(fileName, section, ident));
    }
}

bool ReadDocument(const QString& localName, IniDocument& document)
{
    QFile file(localName);
    // On false the document stays as the caller made it. The callers ignore the result, so a file
    // that is missing or cannot be opened reads as an empty one.
    if (!QFileInfo(localName).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    document.Parse(file.readAll());
    return true;
}

bool WriteDocument(const QString& localName, const IniDocument& document)
{
    if (!QFileInfo(QFileInfo(localName).absolutePath()).isDir())
        return false;
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed save leaves
    // the old file whole. An error in write also makes commit return false, so its result is not
    // tested.
    QSaveFile file(localName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(document.Serialize());
    return file.commit();
}

void FillStrings(TStrings& strings, const QStringList& items)
{
    strings.BeginUpdate();
    try {
        strings.Clear();
        strings.AddStrings(items);
    } catch (...) {
        // EndUpdate must match BeginUpdate on this path too, or the list would stay in its
        // updating state.
        strings.EndUpdate();
        throw;
    }
    strings.EndUpdate();
}

}  // namespace

// ---- TCustomIniFile ----

TCustomIniFile::TCustomIniFile(const QString& fileName) : m_fileName(fileName) {}

TCustomIniFile::~TCustomIniFile() = default;

int TCustomIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue)
{
    QString text = ReadString(section, ident, QString());
    // Turns the C form of a hexadecimal number into the one with a dollar sign before parsing:
    // "0x1F" becomes "$1F". A bare "0x" is left as it is.
    if (text.size() > 2 && text[0] == QLatin1Char('0') &&
        (text[1] == QLatin1Char('x') || text[1] == QLatin1Char('X')))
        text = QLatin1Char('$') + text.mid(2);
    return StrToIntDef(text, defaultValue);
}

void TCustomIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
    WriteString(section, ident, IntToStr(value));
}

namespace {

// A typed value reads as its default when the key is missing, empty or does not parse.
template <typename T, typename Scan>
T ReadParsed(TCustomIniFile& ini, const QString& section, const QString& ident, T defaultValue, Scan scan)
{
    const QString text = ini.ReadString(section, ident, QString());
    // The scan writes into a local, so whatever it leaves there on failure is never returned.
    T value = defaultValue;
    if (text.isEmpty() || !scan(text, value))
        return defaultValue;
    return value;
}

}  // namespace

bool TCustomIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue)
{
    // A number other than 0 counts as true, so 2 and -1 do as well as the 1 that WriteBool stores.
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TCustomIniFile::ReadFloat(const QString& section, const QString& ident, double defaultValue)
{
    return ReadParsed(*this, section, ident, defaultValue,
                      [](const QString& text, double& value) { return TryStrToFloat(text, value); });
}

void TCustomIniFile::WriteFloat(const QString& section, const QString& ident, double value)
{
    WriteString(section, ident, FloatToStr(value));
}

TDateTime TCustomIniFile::ReadDate(const QString& section, const QString& ident, TDateTime defaultValue)
{
    return ReadParsed(*this, section, ident, defaultValue,
                      [](const QString& text, TDateTime& value) { return TryStrToDate(text, value); });
}

void TCustomIniFile::WriteDate(const QString& section, const QString& ident, TDateTime value)
{
    WriteString(section, ident, DateToStr(value));
}

TDateTime TCustomIniFile::ReadDateTime(const QString& section, const QString& ident, TDateTime defaultValue)
{
    return ReadParsed(*this, section, ident, defaultValue,
                      [](const QString& text, TDateTime& value) { return TryStrToDateTime(text, value); });
}

void TCustomIniFile::WriteDateTime(const QString& section, const QString& ident, TDateTime value)
{
    WriteString(section, ident, DateTimeToStr(value));
}

TDateTime TCustomIniFile::ReadTime(const QString& section, const QString& ident, TDateTime defaultValue)
{
    return ReadParsed(*this, section, ident, defaultValue,
                      [](const QString& text, TDateTime& value) { return TryStrToTime(text, value); });
}

void TCustomIniFile::WriteTime(const QString& section, const QString& ident, TDateTime value)
{
    WriteString(section, ident, TimeToStr(value));
}

bool TCustomIniFile::SectionExists(const QString& section)
{
    TStringList keys;
    ReadSection(section, keys);
    // Counts keys, not headers: a section that holds nothing but its header or comments is
    // reported as absent.
    return keys.Count() > 0;
}

bool TCustomIniFile::ValueExists(const QString& section, const QString& ident)
{
    TStringList keys;
    // Looks at the key names rather than the value, so a line "ident=" with nothing after it still
    // counts as present.
    ReadSection(section, keys);
    return keys.IndexOf(ident) >= 0;
}

// ---- TIniFile ----

TIniFile::TIniFile(const QString& fileName) : TCustomIniFile(fileName) {}

TIniFile::~TIniFile() = default;

QString TIniFile::LocalFileName() const
{
    const QString name = FileName();
    // A name without a slash, backslash or drive colon is placed in the Windows folder: "app.ini"
    // becomes "C:\Windows\app.ini", while ".\app.ini" and "D:app.ini" are mapped as given.
    const bool bare = !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char('/')) &&
                      !(name.size() >= 2 && name[1] == QLatin1Char(':'));
    return MapWindowsPath(bare ? QStringLiteral("C:\\Windows\\") + name : name);
}

IniDocument TIniFile::Load() const
{
    // Parsed anew on each call, so a read sees what other programs have saved. No lock is taken,
    // because WriteDocument swaps in a finished file.
    IniDocument document;
    ReadDocument(LocalFileName(), document);
    return document;
}

// Runs change on a freshly read document and saves it if change returns true. The lock is held
// from before the read until the function returns; otherwise two writers could read the same state
// and the later save would undo the earlier edit.
void TIniFile::Modify(const std::function<bool(IniDocument&)>& change)
{
    const QString local = LocalFileName();
    const auto fail = [this] {
        return EIniFileException(QStringLiteral("Unable to write to %1").arg(FileName()));
    };
    // Without its folder the file reads as empty, and only a real change fails.
    const bool folderExists = QFileInfo(QFileInfo(local).absolutePath()).isDir();
    QLockFile lock(local + QStringLiteral(".lock"));
    // Times are in milliseconds: a writer waits up to 10 seconds for the lock, and a lock older
    // than 30 seconds may be taken over as abandoned.
    lock.setStaleLockTime(30000);
    if (folderExists && !lock.tryLock(10000))
        throw fail();
    IniDocument document;
    ReadDocument(local, document);
    // Deleting something that is not there ends here, so it neither creates nor rewrites the file,
    // and succeeds even without the folder.
    if (!change(document))
        return;
    if (!folderExists || !WriteDocument(local, document))
        throw fail();
}

QString TIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue)
{
    QString value;
    if (!Load().Read(section, ident, value))
        return defaultValue;
    // Only a stored value loses its quotes; the default is returned as given. WriteString adds
    // none, so a value written with quotes around it reads back without them.
    return IniDocument::Unquoted(value);
}

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    CheckValue(FileName(), section, ident, value);
    // Returns true even when the value is the same, so each WriteString saves the file.
    Modify([&](IniDocument& document) {
        document.Write(section, ident, value);
        return true;
    });
}

void TIniFile::ReadSection(const QString& section, TStrings& strings)
{
    FillStrings(strings, Load().Keys(section));
}

void TIniFile::ReadSections(TStrings& strings)
{
    FillStrings(strings, Load().SectionNames());
}

void TIniFile::ReadSectionValues(const QString& section, TStrings& strings)
{
    FillStrings(strings, Load().Values(section, true));
}

void TIniFile::EraseSection(const QString& section)
{
    Modify([&](IniDocument& document) { return document.EraseSection(section); });
}

void TIniFile::DeleteKey(const QString& section, const QString& ident)
{
    Modify([&](IniDocument& document) { return document.DeleteKey(section, ident); });
}

// ---- TMemIniFile ----

TMemIniFile::TMemIniFile(const QString& fileName)
    : TCustomIniFile(fileName), m_document(std::make_unique<IniDocument>())
{
    // The name is mapped as given; a bare name is not moved to the Windows folder as TIniFile
    // does. A missing file raises nothing and leaves an empty document.
    ReadDocument(MapWindowsPath(fileName), *m_document);
}

// Nothing is saved on destruction: edits not written by UpdateFile are lost.
TMemIniFile::~TMemIniFile() = default;

QString TMemIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue)
{
    QString value;
    // The value keeps its quotes here, unlike in TIniFile.
    return m_document->Read(section, ident, value) ? value : defaultValue;
}

void TMemIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    CheckValue(FileName(), section, ident, value);
    // Changes memory only; the file follows at UpdateFile.
    m_document->Write(section, ident, value);
}

void TMemIniFile::ReadSection(const QString& section, TStrings& strings)
{
    FillStrings(strings, m_document->Keys(section));
}

void TMemIniFile::ReadSections(TStrings& strings)
{
    FillStrings(strings, m_document->SectionNames());
}

void TMemIniFile::ReadSectionValues(const QString& section, TStrings& strings)
{
    FillStrings(strings, m_document->Values(section, false));
}

void TMemIniFile::EraseSection(const QString& section)
{
    m_document->EraseSection(section);
}

void TMemIniFile::DeleteKey(const QString& section, const QString& ident)
{
    m_document->DeleteKey(section, ident);
}

void TMemIniFile::UpdateFile()
{
    // Writes the document as it stands in memory, without merging changes made to the file since
    // it was read.
    const QString local = MapWindowsPath(FileName());
    if (!WriteDocument(local, *m_document)) {
        // The reason is worked out after the failure: a missing folder gives the path text, and
        // every other cause is reported as denied access.
        const QString reason = QFileInfo(QFileInfo(local).absolutePath()).isDir()
                                   ? QStringLiteral("Access is denied")
                                   : QStringLiteral("The system cannot find the path specified");
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName(), reason));
    }
}

void TMemIniFile::Clear()
{
    // Only the lines go; encoding, byte order mark and break style stay for the next UpdateFile.
    m_document->lines.clear();
}

void TMemIniFile::GetStrings(TStrings& strings) const
{
    FillStrings(strings, m_document->lines);
}

void TMemIniFile::SetStrings(const TStrings& strings)
{
    // Each string becomes one line, and sections are found by searching the lines on each call, so
    // no index needs rebuilding.
    m_document->lines = strings.ToStringList();
}

void TMemIniFile::Rename(const QString& fileName, bool reload)
{
    // Without reload the present document stays and the next UpdateFile writes it under the new
    // name.
    SetFileName(fileName);
    if (reload) {
        // Filled before it replaces the old document, which therefore survives if reading throws.
        // A missing file gives an empty document.
        auto document = std::make_unique<IniDocument>();
        ReadDocument(MapWindowsPath(fileName), *document);
        m_document = std::move(document);
    }
}
