// The process form on the PostgreSQL fixture through the local application
// server, with a batch screen over the employees (BI_EMPLE) as descendant and
// the stand-in libraries loaded by name: the company and user type of the
// hand-over text, the execute flag and the refused user (termination asked,
// the start-up still finishing), the login codes, the hand-off, the thread
// count and trace defaults, the engine text and colours, the empty and the
// hyperlink start, the text and XML exports, the centred button panel, the
// task manager request, the error route to ErrorLib, and the document
// numbers of every counter kind against real rows, drawn concurrently too.
#include <gtest/gtest.h>

#include <QFile>
#include <QMenuBar>
#include <QSet>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "ancestors/MakerLibraries.h"
#include "ancestors/UGNPSE50.h"
#include "content/ZNotas.h"
#include "data/USClientDataSet.h"
#include "data/ZDBQBE.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/core/DateUtils.h"
#include "platform/core/SysExceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/core/TextFile.h"
#include "platform/db/DBClient.h"
#include "platform/db/DataSource.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StdControls.h"
#include "AncestorsFixture.h"
#include "support/PgFixture.h"
#include "support/ServerSpy.h"

using namespace ostrak::test;

namespace {

// The server's login answer reshaped: the output cut to a length, elements
// replaced (the permission string, the thread count, the trace flag).
class TServidorLoginAjustado : public IAppServer {
public:
    // The inner server is borrowed, not owned. A negative largo keeps the answer at its full
    // length; cambios maps positions in the answer to the values that replace them.
    TServidorLoginAjustado(IAppServer* inner, int largo, QMap<int, QVariant> cambios)
        : m_inner(inner), m_largo(largo), m_cambios(std::move(cambios))
    {
    }
    // The real server does the whole call first and only its answer is edited, so a reshaped login
    // still leaves a real session behind. The return value and the calls to other methods go
    // through untouched.
    QVariant Call(const QString& method, QVariantList& args) override
    {
        QVariant r = m_inner->Call(method, args);
        // The method name is tested before args[1] is indexed, so calls with fewer arguments are
        // not read out of range. An answer that is no list is left as it came.
        if (method == QLatin1String("ProgramLogin") && args[1].typeId() == QMetaType::QVariantList) {
            QVariantList out = args[1].toList();
            // Replacing comes before cutting: a replaced element past the cut is dropped again.
            // Positions the server did not send are skipped, so the list never grows.
            for (auto it = m_cambios.cbegin(); it != m_cambios.cend(); ++it)
                if (it.key() < out.size())
                    out[it.key()] = it.value();
            if (m_largo >= 0)
                out = out.mid(0, m_largo);
            // out is a copy of the list, so it has to be written back for the caller to see the
            // changes.
            args[1] = QVariant(out);
        }
        return r;
    }
    bool HasMethod(const QString& method) const override { return m_inner->HasMethod(method); }
    QStringList GetProviderNames() const override { return m_inner->GetProviderNames(); }
    IProvider& Provider(const QString& name) override { return m_inner->Provider(name); }

private:
    IAppServer* m_inner;
    int m_largo;
    QMap<int, QVariant> m_cambios;
};

class TConexionAjustada : public TSpyConnection {
public:
    // Both settings are copied into the wrapper when AppServer() first builds it. The tests
    // therefore set them after Crear() and before FormCreate(); a later change has no effect until
    // the wrapper is rebuilt.
    int largo = -1;
    QMap<int, QVariant> cambios;
    IAppServer* AppServer() const override
    {
        // The wrapper is built on first use and kept while the base class returns the same server.
        // A different inner pointer means a new connection, and a wrapper around the old server
        // would forward to the wrong object.
        IAppServer* inner = TSpyConnection::AppServer();
        if (!m_ajuste || m_de != inner) {
            m_ajuste = std::make_unique<TServidorLoginAjustado>(inner, largo, cambios);
            m_de = inner;
        }
        return m_ajuste.get();
    }

protected:
    void DoDisconnect() override
    {
        // The wrapper goes before the base class disconnects, since it holds a bare pointer to the
        // inner server. Clearing m_de makes the next AppServer() build a new one even if the
        // address is used again.
        m_ajuste.reset();
        m_de = nullptr;
        TSpyConnection::DoDisconnect();
    }

private:
    // Mutable because AppServer() is const and builds the wrapper on demand.
    mutable std::unique_ptr<TServidorLoginAjustado> m_ajuste;
    mutable IAppServer* m_de = nullptr;
};

// A batch screen over the employees of the company.
class TFrmProcesoEmpleados : public TfrmFormaProcesos {
public:
    TFrmProcesoEmpleados(TComponent* owner, SDCOMConnection* conexion) : TfrmFormaProcesos(owner, conexion)
    {
        // The tests look for this title again in the application title, the notes hint and the
        // caption of the error boxes.
        NotasOstrak->SetTituloForma(QStringLiteral("Liquidación"));
        Empleados = new SClientDataSet(this);
        Empleados->SetName(QStringLiteral("CdsEmpleados"));
        Empleados->SetRemoteServer(DComCnction);
        Empleados->SetProviderName(QStringLiteral("DtsPTemporal"));
        // Written without a WHERE on purpose: the start-up adds its own condition behind it, and
        // the tests compare both the extended text and this original.
        Empleados->SetCommandText(
            QStringLiteral("SELECT COD_EMPR, COD_EMPL, NOM_EMPL, ACT_USUA, ACT_HORA, ACT_ESTA FROM BI_EMPLE"));
        // The same dataset feeds the form's data source, from which the exports read, and the
        // selection component, which rewrites its statement.
        DtsFrm->SetDataSet(Empleados);
        ZSDBQbe1->SetDataset(Empleados);
    }
    // Sets the trace flag directly, so the engine colours can be checked without a login that
    // switches it on.
    void SetTrazaParaPrueba(bool traza) { gBoTraza = traza; }
    SClientDataSet* Empleados = nullptr;
};

class ProcessFormTest : public TAncestorFormTest<TFrmProcesoEmpleados, TConexionAjustada> {
protected:
    ProcessFormTest() : TAncestorFormTest(ProcessFormHandOver()) {}

