/* A host of the export libraries that is not a Qt or C++ program: C11,
 * libc and libdl only. It loads AuthMail, AuthMail64, PubFuncs and the
 * session shim by path with dlopen, resolves their exports with dlsym and
 * runs the commands of its command line in order, printing one line per
 * call ("<command> <library>: <result> <texts>"). Every string and variant a
 * library hands out goes back through that library's free functions.
 *
 * Commands (each word one argument):
 *   lib <authmail|authmail64|pubfuncs|shim> <path>
 *   token <lib> <company> <user> <password>
 *   mail <lib> <company> <user> <password> <to> <cc> <bcc> <files> <subject> <body>
 *   open <connection string>                 (the shim's session)
 *   asignar                                  (asignarConexion with the session)
 *   aplazar <company> <employee> <contract> <type> <from> <to> <days> <case> <user>
 *   noved <company> <employee> <contract> <type> <from> <to> <days> <replace>
 *         <cut-off> <cause> <user>
 *   close
 * Dates are written YYYY-MM-DD ("0" for none). A library or export that
 * cannot be found, or a malformed command line, prints one line on stderr
 * and ends with status 2; otherwise the status is 0 whatever the calls
 * answered (their results are on stdout). */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "authmail/AuthMailExports.h"
#include "platform/core/OstrakAbi.h"
#include "pubfuncs/PubFuncs.h"
#include "tests/support/CliShim.h"

typedef void (*AsignarFn)(void*);
typedef int (*AplazarFn)(char**, void*, int, double, const char*, const char*, double, double, int, const char*,
                         int, const char*, double, double, const char*);
typedef int (*NovedFn)(char**, void*, int, double, const char*, const char*, double, double, double,
                       const char*, double, const char*, int, const char*, int, int, const char*);
typedef void (*FreeStringFn)(char*);
typedef void (*FreeVariantFn)(OstrakVariant*);
typedef void* (*ShimOpenFn)(const char*, char**);
typedef void (*ShimCloseFn)(void*);

typedef struct AuthMailLib {
    const char* name;
    void* handle;
    AuthMailExportFn getToken;
    AuthMailExportFn sendMail;
    FreeStringFn freeString;
    FreeVariantFn freeVariant;
} AuthMailLib;

typedef struct PubFuncsLib {
    void* handle;
    AsignarFn asignar;
    AplazarFn aplazar;
    NovedFn noved;
    FreeStringFn freeString;
} PubFuncsLib;

typedef struct ShimLib {
    void* handle;
    ShimOpenFn open;
    ShimCloseFn close;
    FreeStringFn freeString;
} ShimLib;

static AuthMailLib g_authMail = {"authmail", NULL, NULL, NULL, NULL, NULL};
static AuthMailLib g_authMail64 = {"authmail64", NULL, NULL, NULL, NULL, NULL};
static PubFuncsLib g_pubFuncs = {NULL, NULL, NULL, NULL, NULL};
static ShimLib g_shim = {NULL, NULL, NULL, NULL};
static void* g_session = NULL;

static void fail(const char* what, const char* detail)
{
    fprintf(stderr, "chost: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
    exit(2);
}

static void* load(const char* path)
{
    void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* why = dlerror();
        fprintf(stderr, "chost: cannot load %s: %s\n", path, why ? why : "unknown error");
        exit(2);
    }
    return h;
}

/* dlsym gives an object pointer; POSIX guarantees it converts to a function
 * pointer, and memcpy keeps the conversion within ISO C. */
static void resolve(void* h, const char* path, const char* symbol, void* target, size_t size)
{
    void* p;
    dlerror();
    p = dlsym(h, symbol);
    if (!p) {
        fprintf(stderr, "chost: %s lacks the export %s\n", path, symbol);
        exit(2);
    }
    memcpy(target, &p, size);
}

#define RESOLVE(h, path, symbol, fn) resolve((h), (path), (symbol), &(fn), sizeof(fn))

