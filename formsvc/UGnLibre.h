#pragma once
// TDtmGnLibre: the utility data module every screen, batch process and the
// public-functions library creates for itself. This unit holds its stateless
// helpers: civil and commercial (30-day month, 360-day year) calendar
// arithmetic, rounding, type tests, text padding and formatting, and the
// process-wide stopwatches.
//
// What callers rely on:
// - Dates are TDateTime; an impossible date or time raises EConvertError
//   from the platform's encoding. Amounts and date parts are 16-bit, as the
//   screens pass them; day counts are 32-bit, so a span of more than 32,767
//   days (a date left at day 0, for one) comes back whole.
// - Leap years are years divisible by 4, 1900 and 2100 included, here and
//   wherever February's last day is decided: stored documents were made so.
// - Commercial day counts (calendar "C"): a 31st counts as the 30th and the
//   last day of February as the 30th; both ends count. A calendar text that
//   is empty or starts with another letter gives 0 days.
// - Units and actions are single letters; a letter the function does not
//   know raises with the function's own message (SumaAFecha, Cronometro).
// - Extended arithmetic is long double; rounding follows the steps of each
//   function, so values that are not exact in binary round as the hardware
//   sees them (2.675 is a little below the half).
// - The 256 stopwatches are process globals; ResetCronometros() puts them
//   back to never-started (start 0) for tests.

#include "platform/core/DataModule.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Exceptions.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>

enum class TTipoRedondeo { trNormal, trPorArriba, trPorAbajo };
using enum TTipoRedondeo;

using TArrayPalabras = QStringList;
// Indices 0 and 1.
using TArrayVar = std::array<QVariant, 2>;

// The platform's division error (a rounding step of 0).
OSTRAK_EXCEPTION(EZeroDivide, Exception);

class TDtmGnLibre : public TDataModule {
    Q_OBJECT
public:
    explicit TDtmGnLibre(TComponent* AOwner = nullptr);
    ~TDtmGnLibre() override;

    // ---- dates ----
    // Units (any case): "A"/"Y" years, "M" months, "D" days, "S" weeks. Years
    // and months land on a valid day of the target month (EncodeDateC) and
    // lose the time of day; days and weeks keep it. pBoAjusteUnDia moves the
    // date one day forward first.
    TDateTime SumaAFecha(qint16 pSmCantidad, QChar pChUnidad, TDateTime pTDFecha, bool pBoAjusteUnDia);
    // As SumaAFecha; with unit "D" and calendar "C" every 31st from the
    // (adjusted) date up to the result, both included, adds one day more.
    TDateTime SumaAFechaComerc(qint16 pSmCantidad, QChar pChUnidad, TDateTime pTDFecha, bool pBoAjusteUnDia,
                               QChar pChTipoCalen);
    // A month outside 1..12 moves the year; a day past the end of February,
    // April, June, September or November becomes that month's last day.
    TDateTime EncodeDateC(qint16 pSmAno, qint16 pSmMes, qint16 pSmDia);
    // Adds to the hours ("H"), minutes ("M"), seconds ("S") or milliseconds
    // ("L") of the time of day, carrying and borrowing across the parts; the
    // date part is dropped. A result before 00:00 or at 24:00 or later raises
    // EConvertError; another unit adds nothing.
    TDateTime SumaATiempo(qint16 pSmCantidad, QChar pChUnidad, TDateTime pTDTiempo);
    // Calendar "A": whole days between the two moments plus one, never
    // negative. Calendar "C": the commercial count.
    int DiasEntre(TDateTime pDTFechaIni, TDateTime pDTFechaFin, const QString& pStTipoDeCalentario);
    // As DiasEntre, but "A" is the signed whole part of end - start + 1 and a
    // start on a 31st always counts as the 30th.
    int DiasEntreConsol(TDateTime pDTFechaIni, TDateTime pDTFechaFin, const QString& pStTipoDeCalentario);
    // The 31st (and February's last day) becomes 30.
    void ValidarLimFecCalCom(quint16& pWoYear, quint16& pWoMonth, quint16& pWoDay);
    // The 31st becomes 30; February is left alone.
    void ValidarLimFecCalComInic(quint16& pWoYear, quint16& pWoMonth, quint16& pWoDay);

