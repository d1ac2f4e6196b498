// TfrmFormaMaestro: the Excel export (standard, a registered detail dataset,
// or the descendant's own SELECT head on CdsTmpExpExcel with the level-name
// fields) and the Access export, both through the export field chooser.
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

#include "ancestors/Ugnnorma.h"
#include "data/UClausulasSQL.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "data/ZDatasetLog.h"
#include "formsvc/DGnArbol.h"
#include "formsvc/UCliAncestro.h"
#include "formsvc/UGnExcex.h"
#include "formsvc/ZDatasetLogList.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/db/DB.h"
#include "platform/db/DBClient.h"
#include "platform/db/Params.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Screen.h"

namespace {

const QString kExportarCrLf = QStringLiteral("\r\n");

// The export field chooser of one command, freed on every path.
struct TFormaExcelexUnaVez {
    // The chooser is a form created with the given form as owner; holding it in a local object
    // frees it when the command ends, also when the export throws.
    explicit TFormaExcelexUnaVez(TComponent* owner) : Forma(TForm::Create<TFrmExcelex>(owner)) {}
    ~TFormaExcelexUnaVez() { Forma->Free(); }
    // Copying is ruled out because two holders of the same form would free it twice.
    TFormaExcelexUnaVez(const TFormaExcelexUnaVez&) = delete;
    TFormaExcelexUnaVez& operator=(const TFormaExcelexUnaVez&) = delete;
    TFrmExcelex* Forma;
};

// Replaces the first "WHERE" of a condition (any case) with "AND".
QString ExportarWhereComoAnd(const QString& where)
{
    // Only the first match changes, so "WHERE A=1" becomes "AND A=1" and can follow a condition
    // that is already there. Text without the word comes back as it was.
    const int at = int(where.indexOf(QStringLiteral("WHERE"), 0, Qt::CaseInsensitive));
    if (at < 0)
        return where;
    QString out = where;
    out.replace(at, 5, QStringLiteral("AND"));
    return out;
}

// The declared type decides first; a parameter declared as something else still counts as a date
// when the value it holds is a QDate or QDateTime.
bool ExportarEsFecha(const TParam* p)
{
    const TFieldType t = p->DataType();
    if (t == ftDate || t == ftDateTime || t == ftTime || t == ftTimeStamp)
        return true;
    const int tipo = p->Value().typeId();
    return tipo == QMetaType::QDate || tipo == QMetaType::QDateTime;
}

}  // namespace

void TfrmFormaMaestro::ConectarExportaciones()
{
    SpExportaExcel->OnClick = [this](TComponent* s) { SpBExcelClick(s); };
    spAccessExport->OnClick = [this](TComponent* s) { spAccessExportClick(s); };
}

// Cuts the condition and the order out of a statement by the clause positions, where a negative
// position means the clause is absent. In "SELECT * FROM T WHERE A=1 ORDER BY B" the condition
// starts at 16 and the order at 26, giving "WHERE A=1" and "ORDER BY B". Both keep their keyword,
// so callers can append them directly; an absent clause gives an empty string.
void TfrmFormaMaestro::CondicionYOrden(const QString& pStSql, QString& pStWhere, QString& pStOrder)
{
    const ClausulasSQL::TClausulasSQL c = ClausulasSQL::UbicarClausulas(pStSql);
    const int fin = c.Order >= 0 ? c.Order : int(pStSql.size());
    pStWhere = c.Where >= 0 && c.Where < fin ? pStSql.mid(c.Where, fin - c.Where).trimmed() : QString();
    pStOrder = c.Order >= 0 ? pStSql.mid(c.Order).trimmed() : QString();
}

// ---- Excel ----

