#ifndef OSTRAK_PLATFORM_DB_TYPEMAPABI_H
#define OSTRAK_PLATFORM_DB_TYPEMAPABI_H
/* The C face of a connection's data-type map rules, as the maker's
 * type-mapping library (TypeMapLib, entry point AsignarMapeo) receives it.
 *
 * The library gets a TADMapConnectionC: an opaque context and a small table
 * of functions that act on the connection's FormatOptions. It never sees a
 * C++ type, so it may be built with another compiler or in C. Data types are
 * the numbers below, the order of TADDataType (platform/db/ADConnection.h);
 * a bound of -1 means "no bound". The functions may only be called during the
 * AsignarMapeo call they were handed to. */

#ifdef __cplusplus
extern "C" {
#endif

enum {
    AD_DT_UNKNOWN = 0,
    AD_DT_BOOLEAN,
    AD_DT_SBYTE,
    AD_DT_INT16,
    AD_DT_INT32,
    AD_DT_INT64,
    AD_DT_BYTE,
    AD_DT_UINT16,
    AD_DT_UINT32,
    AD_DT_UINT64,
    AD_DT_SINGLE,
    AD_DT_DOUBLE,
    AD_DT_EXTENDED,
    AD_DT_CURRENCY,
    AD_DT_BCD,
    AD_DT_FMTBCD,
    AD_DT_DATETIME,
    AD_DT_TIME,
    AD_DT_DATE,
    AD_DT_DATETIMESTAMP,
    AD_DT_ANSISTRING,
    AD_DT_WIDESTRING,
    AD_DT_BYTESTRING,
    AD_DT_BLOB,
    AD_DT_MEMO,
    AD_DT_WIDEMEMO,
    AD_DT_XML,
    AD_DT_HBLOB,
    AD_DT_HMEMO,
    AD_DT_WIDEHMEMO,
    AD_DT_GUID
};

typedef struct TADMapConnectionC {
    void* context;
    /* Switches the connection's own map rules on (non-zero) or off. */
    void (*SetOwnMapRules)(void* context, int on);
    /* Appends a rule; returns 0, or -1 for a data type outside the list. */
    int (*AddRule)(void* context, int sourceType, int targetType, int precMin, int precMax, int scaleMin,
                   int scaleMax, int sizeMin, int sizeMax);
    /* Rules the connection holds now. */
    int (*RuleCount)(void* context);
} TADMapConnectionC;

/* AsignarMapeo(connection, driverName): installs the rules of that driver
 * ("PG", "MSSQL", "ORA" ...). Its result, when it has one, is not used. */
typedef void (*TADAsignarMapeoFn)(TADMapConnectionC* connection, const char* driverName);

#ifdef __cplusplus
}
#endif

#endif
