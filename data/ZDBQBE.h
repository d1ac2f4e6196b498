#pragma once
// TZSDBQbe: the query-by-example button every screen carries. It is bound to
// the screen's dataset, keeps the dataset's base command text (taken once, by
// Inicializar or the first click), offers the dataset's fields to the TZQBE
// dialog and rewrites the command text from that base with the company
// filter, the dialog's conditions and, when the dialog's contract, employee or
// status filters are in use, joins to NM_CONTR and BI_EMPLE; then it reopens
// the dataset. Every query starts again from the base text, so successive
// queries never accumulate. The button owns its lists; the dataset is not
// owned. A dataset that is not a client dataset is only closed and reopened.
//
// Callers rely on: Kquery(" AND 1=0") / Kquery(" WHERE 1=0") empties the
// screen; a database error while opening is raised again as Exception whose
// text ends with "Criterio de Busqueda :" and the statement sent; filter values
// that fail the query-by-example safety checks are left out of the statement;
// the company code must be a whole number.

#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

#include "data/Gn_globa.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/Controls.h"

class QToolButton;
class TDataSet;
class TClientDataSet;

// The condition carried over for one field while the field list is rebuilt.
class TValorCampo {
public:
    QString VAL_CAMP;
};

using TSetupParametros = std::function<void()>;

class TZSDBQbe : public TControl {
    Q_OBJECT
public:
    explicit TZSDBQbe(TComponent* AOwner);
    ~TZSDBQbe() override;

    // Published.
    bool PermiteFiltro = false;
    QString FormatoFecha;
    bool Refrescar = false;
    bool Restingir = false;
    bool PregTodo = false;
    bool SQLUpperCase = false;
    TSetupParametros OnSetupParametros;
    TDataSet* Dataset() const { return FDataset; }
    void SetDataset(TDataSet* value);
    const QStringList& ExcluirCampos() const { return FExcluirCampos; }
    void SetCampos(const QStringList& value) { FExcluirCampos = value; }

    // Company code set by the form; empty or "0" means no company filter.
    QString FCodEmpr;

    void Inicializar(bool Auditor);
    void Click() override;
    void Kquery(const QString& pStConsulta);
    void KqueryJoin(const QString& pStConsulta);
    void KArreglo();
    void CalificarQry();
    void ActualizarCampos();
    [[noreturn]] void AppException(const QString& texto);

    // State the screens and tests read.
    const TListaCampos& Campos() const { return gArCampos; }
    std::int16_t CantCampos() const { return gSiCantCampos; }
    QString TablaEmpresa() const { return GStTabEmpr; }
    bool ExJoin() const { return FExJoin; }
    bool ExAlias() const { return FExAlias; }
    bool BoNmContr() const { return FBoNmContr; }
    bool BoBiEmple() const { return FBoBiEmple; }
    const QStringList& ItemsSelect() const { return FCampos; }
    QString SQLOrig() const { return FSQLOrig.join(QLatin1Char('\n')); }
    QString MensajeError() const { return FMensajeError; }
    QString Driver() const { return gStDriver; }

    // Filter values as the dialog last returned them (contract values in the
    // order COD_CARG ... FEC_INGR, employee values NOM_EMPL ... REL_EMPL).
    bool FBoFiltroAdicionalContr = false;
    bool FBoFiltroAdicionalEmple = false;
    QString FStValorIndicador;
    std::array<QString, 20> FContrato;
    std::array<QString, 9> FEmpleado;

    // One join condition on T.C for value V (empty when V gives none or is
    // refused by the safety checks). Text that goes in as written may name C
    // and the given columns only.
    static QString AgregarCondicion(const QString& T, const QString& C, const QString& V,
                                    const QStringList& Columnas = QStringList());
    // The screen's own columns: the dataset's field names.
    QStringList ColumnasPantalla() const;

private:
    QString TextoComando() const;
    void AsignarComando(const QString& texto);
    void AbrirConsulta();
    void Abrir();
    bool EmpresaActiva() const;
    QString CodigoEmpresa() const;
    bool TieneNroCont() const;

    QToolButton* m_button;
    TDataSet* FDataset = nullptr;
    QStringList FExcluirCampos;
    QStringList FSQLOrig;
    bool FInicializo = false;
    bool FAuditor = false;
    TListaCampos gArCampos;
    std::int16_t gSiCantCampos = 0;
    QString GStTabEmpr;
    bool FExJoin = false;
    bool FExAlias = false;
    QStringList FCampos;
    bool FBoNmContr = false;
    bool FBoBiEmple = false;
    QString FStTabla;
    QString gStDriver;
    QString FMensajeError;
};
