/*
 * Defines the one process-wide gStCodiEmpr, empty until code assigns it.
 */
#include "formsvc/GnSesion.h"

QString gStCodiEmpr;
