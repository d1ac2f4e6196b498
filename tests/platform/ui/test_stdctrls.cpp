// Standard controls on real widgets: label events that can be replaced and
// cleared, pop-up menus clicked with the mouse, images with their picture
// and balloon hint, published names, and item lists that change what the
// widget shows.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QToolButton>

#include "controls/ZsCmCod.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ItemStrings.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "support/QtPrinters.h"

namespace {

// Sends the event straight to the widget, without the window system, and returns once it has been
// handled. The held-buttons state is the one after the event, as Qt reports it: a release lists no
// buttons, a press lists its own.
void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

void ClickAt(QWidget* w, QPoint at)
{
    Mouse(w, QEvent::MouseButtonPress, at);
    Mouse(w, QEvent::MouseButtonRelease, at);
}

void Enter(QWidget* w)
{
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)));
    QCoreApplication::sendEvent(w, &e);
}

void Leave(QWidget* w)
{
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
}

// Each test gets a new form, and deleting it in TearDown takes along the controls created with it
// as owner. Components a test declares on the stack with this form as owner are destroyed before
// that, at the end of the test body.
class Controls : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = TForm::Create<TForm>(nullptr);
        form->SetBounds(0, 0, 300, 200);
    }
    void TearDown() override { delete form; }
    TForm* form = nullptr;
};

}  // namespace

TEST_F(Controls, LabelHandlersAreReadReplacedAndCleared)
{
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetCaption(QStringLiteral("Contratos"));
    label->SetAutoSize(false);
    label->SetBounds(0, 0, 80, 20);
    QStringList log;
    // Installs all four handlers at once. The tag is captured by value because the handlers
    // outlive this call; the log is shared by reference so entries from different handlers keep
    // their order.
    auto handlers = [&](const QString& tag) {
        label->OnClick = [&log, tag](TComponent*) { log << tag + ":click"; };
        label->OnMouseDown = [&log, tag](TComponent*, TMouseButton b, TShiftState s, int x, int y) {
            log << QStringLiteral("%1:down %2 %3 %4,%5")
                       .arg(tag)
                       .arg(b == mbRight ? "right" : "left")
                       .arg(s.Contains(ssRight)  ? "ssRight"
                            : s.Contains(ssLeft) ? "ssLeft"
                                                 : "-")
                       .arg(x)
                       .arg(y);
        };
        label->OnMouseEnter = [&log, tag](TComponent*) { log << tag + ":enter"; };
        label->OnMouseLeave = [&log, tag](TComponent*) { log << tag + ":leave"; };
    };
    // Plays one fixed sequence (enter, left click, right click, a left press released elsewhere,
    // leave) and returns what was logged, emptying the log so that the next run starts clean. The
    // right button yields a down entry but no click.
    auto act = [&] {
        QWidget* w = label->Widget();
        Enter(w);
        ClickAt(w, QPoint(3, 4));
        Mouse(w, QEvent::MouseButtonPress, QPoint(5, 6), Qt::RightButton);
        Mouse(w, QEvent::MouseButtonRelease, QPoint(5, 6), Qt::RightButton);
        // Released outside the label: no click.
        Mouse(w, QEvent::MouseButtonPress, QPoint(7, 7));
        // The label is 80 wide, so x = 500 is well outside it; the press is logged but the click
        // must not follow.
        Mouse(w, QEvent::MouseButtonRelease, QPoint(500, 7));
        Leave(w);
        const QStringList out = log;
        log.clear();
        return out;
    };

    EXPECT_FALSE(label->OnClick);
    handlers("A");
    EXPECT_TRUE(label->OnClick && label->OnMouseDown && label->OnMouseEnter && label->OnMouseLeave);
    EXPECT_EQ(act(), (QStringList{"A:enter", "A:down left ssLeft 3,4", "A:click", "A:down right ssRight 5,6",
                                  "A:down left ssLeft 7,7", "A:leave"}));

    // A handler kept aside and chained, as the information labels do.
    const TNotifyEvent saved = label->OnClick;
    handlers("B");
    label->OnClick = [&](TComponent* s) {
        log << "B:click";
        saved(s);
    };
    EXPECT_EQ(act(), (QStringList{"B:enter", "B:down left ssLeft 3,4", "B:click", "A:click",
                                  "B:down right ssRight 5,6", "B:down left ssLeft 7,7", "B:leave"}));

    // An empty handler is a normal state: the same mouse sequence must pass without calling
    // anything.
    label->OnClick = nullptr;
    label->OnMouseDown = nullptr;
    label->OnMouseEnter = nullptr;
    label->OnMouseLeave = nullptr;
    EXPECT_EQ(act(), QStringList());

    // What a handler raises goes to the application's handler, not past Qt.
    QString caught;
    Application->OnException = [&](QObject*, const Exception& e) { caught = e.Message(); };
    label->OnClick = [](TComponent*) { throw EDatabaseError(QStringLiteral("falla")); };
    ClickAt(label->Widget(), QPoint(2, 2));
    EXPECT_EQ(caught, QStringLiteral("falla"));
}

