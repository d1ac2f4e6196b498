#pragma once
// TFrmGnArbol ("Selección de Niveles"): the organisation-tree chooser. The
// user picks a tree of fixed structure (CAP_FIJA 'S') of a kind, sees its
// active nodes that accept movements level by level (a double-click loads a
// node's children), can search them by key or by name, and accepts one node.
// Every statement goes to the application server's temporary provider
// "DtsPTemporal"; nothing is written.
//
// What a caller relies on:
// - Two constructors: a free choice of tree (the company, when not 0, limits
//   the list; with company 0 every company's trees are listed, keyed by
//   name) and a fixed tree (the combo is disabled). Show the form modally;
//   on OK read NivelArbol, CodNive, NomNivel, Titulo ("TOP - ... - NODE"),
//   Empresa (the tree's company), Arbol, Niveles (node key by level number)
//   and CodNiveles (level code by level number); index 0 of both is the
//   chosen node's. Entries of levels not on the path keep their values.
// - The checks raise with these texts and the form stays open: "Debe
//   seleccionar un árbol...", "Debe seleccionar un campo para realizar la
//   búsqueda...", "Debe ingresar un valor al filtro para realizar la
//   búsqueda...", "Debe seleccionar un nivel del árbol válido...". A node on
//   a level outside 1 to 7 is refused too, and nothing is written.
// - "Buscar" loads the whole tree once (levels 1 to 7). While it loads the
//   window keeps painting but takes no user input, cannot be closed and
//   keeps its tree; the load itself cannot be cut short.
// - A search walks every node in tree order from after the focused node
//   (from the top when none), by key or by a name containing the trimmed,
//   upper-cased filter (the match itself is case-sensitive). Past the last
//   node it says "No se encontraron más coincidencias" and starts again at
//   the top next time. Changing the filter text starts again at the top.
// - "&Aceptar" is disabled while the tree shows no node.

#include <QPointer>
#include <QString>

#include <array>

#include "platform/ui/Forms.h"
#include "platform/ui/VirtualTrees.h"

class QKeyEvent;
class SClientDataSet;
class SDataSource;
class TBitBtn;
class TCheckBox;
class TComboBox;
class TCustomRemoteServer;
class TDBLookupComboBox;
class TEdit;
class TGroupBox;
class TImage;
class TLabel;
class TSpeedButton;

using TArInNiveles = std::array<int, 8>;

struct TRecDatos {
    qint32 lInRmtNive = 0;
    qint32 lInRmtAnte = 0;
    qint32 lInCodNive = 0;
    qint16 lSmNumNive = 0;
    QString lStTitulo;
};
using PRecDatos = TRecDatos*;

class TFrmGnArbol : public TForm {
    Q_OBJECT
public:
    // The user picks the tree.
    TFrmGnArbol(TComponent* aOwner, TCustomRemoteServer* pServidor, qint32 pCodEmpr, const QString& pIdeArbo);
    // The tree pCodArbo is fixed.
    TFrmGnArbol(TComponent* aOwner, TCustomRemoteServer* pServidor, qint32 pCodEmpr, const QString& pIdeArbo,
                qint32 pCodArbo);
    ~TFrmGnArbol() override;

    qint16 Empresa() const { return gSmCodEmpr; }
    QString IdeArbol() const { return gStIdeArbo; }
    QString NomNivel() const { return gStNomNivel; }
    QString Titulo() const { return gStNomNivParent; }
    int CodNive() const { return gInCodNive; }
    int NivelArbol() const { return gInRmtNive; }
    int Arbol() const { return gInCodArbo; }
    const TArInNiveles& Niveles() const { return gArInNiveles; }
    const TArInNiveles& CodNiveles() const { return gArInCodNiveles; }
    bool ArbolCargado() const { return gBoArbolCargado; }
    // True while the whole tree loads.
    bool Cargando() const { return gBoCargando; }

    bool CloseQuery() override;

    TImage* Image1;
    TLabel* Label1;
    TDBLookupComboBox* DBCmbNomArbo;
    TCheckBox* ChkBuscar;
    TGroupBox* GrbBuscar;
    TLabel* Label2;
    TLabel* Label3;
    TComboBox* CmbCampo;
    TEdit* EdtFiltro;
    TSpeedButton* SpdBtnBuscar;
    TVirtualStringTree* vstGnArbol;
    TImageList* ImgLstArbol;
    TBitBtn* BitBtnAceptar;
    SClientDataSet* QryGnArbol;
    SClientDataSet* QryNodos;
    SClientDataSet* QryGnAnive;
    SDataSource* DtsGnArbol;

    // The handlers, as the form's events run them.
    void FormShow(TComponent* Sender);
    void DBCmbNomArboClick(TComponent* Sender);
    void vstGnArbolDblClick(TComponent* Sender);
    void ChkBuscarClick(TComponent* Sender);
    void EdtFiltroChange(TComponent* Sender);
    // Key is set to 0 when the key is dropped.
    void EdtFiltroKeyPress(TComponent* Sender, QChar& Key);
    void SpdBtnBuscarClick(TComponent* Sender);
    void BitBtnAceptarClick(TComponent* Sender);
    void CargarNodos(PVirtualNode pNodo, qint32 pInRmtAnte);
    void CargarTodosNodos();
    void UbicarNodoArbol(int pInTipo, qint32 pInRmtNive, const QString& pStTexto);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFrmGnArbol(TComponent* aOwner, TCustomRemoteServer* pServidor, qint32 pCodEmpr, const QString& pIdeArbo,
                qint32 pCodArbo, bool pBoFijo);
    void CrearComponentes();
    PVirtualNode BuscarPadre(qint32 pInRmtAnte);
    void HabilitarBusqueda();
    void ActualizarAceptar();
    TRecDatos* Datos(PVirtualNode node) const;

    qint16 gSmCodEmpr = 0;
    QString gStIdeArbo;
    QString gStNomNivel;
    QString gStNomNivParent;
    int gInCodNive = 0;
    int gInRmtNive = 0;
    int gInCodArbo = 0;
    TArInNiveles gArInNiveles{};
    TArInNiveles gArInCodNiveles{};
    bool gBoArbolCargado = false;
    PVirtualNode gvnNode = nullptr;
    bool gBoCargando = false;
    bool gBoAjustando = false;
};

// The chooser that TZNivel shows while it is open.
extern TFrmGnArbol* FrmGnArbol;
