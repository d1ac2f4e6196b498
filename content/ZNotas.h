#pragma once
// TZNotas: the notes button of a screen. It carries the screen's title
// (TituloForma, which the ancestor forms also use as the title of their
// message boxes), the screen's name (Forma), the user (Usuario) and the
// application-server connection (Servidor, not owned) through which the
// notes are read; a button bound to a record names a dataset and a field
// (DataSet, Campo).
//
// ExistenNotas asks the server, through the ad-hoc provider "DtsPTemporal",
// for the screen-level count: notes of this screen (FOR_NOTA, without case)
// written by this user, or generic ones ("G"), that name no field. It does
// not change the glyph: the form chooses "NOTASB" (true) or "NOTAS" with
// SetGlifo. Without a connection there is nothing to count: an Exception
// says so. A failure of the server reaches the caller.
//
// The glyphs "NOTAS" (a note) and "NOTASB" (the note with a red mark) are
// drawn here and are also named bitmaps once a button exists.

#include <QPointer>
#include <QString>

#include "data/USDCOMConnection.h"
#include "platform/ui/Buttons.h"

class SDCOMConnection;
class TDataSet;

class TZNotas : public TSpeedButton {
    Q_OBJECT
    Q_PROPERTY(QString TituloForma READ TituloForma WRITE SetTituloForma)
    Q_PROPERTY(QString Forma READ Forma WRITE SetForma)
    Q_PROPERTY(QString Usuario READ Usuario WRITE SetUsuario)
    Q_PROPERTY(QString Campo READ Campo WRITE SetCampo)
public:
    explicit TZNotas(TComponent* AOwner);
    ~TZNotas() override;

    SDCOMConnection* Servidor() const { return FSERVIDOR; }
    // Stores the connection (not owned).
    void SetServidor(SDCOMConnection* value);
    QString TituloForma() const { return FTituloForma; }
    void SetTituloForma(const QString& value) { FTituloForma = value; }
    QString Forma() const { return FForma; }
    void SetForma(const QString& value) { FForma = value; }
    QString Usuario() const { return FUsuario; }
    void SetUsuario(const QString& value) { FUsuario = value; }
    QString Campo() const { return FCampo; }
    void SetCampo(const QString& value) { FCampo = value; }
    TDataSet* DataSet() const { return FDataSet; }
    void SetDataset(TDataSet* value) { FDataSet = value; }

    bool ExistenNotas();

    // "NOTAS" or "NOTASB"; the button shows it at once.
    void SetGlifo(const QString& nombre);
    QString Glifo() const { return FGlifo; }

private:
    QPointer<SDCOMConnection> FSERVIDOR;
    QString FTituloForma;
    QString FForma;
    QString FCampo;
    QString FUsuario;
    TDataSet* FDataSet = nullptr;
    QString FGlifo;
};

// The screen-level count of notes the button asks for.
inline const QString kZNotasExisten = QStringLiteral(
    "SELECT COUNT(FOR_NOTA) AS EXISTE FROM GN_NOTAS WHERE (UPPER(FOR_NOTA) LIKE :P_FOR_NOTA AND "
    "UPPER(USU_NOTA) LIKE :P_USU_NOTA AND CAM_NOTA IS NULL) OR (TIP_ALER LIKE 'G' AND UPPER(FOR_NOTA) "
    "LIKE :P_FOR_NOTA AND CAM_NOTA IS NULL)");
