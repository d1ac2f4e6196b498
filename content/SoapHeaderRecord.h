#pragma once
// SOAP header records described by a table of (element, property) rows.
//
// Every row becomes one element directly under the SOAP Header element, in
// the table's order, with the value as its text and the storage service
// namespace "Vantrel.MTOM.Documentation" as its default namespace (also for
// calls to the integration service). Integers are signed decimal unless the
// row says unsigned (two's complement of a negative value); floating-point
// values use the general format with 15 significant digits and the
// process-wide FormatSettings decimal separator; text is written unchanged.
// Header values are never logged nor put in an error text.

#include <QPair>
#include <QString>

#include <variant>
#include <vector>

#include "content/SoapContract.h"
#include "platform/core/SysUtils.h"

inline const QString kHeaderNs = QStringLiteral("Vantrel.MTOM.Documentation");

template <class T>
struct THeaderField {
    const char* Element;
    std::variant<int T::*, double T::*, QString T::*> Member;
    bool Unsigned = false;
};

class THeaderRecord : public TSoapHeader {
public:
    // (element, text) in wire order.
    virtual QList<QPair<QString, QString>> Elements() const = 0;
    void WriteHeader(TSoapEnvelope& envelope) const override
    {
        for (const auto& e : Elements())
            envelope.AddHeader(kHeaderNs, e.first, e.second);
    }
};

template <class T>
QList<QPair<QString, QString>> RenderHeader(const T& record, const std::vector<THeaderField<T>>& table)
{
    QList<QPair<QString, QString>> out;
    for (const THeaderField<T>& f : table) {
        QString text;
        if (const auto* i = std::get_if<int T::*>(&f.Member))
            text = f.Unsigned ? QString::number(quint32(record.*(*i))) : QString::number(record.*(*i));
        else if (const auto* d = std::get_if<double T::*>(&f.Member))
            text = FloatToStr(record.*(*d));
        else
            text = record.*(std::get<QString T::*>(f.Member));
        out.append({QLatin1String(f.Element), text});
    }
    return out;
}

// Reads a whole file in blocks of at most 1024 bytes until a short read;
// writes a whole array in one write. Both raise EInOutError.
QByteArray ReadFileInBlocks(const QString& fileName);
void WriteWholeFile(const QByteArray& bytes, const QString& fileName);
