// The screen object: the application-wide cursor with its scoped guard,
// custom cursors, and the control and form holding the focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <stdexcept>

#include "platform/ui/Forms.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StdControls.h"

namespace {

// The shape Qt shows application-wide; Qt::ArrowCursor stands for none.
Qt::CursorShape OverrideShape()
{
    // Qt returns null when no override is set.
    const QCursor* c = QGuiApplication::overrideCursor();
    return c ? c->shape() : Qt::ArrowCursor;
}

int OverrideDepth()
{
    // Counts the override stack by taking it apart and building it again.
    QList<QCursor> stack;
    // Only the top of the stack can be seen, so each cursor is copied and then popped. Prepending
    // leaves the list in bottom-to-top order, and setting the cursors again in that order restores
    // the stack as it was.
    while (const QCursor* c = QGuiApplication::overrideCursor()) {
        stack.prepend(*c);
        QGuiApplication::restoreOverrideCursor();
    }
    for (const QCursor& c : stack)
        QGuiApplication::setOverrideCursor(c);
    return int(stack.size());
}

class ScreenTest : public ::testing::Test {
protected:
    // Screen is shared by all tests, so the override is dropped here even when a test stopped at a
    // failure.
    void TearDown() override { Screen->SetCursor(crDefault); }
};

TEST_F(ScreenTest, CursorSetsAndClearsOneApplicationOverride)
{
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_EQ(OverrideDepth(), 0);
    Screen->SetCursor(crHourGlass);
    EXPECT_EQ(OverrideShape(), Qt::WaitCursor);
    Screen->SetCursor(crHandPoint);
    EXPECT_EQ(OverrideShape(), Qt::PointingHandCursor);
    EXPECT_EQ(OverrideDepth(), 1) << "changing the cursor must not stack overrides";
    Screen->SetCursor(crDefault);
    EXPECT_EQ(OverrideDepth(), 0);
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(ScreenTest, GuardRestoresThePreviousCursorOnEveryExit)
{
    Screen->SetCursor(crHandPoint);
    {
        // Without an argument the guard shows the hourglass.
        TScreenCursorGuard wait;
        EXPECT_EQ(Screen->Cursor(), crHourGlass);
        EXPECT_EQ(OverrideShape(), Qt::WaitCursor);
        {
            // The inner guard remembers the hourglass, not the hand, so guards unwind one level at
            // a time.
            TScreenCursorGuard inner(crCross);
            EXPECT_EQ(OverrideShape(), Qt::CrossCursor);
        }
        EXPECT_EQ(OverrideShape(), Qt::WaitCursor);
    }
    EXPECT_EQ(Screen->Cursor(), crHandPoint);
    EXPECT_EQ(OverrideShape(), Qt::PointingHandCursor);

    Screen->SetCursor(crDefault);
    try {
        TScreenCursorGuard wait;
        // The guard is destroyed while the exception unwinds, before the handler is entered. Going
        // back to crDefault has to remove the override rather than show an arrow, which is why the
        // depth is checked too.
        throw std::runtime_error("failed while waiting");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_EQ(OverrideDepth(), 0);
}

TEST_F(ScreenTest, CustomCursorsByNumber)
{
    EXPECT_FALSE(Screen->HasCursor(5));
    // A number nobody registered answers with the arrow instead of failing.
    EXPECT_EQ(Screen->Cursors(5).shape(), Qt::ArrowCursor);
    Screen->SetCursor(5);  // not registered yet: the arrow
    EXPECT_EQ(OverrideShape(), Qt::ArrowCursor);

    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    // Number 5 is the current cursor at this point, so the new picture has to replace the arrow
    // already on show.
    Screen->SetCursors(5, QCursor(picture, 1, 1));
    EXPECT_TRUE(Screen->HasCursor(5));
    EXPECT_EQ(Screen->Cursors(5).shape(), Qt::BitmapCursor);
    EXPECT_EQ(OverrideShape(), Qt::BitmapCursor) << "registering the shown number updates the screen";

    // Controls take the custom cursors as well.
    auto* form = TForm::Create<TForm>(nullptr);
    auto* button = new TButton(form);
    button->SetParent(form);
    button->SetCursor(5);
    EXPECT_EQ(button->Widget()->cursor().shape(), Qt::BitmapCursor);
    button->SetCursor(crIBeam);
    EXPECT_EQ(button->Widget()->cursor().shape(), Qt::IBeamCursor);
    form->Free();
    // Screen outlives the test, so number 5 is given a plain arrow in place of the red picture.
    Screen->SetCursors(5, QCursor(Qt::ArrowCursor));
}

TEST_F(ScreenTest, ActiveControlAndFormFollowTheFocus)
{
    auto* form = TForm::Create<TForm>(nullptr);
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    auto* other = new TEdit(form);
    other->SetParent(form);
    form->Show();
    QApplication::processEvents();
    // Qt gives a widget the focus only in the active window, and the events have to be processed
    // before Screen can report the change.
    form->Widget()->activateWindow();
    edit->Widget()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(Screen->ActiveControl(), edit);
    EXPECT_EQ(Screen->ActiveForm(), form);
    // The focus moves inside the same form, so this shows that the control is followed by itself.
    other->Widget()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(Screen->ActiveControl(), other);
    form->Free();
    QApplication::processEvents();
    // The focused edit went with its form, and Screen must not keep a pointer to it.
    EXPECT_EQ(Screen->ActiveControl(), nullptr);
}

}  // namespace
