#pragma once
// TZInfoAyuda turns labels of a screen into links. A click on a linked label
// builds a condition for the record on screen and either starts a program
// with it, or opens a web page whose scrambled parameters receive the
// company and the condition (UVinculos.h).
//
// The condition comes from the label's key pairs (CrearLlavesInformacion)
// when it has some: for each pair " AND " and then, with the value of the
// field in the dataset of the label's focus control (a TDBEdit):
//   string:          " UPPER(col) = UPPER ('text')"   (trimmed, quotes doubled)
//   other:           "col =  value"
//   Null string:     "col = '0'"
//   Null smallint:   the condition so far is dropped
//   Null other:      "col = 0"
// Without key pairs it is the focus control's own field: "AND UPPER(f) =
// UPPER('text')" for a string, "AND f = value" otherwise, "" when Null or
// when the label has no data-aware focus control. A string value holding a
// double quote or "&" follows nothing.
//
// A program target (no "HTTP" in it) first tells the program-update library
// (ProgUpdate, loaded once and kept) through actprogserv the two words after
// the program's file name and the program's path, ignoring any failure
// there, then starts "<path> \"<condition>\"". A library target (an entry
// with parameters) is never loaded or run. A web target opens the rebuilt
// link, in double quotes, with "msedge.exe", and with "iexplore.exe" when
// the first reports 2 (not found). Only labels exactly of class TLabel take
// part; any number of labels may be linked.

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>

#include "platform/core/Component.h"
#include "platform/core/DynLibs.h"
#include "platform/ui/StdCtrls.h"

class TInfoAyudaControls {
public:
    // The constructor the suite calls crear.
    TInfoAyudaControls(TLabel* pOBjectoLabel, const QString& pPath, const QString& pParametros,
                       std::uintptr_t pHandleTareas);

    QPointer<TLabel> ObjetoLabel;
    QString Path;
    QString Parametros;
    std::uintptr_t HandleTareas = 0;
};

class TZInfoAyuda : public TComponent {
    Q_OBJECT
public:
    explicit TZInfoAyuda(TComponent* AOwner = nullptr);
    ~TZInfoAyuda() override;

    // Releases the current entries; when there are as many paths as labels,
    // links each label of class TLabel to its path; then hooks the events.
    void AsignarEventosMouseDown(const QList<TLabel*>& labels, const QVariant& paths);
    // Adds, when there are as many elements as labels, an entry per element
    // that is an array whose first item (the path) is not Null, its second
    // item being the parameters; unreadable elements are skipped. Then hooks
    // the events.
    void AsignarEventosMouseDownDLL(const QList<TLabel*>& labels, const QVariant& elementos,
                                    std::uintptr_t handle);
    TInfoAyudaControls* GenerarInfoLabels(TLabel* pLabel, const QString& pPath, const QString& pParametros,
                                          std::uintptr_t pHandleTareas);
    void AsignarEventosMouseControls();
    // Pairs the ";"-separated column names with the ";"-separated field
    // names in order and keeps "col,field;..." for the label.
    void CrearLlavesInformacion(const QString& pStringCampos, const QString& pStringLlaves, TLabel* PLblInfo);
    void LiberarObjetosControl();

    void LblMouseEnter(TComponent* Sender);
    void LblMouseLeave(TComponent* Sender);
    void ClickLabels(TComponent* Sender);
    // The condition from the label's key pairs; false when it has none.
    // valido is false when a string value may not go into a condition.
    bool BuscarLlave(TLabel* label, QString& condicion, bool& valido) const;

    int Count() const { return int(FListaObjetosControls.size()); }
    TInfoAyudaControls* Items(int index) const { return FListaObjetosControls.value(index); }
    // The key-pair text of a label, or "".
    QString Llaves(TLabel* label) const;

private:
    void Seguir(TInfoAyudaControls* entrada);
    void AvisarProgUpdate(const QString& path);

    quint8 FByIntervalo = 0;
    QList<TInfoAyudaControls*> FListaObjetosControls;
    QList<QPair<QString, QPointer<TLabel>>> ListaObjetosLLaves;
    quint8 gByPunteroCola = 0;
    HMODULE FProgUpdate = 0;
};
