// The master form's Excel and Access exports on the PostgreSQL fixture
// through the local application server, with a screen of its own tables and
// persistent fields: the standard export and registered detail datasets
// (narrowed by the master's condition and parameters) read back from the
// .xlsx, the cancelled choice, the descendant's own head with the level-name
// fields, its refusals (binary field, other structure, no records, no tree
// module), the Access export read back from its database file, and the text
// export leaving calculated fields out.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include "ancestors/MakerLibraries.h"
#include "ancestors/Ugnnorma.h"
#include "content/ZNotas.h"
#include "data/USClientDataSet.h"
#include "data/ZDBQBE.h"
#include "formsvc/DGnArbol.h"
#include "formsvc/UCliAncestro.h"
#include "formsvc/UGnExcex.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ShellApi.h"
#include "platform/core/SysUtils.h"
#include "platform/db/DBClient.h"
#include "platform/office/ZipRead.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdControls.h"
#include "AncestorsFixture.h"
#include "support/PgFixture.h"
#include "support/ServerSpy.h"

using namespace ostrak::test;

namespace {

// The twelve columns that the master's statement and the descendant's own head share, in the same
// order and under the alias E. The table's APE_EMPL and FOTO are left out on purpose, since the
// refusal cases bring them in as columns the master lacks.
const char* kExpColumnas =
    "E.COD_EMPR, E.COD_EMPL, E.NOM_EMPL, E.SUELDO, E.COD_NIV1, E.COD_NIV2, E.COD_NIV3, E.COD_NIV4, "
    "E.COD_NIV5, E.COD_NIV6, E.COD_NIV7, E.RMT_NIVE";

// Screen with a master and a detail dataset, both owned by the form and both reaching the server
// through its connection and the same provider. The detail gets no statement here; the details
// test sets it when it needs one.
class TFrmExportar : public TfrmFormaMaestro {
public:
    TFrmExportar(TComponent* owner, SDCOMConnection* conexion) : TfrmFormaMaestro(owner, conexion)
    {
        NotasOstrak->SetTituloForma(QStringLiteral("Exportar"));
        Maestro = new SClientDataSet(this);
        // The Access export names its table after this dataset, so the read-back query selects
        // from CdsExpEmple.
        Maestro->SetName(QStringLiteral("CdsExpEmple"));
        Maestro->SetRemoteServer(DCOMCnction);
        Maestro->SetProviderName(QStringLiteral("DtsPTemporal"));
        Maestro->SetSMainTable(QStringLiteral("EXP_EMPLE90"));
        // The three audit columns follow the shared ones. The own head lacks them, which is how
        // the spy's log tells the two statements apart.
        Maestro->SetCommandText(QStringLiteral("SELECT %1, E.ACT_USUA, E.ACT_HORA, E.ACT_ESTA FROM EXP_EMPLE90 E")
                                    .arg(QString::fromUtf8(kExpColumnas)));
        dtsFrm->SetDataSet(Maestro);
        DBQbe1->SetDataset(Maestro);
        Detalle = new SClientDataSet(this);
        Detalle->SetName(QStringLiteral("CdsExpContr"));
        Detalle->SetRemoteServer(DCOMCnction);
        Detalle->SetProviderName(QStringLiteral("DtsPTemporal"));
    }
    // The screen's fields as designed: persistent, with their labels.
    void CamposPersistentes()
    {
        // Opening once fills the field definitions from the server. The dataset is closed again
        // before the fields are created from them, so later openings use these persistent fields
        // with their labels and visibility.
        Maestro->Open();
        Maestro->Close();
        for (int i = 0; i < Maestro->FieldDefs().Count(); ++i)
            Maestro->FieldDefs().Items(i)->CreateField(this);
        // The exported headings show this label in place of NOM_EMPL, both in the standard export
        // and on the own head.
        Maestro->FieldByName("NOM_EMPL")->SetDisplayLabel(QStringLiteral("Nombre"));
        // A hidden field must be missing from the Excel field chooser, yet the text export still
        // writes it: the 11 that ends ANA's twelve values is RMT_NIVE.
        Maestro->FieldByName("RMT_NIVE")->SetVisible(false);
    }
    SClientDataSet* Maestro = nullptr;
    SClientDataSet* Detalle = nullptr;
};

// The field chooser: every field chosen, then "&Aceptar".
void ElegirTodo(TForm* f)
{
    // The cast is unchecked, so this handler must be queued only together with the form name
    // "TFrmExcelex".
    auto* x = static_cast<TFrmExcelex*>(f);
    x->BtnSeleTodo->Button()->click();
    x->BtnAceptar->Button()->click();
}

// Gives each test fresh tables, an output folder and a hand-over for BIEXPOR. The tests then call
// Iniciar, queue the answers to the dialogs and click the export, in that order, because the
// dialogs run inside the click.
class MasterExportTest : public TAncestorFormTest<TFrmExportar> {
protected:
    void SetUp() override
    {
        // Stops here if the base set-up failed, since everything below relies on it.
        ASSERT_NO_FATAL_FAILURE(TAncestorFormTest::SetUp());
        // The exports get a folder of their own because one test counts the files in it.
        QDir().mkpath(home.filePath("out"));
        {
            // The shell's document opener does nothing here.
            QFile map(ProgramMapFile());
            QDir().mkpath(QFileInfo(map).path());
            ASSERT_TRUE(map.open(QIODevice::WriteOnly));
            map.write("[Programs]\nxdg-open=true\n");
        }
        pgExec("DELETE FROM AS_SESIO");
        // Tables left over from an interrupted run would make the CREATE statements fail, so they
        // are dropped first.
        pgExec("DROP TABLE IF EXISTS EXP_CONTR90");
        pgExec("DROP TABLE IF EXISTS EXP_EMPLE90");
        pgExec("CREATE TABLE EXP_EMPLE90 (COD_EMPR smallint NOT NULL, COD_EMPL integer NOT NULL, "
               "NOM_EMPL varchar(40), APE_EMPL varchar(40), SUELDO double precision, COD_NIV1 smallint, "
               "COD_NIV2 smallint, COD_NIV3 smallint, COD_NIV4 smallint, COD_NIV5 smallint, COD_NIV6 smallint, "
               "COD_NIV7 smallint, RMT_NIVE integer, FOTO bytea, ACT_USUA varchar(8), ACT_HORA timestamp, "
               "ACT_ESTA char(1), PRIMARY KEY (COD_EMPR, COD_EMPL))");
        pgExec("CREATE TABLE EXP_CONTR90 (COD_EMPR smallint NOT NULL, COD_EMPL integer NOT NULL, "
               "NRO_CONT integer NOT NULL, COD_CARG varchar(10), PRIMARY KEY (COD_EMPR, COD_EMPL, NRO_CONT))");
        // Level paths of the demo tree: record 11 (level 7) and record 5 (level 3).
        pgExec("INSERT INTO EXP_EMPLE90 VALUES "
               "(1, 1, 'ANA', 'PEREZ', 1500.5, 1, 5, 12, 7, 3, 45, 101, 11, '\\x01', 'X', now(), 'A'), "
               "(1, 2, 'LUIS', 'GOMEZ', 2000, 1, 5, 13, 0, 0, 0, 0, 5, NULL, 'X', now(), 'A'), "
               "(2, 1, 'OTRA', 'RUIZ', 900, 1, 2, 0, 0, 0, 0, 0, 31, NULL, 'X', now(), 'A')");
        // Company 1 has three contracts, two of them not JEFE. The contract of company 2 must not
        // turn up in any export, which shows that the master's condition reached the detail.
        pgExec("INSERT INTO EXP_CONTR90 VALUES (1, 1, 1, 'JEFE'), (1, 1, 2, 'AUX'), (1, 2, 1, 'AUX'), "
               "(2, 1, 1, 'JEFE')");
        // The code BIEXPOR comes back in the results: in the sheet name "Ostrak - BIEXPOR" and as
        // the prefix of the level-name fields.
        AssignHandOver(unit, "BIEXPOR", "1CSSSSSSSSS");
        Dialogs().SetTestMode(true);
        Dialogs().CheckAndReset();
    }
    void TearDown() override
    {
        // The form goes first, while the tree module, the base set-up and the tables still exist.
        // The module pointer is global, so it is set to null to keep the next test from finding a
        // deleted object; a test that has already deleted it leaves null, and deleting null does
        // nothing.
        FreeForm();
        delete DtmGnArbol;
        DtmGnArbol = nullptr;
        Dialogs().CheckAndReset();
        TAncestorFormTest::TearDown();
        pgExec("DROP TABLE IF EXISTS EXP_CONTR90");
        pgExec("DROP TABLE IF EXISTS EXP_EMPLE90");
    }
    // The screen started with its persistent fields; the selection company
    // 1, by employee.
    void Iniciar()
    {
        CreateForm();
        form->FormCreate(form);
        // The persistent fields have to exist before the selection opens the master.
        form->CamposPersistentes();
        Seleccionar();
    }
    void Seleccionar()
    {
        // Only the order is passed here, yet two of the three inserted rows come back: the one of
        // company 2 is left out by the selection, not by the master's designed statement. Every
        // Excel export closes the master, so the tests call this again before the next one.
        form->DBQbe1->Kquery(QStringLiteral(" ORDER BY E.COD_EMPL"));
        ASSERT_TRUE(form->Maestro->Active());
        ASSERT_EQ(form->Maestro->RecordCount(), 2);
    }
    // The Excel tests pass a name without extension and read back the same name with .xlsx, which
    // the export adds. The Access test gives its full file name.
    QString Out(const QString& nombre) const { return home.filePath("out/" + nombre); }
    // Every row of the first sheet as "A|B|C..." texts, from row 1.
    static QStringList Filas(const QString& archivo, int columnas)
    {
        office_test::XlsxReader xr(archivo);
        EXPECT_TRUE(xr.ok()) << archivo.toStdString();
        QStringList filas;
        if (!xr.ok())
            return filas;
        for (int r = 1;; ++r) {
            QStringList celdas;
            bool alguna = false;
            for (int c = 0; c < columnas; ++c) {
                // Builds references such as B3 from one letter, so it serves at most 26 columns.
                const auto celda = xr.cell(0, QString(QChar('A' + c)) + QString::number(r));
                alguna = alguna || celda.has_value();
                celdas << (celda ? celda->value : QString());
            }
            if (!alguna)
                break;
            filas << celdas.join('|');
        }
        return filas;
    }
};

TEST_F(MasterExportTest, ExcelStandardAndRegisteredDetails)
{
    Iniciar();
    // With an empty own head the export works on the master itself.
    form->gStSqlExcel.clear();
    // Standard: the master's selection as it stands.
    Dialogs().ExpectModal(ElegirTodo, "TFrmExcelex");
    Dialogs().ExpectSaveFile(Out("estandar"));
    form->SpBExcelClick(form);
    EXPECT_FALSE(form->Maestro->Active());
    const QStringList estandar = Filas(Out("estandar.xlsx"), 4);
    // Guards the indexing below; the exact count is checked afterwards, so that a surplus row
    // still shows the contents first.
    ASSERT_GE(estandar.size(), 3);
    EXPECT_EQ(estandar[0], "COD_EMPR|COD_EMPL|Nombre|SUELDO");
    EXPECT_EQ(estandar[1], "1|1|ANA|1500.5");
    EXPECT_EQ(estandar[2], "1|2|LUIS|2000");
    EXPECT_EQ(estandar.size(), 3);

    // Registered details: the master's condition and order go along (as AND
    // when the detail has a WHERE of its own), its parameters by name.
    int antesDeExportar = 0;
    // The callback receives the registered dataset as its sender. It captures locals of this test
    // by reference, and the registration is removed further down, before they go out of scope.
    form->ExportarConDetalle_Agregar(form->Detalle, "Contratos", [&](TComponent* s) {
        EXPECT_EQ(s, form->Detalle);
        ++antesDeExportar;
    });
    // Has no WHERE, so the master's condition must be added as a whole clause and not with AND.
    // The form owns it, but the test deletes it early to leave a registration without its dataset.
    auto* sinWhere = new SClientDataSet(form);
    sinWhere->SetName("CdsExpSinWhere");
    sinWhere->SetRemoteServer(form->DCOMCnction);
    sinWhere->SetProviderName("DtsPTemporal");
    sinWhere->SetCommandText("SELECT E.COD_EMPL, E.COD_CARG AS CARGO FROM EXP_CONTR90 E");
    form->ExportarConDetalle_Agregar(sinWhere, "Cargos", nullptr);
    // A detail export runs without the own head, which comes back after it.
    form->gStSqlExcel = "SELECT 1";
    // The option is the button's index: 0 is the standard export, then the details in the order
    // they were registered. In the first case company 1 has contracts 1/1 JEFE, 1/2 AUX and 2/1
    // AUX, and excluding JEFE leaves the two AUX rows. The second case has no such filter and
    // keeps all three.
    const struct {
        int opcion;
        QString sqlDetalle;  // the detail's designed statement (empty: kept)
        QString archivo;
        QStringList filas;
    } casos[] = {
        {1,
         "SELECT C.COD_EMPL, C.NRO_CONT, C.COD_CARG FROM EXP_CONTR90 C, EXP_EMPLE90 E "
         "WHERE C.COD_EMPR = E.COD_EMPR AND C.COD_EMPL = E.COD_EMPL AND C.COD_CARG <> :PST_COD_CARG",
         "contratos",
         {"COD_EMPL|NRO_CONT|COD_CARG", "1|2|AUX", "2|1|AUX"}},
        {2, "", "cargos", {"COD_EMPL|CARGO|", "1|JEFE|", "1|AUX|", "2|AUX|"}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.archivo.toStdString());
        // The master: company 1 through a parameter of its own, by employee.
        form->Maestro->Close();
        // The comparison of 'X' with PST_COD_CARG is true for JEFE and filters nothing. It only
        // gives the master a parameter of that name, whose value the detail's statement then
        // receives.
        form->Maestro->SetCommandText(QStringLiteral("SELECT %1, E.ACT_USUA, E.ACT_HORA, E.ACT_ESTA FROM EXP_EMPLE90 E "
                                                     "WHERE E.COD_EMPR = :PSM_COD_EMPR AND 'X' <> :PST_COD_CARG "
                                                     "ORDER BY E.COD_EMPL, 1")
                                          .arg(QString::fromUtf8(kExpColumnas)));
        // The parameters come from the statement, so they are set after it and before opening.
        form->Maestro->Params().ParamByName("PSM_COD_EMPR")->SetAsSmallInt(1);
        form->Maestro->Params().ParamByName("PST_COD_CARG")->SetAsString("JEFE");
        form->Maestro->Open();
        if (!caso.sqlDetalle.isEmpty()) {
            form->Detalle->SetCommandText(caso.sqlDetalle);
            // The detail was registered while its statement was still empty, so it is assigned to
            // its registration again now that it has one.
            gExportarConDetalle->Items(0)->SetDataSet(form->Detalle);
        }
        // Two modal forms are queued in the order they appear: first the choice of dataset, whose
        // controls are found by component name, then the field chooser.
        Dialogs().ExpectModal(
            [&](TForm* f) {
                auto* grupo = qobject_cast<TRadioGroup*>(f->FindComponent("rdgTipSele"));
                ASSERT_TRUE(grupo);
                EXPECT_EQ(grupo->ItemIndex(), 0);
                EXPECT_EQ(grupo->Items()->Text().split("\r\n", Qt::SkipEmptyParts),
                          (QStringList{"Exportación estándar", "Contratos", "Cargos"}));
                EXPECT_EQ(f->Caption(), "Exportar a Excel");
                static_cast<QAbstractButton*>(grupo->Button(caso.opcion))->click();
                qobject_cast<TButton*>(f->FindComponent("btnOk"))->Click();
            },
            "");
        Dialogs().ExpectModal(ElegirTodo, "TFrmExcelex");
        Dialogs().ExpectSaveFile(Out(caso.archivo));
        form->SpBExcelClick(form);
        EXPECT_FALSE(form->Maestro->Active());
        EXPECT_EQ(form->gStSqlExcel, "SELECT 1");
        QStringList filas = Filas(Out(caso.archivo + ".xlsx"), 3);
        // Employee 1 has two rows that the order leaves tied, so they are sorted here below the
        // heading: by the first character ascending, then by the whole text descending, which puts
        // "1|JEFE|" before "1|AUX|". One character is enough because the employee codes are 1 and
        // 2.
        if (caso.opcion == 2)  // the order of the master sorts by employee only
            std::sort(filas.begin() + 1, filas.end(), [](const QString& a, const QString& b) {
                return a.left(1) < b.left(1) || (a.left(1) == b.left(1) && a > b);
            });
        EXPECT_EQ(filas, caso.filas);
    }
    // One call in all: the first case ran the callback, while the second detail was registered
    // without one.
    EXPECT_EQ(antesDeExportar, 1);

    // Cancelled in the choice: nothing written, the master closed, the own
    // head kept.
    Seleccionar();
    // No field chooser or save dialog is queued, because closing the choice must end the export
    // there.
    Dialogs().ExpectModal([](TForm* f) { f->Close(); }, "");
    form->SpBExcelClick(form);
    EXPECT_FALSE(form->Maestro->Active());
    EXPECT_EQ(form->gStSqlExcel, "SELECT 1");
    // The three files are estandar, contratos and cargos; the cancelled export added none.
    EXPECT_EQ(QDir(home.filePath("out")).entryList(QDir::Files).size(), 3);

    // A registered detail that is gone, and a closed master.
    delete sinWhere;
    Seleccionar();
    Dialogs().ExpectModal(
        [](TForm* f) {
            static_cast<QAbstractButton*>(qobject_cast<TRadioGroup*>(f->FindComponent("rdgTipSele"))->Button(2))
                ->click();
            qobject_cast<TButton*>(f->FindComponent("btnOk"))->Click();
        },
        "");
    try {
        form->SpBExcelClick(form);
        // Reaching this line means that no exception came. ADD_FAILURE records the failure without
        // throwing, so the catch below does not swallow it.
        ADD_FAILURE() << "exported";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Debe establecer un dataset de detalle válido para exportar.");
    }
    EXPECT_FALSE(form->Maestro->Active());
    EXPECT_EQ(form->gStSqlExcel, "SELECT 1");
    form->ExportarConDetalle_Eliminar(form->Detalle);
    // Passing null clears the entry whose dataset was deleted, as the count of 0 after both calls
    // shows.
    form->ExportarConDetalle_Eliminar(nullptr);
    // The list may be gone or merely empty; both count as no registrations.
    ASSERT_EQ(gExportarConDetalle ? gExportarConDetalle->Count() : 0, 0);
    try {
        // The master is still closed from the refused export. The refusal comes before any dialog,
        // so none is queued.
        form->SpBExcelClick(form);
        ADD_FAILURE() << "exported";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "No ha seleccionado registros para Exportar.");
    }
}

