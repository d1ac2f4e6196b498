// The Word mail merge forms on the PostgreSQL fixture through the local
// server with a fixed clock: the field list, default names, the checks of
// "&Generar", the data file's bytes (overwrite declined, a stopped run), the
// DOCX template and Word started through the shell service, storing, editing
// and choosing definitions to delete, and the Word path setting.
#include <gtest/gtest.h>

#include "data/USClientDataSet.h"
#include "data/ZsLsCod.h"
#include "formsvc/UCrearWord.h"
#include "formsvc/UINFOP50.h"
#include "formsvc/UWordDefiniciones.h"
#include "platform/appserver/MConnect.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/core/IniFiles.h"
#include "platform/core/ShellApi.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/core/WinPaths.h"
#include "platform/db/DBClient.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/StdCtrls.h"
#include "support/PgFixture.h"
#include "support/ServerSpy.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

using namespace ostrak::test;

namespace {

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// The file is truncated when opened and closed when f goes out of scope, so its content is
// complete on disk once this returns. The ASSERT leaves only this helper.
void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// An empty result means that nothing was thrown. Comparing it with a non-empty message therefore
// checks both the throw and its text.
QString Error(const std::function<void()>& op)
{
    try {
        op();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

class WordMergeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFormatSettings();
        // Both roots point to temporary folders before any form exists, so the desktop folder,
        // program map and settings are looked for there and not in the real home of whoever runs
        // the tests.
        qputenv("HOME", home.path().toUtf8());
        qputenv("OSTRAK_HOME", root.path().toUtf8());
        // Rows left by an earlier run would shift the proposed and next numbers, so every
        // definition whose form code starts with T is removed first.
        pgExec("DELETE FROM GN_CWORD WHERE FOR_CWOR LIKE 'T%'");
        TAppServerSettings settings = LocalAppServerSettings();
        // The fixed clock lets the stored time be compared as literal text. It has to be in the
        // settings before the server is registered.
        settings.Clock = [] { return QDateTime(QDate(2024, 6, 1), QTime(9, 30, 15)); };
        RegisterLocalAppServer(settings);
        conn.SetServerName(OstrakAppServerProgID);
        conn.Open();

        // The expected lists below sort these columns into three groups: COD_EMPL and NOM_EMPL are
        // offered to everyone, COD_EMPR and ACT_USUA only to audit users, and CAS_CONT to neither.
        master.FieldDefs().Add("COD_EMPL", ftInteger);
        master.FieldDefs().Add("NOM_EMPL", ftString, 60);
        master.FieldDefs().Add("CAS_CONT", ftString, 10);
        master.FieldDefs().Add("COD_EMPR", ftSmallint);
        master.FieldDefs().Add("ACT_USUA", ftString, 8);
        master.CreateDataSet();
        master.FieldByName("COD_EMPL")->SetDisplayLabel(QString::fromUtf8("Código"));
        master.FieldByName("NOM_EMPL")->SetDisplayLabel("Nombre");
        // Rows two and three carry the awkward characters on purpose: a tab, a line break, a euro
        // sign and a Greek letter, each of which must turn into something that fits a single line
        // of the data file.
        const QVariantList rows[] = {
            {1001, QString::fromUtf8("ANA PÉREZ"), "C1", 1, "ADMIN"},
            {1002, QString::fromUtf8("LUIS\tGÓMEZ"), "C2", 1, "ADMIN"},
            {1003, QString::fromUtf8("ÓSCAR €\r\nΩ"), "C3", 1, "ADMIN"},
            {1004, "MARTA", "C4", 1, "ADMIN"},
            {1005, "JUAN", "C5", 1, "ADMIN"},
        };
        for (const QVariantList& r : rows)
            master.AppendRecord(r);
        master.First();

        form = new TFrmCrearWord(Application, &conn);
        // The form reads its dataset, form name, program code, user and company from these public
        // members, so they are filled before any method is called.
        form->gQrPrinc = &master;
        form->gStForma = "FrmPrueba";
        form->gStNombProg = "TNMPRUEB";
        form->gStCodiUsua = "ADMIN";
        form->gSmCodiEmpr = 1;
    }
    void TearDown() override
    {
        form->Free();
        qunsetenv("OSTRAK_HOME");
    }
    // The two fields chosen and the data file named, as the user leaves them.
    void choose(const QString& folder)
    {
        // Index 0 is chosen twice because choosing a field takes it out of the available list: the
        // first call moves COD_EMPL, and NOM_EMPL then stands at 0.
        form->CargarCampos();
        form->SeleccionarCampo(0);
        form->SeleccionarCampo(0);
        form->LblDireDatos->SetCaption(IncludeTrailingPathDelimiter(folder));
        form->EdtFileDatos->SetText("datos.txt");
        form->LblDirePlantilla->SetCaption(IncludeTrailingPathDelimiter(folder));
        form->EdtFilePlantilla->SetText("plantilla.docx");
    }
    void openDefinitions()
    {
        // The parameter is set while the dataset is closed, so the following Open runs the query
        // with the new form code.
        form->CdsCWord->Close();
        form->CdsCWord->Params().ParamByName("FORCWOR")->SetAsString(form->gStNombProg);
        form->CdsCWord->Open();
    }

    QTemporaryDir home;
    QTemporaryDir root;
    QTemporaryDir work;
    TDCOMConnection conn;
    TClientDataSet master;
    TFrmCrearWord* form = nullptr;
};

// The expected bytes are in the Windows single-byte code page: ó is F3 and the euro sign 80. The
// Greek letter has no place there and becomes a question mark. A tab turns into one blank and a CR
// LF into two. Every value is followed by a tab, the last one included. The first literal is split
// because the d after F3 would be read as another hex digit.
const QByteArray kFullFile =
    "C\xF3"
    "digo\tNombre\t\r\n"
    "1001\tANA P\xC9REZ\t\r\n"
    "1002\tLUIS G\xD3MEZ\t\r\n"
    "1003\t\xD3SCAR \x80  ?\t\r\n"
    "1004\tMARTA\t\r\n"
    "1005\tJUAN\t\r\n";

}  // namespace

