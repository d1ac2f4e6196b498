// The notes window on the PostgreSQL fixture through the local application
// server, driven through the dialog service's modal driver: numbering across
// users and records, the defaults of a new note, the alert switch, the post
// checks in order, who sees which notes (with "%" and "_" in names), PVerNota
// both ways, deletion of a note with its files and employees, employee rows,
// file rows chosen and opened, and the notes button.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTemporaryDir>
#include <QThread>

#include "content/UNotas.h"
#include "content/ZNotas.h"
#include "data/Zdbcmcod.h"
#include "controls/UZNavegador.h"
#include "data/USClientDataSet.h"
#include "data/USDCOMConnection.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ShellApi.h"
#include "platform/core/SysUtils.h"
#include "platform/core/WinPaths.h"
#include "platform/dbctrls/DBLookupCtrls.h"
#include "platform/ui/Graphics.h"
#include "platform/db/DBClient.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/dbctrls/DBGrids.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/WidgetRender.h"
#include "support/PgFixture.h"
#include "support/ServerSpy.h"
#include "support/QtPrinters.h"

using namespace ostrak::test;

namespace {

// Queued expectations and recorded boxes belong to one shared instance, so what a helper queues
// here is what the test body reads back through Shown.
TDialogService& Dialogs()
{
    return TDialogService::Instance();
}

// The next notes window runs the driver and is closed as the user does.
void ExpectNotas(std::function<void(TFrmNotas*)> driver)
{
    // This only queues the driver, so it has to run before the call that opens the window. An
    // ASSERT inside the driver leaves just the driver, and Close still ends the modal loop. An
    // exception that escapes the driver skips Close, so drivers catch the ones they expect.
    Dialogs().ExpectModal(
        [driver](TForm* f) {
            // The cast gives null for a form of another class. The assertion then leaves the
            // lambda before the driver could use it.
            auto* n = qobject_cast<TFrmNotas*>(f);
            ASSERT_NE(n, nullptr);
            driver(n);
            n->Close();
        },
        "TFrmNotas");
}

// Gives each test an open connection and empty note, file and employee-of-note tables, so
// numbering starts at 1. Employees, contracts and users are left as the database has them, and
// tests rely on some of those rows, such as employee 1001 of company 1.
class NotasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterLocalAppServer();
        // The qualified name calls the TDispatchConnection version even if SDCOMConnection
        // declares its own. The server has to be registered and named before Open can reach it.
        conn.TDispatchConnection::SetServerName(OstrakAppServerProgID);
        conn.Open();
        // The dependent tables go first and the notes last, an order that works whether or not the
        // database ties them together.
        pgExec("DELETE FROM GN_NFILE");
        pgExec("DELETE FROM GN_CONOT");
        pgExec("DELETE FROM GN_NOTAS");
    }

    // One note row straight into the table.
    static void nota(const QString& forma, int numero, const QString& usuario, const QString& tipo,
                     const QString& campo = QString(), const QString& valor = QString())
    {
        // Writes past the window, so neither its defaults nor its post checks apply. The number
        // serves twice: note 4 gets the subject "Tema 4", which the tests use to recognise it. The
        // "%" in a screen name like "EMP%" survives the later arg calls because a quote, not a
        // digit, follows it.
        pgExec(QStringLiteral("INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, CAM_NOTA, CON_CAMP, TIP_ALER, TEM_NOTA, "
                              "USU_NOTA, ALE_NOTA) VALUES ('%1', %2, %3, %4, '%5', 'Tema %2', '%6', 'N')")
                   .arg(forma)
                   .arg(numero)
                   .arg(campo.isEmpty() ? QStringLiteral("NULL") : "'" + campo + "'")
                   .arg(valor.isEmpty() ? QStringLiteral("NULL") : "'" + valor + "'")
                   .arg(tipo, usuario));
    }

    // Opens the window with PGenerarNotas; the driver works on it.
    void generar(const QString& usuario, const QString& forma, const QString& campo, const QString& valor,
                 std::function<void(TFrmNotas*)> driver)
    {
        // The driver is queued first because PGenerarNotas shows the window modally and returns
        // after the driver has closed it. Anything a test wants to keep must be copied out in the
        // driver, since the window is deleted before this returns.
        ExpectNotas(driver);
        FrmNotas = new TFrmNotas(nullptr);
        FrmNotas->PGenerarNotas(nullptr, &conn, usuario, forma, QStringLiteral("Empleados"), campo,
                                QStringLiteral("Identificación"), valor);
        delete FrmNotas;
        // Nothing here resets the global, so this holds only if the window's destructor clears it.
        EXPECT_EQ(FrmNotas, nullptr);
    }

    bool existen(const QString& usuario, const QString& forma, const QString& campo, const QString& valor)
    {
        // The existence test works on a window that is not shown, so no driver is queued for it.
        // The last argument is the alias that goes along to the printing library; here it simply
        // repeats the value.
        TFrmNotas f(nullptr);
        return f.PExistenNotas(nullptr, &conn, usuario, forma, campo, valor, valor);
    }

    static QStringList temas(TFrmNotas* f)
    {
        QStringList l;
        // The walk leaves the cursor at the end, so a driver that needs a certain note afterwards
        // must position the dataset again. Sorting makes the result independent of the order in
        // which the server sends the rows.
        TDataSet* d = f->QryGnNotas;
        for (d->First(); !d->Eof(); d->Next())
            l << d->FieldByName("TEM_NOTA")->AsString().trimmed();
        l.sort();
        return l;
    }

    // Windows receive its address. As a fixture member it outlives those made in the test bodies.
    SDCOMConnection conn;
};

