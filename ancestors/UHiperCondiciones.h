#pragma once
// Hyperlink conditions: the text the host hands over (gStParHpv) to open a
// screen on given rows, such as
//     COD_EMPL = 1020 AND UPPER(NOM_EMPL) = 'JUAN PEREZ'
// Pieces are separated by the whole word AND outside quotes (a field named
// COD_BANDA or a value 'JUAN AND PEDRO' is not cut). Each piece must be
// `field = value` or `UPPER(field) = value`, the field one of the dataset's,
// the value one number or one quoted text whose inner apostrophes are
// doubled. Anything else (a second comparison, OR, a sub-select, a
// semicolon, a lone apostrophe) is refused with an Exception naming the
// piece, before any statement is built.
//
// A checked text is re-emitted in the form the master query takes it:
// upper-cased, each piece as " AND " + prefix + piece, or, for the UPPER
// form, " AND UPPER(" + prefix + the piece after its "UPPER(". The values
// stay literals inside the statement (the count query copies only named
// parameters, so they could not travel as parameters).

#include <QList>
#include <QString>
#include <QStringList>

class TDataSet;

namespace UHiperCondiciones {

struct TCondicionHiper {
    QString Texto;            // the piece as written, trimmed
    QString Campo;            // the field name, upper-cased
    bool Mayusculas = false;  // written as UPPER(field)
    bool EsTexto = false;     // the value is a quoted text
    QString Valor;            // the number as written, or the text without its quotes, apostrophes single
};

// The pieces of a condition text, cut at the whole word AND (any case)
// outside quotes, trimmed, empty pieces dropped. An unclosed quote raises.
QStringList DividirCondiciones(const QString& pStTexto);

// One piece read as `field = value` or `UPPER(field) = value`; raises
// Exception "Condición de hipervínculo no válida: <piece>" otherwise.
TCondicionHiper AnalizarCondicion(const QString& pStPieza);

// Every piece of the text read and its field looked up in the dataset (its
// fields, or its field definitions while it is closed); raises for a piece
// that does not read or names no field of the dataset. No pieces at all
// raises too.
QList<TCondicionHiper> ValidarCondiciones(const QString& pStTexto, const TDataSet* pDataset);

// The checked conditions as the master query appends them (see above).
QString ReemitirCondiciones(const QList<TCondicionHiper>& pCondiciones, const QString& pStPrefijo);

}  // namespace UHiperCondiciones
