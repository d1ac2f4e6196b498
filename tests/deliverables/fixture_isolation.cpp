// The libraries of tests/fixtures/versioned carry the names of suite
// packages (libRtComps.so, libProcForm.so). A process that has opened one of
// them must still get the real RtComps for a library linked against it, and
// a process that holds the real one must still open the fixture when asked
// for it by path. Run as "fixture_isolation fixture-first" or "real-first".
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int g_failures = 0;

void Check(bool ok, const std::string& what)
{
    if (!ok) {
        std::fprintf(stderr, "FAILED: %s\n", what.c_str());
        ++g_failures;
    }
}

std::string RealPath(const std::string& path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

const std::string kFixture = std::string(OSTRAK_VERSIONED_LIB_DIR) + "/libRtComps.so";
const std::string kUser = std::string(OSTRAK_RTCOMPS_USER_DIR) + "/libRtCompsUser.so";
const std::string kReal = OSTRAK_RTCOMPS_FILE;

void* OpenFixture()
{
    void* fixture = dlopen(kFixture.c_str(), RTLD_NOW | RTLD_LOCAL);
    Check(fixture != nullptr, "the fixture opens: " + std::string(fixture ? "" : dlerror()));
    if (fixture) {
        auto fn = reinterpret_cast<int (*)()>(dlsym(fixture, "OstrakVersionedFixture"));
        Check(fn && fn() == 7, "the fixture's own function answers");
        Check(dlsym(fixture, "_Z11ComillasSqlRK7QString") == nullptr,
              "the handle of the fixture is not the real RtComps");
    }
    return fixture;
}

void* OpenUser()
{
    void* user = dlopen(kUser.c_str(), RTLD_NOW | RTLD_LOCAL);
    Check(user != nullptr, "the library linked against RtComps loads: " + std::string(user ? "" : dlerror()));
    if (!user)
        return nullptr;
    auto quote = reinterpret_cast<int (*)(const char*, char*, int)>(dlsym(user, "RtCompsUserQuote"));
    auto source = reinterpret_cast<const char* (*)()>(dlsym(user, "RtCompsUserSource"));
    Check(quote && source, "the user library's functions resolve");
    if (quote && source) {
        char out[64];
        Check(quote("O'Brien", out, sizeof out) == 10 && std::strcmp(out, "'O''Brien'") == 0,
              "RtComps' ComillasSql runs through the user library");
        Check(RealPath(source()) == RealPath(kReal),
              "ComillasSql comes from " + RealPath(kReal) + ", not " + source());
    }
    return user;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string order = argc > 1 ? argv[1] : "";
    if (order == "fixture-first") {
        OpenFixture();
        OpenUser();
    } else if (order == "real-first") {
        OpenUser();
        OpenFixture();
    } else {
        std::fprintf(stderr, "usage: %s fixture-first|real-first\n", argv[0]);
        return 2;
    }
    return g_failures == 0 ? 0 : 1;
}
