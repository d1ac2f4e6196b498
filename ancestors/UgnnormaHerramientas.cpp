// The master form's tools: the menu "Herramientas" and its per-program
// entries (dynamic reports, charts, Word merges, event rules), the report
// hooks, mail, program variables, help, calculator, about box, the grid's
// colours and the status-bar hints.
//
// Per-program entries are read from the server's tables on the first
// query-by-example click and again after a tool changed its table. An
// entry's caption is "&" + number + " " + name; BuscarRmtHerramienta reads
// the number back.
//
// Package bitmaps are named bitmaps drawn here (placeholder pictures),
// registered once unless another unit already registered the name.
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include <QScopeGuard>
#include <QToolButton>

#include <memory>

#include "ancestors/MakerLibraries.h"
#include "ancestors/Ugnnorma.h"
#include "content/ZNotas.h"
#include "controls/Gn_acerc.h"
#include "controls/UOstrakDBgrid.h"
#include "controls/UZNavegador.h"
#include "controls/ZsDivPol.h"
#include "controls/ZsFecha.h"
#include "controls/ZsHora.h"
#include "controls/ZsNivel.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "data/ZDBQBE.h"
#include "data/ZPField.h"
#include "data/ZPQuery.h"
#include "data/ZsLsCod.h"
#include "formsvc/UCrearWord.h"
#include "formsvc/UDRepor.h"
// MasterSolo's copy carries no program-variables dialog.
#ifndef OSTRAK_MASTERSOLO
#include "formsvc/UDlgPlexflags.h"
#endif
#include "formsvc/UEditarDRepo.h"
#include "formsvc/UEliminarDRepo.h"
#include "formsvc/UWordDefiniciones.h"
#include "platform/core/DataModule.h"
#include "platform/core/IniFiles.h"
#include "platform/core/ShellApi.h"
#include "platform/core/SysExceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/core/WinPaths.h"
#include "platform/db/DBClient.h"
#include "platform/db/DataSource.h"
#include "platform/dbctrls/DBNavigator.h"
#include "platform/office/frxClass.h"
#include "platform/office/frxDesign.h"
#include "platform/ui/AppEvnts.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Screen.h"

using namespace Ugnnorma;

namespace {

// Read by EstablecerColoresGrilla and written by GuardarColoresGrilla, so both sides of the grid
// colours share this one path.
const QString kHerrTextosIni = QStringLiteral("c:\\Ostrak\\Version\\textos.ini");
const QString kHerrHelpIni = QStringLiteral("c:\\Ostrak\\Version\\help.ini");
const QString kHerrPaginaAyuda = QStringLiteral("c:\\ostrak\\zdblocal\\errayuda.html");

// UPPER on both sides makes the match ignore case. The parameter's name must equal the one
// AsignarReportesDinamicos hands to LlenarSubmenu, which sets it by name.
const QString kSqlHerrDRepo = QStringLiteral(" SELECT * FROM GN_DREPO  WHERE UPPER(FOR_DREP) = UPPER(:P_FOR_DREP) ");
// The form without company compares the program code exactly.
const QString kSqlHerrDRepoExacto = QStringLiteral(" SELECT * FROM GN_DREPO  WHERE FOR_DREP = :P_FOR_DREP ");
// Charts, merges and rules compare the program code as stored, so here a code that differs in case
// finds no rows.
const QString kSqlHerrDGraf = QStringLiteral(" SELECT * FROM GN_DGRAF  WHERE FOR_DGRA = :P_FOR_DGRA ");
const QString kSqlHerrCWord = QStringLiteral(" SELECT * FROM GN_CWORD  WHERE FOR_CWOR = :P_FOR_CWOR ");
// AsignarReglasEvento runs this count first and fetches the rows of kSqlHerrRegla just when it is
// above zero.
const QString kSqlHerrReglaConteo =
    QStringLiteral(" SELECT COUNT(*) AS CONTEO FROM GN_REGLA  WHERE FOR_REGL = :P_FOR_REGL ");
const QString kSqlHerrRegla = QStringLiteral(" SELECT * FROM GN_REGLA  WHERE FOR_REGL = :P_FOR_REGL ");
const QString kSqlHerrAyuda =
    QStringLiteral(" select * from gn_progr  where upper (cod_prog) = upper(:P_COD_PROG) ");

// These three texts end in a colon and a blank because ComandoWord joins the caught message
// straight onto them.
const QString kMsgHerrWordCrear =
    QStringLiteral("Se produjo un error durante la creación de la combinación de correspondencia: ");
// Serves two commands: opening a merge from its menu entry and editing the merges.
const QString kMsgHerrWordAbrir =
    QStringLiteral("Se produjo un error durante la apertura de la combinación de correspondencia: ");
const QString kMsgHerrWordEliminar =
    QStringLiteral("Se produjo un error durante la eliminación de la combinación de correspondencia: ");

// A placeholder package bitmap: two glyphs (normal, disabled) of 16 x 16 with
// a coloured tile and the tool's initial.
QImage DibujoHerramienta(const QColor& color, const QString& letra)
{
    // The strip is two 16 x 16 cells side by side: glyph 0 covers x 0 to 15, glyph 1 covers x 16
    // to 31. VestirControl relies on this when it asks for two glyphs.
    QImage strip(32, 16, QImage::Format_ARGB32);
    // Magenta is the mask colour. What the tiles leave uncovered keeps it and becomes transparent
    // once the mask is applied.
    strip.fill(QColor(255, 0, 255));
    QPainter p(&strip);
    for (int g = 0; g < 2; ++g) {
        // The first cell takes the tool's own colour; the second is grey, for the disabled state.
        const QColor fondo = g == 0 ? color : QColor(160, 160, 160);
        p.setPen(fondo.darker(150));
        p.setBrush(fondo);
        // The tile starts 1.5 pixels into its cell: for g = 1 it runs from x = 17.5 to 30.5. That
        // leaves a border of mask colour round it, so neighbouring glyphs do not touch.
        p.drawRoundedRect(QRectF(g * 16 + 1.5, 1.5, 13, 13), 2, 2);
        p.setPen(Qt::white);
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(g * 16, 0, 16, 16), Qt::AlignCenter, letra);
    }
    // The painter must let go of the image before the pixel below is set directly on it.
    p.end();
    // The mask colour in the bottom-left pixel, as glyph strips keep it.
    strip.setPixelColor(0, 15, QColor(255, 0, 255));
    return strip;
}

// AnadirHerramientas, AdicionarImagenes and AsignarIconos each call this before they load a
// bitmap, so none of them depends on the others having run first.
void RegistrarBitmapsHerramientas()
{
    // The flag lives as long as the program, not the form, so a second master form does not go
    // through the table again.
    static bool registrados = false;
    if (registrados)
        return;
    registrados = true;
    struct Dibujo {
        const char* nombre;
        QColor color;
        const char* letra;
    };
    // The names are the keys that the menu and icon code below passes to LoadBitmap. Changing one
    // here means changing it there too.
    const Dibujo dibujos[] = {
        {"correo", QColor(40, 110, 190), "@"},      {"reportes", QColor(90, 90, 160), "R"},
        {"graficas", QColor(40, 150, 70), "G"},     {"word", QColor(30, 80, 170), "W"},
        {"sumatoria", QColor(150, 90, 30), "S"},    {"calculadora", QColor(100, 100, 100), "C"},
        {"excel", QColor(30, 120, 60), "X"},        {"TZAccessExport", QColor(160, 40, 40), "A"},
        {"copiar", QColor(70, 120, 170), "c"},      {"pegar", QColor(70, 120, 170), "p"},
        {"cortar", QColor(70, 120, 170), "x"},      {"tinyqbe", QColor(170, 130, 20), "Q"},
        {"lista", QColor(60, 60, 60), "L"},         {"presentacion", QColor(80, 80, 140), "V"},
        {"confprint", QColor(80, 80, 80), "P"},     {"printer", QColor(50, 50, 50), "I"},
        {"ayuda", QColor(30, 130, 200), "?"},       {"Fecha", QColor(180, 60, 60), "F"},
        {"ZsHora", QColor(60, 60, 180), "H"},       {"QBE", QColor(170, 130, 20), "Q"},
        {"ZPFIELD", QColor(90, 90, 90), "."},       {"ZPQUERY", QColor(90, 90, 90), ":"},
        {"NOTAS", QColor(220, 190, 40), "N"},       {"ZsDivPol", QColor(40, 140, 140), "D"},
        {"ZNivel", QColor(140, 40, 140), "N"},      {"borrar", QColor(170, 40, 40), "B"},
    };
    for (const Dibujo& d : dibujos) {
        const QString nombre = QString::fromLatin1(d.nombre);
        // A name that already has a picture keeps it; the drawing here is just the fallback.
        if (BitmapRegistered(nombre))
            continue;
        // Colour and letter are copied because the registered function outlives this array. It
        // captures both by value and draws the strip when it is called, not at registration.
        const QColor color = d.color;
        const QString letra = QString::fromLatin1(d.letra);
        RegisterBitmap(nombre, [color, letra] { return DibujoHerramienta(color, letra); });
    }
}