TEST_F(WordMergeTest, FieldListLeavesOutAuditColumnsForOrdinaryUsers)
{
    form->CargarCampos();
    EXPECT_EQ(form->KLCDisp->Codigos(), QStringList({"COD_EMPL", "NOM_EMPL"}));
    EXPECT_EQ(form->KLCDisp->Items()->Count(), 2);
    EXPECT_EQ(form->KLCDisp->Items()->Strings(0), QString::fromUtf8("Código"));
    // Loading the list also records which column holds the employee code. The company column is
    // checked only after the audit flag is on, when it is part of the list.
    EXPECT_EQ(form->gStCodEmpl, "COD_EMPL");

    form->gBoUsuaAudi = true;
    form->CargarCampos();
    EXPECT_EQ(form->KLCDisp->Codigos(), QStringList({"COD_EMPL", "NOM_EMPL", "COD_EMPR", "ACT_USUA"}));
    EXPECT_EQ(form->gStCodEmpr, "COD_EMPR");

    // Moving items keeps names and labels together; merge texts are dropped.
    form->KLCDisp->List()->item(1)->setSelected(true);
    // Items 1 and 3 of the four are NOM_EMPL and ACT_USUA. They have to move together and keep
    // their order, leaving the other two behind.
    form->KLCDisp->List()->item(3)->setSelected(true);
    form->SeleccionarAlgunos();
    EXPECT_EQ(form->KLCSele->Codigos(), QStringList({"NOM_EMPL", "ACT_USUA"}));
    EXPECT_EQ(form->KLCSele->Items()->Strings(0), "Nombre");
    EXPECT_EQ(form->KLCDisp->Codigos(), QStringList({"COD_EMPL", "COD_EMPR"}));
    // The visible text and its code live in two parallel lists, so an entry must be added to both.
    // This one is no field of the dataset, and returning everything to the available side has to
    // drop it.
    form->KLCSele->Items()->Add("Apellido");
    form->KLCSele->SetCodigos(form->KLCSele->Codigos() << "DtfApeEmpleado");
    form->DisponerTodos();
    EXPECT_EQ(form->KLCSele->Items()->Count(), 0);
    EXPECT_EQ(form->KLCDisp->Codigos(), QStringList({"COD_EMPL", "COD_EMPR", "NOM_EMPL", "ACT_USUA"}));
    form->SeleccionarTodos();
    EXPECT_EQ(form->ListaCamposGenerados(), "COD_EMPL,COD_EMPR,NOM_EMPL,ACT_USUA");

    // Calculated fields: only the entries held are read.
    EXPECT_FALSE(form->ValidarCamposCalculados());
    // The names in braces must exist in the dataset. NO_HAY does not, so the answer stays false.
    // The next entry names real fields, one in lower case, and turns it to true although the first
    // entry still fails.
    form->FieldCalc.append({"Edad", "EDAD", {"NO_HAY"}, "BI_EMPLE"});
    EXPECT_FALSE(form->ValidarCamposCalculados());
    form->FieldCalc.append({"Antiguedad", "ANTI", {"cod_empl", "NOM_EMPL"}, "BI_EMPLE"});
    EXPECT_TRUE(form->ValidarCamposCalculados());
    // Only two entries are held, so index 5 lies outside the list and gives an empty text instead
    // of an invalid read.
    EXPECT_EQ(form->BuscarDatosCampoCalculado(5), "");
}