// Numbers run per screen, whoever writes and whatever the record: ADMIN gets 1 and 2 on
// "Empleados", NOMINA gets 3 there on record 1001, and "Contratos" begins again at 1.
TEST_F(NotasTest, NumbersAreSharedByUsersAndRecordsAndNewNotesTakeTheirDefaults)
{
    generar("ADMIN", "Empleados", "", "", [](TFrmNotas* f) {
        EXPECT_EQ(f->Caption(), "Empleados");
        EXPECT_TRUE(f->PgeCtrlNotas->Visible());
        EXPECT_FALSE(f->DBGrid1->Visible());
        f->DBNvgNotas->BtnClick(nbInsert);
        TDataSet* d = f->QryGnNotas;
        // Read right after the insert, before anything is typed. An expected empty text is met by
        // NULL as well as by blanks, because AsString gives an empty text for NULL and the result
        // is trimmed.
        const QList<std::pair<const char*, const char*>> defectos = {
            {"ALE_NOTA", "N"}, {"MOS_NOTA", "S"}, {"USU_NOTA", "ADMIN"}, {"USU_ALTE", "ADMIN"},
            {"FOR_NOTA", "Empleados"}, {"TIP_ALER", "U"}, {"ACT_USUA", "ADMIN"}, {"ACT_ESTA", "A"},
            {"CUM_ALER", "N"}, {"COR_ALER", "N"}, {"CAM_NOTA", ""}, {"TEM_NOTA", ""}, {"CON_CAMP", ""},
            {"PRI_ALER", ""}};
        for (const auto& [campo, valor] : defectos)
            EXPECT_EQ(d->FieldByName(campo)->AsString().trimmed(), valor) << campo;
        EXPECT_TRUE(d->FieldByName("RMT_NOTA")->IsNull());  // numbered on the first post
        EXPECT_FALSE(d->FieldByName("FEC_NOTA")->IsNull());
        d->FieldByName("TEM_NOTA")->SetAsString("Primera");
        f->DBNvgNotas->BtnClick(nbPost);
        EXPECT_EQ(d->FieldByName("RMT_NOTA")->AsInteger(), 1);
        EXPECT_EQ(f->RmtNota(), 1);
        // The second note goes straight through the dataset. It must be numbered just like the
        // first, which was inserted and posted with the navigator.
        d->Append();
        d->FieldByName("TEM_NOTA")->SetAsString("Segunda");
        d->Post();
        EXPECT_EQ(d->FieldByName("RMT_NOTA")->AsInteger(), 2);
    });
    // Another user, a record of the same screen: the next number.
    generar("NOMINA", "Empleados", "COD_EMPL", "1001", [](TFrmNotas* f) {
        EXPECT_EQ(f->Caption(), "Empleados-Identificación-1001");
        EXPECT_TRUE(f->QryGnNotas->IsEmpty());
        f->DBNvgNotas->BtnClick(nbInsert);
        TDataSet* d = f->QryGnNotas;
        EXPECT_EQ(d->FieldByName("CAM_NOTA")->AsString().trimmed(), "COD_EMPL");
        EXPECT_EQ(d->FieldByName("CON_CAMP")->AsString().trimmed(), "1001");
        // A record note starts with the record's value as its subject, so the Post below passes
        // the subject check with nothing typed. A screen note starts with an empty subject and
        // would be refused.
        EXPECT_EQ(d->FieldByName("TEM_NOTA")->AsString().trimmed(), "1001");
        d->Post();
        EXPECT_EQ(d->FieldByName("RMT_NOTA")->AsInteger(), 3);
    });
    // Reads the table once both windows are gone, which shows that posting was enough to bring the
    // rows to the server. The "-" stands for a NULL field name, so screen notes are stored with
    // NULL and not with an empty text.
    EXPECT_EQ(pgScalar("SELECT string_agg(RMT_NOTA || ':' || RTRIM(USU_NOTA) || ':' || COALESCE(RTRIM(CAM_NOTA), '-') "
                       "|| ':' || ACT_ESTA, ',' ORDER BY RMT_NOTA) FROM GN_NOTAS")
                  .toString(),
              "1:ADMIN:-:A,2:ADMIN:-:A,3:NOMINA:COD_EMPL:A");
    // Another screen starts again at 1.
    generar("ADMIN", "Contratos", "", "", [](TFrmNotas* f) {
        f->QryGnNotas->Append();
        f->QryGnNotas->FieldByName("TEM_NOTA")->SetAsString("Otra pantalla");
        f->QryGnNotas->Post();
        EXPECT_EQ(f->QryGnNotas->FieldByName("RMT_NOTA")->AsInteger(), 1);
    });
}

// One note goes through the whole life of an alert: switched on while inserting, refused three
// times, posted, switched off again and posted as a change.
TEST_F(NotasTest, TheAlertSwitchAndThePostChecksInTheirOrder)
{
    generar("ADMIN", "Empleados", "", "", [](TFrmNotas* f) {
        TDataSet* d = f->QryGnNotas;
        d->Append();
        // Switching on fills in the companion fields at once, without a post. The priority becomes
        // "1", and the combo shows the item whose index is that digit.
        f->DBChckBxAlerta->Toggle();  // on
        EXPECT_EQ(d->FieldByName("ALE_NOTA")->AsString(), "S");
        EXPECT_EQ(d->FieldByName("PRI_ALER")->AsString(), "1");
        EXPECT_EQ(d->FieldByName("CUM_ALER")->AsString(), "N");
        EXPECT_EQ(d->FieldByName("COR_ALER")->AsString(), "N");
        EXPECT_EQ(d->FieldByName("MOS_NOTA")->AsString(), "S");
        EXPECT_TRUE(NotasPrioridadHabilitada(f->DBCCBPrio));
        EXPECT_TRUE(f->DBChckBxCorreo->Enabled());
        EXPECT_EQ(NotasPrioridadIndice(f->DBCCBPrio), 1);
        // A step changes the row through antes, then posts and expects exactly this message.
        struct Paso {
            std::function<void(TDataSet*)> antes;
            const char* mensaje;
        };
        // The steps build on one another, on the same unposted row. The subject is empty from the
        // start, yet the first complaint is about the date; with the date set and the priority
        // cleared it is about the priority; with priority "0" it is about the subject. So "0"
        // counts as a priority, and reordering the steps would break the test.
        const Paso pasos[] = {
            {[](TDataSet*) {}, "No Existe Fecha de Control Para Cumplimiento de Alerta!!"},
            {[](TDataSet* x) {
                 x->FieldByName("FEC_ALER")->SetAsDateTime(EncodeDate(2027, 1, 15));
                 x->FieldByName("PRI_ALER")->Clear();
             },
             "No Existe Prioridad de Alerta!!"},
            {[](TDataSet* x) { x->FieldByName("PRI_ALER")->SetAsString("0"); },
             "No Existe Tema/Objeto de NOTA/ALERTA!!!"},
        };
        for (const Paso& p : pasos) {
            SCOPED_TRACE(p.mensaje);
            p.antes(d);
            try {
                d->Post();
                ADD_FAILURE() << "posted";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), p.mensaje);
            }
            // A refused post must keep the row in insert state and take no number. Otherwise the
            // next step would have no row to work on, and the accepted post could not get number 1
            // after three refusals.
            EXPECT_EQ(d->State(), dsInsert);
            EXPECT_TRUE(d->FieldByName("RMT_NOTA")->IsNull());
        }
        d->FieldByName("TEM_NOTA")->SetAsString("Con alerta");
        d->Post();
        EXPECT_EQ(d->FieldByName("RMT_NOTA")->AsInteger(), 1);
        // Switching the alert off empties date and priority.
        f->DBChckBxAlerta->Toggle();
        // The note was posted and at rest, so the switch itself has to bring the dataset into
        // edit. The row is marked "M" as soon as the edit begins, before the post.
        EXPECT_EQ(d->State(), dsEdit);
        EXPECT_EQ(d->FieldByName("ACT_ESTA")->AsString(), "M");
        EXPECT_TRUE(d->FieldByName("FEC_ALER")->IsNull());
        EXPECT_TRUE(d->FieldByName("PRI_ALER")->AsString().isEmpty());
        // "N" comes from switching off alone: a new note starts with "S", and switching the alert
        // on gives "S" too.
        EXPECT_EQ(d->FieldByName("MOS_NOTA")->AsString(), "N");
        EXPECT_EQ(d->FieldByName("CUM_ALER")->AsString(), "N");
        EXPECT_FALSE(NotasPrioridadHabilitada(f->DBCCBPrio));
        EXPECT_EQ(NotasPrioridadIndice(f->DBCCBPrio), -1);
        d->Post();
        EXPECT_TRUE(f->Modificado());
    });
    // Reads as alert "N", shown "N", priority NULL and state "M". The "-" appears only for NULL,
    // so an emptied priority is stored as NULL and not as blanks.
    EXPECT_EQ(pgScalar("SELECT ALE_NOTA || MOS_NOTA || COALESCE(PRI_ALER, '-') || ACT_ESTA FROM GN_NOTAS").toString(),
              "NN-M");
}

