/*
 * Answers questions about tables, columns and keys by querying PostgreSQL's system catalog. A
 * lookup by table name first passes isTableName and then gives the trimmed name to to_regclass as
 * a parameter; an unknown name becomes a NULL identifier, matches no row and so yields an empty
 * result. The plain name lists are taken from the fuller column and key lookups. Nothing is cached
 * here: a repeated call queries the catalog again.
 */
#include "platform/db/ADMetadata.h"

#include "platform/core/Variants.h"

#include <QRegularExpression>

namespace {

// A name to_regclass can read without raising: one or two dot-separated
// identifiers, plain or double-quoted. Anything else names no table, and is
// answered without a statement (a failing statement would abort the
// caller's transaction).
bool isTableName(const QString& name)
{
    // "GN_EMPRE", "public.GN_EMPRE" and "\"My Table\".x" match; an empty name, "1abc" and "a.b.c"
    // do not. A quoted part may hold anything but another quote. The pattern is static, so it is
    // built once.
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(?:[A-Za-z_][A-Za-z0-9_$]*|"[^"]+")(?:\.(?:[A-Za-z_][A-Za-z0-9_$]*|"[^"]+"))?\s*$)"));
    return re.match(name).hasMatch();
}

// to_regclass resolves the name as the server resolves an unquoted name in
// a statement (search path, optional schema) and gives NULL when unknown.
const QString kTableOid = QStringLiteral("to_regclass(CAST(:TABLE_NAME AS text))");

}  // namespace

QStringList TADMetadata::GetTableNames() const
{
    // The kinds are ordinary and partitioned tables, views, materialized views and foreign tables.
    // current_schemas(false) leaves out the schemas PostgreSQL searches implicitly, such as
    // pg_catalog. A name present in two listed schemas appears twice.
    const TADRowSet rows = m_connection.OpenSQL(QStringLiteral(
        "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND n.nspname = ANY (current_schemas(false)) "
        "ORDER BY upper(c.relname)"));
    QStringList names;
    for (const QVariantList& row : rows.Rows)
        names << VarToStr(row[0]).toUpper();
    return names;
}

bool TADMetadata::TableExists(const QString& table) const
{
    if (!isTableName(table))
        return false;
    return !VarIsNull(m_connection.ExecSQLScalar(
        QStringLiteral("SELECT CAST(") + kTableOid + QStringLiteral(" AS oid)"), {table.trimmed()}));
}

QList<TADColumnInfo> TADMetadata::GetColumns(const QString& table) const
{
    if (!isTableName(table))
        return {};
    // attnum > 0 drops the system columns. Numbers of dropped columns are not reused, so Position
    // can have gaps: dropping the second of three columns leaves 1 and 3. The left join keeps
    // columns without a default, and COALESCE turns their NULL into false for AutoInc.
    const TADRowSet rows = m_connection.OpenSQL(
        QStringLiteral(
            "SELECT a.attname, a.attnum, format_type(a.atttypid, a.atttypmod), "
            "CAST(a.atttypid AS int8), a.atttypmod, a.attnotnull, a.atthasdef, "
            "a.attidentity <> '' OR COALESCE(pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%', false) "
            "FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
            "WHERE a.attrelid = ") +
            kTableOid + QStringLiteral(" AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"),
        {table.trimmed()});
    QList<TADColumnInfo> columns;
    const TADFormatOptions& fmt = m_connection.FormatOptions();
    for (const QVariantList& row : rows.Rows) {
        // The type identifier is unsigned 32-bit; it travels as int8 and is narrowed back here.
        // atttypmod is where PostgreSQL packs a declared length, or precision and scale.
        const TADColumnDesc desc =
            ADColumnFromPgType(VarToStr(row[0]), quint32(VarToInt64(row[3])), VarToInt(row[4]));
        TADColumnInfo c;
        c.Name = desc.Name;
        c.Position = VarToInt(row[1]);
        c.TypeName = VarToStr(row[2]);
        c.Size = desc.Size;
        c.Precision = desc.Precision;
        c.Scale = desc.Scale;
        c.DataType = ADFieldType(fmt.MapType(desc.SourceADType, desc.Precision, desc.Scale, desc.Size));
        c.Nullable = !VarToBool(row[5]);
        c.HasDefault = VarToBool(row[6]);
        c.AutoInc = VarToBool(row[7]);
        columns.append(c);
    }
    return columns;
}

