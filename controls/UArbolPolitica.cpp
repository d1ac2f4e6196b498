/*
 * Fills a virtual tree with countries, departments, municipalities and localities, and hands the
 * codes of the chosen node back to the caller. CapturaDivision2 attaches the datasets to the
 * caller's connection, rebuilds the country level, positions the tree and runs the form modally.
 * Loading below a node goes through AgregarNodosDe, which queries one level and adds the rows that
 * CdsDiviPol has not recorded yet. The tree and CdsDiviPol therefore have to be emptied together,
 * as CargarPaises does. gBoLocalidad and the gSmTmp codes tell the double-click whether the last
 * load was for a municipality with localities.
 */
#include "controls/UArbolPolitica.h"

#include <QLineEdit>
#include <QPainter>

#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "platform/core/SysUtils.h"
#include "platform/db/DBClient.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/StdCtrls.h"

// The constructor does not set this pointer; the destructor clears it when it points at the form
// being destroyed.
TFrmPolitica* FrmPolitica = nullptr;

namespace {

const QString kProveedorPolitica = QStringLiteral("DtsPTemporal");

// Joins the pieces of a statement with line breaks, which also separate the last word of one piece
// from the first of the next, so the pieces need no trailing blank.
QString Lineas(std::initializer_list<const char*> lineas)
{
    QStringList l;
    for (const char* s : lineas)
        l << QString::fromUtf8(s);
    return l.join(QStringLiteral("\r\n"));
}

// Country, department, municipality and locality, 16 x 16 each, on a
// fuchsia mask.
QImage DibujarNodos()
{
    // Picture i fills the columns from 16*i to 16*i+15, in the order IndiceImagen numbers them.
    // Antialiasing stays at QPainter's default, off: blended edge pixels would no longer equal the
    // mask colour and would show as a fuchsia rim.
    QImage strip(4 * 16, 16, QImage::Format_RGB32);
    strip.fill(QColor(255, 0, 255));
    QPainter p(&strip);
    // Country: a globe.
    p.setPen(QColor(0, 64, 128));
    p.setBrush(QColor(64, 160, 224));
    p.drawEllipse(1, 1, 13, 13);
    p.setPen(QColor(32, 128, 32));
    p.setBrush(QColor(64, 176, 64));
    p.drawEllipse(4, 4, 5, 4);
    p.drawEllipse(8, 9, 4, 3);
    // Department: a folded map.
    p.setPen(QColor(96, 64, 0));
    p.setBrush(QColor(240, 208, 128));
    const QPoint mapa[] = {{17, 3}, {21, 1}, {26, 3}, {30, 1}, {30, 13}, {26, 15}, {21, 13}, {17, 15}};
    p.drawPolygon(mapa, 8);
    p.drawLine(21, 1, 21, 13);
    p.drawLine(26, 3, 26, 15);
    // Municipality: buildings.
    p.setPen(QColor(64, 64, 64));
    p.setBrush(QColor(176, 176, 192));
    p.drawRect(33, 5, 5, 10);
    p.setBrush(QColor(208, 120, 80));
    p.drawRect(38, 2, 5, 13);
    p.setBrush(QColor(176, 176, 192));
    p.drawRect(43, 8, 4, 7);
    // Locality: a map pin.
    p.setPen(QColor(128, 0, 0));
    p.setBrush(QColor(224, 48, 48));
    p.drawEllipse(52, 1, 8, 8);
    const QPoint punta[] = {{53, 7}, {59, 7}, {56, 15}};
    p.drawPolygon(punta, 3);
    p.setBrush(Qt::white);
    p.drawEllipse(55, 4, 2, 2);
    // The painter has to let go of the image before the image is returned.
    p.end();
    return strip;
}

// The number is both the picture's place in the strip and the depth of the level, which
// BuscarPadre uses to decide how many codes to compare. Reordering the pictures would therefore
// break the node lookup too. An unknown kind gives -1.
int IndiceImagen(const QString& tipo)
{
    if (tipo == QLatin1String("P"))
        return 0;
    if (tipo == QLatin1String("D"))
        return 1;
    if (tipo == QLatin1String("M"))
        return 2;
    if (tipo == QLatin1String("L"))
        return 3;
    return -1;
}

// Builds a query owned by the form but leaves it closed and without a server; the constructor
// assigns a first server and CapturaDivision2 the caller's.
SClientDataSet* Consulta(TComponent* owner, const QString& nombre, const QString& sql)
{
    auto* q = new SClientDataSet(owner);
    q->SetName(nombre);
    q->SetProviderName(kProveedorPolitica);
    q->SetCommandText(sql);
    return q;
}

// Closes the dataset on every way out.
struct TCierre {
    // Borrowed, not owned. With null the guard does nothing.
    TDataSet* ds;
    ~TCierre()
    {
        if (ds)
            ds->Close();
    }
};

}  // namespace

