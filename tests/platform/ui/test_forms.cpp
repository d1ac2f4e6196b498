/*
 * Drives forms, controls, timers and the application object through a live Qt event loop and
 * checks what they report back. The tests share the process-wide Application and TDialogService,
 * so the fixture resets the application state around each test. Message boxes and modal forms are
 * answered from a queue on TDialogService that a test fills before it triggers the dialog, and a
 * dialog with no queued answer is recorded as a problem. Callbacks that may throw are run inside
 * SafeCall, which turns an exception into a call of Application->OnException or, without a
 * handler, an error box.
 */
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <QEventLoop>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <stdexcept>

#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/WidgetRender.h"
#include "support/QtPrinters.h"

namespace {

// A push button control: clicking it sets its form's ModalResult, as the
// platform's buttons do.
class TTestButton : public TControl {
    Q_OBJECT
public:
    explicit TTestButton(TComponent* AOwner) : TControl(AOwner, new QPushButton)
    {
        // The click runs inside SafeCall with the button as sender, so an exception or Abort from
        // OnClick stops here instead of unwinding through Qt's signal emission. Passing this as
        // context ends the connection together with the button.
        connect(static_cast<QPushButton*>(Widget()), &QPushButton::clicked, this,
                [this] { SafeCall([this] { Click(); }, this); });
    }
    void Click() override
    {
        // OnClick runs first, and on purpose outside a try block: if it throws, the lines below
        // are skipped and the form gets no result. DialogsInsideAModalFormAreAnsweredInOrder
        // depends on this order to keep the form open after Abort.
        TControl::Click();
        if (TForm* form = GetParentForm(this); form && ModalResult != mrNone)
            form->SetModalResult(ModalResult);
    }
    // Goes through the real widget, so the clicked signal and its SafeCall wrapper take part.
    // Calling Click() directly would let exceptions reach the caller.
    void Press() { static_cast<QPushButton*>(Widget())->click(); }
    // While this is mrNone a click leaves the form's result alone.
    TModalResult ModalResult = mrNone;
};

// A small entry form: a name field and OK/Cancel buttons.
class TFrmEntrada : public TForm {
    Q_OBJECT
public:
    explicit TFrmEntrada(TComponent* AOwner) : TForm(AOwner)
    {
        SetCaption(QStringLiteral("Entrada"));
        // Ownership and placement are set separately: the constructor argument makes the form the
        // owner, and SetParent puts the button on it. Click needs the second one, since
        // GetParentForm follows parents and not owners.
        BtnOk = new TTestButton(this);
        BtnOk->SetName(QStringLiteral("BtnOk"));
        BtnOk->SetParent(this);
        BtnOk->ModalResult = mrOk;
        BtnCancel = new TTestButton(this);
        BtnCancel->SetName(QStringLiteral("BtnCancel"));
        BtnCancel->SetParent(this);
        BtnCancel->ModalResult = mrCancel;
    }
    // Filled in by the modal driver and read by the test after ShowModal returns, which works
    // because closing only hides the form.
    QString Nombre;
    TTestButton* BtnOk;
    TTestButton* BtnCancel;
};

// Shared setup for tests that touch the global Application; what a test changes beyond the title,
// the exception handler and the terminated flag it must put back itself.
class FormsTest : public ::testing::Test {
protected:
    void SetUp() override { Application->ResetTerminated(); }
    void TearDown() override
    {
        // Handlers capture locals of the test body by reference, and those are gone by now. The
        // handler therefore has to be cleared before ProcessMessages below can run code that might
        // call it.
        Application->OnException = nullptr;
        Application->SetTitle(QString());
        Application->ResetTerminated();
        // Delivers what the test left pending, such as the deferred deletion of a form closed with
        // caFree, so that it doesn't run in the middle of the next test.
        Application->ProcessMessages();
    }
    // Runs a local event loop until done() holds or a generous bound passes.
    static bool waitUntil(const std::function<bool()>& done)
    {
        // The condition is polled every 5 ms from inside the loop, so done() is called many times
        // and should have no side effects.
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        poll.start(5);
        // Upper bound of 10 seconds, so a condition that stays false fails the test instead of
        // hanging it. With the loop as context, the pending shot is dropped once this function
        // returns.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        // Checked before entering the loop, so a condition that already holds returns at once
        // without processing events.
        if (!done())
            loop.exec();
        // Evaluated again because the loop may have ended through the time limit, in which case
        // the caller gets false.
        return done();
    }
};

// ------------------------------------------------------------ application

TEST_F(FormsTest, ApplicationKeepsTitleTagAndExeName)
{
    EXPECT_FALSE(Application->ExeName().isEmpty());
    // Only the end is compared, so the directory doesn't matter, but renaming the test executable
    // or giving it a suffix breaks this check.
    EXPECT_TRUE(Application->ExeName().endsWith(QStringLiteral("platform_ui_tests")))
        << Application->ExeName().toStdString();
    Application->SetTitle(QStringLiteral("Nómina"));
    EXPECT_EQ(Application->Title(), QStringLiteral("Nómina"));
    Application->SetTag(12);
    EXPECT_EQ(Application->Tag(), 12);
    EXPECT_EQ(Application->GetPropValue(QStringLiteral("title")), QVariant(QStringLiteral("Nómina")));
    // TearDown restores the title but not the tag, so it is put back here.
    Application->SetTag(0);
}

TEST_F(FormsTest, ApplicationListsFormsInCreationOrder)
{
    // Counts and indexes are taken relative to this value, so forms that already exist don't
    // disturb the test.
    const int before = Application->FormCount();
    auto* a = TForm::Create<TForm>(nullptr);
    auto* b = TForm::Create<TForm>(Application);
    auto* c = TForm::Create<TForm>(nullptr);
    ASSERT_EQ(Application->FormCount(), before + 3);
    EXPECT_EQ(Application->Forms(before), a);
    // The form owned by Application sits between two without an owner: the order comes from
    // creation, not from ownership.
    EXPECT_EQ(Application->Forms(before + 1), b);
    EXPECT_EQ(Application->Forms(before + 2), c);
    EXPECT_EQ(b->Owner(), Application.Get());
    b->Free();
    EXPECT_EQ(Application->FormCount(), before + 2);
    // Freeing b closes the gap at once: c moves from index before + 2 to before + 1.
    EXPECT_EQ(Application->Forms(before + 1), c);
    // A plain delete takes a form off the list just as Free does.
    delete a;
    delete c;
    EXPECT_EQ(Application->FormCount(), before);
}

TEST_F(FormsTest, TerminateIsObservable)
{
    int signalled = 0;
    // Application outlives the test, while the lambda refers to a local counter. This context
    // object is destroyed at the end of the test, before the counter, and takes the connection
    // with it.
    QObject context;
    QObject::connect(Application.Get(), &TApplication::TerminateRequested, &context, [&] { ++signalled; });
    EXPECT_FALSE(Application->Terminated());
    Application->Terminate();
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(signalled, 1);
}

// ------------------------------------------------------ exception routing

TEST_F(FormsTest, ExceptionsOutOfASlotReachOnExceptionAndEAbortIsSilent)
{
    QStringList seen;
    QObject* sender = nullptr;
    Application->OnException = [&](QObject* s, const Exception& e) {
        sender = s;
        seen << e.ClassName() + QLatin1Char(':') + e.Message();
    };
    TComponent source;
    int after = 0;
    QTimer timer;
    timer.setSingleShot(true);
    // The slot throws each kind in turn; the event loop goes on regardless.
    int round = 0;
    // Each timeout runs one round: 1 throws a platform exception, 2 aborts, 3 throws a standard
    // exception and 4 throws an int. Four rounds must leave three entries in seen, because Abort
    // is not reported.
    QObject::connect(&timer, &QTimer::timeout, &source, [&] {
        SafeCall(
            [&] {
                ++round;
                if (round == 1)
                    throw EDatabaseError(QStringLiteral("Tabla bloqueada"));
                if (round == 2)
                    Abort();
                if (round == 3)
                    throw std::runtime_error("fallo estándar");
                throw 42;
            },
            &source);
        // Sits outside SafeCall, so it counts only if SafeCall returned normally after the throw;
        // the waiting loop below relies on that.
        ++after;
    });
    for (int i = 0; i < 4; ++i) {
        timer.start(0);
        ASSERT_TRUE(waitUntil([&] { return after == i + 1; }));
    }
    // A foreign exception arrives as a plain Exception: std::runtime_error keeps its what() text,
    // and a thrown int gets a fixed message.
    EXPECT_EQ(seen, (QStringList{"EDatabaseError:Tabla bloqueada", "Exception:fallo estándar",
                                 "Exception:Unknown exception"}));
    EXPECT_EQ(sender, &source);
}

TEST_F(FormsTest, WithoutHandlerTheExceptionIsShownAsAnErrorBox)
{
    // The application title becomes the caption of the error box, which the second pattern below
    // matches.
    Application->SetTitle(QStringLiteral("Ostrak"));
    TDialogService::Instance().ExpectMessage(IDOK, QStringLiteral("^No hay conexión\\.$"),
                                             QStringLiteral("^Ostrak$"));
    // SafeCall reports by its return value that the callback did not finish. The text has no
    // period here, yet the expected pattern has one, since the display adds it.
    EXPECT_FALSE(SafeCall([] { throw Exception(QStringLiteral("No hay conexión")); }));
    const TDialogRequest shown = TDialogService::Instance().Shown().last();
    EXPECT_EQ(shown.DlgType, mtError);
    EXPECT_EQ(shown.Buttons, QStringList{"OK"});
    // A message ending in a sign that sorts before the period keeps it; any
    // other gets the period.
    TDialogService::Instance().ExpectMessage(IDOK, QStringLiteral("^¡Cuidado!$"));
    SafeCall([] { throw Exception(QStringLiteral("¡Cuidado!")); });
    // The exclamation mark is code 33, below the period's 46, so the previous text stayed as it
    // was. The question mark is 63, above 46, so this one is shown as "¿Seguro?." with both signs.
    TDialogService::Instance().ExpectMessage(IDOK, QStringLiteral("^¿Seguro\\?\\.$"));
    SafeCall([] { throw Exception(QStringLiteral("¿Seguro?")); });
    // EAbort shows nothing.
    EXPECT_FALSE(SafeCall([] { Abort(); }));
}

TEST_F(FormsTest, AFailingHandlerFallsBackToTheDefaultDisplay)
{
    Application->OnException = [](QObject*, const Exception&) {
        throw EConvertError(QStringLiteral("En el manejador"));
    };
    // The box shows the exception thrown by the handler, not the "original" one that was being
    // handled.
    TDialogService::Instance().ExpectMessage(IDOK, QStringLiteral("En el manejador"));
    SafeCall([] { throw Exception(QStringLiteral("original")); });
}

TEST_F(FormsTest, UnhandledExceptionInATestIsReportedAsAnUnexpectedDialog)
{
    // Nothing queued: the error box that HandleException shows is a failure
    // of the test, with the message in it, and nothing escapes.
    EXPECT_NO_THROW(SafeCall([] { throw Exception(QStringLiteral("Error inesperado")); }));
    // Hands over the recorded problems and clears them, so the deliberate one is consumed by this
    // test.
    const QStringList problems = TDialogService::Instance().CheckAndReset();
    ASSERT_EQ(problems.size(), 1);
    // The quoted text carries the period that the error display appended to "Error inesperado".
    EXPECT_TRUE(problems.first().contains(QStringLiteral("\"Error inesperado.\"")))
        << problems.first().toStdString();
}

// -------------------------------------------------------------- the form

TEST_F(FormsTest, CreationLoadsComponentsThenFiresOnCreateOnce)
{
    // Writes to the journal when Loaded runs. The pointer is set only after construction, so
    // Loaded must not be called before then; the form's delayed AfterConstruction guarantees it.
    struct TLoadProbe : TComponent {
        using TComponent::TComponent;
        void Loaded() override
        {
            TComponent::Loaded();
            (*journal) << QStringLiteral("loaded");
        }
        QStringList* journal = nullptr;
    };
    QStringList journal;
    // Plain new instead of TForm::Create keeps the form in its loading state, which leaves time to
    // add the probe and assign OnCreate before AfterConstruction is called by hand.
    auto* form = new TForm(nullptr);
    auto* probe = new TLoadProbe(form);
    probe->journal = &journal;
    EXPECT_TRUE(probe->ComponentState().Contains(csLoading));
    form->OnCreate = [&](TComponent* sender) {
        EXPECT_EQ(sender, form);
        journal << QStringLiteral("create");
    };
    form->AfterConstruction();
    // The repeated call and the Show after it must add nothing to the journal: loading and
    // OnCreate happen once per form.
    form->AfterConstruction();
    form->Show();
    EXPECT_EQ(journal, (QStringList{"loaded", "create"}));
    EXPECT_FALSE(form->ComponentState().Contains(csLoading));
    form->Free();
}

TEST_F(FormsTest, OnDestroyRunsWhileComponentsAreAlive)
{
    auto* form = TForm::Create<TForm>(nullptr);
    auto* child = new TComponent(form);
    child->SetName(QStringLiteral("QryDatos"));
    QString foundInDestroy;
    // OnDestroy runs with csDestroying already set but before the owned components go, so a
    // handler can still look them up. The search uses "qrydatos" for "QryDatos", as names are
    // matched without regard to case.
    form->OnDestroy = [&](TComponent* sender) {
        auto* f = static_cast<TForm*>(sender);
        EXPECT_TRUE(f->ComponentState().Contains(csDestroying));
        if (TComponent* c = f->FindComponent(QStringLiteral("qrydatos")))
            foundInDestroy = c->Name();
    };
    form->Free();
    EXPECT_EQ(foundInDestroy, QStringLiteral("QryDatos"));
}

TEST_F(FormsTest, ShowAndHideFireTheirEvents)
{
    auto* form = TForm::Create<TForm>(nullptr);
    QStringList journal;
    form->OnShow = [&](TComponent*) { journal << QStringLiteral("show"); };
    form->OnHide = [&](TComponent*) { journal << QStringLiteral("hide"); };
    form->Show();
    EXPECT_TRUE(form->Visible());
    // Showing a form that is already visible fires no second OnShow, so the journal holds a single
    // "show".
    form->Show();
    form->Hide();
    EXPECT_FALSE(form->Visible());
    EXPECT_EQ(journal, (QStringList{"show", "hide"}));
    // Events are plain values: saved, replaced and restored.
    TNotifyEvent saved = form->OnShow;
    form->OnShow = [&](TComponent*) { journal << QStringLiteral("other"); };
    form->Show();
    form->Hide();
    form->OnShow = saved;
    form->Show();
    EXPECT_EQ(journal, (QStringList{"show", "hide", "other", "hide", "show"}));
    delete form;
}

TEST_F(FormsTest, CloseAsksOnCloseQueryAndActsOnTheCloseAction)
{
    // QPointer turns null when the form is destroyed, which is how the end of this test sees the
    // deferred deletion.
    QPointer<TForm> form = TForm::Create<TForm>(nullptr);
    bool allow = false;
    TCloseAction choice = caHide;
    // A refusal here stops the close before the action is applied: choice is caHide at that point,
    // yet the form stays visible.
    form->OnCloseQuery = [&](TComponent*, bool& canClose) { canClose = allow; };
    form->OnClose = [&](TComponent*, TCloseAction& action) {
        // The handler receives caHide as the default for an ordinary form and may overwrite it.
        EXPECT_EQ(action, caHide);
        action = choice;
    };
    form->Show();
    form->Close();
    EXPECT_TRUE(form->Visible()) << "OnCloseQuery refused";
    allow = true;
    choice = caNone;
    form->Close();
    EXPECT_TRUE(form->Visible()) << "caNone keeps the form";
    choice = caHide;
    form->Close();
    EXPECT_FALSE(form->Visible());
    form->Show();
    choice = caFree;
    form->Close();
    // caFree only schedules the deletion, so the form is still valid right after Close, for
    // instance for an event handler of its own that called it.
    ASSERT_FALSE(form.isNull()) << "freed only once pending events ran";
    Application->ProcessMessages();
    EXPECT_TRUE(form.isNull());
}

TEST_F(FormsTest, ClosingTheWindowGoesThroughClose)
{
    auto* form = TForm::Create<TForm>(nullptr);
    int queries = 0;
    form->OnCloseQuery = [&](TComponent*, bool& canClose) {
        ++queries;
        canClose = false;
    };
    form->Show();
    // Closes the Qt window directly, as the user would. The refusal in OnCloseQuery has to keep
    // the widget open as well, and the query must run once, not once per layer.
    form->Widget()->close();
    EXPECT_EQ(queries, 1);
    EXPECT_TRUE(form->Visible());
    delete form;
}

TEST_F(FormsTest, ClosingTheMainFormTerminates)
{
    // The test needs a start without a main form, since only the first form made through
    // CreateForm takes that role.
    ASSERT_EQ(Application->MainForm(), nullptr);
    TForm* main = nullptr;
    Application->CreateForm(main);
    EXPECT_EQ(Application->MainForm(), main);
    EXPECT_EQ(main->Owner(), Application.Get());
    TForm* second = nullptr;
    Application->CreateForm(second);
    EXPECT_EQ(Application->MainForm(), main) << "the first one stays the main form";
    second->Show();
    second->Close();
    EXPECT_FALSE(Application->Terminated());
    main->Show();
    main->Close();
    EXPECT_TRUE(Application->Terminated());
    EXPECT_FALSE(main->Visible());
    // Closing only hid the main form; freeing it is what clears Application->MainForm().
    main->Free();
    second->Free();
    EXPECT_EQ(Application->MainForm(), nullptr);
}

// ------------------------------------------------------------ modal forms

TEST_F(FormsTest, ModalFormIsDrivenByTheQueuedDriver)
{
    auto* form = TForm::Create<TFrmEntrada>(nullptr);
    QStringList journal;
    form->OnShow = [&](TComponent*) { journal << QStringLiteral("show"); };
    form->OnClose = [&](TComponent*, TCloseAction&) { journal << QStringLiteral("close"); };
    // Queued before ShowModal because that call doesn't return until the form is closed; the
    // driver runs in between, once the form is visible and modal.
    TDialogService::Instance().ExpectModal(
        [&](TForm* f) {
            journal << QStringLiteral("driver");
            auto* entrada = qobject_cast<TFrmEntrada*>(f);
            // A failing ASSERT leaves only this lambda, not the test. The form then counts as left
            // open and ShowModal still returns.
            ASSERT_NE(entrada, nullptr);
            EXPECT_TRUE(entrada->Visible());
            EXPECT_TRUE(entrada->Modal());
            entrada->Nombre = QStringLiteral("Ana");
            entrada->BtnOk->Press();
        },
        QStringLiteral("^TFrmEntrada$"), QStringLiteral("Entrada"));
    EXPECT_EQ(form->ShowModal(), mrOk);
    EXPECT_EQ(form->Nombre, QStringLiteral("Ana"));
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(form->Modal());
    EXPECT_EQ(journal, (QStringList{"show", "driver", "close"}));
    const TDialogRequest shown = TDialogService::Instance().Shown().last();
    EXPECT_EQ(shown.Kind, TDialogKind::ModalForm);
    EXPECT_EQ(shown.Text, QStringLiteral("TFrmEntrada"));
    EXPECT_EQ(shown.Caption, QStringLiteral("Entrada"));
    EXPECT_EQ(shown.Result, mrOk);

    // Close on a modal form cancels it; a bare result answers too.
    TDialogService::Instance().ExpectModal([](TForm* f) { f->Close(); });
    EXPECT_EQ(form->ShowModal(), mrCancel);
    // Answers the next modal form with a fixed result, without a driver.
    TDialogService::Instance().ExpectModalResult(mrYes);
    EXPECT_EQ(form->ShowModal(), mrYes);
    delete form;
}

TEST_F(FormsTest, DialogsInsideAModalFormAreAnsweredInOrder)
{
    auto* form = TForm::Create<TFrmEntrada>(nullptr);
    // For an answer other than Yes, Abort leaves TTestButton::Click before it sets the form's
    // result, so the form stays open for another try.
    form->BtnOk->OnClick = [](TComponent*) {
        if (MessageDlg(QStringLiteral("¿Grabar?"), mtConfirmation, mbYesNo, 0) != mrYes)
            Abort();
    };
    TDialogService& service = TDialogService::Instance();
    service.ExpectModal([](TForm* f) {
        auto* entrada = static_cast<TFrmEntrada*>(f);
        entrada->BtnOk->Press();  // answered No: aborted, silently, no result
        EXPECT_EQ(entrada->ModalResult(), mrNone);
        entrada->BtnOk->Press();  // answered Yes
    });
    // Answers are used in queue order: the modal form takes the driver, the first press gets No
    // and the second gets Yes.
    service.ExpectMessage(mrNo, QStringLiteral("Grabar"));
    service.ExpectMessage(mrYes, QStringLiteral("Grabar"));
    EXPECT_EQ(form->ShowModal(), mrOk);
    const QList<TDialogRequest> shown = service.Shown();
    // The modal form is listed first because it opened first, although its result comes after
    // those of both boxes. The exact count also requires that no earlier dialogs remain in the
    // list.
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown.at(0).Kind, TDialogKind::ModalForm);
    EXPECT_EQ(shown.at(1).Result, mrNo);
    EXPECT_EQ(shown.at(2).Result, mrYes);
    delete form;
}

