#pragma once
// The demo employee screen BI_EMPLE: a master-data screen of the suite's kind,
// built as its own library against MasterComp and RtComps, as the suite's
// program packages are. Its master dataset is an SClientDataSet of the
// employees (BI_EMPLE) on the server's ad-hoc provider, linked to dtsFrm and
// DBQbe1; the form view holds the name fields. Everything else (login,
// rights, company chooser, query by example) is the ancestor's.
//
// A host that does not link the libraries calls the C exports: BiEmple_Abrir
// creates the screen owned by the application on the host's window handle
// and shows it, which runs the start-up; BiEmple_ConsultarEmpresa queries by
// example the rows of the chosen company. Both answer 0, or 1 with the
// reason in *error (nothing raises out of them).

#include <QString>

#include <cstdint>

#include "ancestors/Ugnnorma.h"

class SClientDataSet;
class SDCOMConnection;
class TDBEdit;

class TFrmBiEmple : public TfrmFormaMaestro {
public:
    // conexion, when given, becomes the screen's connection (see
    // TfrmFormaMaestro).
    explicit TFrmBiEmple(TComponent* AOwner, SDCOMConnection* conexion = nullptr);

    SClientDataSet* CdsBiEmple = nullptr;
    TDBEdit* DBENombre = nullptr;
    TDBEdit* DBEApellido = nullptr;
};

extern "C" {
int BiEmple_Abrir(std::uint32_t handle, QString* error, TForm** pantalla);
int BiEmple_ConsultarEmpresa(TForm* pantalla, QString* error);
}
