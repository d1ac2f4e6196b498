// The suite's server connection: the composed failure text, the second class
// identifier and ProgID against the class registry, and the loading rule.
#include <gtest/gtest.h>

#include "data/USDCOMConnection.h"
#include "platform/appserver/ComObj.h"
#include "platform/appserver/OstrakAppServer.h"
#include "platform/core/Variants.h"
#include "support/PgFixture.h"
#include "support/QtPrinters.h"

using namespace ostrak::test;

namespace {

// This text parses as an identifier, so SetServerGUID accepts it, unlike the malformed text that
// raises EConvertError. No registered class answers to it, so no ProgID comes with it and the
// stored name stays.
const QString kUnknownGuid = QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");

// GoogleTest builds a new fixture for each test, so every test starts with its own conn: not
// connected, both name and identifier pairs empty. What the tests share is the registration made
// in SetUp, which belongs to the process and not to conn.
class SDCOMConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const PgConnInfo& info = pgInfo();
        TAppServerSettings settings;
        settings.Server = info.host;
        settings.Port = info.port;
        settings.Database = info.database;
        settings.UserName = info.user;
        // Registration has to come before a test connects or sets a name or identifier, because
        // those steps look the server up by its ProgID or class identifier.
        RegisterOstrakAppServer(settings);
        // The component's name is part of the failure text ("SDCOM ConServidor."), which the tests
        // compare whole, so changing it here breaks them.
        conn.SetName("ConServidor");
    }

    // A failed ASSERT returns from this helper alone. The calling test records the failure but
    // goes on with its next line.
    void connectToOstrak()
    {
        // The qualified call sets the base pair's name. Unqualified, SetServerName would reach the
        // connection's own setter, which changes the second pair (GetServerGUID, ServerNameNet)
        // that several tests have prepared before connecting.
        conn.TDispatchConnection::SetServerName(OstrakAppServerProgID);
        conn.SetConnected(true);
        ASSERT_TRUE(conn.Connected());
    }

    SDCOMConnection conn;
};

// What the base class says for a ProgID the registry does not hold.
QString baseFailure(const QString& progId)
{
    // The cause is taken from a plain base connection failing on the same ProgID, so the expected
    // text follows the base class and is not written out twice.
    TDCOMConnection plain;
    plain.SetServerName(progId);
    try {
        plain.SetConnected(true);
    } catch (const Exception& e) {
        return e.Message();
    }
    // An empty result means that nothing was thrown. The caller asserts against it, since an empty
    // cause would make the message comparison meaningless.
    return QString();
}

// One row pairs the computer name as set with the exact line expected for it in the message.
struct FailureCase {
    const char* computer;
    const char* computerLine;
};

class SDCOMConnectionFailureTest : public SDCOMConnectionTest,
                                   public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SDCOMConnectionFailureTest, ConnectFailureNamesComponentComputerAndServer)
{
    const FailureCase c = GetParam();
    conn.SetComputerName(QString::fromUtf8(c.computer));
    // The base pair's name is the one the connect uses and the message reports, hence the
    // qualified call again.
    conn.TDispatchConnection::SetServerName("Nomina.NoRegistrado");
    const QString cause = baseFailure("Nomina.NoRegistrado");
    ASSERT_FALSE(cause.isEmpty());
    try {
        conn.SetConnected(true);
        FAIL() << "connecting to an unregistered server must fail";
    } catch (const Exception& e) {
        // The handler catches by base reference and would accept a derived class too, so the exact
        // class is checked apart from the text.
        EXPECT_EQ(e.ClassName(), "Exception");
        // The lines are parted by bare carriage returns. The cause comes last, unchanged, after
        // the "Error message:" line.
        EXPECT_EQ(e.Message(), "SDCOM ConServidor. Non successful connection Server!\r\r" +
                                   QString::fromUtf8(c.computerLine) +
                                   "\rServer Name: Nomina.NoRegistrado\r\rError message:\r" + cause);
        EXPECT_FALSE(e.Message().contains('\n'));
    }
    EXPECT_FALSE(conn.Connected());
}

