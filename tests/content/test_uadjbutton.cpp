// The attachments window in storage-service mode against the stand-in
// storage service (which also keeps the GN_RADJU/GN_ADJUN rows of what it
// stores), and the attachment button on a screen dataset of the PostgreSQL
// fixture: the glyph per record, the deletion guard, the click in each
// dataset state, and the GUID write-back through EjecutarSQL.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "content/UAdjButton.h"
#include "content/UAdjuntar.h"
#include "data/USClientDataSet.h"
#include "platform/core/Classes.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ShellApi.h"
#include "platform/db/DB.h"
#include "platform/db/DBClient.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/ToolWin.h"
#include "support/DocServicePeer.h"
#include "support/PgFixture.h"
#include "support/ServerSpy.h"

using namespace ostrak::test;

namespace {

// Answers are queued on one shared instance, and the window code takes them from there. An
// expectation must therefore be queued before the click or ShowModal that raises the dialog, since
// the dialog is answered inside that call.
TDialogService& Dialogs()
{
    return TDialogService::Instance();
}

// Turns a literal text into a pattern that matches the whole message and nothing longer. Escaping
// matters for texts such as "Proceso Terminado.", whose final dot would otherwise match any
// character.
QString Exacto(const QString& s)
{
    return QStringLiteral("^") + QRegularExpression::escape(s) + QStringLiteral("$");
}

// A file that cannot be opened yields "<missing>" instead of empty bytes, so a comparison tells a
// file that was not written from one written empty.
QByteArray Leer(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// ASSERT_TRUE leaves only this helper, not the calling test, which goes on after a failed open.
// The data is complete on return because the destructor of f closes the file.
void Escribir(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

// Each test has its own peer, connection and temporary folders, but the database tables are
// shared. That is why rows are cleared both before and after a test: the expected numbers, such as
// 1/1 and 1/2, hold only when the attachment tables start empty.
class AdjServicioTest : public ::testing::Test {
public:
    void SetUp() override
    {
        RegisterAdjuntarProviders();
        OpenLocalServer(conn);
        for (const char* t : {"GN_ADJFI", "GN_ADJUN", "GN_RADJU"})
            pgExec(QStringLiteral("DELETE FROM %1").arg(t));
        pgExec("DELETE FROM GN_WEBSE WHERE TIP_SERV = 'M'");
        // The rows of type 'M' were deleted just above, so the peer's address is the only one on
        // file and the window cannot reach another service.
        pgExec(QStringLiteral("INSERT INTO GN_WEBSE (COD_EMPR, TIP_SERV, CON_WEBS, WES_URLU) VALUES (2, 'M', 1, '%1')")
                   .arg(peer.Url()));
        const PgConnInfo& info = pgInfo();
        // The peer writes to the same database the tests query, which lets pgScalar check the rows
        // that an upload or a deletion leaves behind.
        peer.SetDatabase(info.host, info.port, info.database, info.user);
        // Adds type 2 next to type 1, which the tests also use but which is not inserted here, so
        // it has to be in the base data. ON CONFLICT leaves a row from an interrupted run in
        // place.
        pgExec("INSERT INTO BI_DOCUM (COD_EMPR, COD_DOCU, NOM_DOCU) VALUES (2, 2, 'CONTRATO') ON CONFLICT DO NOTHING");
        pgExec("DROP TABLE IF EXISTS ADJ_PRUEBA_EMPL");
        // The two-column primary key is what the button turns into key text, "2_10" for the first
        // row, and into the WHERE of the GUID write-back. ADJ_GUID accepts NULL because a record
        // has none until its first upload.
        pgExec("CREATE TABLE ADJ_PRUEBA_EMPL (COD_EMPR smallint NOT NULL, COD_EMPL integer NOT NULL, NOM_EMPL "
               "varchar(40), ADJ_GUID varchar(36), ACT_USUA varchar(8), ACT_HORA timestamp, ACT_ESTA char(1), "
               "PRIMARY KEY (COD_EMPR, COD_EMPL))");
        // The rows cover both forms of a record without GUID: NULL for 10 and 30, three blanks for
        // 20.
        pgExec("INSERT INTO ADJ_PRUEBA_EMPL (COD_EMPR, COD_EMPL, NOM_EMPL, ADJ_GUID) VALUES (2, 10, 'ANA', NULL), "
               "(2, 20, 'LUIS', '   '), (2, 30, 'EVA', NULL)");
        // The shell log outlives a single test; without this, the check that opening a file makes
        // exactly one shell call would also count earlier ones.
        ClearShellLog();
    }

    // Runs even after a fatal assertion in the test body, so the service row and the sample table
    // do not leak into the next test.
    void TearDown() override
    {
        pgExec("DELETE FROM GN_WEBSE WHERE TIP_SERV = 'M'");
        pgExec("DROP TABLE IF EXISTS ADJ_PRUEBA_EMPL");
        pgExec("DELETE FROM BI_DOCUM WHERE COD_EMPR = 2 AND COD_DOCU = 2");
        for (const char* t : {"GN_ADJFI", "GN_ADJUN", "GN_RADJU"})
            pgExec(QStringLiteral("DELETE FROM %1").arg(t));
        conn.Close();
    }

    // The window in service mode for a record of company 2 with the GUID.
    void abrir(const QString& guid, const std::function<void(TFrmAdjuntar*)>& driver,
               const QStringList& alAbrir = {})
    {
        // The window lives only for this call. Its GUID and attachment flag are copied to
        // ultimoGuid and ultimoAdjuntos before it is destroyed; if ShowModal throws, both keep the
        // values of the previous call.
        TFrmAdjuntar f(nullptr, &conn);
        f.emp_codi = 2;
        f.pro_codi = "NM200";
        f.rad_tabl = "ADJ_PRUEBA_EMPL";
        f.aud_usua = "ADMIN";
        f.TipoUsuario = "U";
        f.FInsert = 1;
        f.FDelete = 1;
        f.FModAdjuntos = true;
        f.GetSQLAdjuntos(true);
        f.SetUseGUID(true);
        f.SetGUID(guid);
        // Messages expected while the window opens are queued ahead of the modal answer. By
        // default there are none.
        for (const QString& m : alAbrir)
            Dialogs().ExpectMessage(mrOk, m);
        // The driver runs inside ShowModal, so it may capture the caller's locals by reference. A
        // failed ASSERT in the driver leaves only the driver; Close still runs and the modal call
        // can end.
        Dialogs().ExpectModal(
            [&](TForm* x) {
                auto* a = qobject_cast<TFrmAdjuntar*>(x);
                ASSERT_NE(a, nullptr);
                driver(a);
                a->Close();
            },
            "TFrmAdjuntar");
        f.ShowModal();
        ultimoGuid = f.GUID();
        ultimoAdjuntos = f.Adjuntos();
    }

    // Adds a file through the "Tipos de Documentos" tab with the type.
    void subir(TFrmAdjuntar* f, const QString& nombre, const QByteArray& data, int tipo)
    {
        const QString p = src.path() + "/" + nombre;
        Escribir(p, data);
        f->btnAdicionar->Click();
        EXPECT_TRUE(f->TbShtDocumentos->TabVisible());
        EXPECT_FALSE(f->TbShtAdjuntos->TabVisible());
        // The current record of the type list gives the upload its type, so it has to be located
        // before the file is added. With tipo 1 the attachment later lists as
        // "1/1:contrato.pdf:1:N", the third number being the type.
        ASSERT_TRUE(f->SClntDtStBiDocum->Locate("COD_DOCU", tipo));
        // The file name is queued before the click, because the click shows the open dialog and
        // finishes the upload before it returns. Afterwards the window must be back on the
        // attachments tab.
        Dialogs().ExpectOpenFile(p);
        f->BitBtnAddNativeStorage->Click();
        EXPECT_FALSE(f->TbShtDocumentos->TabVisible());
        EXPECT_TRUE(f->TbShtAdjuntos->TabVisible());
    }

    // A file the service keeps for the GUID, straight into its store.
    QString sembrar(const QList<std::pair<QString, bool>>& archivos)
    {
        QString guid;
        // The files go through the window's own upload, with type 2 and their name plus "-bytes"
        // as content: "a.txt" holds "a.txt-bytes". One window takes them all, so they share the
        // GUID given to the first.
        abrir(QString(), [&](TFrmAdjuntar* f) {
            for (const auto& [nombre, _] : archivos)
                subir(f, nombre, nombre.toUtf8() + "-bytes", 2);
        });
        guid = ultimoGuid;
        return guid;
    }

    // Writes each row as RAD_CONT/ADJ_CONT:ADJ_NOMB:TIP_DOCU:UPL_INTF, for example
    // "7/1:uno.pdf:2:N", so a whole list can be compared at once. A missing list gives "<no
    // list>", which differs from an empty one.
    static QStringList lista(TFrmAdjuntar* f)
    {
        QStringList l;
        TDataSet* d = f->ListaServicio();
        if (!d)
            return {"<no list>"};
        // The scan moves the cursor of the window's own list, and the buttons and operations
        // follow the current row, so the position is noted here and restored after the loop.
        const int rec = d->RecNo();
        for (d->First(); !d->Eof(); d->Next())
            l << QStringLiteral("%1/%2:%3:%4:%5")
                     .arg(d->FieldByName("RAD_CONT")->AsInteger())
                     .arg(d->FieldByName("ADJ_CONT")->AsInteger())
                     .arg(d->FieldByName("ADJ_NOMB")->AsString())
                     .arg(d->FieldByName("TIP_DOCU")->AsInteger())
                     .arg(d->FieldByName("UPL_INTF")->AsString());
        // The way back is relative: from row 2 to row 1 it is MoveBy(-1). An empty list has no
        // position to return to and is left alone.
        if (rec > 0)
            d->MoveBy(rec - d->RecNo());
        return l;
    }

    // Members are destroyed in reverse order, so the peer outlives the connection.
    TDocServicePeer peer;
    TSpyConnection conn;
    QTemporaryDir src;
    QTemporaryDir dst;
    QString ultimoGuid;
    bool ultimoAdjuntos = false;
};

TEST_F(AdjServicioTest, OnlineTestBothWaysAndTheListInItsShapes)
{
    // Off line: the reason in the status bar, the six list buttons off.
    TDocReply caida;
    // A code other than zero marks the service as not available, and the text that comes with it
    // is what the first status panel has to show.
    caida.Code = 3;
    caida.Text = "Repositorio en mantenimiento";
    peer.Script("IsServiceOnline", caida);
    abrir(QString(), [](TFrmAdjuntar* f) {
        EXPECT_EQ(f->SttBOnlineService->Panels()->Items(0)->Text(), "Repositorio en mantenimiento");
        for (TButton* b : {f->btnAdicionar, f->btnDescargar, f->btnDescargarTodo, f->btnAbrir, f->btnEliminar,
                           f->btnEliminarTodo})
            EXPECT_FALSE(b->Enabled()) << b->Name().toStdString();
    });
    // With the scripted refusal gone the peer answers by itself, so the same window now has to
    // find the service on line.
    peer.ClearScripts();
    abrir(QString(), [](TFrmAdjuntar* f) {
        EXPECT_EQ(f->SttBOnlineService->Panels()->Items(0)->Text(), "Servicio en Linea...");
        EXPECT_EQ(f->SttBOnlineService->Panels()->Items(1)->Text(), "OK");
        EXPECT_TRUE(f->btnAdicionar->Enabled());
        EXPECT_FALSE(f->btnDescargar->Enabled());
        EXPECT_TRUE(f->ServiceMode());
        EXPECT_FALSE(f->QryGnRadju->Active());  // the server tables stay closed in this mode
    });
    EXPECT_FALSE(ultimoAdjuntos);

    // A document element without children still means attachments.
    TDocReply vacia;
    vacia.Text = "<ADJUNTOS/>";
    peer.Script("ViewListOfAttachments", vacia);
    abrir("A-GUID", [](TFrmAdjuntar* f) {
        ASSERT_NE(f->ListaServicio(), nullptr);
        EXPECT_TRUE(f->ListaServicio()->IsEmpty());
        EXPECT_TRUE(f->Adjuntos());
    });
    EXPECT_TRUE(ultimoAdjuntos);

    // Rows in document order, whatever the children's names; one from an
    // integration interface cannot be downloaded or opened.
    TDocReply filas;
    // Both rows belong to header 7 and differ in UPL_INTF: N for an ordinary file, S for one from
    // an integration interface. The elements are named A and B on purpose, so that a reader
    // looking for one fixed row name would lose a row.
    filas.Text = "<LISTA><A><COD_EMPR>2</COD_EMPR><RAD_CONT>7</RAD_CONT><ADJ_CONT>1</ADJ_CONT><ADJ_NOMB>uno.pdf"
                 "</ADJ_NOMB><TIP_DOCU>2</TIP_DOCU><ADJ_GUID>G</ADJ_GUID><UPL_INTF>N</UPL_INTF></A><B><COD_EMPR>2"
                 "</COD_EMPR><RAD_CONT>7</RAD_CONT><ADJ_CONT>2</ADJ_CONT><ADJ_NOMB>de_orfeo.pdf</ADJ_NOMB><TIP_DOCU>3"
                 "</TIP_DOCU><ADJ_GUID>G</ADJ_GUID><UPL_INTF>S</UPL_INTF></B></LISTA>";
    peer.Script("ViewListOfAttachments", filas);
    abrir("G", [&](TFrmAdjuntar* f) {
        // lista puts the cursor back on the first row, the N one, and the enabled checks below
        // depend on that.
        EXPECT_EQ(lista(f), QStringList({"7/1:uno.pdf:2:N", "7/2:de_orfeo.pdf:3:S"}));
        TClientDataSet* l = f->ListaServicio();
        EXPECT_TRUE(l->ReadOnly());
        EXPECT_EQ(l->FieldByName("ADJ_NOMB")->DisplayLabel(), "Nombre Adjunto");
        EXPECT_EQ(l->FieldByName("TIP_DOCU")->DisplayLabel(), "Tipo Documento");
        EXPECT_EQ(l->FieldByName("ADJ_GUID")->DisplayLabel(), "Identificador Lumeria");
        EXPECT_EQ(l->FieldByName("UPL_INTF")->DisplayLabel(), "Aplica Integración");
        EXPECT_EQ(l->FieldByName("ADJ_GUID")->Size(), 36);
        EXPECT_TRUE(f->btnDescargar->Enabled());
        EXPECT_TRUE(f->btnDescargarTodo->Enabled());
        // On the S row even the button for downloading everything goes off, although the list
        // still holds an N row: the state follows the current row, not the list as a whole.
        l->Last();
        EXPECT_FALSE(f->btnDescargar->Enabled());
        EXPECT_FALSE(f->btnAbrir->Enabled());
        EXPECT_FALSE(f->btnDescargarTodo->Enabled());
        // A failed refresh keeps the list there was.
        TDocReply error;
        error.Code = 5;
        error.Text = "sin conexión";
        peer.Script("ViewListOfAttachments", error);
        TClientDataSet* antes = f->ListaServicio();
        // Back to row 7/1, which exists only in the scripted list. The peer has no such file, so
        // the deletion is refused, and the message must carry the service's own reason.
        l->First();
        Dialogs().ExpectMessage(mrOk, "^Error Eliminando Archivo: No existe el archivo$");
        f->btnEliminar->Click();  // the service does not know the row: its reason is shown
        // Compares the object and not just its content: the list must be the same dataset as
        // before, neither replaced nor emptied by the failing reply.
        EXPECT_EQ(f->ListaServicio(), antes);
        EXPECT_EQ(lista(f).size(), 2);
    });

    // A list that is not XML is an error of the refresh.
    TDocReply rota;
    rota.Text = "<ADJUNTOS><A>";
    peer.Script("ViewListOfAttachments", rota);
    // The window is built here and not through abrir so that EXPECT_THROW covers ShowModal alone;
    // an error in the preparing calls would not pass for the expected one.
    TFrmAdjuntar f(nullptr, &conn);
    f.emp_codi = 2;
    f.GetSQLAdjuntos(true, false);
    f.SetUseGUID(true);
    Dialogs().ExpectModal([](TForm*) {}, "TFrmAdjuntar");
    EXPECT_THROW(f.ShowModal(), Exception);
    Dialogs().CheckAndReset();
}

TEST_F(AdjServicioTest, UploadDownloadOpenAndDeleteReachTheServiceWithTheRowsNumbers)
{
    const QByteArray pdf = QByteArray("%PDF-1.4 contrato ") + QByteArray(5000, 'x');
    // The explicit length of 10 takes in four high bytes, the five characters of " foto" and the
    // literal's closing zero. The content thus has bytes that text handling would cut or convert;
    // with the padding it is 3010 bytes long.
    const QByteArray jpg = QByteArray("\xff\xd8\xff\xe0 foto", 10) + QByteArray(3000, '\1');
    // The first upload of a record sends an empty GUID and keeps the one
    // the service gives; the second one sends that GUID.
    abrir(QString(), [&](TFrmAdjuntar* f) {
        EXPECT_EQ(f->SClntDtStBiDocum->RecordCount(), 2);  // no type assigned to NM200: all of company 2
        subir(f, "contrato.pdf", pdf, 1);
        EXPECT_FALSE(f->GUID().isEmpty());
        EXPECT_TRUE(f->Adjuntos());
        subir(f, "foto.jpg", jpg, 1);
        EXPECT_EQ(lista(f), QStringList({"1/1:contrato.pdf:1:N", "1/2:foto.jpg:1:N"}));
    },
          {});
    const QString guid = ultimoGuid;
    QList<TDocRequest> subidas;
    // The peer records every operation, including the online test and the list requests, so the
    // uploads are picked out by name. They stay in the order they were sent, which the two GUID
    // checks need.
    for (const TDocRequest& r : peer.Requests())
        if (r.Operation == "LoadFileOnNativeStorageLumeria")
            subidas << r;
    ASSERT_EQ(subidas.size(), 2);
    auto cabecera = [](const TDocRequest& r, const QString& n) {
        for (const TDocXml& h : r.Headers)
            if (h.Name == n)
                return h.Text;
        return QStringLiteral("<none>");
    };
    EXPECT_EQ(cabecera(subidas[0], "GUID"), "");
    EXPECT_EQ(cabecera(subidas[1], "GUID"), guid);
    EXPECT_EQ(cabecera(subidas[0], "FILE"), "contrato.pdf");
    EXPECT_EQ(cabecera(subidas[0], "PROGRAMA"), "NM200");
    EXPECT_EQ(cabecera(subidas[0], "TABLA"), "ADJ_PRUEBA_EMPL");
    EXPECT_EQ(cabecera(subidas[0], "EMPRESA"), "2");
    EXPECT_EQ(peer.Files().value(guid).at(1).Bytes, jpg);
    // The stand-in keeps the server rows as the real service does.
    EXPECT_EQ(pgScalar("SELECT string_agg(A.RAD_CONT || '/' || A.ADJ_CONT || ':' || RTRIM(A.ADJ_NOMB) || ':' || "
                       "R.ADJ_GUID, ',' ORDER BY A.ADJ_CONT) FROM GN_ADJUN A JOIN GN_RADJU R USING (COD_EMPR, "
                       "RAD_CONT)")
                  .toString(),
              QStringLiteral("1/1:contrato.pdf:%1,1/2:foto.jpg:%1").arg(guid));

    abrir(guid, [&](TFrmAdjuntar* f) {
        // Download of the second row: the service gets its numbers.
        f->ListaServicio()->Last();
        peer.ClearRequests();
        Dialogs().ExpectSaveFile(dst.path() + "/foto.jpg");
        f->btnDescargar->Click();
        EXPECT_EQ(Leer(dst.path() + "/foto.jpg"), jpg);
        const TDocRequest get = peer.LastRequest();
        EXPECT_EQ(get.Operation, "GetFileFromNativeStorage");
        // KEY carries RAD_CONT and CURRENT carries ADJ_CONT, so row "1/2:foto.jpg" is asked for as
        // 1 and 2.
        EXPECT_EQ(cabecera(get, "KEY"), "1");
        EXPECT_EQ(cabecera(get, "CURRENT"), "2");
        // A failed download writes nothing and keeps the file there.
        Escribir(dst.path() + "/foto.jpg", "la de antes");
        TDocReply nada;
        nada.What = TDocReply::NilResult;
        peer.Script("GetFileFromNativeStorage", nada);
        Dialogs().ExpectSaveFile(dst.path() + "/foto.jpg");
        // The question is answered with yes, so the old content survives because the transfer
        // failed and not because the replacement was declined.
        Dialogs().ExpectMessage(mrYes, "^Ya existe un Archivo con el nombre");
        // The handler is called directly, so its exception comes straight to EXPECT_THROW.
        EXPECT_THROW(f->btnDescargarClick(nullptr), Exception);
        EXPECT_EQ(Leer(dst.path() + "/foto.jpg"), QByteArray("la de antes"));
        // Hidden files are listed as well, so a partial download left under a dotted name would
        // also fail the check.
        EXPECT_EQ(QDir(dst.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"foto.jpg"}));
        peer.ClearScripts();
        // Open: into the temporary folder, then the shell.
        f->ListaServicio()->First();
        f->btnAbrir->Click();
        const QString temporal = QDir::tempPath() + "/contrato.pdf";
        EXPECT_EQ(Leer(temporal), pdf);
        ASSERT_EQ(ShellLog().size(), 1);
        EXPECT_TRUE(ShellLog()[0].Call.startsWith("ShellExecute(\"\", \"" + temporal + "\""));
        // The file was opened from the system's temporary folder, which is not one of the
        // fixture's own folders, so nothing else here would remove it.
        QFile::remove(temporal);
        // Delete without a question: the first row goes.
        f->btnEliminar->Click();
        EXPECT_EQ(lista(f), QStringList({"1/2:foto.jpg:1:N"}));
        EXPECT_EQ(Dialogs().Shown(TDialogKind::Message).size(), 1);  // only the replace question
    });
    // The remaining file keeps number 2; deleting the first does not renumber the others.
    EXPECT_EQ(pgScalar("SELECT string_agg(ADJ_CONT::text, ',') FROM GN_ADJUN").toString(), "2");
    // Eliminar Todo: no question, the service drops the record's files.
    abrir(guid, [&](TFrmAdjuntar* f) {
        f->btnEliminarTodo->Click();
        EXPECT_TRUE(f->ListaServicio()->IsEmpty());
        // With the list empty the handler itself must throw. Calling it directly checks that
        // whatever the state of the button.
        EXPECT_THROW(f->btnEliminarTodoClick(nullptr), Exception);
    });
    EXPECT_TRUE(peer.Files().value(guid).isEmpty());
    EXPECT_EQ(pgScalar("SELECT COUNT(*) FROM GN_ADJUN").toInt(), 0);
}

TEST_F(AdjServicioTest, DescargarTodoSkipsIntegrationRowsAndNamesStayInsideTheFolder)
{
    TDocReply filas;
    // The files are uploaded before the list is scripted, so the peer really holds 1/1 and 1/2.
    // The scripted list then differs from the store only in the first name and in the origin of
    // the second file.
    const QString guid = sembrar({{"a.txt", false}, {"b.txt", false}});
    // The list says the second file came from an integration interface and
    // gives the first a name with folders.
    filas.Text = QStringLiteral("<L><X><COD_EMPR>2</COD_EMPR><RAD_CONT>1</RAD_CONT><ADJ_CONT>1</ADJ_CONT><ADJ_NOMB>"
                                "..\\..\\fuera/a.txt</ADJ_NOMB><TIP_DOCU>2</TIP_DOCU><ADJ_GUID>%1</ADJ_GUID>"
                                "<UPL_INTF>N</UPL_INTF></X><X><COD_EMPR>2</COD_EMPR><RAD_CONT>1</RAD_CONT><ADJ_CONT>2"
                                "</ADJ_CONT><ADJ_NOMB>b.txt</ADJ_NOMB><TIP_DOCU>2</TIP_DOCU><ADJ_GUID>%1</ADJ_GUID>"
                                "<UPL_INTF>S</UPL_INTF></X></L>")
                     .arg(guid);
    peer.Script("ViewListOfAttachments", filas);
    QTemporaryDir raiz;
    // The target lies two levels below raiz because the listed name climbs two levels: from
    // raiz/uno/dos, "..\..\fuera/a.txt" would land in raiz/fuera/a.txt. That is the path checked
    // at the end, still inside the temporary folder if the check fails.
    const QString destino = raiz.path() + "/uno/dos";
    QDir().mkpath(destino);
    abrir(guid, [&](TFrmAdjuntar* f) {
        Dialogs().ExpectFolder(destino);
        Dialogs().ExpectMessage(mrOk, Exacto("Proceso Terminado."));
        f->btnDescargarTodo->Click();
    });
    // Only the last part of the listed name is used, giving a.txt, and b.txt is left out because
    // its row says S.
    EXPECT_EQ(QDir(destino).entryList(QDir::Files), QStringList({"a.txt"}));
    EXPECT_EQ(Leer(destino + "/a.txt"), QByteArray("a.txt-bytes"));
    EXPECT_FALSE(QFileInfo::exists(raiz.path() + "/fuera/a.txt"));
}

// ---- the button ----

class AdjBotonTest : public AdjServicioTest {
public:
    void SetUp() override
    {
        // The base part comes first: it opens the connection the dataset and the button use, and
        // creates the table they work on.
        AdjServicioTest::SetUp();
        // Company 2 keeps server-table files in the database here.
        pgExec("UPDATE GN_PAOST SET USA_BASD = 'S' WHERE COD_EMPR = 2");
        ds = new SClientDataSet(nullptr);
        ds->SetName("QryEmpleados");
        ds->SetProviderName("DtsPTemporal");
        ds->SetRemoteServer(&conn);
        boton = new TAdjButton(nullptr);
        boton->SetName("AdjEmpleado");
        boton->SetRemoteServer(&conn);
        boton->SetEmpresa(2);
        boton->SetPrograma("NM200");
        boton->SetUsuario("NOMINA");
        boton->SetTipoUsuario("U");
        boton->SetInsert(1);
        boton->SetDelete(1);
        boton->SetModAdjuntos(true);
        // Lower case and outer blanks are deliberate: the property has to return
        // "ADJ_PRUEBA_EMPL", the form the records and statements in these tests use.
        boton->SetTable("  adj_prueba_empl ");
    }
    void TearDown() override
    {
        // The button goes before the dataset, because on destruction it gives the dataset its
        // handlers back and so still needs it alive.
        delete boton;
        delete ds;
        // The company's setting is shared with other tests and goes back to 'N'. The trigger is
        // dropped as well, in case a test stopped between creating and dropping it.
        pgExec("UPDATE GN_PAOST SET USA_BASD = 'N' WHERE COD_EMPR = 2");
        pgExec("DROP TRIGGER IF EXISTS adj_prueba_rechazo ON ADJ_PRUEBA_EMPL");
        AdjServicioTest::TearDown();
    }
    // The field list decides the button's mode: with ADJ_GUID it works through the service,
    // without it through the server tables and the key text. The ORDER BY fixes the sequence 10,
    // 20, 30 that the Next calls in the tests count on.
    void abrirDatos(bool conGuid)
    {
        ds->Close();
        ds->SetCommandText(conGuid ? "SELECT COD_EMPR, COD_EMPL, NOM_EMPL, ADJ_GUID, ACT_USUA, ACT_HORA, ACT_ESTA FROM "
                                     "ADJ_PRUEBA_EMPL ORDER BY COD_EMPL"
                                   : "SELECT COD_EMPR, COD_EMPL, NOM_EMPL FROM ADJ_PRUEBA_EMPL ORDER BY COD_EMPL");
        ds->Open();
    }
    // A header and rows in the server tables for a record (server-table mode).
    static void adjuntosPorLlave(const QString& llave, int rad, int filas)
    {
        // The rows are written behind the button's back. Its glyph shows them only after the
        // dataset next scrolls to the record whose key text equals llave, for example "2_20".
        pgExec(QStringLiteral("INSERT INTO GN_RADJU (COD_EMPR, RAD_CONT, RAD_TABL, PRO_CODI, RAD_LLAV) VALUES (2, %1, "
                              "'ADJ_PRUEBA_EMPL', 'NM200', '%2')")
                   .arg(rad)
                   .arg(llave));
        for (int i = 1; i <= filas; ++i)
            pgExec(QStringLiteral("INSERT INTO GN_ADJUN (COD_EMPR, RAD_CONT, ADJ_CONT, ADJ_NOMB, ADJ_TIPO) VALUES "
                                  "(2, %1, %2, 'f%2.txt', 'F')")
                       .arg(rad)
                       .arg(i));
    }
    // Picks the SQL calls out of everything the spy connection saw. The result is a copy, so
    // clearing conn.calls later does not change it.
    QList<TSeenCall> ejecutarSql() const
    {
        QList<TSeenCall> l;
        for (const TSeenCall& c : conn.calls)
            if (c.method == "EjecutarSQL")
                l << c;
        return l;
    }
    SClientDataSet* ds = nullptr;
    TAdjButton* boton = nullptr;
};

TEST_F(AdjBotonTest, PropertiesKeysAndGlyphs)
{
    EXPECT_EQ(boton->Table(), "ADJ_PRUEBA_EMPL");
    EXPECT_EQ(boton->Filter(), "Todos los archivos|*.*");
    EXPECT_EQ(boton->GlyphName(), "ADJ");
    EXPECT_EQ(boton->NumGlyphs(), 2);
    EXPECT_EQ(boton->Width(), 22);
    EXPECT_EQ(boton->Cursor(), crHandPoint);
    EXPECT_TRUE(boton->Flat());
    // Two images of 18 by 18 side by side, matching the NumGlyphs of 2.
    EXPECT_EQ(AdjButtonGlyph("ADJ").size(), QSize(36, 18));
    EXPECT_NE(AdjButtonGlyph("ADJ"), AdjButtonGlyph("ADJB"));
    EXPECT_EQ(LoadBitmap("adjb"), AdjButtonGlyph("ADJB"));

    abrirDatos(false);
    boton->SetDataset(ds);
    // Key text: the key fields in field order, "_" only after a non-blank text.
    EXPECT_EQ(boton->GetKeysOfTable(), "2_10");
    EXPECT_EQ(boton->GetNameOfKeys(), "COD_EMPR;COD_EMPL");
    EXPECT_EQ(boton->GetValuesOfKeys(), QVariantList({2, 10}));
    TClientDataSet mem;
    mem.FieldDefs().Add("A", ftString, 5);
    mem.FieldDefs().Add("B", ftInteger);
    mem.CreateDataSet();
    // This in-memory dataset has no provider to tell which fields are keys, so both are marked by
    // hand with pfInKey.
    for (TField* f : mem.Fields().List())
        f->SetProviderFlags(TProviderFlags{pfInUpdate, pfInWhere, pfInKey});
    mem.Append();
    // A stays null, so the text is "77" and not "_77": an empty leading key leaves no separator
    // behind.
    mem.FieldByName("B")->SetAsInteger(77);
    mem.Post();
    boton->SetDataset(&mem);
    EXPECT_EQ(boton->GetKeysOfTable(), "77");
    // mem is destroyed at the end of the test, before TearDown deletes the button, so the button
    // has to be moved off it.
    boton->SetDataset(ds);

    // The glyph follows the records (server-table mode: by key text).
    adjuntosPorLlave("2_20", 1, 1);
    ds->First();
    EXPECT_EQ(boton->GlyphName(), "ADJ");
    ds->Next();
    EXPECT_EQ(boton->GlyphName(), "ADJB");
    ds->Next();
    EXPECT_EQ(boton->GlyphName(), "ADJ");
    ds->Close();
    EXPECT_EQ(boton->GlyphName(), "ADJ");
}

TEST_F(AdjBotonTest, HooksCallTheDatasetsOwnHandlersInOrderAndAreGivenBack)
{
    abrirDatos(false);
    QStringList orden;
    // Reads the glyph at the moment the dataset's own handler runs, which shows whether the button
    // has already reacted. The null check serves the later part, where the handlers still fire
    // after the button is deleted.
    auto glifo = [this] { return boton ? boton->GlyphName() : QStringLiteral("-"); };
    // The own handlers are set before the button is attached, so that it finds them, keeps them
    // and puts its own in front.
    ds->AfterScroll = [&](TDataSet*) { orden << "propio-scroll:" + glifo(); };
    ds->BeforeDelete = [&](TDataSet* d) { orden << "propio-borrar:" + d->FieldByName("COD_EMPL")->AsString(); };
    ds->AfterClose = [&](TDataSet*) { orden << "propio-cerrar:" + glifo(); };
    boton->SetDataset(ds);
    adjuntosPorLlave("2_20", 1, 1);
    ds->Next();  // 20: the own handler first, then the glyph
    ds->Next();  // 30
    // On the move to 20 the own handler still sees ADJ, the glyph of record 10; on the move to 30
    // it sees ADJB, that of 20. The button therefore updates after the own handler.
    EXPECT_EQ(orden, QStringList({"propio-scroll:ADJ", "propio-scroll:ADJB"}));
    EXPECT_EQ(boton->GlyphName(), "ADJ");
    // Delete guard: the record with attachments stays, the own handler is
    // not called; the one without goes and the own handler runs first.
    orden.clear();
    ds->Prior();
    try {
        ds->Delete();
        ADD_FAILURE() << "deleted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Registro no puede ser eliminado. Existen archivos adjuntos asociados.!!!");
    }
    EXPECT_EQ(pgScalar("SELECT COUNT(*) FROM ADJ_PRUEBA_EMPL").toInt(), 3);
    ds->Next();
    orden.clear();
    ds->Delete();
    // Only the first entry is checked, since a deletion may also scroll and log more after it.
    EXPECT_EQ(orden.first(), "propio-borrar:30");
    EXPECT_EQ(pgScalar("SELECT string_agg(COD_EMPL::text, ',' ORDER BY COD_EMPL) FROM ADJ_PRUEBA_EMPL").toString(),
              "10,20");
    orden.clear();
    ds->Close();
    EXPECT_EQ(orden, QStringList({"propio-cerrar:ADJ"}));

    // Another dataset: the first gets its handlers back.
    SClientDataSet otro(nullptr);
    boton->SetDataset(&otro);
    orden.clear();
    // Opening lands on the first record and fires AfterScroll. The own handler must run once,
    // without the button in between.
    ds->Open();
    EXPECT_EQ(orden, QStringList({"propio-scroll:ADJ"}));
    // A destroyed button leaves the dataset working with its own handlers.
    boton->SetDataset(ds);
    delete boton;
    boton = nullptr;
    orden.clear();
    ds->Next();
    ds->Close();
    // One entry for the scroll and one for the close: the own handlers were neither lost nor
    // doubled.
    EXPECT_EQ(orden.size(), 2);
    // Without handlers of its own the dataset ends with none.
    SClientDataSet limpio(nullptr);
    {
        // The inner block destroys this button while limpio still exists. The check inside it
        // shows that a hook was really installed, so the empty handlers afterwards mean it was
        // taken away.
        TAdjButton b(nullptr);
        b.SetDataset(&limpio);
        EXPECT_TRUE(bool(limpio.AfterScroll));
    }
    EXPECT_FALSE(bool(limpio.AfterScroll));
    EXPECT_FALSE(bool(limpio.BeforeDelete));
    EXPECT_FALSE(bool(limpio.AfterClose));
    boton = new TAdjButton(nullptr);
}

TEST_F(AdjBotonTest, FieldsManualWithoutKeyTextDisablesTheButton)
{
    // Attaching with FieldsManual on and no key text must pass without error, since it happens
    // outside the try; the error belongs to the first scroll.
    boton->SetFieldsManual(true);
    abrirDatos(false);
    boton->SetDataset(ds);
    try {
        ds->Next();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Error en AdjButton: Se encuentra Activa la Propiedad FieldsManual, Pero No Se ha "
                               "Asignado la Propiedad FieldsPrimary.\rDebe Asignarla en el Evento AfterScroll del "
                               "DataSet QryEmpleados");
    }
    EXPECT_FALSE(boton->Enabled());
    // With the key text given, the look-up uses it.
    adjuntosPorLlave("EMPLEADO-20", 1, 2);
    // The failed look-up disabled the button, and the test switches it on again itself before
    // giving the key text.
    boton->SetEnabled(true);
    boton->FieldsPrimary()->SetText("EMPLEADO-20");
    // The dataset moves on to another record, yet the glyph becomes ADJB: the look-up goes by the
    // text "EMPLEADO-20" and not by the record's own key fields.
    ds->Next();
    EXPECT_EQ(boton->GlyphName(), "ADJB");
}