// Hands Enter and Leave of a watched widget to the form's hint handlers.
class TFiltroHints : public QObject {
public:
    // The filter has no QObject parent and holds a bare pointer to the form, so the form must
    // outlive the events delivered here.
    TFiltroHints(TfrmFormaMaestro* forma) : QObject(nullptr), m_forma(forma) {}
    void Vigilar(TControl* control)
    {
        // A control without a widget has nothing that could receive Enter or Leave, so it is
        // skipped.
        if (!control || !control->Widget())
            return;
        // Qt hands the filter a widget, while the form's handlers want the control. This property
        // is the way back from one to the other, and eventFilter reads it.
        control->Widget()->setProperty("ostrakHintControl", QVariant::fromValue<QObject*>(control));
        // Removing first leaves one registration per widget when AsignarIconos passes over the
        // same controls again. With two, one Enter would show the hint twice.
        control->Widget()->removeEventFilter(this);
        control->Widget()->installEventFilter(this);
    }

protected:
    // Returns false on all paths, so the widget still gets its own Enter and Leave, for instance
    // to draw its hover state.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Enter && event->type() != QEvent::Leave)
            return false;
        // A widget without the property yields a null pointer here, and the event passes on
        // untouched.
        auto* control = qobject_cast<TComponent*>(watched->property("ostrakHintControl").value<QObject*>());
        if (!control)
            return false;
        // Qt does not support exceptions that travel through its event dispatch, so the form's
        // handlers run inside SafeCall.
        SafeCall(
            [&] {
                if (event->type() == QEvent::Enter)
                    m_forma->ObjectMouseEnter(control);
                else
                    m_forma->ObjectMouseLeave(control);
            },
            m_forma);
        return false;
    }

private:
    TfrmFormaMaestro* m_forma;
};

// A control "dressed" with a package bitmap: the two-glyph picture and 28 x 28.
void VestirControl(TControl* control, const QString& bitmap)
{
    // Two routes follow. A TSpeedButton receives the whole strip and is told it holds two glyphs;
    // another control gets an icon made from the first glyph alone.
    const QImage imagen = LoadBitmap(bitmap);
    if (auto* boton = qobject_cast<TSpeedButton*>(control)) {
        TBitmap glifo;
        glifo.SetImage(imagen);
        boton->SetGlyph(glifo);
        boton->SetNumGlyphs(2);
    } else if (control->Widget() && !imagen.isNull()) {
        // With no widget or no picture the icon stays as it was, but the size set at the end still
        // applies.
        QToolButton* tb = qobject_cast<QToolButton*>(control->Widget());
        // The control's widget may be a tool button itself or just contain one. If neither holds,
        // the control is resized without an icon.
        if (!tb)
            tb = control->Widget()->findChild<QToolButton*>();
        if (tb) {
            // A 32 x 16 strip splits into two 16 x 16 images. value(0) gives a null image instead
            // of failing if the split returns nothing.
            const QList<QImage> glifos = SplitGlyphs(imagen, 2);
            // The mask colour is taken from the glyph itself, then made transparent. Without this
            // step the magenta border would show round the icon.
            tb->setIcon(QIcon(QPixmap::fromImage(MaskColor(glifos.value(0), GlyphMaskColor(glifos.value(0))))));
        }
    }
    // The fixed size is set on both routes, so dressed controls line up whatever size they had
    // before.
    control->SetWidth(28);
    control->SetHeight(28);
}

void CargarBitmapItem(TMenuItem* item, const QString& bitmap)
{
    // A name that yields no image leaves the item's present picture alone instead of blanking it.
    const QImage imagen = LoadBitmap(bitmap);
    if (!imagen.isNull())
        item->Bitmap()->SetImage(imagen);
}

// The entry's own caption: Sender is the clicked menu item.
QString CaptionDe(TComponent* Sender)
{
    // A Sender that is not a menu item gives an empty caption, which holds no number for
    // BuscarRmtHerramienta to read.
    auto* item = qobject_cast<TMenuItem*>(Sender);
    return item ? item->Caption() : QString();
}

// The report components (Sender itself or what it owns) of the engine.
void AsignarPreviewA(TComponent* componente, const std::function<void(TfrxReport*)>& asignar)
{
    // A component that is itself a report is handled alone. Otherwise the search goes one level
    // down, to the reports it owns directly; reports owned by its children are not reached.
    if (auto* reporte = qobject_cast<TfrxReport*>(componente)) {
        asignar(reporte);
        return;
    }
    for (int i = 0; i < componente->ComponentCount(); ++i)
        if (auto* reporte = qobject_cast<TfrxReport*>(componente->Components(i)))
            asignar(reporte);
}

// Deletes a Word merge's file only when it is a regular file (never a folder
// or a link to one); a file already gone is fine.
void BorrarArchivoWord(const QString& ruta)
{
    // A merge without a stored path has nothing to delete, and the caller goes on with its row.
    if (ruta.trimmed().isEmpty())
        return;
    // The table stores Windows paths; the check and the removal both need the local form of the
    // same path.
    const QString local = MapWindowsPath(ruta.trimmed());
    const QFileInfo info(local);
    // isFile() follows links, so a link to a regular file would pass it. That is why isSymLink()
    // is tested as well. A link whose target is gone counts as not existing and is left in place.
    if (!info.exists() || info.isSymLink() || !info.isFile())
        return;
    // The exception leaves EliminarCombinacionWord1Click before it deletes the row, so a merge
    // whose file could not be removed keeps its record and can be tried again.
    if (!QFile::remove(local))
        throw Exception(QStringLiteral("No fue posible eliminar el archivo ") + ruta);
}

}  // namespace

// ---- start-up steps ----

void TfrmFormaMaestro::ConstruirPopupGrilla()
{
    // Creates one entry of the grid's popup menu, owned by the form. The items are kept in members
    // because CustomColor later compares Sender with them.
    auto agregar = [this](const char* nombre, const QString& caption, TNotifyEvent evento) {
        auto* item = new TMenuItem(this);
        item->SetName(QString::fromLatin1(nombre));
        item->SetCaption(caption);
        item->OnClick = std::move(evento);
        PpMGrilla->Items()->Add(item);
        return item;
    };
    ColorFoco1 = agregar("ColorFoco1", QStringLiteral("Color Foco"), [this](TComponent* s) { ColorFoco1Click(s); });
    DesactivarColores1 = agregar("DesactivarColores1", QStringLiteral("Desactivar Colores"),
                                 [this](TComponent* s) { DesactivarColores1Click(s); });
    ColoresDefault1 = agregar("ColoresDefault1", QStringLiteral("Colores Default"),
                              [this](TComponent* s) { ColoresDefault1Click(s); });
    ColorFilaA1 =
        agregar("ColorFilaA1", QStringLiteral("Color Fila A"), [this](TComponent* s) { ColorFilaA1Click(s); });
    ColorFilaB1 =
        agregar("ColorFilaB1", QStringLiteral("Color Fila B"), [this](TComponent* s) { ColorFilaB1Click(s); });
    // From here on nothing is created: existing buttons and menu items just get their handlers.
    // InstalarHooksReportes later replaces the handlers of five other controls, none of them set
    // here.
    SpdBttnCorreo->OnClick = [this](TComponent* s) { SpdBttnCorreoClick(s); };
    SpdBttnGraph->OnClick = [this](TComponent* s) { SpdBttnGraphClick(s); };
    // The handler takes the form's method through a lambda, so the control holds a pointer to the
    // form and must not fire after the form is gone.
    SpdBttnReportes->OnClick = [this](TComponent* s) { SpdBttnReportesClick(s); };
    SpBAyuda->OnClick = [this](TComponent* s) { SpBAyudaClick(s); };
    GenerarReportes1->OnClick = [this](TComponent* s) { GenerarReportes1Click(s); };
    Ayuda1->OnClick = [this](TComponent* s) { Ayuda1Click(s); };
    zzz1->OnClick = [this](TComponent* s) { zzz1Click(s); };
    AcercadeOstrak1->OnClick = [this](TComponent* s) { AcercadeOstrak1Click(s); };
    ImgOstrak->OnClick = [this](TComponent* s) { ImgOstrakClick(s); };
    // The first query-by-example click builds the per-program entries
    // (DBQbe1Click calls HerramientasPrimeraConsulta).
    DBQbe1->OnClick = [this](TComponent* s) { DBQbe1Click(s); };
}

