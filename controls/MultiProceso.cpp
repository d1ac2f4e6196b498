/*
 * Lets a user tick companies in a modal list and keeps the ticked ones, with their master data, in
 * the button's collection. Click opens a dataset, CargarEmpresas fills the list from it, and after
 * OK each ticked row is looked up again in that same dataset, which must therefore stay open until
 * the collection is rebuilt. The collection is both the result of one click and the starting ticks
 * of the next. List rows and records are linked only by the company code written at the start of
 * each row's text.
 */
#include "controls/MultiProceso.h"

#include <QPainter>

#include "controls/UEmpresas.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "platform/db/DBClient.h"
#include "platform/ui/CheckLst.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

namespace {

// Three stacked sheets with a tick: many companies at once.
QImage DibujarGlifoProceso()
{
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(QColor(255, 0, 255));
    QPainter p(&img);
    p.setPen(QColor(64, 64, 96));
    // Drawn back to front: the sheet at offset 5 comes first and the white one at offset 1 last,
    // so it lies on top. The rearmost reaches pixel 14 and still fits the 16 x 16 image.
    for (int i = 2; i >= 0; --i) {
        p.setBrush(i == 0 ? QColor(255, 255, 255) : QColor(208, 216, 240));
        p.drawRect(1 + i * 2, 1 + i * 2, 9, 9);
    }
    p.setPen(QPen(QColor(0, 128, 0), 2));
    p.drawLine(3, 6, 5, 9);
    p.drawLine(5, 9, 10, 3);
    p.end();
    return img;
}

// SQL text of a string value: quoted, embedded quotes doubled.
QString Citado(const QString& valor)
{
    QString s = valor;
    // O'Neil becomes 'O''Neil', which SQL reads as one literal.
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

}  // namespace

void RegisterMultiProcesoBitmap()
{
    // Each button's constructor comes through here, so the check keeps the glyph from being
    // registered again.
    if (!BitmapRegistered(QStringLiteral("MULTIPROCESO")))
        RegisterBitmap(QStringLiteral("MULTIPROCESO"), DibujarGlifoProceso);
}

// ---- TEmpresa ----

TEmpresa::TEmpresa(TCollection* Collection) : TCollectionItem(Collection) {}

TEmpresa::~TEmpresa() = default;

void TEmpresa::Assign(const TCollectionItem& Source)
{
    TCollectionItem::Assign(Source);
}

// ---- TEmpresas ----

TEmpresas::TEmpresas() : TCollection([](TCollection* c) { return new TEmpresa(c); }) {}

TEmpresas::~TEmpresas() = default;

TEmpresa* TEmpresas::Add()
{
    // The cast holds because the factory given to TCollection in the constructor creates TEmpresa
    // items.
    return static_cast<TEmpresa*>(TCollection::Add());
}

TEmpresa* TEmpresas::GetItem(int Index) const
{
    return static_cast<TEmpresa*>(TCollection::Items(Index));
}

void TEmpresas::SetItem(int Index, const TEmpresa& Value)
{
    TCollection::SetItem(Index, Value);
}

// ---- TMultiProceso ----

TMultiProceso::TMultiProceso(TComponent* AOwner) : TSpeedButton(AOwner), FEmpresas(new TEmpresas)
{
    RegisterMultiProcesoBitmap();
    TBitmap glifo;
    glifo.LoadFromResourceName(QStringLiteral("MULTIPROCESO"));
    SetGlyph(glifo);
}

TMultiProceso::~TMultiProceso()
{
    delete FEmpresas;
}

void TMultiProceso::SetEmpresas(TEmpresas* empresas)
{
    // Without this test, setting the collection already held would delete it and keep a dangling
    // pointer.
    if (empresas == FEmpresas)
        return;
    delete FEmpresas;
    FEmpresas = empresas;
}

void TMultiProceso::SetRemoteServer(SDCOMConnection* server)
{
    // The old server is released from its notification before the new one is stored, so that its
    // later destruction no longer concerns this button.
    if (FDataBaseName)
        FDataBaseName->RemoveFreeNotification(this);
    FDataBaseName = server;
    if (server)
        server->FreeNotification(this);
}

void TMultiProceso::Notification(TComponent* component, TOperation operation)
{
    TSpeedButton::Notification(component, operation);
    // A server destroyed elsewhere is forgotten here, and the next Click then reports the missing
    // server instead of using a freed object.
    if (operation == opRemove && component == FDataBaseName)
        FDataBaseName = nullptr;
}

bool TMultiProceso::ExisteEmpresa(qint16 pSmCodEmpr) const
{
    if (!FEmpresas)
        return false;
    for (int i = 0; i < FEmpresas->Count(); ++i)
        if (FEmpresas->GetItem(i)->CodEmpr() == pSmCodEmpr)
            return true;
    return false;
}

// Fills the list with one "code. name" row per company of the user and sets the ticks. It throws
// when the query gives no rows; Click turns that into its error box. The dataset is left open for
// the caller.
void TMultiProceso::CargarEmpresas(TClientDataSet* Cds, TCheckListBox* Lista)
{
    Lista->Items()->Clear();
    Cds->SetCommandText(QString());
    Cds->SetCommandText(QStringLiteral("select b.cod_empr, b.nom_empr, b.dir_empr, b.nit_empr, b.ini_empr, "
                                       "b.rif_empr, b.num_segu, b.num_ince, b.pai_empr, b.tip_enti "
                                       "from gn_uempr a, gn_empre b "
                                       "where a.cod_empr = b.cod_empr "
                                       "and a.cod_usua = ") +
                        Citado(FCodUsua) + QStringLiteral(" order by b.nom_empr"));
    Cds->Open();
    if (Cds->IsEmpty())
        throw Exception(QStringLiteral("Usuario No Tiene Permisos para alguna Empresa"));
    for (Cds->First(); !Cds->Eof(); Cds->Next())
        Lista->Items()->Add(QString::number(Cds->FieldByName(QStringLiteral("cod_empr"))->AsInteger()) +
                            QStringLiteral(". ") + Cds->FieldByName(QStringLiteral("nom_empr"))->AsString());
    // No stored choice means everything is ticked. Confirming with nothing ticked also empties the
    // collection, so the next click starts with all companies ticked again.
    const bool todas = !FEmpresas || FEmpresas->Count() == 0;
    for (int i = 0; i < Lista->Items()->Count(); ++i) {
        if (todas) {
            Lista->SetChecked(i, true);
            continue;
        }
        const QString texto = Lista->Items()->Get(i);
        // The code is the text before the first dot, so dots inside the name do no harm: "12. Acme
        // S.A." gives 12.
        Lista->SetChecked(i, ExisteEmpresa(qint16(texto.left(texto.indexOf(QLatin1Char('.'))).toInt())));
    }
}

void TMultiProceso::Click()
{
    // The inherited click comes first, so an OnClick handler can still set the server and the user
    // before they are checked.
    TSpeedButton::Click();
    if (!FDataBaseName)
        throw Exception(QStringLiteral("Valor de la Propiedad \"Servidor Remoto\" No Válido"));
    if (FCodUsua.isEmpty())
        throw Exception(QStringLiteral("Valor de la Propiedad \"Usuario\" No Válido"));

    auto* cds = new SClientDataSet(Application);
    cds->SetRemoteServer(FDataBaseName);
    cds->SetProviderName(FProviderName);
    try {
        // Its destructor runs when the outer try block is left, normally or by an exception: after
        // any error box has closed, and before OnAfterClick. The form goes first, then the dataset
        // it was filled from.
        struct TLiberar {
            SClientDataSet* cds;
            ~TLiberar()
            {
                delete FrmEmpresas;
                FrmEmpresas = nullptr;
                cds->Close();
                delete cds;
            }
        } liberar{cds};
        try {
            FrmEmpresas = TForm::Create<TFrmEmpresas>(Application);
            CargarEmpresas(cds, FrmEmpresas->CLBEmpresas);
            if (FrmEmpresas->ShowModal() == mrOk) {
                // Cleared only after OK, which is what keeps the earlier choice on Cancel or on a
                // failed load.
                FEmpresas->Clear();
                TCheckListBox* lista = FrmEmpresas->CLBEmpresas;
                for (int i = 0; i < lista->Items()->Count(); ++i) {
                    if (!lista->Checked(i))
                        continue;
                    const QString texto = lista->Items()->Get(i);
                    const qint16 codigo = qint16(texto.left(texto.indexOf(QLatin1Char('.'))).toInt());
                    // Locate also moves the dataset to the company's row, and the field reads
                    // below depend on that position. A code that is not found is skipped.
                    if (!cds->Locate(QStringLiteral("cod_empr"), int(codigo)))
                        continue;
                    TEmpresa* e = FEmpresas->Add();
                    e->SetCodEmpr(codigo);
                    // Gives null for a database NULL, so the setter is skipped and the new item
                    // keeps its initial 0 or empty string.
                    auto campo = [cds](const char* nombre) -> TField* {
                        TField* f = cds->FieldByName(QString::fromLatin1(nombre));
                        return f->IsNull() ? nullptr : f;
                    };
                    if (TField* f = campo("nom_empr"))
                        e->SetNomEmpr(f->AsString());
                    if (TField* f = campo("dir_empr"))
                        e->SetDirEmpr(f->AsString());
                    if (TField* f = campo("nit_empr"))
                        e->SetNitEmpr(f->AsFloat());
                    if (TField* f = campo("ini_empr"))
                        e->SetIniEmpr(f->AsString());
                    if (TField* f = campo("rif_empr"))
                        e->SetRifEmpr(f->AsString());
                    if (TField* f = campo("num_segu"))
                        e->SetNumSegu(f->AsString());
                    if (TField* f = campo("num_ince"))
                        e->SetNumInce(f->AsString());
                    if (TField* f = campo("pai_empr"))
                        e->SetPaiEmpr(qint16(f->AsInteger()));
                    if (TField* f = campo("tip_enti"))
                        e->SetTipEmpr(f->AsString());
                }
            }
        } catch (const Exception& e) {
            Application->MessageBox(e.Message(), QStringLiteral("Ostrak"), MB_OK | MB_ICONERROR);
        } catch (const std::exception& e) {
            Application->MessageBox(QString::fromLocal8Bit(e.what()), QStringLiteral("Ostrak"),
                                    MB_OK | MB_ICONERROR);
        }
    } catch (...) {
        // Only what the inner handlers did not catch arrives here; OnAfterClick still runs before
        // the exception goes on to the caller.
        if (OnAfterClick)
            OnAfterClick();
        throw;
    }
    if (OnAfterClick)
        OnAfterClick();
}
