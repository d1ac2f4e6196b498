/*
 * Turns calls from the ancestor forms into calls on functions exported by five run-time libraries.
 * A wrapper such as GenerarCorreo asks EntryPoint for a typed function pointer; EntryPoint gets
 * the handle from MakerLibraryHandle and looks the name up, and the wrapper calls the pointer when
 * there is one. Handles and load counts sit in one process-wide table indexed by TMakerLibrary.
 * ParamStore takes its own path: its two functions fetch the handle themselves and answer with an
 * empty text or false where the others let the load exception through.
 */
#include "ancestors/MakerLibraries.h"

#include <QGuiApplication>

#include <array>

#include "platform/core/Exceptions.h"

namespace {

// Must equal the number of TMakerLibrary values, since StateOf indexes the table without a range
// check. ChartLib is 4, the last valid slot; a sixth library needs 6 here.
constexpr int kLibraries = 5;

struct TLibraryState {
    HMODULE Handle = 0;
    int Loads = 0;
};

// The table is built at the first call, so it is ready even for code that runs during static
// initialisation.
std::array<TLibraryState, kLibraries>& States()
{
    static std::array<TLibraryState, kLibraries> states;
    return states;
}

TLibraryState& StateOf(TMakerLibrary library)
{
    return States()[static_cast<int>(library)];
}

// The screen's wait cursor, however many times it was set.
void ResetCursor()
{
    // Without a QGuiApplication there is no cursor to restore; the cast also gives null when no
    // application object exists. Each restore removes one level, so three nested wait cursors take
    // three turns.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
}

template <typename F>
F EntryPoint(TMakerLibrary library, const char* name)
{
    const HMODULE handle = MakerLibraryHandle(library);
    // A null handle can come only from ParamStore, as the other libraries raise instead. For
    // those, nullptr means that the library was loaded but does not export the name.
    return handle ? GetProcAddressAs<F>(handle, name) : nullptr;
}

}  // namespace

QString MakerLibraryName(TMakerLibrary library)
{
    switch (library) {
        case TMakerLibrary::ErrorLib:
            return QStringLiteral("ErrorLib.dll");
        case TMakerLibrary::ParamStore:
            return QStringLiteral("ParamStore.dll");
        case TMakerLibrary::ReportLib:
            return QStringLiteral("ReportLib.dll");
        case TMakerLibrary::MailLib:
            return QStringLiteral("MailLib.dll");
        case TMakerLibrary::ChartLib:
            return QStringLiteral("ChartLib.dll");
    }
    return QString();
}

QString MakerLibraryLoadMessage(TMakerLibrary library)
{
    switch (library) {
        case TMakerLibrary::ErrorLib:
            return QStringLiteral("No se ha sido posible cargar la librería de Errores: ErrorLib.dll.");
        case TMakerLibrary::ReportLib:
            return QStringLiteral("No se ha sido posible cargar la librería de Reportes: ReportLib.dll.");
        case TMakerLibrary::MailLib:
            return QStringLiteral("No se ha sido posible cargar la librería de Correos: MailLib.dll.");
        case TMakerLibrary::ChartLib:
            return QStringLiteral("No se ha sido posible cargar la librería Gráficos: ChartLib.dll.");
        // Has no text because MakerLibraryHandle returns before the raise for this library.
        case TMakerLibrary::ParamStore:
            break;
    }
    return QString();
}

HMODULE MakerLibraryHandle(TMakerLibrary library)
{
    TLibraryState& state = StateOf(library);
    if (library != TMakerLibrary::ParamStore && state.Handle)
        return state.Handle;
    // Counted before the attempt, so failures count too: two failed loads and a good one give 3,
    // and later calls that find the kept handle leave it at 3.
    ++state.Loads;
    const HMODULE handle = LoadLibrary(MakerLibraryName(library));
    if (library == TMakerLibrary::ParamStore)
        return handle;  // not kept: the next start-up loads it again
    if (!handle) {
        // Done before the throw, so the handler's error box does not appear under a wait cursor.
        ResetCursor();
        throw Exception(MakerLibraryLoadMessage(library));
    }
    // Reached only after a successful load. A failure leaves Handle at 0, and the next call tries
    // again.
    state.Handle = handle;
    return handle;
}

int MakerLibraryLoadCount(TMakerLibrary library)
{
    return StateOf(library).Loads;
}

void ResetMakerLibraries()
{
    States() = {};
}