TEST_F(AdjBotonTest, TheClickInEachStateAndItsChecks)
{
    TAdjButton suelto(nullptr);
    struct Caso {
        std::function<void()> preparar;
        QString mensaje;
    };
    // The cases build on each other. Each preparar supplies what the previous message asked for on
    // the same button, so the next check is reached; reordering them would change the messages.
    const Caso casos[] = {
        {[&] {}, "La propiedad Remoteserver no ha sido asignada..."},
        {[&] { suelto.SetRemoteServer(&conn); }, "La propiedad Dataset no ha sido asignada..."},
        {[&] {
             // The sample records end at 30, so a selection above 1000 is open but empty.
             pgExec("DELETE FROM ADJ_PRUEBA_EMPL WHERE COD_EMPL > 1000");
             ds->Close();
             ds->SetCommandText("SELECT COD_EMPR, COD_EMPL, NOM_EMPL FROM ADJ_PRUEBA_EMPL WHERE COD_EMPL > 1000");
             ds->Open();
             suelto.SetDataset(ds);
         },
         "No ha seleccionado registros para asociar archivos..."},
        {[&] {
             abrirDatos(false);
             // The records are back by now, so the only thing left to refuse is the table name,
             // and one made of blanks counts as missing.
             suelto.SetTable("   ");
         },
         "No ha ingresado un valor para la propiedad Tabla..."},
    };
    int clics = 0;
    suelto.OnClick = [&](TComponent*) { ++clics; };
    for (const Caso& c : casos) {
        c.preparar();
        try {
            suelto.Click();
            ADD_FAILURE() << "no error: " << c.mensaje.toStdString();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.mensaje);
        }
    }
    EXPECT_EQ(clics, 4);  // the inherited click runs first, every time
    // Inserting: nothing beyond the inherited click, not even the table check.
    ds->Append();
    suelto.Click();
    EXPECT_EQ(clics, 5);
    ds->Cancel();
    // The next part attaches boton to the same dataset. Letting go here keeps the two buttons from
    // hooking it together, and suelto from holding it at its end.
    suelto.SetDataset(nullptr);

    // Browsing and editing: the window opens for the record with the
    // button's values; the derived key text lands in FieldsPrimary.
    abrirDatos(false);
    boton->SetDataset(ds);
    boton->SetMaximoArchivos(3);
    boton->SetFilter("PDF|*.pdf");
    ds->Next();
    // The same record is opened twice, first in browse state and then in edit state, and both must
    // pass the same values to the window.
    for (bool editar : {false, true}) {
        if (editar)
            ds->Edit();
        Dialogs().ExpectModal(
            [&](TForm* x) {
                auto* f = qobject_cast<TFrmAdjuntar*>(x);
                ASSERT_NE(f, nullptr);
                // FFrmAdjuntar points to the window only while it is open; after the click it has
                // to be null again.
                EXPECT_EQ(boton->FFrmAdjuntar, f);
                EXPECT_EQ(f->rad_llav, "2_20");
                EXPECT_EQ(f->rad_tabl, "ADJ_PRUEBA_EMPL");
                EXPECT_EQ(f->aud_usua, "NOMINA");
                EXPECT_EQ(f->pro_codi, "NM200");
                EXPECT_EQ(f->FMaximoArchivos, 3);
                EXPECT_EQ(f->AbrirArchivo->Filter(), "PDF|*.pdf");
                EXPECT_EQ(f->FDataSetName, "QryEmpleados");
                EXPECT_FALSE(f->FNullValKeys);
                EXPECT_FALSE(f->ServiceMode());  // no ADJ_GUID field: server tables
                f->Close();
            },
            "TFrmAdjuntar");
        boton->Click();
        EXPECT_EQ(boton->FFrmAdjuntar, nullptr);
        EXPECT_EQ(boton->FieldsPrimary()->Text().trimmed(), "2_20");
        EXPECT_EQ(boton->GlyphName(), "ADJ");
    }
    ds->Cancel();
}