    void SetUp() override
    {
        // A fatal failure in the base set-up ends this one too; the lines below need what it
        // prepared.
        ASSERT_NO_FATAL_FAILURE(TAncestorFormTest::SetUp());
        ClearLoginTables();
        AssignHandOver(unit, "NMPROCE", "1DSSSSSSSSS");
        // The start-up puts the form's title on the application, which outlives the test, so the
        // old one is kept for TearDown.
        titulo = Application->Title();
        // Exit codes are collected instead of acted on. The hook captures this fixture, so
        // TearDown has to remove it before the fixture is gone.
        Application->SetExitHook([this](int code) { salidas << code; });
        Application->ResetTerminated();
    }
    void TearDown() override
    {
        // The form goes first, while the exit hook is still in place, so whatever it does on
        // closing cannot reach the test program or the next test.
        FreeForm();
        Application->SetExitHook(nullptr);
        Application->ResetTerminated();
        Application->SetTitle(titulo);
        // Anything CheckAndReset still reports about the dialogs fails the test here, also in
        // tests that expect no dialog at all.
        EXPECT_EQ(Dialogs().CheckAndReset(), QStringList());
        TAncestorFormTest::TearDown();
    }

    TFrmProcesoEmpleados* Crear() { return CreateForm(); }

    // Ends one case of a table: without clearing the termination request, a refused user in one
    // row would make the next row look refused as well.
    void Liberar()
    {
        ReleaseForm();
        Application->ResetTerminated();
    }

    // Reads a file of the test's home directory as UTF-8. If it cannot be opened the failure is
    // recorded and an empty text is returned, so the test goes on.
    QString Leer(const QString& nombre) const
    {
        QFile f(home.filePath(nombre));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << nombre.toStdString();
        return QString::fromUtf8(f.readAll());
    }

    QList<int> salidas;
    QString titulo;
};

// ---- hand-over and rights ----

TEST_F(ProcessFormTest, CompanyAndUserTypeFromTheHandOverText)
{
    // posicion is the place of the type letter counted from 1: in "12CSS..." the C stands third,
    // after the two digits of the company.
    struct Case {
        const char* valor;
        const char* empresa;  // nullptr: refused
        const char* tipo;
        int posicion;
    };
    // "15SNS" has digits but an S where the type letter should stand, so it is refused. The empty
    // text is a different case: it is accepted and leaves the company, type and position empty or
    // 0.
    const Case cases[] = {
        {"12CSSNSSNNSN", "12", "C", 3},
        {"1DSSSSSSSSS", "1", "D", 2},
        {"7ASS", "7", "A", 2},
        {"15SNS", nullptr, "", 0},
        {"", "", "", 0},  // nothing handed over: nothing taken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.valor);
        // The globals and the application's tag outlive the form. Without the reset, the empty row
        // would find the company of the row before it instead of nothing.
        UGNPSE50::ResetGlobals();
        Application->SetTag(0);
        UGNPSE50::gStParUsu = "ADMIN";
        UGNPSE50::gStParEmp = c.valor;
        Crear();
        if (!c.empresa) {
            try {
                form->pLeerParametros();
                ADD_FAILURE() << "accepted";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), QString::fromUtf8("Tipo de Usuario Inválido"));
            }
        } else {
            form->pLeerParametros();
            EXPECT_EQ(UGNPSE50::gStCodiEmpr, c.empresa);
            EXPECT_EQ(UGNPSE50::gStCodiEmprOrg, c.empresa);
            EXPECT_EQ(UGNPSE50::gStTipoUsuario, c.tipo);
            EXPECT_EQ(UGNPSE50::gSmPosTipUs, c.posicion);
            // For the empty text toInt() gives 0, which is the tag set at the top of the loop.
            EXPECT_EQ(Application->Tag(), QString(c.empresa).toInt());
            EXPECT_TRUE(form->pnlUsuario->Caption().endsWith(":ADMIN"));
            EXPECT_EQ(form->NotasOstrak->Usuario(), "ADMIN");
        }
        Liberar();
    }
    // A company text that is no number stops with the conversion error.
    UGNPSE50::gStParEmp = "1xCSS";
    Crear();
    // The type letter C is there, so this is not the invalid type refusal: the company part "1x"
    // fails to convert. The narrower exception class tells the two apart.
    EXPECT_THROW(form->pLeerParametros(), EConvertError);
}

TEST_F(ProcessFormTest, ExecuteFlagAndRefusedUser)
{
    // seleccion is the expected state of the selection component and perIns the expected text of
    // gStParPerIns, the second flag behind the type letter.
    struct Case {
        const char* usuario;
        const char* permisos;
        bool admitido;
        bool seleccion;
        bool auditor;
        const char* perIns;
    };
    // In "12CSNSSS" the second letter after the C is N: the user is admitted but the selection is
    // off. In "12CS" that letter is missing and the user is refused. ADMIN with type D gets in
    // even with N or without flags; type A gets in as auditor with the selection off.
    const Case cases[] = {
        {"NOMINA", "12CSSNSSNNSN", true, true, false, "S"},
        {"NOMINA", "12CSNSSS", true, false, false, "N"},
        {"NOMINA", "12CS", false, true, false, ""},  // the second flag missing
        {"ADMIN", "1DNNNNN", true, true, false, "N"},
        {"ADMIN", "1D", true, true, false, ""},
        {"AUDITOR", "3ASSSSS", true, false, true, "S"},
        {"", "1DSSSSS", false, true, false, ""},  // no user code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.usuario) + " " + c.permisos);
        UGNPSE50::ResetGlobals();
        UGNPSE50::gStParUsu = c.usuario;
        UGNPSE50::gStParEmp = c.permisos;
        Crear();
        // Has to run before the permission check, which works on the user type and the flag
        // position taken from the text here.
        form->pLeerParametros();
        if (!c.admitido)
            Dialogs().ExpectMessage(mrOk, "^El Usuario No Tiene Permiso Para Acceder Al Programa$");
        // A refusal raises nothing: the message is shown, termination is asked and the call
        // returns. That is why the refused rows still find the selection enabled and gStParPerIns
        // empty.
        form->PgnVerificarPermisos();
        EXPECT_EQ(Application->Terminated(), !c.admitido);
        EXPECT_EQ(form->ZSDBQbe1->Enabled(), c.seleccion);
        EXPECT_TRUE(form->BitBtnAcepta->Enabled());
        EXPECT_EQ(UGNPSE50::gBoUsuaAudi, c.auditor);
        EXPECT_EQ(UGNPSE50::gStParPerIns, c.perIns);
        // Checked inside the loop so that a message expected but not shown is blamed on its own
        // row.
        EXPECT_EQ(Dialogs().CheckAndReset(), QStringList());
        Liberar();
    }
}

// ---- start-up through the local server ----

