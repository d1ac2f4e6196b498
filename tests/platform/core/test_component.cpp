/*
 * Checks TComponent's ownership, naming, loading, class queries and by-name property access. The
 * life-cycle tests build small trees of probes that append text lines to one QStringList, so the
 * order of destructor, removal and Loaded events can be compared as a list. Probes keep only a
 * pointer to that list and still write to it while being destroyed, so each test declares the
 * journal before its components. The Q_OBJECT classes live in this source file, which is why its
 * own moc output is included at the end.
 */
#include <gtest/gtest.h>

#include <QPointer>

#include "platform/core/Component.h"
#include "support/QtPrinters.h"

namespace {

// Writes every lifecycle event it sees into a shared journal.
class TProbe : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int Count READ Count WRITE SetCount)
    Q_PROPERTY(bool ReadOnlyFlag READ ReadOnlyFlag)
    Q_PROPERTY(TAlign Align READ Align WRITE SetAlign)
public:
    // Q_ENUM puts these names in the meta-object, so the property tests can write "alClient" as
    // text. The order matters too: the tests write the number 1 and expect alTop.
    enum TAlign { alNone, alTop, alBottom, alClient };
    Q_ENUM(TAlign)

    TProbe(TComponent* AOwner, QString label, QStringList* journal)
        : TComponent(AOwner), m_label(std::move(label)), m_journal(journal)
    {
    }
    // The suffix tells whether csDestroying was already set when this body began. Free() sets it
    // beforehand, while a plain delete of an unowned component reaches this body unmarked. The
    // state and label are still readable because the TComponent part is destroyed only after this
    // body.
    ~TProbe() override
    {
        if (m_journal)
            m_journal->append(QStringLiteral("free %1%2")
                                  .arg(m_label, ComponentState().Contains(csDestroying)
                                                    ? QStringLiteral(" (destroying)")
                                                    : QString()));
    }

    void Notification(TComponent* component, TOperation operation) override
    {
        // The name is read from the component that is going away, so the notice has to arrive
        // while its TComponent part still exists.
        TComponent::Notification(component, operation);
        if (m_journal && operation == opRemove)
            m_journal->append(QStringLiteral("%1 heard removal of %2").arg(m_label, component->Name()));
        // Only the address is compared. Without this reset, Link() would return a dangling pointer
        // once the linked component is gone.
        if (operation == opRemove && component == m_link)
            m_link = nullptr;
    }
    void Loaded() override
    {
        // Sampled before the base call, so that nothing the base does to csLoading can hide the
        // state in which this override was entered.
        wasLoadingInLoaded = ComponentState().Contains(csLoading);
        TComponent::Loaded();
        if (m_journal)
            m_journal->append(QStringLiteral("loaded %1").arg(m_label));
    }

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& c) { m_caption = c; }
    int Count() const { return m_count; }
    void SetCount(int c) { m_count = c; }
    bool ReadOnlyFlag() const { return true; }
    TAlign Align() const { return m_align; }
    void SetAlign(TAlign a) { m_align = a; }

    // Stores the link and asks the other component to report its removal here, which is what lets
    // Notification clear m_link even when the two have different owners. Null just clears the
    // link.
    void SetLink(TComponent* other)
    {
        m_link = other;
        if (other)
            other->FreeNotification(this);
    }
    TComponent* Link() const { return m_link; }

    bool wasLoadingInLoaded = false;

private:
    // Kept apart from Name so that unnamed probes can be told apart: "free" and "loaded" lines use
    // the label, while a removal line uses the removed component's Name.
    QString m_label;
    // Not owned. Null switches logging off, as the class and property tests do.
    QStringList* m_journal;
    QString m_caption;
    int m_count = 0;
    TAlign m_align = alNone;
    // Not owned; Notification resets it when the target is removed.
    TComponent* m_link = nullptr;
};

// Adds nothing but its own Q_OBJECT, which gives it a class name distinct from TProbe for the
// exact-name and inheritance checks.
class TProbeChild : public TProbe {
    Q_OBJECT
public:
    using TProbe::TProbe;
};

// Keeps the destruction lines in their original order, so that the removal notices logged between
// them do not affect the comparison.
QStringList freesOnly(const QStringList& journal)
{
    QStringList out;
    for (const QString& line : journal) {
        if (line.startsWith(QLatin1String("free ")))
            out << line;
    }
    return out;
}

