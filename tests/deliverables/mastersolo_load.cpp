// MasterSolo beside MasterComp in one process, as a host meets them: a
// screen of employees derived from TfrmMaestroSinEmpresa and linked against
// libMasterSolo.so by name, and libMasterComp.so opened with dlopen. Each
// package keeps its own unit globals (UGNNRMSE, Ugnnorma) and its own client
// form services: the screen started through MasterSolo logs in and fixes
// its company without touching MasterComp's globals, run-time list or
// session company, and MasterSolo exports neither PFormCreate nor the
// master form with company's globals.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ancestors/UGNNRMSE.h"
#include "content/ZNotas.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "data/ZDBQBE.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/db/DataSource.h"
#include "platform/ui/Forms.h"
#include "support/PgFixture.h"

using namespace ostrak::test;

namespace {

template <class T>
T* GlobalDe(void* lib, const char* ns, const char* name)
{
    const std::string symbol = "_ZN" + std::to_string(std::strlen(ns)) + ns + std::to_string(std::strlen(name)) +
                               name + "E";
    return static_cast<T*>(dlsym(lib, symbol.c_str()));
}

class TFrmEmpleSolo : public TfrmMaestroSinEmpresa {
public:
    explicit TFrmEmpleSolo(TComponent* owner) : TfrmMaestroSinEmpresa(owner)
    {
        NotasOstrak->SetTituloForma(QStringLiteral("Empleados Solo"));
        Maestro = new SClientDataSet(this);
        Maestro->SetRemoteServer(DCOMCnction);
        Maestro->SetProviderName(QStringLiteral("DtsPTemporal"));
        Maestro->SetSMainTable(QStringLiteral("BI_EMPLE"));
        Maestro->SetCommandText(QStringLiteral(
            "SELECT COD_EMPR, COD_EMPL, NOM_EMPL, ACT_USUA, ACT_HORA, ACT_ESTA FROM BI_EMPLE"));
        dtsFrm->SetDataSet(Maestro);
        DBQbe1->SetDataset(Maestro);
    }
    SClientDataSet* Maestro = nullptr;
};

TEST(MasterSoloLoad, GlobalsAndFormServicesStayApartFromMasterComp)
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

    void* comp = dlopen(OSTRAK_MASTERCOMP_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(comp, nullptr) << dlerror();
    void* solo = dlopen(OSTRAK_MASTERSOLO_FILE, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(solo, nullptr) << dlerror();

    // What each package exports.
    EXPECT_EQ(dlsym(solo, "PFormCreate"), nullptr);
    EXPECT_EQ(GlobalDe<QString>(solo, "Ugnnorma", "gStParEmp"), nullptr);
    EXPECT_EQ(GlobalDe<QString>(solo, "UGNNRMSE", "gStName"), nullptr);
    EXPECT_EQ(GlobalDe<QString>(comp, "UGNNRMSE", "gStParEmp"), nullptr);
    EXPECT_EQ(GlobalDe<QString>(solo, "UGNNRMSE", "gStParEmp"), &UGNNRMSE::gStParEmp);

    // Two sets of hand-over globals: a reset of one leaves the other.
    QString* empComp = GlobalDe<QString>(comp, "Ugnnorma", "gStParEmp");
    QString* usuComp = GlobalDe<QString>(comp, "Ugnnorma", "gStCodiUsua");
    ASSERT_NE(empComp, nullptr);
    ASSERT_NE(usuComp, nullptr);
    *empComp = "1CSSSSSSSSS";
    UGNNRMSE::gStParEmp = "9ASSSSSSSSS";
    UGNNRMSE::ResetGlobals();
    EXPECT_TRUE(UGNNRMSE::gStParEmp.isEmpty());
    EXPECT_EQ(*empComp, "1CSSSSSSSSS");

    // The screen starts on MasterSolo's globals and form services.
    UGNNRMSE::gStNombProg = "BIEMPLE";
    UGNNRMSE::gStParUsu = "ADMIN";
    UGNNRMSE::gStParPas = "ostrak-admin";
    UGNNRMSE::gStParEmp = "3DSSSSSSSSS";
    UGNNRMSE::gStProtocolo = "DCOM";
    UGNNRMSE::gStServerName = OstrakAppServerProgID;
    UGNNRMSE::gStAliasCnx = "OSTRAK";
    auto* rntmComp = static_cast<void**>(dlsym(comp, "gRntmComps"));
    auto* empresaComp = static_cast<QString*>(dlsym(comp, "gStCodiEmpr"));
    ASSERT_NE(rntmComp, nullptr);
    ASSERT_NE(empresaComp, nullptr);
    QString fallo;
    Application->OnException = [&fallo](QObject*, const Exception& e) { fallo = e.Message(); };
    TFrmEmpleSolo* forma = TForm::Create<TFrmEmpleSolo>(nullptr);
    forma->Show();
    Application->ProcessMessages();
    EXPECT_EQ(fallo, QString());
    EXPECT_EQ(Application->Tag(), 3);
    EXPECT_EQ(UGNNRMSE::gStCodiUsua, "ADMIN");
    EXPECT_TRUE(forma->Maestro->Active());
    EXPECT_EQ(pgScalar("SELECT COUNT(*) FROM AS_SESIO WHERE TRIM(COD_USUA) = 'ADMIN' AND COD_PROG = 'BIEMPLE'").toInt(),
              1);
    // MasterComp's globals and client form services saw nothing of it.
    EXPECT_TRUE(usuComp->isEmpty());
    EXPECT_EQ(*rntmComp, nullptr);
    EXPECT_TRUE(empresaComp->isEmpty());
    forma->Hide();
    forma->Free();
    UGNNRMSE::ResetGlobals();
    *empComp = QString();
    Application->OnException = nullptr;
    Application->SetTag(0);
    dlclose(solo);
    qunsetenv("OSTRAK_LIB_PATH");
}

}  // namespace
