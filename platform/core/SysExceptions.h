#pragma once
// The platform's errors for exhausted memory and window resources and for
// a failed cast. Resources are a kind of memory, as the platform has them:
// a handler that tells them apart asks for EOutOfResources first.

#include "platform/core/Exceptions.h"

OSTRAK_EXCEPTION(EOutOfMemory, Exception);
OSTRAK_EXCEPTION(EOutOfResources, EOutOfMemory);
OSTRAK_EXCEPTION(EInvalidCast, Exception);
