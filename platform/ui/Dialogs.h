#pragma once
// The dialog service and the platform's dialogs over it.
//
// Every message box (MessageDlg, ShowMessage, Application->MessageBox), every
// modal form (TForm::ShowModal) and every file, folder and colour dialog goes
// through one process-wide service, TDialogService. In a running program the
// service shows the dialog with Qt (QMessageBox, QFileDialog, QColorDialog, a
// modal loop for forms). In test mode nothing is ever shown or waited for:
// each dialog takes the next queued answer, and everything shown is recorded
// (kind, caption, text, icon, buttons, default button, result).
//
// Test mode rules, which keep a test from hanging or passing by accident:
// - answers are taken first in, first out; an answer may carry a text and a
//   caption pattern (regular expressions, searched, without case) that the
//   dialog must match;
// - a dialog with no queued answer, or with an answer of another kind, one
//   whose patterns do not match, or one whose result is not among the
//   dialog's buttons, is a problem: it is recorded, and the call raises
//   EUnexpectedDialog naming the dialog's text;
// - TDialogService::CheckAndReset() returns the problems met plus one line
//   for every queued answer left unused, and clears the queue and the record;
//   the test main calls it after every test and fails the test with them.
//
// A modal form's answer is a driver: a callback that receives the form after
// it is shown and before ShowModal returns. It sets fields, presses buttons
// or sets ModalResult. For a modal form the request's Text is the form's class
// name and its Caption the form's caption, so patterns can pick the form.
//
// Outside a GUI application (no QApplication), interactive mode cannot show
// anything: the text goes to standard error and the default button answers.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

#include "platform/core/Component.h"
#include "platform/core/Exceptions.h"

class TForm;

OSTRAK_EXCEPTION(EUnexpectedDialog, Exception);

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
inline constexpr TMsgDlgType mtWarning = TMsgDlgType::mtWarning;
inline constexpr TMsgDlgType mtError = TMsgDlgType::mtError;
inline constexpr TMsgDlgType mtInformation = TMsgDlgType::mtInformation;
inline constexpr TMsgDlgType mtConfirmation = TMsgDlgType::mtConfirmation;
inline constexpr TMsgDlgType mtCustom = TMsgDlgType::mtCustom;

// In the order the buttons appear.
enum class TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose
};
inline constexpr TMsgDlgBtn mbYes = TMsgDlgBtn::mbYes;
inline constexpr TMsgDlgBtn mbNo = TMsgDlgBtn::mbNo;
inline constexpr TMsgDlgBtn mbOK = TMsgDlgBtn::mbOK;
inline constexpr TMsgDlgBtn mbCancel = TMsgDlgBtn::mbCancel;
inline constexpr TMsgDlgBtn mbAbort = TMsgDlgBtn::mbAbort;
inline constexpr TMsgDlgBtn mbRetry = TMsgDlgBtn::mbRetry;
inline constexpr TMsgDlgBtn mbIgnore = TMsgDlgBtn::mbIgnore;
inline constexpr TMsgDlgBtn mbAll = TMsgDlgBtn::mbAll;
inline constexpr TMsgDlgBtn mbNoToAll = TMsgDlgBtn::mbNoToAll;
inline constexpr TMsgDlgBtn mbYesToAll = TMsgDlgBtn::mbYesToAll;
inline constexpr TMsgDlgBtn mbHelp = TMsgDlgBtn::mbHelp;
inline constexpr TMsgDlgBtn mbClose = TMsgDlgBtn::mbClose;

// A set of buttons: MessageDlg(text, mtConfirmation, {mbYes, mbNo}, 0).
class TMsgDlgButtons {
public:
    constexpr TMsgDlgButtons() = default;
    constexpr TMsgDlgButtons(TMsgDlgBtn b) : m_bits(bit(b)) {}
    constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> list)
    {
        for (TMsgDlgBtn b : list)
            m_bits |= bit(b);
    }
    constexpr bool Contains(TMsgDlgBtn b) const { return (m_bits & bit(b)) != 0; }
    constexpr bool Empty() const { return m_bits == 0; }
    constexpr bool operator==(const TMsgDlgButtons&) const = default;

private:
    static constexpr unsigned bit(TMsgDlgBtn b) { return 1u << static_cast<unsigned>(b); }
    unsigned m_bits = 0;
};
inline constexpr TMsgDlgButtons mbYesNo{mbYes, mbNo};
inline constexpr TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline constexpr TMsgDlgButtons mbYesAllNoAllCancel{mbYes, mbYesToAll, mbNo, mbNoToAll, mbCancel};
inline constexpr TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline constexpr TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};
inline constexpr TMsgDlgButtons mbAbortIgnore{mbAbort, mbIgnore};