TEST(ComponentOwnership, OwnedComponentsKeepCreationOrderAndAreFreedInReverse)
{
    QStringList journal;
    auto* owner = new TProbe(nullptr, QStringLiteral("owner"), &journal);
    auto* a = new TProbe(owner, QStringLiteral("a"), &journal);
    auto* b = new TProbe(owner, QStringLiteral("b"), &journal);
    auto* c = new TProbe(owner, QStringLiteral("c"), &journal);
    ASSERT_EQ(owner->ComponentCount(), 3);
    EXPECT_EQ(owner->Components(0), a);
    EXPECT_EQ(owner->Components(1), b);
    EXPECT_EQ(owner->Components(2), c);
    EXPECT_EQ(b->ComponentIndex(), 1);
    EXPECT_EQ(a->Owner(), owner);
    EXPECT_EQ(a->parent(), nullptr) << "ownership must not use Qt parentage";

    // The owner's line comes first because its derived destructor body runs before the base
    // destructor frees the owned components. Those then go from the last created to the first: c,
    // b, a.
    owner->Free();
    EXPECT_EQ(freesOnly(journal), (QStringList{"free owner (destroying)", "free c (destroying)",
                                               "free b (destroying)", "free a (destroying)"}));
}

TEST(ComponentOwnership, ComponentFreedAloneLeavesItsOwnerAndSiblingsHearOfIt)
{
    QStringList journal;
    TProbe owner(nullptr, QStringLiteral("owner"), &journal);
    auto* a = new TProbe(&owner, QStringLiteral("a"), &journal);
    auto* b = new TProbe(&owner, QStringLiteral("b"), &journal);
    // The label stays "b" while the name becomes "B", so the removal lines below show that
    // listeners read the component's Name.
    b->SetName(QStringLiteral("B"));
    delete b;
    ASSERT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.Components(0), a);
    EXPECT_TRUE(journal.contains(QStringLiteral("owner heard removal of B")));
    EXPECT_TRUE(journal.contains(QStringLiteral("a heard removal of B")));
    EXPECT_FALSE(journal.contains(QStringLiteral("free b (destroying)")))
        << "b alone is not csDestroying-marked";
}

// root owns panel and last, and panel owns inner. Reverse creation order frees last, then panel,
// whose own line precedes that of inner because inner is freed from panel's base destructor.
TEST(ComponentOwnership, NestedOwnersFreeDepthFirst)
{
    QStringList journal;
    auto* root = new TProbe(nullptr, QStringLiteral("root"), &journal);
    auto* panel = new TProbe(root, QStringLiteral("panel"), &journal);
    new TProbe(panel, QStringLiteral("inner"), &journal);
    new TProbe(root, QStringLiteral("last"), &journal);
    // A plain delete: the owner's own destructor body runs before the mark,
    // its components are marked before any of them is freed.
    delete root;
    EXPECT_EQ(freesOnly(journal), (QStringList{"free root", "free last (destroying)",
                                               "free panel (destroying)", "free inner (destroying)"}));
}

TEST(ComponentOwnership, FreeNotificationAcrossOwnersClearsTheLink)
{
    QStringList journal;
    // Two separate owners, so sharing an owner cannot bring the notice from source to user; only
    // the FreeNotification request made in SetLink can.
    TComponent formA;
    TComponent formB;
    auto* source = new TProbe(&formA, QStringLiteral("source"), &journal);
    source->SetName(QStringLiteral("Source"));
    auto* user = new TProbe(&formB, QStringLiteral("user"), &journal);
    user->SetLink(source);
    EXPECT_TRUE(source->ComponentState().Contains(csFreeNotification));
    delete source;
    EXPECT_EQ(user->Link(), nullptr);

    // The other way round: the watcher goes first, the watched one must not
    // call it afterwards.
    auto* source2 = new TProbe(&formA, QStringLiteral("source2"), &journal);
    auto* user2 = new TProbe(&formB, QStringLiteral("user2"), &journal);
    user2->SetLink(source2);
    delete user2;
    delete source2;  // would touch freed memory if the link were kept
}

TEST(ComponentOwnership, InsertComponentMovesBetweenOwners)
{
    TComponent first;
    TComponent second;
    auto* c = new TComponent(&first);
    c->SetName(QStringLiteral("Moved"));
    // The move must take c off the first owner's list. Both owners are destroyed at the end of the
    // test, and a component listed in both would be freed twice.
    second.InsertComponent(c);
    EXPECT_EQ(first.ComponentCount(), 0);
    EXPECT_EQ(second.FindComponent(QStringLiteral("moved")), c);
    EXPECT_EQ(c->Owner(), &second);
}