void RegisterDivPolBitmaps()
{
    // Each picker constructed comes through here, so the name is registered only when it is not
    // there yet.
    if (!BitmapRegistered(QStringLiteral("DIVPOL_NODOS")))
        RegisterBitmap(QStringLiteral("DIVPOL_NODOS"), DibujarNodos);
}

TFrmPolitica::TFrmPolitica(TComponent* AOwner) : TForm(AOwner)
{
    // Has to come before ImageList1 loads the strip by its registered name further down.
    RegisterDivPolBitmaps();
    SetName(QStringLiteral("FrmPolitica"));
    SetCaption(QStringLiteral("Ostrak División Política"));
    QWidget* w = Widget();
    w->setFixedSize(300, 470);
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, QColor(203, 219, 234));
    w->setPalette(pal);

    Label1 = new TLabel(this);
    Label1->SetName(QStringLiteral("Label1"));
    Label1->SetParent(this);
    Label1->SetCaption(QStringLiteral("Seleccione:"));
    Label1->SetBounds(8, 6, 120, 14);

    ImageList1 = new TImageList(this);
    ImageList1->SetName(QStringLiteral("ImageList1"));
    ImageList1->ResourceLoad(QStringLiteral("DIVPOL_NODOS"), TColor(0xFF00FF));

    vtsDivPol = new TVirtualStringTree(this);
    vtsDivPol->SetName(QStringLiteral("vtsDivPol"));
    vtsDivPol->SetParent(this);
    vtsDivPol->SetBounds(8, 22, 284, 290);
    // Set before any node is added, since AgregarHijo writes into the node's data at once. Datos
    // has to ask for this same type.
    vtsDivPol->SetNodeDataType<TItems>();
    vtsDivPol->SetImages(ImageList1);
    // A tree without columns reports column -1 and a main column is 0, so the test column <= 0
    // covers both.
    vtsDivPol->OnGetText = [this](TVirtualStringTree*, PVirtualNode node, int column, TVSTTextType,
                                  QString& text) {
        if (PItems d = Datos(node); d && column <= 0)
            text = d->Nombre;
    };
    // Answers only for the normal and selected pictures; for the other kinds the index stays as
    // the tree passed it.
    vtsDivPol->OnGetImageIndex = [this](TVirtualStringTree*, PVirtualNode node, TVTImageKind kind, int column,
                                        bool&, int& index) {
        if (PItems d = Datos(node); d && column <= 0 && (kind == ikNormal || kind == ikSelected))
            index = IndiceImagen(d->Tipo);
    };
    vtsDivPol->OnPaintText = [](TVirtualStringTree*, TCanvas* canvas, PVirtualNode, int column,
                                TVSTTextType) {
        if (column <= 0) {
            canvas->Font().SetName(QStringLiteral("Arial"));
            canvas->Font().SetSize(8);
        }
    };
    vtsDivPol->OnDblClick = [this](TComponent* s) { vtsDivPolDblClick(s); };
    // The expand button of a node whose level is not loaded yet loads it.
    vtsDivPol->OnExpanding = [this](TVirtualStringTree*, PVirtualNode node, bool&) {
        if (node && node->ChildCount() == 0)
            AgregarNodosDe(node);
    };

    GroupBox1 = new TGroupBox(this);
    GroupBox1->SetName(QStringLiteral("GroupBox1"));
    GroupBox1->SetParent(this);
    GroupBox1->SetCaption(QStringLiteral(" Realizar Búsquedas "));
    GroupBox1->SetBounds(8, 318, 284, 64);

    Label2 = new TLabel(this);
    Label2->SetName(QStringLiteral("Label2"));
    Label2->SetParent(GroupBox1);
    Label2->SetCaption(QStringLiteral("Filtro"));
    Label2->SetBounds(8, 28, 30, 14);

    EdtBuscar = new TEdit(this);
    EdtBuscar->SetName(QStringLiteral("EdtBuscar"));
    EdtBuscar->SetParent(GroupBox1);
    EdtBuscar->SetBounds(40, 24, 170, 21);
    // Buscar raises when nothing matches, and Qt does not support exceptions leaving a slot, hence
    // the SafeCall around the handler.
    connect(EdtBuscar->Edit(), &QLineEdit::returnPressed, this,
            [this] { SafeCall([this] { BitBtnBuscarClick(EdtBuscar); }, this); });

    BitBtnBuscar = new TBitBtn(this);
    BitBtnBuscar->SetName(QStringLiteral("BitBtnBuscar"));
    BitBtnBuscar->SetParent(GroupBox1);
    BitBtnBuscar->SetBounds(216, 22, 28, 25);
    BitBtnBuscar->SetCaption(QStringLiteral("..."));
    BitBtnBuscar->SetHint(QStringLiteral("Buscar pais, departamento o municipio"));
    BitBtnBuscar->OnClick = [this](TComponent* s) { BitBtnBuscarClick(s); };

    BitBtnSiguiente = new TBitBtn(this);
    BitBtnSiguiente->SetName(QStringLiteral("BitBtnSiguiente"));
    BitBtnSiguiente->SetParent(GroupBox1);
    BitBtnSiguiente->SetBounds(248, 22, 28, 25);
    BitBtnSiguiente->SetCaption(QStringLiteral(">>"));
    BitBtnSiguiente->SetHint(QStringLiteral("Buscar siguiente coincidencia"));
    // Stays disabled until Buscar has focused a first match to walk on from.
    BitBtnSiguiente->SetEnabled(false);
    BitBtnSiguiente->OnClick = [this](TComponent* s) { BitBtnSiguienteClick(s); };

    BitBtnAceptar = new TBitBtn(this);
    BitBtnAceptar->SetName(QStringLiteral("BitBtnAceptar"));
    BitBtnAceptar->SetParent(this);
    BitBtnAceptar->SetCaption(QStringLiteral("&Aceptar"));
    BitBtnAceptar->SetBounds(60, 400, 85, 27);
    // The handler decides whether the form ends: the button has no result.
    BitBtnAceptar->OnClick = [this](TComponent* s) { BitBtnAceptarClick(s); };

    BitBtnCancel = new TBitBtn(this);
    BitBtnCancel->SetName(QStringLiteral("BitBtnCancel"));
    BitBtnCancel->SetParent(this);
    BitBtnCancel->SetCaption(QStringLiteral("&Cancelar"));
    BitBtnCancel->SetBounds(155, 400, 85, 27);
    BitBtnCancel->SetModalResult(mrCancel);
    // Esc ends the form like this button, so CapturaDivision2 sets the four codes to 0.
    BitBtnCancel->SetCancel(true);

    // Stands in for the connection of the stored layout until the picker is
    // given the caller's.
    DCOMConnection1 = new SDCOMConnection(this);
    DCOMConnection1->SetName(QStringLiteral("DCOMConnection1"));

    CdsGnPaise = Consulta(this, QStringLiteral("CdsGnPaise"),
                          Lineas({"SELECT COD_PAIS, NOM_PAIS", "FROM GN_PAISE", "ORDER BY NOM_PAIS"}));
    // GN_DIVIP keeps three levels in one table, and a code of 0 means "not that deep": (1,5,0,0)
    // is a department, (1,5,1,0) a municipality in it and (1,5,1,2) a locality in that. NOM_MPIO
    // holds the name at each of these levels.
    QryDptos = Consulta(this, QStringLiteral("QryDptos"),
                        Lineas({"SELECT COD_PAIS, COD_DPTO, COD_MPIO, COD_LOCA, NOM_MPIO", "FROM GN_DIVIP",
                                "WHERE COD_PAIS = :PSM_COD_PAIS", "  AND COD_DPTO <> 0", "  AND COD_MPIO = 0",
                                "  AND COD_LOCA = 0", "ORDER BY NOM_MPIO"}));
    QryMpios = Consulta(this, QStringLiteral("QryMpios"),
                        Lineas({"SELECT COD_PAIS, COD_DPTO, COD_MPIO, COD_LOCA, NOM_MPIO", "FROM GN_DIVIP",
                                "WHERE COD_PAIS = :PSM_COD_PAIS", "     AND COD_DPTO = :PSM_COD_DPTO",
                                "     AND COD_MPIO <> 0", "     AND COD_LOCA = 0", "ORDER BY NOM_MPIO"}));
    QryLocal = Consulta(
        this, QStringLiteral("QryLocal"),
        Lineas({"SELECT COD_PAIS, COD_DPTO, COD_MPIO, COD_LOCA, NOM_MPIO", "FROM GN_DIVIP",
                "WHERE COD_PAIS = :PSM_COD_PAIS", "     AND COD_DPTO = :PSM_COD_DPTO",
                "     AND COD_MPIO = :PSM_COD_MPIO", "     AND COD_LOCA <> 0", "ORDER BY NOM_MPIO"}));
    // No condition on the level codes, so departments, municipalities and localities all come
    // back. The join with GN_PAISE is there to sort the hits by country name, the order in which
    // the tree lists its countries.
    QryBuscar = Consulta(this, QStringLiteral("QryBuscar"),
                         Lineas({"SELECT D.COD_PAIS, D.COD_DPTO, D.COD_MPIO, D.COD_LOCA, D.NOM_MPIO",
                                 "FROM GN_DIVIP D, GN_PAISE P", "WHERE D.COD_PAIS = P.COD_PAIS AND",
                                 "UPPER (D.NOM_MPIO) LIKE UPPER (:PST_NOM_MPIO)",
                                 "ORDER BY P.NOM_PAIS, D.COD_DPTO, D.COD_MPIO, D.NOM_MPIO"}));
    for (SClientDataSet* q : {CdsGnPaise, QryDptos, QryMpios, QryLocal, QryBuscar})
        q->SetRemoteServer(DCOMConnection1);

    // Holds only the codes of the nodes added, not their names; AgregarNodosDe searches it to
    // recognise a division that is already in the tree.
    CdsDiviPol = new TClientDataSet(this);
    CdsDiviPol->SetName(QStringLiteral("CdsDiviPol"));
    for (const char* campo : {"COD_PAIS", "COD_DPTO", "COD_MPIO", "COD_LOCA"})
        CdsDiviPol->FieldDefs().Add(QString::fromLatin1(campo), ftSmallint);
    CdsDiviPol->OnNewRecord = [this](TDataSet* ds) { CdsDiviPolNewRecord(ds); };
}