TEST_F(Controls, LabelCaptionAcceleratorFocusControlAndPublishedNames)
{
    auto* label = new TLabel(form);
    label->SetParent(form);
    auto* target = new TZsCmbCodigo(form);
    target->SetParent(form);
    // A single "&" marks the accelerator and is not shown, while "&&" stands for one real
    // ampersand. So the display text is "Nombre & apellido" and the accelerator is N.
    label->SetPropValue(QStringLiteral("caption"), QStringLiteral("&Nombre && apellido"));
    EXPECT_EQ(label->DisplayText(), QStringLiteral("Nombre & apellido"));
    EXPECT_EQ(label->Label()->text(), QStringLiteral("Nombre & apellido"));
    EXPECT_EQ(AccelChar(label->Caption()), QChar('N'));

    // The variant has to carry exactly a TWinControl*, not the derived class, because that is the
    // type it is read back as below. The link must also reach Qt as the label's buddy.
    label->SetPropValue(QStringLiteral("FocusControl"), QVariant::fromValue<TWinControl*>(target));
    EXPECT_EQ(label->FocusControl(), target);
    EXPECT_EQ(label->Label()->buddy(), target->Widget());
    EXPECT_EQ(label->GetPropValue(QStringLiteral("FocusControl")).value<TWinControl*>(), target);
    // Freeing the target must clear the label's link by itself; otherwise FocusControl would
    // return a dangling pointer.
    target->Free();
    EXPECT_EQ(label->FocusControl(), nullptr);

    const char* published[] = {"Caption", "Hint", "Cursor", "Color", "FocusControl"};
    for (const char* name : published)
        EXPECT_TRUE(label->IsPublishedProp(QString::fromLatin1(name))) << name;
    label->SetPropValue(QStringLiteral("Cursor"), crHandPoint);
    EXPECT_EQ(label->Widget()->cursor().shape(), Qt::PointingHandCursor);
    label->SetHint(QStringLiteral("ayuda"));
    EXPECT_EQ(label->GetPropValue(QStringLiteral("Hint")).toString(), QStringLiteral("ayuda"));

    // A button with no owner and no parent still has its published names and delivers clicks.
    TSpeedButton button(nullptr);
    EXPECT_TRUE(button.IsPublishedProp(QStringLiteral("Caption")));
    int clicks = 0;
    button.OnClick = [&](TComponent*) { ++clicks; };
    button.Button()->click();
    EXPECT_EQ(clicks, 1);
}

