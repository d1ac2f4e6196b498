/*
 * Caches table structures by name key and fills them on demand. Adding a table resolves its
 * database spelling, builds the item aside from the open connection or, failing that, the
 * connected application server, and stores it as the last step, so an exception leaves no entry
 * behind. Lookups and the pair and constraint lists compare names through ZDiccKey, so spelling
 * differences in case or outer blanks do not create duplicates. Within a database read the order
 * is foreign keys, primary key, columns, because the choice of the RMT column depends on the keys
 * already being loaded.
 */
#include "sqlrewrite/Ostrak.DBStruct.h"

#include "data/USDCOMConnection.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/ADConnection.h"
#include "platform/db/ADMetadata.h"

#include <QRegularExpression>

namespace {

// The word boundary matters: "RMT_CODE" and "T.RMT_CODE" match, while "COD_RMT_X" does not, since
// "_" counts as a word character.
const QRegularExpression& RmtPattern()
{
    static const QRegularExpression re(QStringLiteral(R"(\bRMT\_)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Names that may go into the empty-result statement as they are: parts of
// letters, digits, "_", "$" and "#", joined by ".".
bool IsPlainTableName(const QString& name)
{
    // Every dot needs a part on both sides: "GN.EMPRE" passes, while "GN..EMPRE", ".EMPRE", a
    // quoted name or an empty one fails.
    static const QRegularExpression re(QStringLiteral(R"(^[A-Za-z0-9_$#]+(\.[A-Za-z0-9_$#]+)*$)"));
    return re.match(name).hasMatch();
}

// A blank schema gives the bare table name instead of a leading dot: ("GN", " T ") becomes "GN.T"
// and ("", "T") stays "T".
QString Qualified(const QString& schema, const QString& table)
{
    const QString s = Trim(schema);
    return s.isEmpty() ? Trim(table) : s + QLatin1Char('.') + Trim(table);
}

}  // namespace

// ---- metadata on the connection ----

IZDiccMetadata::~IZDiccMetadata() = default;

// Both filters are ignored here, so the "%" that DBTables passes only has meaning for another
// IZDiccMetadata set on the cache.
QStringList TZDiccADMetadata::TableNames(const QString& Catalog, const QString& Schema)
{
    Q_UNUSED(Catalog);
    Q_UNUSED(Schema);
    return TADMetadata(m_connection).GetTableNames();
}

QStringList TZDiccADMetadata::CatalogNames()
{
    return {VarToStr(m_connection.ExecSQLScalar(QStringLiteral("SELECT current_database()")))};
}

// The spelling is looked up only when columns were found. to_regclass gives null instead of an
// error for a name it cannot resolve, and relname carries no schema, so "gn.empre" comes back as
// "EMPRE".
TZDiccMetaColumns TZDiccADMetadata::Columns(const QString& Schema, const QString& Table)
{
    const QString name = Qualified(Schema, Table);
    TZDiccMetaColumns result;
    result.Columns = TADMetadata(m_connection).GetFieldNames(name);
    if (!result.Columns.isEmpty())
        result.TableName =
            VarToStr(m_connection.ExecSQLScalar(QStringLiteral("SELECT relname FROM pg_class WHERE oid = "
                                                               "to_regclass(CAST(:TABLE_NAME AS text))"),
                                                {name}))
                .toUpper();
    return result;
}

TZDiccMetaKey TZDiccADMetadata::PrimaryKey(const QString& Schema, const QString& Table)
{
    const TADPrimaryKeyInfo key = TADMetadata(m_connection).GetPrimaryKey(Qualified(Schema, Table));
    return {key.Name, key.Fields, QString()};
}

QList<TZDiccMetaKey> TZDiccADMetadata::ForeignKeys(const QString& Schema, const QString& Table)
{
    QList<TZDiccMetaKey> keys;
    for (const TADForeignKeyInfo& fk : TADMetadata(m_connection).GetForeignKeys(Qualified(Schema, Table)))
        keys.append({fk.Name, fk.Fields, fk.RefTable});
    return keys;
}

// ---- pairs and constraints ----

QString ZDiccKey(const QString& Name)
{
    // Names are nearly always ASCII, already trimmed and in upper case: the
    // name itself is its key, and other ASCII needs only a-z raised.
    const qsizetype n = Name.size();
    const QChar* d = Name.constData();
    bool ascii = n > 0 && d[0].unicode() > 32 && d[n - 1].unicode() > 32;
    bool lower = false;
    // Stops at the first non-ASCII character. Empty names, and names with a blank or control
    // character at either end, have already failed the test above and take the slower Trim and
    // toUpper path.
    for (qsizetype i = 0; ascii && i < n; ++i) {
        const char16_t c = d[i].unicode();
        ascii = c < 128;
        lower = lower || (c >= u'a' && c <= u'z');
    }
    if (!ascii)
        return Trim(Name).toUpper();
    // Returning the name itself shares its buffer, so the common case allocates nothing.
    if (!lower)
        return Name;
    // The buffer starts uninitialized, so the loop must write every position, including the
    // characters that need no change.
    QString key(n, Qt::Uninitialized);
    QChar* k = key.data();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = d[i].unicode();
        k[i] = QChar(c >= u'a' && c <= u'z' ? char16_t(c - 32) : c);
    }
    return key;
}

// A blank name leaves Key and Value empty. SetPair has no such check and stores whatever it is
// given.
TZDiccTablePairStr::TZDiccTablePairStr(const QString& Name)
{
    if (!Trim(Name).isEmpty())
        SetPair(Name);
}

void TZDiccTablePairStr::SetPair(const QString& Name)
{
    Key = ZDiccKey(Name);
    Value = Name;
}

// The first spelling wins: adding "Cod_Empr" to an empty list gives 0, and adding "COD_EMPR "
// afterwards gives -1 and leaves Value as "Cod_Empr".
int TZDiccTablePairStrList::Add(const QString& FieldName)
{
    if (Contains(FieldName))
        return -1;
    m_items.append(TZDiccTablePairStr(FieldName));
    return int(m_items.size()) - 1;
}

// Stored keys are already in key form, so only the argument is converted, once, before the linear
// scan.
int TZDiccTablePairStrList::IndexOf(const QString& FieldName) const
{
    const QString key = ZDiccKey(FieldName);
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].Key == key)
            return i;
    return -1;
}

