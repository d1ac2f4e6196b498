/*
 * A flat button whose picture tells whether notes exist, for a whole screen or for the value of
 * one field in the current record. A click runs the notes window and then asks again; scrolling or
 * posting the linked dataset asks through RefrescarGlifo. Each question creates a TFrmNotas in the
 * shared pointer FrmNotas, and deletes it and clears the pointer on success and on failure alike.
 * SetDataset takes over two handlers of the dataset, and Desenganchar gives them back.
 */
#include "content/ZNotas.h"

#include <QPainter>
#include <QPixmap>

#include "content/UNotas.h"
#include "platform/core/SysUtils.h"
#include "platform/core/DateUtils.h"
#include "platform/ui/Forms.h"
#include "data/USDCOMConnection.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Variants.h"
#include "platform/db/DB.h"

namespace {

// A sheet of paper with lines; "NOTASB" adds a red mark (notes exist).
QImage DibujoNotas(bool conNotas)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(QColor(90, 90, 90));
    p.setBrush(QColor(255, 255, 204));
    p.drawRect(2, 1, 11, 13);
    p.setPen(QColor(0, 0, 128));
    // Four ruled lines, at y = 4, 6, 8 and 10, inside the sheet's outline.
    for (int y = 4; y <= 11; y += 2)
        p.drawLine(4, y, 11, y);
    if (conNotas) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(220, 0, 0));
        p.drawEllipse(QRectF(9.5, 9.5, 6, 6));
    }
    return image;
}

void RegistrarGlifosNotas()
{
    // The static initialiser registers both pictures once, when the first button is built; later
    // buttons skip it.
    static const bool registrados = [] {
        RegisterBitmap(QStringLiteral("NOTAS"), [] { return DibujoNotas(false); });
        RegisterBitmap(QStringLiteral("NOTASB"), [] { return DibujoNotas(true); });
        return true;
    }();
    (void)registrados;
}

}  // namespace

TZNotas::TZNotas(TComponent* AOwner) : TSpeedButton(AOwner)
{
    // Must come before SetGlifo, which loads the picture by its registered name.
    RegistrarGlifosNotas();
    SetGlifo(QStringLiteral("NOTAS"));
    SetNumGlyphs(1);
    SetBounds(0, 0, 28, 28);
    SetFlat(true);
}

TZNotas::~TZNotas()
{
    // The handlers installed on the dataset capture this button, so they have to be gone before it
    // is.
    Desenganchar();
}

void TZNotas::SetServidor(SDCOMConnection* value)
{
    if (FSERVIDOR != value)
        FSERVIDOR = value;
}

void TZNotas::SetGlifo(const QString& nombre)
{
    FGlifo = nombre;
    TBitmap glifo;
    glifo.SetImage(LoadBitmap(nombre));
    SetGlyph(glifo);
    // The constructor already calls this method, when there may be no widget to repaint yet.
    if (Widget())
        Widget()->update();
}

// Asks about the screen as a whole, with field and values left empty, and only returns the answer;
// the picture stays as it is.
bool TZNotas::ExistenNotas()
{
    FrmNotas = new TFrmNotas(Application);
    bool hay = false;
    try {
        hay = FrmNotas->PExistenNotas(Owner(), FSERVIDOR, FUsuario, FForma, QString(), QString(), QString());
    } catch (...) {
        delete FrmNotas;
        FrmNotas = nullptr;
        throw;
    }
    delete FrmNotas;
    FrmNotas = nullptr;
    return hay;
}

void TZNotas::Click()
{
    TSpeedButton::Click();
    FrmNotas = new TFrmNotas(Owner());
    try {
        bool hay = false;
        if (FCampo.isEmpty()) {
            FrmNotas->PGenerarNotas(Owner(), FSERVIDOR, FUsuario, FForma, FTituloForma, QString(), QString(),
                                    QString());
            // Asked after PGenerarNotas has returned, so the picture reflects notes added or
            // removed during that call.
            hay = FrmNotas->PExistenNotas(Owner(), FSERVIDOR, FUsuario, FForma, QString(), QString(), QString());
        } else {
            if (!FDataSet)
                throw Exception(QStringLiteral("La propiedad DataSet no ha sido asiganda."));
            TField* campo = FDataSet->FieldByName(FCampo);
            const QString titulo = campo->DisplayLabel();
            // Without a value in the field, the notes are looked up by the field's name alone.
            if (campo->IsNull() || campo->AsString().isEmpty()) {
                FrmNotas->PGenerarNotas(Owner(), FSERVIDOR, FUsuario, FForma, FTituloForma, FCampo, titulo,
                                        QString());
                hay = FrmNotas->PExistenNotas(Owner(), FSERVIDOR, FUsuario, FForma, FCampo, QString(), QString());
            } else {
                const QString valor = RetornarValorCampo();
                FrmNotas->PGenerarNotas(Owner(), FSERVIDOR, FUsuario, FForma, FTituloForma, FCampo, titulo, valor);
                hay = FrmNotas->PExistenNotas(Owner(), FSERVIDOR, FUsuario, FForma, FCampo, valor, valor);
            }
        }
        SetGlifo(hay ? QStringLiteral("NOTASB") : QStringLiteral("NOTAS"));
    } catch (...) {
        // On failure the picture is not touched; the form is released and the exception goes on to
        // the caller.
        delete FrmNotas;
        FrmNotas = nullptr;
        throw;
    }
    delete FrmNotas;
    FrmNotas = nullptr;
}