// Opens the window and asks for existence with the same twelve keys over nine notes, so that the
// list and the yes-or-no answer cannot drift apart.
TEST_F(NotasTest, WhoSeesWhichNotesAndLikeMatchesOnlyItself)
{
    nota("Empleados", 1, "ADMIN", "U");                      // ADMIN's private screen note
    nota("Empleados", 2, "NOMINA", "U");                     // NOMINA's private screen note
    nota("Empleados", 3, "NOMINA", "G");                     // generic screen note
    nota("Empleados", 4, "ADMIN", "U", "COD_EMPL", "1001");  // ADMIN's private record note
    nota("Empleados", 5, "NOMINA", "G", "COD_EMPL", "1001");  // generic record note
    nota("Empleados", 6, "NOMINA", "U", "COD_EMPL", "1002");
    nota("EMPLEADOS", 7, "AD_IN", "U");                      // a user with "_" in the code
    nota("EMP%", 8, "ADMIN", "U");                           // a screen with "%" in the name
    nota("Empleados", 9, "ADMIN", "U", "COD_EMPL", "10_1");
    // The subjects must be listed in sorted order, because temas returns them sorted.
    struct Caso {
        const char* usuario;
        const char* forma;
        const char* campo;
        const char* valor;
        QStringList temas;
    };
    // Without a field, the window lists the screen's notes that are the user's own or generic;
    // with one, it lists those of exactly that record. Users and screens match whatever the case.
    // Read as patterns, "AD_IN" would also match ADMIN and show Tema 1, "10_1" would match 1001
    // and show Tema 4 and 5, and "COD%" would match COD_EMPL.
    const Caso casos[] = {
        {"ADMIN", "Empleados", "", "", {"Tema 1", "Tema 3"}},
        {"nomina", "empleados", "", "", {"Tema 2", "Tema 3"}},
        {"ADMIN", "Empleados", "COD_EMPL", "1001", {"Tema 4", "Tema 5"}},
        {"NOMINA", "Empleados", "COD_EMPL", "1001", {"Tema 5"}},
        {"NOMINA", "Empleados", "COD_EMPL", "1002", {"Tema 6"}},
        {"ADMIN", "Empleados", "COD_EMPL", "1002", {}},
        // "%" and "_" match only themselves.
        {"AD_IN", "Empleados", "", "", {"Tema 3", "Tema 7"}},
        {"AD%", "Empleados", "", "", {"Tema 3"}},
        {"ADMIN", "EMP%", "", "", {"Tema 8"}},
        {"ADMIN", "EMP_%", "", "", {}},
        {"ADMIN", "Empleados", "COD_EMPL", "10_1", {"Tema 9"}},
        {"ADMIN", "Empleados", "COD%", "1001", {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(QString("%1 %2 %3 %4").arg(c.usuario, c.forma, c.campo, c.valor).toStdString());
        QStringList vistos;
        // The list is copied out while the window lives, because generar deletes it.
        generar(c.usuario, c.forma, c.campo, c.valor, [&vistos](TFrmNotas* f) { vistos = temas(f); });
        EXPECT_EQ(vistos, c.temas);
        // Existence must be true exactly when the window would show at least one note.
        EXPECT_EQ(existen(c.usuario, c.forma, c.campo, c.valor), !c.temas.isEmpty());
    }
    // The screen-level test ignores record notes and others' private ones.
    pgExec("DELETE FROM GN_NOTAS WHERE RMT_NOTA IN (1, 3)");
    // ADMIN still owns notes 4, 8 and 9, but 4 and 9 belong to records and 8 to another screen.
    // Note 2 is on this screen but private to NOMINA.
    EXPECT_FALSE(existen("ADMIN", "Empleados", "", ""));
    EXPECT_FALSE(existen("ADMIN", "Empleados", "   ", ""));  // blanks: the screen test
}

TEST_F(NotasTest, PVerNotaFindsTheNoteWhateverTheCaseAndTellsWhetherItChanged)
{
    // The note is private to NOMINA while ADMIN opens it below, so PVerNota finds a note by screen
    // and number without the who-sees-what rules of the list.
    nota("Empleados", 4, "NOMINA", "U");
    for (const char* forma : {"EMPLEADOS", "Empleados", "empleados"}) {
        SCOPED_TRACE(forma);
        ExpectNotas([](TFrmNotas* n) {
            EXPECT_EQ(n->Caption(), "Nota");
            EXPECT_EQ(temas(n), QStringList{"Tema 4"});
        });
        TFrmNotas f(nullptr);
        // The answer is "S" when the window changed the note and "N" when it was only looked at.
        EXPECT_EQ(f.PVerNota(nullptr, &conn, "ADMIN", forma, 4), "N");
    }
    ExpectNotas([](TFrmNotas* n) {
        n->DBNvgNotas->BtnClick(nbEdit);
        n->QryGnNotas->FieldByName("DES_NOT1")->SetAsString("visto");
        n->DBNvgNotas->BtnClick(nbPost);
    });
    TFrmNotas f(nullptr);
    EXPECT_EQ(f.PVerNota(nullptr, &conn, "ADMIN", "empleados", 4), "S");
    // The change by ADMIN marks the row "M" and leaves NOMINA as its author.
    EXPECT_EQ(pgScalar("SELECT RTRIM(DES_NOT1) || ACT_ESTA || RTRIM(USU_NOTA) FROM GN_NOTAS").toString(),
              "vistoMNOMINA");
    // A number that does not exist still opens the window, with no rows. The same object answered
    // "S" just before, so "N" here also shows that each call starts with the changed mark cleared.
    ExpectNotas([](TFrmNotas* n) { EXPECT_TRUE(n->QryGnNotas->IsEmpty()); });
    EXPECT_EQ(f.PVerNota(nullptr, &conn, "ADMIN", "empleados", 5), "N");
}

TEST_F(NotasTest, OneNoteOfTheUserWithFourNavigatorButtons)
{
    nota("Empleados", 3, "ADMIN", "U", "COD_EMPL", "1001");
    nota("Empleados", 4, "NOMINA", "U");
    struct Caso {
        const char* usuario;
        int numero;
        QStringList temas;
    };
    // User and number must both fit: ADMIN gets nothing for NOMINA's note 4, while "admin" finds
    // note 3 despite the case. NOMINA finds note 4, which belongs to no record, although the
    // window is opened for record 1001. Field and value therefore do not filter here.
    const Caso casos[] = {{"admin", 3, {"Tema 3"}}, {"ADMIN", 4, {}}, {"NOMINA", 4, {"Tema 4"}}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.numero);
        ExpectNotas([&c](TFrmNotas* f) {
            EXPECT_EQ(temas(f), c.temas);
            // The caption is built from the screen name, the field's title and the value. The text
            // "Título" does not appear in it, and the caption is the same when no note is found.
            EXPECT_EQ(f->Caption(), "Empleados-Identificación-1001");
            // Neither inserting nor moving is offered, since the window is about one given note.
            EXPECT_EQ(f->DBNvgNotas->VisibleButtons(), (TNavButtonSet{nbDelete, nbEdit, nbPost, nbCancel}));
        });
        TFrmNotas f(nullptr);
        f.PGenerarNotaUnica(nullptr, &conn, c.usuario, "Empleados", "Título", "COD_EMPL", "Identificación", "1001",
                            c.numero);
    }
}

TEST_F(NotasTest, DeletingANoteAsksTwiceAndTakesItsFilesAndEmployees)
{
    nota("Empleados", 1, "ADMIN", "U");
    pgExec("INSERT INTO GN_NFILE (FOR_NOTA, RMT_NOTA, RUT_FILE, DES_FILE) VALUES "
           "('Empleados', 1, '/tmp/a.txt', 'A'), ('Empleados', 1, '/tmp/b.txt', 'B')");
    pgExec("INSERT INTO GN_CONOT (FOR_NOTA, RMT_NOTA, COD_EMPR, COD_EMPL) VALUES ('Empleados', 1, 1, 1001)");
    // Counts notes, files and employees in that order, so "1/2/1" is the untouched starting state.
    auto cuenta = [] {
        return pgScalar("SELECT (SELECT COUNT(*) FROM GN_NOTAS) || '/' || (SELECT COUNT(*) FROM GN_NFILE) || '/' || "
                        "(SELECT COUNT(*) FROM GN_CONOT)")
            .toString();
    };
    struct Caso {
        QList<int> respuestas;
        const char* queda;
    };
    // No to either question leaves all rows alone, so the first two rounds can share the rows
    // inserted above. The round that deletes has to stay last, because nothing puts the rows back.
    const Caso casos[] = {{{IDNO}, "1/2/1"}, {{IDYES, IDNO}, "1/2/1"}, {{IDYES, IDYES}, "0/0/0"}};
    for (const Caso& c : casos) {
        bool modificado = false;
        bool abortado = false;
        ExpectNotas([&modificado, &abortado](TFrmNotas* f) {
            EXPECT_EQ(f->QryGnNfile->RecordCount(), 2);
            EXPECT_EQ(f->QryGnConot->RecordCount(), 1);
            // A refused deletion leaves the button as EAbort. Caught here, it lets the driver
            // still read Modificado and lets the window close in the normal way.
            try {
                f->DBNvgNotas->BtnClick(nbDelete);
            } catch (const EAbort&) {
                abortado = true;  // silent: no message of its own
            }
            modificado = f->Modificado();
        });
        // Answers are used in the order they are queued, so {IDYES, IDNO} accepts the first
        // question and refuses the second.
        for (int r : c.respuestas)
            Dialogs().ExpectMessage(r);
        {
            // The window lives in its own block so that it is gone before the rows are counted.
            TFrmNotas f(nullptr);
            f.PGenerarNotas(nullptr, &conn, "ADMIN", "Empleados", "Empleados", "", "", "");
        }
        EXPECT_EQ(cuenta(), c.queda);
        EXPECT_EQ(modificado, QString(c.queda) == "0/0/0");
        EXPECT_EQ(abortado, QString(c.queda) != "0/0/0");
        const auto shown = Dialogs().Shown(TDialogKind::Message);
        // As many questions as answers: after a No to the first, the second must not be asked. The
        // sizes are asserted because shown[0] is read next.
        ASSERT_EQ(shown.size(), c.respuestas.size());
        EXPECT_EQ(shown[0].Text, "Desea Eliminar el Registro?");
        EXPECT_EQ(shown[0].Caption, "Empleados");
        if (shown.size() > 1) {
            EXPECT_EQ(shown[1].Text,
                      "La nota seleccionada contiene archivos asociados que serán eliminados.\r\nDesea continuar?");
        }
        // Boxes are read from index 0 in each round, so the record has to be emptied before the
        // next one.
        Dialogs().CheckAndReset();
    }
    // A new note that takes number 1 again has no employees.
    generar("ADMIN", "Empleados", "", "", [](TFrmNotas* f) {
        f->QryGnNotas->Append();
        f->QryGnNotas->FieldByName("TEM_NOTA")->SetAsString("Nueva");
        f->QryGnNotas->Post();
        // With the table empty the number goes back to 1. An employee row left over from the
        // deleted note would then turn up under the new one, because FOR_NOTA and RMT_NOTA are
        // what ties them.
        EXPECT_EQ(f->QryGnNotas->FieldByName("RMT_NOTA")->AsInteger(), 1);
        f->QryGnNotas->First();
        EXPECT_TRUE(f->QryGnConot->IsEmpty());
    });
}

TEST_F(NotasTest, TheHiddenDeleteButtonRefusesWhileTheNoteHasEmployeesOrFiles)
{
    nota("Empleados", 1, "ADMIN", "U");
    nota("Empleados", 2, "ADMIN", "U");
    nota("Empleados", 3, "ADMIN", "U");
    // Note 1 has an employee, note 2 a file and note 3 neither, so each meets a different outcome
    // of the same button.
    pgExec("INSERT INTO GN_CONOT (FOR_NOTA, RMT_NOTA, COD_EMPR, COD_EMPL) VALUES ('Empleados', 1, 1, 1001)");
    pgExec("INSERT INTO GN_NFILE (FOR_NOTA, RMT_NOTA, RUT_FILE) VALUES ('Empleados', 2, '/tmp/x.txt')");
    ExpectNotas([](TFrmNotas* f) {
        const QStringList textos = {
            "Existen detalles de correo que deben ser eliminados antes de eliminar la nota.",
            "Existen archivos asociados a la nota que deben ser eliminados antes de continuar.",
            "Desea Eliminar el Registro?"};
        for (int numero = 1; numero <= 3; ++numero) {
            SCOPED_TRACE(numero);
            // The click acts on the current note, and the employee and file datasets it checks
            // must be those of that note.
            ASSERT_TRUE(f->QryGnNotas->Locate("RMT_NOTA", numero));
            // Notes 1 and 2 give one notice to acknowledge. Note 3 is asked about by the button
            // and then once more by the deletion itself, so two Yes answers are queued.
            Dialogs().ExpectMessage(numero == 3 ? IDYES : IDOK);
            if (numero == 3)
                Dialogs().ExpectMessage(IDYES);  // the delete's own question
            // The record of boxes grows over the loop. Its size before the click is therefore the
            // index of the first box this click shows.
            const int antes = Dialogs().Shown(TDialogKind::Message).size();
            f->SB[5]->Click();
            const auto shown = Dialogs().Shown(TDialogKind::Message);
            ASSERT_GT(shown.size(), antes);
            EXPECT_EQ(shown[antes].Text, textos[numero - 1]);
        }
    });
    TFrmNotas f(nullptr);
    f.PGenerarNotas(nullptr, &conn, "ADMIN", "Empleados", "Empleados", "", "", "");
    EXPECT_EQ(pgScalar("SELECT string_agg(RMT_NOTA::text, ',' ORDER BY RMT_NOTA) FROM GN_NOTAS").toString(), "1,2");
}

TEST_F(NotasTest, EmployeesOfANoteAreCheckedNamedAndRefusedWhileTheNoteIsEdited)
{
    // The blanks around the names are there on purpose: the window must show "SALAS PEDRO",
    // surname first and trimmed. The contract is not an active one, which decides below whether a
    // company is found.
    pgExec("INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL) VALUES (2, 2002, 'PEDRO ', ' SALAS ')");
    pgExec("INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NRO_CONT, IND_ACTI) VALUES (2, 2002, 1, 'R')");
    nota("Empleados", 7, "ADMIN", "U");
    generar("ADMIN", "Empleados", "", "", [](TFrmNotas* f) {
        SClientDataSet* e = f->QryGnConot;
        // While the note is being edited, adding an employee is refused silently with EAbort and
        // the employee dataset stays in browse. Cancelling the edit is what allows the Append that
        // follows.
        f->QryGnNotas->Edit();
        EXPECT_THROW(e->Append(), EAbort);
        EXPECT_EQ(e->State(), dsBrowse);
        f->QryGnNotas->Cancel();
        e->Append();
        EXPECT_EQ(e->FieldByName("RMT_NOTA")->AsInteger(), 7);
        EXPECT_EQ(e->FieldByName("ACT_ESTA")->AsString(), "A");
        EXPECT_FALSE(e->FieldByName("ACT_HORA")->IsNull());
        e->FieldByName("COD_EMPL")->SetAsFloat(1001);
        // The company is filled in as soon as the employee code is set, before the post. Code 1001
        // gives company 1.
        EXPECT_EQ(e->FieldByName("COD_EMPR")->AsInteger(), 1);
        e->Post();
        e->Append();
        e->FieldByName("COD_EMPL")->SetAsFloat(2002);  // no active contract
        // Without an active contract no company is found and the field stays NULL. The row can
        // still be posted, and its name is still resolved.
        EXPECT_TRUE(e->FieldByName("COD_EMPR")->IsNull());
        e->Post();
        QStringList nombres;
        for (e->First(); !e->Eof(); e->Next())
            nombres << e->FieldByName("DtfNmbEmpleado")->AsString();
        nombres.sort();
        EXPECT_EQ(nombres, QStringList({"GARCIA LOPEZ INES", "SALAS PEDRO"}));
    });
    // The "-" marks the NULL company of employee 2002. Both rows carry number 7, which they took
    // from the note without the test setting it.
    EXPECT_EQ(pgScalar("SELECT string_agg(COD_EMPL || ':' || COALESCE(COD_EMPR::text, '-') || ':' || RMT_NOTA, ',' "
                       "ORDER BY COD_EMPL) FROM GN_CONOT")
                  .toString(),
              "1001:1:7,2002:-:7");
}

TEST_F(NotasTest, FileRowsAreChosenOpenedAndApplied)
{
    nota("Empleados", 2, "ADMIN", "U");
    // A file that is not there: the shell call is made and its failure shown.
    const QString ruta = QDir::temp().filePath("ostrak_no_existe/nota_archivo.txt");
    generar("ADMIN", "Empleados", "", "", [&ruta](TFrmNotas* f) {
        SClientDataSet* a = f->QryGnNfile;
        // With no row being entered, the insert button is live and the post button is not.
        // Inserting swaps the two, and that is checked after the click.
        EXPECT_TRUE(f->SBInsF->Enabled());
        EXPECT_FALSE(f->SBPosF->Enabled());
        f->SBInsF->Click();
        EXPECT_EQ(a->State(), dsInsert);
        EXPECT_FALSE(f->SBInsF->Enabled());
        EXPECT_TRUE(f->SBPosF->Enabled());
        a->FieldByName("DES_FILE")->SetAsString("Contrato");
        // The edit button acts on the grid's selected column, so the path column has to be
        // selected before the handler is called.
        f->DBGrid2->SetSelectedField(a->FieldByName("RUT_FILE"));
        // The chosen name comes with blanks on both sides, so the window has to trim it before it
        // is kept.
        Dialogs().ExpectOpenFile(QStringLiteral("  ") + ruta + QStringLiteral(" "));
        f->DBGrid2EditButtonClick(f->DBGrid2);
        EXPECT_EQ(a->FieldByName("RUT_FILE")->AsString().trimmed(), ruta);
        f->SBPosF->Click();
        EXPECT_EQ(a->RecordCount(), 1);
        EXPECT_EQ(a->State(), dsBrowse);
        // Empties the log so that it holds just the call made by the button below.
        ClearShellLog();
        Dialogs().ExpectMessage(mrOk, "^Error al Abrir el Archivo: ", "^Notas Ostrak$");
        f->BitBtnAbrir->Click();
        const auto log = ShellLog();
        ASSERT_EQ(log.size(), 1);
        EXPECT_TRUE(log[0].Call.startsWith("ShellExecute(\"open\", \"" + ruta + "\"")) << log[0].Call.toStdString();
        // For a file that does not exist no command line was run: the call is logged and the error
        // box is the only result.
        EXPECT_TRUE(log[0].Argv.isEmpty());
    });
    // RTRIM removes trailing blanks only. A match therefore shows that the two leading blanks of
    // the dialog's answer were gone before the path was stored.
    EXPECT_EQ(pgScalar("SELECT RTRIM(RUT_FILE) || '|' || RTRIM(DES_FILE) || '|' || RMT_NOTA || '|' || ACT_ESTA "
                       "FROM GN_NFILE")
                  .toString(),
              ruta + "|Contrato|2|A");
}

// ---- the notes button ----

TEST_F(NotasTest, TheButtonShowsWhetherNotesExistAndOpensTheWindow)
{
    TForm* form = TForm::Create<TForm>(nullptr);
    // The form owns the button, so deleting the form at the end frees it as well.
    auto* boton = new TZNotas(form);
    boton->SetParent(form);
    EXPECT_EQ(boton->Glifo(), "NOTAS");
    EXPECT_EQ(boton->Width(), 28);
    EXPECT_TRUE(boton->Flat());
    boton->SetServidor(&conn);
    boton->SetUsuario("ADMIN");
    boton->SetForma("Empleados");
    boton->SetTituloForma("Empleados");
    EXPECT_FALSE(boton->ExistenNotas());
    // A click that adds a note turns the glyph.
    ExpectNotas([](TFrmNotas* n) {
        // The button puts the window into the global itself, as generar does for the other tests.
        // After the click the global must be null again.
        EXPECT_EQ(FrmNotas, n);
        n->QryGnNotas->Append();
        n->QryGnNotas->FieldByName("TEM_NOTA")->SetAsString("Desde el botón");
        n->QryGnNotas->Post();
    });
    boton->Click();
    EXPECT_EQ(FrmNotas, nullptr);
    EXPECT_EQ(boton->Glifo(), "NOTASB");
    EXPECT_TRUE(boton->ExistenNotas());
    // A record button without dataset.
    boton->SetCampo("COD_EMPL");
    try {
        // No driver is queued, because a field without a dataset has to be refused before a window
        // opens. The null global afterwards confirms that nothing was left behind.
        boton->Click();
        ADD_FAILURE() << "clicked";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "La propiedad DataSet no ha sido asiganda.");
    }
    EXPECT_EQ(FrmNotas, nullptr);
    delete form;
}

