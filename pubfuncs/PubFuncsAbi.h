#pragma once
// The C++ side of the exports' argument contract (pubfuncs/PubFuncs.h):
// texts in and out, and the process's core application object for the time
// of a call.

#include <QString>

#include <functional>
#include <memory>

class QCoreApplication;

// A caller's UTF-8 text; NULL is empty.
QString PubFuncsTexto(const char* text);
// Hands a text out through an output argument: NULL for an empty text, else
// a copy the caller frees with PubFuncsFreeString. A NULL target is ignored.
void PubFuncsEntregarTexto(char** target, const QString& text);

// Makes a core application object when the process has none (a host that
// is not a Qt program) and removes it again when it goes.
class TPubFuncsAplicacion {
public:
    TPubFuncsAplicacion();
    ~TPubFuncsAplicacion();
    TPubFuncsAplicacion(const TPubFuncsAplicacion&) = delete;
    TPubFuncsAplicacion& operator=(const TPubFuncsAplicacion&) = delete;

private:
    std::unique_ptr<QCoreApplication> m_app;
};

class TDtmGnFupub;

// One business export from end to end: clears *pStError, makes sure of the
// application object, runs PubFuncsEjecutarLlamada and hands the error text
// out. Never raises.
int PubFuncsExportar(
    char** pStError, int pInCodEmpr, const QString& pStPrefijo,
    const std::function<int(TDtmGnFupub& modulo, qint16 empresa, QString& pStErrorMetodo)>& metodo);
