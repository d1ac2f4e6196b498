/*
 * Shows message boxes, file, folder and colour dialogs, or answers them from a queue in test mode.
 * Each public function fills a TDialogRequest and hands it to TDialogService::Execute with a
 * callback that can show the real dialog. In test mode Execute leaves the callback alone, matches
 * the request against the first queued answer, records it and copies the answer into it; a
 * mismatch raises EUnexpectedDialog. The Expect functions must therefore queue their answers in
 * the order in which the dialogs will come, and CheckAndReset reports what went wrong or was left
 * over. Callers copy values out of the request only when the result is mrOk.
 */
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

#include <cstdio>

#include "platform/ui/AppEvnts.h"
#include "platform/ui/Forms.h"

namespace {

struct ButtonInfo {
    TMsgDlgBtn button;
    const char* caption;  // as recorded
    const char* label;    // as shown, with its accelerator
    int result;
};

// The rows must follow the order of TMsgDlgBtn, because infoOf uses the enumeration value as an
// index. MessageDlg also adds its buttons in this order, so it decides their order on screen.
const ButtonInfo kButtons[] = {
    {mbYes, "Yes", "&Yes", mrYes},
    {mbNo, "No", "&No", mrNo},
    {mbOK, "OK", "OK", mrOk},
    {mbCancel, "Cancel", "Cancel", mrCancel},
    {mbAbort, "Abort", "&Abort", mrAbort},
    {mbRetry, "Retry", "&Retry", mrRetry},
    {mbIgnore, "Ignore", "&Ignore", mrIgnore},
    {mbAll, "All", "&All", mrAll},
    {mbNoToAll, "No to All", "N&o to All", mrNoToAll},
    {mbYesToAll, "Yes to All", "Yes to &All", mrYesToAll},
    {mbHelp, "Help", "&Help", mrHelp},
    {mbClose, "Close", "&Close", mrClose},
};

const ButtonInfo& infoOf(TMsgDlgBtn b)
{
    return kButtons[static_cast<int>(b)];
}

// Turns a recorded caption into the one with its accelerator. A caption that is not in the table,
// such as "Try Again", is shown as it is.
QString labelOf(const QString& caption)
{
    for (const ButtonInfo& info : kButtons) {
        if (caption == QLatin1String(info.caption))
            return QString::fromLatin1(info.label);
    }
    return caption;
}

// False both without an application object and with a plain QCoreApplication; widgets can be
// created in neither case.
bool haveGui()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// An empty pattern matches any text. Otherwise the expression may match anywhere in the text, in
// any case. One that is not a valid expression, such as "(draft" with its open bracket, is
// searched for as plain text.
bool matches(const QString& pattern, const QString& text)
{
    if (pattern.isEmpty())
        return true;
    QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
    if (!re.isValid())
        return text.contains(pattern, Qt::CaseInsensitive);
    return re.match(text).hasMatch();
}

QString applicationTitle()
{
    return Application->Title();
}

// A message box with the request's icon, caption, text and buttons.
int showMessageBox(TDialogRequest& r)
{
    // Without a GUI the message goes to stderr and the default button's result is returned, so a
    // console program does not wait for an answer.
    if (!haveGui()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(r.Caption), qPrintable(r.Text));
        return r.DefaultResult;
    }
    QMessageBox box;
    box.setWindowTitle(r.Caption);
    box.setText(r.Text);
    switch (r.DlgType) {
        case mtWarning:
            box.setIcon(QMessageBox::Warning);
            break;
        case mtError:
            box.setIcon(QMessageBox::Critical);
            break;
        case mtInformation:
            box.setIcon(QMessageBox::Information);
            break;
        case mtConfirmation:
            box.setIcon(QMessageBox::Question);
            break;
        case mtCustom:
            break;
    }
    QList<QPushButton*> pushButtons;
    QPushButton* escape = nullptr;
    for (int i = 0; i < r.Buttons.size(); ++i) {
        // Buttons and ButtonResults are parallel lists; the index ties a button's caption to its
        // result.
        const int result = r.ButtonResults.value(i);
        // One role for all keeps the platform's left-to-right order; the
        // results are ours anyway.
        QPushButton* b = box.addButton(labelOf(r.Buttons.at(i)), QMessageBox::ActionRole);
        pushButtons << b;
        if (result == r.DefaultResult)
            box.setDefaultButton(b);
        // Picks the button that Esc stands for: Cancel if there is one, else the first No or OK.
        // For Yes, No, Cancel the loop first takes No and then replaces it with Cancel.
        if (result == mrCancel || (!escape && (result == mrNo || result == mrOk)))
            escape = b;
    }
    if (escape)
        box.setEscapeButton(escape);
    box.exec();
    // Closed without a button (window manager, reject): the escape button's
    // answer, as if Esc had been pressed.
    QPushButton* clicked = qobject_cast<QPushButton*>(box.clickedButton());
    if (!clicked)
        clicked = escape;
    // With neither a clicked nor an escape button, as can be the case for Abort, Retry, Ignore,
    // the index is -1 and the answer is mrCancel.
    const int index = int(pushButtons.indexOf(clicked));
    return index >= 0 ? r.ButtonResults.value(index) : mrCancel;
}