TEST_F(NotasTest, TheButtonFollowsItsDatasetAndGivesTheHooksBack)
{
    nota("Empleados", 1, "ADMIN", "U", "COD_EMPL", "1002");
    TForm* form = TForm::Create<TForm>(nullptr);
    auto* ds = new TClientDataSet(form);
    ds->FieldDefs().Add("COD_EMPL", ftInteger);
    ds->CreateDataSet();
    // Four rows: 1001 without notes, 1002 with one, an empty value, and 1001 again. Walking them
    // gives the glyph a reason to change, to stay and to change back.
    for (QVariant v : {QVariant(1001), QVariant(1002), QVariant::fromValue(nullptr), QVariant(1001)})
        ds->AppendRecord({v});
    QStringList propios;
    // The dataset gets its own handlers before the button is attached, so that the button has
    // something to call through to and to give back later.
    ds->AfterScroll = [&propios](TDataSet*) { propios << "scroll"; };
    ds->AfterPost = [&propios](TDataSet*) { propios << "post"; };
    auto* boton = new TZNotas(form);
    boton->SetServidor(&conn);
    boton->SetUsuario("ADMIN");
    boton->SetForma("Empleados");
    boton->SetCampo("COD_EMPL");
    boton->SetDataset(ds);
    ds->First();
    EXPECT_EQ(boton->Glifo(), "NOTAS");
    ds->Next();
    EXPECT_EQ(boton->Glifo(), "NOTASB");
    ds->Next();  // empty field: the glyph stays
    EXPECT_EQ(boton->Glifo(), "NOTASB");
    ds->Next();
    EXPECT_EQ(boton->Glifo(), "NOTAS");
    // Two steps back go from the last row over the empty one to 1002, where the glyph must be
    // "NOTASB" again.
    ds->Prior();
    ds->Prior();
    ds->Edit();
    ds->Post();
    EXPECT_EQ(boton->Glifo(), "NOTASB");
    // Six moves, one First, three Next and two Prior, then one post. The dataset's own handlers
    // ran once for each, so the button adds to them and does not replace them.
    EXPECT_EQ(propios, QStringList({"scroll", "scroll", "scroll", "scroll", "scroll", "scroll", "post"}));
    // Another dataset: the first one gets its own handlers back.
    boton->SetDataset(nullptr);
    propios.clear();
    // The glyph was "NOTASB", so it is set back by hand. The Next below lands on 1002, which would
    // turn it again if the button still listened.
    boton->SetGlifo("NOTAS");
    ds->First();
    ds->Next();
    EXPECT_EQ(boton->Glifo(), "NOTAS");
    EXPECT_EQ(propios, QStringList({"scroll", "scroll"}));
    // A hooked dataset outlives nothing: the button's end gives them back too.
    boton->SetDataset(ds);
    // The button goes before its dataset and before the form. A handler still pointing at it would
    // be called by the First below; instead the dataset's own one runs exactly once.
    delete boton;
    propios.clear();
    ds->First();
    EXPECT_EQ(propios, QStringList({"scroll"}));
    delete form;
}

