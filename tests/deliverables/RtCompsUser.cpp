// A screen library of the suite's kind: linked against RtComps by name, it
// calls one of its functions and tells which file that function came from.
#include <dlfcn.h>

#include <cstring>

#include "controls/UVinculos.h"

extern "C" __attribute__((visibility("default"))) int RtCompsUserQuote(const char* text, char* out, int size)
{
    const QByteArray quoted = ComillasSql(QString::fromUtf8(text)).toUtf8();
    if (quoted.size() >= size)
        return -1;
    std::memcpy(out, quoted.constData(), quoted.size() + 1);
    return int(quoted.size());
}

// The file that defines ComillasSql in this process.
extern "C" __attribute__((visibility("default"))) const char* RtCompsUserSource()
{
    Dl_info info{};
    QString (*fn)(const QString&) = &ComillasSql;
    return dladdr(reinterpret_cast<void*>(fn), &info) ? info.dli_fname : "";
}
