// The maker's libraries of the forms, loaded by name from the build's
// stand-ins: what each entry point does (read back from the journal, the
// dialogs shown, the hand-off file, the outbox message with its CSV part,
// the GN_DGRAF rows and the chart pictures), the load-failure messages, a
// library lacking entry points, and which libraries are loaded once.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "ancestors/MakerLibraries.h"
#include "platform/appserver/MConnect.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysExceptions.h"
#include "platform/core/WinPaths.h"
#include "platform/db/ADConnection.h"
#include "platform/db/DBClient.h"
#include "platform/office/frxClass.h"
#include "platform/office/frxDesign.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "AncestorsFixture.h"
#include "support/PgFixture.h"
#include "support/QtPrinters.h"

using namespace ostrak::test;

namespace {

// A file that cannot be opened reads as an empty string, just like an empty one. Equality checks
// on the text then fail plainly, but a check that some text is absent would pass, so such a check
// needs another one that proves the file was there.
QString ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

using MakerLibrariesTest = TStandInsTest;

// ---- loading ----

TEST_F(MakerLibrariesTest, EachLibraryThatCannotLoadRaisesItsMessageAndResetsTheCursor)
{
    QTemporaryDir empty;
    // A file of the right name that is no library loads no better than none.
    QFile junk(empty.filePath("libMailLib.so"));
    // Opening for writing creates the file. ASSERT stops the test here if that fails, since the
    // MailLib row below depends on the file being present.
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a library");
    junk.close();
    // From here the search path holds only the junk file, so MailLib is found but cannot be
    // loaded, while ErrorLib, ReportLib and ChartLib are not found at all. Both situations must
    // end in the same kind of exception.
    qputenv("OSTRAK_LIB_PATH", empty.path().toUtf8());

    // Each row wraps a different entry point in a std::function, so one loop can drive them all.
    // The message is the full text and is compared for equality, accents included.
    struct Case {
        const char* what;
        std::function<void()> call;
        QString message;
    };
    const Case cases[] = {
        {"ErrorLib", [] { MostrarErrorLib(0, "Empleados", nullptr); },
         QStringLiteral("No se ha sido posible cargar la librería de Errores: ErrorLib.dll.")},
        {"ReportLib", [] { MostrarPantallaReportes(); },
         QStringLiteral("No se ha sido posible cargar la librería de Reportes: ReportLib.dll.")},
        {"MailLib", [] { GenerarCorreo(0, nullptr, "NOMINA", "ANA", "clave", "SELECT 1"); },
         QStringLiteral("No se ha sido posible cargar la librería de Correos: MailLib.dll.")},
        {"ChartLib", [] { EditarGraficaDinamica(0, nullptr, "NOMINA"); },
         QStringLiteral("No se ha sido posible cargar la librería Gráficos: ChartLib.dll.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // Override cursors form a stack in Qt. Two are pushed so that undoing just one of them
        // would leave the wait cursor in place and fail the check after the catch.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            c.call();
            // This records a failure without leaving the loop, so the remaining libraries are
            // still tried.
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            // The handler would also catch a descendant of Exception, so the exact class name is
            // compared as well.
            EXPECT_EQ(e.ClassName(), "Exception");
            EXPECT_EQ(e.Message(), c.message);
        }
        // A null override cursor means the whole stack was emptied. It also gives the next row a
        // clean start.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    // A missing ParamStore is only an empty hand-off.
    EXPECT_EQ(LeerParametrosMenu(), "");
    // Storing reports the missing library through its result and raises nothing, unlike the four
    // commands above.
    EXPECT_FALSE(DejarParametrosMenu("X"));
    // The absent journal shows that no library code ran in any of the calls above.
    EXPECT_TRUE(QFile::exists(JournalFile()) == false);
}

TEST_F(MakerLibrariesTest, LibrariesAreLoadedOnceAndParamStoreAtEveryStartUp)
{
    for (int i = 0; i < 2; ++i) {
        // The answer to the dialog has to be queued before the call, because the call shows the
        // dialog modally and returns after it has been closed.
        Dialogs().ExpectModal([](TForm* f) { Find<QPushButton>(f, "BtnCerrar")->click(); }, "",
                              "Administrador de Reportes");
        MostrarPantallaReportes();
    }
    // Two commands with one load: the handle is kept after the first call, while the entry point
    // itself runs each time, as the two journal lines show.
    EXPECT_EQ(MakerLibraryLoadCount(TMakerLibrary::ReportLib), 1);
    EXPECT_EQ(Journal("ReportLib"), QStringList({"MostrarPantalla()", "MostrarPantalla()"}));

    // The handle stays even when the library can no longer be found.
    qputenv("OSTRAK_LIB_PATH", home.path().toUtf8());
    Dialogs().ExpectModal([](TForm* f) { Find<QPushButton>(f, "BtnCerrar")->click(); });
    MostrarPantallaReportes();
    EXPECT_EQ(MakerLibraryLoadCount(TMakerLibrary::ReportLib), 1);

    // The path must be valid again here because ParamStore, unlike ReportLib, is loaded afresh by
    // each call. Three reads therefore give a load count of 3, and with the previous path nothing
    // would be found.
    qputenv("OSTRAK_LIB_PATH", OSTRAK_STANDIN_DIR);
    LeerParametrosMenu();
    LeerParametrosMenu();
    LeerParametrosMenu();
    EXPECT_EQ(MakerLibraryLoadCount(TMakerLibrary::ParamStore), 3);
}

TEST_F(MakerLibrariesTest, AMissingEntryPointMakesTheCommandDoNothing)
{
    // This directory holds a ChartLib that exports only one of the four chart entry points. A
    // library that cannot be loaded raises, but a missing entry point must end quietly: the next
    // three commands neither throw nor leave a journal line.
    qputenv("OSTRAK_LIB_PATH", OSTRAK_CHARTLIB_PARCIAL_DIR);
    TClientDataSet data;
    GenerarGrafica(0, nullptr, &data, "NOMINA", "ANA");
    EditarGraficaDinamica(0, nullptr, "NOMINA");
    EliminarGraficaDinamica(0, nullptr, "NOMINA");
    EXPECT_TRUE(Journal("ChartLib").isEmpty());
    // The library did load: its one entry point answers.
    AbrirGraficaDinamica(0, nullptr, 3, "NOMINA", &data);
    // The word "parcial" comes from this reduced library. The complete one writes the same entry
    // without it, so the line also proves which library answered.
    EXPECT_EQ(Journal("ChartLib"), QStringList{"FAbrirGraficaDinamica(3|NOMINA|parcial)"});
    // Four commands share one load, so failing to find an entry point does not make the library
    // load again.
    EXPECT_EQ(MakerLibraryLoadCount(TMakerLibrary::ChartLib), 1);
}

// ---- ErrorLib ----

TEST_F(MakerLibrariesTest, ErrorLibShowsTheExceptionByKindAndLogsIt)
{
    // The table below holds pointers to these five objects, so they must live as long as it does.
    // They are only passed along and are not thrown.
    const EADDBEngineException engine(QStringLiteral("llave duplicada"), ekUKViolated,
                                      QStringLiteral("PK_EMPLE"), QStringLiteral("23505"));
    const EDatabaseError plain(QStringLiteral("Field 'X' not found"));
    const EConvertError convert(QStringLiteral("'abc' is not a valid integer value"));
    const EOutOfResources resources(QStringLiteral("sin memoria de ventanas"));
    const Exception other(QStringLiteral("algo falló"));
    struct Case {
        const Exception* error;
        QString kind;
        QStringList shown;
    };
    // The order of the rows matters: the log check at the end reads log[1], which is the engine
    // error in the second row. Both database errors map to "D", but only the engine error must
    // also show its kind and the object concerned. No error at all gives "G", and a plain
    // Exception falls through to "X".
    const Case cases[] = {
        {nullptr, "G", {"Error general", "no se tiene más información"}},
        {&engine,
         "D",
         {"Error de base de datos", "Clase: EADDBEngineException", "Mensaje: llave duplicada",
          "Tipo: " + ADExceptionKindName(ekUKViolated), "Objeto: PK_EMPLE"}},
        {&plain, "D", {"Error de base de datos", "Clase: EDatabaseError", "Mensaje: Field 'X' not found"}},
        {&convert,
         "C",
         {"Error de conversión", "Clase: EConvertError", "'abc' is not a valid integer value"}},
        {&resources, "R", {"Recursos del sistema", "Clase: EOutOfResources"}},
        {&other, "X", {"Error de la aplicación", "Clase: Exception", "Mensaje: algo falló"}},
    };
    // Counts the calls made so far. Journal and log must grow by exactly one line per call, so a
    // row that wrote nothing, or wrote twice, is caught.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.toStdString());
        // The letter is checked here on its own and again as the second field of the journal line,
        // so the classification and the value that reaches the library must agree.
        EXPECT_EQ(ErrorKindLetter(c.error), c.kind);
        Dialogs().ExpectMessage(mrOk, "", "^Empleados$");
        MostrarErrorLib(0, "Empleados", c.error);
        ++n;
        // Guards the last() call that follows, which must not be made on an empty list.
        ASSERT_FALSE(Dialogs().Shown().isEmpty());
        const TDialogRequest shown = Dialogs().Shown().last();
        EXPECT_EQ(shown.DlgType, mtError);
        for (const QString& part : c.shown)
            EXPECT_TRUE(shown.Text.contains(part))
                << shown.Text.toStdString() << " lacks " << part.toStdString();
        // Without an exception object there is no class to name, so the general text must not
        // carry that line.
        if (!c.error) {
            EXPECT_FALSE(shown.Text.contains("Clase:"));
        }
        const QStringList calls = Journal("ErrorLib");
        ASSERT_EQ(calls.size(), n);
        // Only the title and the kind letter are fixed here, for example
        // "PGnMostrarError(Empleados|D|" for the engine error. The rest of the line may vary.
        EXPECT_TRUE(calls.last().startsWith("PGnMostrarError(Empleados|" + c.kind + "|"))
            << calls.last().toStdString();
    }
    // Skipping empty parts drops the piece after the final line break, so the size equals the
    // number of log lines. A missing log gives size 0 and stops at the ASSERT before log[1] is
    // read.
    const QStringList log =
        ReadFile(MapWindowsPath("C:\\OSTRAK\\ErrorLib\\errores.log")).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(log.size(), n);
    // The tab in front of the title means that at least one field precedes it. That field is left
    // unchecked.
    EXPECT_TRUE(log[1].contains("\tEmpleados\tD\tEADDBEngineException\tllave duplicada"))
        << log[1].toStdString();
    EXPECT_EQ(MakerLibraryLoadCount(TMakerLibrary::ErrorLib), 1);
}

TEST_F(MakerLibrariesTest, OutOfMemoryIsRaisedAgainWithoutCallingErrorLib)
{
    const EOutOfMemory error(QStringLiteral("Out of memory"));
    // This kind is the exception to the routing tested above: it leaves MostrarErrorLib with its
    // own type, and neither the library nor a dialog is involved.
    EXPECT_THROW(MostrarErrorLib(0, "Empleados", &error), EOutOfMemory);
    EXPECT_TRUE(Journal("ErrorLib").isEmpty());
    EXPECT_TRUE(Dialogs().Shown().isEmpty());
}

// ---- ParamStore ----

TEST_F(MakerLibrariesTest, TheHandOffIsStoredPerUserAndConsumedAtStartUp)
{
    EXPECT_EQ(LeerParametrosMenu(), "");  // none left: empty
    ASSERT_TRUE(DejarParametrosMenu("USUARIO=ANA;EMPRESA=1;ñ"));
    // The test does not fix the file's name. It lists the directory, requires exactly one entry
    // and reads that one.
    const QStringList stored = QDir(home.filePath("ParamStore")).entryList(QDir::Files);
    ASSERT_EQ(stored.size(), 1);
    // The "ñ" checks the encoding as well as the text: it must be stored as UTF-8 and come back
    // unchanged through the library.
    EXPECT_EQ(ReadFile(home.filePath("ParamStore/" + stored[0])), "USUARIO=ANA;EMPRESA=1;ñ");
    EXPECT_EQ(LeerParametrosMenu(), "USUARIO=ANA;EMPRESA=1;ñ");
    EXPECT_TRUE(QDir(home.filePath("ParamStore")).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(LeerParametrosMenu(), "");
    // The order shows how the text is consumed. A read that finds something is followed by
    // SetParams() with no text, which clears it, while the first and last reads find nothing and
    // clear nothing. One store and three reads therefore give five lines.
    EXPECT_EQ(Journal("ParamStore"),
              QStringList({"GetParams()", "SetParams(USUARIO=ANA;EMPRESA=1;ñ)",
                           "GetParams(USUARIO=ANA;EMPRESA=1;ñ)", "SetParams()", "GetParams()"}));
}

// ---- ReportLib ----

TEST_F(MakerLibrariesTest, ReportManagerListsTheStoredReportsAndPreviewsTheChosenOne)
{
    // The reports are written into the mapped Windows folder that the report manager lists, so
    // they must exist before the dialog opens.
    const QString folder = MapWindowsPath("C:\\OSTRAK\\Reportes");
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        // Page, band and memo are each created under the previous object, which is why nothing is
        // deleted by hand. The block ends the report's life before the manager opens the saved
        // file.
        TfrxReport report;
        auto* page = new TfrxReportPage(&report);
        page->SetName("Page1");
        auto* band = new TfrxHeader(page);
        band->SetName("Header1");
        band->SetBounds(0, 0, 700, 20);
        auto* memo = new TfrxMemoView(band);
        memo->SetName("Memo1");
        memo->SetText("Nómina de marzo");
        memo->SetBounds(0, 0, 300, 18);
        report.SaveToFile(folder + "/Nomina.fr3");
    }
    // This file has the right extension but is no report, so it must be listed and then refused on
    // opening. The text file below has another extension and must not be listed at all.
    QFile broken(folder + "/Roto.fr3");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<html>no es un reporte</html>");
    broken.close();
    QFile other(folder + "/notas.txt");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    QStringList listed;
    // Starts at -1 so that a preview which never appeared cannot be mistaken for one with a page
    // count.
    int pages = -1;
    // Three dialogs are queued in the order in which they appear. The manager comes first, and
    // while its handler is still running, the clicks bring up the message about Roto.fr3 and then
    // the preview of Nomina.fr3.
    Dialogs().ExpectModal(
        [&](TForm* f) {
            auto* list = Find<QListWidget>(f, "LstReportes");
            for (int i = 0; i < list->count(); ++i)
                listed << list->item(i)->text();
            list->setCurrentRow(1);  // Roto.fr3
            Find<QPushButton>(f, "BtnAbrir")->click();
            list->setCurrentRow(0);  // Nomina.fr3
            Find<QPushButton>(f, "BtnAbrir")->click();
            Find<QPushButton>(f, "BtnCerrar")->click();
        },
        "", "Administrador de Reportes");
    Dialogs().ExpectMessage(mrOk, "Roto\\.fr3");
    Dialogs().ExpectModal(
        [&](TForm* f) {
            auto* preview = dynamic_cast<TfrxPreviewForm*>(f);
            // A failing ASSERT leaves only this lambda, not the test. In that case pages keeps -1
            // and the check after the call fails too.
            ASSERT_NE(preview, nullptr);
            pages = preview->PageCount();
            f->SetModalResult(mrOk);
        },
        "TfrxPreviewForm");
    MostrarPantallaReportes();
    // The handler picks its rows by position, so this comparison also confirms that row 0 and row
    // 1 were the intended files.
    EXPECT_EQ(listed, QStringList({"Nomina.fr3", "Roto.fr3"}));
    EXPECT_EQ(pages, 1);
    // The broken report leaves its line too, so the journal records the attempt to open and not
    // its success.
    EXPECT_EQ(Journal("ReportLib"),
              QStringList({"MostrarPantalla()", "Abrir(Roto.fr3)", "Abrir(Nomina.fr3)"}));
}

// ---- over the application server ----

class MakerLibrariesServerTest : public MakerLibrariesTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp only returns from that function. This macro turns it
        // into a return from here, so the connection is not opened on a half-prepared fixture.
        ASSERT_NO_FATAL_FAILURE(MakerLibrariesTest::SetUp());
        // The server must be registered before the connection opens, because the connection finds
        // it by its ProgID.
        RegisterLocalAppServer();
        conn.SetServerName(OstrakAppServerProgID);
        conn.Open();
        pgExec("DROP TABLE IF EXISTS T_DATOS");
        pgExec(
            "CREATE TABLE T_DATOS (ID integer PRIMARY KEY, AREA varchar(30), CANTIDAD integer, FECHA date)");
        // The rows are picked for the CSV rules: one value contains a comma, one contains quotes,
        // and one number is negative.
        pgExec(
            "INSERT INTO T_DATOS VALUES (1, 'Ventas', 12, '2024-03-01'), (2, 'Planta, norte', 30, NULL), "
            "(3, 'Dice \"hola\"', -4, '2024-03-03')");
        pgExec("DELETE FROM GN_DGRAF");
    }

