/* The C interface of the suite's export libraries (AuthMail, AuthMail64,
 * PubFuncs) and of the maker's libraries they load (LumSecurity ...).
 * Plain C11: a host that is not a C++ or Qt program includes it as it is.
 *
 * Variants. An OstrakVariant is a tagged value: Empty, Null, a 64-bit
 * integer, a double, an OLE date (a double of days since 1899-12-30, the
 * fraction the time of day), a UTF-8 string, or a one-dimensional array of
 * variants whose low bound is 0. A zero-filled OstrakVariant is Empty.
 *
 * Ownership.
 *  - What the host passes in stays the host's: a library reads input
 *    strings and variants during the call and never frees or keeps them.
 *  - What a library hands out (an output string, the strings and arrays of
 *    an output variant) is allocated by that library and must be released
 *    by the host through that same library's free functions, declared with
 *    OSTRAK_ABI_DECLARE_FREE below: <Prefix>FreeString for a string,
 *    <Prefix>FreeVariant for a variant (its contents, recursively; the
 *    variant itself is the host's and is left Empty). Both accept NULL and
 *    Empty.
 *  - An output parameter is passed in empty (a NULL string, an Empty
 *    variant); a library writes it without freeing what it held.
 *
 * No C++ exception and no C++ type crosses this interface: every export
 * catches what it raises and answers with its result code and error text.
 */
#ifndef OSTRAK_ABI_H
#define OSTRAK_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum OstrakVarKind {
    OSTRAK_VAR_EMPTY = 0,
    OSTRAK_VAR_NULL = 1,
    OSTRAK_VAR_INTEGER = 2,
    OSTRAK_VAR_DOUBLE = 3,
    OSTRAK_VAR_DATE = 4,
    OSTRAK_VAR_STRING = 5,
    OSTRAK_VAR_ARRAY = 6
} OstrakVarKind;

typedef struct OstrakVariant OstrakVariant;

typedef struct OstrakVarArray {
    OstrakVariant* Items; /* Count elements, index 0 first */
    int32_t Count;
} OstrakVarArray;

struct OstrakVariant {
    int32_t Kind; /* an OstrakVarKind */
    union {
        int64_t Integer;
        double Double;
        double Date; /* OLE date */
        char* String; /* UTF-8, ending in a 0 byte */
        OstrakVarArray Array;
    } Value;
};

/* Declares the free functions a library exports, e.g.
 *   OSTRAK_ABI_DECLARE_FREE(AuthMail)
 * declares AuthMailFreeString(char*) and AuthMailFreeVariant(OstrakVariant*). */
#define OSTRAK_ABI_DECLARE_FREE(Prefix)                 \
    void Prefix##FreeString(char* text);                \
    void Prefix##FreeVariant(OstrakVariant* value);

typedef void (*OstrakFreeStringFn)(char* text);
typedef void (*OstrakFreeVariantFn)(OstrakVariant* value);

#ifdef __cplusplus
}
#endif

#endif /* OSTRAK_ABI_H */