TEST_F(MasterExportTest, ExcelOnTheDescendantsOwnHeadWithLevelNames)
{
    Iniciar();
    // The level names are looked up through this module, which must exist before the rows are
    // read.
    DtmGnArbol = new TDtmGnArbol(nullptr);
    const QString cabeza = QStringLiteral("SELECT %1 FROM EXP_EMPLE90 E").arg(QString::fromUtf8(kExpColumnas));
    form->gStSqlExcel = cabeza;
    // Marks the place in the spy's log, so that only the statements of this export are examined
    // below.
    const int vistos = int(spy->seen.size());
    Dialogs().ExpectModal(
        [](TForm* f) {
            auto* x = static_cast<TFrmExcelex*>(f);
            // The head's visible fields with the master's labels, then the level names.
            const QStringList codigos = x->LstCdgDatos->Codigos();
            EXPECT_FALSE(codigos.contains("RMT_NIVE"));
            EXPECT_EQ(codigos.mid(codigos.size() - 8),
                      (QStringList{"DtfNmbNiv1", "DtfNmbNiv2", "DtfNmbNiv3", "DtfNmbNiv4", "DtfNmbNiv5", "DtfNmbNiv6",
                                   "DtfNmbNiv7", "DtfCodNiveles"}));
            EXPECT_EQ(x->LstCdgDatos->Items()->Strings(2), "Nombre");
            // Employee, name, then the names of levels 1, 3, 7 and the codes.
            for (const char* codigo :
                 {"COD_EMPL", "NOM_EMPL", "DtfNmbNiv1", "DtfNmbNiv3", "DtfNmbNiv7", "DtfCodNiveles"}) {
                x->LstCdgDatos->List()->clearSelection();
                // The index is looked up again in each round, as the list may have changed after
                // the previous click.
                const int i = int(x->LstCdgDatos->Codigos().indexOf(QString::fromLatin1(codigo)));
                ASSERT_GE(i, 0) << codigo;
                x->LstCdgDatos->List()->item(i)->setSelected(true);
                x->BtnSeleAlgu->Button()->click();
            }
            x->BtnAceptar->Button()->click();
        },
        "TFrmExcelex");
    Dialogs().ExpectSaveFile(Out("propia"));
    form->SpBExcelClick(form);
    EXPECT_FALSE(form->Maestro->Active());
    EXPECT_FALSE(form->CdsTmpExpExcel->Active());
    EXPECT_EQ(form->gStSqlExcel, cabeza);
    // The temporary dataset keeps its settings and fields after it is closed, so they can be
    // checked here.
    EXPECT_EQ(form->CdsTmpExpExcel->PacketRecords(), 10000);
    EXPECT_EQ(form->CdsTmpExpExcel->FindField("DtfNmbNiv3")->Name(), "BIEXPORDtfNmbNiv3");
    EXPECT_EQ(form->CdsTmpExpExcel->FindField("DtfNmbNiv3")->DisplayWidth(), 90);
    // The code column joins levels 2 to 7, padded to widths 2, 3, 2, 2, 3 and 3, without level 1.
    // ANA's 5, 12, 7, 3, 45, 101 give 05 012 07 03 045 101. LUIS stops at level 3, so the rest are
    // zeros and his level 7 name is empty.
    EXPECT_EQ(Filas(Out("propia.xlsx"), 6),
              (QStringList{"COD_EMPL|Nombre|Nombre Nivel 1|Nombre Nivel 3|Nombre Nivel 7|Códigos de Nivel",
                           "1|ANA|Presidencia|Gerencia de Contabilidad|Grupo Prestaciones|050120703045101",
                           "2|LUIS|Presidencia|Gerencia de Tesoreria||050130000000000"}));
    office_test::XlsxReader xr(Out("propia.xlsx"));
    ASSERT_TRUE(xr.ok());
    EXPECT_EQ(xr.sheets()[0].name, "Ostrak - BIEXPOR");
    // The structure came first with a false condition, then the rows.
    QStringList cabezas;
    // The master's own statement begins with the same columns, so it is told apart by its audit
    // column.
    for (int i = vistos; i < spy->seen.size(); ++i)
        if (spy->seen[i].text.startsWith("SELECT E.COD_EMPR, E.COD_EMPL") && !spy->seen[i].text.contains("ACT_USUA"))
            cabezas << spy->seen[i].text;
    // Exactly two statements are expected. The first fetches only the structure, and the second
    // reads the rows in the master's order.
    ASSERT_EQ(cabezas.size(), 2);
    EXPECT_TRUE(cabezas[0].contains("AND 1=0")) << cabezas[0].toStdString();
    EXPECT_FALSE(cabezas[1].contains("1=0")) << cabezas[1].toStdString();
    EXPECT_TRUE(cabezas[1].contains("ORDER BY E.COD_EMPL")) << cabezas[1].toStdString();

    // The refusals, each wrapped, the head kept.
    const struct {
        QString cabeza;
        const char* antes;  // statement run before the export
        bool arbol;
        QString mensaje;  // after the chooser when it starts with "*"
    } casos[] = {
        {"SELECT E.COD_EMPL, E.FOTO FROM EXP_EMPLE90 E", "", true,
         "Error al Exportar a Excel: La consulta tiene campos Binarios los cuales no pueden ser exportados a MS "
         "Excel.\rValide por favor."},
        {"SELECT E.COD_EMPL, E.APE_EMPL FROM EXP_EMPLE90 E", "", true,
         "Error al Exportar a Excel: La estructura de Dataset de exportación no es igual al Dataset principal. "
         "Valide por favor."},
        {cabeza, "", false,
         "*Error al Exportar a Excel: Se produjo un error durante la exportación: El DataModule del Árbol de Nómina no ha sido asignado. Valide por favor."},
        {cabeza, "DELETE FROM EXP_EMPLE90 WHERE COD_EMPR = 1", true,
         "Error al Exportar a Excel: No se han encontrado registros para exportar."},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.mensaje.toStdString());
        Seleccionar();
        // Runs after the selection, so the master is still open with two records while the
        // export's own query finds none.
        if (*caso.antes)
            pgExec(caso.antes);
        // The third case needs the module gone and the fourth needs it back, so each round brings
        // it to the state its case asks for.
        if (!caso.arbol) {
            delete DtmGnArbol;
            DtmGnArbol = nullptr;
        } else if (!DtmGnArbol) {
            DtmGnArbol = new TDtmGnArbol(nullptr);
        }
        form->gStSqlExcel = caso.cabeza;
        const int antes = int(spy->seen.size());
        QString mensaje = caso.mensaje;
        // The star marks the case that gets as far as the chooser and the save dialog before
        // failing. The others are refused earlier, so no dialog is queued for them.
        if (mensaje.startsWith('*')) {
            // The level names are computed as the rows are read.
            mensaje.remove(0, 1);
            Dialogs().ExpectModal(ElegirTodo, "TFrmExcelex");
            Dialogs().ExpectSaveFile(Out("sin_arbol"));
        }
        try {
            form->SpBExcelClick(form);
            ADD_FAILURE() << "exported";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), mensaje);
        }
        // An export that fails while the rows are being read must leave no file behind.
        EXPECT_FALSE(QFile::exists(Out("sin_arbol.xlsx")));
        EXPECT_FALSE(form->Maestro->Active());
        EXPECT_FALSE(form->CdsTmpExpExcel->Active());
        EXPECT_EQ(form->gStSqlExcel, caso.cabeza);
        // Each logged statement naming FOTO must carry the false condition, so the binary field
        // was recognised from the structure alone.
        if (caso.cabeza.contains("FOTO"))  // refused before any row was read
            for (int i = antes; i < spy->seen.size(); ++i)
                if (spy->seen[i].text.contains("FOTO"))
                    EXPECT_TRUE(spy->seen[i].text.contains("1=0")) << spy->seen[i].text.toStdString();
    }
}