TEST_F(AdjBotonTest, TheGuidIsWrittenBackOnceWithTheKeyCondition)
{
    abrirDatos(true);
    boton->SetDataset(ds);
    ds->Locate("COD_EMPL", 20);  // ADJ_GUID blank: counts as none
    EXPECT_EQ(boton->GlyphName(), "ADJ");
    // Attaching and moving the dataset may already have made server calls; clearing them leaves
    // only those of the click to count.
    conn.calls.clear();
    Dialogs().ExpectModal(
        [&](TForm* x) {
            auto* f = qobject_cast<TFrmAdjuntar*>(x);
            EXPECT_TRUE(f->ServiceMode());
            EXPECT_EQ(f->GUID(), "");
            subir(f, "cv.pdf", "curriculum", 2);
            f->Close();
        },
        "TFrmAdjuntar");
    boton->Click();
    EXPECT_EQ(boton->GlyphName(), "ADJB");
    // The peer had no files before this upload, so its first key is the GUID just given.
    const QString guid = peer.Files().firstKey();
    const QList<TSeenCall> sql = ejecutarSql();
    ASSERT_EQ(sql.size(), 1);
    // The first argument is a flat list: the statement, then its values in the order of the
    // placeholders. That makes seven: text, GUID, user, time, state and the two keys. The time at
    // index 3 changes with each run and is not compared.
    const QVariantList p = sql[0].args[0].toList();
    ASSERT_EQ(p.size(), 7);
    EXPECT_EQ(p[0].toString(), " UPDATE ADJ_PRUEBA_EMPL SET ADJ_GUID = :P_ADJ_GUID    , ACT_USUA = :P_ACT_USUA    , "
                               "ACT_HORA = :P_ACT_HORA    , ACT_ESTA = :P_ACT_ESTA  WHERE COD_EMPR = :P_COD_EMPR AND "
                               "COD_EMPL = :P_COD_EMPL ");
    EXPECT_EQ(p[1].toString(), guid);
    EXPECT_EQ(p[2].toString(), "NOMINA");
    EXPECT_EQ(p[4].toString(), "M");
    EXPECT_EQ(p[5].toInt(), 2);
    EXPECT_EQ(p[6].toInt(), 20);
    EXPECT_EQ(pgScalar("SELECT ADJ_GUID || '|' || ACT_USUA || '|' || ACT_ESTA FROM ADJ_PRUEBA_EMPL WHERE COD_EMPL = 20")
                  .toString(),
              guid + "|NOMINA|M");
    // Reopened on the same record, which now carries the GUID.
    EXPECT_EQ(ds->FieldByName("COD_EMPL")->AsInteger(), 20);
    EXPECT_EQ(ds->FieldByName("ADJ_GUID")->AsString(), guid);
    EXPECT_EQ(boton->GlyphName(), "ADJB");
    // Its deletion guard reads the service's rows by GUID.
    EXPECT_THROW(ds->Delete(), Exception);

    // A record whose GUID is set: no write-back.
    conn.calls.clear();
    Dialogs().ExpectModal(
        [&](TForm* x) {
            auto* f = qobject_cast<TFrmAdjuntar*>(x);
            EXPECT_EQ(f->GUID(), guid);
            subir(f, "cv2.pdf", "otro", 2);
            f->Close();
        },
        "TFrmAdjuntar");
    boton->Click();
    EXPECT_TRUE(ejecutarSql().isEmpty());
    // The second file joined the first under the existing GUID, which is why the record needed no
    // new statement.
    EXPECT_EQ(peer.Files().value(guid).size(), 2);

    // In edit state the pending edit stays and the record takes the GUID in place.
    ds->Locate("COD_EMPL", 10);
    ds->Edit();
    // This change is not posted yet. A reopening of the dataset after the upload, as happens in
    // browse state, would lose it, so its survival shows that the edit was left alone.
    ds->FieldByName("NOM_EMPL")->SetAsString("ANA MARIA");
    Dialogs().ExpectModal(
        [&](TForm* x) {
            subir(qobject_cast<TFrmAdjuntar*>(x), "cedula.jpg", "cedula", 2);
            qobject_cast<TFrmAdjuntar*>(x)->Close();
        },
        "TFrmAdjuntar");
    boton->Click();
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(ds->FieldByName("NOM_EMPL")->AsString(), "ANA MARIA");
    const QString guid10 = ds->FieldByName("ADJ_GUID")->AsString();
    EXPECT_FALSE(guid10.isEmpty());
    EXPECT_NE(guid10, guid);
    // One Post stores the edited name and the GUID together, and the row read back has both.
    ds->Post();
    EXPECT_EQ(pgScalar("SELECT NOM_EMPL || '|' || ADJ_GUID FROM ADJ_PRUEBA_EMPL WHERE COD_EMPL = 10").toString(),
              "ANA MARIA|" + guid10);
}

