#pragma once
// TADConnection (alias TFDConnection): the database connection component.
// It owns one session on PostgreSQL (DriverName "PG") opened through QtSql's
// QPSQL driver; statements run on that session through libpq's extended
// protocol, so every statement is exactly one prepared statement: a text
// with a second statement is refused by the server and nothing of it runs.
// "MSSQL" and "ORA" are known driver names whose servers this system cannot
// reach; connecting with them raises EDatabaseError saying so.
//
// Params is a name=value list: DriverID (the same value as DriverName; empty
// means PG), Server, Port, Database, User_Name, Password, ApplicationName;
// other entries are kept and ignored. A component that adopts a shared
// session takes that session's engine whatever its own DriverName says. Connecting fires BeforeConnect,
// opens the session, then AfterConnect; disconnecting fires BeforeDisconnect
// and AfterDisconnect around the close. While a stored layout is loading,
// Connected is only remembered and takes effect in Loaded. A statement run
// on a closed component connects it first. A failed open raises
// EADDBEngineException and leaves the component disconnected (AfterConnect
// does not fire). With LoginPrompt set, OnLogin (when assigned) may fill in
// the user and password before the session opens; there is no login dialog.
//
// Parameters are written `:NAME` and found by the platform's parser (quoted
// literals, `::` casts and comments are skipped); each distinct name becomes
// one positional parameter of the prepared statement and its value is sent
// apart from the text, never spliced into it. Each value binds with its
// kind (a TParam's DataType, else the value's own): a date as a date, a
// date-time as a timestamp with its wall clock as it is (no time-zone shift),
// numbers and booleans as such, a QByteArray as bytea, Null and Empty as
// NULL; texts go untyped, so the server reads them as whatever type the
// statement needs there (char(n), a date column ...). A TDateTime passed as
// a bare double binds as a number: pass dates as QDateTime (VarFromDateTime).
//
// Results are fully buffered (TADRowSet). Column names come back upper-cased;
// types map as the platform says (varchar/char to string with their size,
// text to memo, int2/int4/int8 to small/integer/large-int, numeric and float
// to float, date, timestamp, time, bool and bytea to their kinds), then
// FormatOptions.MapRules (with OwnMapRules) may change a column's engine
// type (TADDataType) by its source type, precision, scale and size. char(n) values are right-trimmed while
// FormatOptions.StrsTrim is set (the default).
//
// Transactions: StartTransaction opens one with TxOptions (isolation level,
// read-only); called again inside it, it opens a nested level (a savepoint)
// that Commit and Rollback close. Commit and Rollback outside a transaction
// do nothing. A Commit that the server turned into a rollback (an earlier
// statement failed) raises. Inside a healthy transaction the savepoint
// commands of nested levels are held back and go to the server together with
// the next statement, in one round trip (libpq pipeline mode); a level that
// ran no statement costs nothing, and an error in any of them raises from
// that statement as it would have alone. Work sent through the session by
// other means (CliHandle, Database) does not see a held-back savepoint.
//
// A lost session: once libpq finds the session broken (the server went
// away, the backend was ended), every statement raises EADDBEngineException
// of kind ekServerGone; if that happened inside a transaction, so do
// TransactionDepth, InTransaction, StartTransaction, Commit and Rollback
// ("... lost inside a transaction: none of its work was committed",
// SQLSTATE 08006) until the component is closed. A session that breaks
// while COMMIT is under way raises from Commit that the outcome is not known
// (SQLSTATE 08007). The component does not reconnect on its own.
//
// Texts: every session runs with standard_conforming_strings on, set at
// start-up (over role and database defaults) and set again after any
// statement that switched it off, so a backslash in a quoted text is just a
// backslash.
//
// Sharing a session: CliHandle is a handle to the physical session of a
// connected component. Another TADConnection given that handle through
// SetSharedCliHandle and then connected works on the very same session, so
// both see the same transaction. The session lives while any component uses
// it; the last one to close it ends it (rolling back a transaction left
// open). A handle that is not a live session raises EDatabaseError.
//
// Prepared statements: the session keeps a statement text that runs a
// second time prepared under a name of its own (per set of parameter
// types) and runs it by name from then on, so the server parses and plans
// it once; the first run of a text goes unnamed, so one-off texts cost the
// server nothing. Components sharing a session share these. A prepared
// statement outlives a rollback. Running DDL or SET through the session
// drops them all (they are prepared afresh on next use); one that another
// session's DDL made unusable is dropped and, outside a transaction, the
// statement runs again at once; inside one the server's error raises as
// the transaction is lost. At most 256 texts are remembered, the least
// recently used going first.
//
// Server errors raise EADDBEngineException with the server's text, the
// SQLSTATE, a Kind derived from it, and the object (constraint, table,
// column, role) the server named, upper-cased, in ObjName.