TEST_F(FormsTest, ModalFormLeftOpenByItsDriverIsReported)
{
    auto* form = TForm::Create<TFrmEntrada>(nullptr);
    TDialogService::Instance().ExpectModal([](TForm*) {});
    // With no result from the driver, ShowModal doesn't wait: it closes the form, returns mrCancel
    // and records a problem.
    EXPECT_EQ(form->ShowModal(), mrCancel);
    EXPECT_FALSE(form->Visible());
    const QStringList problems = TDialogService::Instance().CheckAndReset();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems.first().contains(QStringLiteral("TFrmEntrada \"Entrada\" was left open")));
    delete form;
}

TEST_F(FormsTest, UnexpectedModalFormRaisesAndLeavesTheFormClosed)
{
    auto* form = TForm::Create<TFrmEntrada>(nullptr);
    // With nothing queued, ShowModal throws instead of blocking the run, and it must undo the
    // visible and modal states on the way out.
    EXPECT_THROW(form->ShowModal(), EUnexpectedDialog);
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(form->Modal());
    EXPECT_EQ(TDialogService::Instance().CheckAndReset().size(), 1);
    // A visible form cannot become modal.
    form->Show();
    EXPECT_THROW(form->ShowModal(), EInvalidOperation);
    delete form;
}

