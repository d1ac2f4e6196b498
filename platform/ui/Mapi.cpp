/*
 * Simple MAPI calls served by a replaceable back end. MAPISendMail and MAPIResolveName check their
 * pointers, fetch the current back end under a mutex and call it after the lock is released. The
 * default back end turns a message into a command line, runs it and maps the outcome to a MAPI
 * code; the recording one keeps copies of what it was given and answers with preset results. A
 * resolved recipient is allocated here and goes back through MAPIFreeBuffer.
 */
#include "platform/ui/Mapi.h"

#include <mutex>

#include "platform/core/AnsiText.h"
#include "platform/core/ShellApi.h"

namespace {

std::mutex g_mapiMutex;
// Null until first needed, or after SetMapiBackEnd is given null; MapiBackEnd() then creates the
// default.
std::shared_ptr<TMapiBackEnd> g_backEnd;

// Trimming comes after the prefix is cut, so "smtp: bob " becomes "bob".
QString WithoutSmtp(const QByteArray& address)
{
    QString a = AnsiToString(address);
    if (a.startsWith(QLatin1String("SMTP:"), Qt::CaseInsensitive))
        a.remove(0, 5);
    return a.trimmed();
}

}  // namespace

// Options come first and the To addresses last, as bare arguments. Subject "Hi", To bob and CC ann
// give: program, --utf8, --subject, Hi, --cc, ann, bob.
QStringList TXdgEmailBackEnd::Arguments(const MapiMessage& message) const
{
    QStringList argv{m_program, QStringLiteral("--utf8")};
    if (!message.lpszSubject.isEmpty())
        argv << QStringLiteral("--subject") << AnsiToString(message.lpszSubject);
    if (!message.lpszNoteText.isEmpty())
        argv << QStringLiteral("--body") << AnsiToString(message.lpszNoteText);
    QStringList to;
    // The pointer test keeps a nonzero count with a null array from being followed when the back
    // end is called directly, without MAPISendMail's checks.
    for (ULONG i = 0; i < message.nRecipCount && message.lpRecips; ++i) {
        const MapiRecipDesc& r = message.lpRecips[i];
        const QString address = WithoutSmtp(r.lpszAddress.isEmpty() ? r.lpszName : r.lpszAddress);
        if (address.isEmpty())
            continue;
        if (r.ulRecipClass == MAPI_CC)
            argv << QStringLiteral("--cc") << address;
        else if (r.ulRecipClass == MAPI_BCC)
            argv << QStringLiteral("--bcc") << address;
        else
            to << address;
    }
    for (ULONG i = 0; i < message.nFileCount && message.lpFiles; ++i)
        argv << QStringLiteral("--attach") << AnsiToString(message.lpFiles[i].lpszPathName);
    argv << to;
    return argv;
}

ULONG TXdgEmailBackEnd::SendMail(LHANDLE, ULONG_PTR, const MapiMessage& message, FLAGS)
{
    // A bare address starting with "-" would be read as an option, so one such recipient refuses
    // the whole message before anything runs. The test uses the same name fallback and prefix
    // removal as Arguments, so it sees the text that would be passed.
    for (ULONG i = 0; i < message.nRecipCount && message.lpRecips; ++i)
        if (WithoutSmtp(message.lpRecips[i].lpszAddress.isEmpty() ? message.lpRecips[i].lpszName
                                                                  : message.lpRecips[i].lpszAddress)
                .startsWith(QLatin1Char('-')))
            return MAPI_E_INVALID_RECIPS;
    const QStringList argv = Arguments(message);
    // The log length is taken before the run to tell whether the run added an entry. If it did, a
    // non-empty Argv there means the program started; if not, only the return code is left to
    // judge by. The log is preferred because a started program may itself exit with the
    // ERROR_FILE_NOT_FOUND number.
    const int before = int(ShellLog().size());
    const int rc = RunAndWait(argv);
    const QList<TShellCall> log = ShellLog();
    const bool started = log.size() > before ? !log.last().Argv.isEmpty() : rc != ERROR_FILE_NOT_FOUND;
    if (!started)
        return MAPI_E_LOGIN_FAILURE;
    if (rc == 0)
        return SUCCESS_SUCCESS;
    if (rc == 3)  // xdg-email: a required tool (the mail client) is missing
        return MAPI_E_LOGIN_FAILURE;
    return MAPI_E_FAILURE;
}

ULONG TXdgEmailBackEnd::ResolveName(LHANDLE, ULONG_PTR, const QByteArray& name, FLAGS,
                                    MapiRecipDesc& resolved)
{
    // No address book is consulted: any name that isn't blank is accepted as its own address, so
    // "bob" resolves to "SMTP:bob".
    if (name.trimmed().isEmpty())
        return MAPI_E_UNKNOWN_RECIPIENT;
    resolved = MapiRecipDesc();
    resolved.ulRecipClass = MAPI_TO;
    resolved.lpszName = name;
    resolved.lpszAddress = name.startsWith("SMTP:") ? name : "SMTP:" + name;
    return SUCCESS_SUCCESS;
}

