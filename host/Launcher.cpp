/*
 * Starts one screen of the suite inside this process. RunLaunch sets the library search path and
 * registers the local application server, then hands the session over through ParamStore and the
 * globals of MasterComp, and only then opens the bare master form or the employee screen. With a
 * picture path it saves an image of the form and returns; without one it runs the event loop. A
 * step that fails puts its reason in Error and returns 1.
 */
#include "Launcher.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QWidget>

#include <cstdint>

#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/core/DynLibs.h"
#include "platform/core/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"

namespace {

// A global of the master form's unit (namespace Ugnnorma) by its exported
// name: the C++ mangling of a namespace-scope variable.
template <class T>
T* GlobalDeUgnnorma(HMODULE biblioteca, const char* nombre)
{
    // The mangled name carries the length of each part: gStParUsu has 9 characters and becomes
    // "_ZN8Ugnnorma9gStParUsuE". The cast checks nothing, so T must be the type the library gave
    // the variable, and callers must test for null.
    const QByteArray simbolo =
        QByteArrayLiteral("_ZN8Ugnnorma") + QByteArray::number(int(qstrlen(nombre))) + nombre + 'E';
    return reinterpret_cast<T*>(GetProcAddress(biblioteca, simbolo.constData()));
}

QString QuitarPunto(QString s)
{
    // Trims once and then drops all final dots, so "Failed.. " becomes "Failed"; a blank uncovered
    // by a dropped dot stays.
    s = s.trimmed();
    while (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

}  // namespace

QString LaunchSettingsFile()
{
    // An empty variable counts as unset. The fallback lies beside the executable, and
    // applicationDirPath needs the application object to exist already.
    const QString env = qEnvironmentVariable("OSTRAK_HOST_INI");
    if (!env.isEmpty())
        return env;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ostrak_host.ini"));
}

int RunLaunch(const TLaunchOptions& options, QString& Error)
{
    // The libraries: the given folders first, then whatever the caller set.
    QStringList path = options.LibraryDirs;
    // With folders /a and /b given and /c already set, the result is "/a:/b:/c". The variable is
    // changed for the whole process and must be set before the first LoadLibrary below.
    const QString antes = qEnvironmentVariable("OSTRAK_LIB_PATH");
    if (!antes.isEmpty())
        path << antes;
    qputenv("OSTRAK_LIB_PATH", path.join(QLatin1Char(':')).toUtf8());

    // The local application server on the database.
    TAppServerSettings servidor;
    servidor.Server = options.DbHost;
    servidor.Port = options.DbPort;
    servidor.Database = options.DbName;
    servidor.UserName = options.DbUser;
    RegisterServerProviders();
    RegisterOstrakAppServer(servidor);

    const HMODULE masterComp = LoadLibrary(QStringLiteral("MasterComp"));
    if (!masterComp) {
        Error = QStringLiteral("could not load MasterComp: ") + LibraryLastErrorText();
        return 1;
    }

    // The suite's menu leaves the hand-off text with ParamStore first.
    const HMODULE paramStore = LoadLibrary(QStringLiteral("ParamStore.dll"));
    // A library that did not load and a missing SetParams both leave setParams null, so one test
    // covers both.
    auto setParams = paramStore ? GetProcAddressAs<void (*)(const QString&)>(paramStore, "SetParams") : nullptr;
    if (!setParams) {
        Error = QStringLiteral("could not hand the session over: ") + LibraryLastErrorText();
        return 1;
    }
    // For program P1 and user ANA the text is "PROGRAMA=P1;USUARIO=ANA".
    setParams(QStringLiteral("PROGRAMA=") + options.Programa + QStringLiteral(";USUARIO=") + options.Usuario);

    // The hand-over globals, as the menu sets them before a screen starts.
    struct Entrega {
        // The plain variable name; GlobalDeUgnnorma adds the namespace and the length.
        const char* nombre;
        QString valor;
    } entregas[] = {
        {"gStNombProg", options.Programa},
        {"gStParSrv", QStringLiteral("127.0.0.1")},
        {"gStParUsu", options.Usuario},
        {"gStParPas", options.Clave},
        {"gStParEmp", options.Empresa},
        {"gStParHpv", QString()},
        {"gStAliasCnx", QStringLiteral("OSTRAK")},
        {"gStProtocolo", QStringLiteral("DCOM")},
        {"gStServerGUID", OstrakAppServerCLSID},
        {"gStServerName", OstrakAppServerProgID},
        {"gStVersionCliente", QStringLiteral("0.1")},
        {"gStFechaCliente", QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))},
    };
    for (const Entrega& e : entregas) {
        // Each name in the table must be a QString in the library. The first one not found ends
        // the launch, with the earlier ones already assigned.
        QString* global = GlobalDeUgnnorma<QString>(masterComp, e.nombre);
        if (!global) {
            Error = QStringLiteral("MasterComp does not export Ugnnorma::") + QString::fromLatin1(e.nombre);
            return 1;
        }
        *global = e.valor;
    }

