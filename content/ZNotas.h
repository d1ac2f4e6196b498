#pragma once
// TZNotas: the notes button of a screen. It carries the screen's title
// (TituloForma, which the ancestor forms also use as the title of their
// message boxes), the screen's name (Forma), the user (Usuario) and the
// application-server connection (Servidor, not owned) through which the
// notes are read; a button bound to a record names a dataset and a field
// (DataSet, Campo).
//
// ExistenNotas creates a notes window (TFrmNotas, into FrmNotas) and asks
// it whether the screen has screen notes of the user or generic screen
// notes; the window is freed on every path. It does not change the glyph:
// the form chooses "NOTASB" (true) or "NOTAS" with SetGlifo. A failure of
// the server reaches the caller.
//
// Click opens the notes window for the screen (Campo empty) or for the
// current record of DataSet (the value text of the field Campo), then sets
// the glyph by whether notes exist. Campo without DataSet fails with "La
// propiedad DataSet no ha sido asiganda.".
//
// SetDataset hooks the dataset's AfterScroll and AfterPost (the handlers it
// had run first) and refreshes the glyph for the record the dataset moves to
// or posts (an empty field keeps the glyph). Another dataset, none, or the
// button's end take the hooks off again: the saved handlers are given back.
//
// The value text (RetornarValorCampo) follows the field's type: integers in
// decimal digits, floats by FloatToStr (the process-wide decimal separator),
// date-times by DateTimeToStr, texts as they are, anything else empty.
//
// The glyphs "NOTAS" (a note) and "NOTASB" (the note with a red mark) are
// drawn here and are also named bitmaps once a button exists.

#include <QPointer>
#include <functional>
#include <QString>

#include "data/USDCOMConnection.h"
#include "platform/ui/Buttons.h"

class SDCOMConnection;
class TDataSet;
class TField;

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
    void SetDataset(TDataSet* value);

    bool ExistenNotas();
    QString RetornarValorCampo();
    void BeforeScrollDataset(TDataSet* DataSet);
    void AfterPostDataset(TDataSet* DataSet);
    void Click() override;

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
    std::function<void(TDataSet*)> FAfterScroll;
    std::function<void(TDataSet*)> FAfterPost;
    QString FGlifo;

    void Desenganchar();
    void RefrescarGlifo(TField* campo);

protected:
    void Notification(TComponent* component, TOperation operation) override;
};

