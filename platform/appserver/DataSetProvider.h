#pragma once
// TDataSetProvider: the provider of the local application server. It answers
// a client dataset's requests on one TADConnection: it runs the client's
// command text (exactly one prepared statement, its :NAME parameters bound,
// never spliced) and resolves the client's delta to the one table that
// statement selects from.
//
// Reading (GetRecords): the rows and columns of the statement, Null as an
// invalid QVariant, dates and times as TDateTime doubles, as the client
// dataset keeps them; the fields of the table's primary key carry pfInKey.
// A statement ending in "WHERE 1 = 0" gives the columns and no row.
//
// Resolving (ApplyUpdates): the update table is the single base table the
// result columns come from; a statement over several tables (or none) is
// refused for updates with EDatabaseError. The whole apply runs in one
// transaction (a savepoint when the caller has one open) and every delta
// row under its own savepoint, so a refused row is rolled back alone and reported (server text, SQLSTATE, the row as the
// table holds it) while the others stay. Inserts send the columns of the
// table that the delta holds, leaving out a Null column the server fills
// (serial, identity, default); an integer key column posted as 0 gets the
// next number (the highest plus one among the rows that share the other key
// columns) so that RAD_CONT and ADJ_CONT come back assigned. Updates send
// the changed columns. Updates and deletes locate the row by its original
// values as UpdateMode says (ADApplyRecord): by default (upWhereAll) the
// key and every field of the delta marked pfInWhere, so a row another user
// changed since it was read is refused with "Record changed by another
// user" and nothing is written, and the refusal reaches the client's
// reconcile handling; upWhereChanged compares the key and the changed
// fields, upWhereKeyOnly the key alone, for a provider that asks for it.
// A row that is no longer there is an error. Every row that went through
// comes back (RETURNING) as the table now holds it. Rows that need no
// event and no number from the table go to the server together, each still
// under its own savepoint (TADConnection::RunLevels): many rows to a round
// trip, each statement prepared once, and the same outcome per row as one
// at a time. The transaction's BEGIN travels with the first of those rows
// and, where no refusal read from the answers can take the apply over its
// error limit, its COMMIT with the last: an apply of one record outside a
// transaction is one exchange with the server.
//
// A session that breaks during the apply (the server or the backend went
// away, or the COMMIT broke off) is no refused row: ApplyUpdates raises
// EADDBEngineException of kind ekServerGone and reports nothing applied, so
// the client keeps every change for its next apply; when the COMMIT was
// under way the message says the outcome is not known. An apply that passes
// its error limit is undone whole and leaves the connection as it found it
// (outside a transaction, or in the caller's own).
//
// Options: poReadOnly refuses every delta; poDisableInserts / Edits /
// Deletes refuse that kind. BeforeUpdateRecord may apply a row itself (it
// sets Applied) or raise to refuse it; AfterUpdateRecord sees every row that
// went through.

#include "platform/appserver/Provider.h"
#include "platform/db/ADConnection.h"
#include "platform/db/ADResolver.h"

#include <QHash>
#include <QString>

#include <functional>

enum class TProviderOption { poReadOnly, poDisableInserts, poDisableEdits, poDisableDeletes };
using enum TProviderOption;
using TProviderOptions = TFlagSet<TProviderOption>;

// What BeforeUpdateRecord and AfterUpdateRecord see of one delta row: the
// table, the kind, the delta's fields, its current and original values.
struct TProviderUpdateRecord {
    QString TableName;
    TUpdateKind UpdateKind = ukModify;
    const TDataPacket* Delta = nullptr;
    const TDataPacketRow* Row = nullptr;
};

class TDataSetProvider : public IProvider {
public:
    using TBeforeUpdateRecordEvent =
        std::function<void(TDataSetProvider* Sender, const TProviderUpdateRecord& Record, bool& Applied)>;
    using TAfterUpdateRecordEvent =
        std::function<void(TDataSetProvider* Sender, const TProviderUpdateRecord& Record)>;

    explicit TDataSetProvider(TADConnection& connection);
    ~TDataSetProvider() override;
    TDataSetProvider(const TDataSetProvider&) = delete;
    TDataSetProvider& operator=(const TDataSetProvider&) = delete;

    TADConnection& Connection() const { return m_connection; }
    TProviderOptions Options() const { return m_options; }
    void SetOptions(TProviderOptions options) { m_options = options; }
    TUpdateMode UpdateMode() const { return m_updateMode; }
    void SetUpdateMode(TUpdateMode mode) { m_updateMode = mode; }

    TDataPacket GetRecords(const QString& commandText, const TParams& params, int maxRecords = -1) override;
    TApplyResult ApplyUpdates(const QString& commandText, const TParams& params, const TDataPacket& delta,
                              int maxErrors) override;
    int Execute(const QString& commandText, const TParams& params) override;
    void GetParams(const QString& commandText, TParams& params) override;

    TBeforeUpdateRecordEvent BeforeUpdateRecord;
    TAfterUpdateRecordEvent AfterUpdateRecord;

protected:
    // The packet a descendant answers; the base turns the rows into it.
    virtual TDataPacket MakePacket(const TADRowSet& rows, int maxRecords);

private:
    const TADUpdateTable& tableFor(const QString& commandText, const TParams& params);

    TADConnection& m_connection;
    TProviderOptions m_options;
    TUpdateMode m_updateMode = upWhereAll;
    QHash<QString, std::shared_ptr<TADUpdateTable>> m_tables;
};
