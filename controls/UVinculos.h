#pragma once
// Links of the grid's title columns and of the information labels: the
// parameter scramble of web links, the filter condition a link carries, and
// the web link rebuilt for the current company and record.
//
// The scramble, for the owners of the pages that read the links:
//   - every character becomes its UTF-16 code plus kDesplazamiento (137),
//     written as exactly three decimal digits; so every printable ASCII
//     character (32..126 -> 169..263) and every Latin-1 letter scrambles,
//     and a character whose code is above 862 is refused;
//   - the characters at even positions (counted from 1) come first, in
//     order, followed by those at odd positions in reverse order;
//   - at most kLargoMaximo (254) characters are scrambled; a longer text is
//     refused, never cut.
// Unscrambling is the exact inverse; its length is the digit count divided
// by three, so a parameter holding the filler kRelleno ('^'), which older
// readers stopped at, comes back whole.
//
// Everything that refuses a link raises EVinculoInvalido with a readable
// message before anything is started.
//
// A web link is "<address>K=<scrambled parameters>". Its parameters are
// items separated by "&"; the leading digits of the third item are the
// company code. Following a link writes the current company there and adds
// the record's condition in double quotes: as a new item while the text has
// at most five "&", else after a blank at the end of the last item.

#include <QString>

#include "platform/core/Exceptions.h"

OSTRAK_EXCEPTION(EVinculoInvalido, Exception);

namespace Vinculos {
inline constexpr int kDesplazamiento = 137;
inline constexpr char16_t kRelleno = u'^';
inline constexpr int kLargoMaximo = 254;
inline constexpr char kBannerProducto[] = "Ostrak by Lumeria V14.0";
// The message when the parameter library cannot be loaded or lacks SetParams.
QString MensajeSinParamStore();
}  // namespace Vinculos

QString EncriptarUrl(const QString& texto);
QString DesencriptarURL(const QString& digitos);

// True when a link path names a web page ("HTTP" anywhere, without case).
bool EsVinculoWeb(const QString& path);

// The grid's check of a field's edit text before it goes into a condition:
// no double or single quote, "&", ";", "(" or ")", and no blank unless the
// field is a string.
bool ValorValidoGrid(const QString& texto, bool esCadena);
// The labels' check of a string value: no double quote and no "&".
bool ValorValidoEtiqueta(const QString& texto);
// Text in SQL quotes: enclosed in single quotes, each single quote doubled.
QString ComillasSql(const QString& texto);

// The command line that starts a link's program: the path, a blank and the
// condition in double quotes, so that the program receives the condition as
// one argument (backslashes before the closing quote are doubled for that).
QString LineaComandoVinculo(const QString& path, const QString& condicion);

// The web link to open: path up to and including its "K=" (found without
// case) followed by the parameters unscrambled, given the company in their
// third item and the condition, scrambled again. Raises EVinculoInvalido for
// a path without "K=", a parameter part that is not whole three-digit
// groups, fewer than three items, or a result too long to scramble.
QString ArmarVinculoWeb(const QString& path, int codigoEmpresa, const QString& condicion);

// Loads the parameter library and hands it the product banner; raises the
// missing-library message when it does not load or has no SetParams. The
// library stays loaded.
void AvisarParamStore();