    quint16 Year(TDateTime pTDFecha);
    quint16 Month(TDateTime pTDFecha);
    quint16 Day(TDateTime pTDFecha);
    TDateTime EneroPrimero(TDateTime pDTFecha);
    TDateTime DiciembreUltimo(TDateTime pDTFecha);
    TDateTime PrimerDiaDelMes(TDateTime pDTFecha);
    TDateTime UltimoDiaDelMes(TDateTime pDTFecha);
    bool EsBisiesto(quint16 Year);
    // "C": "ENERO".."DICIEMBRE"; any other kind "ENE".."DIC"; "" outside 1..12.
    QString NombreMes(qint16 pSmMes, QChar pChTipo);

    // ---- numbers ----
    // To a multiple of 10^p, halves upward; negatives are truncated.
    long double RedondearFloat(long double pExNumero, qint16 pSmPotenciaDiez);
    // To a multiple of pNumeroDeRedondeo; a step of 0 raises EZeroDivide.
    long double RedondearValor(long double pNumeroARedondear, int pNumeroDeRedondeo,
                               TTipoRedondeo pTipoRedondeo);
    // Two decimals, the third (itself rounded by the rest) deciding.
    long double RedondearVenez(long double pExNumero);
    // The number formatted with the picture and read back.
    long double FormatearFloat(const QString& pStFormato, long double pExNumero);
    // Value formatted when it converts to a number, else Default.
    QString FormatFloatDef(const QString& Format, const QVariant& Value, long double Default);
    // General form with "." as the decimal point whatever the settings.
    QString FStFormatearFlotante(long double PExValFlot);
    // Rounded integer part, the separator, and the rounded fraction times
    // 10^pSmDecimales (padded only when it is "0").
    QString FormatearNumero(long double pExNumero, const QString& pStSeparador, qint16 pSmDecimales);

    // ---- type and range tests ----
    // Converts to a number; any failure is false.
    bool EsNumero(const QVariant& pVrNumero);
    // Converts to a date; a variant conversion error is false, any other
    // error propagates.
    bool EsFecha(const QVariant& pVrFecha);
    // The overlap of the two ranges, or [Null, Null].
    TArrayVar IntersecRangNum(const QVariant& pVrRango1Izq, const QVariant& pVrRango1Der,
                              const QVariant& pVrRango2Izq, const QVariant& pVrRango2Der);

    // ---- text ----
    // Pads ("D" fills on the left, "I" on the right) or cuts ("D" keeps the
    // start, "I" the end) to the length; an unknown letter gives "".
    QString CorregirLongitud(qint16 pSmLongitud, const QString& pStCadena, QChar pChTruncamiento,
                             QChar pChRelleno, QChar pChJustificacion);
    // Words between blanks (character 32 only), empty ones left out.
    TArrayPalabras SepararPalabras(const QString& pStFrase);
    // Formatted with the format in lower case.
    QString FormatearFecha(TDateTime pTDFecha, const QString& pStFormato);
    // Formatted as textos.ini's [FormatoFechaServidor] Formato says; raises
    // when it says nothing.
    QString FechaServidor(TDateTime pDTFecha);
    // "<d>D:<h>H:<m>M:<s>S." of the span, milliseconds dropped.
    QString TimeEllapsed(TDateTime pDtHorInic, TDateTime pDtHorFina);

    // ---- stopwatches ----
    void IniciarCronometro(quint8 pByCronometro);
    TDateTime GetTiempoCronometro(quint8 pByCronometro);
    // "I" starts stopwatch n and returns the start; "R" returns the time
    // since its start. Any other action raises.
    TDateTime Cronometro(quint8 pByCronometro, QChar pChAccion);
};

// Every stopwatch back to never started.
void ResetCronometros();

// The settings file of the amount-in-words texts and the server date format.
inline const QString TextosIniFile = QStringLiteral("C:\\Ostrak\\Version\\Textos.ini");
