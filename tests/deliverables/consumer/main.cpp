// Calls into the installed libraries and prints, one per line: RtComps'
// quoting, formsvc's amount in words, the ParamStore stand-in's hand-off
// text read back, and the files that ComillasSql and LoadLibrary came from.
#include <dlfcn.h>

#include <QCoreApplication>

#include <cstdio>

#include "controls/UVinculos.h"
#include "formsvc/MontoEscrito.h"
#include "platform/core/DynLibs.h"

namespace {
const char* FileOf(void* address)
{
    Dl_info info{};
    return dladdr(address, &info) ? info.dli_fname : "?";
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qputenv("OSTRAK_LIB_PATH", OSTRAK_STANDIN_DIR);
    std::printf("quoted: %s\n", qPrintable(ComillasSql(QStringLiteral("O'Brien"))));
    std::printf("amount: %s\n", qPrintable(ValorEscrito(7).simplified()));
    const HMODULE store = LoadLibrary(QStringLiteral("ParamStore.dll"));
    if (!store) {
        std::printf("ParamStore: %s\n", qPrintable(LibraryLastErrorText()));
        return 1;
    }
    auto set = GetProcAddressAs<void (*)(const QString&)>(store, "SetParams");
    auto get = GetProcAddressAs<void (*)(QString&)>(store, "GetParams");
    QString text;
    if (set && get) {
        set(QStringLiteral("PROGRAMA=BI_EMPLE"));
        get(text);
    }
    std::printf("handoff: %s\n", qPrintable(text));
    QString (*quote)(const QString&) = &ComillasSql;
    HMODULE (*load)(const QString&) = &LoadLibrary;
    std::printf("rtcomps: %s\n", FileOf(reinterpret_cast<void*>(quote)));
    QString (*words)(long double) = &ValorEscrito;
    std::printf("mastercomp: %s\n", FileOf(reinterpret_cast<void*>(words)));
    std::printf("platform: %s\n", FileOf(reinterpret_cast<void*>(load)));
    std::printf("paramstore: %s\n", qPrintable(GetModuleFileName(store)));
    return 0;
}
