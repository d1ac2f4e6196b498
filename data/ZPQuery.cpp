/*
 * Sets up a flat button that holds lookup settings, and creates one dataset for the lookup lists
 * to share. Instalar_Validacion_Query has to find a validating button on an existing form before
 * ConsultaListas returns anything but null.
 */
#include "data/ZPQuery.h"

#include <QPointer>
#include <QToolButton>

#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "data/ZGlifos.h"
#include "platform/ui/Forms.h"

namespace {
// Application owns the dataset; the QPointer goes null when it is destroyed, so a later
// installation can create a new one.
QPointer<SClientDataSet> gListas;
}

TZPQuery::TZPQuery(TComponent* AOwner) : TControl(AOwner, new QToolButton)
{
    Titulo = QStringLiteral(" Lista de Valores");
    auto* boton = static_cast<QToolButton*>(Widget());
    boton->setAutoRaise(true);
    boton->setIcon(GlifoBoton(QStringLiteral("ZPQUERY")));
    boton->setIconSize(QSize(20, 20));
    SetHeight(28);
    SetWidth(28);
}

TZPQuery::~TZPQuery() = default;

void TZPQuery::SetServidor(SDCOMConnection* value)
{
    if (FServidor != value)
        FServidor = value;
}

void TZPQuery::SetDataSet(TDataSet* value)
{
    if (FDataSet != value)
        FDataSet = value;
}

// Clears the lists only; texts such as Titulo, CodigoPrograma and CodigoUsuario stay.
void TZPQuery::Inicializar()
{
    SQL.clear();
    Valores.clear();
    Variables.clear();
    Destino.clear();
    Titulos.clear();
    ValoresDefault.clear();
}

void Instalar_Validacion_Query()
{
    for (int f = 0; f < Application->FormCount(); ++f) {
        TForm* form = Application->Forms(f);
        for (int i = 0; i < form->ComponentCount(); ++i) {
            auto* c = dynamic_cast<TZPQuery*>(form->Components(i));
            if (c && c->Validate && c->Tag() == 0) {
                // One dataset serves all buttons, so the first match ends the search and a
                // repeated call keeps the existing dataset.
                if (!gListas)
                    gListas = new SClientDataSet(Application);
                return;
            }
        }
    }
}

SClientDataSet* ConsultaListas()
{
    return gListas.data();
}
