#pragma once
// The C++ side of the export interface (OstrakAbi.h): conversions between
// the platform's variants (Variants.h) and OstrakVariant, and the allocation
// rule of what a library hands out.
//
// Everything handed out is allocated with the C library's malloc, so the
// free functions a library exports (OSTRAK_ABI_DEFINE_FREE) only call
// OstrakAbiFreeString/OstrakAbiFreeVariant, and a host never needs to know.
//
// To the host: integers of every width go out as OSTRAK_VAR_INTEGER,
// floats as OSTRAK_VAR_DOUBLE, date-times as OSTRAK_VAR_DATE, texts as UTF-8
// strings, variant arrays (any low bound) as arrays from index 0; booleans
// as the integers -1 and 0. A value of another kind (a byte array, an
// object) raises EVariantTypeCastError and hands out nothing.
// From the host: an unknown kind, a negative array count, an array without
// items or a string that is not UTF-8 raises EVariantTypeCastError.

#include <QString>
#include <QVariant>

#include "platform/core/OstrakAbi.h"

// A copy of text in UTF-8, allocated for the host; never null.
char* OstrakAbiNewString(const QString& text);
// The text of a host's string (NULL reads as "", a string, never Null).
QString OstrakAbiReadString(const char* text);
void OstrakAbiFreeString(char* text);
void OstrakAbiFreeVariant(OstrakVariant* value);

// A platform variant of the host's value (Empty for NULL).
QVariant OstrakAbiToVariant(const OstrakVariant* value);
// Fills out (left as it was on failure) with a copy of value for the host.
void OstrakAbiFromVariant(const QVariant& value, OstrakVariant* out);

// Defines the free functions a library exports (see OstrakAbi.h).
#define OSTRAK_ABI_DEFINE_FREE(Prefix)                                                       \
    extern "C" __attribute__((visibility("default"))) void Prefix##FreeString(char* text)  \
    {                                                                                        \
        OstrakAbiFreeString(text);                                                           \
    }                                                                                        \
    extern "C" __attribute__((visibility("default"))) void Prefix##FreeVariant(OstrakVariant* value) \
    {                                                                                        \
        OstrakAbiFreeVariant(value);                                                         \
    }
