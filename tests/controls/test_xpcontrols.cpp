// The owner-drawn button and check box: the gradient they paint with, their
// looks at a few key pixels, and their input rules on headless forms (mouse,
// keys, the form's dialog keys, accelerators and the modal result), which
// the platform's own TButton shares.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "controls/XPGraphUtil.h"
#include "controls/xpButton.h"
#include "controls/xpCheckBox.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdControls.h"

namespace {

QColor rgb(int r, int g, int b)
{
    return QColor(r, g, b);
}

QColor at(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// Paints the control into an image without needing a screen. The format has no alpha, so pixels
// can be compared directly with opaque colours.
QImage render(TControl* control)
{
    return control->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Delivers the event straight to the widget and returns once it has been handled, so the state can
// be checked on the next line. A release reports no buttons held, as Qt expects of the buttons
// state after the last one goes up.
void send(QWidget* w, QEvent::Type type, Qt::MouseButton button = Qt::LeftButton)
{
    const QPointF p(5, 5);
    QMouseEvent e(type, p, w->mapToGlobal(p), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The tests move no real mouse, so hovering has to be announced with an event of its own; leave()
// below is its counterpart.
void enter(QWidget* w)
{
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(w, &e);
}

void leave(QWidget* w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// Each test works on its own form. What the buttons do is collected in clicks, by caption and in
// order, so one comparison shows who answered and how often.
class XpControls : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = TForm::Create<TForm>(nullptr);
        form->SetBounds(0, 0, 400, 200);
    }
    // Takes along the controls the tests created on the form, so they are not deleted one by one.
    void TearDown() override { delete form; }

    // Focus and dialog keys need an active window, and processing the pending events lets the
    // activation and the first layout take effect. Tests call this after creating their buttons.
    void showAndActivate()
    {
        form->Show();
        QApplication::setActiveWindow(form->Widget());
        QApplication::processEvents();
    }

    TxpButton* button(const QString& caption, int left = 10)
    {
        auto* b = new TxpButton(form);
        b->SetParent(form);
        b->SetCaption(caption);
        b->SetLeft(left);
        b->SetTop(10);
        // The caption is read at the time of the click and recorded as set, accelerator mark
        // included: "&Guardar", not "Guardar".
        b->OnClick = [this, b](TComponent*) { clicks << b->Caption(); };
        return b;
    }
    TEdit* edit()
    {
        // Placed below the row of buttons. It serves as a focused control that is no button, from
        // which the form's dialog keys are sent.
        auto* e = new TEdit(form);
        e->SetParent(form);
        e->SetBounds(10, 100, 100, 21);
        return e;
    }

    TForm* form = nullptr;
    QStringList clicks;
};

}  // namespace

// ---- gradient ----

TEST(GradientFillRect, BandsRemaindersAndDirections)
{
    // The differences are 255, 100 and 3, so halfway gives 127.5, 50 and 1.5. Going up from the
    // start this becomes 128, 50 and 2; going down from the end, 255-128=127, 50 and 3-2=1. The
    // two directions thus have different middle colours.
    const TColor S = RGB(0, 0, 0);
    const TColor E = RGB(255, 100, 3);
    // Halves round away from zero: from the start up, from the end down.
    const QColor s(0, 0, 0), e(255, 100, 3), mid(128, 50, 2), midDown(127, 50, 1);
    struct Case {
        const char* name;
        TRect rect;
        TFillDirection dir;
        int colors;
        // The size divided by the number of colours, rounded down, gives the band width: 10 pixels
        // in 3 colours are bands of 3 with 1 pixel over. For the reversed directions the list
        // still runs from the top or left, where the end colour is.
        QList<QColor> expected;  // along the direction, one a pixel
    } cases[] = {
        {"two colours, 10 high", Rect(0, 0, 3, 10), fdTopToBottom, 2, {s, s, s, s, s, e, e, e, e, e}},
        {"three colours, remainder in the end colour",
         Rect(0, 0, 3, 10),
         fdTopToBottom,
         3,
         {s, s, s, mid, mid, mid, e, e, e, e}},
        {"bottom to top starts from the end colour, remainder in the start colour",
         Rect(0, 0, 3, 10),
         fdBottomToTop,
         3,
         {e, e, e, midDown, midDown, midDown, s, s, s, s}},
        {"left to right", Rect(0, 0, 10, 3), fdLeftToRight, 2, {s, s, s, s, s, e, e, e, e, e}},
        {"right to left",
         Rect(0, 0, 10, 3),
         fdRightToLeft,
         3,
         {e, e, e, midDown, midDown, midDown, s, s, s, s}},
        {"one pixel high: no band, one remainder pixel", Rect(0, 0, 3, 1), fdTopToBottom, 5, {e}},
        {"fewer than two colours fill with the start colour",
         Rect(0, 0, 3, 4),
         fdTopToBottom,
         1,
         {s, s, s, s}},
        {"more colours than pixels: one band a pixel", Rect(0, 0, 3, 3), fdTopToBottom, 200, {s, mid, e}},
    };
    for (const Case& c : cases) {
        QImage image(12, 12, QImage::Format_RGB32);
        // White occurs in none of the expected gradients, so a pixel the fill missed or should not
        // have touched stands out.
        image.fill(Qt::white);
        {
            // The canvas lives in its own block so that it is finished with the image before the
            // pixels are read.
            TCanvas canvas(&image);
            GradientFillRect(&canvas, c.rect, S, E, c.dir, quint8(c.colors));
        }
        const bool vertical = c.dir == fdTopToBottom || c.dir == fdBottomToTop;
        for (int i = 0; i < c.expected.size(); ++i) {
            // Samples one line of pixels along the gradient, one pixel in from the edge where the
            // rectangle is wide enough.
            const int x = vertical ? 1 : i;
            const int y = vertical ? i : 1;
            EXPECT_EQ(at(image, x, y), c.expected[i]) << c.name << " pixel " << i;
        }
        // Nothing outside the rectangle.
        EXPECT_EQ(at(image, 11, 11), QColor(Qt::white)) << c.name;
    }
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        TCanvas canvas(&image);
        // Left and right are both 2, so the width is zero although the height is 2.
        GradientFillRect(&canvas, Rect(2, 2, 2, 4), S, E, fdTopToBottom, 2);
    }
    EXPECT_EQ(at(image, 2, 2), QColor(Qt::white)) << "an empty rectangle paints nothing";
    // Right and bottom are exclusive: 9-2=7 and 5-1=4, with nothing added.
    EXPECT_EQ(HeightOf(Rect(1, 2, 5, 9)), 7);
    EXPECT_EQ(WidthOf(Rect(1, 2, 5, 9)), 4);
}

// ---- button look ----

TEST_F(XpControls, ButtonFrameFaceHotPressedFocusAndDisabledLooks)
{
    TxpButton* b = button(QStringLiteral("XP Button"));
    EXPECT_EQ(b->Width(), 75);
    EXPECT_EQ(b->Height(), 25);
    showAndActivate();
    // A focused button draws dots over its face, so the focus is taken away before the plain look
    // is sampled.
    b->Widget()->clearFocus();
    const int W = 75;
    const int H = 25;

    QImage img = render(b);
    EXPECT_EQ(at(img, 0, 12), rgb(214, 211, 211)) << "outer rounded rectangle";
    EXPECT_EQ(at(img, 1, 12), rgb(0, 60, 116)) << "blue border";
    EXPECT_EQ(at(img, 2, 12), rgb(188, 212, 246)) << "inner outline";
    EXPECT_EQ(at(img, 3, 12), rgb(255, 255, 255)) << "white inner line while not hot";
    EXPECT_EQ(at(img, 10, 2), rgb(206, 231, 255)) << "light top line";
    EXPECT_EQ(at(img, 10, H - 3), rgb(105, 130, 238)) << "dark bottom line";
    EXPECT_EQ(at(img, 10, H - 1), rgb(255, 255, 255)) << "white bottom edge";
    EXPECT_EQ(at(img, W - 1, 12), rgb(255, 255, 255)) << "white right edge";
    // Face: 25 div 3 = 8 colours over 17 pixels: bands of 2 and one end pixel.
    EXPECT_EQ(at(img, 6, 4), rgb(253, 253, 253));
    EXPECT_EQ(at(img, 6, 5), rgb(253, 253, 253));
    EXPECT_EQ(at(img, 6, 6), rgb(246, 246, 249)) << "second band: 253 + (205-253)/7, rounded";
    // The face covers rows 4 to 20. Eight bands of 2 fill rows 4 to 19, so row 19 belongs to the
    // last band and row 20 is the one left over, in the same colour.
    EXPECT_EQ(at(img, 6, H - 6), rgb(205, 204, 223));
    EXPECT_EQ(at(img, 6, H - 5), rgb(205, 204, 223)) << "the remainder pixel";

    enter(b->Widget());
    EXPECT_TRUE(b->Hot());
    // The image is a snapshot, so it has to be taken again after each change of state.
    img = render(b);
    EXPECT_EQ(at(img, 3, 12), rgb(248, 179, 48)) << "orange frame while the mouse is over it";

    send(b->Widget(), QEvent::MouseButtonPress);
    EXPECT_TRUE(b->Pressed());
    img = render(b);
    // Pressed and hot: bottom to top with 12 colours, one-pixel bands from
    // the end colour, and the 5 remaining pixels in the start colour (the
    // press took the focus: rows 4 and 20 carry the focus dots).
    EXPECT_EQ(at(img, 6, 5), rgb(209, 208, 226));
    // Rows 4 to 15 hold the twelve bands and rows 16 to 20 the remainder. Row 5 is the second
    // band, 205+(253-205)/11, rounded to 209.
    EXPECT_EQ(at(img, 6, 15), rgb(253, 253, 253)) << "last band";
    EXPECT_EQ(at(img, 6, H - 6), rgb(253, 253, 253)) << "remainder";
    send(b->Widget(), QEvent::MouseButtonRelease);
    leave(b->Widget());
    // The release alone does not end the hot state: the mouse is still over the button until it
    // leaves.
    EXPECT_FALSE(b->Hot());

    ASSERT_TRUE(b->Focused()) << "the press took the focus";
    img = render(b);
    // Inverting gives 255-253=2 in each channel. The dots alternate with untouched face pixels, so
    // the neighbour keeps 253.
    EXPECT_EQ(at(img, 4, 4), rgb(2, 2, 2)) << "the dotted focus rectangle inverts the face";
    EXPECT_EQ(at(img, 5, 4), rgb(253, 253, 253)) << "every other pixel";

    // The disabled look is checked after the focus and press checks, since it replaces the frame
    // and the face colours.
    b->SetEnabled(false);
    img = render(b);
    EXPECT_EQ(at(img, 0, 0), QColor(ColorToQColor(clBtnFace))) << "corner pixel in the button face colour";
    EXPECT_EQ(at(img, 0, 12), rgb(214, 211, 211));
    EXPECT_EQ(at(img, 1, 12), rgb(196, 195, 191));
    EXPECT_EQ(at(img, 6, 4), rgb(241, 241, 237));
}

TEST_F(XpControls, GlyphIsPlacedBesideTheCaptionWithMagentaTransparent)
{
    // A magenta bitmap with a red square of 4 by 4 pixels at 6 to 9. Sampling two opposite corners
    // of the square, and the pixel to its left, fixes the position to the pixel.
    QImage glyph(16, 16, QImage::Format_RGB32);
    glyph.fill(QColor(255, 0, 255));
    for (int y = 6; y < 10; ++y)
        for (int x = 6; x < 10; ++x)
            glyph.setPixelColor(x, y, Qt::red);
    TBitmap bitmap;
    bitmap.SetImage(glyph);
    TxpButton* b = button(QStringLiteral("Ok"));
    b->SetGlyph(bitmap);
    showAndActivate();
    const QImage img = render(b);
    const int tw = QFontMetrics(b->Font()->ToQFont(), b->Widget()).horizontalAdvance(QStringLiteral("Ok"));
    // Glyph, a gap of 4 and caption are centred as one block, with the glyph first. Vertically
    // (25-16)/2 gives 4, so the red starts at row 10.
    const int x0 = (75 - (tw + 16 + 4)) / 2;
    const int top = (25 - 16) / 2;
    EXPECT_EQ(at(img, x0 + 6, top + 6), QColor(Qt::red));
    EXPECT_EQ(at(img, x0 + 9, top + 9), QColor(Qt::red));
    EXPECT_NE(at(img, x0 + 5, top + 6), QColor(Qt::red));
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ASSERT_NE(at(img, x, y), rgb(255, 0, 255)) << "magenta is transparent, at " << x << "," << y;
}

TEST_F(XpControls, AcceleratorIsUnderlinedAndTakenOutOfTheCaption)
{
    TxpButton* with = button(QStringLiteral("&Aceptar"), 10);
    TxpButton* without = button(QStringLiteral("Aceptar"), 100);
    // The accelerator is kept in upper case, and a caption without "&" has a null one.
    EXPECT_EQ(with->HotKey(), QChar('A'));
    EXPECT_TRUE(without->HotKey().isNull());
    showAndActivate();
    // Measured with the button's own font and widget, so that the figures match what the button
    // paints with.
    const QFontMetrics fm(with->Font()->ToQFont(), with->Widget());
    const int tw = fm.horizontalAdvance(QStringLiteral("Aceptar"));
    const int th = fm.height();
    const int x = (75 - tw) / 2;
    // The underline lies on the row just below the text box, which is centred in the height of 25.
    const int y = (25 - th) / 2 + th;
    const int a = fm.horizontalAdvance(QStringLiteral("A"));
    const QColor ink = ColorToQColor(ColorToRGB(with->Font()->Color()));
    const QImage on = render(with);
    const QImage off = render(without);
    // Both ends of the first letter are inked and the pixel after it is not. The button without a
    // mark has the same text in the same place, so a plain row there rules out that the letters
    // themselves reach down to it.
    EXPECT_EQ(at(on, x + 1, y), ink);
    EXPECT_EQ(at(on, x + a - 1, y), ink);
    EXPECT_NE(at(on, x + a + 1, y), ink) << "only under the accelerator";
    EXPECT_NE(at(off, x + 1, y), ink);
}

// ---- button input ----

TEST_F(XpControls, MouseAndKeysClickAsThePlatformButtonDoes)
{
    TxpButton* b = button(QStringLiteral("Uno"));
    showAndActivate();
    QWidget* w = b->Widget();

    send(w, QEvent::MouseButtonPress);
    EXPECT_TRUE(b->Pressed());
    EXPECT_TRUE(clicks.isEmpty()) << "a press alone does not click";
    send(w, QEvent::MouseButtonRelease);
    EXPECT_FALSE(b->Pressed());
    EXPECT_EQ(clicks.size(), 1);

    send(w, QEvent::MouseButtonPress, Qt::RightButton);
    send(w, QEvent::MouseButtonRelease, Qt::RightButton);
    EXPECT_EQ(clicks.size(), 1) << "the right button does nothing";

    // A double click: the first release clicks and the double click again.
    send(w, QEvent::MouseButtonPress);
    send(w, QEvent::MouseButtonRelease);
    send(w, QEvent::MouseButtonDblClick);
    send(w, QEvent::MouseButtonRelease);
    EXPECT_EQ(clicks.size(), 3);

    QTest::keyPress(w, Qt::Key_Return);
    EXPECT_TRUE(b->Pressed());
    // The key that is released need not be the one that pressed the button: a held press is
    // completed by this release as well.
    QTest::keyRelease(w, Qt::Key_A);
    EXPECT_EQ(clicks.size(), 4) << "pressed with Enter, released with another key";
    QTest::keyClick(w, Qt::Key_Space);
    EXPECT_EQ(clicks.size(), 5);
    QTest::keyClick(w, Qt::Key_X);
    EXPECT_EQ(clicks.size(), 5) << "other keys do not press it";

    // Click from code while pressed completes the press.
    send(w, QEvent::MouseButtonPress);
    // The press is used up by this call, so the release that follows finds nothing to complete.
    // The count goes from 5 to 6, not to 7.
    b->Click();
    EXPECT_FALSE(b->Pressed());
    send(w, QEvent::MouseButtonRelease);
    EXPECT_EQ(clicks.size(), 6);
}

TEST_F(XpControls, EnterAndEscapeReachDefaultAndCancelButtonsOfBothKinds)
{
    TxpButton* ok = button(QStringLiteral("Ok"), 10);
    TxpButton* cancel = button(QStringLiteral("Cancelar"), 100);
    ok->SetDefault(true);
    cancel->SetCancel(true);
    // A platform button beside the owner-drawn ones, to show that both kinds answer through the
    // form.
    auto* plain = new TButton(form);
    plain->SetParent(form);
    plain->SetCaption(QStringLiteral("Plain"));
    plain->SetBounds(200, 10, 75, 25);
    plain->OnClick = [this](TComponent*) { clicks << QStringLiteral("Plain"); };
    TEdit* e = edit();
    showAndActivate();
    QLineEdit* line = e->Edit();

    // The edit makes no use of Enter or Escape, so they go on to the form, which looks for its
    // default or cancel button.
    QTest::keyClick(line, Qt::Key_Return);
    QTest::keyClick(line, Qt::Key_Escape);
    EXPECT_EQ(clicks, (QStringList{"Ok", "Cancelar"}));

    clicks.clear();
    ok->SetEnabled(false);
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_TRUE(clicks.isEmpty()) << "a disabled default button does not answer";

    // The platform's TButton goes through the same dialog keys.
    ok->SetDefault(false);
    cancel->SetCancel(false);
    plain->SetDefault(true);
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(clicks, QStringList{"Plain"});
    plain->SetDefault(false);
    plain->SetCancel(true);
    QTest::keyClick(line, Qt::Key_Escape);
    // The list is not cleared between the two keys: the first entry comes from Enter, the second
    // from Escape.
    EXPECT_EQ(clicks, (QStringList{"Plain", "Plain"}));
    plain->SetVisible(false);
    QTest::keyClick(line, Qt::Key_Escape);
    EXPECT_EQ(clicks.size(), 2) << "a hidden button does not answer";
}

TEST_F(XpControls, EnterOnAFocusedButtonGoesToTheDefaultButtonFirst)
{
    TxpButton* ok = button(QStringLiteral("Ok"), 10);
    TxpButton* other = button(QStringLiteral("Otro"), 100);
    ok->SetDefault(true);
    showAndActivate();
    QTest::keyClick(other->Widget(), Qt::Key_Return);
    // Enter goes to the form before the focused button gets to see it, which is why the focused
    // one is not even pressed.
    EXPECT_EQ(clicks, QStringList{"Ok"});
    EXPECT_FALSE(other->Pressed());
    ok->SetDefault(false);
    QTest::keyClick(other->Widget(), Qt::Key_Return);
    EXPECT_EQ(clicks, (QStringList{"Ok", "Otro"})) << "without a default button the focused one takes Enter";
}

TEST_F(XpControls, AcceleratorsAreDialogCharacters)
{
    TxpButton* b = button(QStringLiteral("&Guardar"), 10);
    TxpButton* other = button(QStringLiteral("&Otro"), 100);
    auto* plain = new TButton(form);
    plain->SetParent(form);
    plain->SetCaption(QStringLiteral("&Borrar"));
    plain->SetBounds(200, 10, 75, 25);
    plain->OnClick = [this](TComponent*) { clicks << QStringLiteral("Borrar"); };
    TEdit* e = edit();
    showAndActivate();
    QLineEdit* line = e->Edit();

    // With Alt the key is an accelerator even while an edit has the focus; without it the edit
    // keeps the letter as text.
    QTest::keyClick(line, Qt::Key_G, Qt::AltModifier);
    EXPECT_EQ(clicks, QStringList{"&Guardar"});
    QTest::keyClick(line, Qt::Key_G);
    EXPECT_EQ(clicks.size(), 1) << "the edit takes a plain letter";
    EXPECT_EQ(e->Text(), QStringLiteral("g"));

    // A control that takes no characters lets the plain letter through.
    QTest::keyClick(other->Widget(), Qt::Key_G);
    // The plain letter is offered to the whole form, so the button that answers is not the focused
    // one.
    EXPECT_EQ(clicks, (QStringList{"&Guardar", "&Guardar"}));
    QTest::keyClick(other->Widget(), Qt::Key_B);
    EXPECT_EQ(clicks.last(), QStringLiteral("Borrar")) << "the platform's button answers its accelerator";
    QTest::keyClick(other->Widget(), Qt::Key_Z);
    EXPECT_EQ(clicks.size(), 3) << "a letter nobody owns does nothing";
    (void)b;
}

TEST_F(XpControls, ModalResultEndsTheOwnerFormsModalLoopAfterOnClick)
{
    TxpButton* ok = button(QStringLiteral("Ok"));
    ok->SetModalResult(mrOk);
    // A starting value that no modal result in this test has, so a handler that did not run would
    // be noticed.
    TModalResult seenInOnClick = -1;
    ok->OnClick = [&](TComponent*) { seenInOnClick = form->ModalResult(); };
    // Registered before ShowModal, which does not return until the click inside the handler has
    // set a modal result.
    TDialogService::Instance().ExpectModal([&](TForm* f) {
        QApplication::setActiveWindow(f->Widget());
        send(ok->Widget(), QEvent::MouseButtonPress);
        send(ok->Widget(), QEvent::MouseButtonRelease);
    });
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_EQ(seenInOnClick, mrNone) << "OnClick runs before the modal result is set";

    // Escape on a Cancel button with a modal result ends the loop too.
    ok->SetCancel(true);
    // A value different from the first round, and not the usual one for Escape, so the result can
    // be neither left over nor a default.
    ok->SetModalResult(mrAbort);
    TEdit* e = edit();
    TDialogService::Instance().ExpectModal([&](TForm*) { QTest::keyClick(e->Edit(), Qt::Key_Escape); });
    EXPECT_EQ(form->ShowModal(), mrAbort);
}

TEST_F(XpControls, OnAnOwnerThatIsNoFormOnlyOnClickFires)
{
    // Here owner and parent differ: the button sits on the form but belongs to a plain component.
    // The modal result goes by the owner, so the form's stays at mrNone.
    auto* frameOwner = new TComponent(form);
    auto* b = new TxpButton(frameOwner);
    b->SetParent(form);
    b->SetModalResult(mrOk);
    int fired = 0;
    b->OnClick = [&](TComponent*) { ++fired; };
    showAndActivate();
    b->Click();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(form->ModalResult(), mrNone);
}

// ---- check box ----

TEST_F(XpControls, CheckBoxTogglesBeforeOnClickAndNotFromCode)
{
    auto* cb = new TxpCheckBox(form);
    cb->SetParent(form);
    cb->SetBounds(10, 50, 120, 17);
    cb->SetCaption(QStringLiteral("&Activo"));
    QList<bool> seen;
    // Records the state the handler sees. As the toggle comes first, the first click on an empty
    // box records true.
    cb->OnClick = [&](TComponent*) { seen << cb->Checked(); };
    showAndActivate();
    EXPECT_EQ(cb->Alignment(), cbaRight);
    EXPECT_EQ(cb->Color(), clBtnFace);

    send(cb->Widget(), QEvent::MouseButtonPress);
    send(cb->Widget(), QEvent::MouseButtonRelease);
    EXPECT_EQ(seen, QList<bool>{true});
    cb->SetChecked(false);
    EXPECT_EQ(seen.size(), 1) << "setting Checked from code fires nothing";

    QTest::keyClick(cb->Widget(), Qt::Key_Space);
    // The box was cleared from code in between, so Space turns it on again and true is recorded a
    // second time.
    EXPECT_EQ(seen, (QList<bool>{true, true}));
    QTest::keyClick(cb->Widget(), Qt::Key_Return);
    EXPECT_EQ(seen.size(), 2) << "only Space presses it";

    TEdit* e = edit();
    e->Edit()->setFocus();
    QTest::keyClick(e->Edit(), Qt::Key_A, Qt::AltModifier);
    // The box was on, so the accelerator turns it off. It toggles like a click and does not just
    // move the focus.
    EXPECT_EQ(seen, (QList<bool>{true, true, false}));
    EXPECT_TRUE(cb->Focused()) << "the accelerator takes the focus";
    cb->SetEnabled(false);
    // The key is sent directly to the edit, so it does not matter that the focus had moved to the
    // check box.
    QTest::keyClick(e->Edit(), Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(seen.size(), 3) << "a disabled check box ignores its accelerator";
}

TEST_F(XpControls, CheckBoxLookLeftAndRight)
{
    auto* cb = new TxpCheckBox(form);
    cb->SetParent(form);
    cb->SetBounds(10, 50, 120, 20);
    // White differs from the default button face colour, so the background pixels prove that Color
    // is used.
    cb->SetColor(clWhite);
    showAndActivate();
    const int c = 10;  // client height div 2
    QImage img = render(cb);
    EXPECT_EQ(at(img, 1, c), rgb(28, 81, 128)) << "box outline at the left";
    EXPECT_EQ(at(img, 8, c - 6), rgb(224, 224, 219)) << "light fill below the outline";
    EXPECT_EQ(at(img, 119, 0), rgb(255, 255, 255)) << "background in Color";

    cb->SetChecked(true);
    img = render(cb);
    // The box starts at column 1 and row c-7=3; the mark is sampled 4 pixels to the right and 7
    // down, at column 5 and row 10.
    EXPECT_EQ(at(img, 1 + 4, c - 7 + 7), rgb(0, 160, 0)) << "the check mark";

    cb->SetAlignment(cbaLeft);
    img = render(cb);
    // At the right the box starts 15 pixels from the edge, at column 105. Its old place has to
    // show plain background again.
    EXPECT_EQ(at(img, 120 - 15, c), rgb(28, 81, 128)) << "box at the right";
    EXPECT_EQ(at(img, 1, c), rgb(255, 255, 255));

    cb->SetEnabled(false);
    img = render(cb);
    EXPECT_EQ(at(img, 120 - 15, c), QColor(ColorToQColor(clGray)));
    // Two pixels inside the box in each direction, column 107 and row 5, clear of the outline.
    EXPECT_EQ(at(img, 120 - 15 + 2, c - 5), QColor(Qt::white)) << "disabled box is white";
}