// Gives the text by which Click and RefrescarGlifo look up a record's notes, so both must keep
// using it. An integer 15 becomes "15"; a null field or a type not listed gives an empty string.
QString TZNotas::RetornarValorCampo()
{
    if (!FDataSet)
        throw Exception(QStringLiteral("La propiedad DataSet no ha sido asiganda."));
    TField* campo = FDataSet->FieldByName(FCampo);
    if (campo->IsNull())
        return QString();
    switch (campo->DataType()) {
        case ftSmallint:
        case ftInteger:
            return QString::number(campo->AsInteger());
        case ftFloat:
            return FloatToStr(campo->AsFloat());
        case ftDateTime:
            return DateTimeToStr(campo->AsDateTime());
        case ftString:
        case ftFixedChar:
        case ftWideString:
            return campo->AsString();
        default:
            return QString();
    }
}

void TZNotas::SetDataset(TDataSet* value)
{
    if (value == FDataSet)
        return;
    // There is room for one saved pair of handlers, so the old dataset gets its own back before
    // the new one's are stored.
    Desenganchar();
    FDataSet = value;
    if (!value)
        return;
    // Makes the dataset report its destruction to Notification, so that FDataSet never dangles.
    value->FreeNotification(this);
    FAfterScroll = value->AfterScroll;
    FAfterPost = value->AfterPost;
    // Despite its name, BeforeScrollDataset is attached to the after-scroll event: the cursor has
    // already moved, and the field read is the new record's.
    value->AfterScroll = [this](TDataSet* d) { BeforeScrollDataset(d); };
    value->AfterPost = [this](TDataSet* d) { AfterPostDataset(d); };
}

void TZNotas::Desenganchar()
{
    if (!FDataSet)
        return;
    // Puts back what was saved, whatever is installed now. Other code that hooks the same dataset
    // later must therefore unhook before this button does.
    FDataSet->AfterScroll = FAfterScroll;
    FDataSet->AfterPost = FAfterPost;
    FAfterScroll = nullptr;
    FAfterPost = nullptr;
    FDataSet->RemoveFreeNotification(this);
    FDataSet = nullptr;
}

void TZNotas::Notification(TComponent* component, TOperation operation)
{
    TSpeedButton::Notification(component, operation);
    // A dataset being destroyed is only forgotten; writing the handlers back, as Desenganchar
    // does, would touch an object on its way out.
    if (operation == opRemove && component && component == FDataSet) {
        FDataSet = nullptr;
        FAfterScroll = nullptr;
        FAfterPost = nullptr;
    }
}

// Repeats the lookup Click makes for a filled field, without opening the window for the user. An
// exception here passes through the dataset's event to whoever scrolled or posted.
void TZNotas::RefrescarGlifo(TField* campo)
{
    if (campo->IsNull() || campo->AsString().isEmpty())
        return;
    const QString valor = RetornarValorCampo();
    FrmNotas = new TFrmNotas(Owner());
    bool hay = false;
    try {
        hay = FrmNotas->PExistenNotas(Owner(), FSERVIDOR, FUsuario, FForma, FCampo, valor, valor);
    } catch (...) {
        delete FrmNotas;
        FrmNotas = nullptr;
        throw;
    }
    delete FrmNotas;
    FrmNotas = nullptr;
    SetGlifo(hay ? QStringLiteral("NOTASB") : QStringLiteral("NOTAS"));
}

void TZNotas::BeforeScrollDataset(TDataSet* DataSet)
{
    // The dataset's own handler runs first, so any change it makes to the record is seen by the
    // lookup. FCampo must name a field of this dataset.
    if (FAfterScroll)
        FAfterScroll(DataSet);
    RefrescarGlifo(DataSet->FieldByName(FCampo));
}

void TZNotas::AfterPostDataset(TDataSet* DataSet)
{
    if (FAfterPost)
        FAfterPost(DataSet);
    RefrescarGlifo(DataSet->FieldByName(FCampo));
}
