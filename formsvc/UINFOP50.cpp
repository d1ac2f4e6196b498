/*
 * Builds a progress form in code and lets a long job on the same thread drive it. Inicializar sets
 * the total and the colour step; each item then runs through IniciarItem and TerminarItem, for
 * which the public item methods only prepare a name or number. IniciarItem decides whether the
 * item is drawn and leaves the answer in m_mostrarItem, which TerminarItem consults. Position and
 * colour advance either way, so a later drawing shows the true state. A stop click travels back
 * through FContinuarProceso, which the job has to poll.
 */
#include "formsvc/UINFOP50.h"

#include "platform/core/SysUtils.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/StdCtrls.h"

#include <QProgressBar>

#include <algorithm>
#include <cmath>

namespace {

// The gauge: a progress bar as a windowed control of the form.
class TGaugeControl : public TWinControl {
public:
    explicit TGaugeControl(TComponent* AOwner) : TWinControl(AOwner, new QProgressBar) {}
    // The cast holds because the constructor above hands TWinControl a QProgressBar.
    QProgressBar* Bar() const { return static_cast<QProgressBar*>(Widget()); }
};

// With width 0 the label keeps its default sizing; a positive width turns auto-size off and fixes
// the label at that width, 16 high.
TLabel* Etiqueta(TComponent* owner, TWinControl* parent, const QString& name, const QString& caption,
                 int left, int top, int width = 0)
{
    TLabel* l = new TLabel(owner);
    l->SetName(name);
    l->SetParent(parent);
    l->SetLeft(left);
    l->SetTop(top);
    l->SetCaption(caption);
    if (width > 0) {
        l->SetAutoSize(false);
        l->SetWidth(width);
        l->SetHeight(16);
    }
    return l;
}

TBitBtn* BotonInfo(TComponent* owner, TWinControl* parent, const QString& name, const QString& caption, int left,
               int top)
{
    TBitBtn* b = new TBitBtn(owner);
    b->SetName(name);
    b->SetParent(parent);
    b->SetBounds(left, top, 130, 28);
    b->SetCaption(caption);
    return b;
}

// "m:" "s:" "ms" of a span, hours dropped, no padding.
QString TiempoItem(TDateTime span)
{
    // Rounding to whole milliseconds first absorbs the error of a fraction-of-a-day value.
    // 3,723,045 ms gives "2m:3s:45ms": the 62 minutes wrap to 2.
    const qint64 ms = std::llround(span * MSecsPerDay);
    return QStringLiteral("%1m:%2s:%3ms").arg(ms / 60000 % 60).arg(ms / 1000 % 60).arg(ms % 1000);
}

// Hours, two-digit minutes and seconds of a span.
QString TiempoCorrida(TDateTime span)
{
    // The leftover milliseconds are cut off: 3,723,045 ms gives 3723 s, "1h:02m:03s". Hours do not
    // wrap, so 90,000 s reads "25h:00m:00s".
    const qint64 s = std::llround(span * MSecsPerDay) / 1000;
    return QStringLiteral("%1h:%2m:%3s")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

TFrmInfoP50::TFrmInfoP50(TComponent* AOwner) : TForm(AOwner)
{
    SetName(QStringLiteral("FrmInfoP50"));
    SetCaption(QStringLiteral("Información del Proceso"));
    SetBounds(0, 0, 470, 330);

    PnlSuperior = new TPanel(this);
    PnlSuperior->SetName(QStringLiteral("PnlSuperior"));
    PnlSuperior->SetParent(this);
    PnlSuperior->SetBounds(0, 0, 470, 140);
    PnlSuperior->SetCaption(QString());
    Etiqueta(this, PnlSuperior, QStringLiteral("LblMensajeTit"), QStringLiteral("Mensaje del Proceso:"), 10,
             8);
    LblItemActual = Etiqueta(this, PnlSuperior, QStringLiteral("LblItemActual"), QString(), 10, 28, 330);
    LblContador = Etiqueta(this, PnlSuperior, QStringLiteral("LblContador"), QString(), 340, 28, 120);
    LblContador->Font()->SetStyle(TFontStyles{fsBold});
    LblContador->Font()->SetColor(clNavy);
    LblContador->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LblMensaje = Etiqueta(this, PnlSuperior, QStringLiteral("LblMensaje"), QString(), 10, 48, 450);
    Etiqueta(this, PnlSuperior, QStringLiteral("LblUltimoErrorTit"), QStringLiteral("Ultimo Error:"), 10, 70);
    LblUltimoError = Etiqueta(this, PnlSuperior, QStringLiteral("LblUltimoError"), QString(), 10, 88, 450);
    LblUltimoError->SetHeight(28);
    LblUltimoError->SetWordWrap(true);
    Etiqueta(this, PnlSuperior, QStringLiteral("LblErroresTit"),
             QStringLiteral("Número de errores producidos:"), 10, 118);
    LblNumeroErrores =
        Etiqueta(this, PnlSuperior, QStringLiteral("LblNumeroErrores"), QStringLiteral("0"), 200, 118);

    GbxEstadisticas = new TGroupBox(this);
    GbxEstadisticas->SetName(QStringLiteral("GbxEstadisticas"));
    GbxEstadisticas->SetParent(this);
    GbxEstadisticas->SetCaption(QStringLiteral(" Estadísticas "));
    GbxEstadisticas->SetBounds(5, 142, 460, 130);
    PnlTiempos = new TPanel(this);
    PnlTiempos->SetName(QStringLiteral("PnlTiempos"));
    PnlTiempos->SetParent(GbxEstadisticas);
    PnlTiempos->SetBounds(6, 18, 448, 50);
    PnlTiempos->SetCaption(QString());
    Etiqueta(this, PnlTiempos, QStringLiteral("LblUltimoTiempoTit"),
             QStringLiteral("Ultimo tiempo Registrado:"), 6, 6);
    LblUltimoTiempo = Etiqueta(this, PnlTiempos, QStringLiteral("LblUltimoTiempo"), QString(), 200, 6, 200);
    Etiqueta(this, PnlTiempos, QStringLiteral("LblTiempoTransTit"), QStringLiteral("Tiempo Transcurrido:"), 6,
             28);
    LblTiempoTranscurrido =
        Etiqueta(this, PnlTiempos, QStringLiteral("LblTiempoTranscurrido"), QString(), 200, 28, 200);
    auto* gauge = new TGaugeControl(this);
    gauge->SetName(QStringLiteral("Gauge"));
    gauge->SetParent(GbxEstadisticas);
    gauge->SetBounds(6, 80, 448, 24);
    // Gauge is the bare Qt widget, used for range, value and style; the wrapper is kept because
    // AlternarDetalles moves the bar through it.
    m_gaugeHolder = gauge;
    Gauge = gauge->Bar();
    Gauge->setTextVisible(true);
    // Before a run the bar is simply empty; a range of 0 to 0 would turn a QProgressBar into a
    // busy indicator.
    Gauge->setRange(0, 1);
    Gauge->setValue(0);
    PintarBarra(RGB(0, 255, 0));

    BtnVerDetalles =
        BotonInfo(this, this, QStringLiteral("BtnVerDetalles"), QStringLiteral("&Ver Detalles"), 10, 285);
    BtnDetener = BotonInfo(this, this, QStringLiteral("BtnDetener"), QStringLiteral("Detener Proceso"), 170, 285);
    BtnSalir = BotonInfo(this, this, QStringLiteral("BtnSalir"), QStringLiteral("&Salir"), 330, 285);
    BtnVerDetalles->OnClick = [this](TComponent*) { AlternarDetalles(); };
    BtnDetener->OnClick = [this](TComponent*) {
        // Written straight to the label. Once the flag is cleared MensajeDelProceso drops further
        // texts, so this one stays in view until a full reset.
        LblMensaje->SetCaption(QStringLiteral("DETENIENDO EL PROCESO..."));
        FContinuarProceso = false;
    };
    BtnSalir->OnClick = [this](TComponent*) { Close(); };
    FAlturaForma = Height();
}

TFrmInfoP50::~TFrmInfoP50() = default;

// Returns the counted position, not the gauge's value, which lags behind while the refresh
// interval skips items.
int TFrmInfoP50::PosicionBarra() const
{
    return m_posicion;
}

// A true answer also restarts the interval, so it is asked once per item, in IniciarItem. With 100
// ms, items starting at 0, 40 and 100 ms are drawn, skipped and drawn.
bool TFrmInfoP50::RefrescoDebido()
{
    if (m_intervaloRefresco <= 0)
        return true;
    if (!m_ultimoRefresco.isValid() || m_ultimoRefresco.elapsed() >= m_intervaloRefresco) {
        m_ultimoRefresco.restart();
        return true;
    }
    return false;
}

int TFrmInfoP50::MaximoBarra() const
{
    return Gauge->maximum();
}

void TFrmInfoP50::Bombear()
{
    Application->ProcessMessages();
}

void TFrmInfoP50::PintarBarra(TColor color)
{
    // m_colorBarra is the current colour, m_colorPintado the one last put in the style sheet.
    // Setting a style sheet makes Qt restyle the widget, so an unchanged colour returns early.
    m_colorBarra = color;
    if (color == m_colorPintado)
        return;
    m_colorPintado = color;
    const QColor c = ColorToQColor(color);
    Gauge->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: %1; }").arg(c.name()));
}

void TFrmInfoP50::Inicializar(int pCantidadDeRegistros, bool pResetAll)
{
    // Clearing the name goes through IniciarItem, which also raises FItemActual and may set the
    // run's start time and restart the refresh timer. The resets below must come after it to undo
    // that.
    NombreItemActual(QString());
    FItemsAProcesar = pCantidadDeRegistros;
    FItemActual = 0;
    // Without pResetAll the error count, the start time and a stop request carry over, while
    // position and colour begin again.
    if (pResetAll) {
        FNumeroDeErroresProducidos = 0;
        LblNumeroErrores->SetCaption(QStringLiteral("0"));
        LblUltimoError->SetCaption(QString());
        LblUltimoTiempo->SetCaption(QStringLiteral("00m:00s:00ms"));
        LblTiempoTranscurrido->SetCaption(QStringLiteral("0h:00m:00s"));
        BtnSalir->SetEnabled(false);
        BtnDetener->SetEnabled(true);
        FHoraDeInicioTransAsignada = false;
        FContinuarProceso = true;
    }
    // Must follow the reset of FContinuarProceso: while that flag is false the text is ignored,
    // even an empty one.
    MensajeDelProceso(QString());
    Gauge->setRange(0, std::max(pCantidadDeRegistros, 0));
    Gauge->setValue(0);
    m_posicion = 0;
    // An invalid timer makes the next item due at once, whatever the interval.
    m_ultimoRefresco.invalidate();
    FColorRojo = 0;
    FColorVerde = 255;
    // A run without items has no half to reach: the bar stays green.
    FPasosDeColor = pCantidadDeRegistros >= 1 ? 255.0 / (pCantidadDeRegistros / 2.0) : 0.0;
    PintarBarra(RGB(0, 255, 0));
    Show();
    Bombear();
}

void TFrmInfoP50::IniciarItem(const QString& nombre, int numero)
{
    m_nombreItem = nombre;
    FItemActual = numero;
    m_mostrarItem = RefrescoDebido();
    if (m_mostrarItem)
        MostrarItem();
    // The item's own time runs on a monotonic clock: reading the wall clock
    // twice a row costs more than a short item itself.
    m_relojItem.start();
    // After a full reset the run's time counts from the first item, not from Inicializar, so
    // preparation in between is left out.
    if (!FHoraDeInicioTransAsignada) {
        FHoraDeInicioTrans = Now();
        FHoraDeInicioTransAsignada = true;
    }
    // A stop click can be handled in here, so FContinuarProceso may have changed when this
    // returns. The item clock is already running and includes the time spent on events.
    if (m_mostrarItem)
        Bombear();
}

void TFrmInfoP50::MostrarItem()
{
    // Works from the stored name and number, so Finalizar can bring the labels up to an item that
    // was not drawn.
    LblItemActual->SetCaption(m_nombreItem);
    LblContador->SetCaption(QString::number(FItemActual) + QStringLiteral(" de ") +
                            QString::number(FItemsAProcesar));
}

void TFrmInfoP50::NombreItemActual(const QString& Value)
{
    IniciarItem(Value, FItemActual + 1);
}

void TFrmInfoP50::NombreItemActual(const QString& Value, int pInRegActu)
{
    IniciarItem(Value, pInRegActu);
}

void TFrmInfoP50::EmpleadoActual(double pIdentificacion, const QString& pNombre)
{
    NombreItemActual(FormatFloat(QStringLiteral("0"), pIdentificacion) + QStringLiteral("   ") + pNombre);
}

void TFrmInfoP50::EmpleadoActual(double pIdentificacion, const QString& pNombre, int pInRegActu)
{
    NombreItemActual(FormatFloat(QStringLiteral("0"), pIdentificacion) + QStringLiteral("   ") + pNombre,
                     pInRegActu);
}

void TFrmInfoP50::MostrarTiempoTranscurrido()
{
    LblTiempoTranscurrido->SetCaption(TiempoCorrida(Now() - FHoraDeInicioTrans));
}

void TFrmInfoP50::TerminarItem(int posicion)
{
    // The clamp keeps extra calls from passing the total; a negative total counts as 0.
    m_posicion = std::clamp(posicion, 0, std::max(FItemsAProcesar, 0));
    // The colour moves one step per call, however far posicion jumps. With 4 items the step is
    // 127.5 and the colours are (127,255,0), (255,255,0), (255,127,0) and (255,0,0).
    if (posicion <= FItemsAProcesar / 2.0)
        FColorRojo = std::min(FColorRojo + FPasosDeColor, 255.0);
    else
        FColorVerde = std::max(FColorVerde - FPasosDeColor, 0.0);
    m_colorBarra = RGB(int(FColorRojo), int(FColorVerde), 0);
    // Reaching the total is drawn even if the item's start was skipped, so the bar visibly fills.
    if (m_mostrarItem || m_posicion >= FItemsAProcesar)
        MostrarAvance();
}

void TFrmInfoP50::MostrarAvance()
{
    FHoraDeInicioItem = Now() - m_relojItem.elapsed() * OneMillisecond;
    LblUltimoTiempo->SetCaption(TiempoItem(m_relojItem.elapsed() * OneMillisecond));
    MostrarTiempoTranscurrido();
    Gauge->setValue(m_posicion);
    PintarBarra(m_colorBarra);
}

void TFrmInfoP50::ItemActualTerminado()
{
    TerminarItem(m_posicion + 1);
}

void TFrmInfoP50::EmpleadoActualTerminado()
{
    ItemActualTerminado();
}

void TFrmInfoP50::EmpleadoActualTerminado(int pInRegActu)
{
    TerminarItem(pInRegActu);
}

void TFrmInfoP50::MensajeDelProceso(const QString& Value)
{
    if (FContinuarProceso && LblMensaje->Caption() != Value)
        LblMensaje->SetCaption(Value);
}

void TFrmInfoP50::UltimoError(const QString& Value)
{
    // An empty text clears the label without counting as an error.
    if (Value.isEmpty()) {
        LblUltimoError->SetCaption(QString());
        return;
    }
    // Takes the stored name, because LblItemActual may still show an earlier item.
    LblUltimoError->SetCaption(m_nombreItem + QStringLiteral(": ") + Value);
    ++FNumeroDeErroresProducidos;
    LblNumeroErrores->SetCaption(QString::number(FNumeroDeErroresProducidos));
}

void TFrmInfoP50::Finalizar()
{
    MostrarItem();
    MostrarAvance();
    if (FContinuarProceso)
        LblMensaje->SetCaption(QStringLiteral("PROCESO TERMINADO"));
    BtnSalir->SetEnabled(true);
    BtnDetener->SetEnabled(false);
    // Blue has to come last, since MostrarAvance paints the running colour.
    PintarBarra(clBlue);
}

void TFrmInfoP50::AlternarDetalles()
{
    // With the constructor's sizes this is 140 + 50 = 190. Hiding moves the group from 142 to 2
    // and shrinks it from 130 to 80, lifts the gauge from 80 to 30 and the buttons from 285 to 95,
    // and cuts the form from 330 to 140.
    const int cambio = PnlSuperior->Height() + PnlTiempos->Height();
    FVerDetalles = !FVerDetalles;
    PnlSuperior->SetVisible(FVerDetalles);
    PnlTiempos->SetVisible(FVerDetalles);
    const int signo = FVerDetalles ? 1 : -1;
    // Everything below the upper panel moves with it; the gauge with the
    // times panel.
    GbxEstadisticas->SetTop(GbxEstadisticas->Top() + signo * PnlSuperior->Height());
    GbxEstadisticas->SetHeight(GbxEstadisticas->Height() + signo * PnlTiempos->Height());
    m_gaugeHolder->SetTop(m_gaugeHolder->Top() + signo * PnlTiempos->Height());
    for (TBitBtn* b : {BtnVerDetalles, BtnDetener, BtnSalir})
        b->SetTop(b->Top() + signo * cambio);
    SetHeight(Height() + signo * cambio);
    FAlturaForma = Height();
}