TEST_F(NotasTest, ValueTextsFollowTheFieldType)
{
    TForm* form = TForm::Create<TForm>(nullptr);
    auto* ds = new TClientDataSet(form);
    ds->FieldDefs().Add("ENTERO", ftInteger);
    ds->FieldDefs().Add("CORTO", ftSmallint);
    ds->FieldDefs().Add("REAL", ftFloat);
    ds->FieldDefs().Add("FECHA", ftDateTime);
    ds->FieldDefs().Add("TEXTO", ftString, 20);
    ds->FieldDefs().Add("LOGICO", ftBoolean);
    ds->CreateDataSet();
    ds->AppendRecord({-42, 7, 1234.5, EncodeDateTime(2024, 3, 9, 0, 0, 0, 0), "Lopez ", true});
    auto* boton = new TZNotas(form);
    boton->SetDataset(ds);
    // Number and date are expected as the platform's own conversions write them, so the cases hold
    // under other regional settings. Text keeps its trailing blank, and a Boolean field gives an
    // empty text.
    const QList<std::pair<const char*, QString>> casos = {
        {"ENTERO", "-42"}, {"CORTO", "7"}, {"REAL", FloatToStr(1234.5)},
        {"FECHA", DateTimeToStr(EncodeDate(2024, 3, 9))}, {"TEXTO", "Lopez "}, {"LOGICO", ""}};
    for (const auto& [campo, texto] : casos) {
        boton->SetCampo(campo);
        EXPECT_EQ(boton->RetornarValorCampo(), texto) << campo;
    }
    EXPECT_EQ(FloatToStr(1234.5).size(), 6);  // no thousands separator, one decimal separator
    EXPECT_FALSE(DateTimeToStr(EncodeDate(2024, 3, 9)).contains(':'));  // midnight: no time
    boton->SetCampo("NO_EXISTE");
    // An unknown field name raises an error, unlike a field of a type without a text, which gives
    // an empty one.
    EXPECT_THROW(boton->RetornarValorCampo(), Exception);
    delete form;
}