ULONG TRecordingMapiBackEnd::SendMail(LHANDLE session, ULONG_PTR uiParam, const MapiMessage& message,
                                      FLAGS flags)
{
    Sent s;
    s.Message = message;
    // These pointers lead to the caller's memory, which may be gone when the record is read. The
    // contents are copied into Originator, Recips and Files instead, while the counts in Message
    // keep their values.
    s.Message.lpOriginator = nullptr;
    s.Message.lpRecips = nullptr;
    s.Message.lpFiles = nullptr;
    if (message.lpOriginator) {
        s.Originator = *message.lpOriginator;
        s.HasOriginator = true;
    }
    for (ULONG i = 0; i < message.nRecipCount && message.lpRecips; ++i)
        s.Recips.append(message.lpRecips[i]);
    for (ULONG i = 0; i < message.nFileCount && message.lpFiles; ++i)
        s.Files.append(message.lpFiles[i]);
    s.Session = session;
    s.UiParam = uiParam;
    s.Flags = flags;
    Sends.append(s);
    // Preset results are used up in order, then sends succeed: with one failure queued, the first
    // send fails and the second succeeds.
    return SendResults.isEmpty() ? SUCCESS_SUCCESS : SendResults.takeFirst();
}

ULONG TRecordingMapiBackEnd::ResolveName(LHANDLE session, ULONG_PTR uiParam, const QByteArray& name,
                                         FLAGS flags, MapiRecipDesc& resolved)
{
    // Logged before the failure check, so refused names are recorded too.
    Resolves.append({name, session, uiParam, flags});
    for (const auto& f : ResolveFailures)
        if (f.first == name)
            return f.second;
    resolved = MapiRecipDesc();
    resolved.ulRecipClass = MAPI_TO;
    resolved.lpszName = name;
    resolved.lpszAddress = "SMTP:" + name;
    // There is no break, so the last matching entry wins, whereas in ResolveFailures the first
    // does.
    for (const auto& a : ResolvedAddresses)
        if (a.first == name)
            resolved.lpszAddress = a.second;
    return SUCCESS_SUCCESS;
}

std::shared_ptr<TMapiBackEnd> SetMapiBackEnd(std::shared_ptr<TMapiBackEnd> backEnd)
{
    std::lock_guard lock(g_mapiMutex);
    // Never returns null, so a caller can hand the result back later to restore the earlier back
    // end.
    std::shared_ptr<TMapiBackEnd> old = g_backEnd ? g_backEnd : std::make_shared<TXdgEmailBackEnd>();
    g_backEnd = std::move(backEnd);
    return old;
}

std::shared_ptr<TMapiBackEnd> MapiBackEnd()
{
    std::lock_guard lock(g_mapiMutex);
    if (!g_backEnd)
        g_backEnd = std::make_shared<TXdgEmailBackEnd>();
    // The returned copy keeps the back end alive during a call even if another thread replaces it.
    return g_backEnd;
}

ULONG MAPISendMail(LHANDLE lhSession, ULONG_PTR ulUIParam, const MapiMessage* lpMessage, FLAGS flFlags, ULONG)
{
    if (!lpMessage)
        return MAPI_E_INVALID_MESSAGE;
    if ((lpMessage->nRecipCount > 0 && !lpMessage->lpRecips) ||
        (lpMessage->nFileCount > 0 && !lpMessage->lpFiles))
        return MAPI_E_INVALID_MESSAGE;
    return MapiBackEnd()->SendMail(lhSession, ulUIParam, *lpMessage, flFlags);
}

ULONG MAPIResolveName(LHANDLE lhSession, ULONG_PTR ulUIParam, const QByteArray& lpszName, FLAGS flFlags,
                      ULONG, MapiRecipDesc** lppRecip)
{
    if (!lppRecip)
        return MAPI_E_FAILURE;
    *lppRecip = nullptr;
    // The unique_ptr frees the record if the back end fails or throws; only success releases it to
    // the caller, and otherwise *lppRecip stays null.
    auto resolved = std::make_unique<MapiRecipDesc>();
    const ULONG rc = MapiBackEnd()->ResolveName(lhSession, ulUIParam, lpszName, flFlags, *resolved);
    if (rc == SUCCESS_SUCCESS)
        *lppRecip = resolved.release();
    return rc;
}

// Takes only records from MAPIResolveName, which come from new; null is allowed.
ULONG MAPIFreeBuffer(MapiRecipDesc* buffer)
{
    delete buffer;
    return SUCCESS_SUCCESS;
}
