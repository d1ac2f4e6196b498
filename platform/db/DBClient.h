#pragma once
// TClientDataSet: the in-memory dataset. It keeps all its records itself,
// with a change log, and loads and saves them as an XML data packet.
//
// Making one: define FieldDefs (or persistent fields, which may include
// calculated and lookup fields) and call CreateDataSet, which opens it empty;
// or load a data packet (LoadFromFile, SetXMLData, SetDataPacket), which
// replaces the field definitions with the packet's and opens it. Closing
// drops the records; opening without a packet raises "Missing data provider
// or data packet" unless a descendant supplies one (GetDataPacketForOpen).
//
// Change log (while LogChanges, the default): every post and delete is
// logged. ChangeCount is the number of records that differ from their
// original state (an insert later deleted counts for nothing). UndoLastChange
// takes back the last logged change; RevertRecord brings the current record
// back to its original state; CancelUpdates does so for all; MergeChangeLog
// accepts all changes (they become the original values). UpdateStatus and
// TField::OldValue read the log. Delta gives the changed records with their
// original and current values.
//
// The XML data packet: <DATAPACKET Version="2.0"> with <METADATA><FIELDS>
// (one <FIELD attrname fieldtype [WIDTH] [DECIMALS] [SUBTYPE] [required]
// [readonly] [PROVFLAGS]/> per data field) and <ROWDATA> (one <ROW/> per
// record; a Null value has no attribute, an empty text an empty one; dates
// "yyyymmdd", times "hh:nn:sszzz", date-times "yyyymmddThh:nn:sszzz",
// booleans "TRUE"/"FALSE", large objects base64). Changed records carry
// RowState: 4 inserted, 8 modified (preceded by its original as RowState 1),
// 2 deleted. A malformed packet raises EDatabaseError and leaves the dataset
// as it was; so does a text or bytes value longer than its field's WIDTH and
// an original (RowState 1) that no modified row follows (the message names
// the field and the row, counted from 1 in ROWDATA).
//
// Over an application server (RemoteServer and ProviderName set): Open asks
// the provider for CommandText run with Params (PacketRecords -1 every row,
// 0 the fields alone, n the first n rows) and takes its fields with their
// provider flags (pfInKey on the key). Execute runs CommandText without a
// result; FetchParams asks the provider for the parameters the text names.
// ApplyUpdates(MaxErrors) sends the Delta; every change that went through
// leaves the change log and takes the values the server gave it (assigned
// keys, defaults). Each record the server refused calls OnReconcileError
// once, positioned on that record, with the server's text; its Action
// (raSkip by default) decides: raSkip keeps the change in the log for the
// next apply; raAbort keeps it and every later refused one, without calling
// the handler again; raCorrect keeps the record as the handler left it, to
// be sent again; raMerge keeps the change over the row the server holds now
// (which becomes the original the next apply locates); raCancel reverts the
// record; raRefresh reverts it and loads the server's current row. With
// MaxErrors >= 0 and more refused records than that, the server keeps
// nothing and every change stays in the log. An apply the provider could
// not carry out (it raised: a broken database session, a COMMIT whose
// outcome is not known) raises here and leaves every change in the log.
// ApplyUpdates returns the number of refused records.

#include "platform/db/DB.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TCustomRemoteServer;
class TClientDataSet;
struct TApplyResult;

// What a provider did with a delta record.
enum class TUpdateKind { ukModify, ukInsert, ukDelete };
using enum TUpdateKind;

enum class TReconcileAction { raSkip, raAbort, raMerge, raCorrect, raCancel, raRefresh };
using enum TReconcileAction;

// A record the server refused: its text, and the SQLSTATE when the database
// gave one.
class EReconcileError : public EDatabaseError {
public:
    explicit EReconcileError(const QString& message = QString(), const QString& sqlState = QString(),
                             int errorCode = 0)
        : EDatabaseError(message), m_sqlState(sqlState), m_errorCode(errorCode)
    {
    }
    QString SQLState() const { return m_sqlState; }
    int ErrorCode() const { return m_errorCode; }
    QString Context() const { return m_context; }
    void SetContext(const QString& context) { m_context = context; }

    QString ClassName() const override { return QStringLiteral("EReconcileError"); }
    bool InheritsFrom(const QString& className) const override
    {
        return className.compare(QLatin1String("EReconcileError"), Qt::CaseInsensitive) == 0 ||
               EDatabaseError::InheritsFrom(className);
    }
    std::unique_ptr<Exception> Clone() const override { return std::make_unique<EReconcileError>(*this); }
    [[noreturn]] void Raise() const override { throw EReconcileError(*this); }

private:
    QString m_sqlState;
    int m_errorCode;
    QString m_context;
};

using TReconcileErrorEvent = std::function<void(TClientDataSet* DataSet, EReconcileError& E,
                                                TUpdateKind UpdateKind, TReconcileAction& Action)>;

struct TDataPacketField {
    QString Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    int Precision = 0;
    TFieldAttributes Attributes;
    TProviderFlags ProviderFlags{pfInUpdate, pfInWhere};
};

