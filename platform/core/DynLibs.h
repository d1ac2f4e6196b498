#pragma once
// Run-time loading of the maker's libraries by the names the suite gives them
// ("ErrorLib.dll", "ParamStore.dll", "LumSecurity64", "MemoPrint.dll").
//
// LoadLibrary drops any folder and a ".dll" extension from the name and looks
// for lib<Name>.so, then <Name>.so, first in the folder the name gave (a
// Windows folder goes through the path mapper), then in each folder of the
// environment variable OSTRAK_LIB_PATH (separated by ':'), then in the folder
// of the running executable. File names are matched without case, so
// "paramstore.dll" finds libParamStore.so. A name ending in ".so" is looked
// for as it is. The library is opened with its symbols resolved at once and
// kept to itself (RTLD_NOW | RTLD_LOCAL).
//
// Nothing here raises or crashes when something is missing: a library that is not
// found or does not load gives a null handle (0), a missing export a null
// address, and FreeLibrary of a handle that is not loaded gives false. The
// reason is kept per thread, as the platform's GetLastError is:
// LibraryLastError() gives 0, 6 (invalid handle), 126 (module not found),
// 127 (procedure not found) or 193 (not a loadable library), and
// LibraryLastErrorText() a readable text naming the library or export.
//
// Loading the same library twice gives the same handle and needs two
// FreeLibrary calls, as on the platform.

#include <QString>
#include <QStringList>

#include <cstdint>

using HMODULE = std::uintptr_t;
using FARPROC = void*;
// A window handle as the maker's run-time libraries receive it from their
// callers (the application's or a form's); they only pass it on.
using TMakerWindow = std::uintptr_t;

HMODULE LoadLibrary(const QString& name);
// The same as LoadLibrary; the platform's form that also kept the FPU state.
HMODULE SafeLoadLibrary(const QString& name);
FARPROC GetProcAddress(HMODULE module, const char* procName);
FARPROC GetProcAddress(HMODULE module, const QString& procName);
bool FreeLibrary(HMODULE module);

// The export as a function pointer of type F, or null:
//   auto fn = GetProcAddressAs<int (*)(int, int)>(h, "SampleAdd");
template <typename F>
F GetProcAddressAs(HMODULE module, const char* procName)
{
    return reinterpret_cast<F>(GetProcAddress(module, procName));
}

// Full path of a loaded library; the executable's for 0; "" for an unknown handle.
QString GetModuleFileName(HMODULE module);
// The file LoadLibrary(name) would open, or "" when there is none.
QString FindLibraryFile(const QString& name);
// The folders searched, in order (without the folder of the name itself).
QStringList LibrarySearchPath();

unsigned LibraryLastError();
QString LibraryLastErrorText();