TEST_F(WordMergeTest, DefaultNamesAndNumbersFollowTheStoredDefinitions)
{
    struct Case {
        QList<int> stored;
        int proposed;
        int next;
    };
    // The proposed number and the next stored number are separate results. With 2 and 5 stored the
    // proposal is 3, while the next number is the maximum plus one, 6. With 1, 2 and 4 stored both
    // are 5, so the free 3 is not reused.
    const Case cases[] = {{{}, 1, 1}, {{2, 5}, 3, 6}, {{1, 2, 4}, 5, 5}};
    for (const Case& c : cases) {
        pgExec("DELETE FROM GN_CWORD WHERE FOR_CWOR = 'TNMPRUEB'");
        for (int n : c.stored)
            pgExec(QString("INSERT INTO GN_CWORD (FOR_CWOR, RMT_CWOR, NOM_CWOR) VALUES ('TNMPRUEB', %1, 'x')")
                       .arg(n));
        openDefinitions();
        TDialogService::Instance().ExpectModal(
            [&](TForm* f) {
                auto* w = static_cast<TFrmCrearWord*>(f);
                const QString folder = home.path() + "/Desktop/Ostrak Combinacion Word/";
                EXPECT_EQ(w->gStDirectorio, folder);
                EXPECT_TRUE(QDir(folder).exists());
                EXPECT_EQ(w->LblDireDatos->Caption(), folder);
                EXPECT_EQ(w->LblDirePlantilla->Caption(), folder);
                // File names use two digits and the report name does not: proposal 3 gives
                // CW_Data03_FrmPrueba.txt next to "Combinación Word 3".
                const QString nn = QString("%1").arg(c.proposed, 2, 10, QLatin1Char('0'));
                EXPECT_EQ(w->EdtNomRepo->Text(),
                          QString::fromUtf8("Combinación Word ") + QString::number(c.proposed));
                EXPECT_EQ(w->EdtFileDatos->Text(), "CW_Data" + nn + "_FrmPrueba.txt");
                EXPECT_EQ(w->EdtFilePlantilla->Text(), "CW_Plan" + nn + "_FrmPrueba.docx");
                // Creating the template and storing stay locked when the form opens, because both
                // need a data file that has not been generated yet.
                EXPECT_FALSE(w->BitBtnCrearP->Enabled());
                EXPECT_FALSE(w->BitBtnGuardar->Enabled());
                EXPECT_FALSE(w->BtnCamposCalculados->Visible());
                w->BtnSalir->Click();
            },
            "TFrmCrearWord");
        EXPECT_EQ(form->ShowModal(), mrCancel);
        EXPECT_EQ(form->MaximoForma("TNMPRUEB"), c.next);
    }
}

