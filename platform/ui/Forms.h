#pragma once
// Forms and the application object.
//
// TApplication is the process's application component, reached through the
// global Application (created on first use, also when no Qt application
// object exists yet: Title, Tag, ExeName and the exception handler work
// without one; only forms and controls need a QApplication). It knows every
// live form in creation order, the main form (the first made by CreateForm),
// and routes exceptions: every slot and event entry point runs its work
// through SafeCall, which catches everything and hands it to
// Application->HandleException, so that no exception crosses Qt's event loop.
// HandleException is silent for EAbort, passes other exceptions to OnException
// when set and otherwise shows the message (ShowException) through the
// dialog service. Terminate() sets Terminated(), emits TerminateRequested and
// asks Qt's event loop to quit.
//
// Halt ends the process through a replaceable exit hook. RegisterWindow puts
// the application's window into the per-user window registry, where other
// copies find it and can ask it to come to the front (BringToFront).
//
// TForm is a component owning a top-level window. Construction puts the form
// and the components created in its constructor in csLoading; the form is
// "created" by AfterConstruction(): Loaded() on its components and on itself,
// then OnCreate (routed to the exception handler when it raises). Create via
// TForm::Create<T>(...) or Application->CreateForm, which call it, or call it
// yourself; Show and ShowModal call it if nobody did. OnDestroy fires once, in
// BeforeDestruction (Free, Release, the owner freeing it), or at the latest in
// ~TForm, while the form's components are still alive.
//
// ShowModal shows the form and goes through the dialog service: in a running
// program a modal loop runs until ModalResult is set and OnCloseQuery agrees;
// in test mode the queued driver works the form instead. Either way the form
// then gets OnClose and is hidden, and ShowModal returns ModalResult. Close()
// on a modal form sets ModalResult to mrCancel; on another form it asks
// OnCloseQuery, fires OnClose with caHide (caFree for the main form, whose
// closing terminates the application) and acts on the chosen action.
//
// Dialog keys: a key press that no control on the form took (Qt hands an
// ignored key to the parent widgets up to the form's window) is offered to
// the form's controls: Enter and Escape through TControl::DialogKey, Alt
// with a letter or digit and a plain printable character through
// TControl::DialogChar; hidden controls and everything inside them are
// skipped. Buttons answer for Default, Cancel and their accelerators, and a
// button's ModalResult, set on its form, ends the form's modal loop.

#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "platform/core/Component.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"

class QEventLoop;
class QKeyEvent;
class TForm;
class TWindowRegistration;

using TExceptionEvent = std::function<void(QObject* Sender, const Exception& E)>;
// What ends the process for Halt: by default the process ends at once with
// the code (no destructors run, as the platform's process exit); tests put
// a recorder in its place, and then Halt returns.
using TExitHook = std::function<void(int ExitCode)>;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };
inline constexpr TCloseAction caNone = TCloseAction::caNone;
inline constexpr TCloseAction caHide = TCloseAction::caHide;
inline constexpr TCloseAction caFree = TCloseAction::caFree;
inline constexpr TCloseAction caMinimize = TCloseAction::caMinimize;

using TCloseEvent = std::function<void(TComponent* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TComponent* Sender, bool& CanClose)>;

