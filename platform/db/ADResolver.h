#pragma once
// The resolver shared by the live query (TADQuery) and the server's dataset
// provider: it writes one changed record to the single table a statement
// reads from, by primary key, and reads back what the table holds.
//
// TADUpdateTable describes that table for a statement's result columns:
// the table (all columns that come from a table must come from the same
// one), its key and, per result column, the table column it is (empty for
// expressions). ADApplyRecord sends an insert, update or delete as one
// statement with every value bound, and fills applied with the row as the
// table now holds it (RETURNING), so server-assigned values come back: a
// Null column the server fills is left out of an insert, and an integer key
// column posted as 0 gets the highest number plus one among the rows that
// share the other key columns.
//
// An update or delete finds its row by the original values: the key and, by
// the update mode, every other field marked pfInWhere (upWhereAll), the
// fields it changes (upWhereChanged) or nothing more (upWhereKeyOnly);
// blobs and memos are never compared, Null is compared as Null, a time to
// the millisecond it was read with, a floating number in the column's own
// precision. A table without a key is located by every comparable column.
// When no row matches, nothing is written: EDatabaseError "Record changed by
// another user" when the row is still there under its key (someone changed
// it since it was read), "Record not found or changed by another user"
// when it is not. Values are
// in the dataset's native form (TDateTime doubles for dates, invalid QVariant
// for Null).

#include "platform/db/ADConnection.h"
#include "platform/db/ADMetadata.h"
#include "platform/db/DBClient.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

struct TADUpdateTable {
    QString Name;
    quint32 Oid = 0;
    QStringList KeyFields;
    QList<TADColumnInfo> Columns;
    // Per result column: the table column, or empty.
    QStringList TableColumn;
    // Why the statement cannot be resolved, if so.
    QString Problem;

    int ColumnIndex(const QString& name) const;
    bool IsKey(const QString& column) const { return KeyFields.contains(column, Qt::CaseInsensitive); }
};

// The description is read from the catalog, or taken again from the last
// one made for a result of the same columns (names, tables, types) in the
// same definition epoch of the session (see ADDefinitionEpoch).
TADUpdateTable ADDescribeUpdateTable(TADConnection& connection, const QList<TADColumnDesc>& result);

// A number that stays the same while the definitions of the tables the
// session has read cannot have changed under it: inside one transaction (the
// session's locks keep other sessions' DDL off the tables it read), with no
// statement but SELECT/INSERT/UPDATE/DELETE-like ones sent through this
// layer since (DDL, SET, savepoint rollback, transaction end renew it) and
// no prepared statement found stale. Unique across sessions; 0 outside a
// healthy transaction, where there is no such guarantee. Work sent by other
// means (TADConnection::Database()) is not seen.
quint64 ADDefinitionEpoch(const TADConnection& connection);

void ADApplyRecord(TADConnection& connection, const TADUpdateTable& table,
                   const QList<TDataPacketField>& fields, const TDataPacketRow& row, TUpdateKind kind,
                   std::vector<QVariant>& applied, TUpdateMode mode = upWhereKeyOnly);
// The statement ADApplyRecord sends for a record, built without touching
// the session, and what its rows mean, for a caller that sends many
// records' statements together. ADRecordStatement gives false for a record
// that needs the session before its statement can be built (an integer key
// posted as 0 takes the next number) or whose statement could match more
// than one row (no key, a Null key value), which only ADApplyRecord
// resolves; it raises what ADApplyRecord raises before running anything.
// ADRecordApplied fills applied from the statement's rows, or raises as
// ADApplyRecord does when no row matched.
struct TADRecordStatement {
    QString SQL;
    QVariantList Values;
};
bool ADRecordStatement(const TADUpdateTable& table, const QList<TDataPacketField>& fields,
                       const TDataPacketRow& row, TUpdateKind kind, TUpdateMode mode,
                       TADRecordStatement& statement);
void ADRecordApplied(TADConnection& connection, const TADUpdateTable& table,
                     const QList<TDataPacketField>& fields, const TDataPacketRow& row, TUpdateKind kind,
                     const TADRowSet& rows, std::vector<QVariant>& applied);
// The row as the table holds it now (located by the key of the new values
// for an insert, of the original ones otherwise), or empty.
std::vector<QVariant> ADCurrentRecord(TADConnection& connection, const TADUpdateTable& table,
                                      const QList<TDataPacketField>& fields, const TDataPacketRow& row);

// A native value as a value to bind (Null(); QDate / QDateTime / QTime for
// the date kinds).
QVariant PacketValueToParam(const QVariant& native, TFieldType type);
// A value of a TADRowSet in the native form of a field of that type.
QVariant RowSetValueToPacket(const QVariant& value, TFieldType type);
