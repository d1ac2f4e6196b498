/*
 * Lets the user pick a node of an organisation tree, either in a dialog over a dataset or through
 * a speed button that shows a separate form. In the dialog, EjecutarNiveles opens the query and
 * builds the tree, DtsGnDniveDataChange enables the accept button as the current record moves, and
 * btnAceptarClick climbs from the chosen node to level 1 to fill the global gLoNiveles. The button
 * keeps its own Niveles, which comes from TFrmGnArbol or, through RecuperarNiveles, from that
 * global. Set-up that must be undone is held by TFinallyNivel, so an exception undoes it too.
 */
#include "controls/ZsNivel.h"

#include <QPainter>

#include "controls/UArbol.h"
#include "controls/zdbtree.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "data/USDataSource.h"
#include "platform/db/DB.h"
#include "platform/ui/StdControls.h"

std::array<int, 8> gLoNiveles{};
bool gBoModal = false;

namespace {

// The aliases matter: NIVEL is the code read by btnAceptarClick and NOMBRE the text shown by the
// tree. The inner join leaves out a node that has no matching name row in GN_NIVEL.
const QString kSqlNiveles = QStringLiteral(
    " SELECT A.COD_EMPR,A.RMT_ANIV,A.COD_ARBO,A.IDE_ARBO,A.NUM_NIVE,  A.COD_NIVE AS NIVEL, A.RMT_ANTE, "
    "B.NOM_NIVE AS "
    "NOMBRE,  A.PER_MOVI, A.EST_ACTI  FROM GN_ANIVE A, GN_NIVEL B  WHERE A.COD_EMPR = B.COD_EMPR    AND "
    "A.COD_ARBO "
    "= B.COD_ARBO    AND A.IDE_ARBO = B.IDE_ARBO    AND A.NUM_NIVE = B.NUM_NIVE    AND A.COD_NIVE = "
    "B.COD_NIVE    "
    "AND A.COD_EMPR = :PCOD_EMPR    AND A.COD_ARBO = :PCOD_ARBO    AND A.IDE_ARBO = :PIDE_ARBO ");

// "N", blank or null: the node is active (the same rule as the tree's).
bool nivelActivo(const TField* estActi)
{
    if (estActi->IsNull())
        return true;
    // Trimming lets a padded "N " count as active and a value of blanks count as empty.
    const QString s = estActi->AsString().trimmed();
    return s.isEmpty() || s == QLatin1String("N");
}

// Scope guard that runs its function when the block is left, by return or by exception. Copying is
// disabled because a copy would run the function a second time. The destructor is implicitly
// noexcept, so an exception escaping from the function ends the program.
class TFinallyNivel {
public:
    explicit TFinallyNivel(std::function<void()> fn) : m_fn(std::move(fn)) {}
    ~TFinallyNivel() { m_fn(); }
    TFinallyNivel(const TFinallyNivel&) = delete;
    TFinallyNivel& operator=(const TFinallyNivel&) = delete;

private:
    std::function<void()> m_fn;
};

// The level button's glyph: a small organisation chart, in colour and greyed.
QImage ZNivelGlyph(bool enabled)
{
    QImage img(25, 25, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; the transparent fill also lets the strip's olive
    // background show around the chart.
    img.fill(Qt::transparent);
    QPainter p(&img);
    const QColor line = enabled ? QColor(40, 40, 40) : QColor(128, 128, 128);
    const QColor top = enabled ? QColor(200, 40, 40) : QColor(160, 160, 160);
    const QColor mid = enabled ? QColor(40, 90, 190) : QColor(180, 180, 180);
    const QColor leaf = enabled ? QColor(40, 150, 60) : QColor(200, 200, 200);
    p.setPen(line);
    p.drawLine(12, 7, 12, 10);
    p.drawLine(5, 10, 19, 10);
    p.drawLine(5, 10, 5, 13);
    p.drawLine(19, 10, 19, 13);
    p.drawLine(19, 17, 19, 19);
    p.drawLine(15, 19, 22, 19);
    p.fillRect(8, 2, 9, 5, top);
    p.drawRect(8, 2, 8, 5);
    p.fillRect(2, 13, 7, 5, mid);
    p.drawRect(2, 13, 6, 5);
    p.fillRect(16, 13, 7, 5, mid);
    p.drawRect(16, 13, 6, 5);
    p.fillRect(13, 19, 4, 4, leaf);
    p.fillRect(20, 19, 4, 4, leaf);
    return img;
}

}  // namespace

void RegisterZNivelBitmap()
{
    // Registration is asked for at static initialisation and again by each TZNivel constructor, so
    // repeated calls must do nothing.
    if (BitmapRegistered(QStringLiteral("ZNivel")))
        return;
    RegisterBitmap(QStringLiteral("ZNivel"), [] {
        // Olive background: the strip's bottom-left pixel is its mask colour.
        QImage strip(50, 25, QImage::Format_ARGB32);
        strip.fill(ColorToQColor(clOlive));
        QPainter p(&strip);
        p.drawImage(0, 0, ZNivelGlyph(true));
        p.drawImage(25, 0, ZNivelGlyph(false));
        p.end();
        // Written after both images are drawn, so the mask pixel is olive whatever the left glyph
        // puts in that corner.
        strip.setPixelColor(0, 24, ColorToQColor(clOlive));
        return strip;
    });
}

namespace {
// The comma expression exists for its side effect: it registers the glyph while the program's
// statics are initialised.
const bool kZNivelRegistered = (RegisterZNivelBitmap(), true);
}

// ---- TfrmNiveles ----

TfrmNiveles::TfrmNiveles(TComponent* AOwner) : TForm(AOwner)
{
    SetName(QStringLiteral("frmNiveles"));
    SetCaption(QStringLiteral("Selección de Niveles"));
    SetBounds(0, 0, 380, 440);

    qryGnDnive = new SClientDataSet(this);
    qryGnDnive->SetName(QStringLiteral("qryGnDnive"));
    DtsGnDnive = new SDataSource(this);
    DtsGnDnive->SetName(QStringLiteral("DtsGnDnive"));
    DtsGnDnive->SetDataSet(qryGnDnive);
    DtsGnDnive->OnDataChange = [this](TComponent* Sender, TField* Field) {
        DtsGnDniveDataChange(Sender, Field);
    };

    DtrNiveles = new TZSDBTree(this);
    DtrNiveles->SetName(QStringLiteral("DtrNiveles"));
    DtrNiveles->SetParent(this);
    DtrNiveles->SetBounds(8, 8, 364, 382);
    DtrNiveles->SetIndent(19);
    // These two fields link the tree: rmt_ante of a node holds the rmt_aniv of its parent, the
    // same link that btnAceptarClick climbs.
    DtrNiveles->SetCampoLlave(QStringLiteral("rmt_aniv"));
    DtrNiveles->SetCampoBusqueda(QStringLiteral("rmt_ante"));
    DtrNiveles->SetCampoDespliegue(QStringLiteral("nombre"));
    DtrNiveles->SetInicio(0);
    DtrNiveles->SetDataSource(DtsGnDnive);

    btnAceptar = new TBitBtn(this);
    btnAceptar->SetName(QStringLiteral("btnAceptar"));
    btnAceptar->SetParent(this);
    btnAceptar->SetKind(bkOK);
    btnAceptar->SetCaption(QStringLiteral("&Aceptar"));
    btnAceptar->SetBounds(196, 400, 84, 28);
    btnAceptar->OnClick = [this](TComponent* Sender) { btnAceptarClick(Sender); };

    BitBtn2 = new TBitBtn(this);
    BitBtn2->SetName(QStringLiteral("BitBtn2"));
    BitBtn2->SetParent(this);
    BitBtn2->SetKind(bkCancel);
    BitBtn2->SetCaption(QStringLiteral("&Cancelar"));
    BitBtn2->SetBounds(288, 400, 84, 28);
}

TfrmNiveles::~TfrmNiveles() = default;

bool TfrmNiveles::EjecutarNiveles(qint32 pInEmpr, qint32 pInCodArbo, qint32 pInMaxNive,
                                  const QString& pStIdeArbo)
{
    qryGnDnive->Close();
    qryGnDnive->SetCommandText(kSqlNiveles);
    qryGnDnive->Params().ParamByName(QStringLiteral("pCod_empr"))->SetAsInteger(pInEmpr);
    qryGnDnive->Params().ParamByName(QStringLiteral("pCod_arbo"))->SetAsInteger(pInCodArbo);
    qryGnDnive->Params().ParamByName(QStringLiteral("pIde_arbo"))->SetAsString(pStIdeArbo);
    int resultado = mrCancel;
    {
        // Declared before Open so that the dataset is closed again even if opening it or building
        // the tree throws. In that case gBoModal keeps its earlier value, because it is assigned
        // after this block.
        TFinallyNivel cerrar([this] { qryGnDnive->Close(); });
        qryGnDnive->Open();
        // Must be set before the button is evaluated, since NodoAceptable compares each node's
        // level with it.
        InMaxNiv = pInMaxNive;
        DtrNiveles->Construir();
        // Called by hand because a data change raised during Open would have been judged with the
        // previous InMaxNiv. It also disables the button when the query returns no rows.
        DtsGnDniveDataChange(DtsGnDnive, nullptr);
        resultado = ShowModal();
    }
    gBoModal = resultado == mrOk;
    return gBoModal;
}

// With InMaxNiv 4, a node of level 3 passes whatever its flags, while one of level 4 or 5 needs
// per_movi "S" and an active state. It reads the current record, so callers first check that the
// dataset is open and not empty.
bool TfrmNiveles::NodoAceptable() const
{
    if (qryGnDnive->FieldByName(QStringLiteral("num_nive"))->AsInteger() < InMaxNiv)
        return true;
    return qryGnDnive->FieldByName(QStringLiteral("per_movi"))->AsString().trimmed() == QLatin1String("S") &&
           nivelActivo(qryGnDnive->FieldByName(QStringLiteral("est_acti")));
}

void TfrmNiveles::DtsGnDniveDataChange(TComponent*, TField*)
{
    if (!qryGnDnive->Active() || qryGnDnive->IsEmpty()) {
        btnAceptar->SetEnabled(false);
        return;
    }
    btnAceptar->SetEnabled(NodoAceptable());
}

void TfrmNiveles::btnAceptarClick(TComponent*)
{
    // The button has already set ModalResult; a refusal takes it back so that
    // the dialog stays open.
    auto rehusar = [this](const QString& mensaje) {
        // The throw ends btnAceptarClick, so the checks below need no return of their own after
        // calling this.
        SetModalResult(mrNone);
        throw Exception(mensaje);
    };
    if (!qryGnDnive->Active() || qryGnDnive->IsEmpty())
        rehusar(QStringLiteral("Debe seleccionar un nivel del árbol."));
    const int nivel = qryGnDnive->FieldByName(QStringLiteral("num_nive"))->AsInteger();
    // The level becomes an index into an array of eight entries whose entry 0 is reserved for the
    // node's key, hence 1 to 7.
    if (nivel < 1 || nivel > 7)
        rehusar(
            QStringLiteral("El nivel %1 del nodo seleccionado está fuera del rango de 1 a 7.").arg(nivel));
    if (!NodoAceptable())
        rehusar(QStringLiteral("El nodo seleccionado no acepta movimientos o está inactivo."));

    // The climb works on a copy, published by the last line, so an exception on the way leaves the
    // global untouched. Starting from the current values is what preserves the entries above the
    // chosen level.
    std::array<int, 8> niveles = gLoNiveles;
    niveles[0] = qryGnDnive->FieldByName(QStringLiteral("rmt_aniv"))->AsInteger();
    const TBookmark elegido = qryGnDnive->GetBookmark();
    // Locate moves the dataset's cursor. Controls are disabled during the climb so that they do
    // not follow it, and the guard returns to the chosen record before enabling them again.
    qryGnDnive->DisableControls();
    {
        TFinallyNivel habilitar([this, &elegido] {
            if (qryGnDnive->BookmarkValid(elegido))
                qryGnDnive->GotoBookmark(elegido);
            qryGnDnive->EnableControls();
        });
        // For a level 3 node with key 30, parent 12 and grandparent 5, entry 0 is already 30; the
        // passes store the code of node 30 at index 3, of 12 at index 2 and of 5 at index 1. The
        // index comes from the counter, not from num_nive, so this relies on each parent being one
        // level up.
        for (int k = nivel; k >= 1; --k) {
            niveles[size_t(k)] = qryGnDnive->FieldByName(QStringLiteral("nivel"))->AsInteger();
            qryGnDnive->Locate(QStringLiteral("rmt_aniv"),
                               qryGnDnive->FieldByName(QStringLiteral("rmt_ante"))->AsInteger());
        }
    }
    gLoNiveles = niveles;
}

// ---- TZNivel ----

TZNivel::TZNivel(TComponent* AOwner) : TSpeedButton(AOwner)
{
    // The glyph has to be registered before LoadFromResourceName looks it up by name.
    RegisterZNivelBitmap();
    TBitmap glyph;
    glyph.LoadFromResourceName(QStringLiteral("ZNivel"));
    SetGlyph(glyph);
    SetNumGlyphs(2);
    SetFlat(true);
    SetBounds(Left(), Top(), 28, 28);
}

TZNivel::~TZNivel() = default;

void TZNivel::SetDataBaseName(SDCOMConnection* connection)
{
    // The old connection is released before the new one is stored, so its destruction no longer
    // notifies this button. Passing null just detaches.
    if (FDataBaseName)
        FDataBaseName->RemoveFreeNotification(this);
    FDataBaseName = connection;
    if (FDataBaseName)
        FDataBaseName->FreeNotification(this);
}

void TZNivel::Notification(TComponent* component, TOperation operation)
{
    TSpeedButton::Notification(component, operation);
    // Forgets a connection that is being destroyed, so the next EjecutarFrmNiveles does not hand a
    // dangling pointer to the form.
    if (operation == opRemove && component == FDataBaseName)
        FDataBaseName = nullptr;
}

bool TZNivel::EjecutarFrmNiveles(qint32 pInEmpr, qint32 pInCodArbo, const QString& pStIdeArbo)
{
    int resultado = mrNone;
    {
        FrmGnArbol = new TFrmGnArbol(Owner(), FDataBaseName, pInEmpr, pStIdeArbo, pInCodArbo);
        // The global is cleared before Free, so code that runs during the form's destruction finds
        // null there.
        TFinallyNivel liberar([] {
            TFrmGnArbol* f = FrmGnArbol;
            FrmGnArbol = nullptr;
            f->Free();
        });
        // C++ does not call this hook by itself after a constructor. Calling it once the guard
        // exists means a failure here still frees the form.
        FrmGnArbol->AfterConstruction();
        resultado = FrmGnArbol->ShowModal();
        BtnOK = resultado == mrOk;
        // Copied while the form still exists, as the guard frees it at the end of this block. A
        // cancel leaves Niveles unchanged.
        if (BtnOK)
            Niveles = FrmGnArbol->Niveles();
    }
    return BtnOK;
}

bool TZNivel::EjecutarFrmNiveles(qint32 pInEmpr, qint32 pInCodArbo, const QString& pStIdeArbo,
                                 bool pBoActArbo)
{
    {
        // When the user may choose the tree, pInCodArbo is ignored and the constructor without a
        // tree code is used.
        FrmGnArbol = pBoActArbo ? new TFrmGnArbol(Owner(), FDataBaseName, pInEmpr, pStIdeArbo)
                                : new TFrmGnArbol(Owner(), FDataBaseName, pInEmpr, pStIdeArbo, pInCodArbo);
        TFinallyNivel liberar([] {
            TFrmGnArbol* f = FrmGnArbol;
            FrmGnArbol = nullptr;
            f->Free();
        });
        FrmGnArbol->AfterConstruction();
        const int resultado = FrmGnArbol->ShowModal();
        BtnOK = resultado == mrOk;
        if (BtnOK) {
            Niveles = FrmGnArbol->Niveles();
            // Taken on OK for either value of pBoActArbo, whereas the overload above never touches
            // gInCodArbo.
            gInCodArbo = FrmGnArbol->Arbol();
        }
    }
    return BtnOK;
}

void TZNivel::RecuperarNiveles()
{
    Niveles = gLoNiveles;
}

void TZNivel::LimpiarNiveles()
{
    // The array is shared by every button, so clearing it through one also affects what the others
    // get from RecuperarNiveles.
    gLoNiveles.fill(0);
}