QString TZDiccTablePairStrList::Value(const QString& FieldName) const
{
    const int i = IndexOf(FieldName);
    return i < 0 ? QString() : m_items[i].Value;
}

QString TZDiccTableConstraintItem::AsString() const
{
    QStringList names;
    for (int i = 0; i < Fields.Count(); ++i)
        names << Trim(Fields.Items(i).Value);
    return names.join(FieldsSeparator);
}

TZDiccTableConstraintItem& TZDiccTableConstraintList::Add(const QString& ConstraintName)
{
    // operator[] creates a null slot for a new key, which is filled at once. An existing
    // constraint keeps its first ConstraintName. Items live behind unique_ptr in a map, so the
    // returned reference survives later additions.
    auto& slot = m_items[ZDiccKey(ConstraintName)];
    if (!slot) {
        slot = std::make_unique<TZDiccTableConstraintItem>();
        slot->ConstraintName = ConstraintName;
    }
    return *slot;
}

TZDiccTableConstraintItem& TZDiccTableConstraintList::Add(const QString& ConstraintName,
                                                          const QString& FieldName)
{
    TZDiccTableConstraintItem& item = Add(ConstraintName);
    const QString field = Trim(FieldName);
    if (!item.Fields.Contains(field))
        item.Fields.Add(field);
    return item;
}

// Tells whether the column takes part in at least one constraint. ReadFromDatabase uses it to keep
// foreign key columns from becoming the RMT column.
bool TZDiccTableConstraintList::ContainsKeyWithField(const QString& FieldName) const
{
    for (const auto& [key, item] : m_items)
        if (item->Fields.Contains(FieldName))
            return true;
    return false;
}

bool TZDiccTableConstraintList::ContainsKey(const QString& ConstraintName) const
{
    return m_items.count(ZDiccKey(ConstraintName)) > 0;
}

TZDiccTableConstraintItem* TZDiccTableConstraintList::Find(const QString& ConstraintName) const
{
    const auto it = m_items.find(ZDiccKey(ConstraintName));
    return it == m_items.end() ? nullptr : it->second.get();
}

// The names come in sorted key form, neither in insertion order nor in the spelling of
// ConstraintName.
QStringList TZDiccTableConstraintList::Keys() const
{
    QStringList keys;
    for (const auto& [key, item] : m_items)
        keys << key;
    return keys;
}