TEST_F(MasterExportTest, AccessExportReadBack)
{
    Iniciar();
    Dialogs().ExpectModal(ElegirTodo, "TFrmExcelex");
    Dialogs().ExpectSaveFile(Out("emple.accdb"));
    form->spAccessExportClick(form);
    // Qt keeps connections by name for the whole program, so a unique one avoids clashing with
    // another.
    const QString nombre = QUuid::createUuid().toString();
    {
        // The exported file is opened as an SQLite database in spite of its .accdb name. The
        // connection and the query live in this inner block because Qt wants both destroyed before
        // removeDatabase.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nombre);
        db.setDatabaseName(Out("emple.accdb"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Joining with || gives NULL if any part is NULL, so the match also proves that every
        // value was written. SUELDO is stored as a real number, hence 2000.0 for LUIS.
        ASSERT_TRUE(q.exec("SELECT COD_EMPR || ':' || COD_EMPL || ':' || NOM_EMPL || ':' || SUELDO || ':' || COD_NIV7 "
                           "FROM CdsExpEmple ORDER BY COD_EMPL"));
        QStringList filas;
        while (q.next())
            filas << q.value(0).toString();
        EXPECT_EQ(filas, (QStringList{"1:1:ANA:1500.5:101", "1:2:LUIS:2000.0:0"}));
        // Not an auditor: the audit columns stay out.
        EXPECT_FALSE(q.exec("SELECT ACT_USUA FROM CdsExpEmple"));
    }
    QSqlDatabase::removeDatabase(nombre);
    // A closed master is refused.
    form->Maestro->Close();
    try {
        form->spAccessExportClick(form);
        ADD_FAILURE() << "exported";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "No ha seleccionado registros para Exportar.");
    }
}

TEST_F(MasterExportTest, TextExportLeavesCalculatedFieldsOut)
{
    Iniciar();
    // The field is added while the master is closed; the next selection opens it with the field in
    // place.
    form->Maestro->Close();
    auto* doble = new TFloatField(form);
    doble->SetFieldName("DOBLE");
    doble->SetFieldKind(fkCalculated);
    doble->SetDataSet(form->Maestro);
    // Index 2 puts the calculated field between COD_EMPL and NOM_EMPL, so if it were exported it
    // would shift ANA out of third place.
    doble->SetIndex(2);
    form->Maestro->OnCalcFields = [](TDataSet* d) {
        d->FieldByName("DOBLE")->SetAsFloat(d->FieldByName("SUELDO")->AsFloat() * 2);
    };
    Seleccionar();
    // Twice 1500.5 is 3001, which shows that the field really is calculated before the export is
    // expected to omit it.
    ASSERT_EQ(form->Maestro->FieldByName("DOBLE")->AsFloat(), 3001.0);
    const QString archivo = Out("calc.txt");
    form->DBQbe1->SQLUpperCase = true;
    // Both rounds write to the same path from the same selection, so the second must replace the
    // first file and not append to it.
    for (bool auditor : {false, true}) {
        SCOPED_TRACE(auditor);
        Ugnnorma::gBoUsuaAudi = auditor;
        form->ExportarCDS(1, archivo);
        QFile f(archivo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QStringList lineas = QString::fromUtf8(f.readAll()).split("\r\n");
        // Two rows, each ended by a line break, split into three parts with the last one empty.
        // There is no heading line.
        ASSERT_EQ(lineas.size(), 3);
        EXPECT_TRUE(lineas[0].startsWith("1\t1\tANA\t1500.5\t1\t5\t12\t7\t3\t45\t101\t11")) << lineas[0].toStdString();
        EXPECT_FALSE(lineas[0].contains("3001"));
        // Twelve columns need 11 tabs. An auditor also gets the three audit columns, which makes
        // 14.
        EXPECT_EQ(lineas[0].count('\t'), auditor ? 14 : 11);
        EXPECT_EQ(lineas[2], "");
    }
}

}  // namespace