#include "platform/core/Classes.h"
#include "platform/core/Component.h"
#include "platform/core/Exceptions.h"
#include "platform/db/FieldTypes.h"
#include "platform/db/Params.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>

enum class TADCommandExceptionKind {
    ekOther,
    ekNoDataFound,
    ekTooManyRows,
    ekRecordLocked,
    ekUKViolated,
    ekFKViolated,
    ekObjNotExists,
    ekUserPwdInvalid,
    ekUserPwdExpired,
    ekUserPwdWillExpire,
    ekCmdAborted,
    ekServerGone,
    ekServerOutput,
    ekArrExecMalfunc,
    ekInvalidParams,
};
using enum TADCommandExceptionKind;
using TFDCommandExceptionKind = TADCommandExceptionKind;

// The kind of a PostgreSQL SQLSTATE ("23505" -> ekUKViolated ...); ekOther
// for anything not listed.
TADCommandExceptionKind ADExceptionKindFromSQLState(const QString& sqlState);
// "ekUKViolated" ...
QString ADExceptionKindName(TADCommandExceptionKind kind);

class EADDBEngineException : public EDatabaseError {
public:
    explicit EADDBEngineException(const QString& message = QString(), TADCommandExceptionKind kind = ekOther,
                                  const QString& objName = QString(), const QString& sqlState = QString(),
                                  const QString& sql = QString())
        : EDatabaseError(message), m_kind(kind), m_objName(objName), m_sqlState(sqlState), m_sql(sql)
    {
    }
    TADCommandExceptionKind Kind() const { return m_kind; }
    QString ObjName() const { return m_objName; }
    QString SQLState() const { return m_sqlState; }
    // The statement that failed, when a statement failed.
    QString SQL() const { return m_sql; }

    QString ClassName() const override { return QStringLiteral("EADDBEngineException"); }
    bool InheritsFrom(const QString& className) const override;
    std::unique_ptr<Exception> Clone() const override
    {
        return std::make_unique<EADDBEngineException>(*this);
    }
    [[noreturn]] void Raise() const override { throw EADDBEngineException(*this); }

private:
    TADCommandExceptionKind m_kind;
    QString m_objName;
    QString m_sqlState;
    QString m_sql;
};
using EFDDBEngineException = EADDBEngineException;

enum class TADTxIsolation {
    xiUnspecified,
    xiDirtyRead,
    xiReadCommitted,
    xiRepeatableRead,
    xiSnapshot,
    xiSerializible,
};
using enum TADTxIsolation;
using TFDTxIsolation = TADTxIsolation;

struct TADTxOptions {
    TADTxIsolation Isolation = xiReadCommitted;
    bool ReadOnly = false;
};
using TFDTxOptions = TADTxOptions;

// The engine-level data types of the access layer, the terms map rules are
// written in. A PostgreSQL column first gets its native type (int2 dtInt16,
// int4 dtInt32, int8 dtInt64, numeric up to 18 digits dtBCD and wider or
// unconstrained dtFmtBCD, float4 dtSingle, float8 dtDouble, money
// dtCurrency, date dtDate, time dtTime, timestamp dtDateTimeStamp, varchar
// and char dtWideString, text dtWideMemo, bool dtBoolean, bytea dtBlob,
// anything else dtWideString); the map rules may turn it into another; the
// result decides the field type (ADFieldType).
enum class TADDataType {
    dtUnknown,
    dtBoolean,
    dtSByte,
    dtInt16,
    dtInt32,
    dtInt64,
    dtByte,
    dtUInt16,
    dtUInt32,
    dtUInt64,
    dtSingle,
    dtDouble,
    dtExtended,
    dtCurrency,
    dtBCD,
    dtFmtBCD,
    dtDateTime,
    dtTime,
    dtDate,
    dtDateTimeStamp,
    dtAnsiString,
    dtWideString,
    dtByteString,
    dtBlob,
    dtMemo,
    dtWideMemo,
    dtXML,
    dtHBlob,
    dtHMemo,
    dtWideHMemo,
    dtGUID,
};
using enum TADDataType;
using TFDDataType = TADDataType;

