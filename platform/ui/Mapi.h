#pragma once
// Simple MAPI: the message structures and the two calls the suite makes,
// MAPISendMail and MAPIResolveName, with the standard result codes and flags.
//
// Strings are 8-bit, in code page 1252 (StringToAnsi / AnsiToString). The
// calls go to a back end that can be swapped (SetMapiBackEnd): by default
// TXdgEmailBackEnd, which hands the message to the desktop mail client
// through xdg-email, started without a shell.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

using ULONG = std::uint32_t;
using FLAGS = std::uint32_t;
using LHANDLE = std::uintptr_t;
using ULONG_PTR = std::uintptr_t;

inline constexpr ULONG SUCCESS_SUCCESS = 0;
inline constexpr ULONG MAPI_USER_ABORT = 1;
inline constexpr ULONG MAPI_E_FAILURE = 2;
inline constexpr ULONG MAPI_E_LOGIN_FAILURE = 3;
inline constexpr ULONG MAPI_E_INSUFFICIENT_MEMORY = 5;
inline constexpr ULONG MAPI_E_ATTACHMENT_NOT_FOUND = 11;
inline constexpr ULONG MAPI_E_ATTACHMENT_OPEN_FAILURE = 12;
inline constexpr ULONG MAPI_E_UNKNOWN_RECIPIENT = 14;
inline constexpr ULONG MAPI_E_TOO_MANY_RECIPIENTS = 10;
inline constexpr ULONG MAPI_E_AMBIGUOUS_RECIPIENT = 21;
inline constexpr ULONG MAPI_E_INVALID_MESSAGE = 24;
inline constexpr ULONG MAPI_E_INVALID_RECIPS = 25;
inline constexpr ULONG MAPI_E_NOT_SUPPORTED = 26;

inline constexpr ULONG MAPI_ORIG = 0;
inline constexpr ULONG MAPI_TO = 1;
inline constexpr ULONG MAPI_CC = 2;
inline constexpr ULONG MAPI_BCC = 3;

inline constexpr FLAGS MAPI_LOGON_UI = 0x1;
inline constexpr FLAGS MAPI_NEW_SESSION = 0x2;
inline constexpr FLAGS MAPI_RECEIPT_REQUESTED = 0x2;
inline constexpr FLAGS MAPI_DIALOG = 0x8;

inline constexpr ULONG MAPI_NO_POSITION = 0xFFFFFFFFu;  // a file's position of -1

struct MapiRecipDesc {
    ULONG ulReserved = 0;
    ULONG ulRecipClass = MAPI_ORIG;
    QByteArray lpszName;
    QByteArray lpszAddress;
    ULONG ulEIDSize = 0;
    void* lpEntryID = nullptr;
};

struct MapiFileDesc {
    ULONG ulReserved = 0;
    ULONG flFlags = 0;
    ULONG nPosition = MAPI_NO_POSITION;
    QByteArray lpszPathName;
    QByteArray lpszFileName;
    void* lpFileType = nullptr;
};

// A null string stands for "none" (lpszMessageType and the like).
struct MapiMessage {
    ULONG ulReserved = 0;
    QByteArray lpszSubject;
    QByteArray lpszNoteText;
    QByteArray lpszMessageType;
    QByteArray lpszDateReceived;
    QByteArray lpszConversationID;
    FLAGS flFlags = 0;
    MapiRecipDesc* lpOriginator = nullptr;
    ULONG nRecipCount = 0;
    MapiRecipDesc* lpRecips = nullptr;
    ULONG nFileCount = 0;
    MapiFileDesc* lpFiles = nullptr;
};

class TMapiBackEnd {
public:
    virtual ~TMapiBackEnd() = default;
    virtual ULONG SendMail(LHANDLE session, ULONG_PTR uiParam, const MapiMessage& message, FLAGS flags) = 0;
    virtual ULONG ResolveName(LHANDLE session, ULONG_PTR uiParam, const QByteArray& name, FLAGS flags,
                              MapiRecipDesc& resolved) = 0;
};

// The desktop mail client through xdg-email (RunAndWait, no shell):
//   xdg-email --utf8 [--subject S] [--body B] [--cc A]... [--bcc A]...
//             [--attach FILE]... TO...
// Addresses go without their "SMTP:" prefix; the originator is the mail
// client's own. A recipient address starting with "-" could pass for an
// option and is refused (MAPI_E_INVALID_RECIPS) before anything starts. Exit
// 0 gives SUCCESS_SUCCESS; a program that cannot be started, or xdg-email's
// "no mail client" (3), gives MAPI_E_LOGIN_FAILURE; anything else
// MAPI_E_FAILURE. A name resolves to itself (address "SMTP:" + name).
class TXdgEmailBackEnd : public TMapiBackEnd {
public:
    explicit TXdgEmailBackEnd(const QString& program = QStringLiteral("xdg-email")) : m_program(program) {}
    ULONG SendMail(LHANDLE session, ULONG_PTR uiParam, const MapiMessage& message, FLAGS flags) override;
    ULONG ResolveName(LHANDLE session, ULONG_PTR uiParam, const QByteArray& name, FLAGS flags,
                      MapiRecipDesc& resolved) override;
    // The argv the message becomes (the program first).
    QStringList Arguments(const MapiMessage& message) const;

private:
    QString m_program;
};

// Records every call with deep copies of what it was given and answers with
// the queued results (SUCCESS_SUCCESS when none is queued).
class TRecordingMapiBackEnd : public TMapiBackEnd {
public:
    struct Sent {
        MapiMessage Message;  // pointers cleared: the records are copied below
        MapiRecipDesc Originator;
        bool HasOriginator = false;
        QList<MapiRecipDesc> Recips;
        QList<MapiFileDesc> Files;
        LHANDLE Session = 0;
        ULONG_PTR UiParam = 0;
        FLAGS Flags = 0;
    };
    struct Resolve {
        QByteArray Name;
        LHANDLE Session = 0;
        ULONG_PTR UiParam = 0;
        FLAGS Flags = 0;
    };

    ULONG SendMail(LHANDLE session, ULONG_PTR uiParam, const MapiMessage& message, FLAGS flags) override;
    ULONG ResolveName(LHANDLE session, ULONG_PTR uiParam, const QByteArray& name, FLAGS flags,
                      MapiRecipDesc& resolved) override;

    QList<ULONG> SendResults;
    // Names that fail to resolve, with the code they give.
    QList<QPair<QByteArray, ULONG>> ResolveFailures;
    // Resolved addresses by name; a name not here resolves to "SMTP:" + name.
    QList<QPair<QByteArray, QByteArray>> ResolvedAddresses;

    QList<Sent> Sends;
    QList<Resolve> Resolves;
};

// Installs the back end the calls use (null restores xdg-email) and returns
// the one it replaces.
std::shared_ptr<TMapiBackEnd> SetMapiBackEnd(std::shared_ptr<TMapiBackEnd> backEnd);
std::shared_ptr<TMapiBackEnd> MapiBackEnd();

ULONG MAPISendMail(LHANDLE lhSession, ULONG_PTR ulUIParam, const MapiMessage* lpMessage, FLAGS flFlags,
                   ULONG ulReserved = 0);
// Fills *lppRecip with a record the caller frees with MAPIFreeBuffer.
ULONG MAPIResolveName(LHANDLE lhSession, ULONG_PTR ulUIParam, const QByteArray& lpszName, FLAGS flFlags,
                      ULONG ulReserved, MapiRecipDesc** lppRecip);
ULONG MAPIFreeBuffer(MapiRecipDesc* buffer);
