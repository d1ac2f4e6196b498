/*
 * Provides datasets whose statements are examined through PostgreSQL's own plan before they run.
 * ADStatementTouches asks for the plan and collects the tables it names and whether it modifies
 * data. TTableProvider then insists on its single table, while TSelectProvider insists on a query.
 * Both remember accepted texts per object, so a repeated statement costs no second plan.
 * RegisterTableProviders ties the provider names to their tables.
 */
#include "platform/appserver/TableProviders.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/appserver/OstrakAppServer.h"

namespace {

// Walks the plan tree depth first. Joins, subqueries and sorts nest their inputs under "Plans", so
// a table used deep inside a statement is found too.
void collect(const QJsonObject& plan, TStatementTouches& touches)
{
    // ModifyTable is the plan node PostgreSQL uses for INSERT, UPDATE and DELETE, also when one
    // sits inside a WITH clause.
    if (plan.value(QStringLiteral("Node Type")).toString() == QLatin1String("ModifyTable"))
        touches.Writes = true;
    // Nodes that read no table themselves, such as joins, give an empty name here. Names are kept
    // once, in lower case.
    const QString relation = plan.value(QStringLiteral("Relation Name")).toString();
    if (!relation.isEmpty() && !touches.Tables.contains(relation.toLower()))
        touches.Tables.append(relation.toLower());
    for (const QJsonValue& child : plan.value(QStringLiteral("Plans")).toArray())
        collect(child.toObject(), touches);
}

}  // namespace

TStatementTouches ADStatementTouches(TADConnection& connection, const QString& commandText,
                                     const TParams& params)
{
    // EXPLAIN without ANALYZE plans the statement but does not execute it, so examining an UPDATE
    // changes no row. The parameters are passed along because the text still holds its
    // placeholders.
    const TADRowSet rows =
        connection.OpenSQL(QStringLiteral("EXPLAIN (VERBOSE, FORMAT JSON) ") + commandText, params);
    if (rows.Rows.isEmpty() || rows.Rows.first().isEmpty())
        throw EDatabaseError(QStringLiteral("The server gave no plan for the statement"));
    const QVariant plan = rows.Rows.first().first();
    // The plan may arrive as bytes or as text; both are brought to UTF-8 for the parser.
    const QByteArray json =
        plan.typeId() == QMetaType::QByteArray ? plan.toByteArray() : plan.toString().toUtf8();
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    TStatementTouches touches;
    // The JSON is an array whose entries hold the root node under "Plan".
    for (const QJsonValue& entry : doc.array())
        collect(entry.toObject().value(QStringLiteral("Plan")).toObject(), touches);
    return touches;
}

// ---- TTableProvider ----

TTableProvider::TTableProvider(TADConnection& connection, const QString& providerName,
                               const QString& tableName)
    : TDataSetProvider(connection), m_providerName(providerName), m_tableName(tableName)
{
}

// Accepted texts are remembered without their parameter values, since it is the text that names
// the tables. A refused text is not stored and is examined again next time.
void TTableProvider::CheckStatement(const QString& commandText, const TParams& params)
{
    if (m_accepted.contains(commandText))
        return;
    TStatementTouches touches;
    try {
        touches = ADStatementTouches(Connection(), commandText, params);
    } catch (const Exception& e) {
        throw EDatabaseError(
            QStringLiteral("%1: the statement cannot be run: %2").arg(m_providerName, e.Message()));
    }
    // Reading a second table, for instance in a join, is refused just as writing to it would be.
    for (const QString& table : touches.Tables) {
        if (table.compare(m_tableName, Qt::CaseInsensitive) != 0)
            throw EDatabaseError(QStringLiteral("%1 serves the table %2 only; the statement uses %3")
                                     .arg(m_providerName, m_tableName, table.toUpper()));
    }
    m_accepted.insert(commandText);
}

TDataPacket TTableProvider::GetRecords(const QString& commandText, const TParams& params, int maxRecords)
{
    CheckStatement(commandText, params);
    return TDataSetProvider::GetRecords(commandText, params, maxRecords);
}