QString ErrorKindLetter(const Exception* error)
{
    // The first match wins, so the order decides the letter for a class that descends from more
    // than one of these.
    if (!error)
        return QStringLiteral("G");
    if (error->InheritsFrom(QStringLiteral("EOutOfResources")))
        return QStringLiteral("R");
    if (error->InheritsFrom(QStringLiteral("EDatabaseError")))
        return QStringLiteral("D");
    if (error->InheritsFrom(QStringLiteral("EConvertError")))
        return QStringLiteral("C");
    return QStringLiteral("X");
}

void MostrarErrorLib(TMakerWindow form, const QString& titulo, const Exception* error)
{
    // Out of resources is a kind of out of memory that ErrorLib is given.
    if (error && error->InheritsFrom(QStringLiteral("EOutOfMemory")) &&
        !error->InheritsFrom(QStringLiteral("EOutOfResources")))
        error->Raise();
    // A null error gets this far: it has kind "G" and is handed to the library as null.
    const QString kind = ErrorKindLetter(error);
    if (auto show = EntryPoint<TPGnMostrarError>(TMakerLibrary::ErrorLib, "PGnMostrarError"))
        show(form, titulo, kind, 0, error);
}

QString LeerParametrosMenu()
{
    const HMODULE handle = MakerLibraryHandle(TMakerLibrary::ParamStore);
    if (!handle)
        return QString();
    auto getParams = GetProcAddressAs<TGetParams>(handle, "GetParams");
    if (!getParams)
        return QString();
    QString texto;
    getParams(texto);
    // The text is emptied once read, so a later start does not take the same hand-off again. Both
    // entry points come from the one handle, which keeps it to a single load per call.
    if (!texto.isEmpty())
        if (auto setParams = GetProcAddressAs<TSetParams>(handle, "SetParams"))
            setParams(QString());
    return texto;
}

bool DejarParametrosMenu(const QString& texto)
{
    const HMODULE handle = MakerLibraryHandle(TMakerLibrary::ParamStore);
    auto setParams = handle ? GetProcAddressAs<TSetParams>(handle, "SetParams") : nullptr;
    if (!setParams)
        return false;
    // True tells only that SetParams was called; it returns nothing that could report a failure.
    setParams(texto);
    return true;
}

void MostrarPantallaReportes()
{
    if (auto show = EntryPoint<TMostrarPantalla>(TMakerLibrary::ReportLib, "MostrarPantalla"))
        show();
}

void GenerarCorreo(TMakerWindow aplicacion, TCustomRemoteServer* servidor, const QString& programa,
                   const QString& usuario, const QString& clave, const QString& comando)
{
    if (auto generar = EntryPoint<TFGenerarCorreo>(TMakerLibrary::MailLib, "FGenerarCorreo"))
        generar(aplicacion, servidor, programa, usuario, clave, comando);
}

void GenerarGrafica(TMakerWindow aplicacion, TCustomRemoteServer* servidor, TDataSet* datos,
                    const QString& programa, const QString& usuario)
{
    if (auto generar = EntryPoint<TFGenerarGrafica>(TMakerLibrary::ChartLib, "FGenerarGrafica"))
        generar(aplicacion, servidor, datos, programa, usuario);
}

void AbrirGraficaDinamica(TMakerWindow aplicacion, TCustomRemoteServer* servidor, std::int16_t numero,
                          const QString& programa, TDataSet* datos)
{
    if (auto abrir = EntryPoint<TFAbrirGraficaDinamica>(TMakerLibrary::ChartLib, "FAbrirGraficaDinamica"))
        abrir(aplicacion, servidor, numero, programa, datos);
}

void EditarGraficaDinamica(TMakerWindow aplicacion, TCustomRemoteServer* servidor, const QString& programa)
{
    if (auto editar = EntryPoint<TFEditarGraficaDinamica>(TMakerLibrary::ChartLib, "FEditarGraficaDinamica"))
        editar(aplicacion, servidor, programa);
}

void EliminarGraficaDinamica(TMakerWindow aplicacion, TCustomRemoteServer* servidor, const QString& programa)
{
    // The pointer type is an alias of the edit one, so the compiler cannot tell the two apart: the
    // exported name alone decides whether the chart is edited or deleted.
    if (auto eliminar =
            EntryPoint<TFEliminarGraficaDinamica>(TMakerLibrary::ChartLib, "FEliminarGraficaDinamica"))
        eliminar(aplicacion, servidor, programa);
}
