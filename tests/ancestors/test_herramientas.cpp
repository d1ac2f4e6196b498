// The master form's tools on the PostgreSQL fixture through the local
// application server, with a screen of employees (BI_EMPLE) as descendant
// and the stand-in libraries loaded by name: "Herramientas" and "E&xportar"
// after start-up by report right, the per-program entries before and after
// the first query-by-example click and after a chart is created, the entry
// numbers, the library paths, Word merge messages and deletes, help,
// calculator, grid colours and the close question, hints, the report hooks
// and a dynamic report's letterhead with the company's logo.
#include <gtest/gtest.h>

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

#include "ancestors/MakerLibraries.h"
#include "ancestors/Ugnnorma.h"
#include "content/ZNotas.h"
#include "controls/UOstrakDBgrid.h"
#include "controls/UZNavegador.h"
#include "data/USClientDataSet.h"
#include "data/ZDBQBE.h"
#include "data/ZPQuery.h"
#include "data/ZsLsCod.h"
#include "formsvc/UDRepor.h"
#include "formsvc/UWordDefiniciones.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/core/IniFiles.h"
#include "platform/core/ShellApi.h"
#include "platform/core/SysExceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/core/WinPaths.h"
#include "platform/db/DataSource.h"
#include "platform/dbctrls/DBNavigator.h"
#include "platform/office/frxClass.h"
#include "platform/office/frxExport.h"
#include "platform/ui/AppEvnts.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/ToolWin.h"
#include "AncestorsFixture.h"
#include "support/PgFixture.h"
#include "support/QtPrinters.h"
#include "support/ServerSpy.h"

using namespace ostrak::test;

namespace {

// The employee screen with its own preview handler and a lookup list.
class TFrmEmpleadosHerr : public TfrmFormaMaestro {
public:
    // Runs inside CreateForm, so the dataset, the lookup and the preview handler are all in place
    // before Iniciar calls FormCreate. The tests on the dressed lookup and on the preview hook
    // rely on that order.
    TFrmEmpleadosHerr(TComponent* owner, SDCOMConnection* conexion) : TfrmFormaMaestro(owner, conexion)
    {
        NotasOstrak->SetTituloForma(QStringLiteral("Empleados"));
        // Maestro and Lookup get the form as owner, and this class deletes neither of them. The
        // raw pointers below are there for the tests to reach them.
        Maestro = new SClientDataSet(this);
        Maestro->SetName(QStringLiteral("CdsMaestro"));
        Maestro->SetRemoteServer(DCOMCnction);
        Maestro->SetProviderName(QStringLiteral("DtsPTemporal"));
        Maestro->SetSMainTable(QStringLiteral("BI_EMPLE"));
        Maestro->SetCommandText(QStringLiteral(
            "SELECT COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL, ACT_USUA, ACT_HORA, ACT_ESTA FROM BI_EMPLE"));
        // The data source and the query-by-example component share this one dataset, so rows
        // loaded through DBQbe1 are the rows whose pending edit holds back the preview.
        dtsFrm->SetDataSet(Maestro);
        DBQbe1->SetDataset(Maestro);
        Lookup = new TZPQuery(this);
        Lookup->SetName(QStringLiteral("ZPQCargo"));
        Lookup->SetParent(ScBFrm);
        Lookup->SetHint(QStringLiteral("Buscar Cargo"));
        // The lambda captures the form itself, which also owns the button. It counts the runs and
        // keeps the sender, so a test can tell a stopped click from one that came through with the
        // wrong component.
        spbPreview->OnClick = [this](TComponent* s) {
            ++previas;
            remitente = s;
        };
    }
    SClientDataSet* Maestro = nullptr;
    TZPQuery* Lookup = nullptr;
    int previas = 0;
    TComponent* remitente = nullptr;
};

// Reads one level only and keeps separators as "-", so a position in the list is also the index
// for Items(). Captions of nested entries need a second call on the entry that holds them.
QStringList Captions(TMenuItem* item)
{
    QStringList c;
    for (int i = 0; i < item->Count(); ++i)
        c << item->Items(i)->Caption();
    return c;
}

class ToolsTest : public TAncestorFormTest<TFrmEmpleadosHerr> {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp returns from that function alone. The macro stops this
        // one too, so nothing is deleted or handed over on a fixture that did not come up.
        ASSERT_NO_FATAL_FAILURE(TAncestorFormTest::SetUp());
        ClearLoginTables();
        // The tests insert rows under fixed numbers and compare whole menus, so entries left over
        // for this program in any of the four tables would shift positions and break the lists.
        pgExec("DELETE FROM GN_DGRAF WHERE FOR_DGRA = 'BIEMPLE'");
        pgExec("DELETE FROM GN_DREPO WHERE FOR_DREP = 'BIEMPLE'");
        pgExec("DELETE FROM GN_CWORD WHERE FOR_CWOR = 'BIEMPLE'");
        pgExec("DELETE FROM GN_REGLA WHERE FOR_REGL = 'BIEMPLE'");
        // The hand-over has the same shape as the one the menu test builds by hand: company 1, a
        // user type letter, then nine S or N flags. It must be set before a form is started.
        AssignHandOver(unit, "BIEMPLE", "1DSSSSSSSSS");
    }
    void TearDown() override
    {
        // The form goes before the hint is cleared, because a live form answers a hint change by
        // writing to its panel. Clearing it keeps a hint set by one test from reaching the next.
        FreeForm();
        SetApplicationHint(QString());
        TAncestorFormTest::TearDown();
    }