// --------------------------------------------------------------- controls

TEST_F(FormsTest, ParentIsNotOwner)
{
    auto* formA = TForm::Create<TForm>(nullptr);
    auto* formB = TForm::Create<TForm>(nullptr);
    auto* panel = new TWinControl(formA);
    panel->SetParent(formB);
    EXPECT_EQ(panel->Owner(), formA);
    EXPECT_EQ(panel->Parent(), formB);
    EXPECT_EQ(panel->Widget()->parentWidget(), formB->Widget());
    // This is QObject's own parent(), unlike Parent() above. It stays null, so the panel's
    // lifetime follows the platform's owner and parent links and not Qt's object tree.
    EXPECT_EQ(panel->parent(), nullptr);
    EXPECT_EQ(formB->ControlCount(), 1);
    EXPECT_EQ(formA->ControlCount(), 0);
    EXPECT_EQ(GetParentForm(panel), formB);

    // Freeing the parent frees the controls on it, which leave their owner.
    auto* button = new TTestButton(formA);
    button->SetParent(panel);
    QPointer<QWidget> buttonWidget = button->Widget();
    // The panel lies on formB and the button on the panel, while formA owns both. Deleting formB
    // destroys both and removes them from formA, so deleting formA afterwards doesn't free them
    // twice.
    delete formB;
    EXPECT_EQ(formA->ComponentCount(), 0);
    EXPECT_TRUE(buttonWidget.isNull());
    delete formA;
}

