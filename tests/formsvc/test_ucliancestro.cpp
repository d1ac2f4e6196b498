// The base form's helpers: the remote call against a recording server and
// against the local server on PostgreSQL, variant-array reads, the parameter
// dictionary, the option chooser driven headless, the substring helper, the
// export registrations, the component and logger lists, enabling a control
// tree, page-control tabs and centring.
#include <gtest/gtest.h>

#include "formsvc/UCliAncestro.h"
#include "formsvc/ZDatasetLogList.h"
#include "platform/appserver/MConnect.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/appserver/ServerProviders.h"
#include "platform/core/Variants.h"
#include "platform/db/DBClient.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WidgetRender.h"
#include "support/PgFixture.h"
#include "support/ServerSpy.h"
#include "support/QtPrinters.h"

#include <QAbstractButton>
#include <QDir>
#include <QStackedWidget>
#include <QTabBar>
#include <QFontMetrics>

#include <functional>
#include <stdexcept>

using namespace ostrak::test;

namespace {

// An application server that records what Generic receives and answers as
// the test says.
class TRecordingServer : public IAppServer {
public:
    // The arguments come by reference, which is how the output travels back: the test's answer
    // function writes its result into args[1].
    QVariant Call(const QString& method, QVariantList& args) override
    {
        calls.append(method);
        // The copy is taken before the answer function runs, since that function overwrites the
        // output argument and the test wants to see what was sent.
        received = args;
        if (answer)
            return answer(args);
        // Without an answer function the call succeeds with 0 and leaves the arguments untouched.
        return 0;
    }
    bool HasMethod(const QString&) const override { return true; }
    QStringList GetProviderNames() const override { return {}; }
    // These tests need no data provider, so asking for one raises an error and does not hand out a
    // dummy.
    IProvider& Provider(const QString& name) override
    {
        throw Exception(QStringLiteral("Provider not exported: %1").arg(name));
    }

