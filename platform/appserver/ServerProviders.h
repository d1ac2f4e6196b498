#pragma once
// The providers of the local application server that take the client's
// command text: DtsPTemporal (any one-table statement; reads, and applies
// inserted, changed and deleted rows to that table, see TDataSetProvider)
// and DtsPExiste (a read-only count: the statement must answer the column
// EXISTE; applying to it is refused).
//
// RegisterServerProviders adds both (and the providers of TableProviders.h) to every TOstrakAppServer created
// afterwards; calling it again changes nothing.

#include "platform/appserver/DataSetProvider.h"

class TOstrakAppServer;

class TExisteProvider : public TDataSetProvider {
public:
    explicit TExisteProvider(TADConnection& connection);

protected:
    // Raises EDatabaseError when the statement has no EXISTE column.
    TDataPacket MakePacket(const TADRowSet& rows, int maxRecords) override;
};

void RegisterServerProviders();
