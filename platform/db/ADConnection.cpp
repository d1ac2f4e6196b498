#include "platform/db/ADConnection.h"
#include "platform/db/ADResolver.h"

#include "platform/core/Variants.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <poll.h>
#include <postgresql/libpq-fe.h>

// ---------------------------------------------------------------------------
// libpq. QtSql's QPSQL driver opens the session and hands out its PGconn;
// statements then go through libpq's extended protocol (one prepared
// statement per call, values apart from the text, server diagnostics by
// field). The library is the one the driver itself loaded, found by soname.
namespace {

struct PgApi {
    decltype(&PQexecParams) execParams = nullptr;
    decltype(&PQresultStatus) resultStatus = nullptr;
    decltype(&PQresultErrorField) resultErrorField = nullptr;
    decltype(&PQresultErrorMessage) resultErrorMessage = nullptr;
    decltype(&PQclear) clear = nullptr;
    decltype(&PQntuples) ntuples = nullptr;
    decltype(&PQnfields) nfields = nullptr;
    decltype(&PQfname) fname = nullptr;
    decltype(&PQftype) ftype = nullptr;
    decltype(&PQfmod) fmod = nullptr;
    decltype(&PQftable) ftable = nullptr;
    decltype(&PQftablecol) ftablecol = nullptr;
    decltype(&PQgetvalue) getvalue = nullptr;
    decltype(&PQgetisnull) getisnull = nullptr;
    decltype(&PQgetlength) getlength = nullptr;
    decltype(&PQcmdTuples) cmdTuples = nullptr;
    decltype(&PQcmdStatus) cmdStatus = nullptr;
    decltype(&PQstatus) status = nullptr;
    decltype(&PQerrorMessage) errorMessage = nullptr;
    decltype(&PQunescapeBytea) unescapeBytea = nullptr;
    decltype(&PQfreemem) freemem = nullptr;
    decltype(&PQtransactionStatus) transactionStatus = nullptr;
    decltype(&PQparameterStatus) parameterStatus = nullptr;
    decltype(&PQsendQueryParams) sendQueryParams = nullptr;
    decltype(&PQgetResult) getResult = nullptr;
    decltype(&PQconsumeInput) consumeInput = nullptr;
    decltype(&PQsocket) socket = nullptr;
    // Pipeline mode (libpq 14 on); without it queued commands go one by one.
    decltype(&PQenterPipelineMode) enterPipelineMode = nullptr;
    decltype(&PQexitPipelineMode) exitPipelineMode = nullptr;
    decltype(&PQpipelineSync) pipelineSync = nullptr;
    decltype(&PQprepare) prepare = nullptr;
    decltype(&PQexecPrepared) execPrepared = nullptr;
    decltype(&PQsendPrepare) sendPrepare = nullptr;
    decltype(&PQsendQueryPrepared) sendQueryPrepared = nullptr;
    bool pipeline = false;
    QString error;

    static const PgApi& get();
};

template <typename F>
bool bind(void* lib, const char* name, F& fn)
{
    fn = reinterpret_cast<F>(dlsym(lib, name));
    return fn != nullptr;
}

const PgApi& PgApi::get()
{
    static const PgApi api = [] {
        PgApi a;
        void* lib = dlopen("libpq.so.5", RTLD_NOW | RTLD_NOLOAD);
        if (!lib)
            lib = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            lib = dlopen("libpq.so", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            a.error = QString::fromLocal8Bit(dlerror());
            return a;
        }
        const bool ok =
            bind(lib, "PQexecParams", a.execParams) && bind(lib, "PQresultStatus", a.resultStatus) &&
            bind(lib, "PQresultErrorField", a.resultErrorField) &&
            bind(lib, "PQresultErrorMessage", a.resultErrorMessage) && bind(lib, "PQclear", a.clear) &&
            bind(lib, "PQntuples", a.ntuples) && bind(lib, "PQnfields", a.nfields) &&
            bind(lib, "PQfname", a.fname) && bind(lib, "PQftype", a.ftype) && bind(lib, "PQfmod", a.fmod) &&
            bind(lib, "PQftable", a.ftable) && bind(lib, "PQftablecol", a.ftablecol) &&
            bind(lib, "PQgetvalue", a.getvalue) && bind(lib, "PQgetisnull", a.getisnull) &&
            bind(lib, "PQgetlength", a.getlength) && bind(lib, "PQcmdTuples", a.cmdTuples) &&
            bind(lib, "PQcmdStatus", a.cmdStatus) && bind(lib, "PQstatus", a.status) &&
            bind(lib, "PQerrorMessage", a.errorMessage) && bind(lib, "PQunescapeBytea", a.unescapeBytea) &&
            bind(lib, "PQfreemem", a.freemem) && bind(lib, "PQtransactionStatus", a.transactionStatus) &&
            bind(lib, "PQparameterStatus", a.parameterStatus) && bind(lib, "PQprepare", a.prepare) &&
            bind(lib, "PQexecPrepared", a.execPrepared) && bind(lib, "PQsendPrepare", a.sendPrepare) &&
            bind(lib, "PQsendQueryPrepared", a.sendQueryPrepared) &&
            bind(lib, "PQsendQueryParams", a.sendQueryParams) && bind(lib, "PQgetResult", a.getResult) &&
            bind(lib, "PQconsumeInput", a.consumeInput) && bind(lib, "PQsocket", a.socket);
        a.pipeline = ok && bind(lib, "PQenterPipelineMode", a.enterPipelineMode) &&
                     bind(lib, "PQexitPipelineMode", a.exitPipelineMode) &&
                     bind(lib, "PQpipelineSync", a.pipelineSync);
        if (!ok)
            a.error = QStringLiteral("libpq lacks an entry point: ") + QString::fromLocal8Bit(dlerror());
        return a;
    }();
    if (!api.error.isEmpty())
        throw EDatabaseError(QStringLiteral("PostgreSQL client library not usable: ") + api.error);
    return api;
}

// Type OIDs of the built-in types this layer knows.
enum : Oid {
    oidBool = 16,
    oidBytea = 17,
    oidChar = 18,
    oidName = 19,
    oidInt8 = 20,
    oidInt2 = 21,
    oidInt4 = 23,
    oidText = 25,
    oidOid = 26,
    oidFloat4 = 700,
    oidFloat8 = 701,
    oidBpchar = 1042,
    oidVarchar = 1043,
    oidDate = 1082,
    oidTime = 1083,
    oidTimestamp = 1114,
    oidTimestampTz = 1184,
    oidTimeTz = 1266,
    oidNumeric = 1700,
    oidMoney = 790,
};

struct PgResult {
    PGresult* r = nullptr;
    explicit PgResult(PGresult* res) : r(res) {}
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;
    ~PgResult()
    {
        if (r)
            PgApi::get().clear(r);
    }
};

QString firstQuotedName(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("\"([^\"]+)\""));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The session broke. Inside a transaction its work is gone: the server
// rolls back what it never saw committed.
QString sessionLostText(bool inTransaction)
{
    return inTransaction ? QStringLiteral(
                               "The connection to the database was lost inside a transaction: "
                               "none of its work was committed")
                         : QStringLiteral("The connection to the database was lost");
}

[[noreturn]] void raiseSessionLost(bool inTransaction)
{
    throw EADDBEngineException(sessionLostText(inTransaction), ekServerGone, QString(),
                               QStringLiteral("08006"));
}

}  // namespace

// ---------------------------------------------------------------------------
// Error kinds

TADCommandExceptionKind ADExceptionKindFromSQLState(const QString& sqlState)
{
    static const QHash<QString, TADCommandExceptionKind> kinds = {
        {QStringLiteral("23505"), ekUKViolated},      // unique_violation
        {QStringLiteral("23503"), ekFKViolated},      // foreign_key_violation
        {QStringLiteral("42P01"), ekObjNotExists},    // undefined_table
        {QStringLiteral("42703"), ekObjNotExists},    // undefined_column
        {QStringLiteral("42883"), ekObjNotExists},    // undefined_function
        {QStringLiteral("42704"), ekObjNotExists},    // undefined_object
        {QStringLiteral("3F000"), ekObjNotExists},    // invalid_schema_name
        {QStringLiteral("3D000"), ekObjNotExists},    // invalid_catalog_name
        {QStringLiteral("28P01"), ekUserPwdInvalid},  // invalid_password
        {QStringLiteral("28000"), ekUserPwdInvalid},  // invalid authorization (class 28)
        {QStringLiteral("55P03"), ekRecordLocked},    // lock_not_available
        {QStringLiteral("40P01"), ekRecordLocked},    // deadlock_detected
        {QStringLiteral("57014"), ekCmdAborted},      // query_canceled
        {QStringLiteral("57P01"), ekServerGone},      // admin_shutdown
        {QStringLiteral("57P02"), ekServerGone},      // crash_shutdown
        {QStringLiteral("57P03"), ekServerGone},      // cannot_connect_now
        {QStringLiteral("P0002"), ekNoDataFound},     // no_data_found
        {QStringLiteral("P0003"), ekTooManyRows},     // too_many_rows
        {QStringLiteral("21000"), ekTooManyRows},     // cardinality_violation
        {QStringLiteral("08P01"), ekInvalidParams},   // protocol_violation (bind mismatch)
        {QStringLiteral("42P02"), ekInvalidParams},   // undefined_parameter
    };
    const QString code = sqlState.trimmed().toUpper();
    const auto it = kinds.constFind(code);
    if (it != kinds.constEnd())
        return it.value();
    if (code.startsWith(QLatin1String("08")))  // connection_exception class
        return ekServerGone;
    return ekOther;
}