    void openData(TClientDataSet& cds)
    {
        cds.SetRemoteServer(&conn);
        cds.SetProviderName("DtsPTemporal");
        // The fixed order makes ID 2 the second record, which the chart test relies on when it
        // compares RecNo.
        cds.SetCommandText("SELECT ID, AREA, CANTIDAD, FECHA FROM T_DATOS ORDER BY ID");
        cds.Open();
    }

    // A directory that does not exist lists as empty, so "nothing written" holds whether or not
    // the library created the folder.
    QStringList outbox() const
    {
        return QDir(MapWindowsPath("C:\\OSTRAK\\Correo\\Salida")).entryList({"*.eml"}, QDir::Files);
    }

    static QString charts(const QString& programa)
    {
        // Gives all charts of one program as a single string, ordered by number, such as
        // "4:Antigua:AREA:ID". With no rows string_agg yields NULL, which becomes an empty string,
        // and a row with a NULL column drops out because || with NULL is NULL.
        return pgScalar(
                   "SELECT string_agg(RMT_DGRA || ':' || NOM_DGRA || ':' || ETI_DGRA || ':' || VAL_DGRA, ',' "
                   "ORDER BY RMT_DGRA) FROM GN_DGRAF WHERE FOR_DGRA = '" +
                   programa + "'")
            .toString();
    }

