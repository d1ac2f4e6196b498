// A data module: loading ends before OnCreate, OnDestroy sees the module
// whole exactly once, and the module frees what it owns.
#include <gtest/gtest.h>

#include "platform/core/DataModule.h"

#include <QPointer>
#include <QStringList>

namespace {

// Shared by every Part and Module, including their destructors, so the fixture clears it before
// each test.
QStringList gLog;

// A component that reports its Loaded call and its destruction.
class Part : public TComponent {
    Q_OBJECT
public:
    explicit Part(TComponent* owner, const QString& name) : TComponent(owner) { SetName(name); }
    // Name() still works here because the TComponent base is destroyed after this body.
    ~Part() override { gLog << "free " + Name(); }
    void Loaded() override
    {
        TComponent::Loaded();
        gLog << "loaded " + Name();
    }
};

class Module : public TDataModule {
    Q_OBJECT
public:
    explicit Module(TComponent* owner = nullptr) : TDataModule(owner)
    {
        qry = new Part(this, "Qry");
        dts = new Part(this, "Dts");
        // Sampled during construction to show that parts are already marked as loading when a
        // module's constructor creates them.
        loadingInConstructor = qry->ComponentState().Contains(csLoading);
        OnCreate = [this](TComponent* sender) {
            gLog << "create " + sender->Name();
            qryLoadingAtCreate = qry->ComponentState().Contains(csLoading);
        };
        // The count shows whether the parts are still alive when the handler runs: 2 means that
        // none has been freed yet.
        OnDestroy = [this](TComponent*) { gLog << "destroy with " + QString::number(ComponentCount()); };
        SetName("DtmPrueba");
    }
    Part* qry;
    Part* dts;
    bool loadingInConstructor = false;
    // Starts as true, so only a run of OnCreate after loading has ended can turn it false.
    bool qryLoadingAtCreate = true;
};

class DataModuleTest : public ::testing::Test {
protected:
    void SetUp() override { gLog.clear(); }
};

}  // namespace

TEST_F(DataModuleTest, LoadedRunsOnEveryOwnedComponentBeforeOnCreate)
{
    Module* m = TDataModule::Create<Module>();
    EXPECT_TRUE(m->loadingInConstructor);
    EXPECT_FALSE(m->qryLoadingAtCreate);
    EXPECT_FALSE(m->ComponentState().Contains(csLoading));
    EXPECT_EQ(gLog, QStringList({"loaded Qry", "loaded Dts", "create DtmPrueba"}));
    // A second call must not fire OnCreate again.
    m->AfterConstruction();
    EXPECT_EQ(gLog.count("create DtmPrueba"), 1) << "OnCreate fires once";
    m->Free();
}

TEST_F(DataModuleTest, OnDestroyFiresOnceWhileTheComponentsLiveThenTheyGoLastFirst)
{
    struct Case {
        const char* how;
        std::function<void(TComponent* owner, Module* m)> free;
    };
    const Case cases[] = {
        {"Free", [](TComponent*, Module* m) { m->Free(); }},
        {"owner freed", [](TComponent* owner, Module*) { owner->Free(); }},
        {"plain delete", [](TComponent*, Module* m) { delete m; }},
    };
    for (const Case& c : cases) {
        gLog.clear();
        auto* owner = new TComponent;
        // Becomes null when the case itself frees the owner. In the other two cases the owner
        // survives and is freed at the end of the loop.
        QPointer<TComponent> keep(owner);
        Module* m = TDataModule::Create<Module>(owner);
        EXPECT_EQ(owner->ComponentCount(), 1);
        // Drops the loading and creation lines, leaving only what the chosen way of freeing logs.
        gLog.clear();
        c.free(owner, m);
        EXPECT_EQ(gLog, QStringList({"destroy with 2", "free Dts", "free Qry"})) << c.how;
        if (keep)
            keep->Free();
    }
}

TEST_F(DataModuleTest, NoOnCreateNoOnDestroyUntilCreated)
{
    // Plain construction bypasses Create, so loading never ends. OnDestroy is then skipped too, as
    // a module that was never created has nothing to undo.
    auto* m = new Module;
    EXPECT_TRUE(m->ComponentState().Contains(csLoading));
    m->Free();
    EXPECT_EQ(gLog, QStringList({"free Dts", "free Qry"}));
}

TEST_F(DataModuleTest, FailingOnCreateReachesTheCallerAndFreesTheModule)
{
    class Failing : public Module {
    public:
        Failing()
        {
            // Replaces the handler set by Module's constructor, which has already run. Create must
            // free the module before passing the exception on, because the caller never receives a
            // pointer.
            OnCreate = [](TComponent*) { throw Exception("sin conexión"); };
        }
    };
    try {
        TDataModule::Create<Failing>();
        FAIL() << "OnCreate's exception was swallowed";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "sin conexión");
    }
    EXPECT_TRUE(gLog.contains("free Qry"));
    EXPECT_TRUE(gLog.contains("free Dts"));
}

TEST_F(DataModuleTest, FailingOnDestroyStillFreesEverything)
{
    Module* m = TDataModule::Create<Module>();
    // Replaces the logging handler, so no "destroy with" line is expected. The exception must stop
    // inside Free, with both parts still freed.
    m->OnDestroy = [](TComponent*) { throw Exception("cierre"); };
    gLog.clear();
    EXPECT_NO_THROW(m->Free());
    EXPECT_EQ(gLog, QStringList({"free Dts", "free Qry"}));
}

#include "test_datamodule.moc"
