#pragma once
// TFrmExcelex: the export field chooser of the master forms. It lists the
// fields of a dataset the user may export (LstCdgDatos: display labels as
// items, field names as codes), lets the user move them to the chosen list
// (LstCdgSeleccion) with the four buttons or a double-click, and on
// "&Aceptar" hands the chosen field names, in the chosen order, to the Excel
// exporter (which opens the workbook afterwards) or to the Access exporter
// and runs it. "&Cerrar" exports nothing.
//
// Listed fields: visible ones, in field order; for the user types "C" and "D"
// not ACT_USUA, ACT_HORA nor ACT_ESTA. Excel takes every class but the plain
// binary field (TBlobField); Access in addition only data fields (no
// calculated or lookup fields). What the exporters refuse they raise.

#include <QString>

#include "controls/UZAccessExport.h"
#include "controls/scExcelExport.h"
#include "data/ZsLsCod.h"
#include "platform/db/DB.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdControls.h"

enum class TDestinoExport { Excel, Access };

class TFrmExcelex : public TForm {
    Q_OBJECT
public:
    explicit TFrmExcelex(TComponent* AOwner);
    ~TFrmExcelex() override;

    TZsListCodigo* LstCdgDatos = nullptr;
    TZsListCodigo* LstCdgSeleccion = nullptr;
    TButton* BtnSeleAlgu = nullptr;
    TButton* BtnSeleTodo = nullptr;
    TButton* BtnDispAlgu = nullptr;
    TButton* BtnDispTodo = nullptr;
    TButton* BtnAceptar = nullptr;
    TButton* BtnCerrar = nullptr;
    TscExcelExport* scExcelExport1 = nullptr;
    TZAccessExport* KAccessExport1 = nullptr;

    void PStGn_CamposExp(TDataSet* FDataset, const QString& pStTipoUsuario);
    void PStGn_CamposExp(TDataSet* FDataset, const QString& pStTipoUsuario, int pInTotRegi,
                         const QString& pStCurrencySymbol);
    void AccessExport(TDataSet* FDataset, const QString& pStTipoUsuario);

    // Fills the available list for a destination (and empties the chosen one).
    void CargarCampos(TDataSet* dataSet, TDestinoExport destino);
    // Moves the selected (or all) items to the end of the other list.
    void Mover(TZsListCodigo* desde, TZsListCodigo* hacia, bool todos);

private:
    QString FUsuario;
};

extern TFrmExcelex* FrmExcelex;