static void loadLibrary(const char* kind, const char* path)
{
    if (strcmp(kind, "authmail") == 0 || strcmp(kind, "authmail64") == 0) {
        AuthMailLib* lib = strcmp(kind, "authmail") == 0 ? &g_authMail : &g_authMail64;
        lib->handle = load(path);
        RESOLVE(lib->handle, path, "GetToken", lib->getToken);
        RESOLVE(lib->handle, path, "SendMail", lib->sendMail);
        RESOLVE(lib->handle, path, "AuthMailFreeString", lib->freeString);
        RESOLVE(lib->handle, path, "AuthMailFreeVariant", lib->freeVariant);
    } else if (strcmp(kind, "pubfuncs") == 0) {
        g_pubFuncs.handle = load(path);
        RESOLVE(g_pubFuncs.handle, path, "asignarConexion", g_pubFuncs.asignar);
        RESOLVE(g_pubFuncs.handle, path, "AplazarVacacXAusentismo", g_pubFuncs.aplazar);
        RESOLVE(g_pubFuncs.handle, path, "GenNovedAtrasadas", g_pubFuncs.noved);
        RESOLVE(g_pubFuncs.handle, path, "PubFuncsFreeString", g_pubFuncs.freeString);
    } else if (strcmp(kind, "shim") == 0) {
        g_shim.handle = load(path);
        RESOLVE(g_shim.handle, path, "OstrakCliShimOpen", g_shim.open);
        RESOLVE(g_shim.handle, path, "OstrakCliShimClose", g_shim.close);
        RESOLVE(g_shim.handle, path, "OstrakCliShimFreeString", g_shim.freeString);
    } else {
        fail("unknown library kind", kind);
    }
}

static AuthMailLib* authMailOf(const char* kind)
{
    AuthMailLib* lib = NULL;
    if (strcmp(kind, "authmail") == 0)
        lib = &g_authMail;
    else if (strcmp(kind, "authmail64") == 0)
        lib = &g_authMail64;
    if (!lib || !lib->handle)
        fail("library not loaded", kind);
    return lib;
}

