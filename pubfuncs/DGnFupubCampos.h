// Small helpers the postponement and the overdue-event units share: their
// queries on the bound connection, and dates to and from fields and values.
#pragma once

#include "data/USDatabase.h"
#include "data/USQuery.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/DB.h"

#include <QDate>
#include <initializer_list>
#include <utility>

namespace fupub {

// A query of the module on its connection, with no company filter, no SQL
// log and its parameters typed as given.
inline SQuery* Consulta(TComponent* owner, SDatabase* db, const QString& name, const QString& sql,
                        std::initializer_list<std::pair<const char*, TFieldType>> tipos)
{
    auto* q = new SQuery(owner);
    q->SetName(name);
    q->SetConnection(db);
    q->SetCompany(0);
    q->SetDebugMode(false);
    q->SetSLogSQL(false);
    q->SQL()->SetText(sql);
    for (const auto& [param, tipo] : tipos)
        q->ParamByName(QString::fromLatin1(param))->SetDataType(tipo);
    return q;
}

// A date as a value; an invalid date is Null.
inline QVariant Fecha(const QDate& d)
{
    return d.isValid() ? VarFromDateTime(QDateToDateTime(d)) : Null();
}

// A field's date; Null gives an invalid date.
inline QDate CampoFecha(TDataSet* ds, const QString& campo)
{
    TField* f = ds->FieldByName(campo);
    return f->IsNull() ? QDate() : DateTimeToQDate(f->AsDateTime());
}

// Sets a field to a date, or clears it for an invalid one.
inline void AsignarFecha(TField* f, const QDate& d)
{
    if (d.isValid())
        f->SetAsDateTime(QDateToDateTime(d));
    else
        f->Clear();
}

}  // namespace fupub
