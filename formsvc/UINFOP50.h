#pragma once
// TFrmInfoP50: the progress window of long operations. The process runs on
// the user-interface thread and drives the window: Inicializar (shows it,
// not modal), then per item NombreItemActual / EmpleadoActual ... and
// ItemActualTerminado / EmpleadoActualTerminado, MensajeDelProceso and
// UltimoError as it goes, and Finalizar. The window keeps itself painted by
// pumping the event queue in Inicializar and at every item start; that is
// also when a click on "Detener Proceso" is handled, which only clears
// ContinuarProceso: the process reads it between items and stops.
//
// The bar starts green (red 0, green 255); while its position is at most
// half the total, red grows by 255 / (total / 2) per item up to 255 (yellow
// at the half), past the half green falls by the same step down to 0 (red).
// A total below 1 gives a step of 0 (the bar keeps its colour). Finalizar
// turns it blue. The colour shown is the components cut to whole numbers.
//
// With a refresh interval (SetIntervaloRefresco, in ms; 0, the default,
// pumps and shows at every item) an item start pumps the events and brings
// the labels, the gauge and the bar colour up to date only when that much
// time has passed since the last time (and always at the end of the run),
// so a run of many short items is not slowed by redrawing; a stop click is
// then seen within the interval.
//
// "&Ver Detalles" hides (or shows) the upper panel and the times panel
// together; the window and the statistics group shrink (or grow) by their
// heights.

#include "platform/core/DateUtils.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Graphics.h"

#include <QElapsedTimer>
#include <QString>

class QProgressBar;
class TBitBtn;
class TGroupBox;
class TLabel;
class TPanel;
class TWinControl;

class TFrmInfoP50 : public TForm {
    Q_OBJECT
public:
    explicit TFrmInfoP50(TComponent* AOwner);
    ~TFrmInfoP50() override;

    void Inicializar(int pCantidadDeRegistros, bool pResetAll);
    void NombreItemActual(const QString& Value);
    void NombreItemActual(const QString& Value, int pInRegActu);
    void EmpleadoActual(double pIdentificacion, const QString& pNombre);
    void EmpleadoActual(double pIdentificacion, const QString& pNombre, int pInRegActu);
    void ItemActualTerminado();
    void EmpleadoActualTerminado();
    void EmpleadoActualTerminado(int pInRegActu);
    void MensajeDelProceso(const QString& Value);
    void UltimoError(const QString& Value);
    void Finalizar();

    bool ContinuarProceso() const { return FContinuarProceso; }
    void SetContinuarProceso(bool value) { FContinuarProceso = value; }

    // What the window shows, for callers and tests.
    int ItemActual() const { return FItemActual; }
    int NumeroDeErrores() const { return FNumeroDeErroresProducidos; }
    TColor ColorBarra() const { return m_colorBarra; }
    int PosicionBarra() const;
    int MaximoBarra() const;
    bool VerDetalles() const { return FVerDetalles; }
    void SetIntervaloRefresco(int ms) { m_intervaloRefresco = ms; }

    TPanel* PnlSuperior = nullptr;
    TLabel* LblItemActual = nullptr;
    TLabel* LblContador = nullptr;
    TLabel* LblMensaje = nullptr;
    TLabel* LblUltimoError = nullptr;
    TLabel* LblNumeroErrores = nullptr;
    TGroupBox* GbxEstadisticas = nullptr;
    TPanel* PnlTiempos = nullptr;
    TLabel* LblUltimoTiempo = nullptr;
    TLabel* LblTiempoTranscurrido = nullptr;
    QProgressBar* Gauge = nullptr;
    TBitBtn* BtnVerDetalles = nullptr;
    TBitBtn* BtnDetener = nullptr;
    TBitBtn* BtnSalir = nullptr;

private:
    void IniciarItem(const QString& nombre, int numero);
    void TerminarItem(int posicion);
    void PintarBarra(TColor color);
    bool RefrescoDebido();
    void MostrarItem();
    void MostrarAvance();
    void MostrarTiempoTranscurrido();
    void AlternarDetalles();
    void Bombear();

    bool FContinuarProceso = true;
    int FItemActual = 0;
    int FItemsAProcesar = 0;
    bool FHoraDeInicioTransAsignada = false;
    TDateTime FHoraDeInicioTrans = 0;
    TDateTime FHoraDeInicioItem = 0;
    int FNumeroDeErroresProducidos = 0;
    bool FVerDetalles = true;
    int FAlturaForma = 0;
    double FColorRojo = 0;
    double FColorVerde = 255;
    double FPasosDeColor = 0;
    TColor m_colorBarra = clGreen;
    TWinControl* m_gaugeHolder = nullptr;
    TColor m_colorPintado = clNone;
    QString m_nombreItem;
    int m_posicion = 0;
    int m_intervaloRefresco = 0;
    bool m_mostrarItem = true;
    QElapsedTimer m_ultimoRefresco;
    QElapsedTimer m_relojItem;
};