    TDCOMConnection conn;
};

// The part of a multipart message whose headers name the file.
QByteArray AttachmentOf(const QByteArray& mail, const QByteArray& fileName)
{
    // The quotes around the boundary are optional. The capture ends at a quote, a semicolon or a
    // line break, so parameters that follow it are left out.
    const QRegularExpression boundaryRe(QStringLiteral("boundary=\"?([^\"\\r\\n;]+)\"?"));
    const auto m = boundaryRe.match(QString::fromLatin1(mail));
    if (!m.hasMatch())
        return {};
    const QByteArray boundary = "--" + m.captured(1).toLatin1();
    int at = 0;
    while ((at = int(mail.indexOf(boundary, at))) >= 0) {
        // Stepping past the delimiter is what ends the loop: searching again from the same
        // position would find the same one forever. After the closing delimiter no further one
        // exists, so the search for the end breaks out.
        at += int(boundary.size());
        const int end = int(mail.indexOf(boundary, at));
        if (end < 0)
            break;
        const QByteArray part = mail.mid(at, end - at);
        const int body = int(part.indexOf("\r\n\r\n"));
        // The name is looked for in the headers only, with its quotes, so the same text in a body
        // does not match. The body starts four bytes after the blank line's position, past the two
        // line breaks, and is decoded as base64.
        if (body >= 0 && part.left(body).contains("\"" + fileName + "\""))
            return QByteArray::fromBase64(part.mid(body + 4).trimmed());
    }
    return {};
}