TEST_F(NotasTest, PrintingWithoutTheLibraryDoesNothingAndTheReportAsksForTheUser)
{
    nota("Empleados", 1, "ADMIN", "U");
    generar("ADMIN", "Empleados", "", "", [](TFrmNotas* f) {
        // No "MemoPrint.dll" anywhere on the library path: no call, no box,
        // no exception, the note as it was.
        EXPECT_NO_THROW(f->SpeedButton1->Click());
        EXPECT_EQ(f->QryGnNotas->State(), dsBrowse);
        QVariant v;
        f->frxRptNotasGetValue("gStCodUsua", v);
        EXPECT_EQ(v.toString(), "ADMIN");
        // The report asks for values by name. A name the window does not know must leave the
        // variable as it came, so the 7 has to survive.
        QVariant otro(7);
        f->frxRptNotasGetValue("gStOtra", otro);
        EXPECT_EQ(otro.toInt(), 7);
    });
}

TEST_F(NotasTest, PicturesOfThePages)
{
    nota("Empleados", 1, "ADMIN", "G");
    const QString dir = qEnvironmentVariable("OSTRAK_SOURCE_DIR", ".") + "/build/pictures";
    QDir().mkpath(dir);
    generar("ADMIN", "Empleados", "", "", [&dir](TFrmNotas* f) {
        const char* nombres[] = {"notas_notas.png", "notas_texto.png", "notas_archivos.png"};
        // Choosing the page also has to move the tab strip, which is compared with the same index
        // after the page is drawn.
        for (int i = 0; i < 3; ++i) {
            f->PgeCtrlNotas->SetActivePageIndex(i);
            // The window as it shows: its layouts settled.
            const QImage img = RenderToImage(f->Widget());
            EXPECT_EQ(img.size(), QSize(375, 466));
            EXPECT_TRUE(img.save(dir + "/" + nombres[i]));
            // The tab strip stands above the page, all three tabs on it.
            QTabBar* tabs = f->PgeCtrlNotas->TabBar();
            EXPECT_TRUE(tabs->isVisibleTo(f->Widget()));
            EXPECT_GT(tabs->height(), 10);
            EXPECT_LE(tabs->geometry().bottom(), f->PgeCtrlNotas->Stack()->geometry().top());
            EXPECT_EQ(tabs->count(), 3);
            EXPECT_EQ(tabs->currentIndex(), i);
            EXPECT_EQ(tabs->tabText(2), "Archivos");
        }
    });
}

// ---- what the window hands on and draws ----