// Entries belong to the form, whichever menu they are added to. A null pEvento gives an entry that
// does nothing when clicked, as the separators ("-") and the submenu parents need.
TMenuItem* TfrmFormaMaestro::NuevoItemHerramienta(TMenuItem* pPadre, const QString& pStCaption, TNotifyEvent pEvento)
{
    auto* item = new TMenuItem(this);
    item->SetCaption(pStCaption);
    item->OnClick = std::move(pEvento);
    pPadre->Add(item);
    return item;
}

// Builds the "Herramientas" and export entries from the present state of the form's buttons. It
// resets the submenus to their three commands; the entries from the tables come later, through
// HerramientasPrimeraConsulta.
void TfrmFormaMaestro::AnadirHerramientas()
{
    // The pictures must be registered before the helper below loads them by name.
    RegistrarBitmapsHerramientas();
    // A later show builds the items again: the old ones go first.
    for (TMenuItem* viejo : {MnuHCorreo, MnuHReportes, MnuHGraficas, MnuHWord, MnuHReglas, MnuHSumatoria,
                             MnuHCalculadora, MnuXExcel, MnuXAccess}) {
        // Freed one by one because the Excel and Access items hang in Exportar1, which the Clear()
        // below does not touch. It also releases their component names, which are set again
        // further down.
        if (viejo)
            viejo->Free();
    }
    // Takes out what is left, such as the separator MnuHN1, which no member points to.
    Correo1->Clear();
    // Makes a named entry with picture and state. An empty bitmap name skips the picture, as the
    // separators need.
    auto nuevo = [this](TMenuItem* padre, const char* nombre, const QString& caption, const QString& bitmap,
                        TNotifyEvent evento, bool habilitado) {
        TMenuItem* item = NuevoItemHerramienta(padre, caption, std::move(evento));
        item->SetName(QString::fromLatin1(nombre));
        if (!bitmap.isEmpty())
            CargarBitmapItem(item, bitmap);
        item->SetEnabled(habilitado);
        return item;
    };
    // The order of creation is the order in the menu: Correo 0, separator 1, Reportes 2, Graficas
    // 3, Word 4, MnuHReglas 5. AsignarReglasEvento depends on that last item being there.
    MnuHCorreo = nuevo(Correo1, "MnuHCorreo", QStringLiteral("&Correo"), QStringLiteral("correo"),
                       [this](TComponent* s) { Correo2Click(s); }, true);
    nuevo(Correo1, "MnuHN1", QStringLiteral("-"), QString(), nullptr, true);
    // The enabled state is copied from the button at this moment. If the button changes later, the
    // entry follows when this method runs again. The same holds for the chart, Word, Excel and
    // Access entries.
    MnuHReportes = nuevo(Correo1, "MnuHReportes", QStringLiteral("&Reportes"), QStringLiteral("reportes"), nullptr,
                         SpdBttnReportes->Enabled());
    // Sin empresa: the chart submenu's caption carries its accent.
    MnuHGraficas = nuevo(Correo1, "MnuHGraficas", m_sinEmpresa ? QStringLiteral("&Gráficas") : QStringLiteral("&Graficas"),
                         QStringLiteral("graficas"), nullptr,
                         SpdBttnGraph->Enabled());
    // The state comes from SpBAyuda because that button, whatever its name suggests, is the one
    // that creates a Word merge.
    MnuHWord = nuevo(Correo1, "MnuHWord", QStringLiteral("Combinación con &Word"), QStringLiteral("word"), nullptr,
                     SpBAyuda->Enabled());
    // Drawn as a separator, yet kept in a member: it is also the parent of the event rule entries.
    MnuHReglas = nuevo(Correo1, "MnuHReglas", QStringLiteral("-"), QString(), nullptr, true);
    MnuHSumatoria = nuevo(Correo1, "MnuHSumatoria", QStringLiteral("&Sumatoria Columna"),
                          QStringLiteral("sumatoria"), [this](TComponent* s) { SumatoriaColumna(s); }, true);
    MnuHCalculadora = nuevo(Correo1, "MnuHCalculadora", QStringLiteral("Calculadora"), QStringLiteral("calculadora"),
                            [this](TComponent* s) { zzz1Click(s); }, true);
    // Sin empresa: the run-time calculator takes zzz1's shortcut (F12).
    if (m_sinEmpresa)
        MnuHCalculadora->SetShortCut(zzz1->ShortCut());
    // The three commands of each per-program submenu before the first query.
    LlenarSubmenu(MnuHReportes, QString(), QString(), QString(), QString(),
                  [this](TComponent* s) { SpdBttnReportesClick(s); },
                  [this](TComponent* s) { EliminarReportesDinamicos1Click(s); },
                  [this](TComponent* s) { EditarReporteDinamicos1Click(s); }, nullptr);
    // With an empty SQL text LlenarSubmenu adds the three commands and runs no query, so the
    // submenus work before any table has been read. The last argument, the handler of table
    // entries, is null for the same reason.
    LlenarSubmenu(MnuHGraficas, QString(), QString(), QString(), QString(),
                  [this](TComponent* s) { SpdBttnGraphClick(s); }, [this](TComponent* s) { Eliminar2Click(s); },
                  [this](TComponent* s) { EditarGraficaDinamicaClick(s); }, nullptr);
    LlenarSubmenu(MnuHWord, QString(), QString(), QString(), QString(), [this](TComponent* s) { SpBAyudaClick(s); },
                  [this](TComponent* s) { EliminarCombinacionWord1Click(s); },
                  [this](TComponent* s) { EditarCombinacionWord1Click(s); }, nullptr);

    // The entry presses the button instead of calling a method, so whatever handler the button has
    // at that moment serves both.
    MnuXExcel = nuevo(Exportar1, "MnuXExcel", QStringLiteral("&Exportar a Excel"), QStringLiteral("excel"),
                      [this](TComponent*) { SpExportaExcel->Click(); }, SpExportaExcel->Enabled());
    MnuXAccess = nuevo(Exportar1, "MnuXAccess", QStringLiteral("Exportar a MS Acces&s"),
                       QStringLiteral("TZAccessExport"), [this](TComponent*) { spAccessExport->Click(); },
                       spAccessExport->Enabled());
    // The calculator entry built above takes the place of zzz1, which stays in existence because
    // its shortcut is read there.
    zzz1->SetVisible(false);
    N4->SetVisible(false);
    // The item is looked up by name among components created at run time and may be missing. A
    // handler it already has is kept.
    if (gRntmComps)
        if (auto* plex = qobject_cast<TMenuItem*>(gRntmComps->ItemByName(QStringLiteral("MnuIGnPlexf"))))
            if (!plex->OnClick)
                plex->OnClick = [this](TComponent* s) { MnuIGnPlexfClick(s); };
    // The visible menu bar is brought up to date after all changes to the item tree, including the
    // two items hidden above.
    MMnFrm->Rebuild();
}

void TfrmFormaMaestro::AdicionarImagenes()
{
    RegistrarBitmapsHerramientas();
    // Pairs existing menu items with registered bitmap names; a name without an image leaves its
    // item unchanged.
    const std::pair<TMenuItem*, const char*> imagenes[] = {
        {Copiar1, "copiar"},          {Pegar1, "pegar"},          {Cortar1, "cortar"},
        {QBE1, "tinyqbe"},            {Tabla1, "lista"},          {Imprimir3, "presentacion"},
        {PrepararPgina1, "confprint"}, {Imprimir1, "printer"},    {Ayuda1, "ayuda"},
    };
    for (const auto& [item, bitmap] : imagenes)
        CargarBitmapItem(item, QString::fromLatin1(bitmap));
    // Sin empresa: the group delete gets its picture too.
    if (m_sinEmpresa)
        CargarBitmapItem(BorradoenGrupo1, QStringLiteral("borrar"));
}

