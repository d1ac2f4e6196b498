// The master form's keys, the task-manager request, the help cursor and the
// navigator's status-bar hints.

#include <QApplication>
#include <QCursor>
#include <QPixmap>
#include <QWidget>

#include "ancestors/Ugnnorma.h"
#include "controls/UZNavegador.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/dbctrls/DBNavigator.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/FormStyle.h"
#include "platform/ui/Screen.h"

// The package's resources live in its archive; naming them here links them
// in wherever the form is.
static void UgnnormaIniciarRecursos()
{
    Q_INIT_RESOURCE(Ugnnorma);
}

namespace Ugnnorma {
// Kept with the unit's other globals (Ugnnorma.cpp).
void AnotarSolicitudTareas(TMakerWindow handle);
}  // namespace Ugnnorma

namespace {

// The next (or previous) widget of the window's tab chain that takes the
// focus by Tab; null when there is none other than the start.
QWidget* SiguienteEnTabulacion(QWidget* desde, bool adelante)
{
    QWidget* ventana = desde->window();
    QWidget* w = desde;
    for (;;) {
        w = adelante ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == desde)
            return nullptr;
        if (w->window() == ventana && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(ventana) &&
            w->isEnabled())
            return w;
    }
}

}  // namespace

void TfrmFormaMaestro::RegistrarCursorAyuda()
{
    UgnnormaIniciarRecursos();
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    const QPixmap imagen(Ugnnorma::kRecursoCursorAyuda);
    if (imagen.isNull())
        throw Exception(QStringLiteral("No se encontró el recurso de cursor AYUDA"));
    Screen->SetCursors(Ugnnorma::kCursorAyuda, QCursor(imagen, 0, 0));
}

void TfrmFormaMaestro::FormKeyPress(TComponent*, QChar& Key)
{
    if (Key != QChar(9))
        return;
    if (qobject_cast<TDBGrid*>(Screen->ActiveControl()))
        return;
    QWidget* foco = QApplication::focusWidget();
    if (!foco || !Widget() || !Widget()->isAncestorOf(foco))
        return;
    const bool atras = FormPreviewModifiers() & Qt::ShiftModifier;
    if (QWidget* siguiente = SiguienteEnTabulacion(foco, !atras))
        siguiente->setFocus(atras ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    Key = QChar();
}

void TfrmFormaMaestro::MostrarAdmonTareas(TComponent*)
{
    const TMakerWindow handle = VentanaTareas();
    Ugnnorma::AnotarSolicitudTareas(handle);
    if (handle == 0 || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Only a window of this process: a handle of another program's is not
    // ours to move.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (TMakerWindow(w->internalWinId()) != handle)
            continue;
        if (w->isMinimized())
            w->showNormal();
        else
            w->show();
        w->raise();
        w->activateWindow();
        return;
    }
}

void TfrmFormaMaestro::EnlazarHintsNavegador()
{
    for (int i = 0; i < ZNvgdrFrm->ControlCount(); ++i) {
        TControl* c = ZNvgdrFrm->Controls(i);
        if (!c->ClassNameIs(QStringLiteral("TNavButton")))
            continue;
        auto* boton = static_cast<TNavButton*>(c);
        boton->OnMouseEnter = [this](TComponent* s) { ObjectMouseEnter(s); };
        boton->OnMouseLeave = [this](TComponent* s) { ObjectMouseLeave(s); };
    }
}