// Sets an environment variable for one test and gives the old value back.
class NotasEntorno {
public:
    // Whether the variable existed is noted before it is overwritten. The value alone cannot tell,
    // because qgetenv returns an empty array both for an unset variable and for an empty one.
    NotasEntorno(const char* name, const QByteArray& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        m_old = qgetenv(name);
        qputenv(name, value);
    }
    ~NotasEntorno()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Keeps the pointer and not a copy, so the name must outlive the object, as a string literal
    // does.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// Reads one JSON object per line and skips blank ones, such as the one after the last line break.
// A file that cannot be opened gives an empty list, so callers check the size before they index.
QList<QJsonObject> NotasDiario(const QString& file)
{
    QList<QJsonObject> lines;
    QFile f(file);
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& l : f.readAll().split('\n'))
            if (!l.trimmed().isEmpty())
                lines << QJsonDocument::fromJson(l).object();
    return lines;
}

TEST_F(NotasTest, PrintingThroughTheLibraryHandsItTheCallAndWritesTheSelectedNotes)
{
    nota("Empleados", 1, "ADMIN", "U");
    nota("Empleados", 2, "NOMINA", "U");  // another user's private note: not printed
    nota("Empleados", 3, "NOMINA", "G");
    nota("Empleados", 4, "ADMIN", "U", "COD_EMPL", "1001");
    nota("Empleados", 5, "ADMIN", "U", "COD_EMPL", "10_1");
    // Declared before the environment settings and so destroyed after them: the variables have
    // their old values back before the directory is removed.
    QTemporaryDir home;
    NotasEntorno h("OSTRAK_HOME", home.path().toUtf8());
    NotasEntorno l("OSTRAK_LIB_PATH", OSTRAK_STANDIN_DIR);
    NotasEntorno j("OSTRAK_STANDIN_JOURNAL", home.filePath("diario.jsonl").toUtf8());
    struct Caso {
        const char* campo;
        const char* valor;
        const char* impresas;
    };
    // The printed numbers follow the same visibility as the window: notes 1 and 3 for the screen,
    // and just the exact record for the other two. "10_1" must print 5 alone and not note 4 of
    // record 1001.
    const Caso casos[] = {{"", "", "1,3"}, {"COD_EMPL", "1001", "4"}, {"COD_EMPL", "10_1", "5"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.valor);
        // Starts a fresh journal, so that entries 0 and 1 belong to this round.
        QFile::remove(home.filePath("diario.jsonl"));
        QString comando;
        generar("ADMIN", "Empleados", c.campo, c.valor, [&comando](TFrmNotas* f) {
            // Taken before the click, because the library must receive the very query text behind
            // the list on the screen.
            comando = f->QryGnNotas->CommandText();
            f->SpeedButton1->Click();
            EXPECT_EQ(f->QryGnNotas->State(), dsBrowse);
        });
        const QList<QJsonObject> diario = NotasDiario(home.filePath("diario.jsonl"));
        // One entry is the call as it was handed over, the other the document that came of it with
        // the numbers of its notes.
        ASSERT_EQ(diario.size(), 2);
        EXPECT_EQ(diario[0].value("library").toString(), "MemoPrint");
        EXPECT_EQ(diario[0].value("function").toString(), "PImprimirNota");
        // The fifth argument is the alias. It is empty here because this window object has not run
        // an existence test.
        EXPECT_EQ(diario[0].value("args").toArray(),
                  QJsonArray({"ADMIN", "Empleados", c.campo, c.valor, "", comando}));
        EXPECT_EQ(diario[1].value("function").toString(), "Impreso");
        EXPECT_EQ(diario[1].value("args").toArray(), QJsonArray({"Empleados.pdf", c.impresas}));
        QFile pdf(MapWindowsPath("C:\\OSTRAK\\Notas\\Empleados.pdf"));
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
        EXPECT_TRUE(pdf.readAll().startsWith("%PDF-"));
    }
    // The alias of the window's last existence test goes along.
    QFile::remove(home.filePath("diario.jsonl"));
    ExpectNotas([](TFrmNotas* f) { f->SpeedButton1->Click(); });
    // Both calls use one object, since the alias given to PExistenNotas stays with the window and
    // is handed to the library when PGenerarNotas prints.
    TFrmNotas f(nullptr);
    EXPECT_TRUE(f.PExistenNotas(nullptr, &conn, "ADMIN", "Empleados", "COD_EMPL", "1001", "Inés"));
    f.PGenerarNotas(nullptr, &conn, "ADMIN", "Empleados", "Empleados", "COD_EMPL", "Id", "1001");
    const QList<QJsonObject> diario = NotasDiario(home.filePath("diario.jsonl"));
    ASSERT_FALSE(diario.isEmpty());
    EXPECT_EQ(diario[0].value("args").toArray().at(4).toString(), "Inés");
}

TEST_F(NotasTest, ThePriorityComboDrawsItsItemsItself)
{
    generar("ADMIN", "Empleados", "", "", [](TFrmNotas* f) {
        ASSERT_NE(f->ImgLstPrioridad, nullptr);
        EXPECT_EQ(f->ImgLstPrioridad->Count(), 3);
        struct Caso {
            int indice;
            const char* texto;
            TColor fondo;
        };
        // Each item is drawn on the brush colour it is given. Index 5 lies past the three items,
        // so only the background and border may appear, with no image and no text.
        const Caso casos[] = {{0, "Alta", clWhite}, {1, "Media", clYellow}, {2, "Baja", clWhite}, {5, "", clWhite}};
        for (const Caso& c : casos) {
            SCOPED_TRACE(c.indice);
            QImage img(120, 20, QImage::Format_ARGB32);
            // Black is none of the expected colours, so a spot the handler leaves unpainted fails
            // the comparison.
            img.fill(Qt::black);
            {
                // The canvas lives in its own block so that painting has ended before the pixels
                // are read.
                TCanvas canvas(&img);
                canvas.Brush().Color = c.fondo;
                f->DBCCBPrioDrawItem(f->DBCCBPrio, canvas, c.indice, TRect{0, 0, 120, 20});
            }
            // The border in the combo's colour, the inside in the brush's.
            EXPECT_EQ(QColorToColor(img.pixelColor(60, 0)), ColorToRGB(clWindow));
            EXPECT_EQ(QColorToColor(img.pixelColor(110, 10)), ColorToRGB(c.fondo));
            // The item's image at the top left corner (its centre is its colour).
            const QImage icono = c.indice < 3 ? f->ImgLstPrioridad->GetImage(c.indice) : QImage();
            if (!icono.isNull())
                EXPECT_EQ(img.pixelColor(8, 8), icono.pixelColor(8, 8));
            else
                EXPECT_EQ(QColorToColor(img.pixelColor(8, 8)), ColorToRGB(c.fondo));
            // The text starts 22 pixels right of the left edge: nothing drawn
            // between the image and there, something after it when there is text.
            bool entreImagenYTexto = false, texto = false;
            // Covers columns 17 to 21 and rows 1 to 18, which leaves out the border at the top and
            // bottom. A single pixel that differs from the background is enough to set the flag.
            for (int x = 17; x < 22; ++x)
                for (int y = 1; y < 19; ++y)
                    entreImagenYTexto |= QColorToColor(img.pixelColor(x, y)) != ColorToRGB(c.fondo);
            for (int x = 22; x < 100; ++x)
                for (int y = 1; y < 19; ++y)
                    texto |= QColorToColor(img.pixelColor(x, y)) != ColorToRGB(c.fondo);
            EXPECT_FALSE(entreImagenYTexto);
            EXPECT_EQ(texto, QString(c.texto).size() > 0);
        }
        // The combo's list paints through the handler: the selected item on
        // the highlight colour.
        QComboBox* combo = f->DBCCBPrio->Combo();
        ASSERT_NE(combo, nullptr);
        // The list's delegate is called directly, so the popup does not have to be opened to see
        // how an item is painted.
        QAbstractItemDelegate* pintor = combo->view()->itemDelegate();
        QImage img(120, 20, QImage::Format_ARGB32);
        img.fill(Qt::black);
        {
            QPainter p(&img);
            QStyleOptionViewItem opcion;
            opcion.rect = QRect(0, 0, 120, 20);
            opcion.state = QStyle::State_Selected | QStyle::State_Enabled;
            pintor->paint(&p, opcion, combo->model()->index(1, 0));
        }
        EXPECT_EQ(QColorToColor(img.pixelColor(110, 10)), ColorToRGB(clHighlight));
        EXPECT_EQ(img.pixelColor(8, 8), f->ImgLstPrioridad->GetImage(1).pixelColor(8, 8));
    });
}

