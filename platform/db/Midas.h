#pragma once
// The interfaces a client dataset works against: IAppServer, the application
// server as a client sees it through its connection, and IProvider, one of
// its dataset providers, with the records an apply answers. The server side
// (platform/appserver) implements them; this header is all the client
// dataset needs of it.
//
// IAppServer: the late-bound face of an application server, as a client sees
// it through its connection's AppServer.
//
// Methods are called by name with a list of variant arguments passed by
// reference: a method may write into any of them (the output arrays and
// message texts of the suite's server methods) and the caller reads them
// back from the same list after the call. Names are matched without case,
// as automation does. A name the server does not know raises EOleError
// "Method 'X' not supported by automation object"; a call with the wrong
// number of arguments raises EOleSysError "Invalid number of parameters"
// (DISP_E_BADPARAMCOUNT). Anything a method raises reaches the caller as it
// was raised.
//
// Providers are reached by name (without case); an unknown name raises
// EOleError "Provider not exported: X".
//
// IProvider: a dataset provider of an application server, reached by name
// through IAppServer::Provider, and what it answers.
//
// Packets are the client dataset's own TDataPacket (DBClient.h): field
// definitions with their provider flags (pfInKey on key fields) and rows of
// native values, an invalid QVariant standing for Null.
//
// GetRecords runs the command text with the client's parameters and answers
// the fields and rows; maxRecords -1 asks for every row, 0 for the fields
// alone.
//
// ApplyUpdates takes the command text the client opened and the client's
// Delta: rows marked usInserted, usModified (with Original) or usDeleted
// (the values as fetched). Each row is applied on its own; one the server
// refuses is reported in Errors with the server's text and does not undo the
// others. Applied gives, for every row that went through (deletes excepted),
// the row as the table holds it afterwards, in the delta's field order, so
// that values the server assigned (keys posted as 0, identity columns,
// defaults) come back to the client. With maxErrors >= 0 the apply stops as
// soon as more than maxErrors rows have failed; -1 means no limit.
//
// Execute runs a command text that returns no rows; GetParams fills the list
// with the parameters the command text names (the client's FetchParams).
//
// Header-only on purpose: the client dataset works against these interfaces
// without linking the server side.

#include "platform/db/DBClient.h"
#include "platform/db/Params.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <vector>

// TUpdateKind comes with the client dataset (DBClient.h).

struct TUpdateErrorInfo {
    int RecordIndex = -1;  // into the delta's Rows
    TUpdateKind UpdateKind = ukModify;
    QString Message;  // the server's text
    QString SQLState;
    // The row as the table holds it now (empty when there is none), for a
    // reconcile that merges or refreshes.
    std::vector<QVariant> CurrentValues;
};

struct TAppliedRecord {
    int RecordIndex = -1;
    std::vector<QVariant> Values;
};

struct TApplyResult {
    int ErrorCount = 0;
    QList<TUpdateErrorInfo> Errors;
    QList<TAppliedRecord> Applied;
};

class IProvider {
public:
    virtual ~IProvider() = default;

    virtual TDataPacket GetRecords(const QString& commandText, const TParams& params,
                                   int maxRecords = -1) = 0;
    virtual TApplyResult ApplyUpdates(const QString& commandText, const TParams& params,
                                      const TDataPacket& delta, int maxErrors) = 0;
    // Rows affected.
    virtual int Execute(const QString& commandText, const TParams& params) = 0;
    virtual void GetParams(const QString& commandText, TParams& params) = 0;
};

class IAppServer {
public:
    virtual ~IAppServer() = default;

    // Late-bound call: args are read and written in place.
    virtual QVariant Call(const QString& method, QVariantList& args) = 0;
    QVariant Call(const QString& method)
    {
        QVariantList none;
        return Call(method, none);
    }

    // True when the server answers to that method name.
    virtual bool HasMethod(const QString& method) const = 0;

    virtual QStringList GetProviderNames() const = 0;
    virtual IProvider& Provider(const QString& name) = 0;
};