QStringList TADMetadata::GetFieldNames(const QString& table) const
{
    QStringList names;
    for (const TADColumnInfo& c : GetColumns(table))
        names << c.Name;
    return names;
}

TADPrimaryKeyInfo TADMetadata::GetPrimaryKey(const QString& table) const
{
    if (!isTableName(table))
        return {};
    // The key's columns are unnested with their ordinal, so they come in key order, not table
    // order: PRIMARY KEY (B, A) on a table (A, B) gives B, A.
    const TADRowSet rows = m_connection.OpenSQL(
        QStringLiteral("SELECT con.conname, a.attname FROM pg_constraint con "
                       "CROSS JOIN LATERAL unnest(con.conkey) WITH ORDINALITY AS k(attnum, ord) "
                       "JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.attnum "
                       "WHERE con.contype = 'p' AND con.conrelid = ") +
            kTableOid + QStringLiteral(" ORDER BY k.ord"),
        {table.trimmed()});
    TADPrimaryKeyInfo key;
    for (const QVariantList& row : rows.Rows) {
        key.Name = VarToStr(row[0]).toUpper();
        key.Fields << VarToStr(row[1]).toUpper();
    }
    return key;
}

QStringList TADMetadata::GetKeyFieldNames(const QString& table) const
{
    return GetPrimaryKey(table).Fields;
}

QList<TADForeignKeyInfo> TADMetadata::GetForeignKeys(const QString& table) const
{
    if (!isTableName(table))
        return {};
    // Both column arrays are unnested side by side, which pairs each column with the one it refers
    // to; Fields[i] therefore matches RefFields[i].
    const TADRowSet rows = m_connection.OpenSQL(
        QStringLiteral(
            "SELECT con.conname, rc.relname, a.attname, ra.attname FROM pg_constraint con "
            "JOIN pg_class rc ON rc.oid = con.confrelid "
            "CROSS JOIN LATERAL unnest(con.conkey, con.confkey) WITH ORDINALITY AS k(attnum, refnum, ord) "
            "JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.attnum "
            "JOIN pg_attribute ra ON ra.attrelid = con.confrelid AND ra.attnum = k.refnum "
            "WHERE con.contype = 'f' AND con.conrelid = ") +
            kTableOid + QStringLiteral(" ORDER BY upper(con.conname), k.ord"),
        {table.trimmed()});
    QList<TADForeignKeyInfo> keys;
    for (const QVariantList& row : rows.Rows) {
        const QString name = VarToStr(row[0]).toUpper();
        // One row comes per column pair. Rows of a key are adjacent because the query sorts by the
        // same upper-cased name that is compared here: rows FK_A, FK_A, FK_B make two entries,
        // with two fields and one.
        if (keys.isEmpty() || keys.last().Name != name) {
            keys.append(TADForeignKeyInfo{});
            keys.last().Name = name;
            keys.last().RefTable = VarToStr(row[1]).toUpper();
        }
        keys.last().Fields << VarToStr(row[2]).toUpper();
        keys.last().RefFields << VarToStr(row[3]).toUpper();
    }
    return keys;
}

QString TADMetadata::TableNameOfOid(quint32 tableOid) const
{
    if (tableOid == 0)
        return {};
    // The identifier goes as int8 because values above 2147483647 do not fit a signed 32-bit
    // parameter.
    const QVariant name = m_connection.ExecSQLScalar(
        QStringLiteral("SELECT relname FROM pg_class WHERE oid = CAST(CAST(:OID AS int8) AS oid)"),
        {qint64(tableOid)});
    return VarToStr(name).toUpper();
}