// The field type a column of that engine type gets: integers by width
// (ftSmallint, ftInteger, ftLargeint), dtSingle/dtDouble/dtExtended and
// dtBCD/dtFmtBCD ftFloat, dtCurrency ftCurrency, dates and times their
// kinds (dtDateTimeStamp ftDateTime), strings ftString, memos ftMemo,
// binaries ftBlob.
TFieldType ADFieldType(TADDataType type);

// A data-type map rule: a column whose type is SourceDataType and whose
// precision, scale and size fall in the ranges (bounds inclusive, -1 = no
// bound) gets TargetDataType. The first matching rule wins.
struct TADMapRule {
    TADDataType SourceDataType = dtUnknown;
    TADDataType TargetDataType = dtUnknown;
    int PrecMin = -1;
    int PrecMax = -1;
    int ScaleMin = -1;
    int ScaleMax = -1;
    int SizeMin = -1;
    int SizeMax = -1;
};
using TFDMapRule = TADMapRule;

struct TADFormatOptions {
    // The rules apply while OwnMapRules is set (the suite switches it on
    // before adding its rules).
    bool OwnMapRules = false;
    QList<TADMapRule> MapRules;
    // Right-trim fixed-length (char(n)) values.
    bool StrsTrim = true;

    // The type a column of sourceType with that precision, scale and size
    // gets under the rules.
    TADDataType MapType(TADDataType sourceType, int precision, int scale, int size) const;
};
using TFDFormatOptions = TADFormatOptions;

// One result column. Size is the character length of string kinds;
// Precision and Scale those of numeric. TableOid/TableColumn name the base
// table column the value comes from (0 for expressions).
struct TADColumnDesc {
    QString Name;
    // The field type, from ADType.
    TFieldType DataType = ftUnknown;
    // The native engine type, and the one the map rules made of it.
    TADDataType SourceADType = dtUnknown;
    TADDataType ADType = dtUnknown;
    QString SourceTypeName;
    int Size = 0;
    int Precision = 0;
    int Scale = 0;
    quint32 TypeOid = 0;
    quint32 TableOid = 0;
    int TableColumn = 0;
};

// A fully buffered result: columns and rows of values under the variant
// convention (Null for NULL; strings, int, qint64, double, bool, QDate,
// QDateTime, QTime, QByteArray by kind).
// Column names are unique: a name the statement repeats (SELECT * over a
// join) comes back the second time as NAME_1, then NAME_2 ...
struct TADRowSet {
    QList<TADColumnDesc> Columns;
    QList<QVariantList> Rows;
    // Rows the statement touched (INSERT/UPDATE/DELETE) or returned.
    qint64 RowsAffected = 0;

    // Index of the column of that name (without case), or -1.
    int FindColumn(const QString& name) const;
};

// The column a PostgreSQL type (by OID and type modifier) gives, before any
// map rule: name upper-cased, ADType = SourceADType, sizes filled in.
TADColumnDesc ADColumnFromPgType(const QString& name, quint32 typeOid, int typeMod);

// How a statement bears on the statements a session keeps prepared:
// Planned ones (SELECT, INSERT, UPDATE, DELETE, WITH, VALUES, TABLE, MERGE)
// may be kept prepared; Schema ones (DDL, SET and anything not known to be
// harmless) may change what a prepared statement means, so running one
// drops them all; DropsPrepared (DEALLOCATE, DISCARD) remove them on the
// server; Other ones (transaction control, LOCK, SHOW ...) leave them be.
// Judged by the first keyword past blanks, comments and parentheses.
enum class TADStatementClass { Planned, Other, Schema, DropsPrepared };
TADStatementClass ADStatementClass(const QString& sql);

class TADPhysConnection;

class TADConnection : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString DriverName READ DriverName WRITE SetDriverName)
    Q_PROPERTY(bool Connected READ Connected WRITE SetConnected)
    Q_PROPERTY(bool LoginPrompt READ LoginPrompt WRITE SetLoginPrompt)