bool TZDiccTableItem::ContainsFieldName(const QString& FieldName) const
{
    return TableFieldNames.Contains(Trim(FieldName));
}

// ---- the cache ----

TZDiccTables::TZDiccTables(QObject* AOwner) : m_owner(AOwner) {}

TZDiccTables::~TZDiccTables() = default;

// Gives null once the connection object has been destroyed, because QPointer clears itself; the
// cache does not own the connection.
TADConnection* TZDiccTables::Connection() const
{
    return m_connection.data();
}

SDCOMConnection* TZDiccTables::DCOMConnection() const
{
    return m_dcomConnection.data();
}

bool TZDiccTables::DatabaseOpen() const
{
    return m_connection && m_connection->Connected();
}

// While m_ownMetadata is false, a reader given to SetMetadata is returned as it is. Otherwise a
// TZDiccADMetadata is made, which needs a non-null connection; the callers check DatabaseOpen
// first.
IZDiccMetadata& TZDiccTables::Metadata()
{
    if (m_metadata && !m_ownMetadata)
        return *m_metadata;
    // The reader holds a reference to its connection, so it has to be rebuilt when the cache is
    // pointed at another one.
    if (!m_metadata || m_metadataFor != m_connection.data()) {
        m_metadata = std::make_shared<TZDiccADMetadata>(*m_connection);
        m_metadataFor = m_connection.data();
        m_ownMetadata = true;
    }
    return *m_metadata;
}

// Only a non-blank answer is kept for good; while it is blank and the database is open, each call
// runs the query again.
QString TZDiccTables::SchemaName()
{
    if (Trim(m_schemaName).isEmpty() && DatabaseOpen())
        m_schemaName =
            Trim(VarToStr(m_connection->ExecSQLScalar(QStringLiteral("SELECT NOM_SQUE FROM GN_PSEGU"))));
    return m_schemaName;
}

QString TZDiccTables::CatalogName()
{
    // A non-empty m_catalogs marks the question as already asked, so a blank first catalog is not
    // requested again.
    if (Trim(m_catalogName).isEmpty() && DatabaseOpen() && m_catalogs.isEmpty()) {
        m_catalogs = Metadata().CatalogNames();
        if (!m_catalogs.isEmpty())
            m_catalogName = m_catalogs.first();
    }
    return m_catalogName;
}

const QStringList& TZDiccTables::DBTables()
{
    if (m_dbTables.isEmpty() && DatabaseOpen()) {
        const QString catalog = Trim(CatalogName()).isEmpty() ? QStringLiteral("%") : CatalogName();
        // Reads the member and not SchemaName(), so listing tables does not itself run the schema
        // query. Until something else has loaded the schema, "%" is passed.
        const QString schema = Trim(m_schemaName).isEmpty() ? QStringLiteral("%") : m_schemaName;
        m_dbTables = Metadata().TableNames(catalog, schema);
    }
    return m_dbTables;
}

// The first listed table with the same key wins. A name that is not listed, such as a
// schema-qualified one, goes on exactly as the caller wrote it.
QString TZDiccTables::ResolveTableNameDB(const QString& TableName)
{
    const QString key = ZDiccKey(TableName);
    for (const QString& name : DBTables())
        if (ZDiccKey(name) == key)
            return name;
    return TableName;
}

void TZDiccTables::AddColumn(TZDiccTableItem& item, const QString& column)
{
    if (m_options.Contains(zdFaoFields))
        item.TableFieldNames.Add(column);
    // Fallback for tables without primary key columns: the first column matching the RMT pattern
    // is taken, spelled as delivered. This is why the primary key must be read before any column
    // is added.
    if (m_options.Contains(zdFaoKeyFields) && item.TablePK.Fields.Count() == 0 &&
        Trim(item.TableFieldRMT).isEmpty() && RmtPattern().match(column).hasMatch())
        item.TableFieldRMT = column;
}

