#ifndef OSTRAK_PUBFUNCS_PUBFUNCS_H
#define OSTRAK_PUBFUNCS_PUBFUNCS_H
/* The exports of the public-functions library (libPubFuncs.so), C linkage.
 *
 * Strings: arguments are UTF-8 texts owned by the caller (NULL reads as an
 * empty text). pStError is an output: the library sets *pStError to NULL on
 * entry (what the pointer held stays the caller's) and, when the call ends
 * with an error text, to a UTF-8 text that the library allocated; the caller
 * frees it with PubFuncsFreeString. After a successful call it is NULL.
 * Dates are OLE Automation dates: days counted from 30 December 1899, the
 * time of day ignored; 0 is "no date". Results: 0 success, 1 failure.
 *
 * ACliHandle is the session handle of the host's connection: the
 * CliHandle() of a TADConnection of the shared platform library
 * (libostrakplatform), connected to the suite's database. The call works on
 * that very session (inside the host's transaction when one is open: its
 * rows are the host's to commit or roll back) and never closes it. Each
 * business call keeps everything it wrote or nothing. A handle that is not a
 * live session answers 1 with a clear text.
 *
 * No exception leaves an export; the calls are not re-entrant (one thread at
 * a time). A process without a Qt application object gets one for the time
 * of each call. */

#ifdef __cplusplus
extern "C" {
#endif

/* Creates and frees the working module; Handle is not used and nothing is
 * connected. */
void asignarConexion(void* Handle);

int AplazarVacacXAusentismo(char** pStError, void* ACliHandle, int pInCodEmpr, double pDbCodEmpl,
                            const char* pStNroCont, const char* pStTipAuse, double pDtFecInic,
                            double pDtFecFina, int pInDiasNov, const char* pStSecuencial, int pInCasCont,
                            const char* pStNumRadi, double pDtFecRadi, double pDbDiasAtra,
                            const char* pStCodUsua);

int GenNovedAtrasadas(char** pStError, void* ACliHandle, int pInCodEmpr, double pDbCodEmpl,
                      const char* pStNroCont, const char* pStTipAuse, double pDtFecInic, double pDtFecFina,
                      double pDbDiasNov, const char* pStBorrarAInsert, double pDtFecObsCont,
                      const char* pStAbrApli, int pInSecApli, const char* pStActEsta, int pInCasCont,
                      int pInCodConcAuse, const char* pStActUsua);

/* Frees a text the library handed out; NULL is ignored. */
void PubFuncsFreeString(char* text);

#ifdef __cplusplus
}
#endif

#endif