TFrmPolitica::~TFrmPolitica()
{
    // Another picker's pointer is left alone.
    if (FrmPolitica == this)
        FrmPolitica = nullptr;
}

// Gives the node's own TItems, not a copy, so writing through the pointer changes the node. Null
// while the tree has not been created.
PItems TFrmPolitica::Datos(PVirtualNode Nodo) const
{
    return vtsDivPol ? vtsDivPol->GetNodeData<TItems>(Nodo) : nullptr;
}

// Starts the codes at 0 instead of null, because the filters of AgregarNodosDe compare with 0 and
// a null would not match.
void TFrmPolitica::CdsDiviPolNewRecord(TDataSet* DataSet)
{
    for (const char* campo : {"COD_PAIS", "COD_DPTO", "COD_MPIO", "COD_LOCA"})
        DataSet->FieldByName(QString::fromLatin1(campo))->SetAsInteger(0);
}

bool TFrmPolitica::CapturaDivision2(TCustomRemoteServer* DCOMConnection, int& Pais, int& Dpto, int& Mpio,
                                    int& Loca)
{
    // Runs on each way out, including an exception from loading or searching, so that neither
    // dataset stays open between two uses of the picker.
    struct TLiberar {
        TFrmPolitica* f;
        ~TLiberar()
        {
            f->QryBuscar->Close();
            f->CdsDiviPol->Close();
        }
    } liberar{this};

    for (SClientDataSet* q : {CdsGnPaise, QryDptos, QryMpios, QryLocal, QryBuscar}) {
        q->SetRemoteServer(DCOMConnection);
        q->SetProviderName(kProveedorPolitica);
    }
    // The countries have to be in the tree before Ubicar, which looks for its first node among
    // them.
    CargarPaises();
    Ubicar(Pais, Dpto, Mpio, Loca);

    if (ShowModal() != mrOk) {
        Pais = Dpto = Mpio = Loca = 0;
        return false;
    }
    // A municipality node carries CodLoca 0, because QryMpios reads only rows with COD_LOCA = 0,
    // so Loca comes back as 0 unless a locality was chosen.
    if (PItems d = Datos(vtsDivPol->FocusedNode());
        d && (d->Tipo == QLatin1String("M") || d->Tipo == QLatin1String("L"))) {
        Pais = d->CodPais;
        Dpto = d->CodDpto;
        Mpio = d->CodMpio;
        Loca = d->CodLoca;
    }
    return true;
}

