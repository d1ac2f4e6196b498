// The COM class registry, the late-bound dispatch and the DCOM connection
// component that creates registered servers in-process.
#include <gtest/gtest.h>

#include "platform/appserver/MConnect.h"
#include "platform/appserver/Provider.h"
#include "platform/core/Variants.h"

#include <QStringList>

namespace {

// Covers how a class registered under a ProgID and a class identifier is found, created in-process
// and called by method name. SetUp registers a factory for a small test server and TearDown
// removes it, so tests do not depend on each other's registrations. A connection derives the name
// from the identifier or the reverse, creates its own server object when opened and hands out a
// pointer for late-bound calls. Failures are checked by message or error code as well as by type.
const QString kProgId = "Ostrak.TestServer";
const QString kClsid = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
// Counts the servers constructed since SetUp, which tells a shared object from one made per
// connection.
int g_created = 0;

// A server with one method that writes into its by-reference arguments.
class TTestServer : public TAppServerObject {
public:
    TTestServer()
    {
        ++g_created;
        // The 2 is the number of arguments a call must bring; a call with fewer raises
        // DISP_E_BADPARAMCOUNT, so args[1] exists when this body runs.
        RegisterMethod("Echo", 2, [](QVariantList& args) {
            args[1] = VarToStr(args[0]) + "!";
            return QVariant(7);
        });
    }
};

class RemoteServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterComServer(kProgId, kClsid, [] { return std::make_shared<TTestServer>(); });
        g_created = 0;
    }
    // The registry outlives the fixture object, so the class is taken out by its identifier.
    void TearDown() override { UnregisterComServer(kClsid); }
};

TEST_F(RemoteServerTest, TheRegistryAnswersBothWays)
{
    const TGUID id = CLSIDFromProgID("ostrak.testserver");  // ProgIDs ignore case
    EXPECT_EQ(GUIDToString(id), kClsid);
    EXPECT_EQ(ProgIDFromCLSID(id), kProgId);
    EXPECT_TRUE(IsComServerRegistered(id));
    EXPECT_TRUE(CreateOleObject(kProgId)->HasMethod("Echo"));
    EXPECT_THROW(CreateOleObject("No.Such"), EOleSysError);

    // The Try forms answer false for something unknown where the plain ones raise.
    TGUID unknownId;
    EXPECT_FALSE(TryCLSIDFromProgID("No.Such", unknownId));
    QString name;
    EXPECT_FALSE(TryProgIDFromCLSID(StringToGUID("{00000000-0000-0000-0000-000000000001}"), name));
    // Written with try and catch because EXPECT_THROW would check the type but not the code. An
    // unknown name and an unregistered identifier have different codes.
    try {
        CLSIDFromProgID("No.Such");
        ADD_FAILURE();
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), CO_E_CLASSSTRING);
    }
    try {
        CreateComObject(StringToGUID("{00000000-0000-0000-0000-000000000001}"));
        ADD_FAILURE();
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.Message(), "Class not registered");
        EXPECT_EQ(e.ErrorCode(), REGDB_E_CLASSNOTREG);
    }
}

TEST_F(RemoteServerTest, ConnectsByProgIdAndByClassId)
{
    TDCOMConnection byName;
    byName.SetServerName(kProgId);
    // The identifier is filled in as soon as the name is set, before anything connects.
    EXPECT_EQ(byName.ServerGUID(), kClsid);
    byName.SetConnected(true);
    EXPECT_TRUE(byName.Connected());

    TDCOMConnection byId;
    // Identifiers are matched without regard to case, as names are.
    byId.SetServerGUID(kClsid.toLower());
    EXPECT_EQ(byId.ServerName(), kProgId);
    byId.Open();
    EXPECT_TRUE(byId.Connected());

    EXPECT_EQ(g_created, 2);  // one server object per connection
    EXPECT_NE(byName.AppServer(), byId.AppServer());
}