// Walks the components the form owns, gives each known type its bitmap, and has the hint filter
// watch some of them. Controls owned by something else are not reached.
void TfrmFormaMaestro::AsignarIconos()
{
    RegistrarBitmapsHerramientas();
    // One filter serves all watched widgets and is kept between calls, which is what lets Vigilar
    // recognise and replace its earlier registration.
    if (!m_filtroHints)
        m_filtroHints = new TFiltroHints(this);
    auto* filtro = static_cast<TFiltroHints*>(m_filtroHints);
    for (int i = 0; i < ComponentCount(); ++i) {
        auto* control = qobject_cast<TControl*>(Components(i));
        if (!control)
            continue;
        if (qobject_cast<TZPField*>(control)) {
            VestirControl(control, QStringLiteral("ZPFIELD"));
            filtro->Vigilar(control);
        } else if (qobject_cast<TZNotas*>(control)) {
            // NotasOstrak, the form's own notes component, is left out by name: it keeps its look
            // and is not watched.
            if (control->Name() != QLatin1String("NotasOstrak")) {
                VestirControl(control, QStringLiteral("NOTAS"));
                filtro->Vigilar(control);
            }
        } else if (qobject_cast<TZsFecha*>(control)) {
            // Dressed but not watched: moving the mouse over it does not change the status bar.
            // The same goes for the ZsDivPol, ZsHora and ZNivel cases.
            VestirControl(control, QStringLiteral("Fecha"));
        } else if (qobject_cast<TZPQuery*>(control)) {
            VestirControl(control, QStringLiteral("ZPQUERY"));
            filtro->Vigilar(control);
        } else if (qobject_cast<TZsDivPol*>(control)) {
            VestirControl(control, QStringLiteral("ZsDivPol"));
        } else if (qobject_cast<TZsHora*>(control)) {
            VestirControl(control, QStringLiteral("ZsHora"));
        } else if (qobject_cast<TZSDBQbe*>(control)) {
            // The form's main query button keeps its own picture and size; other query controls
            // get the common one.
            if (control != DBQbe1) {
                VestirControl(control, QStringLiteral("QBE"));
                filtro->Vigilar(control);
            }
        } else if (qobject_cast<TZNivel*>(control)) {
            VestirControl(control, QStringLiteral("ZNivel"));
        } else if (auto* nav = qobject_cast<TZNavegador*>(control)) {
            // The navigator just gets the height of the dressed controls; its width and pictures
            // stay.
            nav->SetHeight(28);
            // The default hints go in when the whole list is blank. A single text already present
            // keeps the list as it is, since SetHints replaces it as a whole.
            bool sinHints = true;
            for (const QString& h : nav->Hints())
                if (!h.isEmpty())
                    sinHints = false;
            if (sinHints) {
                QStringList hints;
                for (int b = 0; b < kNavButtonCount; ++b)
                    hints << BtnHintOpcion[b];
                nav->SetHints(hints);
            }
            // The buttons are watched one by one, not the navigator, so the status bar shows the
            // hint of the button under the mouse.
            for (int b = 0; b < kNavButtonCount; ++b)
                filtro->Vigilar(nav->Buttons(b));
        }
    }
}

// ---- per-program entries ----

void TfrmFormaMaestro::LlenarSubmenu(TMenuItem* pItem, const QString& pStSql, const QString& pStParametro,
                                     const QString& pStNumero, const QString& pStNombre, TNotifyEvent pInsertar,
                                     TNotifyEvent pEliminar, TNotifyEvent pEditar, TNotifyEvent pEntrada)
{
    // Starting from an empty submenu makes the method repeatable: a refresh after a change does
    // not double the entries. It is also why callers pass the command handlers again each time.
    pItem->Clear();
    TMenuItem* insertar = NuevoItemHerramienta(pItem, QStringLiteral("&Insertar"), std::move(pInsertar));
    // Sin empresa: Alt+R, Alt+G and Alt+W insert a report, a chart, a merge.
    if (m_sinEmpresa)
        insertar->SetShortCut(pItem == MnuHReportes   ? (Qt::ALT | Qt::Key_R).toCombined()
                              : pItem == MnuHGraficas ? (Qt::ALT | Qt::Key_G).toCombined()
                              : pItem == MnuHWord     ? (Qt::ALT | Qt::Key_W).toCombined()
                                                      : 0);
    // The access keys of the three commands are I, E and D, so they do not clash inside the
    // submenu.
    NuevoItemHerramienta(pItem, QStringLiteral("&Eliminar"), std::move(pEliminar));
    NuevoItemHerramienta(pItem, QStringLiteral("E&ditar"), std::move(pEditar));
    // The tables are read just when the caller gives a query. AnadirHerramientas passes none.
    if (!pStSql.isEmpty()) {
        // The cursor goes back to normal on leaving this block, even when opening the query
        // throws.
        auto reiniciar = qScopeGuard([] { Screen->SetCursor(crDefault); });
        // CdsTemporal is shared by the submenus, the rules and the help lookup. An earlier use
        // that ended in an exception may have left it open, so each user closes it before setting
        // its own text.
        CdsTemporal->Close();
        CdsTemporal->SetCommandText(QString());
        CdsTemporal->SetCommandText(pStSql);
        // The parameter belongs to the text just set, so this has to come after SetCommandText and
        // before Open.
        CdsTemporal->Params().ParamByName(pStParametro)->SetAsString(gStNombProg);
        CdsTemporal->Open();
        // No rows, no separator: the submenu then ends with its three commands.
        if (!CdsTemporal->IsEmpty()) {
            NuevoItemHerramienta(pItem, QStringLiteral("-"), nullptr);
            // Number 12 with the name "Ventas" becomes "&12 Ventas". Number and name are trimmed
            // first, because a leading blank in the number would make BuscarRmtHerramienta cut the
            // caption too early.
            for (CdsTemporal->First(); !CdsTemporal->Eof(); CdsTemporal->Next())
                NuevoItemHerramienta(pItem,
                                     QStringLiteral("&") + CdsTemporal->FieldByName(pStNumero)->AsString().trimmed() +
                                         QStringLiteral(" ") +
                                         CdsTemporal->FieldByName(pStNombre)->AsString().trimmed(),
                                     pEntrada);
        }
        // Leaves the shared dataset free for its next user.
        CdsTemporal->Close();
    }
    MMnFrm->Rebuild();
}

// Runs its body while Bandera is set, that is, on the first query of the form. It needs the
// submenus that AnadirHerramientas creates.
void TfrmFormaMaestro::HerramientasPrimeraConsulta()
{
    if (!Bandera)
        return;
    AsignarReportesDinamicos();
    AsignarGraficasDinamicas();
    AsignarCombinacionWord();
    // Sin empresa: no event rules.
    if (!m_sinEmpresa)
        AsignarReglasEvento();
    // Cleared last on purpose of the order: if one of the loads throws, Bandera stays set and the
    // next query tries again. Submenus already filled are emptied first, so nothing appears twice.
    Bandera = false;
}

void TfrmFormaMaestro::AsignarReportesDinamicos()
{
    // Number and name columns are passed separately because LlenarSubmenu builds the caption from
    // them. Clicking an entry leads to ClickReporteDinamico, which turns the caption back into the
    // number.
    LlenarSubmenu(MnuHReportes, m_sinEmpresa ? kSqlHerrDRepoExacto : kSqlHerrDRepo, QStringLiteral("P_FOR_DREP"), QStringLiteral("RMT_DREP"),
                  QStringLiteral("NOM_DREP"), [this](TComponent* s) { SpdBttnReportesClick(s); },
                  [this](TComponent* s) { EliminarReportesDinamicos1Click(s); },
                  [this](TComponent* s) { EditarReporteDinamicos1Click(s); },
                  [this](TComponent* s) { ClickReporteDinamico(s); });
}

void TfrmFormaMaestro::AsignarGraficasDinamicas()
{
    // Called after the chart commands as well, since inserting, editing or deleting changes the
    // rows shown here.
    LlenarSubmenu(MnuHGraficas, kSqlHerrDGraf, QStringLiteral("P_FOR_DGRA"), QStringLiteral("RMT_DGRA"),
                  QStringLiteral("NOM_DGRA"), [this](TComponent* s) { SpdBttnGraphClick(s); },
                  [this](TComponent* s) { Eliminar2Click(s); },
                  [this](TComponent* s) { EditarGraficaDinamicaClick(s); },
                  [this](TComponent* s) { ClickGraficaDinamica(s); });
}

void TfrmFormaMaestro::AsignarCombinacionWord()
{
    // The insert command of this submenu is SpBAyudaClick, the same method the SpBAyuda button
    // runs.
    LlenarSubmenu(MnuHWord, kSqlHerrCWord, QStringLiteral("P_FOR_CWOR"), QStringLiteral("RMT_CWOR"),
                  QStringLiteral("NOM_CWOR"), [this](TComponent* s) { SpBAyudaClick(s); },
                  [this](TComponent* s) { EliminarCombinacionWord1Click(s); },
                  [this](TComponent* s) { EditarCombinacionWord1Click(s); },
                  [this](TComponent* s) { ClickCombinacionWord(s); });
}

