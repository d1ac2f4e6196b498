#pragma once
// TZLogCampo: the field change log of one client dataset. Hooked to a
// screen's SClientDataSet, it writes one GN_LOGCA row for every field that a
// posted edit changed ("E": the field, its text when the edit began and now,
// and the record text of the whole edit) and one row for every delete ("D"),
// marks a row important (TIP_IMPA "S") when an alert rule of GN_PRONC
// matches, and for every matching rule inserts one alert note (GN_NOTAS) for
// each active user of type "D". Inserts are not logged.
//
// It is the audit trail's logger (TZDatasetLog) with another table: the
// hooking (the dataset's own before-handlers run first; handlers given back
// when the logger moves to another dataset or ends), the snapshot taken when
// an edit begins, the user and machine checks, Enabled and the timer are
// TZDatasetLog's. What differs:
// - the checks: RemoteServer set, the dataset an SClientDataSet with a
//   remote server of its own (no key check);
// - the table name: the text after "FROM " in the upper-cased command text
//   up to the first blank, control character or comma (so a line break right
//   after FROM finds no name and fails);
// - the record text of an edit lists the changed fields and those of
//   FieldsToReportOnEdit, never the key fields for being keys; the audit
//   columns ACT_USUA, ACT_HORA, ACT_ESTA get no GN_LOGCA row of their own;
// - it owns four client datasets on DtsPTemporal through RemoteServer: the
//   log writer, the alert rules and the recipients (both read on the first
//   logged operation and kept open for the logger's life) and the note
//   writer; the log and note writers apply every post at once.
//
// Rules match exactly and with case: COD_USUA = Usuario, COD_PROG =
// Programa and, for an edit, COD_CAMP = the field's name as the dataset
// spells it; any rule of the user and program makes a delete an alert.
//
// Alert notes belong to the screen "Frm" + characters 2 to 8 of Programa and
// each takes its own number as the notes window numbers a new note (the
// highest RMT_NOTA of that screen + 1) before it is posted, so every
// recipient's note is a row of its own.
//
// Failures: a check that fails aborts the user's post or delete. On an edit,
// a GN_LOGCA row or note that cannot be written (the server raises or
// refuses it) aborts the user's post; rows and notes already applied for
// earlier fields stay. On a delete such failures are ignored and the record
// is deleted.

#include <QPointer>
#include <QString>

#include "data/ZDatasetLog.h"

class SClientDataSet;
class TCustomRemoteServer;

class TZLogCampo : public TZDatasetLog {
    Q_OBJECT
    Q_PROPERTY(QString Programa READ Programa WRITE SetPrograma)
public:
    explicit TZLogCampo(TComponent* AOwner = nullptr);
    ~TZLogCampo() override;

    // Hooks the dataset's before-events as TZDatasetLog does; makes no
    // dataset of its own.
    void SetDataSet(TDataSet* dataSet) override;

    QString Programa() const { return FPrograma; }
    void SetPrograma(const QString& value) { FPrograma = value; }
    TCustomRemoteServer* RemoteServer() const { return FRemoteServer; }
    // Stores the server (not owned).
    void SetRemoteServer(TCustomRemoteServer* server) { FRemoteServer = server; }

    // Checks; each raises Exception with the message the screens show.
    void VerifyDatabase() override;
    void VerifyTableName() override;

    // Writes the GN_LOGCA rows (and alert notes) of one operation, "E" or
    // "D", with the record text.
    void CreateLog(const QString& operation, const QString& recordText) override;

    // The table-name rule over a command text; empty when it finds none.
    static QString TableNameFromCommandText(const QString& commandText);

    QString TableName() const { return FTableName; }
    SClientDataSet* LogWriter() const { return FLogWriter; }
    SClientDataSet* Rules() const { return FRules; }
    SClientDataSet* NoteWriter() const { return FNoteWriter; }
    SClientDataSet* Recipients() const { return FRecipients; }

protected:
    bool KeysInRecordText() const override { return false; }

private:
    bool RuleMatches(const QString& field) const;
    void WriteLogRow(const QString& operation, const QString& recordText, bool important, const QString& field,
                     const QString& before, const QString& now);
    void SendAlert(bool deleted, const QString& recordText, const QString& field);
    void PostChecked(SClientDataSet* writer);

    QString FPrograma;
    QPointer<TCustomRemoteServer> FRemoteServer;
    QString FTableName;
    SClientDataSet* FLogWriter = nullptr;
    SClientDataSet* FRules = nullptr;
    SClientDataSet* FNoteWriter = nullptr;
    SClientDataSet* FRecipients = nullptr;
    bool FRefused = false;
    QString FRefusedText;
};