TEST_F(Controls, PopupItemClickedWithTheMouse)
{
    TPopupMenu popup(form);
    QStringList log;
    // The form owns each item and the name registers it there, which is how FindComponent can
    // later tell whether an item still exists. Add only decides its place in the menu.
    auto item = [&](const QString& name, const QString& caption, TMenuItem* parent) {
        auto* it = new TMenuItem(form);
        it->SetName(name);
        it->SetCaption(caption);
        it->OnClick = [&log, name](TComponent*) { log << name; };
        parent->Add(it);
        return it;
    };
    item("Nuevo", "&Nuevo", popup.Items());
    // The caption "-" makes this item a separator.
    item("Linea", "-", popup.Items());
    TMenuItem* borrar = item("Borrar", "&Borrar", popup.Items());
    TMenuItem* oculto = item("Oculto", "Oculto", popup.Items());
    oculto->SetVisible(false);
    TMenuItem* apagado = item("Apagado", "Apagado", popup.Items());
    apagado->SetEnabled(false);
    TMenuItem* mas = item("Mas", "Más", popup.Items());
    // Giving "Más" a child is what turns it into a submenu, checked below through its action's
    // menu.
    item("Sub", "Sub", mas);
    popup.OnPopup = [&](TComponent*) { log << "popup"; };

    popup.Popup(40, 50);
    QMenu* menu = popup.Menu();
    ASSERT_NE(menu, nullptr);
    // Hidden items get no action, so action positions differ from item positions: six items give
    // five actions, and "Más" is item 5 but action 4.
    QStringList shown;
    for (QAction* a : menu->actions())
        shown << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isEnabled() ? "" : "(off)"));
    EXPECT_EQ(shown, (QStringList{"&Nuevo", "-", "&Borrar", "Apagado(off)", "Más"}));
    ASSERT_EQ(menu->actions().at(4)->menu() != nullptr, true);

    // Action 2 is Borrar. The click goes to the centre of its rectangle, so the menu itself must
    // work out which item was hit; the geometry is asserted first because an invalid rectangle has
    // no useful centre.
    QAction* action = menu->actions().at(2);
    const QRect where = menu->actionGeometry(action);
    ASSERT_TRUE(where.isValid());
    ClickAt(menu, where.center());
    EXPECT_EQ(log, (QStringList{"popup", "Borrar"}));

    // A disabled item does nothing, even when called from code.
    log.clear();
    apagado->Click();
    EXPECT_TRUE(log.isEmpty());

    // The list operations.
    popup.Items()->Delete(popup.Items()->IndexOf(borrar));
    EXPECT_EQ(borrar->Parent(), nullptr);
    popup.Items()->Insert(0, borrar);
    EXPECT_EQ(popup.Items()->Items(0), borrar);
    // Find ignores case and the accelerator mark: "BORRAR" matches the caption "&Borrar".
    EXPECT_EQ(popup.Items()->Find(QStringLiteral("BORRAR")), borrar);
    EXPECT_THROW(popup.Items()->Items(99), EMenuError);
    // Borrar sits under the root items at this point, so adding the root to it would close a
    // cycle; it is refused.
    EXPECT_THROW(borrar->Add(popup.Items()), EMenuError);
    // Unlike Delete, Clear frees the items, which is why their names can no longer be found in the
    // form. After the root is cleared below, borrar must not be used.
    mas->Clear();
    EXPECT_EQ(mas->Count(), 0);
    EXPECT_EQ(form->FindComponent(QStringLiteral("Sub")), nullptr);
    popup.Items()->Clear();
    EXPECT_EQ(form->FindComponent(QStringLiteral("Borrar")), nullptr);
}

TEST_F(Controls, ImageShowsANamedBitmapAndItsBalloonHint)
{
    // The bitmap is registered as a function that draws it: a purple ground with one green pixel
    // at (8,8). It is loaded below in lower case, so resource names must ignore case.
    RegisterBitmap(QStringLiteral("ESTPRUEBA"), [] {
        QImage img(16, 16, QImage::Format_RGB32);
        img.fill(QColor(128, 0, 128));
        img.setPixel(8, 8, qRgb(0, 200, 0));
        return img;
    });
    auto* image = new TImage(form);
    image->SetParent(form);
    image->SetBounds(0, 0, 16, 16);
    image->Picture()->LoadFromResourceName(QStringLiteral("estprueba"));
    image->SetTransparent(true);
    // Grabbing the widget tests what is really painted. The green pixel must survive, while at
    // (1,1) it is enough that purple is gone, since what shows through depends on the background.
    const QImage shot = image->Widget()->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(8, 8)).rgb(), qRgb(0, 200, 0));
    EXPECT_NE(QColor(shot.pixel(1, 1)).rgb(), qRgb(128, 0, 128));  // the purple ground is cut out

    QStringList log;
    image->OnMouseDown = [&](TComponent*, TMouseButton, TShiftState, int x, int y) {
        log << QStringLiteral("down %1,%2").arg(x).arg(y);
    };
    Mouse(image->Widget(), QEvent::MouseButtonPress, QPoint(4, 5));
    EXPECT_EQ(log, QStringList{"down 4,5"});

    TImageList list(form);
    // clPurple is the same colour as the bitmap's ground, so the mask cuts out the ground and
    // keeps the green pixel.
    list.AddMasked(LoadBitmap(QStringLiteral("ESTPRUEBA")), clPurple);
    TBalloonHint balloon(form);
    balloon.SetImages(&list);
    balloon.SetImageIndex(0);
    balloon.SetTitle(QStringLiteral("Posee al menos un contrato activo."));
    image->SetHint(QStringLiteral("texto"));
    // The hint text is stored but gives no tooltip until ShowHint is on.
    EXPECT_EQ(image->ToolTipText(), QString());  // ShowHint is off
    image->SetShowHint(true);
    EXPECT_EQ(image->ToolTipText(), QStringLiteral("texto"));
    // A custom hint takes over from the plain text: the tooltip becomes HTML with the title in
    // bold and the picture embedded as PNG data, so it needs no file.
    image->SetCustomHint(&balloon);
    const QString html = image->ToolTipText();
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Posee al menos un contrato activo.</b>")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<img src=\"data:image/png;base64,"))) << html.toStdString();
    balloon.SetImageIndex(7);  // beyond the list: no picture
    EXPECT_FALSE(image->ToolTipText().contains(QStringLiteral("<img")));
}