void TfrmFormaMaestro::AsignarReglasEvento()
{
    // The rules hang below the separator at index 5 of "Herramientas", where
    // no menu shows them; their handlers do nothing.
    auto reiniciar = qScopeGuard([] { Screen->SetCursor(crDefault); });
    // Makes a second call rebuild the entries instead of adding to them.
    MnuHReglas->Clear();
    NuevoItemHerramienta(MnuHReglas, QStringLiteral("&Insertar"),
                         [this](TComponent* s) { AdicionarReglaEventoClick(s); });
    NuevoItemHerramienta(MnuHReglas, QStringLiteral("&Eliminar"),
                         [this](TComponent* s) { EliminarReglaEventoClick(s); });
    NuevoItemHerramienta(MnuHReglas, QStringLiteral("E&ditar"), [this](TComponent* s) { EditarReglaEventoClick(s); });
    CdsTemporal->Close();
    CdsTemporal->SetCommandText(kSqlHerrReglaConteo);
    CdsTemporal->Params().ParamByName(QStringLiteral("P_FOR_REGL"))->SetAsString(gStNombProg);
    CdsTemporal->Open();
    // Read into a local before closing, because the same dataset is used for the row query next.
    const int conteo = CdsTemporal->FieldByName(QStringLiteral("CONTEO"))->AsInteger();
    CdsTemporal->Close();
    // Without rules neither the separator nor the second query is needed.
    if (conteo > 0) {
        CdsTemporal->SetCommandText(kSqlHerrRegla);
        CdsTemporal->Params().ParamByName(QStringLiteral("P_FOR_REGL"))->SetAsString(gStNombProg);
        CdsTemporal->Open();
        NuevoItemHerramienta(MnuHReglas, QStringLiteral("-"), nullptr);
        // Same caption form as in LlenarSubmenu: "&", number, blank, name.
        for (CdsTemporal->First(); !CdsTemporal->Eof(); CdsTemporal->Next())
            NuevoItemHerramienta(MnuHReglas,
                                 QStringLiteral("&") + CdsTemporal->FieldByName(QStringLiteral("RMT_REGL"))->AsString().trimmed() +
                                     QStringLiteral(" ") +
                                     CdsTemporal->FieldByName(QStringLiteral("NOM_REGL"))->AsString().trimmed(),
                                 [this](TComponent* s) { ClickReglaEvento(s); });
        CdsTemporal->Close();
    }
}

int TfrmFormaMaestro::BuscarRmtHerramienta(const QString& pStCaption)
{
    // Cuts at the first blank, so digits in the name do no harm. "&12 Ventas 2" gives "&12 ". An
    // entry with an empty name, "&12 ", works too, and a caption without a blank is taken whole.
    const int blanco = pStCaption.indexOf(u' ');
    QString texto = (blanco >= 0 ? pStCaption.left(blanco + 1) : pStCaption).trimmed();
    // The "&" is removed wherever it stands in the number: "&12" and "1&2" both give "12".
    const int amp = texto.indexOf(u'&');
    if (amp >= 0)
        texto = texto.left(amp).trimmed() + texto.mid(amp + 1).trimmed();
    // The text left must be a whole number; a caption that does not start with one cannot be
    // resolved.
    return StrToInt(texto);
}

// ---- report hooks ----

void TfrmFormaMaestro::InstalarHooksReportes()
{
    // This guard is essential. A second run would save the new handler as if it were the old one,
    // and EventoClickReportes would then call itself without end.
    if (m_hooksReportesInstalados)
        return;
    m_hooksReportesInstalados = true;
    // The five original handlers are saved before they are replaced below; reversing the two steps
    // would lose them.
    gSpbPreviewClick = spbPreview->OnClick;
    gSpbReporteClick = spbReporte->OnClick;
    gImprimir3Click = Imprimir3->OnClick;
    gImprimir1Click = Imprimir1->OnClick;
    gPrepararPaginaClick = PrepararPgina1->OnClick;
    // One handler serves the five controls; EventoClickReportes tells them apart by Sender.
    auto evento = [this](TComponent* s) { EventoClickReportes(s); };
    spbPreview->OnClick = evento;
    spbReporte->OnClick = evento;
    Imprimir3->OnClick = evento;
    Imprimir1->OnClick = evento;
    PrepararPgina1->OnClick = evento;
}

void TfrmFormaMaestro::EventoClickReportes(TComponent* Sender)
{
    // The dataset's state is checked before the report runs. If the check throws, the saved
    // handler is not called.
    ValidarDtsState(DatasetQbe());
    // Stays empty for a Sender outside the five, or when the control had no handler at
    // installation. Then nothing runs after the check.
    TNotifyEvent guardado;
    if (Sender == spbPreview)
        guardado = gSpbPreviewClick;
    else if (Sender == spbReporte)
        guardado = gSpbReporteClick;
    else if (Sender == Imprimir3)
        guardado = gImprimir3Click;
    else if (Sender == Imprimir1)
        guardado = gImprimir1Click;
    else if (Sender == PrepararPgina1)
        guardado = gPrepararPaginaClick;
    if (guardado)
        guardado(Sender);
}

void TfrmFormaMaestro::GenerarReportes1Click(TComponent*)
{
    auto reiniciar = qScopeGuard([] { Screen->SetCursor(crDefault); });
    // The guard above restores the cursor whether the report screen returns or throws.
    MostrarPantallaReportes();
}

void TfrmFormaMaestro::VtAsignarRptPreview(const QList<TComponent*>& pComponentes)
{
    // Replaces the report's OnPreview. The handler holds a pointer to this form, so a report must
    // not open a preview after the form is gone.
    auto asignar = [this](TfrxReport* r) { r->OnPreview = [this](TComponent* s) { VtRptPreview(s); }; };
    // Null entries in the list are allowed and skipped.
    for (TComponent* c : pComponentes) {
        if (!c)
            continue;
        // Sin empresa: only the reports the given components own.
        if (m_sinEmpresa) {
            for (int i = 0; i < c->ComponentCount(); ++i)
                if (auto* reporte = qobject_cast<TfrxReport*>(c->Components(i)))
                    asignar(reporte);
        } else {
            AsignarPreviewA(c, asignar);
        }
    }
}

void TfrmFormaMaestro::VtAsignarRptPreview()
{
    // Collects the data modules and forms that the application owns directly, then hands them to
    // the overload above. A form owned by another form is not in the list.
    QList<TComponent*> lista;
    TComponent* app = Application;
    for (int i = 0; i < app->ComponentCount(); ++i) {
        TComponent* c = app->Components(i);
        if (qobject_cast<TDataModule*>(c) || qobject_cast<TForm*>(c))
            lista << c;
    }
    VtAsignarRptPreview(lista);
}

void TfrmFormaMaestro::VtRptPreview(TComponent* Sender)
{
    auto* reporte = qobject_cast<TfrxReport*>(Sender);
    // Nothing to adjust when Sender is not a report or its preview window does not exist yet.
    if (!reporte || !reporte->PreviewForm())
        return;
    // Leaving just the system menu takes the minimise and maximise buttons off the preview window.
    reporte->PreviewForm()->SetBorderIcons(TBorderIcons{TBorderIcon::biSystemMenu});
    reporte->PreviewForm()->SetCaption(Application->Title());
}

// ---- dynamic reports ----

void TfrmFormaMaestro::PrepararReporteDinamico(TFrmUDRepor* pForma, TBookmark& pMarca)
{
    // The dataset may be null; then the form is started without data and pMarca stays empty.
    // TerminarReporteDinamico has to follow on every path, to restore the row and the controls.
    TDataSet* ds = DatasetQbe();
    if (ds) {
        // The bookmark must be taken before First() moves the row. It goes back through the
        // reference, so the caller still has it if a later step throws.
        pMarca = ds->GetBookmark();
        // Keeps the grid and other bound controls from following the report as it walks through
        // the rows.
        ds->DisableControls();
        ds->First();
    }
    // The application's Tag carries the company code, narrowed here to 16 bits; CrearFormaWord
    // reads it the same way.
    pForma->IniciarReporteDinamico(DCOMCnction, qint16(Application->Tag()), gStNombProg, gStCodiUsua,
                                   NotasOstrak->Forma(), NotasOstrak->TituloForma(), gBoUsuaAudi, ds);
    pForma->CargarCampos(ds);
}