    QStringList calls;
    QVariantList received;
    std::function<QVariant(QVariantList&)> answer;
};

// Connecting and disconnecting only flip a flag, so a test can choose between an open and a closed
// connection without a network.
class TRecordingConnection : public TCustomRemoteServer {
public:
    // The exception text for a closed connection reappears in the client's error message, where a
    // test compares it word for word. The cast is needed because this method is const while the
    // caller receives a server it may change.
    IAppServer* AppServer() const override
    {
        if (!m_connected)
            throw Exception(QStringLiteral("Not connected"));
        return const_cast<TRecordingServer*>(&server);
    }
    TRecordingServer server;

protected:
    bool GetConnected() const override { return m_connected; }
    void DoConnect() override { m_connected = true; }
    void DoDisconnect() override { m_connected = false; }

private:
    bool m_connected = false;
};

// The form has no owner, so TearDown frees it. The globals are reset after that, which is why the
// export test can expect its global list to be null at the start.
class CliAncestroTest : public ::testing::Test {
protected:
    void SetUp() override { form = TForm::Create<TFrmCliAncestro>(nullptr); }
    void TearDown() override
    {
        form->Free();
        ResetCliAncestroGlobals();
    }
    TFrmCliAncestro* form = nullptr;
};

QVariant arr(const QVariantList& l)
{
    return QVariant(l);
}

TEST_F(CliAncestroTest, TheFormIsNamedAndCaptionedAsItsLayout)
{
    EXPECT_EQ(form->Name(), "FrmCliAncestro");
    EXPECT_EQ(form->Caption(), "FrmCliAncestro");
    EXPECT_EQ(form->ControlCount(), 0);
}

// Checks the calling convention from both ends: how name and input values are packed for the
// server, and how its output array is split into error text and data.
TEST_F(CliAncestroTest, RemoteCallSendsTheNameAndTheValuesAndUnpacksTheResults)
{
    TRecordingConnection conn;
    conn.Open();
    // sent is the packed first argument, the function name followed by the input values. out is
    // what the server writes, with the error text in element 0 and the data after it.
    struct Case {
        const char* what;
        QVariant in;
        QVariantList sent;
        QVariant out;  // what the server writes to the output argument
        int result;
        QString error;
        QVariant dataOut;
    };
    const QDateTime when(QDate(2026, 5, 1), QTime(8, 0));
    // An output of {"", 7, "x"} gives an empty error and the data {7, "x"}. Input that is no array
    // is dropped, so 5 sends the name alone, and an output that is no array gives an empty error
    // and an empty data array.
    const Case cases[] = {
        {"empty input", QVariant(), {"F"}, arr({"", 7, "x"}), 0, "", arr({7, "x"})},
        {"not an array", QVariant(5), {"F"}, arr({""}), 0, "", arr({})},
        {"values in order, types kept",
         arr({1, "dos", when, Null()}),
         {"F", 1, "dos", when, Null()},
         arr({"", when, true}),
         0,
         "",
         arr({when, true})},
        {"only the error element", arr({}), {"F"}, arr({"ya existe"}), 1, "ya existe", arr({})},
        {"an empty output", arr({1}), {"F", 1}, QVariant(), 3, "", arr({})},
        {"an output that is no array", arr({1}), {"F", 1}, QVariant("texto"), 0, "", arr({})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        conn.server.answer = [&](QVariantList& args) {
            args[1] = c.out;
            return QVariant(c.result);
        };
        // Stale values in both outputs show that they are rewritten even when the server returns
        // nothing.
        QVariant dataOut = QVariant("stale");
        QString error = "stale";
        EXPECT_EQ(TFrmCliAncestro::ExecRemoteFunctionTS(&conn, "F", c.in, dataOut, error), c.result);
        EXPECT_EQ(conn.server.calls.last(), "Generic");
        // The server receives exactly two arguments, the packed array and the output slot, however
        // many values the caller passed.
        ASSERT_EQ(conn.server.received.size(), 2);
        EXPECT_EQ(conn.server.received[0], QVariant(c.sent));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(dataOut, c.dataOut);
        // Without data the result is still an array, so callers can ask for its bounds.
        EXPECT_TRUE(VarIsArray(dataOut));
    }
}

// Goes through failures before, during and after the server call. Exceptions of the library's own
// family become result 1 and a client text that names the function.
TEST_F(CliAncestroTest, RemoteCallFailuresOfTheExceptionFamilyGiveOneAndTheClientText)
{
    TRecordingConnection conn;
    QVariant dataOut;
    QString error;
    // Not connected: nothing reaches the server; the output stays Empty.
    EXPECT_EQ(form->ExecRemoteFunction(&conn, "Calcular", arr({1}), dataOut, error), 1);
    EXPECT_EQ(error, "Error al llamar la función remota 'Calcular'\r\nError: Not connected");
    EXPECT_TRUE(VarIsEmpty(dataOut));
    EXPECT_TRUE(conn.server.calls.isEmpty());

    // From here the server is reached, so the errors below come from the call itself or from
    // reading its answer.
    conn.Open();
    conn.server.answer = [](QVariantList&) -> QVariant { throw EDatabaseError("relation missing"); };
    EXPECT_EQ(form->ExecRemoteFunction(&conn, "X", QVariant(), dataOut, error), 1);
    EXPECT_EQ(error, "Error al llamar la función remota 'X'\r\nError: relation missing");

    // A result that is no integer.
    conn.server.answer = [](QVariantList& args) {
        args[1] = arr({"", 1});
        return QVariant("abc");
    };
    EXPECT_EQ(form->ExecRemoteFunction(&conn, "X", QVariant(), dataOut, error), 1);
    EXPECT_TRUE(error.startsWith("Error al llamar la función remota 'X'\r\nError: "));
    // The server had already filled its output array, yet none of it is passed on, because the
    // result "abc" could not be read as a number.
    EXPECT_TRUE(VarIsEmpty(dataOut));

    // The server's own text wins over the client's once it has arrived: a
    // Null element 0 does not convert and the client text takes its place.
    conn.server.answer = [](QVariantList& args) {
        args[1] = arr({Null(), 1});
        return QVariant(0);
    };
    EXPECT_EQ(form->ExecRemoteFunction(&conn, "X", QVariant(), dataOut, error), 1);
    EXPECT_TRUE(error.startsWith("Error al llamar la función remota 'X'"));
}

// Only the library's own exception family is turned into a result. A std::runtime_error does not
// belong to it and must reach the caller unchanged.
TEST_F(CliAncestroTest, RemoteCallLetsForeignExceptionsThrough)
{
    TRecordingConnection conn;
    conn.Open();
    conn.server.answer = [](QVariantList&) -> QVariant { throw std::runtime_error("not ours"); };
    QVariant dataOut;
    QString error;
    EXPECT_THROW(TFrmCliAncestro::ExecRemoteFunctionTS(&conn, "X", QVariant(), dataOut, error),
                 std::runtime_error);
}

TEST_F(CliAncestroTest, ValOfVarArrayReadsOnlyInsideTheArray)
{
    // Indexes count from the array's own low bound. Here 1 is the first element and 2 the last,
    // while 0 lies outside and gives the default.
    TVarArray oneBased;
    oneBased.LowBound = 1;
    oneBased.Values = {"uno", "dos"};
    const QVariant a = arr({10, QVariant(), Null(), "t"});
    struct Case {
        QVariant value;
        int index;
        QVariant def;
        QVariant expected;
    };
    const Case cases[] = {
        {a, 0, 99, 10},
        {a, 3, 99, "t"},
        {a, 4, 99, 99},              // above the upper bound
        {a, 1, 99, 99},              // Empty element
        {a, 2, "d", "d"},            // Null element
        {a, -1, 99, 99},             // below the low bound: no read
        {a, 2, QVariant(), Null()},  // Empty default -> Null
        {a, 9, Null(), Null()},
        {QVariant(5), 0, 7, 7},  // not an array
        {QVariant::fromValue(oneBased), 0, "x", "x"},
        {QVariant::fromValue(oneBased), 1, "x", "uno"},
        {QVariant::fromValue(oneBased), 2, "x", "dos"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const QVariant got = TFrmCliAncestro::ValOfVarArray(c.value, c.index, c.def);
        // The type is compared as well as the value, so a default that comes back converted to
        // another type is noticed. Two Nulls are accepted explicitly on the next line.
        EXPECT_EQ(VarType(got), VarType(c.expected));
        EXPECT_TRUE(VarSameValue(got, c.expected) || (VarIsNull(got) && VarIsNull(c.expected)));
    }
    // Without a third argument the default is Null.
    EXPECT_TRUE(VarIsNull(TFrmCliAncestro::ValOfVarArray(a, 7)));
    EXPECT_EQ(TFrmCliAncestro::ValOfVarArray(a, 0), QVariant(10));
}

// A dataset that is closed or merely being browsed passes. One in edit or insert state has changes
// not yet posted and is refused by an exception.
TEST_F(CliAncestroTest, ValidarDtsStateRefusesOnlyPendingEdits)
{
    TClientDataSet cds;
    cds.FieldDefs().Add("ID", TFieldType::ftInteger);
    form->ValidarDtsState(&cds);  // inactive
    cds.CreateDataSet();
    cds.InsertRecord({1});
    form->ValidarDtsState(&cds);  // browse
    cds.Edit();
    // The exception is caught by hand because its message matters too, which EXPECT_THROW does not
    // look at.
    try {
        form->ValidarDtsState(&cds);
        FAIL() << "no exception in edit state";
    } catch (const OstrakException& e) {
        EXPECT_EQ(e.Message(), kMsgCambiosPendientes);
    }
    EXPECT_EQ(cds.State(), TDataSetState::dsEdit);  // the edit stays
    // Back to browse state first, so the insert state is tested by itself and not on top of the
    // pending edit.
    cds.Cancel();
    cds.Insert();
    EXPECT_THROW(form->ValidarDtsState(&cds), OstrakException);
}

TEST_F(CliAncestroTest, ObtenerDiccParamsTypesEachParameterAndLeavesNothingWithoutParameters)
{
    TClientDataSet cds;
    // Setting the text also creates the parameters, one per name after a colon, which is why they
    // can be looked up right afterwards.
    cds.SetCommandText(
        "SELECT * FROM T WHERE A = :PST_A AND B = :PSM_B AND C = :PIN_C AND D = :PBO_D "
        "AND E = :PFL_E AND F = :PDT_F AND G = :PWS_G AND H = :PCU_H AND I = :PUN_I "
        "AND J = :PTM_J AND K = :PDD_K");
    TParams& p = cds.Params();
    p.ParamByName("PST_A")->SetAsString("uno");
    p.ParamByName("PSM_B")->SetAsSmallInt(3);
    p.ParamByName("PIN_C")->SetAsInteger(70000);
    p.ParamByName("PBO_D")->SetDataType(TFieldType::ftBoolean);
    p.ParamByName("PBO_D")->SetValue(true);
    p.ParamByName("PFL_E")->SetDataType(TFieldType::ftFloat);
    p.ParamByName("PFL_E")->SetValue(2.5);
    p.ParamByName("PDT_F")->SetDataType(TFieldType::ftDateTime);
    p.ParamByName("PWS_G")->SetAsWideString("ñ");
    p.ParamByName("PCU_H")->SetDataType(TFieldType::ftCurrency);
    p.ParamByName("PTM_J")->SetDataType(TFieldType::ftTime);
    p.ParamByName("PDD_K")->SetDataType(TFieldType::ftDate);
    // PUN_I is never set: its type is unknown.

    std::optional<TZDiccParams> dicc;
    form->ObtenerDiccParams(&cds, dicc);
    ASSERT_TRUE(dicc.has_value());
    // Several field types share a code: both kinds of string give 256, date, time and date-time
    // give 7, and currency and the untyped parameter both give 12.
    const struct {
        const char* name;
        qint16 tip;
    } expected[] = {{"PST_A", 256}, {"PSM_B", 2},  {"PIN_C", 3},  {"PBO_D", 11}, {"PFL_E", 5}, {"PDT_F", 7},
                    {"PWS_G", 256}, {"PCU_H", 12}, {"PUN_I", 12}, {"PTM_J", 7},  {"PDD_K", 7}};
    EXPECT_EQ(dicc->size(), 11);
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        ASSERT_TRUE(dicc->contains(e.name));
        EXPECT_EQ(dicc->value(e.name).TIP_DATO, e.tip);
    }
    EXPECT_EQ(dicc->value("PST_A").VAL_PARA, QVariant("uno"));
    EXPECT_EQ(dicc->value("PIN_C").VAL_PARA.toInt(), 70000);

    // The dictionary is a snapshot: later changes of the dataset do not reach it.
    p.ParamByName("PST_A")->SetAsString("otro");
    EXPECT_EQ(dicc->value("PST_A").VAL_PARA, QVariant("uno"));

    // The dictionary still holds the eleven entries from before. A dataset without parameters must
    // empty it and not leave the old ones standing.
    TClientDataSet none;
    none.SetCommandText("SELECT 1");
    form->ObtenerDiccParams(&none, dicc);
    EXPECT_FALSE(dicc.has_value());
}

// The markers [BOF] and [EOF] stand for the start and the end of the text and add nothing to the
// result when markers are included.
TEST_F(CliAncestroTest, CopyFromToTakesThePieceBetweenTheMarkers)
{
    struct Case {
        const char* s;
        const char* a;
        const char* b;
        bool include;
        const char* expected;
    };
    // For "key=val;rest" between ";" and [EOF] the result is "rest", or ";rest" with the markers
    // included. If a marker is missing or the second one comes before the first, the result is
    // empty even when markers are asked for.
    const Case cases[] = {
        {"abcdef", "[BOF]", "[EOF]", false, "abcdef"},
        {"abcdef", "[BOF]", "[EOF]", true, "abcdef"},
        {"x(ab)y", "(", ")", false, "ab"},
        {"x(ab)y", "(", ")", true, "(ab)"},
        {"key=val;rest", "[BOF]", "=", false, "key"},
        {"key=val;rest", "[BOF]", "=", true, "key="},
        {"key=val;rest", ";", "[EOF]", false, "rest"},
        {"key=val;rest", ";", "[EOF]", true, ";rest"},
        {"<a><b>", "<a>", "<b>", false, ""},
        {"x(ab)y", "[", ")", false, ""},  // A missing
        {"x(ab)y", "(", "]", true, ""},   // B missing
        {"x)ab(y", "(", ")", false, ""},  // B before A
        {"x)ab(y", "(", ")", true, ""},
        {"X(ab)y", "x", "y", false, ""},  // case-sensitive: no "x"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.s) + " " + c.a + " " + c.b);
        EXPECT_EQ(form->CopyFromTo(c.s, c.a, c.b, c.include), QString(c.expected));
    }
}

// Follows a registration from first use to removal, with one entry per dataset kept in the order
// of adding.
TEST_F(CliAncestroTest, ExportRegistrationsKeepOneItemPerDatasetAndListTheTitles)
{
    TClientDataSet a, b;
    a.SetCommandText("  SELECT * FROM NO_CONTR  ");
    b.SetCommandText("SELECT * FROM NO_FAMIL");
    // The global list does not exist until something is registered.
    EXPECT_EQ(gExportarConDetalle, nullptr);
    int fired = 0;
    form->ExportarConDetalle_Agregar(&a, "  Contratos ", [&](TComponent*) { ++fired; });
    ASSERT_NE(gExportarConDetalle, nullptr);
    // The dataset is already registered, so this call changes nothing and the first title stays.
    form->ExportarConDetalle_Agregar(&a, "Otra vez", nullptr);
    form->ExportarConDetalle_Agregar(&b, "", nullptr);
    ASSERT_EQ(gExportarConDetalle->Count(), 2);
    EXPECT_EQ(gExportarConDetalle->Items(0)->Titulo(), "Contratos");
    EXPECT_EQ(gExportarConDetalle->Items(0)->SQLInicial(), "SELECT * FROM NO_CONTR");
    // The stored handler is called directly to show that the function passed in was kept; the null
    // stands for the sender.
    gExportarConDetalle->Items(0)->OnBeforeExport()(nullptr);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(gExportarConDetalle->IndexOf(&b), 1);
    // The caller's own titles come first, trimmed and with blank ones left out. The registered
    // titles follow in order, and there an empty one is kept, so its position still matches its
    // entry.
    EXPECT_EQ(gExportarConDetalle->Titulos({"", " Exportación estándar "}),
              QStringList({"Exportación estándar", "Contratos", ""}));

    // Removing a dataset that was never registered is accepted and changes nothing.
    TClientDataSet stranger;
    form->ExportarConDetalle_Eliminar(&stranger);
    EXPECT_EQ(gExportarConDetalle->Count(), 2);
    form->ExportarConDetalle_Eliminar(&a);
    EXPECT_EQ(gExportarConDetalle->IndexOf(&a), -1);
    EXPECT_EQ(gExportarConDetalle->Titulos({"Exportación estándar"}),
              QStringList({"Exportación estándar", ""}));
}

// A component that tells the order in which it goes, and can refuse to go.
class TTracedComponent : public TComponent {
    Q_OBJECT
public:
    // The log is held by reference, so it has to outlive the component, which writes to it while
    // being destroyed.
    TTracedComponent(QStringList& log, const QString& name, bool refuse = false)
        : TComponent(nullptr), m_log(log), m_refuse(refuse)
    {
        SetName(name);
    }
    ~TTracedComponent() override { m_log.append(Name()); }
    // Throwing here, before the base class is called, stops the destruction: the destructor does
    // not run, nothing is logged and the object stays alive.
    void BeforeDestruction() override
    {
        if (m_refuse)
            throw Exception("no me voy");
        TComponent::BeforeDestruction();
    }
    void Allow() { m_refuse = false; }

private:
    QStringList& m_log;
    bool m_refuse;
};

TEST_F(CliAncestroTest, ComponentListFindsByNameAndFreesLastFirstPastErrors)
{
    QStringList log;
    // Kept in a variable outside the list's block, because it survives the list's attempt to free
    // it and has to be released at the end of the test.
    auto* stubborn = new TTracedComponent(log, "Dos", true);
    {
        TZListComponents list;
        list.AddItem(new TTracedComponent(log, "Uno"));
        // A null entry is allowed and takes an index of its own: Uno is 0, this one 1, Dos 2, Tres
        // 3, Temprano 4 and Propio 5.
        list.AddItem(nullptr);
        list.AddItem(stubborn);
        list.AddItem(new TTracedComponent(log, "Tres"));
        auto* freedEarly = new TTracedComponent(log, "Temprano");
        list.AddItem(freedEarly);
        const int own = list.Add();
        list.Items(own)->SetName("Propio");
        // Freed behind the list's back. Its slot turns null but is not removed, so the indexes
        // after it stay valid.
        freedEarly->Free();
        // Drops the entry the early release just wrote, leaving the log to record only what the
        // list itself frees.
        log.clear();

        // Names are found regardless of case and surrounding spaces.
        EXPECT_EQ(list.ItemByName("  uno "), list.Items(0));
        EXPECT_EQ(list.ItemByName("TRES"), list.Items(3));
        EXPECT_EQ(list.ItemByName("nadie"), nullptr);
        EXPECT_EQ(list.Items(4), nullptr);
        EXPECT_TRUE(list.ItemIs("uno", TTracedComponent::staticMetaObject));
        EXPECT_TRUE(list.ItemIs("uno", TComponent::staticMetaObject));
        // The list made this entry itself as a plain TComponent, so it is not of the traced class.
        EXPECT_FALSE(list.ItemIs("propio", TTracedComponent::staticMetaObject));
        EXPECT_FALSE(list.ItemIs("nadie", TComponent::staticMetaObject));
        EXPECT_TRUE(list.ItemIs(3, TTracedComponent::staticMetaObject));
        // An empty slot is no error and simply does not match. An index outside 0 to 5 raises an
        // exception instead.
        EXPECT_FALSE(list.ItemIs(1, TComponent::staticMetaObject));
        EXPECT_THROW(list.ItemIs(6, TComponent::staticMetaObject), EListError);
        EXPECT_THROW(list.ItemIs(-1, TComponent::staticMetaObject), EListError);
    }
    // Freed from last to first. Dos refused, but its exception did not keep the list from going on
    // to Uno; Propio is missing because it is not a traced component.
    EXPECT_EQ(log, QStringList({"Tres", "Uno"}));
    stubborn->Allow();
    stubborn->Free();
}

// The loggers belong to the owner passed in, and the list merely refers to them. Removing an entry
// must not free a logger, and a logger freed elsewhere must leave the list.
TEST_F(CliAncestroTest, LoggerListDoesNotOwnItsLoggers)
{
    TComponent owner;
    TClientDataSet a, b;
    a.FieldDefs().Add("ID", TFieldType::ftInteger);
    b.FieldDefs().Add("ID", TFieldType::ftInteger);
    TZDatasetLogList list(&owner, "ANA");
    EXPECT_EQ(list.Add(&a), 0);
    EXPECT_EQ(list.Add(&b), 1);
    EXPECT_EQ(owner.ComponentCount(), 2);
    TZDatasetLog* la = list.Items(0);
    EXPECT_EQ(la->Owner(), &owner);
    EXPECT_EQ(la->DataSet(), &a);
    EXPECT_EQ(la->Usuario(), "ANA");
    EXPECT_TRUE(la->Enabled());

    la->SetEnabled(false);
    // Changes the user of the loggers already in the list, while the list's own user stays ANA.
    list.SetUsua("BETO");
    EXPECT_EQ(list.Items(1)->Usuario(), "BETO");
    EXPECT_EQ(list.CodUsua(), "ANA");
    // Adding a dataset a second time finds its logger and resets it: the disabled one is enabled
    // again and BETO gives way to the list's ANA.
    EXPECT_EQ(list.Add(&a), 0);  // again: the same logger, enabled, the list's user
    EXPECT_EQ(owner.ComponentCount(), 2);
    EXPECT_TRUE(la->Enabled());
    EXPECT_EQ(la->Usuario(), "ANA");

    EXPECT_TRUE(list.Contains(&b));
    // Returns the index the entry had, or -1 if it was not there.
    EXPECT_EQ(list.Remove(&b), 1);
    EXPECT_EQ(list.Remove(&b), -1);
    EXPECT_FALSE(list.Contains(&b));
    EXPECT_EQ(owner.ComponentCount(), 2);  // the logger lives on with its owner
    EXPECT_EQ(list.IndexOf(&a), 0);

    // A logger its owner frees leaves the list.
    la->Free();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.Contains(&a));
}

TEST_F(CliAncestroTest, LoggerListWithoutOwnerGivesItsLoggersToTheApplication)
{
    TClientDataSet a;
    a.FieldDefs().Add("ID", TFieldType::ftInteger);
    TZDatasetLogList list(nullptr, "ANA");
    list.Add(&a);
    EXPECT_EQ(list.Owner(), static_cast<TComponent*>(static_cast<TApplication*>(Application)));
    EXPECT_EQ(list.Items(0)->Owner(), list.Owner());
    // Application would keep this logger beyond the test, after its dataset is gone, so it is
    // freed here by hand.
    list.Items(0)->Free();
}

// Builds a small tree in which the panel holds an edit, a label and a group box, and the box holds
// a check box and a bare control with another edit inside.
TEST_F(CliAncestroTest, PropagateEnableColoursOnlyWhereColourIsPublishedAndNotNone)
{
    TForm host(nullptr);
    auto* panel = new TPanel(&host);
    panel->SetParent(&host);
    auto* edit = new TEdit(&host);
    edit->SetParent(panel);
    auto* label = new TLabel(&host);
    label->SetParent(panel);
    label->SetColor(clYellow);
    auto* box = new TGroupBox(&host);
    box->SetParent(panel);
    auto* check = new TCheckBox(&host);
    check->SetParent(box);
    // Has no colour to set, but the walk must still pass through it to reach the edit it contains.
    auto* bare = new TWinControl(&host);  // no Color property
    bare->SetParent(box);
    auto* inner = new TEdit(&host);
    inner->SetParent(bare);

    // The two colours are for enabled and disabled controls in that order, so with false the
    // second one, clBtnFace, applies.
    TFrmCliAncestro::PropagateEnable(panel, false, clWindow, clBtnFace);
    for (TControl* c : QList<TControl*>{panel, edit, label, box, check, bare, inner})
        EXPECT_FALSE(c->Enabled()) << c->ClassName().toStdString();
    for (TStdControl* c : QList<TStdControl*>{panel, edit, box, check, inner})
        EXPECT_EQ(c->Color(), clBtnFace) << c->ClassName().toStdString();
    EXPECT_EQ(label->Color(), clYellow);  // not windowed: only Enabled

    // clNone leaves every colour as it is.
    edit->SetColor(clAqua);
    // Only the panel is handed in; the edits are reached through their parents.
    TFrmCliAncestro::PropagateEnable(QList<TWinControl*>{panel}, true, clNone, clNone);
    EXPECT_TRUE(edit->Enabled());
    EXPECT_TRUE(inner->Enabled());
    EXPECT_EQ(edit->Color(), clAqua);
    EXPECT_EQ(panel->Color(), clBtnFace);

    // A graphic control handed in directly gets its colour too.
    TFrmCliAncestro::PropagateEnable(QList<TControl*>{label, check}, false, clRed, clGray);
    EXPECT_EQ(label->Color(), clGray);
    EXPECT_EQ(check->Color(), clGray);
    EXPECT_FALSE(label->Enabled());
}

// After the page index, the first flag says whether that page's tab is shown and the second
// whether the other tabs are hidden.
TEST_F(CliAncestroTest, SetPageControlTabHidesTabsAndPicksThePage)
{
    TForm host(nullptr);
    auto* pc = new TPageControl(&host);
    pc->SetParent(&host);
    QList<TTabSheet*> pages;
    for (int i = 0; i < 3; ++i) {
        auto* t = new TTabSheet(&host);
        t->SetCaption(QString("Hoja %1").arg(i));
        t->SetPageControl(pc);
        pages.append(t);
    }
    TFrmCliAncestro::SetPageControlTab(pc, 1, true, true);
    EXPECT_EQ(pc->ActivePage(), pages[1]);
    EXPECT_FALSE(pages[0]->TabVisible());
    EXPECT_TRUE(pages[1]->TabVisible());
    EXPECT_FALSE(pages[2]->TabVisible());
    // The Qt tab bar has to agree with the pages' own property, since it is what the user sees.
    EXPECT_FALSE(pc->TabBar()->isTabVisible(0));
    EXPECT_TRUE(pc->TabBar()->isTabVisible(1));

    // Out of range keeps the active page; its tab goes hidden on request.
    TFrmCliAncestro::SetPageControlTab(pc, 3, false, false);
    EXPECT_EQ(pc->ActivePage(), pages[1]);
    EXPECT_FALSE(pages[1]->TabVisible());
    TFrmCliAncestro::SetPageControlTab(pc, 2, true, false);
    EXPECT_EQ(pc->ActivePageIndex(), 2);
    EXPECT_TRUE(pages[2]->TabVisible());
    // The visible content follows the active page even after tabs were hidden.
    EXPECT_EQ(pc->Stack()->currentWidget(), pages[2]->Widget());
}

// The position is half the parent minus half the child, each half rounded down by itself, and that
// can differ from halving the difference.
TEST_F(CliAncestroTest, CenterControlUsesIntegerHalves)
{
    TForm host(nullptr);
    auto* parent = new TPanel(&host);
    parent->SetParent(&host);
    auto* child = new TPanel(&host);
    child->SetParent(parent);
    struct Case {
        int pw, ph, cw, ch;
        bool vertical;
        int left, top;
    };
    // In the last row 10 / 2 - 3 / 2 is 5 - 1 = 4, whereas (10 - 3) / 2 would give 3. A child
    // wider than its parent gets a negative left edge, as 50 - 150 shows.
    const Case cases[] = {
        {200, 100, 50, 20, true, 75, 40},
        {201, 101, 51, 21, true, 100 - 25, 50 - 10},
        {100, 100, 300, 30, false, 50 - 150, 7},
        {10, 10, 3, 3, true, 4, 4},
    };
    for (const Case& c : cases) {
        parent->SetBounds(0, 0, c.pw, c.ph);
        // The child starts away from the expected places, so the row without vertical centring can
        // show that its top stays at 7.
        child->SetBounds(3, 7, c.cw, c.ch);
        TFrmCliAncestro::CenterControl(child, parent, c.vertical);
        EXPECT_EQ(child->Left(), c.left);
        EXPECT_EQ(child->Top(), c.top);
    }
}

// ---- the option chooser ----

struct Chooser {
    // These point into a dialog that InputOptionSelect creates and frees, so they may be used only
    // while the driver function runs.
    TForm* form = nullptr;
    TRadioGroup* group = nullptr;
    TButton* ok = nullptr;
    TBitBtn* cancel = nullptr;
};

// Finds the controls by component name, so the names are part of what the dialog has to keep. A
// missing control, or one of another class, gives a null pointer.
Chooser parts(TForm* f)
{
    Chooser c;
    c.form = f;
    c.group = qobject_cast<TRadioGroup*>(f->FindComponent("rdgTipSele"));
    c.ok = qobject_cast<TButton*>(f->FindComponent("btnOk"));
    c.cancel = qobject_cast<TBitBtn*>(f->FindComponent("btnCancel"));
    return c;
}

TEST_F(CliAncestroTest, InputOptionSelectIsLaidOutAsTheScreensExpect)
{
    // The first option has spaces around it that must be trimmed, and the last is long enough to
    // decide the width of the group.
    const QStringList options{" Exportación estándar ", "Contratos", "Familiares", "Estudios",
                              "Una opción de texto bastante más larga que el grupo"};
    // Set by the driver. Without it the test could pass although the dialog was never shown and
    // none of the layout checks ran.
    bool seen = false;
    TDialogService::Instance().ExpectModal(
        [&](TForm* f) {
            seen = true;
            const Chooser c = parts(f);
            ASSERT_TRUE(c.group && c.ok && c.cancel);
            EXPECT_EQ(f->Name(), "dlgInputSelect");
            EXPECT_EQ(f->Owner(), static_cast<TComponent*>(static_cast<TApplication*>(Application)));
            EXPECT_EQ(f->Caption(), "Exportar");
            EXPECT_EQ(c.group->Caption(), "Seleccione una opción");
            EXPECT_EQ(c.group->Items()->Count(), 5);
            EXPECT_EQ(c.group->Items()->Strings(0), "Exportación estándar");
            // 28 pixels per option, so five options make 140.
            EXPECT_EQ(c.group->Height(), 140);
            EXPECT_EQ(c.group->Left(), 8);
            EXPECT_EQ(c.group->Top(), 8);
            const QFontMetrics fm(f->Widget()->font());
            // Text width depends on the machine's font, so the expected value is measured with the
            // dialog's own font and not written as a number.
            EXPECT_EQ(c.group->Width(), fm.horizontalAdvance(options[4]) + 32);
            EXPECT_EQ(c.group->ItemIndex(), 2);
            EXPECT_EQ(c.ok->Left(), c.group->Left() + c.group->Width() + 8);
            EXPECT_EQ(c.ok->Top(), 8);
            EXPECT_EQ(c.ok->Width(), 75);
            EXPECT_EQ(c.ok->Height(), 25);
            EXPECT_EQ(c.ok->Caption(), "Aceptar");
            EXPECT_TRUE(c.ok->Default());
            EXPECT_EQ(c.ok->ModalResult(), mrOk);
            EXPECT_EQ(c.cancel->Caption(), "Cancelar");
            EXPECT_EQ(c.cancel->Kind(), bkCancel);
            EXPECT_TRUE(c.cancel->Cancel());
            EXPECT_EQ(c.cancel->Left(), c.ok->Left());
            EXPECT_EQ(c.cancel->Top(), c.ok->Top() + c.ok->Height() + 8);
            EXPECT_EQ(c.group->TabOrder(), 0);
            EXPECT_EQ(c.ok->TabOrder(), 1);
            EXPECT_EQ(c.cancel->TabOrder(), 2);
            // The group with a margin of 8 above and below gives 156, which is above the minimum
            // of 102. The width on the next line adds the button's 75 and three gaps of 8.
            EXPECT_EQ(f->Widget()->height(), 8 + 140 + 8);
            EXPECT_EQ(f->Widget()->width(), c.group->Width() + 75 + 24);
            EXPECT_EQ(f->Widget()->minimumWidth(), 287);
            EXPECT_EQ(f->Widget()->minimumHeight(), 102);
            const QString png = QDir(QDir::tempPath()).filePath("ostrak_input_option_select.png");
            EXPECT_TRUE(RenderToPng(f->Widget(), png));
            EXPECT_FALSE(QImage(png).isNull());
            c.ok->Click();
        },
        "TForm", "Exportar");
    // Title and group caption arrive with spaces: the title is trimmed, and the caption, blank
    // once trimmed, is replaced by the standard prompt.
    EXPECT_EQ(form->InputOptionSelect("  Exportar ", options, 2, "  "), 2);
    EXPECT_TRUE(seen);
}

// The function returns the index of the chosen option, or -1 both when nothing is selected and
// when the dialog is cancelled or closed.
TEST_F(CliAncestroTest, InputOptionSelectAnswersTheChoiceNoneOrCancel)
{
    struct Case {
        const char* what;
        int itemIndex;
        std::function<void(const Chooser&)> drive;
        int expected;
    };
    // With three options the valid indexes are 0 to 2. Index 3 therefore selects nothing, and
    // confirming then gives -1, just like cancelling.
    const Case cases[] = {
        {"the user's choice", -1,
         [](const Chooser& c) {
             // Clicks the real radio button, so the choice takes the same way as a user's and is
             // not set through ItemIndex.
             static_cast<QAbstractButton*>(c.group->Button(1))->click();
             c.ok->Click();
         },
         1},
        {"index equal to the count selects nothing", 3, [](const Chooser& c) { c.ok->Click(); }, -1},
        {"the preselected option", 0, [](const Chooser& c) { c.ok->Click(); }, 0},
        {"cancel", 1, [](const Chooser& c) { c.cancel->Click(); }, -1},
        {"closed", 1, [](const Chooser& c) { c.form->Close(); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counted before each dialog and compared afterwards, so a dialog that is closed but not
        // freed is noticed.
        const int formsBefore = Application->FormCount();
        TDialogService::Instance().ExpectModal([&](TForm* f) {
            const Chooser ch = parts(f);
            EXPECT_EQ(ch.group->ItemIndex(), c.itemIndex >= 0 && c.itemIndex < 3 ? c.itemIndex : -1);
            c.drive(ch);
        });
        EXPECT_EQ(form->InputOptionSelect("Elegir", {"a", "b", "c"}, c.itemIndex, "Opciones"), c.expected);
        EXPECT_EQ(Application->FormCount(), formsBefore);  // the dialog is gone
    }
}

TEST_F(CliAncestroTest, InputOptionSelectWidensForLongCaptionsAndFreesTheDialogWhenItFails)
{
    const QString caption = "Un título de diálogo muy largo que no cabe en el grupo de opciones";
    const QString groupCaption = "Un título de grupo también largo";
    TDialogService::Instance().ExpectModal([&](TForm* f) {
        const Chooser c = parts(f);
        const QFontMetrics fm(f->Widget()->font());
        EXPECT_EQ(c.group->Caption(), groupCaption);
        // The group is as wide as the wider of two texts: its own caption plus 32 or the window
        // title. The title counts because the window would otherwise cut it off.
        EXPECT_EQ(c.group->Width(),
                  std::max(fm.horizontalAdvance(groupCaption) + 32, fm.horizontalAdvance(caption)));
        EXPECT_GE(f->Widget()->width(), fm.horizontalAdvance(caption) + 64);
        // A single option needs 8 + 28 + 8 = 44 pixels, below the minimum, so the window is 102
        // high.
        EXPECT_EQ(f->Widget()->height(), 8 + 28 + 8 < 102 ? 102 : 8 + 28 + 8);
        c.cancel->Click();
    });
    EXPECT_EQ(form->InputOptionSelect(caption, {"x"}, 0, groupCaption), -1);

    // No queued answer: the dialog service refuses and the dialog still goes.
    const int formsBefore = Application->FormCount();
    // The exception leaves InputOptionSelect in the middle of showing the dialog, and the form
    // count below shows that the dialog is freed on this path too.
    EXPECT_THROW(form->InputOptionSelect("Sin respuesta", {"x"}, 0, ""), EUnexpectedDialog);
    EXPECT_EQ(Application->FormCount(), formsBefore);
    TDialogService::Instance().CheckAndReset();
}

// ---- against the local server ----

class CliAncestroServerTest : public CliAncestroTest {
protected:
    // The server is registered before the connection opens, because the connection looks it up by
    // name.
    void SetUp() override
    {
        CliAncestroTest::SetUp();
        RegisterLocalAppServer();
        conn.SetServerName(OstrakAppServerProgID);
        conn.Open();
    }
    // TearDown frees the form before the members are destroyed, so the connection is still there
    // when the form goes.
    TDCOMConnection conn;
};

TEST_F(CliAncestroServerTest, GenericFunctionsAnswerThroughTheConvention)
{
    QVariant out;
    QString error;
    ASSERT_EQ(form->ExecRemoteFunction(&conn, "CamposTabla", arr({"GN_EMPRE"}), out, error), 0)
        << error.toStdString();
    EXPECT_EQ(error, "");
    // A high bound of 0 means one data element, and that element is itself the list of column
    // names.
    ASSERT_EQ(VarArrayHighBound(out), 0);
    const QStringList columns = VarArrayGet(out, 0).toStringList();
    EXPECT_TRUE(columns.contains("COD_EMPR", Qt::CaseInsensitive));
    EXPECT_TRUE(columns.contains("NOM_EMPR", Qt::CaseInsensitive));

    // The call reached the server, so the text is the server's own and the output is an empty
    // array. After a failure on the client side it would be Empty instead.
    EXPECT_EQ(form->ExecRemoteFunction(&conn, "NoExiste", arr({1, 2}), out, error), 1);
    EXPECT_EQ(error, "Generic: la función 'NoExiste' no existe en el servidor");
    EXPECT_EQ(out, arr({}));
}

TEST_F(CliAncestroServerTest, ObtenerSimboloMonedaReadsTheCompanysCurrency)
{
    // The table may be missing in the test database, so it is created if needed and then emptied,
    // leaving the row inserted here as its only one.
    pgExec(
        "CREATE TABLE IF NOT EXISTS GN_MONED (COD_MONE varchar(5) PRIMARY KEY, NOM_MONE varchar(40), "
        "INI_MONE varchar(5), SIM_MONE varchar(5))");
    pgExec("DELETE FROM GN_MONED");
    pgExec("INSERT INTO GN_MONED VALUES ('XTS', 'Moneda de prueba', 'XTS', ' ¤ ')");
    // Gives the company with the lowest code the test currency. The query below picks the same
    // company, so no fixed code has to exist.
    pgExec("UPDATE GN_EMPRE SET COD_MONE = 'XTS' WHERE COD_EMPR = (SELECT MIN(COD_EMPR) FROM GN_EMPRE)");
    const int company = pgScalar("SELECT MIN(COD_EMPR) FROM GN_EMPRE").toInt();
    TClientDataSet cds;
    cds.SetRemoteServer(&conn);
    cds.SetProviderName("DtsPTemporal");
    // The stored symbol has a space on each side and must come back trimmed.
    EXPECT_EQ(form->ObtenerSimboloMoneda(&cds, qint16(company)), "¤");
    // The helper closes the dataset it was lent once the symbol has been read.
    EXPECT_FALSE(cds.Active());
}

}  // namespace

#include "test_ucliancestro.moc"
