#pragma once
// TZDatasetLog: the record audit trail of one dataset. Hooked to a screen's
// dataset, it writes one GN_LOGBO row for every edit that is posted ("E")
// and every record that is deleted ("D"); inserts are never logged. The row
// holds the user, the time (the application server's clock for a client
// dataset, the local clock for an SQuery), the table, a text listing the
// fields (old and new texts of an edit, every value of a delete), the
// workstation's IP address and computer name, and the employee number when
// the dataset has a COD_EMPL field.
//
// It owns the dataset it writes through (an SClientDataSet, a
// TClientDataSet on DtsPTemporal or an SQuery, after the kind of the logged
// dataset), its timer and the before-edit snapshot; it does not own the
// logged dataset.
//
// What a caller relies on:
// - SetDataSet saves the dataset's BeforeDelete, BeforeEdit and BeforePost
//   handlers and puts its own in their place; each of its own calls the
//   saved one first, so a screen's refusal stops the log too. Installing it
//   again on the same dataset keeps the handlers saved the first time;
//   moving it to another dataset, or destroying it, gives the first one its
//   saved handlers back (unless someone has replaced ours meanwhile).
// - The audit row is written inside the before-event: when it cannot be
//   written (a check fails, the server raises, or the server refuses the
//   row) the exception leaves the before-event and the user's post or delete
//   is not carried out. A change is never applied without its row.
// - The table name is SMainTable for an SClientDataSet and an SQuery, and
//   the first identifier after FROM in the command text of a plain client
//   dataset; it is derived once per dataset and kept.
// - Field texts are the fields' AsString texts.

#include "platform/core/Classes.h"
#include "platform/core/Component.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/db/DB.h"

#include <QString>

#include <memory>

class TClientDataSet;
class TTimer;

class TZDatasetLog : public TComponent {
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(int CloseTime READ CloseTime WRITE SetCloseTimeLimit)
    Q_PROPERTY(QString FieldsToReportOnEdit READ FieldsToReportOnEdit WRITE SetFieldsToReportOnEdit)
public:
    explicit TZDatasetLog(TComponent* AOwner = nullptr);
    ~TZDatasetLog() override;

    TDataSet* DataSet() const { return m_dataSet; }
    // Installs the logger on dataset (never null).
    virtual void SetDataSet(TDataSet* dataSet);

    QString Usuario() const { return m_usuario; }
    void SetUsuario(const QString& value) { m_usuario = value; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool value) { m_enabled = value; }
    int CloseTime() const { return m_closeTime; }
    // The published writer: changes the limit only, not the timer interval.
    void SetCloseTimeLimit(int value) { m_closeTime = value; }
    QString FieldsToReportOnEdit() const { return m_fieldsToReportOnEdit; }
    void SetFieldsToReportOnEdit(const QString& value) { m_fieldsToReportOnEdit = value; }

    // The dataset hooks.
    void BeforeEditCallBack(TDataSet* DataSet);
    void BeforePostCallBack(TDataSet* DataSet);
    void BeforeDeleteCallBack(TDataSet* DataSet);

    // Checks; each raises Exception with the message the screens show. A
    // logger of another table (the field change log) has its own database
    // and table-name checks and its own CreateLog.
    virtual void VerifyDatabase();
    virtual void VerifyTableName();
    void VerifyUserName();
    void VerifyFieldsPrimaryKey();
    void VerifyDatMachine();

    bool FieldIsPrimaryKey(const QString& fieldName) const;
    bool FieldHasToBeReportOnEdit(const QString& fieldName) const;

    // Writes one GN_LOGBO row; raises when it could not be written.
    virtual void CreateLog(const QString& operation, const QString& recordText);

    void SetCloseTime(int milliseconds);
    void SetLastTimePosted(TDateTime value);
    void TimerOnTimer(TComponent* Sender);

    // What the logger holds, for the screens and the tests.
    TDataSet* LogDataSet() const { return m_logDataSet; }
    TTimer* Timer() const { return m_timer; }
    QString TableName() const { return m_tableName; }
    QString KeyFields() const { return m_keyFields; }
    QString IPAddress() const { return m_ipAddress; }
    QString MachineName() const { return m_computerName; }
    double EmployeeNumber() const { return m_employee; }
    TDateTime LastTimePosted() const { return m_lastTimePosted; }
    const TStringList& BeforeEditValues() const { return *m_beforeEdit; }

    // The first identifier after the word FROM, whatever blanks or line
    // breaks come between; empty when the text has none.
    static QString TableNameFromSQL(const QString& sql);

protected:
    void Notification(TComponent* component, TOperation operation) override;

    // What SetDataSet does but make the dataset the log is written through:
    // hooks the three before-events (saved handlers given back to the former
    // dataset) and forgets what was derived from the former one.
    void HookDataSet(TDataSet* dataSet);
    // True: an edit checks the key fields and always lists them in its
    // record text. A logger that lists only what changed says false.
    virtual bool KeysInRecordText() const { return true; }

private:
    enum class Kind { None, SClient, Client, Query };

    void Unhook();
    void TakeEmployee();
    // "label: Anterior = old, Actual = new" and CR LF for every data field
    // that changed or is listed in FieldsToReportOnEdit, and (withKeys)
    // every key field.
    QString EditRecordText(bool withKeys) const;
    // "label = value" and CR LF for every data field.
    QString DeleteRecordText() const;
    void WriteRow(const QString& operation, const QString& recordText);

    TDataSet* m_dataSet = nullptr;
    QString m_usuario;
    TDataSet* m_logDataSet = nullptr;
    QString m_tableName;
    double m_employee = 0;
    QString m_ipAddress;
    QString m_computerName;
    TDataSetNotifyEvent m_savedBeforeDelete;
    TDataSetNotifyEvent m_savedBeforeEdit;
    TDataSetNotifyEvent m_savedBeforePost;
    std::unique_ptr<TStringList> m_beforeEdit;
    bool m_enabled = true;
    TTimer* m_timer = nullptr;
    int m_closeTime = 60000;
    TDateTime m_lastTimePosted = 0;
    QString m_keyFields;
    bool m_keyFieldsDetermined = false;
    QString m_fieldsToReportOnEdit;
    Kind m_kind = Kind::None;
    QString m_refusedText;
    bool m_refused = false;
};
