// The launcher on the fixture's database: run headless with --png it starts
// the demo employee screen through MasterComp and the local server, queries
// the company's employees and draws them; failures end in one line and a
// non-zero status. The same start-up of the same screen library, behind the
// recording connection, shows what reaches the server: the login (password
// masked), one AsignaEmpresa and the query by example of the company.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include "data/USClientDataSet.h"
#include "data/ZDBQBE.h"
#include "host/demo/BiEmple.h"
#include "platform/ui/AppEvnts.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdControls.h"
#include "support/PgFixture.h"
#include "support/ServerSpy.h"

using namespace ostrak::test;

namespace {

struct TRun {
    int status = -1;
    QString out;
    QString err;
};

TRun Launch(const QStringList& extra)
{
    const PgConnInfo& info = pgInfo();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("OSTRAK_LIB_PATH"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(OSTRAK_HOST_FILE),
            QStringList{"--host", info.host, "--port", QString::number(info.port), "--user", info.user,
                        "--database", info.database} +
                extra);
    TRun r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    // Qt's own notice about XDG_RUNTIME_DIR is not the launcher's.
    for (const QString& line : QString::fromUtf8(p.readAllStandardError()).split('\n', Qt::SkipEmptyParts))
        if (!line.contains(QStringLiteral("XDG_RUNTIME_DIR")))
            r.err += line + '\n';
    return r;
}

// Distinct colours in a band of rows: drawn content, not a blank area.
int Colores(const QImage& img, int y0, int y1)
{
    QSet<QRgb> c;
    for (int y = y0; y < y1 && y < img.height(); ++y)
        for (int x = 0; x < img.width(); x += 2)
            c.insert(img.pixel(x, y));
    return int(c.size());
}

TEST(Launcher, PngOfTheDemoScreenAfterItsQueryByExample)
{
    pgExec("DELETE FROM AS_SESIO");
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("empleados.png"));
    const TRun r = Launch({"--png", png});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, QString());
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("wrote ") + png);
    const QImage img(png);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(866, 554));
    EXPECT_GT(Colores(img, 24, 54), 4);    // tool bar: navigator and chooser
    EXPECT_GT(Colores(img, 60, 140), 4);   // the grid's rows
    EXPECT_GT(Colores(img, 518, 552), 4);  // status row
    // The launcher's own login on the server, as the menu's program.
    EXPECT_EQ(pgScalar("SELECT COUNT(*) FROM AS_SESIO WHERE TRIM(COD_USUA) = 'ADMIN' AND COD_PROG = 'BI_EMPLE' "
                       "AND COD_EMPR = 1")
                  .toInt(),
              1);
}

TEST(Launcher, FailuresEndInOneLineAndANonZeroStatus)
{
    struct Caso {
        const char* nombre;
        QStringList args;
        const char* texto;
    } casos[] = {
        {"wrong password", {"--password", "no-es-la-clave"}, "Error al iniciar sesi"},
        {"unknown user", {"--login", "NADIE"}, "the employee screen did not start"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("x.png"));
        const TRun r = Launch(c.args + QStringList{"--png", png});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.texto))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("no-es-la-clave")));
        EXPECT_FALSE(QFile::exists(png));
    }
}

TEST(Launcher, TheStartUpSeenByTheServer)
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
    Ugnnorma::ResetGlobals();
    Ugnnorma::gStNombProg = "BI_EMPLE";
    Ugnnorma::gStParUsu = "ADMIN";
    Ugnnorma::gStParPas = "ostrak-admin";
    Ugnnorma::gStParEmp = "1DSSSSSSSSS";
    Ugnnorma::gStProtocolo = "DCOM";
    Ugnnorma::gStServerName = OstrakAppServerProgID;
    Ugnnorma::gStAliasCnx = "OSTRAK";

    auto* spy = new TSpyConnection;
    auto* pantalla = new TFrmBiEmple(Application, spy);
    pantalla->AfterConstruction();
    pantalla->Show();
    const int antesDeConsultar = spy->seen.size();
    QString error;
    ASSERT_EQ(BiEmple_ConsultarEmpresa(pantalla, &error), 0) << error.toStdString();

    QStringList metodos = spy->methods();
    metodos.removeAll(QStringLiteral("Generic"));  // translation look-ups
    EXPECT_EQ(metodos, (QStringList{"ProgramLogin", "AsignaEmpresa"}));
    ASSERT_FALSE(spy->calls.isEmpty());
    const QVariantList entrada = spy->calls.first().args[0].toList();
    EXPECT_EQ(entrada.value(1).toString(), QStringLiteral("ADMIN"));
    EXPECT_EQ(entrada.value(2).toString(), kMaskedPassword);
    for (const TSeenCall& c : spy->calls)
        if (c.method == "AsignaEmpresa")
            EXPECT_EQ(c.args[0].toList(), QVariantList{1});

    // The start-up opened the master empty; the query asked for company 1.
    QStringList maestro;
    for (int i = 0; i < spy->seen.size(); ++i)
        if (spy->seen[i].text.startsWith(QStringLiteral("SELECT COD_EMPR, COD_EMPL, NOM_EMPL")))
            maestro << spy->seen[i].text;
    ASSERT_EQ(maestro.size(), 2) << maestro.join(QStringLiteral("\n")).toStdString();
    EXPECT_TRUE(maestro[0].contains(QStringLiteral("COD_EMPR = 1 AND 1=0"))) << maestro[0].toStdString();
    EXPECT_TRUE(maestro[1].contains(QStringLiteral("COD_EMPR = 1"))) << maestro[1].toStdString();
    EXPECT_FALSE(maestro[1].contains(QStringLiteral("1=0")));
    EXPECT_GT(spy->seen.size(), antesDeConsultar);
    EXPECT_EQ(pantalla->CdsBiEmple->RecordCount(), 3);
    EXPECT_EQ(pantalla->Panel4->Caption(), QStringLiteral("3"));

    pantalla->Free();
    Ugnnorma::ResetGlobals();
    Application->OnException = nullptr;
    Application->SetTag(0);
    qunsetenv("OSTRAK_LIB_PATH");
}

}  // namespace
