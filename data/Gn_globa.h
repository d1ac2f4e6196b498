#pragma once
// Gn_globa: the field entry of query by example.
//
// TArCampos describes one field that the query-by-example button offers to
// its dialog: the name as the statement needs it (plain, or qualified such as
// "E.COD_EMPL"), the description the user sees, a type letter and the
// condition the user typed last. The button keeps a TListaCampos between
// clicks, the dialog writes every typed condition back into lStValoCampo
// (forbidden ones included) and the condition text builder (QbeTexto.h)
// reads the type letter to choose the condition form. The entries are plain
// values; a list owns its entries.

#include <QList>
#include <QString>

struct TArCampos {
    QString lStNombCampo;  // field name as it goes into SQL
    QString lStDescCampo;  // display label shown in the dialog
    QString lStTipoCampo;  // TipoTexto, TipoFecha, TipoMemo or TipoOtro
    QString lStValoCampo;  // the condition last typed, kept as typed

    bool operator==(const TArCampos&) const = default;
};

using PtrCampos = TArCampos*;

// The field list handed from the button to the dialog and back, entry i
// being row i + 1 of the dialog's condition grid.
using TListaCampos = QList<TArCampos>;

// Type letters of lStTipoCampo.
inline const QString TipoTexto = QStringLiteral("S");  // string
inline const QString TipoFecha = QStringLiteral("D");  // date or date-time
inline const QString TipoMemo = QStringLiteral("M");   // memo or character large object
inline const QString TipoOtro = QStringLiteral("I");   // numbers, booleans and every other type