void TZDiccTables::ReadFromDatabase(TZDiccTableItem& item)
{
    if (m_options.Contains(zdFaoKeyFields)) {
        const QString schema = SchemaName();
        // Foreign keys come first because the primary key loop below asks TableFKList which
        // columns to pass over. ReferenceTable is set even for a key that lists no fields.
        for (const TZDiccMetaKey& fk : Metadata().ForeignKeys(schema, item.TableNameDB)) {
            item.TableFKList.Add(fk.Name).ReferenceTable = fk.ReferenceTable;
            for (const QString& field : fk.Fields)
                item.TableFKList.Add(fk.Name, field);
        }
        const TZDiccMetaKey pk = Metadata().PrimaryKey(schema, item.TableNameDB);
        // The first key column that matches the pattern and is in no foreign key becomes the RMT
        // column. With the key (COD_EMPR, RMT_A, RMT_B) and RMT_A in a foreign key, RMT_B is
        // chosen.
        for (const QString& field : pk.Fields) {
            item.TablePK.Fields.Add(field);
            if (Trim(item.TableFieldRMT).isEmpty() && RmtPattern().match(field).hasMatch() &&
                !item.TableFKList.ContainsKeyWithField(field))
                item.TableFieldRMT = ZDiccKey(field);
        }
    }

    const TZDiccMetaColumns columns = Metadata().Columns(SchemaName(), item.TableNameDB);
    // Any column at all settles the table here; the SELECT below is only for names the metadata
    // returned nothing for.
    if (!columns.Columns.isEmpty()) {
        if (!Trim(columns.TableName).isEmpty())
            item.TableNameDB = Trim(columns.TableName);
        for (const QString& column : columns.Columns)
            if (!item.TableFieldNames.Contains(column))
                AddColumn(item, column);
        return;
    }

    // The metadata does not describe it: ask the statement's own columns.
    const QString name = Trim(item.TableNameDB);
    // A table name cannot be a bound parameter and is put into the SQL text, so this check has to
    // stay ahead of OpenSQL.
    if (!IsPlainTableName(name))
        throw EDatabaseError(
            QStringLiteral("Nombre de tabla no válido para leer sus columnas: %1").arg(QuotedStr(name)));
    // The condition is false for every row, so only the column descriptions come back.
    const TADRowSet rows = m_connection->OpenSQL(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(name));
    for (const TADColumnDesc& column : rows.Columns)
        if (!Trim(column.Name).isEmpty() && !item.TableFieldNames.Contains(column.Name))
            AddColumn(item, column.Name);
}

bool TZDiccTables::ReadFromServer(TZDiccTableItem& item)
{
    QVariant out;
    QString error;
    const int result = ExecRemoteFunctionTS(m_dcomConnection.data(), QStringLiteral("CamposTabla"),
                                            QVariant(QVariantList{item.TableNameDB}), out, error);
    // A failed call still reports true, which makes Add cache the table without columns and not
    // ask the server about it again.
    if (result != 0)
        return true;
    if (VarIsEmptyOrNull(out) || !VarIsArray(out) || VarArrayHighBound(out) < VarArrayLowBound(out))
        return false;
    // The first returned value is expected to be the array of column names. Any other kind of
    // value adds no columns, but the table is cached all the same. FetchOnAddOptions is not
    // consulted on this path.
    const QVariant names = VarArrayGet(out, VarArrayLowBound(out));
    if (VarIsArray(names))
        for (const QVariant& name : VarArrayElements(names))
            if (!item.TableFieldNames.Contains(VarToStr(name)))
                item.TableFieldNames.Add(VarToStr(name));
    return true;
}

// An entry already present ends the call, whatever it contains. A table added while both sources
// were closed therefore stays without columns even after a connection is opened.
void TZDiccTables::Add(const QString& TableName)
{
    if (Trim(TableName).isEmpty() || ContainsKey(TableName))
        return;
    auto item = std::make_unique<TZDiccTableItem>();
    item->TableName = ZDiccKey(TableName);
    item->TableNameDB = ResolveTableNameDB(TableName);
    if (DatabaseOpen()) {
        ReadFromDatabase(*item);
    } else if (m_dcomConnection && m_dcomConnection->Connected()) {
        if (!ReadFromServer(*item))
            return;
    }
    const QString key = item->TableName;
    m_items[key] = std::move(item);
}

// Creates the table's entry if needed, with the key also serving as TableNameDB. From then on
// Add(TableName) finds the entry and does not read the table's structure.
void TZDiccTables::Add(const QString& TableName, const QString& FieldName)
{
    const QString table = ZDiccKey(TableName);
    auto& slot = m_items[table];
    if (!slot) {
        slot = std::make_unique<TZDiccTableItem>();
        slot->TableName = table;
        slot->TableNameDB = table;
    }
    const QString field = ZDiccKey(FieldName);
    if (!slot->TableFieldNames.Contains(field))
        slot->TableFieldNames.Add(field);
}