void TFrmPolitica::CargarPaises()
{
    // The record of added nodes is recreated empty together with the tree. If its rows outlived
    // the nodes, AgregarNodosDe would take every division for a duplicate and the new country
    // nodes would stay without children.
    CdsDiviPol->Close();
    CdsDiviPol->SetFiltered(false);
    CdsDiviPol->SetFilter(QString());
    CdsDiviPol->CreateDataSet();
    vtsDivPol->Clear();
    // Created before Open, so the dataset is closed also when opening or reading fails. The guard
    // for EndUpdate is declared later and so runs first.
    TCierre cierre{CdsGnPaise};
    CdsGnPaise->Open();
    vtsDivPol->BeginUpdate();
    struct TFin {
        TVirtualStringTree* t;
        ~TFin() { t->EndUpdate(); }
    } fin{vtsDivPol};
    for (CdsGnPaise->First(); !CdsGnPaise->Eof(); CdsGnPaise->Next())
        AgregarHijo(nullptr, QStringLiteral("P"),
                    CdsGnPaise->FieldByName(QStringLiteral("COD_PAIS"))->AsInteger(), 0, 0, 0,
                    CdsGnPaise->FieldByName(QStringLiteral("NOM_PAIS"))->AsString());
}

PVirtualNode TFrmPolitica::AgregarHijo(PVirtualNode Padre, const QString& Tipo, int Pais, int Dpto, int Mpio,
                                       int Loca, const QString& Nombre)
{
    PVirtualNode n = vtsDivPol->AddChild(Padre);
    PItems d = Datos(n);
    d->Tipo = Tipo;
    d->CodPais = qint16(Pais);
    d->CodDpto = qint16(Dpto);
    d->CodMpio = qint16(Mpio);
    d->CodLoca = qint16(Loca);
    d->Nombre = Nombre;
    // Shows the expand button before anything is loaded; AgregarNodosDe takes it away when the
    // level turns out empty. Localities are the deepest level and get none.
    if (Tipo != QLatin1String("L"))
        vtsDivPol->SetHasChildren(n, true);
    return n;
}