TEST_F(NotasTest, TheAlternateUserIsChosenByNameAndKeptByCode)
{
    nota("Empleados", 1, "ADMIN", "U");
    pgExec("UPDATE GN_NOTAS SET USU_ALTE = 'NOMINA'");
    generar("ADMIN", "Empleados", "", "", [](TFrmNotas* f) {
        TDBLookupComboBox* l = f->DBLkpCmbBxUsuario;
        const QStringList lista = l->ListItems();
        ASSERT_GE(lista.size(), 2);
        // Shows the name of the note's alternate user.
        EXPECT_EQ(l->KeyValue().toString().trimmed(), "NOMINA");
        // An entry is the name, two blanks and the code, while the key holds the code alone.
        EXPECT_EQ(l->Text(), "ANALISTA DE NOMINA  NOMINA");
        const int admin = lista.indexOf(QRegularExpression("^ADMINISTRADOR DEL SISTEMA  ADMIN$"));
        ASSERT_GE(admin, 0);
        // Picking an entry puts the note into edit and writes the code "ADMIN" to the field, not
        // the text shown in the list.
        l->SelectItem(admin);
        EXPECT_EQ(f->QryGnNotas->State(), dsEdit);
        EXPECT_EQ(f->QryGnNotas->FieldByName("USU_ALTE")->AsString().trimmed(), "ADMIN");
        f->QryGnNotas->Post();
        // Moving to a new note shows its own alternate user (the author).
        f->QryGnNotas->Append();
        EXPECT_EQ(l->KeyValue().toString().trimmed(), "ADMIN");
        f->QryGnNotas->Cancel();
    });
    EXPECT_EQ(pgScalar("SELECT RTRIM(USU_ALTE) FROM GN_NOTAS").toString(), "ADMIN");
}

TEST_F(NotasTest, AnEmployeePostReadsTheRowsBackFromTheServer)
{
    nota("Empleados", 7, "ADMIN", "U");
    generar("ADMIN", "Empleados", "", "", [](TFrmNotas* f) {
        SClientDataSet* e = f->QryGnConot;
        EXPECT_TRUE(e->IsEmpty());
        // Another workstation adds an employee meanwhile.
        pgExec("INSERT INTO GN_CONOT (FOR_NOTA, RMT_NOTA, COD_EMPR, COD_EMPL) VALUES ('Empleados', 7, 1, 1002)");
        e->Append();
        e->FieldByName("COD_EMPL")->SetAsFloat(1001);
        e->Post();
        EXPECT_EQ(e->State(), dsBrowse);
        // No pending changes remain, so the post sent its row to the server instead of leaving it
        // in the client's change log. The rows below are then the server's, with a name for the
        // other workstation's employee too.
        EXPECT_EQ(e->ChangeCount(), 0);
        QStringList filas;
        for (e->First(); !e->Eof(); e->Next())
            filas << e->FieldByName("COD_EMPL")->AsString() + ":" + e->FieldByName("DtfNmbEmpleado")->AsString();
        filas.sort();
        EXPECT_EQ(filas, QStringList({"1001:GARCIA LOPEZ INES", "1002:MARTINEZ RUIZ CARLOS"}));
    });
}

TEST_F(NotasTest, AFileThatIsThereIsOpenedThroughTheShell)
{
    nota("Empleados", 2, "ADMIN", "U");
    QTemporaryDir dir;
    // The blank in the name is deliberate: the path must reach the opener as one argument, not
    // two.
    const QString ruta = dir.filePath("contrato firmado.txt");
    {
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("contrato");
    }
    pgExec(QStringLiteral("INSERT INTO GN_NFILE (FOR_NOTA, RMT_NOTA, RUT_FILE, DES_FILE) VALUES "
                          "('Empleados', 2, '%1', 'Contrato')")
               .arg(ruta));
    // The desktop's opener: a script that writes down what it was given.
    const QString abiertos = dir.filePath("abiertos.txt");
    {
        QFile s(dir.filePath("xdg-open"));
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        // The script writes one line per argument. Two openings with one whole path each therefore
        // give two lines, and a path split at its blank would give more.
        s.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n").arg(abiertos).toUtf8());
        s.setPermissions(s.permissions() | QFileDevice::ExeOwner);
    }
    // Placed in front of the old value, so this xdg-open is found before one installed on the
    // machine while sh stays reachable. The old PATH returns at the end of the test.
    NotasEntorno path("PATH", dir.path().toUtf8() + ':' + qgetenv("PATH"));
    generar("ADMIN", "Empleados", "", "", [&ruta](TFrmNotas* f) {
        ClearShellLog();
        f->BitBtnAbrir->Click();  // no box: none is expected
        // A double click on the grid must open the file just as the button does, so the log has to
        // hold two calls alike.
        f->DBGrid2DblClick(f->DBGrid2);
        const auto log = ShellLog();
        ASSERT_EQ(log.size(), 2);
        for (const TShellCall& c : log) {
            EXPECT_TRUE(c.Call.startsWith("ShellExecute(\"open\", \"" + ruta + "\"")) << c.Call.toStdString();
            // ShellExecute reports success with a value above 32.
            EXPECT_EQ(c.Result, 33);
            ASSERT_FALSE(c.Argv.isEmpty());
            EXPECT_EQ(c.Argv.last(), ruta);
        }
    });
    QString dado;
    // The opener may still be running when the window has closed, so its output is polled up to
    // 100 times at 50 ms, about five seconds, until both lines are there. On a timeout the
    // comparison below fails with what has arrived.
    for (int i = 0; i < 100 && dado.count('\n') < 2; ++i) {
        QThread::msleep(50);
        QFile f(abiertos);
        if (f.open(QIODevice::ReadOnly))
            dado = QString::fromUtf8(f.readAll());
    }
    EXPECT_EQ(dado, ruta + "\n" + ruta + "\n");
}

}  // namespace