void TfrmFormaMaestro::SpBExcelClick(TComponent*)
{
    TDataSet* maestro = DatasetFrm();
    ValidarDtsState(maestro);
    // Kept because choosing a detail dataset clears gStSqlExcel; terminar puts it back so the next
    // export finds the descendant's head again.
    const QString recordado = gStSqlExcel;
    // Starts as the master and may be replaced by ElegirDatasetExcel. The lambda below captures it
    // by reference, so it closes whichever dataset was finally chosen.
    TDataSet* exportar = maestro;
    // Whatever happened: the value back, every dataset involved closed and
    // the freed memory given back; the user queries again to see data.
    auto terminar = [&]() {
        gStSqlExcel = recordado;
        if (gDtsLogsDeta)
            for (int i = 0; i < gDtsLogsDeta->Count(); ++i)
                if (TZDatasetLog* log = gDtsLogsDeta->Items(i); log && log->DataSet())
                    log->DataSet()->Close();
        if (maestro)
            maestro->Close();
        if (exportar)
            exportar->Close();
        TrimAppMemorySize();
        if (QWidget* w = Widget())
            w->update();
    };
    try {
        // False means the user cancelled the choice. Nothing is exported then, but the cleanup
        // still runs and closes the master.
        if (ElegirDatasetExcel(exportar)) {
            if (!exportar)
                throw Exception(QStringLiteral("Debe establecer un dataset válido para exportar."));
            // The standard export needs the user to have queried already, whereas a detail dataset
            // has just been opened by PrepararDetalleExcel, so here the check finds a detail
            // without rows.
            if (!exportar->Active() || exportar->IsEmpty())
                throw Exception(QStringLiteral("No ha seleccionado registros para Exportar."));
            // Without a head the dataset is exported as it stands. A chosen detail takes this
            // branch too, since its preparation empties gStSqlExcel.
            if (gStSqlExcel.isEmpty()) {
                TFormaExcelexUnaVez excel(this);
                excel.Forma->PStGn_CamposExp(exportar, Ugnnorma::gStTipoUsuario);
            } else {
                ExportarExcelCabezaPropia(exportar);
            }
        }
    } catch (...) {
        terminar();
        throw;
    }
    terminar();
}

// Returns false only on cancel. With no registered details there is no question, and pDataset
// stays the master.
bool TfrmFormaMaestro::ElegirDatasetExcel(TDataSet*& pDataset)
{
    if (!gExportarConDetalle || gExportarConDetalle->Count() == 0)
        return true;
    const int eleccion =
        InputOptionSelect(QStringLiteral("Exportar a Excel"),
                          gExportarConDetalle->Titulos({QStringLiteral("Exportación estándar")}), 0, QString());
    if (eleccion < 0)
        return false;
    if (eleccion == 0)
        return true;
    // Option 0 is the standard export, so the details are shifted by one: choice 2 is Items(1).
    TZDatasetToExportItem* item = gExportarConDetalle->Items(eleccion - 1);
    if (!item || !item->DataSet())
        throw Exception(QStringLiteral("Debe establecer un dataset de detalle válido para exportar."));
    PrepararDetalleExcel(item);
    pDataset = item->DataSet();
    return true;
}

// Gives the detail the master's condition, order and parameter values, so that it exports the same
// selection the user queried. The order of steps matters: initial text, callback, clauses,
// parameters, open.
void TfrmFormaMaestro::PrepararDetalleExcel(TZDatasetToExportItem* pItem)
{
    TClientDataSet* detalle = pItem->DataSet();
    detalle->Close();
    // Starting from the initial text each time keeps the clauses added by an earlier export from
    // piling up.
    detalle->SetCommandText(pItem->SQLInicial());
    if (pItem->OnBeforeExport())
        pItem->OnBeforeExport()(detalle);
    // Cleared after the callback, so the detail goes out with its own columns and not through the
    // descendant's head.
    gStSqlExcel.clear();
    auto* maestro = qobject_cast<TClientDataSet*>(DatasetFrm());
    QString where, order;
    if (maestro)
        CondicionYOrden(maestro->CommandText(), where, order);
    // Read again here because the callback may have changed the text.
    const QString sqlDetalle = detalle->CommandText();
    // A statement can have one WHERE only. A detail with "WHERE C=2" and a master with "WHERE A=1"
    // end up as "WHERE C=2", then "AND A=1" on the next line.
    if (!where.isEmpty() && ClausulasSQL::UbicarClausulas(sqlDetalle).Where >= 0)
        where = ExportarWhereComoAnd(where);
    detalle->SetCommandText(sqlDetalle.trimmed() + kExportarCrLf + where + kExportarCrLf + order);
    // Done once the text is final, so the parameters that came with the master's condition are
    // there to be filled before opening.
    if (maestro)
        ParametrosDetalleExcel(detalle, maestro);
    detalle->Open();
}

void TfrmFormaMaestro::ParametrosDetalleExcel(TClientDataSet* pDetalle, TClientDataSet* pMaestro)
{
    // A parameter the master does not have keeps the value it has.
    for (int i = 0; i < pDetalle->Params().Count(); ++i) {
        TParam* p = pDetalle->Params().Items(i);
        if (const TParam* m = pMaestro->Params().FindParam(p->Name())) {
            // Parameters are matched by name, and the type is set before the value.
            p->SetDataType(m->DataType());
            p->SetValue(m->Value());
        }
    }
}

// ---- Excel on the descendant's own head ----