void TFrmPolitica::AgregarNodos()
{
    if (PVirtualNode n = vtsDivPol->FocusedNode())
        AgregarNodosDe(n);
}

// Loads the level below the node: the node's kind selects the query, the filter on CdsDiviPol and
// the code that identifies a child. Rows already recorded are skipped, so a repeated call adds
// nothing but still refreshes gBoLocalidad. A locality has no level below and returns early.
void TFrmPolitica::AgregarNodosDe(PVirtualNode Nodo)
{
    PItems d = Datos(Nodo);
    if (!d)
        return;
    // The flag and the codes describe only the latest load, so they are cleared even when the node
    // proves to be a locality.
    gBoLocalidad = false;
    gSmTmpPais = gSmTmpDpto = gSmTmpMpio = 0;

    SClientDataSet* q = nullptr;
    QString filtro;
    QString clave;
    QString tipoHijo;
    if (d->Tipo == QLatin1String("P")) {
        q = QryDptos;
        // The filter makes Locate on a single code sufficient: with country 1 open, department 5
        // of country 2 is hidden and cannot pass for a duplicate. The zero conditions leave only
        // department rows.
        filtro = QStringLiteral("(COD_PAIS=%1) AND (COD_MPIO=0) AND (COD_LOCA=0)").arg(d->CodPais);
        clave = QStringLiteral("COD_DPTO");
        tipoHijo = QStringLiteral("D");
        q->Params().ParamByName(QStringLiteral("PSM_COD_PAIS"))->SetAsSmallInt(d->CodPais);
    } else if (d->Tipo == QLatin1String("D")) {
        q = QryMpios;
        // The department's own row, such as (1,5,0,0), passes this filter too, but does no harm:
        // QryMpios returns only municipality codes other than 0, so Locate cannot hit it.
        filtro = QStringLiteral("(COD_PAIS=%1) AND (COD_DPTO=%2) AND (COD_LOCA=0)")
                     .arg(d->CodPais)
                     .arg(d->CodDpto);
        clave = QStringLiteral("COD_MPIO");
        tipoHijo = QStringLiteral("M");
        q->Params().ParamByName(QStringLiteral("PSM_COD_PAIS"))->SetAsSmallInt(d->CodPais);
        q->Params().ParamByName(QStringLiteral("PSM_COD_DPTO"))->SetAsSmallInt(d->CodDpto);
    } else if (d->Tipo == QLatin1String("M")) {
        q = QryLocal;
        filtro = QStringLiteral("(COD_PAIS=%1) AND (COD_DPTO=%2) AND (COD_MPIO=%3)")
                     .arg(d->CodPais)
                     .arg(d->CodDpto)
                     .arg(d->CodMpio);
        clave = QStringLiteral("COD_LOCA");
        tipoHijo = QStringLiteral("L");
        q->Params().ParamByName(QStringLiteral("PSM_COD_PAIS"))->SetAsSmallInt(d->CodPais);
        q->Params().ParamByName(QStringLiteral("PSM_COD_DPTO"))->SetAsSmallInt(d->CodDpto);
        q->Params().ParamByName(QStringLiteral("PSM_COD_MPIO"))->SetAsSmallInt(d->CodMpio);
    } else {
        return;
    }

    const TItems padre = *d;
    CdsDiviPol->SetFilter(filtro);
    CdsDiviPol->SetFiltered(true);
    TCierre cierre{q};
    q->Open();
    // Depends on the rows the query returned, not on the nodes added, so a municipality whose
    // localities are already in the tree sets the flag again. vtsDivPolDblClick relies on this.
    if (tipoHijo == QLatin1String("L") && !q->IsEmpty()) {
        gBoLocalidad = true;
        gSmTmpPais = padre.CodPais;
        gSmTmpDpto = padre.CodDpto;
        gSmTmpMpio = padre.CodMpio;
    }
    for (q->First(); !q->Eof(); q->Next()) {
        const int pais = q->FieldByName(QStringLiteral("COD_PAIS"))->AsInteger();
        const int dpto = q->FieldByName(QStringLiteral("COD_DPTO"))->AsInteger();
        const int mpio = q->FieldByName(QStringLiteral("COD_MPIO"))->AsInteger();
        const int loca = q->FieldByName(QStringLiteral("COD_LOCA"))->AsInteger();
        const int codigo = q->FieldByName(clave)->AsInteger();
        // Sees only rows that pass the filter set above, that is, the divisions under this parent.
        if (CdsDiviPol->Locate(clave, codigo))
            continue;
        CdsDiviPol->Append();
        CdsDiviPol->FieldByName(QStringLiteral("COD_PAIS"))->SetAsInteger(pais);
        CdsDiviPol->FieldByName(QStringLiteral("COD_DPTO"))->SetAsInteger(dpto);
        CdsDiviPol->FieldByName(QStringLiteral("COD_MPIO"))->SetAsInteger(mpio);
        CdsDiviPol->FieldByName(QStringLiteral("COD_LOCA"))->SetAsInteger(loca);
        CdsDiviPol->Post();
        AgregarHijo(Nodo, tipoHijo, pais, dpto, mpio, loca,
                    q->FieldByName(QStringLiteral("NOM_MPIO"))->AsString());
    }
    CdsDiviPol->SetFiltered(false);
    // Neither this load nor an earlier one gave children, so the expand button goes.
    if (Nodo->ChildCount() == 0)
        vtsDivPol->SetHasChildren(Nodo, false);
}