// Appends to both lists at once, which keeps their indexes in step.
void addButton(TDialogRequest& r, const QString& caption, int result)
{
    r.Buttons << caption;
    r.ButtonResults << result;
}

QString quoted(const QString& s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

}  // namespace

QString DialogKindName(TDialogKind kind)
{
    switch (kind) {
        case TDialogKind::Message:
            return QStringLiteral("message");
        case TDialogKind::ModalForm:
            return QStringLiteral("modal form");
        case TDialogKind::OpenFile:
            return QStringLiteral("open-file dialog");
        case TDialogKind::SaveFile:
            return QStringLiteral("save-file dialog");
        case TDialogKind::SelectFolder:
            return QStringLiteral("folder dialog");
        case TDialogKind::Color:
            return QStringLiteral("colour dialog");
    }
    return QString();
}

// The service is created on first use, and the whole program shares its queue and its record.
TDialogService& TDialogService::Instance()
{
    static TDialogService service;
    return service;
}

// Ends with a throw in every case; the checks in Execute rely on that and go on without a return.
// The problem is stored first, so CheckAndReset still reports it if some caller catches the
// exception.
void TDialogService::Unexpected(const TDialogRequest& request, const QString& why)
{
    QString text = QStringLiteral("Unexpected %1 %2").arg(DialogKindName(request.Kind), quoted(request.Text));
    if (!request.Caption.isEmpty())
        text += QStringLiteral(" (caption %1)").arg(quoted(request.Caption));
    text += QStringLiteral(": ") + why;
    m_problems << text;
    TDialogRequest shown = request;
    // The record can outlive the form, so it keeps neither the pointer nor the function that asks
    // for the form's result.
    shown.Form = nullptr;
    shown.FormResult = nullptr;
    m_shown << shown;
    throw EUnexpectedDialog(text);
}

