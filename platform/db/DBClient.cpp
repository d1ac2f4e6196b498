/*
 * Converts datasets to XML data packets and back, and tracks their changes. The free functions
 * translate between XML text and a TDataPacket; the dataset methods translate between a
 * TDataPacket and the record store. Loading runs from DataPacketFromXML through SetDataPacket,
 * Open and InternalOpen to LoadRows, with m_pending carrying the packet across Open, which takes
 * no argument. Saving runs from BuildPacket to DataPacketToXML. Changes are held twice: the store
 * knows a record's status and original values, while m_log stacks snapshots for undo, so code that
 * merges or reverts changes in the store must bring m_log into line too.
 */
#include "platform/db/DBClient.h"

#include "platform/core/DateUtils.h"
#include "platform/core/SysUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

// ---------------------------------------------------------------------------
// XML data packet

namespace {

// Pairs a field type with its XML spelling. A null subType marks the plain entry: "i4" alone reads
// as ftInteger, "i4" with "Autoinc" as ftAutoInc.
struct FieldTypeNameOf {
    TFieldType type;
    const char* fieldType;
    const char* subType;
};

// Written with the first entry of a type; read by (fieldtype, subtype).
const FieldTypeNameOf kTypeNames[] = {
    {ftString, "string", nullptr},
    {ftFixedChar, "string", "FixedChar"},
    {ftWideString, "string.uni", nullptr},
    {ftFixedWideChar, "string.uni", "FixedChar"},
    {ftGuid, "string", "Guid"},
    {ftSmallint, "i2", nullptr},
    {ftInteger, "i4", nullptr},
    {ftAutoInc, "i4", "Autoinc"},
    {ftWord, "ui2", nullptr},
    {ftShortint, "i1", nullptr},
    {ftByte, "ui1", nullptr},
    {ftLargeint, "i8", nullptr},
    {ftLongWord, "ui4", nullptr},
    {ftBoolean, "boolean", nullptr},
    {ftFloat, "r8", nullptr},
    {ftCurrency, "r8", "Money"},
    {ftExtended, "r8", "Extended"},
    {ftSingle, "r4", nullptr},
    {ftBCD, "fixed", nullptr},
    {ftFMTBcd, "fixedFMT", nullptr},
    {ftDate, "date", nullptr},
    {ftTime, "time", nullptr},
    {ftDateTime, "dateTime", nullptr},
    {ftTimeStamp, "SQLdateTime", nullptr},
    {ftBytes, "bin.hex", "Bytes"},
    {ftVarBytes, "bin.hex", "VarBytes"},
    {ftBlob, "bin.hex", "Binary"},
    {ftMemo, "bin.hex", "Text"},
    {ftWideMemo, "bin.hex", "WideText"},
    {ftFmtMemo, "bin.hex", "Formatted"},
    {ftGraphic, "bin.hex", "Graphics"},
    {ftTypedBinary, "bin.hex", "TypedBinary"},
    {ftOraBlob, "bin.hex", "OraBlob"},
    {ftOraClob, "bin.hex", "OraClob"},
};

// Returns null for a type that has no entry, which DataPacketToXML turns into an error. The
// pointer leads into the static table, so it stays valid.
const FieldTypeNameOf* FindType(TFieldType type)
{
    for (const FieldTypeNameOf& t : kTypeNames)
        if (t.type == type)
            return &t;
    return nullptr;
}

// Declared noreturn so that callers may end a function or a switch case with it and need no dummy
// return value.
[[noreturn]] void PacketError(const QString& what)
{
    throw EDatabaseError(QStringLiteral("Invalid data packet: %1").arg(what));
}

// Looks for an exact match of both names in one pass and remembers the plain entry on the way.
// "string" with "Guid" gives ftGuid; "string" with a subtype that matches no entry gives ftString.
TFieldType TypeFromNames(const QString& fieldType, const QString& subType)
{
    const FieldTypeNameOf* plain = nullptr;
    for (const FieldTypeNameOf& t : kTypeNames) {
        if (fieldType.compare(QLatin1String(t.fieldType), Qt::CaseInsensitive) != 0)
            continue;
        if (t.subType && subType.compare(QLatin1String(t.subType), Qt::CaseInsensitive) == 0)
            return t.type;
        if (!t.subType && !plain)
            plain = &t;
    }
    if (plain)
        return plain->type;
    // The table has no plain "bin.hex" entry, so a missing or unknown subtype arrives here and is
    // read as a general blob instead of being refused.
    if (fieldType.compare(QLatin1String("bin.hex"), Qt::CaseInsensitive) == 0)
        return ftBlob;
    PacketError(QStringLiteral("unknown field type '%1'").arg(fieldType));
}

// The width is a minimum: Pad(7, 2) gives "07", but a number with more digits is not cut.
QString Pad(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// Gives eight digits without separators for a four-digit year, the exact length ParseDate insists
// on.
QString DateText(TDateTime d)
{
    int y, m, day;
    DecodeDate(d, y, m, day);
    return Pad(y, 4) + Pad(m, 2) + Pad(day, 2);
}

// The milliseconds follow the seconds without a separator: 9:05:07 and 45 ms becomes
// "09:05:07045", which ParseTime takes apart by position.
QString TimeText(TDateTime d)
{
    int h, n, s, ms;
    DecodeTime(d, h, n, s, ms);
    return Pad(h, 2) + u':' + Pad(n, 2) + u':' + Pad(s, 2) + Pad(ms, 3);
}

TDateTime ParseDate(const QString& s)
{
    bool okY, okM, okD;
    const int y = s.mid(0, 4).toInt(&okY), m = s.mid(4, 2).toInt(&okM), d = s.mid(6, 2).toInt(&okD);
    TDateTime result;
    // The size and number checks come first, so TryEncodeDate sees only numbers that were really
    // read; it then refuses impossible dates such as "20230230".
    if (s.size() != 8 || !okY || !okM || !okD || !TryEncodeDate(y, m, d, result))
        PacketError(QStringLiteral("invalid date '%1'").arg(s));
    return result;
}

TDateTime ParseTime(const QString& s)
{
    // hh:nn:sszzz
    bool ok1, ok2, ok3, ok4 = true;
    const int h = s.mid(0, 2).toInt(&ok1), n = s.mid(3, 2).toInt(&ok2), sec = s.mid(6, 2).toInt(&ok3);
    // The milliseconds are optional. "09:05:07" gives 0, and ok4 starts as true because nothing is
    // parsed in that case.
    const int ms = s.size() > 8 ? s.mid(8, 3).toInt(&ok4) : 0;
    TDateTime result;
    if (s.size() < 8 || !ok1 || !ok2 || !ok3 || !ok4 || !TryEncodeTime(h, n, sec, ms, result))
        PacketError(QStringLiteral("invalid time '%1'").arg(s));
    return result;
}

QString ValueText(const QVariant& v, TFieldType type)
{
    if (IsBlobType(type) || type == ftBytes || type == ftVarBytes) {
        // Text held as a QString passes through UTF-8 before base64, which ParseValue undoes for
        // memo types with fromUtf8.
        const QByteArray bytes = v.typeId() == QMetaType::QString ? v.toString().toUtf8() : v.toByteArray();
        return QString::fromLatin1(bytes.toBase64());
    }
    switch (type) {
        case ftBoolean:
            return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        case ftDate:
            return DateText(v.toDouble());
        case ftTime:
            return TimeText(v.toDouble());
        case ftDateTime:
        case ftTimeStamp:
            return DateText(v.toDouble()) + u'T' + TimeText(v.toDouble());
        default:
            break;
    }
    // Seventeen significant digits are enough for a double to be read back as exactly the same
    // value.
    if (IsFloatType(type))
        return QString::number(v.toDouble(), 'g', 17);
    if (IsIntegerType(type))
        return QString::number(v.toLongLong());
    return v.toString();
}

// Characters of a text as the server counts them (a pair of UTF-16
// surrogates is one).
qsizetype CharacterCount(const QString& s)
{
    qsizetype n = 0;
    // The inner increment steps over the low half of a pair, so a letter followed by one surrogate
    // pair has size 3 but counts as 2. A lone surrogate still counts as one.
    for (qsizetype i = 0; i < s.size(); ++i, ++n)
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
    return n;
}

// A value longer than its field's WIDTH would end up in a record the field
// cannot hold: the packet is damaged.
void CheckWidth(const QVariant& value, const TDataPacketField& f, int row)
{
    // A FIELD without WIDTH is read with Size 0, which means no limit here. A Null has no length
    // to check.
    if (f.Size <= 0 || !value.isValid())
        return;
    qsizetype length = -1;
    switch (f.DataType) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftFixedWideChar:
            length = CharacterCount(value.toString());
            break;
        case ftBytes:
        case ftVarBytes:
            length = value.toByteArray().size();
            break;
        // Size is not compared for the remaining types; for ftBCD, for instance, it holds the
        // number of decimals and not a length.
        default:
            return;
    }
    if (length > f.Size)
        PacketError(QStringLiteral("row %1: the value of field '%2' is %3 long, more than its width %4")
                        .arg(row)
                        .arg(f.Name)
                        .arg(length)
                        .arg(f.Size));
}

// The counterpart of ValueText. It is called only for attributes that are present, so an empty
// string here is an empty value and not a Null; for a number or a date that is an error.
QVariant ParseValue(const QString& s, TFieldType type)
{
    // Memo types are tested first because they must come back as text, whereas the next branch
    // gives raw bytes.
    if (IsMemoType(type))
        return QString::fromUtf8(QByteArray::fromBase64(s.toLatin1()));
    if (IsBlobType(type) || type == ftBytes || type == ftVarBytes)
        return QByteArray::fromBase64(s.toLatin1());
    bool ok = true;
    switch (type) {
        case ftBoolean:
            if (s.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
                return true;
            if (s.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
                return false;
            // Does not return, so control cannot fall into the date case below.
            PacketError(QStringLiteral("invalid boolean '%1'").arg(s));
        case ftDate:
            return ParseDate(s);
        case ftTime:
            return ParseTime(s);
        case ftDateTime:
        case ftTimeStamp: {
            const int t = int(s.indexOf(u'T'));
            // Without a "T" the text is a date alone, and the result has no time part.
            if (t < 0)
                return ParseDate(s);
            const TDateTime d = ParseDate(s.left(t));
            const TDateTime tm = ParseTime(s.mid(t + 1));
            // In a negative TDateTime the time fraction counts away from zero. Day -2 at 06:00 is
            // therefore -2.25; adding would give -1.75, which is a time on day -1.
            return d >= 0 ? d + tm : d - tm;
        }
        case ftLargeint:
        case ftLongWord: {
            // Read with 64 bits because ftLongWord goes up to 4294967295, beyond what the toInt
            // branch below can take.
            const qlonglong n = s.toLongLong(&ok);
            if (!ok)
                PacketError(QStringLiteral("invalid number '%1'").arg(s));
            return QVariant::fromValue<qlonglong>(n);
        }
        default:
            break;
    }
    if (IsIntegerType(type)) {
        // toInt also fails on overflow, so 3000000000 in an "i4" field is refused and not wrapped.
        const int n = s.toInt(&ok);
        if (!ok)
            PacketError(QStringLiteral("invalid number '%1'").arg(s));
        return n;
    }
    if (IsFloatType(type)) {
        const double d = s.toDouble(&ok);
        if (!ok)
            PacketError(QStringLiteral("invalid number '%1'").arg(s));
        return d;
    }
    return s;
}

// Writes one ROW element. State 0 is left out because the reader takes a missing RowState as 0. A
// Null is left out as well, while an empty text writes an empty attribute, so the two remain
// distinct.
void WriteRow(QXmlStreamWriter& w, const TDataPacket& packet, const std::vector<QVariant>& values,
              int rowState)
{
    w.writeEmptyElement(QStringLiteral("ROW"));
    if (rowState != 0)
        w.writeAttribute(QStringLiteral("RowState"), QString::number(rowState));
    // Stops at the shorter of the two lists, so a row with fewer values than fields writes just
    // the values it has.
    for (int i = 0; i < packet.Fields.size() && size_t(i) < values.size(); ++i)
        if (values[size_t(i)].isValid())
            w.writeAttribute(packet.Fields[i].Name, ValueText(values[size_t(i)], packet.Fields[i].DataType));
}

}  // namespace

// Builds the whole text in memory. A field type without a table entry raises, so the caller gets
// either a complete packet or an exception.
QByteArray DataPacketToXML(const TDataPacket& packet)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("DATAPACKET"));
    w.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.0"));
    w.writeStartElement(QStringLiteral("METADATA"));
    w.writeStartElement(QStringLiteral("FIELDS"));
    for (const TDataPacketField& f : packet.Fields) {
        const FieldTypeNameOf* t = FindType(f.DataType);
        if (!t)
            throw EDatabaseError(QStringLiteral("Field '%1' is of an unknown type").arg(f.Name));
        w.writeEmptyElement(QStringLiteral("FIELD"));
        w.writeAttribute(QStringLiteral("attrname"), f.Name);
        w.writeAttribute(QStringLiteral("fieldtype"), QLatin1String(t->fieldType));
        // For these types Size is the number of decimals and Precision the number of digits:
        // Precision 18 with Size 4 is written as WIDTH 18 and DECIMALS 4. The reader swaps them
        // back the same way.
        if (f.DataType == ftBCD || f.DataType == ftFMTBcd) {
            w.writeAttribute(QStringLiteral("DECIMALS"), QString::number(f.Size));
            w.writeAttribute(QStringLiteral("WIDTH"), QString::number(f.Precision));
        } else if (f.DataType == ftWideString || f.DataType == ftFixedWideChar) {
            // Wide text states its width at two per character, so Size 20 is written as WIDTH 40
            // and halved again on reading. Change both sides together.
            w.writeAttribute(QStringLiteral("WIDTH"), QString::number(f.Size * 2));
        } else if (IsStringType(f.DataType) && !IsBlobType(f.DataType)) {
            w.writeAttribute(QStringLiteral("WIDTH"), QString::number(f.Size));
        } else if (f.DataType == ftBytes || f.DataType == ftVarBytes) {
            w.writeAttribute(QStringLiteral("WIDTH"), QString::number(f.Size));
        }
        if (t->subType)
            w.writeAttribute(QStringLiteral("SUBTYPE"), QLatin1String(t->subType));
        if (f.Attributes.Contains(faRequired))
            w.writeAttribute(QStringLiteral("required"), QStringLiteral("true"));
        if (f.Attributes.Contains(faReadonly))
            w.writeAttribute(QStringLiteral("readonly"), QStringLiteral("true"));
        if (f.Attributes.Contains(faHiddenCol))
            w.writeAttribute(QStringLiteral("hidden"), QStringLiteral("true"));
        // Written only when it differs from the default in TDataPacketField; on reading, a missing
        // attribute leaves that same default in place.
        if (f.ProviderFlags != TProviderFlags{pfInUpdate, pfInWhere})
            w.writeAttribute(QStringLiteral("PROVFLAGS"), QString::number(f.ProviderFlags.Bits()));
    }
    w.writeEndElement();  // FIELDS
    w.writeEmptyElement(QStringLiteral("PARAMS"));
    w.writeEndElement();  // METADATA
    w.writeStartElement(QStringLiteral("ROWDATA"));
    for (const TDataPacketRow& row : packet.Rows) {
        switch (row.Status) {
            case usUnmodified:
                WriteRow(w, packet, row.Values, 0);
                break;
            case usModified:
                // The original must come directly before the new values: the reader holds a
                // RowState 1 row back and accepts only a RowState 8 row after it.
                WriteRow(w, packet, row.Original, 1);
                WriteRow(w, packet, row.Values, 8);
                break;
            case usInserted:
                WriteRow(w, packet, row.Values, 4);
                break;
            case usDeleted:
                // Prefers the values from before the deletion, and falls back to the current ones
                // when the row carries no original.
                WriteRow(w, packet, row.Original.empty() ? row.Values : row.Original, 2);
                break;
        }
    }
    w.writeEndElement();  // ROWDATA
    w.writeEndElement();  // DATAPACKET
    w.writeEndDocument();
    return out;
}

