#pragma once
// The data types of fields and parameters, in the platform's order (the
// numeric values are the platform's, so a type stored as a number reads back
// as the same kind), and the helpers that tell kinds apart. Shared by fields,
// field definitions and parameters.

#include <QString>
#include <QVariant>

enum class TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo,
    ftOraTimeStamp,
    ftOraInterval,
    ftLongWord,
    ftShortint,
    ftByte,
    ftExtended,
    ftConnection,
    ftParams,
    ftStream,
    ftTimeStampOffset,
    ftObject,
    ftSingle,
};
using enum TFieldType;

// "ftString", "ftInteger" ... (the enumeration's own names).
QString FieldTypeName(TFieldType type);

// Text kinds kept as QString: string, fixed char, wide string, memo, wide memo,
// formatted memo, GUID.
bool IsStringType(TFieldType type);
// Large objects: blob, memo, graphic, formatted memo, wide memo, ole, typed binary.
bool IsBlobType(TFieldType type);
// Memo kinds (text large objects).
bool IsMemoType(TFieldType type);
// Binary kinds kept as QByteArray: bytes, var bytes, blob, graphic, ole ...
bool IsBinaryType(TFieldType type);
bool IsIntegerType(TFieldType type);
bool IsFloatType(TFieldType type);
bool IsDateTimeType(TFieldType type);

// The field type a variant value maps to when nothing else says it
// (parameters assigned through Value): strings ftString (ftWideString for
// long texts is not guessed), int ftInteger, qint64 ftLargeint, double
// ftFloat, bool ftBoolean, QDateTime ftDateTime, QDate ftDate, QTime ftTime,
// QByteArray ftBlob; Empty, Null and anything else ftUnknown.
TFieldType VarTypeToDataType(const QVariant& value);
