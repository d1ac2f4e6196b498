// Employee files on the PostgreSQL fixture through the local application
// server, with the FTP peer on loopback (one answering a missing file with a
// "File not found" reply, one with pyftpdlib's own) and a shared folder
// under a temporary OSTRAK_HOME: the button's checks, glyph and delete
// guard, the upload window's checks and rights, the file choice against the
// size limit, numbering and names with the stored file read back, deletes in
// both modes, viewing through the viewer and the shell with the list file,
// and saving from the viewer.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "content/UAdjuntar.h"
#include "content/UGWEncripta.h"
#include "content/UGnArchi.h"
#include "content/UPuImage.h"
#include "content/ZAdjPaost.h"
#include "controls/UZNavegador.h"
#include "data/USClientDataSet.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ShellApi.h"
#include "platform/core/WinPaths.h"
#include "platform/db/DB.h"
#include "platform/db/DataSource.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/dbctrls/DBNavigator.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdControls.h"
#include "support/NetPeers.h"
#include "support/PgFixture.h"
#include "support/ServerSpy.h"

using namespace ostrak::test;

namespace {

// The peers get this password in clear on their command line, while almacen stores it scrambled
// with encripta. A login therefore succeeds only if the code under test unscrambles it.
const QString kArchiClave = QStringLiteral("clave-ftp-archi");

TDialogService& Dialogs()
{
    return TDialogService::Instance();
}

// ExpectMessage takes a pattern, and the messages contain '?', '.' and parentheses. Escaping makes
// those literal, and the anchors reject a message with extra text around the expected one.
QString Exacto(const QString& s)
{
    return QStringLiteral("^") + QRegularExpression::escape(s) + QStringLiteral("$");
}

// The marker for an unreadable file keeps it distinct from an empty one. The checks that the list
// file exists but is empty depend on that.
QByteArray Leer(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Returns void because ASSERT_TRUE needs it; a failed open leaves only this function, not the
// calling test. The data is on disk on return, as the QFile closes at the end of the scope.
void Escribir(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

// The FTP peers and their root are shared by the suite, while the home, source and target folders
// are new for each test. SetUp therefore has to clear what the tests share: the tables, the peers'
// folders and the shell log.
class GnArchiTest : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        // The folders must exist before the peers start, because each peer takes its root on the
        // command line. Two separate roots keep a file stored through one peer from being found
        // through the other.
        raiz = new QTemporaryDir;
        QDir().mkpath(raiz->path() + "/a/archivos");
        QDir().mkpath(raiz->path() + "/b/archivos");
        ftp = new TPythonPeer("ftp_peer.py", {"--root", raiz->path() + "/a", "--user", "archi", "--password",
                                              kArchiClave, "--missing-reply", "550 File not found."});
        ftpPropio = new TPythonPeer("ftp_peer.py",
                                    {"--root", raiz->path() + "/b", "--user", "archi", "--password", kArchiClave});
    }
    static void TearDownTestSuite()
    {
        // The peers go first, since they serve folders inside raiz, whose deletion removes the
        // tree.
        delete ftp;
        delete ftpPropio;
        delete raiz;
    }

    void SetUp() override
    {
        hadHome = qEnvironmentVariableIsSet("OSTRAK_HOME");
        oldHome = qgetenv("OSTRAK_HOME");
        // Windows paths resolve below this folder: "C:\" lands in home/c and "\\server" in
        // home/unc. It has to be set before a window is opened, or the work files would go
        // elsewhere.
        qputenv("OSTRAK_HOME", home.path().toUtf8());
        oldTag = Application->Tag();
        Application->SetTag(1);
        RegisterGnArchiProviders();
        RegisterAdjuntarProviders();
        OpenLocalServer(conn);
        // The call has one argument, which is itself a list holding company 1. The explicit
        // QVariant keeps the inner list as a single element instead of letting the braces collapse
        // into one list.
        QVariantList args{QVariant(QVariantList{1})};
        conn.AppServer()->Call("AsignaEmpresa", args);
        pgExec("DELETE FROM GN_ARCHI");
        pgExec("DELETE FROM AS_PERMI WHERE COD_PROG = 'NM300'");
        // The peers keep running between tests, so their folders are emptied and made again rather
        // than replaced by new roots.
        for (const char* d : {"/a/archivos", "/b/archivos"}) {
            QDir(raiz->path() + d).removeRecursively();
            QDir().mkpath(raiz->path() + d);
        }
        // FTP is the starting mode; tests that need the shared folder call almacen again before
        // opening a window.
        almacen(true);
        ClearShellLog();
    }

    void TearDown() override
    {
        // GN_PAOST belongs to the shared database, so the row for company 1 is put back to fixed
        // values. GN_ARCHI is left as it is, since the next SetUp empties it.
        pgExec("UPDATE GN_PAOST SET USA_BASD = 'S', USA_RFTP = 'N', FTP_HOST = NULL, FTP_PUER = NULL, FTP_USUA = "
               "NULL, FTP_PASS = NULL, FTP_RUTA = NULL, ARC_PHAT = NULL, PES_ARCH = 20480 WHERE COD_EMPR = 1");
        pgExec("DELETE FROM AS_PERMI WHERE COD_PROG = 'NM300'");
        conn.Close();
        Application->SetTag(oldTag);
        if (hadHome)
            qputenv("OSTRAK_HOME", oldHome);
        else
            qunsetenv("OSTRAK_HOME");
    }

    // Company 1 on the FTP peer (the "File not found" one unless propio) or
    // in the shared folder.
    static void almacen(bool usaFtp, int limite = 2048, bool propio = false)
    {
        // Both branches write the complete set of storage columns, so a switch of mode leaves no
        // host, route or path of the previous one. The limit is in kilobytes. The chained arg
        // calls are harmless here because a scrambled password consists of digits and cannot
        // contain a new place marker.
        if (usaFtp)
            pgExec(QStringLiteral("UPDATE GN_PAOST SET USA_BASD = 'N', USA_RFTP = 'S', FTP_HOST = '127.0.0.1', "
                                  "FTP_PUER = %1, FTP_USUA = 'archi', FTP_PASS = '%2', FTP_RUTA = 'archivos', ARC_PHAT "
                                  "= NULL, PES_ARCH = %3 WHERE COD_EMPR = 1")
                       .arg((propio ? ftpPropio : ftp)->Port())
                       .arg(encripta(kArchiClave))
                       .arg(limite));
        else
            pgExec(QStringLiteral("UPDATE GN_PAOST SET USA_BASD = 'N', USA_RFTP = 'N', FTP_HOST = NULL, FTP_PUER = "
                                  "NULL, FTP_USUA = NULL, FTP_PASS = NULL, FTP_RUTA = NULL, ARC_PHAT = "
                                  "'\\\\srvarchivos\\empleados', PES_ARCH = %1 WHERE COD_EMPR = 1")
                       .arg(limite));
    }

    // Gives the host path behind a stored name, so tests can read the file without passing through
    // the code under test. propio matters only in FTP mode and must match the value given to
    // almacen.
    QString guardadoEn(bool usaFtp, const QString& nombre, bool propio = false) const
    {
        if (usaFtp)
            return raiz->path() + (propio ? "/b/archivos/" : "/a/archivos/") + nombre;
        return home.path() + "/unc/srvarchivos/empleados/" + nombre;
    }

    // Creates a file for the user to pick. The same name overwrites the earlier source file, so
    // its content can change between loop rounds.
    QString archivo(const QString& nombre, const QByteArray& data)
    {
        const QString p = src.path() + "/" + nombre;
        Escribir(p, data);
        return p;
    }

    // Shows the upload window for employee 77, sequence rmt, program NM300.
    void abrir(int rmt, const std::function<void(TFrmGnArchi*)>& driver, const QString& usuario = "ADMIN",
               const QString& modulo = "NM")
    {
        // The properties are set before ShowModal because FormShow checks them and raises on a
        // blank or zero one. ADMIN needs no AS_PERMI row; other users see only what their flags
        // grant.
        TFrmGnArchi f(nullptr, &conn);
        f.CodUsua = usuario;
        f.CodEmpl = 77;
        f.RmtRegi = rmt;
        f.CodProg = "NM300";
        f.ModuOst = modulo;
        // The handler is registered first, since ShowModal blocks until the window closes.
        // Capturing driver by reference is sound because the handler runs inside ShowModal, before
        // abrir returns. Closing the window here is what ends the modal loop, so drivers need not
        // do it.
        Dialogs().ExpectModal(
            [&](TForm* x) {
                auto* a = qobject_cast<TFrmGnArchi*>(x);
                ASSERT_NE(a, nullptr);
                driver(a);
                a->Close();
            },
            "TFrmGnArchi");
        f.ShowModal();
    }

    // Inserts a row with the file through the navigator and the ellipsis.
    static void adicionar(TFrmGnArchi* f, const QString& path)
    {
        // The row must be in insert state before the file is chosen, because the choice belongs to
        // the current row and fills its fields. The transfer happens with the post, and the file
        // dialog's answer has to be waiting before the ellipsis is pressed.
        f->DBNavigator1->BtnClick(nbInsert);
        Dialogs().ExpectOpenFile(path);
        f->DBGrdFilesEditButtonClick(f->DBGrdFiles);
        f->DBNavigator1->BtnClick(nbPost);
    }

    // Joins the rows into one text in number order, so a single comparison also catches extra
    // rows. NOM_ARCH needs the COALESCE because one NULL would turn its whole row into NULL, and
    // string_agg would then skip it silently.
    static QString filas()
    {
        return pgScalar("SELECT string_agg(COD_EMPL || '/' || RMT_REGI || '/' || RMT_ARCH || ':' || COD_ARCH || ':' || "
                        "NOM_PRAR || ':' || COALESCE(NOM_ARCH, '') || ':' || EXT_ARCH || ':' || COD_MODU || ':' || "
                        "RTRIM(ACT_USUA) || ':' || ACT_ESTA, ',' ORDER BY RMT_ARCH) FROM GN_ARCHI")
            .toString();
    }

    // Static because SetUpTestSuite and TearDownTestSuite run without a fixture object.
    static QTemporaryDir* raiz;
    static TPythonPeer* ftp;
    static TPythonPeer* ftpPropio;
    QTemporaryDir home;
    QTemporaryDir src;
    QTemporaryDir dst;
    bool hadHome = false;
    QByteArray oldHome;
    qint64 oldTag = 0;
    // Declared last, so it is destroyed before the temporary folders.
    TSpyConnection conn;
};

QTemporaryDir* GnArchiTest::raiz = nullptr;
TPythonPeer* GnArchiTest::ftp = nullptr;
TPythonPeer* GnArchiTest::ftpPropio = nullptr;

TEST_F(GnArchiTest, NumbersNamesAndTheStoredFileInBothModes)
{
    for (bool usaFtp : {true, false}) {
        SCOPED_TRACE(usaFtp ? "FTP" : "folder");
        // Numbering depends on the rows present, so without this the second mode would start at 3
        // and the expected names would not match.
        pgExec("DELETE FROM GN_ARCHI");
        almacen(usaFtp);
        const QByteArray uno("contrato firmado"), dos("%PDF incapacidad");
        abrir(5, [&](TFrmGnArchi* f) {
            // With no row there is nothing to view; the button must come alive after the post
            // without reopening the window.
            EXPECT_FALSE(f->BtnVisualizar->Enabled());
            adicionar(f, archivo("mi contrato.pdf", uno));
            EXPECT_TRUE(f->BtnVisualizar->Enabled());
            EXPECT_EQ(f->QryGnArchi->State(), dsBrowse);
        });
        // A second record sequence continues the numbering of the first.
        abrir(6, [&](TFrmGnArchi* f) {
            EXPECT_TRUE(f->QryGnArchi->IsEmpty());
            adicionar(f, archivo("incapacidad.PDF", dos));
        });
        // COD_ARCH is employee, program and number. NOM_ARCH adds the shown name with the blank
        // replaced by an underscore, and the extension stays apart with its case kept:
        // "incapacidad.PDF" is stored as 77_NM300_2_incapacidad.PDF.
        EXPECT_EQ(filas(), "77/5/1:77_NM300_1:mi contrato:77_NM300_1_mi_contrato:.pdf:NM:ADMIN:A,"
                           "77/6/2:77_NM300_2:incapacidad:77_NM300_2_incapacidad:.PDF:NM:ADMIN:A");
        EXPECT_EQ(Leer(guardadoEn(usaFtp, "77_NM300_1_mi_contrato.pdf")), uno);
        EXPECT_EQ(Leer(guardadoEn(usaFtp, "77_NM300_2_incapacidad.PDF")), dos);
    }
    // Two users drawing the same number: the server refuses the second row.
    pgExec("INSERT INTO GN_ARCHI (COD_EMPR, COD_EMPL, RMT_REGI, COD_PROG, RMT_ARCH, NOM_PRAR, NOM_ARCH, EXT_ARCH) "
           "VALUES (1, 77, 9, 'NM300', 3, 'otro', '77_NM300_3_otro', '.pdf')");
    abrir(5, [&](TFrmGnArchi* f) {
        f->DBNavigator1->BtnClick(nbInsert);
        Dialogs().ExpectOpenFile(archivo("tarde.pdf", "x"));
        f->DBGrdFilesEditButtonClick(nullptr);
        // The number is drawn before the other user's row lands.
        f->QryGnArchi->BeforePost = nullptr;
        // The handler is called by hand and detached from the dataset, so Post does not draw a new
        // number over the one set below. Rows 1 to 3 exist, so it draws 4; going back to 3
        // recreates the clash.
        f->QryGnArchiBeforePost(f->QryGnArchi);
        EXPECT_EQ(f->QryGnArchi->FieldByName("RMT_ARCH")->AsInteger(), 4);
        f->QryGnArchi->FieldByName("RMT_ARCH")->SetAsInteger(3);
        // The server's refusal reaches the user in the reconcile dialog.
        Dialogs().ExpectModal([](TForm* r) { r->SetModalResult(mrCancel); }, "TReconcileErrorForm");
        // Post may raise or return after the dialog, and both are accepted. What counts is the
        // table, checked after the window closes.
        try {
            f->QryGnArchi->Post();
        } catch (const Exception&) {
        }
        // Drops the refused row from the change log, so it is not pending when the window closes.
        f->QryGnArchi->CancelUpdates();
    });
    // The aggregate lists each row numbered 3, so an accepted duplicate would appear as a second
    // name beside "otro".
    EXPECT_EQ(pgScalar("SELECT string_agg(NOM_PRAR, ',') FROM GN_ARCHI WHERE RMT_ARCH = 3").toString(), "otro");
}

TEST_F(GnArchiTest, APostStoresOnlyTheFileChosenForItsRow)
{
    almacen(false);
    const QString p = archivo("cedula.pdf", "cedula");
    abrir(5, [&](TFrmGnArchi* f) {
        adicionar(f, p);
        // An insert with no file chosen for it is refused; the earlier
        // choice is not reused.
        f->DBNavigator1->BtnClick(nbInsert);
        Dialogs().ExpectMessage(mrOk, Exacto("Seleccione el archivo a cargar antes de guardar el registro."),
                                "^Cargue de Archivos$");
        // EAbort stops the post after the message, and the row stays in insert state so the user
        // can still choose a file.
        EXPECT_THROW(f->DBNavigator1->BtnClick(nbPost), EAbort);
        EXPECT_EQ(f->QryGnArchi->State(), dsInsert);
        f->DBNavigator1->BtnClick(nbCancel);
        // A choice for a row given up is not stored for the next one.
        f->DBNavigator1->BtnClick(nbInsert);
        Dialogs().ExpectOpenFile(archivo("abandonado.pdf", "abandonado"));
        f->DBGrdFilesEditButtonClick(nullptr);
        f->DBNavigator1->BtnClick(nbCancel);
        f->DBNavigator1->BtnClick(nbInsert);
        Dialogs().ExpectMessage(mrOk, "^Seleccione el archivo");
        // The cancel must have cleared the choice. Otherwise this post would store abandonado.pdf
        // for a row whose user never picked it.
        EXPECT_THROW(f->DBNavigator1->BtnClick(nbPost), EAbort);
        f->DBNavigator1->BtnClick(nbCancel);
        // An edit without a new file stores nothing.
        QFile::remove(guardadoEn(false, "77_NM300_1_cedula.pdf"));
        // The stored file was removed just before, so if it is still absent after the post, the
        // edit wrote nothing. Comparing contents would not show a needless second copy.
        f->QryGnArchi->Edit();
        f->QryGnArchi->FieldByName("NUM_ARCH")->SetAsString("123");
        f->QryGnArchi->Post();
        EXPECT_FALSE(QFileInfo::exists(guardadoEn(false, "77_NM300_1_cedula.pdf")));
        // An edit with a new file stores it under the row's name.
        f->QryGnArchi->Edit();
        // The new file has another name, but the row keeps number 1 and its stored name, so
        // cedula2.pdf must replace the content of 77_NM300_1_cedula.pdf instead of adding a second
        // file.
        Dialogs().ExpectOpenFile(archivo("cedula2.pdf", "cedula nueva"));
        f->DBGrdFilesEditButtonClick(nullptr);
        f->QryGnArchi->Post();
    });
    EXPECT_EQ(pgScalar("SELECT COUNT(*) FROM GN_ARCHI").toInt(), 1);
    EXPECT_EQ(Leer(guardadoEn(false, "77_NM300_1_cedula.pdf")), QByteArray("cedula nueva"));
    // The complete listing shows that neither the abandoned choice nor cedula2.pdf left a file of
    // its own.
    EXPECT_EQ(QDir(guardadoEn(false, "")).entryList(QDir::Files), QStringList({"77_NM300_1_cedula.pdf"}));

    // A shared folder that cannot be created is reported like a failed copy.
    pgExec("DELETE FROM GN_ARCHI");
    // With a plain file where the server's folder belongs, the path below it cannot be created.
    // This fails whatever rights the test process has, unlike a folder made read-only.
    QDir(home.path() + "/unc").removeRecursively();
    Escribir(home.path() + "/unc/srvarchivos", "no soy carpeta");
    abrir(5, [&](TFrmGnArchi* f) {
        f->DBNavigator1->BtnClick(nbInsert);
        Dialogs().ExpectOpenFile(p);
        f->DBGrdFilesEditButtonClick(nullptr);
        Dialogs().ExpectMessage(mrOk, Exacto("Problemas transfiriendo archivo..!!"));
        f->DBNavigator1->BtnClick(nbPost);
    });
    // After a failed copy the row must not name a stored file, since later viewing and deleting go
    // by that name.
    EXPECT_EQ(pgScalar("SELECT COALESCE(NOM_ARCH, '') FROM GN_ARCHI").toString(), "");
}

TEST_F(GnArchiTest, SizeLimitAtItsBoundary)
{
    struct Caso {
        int limite;
        int bytes;
        bool aceptado;
    };
    // The limit is inclusive and counts 1024 bytes to the kilobyte: 100 KB is 102400 bytes, and
    // one byte more is refused. Zero does not mean unlimited; it admits only an empty file.
    for (const Caso& c : {Caso{100, 102400, true}, Caso{100, 102401, false}, Caso{0, 1, false}, Caso{0, 0, true}}) {
        SCOPED_TRACE(QStringLiteral("%1 KB %2 bytes").arg(c.limite).arg(c.bytes).toStdString());
        almacen(false, c.limite);
        const QString p = archivo("x.pdf", QByteArray(c.bytes, 'x'));
        abrir(5, [&](TFrmGnArchi* f) {
            f->DBNavigator1->BtnClick(nbInsert);
            Dialogs().ExpectOpenFile(p);
            if (c.aceptado) {
                f->DBGrdFilesEditButtonClick(nullptr);
                // The shown name is filled when the file is chosen, before any post, and leaves
                // out the extension.
                EXPECT_EQ(f->QryGnArchi->FieldByName("NOM_PRAR")->AsString(), "x");
            } else {
                try {
                    f->DBGrdFilesEditButtonClick(nullptr);
                    // ADD_FAILURE does not throw or return, so the insert is still cancelled below
                    // and the window can close normally.
                    ADD_FAILURE() << "accepted";
                } catch (const Exception& e) {
                    EXPECT_EQ(e.Message(), QStringLiteral("El peso del archivo seleccionado excede al máximo "
                                                          "parametrizado(%1Kb.). Cambie de archivo para continuar!!")
                                               .arg(c.limite));
                }
            }
            // The size check belongs to the choice of file, so nothing has to be posted and each
            // case leaves the table as it was.
            f->DBNavigator1->BtnClick(nbCancel);
        });
    }
}

TEST_F(GnArchiTest, WindowChecksWorkFoldersAndRights)
{
    // Property checks in order, and the missing storage parameters.
    struct Caso {
        // Each step breaks a single property of an otherwise complete window, so the message can
        // come only from that check.
        std::function<void(TFrmGnArchi&)> preparar;
        QString mensaje;
    };
    const Caso casos[] = {
        {[](TFrmGnArchi& f) { f.CodUsua = ""; }, "La propiedad Código de Usuario no ha sido asignada."},
        {[](TFrmGnArchi& f) { f.ModuOst = ""; }, "La propiedad Módulo de Ostrak no ha sido asignada."},
        {[](TFrmGnArchi& f) { f.CodEmpl = 0; }, "La propiedad Código de Empleado no ha sido asignada."},
        {[](TFrmGnArchi& f) { f.RmtRegi = 0; }, "La propiedad Secuencial de Registro no ha sido asignada."},
        {[](TFrmGnArchi& f) { f.CodProg = ""; }, "La propiedad Código de Programa no ha sido asignada."},
        {[](TFrmGnArchi&) {
             pgExec("UPDATE GN_PAOST SET ARC_PHAT = NULL, FTP_RUTA = NULL WHERE COD_EMPR = 1");
         },
         "Servidor de Archivos NO especificado(Párametros Generales)..!"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.mensaje.toStdString());
        TFrmGnArchi f(nullptr, &conn);
        f.CodUsua = "ADMIN";
        f.CodEmpl = 77;
        f.RmtRegi = 5;
        f.CodProg = "NM300";
        f.ModuOst = "NM";
        c.preparar(f);
        try {
            // FormShow is called directly because no modal loop is wanted here: the exception
            // reaches this try block instead of passing through ShowModal.
            f.FormShow(nullptr);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.mensaje);
        }
    }
    {
        // Without a connection the window cannot read its parameters, so showing it must raise
        // rather than open empty.
        TFrmGnArchi sin(nullptr);
        EXPECT_THROW(sin.FormShow(nullptr), Exception);
    }
    // Also restores the storage path that the last case above set to NULL; the windows opened
    // below would otherwise stop with that error.
    almacen(false);
    // Work folders by module; the list file made empty at opening.
    for (const auto& [modulo, carpeta] : {std::pair<QString, QString>{"gn ", "c/OSTRAK/GGEN/WRK/ADMIN"},
                                          std::pair<QString, QString>{"NM", "c/OSTRAK/GARH/NM/WRK/ADMIN"}}) {
        // Old content is planted so that an untouched list file can be told from one emptied at
        // opening. The module "gn " has lower case and a trailing blank, and must still select the
        // GGEN folder.
        Escribir(home.path() + "/" + carpeta + "/ListaArcNM300.txt", "viejo\n");
        abrir(
            5,
            [&](TFrmGnArchi* f) {
                EXPECT_EQ(f->WrkDire(), carpeta.contains("GGEN") ? "C:\\OSTRAK\\GGEN\\WRK" : "C:\\OSTRAK\\GARH\\NM\\WRK");
            },
            "ADMIN", modulo);
        // Read after the window has closed: in folder mode the list file remains, here with no
        // content because nothing was viewed.
        EXPECT_EQ(Leer(home.path() + "/" + carpeta + "/ListaArcNM300.txt"), QByteArray());
    }