void TZDiccTables::AddOrSetValue(const QString& TableName, const QString& FieldName)
{
    Add(TableName, FieldName);
}

bool TZDiccTables::ContainsKey(const QString& TableName) const
{
    return m_items.count(ZDiccKey(TableName)) > 0;
}

bool TZDiccTables::ContainsKeyValue(const QString& TableName, const QString& FieldName) const
{
    const auto it = m_items.find(ZDiccKey(TableName));
    return it != m_items.end() && it->second->TableFieldNames.Contains(FieldName);
}

QString TZDiccTables::getTableFieldName(const QString& TableName, const QString& FieldName,
                                        bool CompleteField) const
{
    if (!ContainsKeyValue(TableName, FieldName))
        return QString();
    // at() cannot miss here, since ContainsKeyValue has just found the table.
    const TZDiccTableItem& item = *m_items.at(ZDiccKey(TableName));
    if (CompleteField && !Trim(item.TableNameDB).isEmpty())
        return Trim(item.TableNameDB) + QLatin1Char('.') + FieldName;
    return FieldName;
}

// The reference leads into the cache itself, so changes made through it are kept. It ends when
// SetItem replaces that table's entry.
TZDiccTableItem& TZDiccTables::Items(const QString& TableName) const
{
    const auto it = m_items.find(ZDiccKey(TableName));
    if (it == m_items.end())
        throw EListError(QStringLiteral("Item not found: %1").arg(TableName));
    return *it->second;
}

// Files the item under the key of TableName and leaves the item's own TableName untouched. A
// previous entry is destroyed.
void TZDiccTables::SetItem(const QString& TableName, std::unique_ptr<TZDiccTableItem> Item)
{
    m_items[ZDiccKey(TableName)] = std::move(Item);
}

int TZDiccTables::ExecRemoteFunctionTS(SDCOMConnection* DCOMConn, const QString& FunctionName,
                                       const QVariant& pDataIn, QVariant& pDataOut, QString& pStError)
{
    // Both outputs are reset first, so nothing from an earlier call can be taken for this call's
    // answer.
    pDataOut = QVariant();
    pStError.clear();
    try {
        // The function name leads the argument list and the input values follow, for example
        // ["CamposTabla", "GN_EMPRE"]. A pDataIn that is not an array adds nothing.
        QVariantList in{FunctionName};
        if (VarIsArray(pDataIn))
            in += VarArrayElements(pDataIn);
        // Thrown inside the try, so a missing server is reported as result 1 with an error text,
        // like a failed call.
        if (!DCOMConn || !DCOMConn->AppServer())
            throw Exception(QStringLiteral("No hay conexión con el servidor de aplicaciones"));
        QVariantList args{QVariant(in), QVariant()};
        const int result = VarToInt(DCOMConn->AppServer()->Call(QStringLiteral("Generic"), args));
        const QVariant out = args[1];
        // An unset answer stays an empty variant, whereas an answer without values becomes an
        // empty list below.
        if (VarIsEmpty(out)) {
            pDataOut = out;
            return result;
        }
        pDataOut = QVariant(QVariantList());
        if (VarIsArray(out) && !VarIsNull(out)) {
            const int low = VarArrayLowBound(out);
            const int high = VarArrayHighBound(out);
            // An array with no element 0 carries no error text.
            if (low <= 0 && high >= 0)
                pStError = VarToStr(VarArrayGet(out, 0));
            // Element 0 was the error text, so values start at 1 and are moved down: an array 0..2
            // gives a list of elements 1 and 2 at indexes 0 and 1.
            if (high > 0) {
                QVariantList values;
                for (int i = qMax(1, low); i <= high; ++i)
                    values << VarArrayGet(out, i);
                pDataOut = QVariant(values);
            }
        }
        return result;
    } catch (const std::exception& e) {
        // An error text already taken from the answer is kept if a later step raises.
        if (Trim(pStError).isEmpty())
            pStError = QStringLiteral("Error al llamar la función remota ") + QuotedStr(FunctionName) +
                       QStringLiteral("\r\nError: ") + ExceptionMessage(e);
        return 1;
    }
}