void TfrmFormaMaestro::ExportarExcelCabezaPropia(TDataSet* pDataset)
{
    // The inner try puts the export prefix on the message of an Exception; the outer one closes
    // CdsTmpExpExcel and restores the cursor for whatever was thrown, then passes it on.
    try {
        try {
            if (TDataSet* maestro = DatasetFrm())
                maestro->Close();
            pDataset->Close();
            Application->ProcessMessages();
            QString where, order;
            // The command text is still readable after closing. A dataset that is not a
            // TClientDataSet leaves both clauses empty, and the head then runs without a
            // condition.
            if (auto* cds = qobject_cast<TClientDataSet*>(pDataset))
                CondicionYOrden(cds->CommandText(), where, order);
            {
                // The hourglass covers only the structure step; the guard ends with this block.
                TScreenCursorGuard espera(crHourGlass);
                ExcelCabezaPropiaEstructura(pDataset, where, order);
            }
            ExcelCabezaPropiaAbrir(where, order);
            ExcelCabezaPropiaExportar();
        } catch (const Exception& e) {
            throw Exception(QStringLiteral("Error al Exportar a Excel: ") + e.Message());
        }
    } catch (...) {
        CdsTmpExpExcel->Close();
        Screen->SetCursor(crDefault);
        throw;
    }
    CdsTmpExpExcel->Close();
    Screen->SetCursor(crDefault);
}

// Leaves CdsTmpExpExcel closed, with persistent fields, labels and parameter values ready for
// ExcelCabezaPropiaAbrir, which must come after it.
void TfrmFormaMaestro::ExcelCabezaPropiaEstructura(TDataSet* pDataset, const QString& pStWhere,
                                                    const QString& pStOrder)
{
    SClientDataSet* cds = CdsTmpExpExcel;
    cds->Close();
    cds->SetPacketRecords(10000);
    cds->SetName(Ugnnorma::gStNombProg);
    // The handler of an earlier export comes off while the fields are rebuilt, and is set again
    // below only if all seven level codes are present.
    cds->OnCalcFields = nullptr;
    // The fields of an earlier export go; the structure is learnt again.
    const std::vector<TField*> previos = cds->Fields().List();
    for (TField* f : previos)
        delete f;
    cds->FieldDefs().Clear();

    // A false condition: the server sends the structure and no row. Without
    // a condition of its own the statement gets one.
    const QString falsa = pStWhere.isEmpty() ? QStringLiteral("WHERE 1=0 ") : pStWhere + kExportarCrLf + QStringLiteral(" AND 1=0 ");
    cds->SetCommandText(gStSqlExcel + QLatin1Char(' ') + falsa + kExportarCrLf + pStOrder);
    // Matched by position, not by name as for the details: the head's statement must list its
    // parameters in the same order as the export dataset. Extra ones on either side are left
    // alone.
    if (auto* origen = qobject_cast<TClientDataSet*>(pDataset))
        for (int i = 0; i < cds->Params().Count() && i < origen->Params().Count(); ++i) {
            const TParam* p = origen->Params().Items(i);
            TParam* destino = cds->Params().Items(i);
            // A null date takes the other branch, so it stays null instead of being converted.
            if (ExportarEsFecha(p) && !p->IsNull())
                destino->SetAsDateTime(p->AsDateTime());
            else
                destino->SetValue(p->Value());
        }
    cds->Open();
    // Checked on the empty result, before any row is fetched.
    for (int i = 0; i < cds->FieldCount(); ++i)
        if (Trim(cds->Fields()[i]->ClassName()).toUpper() == QLatin1String("TBLOBFIELD"))
            throw Exception(QStringLiteral("La consulta tiene campos Binarios los cuales no pueden ser exportados a MS "
                                           "Excel.\rValide por favor."));
    // Fields can only be created while the dataset is closed; the definitions learnt by opening
    // remain available.
    cds->Close();

    // Persistent fields from the definitions, then the level names.
    for (int i = 0; i < cds->FieldDefs().Count(); ++i)
        cds->FieldDefs().Items(i)->CreateField(cds);
    int niveles = 0;
    for (int n = 1; n <= 7; ++n) {
        if (!cds->FindField(QStringLiteral("COD_NIV%1").arg(n)))
            continue;
        // Counts level codes, whether or not the head already brings the matching name column.
        ++niveles;
        const QString nombre = QStringLiteral("DtfNmbNiv%1").arg(n);
        if (cds->FindField(nombre))
            continue;
        auto* f = new TStringField(cds);
        f->SetFieldName(nombre);
        f->SetFieldKind(fkCalculated);
        f->SetSize(90);
        f->SetDisplayWidth(90);
        f->SetDisplayLabel(QStringLiteral("Nombre Nivel %1").arg(n));
        f->SetName(cds->Name() + nombre);
        f->SetDataSet(cds);
    }
    if (cds->FindField(QStringLiteral("COD_NIV7")) && !cds->FindField(QStringLiteral("DtfCodNiveles"))) {
        auto* f = new TStringField(cds);
        f->SetFieldName(QStringLiteral("DtfCodNiveles"));
        f->SetFieldKind(fkCalculated);
        f->SetSize(20);
        f->SetDisplayWidth(20);
        f->SetDisplayLabel(QStringLiteral("Códigos de Nivel"));
        f->SetName(cds->Name() + QStringLiteral("DtfCodNiveles"));
        f->SetDataSet(cds);
    }
    // Seven means COD_NIV1 to COD_NIV7 are all there.
    if (niveles == 7)
        cds->OnCalcFields = [this](TDataSet* d) { ExpExcelOnCalcFields(d); };

    // Every column of the head must be one of the export dataset's fields,
    // whose label, visibility and formats it takes.
    for (int i = 0; i < cds->FieldCount(); ++i) {
        TField* f = cds->Fields()[i];
        // The calculated level fields are skipped, as the export dataset need not have them.
        if (f->FieldKind() != fkData)
            continue;
        TField* origen = pDataset->FindField(f->FieldName());
        if (!origen)
            throw Exception(QStringLiteral("La estructura de Dataset de exportación no es igual al Dataset principal. "
                                           "Valide por favor."));
        f->SetDisplayLabel(origen->DisplayLabel());
        f->SetVisible(origen->Visible());
        auto* numero = qobject_cast<TNumericField*>(f);
        // A format is copied only when both fields are of the same kind, so a column whose type
        // differs keeps its own.
        if (auto* n = qobject_cast<TNumericField*>(origen); n && numero)
            numero->SetDisplayFormat(n->DisplayFormat());
        auto* real = qobject_cast<TFloatField*>(f);
        if (auto* r = qobject_cast<TFloatField*>(origen); r && real)
            real->SetCurrency(r->Currency());
        auto* fecha = qobject_cast<TDateTimeField*>(f);
        if (auto* d = qobject_cast<TDateTimeField*>(origen); d && fecha)
            fecha->SetDisplayFormat(d->DisplayFormat());
    }
}