    // Rights: the navigator's buttons and "Visualizar Archivo".
    pgExec("INSERT INTO GN_ARCHI (COD_EMPR, COD_EMPL, RMT_REGI, COD_PROG, RMT_ARCH, NOM_PRAR, NOM_ARCH, EXT_ARCH) "
           "VALUES (1, 77, 5, 'NM300', 1, 'a', '77_NM300_1_a', '.pdf')");
    struct Derecho {
        const char* flags;  // modify, add, delete, consult, report, ...
        TNavButtonSet visibles;
        bool visualizar;
        const char* perRepo;
    };
    // The full set still has no edit or refresh button, so those must stay hidden even for a user
    // with all the rights.
    const TNavButtonSet todos{nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbPost, nbCancel};
    // Insert needs both the modify and the add flag, so losing either one hides it. Delete follows
    // its own flag, and the four movement buttons and viewing follow consult. Post and cancel
    // remain while one of modify, add or delete is granted; the last row has none of them and
    // loses both.
    const Derecho derechos[] = {
        {"SSSSSNNNN", todos, true, "S"},
        {"NSSSSNNNN", {nbFirst, nbPrior, nbNext, nbLast, nbDelete, nbPost, nbCancel}, true, "S"},
        {"SNSSSNNNN", {nbFirst, nbPrior, nbNext, nbLast, nbDelete, nbPost, nbCancel}, true, "S"},
        {"SSNSSNNNN", {nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbPost, nbCancel}, true, "S"},
        {"SSSNNNNNN", {nbInsert, nbDelete, nbPost, nbCancel}, false, "N"},
        {"NNNSSNNNN", {nbFirst, nbPrior, nbNext, nbLast}, true, "S"},
    };
    for (const Derecho& d : derechos) {
        SCOPED_TRACE(d.flags);
        // A single rights row per round, so the flags of one case cannot mix with those of
        // another.
        pgExec("DELETE FROM AS_PERMI WHERE COD_PROG = 'NM300'");
        pgExec(QStringLiteral("INSERT INTO AS_PERMI (COD_USUA, COD_EMPR, COD_PROG, PER_FLAG) VALUES ('NOMINA', 1, "
                              "'NM300', '%1')")
                   .arg(d.flags));
        // The row inserted above gives the window a record to show. With an empty dataset
        // "Visualizar Archivo" would be disabled whatever the flags say.
        abrir(
            5,
            [&](TFrmGnArchi* f) {
                EXPECT_EQ(f->DBNavigator1->VisibleButtons(), d.visibles);
                EXPECT_EQ(f->BtnVisualizar->Enabled(), d.visualizar);
                EXPECT_EQ(f->PerRepo, d.perRepo);
            },
            "NOMINA");
    }
    // Rights of another company do not count.
    pgExec("DELETE FROM AS_PERMI WHERE COD_PROG = 'NM300'");
    pgExec("INSERT INTO AS_PERMI (COD_USUA, COD_EMPR, COD_PROG, PER_FLAG) VALUES ('NOMINA', 2, 'NM300', 'SSSSSNNNN')");
    // The window works for company 1 while the full rights belong to company 2, so the navigator
    // must show no button at all.
    abrir(
        5, [&](TFrmGnArchi* f) { EXPECT_EQ(f->DBNavigator1->VisibleButtons(), TNavButtonSet{}); },
        "NOMINA");
}