int TDialogService::Execute(TDialogRequest& request, const std::function<int(TDialogRequest&)>& interactive)
{
    // The application events' OnModalBegin and OnModalEnd frame every
    // modal window, shown on screen or answered from the queue.
    struct TModalFrame {
        // A guard object, so that the end call also runs when a check, a driver or the dialog
        // itself throws.
        TModalFrame() { ApplicationModalBegin(); }
        ~TModalFrame() { ApplicationModalEnd(); }
    } frame;
    // Outside test mode the request goes straight to the real dialog; the queue is not read and
    // nothing is recorded.
    if (!m_testMode) {
        request.Result = interactive(request);
        return request.Result;
    }
    if (m_queue.isEmpty())
        Unexpected(request, QStringLiteral("no answer was queued"));
    // The answer is only looked at here. If one of the following checks fails, it stays in the
    // queue and CheckAndReset lists it as unused.
    const TDialogAnswer& next = m_queue.front();
    if (next.Kind != request.Kind)
        Unexpected(request, QStringLiteral("the next queued answer is for a dialog of another kind (%1)")
                                .arg(DialogKindName(next.Kind)));
    if (!matches(next.TextPattern, request.Text))
        Unexpected(
            request,
            QStringLiteral("the queued answer expects a text matching %1").arg(quoted(next.TextPattern)));
    if (!matches(next.CaptionPattern, request.Caption))
        Unexpected(request, QStringLiteral("the queued answer expects a caption matching %1")
                                .arg(quoted(next.CaptionPattern)));
    // A message can only be answered with one of its own buttons: a queued mrOk fails for a box
    // with just Yes and No.
    if (request.Kind == TDialogKind::Message && !request.ButtonResults.contains(next.Result))
        Unexpected(request, QStringLiteral("the queued result %1 is not one of its buttons (%2)")
                                .arg(next.Result)
                                .arg(request.Buttons.join(QStringLiteral(", "))));
    // Taken off the queue before a driver runs, so that a dialog opened by the driver meets the
    // next answer and not this one again.
    const TDialogAnswer answer = m_queue.takeFirst();

    // Recorded before a driver runs, so that dialogs the driver meets come
    // after their form in the record.
    const qsizetype index = m_shown.size();
    m_shown << request;
    m_shown.last().Form = nullptr;
    m_shown.last().FormResult = nullptr;

    const bool accepted = answer.Result == mrOk;
    switch (request.Kind) {
        case TDialogKind::Message:
            request.Result = answer.Result;
            break;
        case TDialogKind::ModalForm:
            request.Result = answer.Result;
            if (answer.Driver)
                answer.Driver(request.Form);
            // A result the form has set itself outranks the queued one. With mrNone the form has
            // not decided and the queued result stands, which is how ExpectModalResult works
            // without a driver.
            if (request.FormResult && request.FormResult() != mrNone)
                request.Result = request.FormResult();
            break;
        case TDialogKind::OpenFile:
        case TDialogKind::SaveFile:
            request.Result = accepted ? mrOk : mrCancel;
            if (accepted) {
                request.FileNames = answer.FileNames;
                // An empty list gives an empty name here and no failure.
                request.FileName = answer.FileNames.value(0);
            }
            break;
        case TDialogKind::SelectFolder:
            request.Result = accepted ? mrOk : mrCancel;
            if (accepted)
                request.FileName = answer.Folder;
            break;
        case TDialogKind::Color:
            request.Result = accepted ? mrOk : mrCancel;
            if (accepted)
                request.Color = answer.Color;
            break;
    }
    // Completes the entry made above, now that the outcome is known. If a driver throws, the entry
    // stays without it.
    TDialogRequest& shown = m_shown[index];
    shown.Result = request.Result;
    shown.FileName = request.FileName;
    shown.FileNames = request.FileNames;
    shown.Color = request.Color;
    return request.Result;
}

void TDialogService::Enqueue(const TDialogAnswer& answer)
{
    m_queue << answer;
}

void TDialogService::ExpectMessage(int result, const QString& textPattern, const QString& captionPattern)
{
    TDialogAnswer a;
    a.Kind = TDialogKind::Message;
    a.Result = result;
    a.TextPattern = textPattern;
    a.CaptionPattern = captionPattern;
    Enqueue(a);
}

// The class pattern is stored as the text pattern, so Execute compares it with the request's Text.
// The queued result is mrNone: the outcome is left to what the driver does with the form.
void TDialogService::ExpectModal(std::function<void(TForm*)> driver, const QString& classPattern,
                                 const QString& captionPattern)
{
    TDialogAnswer a;
    a.Kind = TDialogKind::ModalForm;
    a.Result = mrNone;
    a.Driver = std::move(driver);
    a.TextPattern = classPattern;
    a.CaptionPattern = captionPattern;
    Enqueue(a);
}

void TDialogService::ExpectModalResult(int result, const QString& classPattern)
{
    TDialogAnswer a;
    a.Kind = TDialogKind::ModalForm;
    a.Result = result;
    a.TextPattern = classPattern;
    Enqueue(a);
}

void TDialogService::ExpectOpenFile(const QString& fileName)
{
    ExpectOpenFiles({fileName});
}

void TDialogService::ExpectOpenFiles(const QStringList& fileNames)
{
    TDialogAnswer a;
    a.Kind = TDialogKind::OpenFile;
    a.FileNames = fileNames;
    Enqueue(a);
}

void TDialogService::ExpectSaveFile(const QString& fileName)
{
    TDialogAnswer a;
    a.Kind = TDialogKind::SaveFile;
    // The single name goes into the list because Execute reads FileNames for open and save dialogs
    // alike.
    a.FileNames = QStringList{fileName};
    Enqueue(a);
}

void TDialogService::ExpectFolder(const QString& folder)
{
    TDialogAnswer a;
    a.Kind = TDialogKind::SelectFolder;
    a.Folder = folder;
    Enqueue(a);
}