TApplyResult TTableProvider::ApplyUpdates(const QString& commandText, const TParams& params,
                                          const TDataPacket& delta, int maxErrors)
{
    // The check precedes the base call, so no row of the delta is applied under a statement that
    // was refused.
    CheckStatement(commandText, params);
    return TDataSetProvider::ApplyUpdates(commandText, params, delta, maxErrors);
}

int TTableProvider::Execute(const QString& commandText, const TParams& params)
{
    CheckStatement(commandText, params);
    return TDataSetProvider::Execute(commandText, params);
}

// ---- TSelectProvider ----

TSelectProvider::TSelectProvider(TADConnection& connection, const QString& providerName)
    : TDataSetProvider(connection), m_providerName(providerName)
{
    SetOptions({poReadOnly});
}

void TSelectProvider::CheckStatement(const QString& commandText, const TParams& params)
{
    if (m_accepted.contains(commandText))
        return;
    TStatementTouches touches;
    try {
        touches = ADStatementTouches(Connection(), commandText, params);
    } catch (const Exception& e) {
        throw EDatabaseError(
            QStringLiteral("%1: the statement cannot be run: %2").arg(m_providerName, e.Message()));
    }
    // Only writing matters here; the query may combine as many tables as it likes.
    if (touches.Writes)
        throw EDatabaseError(
            QStringLiteral("%1 runs queries only; the statement changes data").arg(m_providerName));
    m_accepted.insert(commandText);
}

TDataPacket TSelectProvider::GetRecords(const QString& commandText, const TParams& params, int maxRecords)
{
    CheckStatement(commandText, params);
    return TDataSetProvider::GetRecords(commandText, params, maxRecords);
}

TApplyResult TSelectProvider::ApplyUpdates(const QString& commandText, const TParams& params,
                                           const TDataPacket& delta, int maxErrors)
{
    // Read-only: the base refuses every row of the delta.
    return TDataSetProvider::ApplyUpdates(commandText, params, delta, maxErrors);
}

// Refuses whatever the text is, without asking for a plan.
int TSelectProvider::Execute(const QString&, const TParams&)
{
    throw EDatabaseError(
        QStringLiteral("%1 runs queries only; the statement changes data").arg(m_providerName));
}

void RegisterTableProviders()
{
    static const struct {
        const char* provider;
        const char* table;
    } bound[] = {
        {"DtsGnEmpre", "GN_EMPRE"}, {"DtsPGnUempr", "GN_UEMPR"}, {"DtsPGnDloge", "GN_DLOGE"},
        {"DtsPCWord", "GN_CWORD"},  {"DtsPDRepo", "GN_DREPO"},   {"DtsPGnNotas", "GN_NOTAS"},
        {"DtsPGnConot", "GN_CONOT"}, {"DtsPGnNfile", "GN_NFILE"},
    };
    for (const auto& b : bound) {
        const QString provider = QString::fromLatin1(b.provider);
        const QString table = QString::fromLatin1(b.table);
        // Both names are captured by value because the factory is stored and runs long after this
        // loop has ended.
        TOstrakAppServer::RegisterProviderClass(provider, [provider, table](TOstrakAppServer& server) {
            return std::make_shared<TTableProvider>(server.Connection(), provider, table);
        });
    }
    // The users offered as a note's alternate user: read only.
    TOstrakAppServer::RegisterProviderClass(QStringLiteral("DtsPGnUsuar"), [](TOstrakAppServer& server) {
        auto p = std::make_shared<TTableProvider>(server.Connection(), QStringLiteral("DtsPGnUsuar"),
                                                  QStringLiteral("GN_USUAR"));
        // Set on top of the table check, so statements here are still held to GN_USUAR.
        p->SetOptions({poReadOnly});
        return p;
    });
    // Bound to no table, so an export may join several.
    TOstrakAppServer::RegisterProviderClass(QStringLiteral("DtsPExpExcel"), [](TOstrakAppServer& server) {
        return std::make_shared<TSelectProvider>(server.Connection(), QStringLiteral("DtsPExpExcel"));
    });
}
