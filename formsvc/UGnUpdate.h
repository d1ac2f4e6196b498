#pragma once
// TFrmGnUpdate: the group update dialog of the master forms. It lists the
// columns of the master query a user may change for all selected rows
// (TArregloCampos records built once by PLsGn_GenerarEstructura), lets the
// user type new values in the grid's VALOR column, and gives the master form
// either one UPDATE statement for the application server
// (FboGn_EstructurarUpdate) or the (column, value) pairs it applies record by
// record (FboGn_EstructurarCambios).
//
// Updatable columns: the master dataset's visible data fields whose table
// (SMainTable, else the first table of its SQL) has a column of that name,
// except COD_EMPR, ACT_USUA, ACT_HORA, ACT_ESTA, ADJ_GUID and CAS_CONT. Type
// letters: "S" text, "N" small integer, integer or floating point, "D" date
// or date-time, "" anything else (such a column never takes part).
//
// "Si" ends any cell edit, refuses an empty grid ("No Existen Modificaciones
// Para Actualizar!!!") and any value that does not read for its type (a
// number for "N", a date in the short date format for "D"), naming it; the
// form then stays open. "No" cancels.
//
// The statement is built from the master SQL without ever changing what lies
// inside its string literals and comments: FROM, WHERE and ORDER BY are the
// top-level keywords outside them, the table list is cut at top-level commas
// and each item trimmed, and the condition is copied as written.
//   one table:     UPDATE <table>\r\nSET C1 = v1, \r\nC2 = v2, \r\n<audit>\r\n<WHERE>
//                  with "alias." qualifiers taken out of the condition;
//   several:       UPDATE <table> MNTB (MSSQL: UPDATE MNTB), the prefix MNTB. on
//                  SET and audit targets (not for "PG", which refuses it), and
//                  WHERE EXISTS(SELECT <keys>\r\n<13 blanks>FROM <tables>\r\n
//                  <13 blanks><WHERE>\r\rAND MNTB.K = alias.K ...), preceded on
//                  MSSQL by "FROM <table> MNTB\r\n". Without a key field marked by
//                  the provider no statement is built: an unrelated EXISTS would
//                  change every row of the table.
// Values: texts are quoted literals (quotes doubled), numbers checked
// literals, dates bound as date parameters (PUPD_<column>) handed back with
// the statement. The audit targets take :PST_COD_USUA, :PDT_ACT_HORA and
// :PST_ACT_ESTA; ParametrosEnOrden gives the statement's parameter names in
// the order EjecutarSQL expects their values.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/core/Exceptions.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/StringGrid.h"

class SClientDataSet;
class TDataSet;

struct TArregloCampos {
    QString lStNombCampo;
    QString lStDescCampo;
    QString lStTipoCampo;
    QString lStValoCampo;
};
// The group update's own field list. Query by example has a field list of
// the same names (data/Gn_globa.h, values instead of records), and the master
// form uses both in one unit: this pair lives in the namespace UGnUpdate, and
// TFrmGnUpdate names it for its members.
namespace UGnUpdate {
using PtrCampos = TArregloCampos*;
// The list the master form owns; PLsGn_LiberarEstructura frees its records.
using TListaCampos = QList<PtrCampos>;
}  // namespace UGnUpdate
// (column, value) in grid order.
using TCambiosCampos = QList<QPair<QString, QString>>;
// A value bound by parameter name.
using TParametrosUpdate = QList<QPair<QString, QVariant>>;

// One grid row as the statement sees it.
struct TValorUpdate {
    QString Campo;
    QString Tipo;
    QString Valor;
};

// What the statement builder needs of the master query.
struct TOrigenUpdate {
    QString SQL;         // the master SQL text
    QString MainTable;   // blank: the first table of the SQL
    QString Driver;      // "PG", "MSSQL" ...
    QStringList Llaves;  // key fields of the master dataset, in field order
};

struct TResultadoUpdate {
    bool Construido = false;
    QString SQL;
    TParametrosUpdate Parametros;
    QString Motivo;  // why nothing was built, when a reason must be shown
};

class TFrmGnUpdate : public TForm {
    Q_OBJECT
public:
    using PtrCampos = UGnUpdate::PtrCampos;
    using TListaCampos = UGnUpdate::TListaCampos;

    explicit TFrmGnUpdate(TComponent* AOwner);
    ~TFrmGnUpdate() override;

    TStringGrid* StrngGrdUpdate = nullptr;
    TEdit* EdtCampos = nullptr;
    TLabel* LblPregunta = nullptr;
    TButton* BtnSi = nullptr;
    TButton* BtnNo = nullptr;

    QString DriverDB() const { return FStDriverDB; }
    void SetDriverDB(const QString& driver) { FStDriverDB = driver; }

    void PLsGn_GenerarEstructura(SClientDataSet* pQuery, TListaCampos& pLstCampos, bool pBoUpperCase);
    static void PLsGn_LiberarEstructura(TListaCampos& pLstCampos);
    bool FboGn_EstructurarUpdate(const TListaCampos& pArCamposUpdate, const TCambiosCampos& pArCamposBloqueo,
                                 SClientDataSet* pQuery, QString& pSQL, TParametrosUpdate& pParametros,
                                 const QString& PStUsuario, bool pBoUpperCase);
    bool FboGn_EstructurarCambios(const TListaCampos& pArCamposUpdate, TCambiosCampos& pArCamposCambio,
                                  bool pBoUpperCase);

    // The pairs of the last confirmation.
    const TCambiosCampos& CamposBloqueo() const { return FCAmposBloqueo; }

    // The statement for the typed values (see above); raises EConvertError
    // for a value its type refuses.
    static TResultadoUpdate ConstruirUpdate(const TOrigenUpdate& origen, const QList<TValorUpdate>& valores);
    // Why no statement can be built for this query whatever the values
    // (several tables without key fields); empty when one can.
    static QString Impedimento(const TOrigenUpdate& origen);
    // The value as the statement carries it, or the refusal's text.
    static bool ValidarValor(const TValorUpdate& valor, QString* motivo);
    // Parameter names in order of first appearance.
    static QStringList ParametrosEnOrden(const QString& sql);

    void FormShow(TComponent* Sender);
    void EdtCamposChange(TComponent* Sender);
    void BtnSiClick(TComponent* Sender);
    void BtnNoClick(TComponent* Sender);

private:
    void LlenarGrilla(const TListaCampos& campos);
    QList<TValorUpdate> ValoresGrilla() const;

    QString FStAliasUPD;
    QString FStDriverDB;
    QString FStMainTable;
    SClientDataSet* FCdsDataSet = nullptr;
    TCambiosCampos FCAmposBloqueo;
    QStringList FTipos;  // type letter of each data row
};

extern TFrmGnUpdate* FrmGnUpdate;