void TFrmPolitica::Abrir(PVirtualNode Nodo)
{
    // Focus has to move first, because AgregarNodos works on the focused node.
    vtsDivPol->SetFocusedNode(Nodo);
    if (Nodo->ChildCount() == 0)
        AgregarNodos();
    // The children are in place by now, so OnExpanding finds a count above 0 and does not query
    // again.
    if (Nodo->ChildCount() > 0)
        vtsDivPol->SetExpanded(Nodo, true);
}

void TFrmPolitica::Marcar(PVirtualNode Nodo)
{
    vtsDivPol->SetFocusedNode(Nodo);
    vtsDivPol->ScrollIntoView(Nodo, true);
    vtsDivPol->SetSelected(Nodo, true);
}

// Compares as many codes as the kind is deep: for "D" the country and department, for "M" the
// municipality as well. The deeper arguments are ignored, so their default 0 does not matter. Only
// nodes already loaded can be found; callers open the parent first.
PVirtualNode TFrmPolitica::BuscarPadre(const QString& Tipo, int Pais, int Dpto, int Mpio, int Loca) const
{
    const int nivel = IndiceImagen(Tipo);
    if (nivel < 0)
        return nullptr;
    for (PVirtualNode n = vtsDivPol->GetFirst(); n; n = vtsDivPol->GetNext(n)) {
        PItems d = Datos(n);
        if (!d || d->Tipo != Tipo || d->CodPais != Pais)
            continue;
        if (nivel >= 1 && d->CodDpto != Dpto)
            continue;
        if (nivel >= 2 && d->CodMpio != Mpio)
            continue;
        if (nivel >= 3 && d->CodLoca != Loca)
            continue;
        return n;
    }
    return nullptr;
}

