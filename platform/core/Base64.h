#pragma once
// Base64 decoding for large payloads (files carried inside SOAP answers and
// MIME parts). The result is byte for byte what QByteArray::fromBase64 gives
// with its default, lenient options: characters outside the alphabet (line
// breaks, blanks, '=' wherever it stands) are skipped, the six-bit groups of
// the remaining characters form one stream, and a trailing partial byte is
// dropped. Runs of four alphabet characters are decoded a group at a time,
// so a payload broken into lines costs about as much as one without breaks.

#include <QByteArray>
#include <QByteArrayView>

QByteArray Base64Decode(QByteArrayView text);

// Decodes the whole groups of four alphabet characters at the start of
// text, up to the first group that holds any other character or is not
// whole; sets consumed to the characters taken (a multiple of 4) and
// returns the bytes written to out, which needs room for 3 bytes per group
// and 8 more. Meant for text that arrives in pieces: the caller keeps what
// was not taken.
qsizetype Base64DecodeGroups(const char* text, qsizetype length, char* out, qsizetype& consumed);
