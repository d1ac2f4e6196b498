// MasterComp as a host meets it: a program that links only the platform
// opens libMasterComp.so with dlopen, finds PFormCreate under both of its
// names, hands over the session through the unit's exported globals and gets
// a started bare master form (logged in on the local server, company chosen)
// on its window handle.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <QWidget>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/ui/AppEvnts.h"
#include "platform/ui/Forms.h"
#include "support/PgFixture.h"

using namespace ostrak::test;

namespace {

// A global of namespace Ugnnorma by its exported (mangled) name.
template <class T>
T* GlobalUgnnorma(void* lib, const char* name)
{
    const std::string symbol = "_ZN8Ugnnorma" + std::to_string(std::strlen(name)) + name + "E";
    return static_cast<T*>(dlsym(lib, symbol.c_str()));
}

TEST(MasterCompLoad, PFormCreateByBothNamesGivesAStartedBareForm)
{
    qputenv("OSTRAK_LIB_PATH", OSTRAK_STANDIN_DIR);
    const PgConnInfo& info = pgInfo();
    TAppServerSettings settings;
    settings.Server = info.host;
    settings.Port = info.port;
    settings.Database = info.database;
    settings.UserName = info.user;
    RegisterServerProviders();
    RegisterOstrakAppServer(settings);
    pgExec("DELETE FROM AS_SESIO");

    void* lib = dlopen(OSTRAK_MASTERCOMP_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using TPFormCreate = void (*)(std::uint32_t);
    struct Caso {
        const char* nombre;
        std::uint32_t handle;
    } casos[] = {{"PFormCreate", 0x1201}, {"Ugnnorma_PFormCreate", 0x1202}};
    int sesiones = 0;
    QList<TForm*> creadas;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        auto crear = reinterpret_cast<TPFormCreate>(dlsym(lib, c.nombre));
        ASSERT_NE(crear, nullptr) << dlerror();
        struct Entrega {
            const char* global;
            QString valor;
        } entregas[] = {{"gStNombProg", "BI_EMPLE"}, {"gStParUsu", "ADMIN"},
                        {"gStParPas", "ostrak-admin"}, {"gStParEmp", "2DSSSSSSSSS"},
                        {"gStProtocolo", "DCOM"},      {"gStServerName", OstrakAppServerProgID},
                        {"gStAliasCnx", "OSTRAK"}};
        for (const Entrega& e : entregas) {
            QString* g = GlobalUgnnorma<QString>(lib, e.global);
            ASSERT_NE(g, nullptr) << e.global;
            *g = e.valor;
        }
        TForm** creada = GlobalUgnnorma<TForm*>(lib, "frmFormaMaestro");
        ASSERT_NE(creada, nullptr);
        QString fallo;
        Application->OnException = [&fallo](QObject*, const Exception& e) { fallo = e.Message(); };
        crear(c.handle);
        EXPECT_EQ(fallo, QString());
        ASSERT_NE(*creada, nullptr);
        TForm* forma = *creada;
        creadas << forma;
        EXPECT_EQ(ApplicationHandle(), c.handle);
        EXPECT_EQ(forma->Owner(), static_cast<TComponent*>(Application));
        EXPECT_TRUE(forma->Visible());
        EXPECT_EQ(forma->ClassName(), QStringLiteral("TfrmFormaMaestro"));
        // Started: logged in on the server, company 2 chosen and told.
        EXPECT_EQ(Application->Tag(), 2);
        ++sesiones;
        EXPECT_EQ(pgScalar("SELECT COUNT(*) FROM AS_SESIO WHERE TRIM(COD_USUA) = 'ADMIN' AND COD_PROG = 'BI_EMPLE'")
                      .toInt(),
                  sesiones);
        ASSERT_NE(forma->FindComponent(QStringLiteral("cmbEmpresa")), nullptr);
    }
    EXPECT_NE(creadas[0], creadas[1]);
    for (TForm* f : creadas)
        f->Free();
    Application->OnException = nullptr;
    Application->SetTag(0);
    SetApplicationHandle(0);
    qunsetenv("OSTRAK_LIB_PATH");
}

}  // namespace