QString ADExceptionKindName(TADCommandExceptionKind kind)
{
    static const char* const names[] = {
        "ekOther",      "ekNoDataFound",  "ekTooManyRows",    "ekRecordLocked",   "ekUKViolated",
        "ekFKViolated", "ekObjNotExists", "ekUserPwdInvalid", "ekUserPwdExpired", "ekUserPwdWillExpire",
        "ekCmdAborted", "ekServerGone",   "ekServerOutput",   "ekArrExecMalfunc", "ekInvalidParams",
    };
    return QString::fromLatin1(names[int(kind)]);
}

bool EADDBEngineException::InheritsFrom(const QString& className) const
{
    return className.compare(QLatin1String("EADDBEngineException"), Qt::CaseInsensitive) == 0 ||
           className.compare(QLatin1String("EFDDBEngineException"), Qt::CaseInsensitive) == 0 ||
           EDatabaseError::InheritsFrom(className);
}

// ---------------------------------------------------------------------------
// Format options

TADDataType TADFormatOptions::MapType(TADDataType sourceType, int precision, int scale, int size) const
{
    if (!OwnMapRules)
        return sourceType;
    auto inRange = [](int value, int lo, int hi) {
        return (lo < 0 || value >= lo) && (hi < 0 || value <= hi);
    };
    for (const TADMapRule& rule : MapRules) {
        if (rule.SourceDataType != sourceType)
            continue;
        if (inRange(precision, rule.PrecMin, rule.PrecMax) && inRange(scale, rule.ScaleMin, rule.ScaleMax) &&
            inRange(size, rule.SizeMin, rule.SizeMax))
            return rule.TargetDataType;
    }
    return sourceType;
}

TFieldType ADFieldType(TADDataType type)
{
    switch (type) {
        case dtBoolean:
            return ftBoolean;
        case dtSByte:
        case dtInt16:
        case dtByte:
            return ftSmallint;
        case dtInt32:
        case dtUInt16:
            return ftInteger;
        case dtInt64:
        case dtUInt32:
        case dtUInt64:
            return ftLargeint;
        case dtSingle:
        case dtDouble:
        case dtExtended:
        case dtBCD:
        case dtFmtBCD:
            return ftFloat;
        case dtCurrency:
            return ftCurrency;
        case dtDateTime:
        case dtDateTimeStamp:
            return ftDateTime;
        case dtTime:
            return ftTime;
        case dtDate:
            return ftDate;
        case dtAnsiString:
        case dtWideString:
        case dtGUID:
            return ftString;
        case dtMemo:
        case dtWideMemo:
        case dtHMemo:
        case dtWideHMemo:
        case dtXML:
            return ftMemo;
        case dtByteString:
        case dtBlob:
        case dtHBlob:
            return ftBlob;
        case dtUnknown:
            break;
    }
    return ftUnknown;
}

