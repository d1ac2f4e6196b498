/*
 * Copies values between QVariant and the OstrakVariant struct that crosses the library boundary.
 * Outgoing values are built depth first by AbiBuild, with strings and array buffers on the C heap,
 * and AbiClear walks the same tree to free them. Incoming values are only read: OstrakAbiToVariant
 * copies them and leaves the host's memory alone. Both directions raise EVariantTypeCastError
 * through AbiCastError for a value they cannot express.
 */
#include "platform/core/ExportAbi.h"

#include <QDateTime>
#include <QStringDecoder>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/core/Variants.h"

namespace {

[[noreturn]] void AbiCastError(const QString& what)
{
    throw EVariantTypeCastError(QStringLiteral("Could not convert variant: %1").arg(what));
}

// Frees the contents of a variant the library filled, leaving it Empty.
void AbiClear(OstrakVariant& v)
{
    if (v.Kind == OSTRAK_VAR_STRING) {
        std::free(v.Value.String);
    } else if (v.Kind == OSTRAK_VAR_ARRAY) {
        // The elements own strings and buffers of their own, so they are cleared before the block
        // that holds them goes.
        for (int32_t i = 0; i < v.Value.Array.Count; ++i)
            AbiClear(v.Value.Array.Items[i]);
        std::free(v.Value.Array.Items);
    }
    // Wiping the struct drops the freed pointers, so clearing it a second time frees nothing
    // twice.
    std::memset(&v, 0, sizeof v);
}

// Builds the host's copy into out; on failure frees what it made and raises.
void AbiBuild(const QVariant& value, OstrakVariant& out)
{
    std::memset(&out, 0, sizeof out);
    const TVarType type = VarType(value);
    // A byte array is kept out of this branch so that it reaches the default case below and
    // raises.
    if (VarIsArray(value) && type != (varArray | varByte)) {
        const QVariantList items = VarArrayElements(value);
        OstrakVariant* buffer = nullptr;
        if (!items.isEmpty()) {
            // An empty array skips the allocation and goes out with Count 0 and null Items, a pair
            // OstrakAbiToVariant accepts.
            buffer = static_cast<OstrakVariant*>(std::calloc(size_t(items.size()), sizeof(OstrakVariant)));
            if (!buffer)
                throw std::bad_alloc();
        }
        for (qsizetype i = 0; i < items.size(); ++i) {
            try {
                AbiBuild(items[i], buffer[i]);
            } catch (...) {
                // Element i has cleaned up after itself, so only the finished ones before it are
                // cleared: if items[2] fails, buffer[0] and buffer[1] are released, then the
                // buffer.
                for (qsizetype j = 0; j < i; ++j)
                    AbiClear(buffer[j]);
                std::free(buffer);
                throw;
            }
        }
        out.Kind = OSTRAK_VAR_ARRAY;
        out.Value.Array.Items = buffer;
        out.Value.Array.Count = int32_t(items.size());
        return;
    }
    switch (type) {
        case varEmpty:
            out.Kind = OSTRAK_VAR_EMPTY;
            return;
        case varNull:
            out.Kind = OSTRAK_VAR_NULL;
            return;
        case varBoolean:
        case varSmallint:
        case varInteger:
        case varShortInt:
        case varByte:
        case varWord:
        case varLongWord:
        case varInt64:
        case varUInt64:
            out.Kind = OSTRAK_VAR_INTEGER;
            out.Value.Integer = VarToInt64(value);
            return;
        case varSingle:
        case varDouble:
        case varCurrency:
            out.Kind = OSTRAK_VAR_DOUBLE;
            out.Value.Double = VarToDouble(value);
            return;
        case varDate:
            out.Kind = OSTRAK_VAR_DATE;
            out.Value.Date = VarToDateTime(value);
            return;
        case varString:
            out.Kind = OSTRAK_VAR_STRING;
            out.Value.String = OstrakAbiNewString(value.toString());
            return;
        default:
            AbiCastError(QStringLiteral("type (%1) has no form for the host").arg(VarTypeAsText(type)));
    }
}

}  // namespace

char* OstrakAbiNewString(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // One byte more than the text, for the closing zero.
    char* copy = static_cast<char*>(std::malloc(size_t(utf8.size()) + 1));
    if (!copy)
        throw std::bad_alloc();
    std::memcpy(copy, utf8.constData(), size_t(utf8.size()));
    copy[utf8.size()] = '\0';
    return copy;
}

QString OstrakAbiReadString(const char* text)
{
    // An empty text stays a string: a null QString would read as Null.
    if (!text || !*text)
        return QStringLiteral("");
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString result = decoder(QByteArrayView(text, qsizetype(std::strlen(text))));
    // The error flag is valid only now, after the conversion to QString above has run the decoder.
    if (decoder.hasError())
        AbiCastError(QStringLiteral("the string is not UTF-8"));
    return result;
}

void OstrakAbiFreeString(char* text)
{
    std::free(text);
}

void OstrakAbiFreeVariant(OstrakVariant* value)
{
    if (value)
        AbiClear(*value);
}

QVariant OstrakAbiToVariant(const OstrakVariant* value)
{
    if (!value)
        return QVariant();
    switch (value->Kind) {
        case OSTRAK_VAR_EMPTY:
            return QVariant();
        case OSTRAK_VAR_NULL:
            return Null();
        case OSTRAK_VAR_INTEGER:
            // Values that fit an int come back as int, wider ones as qlonglong: 2147483647 is an
            // int, 2147483648 is not.
            if (value->Value.Integer >= std::numeric_limits<int>::min() &&
                value->Value.Integer <= std::numeric_limits<int>::max())
                return QVariant(int(value->Value.Integer));
            return QVariant(qlonglong(value->Value.Integer));
        case OSTRAK_VAR_DOUBLE:
            return QVariant(value->Value.Double);
        case OSTRAK_VAR_DATE:
            return VarFromDateTime(value->Value.Date);
        case OSTRAK_VAR_STRING:
            return QVariant(OstrakAbiReadString(value->Value.String));
        case OSTRAK_VAR_ARRAY: {
            const OstrakVarArray& a = value->Value.Array;
            // Checked before anything is reserved or read, since the loop trusts Count and Items.
            if (a.Count < 0 || (a.Count > 0 && !a.Items))
                AbiCastError(QStringLiteral("the array has %1 elements and %2")
                                 .arg(a.Count)
                                 .arg(a.Items ? QStringLiteral("items") : QStringLiteral("no items")));
            QVariantList items;
            items.reserve(a.Count);
            for (int32_t i = 0; i < a.Count; ++i)
                items.append(OstrakAbiToVariant(&a.Items[i]));
            return QVariant(items);
        }
        default:
            AbiCastError(QStringLiteral("unknown kind %1").arg(value->Kind));
    }
}

void OstrakAbiFromVariant(const QVariant& value, OstrakVariant* out)
{
    if (!out)
        return;
    // Built in a local first, so an exception leaves *out untouched. The assignment then hands the
    // allocations over to the caller. Whatever *out owned before is overwritten, not freed.
    OstrakVariant made;
    AbiBuild(value, made);
    *out = made;
}
