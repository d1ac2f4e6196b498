#pragma once
// The data dictionary cache of the rewriting layer: per table, its name as
// the database spells it, its column names and, on request, its primary key,
// foreign keys and "RMT" column. A table is read the first time it is asked
// for and never again while the cache lives.
//
// Names are compared in key form: trimmed of blanks and control characters
// and upper-cased, so " gn_empre" and "GN_EMPRE" are one table.
//
// Sources, the first usable one deciding for each table:
// - an open database connection: the database's metadata (through
//   IZDiccMetadata, TADMetadata by default). A table the metadata knows no
//   columns of (a synonym, say) gets them from "SELECT * FROM <name> WHERE
//   1=0"; only names made of [A-Za-z0-9_$#] parts joined by "." go into
//   that statement, any other raises EDatabaseError before it runs;
// - a connected application server: its generic function "CamposTabla";
//   an answer with nothing in it leaves the table uncached (the next Add
//   asks again), a failed call caches it with no columns;
// - neither: the table is cached with no columns.
// Errors of the database reads reach the caller of Add and leave the table
// uncached. SchemaName is read from "SELECT NOM_SQUE FROM GN_PSEGU",
// CatalogName and DBTables from the metadata, each once.

#include "platform/core/Exceptions.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <memory>

class TADConnection;
class SDCOMConnection;

// ---- metadata reads ----

struct TZDiccMetaColumns {
    QString TableName;  // as the database spells it; may be empty
    QStringList Columns;
};

struct TZDiccMetaKey {
    QString Name;
    QStringList Fields;
    QString ReferenceTable;  // foreign keys
};

// What the cache asks the database. Schema may be empty (the session's
// search path decides).
class IZDiccMetadata {
public:
    virtual ~IZDiccMetadata();
    // Tables and views of the session's schemas.
    virtual QStringList TableNames(const QString& Catalog, const QString& Schema) = 0;
    virtual QStringList CatalogNames() = 0;
    // Columns in table order; none for a table the metadata does not know.
    virtual TZDiccMetaColumns Columns(const QString& Schema, const QString& Table) = 0;
    virtual TZDiccMetaKey PrimaryKey(const QString& Schema, const QString& Table) = 0;
    virtual QList<TZDiccMetaKey> ForeignKeys(const QString& Schema, const QString& Table) = 0;
};

// The reads on a database connection, through TADMetadata.
class TZDiccADMetadata : public IZDiccMetadata {
public:
    explicit TZDiccADMetadata(TADConnection& Connection) : m_connection(Connection) {}
    QStringList TableNames(const QString& Catalog, const QString& Schema) override;
    QStringList CatalogNames() override;
    TZDiccMetaColumns Columns(const QString& Schema, const QString& Table) override;
    TZDiccMetaKey PrimaryKey(const QString& Schema, const QString& Table) override;
    QList<TZDiccMetaKey> ForeignKeys(const QString& Schema, const QString& Table) override;

private:
    TADConnection& m_connection;
};

// ---- the dictionary ----

// The key form of a name.
QString ZDiccKey(const QString& Name);

struct TZDiccTablePairStr {
    TZDiccTablePairStr() = default;
    explicit TZDiccTablePairStr(const QString& Name);
    void SetPair(const QString& Name);

    QString Key;
    QString Value;  // as the caller passed it
};

// Insertion order, no two pairs with one key.
class TZDiccTablePairStrList {
public:
    // Index of the new pair, or -1 when the key is there already.
    int Add(const QString& FieldName);
    int IndexOf(const QString& FieldName) const;
    bool Contains(const QString& FieldName) const { return IndexOf(FieldName) >= 0; }
    // The pair's Value, or "".
    QString Value(const QString& FieldName) const;
    int Count() const { return int(m_items.size()); }
    const TZDiccTablePairStr& Items(int index) const { return m_items.at(index); }
    void Clear() { m_items.clear(); }

private:
    QList<TZDiccTablePairStr> m_items;
};

class TZDiccTableConstraintItem {
public:
    QString ConstraintName;
    TZDiccTablePairStrList Fields;
    QString ReferenceTable;
    QChar FieldsSeparator = u';';
    // The columns' trimmed Values joined by FieldsSeparator.
    QString AsString() const;
};

// Constraints by the key of their name.
class TZDiccTableConstraintList {
public:
    TZDiccTableConstraintItem& Add(const QString& ConstraintName);
    TZDiccTableConstraintItem& Add(const QString& ConstraintName, const QString& FieldName);
    bool ContainsKeyWithField(const QString& FieldName) const;
    bool ContainsKey(const QString& ConstraintName) const;
    // Null when absent.
    TZDiccTableConstraintItem* Find(const QString& ConstraintName) const;
    int Count() const { return int(m_items.size()); }
    QStringList Keys() const;

private:
    std::map<QString, std::unique_ptr<TZDiccTableConstraintItem>> m_items;
};