TEST_F(WordMergeTest, GenerarChecksInOrderThenWritesTheDataFile)
{
    struct Case {
        std::function<void()> prepare;
        QString message;
    };
    // The cases build on each other and must stay in this order. First no field is chosen, then
    // fields are chosen and the dataset is closed, and last the dataset is opened again with no
    // rows. Each step clears the earlier check so that the next one is reached.
    const Case cases[] = {
        {[] {}, "No Ha Seleccionado ningun Campo."},
        {[&] {
             choose(work.path());
             master.Close();
         },
         "No Hay Datos Abiertos. Por Favor Abra el Query Haciendo QBE"},
        {[&] { master.CreateDataSet(); },
         QString::fromUtf8(
             "El Query QBE no Tiene Registros. Sin Registros Word no Permite Crear un Combinación.")},
    };
    form->CargarCampos();
    for (const Case& c : cases) {
        c.prepare();
        EXPECT_EQ(Error([&] { form->BitBtn5->Click(); }), c.message);
        EXPECT_FALSE(form->BitBtnGuardar->Enabled());
    }
    // With one row present the dataset checks pass, leaving only the file name. Blanks alone count
    // as no name.
    master.AppendRecord({1, "UNO", "", 1, ""});
    form->LblDireDatos->SetCaption("");
    form->EdtFileDatos->SetText("  ");
    EXPECT_EQ(Error([&] { form->BitBtn5->Click(); }), "No Hay Definido Archivo de Datos.");

    form->gQrPrinc = nullptr;
    // The generator is called directly here, so it must check for a missing dataset by itself and
    // not rely on the button's checks.
    TStringList none;
    EXPECT_EQ(Error([&] { form->GenerarArchivoPlano(work.filePath("x.txt"), &none, &none); }),
              "No Ha Sido Asignado SQL Interno.");
}

TEST_F(WordMergeTest, DataFileBytesOverwriteDeclinedAndAStoppedRun)
{
    choose(work.path());
    const QString file = work.filePath("datos.txt");
    // The cursor is left on the last row to show that the run starts from the first one anyway;
    // otherwise only JUAN would be written.
    master.Last();
    form->BitBtn5->Click();
    EXPECT_EQ(Bytes(file), kFullFile);
    EXPECT_TRUE(form->gBoGeneroReporte);
    EXPECT_TRUE(form->BitBtnCrearP->Enabled());
    EXPECT_TRUE(form->BitBtnGuardar->Enabled());
    EXPECT_EQ(master.RecNo(), 1) << "the master dataset goes back to its first row";

    // Declined: the file stays byte for byte; the buttons are still enabled.
    Write(file, "VIEJO\r\n");
    // Switched off by hand, so that finding it enabled after the refusal proves the click set it
    // again.
    form->BitBtnCrearP->SetEnabled(false);
    TDialogService::Instance().ExpectMessage(mrNo, "Desea Sobreescribir el Archivo de Datos Existente\\?");
    form->BitBtn5->Click();
    EXPECT_EQ(Bytes(file), QByteArray("VIEJO\r\n"));
    EXPECT_TRUE(form->BitBtnCrearP->Enabled());
    TDialogService::Instance().ExpectMessage(mrYes, "Sobreescribir");
    form->BitBtn5->Click();
    EXPECT_EQ(Bytes(file), kFullFile);

    // The user stops the run while it pumps: the title and the rows done.
    form->gInRefrescoProgreso = 0;
    int scrolls = 0;
    // The third cursor move queues a click on the stop button. It is queued rather than made
    // directly, so it arrives when the run processes events and not in the middle of a scroll.
    master.AfterScroll = [&](TDataSet*) {
        if (++scrolls != 3)
            return;
        QMetaObject::invokeMethod(
            qApp,
            [this] {
                // The progress window is found among the form's own components, as it exists only
                // while the run is going on.
                for (int i = 0; i < form->ComponentCount(); ++i)
                    if (auto* p = qobject_cast<TFrmInfoP50*>(form->Components(i)))
                        p->BtnDetener->Click();
            },
            Qt::QueuedConnection);
    };
    TDialogService::Instance().ExpectMessage(mrYes, "Sobreescribir");
    form->BitBtn5->Click();
    // The callback refers to a local counter and must be removed before later calls move through
    // the dataset again.
    master.AfterScroll = nullptr;
    // Both files end in a line break, so splitting leaves an empty last piece: the full file has 6
    // lines and 7 pieces. If two rows were written, the part has 4 pieces, which must equal the
    // first 3 of the full file plus an empty one. A line cut halfway would fail.
    const QList<QByteArray> full = kFullFile.split('\n');
    const QList<QByteArray> part = Bytes(file).split('\n');
    ASSERT_GT(part.size(), 2);
    ASSERT_LT(part.size(), full.size());
    EXPECT_EQ(part, full.mid(0, part.size() - 1) << QByteArray());

    // A stored list naming a field the dataset lacks keeps names and titles
    // together.
    TStringList codigos, titulos;
    // The unknown name has to drop out of both lists. If it left only the codes, every later title
    // would stand over the wrong column.
    form->GenerarListas(&codigos, &titulos, "NOM_EMPL,NO_EXISTE,COD_EMPL");
    EXPECT_EQ(codigos.Count(), 2);
    EXPECT_EQ(codigos.Strings(0), "NOM_EMPL");
    EXPECT_EQ(codigos.Strings(1), "COD_EMPL");
    EXPECT_EQ(titulos.Count(), 2);
    EXPECT_EQ(titulos.Strings(1), QString::fromUtf8("Código"));
    const QString other = work.filePath("otro.txt");
    // Columns follow the order of the list, not that of the dataset, so the name comes before the
    // code.
    form->GenerarArchivoPlano(other, &codigos, &titulos);
    EXPECT_TRUE(
        Bytes(other).startsWith("Nombre\tC\xF3"
                                "digo\t\r\nANA P\xC9REZ\t1001\t\r\n"));
}

