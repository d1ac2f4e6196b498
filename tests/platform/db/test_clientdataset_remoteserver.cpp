// A client dataset's remote server while that server goes away: components
// told of its removal (free notification, from TComponent's destructor) read
// the dataset's RemoteServer as none and may clear it.
#include <gtest/gtest.h>

#include "platform/appserver/MConnect.h"
#include "platform/db/DBClient.h"
#include "platform/db/RemoteServer.h"

namespace {

// Checks how a client dataset lets go of its remote server. The watcher registers for the server's
// free notification and, in the middle of the destruction, reads and clears the dataset's
// RemoteServer. The second test covers assignment alone: the same server again changes nothing,
// while clearing it closes the dataset.
class RemovalWatcher : public TComponent {
public:
    TClientDataSet* DataSet = nullptr;
    TComponent* Server = nullptr;
    bool Told = false;
    TCustomRemoteServer* Seen = nullptr;

    void Notification(TComponent* component, TOperation operation) override
    {
        // The base class runs first, so its own bookkeeping is done for other components and
        // operations too.
        TComponent::Notification(component, operation);
        if (operation != opRemove || component != Server)
            return;
        Told = true;
        Seen = DataSet->RemoteServer();
        DataSet->SetRemoteServer(nullptr);
    }
};

TEST(ClientDataSetRemoteServer, AServerUnderDestructionReadsAsNone)
{
    for (const bool viaFree : {true, false}) {
        SCOPED_TRACE(viaFree ? "Free" : "delete");
        TClientDataSet cds;
        auto* server = new TDCOMConnection;
        cds.SetRemoteServer(server);
        ASSERT_EQ(cds.RemoteServer(), server);

        RemovalWatcher watcher;
        watcher.DataSet = &cds;
        watcher.Server = server;
        // Starts as non-null so that a null afterwards proves the notification stored it.
        watcher.Seen = server;
        server->FreeNotification(&watcher);
        if (viaFree)
            server->Free();
        else
            delete server;
        EXPECT_TRUE(watcher.Told);
        EXPECT_EQ(watcher.Seen, nullptr);
        EXPECT_EQ(cds.RemoteServer(), nullptr);
        EXPECT_FALSE(cds.HasAppServer());
    }
}

TEST(ClientDataSetRemoteServer, SettingTheSameServerAgainKeepsTheDataSetOpen)
{
    // Declared before cds, so it is destroyed after the dataset that refers to it.
    TDCOMConnection server;
    TClientDataSet cds;
    cds.SetRemoteServer(&server);
    cds.FieldDefs().Add("ID", ftInteger);
    cds.CreateDataSet();
    cds.SetRemoteServer(&server);
    EXPECT_TRUE(cds.Active());
    cds.SetRemoteServer(nullptr);
    EXPECT_FALSE(cds.Active());
    EXPECT_EQ(cds.RemoteServer(), nullptr);
}

}  // namespace