// Field definitions and rows of native values (invalid QVariant = Null), in
// the form the field kinds keep them (see TField). Status says which rows are
// changes; Original holds, for a modified or deleted row, the values before.
struct TDataPacketRow {
    std::vector<QVariant> Values;
    TUpdateStatus Status = usUnmodified;
    std::vector<QVariant> Original;
};

struct TDataPacket {
    QList<TDataPacketField> Fields;
    std::vector<TDataPacketRow> Rows;
};

QByteArray DataPacketToXML(const TDataPacket& packet);
// Raises EDatabaseError for text that is not a data packet.
TDataPacket DataPacketFromXML(const QByteArray& xml);

enum class TDataPacketFormat { dfBinary, dfXML, dfXMLUTF8 };
using enum TDataPacketFormat;

class TClientDataSet : public TDataSet {
    Q_OBJECT
public:
    explicit TClientDataSet(TComponent* AOwner = nullptr);
    ~TClientDataSet() override;

    void CreateDataSet();
    // Removes every record (and the change log); the dataset stays open.
    void EmptyDataSet();
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool LogChanges() const { return m_logChanges; }
    void SetLogChanges(bool logChanges);

    qint64 ChangeCount() const;
    void MergeChangeLog();
    void CancelUpdates();
    bool UndoLastChange(bool followChange);
    void RevertRecord();
    TDataPacket Delta() const;

    // The records and definitions as they are now (change log included).
    TDataPacket DataPacket() const;
    // Replaces definitions and records with the packet's and opens. A packet
    // whose rows do not have one value per field raises EDatabaseError before
    // anything changes.
    void SetDataPacket(const TDataPacket& packet);
    // The same, taking the values over rather than copying them: once the
    // dataset is open the packet's rows hold Empty values. A refused packet
    // is left as it was.
    void SetDataPacket(TDataPacket&& packet);
    QString XMLData() const;
    void SetXMLData(const QString& xml);
    // Only the XML formats are written; dfBinary raises. Files are written
    // whole or not at all (EInOutError).
    void SaveToFile(const QString& fileName, TDataPacketFormat format = dfXML) const;
    void LoadFromFile(const QString& fileName);

    // The file the dataset loads on open when it has no packet (and saves to
    // on close when it has changes), as the platform's FileName does.
    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& fileName) { m_fileName = fileName; }

    // ---- the provider side (DBClientRemote.cpp) ----
    // Not owned; forgotten when the server component is destroyed.
    TCustomRemoteServer* RemoteServer() const;
    void SetRemoteServer(TCustomRemoteServer* server);
    QString ProviderName() const;
    // Closes the dataset first.
    void SetProviderName(const QString& name);
    QString CommandText() const;
    // Stores the text and makes Params the parameters it names (values of
    // names that stay are kept).
    virtual void SetCommandText(const QString& text);
    TParams& Params() const;
    void FetchParams();
    int PacketRecords() const;
    void SetPacketRecords(int count);
    // Runs CommandText on the provider; returns the rows it affected.
    int Execute();
    virtual int ApplyUpdates(int MaxErrors);
    bool HasAppServer() const;

    TReconcileErrorEvent OnReconcileError;

protected:
    void InternalOpen() override;
    void InternalClose() override;
    void InternalPost() override;
    void InternalDelete() override;
    bool GetCanModify() const override { return !m_readOnly; }
    // A descendant that fetches records elsewhere (a provider) fills packet
    // and returns true. The base has none.
    virtual bool GetDataPacketForOpen(TDataPacket& packet);
    // Loads a packet into the open store (field definitions must match); the
    // second form takes the values over. A row without one value per field
    // raises before any record is loaded.
    void LoadRows(const TDataPacket& packet);
    void LoadRows(TDataPacket&& packet);
    void LogChange(const TRecordStore::Snapshot& before);
    void ClearChangeLog() { m_log.clear(); }

private:
    void ApplyPacketDefs(const TDataPacket& packet);
    void CheckPacketRows(const TDataPacket& packet) const;
    void OpenWithPacket(const TDataPacket* packet, TDataPacket* movable);
    TDataPacket BuildPacket() const;
    static void WritePacketFile(const QString& fileName, const TDataPacket& packet);

    bool m_readOnly = false;
    bool m_logChanges = true;
    bool m_createNew = false;
    // The packet SetDataPacket opens with; m_pendingMovable is the same one
    // when its values may be taken over.
    const TDataPacket* m_pending = nullptr;
    TDataPacket* m_pendingMovable = nullptr;
    QString m_fileName;
    std::vector<TRecordStore::Snapshot> m_log;
    struct TRemote;
    std::shared_ptr<TRemote> m_remote;
    TRemote& remote() const;
    bool FetchFromProvider(TDataPacket& packet);
    void Reconcile(const std::vector<int>& ids, const TDataPacket& delta, const TApplyResult& result,
                   int maxErrors);
};