void TfrmFormaMaestro::TerminarReporteDinamico(TBookmark& pMarca)
{
    Screen->SetCursor(crDefault);
    if (TDataSet* ds = DatasetQbe()) {
        // The mark is empty when there was no dataset at preparation, and it may have become
        // invalid if the row is gone. In both cases the dataset stays where it is.
        if (!pMarca.isEmpty() && ds->BookmarkValid(pMarca))
            ds->GotoBookmark(pMarca);
        ds->FreeBookmark(pMarca);
        // Comes after the return to the marked row, so the bound controls redraw once, on the
        // right record.
        ds->EnableControls();
    }
}

void TfrmFormaMaestro::SpdBttnReportesClick(TComponent*)
{
    // Outside the try block: if the check throws, no form exists and the dataset has not been
    // touched, so there is nothing to undo.
    ValidarDtsState(DatasetQbe());
    // Mark and form are declared before the try block so that the catch branch can reach them.
    TBookmark marca;
    TFrmUDRepor* forma = nullptr;
    try {
        // Sin empresa: owned by the master form.
        if (m_sinEmpresa)
            forma = TForm::Create<TFrmUDRepor>(this);
        else
            forma = TForm::Create<TFrmUDRepor>(Application.Get());
        PrepararReporteDinamico(forma, marca);
        forma->ShowModal();
        // The submenu is read again just when the dialog reports that a report was created.
        if (forma->CreoReporte())
            AsignarReportesDinamicos();
    } catch (...) {
        // The form is freed before the dataset is restored, in the same order as on the normal
        // path. It may still be null when its creation was what failed.
        if (forma)
            forma->Free();
        TerminarReporteDinamico(marca);
        throw;
    }
    forma->Free();
    TerminarReporteDinamico(marca);
}

void TfrmFormaMaestro::ClickReporteDinamico(TComponent* Sender)
{
    // The number is read before the hourglass appears and before the try block, so a caption
    // without a number leaves nothing to restore.
    const int numero = BuscarRmtHerramienta(CaptionDe(Sender));
    Screen->SetCursor(crHourGlass);
    TBookmark marca;
    TFrmUDRepor* forma = nullptr;
    try {
        forma = TForm::Create<TFrmUDRepor>(this);
        PrepararReporteDinamico(forma, marca);
        // The report number is narrowed to 16 bits, so numbers must stay at or below 32767.
        forma->AbrirReporteDinamico(qint16(numero));
    } catch (...) {
        if (forma)
            forma->Free();
        TerminarReporteDinamico(marca);
        throw;
    }
    forma->Free();
    TerminarReporteDinamico(marca);
}

void TfrmFormaMaestro::EliminarReportesDinamicos1Click(TComponent*)
{
    auto reiniciar = qScopeGuard([] { Screen->SetCursor(crDefault); });
    // The deleter calls Free() instead of delete. As it is declared after the cursor guard, the
    // form goes first and the cursor is reset last.
    std::unique_ptr<TFrmEliminarDRepo, void (*)(TFrmEliminarDRepo*)> forma(
        TForm::Create<TFrmEliminarDRepo>(this), [](TFrmEliminarDRepo* f) { f->Free(); });
    // Filled in by the call below; the submenu is read again just when something was deleted.
    bool elimino = false;
    forma->EliminarReporteDinamico(DCOMCnction, qint16(Application->Tag()), gStNombProg, gStCodiUsua, gStPassUsua,
                                   NotasOstrak->Forma(), NotasOstrak->TituloForma(), elimino);
    if (elimino)
        AsignarReportesDinamicos();
}

void TfrmFormaMaestro::EditarReporteDinamicos1Click(TComponent*)
{
    auto reiniciar = qScopeGuard([] { Screen->SetCursor(crDefault); });
    std::unique_ptr<TFrmEditarDRepo, void (*)(TFrmEditarDRepo*)> forma(
        TForm::Create<TFrmEditarDRepo>(this), [](TFrmEditarDRepo* f) { f->Free(); });
    forma->EditarReporteDinamico(DCOMCnction, DatasetQbe(), qint16(Application->Tag()), gStNombProg, gStCodiUsua,
                                 Name(), NotasOstrak->TituloForma());
    // This dialog gives no result back, so the submenu is refreshed even if nothing was changed.
    AsignarReportesDinamicos();
}

// ---- charts ----

void TfrmFormaMaestro::SpdBttnGraphClick(TComponent*)
{
    auto reiniciar = qScopeGuard([] { Screen->SetCursor(crDefault); });
    // The state is checked before the dataset is handed to the chart window; a throw ends the
    // command here.
    ValidarDtsState(DatasetQbe());
    TDataSet* ds = DatasetQbe();
    GenerarGrafica(Ventana(), DCOMCnction, ds, gStNombProg, gStCodiUsua);
    // No result is returned that tells whether a chart was saved, so the submenu is read again in
    // either case.
    AsignarGraficasDinamicas();
}

void TfrmFormaMaestro::ClickGraficaDinamica(TComponent* Sender)
{
    auto reiniciar = qScopeGuard([] { Screen->SetCursor(crDefault); });
    // The number comes from the caption and is narrowed to 16 bits for the call below, as with the
    // reports.
    const int numero = BuscarRmtHerramienta(CaptionDe(Sender));
    AbrirGraficaDinamica(Ventana(), DCOMCnction, std::int16_t(numero), gStNombProg, DatasetQbe());
}

void TfrmFormaMaestro::EditarGraficaDinamicaClick(TComponent*)
{
    auto reiniciar = qScopeGuard([] { Screen->SetCursor(crDefault); });
    // Works on the stored charts of this program and needs no dataset, unlike creating or opening
    // one.
    EditarGraficaDinamica(Ventana(), DCOMCnction, gStNombProg);
    AsignarGraficasDinamicas();
}

void TfrmFormaMaestro::Eliminar2Click(TComponent*)
{
    auto reiniciar = qScopeGuard([] { Screen->SetCursor(crDefault); });
    EliminarGraficaDinamica(Ventana(), DCOMCnction, gStNombProg);
    AsignarGraficasDinamicas();
}

// ---- Word merges ----

TFrmCrearWord* TfrmFormaMaestro::CrearFormaWord()
{
    // The form is returned to the caller, who has to free it; SpBAyudaClick and
    // ClickCombinacionWord do so through a unique_ptr.
    auto* forma = TForm::Create<TFrmCrearWord>(this, DCOMCnction);
    forma->SetCaption(QStringLiteral("Ostrak - ") + Application->Title());
    forma->gSmCodiEmpr = qint16(Application->Tag());
    forma->gStCodiUsua = gStCodiUsua;
    forma->gStNombProg = gStNombProg;
    forma->gBoUsuaAudi = gBoUsuaAudi;
    forma->gStForma = Name();
    forma->gQrPrinc = DatasetQbe();
    // Cleared before the form is shown, because SpBAyudaClick reads gBoCreoReporte afterwards to
    // decide on the refresh.
    forma->gBoCreoReporte = false;
    forma->gBoGeneroReporte = false;
    // The query is left closed with its parameter set. The callers open it, so a failure to open
    // happens under their own message prefix.
    forma->CdsCWord->Close();
    forma->CdsCWord->Params().ParamByName(QStringLiteral("FORCWOR"))->SetAsString(gStNombProg);
    return forma;
}

void TfrmFormaMaestro::LlenarListaWord(TZsListCodigo* pLista, SClientDataSet* pCdsCWord)
{
    // Names and codes are parallel lists: entry i of one belongs to entry i of the other, and the
    // deletion relies on that. The loop leaves the dataset at its end, so callers must locate a
    // row before reading fields.
    QStringList nombres, codigos;
    for (pCdsCWord->First(); !pCdsCWord->Eof(); pCdsCWord->Next()) {
        nombres << pCdsCWord->FieldByName(QStringLiteral("NOM_CWOR"))->AsString().trimmed();
        codigos << pCdsCWord->FieldByName(QStringLiteral("RMT_CWOR"))->AsString().trimmed();
    }
    pLista->SetItems(nombres);
    pLista->SetCodigos(codigos);
}

namespace {
// Runs a merge command: a class-library exception gets the command's text in
// front of its message; the form is freed and the cursor reset on every path.
template <class F>
void ComandoWord(const QString& prefijo, F&& cuerpo)
{
    // The guard is outside the try block, so the cursor is also reset when the exception is thrown
    // on with its new text.
    auto reiniciar = qScopeGuard([] { Screen->SetCursor(crDefault); });
    try {
        // The body holds its form in a unique_ptr, so the form is already gone when a catch branch
        // below runs.
        cuerpo();
    } catch (const EAbort&) {
        // Has to come before the general branch: EAbort is the silent cancel, and rewrapping it as
        // Exception would turn it into a visible error.
        throw;
    } catch (const Exception& e) {
        // Builds a plain Exception, so the original class is lost to callers and just the text
        // survives. Exceptions outside this hierarchy pass through unchanged.
        throw Exception(prefijo + e.Message());
    }
}
}  // namespace

