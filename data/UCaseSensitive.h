#pragma once
// StrToFrase: capitalises the words of a text for display. The whole text is
// lower-cased under the locale's rules (accented letters too); then the
// first character and every character after a blank or a period is raised,
// but only when it is one of the 26 ASCII letters: an accented letter that
// starts a word stays lower-case ("ÁRBOL verde" gives "árbol Verde").

#include <QString>

QString StrToFrase(const QString& texto);
