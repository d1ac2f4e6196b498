#pragma once
// A small RTF reader and writer for the documents the suite keeps as rich
// text (letter templates and what is generated from them).
//
// Read: groups; \par (and a backslash before a line end) end a paragraph;
// \line is a line break inside one (U+2028 in the document); \tab; \b \i \ul
// and their ends (\b0, \i0, \ul0, \ulnone), \plain; \fs (half points); \f
// with the font table; \cf with the colour table (entry 0 is "auto"); \'hh
// in code page 1252; \uN with its fallback (\ucN characters, 1 by default);
// \~ \- \_ and the escaped \\ \{ \}; paragraph properties \pard, \ql \qc \qr
// \qj, and the indents \li \ri \fi and spacing \sb \sa in twips (points in
// the document's block format), which a paragraph takes as they stand at
// its \par and which hold until \pard or the end of their group.
// Destinations marked \* and the groups \info, \stylesheet, \pict, \header,
// \footer and the like are skipped with all they hold; any other unknown
// word is ignored and its group's text kept. A text that does not open with
// "{\rtf" is not RTF, and so is one that closes more groups than it opened
// (ERtfError).
//
// Write: one paragraph per \par, opened by \pard and its own alignment,
// indents and spacing, every run of equal formatting in a group of
// its own with its font, size, colour, bold, italic and underline; characters
// outside ASCII as \'hh when code page 1252 has them, else \uN?.

#include <QByteArray>
#include <QString>

#include "platform/core/Exceptions.h"

OSTRAK_EXCEPTION(ERtfError, Exception);

class QTextDocument;

// True when the bytes open with "{\rtf" (leading blanks allowed).
bool IsRtf(const QByteArray& bytes);
// Replaces the document's content with the RTF text.
void ReadRtf(const QByteArray& rtf, QTextDocument* document);
QByteArray WriteRtf(const QTextDocument* document);
