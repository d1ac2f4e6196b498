#pragma once
// TDesktopDatabase: the desktop database the Access export creates. The
// file is a SQLite database (libsqlite3) under the name and extension the
// user chose (".accdb", ".mdb"); Access itself cannot open it, any SQLite
// tool can.
//
// Life of one export: construct with the file name (the database is built
// in a temporary file beside it), CreateTable with the column kinds of the
// export, InsertRow once per record, Commit. Commit ends the one transaction
// that holds every row, closes the database and renames it to the chosen
// name; until then nothing exists under that name, and a database destroyed
// without Commit leaves nothing behind. An existing file of the chosen name
// is refused at construction ("already exists"), as creating a database over
// one fails.
//
// Column kinds are declared with the type names the export writes
// (VARCHAR(n), SMALLINT, INTEGER, DOUBLE, DATETIME, MEMO, LONGBINARY, BIT);
// a VARCHAR holds 1 to 255 characters, as in Access, and a longer text is
// refused naming its column. Table and column names are always written as
// quoted identifiers, so a dataset or field name (with blanks, quotes or SQL
// words in it) never changes a statement; names SQLite refuses (empty,
// starting "sqlite_", holding a NUL) and a column name used twice (without
// case) raise EInOutError naming them. Rows go through one prepared
// statement; the values a dataset hands over (texts, int and 64-bit
// integers, doubles, booleans, dates and date-times) are bound straight from
// the variant, others are converted first. The database is written without
// a rollback journal (the temporary file is the guard: an unfinished one is
// never renamed) and its connection without SQLite's mutex (one object, one
// thread); the file is byte for byte what a plain sqlite3 loop writes for the
// same table and values. Values: Null and Empty stay NULL; texts are bound as text,
// integers as integers, DOUBLE as a floating-point number, BIT as 0 or 1,
// LONGBINARY as a blob, DATETIME as ISO text ("yyyy-MM-dd HH:mm:ss", with
// ".zzz" when there are milliseconds; a date alone as "yyyy-MM-dd"; a
// TDateTime number is accepted too). A value that does not convert raises
// EConvertError naming the column; the row is not stored and the rows before
// it stay in the transaction.

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

#include "platform/core/Exceptions.h"

enum class TDbColumnKind { Varchar, Smallint, Integer, Double, DateTime, Memo, LongBinary, Bit };

struct TDbColumn {
    QString Name;
    TDbColumnKind Kind = TDbColumnKind::Varchar;
    int Size = 0;  // characters, VARCHAR only
};

class TDesktopDatabase {
public:
    explicit TDesktopDatabase(const QString& fileName);
    ~TDesktopDatabase();
    TDesktopDatabase(const TDesktopDatabase&) = delete;
    TDesktopDatabase& operator=(const TDesktopDatabase&) = delete;

    QString FileName() const;

    // Creates the table and prepares the insert for it; one table per file.
    void CreateTable(const QString& tableName, const QList<TDbColumn>& columns);
    // One value per column, in the order of CreateTable.
    void InsertRow(const QVariantList& values);
    int RowCount() const;
    void Commit();

    // The declared type text of a column ("VARCHAR(40)", "DOUBLE" ...).
    static QString DeclaredType(const TDbColumn& column);
    // The name as a quoted SQL identifier: "a ""b""".
    static QString QuoteIdentifier(const QString& name);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