    // FormCreate is called by hand as the start-up step after construction. A test may call
    // Iniciar again once it has released the previous form, as the menu test does in its loop.
    TFrmEmpleadosHerr* Iniciar()
    {
        CreateForm();
        form->FormCreate(form);
        return form;
    }
};

// ---- entry numbers ----

TEST(ToolsUnit, EntryNumberIsReadBackFromTheCaption)
{
    struct Case {
        const char* caption;
        int number;  // -1: conversion error
    };
    // The results fit reading the text before the first blank with the ampersand dropped: "1&5
    // Dos" gives 15 and "&42" needs no blank at all. " &7 Carta" has nothing before its blank, and
    // "&1x" is not a number, so both raise the conversion error.
    const Case cases[] = {
        {"&12 Listado de empleados", 12}, {"&3 Por área", 3}, {" &7 Carta", -1},  {"1&5 Dos", 15},
        {"&42", 42},                      {"&Insertar", -1},  {"&1x Malo", -1}, {"", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        if (c.number < 0)
            EXPECT_THROW(TfrmFormaMaestro::BuscarRmtHerramienta(QString::fromUtf8(c.caption)), EConvertError);
        else
            EXPECT_EQ(TfrmFormaMaestro::BuscarRmtHerramienta(QString::fromUtf8(c.caption)), c.number);
    }
}

// ---- menus after start-up ----

TEST_F(ToolsTest, MenusAfterStartUpFollowTheReportRight)
{
    struct Case {
        const char* what;
        const char* usuario;
        const char* flags;  // server permission flags; empty: user type D
        bool reportes;
    };
    // The first row runs on the hand-over made by SetUp. The second replaces it with a user whose
    // rights come from the permission table.
    const Case cases[] = {
        {"report right S", "ADMIN", "", true},
        {"report right N", "NOMINA", "SSSSNNNNN", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both tables are emptied in each round, so the rights seen by the form come from this
        // round's row or from the user type alone.
        pgExec("DELETE FROM AS_PERMI");
        pgExec("DELETE FROM GN_UEMPR");
        if (QString(c.flags).size()) {
            pgExec(QStringLiteral("INSERT INTO AS_PERMI (COD_USUA, COD_EMPR, COD_PROG, PER_FLAG) VALUES "
                                  "('%1', 1, 'BIEMPLE', '%2')")
                       .arg(c.usuario, c.flags));
            pgExec(QStringLiteral("INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR) VALUES ('%1', 1)").arg(c.usuario));
            // These globals have to be set before Iniciar, since start-up works out the report
            // right from them. For the second row the company parameter becomes "1CSSSSNNNNN".
            Ugnnorma::gStParUsu = c.usuario;
            Ugnnorma::gStParPas = "ostrak-nomina";
            Ugnnorma::gStParEmp = QStringLiteral("1C") + c.flags;
        }
        Iniciar();
        // Checked as a fatal assertion because the enabled states below are all derived from this
        // flag. If it were wrong, each of them would fail for the same reason.
        ASSERT_EQ(Ugnnorma::gpStPerRep, c.reportes ? "S" : "N");
        TMenuItem* herr = form->Correo1;
        EXPECT_EQ(Captions(herr), QStringList({"&Correo", "-", "&Reportes", "&Graficas", "Combinación con &Word", "-",
                                               "&Sumatoria Columna", "Calculadora"}));
        // Runs parallel to the eight captions above. Positions 2, 3 and 4 (reports, charts, Word)
        // follow the report right, while mail, the column sum, the calculator and both separators
        // stay enabled.
        const bool habilitado[] = {true, true, c.reportes, c.reportes, c.reportes, true, true, true};
        const char* bitmaps[] = {"correo", nullptr, "reportes", "graficas", "word", nullptr, "sumatoria", "calculadora"};
        for (int i = 0; i < herr->Count(); ++i) {
            SCOPED_TRACE(herr->Items(i)->Caption().toStdString());
            EXPECT_EQ(herr->Items(i)->Enabled(), habilitado[i]);
            // The two separators have a null name here and are not checked for a picture. For the
            // others, emptiness is ruled out first, so that two missing images cannot pass as
            // equal.
            if (bitmaps[i]) {
                ASSERT_FALSE(herr->Items(i)->Bitmap()->Empty());
                EXPECT_EQ(herr->Items(i)->Bitmap()->Image(), LoadBitmap(bitmaps[i]));
            }
        }
        // Before the first query: the three commands only.
        for (TMenuItem* sub : {form->MnuHReportes, form->MnuHGraficas, form->MnuHWord})
            EXPECT_EQ(Captions(sub), QStringList({"&Insertar", "&Eliminar", "E&ditar"}));
        EXPECT_EQ(Captions(form->Exportar1),
                  QStringList({"Texto", "XML", "&Exportar a Excel", "Exportar a MS Acces&s"}));
        // Only the Excel and Access entries are compared with the report right; for the text and
        // XML entries just the caption is checked.
        EXPECT_EQ(form->MnuXExcel->Enabled(), c.reportes);
        EXPECT_EQ(form->MnuXAccess->Enabled(), c.reportes);
        EXPECT_FALSE(form->MnuXExcel->Bitmap()->Empty());
        EXPECT_FALSE(form->MnuXAccess->Bitmap()->Empty());
        // "?": the calculator and its separator hidden, help and about shown.
        EXPECT_FALSE(form->zzz1->Visible());
        EXPECT_FALSE(form->N4->Visible());
        EXPECT_TRUE(form->Ayuda1->Visible() && form->AcercadeOstrak1->Visible());
        for (TMenuItem* i : {form->Copiar1, form->Pegar1, form->Cortar1, form->QBE1, form->Tabla1, form->Imprimir3,
                             form->PrepararPgina1, form->Imprimir1, form->Ayuda1})
            EXPECT_FALSE(i->Bitmap()->Empty()) << i->Caption().toStdString();
        // The navigator: 28 high, Spanish hints; the lookup dressed 28 x 28.
        EXPECT_EQ(form->ZNvgdrFrm->Height(), 28);
        EXPECT_EQ(form->ZNvgdrFrm->Hints().value(0), "Primer Registro");
        EXPECT_EQ(form->Lookup->Width(), 28);
        EXPECT_EQ(form->Lookup->Height(), 28);
        // A second show builds the menus again, once.
        form->FormCreate(form);
        // The same 8 and 4 entries as after the first call. A start-up that appended without
        // clearing would leave more than that.
        EXPECT_EQ(form->Correo1->Count(), 8);
        EXPECT_EQ(form->Exportar1->Count(), 4);
        // The next round starts a fresh form under other rights, so this one has to be let go
        // first.
        ReleaseForm();
    }
}

// ---- per-program entries ----

TEST_F(ToolsTest, EntriesComeFromTheTablesOnTheFirstQueryAndAfterAChartIsCreated)
{
    // The row of program OTRO is there to be left out: its number 9 must not appear among the
    // entries, nor influence the number given to a new chart further down.
    pgExec("INSERT INTO GN_DGRAF (FOR_DGRA, RMT_DGRA, NOM_DGRA, ETI_DGRA, VAL_DGRA) VALUES "
           "('BIEMPLE', 2, 'Por cargo', 'NOM_EMPL', 'COD_EMPL'), ('BIEMPLE', 5, 'Por área', 'NOM_EMPL', 'COD_EMPL'),"
           "('OTRO', 9, 'Ajena', 'A', 'B')");
    // Stored in lower case on purpose. The report statement compares with UPPER on both sides and
    // finds it, whereas the chart, Word and rule statements compare the program name exactly.
    pgExec("INSERT INTO GN_DREPO (FOR_DREP, RMT_DREP, NOM_DREP) VALUES ('biemple', 3, 'Listado')");
    pgExec("INSERT INTO GN_CWORD (FOR_CWOR, RMT_CWOR, NOM_CWOR) VALUES ('BIEMPLE', 7, 'Carta')");
    pgExec("INSERT INTO GN_REGLA (FOR_REGL, RMT_REGL, NOM_REGL) VALUES ('BIEMPLE', 4, 'Aviso')");
    Iniciar();
    // Drops the statements of the start-up, so the list compared below begins with the first one
    // run by the query step.
    spy->seen.clear();
    form->HerramientasPrimeraConsulta();
    // The flag is down after the first call, and the second call further on must then run no
    // statement at all.
    EXPECT_FALSE(form->Bandera);
    EXPECT_EQ(Captions(form->MnuHGraficas),
              QStringList({"&Insertar", "&Eliminar", "E&ditar", "-", "&2 Por cargo", "&5 Por área"}));
    EXPECT_EQ(Captions(form->MnuHReportes), QStringList({"&Insertar", "&Eliminar", "E&ditar", "-", "&3 Listado"}));
    EXPECT_EQ(Captions(form->MnuHWord), QStringList({"&Insertar", "&Eliminar", "E&ditar", "-", "&7 Carta"}));
    // The rules hang below the separator, where no menu shows them.
    EXPECT_EQ(form->MnuHReglas->Caption(), "-");
    EXPECT_EQ(Captions(form->MnuHReglas), QStringList({"&Insertar", "&Eliminar", "E&ditar", "-", "&4 Aviso"}));
    // The statements as given, each with the program as its one parameter.
    const QStringList esperadas = {
        " SELECT * FROM GN_DREPO  WHERE UPPER(FOR_DREP) = UPPER(:P_FOR_DREP) ",
        " SELECT * FROM GN_DGRAF  WHERE FOR_DGRA = :P_FOR_DGRA ",
        " SELECT * FROM GN_CWORD  WHERE FOR_CWOR = :P_FOR_CWOR ",
        " SELECT COUNT(*) AS CONTEO FROM GN_REGLA  WHERE FOR_REGL = :P_FOR_REGL ",
        " SELECT * FROM GN_REGLA  WHERE FOR_REGL = :P_FOR_REGL ",
    };
    // The whole list is compared, so the order counts as well: reports, charts, Word, then rules.
    // The rules alone are counted before they are read, which makes five statements for four
    // tables.
    QStringList vistas;
    for (const TSeenStatement& s : spy->seen) {
        vistas << s.text;
        // The size is asserted before first() is called, since taking the first element of an
        // empty list is undefined.
        ASSERT_EQ(s.params.size(), 1) << s.text.toStdString();
        EXPECT_EQ(s.params.first().toString(), "BIEMPLE");
    }
    EXPECT_EQ(vistas, esperadas);
    // Only the first query builds them.
    spy->seen.clear();
    form->HerramientasPrimeraConsulta();
    EXPECT_TRUE(spy->seen.isEmpty());

    // Creating a chart through ChartLib rebuilds the chart entries.
    Dialogs().ExpectModal(
        [](TForm* f) {
            Find<QLineEdit>(f, "EdtNombre")->setText("Nueva");
            Find<QPushButton>(f, "BtnAceptar")->click();
        },
        "", "^Generar Gráfica$");
    // The answer to the dialog is queued before the click, because the modal form runs inside
    // Click, which returns once the form has closed. Queued afterwards it would come too late.
    form->MnuHGraficas->Items(0)->Click();
    // The new chart gets 6, one above the highest number of this program, which is 5. The 9 held
    // by the other program does not count.
    EXPECT_EQ(Captions(form->MnuHGraficas),
              QStringList({"&Insertar", "&Eliminar", "E&ditar", "-", "&2 Por cargo", "&5 Por área", "&6 Nueva"}));
    EXPECT_EQ(Journal("ChartLib").first(), "FGenerarGrafica(BIEMPLE|ADMIN)");
    // An entry passes its number.
    Dialogs().ExpectModal([](TForm* f) { Find<QPushButton>(f, "BtnCerrar")->click(); }, "", "^Por área$");
    // Index 5 is the second chart: three commands and a separator take 0 to 3, "Por cargo" takes
    // 4. Its number happens to be 5 too, but what reaches the library is the number from the
    // caption.
    form->MnuHGraficas->Items(5)->Click();
    EXPECT_TRUE(Journal("ChartLib").contains("FAbrirGraficaDinamica(5|BIEMPLE)"));
}

// Goes through three states of the library folder in turn: complete, with a chart library lacking
// its entry points, and empty. Each state needs its own OSTRAK_LIB_PATH followed by a reset, so
// the order of the blocks matters.
TEST_F(ToolsTest, LibraryPathsOfTheForm)
{
    Iniciar();
    form->HerramientasPrimeraConsulta();
    // Mail: the user, program and the master's command; never the password.
    Dialogs().ExpectModal([](TForm* f) { Find<QPushButton>(f, "BtnCancelar")->click(); });
    form->MnuHCorreo->Click();
    ASSERT_EQ(Journal("MailLib").size(), 1);
    EXPECT_EQ(Journal("MailLib").first(),
              "FGenerarCorreo(BIEMPLE|ADMIN|" + form->Maestro->CommandText() + ")");
    // The raw journal is read here, not the lines of one library, so the check covers whatever any
    // library wrote down up to this point.
    QFile diario(JournalFile());
    ASSERT_TRUE(diario.open(QIODevice::ReadOnly));
    EXPECT_FALSE(diario.readAll().contains("ostrak-admin"));
    // The report manager.
    Dialogs().ExpectModal([](TForm* f) { Find<QPushButton>(f, "BtnCerrar")->click(); });
    form->GenerarReportes1->Click();
    EXPECT_EQ(Journal("ReportLib"), QStringList{"MostrarPantalla()"});

    // A chart library without the entry points: nothing happens, and the
    // entries are still read again.
    qputenv("OSTRAK_LIB_PATH", OSTRAK_CHARTLIB_PARCIAL_DIR);
    // The reset follows the change of path so that the next click looks for the libraries in the
    // new folder and does not go on with the ones in use before.
    ResetMakerLibraries();
    spy->seen.clear();
    form->MnuHGraficas->Items(0)->Click();
    form->MnuHGraficas->Items(2)->Click();
    EXPECT_TRUE(Journal("ChartLib").isEmpty());
    // One read for each of the two clicks: the entries are rebuilt after the call whether or not
    // the library did anything.
    EXPECT_EQ(spy->count("FROM GN_DGRAF"), 2);

    // No library at all: the load message, the cursor reset.
    QTemporaryDir vacia;
    qputenv("OSTRAK_LIB_PATH", vacia.path().toUtf8());
    ResetMakerLibraries();
    struct Case {
        TMenuItem* item;
        const char* message;
    };
    const Case cases[] = {
        {form->MnuHCorreo, "No se ha sido posible cargar la librería de Correos: MailLib.dll."},
        {form->GenerarReportes1, "No se ha sido posible cargar la librería de Reportes: ReportLib.dll."},
        {form->MnuHGraficas->Items(1), "No se ha sido posible cargar la librería Gráficos: ChartLib.dll."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A wait cursor is put up before the click so that the check after it means something:
        // overrideCursor() gives null only when the stack of override cursors is empty again, and
        // here that must hold although the click ended in an exception.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            c.item->Click();
            // Reached only if the click returns normally. ADD_FAILURE records the failure without
            // throwing, so the handler below is not entered and the cursor is still checked.
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
        }
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}

// ---- Word merges ----

TEST_F(ToolsTest, WordMergeMessagesAndDeletingMergesWhoseFilesAreGone)
{
    // The rows below keep the Windows paths, while the files are made in the folder those paths
    // map to. Both sides must go through the same mapping for the form to find them.
    const QString carpeta = MapWindowsPath("C:\\Ostrak\\Word");
    // A folder stands where a template file is expected: the path exists but is not a file, which
    // is the case the delete has to leave alone.
    ASSERT_TRUE(QDir().mkpath(carpeta + "/carpeta_plantilla"));
    auto escribir = [&](const QString& nombre) {
        QFile f(carpeta + "/" + nombre);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    // One byte is enough, as only existence matters. Merge 1 has both files, merge 3 has just its
    // template, and merges 2 and 4 have no file at all.
    escribir("plan1.docx");
    escribir("datos1.txt");
    escribir("plan3.docx");
    pgExec("INSERT INTO GN_CWORD (FOR_CWOR, RMT_CWOR, NOM_CWOR, RUT_PLAN, RUT_DATA, CAM_GENE) VALUES "
           "('BIEMPLE', 1, 'Con archivos', 'C:\\Ostrak\\Word\\plan1.docx', 'C:\\Ostrak\\Word\\datos1.txt', "
           "'COD_EMPL'),"
           "('BIEMPLE', 2, 'Sin archivos', 'C:\\Ostrak\\Word\\ya_no.docx', 'C:\\Ostrak\\Word\\ya_no.txt', "
           "'COD_EMPL'),"
           "('BIEMPLE', 3, 'Sin datos', 'C:\\Ostrak\\Word\\plan3.docx', 'C:\\Ostrak\\Word\\no_hay.txt', 'COD_EMPL'),"
           "('BIEMPLE', 4, 'Carpeta', 'C:\\Ostrak\\Word\\carpeta_plantilla', 'C:\\Ostrak\\Word\\no_hay.txt', "
           "'COD_EMPL')");
    Iniciar();
    form->HerramientasPrimeraConsulta();
    // Three commands, a separator and four merges make 8, so merge n sits at index n + 3. The
    // clicks on 5 and 6 below depend on it.
    ASSERT_EQ(form->MnuHWord->Count(), 8);

    struct Abrir {
        int entry;
        const char* message;
    };
    // Index 5 is merge 2, with both files missing, and the message names the template: that is
    // looked at first. Index 6 is merge 3, whose template exists, so the data file is reported.
    const Abrir aperturas[] = {
        {5, "Se produjo un error durante la apertura de la combinación de correspondencia: Archivo de Plantilla de "
            "Word C:\\Ostrak\\Word\\ya_no.docx no Encontrato."},
        {6, "Se produjo un error durante la apertura de la combinación de correspondencia: Archivo de Datos para "
            "Combinación C:\\Ostrak\\Word\\no_hay.txt no Encontrato."},
    };
    for (const Abrir& a : aperturas) {
        SCOPED_TRACE(a.entry);
        try {
            form->MnuHWord->Items(a.entry)->Click();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message().trimmed(), QString::fromUtf8(a.message));
        }
    }

    // Delete "Con archivos", "Sin archivos" and "Carpeta": both files of the
    // first go, the second's row goes alone, the folder stays.
    QStringList mostradas;
    // The lambda fills a list outside itself, which is compared after the click. An assertion in
    // here returns from the lambda only, not from the test.
    Dialogs().ExpectModal([&mostradas](TForm* f) {
        auto* forma = dynamic_cast<TFrmEliminarWord*>(f);
        ASSERT_NE(forma, nullptr);
        QListWidget* lista = forma->LstReportes->List();
        for (int i = 0; i < lista->count(); ++i)
            mostradas << lista->item(i)->text();
        ASSERT_EQ(lista->count(), 4);
        // List positions 0, 1 and 3 are merges 1, 2 and 4. Merge 3 is left unselected to show that
        // its row and its template survive.
        for (int i : {0, 1, 3})
            lista->item(i)->setSelected(true);
        forma->BtnAceptar->Button()->click();
    });
    // Pressing the accept button in the dialog brings up a confirmation, so its answer has to be
    // queued before the menu click that starts the whole chain.
    Dialogs().ExpectMessage(mrYes, "Eliminar");
    form->MnuHWord->Items(1)->Click();
    EXPECT_EQ(mostradas, QStringList({"Con archivos", "Sin archivos", "Sin datos", "Carpeta"}));
    // Joining the numbers in order gives one scalar to compare. "3" alone proves that the other
    // three rows went and that this one did not.
    EXPECT_EQ(pgScalar("SELECT string_agg(RMT_CWOR::text, ',' ORDER BY RMT_CWOR) FROM GN_CWORD "
                       "WHERE FOR_CWOR = 'BIEMPLE'"),
              QVariant("3"));
    EXPECT_FALSE(QFile::exists(carpeta + "/plan1.docx"));
    EXPECT_FALSE(QFile::exists(carpeta + "/datos1.txt"));
    EXPECT_TRUE(QFile::exists(carpeta + "/plan3.docx"));
    EXPECT_TRUE(QFileInfo(carpeta + "/carpeta_plantilla").isDir());
    EXPECT_EQ(Captions(form->MnuHWord), QStringList({"&Insertar", "&Eliminar", "E&ditar", "-", "&3 Sin datos"}));
}

// ---- help and calculator ----

TEST_F(ToolsTest, HelpOpensTheProgramsFileOrWritesTheErrorPage)
{
    struct Case {
        const char* what;
        const char* servidorWeb;  // null: no help.ini
        const char* archivo;      // null: no help file
        const char* abierto;      // the document handed to the shell
    };
    const Case cases[] = {
        {"help file and server", "C:\\AyudaWeb", "biemple.pdf", "C:\\AyudaWeb\\Ayudas\\biemple.pdf"},
        {"help file, no server", nullptr, "biemple.pdf", "C:\\Ostrak\\Ayuda\\biemple.pdf"},
        {"no help file", "C:\\AyudaWeb", nullptr, nullptr},
    };
    // One form serves all three rounds, so the expectations hold only if the ini file and the
    // program's row are read at each click and not kept from the start-up.
    Iniciar();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearShellLog();
        const QString pagina = MapWindowsPath("c:\\ostrak\\zdblocal\\errayuda.html");
        // Whether the error page exists is part of the result, so a page from an earlier round or
        // run has to go first. The same holds for help.ini, which would otherwise lend its server
        // to the round without one.
        QFile::remove(pagina);
        const QString ini = MapWindowsPath("c:\\Ostrak\\Version\\help.ini");
        QFile::remove(ini);
        if (c.servidorWeb) {
            ForceDirectories("c:\\Ostrak\\Version");
            TIniFile f(ini);
            f.WriteString("AYUDAS", "ServidorWeb", c.servidorWeb);
            // The form opens the file on its own, so the value has to be on disk before the click.
            f.UpdateFile();
        }
        pgExec("DELETE FROM GN_PROGR WHERE COD_PROG = 'BIEMPLE'");
        // NULL goes in without quotes; quoted, it would be the four-letter name of a help file.
        pgExec(QStringLiteral("INSERT INTO GN_PROGR (COD_PROG, NOM_PROG, RTF_HELP) VALUES ('BIEMPLE', 'Empleados', %1)")
                   .arg(c.archivo ? QStringLiteral("'%1'").arg(c.archivo) : QStringLiteral("NULL")));
        form->Ayuda1->Click();
        const QList<TShellCall> log = ShellLog();
        if (c.abierto) {
            ASSERT_EQ(log.size(), 1);
            // Only the start of the call is compared: the verb and the document. The remaining
            // arguments are left open.
            EXPECT_TRUE(log[0].Call.startsWith(QStringLiteral("ShellExecute(\"open\", \"%1\"").arg(c.abierto)))
                << log[0].Call.toStdString();
            EXPECT_FALSE(QFile::exists(pagina));
        } else {
            EXPECT_TRUE(log.isEmpty());
            QFile f(pagina);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QString html = QString::fromUtf8(f.readAll());
            EXPECT_TRUE(html.contains("<title>"));
            EXPECT_TRUE(html.contains("#cbdbea"));
            EXPECT_TRUE(html.contains(QStringLiteral(
                "<font face=\"Arial\" size=\"3\"><b>No fue posible localizar el archivo de ayuda seleccionado</b>")));
            EXPECT_TRUE(html.contains("<font face=\"Arial\" size=\"2\"></font>"));
        }
    }
}

// The program map stands in for the Windows calculator. A missing program has to end in an
// exception, yet the attempt is still logged, which is how the two outcomes are told apart.
TEST_F(ToolsTest, CalculatorStartsTheMappedProgramOrSaysWhyNot)
{
    Iniciar();
    struct Case {
        const char* mapa;  // the program standing for Calc.exe
        bool arranca;
    };
    const Case cases[] = {{"/bin/true", true}, {"/no/existe/calculadora", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mapa);
        ClearShellLog();
        {
            // The inner block closes the ini object before the click, so the start reads a
            // finished file.
            TIniFile ini(ProgramMapFile());
            ini.WriteString("Programs", "calc.exe", c.mapa);
            ini.UpdateFile();
        }
        if (c.arranca) {
            form->MnuHCalculadora->Click();
            ASSERT_EQ(ShellLog().size(), 1);
            EXPECT_EQ(ShellLog()[0].Argv, QStringList{c.mapa});
            // ShellExecute reports success with a value above 32, and 33 is the smallest such
            // value.
            EXPECT_EQ(ShellLog()[0].Result, 33);
        } else {
            try {
                form->MnuHCalculadora->Click();
                ADD_FAILURE() << "no exception";
            } catch (const Exception& e) {
                EXPECT_TRUE(e.Message().contains("Calc.exe")) << e.Message().toStdString();
            }
            ASSERT_EQ(ShellLog().size(), 1);
            // The failed attempt leaves an entry as well, but with no argument list, since no
            // program was started.
            EXPECT_TRUE(ShellLog()[0].Argv.isEmpty());
        }
    }
}

// ---- grid colours ----

TEST_F(ToolsTest, GridColoursChosenAskedOnCloseWrittenAndReadBack)
{
    Iniciar();
    const QString textos = MapWindowsPath("c:\\Ostrak\\Version\\textos.ini");
    // Whether this file exists tells the two answers to the close question apart, so one left by
    // an earlier run would spoil the "No" case.
    QFile::remove(textos);
    // A cancelled colour dialog changes nothing.
    Dialogs().ExpectCancel(TDialogKind::Color);
    form->ColorFilaA1->Click();
    EXPECT_FALSE(Ugnnorma::gBoCambioGrilla);
    struct Case {
        TMenuItem* item;
        QColor color;
        TColor (TOstrakDBgrid::*leer)() const;
    };
    // Red and (0, 128, 0) have colour names, so the file is expected to hold clRed and clGreen.
    // (10, 20, 30) has none, which covers the other written form. The last column is the getter
    // that reads the colour back from the grid.
    const Case cases[] = {
        {form->ColorFoco1, QColor(10, 20, 30), &TOstrakDBgrid::ColorFoco},
        {form->ColorFilaA1, QColor(255, 0, 0), &TOstrakDBgrid::ColorFilaA},
        {form->ColorFilaB1, QColor(0, 128, 0), &TOstrakDBgrid::ColorFilaB},
    };
    for (const Case& c : cases) {
        Dialogs().ExpectColor(c.color);
        c.item->Click();
        // The parentheses are needed: a call binds tighter than ->*, so without them the member
        // pointer itself would be called.
        EXPECT_EQ((form->DBGFrm->*c.leer)(), QColorToColor(c.color));
    }
    EXPECT_TRUE(Ugnnorma::gBoCambioGrilla);
    // The colour items, then (after a separator) the grid's column menu.
    EXPECT_EQ(Captions(form->PpMGrilla->Items()).mid(0, 6),
              QStringList({"Color Foco", "Desactivar Colores", "Colores Default", "Color Fila A", "Color Fila B",
                           "-"}));

    // Closing: "No" writes nothing; "Yes" writes the three keys; the exit is
    // stamped after the question either way.
    struct Cierre {
        int respuesta;
        bool escrito;
    };
    // "No" has to come first, because "Yes" creates the file whose absence is checked. The
    // question is expected again in the second round, so answering "No" does not count the colour
    // change as settled.
    for (const Cierre& c : {Cierre{mrNo, false}, Cierre{mrYes, true}}) {
        spy->calls.clear();
        Dialogs().ExpectMessage(c.respuesta, "^Desea Guardar La Nueva Configuración de Colores de La Grilla$");
        TCloseAction action = caHide;
        // FormClose is called directly, so the form lives on and can be closed a second time and
        // used for the checks below.
        form->FormClose(form, action);
        EXPECT_EQ(QFile::exists(textos), c.escrito);
        ASSERT_FALSE(spy->calls.isEmpty());
        EXPECT_EQ(spy->calls.last().method, "ActualizarSalidas");
    }
    {
        TIniFile ini(textos);
        EXPECT_EQ(ini.ReadString("GRILLA", "ColorFilaA", ""), "clRed");
        EXPECT_EQ(ini.ReadString("GRILLA", "ColorFilaB", ""), "clGreen");
        EXPECT_EQ(ini.ReadString("GRILLA", "ColorFoco", ""), ColorToString(QColorToColor(QColor(10, 20, 30))));
    }
    // Switched off and back to the defaults.
    form->DesactivarColores1->Click();
    EXPECT_EQ(form->DBGFrm->ColorFilaA(), clInfoBk);
    // Puts the grid on colours that differ from the ones in the file, so the values found after
    // EstablecerColoresGrilla can have come only from reading it.
    form->ColoresDefault1->Click();
    EXPECT_EQ(form->DBGFrm->ColorFilaA(), clWhite);
    EXPECT_EQ(form->DBGFrm->ColorFoco(), clHighlight);
    // Read back from the file by a descendant.
    form->EstablecerColoresGrilla();
    EXPECT_EQ(form->DBGFrm->ColorFilaA(), clRed);
    EXPECT_EQ(form->DBGFrm->ColorFilaB(), clGreen);
    EXPECT_EQ(form->DBGFrm->ColorFoco(), QColorToColor(QColor(10, 20, 30)));
    // A section missing one key raises the colour conversion error.
    {
        TIniFile ini(textos);
        ini.DeleteKey("GRILLA", "ColorFilaB");
        ini.UpdateFile();
    }
    EXPECT_THROW(form->EstablecerColoresGrilla(), EConvertError);
    // The flag is global and outlives the form. Left true, it would carry the pending colour
    // question into whatever runs next and break the check after the cancelled dialog.
    Ugnnorma::gBoCambioGrilla = false;
}

// ---- hints and report hooks ----

TEST_F(ToolsTest, HintsShowInThePanelAndTheBannerComesBack)
{
    Iniciar();
    const QString banner = TfrmFormaMaestro::TextoBannerHint();
    // With an empty banner, a panel that was merely cleared would pass the comparisons below.
    ASSERT_FALSE(banner.isEmpty());
    struct Case {
        QWidget* widget;
        const char* hint;
    };
    const Case cases[] = {
        {form->ZNvgdrFrm->Buttons(nbFirst)->Widget(), "Primer Registro"},
        {form->ZNvgdrFrm->Buttons(nbPost)->Widget(), "Aplicar"},
        {form->Lookup->Widget(), "Buscar Cargo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint);
        ASSERT_NE(c.widget, nullptr);
        QEvent enter(QEvent::Enter);
        // sendEvent delivers the event before it returns, so the caption can be read on the next
        // line without running the event loop.
        QCoreApplication::sendEvent(c.widget, &enter);
        EXPECT_EQ(form->PD->Caption(), QString::fromUtf8(c.hint));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(c.widget, &leave);
        EXPECT_EQ(form->PD->Caption(), banner);
    }
    // The application's hint goes to the panel; none gives the banner.
    SetApplicationHint("Consultar empleados");
    EXPECT_EQ(form->PD->Caption(), "Consultar empleados");
    SetApplicationHint(QString());
    EXPECT_EQ(form->PD->Caption(), banner);
}

// The run counter is followed through the test: 1 after a clean click, still 1 after the other
// buttons and after the click refused during an edit, and 2 once the edit is cancelled.
TEST_F(ToolsTest, TheScreensPreviewHandlerRunsAfterThePendingEditCheck)
{
    Iniciar();
    form->FormCreate(form);  // a later show keeps the hooks as they are
    form->DBQbe1->Kquery(QString());
    // The query must bring at least one row, so that the Edit below opens an existing record.
    ASSERT_GT(form->Maestro->RecordCount(), 0);
    form->spbPreview->Click();
    EXPECT_EQ(form->previas, 1);
    // The screen's handler must get the button as sender even though the form's own check runs in
    // front of it.
    EXPECT_EQ(form->remitente, form->spbPreview);
    // The other four have no handler of the screen: nothing runs.
    form->spbReporte->Click();
    form->Imprimir3->Click();
    EXPECT_EQ(form->previas, 1);
    // A pending edit stops it before the screen's handler.
    form->Maestro->Edit();
    EXPECT_THROW(form->spbPreview->Click(), Exception);
    EXPECT_EQ(form->previas, 1);
    // Cancel ends the edit without posting, which shows that the refusal depended on the pending
    // edit alone and left the hook working.
    form->Maestro->Cancel();
    form->spbPreview->Click();
    EXPECT_EQ(form->previas, 2);
}

TEST_F(ToolsTest, TheDynamicReportsLetterheadDrawsTheCompanysLogo)
{
    Iniciar();
    form->DBQbe1->Kquery(QString());
    // A company without a stored picture would give a letterhead with no logo, and the pixel
    // counts would then fail for a reason that has nothing to do with drawing.
    ASSERT_FALSE(pgScalar("SELECT BMP_REPO FROM GN_EMPRE WHERE COD_EMPR = 1").isNull());
    QTemporaryDir dir;
    const QString png = dir.filePath("reporte.png");
    Dialogs().ExpectModal(
        [&](TForm* f) {
            auto* r = dynamic_cast<TFrmUDRepor*>(f);
            ASSERT_NE(r, nullptr);
            // The list counts from zero, so these are the second and third available fields. They
            // have to be moved across before the report is generated.
            r->KLCDisp()->List()->item(1)->setSelected(true);
            r->KLCDisp()->List()->item(2)->setSelected(true);
            r->BtnSelAlgunos()->Button()->click();
            r->BtnGenerar()->Button()->click();
            ASSERT_TRUE(r->GeneroReporte());
            TfrxPNGExport exportar;
            exportar.SetFileName(png);
            // At 96 dots per inch one report unit is one pixel, so positions in report units can
            // be used directly on the image.
            exportar.SetResolution(96);
            exportar.Export(*r->frxRptDesign());
            // The dialog is left by cancelling, after the export. That is why the report menu
            // still holds just its three commands at the end.
            r->SetModalResult(mrCancel);
        },
        "TFrmUDRepor");
    form->MnuHReportes->Items(0)->Click();
    const QImage img(png);
    ASSERT_FALSE(img.isNull());
    // The demo company's logo: a dark blue tile with a yellow band, at the
    // top left of the printable area (10 mm margins, 120 x 60 units).
    const QRect logo(qRound(10 * fr1mm), qRound(10 * fr1mm), 120, 60);
    int azul = 0, amarillo = 0;
    for (int y = logo.top(); y < logo.bottom(); ++y)
        for (int x = logo.left(); x < logo.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // The tolerance allows for blended pixels where the picture is scaled. Blue needs red
            // below 50 and yellow needs red above 210, so no pixel is counted twice.
            if (qAbs(c.red() - 20) < 30 && qAbs(c.green() - 60) < 30 && qAbs(c.blue() - 140) < 30)
                ++azul;
            if (qAbs(c.red() - 240) < 30 && qAbs(c.green() - 180) < 30 && qAbs(c.blue() - 20) < 40)
                ++amarillo;
        }
    // Out of the 7021 pixels, 2000 is a little over a quarter and 300 about four percent. The
    // limits prove that tile and band are there without fixing their exact size.
    EXPECT_GT(azul, 2000);
    EXPECT_GT(amarillo, 300);
    // Nothing was stored: the entries are as they were.
    EXPECT_EQ(Captions(form->MnuHReportes), QStringList({"&Insertar", "&Eliminar", "E&ditar"}));
}

}  // namespace