TEST_F(FormsTest, ControlVisibilityFollowsItsFlagAndParent)
{
    auto* form = TForm::Create<TForm>(nullptr);
    auto* panel = new TWinControl(form);
    EXPECT_TRUE(panel->Visible());
    // The control's own flag says visible, but without a parent its widget must stay hidden, or Qt
    // would show it as a top-level window.
    EXPECT_TRUE(panel->Widget()->isHidden()) << "no parent: not a window of its own";
    panel->SetParent(form);
    panel->SetBounds(5, 6, 70, 80);
    form->Show();
    EXPECT_TRUE(panel->Widget()->isVisible());
    EXPECT_EQ(panel->Left(), 5);
    EXPECT_EQ(panel->Height(), 80);
    panel->Hide();
    EXPECT_FALSE(panel->Widget()->isVisible());
    // The panel already lies on this form, so accepting the call would place the form inside its
    // own child.
    EXPECT_THROW(form->SetParent(panel), EInvalidOperation);
    delete form;
}

TEST_F(FormsTest, FormRendersToPng)
{
    QTemporaryDir dir;
    auto* form = TForm::Create<TFrmEntrada>(nullptr);
    form->SetBounds(0, 0, 240, 120);
    form->BtnOk->SetBounds(10, 10, 80, 30);
    const QString path = dir.filePath(QStringLiteral("form.png"));
    ASSERT_TRUE(RenderToPng(form, path));
    const QImage image(path);
    EXPECT_EQ(image.size(), QSize(240, 120));
    // The missing directories are not created; the failure is reported by the return value. A null
    // widget on the next line is treated the same way.
    EXPECT_FALSE(RenderToPng(form, dir.filePath(QStringLiteral("missing/dir/form.png"))));
    EXPECT_FALSE(RenderToPng(static_cast<QWidget*>(nullptr), path));
    delete form;
}

