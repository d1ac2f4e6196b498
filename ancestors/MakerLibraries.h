#pragma once
// The maker's run-time libraries that the ancestor forms call: ErrorLib (the
// error box), ParamStore (the hand-off text the suite's menu leaves for a
// program), ReportLib (the report manager), MailLib (mail of the master
// dataset's rows) and ChartLib (charts stored per program in GN_DGRAF).
//
// Each library is asked for by its Windows name ("ErrorLib.dll" ...) and
// found by the platform's LoadLibrary search (lib<Name>.so in OSTRAK_LIB_PATH
// or beside the program). ErrorLib, ReportLib, MailLib and ChartLib are
// loaded on first use and kept for the life of the process; no handle is
// ever freed. ParamStore is loaded again at every start-up
// (LeerParametrosMenu). Entry points are looked up at every call, so a
// library without one makes that command do nothing.
//
// A library that cannot be loaded raises Exception with its own message,
// after the screen's wait cursor is taken away:
//   "No se ha sido posible cargar la librería de Errores: ErrorLib.dll."
//   "No se ha sido posible cargar la librería de Reportes: ReportLib.dll."
//   "No se ha sido posible cargar la librería de Correos: MailLib.dll."
//   "No se ha sido posible cargar la librería Gráficos: ChartLib.dll."
// A missing ParamStore only gives an empty text.
//
// Entry points have C linkage, the names the suite uses and the C++ types of
// this tree's platform for their arguments (the caller's own exception,
// connection and dataset objects), so they are valid for libraries built
// from this tree, which share the platform library with the forms. Every call
// is synchronous: the library shows its own windows modally. Only MailLib is
// given the user's password; nothing here writes it anywhere.

#include <QString>

#include <cstdint>

#include "platform/core/DynLibs.h"

class Exception;
class TCustomRemoteServer;
class TDataSet;

// TMakerWindow, the window handle the libraries are given, is the
// platform's (platform/core/DynLibs.h).

// The entry points, as the libraries export them.
using TPGnMostrarError = void (*)(TMakerWindow form, const QString& titulo, const QString& tipo,
                                  int reservado, const Exception* error);
using TGetParams = void (*)(QString& texto);
using TSetParams = void (*)(const QString& texto);
using TMostrarPantalla = void (*)();
using TFGenerarCorreo = void (*)(TMakerWindow aplicacion, TCustomRemoteServer* servidor,
                                 const QString& programa, const QString& usuario, const QString& clave,
                                 const QString& comando);
using TFGenerarGrafica = void (*)(TMakerWindow aplicacion, TCustomRemoteServer* servidor, TDataSet* datos,
                                  const QString& programa, const QString& usuario);
using TFAbrirGraficaDinamica = void (*)(TMakerWindow aplicacion, TCustomRemoteServer* servidor,
                                        std::int16_t numero, const QString& programa, TDataSet* datos);
using TFEditarGraficaDinamica = void (*)(TMakerWindow aplicacion, TCustomRemoteServer* servidor,
                                         const QString& programa);
using TFEliminarGraficaDinamica = TFEditarGraficaDinamica;

enum class TMakerLibrary { ErrorLib, ParamStore, ReportLib, MailLib, ChartLib };

// "ErrorLib.dll" and so on.
QString MakerLibraryName(TMakerLibrary library);
// The message raised when the library cannot be loaded ("" for ParamStore).
QString MakerLibraryLoadMessage(TMakerLibrary library);

// The library's handle: loaded on first use and kept (ParamStore: loaded at
// every call). Raises the library's load message when it cannot be loaded;
// ParamStore gives 0 instead.
HMODULE MakerLibraryHandle(TMakerLibrary library);
// How many times this process has asked the system to load the library.
int MakerLibraryLoadCount(TMakerLibrary library);
// Forgets the kept handles (the libraries stay loaded) and the counts, so a
// test can load them again from another folder.
void ResetMakerLibraries();

// The kind letter ErrorLib is given for an exception: "G" for none, "R" out
// of resources, "D" database error, "C" conversion error, "X" any other.
QString ErrorKindLetter(const Exception* error);

// ErrorLib.PGnMostrarError(form, titulo, kind, 0, error). An out-of-memory
// error is raised again and the library is not called.
void MostrarErrorLib(TMakerWindow form, const QString& titulo, const Exception* error);

// ParamStore at start-up: GetParams, then SetParams("") when it gave text.
// "" when the library or GetParams is missing.
QString LeerParametrosMenu();
// ParamStore.SetParams(texto): what the suite's menu does before it starts a
// program. False when the library or the entry point is missing.
bool DejarParametrosMenu(const QString& texto);

// ReportLib.MostrarPantalla().
void MostrarPantallaReportes();

// MailLib.FGenerarCorreo.
void GenerarCorreo(TMakerWindow aplicacion, TCustomRemoteServer* servidor, const QString& programa,
                   const QString& usuario, const QString& clave, const QString& comando);

// ChartLib.
void GenerarGrafica(TMakerWindow aplicacion, TCustomRemoteServer* servidor, TDataSet* datos,
                    const QString& programa, const QString& usuario);
void AbrirGraficaDinamica(TMakerWindow aplicacion, TCustomRemoteServer* servidor, std::int16_t numero,
                          const QString& programa, TDataSet* datos);
void EditarGraficaDinamica(TMakerWindow aplicacion, TCustomRemoteServer* servidor, const QString& programa);
void EliminarGraficaDinamica(TMakerWindow aplicacion, TCustomRemoteServer* servidor, const QString& programa);
