#ifndef OSTRAK_AUTHMAIL_EXPORTS_H
#define OSTRAK_AUTHMAIL_EXPORTS_H
/* The exports of the token and mail library (libAuthMail.so and
 * libAuthMail64.so, one set of names for both), with C linkage. Plain C11:
 * a host that is not a C++ or Qt program includes it as it is.
 *
 * pDataIn is a variant array (platform/core/OstrakAbi.h): [0] company code,
 * [1] user code (the section of CONEXIONES.INI and the database login),
 * [2] its password, and for SendMail [3] To, [4] CC, [5] BCC, [6] attachment
 * paths, each a ";" list, [7] subject, [8] body (plain text, CR LF breaks).
 * Results: 0 success; 1 failure, the text in *pStError; 3 the company has no
 * OAuth 2.0 parameters (GetToken with a text, SendMail without). GetToken
 * sets *pDataOut to [token_type, access_token]; SendMail never sets it.
 * Outputs are passed in empty and freed by the host with AuthMailFreeString
 * and AuthMailFreeVariant of the same library. The token cache lives as
 * long as the library, one per library: AuthMail and AuthMail64 loaded
 * into one process keep theirs apart. One thread at a time. */

#include "platform/core/OstrakAbi.h"

#ifdef __cplusplus
extern "C" {
#endif

int GetToken(const OstrakVariant* pDataIn, OstrakVariant* pDataOut, char** pStError);
int SendMail(const OstrakVariant* pDataIn, OstrakVariant* pDataOut, char** pStError);
OSTRAK_ABI_DECLARE_FREE(AuthMail)

typedef int (*AuthMailExportFn)(const OstrakVariant* pDataIn, OstrakVariant* pDataOut, char** pStError);

#ifdef __cplusplus
}
#endif

#endif
