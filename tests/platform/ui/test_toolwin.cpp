// The main menu (its items as the model of a Qt menu bar, shortcuts and
// moving items), the tool bar with a drop-down button, the status bar's
// panels, the scroll box's scrolled area, and the application events
// (hint, modal windows) with the application's handle and help file.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QToolButton>

#include "platform/ui/AppEvnts.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/ToolWin.h"
#include "support/QtPrinters.h"

namespace {

// Each test gets a fresh form from SetUp and gives it back in TearDown. The tests pass the form as
// owner for most of what they create, so they free just the components whose early removal is part
// of the check.
class ToolWinTest : public ::testing::Test {
protected:
    void SetUp() override { form = TForm::Create<TForm>(nullptr); }
    void TearDown() override { form->Free(); }
    TForm* form = nullptr;
};

// Owner and parent are separate arguments: the first is the component that owns the item, the
// second is the item under which it appears. Add puts the new item last among the parent's
// children, and the pointer is returned so that a test can change the item afterwards.
TMenuItem* Item(TComponent* owner, TMenuItem* parent, const QString& name, const QString& caption)
{
    auto* item = new TMenuItem(owner);
    item->SetName(name);
    item->SetCaption(caption);
    parent->Add(item);
    return item;
}

// Reduces Qt actions to strings that compare in one expectation. A separator becomes "-" whatever
// its own text is, so a model item with caption "-" must have turned into a real separator or into
// an action with that same text.
QStringList Texts(const QList<QAction*>& actions)
{
    QStringList t;
    for (QAction* a : actions)
        t << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return t;
}

TEST_F(ToolWinTest, MainMenuBarFollowsItsItems)
{
    auto* menu = new TMainMenu(form);
    TMenuItem* archivo = Item(form, menu->Items(), "Archivo", "&Archivo");
    TMenuItem* imprimir = Item(form, archivo, "Imprimir", "Imprimir");
    Item(form, archivo, "Linea", "-");
    TMenuItem* oculto = Item(form, archivo, "Oculto", "Oculto");
    oculto->SetVisible(false);
    TMenuItem* ayuda = Item(form, menu->Items(), "Ayuda", "?");
    // The shortcut travels as a plain int holding Qt's key combination. The action on the bar must
    // later give back the equal QKeySequence.
    ayuda->SetShortCut(int(Qt::CTRL | Qt::Key_F1));
    Item(form, ayuda, "Acerca", "Acerca de");
    TMenuItem* nuevo = Item(form, menu->Items(), "Parametros", "&Parámetros");
    // Parametros was added last, at index 2. Taking the index of Ayuda, which is 1, pushes Ayuda
    // to 2 and gives the order Archivo, Parametros, Ayuda.
    nuevo->SetMenuIndex(ayuda->MenuIndex());

    QStringList orden;
    for (int i = 0; i < menu->Items()->Count(); ++i)
        orden << menu->Items()->Items(i)->Name();
    EXPECT_EQ(orden, (QStringList{"Archivo", "Parametros", "Ayuda"}));

    QMenuBar* bar = menu->MenuBar(form->Widget());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(Texts(bar->actions()), (QStringList{"&Archivo", "&Parámetros", "?"}));
    QMenu* sub = bar->actions()[0]->menu();
    ASSERT_NE(sub, nullptr);
    // Archivo has three children in the model but two actions here, because an invisible item gets
    // no action in the built menu.
    EXPECT_EQ(Texts(sub->actions()), (QStringList{"Imprimir", "-"}));
    EXPECT_EQ(bar->actions()[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F1));

    int clicks = 0;
    // The handler is set after the bar was built, so the action has to look up OnClick when it is
    // triggered. A copy taken while building would leave the count at 0.
    imprimir->OnClick = [&clicks](TComponent*) { ++clicks; };
    sub->actions()[0]->trigger();
    EXPECT_EQ(clicks, 1);

    // Changing the model and rebuilding changes the bar.
    archivo->SetVisible(false);
    // With three items the move ends at index 2, giving Archivo, Ayuda, Parametros. Archivo is now
    // hidden, so the rebuilt bar shows two entries.
    nuevo->SetMenuIndex(99);  // clamped to the end
    menu->Rebuild();
    // The bar is fetched again and its actions read anew, as Rebuild may have replaced the ones
    // reached through the earlier pointers.
    EXPECT_EQ(Texts(menu->Bar()->actions()), (QStringList{"?", "&Parámetros"}));
    TMenuItem loose(nullptr);
    loose.SetMenuIndex(3);  // no parent: nothing
    EXPECT_EQ(loose.MenuIndex(), -1);
}

TEST_F(ToolWinTest, ToolBarPlacesButtonsAndDropsDownItsMenu)
{
    auto* bar = new TToolBar(form);
    bar->SetParent(form);
    bar->SetButtonWidth(30);
    auto* a = new TToolButton(form);
    a->SetParent(bar);
    auto* sep = new TToolButton(form);
    // The separator gets its style before its parent, while the drop-down button below gets them
    // the other way round. The positions must come out right in both orders.
    sep->SetStyle(tbsSeparator);
    sep->SetParent(bar);
    auto* filtro = new TToolButton(form);
    filtro->SetParent(bar);
    filtro->SetStyle(tbsDropDown);
    EXPECT_EQ(bar->ButtonCount(), 3);
    EXPECT_EQ(a->Left(), 0);
    EXPECT_EQ(sep->Left(), 30);
    // The first button covers 0 to 30 and the separator starts at 30. The next button at 38 means
    // that a separator takes 8 pixels and not the bar's button width.
    EXPECT_EQ(filtro->Left(), 38);
    EXPECT_GT(filtro->Width(), 30);

    auto* popup = new TPopupMenu(form);
    int popups = 0;
    // The handler empties the menu before filling it, so opening it repeatedly would not pile up
    // items. It captures locals by reference, which holds because the popup is freed before the
    // test ends.
    popup->OnPopup = [&](TComponent*) {
        ++popups;
        popup->Items()->Clear();
        Item(form, popup->Items(), "F1", "Empleados activos");
        Item(form, popup->Items(), "F2", "Retirados");
    };
    EXPECT_EQ(filtro->DropDown(), nullptr);
    filtro->SetDropdownMenu(popup);
    // DropDown must run OnPopup before it builds the QMenu: the items expected in the returned
    // menu exist only once the handler has added them.
    QMenu* shown = filtro->DropDown();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(Texts(shown->actions()), (QStringList{"Empleados activos", "Retirados"}));
    EXPECT_EQ(filtro->Button()->popupMode(), QToolButton::MenuButtonPopup);

    int clicks = 0;
    a->OnClick = [&clicks](TComponent*) { ++clicks; };
    a->Button()->click();
    EXPECT_EQ(clicks, 1);

    auto* images = new TImageList(form);
    // A strip of 16 by 16 yields a single picture, so index 0 is the one valid index and 5 lies
    // past the end.
    QImage strip(16, 16, QImage::Format_ARGB32);
    strip.fill(Qt::red);
    images->Add(strip);
    bar->SetImages(images);
    a->SetImageIndex(0);
    EXPECT_FALSE(a->Button()->icon().isNull());
    filtro->SetImageIndex(5);  // beyond the list: no picture
    EXPECT_TRUE(filtro->Button()->icon().isNull());
    // Freeing the menu must also clear the button's reference to it. Otherwise DropDown would
    // follow a pointer to a destroyed popup.
    popup->Free();
    EXPECT_EQ(filtro->DropdownMenu(), nullptr);
    EXPECT_EQ(filtro->DropDown(), nullptr);
}

TEST_F(ToolWinTest, StatusBarShowsItsPanelsOrTheSimpleText)
{
    auto* status = new TStatusBar(form);
    status->SetParent(form);
    status->SetBounds(0, 0, 300, 19);
    TStatusPanel* uno = status->Panels()->Add();
    uno->SetWidth(100);
    TStatusPanel* dos = status->Panels()->Add();
    uno->SetText("Conectado");
    dos->SetText("3 registros");
    EXPECT_EQ(status->Panels()->Count(), 2);
    EXPECT_EQ(status->ShownText(0), "Conectado");
    EXPECT_EQ(status->ShownText(1), "3 registros");
    EXPECT_EQ(dos->Index(), 1);
    status->SetSimpleText("Copiando ...");
    // Setting the simple text alone does not switch the display; this flag does. In simple mode
    // position 0 shows the simple text and position 1 is empty, while the panels keep their own
    // texts for when the flag is cleared.
    status->SetSimplePanel(true);
    EXPECT_EQ(status->ShownText(0), "Copiando ...");
    EXPECT_EQ(status->ShownText(1), "");
    status->SetSimplePanel(false);
    EXPECT_EQ(status->ShownText(1), "3 registros");
    // Two panels make 0 and 1 the valid indexes. Items throws outside them, whereas ShownText
    // answers an empty string for a panel that is gone.
    EXPECT_THROW(status->Panels()->Items(2), EListError);
    status->Panels()->Clear();
    EXPECT_EQ(status->ShownText(0), "");
}

TEST_F(ToolWinTest, ScrollBoxAreaTakesEveryChild)
{
    auto* box = new TScrollBox(form);
    box->SetParent(form);
    box->SetBounds(0, 0, 200, 100);
    auto* lejos = new TPanel(form);
    lejos->SetParent(box);
    // The right edge falls at 150 + 120 = 270 and the bottom at 300 + 40 = 340, both outside the
    // box of 200 by 100, so the scrolled area has to grow to reach them.
    lejos->SetBounds(150, 300, 120, 40);
    EXPECT_EQ(lejos->Widget()->parentWidget(), box->ClientWidget());
    EXPECT_NE(box->ClientWidget(), box->Widget());
    const QSize size = box->ContentSize();
    EXPECT_GE(size.width(), 270);
    EXPECT_GE(size.height(), 340);
    EXPECT_EQ(box->ControlCount(), 1);
    // The panel leaves the box before it is freed, and the content height must then fall back to
    // no more than the box's own 100.
    lejos->SetParent(nullptr);
    lejos->Free();
    EXPECT_LE(box->ContentSize().height(), 100);
}

TEST_F(ToolWinTest, ApplicationEventsGetHintsAndModalWindowsWhileTheyLive)
{
    QStringList seen;
    auto* events = new TApplicationEvents(form);
    // The handler reads the hint back through ApplicationHint, so the new text must be stored
    // before the event fires.
    events->OnHint = [&seen](TComponent*) { seen << "hint:" + ApplicationHint(); };
    events->OnModalBegin = [&seen](TComponent*) { seen << "begin"; };
    events->OnModalEnd = [&seen](TComponent*) { seen << "end"; };
    SetApplicationHint("Copiar Registro");
    EXPECT_EQ(seen, QStringList{"hint:Copiar Registro"});
    SetApplicationHandle(0x1234);
    EXPECT_EQ(ApplicationHandle(), 0x1234u);
    SetApplicationHelpFile("ayuda.chm");
    EXPECT_EQ(ApplicationHelpFile(), "ayuda.chm");

    // The answer is queued before the box is opened, so MessageBox returns IDYES without anyone
    // pressing a button. The box still counts as a modal window and adds "begin" and "end".
    TDialogService::Instance().ExpectMessage(IDYES, "Seguro");
    EXPECT_EQ(Application->MessageBox("¿Seguro?", "X", MB_YESNO), IDYES);
    EXPECT_EQ(seen, (QStringList{"hint:Copiar Registro", "begin", "end"}));

    // Once freed, the component's handlers are never called again.
    events->Free();
    TDialogService::Instance().ExpectMessage(mrOk);
    ShowMessage("Listo");
    SetApplicationHint("otro");
    // The message and the new hint would have added three more entries had the freed component
    // still been registered.
    EXPECT_EQ(seen.size(), 3);
    // The handle and help file belong to the application and outlive the form, so they are put
    // back for the tests that follow.
    SetApplicationHandle(0);
    SetApplicationHelpFile(QString());
}

}  // namespace
