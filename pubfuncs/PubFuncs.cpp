/*
 * Exposes the payroll operations as C functions, converting plain C arguments to Qt types and
 * results back. The exported operations pass a lambda to PubFuncsExportar, which makes sure an
 * application object exists, has PubFuncsEjecutarLlamada supply the module, and delivers the error
 * text. Exceptions are stopped before they reach the C caller. Error texts are allocated here, and
 * the caller must return them through PubFuncsFreeString.
 */
#include "pubfuncs/PubFuncs.h"

#include "pubfuncs/DGnFupub.h"
#include "pubfuncs/PubFuncsAbi.h"

#include <QCoreApplication>

#include <cstdlib>
#include <cstring>

namespace {

// QCoreApplication keeps a reference to argc and uses argv while it lives, so these need static
// storage instead of being locals of the constructor.
int g_pubFuncsArgc = 1;
char g_pubFuncsArg0[] = "PubFuncs";
char* g_pubFuncsArgv[] = {g_pubFuncsArg0, nullptr};

}  // namespace

// The text is read as UTF-8. A null pointer becomes an empty string, so optional arguments may be
// null.
QString PubFuncsTexto(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Gives the caller its own copy. The target stays null when there is no text or memory runs out,
// so null does not prove success; the return code must be checked.
void PubFuncsEntregarTexto(char** target, const QString& text)
{
    if (!target)
        return;
    *target = nullptr;
    if (text.isEmpty())
        return;
    const QByteArray utf8 = text.toUtf8();
    char* copia = static_cast<char*>(std::malloc(size_t(utf8.size()) + 1));
    if (!copia)
        return;
    // The extra byte copies the terminating zero that QByteArray keeps after its data.
    std::memcpy(copia, utf8.constData(), size_t(utf8.size()) + 1);
    *target = copia;
}

TPubFuncsAplicacion::TPubFuncsAplicacion()
{
    // An application object of the host is used as it is; only one created here is destroyed with
    // this object.
    if (!QCoreApplication::instance())
        m_app = std::make_unique<QCoreApplication>(g_pubFuncsArgc, g_pubFuncsArgv);
}

TPubFuncsAplicacion::~TPubFuncsAplicacion() = default;

int PubFuncsExportar(
    char** pStError, int pInCodEmpr, const QString& pStPrefijo,
    const std::function<int(TDtmGnFupub& modulo, qint16 empresa, QString& pStErrorMetodo)>& metodo)
{
    // Cleared first, so a failure that ends in the catch below returns 1 with a null text instead
    // of an old pointer.
    if (pStError)
        *pStError = nullptr;
    try {
        TPubFuncsAplicacion aplicacion;
        QString error;
        const int resultado = PubFuncsEjecutarLlamada(
            error, pInCodEmpr, pStPrefijo,
            [&](TDtmGnFupub& modulo, qint16 empresa) { return metodo(modulo, empresa, error); });
        PubFuncsEntregarTexto(pStError, error);
        return resultado;
    } catch (...) {
        return 1;
    }
}

extern "C" void asignarConexion(void* Handle)
{
    (void)Handle;
    // The function returns nothing, so an exception here ends without notice to the caller.
    try {
        TPubFuncsAplicacion aplicacion;
        TDtmGnFupub* modulo = TDataModule::Create<TDtmGnFupub>(nullptr);
        DtmGnFupub = modulo;
        DtmGnFupub = nullptr;
        modulo->Free();
    } catch (...) {
    }
}

extern "C" int AplazarVacacXAusentismo(char** pStError, void* ACliHandle, int pInCodEmpr, double pDbCodEmpl,
                                       const char* pStNroCont, const char* pStTipAuse, double pDtFecInic,
                                       double pDtFecFina, int pInDiasNov, const char* pStSecuencial,
                                       int pInCasCont, const char* pStNumRadi, double pDtFecRadi,
                                       double pDbDiasAtra, const char* pStCodUsua)
{
    const QString prefijo = QStringLiteral("Error aplazando vacaciones ");
    return PubFuncsExportar(
        pStError, pInCodEmpr, prefijo, [&](TDtmGnFupub& modulo, qint16 empresa, QString& error) {
            // Texts and dates are converted inside the lambda, so a failure there is also caught
            // by PubFuncsExportar.
            return modulo.AplazarVacacXAusentismo(
                error, ACliHandle, empresa, pDbCodEmpl, PubFuncsTexto(pStNroCont), PubFuncsTexto(pStTipAuse),
                PubFuncsFecha(pDtFecInic), PubFuncsFecha(pDtFecFina), pInDiasNov,
                PubFuncsTexto(pStSecuencial), pInCasCont, PubFuncsTexto(pStNumRadi),
                PubFuncsFecha(pDtFecRadi), pDbDiasAtra, PubFuncsTexto(pStCodUsua));
        });
}

extern "C" int GenNovedAtrasadas(char** pStError, void* ACliHandle, int pInCodEmpr, double pDbCodEmpl,
                                 const char* pStNroCont, const char* pStTipAuse, double pDtFecInic,
                                 double pDtFecFina, double pDbDiasNov, const char* pStBorrarAInsert,
                                 double pDtFecObsCont, const char* pStAbrApli, int pInSecApli,
                                 const char* pStActEsta, int pInCasCont, int pInCodConcAuse,
                                 const char* pStActUsua)
{
    const QString prefijo = QStringLiteral("Error creando novedades atrasadas ");
    return PubFuncsExportar(
        pStError, pInCodEmpr, prefijo, [&](TDtmGnFupub& modulo, qint16 empresa, QString& error) {
            // A null pStBorrarAInsert means no replacement, and a null pStActEsta ends up stored
            // as "A".
            return modulo.GenNovedAtrasadas(
                error, ACliHandle, empresa, pDbCodEmpl, PubFuncsTexto(pStNroCont), PubFuncsTexto(pStTipAuse),
                PubFuncsFecha(pDtFecInic), PubFuncsFecha(pDtFecFina), pDbDiasNov,
                PubFuncsTexto(pStBorrarAInsert), PubFuncsFecha(pDtFecObsCont), PubFuncsTexto(pStAbrApli),
                pInSecApli, PubFuncsTexto(pStActEsta), pInCasCont, pInCodConcAuse, PubFuncsTexto(pStActUsua));
        });
}

extern "C" void PubFuncsFreeString(char* text)
{
    // Must stay paired with the malloc in PubFuncsEntregarTexto; null is accepted.
    std::free(text);
}