void TDialogService::ExpectColor(const QColor& color)
{
    TDialogAnswer a;
    a.Kind = TDialogKind::Color;
    a.Color = color;
    Enqueue(a);
}

// No patterns are set, so the next dialog of this kind matches whatever its text. For a message,
// Cancel must be among its buttons.
void TDialogService::ExpectCancel(TDialogKind kind)
{
    TDialogAnswer a;
    a.Kind = kind;
    a.Result = mrCancel;
    Enqueue(a);
}

QList<TDialogRequest> TDialogService::Shown(TDialogKind kind) const
{
    QList<TDialogRequest> out;
    for (const TDialogRequest& r : m_shown) {
        if (r.Kind == kind)
            out << r;
    }
    return out;
}

void TDialogService::ReportProblem(const QString& problem)
{
    m_problems << problem;
}

// Returns the stored problems followed by one line for each answer still queued, then empties
// queue, record and problems. A second call right after it returns an empty list. Test mode itself
// is not changed.
QStringList TDialogService::CheckAndReset()
{
    QStringList problems = m_problems;
    for (const TDialogAnswer& a : m_queue) {
        QString line = QStringLiteral("Queued answer (%1) was never used").arg(DialogKindName(a.Kind));
        if (!a.TextPattern.isEmpty())
            line += QStringLiteral(" (text %1)").arg(quoted(a.TextPattern));
        if (!a.CaptionPattern.isEmpty())
            line += QStringLiteral(" (caption %1)").arg(quoted(a.CaptionPattern));
        problems << line;
    }
    m_queue.clear();
    m_shown.clear();
    m_problems.clear();
    return problems;
}

int MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx)
{
    // Picks the default button: OK, else Yes, else the first in table order, so No for a box with
    // No and Cancel. An empty set keeps mbOK, which fits the OK button that the other overload
    // then adds.
    TMsgDlgBtn def = mbOK;
    if (!Buttons.Contains(mbOK)) {
        if (Buttons.Contains(mbYes)) {
            def = mbYes;
        } else {
            for (const ButtonInfo& info : kButtons) {
                if (Buttons.Contains(info.button)) {
                    def = info.button;
                    break;
                }
            }
        }
    }
    return MessageDlg(Msg, DlgType, Buttons, HelpCtx, def);
}

int MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx,
               TMsgDlgBtn DefaultButton)
{
    TDialogRequest r;
    r.Kind = TDialogKind::Message;
    r.Text = Msg;
    r.DlgType = DlgType;
    r.HelpCtx = HelpCtx;
    switch (DlgType) {
        case mtWarning:
            r.Caption = QStringLiteral("Warning");
            break;
        case mtError:
            r.Caption = QStringLiteral("Error");
            break;
        case mtInformation:
            r.Caption = QStringLiteral("Information");
            break;
        case mtConfirmation:
            r.Caption = QStringLiteral("Confirm");
            break;
        case mtCustom:
            r.Caption = applicationTitle();
            break;
    }
    if (Buttons.Empty())
        Buttons = mbOK;
    // The buttons come in the order of the table, since a set has no order of its own.
    for (const ButtonInfo& info : kButtons) {
        if (Buttons.Contains(info.button))
            addButton(r, QString::fromLatin1(info.caption), info.result);
    }
    const ButtonInfo& def = infoOf(DefaultButton);
    // A default that is not among the buttons gives way to the first one: asking for OK on a Yes
    // and No box makes Yes the default.
    if (Buttons.Contains(DefaultButton)) {
        r.DefaultButton = QString::fromLatin1(def.caption);
        r.DefaultResult = def.result;
    } else {
        r.DefaultButton = r.Buttons.value(0);
        r.DefaultResult = r.ButtonResults.value(0);
    }
    return TDialogService::Instance().Execute(r, showMessageBox);
}

void ShowMessage(const QString& Msg)
{
    TDialogRequest r;
    r.Kind = TDialogKind::Message;
    r.Caption = applicationTitle();
    r.Text = Msg;
    r.DlgType = mtCustom;
    addButton(r, QStringLiteral("OK"), mrOk);
    r.DefaultButton = QStringLiteral("OK");
    r.DefaultResult = mrOk;
    TDialogService::Instance().Execute(r, showMessageBox);
}

