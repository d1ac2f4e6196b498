/*
 * Runs forms as Qt windows under one lazily created application object, and turns exceptions from
 * event handlers into message boxes. Key presses pass an application-wide filter first, which
 * offers them to form previews and sends Alt combinations to the form's controls; other keys reach
 * the form when the focused widget leaves them. Closing goes through CloseQuery, then OnClose, and
 * then hides, frees or terminates. A modal form runs a nested event loop that ends when its result
 * is set and CloseQuery agrees. Forms add themselves to the application's list when built and
 * leave it in their destructor.
 */
#include "platform/ui/Forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <cstdio>

#include <unistd.h>

#include "platform/core/WindowRegistry.h"
#include "platform/ui/FormStyle.h"
#include "platform/ui/GridTypes.h"

// The window of a form: closing it from the window manager goes through the
// form's Close(), which may refuse or only hide.
class TFormWindow : public QWidget {
public:
    explicit TFormWindow(TForm* form) : m_form(form) {}
    // Called from the form's destructor; from then on key and close events get plain QWidget
    // treatment and no longer reach the dying form.
    void detach() { m_form = nullptr; }
    TForm* form() const { return m_form; }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (m_form) {
            TForm* form = m_form;
            bool handled = false;
            // If the form's code throws, handled stays false and the key goes on to QWidget.
            SafeCall([&] { handled = form->DispatchDialogKey(event); }, form);
            if (handled) {
                event->accept();
                return;
            }
        }
        QWidget::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override
    {
        if (!m_form) {
            QWidget::closeEvent(event);
            return;
        }
        // An accepted close event would make Qt hide the window by itself. It is ignored first,
        // and the form's Close() alone decides what happens.
        event->ignore();
        TForm* form = m_form;
        SafeCall([form] { form->windowCloseRequested(); }, form);
    }

private:
    TForm* m_form;
};

namespace {

// Created by the first Application-> use and cleared by FreeApplication(); Exists() looks at it
// without creating anything.
TApplication* g_application = nullptr;

// Alt with a letter or digit is the platform's system character: the form
// sees it before the focused control, which would otherwise type the letter.
class TDialogCharFilter : public QObject {
    // A form with KeyPreview sees the characters typed in it first, once per
    // key (at the focused widget, not again as the key travels to parents).
    static bool previewKey(QWidget* watched, QKeyEvent* key)
    {
        // With a focused widget only the event sent to that widget counts; with none, only the one
        // sent to the window itself.
        QWidget* focus = QApplication::focusWidget();
        if (focus ? watched != focus : !watched->isWindow())
            return false;
        QChar ch;
        // Shift+Tab arrives as Key_Backtab and is also passed as 9, so a handler tells the two
        // apart by FormPreviewModifiers().
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            ch = QChar(9);
        else if (!key->text().isEmpty())
            ch = key->text().at(0);
        // Keys that carry no text, such as the arrows, are not previewed.
        if (ch.isNull())
            return false;
        bool consumed = false;
        // The innermost form with a preview first, as the key reaches it.
        for (QWidget* w = watched; w && !consumed; w = w->parentWidget()) {
            // The property leads from a widget back to its control. Widgets without it, and
            // controls that are not forms, cast to null and are passed over.
            QVariant v = w->property(TControl::kWidgetOwnerProperty);
            auto* form = qobject_cast<TForm*>(v.value<QObject*>());
            if (form && FormKeyPreview(form))
                SafeCall([&] { consumed = PreviewFormKeyPress(form, ch, key->modifiers()); }, form);
        }
        return consumed;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Installed on the application object, the filter sees the events of every object in the
        // main thread, so the cheap test comes first.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (previewKey(static_cast<QWidget*>(watched), key))
            return true;
        // The keypad flag is masked out because it does not change the meaning of a key. Alt
        // together with Ctrl is left to the focused control.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (!(mods & Qt::AltModifier) || (mods & Qt::ControlModifier))
            return false;
        const bool letterOrDigit = (key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z) ||
                                   (key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9);
        if (!letterOrDigit)
            return false;
        // A window of another class, or one whose form has detached, gives null here and the key
        // is delivered as usual.
        auto* window = dynamic_cast<TFormWindow*>(static_cast<QWidget*>(watched)->window());
        TForm* form = window ? window->form() : nullptr;
        if (!form)
            return false;
        bool handled = false;
        SafeCall([&] { handled = form->DispatchDialogKey(key); }, form);
        return handled;
    }
};

void installDialogCharFilter()
{
    static QPointer<TDialogCharFilter> filter;
    // The QPointer becomes null when the application object deletes its child filter, so a later
    // application object gets a new one while repeated calls add no second.
    if (filter || !QCoreApplication::instance())
        return;
    filter = new TDialogCharFilter;
    filter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

QWidget* newFormWindow(TForm* form)
{
    // The cast rejects a missing application object and a plain QCoreApplication alike. Qt aborts
    // the process when a widget is created without a QApplication, so the exception has to come
    // before that.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw EInvalidOperation(QStringLiteral("Forms need a GUI application object (QApplication)"));
    return new TFormWindow(form);
}

}  // namespace

TApplicationRef Application;

TApplication* TApplicationRef::Get() const
{
    if (!g_application)
        g_application = new TApplication;
    return g_application;
}

bool TApplicationRef::Exists() const
{
    return g_application != nullptr;
}

void FreeApplication()
{
    if (!g_application)
        return;
    // The pointer is cleared only after Free(): forms destroyed on the way still look up the
    // application to leave its list, and a null pointer would make them skip that.
    g_application->Free();
    g_application = nullptr;
}

// Returns false when fn threw; the exception has then been reported and goes no further. Code
// called by Qt uses this so that nothing is thrown through the event loop.
bool SafeCall(const std::function<void()>& fn, QObject* Sender)
{
    try {
        fn();
        return true;
    } catch (...) {
        Application->HandleException(Sender, std::current_exception());
        return false;
    }
}

// ---------------------------------------------------------------------------

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}

