#pragma once
// What the ancestor forms (the master form and the process form) share of
// their start-up and their error handling:
//
//   - IniciarSesionAncestro: connects the application-server connection,
//     tells the server the protocol and address (Set_Appserver) when the
//     protocol is not "DCOM", and logs the program in with ProgramLogin.
//     Answer 1, or any answer but 2 that comes with an error text, raises
//     "Error al iniciar sesión: " and the server's text.
//   - VerificarTraspasoMenu: the session hand-off from the suite's menu. The
//     text ParamStore keeps and the registry value "CusVerK" under
//     "ZiRadIrirIdi" (64-bit view) are both read and cleared; after a login
//     answered with 2 (no password) one of them must have held something,
//     else "No ha ejecutado el programa a través del Menú OSTRAK o el tiempo
//     de sesión ha sido superado." is raised.
//   - VerificarUsuarioAncestro: no user code gives the error box "Ostrak",
//     CR, "No Existe Usuario de Conexión a Ostrak!!"; a user the server
//     blocked gets its text in an error box ("Verifique Permisos de Usuarios
//     y Empresas. Bloqueado Acceso!" when showing that fails); both answer
//     false.
//   - AplicarFormatoFechaQBE: the server's date format becomes the process's
//     short date format (no longer taken from the system), the client date
//     text is written again in it when it converted under the old one, and
//     every query-by-example button (the given one, those of the
//     application's components and of their components) takes it.
//   - EnrutarExcepcionAncestro: an exception for ErrorLib with its kind
//     letter (ancestors/MakerLibraries.h); the screen's cursor goes back to
//     the default whatever happens.

#include <QString>
#include <QVariant>
#include <QVariantList>

#include "ancestors/MakerLibraries.h"

class Exception;
class SDCOMConnection;
class TStringList;
class TZSDBQbe;

// What ProgramLogin answered: its result and its output array.
struct TLoginAncestro {
    int Resultado = 0;
    QVariantList Salida;
    // Element i of the output; an empty value beyond its end.
    QVariant Valor(int i) const { return i >= 0 && i < Salida.size() ? Salida[i] : QVariant(); }
    // The upper bound of the output array (-1 when empty).
    int Alto() const { return int(Salida.size()) - 1; }
};

TLoginAncestro IniciarSesionAncestro(SDCOMConnection* pConexion, const QString& pStProtocolo,
                                     const QString& pStServidor, const QVariantList& pArEntrada);
void VerificarTraspasoMenu(int pInResultadoLogin);
bool VerificarUsuarioAncestro(const QString& pStCodiUsua, const QString& pStTitulo, const QString& pStTexto,
                              bool pBoBloqueado);
void AplicarFormatoFechaQBE(QString& pStFechaCliente, const QString& pStFormato, TZSDBQbe* pQbePropio);
void EnrutarExcepcionAncestro(TMakerWindow pVentana, const QString& pStTitulo, const Exception& E);
// Puts the screen's cursor back to the default (every override taken away).
void RestablecerCursorAncestro();
// The workstation's IPv4 addresses, LocalIPAddress() first; a new list the
// caller frees.
TStringList* DireccionesLocalesAncestro();
