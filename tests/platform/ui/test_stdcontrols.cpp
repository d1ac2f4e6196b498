// The standard windowed controls headless: published properties by name,
// colours with clNone, tab order, buttons closing a modal form, radio groups
// without a choice, list and combo items, page-control tabs, and the line
// between windowed and graphic controls.
#include <gtest/gtest.h>

#include "platform/ui/Buttons.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/StdCtrls.h"
#include "support/QtPrinters.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>

#include <functional>

namespace {

// The form owns the new control even when another parent is given, so make<TEdit>(form, panel)
// sits inside the panel but still counts among the form's components. Callers keep a borrowed
// pointer and don't delete it themselves.
template <class T>
T* make(TForm& form, TWinControl* parent = nullptr)
{
    auto* c = new T(&form);
    c->SetParent(parent ? parent : &form);
    return c;
}

// Every maker adds to the same form, so the controls pile up as siblings. Each one is checked
// right after it is made, and a new windowed control type is covered by adding one more maker to
// the list.
TEST(StdControls, EveryWindowedControlPublishesCaptionColorAndTabOrder)
{
    TForm form(nullptr);
    const QList<std::function<TStdControl*()>> makers = {
        [&] { return make<TEdit>(form); },        [&] { return make<TMemo>(form); },
        [&] { return make<TButton>(form); },      [&] { return make<TBitBtn>(form); },
        [&] { return make<TCheckBox>(form); },    [&] { return make<TRadioGroup>(form); },
        [&] { return make<TGroupBox>(form); },    [&] { return make<TPanel>(form); },
        [&] { return make<TListBox>(form); },     [&] { return make<TComboBox>(form); },
        [&] { return make<TPageControl>(form); },
    };
    for (const auto& maker : makers) {
        TStdControl* c = maker();
        SCOPED_TRACE(c->ClassName().toStdString());
        for (const char* prop : {"Caption", "Color", "TabOrder", "Enabled", "Left"})
            EXPECT_TRUE(c->IsPublishedProp(prop)) << prop;
        // Written as "caption" and read back as "Caption": looking up a published name must ignore
        // case.
        c->SetPropValue("caption", "Hola");
        EXPECT_EQ(c->GetPropValue("Caption"), QVariant("Hola"));
        // The colour goes in as an int through the published property and must come out in three
        // places: the typed getter, the widget's Window palette role, and the auto-fill flag that
        // makes Qt paint that role behind a child widget.
        c->SetPropValue("Color", int(clInfoBk));
        EXPECT_EQ(c->Color(), clInfoBk);
        EXPECT_EQ(c->Widget()->palette().color(QPalette::Window), ColorToQColor(clInfoBk));
        EXPECT_TRUE(c->Widget()->autoFillBackground());
        // clNone is kept as the control's colour but turns the fill off, so going from a real
        // colour back to none must undo the flag set above.
        c->SetColor(clNone);
        EXPECT_EQ(c->Color(), clNone);
        EXPECT_FALSE(c->Widget()->autoFillBackground());
        c->Font()->SetSize(14);
        EXPECT_EQ(c->Widget()->font().pointSize(), 14);
        EXPECT_TRUE(qobject_cast<TWinControl*>(c));
    }
}

TEST(StdControls, GraphicControlsAreNotWindowed)
{
    TForm form(nullptr);
    // Graphic controls still have a real widget underneath, so the difference has to show
    // elsewhere: in the class they cast to and in a focus policy that keeps the keyboard away from
    // them.
    const QList<TControl*> graphic{make<TLabel>(form), make<TSpeedButton>(form), make<TImage>(form),
                                   make<TBevel>(form)};
    for (TControl* c : graphic) {
        SCOPED_TRACE(c->ClassName().toStdString());
        EXPECT_TRUE(qobject_cast<TGraphicControl*>(c));
        EXPECT_FALSE(qobject_cast<TWinControl*>(c));
        EXPECT_EQ(c->Widget()->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_FALSE(qobject_cast<TGraphicControl*>(make<TEdit>(form)));
}

TEST(StdControls, TabOrderNumbersSiblingsAndFollowsMoves)
{
    TForm form(nullptr);
    auto* a = make<TEdit>(form);
    auto* label = make<TLabel>(form);  // not windowed: no number
    auto* b = make<TButton>(form);
    auto* c = make<TCheckBox>(form);
    auto* panel = make<TPanel>(form);
    auto* inner = make<TEdit>(form, panel);
    (void)label;
    EXPECT_EQ(a->TabOrder(), 0);
    EXPECT_EQ(b->TabOrder(), 1);
    EXPECT_EQ(c->TabOrder(), 2);
    EXPECT_EQ(panel->TabOrder(), 3);
    EXPECT_EQ(inner->TabOrder(), 0);  // numbered within its own parent

    // Moving to 0 inserts and shifts the others: a0 b1 c2 panel3 becomes c0 a1 b2 panel3.
    c->SetTabOrder(0);
    EXPECT_EQ(c->TabOrder(), 0);
    EXPECT_EQ(a->TabOrder(), 1);
    EXPECT_EQ(b->TabOrder(), 2);
    // A number beyond the last sibling is clamped. The order c0 a1 b2 panel3 becomes c0 b1 panel2
    // a3, with no gap left where a was.
    a->SetTabOrder(99);  // past the end: last
    EXPECT_EQ(a->TabOrder(), 3);
    EXPECT_EQ(panel->TabOrder(), 2);

    // Moving a control to another parent closes the gap it leaves.
    b->SetParent(panel);
    // In the panel, b lines up after inner, which holds 0. The siblings left on the form close up
    // from c0 b1 panel2 a3 to c0 panel1 a2.
    EXPECT_EQ(b->TabOrder(), 1);
    EXPECT_EQ(c->TabOrder(), 0);
    EXPECT_EQ(panel->TabOrder(), 1);
    EXPECT_EQ(a->TabOrder(), 2);
}

TEST(StdControls, ButtonsSetTheModalResultOfTheirForm)
{
    // Each row builds its own button on the form it is handed. An empty caption means the caption
    // is not checked for that row.
    struct Case {
        const char* what;
        std::function<TButton*(TForm&)> make;
        TModalResult expected;
        QString caption;
    };
    const Case cases[] = {
        {"plain with a result",
         [](TForm& f) {
             auto* b = make<TButton>(f);
             b->SetModalResult(mrYes);
             return b;
         },
         mrYes, ""},
        {"plain without a result", [](TForm& f) { return make<TButton>(f); }, mrNone, ""},
        {"kind OK",
         [](TForm& f) {
             auto* b = make<TBitBtn>(f);
             b->SetKind(bkOK);
             return b;
         },
         mrOk, "OK"},
        {"kind Cancel, caption set afterwards",
         [](TForm& f) {
             auto* b = make<TBitBtn>(f);
             // Here the kind arrives as an int through the published property, and it must bring
             // the same modal result and caption handling as the SetKind call in the row above.
             b->SetPropValue("Kind", int(bkCancel));
             return b;
         },
         mrCancel, "Cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh form for each row keeps the modal result of one button from showing up in the
        // next, which matters most for the row that expects mrNone.
        TForm form(nullptr);
        TButton* b = c.make(form);
        int clicks = 0;
        // The check runs inside the handler because the order matters: a handler can only read or
        // override the form's result if the button has stored it already.
        b->OnClick = [&](TComponent* sender) {
            EXPECT_EQ(sender, b);
            EXPECT_EQ(form.ModalResult(), c.expected);  // set before OnClick
            ++clicks;
        };
        if (!c.caption.isEmpty())
            EXPECT_EQ(b->Caption(), c.caption);
        // Clicking the Qt button rather than calling the wrapper's Click() also tests the
        // connection between the widget's signal and OnClick.
        b->Button()->click();  // as the user does
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(form.ModalResult(), c.expected);
    }

    TForm form(nullptr);
    auto* cancel = make<TBitBtn>(form);
    // A kind sets more than the result and caption: bkCancel marks the button as the Cancel one
    // and leaves Default off, while bkOK makes it the default down to the Qt button.
    cancel->SetKind(bkCancel);
    EXPECT_TRUE(cancel->Cancel());
    EXPECT_FALSE(cancel->Default());
    auto* ok = make<TBitBtn>(form);
    ok->SetKind(bkOK);
    EXPECT_TRUE(ok->Default());
    EXPECT_TRUE(ok->Button()->isDefault());
    // A kind outside the known values is refused with an exception even when it comes in by
    // property name.
    EXPECT_THROW(ok->SetPropValue("Kind", 99), EInvalidOperation);
}

TEST(StdControls, ADefaultButtonClosesAModalFormThroughTheDialogService)
{
    auto* form = TForm::Create<TForm>(nullptr);
    auto* ok = make<TButton>(*form);
    ok->SetModalResult(mrOk);
    // The callback has to be registered before ShowModal, because it plays the user: it clicks OK
    // while the form is modal. The button's mrOk then ends the modal state and becomes ShowModal's
    // return value.
    TDialogService::Instance().ExpectModal([&](TForm*) { ok->Click(); });
    EXPECT_EQ(form->ShowModal(), mrOk);
    form->Free();
}

TEST(StdControls, RadioGroupItemIndexIsMinusOneForNone)
{
    TForm form(nullptr);
    auto* g = make<TRadioGroup>(form);
    EXPECT_EQ(g->ItemIndex(), -1);
    g->Items()->Add("Uno");
    g->Items()->Add("Dos");
    g->Items()->Add("Tres");
    // An assertion that stops the test, since the loop below dereferences the buttons.
    ASSERT_NE(g->Button(2), nullptr);
    struct Case {
        int set;
        int expected;
    };
    // With three items the valid indexes are 0 to 2. Both 3 and -7 end as -1, so anything out of
    // range clears the choice instead of keeping the old one. Valid and invalid values alternate,
    // so the clearing starts from a checked button.
    for (const Case& c : {Case{1, 1}, Case{3, -1}, Case{0, 0}, Case{-1, -1}, Case{-7, -1}, Case{2, 2}}) {
        g->SetPropValue("ItemIndex", c.set);
        EXPECT_EQ(g->ItemIndex(), c.expected) << c.set;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(static_cast<QAbstractButton*>(g->Button(i))->isChecked(), i == c.expected);
    }
    // The counter is attached after the assignments above, so it sees just the user's click, which
    // moves the choice from 2 to 0.
    int clicks = 0;
    g->OnClick = [&](TComponent*) { ++clicks; };
    static_cast<QAbstractButton*>(g->Button(0))->click();
    EXPECT_EQ(g->ItemIndex(), 0);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(static_cast<QAbstractButton*>(g->Button(2))->isChecked());

    // Fewer items than the chosen index: nothing is chosen.
    g->SetItemIndex(2);
    g->Items()->Delete(2);
    EXPECT_EQ(g->ItemIndex(), -1);
    g->SetCaption("Opciones");
    EXPECT_EQ(g->GroupBox()->title(), "Opciones");
}

TEST(StdControls, EditsListsAndCombosKeepTheirValues)
{
    TForm form(nullptr);
    auto* e = make<TEdit>(form);
    int changes = 0;
    // Setting the text from code counts as a change too, so a single assignment fires OnChange
    // once.
    e->OnChange = [&](TComponent*) { ++changes; };
    e->SetPropValue("Text", "abc");
    EXPECT_EQ(e->Caption(), "abc");
    EXPECT_EQ(changes, 1);
    // The limit also cuts text set from code: "xyz" with a maximum of 2 leaves "xy".
    e->SetMaxLength(2);
    e->Edit()->setText("xyz");
    EXPECT_EQ(e->Text(), "xy");

    auto* m = make<TMemo>(form);
    m->Lines()->Add("uno");
    m->Lines()->Add("dos");
    EXPECT_EQ(m->Lines()->Count(), 2);
    // Lines are joined with a bare "\n" and no break after the last one, while SetText below
    // accepts "\r\n" and leaves no stray "\r" in the lines.
    EXPECT_EQ(m->Text(), "uno\ndos");
    m->SetText("a\r\nb\r\nc");
    EXPECT_EQ(m->Lines()->Strings(2), "c");

    auto* l = make<TListBox>(form);
    l->Items()->Add("a");
    l->Items()->Add("b");
    l->SetItemIndex(1);
    EXPECT_EQ(l->ItemIndex(), 1);
    l->SetItemIndex(5);
    EXPECT_EQ(l->ItemIndex(), -1);

    auto* cb = make<TComboBox>(form);
    cb->Items()->Add("rojo");
    cb->Items()->Add("verde");
    cb->SetItemIndex(1);
    EXPECT_EQ(cb->Text(), "verde");
    // Text that matches no item is kept as typed and drops the item index to -1. After the switch
    // to csDropDownList, the text "rojo" selects the matching item 0 instead.
    cb->SetText("azul");
    EXPECT_EQ(cb->ItemIndex(), -1);
    EXPECT_EQ(cb->Text(), "azul");
    cb->SetStyle(csDropDownList);
    cb->SetText("rojo");
    EXPECT_EQ(cb->ItemIndex(), 0);

    auto* ch = make<TCheckBox>(form);
    int clicks = 0;
    ch->OnClick = [&](TComponent*) { ++clicks; };
    // Checking from code fires OnClick, but only when the state really changes: two calls, one
    // click.
    ch->SetChecked(true);
    ch->SetChecked(true);
    EXPECT_EQ(clicks, 1);
    // The grayed state is refused until AllowGrayed is on, and the failed call must leave the box
    // checked as it was.
    EXPECT_THROW(ch->SetState(cbGrayed), EInvalidOperation);
    EXPECT_TRUE(ch->Checked());
    ch->SetAllowGrayed(true);
    ch->SetState(cbGrayed);
    EXPECT_EQ(ch->State(), cbGrayed);
}

TEST(StdControls, PageControlKeepsPagesTabsAndTheActivePage)
{
    TForm form(nullptr);
    auto* pc = make<TPageControl>(form);
    EXPECT_EQ(pc->ActivePage(), nullptr);
    QList<TTabSheet*> pages;
    for (const char* caption : {"General", "Detalle", "Notas"}) {
        // The form owns the sheet; SetPageControl is what puts it among the pages. The caption is
        // set before that and must still reach the tab.
        auto* t = new TTabSheet(&form);
        t->SetCaption(caption);
        t->SetPageControl(pc);
        pages.append(t);
    }
    ASSERT_EQ(pc->PageCount(), 3);
    EXPECT_EQ(pc->ActivePage(), pages[0]);  // the first page added
    EXPECT_EQ(pc->TabBar()->tabText(1), "Detalle");
    EXPECT_EQ(pages[2]->PageIndex(), 2);
    EXPECT_THROW(pc->Pages(3), EListError);

    // A child of a page is parented inside it.
    auto* edit = make<TEdit>(form, pages[1]);
    EXPECT_TRUE(pages[1]->ContainsControl(edit));

    // Hiding a tab does not remove or renumber its page, so this one keeps index 1 in the stack
    // and in the tab bar.
    pages[1]->SetTabVisible(false);
    pc->SetActivePage(pages[1]);  // a page whose tab is hidden can still be active
    EXPECT_EQ(pc->ActivePageIndex(), 1);
    EXPECT_EQ(pc->Stack()->currentWidget(), pages[1]->Widget());
    EXPECT_FALSE(pc->TabBar()->isTabVisible(1));

    int changes = 0;
    pc->OnChange = [&](TComponent*) { ++changes; };
    // The tab bar's signal is emitted by hand to stand for the user's click. OnChange was attached
    // after the SetActivePage call above, so the count covers this switch alone.
    emit pc->TabBar()->tabBarClicked(2);
    EXPECT_EQ(pc->ActivePage(), pages[2]);
    EXPECT_EQ(changes, 1);

    // This second control lives on the stack and leaves before the form does. It is alive at both
    // component counts below, so it does not affect their difference.
    TPageControl other(&form);
    EXPECT_THROW(other.SetActivePage(pages[0]), EInvalidOperation);

    // Freeing the active page leaves none active; freeing the control frees
    // the rest.
    pages[2]->Free();
    EXPECT_EQ(pc->ActivePage(), nullptr);
    EXPECT_EQ(pc->PageCount(), 2);
    // Taken after the third page is gone, so the drop of 4 is made of the control, pages 0 and 1,
    // and the edit, which the form owns but which goes with the page it sits in.
    const int before = form.ComponentCount();
    pc->Free();
    EXPECT_EQ(form.ComponentCount(), before - 4);  // the control, two pages, the edit
}

}  // namespace
