#pragma once
// TFrmPolitica: the political-division picker. Countries show in a virtual
// tree; departments, municipalities and localities are loaded below a node
// when it is expanded (by the user, a double-click, positioning or a
// search), each level from its own statement on the application server's
// temporary provider. The in-memory dataset CdsDiviPol remembers every
// division node added, so expanding a node twice adds nothing.
//
// CapturaDivision2 shows the picker positioned on the four codes given and
// answers whether the user accepted. On OK with a municipality or locality
// focused the codes become that node's; with another node or none they stay
// as given. On Cancel or when the window is closed the four codes become 0
// and the answer is false, so a caller can leave its record alone.
//
// Nodes are looked up by their own code and the codes of their ancestors:
// with several countries open, department 5 of one country is never taken
// for department 5 of another.
//
// Search (the button, or Enter in the filter) opens the path to every
// division whose name contains the filter in any case and focuses the first
// node whose name holds the filter in capitals; "next" walks on from the
// focused node. Failures are raised as "No se han encontrado
// coincidencias." and "No se han encontrado más coincidencias.".
//
// Every dataset reads through the connection handed to CapturaDivision2; the
// picker writes nothing to the database.

#include <QString>

#include "platform/core/Component.h"
#include "platform/ui/Forms.h"
#include "platform/ui/VirtualTrees.h"

class TBitBtn;
class TClientDataSet;
class TCustomRemoteServer;
class TDataSet;
class TEdit;
class TGroupBox;
class TImageList;
class TLabel;
class SClientDataSet;
class SDCOMConnection;

struct TItems {
    QString Tipo;  // "P" country, "D" department, "M" municipality, "L" locality
    qint16 CodPais = 0;
    qint16 CodDpto = 0;
    qint16 CodMpio = 0;
    qint16 CodLoca = 0;
    QString Nombre;
};
using PItems = TItems*;
using PRecArbol = TItems*;

class TFrmPolitica : public TForm {
    Q_OBJECT
public:
    explicit TFrmPolitica(TComponent* AOwner);
    ~TFrmPolitica() override;

    // True when the user accepted; see the class comment for the codes.
    bool CapturaDivision2(TCustomRemoteServer* DCOMConnection, int& Pais, int& Dpto, int& Mpio, int& Loca);

    void CdsDiviPolNewRecord(TDataSet* DataSet);
    void vtsDivPolDblClick(TComponent* Sender);
    void BitBtnAceptarClick(TComponent* Sender);
    void BitBtnBuscarClick(TComponent* Sender);
    void BitBtnSiguienteClick(TComponent* Sender);

    // Adds the next level below the focused node (nothing without one).
    void AgregarNodos();
    // Focuses (and loads) the country, department, municipality and
    // locality nodes of the codes, in that order, stopping at the first code
    // below 1 or the first node not found.
    void Ubicar(int Pais, int Dpto, int Mpio, int Loca);
    // The first node, in tree order, of the kind whose codes down to that
    // kind's own equal the ones given; null when none.
    PVirtualNode BuscarPadre(const QString& Tipo, int Pais, int Dpto = 0, int Mpio = 0, int Loca = 0) const;
    // The first node after Nodo (from the first node for null), in tree
    // order, whose trimmed name contains the filter in capitals.
    PVirtualNode BuscarNodoText(PVirtualNode Nodo, const QString& Texto) const;
    PItems Datos(PVirtualNode Nodo) const;

    TLabel* Label1 = nullptr;
    TVirtualStringTree* vtsDivPol = nullptr;
    TImageList* ImageList1 = nullptr;
    TGroupBox* GroupBox1 = nullptr;
    TLabel* Label2 = nullptr;
    TEdit* EdtBuscar = nullptr;
    TBitBtn* BitBtnBuscar = nullptr;
    TBitBtn* BitBtnSiguiente = nullptr;
    TBitBtn* BitBtnAceptar = nullptr;
    TBitBtn* BitBtnCancel = nullptr;
    SDCOMConnection* DCOMConnection1 = nullptr;
    SClientDataSet* CdsGnPaise = nullptr;
    SClientDataSet* QryDptos = nullptr;
    SClientDataSet* QryMpios = nullptr;
    SClientDataSet* QryLocal = nullptr;
    SClientDataSet* QryBuscar = nullptr;
    TClientDataSet* CdsDiviPol = nullptr;

    qint16 gSmTmpPais = 0;
    qint16 gSmTmpDpto = 0;
    qint16 gSmTmpMpio = 0;
    bool gBoLocalidad = false;

private:
    void CargarPaises();
    void AgregarNodosDe(PVirtualNode Nodo);
    // Focuses the node and, when it has no children yet, loads them.
    void Abrir(PVirtualNode Nodo);
    void Marcar(PVirtualNode Nodo);
    void Buscar();
    PVirtualNode AgregarHijo(PVirtualNode Padre, const QString& Tipo, int Pais, int Dpto, int Mpio, int Loca,
                             const QString& Nombre);
};

extern TFrmPolitica* FrmPolitica;

// The four 16 x 16 pictures of the picker (country, department,
// municipality, locality) as one strip; registered as "DIVPOL_NODOS".
void RegisterDivPolBitmaps();
