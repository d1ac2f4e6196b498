// The dialog service outside test mode: real QMessageBox and modal loops,
// worked by a timer that acts on the modal window once it is up. Each run
// has a bound after which everything open is dismissed, so nothing can hang.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include "platform/ui/Dialogs.h"
#include "platform/ui/Forms.h"
#include "support/QtPrinters.h"

namespace {

// Each test hands an action to actWhenReady and then makes a blocking call such as MessageDlg or
// ShowModal. The modal loop inside that call delivers the timer ticks that run the action, so the
// action must be queued first. It finds its target through openBox or a captured form, returns
// false while there is more to wait for and true to end the polling. The dialog service and
// Application are shared by the whole program, so SetUp and TearDown switch them to interactive
// mode and back around each test.
class InteractiveMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        TDialogService::Instance().SetTestMode(false);
        Application->ResetTerminated();
    }
    void TearDown() override
    {
        TDialogService::Instance().SetTestMode(true);
        // A run that reached its bound has called Terminate, and the flag would otherwise stay set
        // for later tests.
        Application->ResetTerminated();
        // Handlers set by the tests capture their local variables by reference, which are gone by
        // now, so none may stay installed.
        Application->OnException = nullptr;
    }

    // Polls until act() returns true; past the bound it dismisses every open
    // dialog and ends modal form loops.
    static void actWhenReady(std::function<bool()> act)
    {
        auto* timer = new QTimer;
        // The count is shared because the lambda outlives this function, which returns before the
        // first tick.
        auto ticks = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, ticks, act] {
            // The action goes first, so a success is not counted as a failed tick. At 5 ms a tick,
            // 2000 failed ticks make about ten seconds.
            if (act() || ++*ticks > 2000) {
                // After a success the count is 2000 at most, so this holds only when the bound was
                // passed.
                if (*ticks > 2000) {
                    for (QWidget* w : QApplication::topLevelWidgets()) {
                        if (auto* box = qobject_cast<QMessageBox*>(w))
                            box->reject();
                    }
                    Application->Terminate();
                }
                timer->stop();
                // The timer is the sender of the running slot and owns this lambda, so it is
                // deleted later, not here.
                timer->deleteLater();
            }
        });
        timer->start(5);
    }

    // Gives null both when nothing is modal yet and when the modal window is not a message box;
    // callers take it as "try again".
    static QMessageBox* openBox() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

    static bool clickOnBox(const QString& label, QStringList* seen = nullptr)
    {
        QMessageBox* box = openBox();
        if (!box)
            return false;
        for (QAbstractButton* b : box->buttons()) {
            // Labels are noted up to and including the clicked one: with Yes, No and Cancel, a
            // click on "&No" leaves "&Yes" and "&No" in the list.
            if (seen)
                *seen << b->text();
            if (b->text() == label) {
                b->click();
                return true;
            }
        }
        return false;
    }
};

TEST_F(InteractiveMode, MessageDlgShowsAQMessageBoxAndMapsTheClickedButton)
{
    QStringList labels;
    QString title;
    QString text;
    actWhenReady([&] {
        if (QMessageBox* box = openBox()) {
            title = box->windowTitle();
            text = box->text();
            EXPECT_EQ(box->defaultButton() ? box->defaultButton()->text() : QString(),
                      QStringLiteral("&Yes"));
        }
        return clickOnBox(QStringLiteral("&No"), &labels);
    });
    EXPECT_EQ(MessageDlg(QStringLiteral("¿Borrar?"), mtConfirmation, mbYesNoCancel, 0), mrNo);
    EXPECT_EQ(labels, (QStringList{"&Yes", "&No"}));
    EXPECT_EQ(title, QStringLiteral("Confirm"));
    EXPECT_EQ(text, QStringLiteral("¿Borrar?"));
}

TEST_F(InteractiveMode, EscapeGivesTheCancellingButton)
{
    // Cancel wins where there is one, then No, and a lone OK answers as itself.
    struct Case {
        TMsgDlgButtons buttons;
        int expected;
    } cases[] = {{mbYesNoCancel, mrCancel}, {mbYesNo, mrNo}, {mbOK, mrOk}};
    for (const Case& c : cases) {
        // Each case needs its own poll, since the timer of the case before has stopped itself.
        actWhenReady([] {
            QMessageBox* box = openBox();
            if (box)
                box->reject();
            return box != nullptr;
        });
        EXPECT_EQ(MessageDlg(QStringLiteral("x"), mtWarning, c.buttons, 0), c.expected);
    }
}

TEST_F(InteractiveMode, MessageBoxReturnsWindowsIds)
{
    actWhenReady([] { return clickOnBox(QStringLiteral("&Retry")); });
    EXPECT_EQ(Application->MessageBox(QStringLiteral("Disco lleno"), QStringLiteral("Copia"),
                                      MB_RETRYCANCEL | MB_ICONEXCLAMATION),
              IDRETRY);
}

TEST_F(InteractiveMode, ModalFormRunsItsLoopUntilModalResultAndCloseQueryAgree)
{
    auto* form = TForm::Create<TForm>(nullptr);
    form->SetCaption(QStringLiteral("Parámetros"));
    int queries = 0;
    // The first query gives 1 > 1, a refusal; the second gives 2 > 1 and lets the form close.
    form->OnCloseQuery = [&](TComponent*, bool& canClose) { canClose = ++queries > 1; };
    int step = 0;
    actWhenReady([&] {
        if (!form->Visible() || !form->Modal())
            return false;
        // Tick one offers mrOk, which is refused and leaves the loop running; tick two offers
        // mrYes, which ends it.
        form->SetModalResult(++step == 1 ? mrOk : mrYes);
        return step == 2;
    });
    EXPECT_EQ(form->ShowModal(), mrYes) << "the first result was refused by OnCloseQuery";
    EXPECT_EQ(queries, 2);
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(form->Modal());
    EXPECT_TRUE(TDialogService::Instance().Shown().isEmpty()) << "nothing is recorded outside test mode";
    delete form;
}

TEST_F(InteractiveMode, ClosingTheModalWindowCancels)
{
    auto* form = TForm::Create<TForm>(nullptr);
    actWhenReady([&] {
        if (!form->Modal() || !form->Visible())
            return false;
        // The widget is closed directly and no modal result is set, so mrCancel has to come from
        // the handling of the close.
        form->Widget()->close();
        return true;
    });
    EXPECT_EQ(form->ShowModal(), mrCancel);
    delete form;
}

TEST_F(InteractiveMode, ExceptionInAnEventDuringTheModalLoopIsRoutedAndTheLoopGoesOn)
{
    QStringList seen;
    Application->OnException = [&](QObject*, const Exception& e) { seen << e.Message(); };
    auto* form = TForm::Create<TForm>(nullptr);
    int step = 0;
    actWhenReady([&] {
        if (!form->Modal() || !form->Visible())
            return false;
        ++step;
        if (step == 1) {
            // Posting the throw makes it happen in an event of its own inside the modal loop.
            // SafeCall catches it within the slot, because an exception must not pass through Qt's
            // event loop.
            QTimer::singleShot(0, form, [form] {
                SafeCall([] { throw EConvertError(QStringLiteral("Fecha inválida")); }, form);
            });
            // Polling goes on, and the next tick arrives only if the loop survived the exception.
            return false;
        }
        form->SetModalResult(mrOk);
        return true;
    });
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_EQ(seen, QStringList{"Fecha inválida"});
    delete form;
}

}  // namespace