TEST_F(ProcessFormTest, StartUpLogsInAndOpensTheScreenEmpty)
{
    struct Case {
        const char* protocolo;
        QStringList metodos;
    };
    // Over HTTP the server has to be told which application server to use before the login; over
    // DCOM the login is the only one of the two calls.
    const Case cases[] = {
        {"DCOM", {"ProgramLogin"}},
        {"HTTP", {"Set_Appserver", "ProgramLogin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocolo);
        UGNPSE50::gStProtocolo = c.protocolo;
        UGNPSE50::gStServerNameNet = OstrakAppServerProgID;
        UGNPSE50::gStPublicKeyToken = "b77a5c561934e089";
        Crear();
        form->FormCreate(form);
        QStringList metodos;
        // Only these two methods are compared, in the order they were made; the form makes other
        // calls whose number does not matter here.
        for (const TSeenCall& call : spy->calls)
            if (call.method == "Set_Appserver" || call.method == "ProgramLogin")
                metodos << call.method;
        EXPECT_EQ(metodos, c.metodos);
        for (const TSeenCall& call : spy->calls)
            if (call.method == "ProgramLogin") {
                // The first argument is the input list of the login: user, password, user type,
                // company and program at positions 1 to 5. The recorded password is the mask, not
                // the text sent.
                const QVariantList in = call.args[0].toList();
                // Fatal, because the positions read below would be out of range in a shorter list.
                ASSERT_EQ(in.size(), 8);
                EXPECT_EQ(in[1].toString(), "ADMIN");
                EXPECT_EQ(in[2].toString(), kMaskedPassword);
                EXPECT_EQ(in[3].toString(), "D");
                EXPECT_EQ(in[4].toInt(), 1);
                EXPECT_EQ(in[5].toString(), "NMPROCE");
                EXPECT_FALSE(in[6].toString().isEmpty());
            }
        EXPECT_EQ(UGNPSE50::gStDriver, "PG");
        EXPECT_EQ(UGNPSE50::gStParEmp, "1DSSSSSSSSS");
        EXPECT_GT(UGNPSE50::gInSessionID, 0);
        EXPECT_EQ(Application->Title(), QString::fromUtf8("Liquidación"));
        EXPECT_EQ(form->pnlPrograma->Caption(), "NMPROCE");
        EXPECT_EQ(form->NotasOstrak->Forma(), "frmFormaProcesos");
        EXPECT_EQ(form->NotasOstrak->Hint(), QString::fromUtf8("Notas Liquidación"));
        // The date format of the login, the client date written in it.
        EXPECT_EQ(form->ZSDBQbe1->FormatoFecha, "dd/mm/yyyy");
        // Opened empty: the designed text with the empty condition.
        EXPECT_TRUE(form->Empleados->Active());
        EXPECT_EQ(form->Empleados->RecordCount(), 0);
        EXPECT_TRUE(form->Empleados->CommandText().trimmed().endsWith("BI_EMPLE WHERE 1=0"))
            << form->Empleados->CommandText().toStdString();
        // The text without the condition is kept apart, so that later selections start from the
        // designed statement and not from the one with 1=0.
        EXPECT_EQ(UGNPSE50::gStSqlOrig.trimmed(),
                  "SELECT COD_EMPR, COD_EMPL, NOM_EMPL, ACT_USUA, ACT_HORA, ACT_ESTA FROM BI_EMPLE");
        // The task manager entry under the export menu, Alt+Q.
        TMenuItem* ultimo = form->ExportarDatos1->Items(form->ExportarDatos1->Count() - 1);
        EXPECT_EQ(ultimo->Caption(), "Administrador de Tareas");
        EXPECT_EQ(ultimo->ShortCut(), (Qt::ALT | Qt::Key_Q).toCombined());
        TCloseAction action = caHide;
        // Closing the form has to end the session on the server: the row with this login's number
        // then carries a leaving date.
        form->FormClose(form, action);
        EXPECT_EQ(pgScalar(QStringLiteral("SELECT count(*) FROM AS_SESIO WHERE FEC_SALI IS NOT NULL AND "
                                          "SES_IDEN = %1")
                               .arg(UGNPSE50::gInSessionID))
                      .toInt(),
                  1);
        Liberar();
    }
}

TEST_F(ProcessFormTest, LoginCodesHandOffAndRefusalKeepFinishing)
{
    // NOMINA needs a company row and a permission row for this program to log in. The second
    // letter of the flags is the execute flag, here N.
    pgExec("INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR) VALUES ('NOMINA', 1)");
    pgExec("INSERT INTO AS_PERMI (COD_USUA, COD_EMPR, COD_PROG, PER_FLAG) VALUES ('NOMINA', 1, 'NMPROCE', "
           "'SNSSSNNNN')");
    struct Case {
        const char* what;
        const char* usuario;
        const char* clave;
        const char* menu;
        const char* error;  // "" started
        bool terminado;
        bool seleccion;
    };
    // A failed login comes out of FormCreate as an exception and does not ask for termination, so
    // terminado is false in each row. The menu text in the fourth row stands in for the missing
    // password.
    const Case cases[] = {
        {"password", "ADMIN", "ostrak-admin", "", "", false, true},
        {"wrong password", "ADMIN", "otra", "", "Error al iniciar sesión: La clave del usuario ADMIN no es válida",
         false, true},
        {"no password, no marker", "ADMIN", "", "",
         "No ha ejecutado el programa a través del Menú OSTRAK o el tiempo de sesión ha sido superado.", false,
         true},
        {"no password, menu text", "ADMIN", "", "USUARIO=ADMIN", "", false, true},
        {"unknown user", "NADIE", "x", "", "Error al iniciar sesión: El usuario NADIE no existe", false, true},
        // Type C with the execute flag "N": the selection is off, the screen opens.
        {"execute N", "NOMINA", "ostrak-nomina", "", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UGNPSE50::gStParUsu = c.usuario;
        UGNPSE50::gStParPas = c.clave;
        UGNPSE50::gStParEmp = QString(c.usuario) == "NOMINA" ? "1CSNSSNSSNN" : "1DSSSSSSSSS";
        // The menu text is left only for the row that needs it. If it could not be left, that row
        // would test the missing marker instead, so the failure is fatal.
        if (QString(c.menu).size()) {
            ASSERT_TRUE(DejarParametrosMenu(c.menu));
        }
        Crear();
        try {
            form->FormCreate(form);
            // Reached only when the start-up did not raise; a row that names an error fails here
            // if the form opened after all.
            EXPECT_EQ(QString(c.error), QString());
            EXPECT_TRUE(form->Empleados->Active());
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.error));
        }
        EXPECT_EQ(Application->Terminated(), c.terminado);
        EXPECT_EQ(form->ZSDBQbe1->Enabled(), c.seleccion);
        // Whatever the menu left has been used up by the start-up, so a second program could not
        // start on the same text.
        EXPECT_EQ(LeerParametrosMenu(), "");
        Liberar();
    }
    // A permission string without the execute flag: refused, termination
    // asked, and the rest of the start-up still done.
    Crear();
    // Position 11 of the login answer is the permission string. "1C" gives the company and the
    // type but no flags, so the execute flag is missing whatever the hand-over text said.
    spy->cambios = {{11, QStringLiteral("1C")}};
    Dialogs().ExpectMessage(mrOk, "^El Usuario No Tiene Permiso Para Acceder Al Programa$");
    form->FormCreate(form);
    // Termination is only asked for, not carried out: the checks below show the dataset opened,
    // the program panel filled and the session number taken after the refusal.
    EXPECT_TRUE(Application->Terminated());
    EXPECT_TRUE(form->Empleados->Active());
    EXPECT_EQ(form->pnlPrograma->Caption(), "NMPROCE");
    EXPECT_TRUE(form->Vacio01->Caption().startsWith("    Motor :PG"));
    EXPECT_GT(UGNPSE50::gInSessionID, 0);
    Liberar();
    // A user the server blocked: its text in an error box, termination asked,
    // the start-up stops there.
    Crear();
    // Position 4 is the blocked mark and position 3 the text to show. The two go together, as the
    // box is expected to carry this very text.
    spy->cambios = {{3, QStringLiteral("Usuario bloqueado por el administrador")}, {4, true}};
    Dialogs().ExpectMessage(mrOk, "^Ostrak\rUsuario bloqueado por el administrador$", QString::fromUtf8("^Liquidación$"));
    form->FormCreate(form);
    EXPECT_TRUE(Application->Terminated());
    // The panel is still blank and the dataset closed, which shows the start-up ended before those
    // steps, unlike the refusal above.
    EXPECT_EQ(form->pnlPrograma->Caption(), "");
    EXPECT_FALSE(form->Empleados->Active());
}

TEST_F(ProcessFormTest, ThreadCountAndTraceFromTheLoginArray)
{
    struct Case {
        int largo;  // -1 as the server gives it (16 elements)
        QMap<int, QVariant> cambios;
        int hilos;
        bool traza;
        TColor motor;
    };
    // In the third row both elements are written and the list is then cut to positions 0 to 14, so
    // the 4 is read and the trace flag is gone. In the fourth the cut also takes position 14 and
    // the thread count falls back to 1.
    const Case cases[] = {
        {-1, {}, 1, false, clGreen},
        {-1, {{14, 6}, {15, true}}, 6, true, TColor(0x0006FFFF)},
        {15, {{14, 4}, {15, true}}, 4, false, clGreen},  // no element 15: no trace
        {14, {{14, 4}}, 1, false, clGreen},              // upper bound 13: no thread count
        {-1, {{14, 0}}, 1, false, clGreen},               // 0 becomes 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.largo);
        Crear();
        // Set between Crear() and FormCreate(), because the login copies these settings into the
        // server wrapper.
        spy->largo = c.largo;
        spy->cambios = c.cambios;
        form->FormCreate(form);
        EXPECT_EQ(form->gSmCantHilos, c.hilos);
        EXPECT_EQ(form->TrazaActiva(), c.traza);
        EXPECT_EQ(form->PnlMotor->Color(), c.motor);
        Liberar();
    }
}

TEST_F(ProcessFormTest, EngineTextAndColours)
{
    // No FormCreate here: InformacionBDE is called directly with each engine, which a login on
    // this fixture could not give.
    Crear();
    UGNPSE50::gStProtocolo = "DCOM";
    struct Case {
        const char* motor;
        bool traza;
        const char* texto;
        TColor color;
    };
    // For ORA the base is left blank and its name is shown as the server. The last row repeats
    // MSSQL with the trace on: the text is the same, but the trace colour wins over blue.
    const Case cases[] = {
        {"PG", false, "    Motor :PG  Base: ostrak  Servidor: db1     Protocolo: DCOM", clGreen},
        {"MSSQL", false, "    Motor :MSSQL  Base: ostrak  Servidor: db1     Protocolo: DCOM", clBlue},
        {"ORA", false, "    Motor :ORA  Base:                Servidor: ostrak     Protocolo: DCOM", clRed},
        {"MSSQL", true, "    Motor :MSSQL  Base: ostrak  Servidor: db1     Protocolo: DCOM", TColor(0x0006FFFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.motor) + (c.traza ? " traza" : ""));
        form->SetTrazaParaPrueba(c.traza);
        form->InformacionBDE(c.motor, "ostrak", "db1");
        EXPECT_EQ(form->Vacio01->Caption(), c.texto);
        EXPECT_EQ(form->TextoMenuMotor(), c.texto);
        EXPECT_EQ(form->PnlMotor->Color(), c.color);
        // The two globals keep the values as passed, also for ORA, where the caption shows them
        // differently.
        EXPECT_EQ(UGNPSE50::gStNomDB, "ostrak");
        EXPECT_EQ(UGNPSE50::gStSrvDB, "db1");
    }
    // The third item of the bar, after the export and parameter menus.
    TMenuItem* raiz = form->MnMnuPrincipal->Items();
    ASSERT_EQ(raiz->Count(), 3);
    EXPECT_EQ(raiz->Items(2), form->Vacio01);
}

TEST_F(ProcessFormTest, HyperlinkStartOpensOnTheConditionOnce)
{
    // The flag says a condition was handed over and gStParHpv carries it. It begins with AND
    // because it is put behind "WHERE 1 = 1"; one field name is in lower case to show that case
    // does not matter.
    UGNPSE50::gBoParametro = true;
    UGNPSE50::gStParHpv = " AND COD_EMPR = 1 AND nom_empl = 'INGRID' AND COD_EMPL = 1003";
    Crear();
    form->FormCreate(form);
    // The flag is cleared by the start-up, so the condition counts for one opening only.
    EXPECT_FALSE(UGNPSE50::gBoParametro);
    ASSERT_TRUE(form->Empleados->Active());
    ASSERT_EQ(form->Empleados->RecordCount(), 1);
    EXPECT_EQ(form->Empleados->FieldByName("COD_EMPL")->AsInteger(), 1003);
    EXPECT_TRUE(form->Empleados->CommandText().contains(
        " WHERE 1 = 1 AND COD_EMPR = 1 AND nom_empl = 'INGRID' AND COD_EMPL = 1003"))
        << form->Empleados->CommandText().toStdString();
    // A second show opens empty again, from the screen's own text.
    form->FormCreate(form);
    EXPECT_EQ(form->Empleados->RecordCount(), 0);
    EXPECT_FALSE(form->Empleados->CommandText().contains("1003"));
    Liberar();

    // Conditions that are not field = value on the screen's fields are
    // refused before any statement is built; the flag is used up.
    struct Case {
        const char* condicion;
    };
    // In turn: an OR, a second statement, a UNION, a field the screen does not have, and a
    // subquery in place of a plain value.
    const Case refusals[] = {
        {" AND COD_EMPR = 1 OR 1 = 1"},
        {" AND COD_EMPR = 1; DELETE FROM BI_EMPLE"},
        {" AND NOM_EMPL = 'X' UNION SELECT * FROM GN_USUAR"},
        {" AND NO_EXISTE = 1"},
        {" AND COD_EMPR IN (SELECT COD_EMPR FROM GN_EMPRE)"},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.condicion);
        UGNPSE50::gBoParametro = true;
        UGNPSE50::gStParHpv = c.condicion;
        Crear();
        // Emptied so that the search below covers only the statements sent by this row's start-up.
        spy->seen.clear();
        EXPECT_THROW(form->FormCreate(form), Exception);
        EXPECT_FALSE(UGNPSE50::gBoParametro);
        // Even "1 = 1" must be absent, the prefix that accepted conditions get, so the refusal
        // came before the condition was joined to the statement.
        for (const TSeenStatement& st : spy->seen)
            EXPECT_FALSE(st.text.contains("1 = 1") || st.text.contains("DELETE") || st.text.contains("GN_USUAR"))
                << st.text.toStdString();
        Liberar();
    }
    // The three employees of company 1 are still in the table after the row that carried a DELETE.
    EXPECT_EQ(pgScalar("SELECT count(*) FROM BI_EMPLE WHERE COD_EMPR = 1").toInt(), 3);
}