TApplication::~TApplication()
{
    // The registration's callback runs BringToFront(), which walks m_forms, so it goes before the
    // forms do.
    m_window.reset();
    // The forms it owns unregister themselves from m_forms as they go, so
    // they must go while the list still exists.
    DestroyComponents();
    m_forms.clear();
    m_mainForm = nullptr;
}

QString TApplication::Title() const
{
    if (!m_title.isEmpty())
        return m_title;
    const QString name = QCoreApplication::applicationName();
    if (!name.isEmpty())
        return name;
    // The last resort is the program's file name without its final suffix: "viewer.bin" gives
    // "viewer".
    return QFileInfo(ExeName()).completeBaseName();
}

QString TApplication::ExeName() const
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Without a Qt application object the path comes from the link that Linux keeps for the
    // running process.
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

TForm* TApplication::Forms(int index) const
{
    // With two forms, 0 and 1 are valid; -1 and 2 throw.
    if (index < 0 || index >= m_forms.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_forms.at(index);
}

void TApplication::ProcessMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::ProcessMessagesExcludingUserInput()
{
    // Qt keeps the held-back input and delivers it on a later pass that allows it.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TApplication::SetTitle(const QString& title)
{
    m_title = title;
    // Title() is passed, not the argument, so an empty title falls back to the application or file
    // name here too.
    if (m_window)
        m_window->SetTitle(Title());
}

void TApplication::Halt(int exitCode)
{
    // A hook replaces the exit completely, and Halt then returns to its caller, so code after a
    // Halt call can run.
    if (m_exitHook) {
        m_exitHook(exitCode);
        return;
    }
    // _exit() runs no destructors or exit handlers and does not flush stdio, so buffered output
    // would be lost without these calls.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(exitCode);
}

void TApplication::RegisterWindow()
{
    if (m_window)
        return;
    m_window = std::make_unique<TWindowRegistration>(WindowClassName(), Title(),
                                                     [this] { SafeCall([this] { BringToFront(); }, this); });
}

QString TApplication::WindowId() const
{
    return m_window && m_window->Active() ? m_window->Id() : QString();
}

void TApplication::BringToFront()
{
    emit RaiseRequested();
    // The target is the active modal widget, else the active window, else a visible modal form,
    // else the main form.
    QWidget* target = QApplication::activeModalWidget();
    if (!target)
        target = QApplication::activeWindow();
    if (!target) {
        for (TForm* form : m_forms) {
            // The loop does not stop at a match, so among several modal forms the one created last
            // is taken.
            if (form->Modal() && form->Widget() && form->Widget()->isVisible())
                target = form->Widget();
        }
    }
    if (!target && m_mainForm)
        target = m_mainForm->Widget();
    if (!target)
        return;
    if (target->isMinimized()) {
        target->showNormal();
        return;
    }
    target->raise();
    target->activateWindow();
}

void TApplication::Run()
{
    RegisterWindow();
    // A quit() sent before exec() has no effect in Qt, so a Terminate() during startup is caught
    // by the flag and the loop is not entered.
    if (QCoreApplication::instance() && !m_terminated)
        QCoreApplication::exec();
}

void TApplication::Terminate()
{
    // Set before the signal and quit(), so that modal loops woken by them already find
    // Terminated() true.
    m_terminated = true;
    emit TerminateRequested();
    if (QCoreApplication::instance())
        QCoreApplication::quit();
}

void TApplication::HandleException(QObject* Sender)
{
    // Meant to be called inside a catch block; elsewhere current_exception() is null and the other
    // overload returns at once.
    HandleException(Sender, std::current_exception());
}

void TApplication::HandleException(QObject* Sender, std::exception_ptr error)
{
    if (!error)
        return;
    // Rethrowing sorts the error by type, with the special cases ahead of the general ones. EAbort
    // ends here without a message; foreign exceptions are wrapped so that OnException sees one
    // type.
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
    } catch (const EUnexpectedDialog&) {
        // Test mode already recorded it as a failure; showing it would only
        // meet another unexpected dialog.
    } catch (const Exception& e) {
        dispatchException(Sender, e);
    } catch (const std::exception& e) {
        dispatchException(Sender, Exception(QString::fromUtf8(e.what())));
    } catch (...) {
        dispatchException(Sender, Exception(QStringLiteral("Unknown exception")));
    }
}

void TApplication::dispatchException(QObject* sender, const Exception& e)
{
    // An error reported while OnException is still running goes straight to ShowException() and
    // does not enter the handler again.
    if (OnException && !m_inHandler) {
        m_inHandler = true;
        std::exception_ptr inner;
        try {
            OnException(sender, e);
        } catch (...) {
            inner = std::current_exception();
        }
        // Cleared on both paths before anything is shown, so later errors reach the handler again.
        m_inHandler = false;
        if (!inner)
            return;
        // The handler itself failed: show that failure, never re-enter it.
        try {
            std::rethrow_exception(inner);
        } catch (const EAbort&) {
            return;
        } catch (const EUnexpectedDialog&) {
            return;
        } catch (const Exception& failure) {
            ShowException(failure);
            return;
        } catch (const std::exception& failure) {
            ShowException(Exception(QString::fromUtf8(failure.what())));
            return;
        } catch (...) {
            ShowException(Exception(QStringLiteral("Unknown exception")));
            return;
        }
    }
    ShowException(e);
}

void TApplication::ShowException(const Exception& E)
{
    QString msg = E.Message();
    // A period is added when the last character sorts after it, as letters and digits do: "Disk
    // full" becomes "Disk full.", while text ending in "." or "!" stays.
    if (!msg.isEmpty() && msg.back() > QLatin1Char('.'))
        msg += QLatin1Char('.');
    try {
        MessageBox(msg, Title(), MB_OK | MB_ICONSTOP);
    } catch (const std::exception& failure) {
        // Only the test-mode dialog service raises here, and it has recorded
        // the dialog as a failure of the running test.
        std::fprintf(stderr, "%s\n", failure.what());
    }
}

int TApplication::MessageBox(const QString& Text, const QString& Caption, int Flags)
{
    return ShowMessageBox(Text, Caption, Flags);
}

// ---------------------------------------------------------------------------

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner, newFormWindow(this))
{
    // The form is left in the loading state that BeginLoading() opens until AfterConstruction()
    // closes it. Application-> also creates the application object if this is the first use.
    installDialogCharFilter();
    BeginLoading();
    Application->m_forms.append(this);
}

