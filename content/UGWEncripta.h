#pragma once
// Text scramble and AES helpers, exported for the attachment forms, for
// descendant screens and for hosts. Every function stands alone and keeps no
// state; all may run on any thread.
//
// encripta / desencripta: the suite's reversible scramble of short secrets
// (the stored FTP password, FTP_PASS) into decimal digits, three per
// character: each character code is written in decimal, brought to three
// digits (leading zeros; a code of 1000 or more keeps its first three digits,
// so it does not survive the round trip), reversed; every digit then goes
// through a fixed substitution table and the whole text is reversed.
// desencripta undoes it and raises EConvertError ("'x' is not a valid
// integer value") for anything but digits. Both give "" for "".
//
// The substitution table is the nine's complement (0<->9, 1<->8, 2<->7,
// 3<->6, 4<->5), which is its own inverse. Because stored secrets can only be
// read back with the table their writer used, it is a setting: the
// environment variable OSTRAK_SCRAMBLE_TABLE may hold ten digits, the k-th
// being the substitute of digit k (default "9876543210"). A value that is not
// ten digits or not its own inverse raises EConvertError rather than quietly
// scrambling with another table.
//
// AESEncrypt / AESDecrypt: password-based AES-128 in CBC mode with an
// all-zero IV and PKCS#5 padding over the UTF-16LE bytes of the text; the
// cipher is carried as one line of standard Base64. The key is the first 16
// bytes of the SHA-256 of the password's UTF-16LE bytes (untrimmed, no
// terminator), which is how the Windows cryptographic provider derives an
// AES-128 key from a SHA-256 hash, so ciphers written there read here and
// the other way round. Either gives "" when the text or the password is
// blank after trimming. A wrong password or a cipher that is not whole
// blocks raises EOSError ("System Error.  Code: -2146893819.\r\nBad Data.",
// or -2146893820 "Bad Length."), malformed Base64 raises EConvertError, and
// a failure inside the crypto library raises EOSError with its reason.

#include <QChar>
#include <QString>

QString encripta(const QString& texto);
QString desencripta(const QString& texto);

// Three digits per character (code, leading zeros, reversed).
QString cadenaAscii(const QString& texto);
// Groups of three digits from positions 1, 4, 7 ... that lie before the last
// character, each reversed and read as a character code; a last group of two
// is read as two digits, a lone last digit is ignored.
QString asciiCadena(const QString& texto);
// Every digit through the substitution table.
QString cadena9(const QString& texto);
QString invertir(const QString& texto);
// Brings texto to longitud characters: a longer text is cut keeping its first
// ("D") or last ("I") characters, a shorter one gets copies of relleno in
// front ("D") or after it ("I"); any other side letter gives "" whenever a
// cut or a pad is needed.
QString CorregirLongitud(qint16 longitud, const QString& texto, QChar ladoCorte, QChar relleno,
                         QChar ladoRelleno);

QString AESEncrypt(const QString& texto, const QString& clave);
QString AESDecrypt(const QString& cifrado, const QString& clave);
