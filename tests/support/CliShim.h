#ifndef OSTRAK_TEST_CLISHIM_H
#define OSTRAK_TEST_CLISHIM_H
/* A test aid for hosts that are not platform programs (the C host): opens a
 * TADConnection of the shared platform library from a connection string and
 * hands out its CliHandle(), the session handle PubFuncs' exports take.
 * Plain C11; libOstrakCliShim.so links the same platform library as
 * PubFuncs, so the handle is valid there. Not part of any deliverable.
 *
 * connection: "Key=Value" pairs separated by ";" with the connection's
 * parameter names (Server, Port, Database, User_Name, Password, DriverID).
 * OstrakCliShimOpen answers the handle, or NULL with *error set to a text the
 * caller frees with OstrakCliShimFreeString. OstrakCliShimClose closes the
 * connection that handed out handle; an unknown handle is ignored.
 * A process without a Qt application object gets one for the time of the
 * open (the PostgreSQL driver plugin is loaded through it). */

#ifdef __cplusplus
extern "C" {
#endif

void* OstrakCliShimOpen(const char* connection, char** error);
void OstrakCliShimClose(void* handle);
void OstrakCliShimFreeString(char* text);

#ifdef __cplusplus
}
#endif

#endif
