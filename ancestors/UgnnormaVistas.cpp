// TfrmFormaMaestro: the form and table views, the grid's column menu, cutting
// a record, and the clicks of the query-by-example button and the notes
// button.
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include "ancestors/Ugnnorma.h"
#include "content/ZNotas.h"
#include "controls/UOstrakDBgrid.h"
#include "data/ZDBQBE.h"
#include "platform/core/SysUtils.h"
#include "platform/db/DB.h"
#include "platform/db/DataSource.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/ToolWin.h"

namespace {

// Marks the items GenerarListaCamposGrilla added, so that a later start-up
// replaces them.
constexpr const char* kVistasItemColumna = "ostrakItemColumnaGrilla";

void VistasEnfocar(TControl* control)
{
    if (control && control->Widget() && control->Widget()->isVisible())
        control->Widget()->setFocus();
}

// Cuts the selection of an edit's widget to the clipboard.
void VistasCortarSeleccion(QWidget* w)
{
    auto* linea = qobject_cast<QLineEdit*>(w);
    if (!linea && w)
        linea = w->findChild<QLineEdit*>();
    if (linea)
        linea->cut();
}

}  // namespace

// ---- views ----

void TfrmFormaMaestro::SpeedButton1Click(TComponent*)
{
    DBGFrm->SetTabStop(!DBGFrm->TabStop());
    if (!ScBFrm->Visible()) {
        // The form view: the scroll box over the grid's place.
        // Sin empresa: the views switch without moving the scroll box.
        if (!m_sinEmpresa)
            ScBFrm->SetBounds(DBGFrm->Left(), DBGFrm->Top(), DBGFrm->Width(), DBGFrm->Height());
        ScBFrm->SetVisible(true);
        if (ScBFrm->Widget())
            ScBFrm->Widget()->raise();
        VistasEnfocar(ScBFrm);
    } else {
        ScBFrm->SetVisible(false);
        DBGFrm->SetVisible(true);
        if (DBGFrm->Widget())
            DBGFrm->Widget()->raise();
        VistasEnfocar(DBGFrm);
    }
}

void TfrmFormaMaestro::DBGFrmDblClick(TComponent*)
{
    SpeedButton1->Click();
}

void TfrmFormaMaestro::Tabla1Click(TComponent*)
{
    ScBFrm->SetVisible(!ScBFrm->Visible());
    if (ScBFrm->Visible() && ScBFrm->Widget())
        ScBFrm->Widget()->raise();
}

// ---- the grid's column menu ----

void TfrmFormaMaestro::GenerarListaCamposGrilla()
{
    TMenuItem* raiz = PpMGrilla->Items();
    for (int i = raiz->Count() - 1; i >= 0; --i) {
        TMenuItem* item = raiz->Items(i);
        if (item->property(kVistasItemColumna).toBool()) {
            raiz->Delete(i);
            delete item;
        }
    }
    auto agregar = [this, raiz](const QString& caption, TNotifyEvent evento) {
        auto* item = new TMenuItem(this);
        item->setProperty(kVistasItemColumna, true);
        item->SetCaption(caption);
        item->OnClick = std::move(evento);
        raiz->Add(item);
    };
    agregar(QStringLiteral("-"), nullptr);
    QStringList titulos;
    for (int i = 0; i < DBGFrm->Columns()->Count(); ++i)
        titulos << DBGFrm->Columns()->Items(i)->TitleText();
    titulos.sort();
    for (const QString& titulo : titulos)
        agregar(titulo, [this](TComponent* s) { SetupColumnaGrilla(s); });
}

void TfrmFormaMaestro::SetupColumnaGrilla(TComponent* Sender)
{
    auto* item = qobject_cast<TMenuItem*>(Sender);
    if (!item)
        return;
    QString caption = Trim(item->Caption());
    const int amp = int(caption.indexOf(QLatin1Char('&')));
    if (amp >= 0)
        caption.remove(amp, 1);
    for (int i = 0; i < DBGFrm->Columns()->Count(); ++i) {
        if (Trim(DBGFrm->Columns()->Items(i)->TitleText()) == caption) {
            DBGFrm->SetSelectedIndex(i);
            return;
        }
    }
}

// ---- cut ----

void TfrmFormaMaestro::SpbCortarClick(TComponent*)
{
    TDataSet* ds = DatasetFrm();
    if (!ds)
        return;
    ValidarDtsState(ds);
    ds->Edit();
    gBoCopyPaste = true;
    QVariantList copia;
    for (int i = 0; i < ds->FieldCount(); ++i)
        copia << ds->Fields()[i]->Value();
    Ugnnorma::ArrCopia = copia;
    for (int i = 0; i < ds->FieldCount(); ++i)
        ds->Fields()[i]->Clear();
    // The platform has no data-aware image: only edits cut their selection.
    TControl* activo = Screen->ActiveControl();
    if (qobject_cast<TEdit*>(activo) || qobject_cast<TDBEdit*>(activo))
        VistasCortarSeleccion(activo->Widget());
}

// ---- query by example and notes ----

void TfrmFormaMaestro::DBQbe1Click(TComponent*)
{
    ValidarDtsState(DatasetFrm());
    // The first query builds the per-program tool entries (Bandera).
    HerramientasPrimeraConsulta();
    DBGFrm->SetTabStop(!DBGFrm->TabStop());
    ScBFrm->SetVisible(false);
    VistasEnfocar(DBGFrm);
    if (OnClick)
        OnClick(this);
    if (DBGFrm->Widget())
        DBGFrm->Widget()->update();
}

void TfrmFormaMaestro::QBE1Click(TComponent*)
{
    DBQbe1->Click();
}

void TfrmFormaMaestro::NotasOstrakClick(TComponent*)
{
    ValidarDtsState(DatasetFrm());
    if (OnClick)
        OnClick(this);
}