// Modal results: the value a button or a dialog hands back.
using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrClose = 8;
inline constexpr TModalResult mrHelp = 9;
inline constexpr TModalResult mrTryAgain = 10;
inline constexpr TModalResult mrContinue = 11;
inline constexpr TModalResult mrAll = 12;
inline constexpr TModalResult mrNoToAll = 13;
inline constexpr TModalResult mrYesToAll = 14;

// Windows message-box flags and results (Application->MessageBox).
inline constexpr int MB_OK = 0x0;
inline constexpr int MB_OKCANCEL = 0x1;
inline constexpr int MB_ABORTRETRYIGNORE = 0x2;
inline constexpr int MB_YESNOCANCEL = 0x3;
inline constexpr int MB_YESNO = 0x4;
inline constexpr int MB_RETRYCANCEL = 0x5;
inline constexpr int MB_CANCELTRYCONTINUE = 0x6;
inline constexpr int MB_ICONHAND = 0x10;
inline constexpr int MB_ICONERROR = MB_ICONHAND;
inline constexpr int MB_ICONSTOP = MB_ICONHAND;
inline constexpr int MB_ICONQUESTION = 0x20;
inline constexpr int MB_ICONEXCLAMATION = 0x30;
inline constexpr int MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr int MB_ICONASTERISK = 0x40;
inline constexpr int MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr int MB_DEFBUTTON1 = 0x0;
inline constexpr int MB_DEFBUTTON2 = 0x100;
inline constexpr int MB_DEFBUTTON3 = 0x200;
inline constexpr int MB_DEFBUTTON4 = 0x300;
inline constexpr int MB_APPLMODAL = 0x0;
inline constexpr int MB_SYSTEMMODAL = 0x1000;
inline constexpr int MB_TASKMODAL = 0x2000;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDCLOSE = 8;
inline constexpr int IDHELP = 9;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;

enum class TDialogKind { Message, ModalForm, OpenFile, SaveFile, SelectFolder, Color };

// One dialog as asked for and, once answered, as shown: what the service
// records. Buttons are the plain captions ("Yes", "OK"); ButtonResults the
// values they hand back, in the same order.
struct TDialogRequest {
    TDialogKind Kind = TDialogKind::Message;
    QString Caption;
    QString Text;
    TMsgDlgType DlgType = mtCustom;
    QStringList Buttons;
    QList<int> ButtonResults;
    QString DefaultButton;
    int DefaultResult = 0;
    int HelpCtx = 0;
    // Modal forms: the form (only valid while the dialog runs) and its name.
    TForm* Form = nullptr;
    QString FormName;
    // Reads the form's ModalResult once its driver has run.
    std::function<int()> FormResult;
    // File dialogs: the platform's filter ("Text|*.txt|All|*.*"), folder and
    // proposed file; on return the chosen file(s), folder or colour.
    QString Filter;
    QString InitialDir;
    QString DefaultExt;
    bool MultiSelect = false;
    QString FileName;
    QStringList FileNames;
    QColor Color;
    // The value handed back to the caller.
    int Result = 0;
};

// One queued answer of test mode.
struct TDialogAnswer {
    TDialogKind Kind = TDialogKind::Message;
    int Result = mrOk;
    QString TextPattern;
    QString CaptionPattern;
    // Modal forms. When the driver leaves ModalResult at mrNone, Result (if
    // not mrNone) becomes the form's ModalResult.
    std::function<void(TForm*)> Driver;
    // File, folder and colour dialogs (Result mrOk accepts, mrCancel cancels).
    QStringList FileNames;
    QString Folder;
    QColor Color;
};

class TDialogService {
public:
    static TDialogService& Instance();

    bool TestMode() const { return m_testMode; }
    void SetTestMode(bool on) { m_testMode = on; }

    // Shows the dialog (or answers it in test mode), records it, fills the
    // request's outputs and returns its Result. The interactive part is the
    // caller's: it runs only outside test mode.
    int Execute(TDialogRequest& request, const std::function<int(TDialogRequest&)>& interactive);