void TfrmFormaMaestro::SpBAyudaClick(TComponent*)
{
    // Stands outside ComandoWord, so a message from the check does not get the merge prefix.
    ValidarDtsState(DatasetQbe());
    ComandoWord(kMsgHerrWordCrear, [this] {
        std::unique_ptr<TFrmCrearWord, void (*)(TFrmCrearWord*)> forma(CrearFormaWord(),
                                                                       [](TFrmCrearWord* f) { f->Free(); });
        // The query has to be open before the form loads its fields and appears.
        forma->CdsCWord->Open();
        forma->CargarCampos();
        forma->ShowModal();
        // A dialog closed without creating a merge leaves the submenu as it is.
        if (forma->gBoCreoReporte)
            AsignarCombinacionWord();
    });
}

void TfrmFormaMaestro::ClickCombinacionWord(TComponent* Sender)
{
    // Read before ComandoWord, so a caption that holds no number fails without the prefix about
    // opening a merge.
    const int numero = BuscarRmtHerramienta(CaptionDe(Sender));
    ComandoWord(kMsgHerrWordAbrir, [this, numero] {
        std::unique_ptr<TFrmCrearWord, void (*)(TFrmCrearWord*)> forma(CrearFormaWord(),
                                                                       [](TFrmCrearWord* f) { f->Free(); });
        forma->CdsCWord->Open();
        // The entry may be older than the table: if the merge is gone by now, the click ends
        // quietly.
        if (!forma->CdsCWord->Locate(QStringLiteral("RMT_CWOR"), numero))
            return;
        // Fixed-width columns come back padded with blanks.
        const QString plantilla = forma->CdsCWord->FieldByName(QStringLiteral("RUT_PLAN"))->AsString().trimmed();
        const QString datos = forma->CdsCWord->FieldByName(QStringLiteral("RUT_DATA"))->AsString().trimmed();
        // Both files are checked before anything is generated, so a missing template does not cost
        // a rewritten data file.
        if (!FileExists(plantilla))
            throw Exception(QStringLiteral("Archivo de Plantilla de Word ") + plantilla +
                            QStringLiteral(" no Encontrato."));
        if (!FileExists(datos))
            throw Exception(QStringLiteral("Archivo de Datos para Combinación ") + datos +
                            QStringLiteral(" no Encontrato."));
        TStringList codigos, titulos;
        // CAM_GENE holds the merge's stored fields; the two lists made from it control what is
        // written next.
        forma->GenerarListas(&codigos, &titulos, forma->CdsCWord->FieldByName(QStringLiteral("CAM_GENE"))->AsString());
        // The data file is written anew from the present data before Word opens the template, so
        // the merge does not show the rows of an earlier run.
        forma->GenerarArchivoPlano(datos, &codigos, &titulos);
        forma->AbrirAplicacionWord(plantilla);
    });
}

void TfrmFormaMaestro::EliminarCombinacionWord1Click(TComponent*)
{
    ComandoWord(kMsgHerrWordEliminar, [this] {
        std::unique_ptr<TFrmEliminarWord, void (*)(TFrmEliminarWord*)> forma(
            TForm::Create<TFrmEliminarWord>(Application.Get(), DCOMCnction), [](TFrmEliminarWord* f) { f->Free(); });
        forma->SetCaption(QStringLiteral("Ostrak - ") + Application->Title());
        SClientDataSet* cds = forma->CdsCWord;
        cds->Close();
        // Set while the dataset is closed, so the query opened next returns the merges of this
        // program.
        cds->Params().ParamByName(QStringLiteral("FORCWOR"))->SetAsString(gStNombProg);
        cds->Open();
        LlenarListaWord(forma->LstReportes, cds);
        // Both conditions count: the dialog must end with OK and must also report a deletion.
        if (forma->ShowModal() == mrOk && forma->EliminoPlantilla()) {
            // A copy of the codes, parallel to the list rows. The loop is bounded by both lengths.
            const QStringList codigos = forma->LstReportes->Codigos();
            QListWidget* lista = forma->LstReportes->List();
            for (int i = 0; i < lista->count() && i < codigos.size(); ++i) {
                if (!lista->item(i)->isSelected())
                    continue;
                // Looks the row up by code because filling the list left the dataset at its end,
                // and each Delete() moves it again. A code no longer found is skipped.
                if (!cds->Locate(QStringLiteral("RMT_CWOR"), codigos[i].toInt()))
                    continue;
                // Files first, row last: the paths are in the row, and if a file cannot be removed
                // the exception keeps the row.
                BorrarArchivoWord(cds->FieldByName(QStringLiteral("RUT_PLAN"))->AsString());
                BorrarArchivoWord(cds->FieldByName(QStringLiteral("RUT_DATA"))->AsString());
                cds->Delete();
            }
        }
        // Runs after a cancel as well, which costs a query but keeps the submenu equal to the
        // table.
        AsignarCombinacionWord();
    });
}

void TfrmFormaMaestro::EditarCombinacionWord1Click(TComponent*)
{
    ComandoWord(kMsgHerrWordAbrir, [this] {
        std::unique_ptr<TFrmEditarWord, void (*)(TFrmEditarWord*)> forma(
            TForm::Create<TFrmEditarWord>(this, DCOMCnction), [](TFrmEditarWord* f) { f->Free(); });
        forma->SetCaption(QStringLiteral("Ostrak - ") + Application->Title());
        // The edit fields and labels start blank, so no text from the form's design shows before a
        // merge is chosen.
        forma->EdtNomRepo->SetText(QString());
        forma->EdtFileDatos->SetText(QString());
        forma->EdtFilePlantilla->SetText(QString());
        forma->LblDireDatos->SetCaption(QString());
        forma->LblDirePlantilla->SetCaption(QString());
        SClientDataSet* cds = forma->CdsCWord;
        cds->Close();
        cds->Params().ParamByName(QStringLiteral("FORCWOR"))->SetAsString(gStNombProg);
        cds->Open();
        // The flag is off while the list is being filled and on again before the dialog appears.
        forma->gBoEnabled = false;
        LlenarListaWord(forma->LstReportes, cds);
        forma->gBoEnabled = true;
        forma->ShowModal();
        // Names may have changed in the dialog, and they are part of the captions.
        AsignarCombinacionWord();
    });
}

// ---- mail, program variables, help, calculator, about ----

void TfrmFormaMaestro::SpdBttnCorreoClick(TComponent*)
{
    auto reiniciar = qScopeGuard([] { Screen->SetCursor(crDefault); });
    TDataSet* ds = DatasetQbe();
    // Null when the query dataset is of another kind or missing; the mail then gets an empty
    // command text.
    auto* cds = qobject_cast<TClientDataSet*>(ds);
    // The form's connection is the default. A dataset that has a server of its own takes
    // precedence, so its command text goes to the server it belongs to.
    TCustomRemoteServer* servidor = DCOMCnction;
    if (auto* scds = qobject_cast<SClientDataSet*>(ds); scds && scds->RemoteServer())
        servidor = scds->RemoteServer();
    GenerarCorreo(Ventana(), servidor, gStNombProg, gStCodiUsua, gStPassUsua, cds ? cds->CommandText() : QString());
}

void TfrmFormaMaestro::Correo2Click(TComponent*)
{
    // Pressing the button keeps menu and button on one path, including a handler set later.
    SpdBttnCorreo->Click();
}

void TfrmFormaMaestro::MnuIGnPlexfClick(TComponent*)
{
#ifndef OSTRAK_MASTERSOLO
    // Without program variables there is nothing to show, so the dialog is not even created.
    if (!gSlPlexFlag || gSlPlexFlag->Count() == 0)
        return;
    std::unique_ptr<TDlgPlexflags, void (*)(TDlgPlexflags*)> dlg(
        TForm::Create<TDlgPlexflags>(this, DCOMCnction, static_cast<const TStrings*>(gSlPlexFlag)),
        [](TDlgPlexflags* d) { d->Free(); });
    // In the MasterSolo build this body is empty and the menu item has no effect.
    dlg->ShowModal();
#endif
}