TEST(ComponentNames, FindComponentIgnoresCase)
{
    TComponent owner;
    auto* qry = new TComponent(&owner);
    qry->SetName(QStringLiteral("QryEmpleados"));
    EXPECT_EQ(owner.FindComponent(QStringLiteral("qryempleados")), qry);
    EXPECT_EQ(owner.FindComponent(QStringLiteral("QRYEMPLEADOS")), qry);
    // A prefix of an existing name must not match; the whole name is compared.
    EXPECT_EQ(owner.FindComponent(QStringLiteral("Qry")), nullptr);
    EXPECT_EQ(owner.FindComponent(QString()), nullptr);
}

TEST(ComponentNames, DuplicateNameWithoutCaseIsRefusedAndNothingChanges)
{
    TComponent owner;
    auto* a = new TComponent(&owner);
    a->SetName(QStringLiteral("CdsMaster"));
    auto* b = new TComponent(&owner);
    b->SetName(QStringLiteral("Other"));
    try {
        b->SetName(QStringLiteral("CDSMASTER"));
        FAIL() << "duplicate name accepted";
    } catch (const EComponentError& e) {
        // The message quotes the spelling that was asked for, not the existing "CdsMaster".
        EXPECT_EQ(e.Message(), QStringLiteral("A component named CDSMASTER already exists."));
    }
    EXPECT_EQ(b->Name(), QStringLiteral("Other"));
    // Renaming to its own name in another case is fine.
    a->SetName(QStringLiteral("CDSMASTER"));
    // The duplicate search has to leave out the component being renamed, or a change of case would
    // collide with itself.
    EXPECT_EQ(a->Name(), QStringLiteral("CDSMASTER"));
    // Several unnamed components may share an owner.
    new TComponent(&owner);
    new TComponent(&owner);
    // The named a and b plus two unnamed components: empty names do not count as duplicates.
    EXPECT_EQ(owner.ComponentCount(), 4);
}

TEST(ComponentNames, InsertingADuplicateNameIsRefused)
{
    TComponent owner;
    TComponent other;
    (new TComponent(&owner))->SetName(QStringLiteral("Twin"));
    auto* twin = new TComponent(&other);
    twin->SetName(QStringLiteral("twin"));
    // "twin" collides with "Twin" because case is ignored. The refusal must come before anything
    // moves, so the component keeps its old owner and the target's count stays 1.
    EXPECT_THROW(owner.InsertComponent(twin), EComponentError);
    EXPECT_EQ(twin->Owner(), &other);
    EXPECT_EQ(owner.ComponentCount(), 1);
}

// The empty string is accepted, since it means unnamed, while a leading digit, a blank, a hyphen
// or a letter outside ASCII is refused.
TEST(ComponentNames, OnlyIdentifiersAreValidNames)
{
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {{"Btn1", true}, {"_x", true},   {"a_b_c", true}, {"1abc", false},
                 {"a b", false}, {"a-b", false}, {"año", false},  {"", true}};
    for (const Case& c : cases) {
        // A fresh component for each case, so an empty Name after a refusal shows that the
        // rejected text was not stored.
        TComponent comp;
        const QString name = QString::fromUtf8(c.name);
        if (c.valid) {
            EXPECT_NO_THROW(comp.SetName(name)) << c.name;
            EXPECT_EQ(comp.Name(), name);
        } else {
            EXPECT_THROW(comp.SetName(name), EComponentError) << c.name;
            EXPECT_EQ(comp.Name(), QString());
        }
    }
}

TEST(ComponentState, LoadingMarksOwnedComponentsAndLoadedRunsChildrenFirst)
{
    QStringList journal;
    TProbe form(nullptr, QStringLiteral("form"), &journal);
    auto* early = new TProbe(&form, QStringLiteral("early"), &journal);
    // One child exists before loading begins and one is added during it, which covers both ways of
    // receiving csLoading. EndLoading then calls Loaded on the children in creation order and on
    // the form last.
    form.BeginLoading();
    auto* late = new TProbe(&form, QStringLiteral("late"), &journal);
    EXPECT_TRUE(form.ComponentState().Contains(csLoading));
    EXPECT_TRUE(early->ComponentState().Contains(csLoading));
    EXPECT_TRUE(late->ComponentState().Contains(csLoading)) << "inserted during loading";
    form.EndLoading();
    EXPECT_EQ(journal, (QStringList{"loaded early", "loaded late", "loaded form"}));
    EXPECT_TRUE(early->wasLoadingInLoaded);
    EXPECT_TRUE(form.wasLoadingInLoaded);
    EXPECT_FALSE(form.ComponentState().Contains(csLoading));
    EXPECT_FALSE(late->ComponentState().Contains(csLoading));
}

