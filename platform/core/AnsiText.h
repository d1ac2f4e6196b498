#pragma once
// The Windows ANSI code page (1252) that 8-bit texts of the suite use: RTF
// \'hh escapes and Simple MAPI strings. Bytes 0x80-0x9F map to their 1252
// characters (the five unassigned ones pass as the same code point); the
// rest is Latin-1. Characters outside the page encode as "?".

#include <QByteArray>
#include <QChar>
#include <QString>

QString AnsiToString(const QByteArray& bytes);
QChar AnsiByteToChar(unsigned char byte);
QByteArray StringToAnsi(const QString& text);
// The page's byte for c, or -1 when the page has no such character.
int CharToAnsiByte(QChar c);