TEST_F(AdjBotonTest, ARefusedWriteBackDropsTheFilesAndAMissingKeyKeepsThem)
{
    abrirDatos(true);
    boton->SetDataset(ds);
    ds->Locate("COD_EMPL", 30);
    // The trigger makes the database refuse each update of the table with a known text, so the
    // write-back fails after the upload has succeeded. OR REPLACE allows the function to exist
    // from an earlier run.
    pgExec("CREATE OR REPLACE FUNCTION adj_prueba_rechazo() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE "
           "EXCEPTION 'registro bloqueado'; END $$");
    pgExec("CREATE TRIGGER adj_prueba_rechazo BEFORE UPDATE ON ADJ_PRUEBA_EMPL FOR EACH ROW EXECUTE FUNCTION "
           "adj_prueba_rechazo()");
    QString guid;
    Dialogs().ExpectModal(
        [&](TForm* x) {
            auto* f = qobject_cast<TFrmAdjuntar*>(x);
            subir(f, "a.pdf", "a", 2);
            // The GUID is taken while the window is open, because a refused write-back leaves no
            // trace of it in the record.
            guid = f->GUID();
            f->Close();
        },
        "TFrmAdjuntar");
    try {
        boton->Click();
        ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
        // The dot has to match line breaks too, since the message has several lines and the
        // database's own text may add more. The two parameters at the end, "2 - 30", are the key
        // values of the record.
        const QRegularExpression forma(
            "^Error Actualizando ADJ_PRUEBA_EMPL : .*registro bloqueado.* \r\rSe eliminaron los Adjuntos "
            "Cargados\\.\rConsulta Ejecutada: < UPDATE ADJ_PRUEBA_EMPL SET ADJ_GUID = :P_ADJ_GUID .* WHERE COD_EMPR "
            "= :P_COD_EMPR AND COD_EMPL = :P_COD_EMPL >\rADJ_GUID: " +
                QRegularExpression::escape(guid) + "\rParámetros: 2 - 30$",
            QRegularExpression::DotMatchesEverythingOption);
        EXPECT_TRUE(forma.match(e.Message()).hasMatch()) << e.Message().toStdString();
    }
    EXPECT_EQ(boton->GlyphName(), "ADJ");
    // After the refusal no record refers to these files, so the button had them deleted from the
    // service.
    EXPECT_TRUE(peer.Files().value(guid).isEmpty());
    // The last part of the test updates this same record and expects success, so the trigger
    // cannot stay.
    pgExec("DROP TRIGGER adj_prueba_rechazo ON ADJ_PRUEBA_EMPL");

    // A dataset without key fields: no statement, the files stay.
    ds->Close();
    // Neither COD_EMPR nor COD_EMPL is selected, so there is no key from which a WHERE could be
    // built, and an UPDATE without one would touch every row.
    ds->SetCommandText("SELECT NOM_EMPL, ADJ_GUID FROM ADJ_PRUEBA_EMPL WHERE COD_EMPL = 30");
    ds->Open();
    // With no key fields the key text cannot be derived, so it is given by hand; otherwise the
    // click would have no text for the record.
    boton->SetFieldsManual(true);
    boton->FieldsPrimary()->SetText("EVA");
    conn.calls.clear();
    Dialogs().ExpectModal(
        [&](TForm* x) {
            auto* f = qobject_cast<TFrmAdjuntar*>(x);
            subir(f, "b.pdf", "b", 2);
            guid = f->GUID();
            f->Close();
        },
        "TFrmAdjuntar");
    try {
        boton->Click();
        ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith("Error Actualizando ADJ_PRUEBA_EMPL : el DataSet \"QryEmpleados\" no tiene "
                                           "campos llave"))
            << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("Los Adjuntos Cargados se conservan."));
    }
    EXPECT_TRUE(ejecutarSql().isEmpty());
    EXPECT_EQ(peer.Files().value(guid).size(), 1);
    EXPECT_TRUE(pgScalar("SELECT ADJ_GUID FROM ADJ_PRUEBA_EMPL WHERE COD_EMPL = 30").isNull());

    // FieldsManual with key fields: the write-back still takes them.
    abrirDatos(true);
    // FieldsManual and the text "EVA" are still set from the part before, while the dataset now
    // has its key fields again.
    ds->Locate("COD_EMPL", 30);
    conn.calls.clear();
    Dialogs().ExpectModal(
        [&](TForm* x) {
            auto* f = qobject_cast<TFrmAdjuntar*>(x);
            EXPECT_EQ(f->rad_llav, "EVA");
            subir(f, "c.pdf", "c", 2);
            guid = f->GUID();
            f->Close();
        },
        "TFrmAdjuntar");
    boton->Click();
    ASSERT_EQ(ejecutarSql().size(), 1);
    // The condition names the key fields and not "EVA": the manual text identifies the record for
    // the window, but plays no part in the UPDATE.
    EXPECT_TRUE(ejecutarSql()[0].args[0].toList()[0].toString().contains("WHERE COD_EMPR = :P_COD_EMPR AND COD_EMPL"));
    EXPECT_EQ(pgScalar("SELECT ADJ_GUID FROM ADJ_PRUEBA_EMPL WHERE COD_EMPL = 30").toString(), guid);
}

}  // namespace