TEST_F(GnArchiTest, DeletesInBothModesWithTheMissingFileBranches)
{
    struct Caso {
        const char* nombre;
        bool usaFtp;
        bool propio;  // pyftpdlib's own reply for a missing file
        bool quitarArchivo;
        // Zero can stand for no question because mrYes and mrNo are both nonzero.
        int respuesta;  // to the missing-file question, 0: none asked
        bool borrada;
    };
    // Only the "File not found" wording makes the window ask. With pyftpdlib's own wording the row
    // goes without a question, as it does in folder mode when the file is gone. Answering No is
    // the one case where the row survives.
    const Caso casos[] = {
        {"folder", false, false, false, 0, true},
        {"folder, file gone", false, false, true, 0, true},
        {"FTP", true, false, false, 0, true},
        {"FTP file not found, No", true, false, true, mrNo, false},
        {"FTP file not found, Yes", true, false, true, mrYes, true},
        {"FTP other reply", true, true, true, 0, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        pgExec("DELETE FROM GN_ARCHI");
        almacen(c.usaFtp, 2048, c.propio);
        // The row is added in one window and deleted in another, so the deletion works from what
        // the database holds and not from a file choice still in memory.
        abrir(5, [&](TFrmGnArchi* f) { adicionar(f, archivo("hoja.pdf", "hoja de vida")); });
        const QString guardado = guardadoEn(c.usaFtp, "77_NM300_1_hoja.pdf", c.propio);
        // Makes sure that the file was stored at this path; without it, the later check that the
        // file is gone could pass on a wrong path.
        ASSERT_EQ(Leer(guardado), QByteArray("hoja de vida"));
        if (c.quitarArchivo)
            QFile::remove(guardado);
        abrir(5, [&](TFrmGnArchi* f) {
            Dialogs().ExpectMessage(mrYes, Exacto("Desea eliminar el registro?"), "^Cargue de Archivos$");
            // The question about the file comes after the general confirmation, so the answers are
            // queued in that order.
            if (c.respuesta)
                Dialogs().ExpectMessage(c.respuesta,
                                        Exacto("No se Encontró el Archivo en el FTP.\r¿Desea Eliminar el Registro?"),
                                        "^Cargue de Archivos$");
            if (c.borrada) {
                f->QryGnArchi->Delete();
            } else {
                try {
                    f->QryGnArchi->Delete();
                    ADD_FAILURE() << "deleted";
                } catch (const Exception& e) {
                    // Answering No raises an ordinary exception with a text, unlike a refusal of
                    // the first question, which raises EAbort.
                    EXPECT_EQ(e.Message(), "Archivo no encontrado en el FTP.");
                }
            }
        });
        EXPECT_EQ(pgScalar("SELECT COUNT(*) FROM GN_ARCHI").toInt(), c.borrada ? 0 : 1);
        // Holds for every case: the file was deleted with its row or removed by hand beforehand.
        EXPECT_FALSE(QFileInfo::exists(guardado));
    }
    // No to the first question keeps row and file.
    almacen(false);
    pgExec("DELETE FROM GN_ARCHI");
    abrir(5, [&](TFrmGnArchi* f) {
        adicionar(f, archivo("hoja.pdf", "hoja"));
        Dialogs().ExpectMessage(mrNo, "^Desea eliminar");
        // A No aborts silently: EAbort carries no message for the user, and the row must still be
        // in the database afterwards.
        EXPECT_THROW(f->QryGnArchi->Delete(), EAbort);
    });
    EXPECT_EQ(pgScalar("SELECT COUNT(*) FROM GN_ARCHI").toInt(), 1);
}

TEST_F(GnArchiTest, ViewingSavingAndTheListFile)
{
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(QColor(200, 40, 40));
    const QString jpg = src.path() + "/foto.jpg";
    ASSERT_TRUE(img.save(jpg, "JPG"));
    // JPEG is lossy, so saving is checked against the bytes of the source file. A viewer that
    // encoded the picture again would fail this comparison.
    const QByteArray jpgBytes = Leer(jpg);
    const QByteArray pdf("%PDF-1.4 contrato");
    const QString copias = home.path() + "/c/OSTRAK/GARH/NM/WRK/ADMIN/";
    for (bool usaFtp : {true, false}) {
        SCOPED_TRACE(usaFtp ? "FTP" : "folder");
        pgExec("DELETE FROM GN_ARCHI");
        almacen(usaFtp);
        // The target folder starts empty in each round, so the first save of foto.jpg must not ask
        // about replacing it.
        QDir(dst.path()).removeRecursively();
        QDir().mkpath(dst.path());
        // A stale copy of the PDF's stored name sits in the work folder.
        Escribir(copias + "77_NM300_2_contrato.pdf", "copia vieja y mas larga que el archivo");
        abrir(5, [&](TFrmGnArchi* f) {
            adicionar(f, jpg);
            adicionar(f, archivo("contrato.pdf", pdf));
            // The JPEG in the viewer, which saves it as its shown name.
            f->QryGnArchi->First();
            // The picture type decides the path: the JPEG opens in the viewer window and the PDF
            // goes to the shell. The viewer's driver is queued before the click that opens it.
            Dialogs().ExpectModal(
                [&](TForm* x) {
                    auto* v = qobject_cast<TFrmPuImage*>(x);
                    ASSERT_NE(v, nullptr);
                    EXPECT_EQ(v->Caption(), "Visualizador Imagenes");
                    EXPECT_TRUE(v->BtBtnGuardar->Enabled());
                    EXPECT_EQ(v->ImgArchi->Picture()->Bitmap()->Image().size(), QSize(40, 30));
                    Dialogs().ExpectFolder(dst.path());
                    v->BtBtnGuardar->Click();
                    // The stored name is 77_NM300_1_foto.jpg, but the user gets the shown name
                    // plus the extension.
                    EXPECT_EQ(Leer(dst.path() + "/foto.jpg"), jpgBytes);
                    // There already: asked, No keeps it, Yes replaces it.
                    Escribir(dst.path() + "/foto.jpg", "otra");
                    Dialogs().ExpectFolder(dst.path());
                    Dialogs().ExpectMessage(mrNo, "^El archivo seleccionado ya fue descargado");
                    v->BtBtnGuardar->Click();
                    EXPECT_EQ(Leer(dst.path() + "/foto.jpg"), QByteArray("otra"));
                    Dialogs().ExpectFolder(dst.path());
                    Dialogs().ExpectMessage(mrYes, "^El archivo seleccionado ya fue descargado");
                    v->BtBtnGuardar->Click();
                    EXPECT_EQ(Leer(dst.path() + "/foto.jpg"), jpgBytes);
                    v->Close();
                },
                "TFrmPuImage");
            f->BtnVisualizar->Click();
            if (usaFtp) {
                // The viewer's copy must be gone as soon as the viewer closes, while the upload
                // window is still open. The PDF's copy has to stay longer because an outside
                // program may still be reading it.
                EXPECT_FALSE(QFileInfo::exists(copias + "77_NM300_1_foto.jpg"));
            }
            // The PDF through the shell, named in the list file.
            f->QryGnArchi->Last();
            f->BtnVisualizar->Click();
            // In FTP mode the shell gets the downloaded copy under its host path; in folder mode
            // it gets the original on the share, with no copy made.
            const QString ruta = usaFtp ? MapWindowsPath("C:\\OSTRAK\\GARH\\NM\\WRK\\ADMIN\\77_NM300_2_contrato.pdf")
                                        : "\\\\srvarchivos\\empleados\\77_NM300_2_contrato.pdf";
            // An ASSERT because the next line indexes the log. One entry also shows that the JPEG
            // did not go through the shell.
            ASSERT_EQ(ShellLog().size(), 1);
            // The last argument is the working directory: empty for a downloaded copy, the share's
            // folder for a file opened in place.
            EXPECT_TRUE(ShellLog()[0].Call.startsWith("ShellExecute(\"open\", \"" + ruta + "\", \"\", \"" +
                                                      (usaFtp ? QString() : QString("\\\\srvarchivos\\empleados")) +
                                                      "\""))
                << ShellLog()[0].Call.toStdString();
            if (usaFtp) {
                // The planted copy was longer than the PDF, so writing without truncating first
                // would leave its tail behind.
                EXPECT_EQ(Leer(copias + "77_NM300_2_contrato.pdf"), pdf);  // the stale copy replaced whole
            }
            // The list holds host paths, one to a line, even in folder mode where the shell itself
            // received the UNC path. The JPEG is not listed, since the viewer showed it.
            EXPECT_EQ(Leer(copias + "ListaArcNM300.txt"), (MapWindowsPath(ruta) + "\n").toUtf8());
            ClearShellLog();
        });
        // Closing: in FTP mode the copies and the list file go.
        EXPECT_EQ(QFileInfo::exists(copias + "ListaArcNM300.txt"), !usaFtp);
        // In folder mode the copy that remains is the one planted above. That mode downloads
        // nothing, so closing has nothing of its own to delete.
        EXPECT_EQ(QFileInfo::exists(copias + "77_NM300_2_contrato.pdf"), !usaFtp);
        QFile::remove(copias + "77_NM300_2_contrato.pdf");
    }
    // Without the report right the viewer cannot save.
    pgExec("INSERT INTO AS_PERMI (COD_USUA, COD_EMPR, COD_PROG, PER_FLAG) VALUES ('NOMINA', 1, 'NM300', 'SSSSNNNNN')");
    // The rows and files of the folder round are still there and are used again. The flags grant
    // consult but not report, so the picture opens while its save button stays disabled.
    abrir(
        5,
        [&](TFrmGnArchi* f) {
            f->QryGnArchi->First();
            Dialogs().ExpectModal(
                [](TForm* x) {
                    EXPECT_FALSE(qobject_cast<TFrmPuImage*>(x)->BtBtnGuardar->Enabled());
                    qobject_cast<TFrmPuImage*>(x)->Close();
                },
                "TFrmPuImage");
            f->BtnVisualizar->Click();
        },
        "NOMINA");
}

TEST_F(GnArchiTest, TheButtonChecksGlyphGuardAndHooks)
{
    // Clears a table left by an interrupted run, since the drop at the end is reached only if no
    // exception leaves the test.
    pgExec("DROP TABLE IF EXISTS ARCHI_PRUEBA_AUSE");
    pgExec("CREATE TABLE ARCHI_PRUEBA_AUSE (COD_EMPL numeric(15) NOT NULL, RMT_AUSE integer NOT NULL, DIAS integer, "
           "PRIMARY KEY (COD_EMPL, RMT_AUSE))");
    // Only record 77/6 gets a file in GN_ARCHI. In the query's order the glyph must therefore read
    // none, some, none.
    pgExec("INSERT INTO ARCHI_PRUEBA_AUSE VALUES (77, 5, 1), (77, 6, 2), (78, 1, 3)");
    pgExec("INSERT INTO GN_ARCHI (COD_EMPR, COD_EMPL, RMT_REGI, COD_PROG, RMT_ARCH, NOM_PRAR, NOM_ARCH, EXT_ARCH) "
           "VALUES (1, 77, 6, 'NM300', 1, 'a', '77_NM300_1_a', '.pdf')");
    SClientDataSet ds(nullptr);
    ds.SetName("QryAusencias");
    ds.SetProviderName("DtsPTemporal");
    ds.SetRemoteServer(&conn);
    ds.SetCommandText("SELECT COD_EMPL, RMT_AUSE, DIAS FROM ARCHI_PRUEBA_AUSE ORDER BY COD_EMPL, RMT_AUSE");
    TDataSource fuente(nullptr);
    fuente.SetDataSet(&ds);
    QStringList orden;
    // These handlers are assigned before the button is attached, so it has to keep and call them
    // when it puts its own in place.
    ds.AfterScroll = [&](TDataSet*) { orden << "scroll"; };
    ds.AfterPost = [&](TDataSet*) { orden << "post"; };
    ds.BeforeDelete = [&](TDataSet*) { orden << "borrar"; };
    // Created on the heap because the test deletes it while the dataset lives on.
    auto* b = new TAdjPaost(nullptr);
    EXPECT_EQ(b->ModuloTexto(), "NM");
    // -1 marks a company not yet assigned, which is why the click check for CodigoEmpresa still
    // fires until SetCodEmpr(1).
    EXPECT_EQ(b->CodigoEmpresa(), -1);
    EXPECT_EQ(b->GlyphName(), "ADJUNA");
    EXPECT_EQ(b->Width(), 22);
    // The bitmap is found by name regardless of case.
    EXPECT_EQ(LoadBitmap("adjunb"), AdjPaostGlyph("ADJUNB"));
    // The checks in their order.
    const std::pair<std::function<void()>, QString> pasos[] = {
        {[] {}, "Debe asignar la propiedad: RemoteServer"},
        {[&] { b->SetServidor(&conn); }, "Debe asignar la propiedad: DataSource"},
        {[&] { b->SetDataSource(&fuente); }, "Debe asignar la propiedad: CampoCodEmpl"},
        {[&] { b->SetCodEmpl("COD_EMPL"); }, "Debe asignar la propiedad: CampoSecRegistro"},
        {[&] { b->SetRmtRegi("RMT_AUSE"); }, "Debe asignar la propiedad: CodigoEmpresa"},
        {[&] { b->SetCodEmpr(1); }, "Debe asignar la propiedad: CodigoPrograma"},
    };
    // The steps add up: each supplies the property the previous message asked for, so the next
    // message shows which check comes after it. The loop ends with only the program still unset.
    for (const auto& [preparar, mensaje] : pasos) {
        preparar();
        try {
            b->Click();
            ADD_FAILURE() << "no error: " << mensaje.toStdString();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), mensaje);
        }
    }
    b->SetCodProg("NM300");
    b->SetCodUsua("ADMIN");
    almacen(false);
    ds.Open();
    // Glyph after scroll (own handler first) and after post.
    orden.clear();
    // Moves from 77/5, which has no files, to 77/6, which has one. The next move reaches 78/1 and
    // the glyph must go back.
    ds.Next();
    EXPECT_EQ(b->GlyphName(), "ADJUNB");
    ds.Next();
    EXPECT_EQ(b->GlyphName(), "ADJUNA");
    // One entry per move: the dataset's own handler is called once, neither lost nor doubled by
    // the button's hook.
    EXPECT_EQ(orden, QStringList({"scroll", "scroll"}));
    // Back on 77/6, so that the post happens on a record with a file and the glyph must still say
    // so afterwards.
    ds.Prior();
    ds.Edit();
    ds.FieldByName("DIAS")->SetAsInteger(4);
    ds.Post();
    EXPECT_EQ(b->GlyphName(), "ADJUNB");
    // Delete guard.
    orden.clear();
    try {
        ds.Delete();
        ADD_FAILURE() << "deleted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "El registro tiene archivos asociados.\rValide por favor.");
    }
    // The guard refuses before the dataset's own BeforeDelete runs, so side effects in that
    // handler cannot happen for a record that stays.
    EXPECT_FALSE(orden.contains("borrar"));
    // 78/1 has no files, so the guard lets it pass and the dataset's own handler must run.
    ds.Last();
    ds.Delete();
    EXPECT_TRUE(orden.contains("borrar"));
    // The click opens the window for the record with the module "NM".
    ds.First();
    ds.Next();
    // Employee and sequence come from the current row, 77/6, through the field names given to the
    // button. The module was never assigned, so "NM" is its default.
    Dialogs().ExpectModal(
        [](TForm* x) {
            auto* f = qobject_cast<TFrmGnArchi*>(x);
            EXPECT_EQ(f->CodEmpl, 77);
            EXPECT_EQ(f->RmtRegi, 6);
            EXPECT_EQ(f->ModuOst, "NM");
            EXPECT_EQ(f->CodProg, "NM300");
            EXPECT_EQ(f->QryGnArchi->RecordCount(), 1);
            f->Close();
        },
        "TFrmGnArchi");
    b->Click();
    // Another data source, then the button's end: the dataset's own handlers come back.
    TDataSource otra(nullptr);
    // Changing the source must unhook the old dataset even though the new source has no dataset at
    // all.
    b->SetDataSource(&otra);
    orden.clear();
    ds.First();
    EXPECT_EQ(orden, QStringList({"scroll"}));
    b->SetDataSource(&fuente);
    // The button is attached again so that its destructor has hooks to undo. If they stayed, the
    // next scroll would call into a deleted object.
    delete b;
    orden.clear();
    ds.Next();
    EXPECT_EQ(orden, QStringList({"scroll"}));
    ds.Close();
    pgExec("DROP TABLE IF EXISTS ARCHI_PRUEBA_AUSE");
}