class TApplication : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
public:
    explicit TApplication(TComponent* AOwner = nullptr);
    ~TApplication() override;

    // The title set, else Qt's application name, else the program's file name
    // without folder and extension.
    QString Title() const;
    void SetTitle(const QString& title);
    // Full path of the running program.
    QString ExeName() const;

    int FormCount() const { return int(m_forms.size()); }
    TForm* Forms(int index) const;
    const QList<TForm*>& FormList() const { return m_forms; }
    TForm* MainForm() const { return m_mainForm; }

    // Creates a form of class T owned by the application, runs its
    // AfterConstruction and makes the first one the main form.
    template <class T>
    void CreateForm(T*& reference)
    {
        reference = new T(this);
        if (!m_mainForm)
            m_mainForm = reference;
        reference->AfterConstruction();
    }

    // Runs the pending events (without a Qt application object, nothing).
    void ProcessMessages();
    // The same, leaving mouse and keyboard input queued: long exports and
    // loads keep the screen painted without the user starting anything else.
    void ProcessMessagesExcludingUserInput();
    // Runs Qt's event loop until Terminate (or the last window closes).
    void Run();
    void Terminate();
    bool Terminated() const { return m_terminated; }
    // Clears Terminated, for programs and tests that run again.
    void ResetTerminated() { m_terminated = false; }

    TExceptionEvent OnException;
    // Call from a catch block: the exception being handled goes to
    // OnException or ShowException; EAbort is dropped. Never throws.
    void HandleException(QObject* Sender);
    void HandleException(QObject* Sender, std::exception_ptr error);
    // Shows the message (with a final period) titled with Title, as an error.
    void ShowException(const Exception& E);
    // Windows MessageBox semantics through the dialog service.
    int MessageBox(const QString& Text, const QString& Caption = QString(), int Flags = MB_OK);

    // Ends the process with exitCode through the exit hook.
    void Halt(int exitCode);
    // A null hook puts the default back.
    void SetExitHook(TExitHook hook) { m_exitHook = std::move(hook); }

    // The application's window in the per-user window registry
    // (platform/core/WindowRegistry.h): class name "TApplication" and Title,
    // kept up to date when the title changes, for as long as the application
    // object lives. RegisterWindow is idempotent; Run registers too.
    void RegisterWindow();
    // The registry id of the application's window; empty when unregistered.
    QString WindowId() const;
    static QString WindowClassName() { return QStringLiteral("TApplication"); }
    // Brings the application to the front, as a request from another copy
    // does: the last active form (the modal one, else the active window,
    // else the main form) is restored when minimised, otherwise raised and
    // activated. Emits RaiseRequested first.
    void BringToFront();

signals:
    void TerminateRequested();
    void RaiseRequested();

private:
    friend class TForm;
    void dispatchException(QObject* sender, const Exception& e);

    TExitHook m_exitHook;
    std::unique_ptr<TWindowRegistration> m_window;

    QString m_title;
    QList<TForm*> m_forms;
    TForm* m_mainForm = nullptr;
    bool m_terminated = false;
    bool m_inHandler = false;
};

// The global application object: Application->Title(), new TForm(Application).
class TApplicationRef {
public:
    TApplication* Get() const;
    TApplication* operator->() const { return Get(); }
    TApplication& operator*() const { return *Get(); }
    operator TApplication*() const { return Get(); }
    // True once the object exists; does not create it.
    bool Exists() const;
};
extern TApplicationRef Application;

// Frees the application object and its forms; the next use creates a new one.
// Programs call it before their QApplication goes away.
void FreeApplication();

// Runs fn; whatever it throws goes to Application->HandleException(Sender).
// True when fn ran through.
bool SafeCall(const std::function<void()>& fn, QObject* Sender = nullptr);

class TForm : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    template <class T, class... Args>
    static T* Create(Args&&... args)
    {
        T* form = new T(std::forward<Args>(args)...);
        form->AfterConstruction();
        return form;
    }
    // Ends loading and fires OnCreate; only the first call does anything.
    void AfterConstruction();
    void BeforeDestruction() override;

    QString Caption() const;
    void SetCaption(const QString& caption);

    bool Visible() const override;
    void SetVisible(bool visible) override;
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    void Close();
    // Asks OnCloseQuery; true when the form may close.
    virtual bool CloseQuery();
    // Frees the form once the events pending now have run.
    void Release();

    int ShowModal();
    TModalResult ModalResult() const { return m_modalResult; }
    void SetModalResult(TModalResult result);
    bool Modal() const { return m_modal; }

    // Offers a key as a dialog key or character to the form's controls;
    // true when one of them handled it. The form's window calls it for keys
    // no control took; controls that paint themselves call it first for
    // Enter and Escape they do not want, as the platform asks the form
    // before the control.
    bool DispatchDialogKey(const QKeyEvent* event);

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnDestroy;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

protected:
    virtual void DoCreate();
    virtual void DoShow();
    virtual void DoHide();
    virtual void DoClose(TCloseAction& action);
    virtual void DoDestroy();
    void UpdateVisibility() override;

private:
    friend class TFormWindow;
    void windowCloseRequested();
    int runModalLoop();
    void closeModal();

    bool m_created = false;
    bool m_destroyFired = false;
    bool m_modal = false;
    TModalResult m_modalResult = mrNone;
    QEventLoop* m_modalLoop = nullptr;
};
