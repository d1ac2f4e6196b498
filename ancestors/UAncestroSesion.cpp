/*
 * Carries out the start-up checks and error handling shared by the ancestor forms.
 * IniciarSesionAncestro logs in and returns the server's answer, whose Resultado is what
 * VerificarTraspasoMenu needs to decide whether a menu hand-off was required. The other functions
 * stand alone: they check the user, switch the date format, pass exceptions to ErrorLib and list
 * the local addresses. Failures of the session are raised as Exception, while a refused user is
 * told in a box and answered with false.
 */
#include "ancestors/UAncestroSesion.h"

#include <QGuiApplication>

#include "data/USDCOMConnection.h"
#include "data/ZDBQBE.h"
#include "platform/appserver/AppServer.h"
#include "platform/core/Classes.h"
#include "platform/core/HostInfo.h"
#include "platform/core/Registry.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Screen.h"

namespace {

const QString kMsgSesionMenuAncestro = QStringLiteral(
    "No ha ejecutado el programa a través del Menú OSTRAK o el tiempo de sesión ha sido superado.");

}  // namespace

TLoginAncestro IniciarSesionAncestro(SDCOMConnection* pConexion, const QString& pStProtocolo,
                                     const QString& pStServidor, const QVariantList& pArEntrada)
{
    // The connection is opened first because AppServer() is used right after it.
    pConexion->SetConnected(true);
    IAppServer* servidor = pConexion->AppServer();
    // The comparison is case-sensitive: "dcom" would also be sent to the server.
    if (pStProtocolo != QLatin1String("DCOM")) {
        QVariantList args{pStProtocolo, pStServidor};
        servidor->Call(QStringLiteral("Set_Appserver"), args);
    }
    // Elements 1 and 2 are output places: the call leaves the output array and the error text
    // there, so they are read only after it.
    QVariantList args{QVariant(pArEntrada), QVariant(QVariantList()), QString()};
    TLoginAncestro login;
    login.Resultado = VarToInt(servidor->Call(QStringLiteral("ProgramLogin"), args));
    const QString error = VarToStr(args[2]);
    // Answer 1 raises even with an empty text, and 0 raises with "x" but passes with only blanks.
    // Answer 2 passes whatever the text says.
    if (login.Resultado == 1 || (login.Resultado != 2 && !error.trimmed().isEmpty()))
        throw Exception(QStringLiteral("Error al iniciar sesión: ") + error);
    // An output that is no array becomes an empty list, for which Valor gives empty values and
    // Alto gives -1.
    login.Salida = VarIsArray(args[1]) ? VarArrayElements(args[1]) : QVariantList();
    return login;
}

void VerificarTraspasoMenu(int pInResultadoLogin)
{
    // Both marks are read and emptied before the test and whatever the login answered, so an
    // unused one does not remain to satisfy a later start.
    const QString textoMenu = LeerParametrosMenu();
    QString marcaRegistro;
    {
        TRegistry registro(KEY_ALL_ACCESS | KEY_WOW64_64KEY);
        registro.SetRootKey(HKEY_CURRENT_USER);
        if (registro.KeyExists(QStringLiteral("ZiRadIrirIdi")) &&
            registro.OpenKey(QStringLiteral("ZiRadIrirIdi"), false)) {
            marcaRegistro = registro.ReadString(QStringLiteral("CusVerK"));
            registro.WriteString(QStringLiteral("CusVerK"), QString());
            registro.CloseKey();
        }
    }
    if (pInResultadoLogin == 2 && textoMenu.isEmpty() && marcaRegistro.isEmpty())
        throw Exception(kMsgSesionMenuAncestro);
}

bool VerificarUsuarioAncestro(const QString& pStCodiUsua, const QString& pStTitulo, const QString& pStTexto,
                              bool pBoBloqueado)
{
    if (pStCodiUsua.isEmpty()) {
        MessageDlg(QStringLiteral("Ostrak\rNo Existe Usuario de Conexión a Ostrak!!"), mtError, {mbOK}, 0);
        return false;
    }
    if (!pBoBloqueado)
        return true;
    try {
        Application->MessageBox(QStringLiteral("Ostrak\r") + pStTexto, pStTitulo, MB_OK | MB_ICONERROR);
    } catch (...) {
        Application->MessageBox(
            QStringLiteral("Ostrak\rVerifique Permisos de Usuarios y Empresas. Bloqueado Acceso!"), pStTitulo,
            MB_OK | MB_ICONERROR);
    }
    return false;
}

void AplicarFormatoFechaQBE(QString& pStFechaCliente, const QString& pStFormato, TZSDBQbe* pQbePropio)
{
    TDateTime fecha = 0;
    // Must run before ShortDateFormat changes: 05/04 written as day/month is 5 April, but read
    // under a new month/day format it would become 4 May.
    if (!TryStrToDateTime(pStFechaCliente, fecha))
        fecha = 0;
    FormatSettings.ShortDateFormat = pStFormato;
    UpdateFormatSettings = false;
    if (pQbePropio)
        pQbePropio->FormatoFecha = pStFormato;
    // Zero stands for a text that did not convert; the caller's text then stays as it was.
    if (fecha != 0)
        pStFechaCliente = DateTimeToStr(fecha);
    TComponent* app = Application;
    // Goes two levels down, the application's components and theirs. A button nested deeper, or
    // under another owner, gets the format only if it is passed as pQbePropio.
    for (int i = 0; i < app->ComponentCount(); ++i) {
        TComponent* c = app->Components(i);
        if (auto* qbe = qobject_cast<TZSDBQbe*>(c))
            qbe->FormatoFecha = pStFormato;
        for (int j = 0; j < c->ComponentCount(); ++j)
            if (auto* qbe = qobject_cast<TZSDBQbe*>(c->Components(j)))
                qbe->FormatoFecha = pStFormato;
    }
}

void RestablecerCursorAncestro()
{
    Screen->SetCursor(crDefault);
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
}

void EnrutarExcepcionAncestro(TMakerWindow pVentana, const QString& pStTitulo, const Exception& E)
{
    // A destructor does the reset because MostrarErrorLib can itself throw, when ErrorLib cannot
    // be loaded or an out-of-memory error is raised again.
    struct TCursorAlSalir {
        ~TCursorAlSalir() { RestablecerCursorAncestro(); }
    } alSalir;
    MostrarErrorLib(pVentana, pStTitulo, &E);
}

TStringList* DireccionesLocalesAncestro()
{
    auto* lista = new TStringList;
    const QString primera = LocalIPAddress();
    if (!primera.isEmpty())
        lista->Add(primera);
    // Leaves out only repeats of the first address: with A first and B, A from the host, the list
    // is A, B.
    for (const QString& ip : HostIPv4Addresses())
        if (ip != primera)
            lista->Add(ip);
    return lista;
}
