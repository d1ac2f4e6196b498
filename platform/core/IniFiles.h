#pragma once
// INI files with the platform's profile semantics.
//
// TIniFile reads and writes the file on every call, as the system's profile
// functions do, so two objects (or two programs) on one file see each other's
// writes at once. TMemIniFile reads the file once when it is created, works on
// that copy in memory and writes it back only on UpdateFile. Both keep the file
// as its author wrote it:
//   - Sections and keys are found without regard to case; the first section
//     and the first key of a name count. Lines before the first section, lines
//     starting with ';' and lines without '=' are not keys but are kept.
//   - A value is the raw text after the first '=' with the blanks around it
//     trimmed: no escaping, commas kept. TIniFile also drops one pair of
//     matching quotes around a value ("x" or 'x'), as the profile functions do;
//     TMemIniFile keeps them.
//   - Writing a key that exists rewrites only its own line, as "Key=value"
//     with the key spelled as in the file; every other line, comment, blank
//     line and the order stay byte for byte. A new key goes to the end of its
//     section, before the blank lines that close it; a new section goes to the
//     end of the file. A value with a line break raises EIniFileException.
//   - UTF-8 files (a byte-order mark is kept); a file that is not valid UTF-8
//     is read and written back as Latin-1, and a UTF-16 file (with its
//     byte-order mark, as the system writes Unicode profiles) as UTF-16. CR LF and LF files read alike and
//     are written back with their own line end; a new file gets CR LF.
//   - A missing file reads as empty and is created on the first write (its
//     folder must exist). A write that fails raises EIniFileException "Unable
//     to write to <file name>" (TIniFile) or EFCreateError (TMemIniFile's
//     UpdateFile); the file is replaced atomically, so a failure leaves the old
//     file whole. TIniFile holds "<file>.lock" beside the file while it writes.
//   - File names go through the Windows path mapper (WinPaths.h). A bare
//     TIniFile name without a folder means the Windows folder, "C:\Windows\".
//   - ReadInteger accepts decimal and hexadecimal ("$1F", "0x1F"); ReadBool is
//     ReadInteger <> 0, so "0" is false, any other number true and text the
//     default; WriteBool writes "1" or "0". Float, date and time values use
//     FormatSettings (SysUtils.h): a text that does not convert gives the default.
//   - SectionExists is true only for a section with at least one key.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "platform/core/Classes.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"

OSTRAK_EXCEPTION(EIniFileException, Exception);

class IniDocument;

class TCustomIniFile {
public:
    explicit TCustomIniFile(const QString& fileName);
    TCustomIniFile(const TCustomIniFile&) = delete;
    TCustomIniFile& operator=(const TCustomIniFile&) = delete;
    virtual ~TCustomIniFile();

    QString FileName() const { return m_fileName; }

    virtual QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) = 0;
    virtual void WriteString(const QString& section, const QString& ident, const QString& value) = 0;
    int ReadInteger(const QString& section, const QString& ident, int defaultValue);
    void WriteInteger(const QString& section, const QString& ident, int value);
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue);
    void WriteBool(const QString& section, const QString& ident, bool value);
    double ReadFloat(const QString& section, const QString& ident, double defaultValue);
    void WriteFloat(const QString& section, const QString& ident, double value);
    TDateTime ReadDate(const QString& section, const QString& ident, TDateTime defaultValue);
    void WriteDate(const QString& section, const QString& ident, TDateTime value);
    TDateTime ReadDateTime(const QString& section, const QString& ident, TDateTime defaultValue);
    void WriteDateTime(const QString& section, const QString& ident, TDateTime value);
    TDateTime ReadTime(const QString& section, const QString& ident, TDateTime defaultValue);
    void WriteTime(const QString& section, const QString& ident, TDateTime value);

    // Key names of the section, in file order.
    virtual void ReadSection(const QString& section, TStrings& strings) = 0;
    // Section names, in file order, each name once.
    virtual void ReadSections(TStrings& strings) = 0;
    // "key=value" lines of the section.
    virtual void ReadSectionValues(const QString& section, TStrings& strings) = 0;
    virtual void EraseSection(const QString& section) = 0;
    virtual void DeleteKey(const QString& section, const QString& ident) = 0;
    virtual void UpdateFile() = 0;

    bool SectionExists(const QString& section);
    virtual bool ValueExists(const QString& section, const QString& ident);

protected:
    void SetFileName(const QString& fileName) { m_fileName = fileName; }

private:
    QString m_fileName;
};

class TIniFile : public TCustomIniFile {
public:
    explicit TIniFile(const QString& fileName);
    ~TIniFile() override;

    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) override;
    void WriteString(const QString& section, const QString& ident, const QString& value) override;
    void ReadSection(const QString& section, TStrings& strings) override;
    void ReadSections(TStrings& strings) override;
    void ReadSectionValues(const QString& section, TStrings& strings) override;
    void EraseSection(const QString& section) override;
    void DeleteKey(const QString& section, const QString& ident) override;
    // Every write is on disk already.
    void UpdateFile() override {}

    // The local file behind FileName.
    QString LocalFileName() const;

private:
    IniDocument Load() const;
    // Reads, changes and writes the file under a lock file, so that writers
    // in other programs do not lose each other's keys.
    void Modify(const std::function<bool(IniDocument&)>& change);
};

class TMemIniFile : public TCustomIniFile {
public:
    explicit TMemIniFile(const QString& fileName);
    ~TMemIniFile() override;

    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) override;
    void WriteString(const QString& section, const QString& ident, const QString& value) override;
    void ReadSection(const QString& section, TStrings& strings) override;
    void ReadSections(TStrings& strings) override;
    void ReadSectionValues(const QString& section, TStrings& strings) override;
    void EraseSection(const QString& section) override;
    void DeleteKey(const QString& section, const QString& ident) override;
    // Writes the copy in memory to FileName.
    void UpdateFile() override;

    // Forgets every section.
    void Clear();
    // The whole file as lines, and its replacement by lines.
    void GetStrings(TStrings& strings) const;
    void SetStrings(const TStrings& strings);
    // Points the object at another file, loading it when reload is true.
    void Rename(const QString& fileName, bool reload);

private:
    std::unique_ptr<IniDocument> m_document;
};
