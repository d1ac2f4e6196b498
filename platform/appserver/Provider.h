#pragma once
// IProvider and the records of an apply moved next to the client dataset;
// this path stays for code that includes it.
#include "platform/db/Midas.h"
