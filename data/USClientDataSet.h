#pragma once
// SClientDataSet: the suite's client dataset. It is a TClientDataSet bound by
// name to a provider of the application server that sends every post and
// every delete to the server at once, keeps a string-list SQL and the command
// text in step, and answers records the server refuses with the standard
// reconcile-error dialog.
//
// What a caller relies on:
// - Post runs the whole base post (BeforePost, the post, AfterPost) and then
//   ExecuteApplyUpdates; a delete applies inside the base Delete, after
//   BeforeDelete and before AfterDelete.
// - ExecuteApplyUpdates does nothing while AutoApply is false or no change is
//   pending; otherwise it applies every pending change with no error limit.
//   An Exception escaping the apply comes back as a plain Exception reading
//   "<Name>: <message>"; a change that failed stays in the change log and is
//   sent again with the next one.
// - Assigning CommandText closes the dataset and leaves SQL holding its lines
//   and the command text equal to SQL's text (each line ends in CR LF).
//   Any change of SQL does the same; assigning SQL lines equal to the current
//   ones changes nothing (an open dataset stays open).
// - Company, Criteria and SortCriteria accept and discard what is written.
// - TarnelReconcileError (the default OnReconcileError) shows the dialog of
//   HandleReconcileError, hands back the chosen action and, unless it is
//   raCancel, puts this dataset into Edit. While an apply is running the
//   client-dataset layer cancels any edit a handler starts, so the edit is
//   started once the apply has finished. OstrakReconcileError raises
//   EDatabaseError with the server's text instead.

#include "platform/core/Classes.h"
#include "platform/db/DBClient.h"
#include "platform/db/ReconcileDialog.h"

#include <QString>

#include <memory>

class SClientDataSet : public TClientDataSet {
    Q_OBJECT
    Q_PROPERTY(bool AutoApply READ AutoApply WRITE SetAutoApply)
    Q_PROPERTY(QString SMainTable READ SMainTable WRITE SetSMainTable)
    Q_PROPERTY(int Company READ Company WRITE SetCompany)
    Q_PROPERTY(QString Criteria READ Criteria WRITE SetCriteria)
    Q_PROPERTY(QString SortCriteria READ SortCriteria WRITE SetSortCriteria)
    Q_PROPERTY(bool SAuditFields READ SAuditFields WRITE SetSAuditFields)
    Q_PROPERTY(bool DebugMode READ DebugMode WRITE SetDebugMode)
public:
    explicit SClientDataSet(TComponent* AOwner = nullptr);
    ~SClientDataSet() override;

    void Loaded() override;
    void Post() override;
    void SetCommandText(const QString& text) override;

    // Applies the pending changes when AutoApply is on and there are any.
    void ExecuteApplyUpdates();

    bool AutoApply() const { return m_autoApply; }
    void SetAutoApply(bool value) { m_autoApply = value; }
    QString SMainTable() const { return m_mainTable; }
    void SetSMainTable(const QString& value) { m_mainTable = value; }
    // Owned by the dataset; editing it sets the command text.
    TStrings* SQL() const { return m_sql.get(); }
    void SetSQLQuery(const TStrings* lines);
    int Company() const { return m_company; }
    void SetCompany(int value);
    QString Criteria() const { return m_criteria; }
    void SetCriteria(const QString& value);
    QString SortCriteria() const { return m_sortCriteria; }
    void SetSortCriteria(const QString& value);
    bool SAuditFields() const { return m_auditFields; }
    void SetSAuditFields(bool value) { m_auditFields = value; }
    bool DebugMode() const { return m_debugMode; }
    void SetDebugMode(bool value) { m_debugMode = value; }

    QString CriteriaCR;
    QString SUser;

    void TarnelReconcileError(TClientDataSet* DataSet, EReconcileError& E, TUpdateKind UpdateKind,
                              TReconcileAction& Action);
    [[noreturn]] void OstrakReconcileError(TClientDataSet* DataSet, EReconcileError& E,
                                           TUpdateKind UpdateKind, TReconcileAction& Action);

protected:
    void InternalDelete() override;
    void QueryChanged(TComponent* Sender);

private:
    bool m_autoApply = true;
    QString m_mainTable;
    std::unique_ptr<TStringList> m_sql;
    int m_company = 0;
    QString m_criteria;
    QString m_sortCriteria;
    bool m_auditFields = false;
    bool m_debugMode = false;
    bool m_applying = false;
    bool m_editAfterApply = false;
};