// Walks the XML with a pull parser. readNextStartElement returns false both at the end of the
// parent element and on broken XML, so the loops simply end and the hasError check after them
// reports the failure. A new branch must consume its element, with an inner loop or
// skipCurrentElement, or the nesting of the loops goes wrong.
TDataPacket DataPacketFromXML(const QByteArray& xml)
{
    TDataPacket packet;
    QXmlStreamReader r(xml);
    if (!r.readNextStartElement() || r.name() != QLatin1String("DATAPACKET"))
        PacketError(QStringLiteral("DATAPACKET expected"));
    bool sawMetadata = false;
    // Holds the values of a RowState 1 row until the RowState 8 row that completes it arrives.
    std::vector<QVariant> pendingOriginal;
    bool hasPendingOriginal = false;
    while (r.readNextStartElement()) {
        if (r.name() == QLatin1String("METADATA")) {
            sawMetadata = true;
            while (r.readNextStartElement()) {
                if (r.name() == QLatin1String("FIELDS")) {
                    while (r.readNextStartElement()) {
                        if (r.name() != QLatin1String("FIELD"))
                            PacketError(QStringLiteral("FIELD expected"));
                        const auto a = r.attributes();
                        TDataPacketField f;
                        f.Name = a.value(QLatin1String("attrname")).toString();
                        // The name is essential, since the rows find their values by using it as
                        // an attribute name.
                        if (f.Name.isEmpty())
                            PacketError(QStringLiteral("field without attrname"));
                        f.DataType = TypeFromNames(a.value(QLatin1String("fieldtype")).toString(),
                                                   a.value(QLatin1String("SUBTYPE")).toString());
                        // A missing or unreadable WIDTH gives 0, which CheckWidth takes as
                        // unlimited.
                        const int width = a.value(QLatin1String("WIDTH")).toInt();
                        if (f.DataType == ftBCD || f.DataType == ftFMTBcd) {
                            f.Size = a.value(QLatin1String("DECIMALS")).toInt();
                            f.Precision = width;
                        } else if (f.DataType == ftWideString || f.DataType == ftFixedWideChar) {
                            f.Size = width / 2;
                        } else {
                            f.Size = width;
                        }
                        if (a.value(QLatin1String("required")) == QLatin1String("true"))
                            f.Attributes.Include(faRequired);
                        if (a.value(QLatin1String("readonly")) == QLatin1String("true"))
                            f.Attributes.Include(faReadonly);
                        if (a.value(QLatin1String("hidden")) == QLatin1String("true"))
                            f.Attributes.Include(faHiddenCol);
                        if (a.hasAttribute(QLatin1String("PROVFLAGS")))
                            f.ProviderFlags =
                                TProviderFlags::FromBits(a.value(QLatin1String("PROVFLAGS")).toUInt());
                        packet.Fields.append(f);
                        // Moves past the end of this FIELD so that the loop finds its next
                        // sibling.
                        r.skipCurrentElement();
                    }
                } else {
                    r.skipCurrentElement();
                }
            }
        } else if (r.name() == QLatin1String("ROWDATA")) {
            // The rows can be read only once the fields are known, because these supply both the
            // attribute names and the types to parse by.
            if (!sawMetadata)
                PacketError(QStringLiteral("METADATA expected before ROWDATA"));
            int rowNumber = 0;
            while (r.readNextStartElement()) {
                if (r.name() != QLatin1String("ROW"))
                    PacketError(QStringLiteral("ROW expected"));
                ++rowNumber;
                const auto a = r.attributes();
                // Starts with invalid QVariants, that is Nulls, so a field whose attribute is
                // absent needs no further handling. Attributes that match no field are ignored.
                std::vector<QVariant> values(size_t(packet.Fields.size()));
                for (int i = 0; i < packet.Fields.size(); ++i) {
                    const QString name = packet.Fields[i].Name;
                    if (a.hasAttribute(name)) {
                        values[size_t(i)] = ParseValue(a.value(name).toString(), packet.Fields[i].DataType);
                        CheckWidth(values[size_t(i)], packet.Fields[i], rowNumber);
                    }
                }
                // A row without the attribute gives 0 and so counts as unmodified.
                const int state = a.value(QLatin1String("RowState")).toInt();
                // The original of a modified row (1) stands right before it (8).
                if (hasPendingOriginal && state != 8)
                    PacketError(QStringLiteral("row %1 is the original of a modified row (RowState 1) and no "
                                               "modified row follows it")
                                    .arg(rowNumber - 1));
                TDataPacketRow row;
                switch (state) {
                    case 0:
                        row.Values = std::move(values);
                        packet.Rows.push_back(std::move(row));
                        break;
                    case 1:
                        pendingOriginal = std::move(values);
                        hasPendingOriginal = true;
                        break;
                    case 8:
                        row.Status = usModified;
                        row.Values = std::move(values);
                        if (!hasPendingOriginal)
                            PacketError(QStringLiteral("row %1 is a modified row (RowState 8) without its "
                                                       "original before it")
                                            .arg(rowNumber));
                        row.Original = std::move(pendingOriginal);
                        // Cleared so that a second RowState 8 row cannot reuse the original that
                        // has just been moved out.
                        hasPendingOriginal = false;
                        packet.Rows.push_back(std::move(row));
                        break;
                    case 4:
                        row.Status = usInserted;
                        row.Values = std::move(values);
                        packet.Rows.push_back(std::move(row));
                        break;
                    case 2:
                        row.Status = usDeleted;
                        // Copied here, before the next line moves the values away. A deleted row
                        // thus holds the same values as original and as current.
                        row.Original = values;
                        row.Values = std::move(values);
                        packet.Rows.push_back(std::move(row));
                        break;
                    default:
                        PacketError(QStringLiteral("unknown RowState %1").arg(state));
                }
                r.skipCurrentElement();
            }
            // Catches an original that is the last row. When the XML itself is broken this is left
            // alone, so that the parser's error is reported and not this consequence of it.
            if (hasPendingOriginal && !r.hasError())
                PacketError(QStringLiteral("row %1 is the original of a modified row (RowState 1) and no "
                                           "modified row follows it")
                                .arg(rowNumber));
        } else {
            r.skipCurrentElement();
        }
    }
    // Tested before the missing METADATA, since text that breaks off early may be the reason why
    // it was not seen.
    if (r.hasError())
        PacketError(r.errorString());
    if (!sawMetadata)
        PacketError(QStringLiteral("METADATA missing"));
    return packet;
}