TEST_F(RemoteServerTest, AnUnknownClassIsRefused)
{
    struct Case {
        const char* name;
        const char* guid;
    };
    const Case cases[] = {
        {"No.Such.Server", ""},
        {"", "{00000000-0000-0000-0000-000000000001}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDCOMConnection conn;
        // Each case sets one of the two and leaves the other blank. Setting a blank identifier
        // afterwards does not erase the name, so the first case still reaches Open with one.
        conn.SetServerName(c.name);
        conn.SetServerGUID(c.guid);
        // Must stay false: AfterConnect belongs to a connection that succeeded.
        bool after = false;
        conn.AfterConnect = [&](TComponent*) { after = true; };
        try {
            conn.Open();
            ADD_FAILURE() << "connected";
        } catch (const EOleSysError& e) {
            EXPECT_EQ(e.Message(), "Class not registered");
        }
        EXPECT_FALSE(conn.Connected());
        EXPECT_FALSE(after);
        // AppServer raises on a closed connection, while GetServer would try to connect.
        EXPECT_THROW(conn.AppServer(), EOleError);
    }
    TDCOMConnection blank;
    // The component's name is set because the message for a connection with neither name nor
    // identifier quotes it.
    blank.SetName("DCOMConnection1");
    try {
        blank.Open();
        ADD_FAILURE();
    } catch (const EOleError& e) {
        EXPECT_EQ(e.Message(),
                  "Cannot connect, DCOMConnection1 must contain a valid ServerName or ServerGUID");
    }
}

TEST_F(RemoteServerTest, NamesAndIdentifiersFollowEachOther)
{
    TDCOMConnection conn;
    conn.SetServerName(kProgId);
    EXPECT_EQ(conn.ServerGUID(), kClsid);
    conn.SetServerName("Unknown.Name");  // unknown: the identifier is cleared
    EXPECT_EQ(conn.ServerGUID(), "");
    EXPECT_EQ(conn.ServerName(), "Unknown.Name");
    conn.SetServerGUID(kClsid);
    EXPECT_EQ(conn.ServerName(), kProgId);
    conn.SetServerGUID("");  // cleared; the name stays
    EXPECT_EQ(conn.ServerGUID(), "");
    EXPECT_EQ(conn.ServerName(), kProgId);
    // Text that is not an identifier raises, unlike an empty one, which clears the property.
    EXPECT_THROW(conn.SetServerGUID("not a guid"), EConvertError);

    // While a stored layout is read, the name is only stored, and Connected
    // waits for the end of loading.
    TDCOMConnection loading;
    loading.BeginLoading();
    // Connected is set before the server is known. Acting on it at once would fail, so EndLoading
    // connects when both are in place.
    loading.SetPropValue("Connected", true);
    loading.SetServerName(kProgId);
    EXPECT_EQ(loading.ServerGUID(), "");
    EXPECT_FALSE(loading.Connected());
    loading.EndLoading();
    EXPECT_TRUE(loading.Connected());
}

TEST_F(RemoteServerTest, ConnectingFiresEventsAndChangingTheServerDisconnects)
{
    TDCOMConnection conn;
    QStringList events;
    conn.BeforeConnect = [&](TComponent*) { events << "BeforeConnect"; };
    conn.AfterConnect = [&](TComponent*) { events << "AfterConnect"; };
    conn.BeforeDisconnect = [&](TComponent*) { events << "BeforeDisconnect"; };
    conn.AfterDisconnect = [&](TComponent*) { events << "AfterDisconnect"; };
    conn.SetServerName(kProgId);
    conn.Open();
    conn.SetComputerName("SERVIDOR01");  // kept, never dialled; disconnects like the others
    EXPECT_FALSE(conn.Connected());
    conn.Open();
    EXPECT_EQ(conn.ComputerName(), "SERVIDOR01");
    // This is the identifier already derived from the name, yet setting it still disconnects.
    conn.SetServerGUID(kClsid);
    EXPECT_FALSE(conn.Connected());
    // Compared before GetServer below, which connects again and would add two more events.
    EXPECT_EQ(events, QStringList({"BeforeConnect", "AfterConnect", "BeforeDisconnect", "AfterDisconnect",
                                   "BeforeConnect", "AfterConnect", "BeforeDisconnect", "AfterDisconnect"}));
    EXPECT_NE(conn.GetServer(), nullptr);  // connects on demand
    EXPECT_TRUE(conn.Connected());
}

TEST_F(RemoteServerTest, LateBoundCallsPassArgumentsByReference)
{
    TDCOMConnection conn;
    conn.SetServerName(kProgId);
    conn.Open();
    // The second element starts empty and is filled by the server, while the 7 comes back
    // separately as the return value.
    QVariantList args = {"hola", QVariant()};
    EXPECT_EQ(conn.AppServer()->Call("ECHO", args).toInt(), 7);  // names ignore case
    EXPECT_EQ(args[1].toString(), "hola!");
    EXPECT_TRUE(conn.AppServer()->HasMethod("echo"));
}

TEST_F(RemoteServerTest, BadCallsRaiseDispatchErrors)
{
    TDCOMConnection conn;
    conn.SetServerName(kProgId);
    conn.Open();
    IAppServer* server = conn.AppServer();
    try {
        server->Call("NoSuchMethod");
        ADD_FAILURE();
    } catch (const EOleError& e) {
        EXPECT_EQ(e.Message(), "Method 'NoSuchMethod' not supported by automation object");
    }
    // One argument for a method registered with two.
    QVariantList one = {"x"};
    try {
        server->Call("Echo", one);
        ADD_FAILURE();
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode(), DISP_E_BADPARAMCOUNT);
    }
    try {
        server->Provider("DtsPNoSuch");
        ADD_FAILURE();
    } catch (const EOleError& e) {
        EXPECT_EQ(e.Message(), "Provider not exported: DtsPNoSuch");
    }
    // The test server registers no providers, so the list is empty and any name asked for is
    // refused.
    EXPECT_TRUE(server->GetProviderNames().isEmpty());
}

}  // namespace
