#pragma once
// TDtmGnArbol: reads a company's organisation trees (GN_ARBOL, nodes in
// GN_ANIVE with the level names of GN_NIVEL) and shows one of them in a
// screen's TVirtualStringTree: level by level on demand (mode 0) or whole
// (mode 1), finds and selects the node of a level record, fills the level
// codes of a record from its node and computes the level names and the
// concatenated level code of a record.
//
// What a caller relies on:
// - Nodes are found through one dictionary per level (record number to
//   node); they only ever hold nodes present in the control. The level path
//   of a record (TNiveles) is cached by record number until the next load in
//   mode 0 or a change of company in AbrirArbol.
// - Loading pumps the queue (without user input) after every row, so the
//   screen keeps painting. While a load, an expansion or a search runs, a
//   second load, UbicarNodo, LimpiarArbol and the double-click handler do
//   nothing (UbicarNodo gives false).
// - After a whole-tree load every node is present: a double-click adds
//   nothing and runs no statement, and still calls the screen's handler.
// - A GN_ANIVE row with a level outside 1 to 7 raises EDatabaseError naming
//   the record; the nodes read before it stay, with their dictionaries.
// - Database errors reach the caller; the SQL-wait cursor and the control's
//   update state are restored on every path.
// - The screen owns the control; a control that goes away is forgotten.

#include "platform/core/DataModule.h"
#include "platform/ui/VirtualTrees.h"

#include <QHash>
#include <QPointer>
#include <QString>

#include <array>
#include <optional>

class TCustomRemoteServer;
class TClientDataSet;
class TDataSet;
class TImageList;
class SClientDataSet;
class SDataSource;

// Node data of every tree node.
struct TRecArbol {
    qint32 RmtAniv = 0;
    qint32 RmtAnte = 0;
    qint16 NumNive = 0;
    qint16 CodNive = 0;
    qint32 IdeNive = 0;
    QString NomNive;  // "[COD_NIVE-RMT_ANIV] NOM_NIVE"
    qint32 RmtPlan = -1;
    qint16 ImgIndex = 0;
    qint16 SelIndex = 0;
};
using PRecArbol = TRecArbol*;

// The level path of one node, from level 1 down to the node's level
// (entries 1 to 7; entries above NUM_NIVE stay 0 and empty).
struct TNiveles {
    qint32 RMT_ANIV = 0;
    qint16 NUM_NIVE = 0;
    std::array<qint32, 8> RMT_ANTE{};
    std::array<qint32, 8> COD_NIVE{};
    std::array<QString, 8> NOM_NIVE{};
};

class TDtmGnArbol : public TDataModule {
    Q_OBJECT
public:
    explicit TDtmGnArbol(TComponent* AOwner = nullptr);
    ~TDtmGnArbol() override;

    SClientDataSet* QryGnArbol;
    SDataSource* DtsGnArbol;
    SClientDataSet* QryGnAnive;
    SClientDataSet* QryNiveles;
    TClientDataSet* CdsGnAnive;

    qint16 gSmCodEmpr = 0;
    qint16 gSmCodArbo = 0;
    QString gStIdeArbo;
    bool gBoArbolCargado = false;
    QPointer<TVirtualStringTree> gVsArbol;
    TImageList* gImagenArbol = nullptr;
    TNotifyEvent gDobleClick;
    // Path cache; absent until first used.
    std::optional<QHash<qint32, TNiveles>> gDcNiveles;
    // Index level - 1.
    std::array<QHash<qint32, PVirtualNode>, 7> gDcNodosNivel;

    void AbrirArbol(TCustomRemoteServer* pServidor, qint16 pSmCodEmpr, const QString& pStIdeArbo);
    void CargarArbol(qint16 pSmTipCarga, TCustomRemoteServer* pServidor, TVirtualStringTree* pArbol,
                     qint16 pSmCodEmpr, qint16 pSmCodArbo, TNotifyEvent pNeDblClick,
                     const QString& pStIdeArbo);
    void AgregarNodos();
    bool UbicarNodo(qint32 pInRmtNive);
    bool UbicarNodo(TCustomRemoteServer* pServidor, TVirtualStringTree* pArbol, qint16 pSmCodEmpr,
                    qint16 pSmCodArbo, TNotifyEvent pNeDblClick, qint32 pInRmtNive,
                    const QString& pStIdeArbo);
    void LimpiarArbol(TVirtualStringTree* pArbol);
    void InicDicNiveles(TCustomRemoteServer* pServidor, qint16 pSmCodEmpr, qint32 pInRmtNive);
    void CalcNomNiveles(TCustomRemoteServer* pServidor, TDataSet* pDataSet, qint16 pSmCodEmpr,
                        qint32 pInRmtNive);
    void AsignarCodNive(TDataSet* pDataSet);

    // Handlers the module attaches to the control.
    void VirtualStringTreeDblClick(TComponent* Sender);
    void VirtualStringTreeGetImageIndex(TVirtualStringTree* Sender, PVirtualNode Node, TVTImageKind Kind,
                                        int Column, bool& Ghosted, int& ImageIndex);
    void VirtualStringTreeGetText(TVirtualStringTree* Sender, PVirtualNode Node, int Column,
                                  TVSTTextType TextType, QString& CellText);
    void VirtualStringTreePaintText(TVirtualStringTree* Sender, TCanvas* TargetCanvas, PVirtualNode Node,
                                    int Column, TVSTTextType TextType);

    // True while a load, an expansion or a search runs.
    bool Busy() const { return m_busy > 0; }

    // Text of length pSmLongitud: a shorter text is filled on the left
    // (alignment "D") or the right ("I"); a longer one keeps its first
    // (truncation "D") or last ("I") characters; other sides give "".
    static QString CorregirLongitud(qint16 pSmLongitud, const QString& pStCadena, QChar pChTrunc,
                                    QChar pChRelleno, QChar pChAlinea);

protected:
    void DoCreate() override;

private:
    void AsignarSQL(qint16 pSmTipCarga);
    void CargarNodos(qint16 pSmTipCarga);
    PVirtualNode BuscarPadre(qint32 pInRmtNive);
    void DataModuleCreate(TComponent* Sender);

    void agregarNodos();
    void addNode(PVirtualNode parent);
    PVirtualNode nodeOfRecord(qint32 rmtAniv);
    void clearNodes(TVirtualStringTree* tree);
    void resetNodeDictionaries();
    void setServer(TCustomRemoteServer* server);
    void pump();
    qint16 checkedLevel(qint32 rmtAniv, int level) const;
    bool ubicar(qint32 pInRmtNive, TCustomRemoteServer* server);

    int m_busy = 0;
};

// Created and assigned by the screens that use the module.
extern TDtmGnArbol* DtmGnArbol;