class TZDiccTableItem {
public:
    QString TableName;    // key of the name asked for
    QString TableNameDB;  // as the database spells it
    TZDiccTablePairStrList TableFieldNames;
    TZDiccTableConstraintItem TablePK;
    TZDiccTableConstraintList TableFKList;
    QString TableFieldRMT;

    bool isValid() const { return TableFieldNames.Count() > 0; }
    bool ContainsFieldName(const QString& FieldName) const;
};

enum class TZDiccFetchOnAddOptions { zdFaoFields = 1, zdFaoKeyFields = 2 };
using enum TZDiccFetchOnAddOptions;

class TZDiccFetchOnAddOptionsSet {
public:
    constexpr TZDiccFetchOnAddOptionsSet() = default;
    constexpr TZDiccFetchOnAddOptionsSet(std::initializer_list<TZDiccFetchOnAddOptions> items)
    {
        for (auto i : items)
            m_bits |= int(i);
    }
    constexpr bool Contains(TZDiccFetchOnAddOptions item) const { return (m_bits & int(item)) != 0; }
    constexpr bool operator==(const TZDiccFetchOnAddOptionsSet&) const = default;

private:
    int m_bits = 0;
};

class TZDiccTables {
public:
    explicit TZDiccTables(QObject* AOwner = nullptr);
    ~TZDiccTables();
    TZDiccTables(const TZDiccTables&) = delete;
    TZDiccTables& operator=(const TZDiccTables&) = delete;

    // Reads the table into the cache unless it is there or the name is blank.
    void Add(const QString& TableName);
    // Records a column by hand (no database access).
    void Add(const QString& TableName, const QString& FieldName);
    void AddOrSetValue(const QString& TableName, const QString& FieldName);
    bool ContainsKey(const QString& TableName) const;
    bool ContainsKeyValue(const QString& TableName, const QString& FieldName) const;
    // FieldName as passed (or "TableNameDB.FieldName" with CompleteField)
    // when the cached table has the column, else "".
    QString getTableFieldName(const QString& TableName, const QString& FieldName, bool CompleteField) const;

    // EListError for a table that is not cached.
    TZDiccTableItem& Items(const QString& TableName) const;
    // Replaces (or adds) the table's entry; the cache owns it.
    void SetItem(const QString& TableName, std::unique_ptr<TZDiccTableItem> Item);
    int Count() const { return int(m_items.size()); }

    QObject* Owner() const { return m_owner; }
    TADConnection* Connection() const;
    void SetConnection(TADConnection* Value) { m_connection = Value; }
    SDCOMConnection* DCOMConnection() const;
    void SetDCOMConnection(SDCOMConnection* Value) { m_dcomConnection = Value; }
    // The metadata the connection is read through; TZDiccADMetadata on the
    // connection unless one is set.
    void SetMetadata(std::shared_ptr<IZDiccMetadata> Value) { m_metadata = std::move(Value); }

    QString SchemaName();
    QString CatalogName();
    TZDiccFetchOnAddOptionsSet FetchOnAddOptions() const { return m_options; }
    void SetFetchOnAddOptions(TZDiccFetchOnAddOptionsSet Value) { m_options = Value; }
    const QStringList& DBTables();

    // The application server's generic function FunctionName with the
    // values of pDataIn; the result code, the values after the error text
    // in pDataOut (0-based) and the error text in pStError. A call that
    // raises gives 1 and "Error al llamar la función remota '<name>'" CR LF
    // "Error: <message>".
    static int ExecRemoteFunctionTS(SDCOMConnection* DCOMConn, const QString& FunctionName,
                                    const QVariant& pDataIn, QVariant& pDataOut, QString& pStError);

private:
    bool DatabaseOpen() const;
    IZDiccMetadata& Metadata();
    QString ResolveTableNameDB(const QString& TableName);
    void ReadFromDatabase(TZDiccTableItem& item);
    // False when the server's answer had nothing in it.
    bool ReadFromServer(TZDiccTableItem& item);
    void AddColumn(TZDiccTableItem& item, const QString& column);

    QObject* m_owner;
    QPointer<TADConnection> m_connection;
    QPointer<SDCOMConnection> m_dcomConnection;
    std::shared_ptr<IZDiccMetadata> m_metadata;
    TADConnection* m_metadataFor = nullptr;
    bool m_ownMetadata = false;
    std::map<QString, std::unique_ptr<TZDiccTableItem>> m_items;
    QString m_schemaName;
    QString m_catalogName;
    TZDiccFetchOnAddOptionsSet m_options{zdFaoFields};
    QStringList m_dbTables;
    QStringList m_catalogs;
};