int TADRowSet::FindColumn(const QString& name) const
{
    for (int i = 0; i < Columns.size(); ++i)
        if (Columns[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// ---------------------------------------------------------------------------
// The physical session

namespace {
// Epochs are unique across every session of the process.
quint64 ADNextDefinitionEpoch()
{
    static std::atomic<quint64> next{0};
    return ++next;
}
}  // namespace

class TADPhysConnection : public std::enable_shared_from_this<TADPhysConnection> {
public:
    TADPhysConnection() = default;
    TADPhysConnection(const TADPhysConnection&) = delete;
    TADPhysConnection& operator=(const TADPhysConnection&) = delete;
    ~TADPhysConnection();

    void open(const QString& host, int port, const QString& database, const QString& user,
              const QString& password, const QString& applicationName);

    PGconn* conn = nullptr;
    QSqlDatabase db;
    QString connectionName;
    int txDepth = 0;
    // See TADConnection::DefinitionEpoch: renewed whenever what this
    // session holds locked may have been let go, or its schema changed.
    quint64 definitionEpoch = ADNextDefinitionEpoch();
    // Savepoint commands not sent yet: they go to the server in one round
    // trip with the next statement, or cancel out before that.
    QStringList pending;

    // What the session knows of a statement text: the text as sent ($n
    // placeholders), its parameter count, whether the server may keep it
    // prepared, and the names under which it is prepared, one per set of
    // parameter types (a type fixed at prepare time stays fixed).
    struct Text {
        QByteArray sent;
        int paramCount = 0;
        TADStatementClass kind = TADStatementClass::Other;
        int runs = 0;
        quint64 lastUse = 0;
        QHash<QByteArray, QByteArray> prepared;
    };
    // The entry of a text, made on first sight; the least recently used
    // entry makes room once the cache is full. The reference holds until the
    // next call.
    Text& text(const QString& sql);
    // Forgets every prepared statement; deallocate sends DEALLOCATE for each
    // (false when the server dropped them already).
    void forgetPrepared(bool deallocate);
    // Forgets one prepared statement of sql.
    void forgetPrepared(const QString& sql, const QByteArray& signature, bool deallocate);
    QByteArray newStatementName() { return "ad_stmt_" + QByteArray::number(++statementCounter); }
    // libpq found the session broken (the server went away or the backend ended).
    bool broken() const;
    // Takes the transaction state the server reported last: outside a
    // transaction no level is open; inside one at least one is.
    void followServer();
    // Quoted texts keep standard meaning: a statement that switched
    // standard_conforming_strings off is followed by switching it on again.
    void keepStandardStrings();

    QHash<QString, Text> texts;
    // Prepared statements no longer in use, dropped on the server with the
    // next statement that runs outside a transaction.
    QList<QByteArray> unused;
    quint64 useClock = 0;
    quint64 statementCounter = 0;

    static QMutex liveMutex;
    static QSet<const void*> live;
};

QMutex TADPhysConnection::liveMutex;
QSet<const void*> TADPhysConnection::live;

namespace {

// Statement texts a session remembers; beyond it the least recently used
// goes (with its prepared statements).
constexpr qsizetype kTextCacheSize = 256;

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The first keyword of a statement, upper-cased, past blanks, comments and
// opening parentheses.
QString firstKeyword(const QString& sql)
{
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace() || c == QLatin1Char('(')) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            // Block comments nest in PostgreSQL.
            int depth = 0;
            do {
                if (sql[i] == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
                    ++depth;
                    i += 2;
                } else if (sql[i] == QLatin1Char('*') && i + 1 < n && sql[i + 1] == QLatin1Char('/')) {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            } while (i < n && depth > 0);
        } else {
            break;
        }
    }
    const qsizetype start = i;
    while (i < n && isWordChar(sql[i]))
        ++i;
    return sql.mid(start, i - start).toUpper();
}

}  // namespace

TADStatementClass ADStatementClass(const QString& sql)
{
    static const QSet<QString> planned = {
        QStringLiteral("SELECT"), QStringLiteral("INSERT"), QStringLiteral("UPDATE"),
        QStringLiteral("DELETE"), QStringLiteral("WITH"),   QStringLiteral("VALUES"),
        QStringLiteral("TABLE"),  QStringLiteral("MERGE"),
    };
    // Statements that leave every table, type and name resolution as it was.
    static const QSet<QString> neutral = {
        QStringLiteral("BEGIN"),      QStringLiteral("START"),    QStringLiteral("COMMIT"),
        QStringLiteral("END"),        QStringLiteral("ROLLBACK"), QStringLiteral("ABORT"),
        QStringLiteral("SAVEPOINT"),  QStringLiteral("RELEASE"),  QStringLiteral("LOCK"),
        QStringLiteral("SHOW"),       QStringLiteral("EXPLAIN"),  QStringLiteral("ANALYZE"),
        QStringLiteral("VACUUM"),     QStringLiteral("FETCH"),    QStringLiteral("MOVE"),
        QStringLiteral("CLOSE"),      QStringLiteral("DECLARE"),  QStringLiteral("LISTEN"),
        QStringLiteral("UNLISTEN"),   QStringLiteral("NOTIFY"),   QStringLiteral("COPY"),
        QStringLiteral("CHECKPOINT"), QStringLiteral("PREPARE"),  QStringLiteral("EXECUTE"),
    };
    const QString word = firstKeyword(sql);
    if (planned.contains(word))
        return TADStatementClass::Planned;
    if (neutral.contains(word))
        return TADStatementClass::Other;
    if (word == QLatin1String("DEALLOCATE") || word == QLatin1String("DISCARD"))
        return TADStatementClass::DropsPrepared;
    return TADStatementClass::Schema;
}

TADPhysConnection::Text& TADPhysConnection::text(const QString& sql)
{
    auto it = texts.find(sql);
    if (it == texts.end()) {
        if (texts.size() >= kTextCacheSize) {
            auto oldest = texts.begin();
            for (auto o = texts.begin(); o != texts.end(); ++o)
                if (o->lastUse < oldest->lastUse)
                    oldest = o;
            for (const QByteArray& name : std::as_const(oldest->prepared))
                unused.append(name);
            texts.erase(oldest);
        }
        Text t;
        t.paramCount = int(ParseSQLParamNames(sql).size());
        t.sent = RewriteSQLParams(sql, [](const TSQLParamRef&, int index) {
                     return QStringLiteral("$%1").arg(index + 1);
                 }).toUtf8();
        t.kind = ADStatementClass(sql);
        it = texts.insert(sql, std::move(t));
    }
    it->lastUse = ++useClock;
    return *it;
}

bool TADPhysConnection::broken() const
{
    const PgApi& api = PgApi::get();
    if (!conn || api.status(conn) == CONNECTION_BAD)
        return true;
    // A backend ended while the session was idle has said so and closed
    // its end; reading what waits (without blocking) lets libpq see it:
    // the farewell first, the closed socket on the next read.
    if (api.transactionStatus(conn) != PQTRANS_ACTIVE) {
        for (int i = 0; i < 4 && api.status(conn) != CONNECTION_BAD; ++i) {
            pollfd fd{api.socket(conn), POLLIN, 0};
            if (fd.fd < 0 || ::poll(&fd, 1, 0) <= 0 || api.consumeInput(conn) == 0)
                break;
        }
    }
    return api.status(conn) == CONNECTION_BAD || api.transactionStatus(conn) == PQTRANS_UNKNOWN;
}

void TADPhysConnection::followServer()
{
    const PGTransactionStatusType st = PgApi::get().transactionStatus(conn);
    if (st == PQTRANS_IDLE) {
        txDepth = 0;
        pending.clear();
    } else if ((st == PQTRANS_INTRANS || st == PQTRANS_INERROR) && txDepth == 0) {
        txDepth = 1;
    }
}

void TADPhysConnection::keepStandardStrings()
{
    const PgApi& api = PgApi::get();
    if (broken())
        return;
    const char* value = api.parameterStatus(conn, "standard_conforming_strings");
    if (!value || qstrcmp(value, "off") != 0)
        return;
    // In a failed transaction nothing runs; its end undoes the change anyway.
    const PGTransactionStatusType st = api.transactionStatus(conn);
    if (st != PQTRANS_IDLE && st != PQTRANS_INTRANS)
        return;
    PgResult r(api.execParams(conn, "SET standard_conforming_strings = on", 0, nullptr, nullptr, nullptr,
                              nullptr, 0));
}

void TADPhysConnection::forgetPrepared(bool deallocate)
{
    for (Text& t : texts) {
        if (deallocate)
            for (const QByteArray& name : std::as_const(t.prepared))
                unused.append(name);
        t.prepared.clear();
    }
    if (!deallocate)
        unused.clear();
}

void TADPhysConnection::forgetPrepared(const QString& sql, const QByteArray& signature, bool deallocate)
{
    const auto it = texts.find(sql);
    if (it == texts.end())
        return;
    const QByteArray name = it->prepared.take(signature);
    if (deallocate && !name.isEmpty())
        unused.append(name);
}

namespace {

[[noreturn]] void raiseConnectError(const QString& serverText, const QString& user, const QString& database)
{
    const QString text = serverText.trimmed();
    TADCommandExceptionKind kind = ekOther;
    QString obj;
    if (text.contains(QLatin1String("password authentication failed")) ||
        text.contains(QLatin1String("no password supplied"))) {
        kind = ekUserPwdInvalid;
        obj = user;
    } else if (text.contains(QLatin1String("role \"")) && text.contains(QLatin1String("does not exist"))) {
        kind = ekUserPwdInvalid;
        obj = firstQuotedName(text.mid(text.indexOf(QLatin1String("role \""))));
    } else if (text.contains(QLatin1String("database \"")) &&
               text.contains(QLatin1String("does not exist"))) {
        kind = ekObjNotExists;
        obj = database;
    } else if (text.contains(QLatin1String("pg_hba.conf"))) {
        kind = ekUserPwdInvalid;
        obj = user;
    } else if (text.contains(QLatin1String("Connection refused")) ||
               text.contains(QLatin1String("could not connect")) ||
               text.contains(QLatin1String("timeout expired")) ||
               text.contains(QLatin1String("could not translate host name")) ||
               text.contains(QLatin1String("server closed the connection"))) {
        kind = ekServerGone;
    }
    throw EADDBEngineException(text, kind, obj.toUpper());
}

}  // namespace

void TADPhysConnection::open(const QString& host, int port, const QString& database, const QString& user,
                             const QString& password, const QString& applicationName)
{
    static std::atomic<int> counter{0};
    connectionName = QStringLiteral("ostrak_ad_%1").arg(++counter);
    db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    if (!db.isValid())
        throw EDatabaseError(QStringLiteral("The QtSql PostgreSQL driver (QPSQL) is not installed"));
    db.setHostName(host);
    if (port > 0)
        db.setPort(port);
    db.setDatabaseName(database);
    db.setUserName(user);
    db.setPassword(password);
    // QPSQL passes these on to libpq; a ';' would split the option list.
    QString app = applicationName.isEmpty() ? QStringLiteral("Ostrak") : applicationName;
    app.remove(QLatin1Char(';'));
    app.replace(QLatin1Char(' '), QLatin1Char('_'));
    // Quoted texts mean what they say: a backslash is an ordinary character
    // whatever the role or database defaults are (a setting sent at start-up
    // outranks them).
    db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=") + app +
                         QStringLiteral(";options='-c standard_conforming_strings=on'"));
    if (!db.open()) {
        const QSqlError err = db.lastError();
        raiseConnectError(err.databaseText().isEmpty() ? err.text() : err.databaseText(), user, database);
    }
    const QVariant h = db.driver()->handle();
    // Qt names the handle type after libpq's struct or its typedef.
    if (!h.isValid() || (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        throw EDatabaseError(QStringLiteral("The QPSQL driver gave no PostgreSQL session handle (%1)")
                                 .arg(QString::fromLatin1(h.typeName())));
    conn = *static_cast<PGconn* const*>(h.constData());
    QMutexLocker lock(&liveMutex);
    live.insert(this);
}

TADPhysConnection::~TADPhysConnection()
{
    {
        QMutexLocker lock(&liveMutex);
        live.remove(this);
    }
    if (conn && txDepth > 0) {
        // The last user went away inside a transaction: undo it rather than
        // keep half a unit of work.
        PgResult r(PgApi::get().execParams(conn, "ROLLBACK", 0, nullptr, nullptr, nullptr, nullptr, 0));
    }
    conn = nullptr;
    if (db.isValid())
        db.close();
    db = QSqlDatabase();
    if (!connectionName.isEmpty())
        QSqlDatabase::removeDatabase(connectionName);
}

// ---------------------------------------------------------------------------
// Values in and out

namespace {

struct BoundValue {
    QByteArray data;
    Oid type = 0;
    int format = 0;  // 0 text, 1 binary
    bool isNull = true;
};

Oid oidOf(TFieldType type)
{
    switch (type) {
        case ftSmallint:
        case ftShortint:
        case ftByte:
            return oidInt2;
        case ftInteger:
        case ftWord:
        case ftAutoInc:
            return oidInt4;
        case ftLargeint:
        case ftLongWord:
            return oidInt8;
        case ftFloat:
        case ftCurrency:
        case ftSingle:
        case ftExtended:
            return oidFloat8;
        case ftBCD:
        case ftFMTBcd:
            return oidNumeric;
        case ftBoolean:
            return oidBool;
        case ftDate:
            return oidDate;
        case ftTime:
            return oidTime;
        case ftDateTime:
        case ftTimeStamp:
        case ftOraTimeStamp:
            return oidTimestamp;
        case ftBlob:
        case ftBytes:
        case ftVarBytes:
        case ftGraphic:
        case ftTypedBinary:
        case ftOraBlob:
            return oidBytea;
        default:
            // Texts go untyped: the server reads them as whatever type the
            // statement needs there (char(n), varchar, a date typed as text ...).
            return 0;
    }
}

QByteArray dateText(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
}

QByteArray timeText(const QTime& t)
{
    return t.toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
}

QDateTime asDateTime(const QVariant& v)
{
    switch (v.typeId()) {
        case QMetaType::QDateTime:
            return v.toDateTime();
        case QMetaType::QDate:
            return QDateTime(v.toDate(), QTime(0, 0), Qt::UTC);
        default:
            return DateTimeToQDateTime(VarToDateTime(v));
    }
}

BoundValue bindValue(const QVariant& value, TFieldType type)
{
    BoundValue b;
    if (VarIsEmptyOrNull(value))
        return b;
    if (type == ftUnknown)
        type = VarTypeToDataType(value);
    b.isNull = false;
    b.type = oidOf(type);
    switch (b.type) {
        case oidInt2:
        case oidInt4:
        case oidInt8:
            b.data = QByteArray::number(VarToInt64(value));
            break;
        case oidFloat8:
        case oidNumeric:
            b.data = QByteArray::number(VarToDouble(value), 'g', 17);
            break;
        case oidBool:
            b.data = VarToBool(value) ? "t" : "f";
            break;
        case oidDate:
            // Only the wall-clock date: a QDateTime's own date(), never shifted.
            b.data = dateText(asDateTime(value).date());
            break;
        case oidTime:
            b.data = value.typeId() == QMetaType::QTime ? timeText(value.toTime())
                                                        : timeText(asDateTime(value).time());
            break;
        case oidTimestamp: {
            const QDateTime dt = asDateTime(value);
            b.data = dateText(dt.date()) + ' ' + timeText(dt.time());
            break;
        }
        case oidBytea:
            b.data =
                value.typeId() == QMetaType::QByteArray ? value.toByteArray() : VarToString(value).toUtf8();
            b.format = 1;
            break;
        default:
            b.data =
                (value.typeId() == QMetaType::QByteArray ? value.toByteArray() : VarToString(value).toUtf8());
            break;
    }
    return b;
}

// Native engine type of a column; numeric needs its precision.
TADDataType nativeType(Oid oid, int precision)
{
    switch (oid) {
        case oidBool:
            return dtBoolean;
        case oidBytea:
            return dtBlob;
        case oidInt2:
            return dtInt16;
        case oidInt4:
            return dtInt32;
        case oidInt8:
            return dtInt64;
        case oidOid:
            return dtUInt32;
        case oidText:
            return dtWideMemo;
        case oidFloat4:
            return dtSingle;
        case oidFloat8:
            return dtDouble;
        case oidMoney:
            return dtCurrency;
        case oidNumeric:
            return precision >= 1 && precision <= 18 ? dtBCD : dtFmtBCD;
        case oidDate:
            return dtDate;
        case oidTime:
        case oidTimeTz:
            return dtTime;
        case oidTimestamp:
        case oidTimestampTz:
            return dtDateTimeStamp;
        default:
            return dtWideString;
    }
}

QTime parseTime(const char* s, int len)
{
    // hh:mm:ss[.ffffff][+zz]
    if (len < 8)
        return {};
    auto digits = [&](int at, int n) {
        int v = 0;
        for (int i = at; i < at + n; ++i)
            v = v * 10 + (s[i] - '0');
        return v;
    };
    int ms = 0;
    if (len > 9 && s[8] == '.') {
        int scale = 100;
        for (int i = 9; i < len && s[i] >= '0' && s[i] <= '9'; ++i) {
            ms += (s[i] - '0') * scale;
            scale /= 10;
        }
    }
    return QTime(digits(0, 2), digits(3, 2), digits(6, 2), ms);
}

QDate parseDate(const char* s, int len)
{
    if (len < 10 || s[4] != '-' || s[7] != '-')
        return {};  // infinity, BC dates: no calendar value
    auto digits = [&](int at, int n) {
        int v = 0;
        for (int i = at; i < at + n; ++i)
            v = v * 10 + (s[i] - '0');
        return v;
    };
    return QDate(digits(0, 4), digits(5, 2), digits(8, 2));
}

// The natural value of a text-format result cell.
QVariant readValue(const PgApi& api, Oid oid, const char* s, int len, bool trimChar)
{
    switch (oid) {
        case oidBool:
            return QVariant(len > 0 && s[0] == 't');
        case oidInt2:
        case oidInt4:
            return QVariant(QByteArray::fromRawData(s, len).toInt());
        case oidInt8:
        case oidOid:
            return QVariant(QByteArray::fromRawData(s, len).toLongLong());
        case oidFloat4:
        case oidFloat8:
        case oidNumeric:
            return QVariant(QByteArray::fromRawData(s, len).toDouble());
        case oidDate: {
            const QDate d = parseDate(s, len);
            return d.isValid() ? QVariant(d) : Null();
        }
        case oidTime:
        case oidTimeTz:
            return QVariant(parseTime(s, len));
        case oidTimestamp:
        case oidTimestampTz: {
            // The wall clock as the session shows it (an offset, for
            // timestamptz, is dropped), kept under the UTC spec so nothing moves.
            const QDate d = parseDate(s, len);
            if (!d.isValid())
                return Null();
            const QTime t = len > 11 ? parseTime(s + 11, len - 11) : QTime(0, 0);
            return QVariant(QDateTime(d, t, Qt::UTC));
        }
        case oidBytea: {
            size_t n = 0;
            unsigned char* raw = api.unescapeBytea(reinterpret_cast<const unsigned char*>(s), &n);
            if (!raw)
                return Null();
            QByteArray bytes(reinterpret_cast<const char*>(raw), qsizetype(n));
            api.freemem(raw);
            return QVariant(bytes);
        }
        case oidBpchar:
        case oidChar:
            if (trimChar)
                while (len > 0 && s[len - 1] == ' ')
                    --len;
            return QVariant(QString::fromUtf8(s, len));
        default:
            return QVariant(QString::fromUtf8(s, len));
    }
}

// A value read by its source type, made to fit the type a map rule chose.
QVariant convertTo(const QVariant& v, const char* text, int len, TFieldType target)
{
    if (VarIsNull(v))
        return v;
    if (IsIntegerType(target)) {
        const QByteArray raw = QByteArray::fromRawData(text, len);
        bool ok = false;
        const qint64 n = raw.toLongLong(&ok);
        const qint64 value = ok ? n : qint64(std::llround(VarToDouble(v)));
        if (target == ftLargeint || target == ftLongWord)
            return QVariant(value);
        return QVariant(int(value));
    }
    if (IsFloatType(target) || target == ftBCD || target == ftFMTBcd || target == ftCurrency)
        return QVariant(VarToDouble(v));
    if (IsStringType(target))
        return QVariant(VarToStr(v));
    if (target == ftBoolean)
        return QVariant(VarToBool(v));
    if (target == ftDate)
        return QVariant(asDateTime(v).date());
    if (target == ftDateTime || target == ftTimeStamp) {
        QDateTime dt = asDateTime(v);
        return QVariant(QDateTime(dt.date(), dt.time(), Qt::UTC));
    }
    return v;
}

}  // namespace

TADColumnDesc ADColumnFromPgType(const QString& name, quint32 typeOid, int typeMod)
{
    TADColumnDesc col;
    col.Name = name.toUpper();
    col.TypeOid = typeOid;
    switch (typeOid) {
        case oidBpchar:
        case oidVarchar:
            col.Size = typeMod >= 4 ? typeMod - 4 : 0;
            col.SourceTypeName = typeOid == oidBpchar ? QStringLiteral("char") : QStringLiteral("varchar");
            break;
        case oidChar:
            col.Size = 1;
            col.SourceTypeName = QStringLiteral("char");
            break;
        case oidNumeric:
            if (typeMod >= 4) {
                col.Precision = ((typeMod - 4) >> 16) & 0xFFFF;
                col.Scale = (typeMod - 4) & 0xFFFF;
            }
            col.SourceTypeName = QStringLiteral("numeric");
            break;
        default:
            break;
    }
    col.SourceADType = nativeType(typeOid, col.Precision);
    col.ADType = col.SourceADType;
    col.DataType = ADFieldType(col.ADType);
    return col;
}

// ---------------------------------------------------------------------------
// TADConnection

TADConnection::TADConnection(TComponent* AOwner)
    : TComponent(AOwner), m_params(std::make_unique<TStringList>())
{
}

TADConnection::~TADConnection()
{
    // No disconnect events here: their handlers may belong to an owner that
    // is already half gone. Dropping the session rolls back what it left open
    // when this was its last user.
    m_phys.reset();
}

void TADConnection::Loaded()
{
    TComponent::Loaded();
    if (m_streamedConnected) {
        m_streamedConnected = false;
        SetConnected(true);
    }
}

QString TADConnection::DriverName() const
{
    return m_params->Values(QStringLiteral("DriverID"));
}

void TADConnection::SetDriverName(const QString& name)
{
    if (name.compare(DriverName(), Qt::CaseInsensitive) == 0)
        return;
    Close();
    m_params->SetValue(QStringLiteral("DriverID"), name);
}

bool TADConnection::Connected() const
{
    return m_phys != nullptr;
}

namespace {

// Only PostgreSQL is on this machine; the suite's other engines are known by
// name so that a connection definition for them fails with a clear text.
void checkDriver(const QString& driver)
{
    if (driver.isEmpty() || driver.compare(QLatin1String("PG"), Qt::CaseInsensitive) == 0)
        return;
    QString engine;
    if (driver.compare(QLatin1String("MSSQL"), Qt::CaseInsensitive) == 0)
        engine = QStringLiteral("Microsoft SQL Server");
    else if (driver.compare(QLatin1String("ORA"), Qt::CaseInsensitive) == 0 ||
             driver.compare(QLatin1String("ORACLE"), Qt::CaseInsensitive) == 0)
        engine = QStringLiteral("Oracle");
    if (engine.isEmpty())
        throw EDatabaseError(QStringLiteral("Driver '%1' is not known; use PG").arg(driver));
    throw EDatabaseError(QStringLiteral("[%1] There is no %2 server for this system; only PostgreSQL "
                                        "(DriverName PG) connects")
                             .arg(driver.toUpper(), engine));
}

}  // namespace

void TADConnection::SetConnected(bool value)
{
    if (ComponentState().Contains(csLoading)) {
        m_streamedConnected = value;
        return;
    }
    if (value == Connected())
        return;
    if (value) {
        if (BeforeConnect)
            BeforeConnect(this);
        if (m_sharedHandle) {
            auto* phys = static_cast<TADPhysConnection*>(m_sharedHandle);
            {
                QMutexLocker lock(&TADPhysConnection::liveMutex);
                if (!TADPhysConnection::live.contains(phys))
                    throw EDatabaseError(
                        QStringLiteral("The shared connection handle is not a live session"));
            }
            m_phys = phys->shared_from_this();
        } else {
            checkDriver(DriverName().trimmed());
            if (m_loginPrompt && OnLogin)
                OnLogin(this, m_params.get());
            auto phys = std::make_shared<TADPhysConnection>();
            const QString portText = m_params->Values(QStringLiteral("Port")).trimmed();
            phys->open(m_params->Values(QStringLiteral("Server")).trimmed(),
                       portText.isEmpty() ? 0 : portText.toInt(),
                       m_params->Values(QStringLiteral("Database")).trimmed(),
                       m_params->Values(QStringLiteral("User_Name")).trimmed(),
                       m_params->Values(QStringLiteral("Password")),
                       m_params->Values(QStringLiteral("ApplicationName")).trimmed());
            m_phys = std::move(phys);
        }
        if (AfterConnect)
            AfterConnect(this);
    } else {
        if (BeforeDisconnect)
            BeforeDisconnect(this);
        m_phys.reset();
        if (AfterDisconnect)
            AfterDisconnect(this);
    }
}

void TADConnection::Open()
{
    SetConnected(true);
}

void TADConnection::Open(const QString& userName, const QString& password)
{
    m_params->SetValue(QStringLiteral("User_Name"), userName);
    m_params->SetValue(QStringLiteral("Password"), password);
    SetConnected(true);
}

void TADConnection::Close()
{
    SetConnected(false);
}

TADPhysConnection& TADConnection::phys() const
{
    if (!m_phys)
        const_cast<TADConnection*>(this)->Open();
    return *m_phys;
}

quint64 ADDefinitionEpoch(const TADConnection& connection)
{
    auto* p = static_cast<TADPhysConnection*>(connection.CliHandle());
    if (!p || !p->conn || p->broken())
        return 0;
    if (PgApi::get().transactionStatus(p->conn) != PQTRANS_INTRANS)
        return 0;
    return p->definitionEpoch;
}

void* TADConnection::CliHandle() const
{
    return m_phys.get();
}

void TADConnection::SetSharedCliHandle(void* handle)
{
    Close();
    m_sharedHandle = handle;
}

QSqlDatabase TADConnection::Database() const
{
    return m_phys ? m_phys->db : QSqlDatabase();
}

QString TADConnection::ServerVersion() const
{
    if (!m_phys)
        return {};
    const char* v = PgApi::get().parameterStatus(m_phys->conn, "server_version");
    return v ? QString::fromUtf8(v) : QString();
}

// ---- transactions ----

namespace {

QString beginText(const TADTxOptions& o)
{
    QString sql = QStringLiteral("BEGIN");
    switch (o.Isolation) {
        case xiDirtyRead:
            sql += QStringLiteral(" ISOLATION LEVEL READ UNCOMMITTED");
            break;
        case xiReadCommitted:
            sql += QStringLiteral(" ISOLATION LEVEL READ COMMITTED");
            break;
        case xiRepeatableRead:
        case xiSnapshot:
            sql += QStringLiteral(" ISOLATION LEVEL REPEATABLE READ");
            break;
        case xiSerializible:
            sql += QStringLiteral(" ISOLATION LEVEL SERIALIZABLE");
            break;
        case xiUnspecified:
            break;
    }
    if (o.ReadOnly)
        sql += QStringLiteral(" READ ONLY");
    return sql;
}

// The session broke while COMMIT was under way: nobody here can tell
// whether the server committed.
EADDBEngineException adCommitOutcomeUnknown(const QString& why)
{
    return EADDBEngineException(QStringLiteral("The connection to the database was lost while the transaction "
                                               "was being committed: whether its work was committed is not "
                                               "known (%1)")
                                    .arg(why),
                                ekServerGone, QString(), QStringLiteral("08007"));
}

// A COMMIT the server answered with ROLLBACK: an earlier statement failed.
EADDBEngineException adCommitRolledBack()
{
    return EADDBEngineException(
        QStringLiteral("The transaction was rolled back: a statement in it had failed"), ekOther, QString(),
        QStringLiteral("25P02"));
}

}  // namespace

bool TADConnection::InTransaction() const
{
    return TransactionDepth() > 0;
}

bool TADConnection::SessionLost() const
{
    return m_phys && m_phys->broken();
}

int TADConnection::TransactionDepth() const
{
    if (!m_phys)
        return 0;
    // A session that broke inside a transaction took the transaction with
    // it: saying "not in one" would let Commit and Rollback pass in silence.
    if (m_phys->broken()) {
        m_phys->pending.clear();
        if (m_phys->txDepth > 0)
            raiseSessionLost(true);
        return 0;
    }
    // The server is the judge: a BEGIN sent as plain SQL counts, and a
    // session that ended its transaction on its own is no longer in one.
    m_phys->followServer();
    return m_phys->txDepth;
}

namespace {

// Savepoint commands wait for the next statement only inside a healthy
// transaction; in a failed one they run at once, so their error shows where
// it always did.
bool canQueue(const TADPhysConnection& p)
{
    return PgApi::get().transactionStatus(p.conn) == PQTRANS_INTRANS;
}

}  // namespace

void TADConnection::StartTransaction()
{
    const int depth = TransactionDepth();
    TADPhysConnection& p = phys();
    if (depth == 0)
        run(beginText(m_txOptions), {}, {}, false);
    else if (canQueue(p))
        p.pending.append(QStringLiteral("SAVEPOINT ad_level_%1").arg(depth));
    else
        run(QStringLiteral("SAVEPOINT ad_level_%1").arg(depth), {}, {}, false);
    p.txDepth = depth + 1;
}

void TADConnection::Commit()
{
    const int depth = TransactionDepth();
    if (depth == 0)
        return;
    TADPhysConnection& p = phys();
    if (depth > 1) {
        const QString sp = QStringLiteral("ad_level_%1").arg(depth - 1);
        if (!p.pending.isEmpty() && p.pending.last() == QStringLiteral("SAVEPOINT ") + sp)
            p.pending.removeLast();  // nothing ran inside it
        else if (canQueue(p))
            p.pending.append(QStringLiteral("RELEASE SAVEPOINT ") + sp);
        else
            run(QStringLiteral("RELEASE SAVEPOINT ") + sp, {}, {}, false);
        p.txDepth = depth - 1;
        return;
    }
    // COMMIT ends every savepoint: queued ones need not reach the server.
    p.pending.clear();
    const PgApi& api = PgApi::get();
    p.definitionEpoch = ADNextDefinitionEpoch();
    PgResult r(api.execParams(p.conn, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0));
    p.txDepth = 0;
    if (api.resultStatus(r.r) != PGRES_COMMAND_OK) {
        // The COMMIT may or may not have reached the server before the
        // session broke: nobody here can tell which.
        const char* state = r.r ? api.resultErrorField(r.r, PG_DIAG_SQLSTATE) : nullptr;
        if (p.broken() || (state && ADExceptionKindFromSQLState(QString::fromLatin1(state)) == ekServerGone))
            throw adCommitOutcomeUnknown(QString::fromUtf8(api.errorMessage(p.conn)).trimmed());
        throw EADDBEngineException(QString::fromUtf8(api.errorMessage(p.conn)).trimmed(), ekOther);
    }
    if (qstrcmp(api.cmdStatus(r.r), "ROLLBACK") == 0)
        throw adCommitRolledBack();
}

void TADConnection::Rollback()
{
    const int depth = TransactionDepth();
    if (depth == 0)
        return;
    TADPhysConnection& p = phys();
    if (depth > 1) {
        const QString sp = QStringLiteral("ad_level_%1").arg(depth - 1);
        if (!p.pending.isEmpty() && p.pending.last() == QStringLiteral("SAVEPOINT ") + sp) {
            p.pending.removeLast();
        } else {
            run(QStringLiteral("ROLLBACK TO SAVEPOINT ") + sp, {}, {}, false);
            if (canQueue(p))
                p.pending.append(QStringLiteral("RELEASE SAVEPOINT ") + sp);
            else
                run(QStringLiteral("RELEASE SAVEPOINT ") + sp, {}, {}, false);
        }
        p.txDepth = depth - 1;
        return;
    }
    p.pending.clear();
    p.txDepth = 0;
    run(QStringLiteral("ROLLBACK"), {}, {}, false);
}

// ---- statements ----

namespace {

struct PgClear {
    void operator()(PGresult* r) const
    {
        if (r)
            PgApi::get().clear(r);
    }
};
using PgResultPtr = std::unique_ptr<PGresult, PgClear>;

// Parameter values as libpq takes them.
struct PgParams {
    std::vector<BoundValue> bound;
    std::vector<Oid> oids;
    std::vector<const char*> data;
    std::vector<int> lengths;
    std::vector<int> formats;

    int count() const { return int(bound.size()); }
    // The parameter types as bytes: statements prepared with other types
    // are other statements.
    QByteArray signature() const
    {
        return QByteArray(reinterpret_cast<const char*>(oids.data()), qsizetype(oids.size() * sizeof(Oid)));
    }
};

const PgParams kNoParams;

// One protocol command: a statement run unnamed, a statement prepared under
// a name, or a prepared statement run.
struct PgCommand {
    enum Kind { Query, Prepare, Execute } kind = Query;
    QByteArray text;
    QByteArray name;
    const PgParams* params = &kNoParams;
    // Ends a group: a failure skips the rest of its group only.
    bool syncAfter = false;
};

struct PgOutcome {
    PgResultPtr result;
    // Not run because an earlier command of its group failed.
    bool skipped = false;
};

bool succeeded(const PgOutcome& o)
{
    if (!o.result)
        return false;
    const ExecStatusType st = PgApi::get().resultStatus(o.result.get());
    return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
}

PGresult* runBlocking(const PgApi& api, PGconn* conn, const PgCommand& c)
{
    const PgParams& v = *c.params;
    switch (c.kind) {
        case PgCommand::Prepare:
            return api.prepare(conn, c.name.constData(), c.text.constData(), v.count(), v.oids.data());
        case PgCommand::Execute:
            return api.execPrepared(conn, c.name.constData(), v.count(), v.data.data(), v.lengths.data(),
                                    v.formats.data(), 0);
        case PgCommand::Query:
            break;
    }
    return api.execParams(conn, c.text.constData(), v.count(), v.oids.data(), v.data.data(), v.lengths.data(),
                          v.formats.data(), 0);
}

bool sendOne(const PgApi& api, PGconn* conn, const PgCommand& c)
{
    const PgParams& v = *c.params;
    switch (c.kind) {
        case PgCommand::Prepare:
            return api.sendPrepare(conn, c.name.constData(), c.text.constData(), v.count(), v.oids.data()) ==
                   1;
        case PgCommand::Execute:
            return api.sendQueryPrepared(conn, c.name.constData(), v.count(), v.data.data(), v.lengths.data(),
                                         v.formats.data(), 0) == 1;
        case PgCommand::Query:
            break;
    }
    return api.sendQueryParams(conn, c.text.constData(), v.count(), v.oids.data(), v.data.data(),
                               v.lengths.data(), v.formats.data(), 0) == 1;
}

// Runs the commands in order, in one round trip when libpq has pipeline
// mode (a sync after each group), else one by one with the same skipping.
// A command with no result (the connection failed) has a null result.
std::vector<PgOutcome> runCommands(const PgApi& api, PGconn* conn, const std::vector<PgCommand>& cmds)
{
    std::vector<PgOutcome> out(cmds.size());
    const bool pipelined = cmds.size() > 1 && api.pipeline && api.enterPipelineMode(conn) == 1;
    if (!pipelined) {
        bool failed = false;
        for (size_t i = 0; i < cmds.size(); ++i) {
            if (failed) {
                out[i].skipped = true;
            } else {
                out[i].result.reset(runBlocking(api, conn, cmds[i]));
                failed = !succeeded(out[i]);
            }
            if (cmds[i].syncAfter)
                failed = false;
        }
        return out;
    }
    bool sent = true;
    for (size_t i = 0; i < cmds.size() && sent; ++i) {
        sent = sendOne(api, conn, cmds[i]);
        if (sent && (cmds[i].syncAfter || i + 1 == cmds.size()))
            sent = api.pipelineSync(conn) == 1;
    }
    if (sent) {
        for (size_t i = 0; i < cmds.size(); ++i) {
            PGresult* res = api.getResult(conn);
            if (!res)
                break;
            while (PGresult* extra = api.getResult(conn))
                api.clear(extra);
            if (api.resultStatus(res) == PGRES_PIPELINE_ABORTED) {
                api.clear(res);
                out[i].skipped = true;
            } else {
                out[i].result.reset(res);
            }
            if (cmds[i].syncAfter || i + 1 == cmds.size()) {
                if (PGresult* sync = api.getResult(conn))
                    api.clear(sync);
            }
        }
    }
    api.exitPipelineMode(conn);
    return out;
}

// The values of a statement as libpq takes them; params keeps the bytes
// the pointers point into, so it must not be copied afterwards.
void adFillParams(PgParams& params, const QVariantList& values, const QList<TFieldType>& types)
{
    params.bound.reserve(size_t(values.size()));
    for (int i = 0; i < values.size(); ++i)
        params.bound.push_back(bindValue(values[i], i < types.size() ? types[i] : ftUnknown));
    const size_t n = params.bound.size();
    params.oids.resize(n);
    params.data.resize(n);
    params.lengths.resize(n);
    params.formats.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const BoundValue& b = params.bound[i];
        params.oids[i] = b.type;
        params.data[i] = b.isNull ? nullptr : b.data.constData();
        params.lengths[i] = int(b.data.size());
        params.formats[i] = b.format;
    }
}

// The exception a failed result stands for: the server's text with its
// detail, SQLSTATE, kind and object; a session that broke says so.
EADDBEngineException adEngineError(TADPhysConnection& p, const PGresult* res, const QString& failedSql)
{
    const PgApi& api = PgApi::get();
    auto field = [&](int code) {
        const char* f = res ? api.resultErrorField(res, code) : nullptr;
        return f ? QString::fromUtf8(f) : QString();
    };
    const QString state = field(PG_DIAG_SQLSTATE);
    QString message = field(PG_DIAG_MESSAGE_PRIMARY);
    if (message.isEmpty())
        message = QString::fromUtf8(api.errorMessage(p.conn)).trimmed();
    const QString detail = field(PG_DIAG_MESSAGE_DETAIL);
    if (!detail.isEmpty())
        message += QLatin1Char('\n') + detail;
    TADCommandExceptionKind kind = ADExceptionKindFromSQLState(state);
    if (p.broken()) {
        return EADDBEngineException(
            QStringLiteral("%1 (%2)").arg(sessionLostText(p.txDepth > 0), message.trimmed()),
            ekServerGone, QString(), state.isEmpty() ? QStringLiteral("08006") : state, failedSql);
    }
    QString obj;
    switch (kind) {
        case ekUKViolated:
        case ekFKViolated:
            obj = field(PG_DIAG_CONSTRAINT_NAME);
            break;
        case ekObjNotExists:
            obj = firstQuotedName(field(PG_DIAG_MESSAGE_PRIMARY));
            break;
        default:
            obj = field(PG_DIAG_CONSTRAINT_NAME);
            if (obj.isEmpty())
                obj = field(PG_DIAG_COLUMN_NAME);
            if (obj.isEmpty())
                obj = field(PG_DIAG_TABLE_NAME);
            break;
    }
    return EADDBEngineException(message, kind, obj.toUpper(), state, failedSql);
}

// The rows and columns of a successful result (only the count when rows
// are not wanted), columns mapped by the format options.
TADRowSet adRowSetOf(PGresult* res, const TADFormatOptions& format, bool wantRows)
{
    const PgApi& api = PgApi::get();
    TADRowSet rows;
    const char* affected = api.cmdTuples(res);
    if (affected && *affected)
        rows.RowsAffected = QByteArray(affected).toLongLong();
    else
        rows.RowsAffected = api.ntuples(res);
    if (!wantRows || api.resultStatus(res) != PGRES_TUPLES_OK)
        return rows;

    const int nf = api.nfields(res);
    const int nt = api.ntuples(res);
    std::vector<Oid> colOids(nf);
    std::vector<bool> converted(nf);
    rows.Columns.reserve(nf);
    for (int c = 0; c < nf; ++c) {
        TADColumnDesc col =
            ADColumnFromPgType(QString::fromUtf8(api.fname(res, c)), api.ftype(res, c), api.fmod(res, c));
        colOids[c] = col.TypeOid;
        col.TableOid = api.ftable(res, c);
        col.TableColumn = api.ftablecol(res, c);
        col.ADType = format.MapType(col.SourceADType, col.Precision, col.Scale, col.Size);
        col.DataType = ADFieldType(col.ADType);
        converted[c] = col.DataType != ADFieldType(col.SourceADType);
        rows.Columns.append(col);
    }
    // A join answered with "*" repeats column names; each repeat gets the
    // first free "_1", "_2" ... suffix, so the result still opens as fields.
    for (int c = 1; c < nf; ++c) {
        const QString name = rows.Columns[c].Name;
        bool repeated = false;
        for (int p = 0; p < c && !repeated; ++p)
            repeated = rows.Columns[p].Name.compare(name, Qt::CaseInsensitive) == 0;
        if (!repeated)
            continue;
        for (int n = 1;; ++n) {
            const QString candidate = name + QLatin1Char('_') + QString::number(n);
            bool taken = false;
            for (int o = 0; o < nf && !taken; ++o)
                taken = o != c && rows.Columns[o].Name.compare(candidate, Qt::CaseInsensitive) == 0;
            if (!taken) {
                rows.Columns[c].Name = candidate;
                break;
            }
        }
    }
    const bool trim = format.StrsTrim;
    rows.Rows.reserve(nt);
    for (int t = 0; t < nt; ++t) {
        QVariantList row;
        row.reserve(nf);
        for (int c = 0; c < nf; ++c) {
            if (api.getisnull(res, t, c)) {
                row.append(Null());
                continue;
            }
            const char* s = api.getvalue(res, t, c);
            const int len = api.getlength(res, t, c);
            QVariant v = readValue(api, colOids[c], s, len, trim);
            if (converted[c])
                v = convertTo(v, s, len, rows.Columns[c].DataType);
            row.append(std::move(v));
        }
        rows.Rows.append(std::move(row));
    }
    return rows;
}

// The server refused to run a prepared statement that no longer fits what
// it was prepared for (a table changed its columns under it), or that is
// gone (DEALLOCATE or DISCARD behind this layer's back).
bool isStalePrepared(const PGresult* r)
{
    const char* state = r ? PgApi::get().resultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    if (!state)
        return false;
    if (qstrcmp(state, "26000") == 0)
        return true;
    const char* text = PgApi::get().resultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
    return qstrcmp(state, "0A000") == 0 && text &&
           qstrcmp(text, "cached plan must not change result type") == 0;
}

}  // namespace

TADRowSet TADConnection::run(const QString& sql, const QVariantList& values, const QList<TFieldType>& types,
                             bool wantRows)
{
    const PgApi& api = PgApi::get();
    TADPhysConnection& p = phys();
    if (sql.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("Cannot execute an empty command"));
    if (p.broken())
        raiseSessionLost(p.txDepth > 0);

    TADPhysConnection::Text& entry = p.text(sql);
    if (entry.paramCount != values.size())
        throw EDatabaseError(QStringLiteral("The statement has %1 parameter(s) but %2 value(s) were given")
                                 .arg(entry.paramCount)
                                 .arg(values.size()));

    PgParams params;
    adFillParams(params, values, types);

    // A text seen before is prepared the second time it runs and reused
    // after that; one-off texts never occupy the server. Inside a failed
    // transaction nothing can be prepared; the statement fails as it would.
    const PGTransactionStatusType txStatus = api.transactionStatus(p.conn);
    const QByteArray signature = params.signature();
    QByteArray name = entry.prepared.value(signature);
    const bool reuse = !name.isEmpty();
    const bool prepare = !reuse && entry.kind == TADStatementClass::Planned && entry.runs > 0 &&
                         (txStatus == PQTRANS_IDLE || txStatus == PQTRANS_INTRANS);
    if (prepare)
        name = p.newStatementName();
    ++entry.runs;
    const QByteArray sentText = entry.sent;
    if (entry.kind != TADStatementClass::Planned)
        p.definitionEpoch = ADNextDefinitionEpoch();
    if (entry.kind == TADStatementClass::Schema)
        p.forgetPrepared(true);
    else if (entry.kind == TADStatementClass::DropsPrepared)
        p.forgetPrepared(false);

    // One round trip: prepared statements no longer used (only outside a
    // transaction, in a group of their own, so a failure there touches
    // nothing), savepoint commands held back, then the statement.
    std::vector<PgCommand> cmds;
    QList<QByteArray> dropping;
    if (txStatus == PQTRANS_IDLE && !p.unused.isEmpty()) {
        dropping = std::exchange(p.unused, {});
        for (const QByteArray& old : std::as_const(dropping))
            cmds.push_back({PgCommand::Query, "DEALLOCATE " + old, {}, &kNoParams, false});
        cmds.back().syncAfter = true;
    }
    const QStringList queued = std::exchange(p.pending, QStringList());
    for (const QString& q : queued)
        cmds.push_back({PgCommand::Query, q.toUtf8(), {}, &kNoParams, false});
    if (prepare)
        cmds.push_back({PgCommand::Prepare, sentText, name, &params, false});
    cmds.push_back(
        {reuse || prepare ? PgCommand::Execute : PgCommand::Query, sentText, name, &params, false});

    std::vector<PgOutcome> outcomes = runCommands(api, p.conn, cmds);
    if (!p.broken()) {
        p.keepStandardStrings();
        p.followServer();
    }
    size_t at = 0;
    for (const QByteArray& old : std::as_const(dropping))
        if (outcomes[at++].skipped)
            p.unused.append(old);  // try again next time
    QString failedSql = sql;
    PgResultPtr failure;
    for (const QString& q : queued) {
        PgOutcome& o = outcomes[at++];
        if (!failure && !o.skipped && !succeeded(o)) {
            failure = std::move(o.result);
            failedSql = q;
        }
    }
    if (prepare) {
        PgOutcome& o = outcomes[at++];
        if (succeeded(o)) {
            // Prepared statements outlive a rollback: the name stays good.
            const auto it = p.texts.find(sql);
            if (it != p.texts.end())
                it->prepared.insert(signature, name);
            else
                p.unused.append(name);
        } else if (!failure && !o.skipped) {
            failure = std::move(o.result);
        }
    }
    PgOutcome& last = outcomes[at];
    if (!failure && reuse && !succeeded(last) && isStalePrepared(last.result.get())) {
        p.definitionEpoch = ADNextDefinitionEpoch();
        const bool gone = qstrcmp(api.resultErrorField(last.result.get(), PG_DIAG_SQLSTATE), "26000") == 0;
        p.forgetPrepared(sql, signature, !gone);
        // Outside a transaction the failure undid nothing: run it afresh.
        // Inside one the transaction is lost, and the error says so.
        if (api.transactionStatus(p.conn) == PQTRANS_IDLE)
            return run(sql, values, types, wantRows);
    }
    PgResult r(failure ? failure.release() : last.result.release());
    const ExecStatusType st = r.r ? api.resultStatus(r.r) : PGRES_FATAL_ERROR;
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        if (st == PGRES_EMPTY_QUERY)
            throw EDatabaseError(QStringLiteral("Cannot execute an empty command"));
        throw adEngineError(p, r.r, failedSql);
    }

    return adRowSetOf(r.r, m_formatOptions, wantRows);
}