// ---------------------------------------------------------------------------
// TClientDataSet

TClientDataSet::TClientDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

// Closes here because a virtual call made from the base destructor would no longer reach this
// class's InternalClose, which saves the changes of a file-backed dataset.
TClientDataSet::~TClientDataSet()
{
    try {
        Close();
    } catch (...) {
        // A failing handler must not escape a destructor.
    }
}

void TClientDataSet::SetLogChanges(bool logChanges)
{
    if (logChanges == m_logChanges)
        return;
    // Switching the log off accepts the changes made so far. The flag is set afterwards, so if
    // merging raises, logging stays on.
    if (!logChanges && Active())
        MergeChangeLog();
    m_logChanges = logChanges;
}

// Opens the dataset empty. Definitions already present win; only without them are they derived
// from the persistent fields.
void TClientDataSet::CreateDataSet()
{
    CheckInactive();
    if (FieldDefs().Count() == 0 && Fields().Count() > 0)
        InitFieldDefsFromFields();
    if (FieldDefs().Count() == 0)
        DatabaseError(QStringLiteral("Cannot create a dataset without fields"), this);
    // Tells InternalOpen to skip its search for a packet. It is reset on success and on failure,
    // or a later plain Open would come up empty instead of loading.
    m_createNew = true;
    try {
        Open();
    } catch (...) {
        m_createNew = false;
        throw;
    }
    m_createNew = false;
}