// Opens the same statement with the real condition in place of the false one. An empty result is
// raised as an error, which the caller prefixes.
void TfrmFormaMaestro::ExcelCabezaPropiaAbrir(const QString& pStWhere, const QString& pStOrder)
{
    SClientDataSet* cds = CdsTmpExpExcel;
    // The parameters keep their values across the new text.
    cds->SetCommandText(gStSqlExcel + QLatin1Char(' ') + pStWhere + kExportarCrLf + pStOrder);
    cds->Open();
    if (cds->IsEmpty())
        throw Exception(QStringLiteral("No se han encontrado registros para exportar."));
}

void TfrmFormaMaestro::ExcelCabezaPropiaExportar()
{
    TFormaExcelexUnaVez excel(this);
    excel.Forma->PStGn_CamposExp(CdsTmpExpExcel, Ugnnorma::gStTipoUsuario, Ugnnorma::CantidadRegistros(),
                                 MonedaExcel());
}

// The head must bring COD_EMPR, and its value must fit in 16 bits.
qint16 TfrmFormaMaestro::EmpresaNivelesExcel(TDataSet* DataSet)
{
    return qint16(DataSet->FieldByName(QStringLiteral("COD_EMPR"))->AsInteger());
}

QString TfrmFormaMaestro::MonedaExcel()
{
    return Ugnnorma::SimboloMoneda();
}

// Fills the calculated level names of the current record, so the head must also select RMT_NIVE.
void TfrmFormaMaestro::ExpExcelOnCalcFields(TDataSet* DataSet)
{
    if (!DtmGnArbol)
        throw Exception(QStringLiteral("El DataModule del Árbol de Nómina no ha sido asignado. Valide por favor."));
    DtmGnArbol->CalcNomNiveles(DCOMCnction, DataSet, EmpresaNivelesExcel(DataSet),
                               DataSet->FieldByName(QStringLiteral("RMT_NIVE"))->AsInteger());
}

// ---- Access ----

void TfrmFormaMaestro::spAccessExportClick(TComponent*)
{
    // Exports the master exactly as it is open, with no detail choice and no head, and leaves it
    // open afterwards, unlike the Excel command.
    TDataSet* ds = DatasetFrm();
    ValidarDtsState(ds);
    if (!ds || !ds->Active() || ds->IsEmpty())
        throw Exception(QStringLiteral("No ha seleccionado registros para Exportar."));
    TFormaExcelexUnaVez access(this);
    access.Forma->AccessExport(ds, Ugnnorma::gStTipoUsuario);
}
