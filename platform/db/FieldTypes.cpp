/*
 * Sorts field types into families and converts between a type, its printed name and the kind of a
 * variant. The name lookup indexes a table by the enumerator's number, while the family tests are
 * plain membership lists with no shared state. The families overlap on purpose: a memo kind
 * answers true as text, as memo and as blob, so callers that branch on several tests must put the
 * narrower one first. Some types, such as ftBoolean and ftOraInterval, belong to no family.
 */
#include "platform/db/FieldTypes.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QTime>

namespace {
// Must stay in step with TFieldType entry for entry, because the position is the lookup key; a
// type added in the middle of one but not the other shifts every later name.
const char* const kFieldTypeNames[] = {
    "ftUnknown",      "ftString",      "ftSmallint", "ftInteger",       "ftWord",
    "ftBoolean",      "ftFloat",       "ftCurrency", "ftBCD",           "ftDate",
    "ftTime",         "ftDateTime",    "ftBytes",    "ftVarBytes",      "ftAutoInc",
    "ftBlob",         "ftMemo",        "ftGraphic",  "ftFmtMemo",       "ftParadoxOle",
    "ftDBaseOle",     "ftTypedBinary", "ftCursor",   "ftFixedChar",     "ftWideString",
    "ftLargeint",     "ftADT",         "ftArray",    "ftReference",     "ftDataSet",
    "ftOraBlob",      "ftOraClob",     "ftVariant",  "ftInterface",     "ftIDispatch",
    "ftGuid",         "ftTimeStamp",   "ftFMTBcd",   "ftFixedWideChar", "ftWideMemo",
    "ftOraTimeStamp", "ftOraInterval", "ftLongWord", "ftShortint",      "ftByte",
    "ftExtended",     "ftConnection",  "ftParams",   "ftStream",        "ftTimeStampOffset",
    "ftObject",       "ftSingle",
};
}  // namespace

QString FieldTypeName(TFieldType type)
{
    // The range test covers numbers cast to TFieldType from outside, such as a stored type: 9
    // reads "ftDate", while -1 or 52 falls back to "ftUnknown".
    const int i = int(type);
    if (i < 0 || i >= int(std::size(kFieldTypeNames)))
        return QStringLiteral("ftUnknown");
    return QString::fromLatin1(kFieldTypeNames[i]);
}

bool IsStringType(TFieldType type)
{
    switch (type) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftFixedWideChar:
        case ftMemo:
        case ftWideMemo:
        case ftFmtMemo:
        case ftOraClob:
        case ftGuid:
            return true;
        default:
            return false;
    }
}

bool IsMemoType(TFieldType type)
{
    return type == ftMemo || type == ftWideMemo || type == ftFmtMemo || type == ftOraClob;
}

bool IsBlobType(TFieldType type)
{
    switch (type) {
        case ftBlob:
        case ftMemo:
        case ftGraphic:
        case ftFmtMemo:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
        case ftOraBlob:
        case ftOraClob:
        case ftWideMemo:
            return true;
        default:
            return false;
    }
}

// Wider than the blobs in one direction and narrower in the other: ftBytes, ftVarBytes and
// ftStream count here but not in IsBlobType, and the memo kinds are left out because they hold
// text.
bool IsBinaryType(TFieldType type)
{
    switch (type) {
        case ftBytes:
        case ftVarBytes:
        case ftBlob:
        case ftGraphic:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
        case ftOraBlob:
        case ftStream:
            return true;
        default:
            return false;
    }
}

bool IsIntegerType(TFieldType type)
{
    switch (type) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint:
        case ftLongWord:
        case ftShortint:
        case ftByte:
            return true;
        default:
            return false;
    }
}

// Decimal kinds such as ftBCD and ftCurrency count as floats here.
bool IsFloatType(TFieldType type)
{
    switch (type) {
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftFMTBcd:
        case ftExtended:
        case ftSingle:
            return true;
        default:
            return false;
    }
}

bool IsDateTimeType(TFieldType type)
{
    return type == ftDate || type == ftTime || type == ftDateTime || type == ftTimeStamp ||
           type == ftOraTimeStamp || type == ftTimeStampOffset;
}

TFieldType VarTypeToDataType(const QVariant& value)
{
    switch (value.typeId()) {
        case QMetaType::QString:
        case QMetaType::QChar:
            return ftString;
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::SChar:
        case QMetaType::UChar:
            return ftSmallint;
        case QMetaType::Int:
            return ftInteger;
        case QMetaType::UInt:
            return ftLongWord;
        // Long is 32 or 64 bits wide depending on the platform, so it takes the wide type in both
        // cases.
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
            return ftLargeint;
        case QMetaType::Double:
        case QMetaType::Float:
            return ftFloat;
        case QMetaType::Bool:
            return ftBoolean;
        case QMetaType::QDateTime:
            return ftDateTime;
        case QMetaType::QDate:
            return ftDate;
        case QMetaType::QTime:
            return ftTime;
        case QMetaType::QByteArray:
            return ftBlob;
        // An invalid variant lands here too. TParam::SetValue relies on that: a Null given first
        // leaves the type open for a later value to decide.
        default:
            return ftUnknown;
    }
}
