#pragma once
// TZSDBTree: a tree view that builds itself from a self-referencing dataset
// (CampoLlave the key field, CampoBusqueda the parent field, CampoDespliegue
// the text) and keeps its selected node and the dataset's current record in
// step. Every node carries a TDatosNodo with its key; the tree owns them.
//
// Building (Construir, and on every opening or change of the dataset):
// - The records whose parent equals Inicio form the top level; below each
//   node come the records whose parent is its key, built eagerly, one dataset
//   filter per node. A node shows "<key> <display value>" (empty when the
//   display value is null). FLevels gets one entry per node built: the
//   trimmed key text with the node as its object.
// - A record whose key equals Inicio shows at the top but is not built
//   further; expanding it builds the top level again beneath it. A record
//   whose key is already on the path being built (duplicate keys) is not
//   built further either, so no data can make the build run away.
// - With OnDemand (the default) a node shows the image of its num_nive (5 at
//   most) and, when it is inactive, "(Inactiva)" right after its trimmed text
//   and image 8. A node is active when per_movi is "S" and est_acti is "N",
//   blank or null. A node that is then built further ends with the image of
//   its depth (5 at most) when it has children, else image 0 and selected
//   image 1; the mark stays. The dataset then needs num_nive, per_movi and
//   est_acti.
// - The three named fields (and, with OnDemand, the three above) are checked
//   before anything changes: a missing one raises the dataset's
//   field-not-found error and the tree keeps its nodes. A key whose text is
//   not an integer raises the conversion error.
// - The build disables the dataset's controls, saves its filter text in
//   gStFiltro and leaves the dataset unfiltered with that text; the current
//   record stays the current one and its node is selected.
//
// Keeping in step:
// - The dataset scrolls: the first node (in tree order) with the current
//   record's key is selected; with no such node the selection stays.
// - The display field of the current record is edited: the selected node's
//   text becomes the new value alone. Other fields change nothing until the
//   record is posted, which rebuilds the tree.
// - A click or a key (after the view has moved the selection) locates the
//   record of the selected node.
// While the tree builds or locates, rebuild requests and record changes are
// ignored. The tree keeps its nodes when the dataset closes.

#include <QString>

#include <memory>

#include "platform/core/Classes.h"
#include "platform/db/DataSource.h"
#include "platform/ui/ComCtrls.h"

class TZSDBTree;

// The data of every node of a TZSDBTree: the node's key.
class TDatosNodo {
public:
    explicit TDatosNodo(int AID) : ID(AID) {}
    int ID;
};

class TTreelink : public TDataLink {
public:
    explicit TTreelink(TZSDBTree* ADbTree) : FDbTree(ADbTree) {}

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(int distance) override;
    void RecordChanged(TField* field) override;

private:
    TZSDBTree* FDbTree;
};

class TZSDBTree : public TTreeView {
    Q_OBJECT
    Q_PROPERTY(TDataSource* DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(int Inicio READ Inicio WRITE SetInicio)
    Q_PROPERTY(QString CampoLlave READ CampoLlave WRITE SetCampoLlave)
    Q_PROPERTY(QString CampoBusqueda READ CampoBusqueda WRITE SetCampoBusqueda)
    Q_PROPERTY(QString CampoDespliegue READ CampoDespliegue WRITE SetCampoDespliegue)
    Q_PROPERTY(QString CampoImagen READ CampoImagen WRITE SetCampoImagen)
    Q_PROPERTY(bool OnDemand READ OnDemand WRITE SetOnDemand)
public:
    explicit TZSDBTree(TComponent* AOwner);
    ~TZSDBTree() override;

    void Construir();
    // Adds one node without reading the dataset: under the selected node when
    // IDPadre is its key (or equals ID while nothing is selected), else under
    // the node of IDPadre (the selected one, or the top, when none has it).
    void InsertarNodo(qint32 ID, qint32 IDPadre, const QString& Nombre);

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    int Inicio() const { return FInicio; }
    void SetInicio(int value);
    QString CampoLlave() const { return FCampoLlave; }
    void SetCampoLlave(const QString& value) { FCampoLlave = value; }
    QString CampoBusqueda() const { return FCampoBusqueda; }
    void SetCampoBusqueda(const QString& value) { FCampoBusqueda = value; }
    QString CampoDespliegue() const { return FCampoDespliegue; }
    void SetCampoDespliegue(const QString& value) { FCampoDespliegue = value; }
    // Kept with the form; the tree does not use it.
    QString CampoImagen() const { return FCampoImagen; }
    void SetCampoImagen(const QString& value) { FCampoImagen = value; }
    bool OnDemand() const { return FBoOnDemand; }
    void SetOnDemand(bool value) { FBoOnDemand = value; }
    bool Building() const { return Construyendo; }

    // The key of a node of this tree (its TDatosNodo), -1 for none.
    static int KeyOf(const TTreeNode* node);

    QString gStFiltro;
    TStringList* FLevels;

    void Click() override;
    void KeyDown(quint16& Key, TShiftState Shift) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void Delete(TTreeNode* Node) override;

private:
    friend class TTreelink;
    void DataChanged();
    void RecordNumberChanged();
    void RecordChanged(TField* field);
    void CrearArbol(int pValor, TTreeNode* pNodo);
    void TreeViewExpanding(TComponent* Sender, TTreeNode* Node, bool& AllowExpansion);
    void CambioNodo();
    void CheckFields() const;
    TTreeNode* NodeWithKey(int key) const;

    std::unique_ptr<TTreelink> FTreelink;
    int FInicio = 0;
    QString FCampoLlave;
    QString FCampoBusqueda;
    QString FCampoDespliegue;
    QString FCampoImagen;
    qint16 Profundidad = 0;
    bool Construyendo = false;
    bool Clicking = false;
    TImageList* FImagenDefa = nullptr;
    bool FBoOnDemand = true;
    QList<int> FRuta;  // keys of the nodes being built, top first
};