// ------------------------------------------------------------------ timer

TEST_F(FormsTest, TimerFiresWithinALocalEventLoop)
{
    TComponent owner;
    auto* timer = new TTimer(&owner);
    EXPECT_EQ(timer->Interval(), 1000);
    EXPECT_TRUE(timer->Enabled());
    int ticks = 0;
    timer->OnTimer = [&](TComponent* sender) {
        EXPECT_EQ(sender, timer);
        // The handler switches off its own timer on the third tick. A further tick would make
        // ticks == 3 false for good and the wait would run into its time limit.
        if (++ticks == 3)
            timer->SetEnabled(false);
    };
    timer->SetInterval(1);
    ASSERT_TRUE(waitUntil([&] { return ticks == 3; }));
    EXPECT_FALSE(timer->Active());
    Application->ProcessMessages();
    EXPECT_EQ(ticks, 3) << "a disabled timer stays quiet";
    // Enabled and Active are separate: with interval 0 the timer can be enabled without running,
    // whereas a negative interval is refused with an exception.
    timer->SetInterval(0);
    timer->SetEnabled(true);
    EXPECT_FALSE(timer->Active()) << "interval 0 never counts";
    EXPECT_THROW(timer->SetInterval(-1), EInvalidOperation);
}

TEST_F(FormsTest, TimerExceptionsGoToTheHandlerAndTheTimerRunsOn)
{
    QStringList seen;
    Application->OnException = [&](QObject* sender, const Exception& e) {
        EXPECT_TRUE(qobject_cast<TTimer*>(sender));
        seen << e.Message();
    };
    TTimer timer;
    int ticks = 0;
    timer.OnTimer = [&](TComponent*) {
        ++ticks;
        // Tick 1 reaches OnException with the timer as sender, tick 2 aborts silently, and tick 3
        // stops the timer. Reaching 3 shows that neither exception stopped it, and seen holds just
        // the first message.
        if (ticks == 1)
            throw EInOutError(QStringLiteral("Archivo ocupado"));
        if (ticks == 2)
            Abort();
        timer.SetEnabled(false);
    };
    timer.SetInterval(1);
    ASSERT_TRUE(waitUntil([&] { return ticks == 3; }));
    EXPECT_EQ(seen, QStringList{"Archivo ocupado"});
}

}  // namespace

#include "test_forms.moc"