TEST_F(GnArchiTest, APictureOfTheUploadWindow)
{
    almacen(false);
    pgExec("INSERT INTO GN_ARCHI (COD_EMPR, COD_EMPL, RMT_REGI, COD_PROG, RMT_ARCH, NOM_PRAR, NOM_ARCH, EXT_ARCH) "
           "VALUES (1, 77, 5, 'NM300', 1, 'Contrato de trabajo', '77_NM300_1_Contrato_de_trabajo', '.pdf'), "
           "(1, 77, 5, 'NM300', 2, 'Foto carnet', '77_NM300_2_Foto_carnet', '.jpg')");
    // Falls back to the current directory when OSTRAK_SOURCE_DIR is not set. The picture stays
    // there after the run for a person to look at.
    const QString dir = qEnvironmentVariable("OSTRAK_SOURCE_DIR", ".") + "/build/pictures";
    QDir().mkpath(dir);
    abrir(5, [&](TFrmGnArchi* f) {
        EXPECT_EQ(f->Caption(), "Proceso Cargue de Archivos");
        // The rows went straight into the table with no stored files behind them, so opening the
        // window must not touch the storage. The size check assumes a display scale of 1, since
        // grab returns device pixels.
        const QImage img = f->Widget()->grab().toImage();
        EXPECT_EQ(img.size(), QSize(480, 330));
        EXPECT_TRUE(img.save(dir + "/gnarchi.png"));
    });
}

}  // namespace