// Each Abrir loads the level in which the next BuscarPadre searches, so the order is fixed. With
// (1,5,0,0) country 1 and department 5 are opened and the focus stays on the department.
void TFrmPolitica::Ubicar(int Pais, int Dpto, int Mpio, int Loca)
{
    if (Pais < 1)
        return;
    PVirtualNode n = BuscarPadre(QStringLiteral("P"), Pais);
    if (!n)
        return;
    Abrir(n);
    if (Dpto < 1 || !(n = BuscarPadre(QStringLiteral("D"), Pais, Dpto)))
        return;
    Abrir(n);
    if (Mpio < 1 || !(n = BuscarPadre(QStringLiteral("M"), Pais, Dpto, Mpio)))
        return;
    // Opening the municipality also loads its localities and sets gBoLocalidad if there are any,
    // so a double-click on it right after positioning accepts at once.
    Abrir(n);
    Marcar(n);
    if (Loca < 1 || !(n = BuscarPadre(QStringLiteral("L"), Pais, Dpto, Mpio, Loca)))
        return;
    Marcar(n);
}

void TFrmPolitica::vtsDivPolDblClick(TComponent*)
{
    PVirtualNode n = vtsDivPol->FocusedNode();
    PItems d = Datos(n);
    if (!d)
        return;
    // A municipality with localities takes two double-clicks: the first loads and expands them,
    // the second finds its codes in gSmTmp and accepts. Loading another node in between clears the
    // codes, so the first click then counts as new. A locality is accepted immediately.
    const bool municipio = d->Tipo == QLatin1String("M");
    if ((municipio && gBoLocalidad && d->CodPais == gSmTmpPais && d->CodDpto == gSmTmpDpto &&
         d->CodMpio == gSmTmpMpio) ||
        d->Tipo == QLatin1String("L"))
        BitBtnAceptar->Click();
    AgregarNodos();
    if (n->ChildCount() > 0)
        vtsDivPol->SetExpanded(n, true);
    // The load just done found no localities, so the municipality is itself the final choice.
    // After an acceptance above, the reload sets gBoLocalidad again and this second click is not
    // made.
    if (municipio && !gBoLocalidad)
        BitBtnAceptar->Click();
}