TEST_F(Controls, ItemsAdapterChangesTheComboItemShown)
{
    auto* combo = new TZsCmbCodigo(form);
    combo->SetParent(form);
    combo->SetItems(QStringList{"Uno", "Dos", "Tres"});
    combo->SetItemIndex(1);
    EXPECT_EQ(combo->Combo()->currentText(), QStringLiteral("Dos"));

    // The way a translator reaches it: the published property by name.
    const QVariant v = combo->GetPropValue(QStringLiteral("Items"));
    // The variant holds a pointer to the combo's own list, not a copy, so each change made through
    // it shows in the widget at once. The type name is checked too, as the value is only found
    // under exactly TStrings*.
    TStrings* items = v.value<TStrings*>();
    ASSERT_NE(items, nullptr);
    EXPECT_STREQ(v.metaType().name(), "TStrings*");
    // Replacing the text of the current item must change what is shown and keep the selection at
    // 1.
    items->Put(1, QStringLiteral("Two"));
    EXPECT_EQ(combo->Combo()->currentText(), QStringLiteral("Two"));
    EXPECT_EQ(combo->Combo()->itemText(1), QStringLiteral("Two"));
    EXPECT_EQ(combo->GetPropValue(QStringLiteral("ItemIndex")).toInt(), 1);

    int changes = 0;
    combo->OnChange = [&](TComponent*) { ++changes; };
    items->Add(QStringLiteral("Cuatro"));
    // Inserting at the front moves the current item from 1 to 2. The selection follows the item,
    // so "Two" stays shown, and the count is 3 + 2 = 5.
    items->Insert(0, QStringLiteral("Cero"));
    EXPECT_EQ(combo->Combo()->count(), 5);
    EXPECT_EQ(combo->Combo()->currentText(), QStringLiteral("Two"));
    items->Delete(0);
    // Text ends every line with "\r\n", the last one included.
    EXPECT_EQ(items->Text(), QStringLiteral("Uno\r\nTwo\r\nTres\r\nCuatro\r\n"));
    int tag = 9;
    // The list stores just the pointer beside the string; the address of a local variable does as
    // a marker.
    items->PutObject(2, &tag);
    EXPECT_EQ(items->Objects(2), &tag);
    // Four items remain, so 3 is the last valid index and 4 is one too far.
    EXPECT_THROW(items->Put(4, QStringLiteral("x")), EStringListError);
    EXPECT_EQ(changes, 0);  // item changes are not user picks

    combo->SetPropValue(QStringLiteral("ItemIndex"), 3);
    EXPECT_EQ(combo->Combo()->currentText(), QStringLiteral("Cuatro"));
    TStringList other;
    other.Assign(QStringList{"a", "b"});
    // Assigning a list to the property replaces the four items with the contents of the other
    // list.
    combo->SetPropValue(QStringLiteral("Items"), QVariant::fromValue<TStrings*>(&other));
    EXPECT_EQ(combo->Combo()->count(), 2);
    EXPECT_EQ(combo->Combo()->itemText(1), QStringLiteral("b"));

    // An editable combo shows its current item's new text in the edit part.
    QComboBox editable;
    editable.setEditable(true);
    TComboBoxStrings adapter(&editable);
    adapter.Assign(QStringList{"x", "y"});
    editable.setCurrentIndex(0);
    adapter.Put(0, QStringLiteral("equis"));
    EXPECT_EQ(editable.currentText(), QStringLiteral("equis"));

    // A list box's lines the same way.
    QListWidget lista;
    TListWidgetStrings lines(&lista);
    // The final line break ends "b" and adds no empty third line, hence the count of 2 below.
    lines.SetText(QStringLiteral("a\nb\n"));
    lines.Put(0, QStringLiteral("A"));
    EXPECT_EQ(lista.item(0)->text(), QStringLiteral("A"));
    EXPECT_EQ(lines.Count(), 2);
}

TEST(ItemStrings, AWidgetGoneLeavesAnEmptyListThatRefusesChanges)
{
    // The widget is deleted while its adapter is still alive, which can happen because the adapter
    // does not own it. The adapter must notice: reading gives an empty list, while adding raises
    // instead of touching freed memory.
    auto* combo = new QComboBox;
    TComboBoxStrings items(combo);
    items.Add(QStringLiteral("a"));
    delete combo;
    EXPECT_EQ(items.Count(), 0);
    EXPECT_THROW(items.Add(QStringLiteral("b")), EInvalidOperation);
}