// ---- exports ----

TEST_F(ProcessFormTest, TextExportChoosesTheFieldsAndKeepsTheTabs)
{
    Crear();
    auto* ds = new TClientDataSet(form);
    // Adds a text field owned by the dataset. Only data fields get a field definition, since
    // CreateDataSet makes storage from the definitions and a calculated field has none.
    auto agregar = [ds](const char* nombre, TFieldKind tipo) {
        auto* f = new TStringField(ds);
        f->SetFieldName(QString::fromLatin1(nombre));
        f->SetSize(20);
        f->SetFieldKind(tipo);
        f->SetDataSet(ds);
        if (tipo == fkData)
            ds->FieldDefs().Add(QString::fromLatin1(nombre), ftString, 20);
    };
    agregar("COD", fkData);
    agregar("NOMBRE", fkData);
    agregar("ETIQUETA", fkCalculated);
    // The three audit names are spelled in different case on purpose: the export has to recognise
    // them whatever their case.
    agregar("act_usua", fkData);
    agregar("Act_Hora", fkData);
    agregar("ACT_ESTA", fkData);
    ds->OnCalcFields = [](TDataSet* d) {
        d->FieldByName("ETIQUETA")->SetAsString("<" + d->FieldByName("COD")->AsString() + ">");
    };
    // Comes after the fields, their definitions and the calculation handler, as the dataset is
    // built and opened from them.
    ds->CreateDataSet();
    form->DtsFrm->SetDataSet(ds);
    // Empty dataset: an empty file.
    form->ExportarCDS(1, home.filePath("vacio.txt"));
    EXPECT_EQ(Leer("vacio.txt"), "");
    // Adds one record in the order of nombres. A null QString leaves the field unset, so the
    // export is also tried on null values and not only on empty text.
    auto fila = [ds](const QStringList& v) {
        ds->Append();
        const char* nombres[] = {"COD", "NOMBRE", "act_usua", "Act_Hora", "ACT_ESTA"};
        for (int i = 0; i < 5; ++i)
            if (!v[i].isNull())
                ds->FieldByName(nombres[i])->SetAsString(v[i]);
        ds->Post();
    };
    fila({"1", "ANA", "ADMIN", "2026-01-02", "A"});
    fila({QString(), QString(), "NOMINA", QString(), "M"});  // empty first values
    fila({"3", "LUIS", QString(), QString(), QString()});
    // Leaves the dataset on the second record, neither first nor last, so that the check of RecNo
    // after the export proves the position was restored.
    ds->First();
    ds->Next();
    struct Case {
        bool auditor;
        QString texto;
    };
    // The second record has no COD and no NOMBRE: without the audit fields it is the one tab
    // between them, with them it is five columns and so four tabs. Empty values at the start or
    // end of a line keep their tabs.
    const Case cases[] = {
        {false, "1\tANA\n\t\n3\tLUIS\n"},
        {true, "1\tANA\tADMIN\t2026-01-02\tA\n\t\tNOMINA\t\tM\n3\tLUIS\t\t\t\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.auditor);
        // An auditor also gets the three ACT_ fields; other users do not. The calculated field is
        // left out for both.
        UGNPSE50::gBoUsuaAudi = c.auditor;
        EXPECT_FALSE(form->pGFiltrarCopia(ds->FieldByName("ETIQUETA")));
        EXPECT_EQ(form->pGFiltrarCopia(ds->FieldByName("act_usua")), c.auditor);
        form->ExportarCDS(1, home.filePath("datos.txt"));
        // Line ends are made equal first, so the comparison does not depend on how the platform
        // writes them.
        EXPECT_EQ(Leer("datos.txt").replace("\r\n", "\n"), c.texto);
        // The dataset is back on its record, its controls enabled.
        EXPECT_EQ(ds->RecNo(), 2);
        EXPECT_FALSE(ds->ControlsDisabled());
        EXPECT_EQ(Screen->Cursor(), crDefault);
    }
    // Other options write nothing.
    form->ExportarCDS(3, home.filePath("nada.txt"));
    EXPECT_FALSE(QFile::exists(home.filePath("nada.txt")));
    // The menu entry asks for the file and writes it.
    Dialogs().ExpectSaveFile(home.filePath("menu.txt"));
    // The last row of the table left the auditor flag on, so the menu writes the text with the
    // audit fields.
    form->Texto1Click(form->Texto1);
    EXPECT_EQ(Leer("menu.txt").replace("\r\n", "\n"), cases[1].texto);
    // With the dialog cancelled the click has to return quietly, without an error box, which
    // TearDown would report.
    Dialogs().ExpectCancel(TDialogKind::SaveFile);
    form->Texto1Click(form->Texto1);
}

TEST_F(ProcessFormTest, XmlExportIsTheDatasetsDataPacket)
{
    Crear();
    form->FormCreate(form);
    // The start-up opened the dataset empty, so a selection is run first to have rows to export.
    form->ZSDBQbe1->Kquery(" WHERE COD_EMPR = 1");
    ASSERT_EQ(form->Empleados->RecordCount(), 3);
    const QString archivo = home.filePath("empleados.xml");
    form->ExportarCDS(2, archivo);
    // A separate dataset reads the file back, which proves the packet can be loaded and not merely
    // that a file was written.
    TClientDataSet copia(nullptr);
    copia.LoadFromFile(archivo);
    ASSERT_EQ(copia.RecordCount(), 3);
    QStringList nombres;
    for (copia.First(); !copia.Eof(); copia.Next())
        nombres << copia.FieldByName("NOM_EMPL")->AsString();
    // The statement has no ORDER BY, so the names are sorted before they are compared.
    nombres.sort();
    EXPECT_EQ(nombres, (QStringList{"CARLOS", "INES", "INGRID"}));
    EXPECT_NE(copia.FindField("ACT_USUA"), nullptr);  // the packet is the dataset, whole
}

// ---- layout, hints, task manager ----

TEST_F(ProcessFormTest, ButtonPanelCentredOnResizeNegativeWhenNarrow)
{
    Crear();
    struct Case {
        int ancho;
        int izquierda;
    };
    // The panel is 238 wide and its left edge is (width - 238) / 2 in whole numbers: 738 gives 250
    // and 239 gives 0. At 137 the result is -101 / 2 = -50, cut towards zero, where rounding down
    // would give -51.
    const Case cases[] = {{738, 250}, {900, 331}, {239, 0}, {200, -19}, {137, -50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ancho);
        form->SetBounds(0, 0, c.ancho, 470);
        form->FormResize(form);
        EXPECT_EQ(form->PnlOkCancel->Left(), c.izquierda);
    }
    // A shown form follows its window's resizes by itself.
    form->Show();
    form->Widget()->resize(1000, 500);
    // The resize arrives as an event, so the messages have to be handled before the panel's
    // position is read.
    Application->ProcessMessages();
    EXPECT_EQ(form->PnlOkCancel->Left(), (1000 - 238) / 2);
    form->Hide();
}

TEST_F(ProcessFormTest, HintsAndTheTaskManager)
{
    Crear();
    EXPECT_EQ(form->PD->Caption(), TfrmFormaProcesos::TextoAyudaInactiva());
    form->ObjectMouseEnter(form->BitBtnAcepta);
    EXPECT_EQ(form->PD->Caption(), "Aceptar proceso");
    form->ObjectMouseLeave(form->BitBtnAcepta);
    EXPECT_EQ(form->PD->Caption(), TfrmFormaProcesos::TextoAyudaInactiva());
    form->ObjectMouseEnter(form->ZSDBQbe1);
    EXPECT_EQ(form->PD->Caption(), QString::fromUtf8("Selección y ordenamientos"));
    form->ObjectMouseEnter(form->Panel3);  // no hint: the text stays
    EXPECT_EQ(form->PD->Caption(), QString::fromUtf8("Selección y ordenamientos"));
    form->KillHint();

    // The task manager: only a window of this process is activated.
    QWidget otra;
    // It has the task manager's caption, yet the row with handle 0 must not activate it: the
    // handle decides, not the title.
    otra.setWindowTitle("Administrador de Tareas");
    otra.show();
    // Minimised so that the activation leaves a visible trace, checked at the end by
    // isMinimized().
    otra.showMinimized();
    Application->ProcessMessages();
    struct Case {
        TMakerWindow handle;
        int activadas;
    };
    // The counts are running totals: a zero handle and one that no window of the test gave leave
    // 0, the real window makes it 1.
    const Case cases[] = {{0, 0}, {TMakerWindow(0x7fff1234), 0}, {TMakerWindow(otra.winId()), 1}};
    int solicitudes = 0;
    for (const Case& c : cases) {
        form->gHandleTareas = c.handle;
        form->MostrarAdmonTareas(form);
        ++solicitudes;
        // Each click counts as a request, whether or not a window could be activated.
        EXPECT_EQ(form->SolicitudesTareas(), solicitudes);
        EXPECT_EQ(form->TareasActivadas(), c.activadas);
    }
    EXPECT_FALSE(otra.isMinimized());
    EXPECT_FALSE(form->AbrirRegistroPrograma("NMPROCE"));
}

// ---- errors ----

TEST_F(ProcessFormTest, UnhandledErrorsReachErrorLibWithTheirKindLetter)
{
    Crear();
    form->FormCreate(form);
    // ErroresMostrados returns the lines gathered since the start of the test, so the expected
    // list grows along with the cases.
    QStringList esperado;
    for (const TErrorRouteCase& c : ErrorRouteCases()) {
        SCOPED_TRACE(c.line);
        // An empty line marks an error that is not to be shown: no dialog is expected and the list
        // must stay as it was.
        if (QString(c.line).size()) {
            Dialogs().ExpectMessage(mrOk, QString(), QString::fromUtf8("^Liquidación$"));
            esperado << c.line;
        }
        // Put on before the error so that the handler's return to the default cursor can be seen.
        // The line after the check resets it for the silent kinds, where it is not tested.
        Screen->SetCursor(crHourGlass);
        SafeCall(c.raise, form);
        EXPECT_EQ(ErroresMostrados(), esperado);
        if (QString(c.line).size()) {
            EXPECT_EQ(Screen->Cursor(), crDefault);
        }
        Screen->SetCursor(crDefault);
    }
    // Out of memory is raised again, ErrorLib is not called.
    EXPECT_THROW(form->AppException(form, EOutOfMemory("sin memoria")), EOutOfMemory);
    EXPECT_EQ(ErroresMostrados(), esperado);
    // A missing ErrorLib: the handler says so itself.
    ResetMakerLibraries();
    qputenv("OSTRAK_LIB_PATH", home.path().toUtf8());
    try {
        form->AppException(form, Exception("x"));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("No se ha sido posible cargar la librería de Errores: ErrorLib.dll."));
    }
    // A form going away gives the application's handler back.
    Liberar();
    EXPECT_FALSE(bool(Application->OnException));
}