TEST_F(WordMergeTest, TemplateIsALetterPageAndWordStartsThroughTheShell)
{
    const QString args = work.filePath("args.txt");
    const QString script = work.filePath("winword.sh");
    // The script stands in for Word and writes one line per argument. It writes to a temporary
    // name and then renames it, so the waiting loop cannot see a file that is only half written.
    Write(script,
          ("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args + ".tmp' && mv '" + args + ".tmp' '" + args + "'\n")
              .toUtf8());
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
    Write(ProgramMapFile(), ("[Programs]\r\nwinword.exe=" + script + "\r\n").toUtf8());

    // The blanks in the name are deliberate: a path passed without proper quoting would arrive as
    // three arguments and give three lines.
    const QString plantilla = work.filePath("Plantilla de prueba.docx");
    form->AbrirAplicacionWord(plantilla);
    QElapsedTimer t;
    t.start();
    // The program runs as a separate process, so its output is polled every 20 ms and given up
    // after 10 seconds.
    while (!QFile::exists(args) && t.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_EQ(Bytes(args), (plantilla + "\n").toUtf8()) << "one argument, the template's path";
    // In the Windows shell convention, a result above 32 means that the program was started.
    EXPECT_EQ(ShellLog().last().Result, 33);

    QProcess unzip;
    // A DOCX file is a ZIP archive, and -p sends the named part to standard output without
    // unpacking anything to disk.
    unzip.start("unzip", {"-p", plantilla, "word/document.xml"});
    ASSERT_TRUE(unzip.waitForFinished(10000));
    const QByteArray xml = unzip.readAllStandardOutput();
    // Measures are in twentieths of a point, 1440 to the inch. 12240 by 15840 is 8.5 by 11 inches,
    // the side margins of 1701 are about 3 cm, and the 1417 at top and bottom about 2.5 cm.
    EXPECT_TRUE(xml.contains("w:w=\"12240\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("w:h=\"15840\""));
    EXPECT_TRUE(xml.contains("w:left=\"1701\""));
    EXPECT_TRUE(xml.contains("w:right=\"1701\""));
    EXPECT_TRUE(xml.contains("w:top=\"1417\""));
    EXPECT_TRUE(xml.contains("w:bottom=\"1417\""));
    EXPECT_FALSE(xml.contains("<w:p>")) << "an empty document";

    // An existing template is opened as it is.
    Write(plantilla, "MI PLANTILLA");
    // The old output is removed so that its return can only come from the second start.
    QFile::remove(args);
    form->AbrirAplicacionWord(plantilla);
    EXPECT_EQ(Bytes(plantilla), QByteArray("MI PLANTILLA"));
    t.restart();
    while (!QFile::exists(args) && t.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(args)) << "Word started again on the same template";

    // Word missing: the error box, nothing else.
    Write(ProgramMapFile(), "[Programs]\r\nwinword.exe=/no/existe/winword\r\n");
    TDialogService::Instance().ExpectMessage(mrOk,
                                             "No Fue Posible Abrir la Aplicación Word\nPosiblemente No se "
                                             "encuentra instalado\\.");
    form->AbrirAplicacionWord(plantilla);
    EXPECT_EQ(ShellLog().last().Result, ERROR_FILE_NOT_FOUND);
}

TEST_F(WordMergeTest, StoringTakesTheServersClockAndTheNextNumber)
{
    // Number 4 is already taken for this form, so the stored definition below must receive 5.
    pgExec("INSERT INTO GN_CWORD (FOR_CWOR, RMT_CWOR, NOM_CWOR) VALUES ('TNMPRUEB', 4, 'vieja')");
    openDefinitions();
    choose(work.path());
    form->EdtNomRepo->SetText("  Cartas de ingreso ");

    // Declined: nothing is checked or stored.
    TDialogService::Instance().ExpectMessage(mrNo,
                                             "Desea Guardar Esta Definición de Combinación con Word\\?");
    // Nothing has been generated in this test, so the button is enabled by hand to let the click
    // through.
    form->BitBtnGuardar->SetEnabled(true);
    form->BitBtnGuardar->Click();
    // The entries are cumulative. The first runs with neither file present; the second creates the
    // data file first, so the check moves on to the template. The confirmation comes before the
    // checks, which is why every attempt needs its own expected answer.
    const struct {
        const char* file;
        const char* message;
    } missing[] = {
        {nullptr, "Archivo de Datos no Existe o no ha sido Generado."},
        {"datos.txt", "Archivo de Plantilla de Word no Existe o no ha sido Creado."},
    };
    for (const auto& m : missing) {
        if (m.file)
            Write(work.filePath(m.file), "x");
        TDialogService::Instance().ExpectMessage(mrYes, "Desea Guardar");
        EXPECT_EQ(Error([&] { form->GuardarReporte(); }), QString::fromUtf8(m.message));
    }
    CrearPlantillaWord(work.filePath("plantilla.docx"));
    // Still just the row inserted at the start: the refusal and the two failed attempts stored
    // nothing.
    EXPECT_EQ(pgScalar("SELECT COUNT(*) FROM GN_CWORD WHERE FOR_CWOR = 'TNMPRUEB'").toInt(), 1);

    TDialogService::Instance().ExpectMessage(mrYes, "Desea Guardar");
    form->GuardarReporte();
    EXPECT_TRUE(form->gBoCreoReporte);
    EXPECT_EQ(form->KLCSele->Items()->Count(), 0);
    EXPECT_FALSE(form->BitBtnGuardar->Enabled());
    EXPECT_FALSE(form->BitBtnCrearP->Enabled());
    // The columns are joined into one text so that a single comparison covers the row. The time is
    // the fixed server clock, and the name has lost the blanks around it.
    EXPECT_EQ(
        pgScalar(
            "SELECT ACT_ESTA || '|' || RTRIM(ACT_USUA) || '|' || ACT_HORA || '|' || RMT_CWOR || '|' || "
            "RTRIM(NOM_CWOR) || '|' || RTRIM(RUT_DATA) || '|' || RTRIM(RUT_PLAN) || '|' || RTRIM(CAM_GENE) "
            "FROM GN_CWORD WHERE FOR_CWOR = 'TNMPRUEB' AND RMT_CWOR <> 4")
            .toString(),
        "A|ADMIN|2024-06-01 09:30:15|5|Cartas de ingreso|" + work.filePath("datos.txt") + "|" +
            work.filePath("plantilla.docx") + "|COD_EMPL,NOM_EMPL");

    // A field list the column cannot hold is refused whole.
    QStringList many;
    // Ten codes have 13 characters and twenty have 14, which makes 410, and 29 commas bring the
    // list to 439. That is over the 255 the message must mention. The files exist by now, so only
    // the length can stop the storing.
    for (int i = 0; i < 30; ++i)
        many << QString("CAMPO_LARGO_%1").arg(i);
    form->KLCSele->SetCodigos(many);
    TDialogService::Instance().ExpectMessage(mrYes, "Desea Guardar");
    const QString refused = Error([&] { form->GuardarReporte(); });
    EXPECT_TRUE(refused.contains("255")) << refused.toStdString();
    EXPECT_EQ(pgScalar("SELECT COUNT(*) FROM GN_CWORD WHERE FOR_CWOR = 'TNMPRUEB'").toInt(), 2);
}

TEST_F(WordMergeTest, EditingRenamesAndMovesAStoredMerge)
{
    pgExec(
        "INSERT INTO GN_CWORD (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_CWOR, RMT_CWOR, NOM_CWOR, RUT_PLAN, "
        "RUT_DATA, "
        "CAM_GENE) VALUES ('ADMIN', '2024-01-02 03:04:05', 'A', 'TNMPRUEB', 7, 'Cartas', '/a/plan.docx', "
        "'/a/datos.txt', 'COD_EMPL')");
    TFrmEditarWord* edit = new TFrmEditarWord(Application, &conn);
    // The list shows the name, and the parallel code list holds the number, 7, that ties the item
    // to its stored row.
    edit->LstReportes->Items()->Add("Cartas");
    edit->LstReportes->SetCodigos({"7"});
    edit->CdsCWord->Params().ParamByName("FORCWOR")->SetAsString("TNMPRUEB");
    edit->CdsCWord->Open();
    edit->gBoEnabled = true;
    TDialogService::Instance().ExpectModal(
        [&](TForm*) {
            // Choosing an item splits each stored path into a folder and a file name. Filling the
            // edits this way must not count as a change, so the update button stays disabled.
            edit->ElegirItem(0);
            EXPECT_EQ(edit->EdtNomRepo->Text(), "Cartas");
            EXPECT_EQ(edit->LblDireDatos->Caption(), "/a/");
            EXPECT_EQ(edit->EdtFileDatos->Text(), "datos.txt");
            EXPECT_EQ(edit->EdtFilePlantilla->Text(), "plan.docx");
            EXPECT_FALSE(edit->BtnActualizar->Enabled());

            edit->EdtNomRepo->SetText("");
            EXPECT_TRUE(edit->BtnActualizar->Enabled());
            TDialogService::Instance().ExpectMessage(mrYes, "Esta Seguro Desea Cambiar");
            // The name is checked only after the confirmation. The failed attempt locks the button
            // again, and the next edit is what unlocks it.
            EXPECT_EQ(Error([&] { edit->Actualizar(); }),
                      QString::fromUtf8("Nuevo Nombre del Reporte Inválido."));
            EXPECT_FALSE(edit->BtnActualizar->Enabled());

            edit->EdtNomRepo->SetText("Cartas 2024");
            edit->EdtFileDatos->SetText("nuevos.txt");
            TDialogService::Instance().ExpectMessage(mrYes, "Esta Seguro Desea Cambiar");
            edit->BtnActualizar->Click();
            EXPECT_EQ(edit->LstReportes->Items()->Strings(0), "Cartas 2024");
            edit->BtnSalir->Click();
        },
        "TFrmEditarWord");
    EXPECT_EQ(edit->ShowModal(), mrCancel);
    edit->Free();
    // The template path and the stored time are unchanged: editing touches only the name and the
    // data path, and does not stamp the row anew.
    EXPECT_EQ(pgScalar("SELECT RTRIM(NOM_CWOR) || '|' || RTRIM(RUT_DATA) || '|' || RTRIM(RUT_PLAN) || '|' || "
                       "ACT_HORA FROM GN_CWORD WHERE FOR_CWOR = 'TNMPRUEB' AND RMT_CWOR = 7")
                  .toString(),
              "Cartas 2024|/a/nuevos.txt|/a/plan.docx|2024-01-02 03:04:05");
}

TEST_F(WordMergeTest, DeleteChoiceAndWordPathForms)
{
    struct Case {
        bool accept;
        int answer;
        int modal;
        bool deleted;
    };
    // The second case is the one to note: with the confirmation refused, the form still closes
    // with mrOk. Callers must therefore ask EliminoPlantilla and not rely on the modal result
    // alone.
    const Case cases[] = {{true, mrYes, mrOk, true}, {true, mrNo, mrOk, false}, {false, 0, mrCancel, false}};
    for (const Case& c : cases) {
        TFrmEliminarWord* del = new TFrmEliminarWord(Application, &conn);
        del->LstReportes->Items()->Add("Cartas");
        del->LstReportes->SetCodigos({"7"});
        TDialogService::Instance().ExpectModal(
            [&](TForm*) {
                if (c.accept) {
                    TDialogService::Instance().ExpectMessage(
                        c.answer, QString::fromUtf8("Esta Seguro Desea Eliminar los Reportes Dinámicos"));
                    del->BtnAceptar->Click();
                } else {
                    del->BtnCancelar->Click();
                }
            },
            "TFrmEliminarWord");
        EXPECT_EQ(del->ShowModal(), c.modal);
        EXPECT_EQ(del->EliminoPlantilla(), c.deleted);
        del->Free();
    }

    const QString exe = work.filePath("WINWORD.EXE");
    Write(exe, "x");
    TFrmArchivoWord* path = new TFrmArchivoWord(Application);
    TDialogService::Instance().ExpectModal(
        [&](TForm*) {
            EXPECT_EQ(path->Caption(), "Ruta de Acceso A WinWord");
            EXPECT_EQ(path->EdtRuta->Text(), "winword.exe");
            // The settings object exists while this form is alive and has to be null again once it
            // is freed, which is checked further down.
            EXPECT_NE(gTIniFile, nullptr);
            path->EdtRuta->SetText(work.filePath("no_existe.exe"));
            // A path that does not exist raises, and the form stays open, so the test can go on to
            // choose a valid file in the same window.
            EXPECT_EQ(Error([&] { path->Aceptar(); }),
                      QString::fromUtf8("La ruta seleccionada no es válida.\nRevise por favor."));
            // The answer of the file dialog is queued before the click that opens it.
            TDialogService::Instance().ExpectOpenFile(exe);
            path->BtnBuscar->Click();
            EXPECT_EQ(path->EdtRuta->Text(), exe);
            path->BtnAceptar->Click();
        },
        "TFrmArchivoWord");
    EXPECT_EQ(path->ShowModal(), mrOk);
    path->Free();
    EXPECT_EQ(gTIniFile, nullptr);
    // Read through a new object after the form is gone, so the value must have reached the file
    // and not just the form's own copy.
    TIniFile ini("C:\\Ostrak\\Version\\TEXTOS.INI");
    EXPECT_EQ(ini.ReadString("RUTA", "WINWORD", ""), exe);
}

TEST(WordMergeText, TabsAndLineBreaksBecomeBlanks)
{
    // Each control character is replaced by its own blank, so the length stays the same: CR LF
    // gives two blanks, and the six characters here remain six.
    EXPECT_EQ(TextoArchivoPlano("a\tb\r\nc"), "a b  c");
    EXPECT_EQ(TextoArchivoPlano("sin cambios"), "sin cambios");
}