QVariantList TADConnection::valuesByName(const QString& sql, const TParams& params,
                                         QList<TFieldType>& types) const
{
    QVariantList values;
    for (const QString& name : ParseSQLParamNames(sql)) {
        const TParam* p = params.FindParam(name);
        if (!p)
            throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
        values.append(p->Value());
        types.append(p->DataType());
    }
    return values;
}

int TADConnection::ExecSQL(const QString& sql)
{
    return int(run(sql, {}, {}, false).RowsAffected);
}

int TADConnection::ExecSQL(const QString& sql, const QVariantList& values)
{
    return int(run(sql, values, {}, false).RowsAffected);
}

int TADConnection::ExecSQL(const QString& sql, const TParams& params)
{
    QList<TFieldType> types;
    const QVariantList values = valuesByName(sql, params, types);
    return int(run(sql, values, types, false).RowsAffected);
}

QVariant TADConnection::ExecSQLScalar(const QString& sql, const QVariantList& values)
{
    const TADRowSet rows = run(sql, values, {}, true);
    if (rows.Rows.isEmpty() || rows.Columns.isEmpty())
        return Null();
    return rows.Rows.first().first();
}

TADRowSet TADConnection::OpenSQL(const QString& sql, const QVariantList& values)
{
    return run(sql, values, {}, true);
}