// ---- document numbers ----

class NumberingTest : public ::testing::Test {
protected:
    // A company of its own keeps these rows apart from the fixture's data, so that Limpiar can
    // delete by company alone.
    static constexpr int kEmpresa = 901;
    void SetUp() override
    {
        RegisterLocalAppServer();
        // The form's one-copy guard never ends the test program.
        Application->SetExitHook([](int code) { ADD_FAILURE() << "exit " << code; });
        // Also run before the inserts, as rows left by a run that was broken off would get in
        // their way.
        Limpiar();
        // Documents: 1 permanent, 2 yearly, 3 monthly, 4 not on line, 5 its
        // counter missing, 6 yearly without a row for 2026, 7 yearly used up,
        // 8 monthly without limit, 9 yearly at its last number.
        pgExec(QStringLiteral(
                   "INSERT INTO GN_CONSE (COD_EMPR, COD_CONS, PER_CONS, NUM_CONS) VALUES "
                   "(%1, 1, 'P', 500), (%1, 2, 'A', 0), (%1, 3, 'M', 0), (%1, 6, 'A', 0), (%1, 7, 'A', 0), "
                   "(%1, 8, 'M', 0), (%1, 9, 'A', 0)")
                   .arg(kEmpresa));
        // A document names its counter in COD_CONS. Document 5 points to counter 55, which the
        // insert above does not create, and document 4 has none because it is not on line.
        pgExec(QStringLiteral("INSERT INTO GN_DOCUM (COD_EMPR, COD_DOCU, CON_LINE, COD_CONS) VALUES "
                              "(%1, 1, 'S', 1), (%1, 2, 'S', 2), (%1, 3, 'S', 3), (%1, 4, 'N', NULL), "
                              "(%1, 5, 'S', 55), (%1, 6, 'S', 6), (%1, 7, 'S', 7), (%1, 8, 'S', 8), "
                              "(%1, 9, 'S', 9)")
                   .arg(kEmpresa));
        // NUM_CONS is the next number to give and MAX_CONS the last one allowed, 0 for no limit.
        // Yearly rows use month 0. Counter 7 is at 11 of 10 and so used up; counter 9 is at 10 of
        // 10 and can give one more.
        pgExec(QStringLiteral("INSERT INTO GN_PERCO (COD_EMPR, COD_CONS, ANO_PERI, MES_PERI, NUM_CONS, MAX_CONS) "
                              "VALUES (%1, 2, 2026, 0, 40, 100), (%1, 2, 2025, 0, 7, 100), "
                              "(%1, 3, 2026, 3, 12, 50), (%1, 3, 2026, 4, 1, 50), (%1, 6, 2025, 0, 1, 10), "
                              "(%1, 7, 2026, 0, 11, 10), (%1, 8, 2026, 3, 5, 0), (%1, 9, 2026, 0, 10, 10)")
                   .arg(kEmpresa));
        conexion = new TSpyConnection(nullptr);
        static_cast<TDCOMConnection*>(conexion)->SetServerName(OstrakAppServerProgID);
        conexion->SetConnected(true);
        // The connection owns the dataset, so deleting the connection in TearDown frees both.
        cds = new SClientDataSet(conexion);
        cds->SetRemoteServer(conexion);
        cds->SetProviderName(QStringLiteral("DtsPTemporal"));
    }
    void TearDown() override
    {
        delete conexion;
        Application->SetExitHook(nullptr);
        Limpiar();
    }
    static void Limpiar()
    {
        for (const char* t : {"GN_PERCO", "GN_DOCUM", "GN_CONSE"})
            pgExec(QStringLiteral("DELETE FROM %1 WHERE COD_EMPR = %2").arg(QString::fromLatin1(t)).arg(kEmpresa));
    }
    // Reads the stored number of one period straight from the table, past the code under test.
    // Yearly counters are asked with month 0.
    static int Periodo(int contador, int ano, int mes)
    {
        return pgScalar(QStringLiteral("SELECT NUM_CONS FROM GN_PERCO WHERE COD_EMPR = %1 AND COD_CONS = %2 "
                                       "AND ANO_PERI = %3 AND MES_PERI = %4")
                            .arg(kEmpresa)
                            .arg(contador)
                            .arg(ano)
                            .arg(mes))
            .toInt();
    }
    // Permanent counters keep their number in GN_CONSE itself and not in a period row.
    static int Permanente(int contador)
    {
        return pgScalar(QStringLiteral("SELECT NUM_CONS FROM GN_CONSE WHERE COD_EMPR = %1 AND COD_CONS = %2")
                            .arg(kEmpresa)
                            .arg(contador))
            .toInt();
    }
    TSpyConnection* conexion = nullptr;
    SClientDataSet* cds = nullptr;
};