int ShowMessageBox(const QString& Text, const QString& Caption, int Flags)
{
    TDialogRequest r;
    r.Kind = TDialogKind::Message;
    r.Caption = Caption.isEmpty() ? QStringLiteral("Error") : Caption;
    r.Text = Text;
    // Flags packs three choices of four bits each: buttons lowest, then the icon, then the default
    // button. For 0x124 they are 4 (Yes and No), 0x20 (the question icon) and 1, the second
    // button, so No is the default.
    switch (Flags & 0xF0) {
        case MB_ICONHAND:
            r.DlgType = mtError;
            break;
        case MB_ICONQUESTION:
            r.DlgType = mtConfirmation;
            break;
        case MB_ICONEXCLAMATION:
            r.DlgType = mtWarning;
            break;
        case MB_ICONASTERISK:
            r.DlgType = mtInformation;
            break;
        default:
            r.DlgType = mtCustom;
            break;
    }
    switch (Flags & 0x0F) {
        case MB_OKCANCEL:
            addButton(r, QStringLiteral("OK"), IDOK);
            addButton(r, QStringLiteral("Cancel"), IDCANCEL);
            break;
        case MB_ABORTRETRYIGNORE:
            addButton(r, QStringLiteral("Abort"), IDABORT);
            addButton(r, QStringLiteral("Retry"), IDRETRY);
            addButton(r, QStringLiteral("Ignore"), IDIGNORE);
            break;
        case MB_YESNOCANCEL:
            addButton(r, QStringLiteral("Yes"), IDYES);
            addButton(r, QStringLiteral("No"), IDNO);
            addButton(r, QStringLiteral("Cancel"), IDCANCEL);
            break;
        case MB_YESNO:
            addButton(r, QStringLiteral("Yes"), IDYES);
            addButton(r, QStringLiteral("No"), IDNO);
            break;
        case MB_RETRYCANCEL:
            addButton(r, QStringLiteral("Retry"), IDRETRY);
            addButton(r, QStringLiteral("Cancel"), IDCANCEL);
            break;
        case MB_CANCELTRYCONTINUE:
            addButton(r, QStringLiteral("Cancel"), IDCANCEL);
            addButton(r, QStringLiteral("Try Again"), IDTRYAGAIN);
            addButton(r, QStringLiteral("Continue"), IDCONTINUE);
            break;
        default:
            // Unknown button values give a single OK, so the list is not empty and index 0 exists
            // below.
            addButton(r, QStringLiteral("OK"), IDOK);
            break;
    }
    int defIndex = (Flags & 0xF00) >> 8;
    // A default beyond the last button falls back to the first: index 2 on a box with two buttons
    // becomes 0.
    if (defIndex >= r.Buttons.size())
        defIndex = 0;
    r.DefaultButton = r.Buttons.at(defIndex);
    r.DefaultResult = r.ButtonResults.at(defIndex);
    return TDialogService::Instance().Execute(r, showMessageBox);
}

// Directory is both input and output: it is where the dialog starts, and it changes only when a
// folder was chosen. Root is just the starting folder when Directory is empty; it does not limit
// the choice.
bool SelectDirectory(const QString& Caption, const QString& Root, QString& Directory)
{
    TDialogRequest r;
    r.Kind = TDialogKind::SelectFolder;
    r.Caption = Caption;
    // The caption also serves as the text, so a queued answer can match it through either pattern.
    r.Text = Caption;
    r.InitialDir = Directory.isEmpty() ? Root : Directory;
    const int result = TDialogService::Instance().Execute(r, [](TDialogRequest& req) {
        if (!haveGui())
            return int(mrCancel);
        req.FileName = QFileDialog::getExistingDirectory(nullptr, req.Caption, req.InitialDir);
        // Qt returns an empty name when the user cancels.
        return req.FileName.isEmpty() ? int(mrCancel) : int(mrOk);
    });
    if (result != mrOk)
        return false;
    Directory = r.FileName;
    return true;
}

// Turns pairs of description and patterns, divided by bars, into Qt's form. "Text files
// (*.txt)|*.txt;*.log|All|*.*" becomes "Text files (*.txt *.log);;All (*.*)". A last description
// without patterns is dropped.
QString QtFileFilter(const QString& platformFilter)
{
    const QStringList parts = platformFilter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString description = parts.at(i);
        // The platform writes "Text files (*.txt)" in the description itself.
        const qsizetype paren = description.indexOf(QLatin1String(" ("));
        if (paren >= 0)
            description.truncate(paren);
        filters << QStringLiteral("%1 (%2)").arg(description, patterns.simplified());
    }
    return filters.join(QStringLiteral(";;"));
}

