#pragma once
// TADQuery (alias TFDQuery): a dataset over one statement run on a
// TADConnection. It owns its SQL lines and its Params; the parameters are
// the statement's :NAMEs, found by the platform's parser and rebuilt when
// the lines change (values of names that stay are kept); changing the lines
// closes the query.
//
// Open runs the statement (one prepared statement: a second one is refused
// by the server) and buffers every row; field names come back upper-cased,
// types and char(n) trimming as the connection maps them. Before it runs,
// the virtual PreprocessSQL may rewrite the text (a descendant's access
// rules); the lines themselves stay as written. ExecSQL runs a statement
// without a result and sets RowsAffected. Prepare checks that there is a
// connection and text; the statement is prepared by the server when it
// runs.
//
// Live editing: when the result comes from one table (UpdateOptions.
// RequestLive, the default, and not ReadOnly), Append/Edit/Delete + Post
// become INSERT/UPDATE/DELETE on that table, located by its primary key
// (see ADResolver.h); the row is read back with RETURNING, so values the
// server assigned (serial and identity columns, defaults, keys posted as 0)
// are in the record after Post. A statement over several tables or none is
// read-only. A refused change raises (EADDBEngineException with the server's
// text) and leaves the record in Edit/Insert state, as Post does for any
// failure. With CachedUpdates the changes stay in the record store until
// ApplyUpdates sends them (each under its own savepoint, all of them in one
// transaction, or in a savepoint when the caller has a transaction open) and
// returns the number of refused records; with maxErrors >= 0 and more
// refused records than that, nothing of the apply is kept and every change
// stays pending. A session that breaks during the apply raises and keeps
// every change pending. CancelUpdates reverts them.

#include "platform/core/Classes.h"
#include "platform/db/ADConnection.h"
#include "platform/db/DB.h"
#include "platform/db/DBClient.h"

#include <QPointer>
#include <QString>

#include <memory>

struct TADUpdateOptions {
    bool ReadOnly = false;
    bool RequestLive = true;
    // How a posted change finds its row (ADApplyRecord): the key alone
    // unless the query asks for more.
    TUpdateMode UpdateMode = upWhereKeyOnly;
};
using TFDUpdateOptions = TADUpdateOptions;

struct TADUpdateTable;

class TADQuery : public TDataSet {
    Q_OBJECT
public:
    explicit TADQuery(TComponent* AOwner = nullptr);
    ~TADQuery() override;

    TADConnection* Connection() const { return m_connection; }
    void SetConnection(TADConnection* connection);
    TStringList* SQL() const { return m_sql.get(); }
    // The lines as SQL()->Text() joins them, kept from their last change.
    QString SQLText() const;
    TParams& Params() const { return *m_params; }
    TParam* ParamByName(const QString& name) const { return m_params->ParamByName(name); }

    void Prepare();
    bool Prepared() const { return m_prepared; }
    void Unprepare() { m_prepared = false; }
    // Runs the statement; for one that returns rows, use Open.
    void ExecSQL();
    // Sets the text, then runs it; returns the rows affected.
    int ExecSQL(const QString& sql);
    qint64 RowsAffected() const { return m_rowsAffected; }

    TADUpdateOptions& UpdateOptions() { return m_updateOptions; }
    bool CachedUpdates() const { return m_cachedUpdates; }
    void SetCachedUpdates(bool value);
    int ApplyUpdates(int maxErrors = -1);
    // Records whose changes are still to be applied (cached updates).
    int ChangeCount() const;
    void CommitUpdates();
    void CancelUpdates();
    // The table edits go to, once open (empty when read-only).
    QString UpdateTableName() const;

protected:
    // The text to run for Open: the SQL lines, rewritten as a descendant
    // needs. The base returns it unchanged.
    virtual void PreprocessSQL(QString& sql);

    void InternalOpen() override;
    void InternalClose() override;
    void InternalPost() override;
    void InternalDelete() override;
    bool GetCanModify() const override;

private:
    void SQLChanged();
    void CheckConnection() const;
    QList<TDataPacketField> packetFields() const;
    void sendRecord(int id, const std::vector<QVariant>& values, TUpdateKind kind,
                    std::vector<QVariant>& applied);

    QPointer<TADConnection> m_connection;
    std::unique_ptr<TStringList> m_sql;
    QString m_sqlText;
    std::unique_ptr<TParams> m_params;
    bool m_prepared = false;
    qint64 m_rowsAffected = -1;
    TADUpdateOptions m_updateOptions;
    bool m_cachedUpdates = false;
    std::shared_ptr<TADUpdateTable> m_table;
};

using TFDQuery = TADQuery;
