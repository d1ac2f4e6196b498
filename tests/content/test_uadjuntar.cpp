// The attachments window in its server-table mode, on the PostgreSQL fixture
// through the local application server, with the FTP peer on loopback and a
// shared folder under a temporary OSTRAK_HOME: storing, numbering, stored
// names, downloading, opening and deleting per storage kind (every stored
// file read back and compared byte for byte), the opening checks, the size
// and count limits, "Descargar Todo" through every answer, the buttons by
// rights, and what must hold when a store or a download fails.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "content/UAdjuntar.h"
#include "content/UGWEncripta.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ShellApi.h"
#include "platform/core/WinPaths.h"
#include "platform/db/DB.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/ToolWin.h"
#include "support/NetPeers.h"
#include "support/PgFixture.h"
#include "support/ServerSpy.h"

using namespace ostrak::test;

namespace {

// Clear form of the FTP peer's password. almacen() stores it scrambled in FTP_PASS, and tests
// search the message boxes for this clear form to prove it is not shown.
const QString kAdjClaveFtp = QStringLiteral("s3cr3to-ftp");
// The UNC form that is stored in ARC_PHAT and quoted back in the window's messages. The files
// themselves are found under carpetaLocal(), so expected texts use this constant and disk checks
// use the local path.
const QString kAdjCarpeta = QStringLiteral("\\\\srvarchivos\\adjuntos");

TDialogService& Dialogs()
{
    return TDialogService::Instance();
}

// Expected dialog texts are regular expressions. Escaping keeps the dots, quotes and question
// marks literal, and the anchors refuse a message that has extra text before or after the expected
// one.
QString Exacto(const QString& s)
{
    return QStringLiteral("^") + QRegularExpression::escape(s) + QStringLiteral("$");
}

// The fixed seed gives the same bytes on every run, so a failure can be repeated. All 256 byte
// values can occur, including zero and line ends, so text conversion or a cut at a zero byte shows
// up in the comparison. Files that must not be confused get different seeds.
QByteArray Bytes(int n, quint32 seed)
{
    QRandomGenerator g(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char(g.bounded(256));
    return b;
}

// A file that can't be opened gives the marker text instead of an empty array, so an absent file
// and an empty one compare differently. Tests expect the marker where a file must be gone.
QByteArray Leer(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates the parent folders and replaces earlier content. The assertion returns from this helper
// only: the test is marked as failed but goes on running.
void Escribir(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

// GoogleTest builds a new fixture object for each test, so home, src and dst start empty every
// time. The FTP peer and its root are static and live for the whole suite, which is why SetUp has
// to empty the peer's folder itself.
class AdjuntarTest : public ::testing::Test {
public:
    // The root directory has to exist before the peer starts, because its path is one of the
    // peer's arguments.
    static void SetUpTestSuite()
    {
        ftpRoot = new QTemporaryDir;
        ftp = new TPythonPeer(QStringLiteral("ftp_peer.py"),
                              {QStringLiteral("--root"), ftpRoot->path(), QStringLiteral("--user"),
                               QStringLiteral("adjuntos"), QStringLiteral("--password"), kAdjClaveFtp});
    }
    // The peer is destroyed before the directory it serves.
    static void TearDownTestSuite()
    {
        delete ftp;
        ftp = nullptr;
        delete ftpRoot;
        ftpRoot = nullptr;
    }

    void SetUp() override
    {
        // The flag is kept apart from the value because qgetenv returns an empty array both for an
        // unset variable and for one set to nothing. TearDown needs the difference to choose
        // between restoring and unsetting.
        hadHome = qEnvironmentVariableIsSet("OSTRAK_HOME");
        oldHome = qgetenv("OSTRAK_HOME");
        qputenv("OSTRAK_HOME", home.path().toUtf8());
        // The peer's root outlives the single test, so files from the test before would still hold
        // names such as NM100_1_1_1.
        QDir(ftpRoot->path() + "/adjuntos").removeRecursively();
        QDir().mkpath(ftpRoot->path() + "/adjuntos");
        RegisterServerProviders();
        RegisterAdjuntarProviders();
        RegisterOstrakAppServer(LocalAppServerSettings());
        conn.TDispatchConnection::SetServerName(OstrakAppServerProgID);
        conn.Open();
        // The trigger goes first, then content rows, attachment rows and headers. With all three
        // tables empty the numbering starts again at 1, and the tests rely on that when they name
        // a stored file beforehand.
        pgExec("DROP TRIGGER IF EXISTS adj_test_rechazo ON GN_ADJFI");
        pgExec("DELETE FROM GN_ADJFI");
        pgExec("DELETE FROM GN_ADJUN");
        pgExec("DELETE FROM GN_RADJU");
        // Tests that don't choose a storage run with the files kept in the database.
        almacen('A');
        ClearShellLog();
    }

    void TearDown() override
    {
        // The trigger lives in the database and not in the fixture. Left behind, it would refuse
        // the content row of any later test that stores in GN_ADJFI.
        pgExec("DROP TRIGGER IF EXISTS adj_test_rechazo ON GN_ADJFI");
        conn.Close();
        if (hadHome)
            qputenv("OSTRAK_HOME", oldHome);
        else
            qunsetenv("OSTRAK_HOME");
    }

    // Company 1 keeps its files in the database ('A'), on the FTP peer
    // ('F') or in the shared folder ('D').
    static void almacen(char kind, const QString& extra = QString())
    {
        QString set;
        // Any letter other than 'A' and 'F' selects the shared folder. In the FTP branch the first
        // arg() fills %1 with the port, and the second then fills %2, the lowest marker left, with
        // the scrambled password.
        if (kind == 'A')
            set = "USA_BASD = 'S', USA_RFTP = 'N'";
        else if (kind == 'F')
            set = QStringLiteral("USA_BASD = 'N', USA_RFTP = 'S', FTP_HOST = '127.0.0.1', FTP_PUER = %1, "
                                 "FTP_USUA = 'adjuntos', FTP_PASS = '%2', FTP_RUTA = 'adjuntos'")
                      .arg(ftp->Port())
                      .arg(encripta(kAdjClaveFtp));
        else
            set = QStringLiteral("USA_BASD = 'N', USA_RFTP = 'N', ARC_PHAT = '%1'").arg(kAdjCarpeta);
        // All storage columns are cleared before the chosen ones are set. Otherwise a loop that
        // goes from 'F' to 'D' would keep the FTP host and folder of the previous pass. PES_ARCH
        // goes back to 0, which means no size limit.
        pgExec(QStringLiteral("UPDATE GN_PAOST SET USA_BASD = 'N', USA_RFTP = 'N', FTP_HOST = NULL, "
                              "FTP_PUER = NULL, FTP_USUA = NULL, FTP_PASS = NULL, FTP_RUTA = NULL, ARC_PHAT = NULL, "
                              "PES_ARCH = 0 WHERE COD_EMPR = 1"));
        pgExec("UPDATE GN_PAOST SET " + set + " WHERE COD_EMPR = 1");
        // The extra assignments run last so that they can override one column of a complete setup.
        // For example, almacen('F', "FTP_RUTA = 'no_existe'") first sets FTP_RUTA to adjuntos and
        // then replaces just that value, leaving host, port and login valid.
        if (!extra.isEmpty())
            pgExec("UPDATE GN_PAOST SET " + extra + " WHERE COD_EMPR = 1");
    }

    // Local place of kAdjCarpeta: the server and share names become folders under unc in
    // OSTRAK_HOME. It only builds the path, so a test that needs the folder must create it.
    QString carpetaLocal() const { return home.path() + "/unc/srvarchivos/adjuntos"; }

    // The file stored for a row, as the storage holds it.
    QByteArray guardado(char kind, int rad, int adj) const
    {
        // Stored names are built from program, company, header number and row number: NM100_1_1_2
        // is row 2 of header 1 in company 1. The name the user chose is not part of it. Database
        // storage finds the content by the same numbers as key columns.
        const QString nombre = QStringLiteral("NM100_1_%1_%2").arg(rad).arg(adj);
        if (kind == 'A') {
            const QVariant v = pgScalar(QStringLiteral("SELECT ADJ_FILE FROM GN_ADJFI WHERE COD_EMPR = 1 AND "
                                                       "RAD_CONT = %1 AND ADJ_CONT = %2")
                                            .arg(rad)
                                            .arg(adj));
            // No content row gives the same marker as a missing file in Leer(), so callers can
            // test for absence in the same way for the three storage kinds.
            return v.isValid() ? v.toByteArray() : QByteArray("<missing>");
        }
        if (kind == 'F')
            return Leer(ftpRoot->path() + "/adjuntos/" + nombre);
        return Leer(carpetaLocal() + "/" + nombre);
    }

    // A local file to attach.
    QString archivo(const QString& nombre, const QByteArray& data)
    {
        // Source files have their own directory, apart from dst, so a listing of dst shows nothing
        // but what downloads left there. Using a name again overwrites the earlier source file.
        const QString p = src.path() + "/" + nombre;
        Escribir(p, data);
        return p;
    }

    // Opens the window as the attachment button does; messages expected at
    // opening are queued first, then the driver runs on the shown window.
    bool abrir(const std::function<void(TFrmAdjuntar*)>& driver, const QStringList& alAbrir = {},
               const std::function<void(TFrmAdjuntar*)>& preparar = {})
    {
        TFrmAdjuntar f(nullptr, &conn);
        // These four fields identify the record whose attachments are shown. The values after them
        // give an ordinary user full rights, as a base that preparar can change.
        f.emp_codi = 1;
        f.pro_codi = "NM100";
        f.rad_tabl = "bi_emple";
        f.rad_llav = "1_1001";
        f.aud_usua = "ADMIN";
        f.TipoUsuario = "U";
        f.FInsert = 1;
        f.FDelete = 1;
        f.FModAdjuntos = true;
        if (preparar)
            preparar(&f);
        // Runs after preparar, so a changed key such as rad_llav is already in place when the
        // queries are prepared, and before the window is shown.
        f.GetSQLAdjuntos(false);
        for (const QString& m : alAbrir)
            Dialogs().ExpectMessage(mrOk, m);
        // The driver is queued before ShowModal because that call doesn't return until the window
        // closes. Everything a test does with the open window therefore has to happen inside the
        // driver.
        Dialogs().ExpectModal(
            [driver](TForm* x) {
                auto* a = qobject_cast<TFrmAdjuntar*>(x);
                ASSERT_NE(a, nullptr);
                driver(a);
                // Drivers leave the window open; closing it here lets ShowModal return.
                a->Close();
            },
            "TFrmAdjuntar");
        f.ShowModal();
        // Read after the window has closed: true when attachments were stored, false when the only
        // attempt to store one failed.
        return f.Adjuntos();
    }

    static void adicionar(TFrmAdjuntar* f, const QString& path)
    {
        // The file choice has to be queued before the click, since the handler asks for it while
        // it runs. Calling the handler directly also lets an exception from it reach the test.
        Dialogs().ExpectOpenFile(path);
        f->btnAdicionarClick(f->btnAdicionar);
    }

    static QString filas()
    {
        // Gives the whole table as one string, such as "1/1:a.txt:A,1/2:b.txt:A" for header/row,
        // name and type. RTRIM drops column padding and ORDER BY fixes the sequence. With no rows
        // string_agg yields NULL, which reads as an empty string.
        return pgScalar("SELECT string_agg(RAD_CONT || '/' || ADJ_CONT || ':' || RTRIM(ADJ_NOMB) || ':' || ADJ_TIPO, "
                        "',' ORDER BY RAD_CONT, ADJ_CONT) FROM GN_ADJUN")
            .toString();
    }

    // Joins the recorded message boxes so that a single contains() call covers them all.
    static QString mensajes()
    {
        QStringList l;
        for (const TDialogRequest& r : Dialogs().Shown(TDialogKind::Message))
            l << r.Text;
        return l.join(QStringLiteral(" | "));
    }

    static QTemporaryDir* ftpRoot;
    static TPythonPeer* ftp;
    // C++ destroys members in reverse order, so the connection, declared last, goes before the
    // temporary directories.
    QTemporaryDir home;
    QTemporaryDir src;
    QTemporaryDir dst;
    bool hadHome = false;
    QByteArray oldHome;
    SDCOMConnection conn;
};

QTemporaryDir* AdjuntarTest::ftpRoot = nullptr;
TPythonPeer* AdjuntarTest::ftp = nullptr;

// Each storage kind goes through two openings. The first stores two files and reads them back by
// download and by open; the second adds a third and deletes the first. Rows, audit columns and
// stored bytes are checked after each, so a kind that only looks right in the window still fails.
TEST_F(AdjuntarTest, EachStorageKeepsNumbersAndStoredNamesAndServesTheFilesBack)
{
    for (const char kind : {'A', 'F', 'D'}) {
        SCOPED_TRACE(std::string(1, kind));
        // SetUp runs once for the whole test, so each pass clears the tables itself; otherwise the
        // second kind would continue the numbering of the first.
        pgExec("DELETE FROM GN_ADJFI");
        pgExec("DELETE FROM GN_ADJUN");
        pgExec("DELETE FROM GN_RADJU");
        almacen(kind);
        // Needed by 'D', where a missing folder would bring up a message at opening that abrir()
        // has not been told to expect.
        QDir().mkpath(carpetaLocal());
        // 70000 bytes is more than 65535, so a length kept in 16 bits or a single 64 KB block
        // could not carry the first file whole.
        const QByteArray uno = Bytes(70000, 1), dos = Bytes(1234, 2);
        const QString pathUno = archivo("contrato.pdf", uno), pathDos = archivo("foto.jpg", dos);
        const bool adjuntos = abrir([&](TFrmAdjuntar* f) {
            EXPECT_EQ(f->AdjTipo(), QString(QChar(kind)));
            // The list is still empty, so there is no row to download.
            EXPECT_FALSE(f->btnDescargar->Enabled());
            adicionar(f, pathUno);
            adicionar(f, pathDos);
            EXPECT_TRUE(f->btnDescargarTodo->Enabled());
            // Holds the stored name of the file added last, here row 2. With database storage it
            // stays empty, because the content is kept under its key and needs no file name.
            EXPECT_EQ(f->nom_arch, kind == 'A' ? QString() : QStringLiteral("NM100_1_1_2"));
            // Download of the first row, over no existing file.
            f->QryGnAdjun->First();
            // dst is shared by the three passes. The kind in the name gives each pass a new
            // target, so no replace question appears.
            const QString bajado = dst.path() + "/bajado_" + QChar(kind) + ".pdf";
            Dialogs().ExpectSaveFile(bajado);
            Dialogs().ExpectMessage(mrOk, Exacto("Archivo Descargado Correctamente."));
            f->btnDescargar->Click();
            EXPECT_EQ(Leer(bajado), uno);
            // Open: fetched into the temporary folder and handed to the shell.
            ClearShellLog();
            f->QryGnAdjun->Last();
            f->btnAbrir->Click();
            // The temporary copy carries the user's file name and not the stored one, so its
            // extension is there for the shell to choose a program by.
            const QString temporal = QDir::tempPath() + "/foto.jpg";
            EXPECT_EQ(Leer(temporal), dos);
            // An assertion and not an expectation, because the next statement reads the first
            // entry of the log.
            ASSERT_EQ(ShellLog().size(), 1);
            EXPECT_TRUE(ShellLog()[0].Call.startsWith("ShellExecute(\"\", \"" + temporal + "\""))
                << ShellLog()[0].Call.toStdString();
            // This copy lies in the system's temporary folder, which no fixture directory cleans
            // up. Left there, it could satisfy the check of the next storage kind.
            QFile::remove(temporal);
        });
        EXPECT_TRUE(adjuntos);
        EXPECT_EQ(filas(), QStringLiteral("1/1:contrato.pdf:%1,1/2:foto.jpg:%1").arg(kind));
        // RAD_TABL is stored just as the window received it, in lower case here. Other tests
        // insert the header with BI_EMPLE and the window still finds it through bi_emple, so the
        // lookup does not depend on case.
        EXPECT_EQ(pgScalar("SELECT RAD_CONT || '|' || RTRIM(RAD_TABL) || '|' || RTRIM(PRO_CODI) || '|' || "
                           "RTRIM(RAD_LLAV) || '|' || ACT_ESTA || '|' || RTRIM(ACT_USUA) FROM GN_RADJU")
                      .toString(),
                  "1|bi_emple|NM100|1_1001|A|ADMIN");
        EXPECT_EQ(pgScalar("SELECT string_agg(ACT_ESTA || RTRIM(ACT_USUA), ',') FROM GN_ADJUN").toString(),
                  "AADMIN,AADMIN");
        EXPECT_EQ(guardado(kind, 1, 1), uno);
        EXPECT_EQ(guardado(kind, 1, 2), dos);
        if (kind == 'A') {
            EXPECT_EQ(pgScalar("SELECT string_agg(ACT_ESTA || RTRIM(ACT_USUA), ',') FROM GN_ADJFI").toString(),
                      "AADMIN,AADMIN");
        }

        // A second opening reuses the header; deleting takes the file with the row.
        const QByteArray tres = Bytes(10, 3);
        abrir([&](TFrmAdjuntar* f) {
            EXPECT_EQ(f->QryGnAdjun->RecordCount(), 2);
            adicionar(f, archivo("nota.txt", tres));
            // Rows 1 and 2 exist, so the next number is 3 even though this is a new window.
            EXPECT_EQ(f->nom_arch, kind == 'A' ? QString() : QStringLiteral("NM100_1_1_3"));
            f->QryGnAdjun->First();
            Dialogs().ExpectMessage(mrYes, Exacto("Esta seguro de borrar el Archivo \"contrato.pdf\"?"),
                                    Exacto("Adjuntar Archivos"));
            f->btnEliminar->Click();
        });
        // The remaining rows keep their numbers after row 1 is deleted. Renumbering would break
        // the link to stored names such as NM100_1_1_2.
        EXPECT_EQ(filas(), QStringLiteral("1/2:foto.jpg:%1,1/3:nota.txt:%1").arg(kind));
        EXPECT_EQ(guardado(kind, 1, 1), QByteArray("<missing>"));
        EXPECT_EQ(guardado(kind, 1, 3), tres);
        EXPECT_EQ(pgScalar("SELECT COUNT(*) FROM GN_RADJU").toInt(), 1);
    }
}

// Each case spoils one setting or one folder and then opens the window on the same two rows. A
// reported problem leaves adding and deleting enabled; only the folder that can't be written turns
// both off, and it does so without a message.
TEST_F(AdjuntarTest, OpeningChecksShowTheirMessagesAndTheWindowStillOpens)
{
    struct Caso {
        const char* nombre;
        // Receives the fixture because the lambdas capture nothing, yet some need members such as
        // carpetaLocal().
        std::function<void(AdjuntarTest*)> preparar;
        QString mensaje;  // empty: no box at opening
        bool adicionar;
        bool eliminar;
        QString letra;
    };
    const Caso casos[] = {
        {"both flags: the database wins", [](AdjuntarTest*) { almacen('A', "USA_RFTP = 'S'"); }, QString(), true,
         true, "A"},
        {"no folder set", [](AdjuntarTest*) { almacen('D', "ARC_PHAT = '   '"); },
         "No se ha Parametrizado Directorio en AttachSetup.", true, true, "D"},
        {"missing folder", [](AdjuntarTest*) { almacen('D'); },
         "No Existe ó No Tiene Permisos en el Directorio \"" + kAdjCarpeta + "\".", true, true, "D"},
        // The write test cannot create its folder: a file holds the name
        // (holds for root too).
        {"folder without write",
         [](AdjuntarTest* t) {
             almacen('D');
             // Escribir() also creates the shared folder around this file. The folder therefore
             // exists, and the case reaches the write test instead of the missing-folder message.
             Escribir(t->carpetaLocal() + "/AdjButton_Prueba_Escritura", "x");
         },
         QString(), false, false, "D"},
        {"FTP parameters missing", [](AdjuntarTest*) { almacen('F', "FTP_USUA = ''"); },
         "Parámetros de Conexión FTP inconsistentes en AttachSetup", true, true, "F"},
        {"closed port", [](AdjuntarTest*) { almacen('F', QStringLiteral("FTP_PUER = %1").arg(ClosedPort())); },
         "No se ha podido conectar con el servidor 127.0.0.1", true, true, "F"},
        {"refused login", [](AdjuntarTest*) { almacen('F', "FTP_PASS = '" + encripta("otra-clave") + "'"); },
         "No se ha podido conectar con el servidor 127.0.0.1", true, true, "F"},
        {"missing FTP folder", [](AdjuntarTest*) { almacen('F', "FTP_RUTA = 'no_existe'"); },
         "No se pudo acceder al directorio \"no_existe\" en el FTP.\rVerifique con el Administrador.", true, true,
         "F"},
        {"FTP reachable", [](AdjuntarTest*) { almacen('F'); }, QString(), true, true, "F"},
    };
    // The two rows are of type 'A' in every case. The letter expected from AdjTipo() changes with
    // the company's settings, which shows that it comes from there and not from the listed rows.
    pgExec("INSERT INTO GN_RADJU (COD_EMPR, RAD_CONT, RAD_TABL, PRO_CODI, RAD_LLAV) VALUES (1, 1, 'BI_EMPLE', "
           "'NM100', '1_1001')");
    pgExec("INSERT INTO GN_ADJUN (COD_EMPR, RAD_CONT, ADJ_CONT, ADJ_NOMB, ADJ_TIPO) VALUES (1, 1, 1, 'a.txt', 'A'), "
           "(1, 1, 2, 'b.txt', 'A')");
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        c.preparar(this);
        QStringList alAbrir;
        if (!c.mensaje.isEmpty())
            alAbrir << Exacto(c.mensaje);
        abrir(
            [&](TFrmAdjuntar* f) {
                EXPECT_EQ(f->AdjTipo(), c.letra);
                EXPECT_EQ(f->QryGnAdjun->RecordCount(), 2);  // the lists open whatever the check said
                EXPECT_EQ(f->btnAdicionar->Enabled(), c.adicionar);
                EXPECT_EQ(f->btnEliminar->Enabled(), c.eliminar);
                EXPECT_EQ(f->btnEliminarTodo->Enabled(), c.eliminar);
                EXPECT_TRUE(f->btnDescargarTodo->Enabled());
                EXPECT_FALSE(f->TbShtDocumentos->TabVisible());
            },
            alAbrir);
        // The unscrambled password is never shown.
        EXPECT_FALSE(mensajes().contains(kAdjClaveFtp)) << mensajes().toStdString();
        // In the case without write access this path is a plain file, and in the others it doesn't
        // exist. A directory here would be a leftover of the write test.
        EXPECT_FALSE(QFileInfo(carpetaLocal() + "/AdjButton_Prueba_Escritura").isDir());
        // Comes after mensajes(), which needs the record of the boxes shown in this case.
        Dialogs().CheckAndReset();
        // Removes the shared folder so that no case inherits it. "missing folder" depends on its
        // absence, while "folder without write" creates it.
        QDir(home.path() + "/unc").removeRecursively();
    }
    // A shared folder that can be written keeps no trace of the write test.
    QDir().mkpath(carpetaLocal());
    almacen('D');
    abrir([](TFrmAdjuntar* f) { EXPECT_TRUE(f->btnAdicionar->Enabled()); });
    // Entries of every type are listed, so neither a test folder nor a test file may remain.
    EXPECT_EQ(QDir(carpetaLocal()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(AdjuntarTest, SizeLimitAtItsBoundaryCountLimitAndExtension)
{
    struct Caso {
        int limite;
        int bytes;
        bool aceptado;
    };
    // The limit is in KB of 1024 bytes and includes its boundary: 100 * 1024 = 102400 passes and
    // 102401 does not. 1025 bytes against 1 KB catches a size rounded down, since 1025 / 1024
    // gives 1 and would pass. A limit of 0 accepts 300000 bytes, so zero means no limit.
    const Caso casos[] = {{100, 102400, true}, {100, 102401, false}, {0, 300000, true}, {1, 1025, false}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(QStringLiteral("%1 KB, %2 bytes").arg(c.limite).arg(c.bytes).toStdString());
        pgExec("DELETE FROM GN_ADJFI");
        pgExec("DELETE FROM GN_ADJUN");
        almacen('A', QStringLiteral("PES_ARCH = %1").arg(c.limite));
        const QString p = archivo("x.bin", Bytes(c.bytes, 9));
        abrir([&](TFrmAdjuntar* f) {
            if (c.aceptado) {
                adicionar(f, p);
            } else {
                Dialogs().ExpectOpenFile(p);
                try {
                    // The refusal is an exception and not a message box, so the line after the
                    // call is reached only if the file was accepted.
                    f->btnAdicionarClick(nullptr);
                    ADD_FAILURE() << "accepted";
                } catch (const Exception& e) {
                    EXPECT_EQ(e.Message(),
                              QStringLiteral("El Tamaño del Archivo Seleccionado Supera el Máximo Permitido %1 "
                                             "KBytes.")
                                  .arg(c.limite));
                }
            }
        });
        // A refused file must leave neither an attachment row nor a content row.
        EXPECT_EQ(pgScalar("SELECT COUNT(*) FROM GN_ADJUN").toInt(), c.aceptado ? 1 : 0);
        EXPECT_EQ(pgScalar("SELECT COUNT(*) FROM GN_ADJFI").toInt(), c.aceptado ? 1 : 0);
    }

    // The count limit: two rows listed (or three) and a limit of 2.
    almacen('A');
    pgExec("DELETE FROM GN_ADJFI");
    pgExec("DELETE FROM GN_ADJUN");
    // Two rows are exactly at the limit and three are past it. A test for equality alone would
    // stop the first and let the second add a fourth file.
    for (int filasListadas : {2, 3}) {
        SCOPED_TRACE(filasListadas);
        pgExec("DELETE FROM GN_ADJUN");
        // An accepted file in the size cases has already created header 1, and the second pass of
        // this loop meets it again, so the insert has to tolerate the existing key.
        pgExec("INSERT INTO GN_RADJU (COD_EMPR, RAD_CONT, RAD_TABL, PRO_CODI, RAD_LLAV) VALUES (1, 1, 'BI_EMPLE', "
               "'NM100', '1_1001') ON CONFLICT DO NOTHING");
        for (int i = 1; i <= filasListadas; ++i)
            pgExec(QStringLiteral("INSERT INTO GN_ADJUN (COD_EMPR, RAD_CONT, ADJ_CONT, ADJ_NOMB, ADJ_TIPO) VALUES "
                                  "(1, 1, %1, 'f%1.txt', 'A')")
                       .arg(i));
        abrir(
            [](TFrmAdjuntar* f) {
                Dialogs().ExpectMessage(mrOk, Exacto("Máximo número de archivos permitidos: 2"));
                // The dialog record may hold file dialogs from earlier openings, so the count is
                // compared before and after the click instead of with zero.
                const auto abiertos = Dialogs().Shown(TDialogKind::OpenFile).size();
                f->btnAdicionarClick(nullptr);  // no open dialog follows
                EXPECT_EQ(Dialogs().Shown(TDialogKind::OpenFile).size(), abiertos);
            },
            {}, [](TFrmAdjuntar* f) { f->FMaximoArchivos = 2; });
        EXPECT_EQ(pgScalar("SELECT COUNT(*) FROM GN_ADJUN").toInt(), filasListadas);
    }

    // A file without extension, and a cancelled open dialog: nothing added.
    const QString sinExt = archivo("LEEME", "abc");
    abrir([&](TFrmAdjuntar* f) {
        Dialogs().ExpectOpenFile(sinExt);
        // The inner handler checks the text and then throws again. Without the second throw
        // EXPECT_THROW would see no exception and fail.
        EXPECT_THROW(
            {
                try {
                    f->btnAdicionarClick(nullptr);
                } catch (const Exception& e) {
                    EXPECT_EQ(e.Message(), "El archivo a adjuntar debe tener una extensión.");
                    throw;
                }
            },
            Exception);
        Dialogs().ExpectCancel(TDialogKind::OpenFile);
        f->btnAdicionarClick(nullptr);
    });
    // The three rows are those of the last pass of the limit loop; neither attempt above added a
    // fourth.
    EXPECT_EQ(pgScalar("SELECT COUNT(*) FROM GN_ADJUN").toInt(), 3);
}

TEST_F(AdjuntarTest, DescargarTodoFollowsEveryAnswerOfItsQuestion)
{
    almacen('A');
    // The contents differ in length and seed, so a file written under another row's name is
    // noticed.
    const QByteArray a = Bytes(500, 11), b = Bytes(600, 12), c = Bytes(700, 13);
    abrir([&](TFrmAdjuntar* f) {
        adicionar(f, archivo("a.txt", a));
        adicionar(f, archivo("b.txt", b));
        adicionar(f, archivo("c.txt", c));
    });
    struct Caso {
        const char* nombre;
        QStringList existentes;  // files already in the folder
        QList<int> respuestas;   // to the questions, in order
        QByteArray esperadoA, esperadoB, esperadoC;
    };
    const QByteArray viejo("viejo");
    const QByteArray nada("<missing>");
    // "No" skips one file and goes on, while "No to All" ends the whole run. In the first case
    // a.txt is replaced, b.txt keeps its old content, and c.txt, which was not in the folder, is
    // not downloaded either. "Yes to All" replaces the current file and the later ones without
    // another question.
    const Caso casos[] = {
        {"yes, then no to all at the second file", {"a.txt", "b.txt"}, {mrYes, mrNoToAll}, a, viejo, nada},
        {"no, then yes", {"a.txt", "b.txt"}, {mrNo, mrYes}, viejo, b, c},
        {"yes to all asks no more", {"a.txt", "b.txt", "c.txt"}, {mrYesToAll}, a, b, c},
        {"no to all at the first", {"a.txt"}, {mrNoToAll}, viejo, nada, nada},
        {"nothing there, nothing asked", {}, {}, a, b, c},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nombre);
        // A new folder for each case, so files downloaded by one case don't raise questions in the
        // next.
        QTemporaryDir destino;
        for (const QString& e : k.existentes)
            Escribir(destino.path() + "/" + e, viejo);
        abrir([&](TFrmAdjuntar* f) {
            Dialogs().ExpectFolder(destino.path());
            // One question is queued for each answer. The pattern accepts any of the three names
            // because the file asked about depends on the case: in "yes to all" three files exist
            // but only the first raises a question.
            for (int r : k.respuestas)
                Dialogs().ExpectMessage(r, "^Ya existe un Archivo con el nombre \"" +
                                               QRegularExpression::escape(destino.path()) +
                                               "/[abc]\\.txt\"\\.\r¿Desea reemplazar el archivo existente\\?$");
            // The closing box appears even when "No to All" cut the run short.
            Dialogs().ExpectMessage(mrOk, Exacto("Proceso Terminado."));
            f->btnDescargarTodo->Click();
            // The download walks through the rows with the controls disabled. Afterwards the list
            // must stand on its first row with the controls enabled again, or the grid would stop
            // following the data.
            EXPECT_EQ(f->QryGnAdjun->RecNo(), 1);
            EXPECT_FALSE(f->QryGnAdjun->ControlsDisabled());
        });
        EXPECT_EQ(Leer(destino.path() + "/a.txt"), k.esperadoA);
        EXPECT_EQ(Leer(destino.path() + "/b.txt"), k.esperadoB);
        EXPECT_EQ(Leer(destino.path() + "/c.txt"), k.esperadoC);
    }
    // The question has the four buttons.
    {
        QTemporaryDir destino;
        Escribir(destino.path() + "/a.txt", viejo);
        abrir([&](TFrmAdjuntar* f) {
            Dialogs().ExpectFolder(destino.path());
            Dialogs().ExpectMessage(mrNoToAll);
            Dialogs().ExpectMessage(mrOk, Exacto("Proceso Terminado."));
            f->btnDescargarTodo->Click();
            const TDialogRequest q = Dialogs().Shown(TDialogKind::Message).first();
            EXPECT_EQ(q.Buttons, QStringList({"Yes", "No", "No to All", "Yes to All"}));
        });
    }
    // Cancelling the folder browser downloads nothing; names from the
    // database stay inside the chosen folder; a failed row is reported.
    pgExec("UPDATE GN_ADJUN SET ADJ_NOMB = '..\\..\\fuera/b.txt' WHERE ADJ_CONT = 2");
    // Row 3's name ends at its separator and leaves no file name, so it is the row that fails. Row
    // 2's name is reduced to its last part, b.txt.
    pgExec("UPDATE GN_ADJUN SET ADJ_NOMB = 'C:\\' WHERE ADJ_CONT = 3");
    QTemporaryDir raiz;
    // Two levels below raiz, so a name that climbs one or two folders would still land inside the
    // temporary tree. The checks for uno/fuera and fuera look in those two places.
    const QString destino = raiz.path() + "/uno/dos";
    QDir().mkpath(destino);
    abrir([&](TFrmAdjuntar* f) {
        Dialogs().ExpectCancel(TDialogKind::SelectFolder);
        f->btnDescargarTodo->Click();
        Dialogs().ExpectFolder(destino);
        // The failed row doesn't stop the others: a.txt and b.txt are both written, and this text
        // takes the place of "Proceso Terminado."
        Dialogs().ExpectMessage(mrOk, Exacto("Se presentaron errores durante la descarga."));
        f->btnDescargarTodo->Click();
    });
    EXPECT_EQ(QDir(destino).entryList(QDir::Files), QStringList({"a.txt", "b.txt"}));
    EXPECT_EQ(Leer(destino + "/b.txt"), b);
    EXPECT_FALSE(QFileInfo::exists(raiz.path() + "/fuera/b.txt"));
    EXPECT_FALSE(QFileInfo::exists(raiz.path() + "/uno/fuera/b.txt"));

    // With exactly one row, "Descargar Todo" is off.
    pgExec("DELETE FROM GN_ADJFI WHERE ADJ_CONT > 1");
    pgExec("DELETE FROM GN_ADJUN WHERE ADJ_CONT > 1");
    abrir([](TFrmAdjuntar* f) {
        EXPECT_TRUE(f->btnDescargar->Enabled());
        EXPECT_FALSE(f->btnDescargarTodo->Enabled());
        EXPECT_FALSE(f->btnEliminarTodo->Enabled());
    });
}

TEST_F(AdjuntarTest, ButtonsFollowRightsAndTheAuditorIsRefused)
{
    pgExec("INSERT INTO GN_RADJU (COD_EMPR, RAD_CONT, RAD_TABL, PRO_CODI, RAD_LLAV) VALUES (1, 1, 'BI_EMPLE', "
           "'NM100', '1_1001')");
    pgExec("INSERT INTO GN_ADJUN (COD_EMPR, RAD_CONT, ADJ_CONT, ADJ_NOMB, ADJ_TIPO) VALUES (1, 1, 1, 'a.txt', 'A'), "
           "(1, 1, 2, 'http://intranet/doc', 'U')");
    struct Caso {
        int insert, del;
        bool mod;
        const char* tipo;
        bool adicionar, eliminar;
    };
    // FInsert governs adding and FDelete deleting, while FModAdjuntos set to false turns off both
    // whatever the other two say. Type "A" loses only the delete buttons: "Adicionar" stays
    // enabled and the refusal comes when it is used.
    const Caso casos[] = {
        {1, 1, true, "U", true, true},   {0, 1, true, "U", false, true},  {1, 0, true, "U", true, false},
        {1, 1, false, "U", false, false}, {1, 1, true, "A", true, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4").arg(c.insert).arg(c.del).arg(c.mod).arg(c.tipo).toStdString());
        abrir(
            [&](TFrmAdjuntar* f) {
                EXPECT_EQ(f->btnAdicionar->Enabled(), c.adicionar);
                EXPECT_TRUE(f->btnDescargar->Enabled());
                EXPECT_TRUE(f->btnDescargarTodo->Enabled());
                EXPECT_TRUE(f->btnAbrir->Enabled());
                EXPECT_EQ(f->btnEliminar->Enabled(), c.eliminar);
                EXPECT_EQ(f->btnEliminarTodo->Enabled(), c.eliminar);
                // A URL row can be neither downloaded nor downloaded in bulk.
                f->QryGnAdjun->Last();
                // The state follows the current row, so moving to the URL row turns the download
                // buttons off and moving back turns "Descargar" on again.
                EXPECT_FALSE(f->btnDescargar->Enabled());
                EXPECT_FALSE(f->btnDescargarTodo->Enabled());
                f->QryGnAdjun->First();
                EXPECT_TRUE(f->btnDescargar->Enabled());
                if (QString(c.tipo) == "A") {
                    try {
                        // The button is enabled for this user, so the handler itself has to
                        // refuse. It does so before a file is asked for, which is why no open
                        // dialog is queued.
                        f->btnAdicionarClick(nullptr);
                        ADD_FAILURE() << "auditor added";
                    } catch (const Exception& e) {
                        EXPECT_EQ(e.Message(), "Un Usuario Auditor no puede modificar Archivos Adjuntos.");
                    }
                    // Confirmed deletes are refused too.
                    Dialogs().ExpectMessage(mrYes, "^Esta seguro de borrar el Archivo \"a\\.txt\"\\?$");
                    // The delete button is disabled for an auditor, so the handler is called
                    // directly. The question is answered first and the refusal follows it.
                    EXPECT_THROW(f->btnEliminarClick(nullptr), Exception);
                }
                // Rows are inserted only by "Adicionar".
                EXPECT_THROW(f->QryGnAdjun->Append(), EAbort);
                // The refused Append() must not leave the dataset half way into an insert.
                EXPECT_EQ(f->QryGnAdjun->State(), dsBrowse);
            },
            {},
            [&](TFrmAdjuntar* f) {
                // These replace the full rights that abrir() has just set.
                f->FInsert = c.insert;
                f->FDelete = c.del;
                f->FModAdjuntos = c.mod;
                f->TipoUsuario = c.tipo;
            });
    }
    // After all five cases the two rows are unchanged, so no refused action had a partial effect.
    EXPECT_EQ(filas(), "1/1:a.txt:A,1/2:http://intranet/doc:U");
    // The URL row's question names the URL.
    abrir([](TFrmAdjuntar* f) {
        f->QryGnAdjun->Last();
        Dialogs().ExpectMessage(mrYes, Exacto("Esta seguro de borrar la URL \"http://intranet/doc\"?"));
        f->btnEliminarClick(nullptr);
    });
    EXPECT_EQ(filas(), "1/1:a.txt:A");
}

// Each case lets the window open and then makes the store itself fail. The user must get the error
// in a box, and the attachment row must be gone from both the list and the table, since a row
// without content could not be downloaded later.
TEST_F(AdjuntarTest, AFailedStoreLeavesNoRowAndShowsTheError)
{
    struct Caso {
        const char* nombre;
        char kind;
        std::function<void(AdjuntarTest*)> romper;
        QString mensaje;
    };
    // The tables are emptied before each case, so the first attachment is sure to get the name
    // NM100_1_1_1. That lets a case block the name beforehand with a folder.
    const Caso casos[] = {
        {"database refuses the content row", 'A',
         [](AdjuntarTest*) {
             // The trigger refuses the content row in GN_ADJFI and leaves GN_ADJUN alone, so the
             // check for zero attachment rows shows that the store is undone as a whole.
             pgExec("CREATE OR REPLACE FUNCTION adj_test_rechazo() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                    "RAISE EXCEPTION 'sin espacio para adjuntos'; END $$");
             pgExec("CREATE TRIGGER adj_test_rechazo BEFORE INSERT ON GN_ADJFI FOR EACH ROW EXECUTE FUNCTION "
                    "adj_test_rechazo()");
         },
         "sin espacio para adjuntos"},
        // A folder holds the stored name on the server: STOR fails.
        {"FTP upload fails", 'F',
         [](AdjuntarTest*) { QDir().mkpath(ftpRoot->path() + "/adjuntos/NM100_1_1_1"); },
         "Error Transfiriendo Archivo al FTP."},
        {"FTP folder gone", 'F', [](AdjuntarTest*) { almacen('F', "FTP_RUTA = 'no_existe'"); },
         "No se pudo acceder al directorio \"no_existe\" en el FTP.\rVerifique con el Administrador."},
        {"copy fails", 'D', [](AdjuntarTest* t) { QDir().mkpath(t->carpetaLocal() + "/NM100_1_1_1"); },
         "Error Copiando Archivo al Directorio " + kAdjCarpeta},
        // The folder's parent is a file: the folder cannot be created.
        {"folder cannot be created", 'D',
         [](AdjuntarTest* t) {
             // Writing this file also creates unc, so only the last step towards the shared folder
             // is blocked.
             Escribir(t->home.path() + "/unc/srvarchivos", "no soy carpeta");
         },
         "Error Copiando Archivo al Directorio " + kAdjCarpeta},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        pgExec("DROP TRIGGER IF EXISTS adj_test_rechazo ON GN_ADJFI");
        pgExec("DELETE FROM GN_ADJFI");
        pgExec("DELETE FROM GN_ADJUN");
        pgExec("DELETE FROM GN_RADJU");
        QDir(home.path() + "/unc").removeRecursively();
        QFile::remove(home.path() + "/unc");
        // The FTP root is shared by the whole suite, and the folder that blocks the name in "FTP
        // upload fails" would carry over into the cases after it.
        QDir(ftpRoot->path() + "/adjuntos/NM100_1_1_1").removeRecursively();
        almacen(c.kind);
        QStringList alAbrir;
        // Has to follow almacen(), which resets every storage column and would wipe out a setting
        // broken earlier.
        c.romper(this);
        // The wrong FTP folder is noticed twice with the same text, once at opening and once when
        // the file is added. This entry covers the opening.
        if (c.kind == 'F' && QString(c.nombre) == "FTP folder gone")
            alAbrir << Exacto(c.mensaje);
        // Here the two texts differ: opening reports a missing folder and adding reports the
        // failed copy. "copy fails" needs no entry, because creating the blocking folder also
        // creates the shared folder around it.
        if (QString(c.nombre) == "folder cannot be created")
            alAbrir << "^No Existe ó No Tiene Permisos en el Directorio ";
        const QString p = archivo("datos.csv", Bytes(4000, 21));
        const bool adjuntos = abrir(
            [&](TFrmAdjuntar* f) {
                Dialogs().ExpectOpenFile(p);
                // The database error is matched without anchors, because the server's message may
                // carry more text around the one raised by the trigger.
                Dialogs().ExpectMessage(mrOk, c.mensaje == "sin espacio para adjuntos"
                                                  ? QRegularExpression::escape(c.mensaje)
                                                  : Exacto(c.mensaje));
                f->btnAdicionarClick(nullptr);
                // The failed row has to leave the open window as well as the table, otherwise the
                // list would offer a download of nothing.
                EXPECT_TRUE(f->QryGnAdjun->IsEmpty());
                EXPECT_FALSE(f->btnDescargar->Enabled());
            },
            alAbrir);
        EXPECT_FALSE(adjuntos);
        EXPECT_EQ(pgScalar("SELECT COUNT(*) FROM GN_ADJUN").toInt(), 0);
        EXPECT_EQ(pgScalar("SELECT COUNT(*) FROM GN_ADJFI").toInt(), 0);
        EXPECT_FALSE(mensajes().contains(kAdjClaveFtp));
    }
}

// The user agrees to replace an existing file and the download then fails. The old file must
// survive, so the target can't be emptied or removed before the new content has arrived. This is
// checked for the three storage kinds.
TEST_F(AdjuntarTest, AFailedDownloadKeepsTheFileThatWasThere)
{
    for (const char kind : {'A', 'F', 'D'}) {
        SCOPED_TRACE(std::string(1, kind));
        pgExec("DELETE FROM GN_ADJFI");
        pgExec("DELETE FROM GN_ADJUN");
        pgExec("DELETE FROM GN_RADJU");
        almacen(kind);
        QDir().mkpath(carpetaLocal());
        // Stored as the first row of the first header, hence NM100_1_1_1 in the removals below.
        abrir([&](TFrmAdjuntar* f) { adicionar(f, archivo("informe.docx", Bytes(9000, 31))); });
        // The stored file disappears behind the window's back.
        if (kind == 'A')
            pgExec("DELETE FROM GN_ADJFI");
        else if (kind == 'F')
            QFile::remove(ftpRoot->path() + "/adjuntos/NM100_1_1_1");
        else
            QFile::remove(carpetaLocal() + "/NM100_1_1_1");
        const QString target = dst.path() + "/informe.docx";
        // The old content is short and recognisable, so a target that was emptied, removed or
        // partly overwritten fails the comparison.
        Escribir(target, "el informe de ayer");
        const QString esperado = kind == 'A' ? "No Existe el Archivo Solicitado en la Base de Datos."
                                 : kind == 'F'
                                     ? "Error Descargando Archivo desde FTP."
                                     : "No Existe el Archivo Solicitado ó No Tiene Permisos en el Directorio " +
                                           kAdjCarpeta;
        abrir([&](TFrmAdjuntar* f) {
            Dialogs().ExpectSaveFile(target);
            Dialogs().ExpectMessage(mrYes, Exacto("Ya existe un Archivo con el nombre \"" + target +
                                                  "\". ¿Desea reemplazar el archivo existente?"));
            try {
                // Failure must come as an exception: a handler that returned normally would let
                // the user believe the file had been replaced.
                f->btnDescargarClick(nullptr);
                ADD_FAILURE() << "download reported success";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), esperado);
            }
            // Deleting an FTP row whose file is gone still deletes the row.
            Dialogs().ExpectMessage(mrYes, "^Esta seguro de borrar el Archivo");
            f->btnEliminarClick(nullptr);
        });
        EXPECT_EQ(Leer(target), QByteArray("el informe de ayer"));
        // Hidden entries are included so that a partial or temporary file left beside the target
        // is found too.
        EXPECT_EQ(QDir(dst.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList({"informe.docx"}));
        EXPECT_EQ(pgScalar("SELECT COUNT(*) FROM GN_ADJUN").toInt(), 0);
    }
    // Answering No to the replace question leaves the file and downloads nothing.
    almacen('A');
    abrir([&](TFrmAdjuntar* f) {
        adicionar(f, archivo("informe.docx", Bytes(100, 32)));
        const QString target = dst.path() + "/informe.docx";
        Dialogs().ExpectSaveFile(target);
        Dialogs().ExpectMessage(mrNo, "^Ya existe");
        // No success box is queued here, because after a "No" the handler ends without
        // downloading.
        f->btnDescargarClick(nullptr);
        EXPECT_EQ(Leer(target), QByteArray("el informe de ayer"));
    });
}

TEST_F(AdjuntarTest, EliminarTodoEndsAtTheFirstNoAndBorrarTodoLeavesNoContentRow)
{
    almacen('A');
    abrir([&](TFrmAdjuntar* f) {
        for (const char* n : {"a.txt", "b.txt", "c.txt", "d.txt"})
            adicionar(f, archivo(n, Bytes(50, 41)));
        // "Yes" for row 1 and "No" for row 2 end the run. Rows 3 and 4 are not asked about, so
        // exactly two boxes are counted and three rows remain.
        Dialogs().ExpectMessage(mrYes, Exacto("Esta seguro de borrar el Archivo \"a.txt\"?"));
        Dialogs().ExpectMessage(mrNo, Exacto("Esta seguro de borrar el Archivo \"b.txt\"?"));
        f->btnEliminarTodo->Click();
        EXPECT_EQ(Dialogs().Shown(TDialogKind::Message).size(), 2);
    });
    EXPECT_EQ(filas(), "1/2:b.txt:A,1/3:c.txt:A,1/4:d.txt:A");
    // The content rows must match the remaining attachment rows number for number; a leftover 1
    // would be content that no row points to.
    EXPECT_EQ(pgScalar("SELECT string_agg(ADJ_CONT::text, ',' ORDER BY ADJ_CONT) FROM GN_ADJFI").toString(), "2,3,4");
    abrir([&](TFrmAdjuntar* f) {
        // Every row is confirmed separately, so three rows need three answers.
        for (int i = 0; i < 3; ++i)
            Dialogs().ExpectMessage(mrYes, "^Esta seguro de borrar el Archivo");
        f->btnEliminarTodo->Click();
    });
    EXPECT_EQ(pgScalar("SELECT COUNT(*) FROM GN_ADJUN").toInt(), 0);
    EXPECT_EQ(pgScalar("SELECT COUNT(*) FROM GN_ADJFI").toInt(), 0);
    EXPECT_EQ(pgScalar("SELECT COUNT(*) FROM GN_RADJU").toInt(), 1);  // the header stays

    // BorrarTodo: rows, header and content rows go; another record's stay.
    abrir([&](TFrmAdjuntar* f) {
        // Header 1 was kept but has no rows, so its numbering starts again at 1 although it had
        // reached 4.
        adicionar(f, archivo("x.txt", "x"));
        adicionar(f, archivo("y.txt", "y"));
    });
    // Points the window at a different record of the same table. It has no header yet, so its
    // first attachment creates header 2.
    const auto otro = [](TFrmAdjuntar* f) { f->rad_llav = "1_1002"; };
    abrir([&](TFrmAdjuntar* f) { adicionar(f, archivo("otro.txt", "otro")); }, {}, otro);
    {
        // BorrarTodo() works from the key fields alone: the window is not shown, GetSQLAdjuntos()
        // is not called beforehand, and no confirmation is queued.
        TFrmAdjuntar f(nullptr, &conn);
        f.emp_codi = 1;
        f.pro_codi = "NM100";
        f.rad_tabl = "BI_EMPLE";
        f.rad_llav = "1_1002";
        f.BorrarTodo();
        // Both datasets are closed again when the deletion ends.
        EXPECT_FALSE(f.QryGnRadju->Active());
        EXPECT_FALSE(f.QryGnAdjun->Active());
    }
    EXPECT_EQ(pgScalar("SELECT string_agg(RTRIM(RAD_LLAV), ',') FROM GN_RADJU").toString(), "1_1001");
    EXPECT_EQ(filas(), "1/1:x.txt:A,1/2:y.txt:A");
    EXPECT_EQ(pgScalar("SELECT string_agg(RAD_CONT || '/' || ADJ_CONT, ',' ORDER BY ADJ_CONT) FROM GN_ADJFI")
                  .toString(),
              "1/1,1/2");
    // A later attachment that reuses the numbers (header 2, row 1) gets its own content.
    abrir([&](TFrmAdjuntar* f) { adicionar(f, archivo("nuevo.txt", "nuevo")); }, {}, otro);
    EXPECT_EQ(filas(), "1/1:x.txt:A,1/2:y.txt:A,2/1:nuevo.txt:A");
    // encode() turns the binary column into text; for plain ASCII letters the escape format
    // returns them unchanged.
    EXPECT_EQ(pgScalar("SELECT encode(ADJ_FILE, 'escape') FROM GN_ADJFI WHERE RAD_CONT = 2 AND ADJ_CONT = 1")
                  .toString(),
              "nuevo");
}

TEST_F(AdjuntarTest, TheHeaderQueryTheKeyErrorAndAPictureOfTheWindow)
{
    TFrmAdjuntar f(nullptr, &conn);
    f.emp_codi = 1;
    f.GetSQLAdjuntos(true);
    // The query text is compared line by line with its padding: eight lines of 67 characters and a
    // last one of 64. trimmed() is used below where only the content of a line matters.
    const QStringList lineas = f.QryGnRadju->CommandText().split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lineas.size(), 9);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(lineas[i].size(), 67) << i;
    EXPECT_EQ(lineas[8].size(), 64);
    EXPECT_EQ(lineas[3].trimmed(), ",GN_RADJU.ADJ_GUID");
    EXPECT_EQ(lineas[8].trimmed(), "AND GN_RADJU.RAD_LLAV = :RAD_LLAV");  // no storage service for company 1
    f.GetSQLAdjuntos(false);
    EXPECT_EQ(f.QryGnRadju->CommandText().split("\r\n", Qt::SkipEmptyParts).size(), 8);

    pgExec("INSERT INTO GN_RADJU (COD_EMPR, RAD_CONT, RAD_TABL, PRO_CODI, RAD_LLAV) VALUES (1, 1, 'BI_EMPLE', "
           "'NM100', '1_1001')");
    pgExec("INSERT INTO GN_ADJUN (COD_EMPR, RAD_CONT, ADJ_CONT, ADJ_NOMB, ADJ_TIPO) VALUES (1, 1, 1, "
           "'Hoja de vida.pdf', 'A'), (1, 1, 2, 'Contrato firmado.pdf', 'A'), (1, 1, 3, 'Cedula.jpg', 'A')");
    // Without the environment variable the picture goes below the current directory. It is kept
    // outside the temporary folders, so it is still there after the run.
    const QString dir = qEnvironmentVariable("OSTRAK_SOURCE_DIR", ".") + "/build/pictures";
    QDir().mkpath(dir);
    abrir(
        [&](TFrmAdjuntar* a) {
            EXPECT_EQ(a->Caption(), "Archivos adjuntos");
            EXPECT_EQ(a->SttBOnlineService->Panels()->Items(0)->Width(), 700);
            const QImage img = a->Widget()->grab().toImage();
            // grab() returns device pixels, so this size holds for a display scale of 1.
            EXPECT_EQ(img.size(), QSize(780, 430));
            EXPECT_TRUE(img.save(dir + "/adjuntar.png"));
        },
        {Exacto("DataSet \"QryEmpleados\" tiene mal definidos los campos llave.\rProceda a devolver el programa a "
                "Desarrollo.\r\rERROR CODE: LazyDev")},
        [](TFrmAdjuntar* a) {
            // This flag brings up the key error at opening, and the box quotes the dataset name
            // set here. The window still opens afterwards, so the picture can be taken in the same
            // run.
            a->FNullValKeys = true;
            a->FDataSetName = "QryEmpleados";
        });
}

}  // namespace