TOpenDialog::TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}

bool TOpenDialog::Execute()
{
    return Run(TDialogKind::OpenFile);
}

// Shared by the open and save dialogs, which differ only in kind. The dialog's own fields change
// only after acceptance, so a cancel keeps the earlier file name.
bool TOpenDialog::Run(TDialogKind kind)
{
    TDialogRequest r;
    r.Kind = kind;
    r.Caption = m_title.isEmpty()
                    ? (kind == TDialogKind::SaveFile ? QStringLiteral("Save As") : QStringLiteral("Open"))
                    : m_title;
    // The present file name is the request's text, so that is what a queued answer's text pattern
    // is tested against.
    r.Text = m_fileName;
    r.Filter = m_filter;
    r.InitialDir = m_initialDir;
    r.DefaultExt = m_defaultExt;
    r.MultiSelect = m_multiSelect && kind == TDialogKind::OpenFile;
    r.FileName = m_fileName;
    const int result = TDialogService::Instance().Execute(r, [this](TDialogRequest& req) {
        if (!haveGui())
            return int(mrCancel);
        QFileDialog dlg(nullptr, req.Caption, req.InitialDir, QtFileFilter(req.Filter));
        const bool save = req.Kind == TDialogKind::SaveFile;
        dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dlg.setFileMode(save              ? QFileDialog::AnyFile
                        : req.MultiSelect ? QFileDialog::ExistingFiles
                                          : QFileDialog::ExistingFile);
        if (!req.DefaultExt.isEmpty())
            dlg.setDefaultSuffix(req.DefaultExt);
        if (!req.FileName.isEmpty())
            dlg.selectFile(req.FileName);
        const QStringList filters = dlg.nameFilters();
        // The filter index counts from 1. A value outside the list is ignored and Qt's own choice
        // stays.
        if (m_filterIndex >= 1 && m_filterIndex <= filters.size())
            dlg.selectNameFilter(filters.at(m_filterIndex - 1));
        if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
            return int(mrCancel);
        req.FileNames = dlg.selectedFiles();
        req.FileName = req.FileNames.first();
        return int(mrOk);
    });
    if (result != mrOk)
        return false;
    // When no list was filled in, the single name makes a list of one, so m_files has at least one
    // entry and the write to m_files[0] below is valid.
    m_files = r.FileNames.isEmpty() ? QStringList{r.FileName} : r.FileNames;
    m_fileName = m_files.value(0);
    // Adds the default extension for queued answers too, which do not pass through QFileDialog.
    // With ".txt" or "txt", "report" becomes "report.txt"; "report.v2" already has a suffix and is
    // left alone.
    if (kind == TDialogKind::SaveFile && !m_defaultExt.isEmpty() && !m_fileName.isEmpty() &&
        QFileInfo(m_fileName).suffix().isEmpty()) {
        const QString ext = m_defaultExt.startsWith(QLatin1Char('.')) ? m_defaultExt.mid(1) : m_defaultExt;
        m_fileName += QLatin1Char('.') + ext;
        m_files[0] = m_fileName;
    }
    return true;
}

bool TSaveDialog::Execute()
{
    return Run(TDialogKind::SaveFile);
}

TColorDialog::TColorDialog(TComponent* AOwner) : TComponent(AOwner) {}

bool TColorDialog::Execute()
{
    TDialogRequest r;
    r.Kind = TDialogKind::Color;
    r.Caption = QStringLiteral("Color");
    r.Color = m_color;
    const int result = TDialogService::Instance().Execute(r, [](TDialogRequest& req) {
        if (!haveGui())
            return int(mrCancel);
        const QColor chosen = QColorDialog::getColor(req.Color, nullptr, req.Caption);
        // QColorDialog returns an invalid colour when the user cancels.
        if (!chosen.isValid())
            return int(mrCancel);
        req.Color = chosen;
        return int(mrOk);
    });
    // The stored colour changes only on acceptance, so after a cancel the next call starts from
    // the same one.
    if (result != mrOk)
        return false;
    m_color = r.Color;
    return true;
}
