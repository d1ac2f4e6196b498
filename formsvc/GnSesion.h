#pragma once
// The session values the ancestor forms keep for the whole process and the
// form services read.

#include <QString>

// The current company code. The master form's start-up and its company
// chooser set it; the program-variables window reads it.
extern QString gStCodiEmpr;