/* Days from 1970-01-01 of a civil date (proleptic Gregorian). */
static long daysFromCivil(long y, long m, long d)
{
    long era, yoe, doy, doe;
    y -= m <= 2;
    era = (y >= 0 ? y : y - 399) / 400;
    yoe = y - era * 400;
    doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

/* An OLE Automation date (days from 1899-12-30) of "YYYY-MM-DD"; "0" is 0. */
static double oleDate(const char* text)
{
    int y, m, d;
    char extra;
    if (strcmp(text, "0") == 0)
        return 0.0;
    if (sscanf(text, "%4d-%2d-%2d%c", &y, &m, &d, &extra) != 3 || m < 1 || m > 12 || d < 1 || d > 31)
        fail("not a date (YYYY-MM-DD)", text);
    return (double)(daysFromCivil(y, m, d) - daysFromCivil(1899, 12, 30));
}

static OstrakVariant textItem(char* text)
{
    OstrakVariant v;
    memset(&v, 0, sizeof v);
    v.Kind = OSTRAK_VAR_STRING;
    v.Value.String = text;
    return v;
}

/* One GetToken or SendMail call with the elements company, user, password
 * and, for a mail, the six texts that follow. */
static void callAuthMail(AuthMailLib* lib, int sendMail, char** args, int textCount)
{
    OstrakVariant items[9];
    OstrakVariant in, out;
    char* error = NULL;
    int i, result;
    memset(items, 0, sizeof items);
    memset(&in, 0, sizeof in);
    memset(&out, 0, sizeof out);
    items[0].Kind = OSTRAK_VAR_INTEGER;
    items[0].Value.Integer = strtol(args[0], NULL, 10);
    for (i = 1; i < textCount; ++i)
        items[i] = textItem(args[i]);
    in.Kind = OSTRAK_VAR_ARRAY;
    in.Value.Array.Items = items;
    in.Value.Array.Count = textCount;
    result = (sendMail ? lib->sendMail : lib->getToken)(&in, &out, &error);
    printf("%s %s: %d", sendMail ? "mail" : "token", lib->name, result);
    if (out.Kind == OSTRAK_VAR_ARRAY) {
        for (i = 0; i < out.Value.Array.Count; ++i) {
            const OstrakVariant* item = &out.Value.Array.Items[i];
            printf(" %s", item->Kind == OSTRAK_VAR_STRING ? item->Value.String : "?");
        }
    } else if (out.Kind != OSTRAK_VAR_EMPTY) {
        printf(" (output of kind %d)", (int)out.Kind);
    }
    if (error)
        printf(" | %s", error);
    printf("\n");
    fflush(stdout);
    lib->freeVariant(&out);
    lib->freeString(error);
}

static void requirePubFuncs(void)
{
    if (!g_pubFuncs.handle)
        fail("library not loaded", "pubfuncs");
}

static void printResult(const char* command, int result, char* error, FreeStringFn freeString)
{
    printf("%s: %d", command, result);
    if (error)
        printf(" | %s", error);
    printf("\n");
    fflush(stdout);
    freeString(error);
}

static void needArgs(int argc, int i, int count, const char* command)
{
    if (i + count >= argc)
        fail("too few arguments for", command);
}

int main(int argc, char** argv)
{
    int i = 1;
    if (argc < 2) {
        fprintf(stderr, "usage: chost <command> ... (see host/chost/chost.c)\n");
        return 2;
    }
    while (i < argc) {
        const char* command = argv[i];
        if (strcmp(command, "lib") == 0) {
            needArgs(argc, i, 2, command);
            loadLibrary(argv[i + 1], argv[i + 2]);
            i += 3;
        } else if (strcmp(command, "token") == 0) {
            needArgs(argc, i, 4, command);
            callAuthMail(authMailOf(argv[i + 1]), 0, &argv[i + 2], 3);
            i += 5;
        } else if (strcmp(command, "mail") == 0) {
            needArgs(argc, i, 10, command);
            callAuthMail(authMailOf(argv[i + 1]), 1, &argv[i + 2], 9);
            i += 11;
        } else if (strcmp(command, "open") == 0) {
            char* error = NULL;
            needArgs(argc, i, 1, command);
            if (!g_shim.handle)
                fail("library not loaded", "shim");
            g_session = g_shim.open(argv[i + 1], &error);
            printf("open: %s", g_session ? "ok" : "failed");
            if (error)
                printf(" | %s", error);
            printf("\n");
            fflush(stdout);
            g_shim.freeString(error);
            i += 2;
        } else if (strcmp(command, "asignar") == 0) {
            requirePubFuncs();
            g_pubFuncs.asignar(g_session);
            printf("asignar: done\n");
            fflush(stdout);
            i += 1;
        } else if (strcmp(command, "aplazar") == 0) {
            char* error = NULL;
            char** a = &argv[i + 1];
            int result;
            needArgs(argc, i, 9, command);
            requirePubFuncs();
            result = g_pubFuncs.aplazar(&error, g_session, atoi(a[0]), strtod(a[1], NULL), a[2], a[3],
                                        oleDate(a[4]), oleDate(a[5]), atoi(a[6]), "", atoi(a[7]), "", 0.0,
                                        0.0, a[8]);
            printResult(command, result, error, g_pubFuncs.freeString);
            i += 10;
        } else if (strcmp(command, "noved") == 0) {
            char* error = NULL;
            char** a = &argv[i + 1];
            int result;
            needArgs(argc, i, 11, command);
            requirePubFuncs();
            result = g_pubFuncs.noved(&error, g_session, atoi(a[0]), strtod(a[1], NULL), a[2], a[3],
                                      oleDate(a[4]), oleDate(a[5]), strtod(a[6], NULL), a[7], oleDate(a[8]), "",
                                      0, "", 0, atoi(a[9]), a[10]);
            printResult(command, result, error, g_pubFuncs.freeString);
            i += 12;
        } else if (strcmp(command, "close") == 0) {
            if (g_shim.handle && g_session)
                g_shim.close(g_session);
            g_session = NULL;
            printf("close: done\n");
            fflush(stdout);
            i += 1;
        } else {
            fail("unknown command", command);
        }
    }
    if (g_session && g_shim.handle)
        g_shim.close(g_session);
    if (g_pubFuncs.handle)
        dlclose(g_pubFuncs.handle);
    if (g_authMail64.handle)
        dlclose(g_authMail64.handle);
    if (g_authMail.handle)
        dlclose(g_authMail.handle);
    if (g_shim.handle)
        dlclose(g_shim.handle);
    return 0;
}
