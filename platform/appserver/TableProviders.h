#pragma once
// The providers of the local application server that serve the suite's
// screens by name:
//
// - TTableProvider is bound to one table (DtsGnEmpre GN_EMPRE, DtsPGnUempr
//   GN_UEMPR, DtsPGnDloge GN_DLOGE, DtsPCWord GN_CWORD, DtsPDRepo GN_DREPO,
//   the notes' DtsPGnNotas GN_NOTAS, DtsPGnConot GN_CONOT, DtsPGnNfile
//   GN_NFILE, and DtsPGnUsuar GN_USUAR, which is read only).
//   It runs the client's command text (one statement, parameters bound) and
//   applies inserted, changed and deleted rows to its table by primary key,
//   as TDataSetProvider does; a statement that reads or writes any other
//   table is refused with EDatabaseError before it runs.
// - TSelectProvider (DtsPExpExcel) runs any single SELECT a screen sends
//   (each screen's own export query) and refuses to change anything: a
//   statement that would write, and every delta, are refused.
//
// Which tables a statement touches is the server's own plan of it (the
// relations it scans or modifies, views resolved to their tables); a
// statement the server cannot plan is refused with the server's reason.
// Each provider remembers the texts it has accepted.
//
// RegisterTableProviders adds all ten to every TOstrakAppServer created
// afterwards (RegisterServerProviders calls it). A server's settings may
// leave chosen providers out (TAppServerSettings::OmitProviders); a client
// asking for one then gets "Provider not exported".

#include "platform/appserver/DataSetProvider.h"

#include <QSet>
#include <QString>
#include <QStringList>

class TTableProvider : public TDataSetProvider {
public:
    TTableProvider(TADConnection& connection, const QString& providerName, const QString& tableName);

    QString ProviderName() const { return m_providerName; }
    QString TableName() const { return m_tableName; }

    TDataPacket GetRecords(const QString& commandText, const TParams& params, int maxRecords = -1) override;
    TApplyResult ApplyUpdates(const QString& commandText, const TParams& params, const TDataPacket& delta,
                              int maxErrors) override;
    int Execute(const QString& commandText, const TParams& params) override;

private:
    void CheckStatement(const QString& commandText, const TParams& params);

    QString m_providerName;
    QString m_tableName;
    QSet<QString> m_accepted;
};

class TSelectProvider : public TDataSetProvider {
public:
    TSelectProvider(TADConnection& connection, const QString& providerName);

    TDataPacket GetRecords(const QString& commandText, const TParams& params, int maxRecords = -1) override;
    TApplyResult ApplyUpdates(const QString& commandText, const TParams& params, const TDataPacket& delta,
                              int maxErrors) override;
    int Execute(const QString& commandText, const TParams& params) override;

private:
    void CheckStatement(const QString& commandText, const TParams& params);

    QString m_providerName;
    QSet<QString> m_accepted;
};

// What the server's plan of a statement touches: the tables it reads or
// writes (lower case, without schema) and whether it writes at all.
struct TStatementTouches {
    QStringList Tables;
    bool Writes = false;
};
TStatementTouches ADStatementTouches(TADConnection& connection, const QString& commandText,
                                     const TParams& params);

void RegisterTableProviders();
