/*
 * Draws the button's glyph and, on a click, carries up to four codes from the dataset through the
 * picker form and back into the same fields. A click works in a fixed order: checks, reading the
 * codes, picker, edit mode, writing. Both the read and the write find field i by line i of
 * FCampos, so the order of those lines decides which code goes where. The data source and the
 * connection are each registered for free notification, which lets Notification clear them.
 */
#include "controls/ZsDivPol.h"

#include <QPainter>

#include "controls/UArbolPolitica.h"
#include "platform/appserver/MConnect.h"
#include "platform/db/DBClient.h"
#include "platform/db/DataSource.h"
#include "platform/ui/Forms.h"

namespace {

// A globe with a pin, and its greyed copy, on a fuchsia ground.
QImage DibujarGlifo()
{
    QImage strip(50, 25, QImage::Format_RGB32);
    strip.fill(QColor(255, 0, 255));
    QPainter p(&strip);
    for (int i = 0; i < 2; ++i) {
        // The second pass shifts each shape by 25 pixels and picks greys; the pin's tip, for
        // example, lands at (18, 13) and then at (43, 13).
        const int x = i * 25;
        const bool gris = i == 1;
        p.setPen(gris ? QColor(128, 128, 128) : QColor(0, 64, 128));
        p.setBrush(gris ? QColor(192, 192, 192) : QColor(64, 160, 224));
        p.drawEllipse(x + 2, 4, 18, 18);
        p.setBrush(gris ? QColor(160, 160, 160) : QColor(64, 176, 64));
        p.drawEllipse(x + 6, 8, 7, 5);
        p.drawEllipse(x + 11, 15, 5, 4);
        p.setPen(gris ? QColor(96, 96, 96) : QColor(128, 0, 0));
        p.setBrush(gris ? QColor(128, 128, 128) : QColor(224, 48, 48));
        p.drawEllipse(x + 14, 1, 8, 8);
        const QPoint punta[] = {{x + 15, 7}, {x + 21, 7}, {x + 18, 13}};
        p.drawPolygon(punta, 3);
    }
    p.end();
    return strip;
}

}  // namespace

void RegisterZsDivPolBitmap()
{
    if (!BitmapRegistered(QStringLiteral("ZsDivPol")))
        RegisterBitmap(QStringLiteral("ZsDivPol"), DibujarGlifo);
}

TZsDivPol::TZsDivPol(TComponent* AOwner)
    : TSpeedButton(AOwner),
      FCampos(std::make_unique<TStringList>()),
      FDataLink(std::make_unique<TFieldDataLink>())
{
    RegisterZsDivPolBitmap();
    TBitmap glifo;
    glifo.LoadFromResourceName(QStringLiteral("ZsDivPol"));
    SetGlyph(glifo);
    SetFlat(true);
    SetNumGlyphs(2);
    SetBounds(Left(), Top(), 28, 28);
    FDataLink->SetControl(this);
}

TZsDivPol::~TZsDivPol()
{
    FDataLink->SetDataSource(nullptr);
}

void TZsDivPol::SetCampos(TStrings* campos)
{
    // Null leaves the current names as they are, and the button's own list is not assigned to
    // itself.
    if (campos && campos != FCampos.get())
        FCampos->Assign(*campos);
}

void TZsDivPol::SetCampos(const QStringList& campos)
{
    FCampos->Clear();
    for (const QString& c : campos)
        FCampos->Add(c);
}

TDataSource* TZsDivPol::DataSource() const
{
    return FDataLink->DataSource();
}

void TZsDivPol::SetDataSource(TDataSource* source)
{
    // The old source is looked up before the link changes; afterwards DataSource() would return
    // the new one and the old registration would stay.
    if (TDataSource* old = FDataLink->DataSource())
        old->RemoveFreeNotification(this);
    FDataLink->SetDataSource(source);
    if (!source)
        return;
    source->FreeNotification(this);
    // A connection already set is kept when the source changes, and a null source, which returned
    // above, leaves it in place too.
    if (!FRemoteServer)
        if (auto* cds = qobject_cast<TClientDataSet*>(source->DataSet()))
            SetRemoteServer(cds->RemoteServer());
}

void TZsDivPol::SetRemoteServer(TCustomRemoteServer* server)
{
    if (FRemoteServer)
        FRemoteServer->RemoveFreeNotification(this);
    FRemoteServer = server;
    if (server)
        server->FreeNotification(this);
}

void TZsDivPol::Notification(TComponent* component, TOperation operation)
{
    TSpeedButton::Notification(component, operation);
    if (operation != opRemove)
        return;
    if (FDataLink && component == FDataLink->DataSource())
        FDataLink->SetDataSource(nullptr);
    if (component == FRemoteServer)
        FRemoteServer = nullptr;
}

void TZsDivPol::Click()
{
    TDataSource* source = DataSource();
    if (!source)
        throw Exception(QStringLiteral("No se ha asociado un Datasource."));
    TDataSet* dataSet = source->DataSet();
    if (!dataSet)
        throw Exception(QStringLiteral("El Datasource asociado no posee un dataset asignado"));
    // Tried again here because the dataset may have been attached after SetDataSource ran.
    if (!FRemoteServer)
        if (auto* cds = qobject_cast<TClientDataSet*>(dataSet))
            SetRemoteServer(cds->RemoteServer());
    if (!FRemoteServer)
        throw Exception(QStringLiteral("No se ha asociado un servidor DCOM válido"));

    // Declared before the form is created, so its destructor frees the form and clears the global
    // pointer on the early return and on a throw alike.
    struct TLiberar {
        ~TLiberar()
        {
            delete FrmPolitica;
            FrmPolitica = nullptr;
        }
    } liberar;
    FrmPolitica = TForm::Create<TFrmPolitica>(Owner());

    try {
        int codigos[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            // The inner try is per field: one that throws stays at 0 and the others are still
            // read. Two names holding 57 and Null give the picker 57, 0, 0, 0.
            try {
                if (i < FCampos->Count())
                    if (TField* f = dataSet->FindField(FCampos->Get(i).trimmed()))
                        if (!f->IsNull() && f->AsInteger() > 0)
                            codigos[i] = f->AsInteger();
            } catch (const Exception&) {
                codigos[i] = 0;
            }
        }
        if (!FrmPolitica->CapturaDivision2(FRemoteServer, codigos[0], codigos[1], codigos[2], codigos[3]))
            return;
        if (dataSet->State() != dsEdit && dataSet->State() != dsInsert) {
            if (dataSet->IsEmpty())
                dataSet->Append();
            else
                dataSet->Edit();
        }
        // The state is tested on each pass, so if setting one field takes the dataset out of edit,
        // the rest are skipped. A negative code is skipped too, but 0 is written: 57, 5, -1, 0
        // leaves the third field untouched and sets the fourth to 0.
        for (int i = 0; i < 4; ++i) {
            if (i >= FCampos->Count() || (dataSet->State() != dsEdit && dataSet->State() != dsInsert) ||
                codigos[i] < 0)
                continue;
            if (TField* f = dataSet->FindField(FCampos->Get(i).trimmed()))
                f->SetAsInteger(codigos[i]);
        }
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("Error asignando División Política: ") + e.Message());
    } catch (const std::exception& e) {
        throw Exception(QStringLiteral("Error asignando División Política: ") +
                        QString::fromLocal8Bit(e.what()));
    }
}
