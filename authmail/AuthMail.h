#pragma once
// The exports of the token and mail library (AuthMail, AuthMail64), with C
// linkage and the variant and string types of platform/core/OstrakAbi.h.
//
//   int GetToken(const OstrakVariant* pDataIn, OstrakVariant* pDataOut, char** pStError);
//   int SendMail(const OstrakVariant* pDataIn, OstrakVariant* pDataOut, char** pStError);
//
// pDataIn is an array: [0] company code (to a 16-bit integer), [1] user
// code (the connection section and the database login), [2] its password,
// and for SendMail [3] To, [4] CC, [5] BCC, [6] attachment paths, each a
// ";" list, [7] subject, [8] body (plain text, CR LF breaks); elements are
// converted by the platform's variant rules, a failed conversion being
// result 1. Results: 0 success; 1 failure with the text in *pStError;
// 3 the company has no OAuth 2.0 parameters (GetToken with a text, SendMail
// without). GetToken sets *pDataOut to [token_type, access_token];
// SendMail never sets it. What the library hands out is freed by the host
// with AuthMailFreeString / AuthMailFreeVariant. No exception leaves an
// export; a host without a Qt application object gets a private one for
// the length of each call.
//
// Tokens are cached for the life of the library, one per (company, token
// address, client id): a SendMail never sends another company's token, and
// the refresh after a 401 replaces only its own entry. Every request has a
// connect time-out of at most 30 s and a total time-out of at most 120 s
// (shorter ones of the process-wide network settings win), and TLS peers
// are verified.

#include <QString>
#include <QVariant>

#include "authmail/AuthMailExports.h"

extern "C" {
// Not among the deliverables' exports (a test aid of the test copies).
// Empties the token cache and the parameter set, as unloading would.
void AuthMailResetState(void);
}

// The same exports on platform variants, for code of this process.
int AuthMailGetToken(const QVariant& pDataIn, QVariant& pDataOut, QString& pStError);
int AuthMailSendMail(const QVariant& pDataIn, QVariant& pDataOut, QString& pStError);

// The pieces of the mail document, as the exports build them.
// A ";" list: every ";" ends an entry (empty ones too); the text after the
// last one is an entry only when not empty. Entries are not trimmed.
QStringList AuthMailSplitList(const QString& list);
// "contentType" of an attachment by its extension (from the name's last
// "."; exact case), "" when there is no row.
QString AuthMailContentType(const QString& fileName);
// Base64 in lines of 76 characters separated by CR LF.
QByteArray AuthMailBase64Lines(const QByteArray& bytes);
// A value encoded for an application/x-www-form-urlencoded body.
QByteArray AuthMailFormEncode(const QString& value);
