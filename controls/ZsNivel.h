#pragma once
// The level dialog TfrmNiveles and the level button TZNivel.
//
// TfrmNiveles ("Selección de Niveles") shows one organisation tree of a
// company (GN_ANIVE with the level names of GN_NIVEL, every node, active or
// not) in a TZSDBTree and, when accepted, leaves in gLoNiveles the chosen
// node's key (index 0) and the level code (COD_NIVE) of the node and of each
// ancestor at the index of its level number (1 to 7); entries above the
// chosen level keep their values. gBoModal says whether the dialog was
// accepted. The caller sets qryGnDnive's RemoteServer and ProviderName
// before EjecutarNiveles; opening without them raises the dataset's error.
// - "&Aceptar" is enabled on a node above the capture level whatever its
//   flags, and on a node at or below it only when it accepts movements
//   (PER_MOVI "S") and is active (EST_ACTI "N", blank or null); never while
//   the tree is empty.
// - Accepting checks the chosen node again: a node outside levels 1 to 7,
//   or one at or below the capture level that does not accept movements or
//   is inactive, is refused with a message; the dialog stays open and
//   gLoNiveles is left as it was.
//
// TZNivel is a flat 28 by 28 speed button with the "ZNivel" glyph (two
// images of 25 by 25) that keeps a screen's chosen levels. It adds no click
// behaviour: the screen calls EjecutarFrmNiveles from its own handler, which
// shows the organisation-tree chooser TFrmGnArbol on DataBaseName, frees it
// on every path and, on OK, copies its Niveles (and, when the user could
// pick the tree, its Arbol). BtnOK is set only when the chooser returns, so
// an error inside it leaves BtnOK and Niveles as they were.
//
// Niveles does not always hold the same thing, and screens rely on it:
// - after EjecutarFrmNiveles, entries 1 to 7 are node keys (RMT_ANIV) by
//   level number;
// - after RecuperarNiveles, they are the level codes (COD_NIVE) that the
//   level dialog left in gLoNiveles.
// Entry 0 is the chosen node's key in both cases. LimpiarNiveles zeroes
// gLoNiveles (not Niveles).

#include <QString>

#include <array>

#include "platform/ui/Buttons.h"
#include "platform/ui/Forms.h"

class TBitBtn;
class TZSDBTree;
class SClientDataSet;
class SDataSource;
class SDCOMConnection;
class TField;
class TFrmGnArbol;

// Index 0: the chosen node's key; 1 to 7: level codes by level number.
extern std::array<int, 8> gLoNiveles;
// True when the last level dialog was accepted.
extern bool gBoModal;

class TfrmNiveles : public TForm {
    Q_OBJECT
public:
    explicit TfrmNiveles(TComponent* AOwner);
    ~TfrmNiveles() override;

    bool EjecutarNiveles(qint32 pInEmpr, qint32 pInCodArbo, qint32 pInMaxNive, const QString& pStIdeArbo);

    TZSDBTree* DtrNiveles;
    TBitBtn* btnAceptar;
    TBitBtn* BitBtn2;
    SClientDataSet* qryGnDnive;
    SDataSource* DtsGnDnive;

    int InMaxNiv = 0;

private:
    void btnAceptarClick(TComponent* Sender);
    void DtsGnDniveDataChange(TComponent* Sender, TField* Field);
    // The capture-level rule for the current record.
    bool NodoAceptable() const;
};

// Builds (on first use) the "ZNivel" glyph strip: two 25 x 25 images.
void RegisterZNivelBitmap();

class TZNivel : public TSpeedButton {
    Q_OBJECT
    Q_PROPERTY(QString ProviderName READ ProviderName WRITE SetProviderName)
    Q_PROPERTY(int NivelCaptura READ NivelCaptura WRITE SetNivelCaptura)
    Q_PROPERTY(bool OnDemand READ OnDemand WRITE SetOnDemand)
    Q_PROPERTY(int Arbol READ Arbol WRITE SetArbol)
public:
    explicit TZNivel(TComponent* AOwner);
    ~TZNivel() override;

    SDCOMConnection* DataBaseName() const { return FDataBaseName; }
    void SetDataBaseName(SDCOMConnection* connection);
    QString ProviderName() const { return FProviderName; }
    void SetProviderName(const QString& value) { FProviderName = value; }
    int NivelCaptura() const { return FMaxNive; }
    void SetNivelCaptura(int value) { FMaxNive = value; }
    bool OnDemand() const { return FBoOnDemand; }
    void SetOnDemand(bool value) { FBoOnDemand = value; }
    int Arbol() const { return gInCodArbo; }
    void SetArbol(int value) { gInCodArbo = value; }

    // The chooser on the fixed tree pInCodArbo.
    bool EjecutarFrmNiveles(qint32 pInEmpr, qint32 pInCodArbo, const QString& pStIdeArbo);
    // With pBoActArbo the user picks the tree (and Arbol gets it on OK).
    bool EjecutarFrmNiveles(qint32 pInEmpr, qint32 pInCodArbo, const QString& pStIdeArbo, bool pBoActArbo);
    // Niveles := gLoNiveles.
    void RecuperarNiveles();
    // gLoNiveles := 0.
    void LimpiarNiveles();

    std::array<int, 8> Niveles{};
    bool BtnOK = false;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    SDCOMConnection* FDataBaseName = nullptr;
    QString FProviderName;
    int FMaxNive = 1;
    bool FBoOnDemand = true;
    int gInCodArbo = 0;
};