TForm::~TForm()
{
    // Covers a form deleted without BeforeDestruction(); the flag keeps OnDestroy from firing
    // twice.
    if (m_created && !m_destroyFired) {
        m_destroyFired = true;
        DoDestroy();
    }
    if (m_modalLoop)
        m_modalLoop->quit();
    if (auto* window = static_cast<TFormWindow*>(Widget()))
        window->detach();
    // Exists() is asked first because Application-> would create a new application object during
    // shutdown.
    if (Application.Exists()) {
        TApplication* app = Application.Get();
        app->m_forms.removeOne(this);
        if (app->m_mainForm == this)
            app->m_mainForm = nullptr;
    }
}

void TForm::AfterConstruction()
{
    // Also called by SetVisible() and ShowModal(), so OnCreate has run before the first showing.
    // The flag is set before DoCreate(), so an OnCreate that shows the form does not start it
    // again.
    if (m_created)
        return;
    m_created = true;
    if (ComponentState().Contains(csLoading))
        EndLoading();
    DoCreate();
}

void TForm::BeforeDestruction()
{
    TWinControl::BeforeDestruction();
    // Fires OnDestroy while the form is still whole. A form whose AfterConstruction() never ran
    // gets no OnDestroy.
    if (m_created && !m_destroyFired) {
        m_destroyFired = true;
        DoDestroy();
    }
}