TADRowSet TADConnection::OpenSQL(const QString& sql, const TParams& params)
{
    QList<TFieldType> types;
    const QVariantList values = valuesByName(sql, params, types);
    return run(sql, values, types, true);
}

namespace {

// Statements of RunLevels sent in one round trip: enough to hide the trips,
// few enough that the answers waiting to be read stay small.
constexpr qsizetype kADLevelsPerTrip = 128;

}  // namespace

QList<TADRowSet> TADConnection::RunLevels(const QList<TLevelStatement>& statements,
                                          std::unique_ptr<EADDBEngineException>& failure)
{
    TLevelFrame frame;
    return RunLevels(statements, failure, frame);
}

QList<TADRowSet> TADConnection::RunLevels(const QList<TLevelStatement>& statements,
                                          std::unique_ptr<EADDBEngineException>& failure, TLevelFrame& frame)
{
    failure.reset();
    frame.Committed = false;
    QList<TADRowSet> out;
    if (statements.isEmpty() && !frame.OpenLevel)
        return out;
    const PgApi& api = PgApi::get();
    TADPhysConnection& p = phys();
    if (p.broken())
        raiseSessionLost(p.txDepth > 0);

    // What OpenSQL would refuse before running anything is refused here
    // before anything of the run goes out.
    bool allPlanned = true;
    for (const TLevelStatement& st : statements) {
        if (st.SQL.trimmed().isEmpty())
            throw EDatabaseError(QStringLiteral("Cannot execute an empty command"));
        const TADPhysConnection::Text& entry = p.text(st.SQL);
        if (entry.paramCount != st.Values.size())
            throw EDatabaseError(QStringLiteral("The statement has %1 parameter(s) but %2 value(s) were given")
                                     .arg(entry.paramCount)
                                     .arg(st.Values.size()));
        allPlanned = allPlanned && entry.kind == TADStatementClass::Planned;
    }

    // The depth as the server last reported it: the session was found
    // whole above (or by the trip before), so no need to look again.
    auto depthNow = [&p] {
        p.followServer();
        return p.txDepth;
    };

    // The run's own level: a transaction opened here sends its BEGIN with
    // the first trip; a savepoint waits for the first statement anyway.
    bool beginHere = false;
    int frameDepth = 0;  // the depth of the run's own level, 0 without one
    if (frame.OpenLevel) {
        const int around = depthNow();
        beginHere = around == 0 && allPlanned && api.pipeline && !statements.isEmpty() &&
                    api.transactionStatus(p.conn) == PQTRANS_IDLE;
        if (!beginHere)
            StartTransaction();
        frameDepth = around + 1;
    } else if (frame.CommitLevel) {
        frameDepth = depthNow();
    }
    // Only a level that is the transaction itself ends with COMMIT here; a
    // savepoint's RELEASE waits for the caller's next statement anyway.
    const bool commitHere = frame.CommitLevel && frameDepth == 1;

    // One level after another, each with its own round trips.
    auto oneByOne = [&](qsizetype from) {
        for (qsizetype i = from; i < statements.size(); ++i) {
            StartTransaction();
            try {
                out.append(run(statements[i].SQL, statements[i].Values, {}, true));
            } catch (const EADDBEngineException& e) {
                if (SessionLost())
                    throw;
                failure = std::make_unique<EADDBEngineException>(e);
                Rollback();
                return;
            } catch (...) {
                if (!SessionLost())
                    Rollback();
                throw;
            }
            Commit();
        }
        if (commitHere) {
            Commit();
            frame.Committed = true;
        }
    };

    qsizetype next = 0;
    while (next < statements.size()) {
        const bool opening = beginHere && next == 0;
        if (!allPlanned || !api.pipeline || !(opening || canQueue(p))) {
            if (opening)
                StartTransaction();
            oneByOne(next);
            return out;
        }
        const int depth = opening ? 1 : depthNow();
        const QByteArray savepoint = "SAVEPOINT ad_level_" + QByteArray::number(depth);
        const QByteArray release = "RELEASE SAVEPOINT ad_level_" + QByteArray::number(depth);
        const qsizetype end = std::min(statements.size(), next + kADLevelsPerTrip);
        const bool closing = commitHere && end == statements.size();

        // Each statement as SAVEPOINT, [prepare,] run, RELEASE; a text seen
        // before is prepared once and run by name, as run() does it.
        struct Sent {
            size_t first = 0;  // its SAVEPOINT among the commands
            bool prepare = false;
            bool reuse = false;
            QByteArray name;
            QByteArray signature;
        };
        std::deque<PgParams> params;
        std::vector<Sent> sent(size_t(end - next));
        std::vector<PgCommand> cmds;
        cmds.reserve(size_t(end - next) * 4 + size_t(p.pending.size()) + 2);
        // Opening the transaction: prepared statements no longer used go
        // first, in a group of their own (as run() drops them), then BEGIN.
        QList<QByteArray> dropping;
        size_t beginAt = 0;
        if (opening) {
            if (!p.unused.isEmpty()) {
                dropping = std::exchange(p.unused, {});
                for (const QByteArray& old : std::as_const(dropping))
                    cmds.push_back({PgCommand::Query, "DEALLOCATE " + old, {}, &kNoParams, false});
                cmds.back().syncAfter = true;
            }
            beginAt = cmds.size();
            cmds.push_back({PgCommand::Query, beginText(m_txOptions).toUtf8(), {}, &kNoParams, false});
        }
        const size_t queuedAt = cmds.size();
        const QStringList queued = std::exchange(p.pending, QStringList());
        for (const QString& q : queued)
            cmds.push_back({PgCommand::Query, q.toUtf8(), {}, &kNoParams, false});
        QHash<QString, QByteArray> preparedHere;  // text + signature -> name
        for (qsizetype i = next; i < end; ++i) {
            const TLevelStatement& st = statements[i];
            Sent& s = sent[size_t(i - next)];
            PgParams& pp = params.emplace_back();
            adFillParams(pp, st.Values, {});
            s.signature = pp.signature();
            TADPhysConnection::Text& entry = p.text(st.SQL);
            const QString hereKey = st.SQL + QChar(0) + QString::fromLatin1(s.signature.toHex());
            s.name = entry.prepared.value(s.signature);
            if (s.name.isEmpty())
                s.name = preparedHere.value(hereKey);
            s.reuse = !s.name.isEmpty();
            s.prepare = !s.reuse && entry.runs > 0;
            if (s.prepare) {
                s.name = p.newStatementName();
                preparedHere.insert(hereKey, s.name);
            }
            ++entry.runs;
            s.first = cmds.size();
            cmds.push_back({PgCommand::Query, savepoint, {}, &kNoParams, false});
            if (s.prepare)
                cmds.push_back({PgCommand::Prepare, entry.sent, s.name, &pp, false});
            cmds.push_back(
                {s.reuse || s.prepare ? PgCommand::Execute : PgCommand::Query, entry.sent, s.name, &pp, false});
            cmds.push_back({PgCommand::Query, release, {}, &kNoParams, false});
        }
        const size_t commitAt = cmds.size();
        if (closing)
            cmds.push_back({PgCommand::Query, "COMMIT", {}, &kNoParams, false});
        // A transaction begun or ended lets go of what it held.
        if (opening || closing)
            p.definitionEpoch = ADNextDefinitionEpoch();

        std::vector<PgOutcome> outcomes = runCommands(api, p.conn, cmds);
        // The answers were just read: a session that broke under them is
        // known to libpq without asking the socket again.
        const bool broke =
            api.status(p.conn) == CONNECTION_BAD || api.transactionStatus(p.conn) == PQTRANS_UNKNOWN;
        if (!broke) {
            p.keepStandardStrings();
            p.followServer();
        }
        for (size_t k = 0; k < size_t(dropping.size()); ++k)
            if (outcomes[k].skipped)
                p.unused.append(dropping[qsizetype(k)]);  // try again next time
        auto failed = [](const PgOutcome& o) { return !o.skipped && !succeeded(o); };
        if (closing && broke && !succeeded(outcomes[commitAt])) {
            // The COMMIT went out and no answer to it came: unless the
            // server refused something before it (then nothing can have
            // been committed), whether the run was committed is not known.
            bool refusedBefore = false;
            for (size_t k = beginAt; k < commitAt && !refusedBefore; ++k)
                refusedBefore = outcomes[k].skipped || (outcomes[k].result && !succeeded(outcomes[k]));
            if (!refusedBefore) {
                p.txDepth = 0;
                throw adCommitOutcomeUnknown(QString::fromUtf8(api.errorMessage(p.conn)).trimmed());
            }
        }
        if (opening) {
            if (!succeeded(outcomes[beginAt]))
                throw adEngineError(p, outcomes[beginAt].result.get(), beginText(m_txOptions));
            p.txDepth = 1;
        }
        for (qsizetype k = 0; k < queued.size(); ++k)
            if (failed(outcomes[queuedAt + size_t(k)]))
                throw adEngineError(p, outcomes[queuedAt + size_t(k)].result.get(), queued[k]);

        for (qsizetype i = next; i < end; ++i) {
            const TLevelStatement& st = statements[i];
            const Sent& s = sent[size_t(i - next)];
            size_t at = s.first;
            PgOutcome& level = outcomes[at++];
            if (!succeeded(level))
                throw adEngineError(p, level.result.get(), QString::fromLatin1(savepoint));
            PgOutcome* bad = nullptr;
            if (s.prepare) {
                PgOutcome& o = outcomes[at++];
                if (succeeded(o)) {
                    // Prepared statements outlive a rollback: the name stays good.
                    const auto it = p.texts.find(st.SQL);
                    if (it != p.texts.end())
                        it->prepared.insert(s.signature, s.name);
                    else
                        p.unused.append(s.name);
                } else {
                    bad = &o;
                }
            }
            PgOutcome& result = outcomes[at++];
            if (!bad && !succeeded(result))
                bad = &result;
            if (!bad) {
                PgOutcome& released = outcomes[at];
                if (!succeeded(released))
                    throw adEngineError(p, released.result.get(), QString::fromLatin1(release));
                out.append(adRowSetOf(result.result.get(), m_formatOptions, true));
                continue;
            }
            if (bad == &result && s.reuse && isStalePrepared(result.result.get())) {
                p.definitionEpoch = ADNextDefinitionEpoch();
                const bool gone =
                    qstrcmp(api.resultErrorField(result.result.get(), PG_DIAG_SQLSTATE), "26000") == 0;
                p.forgetPrepared(st.SQL, s.signature, !gone);
            }
            EADDBEngineException error = adEngineError(p, bad->result.get(), st.SQL);
            if (p.broken())
                throw error;
            // Only this statement's level goes back; the ones after it never
            // ran, nor did a COMMIT that travelled with them.
            failure = std::make_unique<EADDBEngineException>(error);
            p.txDepth = depth + 1;
            Rollback();
            return out;
        }
        if (closing) {
            const PgOutcome& c = outcomes[commitAt];
            p.txDepth = 0;
            p.pending.clear();
            if (!succeeded(c)) {
                const char* state = c.result ? api.resultErrorField(c.result.get(), PG_DIAG_SQLSTATE) : nullptr;
                const QString text = c.result ? QString::fromUtf8(api.resultErrorMessage(c.result.get())).trimmed()
                                              : QString::fromUtf8(api.errorMessage(p.conn)).trimmed();
                if (p.broken() ||
                    (state && ADExceptionKindFromSQLState(QString::fromLatin1(state)) == ekServerGone))
                    throw adCommitOutcomeUnknown(text);
                throw EADDBEngineException(text, ekOther);
            }
            if (qstrcmp(api.cmdStatus(c.result.get()), "ROLLBACK") == 0)
                throw adCommitRolledBack();
            frame.Committed = true;
        }
        next = end;
    }
    return out;
}