TEST_F(NumberingTest, EveryCounterKindAndCodeAgainstRealRows)
{
    const TDateTime marzo = EncodeDate(2026, 3, 15);
    // Besides real numbers, leido can be 0 for a document not on line, -1 for an unknown document,
    // -2 for a used-up period and -3 for a missing counter or period row.
    struct Case {
        const char* what;
        int documento;
        int leido;       // Leer_Consecutivo
        bool avanza;     // Actualizar_Consecutivo
        int despues;     // Leer_Consecutivo after the advance
    };
    // The last row gives 10 and may still advance; the stored number is then 11, above the limit
    // of 10, so the next reading is -2. A document not on line reports a successful advance
    // although it has nothing to count.
    const Case cases[] = {
        {"permanent", 1, 500, true, 501},
        {"yearly", 2, 40, true, 41},
        {"monthly: March only", 3, 12, true, 13},
        {"not on line", 4, 0, true, 0},
        {"no document", 99, -1, false, -1},
        {"counter row missing", 5, -3, false, -3},
        {"no period row for the year", 6, -3, false, -3},
        {"used up", 7, -2, false, -2},
        {"unlimited period", 8, 5, true, 6},
        {"last number of the period", 9, 10, true, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reading must not move the counter: the value after the advance is exactly one higher
        // than this one.
        EXPECT_EQ(UGNPSE50::LeerConsecutivo(*cds, kEmpresa, c.documento, marzo), c.leido);
        EXPECT_EQ(UGNPSE50::ActualizarConsecutivo(*cds, kEmpresa, c.documento, marzo), c.avanza);
        EXPECT_EQ(UGNPSE50::LeerConsecutivo(*cds, kEmpresa, c.documento, marzo), c.despues);
    }
    // The other periods were not touched.
    EXPECT_EQ(Periodo(2, 2025, 0), 7);
    EXPECT_EQ(Periodo(3, 2026, 4), 1);
    // A used-up period stays where it stopped.
    EXPECT_EQ(Periodo(7, 2026, 0), 11);
    // The loop has already taken counter 9 to 11; a further advance is refused and the row stays
    // at 11.
    EXPECT_FALSE(UGNPSE50::ActualizarConsecutivo(*cds, kEmpresa, 9, marzo));
    EXPECT_EQ(Periodo(9, 2026, 0), 11);
    // Codes past 32767 are still unsigned codes.
    EXPECT_EQ(UGNPSE50::LeerConsecutivo(*cds, 65535, 65535, marzo), -1);
}

TEST_F(NumberingTest, TakingReadsAndAdvancesInOneStatement)
{
    const TDateTime marzo = EncodeDate(2026, 3, 15);
    const TDateTime abril = EncodeDate(2026, 4, 2);
    struct Case {
        const char* what;
        int documento;
        TDateTime fecha;
        // Its length is also the number of draws, so {10, -2, -2} means three calls, the last two
        // refused.
        QList<int> numeros;
    };
    const Case cases[] = {
        {"permanent", 1, marzo, {500, 501, 502}},
        {"yearly", 2, marzo, {40, 41}},
        {"monthly, April row", 3, abril, {1, 2}},
        {"not on line", 4, marzo, {0, 0}},
        {"no document", 99, marzo, {-1}},
        {"counter row missing", 5, marzo, {-3}},
        {"no period row", 6, marzo, {-3}},
        {"used up", 7, marzo, {-2, -2}},
        {"unlimited", 8, marzo, {5, 6, 7}},
        {"last number", 9, marzo, {10, -2, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QList<int> numeros;
        for (int i = 0; i < c.numeros.size(); ++i)
            numeros << UGNPSE50::TomarConsecutivo(*cds, kEmpresa, c.documento, c.fecha);
        // Drawing gives the number that was stored and leaves the next one: three draws from 500
        // return 500, 501 and 502.
        EXPECT_EQ(numeros, c.numeros);
    }
    // After the draws the rows hold the next free number: 500 + 3 = 503, and April 1 + 2 = 3.
    // March stays at 12 because document 3 was drawn with the April date, and refused draws leave
    // counter 9 at 11.
    EXPECT_EQ(Permanente(1), 503);
    EXPECT_EQ(Periodo(3, 2026, 3), 12);
    EXPECT_EQ(Periodo(3, 2026, 4), 3);
    EXPECT_EQ(Periodo(9, 2026, 0), 11);
    // The statements sent bind every value: no code or date in their text.
    ASSERT_FALSE(conexion->seen.isEmpty());
    for (const TSeenStatement& st : conexion->seen) {
        EXPECT_FALSE(st.text.contains("901")) << st.text.toStdString();
        EXPECT_FALSE(st.text.contains("2026")) << st.text.toStdString();
        EXPECT_FALSE(st.text.contains('"')) << st.text.toStdString();
        // Company 901 has to arrive as a parameter in each statement recorded, the counterpart of
        // its absence from the text.
        EXPECT_EQ(st.params.value("COD_EMPR").toInt(), kEmpresa);
    }
}

TEST_F(NumberingTest, TwoConnectionsDrawingConcurrentlyNeverShareANumber)
{
    const TDateTime marzo = EncodeDate(2026, 3, 15);
    constexpr int kPorHilo = 40;
    struct Case {
        const char* what;
        int documento;
        int primero;
        int maximo;  // 0: no limit
        // Reads the stored number from the table once both threads are done.
        std::function<int()> fila;
    };
    const Case cases[] = {
        {"permanent", 1, 500, 0, [] { return Permanente(1); }},
        {"monthly without limit", 8, 5, 0, [] { return Periodo(8, 2026, 3); }},
        // 39 numbers left in the period: the rest of the draws are refused.
        {"monthly up to 50", 3, 12, 50, [] { return Periodo(3, 2026, 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One list per thread, so the threads write without a lock; they are read only after both
        // joins.
        std::vector<int> numeros[2];
        std::atomic<int> listos{0};
        // Each thread has its own connection and dataset, so the two meet only in the database.
        // The captures by reference hold because both threads are joined before the case ends.
        auto dibujar = [&](int cual) {
            SDCOMConnection propia(nullptr);
            static_cast<TDCOMConnection&>(propia).SetServerName(OstrakAppServerProgID);
            propia.SetConnected(true);
            // Declared after the connection and so destroyed before it, which the connection's
            // ownership of the dataset allows.
            SClientDataSet temporal(&propia);
            temporal.SetRemoteServer(&propia);
            temporal.SetProviderName(QStringLiteral("DtsPTemporal"));
            // Both threads wait until the other is connected too. Otherwise the first could finish
            // its 40 draws while the second was still connecting, and nothing would be drawn
            // concurrently.
            ++listos;
            while (listos.load() < 2) {
            }
            for (int i = 0; i < kPorHilo; ++i)
                numeros[cual].push_back(UGNPSE50::TomarConsecutivo(temporal, kEmpresa, c.documento, marzo));
        };
        std::thread uno(dibujar, 0);
        std::thread dos(dibujar, 1);
        uno.join();
        dos.join();
        QSet<int> todos;
        int rechazados = 0;
        for (const auto& lista : numeros)
            for (int n : lista) {
                // Only -2 counts as a refusal; a -1 or -3 would fall through and fail the lower
                // bound below.
                if (n == -2) {
                    ++rechazados;
                    continue;
                }
                EXPECT_GE(n, c.primero);
                if (c.maximo)
                    EXPECT_LE(n, c.maximo);
                EXPECT_FALSE(todos.contains(n)) << "drawn twice: " << n;
                todos.insert(n);
            }
        // For document 3 that is min(80, 50 - 12 + 1) = 39 numbers given and 80 - 39 = 41 refused;
        // the counters without a limit give all 80.
        const int dados = c.maximo ? std::min(2 * kPorHilo, c.maximo - c.primero + 1) : 2 * kPorHilo;
        EXPECT_EQ(todos.size(), dados);
        EXPECT_EQ(rechazados, 2 * kPorHilo - dados);
        // No number may be skipped either: the row ends at 500 + 80 = 580, 5 + 80 = 85 or 12 + 39
        // = 51.
        EXPECT_EQ(c.fila(), c.primero + dados);
    }
}

TEST_F(NumberingTest, TheFormsOperationsUseItsTemporaryDataset)
{
    UGNPSE50::ResetGlobals();
    // Unlike the fixture's connection this one is not opened here; the form has to work from a
    // connection that only knows its server name.
    auto* propia = new SDCOMConnection(nullptr);
    static_cast<TDCOMConnection*>(propia)->SetServerName(OstrakAppServerProgID);
    auto* f = TForm::Create<TfrmFormaProcesos>(nullptr, propia);
    const TDateTime marzo = EncodeDate(2026, 3, 15);
    // The four calls follow one counter: reading gives 40, the advance makes it 41, taking returns
    // 41 and leaves 42, and the last reading shows 42.
    EXPECT_EQ(f->Leer_Consecutivo(kEmpresa, 2, marzo), 40);
    EXPECT_TRUE(f->Actualizar_Consecutivo(kEmpresa, 2, marzo));
    EXPECT_EQ(f->Tomar_Consecutivo(kEmpresa, 2, marzo), 41);
    EXPECT_EQ(f->Leer_Consecutivo(kEmpresa, 2, marzo), 42);
    // The form's helper dataset must be closed again after the operations, ready for another
    // statement.
    EXPECT_FALSE(f->CdsTemporal->Active());
    f->Free();
    ResetCliAncestroGlobals();
}

}  // namespace