QString TForm::Caption() const
{
    return Widget() ? Widget()->windowTitle() : QString();
}

void TForm::SetCaption(const QString& caption)
{
    if (Widget())
        Widget()->setWindowTitle(caption);
}

bool TForm::Visible() const
{
    // Inside a parent the form behaves as an ordinary control; without one, the real state of its
    // window counts.
    if (Parent())
        return TWinControl::Visible();
    return Widget() && Widget()->isVisible();
}

void TForm::SetVisible(bool visible)
{
    if (Parent()) {
        TWinControl::SetVisible(visible);
        return;
    }
    // Asking for the state the form already has fires neither OnShow nor OnHide.
    if (!Widget() || visible == Visible())
        return;
    if (visible) {
        AfterConstruction();
        // OnShow runs before the placement, so a size it sets is used for the centring, and the
        // window appears at its final place.
        DoShow();
        ApplyFormPosition(this);
        Widget()->show();
    } else {
        DoHide();
        Widget()->hide();
    }
}

void TForm::UpdateVisibility()
{
    // A form without parent is a window: only Show and Hide change it.
    if (Parent())
        TWinControl::UpdateVisibility();
}

bool TForm::CloseQuery()
{
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

void TForm::Close()
{
    // Only the result is set here. The modal loop then asks CloseQuery and closeModal() fires
    // OnClose, so doing either here would run it twice.
    if (m_modal) {
        SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery())
        return;
    const bool isMain = Application.Exists() && Application->MainForm() == this;
    TCloseAction action = isMain ? caFree : caHide;
    DoClose(action);
    if (action == caNone)
        return;
    // For the main form every action except caNone hides it and ends the application; the switch
    // below serves the other forms.
    if (isMain) {
        Hide();
        Application->Terminate();
        return;
    }
    switch (action) {
        case caHide:
            Hide();
            break;
        case caMinimize:
            if (Widget())
                Widget()->showMinimized();
            break;
        case caFree:
            Hide();
            Release();
            break;
        case caNone:
            break;
    }
}

namespace {

// Offers to control and everything inside it, in parent order, skipping
// hidden controls with what they hold.
bool offerDialog(TControl* control, const std::function<bool(TControl*)>& offer)
{
    // A hidden container shields everything in it. A visible control is asked before its children,
    // and the first one that accepts ends the search.
    if (!control->Visible())
        return false;
    if (offer(control))
        return true;
    if (auto* win = qobject_cast<TWinControl*>(control)) {
        for (int i = 0; i < win->ControlCount(); ++i) {
            if (offerDialog(win->Controls(i), offer))
                return true;
        }
    }
    return false;
}

}  // namespace

bool TForm::DispatchDialogKey(const QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const TWordKey key = VirtualKeyOf(event->key());
    // Return and Escape count with Shift but not with Ctrl or Alt; unaccepted, they are not tried
    // as characters.
    if ((key == VK_RETURN || key == VK_ESCAPE) && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        for (int i = 0; i < ControlCount(); ++i) {
            if (offerDialog(Controls(i), [key](TControl* c) { return c->DialogKey(key); }))
                return true;
        }
        return false;
    }
    QChar ch;
    if (mods & Qt::ControlModifier)
        return false;
    if (mods & Qt::AltModifier) {
        // With Alt the character comes from the key code, so it is an upper-case letter or a
        // digit. Without Alt the typed text is used and keeps its case.
        if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
            ch = QChar(key);
    } else if (event->text().size() == 1 && event->text().at(0).isPrint()) {
        ch = event->text().at(0);
    }
    if (ch.isNull())
        return false;
    for (int i = 0; i < ControlCount(); ++i) {
        if (offerDialog(Controls(i), [ch](TControl* c) { return c->DialogChar(ch); }))
            return true;
    }
    return false;
}

void TForm::windowCloseRequested()
{
    Close();
}

void TForm::Release()
{
    // The queued call runs Free() from the event loop after the current handler has returned, so a
    // form can release itself from its own events. Qt drops the call if the form is destroyed
    // earlier.
    QMetaObject::invokeMethod(
        this, [this] { Free(); }, Qt::QueuedConnection);
}

void TForm::SetModalResult(TModalResult result)
{
    m_modalResult = result;
    // Outside a modal run the value is only stored, and mrNone does not end the loop.
    if (m_modal && result != mrNone && m_modalLoop)
        m_modalLoop->quit();
}

int TForm::ShowModal()
{
    AfterConstruction();
    // Tested after AfterConstruction(), since OnCreate may have shown the form, and before m_modal
    // is set, so a refused call leaves the state alone.
    if (Visible())
        throw EInvalidOperation(QStringLiteral("Cannot make a visible window modal"));
    TDialogService& service = TDialogService::Instance();
    m_modal = true;
    m_modalResult = mrNone;
    try {
        // Qt applies a changed modality only when the window is next shown, so it has to be set
        // before Show().
        if (!service.TestMode() && Widget())
            Widget()->setWindowModality(Qt::ApplicationModal);
        Show();
        TDialogRequest request;
        request.Kind = TDialogKind::ModalForm;
        request.Text = ClassName();
        request.Caption = Caption();
        request.Form = this;
        request.FormName = Name();
        request.FormResult = [this] { return m_modalResult; };
        const int answered = service.Execute(request, [this](TDialogRequest&) { return runModalLoop(); });
        if (service.TestMode()) {
            // A result set on the form itself wins over the service's answer, which fills in only
            // when the form still has mrNone.
            if (m_modalResult == mrNone && answered != mrNone)
                m_modalResult = answered;
            // A test run must end: a form with no result, or one that refuses to close, is
            // reported as a problem and leaves with mrCancel.
            if (m_modalResult == mrNone) {
                service.ReportProblem(
                    QStringLiteral("Modal form %1 \"%2\" was left open: its driver set no ModalResult")
                        .arg(ClassName(), Caption()));
                m_modalResult = mrCancel;
            } else if (!CloseQuery()) {
                service.ReportProblem(
                    QStringLiteral("Modal form %1 \"%2\" refused to close with ModalResult %3")
                        .arg(ClassName(), Caption())
                        .arg(m_modalResult));
                m_modalResult = mrCancel;
            }
        }
    } catch (...) {
        // On an exception the window is hidden directly, without OnHide or OnClose, and the modal
        // state is undone so the form can be shown again.
        m_modal = false;
        if (Widget()) {
            Widget()->hide();
            Widget()->setWindowModality(Qt::NonModal);
        }
        throw;
    }
    closeModal();
    return m_modalResult;
}

int TForm::runModalLoop()
{
    QEventLoop loop;
    m_modalLoop = &loop;
    for (;;) {
        // OnShow may already have set a result while m_modalLoop was null and could not be told to
        // quit. Testing first keeps exec() from waiting for a result that has already come.
        if (m_modalResult == mrNone && !Application->Terminated())
            loop.exec(QEventLoop::DialogExec);
        // The loop can also end without a result, as when the application quits; that counts as a
        // cancel.
        if (m_modalResult == mrNone)
            m_modalResult = mrCancel;
        // CloseQuery is not asked once the application is terminating, so a refusing form cannot
        // hold up the exit.
        if (Application->Terminated() || CloseQuery())
            break;
        // A refusal clears the result and waits again: Close() sets mrCancel, CloseQuery() says
        // no, and the form stays open with mrNone.
        m_modalResult = mrNone;
    }
    // The loop object lives on this stack frame, so the pointer must not outlast it.
    m_modalLoop = nullptr;
    return m_modalResult;
}

void TForm::closeModal()
{
    TCloseAction action = caHide;
    DoClose(action);
    // The form is hidden whatever OnClose chose, because CloseQuery has been settled by now; of
    // the actions only caFree adds something.
    Hide();
    m_modal = false;
    if (Widget())
        Widget()->setWindowModality(Qt::NonModal);
    // The release is queued, so ShowModal() can still read m_modalResult from the form afterwards.
    if (action == caFree)
        Release();
}

void TForm::DoCreate()
{
    if (!OnCreate)
        return;
    // A failing OnCreate is reported and the form goes on to exist, instead of breaking off its
    // caller.
    try {
        OnCreate(this);
    } catch (...) {
        Application->HandleException(this, std::current_exception());
    }
}

void TForm::DoShow()
{
    // Not caught here: an exception leaves through Show() before the window appears, and
    // ShowModal() then undoes its modal state.
    if (OnShow)
        OnShow(this);
}

void TForm::DoHide()
{
    if (OnHide)
        OnHide(this);
}

void TForm::DoClose(TCloseAction& action)
{
    if (OnClose)
        OnClose(this, action);
}

void TForm::DoDestroy()
{
    if (!OnDestroy)
        return;
    // This can run from the destructor, where an escaping exception would end the program.
    try {
        OnDestroy(this);
    } catch (...) {
        Application->HandleException(this, std::current_exception());
    }
}

// ---- window placement and frame, key preview (FormStyle.h) ----

namespace {
Qt::KeyboardModifiers g_previewModifiers = Qt::NoModifier;

QRect FormFrameOf(TForm* form)
{
    // A null rectangle stands for a missing or hidden form and makes ApplyFormPosition() use the
    // screen.
    if (!form || !form->Widget() || !form->Widget()->isVisible())
        return QRect();
    return form->Widget()->geometry();
}

// The form's OnKeyPress, kept in a child object that goes with the form.
class TFormKeyPressHolder : public QObject {
public:
    explicit TFormKeyPressHolder(QObject* parent) : QObject(parent) {}
    TKeyPressEvent handler;
};

TFormKeyPressHolder* KeyPressHolderOf(const TForm* form)
{
    // Gives null when no handler was ever set. The static_cast relies on SetFormOnKeyPress()
    // storing nothing but this holder type under the property.
    return static_cast<TFormKeyPressHolder*>(form->property("ostrakKeyPressHolder").value<QObject*>());
}
}  // namespace

TPosition FormPosition(const TForm* form)
{
    const QVariant v = form->property("ostrakPosition");
    return v.isValid() ? TPosition(v.toInt()) : poDesigned;
}

void SetFormPosition(TForm* form, TPosition position)
{
    form->setProperty("ostrakPosition", int(position));
}

TFormBorderStyle FormBorderStyle(const TForm* form)
{
    const QVariant v = form->property("ostrakBorderStyle");
    return v.isValid() ? TFormBorderStyle(v.toInt()) : bsSizeable;
}

void SetFormBorderStyle(TForm* form, TFormBorderStyle style)
{
    form->setProperty("ostrakBorderStyle", int(style));
    QWidget* w = form->Widget();
    // For a form inside a parent the style is stored but no window flags are touched.
    if (!w || form->Parent())
        return;
    // setWindowFlags() hides the window, so its state is read first and restored at the end. That
    // uses the widget's own show(), so OnShow does not fire again.
    const bool wasVisible = w->isVisible();
    Qt::WindowFlags flags = Qt::Window;
    switch (style) {
    case TFormBorderStyle::bsNone:
        flags |= Qt::FramelessWindowHint;
        break;
    case TFormBorderStyle::bsDialog:
        // Assigned, not added: Qt::Dialog already contains the window bit and replaces the plain
        // window type.
        flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        break;
    case TFormBorderStyle::bsToolWindow:
    case TFormBorderStyle::bsSizeToolWin:
        flags = Qt::Tool;
        break;
    case TFormBorderStyle::bsSingle:
        // CustomizeWindowHint switches off the default decorations, so only the ones listed
        // appear; the maximize button is not among them.
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
        break;
    case TFormBorderStyle::bsSizeable:
        break;
    }
    w->setWindowFlags(flags);
    if (style == bsSingle || style == bsDialog || style == bsToolWindow) {
        // The size is frozen at what the window has during this call.
        w->setFixedSize(w->size());
    } else {
        // Lifts the limits that an earlier fixed-size style may have left.
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    if (wasVisible)
        w->show();
}

void ApplyFormPosition(TForm* form)
{
    QWidget* w = form->Widget();
    if (!w || form->Parent())
        return;
    QRect area;
    switch (FormPosition(form)) {
    case TPosition::poMainFormCenter:
        // The main form cannot be centred on itself; area stays null and the screen is used.
        if (Application->MainForm() != form)
            area = FormFrameOf(Application->MainForm());
        break;
    case TPosition::poOwnerFormCenter:
        if (form->Owner() != form)
            area = FormFrameOf(qobject_cast<TForm*>(form->Owner()));
        break;
    case TPosition::poScreenCenter:
    case TPosition::poDesktopCenter:
        break;
    default:
        return;
    }
    if (area.isNull()) {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        area = screen->geometry();
    }
    const QSize size = w->size();
    // On a 1920 by 1080 screen at the origin, a 400 by 300 window goes to 760, 390. Adding left
    // and top keeps it right for an area that starts elsewhere.
    w->move(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2);
}

bool FormKeyPreview(const TForm* form)
{
    return form->property("ostrakKeyPreview").toBool();
}

void SetFormKeyPreview(TForm* form, bool preview)
{
    form->setProperty("ostrakKeyPreview", preview);
}

void SetFormOnKeyPress(TForm* form, TKeyPressEvent handler)
{
    TFormKeyPressHolder* holder = KeyPressHolderOf(form);
    if (!holder) {
        holder = new TFormKeyPressHolder(form);
        form->setProperty("ostrakKeyPressHolder", QVariant::fromValue<QObject*>(holder));
    }
    // The holder is reused on later calls. An empty handler may be stored, and the preview then
    // treats the form as having none.
    holder->handler = std::move(handler);
}

Qt::KeyboardModifiers FormPreviewModifiers()
{
    return g_previewModifiers;
}

bool PreviewFormKeyPress(TForm* form, QChar key, Qt::KeyboardModifiers modifiers)
{
    TFormKeyPressHolder* holder = KeyPressHolderOf(form);
    if (!FormKeyPreview(form) || !holder || !holder->handler)
        return false;
    // The previous value is put back by a destructor, so it returns even if the handler throws,
    // and a preview nested inside another leaves the outer one's modifiers intact.
    const Qt::KeyboardModifiers before = g_previewModifiers;
    g_previewModifiers = modifiers;
    struct Restore {
        Qt::KeyboardModifiers value;
        ~Restore() { g_previewModifiers = value; }
    } restore{before};
    // A copy: the handler may replace itself.
    const TKeyPressEvent handler = holder->handler;
    QChar k = key;
    // The handler works on a copy through a reference, and only a null character left in it counts
    // as consumed.
    handler(form, k);
    return k.isNull();
}
