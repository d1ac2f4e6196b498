#pragma once
// TADMetadata: what the database says about its tables, read from
// PostgreSQL's catalog on a TADConnection (connected on first use).
//
// Table names are looked up the way the server resolves an unquoted name on
// the session's search path ("GN_EMPRE", "gn_empre" and "public.GN_EMPRE" are
// the same table); every name that comes back is upper-cased, as the suite
// writes them. A table that does not exist has no columns and no keys, and
// TableExists says so; nothing here raises for it.
//
// Columns come in their table order with the field type a query of that
// column gives (the connection's type mapping and map rules), the character
// length of string kinds, the precision and scale of numeric, and whether
// the column takes NULL, has a default or is filled by the server (identity
// or serial columns, AutoInc).

#include "platform/db/ADConnection.h"

#include <QList>
#include <QString>
#include <QStringList>

struct TADColumnInfo {
    QString Name;
    TFieldType DataType = ftUnknown;
    QString TypeName;  // as the server writes it: "character varying(80)"
    int Size = 0;
    int Precision = 0;
    int Scale = 0;
    bool Nullable = true;
    bool HasDefault = false;
    bool AutoInc = false;
    int Position = 0;  // 1-based
};

struct TADPrimaryKeyInfo {
    QString Name;  // constraint name; empty when the table has no key
    QStringList Fields;
};

struct TADForeignKeyInfo {
    QString Name;
    QStringList Fields;
    QString RefTable;
    QStringList RefFields;
};

class TADMetadata {
public:
    explicit TADMetadata(TADConnection& connection) : m_connection(connection) {}

    // Tables and views of the session's schemas, sorted.
    QStringList GetTableNames() const;
    bool TableExists(const QString& table) const;
    QList<TADColumnInfo> GetColumns(const QString& table) const;
    QStringList GetFieldNames(const QString& table) const;
    TADPrimaryKeyInfo GetPrimaryKey(const QString& table) const;
    QStringList GetKeyFieldNames(const QString& table) const;
    // The foreign keys of the table, by constraint name.
    QList<TADForeignKeyInfo> GetForeignKeys(const QString& table) const;
    // The name of the table with that catalog identifier (as result columns
    // give it in TADColumnDesc::TableOid), or empty.
    QString TableNameOfOid(quint32 tableOid) const;

private:
    TADConnection& m_connection;
};
