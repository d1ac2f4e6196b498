/*
 * Works on one lower-cased copy, raising letters in place; the loop stops one short of the end, so
 * a closing period reads nothing past it.
 */
#include "data/UCaseSensitive.h"

#include "platform/core/SysUtils.h"

namespace {

void Subir(QString& s, qsizetype i)
{
    const QChar c = s.at(i);
    if (c >= u'a' && c <= u'z')
        s[i] = c.toUpper();
}

}  // namespace

QString StrToFrase(const QString& texto)
{
    QString s = AnsiLowerCase(texto);
    if (s.isEmpty())
        return s;
    Subir(s, 0);
    for (qsizetype i = 0; i + 1 < s.size(); ++i) {
        if (s.at(i) == u' ' || s.at(i) == u'.')
            Subir(s, i + 1);
    }
    return s;
}