void TFrmPolitica::BitBtnAceptarClick(TComponent*)
{
    PItems d = Datos(vtsDivPol->FocusedNode());
    // Only a focused country or department is refused. With no node focused the form still ends
    // with mrOk, and CapturaDivision2 leaves the caller's codes unchanged.
    if (d && d->Tipo != QLatin1String("M") && d->Tipo != QLatin1String("L")) {
        ShowMessage(QStringLiteral("Debe seleccionar un Municipio o Localidad Válidos."));
        return;
    }
    SetModalResult(mrOk);
}

void TFrmPolitica::BitBtnBuscarClick(TComponent*)
{
    if (Trim(EdtBuscar->Text()).isEmpty())
        return;
    Buscar();
}

// Works in two passes: the server finds the divisions and their paths are loaded into the tree,
// then BuscarNodoText picks the first matching node in tree order, which need not be the first row
// returned.
void TFrmPolitica::Buscar()
{
    const QString filtro = EdtBuscar->Text();
    TCierre cierre{QryBuscar};
    QryBuscar->Close();
    QryBuscar->Params()
        .ParamByName(QStringLiteral("PST_NOM_MPIO"))
        ->SetAsString(QLatin1Char('%') + filtro + QLatin1Char('%'));
    QryBuscar->Open();
    if (QryBuscar->IsEmpty())
        throw Exception(QStringLiteral("No se han encontrado coincidencias."));
    // A level that is not found ends the path there. A department hit has COD_MPIO 0, so its
    // country and department are opened and the search for municipality 0 finds nothing. For a
    // locality, opening its municipality is what brings it into the tree.
    for (QryBuscar->First(); !QryBuscar->Eof(); QryBuscar->Next()) {
        const int pais = QryBuscar->FieldByName(QStringLiteral("COD_PAIS"))->AsInteger();
        const int dpto = QryBuscar->FieldByName(QStringLiteral("COD_DPTO"))->AsInteger();
        const int mpio = QryBuscar->FieldByName(QStringLiteral("COD_MPIO"))->AsInteger();
        PVirtualNode n = BuscarPadre(QStringLiteral("P"), pais);
        if (!n)
            continue;
        Abrir(n);
        if (!(n = BuscarPadre(QStringLiteral("D"), pais, dpto)))
            continue;
        Abrir(n);
        if (!(n = BuscarPadre(QStringLiteral("M"), pais, dpto, mpio)))
            continue;
        Abrir(n);
    }
    PVirtualNode hallado = BuscarNodoText(nullptr, filtro);
    if (!hallado)
        throw Exception(QStringLiteral("No se han encontrado coincidencias."));
    Marcar(hallado);
    BitBtnSiguiente->SetEnabled(true);
}

// Searches only the nodes already loaded, without asking the server. With no focused node it
// starts from the first.
void TFrmPolitica::BitBtnSiguienteClick(TComponent*)
{
    const QString filtro = EdtBuscar->Text();
    if (Trim(filtro).isEmpty())
        return;
    PVirtualNode actual = vtsDivPol->FocusedNode();
    if (PVirtualNode n = BuscarNodoText(actual, filtro)) {
        Marcar(n);
        return;
    }
    // No further match: the current node is shown again before raising, so the user keeps the last
    // position.
    if (actual) {
        vtsDivPol->ScrollIntoView(actual, true);
        vtsDivPol->SetSelected(actual, true);
    }
    throw Exception(QStringLiteral("No se han encontrado más coincidencias."));
}

PVirtualNode TFrmPolitica::BuscarNodoText(PVirtualNode Nodo, const QString& Texto) const
{
    // Only the filter is converted to capitals, not the node's name: "bog" becomes "BOG" and
    // matches "BOGOTA" but not "Bogota".
    const QString buscado = Texto.toUpper();
    // Starting after the given node keeps a repeated search from returning the same node again.
    for (PVirtualNode n = Nodo ? vtsDivPol->GetNext(Nodo) : vtsDivPol->GetFirst(); n;
         n = vtsDivPol->GetNext(n))
        if (PItems d = Datos(n); d && Trim(d->Nombre).contains(buscado))
            return n;
    return nullptr;
}