// Replaces the definitions with the packet's fields. Provider flags are not carried over here;
// InternalOpen puts them on the fields once those exist.
void TClientDataSet::ApplyPacketDefs(const TDataPacket& packet)
{
    FieldDefs().Clear();
    for (const TDataPacketField& f : packet.Fields) {
        TFieldDef* def = FieldDefs().Add(f.Name, f.DataType, f.Size, false);
        def->SetPrecision(f.Precision);
        def->SetAttributes(f.Attributes);
    }
    FieldDefs().SetUpdated(true);
}

// Returning false makes InternalOpen raise its error about the missing provider or packet.
bool TClientDataSet::GetDataPacketForOpen(TDataPacket& packet)
{
    return FetchFromProvider(packet);
}

// Picks the first source that applies: an empty dataset for CreateDataSet, the packet from
// OpenWithPacket, the file if it exists, then GetDataPacketForOpen. Finding none is an error.
void TClientDataSet::InternalOpen()
{
    // Snapshots refer to records by id, and ids from an earlier opening mean nothing for the
    // records about to be loaded.
    m_log.clear();
    if (m_createNew) {
        InitFields();
        return;
    }
    // A packet read or fetched here is ours alone: its values move into the
    // store instead of being copied and then thrown away.
    TDataPacket fetched;
    const TDataPacket* packet = m_pending;
    TDataPacket* movable = m_pendingMovable;
    // A file name whose file does not exist yet is no error here; the search goes on to the
    // provider.
    if (!packet && !m_fileName.isEmpty() && QFileInfo::exists(m_fileName)) {
        QFile file(m_fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw EInOutError(
                QStringLiteral("Cannot open file \"%1\". %2").arg(m_fileName, file.errorString()),
                int(file.error()));
        fetched = DataPacketFromXML(file.readAll());
        packet = movable = &fetched;
    } else if (!packet && GetDataPacketForOpen(fetched)) {
        packet = movable = &fetched;
    }
    if (!packet)
        DatabaseError(QStringLiteral("Missing data provider or data packet"), this);
    // The definitions and fields have to be in place before LoadRows, which compares the packet's
    // field count with the store's column count.
    ApplyPacketDefs(*packet);
    InitFields();
    for (const TDataPacketField& pf : packet->Fields)
        if (TField* f = FindField(pf.Name))
            f->SetProviderFlags(pf.ProviderFlags);
    if (movable)
        LoadRows(std::move(*movable));
    else
        LoadRows(*packet);
}

// LoadRows hands the store bare pointers without a length, so a row with too few values would be
// read past its end. Original is not checked here; LoadRows tests its size before using it.
void TClientDataSet::CheckPacketRows(const TDataPacket& packet) const
{
    const qsizetype columns = packet.Fields.size();
    for (const TDataPacketRow& row : packet.Rows)
        if (qsizetype(row.Values.size()) != columns)
            DatabaseError(QStringLiteral("Invalid data packet: row with %1 values for %2 fields")
                              .arg(row.Values.size())
                              .arg(columns),
                          this);
}

// Replays the rows so that the store arrives at the same statuses: a modified row is loaded with
// its original values and then updated, a deleted one is loaded and then removed. Nothing is added
// to m_log, so UndoLastChange does not reach changes that came with a packet.
void TClientDataSet::LoadRows(const TDataPacket& packet)
{
    TRecordStore& store = Store();
    const int columns = store.ColumnCount();
    if (packet.Fields.size() != columns)
        DatabaseError(QStringLiteral("Invalid data packet: %1 fields for %2 columns")
                          .arg(packet.Fields.size())
                          .arg(columns),
                      this);
    if (&packet != m_pending)  // SetDataPacket checked it before closing
        CheckPacketRows(packet);
    store.Reserve(int(packet.Rows.size()));
    for (const TDataPacketRow& row : packet.Rows) {
        switch (row.Status) {
            case usUnmodified:
                store.Load(row.Values.data());
                break;
            case usInserted:
                store.InsertBefore(-1, row.Values.data());
                break;
            case usModified: {
                // An original with the wrong number of values, such as an empty one, is replaced
                // by the current values.
                const auto id = store.Load(row.Original.size() == size_t(columns) ? row.Original.data()
                                                                                  : row.Values.data());
                store.Update(id, row.Values.data());
                break;
            }
            case usDeleted: {
                const auto id = store.Load(row.Original.size() == size_t(columns) ? row.Original.data()
                                                                                  : row.Values.data());
                store.Remove(id);
                break;
            }
        }
    }
}

void TClientDataSet::LoadRows(TDataPacket&& packet)
{
    TRecordStore& store = Store();
    const int columns = store.ColumnCount();
    if (packet.Fields.size() != columns)
        DatabaseError(QStringLiteral("Invalid data packet: %1 fields for %2 columns")
                          .arg(packet.Fields.size())
                          .arg(columns),
                      this);
    // Checked whole before the first value moves, so that a refused packet
    // is left as it came (SetDataPacket checked it before closing).
    if (&packet != m_pending)
        CheckPacketRows(packet);
    store.Reserve(int(packet.Rows.size()));
    for (TDataPacketRow& row : packet.Rows) {
        const bool hasOriginal = row.Original.size() == size_t(columns);
        switch (row.Status) {
            case usUnmodified:
                store.LoadMoving(row.Values.data());
                break;
            case usInserted:
                store.InsertBeforeMoving(-1, row.Values.data());
                break;
            case usModified: {
                // Without an original the current values serve twice, so they are copied here and
                // moved only by the update below. The deleted case uses its values once and can
                // move either set.
                const auto id =
                    hasOriginal ? store.LoadMoving(row.Original.data()) : store.Load(row.Values.data());
                store.UpdateMoving(id, row.Values.data());
                break;
            }
            case usDeleted: {
                const auto id = store.LoadMoving(hasOriginal ? row.Original.data() : row.Values.data());
                store.Remove(id);
                break;
            }
        }
    }
}

void TClientDataSet::InternalClose()
{
    // The platform keeps a file-backed dataset's changes when it closes; a
    // failure to write must not keep the dataset from closing.
    if (!m_fileName.isEmpty() && Store().ChangeCount() > 0) {
        try {
            // Runs before the base class closes, while the store still has the records. The packet
            // includes statuses and originals, so the next open from this file finds the same
            // pending changes.
            WritePacketFile(m_fileName, BuildPacket());
        } catch (const Exception&) {
        }
    }
    m_log.clear();
    TDataSet::InternalClose();
}

// Takes the state from before a change. The newest entry is last, where UndoLastChange takes it
// off.
void TClientDataSet::LogChange(const TRecordStore::Snapshot& before)
{
    m_log.push_back(before);
}

// Wraps the base post with change logging. The state and the old values have to be read first,
// because the base post overwrites the record.
void TClientDataSet::InternalPost()
{
    const bool inserting = State() == dsInsert;
    TRecordStore::Snapshot before;
    if (!inserting)
        before = Store().TakeSnapshot(EditRecordId());
    TDataSet::InternalPost();
    const int id = EditRecordId();
    // With logging off the change is settled in the store at once and leaves nothing to undo or
    // send.
    if (!m_logChanges) {
        Store().Commit(id);
        return;
    }
    // There is no earlier state to snapshot for a new record; existed = false records this, so
    // that undoing the post takes the record away.
    if (inserting) {
        before.id = id;
        before.existed = false;
    }
    LogChange(before);
}

void TClientDataSet::InternalDelete()
{
    // Remembered before the deletion, after which the current record may be a different one.
    const int id = CurrentRecordId();
    TRecordStore::Snapshot before = Store().TakeSnapshot(id);
    TDataSet::InternalDelete();
    if (!m_logChanges) {
        Store().Commit(id);
        return;
    }
    LogChange(before);
}

qint64 TClientDataSet::ChangeCount() const
{
    return Active() ? Store().ChangeCount() : 0;
}

void TClientDataSet::MergeChangeLog()
{
    CheckActive();
    CheckBrowseMode();
    Store().MergeChanges();
    // These snapshots describe states from before the merge, so undo must not reach back past it.
    m_log.clear();
    Resync();
}

void TClientDataSet::CancelUpdates()
{
    CheckActive();
    Cancel();
    // Goes by record id and not through the store's order, so the walk does not depend on a
    // sequence that reverting might alter. Exists filters out ids not in use.
    for (int id = 0; id < Store().Capacity(); ++id)
        if (Store().Exists(id) && Store().Status(id) != usUnmodified)
            Store().Revert(id);
    m_log.clear();
    Resync();
}

// Drops an edit in progress first; that edit was never logged and does not count as the last
// change. Returns false when the log is empty.
bool TClientDataSet::UndoLastChange(bool followChange)
{
    CheckActive();
    Cancel();
    if (m_log.empty())
        return false;
    // Copied, since pop_back destroys the entry while its id is still needed for GotoRecordId.
    const TRecordStore::Snapshot last = m_log.back();
    m_log.pop_back();
    Store().RestoreSnapshot(last);
    Resync();
    if (followChange)
        GotoRecordId(last.id);
    return true;
}

void TClientDataSet::RevertRecord()
{
    CheckActive();
    Cancel();
    const int id = CurrentRecordId();
    // A negative id means there is no current record; that and an unchanged record are quietly
    // ignored.
    if (id < 0 || Store().Status(id) == usUnmodified)
        return;
    Store().Revert(id);
    // Removes every snapshot of this record, or a later undo would bring back a state that has
    // just been reverted. Entries of other records keep their order.
    std::erase_if(m_log, [id](const TRecordStore::Snapshot& s) { return s.id == id; });
    Resync();
}

TDataPacket TClientDataSet::DataPacket() const
{
    CheckActive();
    return BuildPacket();
}

// Copies definitions and rows out of the store without the CheckActive that DataPacket adds. The
// fields follow FieldDefs, so a value's position in a row must match the position of its
// definition.
TDataPacket TClientDataSet::BuildPacket() const
{
    TDataPacket packet;
    for (int i = 0; i < FieldDefs().Count(); ++i) {
        const TFieldDef* def = FieldDefs().Items(i);
        TDataPacketField f;
        f.Name = def->Name();
        f.DataType = def->DataType();
        f.Size = def->Size();
        f.Precision = def->Precision();
        f.Attributes = def->Attributes();
        // The live field, where there is one, supplies the provider flags and can add the required
        // attribute; it never removes one that the definition has.
        if (const TField* field = FindField(def->Name())) {
            f.ProviderFlags = field->ProviderFlags();
            if (field->Required())
                f.Attributes.Include(faRequired);
        }
        packet.Fields.append(f);
    }
    const TRecordStore& store = Store();
    const int columns = store.ColumnCount();
    packet.Rows.reserve(store.Order().size());
    for (int id : store.Order()) {
        TDataPacketRow row;
        row.Status = store.Status(id);
        const QVariant* values = store.Row(id);
        row.Values.assign(values, values + columns);
        // Stays empty when the store has no original for the record, a case that LoadRows and
        // DataPacketToXML handle for deleted rows.
        if (const QVariant* original = store.OriginalRow(id))
            row.Original.assign(original, original + columns);
        packet.Rows.push_back(std::move(row));
    }
    return packet;
}

// Builds the full packet and then drops the unmodified rows, so its cost depends on all records
// and not just the changed ones. The remaining rows keep their order.
TDataPacket TClientDataSet::Delta() const
{
    TDataPacket packet = DataPacket();
    std::erase_if(packet.Rows, [](const TDataPacketRow& r) { return r.Status == usUnmodified; });
    return packet;
}

void TClientDataSet::SetDataPacket(const TDataPacket& packet)
{
    OpenWithPacket(&packet, nullptr);
}

// Passes the same address twice: once as the packet to read, once as permission to move its values
// out. The other overload passes null and so gets copies.
void TClientDataSet::SetDataPacket(TDataPacket&& packet)
{
    OpenWithPacket(&packet, &packet);
}

// Lends the caller's packet to InternalOpen through two members. LoadRows recognises it by its
// address and skips a second row check, which is valid only because the check here comes first.
void TClientDataSet::OpenWithPacket(const TDataPacket* packet, TDataPacket* movable)
{
    // Refused before closing, so that a bad packet leaves the dataset open
    // with its records.
    CheckPacketRows(*packet);
    Close();
    // Read during Open only.
    m_pending = packet;
    m_pendingMovable = movable;
    try {
        Open();
    } catch (...) {
        // The packet belongs to the caller and may be gone after this call, so the pointers are
        // cleared on both ways out; a later Open would otherwise follow a dangling pointer.
        m_pending = nullptr;
        m_pendingMovable = nullptr;
        throw;
    }
    m_pending = nullptr;
    m_pendingMovable = nullptr;
}

QString TClientDataSet::XMLData() const
{
    return QString::fromUtf8(DataPacketToXML(DataPacket()));
}

void TClientDataSet::SetXMLData(const QString& xml)
{
    // Parsing finishes before SetDataPacket starts, so malformed text raises while the dataset is
    // still open. The temporary packet selects the overload that moves.
    SetDataPacket(DataPacketFromXML(xml.toUtf8()));
}

// dfXML and dfXMLUTF8 produce the same file, as the format is only tested for dfBinary.
void TClientDataSet::SaveToFile(const QString& fileName, TDataPacketFormat format) const
{
    if (format == dfBinary)
        DatabaseError(QStringLiteral("The binary data packet format is not supported"), this);
    WritePacketFile(fileName, DataPacket());
}

void TClientDataSet::WritePacketFile(const QString& fileName, const TDataPacket& packet)
{
    // Converted before the file is opened, so a packet that cannot be written leaves the disk
    // untouched.
    const QByteArray xml = DataPacketToXML(packet);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()),
                          int(file.error()));
    // The result needs no check here: QSaveFile remembers a failed write and commit then returns
    // false. Until commit succeeds, a file already under this name keeps its old content.
    file.write(xml);
    if (!file.commit())
        throw EInOutError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()),
                          int(file.error()));
}

// Leaves m_fileName alone, so closing the dataset later does not write back to the file loaded
// here.
void TClientDataSet::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()),
                          int(file.error()));
    // Parsed before closing, so a bad file leaves the dataset as it was.
    SetDataPacket(DataPacketFromXML(file.readAll()));
}

void TClientDataSet::EmptyDataSet()
{
    CheckActive();
    Cancel();
    CheckCanModify();
    // Discards the records without logging deletions, so Delta has nothing to report for them. The
    // column count is kept because the fields remain in use.
    Store().Reset(Store().ColumnCount());
    // The logged ids belong to records that are gone, so undo has nothing left to restore.
    m_log.clear();
    Resync();
}