// A name of blanks counts as empty and is reported as LocalMachine, but a name with content is
// printed as it was set: " SRV2 " keeps its blanks, which gives two spaces after the colon and one
// at the end.
INSTANTIATE_TEST_SUITE_P(ComputerNames, SDCOMConnectionFailureTest,
                         ::testing::Values(FailureCase{"", "ComputerName: LocalMachine"},
                                           FailureCase{"   ", "ComputerName: LocalMachine"},
                                           FailureCase{"SRVNOMINA", "ComputerName: SRVNOMINA"},
                                           FailureCase{" SRV2 ", "ComputerName:  SRV2 "}));

TEST_F(SDCOMConnectionTest, DisconnectFailureIsComposedTheSameWay)
{
    connectToOstrak();
    // The hook runs as part of the disconnect, so its exception stands in for a server that
    // refuses to let go. Its text must appear as the cause.
    conn.BeforeDisconnect = [](TComponent*) { throw EOleError("Servidor ocupado"); };
    try {
        conn.SetConnected(false);
        FAIL() << "the disconnect must fail";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  "SDCOM ConServidor. Non successful connection Server!\r\rComputerName: LocalMachine\r"
                  "Server Name: OstrakServer.AppServer\r\rError message:\rServidor ocupado");
    }
    // The hook goes before the fixture destroys conn, so that a disconnect made during destruction
    // has nothing left that throws.
    conn.BeforeDisconnect = nullptr;
}

TEST_F(SDCOMConnectionTest, ConnectsAndCallsTheServer)
{
    connectToOstrak();
    QVariantList args;
    const QVariant now = conn.AppServer()->Call("BuscarFechaServidor", args);
    // A TDateTime counts days from 30 December 1899, so 40000 falls in July 2009. The bound shows
    // that a real date came back without tying the test to the clock.
    EXPECT_GT(VarToDateTime(now), 40000.0);
}

TEST_F(SDCOMConnectionTest, ServerGuidAndNameRoundTrips)
{
    // A known class identifier brings its ProgID, in any case of hex digits.
    conn.SetServerGUID(OstrakAppServerCLSID.toLower());
    // The identifier was set in lower case and reads back in the constant's own case, so it is
    // normalised and not stored as typed.
    EXPECT_EQ(conn.GetServerGUID(), OstrakAppServerCLSID);
    EXPECT_EQ(conn.ServerNameNet(), OstrakAppServerProgID);
    // The published name ServerGUIDNet reaches the same field as GetServerGUID.
    EXPECT_EQ(conn.GetPropValue("ServerGUIDNet"), QVariant(OstrakAppServerCLSID));

    // An empty text clears the identifier and keeps the name.
    conn.SetServerGUID("");
    EXPECT_EQ(conn.GetServerGUID(), "");
    EXPECT_EQ(conn.ServerNameNet(), OstrakAppServerProgID);

    // An unknown class keeps the name too.
    conn.SetServerGUID(kUnknownGuid);
    EXPECT_EQ(conn.GetServerGUID(), kUnknownGuid);
    EXPECT_EQ(conn.ServerNameNet(), OstrakAppServerProgID);

    // A ProgID the registry holds (without case) gives its identifier...
    conn.SetServerName("ostrakserver.appserver");
    EXPECT_EQ(conn.GetServerGUID(), OstrakAppServerCLSID);
    // The lookup ignores case, but the name is kept as typed and not replaced by the registry's
    // spelling.
    EXPECT_EQ(conn.ServerNameNet(), "ostrakserver.appserver");
    // ...one it does not hold clears it and is stored as given.
    conn.SetPropValue("ServerNameNet", "Nomina.NoRegistrado");
    EXPECT_EQ(conn.GetServerGUID(), "");
    EXPECT_EQ(conn.ServerNameNet(), "Nomina.NoRegistrado");

    // The base pair is untouched by all this.
    EXPECT_EQ(conn.ServerGUID(), "");
    EXPECT_EQ(conn.ServerName(), "");
}