    QWidget host;  // the host's own window: its handle becomes the application's
    host.setWindowTitle(QStringLiteral("Ostrak"));
    // winId creates the native window although host is never shown. Both entry points below take
    // the handle as 32 bits, and it is valid only until this function returns.
    const auto handle = std::uint32_t(host.winId());
    // The picture path alone selects the run without a user. Test mode goes on before a form is
    // created, so that it already holds while the screen starts.
    const bool headless = !options.Png.isEmpty();
    if (headless)
        TDialogService::Instance().SetTestMode(true);

    TForm* pantalla = nullptr;
    HMODULE demo = 0;
    if (options.Bare) {
        auto crear = GetProcAddressAs<void (*)(std::uint32_t)>(masterComp, "PFormCreate");
        TForm** creada = GlobalDeUgnnorma<TForm*>(masterComp, "frmFormaMaestro");
        if (!crear || !creada) {
            Error = QStringLiteral("MasterComp does not export PFormCreate");
            return 1;
        }
        QString primerError;
        Application->OnException = [&primerError](QObject*, const Exception& e) {
            if (primerError.isEmpty())
                primerError = e.Message();
        };
        crear(handle);
        // creada is the address of the library's own variable, so the form is read only after
        // crear has run. A form that is null or not visible counts as a failed start.
        pantalla = *creada;
        if (!pantalla || !pantalla->Visible()) {
            Error = QStringLiteral("the bare master form did not start: ") + QuitarPunto(primerError);
            return 1;
        }
    } else {
        demo = LoadLibrary(QStringLiteral("BiEmple"));
        auto abrir = demo ? GetProcAddressAs<int (*)(std::uint32_t, QString*, TForm**)>(demo, "BiEmple_Abrir")
                          : nullptr;
        if (!abrir) {
            Error = QStringLiteral("could not load the demo screen BiEmple: ") + LibraryLastErrorText();
            return 1;
        }
        QString motivo;
        // A result of 0 means success and pantalla is then used as the open form; otherwise motivo
        // supplies the reason.
        if (abrir(handle, &motivo, &pantalla) != 0) {
            Error = QStringLiteral("the employee screen did not start: ") + QuitarPunto(motivo);
            return 1;
        }
    }

    if (!headless) {
        // A stop asked for during start-up is tested here, because quitting before exec has begun
        // has no effect on the loop.
        if (options.StopRequested && options.StopRequested())
            return 0;
        return QApplication::exec();
    }

    // demo is set only on the employee screen's path, so the bare form skips the query.
    if (demo) {
        auto consultar = GetProcAddressAs<int (*)(TForm*, QString*)>(demo, "BiEmple_ConsultarEmpresa");
        QString motivo;
        if (!consultar || consultar(pantalla, &motivo) != 0) {
            Error = QStringLiteral("the query by example failed: ") + QuitarPunto(motivo);
            return 1;
        }
    }
    // Pending events are handled before the messages are collected and the form is drawn, so the
    // picture shows the state after the query.
    Application->ProcessMessages();
    // One message is enough to fail the run. Only the first is reported, with its line breaks
    // collapsed to blanks by simplified.
    const QStringList avisos = TDialogService::Instance().CheckAndReset();
    if (!avisos.isEmpty()) {
        Error = QStringLiteral("the screen asked for the user: ") + avisos.first().simplified();
        return 1;
    }
    const QImage imagen = pantalla->Widget()->grab().toImage();
    // QImage picks the format from the file name's suffix, so an unknown suffix fails here just as
    // an unwritable path does.
    if (imagen.isNull() || !imagen.save(options.Png)) {
        Error = QStringLiteral("could not write ") + options.Png;
        return 1;
    }
    return 0;
}