void TfrmFormaMaestro::Ayuda1Click(TComponent*)
{
    QString carpeta;
    {
        // The inner block closes the ini file before the query runs.
        TIniFile ini(kHerrHelpIni);
        carpeta = ini.ReadString(QStringLiteral("AYUDAS"), QStringLiteral("ServidorWeb"), QStringLiteral("ERROR"));
    }
    // "ERROR" is the default handed to ReadString, so it marks a missing key. A found value gets
    // the subfolder added: "D:\Web" becomes "D:\Web\Ayudas".
    if (carpeta == QLatin1String("ERROR"))
        carpeta = QStringLiteral("C:\\Ostrak\\Ayuda");
    else
        carpeta += QStringLiteral("\\Ayudas");
    CdsTemporal->Close();
    CdsTemporal->SetCommandText(kSqlHerrAyuda);
    CdsTemporal->Params().ParamByName(QStringLiteral("P_COD_PROG"))->SetAsString(gStNombProg);
    CdsTemporal->Open();
    // A program without a row and a row with a blank file name both end up as an empty text, which
    // leads to the page written below. The value is copied out before the dataset closes.
    const QString archivo = CdsTemporal->IsEmpty()
                                ? QString()
                                : CdsTemporal->FieldByName(QStringLiteral("rtf_help"))->AsString().trimmed();
    CdsTemporal->Close();
    if (!archivo.isEmpty()) {
        ShellExecute(QStringLiteral("open"), carpeta + QStringLiteral("\\") + archivo, QString(), QString(),
                     SW_SHOWNORMAL);
        return;
    }
    // Reached when no help file is recorded for the program. The Windows path is mapped, and its
    // folder created, before the file is opened.
    const QString pagina = MapWindowsPath(kHerrPaginaAyuda);
    ForceDirectories(QFileInfo(pagina).absolutePath());
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
    // leaves an earlier page intact.
    QSaveFile f(pagina);
    if (!f.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("No fue posible escribir ") + kHerrPaginaAyuda);
    f.write(QStringLiteral("<html>\r\n<head>\r\n<title>Ayuda Ostrak</title>\r\n</head>\r\n"
                           "<body bgcolor=\"#cbdbea\">\r\n"
                           "<p><font face=\"Arial\" size=\"3\"><b>No fue posible localizar el archivo de ayuda "
                           "seleccionado</b></font></p>\r\n"
                           "<p><font face=\"Arial\" size=\"2\"></font></p>\r\n</body>\r\n</html>\r\n")
                .toUtf8());
    // Write errors show up here, since commit() fails if a preceding write did.
    if (!f.commit())
        throw EInOutError(QStringLiteral("No fue posible escribir ") + kHerrPaginaAyuda);
}

void TfrmFormaMaestro::zzz1Click(TComponent*)
{
    // WinExec reports success with a value above 31; 31 and below are error codes.
    if (WinExec(QStringLiteral("Calc.exe"), SW_SHOWNORMAL) <= 31)
        throw Exception(QStringLiteral("No fue posible iniciar la calculadora (Calc.exe): el programa no está "
                                       "instalado o no tiene equivalente en este equipo."));
}

void TfrmFormaMaestro::ImgOstrakClick(TComponent*)
{
    auto reiniciar = qScopeGuard([] { Screen->SetCursor(crDefault); });
    std::unique_ptr<TFrmGnAcerc, void (*)(TFrmGnAcerc*)> acerca(TForm::Create<TFrmGnAcerc>(this),
                                                                [](TFrmGnAcerc* f) { f->Free(); });
    // The data is handed over before ShowModal(), which does not return until the box is closed.
    acerca->PGn_Acercade(NotasOstrak->TituloForma(), gStNombProg, gStFechaCliente, gStVersionCliente, gStSvrDate,
                         gStSvrVersion);
    acerca->ShowModal();
}

void TfrmFormaMaestro::AcercadeOstrak1Click(TComponent* Sender)
{
    // Goes through the image's handler instead of calling ImgOstrakClick, so a handler put there
    // by a descendant form serves the menu as well.
    if (ImgOstrak->OnClick)
        ImgOstrak->OnClick(Sender);
}

// ---- grid colours ----

void TfrmFormaMaestro::EstablecerColoresGrilla()
{
    // Without the file, or without its GRILLA section, the grid keeps the colours it has.
    if (!FileExists(kHerrTextosIni))
        return;
    TIniFile ini(kHerrTextosIni);
    if (!ini.SectionExists(QStringLiteral("GRILLA")))
        return;
    // The three values are converted before the first is applied, so a conversion that throws
    // leaves the grid unchanged.
    const TColor foco = StringToColor(ini.ReadString(QStringLiteral("GRILLA"), QStringLiteral("colorFoco"), QString()));
    const TColor filaA =
        StringToColor(ini.ReadString(QStringLiteral("GRILLA"), QStringLiteral("colorFilaA"), QString()));
    const TColor filaB =
        StringToColor(ini.ReadString(QStringLiteral("GRILLA"), QStringLiteral("colorFilaB"), QString()));
    // The letter selects the colour: F for the focus, A and B for the two row colours. CustomColor
    // uses the same letters.
    DBGFrm->EstablecerColores(false, u'F', int(foco));
    DBGFrm->EstablecerColores(false, u'A', int(filaA));
    DBGFrm->EstablecerColores(false, u'B', int(filaB));
}

void TfrmFormaMaestro::CustomColor(TComponent* Sender)
{
    // Sender decides both the letter to set and the colour the dialog starts from. A Sender other
    // than the three popup items changes nothing.
    QChar letra;
    TColor actual = clWhite;
    if (Sender == ColorFoco1) {
        letra = u'F';
        actual = DBGFrm->ColorFoco();
    } else if (Sender == ColorFilaA1) {
        letra = u'A';
        actual = DBGFrm->ColorFilaA();
    } else if (Sender == ColorFilaB1) {
        letra = u'B';
        actual = DBGFrm->ColorFilaB();
    } else {
        return;
    }
    // The dialog opens on the colour in use, so accepting it straight away keeps that colour.
    ColorGrilla->SetColor(ColorToQColor(actual));
    // On cancel neither the grid nor the change flag is touched.
    if (!ColorGrilla->Execute())
        return;
    DBGFrm->EstablecerColores(false, letra, int(QColorToColor(ColorGrilla->Color())));
    // Records that the user changed the colours; the two commands below set it too, while loading
    // from the file does not.
    gBoCambioGrilla = true;
}

void TfrmFormaMaestro::DesactivarColores1Click(TComponent*)
{
    // Differs from ColoresDefault1Click in the first argument alone: true here, false there. Both
    // pass the letter G and an empty value instead of a colour.
    DBGFrm->EstablecerColores(true, u'G', QVariant());
    gBoCambioGrilla = true;
}

void TfrmFormaMaestro::ColoresDefault1Click(TComponent*)
{
    DBGFrm->EstablecerColores(false, u'G', QVariant());
    gBoCambioGrilla = true;
}

void TfrmFormaMaestro::GuardarColoresGrilla()
{
    // The folder may not exist on a new machine, and the ini file could not be written without it.
    ForceDirectories(QStringLiteral("c:\\Ostrak\\Version"));
    TIniFile ini(kHerrTextosIni);
    // The colours are stored as text by ColorToString, the form that StringToColor reads back in
    // EstablecerColoresGrilla.
    ini.WriteString(QStringLiteral("GRILLA"), QStringLiteral("ColorFilaA"), ColorToString(DBGFrm->ColorFilaA()));
    ini.WriteString(QStringLiteral("GRILLA"), QStringLiteral("ColorFilaB"), ColorToString(DBGFrm->ColorFilaB()));
    ini.WriteString(QStringLiteral("GRILLA"), QStringLiteral("ColorFoco"), ColorToString(DBGFrm->ColorFoco()));
    // Writes the collected values out to the file before the object goes away.
    ini.UpdateFile();
}

// ---- status-bar hints ----

QString TfrmFormaMaestro::TextoBannerHint()
{
    // The text the status bar shows at rest; KillHint puts it back after each hint.
    return QStringLiteral("Ostrak - Gestión Humana");
}

void TfrmFormaMaestro::ObjectMouseEnter(TComponent* Sender)
{
    auto* control = qobject_cast<TControl*>(Sender);
    // A control without a hint leaves the status bar alone instead of blanking it.
    if (control && !control->Hint().isEmpty())
        MostrarHint(Sender);
}

void TfrmFormaMaestro::ObjectMouseLeave(TComponent*)
{
    // Runs for controls without a hint too, which merely sets the resting text again.
    KillHint();
}

void TfrmFormaMaestro::MostrarHint(TComponent* Sender)
{
    // Sets the hint as it stands, even when empty; the test for that is in ObjectMouseEnter.
    if (auto* control = qobject_cast<TControl*>(Sender))
        PD->SetCaption(control->Hint());
}

void TfrmFormaMaestro::KillHint()
{
    PD->SetCaption(TextoBannerHint());
}