public:
    using TLoginEvent = std::function<void(TADConnection* connection, TStrings* params)>;

    explicit TADConnection(TComponent* AOwner = nullptr);
    ~TADConnection() override;

    // The DriverID of Params; empty connects to PostgreSQL.
    QString DriverName() const;
    // Disconnects first.
    void SetDriverName(const QString& name);
    TStrings* Params() const { return m_params.get(); }

    bool Connected() const;
    virtual void SetConnected(bool value);
    void Open();
    // Sets the user and password params, then connects.
    void Open(const QString& userName, const QString& password);
    void Close();

    bool LoginPrompt() const { return m_loginPrompt; }
    void SetLoginPrompt(bool value) { m_loginPrompt = value; }

    TNotifyEvent BeforeConnect;
    TNotifyEvent AfterConnect;
    TNotifyEvent BeforeDisconnect;
    TNotifyEvent AfterDisconnect;
    TLoginEvent OnLogin;

    TADTxOptions& TxOptions() { return m_txOptions; }
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;
    // 0 outside a transaction, 1 in it, more in nested levels. Raises when
    // the session broke inside a transaction (see above).
    int TransactionDepth() const;
    // Connected, but the session is broken: the server went away or its
    // backend ended. Only closing (or a new connect) brings it back.
    bool SessionLost() const;

    void Loaded() override;

    TADFormatOptions& FormatOptions() { return m_formatOptions; }
    const TADFormatOptions& FormatOptions() const { return m_formatOptions; }

    // Runs one statement; returns the rows it affected. values are the
    // values of the distinct parameter names in order of first appearance;
    // a count that does not match raises EDatabaseError before anything runs.
    int ExecSQL(const QString& sql);
    int ExecSQL(const QString& sql, const QVariantList& values);
    // Binds each parameter by name; a name without a parameter raises.
    int ExecSQL(const QString& sql, const TParams& params);
    // First column of the first row, or Null when no row comes back.
    QVariant ExecSQLScalar(const QString& sql, const QVariantList& values = {});

    // Runs one statement and returns its buffered rows and columns.
    TADRowSet OpenSQL(const QString& sql, const QVariantList& values = {});
    TADRowSet OpenSQL(const QString& sql, const TParams& params);

    // One statement of RunLevels: its text and the values of its distinct
    // parameter names in order of first appearance.
    struct TLevelStatement {
        QString SQL;
        QVariantList Values;
    };
    // Runs each statement in a nested level of its own, as StartTransaction,
    // OpenSQL and Commit would one after another, and returns the rows of
    // each in order; inside a healthy transaction the levels and statements
    // travel together (libpq pipeline mode), many to a round trip, prepared
    // as OpenSQL prepares them. The first statement that fails ends the run:
    // its level is rolled back, so only its own work is undone, the
    // statements after it do not run, the rows returned are those of the
    // statements before it, and its error is left in failure (cleared when
    // all ran). A lost session raises as a statement would.
    QList<TADRowSet> RunLevels(const QList<TLevelStatement>& statements,
                               std::unique_ptr<EADDBEngineException>& failure);
    // A run framed by one level of its own around all its statements (a
    // provider's apply). OpenLevel opens it first, as StartTransaction
    // would; when that level is the transaction itself its BEGIN travels in
    // the run's first round trip. CommitLevel ends it, when it is the
    // transaction itself (no caller's transaction around it) and every
    // statement ran, with COMMIT in the run's last round trip; Committed
    // tells whether that happened, else the level stays open for the
    // caller (a statement that fails skips the COMMIT with the rest of its
    // trip). A COMMIT that fails raises as Commit does; a session that
    // breaks in a trip carrying COMMIT raises that the outcome is not known
    // (SQLSTATE 08007) unless the server had already refused a command
    // before it, so nothing can have been committed.
    struct TLevelFrame {
        bool OpenLevel = false;
        bool CommitLevel = false;
        bool Committed = false;
    };
    QList<TADRowSet> RunLevels(const QList<TLevelStatement>& statements,
                               std::unique_ptr<EADDBEngineException>& failure, TLevelFrame& frame);

    // Handle of the physical session while connected (null otherwise).
    void* CliHandle() const;
    // Adopt another connection's session at the next connect; null goes
    // back to opening a session of its own. Disconnects first.
    void SetSharedCliHandle(void* handle);
    void* SharedCliHandle() const { return m_sharedHandle; }

    // The QtSql connection under the session (invalid while disconnected).
    QSqlDatabase Database() const;
    // "15.4" ...
    QString ServerVersion() const;

private:
    TADPhysConnection& phys() const;
    TADRowSet run(const QString& sql, const QVariantList& values, const QList<TFieldType>& types,
                  bool wantRows);
    QVariantList valuesByName(const QString& sql, const TParams& params, QList<TFieldType>& types) const;

    std::unique_ptr<TStringList> m_params;
    bool m_loginPrompt = false;
    bool m_streamedConnected = false;
    TADTxOptions m_txOptions;
    TADFormatOptions m_formatOptions;
    void* m_sharedHandle = nullptr;
    std::shared_ptr<TADPhysConnection> m_phys;
};

using TFDConnection = TADConnection;