    // Test mode: queue answers.
    void Enqueue(const TDialogAnswer& answer);
    void ExpectMessage(int result = mrOk, const QString& textPattern = QString(),
                       const QString& captionPattern = QString());
    void ExpectModal(std::function<void(TForm*)> driver, const QString& classPattern = QString(),
                     const QString& captionPattern = QString());
    void ExpectModalResult(int result, const QString& classPattern = QString());
    void ExpectOpenFile(const QString& fileName);
    void ExpectOpenFiles(const QStringList& fileNames);
    void ExpectSaveFile(const QString& fileName);
    void ExpectFolder(const QString& folder);
    void ExpectColor(const QColor& color);
    // The next dialog of that kind is cancelled.
    void ExpectCancel(TDialogKind kind);

    int PendingCount() const { return int(m_queue.size()); }
    const QList<TDialogRequest>& Shown() const { return m_shown; }
    // The recorded dialogs of one kind.
    QList<TDialogRequest> Shown(TDialogKind kind) const;
    // A problem found outside the service (a modal form left open by its
    // driver); counted with the others by CheckAndReset.
    void ReportProblem(const QString& problem);
    // The problems met since the last call and the unused answers; clears the
    // queue, the record and the problems.
    QStringList CheckAndReset();

private:
    TDialogService() = default;
    [[noreturn]] void Unexpected(const TDialogRequest& request, const QString& why);

    bool m_testMode = false;
    QList<TDialogAnswer> m_queue;
    QList<TDialogRequest> m_shown;
    QStringList m_problems;
};

QString DialogKindName(TDialogKind kind);

// The platform's message boxes. MessageDlg's caption is "Warning", "Error",
// "Information", "Confirm" or, for mtCustom, the application title; the
// default button is OK, else Yes, else the first.
int MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx = 0);
int MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx,
               TMsgDlgBtn DefaultButton);
// An information-less box with OK, titled with the application title.
void ShowMessage(const QString& Msg);
// Windows MessageBox semantics: MB_ button, icon and default-button flags,
// ID results; an empty caption reads "Error". Application->MessageBox calls it.
int ShowMessageBox(const QString& Text, const QString& Caption, int Flags);

// Chooses an existing folder; true with Directory set when accepted.
bool SelectDirectory(const QString& Caption, const QString& Root, QString& Directory);

// File dialogs as components: set the properties, call Execute().
class TOpenDialog : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)
    Q_PROPERTY(int FilterIndex READ FilterIndex WRITE SetFilterIndex)
    Q_PROPERTY(QString InitialDir READ InitialDir WRITE SetInitialDir)
    Q_PROPERTY(QString DefaultExt READ DefaultExt WRITE SetDefaultExt)
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE SetMultiSelect)
public:
    explicit TOpenDialog(TComponent* AOwner = nullptr);

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& v) { m_fileName = v; }
    // Every chosen file; the first is FileName.
    QStringList Files() const { return m_files; }
    QString Filter() const { return m_filter; }
    void SetFilter(const QString& v) { m_filter = v; }
    int FilterIndex() const { return m_filterIndex; }
    void SetFilterIndex(int v) { m_filterIndex = v; }
    QString InitialDir() const { return m_initialDir; }
    void SetInitialDir(const QString& v) { m_initialDir = v; }
    QString DefaultExt() const { return m_defaultExt; }
    void SetDefaultExt(const QString& v) { m_defaultExt = v; }
    QString Title() const { return m_title; }
    void SetTitle(const QString& v) { m_title = v; }
    bool MultiSelect() const { return m_multiSelect; }
    void SetMultiSelect(bool v) { m_multiSelect = v; }

    // True when a file was chosen (FileName and Files set); false, changing
    // nothing, when cancelled.
    virtual bool Execute();

protected:
    bool Run(TDialogKind kind);

private:
    QString m_fileName;
    QStringList m_files;
    QString m_filter;
    int m_filterIndex = 1;
    QString m_initialDir;
    QString m_defaultExt;
    QString m_title;
    bool m_multiSelect = false;
};

class TSaveDialog : public TOpenDialog {
    Q_OBJECT
public:
    using TOpenDialog::TOpenDialog;
    bool Execute() override;
};

class TColorDialog : public TComponent {
    Q_OBJECT
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)
public:
    explicit TColorDialog(TComponent* AOwner = nullptr);
    QColor Color() const { return m_color; }
    void SetColor(const QColor& c) { m_color = c; }
    bool Execute();

private:
    QColor m_color = Qt::black;
};

// The Qt form of a platform filter: "Text|*.txt;*.csv|All|*.*" gives
// "Text (*.txt *.csv);;All (*.*)".
QString QtFileFilter(const QString& platformFilter);