TEST_F(MakerLibrariesServerTest, MailLibWritesTheMessageWithTheRowsAsCsvAndNeverThePassword)
{
    Dialogs().ExpectModal(
        [](TForm* f) {
            EXPECT_EQ(Find<QLineEdit>(f, "EdtAsunto")->text(), "Datos de NOMINA");
            Find<QLineEdit>(f, "EdtPara")->setText("ana@example.com; no es correo");
            // The first attempt has one bad address among two. The whole entry is refused, and the
            // modal result stays mrNone, which shows the dialog is still open for correction.
            Find<QPushButton>(f, "BtnAceptar")->click();
            EXPECT_EQ(f->ModalResult(), mrNone);
            Find<QLineEdit>(f, "EdtPara")->setText("ana@example.com; luis@example.org");
            Find<QLineEdit>(f, "EdtAsunto")->setText("Informe de marzo");
            Find<QPlainTextEdit>(f, "MemTexto")->setPlainText("Adjunto los datos.");
            Find<QPushButton>(f, "BtnAceptar")->click();
        },
        "", "^Enviar Correo$");
    Dialogs().ExpectMessage(mrOk, "no es correo");
    GenerarCorreo(0, &conn, "NOMINA", "ANA", "s3creta!",
                  "SELECT ID, AREA, CANTIDAD FROM T_DATOS ORDER BY ID");

    const QStringList mails = outbox();
    ASSERT_EQ(mails.size(), 1);
    QFile file(MapWindowsPath("C:\\OSTRAK\\Correo\\Salida") + "/" + mails[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray mail = file.readAll();
    // The two addresses were typed with a semicolon. In the header they are separated by a comma
    // and folded, so the second starts a continuation line with a space.
    EXPECT_TRUE(mail.contains("\r\nTo: ana@example.com,\r\n luis@example.org\r\n"))
        << mail.left(600).toStdString();
    EXPECT_TRUE(mail.contains("\r\nSubject: Informe de marzo\r\n"));
    EXPECT_TRUE(mail.contains("MIME-Version: 1.0"));
    // Only values that need it are quoted: "Planta, norte" for its comma, and the third row for
    // its quotes, which are doubled inside the field. Numbers stay bare, including -4, and each
    // line ends in CR LF.
    EXPECT_EQ(
        AttachmentOf(mail, "NOMINA.csv"),
        QByteArray(
            "ID,AREA,CANTIDAD\r\n1,Ventas,12\r\n2,\"Planta, norte\",30\r\n3,\"Dice \"\"hola\"\"\",-4\r\n"));
    // This search reads the raw message, where the attachment is base64. The exact comparison
    // above covers that part.
    EXPECT_FALSE(mail.contains("s3creta!"));
    EXPECT_FALSE(ReadFile(JournalFile()).contains("s3creta!"));
    EXPECT_EQ(Journal("MailLib").first(),
              "FGenerarCorreo(NOMINA|ANA|SELECT ID, AREA, CANTIDAD FROM T_DATOS ORDER BY ID)");
}

TEST_F(MakerLibrariesServerTest, MailLibWritesNothingWhenCancelledOrTheCommandIsRefused)
{
    Dialogs().ExpectModal([](TForm* f) { Find<QPushButton>(f, "BtnCancelar")->click(); });
    GenerarCorreo(0, &conn, "NOMINA", "ANA", "x", "SELECT * FROM T_DATOS");
    Dialogs().ExpectModal([](TForm* f) {
        Find<QLineEdit>(f, "EdtPara")->setText("ana@example.com");
        Find<QPushButton>(f, "BtnAceptar")->click();
        // The unreadable table is noticed on accepting, with the dialog still open. That is why
        // this handler has to cancel as well, or the call would not return.
        EXPECT_EQ(f->ModalResult(), mrNone);
        Find<QPushButton>(f, "BtnCancelar")->click();
    });
    Dialogs().ExpectMessage(mrOk, "No se pudieron leer los datos");
    GenerarCorreo(0, &conn, "NOMINA", "ANA", "x", "SELECT * FROM NO_EXISTE");
    EXPECT_TRUE(outbox().isEmpty());
}

TEST_F(MakerLibrariesServerTest, ChartLibCreatesOpensRenamesAndDeletesTheProgramsCharts)
{
    // The second program's chart has a higher number on purpose. The new chart must become 5, one
    // above NOMINA's own 4, whereas a maximum taken over the whole table would give 10.
    pgExec(
        "INSERT INTO GN_DGRAF (FOR_DGRA, RMT_DGRA, NOM_DGRA, ETI_DGRA, VAL_DGRA) VALUES "
        "('NOMINA', 4, 'Antigua', 'AREA', 'ID'), ('OTRO', 9, 'Ajena', 'AREA', 'ID')");
    TClientDataSet data;
    openData(data);
    // Moves off the first record, so that a drawing routine that walks the rows without restoring
    // the position is noticed afterwards.
    data.Next();
    ASSERT_EQ(data.RecNo(), 2);

    // Create: a text column is refused as values, then the chart is stored as
    // number 5 (the program's highest + 1) and drawn.
    QStringList offered;
    Dialogs().ExpectModal(
        [&](TForm* f) {
            auto* valor = Find<QComboBox>(f, "CmbValor");
            for (int i = 0; i < valor->count(); ++i)
                offered << valor->itemText(i);
            Find<QLineEdit>(f, "EdtNombre")->setText("Por área");
            Find<QComboBox>(f, "CmbEtiqueta")->setCurrentText("AREA");
            valor->setCurrentText("AREA");
            Find<QPushButton>(f, "BtnAceptar")->click();
            EXPECT_EQ(f->ModalResult(), mrNone);
            valor->setCurrentText("CANTIDAD");
            Find<QPushButton>(f, "BtnAceptar")->click();
        },
        "", "^Generar Gráfica$");
    Dialogs().ExpectMessage(mrOk, "\"AREA\" no es numérica");
    GenerarGrafica(0, &conn, &data, "NOMINA", "ANA");
    // The value list offers every column, text and date included. The type is checked when the
    // dialog is accepted, not when the list is filled.
    EXPECT_EQ(offered, QStringList({"ID", "AREA", "CANTIDAD", "FECHA"}));
    EXPECT_EQ(charts("NOMINA"), "4:Antigua:AREA:ID,5:Por área:AREA:CANTIDAD");
    EXPECT_EQ(charts("OTRO"), "9:Ajena:AREA:ID");
    // The two columns are joined, so "ANAA" is the user ANA followed by the state "A".
    EXPECT_EQ(
        pgScalar("SELECT ACT_USUA || ACT_ESTA FROM GN_DGRAF WHERE FOR_DGRA = 'NOMINA' AND RMT_DGRA = 5"),
        QVariant("ANAA"));
    EXPECT_EQ(data.RecNo(), 2);  // the master dataset is where it was
    const QString picture = MapWindowsPath("C:\\OSTRAK\\Graficas\\NOMINA_5.png");
    EXPECT_GT(QFileInfo(picture).size(), 0);
    EXPECT_FALSE(QImage(picture).isNull());

    // Open: drawn again and shown; a number the program does not have is said.
    QSize shownSize;
    Dialogs().ExpectModal(
        [&](TForm* f) {
            shownSize = Find<QLabel>(f, "ImgGrafica")->pixmap().size();
            Find<QPushButton>(f, "BtnCerrar")->click();
        },
        "", "^Por área$");
    // With the old picture gone, its existence after the call proves that opening draws it again.
    QFile::remove(picture);
    AbrirGraficaDinamica(0, &conn, 5, "NOMINA", &data);
    EXPECT_FALSE(shownSize.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(picture));
    Dialogs().ExpectMessage(mrOk, "no tiene la gráfica 77");
    AbrirGraficaDinamica(0, &conn, 77, "NOMINA", &data);

    // Rename the chosen chart.
    QStringList listed;
    Dialogs().ExpectModal(
        [&](TForm* f) {
            auto* list = Find<QListWidget>(f, "LstGraficas");
            for (int i = 0; i < list->count(); ++i)
                listed << list->item(i)->text();
            // Row 1 is chart 5. Selecting it must load its current name into the edit field, which
            // is then overwritten.
            list->setCurrentRow(1);
            EXPECT_EQ(Find<QLineEdit>(f, "EdtNombre")->text(), "Por área");
            Find<QLineEdit>(f, "EdtNombre")->setText("Por sección");
            Find<QPushButton>(f, "BtnAceptar")->click();
        },
        "", "^Editar Gráfica$");
    EditarGraficaDinamica(0, &conn, "NOMINA");
    EXPECT_EQ(listed, QStringList({"4 - Antigua", "5 - Por área"}));
    // Only the name changed. Number, label column and value column are as they were created.
    EXPECT_EQ(charts("NOMINA"), "4:Antigua:AREA:ID,5:Por sección:AREA:CANTIDAD");

    // Delete the ticked ones; nothing ticked is refused in the dialog.
    Dialogs().ExpectModal(
        [&](TForm* f) {
            auto* list = Find<QListWidget>(f, "LstGraficas");
            Find<QPushButton>(f, "BtnAceptar")->click();
            EXPECT_EQ(f->ModalResult(), mrNone);
            list->item(1)->setCheckState(Qt::Checked);
            Find<QPushButton>(f, "BtnAceptar")->click();
        },
        "", "^Eliminar Gráficas$");
    Dialogs().ExpectMessage(mrOk, "Marque las gráficas");
    EliminarGraficaDinamica(0, &conn, "NOMINA");
    // Deleting takes the ticked row and its picture file. Chart 4 and the other program's chart
    // remain.
    EXPECT_EQ(charts("NOMINA"), "4:Antigua:AREA:ID");
    EXPECT_EQ(charts("OTRO"), "9:Ajena:AREA:ID");
    EXPECT_FALSE(QFileInfo::exists(picture));

    // Commands are journalled when called, and changes get a second line with the number. The
    // refused dialog attempts add nothing, while opening the unknown chart 77 still shows as a
    // call.
    EXPECT_EQ(Journal("ChartLib"),
              QStringList({"FGenerarGrafica(NOMINA|ANA)", "Creada(NOMINA|5|Por área)",
                           "FAbrirGraficaDinamica(5|NOMINA)", "FAbrirGraficaDinamica(77|NOMINA)",
                           "FEditarGraficaDinamica(NOMINA)", "Renombrada(NOMINA|5|Por sección)",
                           "FEliminarGraficaDinamica(NOMINA)", "Eliminadas(NOMINA|5)"}));
    EXPECT_EQ(MakerLibraryLoadCount(TMakerLibrary::ChartLib), 1);
}

}  // namespace