TEST(ComponentClass, ClassNameExactAndInherits)
{
    TProbeChild child(nullptr, QStringLiteral("x"), nullptr);
    EXPECT_EQ(child.ClassName(), QStringLiteral("TProbeChild"));
    // ClassNameIs ignores case but matches only the exact class; InheritsFrom also accepts the
    // ancestors.
    EXPECT_TRUE(child.ClassNameIs(QStringLiteral("tprobechild")));
    EXPECT_FALSE(child.ClassNameIs(QStringLiteral("TProbe")));
    EXPECT_TRUE(child.InheritsFrom(QStringLiteral("TProbe")));
    EXPECT_TRUE(child.InheritsFrom(QStringLiteral("TComponent")));
    EXPECT_FALSE(child.InheritsFrom(QStringLiteral("TControl")));
    TProbe parent(nullptr, QStringLiteral("y"), nullptr);
    EXPECT_FALSE(parent.InheritsFrom(QStringLiteral("TProbeChild")));
}

TEST(ComponentProperties, ReadAndWrittenByNameWithoutCase)
{
    TProbe p(nullptr, QStringLiteral("p"), nullptr);
    SetPropValue(&p, QStringLiteral("caption"), QStringLiteral("Empleados"));
    SetPropValue(&p, QStringLiteral("COUNT"), 42);
    SetPropValue(&p, QStringLiteral("count"), QStringLiteral("7"));  // converted like the platform does
    p.SetPropValue(QStringLiteral("name"), QStringLiteral("FrmEmple"));
    p.SetPropValue(QStringLiteral("tag"), 3);
    EXPECT_EQ(p.Caption(), QStringLiteral("Empleados"));
    EXPECT_EQ(p.Count(), 7);
    EXPECT_EQ(p.Name(), QStringLiteral("FrmEmple"));
    EXPECT_EQ(p.Tag(), 3);
    EXPECT_EQ(GetPropValue(&p, QStringLiteral("CAPTION")), QVariant(QStringLiteral("Empleados")));
    EXPECT_TRUE(IsPublishedProp(&p, QStringLiteral("readonlyflag")));
    EXPECT_FALSE(IsPublishedProp(&p, QStringLiteral("objectName"))) << "Qt's own property is not published";
    // Inherited properties come first, then the probe's own in declaration order. Names keep their
    // declared spelling, whatever case was used to access them.
    EXPECT_EQ(p.PublishedProps(), (QStringList{"Name", "Tag", "Caption", "Count", "ReadOnlyFlag", "Align"}));
}

TEST(ComponentProperties, EnumerationsReadAsNamesAndAreWrittenFromNamesOrNumbers)
{
    TProbe p(nullptr, QStringLiteral("p"), nullptr);
    EXPECT_EQ(p.GetPropValue(QStringLiteral("Align")), QVariant(QStringLiteral("alNone")));
    p.SetPropValue(QStringLiteral("align"), QStringLiteral("alClient"));
    EXPECT_EQ(p.Align(), TProbe::alClient);
    EXPECT_EQ(p.GetPropValue(QStringLiteral("ALIGN")), QVariant(QStringLiteral("alClient")));
    p.SetPropValue(QStringLiteral("Align"), 1);
    EXPECT_EQ(p.Align(), TProbe::alTop);
    // An unknown enumeration name must fail before the setter runs, so the alTop written just
    // above stays.
    EXPECT_THROW(p.SetPropValue(QStringLiteral("Align"), QStringLiteral("alLeftish")), EPropertyError);
    EXPECT_EQ(p.Align(), TProbe::alTop);
}

TEST(ComponentProperties, BadAccessRaisesAndChangesNothing)
{
    TProbe p(nullptr, QStringLiteral("p"), nullptr);
    p.SetCount(5);
    EXPECT_THROW(p.GetPropValue(QStringLiteral("Missing")), EPropertyError);
    EXPECT_THROW(p.SetPropValue(QStringLiteral("Missing"), 1), EPropertyError);
    EXPECT_THROW(p.SetPropValue(QStringLiteral("ReadOnlyFlag"), false), EPropertyError);
    // The property exists and is writable, so the failure comes from the name check and arrives as
    // EComponentError rather than EPropertyError.
    EXPECT_THROW(p.SetPropValue(QStringLiteral("Name"), QStringLiteral("not valid")), EComponentError);
    EXPECT_EQ(p.Count(), 5);
    try {
        p.GetPropValue(QStringLiteral("Missing"));
    } catch (const EPropertyError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Property Missing does not exist"));
    }
}

}  // namespace

#include "test_component.moc"