TEST_F(SDCOMConnectionTest, MalformedGuidRaisesAndKeepsTheFields)
{
    conn.SetServerGUID(OstrakAppServerCLSID);
    connectToOstrak();
    // The connection is closed before the text is parsed: the call throws, yet conn ends up
    // disconnected, while both fields keep the values from the first, valid call.
    EXPECT_THROW(conn.SetServerGUID("{not-a-guid}"), EConvertError);
    EXPECT_FALSE(conn.Connected());
    EXPECT_EQ(conn.GetServerGUID(), OstrakAppServerCLSID);
    EXPECT_EQ(conn.ServerNameNet(), OstrakAppServerProgID);
}

TEST_F(SDCOMConnectionTest, SettersDisconnectOutsideLoading)
{
    // Set before connecting, so that the second pair already holds this name when it is set again
    // below. Connecting goes through the base pair and leaves it in place.
    conn.SetServerName("Nomina.Otro");
    connectToOstrak();
    conn.SetServerName("Nomina.Otro");
    EXPECT_TRUE(conn.Connected()) << "the current name changes nothing";
    // This differs from the stored name, so it disconnects. It also fills the identifier from the
    // registry, which makes the later clearing a real change.
    conn.SetServerName(OstrakAppServerProgID);
    EXPECT_FALSE(conn.Connected());

    conn.SetConnected(true);
    conn.SetServerGUID("");
    EXPECT_FALSE(conn.Connected());
}

TEST_F(SDCOMConnectionTest, WhileLoadingOnlyTheNameIsStoredAndNothingDisconnects)
{
    connectToOstrak();
    // Loading is not ended in this test, so all the checks below run in that state.
    conn.BeginLoading();
    conn.SetServerGUID(kUnknownGuid);
    // Outside loading this registered name would replace the identifier with its own and drop the
    // connection. Here it must do neither, or the values read from a form would overwrite one
    // another.
    conn.SetServerName(OstrakAppServerProgID);
    EXPECT_TRUE(conn.Connected());
    EXPECT_EQ(conn.GetServerGUID(), kUnknownGuid) << "the streamed identifier stays";
    EXPECT_EQ(conn.ServerNameNet(), OstrakAppServerProgID);
    conn.SetPropValue("PublicKeyToken", "b77a5c561934e089");
    EXPECT_EQ(conn.PublicKeyToken(), "b77a5c561934e089");
}

TEST_F(SDCOMConnectionTest, TheFormsSequenceForAnotherProtocolConnects)
{
    // DCOM values first, the second pair cleared...
    conn.SetComputerName("SRVNOMINA");
    // The published names ServerGUID and ServerName address the base pair, while the setters of
    // the same name called directly on conn address the second pair.
    conn.SetPropValue("ServerGUID", OstrakAppServerCLSID);
    conn.SetPropValue("ServerName", OstrakAppServerProgID);
    // An empty identifier keeps the name, so clearing the pair takes both this call and the next.
    conn.SetServerGUID("");
    conn.SetServerName("");
    conn.SetPublicKeyToken("");
    EXPECT_EQ(conn.GetServerGUID(), "");
    EXPECT_EQ(conn.ServerNameNet(), "");
    // ...then, the protocol not being DCOM, the other protocol's values.
    conn.SetComputerName("");
    conn.SetServerGUID(OstrakAppServerCLSID);
    conn.SetServerName(OstrakAppServerProgID);
    conn.SetPublicKeyToken("b77a5c561934e089");
    conn.SetConnected(true);
    EXPECT_TRUE(conn.Connected());
    EXPECT_EQ(conn.GetServerGUID(), OstrakAppServerCLSID);
    EXPECT_EQ(conn.ServerNameNet(), OstrakAppServerProgID);
    // The base identifier is still the one from the first step, as the calls on the second pair do
    // not reach it.
    EXPECT_EQ(conn.ServerGUID(), OstrakAppServerCLSID);
}

}  // namespace
